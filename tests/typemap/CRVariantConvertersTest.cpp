// Tests of the Variant and GUID converters: a table of (Variant, destination
// type and room) -> (status, stored value) with the ignore-errors switch,
// the Variant's own bytes, and GUID text as text and as bytes.
#include "typemap/CRVariantConverters.h"

#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Variants.h"
#include "testing/TestUtils.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRNumberConverters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace renovo {
namespace {

using namespace TDataConverters;

// A dtVariant cell holding V, released at the end of the scope.
class TVariantCell {
public:
  explicit TVariantCell(const Variant& V) : FObj(new TVariantObject()) { FObj->SetValue(V); }
  ~TVariantCell() { FObj->Release(); }
  TVariantCell(const TVariantCell&) = delete;
  TVariantCell& operator=(const TVariantCell&) = delete;
  void* Cell() { return &FObj; }

private:
  TVariantObject* FObj;
};

struct TOut {
  alignas(16) uint8_t Bytes[40];
  TOut() { std::memset(Bytes, 0x5A, sizeof Bytes); }
  template <class T>
  T As() const {
    T V;
    std::memcpy(&V, Bytes, sizeof V);
    return V;
  }
};

TConvertStatus Convert(TConvertProcedure Converter, const Variant& V, TOut& Out,
                       int32_t DestLen = 0, bool Ignore = false, int32_t DestScale = 0) {
  TVariantCell Source(V);
  TConvertInfo Info;
  Info.Source = Source.Cell();
  Info.Dest = Out.Bytes;
  Info.DestLen = DestLen;
  Info.DestScale = DestScale;
  Info.IgnoreConvertErrors = Ignore;
  return Converter(Info);
}

TEST(CRVariantConvertersTest, VariantsToNumbers) {
  TOut Out;
  EXPECT_EQ(Convert(VariantToInt8, Variant(int32_t(300)), Out), csValueOutOfRange);
  EXPECT_EQ(Out.As<int8_t>(), 0x5A);
  EXPECT_EQ(Convert(VariantToInt8, Variant(int32_t(300)), Out, 0, true), csValueOutOfRange);
  EXPECT_EQ(Out.As<int8_t>(), 127);
  EXPECT_EQ(Convert(VariantToInt8, Variant(String(u"abc")), Out), csInvalidIntegerValue);
  EXPECT_EQ(Convert(VariantToInt16, Variant(String(u"abc")), Out, 0, true), csInvalidIntegerValue);
  EXPECT_EQ(Out.As<int16_t>(), 0);
  EXPECT_EQ(Convert(VariantToUInt32, Variant(int32_t(-1)), Out, 0, true), csValueOutOfRange);
  EXPECT_EQ(Out.As<uint32_t>(), 0u);
  EXPECT_EQ(Convert(VariantToUInt32, Variant(uint32_t(4294967295u)), Out), csSuccess);
  EXPECT_EQ(Out.As<uint32_t>(), 4294967295u);
  EXPECT_EQ(Convert(VariantToUInt64, Variant(18446744073709551615ull), Out), csSuccess);
  EXPECT_EQ(Out.As<uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ(Convert(VariantToInt32, Variant(int64_t(3000000000LL)), Out, 0, true),
            csValueOutOfRange);
  EXPECT_EQ(Out.As<int32_t>(), 2147483647);
  EXPECT_EQ(Convert(VariantToInt64, Variant(18446744073709551615ull), Out, 0, true),
            csValueOutOfRange);
  EXPECT_EQ(Out.As<int64_t>(), INT64_MAX);
  EXPECT_EQ(Convert(VariantToInt8, Null(), Out), csInvalidIntegerValue);
  EXPECT_EQ(Convert(VariantToInt64, Variant(String(u"-42")), Out), csSuccess);
  EXPECT_EQ(Out.As<int64_t>(), -42);
  EXPECT_EQ(Convert(VariantToBool, Variant(int32_t(5)), Out), csSuccess);
  EXPECT_EQ(Out.As<int16_t>(), -1);
  EXPECT_EQ(Convert(VariantToBool, Variant(String(u"maybe")), Out, 0, true), csInvalidBooleanValue);
  EXPECT_EQ(Out.As<int16_t>(), 0);
  EXPECT_EQ(Convert(VariantToFloat, Variant(2.5), Out), csSuccess);
  EXPECT_EQ(Out.As<double>(), 2.5);
  EXPECT_EQ(Convert(VariantToSingle, Variant(1e39), Out), csValueOutOfRange);
  EXPECT_EQ(Convert(VariantToBCD, Variant(1.23456), Out, 0, true), csFractionTruncated);
  EXPECT_EQ(Out.As<int64_t>(), 12345);
  EXPECT_EQ(Convert(VariantToBCD, Variant(String(u"x")), Out, 0, true), csInvalidNumericValue);
  EXPECT_EQ(Out.As<int64_t>(), 0);
  EXPECT_EQ(Convert(VariantToFMTBCD, Variant(0.25), Out, 4, false, 2), csSuccess);
  EXPECT_EQ(BcdToStr(Out.As<TBcd>()), u"0.25");
}

TEST(CRVariantConvertersTest, VariantsToDatesAndTimeStamps) {
  const TDateTime Day = EncodeDate(2020, 1, 5);
  const TDateTime TenOClock = 10.0 / 24;
  TOut Out;
  EXPECT_EQ(Convert(VariantToDate, Variant::FromDate(Day), Out), csSuccess);
  EXPECT_EQ(Out.As<int32_t>(), 737429);
  EXPECT_EQ(Convert(VariantToDate, Variant::FromDate(Day + TenOClock), Out), csDataTruncated);
  EXPECT_EQ(Out.As<int32_t>(), 737429);
  TOut Untouched;
  EXPECT_EQ(Convert(VariantToDate, Variant::FromDate(Day + TenOClock), Untouched), csDataTruncated);
  EXPECT_EQ(Untouched.As<int32_t>(), 0x5A5A5A5A);
  EXPECT_EQ(Convert(VariantToTime, Variant::FromDate(TenOClock), Out), csSuccess);
  EXPECT_EQ(Out.As<int32_t>(), 36000000);
  EXPECT_EQ(Convert(VariantToTime, Variant::FromDate(Day + TenOClock), Out), csDataTruncated);
  EXPECT_EQ(Convert(VariantToDateTime, Variant::FromDate(Day + TenOClock), Out), csSuccess);
  EXPECT_EQ(Out.As<double>(), 737429.0 * 86400000 + 36000000);
  EXPECT_EQ(Convert(VariantToSQLTimeStamp, Variant::FromDate(Day + TenOClock), Out), csSuccess);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), (TSQLTimeStamp{2020, 1, 5, 10, 0, 0, 0}));
  // Before 1 January of year 1: reported, not raised.
  EXPECT_EQ(Convert(VariantToSQLTimeStamp, Variant(-700000.0), Out), csInvalidSQLTimeStampValue);
  EXPECT_EQ(Convert(VariantToSQLTimeStamp, Variant(-700000.0), Out, 0, true),
            csInvalidSQLTimeStampValue);
  EXPECT_EQ(Out.As<TSQLTimeStamp>(), (TSQLTimeStamp{1899, 12, 30, 0, 0, 0, 0}));
  EXPECT_EQ(Convert(VariantToDate, Variant(String(u"no")), Out, 0, true), csInvalidDateTimeValue);
  EXPECT_EQ(Out.As<int32_t>(), 693594);
}

