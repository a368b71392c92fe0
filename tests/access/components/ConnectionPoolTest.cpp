// Connection pooling of the universal connection over the SQLite test
// provider, with a manual clock: reuse and the pool key, the busy wait of
// MaxPoolSize, lifetime, AsyncClear, the eight-pass idle close, the pool's
// messages to the SQL monitor (none from a pool's destructor), and many
// threads taking and returning, and asking for new pools, while validation
// passes and clears run.
#include "access/CRConnectionPool.h"
#include "access/DASQLMonitor.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace renovo {
namespace {

class ConnectionPoolTest : public ::testing::Test {
protected:
  void TearDown() override { TCRConnectionPoolManager::Clear(ManagerClass()); }

  static TClass ManagerClass() { return TSQLiteConnectionPoolManager::StaticClass(); }

  TObjectPtr<TUniConnection> MakeConn(int MaxPoolSize = 100, int LifeTime = 0) {
    auto Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetConnectString(u"Provider Name=SQLite;Database=" + Dir.File(u"pool.db") +
                           u";Login Prompt=False;Pooling=True;Max Pool Size=" +
                           IntToStr(MaxPoolSize) + u";Connection LifeTime=" + IntToStr(LifeTime));
    Conn->SetServer(Dir.File(u"pool.db"));
    return Conn;
  }
  static TCRConnection* Lower(TUniConnection* Conn) { return TDBAccessUtils::GetIConnection(Conn); }
  static TCRConnectionPoolManager* Manager() {
    return TCRConnectionPoolManager::FindManager(ManagerClass());
  }
  static TCRLocalConnectionPool* Pool(int Index = 0) {
    return static_cast<TCRLocalConnectionPool*>(Manager()->Pools(Index));
  }

