// typemap/CRVariantConverters.h - the converters that read a Variant (the
// value of a dtVariant cell's TVariantObject) and a GUID text (dtGuid), with
// the routines other families share: where a Variant's own bytes lie, and a
// GUID text as 16 bytes.
#pragma once

#include "typemap/CRConverterLists.h"
#include "typemap/CRConverterManager.h"

namespace renovo {

class Variant;

// clang-format off
#define RENOVO_VARIANT_CONVERTERS(X) \
  RENOVO_INTO_NUMBERS(X, Variant, dtVariant) \
  RENOVO_INTO_DATES(X, Variant, dtVariant) \
  RENOVO_INTO_TEXTS(X, Variant, dtVariant) \
  RENOVO_INTO_BYTE_STRINGS(X, Variant, dtVariant) \
  X(VariantToBlob, dtVariant, dtBlob)

#define RENOVO_GUID_CONVERTERS(X) \
  RENOVO_INTO_TEXTS(X, Guid, dtGuid) \
  RENOVO_INTO_BYTE_STRINGS(X, Guid, dtGuid)
// clang-format on

namespace TDataConverters {

RENOVO_VARIANT_CONVERTERS(RENOVO_DECLARE_CONVERTER)
RENOVO_GUID_CONVERTERS(RENOVO_DECLARE_CONVERTER)

// Where V's own bytes lie and how many there are: the value field of a
// scalar (1 byte for a Boolean and the 8-bit kinds), the characters of a
// string with their terminator, the elements of an array (count times
// element size; an array of other than fixed-size elements is
// csInvalidDataMapping). Empty and null give no bytes and csSuccess, any
// other kind no bytes and csInvalidDataMapping. The bytes stay valid while
// V lives unchanged.
TConvertStatus GetVariantData(const Variant& V, const void*& Data, int32_t& Size);

// A GUID text as 16 bytes in text order: "{8-4-4-4-12}", the same without
// braces, or 32 hexadecimal digits. A room below 16 bytes gives
// csBinaryTruncated (zeros in the room with the error switch); any other
// text gives csInvalidGUIDValue (16 zero bytes with the error switch).
TConvertStatus GuidTextToBytes(const char* Source, void* Dest, int32_t DestLen,
                               bool IgnoreConvertErrors);

} // namespace TDataConverters

// Registers the pairs of dtVariant with every number kind, both ways.
void RegisterVariantConverters(TConverterManager& Manager);

} // namespace renovo
