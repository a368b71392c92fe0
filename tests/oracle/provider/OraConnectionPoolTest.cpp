// Tests of the Oracle pools: the pool key (which fields name one pool, what
// a copy carries, the order the options reach a connection); local pools of
// Direct connections to the test server, taken from four threads, with a
// lost server link found by validation, and from sixteen threads across a
// restart of the server; the OCI session pool, the
// distributed-transaction pool and proxy users over the fake client
// library; the refusals of Direct mode.
#include "access/Uni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraConnectionPoolUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraDirectSession.h"
#if !defined(_WIN32)
#include "testing/oraserver/OraServer.h"
#endif

namespace renovo {
namespace {

const TClass Manager = TOraConnectionPoolManager::StaticClass();

// A connection from the Oracle manager's pool of P.
TCRConnection* Take(const TOraConnectionParameters& P) {
  return TCRConnectionPoolManager::GetConnection(Manager, &P);
}
TCRConnection* Take(const std::unique_ptr<TOraConnectionParameters>& P) {
  return Take(*P);
}

TCRConnectionPool* PoolOf(TCRConnection* Connection) {
  return static_cast<TCRConnectionPool*>(Connection->Pool());
}

// The session id the server gave the connection's logon.
String SessionId(TCRConnection* Connection) {
  TCRCommand* Command = Connection->GetCommand();
  auto Back = ScopeExit([&] { Connection->ReleaseCommand(Command); });
  Command->SetSQL(u"begin :v := SYS_CONTEXT('USERENV', 'SID'); end;");
  TParamDesc* P = Command->Params()->GetItems(0);
  P->SetDataType(dtAStr);
  P->SetParamType(pdOutput);
  P->SetSize(40);
  Command->Execute();
  return P->GetValue().AsString();
}

// Each field alone makes another pool, the proxy fields and the I/O
// handler do not; user and password do not for an OCI session pool.
TEST(OraConnectionPoolTest, EqualsNamesOnePool) {
  using TChange = std::function<void(TOraConnectionParameters&)>;
  struct TCase {
    const char* Name;
    TChange Change;
    bool Same;
  } Cases[] = {
      {"MinPoolSize", [](auto& P) { P.MinPoolSize = 1; }, false},
      {"MaxPoolSize", [](auto& P) { P.MaxPoolSize = 5; }, false},
      {"ConnectionLifeTime", [](auto& P) { P.ConnectionLifeTime = 10; }, false},
      {"Validate", [](auto& P) { P.Validate = true; }, false},
      {"Server in another case", [](auto& P) { P.Server = u"ORCL"; }, true},
      {"Server", [](auto& P) { P.Server = u"orcl2"; }, false},
      {"Username in another case", [](auto& P) { P.Username = u"SCOTT"; }, true},
      {"Username", [](auto& P) { P.Username = u"adams"; }, false},
      {"Password in another case", [](auto& P) { P.Password = u"TIGER"; }, false},
      {"IPVersion", [](auto& P) { P.IPVersion = ivIPv6; }, false},
      {"ConnectMode", [](auto& P) { P.ConnectMode = cmSysDBA; }, false},
      {"UseOCI7", [](auto& P) { P.UseOCI7 = true; }, false},
      {"PoolingType", [](auto& P) { P.PoolingType = optMTS; }, false},
      {"StatementCache", [](auto& P) { P.StatementCache = true; }, false},
      {"StatementCacheSize", [](auto& P) { P.StatementCacheSize = 30; }, false},
      {"ConnectionTimeout", [](auto& P) { P.ConnectionTimeout = 5; }, false},
      {"OptimizerMode", [](auto& P) { P.OptimizerMode = omAllRows; }, false},
      {"ClientIdentifier in another case", [](auto& P) { P.ClientIdentifier = u"AGENT"; }, false},
      {"Schema in another case", [](auto& P) { P.Schema = u"HR"; }, true},
      {"Schema", [](auto& P) { P.Schema = u"sales"; }, false},
      {"Charset in another case", [](auto& P) { P.Charset = u"AL32UTF8"; }, true},
      {"Charset", [](auto& P) { P.Charset = u"we8iso8859p1"; }, false},
      {"CharLength", [](auto& P) { P.CharLength = 2; }, false},
      {"UseUnicode", [](auto& P) { P.UseUnicode = true; }, false},
      {"UnicodeEnvironment", [](auto& P) { P.UnicodeEnvironment = true; }, false},
      {"SubscriptionPort", [](auto& P) { P.SubscriptionPort = 5000; }, false},
      {"Direct", [](auto& P) { P.Direct = true; }, false},
      {"HomeName", [](auto& P) { P.HomeName = u"client19"; }, false},
      {"HomeName in another case", [](auto& P) { P.HomeName = u"HOME"; }, false},
      {"ProxyUserName", [](auto& P) { P.ProxyUserName = u"agent"; }, true},
      {"ProxyPassword", [](auto& P) { P.ProxyPassword = u"secret"; }, true},
      {"IOHandler", [](auto& P) { P.IOHandler = reinterpret_cast<TCRIOHandler*>(&P); }, true},
      {"OCI pool: user and password",
       [](auto& P) {
         P.PoolingType = optOCI;
         P.Username = u"adams";
         P.Password = u"wood";
       },
       true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOraConnectionParameters A, B;
    for (TOraConnectionParameters* P : {&A, &B}) {
      P->Server = u"orcl";
      P->Username = u"scott";
      P->Password = u"tiger";
      P->ClientIdentifier = u"agent";
      P->Schema = u"hr";
      P->Charset = u"al32utf8";
      P->HomeName = u"home";
    }
    // An OCI pool's key differs from a local one's only in the type.
    if (std::string(Case.Name).starts_with("OCI pool"))
      A.PoolingType = optOCI;
    Case.Change(B);
    EXPECT_EQ(A.Equals(&B), Case.Same);
    EXPECT_EQ(B.Equals(&A), Case.Same);
  }
  TOraConnectionParameters A;
  EXPECT_FALSE(A.Equals(nullptr));
  TCRConnectionParameters Base;
  EXPECT_FALSE(A.Equals(&Base));
}

// The option codes reach the key; a copy has every field but the proxy
// user's.
TEST(OraConnectionPoolTest, SetPropAndCopy) {
  TOraConnectionParameters P;
  struct TCode {
    int Code;
    Variant Value;
  } Codes[] = {
      {prDirect, Variant(true)},
      {prIPVersion, Variant(static_cast<int32_t>(ivIPBoth))},
      {prHomeName, Variant(String(u"client19"))},
      {prCharset, Variant(String(u"AL32UTF8"))},
      {prCharLength, Variant(2)},
      {prUseUnicode, Variant(true)},
      {prUnicodeEnvironment, Variant(true)},
      {prSubscriptionPort, Variant(5000)},
      {prConnectMode, Variant(static_cast<int32_t>(cmSysOper))},
      {prUseOCI7, Variant(true)},
      {prPoolingType, Variant(static_cast<int32_t>(optMTS))},
      {prStatementCache, Variant(true)},
      {prStatementCacheSize, Variant(30)},
      {prConnectionTimeout, Variant(7)},
      {prOptimizerMode, Variant(static_cast<int32_t>(omRule))},
      {prClientIdentifier, Variant(String(u"agent"))},
      {prSchema, Variant(String(u"hr"))},
  };
  for (const TCode& C : Codes)
    EXPECT_TRUE(P.SetProp(C.Code, C.Value)) << C.Code;
  P.Server = u"orcl";
  P.Username = u"scott";
  P.ProxyUserName = u"agent";
  P.ProxyPassword = u"secret";
  TOraConnectionParameters Copy;
  Copy.Assign(&P);
  EXPECT_TRUE(Copy.Equals(&P));
  EXPECT_TRUE(Copy.Direct && Copy.UseOCI7 && Copy.UseUnicode && Copy.UnicodeEnvironment &&
              Copy.StatementCache);
  EXPECT_EQ(Copy.IPVersion, ivIPBoth);
  EXPECT_EQ(Copy.HomeName, u"client19");
  EXPECT_EQ(Copy.Charset, u"AL32UTF8");
  EXPECT_EQ(Copy.CharLength, 2);
  EXPECT_EQ(Copy.SubscriptionPort, 5000);
  EXPECT_EQ(Copy.ConnectMode, cmSysOper);
  EXPECT_EQ(Copy.PoolingType, optMTS);
  EXPECT_EQ(Copy.StatementCacheSize, 30);
  EXPECT_EQ(Copy.ConnectionTimeout, 7);
  EXPECT_EQ(Copy.OptimizerMode, omRule);
  EXPECT_EQ(Copy.ClientIdentifier, u"agent");
  EXPECT_EQ(Copy.Schema, u"hr");
  EXPECT_EQ(Copy.Server, u"orcl");
  EXPECT_EQ(Copy.Username, u"scott");
  EXPECT_TRUE(Copy.ProxyUserName.empty());
  EXPECT_TRUE(Copy.ProxyPassword.empty());
}

// A connection that records the codes set on it.
class TRecordingConnection : public TOCIConnection {
public:
  bool SetProp(int Prop, const Variant& Value) override {
    Codes.push_back(Prop);
    return TOCIConnection::SetProp(Prop, Value);
  }
  std::vector<int> Codes;
};

TEST(OraConnectionPoolTest, ApplyOracleParametersInOrder) {
  TOraConnectionParameters P;
  P.HomeName = u"client19";
  P.Schema = u"hr";
  P.ClientIdentifier = u"agent";
  P.ConnectionTimeout = 9;
  P.OnError = [](auto&&...) {};
  TObjectPtr<TRecordingConnection> C(new TRecordingConnection());
  ApplyOracleParameters(C.get(), &P);
  EXPECT_EQ(C->Codes, (std::vector<int>{prUseOCI7, prConnectMode, prDirect, prIPVersion, prHomeName,
                                        prCharset, prCharLength, prUseUnicode, prStatementCache,
                                        prStatementCacheSize, prConnectionTimeout, prOptimizerMode,
                                        prClientIdentifier, prSchema}));
  EXPECT_EQ(C->HomeName(), u"client19");
  EXPECT_EQ(C->Schema(), u"hr");
  EXPECT_EQ(C->ConnectionTimeout(), 9);
  ASSERT_TRUE(C->OnError());
}

// Direct mode has no OCI session pool and no distributed-transaction
// service: both refuse before any handle is made.
TEST(OraConnectionPoolTest, DirectRefusesOCIAndMTSPools) {
  struct TCase {
    TOraPoolingType Type;
    const char16_t* Message;
  } Cases[] = {
      {optOCI, u"OCI pooling is not supported in Direct mode"},
      {optMTS, u"MTS pooling is not supported in Direct mode"},
  };
  for (const TCase& Case : Cases) {
    TOraConnectionParameters P;
    P.Direct = true;
    P.PoolingType = Case.Type;
    P.Server = u"127.0.0.1:1/none";
    ExpectThrowsWithMessage<EOCIError>([&] { Take(P); }, Case.Message);
  }
  TCRConnectionPoolManager::Clear(Manager);
}

// ---------------------------------------------------------------------------
// Local pools of Direct connections to the test server

class OraLocalPoolTest : public ::testing::Test {
protected:
  void TearDown() override { TCRConnectionPoolManager::Clear(Manager); }

  static std::unique_ptr<TOraConnectionParameters> Key(const std::string& Address) {
    auto P = std::make_unique<TOraConnectionParameters>();
    P->Direct = true;
    P->Server = Utf8ToString(Address);
    P->Username = u"scott";
    P->Password = u"tiger";
    return P;
  }

  TOraDirectSession Session;
};

// Four threads take and give back connections at once: at most the pool's
// four sessions are ever logged on, each connection keeping its own.
TEST_F(OraLocalPoolTest, FourThreadsReuseThePooledSessions) {
  const auto P = Key(Session.Address());
  P->MaxPoolSize = 4;
  std::mutex Lock;
  std::set<String> Sessions;
  std::vector<std::thread> Threads;
  std::atomic<int> Failures{0};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 25; ++I) {
        try {
          TCRConnection* C = Take(P);
          const String Id = SessionId(C);
          {
            std::lock_guard<std::mutex> Guard(Lock);
            Sessions.insert(Id);
          }
          C->ReturnToPool();
        } catch (const Exception&) {
          ++Failures;
        }
      }
    });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_GE(Sessions.size(), 1u);
  EXPECT_LE(Sessions.size(), 4u);
  // Every connection is back and idle.
  TCRConnection* C = Take(P);
  auto* Pool = dynamic_cast<TOraLocalConnectionPool*>(PoolOf(C));
  ASSERT_TRUE(Pool);
  EXPECT_EQ(Pool->CountConnections(), static_cast<int>(Sessions.size()));
  EXPECT_EQ(Sessions.count(SessionId(C)), 1u);
  C->ReturnToPool();
}

