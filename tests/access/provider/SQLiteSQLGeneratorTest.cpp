// The SQL generator over SQLite record sets: the exact texts of each
// statement, the position records of its markers, and every
// dialect-neutral text run by SQLite with its parameters bound from those
// records, touching exactly the intended row.
#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace renovo {
namespace {

// The record buffers and texts a data set would give.
class TTestService : public TSQLGeneratorService {
public:
  void* GetOldRecBuf() override { return Old; }
  void* GetNewRecBuf() override { return New; }
  bool ParamExists(const String& Name) override { return Name == ExistingParam; }
  String BaseSQL() override { return Base; }
  String FinalSQL() override { return Base; }
  String FilterSQL() override { return String(); }

  void* Old = nullptr;
  void* New = nullptr;
  String Base;
  String ExistingParam;
};

// A dialect that does not allow quoted parameter names.
class TNoQuotedParamsInfo : public TSQLInfo {
public:
  bool ParamQuoteAllowed() const override { return false; }
};

class TTestGenerator : public TDASQLGenerator {
public:
  using TDASQLGenerator::TDASQLGenerator;
  TSQLInfo* SQLInfo() const override {
    return NoQuotedParams ? &FNoQuoted : TDASQLGenerator::SQLInfo();
  }
  bool NoQuotedParams = false;

private:
  mutable TNoQuotedParamsInfo FNoQuoted;
};

class SQLiteSQLGeneratorTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = Connect();
    for (const char16_t* SQL :
         {u"DROP TABLE IF EXISTS T", u"DROP TABLE IF EXISTS P", u"DROP TABLE IF EXISTS B",
          u"DROP TABLE IF EXISTS K", u"DROP TABLE IF EXISTS emp", u"DROP TABLE IF EXISTS dept",
          u"CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))",
          u"INSERT INTO T VALUES (1, 'ann'), (2, 'bob'), (NULL, 'nul')",
          u"CREATE TABLE P (ID INTEGER, \"first name\" VARCHAR(20))",
          u"INSERT INTO P VALUES (1, 'ann')", u"CREATE TABLE B (DOC BLOB)",
          u"INSERT INTO B VALUES (x'01')", u"CREATE TABLE K (K1 INTEGER, K2 INTEGER, V TEXT)",
          u"INSERT INTO K VALUES (1, 2, 'a'), (3, NULL, 'b'), (5, 6, 'c')",
          u"CREATE TABLE dept (id INTEGER, dname VARCHAR(20))",
          u"CREATE TABLE emp (id INTEGER, ename VARCHAR(20), deptno INTEGER)",
          u"INSERT INTO dept VALUES (10, 'sales')", u"INSERT INTO emp VALUES (1, 'ann', 10)"})
      Conn->ExecuteSQL(SQL);
    auto Owned = std::make_unique<TTestService>();
    Service = Owned.get();
    Gen = std::make_unique<TTestGenerator>(std::move(Owned));
  }

  void TearDown() override {
    FreeBuffers();
    Rs.reset();
    // The other suites see only their own tables.
    for (const char16_t* Table : {u"T", u"P", u"B", u"K", u"emp", u"dept"})
      Conn->ExecuteSQL(u"DROP TABLE IF EXISTS " + String(Table));
  }

  void FreeBuffers() {
    for (void** Buf : {&Service->Old, &Service->New})
      if (*Buf) {
        Rs->FreeRecBuf(*Buf);
        *Buf = nullptr;
      }
  }

  // Opens SQL with the key fields named, and takes record Row (from 0) as
  // both the old and the new values.
  void Open(const String& SQL, const String& KeyFields, int Row = 0) {
    if (Rs)
      FreeBuffers();
    Rs.reset(static_cast<TCRRecordSet*>(Conn->GetRecordSetClass()->Create()));
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    Rs->SetProp(prKeyFields, Variant(KeyFields));
    // The data set's key list: none beyond the key fields named.
    Rs->SetGetDBKeyList([this](const String& Table, const String& Index) {
      return Service->GetDBKeyList(Table, Index);
    });
    Rs->Open();
    Rs->GetCommand()->SQLInfo()->ParseTablesInfo(SQL, Rs->TablesInfo());
    Rs->InitExtFieldsInfo();
    Service->Base = SQL;
    for (void** Buf : {&Service->Old, &Service->New}) {
      Rs->AllocRecBuf(*Buf);
      Rs->SetToBegin();
      for (int I = 0; I <= Row; ++I)
        Rs->GetNextRecord(*Buf);
    }
    Gen->SetIRecordSet(Rs.get());
  }

  TFieldDesc* Field(const char16_t* Name) { return Rs->Fields()->FieldByName(Name); }
  void SetNew(const char16_t* Name, const Variant& Value) {
    Rs->PutFieldAsVariant(Field(Name), Service->New, Value);
  }

  String Generate(_TStatementType Type, bool ModifiedOnly = false, int Index = -1) {
    return Gen->GenerateSQL(&Infos, Type, ModifiedOnly, Index);
  }

  // Each record as name:old:builder position (start-end in the text).
  std::string Records() {
    std::string Result;
    for (int I = 0; I < Infos.Count(); ++I) {
      TDAParamInfo* Info = Infos.GetItem(I);
      Result += (I ? " " : "") + StringToUtf8(Info->ParamName) + (Info->Old ? ":old" : ":new");
    }
    return Result;
  }

  // Runs Text through SQLite, each "?" bound from its record's value in
  // the old or new buffer; the rows it changed, or the rows it returned.
  int Run(const String& Text, bool Query = false) {
    sqlite3* Db = static_cast<TSQLiteConnection*>(Conn.get())->Handle();
    sqlite3_stmt* Stmt = nullptr;
    const std::string Utf8 = StringToUtf8(Text);
    EXPECT_EQ(sqlite3_prepare_v2(Db, Utf8.c_str(), -1, &Stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(Db) << " in " << Utf8;
    EXPECT_EQ(sqlite3_bind_parameter_count(Stmt), Infos.Count());
    for (int I = 0; I < Infos.Count(); ++I) {
      TDAParamInfo* Info = Infos.GetItem(I);
      Variant V;
      if (Info->ParamRef)
        V = Info->ParamRef->GetValue();
      else
        Rs->GetFieldAsVariant(Info->FieldDesc, Info->Old ? Service->Old : Service->New, V);
      if (V.IsNull())
        sqlite3_bind_null(Stmt, I + 1);
      else if (Info->FieldDesc->DataType() == dtInt32 || Info->FieldDesc->DataType() == dtInt64)
        sqlite3_bind_int64(Stmt, I + 1, V.AsInt64());
      else
        sqlite3_bind_text(Stmt, I + 1, StringToUtf8(V.AsString()).c_str(), -1, SQLITE_TRANSIENT);
    }
    int Rows = 0;
    int Rc;
    while ((Rc = sqlite3_step(Stmt)) == SQLITE_ROW)
      ++Rows;
    EXPECT_EQ(Rc, SQLITE_DONE) << sqlite3_errmsg(Db);
    sqlite3_finalize(Stmt);
    return Query ? Rows : sqlite3_changes(Db);
  }

  std::vector<std::string> Table(const char* SQL) {
    sqlite3* Db = static_cast<TSQLiteConnection*>(Conn.get())->Handle();
    std::vector<std::string> Result;
    sqlite3_exec(
        Db, SQL,
        [](void* Out, int Count, char** Values, char**) {
          std::string Row;
          for (int I = 0; I < Count; ++I)
            Row += std::string(I ? "|" : "") + (Values[I] ? Values[I] : "NULL");
          static_cast<std::vector<std::string>*>(Out)->push_back(Row);
          return 0;
        },
        &Result, nullptr);
    return Result;
  }

  TObjectPtr<TCRConnection> Conn;
  TObjectPtr<TCRRecordSet> Rs;
  TTestService* Service = nullptr;
  std::unique_ptr<TTestGenerator> Gen;
  TDAParamsInfo Infos;
};

TEST_F(SQLiteSQLGeneratorTest, UpdateTextsAndMarkers) {
  Open(u"SELECT ID, NAME FROM T", u"ID");
  SetNew(u"NAME", Variant(String(u"amy")));
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stUpdate, true),
            u"UPDATE T\r\nSET\r\n  NAME = :NAME\r\nWHERE\r\n  ID = :Old_ID");
  EXPECT_EQ(Records(), "NAME:new Old_ID:old");
  // Positions count in the assembled text, from 1.
  const String Text = Generate(_stUpdate, true);
  for (int I = 0; I < Infos.Count(); ++I) {
    TDAParamInfo* Info = Infos.GetItem(I);
    const int At = Gen->GetParamOffset(Info) + Info->StartPosition;
    EXPECT_EQ(Text.substr(size_t(At - 1), size_t(Info->EndPosition - Info->StartPosition)),
              u":" + Info->ParamName);
  }
  // Batch row 3.
  EXPECT_EQ(Generate(_stUpdate, true, 3),
            u"UPDATE T\r\nSET\r\n  NAME = :P_3_NAME\r\nWHERE\r\n  ID = :P_3_Old_ID");
  Gen->SetSubstituteParamName(true);
  EXPECT_EQ(Generate(_stUpdate, true), u"UPDATE T\r\nSET\r\n  NAME = ?\r\nWHERE\r\n  ID = ?");
  EXPECT_EQ(Run(Generate(_stUpdate, true)), 1);
  EXPECT_EQ(Table("SELECT ID, NAME FROM T ORDER BY rowid"),
            (std::vector<std::string>{"1|amy", "2|bob", "NULL|nul"}));
  // Nothing changed: no statement.
  SetNew(u"NAME", Variant(String(u"ann")));
  EXPECT_EQ(Generate(_stUpdate, true), u"");
  EXPECT_EQ(Infos.Count(), 0);
  // Every field without ModifiedFieldsOnly.
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stUpdate), u"UPDATE T\r\nSET\r\n  ID = :ID, NAME = :NAME\r\nWHERE\r\n  ID = "
                                 u":Old_ID");
}

