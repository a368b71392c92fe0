// Tests of the field type catalogue, the database error and the unit
// routines of the components.
#include "access/DBAccess.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(DBAccessTest, CatalogueChecksLengthAndScale) {
  struct Case {
    TFieldType FieldType;
    int Length;
    int Scale;
    const char16_t* Message; // nullptr: valid
  };
  const Case Cases[] = {
      {ftInteger, -1, -1, nullptr},
      {ftString, 20, -1, nullptr},
      {ftBCD, 18, 2, nullptr},
      {ftString, 20, 2, u"Scale cannot be specified for the \"String\" field type"},
      {ftInteger, 5, -1, u"Length cannot be specified for the \"Integer\" field type"},
      {ftUnknown, -1, -1, u"Field type is not defined"},
      {ftAutoInc, -1, -1, u"Unsupported field type: 14"},
      {ftFixedChar, -1, -1, u"Unsupported field type: 23"},
      {ftVariant, -1, -1, u"Unsupported field type: 32"},
  };
  const TFieldTypeInfos* Infos = TDAFieldTypeMap::GetFieldTypeInfos();
  ASSERT_NE(Infos, nullptr);
  EXPECT_EQ(Infos->Count(), 26);
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.FieldType));
    auto E = Infos->Check(C.FieldType, C.Length, C.Scale);
    if (!C.Message) {
      EXPECT_EQ(E, nullptr);
      continue;
    }
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->Message(), C.Message);
  }
}

TEST(DBAccessTest, FindTypeInfoByNameIgnoresCaseAndBlanks) {
  const TFieldTypeInfos* Infos = FieldTypeInfos;
  ASSERT_NE(Infos->FindTypeInfo(u"  fmtbcd "), nullptr);
  EXPECT_EQ(Infos->FindTypeInfo(u"  fmtbcd ")->FieldType(), ftFMTBcd);
  EXPECT_EQ(Infos->FindTypeInfo(u"widestring")->FieldType(), ftWideString);
  EXPECT_EQ(Infos->FindTypeInfo(u"Integer(5)"), nullptr);
  EXPECT_EQ(Infos->FindTypeInfo(ftGuid)->Name(), u"Guid");
  EXPECT_EQ(Infos->FindTypeInfo(ftADT), nullptr);
  EXPECT_EQ(Infos->TypeInfos(0)->FieldType(), ftBoolean); // catalogue order
  EXPECT_EQ(Infos->TypeInfos(25)->FieldType(), ftGuid);
}

// A provider's error class: a lost connection and a key violation by code.
class ETestProviderError : public EDAError {
  RENOVO_EXCEPTION(ETestProviderError, EDAError)
public:
  bool IsFatalError() const override { return ErrorCode() == 3113; }
  bool IsKeyViolation() const override { return ErrorCode() == 1; }
};
RENOVO_CLASS_IMPL(ETestProviderError, EDAError)

// A lower layer raises, a component adds itself, the caller sees both.
TEST(DBAccessTest, DAErrorKeepsCodeAndComponentThroughTheLayers) {
  TObject Component;
  auto LowerLayer = []() { throw ETestProviderError(3113, u"ORA-03113: end-of-file"); };
  auto ComponentLayer = [&]() {
    try {
      LowerLayer();
    } catch (EDAError& E) {
      E.SetComponent(&Component);
      throw;
    }
  };
  try {
    ComponentLayer();
    FAIL() << "no error";
  } catch (const EDatabaseError& E) {
    const auto* DA = dynamic_cast<const EDAError*>(&E);
    ASSERT_NE(DA, nullptr);
    EXPECT_EQ(DA->ErrorCode(), 3113);
    EXPECT_EQ(DA->Component(), &Component);
    EXPECT_TRUE(DA->IsFatalError());
    EXPECT_FALSE(DA->IsKeyViolation());
    EXPECT_EQ(E.Message(), u"ORA-03113: end-of-file");
    // An error kept unraised and raised later stays what it was.
    std::unique_ptr<Exception> Kept = E.Clone();
    try {
      Kept->Raise();
    } catch (const ETestProviderError& Again) {
      EXPECT_EQ(Again.ErrorCode(), 3113);
      EXPECT_EQ(Again.Component(), &Component);
    }
  }
  const EDAError Plain(1, u"duplicate");
  EXPECT_FALSE(Plain.IsFatalError());
  EXPECT_FALSE(Plain.IsKeyViolation());
  EXPECT_TRUE(ETestProviderError(1, u"unique").IsKeyViolation());
}

TEST(DBAccessTest, StatementTypesAndHooks) {
  EXPECT_EQ(StatementTypeNames[stQuery], StringView(u"Select"));
  EXPECT_EQ(StatementTypeNames[stRefresh], StringView(u"Refresh"));
  EXPECT_EQ(StatementTypeNames[stBatchUpdate], StringView(u""));
  EXPECT_EQ(StatementTypeNames[stRecCount], StringView(u"Record count"));
  EXPECT_EQ(UpdateKindToStatementType(ukModify), stUpdate);
  EXPECT_EQ(UpdateKindToStatementType(ukInsert), stInsert);
  EXPECT_EQ(UpdateKindToStatementType(ukDelete), stDelete);

  CallChangeCursorHook(5); // no hook: nothing happens
  static int Seen = 0;
  ChangeCursorProc = [](int Cursor) { Seen = Cursor; };
  CallChangeCursorHook(7);
  ChangeCursorProc = nullptr;
  EXPECT_EQ(Seen, 7);
}

} // namespace
} // namespace renovo
