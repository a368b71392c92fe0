// oracle/client/OraNumberUni.cpp - NUMBER bytes.
//
// Layout: byte 0 is the base-100 exponent e of the first digit, 0xC1 + e for
// positive values and its complement 0x3E - e for negative ones; digits d
// (0..99, first digit non-zero, no trailing zero digits) follow as d + 1, or
// as 101 - d with a terminating 102 when a negative value has fewer than 20
// digits. Zero is 0x80, minus infinity 0x00, plus infinity 0xFF 0x65. The
// value is d1 * 100^e + d2 * 100^(e-1) + ..., so e runs from -65 (1E-130) to
// 62 (below 1E126). Because of this layout the bytes of two values compare
// like the values themselves (a shorter prefix being the smaller).
//
// Doubles go through 80-bit arithmetic with exact powers of ten; where that
// cannot settle the last digit or bit (a value within rounding error of a
// tie), the conversion falls back to the exact text conversions of
// <charconv>.
#include "oracle/client/OraNumberUni.h"

#include "oracle/client/OraConsts.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace renovo {

static_assert(sizeof(long double) >= 10, "80-bit extended arithmetic is needed");

static constexpr int MaxDigits = 20; // base-100 digits of a NUMBER
static constexpr int MinExponent = -65;
static constexpr int MaxExponent = 62;
static constexpr uint8_t ZeroByte = 0x80;
static constexpr uint8_t NegativeTerminator = 102;

namespace {

// A NUMBER taken apart.
struct TDecoded {
  enum TKind : uint8_t { nkZero, nkMinusInfinity, nkPlusInfinity, nkFinite };
  TKind Kind = nkZero;
  bool Negative = false;
  int Exponent = 0;          // base-100 exponent of the first digit
  int Count = 0;             // digits
  uint8_t Digits[MaxDigits]; // 0..99
};

// Decimal digits of a finite value: 0.Dec[0]Dec[1]... x 10^Point, without
// leading or trailing zeros.
struct TDecimal {
  bool Negative = false;
  int Count = 0;
  int Point = 0;
  uint8_t Dec[2 * MaxDigits + 1]; // one more: the digit that rounds the 40th
};

} // namespace

static const long double Pow10L[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                     1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
                                     1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L,
                                     1e24L, 1e25L, 1e26L, 1e27L}; // exact in 64 bits
static constexpr int MaxExactPow10L = 27;
static_assert(std::numeric_limits<long double>::digits == 64,
              "x87 extended: 64-bit significand first");

static const double Pow10D[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22}; // exact doubles
static constexpr int MaxExactPow10D = 22;

static const uint64_t Pow10U[] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull,
                                  10000000000000000000ull};

static int FloorDiv2(int N) {
  return N >= 0 ? N / 2 : -((1 - N) / 2);
}

[[noreturn]] static void RaiseInvalidBytes(const uint8_t* Bytes, int Length) {
  static const char16_t Hex[] = u"0123456789ABCDEF";
  String Text;
  for (int I = 0; I < Length && I < 32; ++I) {
    if (I > 0)
      Text += u' ';
    Text += Hex[Bytes[I] >> 4];
    Text += Hex[Bytes[I] & 15];
  }
  if (Length <= 0)
    Text = u"(none)";
  throw EOraValueError(FormatRes(SInvalidNumberBytes, {Text}));
}

[[noreturn]] static void RaiseOverflow() {
  RaiseOra(SOraNumericOverflow);
}

[[noreturn]] static void RaiseNotANumber(StringView Text) {
  throw EOraValueError(FormatRes(SInvalidOraNumber, {Text}));
}

