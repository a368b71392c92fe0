// typemap/CRNumberConverters.cpp - the number-source converter families.
//
// Each family is one function that reads its source kind and writes any
// destination kind; the named converters of the lists call it with their
// pair of codes. Out-of-range values store the bound on the value's side
// when errors are ignored, wherever the value came from; a NaN cannot
// become an integer or a decimal (csInvalidNumericValue, zero substituted).
#include "typemap/CRNumberConverters.h"

#include "core/CRFunctions.h"
#include "core/SharedObjects.h"
#include "platform/CodePages.h"
#include "rtl/FloatText.h"
#include "rtl/Variants.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace renovo {

bool IsIntegerType(uint16_t Type) {
  return Type >= dtInt8 && Type <= dtUInt64;
}

static int IntegerSize(uint16_t Type) {
  switch (Type) {
  case dtInt8:
  case dtUInt8:
    return 1;
  case dtInt16:
  case dtUInt16:
    return 2;
  case dtInt32:
  case dtUInt32:
    return 4;
  default:
    return 8;
  }
}

static bool IsSignedInteger(uint16_t Type) {
  return Type >= dtInt8 && Type <= dtInt64;
}

// The largest magnitude of a positive and of a negative value of Type.
static uint64_t MaxPositive(uint16_t Type) {
  const int Bits = IntegerSize(Type) * 8;
  if (IsSignedInteger(Type))
    return (uint64_t(1) << (Bits - 1)) - 1;
  return Bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << Bits) - 1;
}

static uint64_t MaxNegative(uint16_t Type) {
  return IsSignedInteger(Type) ? uint64_t(1) << (IntegerSize(Type) * 8 - 1) : 0;
}

static TWhole ReadWhole(const void* Source, uint16_t Type) {
  TWhole W;
  uint64_t Raw = 0;
  std::memcpy(&Raw, Source, static_cast<size_t>(IntegerSize(Type))); // little-endian
  if (!IsSignedInteger(Type)) {
    W.Magnitude = Raw;
    return W;
  }
  const int Bits = IntegerSize(Type) * 8;
  int64_t Value;
  if (Bits == 64) {
    std::memcpy(&Value, &Raw, 8);
  } else {
    const uint64_t Sign = uint64_t(1) << (Bits - 1);
    Value = static_cast<int64_t>((Raw ^ Sign)) - static_cast<int64_t>(Sign);
  }
  W.Negative = Value < 0;
  W.Magnitude = W.Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  return W;
}

static void StoreWhole(void* Dest, uint16_t Type, TWhole W) {
  const uint64_t Raw = W.Negative ? 0 - W.Magnitude : W.Magnitude; // two's complement
  std::memcpy(Dest, &Raw, static_cast<size_t>(IntegerSize(Type)));
}

static bool FitsInteger(TWhole W, uint16_t Type) {
  if (W.Magnitude == 0)
    return true;
  return W.Negative ? W.Magnitude <= MaxNegative(Type) : W.Magnitude <= MaxPositive(Type);
}

// Stores W when it fits Type; otherwise csValueOutOfRange and, with the
// error switch, the bound on W's side.
TConvertStatus FitWhole(TConvertInfo& Info, uint16_t Type, TWhole W) {
  if (FitsInteger(W, Type)) {
    StoreWhole(Info.Dest, Type, W);
    return csSuccess;
  }
  if (Info.IgnoreConvertErrors)
    StoreWhole(Info.Dest, Type,
               W.Negative ? TWhole{MaxNegative(Type) != 0, MaxNegative(Type)}
                          : TWhole{false, MaxPositive(Type)});
  return csValueOutOfRange;
}

void StoreZero(TConvertInfo& Info, uint16_t Type) {
  if (IsIntegerType(Type))
    StoreWhole(Info.Dest, Type, TWhole());
  else if (Type == dtBCD)
    std::memset(Info.Dest, 0, 8);
}

static long double WholeToExtended(TWhole W) {
  const long double M = static_cast<long double>(W.Magnitude); // exact: 64-bit significand
  return W.Negative ? -M : M;
}

