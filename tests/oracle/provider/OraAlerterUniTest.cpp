// The Oracle alerter against the test server in Direct mode: DBMS_ALERT
// events delivered at commit, the alerter's own events, time-outs, pipes
// of typed items, stopping a blocked wait without committing, and a freed
// alerter's pending event. Every wait is on the main thread's queue or an
// event, bounded by EventWaitMs.
#include "oracle/provider/OraAlerterUni.h"

#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/Threads.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"
#include "tests/oracle/provider/OraPumpMessages.h"

namespace renovo {
namespace {

using TEvents = std::vector<std::pair<std::string, std::string>>;

class OraAlerterUniTest : public ::testing::Test {
protected:
  void SetUp() override {
    Main = Session.Connect();
    Other = Session.Connect();
  }

  // An alerter of the main connection for Names, recording what reaches
  // the main thread.
  TObjectPtr<TOCIAlerter> NewAlerter(std::initializer_list<const char16_t*> Names,
                                     TEventType Type = _etAlert) {
    TObjectPtr<TOCIAlerter> A(new TOCIAlerter());
    A->SetConnection(Main.get());
    A->SetProp(prAlerterEventType, Variant(static_cast<int>(Type)));
    for (const char16_t* N : Names)
      A->EventNames()->Add(N);
    A->SetOnEvent([this](const String& Name, const String& Message) {
      Events.emplace_back(StringToUtf8(Name), StringToUtf8(Message));
      OnMain = OnMain && IsMainThread();
    });
    A->SetOnError([this](const Exception& E) { Errors.push_back(StringToUtf8(E.Message())); });
    return A;
  }

  static void Run(TOCIConnection* C, const String& SQL) {
    TCRCommand* Cmd = C->GetCommand();
    Cmd->SetSQL(SQL);
    Cmd->Execute();
    C->ReleaseCommand(Cmd);
  }
  static void Commit(TOCIConnection* C) { C->GetInternalTransaction()->Commit(); }
  // A signal from the other connection, committed.
  void Signal(const char* Name, const char* Message) {
    Run(Other.get(), Utf8ToString(std::string("begin DBMS_ALERT.Signal('") + Name + "', '" +
                                  Message + "'); end;"));
    Commit(Other.get());
  }
  bool WaitEvents(size_t N) {
    return PumpUntil([&] { return Events.size() >= N; });
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Main, Other;
  TEvents Events;
  std::vector<std::string> Errors;
  bool OnMain = true;
};

TEST_F(OraAlerterUniTest, AnAlertArrivesOnceAtCommitOnTheMainThread) {
  auto A = NewAlerter({u"EV1"});
  A->Start();
  ASSERT_TRUE(A->IsActive());
  // Rolled back: never delivered.
  Run(Other.get(), u"begin DBMS_ALERT.Signal('EV1', 'lost'); end;");
  Other->GetInternalTransaction()->Rollback();
  Signal("EV1", "m1");
  ASSERT_TRUE(WaitEvents(1));
  Signal("ev1", "m2"); // names compare in upper case
  ASSERT_TRUE(WaitEvents(2));
  A->Stop();
  EXPECT_EQ(Events, (TEvents{{"EV1", "m1"}, {"EV1", "m2"}}));
  EXPECT_TRUE(OnMain);
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(A->IsActive());
}

// With SelfEvents off the alerter's own signal is swallowed once; the same
// message from another session is delivered. A name holding a quote goes
// into the register and remove blocks as a literal.
TEST_F(OraAlerterUniTest, OwnEventsAreSwallowedOnceAndQuotedNamesWork) {
  Main->SetProp(prAutoCommit, Variant(true));
  auto A = NewAlerter({u"EV1", u"it's"});
  A->SetProp(prAlerterSelfEvents, Variant(false));
  A->Start();
  A->SendEvent(u"EV1", u"self");
  // Waited for after the own signal (alerts come oldest first).
  Signal("it''s", "marker");
  ASSERT_TRUE(WaitEvents(1));
  Signal("EV1", "self");
  ASSERT_TRUE(WaitEvents(2));
  A->Stop();
  EXPECT_EQ(Events, (TEvents{{"IT'S", "marker"}, {"EV1", "self"}}));
}

TEST_F(OraAlerterUniTest, TimeOutsContinuePauseOrStop) {
  // Continue once, then stop (interval 0) without an error.
  {
    auto A = NewAlerter({u"EV1"});
    A->SetProp(prAlerterTimeOut, Variant(1));
    int TimeOuts = 0;
    A->SetOnTimeOut([&](bool& Continue) { Continue = ++TimeOuts == 1; });
    A->Start();
    EXPECT_EQ(A->WaitTimeOut(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !A->IsActive(); }));
    EXPECT_EQ(TimeOuts, 2);
    EXPECT_TRUE(Errors.empty());
  }
  // Not continued with an interval: it pauses, then listens again.
  {
    auto A = NewAlerter({u"EV1"});
    A->SetProp(prAlerterTimeOut, Variant(1));
    A->SetProp(prAlerterInterval, Variant(1));
    int TimeOuts = 0;
    A->SetOnTimeOut([&](bool&) { ++TimeOuts; });
    A->Start();
    ASSERT_TRUE(PumpUntil([&] { return TimeOuts == 2; }));
    EXPECT_TRUE(A->IsActive());
    A->Stop();
  }
  // -1 waits DBMS_ALERT's longest time.
  auto A = NewAlerter({u"EV1"});
  A->Start();
  EXPECT_EQ(A->WaitTimeOut(), 86400000);
  A->Stop();
}

// Stop while the thread waits in the server ends within about a second and
// commits nothing of the application's.
TEST_F(OraAlerterUniTest, StopEndsABlockedWaitWithoutCommitting) {
  Run(Main.get(), u"CREATE TABLE T (A NUMBER)");
  auto A = NewAlerter({u"EV1"});
  A->Start();
  Run(Main.get(), u"INSERT INTO T VALUES (1)");
  const uint64_t Start = Clock().TickCount64();
  A->Stop();
  EXPECT_LT(Clock().TickCount64() - Start, 3000u);
  TCRCommand* Count = Other->GetCommand();
  Count->SetSQL(u"begin SELECT COUNT(*) INTO :N FROM T; end;");
  TParamDesc* N = Count->Params()->GetItems(0);
  N->SetDataType(dtInt32);
  N->SetParamType(pdOutput);
  Count->Execute();
  EXPECT_EQ(N->GetValue().AsInteger(), 0);
  Other->ReleaseCommand(Count);
  Main->GetInternalTransaction()->Rollback();
  // Started again, it listens again.
  A->Start();
  Signal("EV1", "again");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events, (TEvents{{"EV1", "again"}}));
}

// Stopped or freed before its listen thread ran: the thread's end is seen
// although it never listened, and the stop returns at once; the alerter
// listens again when started again.
TEST_F(OraAlerterUniTest, StoppedBeforeItsThreadRanEndsAtOnce) {
  TThread::SetStartHold(
      [](const TThread& T) { return dynamic_cast<const TOCIAlerterListenThread*>(&T) != nullptr; });
  auto Release = ScopeExit([] { TThread::SetStartHold(nullptr); });
  TWatchdog Hang(EventWaitMs, "stopping alerters whose thread never ran");
  auto A = NewAlerter({u"EV1"});
  for (int Round = 0; Round < 5; ++Round) {
    A->Start();
    A->Stop();
  }
  A->Start();
  A.reset();
  TThread::SetStartHold(nullptr);
  A = NewAlerter({u"EV1"});
  A->Start();
  Signal("EV1", "heard");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events, (TEvents{{"EV1", "heard"}}));
}

