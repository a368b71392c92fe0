// The SQL statement component over the SQLite test provider: statements
// with parameters checked through a second SQLite connection, blobs, size
// inference, batches, LastInsertId, procedure calls, auto-commit, the
// failover retry of an execution, non-blocking execution and the monitor.
#include "access/DASQL.h"

#include "access/DBAccessUtils.h"
#include "core/Blobs.h"
#include "rtl/Streams.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

using TPeek = TSQLitePeek;

// The monitor's paired events, in order.
std::vector<std::string>* SQLMonitorLog = nullptr;

void RecordSQL(const char* Name, const String& SQL, uint32_t& MessageID, bool BeforeEvent) {
  static uint32_t NextID = 0;
  if (BeforeEvent)
    MessageID = ++NextID;
  if (SQLMonitorLog)
    SQLMonitorLog->push_back(std::string(Name) + (BeforeEvent ? " before " : " after ") +
                             std::to_string(MessageID) + " " + StringToUtf8(SQL));
}

// A statement class of its own: its parameters are always made anew on a
// text change, the reference a statement that keeps them must match.
class TRebuildingSQL : public TCustomDASQL {
  RENOVO_CLASS(TRebuildingSQL)
public:
  using TCustomDASQL::TCustomDASQL;
};

} // namespace

RENOVO_CLASS_IMPL(TRebuildingSQL, TCustomDASQL)

namespace {

class DASQLTest : public ::testing::Test {
protected:
  void SetUp() override {
    Path = Dir.File(u"main.db");
    Conn = MakeObject<TSQLiteDAConnection>(nullptr);
    Conn->SetServer(Path);
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    Conn->ExecuteSQLText(u"CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), data BLOB)");
    SQL = MakeObject<TCustomDASQL>(nullptr);
    SQL->SetConnection(Conn.get());
  }
  void TearDown() override {
    CustomDASQLMonitor = {};
    SQLMonitorLog = nullptr;
  }

