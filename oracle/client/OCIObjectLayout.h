// oracle/client/OCIObjectLayout.h - how an object instance lays out its
// native value image: the rule the object layer computes offsets by and the
// Direct layer builds its images by, so that both reach the same cells.
#pragma once

#include "oracle/client/OCITypes.h"

#include <cstddef>
#include <cstring>

namespace renovo {

// The bytes of an attribute value of call-interface TypeCode held in place in
// a value image (NUMBER kinds 22, DATE 8, BINARY_FLOAT 4, BINARY_DOUBLE 8,
// the small integers 1, 2 or 4); 0 for the kinds whose cell holds a pointer
// (strings, RAW, LOBs, time stamps, intervals, REFs, instances of non-final
// types, collections, opaque values).
size_t OCIImageValueSize(OCITypeCode TypeCode);
// The bytes of the attribute's cell: the value held in place, or one pointer.
// Cells follow each other without alignment; a final object type's image is
// embedded whole instead.
size_t OCIImageCellSize(OCITypeCode TypeCode);
// Every indicator cell is a 16-bit value (0 not null, -1 null).
constexpr size_t OCIIndicatorCellSize = sizeof(sb2);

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