// A pooled connection whose server link was cut fails validation and is
// replaced by a new logon.
TEST_F(OraLocalPoolTest, ALostLinkIsFoundAndReplaced) {
  TStallProxy Proxy(Session.Server().Port());
  const auto P = Key("127.0.0.1:" + std::to_string(Proxy.Port()) + "/ORCLPDB1");
  P->MaxPoolSize = 1;
  P->Validate = true;
  TCRConnection* C = Take(P);
  const String First = SessionId(C);
  C->ReturnToPool();
  // The server's next reply on this link never arrives whole.
  Proxy.Arm(TStallProxy::paCut, 0, 0);
  C = Take(P);
  EXPECT_TRUE(C->GetConnected());
  const String Second = SessionId(C);
  EXPECT_NE(Second, First);
  EXPECT_EQ(PoolOf(C)->CountConnections(), 1);
  C->ReturnToPool();
  // The new session is the pooled one from now on.
  C = Take(P);
  EXPECT_EQ(SessionId(C), Second);
  C->ReturnToPool();
}

// A pooled session whose link was lost while it was idle is taken by a
// component whose settings ask the session again: the connect fails, and the
// pooled connection does not go with it. Its place in the pool is free (the
// pool's only one), and the next connect logs on anew.
TEST_F(OraLocalPoolTest, ASessionLostWhileIdleFailsTheConnectAndFreesItsPlace) {
  TStallProxy Proxy(Session.Server().Port());
  auto Uni = MakeObject<TUniConnection>(nullptr);
  Uni->SetProviderName(u"Oracle");
  Uni->SetServer(u"127.0.0.1:" + IntToStr(Proxy.Port()) + u"/ORCLPDB1");
  Uni->SetUsername(u"scott");
  Uni->SetPassword(u"tiger");
  Uni->SetLoginPrompt(false);
  Uni->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
  Uni->SetPooling(true);
  Uni->PoolingOptions()->SetMaxPoolSize(1);
  Uni->Connect();
  Uni->Disconnect();
  TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
  ASSERT_EQ(M->PoolCount(), 1);
  auto* Pool = static_cast<TCRLocalConnectionPool*>(M->Pools(0));
  ASSERT_EQ(Pool->IdleCount(), 1);
  Proxy.Arm(TStallProxy::paCut, 0, 0);
  EXPECT_THROW(Uni->Connect(), Exception);
  EXPECT_FALSE(Uni->Connected());
  EXPECT_EQ(Pool->CountConnections(), 0);
  Uni->Connect();
  Uni->ExecSQL(u"begin null; end;");
  Uni->Disconnect();
  EXPECT_EQ(Pool->CountConnections(), 1);
  EXPECT_EQ(Pool->IdleCount(), 1);
}

