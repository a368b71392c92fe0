// rtl/VariantKinds.cpp - the integer Variant kinds.
#include "rtl/VariantKinds.h"

namespace renovo {

bool VarTypeIsInteger(TVarType Type) {
  return VarTypeFitsInt32(Type) || Type == varLongWord || Type == varInt64 || Type == varUInt64;
}

bool VarTypeFitsInt32(TVarType Type) {
  switch (Type) {
  case varShortInt:
  case varByte:
  case varSmallint:
  case varWord:
  case varInteger:
    return true;
  default:
    return false;
  }
}

} // namespace renovo
