// testing/oraserver/OraDatabase.cpp - SQLite behind the test server.
//
// Each session has its own connection to the same file; WAL mode lets a
// session read while another holds an open transaction, as Oracle's readers
// do. A session's first change opens BEGIN IMMEDIATE, so a second writer waits
// (busy timeout) instead of failing later.
#include "testing/oraserver/OraDatabase.h"

#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace renovo::oraserver {

std::string TSqlValue::AsText() const {
  switch (Kind) {
  case vkNull:
    return {};
  case vkInteger:
    return std::to_string(Int);
  case vkReal: {
    char Buf[64];
    const auto Res = std::to_chars(Buf, Buf + sizeof Buf, Real);
    return std::string(Buf, Res.ptr);
  }
  default:
    return Bytes;
  }
}

void ThrowSqliteError(int Code, const std::string& Message) {
  auto Has = [&](const char* Text) { return Message.find(Text) != std::string::npos; };
  if (Has("no such table"))
    ThrowOra(942, "table or view does not exist");
  if (Has("no such column"))
    ThrowOra(904, "invalid identifier (" + Message + ")");
  if (Has("UNIQUE constraint failed") || Has("PRIMARY KEY"))
    ThrowOra(1, "unique constraint violated (" + Message + ")");
  if (Has("NOT NULL constraint failed"))
    ThrowOra(1400, "cannot insert NULL (" + Message + ")");
  if (Has("invalid hex number"))
    ThrowOra(1465, "invalid hex number");
  if (Has("already exists"))
    ThrowOra(955, "name is already used by an existing object");
  if (Code == SQLITE_BUSY || Code == SQLITE_LOCKED)
    ThrowOra(60, "deadlock detected while waiting for resource");
  if (Has("syntax error") || Has("incomplete input"))
    ThrowOra(900, "invalid SQL statement (" + Message + ")");
  ThrowOra(604, "error occurred at recursive SQL level 1 (" + Message + ")");
}

// HEXTORAW(text): the bytes of hex text (an odd count of digits reads with a
// leading zero); NULL for NULL or empty text.
static void HexToRawFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Text = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  const size_t N = Text ? static_cast<size_t>(sqlite3_value_bytes(Args[0])) : 0;
  if (N == 0) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Bytes;
  if (!HexDecode((N % 2 ? "0" : "") + std::string(Text, N), Bytes)) {
    sqlite3_result_error(Ctx, "invalid hex number", -1);
    return;
  }
  sqlite3_result_blob64(Ctx, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
}

// RAWTOHEX(raw): upper-case hex text.
static void RawToHexFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  if (sqlite3_value_type(Args[0]) == SQLITE_NULL) {
    sqlite3_result_null(Ctx);
    return;
  }
  const auto* Raw = static_cast<const char*>(sqlite3_value_blob(Args[0]));
  const std::string Hex =
      HexUpper(std::string(Raw ? Raw : "", static_cast<size_t>(sqlite3_value_bytes(Args[0]))));
  sqlite3_result_text64(Ctx, Hex.data(), Hex.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

static void ReadFileFunction(sqlite3_context* Ctx, int, sqlite3_value** Args) {
  const auto* Base = static_cast<const std::string*>(sqlite3_user_data(Ctx));
  const char* Name = reinterpret_cast<const char*>(sqlite3_value_text(Args[0]));
  if (!Name) {
    sqlite3_result_null(Ctx);
    return;
  }
  std::string Path = Name;
  if (!Path.empty() && Path[0] != '/' && !Base->empty())
    Path = *Base + "/" + Path;
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    sqlite3_result_error(Ctx, ("readfile: cannot open " + Path).c_str(), -1);
    return;
  }
  const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  sqlite3_result_blob64(Ctx, Data.data(), Data.size(), SQLITE_TRANSIENT);
}

static void RunScript(sqlite3* Db, const std::string& Sql) {
  char* Err = nullptr;
  const int Rc = sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Err);
  if (Rc != SQLITE_OK) {
    const std::string Msg = Err ? Err : "unknown error";
    sqlite3_free(Err);
    ThrowSqliteError(Rc, Msg);
  }
}

