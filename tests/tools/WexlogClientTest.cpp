// tests/tools/WexlogClientTest.cpp - the monitoring tool's client against a
// loopback receiver that decodes the stream: what each connection carries,
// reconnecting, the ring, producers on several threads, and the faults that
// must not stop monitoring or hang the process.
#include "tools/WexlogClient.h"

#include "WexlogTestSupport.h"

#include "platform/Process.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"
#include "testing/TestUtils.h"
#include "tools/ToolsInitPrivate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace renovo {
namespace {

constexpr int32_t Closed = TWexlogReceiver::ClosedType;

std::unique_ptr<TWexlog> MakeClient(int Port, THandledLog& Log, const String& Host = u"127.0.0.1") {
  auto W = std::make_unique<TWexlog>();
  W->SetCaption(u"Tallis");
  W->SetHost(Host);
  W->SetPort(Port);
  W->SetOnMessageHandled(Log.Handler());
  return W;
}

TMonitorEvent Event(int32_t Type, const String& Description) {
  TMonitorEvent E;
  E.EventType = Type;
  E.Description = Description;
  return E;
}

template <class T>
const T& As(const TReceivedItem& Item) {
  return dynamic_cast<const T&>(*Item.Msg);
}

// The descriptions of the start messages received, in order.
std::vector<String> StartDescriptions(const std::vector<TReceivedItem>& Items) {
  std::vector<String> Out;
  for (const TReceivedItem& Item : Items)
    if (Item.Type == WexlogMsgEventStart)
      Out.push_back(As<TEventStartMessage>(Item).Description);
  return Out;
}

// Queues one start message and waits until the send thread has handled it;
// whether it was sent.
class TSender {
public:
  TSender(TWexlog& W, THandledLog& Log) : FW(W), FLog(Log) {}
  bool Send(const String& Description) {
    TMonitorEvent E = Event(16, Description);
    FW.SendEventStart(E);
    return Handled();
  }
  bool Finish() {
    FW.Finish();
    return Handled();
  }

private:
  bool Handled() {
    ++FCount;
    EXPECT_TRUE(FLog.WaitForCount(FCount));
    return FLog.Items().back().Sent;
  }
  TWexlog& FW;
  THandledLog& FLog;
  size_t FCount = 0;
};

TEST(WexlogClientTest, ConnectionStartsWithStartupAndProbesPrecedeMessages) {
  TWexlogReceiver Receiver;
  THandledLog Log;
  auto W = MakeClient(Receiver.Port(), Log);
  W->Startup();
  TMonitorEvent First = Event(10, u"SQL Execute: SELECT 1\r\n");
  First.SQL = u"SELECT 1";
  W->SendEventStart(First);
  TMonitorEvent Second = First;
  W->SendEventStart(Second);
  EXPECT_EQ(First.EventID, 1u);
  EXPECT_EQ(Second.EventID, 2u);
  // EventID 0 stands for the last identifier handed out.
  TMonitorEvent Anonymous = Event(10, u"");
  Anonymous.Failed = true;
  Anonymous.ErrorText = u"failed";
  W->SendEventEnd(Anonymous);
  W->SendEventEnd(First);
  W->Finish();

  ASSERT_TRUE(Receiver.WaitUntil([](const std::vector<TReceivedItem>& Items) {
    return !Items.empty() && Items.back().Type == Closed;
  }));
  // Two probes before every message but the finish message, which follows
  // the first probe only and closes the connection.
  const std::vector<int32_t> Want = {2, 6, 6, 4, 6, 6, 4, 6, 6, 5, 6, 6, 5, 6, 1, Closed};
  EXPECT_EQ(Receiver.Types(), Want);
  const auto Items = Receiver.Items();
  ASSERT_EQ(Items.size(), Want.size());
  for (const TReceivedItem& Item : Items)
    EXPECT_EQ(Item.Connection, 1);

  String Program;
  ASSERT_EQ(ProcessServices().ProgramFileName(Program), 0);
  const auto& Startup = As<TStartupMessage>(Items[0]);
  EXPECT_EQ(uint32_t(Startup.ProcessId), ProcessServices().ProcessId());
  EXPECT_EQ(Startup.EventType, 0);
  EXPECT_EQ(StringToUtf8(Startup.Description), "Tallis monitoring is started");
  EXPECT_EQ(StringToUtf8(Startup.ExeName), StringToUtf8(Program));

  EXPECT_EQ(As<TEventStartMessage>(Items[3]).EventID, 1);
  EXPECT_EQ(StringToUtf8(As<TEventStartMessage>(Items[3]).SQL), "SELECT 1");
  EXPECT_EQ(As<TEventStartMessage>(Items[6]).EventID, 2);
  const auto& AnonymousEnd = As<TEventEndMessage>(Items[9]);
  EXPECT_EQ(AnonymousEnd.EventID, 2);
  EXPECT_EQ(AnonymousEnd.Failed, 1);
  EXPECT_EQ(StringToUtf8(AnonymousEnd.ErrorText), "failed");
  EXPECT_EQ(As<TEventEndMessage>(Items[12]).EventID, 1);
  const auto& Finish = As<TEventMessage>(Items[14]);
  EXPECT_EQ(Finish.ProcessId, Startup.ProcessId);
  EXPECT_EQ(Finish.EventType, 1);
  EXPECT_EQ(StringToUtf8(Finish.Description), "Tallis monitoring is finished");

  ASSERT_TRUE(Log.WaitForCount(6));
  for (const auto& H : Log.Items())
    EXPECT_TRUE(H.Sent);
}

TEST(WexlogClientTest, ReconnectsOncePerIntervalWithAFreshStartup) {
  TManualClock Clock;
  TWexlogReceiver Receiver;
  TWexlogSockets Sockets(Receiver.Port());
  TSocketServicesScope Scope(&Sockets);
  THandledLog Log;
  auto W = MakeClient(Receiver.Port(), Log);
  W->SetReconnectTimeout(1000);
  TSender S(*W, Log);

  // No Startup call: the first message on a connection still follows it.
  ASSERT_TRUE(S.Send(u"one"));
  ASSERT_TRUE(Receiver.WaitForCount(2));
  EXPECT_EQ(Receiver.Types(), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(Sockets.Connects(), 1);

  Receiver.Stop();
  // A probe or a write finds the link gone; what went into the dead
  // connection before that is lost.
  for (int Tries = 0; S.Send(u"lost"); ++Tries)
    ASSERT_LT(Tries, 10);
  // The next message at the latest tries a connect, which fails and starts
  // the interval: no further attempt within it, listening or not.
  EXPECT_FALSE(S.Send(u"down"));
  const int Attempts = Sockets.Connects();
  EXPECT_LE(Attempts, 3);
  EXPECT_FALSE(S.Send(u"down"));
  Receiver.Restart();
  EXPECT_FALSE(S.Send(u"early"));
  EXPECT_EQ(Sockets.Connects(), Attempts);

  // A finish message while the link is down is discarded without a connect,
  // even with the interval over.
  Clock.Advance(1000);
  EXPECT_FALSE(S.Finish());
  EXPECT_EQ(Sockets.Connects(), Attempts);

  ASSERT_TRUE(S.Send(u"two"));
  EXPECT_EQ(Sockets.Connects(), Attempts + 1);
  ASSERT_TRUE(Receiver.WaitForCount(4));
  const auto Items = Receiver.Items();
  ASSERT_EQ(Items.size(), 4u);
  EXPECT_EQ(Items[2].Connection, 2);
  ASSERT_EQ(Items[2].Type, WexlogMsgStartup);
  const auto& Before = As<TStartupMessage>(Items[0]);
  const auto& After = As<TStartupMessage>(Items[2]);
  EXPECT_EQ(After.ProcessId, Before.ProcessId);
  EXPECT_TRUE(After.Description == Before.Description);
  EXPECT_TRUE(After.ExeName == Before.ExeName);
  ASSERT_EQ(Items[3].Type, WexlogMsgEventStart);
  EXPECT_EQ(StringToUtf8(As<TEventStartMessage>(Items[3]).Description), "two");
}

TEST(WexlogClientTest, NothingListeningDiscardsWithOneConnectPerInterval) {
  TManualClock Clock;
  const int Port = UnusedPort();
  TWexlogSockets Sockets(Port);
  TSocketServicesScope Scope(&Sockets);
  THandledLog Log;
  auto W = MakeClient(Port, Log);
  TSender S(*W, Log);
  for (int I = 0; I < 5; ++I)
    EXPECT_FALSE(S.Send(u"discarded"));
  EXPECT_EQ(Sockets.Connects(), 1);
  Clock.Advance(TSocketMessagePacker::DefaultReconnectTimeout - 1);
  EXPECT_FALSE(S.Send(u"discarded"));
  EXPECT_EQ(Sockets.Connects(), 1);
  Clock.Advance(1);
  EXPECT_FALSE(S.Send(u"discarded"));
  EXPECT_EQ(Sockets.Connects(), 2);
}

TEST(WexlogClientTest, LongSqlTextArrivesWholeAcrossFlushes) {
  TWexlogReceiver Receiver;
  THandledLog Log;
  auto W = MakeClient(Receiver.Port(), Log);
  TMonitorEvent E = Event(10, u"SQL Execute");
  E.SQL = u"SELECT '" + String(19995, u'\u00E9') + u"';"; // 40000 bytes of UTF-8
  ASSERT_EQ(StringToUtf8(E.SQL).size(), 40000u);
  E.Params = {{u"P", u"String", u"IN", String(5000, u'\u20AC')}};
  W->SendEvent(E);
  ASSERT_TRUE(Receiver.WaitForCount(5));
  EXPECT_EQ(Receiver.Types(), (std::vector<int32_t>{2, 4, 6, 6, 5}));
  const auto Items = Receiver.Items();
  EXPECT_TRUE(As<TEventStartMessage>(Items[1]).SQL == E.SQL);
  EXPECT_TRUE(As<TEventStartMessage>(Items[1]).Params == E.Params);
  EXPECT_TRUE(As<TEventEndMessage>(Items[4]).Params == E.Params);
}

TEST(WexlogClientTest, RingHoldsThousandMessagesAndDropsTheNext) {
  TWexlogReceiver Receiver;
  THandledLog Log;
  Log.Hold();
  auto W = MakeClient(Receiver.Port(), Log);
  TMonitorEvent E = Event(16, u"0");
  W->SendEventStart(E);
  ASSERT_TRUE(Log.WaitHeld()); // the thread holds message 0 in its slot
  for (int I = 1; I < 1000; ++I) {
    E.Description = IntToStr(I);
    W->SendEventStart(E);
  }
  E.Description = u"dropped";
  W->SendEventStart(E);
  Log.Release();
  // Once the next message is handled, the held one's slot is free again.
  ASSERT_TRUE(Log.WaitForCount(2));
  E.Description = u"after";
  W->SendEventStart(E);

  ASSERT_TRUE(Log.WaitForCount(1001));
  ASSERT_TRUE(Receiver.WaitUntil([](const std::vector<TReceivedItem>& Items) {
    const auto D = StartDescriptions(Items);
    return !D.empty() && D.back() == u"after";
  }));
  const auto D = StartDescriptions(Receiver.Items());
  ASSERT_EQ(D.size(), 1001u);
  for (int I = 0; I < 1000; ++I)
    EXPECT_EQ(StringToUtf8(D[size_t(I)]), StringToUtf8(IntToStr(I)));
  EXPECT_EQ(Log.Count(), 1001u);
}

// Runs Body on Threads threads at once; each gets its index.
void OnThreads(int Threads, const std::function<void(int)>& Body) {
  std::atomic<int> Ready{0};
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      ++Ready;
      while (Ready.load() < Threads)
        std::this_thread::yield();
      Body(T);
    });
  for (auto& P : Pool)
    P.join();
}

