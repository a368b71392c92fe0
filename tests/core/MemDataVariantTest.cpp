// Tests of field values as Variants for every data-type code, the refused
// conversions with their texts, child values written through the parent
// object, and blob access across the two text widths.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "rtl/Dates.h"
#include "rtl/Variants.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace renovo {
namespace {

bool IsDateKind(TVarType Kind) {
  return Kind == varDate;
}

// Expects Actual to be Expected of the same kind (byte arrays by their
// bytes, dates to the millisecond).
void ExpectSameVariant(const Variant& Actual, const Variant& Expected) {
  ASSERT_EQ(VarType(Actual), VarType(Expected))
      << StringToUtf8(VarTypeAsText(VarType(Actual))) << " for "
      << StringToUtf8(VarTypeAsText(VarType(Expected)));
  if (VarIsArray(Expected))
    EXPECT_EQ(ArrayBytes(Actual), ArrayBytes(Expected));
  else if (IsDateKind(VarType(Expected)))
    EXPECT_NEAR(Actual.AsDateTime(), Expected.AsDateTime(), 0.5 / MSecsPerDay);
  else if (VarIsByRef(Expected))
    EXPECT_EQ(Actual.RefPointer(), Expected.RefPointer());
  else
    EXPECT_EQ(VarCompareValue(Actual, Expected), vrEqual)
        << StringToUtf8(VarToStr(Actual)) << " for " << StringToUtf8(VarToStr(Expected));
}

TDateTime Moment() {
  return EncodeDate(2024, 1, 15) + EncodeTime(12, 30, 45, 678);
}

struct TPutGetCase {
  const char* Name;
  TTestColumn Column;
  Variant In;
  Variant Out; // what GetFieldAsVariant gives back
};

// One record set with a field per case, the record laid out and its complex
// values created.
class TCaseRecord {
public:
  explicit TCaseRecord(const std::vector<TTestColumn>& Columns) {
    Data.SetColumns(Columns);
    Data.Open();
    Data.AllocRecBuf(Buf);
    Data.InitRecord(Buf);
    Data.CreateComplexFields(Buf, /*WithBlob=*/true);
  }
  ~TCaseRecord() {
    Data.FreeComplexFields(Buf, /*WithBlob=*/true);
    Data.FreeRecBuf(Buf);
  }
  TCaseRecord(const TCaseRecord&) = delete;
  TCaseRecord& operator=(const TCaseRecord&) = delete;

  TFieldDesc* Field(int Index) const { return Data.Fields()->Items(Index); }
  Variant Get(int Index, bool UseRollback = false) {
    Variant Value;
    Data.GetFieldAsVariant(Field(Index), Buf, Value, UseRollback);
    return Value;
  }