// Kind, sign, exponent and digit count of the bytes; the digits themselves
// are checked by whoever reads them (DigitAt).
[[gnu::always_inline]] static inline void DecodeHeader(const uint8_t* B, int Length, TDecoded& D) {
  if (!B || Length < 1 || Length > TOCINumber::MaxLength)
    RaiseInvalidBytes(B, B ? Length : 0);
  const uint8_t B0 = B[0];
  if (Length == 1) {
    if (B0 == ZeroByte)
      D.Kind = TDecoded::nkZero;
    else if (B0 == 0)
      D.Kind = TDecoded::nkMinusInfinity;
    else
      RaiseInvalidBytes(B, Length);
    return;
  }
  if (Length == 2 && B0 == 0xFF && B[1] == 101) {
    D.Kind = TDecoded::nkPlusInfinity;
    return;
  }
  D.Kind = TDecoded::nkFinite;
  D.Negative = (B0 & 0x80) == 0;
  D.Count = Length - 1;
  if (D.Negative) {
    // Fewer than 20 digits end with the terminator; 20 digits fill 21 bytes.
    if (B[Length - 1] == NegativeTerminator)
      --D.Count;
    else if (Length < TOCINumber::MaxLength)
      RaiseInvalidBytes(B, Length);
    if (D.Count == 0)
      RaiseInvalidBytes(B, Length);
  }
  // A zero first or last digit is no stored form: the bytes order values
  // only when every value has one form.
  const uint8_t ZeroDigit = D.Negative ? 101 : 1;
  if (B[1] == ZeroDigit || B[D.Count] == ZeroDigit)
    RaiseInvalidBytes(B, Length);
  D.Exponent = ((D.Negative ? ~B0 : B0) & 0x7F) - 65;
}

// Digit I (0-based) of a finite value; bytes that are no digit raise.
[[gnu::always_inline]] static inline unsigned DigitAt(const uint8_t* B, int Length, bool Negative,
                                                      int I) {
  const unsigned Digit = Negative ? 101u - B[I + 1] : B[I + 1] - 1u;
  if (Digit > 99)
    RaiseInvalidBytes(B, Length);
  return Digit;
}

static void Decode(const uint8_t* B, int Length, TDecoded& D) {
  DecodeHeader(B, Length, D);
  if (D.Kind != TDecoded::nkFinite)
    return;
  for (int I = 0; I < D.Count; ++I)
    D.Digits[I] = static_cast<uint8_t>(DigitAt(B, Length, D.Negative, I));
}

// Writes Count digits (the first and the last non-zero) with exponent E in
// MinExponent..MaxExponent; returns the byte count.
static int EncodeDigits(bool Negative, int E, const uint8_t* Digits, int Count, uint8_t* Out) {
  if (!Negative) {
    Out[0] = static_cast<uint8_t>(0xC1 + E);
    for (int I = 0; I < Count; ++I)
      Out[I + 1] = static_cast<uint8_t>(Digits[I] + 1);
    return Count + 1;
  }
  Out[0] = static_cast<uint8_t>(0x3E - E);
  for (int I = 0; I < Count; ++I)
    Out[I + 1] = static_cast<uint8_t>(101 - Digits[I]);
  if (Count < MaxDigits) {
    Out[Count + 1] = NegativeTerminator;
    return Count + 2;
  }
  return Count + 1;
}

static int EncodeZero(uint8_t* Out) {
  Out[0] = ZeroByte;
  return 1;
}

// Outcome of EncodeDecimal.
enum TEncodeResult : uint8_t { erDone, erTooManyDigits, erOverflow };

// Encodes 0.Dec x 10^Point (Dec without leading zeros, Count >= 1). More
// than 20 base-100 digits are rounded half away from zero when Round is
// set, else refused. Magnitudes below 1E-130 become zero.
static TEncodeResult EncodeDecimal(const TDecimal& V, bool Round, uint8_t* Out, int& Length) {
  // The first decimal digit stands for 10^(Point - 1); it is the low half of
  // the first base-100 digit when that power is even.
  const int FirstPower = V.Point - 1;
  int E = FloorDiv2(FirstPower);
  const int Lead = FirstPower - 2 * E == 0 ? 1 : 0; // a zero put in front
  const int Positions = V.Count + Lead;
  const int Kept = Positions < 2 * MaxDigits ? Positions : 2 * MaxDigits;
  if (Positions > Kept && !Round)
    return erTooManyDigits;
  auto At = [&](int Position) { return Position < Lead ? 0 : V.Dec[Position - Lead]; };
  uint8_t Digits[MaxDigits];
  int Count = (Kept + 1) / 2;
  for (int I = 0; I < Count; ++I) {
    const int Low = 2 * I + 1 < Kept ? At(2 * I + 1) : 0;
    Digits[I] = static_cast<uint8_t>(At(2 * I) * 10 + Low);
  }
  if (Positions > Kept && At(Kept) >= 5) {
    int I = Count - 1;
    while (I >= 0 && Digits[I] == 99)
      Digits[I--] = 0;
    if (I >= 0) {
      ++Digits[I];
    } else {
      ++E;
      Digits[0] = 1;
      Count = 1;
    }
  }
  while (Count > 1 && Digits[Count - 1] == 0)
    --Count;
  if (E > MaxExponent)
    return erOverflow;
  Length = E < MinExponent ? EncodeZero(Out) : EncodeDigits(V.Negative, E, Digits, Count, Out);
  return erDone;
}

