// testing/TestMapRules.cpp - component map rules for the suites.
#include "testing/TestMapRules.h"

namespace renovo {

TTestMapRules::~TTestMapRules() = default;

uint16_t TTestMapRules::GetDataType(TFieldType FieldType) const {
  switch (FieldType) {
  case ftInteger:
    return dtInt32;
  case ftFloat:
    return dtFloat;
  case ftBCD:
    return dtBCD;
  case ftWideString:
    return dtWStr;
  case ftDateTime:
    return dtDateTime;
  default:
    return dtUnknown;
  }
}

TFieldTypeInfos* TTestMapRules::GetFieldTypeInfos() const {
  return TDAFieldTypeMap::GetFieldTypeInfos();
}

std::unique_ptr<EDataTypeMappingError>
TTestMapRules::CheckRule(StringView FieldName, uint16_t DBType, int DBLengthMin, int DBLengthMax,
                         int DBScaleMin, int DBScaleMax, TFieldType FieldType, int FieldLength,
                         int FieldScale) const {
  return CheckRuleWithDBType(FieldName, DBType, DBLengthMin, DBLengthMax, DBScaleMin, DBScaleMax,
                             FieldType, FieldLength, FieldScale);
}

} // namespace renovo