#if !defined(_WIN32)
// Sixteen components share a pool of four sessions, a thousand rounds each
// (connect, a statement, disconnect), while the server is stopped and
// started again on its port: no thread hangs, the server never has more
// than four sessions logged on, every thread gets through again after the
// restart, and every session the server still has is one idle in the pool.
TEST(OraPoolRestartTest, SixteenThreadsOverFourSessionsSurviveAServerRestart) {
  constexpr int Threads = 16;
  constexpr int Rounds = 1000;
  constexpr int MaxSessions = 4;
  TWatchdog Bound(900000, "16 threads over a pool of 4 across a server restart");
  TStartup DirectLayer({&OracleDirectLibrary});
  oraserver::TOraServerConfig Cfg;
  Cfg.Users = {{"scott", "tiger", oraserver::ov12c}};
  Cfg.PbkdfIterations = 64;
  auto Server = std::make_unique<oraserver::TOraServer>(Cfg);
  Server->Start();
  Cfg.Port = Server->Port();
  std::vector<TObjectPtr<TUniConnection>> Conns;
  for (int T = 0; T < Threads; ++T) {
    auto Uni = MakeObject<TUniConnection>(nullptr);
    Uni->SetProviderName(u"Oracle");
    Uni->SetServer(u"127.0.0.1:" + IntToStr(Cfg.Port) + u"/ORCLPDB1");
    Uni->SetUsername(u"scott");
    Uni->SetPassword(u"tiger");
    Uni->SetLoginPrompt(false);
    Uni->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
    Uni->SetPooling(true);
    Uni->PoolingOptions()->SetMaxPoolSize(MaxSessions);
    Conns.push_back(std::move(Uni));
  }
  // Rounds done by all threads; the phase: 0 before the stop, 1 stopped,
  // 2 started again.
  std::mutex Lock;
  std::condition_variable Changed;
  int Done = 0;
  std::atomic<int> Phase{0};
  std::atomic<int> Succeeded{0};
  std::atomic<int> Failed{0};
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      TUniConnection* Conn = Conns[static_cast<size_t>(T)].get();
      bool SucceededAfterRestart = false;
      for (int Round = 0; Round < Rounds || !SucceededAfterRestart; ++Round) {
        const bool Restarted = Phase.load() == 2;
        try {
          Conn->Connect();
          Conn->ExecSQL(u"begin null; end;");
          Conn->Disconnect();
          ++Succeeded;
          SucceededAfterRestart = SucceededAfterRestart || Restarted;
        } catch (const Exception&) {
          ++Failed;
          try {
            Conn->Disconnect();
          } catch (const Exception&) {
          }
        }
        {
          std::lock_guard<std::mutex> Guard(Lock);
          ++Done;
        }
        Changed.notify_all();
      }
    });
  auto WaitDone = [&](int Count) {
    std::unique_lock<std::mutex> Guard(Lock);
    Changed.wait(Guard, [&] { return Done >= Count; });
  };
  WaitDone(Threads * Rounds / 4);
  const int PeakBefore = Server->PeakLoggedOn();
  Server->Stop();
  Phase = 1;
  WaitDone(Threads * Rounds / 2);
  Server = std::make_unique<oraserver::TOraServer>(Cfg);
  Server->Start();
  Phase = 2;
  for (std::thread& W : Workers)
    W.join();
  std::printf("pool over a server restart: %d rounds succeeded, %d failed; at most %d and %d "
              "sessions logged on at once before and after the restart\n",
              Succeeded.load(), Failed.load(), PeakBefore, Server->PeakLoggedOn());
  EXPECT_GT(Failed.load(), 0);
  EXPECT_LE(PeakBefore, MaxSessions);
  EXPECT_LE(Server->PeakLoggedOn(), MaxSessions);
  // Every connection came back: the server's sessions are the pool's idle
  // ones, and clearing the pool ends them all.
  TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
  ASSERT_EQ(M->PoolCount(), 1);
  auto* Pool = static_cast<TCRLocalConnectionPool*>(M->Pools(0));
  const int Idle = Pool->IdleCount();
  EXPECT_EQ(Pool->CountConnections(), Idle);
  EXPECT_TRUE(Server->WaitOpenSessions(Idle, EventWaitMs));
  EXPECT_EQ(Server->OpenSessions(), Idle);
  TCRConnectionPoolManager::Clear(Manager);
  EXPECT_TRUE(Server->WaitOpenSessions(0, EventWaitMs));
  Conns.clear();
  Server->Stop();
}
#endif

