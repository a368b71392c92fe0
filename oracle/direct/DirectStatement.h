// oracle/direct/DirectStatement.h - a statement of a Direct session:
// prepare (the client classifies the text), bind, describe, execute and
// re-execute in arrays, define LOB columns, and fetch rows in arrays with
// duplicate values restored from bit vectors.
#pragma once

#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/TtcMessages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace renovo {

enum TDirectStatementKind : uint8_t { dkQuery, dkDml, dkPlSql, dkOther };

// A value in Oracle's own byte format (NUMBER, DATE, TIMESTAMP ... as the
// server sends them; text in UTF-8, NCHAR text in UTF-16BE). A LOB value holds
// its locator in Bytes, with the length and chunk size of the row. A REF
// CURSOR value is the id of a cursor the server opened, with its select list
// when the server sent it.
// A fetch reuses its values: TDirectStatement::ReadValue empties each field
// of one in place, a new field included.
struct TDirectValue {
  bool Null = true;
  std::string Bytes;
  uint64_t LobLength = 0;
  uint32_t LobChunkSize = 0;
  uint32_t CursorId = 0;
  std::shared_ptr<const std::vector<TDirectColumn>> CursorColumns;
  // A REF (owRef): its referenced type's OID as the server sends it (the
  // 16-byte OID between a 4-byte prefix and the extent); may be empty.
  std::string TypeOid;
  TDirectLob AsLob() const { return {Bytes, LobLength, LobChunkSize}; }
  // Back to a NULL of no kind, keeping the byte buffers' room for reuse.
  void Clear() {
    Null = true;
    Bytes.clear();
    LobLength = 0;
    LobChunkSize = 0;
    CursorId = 0;
    if (CursorColumns) // (a reset of an empty pointer still costs a swap)
      CursorColumns.reset();
    TypeOid.clear();
  }
};

// The text of a ROWID value (owRowid: object, file, block and row numbers,
// big-endian, 12 bytes) as Oracle writes it: 18 base-64 digits
// ("AAAR+0AAEAAAACHAAA"). Other lengths give empty text.
std::string DirectRowidText(const std::string& Raw);
// The 12 bytes of a ROWID's 18-digit text; empty for any other text.
std::string DirectRowidBytes(const std::string& Text);

// One bind variable. Values holds one value per execution (array DML), or
// the elements of a PL/SQL index-by table.
struct TDirectBind {
  uint8_t Type = owVarchar; // wire type; owClob/owBlob bind a locator
  uint8_t CsForm = 1;       // 1 implicit, 2 national; 0 for non-character types
  uint32_t MaxSize = 0;     // bytes; 0: the longest value (at least 1)
  bool Out = false;         // the caller wants a value back (OUT or IN/OUT)
  // A PL/SQL index-by table of at most this many elements (0: a scalar);
  // its elements go in and come back in Values, their count with them.
  uint32_t MaxElements = 0;
  std::vector<TDirectValue> Values;
  // An object bind's type (owObject), or a REF bind's referenced type
  // (owRef): the dictionary's 16 bytes.
  std::string TypeOid;
  bool Returned = false; // the last execute brought a value back
  // A target of a DML statement's RETURNING ... INTO: no value goes in, and
  // Values holds the rows each execution returned, ReturnedRows how many
  // of them came from each execution.
  bool Returning = false;
  std::vector<uint32_t> ReturnedRows;
};

// Not thread-safe; belongs to one connection, which must outlive it. The
// cursor is closed with the connection's next call after the statement goes.
class TDirectStatement {
public:
  // Conn may be nullptr only to drive ProcessReply (tests, fuzzing).
  explicit TDirectStatement(TDirectConnection* Conn);
  ~TDirectStatement();
  TDirectStatement(const TDirectStatement&) = delete;
  TDirectStatement& operator=(const TDirectStatement&) = delete;

  // Keeps the text; nothing is sent. A new text closes the old cursor.
  void Prepare(const std::string& Sql);
  TDirectStatementKind Kind() const { return FKind; }
  const std::string& Sql() const { return FSql; }

  // Bind variables in the order of their placeholders.
  std::vector<TDirectBind>& Binds() { return FBinds; }

  // Parses and describes without executing (queries).
  void Describe();
  // Runs the statement Iterations times (DML with arrays of bind values);
  // a query is run once. Rows come with Fetch. Commit commits in the same
  // round trip. Raises the server's error as EDirectError.
  void Execute(uint32_t Iterations = 1, bool Commit = false);
  // Rows the execute of a query brings along (saves a round trip); 0: none.
  void SetPrefetchRows(uint32_t Rows) { FPrefetchRows = Rows; }

  // Takes over a cursor the server opened and described (a REF CURSOR): it
  // is fetched from without being executed. A cursor held before is closed
  // unless it is the same one.
  void AdoptCursor(uint32_t CursorId, std::vector<TDirectColumn> Columns);
  // The cursor came from the server and was never prepared here.
  bool Adopted() const { return FAdopted; }
  // The directions of the binds the last execute reported (16 OUT, 32 IN,
  // 48 IN/OUT); empty when the server sent none.
  const std::vector<uint8_t>& Directions() const { return FDirections; }
  // The cursors the last execute returned as implicit results, in order.
  const std::vector<TDirectValue>& ImplicitResults() const { return FImplicit; }

