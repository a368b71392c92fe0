// The renovo program of the Windows build, run under Wine against a native
// oraserver process in an installation directory whose path has a blank:
// the installed version comes from the executable's version resource, the
// first run replaces it with the probe program (testing/QuillonProbe.cpp),
// which records that it ran, and the second finds it current. The settings
// store is the registry (no RENOVO_SETTINGS): with the keys of an Oracle
// client home whose client library is missing, and without any, the run in
// Direct mode updates alike. A running program cannot be replaced. A server
// that stalls ends the run within its bound, as on Linux.
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/PeFixture.h"
#include "testing/TestPaths.h"

// windows.h first: tlhelp32.h needs its types.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
// Windows' headers name the file seam's operations as macros.
#undef CopyFile
#undef DeleteFile

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/agent/AgentStallCases.h"
#include "tests/agent/AgentWinSupport.h"

namespace renovo {
namespace {

// Under HKEY_LOCAL_MACHINE, in the registry view of this program's width,
// which is the agent's.
const wchar_t* const HomeKey = L"SOFTWARE\\ORACLE\\KEY_OraClient19Home1";

LSTATUS SetHomeValue(const wchar_t* Name, const wchar_t* Text) {
  return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, HomeKey, Name, REG_SZ, Text,
                           static_cast<DWORD>(sizeof(wchar_t) * (wcslen(Text) + 1)));
}

// A native oraserver whose appinfo publishes Program as version 2.0.0.0, its
// files in Site, and the agent's options that reach it.
struct TPublishingServer {
  TPublishingServer(const TTempDir& Site, const std::string& Program) {
    WriteFileBytes(Site.File(u"program.bin"), Program);
    WriteFileBytes(Site.File(u"publish.script"),
                   "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
                   "sql INSERT INTO appinfo VALUES ('2', '2.0.0.0', readfile('program.bin'))\n");
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.ScriptFile = StringToUtf8(Site.File(u"publish.script"));
    Cfg.DatabaseFile = StringToUtf8(Site.File(u"db.sqlite"));
    Server = std::make_unique<TTestServer>(Cfg);
    Options = OptionsFor(Server->Port());
  }
  // The agent's options that reach a server at Port.
  static std::vector<String> OptionsFor(int Port) {
    const String Address = Utf8ToString("127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1");
    return {u"--server", Address, u"--user", u"scott", u"--pass", u"tiger"};
  }
  std::unique_ptr<TTestServer> Server;
  std::vector<String> Options;
};

TEST(AgentOracleWinTest, RenovoExeUpdatesWithAndWithoutAnOracleHomeInTheRegistry) {
  UnsetTestEnv("RENOVO_SETTINGS");
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
  for (const bool HomeKeys : {false, true}) {
    SCOPED_TRACE(HomeKeys ? "with an Oracle home's registry keys" : "without Oracle keys");
    auto Remove = ScopeExit([&] {
      if (HomeKeys)
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, HomeKey);
    });
    if (HomeKeys) {
      ASSERT_EQ(SetHomeValue(L"ORACLE_HOME_NAME", L"OraClient19Home1"), ERROR_SUCCESS);
      ASSERT_EQ(SetHomeValue(L"ORACLE_HOME", L"C:\\oracle\\missing"), ERROR_SUCCESS);
    }

    TTempDir Site;
    const TWinInstallation App(Site, TestPath("Agent")); // the version from the resource
    const String &Agent = App.Agent, &Exe = App.Exe, &Ini = App.Ini, &Record = App.Record;
    ASSERT_TRUE(FileSystem().FileExists(Agent));
    const std::string Installed = ReadFileBytes(Exe);

    const TPublishingServer Server(Site, Probe);
    const std::string Started = StringToUtf8(PathExpand(Exe)) + "\n1\n";

    EXPECT_EQ(RunProgram(Agent, Server.Options), 1);
    EXPECT_TRUE(ReadFileBytes(Exe) == Probe);
    EXPECT_TRUE(ReadFileBytes(Exe + u".bak") == Installed);
    EXPECT_FALSE(FileSystem().FileExists(Exe + u".new"));
    EXPECT_TRUE(IniHolds(Ini, "2.0.0.0")) << ReadFileBytes(Ini);
    EXPECT_EQ(WaitForRecord(Record), Started);

    ASSERT_EQ(FileSystem().DeleteFile(Record), 0);
    EXPECT_EQ(RunProgram(Agent, Server.Options), 0);
    EXPECT_TRUE(ReadFileBytes(Exe) == Probe);
    EXPECT_TRUE(ReadFileBytes(Exe + u".bak") == Installed);
    EXPECT_EQ(WaitForRecord(Record), Started);
  }
}

