// typemap/CRTextConverters.cpp - the text converters. Number, Boolean and
// GUID text is read trimmed; text to text, bytes, memos and Variants goes
// through the shared writers. A refused text leaves the destination as it
// was unless errors are ignored.
#include "typemap/CRTextConverters.h"

#include "core/Blobs.h"
#include "core/SharedObjects.h"
#include "platform/CodePages.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/Guid.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "typemap/CRBytesConverters.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRDateConverters.h"
#include "typemap/CRNumberConverters.h"
#include "typemap/CRVariantConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace renovo {

static bool IsWide(uint16_t Type) {
  return Type == dtWStr || Type == dtExtWStr;
}

// Where the source text lies: in the record, or in the buffer its slot holds.
static const void* TextData(const TConvertInfo& Info, uint16_t Source) {
  if (Source == dtExtAStr || Source == dtExtWStr)
    return *static_cast<void* const*>(Info.Source);
  return Info.Source;
}

static const char* AnsiSource(const TConvertInfo& Info, uint16_t Source) {
  const char* Text = static_cast<const char*>(TextData(Info, Source));
  return Text ? Text : "";
}

static const Char* WideSource(const TConvertInfo& Info, uint16_t Source) {
  const Char* Text = static_cast<const Char*>(TextData(Info, Source));
  return Text ? Text : u"";
}

// The source as UTF-16 text.
static String SourceText(const TConvertInfo& Info, uint16_t Source) {
  if (IsWide(Source))
    return String(WideSource(Info, Source));
  return AnsiToString(AnsiSource(Info, Source));
}

static StringView TrimControls(StringView S) {
  while (!S.empty() && S.front() <= u' ')
    S.remove_prefix(1);
  while (!S.empty() && S.back() <= u' ')
    S.remove_suffix(1);
  return S;
}

// ---------------------------------------------------------------------------
// Numbers

// Integer text: a sign, then decimal digits or a hexadecimal marker ("$",
// "x", "0x" in either case) and 1 to 16 digits, which give the 64 bits
// directly. Decimal values must fit the signed range, or the unsigned one
// for Unsigned (where "-" is taken only before a zero).
template <class C>
static bool ParseIntegerText(std::basic_string_view<C> T, bool Unsigned, TWhole& W) {
  bool Negative = false;
  if (!T.empty() && (T.front() == C('+') || T.front() == C('-'))) {
    Negative = T.front() == C('-');
    T.remove_prefix(1);
  }
  bool Hex = false;
  if (!T.empty() && (T.front() == C('$') || T.front() == C('x') || T.front() == C('X'))) {
    Hex = true;
    T.remove_prefix(1);
  } else if (T.size() >= 2 && T[0] == C('0') && (T[1] == C('x') || T[1] == C('X'))) {
    Hex = true;
    T.remove_prefix(2);
  }
  if (T.empty() || (Hex && T.size() > 16))
    return false;
  uint64_t Value = 0;
  if (Hex) {
    for (C Ch : T) {
      const int D = HexDigit(static_cast<Char>(static_cast<std::make_unsigned_t<C>>(Ch)));
      if (D < 0)
        return false;
      Value = Value << 4 | static_cast<uint64_t>(D);
    }
  } else {
    // Nineteen digits always fit 64 bits; a twentieth is checked.
    constexpr size_t SafeDigits = 19;
    const size_t Safe = std::min(T.size(), SafeDigits);
    for (size_t I = 0; I < Safe; ++I) {
      const unsigned D = static_cast<unsigned>(T[I] - C('0'));
      if (D > 9)
        return false;
      Value = Value * 10 + D;
    }
    for (size_t I = Safe; I < T.size(); ++I) {
      const unsigned D = static_cast<unsigned>(T[I] - C('0'));
      constexpr uint64_t Tenth = UINT64_MAX / 10; // 1844674407370955161, then at most 5
      if (D > 9 || Value > Tenth || (Value == Tenth && D > UINT64_MAX % 10))
        return false;
      Value = Value * 10 + D;
    }
  }
  if (Unsigned) {
    if (Negative && Value != 0)
      return false;
    W = {false, Value};
    return true;
  }
  if (Hex) {
    // The digits are a two's-complement value; a "-" negates it.
    const int64_t Bits = static_cast<int64_t>(Value);
    W.Negative = (Bits < 0) != Negative && Bits != 0;
    const uint64_t Magnitude = Bits < 0 ? 0 - Value : Value;
    W.Magnitude = Magnitude;
    return !(W.Negative == false && Magnitude > static_cast<uint64_t>(INT64_MAX));
  }
  if (Value > static_cast<uint64_t>(INT64_MAX) + (Negative ? 1 : 0))
    return false;
  W = {Negative && Value != 0, Value};
  return true;
}

