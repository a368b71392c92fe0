// rtl/SqlTimSt.cpp - SQL time stamps and their conversions.
#include "rtl/SqlTimSt.h"

#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <cstdlib>

namespace renovo {

const TSQLTimeStamp NullSQLTimeStamp = {};
const TSQLTimeStampOffset NullSQLTimeStampOffset = {};

static bool IsBlank(const TSQLTimeStamp& T) {
  return T.Year == 0 && T.Month == 0 && T.Day == 0 && T.Hour == 0 && T.Minute == 0 &&
         T.Second == 0 && T.Fractions == 0;
}

// 0 when converted, else the message id of the failing part.
static int ToDateTime(const TSQLTimeStamp& T, TDateTime& Result) {
  if (IsBlank(T)) {
    Result = 0;
    return 0;
  }
  TDateTime D, Tm;
  if (!TryEncodeDate(T.Year, T.Month, T.Day, D))
    return SDateEncodeError;
  if (T.Fractions >= 1000 ||
      !TryEncodeTime(T.Hour, T.Minute, T.Second, static_cast<int>(T.Fractions), Tm))
    return STimeEncodeError;
  Result = ComposeDateTime(D, Tm);
  return 0;
}

bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp, TDateTime& DateTime) {
  return ToDateTime(TimeStamp, DateTime) == 0;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp) {
  TDateTime R;
  if (const int Id = ToDateTime(TimeStamp, R))
    throw EConvertError(LoadResString(Id));
  return R;
}

String SQLTimeStampToStr(StringView Format, const TSQLTimeStamp& TimeStamp,
                         const TFormatSettings& Settings) {
  return FormatDateTime(Format, SQLTimeStampToDateTime(TimeStamp), Settings);
}

String SQLTimeStampToStr(StringView Format, const TSQLTimeStamp& TimeStamp) {
  return SQLTimeStampToStr(Format, TimeStamp, FormatSettings);
}

bool TryStrToSQLTimeStamp(StringView S, TSQLTimeStamp& TimeStamp, const TFormatSettings& Settings) {
  TDateTime D;
  if (!TryStrToDateTime(S, D, Settings))
    return false;
  TimeStamp = DateTimeToSQLTimeStamp(D);
  return true;
}

bool TryStrToSQLTimeStamp(StringView S, TSQLTimeStamp& TimeStamp) {
  return TryStrToSQLTimeStamp(S, TimeStamp, FormatSettings);
}

TSQLTimeStamp StrToSQLTimeStamp(StringView S, const TFormatSettings& Settings) {
  return DateTimeToSQLTimeStamp(StrToDateTime(S, Settings));
}

TSQLTimeStamp StrToSQLTimeStamp(StringView S) {
  return StrToSQLTimeStamp(S, FormatSettings);
}

static TSQLTimeStampOffset WithOffset(const TSQLTimeStamp& T, int OffsetMinutes) {
  return {T.Year,
          T.Month,
          T.Day,
          T.Hour,
          T.Minute,
          T.Second,
          T.Fractions,
          static_cast<int16_t>(OffsetMinutes / 60),
          static_cast<int16_t>(OffsetMinutes % 60)};
}

static int LocalOffset(const TSQLTimeStamp& T) {
  if (T.Year == 0 || T.Month < 1 || T.Month > 12)
    return 0;
  const int32_t MSecs = ((T.Hour * MinsPerHour + T.Minute) * SecsPerMin + T.Second) * MSecsPerSec;
  return LocalTimeZoneOffset({MSecs, DayNumber(T.Year, T.Month, T.Day)});
}

// The offset in minutes. The hour carries the sign when it is not zero, so
// -5 with 30 and -5 with -30 both read as -05:30.
static int OffsetMinutes(const TSQLTimeStampOffset& T) {
  const int M = std::abs(T.TimeZoneMinute);
  if (T.TimeZoneHour < 0)
    return T.TimeZoneHour * 60 - M;
  if (T.TimeZoneHour > 0)
    return T.TimeZoneHour * 60 + M;
  return T.TimeZoneMinute;
}

