// oracle/client/OCIObjectLayout.h - how an object instance lays out its
// native value image: the rule the object layer computes offsets by and the
// Direct layer builds its images by, so that both reach the same cells.
#pragma once

#include "oracle/client/OCIConstants.h"
#include "oracle/client/OCITypes.h"

#include <cstddef>
#include <cstring>

namespace renovo {

// The bytes of an attribute value of call-interface TypeCode held in place in
// a value image (NUMBER kinds 22, DATE 8, BINARY_FLOAT 4, BINARY_DOUBLE 8,
// the small integers 1, 2 or 4); 0 for the kinds whose cell holds a pointer
// (strings, RAW, LOBs, time stamps, intervals, REFs, instances of non-final
// types, collections, opaque values).
constexpr size_t OCIImageValueSize(OCITypeCode TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_NUMBER:
  case OCI_TYPECODE_INTEGER:
  case OCI_TYPECODE_FLOAT:
  case OCI_TYPECODE_DECIMAL:
  case OCI_TYPECODE_DOUBLE:
    return sizeof(OCINumber);
  case OCI_TYPECODE_DATE:
    return sizeof(OCIDate); // with its padding byte
  case OCI_TYPECODE_BFLOAT:
    return sizeof(float);
  case OCI_TYPECODE_BDOUBLE:
    return sizeof(double);
  case OCI_TYPECODE_UNSIGNED8:
  case OCI_TYPECODE_SIGNED8:
    return 1;
  case OCI_TYPECODE_UNSIGNED16:
  case OCI_TYPECODE_SIGNED16:
    return 2;
  case OCI_TYPECODE_UNSIGNED32:
  case OCI_TYPECODE_SIGNED32:
    return 4;
  default:
    return 0;
  }
}
// The bytes of the attribute's cell: the value held in place, or one pointer.
// Cells follow each other without alignment; a final object type's image is
// embedded whole instead.
constexpr size_t OCIImageCellSize(OCITypeCode TypeCode) {
  const size_t Size = OCIImageValueSize(TypeCode);
  return Size ? Size : OCIPointerCellSize;
}
// Every indicator cell is a 16-bit value (0 not null, -1 null).
constexpr size_t OCIIndicatorCellSize = sizeof(sb2);

#if RENOVO_WIN32_I686
// The 32-bit program's images: pointer cells of four bytes.
static_assert(OCIImageCellSize(OCI_TYPECODE_VARCHAR2) == 4 &&
              OCIImageCellSize(OCI_TYPECODE_BLOB) == 4 && OCIImageCellSize(OCI_TYPECODE_REF) == 4 &&
              OCIImageCellSize(OCI_TYPECODE_TIMESTAMP) == 4 &&
              OCIImageCellSize(OCI_TYPECODE_NAMEDCOLLECTION) == 4 &&
              OCIImageCellSize(OCI_TYPECODE_OBJECT) == 4);
static_assert(OCIImageCellSize(OCI_TYPECODE_NUMBER) == 22 &&
              OCIImageCellSize(OCI_TYPECODE_DATE) == 8 && OCIIndicatorCellSize == 2);
#endif

// A pointer cell of an image, which need not be aligned: read and written
// bytewise.
inline void* OCILoadCell(const void* Cell) {
  void* P;
  std::memcpy(&P, Cell, sizeof P);
  return P;
}
inline void OCIStoreCell(void* Cell, const void* P) {
  std::memcpy(Cell, &P, sizeof P);
}

} // namespace renovo
