// The data set component over the SQLite test provider: open, fetch in
// blocks, navigate, read fields, close; parameters, macros and FinalSQL;
// connection holds; execute of a non-query; events.
#include "access/DADataSet.h"

#include "access/DBAccessUtils.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"
#include "typemap/TypeMapErrors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/access/components/SQLiteDataSetTest.h"

namespace renovo {
namespace {

class DADataSetTest : public SQLiteDataSetTest {
protected:
  void SetUp() override {
    Connect({u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), n INTEGER)",
             u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
             u"WHERE x < 100) INSERT INTO t SELECT x, 'name' || x, x % 7 FROM c"});
  }

  // The ids of the rows from the current one to the end.
  std::vector<int> IdsToEnd() {
    std::vector<int> Ids;
    for (; !DS->Eof(); DS->Next())
      Ids.push_back(DS->FieldByName(u"id")->AsInteger());
    return Ids;
  }
};

TEST_F(DADataSetTest, OpensFetchesInBlocksAndCloses) {
  DS->SetSQLText(u"SELECT id, name FROM t WHERE id <= 60 ORDER BY id");
  DS->SetFetchRows(25);
  std::vector<std::string> Events;
  DS->SetBeforeExecute([&](TObject*) { Events.push_back("BeforeExecute"); });
  DS->SetBeforeFetch([&](TCustomDADataSet*, bool&) { Events.push_back("BeforeFetch"); });
  DS->SetAfterFetch([&](TCustomDADataSet*) { Events.push_back("AfterFetch"); });
  DS->SetAfterExecute([&](TObject*, bool Result) {
    Events.push_back(std::string("AfterExecute ") + (Result ? "True" : "False"));
  });
  DS->Open();
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(DS->RecordCount(), 25); // one block so far
  EXPECT_EQ(Events, (std::vector<std::string>{"BeforeExecute", "BeforeFetch", "AfterFetch",
                                              "AfterExecute True"}));
  ASSERT_EQ(DS->FieldCount(), 2);
  EXPECT_EQ(DS->FieldByName(u"name")->AsString(), u"name1");
  EXPECT_EQ(DS->Fields()->Fields(0)->DataType(), ftLargeint);
  std::vector<int> Expected;
  for (int I = 1; I <= 60; ++I)
    Expected.push_back(I);
  EXPECT_EQ(IdsToEnd(), Expected);
  EXPECT_EQ(DS->RecordCount(), 60);
  EXPECT_TRUE(DS->Fetched());
  DS->Prior();
  EXPECT_EQ(DS->FieldByName(u"id")->AsInteger(), 59);
  DS->First();
  EXPECT_EQ(DS->FieldByName(u"name")->AsString(), u"name1");
  DS->Close();
  EXPECT_FALSE(DS->Active());
  EXPECT_EQ(Conn->ConnectCount(), 1); // the explicit Connect only
  // Opening again reads the same rows.
  DS->Open();
  EXPECT_EQ(IdsToEnd().size(), 60u);
  DS->Close();
}

TEST_F(DADataSetTest, ParametersMacrosAndFinalSQL) {
  DS->SetSQLText(u"SELECT id FROM t WHERE n = :n AND id < &lim ORDER BY id");
  ASSERT_EQ(DS->ParamCount(), 1);
  ASSERT_EQ(DS->MacroCount(), 1);
  DS->MacroByName(u"lim")->SetValue(u"30");
  DS->ParamByName(u"n")->SetAsInteger(3);
  DS->Open();
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{3, 10, 17, 24}));
  // A new value reopens with it; the statement keeps its text.
  DS->Close();
  DS->ParamByName(u"n")->SetAsInteger(4);
  DS->Open();
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{4, 11, 18, 25}));

  // FilterSQL goes into the text sent, not into SQL; an open data set
  // reopens with it.
  DS->SetFilterSQL(u"  id > 10  ");
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(DS->FilterSQL(), u"id > 10");
  EXPECT_EQ(DS->FinalSQL(),
            u"SELECT id FROM t WHERE (n = :n AND id < 30) AND id > 10  ORDER BY id");
  EXPECT_EQ(DS->SQL()->Text(), u"SELECT id FROM t WHERE n = :n AND id < &lim ORDER BY id\r\n");
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{11, 18, 25}));
  // A FilterSQL that fails the reopen goes back to the old one.
  ExpectThrowsWithMessage<EDAError>([&] { DS->SetFilterSQL(u"nosuchcolumn = 1"); },
                                    u"no such column: nosuchcolumn");
  EXPECT_EQ(DS->FilterSQL(), u"id > 10");

  // Changing the text closes the data set and keeps parameter values by
  // name.
  DS->SetFilterSQL(u"");
  DS->Open();
  DS->SetSQLText(u"SELECT id FROM t WHERE n = :n AND id > 90 ORDER BY id");
  EXPECT_FALSE(DS->Active());
  EXPECT_EQ(DS->ParamByName(u"n")->AsInteger(), 4);
  DS->Open();
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{95}));
}

