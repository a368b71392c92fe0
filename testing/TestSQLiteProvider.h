// testing/TestSQLiteProvider.h - the SQLite test provider: a provider
// registered under the registry's "SQLite" row whose lower connection opens
// the SQLite database file named by Server (or Database) and whose lower
// transaction runs BEGIN, COMMIT, ROLLBACK and savepoints on it. Linked by
// suites only (SQLite is a test dependency of the Linux tree). Its command
// prepares, binds its parameter descriptors and executes, batches included;
// its record set runs a statement and counts a result's rows (describing
// and fetching values come with the lower record set).
#pragma once

#include "access/DBAccess.h"
#include "access/UniProvider.h"
#include "platform/Startup.h"
#include "testing/ProviderFixture.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace renovo {

class TEvent;

// An error SQLite reported: its result code and message.
// SQLITE_CANTOPEN and SQLITE_NOTADB mean the connection is lost.
class ESQLiteError : public EDAError {
  RENOVO_EXCEPTION(ESQLiteError, EDAError)
public:
  bool IsFatalError() const override;
};

// One SQLite database connection. Errors of its statements go through the
// failover hook (DoError) before they are raised.
class TSQLiteConnection : public TCRConnection {
  RENOVO_CLASS(TSQLiteConnection)
  RENOVO_PROPS
public:
  TSQLiteConnection();
  // Closes a handle it opened, silently.
  ~TSQLiteConnection() override;

  void Connect(const String& ConnectString) override;
  void Disconnect() override;
  void Ping() override;
  // Shares Source's database handle; disconnecting leaves it to Source.
  void AssignConnect(TCRConnection* Source) override;
  bool CheckIsValid() override;
  String GetServerVersion() override;
  String GetServerVersionFull() override;
  String GetClientVersion() override;
  TCRCommandClass GetCommandClass() override;
  TClass GetRecordSetClass() override;
  TClass GetTransactionClass() override;

  sqlite3* Handle() const { return FHandle; }
  // Raises ESQLiteError for a result code that is an error, after the
  // failover hook had its say; returns Code otherwise.
  int Check(int Code);

  // Fault injection (what only this provider can show): the Nth call of
  // Kind from now on (1: the next one) raises ESQLiteError SQLITE_IOERR;
  // 0 injects nothing. A fetch call is one fetch step, failing after its
  // first record was filled.
  void FailAt(TProviderCall Kind, int N) { FFailAt[Kind] = N; }
  // The Nth call of Kind from now on closes the handle and raises a lost
  // connection (SQLITE_CANTOPEN), as does every later call until Disconnect.
  void LoseConnectionAt(TProviderCall Kind, int N) { FLoseAt[Kind] = N; }
  // Counts a call of Kind and raises when it is the chosen one, after the
  // failover hook (DoError) had the error.
  void InjectFault(TProviderCall Kind);

private:
  sqlite3* FHandle = nullptr;
  int FFailAt[pcCount] = {};
  int FLoseAt[pcCount] = {};
  bool FLost = false;
};

// A statement text of one or more SQLite statements. Prepared, it holds
// one SQLite statement per statement of the text; the "?" markers of all of
// them, in text order, take the descriptors of the position records (of the
// command it runs batches for, when it is a batch command), or without
// records the descriptors in order. Each execution runs the rows of its
// batch range (one row, row 0, for a plain execution): an array descriptor
// gives the row's element, any other its value.
class TSQLiteCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TSQLiteCommand)
  RENOVO_PROPS
public:
  TSQLiteCommand();
  // Finalizes the statements it holds.
  ~TSQLiteCommand() override;

  void Prepare() override;
  void Unprepare() override;
  bool GetPrepared() override { return FPrepared; }
  // Prepares when not prepared (and unprepares after). The rows SQLite
  // changed go to RowsAffected (code 9), the rows done to ParamsProcessed,
  // the row count of the last statement that returns rows to LastRowCount.
  void Execute() override;
  TCursorState GetCursorState() override { return FCursorState; }
  void SetCursorState(TCursorState Value) override { FCursorState = Value; }
  bool NeedBatchTransaction() override { return FNeedBatchTransaction; }
  bool NeedBatchSavepoint() override { return FNeedBatchSavepoint; }
  // The base's, and the batch command's changed rows become this command's.
  void InternalExecuteBatch(int Iters, int Offset) override;

  // The call of a procedure the suite defined (DefineSQLiteProcedure): its
  // statement (IsStoredProcCall, code 31, on), and with NeedDescribe its
  // parameters as new descriptors. The markers of the statement take the
  // input descriptors in order; the first row of its last statement gives
  // the output descriptors their values by column name (HasOutParamValues,
  // code 29). An unknown name raises ESQLiteError.
  String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;
  // With NonBlocking (code 92) on, an execution runs on a thread of its own:
  // Execute returns at once with Executing True, and the end (the read-back
  // of parameters, AfterExecute, then the execution's error if any) comes on
  // the main thread through its message queue. With Event given, such an
  // execution waits for it before it starts (nullptr: none).
  void HoldExecutions(TEvent* Event) { FHold = Event; }

  int LastRowCount() const { return FLastRowCount; }
  // With it on, an execution leaves the last statement that returns rows
  // open on its first row (cursor state csExecuted) for a record set to
  // fetch through CursorRow and CursorStep.
  void SetOpenCursor(bool Value) { FOpenCursor = Value; }
  // Fault injection: every execution reports Value rows affected (-1: the
  // rows SQLite changed).
  void ForceRowsAffected(int Value) { FForcedRowsAffected = Value; }
  // The open statement on a row, or nullptr when its rows are done.
  sqlite3_stmt* CursorRow() const { return FCursorRow ? FCursor : nullptr; }
  // The next row of the open statement; at its end (or on an error) the
  // statement is reset and CursorRow answers nullptr.
  void CursorStep();
  // Resets the open statement.
  void CloseCursor();
  // The last statement of the text, or nullptr.
  sqlite3_stmt* LastStatement() const { return FStatements.empty() ? nullptr : FStatements.back(); }
  int RowsAffected() const { return FRowsAffected; }
  // How batches are protected (a transaction of their own, a savepoint
  // inside the caller's): as the base by default; the suites choose the
  // other forms a provider may have.
  void SetBatchProtection(bool NeedTransaction, bool NeedSavepoint) {
    FNeedBatchTransaction = NeedTransaction;
    FNeedBatchSavepoint = NeedSavepoint;
  }

