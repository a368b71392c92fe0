// testing/oraserver/OraFunctions.cpp - the SQL functions that give SQLite
// Oracle's operators and functions: ||, /, + and - as Oracle computes them,
// the column checks, and Oracle's built-in functions the translation leaves
// by name.
#include "testing/oraserver/OraFunctions.h"

#include "oracle/client/OraNumberUni.h"
#include "rtl/SysUtils.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace renovo::oraserver {

static int UpperMarker = 1;

static bool AnyNull(int Count, sqlite3_value** Args) {
  for (int I = 0; I < Count; ++I)
    if (sqlite3_value_type(Args[I]) == SQLITE_NULL)
      return true;
  return false;
}

// A function of a NULL argument is NULL: true, with that result set, when
// one of the first Count arguments is NULL.
static bool NullResult(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (!AnyNull(Count, Args))
    return false;
  sqlite3_result_null(Ctx);
  return true;
}

static std::string ArgText(sqlite3_value* V);
static int64_t IntArg(sqlite3_value* V);

// A RAW or BLOB argument's bytes, and a RAW or BLOB result (see BlobMarker).
static std::string_view ValueBlob(sqlite3_value* V) {
  const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
  return BlobBytes(P ? std::string_view(P, static_cast<size_t>(sqlite3_value_bytes(V)))
                     : std::string_view());
}

static void ResultBlob(sqlite3_context* Ctx, std::string_view Bytes) {
  const std::string Stored = StoredBlob(Bytes);
  sqlite3_result_blob64(Ctx, Stored.data(), Stored.size(), SQLITE_TRANSIENT);
}

// HEXTORAW(text): the bytes of hex text (an odd count of digits reads with a
// leading zero); NULL for NULL or empty text.
static void HexToRawFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const std::string Text = ArgText(Args[0]);
  const size_t N = Text.size();
  if (N == 0) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Bytes;
  if (!HexDecode((N % 2 ? "0" : "") + Text, Bytes)) {
    sqlite3_result_error(Ctx, "invalid hex number", -1);
    return;
  }
  ResultBlob(Ctx, Bytes);
}

// RAWTOHEX(raw): upper-case hex text.
static void RawToHexFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Hex = HexUpper(std::string(ValueBlob(Args[0])));
  SqliteResultText(Ctx, Hex);
}

static void ResultOraError(sqlite3_context* Ctx, int Number, const char* Text) {
  char Buf[160];
  snprintf(Buf, sizeof Buf, "ORA-%05d: %s", Number, Text);
  sqlite3_result_error(Ctx, Buf, -1);
}

// oraensure(condition, number, text): Oracle's error of that number and text
// unless the condition holds; DDL the server writes as SQL checks with it.
static void EnsureFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (IntArg(Args[0]) != 0) {
    sqlite3_result_null(Ctx);
    return;
  }
  ResultOraError(Ctx, static_cast<int>(IntArg(Args[1])), ArgText(Args[2]).c_str());
}

// orasinglerow(rows): NULL for the row count of a subquery that stands for
// one value, unless it has more than one row (see TranslateSql).
static void SingleRowFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (IntArg(Args[0]) > 1) {
    ResultOraError(Ctx, 1427, "single-row subquery returns more than one row");
    return;
  }
  sqlite3_result_null(Ctx);
}

// The stored date text "YYYY-MM-DD[ HH:MM:SS[.f][ +hh:mm]]" as seconds
// since 1970-01-01 (with fraction) in its zone's time, and the zone in
// minutes east of UTC (0 without one); false for other text.
static bool DateTextSeconds(const unsigned char* T, int N, double& Seconds, int* Zone = nullptr) {
  // The zone: " +hh:mm" after a time.
  int Minutes = 0;
  if (N >= 26 && T[N - 7] == ' ' && (T[N - 6] == '+' || T[N - 6] == '-') && T[N - 3] == ':' &&
      std::isdigit(T[N - 5]) && std::isdigit(T[N - 4]) && std::isdigit(T[N - 2]) &&
      std::isdigit(T[N - 1])) {
    Minutes = (T[N - 6] == '-' ? -1 : 1) * (((T[N - 5] - '0') * 10 + (T[N - 4] - '0')) * 60 +
                                            (T[N - 2] - '0') * 10 + (T[N - 1] - '0'));
    N -= 7;
  }
  if (Zone)
    *Zone = Minutes;
  // A year before Christ has its minus sign (-0100-01-01 ...).
  const bool BeforeChrist = N > 0 && T[0] == '-';
  if (BeforeChrist) {
    ++T;
    --N;
  }
  auto Digits = [&](int At, int Count, int& V) {
    V = 0;
    for (int I = At; I < At + Count; ++I) {
      if (I >= N || !std::isdigit(T[I]))
        return false;
      V = V * 10 + (T[I] - '0');
    }
    return true;
  };
  int Y, Mo, D, H = 0, Mi = 0, S = 0;
  if (!(N == 10 || N >= 19) || !Digits(0, 4, Y) || T[4] != '-' || !Digits(5, 2, Mo) ||
      T[7] != '-' || !Digits(8, 2, D))
    return false;
  if (BeforeChrist)
    Y = -Y;
  double Fraction = 0;
  if (N >= 19) {
    if (T[10] != ' ' || !Digits(11, 2, H) || T[13] != ':' || !Digits(14, 2, Mi) || T[16] != ':' ||
        !Digits(17, 2, S))
      return false;
    if (N > 19) {
      if (T[19] != '.' || N == 20)
        return false;
      double Scale = 0.1;
      for (int I = 20; I < N; ++I, Scale /= 10) {
        if (!std::isdigit(T[I]))
          return false;
        Fraction += (T[I] - '0') * Scale;
      }
    }
  }
  TOraDateTimeParts P;
  P.Year = Y;
  P.Month = Mo;
  P.Day = D;
  P.Hour = H;
  P.Minute = Mi;
  P.Second = S;
  Seconds = static_cast<double>(CivilSeconds(P)) + Fraction;
  return true;
}

static bool ValueDate(sqlite3_value* V, double& Seconds, int* Zone = nullptr) {
  if (sqlite3_value_type(V) != SQLITE_TEXT)
    return false;
  return DateTextSeconds(sqlite3_value_text(V), sqlite3_value_bytes(V), Seconds, Zone);
}

static void ResultDate(sqlite3_context* Ctx, double Seconds) {
  const TOraDateTimeParts P = CivilParts(static_cast<int64_t>(std::llround(Seconds)));
  const int64_t Y = P.Year;
  if (Y < -4712 || Y > 9999) {
    ResultOraError(Ctx, 1841, "(full) year must be between -4713 and +9999, and not be 0");
    return;
  }
  char Buf[48];
  snprintf(Buf, sizeof Buf, "%s%04d-%02d-%02d %02d:%02d:%02d", Y < 0 ? "-" : "",
           static_cast<int>(Y < 0 ? -Y : Y), P.Month, P.Day, P.Hour, P.Minute, P.Second);
  sqlite3_result_text(Ctx, Buf, -1, SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------------------
// Arguments. The server's numbers reach its functions as marked text (see
// ValueMark), SQLite's own (a count, a rowid, a literal of the server's own
// SQL) as SQLite's numbers; both are numbers here.

// A marked number or double: the text, else empty.
static std::string_view MarkedArg(sqlite3_value* V, TMarkedKind& Kind) {
  Kind = mkNone;
  if (sqlite3_value_type(V) != SQLITE_TEXT)
    return {};
  const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
  const std::string_view T(P, static_cast<size_t>(sqlite3_value_bytes(V)));
  Kind = T.size() > 1 && T[0] == ValueMark ? MarkedKind(T) : mkNone;
  return Kind == mkNumber || Kind == mkDouble ? T : std::string_view();
}

// True for a number of any form (a BINARY_DOUBLE's among them).
static bool IsNumberArg(sqlite3_value* V) {
  const int Type = sqlite3_value_type(V);
  if (Type == SQLITE_INTEGER || Type == SQLITE_FLOAT)
    return true;
  TMarkedKind Kind;
  return !MarkedArg(V, Kind).empty();
}

// True for a BINARY_DOUBLE or BINARY_FLOAT value (a marked double).
static bool IsDoubleArg(sqlite3_value* V) {
  TMarkedKind Kind;
  MarkedArg(V, Kind);
  return Kind == mkDouble;
}

// An argument of SQLite's type Type (as the caller read it) that is an
// integer of up to 18 digits, in Value (untouched otherwise), and the marked
// text it was read from in Marked (when given; empty for an integer of
// SQLite's own). Read straight from the marked digits: nearly every number
// argument is one.
static bool IntegerOfType(sqlite3_value* V, int Type, int64_t& Value,
                          std::string_view* Marked = nullptr) {
  if (Type == SQLITE_INTEGER) {
    Value = sqlite3_value_int64(V);
    return true;
  }
  if (Type != SQLITE_TEXT)
    return false;
  const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
  const std::string_view Text(P, static_cast<size_t>(sqlite3_value_bytes(V)));
  if (!MarkedIntegerValue(Text, Value))
    return false;
  if (Marked)
    *Marked = Text;
  return true;
}

static bool IntegerArg(sqlite3_value* V, int64_t& Value) {
  return IntegerOfType(V, sqlite3_value_type(V), Value);
}

// An argument's value as a double (a NUMBER by its digits); text by its
// leading number, as SQLite reads it.
static double OperandDouble(sqlite3_value* V) {
  TMarkedKind Kind;
  const std::string_view T = MarkedArg(V, Kind);
  if (Kind == mkDouble)
    return ParseMarkedDouble(T);
  if (Kind == mkNumber) {
    TDecimal D;
    ParseMarkedNumber(T, D);
    return std::strtod(DecimalText(D).c_str(), nullptr);
  }
  return sqlite3_value_double(V);
}

// An argument as a whole count or position (Oracle takes the integer part
// of a number there).
static int64_t IntArg(sqlite3_value* V) {
  int64_t I = 0;
  if (IntegerArg(V, I))
    return I;
  const double X = OperandDouble(V);
  return std::isnan(X) ? 0
         : X >= 9e18   ? INT64_MAX
         : X <= -9e18  ? INT64_MIN
                       : static_cast<int64_t>(X);
}

// Whether NUMBER(Precision, Scale) keeps an integer of up to 18 digits as it
// is (no rounding, no ORA-01438): no precision, or a scale of 0 or more that
// leaves room for its digits. Others take the decimal way.
static bool IntegerFitsColumn(int64_t I, int64_t Precision, int64_t Scale) {
  constexpr int64_t Largest = 999999999999999999; // 18 digits
  if (I > Largest || I < -Largest)
    return false;
  int64_t Digits = 0;
  for (int64_t M = I < 0 ? -I : I; M; M /= 10)
    ++Digits;
  if (Precision <= 0) // a FLOAT's digits (see ColumnNumber)
    return Scale <= 0 || Digits <= Scale;
  if (Scale < 0 || Scale > 127)
    return false;
  return Digits <= Precision - Scale;
}

// A value's text: numbers as Oracle writes them (.5), a double's NaN and
// infinities as TO_CHAR writes them, text without the escape it is stored
// behind, bytes as they are.
static std::string ArgText(sqlite3_value* V) {
  switch (sqlite3_value_type(V)) {
  case SQLITE_NULL:
    return {};
  case SQLITE_INTEGER:
    return std::to_string(sqlite3_value_int64(V));
  case SQLITE_BLOB: {
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    return P ? std::string(P, static_cast<size_t>(sqlite3_value_bytes(V))) : std::string();
  }
  default:
    break;
  }
  if (IsNumberArg(V)) {
    const TSqlValue N = SqliteValue(V);
    if (N.Kind == TSqlValue::vkReal && !std::isfinite(N.Real))
      return std::isnan(N.Real) ? "Nan" : N.Real < 0 ? "-Inf" : "Inf";
    return DecimalText(NumberPrecision(DecimalOf(N)));
  }
  const auto* T = reinterpret_cast<const char*>(sqlite3_value_text(V));
  return std::string(
      TextOfStored(T ? std::string_view(T, static_cast<size_t>(sqlite3_value_bytes(V))) : ""));
}

// The number an operand stands for, as Oracle converts it; false (and the
// error set: ORA-01722 for text that is no number, ORA-00932 for bytes and
// for a date) when it is none.
static bool DecimalOperand(sqlite3_context* Ctx, sqlite3_value* V, TDecimal& D) {
  double Seconds = 0;
  if (ValueDate(V, Seconds)) {
    ResultOraError(Ctx, 932, "inconsistent datatypes: expected NUMBER got DATE");
    return false;
  }
  try {
    D = DecimalOf(SqliteValue(V));
    return true;
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
    return false;
  }
}

// A BINARY_DOUBLE operand: such arithmetic is in doubles, as Oracle's on
// BINARY_DOUBLE (a NUMBER beside it converts).
static bool SpecialReal(sqlite3_value* V) {
  return IsDoubleArg(V);
}

// Results: numbers marked (see ValueMark), text behind its escape. An
// integer (the result of most arithmetic and column conversions) is put
// together in place and copied once, by SQLite, with its terminator.
static void ResultInteger(sqlite3_context* Ctx, int64_t V) {
  char Text[MarkedIntegerCapacity];
  WriteMarkedInteger(V, Text);
  sqlite3_result_text(Ctx, Text, -1, SQLITE_TRANSIENT);
}

static void ResultDouble(sqlite3_context* Ctx, double V) {
  SqliteResult(Ctx, TSqlValue::FromReal(V));
}

// Text results: Oracle's empty string is NULL.
static void ResultText(sqlite3_context* Ctx, const std::string& Text) {
  if (Text.empty())
    sqlite3_result_null(Ctx);
  else
    SqliteResult(Ctx, TSqlValue::Text(Text));
}

static void ResultString(sqlite3_context* Ctx, const String& Text) {
  ResultText(Ctx, StringToUtf8(Text));
}

// The stored value of a computed number: an integer or a decimal, as a
// NUMBER of its digits reads back (ORA-01426 beyond the range).
static void ResultNumber(sqlite3_context* Ctx, const TDecimal& D) {
  try {
    SqliteResult(Ctx, StoredNumber(D));
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  }
}

// Both operands, of SQLite's types Types, as integers, when they are.
static bool Integers(sqlite3_value** Args, const int (&Types)[2], int64_t& A, int64_t& B) {
  return IntegerOfType(Args[0], Types[0], A) && IntegerOfType(Args[1], Types[1], B);
}

static bool MonthsInterval(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract);
static bool IntervalSum(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract);
static bool IntervalProduct(sqlite3_context* Ctx, sqlite3_value** Args, bool Divide);
static bool StampDifference(sqlite3_context* Ctx, sqlite3_value** Args);
static bool NegateInterval(sqlite3_context* Ctx, sqlite3_value* V);
static bool IntervalText(sqlite3_value* V, std::string& Text);

// + and - in decimal (integers that do not overflow as they are); with a
// date, days added to it or the days between two dates.
static void AddOrSubtract(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract) {
  const int Types[2] = {sqlite3_value_type(Args[0]), sqlite3_value_type(Args[1])};
  if (Types[0] == SQLITE_NULL || Types[1] == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  // Integers (no date or interval is one) that do not overflow as they are,
  // spared the date and interval readings.
  int64_t A = 0, B = 0, R = 0;
  if (Integers(Args, Types, A, B) &&
      !(Subtract ? __builtin_sub_overflow(A, B, &R) : __builtin_add_overflow(A, B, &R))) {
    ResultInteger(Ctx, R);
    return;
  }
  double D0 = 0, D1 = 0;
  int Z0 = 0, Z1 = 0;
  const bool Date0 = ValueDate(Args[0], D0, &Z0);
  const bool Date1 = ValueDate(Args[1], D1, &Z1);
  if (Date0 && MonthsInterval(Ctx, Args, Subtract))
    return;
  if (IntervalSum(Ctx, Args, Subtract))
    return;
  if (Date0 && Date1) {
    if (!Subtract) {
      ResultOraError(Ctx, 975, "date + date not allowed");
      return;
    }
    if (StampDifference(Ctx, Args))
      return;
    // Days between the instants: exact for whole seconds.
    const double Seconds = (D0 - Z0 * 60.0) - (D1 - Z1 * 60.0);
    const TDecimal Difference = Seconds == std::floor(Seconds)
                                    ? DecimalOfInteger(static_cast<int64_t>(Seconds))
                                    : DecimalOfReal(Seconds);
    ResultNumber(Ctx, DivideDecimals(Difference, DecimalOfInteger(86400)));
    return;
  }
  if (Date0 || Date1) {
    sqlite3_value* Number = Date0 ? Args[1] : Args[0];
    if (Date1 && Subtract) {
      ResultOraError(Ctx, 932, "inconsistent datatypes: expected DATE got NUMBER");
      return;
    }
    TDecimal Days;
    if (!DecimalOperand(Ctx, Number, Days))
      return;
    const double Count = OperandDouble(Number);
    ResultDate(Ctx, (Date0 ? D0 : D1) + (Subtract ? -Count : Count) * 86400);
    return;
  }
  if (SpecialReal(Args[0]) || SpecialReal(Args[1])) {
    const double X = OperandDouble(Args[0]), Y = OperandDouble(Args[1]);
    ResultDouble(Ctx, Subtract ? X - Y : X + Y);
    return;
  }
  TDecimal X, Y;
  if (!DecimalOperand(Ctx, Args[0], X) || !DecimalOperand(Ctx, Args[1], Y))
    return;
  ResultNumber(Ctx, Subtract ? SubtractDecimals(X, Y) : AddDecimals(X, Y));
}

static void AddFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  AddOrSubtract(Ctx, Args, false);
}

static void SubtractFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  AddOrSubtract(Ctx, Args, true);
}

// * and / in decimal: 7 / 2 is 3.5, 1 / 3 has 40 digits; a zero divisor is
// ORA-01476.
static void MultiplyOrDivide(sqlite3_context* Ctx, sqlite3_value** Args, bool Divide) {
  const int Types[2] = {sqlite3_value_type(Args[0]), sqlite3_value_type(Args[1])};
  if (Types[0] == SQLITE_NULL || Types[1] == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  // Integers (no interval is one) first.
  int64_t A = 0, B = 0, R = 0;
  if (!Divide && Integers(Args, Types, A, B) && !__builtin_mul_overflow(A, B, &R)) {
    ResultInteger(Ctx, R);
    return;
  }
  if (IntervalProduct(Ctx, Args, Divide))
    return;
  if (SpecialReal(Args[0]) || SpecialReal(Args[1])) {
    const double X = OperandDouble(Args[0]), Y = OperandDouble(Args[1]);
    ResultDouble(Ctx, Divide ? X / Y : X * Y);
    return;
  }
  TDecimal X, Y;
  if (!DecimalOperand(Ctx, Args[0], X) || !DecimalOperand(Ctx, Args[1], Y))
    return;
  if (!Divide) {
    ResultNumber(Ctx, MultiplyDecimals(X, Y));
  } else if (Y.IsZero()) {
    ResultOraError(Ctx, 1476, "divisor is equal to zero");
  } else {
    ResultNumber(Ctx, DivideDecimals(X, Y));
  }
}

static void MultiplyFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  MultiplyOrDivide(Ctx, Args, false);
}

static void DivideFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  MultiplyOrDivide(Ctx, Args, true);
}

