// The update engine over the SQLite test provider through TUniQuery: each
// write checked from a second SQLite connection; statement texts, row
// counts, parameters bound from the record, values read back, batches of
// cached updates, record locks with their savepoints, and refresh.
#include "UniQuerySQLiteTest.h"

#include "access/DAConsts.h"
#include "access/DADataSetUpdater.h"
#include "access/DBAccessUtils.h"
#include "access/UniUpdateSQL.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace renovo {
namespace {

using DAUpdateEngineTest = UniQuerySQLiteTest;

TEST_F(DAUpdateEngineTest, PostsInsertEditAndDeleteAtOnce) {
  Query->Open();
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"ann2");
  Query->Post();
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"ann2"});
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(4);
  Query->FieldByName(u"NAME")->SetAsString(u"dan");
  Query->Post();
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 4"), Rows{"dan"});
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Query->Delete();
  EXPECT_EQ(Peek->Rows("SELECT ID FROM emp ORDER BY ID"), (Rows{"1", "3", "4"}));
}

// Opening asks the catalogue nothing (a read-only query runs its own
// statement alone): the key list is empty until the first statement on the
// updating table needs it, which reads the table's primary key once.
TEST_F(DAUpdateEngineTest, KeyListIsEmptyAtOpen) {
  const auto Catalogue = [&] {
    return std::count_if(Trace.begin(), Trace.end(), [](const std::string& S) {
      return S.find("sqlite_master") != std::string::npos;
    });
  };
  TraceStatements();
  Query->Open();
  EXPECT_EQ(Trace, Rows{"SELECT ID, NAME FROM emp ORDER BY ID"});
  for (int Row = 1; Row <= 2; ++Row) {
    Query->Edit();
    Query->FieldByName(u"NAME")->SetAsString(u"n" + IntToStr(Row));
    Query->Post();
    Query->Next();
  }
  EXPECT_EQ(Catalogue(), 1);
  TFieldDescArray Keys;
  Query->GetIRecordSet()->GetKeyFieldDescs(Keys, /*ForceUseAllFields=*/false);
  ASSERT_EQ(Keys.size(), 1u);
  EXPECT_EQ(Keys[0]->Name(), u"ID");
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp ORDER BY ID"), (Rows{"n1", "n2", "cid"}));
}

TEST_F(DAUpdateEngineTest, AppliesCachedUpdates) {
  Query->SetCachedUpdates(true);
  Query->Open();
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"ann2");
  Query->Post();
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(4);
  Query->FieldByName(u"NAME")->SetAsString(u"dan");
  Query->Post();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Query->Delete();
  const Rows Before{"1|ann", "2|bob", "3|cid"};
  EXPECT_EQ(Peek->Rows("SELECT ID, NAME FROM emp ORDER BY ID"), Before);
  Query->ApplyUpdates();
  Query->CommitUpdates();
  EXPECT_EQ(Peek->Rows("SELECT ID, NAME FROM emp ORDER BY ID"), (Rows{"1|ann2", "3|cid", "4|dan"}));
}