// The probe program running from Path, started with "--hold" so that its
// executable stays in use until Release (or the object's end).
class THeldProgram {
public:
  explicit THeldProgram(const String& Path) {
    const std::string Name = "renovo-held-" + std::to_string(::GetCurrentProcessId());
    FStarted = ::CreateEventA(nullptr, TRUE, FALSE, (Name + ".started").c_str());
    FRelease = ::CreateEventA(nullptr, TRUE, FALSE, (Name + ".release").c_str());
    std::wstring Command =
        L"\"" + Wide(Path) + L"\" --hold " + std::wstring(Name.begin(), Name.end());
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    if (FStarted && FRelease &&
        ::CreateProcessW(Wide(Path).c_str(), Command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &Startup, &Info)) {
      ::CloseHandle(Info.hThread);
      FProcess = Info.hProcess;
    }
  }
  ~THeldProgram() {
    Release();
    for (HANDLE H : {FStarted, FRelease, FProcess})
      if (H)
        ::CloseHandle(H);
  }
  THeldProgram(const THeldProgram&) = delete;
  THeldProgram& operator=(const THeldProgram&) = delete;

  // Whether the program runs and holds its executable.
  bool Started() const {
    return FProcess && ::WaitForSingleObject(FStarted, 30000) == WAIT_OBJECT_0;
  }
  // Lets the program end and waits for it: its exit code, -1 when it did
  // not end.
  int Release() {
    if (!FProcess)
      return -1;
    ::SetEvent(FRelease);
    DWORD Code = 0;
    if (::WaitForSingleObject(FProcess, 30000) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(FProcess, &Code))
      return -1;
    return static_cast<int>(Code);
  }

private:
  HANDLE FStarted = nullptr, FRelease = nullptr, FProcess = nullptr;
};

// Waits until no process of the executable Name (a file name alone) runs.
void WaitForProgramsToEnd(const wchar_t* Name) {
  HANDLE Snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(Snapshot, INVALID_HANDLE_VALUE);
  auto Close = ScopeExit([&] { ::CloseHandle(Snapshot); });
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = ::Process32FirstW(Snapshot, &Entry); More;
       More = ::Process32NextW(Snapshot, &Entry)) {
    if (::_wcsicmp(Entry.szExeFile, Name) != 0)
      continue;
    if (HANDLE Process = ::OpenProcess(SYNCHRONIZE, FALSE, Entry.th32ProcessID)) {
      EXPECT_EQ(::WaitForSingleObject(Process, 30000), WAIT_OBJECT_0);
      ::CloseHandle(Process);
    }
  }
}

// Windows lets no file take the name of a running program's executable, so
// the run that finds "Quillon.exe" running fails (2): the program stays as
// it was, the download stays in "Quillon.exe.new", the backup the run made
// is removed, the published version is not recorded, and the old program is
// started. Once the program has ended the next run replaces it (1).
TEST(AgentOracleWinTest, RunningProgramIsNotReplaced) {
  UnsetTestEnv("RENOVO_SETTINGS");
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
  // The published program: the probe with bytes after its image, which a
  // start ignores.
  const std::string Published = Probe + "published 2.0.0.0";
  TTempDir Site;
  const TWinInstallation App(Site, TestPath("Agent"));
  const String &Agent = App.Agent, &Exe = App.Exe, &Ini = App.Ini, &Record = App.Record;
  WriteFileBytes(Exe, Probe); // version 3.4.5.6 in its resource
  const TPublishingServer Server(Site, Published);
  const std::string Started = StringToUtf8(PathExpand(Exe)) + "\n1\n";

  {
    THeldProgram Running(Exe);
    ASSERT_TRUE(Running.Started());
    EXPECT_EQ(RunProgram(Agent, Server.Options), 2);
    EXPECT_TRUE(ReadFileBytes(Exe) == Probe);
    EXPECT_TRUE(ReadFileBytes(Exe + u".new") == Published);
    EXPECT_FALSE(FileSystem().FileExists(Exe + u".bak"));
    EXPECT_TRUE(IniHolds(Ini, "3.4.5.6")) << ReadFileBytes(Ini);
    EXPECT_EQ(WaitForRecord(Record), Started);
    EXPECT_EQ(Running.Release(), 0);
  }
  WaitForProgramsToEnd(L"Quillon.exe"); // the copy the agent started

  ASSERT_EQ(FileSystem().DeleteFile(Record), 0);
  EXPECT_EQ(RunProgram(Agent, Server.Options), 1);
  EXPECT_TRUE(ReadFileBytes(Exe) == Published);
  EXPECT_TRUE(ReadFileBytes(Exe + u".bak") == Probe);
  EXPECT_FALSE(FileSystem().FileExists(Exe + u".new"));
  EXPECT_TRUE(IniHolds(Ini, "2.0.0.0")) << ReadFileBytes(Ini);
  EXPECT_EQ(WaitForRecord(Record), Started);
}