void StoreFloating(void* Dest, uint16_t Type, long double Value) {
  switch (Type) {
  case dtSingle: {
    const float F = static_cast<float>(Value);
    std::memcpy(Dest, &F, sizeof F);
    break;
  }
  case dtExtended:
    std::memcpy(Dest, &Value, 10); // the x87 value; the padding is not part of it
    break;
  default: { // dtFloat, dtCurrency
    double D;
    if (std::isfinite(Value) && std::fabs(Value) > DBL_MAX)
      D = std::signbit(Value) ? -HUGE_VAL : HUGE_VAL; // beyond the double range
    else
      D = static_cast<double>(Value);
    std::memcpy(Dest, &D, sizeof D);
    break;
  }
  }
}

bool IsFloatingType(uint16_t Type) {
  return Type == dtSingle || Type == dtFloat || Type == dtCurrency || Type == dtExtended;
}

static long double ReadFloating(const void* Source, uint16_t Type) {
  switch (Type) {
  case dtSingle: {
    float F;
    std::memcpy(&F, Source, sizeof F);
    return F;
  }
  case dtExtended: {
    long double E = 0;
    std::memcpy(&E, Source, 10);
    return E;
  }
  default: {
    double D;
    std::memcpy(&D, Source, sizeof D);
    return D;
  }
  }
}

static int FloatingSize(uint16_t Type) {
  return Type == dtSingle ? 4 : Type == dtExtended ? 10 : 8;
}

// Text with "." as the decimal separator, for the BCD parse.
const TFormatSettings& PointSettings() {
  static const TFormatSettings Settings = [] {
    TFormatSettings S;
    S.DecimalSeparator = u'.';
    return S;
  }();
  return Settings;
}

// The zero a decimal becomes when nothing of it can be read.
static TBcd DecimalZero() {
  TBcd Zero;
  Zero.Precision = 8;
  Zero.SignSpecialPlaces = 2;
  return Zero;
}

// The routines of the shared unit leave their Dest alone when they stop
// early, so each starts from the destination's own value.
TConvertStatus StoreFMTBcd(TConvertInfo& Info, const TBcd& Value) {
  TBcd Fitted;
  std::memcpy(&Fitted, Info.Dest, sizeof Fitted);
  const TConvertStatus Status = TDataConverters::AdjustBcdPrecision(
      Value, Fitted, Info.DestLen, Info.DestScale, Info.IgnoreConvertErrors);
  std::memcpy(Info.Dest, &Fitted, sizeof Fitted);
  return Status;
}

static TConvertStatus StoreBcdScaled(TConvertInfo& Info, int64_t Value) {
  int64_t Dest;
  std::memcpy(&Dest, Info.Dest, sizeof Dest);
  const TConvertStatus Status = TDataConverters::CheckInt64Scale(
      Dest, Info.DestLen, Value, Info.DestScale, Info.IgnoreConvertErrors);
  std::memcpy(Info.Dest, &Dest, sizeof Dest);
  return Status;
}

// The dtBCD form of a whole number within ±922 337 203 685 477.
constexpr uint64_t MaxBcdWhole = 922337203685477;

static TConvertStatus StoreBcdWhole(TConvertInfo& Info, TWhole W) {
  TConvertStatus Status = csSuccess;
  if (W.Magnitude > MaxBcdWhole) {
    Status = csValueOutOfRange;
    if (!Info.IgnoreConvertErrors)
      return Status;
    W.Magnitude = MaxBcdWhole;
  }
  const int64_t Value =
      (W.Negative ? -1 : 1) * static_cast<int64_t>(W.Magnitude) * 10000; // within int64
  const TConvertStatus Scale = StoreBcdScaled(Info, Value);
  return Status != csSuccess ? Status : Scale;
}

bool IsTextType(uint16_t Type) {
  return Type == dtAStr || Type == dtExtAStr || Type == dtWStr || Type == dtExtWStr;
}