// Five cached inserts with UpdateBatchSize 2 run as three statements of 2,
// 2 and 1 inserts, their parameters named per row.
TEST_F(DAUpdateEngineTest, BatchesCachedInserts) {
  Query->SetCachedUpdates(true);
  Query->Options()->SetUpdateBatchSize(2);
  std::vector<std::vector<std::string>> Batches;
  Query->SetBeforeUpdateExecute([&](TCustomDADataSet*, TStatementTypes Types, TDAParams* Params) {
    EXPECT_EQ(Types, TStatementTypes{stBatchUpdate});
    std::vector<std::string> Names;
    for (int I = 0; I < Params->Count(); ++I)
      Names.push_back(StringToUtf8(Params->Items(I)->Name()) + "=" +
                      StringToUtf8(Params->Items(I)->AsString()));
    Batches.push_back(Names);
  });
  Query->Open();
  // Again with the batch statement kept prepared: its values bound anew.
  for (const bool Prepared : {false, true}) {
    SCOPED_TRACE(Prepared);
    Query->Options()->SetPrepareUpdateSQL(Prepared);
    const int Base = Prepared ? 20 : 10;
    for (int Id = Base; Id < Base + 5; ++Id) {
      Query->Append();
      Query->FieldByName(u"ID")->SetAsInteger(Id);
      Query->FieldByName(u"NAME")->SetAsString(u"n" + IntToStr(Id));
      Query->Post();
    }
    Batches.clear();
    Trace.clear();
    TraceStatements();
    Query->ApplyUpdates();
    Query->CommitUpdates();
    auto Row = [&](int Index, int Id) {
      const std::string P = "P_" + std::to_string(Index) + "_";
      return std::vector<std::string>{P + "ID=" + std::to_string(Id),
                                      P + "NAME=n" + std::to_string(Id)};
    };
    auto Join = [](std::vector<std::string> A, const std::vector<std::string>& B) {
      A.insert(A.end(), B.begin(), B.end());
      return A;
    };
    EXPECT_EQ(Batches, (std::vector<std::vector<std::string>>{
                           Join(Row(0, Base), Row(1, Base + 1)),
                           Join(Row(0, Base + 2), Row(1, Base + 3)), Row(0, Base + 4)}));
    EXPECT_EQ(
        std::count_if(Trace.begin(), Trace.end(),
                      [](const std::string& S) { return S.find("INSERT") != std::string::npos; }),
        5);
    const std::string Count = "SELECT COUNT(*) FROM emp WHERE ID BETWEEN " + std::to_string(Base) +
                              " AND " + std::to_string(Base + 4);
    EXPECT_EQ(Peek->Rows(Count.c_str()), Rows{"5"});
  }
}

// The batch parameters of one apply serve the next: a null where a value
// stood before binds as null, and rows of another shape (only the key set:
// a name given as nullptr is cleared, an empty one left alone) bind their
// own values.
TEST_F(DAUpdateEngineTest, BatchParametersServeTheNextApply) {
  Query->SetCachedUpdates(true);
  Query->Options()->SetUpdateBatchSize(2);
  Query->Open();
  auto Insert = [&](const std::vector<std::pair<int, const char16_t*>>& Values) {
    for (const auto& [Id, Name] : Values) {
      Query->Append();
      Query->FieldByName(u"ID")->SetAsInteger(Id);
      if (!Name)
        Query->FieldByName(u"NAME")->Clear();
      else if (*Name)
        Query->FieldByName(u"NAME")->SetAsString(Name);
      Query->Post();
    }
    Query->ApplyUpdates();
    Query->CommitUpdates();
  };
  Insert({{10, u"a"}, {11, u"b"}, {12, u"c"}});
  Insert({{13, nullptr}, {14, u"e"}, {15, u""}});
  Query->Options()->SetPrepareUpdateSQL(true);
  Insert({{16, u"f"}, {17, nullptr}, {18, u""}, {19, u"i"}});
  EXPECT_EQ(Peek->Rows("SELECT ID, COALESCE(NAME, '-') FROM emp WHERE ID >= 10 ORDER BY ID"),
            (Rows{"10|a", "11|b", "12|c", "13|-", "14|e", "15|-", "16|f", "17|-", "18|-", "19|i"}));
}

TEST_F(DAUpdateEngineTest, RowCountChecks) {
  Query->Open();
  Peek->Exec("DELETE FROM emp WHERE ID = 1");
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"gone");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Post(); },
                                          u"Update failed. Found 0 records");
  Query->Cancel();

  // A lock statement that is no query and finds no row.
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID AND NAME = 'zzz'");
  Query->SetLockMode(lmPessimistic);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Updater(Query.get())->PrepareEdit(); },
                                          u"Record was changed by another user");
  EXPECT_EQ(Updater(Query.get())->FixedTransaction(), nullptr);
  EXPECT_FALSE(InTransaction());

  // A refresh that finds two rows.
  SetLines(Query->SQLRefresh(), u"SELECT ID, NAME FROM emp WHERE ID <= :ID + 1");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Updater(Query.get())->PerformRefreshRecord(); },
                                          u"Refresh failed. Found 2 records");
}

