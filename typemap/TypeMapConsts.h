// typemap/TypeMapConsts.h - ids of the type map's message texts: the data
// type mapping errors. The texts stand in TypeMapConsts.cpp.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TTypeMapMessage : TMessageId {
  SUnexpectedDataTypeMapping = 65200,
  SMapListCapacityOutOfBounds,
  SMapListDuplicates,
  SDBTypeNotDefined,
  SUnsupportedDBType,
  SDBTypeLengthNotAllowed,
  SDBTypeScaleNotAllowed,
  SInvalidMapRuleExpression,
  SUnexpectedMapRuleExpressionEnd,
  SExpectedInMapRuleExpression,
  SUnsupportedDataTypeMapping,
  SFieldTypeNotDefined,
  SUnsupportedFieldType,
  SFieldTypeLengthNotAllowed,
  SFieldTypeScaleNotAllowed,
};

} // namespace renovo
