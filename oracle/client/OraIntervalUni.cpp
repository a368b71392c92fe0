// oracle/client/OraIntervalUni.cpp - INTERVAL bytes and their text.
//
// Bytes, big-endian: YEAR TO MONTH is years + 2^31 (4 bytes) and months + 60;
// DAY TO SECOND is days + 2^31 (4 bytes), hours, minutes and seconds + 60,
// and nanoseconds + 2^31 (4 bytes). The bias makes the bytes of two values
// compare like the intervals.
#include "oracle/client/OraIntervalUni.h"

#include "oracle/client/OraConsts.h"
#include "oracle/client/OraNumberUni.h"
#include "rtl/FMTBcd.h"
#include "rtl/SysUtils.h"

#include <cmath>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TOCIInterval, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TOCIIntervalYM, TOCIInterval)
RENOVO_CLASS_IMPL_CREATABLE(TOCIIntervalDS, TOCIInterval)

static constexpr uint32_t Bias32 = 0x80000000u;
static constexpr int Bias8 = 60;

static void WriteBiased(uint8_t* P, int32_t V) {
  const uint32_t U = static_cast<uint32_t>(V) + Bias32;
  P[0] = uint8_t(U >> 24);
  P[1] = uint8_t(U >> 16);
  P[2] = uint8_t(U >> 8);
  P[3] = uint8_t(U);
}

static int32_t ReadBiased(const uint8_t* P) {
  const uint32_t U =
      uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
  return static_cast<int32_t>(U - Bias32);
}

static int Sign(int64_t V) {
  return (V > 0) - (V < 0);
}

// 10^Precision - 1: the largest leading field of Precision digits (0 counts as 1).
static int64_t LeadLimit(int Precision) {
  int64_t L = 10;
  for (int I = 1; I < Precision; ++I)
    L *= 10;
  return L - 1;
}

// ---------------------------------------------------------------------------
// The base

TOCIInterval::TOCIInterval(int ValueLength) : FValueLength(ValueLength) {}
TOCIInterval::~TOCIInterval() = default;

void TOCIInterval::SetValue(const TBytes& Value) {
  if (!Value.empty() && static_cast<int>(Value.size()) != FValueLength)
    throw EOraValueError(
        FormatRes(SInvalidIntervalLength, {static_cast<int>(Value.size()), FValueLength}));
  FValue = Value;
}

void TOCIInterval::SetLeadPrecision(int Value) {
  RENOVO_ASSERT(Value >= 0 && Value <= 9);
  FLeadPrecision = static_cast<uint8_t>(Value);
}

void TOCIInterval::SetFracPrecision(int Value) {
  RENOVO_ASSERT(Value >= 0 && Value <= 9);
  FFracPrecision = static_cast<uint8_t>(Value);
}

void TOCIInterval::AllocValue() {
  // Every field zero: the 32-bit fields hold their bias, the bytes 60.
  FValue.assign(static_cast<size_t>(FValueLength), static_cast<uint8_t>(Bias8));
  WriteBiased(FValue.data(), 0);
  if (FValueLength > 7)
    WriteBiased(FValue.data() + 7, 0);
}

uint8_t* TOCIInterval::Bytes() {
  if (IsNull())
    AllocValue();
  return FValue.data();
}

void TOCIInterval::Assign(const TOCIInterval& Source) {
  if (Source.ClassType() != ClassType())
    RaiseOra(SOraNotComparable);
  FValue = Source.FValue;
  FLeadPrecision = Source.FLeadPrecision;
  FFracPrecision = Source.FFracPrecision;
}

int TOCIInterval::Compare(const TOCIInterval& Other) const {
  if (Other.ClassType() != ClassType() || IsNull() || Other.IsNull())
    RaiseOra(SOraNotComparable);
  const int R = std::memcmp(FValue.data(), Other.FValue.data(), FValue.size());
  return (R > 0) - (R < 0);
}

