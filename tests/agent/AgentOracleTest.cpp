// The agent's whole run on the universal components over the Oracle provider
// in Direct mode, against the test server: what the run leaves (exit code,
// program, backup, recorded version, start) for the outcomes that matter and
// for every failure the server, the network or the disk can bring, a 5 MB
// program downloaded byte for byte, and the renovo program itself, in an
// installation directory with a blank, on a full disk and killed in the
// middle of its download.
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraProviderInit.h"
#include "platform/Startup.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/PeFixture.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/agent/AgentStallCases.h"
#include "tests/agent/AgentTestSupport.h"

extern char** environ;

namespace renovo {
namespace {

const std::string OldExe = "MZ old program";

// What a server publishes in appinfo.
struct TPublication {
  bool Table = true; // appinfo exists
  bool Row = true;   // it holds the row gu = '2'
  std::string Version;
  std::string Bytes;     // an empty BLOB when empty
  bool NullBlob = false; // bfile is NULL
  int LengthSurplus = 0; // the BLOB's length is reported that much longer
};

// A server publishing Version and the program Bytes as row gu = '2' (no row
// when Row is false; an empty BLOB for empty Bytes).
class TPublishingServer {
public:
  TPublishingServer(const std::string& Version, const std::string& Bytes, bool Row = true)
      : TPublishingServer(TPublication{true, Row, Version, Bytes}) {}
  explicit TPublishingServer(const TPublication& P) {
    const std::string Dir = FDir.NativePath();
    std::ofstream(Dir + "/program.bin", std::ios::binary) << P.Bytes;
    std::ofstream Script(Dir + "/publish.script");
    if (P.Table)
      Script << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n";
    if (P.Table && P.Row)
      Script << "sql INSERT INTO appinfo VALUES ('2', '" << P.Version << "', "
             << (P.NullBlob        ? "NULL"
                 : P.Bytes.empty() ? "EMPTY_BLOB()"
                                   : "readfile('program.bin')")
             << ")\n";
    if (P.LengthSurplus != 0)
      Script << "lob-length-surplus " << P.LengthSurplus << "\n";
    Script.close();
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.ScriptFile = Dir + "/publish.script";
    Cfg.DatabaseFile = Dir + "/db.sqlite";
    FServer = std::make_unique<TTestServer>(Cfg);
  }
  int Port() const { return FServer->Port(); }
  String Address() const { return AddressOf(Port()); }
  static String AddressOf(int Port) {
    return Utf8ToString("127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1");
  }

private:
  TTempDir FDir;
  std::unique_ptr<TTestServer> FServer;
};

// The oraserver program in a process of its own, publishing as
// TPublishingServer does; killed when the object goes, unless a test
// killed it already.
class TOraServerProcess {
public:
  TOraServerProcess(const std::string& Version, const std::string& Bytes)
      : FPort(FreeLoopbackPort()) {
    const std::string Folder = FDir.NativePath();
    std::ofstream(Folder + "/program.bin", std::ios::binary) << Bytes;
    std::ofstream(Folder + "/publish.script")
        << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
           "sql INSERT INTO appinfo VALUES ('2', '"
        << Version << "', readfile('program.bin'))\n";
    const std::string PortText = std::to_string(FPort), Script = Folder + "/publish.script",
                      Db = Folder + "/db.sqlite";
    FPid = ::fork();
    if (FPid == 0) {
      ::execl(TestPath("OraServer"), "oraserver", "--port", PortText.c_str(), "--service",
              "ORCLPDB1", "--user", "scott:tiger", "--pbkdf2-iterations", "64", "--database",
              Db.c_str(), "--script", Script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up once it takes connections.
    bool Up = false;
    for (int Try = 0; Try < 1000 && !(Up = TakesConnections()); ++Try)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Up)
      ADD_FAILURE() << "oraserver never took a connection";
  }
  ~TOraServerProcess() {
    if (!FReaped) {
      Kill();
      EndedBySignal();
    }
  }
  TOraServerProcess(const TOraServerProcess&) = delete;
  TOraServerProcess& operator=(const TOraServerProcess&) = delete;

  int Port() const { return FPort; }
  void Kill() const { ::kill(FPid, SIGKILL); }
  // Waits for the process to end; whether a signal ended it (not an exit of
  // its own).
  bool EndedBySignal() {
    int Status = 0;
    FReaped = ::waitpid(FPid, &Status, 0) == FPid;
    return FReaped && WIFSIGNALED(Status);
  }

private:
  bool TakesConnections() const {
    const int Sd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<uint16_t>(FPort));
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool Done = ::connect(Sd, reinterpret_cast<sockaddr*>(&To), sizeof To) == 0;
    ::close(Sd);
    return Done;
  }

