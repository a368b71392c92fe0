// testing/oraserver/OraDatabase.h - one session's connection to the SQLite
// file that holds the test server's tables, with Oracle-style transactions
// and SQLite errors turned into ORA- errors.
#pragma once

#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace renovo::oraserver {

// A bind that DUMP shows (DUMP(:b)) goes to SQLite as a blob of this marker
// and the text DUMP gives for the bind's own type and bytes.
constexpr char DumpedMarker[] = "\0D";
constexpr size_t DumpedMarkerSize = 2;

// A RAW or BLOB value whose bytes would read as one of the markers above (or
// as this one) is kept behind this marker, so that no stored bytes pass for
// a dumped bind; reading the value takes it off (StoredBlob, BlobBytes).
constexpr char BlobMarker[] = "\0R";
constexpr size_t BlobMarkerSize = 2;

// A value as the server handles it. NUMBERs are integers (up to 18 digits)
// or decimals (their text), BINARY_DOUBLE and BINARY_FLOAT values doubles;
// inside SQLite all of them are marked text (see ValueMark in OraDecimal.h),
// which binds and results make of them and reading takes back.
struct TSqlValue {
  // vkDecimal: Bytes holds the number's text.
  enum TKind : uint8_t { vkNull, vkInteger, vkReal, vkText, vkBlob, vkDecimal };
  TKind Kind = vkNull;
  int64_t Int = 0;
  double Real = 0;
  std::string Bytes; // text (UTF-8) or blob bytes
  // In the form SQLite keeps it (see Raw): bound as it is.
  bool IsRaw = false;

  static TSqlValue Null() { return {}; }
  static TSqlValue Integer(int64_t V) {
    TSqlValue R;
    R.Kind = vkInteger;
    R.Int = V;
    return R;
  }
  static TSqlValue FromReal(double V) {
    TSqlValue R;
    R.Kind = vkReal;
    R.Real = V;
    return R;
  }
  static TSqlValue Text(std::string V) {
    TSqlValue R;
    R.Kind = vkText;
    R.Bytes = std::move(V);
    return R;
  }
  static TSqlValue Blob(std::string V) {
    TSqlValue R;
    R.Kind = vkBlob;
    R.Bytes = std::move(V);
    return R;
  }
  // A blob that already is in the form SQLite keeps (a marker and what it
  // marks): stored as it is.
  static TSqlValue Marked(std::string V) {
    TSqlValue R = Blob(std::move(V));
    R.IsRaw = true;
    return R;
  }
  // SQLite's own integer: a rowid, a value of the server's own tables.
  static TSqlValue RowId(int64_t V) {
    TSqlValue R = Integer(V);
    R.IsRaw = true;
    return R;
  }
  static TSqlValue Decimal(std::string Text) {
    TSqlValue R;
    R.Kind = vkDecimal;
    R.Bytes = std::move(Text);
    return R;
  }
  bool IsNull() const { return Kind == vkNull; }
  // The value as text: numbers in their shortest exact form, blobs as bytes.
  std::string AsText() const;
};

struct TResultColumn {
  std::string Name;
  std::string DeclType; // as written in CREATE TABLE; empty for expressions
  std::string Table;    // origin table, empty for expressions
  std::string Column;   // origin column
  bool NotNull = false; // the origin column is declared NOT NULL (or is a primary key)
};

// A query's rows, read completely when it runs.
struct TResultSet {
  std::vector<TResultColumn> Columns;
  std::vector<std::vector<TSqlValue>> Rows;
  // The rowid of each row in the one table all columns come from, when the
  // query reads a single table; empty otherwise.
  std::vector<int64_t> RowIds;
  // The database's content version the rows were read at (see
  // TOraDatabase::ContentVersion); UnknownVersion when it moved meanwhile.
  uint64_t Version = 0;
  // Long BLOB values the caller said it holds already (see THeldLob), by
  // row and column: their cells in Rows are BLOBs without bytes.
  std::map<std::pair<size_t, size_t>, std::shared_ptr<std::string>> Held;
};

