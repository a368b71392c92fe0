// rtl/Dates.h - the calendar behind TDateTime: time stamps (day number and
// milliseconds), encoding and decoding of dates and times and SQL time stamp
// fields, the clock.
#pragma once

#include "platform/Types.h"

#include <cstdint>

namespace renovo {

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
// The day number of 1899-12-30, the date-time value 0.
constexpr int DateDelta = 693594;

// A moment as whole days and milliseconds: Date counts days with 0001-01-01
// (proleptic Gregorian) as day 1; Time counts milliseconds since midnight.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
  bool operator==(const TTimeStamp&) const = default;
};

// DateTime taken to the nearest millisecond (a tie to even). The whole part
// of a negative DateTime is its day and the magnitude of its fraction the
// time: -1.25 is 1899-12-29 06:00.
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
// Raises EConvertError SInvalidTimeStamp (Date, Time) when
// Date is not above 0 or Time lies outside 0 to 86 399 999.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
// Date x 86 400 000 + Time.
int64_t TimeStampToMSecs(const TTimeStamp& TimeStamp);
TTimeStamp MSecsToTimeStamp(int64_t MSecs);

// A whole-day date-time and a time fraction as one value: the fraction moves
// away from zero for dates before 1899-12-30.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

bool IsLeapYear(int Year);
// Days of each month: MonthDays[IsLeapYear(Y)][Month - 1].
extern const uint8_t MonthDays[2][12];
// 0 for a month outside 1 to 12.
int DaysInAMonth(int Year, int Month);

// Years 1 to 9999. EncodeDate and EncodeTime raise EConvertError
// SDateEncodeError and STimeEncodeError.
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
// Year, Month and Day are 0 when the value lies before 0001-01-01.
void DecodeDate(TDateTime DateTime, Word& Year, Word& Month, Word& Day);
void DecodeTime(TDateTime DateTime, Word& Hour, Word& Min, Word& Sec, Word& MSec);
// 1 is Sunday, 7 Saturday.
int DayOfWeek(TDateTime DateTime);

// SQL time stamps: the fields of a date and time with milliseconds in
// Fractions, as data sets store them (their text and zone conversions are in
// rtl/SqlTimSt.h).
// 16 bytes. An all-zero value is the blank (null) time stamp.
struct TSQLTimeStamp {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0; // milliseconds
  bool operator==(const TSQLTimeStamp&) const = default;
};
static_assert(sizeof(TSQLTimeStamp) == 16);

// 20 bytes: the fields hold local time of the zone whose offset from UTC is
// TimeZoneHour hours and TimeZoneMinute minutes (-05:30 is -5 and -30).
struct TSQLTimeStampOffset {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0; // milliseconds
  int16_t TimeZoneHour = 0;
  int16_t TimeZoneMinute = 0;
  bool operator==(const TSQLTimeStampOffset&) const = default;
};
static_assert(sizeof(TSQLTimeStampOffset) == 20);

// Milliseconds go to Fractions. A value before 0001-01-01 gives zero date fields.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime);

// Calendar arithmetic on day numbers (day 1 is 0001-01-01); a month below 1
// counts as January, one above 12 as the January after (all twelve months of
// the year lie before it).
int32_t DayNumber(int Year, int Month, int Day);
void DecodeDayNumber(int32_t DayNumber, int& Year, int& Month, int& Day);

// The local wall-clock time, the date alone, the time alone, and the year,
// from the platform clock and its local time zone.
TDateTime Now();
TDateTime Date();
TDateTime Time();
int CurrentYear();
// Minutes the local time zone is ahead of UTC at the local wall-clock time
// LocalTime (120 for UTC+2, daylight saving included). A time that a clock
// change skips or repeats takes the offset in force just before the change.
int LocalTimeZoneOffset(const TTimeStamp& LocalTime);

} // namespace renovo
