// Tests of the test server's stored values on the wire: the ORA errors and
// value kinds around the library's NUMBER and DATE bytes, and the server's
// date text.
#include "testing/oraserver/OraWireValues.h"

#include "testing/TestUtils.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/TtcBuffer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
      // Text as Oracle converts it: an exponent, and 39 significant digits
      // kept, rounded, wherever the first base-100 digit falls.
      {TSqlValue::Text("1e5"), "C3 0B"},
      {TSqlValue::Text("0.1234567890123456789"), "C0 0D 23 39 4F 5B 0D 23 39 4F 5B"},
      {TSqlValue::Text("1.23456789012345678901234567890123456789"),
       "C1 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A"},
      {TSqlValue::Text("12.345678901234567890123456789012345678906"),
       "C1 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B"},
      {TSqlValue::Text("0.1724913868035583123456789123456789123456"),
       "C0 12 19 5C 27 45 04 38 54 0D 23 39 4F 5C 18 2E 44 5A 0D 23 3D"},
      // A NUMBER's own 40 digits stay.
      {TSqlValue::Decimal("1234567890123456789012345678901234567890"),
       "D4 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    EXPECT_EQ(Hex(EncodeNumber(C.Value)), C.Bytes);
  }
  // Back: integers of up to 18 digits stay integers.
  const TSqlValue I = DecodeNumber(EncodeNumber(TSqlValue::Integer(-123456789012345678)));
  EXPECT_EQ(I.Kind, TSqlValue::vkInteger);
  EXPECT_EQ(I.Int, -123456789012345678);
  // Other numbers are decimals of their exact digits.
  const TSqlValue R = DecodeNumber(EncodeNumber(TSqlValue::FromReal(-0.05)));
  EXPECT_EQ(R.Kind, TSqlValue::vkDecimal);
  EXPECT_EQ(R.Bytes, "-.05");
  EXPECT_EQ(DecodeNumber(EncodeNumber(TSqlValue::FromReal(1e30))).Bytes,
            "1" + std::string(30, '0'));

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
  // Bytes that are no NUMBER are a client's invalid number, not a lost
  // session.
  for (const std::string& Bytes : {std::string("\xC1\x00", 2), std::string(22, '\xC1'),
                                   std::string(), std::string("\xC4\x00\x00\x00\x00", 5)}) {
    try {
      DecodeNumber(Bytes);
      ADD_FAILURE() << "no error for " << Hex(Bytes);
    } catch (const EOraReply& E) {
      EXPECT_EQ(E.Number(), 1722) << Hex(Bytes);
    }
  }
}

// The outcome of an encoding: its bytes, or the ORA error it raised.
template <typename F>
static std::string Outcome(F Encode) {
  try {
    return Hex(Encode());
  } catch (const EOraReply& E) {
    return "ORA-" + std::to_string(E.Number());
  }
}