// Writes Text from the start of a text destination with the record's own
// SourceLen and DestLen.
TConvertStatus WriteText(TConvertInfo& Info, uint16_t Type, const String& Text) {
  using namespace TDataConverters;
  Info.SourceLen = -1;
  switch (Type) {
  case dtAStr:
    return PutAStr(StringToAnsi(Text), Info.SourceLen, static_cast<char*>(Info.Dest), Info.DestLen,
                   Info.IgnoreConvertErrors);
  case dtExtAStr:
    return PutExtAStr(Info.StringHeap, StringToAnsi(Text), Info.SourceLen, Info.Dest, Info.DestLen,
                      Info.IgnoreConvertErrors);
  case dtWStr:
    return PutWStr(Text, Info.SourceLen, static_cast<Char*>(Info.Dest), Info.DestLen,
                   Info.IgnoreConvertErrors);
  default:
    return PutExtWStr(Info.StringHeap, Text, Info.SourceLen, Info.Dest, Info.DestLen,
                      Info.IgnoreConvertErrors);
  }
}

// A number's text: a cut text is a value that does not fit.
static TConvertStatus WriteWholeText(TConvertInfo& Info, uint16_t Type, const String& Text) {
  const TConvertStatus Status = WriteText(Info, Type, Text);
  return Status == csStringTruncated ? csValueOverflow : Status;
}

// A number's text with a fraction: how the cut text fares, else how the
// writing went.
static TConvertStatus WriteNumberText(TConvertInfo& Info, uint16_t Type, const String& Text) {
  const TConvertStatus Number = TDataConverters::NumberTruncationStatus(Text, Info.DestLen);
  const TConvertStatus Written = WriteText(Info, Type, Text);
  return Number != csSuccess ? Number : Written;
}

bool IsBytesType(uint16_t Type) {
  return Type == dtBytes || Type == dtVarBytes || Type == dtExtVarBytes || Type == dtBlob ||
         Type == dtMemo || Type == dtWideMemo;
}

// Writes a value's Size raw bytes from the start of a byte or blob
// destination; the record's DestLen stays as it was.
TConvertStatus WriteBytes(TConvertInfo& Info, uint16_t Type, const void* Bytes, int32_t Size) {
  using namespace TDataConverters;
  Info.SourceLen = Size;
  int32_t SourceLen = Size, DestLen = Info.DestLen;
  switch (Type) {
  case dtBytes:
    return PutFixedBytes(Bytes, 0, SourceLen, Info.Dest, 0, DestLen, Info.IgnoreConvertErrors);
  case dtVarBytes:
    return PutVarBytes(Bytes, 0, SourceLen, Info.Dest, 0, DestLen, Info.IgnoreConvertErrors);
  case dtExtVarBytes:
    return PutExtVarBytes(Info.StringHeap, Bytes, 0, SourceLen, Info.Dest, 0, DestLen,
                          Info.IgnoreConvertErrors);
  default:
    return PutBlobBytes(Bytes, 0, SourceLen, Info.Dest, 0, DestLen, Info.IgnoreConvertErrors);
  }
}

// The Variant of the destination cell's TVariantObject becomes Value. An
// empty cell gets a new object, whose one reference the record holds.
TConvertStatus StoreVariant(TConvertInfo& Info, const Variant& Value) {
  auto*& Obj = *static_cast<TVariantObject**>(Info.Dest);
  if (!Obj)
    Obj = new TVariantObject(); // released with the record's value
  Obj->SetValue(Value);
  return csSuccess;
}

// ---------------------------------------------------------------------------
// Bool

static TConvertStatus BoolTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  int16_t Raw;
  std::memcpy(&Raw, Info.Source, sizeof Raw);
  const bool Value = Raw != 0;
  if (IsIntegerType(Dest)) {
    StoreWhole(Info.Dest, Dest, TWhole{false, Value ? 1u : 0u});
    return csSuccess;
  }
  if (IsFloatingType(Dest)) {
    StoreFloating(Info.Dest, Dest, Value ? 1.0L : 0.0L);
    return csSuccess;
  }
  if (Dest == dtBCD)
    return StoreBcdWhole(Info, TWhole{false, Value ? 1u : 0u});
  if (Dest == dtFMTBCD)
    return StoreFMTBcd(Info, StrToBcd(Value ? u"1" : u"0", PointSettings()));
  if (IsTextType(Dest))
    return WriteWholeText(Info, Dest, Value ? u"True" : u"False");
  if (IsBytesType(Dest)) {
    const uint8_t Bytes[2] = {static_cast<uint8_t>(Value ? 1 : 0), 0};
    return WriteBytes(Info, Dest, Bytes, 2);
  }
  return StoreVariant(Info, Variant(Value));
}

