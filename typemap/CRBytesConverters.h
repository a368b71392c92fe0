// typemap/CRBytesConverters.h - the converters that read a byte string
// (dtBytes, dtVarBytes, dtExtVarBytes): the bytes taken as the image of a
// fixed-size value, copied into byte strings, blobs and byte-array
// Variants, read as characters, and sixteen of them written as GUID text.
#pragma once

#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_BYTES_SOURCE_CONVERTERS(X, Prefix, Type) \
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
  X(Prefix##ToDate, Type, dtDate) \
  X(Prefix##ToTime, Type, dtTime) \
  X(Prefix##ToDateTime, Type, dtDateTime) \
  X(Prefix##ToSQLTimeStamp, Type, dtSQLTimeStamp) \
  X(Prefix##ToAStr, Type, dtAStr) \
  X(Prefix##ToExtAStr, Type, dtExtAStr) \
  X(Prefix##ToWStr, Type, dtWStr) \
  X(Prefix##ToExtWStr, Type, dtExtWStr) \
  X(Prefix##ToBytes, Type, dtBytes) \
  X(Prefix##ToVarBytes, Type, dtVarBytes) \
  X(Prefix##ToExtVarBytes, Type, dtExtVarBytes) \
  X(Prefix##ToVariant, Type, dtVariant) \
  X(Prefix##ToBlob, Type, dtBlob) \
  X(Prefix##ToGuid, Type, dtGuid)

#define RENOVO_BYTES_CONVERTERS(X) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, Bytes, dtBytes) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, VarBytes, dtVarBytes) \
  RENOVO_BYTES_SOURCE_CONVERTERS(X, ExtVarBytes, dtExtVarBytes)
// clang-format on

namespace TDataConverters {

#define RENOVO_DECLARE_CONVERTER(Name, SourceType, DestType)                                       \
  TConvertStatus Name(TConvertInfo& ConvertInfo);
RENOVO_BYTES_CONVERTERS(RENOVO_DECLARE_CONVERTER)
#undef RENOVO_DECLARE_CONVERTER

} // namespace TDataConverters

// The converter of the pair, or nullptr (dtCurrency is served as dtFloat).
TConvertProcedure FindBytesConverter(uint16_t SourceType, uint16_t DestType);

// Registers each byte kind with the number, date, Variant and GUID kinds and
// with the other byte kinds, both ways.
void RegisterBytesConverters(TConverterManager& Manager);

} // namespace renovo
