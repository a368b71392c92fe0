// typemap/CRVariantConverters.cpp - the Variant and GUID converter families.
//
// A Variant is read with the runtime's conversions; one the runtime refuses
// (it raises) becomes a status here, with zero, the empty text or the time
// stamp of date-time 0 substituted when errors are ignored.
#include "typemap/CRVariantConverters.h"

#include "core/MemUtils.h"
#include "core/SharedObjects.h"
#include "core/StringHeap.h"
#include "platform/CodePages.h"
#include "rtl/Dates.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Variants.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRNumberConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace renovo {

namespace TDataConverters {

TConvertStatus GetVariantData(const Variant& V, const void*& Data, int32_t& Size) {
  Data = nullptr;
  Size = 0;
  const TVarType Type = V.VType();
  if (Type & varArray) {
    const int32_t Element = VarElementSize(Type & varTypeMask);
    if (Element == 0 || (Type & varByRef))
      return csInvalidDataMapping;
    int64_t Count = 1;
    for (int Dim = 1; Dim <= VarArrayDimCount(V); ++Dim)
      Count *= VarArrayHighBound(V, Dim) - VarArrayLowBound(V, Dim) + 1;
    if (Count * Element > INT32_MAX)
      return csInvalidDataMapping;
    // The data block stays where it is while the array lives unchanged.
    Variant& Array = const_cast<Variant&>(V);
    Data = VarArrayLock(Array);
    VarArrayUnlock(Array);
    Size = static_cast<int32_t>(Count * Element);
    return csSuccess;
  }
  switch (Type) {
  case varEmpty:
  case varNull:
    return csSuccess;
  case varBoolean:
  case varShortInt:
  case varByte:
    Data = V.ValueData();
    Size = 1;
    return csSuccess;
  case varOleStr:
  case varUString: {
    const String* Text = V.StringValue();
    Data = Text->c_str();
    Size = static_cast<int32_t>((Text->size() + 1) * 2);
    return csSuccess;
  }
  case varString: {
    const AnsiString* Text = V.AnsiStringValue();
    Data = Text->c_str();
    Size = static_cast<int32_t>(Text->size() + 1);
    return csSuccess;
  }
  default:
    if (VarElementSize(Type) == 0)
      return csInvalidDataMapping;
    Data = V.ValueData();
    Size = VarElementSize(Type);
    return csSuccess;
  }
}

} // namespace TDataConverters

static const Variant& SourceVariant(const TConvertInfo& Info) {
  static const Variant Empty;
  const TVariantObject* Obj = *static_cast<TVariantObject* const*>(Info.Source);
  return Obj ? Obj->Value() : Empty;
}