  TTestRecordSet Data;
  void* Buf = nullptr;
};

// The column of each case of a table.
template <typename C, size_t N>
std::vector<TTestColumn> ColumnsOf(const C (&Cases)[N]) {
  std::vector<TTestColumn> Columns;
  for (const C& Case : Cases)
    Columns.push_back(Case.Column);
  return Columns;
}

TEST(MemDataVariantTest, EveryCodePutsAndGetsItsValue) {
  Variant Obj;
  TSharedRef<TVariantObject> Shared(new TVariantObject());
  Shared->ToVariant(Obj);
  int32_t Referenced = 31;
  const TSQLTimeStamp Stamp{2024, 1, 15, 12, 30, 45, 678};
  const TSQLTimeStampOffset StampOffset{2024, 1, 15, 12, 30, 45, 678, 5, 30};
  const TPutGetCase Cases[] = {
      {"AStr", {u"F", dtAStr, 5}, Variant(u"abc"), Variant(AnsiString("abc"))},
      {"AStr cut to Length", {u"F", dtAStr, 5}, Variant(u"abcdefgh"), Variant(AnsiString("abcde"))},
      {"AStr of a number", {u"F", dtAStr, 5}, Variant(42), Variant(AnsiString("42"))},
      {"ExtAStr", {u"F", dtExtAStr, 20}, Variant(u"heap text"), Variant(AnsiString("heap text"))},
      {"WStr", {u"F", dtWStr, 4}, Variant(u"wide!"), Variant::FromOleStr(u"wide")},
      {"ExtWStr", {u"F", dtExtWStr, 20}, Variant(u"ext wide"), Variant::FromOleStr(u"ext wide")},
      {"Int8", {u"F", dtInt8}, Variant(-5), Variant(int8_t(-5))},
      {"Int16 from text", {u"F", dtInt16}, Variant(u"42"), Variant(int16_t(42))},
      {"Int32 from a double", {u"F", dtInt32}, Variant(3.5), Variant(int32_t(4))},
      {"Int32 by reference",
       {u"F", dtInt32},
       Variant::ByRef(varInteger, &Referenced),
       Variant(int32_t(31))},
      {"Int64", {u"F", dtInt64}, Variant(INT64_MIN), Variant(INT64_MIN)},
      {"UInt8", {u"F", dtUInt8}, Variant(200), Variant(uint8_t(200))},
      {"UInt16", {u"F", dtUInt16}, Variant(u"65535"), Variant(uint16_t(65535))},
      {"UInt32", {u"F", dtUInt32}, Variant(4000000000u), Variant(uint32_t(4000000000u))},
      {"UInt64", {u"F", dtUInt64}, Variant(UINT64_MAX), Variant(UINT64_MAX)},
      {"UInt64 from an integer", {u"F", dtUInt64}, Variant(7), Variant(uint64_t(7))},
      {"Single", {u"F", dtSingle}, Variant(1.5), Variant(1.5)},
      {"Float rounded to Scale", {u"F", dtFloat, 0, 1}, Variant(1.25), Variant(1.3)},
      {"Float from text", {u"F", dtFloat}, Variant(u"2.5"), Variant(2.5)},
      {"Extended",
       {u"F", dtExtended},
       Variant(int64_t(1) << 40),
       Variant(static_cast<double>(int64_t(1) << 40))},
      {"Currency", {u"F", dtCurrency}, Variant(Currency(2)), Variant(2.0)},
      {"BCD", {u"F", dtBCD}, Variant(12.3456), Variant(Currency::FromScaled(123456))},
      {"FMTBCD",
       {u"F", dtFMTBCD},
       VarFMTBcdCreate(StrToBcd(u"123.45")),
       VarFMTBcdCreate(StrToBcd(u"123.45"))},
      {"FMTBCD from text",
       {u"F", dtFMTBCD},
       Variant(u"-99.5"),
       VarFMTBcdCreate(StrToBcd(u"-99.5"))},
      {"Date keeps the date",
       {u"F", dtDate},
       Variant::FromDate(Moment()),
       Variant::FromDate(EncodeDate(2024, 1, 15))},
      {"Time keeps the time",
       {u"F", dtTime},
       Variant::FromDate(Moment()),
       Variant::FromDate(EncodeTime(12, 30, 45, 678))},
      {"DateTime", {u"F", dtDateTime}, Variant::FromDate(Moment()), Variant::FromDate(Moment())},
      {"SQLTimeStamp",
       {u"F", dtSQLTimeStamp},
       VarSQLTimeStampCreate(Stamp),
       VarSQLTimeStampCreate(Stamp)},
      {"SQLTimeStampOffset",
       {u"F", dtSQLTimeStampOffset},
       VarSQLTimeStampOffsetCreate(StampOffset),
       VarSQLTimeStampOffsetCreate(StampOffset)},
      {"Bool", {u"F", dtBool}, Variant(true), Variant(true)},
      {"Bool from a number", {u"F", dtBool}, Variant(70000), Variant(true)},
      {"Bool from text", {u"F", dtBool}, Variant(u"False"), Variant(false)},
      {"Bytes", {u"F", dtBytes, 3}, ByteArray({1, 2, 3}), ByteArray({1, 2, 3})},
      {"VarBytes", {u"F", dtVarBytes, 4}, ByteArray({1, 2, 3}), ByteArray({1, 2, 3})},
      {"VarBytes empty", {u"F", dtVarBytes, 4}, ByteArray({}), ByteArray({})},
      {"ExtVarBytes", {u"F", dtExtVarBytes, 10}, ByteArray({9, 8}), ByteArray({9, 8})},
      {"Blob of bytes", {u"F", dtBlob}, ByteArray({0, 1, 255}), ByteArray({0, 1, 255})},
      {"Blob of text", {u"F", dtBlob}, Variant(u"raw"), ByteArray({'r', 'a', 'w'})},
      {"Memo", {u"F", dtMemo}, Variant(u"memo text"), Variant(u"memo text")},
      {"WideMemo", {u"F", dtWideMemo}, Variant(u"wide memo"), Variant::FromOleStr(u"wide memo")},
      {"Variant", {u"F", dtVariant}, Variant(7), Variant(7)},
      {"Variant holding an object", {u"F", dtVariant}, Obj, Obj},
      {"Guid",
       {u"F", dtGuid},
       Variant(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"),
       Variant(AnsiString("{01234567-89AB-CDEF-0123-456789ABCDEF}"))},
  };
  TCaseRecord Rec(ColumnsOf(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TPutGetCase& C = Cases[I];
    SCOPED_TRACE(C.Name);
    const int Index = static_cast<int>(I);
    EXPECT_TRUE(Rec.Data.GetNull(Rec.Field(Index), Rec.Buf));
    EXPECT_TRUE(Rec.Get(Index).IsNull());
    Rec.Data.PutFieldAsVariant(Rec.Field(Index), Rec.Buf, C.In);
    EXPECT_FALSE(Rec.Data.GetNull(Rec.Field(Index), Rec.Buf));
    ExpectSameVariant(Rec.Get(Index), C.Out);
    // Null and Unassigned make the field null again.
    Rec.Data.PutFieldAsVariant(Rec.Field(Index), Rec.Buf, I % 2 ? Null() : Unassigned());
    EXPECT_TRUE(Rec.Get(Index).IsNull());
  }
}

TEST(MemDataVariantTest, ReadsWithoutAVariantForm) {
  TTestRecordSet Data;
  uint8_t Buf[64] = {};
  Variant Value;
  // An empty GUID slot reads as the zero GUID.
  Data.GetDataAsVariant(Buf, dtGuid, 0, 0, false, false, Value, false);
  ExpectSameVariant(Value, Variant(AnsiString("{00000000-0000-0000-0000-000000000000}")));
  for (const uint16_t Code : {dtUnknown, uint16_t(5), dtObject, dtReference, dtArray, dtTable,
                              dtCursor, uint16_t(dtLastShared + 1)}) {
    SCOPED_TRACE(Code);
    ExpectThrowsWithMessage<EConvertError>(
        [&] { Data.GetDataAsVariant(Buf, Code, 0, 0, false, false, Value, false); },
        u"Cannot convert type " + IntToStr(Code));
  }
  // A count beyond the slot's Length is not read past the slot.
  const uint8_t VarBytes[6] = {200, 0, 1, 2, 3, 4};
  Data.GetDataAsVariant(const_cast<uint8_t*>(VarBytes), dtVarBytes, 0, 4, false, false, Value,
                        false);
  EXPECT_EQ(ArrayBytes(Value), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(MemDataVariantTest, TextIsTrimmedByTheFlagOfItsKind) {
  TCaseRecord Rec({{u"FIXED", dtAStr, 6, 0, true}, {u"VAR", dtWStr, 6}});
  Rec.Data.PutFieldAsVariant(Rec.Field(0), Rec.Buf, Variant(u"ab   "));
  Rec.Data.PutFieldAsVariant(Rec.Field(1), Rec.Buf, Variant(u"cd   "));
  EXPECT_EQ(StringToUtf8(Rec.Get(0).AsString()), "ab   ");
  Rec.Data.SetTrimFixedChar(true);
  EXPECT_EQ(StringToUtf8(Rec.Get(0).AsString()), "ab");
  EXPECT_EQ(StringToUtf8(Rec.Get(1).AsString()), "cd   ");
  Rec.Data.SetTrimVarChar(true);
  EXPECT_EQ(StringToUtf8(Rec.Get(1).AsString()), "cd");
}

TEST(MemDataVariantTest, RefusedValuesLeaveTheFieldAlone) {
  Variant Obj;
  TSharedRef<TVariantObject> Shared(new TVariantObject());
  Shared->ToVariant(Obj);
  struct Case {
    TTestColumn Column;
    Variant In;
    TClass ErrorClass;
    const char16_t* Message;
  };
  const TClass Convert = EConvertError::StaticClass();
  const TClass Overflow = EVariantOverflowError::StaticClass();
  const TClass Cast = EVariantTypeCastError::StaticClass();
  const Case Cases[] = {
      {{u"F", dtInt16}, Variant::FromDate(Moment()), Convert, u"Cannot convert type"},
      {{u"F", dtInt16}, Variant(u"abc"), Convert, u"'abc' is not a valid integer value"},
      {{u"F", dtInt16},
       Variant(70000),
       Overflow,
       u"Overflow while converting variant of type (Integer) into type (Smallint)"},
      {{u"F", dtInt16},
       Variant(u"70000"),
       Overflow,
       u"Overflow while converting variant of type (Int64) into type (Smallint)"},
      {{u"F", dtInt8},
       Variant(300),
       Overflow,
       u"Overflow while converting variant of type (Integer) into type (ShortInt)"},
      {{u"F", dtUInt32},
       Variant(-1),
       Overflow,
       u"Overflow while converting variant of type (Integer) into type (LongWord)"},
      {{u"F", dtInt32}, Variant(true), Convert, u"Cannot convert type"},
      {{u"F", dtInt32}, Obj, Convert, u"Cannot convert type"},
      {{u"F", dtInt64}, ByteArray({1}), Convert, u"Cannot convert type"},
      {{u"F", dtUInt64}, Variant(true), Convert, u"Cannot convert type"},
      {{u"F", dtFloat}, Variant(true), Convert, u"Cannot convert type"},
      {{u"F", dtFloat}, Variant(u"x1"), Convert, u"'x1' is not a valid floating point value"},
      {{u"F", dtSingle},
       Variant(1e300),
       Overflow,
       u"Overflow while converting variant of type (Double) into type (Single)"},
      {{u"F", dtBool}, Variant::FromDate(Moment()), Convert, u"Cannot convert type"},
      {{u"F", dtBool}, Variant(u"maybe"), Convert, u"'maybe' is not a valid boolean value"},
      {{u"F", dtFMTBCD},
       Variant(u"abc"),
       EBcdException::StaticClass(),
       u"abc is not a valid BCD value"},
      {{u"F", dtDateTime},
       Null(),
       Cast,
       u"Could not convert variant of type (Null) into type (Date)"},
      {{u"F", dtCursor}, Variant(1), Convert, u"Cannot convert type"},
      {{u"F", dtUnknown}, Variant(1), Convert, u"Cannot convert type"},
  };
  TCaseRecord Rec(ColumnsOf(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    SCOPED_TRACE(StringToUtf8(C.Message));
    TFieldDesc* Field = Rec.Field(static_cast<int>(I));
    uint8_t* Slot = static_cast<uint8_t*>(Rec.Buf) + Field->Offset();
    std::memset(Slot, 0x5A, static_cast<size_t>(Field->Size()));
    try {
      Rec.Data.PutDataAsVariant(Slot, Field->DataType(), Field->Size(), Field->Length(),
                                Field->Scale(), false, C.In, false);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_TRUE(E.InheritsFrom(C.ErrorClass)) << StringToUtf8(E.ClassName());
      EXPECT_EQ(StringToUtf8(E.Message()), StringToUtf8(C.Message));
    }
    for (int B = 0; B < Field->Size(); ++B)
      ASSERT_EQ(Slot[B], 0x5A) << "byte " << B << " written";
  }
}

TEST(MemDataVariantTest, ByteStringsMustBeByteArraysThatFit) {
  TCaseRecord Rec({{u"B", dtBytes, 4}, {u"VB", dtVarBytes, 4}, {u"XB", dtExtVarBytes, 2}});
  struct Case {
    int Field;
    Variant In;
    const char16_t* Assertion;
  };
  const Case Cases[] = {
      {0, ByteArray({1, 2, 3}), u"Invalid data size"},
      {0, Variant(u"abcd"), u"Invalid VType"},
      {1, ByteArray({1, 2, 3, 4, 5}), u"Invalid data size"},
      {1, VarArrayOf({Variant(1)}), u"Invalid VType"},
      {2, ByteArray({1, 2, 3}), u"Invalid data size"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Assertion));
    ExpectAssertion([&] { Rec.Data.PutFieldAsVariant(Rec.Field(C.Field), Rec.Buf, C.In); },
                    C.Assertion);
    EXPECT_TRUE(Rec.Data.GetNull(Rec.Field(C.Field), Rec.Buf));
  }
  // Three bytes fit a var-bytes field of four.
  Rec.Data.PutFieldAsVariant(Rec.Field(1), Rec.Buf, ByteArray({7, 8, 9}));
  uint16_t Count;
  std::memcpy(&Count, static_cast<uint8_t*>(Rec.Buf) + Rec.Field(1)->Offset(), 2);
  EXPECT_EQ(Count, 3);
}

TEST(MemDataVariantTest, MappedReadsOfFlatBuffers) {
  TCaseRecord Rec({{u"S", dtExtAStr, 10}, {u"W", dtExtWStr, 10}, {u"B", dtExtVarBytes, 10}});
  Variant Value;
  Rec.Data.PutFieldAsVariant(Rec.Field(0), Rec.Buf, Variant(u"heap"));
  Rec.Data.GetMappedFieldAsVariant(Rec.Field(0), Rec.Buf, Value);
  ExpectSameVariant(Value, Variant(AnsiString("heap")));
  Rec.Data.GetMappedFieldAsVariant(Rec.Field(1), Rec.Buf, Value);
  EXPECT_TRUE(Value.IsNull());
  // A flat buffer holds the value itself where the record holds a pointer.
  char Text[] = "flat";
  Rec.Data.GetMappedFieldAsVariant(Rec.Field(0), Text, Value, false, /*FlatRecBuf=*/true);
  ExpectSameVariant(Value, Variant(AnsiString("flat")));
  char16_t Wide[] = u"wide";
  Rec.Data.GetMappedFieldAsVariant(Rec.Field(1), Wide, Value, false, /*FlatRecBuf=*/true);
  ExpectSameVariant(Value, Variant::FromOleStr(u"wide"));
  uint8_t Bytes[] = {2, 0, 5, 6};
  Rec.Data.GetMappedFieldAsVariant(Rec.Field(2), Bytes, Value, false, /*FlatRecBuf=*/true);
  EXPECT_EQ(ArrayBytes(Value), (std::vector<uint8_t>{5, 6}));
}

// ---------------------------------------------------------------------------
// Child values

class MemDataChildVariantTest : public testing::Test {
protected:
  void SetUp() override {
    Type = TSharedRef<TTestObjectType>(new TTestObjectType(u"PERSON_T", dtObject));
    Type->Add(u"NAME", dtAStr);
    Type->Add(u"AGE", dtInt32);
    Type->Add(u"BORN", dtDate);
    Type->Add(u"NOTE", dtExtAStr);
    Type->Add(u"V", dtVariant);
    Object = TSharedRef<TTestDBObject>(new TTestDBObject(Type.Get()));
    Variant Obj;
    Object->ToVariant(Obj);
    Data.SetColumns({{u"P", dtObject, 0, 0, false, Type.Get()}});
    Data.AddRow({Obj});
    Data.Open();
    Rec = Data.Row(0);
  }
  Variant Get(StringView Name) {
    Variant Value;
    Data.GetFieldAsVariant(Data.FieldByName(Name), Rec, Value);
    return Value;
  }

  TSharedRef<TTestObjectType> Type;
  TSharedRef<TTestDBObject> Object;
  TTestRecordSet Data;
  void* Rec = nullptr;
};

// Regression: a child value written as a Variant was lost and the attribute
// left null.
TEST_F(MemDataChildVariantTest, ChildValuesReachTheParentObject) {
  EXPECT_TRUE(Get(u"P.NAME").IsNull());
  Data.PutFieldAsVariant(Data.FieldByName(u"P.NAME"), Rec, Variant(u"Ann"));
  Data.PutFieldAsVariant(Data.FieldByName(u"P.AGE"), Rec, Variant(u"42"));
  Data.PutFieldAsVariant(Data.FieldByName(u"P.BORN"), Rec,
                         Variant::FromDate(EncodeDate(1990, 5, 17)));
  EXPECT_FALSE(Object->GetAttrIsNull(u"NAME"));
  ExpectSameVariant(Get(u"P.NAME"), Variant(AnsiString("Ann")));
  ExpectSameVariant(Get(u"P.AGE"), Variant(42));
  ExpectSameVariant(Get(u"P.BORN"), Variant::FromDate(EncodeDate(1990, 5, 17)));
  Data.PutFieldAsVariant(Data.FieldByName(u"P.AGE"), Rec, Null());
  EXPECT_TRUE(Object->GetAttrIsNull(u"AGE"));
  EXPECT_TRUE(Get(u"P.AGE").IsNull());
  EXPECT_FALSE(Get(u"P.NAME").IsNull());
}

TEST_F(MemDataChildVariantTest, ATemporaryValueOfItsOwnIsReleased) {
  // The object copies what it is handed; the heap string and the Variant
  // object made for the hand-over are freed again (the sanitizers check).
  Data.PutFieldAsVariant(Data.FieldByName(u"P.NOTE"), Rec, Variant(u"note"));
  Data.PutFieldAsVariant(Data.FieldByName(u"P.V"), Rec, Variant(5));
  EXPECT_FALSE(Object->GetAttrIsNull(u"NOTE"));
  EXPECT_FALSE(Object->GetAttrIsNull(u"V"));
  ExpectThrowsWithMessage<EConvertError>(
      [&] { Data.PutFieldAsVariant(Data.FieldByName(u"P.AGE"), Rec, Variant(true)); },
      u"Cannot convert type");
  EXPECT_TRUE(Object->GetAttrIsNull(u"AGE"));
}

// ---------------------------------------------------------------------------
// Blobs

class MemDataBlobTest : public testing::Test {
protected:
  void SetUp() override {
    Data.SetColumns({{u"MEMO", dtMemo}, {u"WIDE", dtWideMemo}, {u"ID", dtInt32}});
    Data.Open();
    Data.AllocRecBuf(Buf);
    Data.InitRecord(Buf);
    Data.CreateComplexFields(Buf, /*WithBlob=*/true);
    Memo = Data.FieldByName(u"MEMO");
    Wide = Data.FieldByName(u"WIDE");
  }
  void TearDown() override {
    Data.FreeComplexFields(Buf, /*WithBlob=*/true);
    Data.FreeRecBuf(Buf);
  }

  TTestRecordSet Data;
  void* Buf = nullptr;
  TFieldDesc* Memo = nullptr;
  TFieldDesc* Wide = nullptr;
};

TEST_F(MemDataBlobTest, ReadsTranslatePositionsToTheOtherWidth) {
  for (const uint32_t CodePage : {1252u, 65001u}) {
    SCOPED_TRACE(CodePage);
    TAnsiCodePageScope Scope(CodePage);
    Data.WriteBlob(Memo, Buf, 0, 6, "abcdef", /*TrueUnicode=*/false);
    char16_t Dest[8] = {};
    EXPECT_EQ(Data.ReadBlob(Memo, Buf, 2, 4, Dest, false, /*TrueUnicode=*/true), 4u);
    EXPECT_EQ(String(Dest, 2), u"bc");
    EXPECT_EQ(Data.ReadBlob(Memo, Buf, 8, 0, Dest, false, /*TrueUnicode=*/true), 4u);
    EXPECT_EQ(String(Dest, 2), u"ef");
    EXPECT_EQ(Data.ReadBlob(Memo, Buf, 12, 0, Dest, false, /*TrueUnicode=*/true), 0u);
    EXPECT_EQ(Data.GetBlobSize(Memo, Buf, false, /*TrueUnicode=*/true), 12u);

    Data.WriteBlob(Wide, Buf, 0, 8, u"wxyz", /*TrueUnicode=*/true);
    char Narrow[8] = {};
    EXPECT_EQ(Data.ReadBlob(Wide, Buf, 1, 2, Narrow, false, /*TrueUnicode=*/false), 2u);
    EXPECT_EQ(std::string(Narrow, 2), "xy");
    EXPECT_EQ(Data.GetBlobSize(Wide, Buf, false, /*TrueUnicode=*/false), 4u);
    Data.TruncateBlob(Memo, Buf, 0, false);
    Data.TruncateBlob(Wide, Buf, 0, false);
  }
}

TEST_F(MemDataBlobTest, MultiByteTextIsMeasuredByCharacter) {
  TAnsiCodePageScope Scope(65001);
  const std::string Utf8 = "h\xC3\xA9llo"; // héllo: six bytes, five characters
  Data.WriteBlob(Memo, Buf, 0, static_cast<uint32_t>(Utf8.size()), Utf8.data(), false);
  EXPECT_EQ(Data.GetBlobSize(Memo, Buf, false, /*TrueUnicode=*/true), 10u);
  char16_t Dest[8] = {};
  EXPECT_EQ(Data.ReadBlob(Memo, Buf, 2, 4, Dest, false, /*TrueUnicode=*/true), 4u);
  EXPECT_EQ(String(Dest, 2), u"\u00E9l");
  // Written as UTF-16 into the 8-bit blob, read back as 8-bit text.
  Data.WriteBlob(Wide, Buf, 0, 4, u"\u00E9t", /*TrueUnicode=*/true);
  char Narrow[8] = {};
  EXPECT_EQ(Data.ReadBlob(Wide, Buf, 0, 0, Narrow, false, /*TrueUnicode=*/false), 3u);
  EXPECT_EQ(std::string(Narrow, 3), "\xC3\xA9t");
  ExpectThrowsWithMessage<Exception>(
      [&] { Data.ReadBlob(Wide, Buf, 1, 1, Narrow, false, /*TrueUnicode=*/false); },
      u"Invalid BLOB position");
}

TEST_F(MemDataBlobTest, WritesKeepARollbackAndSetNullness) {
  EXPECT_EQ(Data.GetBlobSize(Memo, Buf, false, false), 0u);
  Data.WriteBlob(Memo, Buf, 0, 5, "first", false);
  EXPECT_FALSE(Data.GetNull(Memo, Buf));
  Data.GetBlob(Memo, Buf)->Commit();
  // Written across widths: the blob's own text takes the converted value.
  Data.WriteBlob(Memo, Buf, 0, 12, u"second", /*TrueUnicode=*/true);
  EXPECT_TRUE(Data.GetBlob(Memo, Buf)->CanRollback());
  EXPECT_EQ(Data.GetBlob(Memo, Buf)->AsAnsiString(), "second");
  EXPECT_EQ(Data.GetBlobSize(Memo, Buf, /*FromRollback=*/true, false), 5u);
  char Old[8] = {};
  EXPECT_EQ(Data.ReadBlob(Memo, Buf, 0, 0, Old, /*FromRollback=*/true, false), 5u);
  EXPECT_EQ(std::string(Old, 5), "first");
  EXPECT_FALSE(Data.GetBlob(Memo, Buf)->UseRollback());
  Variant Value;
  Data.GetFieldAsVariant(Memo, Buf, Value, /*UseRollback=*/true);
  EXPECT_EQ(StringToUtf8(Value.AsString()), "first");

  // Sizes in the other width: an 8-bit blob grows one byte per UTF-16 unit.
  Data.SetBlobSize(Memo, Buf, 16, false, /*TrueUnicode=*/true);
  EXPECT_EQ(Data.GetBlob(Memo, Buf)->Size(), 8u);
  Data.SetBlobSize(Memo, Buf, 6, false, /*TrueUnicode=*/true);
  EXPECT_EQ(Data.GetBlob(Memo, Buf)->AsAnsiString(), "sec");
  Data.SetBlobSize(Wide, Buf, 2, false, /*TrueUnicode=*/false);
  EXPECT_EQ(Data.GetBlob(Wide, Buf)->Size(), 4u);
  EXPECT_EQ(Data.TruncateBlob(Memo, Buf, 2, /*TrueUnicode=*/true), 1u);
  EXPECT_FALSE(Data.GetNull(Memo, Buf));
  EXPECT_EQ(Data.TruncateBlob(Memo, Buf, 0, false), 0u);
  EXPECT_TRUE(Data.GetNull(Memo, Buf));
  EXPECT_EQ(Data.GetBlobSize(Memo, Buf, false, false), 0u);
}

TEST_F(MemDataBlobTest, OnlyBlobFieldsHaveBlobs) {
  TFieldDesc* Id = Data.FieldByName(u"ID");
  char Dest[4];
  const std::function<void()> Calls[] = {
      [&] { Data.GetBlob(Id, Buf); },
      [&] { Data.ReadBlob(Id, Buf, 0, 0, Dest, false, false); },
      [&] { Data.WriteBlob(Id, Buf, 0, 1, "x", false); },
      [&] { Data.TruncateBlob(Id, Buf, 0, false); },
      [&] { Data.SetBlobSize(Id, Buf, 1, false, false); },
  };
  for (const auto& Call : Calls)
    ExpectThrowsWithMessage<EDatabaseError>(Call, u"Field is not BLOB");
}

} // namespace
} // namespace renovo