  const std::vector<TDirectColumn>& Columns() const { return FColumns; }
  // Fetches up to MaxRows rows into Rows() (replacing the previous ones);
  // returns how many, 0 when the rows are exhausted.
  uint32_t Fetch(uint32_t MaxRows);
  const std::vector<std::vector<TDirectValue>>& Rows() const { return FRows; }
  bool EndOfData() const { return FEndOfData && FBuffered.empty(); }

  // Rows affected (DML) or fetched so far (queries).
  uint64_t RowCount() const { return FRowCount; }
  uint32_t CursorId() const { return FCursorId; }
  int ErrorPosition() const { return FErrorPosition; }
  // The ROWID (as RowidBytes) of the last row the last execute changed;
  // empty when it changed none.
  const std::string& LastRowid() const { return FLastRowid; }

  // Reads one execute or fetch reply. Public so that a reply held in memory
  // can be fed to it.
  void ProcessReply(TTtcReader& R, int FieldVersion, uint32_t MaxStringSize);
  const TTtcCallEnd& CallEnd() const { return FEnd; }

private:
  // RowsToFetch: rows an execute with FETCH asks for.
  void SendExecute(uint32_t Options, uint32_t Iterations, bool Define, uint32_t RowsToFetch);
  void SendReExecute(uint32_t Iterations, bool Commit);
  void SendFetch(uint32_t Rows);
  void DefineLobs();
  void WriteColumnMeta(TTtcWriter& W, uint8_t Type, uint8_t Flags, uint32_t BufferSize,
                       uint64_t ContFlags, uint8_t CsForm, const std::string& TypeOid = {},
                       uint32_t MaxElements = 0);
  void WriteBindRows(TTtcWriter& W, uint32_t Iterations, bool SkipOutOnly);
  void WriteBindValue(TTtcWriter& W, const TDirectBind& B, const TDirectValue* V);
  uint32_t BindBufferSize(const TDirectBind& B) const;
  // BytesAlone: BytesAloneColumns' answer.
  void ReadRow(TTtcReader& R, uint32_t MaxStringSize, const uint8_t* BytesAlone);
  // Per column whether its value comes as its bytes alone (read without
  // the general value reader), worked out once for the select list.
  const uint8_t* BytesAloneColumns(uint32_t MaxStringSize);
  void ReadOutBinds(TTtcReader& R, uint32_t MaxStringSize);
  // One execution's rows of the RETURNING targets: per target a count and
  // its values.
  void ReadReturnedRows(TTtcReader& R, uint32_t MaxStringSize);
  // A bind that carries no value in the bind rows.
  bool SendsNoValue(size_t Index) const;
  void ReadValue(TTtcReader& R, uint8_t Type, uint32_t BufferSize, uint32_t MaxStringSize,
                 bool OutBind, TDirectValue& V);
  void RunCall(const TTtcWriter& W);
  void Finish(bool FetchCall);
  bool SameBindShape() const;

  TDirectConnection* FConn; // not owned; owns nothing of this statement
  std::string FSql;
  TDirectStatementKind FKind = dkOther;
  std::vector<TDirectBind> FBinds;
  // The re-execution's request, kept for the next: a batch's message then
  // costs no new memory.
  TTtcWriter FReExecuteRequest;
  std::vector<TDirectColumn> FColumns;
  // BytesAloneColumns' answer for FColumns and FBytesAloneMax; emptied with
  // every new select list.
  std::vector<uint8_t> FBytesAlone;
  uint32_t FBytesAloneMax = 0;
  std::vector<std::vector<TDirectValue>> FRows;
  std::vector<std::vector<TDirectValue>> FBuffered; // rows received, not handed out
  // Rows handed out before, taken back by the next fetch: their values keep
  // their buffers, so a fetch of many rows allocates nothing per row.
  std::vector<std::vector<TDirectValue>> FSpare;
  // The row before the next, for duplicate values: the last buffered row
  // while FLastRowBuffered (not copied row by row), else FLastRow, the copy
  // kept when the buffer was handed out.
  std::vector<TDirectValue> FLastRow;
  bool FLastRowBuffered = false;
  std::vector<bool> FPresent; // the bit vector of the next row
  bool FHasBits = false;
  std::vector<uint8_t> FDirections; // of the binds, from the IO vector
  size_t FReturningBinds = 0;       // the last binds, a DML statement's RETURNING targets
  std::vector<TDirectValue> FImplicit;
  // What the last full execute told the server of each bind: a re-execute
  // sends values of the same shape only.
  struct TSentBind {
    uint8_t Type;
    uint32_t BufferSize;
    uint32_t MaxElements;
    std::string TypeOid; // of object binds, else empty
    bool operator==(const TSentBind& O) const {
      return Type == O.Type && BufferSize == O.BufferSize && MaxElements == O.MaxElements &&
             TypeOid == O.TypeOid;
    }
  };
  TSentBind SentShape(const TDirectBind& B) const;
  std::vector<TSentBind> FSentBindShape;

  uint32_t FCursorId = 0;
  uint32_t FPrefetchRows = 0;
  bool FExecuted = false;
  bool FDefined = false;
  bool FEndOfData = false;
  bool FAdopted = false;
  bool FFetchPending = false; // an adopted cursor's first fetch is an execute
  int FFieldVersion = 0;      // of the reply being read
  uint64_t FRowCount = 0;
  std::string FLastRowid;
  // Rows a reply may bring: those asked for (a server sending more is not
  // trusted with memory). Replies fed from outside get a generous limit.
  size_t FRowLimit = 100000;
  int FErrorPosition = 0;
  TTtcCallEnd FEnd;
};

} // namespace renovo
