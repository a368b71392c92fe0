// Tests of locks, events, interlocked counters, threads and the main thread's
// queue. Nothing asserts on timing beyond "timed out"; every wait for another
// thread is bounded (EventWaitMs), and a step that could only hang on a fault
// runs under a watchdog, so a broken thread fails the case instead of
// hanging the suite.
#include "rtl/Threads.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "rtl/ScopeExit.h"
#include "rtl/SyncObjs.h"
#include "testing/TestUtils.h"

#include <atomic>
#include <thread>
#include <vector>

namespace renovo {
namespace {

// Runs a function as its Execute.
class TFuncThread : public TThread {
public:
  explicit TFuncThread(std::function<void(TFuncThread&)> Body) : FBody(std::move(Body)) {}
  ~TFuncThread() override {
    Terminate();
    if (Started() && !FreeOnTerminate())
      WaitFor();
  }
  using TThread::Queue;
  using TThread::SetReturnValue;
  using TThread::Synchronize;

protected:
  void Execute() override { FBody(*this); }

private:
  std::function<void(TFuncThread&)> FBody;
};

// Runs Serve until Done holds, at most EventWaitMs.
void ServeUntil(const std::function<bool()>& Done, const std::function<void()>& Serve) {
  const uint64_t Deadline = Clock().TickCount64() + EventWaitMs;
  while (!Done()) {
    ASSERT_LT(Clock().TickCount64(), Deadline) << "the worker did not finish";
    Serve();
  }
}

TEST(ThreadsTest, CriticalSectionIsRecursiveAndExclusive) {
  TCriticalSection Lock;
  Lock.Enter();
  ASSERT_TRUE(Lock.TryEnter()); // the holder may enter again
  std::atomic<int> OtherGot{-1};
  auto TryFromOther = [&] {
    TFuncThread T([&](TFuncThread&) {
      OtherGot = Lock.TryEnter();
      if (OtherGot)
        Lock.Leave();
    });
    T.Start();
    T.WaitFor();
    return OtherGot.load();
  };
  EXPECT_EQ(TryFromOther(), 0);
  Lock.Leave();
  EXPECT_EQ(TryFromOther(), 0); // entered twice, left once: still held
  Lock.Leave();
  EXPECT_EQ(TryFromOther(), 1);
}

TEST(ThreadsTest, InterlockedCountersLoseNoStep) {
  int32_t Count = 0;
  EXPECT_EQ(InterlockedIncrement(Count), 1); // the new value
  EXPECT_EQ(InterlockedDecrement(Count), 0);
  EXPECT_EQ(InterlockedExchange(Count, 5), 0); // the old value
  Count = 0;
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Count] {
      for (int I = 0; I < 20000; ++I) {
        InterlockedIncrement(Count);
        if (I % 2)
          InterlockedDecrement(Count);
      }
    });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Count, 4 * 10000);
}

TEST(ThreadsTest, EventStatesAndTimeouts) {
  struct Case {
    bool ManualReset, Initial;
    TWaitResult First, Second; // two waits of 0 ms in a row
  };
  const Case Cases[] = {
      {true, true, wrSignaled, wrSignaled},
      {false, true, wrSignaled, wrTimeout}, // an auto-reset event resets as it releases
      {true, false, wrTimeout, wrTimeout},
      {false, false, wrTimeout, wrTimeout},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "manual " << C.ManualReset << ", initial " << C.Initial);
    TEvent E(C.ManualReset, C.Initial);
    EXPECT_EQ(E.WaitFor(0), C.First);
    EXPECT_EQ(E.WaitFor(0), C.Second);
    E.SetEvent();
    E.ResetEvent();
    EXPECT_EQ(E.WaitFor(20), wrTimeout);
  }

  // A waiter without limit is released by another thread's SetEvent.
  TSimpleEvent Go;
  TFuncThread Setter([&](TFuncThread&) { Go.SetEvent(); });
  Setter.Start();
  EXPECT_EQ(Go.WaitFor(EventWaitMs), wrSignaled);
  EXPECT_EQ(Go.WaitFor(0), wrSignaled); // manual reset: stays signalled
}