  TTempDir Dir;
  String Path;
  TObjectPtr<TSQLiteDAConnection> Conn;
  TObjectPtr<TCustomDASQL> SQL;
};

TEST_F(DASQLTest, StatementsWithParameters) {
  TPeek Peek(Path);
  SQL->SetSQLText(u"INSERT INTO t (id, name) VALUES (:id, :name)");
  ASSERT_EQ(SQL->ParamCount(), 2);
  for (int Id : {1, 2}) {
    SQL->ParamByName(u"ID")->SetAsInteger(Id);
    SQL->ParamByName(u"name")->SetAsString(u"n\u00e9" + IntToStr(Id));
    SQL->Execute();
    EXPECT_EQ(SQL->RowsAffected(), 1);
  }
  EXPECT_EQ(Peek.Rows("SELECT id, name FROM t ORDER BY id"), (std::vector<std::string>{"1|n\xc3\xa9"
                                                                                       "1",
                                                                                       "2|n\xc3\xa9"
                                                                                       "2"}));

  // A new text keeps the values of the names still there.
  SQL->SetSQLText(u"UPDATE t SET name = :name WHERE id = :id");
  EXPECT_EQ(SQL->ParamByName(u"id")->AsInteger(), 2);
  SQL->ParamByName(u"name")->Clear();
  SQL->Execute();
  EXPECT_EQ(Peek.Rows("SELECT name FROM t WHERE id = 2"), std::vector<std::string>{"NULL"});

  SQL->SetSQLText(u"DELETE FROM t WHERE id < :limit");
  SQL->ParamByName(u"limit")->SetAsInteger(2);
  SQL->Execute();
  EXPECT_EQ(SQL->RowsAffected(), 1);
  EXPECT_EQ(Peek.Rows("SELECT id FROM t"), std::vector<std::string>{"2"});

  // Macros change the text without touching the parameters.
  SQL->SetSQLText(u"SELECT * FROM &tab WHERE id = :id");
  SQL->MacroByName(u"tab")->SetValue(u"t");
  EXPECT_EQ(SQL->FinalSQL(), u"SELECT * FROM t WHERE id = :id");
  EXPECT_EQ(SQL->ParamCount(), 1);
}

// Everything a parameter holds that a text change could touch.
std::vector<std::string> ParamStates(const TCustomDASQL& SQL) {
  std::vector<std::string> Result;
  for (int I = 0; I < SQL.Params()->Count(); ++I) {
    const TDAParam* P = SQL.Params()->Items(I);
    const Variant V = P->TParam::Value();
    const std::string Value = P->ValueCount() > 1 ? "array"
                              : V.IsEmpty()       ? "empty"
                              : P->IsNull()       ? "null"
                                                  : StringToUtf8(P->AsString());
    Result.push_back(
        StringToUtf8(P->Name()) + " type " + std::to_string(P->DataType()) + " dir " +
        std::to_string(P->ParamType()) + " bound " + std::to_string(P->Bound()) + " size " +
        std::to_string(P->Size()) + " precision " + std::to_string(P->Precision()) + " scale " +
        std::to_string(P->NumericScale()) + " sub " + std::to_string(P->SubDataType()) +
        " national " + std::to_string(P->National()) + " count " + std::to_string(P->ValueCount()) +
        " value " + Value);
  }
  return Result;
}

// A new text of the same parameter names keeps the parameter objects where
// nothing but values would move, and leaves them as a rebuild leaves its new
// ones; the second parameter is never assigned.
TEST_F(DASQLTest, ANewTextOfTheSameNamesEndsAsARebuild) {
  struct Case {
    const char* Name;
    std::function<void(TDAParam*)> Set;
    const char16_t* NewText;
    bool Kept;
  };
  const char16_t* Same = u"UPDATE t SET name = :p WHERE id = :q AND 1 = 1";
  const Case Cases[] = {
      {"untouched", [](TDAParam*) {}, Same, true},
      {"integer", [](TDAParam* P) { P->SetAsInteger(5); }, Same, true},
      {"precision, scale and sub-type",
       [](TDAParam* P) {
         P->SetAsString(u"x");
         P->SetPrecision(7);
         P->SetNumericScale(2);
         P->SetSubDataType(3);
       },
       Same, true},
      {"output, not bound",
       [](TDAParam* P) {
         P->SetParamType(ptOutput);
         P->SetAsFloat(1.5);
         P->SetBound(false);
       },
       Same, true},
      {"cleared, national, sized",
       [](TDAParam* P) {
         P->Clear();
         P->SetNational(true);
         P->SetSize(10);
       },
       Same, true},
      {"array",
       [](TDAParam* P) {
         P->SetDataType(ftInteger);
         P->SetValueCount(3);
       },
       Same, false},
      {"blob",
       [](TDAParam* P) {
         P->SetAsBlob(TBytes{1, 0, 2});
       },
       Same, false},
      {"name spelled anew", [](TDAParam* P) { P->SetAsInteger(1); },
       u"UPDATE t SET name = :P WHERE id = :q", false},
      {"names in another order", [](TDAParam* P) { P->SetAsInteger(1); },
       u"UPDATE t SET name = :q WHERE id = :p", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Rebuilt = MakeObject<TRebuildingSQL>(nullptr);
    Rebuilt->SetConnection(Conn.get());
    for (TCustomDASQL* S : {SQL.get(), static_cast<TCustomDASQL*>(Rebuilt.get())}) {
      S->SetSQLText(u"UPDATE t SET name = :p WHERE id = :q");
      S->Params()->Clear(); // no values from the case before
      S->SetSQLText(u"UPDATE t SET name = :p WHERE id = :q -- anew");
      C.Set(S->Params()->Items(0));
    }
    const TDAParam* Before = SQL->Params()->Items(0);
    SQL->SetSQLText(C.NewText);
    Rebuilt->SetSQLText(C.NewText);
    EXPECT_EQ(ParamStates(*SQL), ParamStates(*Rebuilt));
    EXPECT_EQ(SQL->Params()->Items(0) == Before, C.Kept);
  }
}

// A command that describes the parameters while preparing gives the
// statement its parameter list from those descriptions; otherwise the list
// stays as the user made it.
// The command's marker scan takes the tokens the macro scan read, moved or
// lexed anew around each expanded reference: what it makes of the final text
// must be what a scan of its own makes of it.
TEST_F(DASQLTest, MarkersOfTheFinalTextAsAScanOfItsOwn) {
  struct Case {
    const char16_t* Text;
    std::vector<std::pair<String, String>> Values;
  };
  const Case Cases[] = {
      {u"SELECT &a FROM t WHERE id = :id", {}},
      {u"SELECT &a FROM t WHERE id = :id", {{u"a", u"name"}}},
      {u"SELECT x&m:p, '&q :no' FROM t -- &c :c\r\n WHERE a=&v", {{u"v", u":late"}}},
      // A removed reference joins what stood around it.
      {u"SELECT 1.&m5, :a&m:b, & :c, &m-&m-1 FROM t", {}},
      {u"SELECT 1.&m5, :a&m:b FROM t WHERE c = :c", {{u"m", u"'"}}},
      {u"SELECT &m* FROM t WHERE a = :a", {{u"m", u"/"}}},
      {u"SELECT :a&m, :&m FROM t", {{u"m", u"b"}}},
      {u"UPDATE &s.&t SET\r\n  &c = :v\r\nWHERE &k = :k AND &f", {{u"f", u"x = :x"}}},
      {u"UPDATE &s.&t SET\r\n  &c = :v\r\nWHERE &k = :k AND &f", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    SQL->SetSQLText(C.Text);
    for (const auto& [Name, Value] : C.Values)
      SQL->MacroByName(Name)->SetValue(Value);
    TCRCommand* Command = SQL->GetICommand();
    ASSERT_TRUE(Command);
    TObjectPtr<TCRCommand> Own(static_cast<TCRCommand*>(Command->ClassType()->Create()));
    Own->SetSQL(SQL->FinalSQL());
    EXPECT_EQ(StringToUtf8(Command->UserSQL()), StringToUtf8(Own->UserSQL()));
    EXPECT_EQ(StringToUtf8(Command->SQL()), StringToUtf8(Own->SQL()));
    EXPECT_EQ(Command->ParsedSQLType(), Own->ParsedSQLType());
    ASSERT_EQ(Command->Params()->Count(), Own->Params()->Count());
    ASSERT_EQ(SQL->ParamCount(), Own->Params()->Count());
    for (int I = 0; I < Own->Params()->Count(); ++I) {
      EXPECT_EQ(Command->Params()->GetItems(I)->GetName(), Own->Params()->GetItems(I)->GetName());
      EXPECT_EQ(SQL->Params()->Items(I)->Name(), Own->Params()->GetItems(I)->GetName());
    }
    ASSERT_EQ(Command->ParamsInfo()->Count(), Own->ParamsInfo()->Count());
    for (int I = 0; I < Own->ParamsInfo()->Count(); ++I) {
      EXPECT_EQ(Command->ParamsInfo()->GetItem(I)->StartPosition,
                Own->ParamsInfo()->GetItem(I)->StartPosition);
      EXPECT_EQ(Command->ParamsInfo()->GetItem(I)->EndPosition,
                Own->ParamsInfo()->GetItem(I)->EndPosition);
    }
  }
}

TEST_F(DASQLTest, ParamsDescribedOnPrepareRebuildTheParams) {
  for (bool Described : {false, true}) {
    SCOPED_TRACE(Described);
    SQL->SetSQLText(u"SELECT id FROM t WHERE id = :id");
    SQL->Params()->CreateParam(ftInteger, u"extra", ptInput);
    ASSERT_EQ(SQL->ParamCount(), 2);
    ASSERT_TRUE(SQL->GetICommand()->SetProp(prParamsDescribedOnPrepare, Variant(Described)));
    SQL->Prepare();
    EXPECT_EQ(SQL->ParamCount(), Described ? 1 : 2);
    EXPECT_EQ(SQL->Params()->Items(0)->Name(), u"id");
    SQL->UnPrepare();
    SQL->SetSQLText(u"");
  }
}

TEST_F(DASQLTest, BlobsArriveByteForByte) {
  std::mt19937 Random(7);
  TBytes Bytes(100000);
  for (uint8_t& B : Bytes)
    B = static_cast<uint8_t>(Random() % 3 == 0 ? 0 : Random());
  const String File = Dir.File(u"blob.bin");
  {
    TFileStream Stream(File, fmCreate);
    Stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  }
  SQL->SetSQLText(u"INSERT INTO t (id, data) VALUES (:id, :data)");
  struct Case {
    int Id;
    void (*Set)(TDAParam* P, const TBytes& Bytes, const String& File);
  };
  const Case Cases[] = {
      {1, [](TDAParam* P, const TBytes& B, const String&) { P->SetBlobData(B); }},
      {2, [](TDAParam* P, const TBytes& B, const String&) { P->SetAsBlob(B); }},
      {3, [](TDAParam* P, const TBytes&, const String& F) { P->LoadFromFile(F, ftBlob); }},
  };
  for (const Case& C : Cases) {
    SQL->ParamByName(u"id")->SetAsInteger(C.Id);
    C.Set(SQL->ParamByName(u"data"), Bytes, File);
    SQL->Execute();
  }
  TPeek Peek(Path);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Id);
    EXPECT_EQ(Peek.Blob(("SELECT data FROM t WHERE id = " + std::to_string(C.Id)).c_str()), Bytes);
  }
}

TEST_F(DASQLTest, InputStringSizes) {
  SQL->SetSQLText(u"INSERT INTO t (id, name) VALUES (1, :name)");
  struct Case {
    const char16_t* Value;
    TParamType Direction;
    int Size; // the descriptor's
  };
  const Case Cases[] = {
      {u"abc", ptInput, 3},
      {u"", ptInput, 1},
      {u"\u00e9\u00e9", ptInput, 4}, // as 8-bit text in the process code page (UTF-8)
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    TDAParam* P = SQL->ParamByName(u"name");
    P->SetParamType(C.Direction);
    P->SetAsString(C.Value);
    SQL->Prepare();
    EXPECT_EQ(SQL->GetICommand()->Params()->GetItems(0)->GetSize(), C.Size);
    SQL->UnPrepare();
  }
  EXPECT_EQ(Conn->ConnectCount(), 1); // Prepare's hold went back
}

TEST_F(DASQLTest, ArraysRunAsOneBatch) {
  SQL->SetSQLText(u"INSERT INTO t (id, name) VALUES (:id, :name)");
  SQL->ParamByName(u"id")->SetValue(VarArrayOf({10, 11, 12}));
  SQL->ParamByName(u"name")->SetValue(VarArrayOf({u"a", Null(), u"c"}));
  SQL->Execute(3, 0);
  EXPECT_EQ(SQL->ParamsProcessed(), 3);
  TPeek Peek(Path);
  EXPECT_EQ(Peek.Rows("SELECT id, name FROM t ORDER BY id"),
            (std::vector<std::string>{"10|a", "11|NULL", "12|c"}));
}

TEST_F(DASQLTest, LastInsertIdIsTheRowid) {
  SQL->SetSQLText(u"INSERT INTO t (name) VALUES ('x')");
  for (int I = 0; I < 3; ++I) {
    SQL->Execute();
    TPeek Peek(Path);
    EXPECT_EQ(std::to_string(SQL->LastInsertId()), Peek.Rows("SELECT max(rowid) FROM t")[0]);
  }
}

TEST_F(DASQLTest, ProcedureCall) {
  DefineSQLiteProcedure(
      u"renovo_sql_p",
      {{u"A", pdInput, dtInt64}, {u"B", pdInputOutput, dtWStr}, {u"C", pdOutput, dtInt64}},
      u"SELECT ? * 2 AS C, ? || '!' AS B, 0 AS A");
  SQL->CreateProcCall(u"renovo_sql_p", /*NeedDescribe=*/true, /*IsQuery=*/false);
  EXPECT_EQ(SQL->StoredProcName(), u"renovo_sql_p");
  ASSERT_EQ(SQL->ParamCount(), 3);
  EXPECT_EQ(SQL->Params()->Items(1)->ParamType(), ptInputOutput);
  SQL->ParamByName(u"A")->SetAsInteger(21);
  SQL->ParamByName(u"B")->SetAsString(u"x");
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"C")->AsInteger(), 42);
  EXPECT_EQ(SQL->ParamByName(u"B")->AsString(), u"x!");
  EXPECT_EQ(SQL->ParamByName(u"A")->AsInteger(), 21); // an input stays as given

  // Another text is no procedure call any more.
  SQL->SetSQLText(u"SELECT 1");
  EXPECT_EQ(SQL->StoredProcName(), u"");
  ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->CreateProcCall(u"", true, false); },
                                          u"StoredProcName must be defined");
}