// A run of renovo.exe against Stalled with the time-outs of Case, in an
// installation of the probe whose ini's version is older than the published
// one (so that the run downloads and a start shows): it ends within the
// row's bound, the program, the ini file and the folder as they were, and
// the program started only where the row says.
void ExpectStalledRun(const TStallCase& Case, const TStalledServer& Stalled,
                      const std::string& Probe) {
  TTempDir Site;
  const TWinInstallation App(Site, TestPath("Agent"));
  WriteFileBytes(App.Exe, Probe);
  WriteFileBytes(App.Ini, "[Version]\r\nAPP_VERSION=1.2.0.15\r\n");
  const std::string Ini = ReadFileBytes(App.Ini);
  SetTestEnv("RENOVO_AGENT_TIMEOUTS", Case.Timeouts);
  Stalled.ExpectEndsWithinBound(
      Case, [&] { return RunProgram(App.Agent, TPublishingServer::OptionsFor(Stalled.Port())); });
  EXPECT_TRUE(ReadFileBytes(App.Exe) == Probe);
  EXPECT_FALSE(FileSystem().FileExists(App.Exe + u".new"));
  EXPECT_FALSE(FileSystem().FileExists(App.Exe + u".bak"));
  EXPECT_EQ(ReadFileBytes(App.Ini), Ini);
  // A start the run made is a process by now: once it has ended, its record
  // is there.
  WaitForProgramsToEnd(L"Quillon.exe");
  EXPECT_EQ(FileSystem().FileExists(App.Record), Case.Started);
  if (Case.Started) {
    EXPECT_EQ(ReadFileBytes(App.Record), StringToUtf8(PathExpand(App.Exe)) + "\n1\n");
  }
}

// The stalled-server rows the Linux run goes through, for renovo.exe: a
// server that stops answering at the logon, on the version query's reply or
// in the middle of the BLOB ends the run with exit code 2 within the row's
// bound (the process's start under Wine included), the program, the ini
// file and the folder as they were, and the old program started only where
// the published version was read. The row of a TCP connect that gets no
// answer runs where a connect to a full queue gets none, as under Wine,
// whose sockets are the host's; Windows refuses it, so the row cannot be
// made there.
TEST(AgentOracleWinTest, AStalledServerEndsTheRunWithinItsBound) {
  UnsetTestEnv("RENOVO_SETTINGS");
  auto Unset = ScopeExit([] { UnsetTestEnv("RENOVO_AGENT_TIMEOUTS"); });
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
  TTempDir ServerDir;
  const TPublishingServer Server(ServerDir, std::string(3u << 20, 'N'));
  for (const TStallCase& Case : StallCases) {
    SCOPED_TRACE(Case.Name);
    const TStalledServer Stalled(Case, Server.Server->Port());
    if (!Stalled.Stalls()) {
      std::printf("[ skipped  ] %s: this system refuses a connect to a full queue\n", Case.Name);
      continue;
    }
    ExpectStalledRun(Case, Stalled, Probe);
  }
}

