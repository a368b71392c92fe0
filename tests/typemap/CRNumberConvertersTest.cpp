// Tests of the number-source converters: per family a table of (source
// type, value, destination type and room) -> (status, stored value), with
// the edge values of each kind and the ignore-errors switch, the Get-then-Put
// round trip, and the registration of the pairs among number kinds.
#include "typemap/CRNumberConverters.h"

#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "rtl/FMTBcd.h"
#include "rtl/Variants.h"
#include "testing/TestUtils.h"
#include "typemap/CRDataConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace renovo {
namespace {

const TFormatSettings& Point() {
  static const TFormatSettings Settings = [] {
    TFormatSettings S;
    S.DecimalSeparator = u'.';
    return S;
  }();
  return Settings;
}

// A value of any number kind, written from text: decimal digits for the
// integer kinds, dtBCD and dtFMTBCD; a C number ("nan", "-inf") for the
// floating-point kinds; the raw 16-bit number for dtBool.
struct TNumberCell {
  alignas(16) uint8_t Bytes[48] = {};
};

TNumberCell MakeValue(uint16_t Type, const std::string& Text) {
  TNumberCell Cell;
  switch (Type) {
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64: {
    const long long V = std::strtoll(Text.c_str(), nullptr, 10);
    std::memcpy(Cell.Bytes, &V, 8); // little-endian: the low bytes first
    break;
  }
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
  case dtUInt64:
  case dtBool: {
    const unsigned long long V = std::strtoull(Text.c_str(), nullptr, 10);
    std::memcpy(Cell.Bytes, &V, 8);
    break;
  }
  case dtSingle: {
    const float V = std::strtof(Text.c_str(), nullptr);
    std::memcpy(Cell.Bytes, &V, 4);
    break;
  }
  case dtFloat:
  case dtCurrency: {
    const double V = std::strtod(Text.c_str(), nullptr);
    std::memcpy(Cell.Bytes, &V, 8);
    break;
  }
  case dtExtended: {
    const long double V = std::strtold(Text.c_str(), nullptr);
    std::memcpy(Cell.Bytes, &V, 10);
    break;
  }
  case dtBCD: {
    int64_t V = 0;
    (void)TDataConverters::BcdToInt64Value(StrToBcd(Utf8ToString(Text), Point()), V, 0, 0, false);
    std::memcpy(Cell.Bytes, &V, 8);
    break;
  }
  case dtFMTBCD: {
    const TBcd V = StrToBcd(Utf8ToString(Text), Point());
    std::memcpy(Cell.Bytes, &V, sizeof V);
    break;
  }
  }
  return Cell;
}

// The stored value as text, in the forms MakeValue reads.
std::string ValueText(uint16_t Type, const TNumberCell& Cell) {
  char Buf[64];
  switch (Type) {
  case dtInt8:
    return std::to_string(static_cast<int8_t>(Cell.Bytes[0]));
  case dtUInt8:
    return std::to_string(Cell.Bytes[0]);
  case dtInt16:
  case dtBool: {
    int16_t V;
    std::memcpy(&V, Cell.Bytes, 2);
    return std::to_string(V);
  }
  case dtUInt16: {
    uint16_t V;
    std::memcpy(&V, Cell.Bytes, 2);
    return std::to_string(V);
  }
  case dtInt32: {
    int32_t V;
    std::memcpy(&V, Cell.Bytes, 4);
    return std::to_string(V);
  }
  case dtUInt32: {
    uint32_t V;
    std::memcpy(&V, Cell.Bytes, 4);
    return std::to_string(V);
  }
  case dtInt64: {
    int64_t V;
    std::memcpy(&V, Cell.Bytes, 8);
    return std::to_string(V);
  }
  case dtUInt64: {
    uint64_t V;
    std::memcpy(&V, Cell.Bytes, 8);
    return std::to_string(V);
  }
  case dtSingle: {
    float V;
    std::memcpy(&V, Cell.Bytes, 4);
    std::snprintf(Buf, sizeof Buf, "%.9g", static_cast<double>(V));
    return Buf;
  }
  case dtFloat: {
    double V;
    std::memcpy(&V, Cell.Bytes, 8);
    std::snprintf(Buf, sizeof Buf, "%.17g", V);
    return Buf;
  }
  case dtExtended: {
    long double V = 0;
    std::memcpy(&V, Cell.Bytes, 10);
    std::snprintf(Buf, sizeof Buf, "%.20Lg", V);
    return Buf;
  }
  case dtBCD: {
    int64_t V;
    std::memcpy(&V, Cell.Bytes, 8);
    return std::to_string(V) + "e-4";
  }
  case dtFMTBCD: {
    TBcd V;
    std::memcpy(&V, Cell.Bytes, sizeof V);
    try {
      return StringToUtf8(BcdToStr(V, Point()));
    } catch (const EBcdException&) {
      return "malformed"; // the marker a test starts from
    }
  }
  case dtAStr:
    return reinterpret_cast<const char*>(Cell.Bytes);
  case dtWStr:
    return StringToUtf8(reinterpret_cast<const Char*>(Cell.Bytes));
  case dtBytes: {
    std::string Hex;
    for (int I = 0; I < 10; ++I) {
      std::snprintf(Buf, sizeof Buf, "%02X", Cell.Bytes[I]);
      Hex += Buf;
    }
    return Hex;
  }
  }
  return "?";
}

struct TCase {
  uint16_t Source;
  const char* Value;
  uint16_t Dest;
  int32_t DestLen, DestScale;
  bool Ignore;
  TConvertStatus Status;
  const char* Stored; // nullptr: the destination stays as it was
};

// Runs each case with a destination that holds a marker and checks status
// and stored value.
void RunCases(std::initializer_list<TCase> Cases) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.Source << " " << C.Value << " -> " << C.Dest << " len " << C.DestLen
                 << " scale " << C.DestScale << (C.Ignore ? " ignoring" : ""));
    const TConvertProcedure Converter = FindNumberConverter(C.Source, C.Dest);
    ASSERT_NE(Converter, nullptr);
    TNumberCell Source = MakeValue(C.Source, C.Value);
    TNumberCell Dest;
    std::memset(Dest.Bytes, 0x5A, sizeof Dest.Bytes);
    Dest.Bytes[sizeof Dest.Bytes - 1] = 0;
    if (C.Dest == dtWStr)
      Dest.Bytes[sizeof Dest.Bytes - 2] = 0;
    const std::string Before = ValueText(C.Dest, Dest);
    TConvertInfo Info;
    Info.Source = Source.Bytes;
    Info.Dest = Dest.Bytes;
    Info.DestLen = C.DestLen;
    Info.DestScale = C.DestScale;
    Info.IgnoreConvertErrors = C.Ignore;
    EXPECT_EQ(Converter(Info), C.Status);
    EXPECT_EQ(ValueText(C.Dest, Dest), C.Stored ? std::string(C.Stored) : Before);
  }
}