// The runtime's conversion, or false when it refuses.
template <class F>
static bool TryRead(F Read) {
  try {
    Read();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

static TConvertStatus Refused(TConvertInfo& Info, uint16_t Dest, TConvertStatus Status) {
  if (Info.IgnoreConvertErrors)
    StoreZero(Info, Dest);
  return Status;
}

// The Variant's whole number, read as a signed 64-bit value and, for a
// larger positive one, as an unsigned one; its range is then judged against
// the destination, so an out-of-range value stores the bound on its side.
static TConvertStatus VariantToInteger(TConvertInfo& Info, const Variant& V, uint16_t Dest) {
  TWhole W;
  int64_t I = 0;
  uint64_t U = 0;
  if (TryRead([&] { I = V.AsInt64(); })) {
    W.Negative = I < 0;
    W.Magnitude = W.Negative ? 0 - static_cast<uint64_t>(I) : static_cast<uint64_t>(I);
  } else if (TryRead([&] { U = V.AsUInt64(); })) {
    W.Magnitude = U;
  } else {
    return Refused(Info, Dest, csInvalidIntegerValue);
  }
  return FitWhole(Info, Dest, W);
}

static TConvertStatus VariantToDates(TConvertInfo& Info, const Variant& V, uint16_t Dest) {
  double X = 0;
  TConvertStatus Status = csSuccess;
  // Beyond ten million days no calendar date exists to split into.
  if (!TryRead([&] { X = V.AsDouble(); }) || !std::isfinite(X) || std::fabs(X) > 1e7) {
    Status = csInvalidDateTimeValue;
    if (!Info.IgnoreConvertErrors)
      return Status;
    X = 0;
  }
  const TTimeStamp Stamp = DateTimeToTimeStamp(X);
  switch (Dest) {
  case dtDate: {
    if (Status == csSuccess && Stamp.Time != 0) {
      Status = csDataTruncated;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    std::memcpy(Info.Dest, &Stamp.Date, sizeof Stamp.Date);
    return Status;
  }
  case dtTime: {
    if (Status == csSuccess && Stamp.Date != 0 && Stamp.Date != DateDelta) {
      Status = csDataTruncated;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    std::memcpy(Info.Dest, &Stamp.Time, sizeof Stamp.Time);
    return Status;
  }
  case dtDateTime: {
    const double MSecs = static_cast<double>(TimeStampToMSecs(Stamp));
    std::memcpy(Info.Dest, &MSecs, sizeof MSecs);
    return Status;
  }
  default: {
    // A day number the calendar has not (before 1 January of year 1) is no
    // time stamp: reported, never raised.
    TSQLTimeStamp Value = DateTimeToSQLTimeStamp(0);
    if (!(Stamp.Date > 0 &&
          TryRead([&] { Value = DateTimeToSQLTimeStamp(TimeStampToDateTimeChecked(Stamp)); })) &&
        Status == csSuccess) {
      Status = csInvalidSQLTimeStampValue;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    std::memcpy(Info.Dest, &Value, sizeof Value);
    return Status;
  }
  }
}

static TConvertStatus VariantToText(TConvertInfo& Info, const Variant& V, uint16_t Dest) {
  using namespace TDataConverters;
  String Text;
  TConvertStatus Status = csSuccess;
  if (!V.IsNull() && !V.IsEmpty() && !TryRead([&] { Text = V.AsString(); })) {
    Status = csInvalidDataMapping;
    if (!Info.IgnoreConvertErrors)
      return Status;
    Text.clear();
    Info.SourceOffset = 0;
  }
  Info.SourceLen = -1;
  TConvertStatus Written;
  const bool Ansi = Dest == dtAStr || Dest == dtExtAStr;
  const AnsiString AnsiText = Ansi ? StringToAnsi(Text) : AnsiString();
  switch (Dest) {
  case dtAStr:
    Written = PutAStrPart(AnsiText.c_str(), Info.SourceOffset, Info.SourceLen,
                          static_cast<char*>(Info.Dest), Info.DestOffset, Info.DestLen,
                          Info.IgnoreConvertErrors);
    break;
  case dtExtAStr:
    Written = PutExtAStrPart(Info.StringHeap, AnsiText.c_str(), Info.SourceOffset, Info.SourceLen,
                             Info.Dest, Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
    break;
  case dtWStr:
    Written =
        PutWStrPart(Text.c_str(), Info.SourceOffset, Info.SourceLen, static_cast<Char*>(Info.Dest),
                    Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
    break;
  default:
    Written = PutExtWStrPart(Info.StringHeap, Text.c_str(), Info.SourceOffset, Info.SourceLen,
                             Info.Dest, Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
    break;
  }
  return Status != csSuccess ? Status : Written;
}

static TConvertStatus VariantToByteKinds(TConvertInfo& Info, const Variant& V, uint16_t Dest) {
  using namespace TDataConverters;
  const void* Data;
  int32_t Size;
  const TConvertStatus Status = GetVariantData(V, Data, Size);
  Info.SourceLen = Size;
  if (Size == 0) {
    Info.DestLen = Info.DestOffset;
    return Status;
  }
  switch (Dest) {
  case dtBytes:
    return PutFixedBytes(Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                         Info.DestLen, Info.IgnoreConvertErrors);
  case dtVarBytes:
    return PutVarBytes(Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                       Info.DestLen, Info.IgnoreConvertErrors);
  case dtExtVarBytes:
    return PutExtVarBytes(Info.StringHeap, Data, Info.SourceOffset, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  default:
    return PutBlobBytes(Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                        Info.DestLen, Info.IgnoreConvertErrors);
  }
}

static TConvertStatus VariantTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  const Variant& V = SourceVariant(Info);
  if (IsIntegerType(Dest))
    return VariantToInteger(Info, V, Dest);
  if (Dest == dtBool) {
    bool B = false;
    if (!TryRead([&] { B = V.AsBoolean(); })) {
      if (Info.IgnoreConvertErrors)
        std::memset(Info.Dest, 0, 2);
      return csInvalidBooleanValue;
    }
    PutBoolean(Info.Dest, B);
    return csSuccess;
  }
  if (Dest == dtDate || Dest == dtTime || Dest == dtDateTime || Dest == dtSQLTimeStamp)
    return VariantToDates(Info, V, Dest);
  if (IsTextType(Dest))
    return VariantToText(Info, V, Dest);
  if (IsBytesType(Dest))
    return VariantToByteKinds(Info, V, Dest);
  // The floating-point and decimal kinds read the Variant's double.
  double X = 0;
  const bool Read = TryRead([&] { X = V.AsDouble(); });
  if (!Read && !Info.IgnoreConvertErrors)
    return csInvalidNumericValue;
  TConvertStatus Status;
  if (IsFloatingType(Dest))
    Status = FloatingToFloating(Info, X, Dest);
  else if (Dest == dtBCD)
    Status = FloatingToBcd(Info, X, dtFloat);
  else
    Status = FloatingToFMTBcd(Info, X, dtFloat);
  return Read ? Status : csInvalidNumericValue;
}

// ---------------------------------------------------------------------------
// GUID

int HexDigit(Char C) {
  if (C >= u'0' && C <= u'9')
    return C - u'0';
  if (C >= u'a' && C <= u'f')
    return C - u'a' + 10;
  if (C >= u'A' && C <= u'F')
    return C - u'A' + 10;
  return -1;
}

// The 32 hexadecimal digits of a GUID text in its standard forms, or false.
static bool GuidDigits(const String& Text, String& Digits) {
  StringView T = Text;
  if (T.size() == 38) {
    if (T.front() != u'{' || T.back() != u'}')
      return false;
    T = T.substr(1, 36);
  }
  Digits.clear();
  if (T.size() == 36) {
    for (size_t I = 0; I < 36; ++I) {
      const bool DashPlace = I == 8 || I == 13 || I == 18 || I == 23;
      if (DashPlace != (T[I] == u'-'))
        return false;
      if (!DashPlace)
        Digits += T[I];
    }
  } else if (T.size() == 32) {
    Digits = String(T);
  } else {
    return false;
  }
  for (Char C : Digits)
    if (HexDigit(C) < 0)
      return false;
  return true;
}

namespace TDataConverters {

TConvertStatus GuidTextToBytes(const char* Source, void* Dest, int32_t DestLen,
                               bool IgnoreConvertErrors) {
  if (DestLen < 16) {
    if (IgnoreConvertErrors && DestLen > 0)
      std::memset(Dest, 0, static_cast<size_t>(DestLen));
    return csBinaryTruncated;
  }
  String Digits;
  if (!GuidDigits(AnsiToString(Source ? Source : ""), Digits)) {
    if (IgnoreConvertErrors)
      std::memset(Dest, 0, 16);
    return csInvalidGUIDValue;
  }
  auto* Bytes = static_cast<uint8_t*>(Dest);
  for (int I = 0; I < 16; ++I)
    Bytes[I] = static_cast<uint8_t>(HexDigit(Digits[2 * I]) << 4 | HexDigit(Digits[2 * I + 1]));
  return csSuccess;
}

} // namespace TDataConverters

static TConvertStatus GuidTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  using namespace TDataConverters;
  const char* Text = static_cast<const char*>(Info.Source);
  switch (Dest) {
  case dtAStr:
    return PutAStrPart(Text, Info.SourceOffset, Info.SourceLen, static_cast<char*>(Info.Dest),
                       Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  case dtExtAStr:
    return PutExtAStrPart(Info.StringHeap, Text, Info.SourceOffset, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  case dtWStr:
  case dtExtWStr:
    return WriteText(Info, Dest, AnsiToString(Text));
  case dtBytes:
    return GuidTextToBytes(Text, Info.Dest, Info.DestLen, Info.IgnoreConvertErrors);
  case dtVarBytes: {
    auto* Bytes = static_cast<uint8_t*>(Info.Dest);
    const TConvertStatus Status =
        GuidTextToBytes(Text, Bytes + 2, Info.DestLen, Info.IgnoreConvertErrors);
    if (Status == csSuccess || Info.IgnoreConvertErrors) {
      const uint16_t Count = Status == csSuccess ? 16 : 0;
      std::memcpy(Bytes, &Count, sizeof Count);
    }
    return Status;
  }
  default: { // dtExtVarBytes
    uint8_t Bytes[16];
    TConvertStatus Status = GuidTextToBytes(Text, Bytes, 16, Info.IgnoreConvertErrors);
    if (Status != csSuccess && !Info.IgnoreConvertErrors)
      return Status;
    Info.SourceLen = 16;
    int32_t N = 16;
    if (Info.DestLen < 16) {
      if (Status == csSuccess)
        Status = csBinaryTruncated;
      if (!Info.IgnoreConvertErrors)
        return Status;
      N = std::max<int32_t>(Info.DestLen, 0);
    }
    Info.DestLen = N;
    void*& Cell = *static_cast<void**>(Info.Dest);
    auto* Buf = static_cast<uint8_t*>(Info.StringHeap->NewBuf(N + 2));
    const uint16_t Count = static_cast<uint16_t>(N);
    std::memcpy(Buf, &Count, sizeof Count);
    std::memcpy(Buf + 2, Bytes, static_cast<size_t>(N));
    Info.StringHeap->DisposeBuf(Cell);
    Cell = Buf;
    return Status;
  }
  }
}

namespace TDataConverters {

#define RENOVO_VARIANT(Name, SourceType, DestType)                                                 \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return VariantTo(ConvertInfo, SourceType, DestType);                                           \
  }
#define RENOVO_GUID(Name, SourceType, DestType)                                                    \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return GuidTo(ConvertInfo, SourceType, DestType);                                              \
  }
RENOVO_VARIANT_CONVERTERS(RENOVO_VARIANT)
RENOVO_GUID_CONVERTERS(RENOVO_GUID)
#undef RENOVO_VARIANT
#undef RENOVO_GUID

} // namespace TDataConverters

static TConvertProcedure FindVariantConverter(uint16_t DestType) {
  if (DestType == dtCurrency)
    DestType = dtFloat;
#define RENOVO_MATCH(Name, SourceType, Type)                                                       \
  if (DestType == Type)                                                                            \
    return TDataConverters::Name;
  RENOVO_VARIANT_CONVERTERS(RENOVO_MATCH)
#undef RENOVO_MATCH
  return nullptr;
}

void RegisterVariantConverters(TConverterManager& Manager) {
  static const uint16_t NumberTypes[] = {dtBool,  dtInt8,     dtUInt8,    dtInt16,  dtUInt16,
                                         dtInt32, dtUInt32,   dtInt64,    dtUInt64, dtSingle,
                                         dtFloat, dtCurrency, dtExtended, dtBCD,    dtFMTBCD};
  for (uint16_t Type : NumberTypes) {
    const TConvertProcedure ToVariant = FindNumberConverter(Type, dtVariant);
    const TConvertProcedure FromVariant = FindVariantConverter(Type);
    RENOVO_ASSERT(ToVariant && FromVariant);
    Manager.AddOnDemandConverter(Type, dtVariant, ToVariant, FromVariant);
    Manager.AddOnDemandConverter(dtVariant, Type, FromVariant, ToVariant);
  }
}

} // namespace renovo
