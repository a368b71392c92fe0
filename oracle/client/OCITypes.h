// oracle/client/OCITypes.h - the scalar and handle types of the Oracle Call
// Interface, its calling convention and the status codes of its entries,
// shared by the call tables and by whoever supplies their entries. The
// interface's other numbers are named in OCIConstants.h.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

// The interface's calling convention: arguments on the stack, the caller
// cleans up (cdecl on 32-bit Windows, the platform's C convention elsewhere).
#if RENOVO_WIN32_I686
#define RENOVO_OCI_CALL __cdecl
#else
#define RENOVO_OCI_CALL
#endif

namespace renovo {

using sword = int32_t;
using sb1 = int8_t;
using ub1 = uint8_t;
using sb2 = int16_t;
using ub2 = uint16_t;
using sb4 = int32_t;
using ub4 = uint32_t;
using sb8 = int64_t;
using ub8 = uint64_t;
using OraText = unsigned char;
using oraboolean = int32_t;
using OCIDuration = ub2;
using OCITypeCode = ub2;

// Handles and descriptors are opaque to the callers: pointer-wide values that
// the supplier of the table made.
using OCIEnv = void;
using OCIError = void;
using OCISvcCtx = void;
using OCIStmt = void;
using OCIBind = void;
using OCIDefine = void;
using OCIDescribe = void;
using OCIServer = void;
using OCISession = void;
using OCITrans = void;
using OCISubscription = void;
using OCIAuthInfo = void;
using OCISPool = void;
using OCIParam = void;
using OCILobLocator = void;
using OCIDateTime = void;
using OCIInterval = void;
using OCIRowid = void;
using OCIType = void;
using OCIRef = void;
using OCIString = void;
using OCIColl = void;
using OCIIter = void;
using OCIAnyData = void;
using OCIDirPathCtx = void;
using OCIDirPathColArray = void;
using OCIDirPathStream = void;
using OCIExtProcContext = void;
using OCIPStream = void;
using OCIDOMDocument = void;
using OCIComplexObject = void;

// The 22-byte NUMBER and the 7-field DATE of the object interface.
struct OCINumber {
  ub1 OCINumberPart[22];
};
struct OCIDate {
  sb2 Year;
  ub1 Month;
  ub1 Day;
  ub1 Hour;
  ub1 Minute;
  ub1 Second;
};

// The bytes of a cell that holds a handle, a descriptor or another pointer:
// a descriptor's element of a bind or define, an object image's pointer
// cell, a text or handle attribute value.
constexpr size_t OCIPointerCellSize = sizeof(void*);

#if RENOVO_WIN32_I686
// The interface's values as the 32-bit program hands them across.
static_assert(OCIPointerCellSize == 4 && sizeof(OCIEnv*) == 4 && sizeof(OCILobLocator*) == 4 &&
              sizeof(size_t) == 4);
static_assert(sizeof(sword) == 4 && sizeof(ub2) == 2 && sizeof(ub4) == 4 && sizeof(ub8) == 8);
static_assert(sizeof(OCINumber) == 22 && alignof(OCINumber) == 1);
static_assert(sizeof(OCIDate) == 8 && offsetof(OCIDate, Month) == 2 &&
              offsetof(OCIDate, Second) == 6);
#endif

// Status codes of every call.
constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NEED_DATA = 99;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_ERROR = -1;
constexpr sword OCI_INVALID_HANDLE = -2;
// OCI 7.3 oexn and ofen: the next LONG piece to send, and to receive.
constexpr sword Oci7NextPieceIn = -3129;
constexpr sword Oci7NextPieceOut = -3130;

} // namespace renovo
