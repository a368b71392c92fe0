// typemap/CRDateConverters.cpp - the date, time, date-time and time-stamp
// converters. Every source is checked here before the runtime sees it, so no
// converter raises: a day outside 0001-01-01 to 9999-12-31, a time outside
// one day, a time stamp with a time or fraction under a zero date or a
// fraction of 1000 ms or more are reported by status.
#include "typemap/CRDateConverters.h"

#include "core/CRTimeStamp.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"
#include "rtl/Variants.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRVariantConverters.h"

#include <cmath>
#include <cstring>

namespace renovo {

static int32_t MaxDay() {
  static const int32_t Day = DayNumber(9999, 12, 31);
  return Day;
}

// A source as day number and milliseconds. A time alone lies on 1899-12-30;
// a date-time of day 0 keeps Date 0 (a time that carries no date).
struct TMoment {
  TConvertStatus Status = csSuccess;
  TTimeStamp Stamp;
};

static TTimeStamp Replacement() {
  TTimeStamp Stamp;
  Stamp.Date = DateDelta;
  return Stamp;
}

static bool ValidSQLTimeStamp(const TSQLTimeStamp& TS) {
  TSQLTimeStamp Checked;
  if (TDataConverters::ValidateSQLTimeStamp(TS, Checked) != csSuccess)
    return false;
  const bool NoDate = TS.Year == 0 && TS.Month == 0 && TS.Day == 0;
  const bool NoTime = TS.Hour == 0 && TS.Minute == 0 && TS.Second == 0;
  // The fraction is read as milliseconds; a time under no date has no day.
  return TS.Fractions < 1000 && TS.Year <= 9999 && (!NoDate || (NoTime && TS.Fractions == 0));
}

static TMoment ReadMoment(const TConvertInfo& Info, uint16_t Source) {
  TMoment M;
  switch (Source) {
  case dtDate: {
    int32_t Day;
    std::memcpy(&Day, Info.Source, sizeof Day);
    if (Day > 0 && Day <= MaxDay())
      M.Stamp.Date = Day;
    else
      M = {csInvalidDateTimeValue, Replacement()};
    return M;
  }
  case dtTime: {
    int32_t Time;
    std::memcpy(&Time, Info.Source, sizeof Time);
    if (Time >= 0 && Time < MSecsPerDay)
      M.Stamp = {Time, DateDelta};
    else
      M = {csInvalidDateTimeValue, Replacement()};
    return M;
  }
  case dtDateTime: {
    double X;
    std::memcpy(&X, Info.Source, sizeof X);
    const double Limit = (static_cast<double>(MaxDay()) + 1) * MSecsPerDay;
    if (!std::isfinite(X) || X < 0 || X >= Limit) {
      M = {csInvalidDateTimeValue, Replacement()};
      return M;
    }
    const int64_t MSecs = std::llround(X);
    M.Stamp.Date = static_cast<int32_t>(MSecs / MSecsPerDay);
    M.Stamp.Time = static_cast<int32_t>(MSecs % MSecsPerDay);
    return M;
  }
  default: {
    TSQLTimeStamp TS;
    std::memcpy(&TS, Info.Source, sizeof TS);
    if (!ValidSQLTimeStamp(TS)) {
      M = {csInvalidSQLTimeStampValue, Replacement()};
      return M;
    }
    if (TS.Year == 0) {
      M.Stamp = Replacement();
      return M;
    }
    M.Stamp.Date = DayNumber(TS.Year, TS.Month, TS.Day);
    M.Stamp.Time = ((TS.Hour * MinsPerHour + TS.Minute) * SecsPerMin + TS.Second) * MSecsPerSec +
                   static_cast<int32_t>(TS.Fractions);
    return M;
  }
  }
}

// The calendar moment: a time without a date lies on 1899-12-30.
static TTimeStamp OnCalendar(TTimeStamp Stamp) {
  if (Stamp.Date == 0)
    Stamp.Date = DateDelta;
  return Stamp;
}

static TSQLTimeStamp ToSQLTimeStamp(const TTimeStamp& Stamp) {
  const TTimeStamp S = OnCalendar(Stamp);
  int Year, Month, Day;
  DecodeDayNumber(S.Date, Year, Month, Day);
  TSQLTimeStamp TS;
  TS.Year = static_cast<uint16_t>(Year);
  TS.Month = static_cast<uint16_t>(Month);
  TS.Day = static_cast<uint16_t>(Day);
  TS.Hour = static_cast<uint16_t>(S.Time / (MSecsPerDay / HoursPerDay));
  TS.Minute = static_cast<uint16_t>(S.Time / (SecsPerMin * MSecsPerSec) % MinsPerHour);
  TS.Second = static_cast<uint16_t>(S.Time / MSecsPerSec % SecsPerMin);
  TS.Fractions = static_cast<uint32_t>(S.Time % MSecsPerSec);
  return TS;
}

namespace TDataConverters {

String FitDateTimeFormat(StringView Format, int32_t DestLen) {
  const int32_t N = static_cast<int32_t>(Format.size());
  if (DestLen >= N)
    return String(Format);
  StringView P = Format;
  if (N > 5 && P.ends_with(u"AM/PM")) {
    P.remove_suffix(5);
  } else if (N > 4 && P.ends_with(u"AMPM")) {
    P.remove_suffix(4);
  } else if (N > 3 && P.ends_with(u"A/P")) {
    P.remove_suffix(3);
  } else {
    while (!P.empty() && P.back() == u'z' && DestLen < static_cast<int32_t>(P.size()))
      P.remove_suffix(1);
    if (!P.empty() && P.back() == u'.')
      P.remove_suffix(1);
  }
  while (!P.empty() && P.front() == u' ')
    P.remove_prefix(1);
  while (!P.empty() && P.back() == u' ')
    P.remove_suffix(1);
  return String(P);
}

} // namespace TDataConverters

static TConvertStatus DateToText(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  const String Pattern = TDataConverters::FitDateTimeFormat(Info.Format, Info.DestLen);
  String Text;
  TConvertStatus Status = csSuccess;
  if (Source == dtSQLTimeStamp) {
    // A time stamp's fields are written as they stand.
    TSQLTimeStamp TS;
    std::memcpy(&TS, Info.Source, sizeof TS);
    FormatSQLTimeStamp(Text, Pattern, TS, FormatSettings);
  } else {
    const TMoment M = ReadMoment(Info, Source);
    Status = M.Status;
    if (Status == csSuccess) {
      StringView Used = Pattern;
      if (Used.empty())
        Used = Source == dtDate   ? StringView(FormatSettings.ShortDateFormat)
               : Source == dtTime ? StringView(FormatSettings.LongTimeFormat)
                                  : StringView();
      Text = FormatDateTime(Used, TimeStampToDateTime(OnCalendar(M.Stamp)), FormatSettings);
    }
  }
  const TConvertStatus Written = WriteText(Info, Dest, Text);
  if (Status != csSuccess)
    return Status;
  return Written == csStringTruncated ? csValueOverflow : Written;
}

static int32_t SourceSize(uint16_t Source) {
  switch (Source) {
  case dtDate:
  case dtTime:
    return 4;
  case dtDateTime:
    return 8;
  default:
    return static_cast<int32_t>(sizeof(TSQLTimeStamp));
  }
}

template <class T>
static void Store(TConvertInfo& Info, const T& Value) {
  std::memcpy(Info.Dest, &Value, sizeof Value);
}

static TConvertStatus DateTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  if (Dest == dtAStr || Dest == dtWStr || Dest == dtExtAStr || Dest == dtExtWStr)
    return DateToText(Info, Source, Dest);
  if (Dest != dtVariant && IsBytesType(Dest))
    return WriteBytes(Info, Dest, Info.Source, SourceSize(Source));
  TMoment M = ReadMoment(Info, Source);
  const bool Valid = M.Status == csSuccess;
  switch (Dest) {
  case dtDate:
    // A date-time of day 0 carries no date to keep.
    if (Valid && M.Stamp.Date == 0)
      M = {csInvalidDateTimeValue, Replacement()};
    else if (Valid && M.Stamp.Time != 0)
      M.Status = csDataTruncated;
    break;
  case dtTime:
    if (Valid && M.Stamp.Date != 0 && M.Stamp.Date != DateDelta)
      M.Status = csDataTruncated;
    break;
  default:
    break;
  }
  if (M.Status != csSuccess && !Info.IgnoreConvertErrors)
    return M.Status;
  switch (Dest) {
  case dtDate:
    Store(Info, M.Stamp.Date);
    break;
  case dtTime:
    Store(Info, M.Stamp.Time);
    break;
  case dtDateTime:
    Store(Info, static_cast<double>(TimeStampToMSecs(M.Stamp)));
    break;
  case dtSQLTimeStamp:
    Store(Info, ToSQLTimeStamp(M.Stamp));
    break;
  default:
    StoreVariant(Info, Variant::FromDate(TimeStampToDateTime(OnCalendar(M.Stamp))));
    break;
  }
  return M.Status;
}