// oralimit(n, op): the LIMIT of rows that ROWNUM <= n (op 0), < n (1),
// = n (2), > n (3) or >= n (4) lets through, rows being numbered as they
// pass: the first row is number 1, and a row that fails takes no number, so
// = n passes a row only for n = 1 and > n none unless n < 1 (-1: all rows).
static void LimitFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_int(Ctx, 0);
    return;
  }
  TDecimal D;
  if (!DecimalOperand(Ctx, Args[0], D))
    return;
  const double N = OperandDouble(Args[0]);
  auto Count = [](double X) {
    return X <= 0 ? int64_t(0) : X >= 9e18 ? INT64_MAX : static_cast<int64_t>(X);
  };
  switch (IntArg(Args[1])) {
  case 0:
    sqlite3_result_int64(Ctx, Count(std::floor(N)));
    break;
  case 1:
    sqlite3_result_int64(Ctx, Count(std::ceil(N) - 1));
    break;
  case 2:
    sqlite3_result_int(Ctx, N == 1 ? 1 : 0);
    break;
  case 3:
    sqlite3_result_int(Ctx, N < 1 ? -1 : 0);
    break;
  default:
    sqlite3_result_int(Ctx, N <= 1 ? -1 : 0);
    break;
  }
}

// oraneg(value): unary minus, also of a decimal and of an interval.
static void NegateFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args) || NegateInterval(Ctx, Args[0]))
    return;
  int64_t I = 0;
  if (IntegerArg(Args[0], I) && I != INT64_MIN) {
    ResultInteger(Ctx, -I);
    return;
  }
  if (SpecialReal(Args[0])) {
    ResultDouble(Ctx, -OperandDouble(Args[0]));
    return;
  }
  TDecimal D;
  if (!DecimalOperand(Ctx, Args[0], D))
    return;
  D.Negative = !D.Negative && !D.IsZero();
  ResultNumber(Ctx, D);
}

// A number rounded (or cut) to Places decimals, in decimal: ROUND(1.005, 2)
// is 1.01.
static void RoundNumber(sqlite3_context* Ctx, sqlite3_value* V, int64_t Places, bool Round) {
  int64_t I = 0;
  if (IntegerArg(V, I) && Places >= 0) {
    ResultInteger(Ctx, I);
    return;
  }
  if (SpecialReal(V)) {
    // A BINARY_DOUBLE rounds in doubles and stays one.
    const double X = OperandDouble(V);
    const double Scale =
        std::pow(10.0, static_cast<double>(std::clamp<int64_t>(Places, -300, 300)));
    const double Moved = X * Scale;
    // ROUND of a BINARY_DOUBLE or BINARY_FLOAT goes half to even (the
    // rounding mode every thread starts in).
    ResultDouble(Ctx, !std::isfinite(Moved) ? X
                      : Round               ? std::nearbyint(Moved) / Scale
                                            : std::trunc(Moved) / Scale);
    return;
  }
  TDecimal D;
  if (!DecimalOperand(Ctx, V, D))
    return;
  const int Scale = static_cast<int>(std::clamp<int64_t>(Places, -200, 200));
  ResultNumber(Ctx, RoundDecimal(D, Scale, Round));
}

// oraround(value, scale): the value rounded half away from zero to the
// scale.
static void RoundFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  RoundNumber(Ctx, Args[0], IntArg(Args[1]), true);
}

// UPPER and LOWER of every letter, not only a to z.
static void CaseFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const String U = Utf8ToString(ArgText(Args[0]));
  ResultText(Ctx, StringToUtf8(sqlite3_user_data(Ctx) ? AnsiUpperCase(U) : AnsiLowerCase(U)));
}

// oracheck(value, kind, precision or length, scale, table, column): true, or
// Oracle's error for a value its column cannot hold. Kinds: N NUMBER(p,s)
// (p -1: no precision), B text of at most p bytes, C of at most p characters,
// R raw of at most p bytes, D a date in the stored text form.
static void CheckFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_value* V = Args[0];
  const int Type = sqlite3_value_type(V);
  if (Type == SQLITE_NULL) {
    sqlite3_result_int(Ctx, 1);
    return;
  }
  const auto* KindText = reinterpret_cast<const char*>(sqlite3_value_text(Args[1]));
  const char Kind = KindText ? KindText[0] : 'N';
  const int64_t P = IntArg(Args[2]);
  const int64_t S = IntArg(Args[3]);
  int64_t Whole = 0;
  if (Kind == 'N' && IntegerOfType(V, Type, Whole) && IntegerFitsColumn(Whole, P, S)) {
    sqlite3_result_int(Ctx, 1);
    return;
  }
  if (Kind == 'N') {
    if (SpecialReal(V)) {
      ResultOraError(Ctx, 1426, "numeric overflow");
      return;
    }
    TDecimal D;
    if (!DecimalOperand(Ctx, V, D))
      return;
    try {
      ColumnNumber(D, P, S);
    } catch (const EOraReply& E) {
      sqlite3_result_error(Ctx, E.Text().c_str(), -1);
      return;
    }
  } else if (Kind == 'D') {
    double Seconds = 0;
    if (Type != SQLITE_TEXT || IsNumberArg(V)) {
      ResultOraError(Ctx, 932, "inconsistent datatypes: expected DATE got NUMBER");
      return;
    }
    if (!ValueDate(V, Seconds)) {
      ResultOraError(Ctx, 1861, "literal does not match format string");
      return;
    }
  } else {
    // Text without ValueMark in front (the value of nearly every text
    // column) is measured where SQLite keeps it, other values by their text.
    std::string Converted;
    std::string_view Text;
    if (Kind != 'R') {
      const auto* T =
          Type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(V)) : nullptr;
      if (T && T[0] != ValueMark) {
        Text = std::string_view(T, static_cast<size_t>(sqlite3_value_bytes(V)));
      } else {
        Converted = ArgText(V);
        Text = Converted;
      }
    }
    int64_t Length = Kind == 'R' && Type == SQLITE_BLOB ? static_cast<int64_t>(ValueBlob(V).size())
                     : Kind == 'R'                      ? sqlite3_value_bytes(V)
                                                        : static_cast<int64_t>(Text.size());
    if (Kind == 'C')
      Length = static_cast<int64_t>(CharacterCount(Text));
    if (Length > P) {
      const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
      const std::string Message =
          "ORA-12899: value too large for column \"" + Db->CurrentUser() + "\".\"" +
          reinterpret_cast<const char*>(sqlite3_value_text(Args[4])) + "\".\"" +
          reinterpret_cast<const char*>(sqlite3_value_text(Args[5])) +
          "\" (actual: " + std::to_string(Length) + ", maximum: " + std::to_string(P) + ")";
      sqlite3_result_error(Ctx, Message.c_str(), -1);
      return;
    }
  }
  sqlite3_result_int(Ctx, 1);
}

static void ReadFileFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Base = static_cast<const std::string*>(sqlite3_user_data(Ctx));
  const char* Name = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  if (!Name) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Path = Name;
  if (!Path.empty() && Path[0] != '/' && !Base->empty())
    Path = *Base + "/" + Path;
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    sqlite3_result_error(Ctx, ("readfile: cannot open " + Path).c_str(), -1);
    return;
  }
  const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  sqlite3_result_blob64(Ctx, Data.data(), Data.size(), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------------------
// Oracle's built-in functions

// Runs Body; an EOraReply it throws becomes the function's error.
template <typename F>
static void Guarded(sqlite3_context* Ctx, F Body) {
  try {
    Body();
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  } catch (const Exception& E) {
    sqlite3_result_error(
        Ctx, ("ORA-01722: invalid number (" + StringToUtf8(E.Message()) + ")").c_str(), -1);
  }
}

// A value converted to text as Oracle converts a NUMBER, RAW or DATE to
// VARCHAR2 implicitly: numbers as TO_CHAR writes them (.5), bytes as hex, a
// date (text in the stored form) by the session's NLS_DATE_FORMAT or
// NLS_TIMESTAMP_FORMAT (SQL Language Reference, "Implicit Data
// Conversion"); NULL as empty text.
static std::string ImplicitText(sqlite3_value* V, const TOraDatabase& Db) {
  const int Type = sqlite3_value_type(V);
  if (Type == SQLITE_NULL)
    return {};
  if (IsNumberArg(V))
    return SessionNumberText(ArgText(V), Db.Nls("NLS_NUMERIC_CHARACTERS")[0]);
  if (Type == SQLITE_BLOB)
    return HexUpper(std::string(ValueBlob(V)));
  if (std::string Interval; IntervalText(V, Interval))
    return Interval;
  const std::string Text = ArgText(V);
  double Seconds = 0;
  if (Text.size() >= 19 && ValueDate(V, Seconds))
    return FormatDateTime(Text, Db.Nls(NlsDateFormatName(Text)), Db.Nls("NLS_DATE_LANGUAGE"));
  return Text;
}

// Concatenation in which NULL is the empty string, and the empty result
// NULL; other types converted to text as Oracle converts them.
static void ConcatFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  const auto& Db = *static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  Guarded(Ctx, [&] {
    std::string R;
    for (int I = 0; I < Count; ++I)
      R += ImplicitText(Args[I], Db);
    ResultText(Ctx, R);
  });
}

static std::string DateArg(sqlite3_context* Ctx, sqlite3_value* V, bool& Ok) {
  double Seconds = 0;
  Ok = ValueDate(V, Seconds);
  if (!Ok)
    ResultOraError(Ctx, 932, "inconsistent datatypes: expected DATE got NUMBER");
  return Ok ? ArgText(V) : std::string();
}

// A number by a TO_CHAR model: digits 9 (blank where the number has none)
// and 0 (zero there), group separators , and G where a digit stands to
// their left, one decimal point . or D, a $ before the digits, the sign as
// S (first or last), MI or PR (last), else a minus before the digits and a
// place for it; FM drops the blanks and the trailing zeros of 9s. Digits
// and rounding in decimal; a number too wide for the model is #s. D and G
// write the session's decimal character and group separator (Characters).
static std::string FormatNumber(const TDecimal& Value, const std::string& Model,
                                const std::string& Characters) {
  std::string M = Model;
  for (char& C : M)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  const bool Fill = M.rfind("FM", 0) == 0;
  if (Fill)
    M.erase(0, 2);
  bool Dollar = false;
  if (const size_t D = M.find('$'); D != std::string::npos) {
    Dollar = true;
    M.erase(D, 1);
  }
  enum { sDefault, sLeadS, sTrailS, sMI, sPR } SignMode = sDefault;
  if (!M.empty() && M[0] == 'S') {
    SignMode = sLeadS;
    M.erase(0, 1);
  } else if (!M.empty() && M.back() == 'S') {
    SignMode = sTrailS;
    M.pop_back();
  } else if (M.size() >= 2 && M.compare(M.size() - 2, 2, "MI") == 0) {
    SignMode = sMI;
    M.resize(M.size() - 2);
  } else if (M.size() >= 2 && M.compare(M.size() - 2, 2, "PR") == 0) {
    SignMode = sPR;
    M.resize(M.size() - 2);
  }
  const size_t Point = M.find_first_of(".D");
  const std::string IntPart = M.substr(0, Point);
  const std::string FracPart = Point == std::string::npos ? "" : M.substr(Point + 1);
  for (char C : IntPart)
    if (C != '9' && C != '0' && C != ',' && C != 'G')
      ThrowOra(1481, "invalid number format model");
  for (char C : FracPart)
    if (C != '9' && C != '0')
      ThrowOra(1481, "invalid number format model");
  const int Decimals = static_cast<int>(FracPart.size());
  // The places of the output: the model's digits and separators, the
  // decimal point, the $, and the sign's (PR takes two).
  const size_t Width = IntPart.size() + (Point == std::string::npos ? 0 : 1 + FracPart.size()) +
                       (Dollar ? 1 : 0) + (SignMode == sPR ? 2 : 1);
  TDecimal Magnitude = Value;
  Magnitude.Negative = false;
  const std::string Digits = DecimalText(RoundDecimal(Magnitude, Decimals));
  const bool Negative = Value.Negative && Digits != "0";
  const size_t Dot = Digits.find('.');
  std::string Whole = Dot == 0 ? "0" : Digits.substr(0, Dot);
  std::string Frac = Dot == std::string::npos ? "" : Digits.substr(Dot + 1);
  Frac.resize(static_cast<size_t>(Decimals), '0');
  // The integer part right to left: digits, then zeros where a 0 of the
  // model asks for them (from the first 0 on), blanks before.
  size_t ZeroFrom = IntPart.find('0');
  if (Whole == "0" && ZeroFrom == std::string::npos && Decimals > 0)
    Whole.clear(); // .5, not 0.5
  std::string Int(IntPart.size(), ' ');
  size_t Next = Whole.size();
  bool Digit = false; // a digit or zero stands to the left (scanning leftwards: so far)
  std::vector<size_t> Separators;
  for (size_t K = IntPart.size(); K-- > 0;) {
    const char C = IntPart[K];
    if (C == ',' || C == 'G') {
      Separators.push_back(K);
      continue;
    }
    if (Next > 0)
      Int[K] = Whole[--Next];
    else if (ZeroFrom != std::string::npos && K >= ZeroFrom)
      Int[K] = '0';
  }
  if (Next > 0) // more digits than the model has
    return std::string(Width, '#');
  for (size_t K : Separators) {
    Digit = false;
    for (size_t L = 0; L < K; ++L)
      Digit = Digit || (Int[L] != ' ' && Int[L] != ',');
    Int[K] = Digit ? (IntPart[K] == 'G' ? Characters[1] : ',') : ' ';
  }
  if (Fill)
    while (!Frac.empty() && Frac.back() == '0' && FracPart[Frac.size() - 1] != '0')
      Frac.pop_back();
  // The digits with their currency sign, the sign before them.
  const size_t First = Int.find_first_not_of(' ');
  std::string Body = (First == std::string::npos ? "" : Int.substr(First)) +
                     (Point == std::string::npos ? ""
                      : M[Point] == 'D'          ? Characters[0] + Frac
                                                 : "." + Frac);
  if (Dollar)
    Body.insert(0, "$");
  std::string Out;
  switch (SignMode) {
  case sLeadS:
    Out = (Negative ? "-" : "+") + Body;
    break;
  case sTrailS:
    Out = Body + (Negative ? "-" : "+");
    break;
  case sMI:
    Out = Body + (Negative ? "-" : Fill ? "" : " ");
    break;
  case sPR:
    Out = Negative ? "<" + Body + ">" : Fill ? Body : " " + Body + " ";
    break;
  default:
    Out = (Negative ? "-" : "") + Body;
    break;
  }
  if (!Fill) {
    // Right-aligned in the model's places.
    if (Out.size() < Width)
      Out.insert(0, Width - Out.size(), ' ');
  }
  return Out;
}

// TO_CHAR(value [, model]).
static void ToCharFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  Guarded(Ctx, [&] {
    double Seconds = 0;
    const std::string Model = Count > 1 ? ArgText(Args[1]) : std::string();
    if (ValueDate(Args[0], Seconds)) {
      const std::string Text = ArgText(Args[0]);
      const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
      ResultText(Ctx,
                 FormatDateTime(Text, !Model.empty() ? Model : Db->Nls(NlsDateFormatName(Text)),
                                Db->Nls("NLS_DATE_LANGUAGE")));
      return;
    }
    // Oracle writes an interval the one way it has, whatever the model.
    if (std::string Interval; IntervalText(Args[0], Interval)) {
      ResultText(Ctx, Interval);
      return;
    }
    const int Type = sqlite3_value_type(Args[0]);
    if ((Type == SQLITE_TEXT || Type == SQLITE_BLOB) && !IsNumberArg(Args[0]) && Model.empty()) {
      ResultText(Ctx,
                 ImplicitText(Args[0], *static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx))));
      return;
    }
    // Numbers: Oracle's canonical text (.5, not 0.5), or by a model of 9s
    // and 0s with one decimal point, FM dropping the blanks; digits and
    // rounding in decimal.
    if (SpecialReal(Args[0]) && !std::isfinite(OperandDouble(Args[0]))) {
      ResultText(Ctx, ArgText(Args[0]));
      return;
    }
    const TDecimal Value = DecimalOf(SqliteValue(Args[0]));
    const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
    const std::string Characters = Db->Nls("NLS_NUMERIC_CHARACTERS");
    if (Model.empty()) {
      ResultText(Ctx, SessionNumberText(DecimalText(NumberPrecision(Value)), Characters[0]));
      return;
    }
    ResultText(Ctx, FormatNumber(Value, Model, Characters));
  });
}

// TO_DATE, TO_TIMESTAMP and TO_TIMESTAMP_TZ: text by the model (else the
// session's format of the type) into the type's form; a date converts.
static void ToDatetime(sqlite3_context* Ctx, int Count, sqlite3_value** Args, const char* Format,
                       TStampForm Form) {
  if (NullResult(Ctx, 1, Args))
    return;
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  Guarded(Ctx, [&] {
    double Seconds = 0;
    if (ValueDate(Args[0], Seconds) && Count == 1 && sqlite3_value_bytes(Args[0]) >= 19) {
      ResultText(Ctx, StampAs(ArgText(Args[0]), Form));
      return;
    }
    const std::string Model = Count > 1 ? ArgText(Args[1]) : Db->Nls(Format);
    ResultText(Ctx, ParseDateTime(ArgText(Args[0]), Model, Form, Db->Nls("NLS_DATE_LANGUAGE")));
  });
}

