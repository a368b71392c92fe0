// Tests of the universal SQL formatter with tables of its own: the template
// cases, the hooks a provider overrides, and macros that refer to themselves.
#include "access/UniSqlFormatter.h"

#include "core/CRTypes.h"
#include "testing/SqlFormatterCases.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A provider's formatter as a test builds it: the tables are the test's.
class TTestSqlFormatter : public TUniSqlFormatter {
public:
  TTestSqlFormatter() {
    Functions.Add(u"UPPER", u"UPPER(%s)");
    Functions.Add(u"LOCATE", u"INSTR(%1:s, %0:s)");
    Functions.Add(u"CONCAT", u"CONCAT(%s,%s)");
    Functions.Add(u"NOW", u"CURRENT_TIMESTAMP");
    Functions.Add(u"SUBSTRING", u"SUBSTR(%s, %s, %s)");
    Functions.Add(DateLiteralName, u"TO_DATE(%s, 'yyyy-mm-dd')");
    Functions.Add(TimeLiteralName, u"TO_TIME(%s)");
    Functions.Add(DateTimeLiteralName, u"TO_TIMESTAMP(%s)");
    Macros.Add(u"PROVIDER", u"Test");
    Macros.Add(u"DIALECT", u"{PROVIDER}-1");
    FFunctions = &Functions;
    FPredefinedMacros = &Macros;
  }
  TStrValueStringList Functions;
  TStrValueStringList Macros;
};

// Other quote characters, unquoted literals and an escape of its own.
class TOtherSqlFormatter : public TTestSqlFormatter {
public:
  bool UnquoteLiterals() const override { return true; }
  Char LeftQuote() const override { return u'['; }
  Char RightQuote() const override { return u']'; }
  bool ParseOtherEscape(TParser*, const String& Word) override { return Word == u"*"; }
  void ProcessFunction(const String& Name, const std::vector<String>& Args,
                       String& Result) override {
    if (Name != u"COUNTARGS")
      return TTestSqlFormatter::ProcessFunction(Name, Args, Result);
    Result = IntToStr(static_cast<int>(Args.size()));
    for (const String& A : Args)
      Result += u"[" + A + u"]";
  }
};

static String Expanded(TUniSqlFormatter& Formatter, StringView SQL) {
  String S(SQL);
  Formatter.Expand(S);
  return S;
}

TEST(UniSqlFormatterTest, TemplateFreeCases) {
  TTestSqlFormatter Formatter;
  RunSqlFormatterCases(&Formatter);
}

TEST(UniSqlFormatterTest, TemplatesAndLiterals) {
  struct Case {
    const char16_t* SQL;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"SELECT {fn UPPER(name)} FROM t", u"SELECT UPPER(name) FROM t"},
      {u"{FN upper(name)}", u"UPPER(name)"},
      // The arguments keep their blanks; indexed placeholders reorder them.
      {u"{fn LOCATE(x, y)}", u"INSTR( y, x)"},
      {u"{fn CONCAT(a, f(b, c))}", u"CONCAT(a, f(b, c))"},
      {u"{fn CONCAT('a,b', 'c)')}", u"CONCAT('a,b', 'c)')"},
      {u"{fn SUBSTRING(s, 1, 2)}", u"SUBSTR(s,  1,  2)"},
      {u"{fn NOW}", u"CURRENT_TIMESTAMP"},
      // Escapes inside a body are expanded first.
      {u"{fn UPPER({M})}", u"UPPER(v)"},
      {u"{fn UPPER({fn UPPER(x)})}", u"UPPER(UPPER(x))"},
      {u"{date '2020-01-02'}", u"TO_DATE('2020-01-02', 'yyyy-mm-dd')"},
      {u"{date  '2020-01-02' }", u"TO_DATE('2020-01-02', 'yyyy-mm-dd')"},
      {u"{time '10:11:12'}", u"TO_TIME('10:11:12')"},
      {u"{timestamp '2020-01-02 10:11:12'}", u"TO_TIMESTAMP('2020-01-02 10:11:12')"},
      {u"SELECT \"Name\" FROM \"T\"", u"SELECT \"Name\" FROM \"T\""},
      // Predefined macros, whose values may hold escapes too.
      {u"{PROVIDER}", u"Test"},
      {u"{dialect}", u"Test-1"},
      {u"{if PROVIDER}p{endif}", u"p"},
  };
  TTestSqlFormatter Formatter;
  TSqlFormatterMacros Macros;
  Formatter.SetUserMacros(&Macros.Names, &Macros.Values);
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    EXPECT_EQ(StringToUtf8(Expanded(Formatter, C.SQL)), StringToUtf8(C.Expected));
  }
}

