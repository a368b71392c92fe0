// testing/oraserver/OraDecimal.h - exact decimal arithmetic for the test
// server's NUMBER values: Oracle computes +, -, *, / and rounding in
// decimal and keeps the result to the digits a NUMBER holds, where SQLite
// would compute in doubles.
#pragma once

#include "testing/oraserver/OraDatabase.h"

#include <string>
#include <string_view>

namespace renovo::oraserver {

// A finite decimal: Digits (no leading or trailing zeros; empty for zero)
// times 10 to the power Exponent.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
  bool IsZero() const { return Digits.empty(); }
};

// Number text as Oracle converts it: blanks, an optional sign, digits with
// at most one decimal point, an optional exponent (E, an optional sign and
// digits), blanks. False for other text.
bool ParseDecimal(std::string_view Text, TDecimal& D);
TDecimal DecimalOfInteger(int64_t V);
// A stored double stands for the NUMBER it is sent as (15 or 16 digits).
// Throws EOraReply ORA-01426 for an infinity and ORA-01722 for NaN.
TDecimal DecimalOfReal(double V);
// The decimal of a stored value: numbers exactly, text as number text
// (ORA-01722 when it is none); a blob is ORA-00932.
TDecimal DecimalOf(const TSqlValue& V);

TDecimal AddDecimals(const TDecimal& A, const TDecimal& B);
TDecimal SubtractDecimals(const TDecimal& A, const TDecimal& B);
TDecimal MultiplyDecimals(const TDecimal& A, const TDecimal& B);
// A / B with more digits than a NUMBER keeps, cut (NumberPrecision rounds
// it). B is not zero.
TDecimal DivideDecimals(const TDecimal& A, const TDecimal& B);
// -1, 0 or 1.
int CompareDecimals(const TDecimal& A, const TDecimal& B);
// Rounded half away from zero (Round) or cut toward zero to Scale digits
// after the decimal point; a negative Scale rounds to tens, hundreds ...
TDecimal RoundDecimal(const TDecimal& D, int Scale, bool Round = true);
// The value a NUMBER holds: rounded to its 20 base-100 digits (38 to 40
// decimal digits by where the first one falls); zero below 1E-130; ORA-01426
// from 1E126 on.
TDecimal NumberPrecision(const TDecimal& D);
// The power of ten of the first digit (1234.5: 3; 0.05: -2). D is not zero.
int LeadingPower(const TDecimal& D);
// D as a NUMBER(Precision, Scale) column keeps it: rounded to the scale and
// to a NUMBER's digits; ORA-01438 when it needs more than Precision - Scale
// digits left of the decimal point. Precision 0 or less: NUMBER without
// precision.
TDecimal ColumnNumber(const TDecimal& D, int64_t Precision, int64_t Scale);
// The stored value of a NUMBER of the decimal's digits (NumberPrecision
// applied): an integer, a double or a decimal, as DecodeNumber gives them.
TSqlValue StoredNumber(const TDecimal& D);
// Oracle's text of the value: no exponent, no redundant zeros, ".5".
std::string DecimalText(const TDecimal& D);

} // namespace renovo::oraserver