static void ToDateFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  ToDatetime(Ctx, Count, Args, "NLS_DATE_FORMAT", {-1, tzNone});
}

static void ToTimestampFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  ToDatetime(Ctx, Count, Args, "NLS_TIMESTAMP_FORMAT", {9, tzNone});
}

static void ToTimestampTzFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  ToDatetime(Ctx, Count, Args, "NLS_TIMESTAMP_TZ_FORMAT", {9, tzKeep});
}

// oraattz(value, zone): value AT TIME ZONE zone (AT LOCAL: zone 'LOCAL'),
// the instant in the zone of an offset ('+05:30', 'UTC'); the session's
// and the database's zone are UTC. Regions' rules the server does not
// know: ORA-01882.
static void AtTimeZoneFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 2, Args))
    return;
  Guarded(Ctx, [&] {
    const std::string Value = ArgText(Args[0]);
    if (!IsStoredDateText(Value))
      ThrowOra(932, std::string("inconsistent datatypes: expected TIMESTAMP WITH TIME ZONE got ") +
                        (IsNumberArg(Args[0]) ? "NUMBER" : "CHAR"));
    const std::string Zone = ArgText(Args[1]);
    int Minutes = 0;
    std::string Upper = Zone;
    for (char& C : Upper)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    if (!ZoneOffset(Zone, Minutes) && Upper != "LOCAL")
      ThrowOra(1882, "timezone region not found");
    ResultText(Ctx, StampAtZone(Value, Minutes));
  });
}

// TO_NUMBER(text [, model]): group separators and a currency sign of the
// model are dropped from the text, its decimal character read as the
// point. The model's , and . are themselves, its G and D the session's
// group separator and decimal character; text without a model has the
// session's decimal character.
static void ToNumberFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  Guarded(Ctx, [&] {
    std::string Text = ArgText(Args[0]);
    if (Count > 1) {
      std::string Model = ArgText(Args[1]);
      for (char& C : Model)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      const std::string Characters = Db->Nls("NLS_NUMERIC_CHARACTERS");
      const char Decimal = Model.find('D') != std::string::npos ? Characters[0] : '.';
      std::string Clean;
      for (char C : Text)
        if (C == Decimal)
          Clean.push_back('.');
        else if (C != '$' && C != ',' &&
                 !(C == Characters[1] && Model.find('G') != std::string::npos))
          Clean.push_back(C);
      TDecimal D;
      if (!ParseDecimal(Clean, D))
        ThrowOra(1722, "invalid number");
      SqliteResult(Ctx, StoredNumber(TextNumber(D)));
      return;
    }
    const TSqlValue Given = SqliteValue(Args[0]);
    SqliteResult(Ctx, StoredNumber(DecimalOf(Given.Kind == TSqlValue::vkText ? TSqlValue::Text(Text)
                                                                             : Given)));
  });
}

static int DaysInMonth(int Year, int Month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && Leap ? 29 : Days[Month - 1];
}

// Moves P by Months calendar months; the day stays as it is.
static void ShiftMonths(TOraDateTimeParts& P, int64_t Months) {
  const int64_t All = static_cast<int64_t>(P.Year) * 12 + (P.Month - 1) + Months;
  P.Year = static_cast<int>(All / 12);
  P.Month = static_cast<int>(All % 12) + 1;
}

// ---------------------------------------------------------------------------
// Intervals: a DAY TO SECOND as its marked seconds (see MarkedDayInterval), a
// YEAR TO MONTH as its marked months. Arithmetic as Oracle's datetime and
// interval arithmetic: interval +/- interval of its kind, interval * or /
// number, datetime +/- interval (a DATE stays a DATE, a TIMESTAMP keeps
// its fraction and zone), a TIMESTAMP minus a datetime is a DAY TO SECOND;
// other mixes of an interval are ORA-30081.

// The text an interval argument may be, also behind the escape of text that
// starts with ValueMark (a PL/SQL variable's value, see StoredText); false
// for a value that is no text.
static bool IntervalArgText(sqlite3_value* V, std::string_view& Text) {
  if (sqlite3_value_type(V) != SQLITE_TEXT)
    return false;
  const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
  Text = TextOfStored(std::string_view(P, static_cast<size_t>(sqlite3_value_bytes(V))));
  return true;
}

static bool DayIntervalArg(sqlite3_value* V, TDecimal& Seconds) {
  std::string_view Text;
  return IntervalArgText(V, Text) && ParseDayInterval(Text, Seconds);
}

static bool MonthIntervalArg(sqlite3_value* V, int64_t& Months) {
  std::string_view Text;
  return IntervalArgText(V, Text) && ParseMonthInterval(Text, Months);
}

// A day interval's seconds keep at most 9 digits of fraction; a column's
// value its precisions.
static void ResultDayInterval(sqlite3_context* Ctx, const TDecimal& Seconds,
                              int Leading = DefaultIntervalLeading,
                              int Fraction = DefaultIntervalFraction) {
  const std::string Text = MarkedDayInterval(RoundDecimal(Seconds, 9), Leading, Fraction);
  SqliteResultText(Ctx, Text);
}

static void ResultMonthInterval(sqlite3_context* Ctx, int64_t Months,
                                int Leading = DefaultIntervalLeading) {
  const std::string Text = MarkedMonthInterval(Months, Leading);
  SqliteResultText(Ctx, Text);
}

[[noreturn]] static void BadIntervalArithmetic() {
  ThrowOra(30081, "invalid data type for datetime/interval arithmetic");
}

// Stored date text that is a TIMESTAMP (a fraction or a zone), not a DATE.
static bool IsStampText(const std::string& Text) {
  return std::string_view(NlsDateFormatName(Text)) != "NLS_DATE_FORMAT";
}

// A datetime as seconds since 1970 in its zone's time (exact, with its
// fraction) and its zone, when it has one.
static TDecimal StampSeconds(std::string Text, bool& Zoned, int& Zone) {
  Zone = 0;
  Zoned = SplitZone(Text, Zone);
  const TOraDateTimeParts P = DateTimeParts(Text);
  return AddDecimals(DecimalOfInteger(CivilSeconds(P)),
                     DivideDecimals(DecimalOfInteger(P.FSec), DecimalOfInteger(1000000000)));
}

// A datetime moved by Seconds: a DATE to whole seconds, a TIMESTAMP with 9
// digits of fraction and its zone.
static void ResultShiftedDate(sqlite3_context* Ctx, const std::string& Text,
                              const TDecimal& Seconds) {
  bool Zoned = false;
  int Zone = 0;
  const TDecimal Moved = AddDecimals(StampSeconds(Text, Zoned, Zone), Seconds);
  TDecimal Whole = RoundDecimal(Moved, 0, /*Round=*/false);
  if (Moved.Negative && CompareDecimals(Whole, Moved) != 0)
    Whole = SubtractDecimals(Whole, DecimalOfInteger(1));
  TOraDateTimeParts P = CivilParts(std::strtoll(DecimalText(Whole).c_str(), nullptr, 10));
  if (P.Year < -4712 || P.Year > 9999)
    ThrowOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
  const bool Stamp = IsStampText(Text);
  P.FSec = Stamp ? static_cast<int>(std::strtol(
                       DecimalText(RoundDecimal(MultiplyDecimals(SubtractDecimals(Moved, Whole),
                                                                 DecimalOfInteger(1000000000)),
                                                0, /*Round=*/false))
                           .c_str(),
                       nullptr, 10))
                 : 0;
  std::string Result = StampAs(DateTimeText(P), TStampForm{Stamp ? 9 : -1, tzNone});
  if (Zoned)
    Result += ZoneText(Zone);
  ResultText(Ctx, Result);
}

// A datetime's instant as seconds (a zoned one's moved to UTC; one without a
// zone in the session's, UTC).
static TDecimal InstantSeconds(const std::string& Text) {
  bool Zoned = false;
  int Zone = 0;
  const TDecimal Local = StampSeconds(Text, Zoned, Zone);
  return SubtractDecimals(Local, DecimalOfInteger(static_cast<int64_t>(Zone) * 60));
}

static bool IntervalSum(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract) {
  TDecimal S0, S1;
  int64_t M0 = 0, M1 = 0;
  const bool Ds0 = DayIntervalArg(Args[0], S0), Ds1 = DayIntervalArg(Args[1], S1);
  const bool Ym0 = MonthIntervalArg(Args[0], M0), Ym1 = MonthIntervalArg(Args[1], M1);
  if (!Ds0 && !Ds1 && !Ym0 && !Ym1)
    return false;
  double Unused = 0;
  const bool Date0 = ValueDate(Args[0], Unused), Date1 = ValueDate(Args[1], Unused);
  Guarded(Ctx, [&] {
    if (Ds0 && Ds1)
      ResultDayInterval(Ctx, Subtract ? SubtractDecimals(S0, S1) : AddDecimals(S0, S1));
    else if (Ym0 && Ym1)
      ResultMonthInterval(Ctx, Subtract ? M0 - M1 : M0 + M1);
    else if (Date0 && Ds1) {
      if (Subtract)
        S1.Negative = !S1.Negative && !S1.IsZero();
      ResultShiftedDate(Ctx, ArgText(Args[0]), S1);
    } else if (Ds0 && Date1 && !Subtract) {
      ResultShiftedDate(Ctx, ArgText(Args[1]), S0);
    } else if (Ym0 && Date1 && !Subtract) {
      sqlite3_value* Swapped[] = {Args[1], Args[0]};
      MonthsInterval(Ctx, Swapped, false);
    } else {
      BadIntervalArithmetic();
    }
  });
  return true;
}

// A whole number of months as a YEAR TO MONTH holds it: ORA-01873 from
// 1000000000 years on.
static int64_t WholeMonths(const TDecimal& Months) {
  TDecimal Magnitude = Months;
  Magnitude.Negative = false;
  if (CompareDecimals(Magnitude, DecimalOfInteger(int64_t(1000000000) * 12)) >= 0)
    ThrowOra(1873, "the leading precision of the interval is too small");
  return std::strtoll(DecimalText(Months).c_str(), nullptr, 10);
}

static bool IntervalProduct(sqlite3_context* Ctx, sqlite3_value** Args, bool Divide) {
  TDecimal S0, S1;
  int64_t M0 = 0, M1 = 0;
  const bool Ds0 = DayIntervalArg(Args[0], S0), Ds1 = DayIntervalArg(Args[1], S1);
  const bool Ym0 = MonthIntervalArg(Args[0], M0), Ym1 = MonthIntervalArg(Args[1], M1);
  if (!Ds0 && !Ds1 && !Ym0 && !Ym1)
    return false;
  // One interval and one number, the interval first when dividing.
  const bool First = Ds0 || Ym0;
  sqlite3_value* Number = First ? Args[1] : Args[0];
  Guarded(Ctx, [&] {
    if ((Ds0 || Ym0) && (Ds1 || Ym1))
      BadIntervalArithmetic();
    if ((Divide && !First) || !IsNumberArg(Number))
      BadIntervalArithmetic();
    const TDecimal N = DecimalOf(SqliteValue(Number));
    if (Divide && N.IsZero())
      ThrowOra(1476, "divisor is equal to zero");
    if (Ds0 || Ds1) {
      const TDecimal& S = Ds0 ? S0 : S1;
      ResultDayInterval(Ctx, Divide ? DivideDecimals(S, N) : MultiplyDecimals(S, N));
      return;
    }
    // Months: the fraction of a month is cut off.
    const TDecimal M = DecimalOfInteger(Ym0 ? M0 : M1);
    ResultMonthInterval(
        Ctx, WholeMonths(RoundDecimal(Divide ? DivideDecimals(M, N) : MultiplyDecimals(M, N), 0,
                                      /*Round=*/false)));
  });
  return true;
}

// datetime - datetime with a TIMESTAMP among them: the DAY TO SECOND
// between their instants. False for two DATEs (a number of days).
static bool StampDifference(sqlite3_context* Ctx, sqlite3_value** Args) {
  const std::string A = ArgText(Args[0]), B = ArgText(Args[1]);
  if (!IsStampText(A) && !IsStampText(B))
    return false;
  Guarded(Ctx,
          [&] { ResultDayInterval(Ctx, SubtractDecimals(InstantSeconds(A), InstantSeconds(B))); });
  return true;
}

static bool NegateInterval(sqlite3_context* Ctx, sqlite3_value* V) {
  TDecimal Seconds;
  int64_t Months = 0;
  if (DayIntervalArg(V, Seconds)) {
    Seconds.Negative = !Seconds.Negative && !Seconds.IsZero();
    ResultDayInterval(Ctx, Seconds);
  } else if (MonthIntervalArg(V, Months)) {
    ResultMonthInterval(Ctx, -Months);
  } else {
    return false;
  }
  return true;
}

// An interval as text (TO_CHAR, concatenation): as Oracle writes it with
// its precisions, the defaults DAY(2) TO SECOND(6) and YEAR(2) TO MONTH
// unless its column's go with it, wider where the days or years need it:
// "+01 02:03:04.500000", "+02-03".
static bool IntervalText(sqlite3_value* V, std::string& Text) {
  std::string_view Stored;
  return IntervalArgText(V, Stored) && IntervalText(Stored, Text);
}

// NUMTODSINTERVAL(n, unit) and NUMTOYMINTERVAL(n, unit): n of DAY, HOUR,
// MINUTE or SECOND, of YEAR or MONTH (in any case, blanks around it); another
// unit is ORA-01760.
static void NumToIntervalFunction(sqlite3_context* Ctx, sqlite3_value** Args, bool Days) {
  if (NullResult(Ctx, 2, Args))
    return;
  TDecimal N;
  if (!DecimalOperand(Ctx, Args[0], N))
    return;
  Guarded(Ctx, [&] {
    std::string Unit = ArgText(Args[1]);
    Unit.erase(0, Unit.find_first_not_of(' '));
    Unit.erase(Unit.find_last_not_of(' ') + 1);
    for (char& C : Unit)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    // Each unit in months or in seconds.
    static const struct {
      const char* Name;
      int64_t Size;
      bool Days;
    } Units[] = {{"DAY", 86400, true}, {"HOUR", 3600, true}, {"MINUTE", 60, true},
                 {"SECOND", 1, true},  {"YEAR", 12, false},  {"MONTH", 1, false}};
    for (const auto& [Name, Size, OfDays] : Units) {
      if (OfDays != Days || Unit != Name)
        continue;
      const TDecimal Value = MultiplyDecimals(N, DecimalOfInteger(Size));
      if (Days)
        ResultDayInterval(Ctx, Value);
      else
        ResultMonthInterval(Ctx, WholeMonths(RoundDecimal(Value, 0)));
      return;
    }
    ThrowOra(1760, "illegal argument for function");
  });
}

static void NumToDsIntervalFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumToIntervalFunction(Ctx, Args, true);
}

static void NumToYmIntervalFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumToIntervalFunction(Ctx, Args, false);
}

// EXTRACT(field FROM interval): a field of a DAY TO SECOND (DAY, HOUR,
// MINUTE, SECOND with its fraction) or of a YEAR TO MONTH (YEAR, MONTH),
// signed as the interval; another field is ORA-30076. False when the value
// is no interval.
static bool ExtractInterval(sqlite3_context* Ctx, const std::string& Field, sqlite3_value* V) {
  TDecimal Seconds;
  int64_t Months = 0;
  const bool Ds = DayIntervalArg(V, Seconds);
  if (!Ds && !MonthIntervalArg(V, Months))
    return false;
  Guarded(Ctx, [&] {
    if (!Ds) {
      if (Field != "YEAR" && Field != "MONTH")
        ThrowOra(30076, "invalid extract field for extract source");
      ResultInteger(Ctx, Field == "YEAR" ? Months / 12 : Months % 12);
      return;
    }
    const bool Negative = Seconds.Negative;
    TDecimal Magnitude = Seconds;
    Magnitude.Negative = false;
    const TDecimal Whole = RoundDecimal(Magnitude, 0, /*Round=*/false);
    const int64_t Total = std::strtoll(DecimalText(Whole).c_str(), nullptr, 10);
    const int64_t Sign = Negative ? -1 : 1;
    if (Field == "DAY")
      ResultInteger(Ctx, Sign * (Total / 86400));
    else if (Field == "HOUR")
      ResultInteger(Ctx, Sign * (Total / 3600 % 24));
    else if (Field == "MINUTE")
      ResultInteger(Ctx, Sign * (Total / 60 % 60));
    else if (Field == "SECOND") {
      TDecimal R = AddDecimals(DecimalOfInteger(Total % 60), SubtractDecimals(Magnitude, Whole));
      R.Negative = Negative && !R.IsZero();
      ResultNumber(Ctx, R);
    } else
      ThrowOra(30076, "invalid extract field for extract source");
  });
  return true;
}

// date +/- INTERVAL 'n' MONTH (see MonthIntervalArg): the months added with the
// day kept, ORA-01839 when the month is too short for it (as Oracle).
// False when the second operand is no such interval.
static bool MonthsInterval(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract) {
  int64_t Months = 0;
  if (!MonthIntervalArg(Args[1], Months))
    return false;
  Guarded(Ctx, [&] {
    TOraDateTimeParts P = DateTimeParts(ArgText(Args[0]));
    ShiftMonths(P, Subtract ? -Months : Months);
    if (P.Day > DaysInMonth(P.Year, P.Month))
      ThrowOra(1839, "date not valid for month specified");
    ResultText(Ctx, DateTimeText(P));
  });
  return true;
}

// A function of a DATE (its first argument) that gives a date: NULL when one
// of the first NullArgs arguments is NULL, ORA-00932 for a number, else the
// date's parts as Change leaves them, without fractions.
template <typename TChange>
static void DateResult(sqlite3_context* Ctx, int NullArgs, sqlite3_value** Args, TChange Change) {
  if (NullResult(Ctx, NullArgs, Args))
    return;
  bool Ok = false;
  const std::string Text = DateArg(Ctx, Args[0], Ok);
  if (!Ok)
    return;
  Guarded(Ctx, [&] {
    TOraDateTimeParts P = DateTimeParts(Text);
    Change(P);
    P.FSec = 0;
    ResultText(Ctx, DateTimeText(P));
  });
}

