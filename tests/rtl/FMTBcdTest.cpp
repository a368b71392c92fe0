// Tests of TBcd: text round trips with the packed layout, the digit limits,
// comparison and the conversions to floating point, integers and Currency.
#include "rtl/FMTBcd.h"

#include "testing/TestUtils.h"

#include <cmath>
#include <limits>

namespace renovo {
namespace {

TEST(FMTBcdTest, TextRoundTripsAndLayout) {
  struct Case {
    const char16_t* Text;
    const char16_t* Back;
    int Precision, Places;
    bool Negative;
    std::vector<uint8_t> Fraction; // leading bytes
  };
  const String Nines64(64, u'9'), MinusNines64 = u"-" + Nines64;
  const Case Cases[] = {
      {u"123.45", u"123.45", 5, 2, false, {0x12, 0x34, 0x50}},
      {u"12345", u"12345", 5, 0, false, {0x12, 0x34, 0x50}}, // odd count: last low half 0
      {u"1.2345", u"1.2345", 5, 4, false, {0x12, 0x34, 0x50}},
      {u"-0.001", u"-0.001", 3, 3, true, {0x00, 0x10}}, // zeros after the point take places
      {u"1234", u"1234", 4, 0, false, {0x12, 0x34, 0x00}},
      {u"-1.23", u"-1.23", 3, 2, true, {0x12, 0x30}},
      {u"-0.5", u"-0.5", 1, 1, true, {0x50}},
      {u"1.50", u"1.5", 3, 2, false, {0x15, 0x00}}, // stored trailing zero, dropped in text
      {u"007", u"7", 1, 0, false, {0x70}},
      {u" +8 ", u"8", 1, 0, false, {0x80}},
      {u"1.5E3", u"1500", 4, 0, false, {0x15, 0x00}},
      {u"12e-5", u"0.00012", 5, 5, false, {0x00, 0x01, 0x20}},
      {u"0.00012e2", u"0.012", 3, 3, false, {0x01, 0x20}},
      {u"0.0E99", u"0", 1, 0, false, {0x00}},
      {u"0.00", u"0", 2, 2, false, {0x00}},
      {u"-0.0", u"0", 1, 1, false, {0x00}}, // no negative zero
      {u"", u"0", 10, 2, false, {0x00}},    // no digit and no separator
      {u"-", u"0", 10, 2, false, {0x00}},
      {u"000", u"0", 10, 2, false, {0x00}},
      {Nines64.c_str(), Nines64.c_str(), 64, 0, false, {0x99, 0x99}},
      {MinusNines64.c_str(), MinusNines64.c_str(), 64, 0, true, {0x99, 0x99}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    const TBcd B = StrToBcd(C.Text);
    EXPECT_EQ(B.Precision, C.Precision);
    EXPECT_EQ(BcdScale(B), C.Places);
    EXPECT_EQ(IsBcdNegative(B), C.Negative);
    for (size_t I = 0; I < C.Fraction.size(); ++I)
      EXPECT_EQ(B.Fraction[I], C.Fraction[I]) << "byte " << I;
    EXPECT_EQ(BcdToStr(B), C.Back);
    EXPECT_EQ(BcdCompare(StrToBcd(BcdToStr(B)), B), 0);
  }
  TFormatSettings Comma;
  Comma.DecimalSeparator = u',';
  EXPECT_EQ(BcdToStr(StrToBcd(u"-1,25", Comma), Comma), u"-1,25");
  EXPECT_EQ(BcdToStr(NullBcd), u"0");
}

TEST(FMTBcdTest, DigitLimits) {
  // A 65th integer digit overflows; fraction digits past the limit are dropped.
  ExpectThrowsWithMessage<EBcdOverflowException>([] { StrToBcd(String(65, u'1')); },
                                                 u"BCD overflow");
  ExpectThrowsWithMessage<EBcdOverflowException>([] { StrToBcd(u"1E64"); }, u"BCD overflow");
  // Leading zeros, also those after the point, are not among the 64 digits.
  const String OneE63 = u"1" + String(63, u'0');
  EXPECT_EQ(BcdToStr(StrToBcd(String(100, u'0') + OneE63)), OneE63);
  EXPECT_EQ(BcdToStr(StrToBcd(u"0.00000000001E70")), u"1" + String(59, u'0'));
  EXPECT_EQ(StrToBcd(u"0.00000000001E74").Precision, 64);
  ExpectThrowsWithMessage<EBcdOverflowException>([] { StrToBcd(u"0.00000000001E75"); },
                                                 u"BCD overflow");
  const TBcd Long = StrToBcd(u"1." + String(70, u'2'));
  EXPECT_EQ(Long.Precision, 64);
  EXPECT_EQ(BcdToStr(Long), u"1." + String(63, u'2'));
  const TBcd Fraction = StrToBcd(u"0." + String(70, u'3'));
  EXPECT_EQ(BcdScale(Fraction), 63); // the places field holds at most 63
  TBcd Bad = StrToBcd(u"12");
  Bad.SignSpecialPlaces = 5; // more places than digits
  ExpectThrowsWithMessage<EBcdOverflowException>([&] { BcdToStr(Bad); }, u"BCD overflow");
  for (const char16_t* Text : {u"abc", u"1.2.3", u"1e", u"12 3", u"E5", u"--1"}) {
    SCOPED_TRACE(StringToUtf8(Text));
    TBcd B;
    EXPECT_FALSE(TryStrToBcd(Text, B));
  }
  ExpectThrowsWithMessage<EBcdException>([] { StrToBcd(u"abc"); }, u"abc is not a valid BCD value");
}

TEST(FMTBcdTest, CompareIgnoresShape) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int Expected;
  };
  const Case Cases[] = {
      {u"1.50", u"1.5", 0},        {u"123", u"0123.000", 0}, {u"0", u"-0.0", 0},
      {u"-1", u"1", -1},           {u"10", u"9.99", 1},      {u"0.001", u"0.0001", 1},
      {u"-0.001", u"-0.0001", -1}, {u"-5", u"0", -1},        {u"2.0001", u"2", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.A) + " vs " + StringToUtf8(C.B));
    EXPECT_EQ(BcdCompare(StrToBcd(C.A), StrToBcd(C.B)), C.Expected);
    EXPECT_EQ(BcdCompare(StrToBcd(C.B), StrToBcd(C.A)), -C.Expected);
  }
}

