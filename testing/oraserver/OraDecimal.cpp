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
#include <charconv>
#include <cmath>
#include <cstring>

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

static thread_local char ThreadDecimal = '.';

void SetSessionDecimal(char Decimal) {
  ThreadDecimal = Decimal;
}

char SessionDecimal() {
  return ThreadDecimal;
}

bool ParseSessionDecimal(std::string_view Text, char Decimal, TDecimal& D) {
  if (Decimal == '.')
    return ParseDecimal(Text, D);
  if (Text.find('.') != std::string_view::npos)
    return false;
  std::string T(Text);
  std::replace(T.begin(), T.end(), Decimal, '.');
  return ParseDecimal(T, D);
}

std::string SessionNumberText(std::string Text, char Decimal) {
  std::replace(Text.begin(), Text.end(), '.', Decimal);
  return Text;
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
  case TSqlValue::vkDecimal:
    if (!ParseDecimal(V.Bytes, D))
      ThrowOra(1722, "invalid number");
    return D;
  default:
    if (!ParseSessionDecimal(V.Bytes, ThreadDecimal, D))
      ThrowOra(1722, "invalid number");
    return TextNumber(D);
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

TDecimal TextNumber(const TDecimal& D) {
  if (D.IsZero())
    return D;
  return NumberPrecision(RoundDecimal(D, 38 - LeadingPower(D)));
}

TDecimal ColumnNumber(const TDecimal& D, int64_t Precision, int64_t Scale) {
  if (Precision <= 0 && Scale > 0 && !D.IsZero()) // FLOAT: Scale significant digits
    return NumberPrecision(
        RoundDecimal(D, static_cast<int>(std::clamp<int64_t>(Scale, 1, 40)) - 1 - LeadingPower(D)));
  if (Precision <= 0)
    return NumberPrecision(D);
  const int S = static_cast<int>(std::clamp<int64_t>(Scale, -84, 127));
  const TDecimal R = NumberPrecision(RoundDecimal(D, S));
  if (!R.IsZero() && LeadingPower(R) >= Precision - S)
    ThrowOra(1438, "value larger than specified precision allowed for this column");
  return R;
}

static bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// The text of the digit run Digits times ten to the Exponent, negative or
// not, written in one piece: a sign, zeros after the point when the first
// digit comes later, the digits with a point among them when some come
// after it, zeros when the last one stands for tens. With Inverted each
// digit stands for nine minus it (a negative marked number's). False when
// one is no digit.
static bool DigitsText(bool Negative, std::string_view Digits, int Exponent, bool Inverted,
                       std::string& Out) {
  const long Count = static_cast<long>(Digits.size());
  const long Point = Count + Exponent; // digits before the point
  const long Zeros = Point <= 0 ? -Point : std::max(Point - Count, 0L);
  const bool HasPoint = Point < Count;
  Out.assign(static_cast<size_t>((Negative ? 1 : 0) + Count + Zeros + (HasPoint ? 1 : 0)), '0');
  char* P = Out.data();
  if (Negative)
    *P++ = '-';
  if (Point <= 0) {
    *P++ = '.';
    P += Zeros;
  }
  for (long I = 0; I < Count; ++I) {
    if (I == Point && Point > 0)
      *P++ = '.';
    const char C = Digits[static_cast<size_t>(I)];
    if (!IsDigit(C))
      return false;
    *P++ = Inverted ? static_cast<char>('9' - (C - '0')) : C;
  }
  return true;
}

std::string DecimalText(const TDecimal& D) {
  if (D.IsZero())
    return "0";
  std::string S;
  DigitsText(D.Negative, D.Digits, D.Exponent, /*Inverted=*/false, S);
  return S;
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
  return TSqlValue::Decimal(DecimalText(N));
}

std::string DecimalNumberBytes(const TDecimal& D) {
  if (D.IsZero())
    return std::string(1, '\x80');
  // Base-100 digits from the one that holds the first significant digit:
  // an even leading power is that digit's low half.
  const int Leading = LeadingPower(D);
  const int Group = HalfDown(Leading);
  std::string Digits = (Leading == 2 * Group ? "0" : "") + D.Digits;
  if (Digits.size() % 2)
    Digits.push_back('0');
  const uint8_t Exponent = static_cast<uint8_t>(0x80 | (Group + 65));
  std::string B(1, static_cast<char>(D.Negative ? static_cast<uint8_t>(~Exponent) : Exponent));
  for (size_t I = 0; I < Digits.size(); I += 2) {
    const int Pair = (Digits[I] - '0') * 10 + (Digits[I + 1] - '0');
    B.push_back(static_cast<char>(D.Negative ? 101 - Pair : Pair + 1));
  }
  if (D.Negative && B.size() < 21)
    B.push_back(static_cast<char>(102));
  return B;
}

// ---------------------------------------------------------------------------
// Marked forms (see ValueMark).

// The exponent field: three digits.
static void PutField(std::string& Out, int Value) {
  Out.push_back(static_cast<char>('0' + Value / 100 % 10));
  Out.push_back(static_cast<char>('0' + Value / 10 % 10));
  Out.push_back(static_cast<char>('0' + Value % 10));
}

std::string MarkedNumber(const TDecimal& D) {
  std::string Out(1, ValueMark);
  if (D.IsZero()) {
    Out.push_back('N');
    return Out;
  }
  const int Leading = LeadingPower(D);
  Out.reserve(D.Digits.size() + 6);
  if (!D.Negative) {
    Out.push_back('P');
    PutField(Out, 500 + Leading);
    Out += D.Digits;
    return Out;
  }
  Out.push_back('M');
  PutField(Out, 499 - Leading);
  for (char C : D.Digits)
    Out.push_back(static_cast<char>('9' - (C - '0')));
  Out.push_back('~');
  return Out;
}

size_t WriteMarkedInteger(int64_t V, char (&Out)[MarkedIntegerCapacity]) {
  Out[0] = ValueMark;
  if (V == 0) {
    Out[1] = 'N';
    Out[2] = 0;
    return 2;
  }
  const bool Negative = V < 0;
  const uint64_t Magnitude = Negative ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  char Digits[20];
  const int Length =
      static_cast<int>(std::to_chars(Digits, Digits + sizeof Digits, Magnitude).ptr - Digits);
  // Trailing zeros (there is a nonzero digit) are left out of the form.
  int Used = Length;
  while (Digits[Used - 1] == '0')
    --Used;
  // The field, 500 + the first digit's power (499 - it for a negative
  // number), with a power of 0 to 18: the sign gives its first digit.
  const unsigned Power = static_cast<unsigned>(Length - 1);
  const unsigned Rest = Negative ? 99 - Power : Power;
  Out[1] = Negative ? 'M' : 'P';
  Out[2] = Negative ? '4' : '5';
  Out[3] = static_cast<char>('0' + Rest / 10);
  Out[4] = static_cast<char>('0' + Rest % 10);
  size_t N = 5;
  for (int I = 0; I < Used; ++I)
    Out[N++] = Negative ? static_cast<char>('9' - (Digits[I] - '0')) : Digits[I];
  if (Negative)
    Out[N++] = '~';
  Out[N] = 0;
  return N;
}

std::string MarkedInteger(int64_t V) {
  // Put together in place and made a string once: each integer bound to a
  // statement takes one.
  char Out[MarkedIntegerCapacity];
  const size_t N = WriteMarkedInteger(V, Out);
  return std::string(Out, N);
}

std::string MarkedDouble(double V) {
  uint64_t Bits = 0;
  if (std::isnan(V))
    Bits = 0x7FF8000000000000ull;
  else if (V != 0)
    std::memcpy(&Bits, &V, 8);
  Bits = (Bits & 0x8000000000000000ull) ? ~Bits : Bits | 0x8000000000000000ull;
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out{ValueMark, 'D'};
  for (int Shift = 60; Shift >= 0; Shift -= 4)
    Out.push_back(Hex[(Bits >> Shift) & 15]);
  return Out;
}

TMarkedKind MarkedKind(std::string_view Text) {
  if (Text.size() < 2 || Text[0] != ValueMark)
    return mkNone;
  switch (Text[1]) {
  case 'M':
  case 'N':
  case 'P':
    return mkNumber;
  case 'D':
    return Text.size() == 18 ? mkDouble : mkNone;
  case 'T':
    return mkText;
  default:
    return mkNone;
  }
}

// The three digits after a marked number's sign (its first digit's power,
// moved to stay positive; see MarkedNumber); false for other characters.
static bool ReadMarkedField(std::string_view Text, int& Field) {
  Field = 0;
  for (size_t I = 2; I < 5; ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return false;
    Field = Field * 10 + (Text[I] - '0');
  }
  return true;
}

static bool IsMarkedZero(std::string_view Text) {
  return Text.size() == 2 && Text[0] == ValueMark && Text[1] == 'N';
}

// A marked number other than zero: its sign, its first digit's power and
// its digit run (inverted for a negative number), which the caller checks
// as it reads it; false for other text.
static bool ReadMarkedHead(std::string_view Text, bool& Negative, int& Leading,
                           std::string_view& Digits) {
  if (MarkedKind(Text) != mkNumber || Text[1] == 'N')
    return false;
  Negative = Text[1] == 'M';
  const size_t End = Text.size() - (Negative ? 1 : 0);
  int Field = 0;
  if (End < 6 || (Negative && Text.back() != '~') || !ReadMarkedField(Text, Field))
    return false;
  Digits = Text.substr(5, End - 5);
  Leading = Negative ? 499 - Field : Field - 500;
  return true;
}

// Whether a number whose first digit has the power Leading, of Count
// digits, is an integer of up to 18 digits (which MarkedNumberValue makes
// an integer, else a decimal).
static bool IsShortInteger(int Leading, size_t Count) {
  return Leading < 18 && static_cast<int>(Count) <= Leading + 1;
}

// The integer of a short integer's digit run (see ReadMarkedHead); false
// when one is no digit.
static bool IntegerOfDigits(bool Negative, int Leading, std::string_view Digits, int64_t& V) {
  int64_t Value = 0;
  for (char C : Digits) {
    if (!IsDigit(C))
      return false;
    Value = Value * 10 + (Negative ? '9' - C : C - '0');
  }
  for (int I = static_cast<int>(Digits.size()); I <= Leading; ++I)
    Value *= 10;
  V = Negative ? -Value : Value;
  return true;
}

bool ParseMarkedNumber(std::string_view Text, TDecimal& D) {
  D = TDecimal();
  if (IsMarkedZero(Text))
    return true;
  bool Negative = false;
  int Leading = 0;
  std::string_view Digits;
  if (!ReadMarkedHead(Text, Negative, Leading, Digits) ||
      !std::all_of(Digits.begin(), Digits.end(), IsDigit))
    return false;
  D.Digits.assign(Digits.data(), Digits.size());
  if (Negative)
    for (char& C : D.Digits)
      C = static_cast<char>('9' - (C - '0'));
  D.Negative = Negative;
  D.Exponent = Leading - static_cast<int>(D.Digits.size()) + 1;
  return true;
}

double ParseMarkedDouble(std::string_view Text) {
  if (MarkedKind(Text) != mkDouble)
    return std::nan("");
  uint64_t Bits = 0;
  for (size_t I = 2; I < 18; ++I) {
    const char C = Text[I];
    Bits = Bits << 4 | static_cast<uint64_t>(C <= '9' ? C - '0' : C - 'A' + 10);
  }
  Bits = (Bits & 0x8000000000000000ull) ? Bits & 0x7FFFFFFFFFFFFFFFull : ~Bits;
  double V;
  std::memcpy(&V, &Bits, 8);
  return V;
}

bool MarkedIntegerValue(std::string_view Text, int64_t& V) {
  // Straight from the digits, without a decimal: the form of nearly every
  // number a column or a function's argument holds.
  if (IsMarkedZero(Text)) {
    V = 0;
    return true;
  }
  bool Negative = false;
  int Leading = 0;
  std::string_view Digits;
  return ReadMarkedHead(Text, Negative, Leading, Digits) &&
         IsShortInteger(Leading, Digits.size()) && IntegerOfDigits(Negative, Leading, Digits, V);
}

bool MarkedIntegerAsWritten(std::string_view Text) {
  if (Text.size() == 2)
    return true; // zero
  // A zero digit first or last: 0 itself, or 9 inverted.
  const bool Negative = Text[1] == 'M';
  const char Zero = Negative ? '9' : '0';
  return Text[5] != Zero && Text[Text.size() - (Negative ? 2 : 1)] != Zero;
}

TSqlValue MarkedNumberValue(std::string_view Text) {
  if (IsMarkedZero(Text))
    return TSqlValue::Integer(0);
  bool Negative = false;
  int Leading = 0;
  std::string_view Digits;
  if (!ReadMarkedHead(Text, Negative, Leading, Digits))
    return TSqlValue::Text(std::string(Text));
  if (IsShortInteger(Leading, Digits.size())) {
    if (int64_t V = 0; IntegerOfDigits(Negative, Leading, Digits, V))
      return TSqlValue::Integer(V);
    return TSqlValue::Text(std::string(Text));
  }
  // Any other number has a fraction or more than 18 digits. Its text is
  // written straight from the marked digits, without the decimal
  // ParseMarkedNumber would read (each fraction of a NUMBER(p, s) column
  // read takes this way).
  std::string Out;
  if (!DigitsText(Negative, Digits, Leading - static_cast<int>(Digits.size()) + 1, Negative, Out))
    return TSqlValue::Text(std::string(Text));
  return TSqlValue::Decimal(std::move(Out));
}

std::string StoredText(std::string_view Text) {
  if (Text.empty() || Text[0] != ValueMark)
    return std::string(Text);
  std::string Out{ValueMark, 'T'};
  Out.append(Text);
  return Out;
}

std::string_view TextOfStored(std::string_view Stored) {
  if (MarkedKind(Stored) == mkText)
    Stored.remove_prefix(2);
  return Stored;
}

} // namespace renovo::oraserver
