// The connection's watchdog and workers, the utility window, background
// execution and breaks, against the test server in Direct mode. Every wait
// is on an event or on the main thread's queue, bounded by EventWaitMs.
#include "oracle/provider/OraThreadsUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "rtl/Threads.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

const char16_t* const SlowBlock = u"BEGIN DBMS_SESSION.SLEEP(30); END;";
// The server runs these two blocks for 30 s and 1 s, or until a break.
const char* const SlowScript = "answer exact BEGIN DBMS_SESSION.SLEEP(30); END;\nsleep 30\n"
                               "answer exact BEGIN DBMS_SESSION.SLEEP(1); END;\nsleep 1\n";

// Serves the main thread's queue until Done or EventWaitMs.
template <class Pred>
bool PumpUntil(Pred Done) {
  const uint64_t Start = Clock().TickCount64();
  while (!Done()) {
    if (Clock().TickCount64() - Start > EventWaitMs)
      return false;
    MessageQueue().WaitForMessages(20);
    MessageQueue().ProcessMessages();
    CheckSynchronize();
  }
  return true;
}

// What reached the main thread: the dispatch error handler's exceptions.
struct TQueueErrors {
  TQueueErrors() {
    MessageQueue().SetOnDispatchError([this](std::exception_ptr E) { Errors.push_back(E); });
  }
  ~TQueueErrors() { MessageQueue().SetOnDispatchError(nullptr); }
  // The code and text of the one EOraError caught; -1 when none or another.
  int OraCode(String* Text = nullptr) const {
    if (Errors.size() != 1)
      return -1;
    try {
      std::rethrow_exception(Errors[0]);
    } catch (const EOraError& E) {
      if (Text)
        *Text = E.Message();
      return E.ErrorCode();
    } catch (...) {
    }
    return -1;
  }
  std::vector<std::exception_ptr> Errors;
};

TEST(OraTimeoutThreadTest, BreaksOnlyACallThatOverruns) {
  std::atomic<int> Broken{0};
  TEvent BrokenEvent;
  {
    TObjectPtr<TTimeoutThread> Watchdog(new TTimeoutThread([&] {
      ++Broken;
      BrokenEvent.SetEvent();
    }));
    Watchdog->Run(1); // a call that ends in time
    Watchdog->Stop();
    Watchdog->Run(1); // a call that overruns
    ASSERT_EQ(BrokenEvent.WaitFor(EventWaitMs), wrSignaled);
    Watchdog->Stop();
    Watchdog->Release();
    EXPECT_EQ(Watchdog->Breaks(), 1);
    EXPECT_EQ(Broken.load(), 1);
  }
}

TEST(OraTimeoutThreadTest, AStopBetweenTheTimeOutAndTheLockWins) {
  std::atomic<int> Broken{0};
  TEvent Stopped;
  TTimeoutThread* Watchdog = nullptr;
  TTimeoutThread::BeforeBreakLock = [&] {
    Watchdog->Stop(); // the watched call ends just as its time runs out
    Stopped.SetEvent();
  };
  {
    TObjectPtr<TTimeoutThread> Owner(Watchdog = new TTimeoutThread([&] { ++Broken; }));
    Watchdog->Run(0);
    ASSERT_EQ(Stopped.WaitFor(EventWaitMs), wrSignaled);
    Watchdog->Release();
    EXPECT_EQ(Broken.load(), 0);
  }
  TTimeoutThread::BeforeBreakLock = nullptr;
}

TEST(OraUtilWindowTest, AMessageForAFreedObjectIsDropped) {
  AllocVRODWnd();
  struct THook {
    static void Record(TObject* Target) { Seen().push_back(Target); }
    static std::vector<TObject*>& Seen() {
      static std::vector<TObject*> V;
      return V;
    }
  };
  THook::Seen().clear();
  const TAfterFetchHandler Provider = SetAfterFetchHandler(&THook::Record);
  TObject Live, Freed;
  const uintptr_t LiveHandle = AllocUtilHandle(&Live);
  const uintptr_t FreedHandle = AllocUtilHandle(&Freed);
  ASSERT_TRUE(PostUtilMessage(UtilMsgAfterFetch, FreedHandle));
  ASSERT_TRUE(PostUtilMessage(UtilMsgAfterFetch, LiveHandle));
  FreeUtilHandle(FreedHandle); // freed with its message pending
  ASSERT_TRUE(PumpUntil([&] { return !THook::Seen().empty(); }));
  EXPECT_EQ(THook::Seen(), std::vector<TObject*>{&Live});
  FreeUtilHandle(LiveHandle);
  SetAfterFetchHandler(Provider);
}

class OraThreadsUniTest : public ::testing::Test {
protected:
  void SetUp() override { Conn = Session.Connect(); }
  void TearDown() override { StopThreadWaitMs = 3000; }

