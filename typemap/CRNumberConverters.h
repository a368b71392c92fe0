// typemap/CRNumberConverters.h - the converters whose source is a number
// kind: dtBool, the eight integer kinds, dtSingle, dtFloat (which also
// serves dtCurrency), dtExtended, dtBCD and dtFMTBCD. Each family is listed
// once below as (converter, source code, destination code); the list gives
// the declarations and the registration table alike.
#pragma once

#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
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
  X(BoolToAStr, dtBool, dtAStr) \
  X(BoolToWStr, dtBool, dtWStr) \
  X(BoolToExtAStr, dtBool, dtExtAStr) \
  X(BoolToExtWStr, dtBool, dtExtWStr) \
  X(BoolToBytes, dtBool, dtBytes) \
  X(BoolToVarBytes, dtBool, dtVarBytes) \
  X(BoolToExtVarBytes, dtBool, dtExtVarBytes) \
  X(BoolToVariant, dtBool, dtVariant) \
  X(BoolToBlob, dtBool, dtBlob)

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
  X(Int8ToAStr, dtInt8, dtAStr) \
  X(Int8ToWStr, dtInt8, dtWStr) \
  X(Int8ToExtAStr, dtInt8, dtExtAStr) \
  X(Int8ToExtWStr, dtInt8, dtExtWStr) \
  X(Int8ToBytes, dtInt8, dtBytes) \
  X(Int8ToVarBytes, dtInt8, dtVarBytes) \
  X(Int8ToExtVarBytes, dtInt8, dtExtVarBytes) \
  X(Int8ToVariant, dtInt8, dtVariant) \
  X(Int8ToBlob, dtInt8, dtBlob)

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
  X(UInt8ToAStr, dtUInt8, dtAStr) \
  X(UInt8ToWStr, dtUInt8, dtWStr) \
  X(UInt8ToExtAStr, dtUInt8, dtExtAStr) \
  X(UInt8ToExtWStr, dtUInt8, dtExtWStr) \
  X(UInt8ToBytes, dtUInt8, dtBytes) \
  X(UInt8ToVarBytes, dtUInt8, dtVarBytes) \
  X(UInt8ToExtVarBytes, dtUInt8, dtExtVarBytes) \
  X(UInt8ToVariant, dtUInt8, dtVariant) \
  X(UInt8ToBlob, dtUInt8, dtBlob)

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
  X(Int16ToAStr, dtInt16, dtAStr) \
  X(Int16ToWStr, dtInt16, dtWStr) \
  X(Int16ToExtAStr, dtInt16, dtExtAStr) \
  X(Int16ToExtWStr, dtInt16, dtExtWStr) \
  X(Int16ToBytes, dtInt16, dtBytes) \
  X(Int16ToVarBytes, dtInt16, dtVarBytes) \
  X(Int16ToExtVarBytes, dtInt16, dtExtVarBytes) \
  X(Int16ToVariant, dtInt16, dtVariant) \
  X(Int16ToBlob, dtInt16, dtBlob)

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
  X(UInt16ToAStr, dtUInt16, dtAStr) \
  X(UInt16ToWStr, dtUInt16, dtWStr) \
  X(UInt16ToExtAStr, dtUInt16, dtExtAStr) \
  X(UInt16ToExtWStr, dtUInt16, dtExtWStr) \
  X(UInt16ToBytes, dtUInt16, dtBytes) \
  X(UInt16ToVarBytes, dtUInt16, dtVarBytes) \
  X(UInt16ToExtVarBytes, dtUInt16, dtExtVarBytes) \
  X(UInt16ToVariant, dtUInt16, dtVariant) \
  X(UInt16ToBlob, dtUInt16, dtBlob)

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
  X(Int32ToAStr, dtInt32, dtAStr) \
  X(Int32ToWStr, dtInt32, dtWStr) \
  X(Int32ToExtAStr, dtInt32, dtExtAStr) \
  X(Int32ToExtWStr, dtInt32, dtExtWStr) \
  X(Int32ToBytes, dtInt32, dtBytes) \
  X(Int32ToVarBytes, dtInt32, dtVarBytes) \
  X(Int32ToExtVarBytes, dtInt32, dtExtVarBytes) \
  X(Int32ToVariant, dtInt32, dtVariant) \
  X(Int32ToBlob, dtInt32, dtBlob)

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
  X(UInt32ToAStr, dtUInt32, dtAStr) \
  X(UInt32ToWStr, dtUInt32, dtWStr) \
  X(UInt32ToExtAStr, dtUInt32, dtExtAStr) \
  X(UInt32ToExtWStr, dtUInt32, dtExtWStr) \
  X(UInt32ToBytes, dtUInt32, dtBytes) \
  X(UInt32ToVarBytes, dtUInt32, dtVarBytes) \
  X(UInt32ToExtVarBytes, dtUInt32, dtExtVarBytes) \
  X(UInt32ToVariant, dtUInt32, dtVariant) \
  X(UInt32ToBlob, dtUInt32, dtBlob)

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
  X(Int64ToAStr, dtInt64, dtAStr) \
  X(Int64ToWStr, dtInt64, dtWStr) \
  X(Int64ToExtAStr, dtInt64, dtExtAStr) \
  X(Int64ToExtWStr, dtInt64, dtExtWStr) \
  X(Int64ToBytes, dtInt64, dtBytes) \
  X(Int64ToVarBytes, dtInt64, dtVarBytes) \
  X(Int64ToExtVarBytes, dtInt64, dtExtVarBytes) \
  X(Int64ToVariant, dtInt64, dtVariant) \
  X(Int64ToBlob, dtInt64, dtBlob)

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
  X(UInt64ToAStr, dtUInt64, dtAStr) \
  X(UInt64ToWStr, dtUInt64, dtWStr) \
  X(UInt64ToExtAStr, dtUInt64, dtExtAStr) \
  X(UInt64ToExtWStr, dtUInt64, dtExtWStr) \
  X(UInt64ToBytes, dtUInt64, dtBytes) \
  X(UInt64ToVarBytes, dtUInt64, dtVarBytes) \
  X(UInt64ToExtVarBytes, dtUInt64, dtExtVarBytes) \
  X(UInt64ToVariant, dtUInt64, dtVariant) \
  X(UInt64ToBlob, dtUInt64, dtBlob)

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
  X(SingleToAStr, dtSingle, dtAStr) \
  X(SingleToWStr, dtSingle, dtWStr) \
  X(SingleToExtAStr, dtSingle, dtExtAStr) \
  X(SingleToExtWStr, dtSingle, dtExtWStr) \
  X(SingleToBytes, dtSingle, dtBytes) \
  X(SingleToVarBytes, dtSingle, dtVarBytes) \
  X(SingleToExtVarBytes, dtSingle, dtExtVarBytes) \
  X(SingleToVariant, dtSingle, dtVariant) \
  X(SingleToBlob, dtSingle, dtBlob)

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
  X(FloatToAStr, dtFloat, dtAStr) \
  X(FloatToWStr, dtFloat, dtWStr) \
  X(FloatToExtAStr, dtFloat, dtExtAStr) \
  X(FloatToExtWStr, dtFloat, dtExtWStr) \
  X(FloatToBytes, dtFloat, dtBytes) \
  X(FloatToVarBytes, dtFloat, dtVarBytes) \
  X(FloatToExtVarBytes, dtFloat, dtExtVarBytes) \
  X(FloatToVariant, dtFloat, dtVariant) \
  X(FloatToBlob, dtFloat, dtBlob)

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
  X(ExtendedToAStr, dtExtended, dtAStr) \
  X(ExtendedToWStr, dtExtended, dtWStr) \
  X(ExtendedToExtAStr, dtExtended, dtExtAStr) \
  X(ExtendedToExtWStr, dtExtended, dtExtWStr) \
  X(ExtendedToBytes, dtExtended, dtBytes) \
  X(ExtendedToVarBytes, dtExtended, dtVarBytes) \
  X(ExtendedToExtVarBytes, dtExtended, dtExtVarBytes) \
  X(ExtendedToVariant, dtExtended, dtVariant) \
  X(ExtendedToBlob, dtExtended, dtBlob)

