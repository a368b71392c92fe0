// testing/oraserver/OraDecimal.cpp - decimal arithmetic on digit strings.
// Operands of NUMBER arithmetic have at most 40 significant digits, so
// schoolbook addition, multiplication and long division are quick enough.
#include "testing/oraserver/OraDecimal.h"

#include "oracle/client/OraNumberUni.h"
#include "rtl/SysUtils.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace renovo::oraserver {

// Beyond these a value is no NUMBER (1E126 and up overflows, below 1E-130
// is zero); parsing stops there instead of building huge digit strings.
static constexpr int MaxPower = 125;
static constexpr int MinPower = -130;
// Significant digits a quotient is computed to: two past the 40 a NUMBER
// can keep, so that the rounding digit is exact.
static constexpr int QuotientDigits = 42;

// Drops leading and trailing zeros (the trailing ones into the exponent).
static void Normalize(TDecimal& D) {
  const size_t First = D.Digits.find_first_not_of('0');
  if (First == std::string::npos) {
    D = TDecimal();
    return;
  }
  D.Digits.erase(0, First);
  const size_t Last = D.Digits.find_last_not_of('0');
  D.Exponent += static_cast<int>(D.Digits.size() - Last - 1);
  D.Digits.resize(Last + 1);
}

int LeadingPower(const TDecimal& D) {
  return D.Exponent + static_cast<int>(D.Digits.size()) - 1;
}

[[noreturn]] static void Overflow() {
  ThrowOra(1426, "numeric overflow");
}

bool ParseDecimal(std::string_view Text, TDecimal& D) {
  D = TDecimal();
  size_t P = 0;
  auto Blank = [&] {
    while (P < Text.size() && std::isspace(static_cast<unsigned char>(Text[P])))
      ++P;
  };
  auto Digit = [&] { return P < Text.size() && std::isdigit(static_cast<unsigned char>(Text[P])); };
  Blank();
  if (P < Text.size() && (Text[P] == '+' || Text[P] == '-'))
    D.Negative = Text[P++] == '-';
  bool Any = false;
  while (Digit()) {
    D.Digits.push_back(Text[P++]);
    Any = true;
  }
  if (P < Text.size() && Text[P] == '.') {
    ++P;
    while (Digit()) {
      D.Digits.push_back(Text[P++]);
      --D.Exponent;
      Any = true;
    }
  }
  if (!Any)
    return false;
  if (P < Text.size() && (Text[P] == 'e' || Text[P] == 'E')) {
    ++P;
    bool Minus = false;
    if (P < Text.size() && (Text[P] == '+' || Text[P] == '-'))
      Minus = Text[P++] == '-';
    if (!Digit())
      return false;
    long E = 0;
    while (Digit()) {
      E = std::min(E * 10 + (Text[P++] - '0'), 100000L);
    }
    D.Exponent += static_cast<int>(Minus ? -E : E);
  }
  Blank();
  if (P != Text.size())
    return false;
  const bool Negative = D.Negative;
  Normalize(D);
  if (D.IsZero())
    return true;
  D.Negative = Negative;
  // Out of a NUMBER's range either way: the caller's rounding settles it
  // without digit strings of that length.
  if (LeadingPower(D) > MaxPower + 1)
    D.Exponent = MaxPower + 2 - static_cast<int>(D.Digits.size());
  else if (LeadingPower(D) < MinPower - 2)
    D = TDecimal();
  return true;
}

TDecimal DecimalOfInteger(int64_t V) {
  TDecimal D;
  D.Negative = V < 0;
  const uint64_t Magnitude = V < 0 ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  D.Digits = std::to_string(Magnitude);
  Normalize(D);
  D.Negative = V < 0 && !D.IsZero();
  return D;
}

TDecimal DecimalOfReal(double V) {
  if (std::isnan(V))
    ThrowOra(1722, "invalid number");
  if (std::isinf(V))
    Overflow();
  uint8_t Bytes[TOCINumber::MaxLength];
  int Length = 0;
  try {
    Length = TOCINumber::FromReal(V, 8, Bytes);
  } catch (const Exception&) {
    Overflow();
  }
  TDecimal D;
  ParseDecimal(StringToUtf8(TOCINumber::ToString(Bytes, Length)), D);
  return D;
}

TDecimal DecimalOf(const TSqlValue& V) {
  TDecimal D;
  switch (V.Kind) {
  case TSqlValue::vkInteger:
    return DecimalOfInteger(V.Int);
  case TSqlValue::vkReal:
    return DecimalOfReal(V.Real);
  case TSqlValue::vkBlob:
    ThrowOra(932, "inconsistent datatypes: expected NUMBER got BINARY");
  case TSqlValue::vkNull:
    return D;
  default:
    if (!ParseDecimal(V.Bytes, D))
      ThrowOra(1722, "invalid number");
    return D;
  }
}