// The bytes of a long BLOB the caller holds already: of Column's origin
// table and column in the row RowId, as read at content version Version;
// null when it holds none. A query that reads such a cell at that version
// does not copy its bytes again.
using THeldLob = std::function<std::shared_ptr<std::string>(const TResultColumn& Column,
                                                            int64_t RowId, uint64_t Version)>;

// BLOB values of at least this many bytes are worth sharing between the
// statements that read them rather than copied for each.
constexpr size_t LongLobValue = 64 * 1024;

// Takes the held value of a cell out of R: null when the cell has its bytes.
std::shared_ptr<std::string> TakeHeld(TResultSet& R, size_t Row, size_t Col);

// No content version: the rows must be compared to be known equal.
constexpr uint64_t UnknownVersion = 0;

// The test server's tables: one SQLite connection shared by all sessions,
// used by one call at a time.
//
// Oracle lets sessions change different rows at once, each seeing its own
// uncommitted changes and no one else's; SQLite has one writer per file. So
// every session's changes go straight into one SQLite transaction, which is
// committed to the file only with the changes of the committing session: the
// row images SQLite's pre-update hook reports are kept per session, other
// sessions' changes are undone for the commit and redone after it, and for a
// query of a session while others have changes. A row another session has
// changed is locked: a statement touching it is rolled back and runs again
// once the owner commits or rolls back, as Oracle's waits. Without sessions
// (Query, Execute, ExecuteScript) the connection is used directly by one
// thread: the start-up script and tests.
class TOraSignals;

class TOraDatabase {
public:
  // Opens Path (created when missing). BaseDir resolves relative names of
  // the readfile() SQL function; Oracle's HEXTORAW and RAWTOHEX are there too.
  TOraDatabase(const std::string& Path, const std::string& BaseDir);
  ~TOraDatabase();
  TOraDatabase(const TOraDatabase&) = delete;
  TOraDatabase& operator=(const TOraDatabase&) = delete;

