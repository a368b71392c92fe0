// Tests of float and Currency text: the general form, the format variants,
// format strings, parsing, and round trips of random values.
#include "rtl/FloatText.h"

#include "testing/TestUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace renovo {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TFormatSettings CommaSettings() {
  TFormatSettings FS;
  FS.DecimalSeparator = u',';
  FS.ThousandSeparator = u'.';
  FS.CurrencyString = u"EUR";
  FS.CurrencyFormat = 3;
  FS.NegCurrFormat = 8;
  return FS;
}

TEST(FloatTextTest, FloatToStrGeneralForm) {
  struct Case {
    Extended Value;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {0.1, u"0.1"},
      {0.1f, u"0.100000001490116"}, // the single's exact value 0.100000001490116119...
      {1e15, u"1E15"},
      {123456789012345.0, u"123456789012345"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-5"},
      {-1.5e-7, u"-1.5E-7"},
      {2.5e20, u"2.5E20"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {0.1 + 0.2, u"0.3"},          // 0.30000000000000004 cut at 15 digits
      {999999999999999.9, u"1E15"}, // the carry adds a digit
      {123.456, u"123.456"},
      {-42.0, u"-42"},
      {5e-324, u"4.94065645841247E-324"}, // 4.940656458412465441...
      {1.7976931348623157e308, u"1.79769313486232E308"},
      {0.1L, u"0.1"}, // an Extended that is no double
      {-0.0, u"0"},
      {NaN, u"NAN"},
      {Inf, u"INF"},
      {-Inf, u"-INF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Expected));
    EXPECT_EQ(FloatToStr(C.Value), C.Expected);
  }
  EXPECT_EQ(FloatToStr(-1234.5, CommaSettings()), u"-1234,5");
}

// The digits of |X| from glibc's exact expansion taken to 18 digits and cut
// half-up to Keep, trailing zeros dropped; E as in FloatToStr.
std::string ReferenceDigits(double X, int Keep, int& E) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.17e", std::fabs(X));
  std::string Digits;
  const char* P = Buf;
  for (; *P != 'e'; ++P)
    if (*P != '.')
      Digits.push_back(*P);
  E = std::atoi(P + 1) + 1;
  const bool Up = Digits[Keep] >= '5';
  Digits.resize(Keep);
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && Digits[I] == '9')
      Digits[I--] = '0';
    if (I < 0) {
      Digits.insert(Digits.begin(), '1');
      Digits.pop_back();
      ++E;
    } else {
      ++Digits[I];
    }
  }
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
  return Digits;
}

// An independent path to what FloatToStr must print.
String ReferenceFloatToStr(double X) {
  int E;
  std::string Digits = ReferenceDigits(X, 15, E);
  std::string Out = X < 0 ? "-" : "";
  if (E > 15 || E < -3) {
    Out += Digits.substr(0, 1);
    if (Digits.size() > 1)
      Out += "." + Digits.substr(1);
    Out += "E" + std::to_string(E - 1);
  } else if (E > 0) {
    while (static_cast<int>(Digits.size()) < E)
      Digits.push_back('0');
    Out += Digits.substr(0, E);
    if (static_cast<int>(Digits.size()) > E)
      Out += "." + Digits.substr(E);
  } else {
    Out += "0." + std::string(-E, '0') + Digits;
  }
  return AsciiToString(Out);
}

// The same for ffExponent with Precision digits and two exponent digits.
String ReferenceExponentForm(double X, int Precision) {
  int E;
  std::string Digits = ReferenceDigits(X, Precision, E);
  Digits.resize(Precision, '0');
  std::string Out = X < 0 ? "-" : "";
  Out += Digits.substr(0, 1);
  if (Precision > 1)
    Out += "." + Digits.substr(1);
  char Exp[16];
  std::snprintf(Exp, sizeof Exp, "E%c%02d", E - 1 < 0 ? '-' : '+', std::abs(E - 1));
  return AsciiToString(Out + Exp);
}

