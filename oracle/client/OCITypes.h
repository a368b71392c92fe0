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

// Logon: attributes of the service-context, server and session handles,
// credentials and the session modes of OCISessionBegin.
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_SERVER = 6;
constexpr ub4 OCI_ATTR_SESSION = 7;
constexpr ub4 OCI_ATTR_SCHEMA_NAME = 9;
constexpr ub4 OCI_ATTR_CHARSET = 20;
constexpr ub4 OCI_ATTR_USERNAME = 22;
constexpr ub4 OCI_ATTR_PASSWORD = 23;
constexpr ub4 OCI_ATTR_INTERNAL_NAME = 25;
constexpr ub4 OCI_ATTR_CHARSET_ID = 31;
constexpr ub4 OCI_ATTR_FOCBK = 43;
constexpr ub4 OCI_ATTR_PROXY_CREDENTIALS = 99;
constexpr ub4 OCI_ATTR_NUM_COLS = 102;
constexpr ub4 OCI_ATTR_LIST_COLUMNS = 103;
constexpr ub4 OCI_ATTR_LINK = 111;
constexpr ub4 OCI_ATTR_PTYPE = 123;
constexpr ub4 OCI_ATTR_PARAM = 124;
constexpr ub4 OCI_ATTR_STMTCACHESIZE = 176;
constexpr ub4 OCI_ATTR_DESC_PUBLIC = 250;
constexpr ub4 OCI_ATTR_CLIENT_IDENTIFIER = 278;
// Understood by the Direct layer only: the connect time-out in seconds and
// the IP version of its sockets (0 IPv4, 1 IPv6, 2 both).
constexpr ub4 OCI_ATTR_DIRECT_CONNECT_TIMEOUT = 10001;
constexpr ub4 OCI_ATTR_DIRECT_IP_VERSION = 10002;
constexpr ub4 OCI_CRED_RDBMS = 1;
constexpr ub4 OCI_CRED_EXT = 2;
constexpr ub4 OCI_CRED_PROXY = 3;
constexpr ub4 OCI_SYSDBA = 0x2;
constexpr ub4 OCI_SYSOPER = 0x4;
constexpr ub4 OCI_STMT_CACHE = 0x40;
constexpr ub4 OCI_SYSASM = 0x8000;
constexpr ub4 OCI_SYSBKP = 0x20000;
constexpr ub4 OCI_SYSDGD = 0x40000;
constexpr ub4 OCI_SYSKMT = 0x80000;
constexpr ub4 OCI_AUTH = 8;
// Describe: object given by name; parameter types.
constexpr ub1 OCI_OTYPE_NAME = 1;
constexpr ub1 OCI_PTYPE_UNK = 0;
constexpr ub1 OCI_PTYPE_TABLE = 1;
constexpr ub1 OCI_PTYPE_VIEW = 2;
constexpr ub1 OCI_PTYPE_SYN = 7;
// The failover callback's retry answer and its end event.
constexpr sb4 OCI_FO_RETRY = 25410;
constexpr ub4 OCI_FO_END = 1;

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