  // Runs a query. With WantRowIds the query is first tried with the table's
  // rowid added (see AddRowIdColumn). DescribeOnly: the statement is
  // prepared (its errors raised) and its columns described, without binds
  // and rows. Throws EOraReply.
  // Held: asked for the long BLOB cells of each row read with its rowid.
  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds, bool WantRowIds,
                   bool DescribeOnly = false, const THeldLob* Held = nullptr);
  // Moves on with every statement that may change the content (any one but
  // a read-only query; a ROLLBACK too, which changes rows while counting
  // none): two reads at one version saw the same bytes, whichever session
  // ran the statements in between.
  uint64_t ContentVersion() const { return FContentVersion.load(std::memory_order_relaxed); }
  // Runs any other statement; returns the rows it changed, and the rows of
  // its RETURNING clause in Returned when given.
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                  TResultSet* Returned = nullptr);
  // Runs statements without binds (set-up scripts).
  void ExecuteScript(const std::string& Sql);
  // True while the database holds no table, index or view.
  bool IsEmpty();
  // The columns of a table or view (Table as SQLite names it, any case).
  std::vector<TTableColumn> TableColumns(const std::string& Table);
  // Moves on with every statement that may change the schema (any CREATE,
  // DROP or ALTER of a table, index, view or trigger, an ATTACH or DETACH, a
  // ROLLBACK), as SQLite prepares it: what was worked out from the schema
  // (a translation, a prepared statement) holds while it stays.
  uint64_t SchemaGeneration() const { return FSchemaGeneration.load(std::memory_order_relaxed); }
  // Prepared statements of this connection, reset, by their text: a
  // statement run again is not parsed again. Take gives one (marked busy in
  // the cache while it runs; nullptr when none is kept) and its place in the
  // cache, Keep puts it back (or finalizes it): at that place while the
  // cache still holds it, without the text being looked up again.
  struct TKeptPlace {
    void* Entry = nullptr;   // the cache's entry of the statement
    uint64_t Drops = 0;      // the cache's drops when it was taken
    bool ReadsClock = false; // its text reads the clock table (see SetClock)
  };
  void* TakeStatement(const std::string& Sql, TKeptPlace& Place);
  void KeepStatement(const std::string& Sql, void* Stmt, uint64_t Generation,
                     const TKeptPlace& Place);
  // TableColumns as the translation takes it.
  TColumnLookup ColumnLookup() {
    return [this](const std::string& Table) { return TableColumns(Table); };
  }

  // What a session's calls need. Interrupted is asked now and then while a
  // statement runs or waits for a row; true ends the call with ORA-01013.
  struct TCall {
    uint32_t Session = 0;
    std::string User; // upper case, for error texts
    std::function<bool()> Interrupted;
    THeldLob HeldLob; // for the rows of its queries (see Query); may be empty
    // Told when the call starts waiting for another session's transaction
    // (a row or key it holds); may be empty.
    std::function<void()> Waiting;
  };
  TResultSet SessionQuery(const TCall& Call, const std::string& Sql,
                          const std::vector<TSqlValue>& Binds, bool WantRowIds);
  // Query's DescribeOnly for any statement: its errors and its columns.
  TResultSet SessionDescribe(const TCall& Call, const std::string& Sql);
  // LastRowId: the rowid of the last row the statement changed (0: none).
  int64_t SessionExecute(const TCall& Call, const std::string& Sql,
                         const std::vector<TSqlValue>& Binds, TResultSet* Returned,
                         int64_t* LastRowId = nullptr);
  // DDL commits the session's transaction first and is committed at once.
  void SessionDdl(const TCall& Call, const std::string& Sql);
  // SELECT ... FOR UPDATE: runs the query and locks its rows (of the one
  // table it reads) for the session's transaction, waiting for other
  // sessions' locks and reading the rows again after a wait: Wait seconds
  // at most (-1: without bound), ORA-00054 at once for 0 (NOWAIT) and
  // ORA-30006 once they passed; SkipLocked: the rows others lock are left
  // out of the result instead.
  TResultSet SessionLockQuery(const TCall& Call, const std::string& Sql,
                              const std::vector<TSqlValue>& Binds, int Wait, bool SkipLocked);
  // A point in a session's transaction, and the changes after it undone:
  // a call that fails takes back its own changes, as Oracle's statements
  // (an anonymous block among them) are atomic.
  struct TMark {
    uint64_t Ended = 0;
    size_t Changes = 0;
    size_t Locks = 0; // rows locked by SELECT ... FOR UPDATE
  };
  TMark SessionMark(uint32_t Session);
  void SessionUndoTo(uint32_t Session, const TMark& Mark);
  // ORA-02091 when the commit fails: the transaction is rolled back then.
  void SessionCommit(const TCall& Call);
  void SessionRollback(uint32_t Session);
  bool SessionInTransaction(uint32_t Session);
  // SET TRANSACTION: opens the session's transaction, which must have no
  // changes yet (ORA-01453), in Mode. A READ ONLY or SERIALIZABLE one
  // queries the rows as they were committed when it began (and its own
  // changes); READ ONLY refuses changes (ORA-01456), SERIALIZABLE a change
  // of a row another transaction committed since (ORA-08177).
  enum TTransactionMode : uint8_t { tmReadWrite, tmReadOnly, tmSerializable };
  void SessionSetTransaction(uint32_t Session, TTransactionMode Mode);
  // DBMS_TRANSACTION.LOCAL_TRANSACTION_ID for the session of the call
  // running now: "session.transaction.0" while a transaction is open, else
  // empty; Start opens one when none is.
  std::string LocalTransactionId(bool Start);
  // True when the call running now is to stop (see TCall::Interrupted).
  bool Interrupted() const { return FInterrupted && *FInterrupted && (*FInterrupted)(); }
  // The user of the call running now.
  const std::string& CurrentUser() const { return FCurrentUser; }
  uint32_t CurrentSession() const { return FCurrentSession; }
  // The service the server offers first (SYS_CONTEXT's DB_NAME).
  const std::string& ServiceName() const { return FServiceName; }
  void SetServiceName(std::string Name) { FServiceName = std::move(Name); }
  // NLS parameters of the current session: those it set by ALTER SESSION
  // (SessionNls, empty when not set), or the server's (Nls).
  std::string SessionNls(const std::string& Name) const;
  std::string Nls(const std::string& Name) const;
  // Nls of a session, outside its calls.
  std::string NlsOf(uint32_t Session, const std::string& Name);
  void SetSessionNls(uint32_t Session, const std::string& Name, const std::string& Value);
  // Forgets what a session left behind (its NLS parameters, CURRVALs).
  void SessionEnded(uint32_t Session);
  // The texts of the cursors a session holds open (V$OPEN_CURSOR): List
  // is asked on the session's own calls.
  void SetSessionCursors(uint32_t Session, std::function<std::vector<std::string>()> List);
  // The count of temporary LOBs a session holds (V$TEMPORARY_LOBS), asked on
  // its own calls.
  void SetSessionTemporaryLobs(uint32_t Session, std::function<int64_t()> Count);
  int64_t SessionTemporaryLobs() const;
  // Text I of the current session's open cursors; false past the last.
  bool SessionCursorText(size_t I, std::string& Text) const;

  // Makes Name (upper case) an SQL function of the connection that runs Fn.
  using TSqlFunction = std::function<TSqlValue(const std::vector<TSqlValue>& Args)>;
  void AddFunction(const std::string& Name, TSqlFunction Fn);

  // NEXTVAL and CURRVAL of a sequence (by its name in the sequence table)
  // for the current session. Sequences count outside transactions, as
  // Oracle's, and start again with the server. Throw EOraReply.
  int64_t NextValue(const std::string& Name);
  int64_t CurrentValue(const std::string& Name);

  // One row's images before and after a change. Complete here: the
  // database keeps a list of them between statements (FCaptured).
  struct TChange {
    std::string Table;
    bool HasOld = false, HasNew = false;
    int64_t OldRowId = 0, NewRowId = 0;
    // The old image (when HasOld), then the new one (when HasNew), of one
    // value per column each: one block for both.
    std::vector<TSqlValue> Images;
    std::span<const TSqlValue> Old() const { return {Images.data(), HasOld ? Columns() : 0}; }
    std::span<const TSqlValue> New() const {
      return {Images.data() + (HasOld ? Columns() : 0), HasNew ? Columns() : 0};
    }

  private:
    size_t Columns() const { return Images.size() / (HasOld && HasNew ? 2 : 1); }
  };
  struct TSessionChanges;

  // DBMS_ALERT and DBMS_PIPE of the sessions: alerts a session signalled
  // are delivered by its commit and dropped by its rollback.
  TOraSignals& Signals() { return *FSignals; }

  // The error of a comparison Oracle refuses (text that is no number beside
  // a number, ORA-01722): the collations that compare the columns cannot
  // raise it, so they leave it here and the statement raises it once its
  // step returns. The first of a statement stays.
  struct TCompareError {
    int Number = 0;
    std::string Text;
  };
  void SetCompareError(int Number, const std::string& Text) {
    if (FCompareError.Number == 0)
      FCompareError = {Number, Text};
  }
  bool HasCompareError() const { return FCompareError.Number != 0; }
  TCompareError TakeCompareError() { return std::exchange(FCompareError, {}); }
  void RestoreCompareError(TCompareError E) { FCompareError = std::move(E); }

  // The ORA-02291 or ORA-02292 of the foreign key Stmt broke, Stmt having
  // just failed with SQLite's word that one was (not which): Stmt runs again
  // with every key checked only at the transaction's end, the rows that then
  // break one are read, and that run is undone, the sequences it advanced
  // put back. Empty when it finds none.
  std::string ForeignKeyError(sqlite3_stmt* Stmt, const std::string& User);

