// rtl/Currency.cpp - Currency arithmetic with overflow checks and rounding to
// the nearest 0.0001 (a tie to the even neighbour).
#include "rtl/Currency.h"

#include "rtl/Int128.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <cmath>

namespace renovo {

using Int128 = TInt128;

[[noreturn]] static void CurrencyOverflow() {
  throw EOverflow(LoadResString(SOverflow));
}

static int64_t Checked(Int128 V) {
  if (V > INT64_MAX || V < INT64_MIN)
    CurrencyOverflow();
  return static_cast<int64_t>(V);
}

// N / D rounded to the nearest integer, a tie to the even one; D > 0.
static Int128 DivRoundEven(Int128 N, Int128 D) {
  Int128 Q = N / D, R = N % D;
  if (R.Negative())
    R = -R;
  const Int128 Twice = R * 2;
  if (Twice > D || (Twice == D && Q.Odd()))
    Q += N < 0 ? -1 : 1;
  return Q;
}

Currency::Currency(double Value) : Currency(static_cast<Extended>(Value)) {}

Currency::Currency(Extended Value) {
  const Extended Scaled = std::nearbyint(Value * 10000.0L);
  // -2^63 is exact in extended precision; 2^63 is the first value past the top.
  if (!(Scaled >= -9223372036854775808.0L && Scaled < 9223372036854775808.0L))
    throw EInvalidOp(LoadResString(SInvalidOp));
  FValue = static_cast<int64_t>(Scaled);
}

double Currency::ToDouble() const {
  return static_cast<double>(ToExtended());
}

Extended Currency::ToExtended() const {
  return static_cast<Extended>(FValue) / 10000.0L;
}

Currency Currency::operator-() const {
  return FromScaled(Checked(-Int128(FValue)));
}

Currency Currency::operator+(Currency B) const {
  return FromScaled(Checked(Int128(FValue) + B.FValue));
}

Currency Currency::operator-(Currency B) const {
  return FromScaled(Checked(Int128(FValue) - B.FValue));
}

Currency Currency::operator*(Currency B) const {
  return FromScaled(Checked(DivRoundEven(Int128(FValue) * B.FValue, CurrencyScale)));
}

Currency Currency::operator/(Currency B) const {
  if (B.FValue == 0)
    throw EZeroDivide(LoadResString(SZeroDivide));
  Int128 N = Int128(FValue) * CurrencyScale, D = B.FValue;
  if (D < 0) {
    N = -N;
    D = -D;
  }
  return FromScaled(Checked(DivRoundEven(N, D)));
}

} // namespace renovo
