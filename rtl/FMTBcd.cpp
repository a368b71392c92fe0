// rtl/FMTBcd.cpp - TBcd packing, text, comparison and conversions.
//
// Every routine unpacks a TBcd into TDigits (sign, integer digits without
// leading zeros, fraction digits as stored), works on those characters, and
// packs the result again; a malformed TBcd (more places than digits, or more
// than 64 digits) does not unpack.
#include "rtl/FMTBcd.h"

#include "rtl/FloatText.h"
#include "rtl/RtlConsts.h"

#include <charconv>
#include <cstring>
#include <string>

namespace renovo {

RENOVO_CLASS_IMPL(EBcdException, Exception)
RENOVO_CLASS_IMPL(EBcdOverflowException, EBcdException)

const TBcd NullBcd = {};

namespace {

struct TDigits {
  bool Negative = false;
  // Room for every digit, a carry out of rounding and the four places that
  // BCDToCurr moves in front of the point.
  char Int[MaxFMTBcdFractionSize + 1 + 4];
  int IntLen = 0;
  char Frac[MaxFMTBcdFractionSize + 1];
  int FracLen = 0;

  bool IsZero() const {
    for (int I = 0; I < IntLen; ++I)
      if (Int[I] != '0')
        return false;
    for (int I = 0; I < FracLen; ++I)
      if (Frac[I] != '0')
        return false;
    return true;
  }

  int SignificantFracLen() const {
    int N = FracLen;
    while (N > 0 && Frac[N - 1] == '0')
      --N;
    return N;
  }