TEST(UniSqlFormatterTest, HooksOfADescendant) {
  struct Case {
    const char16_t* SQL;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"SELECT \"Name\", \"\" FROM t", u"SELECT [Name], [] FROM t"},
      {u"{date '2020-01-02'}", u"TO_DATE(2020-01-02, 'yyyy-mm-dd')"},
      {u"{time '10:11:12'}", u"TO_TIME(10:11:12)"},
      // Time stamps keep their quotes.
      {u"{timestamp '2020-01-02 10:11:12'}", u"TO_TIMESTAMP('2020-01-02 10:11:12')"},
      {u"a{*}b", u"a{*}b"},
      {u"{if NOSUCH}{*}{endif}", u""},
      // "NAME()" has one empty argument; no brackets, none.
      {u"{fn COUNTARGS()}", u"1[]"},
      {u"{fn COUNTARGS}", u"0"},
      {u"{fn COUNTARGS(a,,b )}", u"3[a][][b ]"},
  };
  TOtherSqlFormatter Formatter;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    EXPECT_EQ(StringToUtf8(Expanded(Formatter, C.SQL)), StringToUtf8(C.Expected));
  }
  ExpectThrowsWithMessage<ESqlFormatterError>([&] { Expanded(Formatter, u"{?}"); },
                                              u"Empty macro or function name");
  ExpectThrowsWithMessage<ESqlFormatterError>([&] { Expanded(Formatter, u"{fn NOPE()}"); },
                                              u"Unknown function: NOPE");
}

TEST(UniSqlFormatterTest, MacrosReferringToThemselvesStop) {
  TTestSqlFormatter Formatter;
  TSqlFormatterMacros Macros;
  Macros.Add(u"SELF", u"x{SELF}");
  Macros.Add(u"PING", u"{PONG}");
  Macros.Add(u"PONG", u"{PING}");
  Macros.Add(u"REST", u"{M {REST}}");
  // C1 to C20, each naming the next; C20 ends the chain.
  for (int I = 1; I < 20; ++I)
    Macros.Add(u"C" + IntToStr(I), u"{C" + IntToStr(I + 1) + u"}");
  Macros.Add(u"C20", u"end");
  Formatter.SetUserMacros(&Macros.Names, &Macros.Values);

  struct Case {
    const char16_t* SQL;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"{SELF}", u"Macro SELF: macro values nested more than 32 levels deep (a macro refers to "
                  u"itself)"},
      {u"{PING}", u"Macro PING: macro values nested more than 32 levels deep (a macro refers to "
                  u"itself)"},
      {u"{REST}", u"Macro REST: macro values nested more than 32 levels deep (a macro refers to "
                  u"itself)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    String SQL = C.SQL;
    ExpectThrowsWithMessage<ESqlFormatterError>([&] { Formatter.Expand(SQL); }, C.Message);
    EXPECT_EQ(SQL, C.SQL);
  }
  EXPECT_EQ(Expanded(Formatter, u"{C1}"), u"end");
  // The depth starts afresh with each statement and each escape.
  EXPECT_EQ(Expanded(Formatter, u"{C1} {C1} {C1}"), u"end end end");
}

TEST(UniSqlFormatterTest, DeeplyNestedTextStops) {
  TTestSqlFormatter Formatter;
  String SQL;
  for (int I = 0; I < 100000; ++I)
    SQL += u"{M ";
  ExpectThrowsWithMessage<ESqlFormatterError>([&] { Formatter.Expand(SQL); },
                                              u"SQL escapes nested more than 256 levels deep");
  // Nesting within the bound expands.
  String Nested;
  for (int I = 0; I < 200; ++I)
    Nested += u"{fn UPPER(";
  Nested += u"x";
  for (int I = 0; I < 200; ++I)
    Nested += u")}";
  String Expected;
  for (int I = 0; I < 200; ++I)
    Expected += u"UPPER(";
  Expected += u"x" + String(200, u')');
  EXPECT_EQ(Expanded(Formatter, Nested), Expected);
}

TEST(UniSqlFormatterTest, ConditionsAndDefinedMacros) {
  TTestSqlFormatter Formatter;
  EXPECT_TRUE(Formatter.CheckIfCondition(u"  "));
  EXPECT_TRUE(Formatter.CheckIfCondition(u" provider "));
  EXPECT_FALSE(Formatter.CheckIfCondition(u"M"));
  TSqlFormatterMacros Macros;
  Formatter.SetUserMacros(&Macros.Names, &Macros.Values);
  EXPECT_TRUE(Formatter.CheckIfCondition(u"m"));
  EXPECT_FALSE(Formatter.CheckIfCondition(u"M PROVIDER"));
  EXPECT_TRUE(Formatter.IsMacroDefined(u"DEFINED"));
  EXPECT_FALSE(Formatter.IsMacroDefined(u"NOSUCH"));
}

} // namespace
} // namespace renovo
