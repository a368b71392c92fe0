// testing/oraserver/OraDatabase.cpp - SQLite behind the test server: Oracle's
// transactions over one shared connection (see OraDatabase.h), the SQL
// functions that give SQLite Oracle's operators, and SQLite errors as ORA-
// errors.
#include "testing/oraserver/OraDatabase.h"

#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "testing/oraserver/OraCompare.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraDictionary.h"
#include "testing/oraserver/OraFunctions.h"
#include "testing/oraserver/OraLogon.h"
#include "testing/oraserver/OraSignals.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <tuple>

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
  default: // text, blob, decimal
    return Bytes;
  }
}

// A name SQLite reports as Oracle writes it: upper case, or as quoted.
static std::string OracleIdentifier(const std::string& SqliteName) {
  if (SqliteName.find('~') != std::string::npos)
    return OracleName(SqliteName);
  return StringToUtf8(UpperCase(Utf8ToString(SqliteName)));
}

// "table.column" of SQLite's constraint messages as Oracle names a column:
// "USER"."TABLE"."COLUMN".
static std::string OracleColumnPath(const std::string& User, const std::string& TableColumn) {
  std::string Path = "\"" + User + "\"";
  size_t Start = 0;
  for (;;) {
    const size_t Dot = TableColumn.find('.', Start);
    const std::string Part = TableColumn.substr(Start, Dot - Start);
    Path += ".\"" + OracleIdentifier(Part) + "\"";
    if (Dot == std::string::npos)
      return Path;
    Start = Dot + 1;
  }
}

// The constraint SQLite names by its columns ("t.a, t.b"), as Oracle writes
// a constraint: USER.NAME. SQLite keeps no constraint names, so the name is
// made of the table and columns.
static std::string ConstraintName(const std::string& User, const std::string& Columns) {
  std::string Name;
  for (char C : Columns) {
    if (C == ' ')
      continue;
    Name.push_back(C == '.' || C == ',' ? '_' : C);
  }
  return User + "." + OracleIdentifier(Name);
}

// The rows of a query of Db's catalogue, each column as text.
static std::vector<std::vector<std::string>> CatalogRows(sqlite3* Db, const std::string& Sql,
                                                         const std::string& Bind) {
  std::vector<std::vector<std::string>> Rows;
  sqlite3_stmt* Stmt = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.c_str(), static_cast<int>(Sql.size()), &Stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(Stmt);
    return Rows;
  }
  auto Finalize = ScopeExit([&] { sqlite3_finalize(Stmt); });
  sqlite3_bind_text(Stmt, 1, Bind.data(), static_cast<int>(Bind.size()), SQLITE_STATIC);
  while (sqlite3_step(Stmt) == SQLITE_ROW) {
    std::vector<std::string>& Row = Rows.emplace_back();
    for (int C = 0; C < sqlite3_column_count(Stmt); ++C) {
      const unsigned char* Text = sqlite3_column_text(Stmt, C);
      Row.emplace_back(Text ? reinterpret_cast<const char*>(Text) : "");
    }
  }
  return Rows;
}