TEST(ThreadsTest, SynchronizeRunsOnTheMainThreadAndPassesErrorsBack) {
  std::vector<TThreadID> RanOn;
  String Caught;
  TFuncThread T([&](TFuncThread& Self) {
    Self.Synchronize([&] { RanOn.push_back(GetCurrentThreadID()); });
    try {
      Self.Synchronize([] { throw EConvertError(String(u"bad value")); });
    } catch (const EConvertError& E) {
      Caught = E.Message();
    }
    Self.SetReturnValue(7);
  });
  T.Start();
  // The main thread serves the queue until the worker is done.
  ASSERT_NO_FATAL_FAILURE(ServeUntil([&] { return T.Finished(); }, [] { CheckSynchronize(10); }));
  EXPECT_EQ(T.WaitFor(), 7u);
  EXPECT_EQ(RanOn, std::vector<TThreadID>{MainThreadID()});
  EXPECT_EQ(StringToUtf8(Caught), "bad value");
  EXPECT_EQ(T.FatalException(), nullptr);

  // A main thread that pumps the platform's message queue serves it as well.
  bool Pumped = false;
  TFuncThread Other([&](TFuncThread& Self) { Self.Synchronize([&] { Pumped = IsMainThread(); }); });
  Other.Start();
  ASSERT_NO_FATAL_FAILURE(ServeUntil([&] { return Other.Finished(); },
                                     [] {
                                       if (MessageQueue().WaitForMessages(10))
                                         MessageQueue().ProcessMessages();
                                     }));
  EXPECT_TRUE(Pumped);

  // From the main thread itself it runs at once.
  bool Inline = false;
  TThread::Synchronize(nullptr, [&] { Inline = true; });
  EXPECT_TRUE(Inline);
}

TEST(ThreadsTest, WaitForServesTheQueueAndKeepsTheFatalException) {
  std::vector<TThreadID> TerminatedOn;
  TFuncThread T([](TFuncThread& Self) {
    Self.Synchronize([] {});
    throw EListError(String(u"list broke"));
  });
  T.SetOnTerminate([&](TObject* Sender) {
    EXPECT_EQ(Sender, &T);
    TerminatedOn.push_back(GetCurrentThreadID());
  });
  T.Start();
  {
    TWatchdog Bound(EventWaitMs, "WaitFor serving the synchronized method and OnTerminate");
    T.WaitFor();
  }
  EXPECT_EQ(TerminatedOn, std::vector<TThreadID>{MainThreadID()});
  ASSERT_NE(T.FatalException(), nullptr);
  EXPECT_EQ(StringToUtf8(T.FatalException()->ClassName()), "EListError");
  EXPECT_EQ(StringToUtf8(T.FatalException()->Message()), "list broke");
}

TEST(ThreadsTest, QueueRunsLaterAndRemovedEventsDoNotRun) {
  std::vector<int> Ran;
  TSimpleEvent Queued;
  TFuncThread T([&](TFuncThread& Self) {
    Self.Queue([&] { Ran.push_back(1); });
    TThread::Queue(nullptr, [&] { Ran.push_back(2); });
    Self.Queue([&] { Ran.push_back(3); });
    Queued.SetEvent();
  });
  T.Start();
  ASSERT_EQ(Queued.WaitFor(EventWaitMs), wrSignaled);
  EXPECT_TRUE(Ran.empty()); // nothing runs until the main thread asks
  TThread::RemoveQueuedEvents(&T);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(Ran, std::vector<int>{2});
  EXPECT_FALSE(CheckSynchronize(10)); // timed out: nothing queued
}

TEST(ThreadsTest, MisuseRaisesEThread) {
  TFuncThread T([](TFuncThread&) {});
  ExpectThrowsWithMessage<EThread>([&] { T.WaitFor(); },
                                   u"Cannot wait for a thread that was not started");
  T.Start();
  ExpectThrowsWithMessage<EThread>([&] { T.Start(); },
                                   u"Cannot call Start on a running or finished thread");
  T.WaitFor();

  String FromWorker;
  TFuncThread Checker([&](TFuncThread& Self) {
    try {
      CheckSynchronize();
    } catch (const EThread& E) {
      FromWorker = E.Message();
    }
    try {
      Self.WaitFor();
    } catch (const EThread& E) {
      FromWorker += u"|" + E.Message();
    }
  });
  Checker.Start();
  Checker.WaitFor();
  EXPECT_EQ(StringToUtf8(FromWorker),
            "CheckSynchronize called from thread " + std::to_string(Checker.ThreadID()) +
                ", which is not the main thread|A thread cannot wait for itself");

  TFuncThread Self([](TFuncThread&) {});
  Self.SetFreeOnTerminate(true);
  ExpectThrowsWithMessage<EThread>([&] { Self.WaitFor(); },
                                   u"Cannot wait for a thread that frees itself on termination");
  Self.SetFreeOnTerminate(false);
}

// Signals an event from its destructor, so the test sees the object go.
class TSelfFreeingThread : public TThread {
public:
  TSelfFreeingThread(TEvent& Gone, bool Fail) : FGone(Gone), FFail(Fail) {
    SetFreeOnTerminate(true);
  }
  ~TSelfFreeingThread() override { FGone.SetEvent(); }

protected:
  void Execute() override {
    if (FFail)
      throw EAbort(String(u"stopped"));
  }

private:
  TEvent& FGone;
  bool FFail;
};

std::atomic<int> HookCalls{0};
void CountingHook(const Exception&) {
  ++HookCalls;
}