  TTempDir FDir;
  int FPort;
  pid_t FPid = -1;
  bool FReaped = false;
};

class AgentOracleTest : public ::testing::Test {
protected:
  TStartup Layers{{&OracleProviderLibrary, &OracleDirectLibrary}};
  TUniAgentDatabase Database;
};

TEST_F(AgentOracleTest, OutcomesOfWholeRuns) {
  const std::string NewExe = "MZ new program of version 2.0.0.0";
  struct TCase {
    const char* Name;
    const char* Installed; // the ini's version
    bool Row;
    std::string Bytes;
    std::vector<String> Options; // after --server
    int ExitCode;
    const char* Exe; // "old" or "new"
    bool Backup, Started;
    const char* Recorded;
  } Cases[] = {
      {"current",
       "2.0.0.0",
       true,
       NewExe,
       {u"--user", u"scott", u"--pass", u"tiger"},
       ecCurrent,
       "old",
       false,
       true,
       "2.0.0.0"},
      {"replaced",
       "1.2.0.15",
       true,
       NewExe,
       {u"--user", u"scott", u"--pass", u"tiger"},
       ecReplaced,
       "new",
       true,
       true,
       "2.0.0.0"},
      {"wrong password",
       "1.2.0.15",
       true,
       NewExe,
       {u"--user", u"scott", u"--pass", u"wrong"},
       ecFailed,
       "old",
       false,
       false,
       "1.2.0.15"},
      {"missing row",
       "1.2.0.15",
       false,
       NewExe,
       {u"--user", u"scott", u"--pass", u"tiger"},
       ecFailed,
       "old",
       false,
       false,
       "1.2.0.15"},
      // The old program stays and runs: only a failed version read starts
      // nothing.
      {"empty BLOB",
       "1.2.0.15",
       true,
       "",
       {u"--user", u"scott", u"--pass", u"tiger"},
       ecFailed,
       "old",
       false,
       true,
       "1.2.0.15"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPublishingServer Server("2.0.0.0", Case.Bytes, Case.Row);
    TAgentSite Site;
    Site.Install(OldExe, Case.Installed);
    std::vector<String> Options = {u"--server", Server.Address()};
    Options.insert(Options.end(), Case.Options.begin(), Case.Options.end());
    EXPECT_EQ(Site.Run(Database, Options), Case.ExitCode);
    EXPECT_EQ(Site.Read(Site.Exe()), std::string(Case.Exe) == "new" ? Case.Bytes : OldExe);
    EXPECT_EQ(Site.Exists(Site.Backup()), Case.Backup);
    if (Case.Backup) {
      EXPECT_EQ(Site.Read(Site.Backup()), OldExe);
    }
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_EQ(Site.Started(), Case.Started);
    EXPECT_NE(Site.Read(Site.Ini()).find(std::string("APP_VERSION=") + Case.Recorded),
              std::string::npos);
  }
  // A server nobody answers for: nothing changes, nothing starts.
  TAgentSite Down;
  Down.Install(OldExe, "1.2.0.15");
  const String Nobody =
      Utf8ToString("127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/ORCLPDB1");
  EXPECT_EQ(Down.Run(Database, {u"--server", Nobody, u"--pass", u"tiger"}), ecFailed);
  EXPECT_EQ(Down.Read(Down.Exe()), OldExe);
  EXPECT_FALSE(Down.Started());
}

TEST_F(AgentOracleTest, DownloadsAFiveMegabyteProgramByteForByte) {
  std::string Program(5u << 20, '\0');
  for (size_t I = 0; I < Program.size(); ++I)
    Program[I] = char((I * 7919) >> 3);
  TPublishingServer Server("3.1.4.1", Program);
  TAgentSite Site;
  Site.Install(OldExe, "1.2.0.15");
  EXPECT_EQ(
      Site.Run(Database, {u"--server", Server.Address(), u"--user", u"scott", u"--pass", u"tiger"}),
      ecReplaced);
  EXPECT_TRUE(Site.Read(Site.Exe()) == Program);
  EXPECT_NE(Site.Read(Site.Ini()).find("APP_VERSION=3.1.4.1"), std::string::npos);
}

// The failure table's rows that the outcomes above leave out: each ends with
// exit code 2, the installed program byte-identical and no temporary file;
// a failure before the download starts nothing, one during it starts the old
// program.
TEST_F(AgentOracleTest, FailureTable) {
  const std::string NewExe(3u << 20, 'N'); // several LOB pieces
  struct TCase {
    const char* Name;
    TPublication Publication;
    bool CutMidDownload; // the server's connection ends in the BLOB's bytes
    bool Started;
  } Cases[] = {
      {"appinfo missing (ORA-00942)", {false, true, "2.0.0.0", NewExe}, false, false},
      {"an empty verinfo", {true, true, "", NewExe}, false, false},
      {"a null bfile", {true, true, "2.0.0.0", "", true}, false, true},
      {"a short BLOB", {true, true, "2.0.0.0", NewExe, false, 4096}, false, true},
      {"the server gone in the middle of the download",
       {true, true, "2.0.0.0", NewExe},
       true,
       true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPublishingServer Server(Case.Publication);
    TStallProxy Proxy(Server.Port());
    if (Case.CutMidDownload)
      Proxy.Arm(TStallProxy::paCut, TStallProxy::AnyReply, 16u << 10);
    TAgentSite Site;
    Site.Install(OldExe, "1.2.0.15");
    EXPECT_EQ(Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Proxy.Port()),
                                  u"--user", u"scott", u"--pass", u"tiger"}),
              ecFailed);
    if (Case.CutMidDownload) {
      EXPECT_TRUE(Proxy.WaitStruck(0));
    }
    EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_FALSE(Site.Exists(Site.Backup()));
    EXPECT_EQ(Site.Started(), Case.Started);
    EXPECT_NE(Site.Read(Site.Ini()).find("APP_VERSION=1.2.0.15"), std::string::npos);
  }
}

// The oraserver process killed while the BLOB arrives (its reply slowed to a
// byte a send by a proxy so that the kill finds it sending): the run fails,
// leaves no temporary file and starts the old program.
TEST_F(AgentOracleTest, ServerProcessKilledInTheMiddleOfTheDownload) {
  TOraServerProcess Server("2.0.0.0", std::string(3u << 20, 'N'));
  TStallProxy Proxy(Server.Port());
  Proxy.Arm(TStallProxy::paSplit, TStallProxy::AnyReply, 16u << 10, 1);
  std::thread Killer([&] {
    if (Proxy.WaitStruck(60000))
      Server.Kill();
  });
  TAgentSite Site;
  Site.Install(OldExe, "1.2.0.15");
  EXPECT_EQ(Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Proxy.Port()), u"--user",
                                u"scott", u"--pass", u"tiger"}),
            ecFailed);
  Killer.join();
  EXPECT_TRUE(Server.EndedBySignal()); // killed, not ended by itself
  EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
  EXPECT_FALSE(Site.Exists(Site.Temp()));
  EXPECT_FALSE(Site.Exists(Site.Backup()));
  EXPECT_TRUE(Site.Started());
}

