// Tests of null values read through the universal query's fields in Direct
// mode: a null of a fixed-width column (an integer, a number with a scale, a
// double) reads as null through every accessor, whichever column holds it,
// the values beside it read whole, and a locate or a local sort by an
// integer column tells its nulls from zeros.
#include "access/Uni.h"
#include "rtl/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

TEST(OraUniQueryNullsTest, FixedWidthNullsReadAsNull) {
  TOraDirectSession Session;
  auto Uni = Session.ConnectUniversal();
  Uni->ExecSQL(u"CREATE TABLE vals (n NUMBER(5), k NUMBER(5), i NUMBER(5), f NUMBER(12,2), d "
               u"BINARY_DOUBLE)");
  Uni->ExecSQL(u"INSERT INTO vals VALUES (1, 1, NULL, NULL, NULL)");
  Uni->ExecSQL(u"INSERT INTO vals VALUES (2, 2, 7, 1.5, 2.25)");
  Uni->ExecSQL(u"INSERT INTO vals VALUES (3, NULL, 8, NULL, 4.5)");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Uni.get());
  Query->SpecificOptions()->SetValues(u"Oracle.FetchAll", u"True");
  Query->SetSQLText(u"SELECT k, i, f, d FROM vals ORDER BY n");
  Query->Open();
  // Each row as the text of its values, "null" for a null that every
  // accessor agrees on.
  std::vector<std::vector<std::string>> Rows;
  for (Query->First(); !Query->Eof(); Query->Next()) {
    std::vector<std::string> Row;
    for (int I = 0; I < Query->Fields()->Count(); ++I) {
      TField* Field = Query->Fields()->Fields(I);
      const bool Null = Field->IsNull();
      EXPECT_EQ(Field->AsVariant().IsNull(), Null) << Row.size();
      EXPECT_EQ(Field->AsString().empty(), Null) << Row.size();
      Row.push_back(Null ? "null" : StringToUtf8(Field->AsString()));
    }
    Rows.push_back(Row);
  }
  const std::vector<std::vector<std::string>> Expected = {
      {"1", "null", "null", "null"}, {"2", "7", "1.5", "2.25"}, {"null", "8", "null", "4.5"}};
  EXPECT_EQ(Rows, Expected);

  // A null key is no stored zero: a locate of 0 finds none, a locate of
  // null finds it, and the local sort puts it before the negative key.
  Uni->ExecSQL(u"INSERT INTO vals VALUES (4, -5, 9, NULL, NULL)");
  Query->Refresh();
  EXPECT_FALSE(Query->Locate(u"K", Variant(0), TLocateOptions()));
  ASSERT_TRUE(Query->Locate(u"K", Null(), TLocateOptions()));
  EXPECT_EQ(Query->FieldByName(u"I")->AsInteger(), 8);
  Query->SetIndexFieldNames(u"K");
  std::vector<std::string> Keys;
  for (Query->First(); !Query->Eof(); Query->Next())
    Keys.push_back(Query->FieldByName(u"K")->IsNull()
                       ? "null"
                       : StringToUtf8(Query->FieldByName(u"K")->AsString()));
  EXPECT_EQ(Keys, (std::vector<std::string>{"null", "-5", "1", "2"}));
}

} // namespace
} // namespace renovo
