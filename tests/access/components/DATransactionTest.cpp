// The transaction component over the SQLite test provider: start, commit,
// rollback and savepoints seen from a second SQLite connection, one
// transaction over two database files, the use counts of statements, the
// state checks with their messages and the SQL monitor pairs.
#include "access/DBAccessUtils.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

std::vector<std::string>* PairLog = nullptr;

void LogPair(const char* Name, const String& Extra, uint32_t& MessageID, bool BeforeEvent) {
  static uint32_t NextID = 0;
  if (BeforeEvent)
    MessageID = ++NextID;
  if (PairLog)
    PairLog->push_back(std::string(Name) + (Extra.empty() ? "" : " " + StringToUtf8(Extra)) +
                       (BeforeEvent ? " before" : " after"));
}

class DATransactionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = Open(u"main.db");
    Conn->ExecuteSQLText(u"CREATE TABLE t (id INTEGER PRIMARY KEY)");
  }
  void TearDown() override {
    CustomDASQLMonitor = {};
    PairLog = nullptr;
  }
  TObjectPtr<TSQLiteDAConnection> Open(const char16_t* File) {
    auto C = MakeObject<TSQLiteDAConnection>(nullptr);
    C->SetServer(Dir.File(File));
    C->SetLoginPrompt(false);
    C->Connect();
    return C;
  }
  static void Insert(TSQLiteDAConnection* C, int Id) {
    C->ExecuteSQLText(u"INSERT INTO t (id) VALUES (" + IntToStr(Id) + u")");
  }
  // The ids another connection to File sees, as "1,3".
  String Seen(const char16_t* File = u"main.db") {
    auto Other = Open(File);
    String Result;
    for (int Id = 1; Id <= 9; ++Id)
      if (Other->CountRows(u"SELECT id FROM t WHERE id = " + IntToStr(Id)) == 1)
        Result += (Result.empty() ? u"" : u",") + IntToStr(Id);
    return Result;
  }

  TTempDir Dir;
  TObjectPtr<TSQLiteDAConnection> Conn;
};

TEST_F(DATransactionTest, StepsSeenFromAnotherConnection) {
  Conn->StartTransaction();
  EXPECT_TRUE(Conn->InTransaction());
  Insert(Conn.get(), 1);
  EXPECT_EQ(Seen(), u"");
  Conn->Commit();
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(Seen(), u"1");

  Conn->StartTransaction();
  Insert(Conn.get(), 2);
  Conn->Rollback();
  EXPECT_EQ(Seen(), u"1");

  Conn->StartTransaction();
  Insert(Conn.get(), 3);
  Conn->Savepoint(u"before four");
  Insert(Conn.get(), 4);
  Conn->RollbackToSavepoint(u"before four");
  Conn->Savepoint(u"sp");
  Insert(Conn.get(), 5);
  Conn->ReleaseSavepoint(u"sp");
  // The retaining forms are the provider's; SQLite has none, and the
  // transaction stays as it was.
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->CommitRetaining(); },
                                          u"Operation is not supported by the database");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->RollbackRetaining(); },
                                          u"Operation is not supported by the database");
  EXPECT_TRUE(Conn->InTransaction());
  Conn->Commit();
  EXPECT_EQ(Seen(), u"1,3,5");
}

TEST_F(DATransactionTest, EdgeCasesWithTheirMessages) {
  TDATransaction* Internal = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  EXPECT_EQ(Internal->Name(), u"");
  Conn->StartTransaction();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->StartTransaction(); },
                                          u"Can't perform operation on active transaction");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Internal->SetIsolationLevel(ilIsolated); },
                                          u"Can't perform operation on active transaction");
  // A second transaction on a connection without multiple transactions.
  auto Second = MakeObject<TSQLiteDATransaction>(nullptr);
  Second->SetDefaultConnection(Conn.get());
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Second->StartTransaction(); },
      u"Multiple transactions are not supported by the database");
  EXPECT_EQ(TDBAccessUtils::UsedTransaction(Conn.get()), Internal);
  Conn->Rollback();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->Commit(); },
                                          u"Can't perform operation on inactive transaction");
  EXPECT_EQ(Conn->ConnectCount(), 1);

  // A transaction's connections must be connected (outside disconnected
  // mode).
  Conn->Disconnect();
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Conn->StartTransaction(); },
      u"One of the connections in the transaction is not active");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Conn->Savepoint(u"s"); }, u"One of the connections in the transaction is not active");
  EXPECT_EQ(Conn->ConnectCount(), 0);

  // The internal default transaction is named after a named connection.
  auto Named = MakeObject<TSQLiteDAConnection>(nullptr);
  Named->SetName(u"Main");
  EXPECT_EQ(TDBAccessUtils::GetDefaultTransaction(Named.get())->Name(), u"trMain");
  EXPECT_FALSE(TDBAccessUtils::GetDefaultTransaction(Named.get())->IsDefaultConnectionStored());
  EXPECT_TRUE(Second->IsDefaultConnectionStored());
}