TEST(ThreadsTest, FreeOnTerminateFreesTheObject) {
  HookCalls = 0;
  const TExceptionHook Previous = SetApplicationExceptionHook(CountingHook);
  for (bool Fail : {false, true}) {
    SCOPED_TRACE(Fail);
    TSimpleEvent Gone;
    (new TSelfFreeingThread(Gone, Fail))->Start(); // LeakSanitizer reports it if it is not freed
    ASSERT_EQ(Gone.WaitFor(EventWaitMs), wrSignaled);
  }
  SetApplicationExceptionHook(Previous);
  EXPECT_EQ(HookCalls.load(), 1); // only the failing thread's error, which no one else can read
}

// A thread stopped before it ran skips Execute, yet ends as any other:
// Finished, OnTerminate and WaitFor. The start hold keeps it back until the
// stop; a hold cleared first lets a held thread run.
TEST(ThreadsTest, AThreadStoppedBeforeItRanSkipsExecuteAndStillEnds) {
  TThread::SetStartHold([](const TThread&) { return true; });
  auto Release = ScopeExit([] { TThread::SetStartHold(nullptr); });
  for (bool StopFirst : {true, false}) {
    SCOPED_TRACE(StopFirst);
    std::atomic<bool> Ran{false};
    bool Ended = false;
    TFuncThread T([&](TFuncThread&) { Ran = true; });
    T.SetOnTerminate([&](TObject*) { Ended = true; });
    T.Start();
    if (StopFirst)
      T.Terminate();
    else
      TThread::SetStartHold(nullptr);
    TWatchdog Bound(EventWaitMs, "WaitFor of a held thread");
    T.WaitFor();
    EXPECT_EQ(Ran.load(), !StopFirst);
    EXPECT_TRUE(T.Finished());
    EXPECT_TRUE(Ended);
  }
}

// Waits in Execute until TerminatedSet wakes it.
class TWakingThread : public TThread {
public:
  TSimpleEvent Running;

protected:
  void Execute() override {
    Running.SetEvent();
    FWake.WaitFor();
  }
  void TerminatedSet() override { FWake.SetEvent(); }

private:
  TSimpleEvent FWake;
};

TEST(ThreadsTest, FreeingAThreadReachesItsTerminatedSet) {
  // Its destructor could not: the join in Free would never end.
  TThread* T = new TWakingThread();
  T->Start();
  ASSERT_EQ(static_cast<TWakingThread*>(T)->Running.WaitFor(EventWaitMs), wrSignaled);
  TWatchdog Bound(EventWaitMs, "Free of a thread waiting for TerminatedSet");
  T->Free();
}

TEST(ThreadsTest, DestroyingARunningThreadStopsAndJoinsIt) {
  TSimpleEvent Running;
  std::atomic<bool> Returned{false};
  {
    TWatchdog Bound(EventWaitMs, "destroying a running thread");
    TFuncThread T([&](TFuncThread& Self) {
      Running.SetEvent();
      while (!Self.Terminated())
        SleepMs(1);
      Returned = true;
    });
    T.Start();
    ASSERT_EQ(Running.WaitFor(EventWaitMs), wrSignaled);
  }                             // ~TFuncThread terminates and waits, before the watchdog goes
  EXPECT_TRUE(Returned.load()); // joined: its body has returned
}

// Hands the main thread a queued and a synchronized method, then notes
// whether the synchronized one was refused. Once it asked, Execute reads
// nothing of the object: it is deleted while the thread runs.
class TAskingThread : public TThread {
public:
  struct TSeen {
    TSimpleEvent Asking;
    std::atomic<int> Ran{0};
    std::atomic<bool> Refused{false};
  };
  explicit TAskingThread(TSeen& Seen) : FSeen(Seen) {}

protected:
  void Execute() override {
    TSeen& Seen = FSeen;
    TThread* Self = this;
    TThread::Queue(Self, [&Seen] { ++Seen.Ran; });
    Seen.Asking.SetEvent();
    try {
      TThread::Synchronize(Self, [&Seen] { ++Seen.Ran; });
    } catch (const EThread&) {
      Seen.Refused = true;
    }
  }

private:
  TSeen& FSeen;
};

// A thread deleted without Free is stopped and joined, but reaches no code
// of its user: its queued and synchronized methods and its OnTerminate do
// not run (the synchronized call raises in the thread). The destructor used
// to serve the main thread's queue while it joined.
TEST(ThreadsTest, DeletingAThreadRunsNoneOfItsMethods) {
  TAskingThread::TSeen Seen;
  bool Terminated = false;
  auto* T = new TAskingThread(Seen);
  T->SetOnTerminate([&](TObject*) { Terminated = true; });
  T->Start();
  ASSERT_EQ(Seen.Asking.WaitFor(EventWaitMs), wrSignaled);
  {
    TWatchdog Bound(EventWaitMs, "deleting a thread that synchronizes");
    delete T;
  }
  EXPECT_TRUE(Seen.Refused.load());
  EXPECT_FALSE(CheckSynchronize(0)); // nothing of it is left queued
  EXPECT_EQ(Seen.Ran.load(), 0);
  EXPECT_FALSE(Terminated);
}

} // namespace
} // namespace renovo
