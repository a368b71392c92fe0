// The SQLite test provider's SQL formatter: the template-free cases with its
// tables, and expanded statements run by SQLite itself.
#include "testing/ProviderFixture.h"
#include "testing/SqlFormatterCases.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace renovo {
namespace {

TObjectPtr<TUniSqlFormatter> NewSQLiteFormatter() {
  TUniProvider* Provider = UniProviders->GetProvider(u"SQLite");
  return TObjectPtr<TUniSqlFormatter>(
      static_cast<TUniSqlFormatter*>(Provider->GetSqlFormatterClass()->Create()));
}

// The first column of the first row SQL gives, as text.
std::string QueryText(TCRConnection* Conn, const String& SQL) {
  sqlite3* Db = static_cast<TSQLiteConnection*>(Conn)->Handle();
  sqlite3_stmt* Stmt = nullptr;
  const std::string Text = StringToUtf8(SQL);
  if (sqlite3_prepare_v2(Db, Text.c_str(), -1, &Stmt, nullptr) != SQLITE_OK)
    return std::string("error: ") + sqlite3_errmsg(Db);
  std::string Result = "no row";
  if (sqlite3_step(Stmt) == SQLITE_ROW) {
    const unsigned char* Value = sqlite3_column_text(Stmt, 0);
    Result = Value ? reinterpret_cast<const char*>(Value) : "NULL";
  }
  sqlite3_finalize(Stmt);
  return Result;
}

TEST(SQLiteSqlFormatterTest, TemplateFreeCases) {
  TObjectPtr<TUniSqlFormatter> Formatter = NewSQLiteFormatter();
  RunSqlFormatterCases(Formatter.get());
}

TEST(SQLiteSqlFormatterTest, ExpandedStatementsRunInSQLite) {
  struct Case {
    const char16_t* SQL;
    const char* Value;
  };
  const Case Cases[] = {
      {u"SELECT {fn UPPER('abc')}", "ABC"},
      {u"SELECT {fn CHAR_LENGTH('abcd')} -- four", "4"},
      {u"SELECT {fn LOCATE('c', 'abcd')}", "3"},
      {u"SELECT {fn SUBSTRING('abcdef', 2, 3)}", "bcd"},
      {u"SELECT {fn CONCAT('a', {fn UPPER('b')})}", "aB"},
      {u"SELECT {fn YEAR({date '2020-01-02'})}", "2020"},
      {u"SELECT {fn CURRENT_DATE} = DATE('now')", "1"},
      {u"SELECT {date '2020-01-02'}", "2020-01-02"},
      {u"SELECT {time '03:04:05'}", "03:04:05"},
      {u"SELECT {timestamp '2020-01-02 03:04:05'}", "2020-01-02 03:04:05"},
      {u"SELECT {if SQLITE}'sqlite'{else}'other'{endif}", "sqlite"},
      {u"SELECT {if ORACLE}'oracle'{else}'other'{endif}", "other"},
      {u"SELECT 'x{SQLITE}y'", "x{SQLITE}y"},
      {u"SELECT 'a{SQLITE}b' || '{fn UPPER(c)}'", "a{SQLITE}b{fn UPPER(c)}"},
  };
  TObjectPtr<TCRConnection> Conn = ConnectToFixture(ProviderFixture());
  TObjectPtr<TUniSqlFormatter> Formatter = NewSQLiteFormatter();
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    String SQL = C.SQL;
    Formatter->Expand(SQL);
    EXPECT_EQ(QueryText(Conn.get(), SQL), C.Value) << StringToUtf8(SQL);
  }
}

} // namespace
} // namespace renovo