// A server that stops answering at any phase of the run ends it within the
// bound of that phase, with exit code 2, the installed program and the
// recorded version as they were and no file left behind; the program is
// started only when the published version was read. The bounds are set low
// through the agent's test value (RENOVO_AGENT_TIMEOUTS); each row asserts
// that the run waited for its time-out (the lower bound) and ended within it
// (the upper bound). Where the run's own call time-out ends it, the process
// services here record the end and the proxy's connection is cut, so that
// the run returns. The rows are shared with the Windows program's test.
TEST_F(AgentOracleTest, AStalledServerEndsTheRunWithinItsBound) {
  TOraServerProcess Server("2.0.0.0", std::string(3u << 20, 'N'));
  for (const TStallCase& Case : StallCases) {
    SCOPED_TRACE(Case.Name);
    TAgentSite Site;
    Site.Install(OldExe, "1.2.0.15");
    Site.Process.Environment[u"RENOVO_AGENT_TIMEOUTS"] = Utf8ToString(Case.Timeouts);
    const TStalledServer Stalled(Case, Server.Port());
    ASSERT_TRUE(Stalled.Stalls()) << "Linux drops a connect to a full queue";
    Site.Process.OnEnd = [&] { Stalled.Cut(); };
    Stalled.ExpectEndsWithinBound(Case, [&] {
      return Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Stalled.Port()),
                                 u"--user", u"scott", u"--pass", u"tiger"});
    });
    EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_FALSE(Site.Exists(Site.Backup()));
    EXPECT_NE(Site.Read(Site.Ini()).find("APP_VERSION=1.2.0.15"), std::string::npos);
    EXPECT_EQ(Site.Started(), Case.Started);
  }
}