// The Direct layer has no proxy logon: the wrapper's logon is refused and
// the pooled connection goes back to its pool.
TEST_F(OraLocalPoolTest, ProxyUsersAreRefusedInDirectMode) {
  const auto P = Key(Session.Address());
  Take(P)->ReturnToPool();
  P->ProxyUserName = u"agent";
  P->ProxyPassword = u"secret";
  try {
    Take(P);
    ADD_FAILURE() << "a proxy logon in Direct mode";
  } catch (const EOraError& E) {
    // The Direct layer knows no proxy-credentials attribute.
    EXPECT_EQ(E.ErrorCode(), 24315);
  }
  TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
  ASSERT_EQ(M->PoolCount(), 1);
  auto* Pool = static_cast<TOraLocalConnectionPool*>(M->Pools(0));
  EXPECT_EQ(Pool->IdleCount(), 1);
  EXPECT_EQ(Pool->CountConnections(), 1);
}

// ---------------------------------------------------------------------------
// Over the fake client library

class OraClientPoolTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Coordinator.StandIn = Fake->AddMtsLibrary();
    Libraries = SetDynamicLibraries(&Coordinator);
    OracleHomes->AddHome(HomeName, Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    TCRConnectionPoolManager::Clear(Manager);
    OracleHomes->FindHome(HomeName)->Release();
    SetDynamicLibraries(Libraries);
    delete Fake;
  }
  void SetUp() override { Reset(0); }
  void TearDown() override { TCRConnectionPoolManager::Clear(Manager); }

  template <typename Fn>
  static Fn Control(const char* Name) {
    return Fake->Control<Fn>(Name);
  }
  static void Reset(int FailAt) { Fake->Reset(FailAt); }
  static std::vector<std::string> Log() { return Fake->Log(); }
  static int Live() { return Fake->Live(); }

  // Whether the log holds Calls in this order (others between them).
  static ::testing::AssertionResult LoggedInOrder(const std::vector<std::string>& Calls) {
    const auto L = Log();
    auto At = L.begin();
    for (const std::string& Call : Calls) {
      At = std::find(At, L.end(), Call);
      if (At == L.end()) {
        std::string Text;
        for (const std::string& Line : L)
          Text += "\n  " + Line;
        return ::testing::AssertionFailure() << Call << " missing from" << Text;
      }
      ++At;
    }
    return ::testing::AssertionSuccess();
  }

  static std::unique_ptr<TOraConnectionParameters> Key(TOraPoolingType Type, const char16_t* User,
                                                       const char16_t* Password) {
    auto P = std::make_unique<TOraConnectionParameters>();
    P->HomeName = HomeName;
    P->PoolingType = Type;
    P->Server = u"orcl";
    P->Username = User;
    P->Password = Password;
    P->MinPoolSize = 1;
    P->MaxPoolSize = 4;
    // A known character length: no session query at logon.
    P->CharLength = 1;
    return P;
  }

  static constexpr const char16_t* HomeName = u"fakepool";
  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TCoordinatorStandIn Coordinator;
  static inline TDynamicLibraries* Libraries = nullptr;
};

