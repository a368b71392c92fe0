// rtl/FloatTextPrivate.h - number text helpers shared by the text units of
// rtl (FloatText.cpp, DateText.cpp).
#pragma once

#include "platform/Types.h"

namespace renovo {

// Writes V in decimal, with leading zeros up to MinDigits (at most 10
// digits in all), to Out; returns the characters written.
int WriteUnsigned(unsigned V, int MinDigits, Char* Out);

} // namespace renovo
