// testing/oraserver/OraMessages.h - the two-task messages of the test
// server: decoding a client's request (function calls with their
// piggybacks) and encoding the reply messages.
#pragma once

#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/TtcBuffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace renovo::oraserver {

enum TTtcMessageType : uint8_t {
  mtProtocol = 1,
  mtDataTypes = 2,
  mtFunction = 3,
  mtError = 4,
  mtRowHeader = 6,
  mtRowData = 7,
  mtParameter = 8,
  mtStatus = 9,
  mtIoVector = 11,
  mtLobData = 14,
  mtWarning = 15,
  mtDescribeInfo = 16,
  mtPiggyback = 17,
  mtBitVector = 21,
  mtServerPiggyback = 23,
  mtImplicitResultSet = 27,
};

enum TTtcFunction : uint8_t {
  fnReExecute = 4,
  fnFetch = 5,
  fnLogoff = 9,
  fnCommit = 14,
  fnRollback = 15,
  fnReExecuteAndFetch = 78,
  fnExecute = 94,
  fnLobOp = 96,
  fnDescribeAny = 98,
  fnCloseCursors = 105,
  fnCancelCursors = 120,
  fnEndToEndAttributes = 135,
  fnAuthPhaseTwo = 115,
  fnAuthPhaseOne = 118,
  fnPing = 147,
};

// The logon mode's bit of a preliminary connection (SYSPRELIM), which
// reaches an instance that is not yet open, to start it.
constexpr uint32_t AuthModePrelim = 0x80;
// The logon mode's bits of the administrative privileges: SYSDBA and
// SYSOPER, and the others (SYSASM, SYSBACKUP, SYSDG, SYSKM, SYSRAC) that no
// user of the server holds.
constexpr uint32_t AuthModeSysDba = 0x20;
constexpr uint32_t AuthModeSysOper = 0x40;
constexpr uint32_t AuthModeOtherAdministration =
    0x400000 | 0x1000000 | 0x2000000 | 0x4000000 | 0x8000000;

// Execute options.
constexpr uint32_t ExecParse = 0x01;
constexpr uint32_t ExecBind = 0x08;
constexpr uint32_t ExecDefine = 0x10;
constexpr uint32_t ExecExecute = 0x20;
constexpr uint32_t ExecFetch = 0x40;
constexpr uint32_t ExecCommit = 0x100;
constexpr uint32_t ExecDescribe = 0x20000;
constexpr uint32_t ExecBatchErrors = 0x80000;
// al8i4[9] flag asking for one row count per execution.
constexpr uint32_t ExecFlagDmlRowCounts = 0x4000;

// LOB operations.
constexpr uint32_t LobGetLength = 0x0001;
constexpr uint32_t LobRead = 0x0002;
constexpr uint32_t LobTrim = 0x0020;
constexpr uint32_t LobWrite = 0x0040;
constexpr uint32_t LobCreateTemp = 0x0110;
constexpr uint32_t LobFreeTemp = 0x0111;
constexpr uint32_t LobGetChunkSize = 0x4000;
constexpr uint32_t LobOpen = 0x8000;
constexpr uint32_t LobClose = 0x10000;
constexpr uint32_t LobIsOpen = 0x11000;
constexpr uint32_t LobArray = 0x80000;
constexpr uint32_t LobFileOpen = 0x0100;
constexpr uint32_t LobFileClose = 0x0200;
constexpr uint32_t LobFileIsOpen = 0x0400;
constexpr uint32_t LobFileExists = 0x0800;

