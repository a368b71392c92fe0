// testing/TestSQLiteProvider.h - the SQLite test provider: a provider
// registered under the registry's "SQLite" row whose lower connection opens
// the SQLite database file named by Server (or Database) and whose lower
// transaction runs BEGIN, COMMIT, ROLLBACK and savepoints on it. Linked by
// suites only (SQLite is a test dependency of the Linux tree). Its command
// prepares, binds its parameter descriptors and executes, batches included;
// its record set runs a statement and counts a result's rows (describing
// and fetching values come with the lower record set).
#pragma once

#include "access/CRConnectionPool.h"
#include "access/CRConnectionString.h"
#include "access/DBAccess.h"
#include "access/UniProvider.h"
#include "access/UniSqlFormatter.h"
#include "platform/Startup.h"
#include "rtl/Threads.h"
#include "testing/ProviderCalls.h"
#include "typemap/CRConverterManager.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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

// Binds a scalar value to marker Index: integers and floating values as
// such, anything else as UTF-8 text, or as its bytes with AsBytes. The
// SQLite result code.
int BindSQLiteScalar(sqlite3_stmt* Stmt, int Index, const Variant& Value, bool AsBytes);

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
  // TSQLiteMetaData.
  TClass GetMetaDataClass() override;
  TClass GetLoaderClass() override;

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

  // Called with every new connection (nullptr: nothing), so that a case can
  // arm faults on connections that components make themselves.
  static void SetOnCreate(std::function<void(TSQLiteConnection*)> Value);
  // The database handles the provider's connections hold open.
  static int OpenHandles();
  // The faults FailAt injected so far, process-wide.
  static int InjectedFaults();

private:
  sqlite3* FHandle = nullptr;
  int FFailAt[pcCount] = {};
  int FLoseAt[pcCount] = {};
  bool FLost = false;
};

// A cursor of the test provider (SQLite has none of its own): one statement
// prepared on a connection's database with its markers bound, whose rows a
// command that is given the cursor (SetCursor) hands to its record set.
// It is read once: its first step runs the query, the end of its rows or
// the close of the record set reading it ends it (csFetched), and it is
// not run again. The statement form "OPEN ? FOR <select>" makes one for its
// first marker's cursor descriptor, and a fetch makes one for each value of
// a column declared CURSOR (the value is the text of a select). One thread
// at a time, as its connection.
class TSQLiteCursor : public TCRCursor {
  RENOVO_CLASS(TSQLiteCursor)
public:
  TSQLiteCursor();

  // Takes Stmt, prepared on Handle and bound (finalized by the next Open,
  // Disconnect or the cursor's end): csExecuted.
  void Open(sqlite3* Handle, sqlite3_stmt* Stmt);
  // csExecuted and csFetching: rows remain to be read.
  bool CanFetch() override;
  // Finalizes the statement: csInactive.
  void Disconnect() override;
  // Resets the statement (its read of the database ends): csFetched.
  void Finish();

  sqlite3* Handle() const { return FHandle; }
  sqlite3_stmt* Statement() const { return FStmt; }
  TCursorState State() const { return FState; }
  void SetState(TCursorState Value) { FState = Value; }

protected:
  ~TSQLiteCursor() override;

private:
  sqlite3* FHandle = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  TCursorState FState = csInactive;
};

// A statement text of one or more SQLite statements. Prepared, it holds
// one SQLite statement per statement of the text; the "?" markers of all of
// them, in text order, take the descriptors of the position records (of the
// command it runs batches for, when it is a batch command), or without
// records the descriptors in order. Each execution runs the rows of its
// batch range (one row, row 0, for a plain execution): an array descriptor
// gives the row's element, any other its value.
//
// The text "OPEN ? FOR <select>" (":c" made "?") is the provider's cursor
// statement: each execution prepares the select as a new statement, binds
// its markers from the descriptors after the first, and opens the
// TSQLiteCursor of the first descriptor (dtCursor; a descriptor holding no
// object gets a new cursor) with it. A command given a cursor (SetCursor)
// runs no text: its execution steps the cursor to its first row for the
// record set to fetch.
//
// NonBlocking (code 92) runs an execution on a thread of its own: Execute
// returns at once with the command executing (Executing, cursor state
// csExecuting), and its end is handled on the main thread by a queued
// method (CheckSynchronize, or a wait that serves the queue): the cursor
// state, AfterExecute with the outcome, then an error through the
// connection's error hook and, unless the hook keeps it, to the
// application's handler. While it executes, only Executing, BreakExec,
// WaitExecuted and the hold below may be used.
// The rules of a SQLite record set: the shared converter families (copy,
// number, Variant, date, bytes, text, blob) serve every mapping, made when
// a rule first needs a converter.
class TSQLiteMapRules : public TCRMapRules {
  RENOVO_CLASS(TSQLiteMapRules)
public:
  TSQLiteMapRules();
  ~TSQLiteMapRules() override;