private:
  void FinalizeStatements();
  // Prepares the next statement of the text; False at its end.
  bool PrepareNext();
  // The descriptor of the marker with the 0-based number Marker, or nullptr.
  TParamDesc* MarkerParam(int Marker) const;
  void Bind(sqlite3_stmt* Stmt, int Index, TParamDesc* Param, int Row);
  // The statements of one execution, without its callbacks.
  void RunStatements();
  // Output descriptors from the columns of the row Stmt stands on.
  void ReadOutputs(sqlite3_stmt* Stmt);
  // The end of a non-blocking execution, on the main thread.
  void FinishInBackground(std::exception_ptr Error);

  std::vector<sqlite3_stmt*> FStatements;
  sqlite3* FStatementsHandle = nullptr; // the database the statements belong to
  std::string FText;                    // FSQL in UTF-8 while statements are made
  size_t FTail = 0;                     // the bytes of FText prepared so far
  bool FPrepared = false;
  TCursorState FCursorState = csInactive;
  int FLastRowCount = 0;
  int FRowsAffected = 0;
  bool FOpenCursor = false;
  int FForcedRowsAffected = -1;
  sqlite3_stmt* FCursor = nullptr; // the statement a record set fetches from
  bool FCursorRow = false;         // it stands on a row
  bool FNeedBatchTransaction = true;
  bool FNeedBatchSavepoint = false;
  bool FIsStoredProcCall = false;
  bool FHasOutParamValues = false;
  bool FNonBlocking = false;
  TEvent* FHold = nullptr; // the suite's; not owned
  std::thread FWorker;     // a non-blocking execution
  // Cleared when the command goes, so that an end still queued does nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// A parameter of a procedure the suite defines.
struct TSQLiteProcParam {
  String Name;
  TParamDirection Direction;
  uint16_t DataType;
};
// Defines the procedure Name for every SQLite command (SQLite has none):
// SQL's "?" markers take the input parameters (pdInput, pdInputOutput) in
// order; the columns of its first row give the output parameters (pdOutput,
// pdInputOutput, pdResult) by name. A later definition of the name replaces
// it; the definitions go when the provider's library stops.
void DefineSQLiteProcedure(const String& Name, std::vector<TSQLiteProcParam> Params,
                           const String& SQL);

// Columns are described from SQLite's declared types (SQLiteColumnType);
// rows come through the base's fetch loop from the statement the command
// keeps open, one sqlite3_step per record.
class TSQLiteRecordSet : public TCRRecordSet {
  RENOVO_DATA_CLASS(TSQLiteRecordSet)
public:
  TSQLiteRecordSet();
  ~TSQLiteRecordSet() override;

  TCRCommand* GetCommand() const override { return FCommand.get(); }
  // Prepares an unprepared command for the time the record set is open.
  void InternalOpen(bool DisableInitFields) override;
  // Resets the open statement (and unprepares what InternalOpen prepared).
  void InternalClose() override;
  void CreateFieldDescs() override;
  // The base's flag, and sqlite3_interrupt ends a step that runs.
  void BreakFetch() override;

protected:
  void FetchBlock(PBlockHeader Block, bool FetchBack, int& RowsObtained) override;

private:
  TObjectPtr<TSQLiteCommand> FCommand;
  bool FOwnPrepare = false; // InternalOpen prepared the command
};

// The record code, length and fixedness for a declared SQLite column type:
// INTEGER, INT, BIGINT as dtInt64; REAL, FLOAT, DOUBLE as dtFloat; TEXT
// and CLOB as dtWideMemo; VARCHAR(n) as dtWStr of n, CHAR(n) fixed;
// BLOB as dtBlob; MEMO as dtMemo; DATE as dtDate; DATETIME and TIMESTAMP as
// dtDateTime; BOOLEAN as dtBool; no type as dtWideMemo.
struct TSQLiteColumnType {
  uint16_t DataType;
  int Length;
  bool Fixed;
};
TSQLiteColumnType SQLiteColumnType(const char* DeclaredType);

// BEGIN, COMMIT, ROLLBACK and SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO
// SAVEPOINT on each connection it spans (savepoint names quoted as the
// dialect needs). An error goes to the error hook, which may keep it from
// being raised.
class TSQLiteTransaction : public TCRTransaction {
  RENOVO_CLASS(TSQLiteTransaction)
public:
  TSQLiteTransaction();
  ~TSQLiteTransaction() override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;

private:
  // Runs Statement, followed by Name (quoted as each connection's dialect
  // needs) when given, on every connection.
  void RunOnConnections(const String& Statement, const String* Name = nullptr);
};

// The provider "SQLite": no options of its own.
class TSQLiteUniProvider : public TUniProvider {
  RENOVO_CLASS(TSQLiteUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TSQLiteUniProvider() override;

  static String GetProviderName();
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
  TClass GetConnectionClass() const override;
  TClass GetParserClass() const override;
};

// Registers the provider at start (after the access layer) and unregisters
// it at stop.
extern const TLibraryDesc TestSQLiteLibrary;

} // namespace renovo