// The name of the foreign key of table Child with id Id (of SQLite's
// foreign_key_list): the name its CREATE TABLE gives it, else the one the
// data dictionary shows, CHILD_FKn.
static std::string ForeignKeyName(sqlite3* Db, const std::string& Child, const std::string& Id) {
  std::vector<std::string> From;
  for (const auto& Row : CatalogRows(
           Db,
           "SELECT \"from\" FROM pragma_foreign_key_list(?1) WHERE id = " + Id + " ORDER BY seq",
           Child))
    From.push_back(OracleIdentifier(Row[0]));
  const auto Sql =
      CatalogRows(Db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", Child);
  if (!Sql.empty())
    for (const TNamedConstraint& C : NamedConstraints(Sql[0][0]))
      if (C.Type == 'R' && C.Columns == From)
        return C.Name;
  return OracleIdentifier(Child) + "_FK" + std::to_string(std::atoll(Id.c_str()) + 1);
}

// ORA-02291 or ORA-02292 for the foreign key SQLite refused the statement
// Sql for (it says not which), where running it again found none: one of
// the table's own when it inserts or updates, else one that refers to the
// table.
[[noreturn]] static void ThrowForeignKeyError(sqlite3* Db, std::string_view Sql,
                                              const std::string& User) {
  const std::vector<TSqlToken> T = TokenizeSqlSolid(Sql);
  size_t K = 0;
  for (int Depth = 0; K < T.size(); ++K) {
    Depth += T[K].Text == "(" ? 1 : T[K].Text == ")" ? -1 : 0;
    if (Depth == 0 && (T[K].Upper == "INSERT" || T[K].Upper == "UPDATE" || T[K].Upper == "DELETE"))
      break;
  }
  const bool Delete = K < T.size() && T[K].Upper == "DELETE";
  while (K < T.size() && T[K].Kind != tkWord && T[K].Kind != tkName)
    ++K;
  for (++K; K < T.size() && (T[K].Upper == "INTO" || T[K].Upper == "FROM" || T[K].Upper == "OR" ||
                             T[K].Upper == "REPLACE" || T[K].Upper == "IGNORE" ||
                             T[K].Upper == "MAIN" || T[K].Text == ".");
       ++K) {
  }
  std::string Table;
  if (K < T.size())
    Table = T[K].Kind == tkName ? T[K].Text.substr(1, T[K].Text.size() - 2) : T[K].Text;
  std::string Name = "SYS_C";
  const auto Own = Delete ? std::vector<std::vector<std::string>>()
                          : CatalogRows(Db,
                                        "SELECT id FROM pragma_foreign_key_list(?1) "
                                        "ORDER BY id DESC",
                                        Table);
  if (!Own.empty()) {
    Name = ForeignKeyName(Db, Table, Own[0][0]);
  } else {
    // Of the keys that refer to the table, the first whose table holds a
    // row that refers to one of its rows (the rows stand again: SQLite
    // undid the statement).
    const auto Rows =
        CatalogRows(Db,
                    "SELECT m.name, fk.id, fk.\"from\", fk.\"to\" FROM sqlite_master m, "
                    "pragma_foreign_key_list(m.name) fk WHERE m.type = 'table' AND "
                    "fk.\"table\" = ?1 COLLATE NOCASE ORDER BY m.name, fk.id DESC, fk.seq",
                    Table);
    // Each key: its table and id, its columns and those they refer to.
    struct TKey {
      std::string Child, Id;
      std::vector<std::string> From, To;
    };
    std::vector<TKey> Children;
    for (const auto& Row : Rows) {
      if (Children.empty() || Children.back().Child != Row[0] || Children.back().Id != Row[1])
        Children.push_back({Row[0], Row[1], {}, {}});
      Children.back().From.push_back(Row[2]);
      Children.back().To.push_back(Row[3]);
    }
    for (const TKey& Child : Children) {
      const std::vector<std::string>& From = Child.From;
      std::vector<std::string> To = Child.To;
      if (To[0].empty()) {
        // The parent's primary key.
        To.clear();
        for (const auto& Row : CatalogRows(
                 Db, "SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", Table))
          To.push_back(Row[0]);
      }
      std::string Match;
      for (size_t K = 0; K < From.size() && K < To.size(); ++K)
        Match += (K ? " AND p." : "p.") + SqlName(To[K]) + " = c." + SqlName(From[K]);
      const bool Refers =
          !Match.empty() &&
          !CatalogRows(Db,
                       "SELECT 1 FROM " + SqlName(Child.Child) + " c WHERE EXISTS (SELECT 1 FROM " +
                           SqlName(Table) + " p WHERE " + Match + ") LIMIT 1",
                       {})
               .empty();
      if (Refers || &Child == &Children[0])
        Name = ForeignKeyName(Db, Child.Child, Child.Id);
      if (Refers)
        break;
    }
  }
  // A table of no key of its own, or DELETE: the children its rows keep.
  if (Delete || Own.empty())
    ThrowOra(2292,
             "integrity constraint (" + User + "." + Name + ") violated - child record found");
  ThrowOra(2291,
           "integrity constraint (" + User + "." + Name + ") violated - parent key not found");
}

// ORA-00001 for the key SQLite names by its table and columns ("t.a, t.b"):
// named as the dictionary shows its index (the constraint's own name, else
// the one made for it).
[[noreturn]] static void ThrowUniqueError(sqlite3* Db, const std::string& Columns,
                                          const std::string& User) {
  std::string Table, List;
  for (size_t Start = 0; Start < Columns.size();) {
    size_t End = Columns.find(',', Start);
    if (End == std::string::npos)
      End = Columns.size();
    const std::string Item = Columns.substr(Start, End - Start);
    const size_t First = Item.find_first_not_of(' ');
    const size_t Dot = Item.find('.');
    if (First != std::string::npos && Dot != std::string::npos) {
      Table = Item.substr(First, Dot - First);
      List += (List.empty() ? "" : ",") + Item.substr(Dot + 1);
    }
    Start = End + 1;
  }
  const auto Names = CatalogRows(
      Db,
      "SELECT index_name FROM oraserver_indexes i WHERE i.table_sqlite = ?1 COLLATE NOCASE "
      "AND upper((SELECT group_concat(name) FROM (SELECT name FROM "
      "pragma_index_info(i.index_sqlite) ORDER BY seqno))) = upper(" +
          SqlQuote(List) + ")",
      Table);
  if (Names.empty())
    ThrowOra(1, "unique constraint (" + ConstraintName(User, Columns) + ") violated");
  ThrowOra(1, "unique constraint (" + User + "." + Names[0][0] + ") violated");
}

// The error of a statement's step that failed with Rc: a foreign key's or a
// unique key's named, else as ThrowSqliteError gives it.
[[noreturn]] static void ThrowStepError(TOraDatabase& Owner, sqlite3_stmt* Stmt, int Rc,
                                        const std::string& Message, std::string_view Sql,
                                        const std::string& User) {
  static constexpr const char Unique[] = "UNIQUE constraint failed: ";
  sqlite3* Db = sqlite3_db_handle(Stmt);
  if ((sqlite3_extended_errcode(Db) & 0xff) == SQLITE_CONSTRAINT) {
    if (Message.find("FOREIGN KEY constraint failed") != std::string::npos) {
      const std::string Error = Owner.ForeignKeyError(Stmt, User);
      if (!Error.empty())
        throw EOraReply(std::atoi(Error.c_str() + 4), Error);
      ThrowForeignKeyError(Db, Sql, User);
    }
    const size_t P = Message.find(Unique);
    if (P != std::string::npos)
      ThrowUniqueError(Db, Message.substr(P + sizeof Unique - 1), User);
  }
  ThrowSqliteError(Rc, Message, Sql, User);
}

void ThrowSqliteError(int Code, const std::string& Message, std::string_view Sql,
                      const std::string& User) {
  auto Has = [&](const char* Text) { return Message.find(Text) != std::string::npos; };
  auto After = [&](const char* Text) {
    const size_t P = Message.find(Text);
    return P == std::string::npos ? std::string() : Message.substr(P + std::strlen(Text));
  };
  // The server's own SQL functions fail with Oracle's text.
  if (Message.rfind("ORA-", 0) == 0 && Message.size() > 9)
    throw EOraReply(std::atoi(Message.c_str() + 4), Message);
  if (Code == SQLITE_INTERRUPT || Has("interrupted"))
    ThrowOra(1013, "user requested cancel of current operation");
  if (Has("FOREIGN KEY constraint failed")) {
    // SQLite does not say which side failed: a DELETE leaves children behind.
    size_t P = Sql.find_first_not_of(" \t\r\n(");
    const bool Delete = P != std::string_view::npos && Sql.size() - P >= 6 &&
                        (Sql[P] == 'D' || Sql[P] == 'd') &&
                        (Sql[P + 1] == 'E' || Sql[P + 1] == 'e');
    if (Delete)
      ThrowOra(2292,
               "integrity constraint (" + User + ".FOREIGN_KEY) violated - child record found");
    ThrowOra(2291,
             "integrity constraint (" + User + ".FOREIGN_KEY) violated - parent key not found");
  }
  if (Has("no such table") || Has("no such view"))
    ThrowOra(942, "table or view does not exist");
  if (Has("no such function: "))
    ThrowOra(904, "\"" + OracleIdentifier(After("no such function: ")) + "\": invalid identifier");
  if (Has("no such column"))
    ThrowOra(904, "\"" + OracleIdentifier(After("no such column: ")) + "\": invalid identifier");
  if (Has(" has no column named "))
    ThrowOra(904,
             "\"" + OracleIdentifier(After(" has no column named ")) + "\": invalid identifier");
  if (Has("UNIQUE constraint failed"))
    ThrowOra(1, "unique constraint (" + ConstraintName(User, After("UNIQUE constraint failed: ")) +
                    ") violated");
  if (Has("CHECK constraint failed")) {
    // SQLite names a named constraint, an unnamed one by its condition:
    // Oracle's name for that is the system's own, of no fixed number.
    const std::string Name = After("CHECK constraint failed: ");
    const bool Named = !Name.empty() && std::all_of(Name.begin(), Name.end(), [](char C) {
      return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$' || C == '#';
    });
    ThrowOra(2290, "check constraint (" + User + "." + (Named ? OracleIdentifier(Name) : "SYS_C") +
                       ") violated");
  }
  if (Has("NOT NULL constraint failed")) {
    // An UPDATE that sets NULL has an error of its own.
    const std::string Column = OracleColumnPath(User, After("NOT NULL constraint failed: "));
    const size_t P = Sql.find_first_not_of(" \t\r\n(");
    if (P != std::string_view::npos && Sql.size() - P >= 6 &&
        std::equal(Sql.begin() + P, Sql.begin() + P + 6, "UPDATE",
                   [](char A, char B) { return std::toupper(static_cast<unsigned char>(A)) == B; }))
      ThrowOra(1407, "cannot update (" + Column + ") to NULL");
    ThrowOra(1400, "cannot insert NULL into (" + Column + ")");
  }
  if (Has("invalid hex number"))
    ThrowOra(1465, "invalid hex number");
  // An INSERT's query gives another count of values than it names columns
  // (the WITH that converts them names them; see TranslateSql).
  // So does an INSERT without a column list ("table t has 3 columns but 2
  // values were supplied"), and a subquery compared with or assigned to a
  // list of another length ("sub-select returns 2 columns - expected 1").
  const auto NumberBefore = [&](const char* Text) {
    size_t P = Message.find(Text);
    while (P > 0 && std::isdigit(static_cast<unsigned char>(Message[P - 1])))
      --P;
    return std::atol(Message.c_str() + P);
  };
  const bool Named = Has(" values for ") && Has(" columns");
  const bool Whole = Has(" columns but ") && Has(" values were supplied");
  const bool Subquery = Has("sub-select returns ");
  if (Named || Whole || Subquery) {
    const long Values = Subquery ? std::atol(After("sub-select returns ").c_str())
                                 : NumberBefore(Named ? " values for " : " values were supplied");
    const long Columns = Subquery ? std::atol(After(" - expected ").c_str())
                                  : NumberBefore(Named ? " columns" : " columns but ");
    if (Values < Columns)
      ThrowOra(947, "not enough values");
    ThrowOra(913, "too many values");
  }
  if (Has("already exists"))
    ThrowOra(955, "name is already used by an existing object");
  if (Code == SQLITE_BUSY || Code == SQLITE_LOCKED)
    ThrowOra(54, "resource busy and acquire with NOWAIT specified or timeout expired");
  if (Has("do not have the same number of result columns"))
    ThrowOra(1789, "query block has incorrect number of result columns");
  if (Has("misuse of aggregate") || Has("aggregate functions are not allowed"))
    ThrowOra(934, "group function is not allowed here");
  // Forms the user wrote that SQLite refuses in its own words.
  if (Has("ambiguous column name"))
    ThrowOra(918, "column ambiguously defined");
  if (Has("misuse of window function"))
    ThrowOra(30483, "window functions are not allowed here");
  if (Has("ORDER BY term out of range") ||
      Has("ORDER BY term does not match any column in the result set"))
    ThrowOra(1785, "ORDER BY item must be the number of a SELECT-list expression");
  if (Has("wrong number of arguments to function"))
    ThrowOra(909, "invalid number of arguments");
  if (Has("frame starting offset must be") || Has("frame ending offset must be"))
    ThrowOra(1428, "argument is out of range");
  if (Has("RANGE with offset PRECEDING/FOLLOWING requires one ORDER BY expression"))
    ThrowOra(30486, "invalid window aggregation group in the window clause");
  if (Has("syntax error") || Has("incomplete input"))
    ThrowOra(900, "invalid SQL statement (" + Message + ")");
  ThrowOra(604, "error occurred at recursive SQL level 1 (" + Message + ")");
}

static void RunScript(sqlite3* Db, const std::string& Sql) {
  char* Err = nullptr;
  const int Rc = sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Err);
  if (Rc != SQLITE_OK) {
    const std::string Msg = Err ? Err : "unknown error";
    sqlite3_free(Err);
    // A unique index over rows that repeat a key is refused as such.
    std::string Head; // its first words, one blank between them
    for (size_t I = 0; I < Sql.size() && Head.size() < 20; ++I) {
      const auto C = static_cast<unsigned char>(Sql[I]);
      if (!std::isspace(C))
        Head.push_back(static_cast<char>(std::toupper(C)));
      else if (!Head.empty() && Head.back() != ' ')
        Head.push_back(' ');
    }
    if (Msg.find("UNIQUE constraint failed") != std::string::npos &&
        Head.rfind("CREATE UNIQUE INDEX", 0) == 0)
      ThrowOra(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
    ThrowSqliteError(Rc, Msg);
  }
}

TOraDatabase::TOraDatabase(const std::string& Path, const std::string& BaseDir)
    : FBaseDir(std::make_unique<std::string>(BaseDir)), FSignals(std::make_unique<TOraSignals>()) {
  const int Rc =
      sqlite3_open_v2(Path.c_str(), &FDb,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc != SQLITE_OK) {
    const std::string Msg = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    sqlite3_close(FDb);
    FDb = nullptr;
    throw Exception(Utf8ToString("cannot open the database " + Path + ": " + Msg));
  }
  // A failure below leaves no destructor to close the connection.
  auto CloseOnFailure = ScopeExit([this] {
    sqlite3_close_v2(FDb);
    FDb = nullptr;
  });
  sqlite3_busy_timeout(FDb, 10000);
  RegisterFunctions(FDb, *this, FBaseDir.get());
  RegisterComparisons(FDb, *this);
  // LIKE compares case as Oracle's does; foreign keys are checked. The
  // file is read through a mapping: a LOB of many pages then costs copies
  // from the mapping, not one read call per page.
  ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA case_sensitive_like=ON; "
                "PRAGMA foreign_keys=ON; PRAGMA mmap_size=1073741824;");
  RunScript(FDb, ClockCreateSql());
  RunScript(FDb,
            "CREATE TEMP TABLE dual (dummy VARCHAR2(1)); INSERT INTO temp.dual VALUES ('X'); "
            "CREATE TABLE IF NOT EXISTS oraserver_sequences (name VARCHAR2(128) PRIMARY KEY, "
            "increment_by INTEGER, start_with INTEGER, min_value, max_value, cycle INTEGER); "
            "CREATE TABLE IF NOT EXISTS oraserver_programs (name VARCHAR2(128) PRIMARY KEY, "
            "kind VARCHAR2(20), source VARCHAR2(32767)); "
            "CREATE TABLE IF NOT EXISTS oraserver_arguments (object_name VARCHAR2(128), "
            "package_name VARCHAR2(128), "
            "argument_name VARCHAR2(128), position NUMBER, data_type VARCHAR2(30), "
            "in_out VARCHAR2(9)); "
            "CREATE TABLE IF NOT EXISTS oraserver_synonyms (owner VARCHAR2(128), "
            "synonym_name VARCHAR2(128), table_owner VARCHAR2(128), table_name "
            "VARCHAR2(128), db_link VARCHAR2(128)); "
            "CREATE TABLE IF NOT EXISTS oraserver_db_links (owner VARCHAR2(128), "
            "db_link VARCHAR2(128), username VARCHAR2(128), host VARCHAR2(2000)); "
            "CREATE TABLE IF NOT EXISTS oraserver_types (type_name VARCHAR2(128) PRIMARY "
            "KEY, typecode VARCHAR2(30), final VARCHAR2(3), supertype VARCHAR2(128)); "
            "CREATE TABLE IF NOT EXISTS oraserver_type_attrs (type_name VARCHAR2(128), "
            "attr_name VARCHAR2(128), attr_type_owner VARCHAR2(128), attr_type_name "
            "VARCHAR2(128), length NUMBER, character_set_name VARCHAR2(44), attr_type_mod "
            "VARCHAR2(7), precision NUMBER, scale NUMBER, attr_no NUMBER, inherited VARCHAR2(3)); "
            "CREATE TABLE IF NOT EXISTS oraserver_coll_types (type_name VARCHAR2(128), "
            "coll_type VARCHAR2(30), upper_bound NUMBER, elem_type_owner VARCHAR2(128), "
            "elem_type_name VARCHAR2(128), length NUMBER, character_set_name "
            "VARCHAR2(44), elem_type_mod VARCHAR2(7), precision NUMBER, scale NUMBER); "
            "CREATE TABLE IF NOT EXISTS oraserver_object_tables (table_name VARCHAR2(128) "
            "PRIMARY KEY, type_name VARCHAR2(128))");
  // Whether an argument has a default: a column later databases have.
  if (Query("SELECT 1 FROM pragma_table_info('oraserver_arguments') WHERE name = 'defaulted'", {},
            /*WantRowIds=*/false)
          .Rows.empty())
    RunScript(FDb, "ALTER TABLE oraserver_arguments ADD COLUMN defaulted VARCHAR2(1)");
  // An argument's level (a PL/SQL table's element is on level 1), its row's
  // order, and an element's declared length, precision and scale: columns
  // later databases have.
  if (Query("SELECT 1 FROM pragma_table_info('oraserver_arguments') WHERE name = 'data_level'", {},
            /*WantRowIds=*/false)
          .Rows.empty())
    RunScript(FDb, "ALTER TABLE oraserver_arguments ADD COLUMN data_level NUMBER; "
                   "ALTER TABLE oraserver_arguments ADD COLUMN sequence NUMBER; "
                   "ALTER TABLE oraserver_arguments ADD COLUMN data_length NUMBER; "
                   "ALTER TABLE oraserver_arguments ADD COLUMN data_precision NUMBER; "
                   "ALTER TABLE oraserver_arguments ADD COLUMN data_scale NUMBER");
  // Whether a sequence starts again past its bound: a column later
  // databases have.
  if (Query("SELECT 1 FROM pragma_table_info('oraserver_sequences') WHERE name = 'cycle'", {},
            /*WantRowIds=*/false)
          .Rows.empty())
    RunScript(FDb, "ALTER TABLE oraserver_sequences ADD COLUMN cycle INTEGER");
  // How many numbers a sequence keeps at hand (as the dictionary shows it):
  // a column later databases have.
  if (Query("SELECT 1 FROM pragma_table_info('oraserver_sequences') WHERE name = 'cache_size'", {},
            /*WantRowIds=*/false)
          .Rows.empty())
    RunScript(FDb, "ALTER TABLE oraserver_sequences ADD COLUMN cache_size INTEGER");
  RunScript(FDb, DictionarySql());
  // The views of the synonyms live with the connection: made again.
  std::string Views;
  for (const auto& Row : Query("SELECT synonym_name, table_name FROM oraserver_synonyms WHERE "
                               "db_link IS NULL",
                               {}, /*WantRowIds=*/false)
                             .Rows)
    Views += SynonymViewSql(Row[0].AsText(), Row[1].AsText()) + "; ";
  RunScript(FDb, Views);
  sqlite3_preupdate_hook(FDb, &TOraDatabase::PreUpdate, this);
  sqlite3_progress_handler(FDb, 10000, &TOraDatabase::Progress, this);
  sqlite3_trace_v2(FDb, SQLITE_TRACE_STMT, &TOraDatabase::StatementStarts, this);
  sqlite3_set_authorizer(FDb, &TOraDatabase::Authorize, this);
  CloseOnFailure.Release();
}

