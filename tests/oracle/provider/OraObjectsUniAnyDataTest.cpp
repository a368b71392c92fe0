// Tests of ANYDATA values on a Direct-mode session of the test server: the
// scalar writers and readers with the data types they describe, the variant
// tables both ways, structured content written through WriteAnyData and read
// back from a second value over the same native ANYDATA, the refusals, the
// null state and a failed conversion.
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Variants.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/oracle/provider/OraScriptServerTest.h"

namespace renovo {
namespace {

constexpr char AnyScript[] = R"(
sql CREATE TYPE apoint AS OBJECT (x NUMBER, name VARCHAR2(20))
sql CREATE TYPE anums AS VARRAY(10) OF NUMBER
)";

class OraObjectsUniAnyDataTest : public TOraScriptServerTest<OraObjectsUniAnyDataTest> {
public:
  static constexpr const char* Script = AnyScript;

protected:
  void SetUp() override { Conn = Connect(); }
  void TearDown() override { Conn.reset(); }

  TOCISvcCtx* Svc() const { return Conn->GetOCISvcCtx(); }
  TSharedRef<TOraAnyData> NewAny() { return TSharedRef<TOraAnyData>(new TOraAnyData(Svc())); }
  // A second value over the same native ANYDATA, which describes the
  // content afresh.
  TSharedRef<TOraAnyData> Reader(TOraAnyData& Source) {
    TSharedRef<TOraAnyData> R = NewAny();
    R->CheckType();
    R->SetInstance(Source.Instance());
    return R;
  }

  TObjectPtr<TOCIConnection> Conn;
};

// Each scalar writer describes its content, which reads back through the
// same reader, and in a fresh description (NUMBER content as a double).
TEST_F(OraObjectsUniAnyDataTest, ScalarWritersAndReaders) {
  const TDateTime Day = EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0);
  const String Korean = u"\uD55C\uAD6D\uC5B4 \U0001F600";
  struct Case {
    const char* Name;
    std::function<void(TOraAnyData&)> Write;
    uint16_t Type;
    std::function<std::string(TOraAnyData&)> Read;
    std::string Expected;
    uint16_t FreshType; // the type a fresh description gives
  };
  const std::vector<Case> Cases = {
      {"integer", [](TOraAnyData& A) { A.SetAsInteger(5); }, dtInt32,
       [](TOraAnyData& A) { return std::to_string(A.AsInteger()); }, "5", dtFloat},
      {"large", [](TOraAnyData& A) { A.SetAsLargeInt(5000000000LL); }, dtInt64,
       [](TOraAnyData& A) { return std::to_string(A.AsLargeInt()); }, "5000000000", dtFloat},
      {"float", [](TOraAnyData& A) { A.SetAsFloat(1.5); }, dtFloat,
       [](TOraAnyData& A) { return std::to_string(A.AsFloat()); }, "1.500000", dtFloat},
      {"text", [&](TOraAnyData& A) { A.SetAsString(Korean); }, dtAStr,
       [](TOraAnyData& A) { return StringToUtf8(A.AsString()); }, StringToUtf8(Korean), dtAStr},
      {"wide", [&](TOraAnyData& A) { A.SetAsWideString(Korean); }, dtAStr,
       [](TOraAnyData& A) { return StringToUtf8(A.AsWideString()); }, StringToUtf8(Korean), dtAStr},
      {"date", [&](TOraAnyData& A) { A.SetAsDateTime(Day); }, dtDateTime,
       [](TOraAnyData& A) { return StringToUtf8(DateTimeToStr(A.AsDateTime())); },
       StringToUtf8(DateTimeToStr(Day)), dtDateTime},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSharedRef<TOraAnyData> A = NewAny();
    C.Write(*A);
    EXPECT_EQ(A->ValueType(), C.Type);
    EXPECT_FALSE(A->GetIsNull());
    EXPECT_EQ(C.Read(*A), C.Expected);
    TSharedRef<TOraAnyData> Fresh = Reader(*A);
    EXPECT_EQ(Fresh->ValueType(), C.FreshType);
    EXPECT_EQ(C.Read(*Fresh), C.Expected);
  }
  // 64-bit content goes through a variant and a copy whole.
  TSharedRef<TOraAnyData> Large = NewAny();
  Large->SetAsLargeInt(5000000000LL);
  EXPECT_EQ(Large->AsVariant().AsInt64(), 5000000000LL);
  TSharedRef<TOraAnyData> Copy = NewAny();
  Copy->Assign(Large.Get());
  EXPECT_EQ(Copy->ValueType(), dtInt64);
  EXPECT_EQ(Copy->AsLargeInt(), 5000000000LL);
}

