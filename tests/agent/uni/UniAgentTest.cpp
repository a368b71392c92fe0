// The update agent's run, unchanged, on the universal components: the seam
// bound to TUniConnection and TUniQuery (TUniAgentDatabase) over the SQLite
// test provider registered under the "Oracle" row, whose database holds the
// appinfo row. The cases here need the SQLite test provider's own devices:
// the agent's option lines it records, and faults at connect, open, read and
// close, which end the run as the agent's own suite expects of that step,
// every database handle the run opened closed again. The run every provider
// gives is UniAgentRunTest's.
#include "tests/agent/uni/UniAgentTest.h"

#include "agent/AgentInit.h"
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "rtl/IniFiles.h"
#include "rtl/ScopeExit.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <algorithm>

#include "tests/agent/AgentTestSupport.h"

namespace renovo {

namespace {

// The SQLite test provider stands in the "Oracle" row for the whole run.
void RegisterAsOracle() {
  UniProviders->RegisterProvider(UniProviderClassOf<TSQLiteAsOracleUniProvider>());
}
void UnRegisterAsOracle() {
  UniProviders->UnRegisterProvider(UniProviderClassOf<TSQLiteAsOracleUniProvider>());
}

} // namespace

const TLibraryDesc UniAgentTestLibrary = {
    "agent_uni", {&AgentLibrary, &TestSQLiteLibrary}, RegisterAsOracle, UnRegisterAsOracle};

// The shared run's fixture: a database file of this run under the "Oracle"
// row.
const TProviderFixture& ProviderFixture() {
  static const TTempDir Dir;
  static const TProviderFixture Fixture = [] {
    TProviderFixture Result;
    Result.ProviderName = u"Oracle";
    Result.Server = Dir.File(u"appinfo.db");
    return Result;
  }();
  return Fixture;
}

namespace {

const std::string OldExe = "old executable, complete";

// 5 MB that no run could make up by chance.
std::string NewExe() {
  std::string Bytes(5 * 1024 * 1024, '\0');
  uint32_t Seed = 2024;
  for (char& B : Bytes) {
    Seed = Seed * 1664525 + 1013904223;
    B = static_cast<char>(Seed >> 24);
  }
  return Bytes;
}

std::string IniVersion(const TAgentSite& Site) {
  return StringToUtf8(TIniFile(Site.Ini()).ReadString(u"Version", u"APP_VERSION", u"<none>"));
}

class UniAgentTest : public ::testing::Test {
protected:
  void SetUp() override {
    TSQLiteAsOracleUniProvider::DeliveredOptions.clear();
    Site.Install(OldExe, "1.0");
    Publish("2.0", Bytes);
  }
  void TearDown() override { TSQLiteConnection::SetOnCreate(nullptr); }
  // The appinfo row the run reads, in the database file --server names.
  void Publish(const char* Version, const std::string& Blob) {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(StringToUtf8(DbPath()).c_str(), &Db), SQLITE_OK);
    auto Close = ScopeExit([&] { sqlite3_close(Db); });
    ASSERT_EQ(sqlite3_exec(Db,
                           "DROP TABLE IF EXISTS appinfo; CREATE TABLE appinfo (gu VARCHAR(10), "
                           "verinfo VARCHAR(30), bfile BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* Stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Db, "INSERT INTO appinfo VALUES ('2', ?, ?)", -1, &Stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(Stmt, 1, Version, -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob64(Stmt, 2, Blob.data(), Blob.size(), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(Stmt), SQLITE_DONE);
    sqlite3_finalize(Stmt);
  }
  String DbPath() const { return Site.Dir.File(u"appinfo.db"); }
  int Run() {
    TUniAgentDatabase Database;
    const int ExitCode = Site.Run(Database, {u"--server", DbPath()});
    EXPECT_EQ(TSQLiteConnection::OpenHandles(), 0);
    return ExitCode;
  }

  const std::string Bytes = NewExe();
  TAgentSite Site;
};

TEST_F(UniAgentTest, ReplacesThenFindsItCurrent) {
  ASSERT_EQ(Run(), ecReplaced);
  EXPECT_TRUE(Site.Read(Site.Exe()) == Bytes);
  EXPECT_EQ(Site.Read(Site.Backup()), OldExe);
  EXPECT_FALSE(Site.Exists(Site.Temp()));
  EXPECT_EQ(IniVersion(Site), "2.0");
  EXPECT_TRUE(Site.Started());
  // The agent's six option lines reached the lower connection; the lower
  // record set takes no time-out of the calls (the run watches them itself).
  std::vector<String> Delivered = TSQLiteAsOracleUniProvider::DeliveredOptions;
  std::sort(Delivered.begin(), Delivered.end());
  Delivered.erase(std::unique(Delivered.begin(), Delivered.end()), Delivered.end());
  EXPECT_EQ(Delivered,
            (std::vector<String>{u"CharLength=2", u"Charset=KO16KSC5601", u"CommandTimeout=0",
                                 u"ConnectionTimeout=30", u"DateFormat=YYYY-MM-DD",
                                 u"DateLanguage=KOREAN", u"Direct=True"}));

  EXPECT_EQ(Run(), ecCurrent);
  EXPECT_TRUE(Site.Read(Site.Exe()) == Bytes);
}

// The first call of each kind falls in the version query: nothing could be
// read, so the run fails and starts nothing.
TEST_F(UniAgentTest, FaultBeforeTheVersionIsRead) {
  for (TProviderCall Kind : {pcConnect, pcPrepare, pcExecute, pcFetch, pcClose}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    TSQLiteConnection::SetOnCreate([Kind](TSQLiteConnection* Conn) { Conn->FailAt(Kind, 1); });
    Site.Process.Started.clear();
    EXPECT_EQ(Run(), ecFailed);
    EXPECT_EQ(Site.Read(Site.Exe()), OldExe);
    EXPECT_EQ(IniVersion(Site), "1.0");
    EXPECT_FALSE(Site.Started());
  }
}

// A fault at every later call of each kind in turn falls in the download:
// the run either replaced the program whole (and recorded the version) or
// failed with the old one in place and nothing left behind, as the agent's
// own suite expects of the step; it starts the managed program either way.
TEST_F(UniAgentTest, FaultAtEveryLaterStep) {
  struct Case {
    TProviderCall Kind;
    int ExitCode; // of the runs whose fault hit
  };
  // A failed close comes after the swap: the program is replaced.
  const Case Cases[] = {{pcConnect, ecFailed},
                        {pcPrepare, ecFailed},
                        {pcExecute, ecFailed},
                        {pcFetch, ecFailed},
                        {pcClose, ecReplaced}};
  for (const Case& C : Cases) {
    int Hits = 0;
    for (int N = 2;; ++N) {
      SCOPED_TRACE(testing::Message() << "kind " << C.Kind << " call " << N);
      Site.Install(OldExe, "1.0");
      std::remove(StringToUtf8(Site.Backup()).c_str());
      Site.Process.Started.clear();
      int Connections = 0;
      TSQLiteConnection::SetOnCreate([&, N](TSQLiteConnection* Conn) {
        // Each run makes one lower connection; a later one gets no fault.
        if (Connections++ == 0)
          Conn->FailAt(C.Kind, N);
      });
      const int FaultsBefore = TSQLiteConnection::InjectedFaults();
      const int ExitCode = Run();
      const bool FaultHit = TSQLiteConnection::InjectedFaults() != FaultsBefore;
      EXPECT_FALSE(Site.Exists(Site.Temp()));
      EXPECT_TRUE(Site.Started());
      if (!FaultHit) {
        // The run met no fault: the loop is done.
        EXPECT_EQ(ExitCode, ecReplaced);
        break;
      }
      ++Hits;
      EXPECT_EQ(ExitCode, C.ExitCode);
      EXPECT_TRUE(Site.Read(Site.Exe()) == (ExitCode == ecReplaced ? Bytes : OldExe));
      EXPECT_EQ(IniVersion(Site), ExitCode == ecReplaced ? "2.0" : "1.0");
    }
    EXPECT_GE(Hits, 1) << "kind " << C.Kind;
  }
}

} // namespace
} // namespace renovo