#define RENOVO_BCD_CONVERTERS(X) \
  X(BCDToInt8, dtBCD, dtInt8) \
  X(BCDToUInt8, dtBCD, dtUInt8) \
  X(BCDToInt16, dtBCD, dtInt16) \
  X(BCDToUInt16, dtBCD, dtUInt16) \
  X(BCDToInt32, dtBCD, dtInt32) \
  X(BCDToUInt32, dtBCD, dtUInt32) \
  X(BCDToInt64, dtBCD, dtInt64) \
  X(BCDToUInt64, dtBCD, dtUInt64) \
  X(BCDToSingle, dtBCD, dtSingle) \
  X(BCDToFloat, dtBCD, dtFloat) \
  X(BCDToExtended, dtBCD, dtExtended) \
  X(BCDToBCD, dtBCD, dtBCD) \
  X(BCDToFMTBCD, dtBCD, dtFMTBCD) \
  X(BCDToBool, dtBCD, dtBool) \
  X(BCDToAStr, dtBCD, dtAStr) \
  X(BCDToWStr, dtBCD, dtWStr) \
  X(BCDToExtAStr, dtBCD, dtExtAStr) \
  X(BCDToExtWStr, dtBCD, dtExtWStr) \
  X(BCDToBytes, dtBCD, dtBytes) \
  X(BCDToVarBytes, dtBCD, dtVarBytes) \
  X(BCDToExtVarBytes, dtBCD, dtExtVarBytes) \
  X(BCDToVariant, dtBCD, dtVariant) \
  X(BCDToBlob, dtBCD, dtBlob)