static bool ParseNumberText(StringView T, Extended& X) {
  return !T.empty() && TryStrToFloat(T, X, FormatSettings);
}

static TConvertStatus TextToInteger(TConvertInfo& Info, StringView T, uint16_t Dest) {
  const bool Unsigned = Dest == dtUInt64;
  TWhole W;
  TConvertStatus Interim = csSuccess;
  Extended X;
  if (ParseIntegerText(T, Unsigned, W)) {
    // taken as it stands
  } else if (!ParseNumberText(T, X)) {
    W = {};
    Interim = csInvalidIntegerValue;
  } else if (Unsigned ? (X < 0 || X >= 18446744073709551616.0L)
                      : (X < -9223372036854775808.0L || X > 9223372036854775807.0L)) {
    W = {};
    Interim = csValueOutOfRange;
  } else {
    const Extended Whole = std::trunc(X);
    W.Negative = Whole < 0;
    W.Magnitude = static_cast<uint64_t>(W.Negative ? -Whole : Whole);
    if (W.Negative && W.Magnitude == (uint64_t(1) << 63))
      W.Magnitude = uint64_t(1) << 63;
    if (Whole != X)
      Interim = csFractionTruncated;
  }
  if (Interim != csSuccess && !Info.IgnoreConvertErrors)
    return Interim;
  const TConvertStatus Range = FitWhole(Info, Dest, W);
  return std::max(Range, Interim);
}

// Decimal text has at least one digit. Digits beyond the 64 a decimal
// holds are dropped: reported when one of them is not zero.
static TConvertStatus ParseDecimalText(StringView T, TBcd& Bcd) {
  bool AnyDigit = false;
  int Significant = 0;
  bool LostDigit = false;
  for (Char C : T) {
    if (C == u'e' || C == u'E')
      break;
    if (C < u'0' || C > u'9')
      continue;
    AnyDigit = true;
    if (Significant == 0 && C == u'0')
      continue;
    if (++Significant > 64 && C != u'0')
      LostDigit = true;
  }
  if (!AnyDigit || !TryStrToBcd(T, Bcd, FormatSettings))
    return csInvalidNumericValue;
  return LostDigit ? csFractionTruncated : csSuccess;
}

static TConvertStatus TextToNumber(TConvertInfo& Info, const String& Source, uint16_t Dest) {
  const StringView T = TrimControls(Source);
  if (Dest == dtSingle || Dest == dtFloat || Dest == dtExtended) {
    Extended X;
    if (!ParseNumberText(T, X)) {
      if (Info.IgnoreConvertErrors)
        StoreFloating(Info.Dest, Dest, 0);
      return csInvalidNumericValue;
    }
    return FloatingToFloating(Info, X, Dest);
  }
  if (Dest == dtBCD || Dest == dtFMTBCD) {
    TBcd Bcd;
    TConvertStatus Status = ParseDecimalText(T, Bcd);
    if (Status != csSuccess && !Info.IgnoreConvertErrors)
      return Status;
    if (Status == csInvalidNumericValue) {
      if (Dest == dtBCD) {
        const int64_t Zero = 0;
        std::memcpy(Info.Dest, &Zero, sizeof Zero);
        return Status;
      }
      TBcd Zero;
      Zero.Precision = 8;
      Zero.SignSpecialPlaces = 2;
      return std::max(StoreFMTBcd(Info, Zero), Status);
    }
    TConvertStatus Stored;
    if (Dest == dtBCD) {
      int64_t Value;
      std::memcpy(&Value, Info.Dest, sizeof Value);
      Stored = TDataConverters::BcdToInt64Value(Bcd, Value, Info.DestLen, Info.DestScale,
                                                Info.IgnoreConvertErrors);
      std::memcpy(Info.Dest, &Value, sizeof Value);
    } else {
      Stored = StoreFMTBcd(Info, Bcd);
    }
    return Status != csSuccess ? Status : Stored;
  }
  if (Dest == dtBool) {
    Extended X;
    bool Value;
    if (ParseNumberText(T, X)) {
      Value = X != 0;
    } else if (SameText(T, u"True")) {
      Value = true;
    } else if (SameText(T, u"False")) {
      Value = false;
    } else {
      if (Info.IgnoreConvertErrors)
        std::memset(Info.Dest, 0, 2);
      return csInvalidBooleanValue;
    }
    PutBoolean(Info.Dest, Value);
    return csSuccess;
  }
  return TextToInteger(Info, T, Dest);
}