// The variant kinds each writer takes, and what reads back.
TEST_F(OraObjectsUniAnyDataTest, VariantTables) {
  const TDateTime Day = EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 40, 0);
  TSQLTimeStamp Stamp{};
  Stamp.Year = 2020;
  Stamp.Month = 1;
  Stamp.Day = 2;
  Stamp.Hour = 3;
  Stamp.Minute = 4;
  Stamp.Second = 5;
  struct Case {
    const char* Name;
    Variant In;
    uint16_t Type;
    TVarType OutKind;
    std::string Out;
  };
  const std::vector<Case> Cases = {
      {"smallint", Variant(int16_t(-7)), dtInt32, varInteger, "-7"},
      {"integer", Variant(int32_t(123456)), dtInt32, varInteger, "123456"},
      {"shortint", Variant(int8_t(-1)), dtInt32, varInteger, "-1"},
      {"byte", Variant(uint8_t(200)), dtInt32, varInteger, "200"},
      {"word", Variant(uint16_t(60000)), dtInt32, varInteger, "60000"},
      {"longword", Variant(uint32_t(4000000000u)), dtInt64, varInt64, "4000000000"},
      {"int64", Variant(int64_t(-9000000000LL)), dtInt64, varInt64, "-9000000000"},
      {"uint64", Variant(uint64_t(9000000000ULL)), dtInt64, varInt64, "9000000000"},
      {"single", Variant(2.5f), dtFloat, varDouble, "2.5"},
      {"double", Variant(0.25), dtFloat, varDouble, "0.25"},
      {"currency", Variant(Currency(12.5)), dtFloat, varDouble, "12.5"},
      {"date", Variant::FromDate(Day), dtDateTime, varDate, StringToUtf8(DateTimeToStr(Day))},
      {"ustring", Variant(String(u"wide")), dtAStr, varUString, "wide"},
      {"olestr", Variant::FromOleStr(u"ole"), dtAStr, varUString, "ole"},
      {"string", Variant(AnsiString("ansi")), dtAStr, varUString, "ansi"},
      {"timestamp", Variant(Stamp), odtTimeStamp, varDate,
       StringToUtf8(DateTimeToStr(SQLTimeStampToDateTime(Stamp)))},
      {"null", Null(), 0, varNull, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSharedRef<TOraAnyData> A = NewAny();
    A->SetAsInteger(1); // replaced by the write
    A->SetAsVariant(C.In);
    if (C.Type == odtTimeStamp)
      A->WriteAnyData();
    EXPECT_EQ(A->ValueType(), C.Type);
    const Variant Out = A->AsVariant();
    EXPECT_EQ(Out.VType(), C.OutKind);
    if (Out.VType() == varDate) {
      EXPECT_EQ(StringToUtf8(DateTimeToStr(Out.AsDateTime())), C.Out);
    } else if (!Out.IsNull()) {
      EXPECT_EQ(StringToUtf8(Out.AsString()), C.Out);
    }
  }
  TSharedRef<TOraAnyData> A = NewAny();
  ExpectThrowsWithMessage<EConvertError>([&] { A->SetAsVariant(Variant(true)); },
                                         u"Cannot convert type");
  A->SetValueType(odtBlob);
  A->AsLob()->Write(0, 3, "abc");
  A->WriteAnyData();
  ExpectThrowsWithMessage<EConvertError>([&] { A->AsVariant(); },
                                         u"Cannot convert type to Variant");
}