TEST(FloatTextTest, RandomDoublesMatchTheExactExpansion) {
  std::mt19937_64 Rng(20240229);
  for (int I = 0; I < 20000; ++I) {
    double X;
    const uint64_t Bits = Rng();
    std::memcpy(&X, &Bits, sizeof X);
    if (!std::isfinite(X) || X == 0)
      continue;
    ASSERT_EQ(FloatToStr(X), ReferenceFloatToStr(X)) << "bits " << std::hex << Bits;
    const int Precision = 1 + static_cast<int>(Bits % 15);
    ASSERT_EQ(FloatToStrF(X, ffExponent, Precision, 2), ReferenceExponentForm(X, Precision))
        << "bits " << std::hex << Bits;
  }
  // Short decimals cut right at their last digit, where a 5 decides.
  for (const double X : {0.5, 1.5, 2.5, 0.125, 1.005, 2.675, 1.25e-7, 9.995, 0.045}) {
    for (int Precision = 1; Precision <= 4; ++Precision) {
      SCOPED_TRACE(std::to_string(X) + " to " + std::to_string(Precision));
      EXPECT_EQ(FloatToStrF(X, ffExponent, Precision, 2), ReferenceExponentForm(X, Precision));
    }
  }
}

TEST(FloatTextTest, FifteenDigitValuesSurviveARoundTrip) {
  std::mt19937_64 Rng(7);
  std::uniform_int_distribution<int64_t> Mantissa(1, 999999999999999);
  std::uniform_int_distribution<int> Exponent(-300, 290);
  for (int I = 0; I < 100000; ++I) {
    const std::string Text = std::to_string(Mantissa(Rng)) + "e" + std::to_string(Exponent(Rng));
    double X;
    FloatFromChars(Text.data(), Text.data() + Text.size(), X);
    if (I % 2)
      X = -X;
    const String S = FloatToStr(X);
    double Back = 0;
    ASSERT_TRUE(TryStrToFloat(S, Back)) << Text;
    ASSERT_EQ(Back, X) << Text << " -> " << StringToUtf8(S);
  }
}

TEST(FloatTextTest, ExtendedParsingKeepsTheFullSignificand) {
  // 1 + 2^-63: the last bit of the 64-bit significand.
  const String Text = u"1.000000000000000000108420217248550443400745280086994171142578125";
  Extended X = 0;
  ASSERT_TRUE(TryStrToFloat(Text, X));
  EXPECT_EQ(X, 1.0L + std::ldexp(1.0L, -63));
  double D = 0;
  ASSERT_TRUE(TryStrToFloat(Text, D));
  EXPECT_EQ(D, 1.0);
  EXPECT_EQ(StrToFloat(u"0.1"), 0.1L);
  ASSERT_TRUE(TryStrToFloat(u"1E4000", X)); // beyond double, inside Extended
  EXPECT_TRUE(std::isfinite(X));
  EXPECT_FALSE(TryStrToFloat(u"1E4000", D));
}

TEST(FloatTextTest, SubnormalExtendedParsing) {
  // Below the smallest normal Extended (3.36E-4932) values are whole
  // multiples of 2^-16445 (3.6E-4951), rounded to the nearest.
  const Extended Smallest = std::ldexp(1.0L, -16445);
  struct Case {
    const char16_t* Text;
    Extended Expected;
  };
  const Case Cases[] = {
      {u"3.6E-4951", Smallest},  {u"-5.5E-4951", -2 * Smallest},   // 1.51 steps
      {u"1.8E-4951", 0},                                           // under half a step
      {u"1.83E-4951", Smallest}, {u"0.00001E-4945", 3 * Smallest}, // 1E-4950 is 2.74 steps
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Extended X = 7;
    ASSERT_TRUE(TryStrToFloat(C.Text, X));
    EXPECT_EQ(X, C.Expected);
  }
  // Random subnormals written to 1 to 25 digits read back as glibc's strtold
  // reads them.
  std::mt19937_64 Rng(4951);
  for (int I = 0; I < 200; ++I) {
    const uint64_t Steps = Rng() >> (Rng() % 64);
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.*Le", static_cast<int>(Rng() % 25),
                  std::ldexp(static_cast<Extended>(Steps), -16445));
    Extended X = 7;
    ASSERT_TRUE(TryStrToFloat(AsciiToString(Buf), X)) << Buf;
    ASSERT_EQ(X, std::strtold(Buf, nullptr)) << Buf;
  }
}