TEST(CRNumberConvertersTest, BoolFamily) {
  RunCases({
      {dtBool, "1", dtInt8, 0, 0, false, csSuccess, "1"},
      {dtBool, "2", dtUInt64, 0, 0, false, csSuccess, "1"},
      {dtBool, "65535", dtInt32, 0, 0, false, csSuccess, "1"}, // any bit is True
      {dtBool, "0", dtInt16, 0, 0, false, csSuccess, "0"},
      {dtBool, "1", dtFloat, 0, 0, false, csSuccess, "1"},
      {dtBool, "1", dtExtended, 0, 0, false, csSuccess, "1"},
      {dtBool, "1", dtBCD, 0, 0, false, csSuccess, "10000e-4"},
      {dtBool, "1", dtFMTBCD, 1, 0, false, csSuccess, "1"},
      {dtBool, "1", dtFMTBCD, 0, 2, false, csSuccess, "1"}, // no precision limit
      {dtBool, "1", dtAStr, 10, 0, false, csSuccess, "True"},
      {dtBool, "0", dtAStr, 4, 0, false, csValueOverflow, nullptr},
      {dtBool, "0", dtAStr, 4, 0, true, csValueOverflow, "Fals"},
      {dtBool, "0", dtWStr, 5, 0, false, csSuccess, "False"},
      {dtBool, "1", dtBytes, 4, 0, false, csSuccess, "010000005A5A5A5A5A5A"},
  });
}