private:
  // Sets the clock table to the current time when Sql reads it.
  void SetClockIfRead(const std::string& Sql);
  void SetClock();
  void Exec(const std::string& Sql);
  // Runs a statement without binds or rows kept prepared in Stmt (prepared
  // from Sql when null).
  void ExecKept(sqlite3_stmt*& Stmt, const std::string& Sql);
  void BeginIfIdle();
  void CommitIfIdle();
  bool OthersHaveChanges(uint32_t Session);
  void Undo(const std::vector<TChange>& Changes);
  void Redo(const std::vector<TChange>& Changes);
  void UndoOthers(uint32_t Session);
  TResultSet QueryAsSeenBy(const TCall& Call, const std::string& Sql,
                           const std::vector<TSqlValue>& Binds, bool WantRowIds);
  // Waits (the lock released meanwhile) until Owner's transaction ends;
  // ORA-00060 when Owner waits, directly or not, for this session;
  // ORA-30006 when it has not ended by Until.
  void WaitFor(
      const TCall& Call, uint32_t Owner, std::unique_lock<std::mutex>& Guard,
      std::chrono::steady_clock::time_point Until = std::chrono::steady_clock::time_point::max());
  // A session's transaction is over: its locks and others' waits for it go.
  void EndTransaction(uint32_t Session);
  // Session holds no row any more; holds the rows change C changed.
  void ReleaseRows(uint32_t Session);
  void HoldRows(uint32_t Session, const TChange& C);
  // The session other than Session that changed or locked row RowId of
  // Table; 0 when none did.
  uint32_t OtherOwner(const std::string& Table, int64_t RowId, uint32_t Session) const;
  void RedoOthers(uint32_t Session);
  // Uniqueness between the uncommitted changes of sessions: a statement
  // that puts in place a key another session's change took away or put in
  // place itself waits for that session, as Oracle's.
  const std::vector<std::vector<int>>& UniqueKeys(const std::string& Table);
  bool MovesKey(const TChange& C, bool Old);
  bool CompetesForKey(uint32_t Owner, const std::string* Sql, const std::vector<TSqlValue>* Binds);
  uint32_t FreedKeyHolder(uint32_t Session, const std::vector<TChange>& Mine);
  uint32_t TakenKeyHolder(uint32_t Session, const std::string& Sql,
                          const std::vector<TSqlValue>& Binds);
  void CommitOnly(const TCall& Call);
  void AbortStatement(const char* Name);
  static void PreUpdate(void* Self, sqlite3* Db, int Op, const char* DbName, const char* Table,
                        long long OldRowId, long long NewRowId);
  static int Progress(void* Self);
  static int StatementStarts(unsigned Event, void* Self, void* Stmt, void* Unused);
  static int Authorize(void* Self, int Action, const char* A, const char* B, const char* C,
                       const char* D);
  void DropKeptStatements();

  sqlite3* FDb = nullptr;
  std::unique_ptr<std::string> FBaseDir; // passed to readfile() as user data
  std::mutex FLock;                      // one session call at a time
  std::condition_variable FReleased;     // a session's row locks went away
  bool FInTransaction = false;           // SQLite's transaction is open
  std::vector<TChange>* FCapture = nullptr;
  // The row changes of the statement SessionExecute runs: kept between
  // statements, so that its room is not taken again for each.
  std::vector<TChange> FCaptured;
  // The savepoint around each statement a session runs, prepared once (see
  // ExecKept).
  sqlite3_stmt* FStatementBegin = nullptr;
  sqlite3_stmt* FStatementEnd = nullptr;
  const std::function<bool()>* FInterrupted = nullptr;
  std::string FCurrentUser = "SYS";
  uint32_t FCurrentSession = 0;
  // Makes Session the current one, its decimal character this thread's
  // (see SetSessionDecimal).
  void EnterSession(uint32_t Session);
  std::string FServiceName = "ORCLPDB1";
  struct TSequence {
    int64_t RowId = 0;
    int64_t Next = 0;
  };
  std::map<std::string, TSequence> FSequences;
  std::map<std::pair<uint32_t, std::string>, int64_t> FCurrentValues;
  std::map<std::string, std::unique_ptr<TSqlFunction>> FFunctions;
  std::map<std::pair<uint32_t, std::string>, std::string> FNls;
  std::map<uint32_t, std::function<std::vector<std::string>()>> FCursorLists;
  std::map<uint32_t, std::function<int64_t()>> FTemporaryLobs;
  std::map<uint32_t, std::unique_ptr<TSessionChanges>> FChanges;
  // The session that changed or locked each row: by table, then rowid.
  std::map<std::string, std::unordered_map<int64_t, uint32_t>> FRowOwner;
  std::map<uint32_t, uint32_t> FWaitsFor; // session -> the session whose row it waits for
  std::map<uint32_t, uint64_t> FEnded;    // session -> transactions it ended
  std::set<uint32_t> FOpened;             // sessions whose transaction was opened before any change
  // The transactions begun READ ONLY or SERIALIZABLE: their mode and the
  // commits counted when they began; the changes of the commits since the
  // oldest of them began, each with its count (see CommitOnly).
  struct TSnapshot {
    TTransactionMode Mode = tmReadWrite;
    uint64_t Commits = 0;
  };
  std::map<uint32_t, TSnapshot> FSnapshots;
  struct TCommitted {
    uint64_t Commit = 0;
    std::vector<TChange> Changes;
  };
  std::vector<TCommitted> FCommitted;
  uint64_t FCommits = 0;
  // Whether a change of Changes finds a row a commit changed after the
  // snapshot of Session.
  bool ChangedSince(uint32_t Session, const std::vector<TChange>& Changes) const;
  // UniqueKeys of each table, read at schema generation FUniqueKeysGeneration.
  std::map<std::string, std::vector<std::vector<int>>> FUniqueKeys;
  uint64_t FUniqueKeysGeneration = 0;
  std::unique_ptr<TOraSignals> FSignals;
  std::atomic<uint64_t> FContentVersion{UnknownVersion + 1};
  TCompareError FCompareError;
  std::atomic<uint64_t> FSchemaGeneration{1};
  // TakeStatement's cache: the statements and the generation they were
  // prepared at (all of it dropped when the generation moves on). A
  // statement taken stays in its place, marked busy until kept again: the
  // statements of every call are taken and kept, and the place is not made
  // again each time.
  struct TKeptStatement {
    void* Stmt = nullptr;
    bool Busy = false;
    bool ReadsClock = false; // see TKeptPlace
  };
  std::unordered_map<std::string, TKeptStatement> FKept;
  uint64_t FKeptGeneration = 1;
  uint64_t FKeptDrops = 0; // times FKept was emptied (see TKeptPlace)
};

