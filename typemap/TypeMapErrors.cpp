// typemap/TypeMapErrors.cpp - the errors of data-type mapping.
#include "typemap/TypeMapErrors.h"

#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EDataTypeMappingError, Exception)
RENOVO_CLASS_IMPL(EInvalidDBTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EInvalidMapRuleExpression, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EUnsupportedDataTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EInvalidFieldTypeMapping, EDataTypeMappingError)
RENOVO_CLASS_IMPL(EDataMappingError, EDataTypeMappingError)

EDataTypeMappingError::EDataTypeMappingError()
    : Exception(LoadResString(SUnexpectedDataTypeMapping)) {}

} // namespace renovo