// Two logins share one session pool; each session logs on with its own.
TEST_F(OraClientPoolTest, OCIPoolSessionsLogOnWithTheirOwnCredentials) {
  const auto Alice = Key(optOCI, u"alice", u"pw1");
  const auto Bob = Key(optOCI, u"bob", u"pw2");
  TCRConnection* A = Take(Alice);
  TCRConnection* B = Take(Bob);
  EXPECT_EQ(PoolOf(A), PoolOf(B));
  auto* Pool = dynamic_cast<TOraOCIConnectionPool*>(PoolOf(A));
  ASSERT_TRUE(Pool);
  ASSERT_FALSE(Pool->PoolName().empty());
  EXPECT_EQ(static_cast<TOCIConnection*>(A)->ConnectionType(), ctOCIPooled);
  const std::string Get = "OCISessionGet(" + StringToUtf8(Pool->PoolName()) + ",1)";
  EXPECT_TRUE(LoggedInOrder({"OCIHandleAlloc(27)", "OCISessionPoolCreate(orcl,1,4,0,0,0,0)",
                             "OCIAttrSet(9,22,\"alice\")", "OCIAttrSet(9,23,\"pw1\")", Get,
                             "OCIAttrSet(9,22,\"bob\")", "OCIAttrSet(9,23,\"pw2\")", Get}));
  const auto Calls = Log();
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "OCISessionPoolCreate(orcl,1,4,0,0,0,0)"), 1);
  EXPECT_EQ(Pool->CountConnections(), 2);
  // Given back, a connection goes: the session pool keeps the session.
  A->ReturnToPool();
  B->ReturnToPool();
  const auto Returned = Log();
  EXPECT_EQ(std::count(Returned.begin(), Returned.end(), "OCISessionRelease(0)"), 2);
  EXPECT_EQ(Pool->CountConnections(), 0);
  Reset(0);
  TCRConnectionPoolManager::Clear(Manager);
  EXPECT_EQ(Log(), (std::vector<std::string>{"OCISessionPoolDestroy(0)", "OCIHandleFree(27)",
                                             "OCIHandleFree(2)"}));
}

