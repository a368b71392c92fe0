// The data set's record operations through TUniQuery on the SQLite test
// provider: the edit steps driving the update engine (locks, writes,
// connection holds) with cached updates off and on, applying cached
// updates, refreshing one record or the whole result, locks, default
// values of new records, and coming back to a record by its key. Writes
// are checked from a second SQLite connection.
#include "UniQuerySQLiteTest.h"

#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "rtl/FieldClasses.h"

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
    StopTracing();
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
  Query->Open();
  struct Case {
    bool AutoCommit;
    const char16_t* Name;
  };
  for (const Case& C : {Case{false, u"ann2"}, Case{true, u"ann3"}}) {
    SCOPED_TRACE(C.AutoCommit);
    const std::string Before = Peek->Rows("SELECT NAME FROM emp WHERE ID = 1").at(0);
    Query->SetAutoCommit(C.AutoCommit);
    Query->Edit();
    Query->FieldByName(u"NAME")->SetAsString(C.Name);
    Query->Post();
    Query->ApplyUpdates();
    Query->CommitUpdates();
    EXPECT_EQ(InTransaction(), !C.AutoCommit);
    EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"),
              Rows{C.AutoCommit ? StringToUtf8(C.Name) : Before});
    if (!C.AutoCommit)
      Conn->Commit();
    EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{StringToUtf8(C.Name)});
  }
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

  // A new value of a 64-bit field beyond 32 bits.
  auto* Id = dynamic_cast<TLargeintField*>(Query->FieldByName(u"ID"));
  ASSERT_NE(Id, nullptr);
  Query->Edit();
  Id->SetNewValue(Variant(int64_t(5000000000)));
  EXPECT_EQ(Id->AsLargeInt(), 5000000000);
  Id->SetNewValue(Null());
  EXPECT_TRUE(Id->IsNull());
  Query->Cancel();
}

// With DMLRefresh the insert and the update read the written row back
// through SQLite's RETURNING (a default and a generated column), with no
// refresh statement of their own.
TEST_F(DADataSetRecordTest, DMLRefreshReadsTheRowThroughReturning) {
  Peek->Exec("CREATE TABLE r (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), "
             "UP VARCHAR(10) GENERATED ALWAYS AS (upper(NAME)), CREATED VARCHAR(10) DEFAULT "
             "'today')");
  auto Q = NewQuery(u"SELECT ID, NAME, UP, CREATED FROM r");
  Q->SetDMLRefresh(true);
  Q->SetRefreshOptions(TRefreshOptions{roAfterInsert, roAfterUpdate});
  Q->Open();
  TraceStatements();
  Q->Append();
  Q->FieldByName(u"NAME")->SetAsString(u"ann");
  Q->Post();
  EXPECT_EQ(Q->FieldByName(u"UP")->AsString(), u"ANN");
  EXPECT_EQ(Q->FieldByName(u"CREATED")->AsString(), u"today");
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"bob");
  Q->Post();
  EXPECT_EQ(Q->FieldByName(u"UP")->AsString(), u"BOB");
  // The statements but the catalogue's read of the key columns.
  Rows Written;
  for (const std::string& SQL : Trace)
    if (SQL.find("sqlite_master") == std::string::npos)
      Written.push_back(SQL);
  ASSERT_EQ(Written.size(), 2u);
  for (const std::string& SQL : Written)
    EXPECT_NE(SQL.find("RETURNING"), std::string::npos) << SQL;
  EXPECT_EQ(Peek->Rows("SELECT ID, NAME, UP, CREATED FROM r"), Rows{"1|bob|BOB|today"});
}

// A change of a client's delta: OnUpdateRecord first, then the user SQL
// of the kind; without one the provider writes it, and the key fields are
// detected for it from the delta.
TEST_F(DADataSetRecordTest, ProviderUpdateRecord) {
  auto Delta = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
  Delta->SetCachedUpdates(true);
  Delta->Open();
  Delta->Edit();
  Delta->FieldByName(u"NAME")->SetAsString(u"ann2");
  Delta->Post();

  EXPECT_FALSE(Query->ProviderUpdateRecord(ukModify, Delta.get()));
  EXPECT_TRUE(Delta->FieldByName(u"ID")->ProviderFlags().Contains(pfInKey));
  EXPECT_FALSE(Delta->FieldByName(u"NAME")->ProviderFlags().Contains(pfInKey));
  EXPECT_EQ(Query->ProviderGetKeyFields(), u"ID");
  EXPECT_FALSE(Query->Active());

  SetLines(Query->SQLUpdate(), u"UPDATE emp SET NAME = :NAME WHERE ID = :OLD_ID");
  EXPECT_TRUE(Query->ProviderUpdateRecord(ukModify, Delta.get()));
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"ann2"});

  int Calls = 0;
  Query->SetOnUpdateRecord([&](TDataSet* DataSet, TUpdateKind Kind, TUpdateAction& Action) {
    ++Calls;
    EXPECT_EQ(DataSet, Delta.get());
    EXPECT_EQ(Kind, ukDelete);
    Action = uaApplied;
  });
  EXPECT_TRUE(Query->ProviderUpdateRecord(ukDelete, Delta.get()));
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Peek->Rows("SELECT COUNT(*) FROM emp"), Rows{"3"});
}

class DADataSetDetailTest : public UniQuerySQLiteTest {
protected:
  void SetUp() override {
    UniQuerySQLiteTest::SetUp();
    Peek->Exec("CREATE TABLE lines (ID INTEGER PRIMARY KEY, ORDER_ID INTEGER, NOTE TEXT)");
    Peek->Exec("INSERT INTO lines VALUES (1, 2, 'b1'), (2, 1, 'a1')");
    Source = MakeObject<TDataSource>(nullptr);
    Source->SetDataSet(Query.get());
    Query->Open();
  }
  TObjectPtr<TDataSource> Source;
};

// Regression: a detail's quick refresh bound its master parameter from the
// detail record's field of the same name (ID), reading another master's
// lines.
TEST_F(DADataSetDetailTest, QuickRefreshTakesTheMastersValues) {
  auto Detail = NewQuery(u"SELECT ID, ORDER_ID, NOTE FROM lines WHERE ORDER_ID = :ID ORDER BY ID");
  Detail->SetMasterSource(Source.get());
  Detail->Open();
  EXPECT_EQ(Ids(Detail.get()), std::vector<int>{2});
  Peek->Exec("INSERT INTO lines VALUES (3, 1, 'a2'), (4, 2, 'b2')");
  Detail->RefreshQuick(/*CheckDeleted=*/false);
  EXPECT_EQ(Ids(Detail.get()), (std::vector<int>{2, 3}));
}

// "MAS_" parameters of a user statement take the master's values.
TEST_F(DADataSetDetailTest, MasterParametersInUserStatements) {
  auto Detail = NewQuery(u"SELECT ID, ORDER_ID, NOTE FROM lines");
  Detail->SetMasterSource(Source.get());
  Detail->SetMasterFields(u"ID");
  Detail->SetDetailFields(u"ORDER_ID");
  SetLines(Detail->SQLInsert(),
           u"INSERT INTO lines (ID, ORDER_ID, NOTE) VALUES (:ID, :MAS_ID, :MAS_NAME)");
  Detail->Open();
  Detail->Append();
  Detail->FieldByName(u"ID")->SetAsInteger(5);
  Detail->Post();
  EXPECT_EQ(Peek->Rows("SELECT ID, ORDER_ID, NOTE FROM lines WHERE ID = 5"), Rows{"5|1|ann"});
}

} // namespace
} // namespace renovo