TEST(CRVariantConvertersTest, VariantsToTextAndBytes) {
  TOut Out;
  EXPECT_EQ(Convert(VariantToAStr, Null(), Out, 10), csSuccess);
  EXPECT_STREQ(reinterpret_cast<char*>(Out.Bytes), "");
  EXPECT_EQ(Convert(VariantToAStr, Variant(int32_t(12345)), Out, 3), csStringTruncated);
  EXPECT_EQ(Convert(VariantToWStr, Variant(String(u"abc")), Out, 10), csSuccess);
  EXPECT_EQ(String(reinterpret_cast<Char*>(Out.Bytes)), u"abc");

  TOut Bytes;
  EXPECT_EQ(Convert(VariantToBytes, Variant(int32_t(1)), Bytes, 8), csSuccess);
  EXPECT_EQ(std::memcmp(Bytes.Bytes, "\x01\0\0\0\0\0\0\0\x5A", 9), 0);
  TVariantCell NullCell(Null());
  TConvertInfo Info;
  Info.Source = NullCell.Cell();
  Info.Dest = Bytes.Bytes;
  Info.DestOffset = 3;
  Info.DestLen = 8;
  EXPECT_EQ(VariantToBytes(Info), csSuccess);
  EXPECT_EQ(Info.DestLen, 3);
  Variant Bad = Variant::ByRef(varInteger, &Info);
  EXPECT_EQ(Convert(VariantToBytes, Bad, Bytes, 8), csInvalidDataMapping);

  // A byte array of 5 elements, and an array of 16-bit integers.
  Variant Array = VarArrayCreate(0, 4, varByte);
  for (int I = 0; I < 5; ++I)
    VarArrayPut(Array, Variant(static_cast<uint8_t>(I + 1)), I);
  TOut Var;
  EXPECT_EQ(Convert(VariantToVarBytes, Array, Var, 10), csSuccess);
  EXPECT_EQ(std::memcmp(Var.Bytes, "\x05\0\x01\x02\x03\x04\x05", 7), 0);
  Variant Words = VarArrayCreate(1, 3, varSmallint);
  const void* Data;
  int32_t Size;
  EXPECT_EQ(GetVariantData(Words, Data, Size), csSuccess);
  EXPECT_EQ(Size, 6); // element count times element size
  EXPECT_EQ(GetVariantData(VarArrayOf({Variant(1), Variant(2)}), Data, Size), csInvalidDataMapping);
  EXPECT_EQ(GetVariantData(Variant(String(u"ab")), Data, Size), csSuccess);
  EXPECT_EQ(Size, 6);
  EXPECT_EQ(GetVariantData(Variant(AnsiString("ab")), Data, Size), csSuccess);
  EXPECT_EQ(Size, 3);
  EXPECT_EQ(GetVariantData(Variant(true), Data, Size), csSuccess);
  EXPECT_EQ(Size, 1);
}

