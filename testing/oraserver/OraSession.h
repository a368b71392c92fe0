// testing/oraserver/OraSession.h - one client connection of the test server:
// the connect exchange, negotiation, logon, cursors, LOBs, transactions and
// the break/reset exchange. Runs on its own thread.
#pragma once

#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraMessages.h"
#include "testing/oraserver/TnsPacket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/uio.h>
#include <tuple>
#include <utility>
#include <vector>

namespace renovo::oraserver {

class TOraServer;
struct TScriptAnswer;

// Owned by the server's session list; the fd is closed by the destructor.
class TOraSession {
public:
  TOraSession(TOraServer& Server, int Fd, uint32_t SessionId);
  ~TOraSession();
  TOraSession(const TOraSession&) = delete;
  TOraSession& operator=(const TOraSession&) = delete;

  // Serves the connection until the client leaves, a fault closes it, framing
  // is lost or Shutdown is called. Never throws.
  void Run();
  // Whether a logon completed and no logoff followed.
  bool LoggedOn() const { return FLoggedOn; }
  // Called from another thread: wakes a blocked read so that Run returns.
  void Shutdown();

  struct TColumn; // a described column with its server-side value kind
  struct TCursor;
  struct TCellForm; // how a column's cells are written, for one fetch
  struct TRowCoder; // the last rows' encoded cells, for the duplicate bit vector
  struct TLob;

private:
  // Transport.
  bool ReadMore(int TimeoutMs);
  bool NextPacket(TTnsPacket& Packet);
  void Send(const std::string& Bytes);
  void SendMarker(TTnsMarkerKind Kind);
  // Sends a response payload as DATA packets, cut by the SDU, the server's
  // split size and the answer's faults; a break injected into it ends the
  // call of CursorId.
  void SendResponse(const std::string& Payload, const TScriptAnswer* Faults, uint32_t CursorId = 0);
  void SendPackets(std::string_view Payload, size_t Base, const TScriptAnswer* Faults);
  // The same for a payload of parts sent in order.
  void SendPackets(const std::vector<std::string_view>& Parts, size_t Base,
                   const TScriptAnswer* Faults);
  void SendGathered(std::vector<iovec>& Pieces);
  // BREAK marker, wait for the client's RESET, answer RESET.
  void BreakExchange();

  // Phases.
  bool AcceptConnect();
  void ServeRequests();
  void HandleRequest(const TRequest& Req);
  void HandleAuthPhaseOne(const TAuthRequest& A, TTtcWriter& W);
  void CheckAdministration(uint32_t Mode);
  void HandleAuthPhaseTwo(const TAuthRequest& A, TTtcWriter& W);
  // Returns false when the call was broken off (the reply is already sent).
  // Faults and CursorId are set as soon as the statement's cursor is known.
  bool HandleExecute(const TExecuteRequest& E, TTtcWriter& W, const TScriptAnswer*& Faults,
                     uint32_t& CursorId);
  void HandleFetch(const TFetchRequest& F, TTtcWriter& W, const TScriptAnswer*& Faults);
  void HandleLobOp(const TLobOpRequest& L, TTtcWriter& W);
  // A LOB operation on a BFILE locator: the file in its directory's folder.
  void HandleFileOp(const TLobOpRequest& L, TTtcWriter& W);
  // The arguments of a stored procedure or function, or of each member of a
  // package, as USER_ARGUMENTS lists them.
  void HandleDescribe(const TDescribeRequest& D, TTtcWriter& W);
  void FreeLobs(const std::string& Locators);