// A slow link is not a dead one: over a link held to a rate at which the
// program's read takes several times the call time-out, the run updates the
// program byte for byte; frozen in the middle of that read, the link still
// ends the run (exit code 2, everything as it was, the old program started)
// within the call time-out and the break wait. The rows are shared with the
// Windows program's test.
TEST_F(AgentOracleTest, ASlowLinkUpdatesAndAFrozenOneEndsWithinItsBound) {
  const std::string NewExe = "MZ new program " + std::string(SlowLinkProgramSize - 15, 'S');
  TOraServerProcess Server("2.0.0.0", NewExe);
  for (const TSlowLinkCase& Case : SlowLinkCases) {
    SCOPED_TRACE(Case.Name);
    TAgentSite Site;
    Site.Install(OldExe, "1.2.0.15");
    Site.Process.Environment[u"RENOVO_AGENT_TIMEOUTS"] = Utf8ToString(SlowLinkTimeouts);
    TSlowLink Link(Case, Server.Port());
    Site.Process.OnEnd = [&] { Link.Cut(); };
    Link.ExpectOutcome(Case, [&] {
      return Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Link.Port()), u"--user",
                                 u"scott", u"--pass", u"tiger"});
    });
    const bool Updated = Case.ExitCode == ecReplaced;
    EXPECT_TRUE(Site.Read(Site.Exe()) == (Updated ? NewExe : OldExe));
    EXPECT_EQ(Site.Exists(Site.Backup()), Updated);
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_NE(Site.Read(Site.Ini()).find(Updated ? "APP_VERSION=2.0.0.0" : "APP_VERSION=1.2.0.15"),
              std::string::npos);
    EXPECT_TRUE(Site.Started());
  }
}

