// Tests of the map rules: adding with checks and default formats, matching
// by field name and by database type with ranges, copying.
#include "testing/TestUtils.h"
#include "typemap/CRConverterManager.h"
#include "typemap/CRDataTypeMap.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A provider's manager that has its own date and date-time formats.
class TFormatManager : public TConverterManager {
public:
  String GetDateFormat() const override { return u"dd.mm.yyyy"; }
  String GetDateTimeFormat() const override { return u"dd.mm.yyyy hh:nn"; }
};

TFormatManager& FormatManager() {
  static TFormatManager Manager;
  return Manager;
}

class TFormatRules : public TCRMapRules {
public:
  TConverterManager* GetConverterManager() const override { return &FormatManager(); }
};

// The catalogue holds a provider's types 105 (length and scale allowed) and
// 106 (neither) for these tests; entries are never removed.
class CRMapRulesTest : public ::testing::Test {
protected:
  void SetUp() override {
    DBTypeInfos->Add(105, u"RulesTestNumber", true, true);
    DBTypeInfos->Add(106, u"RulesTestDate", false, false);
  }
  TCRMapRule* Add(StringView FieldName, uint16_t DBType, int32_t LMin, int32_t LMax, int32_t SMin,
                  int32_t SMax, uint16_t DataType) {
    return Rules.AddRule(FieldName, DBType, LMin, LMax, SMin, SMax, DataType, -1, -1, false, u"");
  }
  TFormatRules Rules;
};

TEST_F(CRMapRulesTest, ANewRuleAndCollectionHaveTheirDefaults) {
  TCRMapRules Plain;
  EXPECT_TRUE(Plain.Enabled());
  EXPECT_FALSE(Plain.IgnoreInvalidRules());
  auto* Rule = static_cast<TCRMapRule*>(Plain.Add());
  EXPECT_EQ(Rule->FieldName(), u"");
  EXPECT_EQ(Rule->DBType(), 0);
  EXPECT_EQ(Rule->DBLengthMin(), -1);
  EXPECT_EQ(Rule->DBLengthMax(), -1);
  EXPECT_EQ(Rule->DBScaleMin(), -1);
  EXPECT_EQ(Rule->DBScaleMax(), -1);
  EXPECT_EQ(Rule->FieldLength(), -1);
  EXPECT_EQ(Rule->FieldScale(), -1);
  EXPECT_EQ(Rule->DataType(), dtUnknown);
  EXPECT_FALSE(Rule->IgnoreErrors());
  // The base rule class names no converter manager: a defect, reported.
  EXPECT_THROW(Plain.GetConverterManager(), EAssertionFailed);
}

TEST_F(CRMapRulesTest, AddRuleChecksTheDatabasePart) {
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>([&] { Add(u"", 0, -1, -1, -1, -1, dtInt64); },
                                                 u"Database type is not defined");
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>(
      [&] { Add(u"", 106, 0, -1, -1, -1, dtInt64); },
      u"Length cannot be specified for the \"RulesTestDate\" database type");
  ExpectThrowsWithMessage<EInvalidDBTypeMapping>([&] { Add(u"ID", 199, -1, -1, -1, -1, dtInt64); },
                                                 u"Unsupported database type: 199");
  EXPECT_EQ(Rules.Count(), 0);

  Rules.SetIgnoreInvalidRules(true);
  EXPECT_EQ(Add(u"", 0, -1, -1, -1, -1, dtInt64), nullptr);
  EXPECT_EQ(Add(u"", 106, -1, -1, 0, 0, dtInt64), nullptr);
  EXPECT_EQ(Rules.Count(), 0);
  // A rule by field name alone needs no database type.
  EXPECT_NE(Add(u"ID", 0, -1, -1, -1, -1, dtInt64), nullptr);
  EXPECT_EQ(Rules.Count(), 1);
}

TEST_F(CRMapRulesTest, AddRuleStoresItsValuesAndTheManagersDefaultFormat) {
  TCRMapRule* Rule =
      Rules.AddRule(u"Price", 105, 1, 10, 0, 2, dtFMTBCD, 12, 2, true, u"ignored for numbers");
  ASSERT_NE(Rule, nullptr);
  EXPECT_EQ(Rule->Collection(), &Rules);
  EXPECT_EQ(Rule->FieldName(), u"Price");
  EXPECT_EQ(Rule->DBType(), 105);
  EXPECT_EQ(Rule->DBProvider(), 100);
  EXPECT_EQ(Rule->DBLengthMin(), 1);
  EXPECT_EQ(Rule->DBLengthMax(), 10);
  EXPECT_EQ(Rule->DBScaleMin(), 0);
  EXPECT_EQ(Rule->DBScaleMax(), 2);
  EXPECT_EQ(Rule->DataType(), dtFMTBCD);
  EXPECT_EQ(Rule->FieldLength(), 12);
  EXPECT_EQ(Rule->FieldScale(), 2);
  EXPECT_TRUE(Rule->IgnoreErrors());
  EXPECT_EQ(Rule->Format(), u"ignored for numbers"); // a given format stays

  struct Case {
    uint16_t DataType;
    const char16_t* Format;
  };
  const Case Cases[] = {
      {dtDate, u"dd.mm.yyyy"},
      {dtTime, u""}, // the manager has no time format
      {dtDateTime, u"dd.mm.yyyy hh:nn"},
      {dtSQLTimeStamp, u"dd.mm.yyyy hh:nn"},
      {dtAStr, u""},
      {dtInt32, u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.DataType);
    EXPECT_EQ(Add(u"D", 0, -1, -1, -1, -1, C.DataType)->Format(), C.Format);
  }
  // Without a manager, only rules that need no default format can be added.
  TCRMapRules Plain;
  EXPECT_NE(Plain.AddRule(u"D", 0, -1, -1, -1, -1, dtInt32, -1, -1, false, u""), nullptr);
  EXPECT_THROW(Plain.AddRule(u"D", 0, -1, -1, -1, -1, dtDate, -1, -1, false, u""),
               EAssertionFailed);
  EXPECT_EQ(Plain.Count(), 1);
}

