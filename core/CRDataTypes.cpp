// core/CRDataTypes.cpp - the record-buffer size of each data-type code.
#include "core/CRDataTypes.h"

#include "core/CRConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EInvalidDataType, Exception)

bool IsValueDataType(uint16_t DataType) {
  return DataType != 5 && DataType != 6;
}

int DataTypeBufferSize(uint16_t DataType, int LengthInChars, int HandleSize) {
  switch (DataType) {
  case dtAStr:
  case dtBytes:
    return LengthInChars + 1;
  case dtWStr:
    return 2 * LengthInChars + 2;
  case dtVarBytes:
    return LengthInChars + 2;
  case dtInt8:
  case dtInt16:
  case dtUInt8:
  case dtUInt16:
  case dtBool:
    return 2;
  case dtInt32:
  case dtUInt32:
  case dtSingle:
    return 4;
  case dtInt64:
  case dtUInt64:
  case dtFloat:
  case dtCurrency:
  case dtBCD:
  case dtDate:
  case dtTime:
  case dtDateTime:
    return 8;
  case dtExtended:
    return 10;
  case dtSQLTimeStamp:
    return 16;
  case dtSQLTimeStampOffset:
    return 20;
  case dtFMTBCD:
    return 34;
  case dtGuid:
    return SizeOfGuidText;
  case 5:
  case 6:
    throw EInvalidDataType(FormatRes(SNoValueKind, {static_cast<int>(DataType)}));
  default:
    // Heap strings, blobs, Variant and provider objects, cursors, provider
    // codes, and dtUnknown: a pointer or handle.
    return HandleSize;
  }
}

} // namespace renovo
