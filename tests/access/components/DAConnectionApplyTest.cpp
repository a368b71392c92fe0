// The connection's apply over several data sets with cached updates, over
// the SQLite test provider: both applied and committed, a data set of
// another connection refused first, AutoCommit off, a lost connection
// repeating the whole apply, and a failure that keeps the caller's work.
#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DAMetaData.h"
#include "access/DBAccessUtils.h"
#include "rtl/DataLinks.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <utility>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DAConnectionApplyTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE a (id INTEGER PRIMARY KEY, v VARCHAR(10))",
             u"CREATE TABLE b (id INTEGER PRIMARY KEY, v VARCHAR(10) UNIQUE)",
             u"INSERT INTO a VALUES (1, 'a1')", u"INSERT INTO b VALUES (1, 'b1')",
             u"INSERT INTO b VALUES (2, 'b2')"});
    Conn->SetName(u"Conn");
    A = Cached(DS.get(), u"A", u"a");
    BHolder = MakeObject<TCustomDADataSet>(nullptr);
    BHolder->SetConnection(Conn.get());
    B = Cached(BHolder.get(), u"B", u"b");
  }

  static TCustomDADataSet* Cached(TCustomDADataSet* DataSet, const String& Name,
                                  const String& Table) {
    DataSet->SetName(Name);
    DataSet->SetSQLText(u"SELECT id, v FROM " + Table + u" ORDER BY id");
    DataSet->SetCachedUpdates(true);
    // Every row read at open: an open cursor with rows left cannot survive
    // a reconnect.
    DataSet->SetFetchAll(true);
    DataSet->SetKeyFields(u"id");
    DataSet->Open();
    return DataSet;
  }

  // Edits the current row's v.
  static void SetV(TCustomDADataSet* DataSet, const String& Value) {
    DataSet->Edit();
    DataSet->FieldByName(u"v")->SetAsString(Value);
    DataSet->Post();
  }

  int Count(const String& Where) { return Conn->CountRows(u"SELECT * FROM " + Where); }

  TObjectPtr<TCustomDADataSet> BHolder;
  TCustomDADataSet* A = nullptr;
  TCustomDADataSet* B = nullptr;
};

TEST_F(DAConnectionApplyTest, AppliesEveryDataSetAndCommits) {
  SetV(A, u"x");
  SetV(B, u"y");
  Conn->ApplyUpdates();
  EXPECT_EQ(Count(u"a WHERE v = 'x'"), 1);
  EXPECT_EQ(Count(u"b WHERE v = 'y'"), 1);
  EXPECT_FALSE(A->UpdatesPending());
  EXPECT_FALSE(B->UpdatesPending());
  EXPECT_FALSE(Conn->InTransaction());
}

TEST_F(DAConnectionApplyTest, DataSetOfAnotherConnectionRefusedFirst) {
  auto Other = MakeObject<TSQLiteDAConnection>(nullptr);
  Other->SetServer(Dir.File(u"main.db"));
  Other->SetLoginPrompt(false);
  auto Foreign = MakeObject<TCustomDADataSet>(nullptr);
  Foreign->SetName(u"Foreign");
  Foreign->SetConnection(Other.get());
  SetV(A, u"x");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] {
        Conn->ApplyUpdates({A, Foreign.get()});
      },
      u"Cannot update, Foreign is not owned by Conn");
  EXPECT_EQ(Count(u"a WHERE v = 'x'"), 0);
  EXPECT_TRUE(A->UpdatesPending());
}

TEST_F(DAConnectionApplyTest, AutoCommitOffLeavesTheTransactionOpen) {
  Conn->SetAutoCommit(false);
  SetV(A, u"x");
  Conn->ApplyUpdates({A});
  EXPECT_TRUE(Conn->InTransaction());
  EXPECT_FALSE(A->UpdatesPending());
  Conn->Rollback();
  EXPECT_EQ(Count(u"a WHERE v = 'x'"), 0);
}

