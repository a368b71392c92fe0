// net/CRBigIntegerPrivate.h - the test seam of the big integers: the limb
// width of the Montgomery exponentiation.
#pragma once

namespace renovo {

// 64 where the compiler has a 128-bit product, else 32. Setting 32 runs the
// path a 32-bit build takes; other values are ignored.
int MontgomeryLimbBits();
void SetMontgomeryLimbBits(int Bits);

} // namespace renovo
