// tests/oracle/provider/OraScriptServerTest.h - a fixture whose suite runs
// the in-process test server on a fresh database made by TDerived::Script,
// with the Direct layer started, and logs on to it in Direct mode. A suite
// may give the server its own users (TDerived::Users).
#pragma once

#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/Startup.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {

template <class TDerived>
class TOraScriptServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DirectLayer = new TStartup({&OracleDirectLibrary});
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"fixture.script"), TDerived::Script);
    TTestServerConfig Cfg;
    Cfg.Users = TDerived::Users();
    Cfg.DatabaseFile = Dir->NativePath() + "/db.sqlite";
    Cfg.ScriptFile = StringToUtf8(Dir->File(u"fixture.script"));
    Server = new TTestServer(Cfg);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
    delete DirectLayer;
  }

  // The server's accounts: scott's; a suite may name its own.
  static std::vector<TTestServerConfig::TUser> Users() { return {{"scott", "tiger", false}}; }

  // The test server's connect string.
  static String ServerAddress() {
    return Utf8ToString("127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1");
  }
  // A connection of scott in Direct mode, connected.
  static TObjectPtr<TOCIConnection> Connect() {
    TObjectPtr<TOCIConnection> C(new TOCIConnection());
    C->SetProp(prDirect, Variant(true));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(ServerAddress());
    C->Connect(u"");
    return C;
  }

  static inline TStartup* DirectLayer = nullptr;
  static inline TTempDir* Dir = nullptr;
  static inline TTestServer* Server = nullptr;
};

} // namespace renovo