  TManualClock Clock;
  TTempDir Dir;
};

TEST_F(ConnectionPoolTest, ReturnedConnectionIsTakenAgain) {
  auto A = MakeConn();
  A->Connect();
  TCRConnection* First = Lower(A.get());
  EXPECT_EQ(First->Pool(), Pool());
  A->Disconnect();
  EXPECT_EQ(Pool()->IdleCount(), 1);
  // A user name differing in case shares the pool; a password does not.
  auto B = MakeConn();
  B->SetUsername(u"SCOTT");
  A->SetUsername(u"scott");
  A->Connect();
  TCRConnection* Scott = Lower(A.get());
  EXPECT_NE(Scott, First);
  A->Disconnect();
  B->Connect();
  EXPECT_EQ(Lower(B.get()), Scott);
  EXPECT_EQ(Manager()->PoolCount(), 2);
  B->Disconnect();
  B->SetPassword(u"other");
  B->Connect();
  EXPECT_NE(Lower(B.get()), Scott);
  EXPECT_EQ(Manager()->PoolCount(), 3);
}

// A second connection waits while the only one is taken.
TEST_F(ConnectionPoolTest, MaxPoolSizeWaitsThenFailsOrProceeds) {
  for (const bool GiveBack : {false, true}) {
    SCOPED_TRACE(GiveBack ? "returned in time" : "not returned");
    auto A = MakeConn(1);
    auto B = MakeConn(1);
    A->Connect();
    TCRConnection* First = Lower(A.get());
    String Error;
    std::thread Waiter([&] {
      try {
        B->Connect();
      } catch (const Exception& E) {
        Error = E.Message();
      }
    });
    while (Pool()->WaitingCount() == 0)
      std::this_thread::yield();
    if (GiveBack) {
      Clock.Advance(29000);
      A->Disconnect();
    } else {
      Clock.Advance(30000);
    }
    Waiter.join();
    if (GiveBack) {
      EXPECT_EQ(Error, u"");
      EXPECT_EQ(Lower(B.get()), First);
      B->Disconnect();
    } else {
      EXPECT_NE(Error.find(u"Maximum connections reached in pool"), String::npos)
          << StringToUtf8(Error);
      EXPECT_FALSE(B->Connected());
      A->Disconnect();
    }
    TCRConnectionPoolManager::Clear(ManagerClass());
  }
}

TEST_F(ConnectionPoolTest, ConnectionPastItsLifetimeIsDestroyed) {
  for (const uint64_t Age : {999u, 1001u}) {
    auto A = MakeConn(100, 1000);
    A->Connect();
    Clock.Advance(Age);
    A->Disconnect();
    EXPECT_EQ(Pool()->IdleCount(), Age <= 1000 ? 1 : 0) << Age;
    TCRConnectionPoolManager::Clear(ManagerClass());
  }
}

TEST_F(ConnectionPoolTest, AsyncClearDoomsTakenAndIdleConnections) {
  auto A = MakeConn();
  auto B = MakeConn();
  A->Connect();
  B->Connect();
  B->Disconnect();
  ASSERT_EQ(Pool()->IdleCount(), 1);
  TCRConnectionPoolManager::AsyncClear(ManagerClass());
  A->Disconnect();
  EXPECT_EQ(Pool()->IdleCount(), 1); // B's, doomed when taken
  B->Connect();
  EXPECT_EQ(Pool()->IdleCount(), 0);
  EXPECT_EQ(Pool()->CountConnections(), 1);
}

TEST_F(ConnectionPoolTest, ClearKeepsAPoolWithATakenConnectionUntilItComesBack) {
  auto A = MakeConn();
  auto B = MakeConn();
  A->Connect();
  B->Connect();
  B->Disconnect();
  TCRConnectionPoolManager::Clear(ManagerClass());
  ASSERT_EQ(Manager()->PoolCount(), 1);
  EXPECT_EQ(Pool()->IdleCount(), 0);
  A->Disconnect(); // doomed: destroyed, not kept
  EXPECT_EQ(Pool()->CountConnections(), 0);
  Manager()->ValidatePools();
  EXPECT_EQ(Manager()->PoolCount(), 0);
}

TEST_F(ConnectionPoolTest, IdleConnectionClosesAfterEightPassesAndFreesThePool) {
  auto A = MakeConn();
  A->Connect();
  A->Disconnect();
  for (int Pass = 1; Pass <= 8; ++Pass) {
    Manager()->ValidatePools();
    ASSERT_EQ(Manager()->PoolCount(), 1) << Pass;
    EXPECT_EQ(Pool()->IdleCount(), 1) << Pass;
  }
  Manager()->ValidatePools();
  EXPECT_EQ(Manager()->PoolCount(), 0);
  // A connection used between passes stays.
  A->Connect();
  A->Disconnect();
  for (int Pass = 1; Pass <= 6; ++Pass)
    Manager()->ValidatePools();
  A->Connect();
  A->Disconnect();
  for (int Pass = 1; Pass <= 6; ++Pass)
    Manager()->ValidatePools();
  EXPECT_EQ(Pool()->IdleCount(), 1);
}

TEST_F(ConnectionPoolTest, SurplusIsTrimmedToTheMinimum) {
  std::vector<TObjectPtr<TUniConnection>> Conns;
  for (int I = 0; I < 16; ++I) {
    Conns.push_back(MakeConn());
    Conns.back()->Connect();
  }
  for (auto& Conn : Conns)
    Conn->Disconnect();
  ASSERT_EQ(Pool()->IdleCount(), 16);
  int Before = 16;
  for (int Pass = 0; Pass < 8; ++Pass) {
    Manager()->ValidatePools();
    const int Now = Manager()->PoolCount() ? Pool()->IdleCount() : 0;
    EXPECT_LE(Now, Before);
    Before = Now;
  }
  EXPECT_LT(Before, 16);
}

// What the monitor saw: the message, the pool's count when it was to show,
// else -1, and the parameters text when it was to show.
struct TPoolEvent {
  String Msg;
  int Count;
  String Params;
};
std::mutex PoolEventsLock;
std::vector<TPoolEvent> PoolEvents;

void RecordPoolMessage(TObject* Obj, const String& Msg, bool WithCount, bool WithParams) {
  auto* Pool = static_cast<TCRConnectionPool*>(Obj);
  TPoolEvent Event{Msg, WithCount ? Pool->CountConnections() : -1,
                   WithParams ? Pool->ConnectionParameters()->AsString() : String()};
  std::lock_guard<std::mutex> Guard(PoolEventsLock);
  PoolEvents.push_back(std::move(Event));
}

TEST_F(ConnectionPoolTest, PoolEventsReachTheMonitor) {
  UniSQLMonitor.PoolMessage = &RecordPoolMessage;
  auto Restore = ScopeExit([] { UniSQLMonitor.PoolMessage = nullptr; });
  PoolEvents.clear();
  auto A = MakeConn(2, 1000);
  A->SetUsername(u"scott");
  A->Connect();
  A->Disconnect();
  A->Connect();
  Clock.Advance(1001);
  A->Disconnect(); // past its lifetime
  TCRConnectionPoolManager::Clear(ManagerClass());
  const String Params =
      u"Username=scott\rServer=" + Dir.File(u"pool.db") +
      u"\rMinPoolSize=0\rMaxPoolSize=2\rConnectionLifeTime=1000\rValidate=False\r";
  const std::vector<TPoolEvent> Expected = {
      {u"Connection pool created", -1, Params}, {u"Connection created in pool", -1, u""},
      {u"Connection taken from pool", 1, u""},  {u"Connection returned to pool", 1, u""},
      {u"Connection taken from pool", 1, u""},  {u"Connection destroyed in pool", 0, u""},
      {u"Connection pool destroyed", -1, u""},
  };
  std::lock_guard<std::mutex> Guard(PoolEventsLock);
  ASSERT_EQ(PoolEvents.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_EQ(PoolEvents[I].Msg, Expected[I].Msg) << I;
    EXPECT_EQ(PoolEvents[I].Count, Expected[I].Count) << I;
    EXPECT_EQ(PoolEvents[I].Params, Expected[I].Params) << I;
  }
}

// Destroying a pool releases its memory only and tells the monitor nothing;
// its owner's closing path (here the manager's Clear) logs the idle
// connections off and tells the monitor the pool is gone.
TEST_F(ConnectionPoolTest, DestroyingAPoolTellsNothingClosingLogsOff) {
  UniSQLMonitor.PoolMessage = &RecordPoolMessage;
  auto Restore = ScopeExit([] { UniSQLMonitor.PoolMessage = nullptr; });
  auto A = MakeConn();
  A->Connect();
  A->Disconnect();
  ASSERT_EQ(Pool()->IdleCount(), 1);
  auto* Other = new TSQLiteConnectionPool(Manager(), Pool()->ConnectionParameters());
  {
    std::lock_guard<std::mutex> Guard(PoolEventsLock);
    PoolEvents.clear();
  }
  delete Other;
  {
    std::lock_guard<std::mutex> Guard(PoolEventsLock);
    EXPECT_TRUE(PoolEvents.empty()) << StringToUtf8(PoolEvents.front().Msg);
  }
  TCRConnectionPoolManager::Clear(ManagerClass());
  EXPECT_EQ(Manager()->PoolCount(), 0);
  std::lock_guard<std::mutex> Guard(PoolEventsLock);
  ASSERT_EQ(PoolEvents.size(), 2u);
  EXPECT_EQ(PoolEvents[0].Msg, u"Connection destroyed in pool");
  EXPECT_EQ(PoolEvents[0].Count, 0);
  EXPECT_EQ(PoolEvents[1].Msg, u"Connection pool destroyed");
}

TEST_F(ConnectionPoolTest, ThreadsTakeAndReturnWhileValidationRuns) {
  constexpr int Threads = 8;
  constexpr int PerThread = 10000 / Threads;
  std::vector<TObjectPtr<TUniConnection>> Conns;
  for (int I = 0; I < Threads; ++I)
    Conns.push_back(MakeConn(4));
  std::atomic<int> Failures{0};
  std::atomic<bool> Done{false};
  std::vector<std::thread> Workers;
  for (int I = 0; I < Threads; ++I)
    Workers.emplace_back([&, I] {
      for (int N = 0; N < PerThread; ++N) {
        try {
          Conns[static_cast<size_t>(I)]->Connect();
          Conns[static_cast<size_t>(I)]->Disconnect();
        } catch (const Exception&) {
          ++Failures;
        }
      }
    });
  std::thread Validator([&] {
    while (!Done.load())
      if (TCRConnectionPoolManager* M = Manager())
        M->ValidatePools();
  });
  for (auto& W : Workers)
    W.join();
  Done = true;
  Validator.join();
  EXPECT_EQ(Failures.load(), 0);
  if (Manager()->PoolCount() > 0) {
    EXPECT_LE(Pool()->CountConnections(), 4);
  }
}

// Callers asking for connections of new pool keys while validation passes
// and clears run: adding a pool and a pass once took the manager's two locks
// in opposite orders and deadlocked.
TEST_F(ConnectionPoolTest, NewPoolKeysWhileValidationAndClearRun) {
  constexpr int Askers = 4;
  constexpr int KeysEach = 50;
  TWatchdog Bound(120000, "new pool keys against validation and clear");
  std::vector<TObjectPtr<TUniConnection>> Conns;
  for (int I = 0; I < Askers * KeysEach; ++I)
    Conns.push_back(MakeConn(2 + I)); // each its own pool key
  std::atomic<int> Running{Askers};
  std::atomic<int> Failures{0};
  std::vector<std::thread> Threads;
  for (int A = 0; A < Askers; ++A)
    Threads.emplace_back([&, A] {
      for (int K = 0; K < KeysEach; ++K) {
        TUniConnection* Conn = Conns[static_cast<size_t>(A * KeysEach + K)].get();
        try {
          Conn->Connect();
          Conn->Disconnect();
        } catch (const Exception&) {
          ++Failures;
        }
      }
      --Running;
    });
  Threads.emplace_back([&] {
    while (Running.load() > 0)
      if (TCRConnectionPoolManager* M = Manager())
        M->ValidatePools();
  });
  Threads.emplace_back([&] {
    while (Running.load() > 0)
      TCRConnectionPoolManager::Clear(ManagerClass());
  });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Failures.load(), 0);
  // Every connection came back: a clear and a pass leave no pool behind.
  TCRConnectionPoolManager::Clear(ManagerClass());
  Manager()->ValidatePools();
  EXPECT_EQ(Manager()->PoolCount(), 0);
}

} // namespace
} // namespace renovo
