// oracle/client/OraConsts.h - ids of the Oracle layer's message texts. The
// Oracle layer's messages start at 65024; the texts that imitate server errors
// take their own block from 65300.
#pragma once

#include "rtl/ResStr.h"
#include "rtl/SysUtils.h"

namespace renovo {

enum TOraMessage : TMessageId {
  SInvalidInterval = 65045,
  SCannotConvertNumberToBCD = 65046,
  SInvalidNumberBytes = 65064,
  SInvalidDateTimeLength = 65065,
  SInvalidIntervalLength = 65066,
  SInvalidOraNumber = 65067,
};

// Texts that imitate server errors: they begin with the Oracle error number
// and are raised as EOraValueError, not as errors of a server.
enum TOraServerMessage : TMessageId {
  SOraNumericOverflow = 65300,
  SOraInvalidNumber,
  SOraSignedYearWithBC,
  SOraHH24WithMeridian,
  SOraFormatNotRecognized,
  SOraPictureEndsBeforeInput,
  SOraMonthConflictsJulian,
  SOraDayConflictsJulian,
  SOraWeekdayConflictsJulian,
  SOraDateNotValidForMonth,
  SOraInputNotLongEnough,
  SOraYearRange,
  SOraInvalidMonth,
  SOraInvalidWeekday,
  SOraDayOfMonthRange,
  SOraDayOfYearRange,
  SOraHour12Range,
  SOraHour24Range,
  SOraMinuteRange,
  SOraSecondRange,
  SOraMeridianRequired,
  SOraEraRequired,
  SOraNonNumeric,
  SOraLiteralMismatch,
  SOraIntervalInvalid,
  SOraNotComparable,
  SOraIntervalLeadPrecision,
  SOraIntervalInvalidMonth,
  SOraZoneHourRange,
  SOraZoneMinuteRange,
  SOraFieldNotFound,
  SOraFractionRange,
};

// A value in one of Oracle's formats (NUMBER, DATE, TIMESTAMP, INTERVAL bytes
// or text) is malformed or out of range.
RENOVO_DECLARE_EXCEPTION(EOraValueError, Exception)

// Raises EOraValueError with the text of Id.
[[noreturn]] void RaiseOra(TMessageId Id);

} // namespace renovo
