// The provider fixture of the universal components' suites for the Oracle
// provider: Direct mode against the test server, run in this process on a
// database of this run and stopped when the suite's libraries stop.
#include "tests/oracle/provider/components/OraComponentsFixture.h"

#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraProviderInit.h"
#include "testing/DirectTestServer.h"
#include "testing/ProviderFixture.h"
#include "testing/TestUtils.h"

#include <memory>
#include <string>

namespace renovo {

namespace {

struct TServerRun {
  TTempDir Dir;
  std::unique_ptr<TTestServer> Server;
};
TServerRun* ServerRun = nullptr;

TServerRun& StartedServer() {
  if (!ServerRun) {
    auto Run = std::make_unique<TServerRun>();
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = Run->Dir.NativePath() + "/db.sqlite";
    Run->Server = std::make_unique<TTestServer>(Cfg);
    ServerRun = Run.release();
  }
  return *ServerRun;
}

// The stall proxy in front of the server, cutting where it is told.
class TProxyLink : public TCuttableLink {
public:
  TProxyLink() : FProxy(StartedServer().Server->Port()) {}
  String Server() const override {
    return Utf8ToString("127.0.0.1:" + std::to_string(FProxy.Port()) + "/ORCLPDB1");
  }
  int Replies() const override { return FProxy.Replies(); }
  void CutAtReply(int Reply) override { FProxy.Arm(TStallProxy::paCut, Reply, 0); }
  void CutAtRequest(int Request) override { FProxy.CutAtRequest(Request); }
  // ORA-03113: end-of-file on communication channel.
  int LostLinkError() const override { return 3113; }

private:
  TStallProxy FProxy;
};

void StopServer() {
  if (!ServerRun)
    return;
  ServerRun->Server->Stop();
  delete ServerRun;
  ServerRun = nullptr;
}

} // namespace

const TLibraryDesc OracleComponentsTestLibrary = {
    "oracle_components", {&OracleProviderLibrary, &OracleDirectLibrary}, nullptr, StopServer};

const TProviderFixture& ProviderFixture() {
  static const TProviderFixture Fixture = {
      u"Oracle",
      u"scott",
      u"tiger",
      Utf8ToString("127.0.0.1:" + std::to_string(StartedServer().Server->Port()) + "/ORCLPDB1"),
      {u"DROP TABLE renovo_access_t", u"DROP TABLE renovo_access_v", u"DROP TABLE renovo_access_l"},
      {u"CREATE TABLE renovo_access_t (id NUMBER(10) NOT NULL PRIMARY KEY, name VARCHAR2(30))",
       u"CREATE TABLE renovo_access_v (id NUMBER(10) NOT NULL PRIMARY KEY, i NUMBER(19), "
       u"f BINARY_DOUBLE, s VARCHAR2(30), b RAW(16), n NUMBER(10))",
       u"CREATE TABLE renovo_access_l (id NUMBER(10) NOT NULL PRIMARY KEY, data BLOB)",
       u"CREATE OR REPLACE PROCEDURE renovo_access_p (A IN NUMBER, B IN VARCHAR2, C OUT NUMBER, "
       u"D OUT VARCHAR2) AS BEGIN C := A * 2; D := B || '!'; END;"},
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      // The procedure is made with the tables, before each case.
      [] {},
      {},
      {u"Direct=True"},
      u" FROM dual",
      true,
      u"BEGIN OPEN :c FOR SELECT id, name FROM renovo_access_t ORDER BY id; END;",
      // The internal command does not commit: the session's implicit
      // transaction holds its work.
      [](TCRConnection* Conn) { Conn->ExecuteSQL(u"COMMIT"); },
      false,
      true,
      // The test server reports no row count with a failed array
      // execution.
      false,
      false,
      u"ORA-04043: object renovo_access_none does not exist",
      false,
      false,
      u"NUMBER(10)",
      []() -> std::unique_ptr<TCuttableLink> { return std::make_unique<TProxyLink>(); },
  };
  return Fixture;
}

} // namespace renovo