// Structured content made in its value object, converted by WriteAnyData,
// and read back by a second value through the structured readers.
TEST_F(OraObjectsUniAnyDataTest, StructuredContentRoundTrips) {
  TSharedRef<TOraAnyData> Obj = NewAny();
  Obj->SetValueType(dtObject);
  TOraObject* P = Obj->AsObject();
  P->AllocObject(Svc(), u"APOINT");
  P->SetAttrAsInteger(u"X", 42);
  P->SetAttrAsString(u"NAME", u"answer");
  Obj->WriteAnyData();
  TSharedRef<TOraAnyData> ObjBack = Reader(*Obj);
  EXPECT_EQ(ObjBack->ValueType(), dtObject);
  EXPECT_EQ(ObjBack->AsObject()->GetAttrAsInteger(u"X"), 42);
  EXPECT_EQ(ObjBack->AsObject()->GetAttrAsString(u"NAME"), u"answer");

  TSharedRef<TOraAnyData> Coll = NewAny();
  Coll->SetValueType(dtArray);
  TOraArray* Nums = Coll->AsArray();
  Nums->AllocObject(Svc(), u"ANUMS");
  Nums->SetItemAsInteger(0, 3);
  Nums->SetItemAsInteger(1, 4);
  Coll->WriteAnyData();
  TSharedRef<TOraAnyData> CollBack = Reader(*Coll);
  ASSERT_EQ(CollBack->AsArray()->GetSize(), 2);
  EXPECT_EQ(CollBack->AsArray()->GetItemAsInteger(1), 4);

  // A null REF: nothing to convert.
  TSharedRef<TOraAnyData> Ref = NewAny();
  Ref->SetValueType(dtReference);
  Ref->AsRef()->SetOCISvcCtx(Svc());
  Ref->WriteAnyData();
  EXPECT_TRUE(Ref->GetIsNull());
  EXPECT_EQ(Ref->Instance(), nullptr);

  TSharedRef<TOraAnyData> Blob = NewAny();
  Blob->SetValueType(odtBlob);
  Blob->AsLob()->Write(0, 5, "\x01\x02\x00\x03\x04");
  Blob->WriteAnyData();
  TSharedRef<TOraAnyData> BlobBack = Reader(*Blob);
  EXPECT_EQ(BlobBack->ValueType(), odtBlob);
  char Bytes[5] = {};
  ASSERT_EQ(BlobBack->AsLob()->Read(0, 5, Bytes), 5u);
  EXPECT_EQ(std::string(Bytes, 5), std::string("\x01\x02\x00\x03\x04", 5));

  TSharedRef<TOraAnyData> Clob = NewAny();
  Clob->SetValueType(odtClob);
  const std::string Text = StringToAnsi(u"clob \uD55C");
  Clob->AsLob()->SetIsUnicode(false);
  Clob->AsLob()->Write(0, static_cast<uint32_t>(Text.size()), Text.data());
  Clob->WriteAnyData();
  TSharedRef<TOraAnyData> ClobBack = Reader(*Clob);
  EXPECT_EQ(ClobBack->AsLob()->AsWideString(), u"clob \uD55C");

  TSharedRef<TOraAnyData> Stamp = NewAny();
  Stamp->SetValueType(odtTimeStamp);
  Stamp->AsTimeStamp()->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  Stamp->WriteAnyData();
  TSharedRef<TOraAnyData> StampBack = Reader(*Stamp);
  EXPECT_EQ(StampBack->ValueType(), odtTimeStamp);
  EXPECT_EQ(StampBack->AsTimeStamp()->AsDateTime(),
            EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));

  TSharedRef<TOraAnyData> Interval = NewAny();
  Interval->SetValueType(odtIntervalDS);
  Interval->AsInterval()->SetAsString(u"+01 02:03:04.500000");
  Interval->WriteAnyData();
  TSharedRef<TOraAnyData> IntervalBack = Reader(*Interval);
  EXPECT_EQ(IntervalBack->ValueType(), odtIntervalDS);
  EXPECT_EQ(IntervalBack->AsInterval()->AsString(), u"+01 02:03:04.500000");
}

