// rtl/VariantKinds.h - which Variant kinds hold integers, which of them an
// Integer holds, and which Variants hold bytes: one answer for every layer
// that sorts values by kind.
#pragma once

#include "rtl/Variants.h"

namespace renovo {

// True for the eight integer kinds (varShortInt, varByte, varSmallint,
// varWord, varInteger, varLongWord, varInt64, varUInt64); false for
// varBoolean, by-reference and array kinds and every other kind.
bool VarTypeIsInteger(TVarType Type);

// True for a one-dimensional array of varByte, the form bytes take in a
// Variant; false for by-reference arrays and arrays of other kinds.
bool VarIsByteArray(const Variant& V);

// True for the integer kinds whose every value a 32-bit signed Integer
// holds: the signed kinds of up to 32 bits and the unsigned ones of up to
// 16 (varLongWord is not among them).
bool VarTypeFitsInt32(TVarType Type);

} // namespace renovo