  TConverterManager* GetConverterManager() const override;

private:
  mutable std::unique_ptr<TConverterManager> FConverterManager;
};

class TSQLiteCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TSQLiteCommand)
  RENOVO_PROPS
public:
  TSQLiteCommand();
  // Finalizes the statements it holds (a background execution is ended
  // first).
  ~TSQLiteCommand() override;

  void Prepare() override;
  void Unprepare() override;
  bool GetPrepared() override { return FPrepared; }
  // Nothing while executing. Prepares when not prepared (and unprepares
  // after). The rows SQLite changed go to RowsAffected (code 9), the rows
  // done to ParamsProcessed, the row count of the last statement that
  // returns rows to LastRowCount.
  void Execute() override;
  // Interrupts the running statement (sqlite3_interrupt); a held execution
  // ends with SQLITE_INTERRUPT.
  void BreakExec() override;
  // Waits for a background execution and handles its end here, its error
  // raised to the caller; nothing when none runs. On the main thread.
  void WaitExecuted();
  // Fault injection: while held, an execution waits before its statements
  // run, executing, until the hold is released (from another thread, or
  // from the main thread for a background execution) or BreakExec.
  void HoldExecution(bool Value);
  // Waits up to Timeout ms until an execution is held; True when one is.
  bool WaitExecutionHeld(uint32_t Timeout);
  TCursorState GetCursorState() override { return FCursorState; }
  void SetCursorState(TCursorState Value) override { FCursorState = Value; }
  bool NeedBatchTransaction() override { return FNeedBatchTransaction; }
  bool NeedBatchSavepoint() override { return FNeedBatchSavepoint; }
  // The base's, and the batch command's changed rows become this command's.
  void InternalExecuteBatch(int Iters, int Offset) override;

  // The cursor given (one reference held), or nullptr.
  TCRCursor* GetCursor() override;
  // Holds Value, a TSQLiteCursor (nullptr: the command's own text again);
  // another class is refused as the base refuses (SOperationNotSupported).
  void SetCursor(TCRCursor* Value) override;
  // The call of a procedure the suite defined (DefineSQLiteProcedure): its
  // statement (IsStoredProcCall, code 31, on), and with NeedDescribe its
  // parameters as new descriptors. The markers of the statement take the
  // input descriptors in order; the first row of its last statement gives
  // the output descriptors their values by column name (HasOutParamValues,
  // code 29); a dtCursor output's cursor is opened over the select its
  // column's text holds. An unknown name raises ESQLiteError.
  String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;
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
  // The statement a record set describes: the given cursor's (raising
  // ESQLiteError when it is not open or belongs to another database), or
  // the last statement of the text, or nullptr.
  sqlite3_stmt* LastStatement() const;
  int RowsAffected() const { return FRowsAffected; }
  // How batches are protected (a transaction of their own, a savepoint
  // inside the caller's): as the base by default; the suites choose the
  // other forms a provider may have.
  void SetBatchProtection(bool NeedTransaction, bool NeedSavepoint) {
    FNeedBatchTransaction = NeedTransaction;
    FNeedBatchSavepoint = NeedSavepoint;
  }

protected:
  // Ends a background execution: released, interrupted and joined, its end
  // dropped.
  void BeforeDestruction() override;