// ---------------------------------------------------------------------------
// Integers

// The decimal text of a whole number: a minus sign, the digits.
static String WholeText(TWhole W) {
  if (W.Magnitude == 0)
    return u"0";
  String Text;
  uint64_t M = W.Magnitude;
  while (M) {
    Text.insert(Text.begin(), static_cast<Char>(u'0' + M % 10));
    M /= 10;
  }
  if (W.Negative)
    Text.insert(Text.begin(), u'-');
  return Text;
}

static Variant WholeVariant(TWhole W, uint16_t Source) {
  const uint64_t Raw = W.Negative ? 0 - W.Magnitude : W.Magnitude;
  switch (Source) {
  case dtInt8:
    return Variant(static_cast<int8_t>(Raw));
  case dtUInt8:
    return Variant(static_cast<uint8_t>(Raw));
  case dtInt16:
    return Variant(static_cast<int16_t>(Raw));
  case dtUInt16:
    return Variant(static_cast<uint16_t>(Raw));
  case dtInt32:
    return Variant(static_cast<int32_t>(Raw));
  case dtUInt32:
    return Variant(static_cast<uint32_t>(Raw));
  case dtInt64:
    return Variant(static_cast<long long>(Raw));
  default:
    return Variant(static_cast<unsigned long long>(Raw));
  }
}

// A whole number's 8-bit text, written without a detour through UTF-16:
// digits and the minus sign are the same bytes in every ANSI code page.
static TConvertStatus WriteWholeAnsiText(TConvertInfo& Info, uint16_t Type, TWhole W) {
  using namespace TDataConverters;
  char Text[24];
  char* End = Text;
  if (W.Negative)
    *End++ = '-';
  End = std::to_chars(End, Text + sizeof Text - 1, W.Magnitude).ptr;
  *End = 0;
  Info.SourceLen = -1;
  const TConvertStatus Status =
      Type == dtAStr ? PutAStrPart(Text, 0, Info.SourceLen, static_cast<char*>(Info.Dest), 0,
                                   Info.DestLen, Info.IgnoreConvertErrors)
                     : PutExtAStrPart(Info.StringHeap, Text, 0, Info.SourceLen, Info.Dest, 0,
                                      Info.DestLen, Info.IgnoreConvertErrors);
  return Status == csStringTruncated ? csValueOverflow : Status;
}

static TConvertStatus IntegerTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  const TWhole W = ReadWhole(Info.Source, Source);
  if (IsIntegerType(Dest))
    return FitWhole(Info, Dest, W);
  if (IsFloatingType(Dest)) {
    StoreFloating(Info.Dest, Dest, WholeToExtended(W));
    return csSuccess;
  }
  if (Dest == dtBCD)
    return StoreBcdWhole(Info, W);
  if (Dest == dtFMTBCD)
    return StoreFMTBcd(Info, StrToBcd(WholeText(W), PointSettings()));
  if (Dest == dtBool) {
    PutBoolean(Info.Dest, W.Magnitude != 0);
    return csSuccess;
  }
  if (Dest == dtAStr || Dest == dtExtAStr)
    return WriteWholeAnsiText(Info, Dest, W);
  if (IsTextType(Dest))
    return WriteWholeText(Info, Dest, WholeText(W));
  if (IsBytesType(Dest))
    return WriteBytes(Info, Dest, Info.Source, IntegerSize(Source));
  return StoreVariant(Info, WholeVariant(W, Source));
}

// ---------------------------------------------------------------------------
// Floating point

