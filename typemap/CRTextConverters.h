// typemap/CRTextConverters.h - the converters that read text (dtAStr,
// dtExtAStr, dtWStr, dtExtWStr): integer, number, decimal, Boolean and GUID
// text into their kinds; text into the other text kinds, the date kinds,
// memos, byte strings and Variants.
#pragma once

#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_TEXT_SOURCE_CONVERTERS(X, Prefix, Type) \
  X(Prefix##ToInt8, Type, dtInt8) \
  X(Prefix##ToUInt8, Type, dtUInt8) \
  X(Prefix##ToInt16, Type, dtInt16) \
  X(Prefix##ToUInt16, Type, dtUInt16) \
  X(Prefix##ToInt32, Type, dtInt32) \
  X(Prefix##ToUInt32, Type, dtUInt32) \
  X(Prefix##ToInt64, Type, dtInt64) \
  X(Prefix##ToUInt64, Type, dtUInt64) \
  X(Prefix##ToSingle, Type, dtSingle) \
  X(Prefix##ToFloat, Type, dtFloat) \
  X(Prefix##ToExtended, Type, dtExtended) \
  X(Prefix##ToBCD, Type, dtBCD) \
  X(Prefix##ToFMTBCD, Type, dtFMTBCD) \
  X(Prefix##ToBool, Type, dtBool) \
  X(Prefix##ToGuid, Type, dtGuid) \
  X(Prefix##ToAStr, Type, dtAStr) \
  X(Prefix##ToExtAStr, Type, dtExtAStr) \
  X(Prefix##ToWStr, Type, dtWStr) \
  X(Prefix##ToExtWStr, Type, dtExtWStr) \
  X(Prefix##ToDate, Type, dtDate) \
  X(Prefix##ToTime, Type, dtTime) \
  X(Prefix##ToDateTime, Type, dtDateTime) \
  X(Prefix##ToSQLTimeStamp, Type, dtSQLTimeStamp) \
  X(Prefix##ToMemo, Type, dtMemo) \
  X(Prefix##ToWideMemo, Type, dtWideMemo) \
  X(Prefix##ToBytes, Type, dtBytes) \
  X(Prefix##ToVarBytes, Type, dtVarBytes) \
  X(Prefix##ToExtVarBytes, Type, dtExtVarBytes) \
  X(Prefix##ToVariant, Type, dtVariant)

#define RENOVO_TEXT_CONVERTERS(X) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, AStr, dtAStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, ExtAStr, dtExtAStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, WStr, dtWStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, ExtWStr, dtExtWStr)
// clang-format on

namespace TDataConverters {

#define RENOVO_DECLARE_CONVERTER(Name, SourceType, DestType)                                       \
  TConvertStatus Name(TConvertInfo& ConvertInfo);
RENOVO_TEXT_CONVERTERS(RENOVO_DECLARE_CONVERTER)
#undef RENOVO_DECLARE_CONVERTER

} // namespace TDataConverters

// The converter of the pair, or nullptr (dtCurrency is served as dtFloat,
// dtBlob as dtMemo).
TConvertProcedure FindTextConverter(uint16_t SourceType, uint16_t DestType);

// Registers each text kind with the number, date, byte, Variant and GUID
// kinds and with every text kind, both ways.
void RegisterTextConverters(TConverterManager& Manager);

} // namespace renovo
