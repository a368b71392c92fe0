// The connection's watchdog and workers, the utility window, background
// execution and breaks, and the record set's background execute-and-fetch
// and FetchAll, against the test server in Direct mode. Every wait is on an
// event or on the main thread's queue, bounded by EventWaitMs.
#include "oracle/provider/OraThreadsUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Startup.h"
#include "rtl/ScopeExit.h"
#include "rtl/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/oracle/provider/OraDirectSession.h"
#include "tests/oracle/provider/OraPumpMessages.h"

namespace renovo {
namespace {

const char16_t* const SlowBlock = u"BEGIN DBMS_SESSION.SLEEP(30); END;";
// The server runs these two blocks for 30 s and 1 s, or until a break.
const char* const SlowScript = "answer exact BEGIN DBMS_SESSION.SLEEP(30); END;\nsleep 30\n"
                               "answer exact BEGIN DBMS_SESSION.SLEEP(1); END;\nsleep 1\n";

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

// The watched call ends, and the next one begins (the calls of a fetch, its
// LOB reads, follow each other at once) or the watchdog is released, just
// before the watchdog waits for the call: it takes up what they left rather
// than waiting out the ended call's time-out of 60 s. The next call is broken
// after its own time-out; a released watchdog ends at once.
TEST(OraTimeoutThreadTest, WhatComesRightBeforeTheWatchIsTakenUp) {
  using namespace std::chrono;
  struct TCase {
    const char* Name;
    bool Release; // else the next call, of 1 s, begins
    int Breaks;
  } Cases[] = {{"released", true, 0}, {"the next call", false, 1}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEvent Broken, Came;
    TTimeoutThread* Watchdog = nullptr;
    std::atomic<bool> Once{false};
    TTimeoutThread::BeforeWatch = [&] {
      if (Once.exchange(true))
        return;
      Watchdog->Stop();
      if (C.Release)
        Watchdog->Terminate(); // Release without its wait: this is the watchdog's thread
      else
        Watchdog->Run(1);
      Came.SetEvent();
    };
    const auto Begin = steady_clock::now();
    {
      TWatchdog Hang(EventWaitMs, std::string("a watchdog when ") + C.Name);
      TObjectPtr<TTimeoutThread> Owner(Watchdog = new TTimeoutThread([&] { Broken.SetEvent(); }));
      Watchdog->Run(60);
      ASSERT_EQ(Came.WaitFor(EventWaitMs), wrSignaled);
      if (C.Breaks > 0) {
        EXPECT_EQ(Broken.WaitFor(EventWaitMs), wrSignaled);
        Watchdog->Stop();
      }
      Watchdog->Release();
      EXPECT_EQ(Watchdog->Breaks(), C.Breaks);
    }
    EXPECT_LT(steady_clock::now() - Begin, seconds(1 + 5)); // the next call's 1 s, and 5 s slack
    TTimeoutThread::BeforeWatch = nullptr;
  }
}

// A command time-out bounds the whole call, from its start, whatever arrives
// meanwhile: a reply that trickles in through a relay, a byte a quarter of a
// second (eight bytes a time-out), is broken as a silent one is, in the open,
// in a fetch after it and in the read of the LOBs a fetch brings. The
// server's answer to the break waits behind the trickle, so the call ends
// when the break's wait (3 s) runs out, with the connection closed. A watch
// renewed by each byte would never end these calls: the test's watchdog
// ends the suite then.
TEST(OraCommandTimeoutTest, ATricklingReplyIsBrokenTheTimeOutAfterTheCallBegan) {
  using namespace std::chrono;
  TStartup DirectLayer({&OracleDirectLibrary});
  TTempDir Dir;
  WriteFileBytes(Dir.File(u"program.bin"), std::string(256u << 10, 'P'));
  {
    std::ofstream Script(Dir.NativePath() + "/script.sql");
    Script << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
              "sql INSERT INTO appinfo VALUES ('2', '2.0.0.0', readfile('program.bin'))\n"
              "sql CREATE TABLE t (n NUMBER)\n";
    for (int N = 1; N <= 20; ++N)
      Script << "sql INSERT INTO t VALUES (" << N << ")\n";
  }
  TTestServerConfig Cfg;
  Cfg.Users = {{"scott", "tiger", false}};
  Cfg.ScriptFile = Dir.NativePath() + "/script.sql";
  Cfg.DatabaseFile = Dir.NativePath() + "/db.sqlite";
  TTestServer Server(Cfg);
  constexpr int TimeoutS = 2, BreakWaitS = 3, SlackS = 5;
  struct TCase {
    const char* Name;
    const char16_t* SQL;
    bool AfterOpen; // the trickle is armed once the open has ended, for the fetch that follows
    void (*Arm)(TStallProxy&);
  } Cases[] = {
      {"an open", u"SELECT verinfo FROM appinfo", false,
       [](TStallProxy& P) { P.ArmOnRequest(TStallProxy::paTrickle, "SELECT verinfo", 0); }},
      {"a fetch", u"SELECT n FROM t ORDER BY n", true,
       [](TStallProxy& P) { P.Arm(TStallProxy::paTrickle, 0, 0); }},
      {"a LOB read", u"SELECT bfile FROM appinfo", false,
       [](TStallProxy& P) { P.Arm(TStallProxy::paTrickle, TStallProxy::AnyReply, 16u << 10); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStallProxy Proxy(Server.Port());
    TObjectPtr<TOCIConnection> Conn(new TOCIConnection());
    Conn->SetProp(prDirect, Variant(true));
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetServer(Utf8ToString("127.0.0.1:" + std::to_string(Proxy.Port()) + "/ORCLPDB1"));
    Conn->Connect(u"");
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(C.SQL);
    Rs->SetProp(prFetchRows, Variant(1));
    Rs->SetProp(prCommandTimeout, Variant(TimeoutS));
    void* Rec = nullptr;
    auto Free = ScopeExit([&] {
      if (Rec)
        Rs->FreeRecBuf(Rec);
    });
    if (C.AfterOpen) {
      Rs->Open();
      Rs->AllocRecBuf(Rec);
    }
    C.Arm(Proxy);
    int Code = 0;
    String Text;
    const auto Begin = steady_clock::now();
    {
      TWatchdog Hung(EventWaitMs, std::string("a trickling reply in ") + C.Name);
      try {
        if (!C.AfterOpen)
          Rs->Open();
        else
          for (Rs->GetNextRecord(Rec); !Rs->Eof(); Rs->GetNextRecord(Rec)) {
          }
      } catch (const EOraError& E) {
        Code = E.ErrorCode();
        Text = E.Message();
      }
    }
    const auto Took = duration_cast<milliseconds>(steady_clock::now() - Begin);
    std::printf("[ trickle  ] %s: ORA-%05d after %d ms (time-out %d s, bound %d s)\n", C.Name, Code,
                static_cast<int>(Took.count()), TimeoutS, TimeoutS + BreakWaitS + SlackS);
    EXPECT_TRUE(Proxy.WaitStruck(0)); // the reply trickled
    EXPECT_EQ(Code, 3113) << StringToUtf8(Text);
    EXPECT_NE(Text.find(u"no answer to the break"), String::npos) << StringToUtf8(Text);
    ASSERT_NE(Conn->TimeoutThread(), nullptr);
    EXPECT_EQ(Conn->TimeoutThread()->Breaks(), 1);
    EXPECT_GE(Took, milliseconds(TimeoutS * 1000 - 100));
    EXPECT_LT(Took, seconds(TimeoutS + BreakWaitS + SlackS));
  }
}

// A watchdog released before its thread ran ends at once.
TEST(OraTimeoutThreadTest, AWatchdogReleasedBeforeItRanEnds) {
  TThread::SetStartHold(
      [](const TThread& T) { return dynamic_cast<const TTimeoutThread*>(&T) != nullptr; });
  auto Release = ScopeExit([] { TThread::SetStartHold(nullptr); });
  TWatchdog Hang(EventWaitMs, "releasing watchdogs that never ran");
  for (int Round = 0; Round < 100; ++Round) {
    TObjectPtr<TTimeoutThread> Watchdog(new TTimeoutThread([] {}));
    Watchdog->Run(60);
    Watchdog->Release();
    EXPECT_EQ(Watchdog->Breaks(), 0);
  }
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

// A record set over a NonBlocking command executes and fetches on a worker:
// Open returns while it runs, the rows are there once it has ended.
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
    ASSERT_TRUE(PumpUntil([&] { return !Rs->BackgroundRunning(); }));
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
  TEvent Running, Release;
  bool EndCalled = false;
  TExecThread* Worker = Conn->RunThread(
      [&] {
        Running.SetEvent();
        Release.WaitFor(EventWaitMs);
      },
      [&](Exception*) { EndCalled = true; });
  // Stopped while it runs: one stopped before it ran ends at once.
  ASSERT_EQ(Running.WaitFor(EventWaitMs), wrSignaled);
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

// A non-blocking command freed before its worker ran: the worker ends
// without its run and the free returns at once, rather than after the stop's
// wait with the worker detached and the connection refusing work; nothing of
// the stopped worker is delivered. Round after round.
TEST_F(OraThreadsUniTest, ACommandFreedBeforeItsWorkerRanLeavesTheConnectionUsable) {
  TThread::SetStartHold(
      [](const TThread& T) { return dynamic_cast<const TExecThread*>(&T) != nullptr; });
  auto Release = ScopeExit([] { TThread::SetStartHold(nullptr); });
  for (int Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    auto Cmd = NewCommand(u"BEGIN NULL; END;", /*NonBlocking=*/true);
    Cmd->Execute();
    ASSERT_NE(Cmd->ExecThread(), nullptr);
    Cmd.reset();
    ASSERT_FALSE(Conn->Unusable());
  }
  MessageQueue().ProcessMessages();
  EXPECT_TRUE(Ends.empty());
  TThread::SetStartHold(nullptr);
  NewCommand(u"BEGIN NULL; END;")->Execute();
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

// Background execute-and-fetch and FetchAll of the record set. The
// before-fetch callback, which runs on the worker before each block, holds
// the worker at a chosen block (Pause) until the test lets it go on.
class OraBackgroundFetchTest : public OraThreadsUniTest {
protected:
  // A table of Rows numbers 1..Rows (a power of ten, up to 100 000).
  void MakeTable(int Rows) {
    NewCommand(u"CREATE TABLE d (v NUMBER(9))")->Execute();
    for (int V = 0; V < 10; ++V)
      NewCommand(u"INSERT INTO d VALUES (" + IntToStr(V) + u")")->Execute();
    NewCommand(u"CREATE TABLE t (n NUMBER(9))")->Execute();
    String Expr = u"1";
    String From;
    int Scale = 1;
    for (char16_t Alias = u'a'; Scale < Rows; ++Alias, Scale *= 10) {
      Expr += u" + " + IntToStr(Scale) + u" * " + String(1, Alias) + u".v";
      From += (From.empty() ? u"" : u", ") + String(u"d ") + String(1, Alias);
    }
    NewCommand(u"INSERT INTO t SELECT " + Expr + u" FROM " + From)->Execute();
  }
  TObjectPtr<TOCIRecordSet> NewRecordSet(bool FetchAll) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(u"SELECT n FROM t ORDER BY n");
    Rs->GetCommand()->SetProp(prNonBlocking, Variant(true));
    Rs->SetProp(prFetchAll, Variant(FetchAll));
    Rs->SetOnBeforeFetch([this](bool&) {
      if (++BeforeFetch != PauseAt)
        return;
      Reached.SetEvent();
      Go.WaitFor(EventWaitMs);
    });
    Rs->SetAfterExecFetch([this](bool Ok) { Completions.push_back(Ok && IsMainThread()); });
    Rs->SetAfterFetchAll([this, R = Rs.get()](bool Ok) {
      Completions.push_back(Ok && IsMainThread());
      CountAtFetchAllEnd = R->RecordCount();
    });
    return Rs;
  }
  // Reads the next row's number; 0 at the end.
  static int Next(TOCIRecordSet& Rs, void* Rec) {
    Rs.GetNextRecord(Rec);
    if (Rs.Eof())
      return 0;
    Variant V;
    Rs.GetFieldAsVariant(Rs.Fields()->Items(0), Rec, V);
    return V.AsInteger();
  }

  std::atomic<int> BeforeFetch{0};
  int PauseAt = 0; // the block the worker is held at (1: the first)
  TEvent Reached, Go;
  std::vector<bool> Completions; // true: succeeded, on the main thread
  int CountAtFetchAllEnd = -1;
};

// 100 000 rows: the rows held are read while the worker waits before its
// third block (25 + 25 held: blocks of 25, then FetchAll doubling from 25);
// reading on waits only where the next row is missing.
TEST_F(OraBackgroundFetchTest, AFetchAllDeliversRowsWhileItRuns) {
  MakeTable(100000);
  TQueueErrors Queue;
  PauseAt = 3;
  auto Rs = NewRecordSet(/*FetchAll=*/true);
  Rs->Open(); // returns while the worker runs; its first block's end starts the FetchAll
  ASSERT_TRUE(PumpUntil([&] { return Reached.WaitFor(0) == wrSignaled; }));
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  for (int N = 1; N <= 50; ++N)
    ASSERT_EQ(Next(*Rs, Rec), N); // held: no wait for the paused worker
  EXPECT_TRUE(Rs->BackgroundRunning());
  EXPECT_EQ(Rs->RecordCount(), 50);
  EXPECT_FALSE(Rs->Eof());
  Go.SetEvent();
  int Expected = 51;
  for (int N; (N = Next(*Rs, Rec)) != 0; ++Expected)
    ASSERT_EQ(N, Expected);
  EXPECT_EQ(Expected, 100001);
  EXPECT_TRUE(Rs->Eof());
  EXPECT_FALSE(Rs->BackgroundRunning());
  EXPECT_EQ(Rs->RecordCount(), 100000);
  EXPECT_EQ(CountAtFetchAllEnd, 100000);
  EXPECT_EQ(Completions, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Rs->GetCommand()->Executing());
  EXPECT_EQ(Rs->GetCommand()->GetCursorState(), csFetched);
  Rs->Close();
  MessageQueue().ProcessMessages();
  EXPECT_TRUE(Queue.Errors.empty());
}

// Closing stops the FetchAll after the block it fetches and leaves no
// thread, also when it comes while the worker is anywhere in its run.
TEST_F(OraBackgroundFetchTest, ClosingDuringAFetchAllStopsAfterItsBlock) {
  MakeTable(10000);
  TQueueErrors Queue;
  PauseAt = 3;
  auto Rs = NewRecordSet(/*FetchAll=*/true);
  Rs->Open();
  ASSERT_TRUE(PumpUntil([&] { return Reached.WaitFor(0) == wrSignaled; }));
  Rs->BreakFetch(); // what Close asks; the block under way still comes
  Go.SetEvent();
  Rs->Close();
  EXPECT_FALSE(Rs->BackgroundRunning());
  EXPECT_EQ(CountAtFetchAllEnd, 100);
  // Closed at once after the open, wherever the worker is.
  PauseAt = 0;
  Rs->Open();
  Rs->Close();
  EXPECT_FALSE(Rs->BackgroundRunning());
  EXPECT_FALSE(Conn->Unusable());
  MessageQueue().ProcessMessages();
  EXPECT_TRUE(Queue.Errors.empty());
  NewCommand(u"BEGIN NULL; END;")->Execute(); // the session goes on
}

// A filter set while the rows arrive applies when the last worker ends, and
// the reopen callback is called then.
TEST_F(OraBackgroundFetchTest, AFilterSetDuringTheFetchAppliesAtItsEnd) {
  MakeTable(1000);
  PauseAt = 2;
  auto Rs = NewRecordSet(/*FetchAll=*/true);
  int Reopens = 0;
  Rs->SetOnReopen([&] { ++Reopens; });
  Rs->Open();
  ASSERT_TRUE(PumpUntil([&] { return Reached.WaitFor(0) == wrSignaled; }));
  Rs->SetFilterText(u"N <= 10");
  Rs->FilterUpdated();
  EXPECT_EQ(Rs->FilterText(), u""); // kept until the end
  Go.SetEvent();
  ASSERT_TRUE(PumpUntil([&] { return !Rs->BackgroundRunning(); }));
  EXPECT_EQ(Reopens, 1);
  EXPECT_EQ(Rs->FilterText(), u"N <= 10");
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  Rs->SetToBegin();
  int Count = 0;
  while (Next(*Rs, Rec) != 0)
    ++Count;
  EXPECT_EQ(Count, 10);
  Rs->Close();
}

// FetchAll asked while the first block is under way waits for it: one
// worker at a time on the statement.
TEST_F(OraBackgroundFetchTest, AFetchAllDuringTheFirstBlockWaitsForIt) {
  MakeTable(1000);
  PauseAt = 1;
  auto Rs = NewRecordSet(/*FetchAll=*/false);
  Rs->Open();
  ASSERT_EQ(Reached.WaitFor(EventWaitMs), wrSignaled); // no pumping needed: the first worker
  Go.SetEvent();
  Rs->FetchAll();
  EXPECT_EQ(Rs->ExecFetchThread(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !Rs->BackgroundRunning(); }));
  EXPECT_EQ(Rs->RecordCount(), 1000);
  EXPECT_EQ(Completions, (std::vector<bool>{true, true}));
  Rs->Close();
}

TEST_F(OraBackgroundFetchTest, ASessionWithoutThreadSafetyIsRefused) {
  MakeTable(10);
  Conn->SetProp(prThreadSafety, Variant(false));
  auto Rs = NewRecordSet(/*FetchAll=*/false);
  ExpectThrowsWithMessage<Exception>([&] { Rs->Open(); }, LoadResString(SNeedThreadSafety));
  EXPECT_FALSE(Rs->BackgroundRunning());
  EXPECT_FALSE(Rs->GetCommand()->Executing());
  Conn->SetProp(prThreadSafety, Variant(true));
}

} // namespace
} // namespace renovo