// One session's handle on the shared database, with Oracle's transaction
// calls.
class TOraSessionDb {
  // Runs Body, and again each time the resolver made the function an
  // ORA-00904 names (a statement may name several).
  template <typename F>
  std::invoke_result_t<F> WithFunctions(F Body) {
    for (int Resolved = 0;; ++Resolved) {
      try {
        return Body();
      } catch (const EOraReply& E) {
        const std::string Text = E.Text();
        const size_t Open = Text.find('"');
        const size_t Close = Open == std::string::npos ? Open : Text.find('"', Open + 1);
        if (Resolved == 16 || E.Number() != 904 || !FResolver || Close == std::string::npos ||
            !FResolver(Text.substr(Open + 1, Close - Open - 1)))
          throw;
      }
    }
  }

public:
  TOraSessionDb(TOraDatabase& Db, uint32_t Session, std::string User,
                std::function<bool()> Interrupted)
      : FDb(Db), FCall{Session, std::move(User), std::move(Interrupted), {}, {}} {}
  ~TOraSessionDb();
  TOraSessionDb(const TOraSessionDb&) = delete;
  TOraSessionDb& operator=(const TOraSessionDb&) = delete;

  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds, bool WantRowIds) {
    return WithFunctions([&] { return FDb.SessionQuery(FCall, Sql, Binds, WantRowIds); });
  }
  TResultSet Describe(const std::string& Sql) {
    return WithFunctions([&] { return FDb.SessionDescribe(FCall, Sql); });
  }
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                  TResultSet* Returned = nullptr) {
    return WithFunctions(
        [&] { return FDb.SessionExecute(FCall, Sql, Binds, Returned, &FLastRowId); });
  }
  // The rowid of the last row the last Execute changed (0: none).
  int64_t LastRowId() const { return FLastRowId; }
  // Asked for a name SQLite knows no function of (ORA-00904): true when it
  // made one (a stored function), and the statement is run again.
  void SetFunctionResolver(std::function<bool(const std::string& Name)> Resolver) {
    FResolver = std::move(Resolver);
  }
  // Asked for the long BLOB cells of the rows its queries read (see
  // TOraDatabase::Query).
  void SetHeldLob(THeldLob Held) { FCall.HeldLob = std::move(Held); }
  void SetWaiting(std::function<void()> Waiting) { FCall.Waiting = std::move(Waiting); }
  void ExecuteDdl(const std::string& Sql) { FDb.SessionDdl(FCall, Sql); }
  TResultSet LockQuery(const std::string& Sql, const std::vector<TSqlValue>& Binds, int Wait,
                       bool SkipLocked) {
    return WithFunctions([&] { return FDb.SessionLockQuery(FCall, Sql, Binds, Wait, SkipLocked); });
  }
  void SetNls(const std::string& Name, const std::string& Value) {
    FDb.SetSessionNls(FCall.Session, Name, Value);
  }
  std::string Nls(const std::string& Name) { return FDb.NlsOf(FCall.Session, Name); }
  void Commit() { FDb.SessionCommit(FCall); }
  TOraDatabase::TMark Mark() { return FDb.SessionMark(FCall.Session); }
  void UndoTo(const TOraDatabase::TMark& Mark) { FDb.SessionUndoTo(FCall.Session, Mark); }
  void Rollback() { FDb.SessionRollback(FCall.Session); }
  uint32_t Session() const { return FCall.Session; }
  TOraDatabase& Database() { return FDb; }
  bool InTransaction() const { return FDb.SessionInTransaction(FCall.Session); }
  void SetTransaction(TOraDatabase::TTransactionMode Mode) {
    FDb.SessionSetTransaction(FCall.Session, Mode);
  }
  void WriteLob(const std::string& Table, const std::string& Column, int64_t RowId,
                const TSqlValue& Value);