  // Rounds the fraction to Places digits, half away from zero; the carry may
  // give the integer part one more digit.
  void RoundFraction(int Places) {
    if (FracLen <= Places) {
      // FracLen is never negative; the unsigned count says so to the
      // compiler, which otherwise sees a write before the array.
      for (unsigned I = unsigned(FracLen); I < unsigned(Places); ++I)
        Frac[I] = '0';
      FracLen = Places;
      return;
    }
    const bool Up = Frac[Places] >= '5';
    FracLen = Places;
    if (!Up)
      return;
    for (int I = FracLen - 1; I >= 0; --I) {
      if (Frac[I] != '9') {
        ++Frac[I];
        return;
      }
      Frac[I] = '0';
    }
    for (int I = IntLen - 1; I >= 0; --I) {
      if (Int[I] != '9') {
        ++Int[I];
        return;
      }
      Int[I] = '0';
    }
    std::memmove(Int + 1, Int, static_cast<size_t>(IntLen));
    Int[0] = '1';
    ++IntLen;
  }
};

} // namespace

int BcdDigit(const TBcd& Bcd, int Index) {
  const uint8_t B = Bcd.Fraction[Index / 2];
  return Index % 2 ? B & 0x0F : B >> 4;
}

bool IsBcdNegative(const TBcd& Bcd) {
  return (Bcd.SignSpecialPlaces & 0x80) != 0;
}

int BcdScale(const TBcd& Bcd) {
  return Bcd.SignSpecialPlaces & 0x3F;
}

static bool Unpack(const TBcd& Bcd, TDigits& D) {
  const int Prec = Bcd.Precision, Places = BcdScale(Bcd);
  if (Prec > MaxFMTBcdFractionSize || Places > Prec)
    return false;
  D.Negative = IsBcdNegative(Bcd);
  D.IntLen = D.FracLen = 0;
  for (int I = 0; I < Prec - Places; ++I) {
    const int Digit = BcdDigit(Bcd, I);
    if (Digit || D.IntLen)
      D.Int[D.IntLen++] = static_cast<char>('0' + Digit);
  }
  for (int I = Prec - Places; I < Prec; ++I)
    D.Frac[D.FracLen++] = static_cast<char>('0' + BcdDigit(Bcd, I));
  return true;
}

// Packs D with at least MinPrecision digits (leading zeros added); false when
// more than 64 digits are needed.
static bool Pack(const TDigits& D, TBcd& Bcd, int MinPrecision = 0) {
  const int Digits = D.IntLen + D.FracLen;
  const int Prec = Digits > MinPrecision ? Digits : MinPrecision;
  if (Prec > MaxFMTBcdFractionSize || D.FracLen > 0x3F)
    return false;
  TBcd R;
  R.Precision = static_cast<uint8_t>(Prec);
  R.SignSpecialPlaces = static_cast<uint8_t>((D.Negative && !D.IsZero() ? 0x80 : 0) | D.FracLen);
  int I = Prec - Digits;
  auto Put = [&R](int Index, char C) {
    const uint8_t V = static_cast<uint8_t>(C - '0');
    R.Fraction[Index / 2] |= Index % 2 ? V : static_cast<uint8_t>(V << 4);
  };
  for (int K = 0; K < D.IntLen; ++K)
    Put(I++, D.Int[K]);
  for (int K = 0; K < D.FracLen; ++K)
    Put(I++, D.Frac[K]);
  Bcd = R;
  return true;
}

[[noreturn]] static void BcdOverflow() {
  throw EBcdOverflowException(LoadResString(SBcdOverflow));
}

int BcdPrecision(const TBcd& Bcd) {
  TDigits D;
  return Unpack(Bcd, D) ? D.IntLen : 0;
}

int BcdCompare(const TBcd& A, const TBcd& B) {
  TDigits X, Y;
  if (!Unpack(A, X) || !Unpack(B, Y))
    BcdOverflow();
  const bool XZero = X.IsZero(), YZero = Y.IsZero();
  const int XSign = XZero ? 0 : (X.Negative ? -1 : 1);
  const int YSign = YZero ? 0 : (Y.Negative ? -1 : 1);
  if (XSign != YSign)
    return XSign < YSign ? -1 : 1;
  if (XSign == 0)
    return 0;
  int Magnitude = 0;
  if (X.IntLen != Y.IntLen) {
    Magnitude = X.IntLen < Y.IntLen ? -1 : 1;
  } else {
    const int C = std::memcmp(X.Int, Y.Int, static_cast<size_t>(X.IntLen));
    if (C) {
      Magnitude = C < 0 ? -1 : 1;
    } else {
      const int N = X.FracLen > Y.FracLen ? X.FracLen : Y.FracLen;
      for (int I = 0; I < N && !Magnitude; ++I) {
        const char DX = I < X.FracLen ? X.Frac[I] : '0';
        const char DY = I < Y.FracLen ? Y.Frac[I] : '0';
        if (DX != DY)
          Magnitude = DX < DY ? -1 : 1;
      }
    }
  }
  return XSign < 0 ? -Magnitude : Magnitude;
}

// ---------------------------------------------------------------------------
// Text

// The plain text of D with Dec as separator, appended to Out.
template <typename S, typename C>
static void AppendPlain(const TDigits& D, C Dec, S& Out) {
  const int Frac = D.SignificantFracLen();
  if (D.Negative && !D.IsZero())
    Out.push_back('-');
  if (D.IntLen == 0)
    Out.push_back('0');
  for (int I = 0; I < D.IntLen; ++I)
    Out.push_back(static_cast<C>(D.Int[I]));
  if (Frac > 0) {
    Out.push_back(Dec);
    for (int I = 0; I < Frac; ++I)
      Out.push_back(static_cast<C>(D.Frac[I]));
  }
}

String BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings) {
  if (Bcd.Precision == 0)
    return u"0";
  TDigits D;
  if (!Unpack(Bcd, D))
    BcdOverflow();
  String Out;
  AppendPlain(D, Settings.DecimalSeparator, Out);
  return Out;
}

String BcdToStr(const TBcd& Bcd) {
  return BcdToStr(Bcd, FormatSettings);
}

namespace {

enum TParseResult : uint8_t { prOk, prInvalid, prOverflow };

} // namespace

