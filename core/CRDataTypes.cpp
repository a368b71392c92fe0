// core/CRDataTypes.cpp - which data-type codes name value kinds.
#include "core/CRDataTypes.h"

#include "core/CRConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EInvalidDataType, Exception)

bool IsValueDataType(uint16_t DataType) {
  return DataType != 5 && DataType != 6;
}

void RaiseNoValueKind(uint16_t DataType) {
  throw EInvalidDataType(FormatRes(SNoValueKind, {static_cast<int>(DataType)}));
}

} // namespace renovo
