// oracle/provider/OraDataConvertersUni.h - the on-demand converters between
// the Oracle provider's own value kinds (NUMBER in its 22-byte form, XMLTYPE,
// the two INTERVAL kinds) and the shared data types, and the registration of
// those and of the Oracle LOB kinds with the Oracle converter manager.
#pragma once

#include "typemap/CRConverterManager.h"

namespace renovo {

// The Oracle side of each converter is a record cell holding the handle of a
// TOraNumber, TOraXML or TOraInterval. In registration order.
// clang-format off
#define RENOVO_ORA_NUMBER_CONVERTERS(X) \
  X(NumberToInt8, Int8ToNumber, dtInt8) \
  X(NumberToUInt8, UInt8ToNumber, dtUInt8) \
  X(NumberToInt16, Int16ToNumber, dtInt16) \
  X(NumberToUInt16, UInt16ToNumber, dtUInt16) \
  X(NumberToInt32, Int32ToNumber, dtInt32) \
  X(NumberToUInt32, UInt32ToNumber, dtUInt32) \
  X(NumberToInt64, Int64ToNumber, dtInt64) \
  X(NumberToFloat, FloatToNumber, dtFloat) \
  X(NumberToSingle, SingleToNumber, dtSingle) \
  X(NumberToFloat, FloatToNumber, dtCurrency) \
  X(NumberToBCD, BCDToNumber, dtBCD) \
  X(NumberToFMTBCD, FMTBCDToNumber, dtFMTBCD) \
  X(NumberToAStr, AStrToNumber, dtAStr) \
  X(NumberToExtAStr, ExtAStrToNumber, dtExtAStr) \
  X(NumberToWStr, WStrToNumber, dtWStr) \
  X(NumberToExtWStr, ExtWStrToNumber, dtExtWStr)
// clang-format on

namespace TDataConverters {

#define RENOVO_DECLARE_ORA_CONVERTER(Get, Put, Type)                                               \
  TConvertStatus Get(TConvertInfo& ConvertInfo);                                                   \
  TConvertStatus Put(TConvertInfo& ConvertInfo);
RENOVO_ORA_NUMBER_CONVERTERS(RENOVO_DECLARE_ORA_CONVERTER)
RENOVO_DECLARE_ORA_CONVERTER(XmlToAStr, AStrToXml, dtAStr)
RENOVO_DECLARE_ORA_CONVERTER(XmlToWStr, WStrToXml, dtWStr)
RENOVO_DECLARE_ORA_CONVERTER(IntervalToAStr, AStrToInterval, dtAStr)
RENOVO_DECLARE_ORA_CONVERTER(IntervalToWStr, WStrToInterval, dtWStr)
#undef RENOVO_DECLARE_ORA_CONVERTER

} // namespace TDataConverters

// Registers, in order: the Oracle LOB kinds as the shared blob and memo
// kinds (their converters cloned, and a pointer copy to and from the shared
// kind), NUMBER with the number and text kinds, XMLTYPE and the INTERVAL
// kinds with the two record text kinds.
void RegisterOraOnDemandConverters(TConverterManager& Manager);

} // namespace renovo
