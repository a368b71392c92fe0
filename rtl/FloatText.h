// rtl/FloatText.h - numbers as text: the runtime's float and Currency
// formatting (general, exponent, fixed, number, currency, format strings) and
// parsing, with the process-wide or a caller's format settings.
#pragma once

#include "rtl/Currency.h"
#include "rtl/FormatSettings.h"

#include <charconv>

namespace renovo {

class TVarRec;

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The general form with 15 significant digits: fixed notation when the
// decimal exponent E (the first digit stands for 10^(E-1)) lies from -3 to
// 15, else d[.ddd]E[-]x; no thousands separator; "NAN", "INF", "-INF". The
// digits are the value's exact decimal expansion taken to 18 digits and then
// cut to 15, a 16th digit of 5 or more rounding up.
String FloatToStr(Extended Value);
String FloatToStr(Extended Value, const TFormatSettings& Settings);

// Precision: significant digits (1 to 18); Digits: minimum exponent digits
// (0 to 4) for ffGeneral and ffExponent, decimal places (0 to 18) for ffFixed,
// ffNumber and ffCurrency. Values rounded half away from zero in the last
// place kept. ffFixed, ffNumber and ffCurrency fall back to ffGeneral when
// the integer part has more than Precision digits.
String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits);
String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Settings);

// Format strings of up to three sections "positive;negative;zero" with the
// placeholders 0 and #, the first "." as decimal point, "," for thousands
// separators, E+ E- e+ e- with zeros for an exponent, and quoted literals.
// An empty format gives FloatToStr.
String FormatFloat(StringView Format, Extended Value);
String FormatFloat(StringView Format, Extended Value, const TFormatSettings& Settings);

// Currency text: the general form shows up to four decimals without trailing
// zeros and never an exponent.
String CurrToStr(Currency Value);
String CurrToStr(Currency Value, const TFormatSettings& Settings);
String CurrToStrF(Currency Value, TFloatFormat Format, int Digits);
String CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings);

// Number text: blanks, an optional sign, digits with at most one decimal
// separator of the settings (a digit or the separator must be there), an
// optional exponent (E or e, a sign, digits; reading stops being allowed once
// the exponent value reaches 500), blanks. No thousands separators, no "INF" or
// "NAN". Values are rounded once, to the target format (subnormals
// included); a value too large for it is refused, one below half its smallest
// subnormal becomes zero. StrToFloat raises EConvertError
// SInvalidFloat.
Extended StrToFloat(StringView S);
Extended StrToFloat(StringView S, const TFormatSettings& Settings);
bool TryStrToFloat(StringView S, Extended& Value);
bool TryStrToFloat(StringView S, Extended& Value, const TFormatSettings& Settings);
bool TryStrToFloat(StringView S, double& Value);
bool TryStrToFloat(StringView S, double& Value, const TFormatSettings& Settings);

// std::from_chars for floating types, correctly rounded on every toolchain:
// the text as from_chars reads it, the same result codes.
std::from_chars_result FloatFromChars(const char* First, const char* Last, float& Value);
std::from_chars_result FloatFromChars(const char* First, const char* Last, double& Value);
std::from_chars_result FloatFromChars(const char* First, const char* Last, long double& Value);

// The same grammar read exactly into a Currency: rounded to four decimals, a
// tie to the even neighbour; a value outside the Currency range is refused.
Currency StrToCurr(StringView S);
Currency StrToCurr(StringView S, const TFormatSettings& Settings);
bool TryStrToCurr(StringView S, Currency& Value);
bool TryStrToCurr(StringView S, Currency& Value, const TFormatSettings& Settings);

// A float or Currency argument of Format as its specifier Type (e f g n m)
// writes it; Prec is -1 when the specifier gives none. Installed into
// SysUtils' Format by rtl's Initialize.
String FormatFloatArg(Char Type, const TVarRec& Arg, int Prec);

} // namespace renovo
