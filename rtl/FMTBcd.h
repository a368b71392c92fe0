// rtl/FMTBcd.h - TBcd, the runtime's packed decimal of up to 64 digits, with
// its text, comparison and conversions to floating point and Currency.
#pragma once

#include "rtl/Currency.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <cstdint>

namespace renovo {

// 34 bytes: Precision digits, two per byte, the first digit in the high half
// of Fraction[0]; SignSpecialPlaces holds the sign in bit 7, the special flag
// in bit 6 and the places (digits after the decimal point, counted at the end
// of the digits) in bits 0 to 5.
struct TBcd {
  uint8_t Precision = 0;
  uint8_t SignSpecialPlaces = 0;
  uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

constexpr int MaxFMTBcdFractionSize = 64;
// Precision 0: the value zero.
extern const TBcd NullBcd;

RENOVO_DECLARE_EXCEPTION(EBcdException, Exception)
RENOVO_DECLARE_EXCEPTION(EBcdOverflowException, EBcdException)

// Digit I (0-based) of the value's Precision digits.
int BcdDigit(const TBcd& Bcd, int Index);
bool IsBcdNegative(const TBcd& Bcd);
// Places: digits after the decimal point.
int BcdScale(const TBcd& Bcd);
// Digits before the decimal point, leading zeros not counted (0 for 0.5).
int BcdPrecision(const TBcd& Bcd);

// Numeric order, whatever the precision and places: -1, 0 or 1.
int BcdCompare(const TBcd& A, const TBcd& B);

// Plain decimal text: "-" for a negative value other than zero, the integer
// digits without leading zeros ("0" when none), and the decimal separator with
// the fraction digits without trailing zeros when one of them is not zero.
// Raises EBcdOverflowException "BCD overflow" for a value with more places
// than digits or more than 64 digits.
String BcdToStr(const TBcd& Bcd);
String BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings);

// Decimal text: blanks, a sign, digits with at most one decimal separator of
// the settings, an exponent E or e with a signed integer that moves the
// point, blanks. At most 64 digits, leading zeros not counted: more integer
// digits raise "BCD overflow", further fraction digits are dropped. Text
// without a significant digit and without a separator (empty, a sign, zeros)
// is zero with precision 10 and 2 places. Other text raises EBcdException
// SInvalidBcdValue.
TBcd StrToBcd(StringView S);
TBcd StrToBcd(StringView S, const TFormatSettings& Settings);
bool TryStrToBcd(StringView S, TBcd& Bcd);
bool TryStrToBcd(StringView S, TBcd& Bcd, const TFormatSettings& Settings);

// The nearest double.
double BcdToDouble(const TBcd& Bcd);
// The decimal of FloatToStr's 15 significant digits. NaN and the infinities
// raise EBcdException; a value needing more than 64 digits "BCD overflow".
TBcd DoubleToBcd(double Value);
TBcd IntegerToBcd(int64_t Value);
// The value rounded half away from zero, or cut when Truncate; raises
// EBcdOverflowException when it does not fit.
int64_t BcdToInt64(const TBcd& Bcd, bool Truncate = false);

// Bcd gets exactly Precision digits with Decimals places; the fraction is
// rounded half away from zero to Decimals places. False, Bcd unchanged, when
// the integer part needs more than Precision - Decimals digits or the
// arguments leave no valid shape (Precision 1 to 64, Decimals 0 to Precision).
bool CurrToBCD(Currency Value, TBcd& Bcd, int Precision = 32, int Decimals = 4);
// The value rounded half away from zero to four places; false, Value
// unchanged, when it lies outside the Currency range or Bcd is malformed.
bool BCDToCurr(const TBcd& Bcd, Currency& Value);
// Out gets Precision digits with Scale places, the fraction rounded half away
// from zero; false, Out unchanged, when the integer part does not fit or the
// shape is not valid.
bool NormalizeBcd(const TBcd& In, TBcd& Out, int Precision, int Scale);

} // namespace renovo
