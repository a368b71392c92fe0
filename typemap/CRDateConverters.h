// typemap/CRDateConverters.h - the converters that read a date (dtDate), a
// time (dtTime), a date-time (dtDateTime) or an SQL time stamp
// (dtSQLTimeStamp): between the four kinds, to text under an optional
// format, to raw bytes and to a date Variant.
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_DATE_SOURCE_CONVERTERS(X, Prefix, Type) \
  RENOVO_INTO_TEXTS(X, Prefix, Type) \
  RENOVO_INTO_BYTE_STRINGS(X, Prefix, Type) \
  X(Prefix##ToBlob, Type, dtBlob) \
  X(Prefix##ToVariant, Type, dtVariant)

#define RENOVO_DATE_CONVERTERS(X) \
  X(DateToDateTime, dtDate, dtDateTime) \
  X(DateToSQLTimeStamp, dtDate, dtSQLTimeStamp) \
  RENOVO_DATE_SOURCE_CONVERTERS(X, Date, dtDate) \
  X(TimeToDateTime, dtTime, dtDateTime) \
  X(TimeToSQLTimeStamp, dtTime, dtSQLTimeStamp) \
  RENOVO_DATE_SOURCE_CONVERTERS(X, Time, dtTime) \
  X(DateTimeToDate, dtDateTime, dtDate) \
  X(DateTimeToTime, dtDateTime, dtTime) \
  X(DateTimeToSQLTimeStamp, dtDateTime, dtSQLTimeStamp) \
  RENOVO_DATE_SOURCE_CONVERTERS(X, DateTime, dtDateTime) \
  X(SQLTimeStampToDate, dtSQLTimeStamp, dtDate) \
  X(SQLTimeStampToTime, dtSQLTimeStamp, dtTime) \
  X(SQLTimeStampToDateTime, dtSQLTimeStamp, dtDateTime) \
  RENOVO_DATE_SOURCE_CONVERTERS(X, SQLTimeStamp, dtSQLTimeStamp)
// clang-format on

namespace TDataConverters {

RENOVO_DATE_CONVERTERS(RENOVO_DECLARE_CONVERTER)

// Format fitted to a text of DestLen characters: unchanged when it is not
// longer; else a trailing "AM/PM", "AMPM" or "A/P" is dropped, or trailing
// "z" letters while the pattern is longer than DestLen and then one ".";
// blanks at either end are trimmed.
String FitDateTimeFormat(StringView Format, int32_t DestLen);

} // namespace TDataConverters

// The converter of the pair, or nullptr.
TConvertProcedure FindDateConverter(uint16_t SourceType, uint16_t DestType);

// Registers the pairs among the date kinds that have converters both ways,
// and each date kind with dtVariant both ways.
void RegisterDateConverters(TConverterManager& Manager);

} // namespace renovo
