// oracle/client/OCITypes.h - the scalar and handle types of the Oracle Call
// Interface and its calling convention, shared by the call tables and by
// whoever supplies their entries.
#pragma once

#include <cstddef>
#include <cstdint>

// The interface's calling convention: arguments on the stack, the caller
// cleans up (cdecl on 32-bit Windows, the platform's C convention elsewhere).
#if defined(_WIN32) && !defined(_WIN64)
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

// Status codes of every call.
constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NEED_DATA = 99;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_ERROR = -1;
constexpr sword OCI_INVALID_HANDLE = -2;

// Handle types.
constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_HTYPE_DEFINE = 6;
constexpr ub4 OCI_HTYPE_DESCRIBE = 7;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;
constexpr ub4 OCI_HTYPE_TRANS = 10;
constexpr ub4 OCI_HTYPE_SUBSCRIPTION = 13;

// Descriptor types.
constexpr ub4 OCI_DTYPE_LOB = 50;
constexpr ub4 OCI_DTYPE_PARAM = 53;
constexpr ub4 OCI_DTYPE_ROWID = 54;
constexpr ub4 OCI_DTYPE_FILE = 56;
constexpr ub4 OCI_DTYPE_INTERVAL_YM = 62;
constexpr ub4 OCI_DTYPE_INTERVAL_DS = 63;
constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
constexpr ub4 OCI_DTYPE_TIMESTAMP_TZ = 69;
constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;
constexpr ub4 OCI_DTYPE_CHDES = 74; // a change-notification descriptor

// Environment attributes the tables read or set.
constexpr ub4 OCI_ATTR_HEAPALLOC = 30;
constexpr ub4 OCI_ATTR_SHARED_HEAPALLOC = 84;
constexpr ub4 OCI_ATTR_ENV_UTF16 = 209;
constexpr ub4 OCI_ATTR_SUBSCR_PORTNO = 390;

// Environment mode bits.
constexpr ub4 OCI_DEFAULT = 0;
constexpr ub4 OCI_THREADED = 1;
constexpr ub4 OCI_OBJECT = 2;
constexpr ub4 OCI_EVENTS = 4;
constexpr ub4 OCI_ENV_NO_MUTEX = 8; // the Direct layer's no-mutex bit
constexpr ub4 OCI_SHARED = 16;
constexpr ub4 OCI_NO_MUTEX = 128;
constexpr ub4 OCI_UTF16 = 16384;
constexpr ub4 OCI_NCHAR_LITERAL_REPLACE_ON = 4194304;

// External data types (SQLT codes): what a describe reports for a column and
// what a bind or define names for the caller's buffer.
constexpr ub2 SQLT_CHR = 1; // VARCHAR2
constexpr ub2 SQLT_NUM = 2; // the 22-byte NUMBER
constexpr ub2 SQLT_INT = 3;
constexpr ub2 SQLT_FLT = 4;
constexpr ub2 SQLT_STR = 5; // zero-terminated text
constexpr ub2 SQLT_VNU = 6; // the NUMBER with its length byte
constexpr ub2 SQLT_PDN = 7; // packed decimal
constexpr ub2 SQLT_LNG = 8; // LONG
constexpr ub2 SQLT_RID = 11;
constexpr ub2 SQLT_DAT = 12;     // the 7-byte DATE
constexpr ub2 SQLT_BFLOAT = 21;  // the native 4-byte float
constexpr ub2 SQLT_BDOUBLE = 22; // the native 8-byte double
constexpr ub2 SQLT_BIN = 23;     // RAW
constexpr ub2 SQLT_LBI = 24;     // LONG RAW
constexpr ub2 SQLT_UND = 25;     // a column of a type the describe cannot name
constexpr ub2 SQLT_UIN = 68;     // unsigned integer
constexpr ub2 SQLT_AFC = 96;     // CHAR
constexpr ub2 SQLT_AVC = 97;     // CHARZ
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_CUR = 102;
constexpr ub2 SQLT_RDD = 104; // ROWID descriptor
constexpr ub2 SQLT_OSL = 106; // MLSLABEL
constexpr ub2 SQLT_NTY = 108; // a named type: object, collection, XMLTYPE, ANYDATA
constexpr ub2 SQLT_REF = 110;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;
constexpr ub2 SQLT_CFILEE = 115;
constexpr ub2 SQLT_RSET = 116; // a REF CURSOR
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_INTERVAL_YM = 189;
constexpr ub2 SQLT_INTERVAL_DS = 190;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;

} // namespace renovo
