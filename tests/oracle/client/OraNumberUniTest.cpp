// Tests of NUMBER bytes: the worked examples both ways, limits, text, the
// integer widths, doubles and order on random values, decimals.
#include "oracle/client/OraNumberUni.h"

#include "oracle/client/OraConsts.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "testing/TestUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/oracle/client/OraValueTestUtils.h"

namespace renovo {
namespace {

using TNumber = std::vector<uint8_t>;

TNumber Parse(StringView Text) {
  uint8_t Buf[TOCINumber::MaxLength];
  return TNumber(Buf, Buf + TOCINumber::Parse(Text, u"", Buf));
}

TNumber FromInt(int64_t V, int Width = 8, int Sign = OCI_NUMBER_SIGNED) {
  uint8_t Buf[TOCINumber::MaxLength];
  return TNumber(Buf, Buf + TOCINumber::FromInt(V, Width, Sign, Buf));
}

TNumber FromReal(double V) {
  uint8_t Buf[TOCINumber::MaxLength];
  return TNumber(Buf, Buf + TOCINumber::FromReal(V, 8, Buf));
}

std::string Text(const TNumber& B) {
  return StringToUtf8(TOCINumber::ToString(B.data(), int(B.size())));
}
int64_t ToInt(const TNumber& B, int Width = 8, int Sign = OCI_NUMBER_SIGNED) {
  return TOCINumber::ToInt(B.data(), int(B.size()), Width, Sign);
}
double ToReal(const TNumber& B) {
  return TOCINumber::ToReal(B.data(), int(B.size()), 8);
}
int Compare(const TNumber& A, const TNumber& B) {
  return TOCINumber::Compare(A.data(), int(A.size()), B.data(), int(B.size()));
}

std::string Repeat(const std::string& S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I)
    R += S;
  return R;
}

TEST(OraNumberUniTest, WorkedExamplesBothWays) {
  struct Case {
    const char* Text;
    const char* Bytes;
    const char* Canonical; // nullptr: Text
  };
  const Case Cases[] = {
      {"0", "80", nullptr},
      {"1", "C1 02", nullptr},
      {"-1", "3E 64 66", nullptr},
      {"42", "C1 2B", nullptr},
      {"100", "C2 02", nullptr},
      {"-100", "3D 64 66", nullptr},
      {"123", "C2 02 18", nullptr},
      {"-123", "3D 64 4E 66", nullptr},
      {"1000000", "C4 02", nullptr},
      {"0.5", "C0 33", ".5"},
      {"0.05", "C0 06", ".05"},
      {"1.5", "C1 02 33", nullptr},
      {"-1.5", "3E 64 33 66", nullptr},
      {"123.45", "C2 02 18 2E", nullptr},
      {"-123.45", "3D 64 4E 38 66", nullptr},
      {".0000000001", "BC 02", nullptr},
      {" +007.50 ", "C1 08 33", "7.5"},
      {"-0.000", "80", "0"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TNumber Bytes = Parse(Utf8ToString(C.Text));
    EXPECT_EQ(Hex(Bytes), C.Bytes);
    EXPECT_EQ(Text(FromHex(C.Bytes)), C.Canonical ? C.Canonical : C.Text);
    const double D = std::strtod(C.Text, nullptr);
    EXPECT_EQ(Hex(FromReal(D)), C.Bytes);
    EXPECT_EQ(ToReal(Bytes), D);
    if (D == std::trunc(D)) {
      EXPECT_EQ(Hex(FromInt(int64_t(D))), C.Bytes);
      EXPECT_EQ(ToInt(Bytes), int64_t(D));
    }
  }
}

TEST(OraNumberUniTest, MagnitudeLimits) {
  const std::string Max40 = Repeat("9", 40) + Repeat("0", 86); // below 1E126
  struct Case {
    std::string Text;
    std::string Bytes;
  };
  const Case Cases[] = {
      {"1" + Repeat("0", 125), "FF 0B"},
      {"-1" + Repeat("0", 125), "00 5B 66"},
      {Max40, "FF " + Repeat("64 ", 19) + "64"},
      {"." + Repeat("0", 129) + "1", "80 02"},
      {"-." + Repeat("0", 129) + "1", "7F 64 66"},
      {"." + Repeat("0", 130) + "9", "80"}, // below 1E-130: zero
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TNumber B = Parse(Utf8ToString(C.Text));
    EXPECT_EQ(Hex(B), C.Bytes);
    if (B.size() > 1) {
      EXPECT_EQ(Text(B), C.Text);
    }
  }
  EXPECT_EQ(Hex(FromReal(1e125)), "FF 0B");
  EXPECT_EQ(Hex(FromReal(-1e-130)), "7F 64 66");
  EXPECT_EQ(Hex(FromReal(9.999999999999999e125)), "FF 64 64 64 64 64 64 64 64");
  EXPECT_EQ(Hex(FromReal(1e-131)), "80");
  EXPECT_EQ(ToReal(FromHex("FF 0B")), 1e125);
  EXPECT_EQ(ToReal(FromHex("7F 64 66")), -1e-130);
  // 1E126 has no exponent byte: text and doubles refuse it. (The double
  // nearest 1E126 lies below it and keeps 16 nines.)
  const String Over = u"1" + Utf8ToString(Repeat("0", 126));
  ExpectThrowsWithMessage<EOraValueError>([&] { Parse(Over); },
                                          u"'" + Over + u"' is not a valid Oracle Number value");
  EXPECT_EQ(Hex(FromReal(1e126)), "FF 64 64 64 64 64 64 64 64");
  for (double V : {1e127, -2e126, 1e300, 1.0000000000000001e126})
    ExpectThrowsWithMessage<EOraValueError>([&] { FromReal(V); }, u"ORA-01426 numeric overflow");
}

TEST(OraNumberUniTest, FortyDigitsAndTheNegativeTerminator) {
  // 40 digits fill 20 mantissa bytes when the integer digits are even in
  // number; an odd count leaves room for 39.
  const String Forty = u"1234567890123456789012345678901234567890";
  EXPECT_EQ(Parse(Forty).size(), 21u);
  EXPECT_EQ(Text(Parse(Forty)), StringToUtf8(Forty));
  const String ThirtyEight = u"-12345678901234567890.123456789012345678";
  EXPECT_EQ(Text(Parse(ThirtyEight)), StringToUtf8(ThirtyEight));
  for (const String& Bad : {Forty + u"1", String(u"1.") + Forty.substr(0, 39), u"1" + Forty}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    ExpectThrowsWithMessage<EOraValueError>([&] { Parse(Bad); },
                                            u"'" + Bad + u"' is not a valid Oracle Number value");
  }
  // A negative value of 20 digits has no terminator; of 19 digits it has.
  const TNumber Twenty = Parse(u"-" + Forty);
  EXPECT_EQ(Hex(Twenty), "2B 59 43 2D 17 0B 59 43 2D 17 0B 59 43 2D 17 0B 59 43 2D 17 0B");
  EXPECT_EQ(Text(Twenty), "-" + StringToUtf8(Forty));
  const TNumber Nineteen = Parse(u"-" + Forty.substr(0, 38));
  EXPECT_EQ(Nineteen.size(), 21u);
  EXPECT_EQ(Nineteen.back(), 102);
  EXPECT_EQ(Text(Nineteen), "-" + StringToUtf8(Forty.substr(0, 38)));

  // Decimals beyond 40 digits round half away from zero to what fits.
  struct Case {
    const char16_t* Bcd;
    const char* Canonical;
  };
  const Case Cases[] = {
      {u"12345678901234567890123456789012345678905", "12345678901234567890123456789012345678900"},
      {u"-123456789012345678901234567890123456789056",
       "-123456789012345678901234567890123456789100"},
      {u"9999999999999999999999999999999999999999.9", "10000000000000000000000000000000000000000"},
      {u"0.12345678901234567890123456789012345678949", ".1234567890123456789012345678901234567895"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Canonical);
    uint8_t Buf[TOCINumber::MaxLength];
    const int N = TOCINumber::FromBCD(StrToBcd(C.Bcd), Buf);
    EXPECT_EQ(Text(TNumber(Buf, Buf + N)), C.Canonical);
  }
}

TEST(OraNumberUniTest, TextThatIsNoNumber) {
  for (const char16_t* Bad : {u"abc", u"12 34", u"1e", u"1e5", u"+", u"-", u".", u"1,5", u"--1",
                              u"1.2.3", u"0x10", u"5-"}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    ExpectThrowsWithMessage<EOraValueError>(
        [&] { Parse(Bad); }, u"'" + String(Bad) + u"' is not a valid Oracle Number value");
  }
  for (const char16_t* Zero : {u"", u"   ", u"000", u"-0", u".0"})
    EXPECT_EQ(Hex(Parse(Zero)), "80");
  // The separator is the process settings'.
  const Char Old = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = u',';
  EXPECT_EQ(Hex(Parse(u"-1,5")), "3E 64 33 66");
  EXPECT_EQ(Text(FromHex("C0 33")), ",5");
  EXPECT_THROW(Parse(u"1.5"), Exception);
  FormatSettings.DecimalSeparator = Old;
}

TEST(OraNumberUniTest, IntegerWidths) {
  const int64_t Min = std::numeric_limits<int64_t>::min(),
                Max = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(ToInt(FromInt(Min)), Min);
  EXPECT_EQ(ToInt(FromInt(Max)), Max);
  EXPECT_EQ(Text(FromInt(-1, 8, OCI_NUMBER_UNSIGNED)), "18446744073709551615");
  EXPECT_EQ(ToInt(Parse(u"18446744073709551615"), 8, OCI_NUMBER_UNSIGNED), -1);
  EXPECT_EQ(ToInt(FromInt(INT32_MIN, 4), 4), INT32_MIN);
  EXPECT_EQ(ToInt(FromInt(65535, 2, OCI_NUMBER_UNSIGNED), 2, OCI_NUMBER_UNSIGNED), 65535);
  EXPECT_EQ(ToInt(Parse(u"-1.99")), -1); // cut toward zero
  EXPECT_EQ(ToInt(Parse(u".7")), 0);
  EXPECT_EQ(ToInt(Parse(u"123.45")), 123);
  const String Overflow = u"ORA-01426 numeric overflow";
  struct Case {
    const char16_t* Number;
    int Width;
    int Sign;
  };
  const Case TooWide[] = {
      {u"2147483648", 4, OCI_NUMBER_SIGNED},
      {u"-2147483649", 4, OCI_NUMBER_SIGNED},
      {u"4294967296", 4, OCI_NUMBER_UNSIGNED},
      {u"-1", 4, OCI_NUMBER_UNSIGNED},
      {u"9223372036854775808", 8, OCI_NUMBER_SIGNED},
      {u"18446744073709551616", 8, OCI_NUMBER_UNSIGNED},
      {u"1000000000000000000000000000000", 8, OCI_NUMBER_SIGNED},
      {u"128", 1, OCI_NUMBER_SIGNED},
  };
  for (const Case& C : TooWide) {
    SCOPED_TRACE(StringToUtf8(C.Number));
    ExpectThrowsWithMessage<EOraValueError>([&] { ToInt(Parse(C.Number), C.Width, C.Sign); },
                                            Overflow);
  }
  for (const auto& [Value, Width, Sign] : {std::tuple{int64_t(1) << 31, 4, OCI_NUMBER_SIGNED},
                                           std::tuple{int64_t(-1), 4, OCI_NUMBER_UNSIGNED},
                                           std::tuple{int64_t(256), 1, OCI_NUMBER_UNSIGNED}})
    ExpectThrowsWithMessage<EOraValueError>([&] { FromInt(Value, Width, Sign); }, Overflow);
  // An infinity is no integer.
  ExpectThrowsWithMessage<EOraValueError>([&] { ToInt(FromHex("FF 65")); }, Overflow);
  ExpectThrowsWithMessage<EOraValueError>([&] { ToInt(FromHex("00")); }, Overflow);
}

TEST(OraNumberUniTest, SpecialValuesAndBadBytes) {
  EXPECT_EQ(ToReal(FromHex("FF 65")), HUGE_VAL);
  EXPECT_EQ(ToReal(FromHex("00")), -HUGE_VAL);
  EXPECT_EQ(Text(FromHex("FF 65")), "~");
  EXPECT_EQ(Text(FromHex("00")), "-~");
  for (const char* S : {"80", "00", "FF 65"}) {
    const TNumber B = FromHex(S);
    EXPECT_TRUE(IsSpecialNumber(B.data(), int(B.size())));
  }
  EXPECT_FALSE(IsSpecialNumber(FromHex("80 02").data(), 2));
  ExpectThrowsWithMessage<EOraValueError>([] { FromReal(std::nan("")); },
                                          u"ORA-01722 invalid number");
  for (double V : {HUGE_VAL, -HUGE_VAL})
    ExpectThrowsWithMessage<EOraValueError>([&] { FromReal(V); }, u"ORA-01426 numeric overflow");
  struct Case {
    TNumber Bytes;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {{}, u"Invalid Oracle Number bytes: (none)"},
      {TNumber(22, 0xC1),
       u"Invalid Oracle Number bytes: C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 "
       u"C1 C1 C1 C1 C1 C1 C1"},
      {{0xC1, 0x00}, u"Invalid Oracle Number bytes: C1 00"},
      {{0xC1, 0x66}, u"Invalid Oracle Number bytes: C1 66"},
      {{0x3E, 0x64}, u"Invalid Oracle Number bytes: 3E 64"}, // negative without terminator
      {{0x3E, 0x66}, u"Invalid Oracle Number bytes: 3E 66"}, // no digit
      {{0x81}, u"Invalid Oracle Number bytes: 81"},
      // Zero first or last digits used to decode and compare unlike equal values.
      {{0x33, 0x65, 0x66}, u"Invalid Oracle Number bytes: 33 65 66"},
      {{0xC1, 0x01, 0x02}, u"Invalid Oracle Number bytes: C1 01 02"},
      {{0xC1, 0x02, 0x01}, u"Invalid Oracle Number bytes: C1 02 01"},
      {{0x3E, 0x64, 0x65, 0x66}, u"Invalid Oracle Number bytes: 3E 64 65 66"},
      // A short positive integer's bad middle digit.
      {{0xC3, 0x02, 0x00, 0x02}, u"Invalid Oracle Number bytes: C3 02 00 02"},
      {{0xC3, 0x02, 0x66, 0x02}, u"Invalid Oracle Number bytes: C3 02 66 02"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    ExpectThrowsWithMessage<EOraValueError>([&] { ToReal(C.Bytes); }, C.Message);
    ExpectThrowsWithMessage<EOraValueError>([&] { ToInt(C.Bytes); }, C.Message);
  }
}

TEST(OraNumberUniTest, RandomIntegersRoundTrip) {
  std::mt19937_64 Rng(42);
  for (int I = 0; I < 100000; ++I) {
    const uint64_t Bits = Rng();
    // Every magnitude: shift the random bits by a random amount.
    const int64_t V = static_cast<int64_t>(Bits >> (Bits % 64));
    const int64_t Value = (I & 1) ? V : -V;
    const TNumber B = FromInt(Value);
    ASSERT_EQ(ToInt(B), Value);
    if (I % 16 == 0) {
      ASSERT_EQ(Text(B), std::to_string(Value));
      ASSERT_EQ(Parse(Utf8ToString(std::to_string(Value))), B);
    }
  }
}

// 16 or 15 significant digits, rounded half away from zero from the exact
// decimal expansion: what a NUMBER made from X holds.
std::string ExpectedDigits(double X) {
  char Buf[1100];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(X), std::chars_format::scientific, 1000);
  std::string S(Buf, R.ptr);
  const int E10 = std::stoi(S.substr(S.find('e') + 1));
  const int E = E10 >= 0 ? E10 / 2 : -((1 - E10) / 2);
  const size_t Keep = size_t(E10 + 15 - 2 * E);
  std::string Digits = S.substr(0, 1) + S.substr(2, Keep - 1);
  if (S[Keep + 1] >= '5') {
    int I = int(Digits.size()) - 1;
    while (I >= 0 && Digits[I] == '9')
      Digits[I--] = '0';
    if (I < 0)
      Digits = "1" + Digits;
    else
      ++Digits[I];
  }
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
  return Digits;
}

std::string SignificantDigits(const std::string& Canonical) {
  std::string D;
  for (char C : Canonical)
    if (C >= '0' && C <= '9')
      D += C;
  const size_t First = D.find_first_not_of('0');
  D = D.substr(First);
  while (D.size() > 1 && D.back() == '0')
    D.pop_back();
  return D;
}

TEST(OraNumberUniTest, RandomDoublesRoundTrip) {
  std::mt19937_64 Rng(7);
  std::uniform_int_distribution<int64_t> Mantissa(1, 999999999999999);
  std::uniform_int_distribution<int> Exponent(-140, 110);
  for (int I = 0; I < 100000; ++I) {
    // Doubles of 15 significant digits come back unchanged.
    const std::string T =
        (I & 1 ? "-" : "") + std::to_string(Mantissa(Rng)) + "e" + std::to_string(Exponent(Rng));
    double X;
    FloatFromChars(T.data(), T.data() + T.size(), X);
    if (std::fabs(X) < 1e-130)
      continue;
    const TNumber B = FromReal(X);
    ASSERT_EQ(ToReal(B), X) << T;
    // Any double: the digits are the correctly rounded ones, and reading
    // them back gives the nearest double.
    if (I % 8 == 0) {
      const uint64_t Bits = Rng();
      double Y;
      std::memcpy(&Y, &Bits, sizeof Y);
      if (!std::isfinite(Y) || std::fabs(Y) < 1e-130 || std::fabs(Y) >= 9e125)
        continue;
      const TNumber BY = FromReal(Y);
      const std::string Canonical = Text(BY);
      ASSERT_EQ(SignificantDigits(Canonical), ExpectedDigits(Y)) << Canonical;
      double Nearest;
      std::string Plain = Canonical[0] == '-' ? Canonical.substr(1) : Canonical;
      FloatFromChars(Plain.data(), Plain.data() + Plain.size(), Nearest);
      ASSERT_EQ(std::fabs(ToReal(BY)), Nearest) << Canonical;
    }
  }
}

TEST(OraNumberUniTest, RandomNumbersOfManyDigitsReadAsNearestDouble) {
  std::mt19937_64 Rng(11);
  for (int I = 0; I < 20000; ++I) {
    std::string Digits = std::to_string(1 + Rng() % 9);
    const int Count = int(Rng() % 40);
    for (int J = 0; J < Count; ++J)
      Digits += char('0' + Rng() % 10);
    const int Point = int(Rng() % 200) - 100;
    const std::string T = Digits + "e" + std::to_string(Point);
    double Expected;
    FloatFromChars(T.data(), T.data() + T.size(), Expected);
    // The same value as Oracle text: digits with the point placed.
    std::string Plain;
    if (Point >= 0)
      Plain = Digits + std::string(size_t(Point), '0');
    else if (-Point < int(Digits.size()))
      Plain = Digits.substr(0, Digits.size() + Point) + "." + Digits.substr(Digits.size() + Point);
    else
      Plain = "." + std::string(size_t(-Point) - Digits.size(), '0') + Digits;
    uint8_t Buf[TOCINumber::MaxLength];
    int N;
    try {
      N = TOCINumber::Parse(Utf8ToString(Plain), u"", Buf);
    } catch (const Exception&) {
      continue; // 41 positions after alignment
    }
    ASSERT_EQ(TOCINumber::ToReal(Buf, N, 8), Expected) << T;
  }
}

TEST(OraNumberUniTest, ByteOrderIsNumericOrder) {
  // Known values in ascending order, the infinities at the ends.
  std::vector<TNumber> Sorted = {
      FromHex("00"),     Parse(u"-9" + Utf8ToString(Repeat("9", 39)) + u"00"),
      Parse(u"-123.45"), Parse(u"-123.4"),
      Parse(u"-1"),      FromHex("7F 64 66"),
      FromHex("80"),     FromHex("80 02"),
      Parse(u".05"),     Parse(u".5"),
      Parse(u"1"),       Parse(u"1.5"),
      Parse(u"100"),     FromHex("FF 0B"),
      FromHex("FF 65")};
  for (size_t I = 0; I < Sorted.size(); ++I)
    for (size_t J = 0; J < Sorted.size(); ++J)
      ASSERT_EQ(Compare(Sorted[I], Sorted[J]), I < J ? -1 : (I == J ? 0 : 1)) << I << " " << J;
  std::mt19937_64 Rng(3);
  std::uniform_int_distribution<int64_t> Mantissa(-999999999999999, 999999999999999);
  std::uniform_int_distribution<int> Exponent(-30, 30);
  for (int I = 0; I < 20000; ++I) {
    const double A = double(Mantissa(Rng)) * std::pow(10.0, Exponent(Rng));
    const double B = I % 4 == 0 ? A : double(Mantissa(Rng)) * std::pow(10.0, Exponent(Rng));
    const int64_t IA = int64_t(Rng()), IB = int64_t(Rng()) >> (Rng() % 64);
    ASSERT_EQ(Compare(FromReal(A), FromReal(B)), (A > B) - (A < B)) << A << " " << B;
    ASSERT_EQ(Compare(FromInt(IA), FromInt(IB)), (IA > IB) - (IA < IB)) << IA << " " << IB;
  }
}

TEST(OraNumberUniTest, Decimals) {
  struct Case {
    const char16_t* Number;
    int Precision;
    int Scale;
    const char16_t* Bcd;
  };
  const Case Cases[] = {
      {u"123.45", 5, 2, u"123.45"},
      {u"-123.45", 5, 2, u"-123.45"},
      {u".05", 2, 2, u"0.05"},
      {u"1000000", 7, 0, u"1000000"},
      {u"-.0000000001", 10, 10, u"-0.0000000001"},
      {u"1234567890123456789012345678901234567890", 40, 0,
       u"1234567890123456789012345678901234567890"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Number));
    const TNumber B = Parse(C.Number);
    TBcd Bcd;
    NumberBytesToBCD(B.data(), int(B.size()), Bcd);
    EXPECT_EQ(Bcd.Precision, C.Precision);
    EXPECT_EQ(BcdScale(Bcd), C.Scale);
    EXPECT_EQ(StringToUtf8(BcdToStr(Bcd)), StringToUtf8(C.Bcd));
    uint8_t Native[TOCINumber::NativeSize] = {uint8_t(B.size())};
    std::memcpy(Native + 1, B.data(), B.size());
    TBcd FromNative;
    OCINumberToBCD(Native, FromNative);
    EXPECT_EQ(std::memcmp(&FromNative, &Bcd, sizeof Bcd), 0);
    uint8_t Buf[TOCINumber::MaxLength];
    EXPECT_EQ(TNumber(Buf, Buf + TOCINumber::FromBCD(Bcd, Buf)), B);
  }
  // Zero: precision 1 from the provider's conversion, 0 from ToBCD.
  TBcd Z;
  NumberBytesToBCD(FromHex("80").data(), 1, Z);
  EXPECT_EQ(Z.Precision, 1);
  TOCINumber::ToBCD(FromHex("80").data(), 1, Z);
  EXPECT_EQ(Z.Precision, 0);
  for (const TNumber& B :
       {FromHex("FF 65"), FromHex("00"), Parse(u"1" + Utf8ToString(Repeat("0", 64))),
        Parse(u"." + Utf8ToString(Repeat("0", 64)) + u"1"),
        // 64 places used to overflow the scale into the special bit.
        Parse(u"." + Utf8ToString(Repeat("0", 63)) + u"1")}) {
    SCOPED_TRACE(Hex(B));
    ExpectThrowsWithMessage<EOraValueError>([&] { TOCINumber::ToBCD(B.data(), int(B.size()), Z); },
                                            u"Cannot convert to Number to BCD");
    ExpectThrowsWithMessage<EOraValueError>([&] { NumberBytesToBCD(B.data(), int(B.size()), Z); },
                                            u"Cannot convert to Number to BCD");
  }
  // Special and malformed records are zero.
  TBcd Special = StrToBcd(u"5");
  Special.SignSpecialPlaces |= 0x40;
  uint8_t Buf[TOCINumber::MaxLength];
  EXPECT_EQ(Hex(TNumber(Buf, Buf + TOCINumber::FromBCD(Special, Buf))), "80");
}

} // namespace
} // namespace renovo