// ---------------------------------------------------------------------------
// Text

namespace {

// The text of an interval with a read position.
class TFieldReader {
public:
  explicit TFieldReader(StringView Text) : FText(Text) {}

  // An optional sign after blanks; true for "-".
  bool Sign() {
    SkipBlanks();
    if (FPos < FText.size() && (FText[FPos] == u'-' || FText[FPos] == u'+'))
      return FText[FPos++] == u'-';
    return false;
  }

  // The trimmed text up to Separator (consumed), or the rest when Separator
  // is 0. It must begin with a digit.
  StringView Field(Char Separator) {
    SkipBlanks();
    size_t End = FText.size();
    if (Separator != 0) {
      End = FText.find(Separator, FPos);
      if (End == StringView::npos)
        RaiseOra(SOraIntervalInvalid);
    }
    StringView F = FText.substr(FPos, End - FPos);
    FPos = Separator != 0 ? End + 1 : End;
    while (!F.empty() && F.back() == u' ')
      F.remove_suffix(1);
    if (F.empty() || F[0] < u'0' || F[0] > u'9')
      RaiseOra(SOraIntervalInvalid);
    return F;
  }

  // A whole-number field checked against Max with Message.
  int64_t Number(Char Separator, int64_t Max, TMessageId Message) {
    const StringView F = Field(Separator);
    int64_t V = 0;
    for (Char C : F) {
      if (C < u'0' || C > u'9' || V > 999999999999)
        RaiseOra(SOraIntervalInvalid);
      V = V * 10 + (C - u'0');
    }
    if (V > Max)
      RaiseOra(Message);
    return V;
  }

  // The rest as a fraction: its first nine digits in nanoseconds.
  int64_t Fraction() {
    const StringView F = Field(0);
    int64_t V = 0;
    int N = 0;
    for (Char C : F) {
      if (C < u'0' || C > u'9')
        RaiseOra(SOraIntervalInvalid);
      if (N < 9) {
        V = V * 10 + (C - u'0');
        ++N;
      }
    }
    for (; N < 9; ++N)
      V *= 10;
    return V;
  }

private:
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == u' ')
      ++FPos;
  }

  StringView FText;
  size_t FPos = 0;
};

} // namespace

static int ClampDigits(int N) {
  return N < 1 ? 1 : (N > 9 ? 9 : N);
}

static void AppendPadded(String& S, int64_t V, int Width) {
  const String Digits = IntToStr(V < 0 ? -V : V);
  for (int I = static_cast<int>(Digits.size()); I < Width; ++I)
    S += u'0';
  S += Digits;
}

// The common sign of Fields: that of the first non-zero one; fields of
// different signs raise SInvalidInterval.
static bool NegativeFields(std::initializer_list<int64_t> Fields) {
  int S = 0;
  for (int64_t F : Fields) {
    if (S == 0)
      S = Sign(F);
    else if (Sign(F) == -S)
      throw EOraValueError(LoadResString(SInvalidInterval));
  }
  return S < 0;
}

