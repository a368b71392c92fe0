// typemap/TypeMapErrors.h - the errors of data-type mapping, below the
// converter registry and the map rules that both raise them.
#pragma once

#include "rtl/SysUtils.h"

namespace renovo {

// The default constructor of each gives SUnexpectedDataTypeMapping; the
// classes tell the causes apart.

class EDataTypeMappingError : public Exception {
  RENOVO_EXCEPTION(EDataTypeMappingError, Exception)
public:
  EDataTypeMappingError();
};

// A rule's database type, length or scale (TDBTypeInfos::Check).
RENOVO_DECLARE_EXCEPTION(EInvalidDBTypeMapping, EDataTypeMappingError)
// A rule expression that does not parse.
RENOVO_DECLARE_EXCEPTION(EInvalidMapRuleExpression, EDataTypeMappingError)
// A mapping between two data types that no converter serves.
RENOVO_DECLARE_EXCEPTION(EUnsupportedDataTypeMapping, EDataTypeMappingError)
// A rule's target field type, length or scale.
RENOVO_DECLARE_EXCEPTION(EInvalidFieldTypeMapping, EDataTypeMappingError)
// A converter reported a failure for a field's value.
RENOVO_DECLARE_EXCEPTION(EDataMappingError, EDataTypeMappingError)

} // namespace renovo
