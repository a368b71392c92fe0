// Tests of the calendar: day numbers of known dates, validity, time stamps,
// encode and decode, weekdays.
#include "rtl/Dates.h"

#include "platform/Clock.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(DatesTest, DayNumbersOfKnownDates) {
  struct Case {
    int Year, Month, Day;
    int32_t Number;
    int Weekday; // 1 Sunday .. 7 Saturday
  };
  const Case Cases[] = {
      {1, 1, 1, 1, 2},           // a Monday in the proleptic Gregorian calendar
      {1899, 12, 30, 693594, 7}, // date-time 0
      {1900, 1, 1, 693596, 2},   {1970, 1, 1, 719163, 5}, {2000, 1, 1, 730120, 7},
      {2000, 2, 29, 730179, 3},  {2024, 1, 1, 738886, 2}, {9999, 12, 31, 3652059, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Year) + "-" + std::to_string(C.Month) + "-" +
                 std::to_string(C.Day));
    EXPECT_EQ(DayNumber(C.Year, C.Month, C.Day), C.Number);
    const TDateTime D = EncodeDate(C.Year, C.Month, C.Day);
    EXPECT_EQ(D, C.Number - DateDelta);
    EXPECT_EQ(DateTimeToTimeStamp(D).Date, C.Number);
    EXPECT_EQ(DayOfWeek(D), C.Weekday);
    Word Y, M, Dd;
    DecodeDate(D, Y, M, Dd);
    EXPECT_EQ(Y, C.Year);
    EXPECT_EQ(M, C.Month);
    EXPECT_EQ(Dd, C.Day);
  }
}

TEST(DatesTest, EveryDayNumberDecodesBack) {
  int Y, M, D;
  for (int32_t N = 1; N <= 3652059; N += 7) {
    DecodeDayNumber(N, Y, M, D);
    ASSERT_EQ(DayNumber(Y, M, D), N);
  }
  // The last days of the 4-, 100- and 400-year cycles.
  for (const int32_t N : {1461, 36524, 36525, 146097, 146098}) {
    DecodeDayNumber(N, Y, M, D);
    EXPECT_EQ(DayNumber(Y, M, D), N);
  }
  DecodeDayNumber(146097, Y, M, D);
  EXPECT_EQ(Y * 10000 + M * 100 + D, 4001231);
}

TEST(DatesTest, DateValidity) {
  struct Case {
    int Year, Month, Day;
    bool Valid;
  };
  const Case Cases[] = {
      {2000, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false}, {2024, 2, 29, true},
      {2023, 2, 29, false}, {2024, 4, 31, false}, {2024, 13, 1, false}, {2024, 0, 1, false},
      {0, 1, 1, false},     {10000, 1, 1, false}, {9999, 12, 31, true}, {2024, 1, 0, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Year) + "-" + std::to_string(C.Month) + "-" +
                 std::to_string(C.Day));
    TDateTime D;
    EXPECT_EQ(TryEncodeDate(C.Year, C.Month, C.Day, D), C.Valid);
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  ExpectThrowsWithMessage<EConvertError>([] { EncodeDate(1900, 2, 29); },
                                         u"Invalid argument to date encode");
  ExpectThrowsWithMessage<EConvertError>([] { EncodeTime(24, 0, 0, 0); },
                                         u"Invalid argument to time encode");
  ExpectThrowsWithMessage<EConvertError>([] { EncodeTime(1, 2, 3, 1000); },
                                         u"Invalid argument to time encode");
}

TEST(DatesTest, TimeStamps) {
  struct Case {
    TDateTime Value;
    int32_t Date, Time;
  };
  const Case Cases[] = {
      {0, 693594, 0},
      {0.5, 693594, 43200000},
      {-1.25, 693593, 21600000}, // 1899-12-29 06:00: the fraction's magnitude is the time
      {-0.25, 693594, 21600000},
      {45327.75, 738921, 64800000},
      {1.0 / 86400000 * 0.49, 693594, 0}, // under half a millisecond
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    const TTimeStamp TS = DateTimeToTimeStamp(C.Value);
    EXPECT_EQ(TS.Date, C.Date);
    EXPECT_EQ(TS.Time, C.Time);
    if (C.Value != -0.25) {
      EXPECT_NEAR(TimeStampToDateTime(TS), C.Value, 0.5 / MSecsPerDay);
    }
    EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(TS)), TS);
  }
  EXPECT_EQ(TimeStampToDateTime({43200000, 693593}), -1.5);
  struct Bad {
    TTimeStamp TS;
    const char16_t* Message;
  };
  const Bad Bads[] = {
      {{0, 0}, u"'0.0' is not a valid timestamp"},
      {{-1, 5}, u"'5.-1' is not a valid timestamp"},
      {{86400000, 693594}, u"'693594.86400000' is not a valid timestamp"},
  };
  for (const Bad& B : Bads)
    ExpectThrowsWithMessage<EConvertError>([&] { TimeStampToDateTime(B.TS); }, B.Message);
}

TEST(DatesTest, TimeOfDayDecodesExactly) {
  for (int MSecs = 0; MSecs < MSecsPerDay; MSecs += 997) {
    const int H = MSecs / 3600000, M = MSecs / 60000 % 60, S = MSecs / 1000 % 60, Ms = MSecs % 1000;
    Word DH, DM, DS, DMs;
    DecodeTime(EncodeDate(2024, 2, 5) + EncodeTime(H, M, S, Ms), DH, DM, DS, DMs);
    ASSERT_EQ(DH * 3600000 + DM * 60000 + DS * 1000 + DMs, MSecs);
  }
}

// 2024-02-05 12:00:00.250 UTC in a zone one hour ahead of UTC, two hours
// from 2024-03-31 01:00 UTC on.
class TFixedClock : public TClock {
public:
  int64_t UnixTimeMs() override { return 1707134400250; }
  TTimeZoneOffset LocalTimeZone(int64_t UnixSeconds) override {
    TTimeZoneOffset Z;
    Z.OffsetMinutes = UnixSeconds < 1711846800 ? 60 : 120;
    return Z;
  }
};

TEST(DatesTest, ClockGivesLocalTime) {
  TFixedClock Fixed;
  TClock* Previous = SetClock(&Fixed);
  EXPECT_EQ(DateTimeToTimeStamp(Now()), (TTimeStamp{13 * 3600000 + 250, DayNumber(2024, 2, 5)}));
  EXPECT_EQ(Date(), EncodeDate(2024, 2, 5));
  EXPECT_NEAR(Time(), EncodeTime(13, 0, 0, 250), 1e-9);
  EXPECT_EQ(CurrentYear(), 2024);
  // Local 2024-03-31 01:30 lies before the change (01:00 UTC), 03:30 after it.
  EXPECT_EQ(LocalTimeZoneOffset({90 * 60000, DayNumber(2024, 3, 31)}), 60);
  EXPECT_EQ(LocalTimeZoneOffset({210 * 60000, DayNumber(2024, 3, 31)}), 120);
  SetClock(Previous);
}

} // namespace
} // namespace renovo
