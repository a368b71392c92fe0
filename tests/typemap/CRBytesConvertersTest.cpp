// Tests of the byte-string converters: images of fixed-size values (refused
// images leave the destination alone, short ones with the switch land on
// zeros), characters, copies into byte kinds with long length prefixes,
// byte-array Variants and GUID text.
#include "typemap/CRBytesConverters.h"

#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/typemap/ConverterTestOut.h"

namespace renovo {
namespace {

using namespace TDataConverters;

// A dtVarBytes value: the unsigned 16-bit count, then the bytes.
std::vector<uint8_t> VarBytes(const std::vector<uint8_t>& Bytes) {
  std::vector<uint8_t> V(2 + Bytes.size());
  const uint16_t Count = static_cast<uint16_t>(Bytes.size());
  std::memcpy(V.data(), &Count, 2);
  std::memcpy(V.data() + 2, Bytes.data(), Bytes.size());
  return V;
}

TConvertStatus FromBytes(TConvertProcedure Converter, const std::vector<uint8_t>& Source,
                         void* Dest, bool Ignore = false, int32_t DestLen = 0,
                         int32_t SourceOffset = 0, int32_t DestOffset = 0,
                         TStringHeap* Heap = nullptr) {
  TConvertInfo Info;
  Info.Source = const_cast<uint8_t*>(Source.data());
  Info.SourceLen = static_cast<int32_t>(Source.size());
  Info.SourceOffset = SourceOffset;
  Info.Dest = Dest;
  Info.DestLen = DestLen;
  Info.DestOffset = DestOffset;
  Info.IgnoreConvertErrors = Ignore;
  Info.StringHeap = Heap;
  return Converter(Info);
}

TEST(CRBytesConvertersTest, ImagesOfFixedSizeValues) {
  const std::vector<uint8_t> Three = {1, 2, 3};
  TOut Out;
  EXPECT_EQ(FromBytes(BytesToInt32, Three, Out.Bytes), csInvalidBinaryValue);
  EXPECT_TRUE(Out.Untouched());
  // With the switch the short image lands on zeros, not on old bytes.
  EXPECT_EQ(FromBytes(BytesToInt32, Three, Out.Bytes, true), csInvalidBinaryValue);
  EXPECT_EQ(Out.As<int32_t>(), 0x030201);
  EXPECT_EQ(FromBytes(VarBytesToInt16, VarBytes({0x34, 0x12}), Out.Bytes), csSuccess);
  EXPECT_EQ(Out.As<int16_t>(), 0x1234);

  struct TCase {
    TConvertProcedure Converter;
    std::vector<uint8_t> Source;
    bool Ignore;
    TConvertStatus Status;
    int32_t Stored; // 0x5A5A5A5A: untouched
  } Cases[] = {
      {BytesToBool, {0, 1}, false, csSuccess, 0x5A5AFFFF},
      {BytesToBool, {5}, true, csInvalidBinaryValue, 0x5A5AFFFF},
      {BytesToBool, {0}, true, csInvalidBinaryValue, 0x5A5A0000},
      {BytesToBool, {0, 0, 0}, false, csInvalidBinaryValue, 0x5A5A5A5A},
      {BytesToDate, {0xFB, 0xFF, 0xFF, 0xFF}, false, csInvalidDateTimeValue, 0x5A5A5A5A},
      {BytesToDate, {0xFB, 0xFF, 0xFF, 0xFF}, true, csInvalidDateTimeValue, DateDelta},
      {BytesToDate, {0, 0, 0, 0}, false, csSuccess, 0},
      {BytesToTime, {0xFF, 0xFF, 0xFF, 0xFF}, true, csInvalidDateTimeValue, 0},
      {BytesToTime, {0xFF, 0xFF, 0xFF}, true, csInvalidBinaryValue, 0xFFFFFF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Source));
    TOut Fresh;
    EXPECT_EQ(FromBytes(C.Converter, C.Source, Fresh.Bytes, C.Ignore), C.Status);
    EXPECT_EQ(Fresh.As<int32_t>(), C.Stored);
  }

  const double Zero = double(DateDelta) * MSecsPerDay;
  const double Negative = -5;
  std::vector<uint8_t> Image(8);
  std::memcpy(Image.data(), &Negative, 8);
  TOut D;
  EXPECT_EQ(FromBytes(BytesToDateTime, Image, D.Bytes), csInvalidDateTimeValue);
  EXPECT_TRUE(D.Untouched());
  EXPECT_EQ(FromBytes(BytesToDateTime, Image, D.Bytes, true), csInvalidDateTimeValue);
  EXPECT_EQ(D.As<double>(), Zero);
  Image.resize(5);
  EXPECT_EQ(FromBytes(BytesToDateTime, Image, D.Bytes, true), csInvalidBinaryValue);
  EXPECT_EQ(D.As<double>(), Zero);