TEST_F(DAUpdateEngineTest, OldPrefixBindsTheOldValueUnlessAFieldHasTheName) {
  SetLines(Query->SQLUpdate(), u"UPDATE emp SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
  Query->Open();
  Query->Edit();
  Query->FieldByName(u"ID")->SetAsInteger(10);
  Query->Post();
  EXPECT_EQ(Peek->Rows("SELECT ID, NAME FROM emp ORDER BY ID"), (Rows{"2|bob", "3|cid", "10|ann"}));

  Peek->Exec("CREATE TABLE t2 (ID INTEGER PRIMARY KEY, OLD_ID INTEGER)");
  Peek->Exec("INSERT INTO t2 VALUES (1, 5)");
  auto Q = NewQuery(u"SELECT ID, OLD_ID FROM t2");
  SetLines(Q->SQLUpdate(), u"UPDATE t2 SET OLD_ID = :OLD_ID WHERE ID = :ID");
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"OLD_ID")->SetAsInteger(7);
  Q->Post();
  EXPECT_EQ(Peek->Rows("SELECT ID, OLD_ID FROM t2"), Rows{"1|7"});
}

// A refresh text that is only a condition (WHERE in any case) refreshes
// with the data set's text plus that condition; a lock text beginning with
// FOR follows the refresh statement.
TEST_F(DAUpdateEngineTest, RefreshAndLockTextsFromConditions) {
  Query->SetSQLText(u"SELECT ID, NAME FROM emp");
  SetLines(Query->SQLRefresh(), u"  where ID = :ID");
  SetLines(Query->SQLLock(), u"FOR UPDATE NOWAIT");
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  EXPECT_EQ(U->GetUpdateStatement(stRefresh), u"SELECT ID, NAME FROM emp\r\nWHERE ID = :ID ");
  EXPECT_EQ(U->GetUpdateStatement(stLock),
            u"SELECT ID, NAME FROM emp\r\nWHERE ID = :ID \r\nFOR UPDATE NOWAIT");
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Peek->Exec("UPDATE emp SET NAME = 'bobby' WHERE ID = 2");
  U->PerformRefreshRecord();
  Query->Resync(TResyncMode());
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"bobby");
  EXPECT_EQ(Query->RowsAffected(), 1);
}

TEST_F(DAUpdateEngineTest, DateTimesWithinAMillisecondAreEqual) {
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  const double Ms = 1.0 / 86400000.0;
  const TDateTime Base = 44000.25;
  struct Case {
    double Offset;
    bool Equal;
  };
  for (const Case& C : {Case{0.5 * Ms, true}, Case{5 * Ms, false}, Case{0, true}}) {
    SCOPED_TRACE(C.Offset / Ms);
    EXPECT_EQ(U->ValuesEqual(Variant::FromDate(Base), Variant::FromDate(Base + C.Offset)), C.Equal);
  }
  // Not dates: no tolerance.
  EXPECT_FALSE(U->ValuesEqual(Variant(1.0), Variant(1.0 + 0.5 * Ms)));
}

// A lock statement that returns the row compares it with the record.
TEST_F(DAUpdateEngineTest, LockComparesTheRowInExceptionMode) {
  SetLines(Query->SQLLock(), u"SELECT ID, NAME FROM emp WHERE ID = :ID");
  Query->SetLockMode(lmPessimistic);
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  U->PrepareEdit();
  U->FinishEdit();
  Peek->Exec("UPDATE emp SET NAME = 'other' WHERE ID = 1");
  ExpectThrowsWithMessage<EDatabaseError>([&] { U->PrepareEdit(); },
                                          u"Record was changed by another user");
  EXPECT_FALSE(InTransaction());
}

// Pessimistic locks of a data set named Customers: a savepoint inside an
// active transaction, else a transaction of the lock's own that cancel
// rolls back and post commits.
TEST_F(DAUpdateEngineTest, PessimisticLockTransactions) {
  Query->SetName(u"Customers");
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID");
  Query->SetLockMode(lmPessimistic);
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  TraceStatements();

  Conn->StartTransaction();
  Query->Edit();
  EXPECT_TRUE(Traced("SAVEPOINT LOCK_Customers"));
  EXPECT_EQ(U->LockTrStarted(), ltsNone);
  EXPECT_NE(U->FixedTransaction(), nullptr);
  Query->Cancel();
  EXPECT_TRUE(Traced("ROLLBACK TO SAVEPOINT LOCK_Customers"));
  EXPECT_TRUE(InTransaction());
  Conn->Commit();

  // Cancel.
  Query->Edit();
  EXPECT_EQ(U->LockTrStarted(), ltsOnLock);
  EXPECT_TRUE(InTransaction());
  Query->Cancel();
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(U->FixedTransaction(), nullptr);

  // Post with AutoCommit.
  Query->Edit();
  EXPECT_TRUE(InTransaction());
  Query->FieldByName(u"NAME")->SetAsString(u"locked");
  Query->Post();
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(U->FixedTransaction(), nullptr);
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"locked"});
}

