// typemap/CRBlobConverters.cpp - the blob and memo converters. A blob is
// read into a buffer and handed to the byte and text writers, so a memo
// longer than its destination is reported like any other cut text.
#include "typemap/CRBlobConverters.h"

#include "core/Blobs.h"
#include "platform/CodePages.h"
#include "rtl/Variants.h"
#include "typemap/CRBytesConverters.h"
#include "typemap/CRConvertersPrivate.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRDateConverters.h"
#include "typemap/CRNumberConverters.h"
#include "typemap/CRTextConverters.h"
#include "typemap/CRVariantConverters.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace renovo {

static TBlob* SourceBlob(const TConvertInfo& Info) {
  TBlob* Blob = *static_cast<TBlob* const*>(Info.Source);
  RENOVO_ASSERT_MSG(Blob, "a blob cell without a blob");
  return Blob;
}

// Count bytes of Blob from Position (clamped to the blob).
static std::vector<uint8_t> ReadBlob(TBlob& Blob, int32_t Position, int32_t Count) {
  const int64_t Size = Blob.GetSize();
  const int64_t From = std::clamp<int64_t>(Position, 0, Size);
  const int64_t N = std::clamp<int64_t>(Count, 0, Size - From);
  std::vector<uint8_t> Bytes(static_cast<size_t>(N));
  if (N > 0)
    Blob.Read(static_cast<uint32_t>(From), static_cast<uint32_t>(N), Bytes.data());
  return Bytes;
}

static TConvertStatus BlobTo(TConvertInfo& Info, uint16_t, uint16_t Dest) {
  TBlob* Blob = SourceBlob(Info);
  if (!Blob)
    return csInvalidBlobValue;
  const int32_t Size = static_cast<int32_t>(std::min<int64_t>(Blob->GetSize(), INT32_MAX));
  if (Dest == dtBytes || Dest == dtVarBytes || Dest == dtExtVarBytes || Dest == dtVariant) {
    const int32_t Offset = std::clamp(Info.SourceOffset, 0, Size);
    const std::vector<uint8_t> Bytes = ReadBlob(*Blob, Offset, Size - Offset);
    // The bytes read start at the offset; the caller's record keeps it.
    const int32_t CallerOffset = Info.SourceOffset;
    Info.SourceOffset = 0;
    const TConvertStatus Status = ByteValueTo(
        Info, Bytes.data(), static_cast<int32_t>(Bytes.size()), Dest, csInvalidBlobValue);
    Info.SourceOffset = CallerOffset;
    return Status;
  }
  // A fixed-size image: an empty blob is zero.
  const int32_t N = FixedImageSize(Dest);
  if (Size == 0) {
    const std::vector<uint8_t> Zero(static_cast<size_t>(N));
    return ByteValueTo(Info, Zero.data(), N, Dest, csInvalidBlobValue);
  }
  // N + 1 bytes of a longer blob tell its size is wrong.
  const std::vector<uint8_t> Bytes = ReadBlob(*Blob, 0, std::min(Size, N + 1));
  return ByteValueTo(Info, Bytes.data(), static_cast<int32_t>(Bytes.size()), Dest,
                     csInvalidBlobValue);
}

