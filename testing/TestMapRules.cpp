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

} // namespace renovo
