// rtl/FloatText.cpp - float and Currency text.
//
// Every formatter works on a TDecimal: the significant digits of a value with
// its decimal exponent, already rounded to what the format shows. Floating
// values get their digits from the exact decimal expansion taken to 18
// significant digits (std::to_chars), which is then cut half-up to the digits
// shown; a double whose shortest round-trip form settles the cut takes that
// faster way (see DecimalOf). Currency digits come from the integer.
// Parsing checks the grammar itself and hands a plain ASCII form to
// FloatFromChars, which rounds once to the target format.
#include "rtl/FloatText.h"

#include "rtl/FloatTextPrivate.h"
#include "rtl/Int128.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace renovo {

using UInt128 = TInt128; // only ever holds magnitudes below 2^70

namespace {

// Significant digits Digits[0..Count) without trailing zeros; the first digit
// stands for 10^(Exponent-1). Count 0 is zero.
struct TDecimal {
  char Digits[24];
  int Count = 0;
  int Exponent = 0;
  bool Negative = false;
  enum : uint8_t { Finite, NaN, Inf } Kind = Finite;
};

} // namespace

static constexpr int MaxFloatPrecision = 18;
static constexpr int MaxCurrPrecision = 19;
static constexpr int NoDecimalLimit = 9999;

static void StripTrailingZeros(TDecimal& R) {
  while (R.Count > 0 && R.Digits[R.Count - 1] == '0')
    --R.Count;
}

// Keeps Keep digits, a dropped first digit of 5 or more rounding up.
static void RoundHalfUp(TDecimal& R, int Keep) {
  if (Keep >= R.Count)
    return;
  if (Keep < 0) {
    R.Count = 0;
    return;
  }
  const bool Up = R.Digits[Keep] >= '5';
  R.Count = Keep;
  if (Up) {
    int I = Keep - 1;
    while (I >= 0 && R.Digits[I] == '9')
      R.Digits[I--] = '0';
    if (I >= 0) {
      ++R.Digits[I];
    } else {
      R.Digits[0] = '1';
      R.Count = 1;
      ++R.Exponent;
    }
  }
  StripTrailingZeros(R);
}

// Reads the "d.ddde+x" form of std::to_chars.
static void ReadScientific(const char* P, const char* End, TDecimal& R) {
  R.Count = 0;
  for (; P < End && *P != 'e'; ++P)
    if (*P != '.')
      R.Digits[R.Count++] = *P;
  ++P; // 'e'
  const bool Negative = *P == '-';
  int Exp = 0;
  for (++P; P < End; ++P)
    Exp = Exp * 10 + (*P - '0');
  R.Exponent = (Negative ? -Exp : Exp) + 1;
  StripTrailingZeros(R);
}

static bool SetSpecial(Extended Value, TDecimal& R) {
  R.Negative = std::signbit(Value);
  if (std::isnan(Value)) {
    R.Kind = TDecimal::NaN;
    R.Negative = false;
    return true;
  }
  if (std::isinf(Value)) {
    R.Kind = TDecimal::Inf;
    return true;
  }
  if (Value == 0) {
    R.Count = 0;
    R.Negative = false;
    return true;
  }
  return false;
}

static int KeepFor(const TDecimal& R, int Precision, int Decimals) {
  return Decimals >= NoDecimalLimit ? Precision : std::min(Precision, R.Exponent + Decimals);
}

static void FinishRounding(TDecimal& R, int Precision, int Decimals) {
  RoundHalfUp(R, KeepFor(R, Precision, Decimals));
  if (R.Count == 0)
    R.Negative = false;
}

// The digits of Value rounded to Precision significant digits and at most
// Decimals places.
// True, with D, when V is a normal double. Reads the x87 format's fields
// (64-bit significand with its integer bit, 15-bit biased exponent, sign)
// instead of converting, which keeps the common case off the x87 unit.
static bool NormalDouble(Extended V, double& D) {
  uint64_t Mant;
  uint16_t SignExp;
  std::memcpy(&Mant, &V, sizeof Mant);
  std::memcpy(&SignExp, reinterpret_cast<const char*>(&V) + 8, sizeof SignExp);
  const int Exp = (SignExp & 0x7FFF) - 16383;
  if (Exp < -1022 || Exp > 1023 || (Mant & 0x7FF) != 0 || !(Mant >> 63))
    return false;
  const uint64_t Bits = static_cast<uint64_t>(SignExp >> 15) << 63 |
                        static_cast<uint64_t>(Exp + 1023) << 52 |
                        ((Mant >> 11) & ((uint64_t(1) << 52) - 1));
  std::memcpy(&D, &Bits, sizeof D);
  return true;
}