static TParseResult ParseBcd(StringView S, Char Dec, TBcd& Bcd) {
  size_t I = 0, N = S.size();
  while (I < N && S[I] <= u' ')
    ++I;
  while (N > I && S[N - 1] <= u' ')
    --N;
  TDigits D;
  if (I < N && (S[I] == u'+' || S[I] == u'-')) {
    D.Negative = S[I] == u'-';
    ++I;
  }
  bool Point = false, AnyDigit = false;
  // Significant digits kept (at most 64, leading zeros not counted), integer
  // digits among them, and the fraction digits the kept ones reach to
  // (zeros between the point and the first significant digit included).
  char Buf[MaxFMTBcdFractionSize];
  int Count = 0, IntCount = 0, FracCount = 0;
  for (; I < N; ++I) {
    const Char C = S[I];
    if (C >= u'0' && C <= u'9') {
      AnyDigit = true;
      if (C == u'0' && Count == 0) {
        // A leading zero: before the point it is nothing, after it a place.
        FracCount += Point;
        continue;
      }
      if (!Point) {
        if (Count == MaxFMTBcdFractionSize)
          return prOverflow;
        Buf[Count++] = static_cast<char>(C);
        ++IntCount;
      } else if (Count < MaxFMTBcdFractionSize) {
        Buf[Count++] = static_cast<char>(C);
        ++FracCount;
      }
    } else if (C == Dec && !Point) {
      Point = true;
    } else {
      break;
    }
  }
  int Exp = 0;
  if (I < N) {
    if ((S[I] != u'E' && S[I] != u'e') || (!AnyDigit && !Point))
      return prInvalid;
    ++I;
    bool ExpNegative = false;
    if (I < N && (S[I] == u'+' || S[I] == u'-')) {
      ExpNegative = S[I] == u'-';
      ++I;
    }
    if (I >= N)
      return prInvalid;
    for (; I < N; ++I) {
      if (S[I] < u'0' || S[I] > u'9')
        return prInvalid;
      if (Exp < 10000)
        Exp = Exp * 10 + (S[I] - u'0');
    }
    if (ExpNegative)
      Exp = -Exp;
  }
  if (!Point && IntCount == 0) {
    // No significant digit and no separator: the conventional zero.
    Bcd = TBcd();
    Bcd.Precision = 10;
    Bcd.SignSpecialPlaces = 2;
    return prOk;
  }
  // The value is Buf x 10^(Exp - FracCount).
  int Places = FracCount - Exp;
  const int IntDigits = Count - Places;
  if (Places < 0) {
    // Zeros follow the digits; a zero value has none to follow.
    if (Count > 0 && Count - Places > MaxFMTBcdFractionSize)
      return prOverflow;
    D.IntLen = 0;
    for (int K = 0; K < Count; ++K)
      D.Int[D.IntLen++] = Buf[K];
    for (int K = 0; K < -Places && Count > 0; ++K)
      D.Int[D.IntLen++] = '0';
    D.FracLen = 0;
  } else {
    // Integer digits are the first IntDigits of Buf (none when negative: the
    // fraction then begins with zeros).
    const int Lead = IntDigits < 0 ? -IntDigits : 0;
    const int IntTake = IntDigits > 0 ? IntDigits : 0;
    D.IntLen = 0;
    for (int K = 0; K < IntTake; ++K)
      D.Int[D.IntLen++] = Buf[K];
    // At most 64 digits, of them at most 63 places (the places field has six bits).
    auto Room = [&D] { return D.IntLen + D.FracLen < MaxFMTBcdFractionSize && D.FracLen < 0x3F; };
    D.FracLen = 0;
    for (int K = 0; K < Lead && Room(); ++K)
      D.Frac[D.FracLen++] = '0';
    for (int K = IntTake; K < Count && Room(); ++K)
      D.Frac[D.FracLen++] = Buf[K];
  }
  if (D.IntLen + D.FracLen == 0)
    D.Int[D.IntLen++] = '0';
  Pack(D, Bcd);
  return prOk;
}

static TBcd ParseOrRaise(StringView S, Char Dec) {
  TBcd B;
  switch (ParseBcd(S, Dec, B)) {
  case prOk:
    return B;
  case prOverflow:
    BcdOverflow();
  default:
    throw EBcdException(FormatRes(SInvalidBcdValue, {S}));
  }
}

bool TryStrToBcd(StringView S, TBcd& Bcd, const TFormatSettings& Settings) {
  TBcd B;
  if (ParseBcd(S, Settings.DecimalSeparator, B) != prOk)
    return false;
  Bcd = B;
  return true;
}

bool TryStrToBcd(StringView S, TBcd& Bcd) {
  return TryStrToBcd(S, Bcd, FormatSettings);
}