TEST(WexlogClientTest, ProducersOnSeveralThreadsLoseNothingButDroppedMessages) {
  constexpr int Threads = 4;
  // Running freely: 800 messages never fill the ring, so all arrive, and the
  // end messages pair with the start messages' identifiers.
  {
    TWexlogReceiver Receiver;
    THandledLog Log;
    auto W = MakeClient(Receiver.Port(), Log);
    OnThreads(Threads, [&](int) {
      for (int I = 0; I < 100; ++I) {
        TMonitorEvent E = Event(10, u"x");
        W->SendEvent(E);
      }
    });
    ASSERT_TRUE(Log.WaitForCount(800));
    ASSERT_TRUE(Receiver.WaitUntil([](const std::vector<TReceivedItem>& Items) {
      return std::count_if(Items.begin(), Items.end(), [](const TReceivedItem& I) {
               return I.Type == WexlogMsgEventStart || I.Type == WexlogMsgEventEnd;
             }) == 800;
    }));
    std::multiset<int32_t> Starts, Ends;
    for (const TReceivedItem& Item : Receiver.Items()) {
      if (Item.Type == WexlogMsgEventStart)
        Starts.insert(As<TEventStartMessage>(Item).EventID);
      else if (Item.Type == WexlogMsgEventEnd)
        Ends.insert(As<TEventEndMessage>(Item).EventID);
    }
    EXPECT_EQ(std::set<int32_t>(Starts.begin(), Starts.end()).size(), 400u);
    EXPECT_EQ(*Starts.begin(), 1);
    EXPECT_EQ(*Starts.rbegin(), 400);
    EXPECT_TRUE(Starts == Ends);
  }
  // Held: of 1600 messages exactly 999 find a slot beside the held one.
  {
    TWexlogReceiver Receiver;
    THandledLog Log;
    Log.Hold();
    auto W = MakeClient(Receiver.Port(), Log);
    TMonitorEvent Held = Event(16, u"held");
    W->SendEventStart(Held);
    ASSERT_TRUE(Log.WaitHeld());
    std::vector<std::vector<uint32_t>> Assigned(Threads);
    OnThreads(Threads, [&](int T) {
      for (int I = 0; I < 400; ++I) {
        TMonitorEvent E = Event(16, u"x");
        W->SendEventStart(E);
        Assigned[size_t(T)].push_back(E.EventID);
      }
    });
    Log.Release();
    ASSERT_TRUE(Log.WaitForCount(2));
    TMonitorEvent After = Event(16, u"after");
    W->SendEventStart(After);
    ASSERT_TRUE(Log.WaitForCount(1001));
    ASSERT_TRUE(Receiver.WaitUntil([](const std::vector<TReceivedItem>& Items) {
      const auto D = StartDescriptions(Items);
      return !D.empty() && D.back() == u"after";
    }));
    EXPECT_EQ(Log.Count(), 1001u);

    std::set<uint32_t> AllAssigned;
    for (const auto& A : Assigned)
      AllAssigned.insert(A.begin(), A.end());
    EXPECT_EQ(AllAssigned.size(), 1600u);
    std::set<int32_t> Received;
    size_t Count = 0;
    for (const TReceivedItem& Item : Receiver.Items())
      if (Item.Type == WexlogMsgEventStart && As<TEventStartMessage>(Item).Description == u"x") {
        ++Count;
        const int32_t Id = As<TEventStartMessage>(Item).EventID;
        Received.insert(Id);
        EXPECT_EQ(AllAssigned.count(uint32_t(Id)), 1u);
      }
    EXPECT_EQ(Count, 999u);
    EXPECT_EQ(Received.size(), 999u);
  }
}