static TDecimal DecimalOf(Extended Value, int Precision, int Decimals) {
  TDecimal R;
  char Buf[48];
  double D;
  if (NormalDouble(Value, D)) {
    // The shortest round-trip digits S of a double (the closest to it of
    // their length) give the same cut to Keep <= 15 digits as its exact
    // expansion: with S no longer than Keep the double lies within half a
    // unit of the Keep-th digit of S; with two or more digits more, no number
    // of Keep + 1 digits, the midpoint M of the cut among them, lies within
    // the double's rounding interval, so the double and S (and the 18-digit
    // expansion) lie on the same side of M; with one digit more the same
    // holds unless S is M itself (its last digit 5). Subnormals lack the
    // 53-bit precision the argument needs and take the long way.
    R.Negative = D < 0;
    const auto Short = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::scientific);
    ReadScientific(Buf + R.Negative, Short.ptr, R);
    const int Keep = KeepFor(R, Precision, Decimals);
    const bool Settled = Keep <= 15 && (R.Count != Keep + 1 || R.Digits[Keep] != '5');
    if (!Settled) {
      const auto Full = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::scientific, 17);
      ReadScientific(Buf + R.Negative, Full.ptr, R);
    }
  } else {
    if (SetSpecial(Value, R))
      return R;
    const auto Full =
        std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::scientific, 17);
    ReadScientific(Buf + (Buf[0] == '-'), Full.ptr, R);
  }
  FinishRounding(R, Precision, Decimals);
  return R;
}

static TDecimal DecimalOf(Currency Value, int Precision, int Decimals) {
  TDecimal R;
  const int64_t S = Value.Scaled();
  R.Negative = S < 0;
  uint64_t Mag = R.Negative ? 0 - static_cast<uint64_t>(S) : static_cast<uint64_t>(S);
  char Tmp[24];
  int N = 0;
  while (Mag) {
    Tmp[N++] = static_cast<char>('0' + Mag % 10);
    Mag /= 10;
  }
  for (int I = 0; I < N; ++I)
    R.Digits[I] = Tmp[N - 1 - I];
  R.Count = N;
  R.Exponent = N - 4;
  StripTrailingZeros(R);
  FinishRounding(R, Precision, Decimals);
  return R;
}

// ---------------------------------------------------------------------------
// Formatting a TDecimal

namespace {

// The number part of a text, built without allocation: general, exponent and
// fixed forms of at most 19 digits stay far below its size.
class TNumberBuf {
public:
  void push_back(Char C) {
    if (FLen < Size)
      FBuf[FLen++] = C;
  }
  void append(size_t N, Char C) {
    while (N--)
      push_back(C);
  }
  TNumberBuf& operator+=(const char16_t* S) {
    while (*S)
      push_back(*S++);
    return *this;
  }
  StringView View() const { return StringView(FBuf, FLen); }

private:
  static constexpr size_t Size = 96;
  Char FBuf[Size];
  size_t FLen = 0;
};

} // namespace

static bool AppendSpecial(const TDecimal& R, TNumberBuf& Out) {
  if (R.Kind == TDecimal::NaN) {
    Out += u"NAN";
    return true;
  }
  if (R.Kind == TDecimal::Inf) {
    Out += R.Negative ? u"-INF" : u"INF";
    return true;
  }
  return false;
}

static Char DigitAt(const TDecimal& R, int I) {
  return I >= 0 && I < R.Count ? static_cast<Char>(R.Digits[I]) : u'0';
}

int WriteUnsigned(unsigned V, int MinDigits, Char* Out) {
  Char Reversed[12];
  int N = 0;
  do {
    Reversed[N++] = static_cast<Char>(u'0' + V % 10);
    V /= 10;
  } while (V);
  while (N < MinDigits && N < 10)
    Reversed[N++] = u'0';
  for (int I = 0; I < N; ++I)
    Out[I] = Reversed[N - 1 - I];
  return N;
}

static void AppendUnsigned(TNumberBuf& Out, unsigned V, int MinDigits) {
  Char Digits[12];
  const int N = WriteUnsigned(V, MinDigits, Digits);
  for (int I = 0; I < N; ++I)
    Out.push_back(Digits[I]);
}

static void AppendExponent(TNumberBuf& Out, int X, bool ForcePlus, int MinDigits) {
  if (X < 0)
    Out.push_back(u'-');
  else if (ForcePlus)
    Out.push_back(u'+');
  AppendUnsigned(Out, static_cast<unsigned>(X < 0 ? -X : X), MinDigits);
}