#define RENOVO_FMTBCD_CONVERTERS(X) \
  X(FMTBCDToInt8, dtFMTBCD, dtInt8) \
  X(FMTBCDToUInt8, dtFMTBCD, dtUInt8) \
  X(FMTBCDToInt16, dtFMTBCD, dtInt16) \
  X(FMTBCDToUInt16, dtFMTBCD, dtUInt16) \
  X(FMTBCDToInt32, dtFMTBCD, dtInt32) \
  X(FMTBCDToUInt32, dtFMTBCD, dtUInt32) \
  X(FMTBCDToInt64, dtFMTBCD, dtInt64) \
  X(FMTBCDToUInt64, dtFMTBCD, dtUInt64) \
  X(FMTBCDToSingle, dtFMTBCD, dtSingle) \
  X(FMTBCDToFloat, dtFMTBCD, dtFloat) \
  X(FMTBCDToExtended, dtFMTBCD, dtExtended) \
  X(FMTBCDToBCD, dtFMTBCD, dtBCD) \
  X(FMTBCDToFMTBCD, dtFMTBCD, dtFMTBCD) \
  X(FMTBCDToBool, dtFMTBCD, dtBool) \
  X(FMTBCDToAStr, dtFMTBCD, dtAStr) \
  X(FMTBCDToWStr, dtFMTBCD, dtWStr) \
  X(FMTBCDToExtAStr, dtFMTBCD, dtExtAStr) \
  X(FMTBCDToExtWStr, dtFMTBCD, dtExtWStr) \
  X(FMTBCDToBytes, dtFMTBCD, dtBytes) \
  X(FMTBCDToVarBytes, dtFMTBCD, dtVarBytes) \
  X(FMTBCDToExtVarBytes, dtFMTBCD, dtExtVarBytes) \
  X(FMTBCDToVariant, dtFMTBCD, dtVariant) \
  X(FMTBCDToBlob, dtFMTBCD, dtBlob)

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

#define RENOVO_DECLARE_CONVERTER(Name, SourceType, DestType)                                       \
  TConvertStatus Name(TConvertInfo& ConvertInfo);
RENOVO_NUMBER_CONVERTERS(RENOVO_DECLARE_CONVERTER)
#undef RENOVO_DECLARE_CONVERTER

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