TEST(CRVariantConvertersTest, GuidTextToBytesAcceptsTheStandardFormsOnly) {
  const char* Braced = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  const uint8_t Expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  struct Case {
    const char* Text;
    TConvertStatus Status;
  };
  const Case Cases[] = {
      {Braced, csSuccess},
      {"00112233-4455-6677-8899-aabbccddeeff", csSuccess},
      {"00112233445566778899AABBCCDDEEFF", csSuccess},
      {"", csInvalidGUIDValue},
      {"{00112233-4455-6677-8899-AABBCCDDEEF}", csInvalidGUIDValue},
      {"{00112233-4455-6677-8899-AABBCCDDEEFG}", csInvalidGUIDValue},
      {"{001122334-455-6677-8899-AABBCCDDEEFF}", csInvalidGUIDValue},
      {"(00112233-4455-6677-8899-AABBCCDDEEFF)", csInvalidGUIDValue},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    uint8_t Dest[16];
    std::memset(Dest, 7, sizeof Dest);
    EXPECT_EQ(GuidTextToBytes(C.Text, Dest, 16, false), C.Status);
    if (C.Status == csSuccess)
      EXPECT_EQ(std::memcmp(Dest, Expected, 16), 0);
    else
      EXPECT_EQ(Dest[0], 7);
  }
  uint8_t Dest[16];
  EXPECT_EQ(GuidTextToBytes("bad", Dest, 16, true), csInvalidGUIDValue);
  EXPECT_EQ(Dest[0] | Dest[15], 0);
  std::memset(Dest, 7, sizeof Dest);
  EXPECT_EQ(GuidTextToBytes(Braced, Dest, 15, true), csBinaryTruncated);
  EXPECT_EQ(Dest[14], 0);
  EXPECT_EQ(Dest[15], 7);
}

TEST(CRVariantConvertersTest, GuidsToTextAndBytes) {
  char Guid[] = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  TStringHeap Heap;
  TConvertInfo Info;
  Info.StringHeap = &Heap;
  Info.Source = Guid;
  TOut Out;
  Info.Dest = Out.Bytes;
  Info.DestLen = 38;
  EXPECT_EQ(GuidToAStr(Info), csSuccess);
  EXPECT_STREQ(reinterpret_cast<char*>(Out.Bytes), Guid);
  Char Wide[40];
  Info.Dest = Wide;
  Info.DestLen = 10;
  EXPECT_EQ(GuidToWStr(Info), csStringTruncated);
  Info.DestLen = 38;
  EXPECT_EQ(GuidToWStr(Info), csSuccess);
  EXPECT_EQ(StringToUtf8(Wide), Guid);

  TOut Var;
  Info.Dest = Var.Bytes;
  Info.DestLen = 20;
  EXPECT_EQ(GuidToVarBytes(Info), csSuccess);
  EXPECT_EQ(Var.As<uint16_t>(), 16);
  EXPECT_EQ(Var.Bytes[2 + 15], 0xFF);
  Info.DestLen = 8;
  Info.IgnoreConvertErrors = true;
  EXPECT_EQ(GuidToVarBytes(Info), csBinaryTruncated);
  EXPECT_EQ(Var.As<uint16_t>(), 0);
  EXPECT_EQ(Var.Bytes[2 + 7], 0);

  void* Cell = nullptr;
  auto Dispose = ScopeExit([&] { Heap.DisposeBuf(Cell); });
  Info.Dest = &Cell;
  Info.DestLen = 20;
  Info.IgnoreConvertErrors = false;
  EXPECT_EQ(GuidToExtVarBytes(Info), csSuccess);
  EXPECT_EQ(Info.DestLen, 16);
  EXPECT_EQ(static_cast<uint8_t*>(Cell)[0], 16);
  Info.DestLen = 4;
  EXPECT_EQ(GuidToExtVarBytes(Info), csBinaryTruncated);
  Info.IgnoreConvertErrors = true;
  EXPECT_EQ(GuidToExtVarBytes(Info), csBinaryTruncated);
  EXPECT_EQ(Info.DestLen, 4);
  EXPECT_EQ(std::memcmp(Cell, "\x04\0\x00\x11\x22\x33", 6), 0);
}

TEST(CRVariantConvertersTest, VariantPairsAreRegisteredBothWays) {
  TConverterManager Manager;
  TOnDemandConverter* ToVariant = Manager.DetectOnDemandConverter(dtInt8, dtVariant);
  ASSERT_NE(ToVariant, nullptr);
  EXPECT_EQ(ToVariant->PutDataConverter(), &VariantToInt8);
  TOnDemandConverter* FromVariant = Manager.DetectOnDemandConverter(dtVariant, dtCurrency);
  ASSERT_NE(FromVariant, nullptr);
  EXPECT_EQ(FromVariant->GetDataConverter(), &VariantToFloat);
  EXPECT_EQ(FromVariant->PutDataConverter(), &FloatToVariant);
}

} // namespace
} // namespace renovo
