// oracle/client/OCIObjectLayout.cpp - the cell sizes of a value image.
#include "oracle/client/OCIObjectLayout.h"

#include "oracle/client/OCIConstants.h"

namespace renovo {

size_t OCIImageValueSize(OCITypeCode TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_NUMBER:
  case OCI_TYPECODE_INTEGER:
  case OCI_TYPECODE_FLOAT:
  case OCI_TYPECODE_DECIMAL:
  case OCI_TYPECODE_DOUBLE:
    return sizeof(OCINumber);
  case OCI_TYPECODE_DATE:
    return 8; // an OCIDate with its padding byte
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

size_t OCIImageCellSize(OCITypeCode TypeCode) {
  const size_t Size = OCIImageValueSize(TypeCode);
  return Size ? Size : sizeof(void*);
}

} // namespace renovo