// The connection is lost in the apply and the application lets it repeat.
// Lost while the second data set's row is written, the transaction died
// with the session and the whole apply runs again: both rows written once.
// Lost at the commit, the server may have stored them: the apply ends with
// the lost connection's error saying the outcome is unknown, the connection
// restored and both rows pending again, and an apply the caller makes then
// writes them once. A repeated apply used to send only the rows the lost
// pass had not sent.
TEST_F(DAConnectionApplyTest, LostConnectionRepeatsTheWholeApplyBeforeItsCommit) {
  int Asked = 0;
  Conn->Options()->SetLocalFailover(true);
  Conn->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode& Mode) {
    EXPECT_EQ(Cause, clConnectionApply);
    Mode = rmReconnectExecute;
    ++Asked;
  });
  const String Unknown = FormatRes(SApplyOutcomeUnknown, {String()});
  for (const TProviderCall Lost : {pcExecute, pcCommit}) {
    SCOPED_TRACE(Lost == pcCommit ? "lost at the commit" : "lost at the second row");
    const String Value = Lost == pcCommit ? u"c" : u"e";
    SetV(A, Value);
    SetV(B, Value);
    Asked = 0;
    Conn->SQLiteConnection()->LoseConnectionAt(Lost, Lost == pcExecute ? 2 : 1);
    if (Lost == pcCommit) {
      try {
        Conn->ApplyUpdates({A, B});
        ADD_FAILURE() << "no error";
      } catch (const EDAError& E) {
        EXPECT_TRUE(E.IsFatalError());
        EXPECT_EQ(E.ErrorCode(), SQLITE_CANTOPEN);
        EXPECT_EQ(E.Message().rfind(Unknown, 0), 0u) << StringToUtf8(E.Message());
      }
      ASSERT_TRUE(Conn->Connected());
      ASSERT_TRUE(A->Active() && B->Active());
      EXPECT_TRUE(A->UpdatesPending());
      EXPECT_TRUE(B->UpdatesPending());
      EXPECT_EQ(Count(u"a WHERE v = '" + Value + u"'"), 0);
      Conn->ApplyUpdates({A, B});
    } else {
      Conn->ApplyUpdates({A, B});
    }
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Count(u"a WHERE v = '" + Value + u"'"), 1);
    EXPECT_EQ(Count(u"b WHERE v = '" + Value + u"'"), 1);
    EXPECT_FALSE(A->UpdatesPending());
    EXPECT_FALSE(B->UpdatesPending());
  }
}

// A data set opened or refreshed inside the apply (here by an update event)
// loses the connection: the loss is the apply's, which repeats whole. The
// inner open or refresh used to repeat only itself, and the apply went on
// without the row the lost session had taken with it.
TEST_F(DAConnectionApplyTest, LossInsideAnOpenOfTheApplyRepeatsTheApply) {
  auto Inner = MakeObject<TCustomDADataSet>(nullptr);
  Inner->SetConnection(Conn.get());
  Inner->SetSQLText(u"SELECT id, v FROM a ORDER BY id");
  Inner->SetFetchAll(true);
  // Known keys: the refresh asks the server nothing before its own query.
  Inner->SetKeyFields(u"id");
  auto Source = MakeObject<TDataSource>(nullptr);
  Source->SetDataSet(Inner.get());
  auto Detail = MakeObject<TCustomDADataSet>(nullptr);
  Detail->SetConnection(Conn.get());
  Detail->SetSQLText(u"SELECT id, v FROM b");
  Detail->SetFetchAll(true);
  Detail->SetMasterSource(Source.get());
  Detail->SetMasterFields(u"id");
  Detail->SetDetailFields(u"id");
  auto Meta = MakeObject<TDAMetaData>(nullptr);
  Meta->SetConnection(Conn.get());
  Meta->SetMetaDataKind(u"Tables");
  Inner->Open();
  Detail->Open();
  Conn->Options()->SetLocalFailover(true);
  int Asked = 0;
  Conn->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode& Mode) {
    EXPECT_EQ(Cause, clConnectionApply);
    Mode = rmReconnectExecute;
    ++Asked;
  });
  const struct {
    const char* Name;
    std::function<void()> Run;
  } Cases[] = {
      {"open",
       [&] {
         Inner->Close();
         Inner->Open();
       }},
      {"refresh", [&] { Inner->Refresh(); }},
      {"detail refresh", [&] { Detail->RefreshDetail(); }},
      {"metadata",
       [&] {
         Meta->Close();
         Meta->Open();
       }},
  };
  int Case = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Value = u"i" + IntToStr(Case++);
    bool Lose = true;
    bool PassedOn = false;
    B->SetBeforeUpdateExecute([&](TCustomDADataSet*, TStatementTypes, TDAParams*) {
      if (!std::exchange(Lose, false)) {
        C.Run();
        return;
      }
      // The first pass loses the connection at the inner statement, which
      // leaves the repeat to the apply.
      Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
      try {
        C.Run();
      } catch (const EFailOver&) {
        PassedOn = true;
        throw;
      }
    });
    Asked = 0;
    SetV(A, Value);
    SetV(B, Value);
    Conn->ApplyUpdates({A, B});
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(PassedOn);
    EXPECT_EQ(Count(u"a WHERE v = '" + Value + u"'"), 1);
    EXPECT_EQ(Count(u"b WHERE v = '" + Value + u"'"), 1);
    EXPECT_FALSE(A->UpdatesPending());
    EXPECT_FALSE(B->UpdatesPending());
  }
  B->SetBeforeUpdateExecute(nullptr);
}