  TObjectPtr<TOCICommand> NewCommand(const String& SQL, bool NonBlocking = false) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetProp(prNonBlocking, Variant(NonBlocking));
    Cmd->SetSQL(SQL);
    Cmd->SetAfterExecute([this](bool Success) {
      Ends.push_back(Success);
      EndsOnMain = EndsOnMain && IsMainThread();
    });
    return Cmd;
  }

  TOraDirectSession Session{{}, SlowScript};
  TObjectPtr<TOCIConnection> Conn;
  std::vector<bool> Ends; // after-execute notifications
  bool EndsOnMain = true;
};

TEST_F(OraThreadsUniTest, CommandTimeoutBreaksAnOverrunningStatement) {
  auto Slow = NewCommand(SlowBlock);
  Slow->SetProp(prCommandTimeout, Variant(2));
  const auto Raise = [&] {
    try {
      Slow->Execute();
    } catch (const EOraError& E) {
      return E.ErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(Raise(), 1013);
  ASSERT_NE(Conn->TimeoutThread(), nullptr);
  EXPECT_EQ(Conn->TimeoutThread()->Breaks(), 1);
  // The session goes on; a call that ends in time is not broken.
  auto Quick = NewCommand(u"BEGIN NULL; END;");
  Quick->SetProp(prCommandTimeout, Variant(2));
  Quick->Execute();
  EXPECT_EQ(Conn->TimeoutThread()->Breaks(), 1);
  // A connection with an idle watchdog ends it at once.
  TWatchdog Hang(EventWaitMs, "destroying a connection with an idle watchdog");
  Slow.reset();
  Quick.reset();
  Conn.reset();
}

TEST_F(OraThreadsUniTest, NonBlockingExecuteEndsOnTheMainThread) {
  TQueueErrors Queue;
  auto Cmd = NewCommand(u"BEGIN DBMS_SESSION.SLEEP(1); END;", /*NonBlocking=*/true);
  Cmd->Execute();
  // Execute has returned while the server still runs the statement.
  EXPECT_TRUE(Session.Server().WaitForStatementRunning(EventWaitMs));
  EXPECT_TRUE(Cmd->Executing());
  EXPECT_NE(Cmd->ExecThread(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !Cmd->Executing(); }));
  EXPECT_EQ(Ends, std::vector<bool>{true});
  EXPECT_TRUE(EndsOnMain);
  EXPECT_EQ(Cmd->ExecThread(), nullptr);
  EXPECT_TRUE(Queue.Errors.empty());
}

// An error of the worker arrives on the main thread with its code and text:
// at the program's exception hook when it installed one, else at the
// queue's dispatch error handler (it was dropped without a hook).
TEST_F(OraThreadsUniTest, AWorkersErrorArrivesOnTheMainThread) {
  const char16_t* const Bad = u"INSERT INTO no_such_table VALUES (1)";
  String SyncText;
  try {
    NewCommand(Bad)->Execute();
  } catch (const EOraError& E) {
    SyncText = E.Message();
  }
  ASSERT_FALSE(SyncText.empty());
  static std::vector<String> Hooked;
  for (const bool WithHook : {false, true}) {
    SCOPED_TRACE(WithHook ? "hook" : "no hook");
    Hooked.clear();
    Ends.clear();
    TQueueErrors Queue;
    TExceptionHook Old = nullptr;
    if (WithHook)
      Old = SetApplicationExceptionHook([](const Exception& E) { Hooked.push_back(E.Message()); });
    auto Cmd = NewCommand(Bad, /*NonBlocking=*/true);
    Cmd->Execute();
    ASSERT_TRUE(PumpUntil([&] { return !Cmd->Executing() && Cmd->ExecThread() == nullptr; }));
    if (WithHook)
      SetApplicationExceptionHook(Old);
    EXPECT_EQ(Ends, std::vector<bool>{false});
    EXPECT_TRUE(EndsOnMain);
    if (WithHook) {
      EXPECT_TRUE(Queue.Errors.empty());
      EXPECT_EQ(Hooked, std::vector<String>{SyncText});
    } else {
      String Text;
      EXPECT_EQ(Queue.OraCode(&Text), 942);
      EXPECT_EQ(Text, SyncText);
    }
  }
}

TEST_F(OraThreadsUniTest, HardBreakEndsASlowStatementCooperatively) {
  TQueueErrors Queue;
  auto Cmd = NewCommand(SlowBlock, /*NonBlocking=*/true);
  Cmd->Execute();
  ASSERT_TRUE(Session.Server().WaitForStatementRunning(EventWaitMs));
  Cmd->HardBreak();
  ASSERT_TRUE(PumpUntil([&] { return !Cmd->Executing(); }));
  EXPECT_EQ(Ends, std::vector<bool>{false});
  EXPECT_EQ(Queue.OraCode(), 1013);
  EXPECT_EQ(Cmd->ExecThread(), nullptr);
  EXPECT_FALSE(Conn->Unusable());
  NewCommand(u"BEGIN NULL; END;")->Execute(); // the session goes on
}

// The record set fetches on its own thread: it waits for the background
// execution of its command, whose end is delivered there and not again.
TEST_F(OraThreadsUniTest, ARecordSetOpensOverANonBlockingCommand) {
  NewCommand(u"CREATE TABLE t (n NUMBER)")->Execute();
  NewCommand(u"INSERT INTO t VALUES (1)")->Execute();
  NewCommand(u"INSERT INTO t VALUES (2)")->Execute();
  TQueueErrors Queue;
  for (int Round = 0; Round < 2; ++Round) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(u"SELECT n FROM t ORDER BY n");
    Rs->GetCommand()->SetProp(prNonBlocking, Variant(true));
    Rs->SetProp(prFetchAll, Variant(true));
    Rs->Open();
    EXPECT_FALSE(Rs->GetCommand()->Executing());
    EXPECT_EQ(Rs->RecordCount(), 2);
    Rs->Close();
  }
  MessageQueue().ProcessMessages();
  EXPECT_TRUE(Queue.Errors.empty());
}