TEST_F(DADataSetTest, ExecuteOfNonQueryAndQuery) {
  DS->SetSQLText(u"UPDATE t SET name = :name WHERE n = 0");
  std::vector<bool> Ends;
  DS->SetAfterExecute([&](TObject*, bool Result) { Ends.push_back(Result); });
  DS->ParamByName(u"name")->SetAsString(u"zero");
  DS->Execute();
  EXPECT_FALSE(DS->Active());
  EXPECT_EQ(DS->RowsAffected(), 14);
  EXPECT_EQ(Ends, std::vector<bool>{true});
  EXPECT_EQ(Conn->CountRows(u"SELECT 1 FROM t WHERE name = 'zero'"), 14);
  EXPECT_EQ(Conn->ConnectCount(), 1);

  // A query given to Execute opens.
  DS->SetSQLText(u"SELECT id FROM t WHERE name = 'zero' ORDER BY id");
  DS->Execute();
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(DS->RowsAffected(), -1);
  EXPECT_EQ(IdsToEnd().size(), 14u);
  DS->Close();
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

TEST_F(DADataSetTest, PrepareHoldsTheConnectionUntilUnPrepare) {
  Conn->Disconnect();
  Conn->Options()->SetDisconnectedMode(true);
  DS->SetSQLText(u"SELECT id FROM t WHERE id < 5");
  DS->Prepare();
  EXPECT_TRUE(DS->Prepared());
  EXPECT_TRUE(Conn->Connected());
  DS->Open();
  EXPECT_EQ(IdsToEnd().size(), 4u);
  DS->Close();
  EXPECT_TRUE(Conn->Connected()); // still prepared
  DS->UnPrepare();
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
}

TEST_F(DADataSetTest, FreeingAnOpenDataSetLeavesTheConnection) {
  DS->SetSQLText(u"SELECT id FROM t");
  DS->Open();
  DS.reset();
  EXPECT_EQ(Conn->ConnectCount(), 1);
  Conn->Disconnect();
}

TEST_F(DADataSetTest, DefaultsOfANewDataSet) {
  auto Fresh = MakeObject<TCustomDADataSet>(nullptr);
  EXPECT_EQ(Fresh->FetchRows(), 25);
  EXPECT_TRUE(Fresh->AutoCommit());
  EXPECT_EQ(Fresh->RowsAffected(), -1);
  EXPECT_EQ(Fresh->ParamsProcessed(), 0);
  EXPECT_EQ(Fresh->CheckMode(), cmException);
  EXPECT_TRUE(Fresh->RefreshOptions().Empty());
  EXPECT_FALSE(Fresh->FetchAll());
  EXPECT_FALSE(Fresh->UniDirectional());
  EXPECT_TRUE(Fresh->ParamCheck());
  std::vector<int> Lists;
  for (int T = 0; T <= stRecCount; ++T)
    if (Fresh->UpdateSQL(static_cast<TStatementType>(T)))
      Lists.push_back(T);
  EXPECT_EQ(Lists, (std::vector<int>{stInsert, stUpdate, stDelete, stLock, stRefresh, stRecCount}));
  TDADataSetOptions* O = Fresh->Options();
  EXPECT_EQ(O->UpdateBatchSize(), 1);
  EXPECT_TRUE(O->RemoveOnRefresh());
  EXPECT_TRUE(O->StrictUpdate());
  EXPECT_EQ(O->CompressBlobMode(), cbNone);
  EXPECT_TRUE(O->SetFieldsReadOnly());
  EXPECT_TRUE(O->RequiredFields());
  EXPECT_TRUE(O->TrimFixedChar());
  EXPECT_TRUE(O->LongStrings());
  EXPECT_FALSE(O->FlatBuffers());
  EXPECT_EQ(O->FieldOrigins(), foNone);
  EXPECT_FALSE(Fresh->SmartFetch()->Enabled());
  EXPECT_TRUE(Fresh->SmartFetch()->LiveBlock());
}

TEST_F(DADataSetTest, RefusalsAndSwitches) {
  DS->SetSQLText(u"SELECT id FROM t ORDER BY id");
  struct Case {
    const char* Name;
    std::function<void()> Body;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {"FetchRows 0", [&] { DS->SetFetchRows(0); }, u"FetchRows must be 1..65535"},
      {"FetchRows 65536", [&] { DS->SetFetchRows(65536); }, u"FetchRows must be 1..65535"},
      {"FetchRows while active",
       [&] {
         DS->Open();
         auto Close = ScopeExit([&] { DS->Close(); });
         DS->SetFetchRows(10);
       },
       u"Cannot perform this operation on an open dataset"},
      {"UniDirectional while active",
       [&] {
         DS->Open();
         auto Close = ScopeExit([&] { DS->Close(); });
         DS->SetUniDirectional(true);
       },
       u"Cannot perform this operation on an open dataset"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectThrowsWithMessage<EDatabaseError>(C.Body, C.Message);
    EXPECT_EQ(DS->FetchRows(), 25);
    EXPECT_FALSE(DS->UniDirectional());
  }
  DS->SetFetchRows(65535);
  EXPECT_EQ(DS->FetchRows(), 65535);
  DS->SetFetchAll(true);
  DS->SetUniDirectional(true);
  EXPECT_FALSE(DS->FetchAll());
  DS->SetFetchAll(true);
  EXPECT_FALSE(DS->UniDirectional());
}

TEST_F(DADataSetTest, RefusedBeforeTheConnectionIsTouched) {
  Conn->Disconnect();
  DS->SetSQLText(u"SELECT id FROM t");
  DS->SmartFetch()->SetEnabled(true);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->Prepare(); },
                                          u"Prepare cannot be called in the SmartFetch mode");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->Execute(); },
                                          u"Execute cannot be called in the SmartFetch mode");
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  DS->SmartFetch()->SetEnabled(false);

  Conn->Options()->SetAllowImplicitConnect(false);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->Open(); }, u"Connection is not connected");
  EXPECT_FALSE(DS->Active());
  EXPECT_FALSE(Conn->Connected());
  auto Alone = MakeObject<TCustomDADataSet>(nullptr);
  Alone->SetSQLText(u"SELECT 1");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Alone->Open(); }, u"Connection is not defined");
}

