// The agent's whole run on the universal components over the Oracle provider
// in Direct mode, against the test server: what the run leaves (exit code,
// program, backup, recorded version, start) for the outcomes that matter, a
// 5 MB program downloaded byte for byte, and the calls the provider makes.
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraProviderInit.h"
#include "platform/Startup.h"
#include "testing/DirectTestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/agent/AgentTestSupport.h"

namespace renovo {
namespace {

const std::string OldExe = "MZ old program";

// A server publishing Version and the program Bytes as row gu = '2' (no row
// when Row is false; an empty BLOB for empty Bytes).
class TPublishingServer {
public:
  TPublishingServer(const std::string& Version, const std::string& Bytes, bool Row = true) {
    const std::string Dir = FDir.NativePath();
    std::ofstream(Dir + "/program.bin", std::ios::binary) << Bytes;
    std::ofstream Script(Dir + "/publish.script");
    Script << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n";
    if (Row)
      Script << "sql INSERT INTO appinfo VALUES ('2', '" << Version << "', "
             << (Bytes.empty() ? "EMPTY_BLOB()" : "readfile('program.bin')") << ")\n";
    Script.close();
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.ScriptFile = Dir + "/publish.script";
    Cfg.DatabaseFile = Dir + "/db.sqlite";
    FServer = std::make_unique<TTestServer>(Cfg);
  }
  String Address() const {
    return Utf8ToString("127.0.0.1:" + std::to_string(FServer->Port()) + "/ORCLPDB1");
  }

private:
  TTempDir FDir;
  std::unique_ptr<TTestServer> FServer;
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

} // namespace
} // namespace renovo