// Errors that are not socket errors count as failed connects: the message is
// discarded, the interval applies, and monitoring goes on once the cause is
// gone.
TEST(WexlogClientTest, FaultsOfTheConnectDoNotStopMonitoring) {
  const struct {
    const char* Name;
    TWexlogSockets::TFault Fault;
  } Cases[] = {
      {"the resolver finds no host", TWexlogSockets::fResolveFails},
      {"the resolver raises", TWexlogSockets::fResolveRaises},
      {"tuning the new socket fails", TWexlogSockets::fTuningFails},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TManualClock Clock;
    TWexlogReceiver Receiver;
    TWexlogSockets Sockets(Receiver.Port());
    TSocketServicesScope Scope(&Sockets);
    THandledLog Log;
    auto W = MakeClient(Receiver.Port(), Log, TWexlogSockets::FaultHost);
    TSender S(*W, Log);
    Sockets.SetFault(C.Fault);
    EXPECT_FALSE(S.Send(u"lost"));
    EXPECT_FALSE(S.Send(u"lost"));
    EXPECT_EQ(Sockets.Resolves(), 1);
    Sockets.SetFault(TWexlogSockets::fNone);
    EXPECT_FALSE(S.Send(u"early"));
    EXPECT_EQ(Sockets.Resolves(), 1);
    Clock.Advance(TSocketMessagePacker::DefaultReconnectTimeout);
    ASSERT_TRUE(S.Send(u"kept"));
    ASSERT_TRUE(Receiver.WaitUntil([](const std::vector<TReceivedItem>& Items) {
      const auto D = StartDescriptions(Items);
      return !D.empty() && D.back() == u"kept";
    }));
    const auto Items = Receiver.Items();
    ASSERT_GE(Items.size(), 2u);
    EXPECT_EQ(Items[Items.size() - 2].Type, WexlogMsgStartup);
    EXPECT_EQ(StartDescriptions(Items).size(), 1u);
  }
}