TBcd StrToBcd(StringView S, const TFormatSettings& Settings) {
  return ParseOrRaise(S, Settings.DecimalSeparator);
}

TBcd StrToBcd(StringView S) {
  return StrToBcd(S, FormatSettings);
}

// ---------------------------------------------------------------------------
// Conversions

double BcdToDouble(const TBcd& Bcd) {
  TDigits D;
  if (!Unpack(Bcd, D))
    BcdOverflow();
  std::string A;
  AppendPlain(D, '.', A);
  double V = 0;
  FloatFromChars(A.data(), A.data() + A.size(), V);
  return V;
}

TBcd DoubleToBcd(double Value) {
  static const TFormatSettings Plain; // "." as the decimal separator
  return ParseOrRaise(FloatToStr(Value, Plain), u'.');
}

TBcd IntegerToBcd(int64_t Value) {
  TDigits D;
  D.Negative = Value < 0;
  uint64_t Mag = D.Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  char Tmp[24];
  int N = 0;
  do {
    Tmp[N++] = static_cast<char>('0' + Mag % 10);
    Mag /= 10;
  } while (Mag);
  for (int I = 0; I < N; ++I)
    D.Int[D.IntLen++] = Tmp[N - 1 - I];
  TBcd B;
  Pack(D, B);
  return B;
}

// The integer part of D as a magnitude; false beyond Limit.
static bool IntMagnitude(const TDigits& D, uint64_t Limit, uint64_t& Mag) {
  Mag = 0;
  for (int I = 0; I < D.IntLen; ++I) {
    const unsigned Digit = static_cast<unsigned>(D.Int[I] - '0');
    if (Mag > (Limit - Digit) / 10)
      return false;
    Mag = Mag * 10 + Digit;
  }
  return true;
}

int64_t BcdToInt64(const TBcd& Bcd, bool Truncate) {
  TDigits D;
  if (!Unpack(Bcd, D))
    BcdOverflow();
  if (Truncate)
    D.FracLen = 0;
  else
    D.RoundFraction(0);
  uint64_t Mag;
  const uint64_t Limit = D.Negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (!IntMagnitude(D, Limit, Mag))
    BcdOverflow();
  return D.Negative ? static_cast<int64_t>(0 - Mag) : static_cast<int64_t>(Mag);
}

static bool Reshape(TDigits D, TBcd& Out, int Precision, int Scale) {
  if (Precision < 1 || Precision > MaxFMTBcdFractionSize || Scale < 0 || Scale > Precision)
    return false;
  D.RoundFraction(Scale);
  if (D.IntLen > Precision - Scale)
    return false;
  return Pack(D, Out, Precision);
}

bool CurrToBCD(Currency Value, TBcd& Bcd, int Precision, int Decimals) {
  const TBcd Exact = IntegerToBcd(Value.Scaled());
  TDigits D;
  Unpack(Exact, D);
  // Move the point four places left.
  char Frac[4] = {'0', '0', '0', '0'};
  for (int K = 0; K < 4 && D.IntLen > 0; ++K)
    Frac[3 - K] = D.Int[--D.IntLen];
  std::memcpy(D.Frac, Frac, 4);
  D.FracLen = 4;
  return Reshape(D, Bcd, Precision, Decimals);
}

bool BCDToCurr(const TBcd& Bcd, Currency& Value) {
  TDigits D;
  if (!Unpack(Bcd, D))
    return false;
  D.RoundFraction(4);
  const uint64_t Limit = D.Negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  // The integer and the four places read as one integer.
  for (int K = 0; K < 4; ++K)
    D.Int[D.IntLen++] = D.Frac[K];
  uint64_t Mag;
  if (!IntMagnitude(D, Limit, Mag))
    return false;
  Value =
      Currency::FromScaled(D.Negative ? static_cast<int64_t>(0 - Mag) : static_cast<int64_t>(Mag));
  return true;
}

bool NormalizeBcd(const TBcd& In, TBcd& Out, int Precision, int Scale) {
  TDigits D;
  if (!Unpack(In, D))
    return false;
  return Reshape(D, Out, Precision, Scale);
}

} // namespace renovo