// True when statement text Sql reads the clock table.
static bool ReadsClock(const std::string& Sql) {
  return Sql.find(ClockTable) != std::string::npos;
}

void TOraDatabase::SetClockIfRead(const std::string& Sql) {
  if (ReadsClock(Sql))
    SetClock();
}

void TOraDatabase::SetClock() {
  RunScript(FDb, ClockSetSql());
}

TOraDatabase::~TOraDatabase() {
  DropKeptStatements();
  sqlite3_finalize(FStatementBegin);
  sqlite3_finalize(FStatementEnd);
  sqlite3_close_v2(FDb);
}

// The statements kept at most; past it the cache starts again.
static constexpr size_t KeptStatements = 512;

void TOraDatabase::DropKeptStatements() {
  // A busy statement is its taker's, which finalizes it when it comes back
  // of another generation.
  for (auto& [Sql, Kept] : FKept)
    if (!Kept.Busy)
      sqlite3_finalize(static_cast<sqlite3_stmt*>(Kept.Stmt));
  FKept.clear();
  ++FKeptDrops;
}

void* TOraDatabase::TakeStatement(const std::string& Sql, TKeptPlace& Place) {
  Place = {};
  if (FKeptGeneration != SchemaGeneration()) {
    DropKeptStatements();
    FKeptGeneration = SchemaGeneration();
    return nullptr;
  }
  const auto It = FKept.find(Sql);
  if (It == FKept.end() || It->second.Busy)
    return nullptr;
  It->second.Busy = true;
  // The entry stays where it is until the cache is dropped: an entry of an
  // unordered_map does not move when the map grows.
  Place = {&It->second, FKeptDrops, It->second.ReadsClock};
  return It->second.Stmt;
}

void TOraDatabase::KeepStatement(const std::string& Sql, void* Stmt, uint64_t Generation,
                                 const TKeptPlace& Place) {
  auto* S = static_cast<sqlite3_stmt*>(Stmt);
  if (Generation == 0)
    Generation = FKeptGeneration;
  if (Generation == SchemaGeneration() && Place.Entry && Place.Drops == FKeptDrops) {
    static_cast<TKeptStatement*>(Place.Entry)->Busy = false;
    return;
  }
  if (Generation != SchemaGeneration()) {
    if (const auto It = FKept.find(Sql); It != FKept.end() && It->second.Stmt == Stmt)
      FKept.erase(It);
    sqlite3_finalize(S);
    return;
  }
  if (const auto It = FKept.find(Sql); It != FKept.end()) {
    if (It->second.Stmt == Stmt)
      It->second.Busy = false;
    else
      sqlite3_finalize(S); // the same text ran twice at once (a nested call)
    return;
  }
  if (FKeptGeneration != Generation || FKept.size() >= KeptStatements) {
    DropKeptStatements();
    FKeptGeneration = Generation;
  }
  FKept.emplace(Sql, TKeptStatement{S, false, ReadsClock(Sql)});
}

// The preparing of a statement that changes the schema (or may undo a
// change of it) moves the schema generation on.
int TOraDatabase::Authorize(void* Self, int Action, const char* A, const char*, const char*,
                            const char*) {
  bool Moves = false;
  switch (Action) {
  case SQLITE_CREATE_INDEX:
  case SQLITE_CREATE_TABLE:
  case SQLITE_CREATE_TEMP_INDEX:
  case SQLITE_CREATE_TEMP_TABLE:
  case SQLITE_CREATE_TEMP_TRIGGER:
  case SQLITE_CREATE_TEMP_VIEW:
  case SQLITE_CREATE_TRIGGER:
  case SQLITE_CREATE_VIEW:
  case SQLITE_DROP_INDEX:
  case SQLITE_DROP_TABLE:
  case SQLITE_DROP_TEMP_INDEX:
  case SQLITE_DROP_TEMP_TABLE:
  case SQLITE_DROP_TEMP_TRIGGER:
  case SQLITE_DROP_TEMP_VIEW:
  case SQLITE_DROP_TRIGGER:
  case SQLITE_DROP_VIEW:
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_ALTER_TABLE:
  case SQLITE_CREATE_VTABLE:
  case SQLITE_DROP_VTABLE:
    Moves = true;
    break;
  case SQLITE_TRANSACTION: // BEGIN, COMMIT, ROLLBACK
  case SQLITE_SAVEPOINT:   // BEGIN, RELEASE, ROLLBACK
    Moves = A && std::strcmp(A, "ROLLBACK") == 0;
    break;
  default:
    break;
  }
  if (Moves)
    static_cast<TOraDatabase*>(Self)->FSchemaGeneration.fetch_add(1, std::memory_order_relaxed);
  return SQLITE_OK;
}

// What SQLite holds for a value that is no blob: the marked text of a
// number (see ValueMark), text kept behind ValueMark 'T' when it starts with
// ValueMark; empty with Text untouched when the value goes as it is.
static bool SqliteText(const TSqlValue& V, std::string& Text) {
  if (V.IsRaw)
    return false;
  switch (V.Kind) {
  case TSqlValue::vkInteger:
    Text = MarkedInteger(V.Int);
    return true;
  case TSqlValue::vkReal:
    Text = MarkedDouble(V.Real);
    return true;
  case TSqlValue::vkDecimal: {
    TDecimal D;
    if (!ParseDecimal(V.Bytes, D))
      ThrowOra(1722, "invalid number");
    Text = MarkedNumber(D);
    return true;
  }
  case TSqlValue::vkText:
    if (V.Bytes.empty() || V.Bytes[0] != ValueMark)
      return false;
    Text = StoredText(V.Bytes);
    return true;
  default:
    return false;
  }
}

// Text as a value, its bytes copied straight into the value's own.
static TSqlValue TextValue(std::string_view T) {
  return {.Kind = TSqlValue::vkText, .Bytes = std::string(T)};
}

// A stored value of SQLite text: what marked text marks, or the text.
static TSqlValue ValueOfText(const char* P, size_t N) {
  const std::string_view T(P, N);
  switch (N > 1 && P[0] == ValueMark ? MarkedKind(T) : mkNone) {
  case mkNumber:
    return MarkedNumberValue(T);
  case mkDouble:
    return TSqlValue::FromReal(ParseMarkedDouble(T));
  case mkText:
    return TextValue(TextOfStored(T));
  default:
    return TextValue(T);
  }
}

// Where SQLite's parse of Sql found the error of Message: the place SQLite
// gives, else that of the table or column it names missing, the end for
// text that ends early.
static size_t ParsePlace(sqlite3* Db, std::string_view Sql, const std::string& Message) {
  const int At = sqlite3_error_offset(Db);
  if (At >= 0)
    return static_cast<size_t>(At);
  for (const char* Missing : {"no such table: ", "no such column: ", " has no column named "}) {
    const size_t P = Message.find(Missing);
    if (P != std::string::npos)
      return NamePosition(Sql, std::string_view(Message).substr(P + std::strlen(Missing)));
  }
  return Message.find("incomplete input") != std::string::npos ? Sql.size() : EOraReply::Nowhere;
}

namespace {

// A prepared statement freed with its scope. A step that made a comparison
// fail (see TOraDatabase::SetCompareError) raises that comparison's error.
// Sql and User must outlive the statement.
class TStatement {
public:
  TStatement(TOraDatabase& Owner, sqlite3* Db, const std::string& Sql, const std::string& User)
      : FOwner(Owner), FDb(Db), FSql(Sql), FUser(User) {
    FStmt = static_cast<sqlite3_stmt*>(Owner.TakeStatement(Sql, FPlace));
    if (FStmt)
      return;
    FGeneration = Owner.SchemaGeneration();
    const char* Tail = nullptr;
    const int Rc = sqlite3_prepare_v2(Db, Sql.c_str(), static_cast<int>(Sql.size()), &FStmt, &Tail);
    if (Rc != SQLITE_OK) {
      const std::string Message = sqlite3_errmsg(Db);
      try {
        ThrowSqliteError(Rc, Message, FSql, FUser);
      } catch (EOraReply& E) {
        E.Place(FSql, ParsePlace(Db, FSql, Message));
        throw;
      }
    }
    // SQLite would run the first statement and skip the rest; Oracle refuses
    // the separator (where the first ended).
    const char* End = Sql.c_str() + Sql.size();
    const size_t Separator =
        Tail && Tail > Sql.c_str() ? static_cast<size_t>(Tail - Sql.c_str()) - 1 : 0;
    while (Tail && Tail < End && std::isspace(static_cast<unsigned char>(*Tail)))
      ++Tail;
    if (Tail && Tail < End) {
      sqlite3_finalize(FStmt);
      FStmt = nullptr;
      ThrowOra(911, "invalid character", Sql, Separator);
    }
  }
  // Back into the connection's cache, reset and without its binds; a
  // statement whose preparing moved the schema generation on is not kept
  // (see TOraDatabase::Authorize).
  ~TStatement() {
    if (!FStmt)
      return;
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    FOwner.KeepStatement(FSql, FStmt, FGeneration, FPlace);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  sqlite3_stmt* Get() const { return FStmt; }
  // True when the statement's text reads the clock table: known with a
  // statement taken from the cache, which looked once.
  bool ReadsClock() const { return FPlace.Entry ? FPlace.ReadsClock : oraserver::ReadsClock(FSql); }

  // Binds Values, which must outlive the statement's run: the bytes of
  // each go to SQLite as they are where they can, else as SQLite keeps them
  // made here, held by the statement until it is reset; SQLite copies none.
  void Bind(const std::vector<TSqlValue>& Values) {
    const int Expected = sqlite3_bind_parameter_count(FStmt);
    if (Expected != static_cast<int>(Values.size()))
      ThrowOra(1008, "not all variables bound");
    RENOVO_ASSERT(FHeld.empty() && FIntegerCount == 0); // bound once
    for (int I = 0; I < Expected; ++I) {
      const TSqlValue& V = Values[static_cast<size_t>(I)];
      int Rc = SQLITE_OK;
      std::string Text;
      if (V.Kind == TSqlValue::vkInteger && !V.IsRaw && FIntegerCount < InlineIntegers) {
        // SqliteText's marked integer, written in the statement's own room.
        char(&Marked)[MarkedIntegerCapacity] = FIntegers[FIntegerCount++];
        WriteMarkedInteger(V.Int, Marked);
        Rc = sqlite3_bind_text(FStmt, I + 1, Marked, -1, SQLITE_STATIC);
      } else if (SqliteText(V, Text)) {
        Rc = SqliteBindText(FStmt, I + 1, Held(std::move(Text), Values.size()), SQLITE_STATIC);
      } else {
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
        case TSqlValue::vkBlob: {
          if (V.IsRaw) {
            Rc = sqlite3_bind_blob64(FStmt, I + 1, V.Bytes.data(), V.Bytes.size(), SQLITE_STATIC);
            break;
          }
          const std::string& Blob = Held(StoredBlob(V.Bytes), Values.size());
          Rc = sqlite3_bind_blob64(FStmt, I + 1, Blob.data(), Blob.size(), SQLITE_STATIC);
          break;
        }
        default: // text as it is
          Rc = SqliteBindText(FStmt, I + 1, V.Bytes, SQLITE_STATIC);
          break;
        }
      }
      if (Rc != SQLITE_OK)
        ThrowSqliteError(Rc, sqlite3_errmsg(FDb), FSql, FUser);
    }
  }

