// typemap/CRBytesConverters.h - the converters that read a byte string
// (dtBytes, dtVarBytes, dtExtVarBytes): the bytes taken as the image of a
// fixed-size value, copied into byte strings, blobs and byte-array
// Variants, read as characters, and sixteen of them written as GUID text.
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_BYTES_SOURCE_CONVERTERS(X, Prefix, Type) \
  RENOVO_INTO_NUMBERS(X, Prefix, Type) \
  RENOVO_INTO_DATES(X, Prefix, Type) \
  RENOVO_INTO_TEXTS(X, Prefix, Type) \
  RENOVO_INTO_BYTE_STRINGS(X, Prefix, Type) \
  X(Prefix##ToVariant, Type, dtVariant) \
  X(Prefix##ToBlob, Type, dtBlob) \
  X(Prefix##ToGuid, Type, dtGuid)

#define RENOVO_BYTES_CONVERTERS(X) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, Bytes, dtBytes) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, VarBytes, dtVarBytes) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, ExtVarBytes, dtExtVarBytes)
// clang-format on

namespace TDataConverters {

RENOVO_BYTES_CONVERTERS(RENOVO_DECLARE_CONVERTER)

} // namespace TDataConverters

// The converter of the pair, or nullptr (dtCurrency is served as dtFloat).
TConvertProcedure FindBytesConverter(uint16_t SourceType, uint16_t DestType);

// Registers each byte kind with the number, date, Variant and GUID kinds and
// with the other byte kinds, both ways.
void RegisterBytesConverters(TConverterManager& Manager);

} // namespace renovo