static void AppendGeneral(const TDecimal& R, int Precision, int ExpDigits, Char Dec,
                          TNumberBuf& Out) {
  if (AppendSpecial(R, Out))
    return;
  if (R.Count == 0) {
    Out.push_back(u'0');
    return;
  }
  if (R.Negative)
    Out.push_back(u'-');
  const int E = R.Exponent;
  if (E > Precision || E < -3) {
    Out.push_back(static_cast<Char>(R.Digits[0]));
    if (R.Count > 1) {
      Out.push_back(Dec);
      for (int I = 1; I < R.Count; ++I)
        Out.push_back(static_cast<Char>(R.Digits[I]));
    }
    Out.push_back(u'E');
    AppendExponent(Out, E - 1, false, ExpDigits);
    return;
  }
  if (E > 0) {
    for (int I = 0; I < E; ++I)
      Out.push_back(DigitAt(R, I));
    if (R.Count > E) {
      Out.push_back(Dec);
      for (int I = E; I < R.Count; ++I)
        Out.push_back(static_cast<Char>(R.Digits[I]));
    }
  } else {
    Out.push_back(u'0');
    Out.push_back(Dec);
    Out.append(static_cast<size_t>(-E), u'0');
    for (int I = 0; I < R.Count; ++I)
      Out.push_back(static_cast<Char>(R.Digits[I]));
  }
}

static void AppendExponentForm(const TDecimal& R, int Precision, int ExpDigits, Char Dec,
                               TNumberBuf& Out) {
  if (AppendSpecial(R, Out))
    return;
  if (R.Negative)
    Out.push_back(u'-');
  Out.push_back(DigitAt(R, 0));
  if (Precision > 1) {
    Out.push_back(Dec);
    for (int I = 1; I < Precision; ++I)
      Out.push_back(DigitAt(R, I));
  }
  Out.push_back(u'E');
  AppendExponent(Out, R.Count ? R.Exponent - 1 : 0, true, ExpDigits);
}

// The magnitude with Decimals places, thousands separated when Thousand is
// not 0; no sign.
static void AppendFixedMagnitude(const TDecimal& R, int Decimals, Char Dec, Char Thousand,
                                 TNumberBuf& Out) {
  const int E = R.Count ? R.Exponent : 1;
  if (E <= 0) {
    Out.push_back(u'0');
  } else {
    for (int I = 0; I < E; ++I) {
      Out.push_back(DigitAt(R, I));
      const int Left = E - 1 - I;
      if (Thousand && Left > 0 && Left % 3 == 0)
        Out.push_back(Thousand);
    }
  }
  if (Decimals > 0) {
    Out.push_back(Dec);
    for (int I = 0; I < Decimals; ++I)
      Out.push_back(R.Count ? DigitAt(R, E + I) : u'0');
  }
}

// Currency placements: Money is the number text without sign.
static void AppendCurrency(StringView Money, bool Negative, const TFormatSettings& FS,
                           String& Out) {
  const String& Sym = FS.CurrencyString;
  if (!Negative) {
    switch (FS.CurrencyFormat) {
    case 1:
      Out += Money;
      Out += Sym;
      break;
    case 2:
      Out += Sym;
      Out += u' ';
      Out += Money;
      break;
    case 3:
      Out += Money;
      Out += u' ';
      Out += Sym;
      break;
    default:
      Out += Sym;
      Out += Money;
      break;
    }
    return;
  }
  // '$' the symbol, '1' the number, '-' the sign, '(' ')' parentheses.
  static const char* const Patterns[16] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                           "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                           "$ -1", "1- $", "($ 1)", "(1 $)"};
  for (const char* P = Patterns[FS.NegCurrFormat < 16 ? FS.NegCurrFormat : 0]; *P; ++P) {
    if (*P == '$')
      Out += Sym;
    else if (*P == '1')
      Out += Money;
    else
      Out.push_back(static_cast<Char>(*P));
  }
}

static int Clamp(int V, int Lo, int Hi) {
  return V < Lo ? Lo : (V > Hi ? Hi : V);
}

static String FormatDecimal(const TDecimal& R, TFloatFormat Format, int Precision, int Digits,
                            const TFormatSettings& FS) {
  TNumberBuf Out;
  const Char Dec = FS.DecimalSeparator;
  switch (Format) {
  case ffExponent:
    AppendExponentForm(R, Precision, Clamp(Digits, 0, 4), Dec, Out);
    return String(Out.View());
  case ffFixed:
  case ffNumber:
  case ffCurrency:
    if (R.Kind == TDecimal::Finite && R.Count && R.Exponent > Precision)
      break;
    if (AppendSpecial(R, Out))
      return String(Out.View());
    if (Format == ffCurrency) {
      AppendFixedMagnitude(R, Digits, Dec, FS.ThousandSeparator, Out);
      String Money;
      AppendCurrency(Out.View(), R.Negative, FS, Money);
      return Money;
    }
    if (R.Negative)
      Out.push_back(u'-');
    AppendFixedMagnitude(R, Digits, Dec, Format == ffNumber ? FS.ThousandSeparator : Char(0), Out);
    return String(Out.View());
  case ffGeneral:
    break;
  }
  AppendGeneral(R, Precision, Format == ffGeneral ? Clamp(Digits, 0, 4) : 0, Dec, Out);
  return String(Out.View());
}

