// Tests of the components' map rules: adding, checking, the rule text and
// the copy into the lower layer.
#include "access/DAMapRules.h"

#include "testing/TestMapRules.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// Database types of a provider numbered from 9900, added once: the catalogue
// keeps what providers add for the life of the process.
constexpr uint16_t dbNumber = 9901, dbVarchar2 = 9902, dbDate = 9903;

class DAMapRulesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DBTypeInfos->Add(dbNumber, u"NUMBER", /*Length=*/true, /*Scale=*/true);
    DBTypeInfos->Add(dbVarchar2, u"VARCHAR2", true, false);
    DBTypeInfos->Add(dbDate, u"Date Value", false, false);
  }
  TTestMapRules Rules;
};

TEST_F(DAMapRulesTest, RuleTextTable) {
  struct Case {
    const char16_t* Text;
    const char16_t* FieldName;
    uint16_t DBType;
    int LengthMin, LengthMax, ScaleMin, ScaleMax;
    TFieldType FieldType;
    int FieldLength, FieldScale;
    bool IgnoreErrors;
    const char16_t* Format;
  };
  const Case Cases[] = {
      {u"VARCHAR2(1..10) -> WideString(10)", u"", dbVarchar2, 1, 10, -1, -1, ftWideString, 10, -1,
       false, u""},
      {u"[PRICE] -> BCD(18, 2), IgnoreErrors", u"PRICE", 0, -1, -1, -1, -1, ftBCD, 18, 2, true,
       u""},
      {u"NUMBER(1..9, 0..0) -> Integer", u"", dbNumber, 1, 9, 0, 0, ftInteger, -1, -1, false, u""},
      {u"NUMBER(1..9, 0..2) -> Integer;", u"", dbNumber, 1, 9, 0, 2, ftInteger, -1, -1, false, u""},
      {u"number ( ANY .. any ) -> float", u"", dbNumber, -1, -1, -1, -1, ftFloat, -1, -1, false,
       u""},
      {u"[ My Field ]->String(20),'dd.mm.yyyy',ignoreerrors", u" My Field ", 0, -1, -1, -1, -1,
       ftString, 20, -1, true, u"dd.mm.yyyy"},
      {u"  date value - > DateTime, \"yyyy-mm-dd hh:nn\"  ", u"", dbDate, -1, -1, -1, -1,
       ftDateTime, -1, -1, false, u"yyyy-mm-dd hh:nn"},
      {u"[F] -> String, 'it''s'", u"F", 0, -1, -1, -1, -1, ftString, -1, -1, false, u"it's"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Rules.Clear();
    Rules.AddRule(C.Text);
    ASSERT_EQ(Rules.Count(), 1);
    const TDAMapRule* R = Rules.GetItem(0);
    EXPECT_EQ(R->FieldName(), C.FieldName);
    EXPECT_EQ(R->DBType(), C.DBType);
    EXPECT_EQ(R->DBLengthMin(), C.LengthMin);
    EXPECT_EQ(R->DBLengthMax(), C.LengthMax);
    EXPECT_EQ(R->DBScaleMin(), C.ScaleMin);
    EXPECT_EQ(R->DBScaleMax(), C.ScaleMax);
    EXPECT_EQ(R->FieldType(), C.FieldType);
    EXPECT_EQ(R->FieldLength(), C.FieldLength);
    EXPECT_EQ(R->FieldScale(), C.FieldScale);
    EXPECT_EQ(R->IgnoreErrors(), C.IgnoreErrors);
    EXPECT_EQ(R->Format(), C.Format);
  }
}

TEST_F(DAMapRulesTest, RuleTextErrors) {
  struct Case {
    const char16_t* Text;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"NUMBER ->", u"Unexpected end of data type map rule expression"},
      {u"NUMBER -> ;", u"Unexpected end of data type map rule expression"},
      {u"NUMBER(1..", u"Unexpected end of data type map rule expression"},
      {u"[ID -> Integer", u"Unexpected end of data type map rule expression"},
      {u"NUMBER", u"Unexpected end of data type map rule expression"},
      {u"NUMBER -> BCD(10, 2) Extra",
       u"Expected \"End of Rule\" instead of \"Extra\" in data type map rule expression"},
      {u"NUMBER -> Integer Extra", u"Unsupported field type: Integer Extra"},
      {u"NUMBER -> Bignum", u"Unsupported field type: Bignum"},
      {u"NUMBERS -> Integer", u"Unsupported database type: NUMBERS"},
      {u"NUMBER -< Integer", u"Expected \">\" instead of \"<\" in data type map rule expression"},
      {u"NUMBER(1.9) -> Integer",
       u"Expected \".\" instead of \"9\" in data type map rule expression"},
      {u"NUMBER(1..9 -> Integer",
       u"Expected \")\" instead of \"-\" in data type map rule expression"},
      {u"NUMBER(x..9) -> Integer",
       u"Expected \"Integer value\" instead of \"x\" in data type map rule expression"},
      {u"NUMBER -> Integer, Maybe",
       u"Expected \"IgnoreErrors\" instead of \"Maybe\" in data type map rule expression"},
      {u"NUMBER -> Integer; NUMBER -> Float",
       u"Expected \"End of Rule\" instead of \"NUMBER\" in data type map rule expression"},
      {u"-> Integer", u"Invalid data type map rule expression"},
      {u"NUMBER -> (5)", u"Invalid data type map rule expression"},
      // Checks of the parsed rule.
      {u"[ID] -> Integer(5)", u"Length cannot be specified for the \"Integer\" field type"},
      {u"[ID] -> String(5, 1)", u"Scale cannot be specified for the \"String\" field type"},
      {u"Date Value(1..2) -> DateTime",
       u"Length cannot be specified for the \"Date Value\" database type"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    ExpectThrowsWithMessage<EDataTypeMappingError>([&] { Rules.AddRule(C.Text); }, C.Message);
    EXPECT_EQ(Rules.Count(), 0);
  }
  try {
    Rules.AddRule(u"NUMBER ->");
  } catch (const Exception& E) {
    EXPECT_TRUE(E.InheritsFrom(EInvalidMapRuleExpression::StaticClass()));
  }
  try {
    Rules.AddRule(u"[ID] -> Integer(5)");
  } catch (const Exception& E) {
    EXPECT_TRUE(E.InheritsFrom(EInvalidFieldTypeMapping::StaticClass()));
  }
}

TEST_F(DAMapRulesTest, EmptyTextsAndIgnoredRules) {
  Rules.AddRule(u"");
  Rules.AddRules(u"  ");
  EXPECT_EQ(Rules.Count(), 0);
  EXPECT_EQ(Rules.Changes, 0);

  Rules.SetIgnoreInvalidRules(true);
  Rules.AddRule(u"[ID] -> Integer(5)");
  EXPECT_EQ(Rules.AddFieldNameRule(u"ID", ftString, 5, 1), nullptr);
  EXPECT_EQ(Rules.Count(), 0);
  // Text that does not parse is refused even so.
  EXPECT_THROW(Rules.AddRule(u"NUMBER ->"), EInvalidMapRuleExpression);

  Rules.AddRules(u"NUMBER(1..9, 0..0) -> Integer; [ID] -> Integer(5); VARCHAR2 -> WideString");
  ASSERT_EQ(Rules.Count(), 2);
  EXPECT_EQ(Rules.GetItem(1)->DBType(), dbVarchar2);
}

TEST_F(DAMapRulesTest, AddOverloadsAndChecks) {
  Rules.AddDBTypeRule(dbNumber, 1, 9, 0, 0, ftInteger);
  Rules.AddDBTypeRule(dbNumber, ftBCD, 18, 4, /*IgnoreErrors=*/true, u"fmt");
  Rules.AddFieldNameRule(u"NAME", ftWideString, 30);
  ASSERT_EQ(Rules.Count(), 3);
  EXPECT_EQ(Rules.Changes, 3); // once per rule, after its values are set
  const TDAMapRule* R = Rules.GetItem(1);
  EXPECT_EQ(R->DBLengthMin(), -1);
  EXPECT_EQ(R->FieldLength(), 18);
  EXPECT_EQ(R->FieldScale(), 4);
  EXPECT_TRUE(R->IgnoreErrors());
  EXPECT_EQ(R->Format(), u"fmt");
  EXPECT_EQ(Rules.GetItem(2)->DBType(), 0);

  // A rule needs a field name or a database type.
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>([&] { Rules.AddFieldNameRule(u"", ftInteger); },
                                                 u"Database type is not defined");
  ExpectThrowsWithMessage<EInvalidFieldTypeMapping>(
      [&] { Rules.AddDBTypeRule(dbNumber, ftUnknown); }, u"Field type is not defined");
  ExpectThrowsWithMessage<EInvalidFieldTypeMapping>(
      [&] { Rules.AddDBTypeRule(dbNumber, ftAutoInc); }, u"Unsupported field type: 14");
  EXPECT_EQ(Rules.Count(), 3);
}

TEST_F(DAMapRulesTest, RulesAreCopiedIntoTheLowerLayer) {
  Rules.AddRules(u"[PRICE] -> BCD(18, 2), IgnoreErrors; NUMBER(1..9, 0..0) -> Integer;"
                 u"VARCHAR2(1..10) -> WideString(10), 'x'");
  TCRMapRules Lower;
  Lower.AddRule(u"OLD", 0, -1, -1, -1, -1, dtInt32, -1, -1, false, u"");
  Rules.SetIgnoreInvalidRules(true);
  Rules.AssignToCRMapRules(&Lower);
  EXPECT_TRUE(Lower.IgnoreInvalidRules());
  ASSERT_EQ(Lower.Count(), 3);
  const TCRMapRule* Price = Lower.GetItem(0);
  EXPECT_EQ(Price->FieldName(), u"PRICE");
  EXPECT_EQ(Price->DataType(), dtBCD);
  EXPECT_EQ(Price->FieldLength(), 18);
  EXPECT_EQ(Price->FieldScale(), 2);
  EXPECT_TRUE(Price->IgnoreErrors());
  const TCRMapRule* Number = Lower.GetItem(1);
  EXPECT_EQ(Number->DBType(), dbNumber);
  EXPECT_EQ(Number->DataType(), dtInt32);
  EXPECT_EQ(Number->DBScaleMax(), 0);
  EXPECT_EQ(Lower.GetItem(2)->DataType(), dtWStr);
  EXPECT_EQ(Lower.GetItem(2)->Format(), u"x");
  // The lower rules now map the columns.
  EXPECT_EQ(Lower.DetectDBTypeMapRule(dbNumber, 5, 0), Number);
  EXPECT_EQ(Lower.DetectDBTypeMapRule(dbNumber, 12, 0), nullptr);
  EXPECT_EQ(Lower.DetectFieldNameMapRule(u"price", dbNumber, 20, 4), Price);
}

TEST_F(DAMapRulesTest, CopyingACollectionCopiesFieldTypesAndTellsTheOwner) {
  Rules.AddRules(u"[A] -> Float; NUMBER -> Integer");
  TTestMapRules Other;
  Other.Assign(&Rules);
  ASSERT_EQ(Other.Count(), 2);
  EXPECT_EQ(Other.GetItem(0)->FieldType(), ftFloat);
  EXPECT_EQ(Other.GetItem(1)->DBType(), dbNumber);
  EXPECT_GE(Other.Changes, 1);
}

} // namespace
} // namespace renovo
