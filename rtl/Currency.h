// rtl/Currency.h - Currency: a fixed-point number held as a 64-bit integer
// times 10 000, with the runtime's arithmetic.
#pragma once

#include "platform/Types.h"

#include <compare>
#include <cstdint>

namespace renovo {

// Four decimal places exactly, from -922 337 203 685 477.5808 to
// 922 337 203 685 477.5807. Conversions from floating point and the results of
// multiplication and division round to the nearest 0.0001, a tie to the even
// neighbour. A result outside the range raises EOverflow; a conversion of NaN
// or of a value outside the range raises EInvalidOp; division by zero raises
// EZeroDivide. Text forms are in rtl/FloatText.h.
class Currency {
public:
  constexpr Currency() = default;
  // Whole numbers convert exactly (every 32-bit integer fits).
  constexpr Currency(int Value) : FValue(int64_t(Value) * 10000) {}
  explicit Currency(double Value);
  explicit Currency(Extended Value);

  static constexpr Currency FromScaled(int64_t Scaled) {
    Currency C;
    C.FValue = Scaled;
    return C;
  }
  // The value times 10 000.
  constexpr int64_t Scaled() const { return FValue; }
  double ToDouble() const;
  Extended ToExtended() const;

  Currency operator-() const;
  Currency operator+(Currency B) const;
  Currency operator-(Currency B) const;
  Currency operator*(Currency B) const;
  Currency operator/(Currency B) const;
  Currency& operator+=(Currency B) { return *this = *this + B; }
  Currency& operator-=(Currency B) { return *this = *this - B; }
  Currency& operator*=(Currency B) { return *this = *this * B; }
  Currency& operator/=(Currency B) { return *this = *this / B; }
  constexpr bool operator==(const Currency&) const = default;
  constexpr auto operator<=>(const Currency&) const = default;

private:
  int64_t FValue = 0;
};

constexpr int64_t CurrencyScale = 10000;

} // namespace renovo