// ADD_MONTHS(date, n): the last day of a month stays the last day.
static void AddMonthsFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  DateResult(Ctx, 2, Args, [&](TOraDateTimeParts& P) {
    const bool Last = P.Day == DaysInMonth(P.Year, P.Month);
    ShiftMonths(P, static_cast<int64_t>(OperandDouble(Args[1])));
    const int Max = DaysInMonth(P.Year, P.Month);
    if (Last || P.Day > Max)
      P.Day = Max;
  });
}

static void LastDayFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  DateResult(Ctx, 1, Args, [](TOraDateTimeParts& P) { P.Day = DaysInMonth(P.Year, P.Month); });
}

// MONTHS_BETWEEN(a, b): whole months when the days of month match or both
// are last days, else the rest in days of a 31-day month.
static void MonthsBetweenFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 2, Args))
    return;
  bool Ok1 = false, Ok2 = false;
  const std::string A = DateArg(Ctx, Args[0], Ok1);
  if (!Ok1)
    return;
  const std::string B = DateArg(Ctx, Args[1], Ok2);
  if (!Ok2)
    return;
  Guarded(Ctx, [&] {
    const TOraDateTimeParts P = DateTimeParts(A), Q = DateTimeParts(B);
    const double Months = (P.Year - Q.Year) * 12.0 + (P.Month - Q.Month);
    const bool BothLast =
        P.Day == DaysInMonth(P.Year, P.Month) && Q.Day == DaysInMonth(Q.Year, Q.Month);
    if (P.Day == Q.Day || BothLast) {
      ResultInteger(Ctx, static_cast<int64_t>(Months));
      return;
    }
    const int64_t Seconds = (P.Day - Q.Day) * 86400LL + (P.Hour - Q.Hour) * 3600LL +
                            (P.Minute - Q.Minute) * 60LL + (P.Second - Q.Second);
    ResultNumber(
        Ctx, DivideDecimals(DecimalOfInteger(static_cast<int64_t>(Months) * 31 * 86400 + Seconds),
                            DecimalOfInteger(31 * 86400)));
  });
}

// TRUNC and ROUND of a date by a model (DD by default), or of a number to
// a count of decimals (half away from zero).
static void TruncRoundFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const bool Round = sqlite3_user_data(Ctx) != nullptr;
  double Seconds = 0;
  if (ValueDate(Args[0], Seconds)) {
    Guarded(Ctx, [&] {
      std::string Model = Count > 1 ? ArgText(Args[1]) : "DD";
      for (char& C : Model)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
      TOraDateTimeParts P = DateTimeParts(ArgText(Args[0]));
      P.FSec = 0;
      if (Model == "DD" || Model == "DDD" || Model == "J") {
        const bool Up = Round && P.Hour >= 12;
        P.Hour = P.Minute = P.Second = 0;
        ResultText(Ctx, DateTimeText(P));
        if (Up) {
          double S = 0;
          DateTextSeconds(reinterpret_cast<const unsigned char*>(DateTimeText(P).c_str()), 19, S);
          ResultDate(Ctx, S + 86400);
        }
        return;
      }
      if (Model == "HH" || Model == "HH24" || Model == "HH12") {
        const bool Up = Round && P.Minute >= 30;
        P.Minute = P.Second = 0;
        double S = 0;
        DateTextSeconds(reinterpret_cast<const unsigned char*>(DateTimeText(P).c_str()), 19, S);
        ResultDate(Ctx, S + (Up ? 3600 : 0));
        return;
      }
      if (Model == "IW") {
        // The Monday of the ISO week (1970-01-05 was one); ROUND goes on
        // to the next from Thursday noon.
        const double Day = std::floor(Seconds / 86400);
        const double Into =
            std::fmod(std::fmod(Day + 3, 7) + 7, 7) * 86400 + (Seconds - Day * 86400);
        const double Monday = Seconds - Into;
        ResultDate(Ctx, Round && Into >= 3.5 * 86400 ? Monday + 7 * 86400 : Monday);
        return;
      }
      if (Model == "MI") {
        const bool Up = Round && P.Second >= 30;
        P.Second = 0;
        double S = 0;
        DateTextSeconds(reinterpret_cast<const unsigned char*>(DateTimeText(P).c_str()), 19, S);
        ResultDate(Ctx, S + (Up ? 60 : 0));
        return;
      }
      int Month = 0; // the first month of the period
      int Span = 0;
      if (Model == "MM" || Model == "MON" || Model == "MONTH" || Model == "RM") {
        Month = P.Month;
        Span = 1;
      } else if (Model == "Q") {
        Month = (P.Month - 1) / 3 * 3 + 1;
        Span = 3;
      } else if (Model == "YYYY" || Model == "YEAR" || Model == "YY" || Model == "Y" ||
                 Model == "SYYYY" || Model == "YYY" || Model == "RRRR" || Model == "RR") {
        Month = 1;
        Span = 12;
      } else {
        ThrowOra(1898, "too many precision specifiers");
      }
      // ROUND goes up from the 16th of a month, of a quarter's second month,
      // and from July on for a year.
      bool Up = false;
      if (Round) {
        if (Span == 1)
          Up = P.Day >= 16;
        else if (Span == 3)
          Up = P.Month - Month == 2 || (P.Month - Month == 1 && P.Day >= 16);
        else
          Up = P.Month >= 7;
      }
      P.Month = Month;
      P.Day = 1;
      P.Hour = P.Minute = P.Second = 0;
      if (Up) {
        P.Month += Span;
        while (P.Month > 12) {
          P.Month -= 12;
          ++P.Year;
        }
      }
      ResultText(Ctx, DateTimeText(P));
    });
    return;
  }
  RoundNumber(Ctx, Args[0], Count > 1 ? IntArg(Args[1]) : 0, Round);
}

// Oracle's comparison of DECODE: NULL matches NULL, numbers by value.
static bool DecodeMatch(sqlite3_value* A, sqlite3_value* B) {
  const int TA = sqlite3_value_type(A), TB = sqlite3_value_type(B);
  if (TA == SQLITE_NULL || TB == SQLITE_NULL)
    return TA == TB;
  const bool NA = IsNumberArg(A), NB = IsNumberArg(B);
  if (NA || NB) {
    // Text beside a number compares as the number it reads as.
    TDecimal Unused;
    if ((!NA && !ParseSessionDecimal(ArgText(A), SessionDecimal(), Unused)) ||
        (!NB && !ParseSessionDecimal(ArgText(B), SessionDecimal(), Unused)))
      return false;
    if (IsDoubleArg(A) || IsDoubleArg(B)) {
      const double X = OperandDouble(A), Y = OperandDouble(B);
      return X == Y || (std::isnan(X) && std::isnan(Y));
    }
    return CompareDecimals(DecimalOf(SqliteValue(A)), DecimalOf(SqliteValue(B))) == 0;
  }
  return ArgText(A) == ArgText(B);
}

// DECODE's result has the type of its first result: text (VARCHAR2, also
// for a NULL first result, which the translation calls oradecodetext) takes
// the others as text, a number takes them as numbers.
static void Decode(sqlite3_context* Ctx, int Count, sqlite3_value** Args, bool NullFirst) {
  if (Count < 3) {
    ResultOraError(Ctx, 938, "not enough arguments for function");
    return;
  }
  sqlite3_value* Chosen = nullptr;
  for (int I = 1; I + 1 < Count && !Chosen; I += 2)
    if (DecodeMatch(Args[0], Args[I]))
      Chosen = Args[I + 1];
  if (!Chosen && Count % 2 == 0)
    Chosen = Args[Count - 1];
  if (!Chosen || sqlite3_value_type(Chosen) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  sqlite3_value* First = Args[2];
  double Seconds = 0;
  std::string Interval;
  const auto PlainText = [&](sqlite3_value* V) {
    return sqlite3_value_type(V) == SQLITE_TEXT && !IsNumberArg(V) && !ValueDate(V, Seconds) &&
           !IntervalText(V, Interval);
  };
  if (Chosen != First && (NullFirst || PlainText(First))) {
    const auto& Db = *static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
    Guarded(Ctx, [&] { ResultText(Ctx, ImplicitText(Chosen, Db)); });
    return;
  }
  if (Chosen != First && IsNumberArg(First) && PlainText(Chosen)) {
    TDecimal D;
    if (DecimalOperand(Ctx, Chosen, D))
      ResultNumber(Ctx, D);
    return;
  }
  sqlite3_result_value(Ctx, Chosen);
}

static void DecodeFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  Decode(Ctx, Count, Args, /*NullFirst=*/false);
}

static void DecodeTextFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  Decode(Ctx, Count, Args, /*NullFirst=*/true);
}

static void Nvl2Function(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_result_value(Ctx, sqlite3_value_type(Args[0]) != SQLITE_NULL ? Args[1] : Args[2]);
}

// LPAD and RPAD in characters; the result is cut to the length.
static void PadFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const bool Left = sqlite3_user_data(Ctx) != nullptr;
  const int64_t Length = IntArg(Args[1]);
  if (Length <= 0 || Length > 32767) {
    sqlite3_result_null(Ctx);
    return;
  }
  const String Text = Utf8ToString(ArgText(Args[0]));
  const String Pad = Count > 2 ? Utf8ToString(ArgText(Args[2])) : String(u" ");
  const size_t N = static_cast<size_t>(Length);
  if (Text.size() >= N || Pad.empty()) {
    ResultString(Ctx, Text.substr(0, N));
    return;
  }
  String Fill;
  while (Fill.size() < N - Text.size())
    Fill += Pad;
  Fill.resize(N - Text.size());
  ResultString(Ctx, Left ? Fill + Text : Text + Fill);
}

static void InitCapFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  String Text = AnsiLowerCase(Utf8ToString(ArgText(Args[0])));
  bool Start = true;
  for (size_t I = 0; I < Text.size(); ++I) {
    const String One(1, Text[I]);
    const bool Letter = AnsiUpperCase(One) != One || AnsiLowerCase(One) != One ||
                        (Text[I] >= u'0' && Text[I] <= u'9');
    if (Letter && Start)
      Text[I] = AnsiUpperCase(One)[0];
    Start = !Letter;
  }
  ResultString(Ctx, Text);
}

// INSTR(text, sought [, position [, occurrence]]), in characters; a negative
// position searches backwards from that far from the end.
static void InstrFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const String Text = Utf8ToString(ArgText(Args[0]));
  const String Sought = Utf8ToString(ArgText(Args[1]));
  const int64_t Position = Count > 2 ? IntArg(Args[2]) : 1;
  const int64_t Occurrence = Count > 3 ? IntArg(Args[3]) : 1;
  if (Position == 0 || Occurrence <= 0) {
    if (Occurrence <= 0) {
      ResultOraError(Ctx, 1428, "argument is out of range");
      return;
    }
    ResultInteger(Ctx, 0);
    return;
  }
  int64_t Found = 0;
  const int64_t Size = static_cast<int64_t>(Text.size());
  if (Position > 0) {
    for (int64_t I = Position - 1; I + static_cast<int64_t>(Sought.size()) <= Size; ++I)
      if (Text.compare(static_cast<size_t>(I), Sought.size(), Sought) == 0 &&
          ++Found == Occurrence) {
        ResultInteger(Ctx, I + 1);
        return;
      }
  } else {
    for (int64_t I = Size + Position; I >= 0; --I)
      if (I + static_cast<int64_t>(Sought.size()) <= Size &&
          Text.compare(static_cast<size_t>(I), Sought.size(), Sought) == 0 &&
          ++Found == Occurrence) {
        ResultInteger(Ctx, I + 1);
        return;
      }
  }
  ResultInteger(Ctx, 0);
}

// SUBSTR(text, position [, length]) in characters (bytes of a blob): 0 is
// the first position, a negative one counts from the end, a length below 1
// or a start past the end gives NULL.
static void SubstrFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const bool Blob = sqlite3_value_type(Args[0]) == SQLITE_BLOB;
  const String Text = Blob ? String() : Utf8ToString(ArgText(Args[0]));
  const std::string_view Bytes = Blob ? ValueBlob(Args[0]) : std::string_view();
  const int64_t Size = static_cast<int64_t>(Blob ? Bytes.size() : Text.size());
  int64_t Start = static_cast<int64_t>(OperandDouble(Args[1]));
  if (Start == 0)
    Start = 1;
  if (Start < 0)
    Start = Size + Start + 1;
  const int64_t Length = Count > 2 ? static_cast<int64_t>(OperandDouble(Args[2])) : Size;
  if (Start < 1 || Start > Size || Length < 1) {
    sqlite3_result_null(Ctx);
    return;
  }
  const int64_t N = std::min(Length, Size - Start + 1);
  if (Blob) {
    ResultBlob(Ctx, Bytes.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(N)));
    return;
  }
  ResultString(Ctx, Text.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(N)));
}

// oraextract(field, date): EXTRACT(field FROM date).
static void ExtractFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[1]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  if (ExtractInterval(Ctx, ArgText(Args[0]), Args[1]))
    return;
  bool Ok = false;
  const std::string Text = DateArg(Ctx, Args[1], Ok);
  if (!Ok)
    return;
  Guarded(Ctx, [&] {
    const TOraDateTimeParts P = DateTimeParts(Text);
    const std::string Field = ArgText(Args[0]);
    // A DATE (kept without a fraction or zone) has no time fields for
    // EXTRACT: those are a TIMESTAMP's.
    if ((Field == "HOUR" || Field == "MINUTE" || Field == "SECOND") &&
        Text.find_first_of(".+") == std::string::npos)
      ThrowOra(30076, "invalid extract field for extract source");
    if (Field == "YEAR")
      ResultInteger(Ctx, P.Year);
    else if (Field == "MONTH")
      ResultInteger(Ctx, P.Month);
    else if (Field == "DAY")
      ResultInteger(Ctx, P.Day);
    else if (Field == "HOUR")
      ResultInteger(Ctx, P.Hour);
    else if (Field == "MINUTE")
      ResultInteger(Ctx, P.Minute);
    else if (Field == "SECOND")
      ResultNumber(
          Ctx, AddDecimals(DecimalOfInteger(P.Second),
                           DivideDecimals(DecimalOfInteger(P.FSec), DecimalOfInteger(1000000000))));
    else
      ThrowOra(907, "missing right parenthesis");
  });
}

// SYS_CONTEXT('USERENV', parameter) of the current session.
static void SysContextFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  auto Upper = [](std::string S) {
    for (char& C : S)
      C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return S;
  };
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  const std::string Space = Upper(ArgText(Args[0]));
  const std::string Name = Upper(ArgText(Args[1]));
  if (Space != "USERENV") {
    sqlite3_result_null(Ctx);
    return;
  }
  // The schema and the client identifier a session set (ALTER SESSION,
  // DBMS_SESSION) are kept with its NLS parameters.
  if (Name == "CURRENT_SCHEMA" && !Db->SessionNls(Name).empty())
    ResultText(Ctx, Db->SessionNls(Name));
  else if (Name == "CLIENT_IDENTIFIER" && !Db->SessionNls(Name).empty())
    ResultText(Ctx, Db->SessionNls(Name));
  else if (Name == "SESSION_USER" || Name == "CURRENT_USER" || Name == "CURRENT_SCHEMA" ||
           Name == "AUTHENTICATED_IDENTITY" || Name == "PROXY_USER")
    ResultText(Ctx, Name == "PROXY_USER" ? std::string() : Db->CurrentUser());
  else if (Name == "SID" || Name == "SESSIONID")
    ResultText(Ctx, std::to_string(Db->CurrentSession()));
  else if (Name == "DB_NAME" || Name == "SERVICE_NAME" || Name == "DB_UNIQUE_NAME" ||
           Name == "CON_NAME")
    ResultText(Ctx, Db->ServiceName());
  else if (Name == "INSTANCE_NAME")
    ResultText(Ctx, "oraserver");
  else if (Name == "INSTANCE")
    ResultText(Ctx, "1");
  else if (Name == "LANGUAGE")
    ResultText(Ctx, "AMERICAN_AMERICA.AL32UTF8");
  else if (Name == "LANG")
    ResultText(Ctx, "US");
  else if (Name == "NLS_DATE_FORMAT")
    ResultText(Ctx, "DD-MON-RR");
  else if (Name == "NLS_TERRITORY")
    ResultText(Ctx, "AMERICA");
  else if (Name == "DB_DOMAIN" || Name == "CLIENT_IDENTIFIER" || Name == "MODULE" ||
           Name == "ACTION" || Name == "CLIENT_INFO" || Name == "OS_USER" || Name == "TERMINAL" ||
           Name == "HOST" || Name == "IP_ADDRESS")
    sqlite3_result_null(Ctx);
  else
    ResultOraError(Ctx, 2003, "invalid USERENV parameter");
}

// DUMP(value): Oracle's type number, byte length and bytes of the value.
static void DumpFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    ResultText(Ctx, "NULL");
    return;
  }
  const auto* Blob = static_cast<const char*>(sqlite3_value_blob(Args[0]));
  const int Size = sqlite3_value_bytes(Args[0]);
  if (sqlite3_value_type(Args[0]) == SQLITE_BLOB && Size >= static_cast<int>(DumpedMarkerSize) &&
      std::memcmp(Blob, DumpedMarker, DumpedMarkerSize) == 0) {
    ResultText(Ctx,
               std::string(Blob + DumpedMarkerSize, static_cast<size_t>(Size) - DumpedMarkerSize));
    return;
  }
  Guarded(Ctx, [&] {
    int Type = 1;
    std::string Bytes;
    double Seconds = 0;
    const int SqliteType = sqlite3_value_type(Args[0]);
    if (ValueDate(Args[0], Seconds)) {
      Type = 12;
      Bytes = EncodeDateTime(ArgText(Args[0]), false);
    } else if (IsDoubleArg(Args[0])) {
      // BINARY_DOUBLE: the wire form, which the marked text holds in hex.
      Type = 101;
      HexDecode(std::string(reinterpret_cast<const char*>(sqlite3_value_text(Args[0])) + 2, 16),
                Bytes);
    } else if (IsNumberArg(Args[0])) {
      Type = 2;
      Bytes = EncodeNumber(SqliteValue(Args[0]));
    } else if (SqliteType == SQLITE_BLOB) {
      Type = 23;
      Bytes.assign(ValueBlob(Args[0]));
    } else {
      Bytes = ArgText(Args[0]);
    }
    std::string Out = "Typ=" + std::to_string(Type) + " Len=" + std::to_string(Bytes.size()) + ": ";
    for (size_t I = 0; I < Bytes.size(); ++I)
      Out += (I ? "," : "") + std::to_string(static_cast<uint8_t>(Bytes[I]));
    ResultText(Ctx, Out);
  });
}

