// Tests of DATE and TIMESTAMP bytes: the layout both ways, zones in UTC,
// the checks, format-model text both ways with every refusal, and the byte
// routines of zoned values.
#include "oracle/client/OraDateTimeUni.h"

#include "oracle/client/OraConsts.h"
#include "platform/Clock.h"
#include "testing/TestUtils.h"

#include <string>
#include <vector>

#include "tests/oracle/client/OraValueTestUtils.h"

namespace renovo {
namespace {

// 2024-06-15 12:00 UTC, the local zone two hours ahead.
class TFixedClock : public TClock {
public:
  int64_t UnixTimeMs() override { return 1718452800000; }
  TTimeZoneOffset LocalTimeZone(int64_t) override { return {120, true}; }
};

class OraDateTimeUniTest : public ::testing::Test {
protected:
  void SetUp() override { FPrevious = SetClock(&FClock); }
  void TearDown() override { SetClock(FPrevious); }

  static std::string Text(const TOCIDateTime& D,
                          const char16_t* Fmt = u"SYYYY-MM-DD HH24:MI:SS.FF9") {
    return StringToUtf8(D.ToString(Fmt, 0));
  }

private:
  TFixedClock FClock;
  TClock* FPrevious = nullptr;
};

TEST_F(OraDateTimeUniTest, LayoutBothWays) {
  struct Case {
    int Year, Month, Day, Hour, Minute, Second;
    uint32_t FSec;
    const char* Bytes;
  };
  const Case Cases[] = {
      {2024, 3, 15, 13, 45, 30, 0, "78 7C 03 0F 0E 2E 1F"},
      {2024, 3, 15, 13, 45, 30, 500000000, "78 7C 03 0F 0E 2E 1F 1D CD 65 00"},
      {2024, 1, 31, 13, 45, 6, 0, "78 7C 01 1F 0E 2E 07"},
      {-4712, 1, 1, 0, 0, 0, 0, "35 58 01 01 01 01 01"},
      {-1, 12, 31, 23, 59, 59, 1, "64 63 0C 1F 18 3C 3C 00 00 00 01"},
      {9999, 12, 31, 23, 59, 59, 999999999, "C7 C7 0C 1F 18 3C 3C 3B 9A C9 FF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
    D.Construct(C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, C.FSec, u"");
    EXPECT_EQ(Hex(D.Value()), C.Bytes);
    TOCIDateTime Back(OCI_DTYPE_TIMESTAMP);
    Back.SetValue(FromHex(C.Bytes));
    int Y, M, Dd, H, Mi, S;
    uint32_t F;
    Back.GetDate(Y, M, Dd);
    Back.GetTime(H, Mi, S, F);
    EXPECT_EQ(std::vector<int>({Y, M, Dd, H, Mi, S, int(F)}),
              std::vector<int>({C.Year, C.Month, C.Day, C.Hour, C.Minute, C.Second, int(C.FSec)}));
    EXPECT_EQ(Back.Check(), 0u);
  }
  // A zero fraction leaves 7 bytes; setting one grows the value, clearing it cuts.
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
  D.Construct(2024, 3, 15, 13, 45, 30, 0, u"");
  D.SetTime(13, 45, 30, 1);
  EXPECT_EQ(D.Value().size(), 11u);
  D.SetTime(13, 45, 30, 0);
  EXPECT_EQ(D.Value().size(), 7u);
  ExpectThrowsWithMessage<EOraValueError>([&] { D.SetValue(TBytes(8)); },
                                          u"Invalid length 8 of a date or timestamp value");
}

TEST_F(OraDateTimeUniTest, ZonesAreStoredInUtc) {
  // 15:45:30.5 at +02:00 is 13:45:30.5 UTC followed by the zone bytes.
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP_TZ);
  D.Construct(2024, 3, 15, 15, 45, 30, 500000000, u"+02:00");
  EXPECT_EQ(Hex(D.Value()), "78 7C 03 0F 0E 2E 1F 1D CD 65 00 16 3C");
  D.Construct(2024, 3, 15, 10, 0, 0, 0, u"+02:00");
  EXPECT_EQ(Hex(D.Value()), "78 7C 03 0F 09 01 01 00 00 00 00 16 3C"); // 08:00 UTC, 13 bytes
  int H, M, S, TZH, TZM;
  uint32_t F;
  D.GetTime(H, M, S, F);
  EXPECT_EQ(H, 10);
  struct Case {
    const char16_t* Zone;
    const char* Bytes; // 2024-01-01 00:30 in that zone
    const char* Name;
  };
  const Case Cases[] = {
      {u"-05:30", "78 7C 01 01 07 01 01 00 00 00 00 0F 1E", "-05:30"},
      {u"+14:00", "78 7B 0C 1F 0B 1F 01 00 00 00 00 22 3C", "+14:00"},
      {u" -0:+45 ", "78 7C 01 01 02 10 01 00 00 00 00 14 0F", "-00:45"},
      {u"", "78 7B 0C 1F 17 1F 01 00 00 00 00 16 3C", "+02:00"}, // the local zone
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    D.Construct(2024, 1, 1, 0, 30, 0, 0, C.Zone);
    EXPECT_EQ(Hex(D.Value()), C.Bytes);
    EXPECT_EQ(StringToUtf8(D.GetTimeZoneName()), C.Name);
    EXPECT_EQ(StringToUtf8(D.ToString(u"YYYY-MM-DD HH24:MI TZR", 0)),
              std::string("2024-01-01 00:30 ") + C.Name);
  }
  // Region ids: the table's offset, a west offset with minutes, an unknown one.
  struct Region {
    const char* ZoneBytes;
    int Hour, Minute;
  };
  for (const Region& R : {Region{"80 78", 1, 0}, Region{"81 D8", -3, -30}, Region{"8F 60", 13, 45},
                          Region{"81 04", 0, 0}}) {
    SCOPED_TRACE(R.ZoneBytes);
    D.SetValue(FromHex(std::string("78 7C 01 01 0D 01 01 00 00 00 00 ") + R.ZoneBytes));
    D.GetTimeZoneOffset(TZH, TZM);
    EXPECT_EQ(TZH * 100 + TZM, R.Hour * 100 + R.Minute);
    D.GetTime(H, M, S, F);
    EXPECT_EQ(H * 60 + M,
              (12 * 60 + R.Hour * 60 + R.Minute) % 1440); // 13:45 runs into the next day
  }
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Construct(2024, 1, 1, 0, 0, 0, 0, u"+15:00"); },
                                          u"ORA-01874 time zone hour must be between -12 and 13");
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Construct(2024, 1, 1, 0, 0, 0, 0, u"+01:60"); },
                                          u"ORA-01875 time zone minute must be between -59 and 59");
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Construct(2024, 1, 1, 0, 0, 0, 0, u"+0100"); },
                                          u"ORA-01821 date format not recognized");
  ExpectThrowsWithMessage<EOraValueError>(
      [&] { D.Construct(2024, 1, 1, 0, 0, 0, 0, u"Europe/Berlin"); },
      u"ORA-01858 a non-numeric character was found where a numeric was expected");
  TOCIDateTime Plain(OCI_DTYPE_TIMESTAMP);
  ExpectThrowsWithMessage<EOraValueError>(
      [&] { Plain.GetTimeZoneOffset(TZH, TZM); },
      u"ORA-01878 specified field not found in datetime or interval");
}