// The general number text: 15 significant digits, 7 for a single (the
// digits a single carries: REAL 0.1 reads 0.1, not 0.100000001490116).
static String FloatingText(long double Value, uint16_t Source, const TFormatSettings& Settings) {
  if (Source == dtSingle)
    return FloatToStrF(Value, ffGeneral, 7, 0, Settings);
  return FloatToStr(Value, Settings);
}

constexpr long double TwoTo63 = 9223372036854775808.0L;
constexpr long double TwoTo64 = 18446744073709551616.0L;

TConvertStatus FloatingToInteger(TConvertInfo& Info, long double X, uint16_t Dest) {
  if (std::isnan(X)) {
    if (Info.IgnoreConvertErrors)
      StoreZero(Info, Dest);
    return csInvalidNumericValue;
  }
  TWhole W;
  TConvertStatus Status = csSuccess;
  const bool Unsigned64 = Dest == dtUInt64;
  const bool BelowGate = Unsigned64 ? X < 0 : X < -TwoTo63;
  const bool AboveGate = Unsigned64 ? X >= TwoTo64 : X >= TwoTo63;
  if (BelowGate || AboveGate) {
    // Beyond every 64-bit whole number: the bound on the value's side.
    Status = csValueOutOfRange;
    if (!Info.IgnoreConvertErrors)
      return Status;
    W = BelowGate ? TWhole{MaxNegative(Dest) != 0, MaxNegative(Dest)}
                  : TWhole{false, MaxPositive(Dest)};
    StoreWhole(Info.Dest, Dest, W);
    return Status;
  }
  const long double Whole = std::trunc(X);
  if (Whole != X) {
    Status = csFractionTruncated;
    if (!Info.IgnoreConvertErrors)
      return Status;
  }
  W.Negative = Whole < 0;
  W.Magnitude = static_cast<uint64_t>(W.Negative ? -Whole : Whole); // within 2^64
  const TConvertStatus Range = FitWhole(Info, Dest, W);
  return Status != csSuccess ? Status : Range;
}

TConvertStatus FloatingToFloating(TConvertInfo& Info, long double X, uint16_t Dest) {
  if (Dest == dtSingle && std::isfinite(X) && std::fabs(X) > FLT_MAX) {
    if (Info.IgnoreConvertErrors)
      StoreFloating(Info.Dest, Dest, X < 0 ? -FLT_MAX : FLT_MAX);
    return csValueOutOfRange;
  }
  StoreFloating(Info.Dest, Dest, X); // NaN and the infinities stay what they are
  return csSuccess;
}

TConvertStatus FloatingToBcd(TConvertInfo& Info, long double X, uint16_t Source) {
  if (std::isnan(X)) {
    if (Info.IgnoreConvertErrors)
      StoreZero(Info, dtBCD);
    return csInvalidNumericValue;
  }
  TConvertStatus Status = csSuccess;
  const long double Bound = static_cast<long double>(MaxBcdWhole);
  if (X < -Bound || X > Bound) {
    Status = csValueOutOfRange;
    if (!Info.IgnoreConvertErrors)
      return Status;
    X = X < 0 ? -Bound : Bound;
  }
  const long double Whole = std::trunc(X);
  // The first eight decimals as a whole number, which absorbs the source
  // format's representation error (0.1 as a single gives 10 000 000).
  const int64_t F = static_cast<int64_t>(std::nearbyint((X - Whole) * 10000 * 10000));
  bool Cut;
  if (Source == dtCurrency) {
    const long double Rest = std::fabs(static_cast<long double>(F) / 10000 - F / 10000);
    Cut = Rest > 0.09L;
  } else {
    Cut = F % 10000 != 0;
  }
  if (Cut && Status == csSuccess) {
    Status = csFractionTruncated;
    if (!Info.IgnoreConvertErrors)
      return Status;
  }
  const int64_t Value = static_cast<int64_t>(Whole) * 10000 + F / 10000;
  const TConvertStatus Scale = StoreBcdScaled(Info, Value);
  return Status != csSuccess ? Status : Scale;
}

