// Tests of the Oracle connection over a client home: the fake client library
// of the client suite, loaded as a home's library, logs every logon call and
// fails the one asked for. The logon table (connect modes, statement cache,
// external credentials), the failover callback, the OCI 7.3 logon, a server
// below version 8, the pooled logon and a failure at each call of a logon;
// enlistment in a distributed transaction through the fake
// distributed-transaction library beside it, probing the session, sessions
// taken over by their logon data area, and what an old server answers for
// schema and user.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

// A distributed transaction as the coordinator hands it out: only its
// coordinator object matters to the connection.
class TTestMTSTransaction : public TCRTransaction {
public:
  void* GetMTSTransaction() override { return &Coordinator; }

private:
  int Coordinator = 0;
};

class OraConnectionClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Control<void (*)(int, int)>("FakeOciSetVersion")(10, 2);
    // The session set-up's statements are part of what these tests read.
    Control<void (*)(int)>("FakeOciLogStatements")(1);
    // The distributed-transaction library beside it forwards to it.
    Coordinator.StandIn = Fake->AddMtsLibrary();
    Libraries = SetDynamicLibraries(&Coordinator);
    Home = OracleHomes->AddHome(u"fake", Fake->HomeDir());
    // The shared environment exists before any test counts calls.
    auto Warm = NewConnection();
    Warm->Connect(u"");
    Warm->Disconnect();
  }
  static void TearDownTestSuite() {
    Home->Release();
    SetDynamicLibraries(Libraries);
    delete Fake;
  }
  void SetUp() override { Reset(0); }

  template <typename Fn>
  static Fn Control(const char* Name) {
    return Fake->Control<Fn>(Name);
  }
  static void Reset(int FailAt) { Fake->Reset(FailAt); }
  static std::vector<std::string> Log() { return Fake->Log(); }
  static bool Logged(const std::string& Call) { return Fake->Logged(Call); }
  static int Live() { return Fake->Live(); }
  static void SetBanner(const char* Text) {
    Control<void (*)(const char*)>("FakeOciSetBanner")(Text);
  }
  // The banner of Text until the scope ends.
  static auto WithBanner(const char* Text) {
    SetBanner(Text);
    return ScopeExit([] { SetBanner(DefaultBanner); });
  }
  static constexpr const char* DefaultBanner =
      "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production";

  // A connection whose char length is given, so that its logon runs no
  // session query (the session set-up tests ask for one).
  static TObjectPtr<TOCIConnection> NewConnection() {
    auto C = MakeObject<TOCIConnection>();
    C->SetProp(prCharLength, Variant(1));
    C->SetProp(prHomeName, Variant(String(u"fake")));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(u"orcl");
    return C;
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TCoordinatorStandIn Coordinator;
  static inline TDynamicLibraries* Libraries = nullptr;
  static inline TOracleHome* Home = nullptr;
};