private:
  friend class TSQLiteExecThread;
  // The statements of one execution; raises on failure. On the background
  // thread it touches neither the cursor state nor the executing mark.
  void ExecuteBody();
  // Waits while the execution is held; raises SQLITE_INTERRUPT after a
  // break.
  void WaitWhileHeld();
  // The end of a background execution, on the main thread: the state, the
  // after-execute callback, then an error through the error hook and, unless
  // the hook keeps it, raised.
  void FinishBackground();
  void StopBackground() noexcept;
  void FinalizeStatements();
  // Prepares the next statement of the text; False at its end.
  bool PrepareNext();
  // The descriptor of the marker with the 0-based number Marker, or nullptr.
  TParamDesc* MarkerParam(int Marker) const;
  void Bind(sqlite3_stmt* Stmt, int Index, TParamDesc* Param, int Row);
  // Output descriptors from the columns of the row Stmt stands on.
  void ReadOutputs(sqlite3_stmt* Stmt);
  // The given cursor's statement; raises when it cannot be read here.
  sqlite3_stmt* GivenCursorStatement() const;
  // An execution with a given cursor: its first row stepped to (once).
  void ExecuteGivenCursor();
  // An execution of "OPEN ? FOR <select>": Select is the text after FOR.
  void ExecuteOpenCursor(const char* Select);
  // A procedure's cursor output: its cursor opened over the select Text
  // (nullptr: null).
  void ReadCursorOutput(TParamDesc* Param, const char* Text);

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
  bool FNonBlocking = false;
  TCursorState FBodyState = csInactive;   // the state an execution ends in
  TCursorState FStateBefore = csInactive; // before a background execution
  // The background execution: its thread, its end not yet handled, and its
  // error (kept by the thread, handed over under FLock).
  TObjectPtr<TThread> FExecThread;
  bool FEndPending = false;
  std::unique_ptr<Exception> FExecError;
  bool FBodyDone = false;
  // Guards the hold and the hand-over of a background execution's end.
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FHold = false;
  bool FHeld = false;                // an execution waits in the hold
  bool FBreakHeld = false;           // BreakExec asked a held execution to end
  std::atomic<bool> FRunning{false}; // statements of an execution step
  bool FIsStoredProcCall = false;
  TSQLiteCursor* FGivenCursor = nullptr; // one reference held
  // Set by a test: the prepare describes the parameters (code 40).
  bool FParamsDescribedOnPrepare = false;
  bool FHasOutParamValues = false;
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
// pdInputOutput, pdResult) by name, a dtCursor output a cursor over the
// select its column's text holds. A later definition of the name replaces
// it; the definitions go when the provider's library stops.
void DefineSQLiteProcedure(const String& Name, std::vector<TSQLiteProcParam> Params,
                           const String& SQL);

// Columns are described from SQLite's declared types (SQLiteColumnType);
// rows come through the base's fetch loop from the statement the command
// keeps open, one sqlite3_step per record. The value of a CURSOR column is a
// new TSQLiteCursor over the select its text holds (the record holds the
// one reference; null stays null), prepared at fetch and run when read.
class TSQLiteRecordSet : public TCRRecordSet {
  RENOVO_DATA_CLASS(TSQLiteRecordSet)
public:
  TSQLiteRecordSet();
  ~TSQLiteRecordSet() override;

  TSQLiteCommand* SQLiteCommand() { return static_cast<TSQLiteCommand*>(GetCommand()); }
  // The base's; a background execution is waited for here, so that rows are
  // described and fetched on this thread.
  void ExecCommand(int Iters = 1, int Offset = 0) override;
  // Prepares an unprepared command for the time the record set is open.
  void InternalOpen(bool DisableInitFields) override;
  // Resets the open statement (and unprepares what InternalOpen prepared).
  void InternalClose() override;
  void CreateFieldDescs() override;
  // The base's flag, and sqlite3_interrupt ends a step that runs.
  void BreakFetch() override;
  // What the server would answer about tables and columns: the test says.
  void SetOnRequestFieldsInfo(TRequestFieldsInfoProc Value) {
    FOnRequestFieldsInfo = std::move(Value);
  }

protected:
  // The describe names no table: the tables and origins come from the text.
  bool ExtFieldsInfoFromServer() override;
  void RequestFieldsInfo(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) override;
  // A TSQLiteCommand that leaves its result open for fetching.
  void CreateCommand() override;
  void FetchBlock(PBlockHeader Block, bool FetchBack, int& RowsObtained) override;
  // The base's, and a cursor's reference goes.
  void FreeComplexField(void* RecBuf, TFieldDesc* Field) override;

private:
  // Class operations: cursors are shared objects too.
  static bool IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType);
  // A cursor over the select Text for a CURSOR value of Field, into Buf;
  // False when the error hook kept an error (the value stays null).
  bool PutCursorValue(TFieldDesc* Field, void* Buf, const char* Text);

  bool FOwnPrepare = false; // InternalOpen prepared the command
  TRequestFieldsInfoProc FOnRequestFieldsInfo;
};