TSQLTimeStampOffset DateTimeToSQLTimeStampOffset(TDateTime DateTime) {
  const TSQLTimeStamp T = DateTimeToSQLTimeStamp(DateTime);
  return WithOffset(T, LocalOffset(T));
}

TSQLTimeStampOffset DateTimeToSQLTimeStampOffset(TDateTime DateTime, int TimeZoneHour,
                                                 int TimeZoneMinute) {
  TSQLTimeStampOffset R = WithOffset(DateTimeToSQLTimeStamp(DateTime), 0);
  R.TimeZoneHour = static_cast<int16_t>(TimeZoneHour);
  R.TimeZoneMinute = static_cast<int16_t>(TimeZoneMinute);
  return R;
}

TSQLTimeStamp SQLTimeStampOffsetToSQLTimeStamp(const TSQLTimeStampOffset& T) {
  return {T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second, T.Fractions};
}

TDateTime SQLTimeStampOffsetToDateTime(const TSQLTimeStampOffset& TimeStamp) {
  return SQLTimeStampToDateTime(SQLTimeStampOffsetToSQLTimeStamp(TimeStamp));
}

TSQLTimeStampOffset SQLTimeStampToSQLTimeStampOffset(const TSQLTimeStamp& TimeStamp) {
  return WithOffset(TimeStamp, LocalOffset(TimeStamp));
}

TSQLTimeStampOffset SQLTimeStampOffsetToUTCOffset(const TSQLTimeStampOffset& TimeStamp) {
  const int Offset = OffsetMinutes(TimeStamp);
  TSQLTimeStampOffset R = TimeStamp;
  R.TimeZoneHour = R.TimeZoneMinute = 0;
  if (Offset == 0 || TimeStamp.Year == 0)
    return R;
  int Minutes = TimeStamp.Hour * 60 + TimeStamp.Minute - Offset;
  int32_t Day = DayNumber(TimeStamp.Year, TimeStamp.Month, TimeStamp.Day);
  Day += Minutes / MinsPerDay;
  Minutes %= MinsPerDay;
  if (Minutes < 0) {
    Minutes += MinsPerDay;
    --Day;
  }
  int Y, M, D;
  DecodeDayNumber(Day, Y, M, D);
  R.Year = static_cast<uint16_t>(Y);
  R.Month = static_cast<uint16_t>(M);
  R.Day = static_cast<uint16_t>(D);
  R.Hour = static_cast<uint16_t>(Minutes / 60);
  R.Minute = static_cast<uint16_t>(Minutes % 60);
  return R;
}

String SQLTimeStampOffsetToStr(StringView Format, const TSQLTimeStampOffset& TimeStamp,
                               const TFormatSettings& Settings) {
  String S = SQLTimeStampToStr(Format, SQLTimeStampOffsetToSQLTimeStamp(TimeStamp), Settings);
  const int Offset = OffsetMinutes(TimeStamp);
  const int Mag = std::abs(Offset);
  S += Offset < 0 ? u" -" : u" +";
  const Char Digits[5] = {
      static_cast<Char>(u'0' + Mag / 600), static_cast<Char>(u'0' + Mag / 60 % 10), u':',
      static_cast<Char>(u'0' + Mag % 60 / 10), static_cast<Char>(u'0' + Mag % 10)};
  S.append(Digits, 5);
  return S;
}

String SQLTimeStampOffsetToStr(StringView Format, const TSQLTimeStampOffset& TimeStamp) {
  return SQLTimeStampOffsetToStr(Format, TimeStamp, FormatSettings);
}

int CompareSQLTimeStampFields(const TSQLTimeStamp& A, const TSQLTimeStamp& B) {
  const uint32_t FA[7] = {A.Year, A.Month, A.Day, A.Hour, A.Minute, A.Second, A.Fractions};
  const uint32_t FB[7] = {B.Year, B.Month, B.Day, B.Hour, B.Minute, B.Second, B.Fractions};
  for (int I = 0; I < 7; ++I)
    if (FA[I] != FB[I])
      return FA[I] < FB[I] ? -1 : 1;
  return 0;
}

} // namespace renovo