TEST_F(DADataSetTest, RecordCountAndRowsAffected) {
  DS->SetSQLText(u"SELECT id FROM t");
  DS->Open();
  EXPECT_EQ(DS->RecordCount(), 25); // QueryRecCount off: the rows fetched so far
  EXPECT_EQ(DS->RowsAffected(), -1);
  DS->Close();
  DS->SetSQLText(u"DELETE FROM t WHERE id > 90");
  DS->Execute();
  EXPECT_EQ(DS->RowsAffected(), 10);
  DS->SetSQLText(u"SELECT id FROM t");
  DS->Open();
  EXPECT_EQ(DS->RowsAffected(), -1);
}

TEST_F(DADataSetTest, StreamedActive) {
  for (bool Keep : {false, true}) {
    SCOPED_TRACE(Keep ? "KeepDesignConnected on" : "KeepDesignConnected off");
    Conn->Options()->SetKeepDesignConnected(Keep);
    auto Loaded = MakeObject<TCustomDADataSet>(nullptr);
    Loaded->BeginLoading();
    Loaded->SetConnection(Conn.get());
    Loaded->SetSQLText(u"SELECT id FROM t");
    Loaded->SetActive(true);
    Loaded->EndLoading();
    EXPECT_EQ(Loaded->Active(), Keep);
  }
}

// A DisconnectedMode connection stays open while the cursor has rows to
// give, closes after the last fetch (the rows stay readable) and opens
// again for the next open.
TEST_F(DADataSetTest, DisconnectedModeClosesAfterTheLastFetch) {
  Conn->Disconnect();
  Conn->Options()->SetDisconnectedMode(true);
  DS->SetSQLText(u"SELECT id FROM t ORDER BY id");
  DS->SetFetchRows(25);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    DS->Open();
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(DS->RecordCount(), 25);
    DS->MoveBy(60);
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(IdsToEnd().size(), 40u);
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Conn->ConnectCount(), 0);
    EXPECT_EQ(DS->RecordCount(), 100);
    DS->First();
    EXPECT_EQ(DS->FieldByName(u"id")->AsInteger(), 1);
    DS->Close();
  }
}

