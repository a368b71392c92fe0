// The agent program, built over the in-memory database, performs whole
// updates on Windows in a directory whose path has a blank: first with a PE
// fixture as the managed executable, then with the probe program
// (testing/QuillonProbe.cpp), which records that it ran.
#include "platform/Clock.h"
#include "platform/Files.h"
#include "testing/PeFixture.h"
#include "testing/TestUtils.h"

#include <filesystem>
#include <process.h>
#include <string>
#include <vector>

namespace renovo {
namespace {

std::wstring Wide(const String& S) {
  return std::wstring(S.begin(), S.end());
}

// Runs Path with Args and waits for its exit code (-1 when it cannot run).
int RunProgram(const String& Path, const std::vector<String>& Args) {
  std::vector<std::wstring> Items = {L"\"" + Wide(Path) + L"\""};
  for (const String& A : Args)
    Items.push_back(Wide(A));
  std::vector<const wchar_t*> Argv;
  for (const std::wstring& I : Items)
    Argv.push_back(I.c_str());
  Argv.push_back(nullptr);
  return static_cast<int>(::_wspawnv(_P_WAIT, Wide(Path).c_str(), Argv.data()));
}

// Waits for the started program's record; it runs on its own.
std::string WaitForRecord(const String& Path) {
  for (int I = 0; I < 1000 && !FileSystem().FileExists(Path); ++I)
    SleepMs(10);
  return FileSystem().FileExists(Path) ? ReadFileBytes(Path) : std::string("<none>");
}

bool IniHolds(const String& Ini, const std::string& Version) {
  return ReadFileBytes(Ini).find("APP_VERSION=" + Version + "\r\n") != std::string::npos ||
         ReadFileBytes(Ini).find("APP_VERSION=" + Version + "\n") != std::string::npos;
}

TEST(AgentProgramWinTest, WholeUpdatesFromTheCommandLine) {
  TTempDir Site, Db;
  const String Dir = Site.File(u"app dir");
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(Dir)));
  const String Agent = Dir + u"\\renovo.exe";
  ASSERT_EQ(FileSystem().CopyFile(Utf8ToString(RENOVO_FAKE_AGENT), Agent, true), 0);
  const String Exe = Dir + u"\\Quillon.exe", Ini = Dir + u"\\config.ini";
  const String Record = Dir + u"\\ran.txt";
  WritePeImage(Exe); // file version 1.2.0.15; no program to run
  const std::string Fixture = ReadFileBytes(Exe);
  const std::string Probe = ReadFileBytes(Utf8ToString(RENOVO_QUILLON_PROBE));
  SetTestEnv("RENOVO_FAKE_DB", Db.NativePath().c_str());

  // No ini file: the installed version is the fixture's, and it is current.
  WriteFileBytes(Db.File(u"verinfo"), "1.2.0.15");
  WriteFileBytes(Db.File(u"bfile"), Probe);
  EXPECT_EQ(RunProgram(Agent, {}), 0);
  EXPECT_TRUE(IniHolds(Ini, "1.2.0.15")) << ReadFileBytes(Ini);
  EXPECT_EQ(ReadFileBytes(Exe), Fixture);

  // A new version: downloaded, swapped in with a backup, started.
  WriteFileBytes(Db.File(u"verinfo"), "2.0");
  EXPECT_EQ(RunProgram(Agent, {u"--SERVER", u"db.example:1521/APP", u"--user", u"SCOTT"}), 1);
  EXPECT_EQ(ReadFileBytes(Exe), Probe);
  EXPECT_EQ(ReadFileBytes(Exe + u".bak"), Fixture);
  EXPECT_FALSE(FileSystem().FileExists(Exe + u".new"));
  EXPECT_TRUE(IniHolds(Ini, "2.0")) << ReadFileBytes(Ini);
  EXPECT_EQ(WaitForRecord(Record), StringToUtf8(PathExpand(Exe)) + "\n1\n");
  const std::string Log = ReadFileBytes(Db.File(u"log"));
  EXPECT_NE(Log.find("SetServer(db.example:1521/APP)\n"), std::string::npos);
  EXPECT_NE(Log.find("SetUsername(SCOTT)\n"), std::string::npos);
  EXPECT_NE(Log.find("SetPassword(KWV)\n"), std::string::npos);

  // Current now: started again, nothing downloaded.
  ASSERT_EQ(FileSystem().DeleteFile(Record), 0);
  EXPECT_EQ(RunProgram(Agent, {}), 0);
  EXPECT_EQ(WaitForRecord(Record), StringToUtf8(PathExpand(Exe)) + "\n1\n");
  EXPECT_EQ(ReadFileBytes(Db.File(u"log")).find("bfile"), std::string::npos);

  // The executable held open without sharing cannot be moved aside: the old
  // one stays, the download stays beside it, the stale backup is gone.
  WriteFileBytes(Db.File(u"verinfo"), "3.0");
  WriteFileBytes(Db.File(u"bfile"), "version three");
  TFileHandle Held;
  ASSERT_EQ(FileSystem().Open(Exe, fmOpenRead | fmShareExclusive, Held), 0);
  EXPECT_EQ(RunProgram(Agent, {}), 2);
  FileSystem().Close(Held);
  EXPECT_EQ(ReadFileBytes(Exe), Probe);
  EXPECT_EQ(ReadFileBytes(Exe + u".new"), "version three");
  EXPECT_FALSE(FileSystem().FileExists(Exe + u".bak"));
  EXPECT_TRUE(IniHolds(Ini, "2.0")) << ReadFileBytes(Ini);
  UnsetTestEnv("RENOVO_FAKE_DB");
}

} // namespace
} // namespace renovo
