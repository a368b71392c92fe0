// rtl/Int128.cpp - 128-bit arithmetic from 32-bit pieces, so that no target
// needs a wider type than 64 bits.
#include "rtl/Int128.h"

#include <cmath>

namespace renovo {

// The magnitude as four 32-bit limbs, least significant first.
static void ToLimbs(const TInt128& V, uint32_t L[4]) {
  L[0] = static_cast<uint32_t>(V.Lo());
  L[1] = static_cast<uint32_t>(V.Lo() >> 32);
  L[2] = static_cast<uint32_t>(V.Hi());
  L[3] = static_cast<uint32_t>(V.Hi() >> 32);
}

static TInt128 FromLimbs(const uint32_t L[4]) {
  return TInt128::FromHalves((static_cast<uint64_t>(L[3]) << 32) | L[2],
                             (static_cast<uint64_t>(L[1]) << 32) | L[0]);
}

TInt128 TInt128::operator-() const {
  return TInt128() - *this;
}

TInt128 TInt128::operator+(const TInt128& B) const {
  const uint64_t Lo = FLo + B.FLo;
  return FromHalves(FHi + B.FHi + (Lo < FLo ? 1 : 0), Lo);
}

TInt128 TInt128::operator-(const TInt128& B) const {
  return FromHalves(FHi - B.FHi - (FLo < B.FLo ? 1 : 0), FLo - B.FLo);
}

// Schoolbook product of the limbs, kept modulo 2^128; two's complement makes
// the same product right for signed operands.
TInt128 TInt128::operator*(const TInt128& B) const {
  uint32_t X[4], Y[4], R[4] = {0, 0, 0, 0};
  ToLimbs(*this, X);
  ToLimbs(B, Y);
  for (int I = 0; I < 4; ++I) {
    uint64_t Carry = 0;
    for (int J = 0; I + J < 4; ++J) {
      const uint64_t T = static_cast<uint64_t>(X[I]) * Y[J] + R[I + J] + Carry;
      R[I + J] = static_cast<uint32_t>(T);
      Carry = T >> 32;
    }
  }
  return FromLimbs(R);
}

bool operator<(const TInt128& A, const TInt128& B) {
  const auto AHi = static_cast<int64_t>(A.FHi), BHi = static_cast<int64_t>(B.FHi);
  return AHi != BHi ? AHi < BHi : A.FLo < B.FLo;
}

// Unsigned N / D by shifting and subtracting, one quotient bit per step from
// the highest bit of N down.
static void DivModMagnitude(const TInt128& N, const TInt128& D, TInt128& Q, TInt128& R) {
  uint64_t QHi = 0, QLo = 0, RHi = 0, RLo = 0;
  for (int Bit = 127; Bit >= 0; --Bit) {
    RHi = (RHi << 1) | (RLo >> 63);
    const uint64_t NBit = Bit >= 64 ? (N.Hi() >> (Bit - 64)) & 1 : (N.Lo() >> Bit) & 1;
    RLo = (RLo << 1) | NBit;
    if (RHi > D.Hi() || (RHi == D.Hi() && RLo >= D.Lo())) {
      const uint64_t Borrow = RLo < D.Lo() ? 1 : 0;
      RLo -= D.Lo();
      RHi -= D.Hi() + Borrow;
      if (Bit >= 64)
        QHi |= 1ULL << (Bit - 64);
      else
        QLo |= 1ULL << Bit;
    }
  }
  Q = TInt128::FromHalves(QHi, QLo);
  R = TInt128::FromHalves(RHi, RLo);
}

static void DivMod(const TInt128& N, const TInt128& D, TInt128& Q, TInt128& R) {
  const bool NNeg = N.Negative(), DNeg = D.Negative();
  DivModMagnitude(NNeg ? -N : N, DNeg ? -D : D, Q, R);
  if (NNeg != DNeg)
    Q = -Q;
  if (NNeg)
    R = -R;
}

TInt128 TInt128::operator/(const TInt128& B) const {
  TInt128 Q, R;
  DivMod(*this, B, Q, R);
  return Q;
}

TInt128 TInt128::operator%(const TInt128& B) const {
  TInt128 Q, R;
  DivMod(*this, B, Q, R);
  return R;
}

Extended TInt128::ToExtended() const {
  constexpr Extended Two64 = 18446744073709551616.0L;
  const TInt128 M = Negative() ? -*this : *this;
  const Extended R = static_cast<Extended>(M.FHi) * Two64 + static_cast<Extended>(M.FLo);
  return Negative() ? -R : R;
}

bool TInt128::FromExtended(Extended X, TInt128& Result) {
  constexpr Extended Two64 = 18446744073709551616.0L;
  if (!(std::fabs(X) < Two64 * Two64 / 4))
    return false;
  // Scaling by a power of two and taking the integer part are exact, and the
  // remainder below 2^64 fits the low half exactly.
  const Extended M = std::fabs(std::nearbyint(X));
  const Extended Hi = std::floor(M / Two64);
  const Extended Lo = M - Hi * Two64;
  const TInt128 Mag = FromHalves(static_cast<uint64_t>(Hi), static_cast<uint64_t>(Lo));
  Result = X < 0 ? -Mag : Mag;
  return true;
}

} // namespace renovo