// The direct ways from stored integers, decimal text and date text to their
// bytes write what the general ways write, errors included.
TEST(OraWireValuesTest, DirectBytesMatchTheGeneralWay) {
  std::vector<TSqlValue> Numbers;
  for (int64_t V :
       {int64_t(0), int64_t(1), int64_t(-1), int64_t(9), int64_t(10), int64_t(-10), int64_t(99),
        int64_t(100), int64_t(-100), int64_t(101), int64_t(1000), int64_t(123456),
        int64_t(-1234567), int64_t(1000000000000000000), int64_t(999999999999999999),
        int64_t(-999999999999999999), INT64_MAX, INT64_MIN, INT64_MIN + 1})
    Numbers.push_back(TSqlValue::Integer(V));
  for (const char* Text : {"0",
                           "-0",
                           ".0",
                           "0.",
                           "1.",
                           "12.5",
                           "-12.5",
                           "12.50",
                           "-12.50",
                           ".5",
                           "-.5",
                           ".05",
                           "-.05",
                           "0.05",
                           "00012.3400",
                           "999999999999999999",
                           "-99999999999999999.9",
                           "1000000000000000000",
                           "123456789012345678.5",
                           "0000000000000000000000.25",
                           "100.25",
                           "-100.25",
                           "1250.75",
                           "125000.00",
                           ".000000000000000001",
                           "-.0000000000000000000000000000001",
                           "1234567890123456789012345678901234567890",
                           "-1234567890123456789012345678901234567890",
                           "12345678901234567890123456789012345678",
                           "-1.2345678901234567890123456789012345678",
                           "1.23456789012345678901234567890123456789",
                           "99999999999999999999999999999999999999.5",
                           ".99999999999999999999999999999999999999",
                           "123456789012345678901234567890123456789012345678901234567890123456789",
                           "1e5",
                           "1E-3",
                           " 5",
                           "5 ",
                           "+5",
                           "-",
                           ".",
                           "",
                           "1.2.3",
                           "abc",
                           "--1",
                           "9.99E125",
                           "1E126"})
    Numbers.push_back(TSqlValue::Decimal(Text));
  Numbers.push_back(TSqlValue::FromReal(-0.05));
  Numbers.push_back(TSqlValue::Text(" -0.5 "));
  for (const TSqlValue& V : Numbers) {
    SCOPED_TRACE(V.AsText());
    EXPECT_EQ(Outcome([&] {
                uint8_t B[NumberBytesCapacity];
                return std::string(reinterpret_cast<const char*>(B), WriteNumberBytes(V, B));
              }),
              Outcome([&] { return EncodeNumber(V); }));
  }

  for (const char* Text : {"2024-03-15 13:45:30",
                           "2024-03-15 00:00:00",
                           "0001-01-01 00:00:00",
                           "9999-12-31 23:59:59",
                           "2024-03-15 13:45:30.5",
                           "2024-03-15 13:45:30.000000000",
                           "2024-03-15 13:45:30.000000001",
                           "2024-03-15 13:45:30.999999999",
                           "2024-03-15 13:45:30.123456",
                           "2024-03-15 13:45:30.",
                           "2024-03-15 13:45:30.1234567890",
                           "2024-03-15 13:45:30 +05:30",
                           "2024-03-15 13:45:30.25 -08:00",
                           "2024-03-15 13:45:30 +5:30",
                           "2000-02-29 12:00:00",
                           "1900-02-29 12:00:00",
                           "2023-02-29 12:00:00",
                           "1582-10-10 00:00:00",
                           "1500-02-29 00:00:00",
                           "2024-04-31 00:00:00",
                           "2024-13-01 00:00:00",
                           "2024-00-10 00:00:00",
                           "2024-01-00 00:00:00",
                           "2024-01-01 24:00:00",
                           "2024-01-01 23:60:00",
                           "2024-01-01 23:59:60",
                           "0000-01-01 00:00:00",
                           "-0001-01-01 00:00:00",
                           "-4712-01-01 00:00:00",
                           "-4713-01-01 00:00:00",
                           "2024-03-15",
                           "2024-3-5 1:2:3",
                           "2024-03-15T13:45:30",
                           "2024-03-15 13:45:3x",
                           "2024/03/15 13:45:30",
                           "",
                           "garbage"}) {
    SCOPED_TRACE(Text);
    for (bool Timestamp : {false, true})
      EXPECT_EQ(Outcome([&] {
                  uint8_t B[DateTimeBytesCapacity];
                  return std::string(reinterpret_cast<const char*>(B),
                                     WriteDateTimeBytes(Text, Timestamp, B));
                }),
                Outcome([&] { return EncodeDateTime(Text, Timestamp); }));
  }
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
    // A client's time stamp has nine digits of fraction, a DATE none.
    EXPECT_EQ(DecodeDateTime(Ts, {9, tzNone}), StampAs(C.Canonical, {9, tzNone}));
    EXPECT_EQ(DecodeDateTime(Ts, {-1, tzNone}),
              std::string(C.Canonical).substr(0, 19 + (C.Text[0] == '-')));
    EXPECT_EQ(EncodeDateTime(C.Text, /*Timestamp=*/false), Ts.substr(0, 7));
    // WITH TIME ZONE: always 13 bytes, text without a zone in the
    // session's, +00:00.
    const std::string Tz = EncodeTimestampTZ(C.Text);
    ASSERT_EQ(Tz.size(), 13u);
    EXPECT_EQ(Tz.substr(0, Ts.size()), Ts);
    EXPECT_EQ(Hex(Tz.substr(11)), "14 3C");
    EXPECT_EQ(DecodeDateTime(Tz, {9, tzKeep}), StampAs(C.Canonical, {9, tzKeep}));
  }
  // A zoned value keeps its zone: the bytes hold the time in UTC, the text
  // the zone's own time; WITH LOCAL TIME ZONE moves it to the session's.
  const std::string Plus2("\x78\x7C\x03\x0F\x0E\x2E\x1F\0\0\0\0\x16\x3C", 13);
  EXPECT_EQ(DecodeDateTime(Plus2, {9, tzKeep}), "2024-03-15 15:45:30.000000000 +02:00");
  EXPECT_EQ(DecodeDateTime(Plus2, {3, tzSession}), "2024-03-15 13:45:30.000");
  EXPECT_EQ(EncodeTimestampTZ("2024-03-15 15:45:30.000000000 +02:00"), Plus2);
  // Stored text as a type keeps: a fraction rounded to the precision (a
  // DATE's dropped), a zone kept or moved.
  struct Form {
    const char* Text;
    TStampForm Form;
    const char* Stored;
  };
  for (const Form& F :
       {Form{"2024-03-15 13:45:30.1236", {3, tzNone}, "2024-03-15 13:45:30.124"},
        Form{"2024-03-15 23:59:59.9996", {3, tzNone}, "2024-03-16 00:00:00.000"},
        Form{"2024-03-15 13:45:30.5", {-1, tzNone}, "2024-03-15 13:45:30"},
        Form{"2024-03-15 13:45:30 +05:30", {0, tzSession}, "2024-03-15 08:15:30"},
        Form{"2024-03-15 13:45:30 +05:30", {2, tzKeep}, "2024-03-15 13:45:30.00 +05:30"},
        Form{"2024-03-15 13:45:30", {6, tzKeep}, "2024-03-15 13:45:30.000000 +00:00"}})
    EXPECT_EQ(StampAs(F.Text, F.Form), F.Stored) << F.Text;
  EXPECT_EQ(StampAtZone("2024-03-15 13:45:30.5", -300), "2024-03-15 08:45:30.5 -05:00");
  EXPECT_EQ(CompareStoredDates("2024-03-15 13:45:30 +05:30", "2024-03-15 08:15:30"), 0);
  EXPECT_EQ(CompareStoredDates("2024-03-15 13:45:30.1", "2024-03-15 13:45:30.100"), 0);
  EXPECT_EQ(CompareStoredDates("2024-03-15 13:45:30.09", "2024-03-15 13:45:30.1"), -1);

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
  EXPECT_THROW(DecodeDateTime(std::string(8, '\x01'), {}), ETnsProtocolError);
  EXPECT_THROW(DecodeDateTime(std::string("\x78\x7C\x0D\x01\x01\x01\x01", 7), {}),
               ETnsProtocolError);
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
  EXPECT_EQ(StoredNumber(D("0.5")).Kind, TSqlValue::vkDecimal);
  EXPECT_EQ(StoredNumber(D("0.12345678901234567")).Kind, TSqlValue::vkDecimal);
}