TEST(FloatTextTest, StrToFloatGrammar) {
  struct Case {
    const char16_t* Text;
    bool Ok;
    double Value;
  };
  const Case Cases[] = {
      {u"1.5", true, 1.5},   {u"  -2.5e3  ", true, -2500},
      {u"+.5", true, 0.5},   {u"5.", true, 5},
      {u".", true, 0},       {u"1E+2", true, 100},
      {u"1e-400", true, 0},  {u"00012", true, 12},
      {u"1E499", false, 0},  // beyond double
      {u"1E5000", false, 0}, // a digit after the exponent reached 500
      {u"", false, 0},       {u" ", false, 0},
      {u"1,5", false, 0},    {u"abc", false, 0},
      {u"1e", false, 0},     {u"1e+", false, 0},
      {u"--1", false, 0},    {u"1 2", false, 0},
      {u"INF", false, 0},    {u"NAN", false, 0},
      {u"$10", false, 0},    {u"1.2.3", false, 0},
      {u"E5", false, 0},     {u"1\t", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    double V = -1;
    EXPECT_EQ(TryStrToFloat(C.Text, V), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(V, C.Value);
    }
  }
  double V;
  EXPECT_TRUE(TryStrToFloat(u"1,5", V, CommaSettings()));
  EXPECT_EQ(V, 1.5);
  EXPECT_FALSE(TryStrToFloat(u"1.5", V, CommaSettings()));
  ExpectThrowsWithMessage<EConvertError>([] { StrToFloat(u"1x"); },
                                         u"'1x' is not a valid floating point value");
}

TEST(FloatTextTest, ProcessWideSettingsServeTheShortForms) {
  const TFormatSettings Saved = FormatSettings;
  FormatSettings = CommaSettings();
  EXPECT_EQ(FloatToStr(1.5), u"1,5");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-25000)), u"-2,5");
  EXPECT_EQ(StrToFloat(u"2,25"), 2.25L);
  EXPECT_EQ(StrToCurr(u"2,25").Scaled(), 22500);
  EXPECT_EQ(FloatToStr(1.5, TFormatSettings()), u"1.5"); // a call's own copy wins
  FormatSettings = Saved;
}

TEST(FloatTextTest, FloatToStrFVariants) {
  struct Case {
    Extended Value;
    TFloatFormat Format;
    int Precision, Digits;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {1234.5678, ffFixed, 15, 2, u"1234.57"},
      {1234.5678, ffNumber, 15, 2, u"1,234.57"},
      {1234567, ffNumber, 15, 0, u"1,234,567"},
      {1234.5678, ffCurrency, 15, 2, u"$1,234.57"},
      {-1234.5678, ffCurrency, 15, 2, u"($1,234.57)"},
      {1234.5678, ffExponent, 4, 2, u"1.235E+03"},
      {-0.00012345, ffExponent, 3, 0, u"-1.23E-4"},
      {0, ffExponent, 4, 2, u"0.000E+00"},
      {1234.5678, ffGeneral, 4, 0, u"1235"},
      {12345.678, ffGeneral, 4, 0, u"1.235E4"},
      {123.456, ffGeneral, 2, 3, u"1.2E002"},
      {1e20, ffFixed, 15, 2, u"1E20"},   // integer part wider than the precision
      {0.125, ffFixed, 18, 2, u"0.13"},  // an exact half rounds away from zero
      {1.005, ffFixed, 18, 2, u"1.00"},  // the double lies below 1.005
      {-0.001, ffFixed, 15, 2, u"0.00"}, // no sign on a rounded zero
      {0.5, ffFixed, 15, 0, u"1"},
      {NaN, ffFixed, 15, 2, u"NAN"},
      {-Inf, ffNumber, 15, 2, u"-INF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Expected));
    EXPECT_EQ(FloatToStrF(C.Value, C.Format, C.Precision, C.Digits), C.Expected);
  }
  const TFormatSettings FS = CommaSettings();
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 2, FS), u"1.234,50");
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, FS), u"1.234,50 EUR");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, FS), u"-1.234,50 EUR");
}

