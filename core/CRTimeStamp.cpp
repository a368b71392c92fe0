// core/CRTimeStamp.cpp - SQL time stamp comparison, UTC and text.
#include "core/CRTimeStamp.h"

#include "rtl/DateText.h"

namespace renovo {

void SQLTimeStampOffsetToUTC(const TSQLTimeStampOffset& Source, TSQLTimeStamp& Dest) {
  Dest = SQLTimeStampOffsetToSQLTimeStamp(SQLTimeStampOffsetToUTCOffset(Source));
}

int CompareSQLTimeStampOffsets(const TSQLTimeStampOffset& A, const TSQLTimeStampOffset& B) {
  TSQLTimeStamp UA, UB;
  SQLTimeStampOffsetToUTC(A, UA);
  SQLTimeStampOffsetToUTC(B, UB);
  return CompareSQLTimeStamps(UA, UB);
}

void FormatSQLTimeStamp(String& Result, StringView Format, const TSQLTimeStamp& TimeStamp,
                        const TFormatSettings& Settings) {
  Result.clear();
  AppendDateTimeText(Result, Format.empty() ? StringView(u"C") : Format, TimeStamp, Settings,
                     {dfFractionDigits, dfEraLetters});
}

} // namespace renovo