TEST(WexlogClientTest, ThreadsCallingGetWexlogFirstGetOneClient) {
  for (int Round = 0; Round < 20; ++Round) {
    FreeWexlog();
    TWexlog* Got[4] = {};
    OnThreads(4, [&](int T) { Got[T] = GetWexlog(); });
    ASSERT_NE(Got[0], nullptr);
    for (TWexlog* G : Got)
      EXPECT_EQ(G, Got[0]);
    EXPECT_EQ(GetWexlog(), Got[0]);
  }
  FreeWexlog();
}

// A tool that stops reading: the send time-out (500 ms taken as one second)
// ends blocked sends, and destruction aborts the link after its bounded wait
// instead of sending on through what is queued.
TEST(WexlogClientTest, StalledReceiverDoesNotHangDestruction) {
  TWexlogReceiver Receiver(/*Stalled=*/true);
  TWexlogSockets Sockets(Receiver.Port());
  TSocketServicesScope Scope(&Sockets);
  THandledLog Log;
  auto W = MakeClient(Receiver.Port(), Log);
  W->SetSendTimeout(500);
  TMonitorEvent E = Event(10, u"SQL Execute");
  E.SQL = String(40000, u'x');
  W->SendEventStart(E);
  ASSERT_TRUE(Log.WaitForCount(1));
  EXPECT_TRUE(Log.Items()[0].Sent);
  EXPECT_EQ(Sockets.LastSendTimeout(), 1000);
  // 16 MB, more than the connection's buffers hold.
  for (int I = 0; I < 400; ++I)
    W->SendEventStart(E);
  W.reset();
  // Every message was handled: sent, lost to the stall, or discarded.
  const auto Handled = Log.Items();
  EXPECT_EQ(Handled.size(), 401u);
  EXPECT_TRUE(std::any_of(Handled.begin(), Handled.end(), [](const auto& H) { return !H.Sent; }));
}

// A client freed before its send thread ran: the stop comes first and the
// thread skips its body, yet its end is seen and the free returns, round
// after round (the watchdog turns a hang into a failure).
TEST(WexlogClientTest, FreedBeforeItsSendThreadRanReturnsAtOnce) {
  TThread::SetStartHold(
      [](const TThread& T) { return dynamic_cast<const TEventSendThread*>(&T) != nullptr; });
  auto Release = ScopeExit([] { TThread::SetStartHold(nullptr); });
  THandledLog Log;
  TWatchdog Watchdog(EventWaitMs, "freeing clients whose send thread never ran");
  for (int Round = 0; Round < 100; ++Round) {
    auto W = MakeClient(/*Port=*/1, Log);
    W->Startup();
    TMonitorEvent E = Event(10, u"SQL Execute");
    W->SendEvent(E);
    W.reset();
  }
  EXPECT_TRUE(Log.Items().empty()); // no thread body ran
}

} // namespace
} // namespace renovo
