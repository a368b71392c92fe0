// The update agent's run, unchanged, through the seam bound to the universal
// connection and query (TUniAgentDatabase), over the provider fixture: the
// database named by the fixture publishes version 2.0 and a 5 MB program as
// its appinfo row; the first run replaces the program byte for byte and
// records the version, the second finds it current. The same case runs over
// the SQLite test provider under the "Oracle" row (agent_uni) and over the
// Oracle provider in Direct mode against the test server (agent_uni_oracle).
#include "access/Uni.h"
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "rtl/IniFiles.h"
#include "testing/ProviderFixture.h"

#include <gtest/gtest.h>

#include "tests/agent/AgentTestSupport.h"

namespace renovo {
namespace {

const std::string OldProgram = "old executable, complete";

// 5 MB that no run could make up by chance.
TBytes Program() {
  TBytes Bytes(5 * 1024 * 1024);
  uint32_t Seed = 7717;
  for (uint8_t& B : Bytes) {
    Seed = Seed * 1664525 + 1013904223;
    B = static_cast<uint8_t>(Seed >> 24);
  }
  return Bytes;
}

class UniAgentRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    Site.Install(OldProgram, "1.0");
    Publish(u"2.0");
  }
  // The appinfo row of the fixture's database, through the components.
  void Publish(const String& Version) {
    TObjectPtr<TUniConnection> Conn = NewUniConnection(ProviderFixture());
    Conn->Connect();
    auto SQL = MakeObject<TUniSQL>(nullptr);
    SQL->SetConnection(Conn.get());
    try {
      SQL->SetSQLText(u"DROP TABLE appinfo");
      SQL->Execute();
    } catch (const Exception&) {
      // The table was not there.
    }
    SQL->SetSQLText(u"CREATE TABLE appinfo (gu VARCHAR(10), verinfo VARCHAR(30), bfile BLOB)");
    SQL->Execute();
    SQL->SetSQLText(u"INSERT INTO appinfo (gu, verinfo, bfile) VALUES ('2', :v, :b)");
    SQL->ParamByName(u"v")->SetAsString(Version);
    TUniParam* Blob = SQL->ParamByName(u"b");
    Blob->SetDataType(ftBlob);
    static_cast<TUniBlob*>(Blob->ParamObject())->SetAsBytes(Bytes);
    SQL->Execute();
    SQL = nullptr;
    Conn->Disconnect();
  }
  int Run() {
    const TProviderFixture& Fixture = ProviderFixture();
    std::vector<String> Options = {u"--server", Fixture.Server};
    if (!Fixture.Username.empty())
      Options.insert(Options.end(), {u"--user", Fixture.Username});
    if (!Fixture.Password.empty())
      Options.insert(Options.end(), {u"--pass", Fixture.Password});
    TUniAgentDatabase Database;
    return Site.Run(Database, Options);
  }
  std::string IniVersion() const {
    return StringToUtf8(TIniFile(Site.Ini()).ReadString(u"Version", u"APP_VERSION", u"<none>"));
  }

  const TBytes Bytes = Program();
  TAgentSite Site;
};

TEST_F(UniAgentRunTest, ReplacesThenFindsItCurrent) {
  const std::string Expected(Bytes.begin(), Bytes.end());
  ASSERT_EQ(Run(), ecReplaced);
  EXPECT_TRUE(Site.Read(Site.Exe()) == Expected);
  EXPECT_EQ(Site.Read(Site.Backup()), OldProgram);
  EXPECT_FALSE(Site.Exists(Site.Temp()));
  EXPECT_EQ(IniVersion(), "2.0");
  EXPECT_TRUE(Site.Started());

  EXPECT_EQ(Run(), ecCurrent);
  EXPECT_TRUE(Site.Read(Site.Exe()) == Expected);
  EXPECT_EQ(IniVersion(), "2.0");
}

} // namespace
} // namespace renovo
