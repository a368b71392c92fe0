// Tests of the Oracle connection in Direct mode against the in-process test
// server: the calls of a logon and a disconnect compared with the agent's
// recorded run, the errors of a logon and the state they leave, password
// changes, table fields, shared sessions, the property side effects, the
// version parser and the connection list.
#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/CodePages.h"
#include "platform/Startup.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"
#include "tests/oracle/provider/OraCallTrace.h"

namespace renovo {
namespace {

// Faults on the Direct home's call table, over whatever records it: the
// error number every diagnostic read reports, and session ends that fail.
// The entries are put back when it goes, unless the home refilled its
// table meanwhile.
class TOCIFaults {
public:
  explicit TOCIFaults(TOCI8API& Api) : FApi(Api) {
    OrigErrorGet = Api.OCIErrorGet;
    OrigSessionEnd = Api.OCISessionEnd;
    ForcedError = 0;
    FailSessionEnd = 0;
    Api.OCIErrorGet = &ErrorGet;
    Api.OCISessionEnd = &SessionEnd;
  }
  ~TOCIFaults() {
    if (FApi.OCIErrorGet == &ErrorGet)
      FApi.OCIErrorGet = OrigErrorGet;
    if (FApi.OCISessionEnd == &SessionEnd)
      FApi.OCISessionEnd = OrigSessionEnd;
  }
  TOCIFaults(const TOCIFaults&) = delete;
  TOCIFaults& operator=(const TOCIFaults&) = delete;

  // The error number every diagnostic read reports from now on (0: the
  // handle's own).
  void ForceErrorCode(int Code) { ForcedError = Code; }
  // The next Count session ends fail with OCI_INVALID_HANDLE.
  void FailSessionEnds(int Count) { FailSessionEnd = Count; }

private:
  static sword RENOVO_OCI_CALL ErrorGet(void* h, ub4 rec, OraText* state, sb4* code, OraText* buf,
                                        ub4 size, ub4 type) {
    if (!ForcedError)
      return OrigErrorGet(h, rec, state, code, buf, size, type);
    *code = ForcedError;
    const std::string Text = "ORA-" + std::to_string(ForcedError) + ": forced";
    std::memcpy(buf, Text.c_str(), Text.size() + 1);
    return OCI_SUCCESS;
  }
  static sword RENOVO_OCI_CALL SessionEnd(OCISvcCtx* svc, OCIError* err, OCISession* ses,
                                          ub4 mode) {
    if (FailSessionEnd > 0) {
      --FailSessionEnd;
      return OCI_INVALID_HANDLE;
    }
    return OrigSessionEnd(svc, err, ses, mode);
  }

  static inline decltype(TOCI8API::OCIErrorGet) OrigErrorGet = nullptr;
  static inline decltype(TOCI8API::OCISessionEnd) OrigSessionEnd = nullptr;
  static inline int ForcedError = 0;
  static inline int FailSessionEnd = 0;
  TOCI8API& FApi;
};

static const char* const Script = R"(
sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40))
sql INSERT INTO appinfo VALUES ('2', '1.2.0.15')
sql CREATE VIEW appview AS SELECT verinfo FROM appinfo
sql CREATE SYNONYM info FOR appinfo
sql CREATE SYNONYM far FOR appinfo@remote.link
sql CREATE SYNONYM hop FOR far@loop.link
)";

// Database links that lead back to the same database: a name described
// with "@link" is described without it. Counts the describes.
class TLinkLoopback {
public:
  explicit TLinkLoopback(TOCI8API& Api) : FApi(Api), FOrig(Api.OCIDescribeAny) {
    Orig = FOrig;
    Count = 0;
    Api.OCIDescribeAny = &Describe;
  }
  ~TLinkLoopback() { FApi.OCIDescribeAny = FOrig; }
  static inline int Count = 0;

private:
  static sword RENOVO_OCI_CALL Describe(OCISvcCtx* svc, OCIError* err, void* name, ub4 len,
                                        ub1 ptrtype, ub1 level, ub1 objtype, OCIDescribe* dsc) {
    ++Count;
    const std::string Text(static_cast<const char*>(name), len);
    const size_t At = Text.find('@');
    return Orig(svc, err, name, At == std::string::npos ? len : static_cast<ub4>(At), ptrtype,
                level, objtype, dsc);
  }
  static inline decltype(TOCI8API::OCIDescribeAny) Orig = nullptr;
  TOCI8API& FApi;
  decltype(TOCI8API::OCIDescribeAny) FOrig;
};

// Runs SQL on C's session straight through the call table (the connection's
// own command comes with the command unit).
static void RunOnSession(TOCIConnection& C, const std::string& SQL) {
  TOCISvcCtx* Ctx = C.GetOCISvcCtx();
  TOCI8API& A = *Ctx->OCI8();
  void* Stmt = nullptr;
  ASSERT_EQ(A.OCIHandleAlloc(Ctx->hOCIEnv(), &Stmt, OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
  auto Free = ScopeExit([&] { A.OCIHandleFree(Stmt, OCI_HTYPE_STMT); });
  ASSERT_EQ(A.OCIStmtPrepare(Stmt, Ctx->hOCIError(), reinterpret_cast<const OraText*>(SQL.data()),
                             static_cast<ub4>(SQL.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(A.OCIStmtExecute(Ctx->hOCISvcCtx(), Stmt, Ctx->hOCIError(), 1, 0, nullptr, nullptr,
                             OCI_DEFAULT),
            OCI_SUCCESS);
}

class OraConnectionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DirectLayer = new TStartup({&OracleDirectLibrary});
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"fixture.script"), Script);
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}, {"blake", "paper", false}};
    Cfg.Services = {"ORCLPDB1"};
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

  static String Address(const std::string& Service = "ORCLPDB1") {
    return Utf8ToString("127.0.0.1:" + std::to_string(Server->Port()) + "/" + Service);
  }
  // A connection with the agent's settings.
  static TObjectPtr<TOCIConnection> AgentConnection(const String& User = u"scott",
                                                    const String& Password = u"tiger") {
    TObjectPtr<TOCIConnection> C(new TOCIConnection());
    C->SetProp(prEnableSQLTimeStamp, Variant(true));
    C->SetProp(prIntervalAsString, Variant(true));
    C->SetProp(prCharLength, Variant(2));
    C->SetProp(prCharset, Variant(String(u"KO16KSC5601")));
    C->SetProp(prDateFormat, Variant(String(u"YYYY-MM-DD")));
    C->SetProp(prDateLanguage, Variant(String(u"KOREAN")));
    C->SetProp(prUseOCI7, Variant(false));
    C->SetProp(prDirect, Variant(true));
    C->SetUsername(User);
    C->SetPassword(Password);
    C->SetServer(Address());
    C->SetProp(prAutoCommit, Variant(false));
    return C;
  }
  static TOCI8API& DirectAPI() {
    TOracleHome* Home = OracleHomes->Direct();
    Home->Init();
    return *Home->OCI8();
  }

  static inline TStartup* DirectLayer = nullptr;
  static inline TTempDir* Dir = nullptr;
  static inline TTestServer* Server = nullptr;
};