// The server's replies stop where any reply of the run's two connections
// would begin (the logon's, each statement's that sets the session up, the
// version query's, the BLOB's open and reads), each in a run of its own: a
// clean run through the proxy finds them. Each run ends with exit code 2
// within its bound, the installed program and the recorded version as they
// were and no file left behind; the old program starts only once the first
// connection read the published version. A stall among the statements that
// set the session up used to crash the run.
TEST_F(AgentOracleTest, ARunStalledAtEveryReplyEndsWithinItsBound) {
  const std::string NewExe(64u << 10, 'N');
  TOraServerProcess Server("2.0.0.0", NewExe);
  std::vector<int> Replies;
  int VersionReply = 0;
  {
    TStallProxy Counting(Server.Port());
    Counting.NoteRequest(StallVersionQuery);
    TAgentSite Site;
    Site.Install(OldExe, "1.2.0.15");
    ASSERT_EQ(Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Counting.Port()),
                                  u"--user", u"scott", u"--pass", u"tiger"}),
              ecReplaced);
    Replies = Counting.RepliesOfConnections();
    VersionReply = Counting.RequestReply();
  }
  ASSERT_EQ(Replies.size(), 2u);
  ASSERT_GT(VersionReply, 0);
  std::printf(
      "[ replies  ] %d on the first connection (the version query's: %d), %d on the second\n",
      Replies[0], VersionReply, Replies[1]);
  for (const TReplyStall& Stall : ReplyStalls(Replies, VersionReply)) {
    const std::string Name = Stall.Name();
    SCOPED_TRACE(Name);
    const TStallCase Case = Stall.Case(Name);
    TAgentSite Site;
    Site.Install(OldExe, "1.2.0.15");
    Site.Process.Environment[u"RENOVO_AGENT_TIMEOUTS"] = Utf8ToString(Case.Timeouts);
    const TStalledServer Stalled(Stall, Server.Port());
    Site.Process.OnEnd = [&] { Stalled.Cut(); };
    Stalled.ExpectEndsWithinBound(Case, [&] {
      return Site.Run(Database, {u"--server", TPublishingServer::AddressOf(Stalled.Port()),
                                 u"--user", u"scott", u"--pass", u"tiger"});
    });
    EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
    EXPECT_FALSE(Site.Exists(Site.Temp()));
    EXPECT_FALSE(Site.Exists(Site.Backup()));
    EXPECT_NE(Site.Read(Site.Ini()).find("APP_VERSION=1.2.0.15"), std::string::npos);
    EXPECT_EQ(Site.Started(), Case.Started);
  }
}

// No APP_VERSION: the installed version is the executable's version resource,
// recorded before the server is asked, and compared with the published one.
TEST_F(AgentOracleTest, InstalledVersionFromTheVersionResource) {
  TPublishingServer Server("1.2.0.15", "MZ unused");
  TAgentSite Site;
  WritePeImage(Site.Exe()); // file version 1.2.0.15
  const std::string Image = Site.Read(Site.Exe());
  EXPECT_EQ(
      Site.Run(Database, {u"--server", Server.Address(), u"--user", u"scott", u"--pass", u"tiger"}),
      ecCurrent);
  EXPECT_EQ(Site.Read(Site.Exe()), Image);
  EXPECT_NE(Site.Read(Site.Ini()).find("APP_VERSION=1.2.0.15"), std::string::npos);
  EXPECT_TRUE(Site.Started());
}

namespace fs = std::filesystem;