TEST_F(DASQLTest, AutoCommitAndTransactions) {
  TPeek Peek(Path);
  SQL->SetSQLText(u"INSERT INTO t (id) VALUES (:id)");
  SQL->ParamByName(u"id")->SetAsInteger(1);
  SQL->Execute();
  EXPECT_EQ(Peek.Rows("SELECT count(*) FROM t")[0], "1");
  Conn->StartTransaction();
  SQL->ParamByName(u"id")->SetAsInteger(2);
  SQL->Execute();
  EXPECT_EQ(Peek.Rows("SELECT count(*) FROM t")[0], "1");
  Conn->Commit();
  EXPECT_EQ(Peek.Rows("SELECT count(*) FROM t")[0], "2");
}

TEST_F(DASQLTest, LostConnectionRetriedOnlyWhenAsked) {
  Conn->Options()->SetLocalFailover(true);
  struct Case {
    const char* Name;
    bool Repeat; // the handler asks for rmReconnectExecute
    const char* Result;
  };
  const Case Cases[] = {{"preset", false, "raised"}, {"repeat", true, "done"}};
  int Id = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!Conn->Connected())
      Conn->Connect();
    std::vector<TConnLostCause> Causes;
    Conn->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause Cause, TRetryMode& Mode) {
      Causes.push_back(Cause);
      if (C.Repeat)
        Mode = rmReconnectExecute;
    });
    SQL->SetSQLText(u"INSERT INTO t (id) VALUES (:id)");
    SQL->ParamByName(u"id")->SetAsInteger(++Id);
    Conn->SQLiteConnection()->LoseConnectionAt(pcExecute, 1);
    std::string Result;
    try {
      SQL->Execute();
      Result = "done";
    } catch (const EDAError&) {
      Result = "raised";
    }
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(Causes, std::vector<TConnLostCause>{clExecute});
    if (C.Repeat) {
      TPeek Peek(Path);
      EXPECT_EQ(Peek.Rows("SELECT count(*) FROM t WHERE id = 2")[0], "1");
    }
  }
}

