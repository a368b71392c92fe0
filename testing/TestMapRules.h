// testing/TestMapRules.h - component map rules for the suites: a data set's
// rules in miniature, without a data set.
#pragma once

#include "access/DAMapRules.h"

namespace renovo {

// The default field type catalogue, the database part checked against the
// database type catalogue, a few field types mapped to data-type codes
// (Integer, Float, BCD, WideString, DateTime; any other gives dtUnknown),
// and the changes counted.
class TTestMapRules : public TDAComponentMapRules {
public:
  ~TTestMapRules() override;

  uint16_t GetDataType(TFieldType FieldType) const override;
  void RulesChanged() override { ++Changes; }

  int Changes = 0;
};

} // namespace renovo