  TSQLTimeStamp TS;
  TS.Year = 2021;
  TS.Month = 4;
  TS.Day = 31;
  std::vector<uint8_t> Stamp(16);
  std::memcpy(Stamp.data(), &TS, 16);
  TOut S;
  EXPECT_EQ(FromBytes(BytesToSQLTimeStamp, Stamp, S.Bytes), csInvalidSQLTimeStampValue);
  EXPECT_TRUE(S.Untouched());
  EXPECT_EQ(FromBytes(BytesToSQLTimeStamp, Stamp, S.Bytes, true), csInvalidSQLTimeStampValue);
  EXPECT_EQ(S.As<TSQLTimeStamp>().Year, 1899);
}

TEST(CRBytesConvertersTest, BytesAsCharacters) {
  const std::vector<uint8_t> Abc = {'A', 'B', 'C', 0, 0, 0};
  TOut Out;
  TConvertInfo Info;
  Info.Source = const_cast<uint8_t*>(Abc.data());
  Info.SourceLen = 6;
  Info.Dest = Out.Bytes;
  Info.DestLen = 10;
  EXPECT_EQ(BytesToAStr(Info), csSuccess);
  EXPECT_STREQ(Out.Text(), "ABC");
  EXPECT_EQ(Info.SourceLen, 3);
  TOut Short;
  EXPECT_EQ(FromBytes(BytesToAStr, Abc, Short.Bytes, false, 2), csStringTruncated);
  EXPECT_TRUE(Short.Untouched());
  EXPECT_EQ(FromBytes(BytesToAStr, Abc, Short.Bytes, true, 2), csStringTruncated);
  EXPECT_STREQ(Short.Text(), "AB");
  // Pairs of bytes are UTF-16 code units; an odd last byte is dropped.
  EXPECT_EQ(FromBytes(VarBytesToWStr, VarBytes({'x', 0, 'y', 0, 'z'}), Out.Bytes, false, 10),
            csSuccess);
  EXPECT_EQ(String(reinterpret_cast<const Char*>(Out.Bytes)), String(u"xy"));
}

TEST(CRBytesConvertersTest, CopiesHonourLongPrefixes) {
  TOut Out;
  const std::vector<uint8_t> Six = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(FromBytes(BytesToVarBytes, Six, Out.Bytes, false, 10, 2), csSuccess);
  EXPECT_EQ(Out.As<uint16_t>(), 4);
  EXPECT_EQ(Out.Bytes[2], 3);
  TOut Fixed;
  EXPECT_EQ(FromBytes(BytesToBytes, {7, 8, 9}, Fixed.Bytes, false, 5), csSuccess);
  EXPECT_EQ(std::memcmp(Fixed.Bytes, "\x07\x08\x09\0\0\x5A", 6), 0);

  // A prefix above 32 767 is a count, not a negative number.
  std::vector<uint8_t> Long(40000);
  for (size_t I = 0; I < Long.size(); ++I)
    Long[I] = static_cast<uint8_t>(I * 7);
  const std::vector<uint8_t> Source = VarBytes(Long);
  TStringHeap Heap;
  void* Cell = nullptr;
  auto Free = ScopeExit([&] {
    if (Cell)
      Heap.DisposeBuf(Cell);
  });
  TConvertInfo Info;
  Info.Source = const_cast<uint8_t*>(Source.data());
  Info.Dest = &Cell;
  Info.DestLen = 65535;
  Info.StringHeap = &Heap;
  EXPECT_EQ(VarBytesToExtVarBytes(Info), csSuccess);
  EXPECT_EQ(Info.SourceLen, 40000);
  EXPECT_EQ(Info.DestLen, 40000);
  ASSERT_NE(Cell, nullptr);
  EXPECT_EQ(std::memcmp(Cell, Source.data(), Source.size()), 0);
  // And back from the heap buffer into a record's dtVarBytes.
  std::vector<uint8_t> Back(2 + 40000, 0x5A);
  Info.Source = &Cell;
  Info.Dest = Back.data();
  Info.DestLen = 40000;
  EXPECT_EQ(ExtVarBytesToVarBytes(Info), csSuccess);
  EXPECT_EQ(Back, Source);
  Info.DestLen = 39999;
  EXPECT_EQ(ExtVarBytesToBytes(Info), csBinaryTruncated);
  TOut Variantless;
  TVariantObject* Obj = nullptr;
  Info.Dest = &Obj;
  Info.SourceOffset = 39997;
  EXPECT_EQ(ExtVarBytesToVariant(Info), csSuccess);
  ASSERT_NE(Obj, nullptr);
  auto Release = ScopeExit([&] { Obj->Release(); });
  EXPECT_EQ(VarArrayHighBound(Obj->Value(), 1), 2);
  EXPECT_EQ(Obj->Value().VType(), varArray | varByte);
  EXPECT_EQ(VarArrayGet(Obj->Value(), 2).AsInt64(), Long[39999]);
}

TEST(CRBytesConvertersTest, SixteenBytesAsGuidText) {
  std::vector<uint8_t> Sixteen(16);
  for (int I = 0; I < 16; ++I)
    Sixteen[I] = static_cast<uint8_t>(I == 15 ? 0xAF : I);
  TOut Out;
  EXPECT_EQ(FromBytes(BytesToGuid, Sixteen, Out.Bytes), csSuccess);
  EXPECT_STREQ(Out.Text(), "{00010203-0405-0607-0809-0A0B0C0D0EAF}");
  Sixteen.pop_back();
  TOut Bad;
  EXPECT_EQ(FromBytes(BytesToGuid, Sixteen, Bad.Bytes), csInvalidGUIDValue);
  EXPECT_TRUE(Bad.Untouched());
  EXPECT_EQ(FromBytes(VarBytesToGuid, VarBytes(Sixteen), Bad.Bytes, true), csInvalidGUIDValue);
  EXPECT_STREQ(Bad.Text(), "{00000000-0000-0000-0000-000000000000}");
}

} // namespace
} // namespace renovo
