// testing/TestMapRules.h - component map rules for the suites: a data set's
// rules in miniature, without a data set.
#pragma once

#include "access/DAMapRules.h"

namespace renovo {

// The default field type catalogue, the database part checked against the
// database type catalogue, a few field types mapped to data-type codes
// (Integer, Float, BCD, WideString, DateTime; any other gives dtUnknown),
// and the changes counted.
class TTestMapRules : public TDAMapRules {
public:
  ~TTestMapRules() override;

  uint16_t GetDataType(TFieldType FieldType) const override;
  TFieldTypeInfos* GetFieldTypeInfos() const override;
  std::unique_ptr<EDataTypeMappingError> CheckRule(StringView FieldName, uint16_t DBType,
                                                   int DBLengthMin, int DBLengthMax, int DBScaleMin,
                                                   int DBScaleMax, TFieldType FieldType,
                                                   int FieldLength, int FieldScale) const override;
  void RulesChanged() override { ++Changes; }

  int Changes = 0;
};

} // namespace renovo
