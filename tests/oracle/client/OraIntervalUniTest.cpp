// Tests of INTERVAL bytes: the layouts both ways, text both ways with its
// refusals, the limits, checks, order and numbers of years or days.
#include "oracle/client/OraIntervalUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraNumberUni.h"
#include "testing/TestUtils.h"

#include <string>

#include "tests/oracle/client/OraValueTestUtils.h"

namespace renovo {
namespace {

TEST(OraIntervalUniTest, YearToMonthBothWays) {
  struct Case {
    const char16_t* Text;
    const char* Bytes;
    int Precision;
    const char* Written;
  };
  const Case Cases[] = {
      {u"+1-6", "80 00 00 01 42", 2, "+01-06"},      {u"-1-6", "7F FF FF FF 36", 2, "-01-06"},
      {u" 1 - 6 ", "80 00 00 01 42", 4, "+0001-06"}, {u"0-0", "80 00 00 00 3C", 1, "+0-00"},
      {u"-0-11", "80 00 00 00 31", 0, "-0-11"},      {u"99-11", "80 00 00 63 47", 2, "+99-11"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIIntervalYM I;
    I.Parse(C.Text);
    EXPECT_EQ(Hex(I.Value()), C.Bytes);
    EXPECT_EQ(StringToUtf8(I.ToString(C.Precision)), C.Written);
    EXPECT_EQ(I.Check(), 0u);
  }
  TOCIIntervalYM Max;
  Max.SetLeadPrecision(9);
  Max.Parse(u"-999999999-11");
  EXPECT_EQ(Hex(Max.Value()), "44 65 36 01 31");
  EXPECT_EQ(StringToUtf8(Max.ToString(9)), "-999999999-11");
  int Y, M;
  Max.GetYearMonth(Y, M);
  EXPECT_EQ(Y, -999999999);
  EXPECT_EQ(M, -11);
}

TEST(OraIntervalUniTest, DayToSecondBothWays) {
  struct Case {
    const char16_t* Text;
    const char* Bytes;
    int Precision, Scale;
    const char* Written;
  };
  const Case Cases[] = {
      {u"+1 02:03:04.5", "80 00 00 01 3E 3F 40 9D CD 65 00", 2, 6, "+01 02:03:04.500000"},
      {u"-1 02:03:04.5", "7F FF FF FF 3A 39 38 62 32 9B 00", 2, 3, "-01 02:03:04.500"},
      {u"0 00:00:00.000000001", "80 00 00 00 3C 3C 3C 80 00 00 01", 1, 9, "+0 00:00:00.000000001"},
      {u"-0 00:00:01.1234567899", "80 00 00 00 3C 3C 3B 78 A4 32 EB", 0, 0, "-0 00:00:01.1"},
      {u"99 23:59:59.999999999", "80 00 00 63 53 77 77 BB 9A C9 FF", 2, 9,
       "+99 23:59:59.999999999"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIIntervalDS I;
    I.Parse(C.Text);
    EXPECT_EQ(Hex(I.Value()), C.Bytes);
    EXPECT_EQ(StringToUtf8(I.ToString(C.Precision, C.Scale)), C.Written);
    EXPECT_EQ(I.Check(), 0u);
  }
  TOCIIntervalDS Max;
  Max.SetLeadPrecision(9);
  Max.SetDaySecond(-999999999, -23, -59, -59, -999999999);
  EXPECT_EQ(StringToUtf8(Max.ToString(9, 9)), "-999999999 23:59:59.999999999");
  EXPECT_EQ(Max.Check(), 0u);
}

TEST(OraIntervalUniTest, TextRefusals) {
  struct Case {
    bool DayToSecond;
    const char16_t* Text;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {false, u"16", u"ORA-01867: the interval is invalid"},
      {false, u"x-1", u"ORA-01867: the interval is invalid"},
      {false, u"1-6x", u"ORA-01867: the interval is invalid"},
      {false, u"1-", u"ORA-01867: the interval is invalid"},
      {false, u"100-0", u"ORA-01873: the leading pricision of interval is too small"},
      {false, u"1-12", u"ORA-01843: not a valid month"},
      {true, u"1 02:03:04", u"ORA-01867: the interval is invalid"},
      {true, u"1 02:03:04.", u"ORA-01867: the interval is invalid"},
      {true, u"1 02:03:04.5x", u"ORA-01867: the interval is invalid"},
      {true, u"1 02-03:04.5", u"ORA-01867: the interval is invalid"},
      {true, u"100 00:00:00.0", u"ORA-01873: the leading pricision of interval is too small"},
      {true, u"1 24:00:00.0", u"ORA-01850 hour must be between 0 and 23"},
      {true, u"1 00:60:00.0", u"ORA-01851 minutes must be between 0 and 59"},
      {true, u"1 00:00:60.0", u"ORA-01852 seconds must be between 0 and 59"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TOCIIntervalYM YM;
    TOCIIntervalDS DS;
    TOCIInterval& I = C.DayToSecond ? static_cast<TOCIInterval&>(DS) : YM;
    ExpectThrowsWithMessage<EOraValueError>([&] { I.Parse(C.Text); }, C.Message);
    EXPECT_TRUE(I.IsNull()); // a refused text leaves the value as it was
  }
}

TEST(OraIntervalUniTest, ChecksOrderAndKinds) {
  struct Case {
    int Year, Month;
    uint32_t Bits;
  };
  for (const Case& C : {Case{99, 11, 0}, Case{100, 0, 16}, Case{-100, 0, 48}, Case{1, 12, 4},
                        Case{1, -1, 4}, Case{0, -11, 0}}) {
    TOCIIntervalYM I;
    I.SetYearMonth(C.Year, C.Month);
    EXPECT_EQ(I.Check(), C.Bits) << C.Year << "-" << C.Month;
  }
  struct DSCase {
    int Day, Hour, Minute, Second, FSecond;
    uint32_t Bits;
  };
  for (const DSCase& C :
       {DSCase{100, 0, 0, 0, 0, 1}, DSCase{-100, 0, 0, 0, 0, 3}, DSCase{1, 24, 0, 0, 0, 0x40},
        DSCase{0, 25, 0, 0, 0, 0x40}, DSCase{1, 1, -1, 0, 0, 0x100}, DSCase{0, 0, 1, -60, 0, 0x400},
        DSCase{-1, 0, 0, 0, 5, 0x1000}, DSCase{0, 0, 0, -1, -5, 0}}) {
    TOCIIntervalDS I;
    I.SetDaySecond(C.Day, C.Hour, C.Minute, C.Second, C.FSecond);
    EXPECT_EQ(I.Check(), C.Bits) << C.Day << " " << C.Hour << ":" << C.Minute << ":" << C.Second;
  }
  // Bytes compare like the intervals.
  TOCIIntervalYM A, B;
  A.Parse(u"-1-6");
  B.Parse(u"0-0");
  EXPECT_EQ(A.Compare(B), -1);
  B.Parse(u"1-6");
  EXPECT_EQ(B.Compare(A), 1);
  A.Assign(B);
  EXPECT_EQ(A.Compare(B), 0);
  TOCIIntervalDS D;
  const String NotComparable = u"ORA-01870 the intervals or datetimes are not mutually comparable";
  D.Parse(u"1 00:00:00.0");
  ExpectThrowsWithMessage<EOraValueError>([&] { A.Compare(D); }, NotComparable);
  ExpectThrowsWithMessage<EOraValueError>([&] { D.Assign(A); }, NotComparable);
  ExpectThrowsWithMessage<EOraValueError>([&] { A.Compare(TOCIIntervalYM()); }, NotComparable);
  // Mixed signs are no text; a null value is empty text and zero fields.
  D.SetDaySecond(1, -2, 0, 0, 0);
  ExpectThrowsWithMessage<EOraValueError>([&] { D.ToString(2, 6); }, u"Invalid interval");
  TOCIIntervalYM Null;
  int Y = 1, M = 1;
  Null.GetYearMonth(Y, M);
  EXPECT_EQ(Y + M, 0);
  EXPECT_EQ(Null.ToString(2), u"");
  Null.AllocValue();
  EXPECT_EQ(StringToUtf8(Null.ToString(2)), "+00-00");
  ExpectThrowsWithMessage<EOraValueError>([&] { Null.SetValue(TBytes(11)); },
                                          u"Invalid length 11 of an interval value, 5 expected");
}

TEST(OraIntervalUniTest, FromNumber) {
  struct Case {
    const char16_t* Number;
    const char* YearToMonth;
    const char* DayToSecond;
  };
  const Case Cases[] = {
      {u"1.5", "+01-06", "+01 12:00:00.000000000"},
      {u"-.5", "-00-06", "-00 12:00:00.000000000"},
      {u"2.95", "+02-11", "+02 22:48:00.000000000"},
      {u"2.999", "+03-00", "+02 23:58:33.600000000"},
      {u".00000000000001", "+00-00", "+00 00:00:00.000000001"},
      {u"0", "+00-00", "+00 00:00:00.000000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Number));
    uint8_t N[TOCINumber::MaxLength];
    const int Length = TOCINumber::Parse(C.Number, u"", N);
    TOCIIntervalYM YM;
    YM.FromNumber(N, Length);
    TOCIIntervalDS DS;
    DS.FromNumber(N, Length);
    EXPECT_EQ(StringToUtf8(DS.ToString(2, 9)), C.DayToSecond);
    EXPECT_EQ(StringToUtf8(YM.ToString(2)), C.YearToMonth);
  }
  uint8_t N[TOCINumber::MaxLength];
  const int Length = TOCINumber::Parse(u"1000000000", u"", N);
  TOCIIntervalDS DS;
  ExpectThrowsWithMessage<EOraValueError>(
      [&] { DS.FromNumber(N, Length); },
      u"ORA-01873: the leading pricision of interval is too small");
}

} // namespace
} // namespace renovo