// The record code, length and fixedness for a declared SQLite column type:
// INTEGER, INT, BIGINT as dtInt64; REAL, FLOAT, DOUBLE as dtFloat; TEXT
// and CLOB as dtWideMemo; VARCHAR(n) as dtWStr of n, CHAR(n) fixed;
// BLOB as dtBlob; MEMO as dtMemo; DATE as dtDate; DATETIME and TIMESTAMP as
// dtDateTime; BOOLEAN as dtBool; CURSOR as dtCursor; no type as dtWideMemo. A number declared
// with a precision and scale, BIGINT(19) or DECIMAL(10,2), keeps them as
// length and scale.
struct TSQLiteColumnType {
  uint16_t DataType;
  int Length;
  bool Fixed;
  int Scale;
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

// The SQLite dialect of universal SQL: function and literal templates that
// SQLite runs, and the predefined macro SQLITE (defined, empty). The tables
// are process-wide, built when the provider registers.
class TSQLiteSqlFormatter : public TUniSqlFormatter {
  RENOVO_CLASS(TSQLiteSqlFormatter)
public:
  TSQLiteSqlFormatter();
  ~TSQLiteSqlFormatter() override;
};

// The provider's connection-string keys: the base keys and the database
// file, as "Database" or "Data Source".
class TSQLiteConnectionStringBuilder : public TCRConnectionStringBuilder {
  RENOVO_CLASS(TSQLiteConnectionStringBuilder)
public:
  TSQLiteConnectionStringBuilder() = default;
  ~TSQLiteConnectionStringBuilder() override;

protected:
  void InitParams() override;
};

// The provider's pools: of TSQLiteConnection, keyed by the base parameters.
class TSQLiteConnectionPool : public TCRLocalConnectionPool {
  RENOVO_CLASS(TSQLiteConnectionPool)
public:
  using TCRLocalConnectionPool::TCRLocalConnectionPool;
  ~TSQLiteConnectionPool() override;

protected:
  TClass GetConnectionClass() override;
};

class TSQLiteConnectionPoolManager : public TCRConnectionPoolManager {
  RENOVO_CLASS(TSQLiteConnectionPoolManager)
public:
  TSQLiteConnectionPoolManager() = default;
  ~TSQLiteConnectionPoolManager() override;

protected:
  std::unique_ptr<TCRConnectionPool>
  CreateConnectionPool(const TCRConnectionParameters* Parameters) override;
};

// The provider "SQLite": one data set option, FetchAll (Boolean, the record
// set's code 12); its formatter is TSQLiteSqlFormatter.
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
  TClass GetConnectionParametersClass() const override;
  TClass GetConnectionPoolingManagerClass() const override;
  TClass GetParserClass() const override;
  TClass GetSqlFormatterClass() const override;
  // TSQLiteDataSetService.
  TDataSetServiceClass GetDataSetServiceClass() const override;
  // TSQLiteCursor for ftCursor; the base's otherwise.
  TClass GetParamObjectClass(const TParam* Param) const override;
  TSharedObject* CreateParamObject(const TParam* Param, bool IsUnicode) const override;
};

// The SQLite test provider under the "Oracle" row, for the update agent's
// run on the universal components: its connection options are the six the
// agent sets (Direct, CharLength, Charset, DateFormat, DateLanguage,
// ConnectionTimeout), and its data sets take CommandTimeout beside FetchAll;
// those seven are accepted and recorded in DeliveredOptions instead of
// reaching SQLite.
class TSQLiteAsOracleUniProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TSQLiteAsOracleUniProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  ~TSQLiteAsOracleUniProvider() override;

  static String GetProviderName();
  void CreateConnectionOptions() override;
  void CreateDataSetOptions() override;

  // "<option>=<value>" for each delivery to a lower connection, in order.
  static inline std::vector<String> DeliveredOptions;
};

// Registers the provider at start (after the access layer) and unregisters
// it at stop.
extern const TLibraryDesc TestSQLiteLibrary;

} // namespace renovo