TEST_F(DATransactionTest, FreedConnectionRollsBackSilently) {
  Conn->StartTransaction();
  Insert(Conn.get(), 7);
  EXPECT_NO_THROW(Conn.reset());
  EXPECT_EQ(Seen(), u"");
  // With taCommit as its close action a transaction commits instead.
  Conn = Open(u"main.db");
  auto T = MakeObject<TSQLiteDATransaction>(nullptr);
  T->SetDefaultConnection(Conn.get());
  T->SetDefaultCloseAction(taCommit);
  Conn->SetDefaultTransaction(T.get());
  Conn->StartTransaction();
  Insert(Conn.get(), 8);
  Conn->Disconnect();
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(Seen(), u"8");
  // Freeing the user's transaction unsets it.
  T.reset();
  EXPECT_EQ(Conn->DefaultTransaction(), nullptr);
}

TEST_F(DATransactionTest, OneTransactionOverTwoFiles) {
  auto Second = Open(u"second.db");
  Second->ExecuteSQLText(u"CREATE TABLE t (id INTEGER PRIMARY KEY)");
  auto T = MakeObject<TSQLiteDATransaction>(nullptr);
  T->SetDefaultConnection(Conn.get());
  T->AddConnection(Second.get());
  T->AddConnection(Second.get());
  ASSERT_EQ(T->ConnectionsCount(), 2);
  EXPECT_EQ(Second->TransactionCount(), 2); // its internal one and T

  T->StartTransaction();
  Insert(Conn.get(), 1);
  Insert(Second.get(), 2);
  EXPECT_EQ(Seen(u"main.db"), u"");
  EXPECT_EQ(Seen(u"second.db"), u"");
  T->Commit();
  EXPECT_EQ(Seen(u"main.db"), u"1");
  EXPECT_EQ(Seen(u"second.db"), u"2");

  T->StartTransaction();
  Insert(Conn.get(), 3);
  Insert(Second.get(), 4);
  T->Rollback();
  EXPECT_EQ(Seen(u"main.db"), u"1");
  EXPECT_EQ(Seen(u"second.db"), u"2");

  // Adding a connection to an active transaction closes it first (with its
  // close action, a rollback).
  T->RemoveConnection(Second.get());
  T->StartTransaction();
  Insert(Conn.get(), 5);
  T->AddConnection(Second.get());
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(Seen(u"main.db"), u"1");
}

TEST_F(DATransactionTest, CountingThroughComponentUse) {
  TDATransaction* T = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  // A statement gains the transaction and commits it.
  TDBAccessUtils::GainTransaction(T);
  EXPECT_TRUE(T->Active());
  EXPECT_FALSE(T->ExplicitlyStarted());
  EXPECT_EQ(T->TrStartCount(), 1);
  Insert(Conn.get(), 1);
  TDBAccessUtils::AutoCommitTransaction(T, true);
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(T->TrStartCount(), 0);
  EXPECT_EQ(T->UnCommitedStatementCount(), 0);
  EXPECT_EQ(Seen(), u"1");

  // Without a commit it stays active and counts the statement.
  TDBAccessUtils::GainTransaction(T);
  Insert(Conn.get(), 2);
  TDBAccessUtils::AutoCommitTransaction(T, false);
  EXPECT_TRUE(T->Active());
  EXPECT_EQ(T->UnCommitedStatementCount(), 1);
  // A second user holds it too; releasing lowers the count.
  TDBAccessUtils::GainTransaction(T);
  EXPECT_EQ(T->TrStartCount(), 2);
  TDBAccessUtils::ReleaseTransaction(T);
  EXPECT_EQ(T->TrStartCount(), 1);
  TDBAccessUtils::ReleaseTransaction(T); // outside disconnected mode: kept
  EXPECT_TRUE(T->Active());
  T->Rollback();
  EXPECT_EQ(T->UnCommitedStatementCount(), 0);

  // Started explicitly, a statement's commit still commits (the base allows
  // it).
  Conn->StartTransaction();
  Insert(Conn.get(), 3);
  TDBAccessUtils::AutoCommitTransaction(T, true);
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(Seen(), u"1,3");
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

TEST_F(DATransactionTest, DisconnectedModeHoldsTheConnectionWhileActive) {
  Conn->Options()->SetDisconnectedMode(true);
  EXPECT_FALSE(Conn->Connected());
  TDATransaction* T = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  auto Statement = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckSQL);
  // A statement works in a transaction it gained: the connection stays
  // open until the release closes the transaction.
  Statement->Open();
  TDBAccessUtils::GainTransaction(T);
  Insert(Conn.get(), 1);
  TDBAccessUtils::AutoCommitTransaction(T, false);
  Statement->Close();
  EXPECT_TRUE(Conn->Connected());
  T->Commit();
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  EXPECT_EQ(Seen(), u"1");

  // An explicit start connects; the rollback disconnects.
  Conn->StartTransaction();
  EXPECT_TRUE(Conn->Connected());
  Conn->Rollback();
  EXPECT_FALSE(Conn->Connected());

  // A failed start gives its connect back.
  Conn->SetServer(Dir.File(u"missing/x.db"));
  EXPECT_THROW(Conn->StartTransaction(), ESQLiteError);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  EXPECT_FALSE(T->Prepared());
}