TEST_F(OraDateTimeUniTest, LocalTimeZoneValues) {
  // Stored in the server's zone (-7:00); parts and text in the local zone (+2:00).
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP_LTZ);
  D.Construct(2024, 3, 15, 10, 0, 0, 0, u"");
  EXPECT_EQ(Hex(D.Value()), "78 7C 03 0F 02 01 01"); // 01:00 at -7:00
  EXPECT_EQ(Text(D, u"YYYY-MM-DD HH24:MI"), "2024-03-15 10:00");
  TOCIDateTime P(OCI_DTYPE_TIMESTAMP_LTZ);
  P.Parse(u"2024-03-15 10:00", u"YYYY-MM-DD HH24:MI");
  EXPECT_EQ(P.Value(), D.Value());
  P.SetServerTZ(2, 0);
  P.Construct(2024, 3, 15, 10, 0, 0, 0, u"");
  EXPECT_EQ(Hex(P.Value()), "78 7C 03 0F 0B 01 01");
  EXPECT_EQ(StringToUtf8(P.GetTimeZoneName()), "+02:00");
}

TEST_F(OraDateTimeUniTest, CompareAssignCheck) {
  TOCIDateTime A(OCI_DTYPE_TIMESTAMP_TZ), B(OCI_DTYPE_TIMESTAMP_TZ);
  A.Construct(2024, 3, 15, 10, 0, 0, 0, u"+02:00");
  B.Construct(2024, 3, 15, 9, 0, 0, 0, u"+01:00");
  EXPECT_EQ(A.Compare(B), 0); // the same instant
  // A value moved to zone time used to compare by its zone time.
  TBytes Moved = B.Value();
  ShiftToZoneTime(Moved.data(), int(Moved.size()), true);
  TOCIDateTime M(OCI_DTYPE_TIMESTAMP_TZ);
  M.SetValue(Moved);
  EXPECT_EQ(M.Compare(A), 0);
  EXPECT_EQ(A.Compare(M), 0);
  B.Construct(2024, 3, 15, 9, 0, 0, 1, u"+01:00");
  EXPECT_EQ(A.Compare(B), -1);
  EXPECT_EQ(B.Compare(A), 1);
  TOCIDateTime Plain(OCI_DTYPE_TIMESTAMP), Short(OCI_DTYPE_TIMESTAMP), Null(OCI_DTYPE_TIMESTAMP_TZ);
  const String NotComparable = u"ORA-01870 the intervals or datetimes are not mutually comparable";
  ExpectThrowsWithMessage<EOraValueError>([&] { A.Compare(Plain); }, NotComparable);
  ExpectThrowsWithMessage<EOraValueError>([&] { A.Compare(Null); }, NotComparable);
  // Zone bytes of a plain value, never read, used to order it apart from its equal.
  Plain.SetValue(FromHex("78 7C 03 0F 0E 2E 1F 1D CD 65 00 5D 2D"));
  Short.SetValue(FromHex("78 7C 03 0F 0E 2E 1F 1D CD 65 00"));
  EXPECT_EQ(Plain.Compare(Short), 0);
  // Assign copies the whole value: no bytes of the old one stay behind.
  Plain.SetValue(FromHex("78 7C 03 0F 0E 2E 1F 1D CD 65 00 16 3C"));
  Short.Construct(2000, 2, 29, 0, 0, 0, 0, u"");
  Plain.Assign(Short);
  EXPECT_EQ(Hex(Plain.Value()), "78 64 02 1D 01 01 01");
  Plain.Assign(Null);
  EXPECT_TRUE(Plain.IsNull());
  EXPECT_EQ(Plain.DescriptorType(), OCI_DTYPE_TIMESTAMP_TZ);

  struct Case {
    const char* Bytes;
    uint32_t Bits;
  };
  const Case Cases[] = {
      {"78 7C 03 0F 0E 2E 1F", 0},
      {"78 64 02 1D 01 01 01", 0},      // 2000-02-29
      {"77 64 02 1D 01 01 01", 1},      // 1900-02-29: not a leap year
      {"78 7C 02 1E 01 01 01", 1},      // February 30
      {"78 7C 03 00 01 01 01", 3},      // day 0
      {"78 7C 00 01 01 01 01", 12},     // month 0
      {"78 7C 0D 01 01 01 01", 4},      // month 13
      {"C8 64 01 01 01 01 01", 16},     // 10000
      {"35 57 01 01 01 01 01", 48},     // -4713
      {"64 64 01 01 01 01 01", 0x2000}, // year 0
      // Year bytes of mixed signs used to pass and compare unlike the same year.
      {"7C 06 06 05 08 09 0A", 16},                       // 2400 - 94
      {"63 A0 01 01 01 01 01", 16},                       // -100 + 60
      {"78 00 01 01 01 01 01", 16},                       // year byte 0
      {"78 7C 01 01 19 01 01", 0x40},                     // hour 24
      {"78 7C 01 01 01 3D 01", 0x100},                    // minute 60
      {"78 7C 01 01 01 01 3D", 0x400},                    // second 60
      {"78 7C 01 01 00 01 01", 0xC0},                     // hour byte 0
      {"78 7C 01 01 01 01 01 00 00 00 00 22 3C", 0},      // +14:00
      {"78 7C 01 01 01 01 01 00 00 00 00 23 3C", 0x4000}, // +15:00
      {"78 7C 01 01 01 01 01 00 00 00 00 15 1E", 0x4000}, // +1:-30
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP_TZ);
    D.SetValue(FromHex(C.Bytes));
    EXPECT_EQ(D.Check(), C.Bits);
  }
}