// Oracle type numbers.
enum TOraType : uint8_t {
  otVarchar = 1,
  otNumber = 2,
  otBinaryInteger = 3,
  otLong = 8,
  otDate = 12,
  otRaw = 23,
  otLongRaw = 24,
  otChar = 96,
  otBinaryFloat = 100,
  otBinaryDouble = 101,
  otCursor = 102,
  otObject = 109, // an object or collection instance
  otRef = 111,    // a REF to a row of an object table
  otClob = 112,
  otBlob = 113,
  otBfile = 114,
  otTimestamp = 180,
  otTimestampTZ = 181,
  otIntervalYM = 182, // INTERVAL YEAR TO MONTH
  otIntervalDS = 183, // INTERVAL DAY TO SECOND
  otTimestampLTZ = 231,
};

// Limits the parser enforces per message.
constexpr size_t MaxSqlBytes = 1024 * 1024;
constexpr size_t MaxBindBytes = 64 * 1024 * 1024;
constexpr size_t MaxLobPieceBytes = 64 * 1024 * 1024;
constexpr uint32_t MaxBindsOrDefines = 4096;
constexpr uint32_t MaxExecutions = 100000;
constexpr size_t MaxAuthPairs = 64;

// Column metadata a client sends for binds and defines.
struct TColumnMeta {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  uint32_t BufferSize = 0;
  uint32_t MaxElements = 0;
  uint64_t ContFlags = 0;
  uint16_t Charset = 0;
  uint8_t CsForm = 0;
  uint32_t LobPrefetch = 0;
  std::string TypeOid; // of an object bind (type 109) or a REF bind (111)
};

// Bind metadata flag: the bind is a PL/SQL table (an array of elements).
constexpr uint8_t BindFlagArray = 0x40;

struct TBindValue {
  bool Null = true;
  std::string Bytes; // the value's bytes, or a LOB locator
  // A PL/SQL table's elements (BindFlagArray); Null and Bytes unused.
  std::vector<TBindValue> Elements = {};
};

using TBindRow = std::vector<TBindValue>;

struct TExecuteRequest {
  uint8_t Function = fnExecute;
  uint32_t Options = 0;
  uint32_t CursorId = 0;
  bool HasSql = false;
  std::string Sql;
  uint32_t RowsToFetch = 0; // prefetch rows, or rows of a re-execute and fetch
  uint32_t Executions = 1;  // bind rows (DML) from al8i4[1] or the re-execute count
  uint32_t ExecFlags = 0;   // al8i4[9]
  bool Commit = false;
  std::vector<TColumnMeta> Binds; // empty for a re-execute (the cursor has them)
  std::vector<TBindRow> BindRows;
  std::vector<TColumnMeta> Defines;
};

struct TFetchRequest {
  uint32_t CursorId = 0;
  uint32_t Rows = 0;
};

struct TLobOpRequest {
  uint32_t Operation = 0;
  std::string Locator; // for an array operation: the locators one after another
  uint64_t SourceOffset = 0;
  uint64_t DestOffset = 0;
  uint32_t DestLength = 0;
  bool HasAmount = false;
  uint64_t Amount = 0;
  bool HasData = false;
  std::string Data;
  uint32_t Charset = 0;
};

// Describe of a schema object by name (OCIDescribeAny): the object type the
// caller expects (dtAny: whatever the name is) and the name as written,
// [SCHEMA.]NAME.
enum TDescribeType : uint32_t {
  dtAny = 0,
  dtTable = 1,
  dtView = 2,
  dtProcedure = 3,
  dtFunction = 4,
  dtPackage = 5,
};
struct TDescribeRequest {
  uint32_t Type = dtAny;
  std::string Name;
};

struct TAuthRequest {
  std::string User;
  uint32_t Mode = 0;
  std::vector<TAuthParam> Params;
  std::string Param(const std::string& Key) const;
};

struct TRequest {
  uint8_t MessageType = 0; // mtProtocol, mtDataTypes or mtFunction
  uint8_t Function = 0;
  uint8_t ClientFieldVersion = 0; // DATA TYPES: the negotiated field version
  std::vector<uint32_t> CloseCursors;
  // Queries whose unfetched rows the client gives up (the cursors stay open).
  std::vector<uint32_t> CancelCursors;
  std::vector<TLobOpRequest> LobPiggybacks;
  TExecuteRequest Execute;
  TFetchRequest Fetch;
  TLobOpRequest Lob;
  TAuthRequest Auth;
  TDescribeRequest Describe;
};