// A failure at each call of the first request leaves no handle of it and,
// when the session pool was not made, its name empty: the next request
// makes it.
TEST_F(OraClientPoolTest, OCIPoolFailureAtEachCall) {
  const auto P = Key(optOCI, u"scott", u"tiger");
  P->StatementCache = true;
  // The shared environment is made once, before the handles are counted.
  Take(P)->ReturnToPool();
  TCRConnectionPoolManager::Clear(Manager);
  const int Before = Live();
  Reset(0);
  TCRConnection* First = Take(P);
  const int Total = Control<int (*)()>("FakeOciCalls")();
  EXPECT_TRUE(LoggedInOrder(
      {"OCISessionPoolCreate(orcl,1,4,0,0,0,4)",
       "OCISessionGet(" +
           StringToUtf8(static_cast<TOraOCIConnectionPool*>(PoolOf(First))->PoolName()) + ",1)"}));
  First->ReturnToPool();
  TCRConnectionPoolManager::Clear(Manager);
  for (int N = 1; N <= Total; ++N) {
    SCOPED_TRACE(N);
    Reset(N);
    EXPECT_THROW(Take(P), Exception);
    TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
    ASSERT_EQ(M->PoolCount(), 1);
    auto* Pool = static_cast<TOraOCIConnectionPool*>(M->Pools(0));
    EXPECT_EQ(Pool->CountConnections(), 0);
    // Without its session pool the key holds no handle.
    if (Pool->PoolName().empty()) {
      EXPECT_EQ(Live(), Before);
    }
    Reset(0);
    TCRConnection* C = Take(P);
    EXPECT_FALSE(Pool->PoolName().empty());
    C->ReturnToPool();
    TCRConnectionPoolManager::Clear(Manager);
    EXPECT_EQ(Live(), Before);
  }
}

