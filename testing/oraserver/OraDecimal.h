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
// Number text a session writes and reads where the server converts
// between NUMBER and text (its NLS_NUMERIC_CHARACTERS): Decimal in place
// of the decimal point. ParseSessionDecimal is false for text with a point
// that is not Decimal.
bool ParseSessionDecimal(std::string_view Text, char Decimal, TDecimal& D);
std::string SessionNumberText(std::string Text, char Decimal);
// The decimal character of the session whose call this thread runs, which
// DecimalOf reads text by: set as a call starts (see TOraDatabase).
void SetSessionDecimal(char Decimal);
char SessionDecimal();
TDecimal DecimalOfInteger(int64_t V);
// A stored double stands for the NUMBER it is sent as (15 or 16 digits).
// Throws EOraReply ORA-01426 for an infinity and ORA-01722 for NaN.
TDecimal DecimalOfReal(double V);
// The decimal of a stored value: numbers exactly, text as number text
// converts (with SessionDecimal; NumberPrecision; ORA-01722 when it is
// none); a blob is ORA-00932.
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
// The NUMBER text converts to (a literal, TO_NUMBER, text where a number
// goes): rounded to 39 significant digits, which the 20 base-100 digits
// hold wherever the first digit falls, then as NumberPrecision. Arithmetic
// keeps what the base-100 digits hold, up to 40.
TDecimal TextNumber(const TDecimal& D);
// The power of ten of the first digit (1234.5: 3; 0.05: -2). D is not zero.
int LeadingPower(const TDecimal& D);
// D as a NUMBER(Precision, Scale) column keeps it: rounded to the scale and
// to a NUMBER's digits; ORA-01438 when it needs more than Precision - Scale
// digits left of the decimal point. Precision 0 or less: NUMBER without
// precision, or with a Scale above 0 a FLOAT keeping Scale significant
// decimal digits.
TDecimal ColumnNumber(const TDecimal& D, int64_t Precision, int64_t Scale);
// The stored value of a NUMBER of the decimal's digits (NumberPrecision
// applied): an integer of up to 18 digits, else a decimal, as DecodeNumber
// gives them.
TSqlValue StoredNumber(const TDecimal& D);
// Oracle's text of the value: no exponent, no redundant zeros, ".5".
std::string DecimalText(const TDecimal& D);
// NUMBER bytes of D (a NUMBER's value: NumberPrecision applied).
std::string DecimalNumberBytes(const TDecimal& D);

// Oracle's numbers inside SQLite. SQLite orders values by their storage
// class before their value, every number before every text, and a double
// keeps 15 digits; so the server keeps every NUMBER, BINARY_DOUBLE and
// BINARY_FLOAT value where it makes it (columns, literals, binds, the
// results of its functions) as text of one form, which orders under memcmp
// as the values do: ValueMark, then
//   'M' 3 digits (499 - exponent) digits ('9' - d) '~'   a negative NUMBER
//   'N'                                                  zero
//   'P' 3 digits (500 + exponent) digits                 a positive NUMBER
//   'D' 16 hex digits                                    a double
// with the exponent the power of ten of the first significant digit and the
// digits those of the value without trailing zeros (a shorter digit run is a
// smaller positive number; the terminator makes it a greater negative one);
// a double's bits are those of BINARY_DOUBLE's wire form (sign bit flipped
// for values from +0 on, all bits inverted below it), NaN above +Inf. A
// NUMBER column keeps SQLite's TEXT affinity and Oracle's comparison rules
// in a collation (see OraCompare.h). Text that starts with ValueMark itself
// is kept behind ValueMark 'T'.
constexpr char ValueMark = '\x01';
enum TMarkedKind : uint8_t { mkNone, mkNumber, mkDouble, mkText };
TMarkedKind MarkedKind(std::string_view Text);
std::string MarkedNumber(const TDecimal& D);
std::string MarkedInteger(int64_t V);
// MarkedInteger written in place with its terminator, for a caller that
// hands it on (to SQLite) without a string of its own; returns its length.
constexpr size_t MarkedIntegerCapacity = 26; // mark, sign, field, 19 digits, '~', NUL
size_t WriteMarkedInteger(int64_t V, char (&Out)[MarkedIntegerCapacity]);
std::string MarkedDouble(double V);
// The value of marked text of its kind; false (ParseMarkedNumber) or NaN
// (ParseMarkedDouble) for other text.
bool ParseMarkedNumber(std::string_view Text, TDecimal& D);
double ParseMarkedDouble(std::string_view Text);
// A marked number as a stored value: an integer of up to 18 digits, else
// a decimal.
TSqlValue MarkedNumberValue(std::string_view Text);
// The integer of a marked number when MarkedNumberValue makes it one; false
// (V untouched) for a larger number, a fraction or other text.
bool MarkedIntegerValue(std::string_view Text, int64_t& V);
// Whether Text, which MarkedIntegerValue reads, is the very text
// WriteMarkedInteger writes for its value (no zero digit first or last), so
// that a caller may hand Text on as that value's form.
bool MarkedIntegerAsWritten(std::string_view Text);
// Text kept as SQLite holds it (behind ValueMark 'T' when it starts with
// ValueMark) and back.
std::string StoredText(std::string_view Text);
std::string_view TextOfStored(std::string_view Stored);

} // namespace renovo::oraserver