// With roBeforeEdit and no refresh text one statement locks and refreshes
// (the provider's lock re-reads the row); with a refresh text the refresh
// runs first and the lock on its own.
TEST_F(DAUpdateEngineTest, LockThatRefreshes) {
  Query->SetLockMode(lmPessimistic);
  Query->SetRefreshOptions(TRefreshOptions{roBeforeEdit});
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  Peek->Exec("UPDATE emp SET NAME = 'fresh' WHERE ID = 1");
  TraceStatements();
  U->PrepareEdit();
  Query->Resync(TResyncMode());
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"fresh");
  U->FinishEdit();
  auto Selects = [&] {
    return std::count_if(Trace.begin(), Trace.end(), [](const std::string& S) {
      // Not the catalogue's, which reads the key columns.
      return S.rfind("SELECT", 0) == 0 && S.find("sqlite_master") == std::string::npos;
    });
  };
  EXPECT_EQ(Selects(), 1);

  Trace.clear();
  SetLines(Query->SQLRefresh(), u"SELECT ID, NAME FROM emp WHERE ID = :ID");
  Peek->Exec("UPDATE emp SET NAME = 'again' WHERE ID = 1");
  U->PrepareEdit();
  Query->Resync(TResyncMode());
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"again");
  U->FinishEdit();
  EXPECT_EQ(Selects(), 2);
}

// Two data sets whose names share their first 30 characters, and an
// unnamed one, each hold a savepoint of their own.
TEST_F(DAUpdateEngineTest, LockSavepointsAreOwnedByTheirDataSet) {
  auto A = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
  auto B = NewQuery(u"SELECT ID, NAME FROM emp ORDER BY ID");
  A->SetName(u"CustomersOfTheNorthernRegionA1");
  B->SetName(u"CustomersOfTheNorthernRegionA1Copy");
  const String NameA = Updater(A.get())->GetLockSavepointName(u"LOCK_");
  const String NameB = Updater(B.get())->GetLockSavepointName(u"LOCK_");
  const String NameC = Updater(Query.get())->GetLockSavepointName(u"LOCK_");
  EXPECT_NE(NameA, NameB);
  EXPECT_NE(NameC, u"LOCK_");
  for (const String& Name : {NameA, NameB, NameC}) {
    SCOPED_TRACE(StringToUtf8(Name));
    EXPECT_LE(Name.size(), 30u);
    EXPECT_EQ(Name.rfind(u"LOCK_", 0), 0u);
  }
  EXPECT_EQ(Updater(B.get())->GetLockSavepointName(u"LOCK_"), NameB);

  for (auto* Q : {A.get(), B.get()}) {
    SetLines(Q->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID");
    Q->SetLockMode(lmPessimistic);
    Q->Open();
  }
  TraceStatements();
  Conn->StartTransaction();
  Updater(A.get())->PrepareEdit();
  Updater(B.get())->PrepareEdit();
  Updater(A.get())->FinishEdit();
  EXPECT_TRUE(Traced("ROLLBACK TO SAVEPOINT " + StringToUtf8(NameA)));
  EXPECT_FALSE(Traced("ROLLBACK TO SAVEPOINT " + StringToUtf8(NameB)));
  Updater(B.get())->FinishEdit();
  Conn->Rollback();
}

TEST_F(DAUpdateEngineTest, FailedCachedLockLeavesNoTransaction) {
  Query->SetCachedUpdates(true);
  Query->SetLockMode(lmPessimistic);
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID AND NAME = 'zzz'");
  Query->Open();
  TDADataSetUpdater* U = Updater(Query.get());
  ExpectThrowsWithMessage<EDatabaseError>([&] { U->PrepareEdit(); },
                                          u"Record was changed by another user");
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(U->FixedTransaction(), nullptr);
  EXPECT_EQ(U->LockTrStarted(), ltsNone);
}

// An engine for a server without savepoints.
class TNoSavepointsUpdater : public TDADataSetUpdater {
public:
  using TDADataSetUpdater::TDADataSetUpdater;

protected:
  bool UseSavepoints() override { return false; }
};

// Regression: a failed lock inside the caller's transaction rolled the
// whole transaction back, losing the caller's earlier insert.
TEST_F(DAUpdateEngineTest, FailedLockKeepsTheCallersWork) {
  Query->SetLockMode(lmPessimistic);
  SetLines(Query->SQLLock(), u"UPDATE emp SET NAME = NAME WHERE ID = :ID AND NAME = 'zzz'");
  Query->Open();
  TDADataSetService* Service = Query->GetDataSetService();
  Service->SetDataSetUpdater(std::make_unique<TNoSavepointsUpdater>(Service));
  Conn->StartTransaction();
  TDBAccessUtils::GetIConnection(Conn.get())->ExecuteSQL(u"INSERT INTO emp VALUES (7, 'mine')");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Query->Updater()->PrepareEdit(); },
                                          u"Record was changed by another user");
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(Query->Updater()->FixedTransaction(), nullptr);
  Conn->Commit();
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 7"), Rows{"mine"});
}