static int DecimalsFor(TFloatFormat Format, int Digits) {
  return Format == ffGeneral || Format == ffExponent ? NoDecimalLimit : Digits;
}

// ---------------------------------------------------------------------------
// Public formatting

String FloatToStr(Extended Value) {
  return FloatToStr(Value, FormatSettings);
}

String FloatToStr(Extended Value, const TFormatSettings& Settings) {
  TNumberBuf Out;
  AppendGeneral(DecimalOf(Value, 15, NoDecimalLimit), 15, 0, Settings.DecimalSeparator, Out);
  return String(Out.View());
}

String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits) {
  return FloatToStrF(Value, Format, Precision, Digits, FormatSettings);
}

String FloatToStrF(Extended Value, TFloatFormat Format, int Precision, int Digits,
                   const TFormatSettings& Settings) {
  Precision = Clamp(Precision, 1, MaxFloatPrecision);
  Digits = Clamp(Digits, 0, MaxFloatPrecision);
  const TDecimal R = DecimalOf(Value, Precision, DecimalsFor(Format, Digits));
  return FormatDecimal(R, Format, Precision, Digits, Settings);
}

String CurrToStr(Currency Value) {
  return CurrToStrF(Value, ffGeneral, 0, FormatSettings);
}

String CurrToStr(Currency Value, const TFormatSettings& Settings) {
  return CurrToStrF(Value, ffGeneral, 0, Settings);
}

String CurrToStrF(Currency Value, TFloatFormat Format, int Digits) {
  return CurrToStrF(Value, Format, Digits, FormatSettings);
}

String CurrToStrF(Currency Value, TFloatFormat Format, int Digits,
                  const TFormatSettings& Settings) {
  Digits = Clamp(Digits, 0, MaxFloatPrecision);
  const TDecimal R = DecimalOf(Value, MaxCurrPrecision, DecimalsFor(Format, Digits));
  return FormatDecimal(R, Format, MaxCurrPrecision, Digits, Settings);
}

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

// One section of a format string and what its placeholders ask for.
struct TFloatSection {
  StringView Text;
  int IntPlaces = 0;     // 0 and # before the decimal point
  int FirstIntZero = -1; // index of the first 0 among them
  int FracPlaces = 0;    // 0 and # after the decimal point
  int LastFracZero = -1; // index of the last 0 among them
  bool Thousands = false;
  bool Scientific = false;

  explicit TFloatSection(StringView S) : Text(S) {
    bool Point = false;
    for (size_t I = 0; I < S.size(); ++I) {
      const Char C = S[I];
      if (C == u'"' || C == u'\'') {
        const size_t Close = S.find(C, I + 1);
        I = Close == StringView::npos ? S.size() : Close;
      } else if (C == u'0' || C == u'#') {
        if (Point) {
          if (C == u'0')
            LastFracZero = FracPlaces;
          ++FracPlaces;
        } else {
          if (C == u'0' && FirstIntZero < 0)
            FirstIntZero = IntPlaces;
          ++IntPlaces;
        }
      } else if (C == u'.') {
        Point = true;
      } else if (C == u',') {
        Thousands = true;
      } else if ((C == u'E' || C == u'e') && I + 1 < S.size() &&
                 (S[I + 1] == u'+' || S[I + 1] == u'-')) {
        Scientific = true;
        I += 1;
        while (I + 1 < S.size() && S[I + 1] == u'0')
          ++I;
      }
    }
  }
};

// Writes a section's text with the value's digits in its placeholders.
class TSectionWriter {
public:
  TSectionWriter(const TFloatSection& Sec, const TDecimal& R, const TFormatSettings& FS)
      : FSec(Sec), FR(R), FFS(FS) {
    if (Sec.Scientific) {
      FIntDigits = Sec.IntPlaces;
      FExp = R.Count ? R.Exponent - Sec.IntPlaces : 0;
    } else {
      FIntDigits = R.Count ? R.Exponent : 0;
    }
    FFracSignificant = R.Count - FIntDigits;
  }

