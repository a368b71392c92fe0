// LOB values over a client home, whose library serves what the Direct layer
// does not: a locator made an empty LOB (Init) and LOB buffering switched
// on and off, each checked before any call and failing with the library's
// error. In Direct mode buffering is not linked and Init is refused.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

class OraLobsClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Home = OracleHomes->AddHome(u"fakelob", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override {
    Conn = MakeObject<TOCIConnection>();
    Conn->SetProp(prHomeName, Variant(String(u"fakelob")));
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetServer(u"orcl");
    Conn->Connect(u"");
  }
  void TearDown() override { Conn->Disconnect(); }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
  TObjectPtr<TOCIConnection> Conn;
};

TEST_F(OraLobsClientTest, InitMakesAnEmptyLobAndBufferingSwitches) {
  TSharedRef<TOraLob> L(new TOraLob(Conn->GetOCISvcCtx()));
  // Without a locator each is refused before the library is called.
  Fake->Reset(0);
  const std::vector<std::function<void()>> NeedLocator = {
      [&] { L->Init(); }, [&] { L->EnableBuffering(); }, [&] { L->DisableBuffering(); }};
  for (const auto& Call : NeedLocator)
    ExpectThrowsWithMessage<EOCIError>(Call, u"Lob is not allocated");
  EXPECT_TRUE(Fake->Log().empty());

  L->AllocLob();
  EXPECT_FALSE(L->IsInit());
  Fake->Reset(0);
  L->Init();
  EXPECT_TRUE(L->IsInit());
  EXPECT_EQ(L->LengthLob(), 0);
  L->EnableBuffering();
  L->DisableBuffering();
  // A 4-byte zero for OCI_ATTR_LOBEMPTY on the locator; the buffering
  // calls reach the same locator, which is an empty LOB now.
  EXPECT_EQ(Fake->Log(),
            (std::vector<std::string>{"OCIAttrSet(50,45,&0,0)", "OCILobLocatorIsInit()",
                                      "OCILobLocatorIsInit()", "OCILobGetLength()",
                                      "OCILobEnableBuffering(1)", "OCILobDisableBuffering(1)"}));

  // The library's error reaches the caller as the Oracle error.
  for (const auto& Call : NeedLocator) {
    Fake->Reset(1);
    try {
      Call();
      ADD_FAILURE() << "no error";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), 942);
    }
  }
  Fake->Reset(0);
}

// A LOB call that loses the link goes to the error handling of the
// connection whose session the LOB is of, once the call has unwound; a LOB
// of a session that has ended reports its failure to no connection, not to
// the one that connected again since.
TEST_F(OraLobsClientTest, ALostLinkReachesTheConnectionOfTheLobsSession) {
  int Heard = 0;
  Conn->SetOnError([&](const Exception& E, bool&, bool&, bool&, int, TConnLostCause&) {
    EXPECT_EQ(static_cast<const EOraError&>(E).ErrorCode(), 3113);
    ++Heard;
  });
  TSharedRef<TOraLob> L(new TOraLob(Conn->GetOCISvcCtx()));
  L->AllocLob();
  L->Init();
  const auto LoseTheLink = [&] {
    Fake->Reset(2); // OCILobGetLength, after the locator's test
    Fake->Control<void (*)(int32_t, const char*)>("FakeOciSetError")(
        3113, "ORA-03113: end-of-file on communication channel");
    try {
      L->LengthLob();
      ADD_FAILURE() << "no error";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), 3113);
    }
    Fake->Reset(0);
  };
  LoseTheLink();
  EXPECT_EQ(Heard, 1);
  Conn->Disconnect();
  Conn->Connect(u"");
  LoseTheLink();
  EXPECT_EQ(Heard, 1);
}

// The Direct layer serves no LOB buffering (the entries stay on the stub)
// and takes no attribute of a LOB locator.
TEST(OraLobsDirectTest, InitAndBufferingAreRefusedInDirectMode) {
  TOraDirectSession Session;
  auto Conn = Session.Connect();
  auto Close = ScopeExit([&] { Conn->Disconnect(); });
  TSharedRef<TOraLob> L(new TOraLob(Conn->GetOCISvcCtx()));
  L->AllocLob();
  ExpectThrowsWithMessage<EOCIError>([&] { L->EnableBuffering(); }, u"OCI function is not linked");
  ExpectThrowsWithMessage<EOCIError>([&] { L->DisableBuffering(); }, u"OCI function is not linked");
  try {
    L->Init();
    ADD_FAILURE() << "Init was taken";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 24315);
  }
  EXPECT_FALSE(L->IsInit());
}

} // namespace
} // namespace renovo