TEST_F(DAUpdateEngineTest, QuickRefreshDropsDeletedRowsAndKeepsThePosition) {
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(2), TLocateOptions()));
  Peek->Exec("DELETE FROM emp WHERE ID IN (1, 3)");
  Peek->Exec("INSERT INTO emp VALUES (5, 'eve')");
  Peek->Exec("UPDATE emp SET NAME = 'bobby' WHERE ID = 2");
  Updater(Query.get())->PerformRefreshQuick(/*CheckDeleted=*/true);
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 2);
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"bobby");
  std::vector<int> Ids;
  for (Query->First(); !Query->Eof(); Query->Next())
    Ids.push_back(Query->FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(Ids, (std::vector<int>{2, 5}));
  // The two rows gone (rows changed count only where the provider compares).
  EXPECT_EQ(Query->RowsAffected(), 2);
}

TEST_F(DAUpdateEngineTest, RefreshRecordReadsAnotherConnectionsUpdate) {
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(3), TLocateOptions()));
  Peek->Exec("UPDATE emp SET NAME = 'cyd' WHERE ID = 3");
  Updater(Query.get())->PerformRefreshRecord();
  Query->Resync(TResyncMode());
  EXPECT_EQ(Query->FieldByName(u"NAME")->AsString(), u"cyd");
  EXPECT_EQ(Query->RowsAffected(), 1);
}

// ---------------------------------------------------------------------------
// The service

TEST_F(DAUpdateEngineTest, FieldOriginsByTableAndAlias) {
  struct Case {
    TFieldOrigins Origins;
    const char16_t* Expected;
  };
  for (const Case& C : {Case{foTableAndField, u"emp.NAME"}, Case{foTableAliasAndField, u"E.NAME"},
                        Case{foField, u"NAME"}}) {
    SCOPED_TRACE(StringToUtf8(C.Expected));
    auto Q = NewQuery(u"SELECT E.ID, E.NAME FROM emp E");
    Q->Options()->SetFieldOrigins(C.Origins);
    Q->Open();
    EXPECT_EQ(Q->FieldByName(u"NAME")->Origin(), C.Expected);
  }
}

TEST_F(DAUpdateEngineTest, KeyListIsTheFirstUniqueIndex) {
  Peek->Exec("CREATE TABLE k (A INTEGER, B INTEGER, C INTEGER, V TEXT)");
  Peek->Exec("CREATE UNIQUE INDEX k_ab ON k (A, B)");
  Peek->Exec("CREATE UNIQUE INDEX k_c ON k (C)");
  auto Q = NewQuery(u"SELECT A, B, C, V FROM k");
  Q->Open();
  EXPECT_EQ(Q->GetDataSetService()->GetDBKeyList(u"k", String()), u"A;B");
  EXPECT_EQ(Q->GetDataSetService()->GetDBKeyList(u"emp", String()), u"ID");
}

