// rtl/DateText.h - dates and times as text: FormatDateTime with the runtime's
// format letters, and the date and time parsers that follow the short date
// format's order and the settings' separators.
#pragma once

#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"
#include "rtl/System.h"

#include <cstdint>

namespace renovo {

// Format letters, matched in either case; a run counts as written:
//   c          short date format, then a blank and the long time format
//              unless the time is exactly midnight
//   d dd       day of the month, at least 1 or 2 digits
//   ddd dddd   short or long day name; ddddd short date format;
//              dddddd (or more) long date format
//   m mm       month, at least 1 or 2 digits; mmm short, mmmm (or more) long
//              month name; right after an hour letter m means minutes
//   yy yyyy    two-digit year; three or more letters: the year in four digits
//   h hh       hour (12-hour form when an AM/PM element comes after the hour
//              before the next hour letter, or came earlier)
//   n nn s ss  minute, second; z milliseconds; zz or more: three digits
//   t tt       short or long time format
//   am/pm a/p  the letters as written, the first pair before noon;
//   ampm       the settings' AM or PM string
//   /  :       the settings' date and time separators
//   "x" 'x'    text copied without the quotes (an unclosed quote runs to the end)
// Formats taken from the settings expand once more; deeper references write
// nothing. An empty format is "c". Any other character is copied.
String FormatDateTime(StringView Format, TDateTime DateTime);
String FormatDateTime(StringView Format, TDateTime DateTime, const TFormatSettings& Settings);

// Letters beyond FormatDateTime's, for formats that ask for them.
enum TDateFormatOption : uint8_t {
  // "z" to "zzzzzzz" (more count as seven): the fraction of a second to as
  // many digits as letters, instead of the milliseconds. Fractions is written
  // with three digits at least, then cut to the letters or filled up with
  // zeros, so 45 gives "0", "04", "045", "0450".
  dfFractionDigits,
  // "e" and "ee": the year within the era of the user's locale's other
  // calendar (platform/Locale.h) in two digits, a leading zero dropped for
  // "e"; "eee" or more: the year within the era. "g": the era's short name;
  // "gg" or more: its name.
  dfEraLetters,
};
using TDateFormatOptions = TSet<TDateFormatOption, 2>;

// FormatDateTime of a moment given as fields, with Options, appended to Out.
// The fields are written as they stand, even outside their ranges; a month
// or weekday name is left out when the month or the date does not exist. An
// empty Format writes nothing.
void AppendDateTimeText(String& Out, StringView Format, const TSQLTimeStamp& Fields,
                        const TFormatSettings& Settings, TDateFormatOptions Options);

// "ddddd", "tt" and "c".
String DateToStr(TDateTime Date);
String DateToStr(TDateTime Date, const TFormatSettings& Settings);
String TimeToStr(TDateTime Time);
String TimeToStr(TDateTime Time, const TFormatSettings& Settings);
String DateTimeToStr(TDateTime DateTime);
String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings);

// The grammar is in docs/RuntimeValues.md. A date is two or three numbers
// separated by the date separator, in the order of the short date format (a
// missing year is the current one; a year of one or two digits goes through
// the two-digit-year window); a time is an hour with optional minutes,
// seconds and a fraction after the decimal separator, and an optional AM or
// PM designator before or after it. StrToDate, StrToTime and StrToDateTime
// raise EConvertError SInvalidDate, SInvalidTime or SInvalidDateTime.
TDateTime StrToDate(StringView S);
TDateTime StrToDate(StringView S, const TFormatSettings& Settings);
bool TryStrToDate(StringView S, TDateTime& Value);
bool TryStrToDate(StringView S, TDateTime& Value, const TFormatSettings& Settings);
TDateTime StrToTime(StringView S);
TDateTime StrToTime(StringView S, const TFormatSettings& Settings);
bool TryStrToTime(StringView S, TDateTime& Value);
bool TryStrToTime(StringView S, TDateTime& Value, const TFormatSettings& Settings);
TDateTime StrToDateTime(StringView S);
TDateTime StrToDateTime(StringView S, const TFormatSettings& Settings);
bool TryStrToDateTime(StringView S, TDateTime& Value);
bool TryStrToDateTime(StringView S, TDateTime& Value, const TFormatSettings& Settings);

} // namespace renovo