// The agent's first logon makes the environment; its logoff, its second
// logon on the same environment, and the environment's release with the
// home follow the agent's run call by call.
TEST_F(OraConnectionTest, DirectLogonAndDisconnectFollowTheRecordedRun) {
  // A fresh Direct home, so that this connect is the process's first.
  OracleHomes->Direct()->Release();
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  const std::string Srv = StringToUtf8(Address());
  C->Connect(u"");
  ASSERT_TRUE(C->GetConnected());
  EXPECT_EQ(Rec.Take(), FirstAgentLogon(Srv));
  // What the session told: the server's id of the charset, its lengths
  // and NLS values; the length the user gave stays.
  auto CheckSession = [&] {
    EXPECT_EQ(C->CharsetId(), 840);
    EXPECT_EQ(C->InternalCharsetId(), 840);
    EXPECT_EQ(C->CharLength(), 2);
    EXPECT_EQ(C->MaxCharLength(), 4); // the server's AL32UTF8
    EXPECT_EQ(C->MinCharLength(), 1);
    EXPECT_EQ(C->NlsParam(nlsDateLanguage).Value, String(u"KOREAN"));
    EXPECT_EQ(C->NlsParam(nlsDateFormat).Value, String(u"YYYY-MM-DD"));
    EXPECT_EQ(C->NlsParam(nlsNumericCharacters).Value, String(u".,"));
    EXPECT_EQ(C->NlsParam(nlsTimeStampFormat).Value, String(u"DD-MON-RR HH.MI.SSXFF AM"));
    EXPECT_EQ(C->NlsParam(nlsTimeStampTZFormat).Value, String(u"DD-MON-RR HH.MI.SSXFF AM TZR"));
  };
  CheckSession();
  C->Disconnect();
  // The ids and the values only the server told are gone; the user's stay.
  EXPECT_EQ(C->CharsetId(), 0);
  EXPECT_EQ(C->InternalCharsetId(), 0);
  EXPECT_EQ(C->CharLength(), 2);
  EXPECT_EQ(C->NlsParam(nlsDateFormat).Value, String(u"YYYY-MM-DD"));
  EXPECT_EQ(C->NlsParam(nlsDateLanguage).Value, String(u"KOREAN"));
  for (TNlsParamType T : {nlsNumericCharacters, nlsTimeStampFormat, nlsTimeStampTZFormat})
    EXPECT_TRUE(C->NlsParam(T).Value.empty()) << T;
  EXPECT_FALSE(C->GetConnected());
  EXPECT_EQ(C->GetOCISvcCtx(), nullptr);
  EXPECT_EQ(Rec.Take(), AgentLogoff());

  C->Connect(u"");
  EXPECT_EQ(Rec.Take(), AgentLogon(Srv));
  CheckSession();
  C->Disconnect();
  EXPECT_EQ(Rec.Take(), AgentLogoff());

  OracleHomes->Direct()->Release();
  EXPECT_EQ(Rec.Take(), EnvironmentRelease());
  EXPECT_EQ(Rec.Live(), 0u);
}

TEST_F(OraConnectionTest, DirectAttributesCarryTimeoutAndIPVersion) {
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->SetProp(prConnectionTimeout, Variant(15));
  C->SetProp(prIPVersion, Variant(static_cast<int>(ivIPv6)));
  // The test server listens on IPv4 loopback only; the attributes are what
  // matter here, so the logon's outcome is not.
  try {
    C->Connect(u"");
  } catch (const EOraError&) {
  }
  std::vector<std::string> Calls = Rec.Take();
  auto Find = [&](const std::string& S) {
    return std::find(Calls.begin(), Calls.end(), S) - Calls.begin();
  };
  const auto Begin = Find("OCISessionBegin(svc, err, ses, 1, 0)");
  EXPECT_LT(Find("OCIAttrSet(svc, OCI_HTYPE_SVCCTX, &15, 0, DIRECT_ATTR_CONNECT_TIMEOUT, err)"),
            Begin);
  EXPECT_LT(Find("OCIAttrSet(svc, OCI_HTYPE_SVCCTX, &1, 0, DIRECT_ATTR_IP_VERSION, err)"), Begin);
  for (const std::string& S : Calls) {
    EXPECT_EQ(S.find("OCI_ATTR_FOCBK"), std::string::npos) << S;         // no failover callback
    EXPECT_EQ(S.find("OCI_ATTR_STMTCACHESIZE"), std::string::npos) << S; // no statement cache
  }
  C->Disconnect();
}