static TConvertStatus MemoTo(TConvertInfo& Info, uint16_t Source, uint16_t Dest) {
  TBlob* Blob = SourceBlob(Info);
  const bool Wide = Source == dtWideMemo;
  RENOVO_ASSERT_MSG(!Blob || Blob->IsUnicode() == Wide, "a memo cell with a blob of other text");
  if (!Blob || Blob->IsUnicode() != Wide)
    return csInvalidBlobValue;
  const int64_t Size = Blob->GetSize();
  const int32_t Unit = Wide ? 2 : 1;
  const int32_t Chars = static_cast<int32_t>(std::min<int64_t>(Size / Unit, INT32_MAX / 2));
  const int32_t Offset = std::clamp(Info.SourceOffset, 0, Chars);
  const std::vector<uint8_t> Bytes = ReadBlob(*Blob, Offset * Unit, (Chars - Offset) * Unit);
  Info.SourceOffset = 0;
  // The text ends at its first zero character, as the writers read it.
  String WideText;
  AnsiString AnsiText;
  if (Wide) {
    WideText.resize(Bytes.size() / 2);
    if (!WideText.empty())
      std::memcpy(WideText.data(), Bytes.data(), WideText.size() * 2);
    WideText.resize(std::char_traits<Char>::length(WideText.c_str()));
  } else if (!Bytes.empty()) {
    AnsiText.assign(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    AnsiText.resize(std::strlen(AnsiText.c_str()));
  }
  const bool WideDest = Dest == dtWStr || Dest == dtExtWStr;
  if (WideDest && !Wide)
    WideText = AnsiToString(AnsiText);
  if (!WideDest && Wide)
    AnsiText = StringToAnsi(WideText);
  using namespace TDataConverters;
  Info.SourceLen = -1;
  switch (Dest) {
  case dtAStr:
    return PutAStrPart(AnsiText.c_str(), 0, Info.SourceLen, static_cast<char*>(Info.Dest),
                       Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  case dtExtAStr:
    return PutExtAStrPart(Info.StringHeap, AnsiText.c_str(), 0, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  case dtWStr:
    return PutWStrPart(WideText.c_str(), 0, Info.SourceLen, static_cast<Char*>(Info.Dest),
                       Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  default:
    return PutExtWStrPart(Info.StringHeap, WideText.c_str(), 0, Info.SourceLen, Info.Dest,
                          Info.DestOffset, Info.DestLen, Info.IgnoreConvertErrors);
  }
}

namespace TDataConverters {

#define RENOVO_BLOB(Name, SourceType, DestType)                                                    \
  TConvertStatus Name(TConvertInfo& ConvertInfo) {                                                 \
    return SourceType == dtBlob ? BlobTo(ConvertInfo, SourceType, DestType)                        \
                                : MemoTo(ConvertInfo, SourceType, DestType);                       \
  }
RENOVO_BLOB_CONVERTERS(RENOVO_BLOB)
#undef RENOVO_BLOB

} // namespace TDataConverters

static TConvertProcedure FindBlobConverter(uint16_t SourceType, uint16_t DestType) {
  if (DestType == dtCurrency)
    DestType = dtFloat;
#define RENOVO_MATCH(Name, Source, Dest)                                                           \
  if (SourceType == Source && DestType == Dest)                                                    \
    return TDataConverters::Name;
  RENOVO_BLOB_CONVERTERS(RENOVO_MATCH)
#undef RENOVO_MATCH
  return nullptr;
}

// The converter from another family's kind into dtBlob, dtMemo or dtWideMemo.
static TConvertProcedure FindIntoBlob(uint16_t SourceType, uint16_t DestType) {
  if (TConvertProcedure P = FindTextConverter(SourceType, DestType))
    return P;
  if (TConvertProcedure P = FindBytesConverter(SourceType, dtBlob))
    return P;
  if (TConvertProcedure P = FindNumberConverter(SourceType, DestType))
    return P;
  if (TConvertProcedure P = FindDateConverter(SourceType, DestType))
    return P;
  if (SourceType == dtVariant)
    return TDataConverters::VariantToBlob;
  return nullptr;
}

void RegisterBlobConverters(TConverterManager& Manager) {
  auto Add = [&](uint16_t Source, uint16_t Dest, TConvertProcedure Get, TConvertProcedure Put) {
    RENOVO_ASSERT(Get && Put);
    Manager.AddOnDemandConverter(Source, Dest, Get, Put);
  };
  static const uint16_t TextTypes[] = {dtAStr, dtExtAStr, dtWStr, dtExtWStr};
  // Memos: their text, and their bytes.
  for (uint16_t Memo : {dtMemo, dtWideMemo}) {
    for (uint16_t T : TextTypes)
      Add(Memo, T, FindBlobConverter(Memo, T), FindIntoBlob(T, Memo));
    Add(Memo, dtBytes, TDataConverters::BlobToBytes, TDataConverters::BytesToBlob);
  }
  // dtBlob: its text is 8-bit memo text.
  for (uint16_t T : TextTypes)
    Add(dtBlob, T, FindBlobConverter(dtMemo, T), FindIntoBlob(T, dtBlob));
  static const uint16_t Others[] = {dtBool,  dtInt8,     dtUInt8,    dtInt16,        dtUInt16,
                                    dtInt32, dtUInt32,   dtInt64,    dtUInt64,       dtSingle,
                                    dtFloat, dtCurrency, dtExtended, dtBCD,          dtFMTBCD,
                                    dtDate,  dtTime,     dtDateTime, dtSQLTimeStamp, dtVariant};
  for (uint16_t Other : Others)
    Add(dtBlob, Other, FindBlobConverter(dtBlob, Other), FindIntoBlob(Other, dtBlob));
  for (uint16_t Y : {dtBytes, dtVarBytes, dtExtVarBytes}) {
    const TConvertProcedure Get = FindBlobConverter(dtBlob, Y);
    const TConvertProcedure Put = FindBytesConverter(Y, dtBlob);
    Add(dtBlob, Y, Get, Put);
    Add(Y, dtBlob, Put, Get);
  }
}

} // namespace renovo
