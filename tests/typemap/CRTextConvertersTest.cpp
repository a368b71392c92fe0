// Tests of the text converters: integer, number, decimal, Boolean and GUID
// text (refused text leaves the destination alone), text between the kinds
// and widths, dates, memos, bytes and Variants.
#include "typemap/CRTextConverters.h"

#include "core/Blobs.h"
#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/typemap/ConverterTestOut.h"

namespace renovo {
namespace {

using namespace TDataConverters;

TConvertStatus FromText(TConvertProcedure Converter, const char* Text, void* Dest,
                        bool Ignore = false, int32_t DestLen = 0, int32_t DestScale = 0) {
  TConvertInfo Info;
  Info.Source = const_cast<char*>(Text);
  Info.Dest = Dest;
  Info.DestLen = DestLen;
  Info.DestScale = DestScale;
  Info.IgnoreConvertErrors = Ignore;
  return Converter(Info);
}

TEST(CRTextConvertersTest, IntegerText) {
  struct TCase {
    TConvertProcedure Converter;
    const char* Text;
    TConvertStatus Status;
    int64_t Stored; // with errors ignored
  } Cases[] = {
      {AStrToInt32, " 42\t", csSuccess, 42},
      {AStrToInt32, "+42", csSuccess, 42},
      {AStrToInt32, "42abc", csInvalidIntegerValue, 0},
      {AStrToInt32, "4 2", csInvalidIntegerValue, 0},
      {AStrToInt32, "", csInvalidIntegerValue, 0},
      {AStrToInt32, "$FF", csSuccess, 255},
      {AStrToInt32, "0xff", csSuccess, 255},
      {AStrToInt32, "xFF", csSuccess, 255},
      {AStrToInt32, "-$10", csSuccess, -16},
      {AStrToInt64, "$FFFFFFFFFFFFFFFF", csSuccess, -1},
      {AStrToInt64, "$1FFFFFFFFFFFFFFFF", csInvalidIntegerValue, 0},
      {AStrToInt64, "9223372036854775807", csSuccess, INT64_MAX},
      {AStrToInt64, "-9223372036854775808", csSuccess, INT64_MIN},
      {AStrToInt64, "9223372036854775808", csValueOutOfRange, 0},
      {AStrToInt32, "2.5", csFractionTruncated, 2},
      {AStrToInt32, "-2.5", csFractionTruncated, -2},
      {AStrToInt8, "3.7", csFractionTruncated, 3},
      {AStrToInt8, "300", csValueOutOfRange, 127},
      {AStrToInt8, "1e30", csValueOutOfRange, 0},
      {AStrToUInt64, "-1", csValueOutOfRange, 0},
      {AStrToUInt64, "-0", csSuccess, 0},
      {AStrToUInt64, "18446744073709551616", csValueOutOfRange, 0},
      {AStrToUInt64, "00000000000000000000042", csSuccess, 42},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TOut Out;
    EXPECT_EQ(FromText(C.Converter, C.Text, Out.Bytes), C.Status);
    if (C.Status != csSuccess) {
      EXPECT_TRUE(Out.Untouched());
    }
    TOut Ignored;
    std::memset(Ignored.Bytes, 0, sizeof Ignored.Bytes);
    EXPECT_EQ(FromText(C.Converter, C.Text, Ignored.Bytes, true), C.Status);
    int64_t Got = Ignored.As<int64_t>();
    if (C.Converter == AStrToInt8)
      Got = Ignored.As<int8_t>();
    else if (C.Converter == AStrToInt32)
      Got = Ignored.As<int32_t>();
    EXPECT_EQ(Got, C.Stored);
  }
  // UTF-16 text takes the same rules; 8-bit text beyond ASCII is no integer.
  TOut Wide;
  TConvertInfo W;
  const Char WideText[] = u" -$10 ";
  W.Source = const_cast<Char*>(WideText);
  W.Dest = Wide.Bytes;
  EXPECT_EQ(WStrToInt32(W), csSuccess);
  EXPECT_EQ(Wide.As<int32_t>(), -16);
  TOut High;
  EXPECT_EQ(FromText(AStrToInt32, "4\xB2", High.Bytes), csInvalidIntegerValue);
  EXPECT_TRUE(High.Untouched());

  // The fraction counts first; ignoring, the range then wins.
  TOut I8;
  EXPECT_EQ(FromText(AStrToInt8, "300.5", I8.Bytes), csFractionTruncated);
  EXPECT_TRUE(I8.Untouched());
  EXPECT_EQ(FromText(AStrToInt8, "300.5", I8.Bytes, true), csValueOutOfRange);
  EXPECT_EQ(I8.As<int8_t>(), 127);
  TOut U;
  EXPECT_EQ(FromText(AStrToUInt64, "$FFFFFFFFFFFFFFFF", U.Bytes), csSuccess);
  EXPECT_EQ(U.As<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(FromText(AStrToUInt64, "18446744073709551615", U.Bytes), csSuccess);
  EXPECT_EQ(U.As<uint64_t>(), UINT64_MAX);
}

TEST(CRTextConvertersTest, NumberDecimalBooleanAndGuidText) {
  TOut Out;
  EXPECT_EQ(FromText(AStrToFloat, "1.5e3", Out.Bytes), csSuccess);
  EXPECT_EQ(Out.As<double>(), 1500);
  TOut Refused;
  EXPECT_EQ(FromText(AStrToFloat, "1,5", Refused.Bytes), csInvalidNumericValue);
  EXPECT_TRUE(Refused.Untouched());
  EXPECT_EQ(FromText(AStrToSingle, "3.5E38", Out.Bytes, true), csValueOutOfRange);

  // Decimal text with no digit is no number; a lone zero is.
  for (const char* NoDigit : {"", "+", "-", "   "}) {
    SCOPED_TRACE(NoDigit);
    TOut D;
    EXPECT_EQ(FromText(AStrToBCD, NoDigit, D.Bytes), csInvalidNumericValue);
    EXPECT_TRUE(D.Untouched());
    EXPECT_EQ(FromText(AStrToFMTBCD, NoDigit, D.Bytes), csInvalidNumericValue);
  }
  EXPECT_EQ(FromText(AStrToBCD, "0", Out.Bytes), csSuccess);
  EXPECT_EQ(Out.As<int64_t>(), 0);
  EXPECT_EQ(FromText(AStrToBCD, "12.5", Out.Bytes), csSuccess);
  EXPECT_EQ(Out.As<int64_t>(), 125000);
  // Sixty-five significant digits: the last fraction digit is dropped.
  const std::string Long = "1." + std::string(63, '0') + "1";
  TOut F;
  EXPECT_EQ(FromText(AStrToFMTBCD, Long.c_str(), F.Bytes), csFractionTruncated);
  EXPECT_TRUE(F.Untouched());
  EXPECT_EQ(FromText(AStrToFMTBCD, Long.c_str(), F.Bytes, true), csFractionTruncated);
  EXPECT_EQ(BcdToStr(F.As<TBcd>()), String(u"1"));

  struct TBoolCase {
    const char* Text;
    TConvertStatus Status;
    int16_t Stored;
  } Bools[] = {{"TRUE", csSuccess, -1},          {"true", csSuccess, -1}, {"-1", csSuccess, -1},
               {"0.5", csSuccess, -1},           {"0.0", csSuccess, 0},   {"false", csSuccess, 0},
               {"yes", csInvalidBooleanValue, 0}};
  for (const TBoolCase& C : Bools) {
    SCOPED_TRACE(C.Text);
    TOut B;
    EXPECT_EQ(FromText(AStrToBool, C.Text, B.Bytes, true), C.Status);
    EXPECT_EQ(B.As<int16_t>(), C.Stored);
  }

  EXPECT_EQ(FromText(AStrToGuid, " 0001a203-0405-0607-0809-0A0B0C0D0E0F ", Out.Bytes), csSuccess);
  EXPECT_STREQ(Out.Text(), "{0001a203-0405-0607-0809-0A0B0C0D0E0F}");
  TOut G;
  EXPECT_EQ(FromText(AStrToGuid, "000102030405060708090A0B0C0D0E0F", G.Bytes), csInvalidGUIDValue);
  EXPECT_TRUE(G.Untouched());
  EXPECT_EQ(FromText(AStrToGuid, "x", G.Bytes, true), csInvalidGUIDValue);
  EXPECT_STREQ(G.Text(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(CRTextConvertersTest, TextBetweenKindsAndWidths) {
  TOut Out;
  TConvertInfo Info;
  Info.Source = const_cast<char*>("abcdefghij");
  Info.Dest = Out.Bytes;
  Info.DestLen = 6;
  EXPECT_EQ(AStrToAStr(Info), csStringTruncated);
  EXPECT_TRUE(Out.Untouched());
  Info.IgnoreConvertErrors = true;
  EXPECT_EQ(AStrToAStr(Info), csStringTruncated);
  EXPECT_STREQ(Out.Text(), "abcdef");
  EXPECT_EQ(Info.DestLen, 6);

  const Char Wide[] = u"AB";
  TConvertInfo W;
  W.Source = const_cast<Char*>(Wide);
  W.Dest = Out.Bytes;
  W.DestLen = 10;
  EXPECT_EQ(WStrToBytes(W), csSuccess);
  EXPECT_EQ(W.SourceLen, 4);
  EXPECT_EQ(std::memcmp(Out.Bytes, "A\0B\0\0\0", 6), 0);

  TStringHeap Heap;
  void* Cell = nullptr;
  auto Free = ScopeExit([&] { Heap.DisposeBuf(Cell); });
  TConvertInfo E;
  E.Source = const_cast<char*>("hello");
  E.Dest = &Cell;
  E.DestLen = 20;
  E.StringHeap = &Heap;
  EXPECT_EQ(AStrToExtWStr(E), csSuccess);
  EXPECT_EQ(String(static_cast<const Char*>(Cell)), String(u"hello"));
  TOut Back;
  E.Source = &Cell;
  E.Dest = Back.Bytes;
  E.DestLen = 20;
  EXPECT_EQ(ExtWStrToAStr(E), csSuccess);
  EXPECT_STREQ(Back.Text(), "hello");
}

TEST(CRTextConvertersTest, TextIntoDatesMemosAndVariants) {
  TOut Out;
  TConvertInfo Info;
  Info.Source = const_cast<char*>("no date");
  Info.Dest = Out.Bytes;
  EXPECT_EQ(AStrToDateTime(Info), csInvalidDateTimeValue);
  EXPECT_TRUE(Out.Untouched());
  Info.IgnoreConvertErrors = true;
  EXPECT_EQ(AStrToDateTime(Info), csInvalidDateTimeValue);
  EXPECT_EQ(Out.As<double>(), double(DateDelta) * MSecsPerDay);
  EXPECT_EQ(AStrToSQLTimeStamp(Info), csInvalidDateTimeValue);
  EXPECT_EQ(Out.As<TSQLTimeStamp>().Year, 1899);
  Info.Source = const_cast<char*>("2021-03-04");
  Info.Format = u"yyyy-mm-dd";
  Info.IgnoreConvertErrors = false;
  EXPECT_EQ(AStrToDate(Info), csSuccess);
  EXPECT_EQ(Out.As<int32_t>(), DayNumber(2021, 3, 4));

  TBlob* Memo = new TBlob(false);
  auto Release = ScopeExit([&] { Memo->Release(); });
  TConvertInfo M;
  M.Source = const_cast<char*>("0123456789");
  M.Dest = &Memo;
  EXPECT_EQ(AStrToMemo(M), csSuccess);
  EXPECT_EQ(Memo->GetSize(), 10u);
  M.DestLen = 4;
  EXPECT_EQ(AStrToMemo(M), csStringTruncated);
  EXPECT_EQ(Memo->GetSize(), 10u);

  TVariantObject* Obj = nullptr;
  TConvertInfo V;
  const Char Empty[] = u"";
  V.Source = const_cast<Char*>(Empty);
  V.Dest = &Obj;
  EXPECT_EQ(WStrToVariant(V), csSuccess);
  ASSERT_NE(Obj, nullptr);
  auto ReleaseObj = ScopeExit([&] { Obj->Release(); });
  EXPECT_EQ(Obj->Value().VType(), varOleStr);
  EXPECT_EQ(V.SourceLen, 0);
}

} // namespace
} // namespace renovo
