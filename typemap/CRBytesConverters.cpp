// typemap/CRBytesConverters.cpp - the byte-string converters. The length
// prefix of dtVarBytes and dtExtVarBytes is an unsigned 16-bit count
// everywhere. A refused image leaves the destination as it was; with the
// error switch a short image is copied over zeros, never over old bytes.
#include "typemap/CRBytesConverters.h"

#include "core/MemUtils.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/Variants.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRDateConverters.h"
#include "typemap/CRNumberConverters.h"
#include "typemap/CRVariantConverters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace renovo {

struct TByteSource {
  const uint8_t* Data = nullptr;
  int32_t Count = 0;
};

static TByteSource ReadBytes(const TConvertInfo& Info, uint16_t Source) {
  TByteSource B;
  const void* Prefixed = Info.Source;
  switch (Source) {
  case dtBytes:
    B.Data = static_cast<const uint8_t*>(Info.Source);
    B.Count = std::max<int32_t>(Info.SourceLen, 0);
    return B;
  case dtExtVarBytes:
    Prefixed = *static_cast<void* const*>(Info.Source);
    if (!Prefixed)
      return B;
    break;
  default:
    break;
  }
  uint16_t Count;
  std::memcpy(&Count, Prefixed, sizeof Count);
  B.Data = static_cast<const uint8_t*>(Prefixed) + sizeof Count;
  B.Count = Count;
  return B;
}

int32_t FixedImageSize(uint16_t Type) {
  switch (Type) {
  case dtInt8:
  case dtUInt8:
    return 1;
  case dtInt16:
  case dtUInt16:
  case dtBool:
    return 2;
  case dtInt32:
  case dtUInt32:
  case dtSingle:
  case dtDate:
  case dtTime:
    return 4;
  case dtExtended:
    return 10;
  case dtSQLTimeStamp:
    return static_cast<int32_t>(sizeof(TSQLTimeStamp));
  case dtFMTBCD:
    return static_cast<int32_t>(sizeof(TBcd));
  default: // the 64-bit integers, dtFloat, dtCurrency, dtBCD, dtDateTime
    return 8;
  }
}

static bool ValidDateTimeImage(double X) {
  if (!std::isfinite(X) || X < 0)
    return false;
  return X < 9.0e18 && std::llround(X) / MSecsPerDay < INT32_MAX;
}

// The bytes as the image of a fixed-size value. The image is built aside
// and checked there, so a refused value never reaches the destination.
static TConvertStatus BytesToFixed(TConvertInfo& Info, const TByteSource& B, uint16_t Dest,
                                   TConvertStatus WrongSize) {
  const int32_t Size = FixedImageSize(Dest);
  TConvertStatus Status = csSuccess;
  if (B.Count != Size) {
    Status = WrongSize;
    if (!Info.IgnoreConvertErrors)
      return Status;
  }
  alignas(16) uint8_t Image[sizeof(TBcd)] = {};
  if (B.Count > 0)
    std::memcpy(Image, B.Data, static_cast<size_t>(std::min(B.Count, Size)));
  switch (Dest) {
  case dtBool: {
    uint16_t Word;
    std::memcpy(&Word, Image, sizeof Word);
    PutBoolean(Image, Word != 0);
    break;
  }
  case dtDate:
  case dtTime: {
    int32_t Value;
    std::memcpy(&Value, Image, sizeof Value);
    if (Value < 0) {
      Status = csInvalidDateTimeValue;
      if (!Info.IgnoreConvertErrors)
        return Status;
      Value = Dest == dtDate ? DateDelta : 0;
      std::memcpy(Image, &Value, sizeof Value);
    }
    break;
  }
  case dtDateTime: {
    double Value;
    std::memcpy(&Value, Image, sizeof Value);
    if (Status == csSuccess && !ValidDateTimeImage(Value)) {
      Status = csInvalidDateTimeValue;
      if (!Info.IgnoreConvertErrors)
        return Status;
    }
    if (Status != csSuccess) {
      Value = static_cast<double>(DateDelta) * MSecsPerDay;
      std::memcpy(Image, &Value, sizeof Value);
    }
    break;
  }
  case dtSQLTimeStamp: {
    TSQLTimeStamp Value, Checked;
    std::memcpy(&Value, Image, sizeof Value);
    if (TDataConverters::ValidateSQLTimeStamp(Value, Checked) != csSuccess) {
      if (Status == csSuccess)
        Status = csInvalidSQLTimeStampValue;
      if (!Info.IgnoreConvertErrors)
        return Status;
      std::memcpy(Image, &Checked, sizeof Checked);
    }
    break;
  }
  default:
    break;
  }
  std::memcpy(Info.Dest, Image, static_cast<size_t>(Size));
  return Status;
}

