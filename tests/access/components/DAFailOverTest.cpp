// Failover decisions over the SQLite test provider's lost-connection
// injection: the test frames a statement as components frame their work
// (push the operation, run it, repeat it on EFailOver, pop), loses the
// connection during the statement's execution and checks what the
// connection decided: the cause and preset the application was asked
// about, whether it reconnected, repeated the operation or raised the error.
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

const char* CauseName(TConnLostCause Cause) {
  static const char* const Names[] = {"clUnknown",    "clExecute",         "clOpen",
                                      "clRefresh",    "clApply",           "clServiceQuery",
                                      "clTransStart", "clConnectionApply", "clConnect"};
  return Names[Cause];
}

const char* ModeName(TRetryMode Mode) {
  static const char* const Names[] = {"rmRaise", "rmReconnect", "rmReconnectExecute"};
  return Names[Mode];
}

// How the application answers OnConnectionLost.
enum THandler {
  hNone,      // no handler
  hKeep,      // keeps the preset
  hRaise,     // rmRaise
  hReconnect, // rmReconnect
  hRepeat,    // rmReconnectExecute
  hRepeat3,   // rmReconnectExecute until attempt 3, then rmRaise
};

// What a client component stand-in holds while the connection is lost.
enum TClientState { csNone, csHalfFetchedCursor, csPreparedStatement };

// A lower transaction that can be made again after a reconnect, and a
// transaction component that uses it.
class TRestorableTransaction : public TSQLiteTransaction {
  RENOVO_CLASS(TRestorableTransaction)
public:
  bool CanRestoreAfterFailover() override { return true; }
};
RENOVO_CLASS_IMPL_CREATABLE(TRestorableTransaction, TSQLiteTransaction)

class TRestorableDATransaction : public TSQLiteDATransaction {
public:
  using TSQLiteDATransaction::TSQLiteDATransaction;

protected:
  TClass GetITransactionClass() override { return TRestorableTransaction::StaticClass(); }
};

// A lower transaction that asks the server whether it is open, as a
// provider that reads the session's transaction does: over a lost link the
// question fails as any statement would. The restorable one is made again
// after a reconnect.
class TAskingTransaction : public TSQLiteTransaction {
  RENOVO_CLASS(TAskingTransaction)
public:
  bool DetectInTransaction(bool CanActivate) override {
    for (int I = 0; I < FConnections->Count(); ++I)
      FConnections->GetItems(I)->ExecuteSQL(u"SELECT 1");
    return TSQLiteTransaction::DetectInTransaction(CanActivate);
  }
};
RENOVO_CLASS_IMPL_CREATABLE(TAskingTransaction, TSQLiteTransaction)

class TAskingRestorableTransaction : public TAskingTransaction {
  RENOVO_CLASS(TAskingRestorableTransaction)
public:
  bool CanRestoreAfterFailover() override { return true; }
};
RENOVO_CLASS_IMPL_CREATABLE(TAskingRestorableTransaction, TAskingTransaction)

// A transaction component over the lower transaction Lower.
template <class Lower>
class TDATransactionOver : public TSQLiteDATransaction {
public:
  using TSQLiteDATransaction::TSQLiteDATransaction;

protected:
  TClass GetITransactionClass() override { return Lower::StaticClass(); }
};

int MonitoredErrors = 0;

class DAFailOverTest : public ::testing::Test {
protected:
  void TearDown() override { CustomDASQLMonitor = {}; }