// ---------------------------------------------------------------------------
// Magnitudes: digit strings without leading zeros ("" is zero).

static int CompareMagnitudes(const std::string& A, const std::string& B) {
  if (A.size() != B.size())
    return A.size() < B.size() ? -1 : 1;
  const int C = A.compare(B);
  return C < 0 ? -1 : C > 0 ? 1 : 0;
}

static std::string StripLeading(std::string S) {
  const size_t First = S.find_first_not_of('0');
  S.erase(0, First == std::string::npos ? S.size() : First);
  return S;
}

static std::string AddMagnitudes(const std::string& A, const std::string& B) {
  std::string R(std::max(A.size(), B.size()) + 1, '0');
  int Carry = 0;
  for (size_t I = 0; I < R.size(); ++I) {
    const int X = I < A.size() ? A[A.size() - 1 - I] - '0' : 0;
    const int Y = I < B.size() ? B[B.size() - 1 - I] - '0' : 0;
    const int S = X + Y + Carry;
    R[R.size() - 1 - I] = static_cast<char>('0' + S % 10);
    Carry = S / 10;
  }
  return StripLeading(std::move(R));
}

// A - B for A >= B.
static std::string SubtractMagnitudes(const std::string& A, const std::string& B) {
  std::string R(A.size(), '0');
  int Borrow = 0;
  for (size_t I = 0; I < A.size(); ++I) {
    int S = (A[A.size() - 1 - I] - '0') - Borrow - (I < B.size() ? B[B.size() - 1 - I] - '0' : 0);
    Borrow = S < 0;
    if (S < 0)
      S += 10;
    R[R.size() - 1 - I] = static_cast<char>('0' + S);
  }
  return StripLeading(std::move(R));
}

// Both operands' digits on the smaller of their exponents.
static void Align(const TDecimal& A, const TDecimal& B, std::string& X, std::string& Y,
                  int& Exponent) {
  Exponent = std::min(A.Exponent, B.Exponent);
  X = A.Digits + std::string(static_cast<size_t>(A.Exponent - Exponent), '0');
  Y = B.Digits + std::string(static_cast<size_t>(B.Exponent - Exponent), '0');
}

TDecimal AddDecimals(const TDecimal& A, const TDecimal& B) {
  if (A.IsZero())
    return B;
  if (B.IsZero())
    return A;
  TDecimal R;
  std::string X, Y;
  Align(A, B, X, Y, R.Exponent);
  if (A.Negative == B.Negative) {
    R.Digits = AddMagnitudes(X, Y);
    R.Negative = A.Negative;
  } else if (CompareMagnitudes(X, Y) >= 0) {
    R.Digits = SubtractMagnitudes(X, Y);
    R.Negative = A.Negative;
  } else {
    R.Digits = SubtractMagnitudes(Y, X);
    R.Negative = B.Negative;
  }
  const bool Negative = R.Negative;
  Normalize(R);
  R.Negative = Negative && !R.IsZero();
  return R;
}

TDecimal SubtractDecimals(const TDecimal& A, const TDecimal& B) {
  TDecimal Negated = B;
  Negated.Negative = !B.Negative && !B.IsZero();
  return AddDecimals(A, Negated);
}

TDecimal MultiplyDecimals(const TDecimal& A, const TDecimal& B) {
  if (A.IsZero() || B.IsZero())
    return {};
  std::vector<int> Sum(A.Digits.size() + B.Digits.size(), 0);
  for (size_t I = A.Digits.size(); I-- > 0;)
    for (size_t J = B.Digits.size(); J-- > 0;)
      Sum[I + J + 1] += (A.Digits[I] - '0') * (B.Digits[J] - '0');
  for (size_t K = Sum.size(); K-- > 1;) {
    Sum[K - 1] += Sum[K] / 10;
    Sum[K] %= 10;
  }
  TDecimal R;
  for (int D : Sum)
    R.Digits.push_back(static_cast<char>('0' + D));
  R.Exponent = A.Exponent + B.Exponent;
  Normalize(R);
  R.Negative = A.Negative != B.Negative;
  return R;
}

