// Tests of filter and constraint expressions: every operator and function
// against a small set of records, the syntax errors with their positions,
// LIKE matching, the filter's life with the record set, and constraints.
#include "core/MemData.h"
#include "core/MemFilter.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace renovo {
namespace {

// Four people; the last has no age and an empty name.
class MemDataFilterTest : public testing::Test {
protected:
  void SetUp() override {
    Data.SetColumns({{u"ID", dtInt32},
                     {u"NAME", dtAStr, 20},
                     {u"First Name", dtAStr, 20},
                     {u"AGE", dtInt32},
                     {u"PRICE", dtFloat},
                     {u"BORN", dtDate},
                     {u"FLAG", dtBool},
                     {u"CODE", dtExtWStr, 10},
                     {u"BIG", dtInt64}});
    const TDateTime Born = EncodeDate(1990, 5, 17);
    Data.AddRow({Variant(1), Variant(u"ABC"), Variant(u"Bob"), Variant(18), Variant(1.5),
                 Variant::FromDate(Born), Variant(true), Variant(u"A_C"), Variant(5000000000LL)});
    Data.AddRow({Variant(2), Variant(u"A"), Variant(u"bob"), Variant(65), Variant(2.0),
                 Variant::FromDate(Born + 1), Variant(false), Variant(u"ABC"), Variant(-1)});
    Data.AddRow({Variant(3), Variant(u"A*"), Variant(u"Ann Lee"), Variant(40), Variant(-3.0),
                 Variant::FromDate(Born - 1), Variant(false), Variant(u"AC"), Variant(0)});
    Data.AddRow({Variant(-3), Variant(u""), Variant(u"BOB"), Null(), Variant(1.0000001), Null(),
                 Null(), Null(), Null()});
    Data.Open();
  }

  // The records the text lets through, as their IDs.
  std::vector<int> Matching(StringView Text) {
    TFilter Filter(&Data, Text);
    Filter.CreateExpression();
    std::vector<int> Ids;
    for (int I = 0; I < Data.RowsHeld(); ++I) {
      Data.SetFilterRecBuf(Data.Row(I));
      if (!Filter.Expression() || Data.Eval(Filter.Expression())) {
        Variant Id;
        Data.GetFieldAsVariant(Data.FieldByName(u"ID"), Data.Row(I), Id);
        Ids.push_back(Id.AsInteger());
      }
    }
    return Ids;
  }