  void Write(String& Out) {
    bool Point = false, PointDone = false;
    int IntIndex = 0, FracIndex = 0;
    const StringView S = FSec.Text;
    for (size_t I = 0; I < S.size(); ++I) {
      const Char C = S[I];
      if (C == u'"' || C == u'\'') {
        const size_t Close = S.find(C, I + 1);
        const size_t End = Close == StringView::npos ? S.size() : Close;
        Out.append(S.substr(I + 1, End - I - 1));
        I = End;
      } else if (C == u'0' || C == u'#') {
        if (Point)
          WriteFraction(C, FracIndex++, Out);
        else
          WriteInteger(C, IntIndex++, Out);
      } else if (C == u'.') {
        if (!PointDone && (FSec.LastFracZero >= 0 || (FSec.FracPlaces > 0 && FFracSignificant > 0)))
          Out.push_back(FFS.DecimalSeparator);
        Point = PointDone = true;
      } else if (C == u',') {
        // Only asks for separators; its place does not matter.
      } else if ((C == u'E' || C == u'e') && I + 1 < S.size() &&
                 (S[I + 1] == u'+' || S[I + 1] == u'-')) {
        const bool Plus = S[I + 1] == u'+';
        int Zeros = 0;
        I += 1;
        while (I + 1 < S.size() && S[I + 1] == u'0') {
          ++Zeros;
          ++I;
        }
        Out.push_back(C);
        TNumberBuf Exp;
        AppendExponent(Exp, FExp, Plus, Zeros > 4 ? 4 : Zeros);
        Out += Exp.View();
        Point = true; // digits after the exponent belong to no number
      } else {
        Out.push_back(C);
      }
    }
  }

private:
  // The digit that stands for 10^Position.
  Char IntDigit(int Position) const { return DigitAt(FR, FIntDigits - 1 - Position); }

  void Separator(int Position, String& Out) const {
    if (FSec.Thousands && !FSec.Scientific && Position > 0 && Position % 3 == 0)
      Out.push_back(FFS.ThousandSeparator);
  }

  void WriteInteger(Char Placeholder, int Index, String& Out) {
    const int Position = FSec.IntPlaces - 1 - Index;
    if (Index == 0)
      for (int P = FIntDigits - 1; P > Position; --P) {
        Out.push_back(IntDigit(P));
        Separator(P, Out);
      }
    const bool HasDigit = Position < FIntDigits;
    if (HasDigit || Placeholder == u'0' || (FSec.FirstIntZero >= 0 && Index >= FSec.FirstIntZero)) {
      Out.push_back(HasDigit ? IntDigit(Position) : u'0');
      Separator(Position, Out);
    }
  }

  void WriteFraction(Char, int Index, String& Out) const {
    if (Index <= FSec.LastFracZero || Index < FFracSignificant)
      Out.push_back(DigitAt(FR, FIntDigits + Index));
  }

  const TFloatSection& FSec;
  const TDecimal& FR;
  const TFormatSettings& FFS;
  int FIntDigits = 0;
  int FFracSignificant = 0;
  int FExp = 0;
};

} // namespace

static TDecimal DecimalForSection(Extended Value, const TFloatSection& Sec) {
  if (Sec.Scientific) {
    const int Digits = Sec.IntPlaces + Sec.FracPlaces;
    return DecimalOf(Value, Clamp(Digits, 1, MaxFloatPrecision), NoDecimalLimit);
  }
  return DecimalOf(Value, 15, Sec.FracPlaces);
}

String FormatFloat(StringView Format, Extended Value) {
  return FormatFloat(Format, Value, FormatSettings);
}

