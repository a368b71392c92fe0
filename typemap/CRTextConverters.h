// typemap/CRTextConverters.h - the converters that read text (dtAStr,
// dtExtAStr, dtWStr, dtExtWStr): integer, number, decimal, Boolean and GUID
// text into their kinds; text into the other text kinds, the date kinds,
// memos, byte strings and Variants.
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_TEXT_SOURCE_CONVERTERS(X, Prefix, Type) \
  RENOVO_INTO_NUMBERS(X, Prefix, Type) \
  X(Prefix##ToGuid, Type, dtGuid) \
  RENOVO_INTO_TEXTS(X, Prefix, Type) \
  RENOVO_INTO_DATES(X, Prefix, Type) \
  X(Prefix##ToMemo, Type, dtMemo) \
  X(Prefix##ToWideMemo, Type, dtWideMemo) \
  RENOVO_INTO_BYTE_STRINGS(X, Prefix, Type) \
  X(Prefix##ToVariant, Type, dtVariant)

#define RENOVO_TEXT_CONVERTERS(X) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, AStr, dtAStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, ExtAStr, dtExtAStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, WStr, dtWStr) \
  RENOVO_TEXT_SOURCE_CONVERTERS(X, ExtWStr, dtExtWStr)
// clang-format on

namespace TDataConverters {

RENOVO_TEXT_CONVERTERS(RENOVO_DECLARE_CONVERTER)

} // namespace TDataConverters

// The converter of the pair, or nullptr (dtCurrency is served as dtFloat,
// dtBlob as dtMemo).
TConvertProcedure FindTextConverter(uint16_t SourceType, uint16_t DestType);

// Registers each text kind with the number, date, byte, Variant and GUID
// kinds and with every text kind, both ways.
void RegisterTextConverters(TConverterManager& Manager);

} // namespace renovo