  // Statements.
  TCursor& ParseCursor(const TExecuteRequest& E);
  TCursor& FindCursor(uint32_t Id);
  uint32_t NewCursorId();
  // A stored function named without parentheses (SELECT f FROM dual) is an
  // unknown column to SQLite: on the ORA-00904 Error names, the name
  // becomes a call and the statement is translated again. False when Error
  // is no such one.
  bool CallBareFunction(TCursor& C, const EOraReply& Error);
  // The translation of a statement's text, its cursor columns taken out.
  void TranslateQuery(TCursor& C, std::string Sql);
  // Given: the values of the query's binds, when they are not Binds.
  // DescribeOnly: the columns without running the query (a parse and
  // describe that binds nothing).
  void RunQuery(TCursor& C, const TBindRow* Binds, const std::vector<TSqlValue>* Given = nullptr,
                bool DescribeOnly = false);
  std::string RefColumnTypes(TCursor& C, const std::vector<TSqlValue>& Binds,
                             const std::vector<std::string>& Items, size_t Col,
                             std::string& RefType);
  // Oracle checks a bind's type against the column it goes into, and a
  // RETURNING target's against the column it returns, whatever the value:
  // ORA-00932 for a type the column refuses, before anything is stored.
  // Dates and time stamps bound into text columns, as Oracle converts them:
  // by the session's NLS format of their type.
  void DatesIntoText(const TCursor& C, std::vector<TSqlValue>& Values);
  void CheckBindTypes(const TCursor& C, const TBindRow& Row);
  // Runs each bind row; a failing row ends the call, or with batch errors
  // is reported in Errors and the rest run on. RETURNING rows go to W.
  int64_t RunDml(TCursor& C, const TExecuteRequest& E, std::vector<uint64_t>& Counts,
                 std::vector<TBatchError>& Errors, TTtcWriter& W);
  // A PL/SQL block (or CREATE PROCEDURE/FUNCTION) through the interpreter;
  // the binds it assigns go back as IN/OUT values.
  void RunBlock(TCursor& C, const TExecuteRequest& E, TTtcWriter& W);
  bool AlterUser(const std::string& Sql);
  // GRANT and REVOKE, checked and otherwise without effect; false for any
  // other statement (OraGrants.cpp).
  bool GrantOrRevoke(const std::string& Sql);
  void SetSessionParameter(const std::string& Sql);
  void SetStatement(const std::vector<TSqlToken>& Tokens);
  void Savepoint(const std::string& Sql);
  // OPEN ... FOR of a block: a cursor the client fetches from, with the rows
  // of Sql (its binds :p1, :p2 ... taking Values); its id as the value.
  TSqlValue OpenRefCursor(const std::string& Sql, const std::vector<TSqlValue>& Values);
  void WriteCursorValue(TTtcWriter& W, const TSqlValue& V);
  // The select list and id of an open query cursor; false when V names none.
  bool WriteCursorDescribe(TTtcWriter& W, const TSqlValue& V);
  // The thin clients' question for a type's shape (DBMS_PICKLER.GET_TYPE_SHAPE).
  void RunTypeShapeBlock(TCursor& C, const TExecuteRequest& E, TTtcWriter& W);
  // XMLType values: a document kept as text as the client receives it, and
  // the document of an XMLType image a client sent.
  TSqlValue XmlValue(const TSqlValue& V);
  std::string XmlDocument(const std::string& Image);
  void WriteOutBinds(TCursor& C, TTtcWriter& W);
  bool IsDateTableColumn(const std::string& Table, const std::string& Column);
  void WriteBindValue(TTtcWriter& W, const TColumnMeta& M, const TSqlValue& V,
                      const std::string& Table, const std::string& Column, int64_t RowId,
                      int TooLong = 0);
  void WriteReturnedRows(TCursor& C, const TResultSet& Returned, TTtcWriter& W);
  // Writes up to MaxRows rows from the cursor's next one, and asks for the
  // rows after them to be encoded ahead (EncodeAhead) once the reply is sent.
  void WriteRows(TCursor& C, uint32_t MaxRows, TTtcWriter& W);
  static std::vector<TCellForm> CellForms(const TCursor& C);
  // After a reparse, keeps the defines of LOB columns whose type it left as
  // it was (DescribedBefore: the types the describe before told).
  static void KeepLobDefines(TCursor& C, const std::vector<uint8_t>& DescribedBefore);
  // Encodes up to MaxRows rows from C.NextRow into W, each compared with the
  // row before in Coder; with Send the rows are sent (see SentRow) as they
  // go. Returns the rows written.
  size_t EncodeRows(TCursor& C, const std::vector<TCellForm>& Forms, TRowCoder& Coder,
                    uint32_t MaxRows, bool Send, TTtcWriter& W);
  static void SentRow(TCursor& C);
  // The rows WriteRows asked for, encoded into the cursor for its next
  // fetch; nothing when their encoding would change anything or fails.
  void EncodeAhead();
  void EncodeCell(TCursor& C, const TCellForm& Form, size_t Col, size_t Row, TTtcWriter& W);
  void EncodeScalar(const TCellForm& Form, const TDescribeColumn& Desc, const TSqlValue& V,
                    TTtcWriter& W);
  // PlSql: REF CURSOR binds are taken (as their cursor ids); SQL refuses them.
  std::vector<TSqlValue> ConvertBinds(const std::vector<TColumnMeta>& Meta, const TBindRow& Row,
                                      bool PlSql = false);
  bool SleepInterruptibly(double Seconds);
  // RowId: the SQLite rowid of the last row a DML statement changed (0: none).
  // Position: where the statement's parse found Error (see ErrorPosition).
  void EndCall(TTtcWriter& W, uint32_t CursorId, uint32_t Error, const std::string& Message,
               uint64_t RowCount, int64_t RowId = 0, int16_t Position = 0);
  // Ends the call with Error, raised for the statement of text Sql.
  void EndCall(TTtcWriter& W, uint32_t CursorId, const EOraReply& Error, std::string_view Sql);
  void WriteExtras(const TScriptAnswer* A, TTtcWriter& W);

