// typemap/CRBlobConverters.h - the converters that read a large object: a
// blob's bytes as the image of a fixed-size value, as a byte string or a
// byte-array Variant (dtBlob), and memo text into the text kinds (dtMemo,
// dtWideMemo).
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

// clang-format off
#define RENOVO_BLOB_CONVERTERS(X) \
  RENOVO_INTO_NUMBERS(X, Blob, dtBlob) \
  RENOVO_INTO_DATES(X, Blob, dtBlob) \
  RENOVO_INTO_BYTE_STRINGS(X, Blob, dtBlob) \
  X(BlobToVariant, dtBlob, dtVariant) \
  RENOVO_INTO_TEXTS(X, Memo, dtMemo) \
  RENOVO_INTO_TEXTS(X, WideMemo, dtWideMemo)
// clang-format on

namespace TDataConverters {

RENOVO_BLOB_CONVERTERS(RENOVO_DECLARE_CONVERTER)

} // namespace TDataConverters

// Registers dtBlob with the number, date, text, byte and Variant kinds, and
// dtMemo and dtWideMemo with the text kinds and dtBytes.
void RegisterBlobConverters(TConverterManager& Manager);

} // namespace renovo
