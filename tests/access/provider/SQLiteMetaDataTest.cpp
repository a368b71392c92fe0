// The SQLite test provider's metadata over a schema of three tables: keys,
// a unique index and a foreign key.
#include "access/CRMetaData.h"
#include "core/CRDataTypes.h"
#include "testing/ProviderFixture.h"
#include "testing/TestSQLiteMetaData.h"
#include "testing/TestSQLiteProvider.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class SQLiteMetaDataTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = Connect();
    // Only this schema: the suites' own tables go.
    for (const String& SQL : ProviderFixture().DropTablesSQL)
      Conn->ExecuteSQL(SQL);
    for (const char16_t* SQL :
         {u"DROP TABLE IF EXISTS emp", u"DROP TABLE IF EXISTS dept", u"DROP TABLE IF EXISTS log",
          u"CREATE TABLE dept (id INTEGER PRIMARY KEY, dname VARCHAR(20) NOT NULL, "
          u"budget DECIMAL(10,2) DEFAULT 0)",
          u"CREATE TABLE emp (id INTEGER PRIMARY KEY, ename VARCHAR(20), deptno INTEGER "
          u"REFERENCES dept(id))",
          u"CREATE UNIQUE INDEX emp_ename ON emp (ename DESC)",
          u"CREATE TABLE log (day DATE, seq INTEGER, note TEXT, PRIMARY KEY (day, seq))"})
      Conn->ExecuteSQL(SQL);
  }

  TRows Ask(const char16_t* Kind, const std::vector<const char16_t*>& Lines = {}) {
    TStringList R;
    for (const char16_t* Line : Lines)
      R.Add(Line);
    Data = Meta.GetMetaData(Conn.get(), nullptr, &R, Kind);
    TRows Result;
    TDataHelper Helper(Data);
    Helper.AllocBuffer();
    while (Helper.NextRecord()) {
      std::vector<std::string> Row;
      for (int I = 1; I <= Data->Fields()->Count(); ++I) {
        Variant V = Helper.GetFieldValue(I);
        Row.push_back(V.IsNull() ? "-" : StringToUtf8(V.AsString()));
      }
      Result.push_back(Row);
    }
    return Result;
  }

  // Name:type:length:size of every result column (a blob's size is a
  // pointer's: not shown).
  std::string Layout() const {
    std::string Result;
    for (int I = 0; I < Data->Fields()->Count(); ++I) {
      TFieldDesc* F = Data->Fields()->Items(I);
      Result += (I ? " " : "") + StringToUtf8(F->Name()) + ":" + std::to_string(F->DataType()) +
                ":" + std::to_string(F->Length()) +
                (F->IsBlob() ? std::string() : ":" + std::to_string(F->Size()));
    }
    return Result;
  }

  TObjectPtr<TCRConnection> Conn;
  TSQLiteMetaData Meta;
  TData* Data = nullptr;
};