// LENGTHB: bytes.
static void LengthbFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const int Type = sqlite3_value_type(Args[0]);
  ResultInteger(Ctx, static_cast<int64_t>(Type == SQLITE_BLOB ? ValueBlob(Args[0]).size()
                                                              : ArgText(Args[0]).size()));
}

// UTL_RAW.CAST_TO_RAW and CAST_TO_VARCHAR2, TO_CLOB, TO_BLOB: the same bytes.
static void CastFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Bytes = sqlite3_value_type(Args[0]) == SQLITE_BLOB
                                ? std::string(ValueBlob(Args[0]))
                                : ArgText(Args[0]);
  if (sqlite3_user_data(Ctx))
    ResultBlob(Ctx, Bytes);
  else
    ResultText(Ctx, Bytes);
}

// XMLTYPE(text or CLOB): the document, kept as its text; what cannot be a
// document (no element around it) is refused as the server's parser would.
static void XmlTypeFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Doc = ArgText(Args[0]);
  const size_t First = Doc.find_first_not_of(" \t\r\n");
  const size_t Last = Doc.find_last_not_of(" \t\r\n");
  if (First == std::string::npos || Doc[First] != '<' || Doc[Last] != '>') {
    ResultOraError(Ctx, 31011, "XML parsing failed");
    return;
  }
  ResultText(Ctx, Doc);
}

// DBMS_LOB.SUBSTR(lob [, amount [, offset]]).
static void LobSubstrFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  // SUBSTR's position and length from the offset (default 1) and amount
  // (default 32767).
  sqlite3_value* Offset = Count > 2 ? Args[2] : nullptr;
  sqlite3_value* Amount = Count > 1 ? Args[1] : nullptr;
  const bool Blob = sqlite3_value_type(Args[0]) == SQLITE_BLOB;
  const int64_t Start = Offset ? IntArg(Offset) : 1;
  const int64_t Length = Amount ? IntArg(Amount) : 32767;
  if (Start < 1 || Length < 1) {
    sqlite3_result_null(Ctx);
    return;
  }
  if (Blob) {
    const std::string_view Bytes = ValueBlob(Args[0]);
    const auto Size = static_cast<int64_t>(Bytes.size());
    if (Start > Size) {
      sqlite3_result_null(Ctx);
      return;
    }
    ResultBlob(Ctx, Bytes.substr(static_cast<size_t>(Start - 1),
                                 static_cast<size_t>(std::min(Length, Size - Start + 1))));
    return;
  }
  const String Text = Utf8ToString(ArgText(Args[0]));
  if (Start > static_cast<int64_t>(Text.size())) {
    sqlite3_result_null(Ctx);
    return;
  }
  ResultString(Ctx, Text.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(Length)));
}

// DBMS_LOB.COMPARE(a, b [, amount [, offset_a [, offset_b]]]): 0 when the
// pieces (characters of a CLOB, bytes of a BLOB) are the same, -1 or 1 by
// their order; NULL for a NULL argument.
static void LobCompareFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const bool Blob = sqlite3_value_type(Args[0]) == SQLITE_BLOB;
  auto Piece = [&](int Arg, int OffsetArg) {
    const int64_t Amount = Count > 2 ? IntArg(Args[2]) : INT64_MAX;
    const int64_t Offset = Count > OffsetArg ? IntArg(Args[OffsetArg]) : 1;
    if (Blob) {
      const std::string B(ValueBlob(Args[Arg]));
      return Offset < 1 || static_cast<size_t>(Offset - 1) > B.size()
                 ? String()
                 : Utf8ToString(HexUpper(B.substr(static_cast<size_t>(Offset - 1),
                                                  static_cast<size_t>(std::min<int64_t>(
                                                      Amount, static_cast<int64_t>(B.size()))))));
    }
    const String T = Utf8ToString(ArgText(Args[Arg]));
    return Offset < 1 || static_cast<size_t>(Offset - 1) > T.size()
               ? String()
               : T.substr(static_cast<size_t>(Offset - 1),
                          static_cast<size_t>(
                              std::min<int64_t>(Amount, static_cast<int64_t>(T.size()))));
  };
  const int C = Piece(0, 3).compare(Piece(1, 4));
  ResultInteger(Ctx, C < 0 ? -1 : C > 0 ? 1 : 0);
}

// UTL_RAW.CAST_FROM_NUMBER(n): the NUMBER's bytes as RAW; CAST_TO_NUMBER
// back.
static void RawFromNumberFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  Guarded(Ctx, [&] {
    const std::string Bytes = EncodeNumber(StoredNumber(DecimalOf(SqliteValue(Args[0]))));
    sqlite3_result_blob64(Ctx, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
  });
}

static void RawToNumberFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  try {
    SqliteResult(Ctx, DecodeNumber(std::string(ValueBlob(Args[0]))));
  } catch (const Exception&) {
    ResultOraError(Ctx, 6502, "PL/SQL: numeric or value error");
  }
}

// UTL_RAW.CAST_FROM_BINARY_DOUBLE(n [, endianess]): the 8 bytes of n's IEEE
// image as RAW, most significant first unless endianess is 2 (little) or 3
// (the machine's, little here); CAST_TO_BINARY_DOUBLE(r [, endianess]) back,
// ORA-06502 unless r has 8 bytes. A NUMBER converts to a double first.
static constexpr size_t DoubleBytes = 8;

static bool LittleEndian(int Count, sqlite3_value** Args) {
  return Count > 1 && IntArg(Args[1]) != 1;
}

// UTL_RAW.CAST_FROM_BINARY_DOUBLE, and with user data "F" or "I"
// CAST_FROM_BINARY_FLOAT and CAST_FROM_BINARY_INTEGER: the value's bytes,
// big-endian unless the second argument asks otherwise.
static void RawFromDoubleFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  if (!IsNumberArg(Args[0])) {
    TDecimal D;
    if (!DecimalOperand(Ctx, Args[0], D))
      return;
  }
  const double X = OperandDouble(Args[0]);
  const auto* Kind = static_cast<const char*>(sqlite3_user_data(Ctx));
  uint64_t Bits = 0;
  size_t Size = DoubleBytes;
  if (!Kind) {
    std::memcpy(&Bits, &X, sizeof Bits);
  } else if (*Kind == 'F') {
    const auto F = static_cast<float>(X);
    uint32_t B = 0;
    std::memcpy(&B, &F, sizeof B);
    Bits = B;
    Size = sizeof B;
  } else {
    if (!(std::fabs(X) < 2147483648.0)) {
      ResultOraError(Ctx, 1426, "numeric overflow");
      return;
    }
    Bits = static_cast<uint32_t>(static_cast<int32_t>(std::llround(X)));
    Size = sizeof(int32_t);
  }
  std::string Bytes(Size, '\0');
  for (size_t I = 0; I < Size; ++I)
    Bytes[I] = static_cast<char>(Bits >> (8 * (Size - 1 - I)));
  if (LittleEndian(Count, Args))
    std::reverse(Bytes.begin(), Bytes.end());
  ResultBlob(Ctx, Bytes);
}

static void RawToDoubleFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Bytes(ValueBlob(Args[0]));
  if (Bytes.size() != DoubleBytes) {
    ResultOraError(Ctx, 6502, "PL/SQL: numeric or value error");
    return;
  }
  if (LittleEndian(Count, Args))
    std::reverse(Bytes.begin(), Bytes.end());
  uint64_t Bits = 0;
  for (char B : Bytes)
    Bits = Bits << 8 | static_cast<unsigned char>(B);
  double X = 0;
  std::memcpy(&X, &Bits, sizeof X);
  ResultDouble(Ctx, X);
}

// UTL_RAW.CONCAT(r1, r2 ...): the bytes one after the other.
static void RawConcatFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  std::string Bytes;
  for (int I = 0; I < Count; ++I)
    if (sqlite3_value_type(Args[I]) != SQLITE_NULL)
      Bytes.append(ValueBlob(Args[I]));
  if (Bytes.empty())
    sqlite3_result_null(Ctx);
  else
    ResultBlob(Ctx, Bytes);
}

// oradate(text), oratimestamp(text), oratimestamptz(text): a date literal
// of the translation, its value as it is; the names give the select item
// its type (see ExpressionType).
static void LiteralFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_result_value(Ctx, Args[0]);
}

// TO_DSINTERVAL(text) and TO_YMINTERVAL(text): intervals (see
// ResultDayInterval and ResultMonthInterval).
static void DayIntervalFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  Guarded(Ctx, [&] {
    const std::string Text = ArgText(Args[0]);
    DayIntervalText(Text); // ORA-01867 for text of another form or a field out of range
    ResultDayInterval(Ctx, DayIntervalLiteral(Text, ifDay, ifSecond, 9, 9));
  });
}

static void MonthIntervalFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  Guarded(Ctx, [&] { ResultMonthInterval(Ctx, MonthIntervalText(ArgText(Args[0]))); });
}

// The values of the sequences a statement's rows advance: by sequence, the
// row's value and the mentions that read it.
struct TRowSequence {
  std::string Name;
  int64_t Value = 0;
  std::vector<int64_t> Mentions;
};
using TRowSequences = std::vector<TRowSequence>;

// SQLite keeps auxiliary data of a negative number for the run of the
// statement, shared by all its calls, and frees it when the statement is reset.
constexpr int RowSequencesAux = -111;

// orasequence(name, next): a sequence's NEXTVAL (next 1) or CURRVAL (0).
// orasequence(name, 2, mention): a mention of the sequence in a statement
// that reads its NEXTVAL, which Oracle advances once per row however often
// the row names it, NEXTVAL and CURRVAL alike then being the row's value. A
// row's first call advances it: one whose mention the row read already
// starts the next row.
static void SequenceFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  auto* Db = static_cast<TOraDatabase*>(sqlite3_user_data(Ctx));
  const int64_t Mode = IntArg(Args[1]);
  Guarded(Ctx, [&] {
    const std::string Name = ArgText(Args[0]);
    if (Mode != 2 || Count < 3) {
      ResultInteger(Ctx, Mode != 0 ? Db->NextValue(Name) : Db->CurrentValue(Name));
      return;
    }
    auto* Rows = static_cast<TRowSequences*>(sqlite3_get_auxdata(Ctx, RowSequencesAux));
    if (!Rows) {
      sqlite3_set_auxdata(Ctx, RowSequencesAux, new TRowSequences(),
                          [](void* P) { delete static_cast<TRowSequences*>(P); });
      Rows = static_cast<TRowSequences*>(sqlite3_get_auxdata(Ctx, RowSequencesAux));
    }
    const int64_t Mention = IntArg(Args[2]);
    TRowSequence* Row = nullptr;
    if (Rows) {
      auto It = std::find_if(Rows->begin(), Rows->end(),
                             [&](const TRowSequence& R) { return R.Name == Name; });
      Row = It != Rows->end() ? &*It : &Rows->emplace_back(TRowSequence{Name, 0, {}});
    }
    if (!Row) { // no room kept: each mention on its own
      ResultInteger(Ctx, Db->NextValue(Name));
      return;
    }
    if (Row->Mentions.empty() ||
        std::find(Row->Mentions.begin(), Row->Mentions.end(), Mention) != Row->Mentions.end()) {
      Row->Value = Db->NextValue(Name);
      Row->Mentions.clear();
    }
    Row->Mentions.push_back(Mention);
    ResultInteger(Ctx, Row->Value);
  });
}

// oranls(name): an NLS parameter the session set, else NULL.
static void NlsFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  ResultText(Ctx, Db->SessionNls(AnyNull(1, Args) ? std::string() : ArgText(Args[0])));
}

// oraopencursor(i): the text of the current session's open cursor i (from
// 0), NULL past the last.
static void OpenCursorFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  std::string Text;
  if (AnyNull(1, Args) || !Db->SessionCursorText(static_cast<size_t>(IntArg(Args[0])), Text))
    sqlite3_result_null(Ctx);
  else
    ResultText(Ctx, Text);
}

// oratemplobs(): the count of the current session's temporary LOBs.
static void TemporaryLobsFunction(sqlite3_context* Ctx, int, sqlite3_value**) {
  ResultInteger(Ctx,
                static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx))->SessionTemporaryLobs());
}

// oralocaltxid(start): SYS.DBMS_TRANSACTION.LOCAL_TRANSACTION_ID, asking
// (start 0) or opening a transaction (start not 0).
static void LocalTransactionIdFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  const bool Start =
      Count > 0 && sqlite3_value_type(Args[0]) != SQLITE_NULL && OperandDouble(Args[0]) != 0;
  const std::string Id =
      static_cast<TOraDatabase*>(sqlite3_user_data(Ctx))->LocalTransactionId(Start);
  if (Id.empty())
    sqlite3_result_null(Ctx);
  else
    ResultText(Ctx, Id);
}

// SYS.DIUTIL.INT_TO_BOOL and BOOL_TO_INT, which calls of procedures with
// BOOLEAN arguments wrap around them: PL/SQL's booleans are SQLite's own 1
// and 0 here (a condition of SQLite's tests them), their numbers the
// server's.
static void BooleanFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (AnyNull(1, Args))
    sqlite3_result_null(Ctx);
  else if (sqlite3_user_data(Ctx))
    sqlite3_result_int(Ctx, OperandDouble(Args[0]) != 0 ? 1 : 0);
  else
    ResultInteger(Ctx, OperandDouble(Args[0]) != 0 ? 1 : 0);
}

// Pseudo-columns of the session: USER, UID.
static void UserFunction(sqlite3_context* Ctx, int, sqlite3_value**) {
  ResultText(Ctx, static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx))->CurrentUser());
}

static void UidFunction(sqlite3_context* Ctx, int, sqlite3_value**) {
  // A fixed number per user name, as a user id.
  uint32_t H = 0;
  for (char C : static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx))->CurrentUser())
    H = H * 31 + static_cast<uint8_t>(C);
  ResultInteger(Ctx, 100 + H % 10000);
}

// TRIM, LTRIM and RTRIM in characters: oratrim(text, 'L' | 'T' | 'B',
// char) takes one character (ORA-30001 for more), LTRIM and RTRIM a set
// (blank by default); all give NULL where nothing is left.
static String TrimUnits(String Text, const String& Set, bool Leading, bool Trailing) {
  if (Leading)
    Text.erase(0, std::min(Text.find_first_not_of(Set), Text.size()));
  if (Trailing) {
    const size_t Last = Text.find_last_not_of(Set);
    Text.erase(Last == String::npos ? 0 : Last + 1);
  }
  return Text;
}

static void TrimFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 3, Args))
    return;
  const String Char = Utf8ToString(ArgText(Args[2]));
  if (Char.size() != 1) {
    ResultOraError(Ctx, 30001, "trim set should have only one character");
    return;
  }
  const std::string Mode = ArgText(Args[1]);
  ResultString(Ctx, TrimUnits(Utf8ToString(ArgText(Args[0])), Char, Mode != "T", Mode != "L"));
}

static void SideTrimFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, Count, Args))
    return;
  const bool Left = sqlite3_user_data(Ctx) != nullptr;
  const String Set = Count > 1 ? Utf8ToString(ArgText(Args[1])) : String(u" ");
  ResultString(Ctx, TrimUnits(Utf8ToString(ArgText(Args[0])), Set, Left, !Left));
}

// REPLACE(text, search [, replacement]): without a replacement (or with a
// NULL one) the search text is taken out; a NULL search leaves the text.
static void ReplaceFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Text = ArgText(Args[0]);
  const std::string Search = ArgText(Args[1]);
  const std::string With = Count > 2 ? ArgText(Args[2]) : std::string();
  if (Search.empty()) {
    ResultText(Ctx, Text);
    return;
  }
  std::string Out;
  for (size_t At = 0;;) {
    const size_t Found = Text.find(Search, At);
    Out.append(Text, At, Found == std::string::npos ? std::string::npos : Found - At);
    if (Found == std::string::npos)
      break;
    Out += With;
    At = Found + Search.size();
  }
  ResultText(Ctx, Out);
}

// TRANSLATE(text, from, to): each character of text found in from becomes
// the character at its place in to, or is taken out where to is shorter.
static void TranslateFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 3, Args))
    return;
  // The UTF-8 characters of text.
  const auto Characters = [](const std::string& T) {
    std::vector<std::string> C;
    for (size_t I = 0; I < T.size();) {
      size_t N = 1;
      while (I + N < T.size() && (static_cast<uint8_t>(T[I + N]) & 0xC0) == 0x80)
        ++N;
      C.push_back(T.substr(I, N));
      I += N;
    }
    return C;
  };
  const std::vector<std::string> From = Characters(ArgText(Args[1])),
                                 To = Characters(ArgText(Args[2]));
  std::string Out;
  for (const std::string& C : Characters(ArgText(Args[0]))) {
    const auto It = std::find(From.begin(), From.end(), C);
    if (It == From.end())
      Out += C;
    else if (static_cast<size_t>(It - From.begin()) < To.size())
      Out += To[static_cast<size_t>(It - From.begin())];
  }
  ResultText(Ctx, Out);
}

// oradefault(default): a column's DEFAULT as written, its number as Oracle
// writes it rather than the literal of its kept form (see TypeColumn).
static void DefaultFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Text = ArgText(Args[0]);
  TDecimal D;
  if (Text.size() > 2 && Text.front() == '\'' && Text.back() == '\'' &&
      ParseMarkedNumber(std::string_view(Text).substr(1, Text.size() - 2), D))
    ResultText(Ctx, DecimalText(D));
  else
    ResultText(Ctx, Text);
}

// oraname(sqlite name): the name as Oracle writes it (see OracleName).
static void NameFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Name = ArgText(Args[0]);
  ResultText(Ctx, Name.find('~') != std::string::npos
                      ? OracleName(Name)
                      : StringToUtf8(UpperCase(Utf8ToString(Name))));
}

// oratypeoid(type name): the type's OID (RAW(16)).
static void TypeOidFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  const std::string Oid = TypeOid(ArgText(Args[0]));
  sqlite3_result_blob(Ctx, Oid.data(), static_cast<int>(Oid.size()), SQLITE_TRANSIENT);
}

long TextColumnBytes(long Chars, bool National, bool CharUsed) {
  return std::min(National ? Chars * 2 : CharUsed ? Chars * 4 : Chars, 32767L);
}

