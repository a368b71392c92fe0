// Tests of the Oracle connection over a client home: the fake client library
// of the client suite, loaded as a home's library, logs every logon call and
// fails the one asked for. The logon table (connect modes, statement cache,
// external credentials), the failover callback, the OCI 7.3 logon, a server
// below version 8, the pooled logon and a failure at each call of a logon.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraConnectionClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Control<void (*)(int, int)>("FakeOciSetVersion")(10, 2);
    Home = OracleHomes->AddHome(u"fake", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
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

  static TObjectPtr<TOCIConnection> NewConnection() {
    auto C = MakeObject<TOCIConnection>();
    C->SetProp(prHomeName, Variant(String(u"fake")));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(u"orcl");
    return C;
  }

  static inline TFakeClientLibrary* Fake = nullptr;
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
  SetBanner("Oracle7 Server Release 7.3.4.0.0 - Production");
  auto Restore =
      ScopeExit([] { SetBanner("Oracle Database 19c Enterprise Edition Release 19.0.0.0.0"); });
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
  for (const bool OCI73 : {false, true}) {
    auto C = NewConnection();
    C->SetProp(prUseOCI7, Variant(OCI73));
    C->SetProp(prStatementCache, Variant(true));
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

} // namespace
} // namespace renovo