  bool Step() {
    // An error an outer statement's comparison left (this one runs inside
    // its step) waits aside meanwhile; mostly there is none to move, and
    // then none is made.
    if (FOwner.HasCompareError())
      return StepAside();
    const int Rc = sqlite3_step(FStmt);
    if (FOwner.HasCompareError()) {
      const TOraDatabase::TCompareError Mine = FOwner.TakeCompareError();
      ThrowOra(Mine.Number, Mine.Text);
    }
    return Stepped(Rc);
  }

private:
  bool StepAside() {
    TOraDatabase::TCompareError Outer = FOwner.TakeCompareError();
    const int Rc = sqlite3_step(FStmt);
    TOraDatabase::TCompareError Mine = FOwner.TakeCompareError();
    FOwner.RestoreCompareError(std::move(Outer));
    if (Mine.Number != 0)
      ThrowOra(Mine.Number, Mine.Text);
    return Stepped(Rc);
  }
  // Whether sqlite3_step's Rc gave a row; false when done, else raised.
  bool Stepped(int Rc) {
    if (Rc == SQLITE_ROW)
      return true;
    if (Rc == SQLITE_DONE)
      return false;
    ThrowStepError(FOwner, FStmt, Rc, sqlite3_errmsg(FDb), FSql, FUser);
  }
  // Keeps Bytes with the statement (see Bind), room for all Binds taken
  // with the first.
  const std::string& Held(std::string Bytes, size_t Binds) {
    if (FHeld.capacity() == 0)
      FHeld.reserve(Binds);
    RENOVO_ASSERT(FHeld.size() < FHeld.capacity());
    return FHeld.emplace_back(std::move(Bytes));
  }

  TOraDatabase& FOwner;
  sqlite3* FDb;
  const std::string& FSql;
  const std::string& FUser;
  sqlite3_stmt* FStmt = nullptr;
  uint64_t FGeneration = 0; // 0: taken from the cache (its generation still current)
  TOraDatabase::TKeptPlace FPlace;
  // The bytes bound as SQLite keeps them (see Bind), freed after the
  // destructor has reset the statement and cleared its binds. Room for all
  // binds is taken first: a string never moves once bound.
  std::vector<std::string> FHeld;
  // The marked integers of the first binds (most statements bind a few
  // numbers), held in place: they take no string and no list.
  static constexpr size_t InlineIntegers = 8;
  char FIntegers[InlineIntegers][MarkedIntegerCapacity];
  size_t FIntegerCount = 0;
};

} // namespace

// A blob whose first two bytes are those of a marker.
static bool LooksMarked(std::string_view Bytes) {
  if (Bytes.size() < 2 || Bytes[0] != '\0')
    return false;
  for (std::string_view Marker : {std::string_view(DumpedMarker, DumpedMarkerSize),
                                  std::string_view(BlobMarker, BlobMarkerSize)})
    if (Bytes.substr(0, Marker.size()) == Marker)
      return true;
  return false;
}

std::string StoredBlob(std::string_view Bytes) {
  std::string Stored;
  if (LooksMarked(Bytes))
    Stored.assign(BlobMarker, BlobMarkerSize);
  Stored.append(Bytes);
  return Stored;
}

std::string_view BlobBytes(std::string_view Stored) {
  if (Stored.substr(0, BlobMarkerSize) == std::string_view(BlobMarker, BlobMarkerSize))
    Stored.remove_prefix(BlobMarkerSize);
  return Stored;
}

std::shared_ptr<std::string> TakeHeld(TResultSet& R, size_t Row, size_t Col) {
  if (R.Held.empty())
    return nullptr;
  const auto It = R.Held.find({Row, Col});
  if (It == R.Held.end())
    return nullptr;
  std::shared_ptr<std::string> Bytes = std::move(It->second);
  R.Held.erase(It);
  return Bytes;
}

static std::string Text(const char* P) {
  return P ? P : "";
}

TResultSet TOraDatabase::Query(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                               bool WantRowIds, bool DescribeOnly, const THeldLob* Held) {
  SetClockIfRead(Sql);
  // The text the statement runs, which it holds on to: declared first.
  std::string WithRowId;
  std::unique_ptr<TStatement> Stmt;
  bool HasRowId = false;
  if (WantRowIds) {
    WithRowId = AddRowIdColumn(Sql);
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
          Stmt = std::make_unique<TStatement>(*this, FDb, WithRowId, FCurrentUser);
          HasRowId = true;
        }
      } else {
        sqlite3_finalize(Probe);
      }
    }
  }
  if (!Stmt)
    Stmt = std::make_unique<TStatement>(*this, FDb, Sql, FCurrentUser);
  if (!DescribeOnly)
    Stmt->Bind(Binds);
  sqlite3_stmt* S = Stmt->Get();
  TResultSet R;
  const uint64_t Before = ContentVersion();
  const int N = sqlite3_column_count(S) - (HasRowId ? 1 : 0);
  for (int I = 0; I < N; ++I) {
    TResultColumn C{Text(sqlite3_column_name(S, I)), Text(sqlite3_column_decltype(S, I)),
                    Text(sqlite3_column_table_name(S, I)), Text(sqlite3_column_origin_name(S, I))};
    if (!C.Table.empty()) {
      int NotNull = 0, PrimaryKey = 0;
      if (sqlite3_table_column_metadata(FDb, sqlite3_column_database_name(S, I), C.Table.c_str(),
                                        C.Column.c_str(), nullptr, nullptr, &NotNull, &PrimaryKey,
                                        nullptr) == SQLITE_OK)
        C.NotNull = NotNull != 0 || PrimaryKey != 0;
    }
    R.Columns.push_back(std::move(C));
  }
  // A long BLOB the caller holds as read at this version is not copied:
  // nothing has changed since, the statement's own writes so far included.
  const bool MayHold = Held && *Held && HasRowId;
  while (!DescribeOnly && Stmt->Step()) {
    std::vector<TSqlValue>& Row = R.Rows.emplace_back();
    Row.reserve(static_cast<size_t>(N));
    const int64_t RowId = HasRowId ? sqlite3_column_int64(S, N) : 0;
    for (int I = 0; I < N; ++I) {
      // One look-up of the column for its type, bytes and length.
      sqlite3_value* V = sqlite3_column_value(S, I);
      if (MayHold && sqlite3_value_type(V) == SQLITE_BLOB &&
          static_cast<size_t>(sqlite3_value_bytes(V)) >= LongLobValue &&
          ContentVersion() == Before) {
        if (std::shared_ptr<std::string> Bytes =
                (*Held)(R.Columns[static_cast<size_t>(I)], RowId, Before)) {
          R.Held[{R.Rows.size() - 1, static_cast<size_t>(I)}] = std::move(Bytes);
          Row.push_back(TSqlValue::Blob({}));
          continue;
        }
      }
      Row.push_back(SqliteValue(V));
    }
    if (HasRowId)
      R.RowIds.push_back(RowId);
  }
  // The statement's own start counts when it writes (a function with side
  // effects, say): then the rows are of no version.
  R.Version = ContentVersion() == Before ? Before : UnknownVersion;
  return R;
}

int64_t TOraDatabase::Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                              TResultSet* Returned) {
  TStatement Stmt(*this, FDb, Sql, FCurrentUser);
  if (Stmt.ReadsClock())
    SetClock();
  Stmt.Bind(Binds);
  sqlite3_stmt* S = Stmt.Get();
  const int N = sqlite3_column_count(S);
  if (Returned) {
    *Returned = TResultSet();
    for (int I = 0; I < N; ++I)
      Returned->Columns.push_back({Text(sqlite3_column_name(S, I)), {}, {}, {}});
  }
  while (Stmt.Step()) {
    if (!Returned)
      continue;
    std::vector<TSqlValue> Row;
    for (int I = 0; I < N; ++I)
      Row.push_back(SqliteValue(sqlite3_column_value(S, I)));
    Returned->Rows.push_back(std::move(Row));
  }
  return sqlite3_changes64(FDb);
}

void TOraDatabase::ExecuteScript(const std::string& Sql) {
  SetClockIfRead(Sql);
  TCompareError Outer = TakeCompareError();
  try {
    RunScript(FDb, Sql);
  } catch (const EOraReply&) {
    RestoreCompareError(std::move(Outer));
    throw;
  }
  TCompareError Mine = TakeCompareError();
  RestoreCompareError(std::move(Outer));
  if (Mine.Number != 0)
    ThrowOra(Mine.Number, Mine.Text);
}

bool TOraDatabase::IsEmpty() {
  const TResultSet R = Query("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'oraserver%' "
                             "AND name NOT LIKE 'sqlite_%'",
                             {}, /*WantRowIds=*/false);
  return R.Rows.empty() || R.Rows[0][0].Int == 0;
}

std::vector<TTableColumn> TOraDatabase::TableColumns(const std::string& Table) {
  std::lock_guard<std::mutex> Guard(FLock);
  std::vector<TTableColumn> Columns;
  for (const auto& Row :
       Query("SELECT name, type FROM pragma_table_info(?)", {TSqlValue::Text(Table)}, false).Rows)
    Columns.push_back({Row[0].AsText(), Row[1].AsText()});
  return Columns;
}

// ---------------------------------------------------------------------------
// Sessions

struct TOraDatabase::TSessionChanges {
  std::vector<TChange> Changes;
  // The rows SELECT ... FOR UPDATE locked, in order: a rollback to a
  // savepoint gives up those locked after it.
  std::vector<std::pair<std::string, int64_t>> Locked;
};

TSqlValue SqliteValue(sqlite3_value* V) {
  switch (sqlite3_value_type(V)) {
  case SQLITE_INTEGER:
    return TSqlValue::Integer(sqlite3_value_int64(V));
  case SQLITE_FLOAT:
    return TSqlValue::FromReal(sqlite3_value_double(V));
  case SQLITE_TEXT: {
    const auto* P = reinterpret_cast<const char*>(sqlite3_value_text(V));
    return ValueOfText(P, static_cast<size_t>(sqlite3_value_bytes(V)));
  }
  case SQLITE_BLOB: {
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    const size_t N = static_cast<size_t>(sqlite3_value_bytes(V));
    return TSqlValue::Blob(N ? std::string(BlobBytes(std::string_view(P, N))) : std::string());
  }
  default:
    return TSqlValue::Null();
  }
}