static TConvertStatus BytesToText(TConvertInfo& Info, const TByteSource& B, uint16_t Source,
                                  uint16_t Dest) {
  using namespace TDataConverters;
  Info.SourceLen = -1;
  if (Dest == dtAStr || Dest == dtExtAStr) {
    int32_t N = B.Count;
    if (Source == dtBytes)
      while (N > 0 && B.Data[N - 1] == 0)
        --N;
    const std::string Text =
        N > 0 ? std::string(reinterpret_cast<const char*>(B.Data), static_cast<size_t>(N)) : "";
    if (Dest == dtAStr)
      return PutAStrPart(Text.c_str(), Info.SourceOffset, Info.SourceLen,
                         static_cast<char*>(Info.Dest), Info.DestOffset, Info.DestLen,
                         Info.IgnoreConvertErrors);
    return PutExtAStrPart(Info.StringHeap, Text.c_str(), Info.SourceOffset, Info.SourceLen,
                          Info.Dest, Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  }
  String Text;
  for (int32_t I = 0; I + 1 < B.Count; I += 2)
    Text += static_cast<Char>(B.Data[I] | B.Data[I + 1] << 8);
  if (Source == dtBytes)
    while (!Text.empty() && Text.back() == 0)
      Text.pop_back();
  if (Dest == dtWStr)
    return PutWStrPart(Text.c_str(), Info.SourceOffset, Info.SourceLen,
                       static_cast<Char*>(Info.Dest), Info.DestOffset, Info.DestLen,
                       Info.IgnoreConvertErrors);
  return PutExtWStrPart(Info.StringHeap, Text.c_str(), Info.SourceOffset, Info.SourceLen, Info.Dest,
                        Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
}

static TConvertStatus BytesToByteKinds(TConvertInfo& Info, const TByteSource& B, uint16_t Dest) {
  using namespace TDataConverters;
  Info.SourceLen = B.Count;
  switch (Dest) {
  case dtBytes:
    return PutFixedBytes(B.Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                         Info.DestLen, Info.IgnoreConvertErrors);
  case dtVarBytes:
    return PutVarBytes(B.Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                       Info.DestLen, Info.IgnoreConvertErrors);
  case dtExtVarBytes:
    return PutExtVarBytes(Info.StringHeap, B.Data, Info.SourceOffset, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  default:
    return PutBlobBytes(B.Data, Info.SourceOffset, Info.SourceLen, Info.Dest, Info.DestOffset,
                        Info.DestLen, Info.IgnoreConvertErrors);
  }
}

static TConvertStatus BytesToVariant(TConvertInfo& Info, const TByteSource& B) {
  const int32_t Offset = std::clamp<int32_t>(Info.SourceOffset, 0, B.Count);
  const int32_t N = B.Count - Offset;
  Variant Array = VarArrayCreate(0, N - 1, varByte);
  if (N > 0) {
    std::memcpy(VarArrayLock(Array), B.Data + Offset, static_cast<size_t>(N));
    VarArrayUnlock(Array);
  }
  Info.SourceLen = N;
  return StoreVariant(Info, Array);
}

static TConvertStatus BytesToGuid(TConvertInfo& Info, const TByteSource& B) {
  static const char ZeroGuid[] = "{00000000-0000-0000-0000-000000000000}";
  Info.SourceLen = B.Count;
  TConvertStatus Status = csSuccess;
  char Text[39];
  if (B.Count != 16) {
    Status = csInvalidGUIDValue;
    if (!Info.IgnoreConvertErrors)
      return Status;
    std::memcpy(Text, ZeroGuid, sizeof Text);
  } else {
    // The digits in storage order, grouped 8-4-4-4-12.
    char Digits[32];
    EncodeHexAnsi(B.Data, Digits, 16);
    char* To = Text;
    *To++ = '{';
    for (int I = 0; I < 32; ++I) {
      if (I == 8 || I == 12 || I == 16 || I == 20)
        *To++ = '-';
      *To++ = Digits[I];
    }
    *To++ = '}';
    *To = 0;
  }
  int32_t SourceLen = 0, DestLen = 38;
  const TConvertStatus Written = TDataConverters::PutAStr(
      Text, SourceLen, static_cast<char*>(Info.Dest), DestLen, Info.IgnoreConvertErrors);
  return Status != csSuccess ? Status : Written;
}

static TConvertStatus BytesTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  const TByteSource B = ReadBytes(Info, Source);
  if (Dest == dtAStr || Dest == dtExtAStr || Dest == dtWStr || Dest == dtExtWStr)
    return BytesToText(Info, B, Source, Dest);
  if (Dest == dtBytes || Dest == dtVarBytes || Dest == dtExtVarBytes || Dest == dtBlob)
    return BytesToByteKinds(Info, B, Dest);
  if (Dest == dtVariant)
    return BytesToVariant(Info, B);
  if (Dest == dtGuid)
    return BytesToGuid(Info, B);
  return BytesToFixed(Info, B, Dest, csInvalidBinaryValue);
}

TConvertStatus ByteValueTo(TConvertInfo& Info, const uint8_t* Data, int32_t Count, uint16_t Dest,
                           TConvertStatus WrongSize) {
  const TByteSource B{Data, Count};
  if (Dest == dtBytes || Dest == dtVarBytes || Dest == dtExtVarBytes || Dest == dtBlob)
    return BytesToByteKinds(Info, B, Dest);
  if (Dest == dtVariant)
    return BytesToVariant(Info, B);
  return BytesToFixed(Info, B, Dest, WrongSize);
}

namespace TDataConverters {

#define RENOVO_BYTES(Name, SourceType, DestType)                                                   \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return BytesTo(ConvertInfo, SourceType, DestType);                                             \
  }
RENOVO_BYTES_CONVERTERS(RENOVO_BYTES)
#undef RENOVO_BYTES

} // namespace TDataConverters

TConvertProcedure FindBytesConverter(uint16_t SourceType, uint16_t DestType) {
  if (DestType == dtCurrency)
    DestType = dtFloat;
#define RENOVO_MATCH(Name, Source, Dest)                                                           \
  if (SourceType == Source && DestType == Dest)                                                    \
    return TDataConverters::Name;
  RENOVO_BYTES_CONVERTERS(RENOVO_MATCH)
#undef RENOVO_MATCH
  return nullptr;
}

// The converter from a kind of another family into a byte kind.
static TConvertProcedure FindIntoBytes(uint16_t SourceType, uint16_t DestType) {
  if (TConvertProcedure P = FindNumberConverter(SourceType, DestType))
    return P;
  if (TConvertProcedure P = FindDateConverter(SourceType, DestType))
    return P;
  if (SourceType == dtVariant)
    return DestType == dtBytes      ? TDataConverters::VariantToBytes
           : DestType == dtVarBytes ? TDataConverters::VariantToVarBytes
                                    : TDataConverters::VariantToExtVarBytes;
  if (SourceType == dtGuid)
    return DestType == dtBytes      ? TDataConverters::GuidToBytes
           : DestType == dtVarBytes ? TDataConverters::GuidToVarBytes
                                    : TDataConverters::GuidToExtVarBytes;
  return nullptr;
}

static bool IsText(uint16_t Type) {
  return Type == dtAStr || Type == dtExtAStr || Type == dtWStr || Type == dtExtWStr;
}

static bool IsByteString(uint16_t Type) {
  return Type == dtBytes || Type == dtVarBytes || Type == dtExtVarBytes;
}

TPairSizes PairSizes(uint16_t Source, uint16_t Dest) {
  const bool Decimal = Source == dtBCD || Source == dtFMTBCD;
  if (Dest == dtBCD || Dest == dtFMTBCD)
    return Decimal ? TPairSizes{TSizeConverters::CopySize, TSizeConverters::CopySize}
                   : TPairSizes{TSizeConverters::Size0, TSizeConverters::Size0};
  if (Source == dtGuid || Dest == dtGuid)
    return {TSizeConverters::GuidSize, nullptr};
  const bool WideSource = Source == dtWStr || Source == dtExtWStr;
  const bool WideDest = Dest == dtWStr || Dest == dtExtWStr;
  if ((IsText(Source) && IsText(Dest)) || (IsByteString(Source) && IsByteString(Dest)))
    return {TSizeConverters::CopySize, nullptr};
  if (IsText(Source) && IsByteString(Dest))
    return {WideSource ? TSizeConverters::SizeX2 : TSizeConverters::CopySize, nullptr};
  if (IsByteString(Source) && IsText(Dest))
    return {WideDest ? TSizeConverters::SizeDiv2 : TSizeConverters::CopySize, nullptr};
  return {};
}

static void AddPair(TConverterManager& Manager, uint16_t Source, uint16_t Dest,
                    TConvertProcedure Get, TConvertProcedure Put) {
  const TPairSizes Sizes = PairSizes(Source, Dest);
  Manager.AddOnDemandConverter(Source, Dest, Get, Put, Sizes.Length, Sizes.Scale);
}

void RegisterBytesConverters(TConverterManager& Manager) {
  static const uint16_t ByteTypes[] = {dtBytes, dtVarBytes, dtExtVarBytes};
  static const uint16_t Others[] = {
      dtBool,   dtInt8,   dtUInt8,  dtInt16,    dtUInt16,       dtInt32,    dtUInt32,
      dtInt64,  dtUInt64, dtSingle, dtFloat,    dtCurrency,     dtExtended, dtBCD,
      dtFMTBCD, dtDate,   dtTime,   dtDateTime, dtSQLTimeStamp, dtVariant,  dtGuid};
  for (uint16_t B : ByteTypes) {
    for (uint16_t Other : Others) {
      const TConvertProcedure Get = FindBytesConverter(B, Other);
      const TConvertProcedure Put = FindIntoBytes(Other, B);
      RENOVO_ASSERT(Get && Put);
      AddPair(Manager, B, Other, Get, Put);
      AddPair(Manager, Other, B, Put, Get);
    }
    for (uint16_t B2 : ByteTypes)
      AddPair(Manager, B, B2, FindBytesConverter(B, B2), FindBytesConverter(B2, B));
  }
}

} // namespace renovo