// Readers of another kind refuse; SetIsNull either way clears; a failed
// conversion leaves no description behind; the type checks.
TEST_F(OraObjectsUniAnyDataTest, RefusalsNullAndFailure) {
  // With UseUnicode CLOB content is described as UTF-16 text (105), which
  // AsLob does not take.
  {
    TObjectPtr<TOCIConnection> Wide(new TOCIConnection());
    Wide->SetProp(prDirect, Variant(true));
    Wide->SetProp(prUseUnicode, Variant(true));
    Wide->SetUsername(u"scott");
    Wide->SetPassword(u"tiger");
    Wide->SetServer(ServerAddress());
    Wide->Connect(u"");
    TSharedRef<TOraAnyData> W(new TOraAnyData(Wide->GetOCISvcCtx()));
    W->SetValueType(odtClob);
    ASSERT_EQ(W->ValueType(), 0); // no content yet
    ExpectThrowsWithMessage<EConvertError>([&] { W->AsLob(); }, u"Cannot convert type to Lob");
  }
  TSharedRef<TOraAnyData> A = NewAny();
  A->SetAsInteger(5);
  const std::vector<std::pair<std::function<void()>, const char16_t*>> Refusals = {
      {[&] { A->AsObject(); }, u"Cannot convert type to Object"},
      {[&] { A->AsRef(); }, u"Cannot convert type to Reference"},
      {[&] { A->AsArray(); }, u"Cannot convert type to Array"},
      {[&] { A->AsLob(); }, u"Cannot convert type to Lob"},
      {[&] { A->AsTimeStamp(); }, u"Cannot convert type to TimeStamp"},
      {[&] { A->AsInterval(); }, u"Cannot convert type to Interval"},
      {[&] { A->AsDateTime(); }, u"Cannot convert type to OCIDate"},
      {[&] { A->AsString(); }, u"Cannot convert type to OCIString"},
  };
  for (const auto& R : Refusals)
    ExpectThrowsWithMessage<EConvertError>(R.first, R.second);
  EXPECT_EQ(A->AsInteger(), 5);

  for (bool Value : {false, true}) {
    A->SetAsInteger(5);
    A->SetIsNull(Value);
    EXPECT_TRUE(A->GetIsNull());
    EXPECT_EQ(A->ValueType(), 0);
    EXPECT_TRUE(A->AsVariant().IsNull());
  }

  // A conversion the call interface refuses.
  TOCI8API& API = *Svc()->OCI8();
  auto Saved = std::exchange(API.OCIAnyDataConvert,
                             [](OCISvcCtx*, OCIError*, OCITypeCode, OCIType*, OCIDuration, void*,
                                void*, ub4, OCIAnyData**) -> sword { return OCI_INVALID_HANDLE; });
  {
    auto Restore = ScopeExit([&] { API.OCIAnyDataConvert = Saved; });
    TSharedRef<TOraAnyData> Failing = NewAny();
    EXPECT_THROW(Failing->SetAsInteger(5), Exception);
    EXPECT_EQ(Failing->ValueType(), 0);
    EXPECT_EQ(Failing->Instance(), nullptr);
  }

  TSharedRef<TOraType> Point(new TOraType(Svc(), u"APOINT"));
  ExpectThrowsWithMessage<Exception>(
      [&] { TSharedRef<TOraAnyData>(new TOraAnyData(Svc(), Point.Get())); },
      u"Type of object must be AnyData");
  TSharedRef<TOraAnyData> Typed(new TOraAnyData(Svc()));
  Typed->SetObjectType(Point.Get());
  ExpectThrowsWithMessage<Exception>([&] { Typed->CheckType(); },
                                     u"Type of object must be ANYDATA");
  EXPECT_EQ(TOraAnyData::DataTypeToTypeCode(dtInt32), OCI_TYPECODE_NUMBER);
  EXPECT_EQ(TOraAnyData::DataTypeToTypeCode(odtIntervalYM), OCI_TYPECODE_INTERVAL_YM);
  EXPECT_THROW(TOraAnyData::DataTypeToTypeCode(dtBlob), EAssertionFailed);
}

} // namespace
} // namespace renovo