TEST_F(SQLiteSQLGeneratorTest, NullOldKeyIsNullWithoutRecord) {
  Open(u"SELECT ID, NAME FROM T", u"ID", /*Row=*/2);
  SetNew(u"NAME", Variant(String(u"none")));
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stUpdate, true),
            u"UPDATE T\r\nSET\r\n  NAME = :NAME\r\nWHERE\r\n  ID IS NULL");
  EXPECT_EQ(Records(), "NAME:new");
  Gen->SetSubstituteParamName(true);
  EXPECT_EQ(Run(Generate(_stUpdate, true)), 1);
  EXPECT_EQ(Table("SELECT NAME FROM T WHERE ID IS NULL"), (std::vector<std::string>{"none"}));
  EXPECT_EQ(Generate(_stDelete), u"DELETE FROM T\r\nWHERE\r\n  ID IS NULL");
  EXPECT_EQ(Run(Generate(_stDelete)), 1);
  EXPECT_EQ(Table("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"2"}));
}

TEST_F(SQLiteSQLGeneratorTest, InsertDeleteRefreshRunOnTheRow) {
  Open(u"SELECT ID, NAME FROM T", u"ID", /*Row=*/1);
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stInsert), u"INSERT INTO T\r\n  (ID, NAME)\r\nVALUES\r\n  (:ID, :NAME)");
  EXPECT_EQ(Generate(_stDelete), u"DELETE FROM T\r\nWHERE\r\n  ID = :Old_ID");
  EXPECT_EQ(Generate(_stRefresh), u"SELECT ID AS _0, NAME AS _1 FROM T\r\nWHERE\r\n  ID = :ID");
  EXPECT_TRUE(Gen->IsUsedIndexNameForFields());
  EXPECT_EQ(Generate(_stLock), u"");
  EXPECT_EQ(Generate(_stRefreshCheckDeleted), u"SELECT ID FROM T ORDER BY ID");
  EXPECT_EQ(Generate(_stRecCount), u"SELECT COUNT(*) FROM (SELECT ID, NAME FROM T)");
  // A parameter of the data set's own name takes the row-1 name.
  Service->ExistingParam = u"ID";
  EXPECT_EQ(Generate(_stRefresh), u"SELECT ID AS _0, NAME AS _1 FROM T\r\nWHERE\r\n  ID = :P_1_ID");
  Service->ExistingParam.clear();

  Gen->SetSubstituteParamName(true);
  EXPECT_EQ(Run(Generate(_stRefresh), /*Query=*/true), 1);
  EXPECT_EQ(Run(Generate(_stRefreshCheckDeleted), /*Query=*/true), 3);
  EXPECT_EQ(Run(Generate(_stRecCount), /*Query=*/true), 1);
  SetNew(u"ID", Variant(7));
  EXPECT_EQ(Run(Generate(_stInsert)), 1);
  EXPECT_EQ(Run(Generate(_stDelete)), 1);
  EXPECT_EQ(Table("SELECT ID, NAME FROM T ORDER BY rowid"),
            (std::vector<std::string>{"1|ann", "NULL|nul", "7|bob"}));
  ExpectThrowsWithMessage<Exception>([&] { Generate(_stQuery); }, u"Bad statement type");
  // Inserting only what was set.
  Open(u"SELECT ID, NAME FROM T", u"ID");
  Rs->SetNull(Field(u"NAME"), Service->New, true);
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stInsert, true), u"INSERT INTO T\r\n  (ID)\r\nVALUES\r\n  (:ID)");
}

