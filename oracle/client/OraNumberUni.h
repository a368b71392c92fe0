// oracle/client/OraNumberUni.h - Oracle NUMBER values in their byte form:
// conversion from and to integers, doubles, decimals (TBcd) and text, and
// their order. The same bytes are the values on Oracle's wire.
#pragma once

#include "oracle/client/OCIConstants.h"
#include "rtl/FMTBcd.h"
#include "rtl/System.h"

#include <cstdint>

namespace renovo {

// A NUMBER is 1 to 21 bytes: an exponent byte and up to 20 base-100 digits
// (in native memory a length byte comes first, 22 bytes in all). Every
// operation is a class method over a value's bytes; an encoder writes into
// a caller's buffer of at least MaxLength bytes and returns the count.
// Bytes that are not a NUMBER raise SInvalidNumberBytes.
class TOCINumber : public TObject {
public:
  static constexpr int MaxLength = 21;
  static constexpr int NativeSize = 22;

  TOCINumber() = delete;

  // -1, 0 or 1 in numeric order; minus infinity is below every number and
  // plus infinity above.
  static int Compare(const uint8_t* Number1, int Length1, const uint8_t* Number2, int Length2);

  // Value is an integer of IntLength bytes (1, 2, 4 or 8), signed or not by
  // SignFlag; with OCI_NUMBER_UNSIGNED and 8 bytes its bits are read as a
  // uint64_t. A Value outside that width raises SOraNumericOverflow.
  static int FromInt(int64_t Value, int IntLength, int SignFlag, uint8_t* Number);
  // The value cut toward zero, as an integer of IntLength bytes (an unsigned
  // 8-byte result comes back in the bits of the int64_t). A value outside
  // that width, or an infinity, raises SOraNumericOverflow.
  static int64_t ToInt(const uint8_t* Number, int Length, int IntLength, int SignFlag);

  // The value times 100^Hundreds (0, 1 or 2), cut toward zero, as a signed
  // 64-bit integer; Fraction tells whether digits other than zero were cut.
  // A result outside the 64-bit range, or an infinity, gives false and the
  // bound on the value's side. Never raises for a NUMBER's bytes.
  static bool ToScaledInt64(const uint8_t* Number, int Length, int Hundreds, int64_t& Value,
                            bool& Fraction);
  // Value divided by 100^Hundreds (0, 1 or 2), exactly.
  static int FromScaledInt64(int64_t Value, int Hundreds, uint8_t* Number);

  // Value rounded to 16 significant digits when its first base-100 digit has
  // two decimal digits, else 15, so every double of 15 significant digits
  // comes back unchanged. RealLength (4 or 8) is the width of the caller's
  // value; a 4-byte value is taken as a float. NaN raises SOraInvalidNumber;
  // infinities and magnitudes from 1E126 up raise SOraNumericOverflow; magnitudes below 1E-130 give
  // zero.
  static int FromReal(double Value, int RealLength, uint8_t* Number);
  // The nearest double (a float for RealLength 4) to the value's digits;
  // the infinities give +-Infinity.
  static double ToReal(const uint8_t* Number, int Length, int RealLength);

  // A record whose precision is 0 or above 64, or whose special bit is set,
  // gives zero. More than 40 significant digits are rounded half away from
  // zero to the 20 base-100 digits a NUMBER holds.
  static int FromBCD(const TBcd& Value, uint8_t* Number);
  // The decimal of the value; zero gives precision 0. Raises
  // SCannotConvertNumberToBCD for an infinity and for a value that needs more than
  // 64 digits.
  static void ToBCD(const uint8_t* Number, int Length, TBcd& Result);

  // Text to bytes: blanks, an optional sign, digits with at most one decimal
  // separator of the process settings, blanks. Empty or blank text is zero.
  // Anything else, more than 20 base-100 digits or a magnitude from 1E126 up
  // raises SInvalidOraNumber; magnitudes below
  // 1E-130 give zero. Fmt is accepted and not used. Returns the length.
  static int Parse(StringView Str, StringView Fmt, uint8_t* Number);
  // Canonical text without exponent: "-" for negative values, the decimal
  // separator of the process settings, no redundant zeros (a value below 1
  // starts with the separator: .5). The infinities give "~" and "-~". Fmt is
  // accepted and not used.
  static String ToString(const uint8_t* Number, int Length, StringView Fmt = {});
  // The characters ToString gives, into Out, which holds MaxTextLength;
  // returns their count. Writers that take the text elsewhere make no string.
  static constexpr int MaxTextLength = 176;
  static int ToText(const uint8_t* Number, int Length, Char* Out);
};

// The decimal conversion of the provider's number value: zero gives
// precision 1; an infinity, or a value that needs more than 64 digits,
// raises SCannotConvertNumberToBCD.
void NumberBytesToBCD(const uint8_t* Bytes, int Length, TBcd& Result);
// The same from the length-prefixed native form (Native[0] is the length).
void OCINumberToBCD(const uint8_t* Native, TBcd& Result);
// Zero, minus infinity or plus infinity.
bool IsSpecialNumber(const uint8_t* Value, int Length);

} // namespace renovo