TEST(CRNumberConvertersTest, IntegerFamilies) {
  RunCases({
      // Widening and narrowing, with the bound on the value's side.
      {dtInt8, "-128", dtInt64, 0, 0, false, csSuccess, "-128"},
      {dtUInt8, "255", dtInt16, 0, 0, false, csSuccess, "255"},
      {dtInt16, "300", dtInt8, 0, 0, false, csValueOutOfRange, nullptr},
      {dtInt16, "300", dtInt8, 0, 0, true, csValueOutOfRange, "127"},
      {dtInt16, "-300", dtInt8, 0, 0, true, csValueOutOfRange, "-128"},
      {dtInt8, "-1", dtUInt64, 0, 0, true, csValueOutOfRange, "0"},
      {dtInt32, "-1", dtUInt32, 0, 0, false, csValueOutOfRange, nullptr},
      {dtInt32, "65535", dtUInt16, 0, 0, false, csSuccess, "65535"},
      {dtInt32, "65536", dtUInt16, 0, 0, true, csValueOutOfRange, "65535"},
      {dtUInt32, "4294967295", dtInt32, 0, 0, true, csValueOutOfRange, "2147483647"},
      {dtInt64, "-9223372036854775808", dtInt32, 0, 0, true, csValueOutOfRange, "-2147483648"},
      {dtInt64, "4294967296", dtUInt32, 0, 0, true, csValueOutOfRange, "4294967295"},
      // 2^63 and more: the upper bound, not 0.
      {dtUInt64, "9223372036854775808", dtInt64, 0, 0, true, csValueOutOfRange,
       "9223372036854775807"},
      {dtUInt64, "18446744073709551615", dtInt8, 0, 0, true, csValueOutOfRange, "127"},
      {dtUInt64, "9223372036854775807", dtInt64, 0, 0, false, csSuccess, "9223372036854775807"},
      // Floating point: exact in extended, nearest in the narrower formats.
      {dtInt64, "9223372036854775807", dtExtended, 0, 0, false, csSuccess, "9223372036854775807"},
      {dtUInt64, "18446744073709551615", dtFloat, 0, 0, false, csSuccess, "1.8446744073709552e+19"},
      {dtInt32, "16777217", dtSingle, 0, 0, false, csSuccess, "16777216"},
      // dtBCD: the value times 10 000, within 922 337 203 685 477.
      {dtInt32, "-2147483648", dtBCD, 0, 0, false, csSuccess, "-21474836480000e-4"},
      {dtInt64, "922337203685477", dtBCD, 0, 0, false, csSuccess, "9223372036854770000e-4"},
      {dtInt64, "922337203685478", dtBCD, 0, 0, false, csValueOutOfRange, nullptr},
      {dtInt64, "-922337203685478", dtBCD, 0, 0, true, csValueOutOfRange,
       "-9223372036854770000e-4"},
      {dtUInt64, "18446744073709551615", dtBCD, 0, 0, true, csValueOutOfRange,
       "9223372036854770000e-4"},
      // dtFMTBCD: fitted to the precision, trailing zeros counted.
      {dtInt32, "12300", dtFMTBCD, 0, 0, false, csSuccess, "12300"},
      {dtInt32, "12300", dtFMTBCD, 3, 0, false, csValueOutOfRange, nullptr},
      {dtInt32, "-12300", dtFMTBCD, 3, 0, true, csValueOutOfRange, "-999"},
      {dtInt16, "5", dtFMTBCD, 3, 1, true, csSuccess, "5"},
      {dtUInt64, "18446744073709551615", dtFMTBCD, 20, 0, false, csSuccess, "18446744073709551615"},
      // Boolean, text, bytes.
      {dtInt8, "-1", dtBool, 0, 0, false, csSuccess, "-1"},
      {dtUInt64, "0", dtBool, 0, 0, false, csSuccess, "0"},
      {dtInt32, "-2147483648", dtAStr, 20, 0, false, csSuccess, "-2147483648"},
      {dtUInt64, "18446744073709551615", dtWStr, 20, 0, false, csSuccess, "18446744073709551615"},
      {dtInt32, "12345", dtAStr, 4, 0, false, csValueOverflow, nullptr},
      {dtInt32, "12345", dtAStr, 4, 0, true, csValueOverflow, "1234"},
      {dtInt16, "-2", dtBytes, 4, 0, false, csSuccess, "FEFF00005A5A5A5A5A5A"},
      {dtInt64, "1", dtBytes, 4, 0, false, csBinaryTruncated, nullptr},
      {dtInt64, "1", dtBytes, 4, 0, true, csBinaryTruncated, "010000005A5A5A5A5A5A"},
  });
}