TEST(FloatTextTest, FormatFloatSections) {
  struct Case {
    const char16_t* Format;
    const char16_t* Expected[4]; // 1234, -1234, 0.5, 0
  };
  const Case Cases[] = {
      {u"", {u"1234", u"-1234", u"0.5", u"0"}},
      {u"0", {u"1234", u"-1234", u"1", u"0"}},
      {u"0.00", {u"1234.00", u"-1234.00", u"0.50", u"0.00"}},
      {u"#.##", {u"1234", u"-1234", u".5", u""}},
      {u"#,##0.00", {u"1,234.00", u"-1,234.00", u"0.50", u"0.00"}},
      {u"#,##0.00;(#,##0.00)", {u"1,234.00", u"(1,234.00)", u"0.50", u"0.00"}},
      {u"#,##0.00;;Zero", {u"1,234.00", u"-1,234.00", u"0.50", u"Zero"}},
      {u"0.000E+00", {u"1.234E+03", u"-1.234E+03", u"5.000E-01", u"0.000E+00"}},
      {u"#.###E-0", {u"1.234E3", u"-1.234E3", u"5E-1", u"0E0"}},
      {u"00-00", {u"12-34", u"-12-34", u"00-01", u"00-00"}},
      {u"\"$\"#,##0.0 'x'", {u"$1,234.0 x", u"-$1,234.0 x", u"$0.5 x", u"$0.0 x"}},
      {u"000000", {u"001234", u"-001234", u"000001", u"000000"}},
  };
  const Extended Values[4] = {1234, -1234, 0.5, 0};
  for (const Case& C : Cases) {
    for (int I = 0; I < 4; ++I) {
      SCOPED_TRACE(StringToUtf8(C.Format) + " of " +
                   std::to_string(static_cast<double>(Values[I])));
      EXPECT_EQ(FormatFloat(C.Format, Values[I]), C.Expected[I]);
    }
  }
  EXPECT_EQ(FormatFloat(u"#,##0.00", 1234567.891, CommaSettings()), u"1.234.567,89");
  EXPECT_EQ(FormatFloat(u"0.00", NaN), u"NAN");
}

TEST(FloatTextTest, CurrencyText) {
  struct Case {
    int64_t Scaled;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {15000, u"1.5"},
      {-1, u"-0.0001"},
      {1000000, u"100"},
      {0, u"0"},
      {INT64_MAX, u"922337203685477.5807"},
      {INT64_MIN, u"-922337203685477.5808"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(CurrToStr(Currency::FromScaled(C.Scaled)), C.Expected);
  EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345000), ffCurrency, 2), u"$1,234.50");
  EXPECT_EQ(CurrToStrF(Currency::FromScaled(25000), ffFixed, 0), u"3");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-15000), CommaSettings()), u"-1,5");
}

TEST(FloatTextTest, StrToCurrRoundsExactly) {
  struct Case {
    const char16_t* Text;
    bool Ok;
    int64_t Scaled;
  };
  const Case Cases[] = {
      {u"1.23456", true, 12346},
      {u"0.00005", true, 0}, // a tie goes to the even neighbour
      {u"0.00015", true, 2},
      {u"-0.00015", true, -2},
      {u"0.000050001", true, 1},
      {u"1e3", true, 10000000},
      {u"922337203685477.5807", true, INT64_MAX},
      {u"-922337203685477.5808", true, INT64_MIN},
      {u"922337203685477.5808", false, 0},
      {u"1e20", false, 0},
      {u"1e-30", true, 0},
      {u"12a", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Currency V;
    EXPECT_EQ(TryStrToCurr(C.Text, V), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(V.Scaled(), C.Scaled);
    }
  }
  ExpectThrowsWithMessage<EConvertError>([] { StrToCurr(u"x"); },
                                         u"'x' is not a valid floating point value");
}

TEST(FloatTextTest, CurrencyArithmetic) {
  const Currency Half = Currency::FromScaled(5000), Tenth = Currency::FromScaled(1000);
  EXPECT_EQ((Currency::FromScaled(1) * Half).Scaled(), 0); // 0.00005: even
  EXPECT_EQ((Currency::FromScaled(3) * Half).Scaled(), 2); // 0.00015: even
  EXPECT_EQ((Currency(1) / Currency(3)).Scaled(), 3333);
  EXPECT_EQ((Currency(2) / Currency(3)).Scaled(), 6667);
  EXPECT_EQ((Currency(-2) / Currency(3)).Scaled(), -6667);
  EXPECT_EQ((Tenth + Tenth + Tenth).Scaled(), 3000);
  EXPECT_EQ(Currency(2.5).Scaled(), 25000);
  EXPECT_EQ(Currency(0.1).ToDouble(), 0.1);
  EXPECT_THROW(Currency::FromScaled(INT64_MAX) + Currency::FromScaled(1), EOverflow);
  EXPECT_THROW(-Currency::FromScaled(INT64_MIN), EOverflow);
  EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
  EXPECT_THROW(static_cast<void>(Currency(1e20)), EInvalidOp);
  EXPECT_THROW(static_cast<void>(Currency(NaN)), EInvalidOp);
}

} // namespace
} // namespace renovo