  TObjectPtr<TSQLiteDAConnection> Open(THandler Handler, bool LocalFailover = true) {
    auto C = MakeObject<TSQLiteDAConnection>(nullptr);
    C->SetServer(Dir.File(u"main.db"));
    C->SetLoginPrompt(false);
    C->Options()->SetLocalFailover(LocalFailover);
    C->Connect();
    C->ExecuteSQLText(u"CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY)");
    C->ExecuteSQLText(u"DELETE FROM t");
    Asked.clear();
    if (Handler != hNone)
      C->SetOnConnectionLost([this, Handler, Conn = C.get()](
                                 TObject*, TComponent*, TConnLostCause Cause, TRetryMode& Mode) {
        Asked += std::string(CauseName(Cause)) + " " + ModeName(Mode) + " " +
                 std::to_string(Conn->ReconnectAttempt()) + ";";
        switch (Handler) {
        case hRaise:
          Mode = rmRaise;
          break;
        case hReconnect:
          Mode = rmReconnect;
          break;
        case hRepeat:
          Mode = rmReconnectExecute;
          break;
        case hRepeat3:
          Mode = Conn->ReconnectAttempt() < 3 ? rmReconnectExecute : rmRaise;
          break;
        default:
          break;
        }
      });
    return C;
  }

  // Runs an insert framed by the operations Stack (bottom first; Allow
  // False: the connection's IsFailOverAllowed at the push, as components
  // pass it), losing the connection at its execution. Repeats it once on
  // EFailOver. Returns what happened.
  std::string RunFramed(TSQLiteDAConnection* C,
                        const std::vector<std::pair<TConnLostCause, bool>>& Stack) {
    std::vector<int> Pushed;
    auto Pop = ScopeExit([&] {
      for (auto It = Pushed.rbegin(); It != Pushed.rend(); ++It)
        TDBAccessUtils::PopOperation(C, *It);
    });
    for (const auto& [Cause, Allow] : Stack)
      Pushed.push_back(
          TDBAccessUtils::PushOperation(C, Cause, Allow || TDBAccessUtils::IsFailOverAllowed(C)));
    C->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
    std::string Result;
    try {
      C->ExecuteSQLText(u"INSERT INTO t (id) VALUES (1)");
      Result = "done";
    } catch (const EFailOver& E) {
      TDBAccessUtils::RestoreAfterFailOver(C);
      C->ExecuteSQLText(u"INSERT INTO t (id) VALUES (1)");
      Result = std::string("repeated ") + CauseName(E.ConnLostCause());
    } catch (const ESQLiteError&) {
      Result = "raised";
    }
    return Result + (C->Connected() ? ", connected" : ", disconnected");
  }

  TTempDir Dir;
  std::string Asked; // each OnConnectionLost call: cause, preset, attempt
};

