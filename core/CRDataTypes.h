// core/CRDataTypes.h - the internal data-type codes and the bytes a value of
// each code takes in a record buffer. The record engine lays records out
// with them; typemap/CRDataTypeMap.h gives them to the layers above together
// with the database type catalogue.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>

namespace renovo {

// A data-type code: 0 to 39 are shared by every provider; a provider adds its
// own codes above 39. Codes 5 and 6 name no value kind a record can hold
// (providers use them as sub-types for fixed-width text).
constexpr uint16_t dtUnknown = 0;
constexpr uint16_t dtAStr = 1;    // 8-bit text in the record, zero-terminated
constexpr uint16_t dtExtAStr = 2; // 8-bit text in the string heap
constexpr uint16_t dtWStr = 3;    // UTF-16 text in the record, zero-terminated
constexpr uint16_t dtExtWStr = 4; // UTF-16 text in the string heap
constexpr uint16_t dtInt8 = 7;
constexpr uint16_t dtInt16 = 8;
constexpr uint16_t dtInt32 = 9;
constexpr uint16_t dtInt64 = 10;
constexpr uint16_t dtUInt8 = 11;
constexpr uint16_t dtUInt16 = 12;
constexpr uint16_t dtUInt32 = 13;
constexpr uint16_t dtUInt64 = 14;
constexpr uint16_t dtSingle = 15;
constexpr uint16_t dtFloat = 16;
constexpr uint16_t dtExtended = 17; // the 10 bytes of an x87 extended value
constexpr uint16_t dtCurrency = 18; // an 8-byte double, as dtFloat
constexpr uint16_t dtBCD = 19;      // int64 holding the value times 10 000
constexpr uint16_t dtFMTBCD = 20;   // TBcd
constexpr uint16_t dtDate = 21;     // TDateTime in the record
constexpr uint16_t dtTime = 22;     // TDateTime in the record
constexpr uint16_t dtDateTime = 23; // TDateTime in the record
constexpr uint16_t dtSQLTimeStamp = 24;
constexpr uint16_t dtSQLTimeStampOffset = 25;
constexpr uint16_t dtBool = 26;        // 16-bit, 0 False, any other value True
constexpr uint16_t dtBytes = 27;       // Length bytes
constexpr uint16_t dtVarBytes = 28;    // 16-bit byte count, then the bytes
constexpr uint16_t dtExtVarBytes = 29; // the same in the string heap
constexpr uint16_t dtBlob = 30;
constexpr uint16_t dtMemo = 31;
constexpr uint16_t dtWideMemo = 32;
constexpr uint16_t dtVariant = 33; // a TVariantObject
constexpr uint16_t dtObject = 34;
constexpr uint16_t dtReference = 35;
constexpr uint16_t dtArray = 36;
constexpr uint16_t dtTable = 37;
constexpr uint16_t dtGuid = 38; // "{8-4-4-4-12}" in 8-bit characters, zero-terminated
constexpr uint16_t dtCursor = 39;

// The highest code shared by all providers.
constexpr uint16_t dtLastShared = dtCursor;

// A record slot that holds a pointer or a handle (heap strings, blobs,
// Variant and provider objects, provider codes) is as wide as a pointer.
constexpr int SizeOfHandle = static_cast<int>(sizeof(void*));

// Bytes of a GUID text in the record: 38 characters and the terminator.
constexpr int SizeOfGuidText = 39;

// A data-type code that names no value kind where a value must be held.
RENOVO_DECLARE_EXCEPTION(EInvalidDataType, Exception)

// Whether DataType names a value kind a record can hold: every code but 5
// and 6.
bool IsValueDataType(uint16_t DataType);

// Raises EInvalidDataType SNoValueKind for DataType.
[[noreturn]] void RaiseNoValueKind(uint16_t DataType);

// The bytes a value of DataType takes in a record buffer for a declared
// length (characters for text, bytes for byte strings), with slots of
// HandleSize bytes for pointers and handles. The record engine uses
// SizeOfHandle; other widths describe the layout of another build. Codes 5
// and 6 raise EInvalidDataType.
constexpr int DataTypeBufferSize(uint16_t DataType, int LengthInChars,
                                 int HandleSize = SizeOfHandle) {
  switch (DataType) {
  case dtAStr:
  case dtBytes:
    return LengthInChars + 1;
  case dtWStr:
    return 2 * LengthInChars + 2;
  case dtVarBytes:
    return LengthInChars + 2;
  case dtInt8:
  case dtInt16:
  case dtUInt8:
  case dtUInt16:
  case dtBool:
    return 2;
  case dtInt32:
  case dtUInt32:
  case dtSingle:
    return 4;
  case dtInt64:
  case dtUInt64:
  case dtFloat:
  case dtCurrency:
  case dtBCD:
  case dtDate:
  case dtTime:
  case dtDateTime:
    return 8;
  case dtExtended:
    return 10;
  case dtSQLTimeStamp:
    return 16;
  case dtSQLTimeStampOffset:
    return 20;
  case dtFMTBCD:
    return 34;
  case dtGuid:
    return SizeOfGuidText;
  case 5:
  case 6:
    RaiseNoValueKind(DataType);
  default:
    // Heap strings, blobs, Variant and provider objects, cursors, provider
    // codes, and dtUnknown: a pointer or handle.
    return HandleSize;
  }
}

#if RENOVO_WIN32_I686
// The 32-bit program's records: pointer and handle slots of four bytes.
static_assert(SizeOfHandle == 4);
static_assert(DataTypeBufferSize(dtExtAStr, 20) == 4 && DataTypeBufferSize(dtExtWStr, 20) == 4 &&
              DataTypeBufferSize(dtExtVarBytes, 20) == 4 && DataTypeBufferSize(dtBlob, 0) == 4 &&
              DataTypeBufferSize(dtMemo, 0) == 4 && DataTypeBufferSize(dtWideMemo, 0) == 4 &&
              DataTypeBufferSize(dtVariant, 0) == 4 && DataTypeBufferSize(dtObject, 0) == 4 &&
              DataTypeBufferSize(dtReference, 0) == 4 && DataTypeBufferSize(dtArray, 0) == 4 &&
              DataTypeBufferSize(dtTable, 0) == 4 && DataTypeBufferSize(dtCursor, 0) == 4 &&
              DataTypeBufferSize(dtLastShared + 1, 0) == 4);
#endif

} // namespace renovo