private:
  TOraDatabase& FDb;
  TOraDatabase::TCall FCall;
  std::function<bool(const std::string& Name)> FResolver;
  int64_t FLastRowId = 0;
};

// A SQLite value as a stored value (marked text as what it marks), and a
// stored value as the result of an SQL function. RawSqliteValue keeps the
// value as SQLite holds it (IsRaw).
TSqlValue SqliteValue(sqlite3_value* V);
TSqlValue RawSqliteValue(sqlite3_value* V);
void SqliteResult(sqlite3_context* Ctx, const TSqlValue& V);
// Text bound to a statement or returned by a function, SQLite keeping it
// with its terminator when it holds no NUL.
int SqliteBindText(sqlite3_stmt* S, int Index, const std::string& Text, void (*Kind)(void*));
void SqliteResultText(sqlite3_context* Ctx, const std::string& Text);

// A RAW or BLOB value's bytes as SQLite keeps them (behind BlobMarker when
// they would read as a marker), and the value's bytes of a kept blob.
std::string StoredBlob(std::string_view Bytes);
std::string_view BlobBytes(std::string_view Stored);

// The ORA- error a SQLite failure stands for.
// Sql (the statement that failed) and User (its session's) complete Oracle's
// texts.
[[noreturn]] void ThrowSqliteError(int Code, const std::string& Message, std::string_view Sql = {},
                                   const std::string& User = "SYS");

} // namespace renovo::oraserver