TEST_F(SQLiteSQLGeneratorTest, BlankInNameAndNoKeys) {
  Open(u"SELECT ID, \"first name\" FROM P", u"ID");
  SetNew(u"first name", Variant(String(u"eve")));
  Gen->SetSubstituteParamName(false);
  // The dialect quotes a parameter name that needs it.
  EXPECT_EQ(Generate(_stUpdate, true),
            u"UPDATE P\r\nSET\r\n  \"first name\" = :\"first name\"\r\nWHERE\r\n  ID = :Old_ID");
  Gen->NoQuotedParams = true;
  EXPECT_EQ(Generate(_stUpdate, true),
            u"UPDATE P\r\nSET\r\n  \"first name\" = :first_name\r\nWHERE\r\n  ID = :Old_ID");
  Gen->NoQuotedParams = false;
  Gen->SetSubstituteParamName(true);
  EXPECT_EQ(Run(Generate(_stUpdate, true)), 1);
  EXPECT_EQ(Table("SELECT \"first name\" FROM P"), (std::vector<std::string>{"eve"}));

  // No key, no identity, only a blob: nothing to find the row by.
  Open(u"SELECT DOC FROM B", u"");
  ExpectThrowsWithMessage<Exception>([&] { Generate(_stDelete); }, u"Key fields not found");
  // Without key fields every data field that is no blob is the condition.
  Open(u"SELECT ID, NAME FROM T", u"");
  Gen->SetSubstituteParamName(false);
  EXPECT_EQ(Generate(_stDelete), u"DELETE FROM T\r\nWHERE\r\n  ID = :Old_ID AND NAME = :Old_NAME");
}