TDecimal DivideDecimals(const TDecimal& A, const TDecimal& B) {
  if (A.IsZero())
    return {};
  // Long division of A's digits, extended by zeros, by B's.
  std::string Rest;
  TDecimal Q;
  size_t Next = 0;
  int Significant = 0;
  int Exponent = A.Exponent + static_cast<int>(A.Digits.size()) - B.Exponent;
  while (Significant < QuotientDigits) {
    Rest.push_back(Next < A.Digits.size() ? A.Digits[Next] : '0');
    Rest = StripLeading(std::move(Rest));
    ++Next;
    --Exponent;
    char Digit = '0';
    while (CompareMagnitudes(Rest, B.Digits) >= 0) {
      Rest = SubtractMagnitudes(Rest, B.Digits);
      ++Digit;
    }
    if (Digit != '0' || !Q.Digits.empty()) {
      Q.Digits.push_back(Digit);
      ++Significant;
    }
    if (Rest.empty() && Next >= A.Digits.size())
      break;
  }
  // The last digit taken stands for 10^Exponent.
  Q.Exponent = Exponent;
  Normalize(Q);
  Q.Negative = A.Negative != B.Negative && !Q.IsZero();
  return Q;
}

int CompareDecimals(const TDecimal& A, const TDecimal& B) {
  const TDecimal D = SubtractDecimals(A, B);
  return D.IsZero() ? 0 : D.Negative ? -1 : 1;
}

TDecimal RoundDecimal(const TDecimal& D, int Scale, bool Round) {
  if (D.IsZero())
    return D;
  // Digits below 10^-Scale go.
  const long Drop = static_cast<long>(-Scale) - D.Exponent;
  if (Drop <= 0)
    return D;
  const long Size = static_cast<long>(D.Digits.size());
  TDecimal R;
  R.Negative = D.Negative;
  R.Exponent = -Scale;
  bool Up = false;
  if (Drop > Size) {
    R.Digits.clear();
  } else {
    R.Digits = D.Digits.substr(0, static_cast<size_t>(Size - Drop));
    Up = Round && D.Digits[static_cast<size_t>(Size - Drop)] >= '5';
  }
  if (Up)
    R.Digits = AddMagnitudes(R.Digits, "1");
  const bool Negative = R.Negative;
  Normalize(R);
  R.Negative = Negative && !R.IsZero();
  return R;
}

// floor(N / 2) for any sign.
static int HalfDown(int N) {
  return N >= 0 ? N / 2 : -((1 - N) / 2);
}

TDecimal NumberPrecision(const TDecimal& D) {
  if (D.IsZero())
    return D;
  // The first base-100 digit holds the powers 2G and 2G + 1; twenty of them
  // reach down to 2G - 38.
  const int G = HalfDown(LeadingPower(D));
  TDecimal R = RoundDecimal(D, 38 - 2 * G);
  if (R.IsZero())
    return R;
  if (LeadingPower(R) > MaxPower)
    Overflow();
  if (LeadingPower(R) < MinPower)
    return {};
  return R;
}

TDecimal ColumnNumber(const TDecimal& D, int64_t Precision, int64_t Scale) {
  if (Precision <= 0)
    return NumberPrecision(D);
  const int S = static_cast<int>(std::clamp<int64_t>(Scale, -84, 127));
  const TDecimal R = NumberPrecision(RoundDecimal(D, S));
  if (!R.IsZero() && LeadingPower(R) >= Precision - S)
    ThrowOra(1438, "value larger than specified precision allowed for this column");
  return R;
}

std::string DecimalText(const TDecimal& D) {
  if (D.IsZero())
    return "0";
  std::string S;
  if (D.Exponent >= 0) {
    S = D.Digits + std::string(static_cast<size_t>(D.Exponent), '0');
  } else {
    const long Point = static_cast<long>(D.Digits.size()) + D.Exponent;
    if (Point > 0)
      S = D.Digits.substr(0, static_cast<size_t>(Point)) + "." +
          D.Digits.substr(static_cast<size_t>(Point));
    else
      S = "." + std::string(static_cast<size_t>(-Point), '0') + D.Digits;
  }
  return D.Negative ? "-" + S : S;
}

TSqlValue StoredNumber(const TDecimal& D) {
  const TDecimal N = NumberPrecision(D);
  if (N.IsZero())
    return TSqlValue::Integer(0);
  if (N.Exponent >= 0 && N.Digits.size() + static_cast<size_t>(N.Exponent) <= 18) {
    int64_t V = 0;
    for (char C : N.Digits)
      V = V * 10 + (C - '0');
    for (int I = 0; I < N.Exponent; ++I)
      V *= 10;
    return TSqlValue::Integer(N.Negative ? -V : V);
  }
  uint8_t Bytes[TOCINumber::MaxLength];
  const int Length = TOCINumber::Parse(Utf8ToString(DecimalText(N)), u"", Bytes);
  return DecodeNumber(std::string_view(reinterpret_cast<const char*>(Bytes), Length));
}

} // namespace renovo::oraserver