TConvertStatus FloatingToFMTBcd(TConvertInfo& Info, long double X, uint16_t Source) {
  TBcd Value;
  TConvertStatus Status = csSuccess;
  if (!TryStrToBcd(FloatingText(X, Source, PointSettings()), Value, PointSettings())) {
    // NaN, an infinity, or more digits than a decimal holds.
    Status = std::isnan(X) ? csInvalidNumericValue : csValueOutOfRange;
    if (!Info.IgnoreConvertErrors)
      return Status;
    Value = DecimalZero();
  }
  const TConvertStatus Fit = StoreFMTBcd(Info, Value);
  return Status != csSuccess ? Status : Fit;
}

static TConvertStatus FloatingTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  const long double X = ReadFloating(Info.Source, Source);
  if (IsIntegerType(Dest))
    return FloatingToInteger(Info, X, Dest);
  if (IsFloatingType(Dest))
    return FloatingToFloating(Info, X, Dest);
  if (Dest == dtBCD)
    return FloatingToBcd(Info, X, Source);
  if (Dest == dtFMTBCD)
    return FloatingToFMTBcd(Info, X, Source);
  if (Dest == dtBool) {
    PutBoolean(Info.Dest, X != 0 && !std::isnan(X));
    return csSuccess;
  }
  if (IsTextType(Dest))
    return WriteNumberText(Info, Dest, FloatingText(X, Source, FormatSettings));
  if (IsBytesType(Dest))
    return WriteBytes(Info, Dest, Info.Source, FloatingSize(Source));
  return StoreVariant(Info, Variant(static_cast<double>(X)));
}

// ---------------------------------------------------------------------------
// BCD

static int64_t ReadInt64(const void* Source) {
  int64_t V;
  std::memcpy(&V, Source, sizeof V);
  return V;
}

// The text of a dtBCD value: its integer part, and its fraction without
// trailing zeros when there is one.
static String BcdValueText(int64_t V, Char DecimalSeparator) {
  const bool Negative = V < 0;
  const uint64_t M = Negative ? 0 - static_cast<uint64_t>(V) : static_cast<uint64_t>(V);
  String Text = WholeText(TWhole{Negative && M / 10000 != 0, M / 10000});
  if (Negative && M / 10000 == 0 && M % 10000 != 0)
    Text.insert(Text.begin(), u'-');
  uint64_t Fraction = M % 10000;
  if (Fraction != 0) {
    String Digits;
    for (int I = 0; I < 4; ++I) {
      Digits.insert(Digits.begin(), static_cast<Char>(u'0' + Fraction % 10));
      Fraction /= 10;
    }
    while (Digits.back() == u'0')
      Digits.pop_back();
    Text += DecimalSeparator;
    Text += Digits;
  }
  return Text;
}

static TConvertStatus BcdTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  const int64_t V = ReadInt64(Info.Source);
  const bool HasFraction = V % 10000 != 0;
  const int64_t Q = V / 10000;
  const TWhole Whole{Q < 0, Q < 0 ? 0 - static_cast<uint64_t>(Q) : static_cast<uint64_t>(Q)};
  if (IsIntegerType(Dest) || Dest == dtBool) {
    TConvertStatus Status = csSuccess;
    if (HasFraction) {
      Status = csFractionTruncated;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    if (Dest == dtBool) {
      PutBoolean(Info.Dest, Q != 0);
      return Status;
    }
    const TConvertStatus Range = FitWhole(Info, Dest, Whole);
    return Status != csSuccess ? Status : Range;
  }
  if (IsFloatingType(Dest)) {
    StoreFloating(Info.Dest, Dest, static_cast<long double>(V) / 10000);
    return csSuccess;
  }
  if (Dest == dtBCD)
    return StoreBcdScaled(Info, V);
  if (Dest == dtFMTBCD)
    return StoreFMTBcd(Info, StrToBcd(BcdValueText(V, u'.'), PointSettings()));
  if (IsTextType(Dest))
    return WriteNumberText(Info, Dest, BcdValueText(V, FormatSettings.DecimalSeparator));
  if (IsBytesType(Dest))
    return WriteBytes(Info, Dest, Info.Source, 8);
  return StoreVariant(Info, Variant(static_cast<double>(static_cast<long double>(V) / 10000)));
}