TOraDatabase::TOraDatabase(const std::string& Path, const std::string& BaseDir, int BusyMs)
    : FBaseDir(std::make_unique<std::string>(BaseDir)) {
  const int Rc =
      sqlite3_open_v2(Path.c_str(), &FDb,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc != SQLITE_OK) {
    const std::string Msg = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    sqlite3_close(FDb);
    FDb = nullptr;
    throw Exception(Utf8ToString("cannot open the database " + Path + ": " + Msg));
  }
  sqlite3_busy_timeout(FDb, BusyMs);
  sqlite3_create_function(FDb, "readfile", 1, SQLITE_UTF8, FBaseDir.get(), ReadFileFunction,
                          nullptr, nullptr);
  sqlite3_create_function(FDb, "hextoraw", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          HexToRawFunction, nullptr, nullptr);
  sqlite3_create_function(FDb, "rawtohex", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          RawToHexFunction, nullptr, nullptr);
  ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
  RunScript(FDb, ClockCreateSql());
}

void TOraDatabase::SetClockIfRead(const std::string& Sql) {
  if (Sql.find(ClockTable) != std::string::npos)
    RunScript(FDb, ClockSetSql());
}

TOraDatabase::~TOraDatabase() {
  sqlite3_close_v2(FDb);
}

namespace {

// A prepared statement freed with its scope.
class TStatement {
public:
  TStatement(sqlite3* Db, const std::string& Sql) : FDb(Db) {
    const char* Tail = nullptr;
    const int Rc = sqlite3_prepare_v2(Db, Sql.c_str(), static_cast<int>(Sql.size()), &FStmt, &Tail);
    if (Rc != SQLITE_OK)
      ThrowSqliteError(Rc, sqlite3_errmsg(Db));
    // SQLite would run the first statement and skip the rest; Oracle refuses
    // the separator.
    const char* End = Sql.c_str() + Sql.size();
    while (Tail && Tail < End && std::isspace(static_cast<unsigned char>(*Tail)))
      ++Tail;
    if (Tail && Tail < End) {
      sqlite3_finalize(FStmt);
      FStmt = nullptr;
      ThrowOra(911, "invalid character");
    }
  }
  ~TStatement() { sqlite3_finalize(FStmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  sqlite3_stmt* Get() const { return FStmt; }

  void Bind(const std::vector<TSqlValue>& Values) {
    const int Expected = sqlite3_bind_parameter_count(FStmt);
    if (Expected != static_cast<int>(Values.size()))
      ThrowOra(1008, "not all variables bound");
    for (int I = 0; I < Expected; ++I) {
      const TSqlValue& V = Values[static_cast<size_t>(I)];
      int Rc = SQLITE_OK;
      switch (V.Kind) {
      case TSqlValue::vkNull:
        Rc = sqlite3_bind_null(FStmt, I + 1);
        break;
      case TSqlValue::vkInteger:
        Rc = sqlite3_bind_int64(FStmt, I + 1, V.Int);
        break;
      case TSqlValue::vkReal:
        Rc = sqlite3_bind_double(FStmt, I + 1, V.Real);
        break;
      case TSqlValue::vkText:
        Rc = sqlite3_bind_text64(FStmt, I + 1, V.Bytes.data(), V.Bytes.size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
      case TSqlValue::vkBlob:
        Rc = sqlite3_bind_blob64(FStmt, I + 1, V.Bytes.data(), V.Bytes.size(), SQLITE_STATIC);
        break;
      }
      if (Rc != SQLITE_OK)
        ThrowSqliteError(Rc, sqlite3_errmsg(FDb));
    }
  }

  bool Step() {
    const int Rc = sqlite3_step(FStmt);
    if (Rc == SQLITE_ROW)
      return true;
    if (Rc == SQLITE_DONE)
      return false;
    ThrowSqliteError(Rc, sqlite3_errmsg(FDb));
  }

private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;
};

} // namespace

static TSqlValue ColumnValue(sqlite3_stmt* Stmt, int I) {
  switch (sqlite3_column_type(Stmt, I)) {
  case SQLITE_INTEGER:
    return TSqlValue::Integer(sqlite3_column_int64(Stmt, I));
  case SQLITE_FLOAT:
    return TSqlValue::FromReal(sqlite3_column_double(Stmt, I));
  case SQLITE_TEXT: {
    const auto* P = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, I));
    return TSqlValue::Text(std::string(P, static_cast<size_t>(sqlite3_column_bytes(Stmt, I))));
  }
  case SQLITE_BLOB: {
    const auto* P = static_cast<const char*>(sqlite3_column_blob(Stmt, I));
    const size_t N = static_cast<size_t>(sqlite3_column_bytes(Stmt, I));
    return TSqlValue::Blob(N ? std::string(P, N) : std::string());
  }
  default:
    return TSqlValue::Null();
  }
}

static std::string Text(const char* P) {
  return P ? P : "";
}

TResultSet TOraDatabase::Query(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                               bool WantRowIds) {
  SetClockIfRead(Sql);
  std::unique_ptr<TStatement> Stmt;
  bool HasRowId = false;
  if (WantRowIds) {
    const std::string WithRowId = AddRowIdColumn(Sql);
    if (!WithRowId.empty()) {
      sqlite3_stmt* Probe = nullptr;
      if (sqlite3_prepare_v2(FDb, WithRowId.c_str(), -1, &Probe, nullptr) == SQLITE_OK) {
        // The rowid is only meaningful when every column comes from one
        // table; the time pseudo-columns come from the clock.
        const int N = sqlite3_column_count(Probe);
        std::string Table;
        bool OneTable = true;
        for (int I = 0; I < N - 1 && OneTable; ++I) {
          const std::string T = Text(sqlite3_column_table_name(Probe, I));
          if (T == ClockTable)
            continue;
          if (T.empty() || (!Table.empty() && T != Table))
            OneTable = false;
          Table = T;
        }
        OneTable = OneTable && !Table.empty();
        sqlite3_finalize(Probe);
        if (OneTable) {
          Stmt = std::make_unique<TStatement>(FDb, WithRowId);
          HasRowId = true;
        }
      } else {
        sqlite3_finalize(Probe);
      }
    }
  }
  if (!Stmt)
    Stmt = std::make_unique<TStatement>(FDb, Sql);
  Stmt->Bind(Binds);
  sqlite3_stmt* S = Stmt->Get();
  TResultSet R;
  const int N = sqlite3_column_count(S) - (HasRowId ? 1 : 0);
  for (int I = 0; I < N; ++I)
    R.Columns.push_back({Text(sqlite3_column_name(S, I)), Text(sqlite3_column_decltype(S, I)),
                         Text(sqlite3_column_table_name(S, I)),
                         Text(sqlite3_column_origin_name(S, I))});
  while (Stmt->Step()) {
    std::vector<TSqlValue> Row;
    Row.reserve(static_cast<size_t>(N));
    for (int I = 0; I < N; ++I)
      Row.push_back(ColumnValue(S, I));
    R.Rows.push_back(std::move(Row));
    if (HasRowId)
      R.RowIds.push_back(sqlite3_column_int64(S, N));
  }
  return R;
}

int64_t TOraDatabase::Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds) {
  SetClockIfRead(Sql);
  TStatement Stmt(FDb, Sql);
  Stmt.Bind(Binds);
  while (Stmt.Step()) {
  }
  return sqlite3_changes64(FDb);
}