  // LOBs.
  // Version: the database's content version Data was read at, when known.
  std::string NewLob(bool Clob, bool Temp, std::string Data, const std::string& Table,
                     const std::string& Column, int64_t RowId, uint64_t Version = UnknownVersion);
  // The same for a value that may be held elsewhere too (see THeldLob).
  std::string NewLob(bool Clob, bool Temp, std::shared_ptr<std::string> Value,
                     const std::string& Table, const std::string& Column, int64_t RowId,
                     uint64_t Version);
  TLob& FindLob(const std::string& Locator);
  void WriteBackLob(TLob& L);
  // A long value of a table's row selected again unchanged shares the bytes
  // of the row's last locator, so that a session reading the same LOB over
  // and over holds it once; read at the same content version it is known
  // unchanged without comparing its bytes.
  void ShareLobValue(TLob& L, uint64_t Version);
  // The session's THeldLob: the value of the row's last locator when it was
  // read at Version and not changed through the locator since.
  std::shared_ptr<std::string> HeldLobValue(const TResultColumn& Column, int64_t RowId,
                                            uint64_t Version);

  TOraSessionDb& Db();
  // True when the client sent something while a call runs: a break.
  bool BreakPending();
  // After a call ended with ORA-01013 by a break: the BREAK/RESET exchange.
  void FinishBreak();
  uint32_t CallStatus() const;

  TOraServer& FServer; // owns this session
  int FFd;
  uint32_t FSessionId;
  std::atomic<bool> FShutdown{false};
  TTnsPacketParser FParser;
  bool FLong = false;
  uint32_t FSdu = 8192;
  int FFieldVersion = 13;
  bool FLoggedOn = false;
  std::string FUser;
  std::unique_ptr<TO5LogonServer> FLogon;
  std::unique_ptr<TOraSessionDb> FDb;
  // The savepoints of the session's transaction, oldest first.
  std::vector<std::pair<std::string, TOraDatabase::TMark>> FSavepoints;
  std::map<uint32_t, std::unique_ptr<TCursor>> FCursors;
  // The translations of the statements and blocks' SQL this session ran.
  TTranslationCache FTranslations;
  uint32_t FNextCursor = 1;
  std::map<uint32_t, std::unique_ptr<TLob>> FLobs;
  uint32_t FNextLob = 1;
  // The last locator of each row's long LOB value (table, column, rowid),
  // and the content version its value was read at.
  struct TRowLob {
    uint32_t Lob = 0;
    uint64_t Version = UnknownVersion;
  };
  std::map<std::tuple<std::string, std::string, int64_t>, TRowLob> FRowLobs;
  std::set<std::string> FOpenFiles;              // BFILEs open in this session, "ALIAS/name"
  std::map<uint32_t, TCursorBinds> FCursorBinds; // for the parser, by cursor id
  // The reply being built: kept from call to call, so that a fetch's reply
  // of many rows does not grow and free its buffer each time.
  TTtcWriter FReply;
  // The cursor whose next rows to encode once this call's reply is sent,
  // and how many (see WriteRows); the cursor that holds rows so encoded.
  uint32_t FAheadCursor = 0;
  uint32_t FAheadRows = 0;
  uint32_t FAheadHolder = 0;
};

} // namespace renovo::oraserver