// Each failed logon leaves the connection closed and every handle of the
// attempt freed.
TEST_F(OraConnectionTest, FailedLogonsLeaveCleanState) {
  TOCICallTrace Rec(DirectAPI());
  const int Silent = FreeLoopbackPort();
  struct TCase {
    const char* Name;
    String User, Password, Server;
    int Error;
  } Cases[] = {
      {"wrong password", u"scott", u"wrong", Address(), 1017},
      {"unknown service", u"scott", u"tiger", Address("NOSUCH"), 12514},
      {"nobody listening", u"scott", u"tiger",
       Utf8ToString("127.0.0.1:" + std::to_string(Silent) + "/ORCLPDB1"), 12541},
  };
  // The shared environment exists from here on.
  {
    auto Warm = AgentConnection();
    Warm->Connect(u"");
    Warm->Disconnect();
  }
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const size_t Before = Rec.Live();
    auto C = AgentConnection(Case.User, Case.Password);
    C->SetServer(Case.Server);
    try {
      C->Connect(u"");
      ADD_FAILURE() << "connected";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), Case.Error) << StringToUtf8(E.Message());
    }
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetOCISvcCtx(), nullptr);
    EXPECT_EQ(Rec.Live(), Before);
    EXPECT_EQ(C->LastError(), Case.Error);
  }
}

TEST_F(OraConnectionTest, ChangePasswordOpenAndClosedThenReconnect) {
  auto C = AgentConnection(u"blake", u"paper");
  C->Connect(u"");
  C->ChangePassword(u"stone");
  EXPECT_EQ(C->Password(), String(u"stone"));
  C->Disconnect();
  // The stored password is the new one: the reconnect succeeds.
  C->Connect(u"");
  EXPECT_TRUE(C->GetConnected());
  C->Disconnect();
  // Closed: a temporary session changes it.
  TOCICallTrace Rec(DirectAPI());
  const size_t Before = Rec.Live();
  C->ChangePassword(u"paper");
  EXPECT_EQ(Rec.Live(), Before);
  EXPECT_FALSE(C->GetConnected());
  C->Connect(u"");
  EXPECT_TRUE(C->GetConnected());
  C->Disconnect();
  // A failed change on a temporary session frees it too.
  C->SetPassword(u"wrong");
  EXPECT_THROW(C->ChangePassword(u"x"), EOraError);
  EXPECT_EQ(Rec.Live(), Before);
  EXPECT_EQ(C->Password(), String(u"wrong"));
}

TEST_F(OraConnectionTest, TableFields) {
  auto C = AgentConnection();
  C->Connect(u"");
  auto Close = ScopeExit([&] { C->Disconnect(); });
  RunOnSession(*C, "CREATE OR REPLACE PROCEDURE touch_info AS BEGIN NULL; END;");
  // Every describe handle is freed, whatever the walk ended with.
  TOCICallTrace Rec(DirectAPI());
  const size_t Before = Rec.Live();
  auto NoneLeft = ScopeExit([&] { EXPECT_EQ(Rec.Live(), Before); });
  std::vector<String> F;
  C->GetTableFields(u"APPINFO", F);
  EXPECT_EQ(F, (std::vector<String>{u"GU", u"VERINFO"}));
  C->GetTableFields(u"APPVIEW", F);
  EXPECT_EQ(F, (std::vector<String>{u"VERINFO"}));
  // A synonym is followed to "SCOTT"."APPINFO".
  C->GetTableFields(u"INFO", F);
  EXPECT_EQ(F, (std::vector<String>{u"GU", u"VERINFO"}));
  // A name the server cannot describe, and a synonym through a database
  // link the server does not have, give an empty list.
  C->GetTableFields(u"NOSUCH", F);
  EXPECT_TRUE(F.empty());
  C->GetTableFields(u"FAR", F);
  EXPECT_TRUE(F.empty());
  // Another kind of object.
  try {
    C->GetTableFields(u"TOUCH_INFO", F);
    ADD_FAILURE() << "described a procedure as a table";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 4043);
    EXPECT_EQ(E.Message(), String(u"Object TOUCH_INFO does not exist"));
  }
  EXPECT_TRUE(F.empty());

  // Through links: one is followed, a second ends the walk with an empty
  // list.
  TLinkLoopback Loop(*C->GetOCISvcCtx()->OCI8());
  C->GetTableFields(u"FAR", F);
  EXPECT_EQ(F, (std::vector<String>{u"GU", u"VERINFO"}));
  EXPECT_EQ(TLinkLoopback::Count, 2);
  TLinkLoopback::Count = 0;
  C->GetTableFields(u"HOP", F);
  EXPECT_TRUE(F.empty());
  EXPECT_EQ(TLinkLoopback::Count, 2);
}

TEST_F(OraConnectionTest, VersionsOfTheSession) {
  auto C = AgentConnection();
  C->Connect(u"");
  EXPECT_FALSE(C->GetServerVersionFull().empty());
  EXPECT_EQ(C->GetServerVersion(), ExtractServerVersion(C->GetServerVersionFull()));
  EXPECT_GE(C->GetOracleVersion(), 8000);
  EXPECT_EQ(C->GetMaxStringSize(), 4000);
  C->Disconnect();
  EXPECT_EQ(C->GetMaxStringSize(), 0);
}

TEST_F(OraConnectionTest, AssignConnectSharesTheSession) {
  auto Owner = AgentConnection();
  Owner->Connect(u"");
  auto Borrower = AgentConnection();
  Borrower->AssignConnect(Owner.get());
  EXPECT_TRUE(Borrower->GetConnected());
  EXPECT_EQ(Borrower->GetOCISvcCtx(), Owner->GetOCISvcCtx());
  EXPECT_EQ(Owner->GetOCISvcCtx()->RefCount(), 2);
  Borrower->Disconnect();
  EXPECT_EQ(Owner->GetOCISvcCtx()->RefCount(), 1);
  // The session is still the owner's.
  EXPECT_FALSE(Owner->GetServerVersionFull().empty());
  std::vector<String> F;
  Owner->GetTableFields(u"APPINFO", F);
  EXPECT_EQ(F.size(), 2u);
  Owner->Disconnect();
}

TEST_F(OraConnectionTest, DisconnectClearsWhatTheSessionTold) {
  auto C = AgentConnection();
  C->SetProp(prDateFormat, Variant(String(u"YYYY-MM-DD")));
  C->Connect(u"");
  // Emptied while connected: no longer the user's, gone at disconnect.
  C->SetProp(prDateLanguage, Variant(String(u"KOREAN")));
  C->SetProp(prDateLanguage, Variant(String()));
  EXPECT_FALSE(C->NlsParam(nlsDateLanguage).IsUserDefined);
  C->GetServerVersion();
  C->Disconnect();
  EXPECT_EQ(C->NlsParam(nlsDateFormat).Value, String(u"YYYY-MM-DD"));
  EXPECT_TRUE(C->NlsParam(nlsDateLanguage).Value.empty());
  EXPECT_EQ(C->CharsetId(), 0);
  // The version is asked again on the next session.
  C->Connect(u"");
  EXPECT_FALSE(C->GetServerVersion().empty());
  C->Disconnect();
}

