// The renovo program of the Windows build, run under Wine against a native
// oraserver process in an installation directory whose path has a blank:
// the installed version comes from the executable's version resource, the
// first run replaces it with the probe program (testing/QuillonProbe.cpp),
// which records that it ran, and the second finds it current. The settings
// store is the registry (no RENOVO_SETTINGS): with the keys of an Oracle
// client home whose client library is missing, and without any, the run in
// Direct mode updates alike.
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/PeFixture.h"

#include <fstream>
#include <string>
#include <vector>

#include "tests/agent/AgentWinSupport.h"

namespace renovo {
namespace {

const wchar_t* const HomeKey = L"HKLM\\SOFTWARE\\ORACLE\\KEY_OraClient19Home1";

// reg.exe with Args; its exit code.
int Reg(std::vector<const wchar_t*> Args) {
  Args.insert(Args.begin(), L"reg");
  Args.push_back(nullptr);
  return static_cast<int>(::_wspawnvp(_P_WAIT, L"reg", Args.data()));
}

TEST(AgentOracleWinTest, RenovoExeUpdatesWithAndWithoutAnOracleHomeInTheRegistry) {
  UnsetTestEnv("RENOVO_SETTINGS");
  const std::string Probe = ReadFileBytes(Utf8ToString(RENOVO_QUILLON_PROBE));
  for (const bool HomeKeys : {false, true}) {
    SCOPED_TRACE(HomeKeys ? "with an Oracle home's registry keys" : "without Oracle keys");
    if (HomeKeys) {
      ASSERT_EQ(
          Reg({L"add", HomeKey, L"/v", L"ORACLE_HOME_NAME", L"/d", L"OraClient19Home1", L"/f"}), 0);
      ASSERT_EQ(Reg({L"add", HomeKey, L"/v", L"ORACLE_HOME", L"/d", L"C:\\oracle\\missing", L"/f"}),
                0);
    }
    auto Remove = ScopeExit([&] {
      if (HomeKeys)
        Reg({L"delete", HomeKey, L"/f"});
    });

    TTempDir Site;
    const TWinInstallation App(Site, RENOVO_AGENT); // the version from the resource
    const String &Agent = App.Agent, &Exe = App.Exe, &Ini = App.Ini, &Record = App.Record;
    ASSERT_TRUE(FileSystem().FileExists(Agent));
    const std::string Installed = ReadFileBytes(Exe);

    WriteFileBytes(Site.File(u"program.bin"), Probe);
    WriteFileBytes(Site.File(u"publish.script"),
                   "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
                   "sql INSERT INTO appinfo VALUES ('2', '2.0.0.0', readfile('program.bin'))\n");
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.ScriptFile = StringToUtf8(Site.File(u"publish.script"));
    Cfg.DatabaseFile = StringToUtf8(Site.File(u"db.sqlite"));
    TTestServer Server(Cfg);
    const String Address = Utf8ToString("127.0.0.1:" + std::to_string(Server.Port()) + "/ORCLPDB1");
    const std::vector<String> Options = {u"--server", Address,   u"--user",
                                         u"scott",    u"--pass", u"tiger"};
    const std::string Started = StringToUtf8(PathExpand(Exe)) + "\n1\n";

    EXPECT_EQ(RunProgram(Agent, Options), 1);
    EXPECT_TRUE(ReadFileBytes(Exe) == Probe);
    EXPECT_TRUE(ReadFileBytes(Exe + u".bak") == Installed);
    EXPECT_FALSE(FileSystem().FileExists(Exe + u".new"));
    EXPECT_TRUE(IniHolds(Ini, "2.0.0.0")) << ReadFileBytes(Ini);
    EXPECT_EQ(WaitForRecord(Record), Started);

    ASSERT_EQ(FileSystem().DeleteFile(Record), 0);
    EXPECT_EQ(RunProgram(Agent, Options), 0);
    EXPECT_TRUE(ReadFileBytes(Exe) == Probe);
    EXPECT_TRUE(ReadFileBytes(Exe + u".bak") == Installed);
    EXPECT_EQ(WaitForRecord(Record), Started);
  }
}

} // namespace
} // namespace renovo