TEST_F(SQLiteSQLGeneratorTest, FullRefreshOverAJoin) {
  const String SQL = u"SELECT e.id, e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.id";
  Open(SQL, u"id");
  Rs->SetProp(prFullRefresh, Variant(true));
  Gen->SetSubstituteParamName(false);
  const String Text = Generate(_stRefresh);
  EXPECT_EQ(Text, u"SELECT e.id, e.ename, d.dname FROM emp e, dept d WHERE (e.deptno = d.id) "
                  u"AND \r\n  e.id = :id ");
  Gen->SetSubstituteParamName(true);
  EXPECT_EQ(Run(Generate(_stRefresh), /*Query=*/true), 1);
}

TEST_F(SQLiteSQLGeneratorTest, OtherStatements) {
  Open(u"SELECT ID, NAME FROM T", u"ID");
  EXPECT_EQ(Gen->GenerateTableSQL(u"T", u" ID "), u"SELECT * FROM T\r\nORDER BY ID\r\n");
  EXPECT_EQ(Gen->GenerateTableSQL(u"first name", u""), u"SELECT * FROM \"first name\"\r\n");
  EXPECT_EQ(Gen->GenerateSelectValues(u"1, 2"), u"SELECT 1, 2");
  EXPECT_EQ(Gen->GenerateEmptyTableSQL(u"T"), u"DELETE FROM T");
  Service->Base.clear();
  ExpectThrowsWithMessage<Exception>([&] { Gen->GenerateRecCountSQL(true); },
                                     u"No SQL statement provided");
  struct TCase {
    const char16_t* Name;
    int Index;
  };
  for (const TCase& C : {TCase{u"_12", 12}, TCase{u"_0", 0}, TCase{u"_", -1}, TCase{u"_x", -1},
                         TCase{u"A1", -1}, TCase{u"_1x", -1}})
    EXPECT_EQ(Gen->DecodeFieldIndex(C.Name), C.Index) << StringToUtf8(C.Name);
}