// Status 1 is a warning for the info hook, except ORA-24344.
TEST_F(OraConnectionTest, WarningsReachTheInfoHook) {
  TOCIFaults Faults(DirectAPI());
  auto C = AgentConnection();
  C->Connect(u"");
  auto Close = ScopeExit([&] { C->Disconnect(); });
  std::vector<int> Infos;
  C->SetOnInfoMessage([&](const EOraError& E) { Infos.push_back(E.ErrorCode()); });
  auto ForceGuard = ScopeExit([&] { Faults.ForceErrorCode(0); });
  Faults.ForceErrorCode(28002);
  C->Check(OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(Infos, std::vector<int>{28002});
  Faults.ForceErrorCode(24344);
  try {
    C->Check(OCI_SUCCESS_WITH_INFO);
    ADD_FAILURE() << "24344 did not raise";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 24344);
  }
  EXPECT_EQ(Infos.size(), 1u);
  EXPECT_EQ(C->LastError(), 24344);
  // An error hook that clears Fail turns the error into a silent abort.
  C->SetOnError(
      [](const Exception&, bool& Fail, bool&, bool&, int, TConnLostCause&) { Fail = false; });
  Faults.ForceErrorCode(942);
  EXPECT_THROW(C->Check(OCI_ERROR), EAbort);
}

// The side effects of the connection's property codes.
TEST_F(OraConnectionTest, PropertySideEffects) {
  struct TPrecision {
    const char16_t* Text;
    int Precision, Scale;
  } Precisions[] = {{u"12", 12, 0}, {u" 10 , 2 ", 10, 2}};
  auto PlainPtr = MakeObject<TOCIConnection>();
  TOCIConnection& Plain = *PlainPtr;
  for (const auto& P : Precisions) {
    Plain.SetProp(prBCDPrecision, Variant(String(P.Text)));
    EXPECT_EQ(Plain.BCDPrecision(), P.Precision);
    EXPECT_EQ(Plain.BCDScale(), P.Scale);
  }
  EXPECT_THROW(Plain.SetProp(prFMTBCDPrecision, Variant(String(u"10,x"))), EConvertError);

  // The internal command does not commit on its own.
  TCRCommand* Internal = Plain.GetCommand();
  EXPECT_FALSE(Internal->AutoCommit());
  Plain.ReleaseCommand(Internal);

  // Direct, then UseOCI7: still OCI 8.
  Plain.SetProp(prDirect, Variant(true));
  Plain.SetProp(prUseOCI7, Variant(true));
  EXPECT_EQ(Plain.OCICallStyle(), OCI80);

  // Char length: 0 learns from the server and reads back 0.
  Plain.SetProp(prCharLength, Variant(3));
  Variant V;
  ASSERT_TRUE(Plain.GetProp(prCharLength, V));
  EXPECT_EQ(V.AsInteger(), 3);
  Plain.SetProp(prCharLength, Variant(0));
  ASSERT_TRUE(Plain.GetProp(prCharLength, V));
  EXPECT_EQ(V.AsInteger(), 0);
  EXPECT_TRUE(Plain.QueryCharLength());

  // A different home, environment or subscription port closes an open
  // connection; the same value keeps it open.
  struct TSessionSetting {
    int Code;
    Variant Same, Other;
  } Settings[] = {
      {prHomeName, Variant(String()), Variant(String(u"Elsewhere"))},
      {prUnicodeEnvironment, Variant(false), Variant(true)},
      {prSubscriptionPort, Variant(0), Variant(1521)},
  };
  for (const TSessionSetting& S : Settings) {
    SCOPED_TRACE(S.Code);
    auto C = AgentConnection();
    C->Connect(u"");
    C->SetProp(S.Code, S.Same);
    EXPECT_TRUE(C->GetConnected());
    C->SetProp(S.Code, S.Other);
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetOCISvcCtx(), nullptr);
  }

  // The longest string column, read only.
  auto C = AgentConnection();
  C->Connect(u"");
  ASSERT_TRUE(C->GetProp(prMaxStringSize, V));
  EXPECT_EQ(V.AsInteger(), 4000);
  C->Disconnect();
}

// A Unicode environment requires UseUnicode; the refusal comes before any
// logon handle is made.
TEST_F(OraConnectionTest, UnicodeEnvironmentNeedsUseUnicode) {
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->SetProp(prUnicodeEnvironment, Variant(true));
  try {
    C->Connect(u"");
    ADD_FAILURE() << "connected";
  } catch (const EOCIError& E) {
    EXPECT_EQ(E.Message(), String(u"UseUnicode option must be set to True for Unicode OCI "
                                  u"environment"));
  }
  EXPECT_FALSE(C->GetConnected());
  for (const std::string& S : Rec.Take())
    EXPECT_FALSE(S.rfind("OCIHandleAlloc(", 0) == 0 && S.find("OCI_HTYPE_SVCCTX") != S.npos) << S;
  C->SetProp(prUseUnicode, Variant(true));
  C->Connect(u"");
  EXPECT_TRUE(C->GetConnected());
  C->Disconnect();
}

// ---------------------------------------------------------------------------
// The session set-up and the connection's own statements

// The texts of the statements among recorded calls, in order.
static std::vector<std::string> Statements(const std::vector<std::string>& Calls) {
  static const std::string Head = "OCIStmtPrepare3(svc, stmt, err, \"";
  std::vector<std::string> Texts;
  for (const std::string& C : Calls)
    if (C.rfind(Head, 0) == 0) {
      std::string Text = C.substr(Head.size());
      for (int Commas = 0; Commas < 3; ++Commas)
        Text.erase(Text.rfind(", "));
      Text.pop_back(); // the closing quote
      Texts.push_back(Text);
    }
  return Texts;
}