TEST_F(DADataSetTest, LostConnectionDuringOpenIsRetried) {
  Conn->Options()->SetLocalFailover(true);
  std::vector<TConnLostCause> Causes;
  Conn->SetOnConnectionLost(
      [&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode&) { Causes.push_back(Cause); });
  DS->SetSQLText(u"SELECT id FROM t WHERE id <= 3 ORDER BY id");
  Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
  DS->Open();
  EXPECT_EQ(Causes, std::vector<TConnLostCause>{clOpen});
  EXPECT_EQ(IdsToEnd(), (std::vector<int>{1, 2, 3}));
  DS->Close();
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

// Options reach the record set at once, and again when a record set
// attaches; inactive-only options refuse an open data set.
TEST_F(DADataSetTest, OptionsAndTheirRules) {
  auto Fresh = MakeObject<TCustomDADataSet>(nullptr);
  TDADataSetOptions* O = Fresh->Options();
  O->SetFieldOrigins(foTableAliasAndField);
  O->SetSetFieldsReadOnly(false);
  O->SetExtendedFieldsInfo(true);
  O->SetFlatBuffers(true);
  Fresh->SmartFetch()->SetPrefetchedFields(u"name");
  Fresh->SetKeyFields(u"id");
  Fresh->SetFetchRows(7);
  EXPECT_EQ(Fresh->GetIRecordSet(), nullptr);
  Fresh->SetConnection(Conn.get());
  TCRRecordSet* RS = Fresh->GetIRecordSet();
  ASSERT_NE(RS, nullptr);
  EXPECT_EQ(RS->FieldOrigins(), int(foTableAliasAndField));
  EXPECT_FALSE(RS->GetSetFieldsReadOnly());
  EXPECT_TRUE(RS->ExtendedFieldsInfo());
  EXPECT_TRUE(RS->FlatBuffers());
  EXPECT_EQ(RS->PrefetchedFields(), u"name");
  EXPECT_EQ(RS->KeyFields(), u"id");
  EXPECT_EQ(RS->FetchRows().AsInteger(), 7);
  O->SetFieldOrigins(foField);
  EXPECT_EQ(RS->FieldOrigins(), int(foField));
  O->SetFullRefresh(true);
  EXPECT_TRUE(RS->FullRefresh());

  // The older Boolean form.
  O->SetFieldsOrigin(true);
  EXPECT_EQ(O->FieldOrigins(), foField);
  O->SetFieldsOrigin(false);
  EXPECT_EQ(O->FieldOrigins(), foNone);
  O->SetFieldsOrigin(true);
  EXPECT_EQ(O->FieldOrigins(), foTableAndField);

  // On an open data set: inactive-only options refuse even their own
  // value; the others take an unchanged value silently.
  Fresh->SetSQLText(u"SELECT id, name FROM t");
  Fresh->Open();
  struct Case {
    const char* Name;
    std::function<void()> Body;
    bool Refused;
  };
  const Case Cases[] = {
      {"LongStrings unchanged", [&] { O->SetLongStrings(O->LongStrings()); }, true},
      {"FlatBuffers unchanged", [&] { O->SetFlatBuffers(O->FlatBuffers()); }, true},
      {"QuoteNames unchanged", [&] { O->SetQuoteNames(O->QuoteNames()); }, false},
      {"QuoteNames changed", [&] { O->SetQuoteNames(true); }, false},
      {"CompressBlobMode unchanged", [&] { O->SetCompressBlobMode(cbNone); }, false},
      {"CompressBlobMode changed", [&] { O->SetCompressBlobMode(cbClient); }, true},
      {"FieldOrigins changed", [&] { O->SetFieldOrigins(foField); }, true},
      {"DefaultValues changed", [&] { O->SetDefaultValues(true); }, true},
      {"EnableBCD changed", [&] { O->SetEnableBCD(true); }, true},
      {"SmartFetch.Enabled changed", [&] { Fresh->SmartFetch()->SetEnabled(true); }, true},
      {"SmartFetch.LiveBlock changed", [&] { Fresh->SmartFetch()->SetLiveBlock(false); }, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Refused)
      ExpectThrowsWithMessage<EDatabaseError>(C.Body,
                                              u"Cannot perform this operation on an open dataset");
    else
      C.Body();
  }
  EXPECT_TRUE(Fresh->Active());
  EXPECT_EQ(O->CompressBlobMode(), cbNone);
  EXPECT_EQ(O->FieldOrigins(), foTableAndField);
  EXPECT_FALSE(O->DefaultValues());
  EXPECT_TRUE(O->QuoteNames());
  Fresh->Close();

  // Assigning copies every option into the other data set's.
  auto Copy = MakeObject<TCustomDADataSet>(nullptr);
  Copy->SetOptions(O);
  EXPECT_EQ(Copy->Options()->FieldOrigins(), foTableAndField);
  EXPECT_TRUE(Copy->Options()->QuoteNames());
  EXPECT_TRUE(Copy->Options()->FlatBuffers());
  EXPECT_FALSE(Copy->Options()->SetFieldsReadOnly());
}

TEST_F(DADataSetTest, SmartFetchAndIndexFieldNames) {
  const char16_t* Message =
      u"IndexFieldNames must be empty when LiveBlock is True in SmartFetch mode";
  TSmartFetchOptions* SF = DS->SmartFetch();
  DS->SetIndexFieldNames(u"name");
  ExpectThrowsWithMessage<EDatabaseError>([&] { SF->SetEnabled(true); }, Message);
  EXPECT_FALSE(SF->Enabled());
  SF->SetLiveBlock(false);
  SF->SetEnabled(true);
  EXPECT_TRUE(SF->Enabled());
  EXPECT_EQ(DS->GetIRecordSet()->SmartFetchState(), sfMetaInfo);
  ExpectThrowsWithMessage<EDatabaseError>([&] { SF->SetLiveBlock(true); }, Message);
  EXPECT_FALSE(SF->LiveBlock());
  DS->SetIndexFieldNames(u"");
  SF->SetLiveBlock(true);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->SetIndexFieldNames(u"id"); }, Message);
  SF->SetEnabled(false);
  EXPECT_EQ(DS->GetIRecordSet()->SmartFetchState(), sfNone);
  DS->SetIndexFieldNames(u"id");
  EXPECT_EQ(DS->IndexFieldNames(), u"id");
}