TEST_F(DASQLTest, NonBlockingExecution) {
  SQL->SetSQLText(u"INSERT INTO t (id) VALUES (1)");
  SQL->SetNonBlocking(true);
  auto* Command = static_cast<TSQLiteCommand*>(SQL->GetICommand());
  Command->HoldExecution(true);
  std::vector<bool> Ends;
  SQL->SetAfterExecute([&](TObject*, bool Result) { Ends.push_back(Result); });
  SQL->Execute();
  EXPECT_TRUE(SQL->Executing());
  ASSERT_TRUE(Command->WaitExecutionHeld(EventWaitMs));
  // A second execution while the first runs is refused.
  ExpectThrowsWithMessage<EDatabaseError>([&] { SQL->Execute(); },
                                          u"The statement is already executing");
  EXPECT_FALSE(SQL->WaitExecuting(2)); // held beyond two seconds
  EXPECT_TRUE(Ends.empty());
  Command->HoldExecution(false);
  EXPECT_TRUE(SQL->WaitExecuting(0));
  EXPECT_EQ(Ends, std::vector<bool>{true});
  EXPECT_EQ(Conn->ConnectCount(), 1); // the execution's hold went back
  TPeek Peek(Path);
  EXPECT_EQ(Peek.Rows("SELECT count(*) FROM t")[0], "1");
}

