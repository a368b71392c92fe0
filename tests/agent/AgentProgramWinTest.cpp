// The agent program, built over the in-memory database, performs whole
// updates on Windows in a directory whose path has a blank: first with a PE
// fixture as the managed executable, then with the probe program
// (testing/QuillonProbe.cpp), which records that it ran; and runs started
// together update one at a time (AgentLockTests.h).
#include "testing/TestPaths.h"

#include <string>
#include <vector>
#include <windows.h>

#include "tests/agent/AgentLockTests.h"
#include "tests/agent/AgentWinSupport.h"

namespace renovo {

intptr_t StartAgent(const String& Path) {
  const std::wstring Quoted = L"\"" + Wide(Path) + L"\"";
  const wchar_t* Argv[] = {Quoted.c_str(), nullptr};
  return ::_wspawnv(_P_NOWAIT, Wide(Path).c_str(), Argv);
}

int WaitForAgent(intptr_t Id) {
  int Code = -1;
  return Id == -1 || ::_cwait(&Code, Id, 0) == -1 ? -1 : Code;
}

void KillAgent(intptr_t Id) {
  ::TerminateProcess(reinterpret_cast<HANDLE>(Id), 9);
}

bool MakeFifo(const String&) {
  return false; // a folder holds no FIFO here
}

namespace {

TEST(AgentProgramWinTest, WholeUpdatesFromTheCommandLine) {
  TTempDir Site, Db;
  const TWinInstallation App(Site, TestPath("FakeAgent"));
  const String &Agent = App.Agent, &Exe = App.Exe, &Ini = App.Ini, &Record = App.Record;
  ASSERT_TRUE(FileSystem().FileExists(Agent));
  const std::string Fixture = ReadFileBytes(Exe);
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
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