// ---------------------------------------------------------------------------
// FMTBCD

// The integer part of a decimal, cut toward zero; Overflow when it does not
// fit 64 bits.
static TWhole BcdWholePart(const TBcd& Value, bool& Overflow) {
  TWhole W;
  Overflow = false;
  W.Negative = IsBcdNegative(Value);
  const int Digits = std::min<int>(Value.Precision, MaxFMTBcdFractionSize);
  const int IntDigits = Digits - std::min(BcdScale(Value), Digits);
  for (int I = 0; I < IntDigits; ++I) {
    const uint64_t Digit = static_cast<uint64_t>(BcdDigit(Value, I));
    if (W.Magnitude > (std::numeric_limits<uint64_t>::max() - Digit) / 10) {
      Overflow = true;
      W.Magnitude = std::numeric_limits<uint64_t>::max();
      break;
    }
    W.Magnitude = W.Magnitude * 10 + Digit;
  }
  if (W.Magnitude == 0 && !Overflow)
    W.Negative = false;
  return W;
}

static TConvertStatus FMTBcdTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  TBcd Value;
  std::memcpy(&Value, Info.Source, sizeof Value);
  if (IsIntegerType(Dest) || Dest == dtBool) {
    TConvertStatus Status = csSuccess;
    if (!IsBcdFractionZero(Value)) {
      Status = csFractionTruncated;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    bool Overflow;
    const TWhole Whole = BcdWholePart(Value, Overflow);
    if (Dest == dtBool) {
      PutBoolean(Info.Dest, Whole.Magnitude != 0);
      return Status;
    }
    // A whole part beyond 64 bits is beyond every integer kind; its
    // saturated magnitude keeps it so.
    const TConvertStatus Range = FitWhole(Info, Dest, Whole);
    return Status != csSuccess ? Status : Range;
  }
  if (IsFloatingType(Dest)) {
    StoreFloating(Info.Dest, Dest, BcdToDouble(Value));
    return csSuccess;
  }
  if (Dest == dtBCD) {
    int64_t Result = ReadInt64(Info.Dest);
    const TConvertStatus Status = TDataConverters::BcdToInt64Value(
        Value, Result, Info.DestLen, Info.DestScale, Info.IgnoreConvertErrors);
    std::memcpy(Info.Dest, &Result, sizeof Result);
    return Status;
  }
  if (Dest == dtFMTBCD)
    return StoreFMTBcd(Info, Value);
  if (IsTextType(Dest)) {
    String Text;
    try {
      Text = BcdToStr(Value, FormatSettings);
    } catch (const Exception&) {
      return csInvalidBinaryValue; // a malformed decimal
    }
    return WriteNumberText(Info, Dest, Text);
  }
  if (IsBytesType(Dest))
    return WriteBytes(Info, Dest, Info.Source, static_cast<int32_t>(sizeof(TBcd)));
  return StoreVariant(Info, Variant(BcdToDouble(Value)));
}

namespace TDataConverters {

#define RENOVO_DEFINE_CONVERTER(Family, Name, SourceType, DestType)                                \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return Family(ConvertInfo, SourceType, DestType);                                              \
  }
#define RENOVO_BOOL(Name, S, D) RENOVO_DEFINE_CONVERTER(BoolTo, Name, S, D)
#define RENOVO_INTEGER(Name, S, D) RENOVO_DEFINE_CONVERTER(IntegerTo, Name, S, D)
#define RENOVO_FLOATING(Name, S, D) RENOVO_DEFINE_CONVERTER(FloatingTo, Name, S, D)
#define RENOVO_BCD(Name, S, D) RENOVO_DEFINE_CONVERTER(BcdTo, Name, S, D)
#define RENOVO_FMTBCD(Name, S, D) RENOVO_DEFINE_CONVERTER(FMTBcdTo, Name, S, D)

