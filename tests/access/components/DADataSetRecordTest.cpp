// The data set's record operations through TUniQuery on the SQLite test
// provider: the edit steps driving the update engine (locks, writes,
// connection holds) with cached updates off and on, applying cached
// updates, refreshing one record or the whole result, locks, default
// values of new records, and coming back to a record by its key. Writes
// are checked from a second SQLite connection.
#include "UniQuerySQLiteTest.h"

#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"

namespace renovo {
namespace {

using DADataSetRecordTest = UniQuerySQLiteTest;

// Edit, cancel, post and delete of a pessimistic data set: each edit and
// delete runs the lock statement; without cached updates each write goes
// to the server at once and its lock transaction ends with it; with
// cached updates the lock transaction holds until the updates are applied.
TEST_F(DADataSetRecordTest, EditStepsDriveTheUpdateEngine) {
  for (const bool Cached : {false, true}) {
    SCOPED_TRACE(Cached);
    Peek->Exec("DELETE FROM emp");
    Peek->Exec("INSERT INTO emp VALUES (1, 'ann'), (2, 'bob'), (3, 'cid')");
    auto Q = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
    Q->SetName(u"Customers");
    SetLines(Q->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID");
    Q->SetLockMode(lmPessimistic);
    Q->SetCachedUpdates(Cached);
    Q->Open();
    Trace.clear();
    TraceStatements();
    auto Locks = [&] { return TracedCount("UPDATE emp SET NAME = NAME"); };

    Q->Edit();
    EXPECT_EQ(Locks(), 1);
    EXPECT_TRUE(InTransaction());
    Q->Cancel();
    EXPECT_FALSE(InTransaction());

    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"ann2");
    Q->Post();
    EXPECT_EQ(Locks(), 2);
    EXPECT_EQ(InTransaction(), Cached);
    EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{Cached ? "ann" : "ann2"});

    ASSERT_TRUE(Q->Locate(u"ID", Variant(2), TLocateOptions()));
    Q->Delete();
    EXPECT_EQ(Locks(), 3);
    EXPECT_EQ(Peek->Rows("SELECT COUNT(*) FROM emp"), Rows{Cached ? "3" : "2"});

    // An insert takes no lock.
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(4);
    Q->FieldByName(u"NAME")->SetAsString(u"dan");
    Q->Post();
    EXPECT_EQ(Locks(), 3);
    if (Cached) {
      Q->ApplyUpdates();
      Q->CommitUpdates();
    }
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Peek->Rows("SELECT ID, NAME FROM emp ORDER BY ID"),
              (Rows{"1|ann2", "3|cid", "4|dan"}));
    EXPECT_EQ(Updater(Q.get())->FixedTransaction(), nullptr);
    sqlite3_trace_v2(Handle(), 0, nullptr, nullptr);
  }
}

// A failed lock leaves the data set browsing, the record unchanged and no
// transaction behind.
TEST_F(DADataSetRecordTest, FailedLockKeepsTheDataSetBrowsing) {
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID AND NAME = 'zzz'");
  Query->SetLockMode(lmPessimistic);
  Query->Open();
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Edit(); },
                                          u"Record was changed by another user");
  EXPECT_EQ(Query->State(), dsBrowse);
  EXPECT_FALSE(InTransaction());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Delete(); },
                                          u"Record was changed by another user");
  EXPECT_EQ(Ids(Query.get()), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(InTransaction());
}

// In DisconnectedMode with AutoCommit off the apply starts a transaction
// and leaves it open for the caller; with AutoCommit on nothing stays open.
TEST_F(DADataSetRecordTest, ApplyUpdatesInDisconnectedMode) {
  Conn->Options()->SetDisconnectedMode(true);
  Query->SetCachedUpdates(true);
  Query->SetAutoCommit(false);
  Query->Open();
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"ann2");
  Query->Post();
  Query->ApplyUpdates();
  Query->CommitUpdates();
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"ann"});
  Conn->Commit();
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"ann2"});

  Query->SetAutoCommit(true);
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"ann3");
  Query->Post();
  Query->ApplyUpdates();
  Query->CommitUpdates();
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"ann3"});
}

// A record deleted on the server: with StrictUpdate the refresh raises;
// without, RemoveOnRefresh decides whether the record leaves the data set.
TEST_F(DADataSetRecordTest, RefreshRecordOfARowDeletedOnTheServer) {
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Peek->Exec("DELETE FROM emp WHERE ID = 2");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->RefreshRecord(); },
                                          u"Refresh failed. Found 0 records");
  Query->Options()->SetStrictUpdate(false);
  struct Case {
    bool Remove;
    std::vector<int> Ids;
  };
  for (const Case& C : {Case{false, {1, 2, 3}}, Case{true, {1, 3}}}) {
    SCOPED_TRACE(C.Remove);
    Query->Options()->SetRemoveOnRefresh(C.Remove);
    ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
    Query->RefreshRecord();
    EXPECT_EQ(Query->RowsAffected(), 0);
    EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), C.Remove ? 3 : 2);
    EXPECT_EQ(Ids(Query.get()), C.Ids);
  }
}

