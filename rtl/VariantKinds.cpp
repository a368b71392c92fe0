// rtl/VariantKinds.cpp - the integer and byte-array Variant kinds.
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

bool VarIsByteArray(const Variant& V) {
  return V.VType() == (varArray | varByte);
}

} // namespace renovo