// oraaltertable(create text, action, name, argument): AlteredTableSql.
static void AlterTableFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  try {
    const std::string Action = ArgText(Args[1]);
    SqliteResultText(Ctx, AlteredTableSql(ArgText(Args[0]), Action.empty() ? ' ' : Action[0],
                                          ArgText(Args[2]), ArgText(Args[3])));
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  }
}

// oraconstraint(create table text, type, columns): the name the table's
// constraint of that type ('P', 'U' or 'R') over those columns (SQLite's
// names, comma separated, in key order) has of its own; NULL when it has
// none.
static void ConstraintFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (AnyNull(3, Args))
    return sqlite3_result_null(Ctx);
  const std::string Type = ArgText(Args[1]);
  std::vector<std::string> Columns;
  const std::string List = StringToUtf8(UpperCase(Utf8ToString(ArgText(Args[2]))));
  for (size_t Start = 0;;) {
    const size_t Comma = List.find(',', Start);
    Columns.push_back(List.substr(Start, Comma - Start));
    if (Comma == std::string::npos)
      break;
    Start = Comma + 1;
  }
  for (const TNamedConstraint& C : NamedConstraints(ArgText(Args[0])))
    if (!Type.empty() && C.Type == Type[0] && C.Columns == Columns)
      return SqliteResultText(Ctx, C.Name);
  sqlite3_result_null(Ctx);
}

// orachecks(create table text): the table's named checks as a JSON array of
// [name, condition].
static void ChecksFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  auto Json = [](const std::string& Text) {
    std::string Out = "\"";
    for (const char C : Text) {
      if (C == '"' || C == '\\')
        Out.push_back('\\');
      if (static_cast<unsigned char>(C) < 0x20)
        Out += ' ';
      else
        Out.push_back(C);
    }
    return Out + "\"";
  };
  std::string Out = "[";
  if (!AnyNull(1, Args))
    for (const TNamedConstraint& C : NamedConstraints(ArgText(Args[0])))
      if (C.Type == 'C')
        Out += (Out.size() > 1 ? ",[" : "[") + Json(C.Name) + "," + Json(C.Condition) + "]";
  SqliteResultText(Ctx, Out + "]");
}

// oracoltype(declared type, what): the dictionary's view of a column type.
// What: T type name, L length in bytes, P precision, S scale, C length in
// characters, U the length semantics of text ("B" bytes, "C" characters).
static void ColumnTypeFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  std::string Decl = AnyNull(1, Args) ? std::string() : OracleDeclaredType(ArgText(Args[0]));
  for (char& C : Decl)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  const std::string What = ArgText(Args[1]);
  const size_t Open = Decl.find('(');
  std::string Base = Decl.substr(0, Open);
  while (!Base.empty() && Base.back() == ' ')
    Base.pop_back();
  long A = -1, B = -1;
  if (Open != std::string::npos) {
    A = std::strtol(Decl.c_str() + Open + 1, nullptr, 10);
    const size_t Comma = Decl.find(',', Open);
    if (Comma != std::string::npos)
      B = std::strtol(Decl.c_str() + Comma + 1, nullptr, 10);
  }
  auto Starts = [&](const char* P) { return Base.rfind(P, 0) == 0; };
  std::string Type = Base;
  long Length = 0, Precision = -1, Scale = -1, Chars = 0;
  bool CharUsed = false;
  if (Starts("DECIMAL")) { // INTEGER and SMALLINT (see TypeColumn)
    Type = "NUMBER";
    Length = 22;
    Scale = 0;
  } else if (Starts("NUMBER") || Starts("NUMERIC")) {
    Type = "NUMBER";
    Length = 22;
    Precision = A;
    Scale = A >= 0 ? (B >= 0 ? B : 0) : -1;
  } else if (Starts("INT") || Starts("SMALLINT")) {
    Type = "NUMBER";
    Length = 22;
    Scale = 0;
  } else if (Starts("FLOAT")) {
    Type = "FLOAT";
    Length = 22;
    Precision = A >= 0 ? A : 126;
  } else if (Starts("VARCHAR") || Starts("NVARCHAR") || Starts("CHAR") || Starts("NCHAR")) {
    // National text is AL16UTF16 (two bytes a character) and counts
    // characters; other text counts bytes unless declared "(n CHAR)" (a
    // second argument of -1, see TranslateSql), then up to four bytes
    // (AL32UTF8) a character.
    const bool National = Starts("N");
    const bool Varying = Starts("VARCHAR") || Starts("NVARCHAR");
    Type = National ? (Varying ? "NVARCHAR2" : "NCHAR") : (Varying ? "VARCHAR2" : "CHAR");
    Chars = A >= 0 ? A : Varying ? 4000 : 1;
    CharUsed = National || (B == -1 && Decl.find(',', Open) != std::string::npos);
    Length = TextColumnBytes(Chars, National, CharUsed);
  } else if (Starts("DATE")) {
    Length = 7;
  } else if (Starts("TIMESTAMP")) {
    const long P = A >= 0 ? A : 6;
    const bool Local = Base.find("LOCAL") != std::string::npos;
    const bool Zone = Base.find("ZONE") != std::string::npos;
    Type = "TIMESTAMP(" + std::to_string(P) + ")" +
           (Local  ? " WITH LOCAL TIME ZONE"
            : Zone ? " WITH TIME ZONE"
                   : "");
    Length = Zone && !Local ? 13 : 11;
    Scale = P;
  } else if (Starts("YEARTOMONTH")) {
    Type = "INTERVAL YEAR(" + std::to_string(A >= 0 ? A : 2) + ") TO MONTH";
    Length = 5;
    Precision = A >= 0 ? A : 2;
    Scale = 0;
  } else if (Starts("DAYTOSECOND")) {
    Type = "INTERVAL DAY(" + std::to_string(A >= 0 ? A : 2) + ") TO SECOND(" +
           std::to_string(B >= 0 ? B : 6) + ")";
    Length = 11;
    Precision = A >= 0 ? A : 2;
    Scale = B >= 0 ? B : 6;
  } else if (Starts("RAW")) {
    Length = A >= 0 ? A : 2000;
  } else if (Starts("BLOB") || Starts("CLOB") || Starts("NCLOB")) {
    Length = 4000;
  } else if (Base.empty()) {
    Type = "VARCHAR2";
    Length = Chars = 4000;
  }
  if (What == "T")
    ResultText(Ctx, Type);
  else if (What == "L")
    ResultInteger(Ctx, Length);
  else if (What == "C")
    ResultInteger(Ctx, Chars);
  else if (What == "U" && Chars > 0)
    ResultText(Ctx, CharUsed ? "C" : "B");
  else if (What == "U")
    sqlite3_result_null(Ctx);
  else if ((What == "P" ? Precision : Scale) < 0)
    sqlite3_result_null(Ctx);
  else
    ResultInteger(Ctx, What == "P" ? Precision : Scale);
}

// CHR(n): the character of code n in the database character set (UTF-8):
// n's bytes, most significant first.
static void ChrFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  uint64_t N = static_cast<uint64_t>(IntArg(Args[0]));
  std::string Bytes;
  do {
    Bytes.insert(Bytes.begin(), static_cast<char>(N & 0xFF));
    N >>= 8;
  } while (N != 0);
  if (Bytes.size() == 1 && static_cast<uint8_t>(Bytes[0]) < 0x80)
    sqlite3_result_text(Ctx, Bytes.data(), 1, SQLITE_TRANSIENT);
  else
    sqlite3_result_blob64(Ctx, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
}

// NLS_CHARSET_ID(name).
static void CharsetIdFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  static const std::pair<const char*, int> Ids[] = {
      {"US7ASCII", 1},       {"WE8ISO8859P1", 31}, {"EE8MSWIN1250", 170}, {"CL8MSWIN1251", 171},
      {"WE8MSWIN1252", 178}, {"JA16EUC", 830},     {"JA16SJIS", 832},     {"KO16KSC5601", 840},
      {"KO16MSWIN949", 846}, {"ZHS16GBK", 852},    {"ZHT16BIG5", 865},    {"ZHT16MSWIN950", 867},
      {"UTF8", 871},         {"AL32UTF8", 873},    {"AL16UTF16", 2000}};
  std::string Name = AnyNull(1, Args) ? std::string() : ArgText(Args[0]);
  for (char& C : Name)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  for (const auto& [N, Id] : Ids)
    if (Name == N) {
      ResultInteger(Ctx, Id);
      return;
    }
  sqlite3_result_null(Ctx);
}

void OracleRowIdParts(int64_t RowId, uint32_t& Object, uint16_t& File, uint32_t& Block,
                      uint16_t& Slot) {
  Object = RowIdObject;
  File = RowIdFile;
  Block = static_cast<uint32_t>((static_cast<uint64_t>(RowId) >> 16) & 0x3FFFFF);
  Slot = static_cast<uint16_t>(RowId & 0xFFFF);
}

std::string OracleRowId(int64_t RowId) {
  static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t Object = 0, Block = 0;
  uint16_t File = 0, Slot = 0;
  OracleRowIdParts(RowId, Object, File, Block, Slot);
  std::string Text;
  auto Put = [&](uint64_t Value, int Count) {
    std::string Part(static_cast<size_t>(Count), 'A');
    for (int I = Count - 1; I >= 0; --I) {
      Part[static_cast<size_t>(I)] = Digits[Value & 0x3F];
      Value >>= 6;
    }
    Text += Part;
  };
  Put(Object, 6);
  Put(File, 3);
  Put(Block, 6);
  Put(Slot, 3);
  return Text;
}

// ora_rowid(rowid): a row's ROWID as Oracle writes it.
static void RowIdFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  ResultText(Ctx, OracleRowId(IntArg(Args[0])));
}

// The value an INTERVAL DAY(Leading) TO SECOND(Fraction) (Day) or YEAR(Leading)
// TO MONTH column keeps: an interval of its kind, text as TO_DSINTERVAL or
// TO_YMINTERVAL reads it, the seconds' fraction rounded; ORA-01873 for more
// days or years than Leading digits hold, ORA-00932 for other values.
static void IntervalColumn(sqlite3_context* Ctx, sqlite3_value* V, bool Day, int64_t Leading,
                           int64_t Fraction) {
  const char* Wanted = Day ? "INTERVAL DAY TO SECOND" : "INTERVAL YEAR TO MONTH";
  TDecimal Seconds;
  int64_t Months = 0;
  const bool Ds = DayIntervalArg(V, Seconds), Ym = MonthIntervalArg(V, Months);
  double Unused = 0;
  const int Type = sqlite3_value_type(V);
  if (!Ds && !Ym && (Type != SQLITE_TEXT || IsNumberArg(V) || ValueDate(V, Unused))) {
    const char* Got = Type == SQLITE_BLOB ? "BINARY" : IsNumberArg(V) ? "NUMBER" : "DATE";
    ThrowOra(932, std::string("inconsistent datatypes: expected ") + Wanted + " got " + Got);
  }
  if ((Day && Ym) || (!Day && Ds))
    ThrowOra(932, std::string("inconsistent datatypes: expected ") + Wanted + " got " +
                      (Ds ? "INTERVAL DAY TO SECOND" : "INTERVAL YEAR TO MONTH"));
  if (!Ds && !Ym) {
    const std::string Text = ArgText(V);
    if (Day) {
      DayIntervalText(Text); // ORA-01867 for text of another form
      Seconds = DayIntervalLiteral(Text, ifDay, ifSecond, 9, 9);
    } else {
      Months = MonthIntervalText(Text);
    }
  }
  int64_t Most = 1;
  for (int64_t I = 0; I < std::clamp<int64_t>(Leading, 0, 9); ++I)
    Most *= 10;
  if (!Day) {
    if ((Months < 0 ? -Months : Months) / 12 >= Most)
      ThrowOra(1873, "the leading precision of the interval is too small");
    ResultMonthInterval(Ctx, Months, static_cast<int>(std::clamp<int64_t>(Leading, 0, 9)));
    return;
  }
  Seconds = RoundDecimal(Seconds, static_cast<int>(std::clamp<int64_t>(Fraction, 0, 9)));
  TDecimal Magnitude = Seconds;
  Magnitude.Negative = false;
  if (CompareDecimals(Magnitude, DecimalOfInteger(Most * 86400)) >= 0)
    ThrowOra(1873, "the leading precision of the interval is too small");
  ResultDayInterval(Ctx, Seconds, static_cast<int>(std::clamp<int64_t>(Leading, 0, 9)),
                    static_cast<int>(std::clamp<int64_t>(Fraction, 0, 9)));
}

// oracolumn(value, kind, precision or length, scale): the value a column of
// the kind stores for an assigned value, converted as Oracle converts it
// (the translation wraps values assigned to columns in it): N NUMBER(p,s)
// (p -1: no precision; rounded to the scale, ORA-01438 beyond the
// precision), F BINARY_FLOAT, B BINARY_DOUBLE (text as a number, 'NaN',
// 'Inf'), R RAW or BLOB (text as hex digits), D DATE, T TIMESTAMP(p), U
// TIMESTAMP(p) WITH LOCAL TIME ZONE, Z TIMESTAMP(p) WITH TIME ZONE (text
// other than the stored form by the session's NLS format), S text (numbers as Oracle writes them,
// bytes as hex), C CHAR(p) (text blank-padded to p bytes, or to p characters when the scale is 1);
// s and c as S and C for CAST, which writes a date by the session's NLS format, I INTERVAL
// DAY(p) TO SECOND(s) and Y INTERVAL YEAR(p) TO MONTH (see IntervalColumn). What no conversion
// turns into the kind is ORA-00932, text that is no number ORA-01722.
static void ColumnFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_value* V = Args[0];
  const int Type = sqlite3_value_type(V);
  if (Type == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  const auto* KindText = reinterpret_cast<const char*>(sqlite3_value_text(Args[1]));
  const char Kind = KindText && KindText[0] ? KindText[0] : 'S';
  // Text into a text column (the other values of most INSERTs) goes as it
  // is: without ValueMark in front it is no number, interval or escaped
  // text (see the default case below).
  if ((Kind == 'S' || Kind == 'L') && Type == SQLITE_TEXT) {
    const auto* T = reinterpret_cast<const char*>(sqlite3_value_text(V));
    if (T && T[0] != ValueMark) {
      if (Kind == 'S' && sqlite3_value_bytes(V) == 0)
        sqlite3_result_null(Ctx);
      else
        sqlite3_result_value(Ctx, V);
      return;
    }
  }
  const int64_t P = IntArg(Args[2]);
  const int64_t S = IntArg(Args[3]);
  // An integer (never a date) that a NUMBER column keeps as it is (the
  // values of most INSERTs and UPDATEs) is stored without the decimal way:
  // the argument itself when it is in the integer's form already, which
  // SQLite passes on without a copy when it is a literal or a bound value.
  int64_t Whole = 0;
  std::string_view Marked;
  if (Kind == 'N' && IntegerOfType(V, Type, Whole, &Marked) && IntegerFitsColumn(Whole, P, S)) {
    if (!Marked.empty() && MarkedIntegerAsWritten(Marked))
      sqlite3_result_value(Ctx, V);
    else
      ResultInteger(Ctx, Whole);
    return;
  }
  const auto* Db = static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  const bool Bytes = Type == SQLITE_BLOB;
  const bool Number = IsNumberArg(V);
  double Seconds = 0;
  const bool Date = Type == SQLITE_TEXT && sqlite3_value_bytes(V) >= 19 && ValueDate(V, Seconds);
  Guarded(Ctx, [&] {
    switch (Kind) {
    case 'N':
      if (Date)
        ThrowOra(932, "inconsistent datatypes: expected NUMBER got DATE");
      SqliteResult(Ctx, StoredNumber(ColumnNumber(DecimalOf(SqliteValue(V)), P, S)));
      return;
    case 'F':
    case 'B': {
      const char* Name = Kind == 'F' ? "BINARY_FLOAT" : "BINARY_DOUBLE";
      if (Bytes || Date)
        ThrowOra(932, std::string("inconsistent datatypes: expected ") + Name + " got " +
                          (Date ? "DATE" : "BINARY"));
      double X = 0;
      if (!Number) {
        std::string T = ArgText(V);
        T.erase(0, T.find_first_not_of(' '));
        T.erase(T.find_last_not_of(' ') + 1);
        for (char& C : T)
          C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
        TDecimal Unused;
        if (T == "NAN")
          X = std::nan("");
        else if (T == "INF" || T == "+INF" || T == "INFINITY")
          X = HUGE_VAL;
        else if (T == "-INF" || T == "-INFINITY")
          X = -HUGE_VAL;
        else if (ParseSessionDecimal(T, SessionDecimal(), Unused)) {
          std::replace(T.begin(), T.end(), SessionDecimal(), '.');
          X = std::strtod(T.c_str(), nullptr);
        } else
          ThrowOra(1722, "invalid number");
      } else {
        X = OperandDouble(V);
      }
      if (Kind == 'F')
        X = static_cast<float>(X);
      ResultDouble(Ctx, X);
      return;
    }
    case 'R': {
      if (Bytes) {
        sqlite3_result_value(Ctx, V);
        return;
      }
      if (Number || Date)
        ThrowOra(932, std::string("inconsistent datatypes: expected BINARY got ") +
                          (Date ? "DATE" : "NUMBER"));
      const std::string Hex = ArgText(V);
      std::string Raw;
      if (!HexDecode((Hex.size() % 2 ? "0" : "") + Hex, Raw))
        ThrowOra(1465, "invalid hex number");
      if (Raw.empty())
        sqlite3_result_null(Ctx);
      else
        ResultBlob(Ctx, Raw);
      return;
    }
    case 'I':
    case 'Y':
      IntervalColumn(Ctx, V, Kind == 'I', P, S);
      return;
    case 'D':
    case 'T':
    case 'U':
    case 'Z': {
      if (Bytes || Number)
        ThrowOra(932, std::string("inconsistent datatypes: expected ") +
                          (Kind == 'D' ? "DATE" : "TIMESTAMP") + " got " +
                          (Bytes ? "BINARY" : "NUMBER"));
      // A DATE keeps no fraction of a second, a TIMESTAMP(p) p digits of it,
      // rounded. A value with a zone keeps it WITH TIME ZONE, moves to the
      // session's WITH LOCAL TIME ZONE, else keeps its zone's time.
      const TStampForm Form{Kind == 'D' ? -1 : static_cast<int>(P), Kind == 'Z'   ? tzKeep
                                                                    : Kind == 'U' ? tzSession
                                                                                  : tzNone};
      const std::string Text = ArgText(V);
      if (Date)
        ResultText(Ctx, StampAs(Text, Form));
      else
        ResultText(Ctx, ParseDateTime(Text,
                                      Db->Nls(Kind == 'D'   ? "NLS_DATE_FORMAT"
                                              : Kind == 'Z' ? "NLS_TIMESTAMP_TZ_FORMAT"
                                                            : "NLS_TIMESTAMP_FORMAT"),
                                      Form, Db->Nls("NLS_DATE_LANGUAGE")));
      return;
    }
    default: {
      // Text as it is; empty text is NULL, an empty CLOB stays one.
      // An interval as Oracle writes it.
      std::string Interval;
      const bool IsInterval = IntervalText(V, Interval);
      if (Type == SQLITE_TEXT && !Number && !IsInterval && (Kind == 'S' || Kind == 'L')) {
        if (Kind == 'S' && sqlite3_value_bytes(V) == 0)
          sqlite3_result_null(Ctx);
        else
          sqlite3_result_value(Ctx, V);
        return;
      }
      // Bytes convert to their hex digits, into a CLOB as into text.
      std::string Text;
      if (IsInterval)
        Text = std::move(Interval);
      else if (Kind == 's' || Kind == 'c')
        Text = ImplicitText(V, *Db);
      else if (Bytes)
        Text = HexUpper(std::string(ValueBlob(V)));
      else if (Number)
        Text = SessionNumberText(ArgText(V), Db->Nls("NLS_NUMERIC_CHARACTERS")[0]);
      else
        Text = ArgText(V);
      if ((Kind == 'C' || Kind == 'c') && P > 0) {
        // S: the length counts characters, else bytes.
        const int64_t Length = static_cast<int64_t>(S != 0 ? CharacterCount(Text) : Text.size());
        if (Length < P)
          Text.append(static_cast<size_t>(P - Length), ' ');
      }
      ResultText(Ctx, Text);
      return;
    }
    }
  });
}

