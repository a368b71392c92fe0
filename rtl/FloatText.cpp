// rtl/FloatText.cpp - float and Currency text.
//
// Every formatter works on a TDecimal: the significant digits of a value with
// its decimal exponent, already rounded to what the format shows. Floating
// values get their digits from the exact decimal expansion taken to 18
// significant digits (std::to_chars), which is then cut half-up to the digits
// shown; a double whose shortest round-trip form settles the cut takes that
// faster way (see DecimalOfDouble). Currency digits come from the integer.
// Parsing checks the grammar itself and hands a plain ASCII form to
// std::from_chars, which rounds once to the target format.
#include "rtl/FloatText.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace renovo {

__extension__ typedef unsigned __int128 UInt128;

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
  int Exp = 0;
  std::from_chars(P + 1 + (P[1] == '+'), End, Exp);
  R.Exponent = Exp + 1;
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
static TDecimal DecimalOf(Extended Value, int Precision, int Decimals) {
  TDecimal R;
  if (SetSpecial(Value, R))
    return R;
  char Buf[48];
  const double D = static_cast<double>(Value);
  if (static_cast<Extended>(D) == Value && std::fabs(D) >= DBL_MIN) {
    // The shortest round-trip digits S of a double decide the cut when the
    // cut keeps all of S and S has at most 15 digits (the double lies closer
    // to S than half a unit of the 15th digit), or when the cut is at the
    // 15th digit and no 16-digit midpoint can lie between the double and S:
    // S has 17 digits (no 16-digit number rounds to the double), or 16
    // digits whose last one is not within 2 of the midpoint digit 5.
    const auto Short = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::scientific);
    ReadScientific(Buf + (Buf[0] == '-'), Short.ptr, R);
    const int Keep = KeepFor(R, Precision, Decimals);
    const bool Settled =
        (R.Count <= 15 && Keep >= R.Count && Keep <= 15) ||
        (Keep == 15 && (R.Count == 17 || (R.Count == 16 && (R.Digits[15] < '3' || R.Digits[15] > '7'))));
    if (!Settled) {
      const auto Full = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::scientific, 17);
      ReadScientific(Buf + (Buf[0] == '-'), Full.ptr, R);
    }
  } else {
    const auto Full = std::to_chars(Buf, Buf + sizeof Buf, Value, std::chars_format::scientific, 17);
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

static bool AppendSpecial(const TDecimal& R, String& Out) {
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

static void AppendUnsigned(String& Out, unsigned V, int MinDigits) {
  Char Buf[12];
  int N = 0;
  do {
    Buf[N++] = static_cast<Char>(u'0' + V % 10);
    V /= 10;
  } while (V);
  for (; N < MinDigits; )
    Buf[N++] = u'0';
  while (N)
    Out.push_back(Buf[--N]);
}

static void AppendExponent(String& Out, int X, bool ForcePlus, int MinDigits) {
  if (X < 0)
    Out.push_back(u'-');
  else if (ForcePlus)
    Out.push_back(u'+');
  AppendUnsigned(Out, static_cast<unsigned>(X < 0 ? -X : X), MinDigits);
}

static void AppendGeneral(const TDecimal& R, int Precision, int ExpDigits, Char Dec, String& Out) {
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
                               String& Out) {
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
                                 String& Out) {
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
static void AppendCurrency(StringView Money, bool Negative, const TFormatSettings& FS, String& Out) {
  const String& Sym = FS.CurrencyString;
  if (!Negative) {
    switch (FS.CurrencyFormat) {
    case 1: Out += Money; Out += Sym; break;
    case 2: Out += Sym; Out += u' '; Out += Money; break;
    case 3: Out += Money; Out += u' '; Out += Sym; break;
    default: Out += Sym; Out += Money; break;
    }
    return;
  }
  // '$' the symbol, '1' the number, '-' the sign, '(' ')' parentheses.
  static const char* const Patterns[16] = {"($1)", "-$1", "$-1", "$1-", "(1$)",  "-1$",
                                           "1-$",  "1$-", "-1 $", "-$ 1", "1 $-", "$ 1-",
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
  String Out;
  const Char Dec = FS.DecimalSeparator;
  switch (Format) {
  case ffExponent:
    AppendExponentForm(R, Precision, Clamp(Digits, 0, 4), Dec, Out);
    return Out;
  case ffFixed:
  case ffNumber:
  case ffCurrency:
    if (R.Kind == TDecimal::Finite && R.Count && R.Exponent > Precision)
      break;
    if (AppendSpecial(R, Out))
      return Out;
    if (Format == ffCurrency) {
      String Money;
      AppendFixedMagnitude(R, Digits, Dec, FS.ThousandSeparator, Money);
      AppendCurrency(Money, R.Negative, FS, Out);
      return Out;
    }
    if (R.Negative)
      Out.push_back(u'-');
    AppendFixedMagnitude(R, Digits, Dec, Format == ffNumber ? FS.ThousandSeparator : Char(0), Out);
    return Out;
  case ffGeneral:
    break;
  }
  AppendGeneral(R, Precision, Format == ffGeneral ? Clamp(Digits, 0, 4) : 0, Dec, Out);
  return Out;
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
  String Out;
  AppendGeneral(DecimalOf(Value, 15, NoDecimalLimit), 15, 0, Settings.DecimalSeparator, Out);
  return Out;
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

String CurrToStrF(Currency Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings) {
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
  int IntPlaces = 0;      // 0 and # before the decimal point
  int FirstIntZero = -1;  // index of the first 0 among them
  int FracPlaces = 0;     // 0 and # after the decimal point
  int LastFracZero = -1;  // index of the last 0 among them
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
        AppendExponent(Out, FExp, Plus, Zeros > 4 ? 4 : Zeros);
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

// Number text reduced to a plain ASCII form: sign, digits with "." and an
// exponent, which std::from_chars reads.
class TNumberScan {
public:
  bool Scan(StringView S, Char Dec) {
    size_t I = 0, N = S.size();
    while (I < N && S[I] == u' ')
      ++I;
    while (N > I && S[N - 1] == u' ')
      --N;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
      FNegative = S[I] == u'-';
      ++I;
    }
    bool Point = false, Digit = false;
    for (; I < N; ++I) {
      const Char C = S[I];
      if (C >= u'0' && C <= u'9') {
        Digit = true;
        if (C == u'0' && FDigits.empty()) {
          if (Point)
            ++FLeadingFractionZeros;
          continue;
        }
        FDigits.push_back(static_cast<char>(C));
        if (!Point)
          ++FIntDigits;
      } else if (C == Dec && !Point) {
        Point = true;
      } else {
        break;
      }
    }
    if (!Digit && !Point)
      return false;
    if (I < N) {
      if (S[I] != u'E' && S[I] != u'e')
        return false;
      ++I;
      bool ExpNegative = false;
      if (I < N && (S[I] == u'+' || S[I] == u'-')) {
        ExpNegative = S[I] == u'-';
        ++I;
      }
      if (I >= N)
        return false;
      int Exp = 0;
      for (; I < N; ++I) {
        if (S[I] < u'0' || S[I] > u'9' || Exp >= 500)
          return false;
        Exp = Exp * 10 + (S[I] - u'0');
      }
      FExponent = ExpNegative ? -Exp : Exp;
    }
    return true;
  }

  // The decimal exponent of the first significant digit, for telling
  // overflow from underflow.
  int Magnitude() const {
    return (FIntDigits > 0 ? FIntDigits : -FLeadingFractionZeros) + FExponent;
  }

  // "-d.ddd" + "e" + exponent of the first digit; "0" for zero.
  std::string Ascii() const {
    std::string A;
    A.reserve(FDigits.size() + 16);
    if (FNegative)
      A.push_back('-');
    if (FDigits.empty()) {
      A.push_back('0');
      return A;
    }
    A += FDigits;
    A.push_back('e');
    A += std::to_string(Magnitude() - static_cast<int>(FDigits.size()));
    return A;
  }

  bool Negative() const { return FNegative; }
  const std::string& Digits() const { return FDigits; }
  // The power of ten of the last digit.
  int LastDigitPower() const { return Magnitude() - static_cast<int>(FDigits.size()); }

private:
  std::string FDigits; // significant digits, leading zeros dropped
  int FIntDigits = 0;
  int FLeadingFractionZeros = 0;
  int FExponent = 0;
  bool FNegative = false;
};

} // namespace

template <typename T>
static bool ParseFloat(StringView S, T& Value, Char Dec) {
  TNumberScan Scan;
  if (!Scan.Scan(S, Dec))
    return false;
  const std::string A = Scan.Ascii();
  T V{};
  const auto Res = std::from_chars(A.data(), A.data() + A.size(), V);
  if (Res.ec == std::errc::result_out_of_range) {
    if (Scan.Magnitude() > 0)
      return false;
    V = Scan.Negative() ? -T(0) : T(0);
  } else if (Res.ec != std::errc()) {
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
  TNumberScan Scan;
  if (!Scan.Scan(S, Settings.DecimalSeparator))
    return false;
  const std::string& D = Scan.Digits();
  // The value times 10 000 is Digits x 10^Shift.
  const int Shift = Scan.LastDigitPower() + 4;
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
    if (First > '5' || (First == '5' && (Rest || (Mag & 1))))
      ++Mag;
  } else if (Kept < 0) {
    Mag = 0;
  }
  const UInt128 Limit = static_cast<UInt128>(INT64_MAX) + (Scan.Negative() ? 1 : 0);
  if (Mag > Limit)
    return false;
  const int64_t Scaled = Scan.Negative() ? static_cast<int64_t>(0 - static_cast<uint64_t>(Mag))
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

} // namespace renovo