String FormatFloat(StringView Format, Extended Value, const TFormatSettings& Settings) {
  if (Format.empty())
    return FloatToStr(Value, Settings);
  if (std::isnan(Value) || std::isinf(Value))
    return FloatToStr(Value, Settings);
  StringView Sections[3];
  int Count = 0;
  size_t Start = 0;
  for (size_t I = 0; I <= Format.size() && Count < 3; ++I) {
    if (I == Format.size() || Format[I] == u';') {
      Sections[Count++] = Format.substr(Start, I - Start);
      Start = I + 1;
    } else if (Format[I] == u'"' || Format[I] == u'\'') {
      const size_t Close = Format.find(Format[I], I + 1);
      I = Close == StringView::npos ? Format.size() - 1 : Close;
    }
  }
  const TFloatSection First(Sections[0]);
  TDecimal R = DecimalForSection(Value, First);
  String Out;
  if (R.Kind == TDecimal::Finite && R.Exponent > MaxFloatPrecision && !First.Scientific)
    return FloatToStr(Value, Settings);
  if (R.Count == 0 && Count >= 3 && !Sections[2].empty()) {
    const TFloatSection Zero(Sections[2]);
    TSectionWriter(Zero, DecimalForSection(0, Zero), Settings).Write(Out);
    return Out;
  }
  if (R.Negative && Count >= 2 && !Sections[1].empty()) {
    const TFloatSection Neg(Sections[1]);
    TDecimal M = DecimalForSection(-Value, Neg);
    TSectionWriter(Neg, M, Settings).Write(Out);
    return Out;
  }
  if (R.Negative)
    Out.push_back(u'-');
  TSectionWriter(First, R, Settings).Write(Out);
  return Out;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Number text checked against the grammar and copied as the ASCII form that
// std::from_chars reads: no "+", "." for the decimal separator, "0" for a
// number without digits. The copy stays in an inline buffer unless the text
// is very long. Not copyable: FBuf may point into the object.
class TNumberText {
public:
  TNumberText() = default;
  TNumberText(const TNumberText&) = delete;
  TNumberText& operator=(const TNumberText&) = delete;

  bool Scan(StringView S, Char Dec) {
    const Char* P = S.data();
    const Char* E = P + S.size();
    while (P < E && *P == u' ')
      ++P;
    while (E > P && E[-1] == u' ')
      --E;
    // Every character becomes at most one: no room checks below.
    if (static_cast<size_t>(E - P) >= sizeof FInline) {
      FHeap.resize(static_cast<size_t>(E - P) + 1);
      FBuf = FHeap.data();
    }
    char* Out = FBuf;
    if (P < E && (*P == u'+' || *P == u'-')) {
      if (*P == u'-')
        *Out++ = '-';
      ++P;
    }
    char* const Mantissa = Out;
    bool Point = false, Digit = false;
    for (; P < E; ++P) {
      const unsigned D = static_cast<unsigned>(*P) - u'0';
      if (D <= 9) {
        *Out++ = static_cast<char>('0' + D);
        Digit = true;
      } else if (*P == Dec && !Point) {
        *Out++ = '.';
        Point = true;
      } else {
        break;
      }
    }
    if (!Digit) {
      if (!Point)
        return false;
      Out = Mantissa; // "." alone is zero
      *Out++ = '0';
    }
    if (P < E) {
      if (*P != u'E' && *P != u'e')
        return false;
      *Out++ = 'e';
      ++P;
      if (P < E && (*P == u'+' || *P == u'-')) {
        if (*P == u'-')
          *Out++ = '-';
        ++P;
      }
      if (P >= E)
        return false;
      for (int Exp = 0; P < E; ++P) {
        const unsigned D = static_cast<unsigned>(*P) - u'0';
        if (D > 9 || Exp >= 500)
          return false;
        Exp = Exp * 10 + static_cast<int>(D);
        *Out++ = static_cast<char>('0' + D);
      }
    }
    FEnd = Out;
    return true;
  }

  const char* Begin() const { return FBuf; }
  const char* End() const { return FEnd; }
  bool Negative() const { return *FBuf == '-'; }

  // The significant digits (leading zeros dropped) and the decimal exponent
  // of the first one (1 for 1.5, -2 for 0.005).
  void Decompose(std::string_view& Digits, int& Magnitude) const {
    const char* P = FBuf + Negative();
    int IntDigits = 0, LeadingZeros = 0;
    const char* First = nullptr;
    const char* Last = nullptr;
    bool Point = false;
    for (; P < FEnd && *P != 'e'; ++P) {
      if (*P == '.') {
        Point = true;
        continue;
      }
      if (!First && *P == '0') {
        LeadingZeros += Point;
        continue;
      }
      if (!First)
        First = P;
      Last = P;
      IntDigits += !Point;
    }
    int Exp = 0;
    if (P < FEnd) {
      const bool Neg = P[1] == '-';
      for (P += 1 + Neg; P < FEnd; ++P)
        Exp = Exp * 10 + (*P - '0');
      Exp = Neg ? -Exp : Exp;
    }
    Magnitude = (IntDigits > 0 ? IntDigits : -LeadingZeros) + Exp;
    FDigitsScratch.clear();
    for (const char* Q = First; First && Q <= Last; ++Q)
      if (*Q != '.')
        FDigitsScratch.push_back(*Q);
    Digits = FDigitsScratch;
  }

private:
  char FInline[128];
  std::string FHeap; // the copy of texts too long for FInline
  char* FBuf = FInline;
  char* FEnd = FInline;
  mutable std::string FDigitsScratch;
};

} // namespace

