// core/CRTimeStamp.h - SQL time stamps compared, brought to UTC and written
// as text: what the record engine sorts, filters and locates by, and what
// converters and field reads show.
#pragma once

#include "rtl/FormatSettings.h"
#include "rtl/SqlTimSt.h"

namespace renovo {

// Year, month, day, hour, minute, second, then Fractions, as numbers: -1, 0
// or 1 by the first field that differs.
inline int CompareSQLTimeStamps(const TSQLTimeStamp& A, const TSQLTimeStamp& B) {
  return CompareSQLTimeStampFields(A, B);
}

// Both brought to UTC, then as CompareSQLTimeStamps: only the sign counts.
int CompareSQLTimeStampOffsets(const TSQLTimeStampOffset& A, const TSQLTimeStampOffset& B);

// The same moment in UTC. The offset's hour carries its sign when it is not
// zero (-3 with 30 and -3 with -30 are both -03:30, as the runtime writes
// them); a zero hour takes the minute's sign. Crossing midnight moves the
// date by the calendar. Second and Fractions stay; a value whose Year is 0
// (no date) is copied unchanged.
void SQLTimeStampOffsetToUTC(const TSQLTimeStampOffset& Source, TSQLTimeStamp& Dest);

// Writes TimeStamp by Format into Result (replacing it); an empty Format is
// "C". The letters are FormatDateTime's (rtl/DateText.h) on the fields as
// they stand, with "z" to "zzzzzzz" as digits of the fraction of a second
// (Fractions in milliseconds: 45 gives "0", "04", "045") and the era letters
// "e" and "g" of the user's locale.
void FormatSQLTimeStamp(String& Result, StringView Format, const TSQLTimeStamp& TimeStamp,
                        const TFormatSettings& Settings);

} // namespace renovo