// The SQL functions take integers of up to 18 digits a short way, in 64
// bits: their answers (the marked text SQLite keeps) are those of the exact
// decimal way, also where a sum or product leaves 64 bits, for both signs,
// zero, fractions and NULL; a value a NUMBER column keeps as it is comes
// back in the form the server writes, whatever form it came in.
TEST(OraWireValuesTest, SqlFunctionsTakeIntegersTheShortWayWithTheDecimalAnswers) {
  TTempDir Dir;
  TOraDatabase Db(Dir.NativePath() + "/functions.db", Dir.NativePath());
  auto D = [](const std::string& Text) {
    TDecimal V;
    EXPECT_TRUE(ParseDecimal(Text, V)) << Text;
    return V;
  };
  const std::string Mark(1, ValueMark);
  // An operand: a marked number, NULL, or SQLite's own integer (#n).
  auto Operand = [&](const std::string& Text) {
    if (Text == "NULL")
      return Text;
    if (Text[0] == '#')
      return Text.substr(1);
    return SqlQuote(Text[0] == ValueMark ? Text : MarkedNumber(D(Text)));
  };
  // The stored text of Sql's one value, "NULL", or the ORA error's number.
  auto Answer = [&](const std::string& Sql) -> std::string {
    try {
      const TResultSet R = Db.Query("SELECT typeof(x), hex(x) FROM (SELECT " + Sql + " AS x)", {},
                                    /*WantRowIds=*/false);
      return R.Rows.at(0).at(0).AsText() == "null" ? "NULL" : R.Rows.at(0).at(1).AsText();
    } catch (const EOraReply& E) {
      return "ORA-" + std::to_string(E.Number());
    }
  };
  auto Stored = [](const TDecimal& V) { return HexUpper(MarkedNumber(NumberPrecision(V))); };
  const struct {
    const char* Function;
    const char* A;
    const char* B;
  } Arithmetic[] = {
      {"oraadd", "999999999999999999", "999999999999999999"}, // 19 digits, in 64 bits
      {"orasub", "-999999999999999999", "999999999999999999"},
      {"oraadd", "-7", "7"},                      // zero
      {"orasub", "#9223372036854775807", "-1"},   // past 2^63 - 1
      {"oraadd", "#-9223372036854775808", "#-1"}, // below -2^63
      {"oramul", "999999999999999999", "10"},     // past 2^63
      {"oramul", "-3037000500", "3037000500"},    // just below -2^63
      {"oramul", "#-9223372036854775808", "#-1"},
      {"oramul", "#4611686018427387904", "-2"}, // -2^63 exactly
      {"oramul", "0", "-5"},
      {"oramul", "-12", "-1000"},
      {"oramul", "2.5", "4"}, // a fraction
      {"oraadd", "0.5", "-1"},
      {"oraadd", "NULL", "1"},
      {"oramul", "3", "NULL"},
  };
  for (const auto& C : Arithmetic) {
    SCOPED_TRACE(std::string(C.Function) + "(" + C.A + ", " + C.B + ")");
    const std::string Got =
        Answer(std::string(C.Function) + "(" + Operand(C.A) + ", " + Operand(C.B) + ")");
    if (std::string(C.A) == "NULL" || std::string(C.B) == "NULL") {
      EXPECT_EQ(Got, "NULL");
      continue;
    }
    const TDecimal A = D(C.A[0] == '#' ? C.A + 1 : C.A), B = D(C.B[0] == '#' ? C.B + 1 : C.B);
    const std::string F = C.Function;
    EXPECT_EQ(Got, Stored(F == "oraadd"   ? AddDecimals(A, B)
                          : F == "orasub" ? SubtractDecimals(A, B)
                                          : MultiplyDecimals(A, B)));
  }
  // oracolumn(value, 'N', precision, scale) and oracheck of the same column.
  const struct {
    std::string Value;
    int Precision, Scale;
    const char* Kept; // a number, NULL or the error
  } Columns[] = {
      {Mark + "P50110", -1, 0, "10"}, // trailing zero written out
      {Mark + "P50101", 3, 0, "1"},   // leading zero
      {Mark + "M49889~", -1, 0, "-10"},
      {Mark + "M4988~", 2, 0, "-10"},
      {Mark + "N", 1, 0, "0"},
      {"#42", -1, 0, "42"},
      {"#-9223372036854775808", -1, 0, "-9223372036854775808"},
      {"-999999999999999999", 18, 0, "-999999999999999999"},
      {"-99999", 5, 0, "-99999"},
      {"100000", 5, 0, "ORA-1438"},
      {"123", 4, 2, "ORA-1438"},
      {"123", 5, -1, "120"}, // a negative scale rounds
      {"1.5", -1, 0, "1.5"},
      {"1.5", 5, 0, "2"},
      {"NULL", 5, 0, "NULL"},
  };
  for (const auto& C : Columns) {
    SCOPED_TRACE(Hex(C.Value) + " in NUMBER(" + std::to_string(C.Precision) + ", " +
                 std::to_string(C.Scale) + ")");
    const std::string Shape =
        ", 'N', " + std::to_string(C.Precision) + ", " + std::to_string(C.Scale);
    const std::string Got = Answer("oracolumn(" + Operand(C.Value) + Shape + ")");
    const std::string Checked = Answer("oracheck(" + Operand(C.Value) + Shape + ", 'T', 'N')");
    const std::string Kept = C.Kept;
    if (Kept == "NULL" || Kept.rfind("ORA-", 0) == 0) {
      EXPECT_EQ(Got, Kept);
      EXPECT_EQ(Checked, Kept == "NULL" ? "31" : Kept); // 1 as its text
      continue;
    }
    EXPECT_EQ(Got, Stored(D(Kept)));
    EXPECT_EQ(Checked, "31");
  }
}