TEST_F(OraDateTimeUniTest, ToStringByModel) {
  struct Case {
    const char* Value; // SYYYY-MM-DD HH24:MI:SS.FF9
    const char16_t* Fmt;
    const char* Text;
  };
  const char* Tuesday = "2024-03-05 07:08:09.123456789";
  const Case Cases[] = {
      {Tuesday, u"YYYY-MM-DD HH24:MI:SS.FF", "2024-03-05 07:08:09.123456"},
      {Tuesday, u"DD.MM.YYYY HH12:MI:SS.FF3 AM", "05.03.2024 07:08:09.123 AM"},
      {Tuesday, u"Day, DD Month YYYY", "Tuesday  , 05 March     2024"},
      {Tuesday, u"fmDay, DD Month YYYY", "Tuesday, 5 March 2024"},
      {Tuesday, u"FMMonth", "March"},
      {Tuesday, u"DY dy Dy MON mon Mon DAY", "TUE tue Tue MAR mar Mar TUESDAY  "},
      {Tuesday, u"D DDD J Q W WW IW IYYY IYY IY I", "3 065 2460375 1 1 10 10 2024 024 24 4"},
      {Tuesday, u"CC SYYYY Y,YYY YYY YY Y RR RRRR", "21  2024 2,024 024 24 4 24 2024"},
      {Tuesday, u"RM rm SSSSS X \"o'clock\" TZD FX", "III iii 25689 . o'clock  "},
      {Tuesday, u"HH HH12 HH24 fmHH24 MI", "07 07 07 7 8"},
      {"2024-12-30 00:30:00.0", u"HH12:MI AM a.m. IW IYYY WW", "12:30 AM a.m. 01 2025 53"},
      {"2024-12-30 13:00:00.0", u"HH:MI PM P.M. am", "01:00 PM P.M. pm"},
      {"-0044-03-15 12:00:00.0", u"YYYY AD BC A.D. b.c. SYYYY", "0044 BC BC B.C. b.c. -0044"},
      {"-4712-01-01 00:00:00.0", u"SYYYY-MM-DD", "-4712-01-01"},
      {"9999-12-31 23:59:59.999999999", u"YYYY-MM-DD HH24:MI:SS.FF9",
       "9999-12-31 23:59:59.999999999"},
      {"2024-06-15 12:00:00.0", u"TZH:TZM", "+00:00"}, // no zone in a plain value
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Fmt));
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
    D.Parse(Utf8ToString(C.Value), u"SYYYY-MM-DD HH24:MI:SS.FF");
    EXPECT_EQ(StringToUtf8(D.ToString(C.Fmt, 6)), C.Text);
  }
  // Unchecked bytes of a year before -4712 used to index the day names below 0.
  TOCIDateTime Early(OCI_DTYPE_TIMESTAMP);
  Early.SetValue(FromHex("08 00 03 05 08 09 0A"));
  EXPECT_EQ(StringToUtf8(Early.ToString(u"SYYYY-MM-DD", 0)), "-9300-03-05");
  const std::string Day = StringToUtf8(Early.ToString(u"DY", 0));
  ASSERT_EQ(Day.size(), 3u);
  EXPECT_NE(std::string("SUN MON TUE WED THU FRI SAT").find(Day), std::string::npos) << Day;
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
  D.Construct(2024, 3, 5, 7, 8, 9, 0, u"");
  ExpectThrowsWithMessage<EOraValueError>([&] { D.ToString(u"YYYY-MM-DD K", 0); },
                                          u"ORA-01821 date format not recognized");
  // An empty model is the process settings' one, with the value's precision
  // unless another is given.
  EXPECT_EQ(StringToUtf8(D.ToString(u"", 3)), "3/5/2024 7:08:09.000 AM");
  EXPECT_EQ(StringToUtf8(D.ToString(u"", 0)), "3/5/2024 7:08:09.000000000 AM");
  D.SetFracPrecision(0);
  EXPECT_EQ(StringToUtf8(D.ToString(u"", 0)), "3/5/2024 7:08:09 AM");
}