static TConvertStatus TextToGuid(TConvertInfo& Info, const String& Source) {
  String T(TrimControls(Source));
  if (T.size() > 1) {
    if (T.front() != u'{')
      T.insert(T.begin(), u'{');
    if (T.back() != u'}')
      T.push_back(u'}');
  }
  TGUID Guid;
  TConvertStatus Status = csSuccess;
  if (!TryStringToGUID(T, Guid)) {
    Status = csInvalidGUIDValue;
    if (!Info.IgnoreConvertErrors)
      return Status;
    T = u"{00000000-0000-0000-0000-000000000000}";
  }
  int32_t DestLen = 38;
  const TConvertStatus Written =
      TDataConverters::PutAStr(StringToAnsi(T), Info.SourceLen, static_cast<char*>(Info.Dest),
                               DestLen, Info.IgnoreConvertErrors);
  return Status != csSuccess ? Status : Written;
}

// ---------------------------------------------------------------------------
// Text, dates, memos, bytes and Variants

static TConvertStatus TextToText(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  using namespace TDataConverters;
  Info.SourceLen = -1;
  if (IsWide(Dest)) {
    const String Converted = IsWide(Source) ? String() : SourceText(Info, Source);
    const Char* Text = IsWide(Source) ? WideSource(Info, Source) : Converted.c_str();
    if (Dest == dtWStr)
      return PutWStrPart(Text, Info.SourceOffset, Info.SourceLen, static_cast<Char*>(Info.Dest),
                         Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
    return PutExtWStrPart(Info.StringHeap, Text, Info.SourceOffset, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  }
  const AnsiString Converted =
      IsWide(Source) ? StringToAnsi(WideSource(Info, Source)) : AnsiString();
  const char* Text = IsWide(Source) ? Converted.c_str() : AnsiSource(Info, Source);
  if (Dest == dtAStr)
    return PutAStrPart(Text, Info.SourceOffset, Info.SourceLen, static_cast<char*>(Info.Dest),
                       Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  return PutExtAStrPart(Info.StringHeap, Text, Info.SourceOffset, Info.SourceLen, Info.Dest,
                        Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
}

static TConvertStatus TextToDate(TConvertInfo& Info, const String& Text, uint16_t Dest) {
  using namespace TDataConverters;
  if (Dest == dtDate || Dest == dtTime) {
    // Parsed aside: a refused or cut value reaches the record only when
    // errors are ignored.
    int32_t Value;
    std::memcpy(&Value, Info.Dest, sizeof Value);
    const TConvertStatus Status =
        Dest == dtDate ? StrToDateValue(Text, Info.Format, Value, Info.IgnoreConvertErrors)
                       : StrToTimeValue(Text, Info.Format, Value, Info.IgnoreConvertErrors);
    if (Status == csSuccess || Info.IgnoreConvertErrors)
      std::memcpy(Info.Dest, &Value, sizeof Value);
    return Status;
  }
  double X = 0;
  TConvertStatus Status = csSuccess;
  // Beyond the calendar's years no day and time can be formed.
  if (!StrToDateTimeValue(Text, Info.Format, X) || !std::isfinite(X) || X < -693593 ||
      X >= 2958466) {
    Status = csInvalidDateTimeValue;
    if (!Info.IgnoreConvertErrors)
      return Status;
    X = 0;
  }
  if (Dest == dtDateTime) {
    const double MSecs = static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(X)));
    std::memcpy(Info.Dest, &MSecs, sizeof MSecs);
  } else {
    const TSQLTimeStamp Stamp = DateTimeToSQLTimeStamp(X);
    std::memcpy(Info.Dest, &Stamp, sizeof Stamp);
  }
  return Status;
}

// Text into a memo: 8-bit text for dtMemo (and dtBlob), UTF-16 for
// dtWideMemo. Offsets and lengths count characters; DestLen 0 or less
// after the offset sets no limit.
static TConvertStatus TextToMemo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  const bool Wide = Dest == dtWideMemo;
  TBlob* Blob = *static_cast<TBlob**>(Info.Dest);
  RENOVO_ASSERT_MSG(Blob && Blob->IsUnicode() == Wide, "a memo cell without a matching blob");
  if (!Blob || Blob->IsUnicode() != Wide)
    return csInvalidBlobValue;
  const String WideText = Wide ? SourceText(Info, Source) : String();
  const AnsiString AnsiText = Wide ? AnsiString()
                                   : (IsWide(Source) ? StringToAnsi(WideSource(Info, Source))
                                                     : AnsiString(AnsiSource(Info, Source)));
  const int32_t Unit = Wide ? 2 : 1;
  const void* Data = Wide ? static_cast<const void*>(WideText.data()) : AnsiText.data();
  const int32_t Length = static_cast<int32_t>(Wide ? WideText.size() : AnsiText.size());
  const int32_t Offset = std::clamp(Info.SourceOffset, 0, Length);
  int32_t SourceLen = Length * Unit;
  int32_t DestLen = Info.DestLen > Info.DestOffset ? Info.DestLen * Unit : 0;
  TConvertStatus Status = TDataConverters::PutBlobBytes(Data, Offset * Unit, SourceLen, Info.Dest,
                                                        std::max(Info.DestOffset, 0) * Unit,
                                                        DestLen, Info.IgnoreConvertErrors);
  Info.SourceLen = SourceLen / Unit;
  if (Status == csBinaryTruncated)
    Status = csStringTruncated;
  if (Status == csSuccess || Info.IgnoreConvertErrors)
    Info.DestLen = DestLen / Unit;
  return Status;
}

static TConvertStatus TextToBytes(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  int32_t Size;
  const void* Data;
  if (IsWide(Source)) {
    const Char* Text = WideSource(Info, Source);
    Data = Text;
    Size = static_cast<int32_t>(std::char_traits<Char>::length(Text) * 2);
  } else {
    const char* Text = AnsiSource(Info, Source);
    Data = Text;
    Size = static_cast<int32_t>(std::strlen(Text));
  }
  Info.SourceLen = Size;
  using namespace TDataConverters;
  switch (Dest) {
  case dtBytes:
    return PutFixedBytes(Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                         Info.DestLen, Info.IgnoreConvertErrors);
  case dtVarBytes:
    return PutVarBytes(Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                       Info.DestLen, Info.IgnoreConvertErrors);
  default:
    return PutExtVarBytes(Info.StringHeap, Data, Info.SourceOffset, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  }
}

static TConvertStatus TextToVariant(TConvertInfo& Info, uint16_t Source) {
  if (IsWide(Source)) {
    const Char* Text = WideSource(Info, Source);
    Info.SourceLen = static_cast<int32_t>(std::char_traits<Char>::length(Text) * 2);
    return StoreVariant(Info, Variant::FromOleStr(Text));
  }
  const AnsiString Text(AnsiSource(Info, Source));
  Info.SourceLen = static_cast<int32_t>(Text.size());
  return StoreVariant(Info, Variant(Text));
}

static bool IsIntegerDest(uint16_t Dest) {
  return Dest == dtInt8 || Dest == dtUInt8 || Dest == dtInt16 || Dest == dtUInt16 ||
         Dest == dtInt32 || Dest == dtUInt32 || Dest == dtInt64 || Dest == dtUInt64;
}

static TConvertStatus TextTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  if (!IsWide(Source) && IsIntegerDest(Dest)) {
    // Integer text is ASCII, the same bytes in every ANSI code page: read
    // in place; anything else takes the full way below.
    std::string_view T = AnsiSource(Info, Source);
    while (!T.empty() && static_cast<uint8_t>(T.front()) <= ' ')
      T.remove_prefix(1);
    while (!T.empty() && static_cast<uint8_t>(T.back()) <= ' ')
      T.remove_suffix(1);
    TWhole W;
    if (ParseIntegerText(T, Dest == dtUInt64, W))
      return FitWhole(Info, Dest, W);
  }
  switch (Dest) {
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr:
    return TextToText(Info, Source, Dest);
  case dtDate:
  case dtTime:
  case dtDateTime:
  case dtSQLTimeStamp:
    return TextToDate(Info, SourceText(Info, Source), Dest);
  case dtMemo:
  case dtWideMemo:
    return TextToMemo(Info, Source, Dest);
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
    return TextToBytes(Info, Source, Dest);
  case dtVariant:
    return TextToVariant(Info, Source);
  case dtGuid:
    return TextToGuid(Info, SourceText(Info, Source));
  default:
    return TextToNumber(Info, SourceText(Info, Source), Dest);
  }
}

namespace TDataConverters {

#define RENOVO_TEXT(Name, SourceType, DestType)                                                    \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return TextTo(ConvertInfo, SourceType, DestType);                                              \
  }
RENOVO_TEXT_CONVERTERS(RENOVO_TEXT)
#undef RENOVO_TEXT

} // namespace TDataConverters