TEST_F(SQLiteSQLGeneratorTest, SmartFetchStatements) {
  Open(u"SELECT K1, K2, V FROM K", u"K1;K2");
  EXPECT_EQ(Gen->GenerateSmartFetchMetaInfoSQL(), u"SELECT K1, K2, V FROM K\r\nWHERE 1=0 ");
  EXPECT_EQ(Gen->GenerateSmartFetchKeyOnlySQL({Field(u"V")}), u"SELECT K1, K2, V FROM K");
  EXPECT_EQ(Gen->GenerateSmartFetchKeyOnlySQL({}), u"SELECT K1, K2 FROM K");
  EXPECT_EQ(Run(Gen->GenerateSmartFetchMetaInfoSQL(), true), 0);

  TSmartFetchInfo Info;
  Rs->GetKeyFieldDescs(Info.KeyFieldDescs);
  Gen->PrepareSmartFetchDataByKeySQL(u"SELECT K1, K2, V FROM K", &Info);
  const String Text = Gen->GenerateSmartFetchDataByKeySQL(&Info, &Infos, Rs->GetFirstItem(), 2);
  EXPECT_EQ(Text, u"SELECT K1, K2, V FROM K\r\nWHERE (((K1=?) AND (K2=?)) OR ((K1=?) AND "
                  u"(K2 IS NULL))) ");
  ASSERT_EQ(Infos.Count(), 3);
  EXPECT_EQ(Infos.GetItem(2)->ParamName, u"P_1_K1");
  EXPECT_EQ(Infos.GetItem(2)->ParamRef->GetValue().AsInteger(), 3);
  EXPECT_EQ(Run(Text, true), 2);

  // A user's marker inside the WHERE stays before the key markers, one
  // place on for the bracket that wraps its condition.
  Rs->GetCommand()->Params()->Clear();
  Infos.Clear();
  TSmartFetchInfo Where;
  Rs->GetKeyFieldDescs(Where.KeyFieldDescs);
  const String User = u"SELECT K1, K2, V FROM K WHERE V <> ? ORDER BY K1";
  TDAParamInfo* Marker = Where.ParamsInfo()->Add();
  Marker->ParamName = u"v";
  Marker->StartPosition = static_cast<int>(User.find(u'?')) + 1;
  Marker->EndPosition = Marker->StartPosition + 1;
  Gen->PrepareSmartFetchDataByKeySQL(User, &Where);
  const String Restricted =
      Gen->GenerateSmartFetchDataByKeySQL(&Where, &Infos, Rs->GetFirstItem(), 1);
  EXPECT_EQ(Restricted,
            u"SELECT K1, K2, V FROM K WHERE (V <> ?) AND (((K1=?) AND (K2=?)))  ORDER BY K1");
  ASSERT_EQ(Infos.Count(), 3);
  EXPECT_EQ(Infos.GetItem(0)->ParamName, u"v");
  const TDAParamInfo* First = Infos.GetItem(0);
  EXPECT_EQ(Restricted[size_t(First->StartPosition - 1)], u'?');

  // No SELECT: nothing to restrict.
  TSmartFetchInfo Bad;
  ExpectThrowsWithMessage<ESmartFetchError>(
      [&] { Gen->PrepareSmartFetchDataByKeySQL(u"DELETE FROM K", &Bad); },
      u"Only SELECT statement is allowed");
}

} // namespace
} // namespace renovo
