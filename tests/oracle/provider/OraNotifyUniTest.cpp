// Tests of database change notification over the fake client library: the
// subscription's settings as the library receives them, notification trees
// delivered by the library's own thread and handed to the main thread,
// enabling and disabling, the server's deregistration, the statement
// attached by a command, and the refusals before any call.
#include "oracle/provider/OraNotifyUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "platform/MessageQueue.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"

namespace renovo {
namespace {

class OraNotifyUniTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Home = OracleHomes->AddHome(u"fakenotify", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }
  void SetUp() override {
    Fake->Control<void (*)(const char*)>("FakeOciSetBanner")(
        "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production");
    Fake->Reset(0);
  }

  static TObjectPtr<TOCIConnection> Connected(const char16_t* HomeName = u"fakenotify") {
    auto C = MakeObject<TOCIConnection>();
    C->SetProp(prHomeName, Variant(String(HomeName)));
    C->SetUsername(u"scott");
    C->SetPassword(u"tiger");
    C->SetServer(u"orcl");
    C->Connect(u"");
    return C;
  }
  // The subscription calls of the log, in order.
  static std::vector<std::string> SubscriptionLog() {
    std::vector<std::string> Lines;
    for (const std::string& L : Fake->Log())
      if (L.rfind("OCISubscription", 0) == 0 || L.rfind("OCIAttrSet(13,", 0) == 0 ||
          L == "OCIHandleAlloc(13)" || L == "OCIHandleFree(13)" ||
          L.rfind("OCIAttrSet(4,414", 0) == 0)
        Lines.push_back(L);
    return Lines;
  }
  static int Notify(const char* Script) {
    return Fake->Control<int32_t (*)(const char*)>("FakeOciNotify")(Script);
  }
  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
};

// The settings in the order the library receives them; the operations as
// the library's flags (all three: 0); an empty set is refused.
TEST_F(OraNotifyUniTest, RegisterSendsTheSettingsAndOperationFlags) {
  auto C = Connected();
  struct {
    int Bits; // 1 insert, 2 update, 4 delete
    std::string Flags;
  } const Cases[] = {{4, "8"}, {2, "4"}, {5, "10"}, {7, "0"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Flags);
    auto N = MakeObject<TOCIChangeNotification>();
    N->SetProp(prChangeNotificationOperations, Variant(Case.Bits));
    N->SetProp(prChangeNotificationTimeOut, Variant(60));
    N->SetProp(prChangeNotificationPersistent, Variant(true));
    Fake->Reset(0);
    ASSERT_NE(N->GetSubscriptionHandle(C.get()), nullptr);
    EXPECT_TRUE(N->IsActive());
    EXPECT_EQ(SubscriptionLog(),
              (std::vector<std::string>{
                  "OCIHandleAlloc(13)", "OCIAttrSet(13,98,2)", "OCIAttrSet(13,95,callback)",
                  "OCIAttrSet(13,402,1)", "OCIAttrSet(13,403," + Case.Flags + ")",
                  "OCIAttrSet(13,96,ctx)", "OCIAttrSet(13,227,60)", "OCIAttrSet(13,229,0)",
                  "OCIAttrSet(13,225,1)", "OCISubscriptionRegister(1,0)"}));
    Fake->Reset(0);
    N->Unregister(C.get());
    EXPECT_FALSE(N->IsActive());
    EXPECT_EQ(SubscriptionLog(),
              (std::vector<std::string>{"OCISubscriptionUnRegister(0)", "OCIHandleFree(13)"}));
  }
  auto Empty = MakeObject<TOCIChangeNotification>();
  Empty->SetProp(prChangeNotificationOperations, Variant(0));
  Fake->Reset(0);
  ExpectThrowsWithMessage<EOCIError>([&] { Empty->Register(C.get()); },
                                     LoadResString(SChangeNotifyNoOperations));
  EXPECT_TRUE(SubscriptionLog().empty());
}

// A failure at each call of the registration leaves no handle behind.
TEST_F(OraNotifyUniTest, AFailedRegistrationLeavesNothing) {
  auto C = Connected();
  const int LiveBefore = Fake->Live();
  for (int FailAt = 1; FailAt <= 10; ++FailAt) {
    SCOPED_TRACE(FailAt);
    auto N = MakeObject<TOCIChangeNotification>();
    Fake->Reset(FailAt);
    EXPECT_THROW(N->Register(C.get()), Exception);
    EXPECT_FALSE(N->IsActive());
    EXPECT_EQ(Fake->Live(), LiveBefore);
  }
}

// Two notifications from the library's thread reach the handler on the main
// thread in order: tables with their rows and operations, a table flagged
// all-rows without a row list, a query change.
TEST_F(OraNotifyUniTest, NotificationTreesArriveInOrderOnTheMainThread) {
  auto C = Connected();
  auto N = MakeObject<TOCIChangeNotification>();
  std::vector<std::string> Seen;
  N->SetOnChange([&](TChangeNotifyEventType Type, const TNotifyTableChanges* Tables) {
    EXPECT_TRUE(IsMainThread());
    std::string Line = std::to_string(Type);
    for (int I = 0; Tables && I < Tables->GetCount(); ++I) {
      const TNotifyTableChange* T = Tables->Changes(I);
      Line += " " + StringToUtf8(T->TableName()) + ":";
      for (const auto Op : {cnoInsert, cnoUpdate, cnoDelete, cnoAllRows, cnoAlter, cnoDrop})
        Line += T->Operations().Contains(Op) ? "IUDAXR"[Op] : '-';
      if (!T->RowChanges()) {
        Line += " no rows";
        continue;
      }
      for (int R = 0; R < T->RowChanges()->GetCount(); ++R) {
        const TNotifyRowChange* Row = T->RowChanges()->Changes(R);
        Line += " " + StringToUtf8(Row->RowId()) + "/" +
                (Row->Operations().Contains(cnoInsert) ? "I" : "") +
                (Row->Operations().Contains(cnoUpdate) ? "U" : "") +
                (Row->Operations().Contains(cnoDelete) ? "D" : "");
      }
    }
    Seen.push_back(Line);
  });
  N->Register(C.get());
  ASSERT_EQ(Notify("6;SCOTT.EMP:4:AAAA/4,AAAB/8;SCOTT.DEPT:17"), 0);
  ASSERT_EQ(Notify("7;SCOTT.BONUS:2:AAAC/2"), 0);
  ASSERT_EQ(Notify("1"), 0);
  EXPECT_TRUE(Seen.empty()); // nothing on the library's thread
  MessageQueue().ProcessMessages();
  EXPECT_EQ(Seen,
            (std::vector<std::string>{"6 SCOTT.EMP:-U---- AAAA/U AAAB/D SCOTT.DEPT:---AX- no rows",
                                      "7 SCOTT.BONUS:I----- AAAC/I", "1"}));
}

// A notification queued for an object freed before the main thread took it
// is dropped (nothing runs, nothing leaks).
TEST_F(OraNotifyUniTest, AFreedSubscriptionDropsItsQueuedNotification) {
  auto C = Connected();
  int Calls = 0;
  {
    auto N = MakeObject<TOCIChangeNotification>();
    N->SetOnChange([&](TChangeNotifyEventType, const TNotifyTableChanges*) { ++Calls; });
    N->Register(C.get());
    ASSERT_EQ(Notify("6;T:2:AAAA/2"), 0);
  }
  EXPECT_NE(Notify("6;T:2:AAAA/2"), 0); // unregistered: nothing to call
  MessageQueue().ProcessMessages();
  EXPECT_EQ(Calls, 0);
}

// Disabling while not registered only records the flag; registering does
// not disable. Registered, each switch calls the library once.
TEST_F(OraNotifyUniTest, EnablingAndDisabling) {
  auto C = Connected();
  auto N = MakeObject<TOCIChangeNotification>();
  N->SetProp(prChangeNotification, Variant(false));
  EXPECT_FALSE(N->Enabled());
  N->Register(C.get());
  EXPECT_FALSE(Fake->Logged("OCISubscriptionDisable(0)"));
  Fake->Reset(0);
  N->SetProp(prChangeNotification, Variant(true));
  N->SetProp(prChangeNotification, Variant(true));
  N->SetProp(prChangeNotification, Variant(false));
  EXPECT_EQ(SubscriptionLog(),
            (std::vector<std::string>{"OCISubscriptionEnable(0)", "OCISubscriptionDisable(0)"}));
  EXPECT_THROW(N->SetProp(prDirectPath, Variant(true)), EAssertionFailed);
}

// A command attaches its statement to the subscription, registering it on
// first use; after the server's deregistration (a time-out) the object is
// inactive and the next command registers again. A disabled subscription
// attaches nothing.
TEST_F(OraNotifyUniTest, CommandsAttachAndRegisterAgainAfterDeregistration) {
  auto C = Connected();
  auto N = MakeObject<TOCIChangeNotification>();
  auto Prepare = [&] {
    auto Cmd = MakeObject<TOCICommand>();
    Cmd->SetConnection(C.get());
    Cmd->SetChangeNotification(N.get());
    Cmd->SetSQL(u"SELECT * FROM EMP");
    Cmd->Prepare();
    Cmd->Unprepare();
  };
  Prepare();
  EXPECT_EQ(SubscriptionLog().back(), "OCIAttrSet(4,414,h13)");
  EXPECT_TRUE(Fake->Logged("OCISubscriptionRegister(1,0)"));
  Fake->Reset(0);
  Prepare();
  EXPECT_EQ(SubscriptionLog(), std::vector<std::string>{"OCIAttrSet(4,414,h13)"});
  int Deregs = 0;
  N->SetOnChange([&](TChangeNotifyEventType Type, const TNotifyTableChanges* Tables) {
    Deregs += Type == cneDereg && !Tables;
  });
  ASSERT_EQ(Notify("5"), 0);
  EXPECT_FALSE(N->IsActive());
  MessageQueue().ProcessMessages();
  EXPECT_EQ(Deregs, 1);
  Fake->Reset(0);
  Prepare();
  EXPECT_TRUE(N->IsActive());
  EXPECT_TRUE(Fake->Logged("OCISubscriptionRegister(1,0)"));
  N->SetProp(prChangeNotification, Variant(false));
  Fake->Reset(0);
  Prepare();
  EXPECT_TRUE(SubscriptionLog().empty());
}

// The refusals, each before any call of the library: Direct mode, and a
// server below 10.2 with a newer client.
TEST_F(OraNotifyUniTest, RefusedBeforeAnyCall) {
  auto N = MakeObject<TOCIChangeNotification>();
  auto Direct = MakeObject<TOCIConnection>();
  Direct->SetProp(prDirect, Variant(true));
  Fake->Reset(0);
  ExpectThrowsWithMessage<EOCIError>([&] { N->Register(Direct.get()); },
                                     LoadResString(SChangeNotifyDirect));
  EXPECT_TRUE(Fake->Log().empty());
  Fake->Control<void (*)(const char*)>("FakeOciSetBanner")(
      "Oracle Database 10g Enterprise Edition Release 10.1.0.2.0 - Production");
  auto Old = Connected();
  Fake->Reset(0);
  ExpectThrowsWithMessage<EOCIError>([&] { N->Register(Old.get()); },
                                     LoadResString(SChangeNotifyNeedsServer102));
  EXPECT_TRUE(SubscriptionLog().empty());
  EXPECT_FALSE(N->IsActive());
}

// A client below 10.2 is refused before any call of the subscription
// entries (the library reports its version when a home is first used).
TEST_F(OraNotifyUniTest, AClientBelow102IsRefused) {
  auto SetVersion = Fake->Control<void (*)(int, int)>("FakeOciSetVersion");
  SetVersion(10, 1);
  TOracleHome* Old = OracleHomes->AddHome(u"fakenotify101", Fake->HomeDir());
  auto Restore = ScopeExit([&] {
    Old->Release();
    SetVersion(19, 3);
  });
  auto C = Connected(u"fakenotify101");
  ASSERT_EQ(C->GetOCISvcCtx()->Home()->OCIVersion(), 10100);
  auto N = MakeObject<TOCIChangeNotification>();
  Fake->Reset(0);
  ExpectThrowsWithMessage<EOCIError>([&] { N->Register(C.get()); },
                                     LoadResString(SChangeNotifyNeedsOCI102));
  EXPECT_TRUE(SubscriptionLog().empty());
  EXPECT_FALSE(N->IsActive());
}

} // namespace
} // namespace renovo