// The sweep the Linux run goes through, for renovo.exe: the server's replies
// stop where any reply of the run's two connections would begin, as a clean
// run through the proxy found them; each run ends with exit code 2 within
// its bound, the program, the ini file and the folder as they were, and the
// old program started only once the first connection read the published
// version.
TEST(AgentOracleWinTest, ARunStalledAtEveryReplyEndsWithinItsBound) {
  UnsetTestEnv("RENOVO_SETTINGS");
  auto Unset = ScopeExit([] { UnsetTestEnv("RENOVO_AGENT_TIMEOUTS"); });
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
  TTempDir ServerDir;
  const TPublishingServer Server(ServerDir, Probe + std::string(64u << 10, 'N'));
  std::vector<int> Replies;
  int VersionReply = 0;
  {
    TStallProxy Counting(Server.Server->Port());
    Counting.NoteRequest(StallVersionQuery);
    TTempDir Site;
    const TWinInstallation App(Site, TestPath("Agent"));
    WriteFileBytes(App.Ini, "[Version]\r\nAPP_VERSION=1.2.0.15\r\n");
    ASSERT_EQ(RunProgram(App.Agent, TPublishingServer::OptionsFor(Counting.Port())), 1);
    Replies = Counting.RepliesOfConnections();
    VersionReply = Counting.RequestReply();
    WaitForProgramsToEnd(L"Quillon.exe");
  }
  ASSERT_EQ(Replies.size(), 2u);
  ASSERT_GT(VersionReply, 0);
  for (const TReplyStall& Stall : ReplyStalls(Replies, VersionReply)) {
    const std::string Name = Stall.Name();
    SCOPED_TRACE(Name);
    const TStallCase Case = Stall.Case(Name);
    const TStalledServer Stalled(Stall, Server.Server->Port());
    ExpectStalledRun(Case, Stalled, Probe);
  }
}

// The slow-link rows the Linux run goes through, for renovo.exe: over a link
// held to a rate at which the program's read takes several times the call
// time-out, the run updates the program byte for byte; frozen in the middle
// of that read, the link ends the run with exit code 2 within the call
// time-out and the break wait, everything as it was and the old program
// started. The published bytes are the rows' size, far below any program
// this build links: the start of the updated one fails, as the agent allows.
TEST(AgentOracleWinTest, ASlowLinkUpdatesAndAFrozenOneEndsWithinItsBound) {
  UnsetTestEnv("RENOVO_SETTINGS");
  auto Unset = ScopeExit([] { UnsetTestEnv("RENOVO_AGENT_TIMEOUTS"); });
  const std::string Probe = ReadFileBytes(Utf8ToString(TestPath("QuillonProbe")));
  const std::string Published(SlowLinkProgramSize, 'S');
  TTempDir ServerDir;
  const TPublishingServer Server(ServerDir, Published);
  for (const TSlowLinkCase& Case : SlowLinkCases) {
    SCOPED_TRACE(Case.Name);
    TSlowLink Link(Case, Server.Server->Port());
    TTempDir Site;
    const TWinInstallation App(Site, TestPath("Agent"));
    WriteFileBytes(App.Exe, Probe);
    WriteFileBytes(App.Ini, "[Version]\r\nAPP_VERSION=1.2.0.15\r\n");
    const std::string Ini = ReadFileBytes(App.Ini);
    SetTestEnv("RENOVO_AGENT_TIMEOUTS", SlowLinkTimeouts);
    Link.ExpectOutcome(
        Case, [&] { return RunProgram(App.Agent, TPublishingServer::OptionsFor(Link.Port())); });
    const bool Updated = Case.ExitCode == 1;
    EXPECT_TRUE(ReadFileBytes(App.Exe) == (Updated ? Published : Probe));
    EXPECT_EQ(FileSystem().FileExists(App.Exe + u".bak"), Updated);
    EXPECT_FALSE(FileSystem().FileExists(App.Exe + u".new"));
    if (Updated) {
      EXPECT_TRUE(IniHolds(App.Ini, "2.0.0.0")) << ReadFileBytes(App.Ini);
      continue;
    }
    EXPECT_EQ(ReadFileBytes(App.Ini), Ini);
    WaitForProgramsToEnd(L"Quillon.exe");
    EXPECT_EQ(ReadFileBytes(App.Record), StringToUtf8(PathExpand(App.Exe)) + "\n1\n");
  }
}

} // namespace
} // namespace renovo