TEST_F(SQLiteMetaDataTest, EveryKindAsATable) {
  struct TCase {
    const char16_t* Kind;
    std::vector<const char16_t*> Restrictions;
    std::string Layout;
    TRows Rows;
  };
  const TCase Cases[] = {
      {u" taBLes ",
       {},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 TABLE_TYPE:1:50:51",
       {{"-", "main", "dept", "TABLE"},
        {"-", "main", "emp", "TABLE"},
        {"-", "main", "log", "TABLE"}}},
      {u"Tables", {u"TABLE_NAME=EMP"}, "", {{"-", "main", "emp", "TABLE"}}},
      {u"columns",
       {u"TABLE_NAME=dept"},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 "
       "COLUMN_NAME:1:100:101 POSITION:9:0:4 DATA_TYPE:1:50:51 DATA_LENGTH:9:0:4 "
       "DATA_PRECISION:9:0:4 DATA_SCALE:9:0:4 NULLABLE:9:0:4 DEFAULT_VALUE:31:0",
       {{"-", "main", "dept", "id", "1", "INTEGER", "-", "-", "-", "0", "-"},
        {"-", "main", "dept", "dname", "2", "VARCHAR", "20", "-", "-", "0", "-"},
        {"-", "main", "dept", "budget", "3", "DECIMAL", "-", "10", "2", "1", "0"}}},
      {u"columns",
       {u"TABLE_NAME=log", u"COLUMN_NAME=note"},
       "",
       {{"-", "main", "log", "note", "3", "TEXT", "-", "-", "-", "1", "-"}}},
      {u"indexes",
       {},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 "
       "INDEX_CATALOG:1:100:101 INDEX_SCHEMA:1:100:101 INDEX_NAME:1:100:101 UNIQUE:9:0:4",
       // A key on the rowid column is listed as the unique index PK_<table>.
       {{"-", "main", "dept", "-", "main", "PK_dept", "1"},
        {"-", "main", "emp", "-", "main", "PK_emp", "1"},
        {"-", "main", "emp", "-", "main", "emp_ename", "1"},
        {"-", "main", "log", "-", "main", "sqlite_autoindex_log_1", "1"}}},
      {u"indexcolumns",
       {u"TABLE_NAME=log"},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 "
       "INDEX_CATALOG:1:100:101 INDEX_SCHEMA:1:100:101 INDEX_NAME:1:100:101 "
       "COLUMN_NAME:1:100:101 COLUMN_POSITION:9:0:4 SORT_ORDER:1:4:5",
       {{"-", "main", "log", "-", "main", "sqlite_autoindex_log_1", "day", "1", "ASC"},
        {"-", "main", "log", "-", "main", "sqlite_autoindex_log_1", "seq", "2", "ASC"}}},
      {u"indexcolumns",
       {u"INDEX_NAME=emp_ename"},
       "",
       {{"-", "main", "emp", "-", "main", "emp_ename", "ename", "1", "DESC"}}},
      {u"constraints",
       {},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 "
       "CONSTRAINT_NAME:1:100:101 CONSTRAINT_TYPE:1:100:101 INDEX_CATALOG:1:100:101 "
       "INDEX_SCHEMA:1:100:101 INDEX_NAME:1:100:101",
       {{"-", "main", "dept", "PK_dept", "PRIMARY KEY", "-", "-", "-"},
        {"-", "main", "emp", "FK_emp_0", "FOREIGN KEY", "-", "-", "-"},
        {"-", "main", "emp", "PK_emp", "PRIMARY KEY", "-", "-", "-"},
        {"-", "main", "log", "sqlite_autoindex_log_1", "PRIMARY KEY", "-", "main",
         "sqlite_autoindex_log_1"}}},
      {u"constraints",
       {u"CONSTRAINT_TYPE=foreign key"},
       "",
       {{"-", "main", "emp", "FK_emp_0", "FOREIGN KEY", "-", "-", "-"}}},
      {u"constraintcolumns",
       {u"TABLE_NAME=emp"},
       "TABLE_CATALOG:1:100:101 TABLE_SCHEMA:1:100:101 TABLE_NAME:1:100:101 "
       "CONSTRAINT_NAME:1:100:101 COLUMN_NAME:1:100:101 COLUMN_POSITION:9:0:4",
       {{"-", "main", "emp", "FK_emp_0", "deptno", "1"},
        {"-", "main", "emp", "PK_emp", "id", "1"}}},
      // Nothing matches: an empty table of the same layout.
      {u"tables", {u"TABLE_SCHEMA=other"}, "", {}},
  };
  for (const TCase& C : Cases) {
    std::string Trace = StringToUtf8(C.Kind);
    for (const char16_t* Line : C.Restrictions)
      Trace += " " + StringToUtf8(Line);
    SCOPED_TRACE(Trace);
    EXPECT_EQ(Ask(C.Kind, C.Restrictions), C.Rows);
    if (!C.Layout.empty()) {
      EXPECT_EQ(Layout(), C.Layout);
    }
  }
}

TEST_F(SQLiteMetaDataTest, QuotesInAValueStayInsideTheLiteral) {
  EXPECT_EQ(Ask(u"tables", {u"TABLE_NAME=x' OR '1'='1"}), TRows{});
  Conn->ExecuteSQL(u"CREATE TABLE \"it's\" (a INTEGER)");
  EXPECT_EQ(Ask(u"tables", {u"TABLE_NAME=it's"}), (TRows{{"-", "main", "it's", "TABLE"}}));
  Conn->ExecuteSQL(u"DROP TABLE \"it's\"");
}

TEST_F(SQLiteMetaDataTest, AddWhereConditions) {
  Ask(u"tables");
  struct TCase {
    const char16_t* Where;
    bool IncludeNull;
    const char16_t* Value;
    const char16_t* Expected;
  };
  for (const TCase& C : {TCase{u"", false, u"", u""}, TCase{u"", true, u"", u"C IS NULL"},
                         TCase{u"A = 'x'", true, u"", u"A = 'x' AND C IS NULL"},
                         TCase{u"", false, u"it's", u"C = 'it''s'"},
                         TCase{u"A = 'x'", false, u"\"Emp\"", u"A = 'x' AND C = 'Emp'"}}) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    String Where = C.Where;
    Meta.AddWhere(Where, u"C", C.IncludeNull, C.Value);
    EXPECT_EQ(Where, C.Expected);
  }
}

TEST_F(SQLiteMetaDataTest, ProceduresAreNotAnswered) {
  try {
    Ask(u"procedures");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), u"Unsupported metadata kind");
  }
}

} // namespace
} // namespace renovo
