// Tests of null values read through the universal query's fields in Direct
// mode: a null of a fixed-width column (an integer, a number with a scale, a
// double) reads as null through every accessor, whichever column holds it,
// the values beside it read whole, and a locate or a local sort by an
// integer column tells its nulls from zeros. Values read in place while
// browsing read as those read through GetFieldData.
#include "access/Uni.h"
#include "rtl/DataLinks.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "testing/CountingReads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A query that counts the reads of values that reach its GetFieldData.
using TCountingUniQuery = TCountingReads<TUniQuery>;

// The same with a class of its own, which does not say it reads as the
// query does: every read goes through its GetFieldData.
class TOwnClassUniQuery : public TCountingUniQuery {
  RENOVO_CLASS(TOwnClassUniQuery)
public:
  explicit TOwnClassUniQuery(TComponent* AOwner) : TCountingUniQuery(AOwner) {}
};
RENOVO_CLASS_IMPL(TOwnClassUniQuery, TCountingUniQuery)

// Browsing the Oracle record set in code reads numbers, 8-bit text (kept
// in the record or apart from it) and dates, with 2-byte indicators, in place
// when nothing else takes part. Whatever takes part, the values read are
// those of a query whose every read goes through GetFieldData, also when
// the connection starts converting line ends or the record set trims
// text while the query stays on a record.
TEST(OraUniQueryNullsTest, BrowseReadsAsGetFieldDataWhateverTakesPart) {
  TOraDirectSession Session;
  auto Uni = Session.ConnectUniversal();
  Uni->ExecSQL(u"CREATE TABLE rows5 (id NUMBER(10), name VARCHAR2(30), code VARCHAR2(4), "
               u"amount NUMBER(12,2), born DATE)");
  Uni->ExecSQL(u"INSERT INTO rows5 VALUES (1, 'one  ', 'a', 0.5, DATE '2024-01-02')");
  // Lone line feeds, which converted line ends turn into CR LF.
  Uni->ExecSQL(u"INSERT INTO rows5 VALUES (2, 'two' || CHR(10) || 'lines  ', 'b' || CHR(10) || "
               u"'c', 1.5, NULL)");
  Uni->ExecSQL(u"INSERT INTO rows5 VALUES (3, NULL, NULL, 3.5, NULL)");
  Uni->ExecSQL(u"INSERT INTO rows5 VALUES (NULL, 'line end', NULL, NULL, DATE '2024-03-04')");
  Uni->ExecSQL(u"INSERT INTO rows5 VALUES (4, 'four', 'dd  ', 4.25, DATE '2025-05-06')");
  struct TCase {
    const char* Name;
    std::function<void(TUniQuery& Q, std::vector<std::string>& Log)> Setup;
  };
  auto Row = [](TDataSet& DS) {
    std::string Text;
    for (int I = 0; I < DS.Fields()->Count(); ++I) {
      TField* F = DS.Fields()->Fields(I);
      // The value first: a null test first would read it otherwise.
      Text += (I ? "|" : "") + StringToUtf8(F->AsString());
      if (auto* S = dynamic_cast<TStringField*>(F))
        Text += "/" + S->AsAnsiString();
      if (F->IsNull())
        Text += "null";
    }
    return Text;
  };
  const TCase Cases[] = {
      {"nothing", nullptr},
      {"flat buffers",
       [](TUniQuery& Q, std::vector<std::string>&) { Q.Options()->SetFlatBuffers(true); }},
      {"a data link",
       [](TUniQuery& Q, std::vector<std::string>&) {
         auto* Source = new TDataSource(&Q);
         Source->SetDataSet(&Q);
       }},
      {"a filter event",
       [&](TUniQuery& Q, std::vector<std::string>& Log) {
         Q.SetOnFilterRecord([&Log, &Row](TDataSet* D, bool& Accept) {
           Log.push_back("filter " + Row(*D));
           Accept = true;
         });
         Q.SetFiltered(true);
       }},
      {"cached updates", [](TUniQuery& Q, std::vector<std::string>&) { Q.SetCachedUpdates(true); }},
  };
  auto Run = [&](TCountingUniQuery& Q, const TCase& C) {
    std::vector<std::string> Log;
    Q.SetConnection(Uni.get());
    Q.SpecificOptions()->SetValues(u"Oracle.FetchAll", u"True");
    Q.SetSQLText(u"SELECT id, name, code, amount, born FROM rows5 ORDER BY 4, 1");
    if (C.Setup)
      C.Setup(Q, Log);
    Q.Open();
    for (Q.First(); !Q.Eof(); Q.Next())
      Log.push_back(Row(Q));
    Q.BrowseReads = Q.Reads;
    // On one record: line ends converted, then text trimmed, then neither.
    if (!Q.Locate(u"ID", Variant(2), TLocateOptions()))
      Log.push_back("not found");
    Log.push_back("second " + Row(Q));
    const bool ConvertEOL = Uni->Options()->ConvertEOL();
    Uni->Options()->SetConvertEOL(!ConvertEOL);
    Log.push_back("converted " + Row(Q));
    Uni->Options()->SetConvertEOL(ConvertEOL);
    Q.Options()->SetTrimVarChar(true);
    Log.push_back("trimmed " + Row(Q));
    Q.Options()->SetTrimVarChar(false);
    // Editing reads the edited record.
    Q.First();
    Q.Edit();
    Q.FieldByName(u"NAME")->SetAsString(u"edited");
    Log.push_back("editing " + Row(Q));
    Q.Cancel();
    Log.push_back("first " + Row(Q));
    Q.Close();
    return Log;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Direct = MakeObject<TCountingUniQuery>(nullptr);
    auto Through = MakeObject<TOwnClassUniQuery>(nullptr);
    const std::vector<std::string> Expected = Run(*Through, C);
    EXPECT_EQ(Run(*Direct, C), Expected);
    ASSERT_GE(Expected.size(), 9u);
    EXPECT_NE(std::find(Expected.begin(), Expected.end(), "1|one  /one  |a/a|0.5|1/2/2024"),
              Expected.end());
    // With no one else taking part, of the 35 reads of a browse only the
    // first record's 7 reach GetFieldData, and of the others the 8 reads of
    // a null.
    if (!C.Setup) {
      EXPECT_EQ(Through->BrowseReads, 35);
      EXPECT_EQ(Direct->BrowseReads, 15);
    }
  }
}

} // namespace
} // namespace renovo