// The updating table, field origins and read-only fields the service gives
// the fields after opening.
TEST_F(DADataSetTest, UpdatingTableOriginsAndReadOnlyFields) {
  Conn->ExecuteSQLText(u"CREATE TABLE dept (id INTEGER PRIMARY KEY, dname VARCHAR(20), code INT)");
  Conn->ExecuteSQLText(u"CREATE TABLE emp (id INTEGER PRIMARY KEY, ename VARCHAR(20), deptno INT)");
  Conn->ExecuteSQLText(u"INSERT INTO dept VALUES (1, 'sales', 7)");
  Conn->ExecuteSQLText(u"INSERT INTO emp VALUES (1, 'ann', 1)");
  DS->SetSQLText(u"SELECT e.id, e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.id");
  struct Case {
    const char16_t* UpdatingTable;
    TFieldOrigins Origins;
    const char* Expected; // origin:R/W per field, or the error
  };
  const Case Cases[] = {
      {u"", foTableAndField, "emp.id:W emp.ename:W dept.dname:R"},
      {u"dept", foTableAndField, "emp.id:R emp.ename:R dept.dname:W"},
      {u"d", foTableAliasAndField, "e.id:R e.ename:R d.dname:W"},
      {u"EMP", foField, "id:W ename:W dname:R"},
      {u"", foNone, ":W :W :R"},
      {u"x", foNone, "Wrong UpdatingTable value - table x is unknown"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.UpdatingTable));
    DS->SetUpdatingTable(C.UpdatingTable);
    DS->Options()->SetFieldOrigins(C.Origins);
    std::string Got;
    try {
      DS->Open();
      for (int I = 0; I < DS->FieldCount(); ++I) {
        TField* F = DS->Fields()->Fields(I);
        Got += (I ? " " : "") + StringToUtf8(F->Origin()) + (F->ReadOnly() ? ":R" : ":W");
      }
    } catch (const EDatabaseError& E) {
      Got = StringToUtf8(E.Message());
    }
    EXPECT_EQ(Got, C.Expected);
    DS->Close();
  }

  // A change while open recomputes the updating table.
  DS->SetUpdatingTable(u"emp");
  DS->Open();
  TCRRecordSet* RS = DS->GetIRecordSet();
  EXPECT_EQ(RS->UpdatingTableInfo()->TableName(), u"emp");
  DS->SetUpdatingTable(u"dept");
  EXPECT_EQ(RS->UpdatingTableInfo()->TableName(), u"dept");
  DS->Close();

  // A statement without tables gets an artificial one.
  DS->SetSQLText(u"SELECT 1 AS one");
  DS->SetUpdatingTable(u"dept");
  DS->Open();
  EXPECT_TRUE(DS->GetIRecordSet()->UpdTableIsArtificial());
  DS->Close();

  // Key fields are ";"-separated.
  DS->SetSQLText(u"SELECT id, code, dname FROM dept");
  DS->SetUpdatingTable(u"");
  DS->SetKeyFields(u"id; code");
  DS->Open();
  TFieldDescArray Keys;
  DS->GetIRecordSet()->GetKeyFieldDescs(Keys);
  ASSERT_EQ(Keys.size(), 2u);
  EXPECT_EQ(Keys[1]->Name(), u"code");
  DS->Close();
}

// Macros of the update SQL lists are macros of the data set.
TEST_F(DADataSetTest, UpdateSQLListsAndTheirMacros) {
  DS->SetSQLText(u"SELECT id FROM t WHERE id = &key");
  EXPECT_EQ(DS->MacroCount(), 1);
  TStringList Refresh;
  Refresh.SetText(u"SELECT id, name FROM &tab WHERE id = :old_id");
  DS->SetUpdateSQL(stRefresh, &Refresh);
  EXPECT_EQ(DS->SQLRefresh()->Text(), Refresh.Text());
  ASSERT_NE(DS->FindMacro(u"tab"), nullptr);
  DS->SQLRefresh()->Clear();
  EXPECT_EQ(DS->FindMacro(u"tab"), nullptr);
  DS->SQLInsert()->SetText(u"INSERT INTO &tab (id) VALUES (:id)");
  ASSERT_NE(DS->FindMacro(u"tab"), nullptr);
  EXPECT_NE(DS->FindMacro(u"key"), nullptr);
  EXPECT_EQ(DS->UpdateSQL(stQuery), nullptr);
  EXPECT_EQ(DS->UpdateSQL(stBatchUpdate), nullptr);
}

