// Tests of the NUMBER, DATE and TIMESTAMP byte formats of the test server.
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"
#include "testing/TestUtils.h"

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

TEST(OraWireValuesTest, NumbersBothWays) {
  struct Case {
    const char* Text;
    const char* Bytes;
    const char* Canonical; // nullptr: the same as Text
  };
  const Case Cases[] = {
      {"0", "80", nullptr},
      {"1", "C1 02", nullptr},
      {"-1", "3E 64 66", nullptr},
      {"42", "C1 2B", nullptr},
      {"100", "C2 02", nullptr},
      {"123", "C2 02 18", nullptr},
      {"-123", "3D 64 4E 66", nullptr},
      {"1000000", "C4 02", nullptr},
      {"0.5", "C0 33", nullptr},
      {"0.05", "C0 06", nullptr},
      {"1.5", "C1 02 33", nullptr},
      {"123.45", "C2 02 18 2E", nullptr},
      {"-123.45", "3D 64 4E 38 66", nullptr},
      {"1E-10", "BC 02", "0.0000000001"},
      {"-0.000", "80", "0"},
      {"+007.50", "C1 08 33", "7.5"},
      {"1e30", "D0 02", "1000000000000000000000000000000"},
      // 40 digits fill 20 mantissa bytes; a negative one has no terminator.
      {"-1234567890123456789012345678901234567890",
       "2B 59 43 2D 17 0B 59 43 2D 17 0B 59 43 2D 17 0B 59 43 2D 17 0B", nullptr},
      // Digits beyond 20 base-100 digits are rounded off: with an odd digit
      // count only 39 decimal digits fit.
      {"123456789012345678901234567890123456789056",
       "D5 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5B 0D 23 39 4F 5C",
       "123456789012345678901234567890123456789100"},
      {"12345678901234567890123456789012345678905",
       "D5 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A 02 18 2E 44 5A",
       "12345678901234567890123456789012345678900"},
      {"9999999999999999999999999999999999999999.9", "D5 02", "10000000000000000000000000000000000000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::string Bytes = EncodeOraNumber(C.Text);
    EXPECT_EQ(Hex(Bytes), C.Bytes);
    EXPECT_EQ(DecodeOraNumber(Bytes), C.Canonical ? C.Canonical : C.Text);
  }
}

TEST(OraWireValuesTest, NumberErrors) {
  struct Case {
    const char* Text;
    int Number;
  };
  const Case Cases[] = {{"", 1722}, {"abc", 1722}, {"1.2.3", 1722}, {"1e", 1722},
                        {"- 1", 1722}, {"1E126", 1426}, {"-9.9E200", 1426}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      EncodeOraNumber(C.Text);
      ADD_FAILURE() << "no error";
    } catch (const EOraReply& E) {
      EXPECT_EQ(E.Number(), C.Number);
    }
  }
  EXPECT_EQ(Hex(EncodeOraNumber("1E-131")), "80"); // below the smallest magnitude
  EXPECT_THROW(DecodeOraNumber(std::string("\xC1\x00", 2)), ETnsProtocolError); // digit byte 0
  EXPECT_THROW(DecodeOraNumber(std::string(22, '\xC1')), ETnsProtocolError);
  EXPECT_THROW(DecodeOraNumber(std::string()), ETnsProtocolError);
}

TEST(OraWireValuesTest, DatesAndTimestampsBothWays) {
  struct Case {
    const char* Text;
    const char* Canonical;
    const char* Bytes; // TIMESTAMP form
  };
  const Case Cases[] = {
      {"2024-03-15 13:45:30", "2024-03-15 13:45:30", "78 7C 03 0F 0E 2E 1F 00 00 00 00"},
      {"2024-03-15T13:45:30.5", "2024-03-15 13:45:30.5", "78 7C 03 0F 0E 2E 1F 1D CD 65 00"},
      {"2024-01-31", "2024-01-31 00:00:00", "78 7C 01 1F 01 01 01 00 00 00 00"},
      {"-4712-01-01", "-4712-01-01 00:00:00", "35 58 01 01 01 01 01 00 00 00 00"},
      {"2000-02-29 23:59:59.999999999", "2000-02-29 23:59:59.999999999",
       "78 64 02 1D 18 3C 3C 3B 9A C9 FF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TOraDateTime D = ParseOraDateTime(C.Text);
    EXPECT_EQ(FormatOraDateTime(D), C.Canonical);
    const std::string Ts = EncodeOraTimestamp(D);
    EXPECT_EQ(Hex(Ts), C.Bytes);
    EXPECT_EQ(FormatOraDateTime(DecodeOraDateTime(Ts)), C.Canonical);
    EXPECT_EQ(EncodeOraDate(D), Ts.substr(0, 7));
  }
}

TEST(OraWireValuesTest, DateErrors) {
  struct Case {
    const char* Text;
    int Number;
  };
  const Case Cases[] = {{"2024-13-01", 1843}, {"2023-02-29", 1847}, {"2024-01-01 24:00:00", 1850},
                        {"2024-01-01 10:60:00", 1851}, {"0000-01-01", 1841}, {"20240101", 1861},
                        {"2024-01-01 10:00", 1861}, {"2024-01-01 10:00:00.1234567890", 1880}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      ParseOraDateTime(C.Text);
      ADD_FAILURE() << "no error";
    } catch (const EOraReply& E) {
      EXPECT_EQ(E.Number(), C.Number);
    }
  }
  EXPECT_THROW(DecodeOraDateTime(std::string(8, '\x01')), ETnsProtocolError);
  EXPECT_THROW(DecodeOraDateTime(std::string("\x78\x7C\x0D\x01\x01\x01\x01", 7)), ETnsProtocolError);
}

} // namespace
} // namespace renovo::oraserver