// Inside SQLite a NUMBER is marked text that orders under memcmp as the
// numbers do (what indexes, keys, ORDER BY, MIN and MAX of a NUMBER column
// rely on), for every sign, around 2^63, past 15 digits and at NUMBER's
// ends; each reads back as its value and as NUMBER bytes the same.
// An interval's text as Oracle writes it with its precisions: the leading
// field at least as wide as its precision, the fraction rounded to its
// digits (none for 0); equal intervals of other precisions are equal
// without them and as long.
TEST(OraWireValuesTest, IntervalsAsTextWithTheirPrecisions) {
  struct TCase {
    const char* Seconds; // else Months
    int64_t Months;
    int Leading, Fraction;
    const char* Text;
  };
  const TCase Cases[] = {
      {"93784.567", 0, 3, 2, "+001 02:03:04.57"},
      {"93784.5", 0, 2, 6, "+01 02:03:04.500000"},
      {"93784.5", 0, 1, 0, "+1 02:03:05"},
      {"-93784.5", 0, 9, 9, "-000000001 02:03:04.500000000"},
      {"8640000", 0, 2, 6, "+100 00:00:00.000000"},
      {"0", 0, 2, 1, "+00 00:00:00.0"},
      {nullptr, 27, 2, 0, "+02-03"},
      {nullptr, 27, 3, 0, "+002-03"},
      {nullptr, -27, 4, 0, "-0002-03"},
      {nullptr, 1200, 1, 0, "+100-00"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDecimal Seconds;
    ASSERT_TRUE(!C.Seconds || ParseDecimal(C.Seconds, Seconds));
    const std::string Marked = C.Seconds ? MarkedDayInterval(Seconds, C.Leading, C.Fraction)
                                         : MarkedMonthInterval(C.Months, C.Leading);
    std::string Text;
    ASSERT_TRUE(IntervalText(Marked, Text));
    EXPECT_EQ(Text, C.Text);
    const std::string Default =
        C.Seconds ? MarkedDayInterval(Seconds) : MarkedMonthInterval(C.Months);
    EXPECT_EQ(WithoutIntervalPrecisions(Marked), WithoutIntervalPrecisions(Default));
    EXPECT_EQ(Marked.size(), Default.size());
    TDecimal Back;
    int64_t Months = 0;
    EXPECT_TRUE(C.Seconds ? ParseDayInterval(Marked, Back) : ParseMonthInterval(Marked, Months));
    if (C.Seconds) {
      EXPECT_EQ(CompareDecimals(Back, Seconds), 0);
    } else {
      EXPECT_EQ(Months, C.Months);
    }
  }
  std::string Text;
  EXPECT_FALSE(IntervalText("12", Text));
  EXPECT_EQ(WithoutIntervalPrecisions("a\x01b"), "a\x01b");
}

TEST(OraWireValuesTest, MarkedNumbersOrderAsTheirValues) {
  const char* const Ascending[] = {"-1E125",
                                   "-10000000000000000000.5",
                                   "-9223372036854775809",
                                   "-9223372036854775808",
                                   "-10",
                                   "-9.99999999999999999999999999999999999999",
                                   "-1.5",
                                   "-1",
                                   "-.5",
                                   "-.00000000000000000000000000000000000001",
                                   "0",
                                   "1E-130",
                                   ".1234567890123456789",
                                   ".5",
                                   "1",
                                   "1.0000000000000000000000000000000000001",
                                   "9",
                                   "10",
                                   "123.45",
                                   "9223372036854775807",
                                   "9223372036854775808",
                                   "9999999999999999999",
                                   "10000000000000000000",
                                   "12345678901234567890123456789012345678",
                                   "9.99E125"};
  auto D = [](const char* Text) {
    TDecimal V;
    EXPECT_TRUE(ParseDecimal(Text, V)) << Text;
    return V;
  };
  for (size_t I = 0; I < std::size(Ascending); ++I) {
    SCOPED_TRACE(Ascending[I]);
    const TDecimal V = D(Ascending[I]);
    const std::string Marked = MarkedNumber(V);
    EXPECT_EQ(MarkedKind(Marked), mkNumber);
    TDecimal Back;
    ASSERT_TRUE(ParseMarkedNumber(Marked, Back));
    EXPECT_EQ(CompareDecimals(Back, V), 0);
    EXPECT_EQ(DecimalNumberBytes(V), EncodeNumber(TSqlValue::Decimal(DecimalText(V))));
    if (I + 1 < std::size(Ascending)) {
      const std::string Next = MarkedNumber(D(Ascending[I + 1]));
      EXPECT_LT(Marked, Next) << Ascending[I + 1];
    }
  }
  // Integers by the short way, the same text.
  for (int64_t V : {int64_t(0), int64_t(-1), int64_t(100), INT64_MIN, INT64_MAX})
    EXPECT_EQ(MarkedInteger(V), MarkedNumber(DecimalOfInteger(V))) << V;
  EXPECT_EQ(MarkedNumberValue(MarkedInteger(-123456789012345678)).Int, -123456789012345678);
  EXPECT_EQ(MarkedNumberValue(MarkedNumber(D("-12.5"))).Bytes, "-12.5");
  // The integers read straight from their marked digits: those of up to 18
  // digits, as the decimal way reads them; what is more or has a fraction is
  // left to that way.
  struct Case {
    const char* Text;
    bool Integer;
  };
  const Case Integers[] = {{"0", true},
                           {"7", true},
                           {"-7", true},
                           {"10", true},
                           {"-100", true},
                           {"999999999", true}, // the largest NUMBER(9)
                           {"-999999999", true},
                           {"100000000000000000", true},
                           {"999999999999999999", true},
                           {"-999999999999999999", true},
                           {"1000000000000000000", false},
                           {"-1000000000000000000", false},
                           {"9223372036854775807", false},
                           {"-9223372036854775808", false},
                           {"9223372036854775808", false},
                           {".5", false},
                           {"-12.5", false},
                           {"1E-130", false}};
  for (const Case& C : Integers) {
    SCOPED_TRACE(C.Text);
    const std::string Marked = MarkedNumber(D(C.Text));
    int64_t V = 42;
    ASSERT_EQ(MarkedIntegerValue(Marked, V), C.Integer);
    const TSqlValue Value = MarkedNumberValue(Marked);
    EXPECT_EQ(Value.Kind, C.Integer ? TSqlValue::vkInteger : TSqlValue::vkDecimal);
    if (!C.Integer) {
      EXPECT_EQ(V, 42);
      continue;
    }
    EXPECT_EQ(V, Value.Int);
    EXPECT_EQ(std::to_string(V), C.Text);
  }
  for (int64_t V : {int64_t(0), int64_t(-1), int64_t(999999999), int64_t(-999999999),
                    int64_t(1000000000000000000), INT64_MIN, INT64_MAX}) {
    char Out[MarkedIntegerCapacity];
    const size_t N = WriteMarkedInteger(V, Out);
    EXPECT_EQ(std::string(Out, N), MarkedInteger(V)) << V;
    EXPECT_EQ(Out[N], 0) << V;
  }
  // Marked integers a caller may hand on as they are: those written with no
  // zero digit first or last (a negative one's 9, inverted), which are the
  // ones WriteMarkedInteger writes.
  const std::string Mark(1, ValueMark);
  const struct {
    std::string Text;
    bool AsWritten;
  } Forms[] = {{Mark + "N", true},
               {Mark + "P5001", true},
               {Mark + "P50110", false},
               {Mark + "P50101", false},
               {Mark + "M4988~", true},
               {Mark + "M49889~", false},
               {Mark + "M49898~", false},
               {MarkedInteger(-101), true},
               {MarkedInteger(-999999999999999999), true}};
  for (const auto& F : Forms) {
    int64_t V = 0;
    ASSERT_TRUE(MarkedIntegerValue(F.Text, V)) << F.Text;
    EXPECT_EQ(MarkedIntegerAsWritten(F.Text), F.AsWritten) << F.Text;
    EXPECT_EQ(MarkedIntegerAsWritten(F.Text), MarkedInteger(V) == F.Text) << F.Text;
  }
  for (const std::string& Other :
       {std::string(), Mark, Mark + "P", Mark + "P500", Mark + "M500~", Mark + "T" + Mark + "P5011",
        std::string("P5011"), MarkedDouble(1)}) {
    int64_t V = 0;
    EXPECT_FALSE(MarkedIntegerValue(Other, V)) << Other;
  }
  // Doubles order as BINARY_DOUBLE does: NaN above +Inf, -0 as 0.
  const double Doubles[] = {-HUGE_VAL, -1e300, -1, -0.0, 1e-300, 1, HUGE_VAL, std::nan("")};
  for (size_t I = 0; I + 1 < std::size(Doubles); ++I)
    EXPECT_LE(MarkedDouble(Doubles[I]), MarkedDouble(Doubles[I + 1])) << Doubles[I];
  EXPECT_EQ(MarkedDouble(-0.0), MarkedDouble(0.0));
  EXPECT_EQ(ParseMarkedDouble(MarkedDouble(-2.5)), -2.5);
  EXPECT_TRUE(std::isnan(ParseMarkedDouble(MarkedDouble(std::nan("")))));
  // Text that starts with the mark is kept behind an escape.
  const std::string Odd = std::string(1, ValueMark) + "P5011";
  EXPECT_EQ(MarkedKind(StoredText(Odd)), mkText);
  EXPECT_EQ(TextOfStored(StoredText(Odd)), Odd);
  EXPECT_EQ(StoredText("plain"), "plain");
}

// MarkedNumberValue the long way: the decimal ParseMarkedNumber reads, an
// integer when it has up to 18 digits and no fraction, else DecimalText.
static TSqlValue MarkedNumberValueByDecimal(std::string_view Text) {
  TDecimal D;
  if (!ParseMarkedNumber(Text, D))
    return TSqlValue::Text(std::string(Text));
  if (D.IsZero())
    return TSqlValue::Integer(0);
  if (D.Exponent >= 0 && D.Digits.size() + static_cast<size_t>(D.Exponent) <= 18)
    return TSqlValue::Integer(std::stoll((D.Negative ? "-" : "") + D.Digits +
                                         std::string(static_cast<size_t>(D.Exponent), '0')));
  return TSqlValue::Decimal(DecimalText(D));
}

TEST(OraWireValuesTest, MarkedNumberValuesAsTheirDecimalsGiveThem) {
  const std::string Mark(1, ValueMark);
  std::vector<std::string> Forms;
  for (const char* Text : {"0",
                           "1.25",
                           "-1.25",
                           "125000.25",
                           "-125000.25",
                           ".5",
                           "-.5",
                           ".0001",
                           "-.0001",
                           "100.5",
                           "-10.05",
                           "1E-130",
                           "-1E-130",
                           "9.99E125",
                           "-9.99E125",
                           "12345678901234567890123456789012345678",
                           "-12345678901234567890123456789012345678",
                           "1234567890123456789.0123456789012345678",
                           "-.12345678901234567890123456789012345678",
                           "999999999999999999",
                           "-999999999999999999",
                           "1000000000000000000",
                           "-1000000000000000000",
                           "9223372036854775807",
                           "9223372036854775808",
                           "-9223372036854775808",
                           "-9223372036854775809",
                           "18446744073709551616"}) {
    TDecimal D;
    ASSERT_TRUE(ParseDecimal(Text, D)) << Text;
    Forms.push_back(MarkedNumber(D));
  }
  // Every place of the decimal point around a digit run, each sign; runs
  // with a zero digit first or last (which MarkedNumber does not write) too.
  for (const char* Digits : {"5", "25", "120", "01", "00", "1000000000000000001",
                             "12345678901234567890123456789012345678"})
    for (int Field : {0, 1, 479, 480, 481, 497, 498, 499, 500, 501, 502, 517, 518, 519, 998, 999}) {
      char F[4];
      std::snprintf(F, sizeof F, "%03d", Field);
      std::string Inverted = Digits;
      for (char& C : Inverted)
        C = static_cast<char>('9' - (C - '0'));
      Forms.push_back(Mark + "P" + F + Digits);
      Forms.push_back(Mark + "M" + F + Inverted + "~");
    }
  // Malformed stored forms stay text, as the long way leaves them.
  for (const std::string& Other :
       {std::string(), Mark, Mark + "N", Mark + "N0", Mark + "P", Mark + "P500", Mark + "P5001x",
        Mark + "P50x1", Mark + "P5 01", Mark + "M4981", Mark + "M498~", Mark + "M~",
        Mark + "M4981~~", Mark + "T" + Mark + "P5011", std::string("P5011"), MarkedDouble(1)})
    Forms.push_back(Other);
  for (const std::string& Form : Forms) {
    SCOPED_TRACE(Hex(Form));
    const TSqlValue Fast = MarkedNumberValue(Form);
    const TSqlValue Long = MarkedNumberValueByDecimal(Form);
    EXPECT_EQ(Fast.Kind, Long.Kind);
    EXPECT_EQ(Fast.Int, Long.Int);
    EXPECT_EQ(Fast.Real, Long.Real);
    EXPECT_EQ(Fast.Bytes, Long.Bytes);
    EXPECT_EQ(Fast.IsRaw, Long.IsRaw);
  }
  EXPECT_EQ(MarkedNumberValue(Mark + "P50512500025").Bytes, "125000.25");
  EXPECT_EQ(MarkedNumberValue(Mark + "M50087~").Bytes, "-.12");
}

} // namespace
} // namespace renovo::oraserver