// A text output parameter of a block run through C's internal command.
static String QueryText(TOCIConnection& C, const String& Block) {
  TCRCommand* Command = C.GetCommand();
  auto Back = ScopeExit([&] { C.ReleaseCommand(Command); });
  Command->SetSQL(Block);
  TParamDesc* P = Command->Params()->GetItems(0);
  P->SetDataType(dtAStr);
  P->SetParamType(pdOutput);
  P->SetSize(100);
  Command->Execute();
  return P->GetNull() ? String(u"(null)") : P->GetValue().AsString();
}

// A server of its own with scott's account and Script's answers.
struct TScriptedServer {
  explicit TScriptedServer(const std::string& Script) {
    WriteFileBytes(Dir.File(u"s.script"), Script);
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = Dir.NativePath() + "/db.sqlite";
    Cfg.ScriptFile = StringToUtf8(Dir.File(u"s.script"));
    Server = std::make_unique<TTestServer>(Cfg);
  }
  ~TScriptedServer() { Server->Stop(); }
  String Address() const {
    return Utf8ToString("127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1");
  }
  TTempDir Dir;
  std::unique_ptr<TTestServer> Server;
};

// The user's NLS values go in TNlsParamType order, each value a literal
// whose quotes are doubled, and the session reads them back as given.
TEST_F(OraConnectionTest, NlsValuesAreSetInOrderAndQuoted) {
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->SetProp(prTimeStampTZFormat, Variant(String(u"YYYY-MM-DD HH24:MI:SS TZH")));
  C->SetProp(prNumericCharacters, Variant(String(u",.")));
  C->SetProp(prTimeStampFormat, Variant(String(u"YYYY-MM-DD HH24:MI:SS")));
  // A quote inside the value: the statement stays one literal.
  C->SetProp(prDateFormat, Variant(String(u"DD\"'\"MM' || 'x")));
  C->Connect(u"");
  auto Close = ScopeExit([&] { C->Disconnect(); });
  const std::vector<std::string> Sent = Statements(Rec.Take());
  ASSERT_GE(Sent.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(Sent.begin(), Sent.begin() + 5),
            (std::vector<std::string>{
                "ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'",
                "ALTER SESSION SET NLS_DATE_FORMAT='DD\"''\"MM'' || ''x'",
                "ALTER SESSION SET NLS_NUMERIC_CHARACTERS=',.'",
                "ALTER SESSION SET NLS_TIMESTAMP_FORMAT='YYYY-MM-DD HH24:MI:SS'",
                "ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT='YYYY-MM-DD HH24:MI:SS TZH'",
            }));
  EXPECT_EQ(QueryText(*C, u"begin SELECT value INTO :v FROM nls_session_parameters WHERE "
                          u"parameter = 'NLS_DATE_FORMAT'; end;"),
            String(u"DD\"'\"MM' || 'x"));
  EXPECT_EQ(C->NlsParam(nlsNumericCharacters).Value, String(u",."));
  EXPECT_EQ(C->CharsetId(), 840);

  // Set on an open connection: altered at once; emptied: nothing is sent.
  Rec.Take();
  C->SetProp(prDateLanguage, Variant(String(u"GERMAN")));
  C->SetProp(prDateLanguage, Variant(String()));
  EXPECT_EQ(Statements(Rec.Take()),
            std::vector<std::string>{"ALTER SESSION SET NLS_DATE_LANGUAGE='GERMAN'"});
  // An empty value is asked of the session.
  Variant V;
  ASSERT_TRUE(C->GetProp(prDateLanguage, V));
  EXPECT_EQ(V.AsString(), String(u"GERMAN"));
}

// A charset name holding a quote is one literal in the session block.
TEST_F(OraConnectionTest, CharsetNameIsALiteralOfTheSessionBlock) {
  // The recorder sees the calls of connections made after it.
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->Connect(u"");
  auto Close = ScopeExit([&] { C->Disconnect(); });
  Rec.Take();
  C->SetProp(prCharset, Variant(String(u"KO16KSC5601') FROM dual; --")));
  const std::vector<std::string> Sent = Statements(Rec.Take());
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_NE(Sent[0].find("NLS_CHARSET_ID('KO16KSC5601'') FROM dual; --') INTO"), std::string::npos)
      << Sent[0];
  // No such set: the id falls back to the one of the code page, and the
  // query did run (the lengths are the server's).
  EXPECT_EQ(C->InternalCharsetId(), CodePageToCharsetId(AnsiCodePage(), C->GetOracleVersion()));
  EXPECT_EQ(C->MaxCharLength(), 4);
  // Back to the real name: its id again.
  C->SetProp(prCharset, Variant(String(u"KO16KSC5601")));
  EXPECT_EQ(C->CharsetId(), 840);
}

// A char length of 0 is learned from the charset's id, also again at once
// on an open connection; reading code 1009 answers 0 while it is learned.
TEST_F(OraConnectionTest, CharLengthLearnedFromTheSession) {
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->SetProp(prCharLength, Variant(0));
  C->Connect(u"");
  auto Close = ScopeExit([&] { C->Disconnect(); });
  EXPECT_EQ(C->CharLength(), 2); // KO16KSC5601
  Variant V;
  ASSERT_TRUE(C->GetProp(prCharLength, V));
  EXPECT_EQ(V.AsInteger(), 0);
  C->SetProp(prCharLength, Variant(3));
  EXPECT_EQ(C->CharLength(), 3);
  EXPECT_FALSE(C->QueryCharLength());
  Rec.Take();
  C->SetProp(prCharLength, Variant(0));
  const std::vector<std::string> Sent = Statements(Rec.Take());
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0], SessionBlock());
  EXPECT_EQ(C->CharLength(), 2);
  EXPECT_TRUE(C->QueryCharLength());
}