// A second Execute while the data set executes is refused, not ignored.
TEST_F(DADataSetTest, ExecuteWhileExecutingIsRefused) {
  DS->SetSQLText(u"UPDATE t SET n = 0 WHERE id = 1");
  std::string Inner;
  DS->SetBeforeExecute([&](TObject*) {
    try {
      DS->Execute();
      Inner = "ran";
    } catch (const EDatabaseError& E) {
      Inner = StringToUtf8(E.Message());
    }
  });
  DS->Execute();
  EXPECT_EQ(Inner, "The statement is already executing");
  EXPECT_EQ(DS->RowsAffected(), 1);
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

std::vector<std::string>* DataSetMonitorLog = nullptr;

// One monitor message: a before event takes the next id, its after event
// repeats it.
static void LogMonitor(const char* Kind, const String& Text, uint32_t& Id, bool Before) {
  if (Before)
    Id = uint32_t(DataSetMonitorLog->size() + 1);
  DataSetMonitorLog->push_back(Kind + std::string(Before ? "before " : "after ") +
                               std::to_string(Id) + " " + StringToUtf8(Text));
}

TEST_F(DADataSetTest, MonitorPairs) {
  std::vector<std::string> Log;
  DataSetMonitorLog = &Log;
  auto Reset = ScopeExit([] {
    CustomDASQLMonitor = {};
    DataSetMonitorLog = nullptr;
  });
  CustomDASQLMonitor.HasMonitor = [] { return true; };
  CustomDASQLMonitor.SQLPrepare = [](TObject*, const String& Text, TDAParams*, uint32_t& Id,
                                     bool Before) { LogMonitor("prepare ", Text, Id, Before); };
  CustomDASQLMonitor.SQLExecute = [](TObject*, const String& Text, TDAParams*, const String&,
                                     uint32_t& Id,
                                     bool Before) { LogMonitor("execute ", Text, Id, Before); };
  CustomDASQLMonitor.SQLUnprepare = [](TObject*, const String& Text, TDAParams*, uint32_t& Id,
                                       bool Before) { LogMonitor("unprepare ", Text, Id, Before); };
  DS->SetSQLText(u"SELECT id FROM t WHERE id < 3");
  DS->SetFilterSQL(u"id > 1");
  DS->Prepare();
  DS->Open();
  DS->Close();
  DS->UnPrepare();
  DS->SetFilterSQL(u"");
  DS->SetSQLText(u"DELETE FROM t WHERE id = 1");
  DS->Execute();
  const std::string Select = "SELECT id FROM t WHERE (id < 3) AND id > 1 ";
  EXPECT_EQ(Log,
            (std::vector<std::string>{"prepare before 1 " + Select, "prepare after 1 " + Select,
                                      "execute before 3 " + Select, "execute after 3 " + Select,
                                      "unprepare before 5 " + Select, "unprepare after 5 " + Select,
                                      "execute before 7 DELETE FROM t WHERE id = 1",
                                      "execute after 7 DELETE FROM t WHERE id = 1"}));
  // Not prepared: nothing to report.
  Log.clear();
  DS->UnPrepare();
  EXPECT_TRUE(Log.empty());
}

// A connection that goes away first closes and detaches its data sets; a
// plain disconnect closes an open data set outside DisconnectedMode.
TEST_F(DADataSetTest, ConnectionDisconnectedOrFreedFirst) {
  DS->SetSQLText(u"SELECT id FROM t");
  DS->Open();
  Conn->Disconnect();
  EXPECT_FALSE(DS->Active());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  DS->Prepare();
  DS->Open();
  EXPECT_EQ(Conn->ConnectCount(), 2);
  Conn.reset();
  EXPECT_EQ(DS->Connection(), nullptr);
  EXPECT_FALSE(DS->Active());
  EXPECT_FALSE(DS->Prepared());
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->Open(); }, u"Connection is not defined");
}

// Assign copies the statement and the settings into another data set.
TEST_F(DADataSetTest, AssignCopiesStatementAndSettings) {
  DS->SetSQLText(u"SELECT id FROM t WHERE n = :n");
  DS->ParamByName(u"n")->SetAsInteger(5);
  DS->SQLRefresh()->SetText(u"SELECT id FROM t WHERE id = :id");
  DS->SetFilterSQL(u"id < 50");
  DS->SetFetchRows(3);
  DS->SetKeyFields(u"id");
  DS->Options()->SetQueryRecCount(true);
  auto Copy = MakeObject<TCustomDADataSet>(nullptr);
  Copy->Assign(DS.get());
  EXPECT_EQ(Copy->Connection(), Conn.get());
  EXPECT_EQ(Copy->SQL()->Text(), DS->SQL()->Text());
  EXPECT_EQ(Copy->ParamByName(u"n")->AsInteger(), 5);
  EXPECT_EQ(Copy->SQLRefresh()->Text(), DS->SQLRefresh()->Text());
  EXPECT_EQ(Copy->FinalSQL(), DS->FinalSQL());
  EXPECT_EQ(Copy->FetchRows(), 3);
  EXPECT_EQ(Copy->KeyFields(), u"id");
  EXPECT_TRUE(Copy->Options()->QueryRecCount());
  Copy->Open();
  std::vector<int> Ids;
  for (; !Copy->Eof(); Copy->Next())
    Ids.push_back(Copy->FieldByName(u"id")->AsInteger());
  EXPECT_EQ(Ids, (std::vector<int>{5, 12, 19, 26, 33, 40, 47}));
}