  TTestRecordSet Data;
};

using TIds = std::vector<int>;

TEST_F(MemDataFilterTest, EveryOperatorAndFunction) {
  struct Case {
    const char16_t* Text;
    TIds Expected;
    bool NoPartialCompare = false;
    bool CaseInsensitive = false;
  };
  const Case Cases[] = {
      {u"ID = 2", {2}},
      {u"ID <> 2", {1, 3, -3}},
      {u"ID > 1", {2, 3}},
      {u"ID >= 2", {2, 3}},
      {u"ID < 2", {1, -3}},
      {u"ID <= 1", {1, -3}},
      // "=" matches wildcards unless partial compare is off.
      {u"NAME = 'A*'", {1, 2, 3}},
      {u"NAME = 'A*'", {3}, /*NoPartialCompare=*/true},
      {u"NAME LIKE 'A%'", {1, 2, 3}},
      {u"CODE LIKE 'A_C'", {1, 2}},
      {u"CODE LIKE 'A\\_C'", {1}},
      {u"CODE NOT LIKE 'A%'", {-3}},
      {u"AGE BETWEEN 18 AND 65", {1, 2, 3}},
      {u"AGE NOT BETWEEN 18 AND 65", {}},
      {u"AGE NOT BETWEEN 19 AND 64", {1, 2}},
      {u"ID BETWEEN -5 AND -1", {-3}},
      {u"ID NOT BETWEEN -5 AND +1", {2, 3}},
      {u"ID IN (1, 2, -3)", {1, 2, -3}},
      {u"ID IN (1 2)", {1, 2}},
      {u"ID NOT IN (1, 2)", {3, -3}},
      {u"PRICE IN (1.5, 2)", {1, 2}},
      {u"NAME IN ('A', 'ABC')", {1, 2}, /*NoPartialCompare=*/true},
      // IS NULL holds for nulls and, with partial compare, empty strings.
      {u"AGE IS NULL", {-3}},
      {u"AGE IS NOT NULL", {1, 2, 3}},
      {u"NAME IS NULL", {-3}},
      {u"AGE > 5", {1, 2, 3}},
      {u"AGE < 5", {}},
      {u"NOT ID = 1 AND AGE = 65", {2}},
      {u"NOT (ID = 1 OR ID = 2)", {3, -3}},
      {u"ID = 1 OR ID = 2 AND AGE = 18", {1}},
      {u"[First Name] = 'Ann Lee'", {3}},
      {u"LOWER(NAME) = 'abc'", {1}},
      {u"UPPER(CODE) = UPPER('abc')", {2}},
      {u"[First Name] = 'bob'", {1, 2, -3}, false, /*CaseInsensitive=*/true},
      {u"FLAG = TRUE", {1}},
      {u"FLAG = 1", {1}},
      {u"FLAG <> TRUE", {2, 3, -3}},
      {u"TRUE", {1, 2, 3, -3}},
      {u"FALSE OR ID = 3", {3}},
      {u"BORN > '5/17/1990'", {2}},
      {u"BORN = '5/16/1990'", {3}},
      {u"CODE = 'A_C'", {1, 2}},
      {u"NAME = 'it''s'", {}},
      {u"ID = 2 // a comment", {2}},
      {u"/* before */ ID = 2", {2}},
      {u"  ", {1, 2, 3, -3}},
      {u"", {1, 2, 3, -3}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Data.SetFilterNoPartialCompare(C.NoPartialCompare);
    Data.SetFilterCaseInsensitive(C.CaseInsensitive);
    try {
      EXPECT_EQ(Matching(C.Text), C.Expected);
    } catch (const Exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
}

TEST_F(MemDataFilterTest, FloatFieldsUseTheTolerance) {
  EXPECT_EQ(Matching(u"PRICE = 1"), TIds{});
  DoubleCompareEpsilon = 1e-6;
  EXPECT_EQ(Matching(u"PRICE = 1"), TIds{-3});
  DoubleCompareEpsilon = 0;
}

TEST_F(MemDataFilterTest, InListsTakeAFullStopWhateverTheLocale) {
  const Char Saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  auto Restore = ScopeExit([&] { FormatSettings.DecimalSeparator = Saved; });
  EXPECT_EQ(Matching(u"PRICE IN (1.5, 2)"), (TIds{1, 2}));
  EXPECT_EQ(Matching(u"PRICE = 1,5"), TIds{1});
}

// For every text, setting and record: the answer (or error) of the
// compiled plan, with its typed predicate, is that of the tree walk. The
// settings change after the plan is made (under the previous ones).
void ExpectThePlanAnswersAsTheTreeWalks(TTestRecordSet& Data,
                                        std::initializer_list<const char16_t*> Texts) {
  for (const char16_t* Text : Texts)
    for (int Settings = 0; Settings < 8; ++Settings) {
      SCOPED_TRACE(StringToUtf8(Text) + " settings " + std::to_string(Settings));
      TFilter Filter(&Data, Text);
      Filter.CreateExpression();
      Data.SetFilterCaseInsensitive((Settings & 1) != 0);
      Data.SetFilterNoPartialCompare((Settings & 2) != 0);
      DoubleCompareEpsilon = (Settings & 4) ? 1e-6 : 0;
      auto Restore = ScopeExit([] { DoubleCompareEpsilon = 0; });
      TExpressionNode* Root = Filter.Expression();
      const TEvalPlan* Plan = Root->Plan;
      const auto Run = Root->Run;
      ASSERT_NE(Plan, nullptr);
      for (int I = 0; I < Data.RowsHeld(); ++I) {
        Data.SetFilterRecBuf(Data.Row(I));
        auto Answer = [&] {
          try {
            return Data.Eval(Root) ? std::string("true") : std::string("false");
          } catch (const Exception& E) {
            return std::string(E.what());
          }
        };
        const std::string Planned = Answer();
        Root->Plan = nullptr;
        Root->Run = nullptr;
        const std::string Walked = Answer();
        Root->Plan = Plan;
        Root->Run = Run;
        EXPECT_EQ(Planned, Walked) << "record " << I;
      }
    }
}

// A parsed filter runs as a compiled plan; with the plan taken away, the
// tree is walked. Both must give the same answer for every record and
// setting, nulls and text the plan leaves to the general path included.
TEST_F(MemDataFilterTest, ThePlanAnswersAsTheTreeWalks) {
  ExpectThePlanAnswersAsTheTreeWalks(
      Data, {
                u"ID > 1 AND PRICE < 2 AND NAME LIKE 'A%'",
                u"NOT ID >= 2 OR AGE <= 40 AND AGE <> 65",
                u"AGE = 65 OR AGE > 100 OR NOT AGE < 20",
                u"PRICE = 2 OR PRICE <> 1.5 AND PRICE >= 1",
                u"PRICE = 1",
                u"NAME LIKE 'A%' OR NAME NOT LIKE 'AB%'",
                u"NAME = 'A%' AND NOT NAME = 'A*'",
                u"NAME LIKE '%' AND NAME LIKE 'ABCD%'",
                u"[First Name] LIKE 'B_b' OR [First Name] = 'bob'",
                u"[First Name] LIKE 'Ann %'",
                u"TRUE AND NOT FALSE AND ID IN (1, 3)",
                u"CODE LIKE 'A%' OR BORN > '5/17/1990' OR FLAG = TRUE",
                u"LOWER(NAME) LIKE 'a%' AND ID = 1.5 OR ID = 'x'",
                u"ID > 9223372036854775807 OR ID < -9223372036854775807 OR ID <> -3",
                u"ID >= -3 AND ID <= 2 AND NOT ID = 2 OR ID < -2147483648",
                u"BIG > 4999999999 OR BIG <= -1 AND BIG <> 0 OR BIG = 0",
                u"PRICE > 1 AND PRICE <= 2 OR PRICE >= -3 AND PRICE < -2.5",
                u"NAME LIKE 'ABCDEFGHIJKLMNOPQRSTUVWXYZ%' OR NAME NOT LIKE 'A%'",
            });
}

// AND chains of typed tests run as one branch-free predicate over the
// record layout, other typed plans as a walk of typed terms; records the
// predicate cannot answer (a null, text that differs first in a byte
// outside ASCII, the float tolerance) go to the plan. Rows: nulls, a NaN,
// -0, text longer and shorter than the prefixes, text outside ASCII.
TEST(MemDataFilterTypedTest, ThePredicateAnswersAsTheTreeWalks) {
  TTestRecordSet Data;
  Data.SetColumns({{u"ID", dtInt32},
                   {u"NAME", dtAStr, 20},
                   {u"PRICE", dtFloat},
                   {u"SMALL", dtInt16},
                   {u"TINY", dtAStr, 4},
                   {u"BIG", dtInt64}});
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  Data.AddRow({Variant(1), Variant(u"ABCDEFGHIJ"), Variant(1.5), Variant(int16_t(7)),
               Variant(u"AB"), Variant(int64_t(1) << 40)});
  Data.AddRow({Variant(2), Variant(u"AB"), Variant(NaN), Variant(int16_t(-7)), Variant(u"ABCD"),
               Variant(-1)});
  Data.AddRow({Variant(3), Variant(u"A\u00C9"), Variant(-0.0), Variant(int16_t(0)),
               Variant(u"\u00C9"), Variant(0)});
  Data.AddRow({Variant(4), Variant(u"\u00C9A"), Variant(2.0), Null(), Null(), Null()});
  Data.AddRow({Null(), Null(), Null(), Variant(int16_t(1)), Variant(u"A"), Variant(3)});
  Data.AddRow({Variant(-5), Variant(u"ABCDEFGH"), Variant(1.0000001), Variant(int16_t(300)),
               Variant(u""), Variant(5)});
  Data.Open();
  ExpectThePlanAnswersAsTheTreeWalks(Data,
                                     {
                                         u"ID > 1 AND PRICE < 2 AND NAME LIKE 'A%'",
                                         u"PRICE > 1.5 AND PRICE >= 0 AND ID <> 2",
                                         u"PRICE <= 0 AND PRICE >= 0",
                                         u"PRICE = 2 AND NAME NOT LIKE 'AB%'",
                                         u"PRICE <> 1 AND SMALL >= -7",
                                         u"NAME LIKE 'ABCDEFGH%' AND NAME LIKE 'ABCDEFGHI%'",
                                         u"NAME NOT LIKE 'A%' AND ID < 4",
                                         u"NAME = 'AB%' AND SMALL < 300",
                                         u"TINY LIKE 'AB%' AND BIG > 0",
                                         u"NOT (ID > 1 AND NAME LIKE 'A%')",
                                         u"ID > 0 AND ID < 5 AND PRICE < 3 AND NAME LIKE 'A%'",
                                         u"ID = 1 OR PRICE > 1 AND NAME LIKE 'AB%'",
                                         u"BIG <> 5 AND SMALL <> 7 AND ID <> -5",
                                         u"NAME LIKE 'XY%' AND PRICE <= 1.5 AND BIG >= 0",
                                     });
}

TEST_F(MemDataFilterTest, SyntaxErrorsNameTheirPlace) {
  struct Case {
    const char16_t* Text;
    const char* Message;
    int64_t Position; // -1: no position (an unknown field)
  };
  const Case Cases[] = {
      {u"ID = 1 )", "Illegal filter expression", 7},
      {u"ID =", "Illegal filter expression", 4},
      {u"ID = 1 AND", "Illegal filter expression", 10},
      {u"(ID = 1", "Illegal filter expression", 7},
      {u"ID IN ()", "Illegal filter expression", 7},
      {u"ID IN 1", "Illegal filter expression", 6},
      {u"ID IS 5", "Illegal filter expression", 6},
      {u"ID NOT = 1", "Illegal filter expression", 7},
      {u"ID BETWEEN 1", "Illegal filter expression", 12},
      {u"ID BETWEEN 1 AND ID", "Illegal filter expression", 17},
      {u"LOWER NAME = 'a'", "Illegal filter expression", 6},
      {u"LOWER(1) = 'a'", "Illegal filter expression", 6},
      {u"LOWER([First Name]) = 'a'", "Illegal filter expression", 6},
      {u"ID = - 'a'", "Illegal filter expression", 7},
      {u"ID", "Illegal filter expression", 2},
      {u"# = 1", "Illegal filter expression", 0},
      {u"ID = 1 ID = 2", "Illegal filter expression", 7},
      {u"NOPE = 1", "Field NOPE not found", -1},
      {u"[No Such] = 1", "Field No Such not found", -1},
      {u"A.B = 1", "Field A.B not found", -1},
      {u"ID = 1 OR [Open", "Field Open not found", -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TFilter Filter(&Data, C.Text);
    try {
      Filter.CreateExpression();
      ADD_FAILURE() << "parsed";
    } catch (const EExpressionError& E) {
      EXPECT_EQ(StringToUtf8(E.Message()), C.Message);
      EXPECT_EQ(E.Position(), C.Position);
    } catch (const EFieldNotFound& E) {
      EXPECT_EQ(StringToUtf8(E.Message()), C.Message);
      EXPECT_EQ(C.Position, -1);
    }
    EXPECT_EQ(Filter.Expression(), nullptr);
    EXPECT_EQ(Filter.Text(), C.Text);
  }
}

TEST_F(MemDataFilterTest, NestingAndLengthAreBounded) {
  // Deep nesting is refused instead of exhausting the stack.
  String Deep(1000, u'(');
  ExpectThrowsWithMessage<EExpressionError>(
      [&] {
        TFilter Filter(&Data, Deep + u"ID = 1");
        Filter.CreateExpression();
      },
      u"Illegal filter expression");
  String Nots;
  for (int I = 0; I < 1000; ++I)
    Nots += u"NOT ";
  ExpectThrowsWithMessage<EExpressionError>(
      [&] {
        TFilter Filter(&Data, Nots + u"ID = 1");
        Filter.CreateExpression();
      },
      u"Illegal filter expression");
  // A long chain of OR is a loop, not a recursion.
  String Chain = u"ID = 0";
  for (int I = 0; I < 20000; ++I)
    Chain += u" OR ID = 0";
  Chain += u" OR ID = 3";
  EXPECT_EQ(Matching(Chain), TIds{3});
}

TEST(MemDataLikeTest, Matching) {
  struct Case {
    const char16_t* Value;
    const char16_t* Pattern;
    bool Expected;
    bool NoPartialCompare = false;
  };
  const Case Cases[] = {
      {u"ABC", u"A%", true},        {u"A", u"A%", true},         {u"ABC", u"A_C", true},
      {u"AC", u"A_C", false},       {u"A_C", u"A\\_C", true},    {u"ABC", u"A\\_C", false},
      {u"A\\B", u"A\\B", true},     {u"ABC", u"%B%", true},      {u"ABC", u"%C", true},
      {u"ABC", u"%D", false},       {u"", u"%", true},           {u"", u"", true},
      {u"A", u"", false},           {u"ABC", u"A*", true},       {u"A*", u"A*", true, true},
      {u"ABC", u"A*", false, true}, {u"ABC", u"*C", true, true}, {u"abc", u"ABC", false},
      {u"AXBXC", u"A%B%C", true},   {u"AXBX", u"A%B%C", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Value) + u" LIKE " + C.Pattern));
    EXPECT_EQ(MatchLike(C.Value, C.Pattern, C.NoPartialCompare), C.Expected);
  }
  // Many wildcards against a long value stay quick (no exponential search).
  EXPECT_FALSE(MatchLike(String(5000, u'a'), u"%a%a%a%a%a%a%a%a%b"));
}

TEST_F(MemDataFilterTest, TheFilterLivesWithTheRecordSet) {
  Data.Close();
  Data.SetFilterText(u"ID = 2");
  EXPECT_EQ(Data.FilterExpression(), nullptr); // parsed on Open
  EXPECT_FALSE(Data.IsFiltered());
  Data.Open();
  ASSERT_NE(Data.FilterExpression(), nullptr);
  EXPECT_TRUE(Data.IsFiltered());
  EXPECT_EQ(StringToUtf8(Data.FilterText()), "ID = 2");
  // While active a new text is parsed at once.
  ExpectThrowsWithMessage<EExpressionError>([&] { Data.SetFilterText(u"ID ="); },
                                            u"Illegal filter expression");
  EXPECT_EQ(Data.FilterExpression(), nullptr);
  Data.SetFilterText(u"ID = 3");
  Data.Close();
  EXPECT_EQ(Data.FilterExpression(), nullptr);

  // A filter that does not parse closes what the provider opened.
  Data.SetFilterText(u"ID = )");
  Data.ClearCalls();
  ExpectThrowsWithMessage<EExpressionError>([&] { Data.Open(); }, u"Illegal filter expression");
  EXPECT_EQ(Data.Calls(),
            (std::vector<std::string>{"InitData", "InternalOpen", "CreateFieldDescs",
                                      "InitRecordSize", "Fetch", "InternalClose", "FreeData"}));
  EXPECT_FALSE(Data.Active());
  EXPECT_FALSE(Data.CursorOpen());
  EXPECT_EQ(Data.RowsHeld(), 0);
  EXPECT_EQ(Data.Fields()->Count(), 0);
}

TEST_F(MemDataFilterTest, Constraints) {
  TFieldDesc* Price = Data.FieldByName(u"PRICE");
  TFieldConstraint Positive(&Data, u"VALUE > 0", u"The price must be positive", Price, true);
  EXPECT_FALSE(Positive.ComplexConstraint());
  double NewPrice = 5;
  Data.CheckConstraint(Price, Data.Row(2), &NewPrice, &Positive); // the new value counts
  NewPrice = -1;
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Data.CheckConstraint(Price, Data.Row(0), &NewPrice, &Positive); },
      u"The price must be positive");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Data.CheckConstraint(Price, Data.Row(2), nullptr, &Positive); },
      u"The price must be positive");

  TFieldConstraint Complex(&Data, u"PRICE < AGE", u"too dear", Price, true);
  EXPECT_TRUE(Complex.ComplexConstraint());
  TFieldConstraint Own(&Data, u"PRICE > 0", u"own", Price, true);
  EXPECT_FALSE(Own.ComplexConstraint());

  auto* Adult = new TConstraint(&Data, u"AGE >= 18", u"Adults only", true);
  Data.Constraints()->Add(static_cast<TObject*>(Adult));
  Data.CheckConstraints(Data.Row(0), Data.Constraints());
  Adult->UpdateConstraint(u"AGE > 18", u"Older than 18");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Data.CheckConstraints(Data.Row(0), Data.Constraints()); }, u"Older than 18");
  ExpectThrowsWithMessage<EExpressionError>([&] { Adult->UpdateConstraint(u"AGE >", u"x"); },
                                            u"Illegal constraint expression");
  Adult->EmptyConstraint();
  EXPECT_TRUE(Adult->Text().empty());
  Data.CheckConstraints(Data.Row(0), Data.Constraints()); // no tree: nothing to check
}

} // namespace
} // namespace renovo