static void ToDecimal(const TDecoded& D, TDecimal& V) {
  V.Negative = D.Negative;
  int N = 0;
  for (int I = 0; I < D.Count; ++I) {
    V.Dec[N++] = static_cast<uint8_t>(D.Digits[I] / 10);
    V.Dec[N++] = static_cast<uint8_t>(D.Digits[I] % 10);
  }
  int First = 0;
  while (First < N && V.Dec[First] == 0)
    ++First;
  while (N > First && V.Dec[N - 1] == 0)
    --N;
  if (First > 0)
    std::memmove(V.Dec, V.Dec + First, static_cast<size_t>(N - First));
  V.Count = N - First;
  // The first pair stands for 10^(2e + 1) and 10^(2e).
  V.Point = 2 * D.Exponent + 2 - First;
}

// ---------------------------------------------------------------------------
// Compare

int TOCINumber::Compare(const uint8_t* Number1, int Length1, const uint8_t* Number2, int Length2) {
  TDecoded Check;
  Decode(Number1, Length1, Check);
  Decode(Number2, Length2, Check);
  const int Common = Length1 < Length2 ? Length1 : Length2;
  const int R = std::memcmp(Number1, Number2, static_cast<size_t>(Common));
  if (R != 0)
    return R < 0 ? -1 : 1;
  return Length1 == Length2 ? 0 : (Length1 < Length2 ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Integers

static void CheckIntArgs(int IntLength, int SignFlag) {
  RENOVO_ASSERT(IntLength == 1 || IntLength == 2 || IntLength == 4 || IntLength == 8);
  RENOVO_ASSERT(SignFlag == OCI_NUMBER_SIGNED || SignFlag == OCI_NUMBER_UNSIGNED);
  (void)IntLength;
  (void)SignFlag;
}

int TOCINumber::FromInt(int64_t Value, int IntLength, int SignFlag, uint8_t* Number) {
  CheckIntArgs(IntLength, SignFlag);
  const int Bits = 8 * IntLength;
  bool Negative = false;
  uint64_t Magnitude;
  if (SignFlag == OCI_NUMBER_SIGNED) {
    if (Bits < 64 &&
        (Value < -(int64_t(1) << (Bits - 1)) || Value > (int64_t(1) << (Bits - 1)) - 1))
      RaiseOverflow();
    Negative = Value < 0;
    Magnitude = Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  } else {
    if (Bits < 64 && (Value < 0 || Value > (int64_t(1) << Bits) - 1))
      RaiseOverflow();
    Magnitude = static_cast<uint64_t>(Value);
  }
  if (Magnitude == 0)
    return EncodeZero(Number);
  // Trailing zero digits are not stored: drop them, then write the other
  // digits from the last.
  int Dropped = 0;
  for (; Magnitude % 100 == 0; ++Dropped)
    Magnitude /= 100;
  int Count = 1;
  while (Count < 10 && Magnitude >= Pow10U[2 * Count])
    ++Count;
  const int E = Count + Dropped - 1;
  if (!Negative) {
    Number[0] = static_cast<uint8_t>(0xC1 + E);
    for (int I = Count; I >= 1; --I, Magnitude /= 100)
      Number[I] = static_cast<uint8_t>(Magnitude % 100 + 1);
    return Count + 1;
  }
  Number[0] = static_cast<uint8_t>(0x3E - E);
  for (int I = Count; I >= 1; --I, Magnitude /= 100)
    Number[I] = static_cast<uint8_t>(101 - Magnitude % 100);
  Number[Count + 1] = NegativeTerminator;
  return Count + 2;
}

// The digits of a positive value of one to nine digits, all before the
// point (a first byte from 0xC1 on, no terminator), as an integer: most
// values a query brings as integers or doubles. False for any other bytes,
// bytes that are no stored form included, which the general path raises on.
[[gnu::always_inline]] static inline bool
SmallPositiveDigits(const uint8_t* B, int Length, uint64_t& Digits, int& Count, int& Whole) {
  if (!B || Length < 2 || Length > 10 || B[0] < 0xC1)
    return false;
  Count = Length - 1;
  Whole = B[0] - 0xC1 + 1; // the exponent plus one
  if (Whole > 9 || B[1] == 1 || B[Count] == 1)
    return false;
  uint64_t N = 0;
  bool Valid = true;
  for (int I = 1; I <= Count; ++I) {
    const unsigned Digit = B[I] - 1u;
    Valid &= Digit <= 99;
    N = N * 100 + Digit;
  }
  Digits = N;
  return Valid;
}

// Magnitude with its sign as an integer of IntLength bytes, signed or not
// by SignFlag; raises when it does not fit.
static int64_t FitInt(uint64_t Magnitude, bool Negative, int IntLength, int SignFlag) {
  const int Bits = 8 * IntLength;
  if (SignFlag == OCI_NUMBER_SIGNED) {
    const uint64_t Limit = (uint64_t(1) << (Bits - 1)) - (Negative ? 0 : 1);
    if (Magnitude > Limit)
      RaiseOverflow();
    return Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
  }
  if (Negative && Magnitude != 0)
    RaiseOverflow();
  if (Bits < 64 && Magnitude > (uint64_t(1) << Bits) - 1)
    RaiseOverflow();
  return static_cast<int64_t>(Magnitude);
}

int64_t TOCINumber::ToInt(const uint8_t* Number, int Length, int IntLength, int SignFlag) {
  CheckIntArgs(IntLength, SignFlag);
  uint64_t Small;
  int SmallCount, Whole;
  if (SmallPositiveDigits(Number, Length, Small, SmallCount, Whole) && Whole >= SmallCount) {
    for (int I = SmallCount; I < Whole; ++I) // below 100^9: no overflow
      Small *= 100;
    return FitInt(Small, /*Negative=*/false, IntLength, SignFlag);
  }
  TDecoded D;
  DecodeHeader(Number, Length, D);
  if (D.Kind == TDecoded::nkZero)
    return 0;
  if (D.Kind != TDecoded::nkFinite)
    RaiseOverflow();
  // The integer digits; the fraction is cut off (toward zero) but checked.
  const int IntegerDigits = D.Exponent + 1;
  uint64_t Magnitude = 0;
  bool Overflow = IntegerDigits > 10; // 100^10 lies beyond 64 bits
  for (int I = 0; I < D.Count; ++I) {
    const unsigned Digit = DigitAt(Number, Length, D.Negative, I);
    if (I >= IntegerDigits || Overflow)
      continue;
    if (I < 9)
      Magnitude = Magnitude * 100 + Digit; // below 100^9: no overflow
    else
      Overflow = __builtin_mul_overflow(Magnitude, uint64_t(100), &Magnitude) ||
                 __builtin_add_overflow(Magnitude, uint64_t(Digit), &Magnitude);
  }
  for (int I = D.Count; I < IntegerDigits && !Overflow; ++I)
    Overflow = __builtin_mul_overflow(Magnitude, uint64_t(100), &Magnitude);
  if (Overflow)
    RaiseOverflow();
  return FitInt(Magnitude, D.Negative, IntLength, SignFlag);
}

bool TOCINumber::ToScaledInt64(const uint8_t* Number, int Length, int Hundreds, int64_t& Value,
                               bool& Fraction) {
  RENOVO_ASSERT(Hundreds >= 0 && Hundreds <= 2);
  TDecoded D;
  DecodeHeader(Number, Length, D);
  Fraction = false;
  Value = 0;
  if (D.Kind == TDecoded::nkZero)
    return true;
  if (D.Kind != TDecoded::nkFinite) {
    Value = D.Kind == TDecoded::nkMinusInfinity ? std::numeric_limits<int64_t>::min()
                                                : std::numeric_limits<int64_t>::max();
    return false;
  }
  const int IntegerDigits = D.Exponent + 1 + Hundreds;
  // The last stored digit is never zero: a digit past the integer ones is
  // a fraction.
  Fraction = D.Count > IntegerDigits;
  uint64_t Magnitude = 0;
  bool Overflow = IntegerDigits > 10; // 100^10 lies beyond 64 bits
  for (int I = 0; I < D.Count && I < IntegerDigits && !Overflow; ++I) {
    const unsigned Digit = DigitAt(Number, Length, D.Negative, I);
    if (I < 9)
      Magnitude = Magnitude * 100 + Digit;
    else
      Overflow = __builtin_mul_overflow(Magnitude, uint64_t(100), &Magnitude) ||
                 __builtin_add_overflow(Magnitude, uint64_t(Digit), &Magnitude);
  }
  for (int I = D.Count; I < IntegerDigits && !Overflow; ++I)
    Overflow = __builtin_mul_overflow(Magnitude, uint64_t(100), &Magnitude);
  const uint64_t Limit = (uint64_t(1) << 63) - (D.Negative ? 0 : 1);
  if (Overflow || Magnitude > Limit) {
    Value = D.Negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return false;
  }
  Value = D.Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
  return true;
}

int TOCINumber::FromScaledInt64(int64_t Value, int Hundreds, uint8_t* Number) {
  RENOVO_ASSERT(Hundreds >= 0 && Hundreds <= 2);
  const int Length = FromInt(Value, 8, OCI_NUMBER_SIGNED, Number);
  // A base-100 exponent lower by Hundreds: the exponent byte of a positive
  // value counts up, a negative value's down. An integer's exponent is at
  // most 9, far from either end.
  if (Value > 0)
    Number[0] = static_cast<uint8_t>(Number[0] - Hundreds);
  else if (Value < 0)
    Number[0] = static_cast<uint8_t>(Number[0] + Hundreds);
  return Length;
}

// ---------------------------------------------------------------------------
// Doubles

// X * 10^K with exact powers; one rounding when |K| <= 27.
static long double ScaleByPowerOfTen(long double X, int K) {
  if (K >= 0) {
    for (; K > MaxExactPow10L; K -= MaxExactPow10L)
      X *= Pow10L[MaxExactPow10L];
    return X * Pow10L[K];
  }
  for (K = -K; K > MaxExactPow10L; K -= MaxExactPow10L)
    X /= Pow10L[MaxExactPow10L];
  return X / Pow10L[K];
}

// The mantissa R of X (> 0) rounded half away from zero to the digits that
// X * 10^(14 - 2E) has before the point, from the exact decimal expansion.
static uint64_t ExactMantissa(double X, int& E) {
  char Text[900];
  const auto Res = std::to_chars(Text, Text + sizeof Text, X, std::chars_format::scientific, 800);
  RENOVO_ASSERT(Res.ec == std::errc());
  const char* Exp = std::find(Text, Res.ptr, 'e');
  int Decimal = 0; // X = d.ddd x 10^Decimal
  std::from_chars(Exp + (Exp[1] == '+' ? 2 : 1), Res.ptr, Decimal);
  E = FloorDiv2(Decimal);
  const int Kept = Decimal + 15 - 2 * E; // 15 or 16 digits
  uint64_t R = static_cast<uint64_t>(Text[0] - '0');
  const char* P = Text + 2; // after "d."
  for (int I = 1; I < Kept; ++I, ++P)
    R = R * 10 + static_cast<uint64_t>(*P - '0');
  if (*P >= '5')
    ++R;
  return R;
}

int TOCINumber::FromReal(double Value, int RealLength, uint8_t* Number) {
  RENOVO_ASSERT(RealLength == 4 || RealLength == 8);
  if (RealLength == 4)
    Value = static_cast<float>(Value);
  if (std::isnan(Value))
    RaiseOra(SOraInvalidNumber);
  if (std::isinf(Value))
    RaiseOverflow();
  if (Value == 0)
    return EncodeZero(Number);
  const bool Negative = std::signbit(Value);
  const double X = std::fabs(Value);
  if (X < 1e-131)
    return EncodeZero(Number);
  // E is the base-100 exponent of the first digit: X * 10^(14 - 2E) lies in
  // [1e14, 1e16). Start from the binary exponent, then correct the estimate.
  int Binary;
  std::frexp(X, &Binary);
  int E = FloorDiv2(static_cast<int>(std::floor((Binary - 1) * 0.30102999566398119521)));
  long double V = ScaleByPowerOfTen(X, 14 - 2 * E);
  while (V >= 1e16L) {
    ++E;
    V = ScaleByPowerOfTen(X, 14 - 2 * E);
  }
  while (V < 1e14L) {
    --E;
    V = ScaleByPowerOfTen(X, 14 - 2 * E);
  }
  // Adding 2^63 leaves a significand of 2^63 + V rounded to an integer, read
  // from the bytes: no conversion through the x87 control word.
  const long double Shifted = V + 0x1p63L;
  uint64_t R;
  std::memcpy(&R, &Shifted, sizeof R);
  R -= uint64_t(1) << 63;
  const long double Fraction = V - (Shifted - 0x1p63L); // -0.5 .. 0.5
  if (std::fabs(std::fabs(Fraction) - 0.5L) < 1.0L / 64)
    R = ExactMantissa(X, E); // too close to a tie for the 80-bit product
  if (R >= Pow10U[16]) {     // rounded up to the next power of 100
    ++E;
    R = Pow10U[14];
  }
  if (E > MaxExponent)
    RaiseOverflow();
  if (E < MinExponent)
    return EncodeZero(Number);
  uint8_t Digits[8];
  uint32_t High = static_cast<uint32_t>(R / 100000000), Low = static_cast<uint32_t>(R % 100000000);
  for (int I = 3; I >= 0; --I) {
    Digits[I] = static_cast<uint8_t>(High % 100);
    High /= 100;
    Digits[I + 4] = static_cast<uint8_t>(Low % 100);
    Low /= 100;
  }
  int Count = 8;
  while (Digits[Count - 1] == 0)
    --Count;
  return EncodeDigits(Negative, E, Digits, Count, Number);
}

// The value of D by the exact text conversion.
static double ExactReal(const TDecoded& D, bool AsFloat) {
  TDecimal V;
  ToDecimal(D, V);
  char Text[64];
  char* P = Text;
  if (V.Negative)
    *P++ = '-';
  for (int I = 0; I < V.Count; ++I)
    *P++ = static_cast<char>('0' + V.Dec[I]);
  *P++ = 'e';
  P = std::to_chars(P, Text + sizeof Text, V.Point - V.Count).ptr;
  if (AsFloat) {
    float F = 0;
    FloatFromChars(Text, P, F);
    return F;
  }
  double R = 0;
  FloatFromChars(Text, P, R);
  return R;
}

// N * 10^K when both are exact in a double: one correctly rounded
// operation; false when either is not.
static inline bool ExactScaled(uint64_t N, int K, double& R) {
  if (N > (uint64_t(1) << 53) || K < -MaxExactPow10D || K > MaxExactPow10D)
    return false;
  R = K >= 0 ? static_cast<double>(N) * Pow10D[K] : static_cast<double>(N) / Pow10D[-K];
  return true;
}

double TOCINumber::ToReal(const uint8_t* Number, int Length, int RealLength) {
  RENOVO_ASSERT(RealLength == 4 || RealLength == 8);
  uint64_t Small;
  int SmallCount, Whole;
  double Exact;
  if (RealLength == 8 && SmallPositiveDigits(Number, Length, Small, SmallCount, Whole) &&
      ExactScaled(Small, 2 * (Whole - SmallCount), Exact))
    return Exact;
  TDecoded D;
  DecodeHeader(Number, Length, D);
  switch (D.Kind) {
  case TDecoded::nkZero:
    return 0;
  case TDecoded::nkMinusInfinity:
    return -HUGE_VAL;
  case TDecoded::nkPlusInfinity:
    return HUGE_VAL;
  default:
    break;
  }
  if (RealLength == 4 || D.Count > 9) {
    Decode(Number, Length, D);
    return ExactReal(D, RealLength == 4);
  }
  // Nine digits or fewer are exact in 64 bits.
  uint64_t N = 0;
  for (int I = 0; I < D.Count; ++I)
    N = N * 100 + DigitAt(Number, Length, D.Negative, I);
  const int K = 2 * (D.Exponent + 1 - D.Count);
  double R;
  if (ExactScaled(N, K, R))
    return D.Negative ? -R : R;
  if (K >= -MaxExactPow10L && K <= MaxExactPow10L) {
    // Exact 80-bit operands round once; rounding that result to a double is
    // right unless it fell exactly on a midpoint between two doubles (its
    // 11 bits beyond a double's 53 are 10000000000).
    const long double Y =
        K >= 0 ? static_cast<long double>(N) * Pow10L[K] : static_cast<long double>(N) / Pow10L[-K];
    uint64_t Significand;
    std::memcpy(&Significand, &Y, sizeof Significand);
    if ((Significand & 0x7FF) != 0x400) {
      R = static_cast<double>(Y);
      return D.Negative ? -R : R;
    }
  }
  Decode(Number, Length, D);
  return ExactReal(D, false);
}

// ---------------------------------------------------------------------------
// Decimals

int TOCINumber::FromBCD(const TBcd& Value, uint8_t* Number) {
  const int Precision = Value.Precision;
  if (Precision == 0 || Precision > MaxFMTBcdFractionSize || (Value.SignSpecialPlaces & 0x40) != 0)
    return EncodeZero(Number);
  int First = 0, Last = Precision - 1;
  while (First < Precision && BcdDigit(Value, First) == 0)
    ++First;
  if (First == Precision)
    return EncodeZero(Number);
  while (BcdDigit(Value, Last) == 0)
    --Last;
  TDecimal V;
  V.Negative = IsBcdNegative(Value);
  // Only 40 digits fit; the 41st decides the rounding of the last.
  V.Count = std::min(Last - First + 1, 2 * MaxDigits + 1);
  for (int I = 0; I < V.Count; ++I)
    V.Dec[I] = static_cast<uint8_t>(BcdDigit(Value, First + I));
  V.Point = Precision - (Value.SignSpecialPlaces & 0x3F) - First;
  int Length = 0;
  const TEncodeResult R = EncodeDecimal(V, /*Round=*/true, Number, Length);
  RENOVO_ASSERT(R == erDone); // 64 digits lie far inside the exponent range
  (void)R;
  return Length;
}

// The decimal of D; false when it needs more than 64 digits.
static bool DecimalToBcd(const TDecoded& D, TBcd& Result) {
  TDecimal V;
  ToDecimal(D, V);
  int Precision, Scale, Lead = 0;
  if (V.Point >= V.Count) {
    Precision = V.Point;
    Scale = 0;
  } else if (V.Point > 0) {
    Precision = V.Count;
    Scale = V.Count - V.Point;
  } else {
    Lead = -V.Point; // zeros after the point
    Precision = Scale = V.Count + Lead;
  }
  // The scale has six bits: 64 places would set the special bit.
  if (Precision > MaxFMTBcdFractionSize || Scale > 0x3F)
    return false;
  Result = TBcd();
  Result.Precision = static_cast<uint8_t>(Precision);
  Result.SignSpecialPlaces = static_cast<uint8_t>((V.Negative ? 0x80 : 0) | Scale);
  for (int I = 0; I < V.Count; ++I) {
    const int Position = Lead + I;
    Result.Fraction[Position / 2] |= static_cast<uint8_t>(V.Dec[I] << (Position % 2 ? 0 : 4));
  }
  return true;
}

void TOCINumber::ToBCD(const uint8_t* Number, int Length, TBcd& Result) {
  TDecoded D;
  Decode(Number, Length, D);
  if (D.Kind == TDecoded::nkZero) {
    Result = TBcd();
    return;
  }
  if (D.Kind != TDecoded::nkFinite || !DecimalToBcd(D, Result))
    throw EOraValueError(LoadResString(SCannotConvertNumberToBCD));
}

void NumberBytesToBCD(const uint8_t* Bytes, int Length, TBcd& Result) {
  TDecoded D;
  Decode(Bytes, Length, D);
  if (D.Kind == TDecoded::nkZero) {
    Result = TBcd();
    Result.Precision = 1;
    return;
  }
  if (D.Kind != TDecoded::nkFinite || !DecimalToBcd(D, Result))
    throw EOraValueError(LoadResString(SCannotConvertNumberToBCD));
}

void OCINumberToBCD(const uint8_t* Native, TBcd& Result) {
  NumberBytesToBCD(Native + 1, Native[0], Result);
}

bool IsSpecialNumber(const uint8_t* Value, int Length) {
  TDecoded D;
  Decode(Value, Length, D);
  return D.Kind != TDecoded::nkFinite;
}

// ---------------------------------------------------------------------------
// Text

int TOCINumber::Parse(StringView Str, StringView Fmt, uint8_t* Number) {
  (void)Fmt;
  const Char Separator = FormatSettings.DecimalSeparator;
  size_t P = 0;
  const size_t End = Str.size();
  while (P < End && Str[P] == u' ')
    ++P;
  if (P == End)
    return EncodeZero(Number);
  TDecimal V;
  if (Str[P] == u'+' || Str[P] == u'-')
    V.Negative = Str[P++] == u'-';
  bool AnyDigit = false, SeenSeparator = false;
  int IntegerDigits = 0; // significant digits before the separator
  int LeadingFractionZeros = 0;
  int Stored = 0, TrailingZeros = 0;
  for (; P < End; ++P) {
    const Char C = Str[P];
    if (C >= u'0' && C <= u'9') {
      AnyDigit = true;
      const uint8_t Digit = static_cast<uint8_t>(C - u'0');
      if (Stored == 0 && Digit == 0) {
        if (SeenSeparator)
          ++LeadingFractionZeros;
        continue;
      }
      if (!SeenSeparator)
        ++IntegerDigits;
      // Zeros are held back until a later non-zero digit needs them.
      if (Digit == 0) {
        ++TrailingZeros;
        continue;
      }
      if (Stored + TrailingZeros + 1 > 2 * MaxDigits)
        RaiseNotANumber(Str); // more digits than any NUMBER holds
      for (; TrailingZeros > 0; --TrailingZeros)
        V.Dec[Stored++] = 0;
      V.Dec[Stored++] = Digit;
    } else if (C == Separator && !SeenSeparator) {
      SeenSeparator = true;
    } else {
      break;
    }
  }
  while (P < End && Str[P] == u' ')
    ++P;
  if (P != End || !AnyDigit)
    RaiseNotANumber(Str);
  if (Stored == 0)
    return EncodeZero(Number);
  V.Count = Stored;
  V.Point = IntegerDigits > 0 ? IntegerDigits : -LeadingFractionZeros;
  int Length = 0;
  if (EncodeDecimal(V, /*Round=*/false, Number, Length) != erDone)
    RaiseNotANumber(Str);
  return Length;
}

String TOCINumber::ToString(const uint8_t* Number, int Length, StringView Fmt) {
  (void)Fmt;
  Char Text[MaxTextLength];
  return String(Text, static_cast<size_t>(ToText(Number, Length, Text)));
}

int TOCINumber::ToText(const uint8_t* Number, int Length, Char* Out) {
  TDecoded D;
  Decode(Number, Length, D);
  Char* P = Out;
  switch (D.Kind) {
  case TDecoded::nkZero:
    *P++ = u'0';
    return 1;
  case TDecoded::nkMinusInfinity:
    *P++ = u'-';
    *P++ = u'~';
    return 2;
  case TDecoded::nkPlusInfinity:
    *P++ = u'~';
    return 1;
  default:
    break;
  }
  TDecimal V;
  ToDecimal(D, V);
  // At most a sign, a separator, 129 zeros before the 40 digits of the
  // smallest magnitudes, or 86 zeros after those of the largest.
  static_assert(MaxTextLength >= 2 + 129 + 2 * MaxDigits, "room for every NUMBER");
  const Char Separator = FormatSettings.DecimalSeparator;
  if (V.Negative)
    *P++ = u'-';
  if (V.Point <= 0) {
    *P++ = Separator;
    P = std::fill_n(P, -V.Point, u'0');
  }
  for (int I = 0; I < V.Count; ++I) {
    if (I == V.Point && I > 0)
      *P++ = Separator;
    *P++ = static_cast<Char>(u'0' + V.Dec[I]);
  }
  if (V.Point > V.Count)
    P = std::fill_n(P, V.Point - V.Count, u'0');
  return static_cast<int>(P - Out);
}

} // namespace renovo
