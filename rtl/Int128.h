// rtl/Int128.h - a signed 128-bit integer for exact intermediate results
// (Currency products and quotients, integer range checks) on every target,
// 32-bit ones included, where the compiler has no 128-bit type.
#pragma once

#include "platform/Types.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace renovo {

// Two's complement in two 64-bit halves. Arithmetic wraps modulo 2^128 like
// the unsigned halves do; callers keep their values far inside the range.
class TInt128 {
public:
  constexpr TInt128() = default;
  // Any built-in integer (at most 64 bits), sign-extended when signed.
  template <std::integral T>
  constexpr TInt128(T V) // NOLINT: converts implicitly like the built-in types
      : FLo(static_cast<uint64_t>(V)), FHi(std::is_signed_v<T> && V < 0 ? ~0ULL : 0) {}
  static constexpr TInt128 FromHalves(uint64_t Hi, uint64_t Lo) {
    TInt128 R;
    R.FHi = Hi;
    R.FLo = Lo;
    return R;
  }
  // X rounded to the nearest integer, a tie to the even one; false for NaN
  // and for magnitudes of 2^126 and more.
  static bool FromExtended(Extended X, TInt128& Result);

  uint64_t Lo() const { return FLo; }
  uint64_t Hi() const { return FHi; }
  bool Negative() const { return (FHi >> 63) != 0; }
  // The low bits, as the cast of a built-in integer gives them.
  template <std::integral T>
  explicit operator T() const {
    return static_cast<T>(FLo);
  }

  TInt128 operator-() const;
  TInt128 operator+(const TInt128& B) const;
  TInt128 operator-(const TInt128& B) const;
  TInt128 operator*(const TInt128& B) const;
  // Truncating division and its remainder (sign of the dividend), as for the
  // built-in integers. B must not be zero.
  TInt128 operator/(const TInt128& B) const;
  TInt128 operator%(const TInt128& B) const;
  TInt128& operator+=(const TInt128& B) { return *this = *this + B; }
  TInt128& operator-=(const TInt128& B) { return *this = *this - B; }
  TInt128& operator*=(const TInt128& B) { return *this = *this * B; }
  TInt128& operator++() { return *this += 1; }
  // The value rounded once to T when it fits 64 bits (always, here); wider
  // values may round twice.
  template <std::floating_point T>
  explicit operator T() const {
    if (FHi == 0)
      return static_cast<T>(FLo);
    if (FHi == ~0ULL && (FLo >> 63) != 0)
      return static_cast<T>(static_cast<int64_t>(FLo));
    return static_cast<T>(ToExtended());
  }
  Extended ToExtended() const;
  bool Odd() const { return (FLo & 1) != 0; }

  friend bool operator==(const TInt128& A, const TInt128& B) {
    return A.FHi == B.FHi && A.FLo == B.FLo;
  }
  friend bool operator<(const TInt128& A, const TInt128& B);
  friend bool operator>(const TInt128& A, const TInt128& B) { return B < A; }
  friend bool operator<=(const TInt128& A, const TInt128& B) { return !(B < A); }
  friend bool operator>=(const TInt128& A, const TInt128& B) { return !(A < B); }

private:
  uint64_t FLo = 0;
  uint64_t FHi = 0;
};

} // namespace renovo
