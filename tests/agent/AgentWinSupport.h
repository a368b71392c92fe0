// tests/agent/AgentWinSupport.h - what the Windows end-to-end tests of the
// agent program share: running a program and waiting for its exit code,
// waiting for the probe program's record of its start, and reading the
// recorded version from the ini file.
#pragma once

#include "platform/Clock.h"
#include "platform/Files.h"
#include "testing/PeFixture.h"
#include "testing/TestUtils.h"

#include <filesystem>
#include <process.h>
#include <string>
#include <vector>

namespace renovo {

inline std::wstring Wide(const String& S) {
  return std::wstring(S.begin(), S.end());
}

// Runs Path with Args and waits for its exit code (-1 when it cannot run).
inline int RunProgram(const String& Path, const std::vector<String>& Args) {
  std::vector<std::wstring> Items = {L"\"" + Wide(Path) + L"\""};
  for (const String& A : Args)
    Items.push_back(Wide(A));
  std::vector<const wchar_t*> Argv;
  for (const std::wstring& I : Items)
    Argv.push_back(I.c_str());
  Argv.push_back(nullptr);
  return static_cast<int>(::_wspawnv(_P_WAIT, Wide(Path).c_str(), Argv.data()));
}

// Waits for the started program's record; it runs on its own. A record is
// never empty, and under Wine the open of a file that a rename has just put
// in place can fail for a moment, so an empty read is read again.
inline std::string WaitForRecord(const String& Path) {
  for (int I = 0; I < 1000; ++I) {
    if (FileSystem().FileExists(Path)) {
      std::string Text = ReadFileBytes(Path);
      if (!Text.empty())
        return Text;
    }
    SleepMs(10);
  }
  return FileSystem().FileExists(Path) ? ReadFileBytes(Path) : std::string("<none>");
}

inline bool IniHolds(const String& Ini, const std::string& Version) {
  return ReadFileBytes(Ini).find("APP_VERSION=" + Version + "\r\n") != std::string::npos ||
         ReadFileBytes(Ini).find("APP_VERSION=" + Version + "\n") != std::string::npos;
}

// An installation in the folder "app dir" (a blank in its path) of Site: the
// agent program copied from AgentProgram as renovo.exe beside a PE fixture of
// version 1.2.0.15 as "Quillon.exe" (no program to run) and no ini file.
struct TWinInstallation {
  TWinInstallation(const TTempDir& Site, const char* AgentProgram)
      : Dir(Site.File(u"app dir")), Agent(Dir + u"\\renovo.exe"), Exe(Dir + u"\\Quillon.exe"),
        Ini(Dir + u"\\config.ini"), Record(Dir + u"\\ran.txt") {
    std::filesystem::create_directory(std::filesystem::path(Dir));
    FileSystem().CopyFile(Utf8ToString(AgentProgram), Agent, true);
    WritePeImage(Exe);
  }
  const String Dir, Agent, Exe, Ini, Record;
};

} // namespace renovo