TEST_F(DASQLTest, MonitorPairsAndErrors) {
  std::vector<std::string> Log;
  SQLMonitorLog = &Log;
  CustomDASQLMonitor.HasMonitor = [] { return true; };
  CustomDASQLMonitor.SQLPrepare = [](TObject*, const String& Text, TDAParams*, uint32_t& Id,
                                     bool Before) { RecordSQL("SQLPrepare", Text, Id, Before); };
  CustomDASQLMonitor.SQLExecute = [](TObject*, const String& Text, TDAParams*, const String&,
                                     uint32_t& Id,
                                     bool Before) { RecordSQL("SQLExecute", Text, Id, Before); };
  SQL->SetSQLText(u"  DELETE FROM t  ");
  SQL->Prepare();
  SQL->Execute();
  ASSERT_EQ(Log.size(), 4u);
  EXPECT_EQ(Log[0].substr(0, 18), "SQLPrepare before ");
  EXPECT_EQ(Log[1].substr(0, 17), "SQLPrepare after ");
  EXPECT_EQ(Log[2].substr(0, 18), "SQLExecute before ");
  EXPECT_EQ(Log[3].substr(0, 17), "SQLExecute after ");
  EXPECT_EQ(Log[2].substr(Log[2].size() - 13), "DELETE FROM t");
  // One message id per pair.
  EXPECT_EQ(Log[0].substr(18), Log[1].substr(17));
  EXPECT_EQ(Log[2].substr(18), Log[3].substr(17));
  // Debug off and no monitor: nothing; a locked statement never reports.
  CustomDASQLMonitor.HasMonitor = [] { return false; };
  SQL->Execute();
  EXPECT_EQ(Log.size(), 4u);

  auto Lone = MakeObject<TCustomDASQL>(nullptr);
  Lone->SetSQLText(u"SELECT 1");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Lone->Execute(); }, u"Connection is not defined");
}

TEST_F(DASQLTest, ConnectionFreedFirst) {
  auto Other = MakeObject<TSQLiteDAConnection>(nullptr);
  Other->SetServer(Path);
  Other->SetLoginPrompt(false);
  auto Lone = MakeObject<TCustomDASQL>(nullptr);
  Lone->SetConnection(Other.get());
  Lone->SetSQLText(u"DELETE FROM t");
  Lone->Prepare();
  EXPECT_EQ(Other->ConnectCount(), 1);
  Other.reset(); // detaches the statement, which unprepares
  EXPECT_EQ(Lone->Connection(), nullptr);
  EXPECT_FALSE(Lone->Prepared());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Lone->Execute(); }, u"Connection is not defined");
}

} // namespace
} // namespace renovo
