// The agent program, built over the in-memory database, performs a whole
// update in a temporary directory from its command line, and runs started
// together in one installation update it one at a time (AgentLockTests.h).
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/agent/AgentLockTests.h"

extern char** environ;

namespace renovo {
namespace {

namespace fs = std::filesystem;

// Starts Path with Args; the process id, or -1.
pid_t StartProgram(const std::string& Path, std::vector<std::string> Args) {
  Args.insert(Args.begin(), Path);
  std::vector<char*> Argv;
  for (std::string& A : Args)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid;
  if (::posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, Argv.data(), environ) != 0)
    return -1;
  return Pid;
}

// Waits for the program Pid to end: its exit code, or -1 when a signal ended it.
int WaitForProgram(pid_t Pid) {
  int Status = 0;
  if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid)
    return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

int RunProgram(const std::string& Path, std::vector<std::string> Args) {
  return WaitForProgram(StartProgram(Path, std::move(Args)));
}

} // namespace

intptr_t StartAgent(const String& Path) {
  return StartProgram(StringToUtf8(Path), {});
}

int WaitForAgent(intptr_t Id) {
  return WaitForProgram(static_cast<pid_t>(Id));
}

void KillAgent(intptr_t Id) {
  ::kill(static_cast<pid_t>(Id), SIGKILL);
}

bool MakeFifo(const String& Path) {
  return ::mkfifo(StringToUtf8(Path).c_str(), 0600) == 0;
}

namespace {

// The started program's mark: before a run, MakeMarkPipe makes its file a
// named pipe, which the program opens to write its line into. ReadMark's
// open returns when the program opens it and its read ends when the program
// closes it, so the whole line is read as soon as it is written, without
// polling or sleeping. Only a program that never starts could hang it, and
// the watchdog ends that.
void MakeMarkPipe(const std::string& Path) {
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
}

std::string ReadMark(const std::string& Path) {
  TWatchdog Hung(EventWaitMs, "the started program's mark in " + Path);
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

TEST(AgentProgramTest, WholeUpdateFromTheCommandLine) {
  TTempDir Site, Db;
  const std::string Dir = Site.NativePath() + "/app dir"; // a blank in the path
  fs::create_directory(Dir);
  const std::string Agent = Dir + "/renovo";
  fs::copy_file(TestPath("FakeAgent"), Agent);
  const std::string OldExe = "#!/bin/sh\necho old > \"$(dirname \"$0\")/ran\"\n";
  const std::string NewExe = "#!/bin/sh\necho new > \"$(dirname \"$0\")/ran\"\n";
  WriteFileBytes(Utf8ToString(Dir + "/Quillon.exe"), OldExe);
  fs::permissions(Dir + "/Quillon.exe", fs::perms::owner_all);
  WriteFileBytes(Utf8ToString(Dir + "/config.ini"), "[Version]\nAPP_VERSION=1.0\n");
  WriteFileBytes(Db.File(u"verinfo"), "2.0");
  WriteFileBytes(Db.File(u"bfile"), NewExe);
  SetTestEnv("RENOVO_FAKE_DB", Db.NativePath().c_str());

  MakeMarkPipe(Dir + "/ran");
  EXPECT_EQ(RunProgram(Agent, {"--SERVER", "db.example:1521/APP", "--user", "SCOTT"}), 1);
  EXPECT_EQ(ReadFileBytes(Utf8ToString(Dir + "/Quillon.exe")), NewExe);
  EXPECT_EQ(ReadFileBytes(Utf8ToString(Dir + "/Quillon.exe.bak")), OldExe);
  EXPECT_FALSE(fs::exists(Dir + "/Quillon.exe.new"));
  EXPECT_NE(ReadFileBytes(Utf8ToString(Dir + "/config.ini")).find("APP_VERSION=2.0"),
            std::string::npos);
  EXPECT_EQ(ReadMark(Dir + "/ran"), "new\n");
  const std::string Log = ReadFileBytes(Db.File(u"log"));
  EXPECT_NE(Log.find("SetServer(db.example:1521/APP)\n"), std::string::npos);
  EXPECT_NE(Log.find("SetUsername(SCOTT)\n"), std::string::npos);
  EXPECT_NE(Log.find("SetPassword(KWV)\n"), std::string::npos);

  // The next run finds the versions equal.
  fs::remove(Dir + "/ran");
  MakeMarkPipe(Dir + "/ran");
  EXPECT_EQ(RunProgram(Agent, {}), 0);
  EXPECT_EQ(ReadMark(Dir + "/ran"), "new\n");
  UnsetTestEnv("RENOVO_FAKE_DB");
}

} // namespace
} // namespace renovo
