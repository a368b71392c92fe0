// testing/oraserver/OraFunctions.cpp - the SQL functions that give SQLite
// Oracle's operators and functions: ||, /, + and - as Oracle computes them,
// the column checks, and Oracle's built-in functions the translation leaves
// by name.
#include "testing/oraserver/OraFunctions.h"

#include "rtl/SysUtils.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/TtcBuffer.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace renovo::oraserver {

static int UpperMarker = 1;

// HEXTORAW(text): the bytes of hex text (an odd count of digits reads with a
// leading zero); NULL for NULL or empty text.
static void HexToRawFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Text = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  const size_t N = Text ? static_cast<size_t>(sqlite3_value_bytes(Args[0])) : 0;
  if (N == 0) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Bytes;
  if (!HexDecode((N % 2 ? "0" : "") + std::string(Text, N), Bytes)) {
    sqlite3_result_error(Ctx, "invalid hex number", -1);
    return;
  }
  sqlite3_result_blob64(Ctx, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
}

// RAWTOHEX(raw): upper-case hex text.
static void RawToHexFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  const auto* Raw = static_cast<const char*>(sqlite3_value_blob(Args[0]));
  const std::string Hex =
      HexUpper(std::string(Raw ? Raw : "", static_cast<size_t>(sqlite3_value_bytes(Args[0]))));
  sqlite3_result_text64(Ctx, Hex.data(), Hex.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

static void ResultOraError(sqlite3_context* Ctx, int Number, const char* Text) {
  char Buf[160];
  snprintf(Buf, sizeof Buf, "ORA-%05d: %s", Number, Text);
  sqlite3_result_error(Ctx, Buf, -1);
}

// The stored date text "YYYY-MM-DD[ HH:MM:SS[.f]]" as seconds since
// 1970-01-01 (with fraction); false for other text.
static bool DateTextSeconds(const unsigned char* T, int N, double& Seconds) {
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
  // Days from the civil date (proleptic Gregorian).
  const int Yr = Y - (Mo <= 2);
  const int Era = (Yr >= 0 ? Yr : Yr - 399) / 400;
  const int Yoe = Yr - Era * 400;
  const int Doy = (153 * (Mo + (Mo > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  const int64_t Days = static_cast<int64_t>(Era) * 146097 + Doe - 719468;
  Seconds = static_cast<double>(Days) * 86400 + H * 3600 + Mi * 60 + S + Fraction;
  return true;
}

static bool ValueDate(sqlite3_value* V, double& Seconds) {
  if (sqlite3_value_type(V) != SQLITE_TEXT)
    return false;
  return DateTextSeconds(sqlite3_value_text(V), sqlite3_value_bytes(V), Seconds);
}

static void ResultDate(sqlite3_context* Ctx, double Seconds) {
  const int64_t Whole = static_cast<int64_t>(std::llround(Seconds));
  int64_t Days = Whole >= 0 ? Whole / 86400 : -((-Whole + 86399) / 86400);
  const int64_t Sod = Whole - Days * 86400;
  // Civil date from days (proleptic Gregorian).
  Days += 719468;
  const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const int64_t Doe = Days - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
  const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
  const int64_t Y = Yoe + Era * 400 + (M <= 2);
  if (Y < -4712 || Y > 9999) {
    ResultOraError(Ctx, 1841, "(full) year must be between -4713 and +9999, and not be 0");
    return;
  }
  char Buf[48];
  snprintf(Buf, sizeof Buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(Y),
           static_cast<int>(M), static_cast<int>(D), static_cast<int>(Sod / 3600),
           static_cast<int>(Sod / 60 % 60), static_cast<int>(Sod % 60));
  sqlite3_result_text(Ctx, Buf, -1, SQLITE_TRANSIENT);
}

bool DecimalText(const void* Data, int Size, std::string* Text) {
  const auto* P = static_cast<const char*>(Data);
  if (!P || Size <= static_cast<int>(DecimalMarkerSize) ||
      std::memcmp(P, DecimalMarker, DecimalMarkerSize) != 0)
    return false;
  if (Text)
    Text->assign(P + DecimalMarkerSize, static_cast<size_t>(Size) - DecimalMarkerSize);
  return true;
}

static bool ValueDecimal(sqlite3_value* V, std::string* Text = nullptr) {
  return sqlite3_value_type(V) == SQLITE_BLOB &&
         DecimalText(sqlite3_value_blob(V), sqlite3_value_bytes(V), Text);
}

// The numeric type of an operand as Oracle converts it; false (and
// ORA-01722 set) for text that is no number. A decimal counts as a double.
static bool NumericOperand(sqlite3_context* Ctx, sqlite3_value* V, int& Type) {
  if (ValueDecimal(V)) {
    Type = SQLITE_FLOAT;
    return true;
  }
  Type = sqlite3_value_numeric_type(V);
  if (Type == SQLITE_INTEGER || Type == SQLITE_FLOAT)
    return true;
  ResultOraError(Ctx, 1722, "invalid number");
  return false;
}

// An operand's value as a double (decimals by their text).
static double OperandDouble(sqlite3_value* V) {
  std::string Text;
  if (ValueDecimal(V, &Text))
    return std::strtod(Text.c_str(), nullptr);
  return sqlite3_value_double(V);
}

static void AddOrSubtract(sqlite3_context* Ctx, sqlite3_value** Args, bool Subtract) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL || sqlite3_value_type(Args[1]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  double D0 = 0, D1 = 0;
  const bool Date0 = ValueDate(Args[0], D0);
  const bool Date1 = ValueDate(Args[1], D1);
  int T0 = 0, T1 = 0;
  if (Date0 && Date1) {
    if (!Subtract) {
      ResultOraError(Ctx, 975, "date + date not allowed");
      return;
    }
    sqlite3_result_double(Ctx, (D0 - D1) / 86400); // days
    return;
  }
  if (Date0 || Date1) {
    sqlite3_value* Number = Date0 ? Args[1] : Args[0];
    if (Date1 && Subtract) {
      ResultOraError(Ctx, 932, "inconsistent datatypes: expected DATE got NUMBER");
      return;
    }
    if (!NumericOperand(Ctx, Number, T0))
      return;
    const double Days = OperandDouble(Number);
    ResultDate(Ctx, (Date0 ? D0 : D1) + (Subtract ? -Days : Days) * 86400);
    return;
  }
  if (!NumericOperand(Ctx, Args[0], T0) || !NumericOperand(Ctx, Args[1], T1))
    return;
  if (T0 == SQLITE_INTEGER && T1 == SQLITE_INTEGER) {
    const int64_t A = sqlite3_value_int64(Args[0]);
    const int64_t B = sqlite3_value_int64(Args[1]);
    int64_t R = 0;
    if (!(Subtract ? __builtin_sub_overflow(A, B, &R) : __builtin_add_overflow(A, B, &R))) {
      sqlite3_result_int64(Ctx, R);
      return;
    }
  }
  const double A = OperandDouble(Args[0]);
  const double B = OperandDouble(Args[1]);
  sqlite3_result_double(Ctx, Subtract ? A - B : A + B);
}

static void AddFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  AddOrSubtract(Ctx, Args, false);
}

static void SubtractFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  AddOrSubtract(Ctx, Args, true);
}

// Decimal division: 7 / 2 is 3.5; a zero divisor is ORA-01476.
static void DivideFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL || sqlite3_value_type(Args[1]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  int T0 = 0, T1 = 0;
  if (!NumericOperand(Ctx, Args[0], T0) || !NumericOperand(Ctx, Args[1], T1))
    return;
  const double B = OperandDouble(Args[1]);
  if (B == 0) {
    ResultOraError(Ctx, 1476, "divisor is equal to zero");
    return;
  }
  if (T0 == SQLITE_INTEGER && T1 == SQLITE_INTEGER) {
    const int64_t X = sqlite3_value_int64(Args[0]);
    const int64_t Y = sqlite3_value_int64(Args[1]);
    if (Y != -1 && X % Y == 0) {
      sqlite3_result_int64(Ctx, X / Y);
      return;
    }
  }
  sqlite3_result_double(Ctx, OperandDouble(Args[0]) / B);
}

// oraround(value, scale): the value rounded half away from zero to the
// scale; an integer (scale 0 or more) and a decimal with no more decimals
// than the scale come back as they are.
static void RoundFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_value* V = Args[0];
  const int64_t Scale = sqlite3_value_int64(Args[1]);
  std::string Text;
  if (ValueDecimal(V, &Text)) {
    const size_t Point = Text.find('.');
    if (Point == std::string::npos || static_cast<int64_t>(Text.size() - Point - 1) <= Scale) {
      sqlite3_result_value(Ctx, V);
      return;
    }
  }
  int Type = 0;
  if (sqlite3_value_type(V) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  if (!NumericOperand(Ctx, V, Type))
    return;
  if (Type == SQLITE_INTEGER && Scale >= 0) {
    sqlite3_result_int64(Ctx, sqlite3_value_int64(V));
    return;
  }
  const double Factor = std::pow(10.0, static_cast<double>(Scale));
  const double X = OperandDouble(V);
  const double R = std::round(X * Factor) / Factor;
  if (Scale <= 0 && std::fabs(R) < 9.2e18)
    sqlite3_result_int64(Ctx, static_cast<int64_t>(R));
  else
    sqlite3_result_double(Ctx, R);
}

// Concatenation in which NULL is the empty string, and the empty result NULL.
static void ConcatFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  std::string R;
  for (int I = 0; I < Count; ++I) {
    if (sqlite3_value_type(Args[I]) == SQLITE_NULL)
      continue;
    std::string Decimal;
    if (ValueDecimal(Args[I], &Decimal)) {
      R += Decimal;
      continue;
    }
    const auto* T = reinterpret_cast<const char*>(sqlite3_value_text(Args[I]));
    if (T)
      R.append(T, static_cast<size_t>(sqlite3_value_bytes(Args[I])));
  }
  if (R.empty())
    sqlite3_result_null(Ctx);
  else
    sqlite3_result_text64(Ctx, R.data(), R.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// UPPER and LOWER of every letter, not only a to z.
static void CaseFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  const auto* T = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  const std::string Text(T ? T : "", static_cast<size_t>(sqlite3_value_bytes(Args[0])));
  const String U = Utf8ToString(Text);
  const std::string R = StringToUtf8(sqlite3_user_data(Ctx) ? AnsiUpperCase(U) : AnsiLowerCase(U));
  sqlite3_result_text64(Ctx, R.data(), R.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// oracheck(value, kind, precision or length, scale, table, column): true, or
// Oracle's error for a value its column cannot hold. Kinds: N NUMBER(p,s)
// (p -1: no precision), B text of at most p bytes, C of at most p characters,
// R raw of at most p bytes, D a date in the stored text form.
static void CheckFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  sqlite3_value* V = Args[0];
  if (sqlite3_value_type(V) == SQLITE_NULL) {
    sqlite3_result_int(Ctx, 1);
    return;
  }
  const auto* KindText = reinterpret_cast<const char*>(sqlite3_value_text(Args[1]));
  const char Kind = KindText ? KindText[0] : 'N';
  const int64_t P = sqlite3_value_int64(Args[2]);
  const int64_t S = sqlite3_value_int64(Args[3]);
  if (Kind == 'N') {
    int Type = 0;
    if (!NumericOperand(Ctx, V, Type))
      return;
    const double X = std::fabs(OperandDouble(V));
    if (X >= 1e126) {
      ResultOraError(Ctx, 1426, "numeric overflow");
      return;
    }
    if (P > 0) {
      const double Scale = std::pow(10.0, static_cast<double>(S));
      const double Rounded = std::round(X * Scale) / Scale;
      if (Rounded >= std::pow(10.0, static_cast<double>(P - S))) {
        ResultOraError(Ctx, 1438, "value larger than specified precision allowed for this column");
        return;
      }
    }
  } else if (Kind == 'D') {
    double Seconds = 0;
    if (sqlite3_value_type(V) != SQLITE_TEXT) {
      ResultOraError(Ctx, 932, "inconsistent datatypes: expected DATE got NUMBER");
      return;
    }
    if (!ValueDate(V, Seconds)) {
      ResultOraError(Ctx, 1861, "literal does not match format string");
      return;
    }
  } else {
    const auto* T = static_cast<const unsigned char*>(
        Kind == 'R' ? sqlite3_value_blob(V) : static_cast<const void*>(sqlite3_value_text(V)));
    const int Bytes = sqlite3_value_bytes(V);
    int64_t Length = Bytes;
    if (Kind == 'C' && T) {
      Length = 0;
      for (int I = 0; I < Bytes; ++I)
        Length += (T[I] & 0xC0) != 0x80;
    }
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

void RegisterFunctions(sqlite3* Db, TOraDatabase& Owner, const std::string* BaseDir) {
  sqlite3_create_function(Db, "readfile", 1, SQLITE_UTF8, const_cast<std::string*>(BaseDir),
                          ReadFileFunction, nullptr, nullptr);
  const int Pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(Db, "hextoraw", 1, Pure, nullptr, HexToRawFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "rawtohex", 1, Pure, nullptr, RawToHexFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraadd", 2, Pure, nullptr, AddFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "orasub", 2, Pure, nullptr, SubtractFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraround", 2, Pure, nullptr, RoundFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oradiv", 2, Pure, nullptr, DivideFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oraconcat", -1, Pure, nullptr, ConcatFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "oracheck", 6, Pure, &Owner, CheckFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "upper", 1, Pure, &UpperMarker, CaseFunction, nullptr, nullptr);
  sqlite3_create_function(Db, "lower", 1, Pure, nullptr, CaseFunction, nullptr, nullptr);
}

} // namespace renovo::oraserver