// The data set's map rules go to the record set's rules before each open; a
// change of the rules closes the data set.
TEST_F(DADataSetTest, MapRulesReachTheRecordSet) {
  DS->SetSQLText(u"SELECT id, name FROM t");
  DS->DataTypeMap()->AddFieldNameRule(u"name", ftString, 40);
  DS->Open();
  TCRMapRules* Lower = DS->GetIRecordSet()->DataTypeMap();
  ASSERT_EQ(Lower->Count(), 1);
  EXPECT_EQ(Lower->GetItem(0)->FieldName(), u"name");
  EXPECT_EQ(Lower->GetItem(0)->FieldLength(), 40);
  DS->DataTypeMap()->AddFieldNameRule(u"id", ftInteger);
  EXPECT_FALSE(DS->Active());
  DS->Open();
  EXPECT_EQ(Lower->Count(), 2);
  ExpectThrowsWithMessage<EDataTypeMappingError>(
      [&] { DS->DataTypeMap()->AddFieldNameRule(u"id", ftUnknown); }, u"Field type is not defined");
  EXPECT_TRUE(DS->Active()); // a refused rule changes nothing
}

// Columns presented through the data set's map rules: the field takes the
// rule's type and the value comes through the converter; a mapping without
// a converter fails the open unless invalid rules are ignored.
TEST_F(DADataSetTest, MapRulesGiveTheFieldsTheirTypes) {
  Conn->ExecuteSQLText(u"CREATE TABLE m (i INTEGER, s VARCHAR(10))");
  Conn->ExecuteSQLText(u"INSERT INTO m VALUES (7, '42'), (8, 'abc')");
  struct Case {
    const char16_t* Field;
    TFieldType RuleType;
    int RuleLength;
    TFieldType Expected; // ftUnknown: the open is refused
    int Size;
    const char16_t* FirstValue;
  };
  const Case Cases[] = {
      {u"i", ftWideString, -1, ftWideString, 20, u"7"},
      {u"i", ftString, 5, ftString, 5, u"7"},
      {u"s", ftInteger, -1, ftInteger, 0, u"42"},
      {u"s", ftWideString, 10, ftWideString, 10, u"42"}, // the stored type: no converter
      {u"i", ftGuid, -1, ftUnknown, 0, nullptr},
  };
  DS->SetSQLText(u"SELECT i, s FROM m ORDER BY i");
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Field) + " " + StringToUtf8(FieldTypeName(C.RuleType)));
    DS->DataTypeMap()->Clear();
    DS->DataTypeMap()->SetIgnoreInvalidRules(false);
    DS->DataTypeMap()->AddFieldNameRule(C.Field, C.RuleType, C.RuleLength);
    if (C.Expected == ftUnknown) {
      ExpectThrowsWithMessage<EUnsupportedDataTypeMapping>(
          [&] { DS->Open(); },
          u"Unsupported data type mapping: \"Unknown(" + IntToStr(dtInt64) + u")\" to \"Guid\"");
      EXPECT_FALSE(DS->Active());
      // Ignored, the column keeps its own type.
      DS->DataTypeMap()->SetIgnoreInvalidRules(true);
      DS->Open();
      EXPECT_EQ(DS->FieldByName(C.Field)->DataType(), ftLargeint);
      EXPECT_EQ(DS->FieldByName(C.Field)->AsInteger(), 7);
      DS->Close();
      continue;
    }
    DS->Open();
    TField* F = DS->FieldByName(C.Field);
    EXPECT_EQ(F->DataType(), C.Expected);
    EXPECT_EQ(F->Size(), C.Size);
    EXPECT_EQ(F->AsString(), C.FirstValue);
    EXPECT_EQ(DS->FieldByName(u"i")->AsString(), u"7");
    DS->Close();
  }
  // A value the converter cannot take names the field.
  DS->DataTypeMap()->Clear();
  DS->DataTypeMap()->AddFieldNameRule(u"s", ftInteger);
  DS->Open();
  DS->Next();
  EXPECT_EQ(DS->FieldByName(u"i")->AsInteger(), 8);
  try {
    (void)DS->FieldByName(u"s")->AsInteger();
    ADD_FAILURE() << "no mapping error";
  } catch (const EDataMappingError& E) {
    EXPECT_EQ(E.Message().substr(0, 10), u"Field: s\r\n");
  }
  DS->Close();
}

// Random bytes, with line feeds and carriage returns among them.
static std::string RandomBytes(size_t Size, unsigned Seed) {
  std::mt19937 Gen(Seed);
  std::string Bytes(Size, '\0');
  for (char& B : Bytes)
    B = static_cast<char>(Gen() & 0xFF);
  return Bytes;
}

// Writes Bytes as the BLOB of the row of SQL's one "?" marker, through
// SQLite itself.
static void StoreBlob(const String& Path, const char* SQL, const std::string& Bytes) {
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(StringToUtf8(Path).c_str(), &Db), SQLITE_OK);
  sqlite3_stmt* Stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(Db, SQL, -1, &Stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
  sqlite3_bind_blob(Stmt, 1, Bytes.data(), int(Bytes.size()), SQLITE_STATIC);
  EXPECT_EQ(sqlite3_step(Stmt), SQLITE_DONE) << sqlite3_errmsg(Db);
  sqlite3_finalize(Stmt);
  sqlite3_close(Db);
}