TEST(CRNumberConvertersTest, FloatingPointFamilies) {
  RunCases({
      // To integers: fraction first, then the range; NaN is no number.
      {dtFloat, "1.5", dtInt8, 0, 0, false, csFractionTruncated, nullptr},
      {dtFloat, "1.5", dtInt8, 0, 0, true, csFractionTruncated, "1"},
      {dtFloat, "-1.5", dtInt8, 0, 0, true, csFractionTruncated, "-1"},
      {dtFloat, "1000.5", dtInt8, 0, 0, true, csFractionTruncated, "127"},
      {dtFloat, "1000", dtInt8, 0, 0, true, csValueOutOfRange, "127"},
      {dtFloat, "1e30", dtInt32, 0, 0, false, csValueOutOfRange, nullptr},
      {dtFloat, "1e30", dtInt32, 0, 0, true, csValueOutOfRange, "2147483647"},
      {dtFloat, "-inf", dtInt32, 0, 0, true, csValueOutOfRange, "-2147483648"},
      {dtFloat, "nan", dtInt32, 0, 0, false, csInvalidNumericValue, nullptr},
      {dtFloat, "nan", dtInt32, 0, 0, true, csInvalidNumericValue, "0"},
      {dtSingle, "-3", dtUInt16, 0, 0, true, csValueOutOfRange, "0"},
      {dtSingle, "40000", dtUInt16, 0, 0, false, csSuccess, "40000"},
      {dtExtended, "70000", dtUInt16, 0, 0, true, csValueOutOfRange, "65535"},
      {dtFloat, "-0.5", dtUInt8, 0, 0, true, csFractionTruncated, "0"},
      {dtFloat, "-0.5", dtUInt64, 0, 0, false, csValueOutOfRange, nullptr},
      {dtFloat, "1e19", dtUInt64, 0, 0, false, csSuccess, "10000000000000000000"},
      {dtExtended, "-9223372036854775808", dtInt64, 0, 0, false, csSuccess, "-9223372036854775808"},
      // To Single: the format's own limit; NaN stays NaN.
      {dtFloat, "3.402e38", dtSingle, 0, 0, false, csSuccess, "3.402e+38"},
      {dtFloat, "3.5e38", dtSingle, 0, 0, false, csValueOutOfRange, nullptr},
      {dtFloat, "-3.5e38", dtSingle, 0, 0, true, csValueOutOfRange, "-3.40282347e+38"},
      {dtFloat, "nan", dtSingle, 0, 0, false, csSuccess, "nan"},
      {dtExtended, "1e400", dtFloat, 0, 0, false, csSuccess, "inf"},
      {dtSingle, "0.1", dtFloat, 0, 0, false, csSuccess, "0.10000000149011612"},
      // To dtBCD: eight decimals read, four kept.
      {dtFloat, "1.23456", dtBCD, 0, 0, false, csFractionTruncated, nullptr},
      {dtFloat, "1.23456", dtBCD, 0, 0, true, csFractionTruncated, "12345e-4"},
      {dtFloat, "-1.23456", dtBCD, 0, 0, true, csFractionTruncated, "-12345e-4"},
      {dtSingle, "0.1", dtBCD, 0, 0, false, csSuccess, "1000e-4"},
      {dtCurrency, "1.2345009", dtBCD, 0, 0, false, csSuccess, "12345e-4"},
      {dtCurrency, "1.23451", dtBCD, 0, 0, false, csFractionTruncated, nullptr},
      {dtFloat, "1.25", dtBCD, 0, 1, true, csInvalidValueScale, "12000e-4"},
      {dtFloat, "-1.25", dtBCD, 0, 1, true, csInvalidValueScale, "-12000e-4"},
      {dtFloat, "1e15", dtBCD, 0, 0, true, csValueOutOfRange, "9223372036854770000e-4"},
      {dtFloat, "nan", dtBCD, 0, 0, true, csInvalidNumericValue, "0e-4"},
      // To dtFMTBCD through the number's text; a single shows 7 digits.
      {dtSingle, "0.1", dtFMTBCD, 10, 2, false, csSuccess, "0.1"},
      {dtFloat, "0.1", dtFMTBCD, 10, 2, false, csSuccess, "0.1"},
      {dtFloat, "123.456", dtFMTBCD, 5, 2, true, csInvalidValueScale, "123.45"},
      {dtFloat, "1e300", dtFMTBCD, 0, 0, false, csValueOutOfRange, nullptr},
      {dtFloat, "1e300", dtFMTBCD, 0, 0, true, csValueOutOfRange, "0"},
      {dtFloat, "-inf", dtFMTBCD, 0, 0, true, csValueOutOfRange, "0"},
      // Boolean and text.
      {dtFloat, "-0.0", dtBool, 0, 0, false, csSuccess, "0"},
      {dtFloat, "nan", dtBool, 0, 0, false, csSuccess, "0"},
      {dtExtended, "0.25", dtBool, 0, 0, false, csSuccess, "-1"},
      {dtFloat, "123.456", dtAStr, 4, 0, false, csFractionTruncated, nullptr},
      {dtFloat, "123.456", dtAStr, 4, 0, true, csFractionTruncated, "123."},
      {dtFloat, "123456.7", dtAStr, 4, 0, false, csValueOverflow, nullptr},
      {dtFloat, "nan", dtAStr, 10, 0, false, csSuccess, "NAN"},
      {dtFloat, "-0.0", dtWStr, 10, 0, false, csSuccess, "0"},
      {dtSingle, "0.1", dtWStr, 20, 0, false, csSuccess, "0.1"},
      {dtFloat, "1e-5", dtAStr, 20, 0, false, csSuccess, "1E-5"},
      // Raw bytes.
      {dtExtended, "1", dtBytes, 8, 0, false, csBinaryTruncated, nullptr},
      {dtSingle, "1", dtBytes, 4, 0, false, csSuccess, "0000803F5A5A5A5A5A5A"},
  });
}