void TOraDatabase::ExecuteScript(const std::string& Sql) {
  SetClockIfRead(Sql);
  RunScript(FDb, Sql);
}

bool TOraDatabase::IsEmpty() {
  const TResultSet R = Query("SELECT count(*) FROM sqlite_master", {}, /*WantRowIds=*/false);
  return R.Rows.empty() || R.Rows[0][0].Int == 0;
}

void TOraDatabase::BeginIfNeeded() {
  if (FInTransaction)
    return;
  ExecuteScript("BEGIN IMMEDIATE");
  FInTransaction = true;
}

void TOraDatabase::Commit() {
  if (!FInTransaction)
    return;
  FInTransaction = false;
  ExecuteScript("COMMIT");
}

void TOraDatabase::Rollback() {
  if (!FInTransaction)
    return;
  FInTransaction = false;
  ExecuteScript("ROLLBACK");
}

static std::string QuoteName(const std::string& Name) {
  std::string Q = "\"";
  for (char C : Name) {
    if (C == '"')
      Q.push_back('"');
    Q.push_back(C);
  }
  return Q + "\"";
}

void TOraDatabase::WriteLob(const std::string& Table, const std::string& Column, int64_t RowId,
                            const TSqlValue& Value) {
  BeginIfNeeded();
  Execute("UPDATE " + QuoteName(Table) + " SET " + QuoteName(Column) + " = ? WHERE _rowid_ = ?",
          {Value, TSqlValue::Integer(RowId)});
}

} // namespace renovo::oraserver
