// Tests of the database type catalogue and the data type mapping errors.
#include "typemap/CRDataTypeMap.h"

#include "rtl/ResStr.h"
#include "testing/TestUtils.h"
#include "typemap/TypeMapConsts.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A few types of two providers, in the shape providers register them.
class CRDataTypeMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    Infos.Add(101, u"Char", /*Length=*/true, /*Scale=*/false);
    Infos.Add(102, u"Number", true, true);
    Infos.Add(103, u"Date", false, false);
    Infos.Add(201, u"Number", true, true);
    Infos.Add(202, u"Integer", false, false);
  }
  TDBTypeInfos Infos;
};

TEST_F(CRDataTypeMapTest, CodesComeThroughTheTypeMapHeader) {
  EXPECT_EQ(dtUnknown, 0);
  EXPECT_EQ(dtGuid, 38);
  EXPECT_EQ(dtCursor, 39);
  EXPECT_EQ(dtLastShared, 39);
}

TEST_F(CRDataTypeMapTest, AddKeepsTheFirstEntryOfANumber) {
  Infos.Add(102, u"Numeric", false, false);
  ASSERT_EQ(Infos.Count(), 5);
  EXPECT_EQ(Infos.FindTypeInfo(102)->Name(), u"Number");
  EXPECT_TRUE(Infos.FindTypeInfo(102)->Scale());
  EXPECT_EQ(Infos.GetTypeInfo(3)->DBType(), 201); // registration order
  EXPECT_EQ(Infos.FindTypeInfo(uint16_t(104)), nullptr);

  Infos.Delete(0);
  EXPECT_EQ(Infos.FindTypeInfo(101), nullptr);
  EXPECT_EQ(Infos.GetTypeInfo(0)->DBType(), 102);
  Infos.Clear();
  EXPECT_EQ(Infos.Count(), 0);
}

TEST_F(CRDataTypeMapTest, DBProviderIsTheHundreds) {
  struct Case {
    uint16_t DBType;
    uint16_t Provider;
  };
  const Case Cases[] = {{153, 100}, {99, 0}, {100, 100}, {201, 200}, {0, 0}, {65535, 65500}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.DBType);
    EXPECT_EQ(TDBTypeInfo(C.DBType, u"X", false, false).DBProvider(), C.Provider);
  }
}

TEST_F(CRDataTypeMapTest, FindsByNameTrimmedWithoutCaseWithinAProvider) {
  struct Case {
    const char16_t* Name;
    uint16_t Provider;
    int Expected; // DBType, 0 for none
  };
  const Case Cases[] = {
      {u" number\t", 0, 102}, // the first of two equal names wins
      {u"NUMBER", 200, 201},  // only the provider's own
      {u"Number", 300, 0},    // no type of that provider
      {u"integer", 100, 0},   // another provider's type
      {u"integer", 0, 202},   //
      {u"Num ber", 0, 0},     // blanks inside count
      {u"", 0, 0},            //
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    const TDBTypeInfo* Info = Infos.FindTypeInfo(StringView(C.Name), C.Provider);
    EXPECT_EQ(Info ? Info->DBType() : 0, C.Expected);
  }
}

TEST_F(CRDataTypeMapTest, CheckReportsTheFirstFaultOfARule) {
  struct Case {
    uint16_t DBType;
    int32_t LengthMin, LengthMax, ScaleMin, ScaleMax;
    bool Required;
    const char16_t* Message; // nullptr: valid
  };
  const Case Cases[] = {
      {0, 5, 9, 1, 2, false, nullptr},
      {0, -1, -1, -1, -1, true, u"Database type is not defined"},
      {104, -1, -1, -1, -1, false, u"Unsupported database type: 104"},
      {102, 1, 10, 0, 2, true, nullptr},
      {101, 1, -1, -1, -1, false, nullptr},
      {101, -1, -1, 0, -1, false, u"Scale cannot be specified for the \"Char\" database type"},
      {103, 0, -1, -1, -1, false, u"Length cannot be specified for the \"Date\" database type"},
      {103, -1, 0, -1, -1, false, u"Length cannot be specified for the \"Date\" database type"},
      // Both wrong: only the length is reported.
      {202, 3, 3, 1, 1, false, u"Length cannot be specified for the \"Integer\" database type"},
      {202, -1, -1, -1, -1, false, nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message ? StringToUtf8(C.Message) : "valid");
    std::unique_ptr<EInvalidDBTypeMapping> Error =
        Infos.Check(C.DBType, C.LengthMin, C.LengthMax, C.ScaleMin, C.ScaleMax, C.Required);
    if (!C.Message) {
      EXPECT_EQ(Error, nullptr);
      continue;
    }
    ASSERT_NE(Error, nullptr);
    EXPECT_EQ(StringToUtf8(Error->Message()), StringToUtf8(C.Message));
    ExpectThrowsWithMessage<EInvalidDBTypeMapping>([&] { Error->Raise(); }, C.Message);
  }
}

TEST_F(CRDataTypeMapTest, MappingErrorsShareOneBaseAndDefaultText) {
  const std::unique_ptr<Exception> Errors[] = {
      std::make_unique<EDataTypeMappingError>(),
      std::make_unique<EInvalidDBTypeMapping>(),
      std::make_unique<EInvalidMapRuleExpression>(),
      std::make_unique<EUnsupportedDataTypeMapping>(),
      std::make_unique<EInvalidFieldTypeMapping>(),
      std::make_unique<EDataMappingError>(),
  };
  for (const auto& Error : Errors) {
    SCOPED_TRACE(StringToUtf8(Error->ClassName()));
    EXPECT_TRUE(Error->InheritsFrom(EDataTypeMappingError::StaticClass()));
    EXPECT_EQ(Error->Message(), u"Unexpected data type mapping error");
    try {
      Error->Raise();
      ADD_FAILURE() << "not raised";
    } catch (const EDataTypeMappingError& E) {
      EXPECT_EQ(E.ClassType(), Error->ClassType());
    }
  }
}

TEST_F(CRDataTypeMapTest, MessagesOfTheRuleLayersFormat) {
  struct Case {
    TMessageId Id;
    std::initializer_list<TVarRec> Args;
    const char* Text;
  };
  const Case Cases[] = {
      {SExpectedInMapRuleExpression,
       {u"->", u"="},
       "Expected \"->\" instead of \"=\" in data type map rule expression"},
      {SUnsupportedDataTypeMapping,
       {u"Int32", u"Guid"},
       "Unsupported data type mapping: \"Int32\" to \"Guid\""},
      {SUnsupportedFieldType, {u"ftCursor"}, "Unsupported field type: ftCursor"},
      {SFieldTypeScaleNotAllowed,
       {u"ftString"},
       "Scale cannot be specified for the \"ftString\" field type"},
      {SMapListDuplicates, {}, "List does not allow duplicates"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(StringToUtf8(FormatRes(C.Id, C.Args)), C.Text);
  }
}

TEST(CRDataTypeMapUnitTest, TheProcessCatalogueExistsAfterStart) {
  ASSERT_NE(DBTypeInfos, nullptr);
  const int Before = DBTypeInfos->Count();
  DBTypeInfos->Add(9901, u"TestOnly", false, false);
  EXPECT_EQ(DBTypeInfos->FindTypeInfo(u"testonly", 9900)->DBType(), 9901);
  DBTypeInfos->Delete(DBTypeInfos->Count() - 1);
  EXPECT_EQ(DBTypeInfos->Count(), Before);
}

} // namespace
} // namespace renovo