// SUM and AVG in decimal, as Oracle adds NUMBERs (integers as long as 64
// bits hold the sum); a BINARY_DOUBLE among the values makes the sum a
// double. Also as window functions: a row leaving the frame is taken off.
namespace {
struct TSumState {
  int64_t Count;
  int64_t Int;
  TDecimal* Sum; // once the sum is no 64-bit integer
  bool Real;     // sums in doubles
  double RealSum;
  // Sums intervals: 'S' DAY TO SECOND (Sum: seconds), 'Y' YEAR TO MONTH
  // (Int: months); 0 numbers.
  char Interval;
};
} // namespace

static void SumAdd(sqlite3_context* Ctx, sqlite3_value* V, bool Remove) {
  if (sqlite3_value_type(V) == SQLITE_NULL)
    return;
  auto* St = static_cast<TSumState*>(sqlite3_aggregate_context(Ctx, sizeof(TSumState)));
  if (!St)
    return;
  TDecimal Seconds;
  int64_t Months = 0;
  const char Interval = DayIntervalArg(V, Seconds) ? 'S' : MonthIntervalArg(V, Months) ? 'Y' : 0;
  if (Interval != St->Interval && (St->Count != 0 || St->Sum || St->Real)) {
    ResultOraError(Ctx, 932, "inconsistent datatypes: expected NUMBER got INTERVAL");
    return;
  }
  St->Interval = Interval;
  if (Interval == 'S') {
    if (!St->Sum)
      St->Sum = new TDecimal();
    *St->Sum = Remove ? SubtractDecimals(*St->Sum, Seconds) : AddDecimals(*St->Sum, Seconds);
  }
  if (Interval == 'Y')
    St->Int += Remove ? -Months : Months;
  if (Interval) {
    St->Count += Remove ? -1 : 1;
    return;
  }
  if (!St->Real && SpecialReal(V)) {
    St->Real = true;
    St->RealSum = St->Sum ? std::strtod(DecimalText(*St->Sum).c_str(), nullptr)
                          : static_cast<double>(St->Int);
  }
  if (St->Real) {
    St->RealSum += Remove ? -OperandDouble(V) : OperandDouble(V);
    St->Count += Remove ? -1 : 1;
    return;
  }
  int64_t R = 0, I = 0;
  if (!St->Sum && IntegerArg(V, I) &&
      !(Remove ? __builtin_sub_overflow(St->Int, I, &R) : __builtin_add_overflow(St->Int, I, &R))) {
    St->Int = R;
    St->Count += Remove ? -1 : 1;
    return;
  }
  TDecimal D;
  if (!DecimalOperand(Ctx, V, D))
    return;
  if (!St->Sum)
    St->Sum = new TDecimal(DecimalOfInteger(St->Int));
  *St->Sum = Remove ? SubtractDecimals(*St->Sum, D) : AddDecimals(*St->Sum, D);
  St->Count += Remove ? -1 : 1;
}

static void SumStep(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  SumAdd(Ctx, Args[0], false);
}

static void SumInverse(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  SumAdd(Ctx, Args[0], true);
}

// The result so far; Final frees the state.
static void SumResult(sqlite3_context* Ctx, bool Final) {
  auto* St = static_cast<TSumState*>(sqlite3_aggregate_context(Ctx, 0));
  const bool Average = sqlite3_user_data(Ctx) != nullptr;
  if (!St || St->Count == 0) {
    sqlite3_result_null(Ctx);
  } else if (St->Interval == 'S') {
    ResultDayInterval(Ctx,
                      Average ? DivideDecimals(*St->Sum, DecimalOfInteger(St->Count)) : *St->Sum);
  } else if (St->Interval == 'Y') {
    // The average's fraction of a month cut off.
    ResultMonthInterval(Ctx, Average ? St->Int / St->Count : St->Int);
  } else if (St->Real) {
    ResultDouble(Ctx, Average ? St->RealSum / static_cast<double>(St->Count) : St->RealSum);
  } else if (!Average && !St->Sum) {
    ResultInteger(Ctx, St->Int);
  } else {
    const TDecimal Sum = St->Sum ? *St->Sum : DecimalOfInteger(St->Int);
    ResultNumber(Ctx, Average ? DivideDecimals(Sum, DecimalOfInteger(St->Count)) : Sum);
  }
  if (Final && St) {
    delete St->Sum;
    St->Sum = nullptr;
  }
}

static void SumFinal(sqlite3_context* Ctx) {
  SumResult(Ctx, true);
}

static void SumValue(sqlite3_context* Ctx) {
  SumResult(Ctx, false);
}

// COUNT(*) and COUNT(expr), also as window functions: the count as a NUMBER.
static void CountStep(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  auto* N = static_cast<int64_t*>(sqlite3_aggregate_context(Ctx, sizeof(int64_t)));
  if (N && (Count == 0 || sqlite3_value_type(Args[0]) != SQLITE_NULL))
    ++*N;
}

static void CountInverse(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  auto* N = static_cast<int64_t*>(sqlite3_aggregate_context(Ctx, sizeof(int64_t)));
  if (N && (Count == 0 || sqlite3_value_type(Args[0]) != SQLITE_NULL))
    --*N;
}

static void CountValue(sqlite3_context* Ctx) {
  const auto* N = static_cast<int64_t*>(sqlite3_aggregate_context(Ctx, 0));
  ResultInteger(Ctx, N ? *N : 0);
}

// oranum(value): SQLite's own numbers (of its functions: ROW_NUMBER, RANK

// oralistagg(value, delimiter, order, key ...): LISTAGG(value, delimiter)
// WITHIN GROUP (ORDER BY key ...). The values are Oracle's text of them
// (see ImplicitText), NULLs left out, joined in the order of the keys: one
// letter of Order for each, 'a' ascending and 'd' descending with NULLs
// where Oracle puts them by default (last ascending, first descending),
// 'A' and 'D' with them the other way. No value: NULL. Before the
// letters, '!' keeps one of equal values (DISTINCT), 'T' truncates a text
// over 4000 bytes with the indicator after the ':' that ends the letters
// and the count of the values left out, 't' without the count (ON
// OVERFLOW TRUNCATE); else such a text is ORA-01489. As a window function
// (LISTAGG ... OVER (PARTITION BY ...)) its frame is the whole partition.
// The longest VARCHAR2 result of SQL (without extended data types).
static constexpr size_t MaxVarchar2Bytes = 4000;

namespace {
struct TListAggEntry {
  std::vector<TSqlValue> Keys;
  std::string Text;
};
struct TListAggState {
  std::vector<TListAggEntry> Entries;
  std::string Delimiter, Order, Indicator;
  bool Distinct = false;
  char Overflow = 0; // 'T', 't' or 0 (see oralistagg)
};
} // namespace

// The place of two keys' values: numbers before text (as SQLite orders
// them), marked numbers (text) in their own order under memcmp.
static int CompareKeys(const TSqlValue& A, const TSqlValue& B) {
  const bool NumA = A.Kind == TSqlValue::vkInteger || A.Kind == TSqlValue::vkReal;
  const bool NumB = B.Kind == TSqlValue::vkInteger || B.Kind == TSqlValue::vkReal;
  if (NumA != NumB)
    return NumA ? -1 : 1;
  if (NumA) {
    const double X = A.Kind == TSqlValue::vkInteger ? static_cast<double>(A.Int) : A.Real;
    const double Y = B.Kind == TSqlValue::vkInteger ? static_cast<double>(B.Int) : B.Real;
    return X < Y ? -1 : X > Y ? 1 : 0;
  }
  const int C = A.Bytes.compare(B.Bytes);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

static TSqlValue KeyValue(sqlite3_value* V) {
  switch (sqlite3_value_type(V)) {
  case SQLITE_NULL:
    return TSqlValue();
  case SQLITE_INTEGER:
    return TSqlValue::Integer(sqlite3_value_int64(V));
  case SQLITE_FLOAT:
    return TSqlValue::FromReal(sqlite3_value_double(V));
  default: {
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    return TSqlValue::Text(P ? std::string(P, static_cast<size_t>(sqlite3_value_bytes(V)))
                             : std::string());
  }
  }
}

static void ListAggStep(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL)
    return;
  auto** Slot = static_cast<TListAggState**>(sqlite3_aggregate_context(Ctx, sizeof(void*)));
  if (!Slot)
    return;
  const auto& Db = *static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx));
  Guarded(Ctx, [&] {
    if (!*Slot) {
      *Slot = new TListAggState;
      (*Slot)->Delimiter = ImplicitText(Args[1], Db);
      std::string Order = ArgText(Args[2]);
      size_t Letters = 0;
      for (; Letters < Order.size() && std::strchr("!Tt", Order[Letters]); ++Letters)
        if (Order[Letters] == '!')
          (*Slot)->Distinct = true;
        else
          (*Slot)->Overflow = Order[Letters];
      if (const size_t Colon = Order.find(':'); Colon != std::string::npos) {
        (*Slot)->Indicator = Order.substr(Colon + 1);
        Order.resize(Colon);
      }
      (*Slot)->Order = Order.substr(Letters);
    }
    TListAggEntry E;
    for (int I = 3; I < Count; ++I)
      E.Keys.push_back(KeyValue(Args[I]));
    E.Text = ImplicitText(Args[0], Db);
    (*Slot)->Entries.push_back(std::move(E));
  });
}

// oraconcatlimit(value): a concatenation of text as SQL keeps it, a
// VARCHAR2 of at most 4000 bytes (see TranslateSql), else ORA-01489.
static void ConcatLimitFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_TEXT &&
      static_cast<size_t>(sqlite3_value_bytes(Args[0])) > MaxVarchar2Bytes) {
    ResultOraError(Ctx, 1489, "result of string concatenation is too long");
    return;
  }
  sqlite3_result_value(Ctx, Args[0]);
}

// The text of the values gathered so far (see oralistagg).
static void ListAggResult(sqlite3_context* Ctx, TListAggState* St) {
  if (!St) {
    sqlite3_result_null(Ctx);
    return;
  }
  const std::string& Order = St->Order;
  std::stable_sort(St->Entries.begin(), St->Entries.end(),
                   [&](const TListAggEntry& A, const TListAggEntry& B) {
                     for (size_t K = 0; K < A.Keys.size() && K < B.Keys.size(); ++K) {
                       const char O = K < Order.size() ? Order[K] : 'a';
                       const bool Descending = O == 'd' || O == 'D';
                       const bool NullsFirst = O == 'd' || O == 'A';
                       const bool NullA = A.Keys[K].Kind == TSqlValue::vkNull;
                       const bool NullB = B.Keys[K].Kind == TSqlValue::vkNull;
                       if (NullA || NullB) {
                         if (NullA == NullB)
                           continue;
                         return NullA == NullsFirst;
                       }
                       const int C = CompareKeys(A.Keys[K], B.Keys[K]);
                       if (C != 0)
                         return Descending ? C > 0 : C < 0;
                     }
                     return false;
                   });
  std::vector<const std::string*> Texts;
  for (const TListAggEntry& E : St->Entries)
    if (!St->Distinct || std::none_of(Texts.begin(), Texts.end(),
                                      [&](const std::string* T) { return *T == E.Text; }))
      Texts.push_back(&E.Text);
  std::string R;
  for (size_t I = 0; I < Texts.size(); ++I)
    R += (I ? St->Delimiter : std::string()) + *Texts[I];
  if (R.size() <= MaxVarchar2Bytes) {
    ResultText(Ctx, R);
    return;
  }
  if (!St->Overflow) {
    ResultOraError(Ctx, 1489, "result of string concatenation is too long");
    return;
  }
  // As many whole values as leave room for the delimiter, the indicator and
  // the count of the others.
  for (size_t Kept = Texts.size(); Kept-- > 0;) {
    std::string Cut;
    for (size_t I = 0; I < Kept; ++I)
      Cut += *Texts[I] + St->Delimiter;
    Cut += St->Indicator;
    if (St->Overflow == 'T')
      Cut += "(" + std::to_string(Texts.size() - Kept) + ")";
    if (Cut.size() <= MaxVarchar2Bytes) {
      ResultText(Ctx, Cut);
      return;
    }
  }
  ResultOraError(Ctx, 1489, "result of string concatenation is too long");
}

// orarownum(constant): ROWNUM of an UPDATE's SET, 1 for the first row the
// statement changes, 2 for the next, ...: the count lives with the
// constant argument for one run of the statement.
static void RowNumber(sqlite3_context* Ctx, int, sqlite3_value**) {
  auto* Count = static_cast<int64_t*>(sqlite3_get_auxdata(Ctx, 0));
  const int64_t Next = Count ? *Count + 1 : 1;
  sqlite3_set_auxdata(Ctx, 0, new int64_t(Next), [](void* P) { delete static_cast<int64_t*>(P); });
  ResultInteger(Ctx, Next);
}

static void ListAggValue(sqlite3_context* Ctx) {
  auto** Slot = static_cast<TListAggState**>(sqlite3_aggregate_context(Ctx, 0));
  ListAggResult(Ctx, Slot ? *Slot : nullptr);
}

static void ListAggFinal(sqlite3_context* Ctx) {
  auto** Slot = static_cast<TListAggState**>(sqlite3_aggregate_context(Ctx, 0));
  std::unique_ptr<TListAggState> St(Slot ? *Slot : nullptr);
  ListAggResult(Ctx, St.get());
}

// LISTAGG's window is a whole partition (Oracle takes no ORDER BY or frame
// in its OVER): no row ever leaves it.
static void ListAggInverse(sqlite3_context* Ctx, int, sqlite3_value**) {
  ResultOraError(Ctx, 30487, "ORDER BY not allowed here");
}
// ...) as the server's; other values as they are.
static void NumberFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const int Type = sqlite3_value_type(Args[0]);
  if (Type == SQLITE_INTEGER)
    ResultInteger(Ctx, sqlite3_value_int64(Args[0]));
  else if (Type == SQLITE_FLOAT)
    ResultNumber(Ctx, DecimalOfReal(sqlite3_value_double(Args[0])));
  else
    sqlite3_result_value(Ctx, Args[0]);
}

// orarangekey(value): the ORDER BY value of a RANGE window frame with an
// offset as SQLite's number, which its frames measure: a number's value, a
// date's days; text has no value to measure.
static void RangeKeyFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_value* V = Args[0];
  const int Type = sqlite3_value_type(V);
  double Seconds = 0;
  if (Type == SQLITE_NULL || Type == SQLITE_INTEGER || Type == SQLITE_FLOAT)
    sqlite3_result_value(Ctx, V);
  else if (IsNumberArg(V))
    sqlite3_result_double(Ctx, OperandDouble(V));
  else if (ValueDate(V, Seconds))
    sqlite3_result_double(Ctx, Seconds / 86400);
  else
    ResultOraError(Ctx, 932, "inconsistent datatypes: expected NUMBER got CHAR");
}

// oraint(value): a number as SQLite's own integer, where SQLite takes no
// other (LIMIT and OFFSET, arithmetic of the dictionary's views).
static void IntFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  sqlite3_result_int64(Ctx, IntArg(Args[0]));
}

// LENGTH: characters of text (a number's and a date's text as they convert),
// bytes of a RAW or BLOB; NULL for NULL, which the empty string is.
static void LengthFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 1, Args))
    return;
  if (sqlite3_value_type(Args[0]) == SQLITE_BLOB) {
    ResultInteger(Ctx, static_cast<int64_t>(ValueBlob(Args[0]).size()));
    return;
  }
  // Empty text that is not NULL is an empty CLOB (the server makes every
  // other empty text Oracle's NULL): of length 0.
  if (sqlite3_value_bytes(Args[0]) == 0) {
    ResultInteger(Ctx, 0);
    return;
  }
  const std::string Text =
      ImplicitText(Args[0], *static_cast<const TOraDatabase*>(sqlite3_user_data(Ctx)));
  if (Text.empty()) {
    sqlite3_result_null(Ctx);
    return;
  }
  ResultInteger(Ctx, static_cast<int64_t>(CharacterCount(Text)));
}