TEST(CRNumberConvertersTest, DecimalFamilies) {
  RunCases({
      {dtBCD, "127.9999", dtInt8, 0, 0, false, csFractionTruncated, nullptr},
      {dtBCD, "127.9999", dtInt8, 0, 0, true, csFractionTruncated, "127"},
      {dtBCD, "128", dtInt8, 0, 0, true, csValueOutOfRange, "127"},
      {dtBCD, "-200.5", dtInt8, 0, 0, true, csFractionTruncated, "-128"},
      {dtBCD, "-1", dtUInt32, 0, 0, true, csValueOutOfRange, "0"},
      {dtBCD, "-1", dtUInt64, 0, 0, false, csValueOutOfRange, nullptr},
      {dtBCD, "-922337203685477.5808", dtInt64, 0, 0, true, csFractionTruncated,
       "-922337203685477"},
      {dtBCD, "0.5", dtBool, 0, 0, false, csFractionTruncated, nullptr},
      {dtBCD, "0.5", dtBool, 0, 0, true, csFractionTruncated, "0"},
      {dtBCD, "-2", dtBool, 0, 0, false, csSuccess, "-1"},
      {dtBCD, "1.2345", dtBCD, 0, 2, false, csInvalidValueScale, nullptr},
      {dtBCD, "1.2345", dtBCD, 0, 2, true, csInvalidValueScale, "12300e-4"},
      {dtBCD, "-1.2345", dtBCD, 0, 2, true, csInvalidValueScale, "-12300e-4"},
      {dtBCD, "1.2345", dtBCD, 0, 0, false, csSuccess, "12345e-4"},
      {dtBCD, "0.0001", dtFMTBCD, 0, 0, false, csSuccess, "0.0001"},
      {dtBCD, "-0.05", dtFMTBCD, 3, 2, false, csSuccess, "-0.05"},
      {dtBCD, "123.45", dtFMTBCD, 4, 2, true, csValueOutOfRange, "99.99"},
      {dtBCD, "12.5", dtFloat, 0, 0, false, csSuccess, "12.5"},
      {dtBCD, "12.5", dtAStr, 2, 0, false, csFractionTruncated, nullptr},
      {dtBCD, "12.5", dtAStr, 2, 0, true, csFractionTruncated, "12"},
      {dtBCD, "123.5", dtAStr, 2, 0, true, csValueOverflow, "12"},
      {dtBCD, "-0.25", dtAStr, 10, 0, false, csSuccess, "-0.25"},
      {dtBCD, "7", dtWStr, 10, 0, false, csSuccess, "7"},
      {dtBCD, "1", dtVarBytes, 4, 0, false, csBinaryTruncated, nullptr},
      // A 64-digit decimal and the kinds it does not fit.
      {dtFMTBCD, "1234567890123456789012345678901234567890123456789012345678901234", dtInt64, 0, 0,
       true, csValueOutOfRange, "9223372036854775807"},
      {dtFMTBCD, "-123456789012345678901234567890", dtInt64, 0, 0, true, csValueOutOfRange,
       "-9223372036854775808"},
      {dtFMTBCD, "-1", dtUInt64, 0, 0, true, csValueOutOfRange, "0"},
      {dtFMTBCD, "18446744073709551615", dtUInt64, 0, 0, false, csSuccess, "18446744073709551615"},
      {dtFMTBCD, "2.5", dtInt16, 0, 0, true, csFractionTruncated, "2"},
      {dtFMTBCD, "1.23456", dtBCD, 0, 0, true, csFractionTruncated, "12345e-4"},
      {dtFMTBCD, "1e20", dtBCD, 0, 0, false, csValueOutOfRange, "9223372036854775807e-4"},
      {dtFMTBCD, "123.456", dtFMTBCD, 5, 2, false, csInvalidValueScale, nullptr},
      {dtFMTBCD, "-123.4", dtFMTBCD, 3, 1, true, csValueOutOfRange, "-99.9"},
      {dtFMTBCD, "0.125", dtFloat, 0, 0, false, csSuccess, "0.125"},
      {dtFMTBCD, "-0.5", dtBool, 0, 0, true, csFractionTruncated, "0"},
      {dtFMTBCD, "123.45", dtAStr, 4, 0, false, csFractionTruncated, nullptr},
      {dtFMTBCD, "-123.45", dtWStr, 10, 0, false, csSuccess, "-123.45"},
  });
}

