// platform/ProcessPosix.cpp - the process services on POSIX: posix_spawn,
// /proc/self/exe, the password database.
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace renovo {

// Children started and not yet reaped. A started program is not waited for,
// but its exit status must be collected some time or it stays a zombie.
static std::mutex ChildrenLock;
static std::vector<pid_t> Children;

void ReapFinishedChildren() {
  std::lock_guard<std::mutex> Guard(ChildrenLock);
  Children.erase(std::remove_if(Children.begin(), Children.end(),
                                [](pid_t Pid) {
                                  int Status;
                                  const pid_t R = ::waitpid(Pid, &Status, WNOHANG);
                                  // 0: still running; else ended, or reaped by someone else.
                                  return R != 0;
                                }),
                 Children.end());
}

int TProcessServices::StartProgram(const String& Path, int* ChildId) {
  ReapFinishedChildren();
  std::string Program = StringToUtf8(Path);
  char* Argv[] = {Program.data(), nullptr};
  // The child starts with no blocked signals and SIGPIPE at its default, even
  // when this process ignores it for its sockets.
  posix_spawnattr_t Attr;
  ::posix_spawnattr_init(&Attr);
  sigset_t Empty, Defaults;
  sigemptyset(&Empty);
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(&Attr, &Empty);
  ::posix_spawnattr_setsigdefault(&Attr, &Defaults);
  ::posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t Pid = 0;
  const int Err = ::posix_spawn(&Pid, Program.c_str(), nullptr, &Attr, Argv, environ);
  ::posix_spawnattr_destroy(&Attr);
  if (Err != 0)
    return Err;
  {
    std::lock_guard<std::mutex> Guard(ChildrenLock);
    Children.push_back(Pid);
  }
  if (ChildId)
    *ChildId = Pid;
  return 0;
}

int TProcessServices::ProgramFileName(String& Path) {
  std::string Buffer(PATH_MAX, '\0');
  const ssize_t N = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size());
  if (N < 0)
    return errno;
  if (static_cast<size_t>(N) >= Buffer.size())
    return ENAMETOOLONG;
  Path = Utf8ToString(std::string_view(Buffer.data(), static_cast<size_t>(N)));
  return 0;
}

bool TProcessServices::EnvironmentVariable(const String& Name, String& Value) {
  const char* Text = std::getenv(StringToUtf8(Name).c_str());
  if (!Text)
    return false;
  Value = Utf8ToString(Text);
  return true;
}

uint32_t TProcessServices::ProcessId() {
  return static_cast<uint32_t>(::getpid());
}

int TProcessServices::HostName(String& Name) {
  char Buffer[256];
  if (::gethostname(Buffer, sizeof Buffer) != 0)
    return errno;
  Buffer[sizeof Buffer - 1] = '\0';
  Name = Utf8ToString(Buffer);
  return 0;
}

int TProcessServices::UserName(String& Name) {
  passwd Entry;
  passwd* Found = nullptr;
  std::vector<char> Buffer(4096);
  int Err;
  while ((Err = ::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found)) == ERANGE)
    Buffer.resize(Buffer.size() * 2);
  if (Err == 0 && Found) {
    Name = Utf8ToString(Found->pw_name);
    return 0;
  }
  // A user id without a password entry (containers): the login name the
  // environment gives, if any.
  for (const char* Var : {"USER", "LOGNAME"})
    if (const char* Text = std::getenv(Var)) {
      Name = Utf8ToString(Text);
      return 0;
    }
  return Err != 0 ? Err : ENOENT;
}

void TProcessServices::HideConsole() {}

void TProcessServices::EndProcess(int ExitCode) {
  ::_exit(ExitCode);
}

uint32_t CurrentThreadId() {
  thread_local const uint32_t Id = static_cast<uint32_t>(::gettid());
  return Id;
}

uint32_t MainThreadId() {
  return static_cast<uint32_t>(::getpid()); // the main thread's id is the process id
}

} // namespace renovo
