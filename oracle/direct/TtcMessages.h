// oracle/direct/TtcMessages.h - the two-task messages of the Direct client:
// message and function codes, and the readers of the reply messages every
// call shares (end of call, describe, row header, bit vector, parameters,
// warnings, server piggybacks).
#pragma once

#include "oracle/direct/TtcBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace renovo {

enum TTtcMessageType : uint8_t {
  tmProtocol = 1,
  tmDataTypes = 2,
  tmFunction = 3,
  tmError = 4,
  tmRowHeader = 6,
  tmRowData = 7,
  tmParameter = 8,
  tmStatus = 9,
  tmIoVector = 11,
  tmLobData = 14,
  tmWarning = 15,
  tmDescribeInfo = 16,
  tmPiggyback = 17,
  tmFlushOutBinds = 19,
  tmBitVector = 21,
  tmServerPiggyback = 23,
  tmImplicitResultSet = 27,
  tmEndOfResponse = 29,
  tmToken = 33,
};

enum TTtcFunction : uint8_t {
  tfReExecute = 4,
  tfFetch = 5,
  tfLogoff = 9,
  tfCommit = 14,
  tfRollback = 15,
  tfReExecuteAndFetch = 78,
  tfExecute = 94,
  tfLobOp = 96,
  tfCloseCursors = 105,
  tfAuthPhaseTwo = 115,
  tfAuthPhaseOne = 118,
  tfPing = 147,
};

// Oracle type numbers on the wire.
enum TOraWireType : uint8_t {
  owVarchar = 1,
  owNumber = 2,
  owLong = 8,
  owRowid = 11,
  owDate = 12,
  owRaw = 23,
  owLongRaw = 24,
  owChar = 96,
  owBinaryFloat = 100,
  owBinaryDouble = 101,
  owCursor = 102,
  owObject = 109,
  owRef = 111,
  owClob = 112,
  owBlob = 113,
  owBfile = 114,
  owTimestamp = 180,
  owTimestampTZ = 181,
  owIntervalYM = 182,
  owIntervalDS = 183,
  owURowid = 208,
  owTimestampLTZ = 231,
  owBoolean = 252,
};

// Limits on what a reply may announce, checked before anything is allocated.
constexpr size_t TtcMaxName = 4096;                // names, keys, texts of metadata
constexpr size_t TtcMaxMessage = 64 * 1024;        // error and warning texts
constexpr size_t TtcMaxValue = 1024 * 1024 * 1024; // one value (a LONG or a LOB piece)
constexpr uint32_t TtcMaxColumns = 1000;           // Oracle's own limit
constexpr uint32_t TtcMaxBinds = 65535;

// The end of a call: the ERROR message (also sent when there is no error) or
// STATUS.
struct TTtcCallEnd {
  uint32_t CallStatus = 0; // 0x02: a transaction is in progress
  uint32_t CursorId = 0;
  uint32_t ErrorNumber = 0;
  uint64_t RowCount = 0;
  int16_t ErrorPosition = 0;
  std::string Message; // without the trailing line feed
  std::string Rowid;   // the last row changed, as RowidBytes; empty: none
};

// The 12 bytes of a ROWID (object, file, block, row; big-endian), the form
// DirectRowidText reads.
std::string RowidBytes(uint32_t Object, uint16_t File, uint32_t Block, uint16_t Row);
constexpr uint32_t CallStatusTransaction = 0x02;

// A column of a query as the server describes it.
struct TDirectColumn {
  std::string Name;
  uint8_t Type = 0;
  uint8_t Flags = 0;
  int8_t Precision = 0;
  int8_t Scale = 0;
  uint32_t BufferSize = 0; // bytes; 0: the column is always NULL
  uint32_t MaxChars = 0;
  uint16_t Charset = 0;
  uint8_t CsForm = 0; // 1 implicit, 2 national, 0 not character data
  bool Nullable = true;
  std::string SchemaName; // of an object type
  std::string TypeName;

  // Text of character length semantics: the server describes a byte column
  // with as many bytes as characters, a character column (and national text)
  // with room for its characters' widest form.
  bool CharUsed() const { return CsForm != 0 && MaxChars > 0 && BufferSize > MaxChars; }
};

// The messages every reply may carry: WARNING and SERVER PIGGYBACK are
// skipped (false), ERROR and STATUS fill End (true: the reply is over). Any
// other type raises ORA-03106 naming Context ("a logon call").
bool ReadCommonMessage(TTtcReader& R, uint8_t Type, int FieldVersion, TTtcCallEnd& End,
                       const char* Context);

// Readers of one message each, called after its type byte was read.
void ReadErrorInfo(TTtcReader& R, int FieldVersion, TTtcCallEnd& End);
void ReadStatus(TTtcReader& R, TTtcCallEnd& End);
void SkipWarning(TTtcReader& R);
void SkipServerPiggyback(TTtcReader& R);
// Key/value PARAMETER pairs of a logon reply.
struct TTtcKeyValue {
  std::string Key;
  std::string Value;
  uint32_t Flags = 0;
};
std::vector<TTtcKeyValue> ReadKeyValues(TTtcReader& R);
// PARAMETER after an execute; reads the DML row counts only when asked for.
void ReadExecuteParameter(TTtcReader& R, bool WithRowCounts, std::vector<uint64_t>& RowCounts);
std::vector<TDirectColumn> ReadDescribeInfo(TTtcReader& R, int FieldVersion);
// The columns alone, as a REF CURSOR value carries them (no leading chunk).
std::vector<TDirectColumn> ReadDescribeBody(TTtcReader& R, int FieldVersion);
// ROW HEADER; a bit vector in it fills Present (one flag per column).
void ReadRowHeader(TTtcReader& R, size_t Columns, std::vector<bool>& Present, bool& HasBits);
void ReadBitVector(TTtcReader& R, size_t Columns, std::vector<bool>& Present);
// IO VECTOR: one direction per bind (16 OUT, 32 IN, 48 IN/OUT).
std::vector<uint8_t> ReadIoVector(TTtcReader& R);

} // namespace renovo
