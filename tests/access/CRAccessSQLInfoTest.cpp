// Tests of the SQL dialect information: quoting and normal forms of names
// under a base dialect and an upper-case one, splitting qualified names, and
// the light parse of a SELECT into its tables and columns.
#include "access/CRAccess.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A dialect that stores unquoted names in upper case, as Oracle's does.
class TUpperSQLInfo : public TSQLInfo {
public:
  using TSQLInfo::TSQLInfo;
  TIdentCase IdentCase() const override { return icUpper; }
};

class CRAccessSQLInfoTest : public ::testing::Test {
protected:
  TSQLInfo Base{TSQLParser::StaticClass()};
  TUpperSQLInfo Upper{TSQLParser::StaticClass()};
};

TEST_F(CRAccessSQLInfoTest, NormalizeName) {
  struct Case {
    const TSQLInfo* Info;
    const char16_t* Value;
    bool QuoteNames;
    bool UnQuoteNames;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {&Upper, u"emp.ename", false, false, u"EMP.ENAME"},
      {&Upper, u"\"Emp\".ename", false, false, u"\"Emp\".ENAME"},
      {&Upper, u"\"EMP\"", false, true, u"EMP"},
      {&Upper, u"my col", false, false, u"\"MY COL\""},
      {&Upper, u"emp", true, false, u"\"emp\""},
      {&Upper, u"sys.\"a.b\".c", false, false, u"SYS.\"a.b\".C"},
      // A doubled quote inside a quoted part is not its end.
      {&Upper, u"\"a\"\".b\".c", false, false, u"\"a\"\".b\".C"},
      {&Upper, u"\"a\"\"b\"", false, true, u"a\"b"},
      {&Base, u"Emp.eName", false, false, u"Emp.eName"},
      {&Base, u"my col", false, false, u"\"my col\""},
      {&Base, u"\"my col\"", false, true, u"my col"},
      // Unquoted, then quoted again because it needs it.
      {&Base, u"\"my col\"", true, true, u"\"my col\""},
      {&Base, u"\"x\"", true, true, u"x"},
      {&Base, u"", false, false, u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    EXPECT_EQ(C.Info->NormalizeName(C.Value, C.QuoteNames, C.UnQuoteNames), C.Expected);
  }
}

TEST_F(CRAccessSQLInfoTest, QuotesNeeded) {
  struct Case {
    const TSQLInfo* Info;
    const char16_t* Value;
    bool Expected;
  };
  const Case Cases[] = {
      {&Base, u"_x", true},  {&Base, u"x_1$", false},      {&Base, u"1x", true},
      {&Base, u"a b", true}, {&Base, u"MixedCase", false}, {&Base, u"", false},
      {&Upper, u"x", true},  {&Upper, u"X_1$", false},     {&Upper, u"X-1", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    EXPECT_EQ(C.Info->QuotesNeeded(C.Value), C.Expected);
    EXPECT_EQ(C.Info->QuoteIfNeed(C.Value),
              C.Expected ? u"\"" + String(C.Value) + u"\"" : String(C.Value));
  }
}

TEST_F(CRAccessSQLInfoTest, QuoteAndUnQuoteRoundTrip) {
  struct Case {
    const char16_t* Name;
    const char16_t* Quoted;
  };
  // Names holding the quote character stay one identifier.
  const Case Cases[] = {
      {u"plain", u"\"plain\""},
      {u"a\"b", u"\"a\"\"b\""},
      {u"\"lead", u"\"\"\"lead\""},
      {u"trail\"", u"\"trail\"\"\""},
      {u"say \"hi\" x", u"\"say \"\"hi\"\" x\""},
      {u"\"", u"\"\"\"\""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(Base.Quote(C.Name), C.Quoted);
    EXPECT_EQ(Base.UnQuote(C.Quoted), C.Name);
    EXPECT_TRUE(Base.IsQuoted(C.Quoted));
  }
  // Already quoted: unchanged; not quoted: UnQuote leaves it.
  EXPECT_EQ(Base.Quote(u"\"x\""), u"\"x\"");
  EXPECT_EQ(Base.UnQuote(u"x\""), u"x\"");
  // Other quote characters: the right one is doubled.
  EXPECT_EQ(Base.Quote(u"a]b", u'[', u']'), u"[a]]b]");
}

TEST_F(CRAccessSQLInfoTest, SplitObjectNameAndStringConst) {
  struct Case {
    const char16_t* Value;
    const char16_t* Catalog;
    const char16_t* Schema;
    const char16_t* Name;
  };
  const Case Cases[] = {
      {u"c.s.\"a.b\"", u"c", u"s", u"\"a.b\""},
      {u"x.c.s.n", u"c", u"s", u"n"},
      {u"\"s.1\".t", u"", u"\"s.1\"", u"t"},
      {u"t", u"", u"", u"t"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Value));
    TSQLObjectInfo Info;
    Info.DBLink = u"stale";
    Base.SplitObjectName(C.Value, Info);
    EXPECT_EQ(Info.Catalog, C.Catalog);
    EXPECT_EQ(Info.Schema, C.Schema);
    EXPECT_EQ(Info.Name, C.Name);
    EXPECT_EQ(Info.DBLink, u"");
  }
  EXPECT_EQ(TSQLInfo::ToStringConst(u"O'Hara"), u"'O''Hara'");
  EXPECT_EQ(TSQLInfo::ToStringConst(u""), u"''");
}

TEST_F(CRAccessSQLInfoTest, NamesToListAndBack) {
  TStringList List;
  Upper.NamesToList(u" a, \"B c\" ; ;d.e ", &List);
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Strings(0), u"A");
  EXPECT_EQ(List.Strings(1), u"B c");
  EXPECT_EQ(List.Strings(2), u"D.E");
  // Normalised again: the unquoted name takes the dialect's case.
  EXPECT_EQ(Upper.NamesFromList(&List), u"A;\"B C\";D.E");
  EXPECT_EQ(Upper.NamesFromList(&List, /*NormalizedName=*/false, u", "), u"A, B c, D.E");
  Base.NamesToList(u"x", &List, /*NormalizedName=*/false);
  EXPECT_EQ(List.Count(), 1);
}

// "name alias" pairs, ";" between tables.
static String TablesOf(const TSQLInfo& Info, const String& SQL) {
  TCRTablesInfo Tables;
  Info.ParseTablesInfo(SQL, &Tables);
  String Result;
  for (int I = 0; I < Tables.Count(); ++I) {
    if (I > 0)
      Result += u';';
    Result += Tables.Items(I)->TableName() + u' ' + Tables.Items(I)->TableAlias();
    EXPECT_EQ(Tables.Items(I)->Index(), I);
  }
  return Result;
}

TEST_F(CRAccessSQLInfoTest, ParseTablesInfo) {
  struct Case {
    const TSQLInfo* Info;
    const char16_t* SQL;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      // A join; the derived table and its alias add nothing.
      {&Base, u"SELECT * FROM emp e JOIN dept d ON e.d = d.id, (SELECT 1 FROM x) y WHERE 1=1",
       u"emp e;dept d"},
      {&Base, u"select a from t1, t2 x, s.t3 AS z order by 1", u"t1 ;t2 x;s.t3 z"},
      // A function call in FROM.
      {&Base, u"SELECT * FROM tab(1, (2)) t, emp", u"emp "},
      {&Base, u"SELECT * FROM (a LEFT OUTER JOIN b ON a.id = b.id) WHERE x = 1", u"a ;b "},
      {&Base, u"WITH q AS (SELECT * FROM hidden) SELECT * FROM q INNER JOIN emp ON 1 = 1",
       u"q ;emp "},
      {&Base, u"SELECT (SELECT 1 FROM sub) FROM main_t -- c\n WHERE 1 = 1", u"main_t "},
      // Listed once per name and alias; an item without alias is its own.
      {&Base, u"SELECT * FROM emp e, emp e, emp", u"emp e;emp "},
      {&Upper, u"select * from scott.emp e, \"Dept\" d", u"SCOTT.EMP E;\"Dept\" D"},
      {&Base, u"UPDATE t SET a = 1", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    EXPECT_EQ(TablesOf(*C.Info, C.SQL), C.Expected);
  }
}

// "table|name|alias|expr" per column, ";" between columns.
static String ColumnsOf(const TSQLInfo& Info, const String& SQL) {
  TCRColumnsInfo Columns;
  Info.ParseColumnsInfo(SQL, &Columns);
  String Result;
  for (int I = 0; I < Columns.Count(); ++I) {
    const TCRColumnInfo* C = Columns.GetItem(I);
    if (I > 0)
      Result += u';';
    Result += C->Table + u'|' + C->Name + u'|' + C->Alias + u'|' + C->Expr;
    EXPECT_EQ(C->TableIndex, -1);
  }
  return Result;
}

TEST_F(CRAccessSQLInfoTest, ParseColumnsInfo) {
  struct Case {
    const TSQLInfo* Info;
    const char16_t* SQL;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {&Base, u"SELECT DISTINCT e.ename AS n, sal * 2 dbl, NULL FROM emp e",
       u"e|ename|n|;||dbl|sal*2;|||NULL"},
      {&Base, u"select a.b.c.d, x y, count(*) cnt, 'it''s' s, t.* from t",
       u"a.b.c|d||;|x|y|;||cnt|count();||s|'it''s';t|*||"},
      {&Base, u"WITH q AS (SELECT z FROM w) SELECT ALL q.v FROM q", u"q|v||"},
      {&Upper, u"select e.ename n, \"Mixed\" as \"m\" from emp e", u"E|ENAME|N|;|Mixed|m|"},
      {&Base, u"SELECT 1 AS one, -x FROM t", u"||one|1;|||-x"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    EXPECT_EQ(ColumnsOf(*C.Info, C.SQL), C.Expected);
  }
}

TEST_F(CRAccessSQLInfoTest, TablesInfoLookups) {
  TCRTablesInfo Tables;
  TCRTableInfo* Emp = Tables.Add();
  Emp->SetTableName(u"Emp");
  Emp->SetTableAlias(u"e");
  TCRTableInfo* Dept = Tables.Add();
  Dept->SetTableName(u"dept");
  EXPECT_EQ(Tables.IndexByName(u"EMP"), 0);
  EXPECT_EQ(Tables.IndexByAlias(u"E"), 0);
  EXPECT_EQ(Tables.FindByName(u"DEPT"), Dept);
  EXPECT_EQ(Tables.FindByNameAndAlias(u"dept", u"anything"), Dept);
  EXPECT_EQ(Tables.FindByNameAndAlias(u"emp", u"x"), nullptr);
  Tables.SetCaseSensitive(true);
  EXPECT_EQ(Tables.IndexByName(u"EMP"), -1);
  EXPECT_EQ(Tables.IndexByName(u"Emp"), 0);
  // Renaming inside an update is found by the linear search.
  Tables.BeginUpdate();
  Emp->SetTableName(u"staff");
  EXPECT_EQ(Tables.IndexByName(u"staff"), 0);
  Tables.EndUpdate();
  EXPECT_EQ(Tables.IndexByName(u"staff"), 0);
  EXPECT_EQ(Tables.IndexOf(Dept), 1);
  ExpectThrowsWithMessage<EListError>([&] { Tables.Items(2); }, u"List index out of bounds (2)");
  Tables.Clear();
  EXPECT_EQ(Tables.FindByName(u"dept"), nullptr);
}

TEST_F(CRAccessSQLInfoTest, DefaultAnswersAndParserRequired) {
  ASSERT_NE(DefaultSQLInfo, nullptr);
  EXPECT_EQ(DefaultSQLInfo->ParserClass(), nullptr);
  EXPECT_EQ(DefaultSQLInfo->IdentCase(), icMixed);
  EXPECT_EQ(DefaultSQLInfo->ProcedureOverloadSeparator(), u':');
  EXPECT_TRUE(DefaultSQLInfo->AsBeforeTableAlias());
  EXPECT_FALSE(DefaultSQLInfo->SkipTableNamePrefix());
#if RENOVO_ASSERTIONS
  TCRTablesInfo Tables;
  EXPECT_THROW(DefaultSQLInfo->ParseTablesInfo(u"SELECT 1 FROM t", &Tables), EAssertionFailed);
#endif
}

} // namespace
} // namespace renovo