// A number into a Variant keeps its own kind: the integer kinds their typed
// Variants, the floating-point and decimal kinds a double.
TEST(CRNumberConvertersTest, NumbersBecomeVariantsOfTheirKind) {
  struct Case {
    uint16_t Source;
    const char* Value;
    TVarType Type;
    const char* Text;
  };
  const Case Cases[] = {
      {dtInt8, "-128", varShortInt, "-128"},
      {dtUInt8, "255", varByte, "255"},
      {dtInt16, "-32768", varSmallint, "-32768"},
      {dtUInt16, "65535", varWord, "65535"},
      {dtInt32, "-2147483648", varInteger, "-2147483648"},
      {dtUInt32, "4294967295", varLongWord, "4294967295"},
      {dtInt64, "-9223372036854775808", varInt64, "-9223372036854775808"},
      {dtUInt64, "18446744073709551615", varUInt64, "18446744073709551615"},
      {dtBool, "2", varBoolean, "True"},
      {dtFloat, "2.5", varDouble, "2.5"},
      {dtSingle, "0.5", varDouble, "0.5"},
      {dtBCD, "-12.5", varDouble, "-12.5"},
      {dtFMTBCD, "0.125", varDouble, "0.125"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Source << " " << C.Value);
    TNumberCell Source = MakeValue(C.Source, C.Value);
    TVariantObject* Obj = nullptr; // the converter makes the object
    TConvertInfo Info;
    Info.Source = Source.Bytes;
    Info.Dest = &Obj;
    EXPECT_EQ(FindNumberConverter(C.Source, dtVariant)(Info), csSuccess);
    ASSERT_NE(Obj, nullptr);
    EXPECT_EQ(Obj->Value().VType(), C.Type);
    EXPECT_EQ(StringToUtf8(VarToStr(Obj->Value())), C.Text);
    Obj->Release();
  }
}