TEST_F(OraConnectionClientTest, LogonTable) {
  struct TCase {
    const char* Name;
    TConnectMode Mode;
    bool StatementCache;
    const char16_t* User;
    const char* Begin;
  } Cases[] = {
      {"normal", cmNormal, false, u"scott", "OCISessionBegin(1,0)"},
      {"sysdba", cmSysDBA, false, u"scott", "OCISessionBegin(1,2)"},
      {"sysoper", cmSysOper, false, u"scott", "OCISessionBegin(1,4)"},
      {"statement cache", cmNormal, true, u"scott", "OCISessionBegin(1,64)"},
      {"external", cmNormal, false, u"", "OCISessionBegin(2,0)"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto C = NewConnection();
    C->SetProp(prConnectMode, Variant(static_cast<int>(Case.Mode)));
    C->SetProp(prStatementCache, Variant(Case.StatementCache));
    C->SetProp(prStatementCacheSize, Variant(20));
    C->SetUsername(Case.User);
    Reset(0);
    C->Connect(u"");
    EXPECT_TRUE(Logged(Case.Begin));
    EXPECT_TRUE(Logged("OCIServerAttach(orcl,0)"));
    EXPECT_TRUE(Logged("OCIAttrSet(8,25,\"\")")); // the internal name, also empty
    EXPECT_EQ(Logged("OCIAttrSet(9,22,\"scott\")"), *Case.User != 0);
    EXPECT_EQ(Logged("OCIAttrSet(9,23,\"tiger\")"), *Case.User != 0);
    EXPECT_EQ(Logged("OCIAttrSet(3,176,&20)"), Case.StatementCache);
    // The Direct layer's attributes stay with the Direct home.
    for (const std::string& L : Log())
      EXPECT_EQ(L.find(",1000"), std::string::npos) << L;
    EXPECT_TRUE(Logged("OCIAttrSet(8,43,focbk)"));
    C->Disconnect();
  }
}

TEST_F(OraConnectionClientTest, FailoverCallbackAsksTheHandler) {
  auto C = NewConnection();
  C->Connect(u"");
  auto Fire = Control<int32_t (*)(uint32_t, uint32_t)>("FakeOciFireFailover");
  EXPECT_EQ(Fire(4, OCI_FO_END), 0);
  std::vector<std::pair<uint32_t, uint32_t>> Asked;
  C->SetOnFailover([&](uint32_t State, uint32_t Type, bool& Retry) {
    Asked.emplace_back(State, Type);
    Retry = State == 2;
  });
  EXPECT_EQ(Fire(4, 2), OCI_FO_RETRY);
  EXPECT_EQ(Fire(4, OCI_FO_END), 0);
  EXPECT_EQ(Asked, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}, {1, 4}}));
  C->Disconnect();
}

TEST_F(OraConnectionClientTest, OCI73LogonAndOldServers) {
  auto C = NewConnection();
  C->SetProp(prUseOCI7, Variant(true));
  C->Connect(u"");
  EXPECT_EQ(C->OCICallStyle(), OCI73);
  EXPECT_EQ(Log(), (std::vector<std::string>{"OCIHandleAlloc(2)", "olog(scott,tiger,orcl,0)"}));
  EXPECT_TRUE(TOCI7API::GetThreadSafety());
  C->Disconnect();
  EXPECT_TRUE(Logged("ologof()"));
  // A failed olog: the error comes from oerhms, the areas are freed.
  Reset(2);
  try {
    C->Connect(u"");
    ADD_FAILURE() << "connected";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 1017);
  }
  EXPECT_FALSE(C->GetConnected());

  // A version 7 server: commands take the OCI 7 style over the OCI 8 session.
  auto Restore = WithBanner("Oracle7 Server Release 7.3.4.0.0 - Production");
  auto Old = NewConnection();
  Old->Connect(u"");
  EXPECT_EQ(Old->OCICallStyle(), OCI80);
  EXPECT_EQ(Old->OCICallStyleCommand(), OCI73);
  EXPECT_EQ(Old->GetMaxStringSize(), 2000);
  EXPECT_FALSE(Logged("OCIAttrSet(8,43,focbk)"));
  Old->Disconnect();
}

TEST_F(OraConnectionClientTest, PooledLogon) {
  auto C = NewConnection();
  C->SetConnectionType(ctOCIPooled);
  const int Before = Live();
  C->Connect(u"pool1");
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "OCIHandleAlloc(2)", "OCIHandleAlloc(9)", "OCIAttrSet(9,22,\"scott\")",
                       "OCIAttrSet(9,23,\"tiger\")", "OCISessionGet(pool1,1)"}));
  Reset(0);
  C->Disconnect();
  EXPECT_EQ(Log(), (std::vector<std::string>{"OCISessionRelease(0)", "OCIHandleFree(3)",
                                             "OCIHandleFree(9)", "OCIHandleFree(2)"}));
  EXPECT_EQ(Live(), Before);
}

