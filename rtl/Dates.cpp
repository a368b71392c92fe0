// rtl/Dates.cpp - day numbers, time stamps and the encode and decode routines.
// Day numbers count from 0001-01-01 as day 1 in the proleptic Gregorian
// calendar, in 400-year cycles of 146 097 days.
#include "rtl/Dates.h"

#include "platform/Clock.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <cmath>

namespace renovo {

const uint8_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool IsLeapYear(int Year) {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month) {
  if (Month < 1 || Month > 12)
    return 0;
  return MonthDays[IsLeapYear(Year)][Month - 1];
}

int32_t DayNumber(int Year, int Month, int Day) {
  const int Y = Year - 1;
  int32_t N = Y * 365 + Y / 4 - Y / 100 + Y / 400;
  const uint8_t* Days = MonthDays[IsLeapYear(Year)];
  for (int M = 1; M < Month && M <= 12; ++M)
    N += Days[M - 1];
  return N + Day;
}

void DecodeDayNumber(int32_t Number, int& Year, int& Month, int& Day) {
  constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  int T = Number - 1;
  int Y = 1;
  Y += T / D400 * 400;
  T %= D400;
  int I = T / D100;
  if (I == 4) // the last day of a 400-year cycle
    I = 3;
  Y += I * 100;
  T -= I * D100;
  Y += T / D4 * 4;
  T %= D4;
  I = T / D1;
  if (I == 4) // the last day of a leap cycle
    I = 3;
  Y += I;
  T -= I * D1;
  const uint8_t* Days = MonthDays[IsLeapYear(Y)];
  int M = 1;
  while (T >= Days[M - 1]) {
    T -= Days[M - 1];
    ++M;
  }
  Year = Y;
  Month = M;
  Day = T + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  TTimeStamp R;
  const Extended Scaled = std::nearbyint(static_cast<Extended>(DateTime) * MSecsPerDay);
  // Beyond year 9999 either way lies no date: such a value (or NaN) gives the
  // invalid stamp 0.0 that TimeStampToDateTime refuses.
  if (!(std::fabs(Scaled) < 1e15L))
    return R;
  const int64_t MSecs = static_cast<int64_t>(Scaled);
  R.Date = static_cast<int32_t>(DateDelta + MSecs / MSecsPerDay);
  R.Time = static_cast<int32_t>((MSecs < 0 ? -MSecs : MSecs) % MSecsPerDay);
  return R;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
  const TDateTime T = std::fabs(Time);
  return Date < 0 ? Date - T : Date + T;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
    throw EConvertError(FormatRes(SInvalidTimeStamp, {TimeStamp.Date, TimeStamp.Time}));
  return ComposeDateTime(TimeStamp.Date - DateDelta,
                         static_cast<TDateTime>(TimeStamp.Time) / MSecsPerDay);
}

int64_t TimeStampToMSecs(const TTimeStamp& TimeStamp) {
  return static_cast<int64_t>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(int64_t MSecs) {
  TTimeStamp R;
  R.Date = static_cast<int32_t>(MSecs / MSecsPerDay);
  R.Time = static_cast<int32_t>(MSecs % MSecsPerDay);
  return R;
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInAMonth(Year, Month))
    return false;
  Date = DayNumber(Year, Month, Day) - DateDelta;
  return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
  TDateTime D;
  if (!TryEncodeDate(Year, Month, Day, D))
    throw EConvertError(LoadResString(SDateEncodeError));
  return D;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
  if (Hour < 0 || Hour >= HoursPerDay || Min < 0 || Min >= MinsPerHour || Sec < 0 ||
      Sec >= SecsPerMin || MSec < 0 || MSec >= MSecsPerSec)
    return false;
  const int MSecs = ((Hour * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec;
  Time = static_cast<TDateTime>(MSecs) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
  TDateTime T;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, T))
    throw EConvertError(LoadResString(STimeEncodeError));
  return T;
}

void DecodeDate(TDateTime DateTime, Word& Year, Word& Month, Word& Day) {
  const TTimeStamp TS = DateTimeToTimeStamp(DateTime);
  if (TS.Date <= 0) {
    Year = Month = Day = 0;
    return;
  }
  int Y, M, D;
  DecodeDayNumber(TS.Date, Y, M, D);
  Year = static_cast<Word>(Y);
  Month = static_cast<Word>(M);
  Day = static_cast<Word>(D);
}

void DecodeTime(TDateTime DateTime, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  int T = DateTimeToTimeStamp(DateTime).Time;
  MSec = static_cast<Word>(T % MSecsPerSec);
  T /= MSecsPerSec;
  Sec = static_cast<Word>(T % SecsPerMin);
  T /= SecsPerMin;
  Min = static_cast<Word>(T % MinsPerHour);
  Hour = static_cast<Word>(T / MinsPerHour);
}

int DayOfWeek(TDateTime DateTime) {
  return DateTimeToTimeStamp(DateTime).Date % 7 + 1;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime) {
  TSQLTimeStamp R;
  Word Ms;
  DecodeDate(DateTime, R.Year, R.Month, R.Day);
  DecodeTime(DateTime, R.Hour, R.Minute, R.Second, Ms);
  R.Fractions = Ms;
  return R;
}

// The day number of 1970-01-01, where Unix time counts from.
static constexpr int32_t UnixEpochDay = 719163;

static int64_t FloorDiv(int64_t A, int64_t B) {
  return A / B - (A % B < 0 ? 1 : 0);
}

TDateTime Now() {
  const int64_t Utc = Clock().UnixTimeMs();
  const int64_t Local =
      Utc + int64_t(Clock().LocalTimeZone(FloorDiv(Utc, 1000)).OffsetMinutes) * 60000;
  const int64_t Day = FloorDiv(Local, MSecsPerDay);
  return TimeStampToDateTime(
      {static_cast<int32_t>(Local - Day * MSecsPerDay), static_cast<int32_t>(Day + UnixEpochDay)});
}

TDateTime Date() {
  return std::trunc(Now());
}

TDateTime Time() {
  const TDateTime N = Now();
  return N - std::trunc(N);
}

int CurrentYear() {
  Word Y, M, D;
  DecodeDate(Now(), Y, M, D);
  return Y;
}

int LocalTimeZoneOffset(const TTimeStamp& LocalTime) {
  // Unix seconds of the wall-clock time read as UTC, then corrected by the
  // offset in force there: the second reading holds unless a change lies
  // between the two.
  const int64_t AsUtc =
      (int64_t(LocalTime.Date) - UnixEpochDay) * SecsPerDay + LocalTime.Time / 1000;
  const int First = Clock().LocalTimeZone(AsUtc).OffsetMinutes;
  return Clock().LocalTimeZone(AsUtc - int64_t(First) * 60).OffsetMinutes;
}

} // namespace renovo