TEST_F(DATransactionTest, EventsAndMonitorPairsInOrder) {
  std::vector<std::string> Log;
  PairLog = &Log;
  CustomDASQLMonitor.HasMonitor = [] { return true; };
  CustomDASQLMonitor.TRStart = [](TObject*, uint32_t& Id, bool B) {
    LogPair("TRStart", u"", Id, B);
  };
  CustomDASQLMonitor.TRCommit = [](TObject*, uint32_t& Id, bool B) {
    LogPair("TRCommit", u"", Id, B);
  };
  CustomDASQLMonitor.TRRollback = [](TObject*, uint32_t& Id, bool B) {
    LogPair("TRRollback", u"", Id, B);
  };
  CustomDASQLMonitor.TRSavepoint = [](TObject*, const String& Name, uint32_t& Id, bool B) {
    LogPair("TRSavepoint", Name, Id, B);
  };
  CustomDASQLMonitor.TRRollbackToSavepoint = [](TObject*, const String& Name, uint32_t& Id,
                                                bool B) {
    LogPair("TRRollbackToSavepoint", Name, Id, B);
  };
  CustomDASQLMonitor.TRReleaseSavepoint = [](TObject*, const String& Name, uint32_t& Id, bool B) {
    LogPair("TRReleaseSavepoint", Name, Id, B);
  };
  TDATransaction* T = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  T->SetOnStart([&](TObject*) { Log.push_back("OnStart"); });
  T->SetOnCommit([&](TObject*) { Log.push_back("OnCommit"); });
  T->SetOnRollback([&](TObject*) { Log.push_back("OnRollback"); });

  Conn->StartTransaction();
  Conn->Savepoint(u"a");
  Conn->RollbackToSavepoint(u"a");
  Conn->ReleaseSavepoint(u"a");
  Conn->Commit();
  Conn->StartTransaction();
  Conn->Rollback();
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "TRStart before", "TRStart after", "OnStart", "TRSavepoint a before",
                     "TRSavepoint a after", "TRRollbackToSavepoint a before",
                     "TRRollbackToSavepoint a after", "TRReleaseSavepoint a before",
                     "TRReleaseSavepoint a after", "TRCommit before", "TRCommit after", "OnCommit",
                     "TRStart before", "TRStart after", "OnStart", "TRRollback before",
                     "TRRollback after", "OnRollback"}));
  // Without an active monitor nothing goes out.
  Log.clear();
  CustomDASQLMonitor.HasMonitor = [] { return false; };
  Conn->StartTransaction();
  Conn->Commit();
  EXPECT_EQ(Log, (std::vector<std::string>{"OnStart", "OnCommit"}));
}

TEST_F(DATransactionTest, FailingCommitStepsLeaveAConsistentState) {
  // A commit that fails keeps the transaction active (the server still
  // holds it), and a rollback ends it.
  TDATransaction* T = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  Conn->StartTransaction();
  Insert(Conn.get(), 1);
  Conn->SQLiteConnection()->FailAt(pcCommit, 1);
  EXPECT_THROW(Conn->Commit(), ESQLiteError);
  EXPECT_TRUE(T->Active());
  Conn->Rollback();
  EXPECT_FALSE(T->Active());
  EXPECT_EQ(Seen(), u"");
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

TEST_F(DATransactionTest, FaultLoopOverEveryStep) {
  // Start, two inserts and the commit, with the Nth call of each kind
  // failing in turn: after each failure a rollback leaves nothing behind,
  // the connection holds its one count and the transaction is unprepared.
  TDATransaction* T = TDBAccessUtils::GetDefaultTransaction(Conn.get());
  for (TProviderCall Kind : {pcExecute, pcCommit}) {
    int Failures = 0;
    for (int N = 1;; ++N) {
      SCOPED_TRACE(std::to_string(Kind) + " " + std::to_string(N));
      Conn->ExecuteSQLText(u"DELETE FROM t");
      Conn->SQLiteConnection()->FailAt(Kind, N);
      bool Failed = true;
      try {
        Conn->StartTransaction();
        Insert(Conn.get(), 1);
        Insert(Conn.get(), 2);
        Conn->Commit();
        Failed = false;
      } catch (const ESQLiteError&) {
        if (T->Active())
          Conn->Rollback();
      }
      Conn->SQLiteConnection()->FailAt(Kind, 0);
      EXPECT_FALSE(T->Active());
      EXPECT_FALSE(T->Prepared());
      EXPECT_EQ(T->TrStartCount(), 0);
      EXPECT_EQ(Conn->ConnectCount(), 1);
      EXPECT_EQ(Seen(), Failed ? u"" : u"1,2");
      if (!Failed)
        break;
      ++Failures;
      ASSERT_LT(N, 10);
    }
    // BEGIN, two inserts and COMMIT are four statements; the commit call
    // is one.
    EXPECT_EQ(Failures, Kind == pcCommit ? 1 : 4);
  }
}

} // namespace
} // namespace renovo