RENOVO_BOOL_CONVERTERS(RENOVO_BOOL)
RENOVO_INT8_CONVERTERS(RENOVO_INTEGER)
RENOVO_UINT8_CONVERTERS(RENOVO_INTEGER)
RENOVO_INT16_CONVERTERS(RENOVO_INTEGER)
RENOVO_UINT16_CONVERTERS(RENOVO_INTEGER)
RENOVO_INT32_CONVERTERS(RENOVO_INTEGER)
RENOVO_UINT32_CONVERTERS(RENOVO_INTEGER)
RENOVO_INT64_CONVERTERS(RENOVO_INTEGER)
RENOVO_UINT64_CONVERTERS(RENOVO_INTEGER)
RENOVO_SINGLE_CONVERTERS(RENOVO_FLOATING)
RENOVO_FLOAT_CONVERTERS(RENOVO_FLOATING)
RENOVO_EXTENDED_CONVERTERS(RENOVO_FLOATING)
RENOVO_BCD_CONVERTERS(RENOVO_BCD)
RENOVO_FMTBCD_CONVERTERS(RENOVO_FMTBCD)
RENOVO_FLOATING(CurrencyToBCD, dtCurrency, dtBCD)

#undef RENOVO_BOOL
#undef RENOVO_INTEGER
#undef RENOVO_FLOATING
#undef RENOVO_BCD
#undef RENOVO_FMTBCD
#undef RENOVO_DEFINE_CONVERTER

} // namespace TDataConverters

namespace {

struct TNamedConverter {
  uint16_t SourceType;
  uint16_t DestType;
  TConvertProcedure Converter;
};

} // namespace

#define RENOVO_ENTRY(Name, SourceType, DestType) {SourceType, DestType, TDataConverters::Name},
static const TNamedConverter NumberConverters[] = {RENOVO_NUMBER_CONVERTERS(RENOVO_ENTRY)};
#undef RENOVO_ENTRY

TConvertProcedure FindNumberConverter(uint16_t SourceType, uint16_t DestType) {
  if ((SourceType == dtFloat && DestType == dtCurrency) ||
      (SourceType == dtCurrency && DestType == dtFloat))
    return TDataConverters::CopyInt64;
  if (SourceType == dtCurrency && DestType != dtBCD)
    SourceType = dtFloat;
  if (DestType == dtCurrency)
    DestType = dtFloat;
  for (const TNamedConverter& C : NumberConverters)
    if (C.SourceType == SourceType && C.DestType == DestType)
      return C.Converter;
  return nullptr;
}

static const uint16_t NumberTypes[] = {dtBool,  dtInt8,     dtUInt8,    dtInt16,  dtUInt16,
                                       dtInt32, dtUInt32,   dtInt64,    dtUInt64, dtSingle,
                                       dtFloat, dtCurrency, dtExtended, dtBCD,    dtFMTBCD};

static bool IsDecimalType(uint16_t Type) {
  return Type == dtBCD || Type == dtFMTBCD;
}

void RegisterNumberConverters(TConverterManager& Manager) {
  for (uint16_t Source : NumberTypes)
    for (uint16_t Dest : NumberTypes) {
      if (Source == Dest && !IsDecimalType(Source))
        continue;
      // dtFloat and dtCurrency copy their 8 bytes: the copy converters.
      if ((Source == dtFloat && Dest == dtCurrency) || (Source == dtCurrency && Dest == dtFloat))
        continue;
      TCalcSizeFunc CalcLength = nullptr, CalcScale = nullptr;
      if (IsDecimalType(Dest)) {
        CalcLength = CalcScale =
            IsDecimalType(Source) ? TSizeConverters::CopySize : TSizeConverters::Size0;
      }
      const TConvertProcedure Get = FindNumberConverter(Source, Dest);
      const TConvertProcedure Put = FindNumberConverter(Dest, Source);
      RENOVO_ASSERT(Get && Put);
      Manager.AddOnDemandConverter(Source, Dest, Get, Put, CalcLength, CalcScale);
    }
}

} // namespace renovo