// RawSqliteValue into R, a null value: a row change's images take one value
// per column, made in place.
static void ReadRawValue(sqlite3_value* V, TSqlValue& R) {
  switch (sqlite3_value_type(V)) {
  case SQLITE_INTEGER:
    R.Kind = TSqlValue::vkInteger;
    R.Int = sqlite3_value_int64(V);
    break;
  case SQLITE_FLOAT:
    R.Kind = TSqlValue::vkReal;
    R.Real = sqlite3_value_double(V);
    break;
  case SQLITE_TEXT: {
    // Read as bytes (the database's text is UTF-8): a row image's value,
    // decoded from the record without a terminator, is then not copied
    // again to add one.
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    R.Kind = TSqlValue::vkText;
    if (P)
      R.Bytes.assign(P, static_cast<size_t>(sqlite3_value_bytes(V)));
    break;
  }
  case SQLITE_BLOB: {
    // A blob as SQLite keeps it (see TSqlValue::Marked).
    const auto* P = static_cast<const char*>(sqlite3_value_blob(V));
    const size_t N = static_cast<size_t>(sqlite3_value_bytes(V));
    R.Kind = TSqlValue::vkBlob;
    if (N)
      R.Bytes.assign(P, N);
    break;
  }
  default:
    return;
  }
  R.IsRaw = true;
}

TSqlValue RawSqliteValue(sqlite3_value* V) {
  TSqlValue R;
  ReadRawValue(V, R);
  return R;
}

void TOraDatabase::PreUpdate(void* Self, sqlite3* Db, int Op, const char* DbName, const char* Table,
                             long long OldRowId, long long NewRowId) {
  auto* D = static_cast<TOraDatabase*>(Self);
  if (!D->FCapture || std::strcmp(DbName, "main") != 0 || std::strncmp(Table, "sqlite_", 7) == 0)
    return;
  TChange& C = D->FCapture->emplace_back();
  C.Table = Table;
  C.HasOld = Op != SQLITE_INSERT;
  C.HasNew = Op != SQLITE_DELETE;
  const int Count = sqlite3_preupdate_count(Db);
  C.Images.resize(static_cast<size_t>(Count) * (C.HasOld && C.HasNew ? 2 : 1));
  TSqlValue* Image = C.Images.data();
  if (C.HasOld) {
    C.OldRowId = OldRowId;
    for (int I = 0; I < Count; ++I, ++Image) {
      sqlite3_value* V = nullptr;
      sqlite3_preupdate_old(Db, I, &V);
      if (V)
        ReadRawValue(V, *Image);
    }
  }
  if (C.HasNew) {
    C.NewRowId = NewRowId;
    for (int I = 0; I < Count; ++I, ++Image) {
      sqlite3_value* V = nullptr;
      sqlite3_preupdate_new(Db, I, &V);
      if (V)
        ReadRawValue(V, *Image);
    }
  }
}