TEST_F(OraDateTimeUniTest, ParseByModel) {
  struct Case {
    const char16_t* Text;
    const char16_t* Fmt;
    const char* Value; // SYYYY-MM-DD HH24:MI:SS.FF9
  };
  const Case Cases[] = {
      {u"2024-03-05 07:08:09.123456789", u"YYYY-MM-DD HH24:MI:SS.FF",
       " 2024-03-05 07:08:09.123456789"},
      {u"05.03.2024 07:08:09 PM", u"DD.MM.YYYY HH12:MI:SS AM", " 2024-03-05 19:08:09.000000000"},
      {u"2024-03-05 12:30 AM", u"YYYY-MM-DD HH12:MI AM", " 2024-03-05 00:30:00.000000000"},
      {u"2024-03-05 12:30 p.m.", u"YYYY-MM-DD HH:MI A.M.", " 2024-03-05 12:30:00.000000000"},
      {u"Tuesday, 5 March 2024", u"fmDay, DD Month YYYY", " 2024-03-05 00:00:00.000000000"},
      {u"TUESDAY  , 05 MARCH     2024", u"Day, DD Month YYYY", " 2024-03-05 00:00:00.000000000"},
      {u"tue 05-mar-2024", u"DY DD-MON-YYYY", " 2024-03-05 00:00:00.000000000"},
      {u"2024 065", u"YYYY DDD", " 2024-03-05 00:00:00.000000000"},
      {u"05-iii-2024 3", u"DD-RM-YYYY D", " 2024-03-05 00:00:00.000000000"},
      {u"-4712-01-01", u"SYYYY-MM-DD", "-4712-01-01 00:00:00.000000000"},
      {u"01-01--4712", u"DD-MM-SYYYY", "-4712-01-01 00:00:00.000000000"},
      {u"01-01-2024", u"DD-MM-SYYYY", " 2024-01-01 00:00:00.000000000"},
      {u"0044-03-15 BC", u"YYYY-MM-DD BC", "-0044-03-15 00:00:00.000000000"},
      {u"9999-12-31 23:59:59.999999999", u"YYYY-MM-DD HH24:MI:SS.FF",
       " 9999-12-31 23:59:59.999999999"},
      {u"15-03-24", u"DD-MM-RR", " 2024-03-15 00:00:00.000000000"},
      {u"15-03-70", u"DD-MM-RR", " 1970-03-15 00:00:00.000000000"},
      {u"15-03-70", u"DD-MM-YY", " 2070-03-15 00:00:00.000000000"},
      {u"2024-03-05 07:08:09,5", u"YYYY-MM-DD HH24:MI:SS,FF", " 2024-03-05 07:08:09.500000000"},
      {u"2024-03-05 07:08:09.25", u"YYYY-MM-DD HH24:MI:SSXFF", " 2024-03-05 07:08:09.250000000"},
      {u"2024-03-05 07:08:09", u"YYYY-MM-DD HH24:MI:SSXFF", " 2024-03-05 07:08:09.000000000"},
      {u"2024-03-05T07", u"YYYY-MM-DD\"t\"HH24", " 2024-03-05 07:00:00.000000000"},
      {u"2000-02-29", u"YYYY-MM-DD CC FM FX", " 2000-02-29 00:00:00.000000000"},
      {u"2000-02-29   ", u"YYYY-MM-DD", " 2000-02-29 00:00:00.000000000"}, // trailing blanks
      {u"05 1994", u"DD YYYY", " 1994-06-05 00:00:00.000000000"},          // the current month
      {u"5", u"Y", " 2025-06-01 00:00:00.000000000"}, // the current year's last digit
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
    D.Parse(C.Text, C.Fmt);
    EXPECT_EQ(Text(D), C.Value);
  }
  // Zones: a parsed zone, the local one without, a whole hour east of 13.
  TOCIDateTime Z(OCI_DTYPE_TIMESTAMP_TZ);
  Z.Parse(u"2024-03-15 10:00 -05:30", u"YYYY-MM-DD HH24:MI TZH:TZM");
  EXPECT_EQ(Hex(Z.Value()), "78 7C 03 0F 10 1F 01 00 00 00 00 0F 1E");
  Z.Parse(u"2024-03-15 10:00 +14:00", u"YYYY-MM-DD HH24:MI TZR");
  EXPECT_EQ(Hex(Z.Value()), "78 7C 03 0E 15 01 01 00 00 00 00 22 3C");
  Z.Parse(u"2024-03-15 10:00", u"YYYY-MM-DD HH24:MI TZD");
  EXPECT_EQ(StringToUtf8(Z.GetTimeZoneName()), "+02:00");
  Z.SetFracPrecision(0);
  EXPECT_EQ(StringToUtf8(Z.ToString(u"", 0)), "3/15/2024 10:00:00 AM +02:00");
}