// Without a charset, Direct mode derives the id from the process code page
// and asks the server for none; the char length follows the id.
TEST_F(OraConnectionTest, DirectSessionBlockWithoutCharset) {
  const uint32_t Old = AnsiCodePage();
  auto Restore = ScopeExit([&] { SetAnsiCodePage(Old); });
  struct TCase {
    uint32_t CodePage;
    int CharsetId, CharLength;
  } Cases[] = {{65001, 873, 4}, {949, 846, 2}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.CodePage);
    ASSERT_TRUE(SetAnsiCodePage(Case.CodePage));
    auto C = AgentConnection();
    C->SetProp(prCharset, Variant(String()));
    C->SetProp(prCharLength, Variant(0));
    TOCICallTrace Rec(DirectAPI());
    C->Connect(u"");
    const std::vector<std::string> Sent = Statements(Rec.Take());
    ASSERT_EQ(Sent.size(), 3u);
    EXPECT_EQ(Sent[2], StringToUtf8(OraSessionInfoSQL(C->GetOracleVersion(), false, String())));
    EXPECT_EQ(C->InternalCharsetId(), Case.CharsetId);
    EXPECT_EQ(C->CharsetId(), 0); // no charset given
    EXPECT_EQ(C->CharLength(), Case.CharLength);
    C->Disconnect();
    EXPECT_EQ(C->CharLength(), 0); // learned again next time
  }
}

// The session block's text from its pieces.
TEST(OraSessionInfoSQL, Assembly) {
  const std::string Head =
      "declare  cursor NlsParamsCursor is    SELECT * FROM nls_session_parameters;begin  SELECT "
      "Nvl(Lengthb(Chr(16777216)), Nvl(Lengthb(Chr(65536)), Nvl(Lengthb(Chr(256)), 1))), "
      "Nvl(Lengthb(Chr(1)), 1)    INTO :MaxCharLength, :MinCharLength FROM dual;  for NlsRecord "
      "in NlsParamsCursor loop    if NlsRecord.parameter = 'NLS_DATE_LANGUAGE' then      "
      ":NlsDateLanguage := NlsRecord.value;    elsif NlsRecord.parameter = 'NLS_DATE_FORMAT' "
      "then      :NlsDateFormat := NlsRecord.value;    elsif NlsRecord.parameter = "
      "'NLS_NUMERIC_CHARACTERS' then      :NlsNumericCharacters := NlsRecord.value;";
  const std::string Stamps =
      "    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_FORMAT' then      :NlsTimeStampFormat := "
      "NlsRecord.value;    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_TZ_FORMAT' then      "
      ":NlsTimeStampTZFormat := NlsRecord.value;";
  const std::string Loop = "    end if;  end loop;";
  const std::string ByName = "  SELECT NLS_CHARSET_ID('WE8MSWIN1252') INTO :CharsetId FROM DUAL;";
  const std::string ByClient =
      "  SELECT NLS_CHARSET_ID(CLIENT_CHARSET) INTO :CharsetId FROM V$SESSION_CONNECT_INFO WHERE "
      "SID = SYS_CONTEXT('USERENV', 'SID') AND ROWNUM <= 1;";
  struct TCase {
    int Server;
    bool Ask;
    const char16_t* Name;
    std::string Text;
  } Cases[] = {
      {7304, false, u"", Head + Loop + "end;"},
      {8000, false, u"", Head + Stamps + Loop + "end;"},
      {9201, true, u"WE8MSWIN1252", Head + Stamps + Loop + ByName + "end;"},
      {11204, true, u"", Head + Stamps + Loop + ByClient + "end;"},
      {19000, true, u"O'X",
       Head + Stamps + Loop + "  SELECT NLS_CHARSET_ID('O''X') INTO :CharsetId FROM DUAL;end;"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(StringToUtf8(OraSessionInfoSQL(Case.Server, Case.Ask, Case.Name)), Case.Text)
        << Case.Server;
}

// The session query's failure leaves the connection open without ids.
TEST_F(OraConnectionTest, FailedSessionQueryKeepsTheConnection) {
  TScriptedServer S("answer prefix declare  cursor NlsParamsCursor\n"
                    "error 1031 insufficient privileges\n");
  auto C = AgentConnection();
  C->SetServer(S.Address());
  C->Connect(u"");
  EXPECT_TRUE(C->GetConnected());
  EXPECT_EQ(C->CharsetId(), 0);
  EXPECT_EQ(C->InternalCharsetId(), 0);
  C->Ping();
  C->Disconnect();
}

// The session's set-up statements belong to the connect: with a connect
// time-out, one the server keeps running is broken after it, the connect
// fails with the break's error and leaves the connection closed. Without one
// the statements are not watched.
TEST_F(OraConnectionTest, TheConnectTimeOutBoundsTheSessionSetUp) {
  using namespace std::chrono;
  TScriptedServer S("answer exact ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'\nsleep 30\n");
  auto C = AgentConnection();
  C->SetServer(S.Address());
  C->SetProp(prConnectionTimeout, Variant(1));
  const auto Begin = steady_clock::now();
  {
    TWatchdog Hung(EventWaitMs, "a connect whose set-up the server keeps running");
    try {
      C->Connect(u"");
      ADD_FAILURE() << "connected";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), 1013) << StringToUtf8(E.Message());
    }
  }
  const auto Took = steady_clock::now() - Begin;
  EXPECT_GE(Took, milliseconds(900));
  EXPECT_LT(Took, seconds(1 + 5)); // the time-out and 5 s for a loaded machine
  EXPECT_FALSE(C->GetConnected());
  ASSERT_NE(C->TimeoutThread(), nullptr);
  EXPECT_EQ(C->TimeoutThread()->Breaks(), 1);

  auto Plain = AgentConnection();
  Plain->Connect(u"");
  EXPECT_EQ(Plain->TimeoutThread(), nullptr);
  Plain->Disconnect();
}

