// Tests of expression columns through the universal query in Direct mode:
// a select item without a declared type (a literal, USER, an expression over
// a column, a number) is described before the execute wide enough for its
// values and of their type, so the fields read them whole and right.
#include "access/Uni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TEST(OraExpressionColumnsUniTest, ReadsExpressionValuesWhole) {
  TOraDirectSession Session;
  auto Uni = Session.ConnectUniversal();
  Uni->ExecSQL(u"CREATE TABLE words (w VARCHAR2(10))");
  Uni->ExecSQL(u"INSERT INTO words VALUES ('abcdefghij')");
  Uni->ExecSQL(u"CREATE TABLE nums (n NUMBER)");
  Uni->ExecSQL(u"INSERT INTO nums VALUES (-0.5)");
  Uni->ExecSQL(u"INSERT INTO nums VALUES (2.5)");
  struct TCase {
    const char16_t* Sql;
    std::vector<std::string> Values;
  };
  const TCase Cases[] = {
      {u"SELECT 'hello' FROM dual", {"hello"}},
      {u"SELECT USER FROM dual", {"SCOTT"}},
      {u"SELECT 'it''s' AS q, USER u FROM dual", {"it's", "SCOTT"}},
      {u"SELECT SYS_CONTEXT('USERENV', 'SESSION_USER') FROM dual", {"SCOTT"}},
      {u"SELECT w || '-' || w, UPPER(w) FROM words", {"abcdefghij-abcdefghij", "ABCDEFGHIJ"}},
      {u"SELECT 1234567, COUNT(*) FROM words", {"1234567", "1"}},
      {u"SELECT w FROM words", {"abcdefghij"}},
      // Numbers whose type the text does not tell, described before any row.
      {u"SELECT ROUND(2.5), MAX(n), MIN(n) FROM nums", {"3", "2.5", "-.5"}},
      {u"SELECT 1 + MAX(n), INSTR('abc', 'c') FROM nums", {"3.5", "3"}},
  };
  for (const TCase& Case : Cases) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Uni.get());
    Query->SetSQLText(Case.Sql);
    Query->Open();
    std::vector<std::string> Got;
    for (int I = 0; I < Query->Fields()->Count(); ++I)
      Got.push_back(StringToUtf8(Query->Fields()->Fields(I)->AsString()));
    EXPECT_EQ(Got, Case.Values) << StringToUtf8(Case.Sql);
  }
}

} // namespace
} // namespace renovo