TEST_F(OraDateTimeUniTest, ParseRefusals) {
  struct Case {
    const char16_t* Text;
    const char16_t* Fmt;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"2024-03-05", u"YYYY-MM-DD J", u"ORA-01821 date format not recognized"},
      {u"2024-03-05 10", u"YYYY-MM-DD TZH", u"ORA-01821 date format not recognized"},
      {u"2024-03-05", u"YYYY-MM-DD TZD", u"ORA-01821 date format not recognized"},
      {u"2024-03-05", u"YYYY-MM-DD%", u"ORA-01821 date format not recognized"},
      {u"2024-03-05 X", u"YYYY-MM-DD \"T\"", u"ORA-01861 literal does not match format string"},
      {u"2024 XX", u"YYYY AD", u"ORA-01856 BC/B.C. or AD/A.D. required"},
      {u"2024 AD", u"SYYYY AD", u"ORA-01819 signed year precludes use of BC/AD"},
      {u"AD 2024", u"AD SYYYY", u"ORA-01819 signed year precludes use of BC/AD"},
      {u"2024-01-01 10 XM", u"YYYY-MM-DD HH AM", u"ORA-01855 AM/A.M. or PM/P.M. required"},
      {u"2024-01-01 10 AM", u"YYYY-MM-DD HH24 AM",
       u"ORA-01818 'HH24' precludes use of meridian indicator"},
      {u"2024-01-01 AM 10", u"YYYY-MM-DD AM HH24",
       u"ORA-01818 'HH24' precludes use of meridian indicator"},
      {u"2024-01-32", u"YYYY-MM-DD",
       u"ORA-01847 day of month must be between 1 and last day of month"},
      {u"2024 367", u"YYYY DDD",
       u"ORA-01848 day of year must be between 1 and 365 (366 for leap year)"},
      {u"2023 366", u"YYYY DDD",
       u"ORA-01848 day of year must be between 1 and 365 (366 for leap year)"},
      {u"2024-01-01 8", u"YYYY-MM-DD D", u"ORA-01846 not a valid day of the week"},
      {u"2024-01-01 XYZ", u"YYYY-MM-DD DY", u"ORA-01846 not a valid day of the week"},
      {u"2024-13-01", u"YYYY-MM-DD", u"ORA-01843 not a valid month"},
      {u"2024-XYZ-01", u"YYYY-MON-DD", u"ORA-01843 not a valid month"},
      {u"2024-Z-01", u"YYYY-RM-DD", u"ORA-01843 not a valid month"},
      {u"2024-01-01 10:60", u"YYYY-MM-DD HH24:MI", u"ORA-01851 minutes must be between 0 and 59"},
      {u"2024-01-01 10:00:60", u"YYYY-MM-DD HH24:MI:SS",
       u"ORA-01852 seconds must be between 0 and 59"},
      {u"2024-01-01 13", u"YYYY-MM-DD HH12", u"ORA-01849 hour must be between 1 and 12"},
      {u"2024-01-01 24", u"YYYY-MM-DD HH24", u"ORA-01850 hour must be between 0 and 23"},
      {u"2024-A1-01", u"YYYY-MM-DD",
       u"ORA-01858 a non-numeric character was found where a numeric was expected"},
      {u"2024-01", u"YYYY-MM-DD",
       u"ORA-01858 a non-numeric character was found where a numeric was expected"},
      {u"2024-01-01 10:00:00.1234", u"YYYY-MM-DD HH24:MI:SS.FF3",
       u"ORA-01880 the fractional seconds must be between 0 and 999999999"},
      {u"2024-01-01 10:00:00.1234567890", u"YYYY-MM-DD HH24:MI:SS.FF",
       u"ORA-01880 the fractional seconds must be between 0 and 999999999"},
      {u"0000-01-01", u"YYYY-MM-DD",
       u"ORA-01841 (full) year must be between -4713 and +9999, and not be 0"},
      {u"-4713-01-01", u"SYYYY-MM-DD",
       u"ORA-01841 (full) year must be between -4713 and +9999, and not be 0"},
      {u"2024-01-01 MA", u"YYYY-MM-DD MON",
       u"ORA-01840 input value not long enough for date format"},
      {u"2024-01-01 A", u"YYYY-MM-DD AM", u"ORA-01840 input value not long enough for date format"},
      {u"2024-03 060", u"YYYY-MM DDD", u"ORA-01833 month conflicts with Julian date"},
      {u"2024-02-28 060", u"YYYY-MM-DD DDD", u"ORA-01834 day of month conflicts with Julian date"},
      {u"2023-02-29", u"YYYY-MM-DD", u"ORA-01839 date not valid for month specified"},
      {u"1900-02-29", u"YYYY-MM-DD", u"ORA-01839 date not valid for month specified"},
      {u"2024-03-05 Wednesday", u"YYYY-MM-DD Day",
       u"ORA-01835 day of week conflicts with Julian date"},
      // Text beyond the model is not dropped silently.
      {u"2024-03-05 10:30", u"YYYY-MM-DD",
       u"ORA-01830 date format picture ends before converting entire input string"},
      {u"20245", u"YYYY",
       u"ORA-01830 date format picture ends before converting entire input string"},
      {u"2024-03-05 TUESDAYS", u"YYYY-MM-DD DAY",
       u"ORA-01830 date format picture ends before converting entire input string"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
    D.Construct(2001, 2, 3, 4, 5, 6, 0, u"");
    ExpectThrowsWithMessage<EOraValueError>([&] { D.Parse(C.Text, C.Fmt); }, C.Message);
    EXPECT_EQ(Text(D), " 2001-02-03 04:05:06.000000000"); // the value stays
  }
  const Case Zoned[] = {
      {u"10 +15:00", u"HH24 TZH:TZM", u"ORA-01874 time zone hour must be between -12 and 13"},
      {u"10 -13", u"HH24 TZH", u"ORA-01874 time zone hour must be between -12 and 13"},
      {u"10 +01:60", u"HH24 TZH:TZM", u"ORA-01875 time zone minute must be between -59 and 59"},
      {u"10 +0130", u"HH24 TZR", u"ORA-01861 literal does not match format string"},
  };
  for (const Case& C : Zoned) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIDateTime D(OCI_DTYPE_TIMESTAMP_TZ);
    ExpectThrowsWithMessage<EOraValueError>([&] { D.Parse(C.Text, C.Fmt); }, C.Message);
  }
  // A long name at the end of the text needs no padding; DY needs all three.
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP);
  D.Parse(u"2024-03-05 Tuesday", u"YYYY-MM-DD DAY");
  EXPECT_EQ(Text(D), " 2024-03-05 00:00:00.000000000");
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Parse(u"2024-03-05 TU", u"YYYY-MM-DD DY"); },
                                          u"ORA-01840 input value not long enough for date format");
  // Parts out of range are refused before anything is stored.
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Construct(2023, 2, 29, 0, 0, 0, 0, u""); },
                                          u"ORA-01839 date not valid for month specified");
  ExpectThrowsWithMessage<EOraValueError>(
      [&] { D.SetTime(10, 0, 0, 1000000000); },
      u"ORA-01880 the fractional seconds must be between 0 and 999999999");
}