// A schema name is one identifier: a name with a blank and ";" is refused
// by the server as a schema and runs nothing of its text.
TEST_F(OraConnectionTest, SchemaNameCannotChangeTheStatement) {
  auto Owner = AgentConnection();
  Owner->Connect(u"");
  auto Close = ScopeExit([&] { Owner->Disconnect(); });
  RunOnSession(*Owner, "CREATE TABLE t (n NUMBER)");
  struct TCase {
    const char16_t* Schema;
    const char* Sent;
  } Cases[] = {
      {u"x; drop table t", "ALTER SESSION SET CURRENT_SCHEMA = \"X; DROP TABLE T\""},
      {u"x\" ; drop table t; --",
       "ALTER SESSION SET CURRENT_SCHEMA = \"X\"\" ; DROP TABLE T; --\""},
      {u"\"scott\"\"; drop table t\"",
       "ALTER SESSION SET CURRENT_SCHEMA = \"scott\"\"; drop table t\""},
  };
  TOCICallTrace Rec(DirectAPI());
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Schema));
    auto C = AgentConnection();
    C->SetProp(prSchema, Variant(String(Case.Schema)));
    Rec.Take();
    try {
      C->Connect(u"");
      ADD_FAILURE() << "connected";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), 1435);
      EXPECT_EQ(E.Message(), String(u"Schema does not exist\n"));
    }
    EXPECT_FALSE(C->GetConnected());
    const std::vector<std::string> Sent = Statements(Rec.Take());
    ASSERT_FALSE(Sent.empty());
    EXPECT_EQ(Sent.back(), Case.Sent);
  }
  RunOnSession(*Owner, "SELECT COUNT(*) FROM t"); // still there
  RunOnSession(*Owner, "DROP TABLE t");
}

TEST_F(OraConnectionTest, SchemaAndUserOfTheSession) {
  auto C = AgentConnection();
  try {
    C->SetCurrentSchema(u"blake");
    ADD_FAILURE() << "closed connection";
  } catch (const EOCIError& E) {
    EXPECT_EQ(E.Message(), String(u"Operation is not allowed when the connection is closed"));
  }
  C->Connect(u"");
  EXPECT_EQ(C->GetCurrentSchema(), String(u"SCOTT"));
  EXPECT_EQ(C->GetCachedSchema(), String(u"SCOTT"));
  EXPECT_EQ(C->GetCurrentUser(), String(u"SCOTT"));
  EXPECT_EQ(C->GetCachedUser(), String(u"SCOTT"));
  EXPECT_EQ(C->GetDefaultSchema(), String(u"SCOTT"));
  // Another user's schema; the cache follows.
  C->SetCurrentSchema(u"blake");
  EXPECT_EQ(C->Schema(), String(u"blake"));
  EXPECT_EQ(C->GetCurrentSchema(), String(u"BLAKE"));
  EXPECT_EQ(C->GetCachedSchema(), String(u"BLAKE"));
  EXPECT_EQ(C->GetCurrentUser(), String(u"SCOTT"));
  // Unknown: the error names the connection; nothing changes.
  try {
    C->SetCurrentSchema(u"nobody");
    ADD_FAILURE() << "unknown schema";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 1435);
    EXPECT_EQ(E.Message(), String(u"Schema does not exist\n"));
    EXPECT_EQ(E.Component(), C.get());
  }
  EXPECT_EQ(C->Schema(), String(u"blake"));
  EXPECT_EQ(C->GetCurrentSchema(), String(u"BLAKE"));
  // Empty: the default schema.
  C->SetCurrentSchema(String());
  EXPECT_EQ(C->GetCurrentSchema(), String(u"SCOTT"));
  EXPECT_EQ(C->GetCachedSchema(), String(u"SCOTT"));
  // The property: at once on an open connection, and again at the next
  // logon; the caches go at disconnect.
  C->SetProp(prSchema, Variant(String(u"blake")));
  EXPECT_EQ(C->GetCurrentSchema(), String(u"BLAKE"));
  C->Disconnect();
  C->Connect(u"");
  EXPECT_EQ(C->GetCurrentSchema(), String(u"BLAKE"));
  C->Disconnect();
  EXPECT_THROW(C->GetCurrentUser(), EOCIError);
}

TEST_F(OraConnectionTest, OptimizerModes) {
  struct TCase {
    TOptimizerMode Mode;
    const char* Text; // nullptr: nothing sent
  } Cases[] = {
      {omDefault, nullptr},
      {omFirstRows1000, "FIRST_ROWS_1000"},
      {omFirstRows100, "FIRST_ROWS_100"},
      {omFirstRows10, "FIRST_ROWS_10"},
      {omFirstRows1, "FIRST_ROWS_1"},
      {omFirstRows, "FIRST_ROWS"},
      {omAllRows, "ALL_ROWS"},
      {omChoose, "CHOOSE"},
      {omRule, "RULE"},
  };
  TOCICallTrace Rec(DirectAPI());
  auto Open = AgentConnection();
  Open->Connect(u"");
  auto Close = ScopeExit([&] { Open->Disconnect(); });
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(static_cast<int>(Case.Mode));
    const std::vector<std::string> Expected =
        Case.Text ? std::vector<std::string>{std::string("ALTER SESSION SET OPTIMIZER_MODE = ") +
                                             Case.Text}
                  : std::vector<std::string>{};
    // At logon, after the session query.
    auto C = AgentConnection();
    C->SetProp(prOptimizerMode, Variant(static_cast<int>(Case.Mode)));
    Rec.Take();
    C->Connect(u"");
    std::vector<std::string> Sent = Statements(Rec.Take());
    ASSERT_EQ(Sent.size(), 3u + Expected.size());
    EXPECT_EQ(std::vector<std::string>(Sent.begin() + 3, Sent.end()), Expected);
    C->Disconnect();
    // On an open connection, when it changes.
    Rec.Take();
    Open->SetProp(prOptimizerMode, Variant(static_cast<int>(Case.Mode)));
    EXPECT_EQ(Statements(Rec.Take()), Expected);
  }
}