// A fetch on another thread has its after-fetch callback run on the main
// thread; a record set freed with that message pending gets nothing.
TEST_F(OraThreadsUniTest, AfterFetchRunsOnTheMainThreadAndNotForAFreedRecordSet) {
  AllocVRODWnd();
  NewCommand(u"CREATE TABLE t (n NUMBER)")->Execute();
  NewCommand(u"INSERT INTO t VALUES (1)")->Execute();
  for (const bool FreeFirst : {false, true}) {
    SCOPED_TRACE(FreeFirst ? "freed first" : "kept");
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(u"SELECT n FROM t");
    int Calls = 0;
    bool OnMain = true;
    Rs->SetOnAfterFetch([&] {
      ++Calls;
      OnMain = OnMain && IsMainThread();
    });
    std::thread Fetcher([&] { Rs->Open(); });
    Fetcher.join();
    EXPECT_EQ(Calls, 0); // posted, not yet delivered
    if (FreeFirst) {
      Rs.reset();
      MessageQueue().ProcessMessages();
      EXPECT_EQ(Calls, 0);
    } else {
      ASSERT_TRUE(PumpUntil([&] { return Calls > 0; }));
      EXPECT_TRUE(OnMain);
      Rs->Close();
    }
  }
}

// A worker that ignores the break is not killed: it is detached, and its
// connection refuses work until it is disconnected.
TEST_F(OraThreadsUniTest, AWorkerThatIgnoresTheBreakIsDetached) {
  StopThreadWaitMs = 50;
  TEvent Release;
  bool EndCalled = false;
  TExecThread* Worker =
      Conn->RunThread([&] { Release.WaitFor(EventWaitMs); }, [&](Exception*) { EndCalled = true; });
  EXPECT_FALSE(Conn->StopThread(Worker));
  EXPECT_EQ(Worker, nullptr);
  EXPECT_TRUE(Conn->Unusable());
  ExpectThrowsWithMessage<EOCIError>([&] { NewCommand(u"BEGIN NULL; END;")->Execute(); },
                                     LoadResString(SConnectionUnusable));
  Release.SetEvent();
  Conn->Disconnect(); // waits for the worker
  EXPECT_FALSE(Conn->Unusable());
  Conn->Connect(u"");
  NewCommand(u"BEGIN NULL; END;")->Execute();
  MessageQueue().ProcessMessages();
  EXPECT_FALSE(EndCalled); // nothing of a stopped worker is delivered
}

// The window is made on the main thread, also when a worker asks first, and
// serves every connection.
TEST_F(OraThreadsUniTest, RunThreadFromAWorkerMakesTheWindowOnTheMainThread) {
  const TAfterFetchHandler Provider = SetAfterFetchHandler(nullptr);
  FinalizeOraThreads(); // no window yet
  SetAfterFetchHandler(Provider);
  TObjectPtr<TOCIConnection> Second = Session.Connect();
  std::atomic<int> Ended{0};
  bool EndsOnMainThread = true;
  const TEndMethod End = [&](Exception* E) {
    EXPECT_EQ(E, nullptr);
    EndsOnMainThread = EndsOnMainThread && IsMainThread();
    ++Ended;
  };
  std::atomic<bool> Started{false};
  std::thread Asker([&] {
    Conn->RunThread([] {}, End);
    Started = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return Started.load(); }));
  Asker.join();
  const TMessageTarget Window = UtilWindow();
  EXPECT_NE(Window, 0u);
  Second->RunThread([] {}, End);
  EXPECT_EQ(UtilWindow(), Window);
  ASSERT_TRUE(PumpUntil([&] { return Ended.load() == 2; }));
  EXPECT_TRUE(EndsOnMainThread);
}

} // namespace
} // namespace renovo