TEST_F(DADataSetRecordTest, RefreshRecordReadsTheRowAndCancelsAnEdit) {
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(3), TLocateOptions()));
  Peek->Exec("UPDATE emp SET NAME = 'cyd' WHERE ID = 3");
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"mine");
  Query->RefreshRecord();
  EXPECT_EQ(Query->State(), dsBrowse);
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"cyd");
  EXPECT_EQ(Query->RowsAffected(), 1);

  // While inserting only the insert is cancelled: no statement runs.
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(9);
  TraceStatements();
  Query->RefreshRecord();
  EXPECT_EQ(Query->State(), dsBrowse);
  EXPECT_TRUE(Trace.empty());
  EXPECT_EQ(Ids(Query.get()), (std::vector<int>{1, 2, 3}));
}

// The whole result read again: the current record stays the one of the
// same key, or the first record when its key is gone.
TEST_F(DADataSetRecordTest, RefreshKeepsTheKeyOrGoesToTheFirstRecord) {
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Peek->Exec("INSERT INTO emp VALUES (0, 'zed')");
  Peek->Exec("UPDATE emp SET NAME = 'bobby' WHERE ID = 2");
  Query->Refresh();
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"bobby");
  EXPECT_EQ(Query->RecordCount(), 4);
  EXPECT_EQ(Query->RowsAffected(), -1);

  Peek->Exec("DELETE FROM emp WHERE ID = 2");
  Query->Refresh();
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 0);
  EXPECT_EQ(Ids(Query.get()), (std::vector<int>{0, 1, 3}));
}

TEST_F(DADataSetRecordTest, LockAndUnLock) {
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID");
  Query->Open();
  TraceStatements();
  Query->Lock();
  EXPECT_EQ(TracedCount("UPDATE emp SET NAME = NAME"), 1);
  EXPECT_TRUE(InTransaction());
  Query->UnLock();
  EXPECT_FALSE(InTransaction());
}

// Literal defaults take their value without the server; the other
// expressions of a record are read by one select.
TEST_F(DADataSetRecordTest, DefaultExpressions) {
  Peek->Exec("CREATE TABLE d (ID INTEGER PRIMARY KEY, N INTEGER, F REAL, T TEXT, B BOOLEAN, "
             "U TEXT, L INTEGER)");
  auto Q = NewQuery(u"SELECT ID, N, F, T, B, U, L FROM d");
  Q->Open();
  struct Case {
    const char16_t* Field;
    const char16_t* Expression;
    const char16_t* Value;
  };
  const Case Cases[] = {
      {u"N", u"((0))", u"0"},        {u"F", u" ( 1.5 ) ", u"1.5"},
      {u"T", u"'a''b'", u"a'b"},     {u"B", u"(TRUE)", u"True"},
      {u"U", u"upper('ab')", u"AB"}, {u"L", u"length('abcd') + 1", u"5"},
  };
  for (const Case& C : Cases)
    Q->FieldByName(C.Field)->SetDefaultExpression(C.Expression);
  TraceStatements();
  for (int Record = 1; Record <= 2; ++Record) {
    SCOPED_TRACE(Record);
    Q->Append();
    for (const Case& C : Cases)
      EXPECT_EQ(Q->FieldByName(C.Field)->AsString(), C.Value) << StringToUtf8(C.Field);
    Q->Cancel();
    EXPECT_EQ(Trace.size(), size_t(Record));
  }
  EXPECT_EQ(Trace.front(), "SELECT upper('ab'), length('abcd') + 1");
}

TEST_F(DADataSetRecordTest, GotoCurrentAndFilteredKeepTheKey) {
  auto Other = NewQuery(u"SELECT ID, NAME FROM emp WHERE ID <> 2 ORDER BY ID DESC");
  Query->Open();
  Other->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(3), TLocateOptions()));
  Other->GotoCurrent(Query.get());
  EXPECT_EQ(Other->FieldByName(u"ID")->AsInteger(), 3);
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Other->GotoCurrent(Query.get());
  EXPECT_EQ(Other->FieldByName(u"ID")->AsInteger(), 3);
  Other->Last();
  Other->GotoCurrent(Query.get());
  EXPECT_EQ(Other->FieldByName(u"ID")->AsInteger(), 3) << "the first record";

  ASSERT_TRUE(Query->Locate(u"ID", Variant(3), TLocateOptions()));
  Query->SetFilterText(u"ID > 1");
  Query->SetFiltered(true);
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 3);
  Query->SetFiltered(false);
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 3);
}

TEST_F(DADataSetRecordTest, SettingsReachTheUpdateEngine) {
  Query->Open();
  Query->SetCheckMode(cmRefresh);
  EXPECT_EQ(Updater(Query.get())->CheckMode(), cmRefresh);
  Query->SetDMLRefresh(true);
  EXPECT_TRUE(Query->GetDataSetService()->SQLGenerator()->DMLRefresh());

  Query->SetReadOnly(true);
  EXPECT_FALSE(Query->CanModify());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Edit(); },
                                          u"Cannot modify a read-only dataset");
  Query->SetReadOnly(false);
  EXPECT_TRUE(Query->CanModify());
}

} // namespace
} // namespace renovo
