// Tests of the test server's stored values on the wire: the ORA errors and
// value kinds around the library's NUMBER and DATE bytes, and the server's
// date text.
#include "testing/oraserver/OraWireValues.h"

#include "testing/TestUtils.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/TtcBuffer.h"

namespace renovo::oraserver {
namespace {

static std::string Hex(const std::string& B) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (unsigned char C : B) {
    if (!S.empty())
      S += ' ';
    S += D[C >> 4];
    S += D[C & 15];
  }
  return S;
}

TEST(OraWireValuesTest, NumbersOfStoredValues) {
  struct Case {
    TSqlValue Value;
    const char* Bytes;
  };
  const Case Cases[] = {
      {TSqlValue::Integer(42), "C1 2B"},
      {TSqlValue::Integer(-100), "3D 64 66"},
      {TSqlValue::FromReal(123.45), "C2 02 18 2E"},
      {TSqlValue::FromReal(1e30), "D0 02"},
      {TSqlValue::FromReal(0.1 + 0.2), "C0 1F"}, // 16 digits: 0.3
      {TSqlValue::Text(" -0.5 "), "3F 33 66"},
      // Text as Oracle converts it: an exponent, and more digits than a
      // NUMBER holds rounded to its 20 base-100 digits.
      {TSqlValue::Text("1e5"), "C3 0B"},
      {TSqlValue::Text("0.1234567890123456789"), "C0 0D 23 39 4F 5B 0D 23 39 4F 5B"},
      {TSqlValue::Text("1.23456789012345678901234567890123456789"),
       "C1 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    EXPECT_EQ(Hex(EncodeNumber(C.Value)), C.Bytes);
  }
  // Back: integers of up to 18 digits stay integers.
  const TSqlValue I = DecodeNumber(EncodeNumber(TSqlValue::Integer(-123456789012345678)));
  EXPECT_EQ(I.Kind, TSqlValue::vkInteger);
  EXPECT_EQ(I.Int, -123456789012345678);
  const TSqlValue R = DecodeNumber(EncodeNumber(TSqlValue::FromReal(-0.05)));
  EXPECT_EQ(R.Kind, TSqlValue::vkReal);
  EXPECT_EQ(R.Real, -0.05);
  EXPECT_EQ(DecodeNumber(EncodeNumber(TSqlValue::FromReal(1e30))).Real, 1e30);

  struct Bad {
    TSqlValue Value;
    int Number;
  };
  for (const Bad& B : {Bad{TSqlValue::Text("abc"), 1722}, Bad{TSqlValue::Text("1e"), 1722},
                       Bad{TSqlValue::FromReal(1e130), 1426}}) {
    try {
      EncodeNumber(B.Value);
      ADD_FAILURE() << "no error for " << B.Value.AsText();
    } catch (const EOraReply& E) {
      EXPECT_EQ(E.Number(), B.Number) << E.Text();
    }
  }
  EXPECT_THROW(DecodeNumber(std::string("\xC1\x00", 2)), ETnsProtocolError); // digit byte 0
  EXPECT_THROW(DecodeNumber(std::string(22, '\xC1')), ETnsProtocolError);
  EXPECT_THROW(DecodeNumber(std::string()), ETnsProtocolError);
}

TEST(OraWireValuesTest, DatesAndTimestamps) {
  struct Case {
    const char* Text;
    const char* Canonical;
    const char* Bytes; // TIMESTAMP form
  };
  const Case Cases[] = {
      {"2024-03-15 13:45:30", "2024-03-15 13:45:30", "78 7C 03 0F 0E 2E 1F"},
      {"2024-03-15T13:45:30.5", "2024-03-15 13:45:30.5", "78 7C 03 0F 0E 2E 1F 1D CD 65 00"},
      {"2024-01-31", "2024-01-31 00:00:00", "78 7C 01 1F 01 01 01"},
      {"-4712-01-01", "-4712-01-01 00:00:00", "35 58 01 01 01 01 01"},
      {"2000-02-29 23:59:59.999999999", "2000-02-29 23:59:59.999999999",
       "78 64 02 1D 18 3C 3C 3B 9A C9 FF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(NormalizeDateTime(C.Text), C.Canonical);
    const std::string Ts = EncodeDateTime(C.Text, /*Timestamp=*/true);
    EXPECT_EQ(Hex(Ts), C.Bytes);
    EXPECT_EQ(DecodeDateTime(Ts), C.Canonical);
    EXPECT_EQ(EncodeDateTime(C.Text, /*Timestamp=*/false), Ts.substr(0, 7));
    // WITH TIME ZONE: always 13 bytes, the time as UTC, the zone +00:00.
    const std::string Tz = EncodeTimestampTZ(C.Text);
    ASSERT_EQ(Tz.size(), 13u);
    EXPECT_EQ(Tz.substr(0, Ts.size()), Ts);
    EXPECT_EQ(Hex(Tz.substr(11)), "14 3C");
    EXPECT_EQ(DecodeDateTime(Tz), C.Canonical);
  }
  // The zone bytes of a zoned value are not applied.
  EXPECT_EQ(DecodeDateTime(std::string("\x78\x7C\x03\x0F\x0E\x2E\x1F\0\0\0\0\x16\x3C", 13)),
            "2024-03-15 13:45:30");

  struct Bad {
    const char* Text;
    int Number;
  };
  for (const Bad& B :
       {Bad{"2024-13-01", 1843}, Bad{"2023-02-29", 1839}, Bad{"1900-02-29", 1839},
        Bad{"2024-01-01 24:00:00", 1850}, Bad{"2024-01-01 10:60:00", 1851}, Bad{"0000-01-01", 1841},
        Bad{"20240101", 1861}, Bad{"2024-01-01 10:00", 1861},
        Bad{"2024-01-01 10:00:00.1234567890", 1880}}) {
    SCOPED_TRACE(B.Text);
    try {
      EncodeDateTime(B.Text, true);
      ADD_FAILURE() << "no error";
    } catch (const EOraReply& E) {
      EXPECT_EQ(E.Number(), B.Number) << E.Text();
    }
  }
  EXPECT_THROW(DecodeDateTime(std::string(8, '\x01')), ETnsProtocolError);
  EXPECT_THROW(DecodeDateTime(std::string("\x78\x7C\x0D\x01\x01\x01\x01", 7)), ETnsProtocolError);
}

// Decimal arithmetic at its edges: carries through every digit, rounding at
// a negative scale, quotients cut past the digits kept, and the range.
TEST(OraWireValuesTest, DecimalArithmetic) {
  auto D = [](const char* Text) {
    TDecimal V;
    EXPECT_TRUE(ParseDecimal(Text, V)) << Text;
    return V;
  };
  auto T = [](const TDecimal& V) { return DecimalText(NumberPrecision(V)); };
  EXPECT_EQ(T(AddDecimals(D("9999.995"), D(".005"))), "10000");
  EXPECT_EQ(T(SubtractDecimals(D("1"), D("1.0000000000000000000000000000000000001"))),
            "-.0000000000000000000000000000000000001");
  EXPECT_EQ(T(MultiplyDecimals(D("-1.5"), D("2E-3"))), "-.003");
  EXPECT_EQ(T(RoundDecimal(D("9.995"), 2)), "10");
  EXPECT_EQ(T(RoundDecimal(D("-1250"), -2)), "-1300");
  EXPECT_EQ(T(RoundDecimal(D("-1250"), -2, /*Round=*/false)), "-1200");
  EXPECT_EQ(T(RoundDecimal(D("0.004"), 2)), "0");
  EXPECT_EQ(T(DivideDecimals(D("1"), D("7"))), ".1428571428571428571428571428571428571429");
  EXPECT_EQ(T(DivideDecimals(D("1E-130"), D("3"))), "0"); // below 1E-130
  EXPECT_EQ(CompareDecimals(D("0.10"), D(".1")), 0);
  EXPECT_EQ(CompareDecimals(D("-2"), D("1")), -1);
  EXPECT_EQ(DecimalOfReal(0.1 + 0.2).Digits, "3");
  for (const char* Bad : {"", ".", "1..2", "1e", "- 1", "1 2", "0x10"}) {
    TDecimal V;
    EXPECT_FALSE(ParseDecimal(Bad, V)) << Bad;
  }
  try {
    NumberPrecision(MultiplyDecimals(D("1E100"), D("1E30")));
    ADD_FAILURE() << "no overflow";
  } catch (const EOraReply& E) {
    EXPECT_EQ(E.Number(), 1426);
  }
  try {
    ColumnNumber(D("999.995"), 5, 2);
    ADD_FAILURE() << "no precision error";
  } catch (const EOraReply& E) {
    EXPECT_EQ(E.Number(), 1438);
  }
  EXPECT_EQ(DecimalText(ColumnNumber(D("0.001234"), 2, 4)), ".0012");
  EXPECT_EQ(StoredNumber(D("123456789012345678")).Kind, TSqlValue::vkInteger);
  EXPECT_EQ(StoredNumber(D("0.5")).Kind, TSqlValue::vkReal);
  EXPECT_EQ(StoredNumber(D("0.12345678901234567")).Kind, TSqlValue::vkDecimal);
}

} // namespace
} // namespace renovo::oraserver