// The renovo program installed in a directory whose path has a blank, beside
// a managed program that records which version of it ran.
class TInstallation {
public:
  TInstallation() : FDir(FRoot.NativePath() + "/app dir") {
    fs::create_directory(FDir);
    fs::copy_file(TestPath("Agent"), FDir + "/renovo");
    Write("Quillon.exe", Program("old"));
    fs::permissions(FDir + "/Quillon.exe", fs::perms::owner_all);
    Write("config.ini", "[Version]\nAPP_VERSION=1.2.0.15\n");
  }
  static std::string Program(const std::string& Mark) {
    return "#!/bin/sh\necho " + Mark + " > \"$(dirname \"$0\")/ran\"\n";
  }
  std::string Path(const std::string& Name) const { return FDir + "/" + Name; }
  bool Exists(const std::string& Name) const { return fs::exists(Path(Name)); }
  std::string Read(const std::string& Name) const {
    return ReadFileBytes(Utf8ToString(Path(Name)));
  }
  void Write(const std::string& Name, const std::string& Bytes) const {
    WriteFileBytes(Utf8ToString(Path(Name)), Bytes);
  }
  // Starts renovo against Port; FileSizeLimit > 0 caps the files it writes
  // (a write past it fails with EFBIG, as on a full disk). Env: "NAME=value"
  // entries added to its environment.
  pid_t Start(int Port, rlim_t FileSizeLimit = 0, std::vector<std::string> Env = {}) const {
    const std::string Agent = Path("renovo");
    const std::string Server = StringToUtf8(TPublishingServer::AddressOf(Port));
    std::vector<std::string> Args = {Agent,   "--server", Server, "--user",
                                     "scott", "--pass",   "tiger"};
    std::vector<char*> Argv, Envp;
    for (std::string& A : Args)
      Argv.push_back(A.data());
    Argv.push_back(nullptr);
    for (char** E = environ; *E; ++E)
      Envp.push_back(*E);
    for (std::string& E : Env)
      Envp.push_back(E.data());
    Envp.push_back(nullptr);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      if (FileSizeLimit > 0) {
        const rlimit Limit = {FileSizeLimit, FileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &Limit);
        ::signal(SIGXFSZ, SIG_IGN);
      }
      ::execve(Agent.c_str(), Argv.data(), Envp.data());
      ::_exit(127);
    }
    return Pid;
  }
  // The exit code of a program started by Start; -1 when a signal ended it.
  static int Wait(pid_t Pid) {
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  int Run(int Port, rlim_t FileSizeLimit = 0, std::vector<std::string> Env = {}) const {
    return Wait(Start(Port, FileSizeLimit, std::move(Env)));
  }
  // The mark the managed program leaves when it runs on its own after the
  // agent ended; waits for it at most a few seconds.
  std::string WaitForRun() const {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Exists("ran") && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (std::string Mark; std::chrono::steady_clock::now() < Deadline;) {
      Mark = Exists("ran") ? Read("ran") : "";
      if (!Mark.empty() && Mark.back() == '\n')
        return Mark;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "<not run>";
  }

private:
  TTempDir FRoot;
  std::string FDir;
};

// A file-size limit below the BLOB's size makes the write of the temporary
// file fail half-way, as a full disk does: the run fails, its partial file is
// deleted and the old program runs.
TEST(AgentProgramOracleTest, DiskFullWhileTheDownloadIsWritten) {
  TStartup Layers{{&OracleProviderLibrary, &OracleDirectLibrary}};
  const std::string NewExe = TInstallation::Program("new") + std::string(1u << 20, '#');
  TPublishingServer Server("2.0.0.0", NewExe);
  TInstallation App;
  EXPECT_EQ(App.Run(Server.Port(), NewExe.size() / 2), ecFailed);
  EXPECT_EQ(App.Read("Quillon.exe"), TInstallation::Program("old"));
  EXPECT_FALSE(App.Exists("Quillon.exe.new"));
  EXPECT_FALSE(App.Exists("Quillon.exe.bak"));
  EXPECT_NE(App.Read("config.ini").find("APP_VERSION=1.2.0.15"), std::string::npos);
  EXPECT_EQ(App.WaitForRun(), "old\n");
}

// The agent killed while the BLOB arrives leaves the installed program whole;
// the next run deletes a download a kill left half-written, replaces the
// program and starts the new one.
TEST(AgentProgramOracleTest, KilledInTheMiddleOfTheDownload) {
  TStartup Layers{{&OracleProviderLibrary, &OracleDirectLibrary}};
  const std::string NewExe = TInstallation::Program("new") + std::string(3u << 20, '#');
  TPublishingServer Server("2.0.0.0", NewExe);
  TStallProxy Proxy(Server.Port());
  Proxy.Arm(TStallProxy::paStall, TStallProxy::AnyReply, 16u << 10);
  TInstallation App;
  const pid_t Agent = App.Start(Proxy.Port());
  ASSERT_TRUE(Proxy.WaitStruck(60000));
  ::kill(Agent, SIGKILL);
  EXPECT_EQ(TInstallation::Wait(Agent), -1);
  EXPECT_EQ(App.Read("Quillon.exe"), TInstallation::Program("old"));
  EXPECT_FALSE(App.Exists("Quillon.exe.bak"));
  EXPECT_FALSE(App.Exists("ran"));

  // What a kill while the temporary file is written leaves.
  App.Write("Quillon.exe.new", NewExe.substr(0, 1000));
  EXPECT_EQ(App.Run(Server.Port()), ecReplaced);
  EXPECT_TRUE(App.Read("Quillon.exe") == NewExe);
  EXPECT_EQ(App.Read("Quillon.exe.bak"), TInstallation::Program("old"));
  EXPECT_FALSE(App.Exists("Quillon.exe.new"));
  EXPECT_NE(App.Read("config.ini").find("APP_VERSION=2.0.0.0"), std::string::npos);
  EXPECT_EQ(App.WaitForRun(), "new\n");
}

// The renovo program against the oraserver process whose BLOB trickles in
// (a byte every quarter of a second from 16 KB on), with a call time-out of
// 1 s that the trickle never lets pass in silence and a run deadline of
// 5 s: the deadline ends the process with exit code 2, after starting the
// installed program (the run had read the published version), which is left
// as it was. The deadline leaves a loaded machine's start, logon and first
// replies (a second or so each under the sanitizers) time to reach the
// trickle; the trickle would take days to deliver the BLOB, so any end well
// within the test's bound is the deadline's.
TEST(AgentProgramOracleTest, TheDeadlineEndsARunWhoseDownloadTrickles) {
  using namespace std::chrono;
  const std::string NewExe = TInstallation::Program("new") + std::string(3u << 20, '#');
  TOraServerProcess Server("2.0.0.0", NewExe);
  TStallProxy Proxy(Server.Port());
  Proxy.Arm(TStallProxy::paTrickle, TStallProxy::AnyReply, 16u << 10);
  TInstallation App;
  constexpr int DeadlineS = 5, BoundS = DeadlineS + 20;
  const auto Begin = steady_clock::now();
  const int ExitCode = App.Run(Proxy.Port(), 0, {"RENOVO_AGENT_TIMEOUTS=connect=60,call=1,run=5"});
  const auto Took = duration_cast<milliseconds>(steady_clock::now() - Begin);
  std::printf("[ deadline ] renovo with a trickling BLOB: exit %d after %d ms (deadline %d s, "
              "bound %d s)\n",
              ExitCode, static_cast<int>(Took.count()), DeadlineS, BoundS);
  EXPECT_EQ(ExitCode, ecFailed);
  EXPECT_TRUE(Proxy.WaitStruck(0));
  EXPECT_GE(Took, milliseconds(DeadlineS * 1000 - 100));
  EXPECT_LT(Took, seconds(BoundS));
  EXPECT_EQ(App.Read("Quillon.exe"), TInstallation::Program("old"));
  EXPECT_FALSE(App.Exists("Quillon.exe.new"));
  EXPECT_FALSE(App.Exists("Quillon.exe.bak"));
  EXPECT_NE(App.Read("config.ini").find("APP_VERSION=1.2.0.15"), std::string::npos);
  EXPECT_EQ(App.WaitForRun(), "old\n");
}

} // namespace
} // namespace renovo
