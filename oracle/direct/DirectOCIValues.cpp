// oracle/direct/DirectOCIValues.cpp - the value entries of the call table.
// They delegate to the client's value types, so the bytes they produce agree
// with values built without the table.
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectOCIPrivate.h"

#include <algorithm>

namespace renovo {

static bool IntLength(ub4 Length) {
  return Length == 1 || Length == 2 || Length == 4 || Length == 8;
}

// The integer of Length bytes (1, 2, 4 or 8) at P; an unsigned 8-byte value
// keeps its bits.
static sword RENOVO_OCI_CALL NumberFromInt(OCIError* err, const void* inum, ub4 inum_length,
                                           ub4 inum_s_flag, OCINumber* number) {
  if (!inum || !number)
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    if (!IntLength(inum_length))
      RaiseDirect(3001, SDirectApiUnsupported, {u"an integer length other than 1, 2, 4 or 8"});
    const bool Signed = inum_s_flag == static_cast<ub4>(OCI_NUMBER_SIGNED);
    int64_t V = 0;
    switch (inum_length) {
    case 1:
      V = Signed ? *static_cast<const int8_t*>(inum) : *static_cast<const uint8_t*>(inum);
      break;
    case 2: {
      uint16_t X;
      std::memcpy(&X, inum, 2);
      V = Signed ? static_cast<int16_t>(X) : X;
      break;
    }
    case 4: {
      uint32_t X;
      std::memcpy(&X, inum, 4);
      V = Signed ? static_cast<int32_t>(X) : static_cast<int64_t>(X);
      break;
    }
    default:
      std::memcpy(&V, inum, 8);
      break;
    }
    const int N = TOCINumber::FromInt(V, static_cast<int>(inum_length),
                                      static_cast<int>(inum_s_flag), number->OCINumberPart + 1);
    number->OCINumberPart[0] = static_cast<ub1>(N);
    return OCI_SUCCESS;
  });
}

// Writes exactly rsl_length bytes; a value that does not fit is an overflow.
static sword RENOVO_OCI_CALL NumberToInt(OCIError* err, const OCINumber* number, ub4 rsl_length,
                                         ub4 rsl_flag, void* rsl) {
  if (!number || !rsl)
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    if (!IntLength(rsl_length))
      RaiseDirect(3001, SDirectApiUnsupported, {u"an integer length other than 1, 2, 4 or 8"});
    const int Len = std::min<int>(number->OCINumberPart[0], TOCINumber::MaxLength);
    const int64_t V = TOCINumber::ToInt(number->OCINumberPart + 1, Len,
                                        static_cast<int>(rsl_length), static_cast<int>(rsl_flag));
    switch (rsl_length) {
    case 1:
      Put<uint8_t>(rsl, static_cast<uint8_t>(V));
      break;
    case 2:
      Put<uint16_t>(rsl, static_cast<uint16_t>(V));
      break;
    case 4:
      Put<uint32_t>(rsl, static_cast<uint32_t>(V));
      break;
    default:
      Put<int64_t>(rsl, V);
      break;
    }
    return OCI_SUCCESS;
  });
}

void FillDirectValueAPI(TOCI8API& API) {
  API.OCINumberFromInt = &NumberFromInt;
  API.OCINumberToInt = &NumberToInt;
}

} // namespace renovo
