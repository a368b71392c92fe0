// platform/ProcessWin.cpp - the process services on Windows: CreateProcessW
// with the program's quoted full path and no shell, the module file name,
// the environment, the computer and user names, the console window.
#include "platform/Process.h"
#include "platform/WinPrivate.h"

#include <cerrno>
#include <vector>

namespace renovo {

// The thread that runs the static constructors is the main thread.
static const DWORD GMainThreadId = ::GetCurrentThreadId();

void ReapFinishedChildren() {
  // The handles of a started program are closed at once: nothing to reap.
}

int TProcessServices::StartProgram(const String& Path, int* ChildId) {
  // The path names the program (no search, no shell); the command line
  // repeats it quoted as argument 0, so blanks in it never split it.
  if (Path.find(u'"') != String::npos)
    return EINVAL;
  String CommandLine = u"\"" + Path + u"\"";
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  Si.dwFlags = STARTF_USESHOWWINDOW; // its window shown as usual
  Si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION Pi{};
  if (!::CreateProcessW(WinStr(Path), reinterpret_cast<wchar_t*>(CommandLine.data()), nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi))
    return LastErrno();
  ::CloseHandle(Pi.hThread);
  ::CloseHandle(Pi.hProcess);
  if (ChildId)
    *ChildId = static_cast<int>(Pi.dwProcessId);
  return 0;
}

int TProcessServices::ProgramFileName(String& Path) {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD N = ::GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (N == 0)
      return LastErrno();
    if (N < Buffer.size()) {
      Path = FromWin(Buffer.data(), N);
      return 0;
    }
    if (Buffer.size() >= 32768)
      return ENAMETOOLONG;
    Buffer.resize(Buffer.size() * 2);
  }
}

bool TProcessServices::EnvironmentVariable(const String& Name, String& Value) {
  std::vector<wchar_t> Buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD N =
        ::GetEnvironmentVariableW(WinStr(Name), Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (N == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return false;
      Value.clear(); // set, and empty
      return true;
    }
    if (N < Buffer.size()) {
      Value = FromWin(Buffer.data(), N);
      return true;
    }
    Buffer.resize(N);
  }
}

uint32_t TProcessServices::ProcessId() {
  return ::GetCurrentProcessId();
}

int TProcessServices::HostName(String& Name) {
  wchar_t Buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD Size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(Buffer, &Size))
    return LastErrno();
  Name = FromWin(Buffer, Size);
  return 0;
}

int TProcessServices::UserName(String& Name) {
  wchar_t Buffer[257];
  DWORD Size = 257;
  if (!::GetUserNameW(Buffer, &Size))
    return LastErrno();
  Name = FromWin(Buffer, Size > 0 ? Size - 1 : 0); // Size counts the terminating zero
  return 0;
}

void TProcessServices::HideConsole() {
  if (HWND Console = ::GetConsoleWindow())
    ::ShowWindow(Console, SW_HIDE);
}

void TProcessServices::EndProcess(int ExitCode) {
  ::ExitProcess(static_cast<UINT>(ExitCode));
}

uint32_t CurrentThreadId() {
  return ::GetCurrentThreadId();
}

uint32_t MainThreadId() {
  return GMainThreadId;
}

} // namespace renovo