int TOraDatabase::StatementStarts(unsigned, void* Self, void* Stmt, void*) {
  auto* S = static_cast<sqlite3_stmt*>(Stmt);
  // Transaction control reads as read-only too, but a ROLLBACK changes
  // rows: only a statement that returns rows and writes none keeps the
  // version.
  if (!sqlite3_stmt_readonly(S) || sqlite3_column_count(S) == 0)
    static_cast<TOraDatabase*>(Self)->FContentVersion.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int TOraDatabase::Progress(void* Self) {
  return static_cast<TOraDatabase*>(Self)->Interrupted() ? 1 : 0;
}

void TOraDatabase::Exec(const std::string& Sql) {
  // One statement (a SAVEPOINT or RELEASE of each statement a session runs)
  // is kept prepared.
  if (Sql.find(';') != std::string::npos) {
    RunScript(FDb, Sql);
    return;
  }
  TStatement Stmt(*this, FDb, Sql, FCurrentUser);
  while (Stmt.Step()) {
  }
}

void TOraDatabase::ExecKept(sqlite3_stmt*& Stmt, const std::string& Sql) {
  if (!Stmt) {
    const int Rc =
        sqlite3_prepare_v2(FDb, Sql.c_str(), static_cast<int>(Sql.size()), &Stmt, nullptr);
    if (Rc != SQLITE_OK)
      ThrowSqliteError(Rc, sqlite3_errmsg(FDb), Sql, FCurrentUser);
  }
  const int Rc = sqlite3_step(Stmt);
  if (Rc != SQLITE_DONE) {
    const std::string Message = sqlite3_errmsg(FDb);
    sqlite3_reset(Stmt);
    ThrowSqliteError(Rc, Message, Sql, FCurrentUser);
  }
  sqlite3_reset(Stmt);
}

void TOraDatabase::BeginIfIdle() {
  if (!FInTransaction) {
    Exec("BEGIN IMMEDIATE");
    FInTransaction = true;
  }
}

void TOraDatabase::CommitIfIdle() {
  if (FInTransaction && FChanges.empty()) {
    FInTransaction = false;
    Exec("COMMIT");
  }
}

bool TOraDatabase::OthersHaveChanges(uint32_t Session) {
  for (const auto& [Id, C] : FChanges)
    if (Id != Session && !C->Changes.empty())
      return true;
  return false;
}

// The columns a table's row images hold, in order.
static std::vector<std::string> TableColumns(TOraDatabase& Db, const std::string& Table) {
  std::vector<std::string> Names;
  const TResultSet R =
      Db.Query("SELECT name FROM pragma_table_info(?)", {TSqlValue::Text(Table)}, false);
  for (const auto& Row : R.Rows)
    Names.push_back(Row[0].AsText());
  return Names;
}

// Puts back Image as row RowId of Table, or removes row RowId (no image).
static void PutRow(TOraDatabase& Db, const std::string& Table, int64_t RemoveRowId, bool Remove,
                   int64_t RowId, const std::span<const TSqlValue>* Image) {
  const std::vector<std::string> Columns = TableColumns(Db, Table);
  if (Remove && Image && RemoveRowId == RowId && Image->size() == Columns.size()) {
    std::string Sql = "UPDATE " + SqlName(Table) + " SET ";
    for (size_t I = 0; I < Columns.size(); ++I)
      Sql += (I ? ", " : "") + SqlName(Columns[I]) + " = ?";
    std::vector<TSqlValue> Values(Image->begin(), Image->end());
    Values.push_back(TSqlValue::RowId(RowId));
    Db.Execute(Sql + " WHERE _rowid_ = ?", Values);
    return;
  }
  if (Remove)
    Db.Execute("DELETE FROM " + SqlName(Table) + " WHERE _rowid_ = ?",
               {TSqlValue::RowId(RemoveRowId)});
  if (Image && Image->size() == Columns.size()) {
    std::string Sql = "INSERT INTO " + SqlName(Table) + " (_rowid_";
    for (const std::string& C : Columns)
      Sql += ", " + SqlName(C);
    Sql += ") VALUES (?";
    for (size_t I = 0; I < Columns.size(); ++I)
      Sql += ", ?";
    std::vector<TSqlValue> Values{TSqlValue::RowId(RowId)};
    Values.insert(Values.end(), Image->begin(), Image->end());
    Db.Execute(Sql + ")", Values);
  }
}

void TOraDatabase::Undo(const std::vector<TChange>& Changes) {
  for (auto It = Changes.rbegin(); It != Changes.rend(); ++It) {
    const std::span<const TSqlValue> Old = It->Old();
    PutRow(*this, It->Table, It->NewRowId, It->HasNew, It->OldRowId, It->HasOld ? &Old : nullptr);
  }
}

void TOraDatabase::Redo(const std::vector<TChange>& Changes) {
  for (const TChange& C : Changes) {
    const std::span<const TSqlValue> New = C.New();
    PutRow(*this, C.Table, C.OldRowId, C.HasOld, C.NewRowId, C.HasNew ? &New : nullptr);
  }
}

void TOraDatabase::UndoOthers(uint32_t Session) {
  for (auto It = FChanges.rbegin(); It != FChanges.rend(); ++It)
    if (It->first != Session)
      Undo(It->second->Changes);
}

void TOraDatabase::RedoOthers(uint32_t Session) {
  for (auto& [Id, C] : FChanges) {
    if (Id == Session)
      continue;
    try {
      Redo(C->Changes);
    } catch (const EOraReply& E) {
      // Only DDL of another session can make a row image unfit (a dropped
      // table); Oracle would have waited for this transaction instead.
      fprintf(stderr, "oraserver: changes of session %u lost: %s\n", Id, E.Text().c_str());
      C->Changes.clear();
    }
  }
}

// The rows that break a foreign key: table, rowid and SQLite's id of the key.
static std::vector<std::vector<std::string>> BrokenKeyRows(sqlite3* Db) {
  return CatalogRows(Db, "SELECT \"table\", rowid, fkid FROM pragma_foreign_key_check", {});
}

// The ORA-02291 or ORA-02292 of the deferred foreign key a COMMIT found
// broken, asked while SQLite's transaction still holds Changes (and no
// other session's): a changed row that refers to no parent breaks its own
// key; else a parent row the changes took away leaves a child behind. The
// rows of Before (see BrokenKeyRows) broke their keys before the changes.
static std::string DeferredKeyError(sqlite3* Db, const std::vector<TOraDatabase::TChange>& Changes,
                                    const std::string& User,
                                    const std::vector<std::vector<std::string>>& Before = {}) {
  auto Broken = BrokenKeyRows(Db);
  std::erase_if(Broken, [&](const std::vector<std::string>& Row) {
    return std::find(Before.begin(), Before.end(), Row) != Before.end();
  });
  if (Broken.empty())
    return {};
  // The first row that breaks a key, and of the keys it breaks the first
  // its table declares (SQLite numbers them from the last).
  std::sort(Broken.begin(), Broken.end(), [](const auto& A, const auto& B) {
    const auto Key = [](const std::vector<std::string>& Row) {
      return std::make_tuple(std::cref(Row[0]), std::atoll(Row[1].c_str()),
                             -std::atoll(Row[2].c_str()));
    };
    return Key(A) < Key(B);
  });
  for (const auto& Row : Broken) {
    const int64_t RowId = std::atoll(Row[1].c_str());
    const bool Changed = std::any_of(Changes.begin(), Changes.end(), [&](const auto& C) {
      return C.HasNew && C.NewRowId == RowId && C.Table == Row[0];
    });
    if (Changed)
      return "ORA-02291: integrity constraint (" + User + "." + ForeignKeyName(Db, Row[0], Row[2]) +
             ") violated - parent key not found";
  }
  return "ORA-02292: integrity constraint (" + User + "." +
         ForeignKeyName(Db, Broken[0][0], Broken[0][2]) + ") violated - child record found";
}

std::string TOraDatabase::ForeignKeyError(sqlite3_stmt* Stmt, const std::string& User) {
  const auto Before = BrokenKeyRows(FDb);
  const auto Sequences = FSequences;
  const auto CurrentValues = FCurrentValues;
  std::vector<TChange> Changes;
  std::vector<TChange>* const Capture = std::exchange(FCapture, &Changes);
  TCompareError Outer = TakeCompareError();
  auto Restore = ScopeExit([&] {
    sqlite3_exec(FDb,
                 "ROLLBACK TO oraserver_key_probe; RELEASE oraserver_key_probe; "
                 "PRAGMA defer_foreign_keys = OFF",
                 nullptr, nullptr, nullptr);
    sqlite3_reset(Stmt);
    FSequences = Sequences;
    FCurrentValues = CurrentValues;
    FCapture = Capture;
    RestoreCompareError(std::move(Outer));
  });
  if (sqlite3_exec(FDb, "SAVEPOINT oraserver_key_probe; PRAGMA defer_foreign_keys = ON", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    return {};
  sqlite3_reset(Stmt);
  while (sqlite3_step(Stmt) == SQLITE_ROW) {
  }
  TakeCompareError();
  return DeferredKeyError(FDb, Changes, User, Before);
}

// Commits what Session changed and keeps the other sessions' changes open.
// A COMMIT that fails (a deferred constraint the changes break) leaves
// SQLite's transaction open: the session's changes are rolled back, as
// Oracle rolls back the whole transaction then, and nobody else notices.
void TOraDatabase::CommitOnly(const TCall& Call) {
  const uint32_t Session = Call.Session;
  if (!FInTransaction)
    return;
  const bool Others = OthersHaveChanges(Session);
  if (Others)
    UndoOthers(Session);
  std::string Failure;
  try {
    Exec("COMMIT");
  } catch (const EOraReply& E) {
    Failure = E.Text();
    if (!sqlite3_get_autocommit(FDb)) {
      if (E.Number() == 2291 || E.Number() == 2292) {
        const auto Mine = FChanges.find(Session);
        const std::string Key = DeferredKeyError(
            FDb, Mine == FChanges.end() ? std::vector<TChange>() : Mine->second->Changes,
            Call.User);
        if (!Key.empty())
          Failure = Key;
      }
      RunScript(FDb, "ROLLBACK");
    }
  }
  FInTransaction = false;
  if (Others) {
    BeginIfIdle();
    RedoOthers(Session);
  }
  if (!Failure.empty()) {
    EndTransaction(Session);
    ThrowOra(2091, "transaction rolled back\n" + Failure);
  }
  // A snapshot begun before sees the rows without these changes.
  ++FCommits;
  const auto Mine = FChanges.find(Session);
  if (Mine != FChanges.end() && !Mine->second->Changes.empty() &&
      std::any_of(FSnapshots.begin(), FSnapshots.end(),
                  [Session](const auto& S) { return S.first != Session; }))
    FCommitted.push_back({FCommits, Mine->second->Changes});
}

// Ends a statement that failed inside SAVEPOINT Name. An interrupted change
// makes SQLite roll back the whole transaction: then every session's changes
// are put back.
void TOraDatabase::AbortStatement(const char* Name) {
  if (FInTransaction && sqlite3_get_autocommit(FDb)) {
    FInTransaction = false;
    const std::function<bool()>* Interrupted = FInterrupted;
    FInterrupted = nullptr;
    if (!FChanges.empty()) {
      BeginIfIdle();
      for (auto& [Id, C] : FChanges)
        Redo(C->Changes);
    }
    FInterrupted = Interrupted;
    return;
  }
  Exec(std::string("ROLLBACK TO ") + Name + "; RELEASE " + Name);
}

// A scope in which the connection serves one session's call: the lock held,
// its interrupt check installed.
namespace {
class TCallScope {
public:
  TCallScope(std::mutex& Lock, const std::function<bool()>*& Slot, const std::function<bool()>& F)
      : FGuard(Lock), FSlot(Slot) {
    FSlot = &F;
  }
  ~TCallScope() { FSlot = nullptr; }
  std::unique_lock<std::mutex>& Guard() { return FGuard; }

private:
  std::unique_lock<std::mutex> FGuard;
  const std::function<bool()>*& FSlot;
};
} // namespace

TResultSet TOraDatabase::QueryAsSeenBy(const TCall& Call, const std::string& Sql,
                                       const std::vector<TSqlValue>& Binds, bool WantRowIds) {
  const uint32_t Session = Call.Session;
  const auto Snapshot = FSnapshots.find(Session);
  const bool Later = Snapshot != FSnapshots.end() && !FCommitted.empty() &&
                     FCommitted.back().Commit > Snapshot->second.Commits;
  if (!OthersHaveChanges(Session) && !Later)
    return Query(Sql, Binds, WantRowIds, /*DescribeOnly=*/false, &Call.HeldLob);
  // The rows as this session sees them: without the others' changes, nor
  // those committed since its snapshot began.
  BeginIfIdle();
  Exec("SAVEPOINT oraserver_query");
  TResultSet R;
  try {
    UndoOthers(Session);
    for (auto Commit = FCommitted.rbegin();
         Later && Commit != FCommitted.rend() && Commit->Commit > Snapshot->second.Commits;
         ++Commit)
      Undo(Commit->Changes);
    R = Query(Sql, Binds, WantRowIds, /*DescribeOnly=*/false, &Call.HeldLob);
  } catch (const EOraReply&) {
    AbortStatement("oraserver_query");
    throw;
  }
  Exec("ROLLBACK TO oraserver_query; RELEASE oraserver_query");
  return R;
}

TResultSet TOraDatabase::SessionQuery(const TCall& Call, const std::string& Sql,
                                      const std::vector<TSqlValue>& Binds, bool WantRowIds) {
  TCallScope Scope(FLock, FInterrupted, Call.Interrupted);
  FCurrentUser = Call.User;
  EnterSession(Call.Session);
  return QueryAsSeenBy(Call, Sql, Binds, WantRowIds);
}

TResultSet TOraDatabase::SessionLockQuery(const TCall& Call, const std::string& Sql,
                                          const std::vector<TSqlValue>& Binds, int Wait,
                                          bool SkipLocked) {
  TCallScope Scope(FLock, FInterrupted, Call.Interrupted);
  const auto Until = Wait < 0 ? std::chrono::steady_clock::time_point::max()
                              : std::chrono::steady_clock::now() + std::chrono::seconds(Wait);
  FCurrentUser = Call.User;
  EnterSession(Call.Session);
  // The rows are read and locked under one hold of the connection: no other
  // session commits between, so none is read before another's change that
  // its lock then covers. A row another session holds is waited for and
  // the query run again, as Oracle reads a locked row again once it is free.
  for (;;) {
    TResultSet R = QueryAsSeenBy(Call, Sql, Binds, /*WantRowIds=*/true);
    std::string Table;
    for (const TResultColumn& RC : R.Columns)
      if (Table.empty() && !RC.Table.empty() && RC.Table != std::string(ClockTable))
        Table = RC.Table;
    if (Table.empty() || R.RowIds.empty())
      return R;
    uint32_t Owner = 0;
    for (int64_t Id : R.RowIds)
      if (const uint32_t Other = OtherOwner(Table, Id, Call.Session))
        Owner = Other;
    if (Owner != 0 && SkipLocked) {
      // The rows others lock are left out (their held LOBs renumbered).
      TResultSet Free;
      Free.Columns = std::move(R.Columns);
      Free.Version = R.Version;
      for (size_t Row = 0; Row < R.RowIds.size(); ++Row) {
        if (OtherOwner(Table, R.RowIds[Row], Call.Session))
          continue;
        for (auto H = R.Held.lower_bound({Row, 0}); H != R.Held.end() && H->first.first == Row; ++H)
          Free.Held[{Free.Rows.size(), H->first.second}] = std::move(H->second);
        Free.Rows.push_back(std::move(R.Rows[Row]));
        Free.RowIds.push_back(R.RowIds[Row]);
      }
      R = std::move(Free);
      Owner = 0;
    }
    if (Owner == 0) {
      // The locks last until the transaction ends, as those of changed rows.
      auto& Mine = FChanges[Call.Session];
      if (!Mine)
        Mine = std::make_unique<TSessionChanges>();
      std::unordered_map<int64_t, uint32_t>& Rows = FRowOwner[Table];
      for (int64_t Id : R.RowIds) {
        uint32_t& Holder = Rows[Id];
        if (Holder != Call.Session)
          Mine->Locked.emplace_back(Table, Id);
        Holder = Call.Session;
      }
      return R;
    }
    if (Wait == 0)
      ThrowOra(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    WaitFor(Call, Owner, Scope.Guard(), Until);
  }
}

void TOraDatabase::WaitFor(const TCall& Call, uint32_t Owner, std::unique_lock<std::mutex>& Guard,
                           std::chrono::steady_clock::time_point Until) {
  // A deadlock is a chain of waits from the owner back to this session; a
  // wait ends with its transaction, so every edge of the chain is current.
  size_t Steps = 0;
  for (uint32_t S = Owner; S != 0 && Steps <= FWaitsFor.size(); ++Steps) {
    if (S == Call.Session)
      ThrowOra(60, "deadlock detected while waiting for resource");
    const auto W = FWaitsFor.find(S);
    S = W == FWaitsFor.end() ? 0 : W->second;
  }
  FWaitsFor[Call.Session] = Owner;
  if (Call.Waiting)
    Call.Waiting();
  // Until the owner's transaction ends: not until it has none (it may start
  // the next one before this session runs again).
  const uint64_t Ended = FEnded[Owner];
  FInterrupted = nullptr;
  bool Broken = false, Expired = false;
  while (FEnded[Owner] == Ended && FChanges.count(Owner) && !Broken && !Expired) {
    const auto Now = std::chrono::steady_clock::now();
    FReleased.wait_for(Guard,
                       Until - Now < std::chrono::milliseconds(100)
                           ? Until - Now
                           : std::chrono::steady_clock::duration(std::chrono::milliseconds(100)));
    Broken = Call.Interrupted && Call.Interrupted();
    Expired = std::chrono::steady_clock::now() >= Until;
  }
  const auto Mine = FWaitsFor.find(Call.Session);
  if (Mine != FWaitsFor.end() && Mine->second == Owner)
    FWaitsFor.erase(Mine);
  FInterrupted = &Call.Interrupted;
  if (Broken)
    ThrowOra(1013, "user requested cancel of current operation");
  if (Expired && FEnded[Owner] == Ended && FChanges.count(Owner))
    ThrowOra(30006, "resource busy; acquire with WAIT timeout expired");
}

uint32_t TOraDatabase::OtherOwner(const std::string& Table, int64_t RowId, uint32_t Session) const {
  const auto Rows = FRowOwner.find(Table);
  if (Rows == FRowOwner.end())
    return 0;
  const auto It = Rows->second.find(RowId);
  return It != Rows->second.end() && It->second != Session ? It->second : 0;
}

void TOraDatabase::ReleaseRows(uint32_t Session) {
  for (auto T = FRowOwner.begin(); T != FRowOwner.end();) {
    std::erase_if(T->second, [Session](const auto& Row) { return Row.second == Session; });
    T = T->second.empty() ? FRowOwner.erase(T) : std::next(T);
  }
}

void TOraDatabase::HoldRows(uint32_t Session, const TChange& C) {
  std::unordered_map<int64_t, uint32_t>& Rows = FRowOwner[C.Table];
  if (C.HasOld)
    Rows[C.OldRowId] = Session;
  if (C.HasNew && !(C.HasOld && C.NewRowId == C.OldRowId))
    Rows[C.NewRowId] = Session;
}

void TOraDatabase::EndTransaction(uint32_t Session) {
  FChanges.erase(Session);
  FOpened.erase(Session);
  ReleaseRows(Session);
  if (FSnapshots.erase(Session)) {
    // The commits no snapshot began before are forgotten.
    uint64_t Oldest = FCommits;
    for (const auto& [Id, S] : FSnapshots)
      Oldest = std::min(Oldest, S.Commits);
    std::erase_if(FCommitted, [Oldest](const TCommitted& C) { return C.Commit <= Oldest; });
  }
  // Who waited for this transaction waits no longer.
  for (auto W = FWaitsFor.begin(); W != FWaitsFor.end();)
    W = W->second == Session ? FWaitsFor.erase(W) : std::next(W);
  ++FEnded[Session];
  FReleased.notify_all();
}

TResultSet TOraDatabase::SessionDescribe(const TCall& Call, const std::string& Sql) {
  TCallScope Scope(FLock, FInterrupted, Call.Interrupted);
  FCurrentUser = Call.User;
  EnterSession(Call.Session);
  return Query(Sql, {}, /*WantRowIds=*/false, /*DescribeOnly=*/true);
}

int64_t TOraDatabase::SessionExecute(const TCall& Call, const std::string& Sql,
                                     const std::vector<TSqlValue>& Binds, TResultSet* Returned,
                                     int64_t* LastRowId) {
  if (LastRowId)
    *LastRowId = 0;
  TCallScope Scope(FLock, FInterrupted, Call.Interrupted);
  if (FCurrentUser != Call.User) // mostly the user of the statement before
    FCurrentUser = Call.User;
  EnterSession(Call.Session);
  const auto Snapshot = FSnapshots.find(Call.Session);
  if (Snapshot != FSnapshots.end() && Snapshot->second.Mode == tmReadOnly)
    ThrowOra(1456, "may not perform insert/delete/update operation inside a READ ONLY transaction");
  // The savepoint around each statement, its texts made once.
  static const std::string Statement = "oraserver_statement", Begin = "SAVEPOINT " + Statement,
                           End = "RELEASE " + Statement;
  std::vector<TChange>& Captured = FCaptured;
  for (;;) {
    BeginIfIdle();
    Captured.clear();
    ExecKept(FStatementBegin, Begin);
    int64_t Count = 0;
    uint32_t Owner = 0;
    try {
      FCapture = &Captured;
      Count = Execute(Sql, Binds, Returned);
      FCapture = nullptr;
      // The rows the statement changed, each once (an UPDATE's old and new
      // images are mostly of one row). A row's owner has changes or locks
      // kept (see EndTransaction): with no other session's kept, no row is
      // another's.
      const auto Check = [&](const TChange& C, int64_t Id) {
        if (const uint32_t Other = OtherOwner(C.Table, Id, Call.Session))
          Owner = Other;
      };
      const bool Alone =
          FChanges.empty() || (FChanges.size() == 1 && FChanges.begin()->first == Call.Session);
      if (!Alone) {
        for (const TChange& C : Captured) {
          if (C.HasOld)
            Check(C, C.OldRowId);
          if (C.HasNew && !(C.HasOld && C.NewRowId == C.OldRowId))
            Check(C, C.NewRowId);
        }
        if (Owner == 0)
          Owner = FreedKeyHolder(Call.Session, Captured);
      }
      if (Owner == 0 && ChangedSince(Call.Session, Captured))
        ThrowOra(8177, "can't serialize access for this transaction");
    } catch (const EOraReply& E) {
      FCapture = nullptr;
      Captured.clear();
      AbortStatement(Statement.c_str());
      // A key another session's uncommitted change holds is waited for:
      // the statement fails only if that change is committed.
      if (E.Number() == 1)
        Owner = TakenKeyHolder(Call.Session, Sql, Binds);
      if (Owner == 0) {
        CommitIfIdle();
        throw;
      }
      CommitIfIdle();
      WaitFor(Call, Owner, Scope.Guard());
      continue;
    }
    if (Owner == 0) {
      ExecKept(FStatementEnd, End);
      if (LastRowId && !Captured.empty())
        *LastRowId = Captured.back().HasNew ? Captured.back().NewRowId : Captured.back().OldRowId;
      if (!Captured.empty()) {
        auto& Mine = FChanges[Call.Session];
        if (!Mine)
          Mine = std::make_unique<TSessionChanges>();
        for (TChange& C : Captured) {
          HoldRows(Call.Session, C);
          Mine->Changes.push_back(std::move(C));
        }
        Captured.clear();
      }
      CommitIfIdle();
      return Count;
    }
    // Another session's row: wait until it commits or rolls back, as Oracle
    // does, then run the statement again.
    Captured.clear();
    Exec("ROLLBACK TO " + Statement + "; " + End);
    CommitIfIdle();
    WaitFor(Call, Owner, Scope.Guard());
  }
}

// The columns (by their place in the row images) of each unique index of
// Table, its primary key's among them; an index of an expression has none,
// and -1 stands for it.
const std::vector<std::vector<int>>& TOraDatabase::UniqueKeys(const std::string& Table) {
  if (FUniqueKeysGeneration != SchemaGeneration()) {
    FUniqueKeys.clear();
    FUniqueKeysGeneration = SchemaGeneration();
  }
  auto [It, Added] = FUniqueKeys.try_emplace(Table);
  if (Added)
    for (const auto& Index :
         CatalogRows(FDb, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\"", Table)) {
      std::vector<int>& Key = It->second.emplace_back();
      for (const auto& Column :
           CatalogRows(FDb, "SELECT cid FROM pragma_index_info(?1) ORDER BY seqno", Index[0]))
        Key.push_back(Column[0].empty() ? -1 : std::atoi(Column[0].c_str()));
    }
  return It->second;
}

// Whether change C puts a key of Table in place (Old false: takes one
// away): an INSERT (a DELETE), or an UPDATE of a key's column.
bool TOraDatabase::MovesKey(const TChange& C, bool Old) {
  if (!(Old ? C.HasOld : C.HasNew))
    return false;
  if (!C.HasOld || !C.HasNew) // a rowid at least
    return true;
  const std::span<const TSqlValue> Before = C.Old(), After = C.New();
  const auto Same = [](const TSqlValue& A, const TSqlValue& B) {
    return A.Kind == B.Kind && A.Int == B.Int && A.Bytes == B.Bytes &&
           (A.Real == B.Real || (A.Real != A.Real && B.Real != B.Real));
  };
  for (const std::vector<int>& Key : UniqueKeys(C.Table))
    for (int Column : Key)
      if (Column < 0 || static_cast<size_t>(Column) >= Before.size() ||
          !Same(Before[static_cast<size_t>(Column)], After[static_cast<size_t>(Column)]))
        return true;
  return false;
}

// Whether the uncommitted changes of session Owner compete for a key with
// the statement running: with Sql (which failed on ORA-00001), whether Sql
// with Binds succeeds once they are undone; without, whether undoing them
// after the statement's own changes raises ORA-00001. Inside a savepoint
// rolled back after.
bool TOraDatabase::CompetesForKey(uint32_t Owner, const std::string* Sql,
                                  const std::vector<TSqlValue>* Binds) {
  static const std::string Probe = "oraserver_probe";
  Exec("SAVEPOINT " + Probe);
  bool Competes = false;
  try {
    Undo(FChanges[Owner]->Changes);
    if (Sql) {
      TResultSet Returned;
      Execute(*Sql, *Binds, &Returned);
      Competes = true;
    }
  } catch (const EOraReply& E) {
    AbortStatement(Probe.c_str());
    if (E.Number() == 1013)
      throw;
    return !Sql && E.Number() == 1;
  }
  Exec("ROLLBACK TO " + Probe + "; RELEASE " + Probe);
  return Competes;
}

// The session whose uncommitted change took away a key the changes Mine
// (of Session) put in place, which Oracle's statement waits for: its
// rollback would bring the key back. 0 when none did.
uint32_t TOraDatabase::FreedKeyHolder(uint32_t Session, const std::vector<TChange>& Mine) {
  for (const auto& Entry : FChanges) {
    const uint32_t Id = Entry.first;
    const auto& Theirs = Entry.second;
    if (Id == Session)
      continue;
    const bool Competes = std::any_of(Mine.begin(), Mine.end(), [&](const TChange& A) {
      return MovesKey(A, false) &&
             std::any_of(Theirs->Changes.begin(), Theirs->Changes.end(),
                         [&](const TChange& B) { return B.Table == A.Table && MovesKey(B, true); });
    });
    if (Competes && CompetesForKey(Id, nullptr, nullptr))
      return Id;
  }
  return 0;
}

// The session whose uncommitted change put in place the key Sql failed on
// with ORA-00001: without its changes Sql succeeds. 0 when none did.
uint32_t TOraDatabase::TakenKeyHolder(uint32_t Session, const std::string& Sql,
                                      const std::vector<TSqlValue>& Binds) {
  for (const auto& [Id, Theirs] : FChanges)
    if (Id != Session &&
        std::any_of(Theirs->Changes.begin(), Theirs->Changes.end(),
                    [&](const TChange& C) { return MovesKey(C, false); }) &&
        CompetesForKey(Id, &Sql, &Binds))
      return Id;
  return 0;
}

void TOraDatabase::SessionDdl(const TCall& Call, const std::string& Sql) {
  std::lock_guard<std::mutex> Guard(FLock);
  FCurrentUser = Call.User;
  EnterSession(Call.Session);
  CommitOnly(Call);
  EndTransaction(Call.Session);
  const bool Others = OthersHaveChanges(Call.Session);
  if (Others) {
    UndoOthers(Call.Session);
    FInTransaction = false;
    Exec("COMMIT");
  }
  try {
    // A CREATE TABLE brings its triggers along.
    ExecuteScript(Sql);
  } catch (const EOraReply&) {
    if (Others) {
      BeginIfIdle();
      RedoOthers(Call.Session);
    }
    throw;
  }
  if (Others) {
    BeginIfIdle();
    RedoOthers(Call.Session);
  }
}

TOraDatabase::TMark TOraDatabase::SessionMark(uint32_t Session) {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FChanges.find(Session);
  if (It == FChanges.end())
    return {FEnded[Session], 0, 0};
  return {FEnded[Session], It->second->Changes.size(), It->second->Locked.size()};
}

void TOraDatabase::SessionUndoTo(uint32_t Session, const TMark& Mark) {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FChanges.find(Session);
  // A transaction ended since the mark: all of this one is after it.
  const bool Same = FEnded[Session] == Mark.Ended;
  const size_t Keep = Same ? Mark.Changes : 0, KeepLocked = Same ? Mark.Locks : 0;
  if (It == FChanges.end() ||
      (It->second->Changes.size() <= Keep && It->second->Locked.size() <= KeepLocked))
    return;
  std::vector<TChange>& Changes = It->second->Changes;
  std::vector<std::pair<std::string, int64_t>>& Locked = It->second->Locked;
  const std::vector<TChange> After(
      std::make_move_iterator(Changes.begin() + static_cast<std::ptrdiff_t>(Keep)),
      std::make_move_iterator(Changes.end()));
  Changes.resize(Keep);
  Locked.resize(std::min(Locked.size(), KeepLocked));
  // The rows changed or locked after the mark are free again for the
  // sessions that do not wait for this transaction already (those wait on
  // until it ends, as Oracle's).
  ReleaseRows(Session);
  for (const TChange& C : Changes)
    HoldRows(Session, C);
  for (const auto& [Table, RowId] : Locked)
    FRowOwner[Table][RowId] = Session;
  Undo(After);
}

void TOraDatabase::SessionCommit(const TCall& Call) {
  const uint32_t Session = Call.Session;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    const auto It = FChanges.find(Session);
    if (It != FChanges.end()) {
      try {
        CommitOnly(Call);
      } catch (const EOraReply&) {
        FSignals->Rollback(Session); // the alerts go with the transaction
        throw;
      }
      EndTransaction(Session);
      CommitIfIdle();
    } else if (FOpened.count(Session)) { // opened, nothing changed
      EndTransaction(Session);
    }
  }
  FSignals->Commit(Session);
}

void TOraDatabase::SessionRollback(uint32_t Session) {
  FSignals->Rollback(Session);
  std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FChanges.find(Session);
  if (It == FChanges.end()) {
    if (FOpened.count(Session)) // opened, nothing changed
      EndTransaction(Session);
    return;
  }
  const std::unique_ptr<TSessionChanges> Mine = std::move(It->second);
  EndTransaction(Session);
  if (FChanges.empty()) {
    if (FInTransaction) {
      FInTransaction = false;
      Exec("ROLLBACK");
    }
  } else {
    Undo(Mine->Changes);
  }
}

bool TOraDatabase::SessionInTransaction(uint32_t Session) {
  std::lock_guard<std::mutex> Guard(FLock);
  return FChanges.count(Session) != 0 || FOpened.count(Session) != 0;
}

void TOraDatabase::SessionSetTransaction(uint32_t Session, TTransactionMode Mode) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FChanges.count(Session) || FSnapshots.count(Session))
    ThrowOra(1453, "SET TRANSACTION must be first statement of transaction");
  FOpened.insert(Session);
  if (Mode != tmReadWrite)
    FSnapshots[Session] = {Mode, FCommits};
}

bool TOraDatabase::ChangedSince(uint32_t Session, const std::vector<TChange>& Changes) const {
  const auto Snapshot = FSnapshots.find(Session);
  if (Snapshot == FSnapshots.end())
    return false;
  for (auto Commit = FCommitted.rbegin();
       Commit != FCommitted.rend() && Commit->Commit > Snapshot->second.Commits; ++Commit)
    for (const TChange& Theirs : Commit->Changes)
      for (const TChange& Mine : Changes)
        if (Mine.HasOld && Theirs.HasNew && Mine.OldRowId == Theirs.NewRowId &&
            Mine.Table == Theirs.Table)
          return true;
  return false;
}

// Runs inside a call, which holds the lock.
std::string TOraDatabase::LocalTransactionId(bool Start) {
  const uint32_t Session = FCurrentSession;
  if (!FChanges.count(Session) && !FOpened.count(Session)) {
    if (!Start)
      return {};
    FOpened.insert(Session);
  }
  return std::to_string(Session) + "." + std::to_string(FEnded[Session] + 1) + ".0";
}

// Text without a NUL (all but rare values) goes to SQLite as ending at its
// terminator: SQLite's value then keeps one, and reading it as text (every
// check and conversion of a column's value does) does not copy it again to
// add one.
static bool EndsAtTerminator(const std::string& Text) {
  return Text.size() <= static_cast<size_t>(INT_MAX) &&
         std::memchr(Text.data(), 0, Text.size()) == nullptr;
}

int SqliteBindText(sqlite3_stmt* S, int Index, const std::string& Text, void (*Kind)(void*)) {
  if (EndsAtTerminator(Text))
    return sqlite3_bind_text(S, Index, Text.c_str(), -1, Kind);
  return sqlite3_bind_text64(S, Index, Text.data(), Text.size(), Kind, SQLITE_UTF8);
}

void SqliteResultText(sqlite3_context* Ctx, const std::string& Text) {
  if (EndsAtTerminator(Text))
    sqlite3_result_text(Ctx, Text.c_str(), -1, SQLITE_TRANSIENT);
  else
    sqlite3_result_text64(Ctx, Text.data(), Text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteResult(sqlite3_context* Ctx, const TSqlValue& V) {
  std::string Text;
  if (SqliteText(V, Text)) {
    SqliteResultText(Ctx, Text);
    return;
  }
  switch (V.Kind) {
  case TSqlValue::vkNull:
    sqlite3_result_null(Ctx);
    break;
  case TSqlValue::vkInteger:
    sqlite3_result_int64(Ctx, V.Int);
    break;
  case TSqlValue::vkReal:
    sqlite3_result_double(Ctx, V.Real);
    break;
  case TSqlValue::vkBlob: {
    const std::string Blob = V.IsRaw ? V.Bytes : StoredBlob(V.Bytes);
    sqlite3_result_blob64(Ctx, Blob.data(), Blob.size(), SQLITE_TRANSIENT);
    break;
  }
  default: // text as it is
    SqliteResultText(Ctx, V.Bytes);
    break;
  }
}

static void CallFunction(sqlite3_context* Ctx, int Count, sqlite3_value** Args) {
  const auto* Fn = static_cast<const TOraDatabase::TSqlFunction*>(sqlite3_user_data(Ctx));
  std::vector<TSqlValue> Values;
  for (int I = 0; I < Count; ++I)
    Values.push_back(SqliteValue(Args[I]));
  try {
    SqliteResult(Ctx, (*Fn)(Values));
  } catch (const EOraReply& E) {
    sqlite3_result_error(Ctx, E.Text().c_str(), -1);
  }
}

void TOraDatabase::AddFunction(const std::string& Name, TSqlFunction Fn) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto& Slot = FFunctions[Name];
  Slot = std::make_unique<TSqlFunction>(std::move(Fn));
  sqlite3_create_function(FDb, Name.c_str(), -1, SQLITE_UTF8, Slot.get(), CallFunction, nullptr,
                          nullptr);
}

void TOraDatabase::EnterSession(uint32_t Session) {
  FCurrentSession = Session;
  SetSessionDecimal(Nls("NLS_NUMERIC_CHARACTERS")[0]);
}

std::string TOraDatabase::SessionNls(const std::string& Name) const {
  const auto It = FNls.find({FCurrentSession, Name});
  return It == FNls.end() ? std::string() : It->second;
}

// The server's NLS formats where a session set none (NLS_DATE_FORMAT and
// the others of Oracle's AMERICA territory), its date language and its
// decimal and group characters.
static std::string DefaultNls(const std::string& Name) {
  if (Name == "NLS_DATE_LANGUAGE")
    return "AMERICAN";
  if (Name == "NLS_NUMERIC_CHARACTERS")
    return ".,";
  if (Name == "NLS_TIMESTAMP_FORMAT")
    return "DD-MON-RR HH.MI.SSXFF AM";
  if (Name == "NLS_TIMESTAMP_TZ_FORMAT")
    return "DD-MON-RR HH.MI.SSXFF AM TZR";
  return "DD-MON-RR";
}

std::string TOraDatabase::Nls(const std::string& Name) const {
  const std::string Set = SessionNls(Name);
  return Set.empty() ? DefaultNls(Name) : Set;
}

std::string TOraDatabase::NlsOf(uint32_t Session, const std::string& Name) {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FNls.find({Session, Name});
  return It == FNls.end() || It->second.empty() ? DefaultNls(Name) : It->second;
}

void TOraDatabase::SetSessionNls(uint32_t Session, const std::string& Name,
                                 const std::string& Value) {
  std::lock_guard<std::mutex> Guard(FLock);
  FNls[{Session, Name}] = Value;
}

void TOraDatabase::SessionEnded(uint32_t Session) {
  FSignals->SessionEnded(Session);
  std::lock_guard<std::mutex> Guard(FLock);
  for (auto It = FNls.begin(); It != FNls.end();)
    It = It->first.first == Session ? FNls.erase(It) : std::next(It);
  for (auto It = FCurrentValues.begin(); It != FCurrentValues.end();)
    It = It->first.first == Session ? FCurrentValues.erase(It) : std::next(It);
  FCursorLists.erase(Session);
  FTemporaryLobs.erase(Session);
  FEnded.erase(Session);
  FOpened.erase(Session);
}

void TOraDatabase::SetSessionCursors(uint32_t Session,
                                     std::function<std::vector<std::string>()> List) {
  std::lock_guard<std::mutex> Guard(FLock);
  FCursorLists[Session] = std::move(List);
}

void TOraDatabase::SetSessionTemporaryLobs(uint32_t Session, std::function<int64_t()> Count) {
  std::lock_guard<std::mutex> Guard(FLock);
  FTemporaryLobs[Session] = std::move(Count);
}

int64_t TOraDatabase::SessionTemporaryLobs() const {
  const auto It = FTemporaryLobs.find(FCurrentSession);
  return It == FTemporaryLobs.end() ? 0 : It->second();
}

bool TOraDatabase::SessionCursorText(size_t I, std::string& Text) const {
  const auto It = FCursorLists.find(FCurrentSession);
  if (It == FCursorLists.end())
    return false;
  const std::vector<std::string> Texts = It->second();
  if (I >= Texts.size())
    return false;
  Text = Texts[I];
  return true;
}

int64_t TOraDatabase::NextValue(const std::string& Name) {
  const TResultSet R =
      Query("SELECT _rowid_, increment_by, start_with, min_value, max_value, cycle FROM "
            "oraserver_sequences WHERE name = ?",
            {TSqlValue::Text(Name)}, false);
  if (R.Rows.empty())
    ThrowOra(2289, "sequence does not exist");
  const std::vector<TSqlValue>& Row = R.Rows[0];
  TSequence& S = FSequences[Name];
  // A sequence dropped and created again starts again.
  if (S.RowId != Row[0].Int) {
    S.RowId = Row[0].Int;
    S.Next = Row[2].Int;
  }
  const int64_t Increment = Row[1].Int == 0 ? 1 : Row[1].Int;
  // Its bounds: those it was created with, else the widest of its direction.
  const bool Bounded[2] = {Row[3].Kind == TSqlValue::vkInteger,
                           Row[4].Kind == TSqlValue::vkInteger};
  const int64_t Min = Bounded[0] ? Row[3].Int : Increment > 0 ? 1 : INT64_MIN;
  const int64_t Max = Bounded[1] ? Row[4].Int : Increment > 0 ? INT64_MAX : -1;
  if (S.Next > Max || S.Next < Min) {
    // Past its bound: a cycling sequence starts again at the other one.
    if (Row[5].Kind != TSqlValue::vkInteger || Row[5].Int == 0)
      ThrowOra(8004, "sequence " + Name + ".NEXTVAL " +
                         (Increment > 0 ? "exceeds MAXVALUE" : "goes below MINVALUE") +
                         " and cannot be instantiated");
    S.Next = Increment > 0 ? Min : Max;
  }
  const int64_t Value = S.Next;
  // The step past the end of int64 stands for a step past the bound.
  if (__builtin_add_overflow(S.Next, Increment, &S.Next))
    S.Next = Increment > 0 ? INT64_MAX : INT64_MIN;
  FCurrentValues[{FCurrentSession, Name}] = Value;
  return Value;
}

int64_t TOraDatabase::CurrentValue(const std::string& Name) {
  const auto It = FCurrentValues.find({FCurrentSession, Name});
  if (It == FCurrentValues.end())
    ThrowOra(8002, "sequence " + Name + ".CURRVAL is not yet defined in this session");
  return It->second;
}

TOraSessionDb::~TOraSessionDb() {
  try {
    Rollback();
    FDb.SessionEnded(FCall.Session);
  } catch (const std::exception&) {
  }
}

void TOraSessionDb::WriteLob(const std::string& Table, const std::string& Column, int64_t RowId,
                             const TSqlValue& Value) {
  Execute("UPDATE " + SqlName(Table) + " SET " + SqlName(Column) + " = ? WHERE _rowid_ = ?",
          {Value, TSqlValue::RowId(RowId)});
}

} // namespace renovo::oraserver