// A pipe message of a number, a text and a date arrives as three events of
// the first name, in order; a message sent to the second name is not
// listened to.
TEST_F(OraAlerterUniTest, APipeMessageArrivesItemByItem) {
  auto A = NewAlerter({u"P1", u"P2"}, _etPipe);
  A->Start();
  A->PackMessage(Variant(u"not heard"));
  A->SendPipeMessage(u"P2");
  A->PackMessage(Variant(42));
  A->PackMessage(Variant(u"abc"));
  const TDateTime Date = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 6, 0);
  A->PackMessage(Variant::FromDate(Date));
  A->SendPipeMessage(u"");
  ASSERT_TRUE(WaitEvents(3));
  A->SendEvent(u"", u"plain");
  ASSERT_TRUE(WaitEvents(4));
  A->Stop();
  ASSERT_EQ(Events.size(), 4u);
  EXPECT_EQ(Events[0], (std::pair<std::string, std::string>{"P1", "42"}));
  EXPECT_EQ(Events[1].second, "abc");
  EXPECT_EQ(Events[2].second, StringToUtf8(DateTimeToStr(Date)));
  EXPECT_EQ(Events[3].second, "plain");
  for (const auto& E : Events)
    EXPECT_EQ(E.first, "P1");
}

// Freed with its event posted and not yet handled: nothing is delivered,
// and nothing of the event is left behind.
TEST_F(OraAlerterUniTest, AFreedAlerterDeliversNothing) {
  auto A = NewAlerter({u"EV1"});
  A->Start();
  Signal("EV1", "pending");
  ASSERT_TRUE(MessageQueue().WaitForMessages(EventWaitMs));
  A.reset();
  MessageQueue().ProcessMessages();
  EXPECT_TRUE(Events.empty());
}

// Without the grant on DBMS_ALERT the server refuses the register block
// (ORA-06550): the error keeps its number and says which grant is missing,
// and the alerter stays inactive.
TEST(OraAlerterUniGrantTest, AMissingGrantIsExplained) {
  TOraDirectSession Refusing({}, "answer prefix begin DBMS_ALERT.Register\n"
                                 "error 6550 line 2, column 3: PLS-00201: identifier "
                                 "'DBMS_ALERT' must be declared\n");
  auto Main = Refusing.Connect();
  TObjectPtr<TOCIAlerter> A(new TOCIAlerter());
  A->SetConnection(Main.get());
  A->EventNames()->Add(u"EV1");
  try {
    A->Start();
    ADD_FAILURE() << "no grant error";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 6550);
    EXPECT_EQ(StringToUtf8(E.Message()),
              "Please execute GRANT EXECUTE ON DBMS_ALERT TO scott as SYS\r\r"
              "ORA-06550: line 2, column 3: PLS-00201: identifier 'DBMS_ALERT' must be declared");
  }
  EXPECT_FALSE(A->IsActive());
}

} // namespace
} // namespace renovo