// A failure at each call of the logon leaves the connection closed and no
// handle of the attempt alive.
TEST_F(OraConnectionClientTest, FailureAtEachCallLeavesCleanState) {
  struct TCase {
    const char* Name;
    bool OCI73;
    TConnectionType Type;
  } Cases[] = {
      {"OCI 8", false, ctDefault},
      {"OCI 7.3", true, ctDefault},
      {"session pool", false, ctOCIPooled},
      {"distributed-transaction service", false, ctMTSPooled},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto C = NewConnection();
    C->SetProp(prUseOCI7, Variant(Case.OCI73));
    C->SetProp(prStatementCache, Variant(true));
    C->SetConnectionType(Case.Type);
    // The first connect may make the shared environment; the calls and the
    // handles are counted after it.
    C->Connect(u"");
    C->Disconnect();
    const int Before = Live();
    Reset(0);
    C->Connect(u"");
    C->Disconnect();
    const int Total = Control<int (*)()>("FakeOciCalls")();
    ASSERT_GT(Total, 0);
    for (int N = 1; N <= Total; ++N) {
      SCOPED_TRACE(N);
      Reset(N);
      bool Connected = false;
      try {
        C->Connect(u"");
        Connected = true;
      } catch (const Exception&) {
      }
      if (Connected) {
        // The call was one of the disconnect's.
        EXPECT_THROW(C->Disconnect(), EOraError);
      }
      EXPECT_FALSE(C->GetConnected());
      EXPECT_EQ(C->GetOCISvcCtx(), nullptr);
      EXPECT_EQ(Live(), Before);
    }
  }
}