// The value of a NUMBER split into its whole part and its fraction times
// Unit, rounded half away from zero; both carry the number's sign. A whole
// part beyond 9 digits raises ORA-01873.
static void SplitNumber(const uint8_t* Number, int Length, int64_t Unit, int64_t& Whole,
                        int64_t& Part) {
  Whole = Part = 0;
  if (std::fabs(TOCINumber::ToReal(Number, Length, 8)) >= 1e9)
    RaiseOra(SOraIntervalLeadPrecision);
  TBcd Bcd;
  NumberBytesToBCD(Number, Length, Bcd);
  const int Precision = Bcd.Precision, Scale = BcdScale(Bcd);
  for (int I = 0; I < Precision - Scale; ++I)
    Whole = Whole * 10 + BcdDigit(Bcd, I);
  // The first 14 fraction digits decide: 10^-14 of a day is below 1 ns.
  uint64_t Fraction = 0;
  for (int I = 0; I < 14; ++I)
    Fraction = Fraction * 10 +
               (Precision - Scale + I < Precision ? BcdDigit(Bcd, Precision - Scale + I) : 0);
  // Fraction * Unit / 10^14 without overflow: Unit is 12 or 864 * 10^11.
  uint64_t Numerator = Fraction * (Unit == 12 ? 12 : 864),
           Denominator = Unit == 12 ? 100000000000000ull : 1000;
  uint64_t Q = Numerator / Denominator;
  if (2 * (Numerator % Denominator) >= Denominator)
    ++Q;
  Part = static_cast<int64_t>(Q);
  if (Part >= Unit) {
    Part -= Unit;
    ++Whole;
  }
  if (IsBcdNegative(Bcd)) {
    Whole = -Whole;
    Part = -Part;
  }
}

// ---------------------------------------------------------------------------
// YEAR TO MONTH

TOCIIntervalYM::TOCIIntervalYM() : TOCIInterval(Length) {}
TOCIIntervalYM::~TOCIIntervalYM() = default;

void TOCIIntervalYM::SetYearMonth(int Year, int Month) {
  uint8_t* B = Bytes();
  WriteBiased(B, Year);
  B[4] = static_cast<uint8_t>(Month + Bias8);
}

void TOCIIntervalYM::GetYearMonth(int& Year, int& Month) const {
  if (IsNull()) {
    Year = Month = 0;
    return;
  }
  Year = ReadBiased(FValue.data());
  Month = FValue[4] - Bias8;
}

uint32_t TOCIIntervalYM::Check() const {
  if (IsNull())
    return 0;
  int Year, Month;
  GetYearMonth(Year, Month);
  const int64_t L = LeadLimit(FLeadPrecision);
  uint32_t Bits = 0;
  if (Year > L)
    Bits |= 16;
  else if (Year < -L)
    Bits |= 48;
  if (Month < -11 || Month > 11 || Sign(Month) * Sign(Year) < 0)
    Bits |= 4;
  return Bits;
}

void TOCIIntervalYM::Parse(StringView Value) {
  TFieldReader R(Value);
  const bool Negative = R.Sign();
  const int64_t Years = R.Number(u'-', LeadLimit(FLeadPrecision), SOraIntervalLeadPrecision);
  const int64_t Months = R.Number(0, 11, SOraIntervalInvalidMonth);
  SetYearMonth(static_cast<int>(Negative ? -Years : Years),
               static_cast<int>(Negative ? -Months : Months));
}

String TOCIIntervalYM::ToString(int Precision, int Scale) const {
  (void)Scale;
  if (IsNull())
    return {};
  int Year, Month;
  GetYearMonth(Year, Month);
  String S(1, NegativeFields({Year, Month}) ? u'-' : u'+');
  AppendPadded(S, Year, ClampDigits(Precision));
  S += u'-';
  AppendPadded(S, Month, 2);
  return S;
}

void TOCIIntervalYM::FromNumber(const uint8_t* Number, int Length) {
  int64_t Years, Months;
  SplitNumber(Number, Length, 12, Years, Months);
  SetYearMonth(static_cast<int>(Years), static_cast<int>(Months));
}

// ---------------------------------------------------------------------------
// DAY TO SECOND

TOCIIntervalDS::TOCIIntervalDS() : TOCIInterval(Length) {}
TOCIIntervalDS::~TOCIIntervalDS() = default;

void TOCIIntervalDS::SetDaySecond(int Day, int Hour, int Minute, int Second, int FSecond) {
  uint8_t* B = Bytes();
  WriteBiased(B, Day);
  B[4] = static_cast<uint8_t>(Hour + Bias8);
  B[5] = static_cast<uint8_t>(Minute + Bias8);
  B[6] = static_cast<uint8_t>(Second + Bias8);
  WriteBiased(B + 7, FSecond);
}