// Without LocalFailover a connection lost at the second row's statement
// ends the apply with the lost connection's error. The data set closes with
// its connection, or, in DisconnectedMode, stays open with the rows the
// server never kept still pending.
TEST_F(DAConnectionApplyTest, LostConnectionWithoutFailoverEndsTheApply) {
  for (const bool Disconnected : {false, true}) {
    SCOPED_TRACE(Disconnected ? "DisconnectedMode" : "connected");
    const String First = Disconnected ? u"d1" : u"c1";
    const String Second = Disconnected ? u"d2" : u"c2";
    if (!Conn->Connected())
      Conn->Connect();
    Conn->Options()->SetDisconnectedMode(Disconnected);
    if (!B->Active())
      B->Open();
    B->First();
    SetV(B, First);
    B->Next();
    SetV(B, Second);
    Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 2);
    EXPECT_THROW(B->ApplyUpdates(), EDAError);
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(B->Active(), Disconnected);
    if (Disconnected) {
      EXPECT_TRUE(B->UpdatesPending());
      B->First();
      EXPECT_EQ(B->FieldByName(u"v")->AsString(), First);
      B->Next();
      EXPECT_EQ(B->FieldByName(u"v")->AsString(), Second);
      // Reconnected, the same apply writes what is left.
      B->ApplyUpdates();
      EXPECT_FALSE(B->UpdatesPending());
    }
    if (!Conn->Connected())
      Conn->Connect();
    EXPECT_EQ(Count(u"b WHERE v = '" + Second + u"'"), Disconnected ? 1 : 0);
  }
}

// A failing apply in the caller's transaction rolls back only its own work:
// the caller's earlier row stays.
TEST_F(DAConnectionApplyTest, FailureKeepsTheCallersUncommittedWork) {
  Conn->StartTransaction();
  Conn->ExecSQL(u"INSERT INTO a VALUES (9, 'mine')");
  SetV(A, u"x");
  SetV(B, u"b2"); // b.v is unique: row 1 cannot take row 2's value
  EXPECT_THROW(Conn->ApplyUpdates({A, B}), EDatabaseError);
  ASSERT_TRUE(Conn->InTransaction());
  EXPECT_EQ(Count(u"a WHERE v = 'mine'"), 1);
  EXPECT_EQ(Count(u"a WHERE v = 'x'"), 0); // A's write was undone
  EXPECT_TRUE(A->UpdatesPending());
  Conn->Commit();
  EXPECT_EQ(Count(u"a WHERE v = 'mine'"), 1);

  // In a transaction the apply started, the whole transaction goes.
  EXPECT_THROW(Conn->ApplyUpdates({A, B}), EDatabaseError);
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(Count(u"a WHERE v = 'x'"), 0);
}

} // namespace
} // namespace renovo