// A client below 9.2 has no session pools.
TEST_F(OraClientPoolTest, OCIPoolNeedsClient92) {
  TFakeClientLibrary Old(TestPath("FakeOci81"));
  TOracleHome* Home = OracleHomes->AddHome(u"fake81", Old.HomeDir());
  auto Release = ScopeExit([&] { Home->Release(); });
  const auto P = Key(optOCI, u"scott", u"tiger");
  P->HomeName = u"fake81";
  ExpectThrowsWithMessage<EOCIError>([&] { Take(P); },
                                     u"OCI pooling is supported starting with OCI 9.2");
  EXPECT_EQ(Home->OCIVersion(), 8100);
  EXPECT_TRUE(Old.Log().empty());
  EXPECT_EQ(Old.Live(), 0);
}

// The distributed-transaction service pools the sessions; the pool keeps no
// connection.
TEST_F(OraClientPoolTest, MTSPoolTakesServiceSessions) {
  const auto P = Key(optMTS, u"scott", u"tiger");
  TCRConnection* C = Take(P);
  EXPECT_EQ(static_cast<TOCIConnection*>(C)->ConnectionType(), ctMTSPooled);
  EXPECT_TRUE(Fake->Logged("OraMTSSvcGet(scott,tiger,orcl,1)"));
  TCRConnectionPool* Pool = PoolOf(C);
  EXPECT_EQ(Pool->CountConnections(), 1);
  Reset(0);
  C->ReturnToPool();
  EXPECT_TRUE(Fake->Logged("OraMTSSvcRel()"));
  EXPECT_EQ(Pool->CountConnections(), 0);
}

// A proxy user is served by a wrapper that logs on through the pooled
// connection's server and session; given back, the wrapper ends its session
// and goes, and the pooled connection returns to its pool.
TEST_F(OraClientPoolTest, ProxyWrapperOverThePooledConnection) {
  const auto P = Key(optLocal, u"scott", u"tiger");
  TCRConnection* Plain = Take(P);
  Plain->ReturnToPool();
  P->ProxyUserName = u"agent";
  P->ProxyPassword = u"secret";
  Reset(0);
  TCRConnection* Wrapper = Take(P);
  auto* W = static_cast<TOCIConnection*>(Wrapper);
  ASSERT_EQ(W->ProxyConnection(), Plain);
  EXPECT_EQ(Wrapper->Pool(), Plain->Pool());
  EXPECT_TRUE(Wrapper->GetConnected());
  EXPECT_TRUE(LoggedInOrder({"OCIAttrSet(3,6,h8)", "OCIAttrSet(9,22,\"agent\")",
                             "OCIAttrSet(9,23,\"secret\")", "OCIAttrSet(9,99,h9)",
                             "OCISessionBegin(3,0)"}));
  EXPECT_FALSE(Fake->Logged("OCIServerAttach(orcl,0)"));
  auto* Pool = static_cast<TOraLocalConnectionPool*>(PoolOf(Plain));
  EXPECT_EQ(Pool->IdleCount(), 0);
  Reset(0);
  Wrapper->ReturnToPool();
  EXPECT_TRUE(LoggedInOrder({"OCISessionEnd(0)", "OCIHandleFree(3)", "OCIHandleFree(9)"}));
  EXPECT_FALSE(Fake->Logged("OCIServerDetach(0)"));
  EXPECT_EQ(Pool->IdleCount(), 1);
  // The pooled connection is handed out again, without the proxy.
  P->ProxyUserName.clear();
  P->ProxyPassword.clear();
  TCRConnection* Again = Take(P);
  EXPECT_EQ(Again, Plain);
  Again->ReturnToPool();
}