TEST_F(DAFailOverTest, Decisions) {
  struct Case {
    const char* Name;
    THandler Handler;
    std::vector<std::pair<TConnLostCause, bool>> Stack;
    TClientState Client;
    bool InTransaction;
    const char* Asked;
    const char* Outcome;
  };
  const Case Cases[] = {
      {"open, no handler",
       hNone,
       {{clOpen, false}},
       csNone,
       false,
       "",
       "repeated clOpen, connected"},
      {"open, preset kept",
       hKeep,
       {{clOpen, false}},
       csNone,
       false,
       "clOpen rmReconnectExecute 0;",
       "repeated clOpen, connected"},
      {"open, rmReconnect: reconnected, error raised",
       hReconnect,
       {{clOpen, false}},
       csNone,
       false,
       "clOpen rmReconnectExecute 0;",
       "raised, connected"},
      {"open, rmRaise",
       hRaise,
       {{clOpen, false}},
       csNone,
       false,
       "clOpen rmReconnectExecute 0;",
       "raised, disconnected"},
      {"execute, preset kept",
       hKeep,
       {{clExecute, true}},
       csNone,
       false,
       "clExecute rmRaise 0;",
       "raised, disconnected"},
      {"execute, repeated on request",
       hRepeat,
       {{clExecute, true}},
       csNone,
       false,
       "clExecute rmRaise 0;",
       "repeated clExecute, connected"},
      {"nothing pushed", hKeep, {}, csNone, false, "clUnknown rmRaise 0;", "raised, disconnected"},
      {"connection apply over open",
       hKeep,
       {{clConnectionApply, false}, {clOpen, false}},
       csNone,
       false,
       "clConnectionApply rmReconnectExecute 0;",
       "repeated clConnectionApply, connected"},
      {"execute vetoed by a half-fetched cursor",
       hRepeat,
       {{clExecute, true}},
       csHalfFetchedCursor,
       false,
       "",
       "raised, disconnected"},
      {"open beside another's half-fetched cursor",
       hKeep,
       {{clOpen, false}},
       csHalfFetchedCursor,
       false,
       "clOpen rmReconnectExecute 0;",
       "repeated clOpen, connected"},
      {"open vetoed by a prepared statement",
       hKeep,
       {{clOpen, false}},
       csPreparedStatement,
       false,
       "",
       "raised, disconnected"},
      {"open in a transaction that cannot be restored",
       hKeep,
       {{clOpen, false}},
       csNone,
       true,
       "",
       "raised, disconnected"},
      {"connection apply in such a transaction",
       hKeep,
       {{clConnectionApply, true}}, // allowed at its start, before its transaction
       csNone,
       true,
       "clConnectionApply rmReconnectExecute 0;",
       "repeated clConnectionApply, connected"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Conn = Open(C.Handler);
    TObjectPtr<TTestDAClient> Client;
    if (C.Client != csNone) {
      const bool Cursor = C.Client == csHalfFetchedCursor;
      Client = MakeObject<TTestDAClient>(Conn.get(), Cursor ? TDAConnectionClient::ckDataSet
                                                            : TDAConnectionClient::ckSQL);
      Client->Active = Cursor;
      Client->Prepared = !Cursor;
    }
    if (C.InTransaction)
      Conn->StartTransaction();
    EXPECT_EQ(RunFramed(Conn.get(), C.Stack), C.Outcome);
    EXPECT_EQ(Asked, C.Asked);
    // A lost connection ends the transaction: it cannot be made again.
    EXPECT_FALSE(Conn->InTransaction());
  }
}

TEST_F(DAFailOverTest, LocalFailoverOffDisconnectsAndRaises) {
  auto Conn = Open(hKeep, /*LocalFailover=*/false);
  MonitoredErrors = 0;
  CustomDASQLMonitor.HasMonitor = [] { return true; };
  CustomDASQLMonitor.DBError = [](const EDAError&) { ++MonitoredErrors; };
  int Errors = 0;
  Conn->SetOnError([&](TObject*, const EDAError& E, bool& Fail) {
    EXPECT_TRUE(E.IsFatalError());
    EXPECT_TRUE(Fail);
    ++Errors;
  });
  EXPECT_EQ(RunFramed(Conn.get(), {{clOpen, true}}), "raised, disconnected");
  EXPECT_EQ(Asked, "");
  EXPECT_EQ(Errors, 1);
  EXPECT_EQ(MonitoredErrors, 1);
  // The next connect works again.
  Conn->Connect();
  Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (2)");
}

TEST_F(DAFailOverTest, TransactionStateRestoredAfterTheReconnect) {
  auto Conn = Open(hNone);
  auto T = MakeObject<TRestorableDATransaction>(nullptr);
  T->SetDefaultConnection(Conn.get());
  Conn->SetDefaultTransaction(T.get());
  T->StartTransaction();
  Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (5)");
  TDBAccessUtils::GainTransaction(T.get());
  EXPECT_TRUE(TDBAccessUtils::IsFailOverAllowed(Conn.get()));
  EXPECT_EQ(RunFramed(Conn.get(), {{clOpen, false}}), "repeated clOpen, connected");
  // Started again with the holds it had; the work before the loss is gone
  // with the lost session, the repeated insert is in the new transaction.
  EXPECT_TRUE(T->Active());
  EXPECT_EQ(T->TrStartCount(), 2);
  T->Rollback();
  EXPECT_EQ(Conn->CountRows(u"SELECT id FROM t"), 0);
}

TEST_F(DAFailOverTest, TransactionStartRepeatedAfterTheReconnect) {
  auto Conn = Open(hKeep);
  // BEGIN loses the connection: the start reconnects and runs again.
  Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
  Conn->StartTransaction();
  EXPECT_EQ(Asked, "clTransStart rmReconnectExecute 0;");
  EXPECT_TRUE(Conn->InTransaction());
  EXPECT_EQ(TDBAccessUtils::GetDefaultTransaction(Conn.get())->TrStartCount(), 1);
  Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (1)");
  Conn->Commit();
  EXPECT_EQ(Conn->CountRows(u"SELECT id FROM t"), 1);
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

TEST_F(DAFailOverTest, UnreachableServerEndsInTheError) {
  struct Case {
    const char* Name;
    THandler Handler;
    const char* Asked;
  };
  const Case Cases[] = {
      {"no handler", hNone, ""},
      {"preset kept: asked again once, with rmRaise", hKeep,
       "clOpen rmReconnectExecute 0;clOpen rmRaise 1;"},
      {"asking again: asked at each attempt", hRepeat3,
       "clOpen rmReconnectExecute 0;clOpen rmRaise 1;clOpen rmRaise 2;clOpen rmRaise 3;"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Conn = Open(C.Handler);
    int Reconnected = 0;
    Conn->SetAfterConnect([&](TObject*) { ++Reconnected; });
    // Every reconnect fails: the server's file cannot be opened any more.
    Conn->SQLiteConnection()->SetServer(Dir.File(u"gone/main.db"));
    EXPECT_EQ(RunFramed(Conn.get(), {{clOpen, true}}), "raised, disconnected");
    EXPECT_EQ(Asked, C.Asked);
    EXPECT_EQ(Reconnected, 0);
  }
}

TEST_F(DAFailOverTest, LocalFailoverToggledBetweenPushAndPop) {
  auto Conn = Open(hKeep);
  // Pushed while on, popped while off: the pop still takes its entry.
  Conn->Options()->SetLocalFailover(true);
  const int Outer = TDBAccessUtils::PushOperation(Conn.get(), clOpen);
  Conn->Options()->SetLocalFailover(false);
  TDBAccessUtils::PopOperation(Conn.get(), Outer);
  Conn->Options()->SetLocalFailover(true);
  EXPECT_EQ(RunFramed(Conn.get(), {}), "raised, disconnected");
  EXPECT_EQ(Asked, "clUnknown rmRaise 0;");

  // Not pushed while off, popped while on: the outer entry stays.
  Conn = Open(hKeep);
  const int Kept = TDBAccessUtils::PushOperation(Conn.get(), clOpen);
  Conn->Options()->SetLocalFailover(false);
  const int Inner = TDBAccessUtils::PushOperation(Conn.get(), clExecute);
  EXPECT_EQ(Inner, -1);
  Conn->Options()->SetLocalFailover(true);
  TDBAccessUtils::PopOperation(Conn.get(), Inner);
  EXPECT_EQ(RunFramed(Conn.get(), {}), "repeated clOpen, connected");
  TDBAccessUtils::PopOperation(Conn.get(), Kept);
  // A pop on an empty stack does nothing.
  TDBAccessUtils::PopOperation(Conn.get(), Kept);
  TDBAccessUtils::PopOperation(Conn.get(), 0);
  EXPECT_EQ(RunFramed(Conn.get(), {}), "raised, disconnected");
}

TEST_F(DAFailOverTest, ConnectCountRaisedOncePerDetection) {
  // A statement that loses the connection keeps its hold across the
  // reconnect: one more count however deeply its operations nest.
  for (int Depth = 1; Depth <= 3; ++Depth) {
    SCOPED_TRACE(Depth);
    auto Conn = Open(hNone);
    auto Statement = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckSQL);
    Statement->Open();
    int Seen = -1;
    Conn->SetOnConnectionLost(
        [&](TObject*, TComponent* Component, TConnLostCause, TRetryMode& Mode) {
          EXPECT_EQ(Component, Statement.get());
          Seen = Conn->ConnectCount();
          Mode = rmRaise;
        });
    std::vector<int> Pushed;
    for (int I = 0; I < Depth; ++I)
      Pushed.push_back(TDBAccessUtils::PushOperation(Conn.get(), clExecute));
    ESQLiteError E(26, u"file is not a database");
    E.SetComponent(Statement.get());
    bool Fail = true;
    Conn->SQLiteConnection()->DoError(E, Fail);
    EXPECT_TRUE(Fail);
    EXPECT_EQ(Seen, 3); // the explicit Connect, the statement, the detection
    for (auto It = Pushed.rbegin(); It != Pushed.rend(); ++It)
      TDBAccessUtils::PopOperation(Conn.get(), *It);
  }
}

// A transaction open when the link is lost, failover off: the question
// whether it is open fails too, and the transaction still closes, so that
// after a new connect it starts again.
TEST_F(DAFailOverTest, LostLinkClosesATransactionThatAsksTheServer) {
  auto Conn = Open(hNone, /*LocalFailover=*/false);
  auto T = MakeObject<TDATransactionOver<TAskingTransaction>>(nullptr);
  T->SetDefaultConnection(Conn.get());
  Conn->SetDefaultTransaction(T.get());
  T->StartTransaction();
  Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
  EXPECT_THROW(Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (1)"), ESQLiteError);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_FALSE(T->Active());
  Conn->Connect();
  T->StartTransaction();
  Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (2)");
  T->Commit();
  EXPECT_EQ(Conn->CountRows(u"SELECT id FROM t"), 1);
}

// Failover with a transaction open: the state saved for the reconnect is
// what the transaction knows (the server is not asked over the lost link),
// and the end is not sent over the lost link (its error would be handled a
// second time). Each case shows one of the two: a lower transaction that
// asks the server, and one that does not.
TEST_F(DAFailOverTest, FailoverInATransactionAsksNothingOverTheLostLink) {
  struct Case {
    const char* Name;
    bool Asking;
  };
  for (const Case& C : {Case{"asking", true}, Case{"not asking", false}}) {
    SCOPED_TRACE(C.Name);
    auto Conn = Open(hKeep);
    TObjectPtr<TSQLiteDATransaction> T;
    if (C.Asking)
      T = MakeObject<TDATransactionOver<TAskingRestorableTransaction>>(nullptr);
    else
      T = MakeObject<TRestorableDATransaction>(nullptr);
    T->SetDefaultConnection(Conn.get());
    Conn->SetDefaultTransaction(T.get());
    T->StartTransaction();
    Conn->ExecuteSQLText(u"INSERT INTO t (id) VALUES (5)");
    TDBAccessUtils::GainTransaction(T.get());
    int TransactionErrors = 0;
    T->SetOnError([&](TObject*, const EDAError&, bool&) { ++TransactionErrors; });
    MonitoredErrors = 0;
    CustomDASQLMonitor.HasMonitor = [] { return true; };
    CustomDASQLMonitor.DBError = [](const EDAError&) { ++MonitoredErrors; };
    EXPECT_EQ(RunFramed(Conn.get(), {{clOpen, false}}), "repeated clOpen, connected");
    EXPECT_EQ(Asked, "clOpen rmReconnectExecute 0;");
    // The lost link's error is handled once, by the connection alone.
    EXPECT_EQ(TransactionErrors, 0);
    EXPECT_EQ(MonitoredErrors, 1);
    EXPECT_TRUE(T->Active());
    EXPECT_EQ(T->TrStartCount(), 2);
    T->Rollback();
    EXPECT_EQ(Conn->CountRows(u"SELECT id FROM t"), 0);
  }
}

} // namespace
} // namespace renovo