TEST_F(DAUpdateEngineTest, BlankKeySequenceClearsTheKeyGenerator) {
  Query->SetKeyFields(u"ID");
  TDADataSetService* Service = Query->GetDataSetService();
  Service->SetProp(prKeySequence, Variant(String(u"emp_seq")));
  Query->Open();
  ASSERT_NE(Service->GetKeyGeneratorField(), nullptr);
  EXPECT_FALSE(Query->FieldByName(u"ID")->Required());
  Query->Close();
  Service->SetProp(prKeySequence, Variant(String(u"   ")));
  Query->Open();
  EXPECT_EQ(Service->GetKeyGeneratorField(), nullptr);
}

// ---------------------------------------------------------------------------
// The update object

TEST_F(DAUpdateEngineTest, UpdateObjectChecks) {
  auto Update = MakeObject<TUniUpdateSQL>(nullptr);
  ExpectThrowsWithMessage<EUpdateSQLError>([&] { Update->ExecSQL(ukModify); },
                                           u"DataSet must be defined");
  Query->SetUpdateObject(Update.get());
  EXPECT_EQ(Update->DataSet(), Query.get());
  ExpectThrowsWithMessage<EUpdateSQLError>([&] { Update->SetModifyObject(Query.get()); },
                                           u"Circular references are not allowed between "
                                           u"TCustomDADataset and TCustomDAUpdateSQL objects");
  auto Plain = MakeObject<TComponent>(nullptr);
  ExpectThrowsWithMessage<EUpdateSQLError>(
      [&] { Update->SetModifyObject(Plain.get()); },
      u"Only TCustomUniDataSet and TUniSQL objects are allowed in update properties");

  // A freed refresh component is cleared.
  auto Refresh = MakeObject<TUniQuery>(nullptr);
  Update->SetRefreshObject(Refresh.get());
  Refresh.reset();
  EXPECT_EQ(Update->RefreshObject(), nullptr);

  // An empty statement component.
  auto Modify = MakeObject<TUniSQL>(nullptr);
  Update->SetModifyObject(Modify.get());
  Query->Open();
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"x");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Query->Post(); },
      u"SQL property of InsertObject, ModifyObject, DeleteObject or RefreshObject cannot be "
      u"empty");
  Query->Cancel();

  // With its text, the component runs the statement.
  Modify->SetSQLText(u"UPDATE emp SET NAME = :NAME WHERE ID = :OLD_ID");
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"via");
  Query->Post();
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"via"});

  // The object freed: the data set lets go of it.
  Update.reset();
  EXPECT_EQ(Query->UpdateObject(), nullptr);
}

TEST_F(DAUpdateEngineTest, UpdateObjectExecSQLAndAssign) {
  auto Update = MakeObject<TUniUpdateSQL>(nullptr);
  SetLines(Update->ModifySQL(), u"UPDATE emp SET NAME = 'exec' WHERE ID = :ID");
  Update->SetDataSet(Query.get());
  Query->Open();
  Update->ExecSQL(ukModify);
  EXPECT_EQ(Peek->Rows("SELECT NAME FROM emp WHERE ID = 1"), Rows{"exec"});

  auto Lock = MakeObject<TUniSQL>(nullptr);
  auto OtherLock = MakeObject<TUniSQL>(nullptr);
  auto Insert = MakeObject<TUniSQL>(nullptr);
  SetLines(Update->LockSQL(), u"lock a");
  Update->SetLockObject(Lock.get());
  Update->SetInsertObject(Insert.get());
  auto Copy = MakeObject<TUniUpdateSQL>(nullptr);
  SetLines(Copy->LockSQL(), u"lock b");
  Copy->SetLockObject(OtherLock.get());
  Copy->Assign(Update.get());
  EXPECT_EQ(Copy->ModifySQL()->Text(), Update->ModifySQL()->Text());
  EXPECT_EQ(Copy->InsertObject(), Insert.get());
  EXPECT_EQ(Trim(Copy->LockSQL()->Text()), u"lock b");
  EXPECT_EQ(Copy->LockObject(), OtherLock.get());
  // The copy took the data set: the data set now uses it.
  EXPECT_EQ(Query->UpdateObject(), Copy.get());
}

} // namespace
} // namespace renovo