// The nearest Extended to 0.Digits x 10^Magnitude, a value below the smallest
// normal Extended. The library's parser refuses such values, though Extended
// holds them with fewer significant bits: as whole multiples of 2^-16445. So
// the result is Digits x 2^16445 / 10^K (K = digit count - Magnitude) rounded
// to an integer, a tie to even, worked out exactly in decimal.
static Extended SubnormalExtended(std::string_view Digits, int Magnitude) {
  constexpr int Shift = 16445;
  constexpr uint64_t Base = 1000000000; // nine decimal digits a limb
  // Below 10^-4951 lies less than half the smallest subnormal (3.6E-4951).
  if (Digits.empty() || Magnitude < -4950)
    return 0;
  // Whether a value lies above, on or below a rounding boundary is settled
  // within the first 16445 + Magnitude digits (at most 11 514); digits after
  // 11 600 only tell whether anything follows.
  constexpr size_t MaxDigits = 11600;
  bool Sticky = false;
  if (Digits.size() > MaxDigits) {
    Sticky = Digits.find_first_not_of('0', MaxDigits) != std::string_view::npos;
    Digits = Digits.substr(0, MaxDigits);
  }
  const int K = static_cast<int>(Digits.size()) - Magnitude;
  // Digits x 2^16445 in limbs, the least significant first.
  std::vector<uint64_t> Limbs;
  for (size_t End = Digits.size(); End > 0; End = End > 9 ? End - 9 : 0) {
    uint64_t V = 0;
    for (size_t I = End > 9 ? End - 9 : 0; I < End; ++I)
      V = V * 10 + static_cast<unsigned>(Digits[I] - '0');
    Limbs.push_back(V);
  }
  for (int Left = Shift; Left > 0;) {
    const int Step = Left < 32 ? Left : 32;
    Left -= Step;
    uint64_t Carry = 0;
    for (uint64_t& L : Limbs) {
      const uint64_t T = (L << Step) + Carry;
      L = T % Base;
      Carry = T / Base;
    }
    for (; Carry; Carry /= Base)
      Limbs.push_back(Carry % Base);
  }
  std::string Dec = std::to_string(Limbs.back());
  for (size_t I = Limbs.size() - 1; I-- > 0;) {
    const std::string Part = std::to_string(Limbs[I]);
    Dec.append(9 - Part.size(), '0');
    Dec += Part;
  }
  // The quotient is the digits above 10^K, below 2^63 + 1; the rest decides
  // the rounding.
  const int Len = static_cast<int>(Dec.size());
  uint64_t M = 0;
  for (int I = 0; I < Len - K; ++I)
    M = M * 10 + static_cast<unsigned>(Dec[I] - '0');
  const int RestAt = Len > K ? Len - K : 0;
  const char First = Len >= K ? Dec[RestAt] : '0';
  bool Rest = Sticky;
  for (int I = Len >= K ? RestAt + 1 : RestAt; I < Len && !Rest; ++I)
    Rest = Dec[I] != '0';
  if (First > '5' || (First == '5' && (Rest || (M & 1))))
    ++M;
  return std::ldexp(static_cast<Extended>(M), -Shift);
}

#if defined(__MINGW32__)
// MinGW's C++ library reads floating text through a conversion that is not
// correctly rounded, and reads long double as a double; its C library's own
// conversions are exact. They get the text from_chars would take.
template <typename T, typename Fn>
static std::from_chars_result ReadFloat(const char* First, const char* Last, T& Value, Fn Convert) {
  const char* P = First;
  if (P != Last && *P == '-')
    ++P;
  // No blanks, no "+": those strtod would skip.
  if (P == Last || *P == '+' || *P == ' ' || (*P >= '\t' && *P <= '\r'))
    return {First, std::errc::invalid_argument};
  std::string Text(First, Last); // terminated
  // A hexadecimal prefix is not read: "0x1" is the number 0 followed by "x1".
  if (P[0] == '0' && Last - P > 1 && (P[1] == 'x' || P[1] == 'X'))
    Text.resize(static_cast<size_t>(P - First) + 1);
  errno = 0;
  char* End = nullptr;
  const T V = Convert(Text.c_str(), &End);
  if (End == Text.c_str())
    return {First, std::errc::invalid_argument};
  const char* Ptr = First + (End - Text.c_str());
  if (errno == ERANGE && (V == 0 || std::isinf(V)))
    return {Ptr, std::errc::result_out_of_range};
  Value = V;
  return {Ptr, std::errc()};
}

std::from_chars_result FloatFromChars(const char* First, const char* Last, float& Value) {
  return ReadFloat(First, Last, Value, __mingw_strtof);
}
std::from_chars_result FloatFromChars(const char* First, const char* Last, double& Value) {
  return ReadFloat(First, Last, Value, __mingw_strtod);
}
std::from_chars_result FloatFromChars(const char* First, const char* Last, long double& Value) {
  return ReadFloat(First, Last, Value, __mingw_strtold);
}
#else
std::from_chars_result FloatFromChars(const char* First, const char* Last, float& Value) {
  return std::from_chars(First, Last, Value);
}
std::from_chars_result FloatFromChars(const char* First, const char* Last, double& Value) {
  return std::from_chars(First, Last, Value);
}
std::from_chars_result FloatFromChars(const char* First, const char* Last, long double& Value) {
  return std::from_chars(First, Last, Value);
}
#endif

template <typename T>
static bool ParseFloat(StringView S, T& Value, Char Dec) {
  TNumberText Text;
  if (!Text.Scan(S, Dec))
    return false;
  T V{};
  const auto Res = FloatFromChars(Text.Begin(), Text.End(), V);
  if (Res.ec == std::errc::result_out_of_range) {
    // Too large is refused; too small becomes a subnormal Extended, or zero.
    std::string_view Digits;
    int Magnitude;
    Text.Decompose(Digits, Magnitude);
    if (Magnitude > 0)
      return false;
    if constexpr (std::is_same_v<T, Extended>)
      V = SubnormalExtended(Digits, Magnitude);
    else
      V = 0;
    if (Text.Negative())
      V = -V;
  } else if (Res.ec != std::errc() || Res.ptr != Text.End()) {
    return false;
  }
  Value = V;
  return true;
}

