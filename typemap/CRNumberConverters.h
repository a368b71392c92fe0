// typemap/CRNumberConverters.h - the converters whose source is a number
// kind: dtBool, the eight integer kinds, dtSingle, dtFloat (which also
// serves dtCurrency), dtExtended, dtBCD and dtFMTBCD. Each family is listed
// once below as (converter, source code, destination code); the list gives
// the declarations and the registration table alike.
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
// What every number family converts into besides the numbers: the text and
// byte-string kinds, Variants and blobs.
#define RENOVO_NUMBER_INTO_STORAGE(X, Prefix, Type) \
  RENOVO_INTO_TEXTS(X, Prefix, Type) \
  RENOVO_INTO_BYTE_STRINGS(X, Prefix, Type) \
  X(Prefix##ToVariant, Type, dtVariant) \
  X(Prefix##ToBlob, Type, dtBlob)

#define RENOVO_BOOL_CONVERTERS(X) \
  X(BoolToInt8, dtBool, dtInt8) \
  X(BoolToUInt8, dtBool, dtUInt8) \
  X(BoolToInt16, dtBool, dtInt16) \
  X(BoolToUInt16, dtBool, dtUInt16) \
  X(BoolToInt32, dtBool, dtInt32) \
  X(BoolToUInt32, dtBool, dtUInt32) \
  X(BoolToInt64, dtBool, dtInt64) \
  X(BoolToUInt64, dtBool, dtUInt64) \
  X(BoolToSingle, dtBool, dtSingle) \
  X(BoolToFloat, dtBool, dtFloat) \
  X(BoolToExtended, dtBool, dtExtended) \
  X(BoolToBCD, dtBool, dtBCD) \
  X(BoolToFMTBCD, dtBool, dtFMTBCD) \
  RENOVO_NUMBER_INTO_STORAGE(X, Bool, dtBool)

#define RENOVO_INT8_CONVERTERS(X) \
  X(Int8ToUInt8, dtInt8, dtUInt8) \
  X(Int8ToInt16, dtInt8, dtInt16) \
  X(Int8ToUInt16, dtInt8, dtUInt16) \
  X(Int8ToInt32, dtInt8, dtInt32) \
  X(Int8ToUInt32, dtInt8, dtUInt32) \
  X(Int8ToInt64, dtInt8, dtInt64) \
  X(Int8ToUInt64, dtInt8, dtUInt64) \
  X(Int8ToSingle, dtInt8, dtSingle) \
  X(Int8ToFloat, dtInt8, dtFloat) \
  X(Int8ToExtended, dtInt8, dtExtended) \
  X(Int8ToBCD, dtInt8, dtBCD) \
  X(Int8ToFMTBCD, dtInt8, dtFMTBCD) \
  X(Int8ToBool, dtInt8, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Int8, dtInt8)

#define RENOVO_UINT8_CONVERTERS(X) \
  X(UInt8ToInt8, dtUInt8, dtInt8) \
  X(UInt8ToInt16, dtUInt8, dtInt16) \
  X(UInt8ToUInt16, dtUInt8, dtUInt16) \
  X(UInt8ToInt32, dtUInt8, dtInt32) \
  X(UInt8ToUInt32, dtUInt8, dtUInt32) \
  X(UInt8ToInt64, dtUInt8, dtInt64) \
  X(UInt8ToUInt64, dtUInt8, dtUInt64) \
  X(UInt8ToSingle, dtUInt8, dtSingle) \
  X(UInt8ToFloat, dtUInt8, dtFloat) \
  X(UInt8ToExtended, dtUInt8, dtExtended) \
  X(UInt8ToBCD, dtUInt8, dtBCD) \
  X(UInt8ToFMTBCD, dtUInt8, dtFMTBCD) \
  X(UInt8ToBool, dtUInt8, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, UInt8, dtUInt8)

#define RENOVO_INT16_CONVERTERS(X) \
  X(Int16ToInt8, dtInt16, dtInt8) \
  X(Int16ToUInt8, dtInt16, dtUInt8) \
  X(Int16ToUInt16, dtInt16, dtUInt16) \
  X(Int16ToInt32, dtInt16, dtInt32) \
  X(Int16ToUInt32, dtInt16, dtUInt32) \
  X(Int16ToInt64, dtInt16, dtInt64) \
  X(Int16ToUInt64, dtInt16, dtUInt64) \
  X(Int16ToSingle, dtInt16, dtSingle) \
  X(Int16ToFloat, dtInt16, dtFloat) \
  X(Int16ToExtended, dtInt16, dtExtended) \
  X(Int16ToBCD, dtInt16, dtBCD) \
  X(Int16ToFMTBCD, dtInt16, dtFMTBCD) \
  X(Int16ToBool, dtInt16, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Int16, dtInt16)

#define RENOVO_UINT16_CONVERTERS(X) \
  X(UInt16ToInt8, dtUInt16, dtInt8) \
  X(UInt16ToUInt8, dtUInt16, dtUInt8) \
  X(UInt16ToInt16, dtUInt16, dtInt16) \
  X(UInt16ToInt32, dtUInt16, dtInt32) \
  X(UInt16ToUInt32, dtUInt16, dtUInt32) \
  X(UInt16ToInt64, dtUInt16, dtInt64) \
  X(UInt16ToUInt64, dtUInt16, dtUInt64) \
  X(UInt16ToSingle, dtUInt16, dtSingle) \
  X(UInt16ToFloat, dtUInt16, dtFloat) \
  X(UInt16ToExtended, dtUInt16, dtExtended) \
  X(UInt16ToBCD, dtUInt16, dtBCD) \
  X(UInt16ToFMTBCD, dtUInt16, dtFMTBCD) \
  X(UInt16ToBool, dtUInt16, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, UInt16, dtUInt16)

#define RENOVO_INT32_CONVERTERS(X) \
  X(Int32ToInt8, dtInt32, dtInt8) \
  X(Int32ToUInt8, dtInt32, dtUInt8) \
  X(Int32ToInt16, dtInt32, dtInt16) \
  X(Int32ToUInt16, dtInt32, dtUInt16) \
  X(Int32ToUInt32, dtInt32, dtUInt32) \
  X(Int32ToInt64, dtInt32, dtInt64) \
  X(Int32ToUInt64, dtInt32, dtUInt64) \
  X(Int32ToSingle, dtInt32, dtSingle) \
  X(Int32ToFloat, dtInt32, dtFloat) \
  X(Int32ToExtended, dtInt32, dtExtended) \
  X(Int32ToBCD, dtInt32, dtBCD) \
  X(Int32ToFMTBCD, dtInt32, dtFMTBCD) \
  X(Int32ToBool, dtInt32, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Int32, dtInt32)

#define RENOVO_UINT32_CONVERTERS(X) \
  X(UInt32ToInt8, dtUInt32, dtInt8) \
  X(UInt32ToUInt8, dtUInt32, dtUInt8) \
  X(UInt32ToInt16, dtUInt32, dtInt16) \
  X(UInt32ToUInt16, dtUInt32, dtUInt16) \
  X(UInt32ToInt32, dtUInt32, dtInt32) \
  X(UInt32ToInt64, dtUInt32, dtInt64) \
  X(UInt32ToUInt64, dtUInt32, dtUInt64) \
  X(UInt32ToSingle, dtUInt32, dtSingle) \
  X(UInt32ToFloat, dtUInt32, dtFloat) \
  X(UInt32ToExtended, dtUInt32, dtExtended) \
  X(UInt32ToBCD, dtUInt32, dtBCD) \
  X(UInt32ToFMTBCD, dtUInt32, dtFMTBCD) \
  X(UInt32ToBool, dtUInt32, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, UInt32, dtUInt32)

#define RENOVO_INT64_CONVERTERS(X) \
  X(Int64ToInt8, dtInt64, dtInt8) \
  X(Int64ToUInt8, dtInt64, dtUInt8) \
  X(Int64ToInt16, dtInt64, dtInt16) \
  X(Int64ToUInt16, dtInt64, dtUInt16) \
  X(Int64ToInt32, dtInt64, dtInt32) \
  X(Int64ToUInt32, dtInt64, dtUInt32) \
  X(Int64ToUInt64, dtInt64, dtUInt64) \
  X(Int64ToSingle, dtInt64, dtSingle) \
  X(Int64ToFloat, dtInt64, dtFloat) \
  X(Int64ToExtended, dtInt64, dtExtended) \
  X(Int64ToBCD, dtInt64, dtBCD) \
  X(Int64ToFMTBCD, dtInt64, dtFMTBCD) \
  X(Int64ToBool, dtInt64, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Int64, dtInt64)

#define RENOVO_UINT64_CONVERTERS(X) \
  X(UInt64ToInt8, dtUInt64, dtInt8) \
  X(UInt64ToUInt8, dtUInt64, dtUInt8) \
  X(UInt64ToInt16, dtUInt64, dtInt16) \
  X(UInt64ToUInt16, dtUInt64, dtUInt16) \
  X(UInt64ToInt32, dtUInt64, dtInt32) \
  X(UInt64ToUInt32, dtUInt64, dtUInt32) \
  X(UInt64ToInt64, dtUInt64, dtInt64) \
  X(UInt64ToSingle, dtUInt64, dtSingle) \
  X(UInt64ToFloat, dtUInt64, dtFloat) \
  X(UInt64ToExtended, dtUInt64, dtExtended) \
  X(UInt64ToBCD, dtUInt64, dtBCD) \
  X(UInt64ToFMTBCD, dtUInt64, dtFMTBCD) \
  X(UInt64ToBool, dtUInt64, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, UInt64, dtUInt64)

#define RENOVO_SINGLE_CONVERTERS(X) \
  X(SingleToInt8, dtSingle, dtInt8) \
  X(SingleToUInt8, dtSingle, dtUInt8) \
  X(SingleToInt16, dtSingle, dtInt16) \
  X(SingleToUInt16, dtSingle, dtUInt16) \
  X(SingleToInt32, dtSingle, dtInt32) \
  X(SingleToUInt32, dtSingle, dtUInt32) \
  X(SingleToInt64, dtSingle, dtInt64) \
  X(SingleToUInt64, dtSingle, dtUInt64) \
  X(SingleToFloat, dtSingle, dtFloat) \
  X(SingleToExtended, dtSingle, dtExtended) \
  X(SingleToBCD, dtSingle, dtBCD) \
  X(SingleToFMTBCD, dtSingle, dtFMTBCD) \
  X(SingleToBool, dtSingle, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Single, dtSingle)

#define RENOVO_FLOAT_CONVERTERS(X) \
  X(FloatToInt8, dtFloat, dtInt8) \
  X(FloatToUInt8, dtFloat, dtUInt8) \
  X(FloatToInt16, dtFloat, dtInt16) \
  X(FloatToUInt16, dtFloat, dtUInt16) \
  X(FloatToInt32, dtFloat, dtInt32) \
  X(FloatToUInt32, dtFloat, dtUInt32) \
  X(FloatToInt64, dtFloat, dtInt64) \
  X(FloatToUInt64, dtFloat, dtUInt64) \
  X(FloatToSingle, dtFloat, dtSingle) \
  X(FloatToExtended, dtFloat, dtExtended) \
  X(FloatToBCD, dtFloat, dtBCD) \
  X(FloatToFMTBCD, dtFloat, dtFMTBCD) \
  X(FloatToBool, dtFloat, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Float, dtFloat)

#define RENOVO_EXTENDED_CONVERTERS(X) \
  X(ExtendedToInt8, dtExtended, dtInt8) \
  X(ExtendedToUInt8, dtExtended, dtUInt8) \
  X(ExtendedToInt16, dtExtended, dtInt16) \
  X(ExtendedToUInt16, dtExtended, dtUInt16) \
  X(ExtendedToInt32, dtExtended, dtInt32) \
  X(ExtendedToUInt32, dtExtended, dtUInt32) \
  X(ExtendedToInt64, dtExtended, dtInt64) \
  X(ExtendedToUInt64, dtExtended, dtUInt64) \
  X(ExtendedToSingle, dtExtended, dtSingle) \
  X(ExtendedToFloat, dtExtended, dtFloat) \
  X(ExtendedToBCD, dtExtended, dtBCD) \
  X(ExtendedToFMTBCD, dtExtended, dtFMTBCD) \
  X(ExtendedToBool, dtExtended, dtBool) \
  RENOVO_NUMBER_INTO_STORAGE(X, Extended, dtExtended)

#define RENOVO_BCD_CONVERTERS(X) \
  RENOVO_INTO_NUMBERS(X, BCD, dtBCD) \
  RENOVO_NUMBER_INTO_STORAGE(X, BCD, dtBCD)

#define RENOVO_FMTBCD_CONVERTERS(X) \
  RENOVO_INTO_NUMBERS(X, FMTBCD, dtFMTBCD) \
  RENOVO_NUMBER_INTO_STORAGE(X, FMTBCD, dtFMTBCD)

#define RENOVO_NUMBER_CONVERTERS(X) \
  RENOVO_BOOL_CONVERTERS(X) \
  RENOVO_INT8_CONVERTERS(X) RENOVO_UINT8_CONVERTERS(X) \
  RENOVO_INT16_CONVERTERS(X) RENOVO_UINT16_CONVERTERS(X) \
  RENOVO_INT32_CONVERTERS(X) RENOVO_UINT32_CONVERTERS(X) \
  RENOVO_INT64_CONVERTERS(X) RENOVO_UINT64_CONVERTERS(X) \
  RENOVO_SINGLE_CONVERTERS(X) RENOVO_FLOAT_CONVERTERS(X) RENOVO_EXTENDED_CONVERTERS(X) \
  RENOVO_BCD_CONVERTERS(X) RENOVO_FMTBCD_CONVERTERS(X) \
  X(CurrencyToBCD, dtCurrency, dtBCD)
// clang-format on

namespace TDataConverters {

RENOVO_NUMBER_CONVERTERS(RENOVO_DECLARE_CONVERTER)

} // namespace TDataConverters

// The converter of the family lists above (and of the copy converters) from
// SourceType to DestType, or nullptr. dtCurrency finds the dtFloat
// converters, except CurrencyToBCD.
TConvertProcedure FindNumberConverter(uint16_t SourceType, uint16_t DestType);

// Registers the pairs among the number kinds (dtBool, the integer kinds,
// dtSingle, dtFloat, dtCurrency, dtExtended, dtBCD, dtFMTBCD), each with the
// converter back as its Put converter. The pairs of a number kind with text,
// bytes and Variant are registered with the families that read those kinds.
void RegisterNumberConverters(TConverterManager& Manager);

} // namespace renovo