TConvertProcedure FindTextConverter(uint16_t SourceType, uint16_t DestType) {
  if (DestType == dtCurrency)
    DestType = dtFloat;
  if (DestType == dtBlob)
    DestType = dtMemo;
#define RENOVO_MATCH(Name, Source, Dest)                                                           \
  if (SourceType == Source && DestType == Dest)                                                    \
    return TDataConverters::Name;
  RENOVO_TEXT_CONVERTERS(RENOVO_MATCH)
#undef RENOVO_MATCH
  return nullptr;
}

// The converter from a kind of another family into a text kind.
static TConvertProcedure FindIntoText(uint16_t SourceType, uint16_t DestType) {
  if (TConvertProcedure P = FindNumberConverter(SourceType, DestType))
    return P;
  if (TConvertProcedure P = FindDateConverter(SourceType, DestType))
    return P;
  if (TConvertProcedure P = FindBytesConverter(SourceType, DestType))
    return P;
  if (SourceType == dtVariant)
    return DestType == dtAStr      ? TDataConverters::VariantToAStr
           : DestType == dtExtAStr ? TDataConverters::VariantToExtAStr
           : DestType == dtWStr    ? TDataConverters::VariantToWStr
                                   : TDataConverters::VariantToExtWStr;
  if (SourceType == dtGuid)
    return DestType == dtAStr      ? TDataConverters::GuidToAStr
           : DestType == dtExtAStr ? TDataConverters::GuidToExtAStr
           : DestType == dtWStr    ? TDataConverters::GuidToWStr
                                   : TDataConverters::GuidToExtWStr;
  return nullptr;
}