TEST_F(CRMapRulesTest, FieldNameRulesMatchWithoutCaseAndWithinTheirRanges) {
  TCRMapRule* AnyId = Add(u"ID", 0, -1, -1, -1, -1, dtInt64);
  TCRMapRule* Short = Add(u"Code", 105, 1, 10, -1, -1, dtAStr);
  TCRMapRule* Long = Add(u"CODE", 105, 11, -1, -1, -1, dtWStr);
  Add(u"id", 0, -1, -1, -1, -1, dtInt32);
  Add(u"", 105, -1, -1, -1, -1, dtFloat); // by type only: never found by name
  struct Case {
    const char16_t* Name;
    int32_t DBType, DBLength, DBScale;
    TCRMapRule* Expected;
  };
  const Case Cases[] = {
      {u"id", 105, 5, 2, AnyId},   // any type, length and scale; the first of two wins
      {u"Id", 0, -1, -1, AnyId},   //
      {u"code", 105, 5, 0, Short}, //
      {u"code", 105, 10, 0, Short},  {u"code", 105, 11, 0, Long},
      {u"code", 105, -1, 0, Short}, // an unknown length matches every range
      {u"code", 106, 5, 0, nullptr}, {u"codes", 105, 5, 0, nullptr},
      {u"", 105, 5, 0, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    EXPECT_EQ(Rules.DetectFieldNameMapRule(C.Name, C.DBType, C.DBLength, C.DBScale), C.Expected);
  }
}

TEST_F(CRMapRulesTest, DatabaseTypeRulesMatchLengthAndScaleRanges) {
  TCRMapRule* Scale0 = Add(u"", 105, -1, -1, 0, 0, dtInt64);
  TCRMapRule* Short = Add(u"", 105, -1, 9, 1, -1, dtFloat);
  TCRMapRule* Rest = Add(u"", 105, -1, -1, -1, -1, dtFMTBCD);
  struct Case {
    int32_t DBType, DBLength, DBScale;
    TCRMapRule* Expected;
  };
  const Case Cases[] = {
      {105, 10, 0, Scale0},  {105, 10, -1, Scale0}, // an unknown scale matches every range
      {105, 9, 2, Short},    {105, 10, 2, Rest},    {105, -1, 3, Short},
      {106, 10, 0, nullptr}, {0, -1, -1, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.DBType << " " << C.DBLength << " " << C.DBScale);
    EXPECT_EQ(Rules.DetectDBTypeMapRule(C.DBType, C.DBLength, C.DBScale), C.Expected);
  }
}

// A rule that names a field and a database type maps that field only: the
// pass by database type leaves it to the pass by field name.
TEST_F(CRMapRulesTest, ARuleForOneFieldDoesNotMapOtherFieldsOfItsType) {
  TCRMapRule* ForA = Add(u"A", 105, -1, -1, -1, -1, dtAStr);
  EXPECT_EQ(Rules.DetectFieldNameMapRule(u"a", 105, 5, 0), ForA);
  EXPECT_EQ(Rules.DetectFieldNameMapRule(u"B", 105, 5, 0), nullptr);
  EXPECT_EQ(Rules.DetectDBTypeMapRule(105, 5, 0), nullptr);
  TCRMapRule* ForAll = Add(u"", 105, -1, -1, -1, -1, dtInt64);
  EXPECT_EQ(Rules.DetectDBTypeMapRule(105, 5, 0), ForAll);
  EXPECT_EQ(Rules.DetectFieldNameMapRule(u"A", 105, 5, 0), ForA);
}

TEST_F(CRMapRulesTest, AssigningCopiesEveryValueBetweenRules) {
  TCRMapRule* Source = Rules.AddRule(u"F", 105, 1, 2, 3, 4, dtWStr, 5, 6, true, u"yyyy-mm-dd");
  TCRMapRule* Dest = Add(u"", 106, -1, -1, -1, -1, dtInt8);
  Rules.SetItem(1, Source);
  EXPECT_EQ(Rules.GetItem(1), Dest);
  EXPECT_EQ(Dest->FieldName(), u"F");
  EXPECT_EQ(Dest->DBType(), 105);
  EXPECT_EQ(Dest->DBLengthMin(), 1);
  EXPECT_EQ(Dest->DBLengthMax(), 2);
  EXPECT_EQ(Dest->DBScaleMin(), 3);
  EXPECT_EQ(Dest->DBScaleMax(), 4);
  EXPECT_EQ(Dest->FieldLength(), 5);
  EXPECT_EQ(Dest->FieldScale(), 6);
  EXPECT_EQ(Dest->DataType(), dtWStr);
  EXPECT_TRUE(Dest->IgnoreErrors());
  EXPECT_EQ(Dest->Format(), u"yyyy-mm-dd");

  // A plain rule takes the shared values; it has no data type to take.
  TMapRules Plain(TMapRule::StaticClass());
  auto* PlainRule = static_cast<TMapRule*>(Plain.Add());
  PlainRule->Assign(Source);
  EXPECT_EQ(PlainRule->FieldName(), u"F");
  EXPECT_EQ(PlainRule->FieldScale(), 6);
  // Into something that is not a rule, nothing is copied and nothing raised.
  TCollection Other(TCollectionItem::StaticClass());
  TCollectionItem* Item = Other.Add();
  EXPECT_NO_THROW(Item->Assign(Source));
}

} // namespace
} // namespace renovo
