// typemap/CRBlobConverters.h - the converters that read a large object: a
// blob's bytes as the image of a fixed-size value, as a byte string or a
// byte-array Variant (dtBlob), and memo text into the text kinds (dtMemo,
// dtWideMemo).
#pragma once

#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_BLOB_CONVERTERS(X) \
  X(BlobToInt8, dtBlob, dtInt8) \
  X(BlobToUInt8, dtBlob, dtUInt8) \
  X(BlobToInt16, dtBlob, dtInt16) \
  X(BlobToUInt16, dtBlob, dtUInt16) \
  X(BlobToInt32, dtBlob, dtInt32) \
  X(BlobToUInt32, dtBlob, dtUInt32) \
  X(BlobToInt64, dtBlob, dtInt64) \
  X(BlobToUInt64, dtBlob, dtUInt64) \
  X(BlobToSingle, dtBlob, dtSingle) \
  X(BlobToFloat, dtBlob, dtFloat) \
  X(BlobToExtended, dtBlob, dtExtended) \
  X(BlobToBCD, dtBlob, dtBCD) \
  X(BlobToFMTBCD, dtBlob, dtFMTBCD) \
  X(BlobToBool, dtBlob, dtBool) \
  X(BlobToDate, dtBlob, dtDate) \
  X(BlobToTime, dtBlob, dtTime) \
  X(BlobToDateTime, dtBlob, dtDateTime) \
  X(BlobToSQLTimeStamp, dtBlob, dtSQLTimeStamp) \
  X(BlobToBytes, dtBlob, dtBytes) \
  X(BlobToVarBytes, dtBlob, dtVarBytes) \
  X(BlobToExtVarBytes, dtBlob, dtExtVarBytes) \
  X(BlobToVariant, dtBlob, dtVariant) \
  X(MemoToAStr, dtMemo, dtAStr) \
  X(MemoToExtAStr, dtMemo, dtExtAStr) \
  X(MemoToWStr, dtMemo, dtWStr) \
  X(MemoToExtWStr, dtMemo, dtExtWStr) \
  X(WideMemoToAStr, dtWideMemo, dtAStr) \
  X(WideMemoToExtAStr, dtWideMemo, dtExtAStr) \
  X(WideMemoToWStr, dtWideMemo, dtWStr) \
  X(WideMemoToExtWStr, dtWideMemo, dtExtWStr)
// clang-format on

namespace TDataConverters {

#define RENOVO_DECLARE_CONVERTER(Name, SourceType, DestType)                                       \
  TConvertStatus Name(TConvertInfo& ConvertInfo);
RENOVO_BLOB_CONVERTERS(RENOVO_DECLARE_CONVERTER)
#undef RENOVO_DECLARE_CONVERTER

} // namespace TDataConverters

// Registers dtBlob with the number, date, text, byte and Variant kinds, and
// dtMemo and dtWideMemo with the text kinds and dtBytes.
void RegisterBlobConverters(TConverterManager& Manager);

} // namespace renovo
