// rtl/SqlTimSt.h - SQL time stamps (their fields are in rtl/Dates.h): the
// conversions to and from dates, text and time-zone offsets.
#pragma once

#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"

#include <cstdint>

namespace renovo {

extern const TSQLTimeStamp NullSQLTimeStamp;
extern const TSQLTimeStampOffset NullSQLTimeStampOffset;

// The blank time stamp gives 0. A date that does not exist, a zero date under
// a non-zero time, or Fractions of 1000 or more raise EConvertError
// SDateEncodeError or STimeEncodeError.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp);
bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp, TDateTime& DateTime);
// FormatDateTime of the value; an empty format gives the date, and the long
// time when the time is not midnight.
String SQLTimeStampToStr(StringView Format, const TSQLTimeStamp& TimeStamp);
String SQLTimeStampToStr(StringView Format, const TSQLTimeStamp& TimeStamp,
                         const TFormatSettings& Settings);
// StrToDateTime of the text; raises its EConvertError.
TSQLTimeStamp StrToSQLTimeStamp(StringView S);
TSQLTimeStamp StrToSQLTimeStamp(StringView S, const TFormatSettings& Settings);
bool TryStrToSQLTimeStamp(StringView S, TSQLTimeStamp& TimeStamp);
bool TryStrToSQLTimeStamp(StringView S, TSQLTimeStamp& TimeStamp, const TFormatSettings& Settings);

// The fields of DateTime with the local zone's offset at that moment.
TSQLTimeStampOffset DateTimeToSQLTimeStampOffset(TDateTime DateTime);
TSQLTimeStampOffset DateTimeToSQLTimeStampOffset(TDateTime DateTime, int TimeZoneHour,
                                                 int TimeZoneMinute);
// The wall-clock fields as a date-time; the offset is not applied.
TDateTime SQLTimeStampOffsetToDateTime(const TSQLTimeStampOffset& TimeStamp);
TSQLTimeStamp SQLTimeStampOffsetToSQLTimeStamp(const TSQLTimeStampOffset& TimeStamp);
// The fields with the local zone's offset at that moment.
TSQLTimeStampOffset SQLTimeStampToSQLTimeStampOffset(const TSQLTimeStamp& TimeStamp);
// The same moment in UTC (offset 0).
TSQLTimeStampOffset SQLTimeStampOffsetToUTCOffset(const TSQLTimeStampOffset& TimeStamp);
// SQLTimeStampToStr of the fields, a blank and the offset as +hh:mm or -hh:mm.
String SQLTimeStampOffsetToStr(StringView Format, const TSQLTimeStampOffset& TimeStamp);
String SQLTimeStampOffsetToStr(StringView Format, const TSQLTimeStampOffset& TimeStamp,
                               const TFormatSettings& Settings);

// Field by field (year first, Fractions last): -1, 0 or 1.
int CompareSQLTimeStampFields(const TSQLTimeStamp& A, const TSQLTimeStamp& B);

} // namespace renovo
