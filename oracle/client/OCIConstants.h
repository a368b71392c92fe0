// oracle/client/OCIConstants.h - the numbers of the Oracle Call Interface,
// each named once with the name the published interface gives it: handle and
// descriptor types, attributes (a table: name, number, the handle kinds that
// carry it, value type), the modes and flags of the entries, and the codes of
// data types, type codes and describe results. The call tables' users (the
// provider) and the Direct layer that serves a table both use these names.
#pragma once

#include "oracle/client/OCITypes.h"

namespace renovo {

// --- handle types --------------------------------------------------------------

constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_HTYPE_DEFINE = 6;
constexpr ub4 OCI_HTYPE_DESCRIBE = 7;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;
constexpr ub4 OCI_HTYPE_AUTHINFO = OCI_HTYPE_SESSION;
constexpr ub4 OCI_HTYPE_TRANS = 10;
constexpr ub4 OCI_HTYPE_SUBSCRIPTION = 13;
constexpr ub4 OCI_HTYPE_DIRPATH_CTX = 14;
constexpr ub4 OCI_HTYPE_DIRPATH_COLUMN_ARRAY = 15;
constexpr ub4 OCI_HTYPE_DIRPATH_STREAM = 16;
constexpr ub4 OCI_HTYPE_SPOOL = 27;

// --- descriptor types ------------------------------------------------------------

constexpr ub4 OCI_DTYPE_FIRST = 50; // every descriptor type is this or above
constexpr ub4 OCI_DTYPE_LOB = 50;
constexpr ub4 OCI_DTYPE_PARAM = 53;
constexpr ub4 OCI_DTYPE_ROWID = 54;
constexpr ub4 OCI_DTYPE_FILE = 56; // a BFILE locator
constexpr ub4 OCI_DTYPE_INTERVAL_YM = 62;
constexpr ub4 OCI_DTYPE_INTERVAL_DS = 63;
constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
constexpr ub4 OCI_DTYPE_TIMESTAMP_TZ = 69;
constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;
// Reserved by the interface; the stream an XMLType document is read through
// (OCIPStreamFromXMLType) is a descriptor of this type.
constexpr ub4 OCI_DTYPE_RESERVED_1 = 74;
constexpr ub4 OCI_DTYPE_CHDES = 77;       // a change notification
constexpr ub4 OCI_DTYPE_TABLE_CHDES = 78; // one changed table of it
constexpr ub4 OCI_DTYPE_ROW_CHDES = 79;   // one changed row of a table

// --- attributes -------------------------------------------------------------------

// How an attribute's value travels through OCIAttrGet and OCIAttrSet.
enum TOCIAttrType : uint8_t {
  atUb1,
  atUb2,
  atUb4,
  atSb1,
  atSb2,
  atSb4,
  atText,      // a pointer to the text and its length in bytes
  atHandle,    // a handle or descriptor (or a list of parameters) by its pointer
  atDescriptor // the caller's own descriptor, which a get fills
};

// The bytes of an attribute value of Type in the caller's buffer: the
// integer, or the pointer to the text, handle or descriptor.
constexpr size_t OCIAttrValueSize(TOCIAttrType Type) {
  switch (Type) {
  case atUb1:
  case atSb1:
    return 1;
  case atUb2:
  case atSb2:
    return 2;
  case atUb4:
  case atSb4:
    return 4;
  default:
    return OCIPointerCellSize;
  }
}
#if RENOVO_WIN32_I686
static_assert(OCIAttrValueSize(atText) == 4 && OCIAttrValueSize(atHandle) == 4 &&
              OCIAttrValueSize(atDescriptor) == 4);
#endif

// The attributes: X(Name, Number, (Handle kinds), Value type). A number may
// stand for different attributes on different kinds (9 is OCI_ATTR_ROW_COUNT
// of a statement and OCI_ATTR_SCHEMA_NAME of a parameter); on one kind it
// names one attribute. The kinds are those this system reads or sets the
// attribute on.
// clang-format off
#define RENOVO_OCI_ATTRIBUTES(X) \
  /* parameters of a select list or a described object */ \
  X(OCI_ATTR_DATA_SIZE, 1, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_DATA_TYPE, 2, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_NAME, 4, (OCI_DTYPE_PARAM, OCI_HTYPE_DIRPATH_CTX), atText) \
  /* sb2 of a select-list column; one byte of an argument or a type's attribute */ \
  X(OCI_ATTR_PRECISION, 5, (OCI_DTYPE_PARAM), atSb2) \
  X(OCI_ATTR_SCALE, 6, (OCI_DTYPE_PARAM), atSb1) \
  X(OCI_ATTR_IS_NULL, 7, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_TYPE_NAME, 8, (OCI_DTYPE_PARAM), atText) \
  X(OCI_ATTR_SCHEMA_NAME, 9, (OCI_DTYPE_PARAM, OCI_HTYPE_DIRPATH_CTX), atText) \
  X(OCI_ATTR_FSPRECISION, 16, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_CHARSET_ID, 31, (OCI_DTYPE_PARAM, OCI_HTYPE_SVCCTX, OCI_HTYPE_BIND, OCI_HTYPE_DEFINE), atUb2) \
  X(OCI_ATTR_CHARSET_FORM, 32, (OCI_DTYPE_PARAM, OCI_HTYPE_BIND, OCI_HTYPE_DEFINE), atUb1) \
  X(OCI_ATTR_NUM_COLS, 102, (OCI_DTYPE_PARAM, OCI_HTYPE_DIRPATH_CTX, OCI_HTYPE_DIRPATH_COLUMN_ARRAY), atUb2) \
  X(OCI_ATTR_LIST_COLUMNS, 103, (OCI_DTYPE_PARAM, OCI_HTYPE_DIRPATH_CTX), atHandle) \
  X(OCI_ATTR_LIST_ARGUMENTS, 108, (OCI_DTYPE_PARAM), atHandle) \
  X(OCI_ATTR_LIST_SUBPROGRAMS, 109, (OCI_DTYPE_PARAM), atHandle) \
  X(OCI_ATTR_LINK, 111, (OCI_DTYPE_PARAM), atText) \
  X(OCI_ATTR_NUM_PARAMS, 121, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_PTYPE, 123, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_PARAM, 124, (OCI_HTYPE_DESCRIBE), atHandle) \
  X(OCI_ATTR_LTYPE, 128, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_HAS_DEFAULT, 212, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_IOMODE, 213, (OCI_DTYPE_PARAM), atUb4) \
  X(OCI_ATTR_TYPECODE, 216, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_COLLECTION_TYPECODE, 217, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_COLLECTION_ELEMENT, 227, (OCI_DTYPE_PARAM), atHandle) \
  X(OCI_ATTR_NUM_TYPE_ATTRS, 228, (OCI_DTYPE_PARAM), atUb2) \
  X(OCI_ATTR_LIST_TYPE_ATTRS, 229, (OCI_DTYPE_PARAM), atHandle) \
  X(OCI_ATTR_LIST_TYPE_METHODS, 231, (OCI_DTYPE_PARAM), atHandle) \
  X(OCI_ATTR_NUM_ELEMS, 234, (OCI_DTYPE_PARAM), atUb4) \
  X(OCI_ATTR_DESC_PUBLIC, 250, (OCI_HTYPE_DESCRIBE), atUb1) \
  X(OCI_ATTR_SUPERTYPE_SCHEMA_NAME, 259, (OCI_DTYPE_PARAM), atText) \
  X(OCI_ATTR_SUPERTYPE_NAME, 260, (OCI_DTYPE_PARAM), atText) \
  X(OCI_ATTR_IS_FINAL_TYPE, 279, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_CHAR_USED, 285, (OCI_DTYPE_PARAM), atUb1) \
  X(OCI_ATTR_CHAR_SIZE, 286, (OCI_DTYPE_PARAM), atUb2) \
  /* statements */ \
  X(OCI_ATTR_ROW_COUNT, 9, (OCI_HTYPE_STMT, OCI_HTYPE_DIRPATH_COLUMN_ARRAY, OCI_HTYPE_DIRPATH_STREAM), atUb4) \
  X(OCI_ATTR_SQLFNCODE, 10, (OCI_HTYPE_STMT), atUb2) \
  X(OCI_ATTR_PREFETCH_ROWS, 11, (OCI_HTYPE_STMT), atUb4) \
  X(OCI_ATTR_PREFETCH_MEMORY, 13, (OCI_HTYPE_STMT), atUb4) \
  X(OCI_ATTR_PARAM_COUNT, 18, (OCI_HTYPE_STMT), atUb4) \
  X(OCI_ATTR_ROWID, 19, (OCI_HTYPE_STMT), atDescriptor) \
  X(OCI_ATTR_STMT_TYPE, 24, (OCI_HTYPE_STMT), atUb2) \
  /* clients before 8.1 read the parse error offset here; no published name */ \
  X(OCI80_ATTR_PARSE_ERROR_OFFSET, 128, (OCI_HTYPE_STMT), atUb2) \
  X(OCI_ATTR_PARSE_ERROR_OFFSET, 129, (OCI_HTYPE_STMT), atUb2) \
  X(OCI_ATTR_STMT_STATE, 182, (OCI_HTYPE_STMT), atUb4) \
  /* the rows the last fetch brought (a scrollable cursor's fetch) */ \
  X(OCI_ATTR_ROWS_FETCHED, 197, (OCI_HTYPE_STMT), atUb4) \
  X(OCI_ATTR_IMPLICIT_RESULT_COUNT, 463, (OCI_HTYPE_STMT), atUb4) \
  /* binds and defines */ \
  X(OCI_ATTR_MAXDATA_SIZE, 33, (OCI_HTYPE_BIND), atSb4) \
  X(OCI_ATTR_MAXCHAR_SIZE, 163, (OCI_HTYPE_BIND), atSb4) \
  X(OCI_ATTR_LOBPREFETCH_SIZE, 439, (OCI_HTYPE_DEFINE), atUb4) \
  X(OCI_ATTR_LOBPREFETCH_LENGTH, 440, (OCI_HTYPE_DEFINE), atUb1) \
  /* LOB locators: set, makes the locator an empty LOB */ \
  X(OCI_ATTR_LOBEMPTY, 45, (OCI_DTYPE_LOB), atUb4) \
  /* service contexts and sessions */ \
  X(OCI_ATTR_SERVER, 6, (OCI_HTYPE_SVCCTX), atHandle) \
  X(OCI_ATTR_SESSION, 7, (OCI_HTYPE_SVCCTX), atHandle) \
  X(OCI_ATTR_TRANS, 8, (OCI_HTYPE_SVCCTX), atHandle) \
  /* transactions: the XID area (140 bytes) or the transaction name */ \
  X(OCI_ATTR_XID, 27, (OCI_HTYPE_TRANS), atDescriptor) \
  X(OCI_ATTR_TRANS_NAME, 29, (OCI_HTYPE_TRANS), atText) \
  X(OCI_ATTR_CHARSET, 20, (OCI_HTYPE_SVCCTX), atText) \
  X(OCI_ATTR_USERNAME, 22, (OCI_HTYPE_SESSION), atText) \
  X(OCI_ATTR_PASSWORD, 23, (OCI_HTYPE_SESSION), atText) \
  X(OCI_ATTR_INTERNAL_NAME, 25, (OCI_HTYPE_SERVER), atText) \
  X(OCI_ATTR_FOCBK, 43, (OCI_HTYPE_SERVER), atHandle) \
  X(OCI_ATTR_PROXY_CREDENTIALS, 99, (OCI_HTYPE_SESSION), atHandle) \
  X(OCI_ATTR_STMTCACHESIZE, 176, (OCI_HTYPE_SVCCTX), atUb4) \
  X(OCI_ATTR_CLIENT_IDENTIFIER, 278, (OCI_HTYPE_SESSION), atText) \
  /* milliseconds a round trip may take, 0: no limit */ \
  X(OCI_ATTR_CALL_TIMEOUT, 531, (OCI_HTYPE_SVCCTX), atUb4) \
  /* the Direct layer's own, on a service context before OCISessionBegin: */ \
  /* the connect time-out in seconds and the IP version (0 IPv4, 1 IPv6, 2 both) */ \
  X(DIRECT_ATTR_CONNECT_TIMEOUT, 10001, (OCI_HTYPE_SVCCTX), atUb4) \
  X(DIRECT_ATTR_IP_VERSION, 10002, (OCI_HTYPE_SVCCTX), atUb4) \
  /* environments */ \
  X(OCI_ATTR_HEAPALLOC, 30, (OCI_HTYPE_ENV), atUb4) \
  X(OCI_ATTR_SHARED_HEAPALLOC, 84, (OCI_HTYPE_ENV), atUb4) \
  X(OCI_ATTR_ENV_UTF16, 209, (OCI_HTYPE_ENV), atUb1) \
  X(OCI_ATTR_SUBSCR_PORTNO, 390, (OCI_HTYPE_ENV), atUb4) \
  /* change-notification subscriptions, their statements and notifications */ \
  X(OCI_ATTR_SUBSCR_CALLBACK, 95, (OCI_HTYPE_SUBSCRIPTION), atHandle) \
  X(OCI_ATTR_SUBSCR_CTX, 96, (OCI_HTYPE_SUBSCRIPTION), atHandle) \
  X(OCI_ATTR_SUBSCR_NAMESPACE, 98, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_SUBSCR_QOSFLAGS, 225, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_SUBSCR_TIMEOUT, 227, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_SUBSCR_CQ_QOSFLAGS, 229, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_CHNF_ROWIDS, 402, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_CHNF_OPERATIONS, 403, (OCI_HTYPE_SUBSCRIPTION), atUb4) \
  X(OCI_ATTR_CHDES_NFYTYPE, 406, (OCI_DTYPE_CHDES), atUb4) \
  X(OCI_ATTR_CHDES_TABLE_CHANGES, 408, (OCI_DTYPE_CHDES), atHandle) \
  X(OCI_ATTR_CHDES_TABLE_NAME, 409, (OCI_DTYPE_TABLE_CHDES), atText) \
  X(OCI_ATTR_CHDES_TABLE_OPFLAGS, 410, (OCI_DTYPE_TABLE_CHDES), atUb4) \
  X(OCI_ATTR_CHDES_TABLE_ROW_CHANGES, 411, (OCI_DTYPE_TABLE_CHDES), atHandle) \
  X(OCI_ATTR_CHDES_ROW_ROWID, 412, (OCI_DTYPE_ROW_CHDES), atText) \
  X(OCI_ATTR_CHDES_ROW_OPFLAGS, 413, (OCI_DTYPE_ROW_CHDES), atUb4) \
  X(OCI_ATTR_CHNF_REGHANDLE, 414, (OCI_HTYPE_STMT), atHandle) \
  /* direct-path loading: the context, its columns, the column array and stream */ \
  X(OCI_ATTR_DATEFORMAT, 75, (OCI_HTYPE_DIRPATH_CTX, OCI_DTYPE_PARAM), atText) \
  X(OCI_ATTR_BUF_SIZE, 77, (OCI_HTYPE_DIRPATH_CTX), atUb4) \
  X(OCI_ATTR_NUM_ROWS, 81, (OCI_HTYPE_DIRPATH_COLUMN_ARRAY), atUb4) \
  X(OCI_ATTR_COL_COUNT, 82, (OCI_HTYPE_DIRPATH_COLUMN_ARRAY, OCI_HTYPE_DIRPATH_STREAM), atUb2)
// clang-format on

#define RENOVO_OCI_ATTRIBUTE_NAME(Name, Number, Kinds, Type) constexpr ub4 Name = Number;
RENOVO_OCI_ATTRIBUTES(RENOVO_OCI_ATTRIBUTE_NAME)
#undef RENOVO_OCI_ATTRIBUTE_NAME

struct TOCIAttribute {
  const char* Name;
  ub4 Number;
  ub4 Kinds[4]; // 0 after the last
  TOCIAttrType Type;
};

// The row of attribute Number on handle or descriptor type Kind; nullptr when
// the table has none.
const TOCIAttribute* FindOCIAttribute(ub4 Kind, ub4 Number);
// Every row, in the table's order.
const TOCIAttribute* OCIAttributes(size_t& Count);

// --- modes and flags of the entries ---------------------------------------------

// Every entry's mode when it asks for nothing special.
constexpr ub4 OCI_DEFAULT = 0;

// Environments (OCIEnvCreate, OCIEnvNlsCreate; OCIEnvInit for the last).
constexpr ub4 OCI_THREADED = 1;
constexpr ub4 OCI_OBJECT = 2;
constexpr ub4 OCI_EVENTS = 4;
constexpr ub4 OCI_SHARED = 16;
constexpr ub4 OCI_NO_MUTEX = 128;
constexpr ub4 OCI_UTF16 = 16384;
constexpr ub4 OCI_NCHAR_LITERAL_REPLACE_ON = 4194304;
constexpr ub4 OCI_ENV_NO_MUTEX = 8;

// Sessions: credentials (OCISessionBegin), privileges, and the password
// change that logs on (OCIPasswordChange).
constexpr ub4 OCI_CRED_RDBMS = 1;
constexpr ub4 OCI_CRED_EXT = 2;
constexpr ub4 OCI_CRED_PROXY = 3;
constexpr ub4 OCI_SYSDBA = 0x2;
constexpr ub4 OCI_SYSOPER = 0x4;
constexpr ub4 OCI_AUTH = 8;
constexpr ub4 OCI_STMT_CACHE = 0x40;
constexpr ub4 OCI_SYSASM = 0x8000;
constexpr ub4 OCI_SYSBKP = 0x20000;
constexpr ub4 OCI_SYSDGD = 0x40000;
constexpr ub4 OCI_SYSKMT = 0x80000;

// Session pools (OCISessionPoolCreate): statement caching for the pool's
// sessions.
constexpr ub4 OCI_SPC_STMTCACHE = 4;

// The failover callback's answer that asks to retry, and its end event.
constexpr sb4 OCI_FO_RETRY = 25410;
constexpr ub4 OCI_FO_END = 1;

// Statement texts (OCIStmtPrepare): their syntax.
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub4 OCI_V7_SYNTAX = 2;
constexpr ub4 OCI_V8_SYNTAX = 3;

// The OCI 7.3 describe (odescr) of a position past the select list.
constexpr sword OCI7_VAR_NOT_IN_LIST = -303;

// Subscriptions: the database-change namespace.
constexpr ub4 OCI_SUBSCR_NAMESPACE_DBCHANGE = 2;

// Executes (OCIStmtExecute).
constexpr ub4 OCI_BATCH_MODE = 1;
constexpr ub4 OCI_EXACT_FETCH = 2;
constexpr ub4 OCI_STMT_SCROLLABLE_READONLY = 8;
constexpr ub4 OCI_DESCRIBE_ONLY = 16;
constexpr ub4 OCI_COMMIT_ON_SUCCESS = 32;
constexpr ub4 OCI_BATCH_ERRORS = 128;
constexpr ub4 OCI_PARSE_ONLY = 256;

// Transactions (OCITransStart, OCITransCommit).
constexpr ub4 OCI_TRANS_NEW = 0x1;
constexpr ub4 OCI_TRANS_RESUME = 0x4;
constexpr ub4 OCI_TRANS_READONLY = 0x100;
constexpr ub4 OCI_TRANS_READWRITE = 0x200;
constexpr ub4 OCI_TRANS_SERIALIZABLE = 0x400;
constexpr ub4 OCI_TRANS_TWOPHASE = 0x01000000;

// Fetch orientations (OCIStmtFetch, OCIStmtFetch2).
constexpr ub2 OCI_FETCH_CURRENT = 1;
constexpr ub2 OCI_FETCH_NEXT = 2;
constexpr ub2 OCI_FETCH_FIRST = 4;
constexpr ub2 OCI_FETCH_LAST = 8;
constexpr ub2 OCI_FETCH_PRIOR = 16;
constexpr ub2 OCI_FETCH_ABSOLUTE = 32;
constexpr ub2 OCI_FETCH_RELATIVE = 64;

// Binds and defines: a value given (bind) or taken (define) through callbacks.
constexpr ub4 OCI_DATA_AT_EXEC = 2;
constexpr ub4 OCI_DYNAMIC_FETCH = 2;

// Pieces of a piecewise value and a callback's answer to go on.
constexpr ub1 OCI_ONE_PIECE = 0;
constexpr ub1 OCI_FIRST_PIECE = 1;
constexpr ub1 OCI_NEXT_PIECE = 2;
constexpr ub1 OCI_LAST_PIECE = 3;
constexpr sb4 OCI_CONTINUE = -24200;

// Implicit results (OCIStmtGetNextResult).
constexpr ub4 OCI_RESULT_TYPE_SELECT = 1;

// Statement types (OCI_ATTR_STMT_TYPE) and states (OCI_ATTR_STMT_STATE).
constexpr ub2 OCI_STMT_UNKNOWN = 0;
constexpr ub2 OCI_STMT_SELECT = 1;
constexpr ub2 OCI_STMT_UPDATE = 2;
constexpr ub2 OCI_STMT_DELETE = 3;
constexpr ub2 OCI_STMT_INSERT = 4;
constexpr ub2 OCI_STMT_CREATE = 5;
constexpr ub2 OCI_STMT_DROP = 6;
constexpr ub2 OCI_STMT_ALTER = 7;
constexpr ub2 OCI_STMT_BEGIN = 8;
constexpr ub2 OCI_STMT_DECLARE = 9;
constexpr ub2 OCI_STMT_CALL = 10;
constexpr ub2 OCI_STMT_EXPLAIN1 = 14;
constexpr ub2 OCI_STMT_EXPLAIN2 = 15;
constexpr ub2 OCI_STMT_MERGE = 16;
constexpr ub4 OCI_STMT_STATE_INITIALIZED = 1;
constexpr ub4 OCI_STMT_STATE_EXECUTED = 2;
constexpr ub4 OCI_STMT_STATE_END_OF_FETCH = 3;

// Describes (OCIDescribeAny): how the object is given, what was described
// (OCI_ATTR_PTYPE), what a list holds (OCI_ATTR_LTYPE) and an argument's mode
// (OCI_ATTR_IOMODE).
constexpr ub1 OCI_OTYPE_NAME = 1;
constexpr ub1 OCI_OTYPE_REF = 2;
constexpr ub1 OCI_OTYPE_PTR = 3;
constexpr ub1 OCI_PTYPE_UNK = 0;
constexpr ub1 OCI_PTYPE_TABLE = 1;
constexpr ub1 OCI_PTYPE_VIEW = 2;
constexpr ub1 OCI_PTYPE_PROC = 3;
constexpr ub1 OCI_PTYPE_FUNC = 4;
constexpr ub1 OCI_PTYPE_PKG = 5;
constexpr ub1 OCI_PTYPE_TYPE = 6;
constexpr ub1 OCI_PTYPE_SYN = 7;
constexpr ub1 OCI_PTYPE_SEQ = 8;
constexpr ub1 OCI_PTYPE_COL = 9;
constexpr ub1 OCI_PTYPE_ARG = 10;
constexpr ub1 OCI_PTYPE_LIST = 11;
constexpr ub1 OCI_PTYPE_TYPE_ATTR = 12;
constexpr ub1 OCI_PTYPE_TYPE_COLL = 13;
constexpr ub2 OCI_LTYPE_UNK = 0;
constexpr ub2 OCI_LTYPE_COLUMN = 1;
constexpr ub2 OCI_LTYPE_ARG_PROC = 2;
constexpr ub2 OCI_LTYPE_ARG_FUNC = 3;
constexpr ub2 OCI_LTYPE_SUBPRG = 4;
constexpr ub2 OCI_LTYPE_TYPE_ATTR = 5;
constexpr ub2 OCI_LTYPE_TYPE_ARG_FUNC = 8; // the arguments of a type method with a result
constexpr ub4 OCI_TYPEPARAM_IN = 0;
constexpr ub4 OCI_TYPEPARAM_OUT = 1;
constexpr ub4 OCI_TYPEPARAM_INOUT = 2;

// Durations, pins, locks, type loads and frees of the object interface.
constexpr OCIDuration OCI_DURATION_DEFAULT = 8;
constexpr OCIDuration OCI_DURATION_SESSION = 10;
constexpr OCIDuration OCI_DURATION_TRANS = 11;
constexpr OCIDuration OCI_DURATION_STATEMENT = 13;
constexpr int OCI_PIN_DEFAULT = 1;
constexpr int OCI_PIN_ANY = 3;
constexpr int OCI_PIN_RECENT = 4;
constexpr int OCI_PIN_LATEST = 5;
constexpr int OCI_LOCK_NONE = 1;
constexpr int OCI_LOCK_X = 2;
constexpr int OCI_TYPEGET_HEADER = 0;
constexpr int OCI_TYPEGET_ALL = 1;
constexpr ub2 OCI_OBJECTFREE_FORCE = 1;
constexpr ub2 OCI_OBJECTFREE_NONULL = 2;

// Integers to and from NUMBER (OCINumberFromInt, OCINumberToInt).
constexpr int OCI_NUMBER_UNSIGNED = 0;
constexpr int OCI_NUMBER_SIGNED = 2;

// LOBs and BFILEs: temporary LOB types, open modes and character set forms.
constexpr ub1 OCI_TEMP_BLOB = 1;
constexpr ub1 OCI_TEMP_CLOB = 2;
constexpr ub1 OCI_LOB_READONLY = 1;
constexpr ub1 OCI_LOB_READWRITE = 2;
constexpr ub1 OCI_FILE_READONLY = 1;
constexpr ub1 SQLCS_IMPLICIT = 1;
constexpr ub1 SQLCS_NCHAR = 2;
// The character set id of UTF-16 text (OCI_ATTR_CHARSET_ID, a LOB call's csid).
constexpr ub2 OCI_UTF16ID = 1000;

// An entry of a direct-path column array: the whole value, or null.
constexpr ub1 OCI_DIRPATH_COL_COMPLETE = 0;
constexpr ub1 OCI_DIRPATH_COL_NULL = 1;

// Sources of a new XMLType instance (OCIXMLTypeCreateFromSrc).
constexpr ub1 OCI_XMLTYPE_CREATE_OCISTRING = 1;
constexpr ub1 OCI_XMLTYPE_CREATE_CLOB = 2;
constexpr ub1 OCI_XMLTYPE_CREATE_BLOB = 3;

// --- data types of the caller's buffers (SQLT) -----------------------------------

constexpr ub2 SQLT_CHR = 1;
constexpr ub2 SQLT_NUM = 2;
constexpr ub2 SQLT_INT = 3;
constexpr ub2 SQLT_FLT = 4;
constexpr ub2 SQLT_STR = 5;
constexpr ub2 SQLT_VNU = 6;
constexpr ub2 SQLT_PDN = 7; // packed decimal
constexpr ub2 SQLT_LNG = 8;
constexpr ub2 SQLT_VCS = 9;
constexpr ub2 SQLT_RID = 11;
constexpr ub2 SQLT_DAT = 12;
constexpr ub2 SQLT_BFLOAT = 21;
constexpr ub2 SQLT_BDOUBLE = 22;
constexpr ub2 SQLT_BIN = 23;
constexpr ub2 SQLT_LBI = 24;
constexpr ub2 SQLT_UND = 25; // a column of a type the describe cannot name
constexpr ub2 SQLT_UIN = 68;
constexpr ub2 SQLT_LVC = 94;
constexpr ub2 SQLT_LVB = 95;
constexpr ub2 SQLT_AFC = 96;
constexpr ub2 SQLT_AVC = 97;
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_CUR = 102; // a cursor of the version 7 interface
constexpr ub2 SQLT_RDD = 104;
constexpr ub2 SQLT_OSL = 106; // MLSLABEL
constexpr ub2 SQLT_NTY = 108; // a named type: an object or collection instance
constexpr ub2 SQLT_REF = 110; // a REF to an instance
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;
constexpr ub2 SQLT_BFILE = SQLT_BFILEE;
constexpr ub2 SQLT_CFILEE = 115;
constexpr ub2 SQLT_RSET = 116; // a REF CURSOR: the address of a statement handle
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_INTERVAL_YM = 189;
constexpr ub2 SQLT_INTERVAL_DS = 190;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;
constexpr ub2 SQLT_REC = 250; // a PL/SQL record
constexpr ub2 SQLT_TAB = 251; // a PL/SQL table
constexpr ub2 SQLT_BOL = 252; // a PL/SQL BOOLEAN

// --- type codes of the object interface -------------------------------------------

constexpr OCITypeCode OCI_TYPECODE_NONE = 0;
constexpr OCITypeCode OCI_TYPECODE_VARCHAR = 1;
constexpr OCITypeCode OCI_TYPECODE_NUMBER = 2;
constexpr OCITypeCode OCI_TYPECODE_INTEGER = 3;
constexpr OCITypeCode OCI_TYPECODE_FLOAT = 4;
constexpr OCITypeCode OCI_TYPECODE_DECIMAL = 7;
constexpr OCITypeCode OCI_TYPECODE_VARCHAR2 = 9;
constexpr OCITypeCode OCI_TYPECODE_DATE = 12;
constexpr OCITypeCode OCI_TYPECODE_REAL = 21;
constexpr OCITypeCode OCI_TYPECODE_DOUBLE = 22;
constexpr OCITypeCode OCI_TYPECODE_UNSIGNED8 = 23;
constexpr OCITypeCode OCI_TYPECODE_UNSIGNED16 = 25;
constexpr OCITypeCode OCI_TYPECODE_UNSIGNED32 = 26;
constexpr OCITypeCode OCI_TYPECODE_SIGNED8 = 27;
constexpr OCITypeCode OCI_TYPECODE_SIGNED16 = 28;
constexpr OCITypeCode OCI_TYPECODE_SIGNED32 = 29;
constexpr OCITypeCode OCI_TYPECODE_OPAQUE = 58;
constexpr OCITypeCode OCI_TYPECODE_RAW = 95;
constexpr OCITypeCode OCI_TYPECODE_CHAR = 96;
constexpr OCITypeCode OCI_TYPECODE_BFLOAT = 100;
constexpr OCITypeCode OCI_TYPECODE_BDOUBLE = 101;
constexpr OCITypeCode OCI_TYPECODE_OBJECT = 108;
constexpr OCITypeCode OCI_TYPECODE_REF = 110;
constexpr OCITypeCode OCI_TYPECODE_CLOB = 112;
constexpr OCITypeCode OCI_TYPECODE_BLOB = 113;
constexpr OCITypeCode OCI_TYPECODE_BFILE = 114;
constexpr OCITypeCode OCI_TYPECODE_CFILE = 115;
constexpr OCITypeCode OCI_TYPECODE_NAMEDCOLLECTION = 122;
constexpr OCITypeCode OCI_TYPECODE_TIMESTAMP = 187;
constexpr OCITypeCode OCI_TYPECODE_TIMESTAMP_TZ = 188;
constexpr OCITypeCode OCI_TYPECODE_INTERVAL_YM = 189;
constexpr OCITypeCode OCI_TYPECODE_INTERVAL_DS = 190;
constexpr OCITypeCode OCI_TYPECODE_TIMESTAMP_LTZ = 232;
constexpr OCITypeCode OCI_TYPECODE_VARRAY = 247;
constexpr OCITypeCode OCI_TYPECODE_TABLE = 248;
constexpr OCITypeCode OCI_TYPECODE_NCHAR = 286;
constexpr OCITypeCode OCI_TYPECODE_NVARCHAR2 = 287;
constexpr OCITypeCode OCI_TYPECODE_NCLOB = 288;

} // namespace renovo