// Enlisting in a distributed transaction and leaving it, for a session of
// its own and for one of the distributed-transaction service; the refusals
// come before any call.
TEST_F(OraConnectionClientTest, DistributedTransactionEnlistment) {
  struct TCase {
    const char* Name;
    TConnectionType Type;
    std::vector<std::string> Enlist, UnEnlist;
  } Cases[] = {
      {"own session",
       ctDefault,
       {"OraMTSEnlCtxGet(scott,tiger,orcl,0)", "OraMTSJoinTxn(txn)"},
       {"OraMTSJoinTxn(nil)", "OraMTSEnlCtxRel()"}},
      {"service session", ctMTSPooled, {"OraMTSSvcEnlist(txn,0)"}, {"OraMTSSvcEnlist(nil,0)"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto C = NewConnection();
    C->SetConnectionType(Case.Type);
    const int Before = Live();
    C->Connect(u"");
    if (Case.Type == ctMTSPooled) {
      EXPECT_TRUE(Logged("OraMTSSvcGet(scott,tiger,orcl,1)"));
    }

    TTestMTSTransaction T;
    struct TRefusal {
      int Code;
      Variant Value;
      const char16_t* Message;
    } Refusals[] = {
        {prTransactionReadOnly, Variant(true), u"Readonly transactions are not supported with MTS"},
        {prIsolationLevel, Variant(static_cast<int>(ilIsolated)),
         u"Transaction isolation level is not supported with MTS"},
    };
    for (const TRefusal& R : Refusals) {
      TTestMTSTransaction Refused;
      Refused.SetProp(R.Code, R.Value);
      Reset(0);
      try {
        C->Enlist(&Refused);
        ADD_FAILURE() << "enlisted";
      } catch (const EOCIError& E) {
        EXPECT_EQ(E.Message(), String(R.Message));
      }
      EXPECT_TRUE(Log().empty());
    }

    Reset(0);
    C->Enlist(&T);
    EXPECT_EQ(Log(), Case.Enlist);
    Reset(0);
    C->UnEnlist(&T);
    EXPECT_EQ(Log(), Case.UnEnlist);
    C->UnEnlist(&T); // not enlisted: nothing
    EXPECT_EQ(Log(), Case.UnEnlist);

    // A failure at each call: the error is the server's, nothing stays
    // enlisted and no enlistment context is left alive.
    const int Enlisted = Live();
    const int Calls = static_cast<int>(Case.Enlist.size() + Case.UnEnlist.size());
    for (int N = 1; N <= Calls; ++N) {
      SCOPED_TRACE(N);
      Reset(N);
      try {
        C->Enlist(&T);
        C->UnEnlist(&T);
        ADD_FAILURE() << "no call failed";
      } catch (const EOraError& E) {
        EXPECT_EQ(E.ErrorCode(), 942);
      }
      EXPECT_EQ(Live(), Enlisted);
      Reset(0);
      C->UnEnlist(&T);
      EXPECT_TRUE(Log().empty());
    }
    Reset(0);
    C->Disconnect();
    if (Case.Type == ctMTSPooled) {
      EXPECT_EQ(Log(), (std::vector<std::string>{"OraMTSSvcRel()", "OCIHandleFree(3)",
                                                 "OCIHandleFree(2)"}));
    }
    EXPECT_EQ(Live(), Before);
  }
}

// OCIPing where home and server have it; a connection found invalid stays
// invalid without asking again.
TEST_F(OraConnectionClientTest, PingAndValidity) {
  auto C = NewConnection();
  try {
    C->Ping();
    ADD_FAILURE() << "pinged a closed connection";
  } catch (const EOCIError& E) {
    EXPECT_EQ(E.Message(), String(u"Operation is not allowed when the connection is closed"));
  }
  EXPECT_FALSE(C->CheckIsValid());
  C->SetIsValid(true);

  C->Connect(u"");
  Reset(0);
  C->Ping();
  EXPECT_TRUE(C->CheckIsValid());
  EXPECT_EQ(Log(), (std::vector<std::string>{"OCIPing(0)", "OCIPing(0)"}));
  Reset(1);
  EXPECT_THROW(C->Ping(), EOraError);
  Reset(1);
  EXPECT_FALSE(C->CheckIsValid());
  Reset(0);
  EXPECT_FALSE(C->CheckIsValid());
  EXPECT_TRUE(Log().empty());
  C->Disconnect();
}

// Breaking a call and the non-blocking switch in both call styles.
TEST_F(OraConnectionClientTest, BreakAndNonBlocking) {
  struct TCase {
    const char* Name;
    bool UseOCI7;
    std::vector<std::string> Calls;
  } Cases[] = {
      {"OCI 7.3", true, {"obreak()", "onbset()", "onbclr()"}},
      {"OCI 8", false, {"OCIBreak()"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto C = NewConnection();
    C->SetProp(prUseOCI7, Variant(Case.UseOCI7));
    Reset(0);
    C->BreakExec(); // closed: nothing
    C->SetNonBlocking(true);
    EXPECT_TRUE(Log().empty());
    C->Connect(u"");
    Reset(0);
    C->BreakExec();
    C->SetNonBlocking(true);
    C->SetNonBlocking(false);
    EXPECT_EQ(Log(), Case.Calls);
    Reset(1);
    EXPECT_THROW(C->BreakExec(), EOraError);
    EXPECT_TRUE(C->GetConnected());
    C->Disconnect();
  }
  auto C = NewConnection();
  EXPECT_THROW(C->CheckOCI(), EOCIError);
  C->SetProp(prUseOCI7, Variant(true));
  C->CheckOCI73();
  EXPECT_THROW(C->CheckOCI80(), EOCIError);
}

// A session opened elsewhere, taken over by its logon data area: neither
// logged off nor ended by the borrower, whose disconnect leaves the owner's
// session and area alone.
TEST_F(OraConnectionClientTest, SessionOfALogonDataArea) {
  auto Owner = NewConnection();
  Owner->SetProp(prUseOCI7, Variant(true));
  Owner->Connect(u"");
  void* Area = Owner->GetLDA();
  ASSERT_NE(Area, nullptr);
  const int Before = Live();

  struct TCase {
    const char* Name;
    bool UseOCI7;
    std::vector<std::string> Take, Leave;
  } Cases[] = {
      {"OCI 7.3", true, {"OCIHandleAlloc(2)"}, {"OCIHandleFree(2)"}},
      {"OCI 8",
       false,
       {"OCIHandleAlloc(2)", "OCILdaToSvcCtx()"},
       {"OCIHandleFree(3)", "OCIHandleFree(2)"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto B = NewConnection();
    B->SetProp(prUseOCI7, Variant(Case.UseOCI7));
    Reset(0);
    B->SetLDA(Area);
    EXPECT_EQ(Log(), Case.Take);
    EXPECT_TRUE(B->GetConnected());
    EXPECT_FALSE(B->NativeConnection());
    EXPECT_EQ(B->GetLDA(), Area);
    Reset(0);
    B->SetLDA(Area); // unchanged: nothing
    EXPECT_TRUE(Log().empty());
    B->Disconnect();
    EXPECT_EQ(Log(), Case.Leave);
    EXPECT_EQ(B->GetLDA(), nullptr);
    EXPECT_EQ(Live(), Before);
  }
  // A failed takeover leaves the borrower closed.
  auto B = NewConnection();
  Reset(2);
  EXPECT_THROW(B->SetLDA(Area), EOraError);
  EXPECT_FALSE(B->GetConnected());
  EXPECT_EQ(B->GetOCISvcCtx(), nullptr);
  EXPECT_EQ(Live(), Before);

  // Shared through AssignConnect the same way.
  auto Sharer = NewConnection();
  Sharer->AssignConnect(Owner.get());
  EXPECT_EQ(Sharer->GetLDA(), Area);
  EXPECT_TRUE(Sharer->GetConnected());
  Reset(0);
  Sharer->Disconnect();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(Sharer->GetLDA(), nullptr);

  Reset(0);
  Owner->Disconnect();
  EXPECT_EQ(Log(), (std::vector<std::string>{"ologof()", "OCIHandleFree(2)"}));
}

// Servers before 8.1 are not asked for schema and user.
TEST_F(OraConnectionClientTest, SchemaAndUserOfAnOldServer) {
  auto C = NewConnection();
  EXPECT_THROW(C->GetCurrentSchema(), EOCIError);
  EXPECT_THROW(C->GetCurrentUser(), EOCIError);
  auto Banner = WithBanner("Oracle8 Enterprise Edition Release 8.0.5.0.0 - Production");
  C->Connect(u"");
  Reset(0);
  EXPECT_EQ(C->GetCurrentSchema(), String(u"SCOTT"));
  EXPECT_EQ(C->GetCurrentUser(), String(u"scott"));
  EXPECT_EQ(C->GetCachedUser(), String(u"scott"));
  EXPECT_TRUE(Log().empty());
  // On an open connection the schema is made current at once.
  C->SetProp(prSchema, Variant(String(u"other")));
  EXPECT_TRUE(Logged("OCIStmtPrepare(ALTER SESSION SET CURRENT_SCHEMA = OTHER)"));
  Reset(0);
  EXPECT_EQ(C->GetCurrentSchema(), String(u"other"));
  EXPECT_EQ(C->GetCachedSchema(), String(u"OTHER"));
  EXPECT_TRUE(Log().empty());
  C->Disconnect();

  struct {
    TConnectMode Mode;
    const char16_t* Schema;
  } Modes[] = {{cmNormal, u"SCOTT"},  {cmSysOper, u"SYS"}, {cmSysDBA, u"SYS"}, {cmSysASM, u"SCOTT"},
               {cmSysBackup, u"SYS"}, {cmSysDG, u"SYS"},   {cmSysKM, u"SYS"}};
  for (const auto& M : Modes) {
    C->SetProp(prConnectMode, Variant(static_cast<int>(M.Mode)));
    EXPECT_EQ(C->GetDefaultSchema(), String(M.Schema)) << static_cast<int>(M.Mode);
  }
  C->SetUsername(u"Mixed Case");
  C->SetProp(prConnectMode, Variant(static_cast<int>(cmNormal)));
  EXPECT_EQ(C->GetDefaultSchema(), String(u"\"MIXED CASE\""));
}

// The session block each kind of client home and server gets: the charset
// name from the settings, from NLS_LANG of a home or server before 11, or
// the client's set from V$SESSION_CONNECT_INFO when both are 11 or later;
// each text is run. (The fake library exports OCIClientVersion, so its
// homes are 10.2 at least: a 9.2 home takes the path of a 10.2 one.)
TEST_F(OraConnectionClientTest, SessionBlockOfClientHomes) {
  static constexpr const char* Banner9 =
      "Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production";
  static constexpr const char* Banner11 =
      "Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - 64bit Production";
  struct TCase {
    const char* Name;
    int Major, Minor;
    const char16_t* NlsLang;
    const char* Banner;
    const char16_t* Charset;
    bool Ask;
    const char16_t* AskedName;
  } Cases[] = {
      {"10.2, NLS_LANG names a set", 10, 2, u"AMERICAN_AMERICA.WE8MSWIN1252", DefaultBanner, u"",
       true, u"WE8MSWIN1252"},
      {"10.2, no NLS_LANG", 10, 2, u"", DefaultBanner, u"", false, u""},
      {"10.2, NLS_LANG without a set", 10, 2, u"AMERICAN_AMERICA", Banner9, u"", true,
       u"AMERICAN_AMERICA"},
      {"10.2, charset given", 10, 2, u"AMERICAN_AMERICA.WE8MSWIN1252", DefaultBanner, u"ZHS16GBK",
       true, u"ZHS16GBK"},
      {"11 home and server", 11, 2, u"AMERICAN_AMERICA.WE8MSWIN1252", Banner11, u"", true, u""},
      {"11 home, 9.2 server", 11, 2, u"AMERICAN_AMERICA.JA16SJIS", Banner9, u"", true, u"JA16SJIS"},
  };
  auto SetVersion = Control<void (*)(int, int)>("FakeOciSetVersion");
  auto RestoreVersion = ScopeExit([&] { SetVersion(10, 2); });
  int N = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetVersion(Case.Major, Case.Minor);
    auto Restore = WithBanner(Case.Banner);
    const String HomeName = u"nls" + IntToStr(++N);
    TOracleHome* H = OracleHomes->AddHome(HomeName, Fake->HomeDir(), String(), Case.NlsLang, false);
    auto Release = ScopeExit([&] { H->Release(); });
    auto C = NewConnection();
    C->SetProp(prHomeName, Variant(HomeName));
    C->SetProp(prCharLength, Variant(0));
    C->SetProp(prCharset, Variant(String(Case.Charset)));
    Reset(0);
    C->Connect(u"");
    const int Server = C->GetOracleVersion();
    const std::string Text =
        "OCIStmtPrepare(" + StringToUtf8(OraSessionInfoSQL(Server, Case.Ask, Case.AskedName)) + ")";
    const std::vector<std::string> L = Log();
    const auto At = std::find(L.begin(), L.end(), Text);
    ASSERT_NE(At, L.end());
    const int Binds = static_cast<int>(std::count_if(
        At, L.end(), [](const std::string& S) { return S.rfind("OCIBindByName", 0) == 0; }));
    EXPECT_EQ(Binds, 7 + (Case.Ask ? 1 : 0));
    EXPECT_NE(std::find(At, L.end(), "OCIStmtExecute(1,0,0)"), L.end());
    C->Disconnect();
  }
}

// The user's NLS values again after a failover ends; FIRST_ROWS_n before
// 9.0 is FIRST_ROWS; the client identifier goes with the logon and, changed
// on an open connection, by PL/SQL.
TEST_F(OraConnectionClientTest, SessionSettingsOnClientHomes) {
  auto C = NewConnection();
  C->SetProp(prDateFormat, Variant(String(u"YYYY-MM-DD")));
  C->SetProp(prDateLanguage, Variant(String(u"KOREAN")));
  C->Connect(u"");
  const std::vector<std::string> Alters = {
      "OCIStmtPrepare(ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN')",
      "OCIStmtPrepare(ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD')"};
  auto Prepared = [] {
    std::vector<std::string> P;
    for (const std::string& L : Log())
      if (L.rfind("OCIStmtPrepare(", 0) == 0)
        P.push_back(L);
    return P;
  };
  auto Fire = Control<int32_t (*)(uint32_t, uint32_t)>("FakeOciFireFailover");
  Reset(0);
  EXPECT_EQ(Fire(4, 2), 0); // failover begins: nothing
  EXPECT_TRUE(Prepared().empty());
  EXPECT_EQ(Fire(4, OCI_FO_END), 0);
  EXPECT_EQ(Prepared(), Alters);
  C->Disconnect();

  // A version 8.1 server.
  {
    auto Restore = WithBanner("Oracle8i Enterprise Edition Release 8.1.7.0.0 - Production");
    auto Old = NewConnection();
    Old->SetProp(prOptimizerMode, Variant(static_cast<int>(omFirstRows100)));
    Reset(0);
    Old->Connect(u"");
    EXPECT_EQ(Prepared(),
              std::vector<std::string>{"OCIStmtPrepare(ALTER SESSION SET OPTIMIZER_MODE = "
                                       "FIRST_ROWS)"});
    Old->Disconnect();
  }

  // The client identifier: at logon on a 10.2 home, by PL/SQL on an 8.1
  // home.
  auto Id = NewConnection();
  Id->SetProp(prClientIdentifier, Variant(String(u"agent")));
  Reset(0);
  Id->Connect(u"");
  EXPECT_TRUE(Logged("OCIAttrSet(9,278,\"agent\")"));
  EXPECT_TRUE(Prepared().empty());
  Reset(0);
  Id->SetProp(prClientIdentifier, Variant(String(u"other")));
  EXPECT_EQ(Prepared(), std::vector<std::string>{
                            "OCIStmtPrepare(BEGIN DBMS_SESSION.SET_IDENTIFIER(:a); END;)"});
  EXPECT_TRUE(Logged("OCIBindByName(:a,5,6,0)") || Logged("OCIBindByName(a,5,6,0)"));
  EXPECT_TRUE(Logged("OCIStmtExecute(1,0,0)"));
  Id->Disconnect();
}

TEST_F(OraConnectionClientTest, ObjectsAndThePool) {
  auto C = NewConnection();
  // Objects, references, collections, XMLTYPE and ANYDATA values carry the
  // connection's context (none while closed).
  for (uint16_t Type : {dtObject, dtReference, dtArray, dtTable, odtXML, odtAnyData}) {
    TDBObject* Made = C->CreateObject(Type, nullptr);
    ASSERT_NE(Made, nullptr);
    auto* Object = dynamic_cast<TOraObject*>(Made);
    ASSERT_NE(Object, nullptr) << Type;
    EXPECT_EQ(Type == dtReference, dynamic_cast<TOraRef*>(Made) != nullptr);
    EXPECT_EQ(Type == odtXML, dynamic_cast<TOraXML*>(Made) != nullptr);
    EXPECT_EQ(Type == odtAnyData, dynamic_cast<TOraAnyData*>(Made) != nullptr);
    EXPECT_EQ(Type == dtArray || Type == dtTable, dynamic_cast<TOraArray*>(Made) != nullptr);
    EXPECT_EQ(Type == dtTable, dynamic_cast<TOraNestTable*>(Made) != nullptr);
    EXPECT_EQ(Object->OCISvcCtx(), C->GetOCISvcCtx());
    Made->Release();
  }
  try {
    C->CreateObject(dtInt32, nullptr);
    ADD_FAILURE() << "made an object";
  } catch (const EOCIError& E) {
    EXPECT_EQ(E.Message(), String(u"Invalid object type"));
  }

  // Back in the pool without the failover handler.
  static TCRConnection* Returned = nullptr;
  auto Hook = std::exchange(PutConnectionToPool, [](TObject*, TCRConnection* Conn) {
    Returned = Conn;
    return false;
  });
  auto Restore = ScopeExit([&] { PutConnectionToPool = Hook; });
  TObject Pool;
  C->SetPool(&Pool);
  C->SetOnFailover([](uint32_t, uint32_t, bool&) {});
  C->ReturnToPool();
  EXPECT_EQ(Returned, C.get());
  EXPECT_FALSE(C->OnFailover());
}

} // namespace
} // namespace renovo