namespace TDataConverters {

#define RENOVO_DATE(Name, SourceType, DestType)                                                    \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return DateTo(ConvertInfo, SourceType, DestType);                                              \
  }
RENOVO_DATE_CONVERTERS(RENOVO_DATE)
#undef RENOVO_DATE

} // namespace TDataConverters

TConvertProcedure FindDateConverter(uint16_t SourceType, uint16_t DestType) {
#define RENOVO_MATCH(Name, Source, Dest)                                                           \
  if (SourceType == Source && DestType == Dest)                                                    \
    return TDataConverters::Name;
  RENOVO_DATE_CONVERTERS(RENOVO_MATCH)
#undef RENOVO_MATCH
  return nullptr;
}

void RegisterDateConverters(TConverterManager& Manager) {
  static const uint16_t DateTypes[] = {dtDate, dtTime, dtDateTime, dtSQLTimeStamp};
  for (uint16_t Source : DateTypes)
    for (uint16_t Dest : DateTypes) {
      const TConvertProcedure Get = FindDateConverter(Source, Dest);
      const TConvertProcedure Put = FindDateConverter(Dest, Source);
      if (Get && Put)
        Manager.AddOnDemandConverter(Source, Dest, Get, Put);
    }
  static const TConvertProcedure FromVariant[] = {
      TDataConverters::VariantToDate, TDataConverters::VariantToTime,
      TDataConverters::VariantToDateTime, TDataConverters::VariantToSQLTimeStamp};
  for (size_t I = 0; I < std::size(DateTypes); ++I) {
    const TConvertProcedure ToVariant = FindDateConverter(DateTypes[I], dtVariant);
    Manager.AddOnDemandConverter(DateTypes[I], dtVariant, ToVariant, FromVariant[I]);
    Manager.AddOnDemandConverter(dtVariant, DateTypes[I], FromVariant[I], ToVariant);
  }
}

} // namespace renovo