// The whole stream in 64 KB reads.
static std::string ReadAll(TStream& Stream) {
  std::string Result;
  std::vector<char> Buffer(65536);
  for (;;) {
    const int32_t Got = Stream.Read(Buffer.data(), int32_t(Buffer.size()));
    if (Got <= 0)
      break;
    Result.append(Buffer.data(), size_t(Got));
  }
  return Result;
}

// The update agent's road: its version query and its BLOB query, each
// with FetchRows 1 and every row fetched at open; the text read, the BLOB
// streamed to a file; the connection holds back to where they were.
TEST_F(DADataSetTest, UpdateAgentQueries) {
  Conn->ExecuteSQLText(u"CREATE TABLE appinfo (gu TEXT, verinfo VARCHAR(40), exe BLOB)");
  Conn->ExecuteSQLText(u"INSERT INTO appinfo VALUES ('1', '1.0.0', NULL), ('2', '2.4.1', NULL)");
  const std::string Exe = RandomBytes(5 * 1024 * 1024, 2);
  StoreBlob(Dir.File(u"main.db"), "UPDATE appinfo SET exe = ? WHERE gu = '2'", Exe);
  Conn->SetConvertEOL(true); // must not touch BLOB bytes
  // The data set connects by itself and gives every hold back.
  Conn->Disconnect();
  ASSERT_EQ(Conn->ConnectCount(), 0);

  DS->SetFetchRows(1);
  DS->SetFetchAll(true);
  DS->SetSQLText(u"SELECT verinfo FROM appinfo WHERE gu = '2'");
  DS->Open();
  EXPECT_EQ(DS->FieldByName(u"verinfo")->AsString(), u"2.4.1");
  EXPECT_TRUE(DS->Fetched());
  EXPECT_EQ(Conn->ConnectCount(), 0); // every row fetched: the open let go
  DS->Close();

  DS->SetSQLText(u"SELECT exe FROM appinfo WHERE gu = '2'");
  DS->Open();
  TField* Field = DS->FieldByName(u"exe");
  ASSERT_TRUE(Field->IsBlob());
  const String Target = Dir.File(u"agent.exe");
  {
    std::unique_ptr<TStream> Blob = DS->CreateBlobStream(Field, bmRead);
    TFileStream File(Target, fmCreate);
    std::vector<char> Buffer(65536);
    for (int32_t Got; (Got = Blob->Read(Buffer.data(), int32_t(Buffer.size()))) > 0;)
      File.WriteBuffer(Buffer.data(), Got);
  }
  DS->Close();
  EXPECT_EQ(Conn->ConnectCount(), 0);
  std::ifstream In(StringToUtf8(Target), std::ios::binary);
  const std::string Written((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(Written == Exe) << "the streamed file differs from the BLOB";
}

// With ConvertEOL a memo gives its line feeds as CR LF; a BLOB its bytes
// unchanged, line feeds and carriage returns among them.
TEST_F(DADataSetTest, BlobStreamsAndConvertEOL) {
  Conn->ExecuteSQLText(u"CREATE TABLE docs (id INTEGER, body MEMO, data BLOB)");
  Conn->ExecuteSQLText(u"INSERT INTO docs VALUES (1, 'one' || char(10) || 'two' || char(13) || "
                       u"char(10) || 'three' || char(10), NULL)");
  const std::string Data = RandomBytes(20 * 1024 * 1024, 20);
  StoreBlob(Dir.File(u"main.db"), "UPDATE docs SET data = ? WHERE id = 1", Data);
  Conn->SetConvertEOL(true);
  DS->SetSQLText(u"SELECT body, data FROM docs");
  DS->Open();
  ASSERT_EQ(DS->FieldByName(u"body")->DataType(), ftMemo);
  {
    std::unique_ptr<TStream> Memo = DS->CreateBlobStream(DS->FieldByName(u"body"), bmRead);
    EXPECT_EQ(ReadAll(*Memo), "one\r\ntwo\r\nthree\r\n");
  }
  {
    std::unique_ptr<TStream> Blob = DS->CreateBlobStream(DS->FieldByName(u"data"), bmRead);
    EXPECT_EQ(Blob->Size(), int64_t(Data.size()));
    EXPECT_TRUE(ReadAll(*Blob) == Data) << "the BLOB bytes changed";
  }
  // Without ConvertEOL the memo keeps its line feeds.
  DS->Close();
  Conn->SetConvertEOL(false);
  DS->Open();
  std::unique_ptr<TStream> Memo = DS->CreateBlobStream(DS->FieldByName(u"body"), bmRead);
  EXPECT_EQ(ReadAll(*Memo), "one\ntwo\r\nthree\n");
}

} // namespace
} // namespace renovo