void TOCIIntervalDS::GetDaySecond(int& Day, int& Hour, int& Minute, int& Second,
                                  int& FSecond) const {
  if (IsNull()) {
    Day = Hour = Minute = Second = FSecond = 0;
    return;
  }
  Day = ReadBiased(FValue.data());
  Hour = FValue[4] - Bias8;
  Minute = FValue[5] - Bias8;
  Second = FValue[6] - Bias8;
  FSecond = ReadBiased(FValue.data() + 7);
}

uint32_t TOCIIntervalDS::Check() const {
  if (IsNull())
    return 0;
  int Day, Hour, Minute, Second, FSecond;
  GetDaySecond(Day, Hour, Minute, Second, FSecond);
  const int64_t L = LeadLimit(FLeadPrecision);
  uint32_t Bits = 0;
  if (Day > L)
    Bits |= 1;
  else if (Day < -L)
    Bits |= 3;
  // Each field must carry the sign of the fields before it; while they are
  // all zero, its magnitude is tested.
  int S = Sign(Day);
  auto Field = [&](int V, int Max, uint32_t Bit) {
    const int Signed = S != 0 ? S * V : (V < 0 ? -V : V);
    if (Signed < 0 || Signed > Max)
      Bits |= Bit;
    if (S == 0)
      S = Sign(V);
  };
  Field(Hour, 23, 0x40);
  Field(Minute, 59, 0x100);
  Field(Second, 59, 0x400);
  if ((S != 0 && S * int64_t(FSecond) < 0) || FSecond > 999999999 || FSecond < -999999999)
    Bits |= 0x1000;
  return Bits;
}

void TOCIIntervalDS::Parse(StringView Value) {
  TFieldReader R(Value);
  const bool Negative = R.Sign();
  const int64_t Days = R.Number(u' ', LeadLimit(FLeadPrecision), SOraIntervalLeadPrecision);
  const int64_t Hours = R.Number(u':', 23, SOraHour24Range);
  const int64_t Minutes = R.Number(u':', 59, SOraMinuteRange);
  const int64_t Seconds = R.Number(u'.', 59, SOraSecondRange);
  const int64_t Nanos = R.Fraction();
  const int S = Negative ? -1 : 1;
  SetDaySecond(static_cast<int>(S * Days), static_cast<int>(S * Hours),
               static_cast<int>(S * Minutes), static_cast<int>(S * Seconds),
               static_cast<int>(S * Nanos));
}

String TOCIIntervalDS::ToString(int Precision, int Scale) const {
  if (IsNull())
    return {};
  int Day, Hour, Minute, Second, FSecond;
  GetDaySecond(Day, Hour, Minute, Second, FSecond);
  String S(1, NegativeFields({Day, Hour, Minute, Second, FSecond}) ? u'-' : u'+');
  AppendPadded(S, Day, ClampDigits(Precision));
  S += u' ';
  AppendPadded(S, Hour, 2);
  S += u':';
  AppendPadded(S, Minute, 2);
  S += u':';
  AppendPadded(S, Second, 2);
  S += u'.';
  String Fraction;
  AppendPadded(Fraction, FSecond, 9);
  S += Fraction.substr(0, static_cast<size_t>(ClampDigits(Scale)));
  return S;
}

void TOCIIntervalDS::FromNumber(const uint8_t* Number, int Length) {
  constexpr int64_t NanosPerDay = 86400000000000;
  int64_t Days, Nanos;
  SplitNumber(Number, Length, NanosPerDay, Days, Nanos);
  const int64_t Seconds = Nanos / 1000000000;
  SetDaySecond(static_cast<int>(Days), static_cast<int>(Seconds / 3600),
               static_cast<int>(Seconds / 60 % 60), static_cast<int>(Seconds % 60),
               static_cast<int>(Nanos % 1000000000));
}

} // namespace renovo