TEST_F(OraConnectionTest, ClientIdentifier) {
  auto C = AgentConnection();
  TOCICallTrace Rec(DirectAPI());
  // Refused before anything is stored or sent, closed or open.
  for (bool Connected : {false, true}) {
    if (Connected)
      C->Connect(u"");
    Rec.Take();
    try {
      C->SetProp(prClientIdentifier, Variant(String(u"  :agent")));
      ADD_FAILURE() << "took a colon";
    } catch (const EOCIError& E) {
      EXPECT_EQ(E.Message(), String(u"The first character of the ClientIdentifier should not be "
                                    u"':'"));
    }
    EXPECT_TRUE(Rec.Take().empty());
    EXPECT_TRUE(C->ClientIdentifier().empty());
  }
  const String Read = u"begin :v := SYS_CONTEXT('USERENV', 'CLIENT_IDENTIFIER'); end;";
  EXPECT_EQ(QueryText(*C, Read), String(u"(null)"));
  Rec.Take();
  C->SetProp(prClientIdentifier, Variant(String(u"renovo agent")));
  EXPECT_EQ(Statements(Rec.Take()),
            std::vector<std::string>{"BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;"});
  EXPECT_EQ(QueryText(*C, Read), String(u"renovo agent"));
  // Given before logon: set with the session.
  C->Disconnect();
  C->Connect(u"");
  EXPECT_EQ(QueryText(*C, Read), String(u"renovo agent"));
  C->Disconnect();

  // Without the grant the server refuses the package.
  TScriptedServer S("answer exact BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;\n"
                    "error 6550 line 1, column 7:\n");
  auto D = AgentConnection();
  D->SetServer(S.Address());
  D->Connect(u"");
  try {
    D->SetProp(prClientIdentifier, Variant(String(u"agent")));
    ADD_FAILURE() << "no grant error";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 6550);
    EXPECT_EQ(StringToUtf8(E.Message())
                  .rfind("Please execute GRANT EXECUTE ON DBMS_SESSION TO "
                         "scott as SYS\r\rORA-06550: line 1, column 7:",
                         0),
              0u)
        << StringToUtf8(E.Message());
  }
  D->Disconnect();
}

// Ping and the validity probe by statement and by commit; a dropped
// connection raises ORA-03113 or ORA-03114 and closes.
TEST_F(OraConnectionTest, PingAndValidityOverDirect) {
  TOCICallTrace Rec(DirectAPI());
  auto C = AgentConnection();
  C->Connect(u"");
  Rec.Take();
  C->Ping();
  EXPECT_EQ(Statements(Rec.Take()), std::vector<std::string>{"Begin Null; End;"});
  EXPECT_TRUE(C->CheckIsValid());
  EXPECT_TRUE(Statements(Rec.Take()).empty()); // a commit
  C->Disconnect();

  TScriptedServer S("answer exact Begin Null; End;\nclose-after 0\n");
  auto D = AgentConnection();
  D->SetServer(S.Address());
  D->Connect(u"");
  EXPECT_TRUE(D->CheckIsValid());
  try {
    D->Ping();
    ADD_FAILURE() << "pinged a dropped connection";
  } catch (const EOraError& E) {
    EXPECT_TRUE(E.ErrorCode() == 3113 || E.ErrorCode() == 3114) << E.ErrorCode();
  }
  EXPECT_FALSE(D->CheckIsValid());
  EXPECT_FALSE(D->CheckIsValid());
  const size_t Before = Rec.Live();
  try {
    D->Disconnect();
  } catch (const EOraError& E) {
    EXPECT_TRUE(E.ErrorCode() == 3113 || E.ErrorCode() == 3114) << E.ErrorCode();
  }
  EXPECT_FALSE(D->GetConnected());
  EXPECT_EQ(D->GetOCISvcCtx(), nullptr);
  EXPECT_LT(Rec.Live(), Before);
}

TEST(OraConnectionVersion, BannerParser) {
  struct {
    const char16_t* Banner;
    const char16_t* Version;
    int Number;
  } Cases[] = {
      {u"Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production",
       u"11.2.0.4.0", 11204},
      {u"Oracle9i Release 9.2.0.1.0 - Production", u"9.2.0.1.0", 9201},
      {u"Oracle Database 19c Release 19.0.0.0.0", u"", 0},
      {u"no version here", u"", 0},
  };
  for (const auto& Case : Cases) {
    const String V = ExtractServerVersion(Case.Banner);
    EXPECT_EQ(V, String(Case.Version)) << StringToUtf8(Case.Banner);
    EXPECT_EQ(OCIVersionNumber(ParseOCIVersion(V)), Case.Number);
  }
}

TEST_F(OraConnectionTest, DisconnectAllGoesOnAfterAFailure) {
  auto A = AgentConnection();
  auto B = AgentConnection();
  TOCICallTrace Rec(DirectAPI());
  A->Connect(u"");
  B->Connect(u"");
  ASSERT_TRUE(ConnectionList->Contains(A.get()));
  const size_t Before = Rec.Live();
  // The first connection's session end fails; the second is still closed.
  TOCIFaults Faults(DirectAPI());
  Faults.FailSessionEnds(1);
  ConnectionList->DisconnectAll();
  EXPECT_EQ(Rec.Live(), Before - 8);
  EXPECT_FALSE(A->GetConnected());
  EXPECT_FALSE(B->GetConnected());
}

// A connect whose session set-up fails logs the session off again and
// raises the set-up's error, also when that logoff fails as well. The
// logoff's error used to replace the connect's.
TEST_F(OraConnectionTest, FailedSetupRaisesItsErrorOverAFailingLogoff) {
  auto C = AgentConnection();
  C->SetProp(prSchema, Variant(String(u"renovo_no_such_user")));
  TOCIFaults Faults(DirectAPI());
  Faults.FailSessionEnds(1);
  try {
    C->Connect(u"");
    ADD_FAILURE() << "connected";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 1435) << StringToUtf8(E.Message());
  }
  EXPECT_FALSE(C->GetConnected());
  // The failed logoff was the one asked for; the connection connects again.
  C->SetProp(prSchema, Variant(String()));
  C->Connect(u"");
  EXPECT_TRUE(C->GetConnected());
}

TEST_F(OraConnectionTest, ConnectionListStaysConsistentAcrossThreads) {
  const int Before = ConnectionList->GetCount();
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([] {
      for (int I = 0; I < 200; ++I) {
        TObjectPtr<TOCIConnection> C(new TOCIConnection());
        EXPECT_TRUE(ConnectionList->Contains(C.get()));
      }
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(ConnectionList->GetCount(), Before);
}

} // namespace
} // namespace renovo