// What a Get converter reads, its Put converter writes back.
TEST(CRNumberConvertersTest, GetThenPutRoundTrips) {
  struct Case {
    uint16_t Stored, Presented;
    const char* Value;
  };
  const Case Cases[] = {
      {dtInt32, dtFloat, "-123456"},
      {dtInt64, dtFMTBCD, "-9223372036854775808"},
      {dtUInt64, dtFMTBCD, "18446744073709551615"},
      {dtBCD, dtFMTBCD, "-0.0005"},
      {dtBCD, dtCurrency, "12.3456"},
      {dtFMTBCD, dtBCD, "922337203685477.5807"},
      {dtSingle, dtFMTBCD, "0.1"},
      {dtBool, dtInt8, "65535"},
      {dtInt16, dtBool, "0"},
      {dtUInt8, dtInt8, "127"},
  };
  TConverterManager Manager;
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Stored << " <-> " << C.Presented << " " << C.Value);
    TOnDemandConverter* Converter = Manager.DetectOnDemandConverter(C.Stored, C.Presented);
    ASSERT_NE(Converter, nullptr);
    TNumberCell Stored = MakeValue(C.Stored, C.Value), Presented, Back;
    TConvertInfo Get;
    Get.Source = Stored.Bytes;
    Get.Dest = Presented.Bytes;
    ASSERT_EQ(Converter->GetDataConverter()(Get), csSuccess);
    TConvertInfo Put;
    Put.Source = Presented.Bytes;
    Put.Dest = Back.Bytes;
    ASSERT_EQ(Converter->PutDataConverter()(Put), csSuccess);
    EXPECT_EQ(ValueText(C.Stored, Back), ValueText(C.Stored, Stored));
  }
}

TEST(CRNumberConvertersTest, PairsAmongNumberKindsAreRegistered) {
  TConverterManager Manager;
  // 13 kinds to 14 others, the decimal kinds to all 15; the 8-byte copies
  // between dtFloat and dtCurrency and the blob references come from the
  // copy converters, and each number kind pairs with dtVariant both ways.
  // The other families bring the shared registration to its whole, which
  // the converter matrix test walks pair by pair.
  EXPECT_EQ(Manager.OnDemandConverters().Count(), 647);
  TOnDemandConverter* BoolToInt8 = Manager.DetectOnDemandConverter(dtBool, dtInt8);
  ASSERT_NE(BoolToInt8, nullptr);
  EXPECT_EQ(BoolToInt8->GetDataConverter(), &TDataConverters::BoolToInt8);
  EXPECT_EQ(BoolToInt8->PutDataConverter(), &TDataConverters::Int8ToBool);
  TOnDemandConverter* CurrencyToBcd = Manager.DetectOnDemandConverter(dtCurrency, dtBCD);
  EXPECT_EQ(CurrencyToBcd->GetDataConverter(), &TDataConverters::CurrencyToBCD);
  EXPECT_EQ(CurrencyToBcd->PutDataConverter(), &TDataConverters::BCDToFloat);
  EXPECT_EQ(CurrencyToBcd->CalcLength(), &TSizeConverters::Size0);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtInt8, dtCurrency)->GetDataConverter(),
            &TDataConverters::Int8ToFloat);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtCurrency, dtBool)->PutDataConverter(),
            &TDataConverters::BoolToFloat);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtFMTBCD, dtBCD)->CalcScale(),
            &TSizeConverters::CopySize);
  EXPECT_EQ(Manager.DetectOnDemandConverter(dtInt8, dtInt8), nullptr);
  EXPECT_NE(Manager.DetectOnDemandConverter(dtBCD, dtBCD), nullptr);
}

} // namespace
} // namespace renovo