// A function of one number: NULL for NULL, ORA-01722 or ORA-00932 for what
// is no number; a BINARY_DOUBLE goes to OnDouble, a NUMBER to OnNumber.
template <typename TOnNumber, typename TOnDouble>
static void NumberResult(sqlite3_context* Ctx, sqlite3_value* V, TOnNumber OnNumber,
                         TOnDouble OnDouble) {
  if (sqlite3_value_type(V) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  if (SpecialReal(V)) {
    ResultDouble(Ctx, OnDouble(OperandDouble(V)));
    return;
  }
  TDecimal D;
  if (!DecimalOperand(Ctx, V, D))
    return;
  Guarded(Ctx, [&] { ResultNumber(Ctx, OnNumber(D)); });
}

static void AbsFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumberResult(
      Ctx, Args[0],
      [](TDecimal D) {
        D.Negative = false;
        return D;
      },
      [](double X) { return std::fabs(X); });
}

static void SignFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumberResult(
      Ctx, Args[0],
      [](const TDecimal& D) {
        return DecimalOfInteger(D.IsZero() ? 0 : D.Negative ? -1 : 1);
      },
      [](double X) { return X > 0   ? 1.0
                            : X < 0 ? -1.0
                                    : 0.0; });
}

// CEIL and FLOOR: the integer at or above, at or below.
static void CeilFloorFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const bool Ceil = sqlite3_user_data(Ctx) != nullptr;
  NumberResult(
      Ctx, Args[0],
      [Ceil](const TDecimal& D) {
        const TDecimal Cut = RoundDecimal(D, 0, /*Round=*/false);
        if (CompareDecimals(Cut, D) == 0)
          return Cut;
        return Ceil == D.Negative ? Cut : AddDecimals(Cut, DecimalOfInteger(Ceil ? 1 : -1));
      },
      [Ceil](double X) { return Ceil ? std::ceil(X) : std::floor(X); });
}

// A function of two numbers (NULL when either is NULL), in doubles when
// either is a BINARY_DOUBLE.
template <typename TOnNumbers, typename TOnDoubles>
static void NumbersResult(sqlite3_context* Ctx, sqlite3_value** Args, TOnNumbers OnNumbers,
                          TOnDoubles OnDoubles) {
  if (NullResult(Ctx, 2, Args))
    return;
  if (SpecialReal(Args[0]) || SpecialReal(Args[1])) {
    Guarded(Ctx,
            [&] { ResultDouble(Ctx, OnDoubles(OperandDouble(Args[0]), OperandDouble(Args[1]))); });
    return;
  }
  TDecimal X, Y;
  if (!DecimalOperand(Ctx, Args[0], X) || !DecimalOperand(Ctx, Args[1], Y))
    return;
  Guarded(Ctx, [&] { ResultNumber(Ctx, OnNumbers(X, Y)); });
}

// MOD(m, n): m - n * TRUNC(m / n), with the sign of m; m when n is 0.
static void ModFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumbersResult(
      Ctx, Args,
      [](const TDecimal& M, const TDecimal& N) {
        if (N.IsZero())
          return M;
        const TDecimal Q = RoundDecimal(DivideDecimals(M, N), 0, /*Round=*/false);
        return SubtractDecimals(M, MultiplyDecimals(N, Q));
      },
      [](double M, double N) { return N == 0 ? M : std::fmod(M, N); });
}

// POWER(m, n): exact for an integer n (2 ** 100 has all its 31 digits),
// through doubles otherwise; a negative m with a fractional n is
// ORA-01428.
static void PowerFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  NumbersResult(
      Ctx, Args,
      [](const TDecimal& M, const TDecimal& N) {
        const TDecimal Whole = RoundDecimal(N, 0, /*Round=*/false);
        if (CompareDecimals(Whole, N) == 0 && (Whole.IsZero() || LeadingPower(Whole) < 6)) {
          int64_t E = 0;
          for (char C : Whole.Digits)
            E = E * 10 + (C - '0');
          for (int I = 0; I < Whole.Exponent; ++I)
            E *= 10;
          TDecimal Result = DecimalOfInteger(1), Base = M;
          for (int64_t K = E; K > 0; K >>= 1) {
            if (K & 1)
              Result = NumberPrecision(MultiplyDecimals(Result, Base));
            if (K > 1)
              Base = NumberPrecision(MultiplyDecimals(Base, Base));
          }
          if (!Whole.Negative)
            return Result;
          if (Result.IsZero())
            ThrowOra(1476, "divisor is equal to zero");
          return DivideDecimals(DecimalOfInteger(1), Result);
        }
        if (M.Negative)
          ThrowOra(1428, "argument '" + DecimalText(N) + "' is out of range");
        return DecimalOfReal(std::pow(std::strtod(DecimalText(M).c_str(), nullptr),
                                      std::strtod(DecimalText(N).c_str(), nullptr)));
      },
      [](double M, double N) { return std::pow(M, N); });
}

// SQRT, EXP, LN and LOG(base, n): through doubles, to a double's digits.
static void MathFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  const std::string Name = static_cast<const char*>(sqlite3_user_data(Ctx));
  auto Compute = [&](double X, double Y) {
    if (Name == "sqrt") {
      if (X < 0)
        ThrowOra(1428, "argument '" + std::to_string(X) + "' is out of range");
      return std::sqrt(X);
    }
    if (Name == "exp")
      return std::exp(X);
    if (X <= 0 || (Count == 2 && (Y <= 0 || X == 1)))
      ThrowOra(1428, "argument '" + std::to_string(X) + "' is out of range");
    return Count == 2 ? std::log(Y) / std::log(X) : std::log(X);
  };
  if (Count == 2) {
    NumbersResult(
        Ctx, Args,
        [&](const TDecimal& M, const TDecimal& N) {
          return DecimalOfReal(Compute(std::strtod(DecimalText(M).c_str(), nullptr),
                                       std::strtod(DecimalText(N).c_str(), nullptr)));
        },
        Compute);
    return;
  }
  NumberResult(
      Ctx, Args[0],
      [&](const TDecimal& D) {
        return DecimalOfReal(Compute(std::strtod(DecimalText(D).c_str(), nullptr), 0));
      },
      [&](double X) { return Compute(X, 0); });
}

// The fixed part (16 bytes: length, version, the BFILE and initialised
// flags, this server's mark) and the two names, each a 16-bit big-endian
// length and the text.
std::string BfileLocator(const std::string& Dir, const std::string& Name) {
  std::string Loc(16, '\0');
  Loc[3] = 1;
  Loc[4] = 0x08;
  Loc[5] = 0x08;
  Loc.replace(8, 4, "bfil");
  for (const std::string* T : {&Dir, &Name}) {
    Loc.push_back(static_cast<char>(T->size() >> 8));
    Loc.push_back(static_cast<char>(T->size() & 0xFF));
    Loc += *T;
  }
  Loc[0] = static_cast<char>((Loc.size() - 2) >> 8);
  Loc[1] = static_cast<char>((Loc.size() - 2) & 0xFF);
  return Loc;
}

bool IsBfileLocator(const std::string& Bytes) {
  return Bytes.size() >= 20 && Bytes[4] == 0x08 && Bytes.compare(8, 4, "bfil") == 0;
}

// bfilename(dir, name): the BFILE locator, stored as a blob.
static void BfileNameFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (NullResult(Ctx, 2, Args))
    return;
  auto Text = [&](int I) {
    return std::string(reinterpret_cast<const char*>(sqlite3_value_text(Args[I])),
                       static_cast<size_t>(sqlite3_value_bytes(Args[I])));
  };
  const std::string Dir = Text(0), Name = Text(1);
  if (Dir.size() > 128 || Name.size() > 255) {
    sqlite3_result_error(Ctx, "ORA-22298: length of directory alias name or file name too long",
                         -1);
    return;
  }
  const std::string Loc = BfileLocator(Dir, Name);
  sqlite3_result_blob64(Ctx, Loc.data(), Loc.size(), SQLITE_TRANSIENT);
}

void RegisterFunctions(sqlite3* Db, TOraDatabase& Owner, const std::string* BaseDir) {
  sqlite3_create_function(Db, "readfile", 1, SQLITE_UTF8, const_cast<std::string*>(BaseDir),
                          ReadFileFunction, nullptr, nullptr);
  const int Pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(Db, "hextoraw", 1, Pure, nullptr, HexToRawFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "bfilename", 2, Pure, nullptr, BfileNameFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "rawtohex", 1, Pure, nullptr, RawToHexFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraadd", 2, Pure, nullptr, AddFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "orasub", 2, Pure, nullptr, SubtractFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraround", 2, Pure, nullptr, RoundFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oradiv", 2, Pure, nullptr, DivideFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oramul", 2, Pure, nullptr, MultiplyFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraneg", 1, Pure, nullptr, NegateFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oralimit", 2, Pure, nullptr, LimitFunction, nullptr, nullptr);
  static int Average = 1;
  sqlite3_create_window_function(Db, "sum", 1, Pure, nullptr, SumStep, SumFinal, SumValue,
                                 SumInverse, nullptr);
  sqlite3_create_window_function(Db, "avg", 1, Pure, &Average, SumStep, SumFinal, SumValue,
                                 SumInverse, nullptr);
  // Of the session: the values' text follows its NLS formats.
  sqlite3_create_function(Db, "orarownum", 1, SQLITE_UTF8, nullptr, RowNumber, nullptr, nullptr);
  sqlite3_create_window_function(Db, "oralistagg", -1, SQLITE_UTF8, &Owner, ListAggStep,
                                 ListAggFinal, ListAggValue, ListAggInverse, nullptr);
  for (int Args : {0, 1})
    sqlite3_create_window_function(Db, "oracount", Args, Pure, nullptr, CountStep, CountValue,
                                   CountValue, CountInverse, nullptr);
  // Reads the session's NLS formats.
  sqlite3_create_function(Db, "oraconcat", -1, SQLITE_UTF8, &Owner, ConcatFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "oraconcatlimit", 1, Pure, nullptr, ConcatLimitFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "oracheck", 6, Pure, &Owner, CheckFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "upper", 1, Pure, &UpperMarker, CaseFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "lower", 1, Pure, nullptr, CaseFunction, nullptr, nullptr);
  static int On = 1;
  struct TFunction {
    const char* Name;
    int Args; // -1: any count
    void (*Fn)(sqlite3_context*, int, sqlite3_value**);
    void* Data;
  };
  const TFunction Functions[] = {
      {"to_char", 1, ToCharFunction, &Owner},
      {"to_char", 2, ToCharFunction, &Owner},
      {"to_date", 1, ToDateFunction, &Owner},
      {"to_date", 2, ToDateFunction, &Owner},
      {"to_timestamp", 1, ToTimestampFunction, &Owner},
      {"to_timestamp", 2, ToTimestampFunction, &Owner},
      {"to_timestamp_tz", 1, ToTimestampTzFunction, &Owner},
      {"to_timestamp_tz", 2, ToTimestampTzFunction, &Owner},
      {"oraattz", 2, AtTimeZoneFunction, &Owner},
      {"to_number", 1, ToNumberFunction, &Owner},
      {"to_number", 2, ToNumberFunction, &Owner},
      {"add_months", 2, AddMonthsFunction, nullptr},
      {"last_day", 1, LastDayFunction, nullptr},
      {"months_between", 2, MonthsBetweenFunction, nullptr},
      {"trunc", 1, TruncRoundFunction, nullptr},
      {"trunc", 2, TruncRoundFunction, nullptr},
      {"round", 1, TruncRoundFunction, &On},
      {"round", 2, TruncRoundFunction, &On},
      {"nvl2", 3, Nvl2Function, nullptr},
      {"lpad", 2, PadFunction, &On},
      {"lpad", 3, PadFunction, &On},
      {"rpad", 2, PadFunction, nullptr},
      {"rpad", 3, PadFunction, nullptr},
      {"initcap", 1, InitCapFunction, nullptr},

      {"orainstr", 2, InstrFunction, nullptr},
      {"orainstr", 3, InstrFunction, nullptr},
      {"orainstr", 4, InstrFunction, nullptr},
      {"substr", 2, SubstrFunction, nullptr},
      {"substr", 3, SubstrFunction, nullptr},
      {"oraextract", 2, ExtractFunction, nullptr},
      {"dump", 1, DumpFunction, nullptr},
      {"lengthb", 1, LengthbFunction, nullptr},
      {"to_clob", 1, CastFunction, nullptr},
      {"to_nclob", 1, CastFunction, nullptr},
      {"to_blob", 1, CastFunction, &On},
      {"xmltype", 1, XmlTypeFunction, nullptr},
      {"utl_raw_cast_to_raw", 1, CastFunction, &On},
      {"utl_raw_cast_to_varchar2", 1, CastFunction, nullptr},
      {"dbms_lob_substr", 1, LobSubstrFunction, nullptr},
      {"dbms_lob_substr", 2, LobSubstrFunction, nullptr},
      {"dbms_lob_substr", 3, LobSubstrFunction, nullptr},
      {"dbms_lob_compare", 2, LobCompareFunction, nullptr},
      {"dbms_lob_compare", 3, LobCompareFunction, nullptr},
      {"dbms_lob_compare", 4, LobCompareFunction, nullptr},
      {"dbms_lob_compare", 5, LobCompareFunction, nullptr},
      {"utl_raw_cast_from_number", 1, RawFromNumberFunction, nullptr},
      {"utl_raw_cast_to_number", 1, RawToNumberFunction, nullptr},
      {"utl_raw_concat", -1, RawConcatFunction, nullptr},
      {"utl_raw_cast_from_binary_double", 1, RawFromDoubleFunction, nullptr},
      {"utl_raw_cast_from_binary_double", 2, RawFromDoubleFunction, nullptr},
      {"utl_raw_cast_from_binary_float", 1, RawFromDoubleFunction, const_cast<char*>("F")},
      {"utl_raw_cast_from_binary_float", 2, RawFromDoubleFunction, const_cast<char*>("F")},
      {"utl_raw_cast_from_binary_integer", 1, RawFromDoubleFunction, const_cast<char*>("I")},
      {"utl_raw_cast_from_binary_integer", 2, RawFromDoubleFunction, const_cast<char*>("I")},
      {"utl_raw_cast_to_binary_double", 1, RawToDoubleFunction, nullptr},
      {"utl_raw_cast_to_binary_double", 2, RawToDoubleFunction, nullptr},
      {"oraname", 1, NameFunction, nullptr},
      {"oradefault", 1, DefaultFunction, nullptr},
      {"oratrim", 3, TrimFunction, nullptr},
      {"ltrim", 1, SideTrimFunction, &On},
      {"ltrim", 2, SideTrimFunction, &On},
      {"rtrim", 1, SideTrimFunction, nullptr},
      {"rtrim", 2, SideTrimFunction, nullptr},
      {"replace", 2, ReplaceFunction, nullptr},
      {"replace", 3, ReplaceFunction, nullptr},
      {"translate", 3, TranslateFunction, nullptr},
      {"chr", 1, ChrFunction, nullptr},
      {"ora_rowid", 1, RowIdFunction, nullptr},
      {"nls_charset_id", 1, CharsetIdFunction, nullptr},
      {"oracoltype", 2, ColumnTypeFunction, nullptr},
      {"oraaltertable", 4, AlterTableFunction, nullptr},
      {"oraconstraint", 3, ConstraintFunction, nullptr},
      {"orachecks", 1, ChecksFunction, nullptr},
      {"oratypeoid", 1, TypeOidFunction, nullptr},
      {"oradate", 1, LiteralFunction, nullptr},
      {"diutil_int_to_bool", 1, BooleanFunction, &On},
      {"diutil_bool_to_int", 1, BooleanFunction, nullptr},
      {"to_dsinterval", 1, DayIntervalFunction, nullptr},
      {"to_yminterval", 1, MonthIntervalFunction, nullptr},
      {"numtodsinterval", 2, NumToDsIntervalFunction, nullptr},
      {"numtoyminterval", 2, NumToYmIntervalFunction, nullptr},
      {"oratimestamp", 1, LiteralFunction, nullptr},
      {"oratimestamptz", 1, LiteralFunction, nullptr},
      {"oranum", 1, NumberFunction, nullptr},
      {"orarangekey", 1, RangeKeyFunction, nullptr},
      {"oraint", 1, IntFunction, nullptr},
      {"abs", 1, AbsFunction, nullptr},
      {"sign", 1, SignFunction, nullptr},
      {"ceil", 1, CeilFloorFunction, &On},
      {"floor", 1, CeilFloorFunction, nullptr},
      {"mod", 2, ModFunction, nullptr},
      {"power", 2, PowerFunction, nullptr},
      {"sqrt", 1, MathFunction, const_cast<char*>("sqrt")},
      {"exp", 1, MathFunction, const_cast<char*>("exp")},
      {"ln", 1, MathFunction, const_cast<char*>("ln")},
      {"log", 2, MathFunction, const_cast<char*>("log")},
  };
  for (const TFunction& F : Functions)
    sqlite3_create_function(Db, F.Name, F.Args, Pure, F.Data, F.Fn, nullptr, nullptr);
  // Of the session: not deterministic.
  sqlite3_create_function(Db, "sys_context", 2, SQLITE_UTF8, &Owner, SysContextFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "orasequence", 2, SQLITE_UTF8, &Owner, SequenceFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "orasequence", 3, SQLITE_UTF8, &Owner, SequenceFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "oranls", 1, SQLITE_UTF8, &Owner, NlsFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "concat", 2, SQLITE_UTF8, &Owner, ConcatFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "decode", -1, SQLITE_UTF8, &Owner, DecodeFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oradecodetext", -1, SQLITE_UTF8, &Owner, DecodeTextFunction, nullptr,
                          nullptr);
  // LENGTH of a date: its text by the session's NLS format.
  sqlite3_create_function(Db, "oralength", 1, SQLITE_UTF8, &Owner, LengthFunction, nullptr,
                          nullptr);
  // Reads the session's NLS formats.
  sqlite3_create_function(Db, "oracolumn", 4, SQLITE_UTF8, &Owner, ColumnFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "orauser", 0, SQLITE_UTF8, &Owner, UserFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraopencursor", 1, SQLITE_UTF8, &Owner, OpenCursorFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "orauid", 0, SQLITE_UTF8, &Owner, UidFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oralocaltxid", -1, SQLITE_UTF8, &Owner, LocalTransactionIdFunction,
                          nullptr, nullptr);
  sqlite3_create_function(Db, "oratemplobs", 0, SQLITE_UTF8, &Owner, TemporaryLobsFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "oraensure", 3, SQLITE_UTF8, nullptr, EnsureFunction, nullptr,
                          nullptr);
  sqlite3_create_function(Db, "orasinglerow", 1, SQLITE_UTF8, nullptr, SingleRowFunction, nullptr,
                          nullptr);
}

} // namespace renovo::oraserver