void RegisterTextConverters(TConverterManager& Manager) {
  static const uint16_t TextTypes[] = {dtAStr, dtExtAStr, dtWStr, dtExtWStr};
  static const uint16_t Others[] = {dtBool,     dtInt8,        dtUInt8,    dtInt16,        dtUInt16,
                                    dtInt32,    dtUInt32,      dtInt64,    dtUInt64,       dtSingle,
                                    dtFloat,    dtCurrency,    dtExtended, dtBCD,          dtFMTBCD,
                                    dtDate,     dtTime,        dtDateTime, dtSQLTimeStamp, dtBytes,
                                    dtVarBytes, dtExtVarBytes, dtVariant,  dtGuid};
  auto Add = [&](uint16_t Source, uint16_t Dest, TConvertProcedure Get, TConvertProcedure Put) {
    RENOVO_ASSERT(Get && Put);
    const TPairSizes Sizes = PairSizes(Source, Dest);
    Manager.AddOnDemandConverter(Source, Dest, Get, Put, Sizes.Length, Sizes.Scale);
  };
  for (uint16_t T : TextTypes) {
    for (uint16_t Other : Others) {
      const TConvertProcedure Get = FindTextConverter(T, Other);
      const TConvertProcedure Put = FindIntoText(Other, T);
      Add(T, Other, Get, Put);
      Add(Other, T, Put, Get);
    }
    for (uint16_t T2 : TextTypes)
      Add(T, T2, FindTextConverter(T, T2), FindTextConverter(T2, T));
  }
}

} // namespace renovo