bool TryStrToFloat(StringView S, Extended& Value, const TFormatSettings& Settings) {
  return ParseFloat(S, Value, Settings.DecimalSeparator);
}

bool TryStrToFloat(StringView S, Extended& Value) {
  return TryStrToFloat(S, Value, FormatSettings);
}

bool TryStrToFloat(StringView S, double& Value, const TFormatSettings& Settings) {
  return ParseFloat(S, Value, Settings.DecimalSeparator);
}

bool TryStrToFloat(StringView S, double& Value) {
  return TryStrToFloat(S, Value, FormatSettings);
}

Extended StrToFloat(StringView S, const TFormatSettings& Settings) {
  Extended V;
  if (!TryStrToFloat(S, V, Settings))
    throw EConvertError(FormatRes(SInvalidFloat, {S}));
  return V;
}

Extended StrToFloat(StringView S) {
  return StrToFloat(S, FormatSettings);
}

bool TryStrToCurr(StringView S, Currency& Value, const TFormatSettings& Settings) {
  TNumberText Text;
  if (!Text.Scan(S, Settings.DecimalSeparator))
    return false;
  std::string_view D;
  int Magnitude;
  Text.Decompose(D, Magnitude);
  // The value times 10 000 is Digits x 10^Shift.
  const int Shift = Magnitude - static_cast<int>(D.size()) + 4;
  const int Kept = static_cast<int>(D.size()) + (Shift < 0 ? Shift : 0);
  if (Kept > 20)
    return false;
  UInt128 Mag = 0;
  for (int I = 0; I < Kept; ++I)
    Mag = Mag * 10 + static_cast<unsigned>(D[I] - '0');
  if (Shift > 0) {
    if (Kept + Shift > 20)
      return D.empty() ? (Value = Currency(), true) : false;
    for (int I = 0; I < Shift; ++I)
      Mag *= 10;
  } else if (Kept < static_cast<int>(D.size()) && Kept >= 0) {
    // Round the dropped digits: above half up, a tie to even.
    const char First = D[Kept];
    bool Rest = false;
    for (size_t I = Kept + 1; I < D.size(); ++I)
      Rest |= D[I] != '0';
    if (First > '5' || (First == '5' && (Rest || Mag.Odd())))
      ++Mag;
  } else if (Kept < 0) {
    Mag = 0;
  }
  const UInt128 Limit = static_cast<UInt128>(INT64_MAX) + (Text.Negative() ? 1 : 0);
  if (Mag > Limit)
    return false;
  const int64_t Scaled = Text.Negative() ? static_cast<int64_t>(0 - static_cast<uint64_t>(Mag))
                                         : static_cast<int64_t>(Mag);
  Value = Currency::FromScaled(Scaled);
  return true;
}

bool TryStrToCurr(StringView S, Currency& Value) {
  return TryStrToCurr(S, Value, FormatSettings);
}

Currency StrToCurr(StringView S, const TFormatSettings& Settings) {
  Currency V;
  if (!TryStrToCurr(S, V, Settings))
    throw EConvertError(FormatRes(SInvalidFloat, {S}));
  return V;
}

Currency StrToCurr(StringView S) {
  return StrToCurr(S, FormatSettings);
}

// ---------------------------------------------------------------------------
// Format

// The float types with the process settings: e scientific (15 significant
// digits unless a precision is given, at least three exponent digits), f fixed
// and n number (2 decimals unless given), g general (15 digits unless given),
// m money (the settings' currency decimals unless given). Currency arguments
// keep all their digits in f, n and m.
String FormatFloatArg(Char Type, const TVarRec& A, int Prec) {
  TFloatFormat Fmt;
  int Precision = 18, Digits;
  switch (Type) {
  case u'e':
    Fmt = ffExponent;
    Precision = Prec < 0 ? 15 : Prec;
    Digits = 3;
    break;
  case u'f':
    Fmt = ffFixed;
    Digits = Prec < 0 ? 2 : Prec;
    break;
  case u'g':
    Fmt = ffGeneral;
    Precision = Prec < 0 ? 15 : Prec;
    Digits = 0;
    break;
  case u'n':
    Fmt = ffNumber;
    Digits = Prec < 0 ? 2 : Prec;
    break;
  default:
    Fmt = ffCurrency;
    Digits = Prec < 0 ? FormatSettings.CurrencyDecimals : Prec;
    break;
  }
  if (A.Kind() == TVarRec::vtCurrency) {
    const Currency C = Currency::FromScaled(A.AsInt64());
    if (Fmt != ffExponent && Fmt != ffGeneral)
      return CurrToStrF(C, Fmt, Digits);
    return FloatToStrF(C.ToExtended(), Fmt, Precision, Digits);
  }
  return FloatToStrF(A.AsExtended(), Fmt, Precision, Digits);
}

} // namespace renovo