TEST_F(OraDateTimeUniTest, ZonedByteRoutines) {
  struct Case {
    const char* Bytes;    // 2024-01-01 23:30 UTC with a zone
    const char* ZoneTime; // after ShiftToZoneTime
    const char* Dropped;  // after DropTimeZoneBytes
  };
  const Case Cases[] = {
      {"78 7C 01 01 18 1F 01 00 00 00 00 16 3C", "78 7C 01 02 02 1F 01 00 00 00 00 56 3C",
       "78 7C 01 02 02 1F 01"},
      {"78 7C 01 01 18 1F 01 00 00 00 05 0F 1E", "78 7C 01 01 13 01 01 00 00 00 05 4F 1E",
       "78 7C 01 01 13 01 01 00 00 00 05"},
      {"78 7C 01 01 18 1F 01 00 00 00 00 80 78", "78 7C 01 02 01 1F 01 00 00 00 00 80 7B",
       "78 7C 01 02 01 1F 01"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    TBytes B = FromHex(C.Bytes);
    ShiftToZoneTime(B.data(), int(B.size()), /*Flag=*/false);
    EXPECT_EQ(Hex(B), C.Bytes);
    ShiftToZoneTime(B.data(), int(B.size()), /*Flag=*/true);
    EXPECT_EQ(Hex(B), C.ZoneTime);
    ShiftToZoneTime(B.data(), int(B.size()), /*Flag=*/true); // marked: not moved twice
    EXPECT_EQ(Hex(B), C.ZoneTime);
    TBytes Dropped = B;
    int Length = int(Dropped.size());
    DropTimeZoneBytes(Dropped.data(), Length);
    Dropped.resize(size_t(Length));
    EXPECT_EQ(Hex(Dropped), C.Dropped);
    ShiftToUTC(B.data(), int(B.size()));
    EXPECT_EQ(Hex(B), C.Bytes);
    // Unmarked UTC bytes are moved by their zone when dropped.
    Length = int(B.size());
    DropTimeZoneBytes(B.data(), Length);
    B.resize(size_t(Length));
    EXPECT_EQ(Hex(B), C.Dropped);
  }
  TOCIDateTime D(OCI_DTYPE_TIMESTAMP_TZ);
  D.SetValue(FromHex("78 7C 01 01 18 1F 01 00 00 00 00 16 3C"));
  D.ShiftAndDropTimeZone(-90);
  EXPECT_EQ(Hex(D.Value()), "78 7C 01 01 17 01 01");
  EXPECT_EQ(D.GetServerTZOffset(), 0);
  EXPECT_EQ(DaysInYear(-1), 366); // the astronomical year 0
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(StartOfYear(2025) - StartOfYear(2024), 366);
  int WeekYear;
  EXPECT_EQ(WeekOfYearOf(2021, 1, 3, WeekYear), 53);
  EXPECT_EQ(WeekYear, 2020);
}

} // namespace
} // namespace renovo