// What the parser needs of the session: the negotiated field version, and for
// a re-execute the bind metadata and OUT-only positions of a cursor (nullptr
// when the cursor is unknown; the call then fails later with ORA-01001).
struct TCursorBinds {
  bool PlSql = false;
  std::vector<TColumnMeta> Binds;
  std::vector<bool> OutOnly;
};
struct TParseContext {
  int FieldVersion = 13;
  std::function<const TCursorBinds*(uint32_t CursorId)> CursorBinds;
};

// Parses one complete request. Throws ETtcNeedMore when the bytes end early
// and ETnsProtocolError when they cannot be a request.
TRequest ParseRequest(TTtcReader& R, const TParseContext& Ctx);

// Reply encoders.
void WriteProtocolReply(TTtcWriter& W, int FieldVersion);
void WriteDataTypesReply(TTtcWriter& W);
void WriteAuthParameters(TTtcWriter& W, const std::vector<TAuthParam>& Params);
void WriteStatus(TTtcWriter& W, uint32_t CallStatus);

struct TBatchError {
  uint32_t Row = 0; // offset in the bind rows
  uint32_t Number = 0;
  std::string Message;
};

struct TErrorInfo {
  uint32_t CallStatus = 0;
  uint32_t CursorId = 0;
  uint32_t ErrorNumber = 0;
  uint64_t RowCount = 0;
  std::string Message; // ORA- text when ErrorNumber != 0
  // Where in the statement's text the parse found the error, in characters
  // from 0; 0 for errors found while running.
  int16_t ErrorPosition = 0;
  uint32_t CurrentRow = 0;
  std::vector<TBatchError> BatchErrors;
  // The ROWID of the last row a DML statement changed, in Oracle's parts
  // (all zero: none).
  uint32_t RowIdObject = 0;
  uint16_t RowIdFile = 0;
  uint32_t RowIdBlock = 0;
  uint16_t RowIdSlot = 0;
};
void WriteError(TTtcWriter& W, const TErrorInfo& Info, int FieldVersion);

// A column as described to the client.
struct TDescribeColumn {
  std::string Name;
  uint8_t Type = otVarchar;
  int8_t Precision = 0;
  int8_t Scale = 0;
  uint32_t BufferSize = 0;
  uint32_t MaxChars = 0;
  uint8_t CsForm = 0;
  // Text of character length semantics: MaxChars counts characters and
  // BufferSize allows the most bytes a character takes; otherwise both count
  // bytes. Clients tell them apart by the two sizes.
  bool CharUsed = false;
  bool Nullable = true;
  // A column of an object or collection type: its type's OID, owner and name.
  std::string TypeOid, TypeSchema, TypeName;
};
void WriteDescribeInfo(TTtcWriter& W, const std::vector<TDescribeColumn>& Columns,
                       int FieldVersion);
// The describe information without its message type, as a REF CURSOR value
// carries it.
void WriteDescribeBody(TTtcWriter& W, const std::vector<TDescribeColumn>& Columns,
                       int FieldVersion);
void WriteRowHeader(TTtcWriter& W);
void WriteBitVector(TTtcWriter& W, const std::vector<bool>& Present);
void WriteIoVector(TTtcWriter& W, const std::vector<uint8_t>& Directions);
// PARAMETER after an execute: optional keyword/value pairs and row counts.
void WriteExecuteParameter(TTtcWriter& W, int Keyword, const std::string& Text,
                           const std::vector<uint64_t>* RowCounts);
void WriteWarning(TTtcWriter& W, int Number, const std::string& Text);
void WriteServerPiggyback(TTtcWriter& W, int Opcode);

} // namespace renovo::oraserver