TEST(FMTBcdTest, FloatingPointConversions) {
  EXPECT_EQ(BcdToDouble(StrToBcd(u"0.1")), 0.1);
  EXPECT_EQ(BcdToDouble(StrToBcd(u"-123456789012345678901234567890")), -1.2345678901234568e29);
  EXPECT_EQ(BcdToStr(DoubleToBcd(0.1)), u"0.1");
  EXPECT_EQ(BcdToStr(DoubleToBcd(1e20)), u"100000000000000000000");
  EXPECT_EQ(BcdToStr(DoubleToBcd(1e-5)), u"0.00001");
  EXPECT_EQ(BcdToStr(DoubleToBcd(0.1f)), u"0.100000001490116");
  ExpectThrowsWithMessage<EBcdException>(
      [] { DoubleToBcd(std::numeric_limits<double>::quiet_NaN()); },
      u"NAN is not a valid BCD value");
  EXPECT_THROW(DoubleToBcd(1e300), EBcdOverflowException);
}

TEST(FMTBcdTest, IntegerAndCurrencyConversions) {
  EXPECT_EQ(BcdToStr(IntegerToBcd(INT64_MIN)), u"-9223372036854775808");
  EXPECT_EQ(BcdToInt64(StrToBcd(u"2.5")), 3);
  EXPECT_EQ(BcdToInt64(StrToBcd(u"-2.5")), -3);
  EXPECT_EQ(BcdToInt64(StrToBcd(u"2.9"), /*Truncate=*/true), 2);
  EXPECT_THROW(BcdToInt64(StrToBcd(u"9223372036854775808")), EBcdOverflowException);

  TBcd B;
  ASSERT_TRUE(CurrToBCD(Currency::FromScaled(15000), B, 10, 2));
  EXPECT_EQ(B.Precision, 10);
  EXPECT_EQ(BcdScale(B), 2);
  EXPECT_EQ(B.Fraction[4], 0x50); // digits 0000000150
  EXPECT_EQ(BcdToStr(B), u"1.5");
  ASSERT_TRUE(CurrToBCD(Currency::FromScaled(12350), B, 10, 2));
  EXPECT_EQ(BcdToStr(B), u"1.24"); // 1.235 rounds half away from zero
  EXPECT_FALSE(CurrToBCD(Currency(12345), B, 4, 0));
  EXPECT_FALSE(CurrToBCD(Currency(1), B, 2, 3));

  struct Case {
    const char16_t* Text;
    bool Ok;
    int64_t Scaled;
  };
  const Case Cases[] = {
      {u"1.23456", true, 12346},
      {u"-1.23455", true, -12346},
      {u"922337203685477.5807", true, INT64_MAX},
      {u"-922337203685477.5808", true, INT64_MIN},
      {u"922337203685477.5808", false, 0},
      // 64 integer digits: converting once wrote the four places past the digit buffer.
      {u"9999999999999999999999999999999999999999999999999999999999999999", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Currency V = Currency(7);
    EXPECT_EQ(BCDToCurr(StrToBcd(C.Text), V), C.Ok);
    EXPECT_EQ(V.Scaled(), C.Ok ? C.Scaled : 70000);
  }
}

TEST(FMTBcdTest, PrecisionScaleAndNormalize) {
  EXPECT_EQ(BcdPrecision(StrToBcd(u"0123.45")), 3);
  EXPECT_EQ(BcdPrecision(StrToBcd(u"0.5")), 0);
  EXPECT_EQ(BcdScale(StrToBcd(u"0123.45")), 2);
  TBcd Out;
  ASSERT_TRUE(NormalizeBcd(StrToBcd(u"123.456"), Out, 6, 2));
  EXPECT_EQ(Out.Precision, 6);
  EXPECT_EQ(BcdToStr(Out), u"123.46");
  ASSERT_TRUE(NormalizeBcd(StrToBcd(u"99.995"), Out, 5, 2));
  EXPECT_EQ(BcdToStr(Out), u"100");
  EXPECT_FALSE(NormalizeBcd(StrToBcd(u"99.995"), Out, 4, 2));
  EXPECT_FALSE(NormalizeBcd(StrToBcd(u"123.456"), Out, 4, 2));
  EXPECT_FALSE(NormalizeBcd(StrToBcd(u"1"), Out, 65, 0));
}

} // namespace
} // namespace renovo