// A wrapper whose logon fails gives the pooled connection back.
TEST_F(OraClientPoolTest, FailedProxyLogonReturnsThePooledConnection) {
  const auto P = Key(optLocal, u"scott", u"tiger");
  Take(P)->ReturnToPool();
  P->ProxyUserName = u"agent";
  // The proxy session's begin fails.
  Reset(0);
  TCRConnection* Wrapper = Take(P);
  // The number of the call that begins the proxy session.
  const auto Calls = Log();
  const auto At = std::find(Calls.begin(), Calls.end(), "OCISessionBegin(3,0)");
  ASSERT_NE(At, Calls.end());
  const int Begin = 1 + static_cast<int>(std::count_if(Calls.begin(), At, [](const std::string& C) {
                      return !C.starts_with("OCIHandleFree(");
                    }));
  Wrapper->ReturnToPool();
  Reset(Begin);
  EXPECT_THROW(Take(P), EOraError);
  TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
  ASSERT_EQ(M->PoolCount(), 1);
  auto* Pool = static_cast<TOraLocalConnectionPool*>(M->Pools(0));
  EXPECT_EQ(Pool->IdleCount(), 1);
  EXPECT_EQ(Pool->CountConnections(), 1);
}

// A proxy user over an OCI session pool: the wrapper's proxy session opens
// on the server and session behind the pooled service context (the pooled
// connection keeps no handles of its own); given back, the proxy session
// ends and the pooled session returns to the session pool.
TEST_F(OraClientPoolTest, ProxyWrapperOverAnOCIPooledSession) {
  const auto P = Key(optOCI, u"scott", u"tiger");
  P->ProxyUserName = u"agent";
  P->ProxyPassword = u"secret";
  TCRConnection* Wrapper = Take(P);
  auto* W = static_cast<TOCIConnection*>(Wrapper);
  ASSERT_NE(W->ProxyConnection(), nullptr);
  EXPECT_EQ(W->ProxyConnection()->ConnectionType(), ctOCIPooled);
  EXPECT_EQ(Wrapper->Pool(), W->ProxyConnection()->Pool());
  EXPECT_TRUE(Wrapper->GetConnected());
  EXPECT_TRUE(LoggedInOrder({"OCIAttrSet(9,22,\"scott\")", "OCIAttrSet(9,23,\"tiger\")",
                             "OCIAttrSet(3,6,h8)", "OCIAttrSet(9,22,\"agent\")",
                             "OCIAttrSet(9,23,\"secret\")", "OCIAttrSet(9,99,h9)",
                             "OCISessionBegin(3,0)"}));
  EXPECT_FALSE(Fake->Logged("OCIServerAttach(orcl,0)"));
  TCRConnectionPool* Pool = PoolOf(W->ProxyConnection());
  EXPECT_EQ(Pool->CountConnections(), 1);
  Reset(0);
  Wrapper->ReturnToPool();
  EXPECT_TRUE(LoggedInOrder({"OCISessionEnd(0)", "OCISessionRelease(0)"}));
  EXPECT_FALSE(Fake->Logged("OCIServerDetach(0)"));
  EXPECT_EQ(Pool->CountConnections(), 0);
}

// Destroying an OCI pool releases its handles only: the sessions of its
// session pool are not logged off (no OCISessionPoolDestroy). Freeing it,
// as its manager does, destroys the session pool first.
TEST_F(OraClientPoolTest, DestroyingAnOCIPoolLogsNothingOffFreeingDoes) {
  const auto P = Key(optOCI, u"scott", u"tiger");
  Take(P)->ReturnToPool(); // the manager and the shared environment exist
  TCRConnectionPoolManager* M = TCRConnectionPoolManager::FindManager(Manager);
  for (const bool Freed : {false, true}) {
    SCOPED_TRACE(Freed ? "freed" : "deleted");
    auto* Pool = new TOraOCIConnectionPool(M, P.get());
    Pool->GetConnectionFor(P.get())->ReturnToPool();
    ASSERT_FALSE(Pool->PoolName().empty());
    Reset(0);
    if (Freed)
      Pool->Free();
    else
      delete Pool;
    std::vector<std::string> Expected{"OCIHandleFree(27)", "OCIHandleFree(2)"};
    if (Freed)
      Expected.insert(Expected.begin(), "OCISessionPoolDestroy(0)");
    EXPECT_EQ(Log(), Expected);
  }
}

} // namespace
} // namespace renovo
