// testing/oraserver/OraDatabase.h - one session's connection to the SQLite
// file that holds the test server's tables, with Oracle-style transactions
// and SQLite errors turned into ORA- errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace renovo::oraserver {

struct TSqlValue {
  enum TKind : uint8_t { vkNull, vkInteger, vkReal, vkText, vkBlob };
  TKind Kind = vkNull;
  int64_t Int = 0;
  double Real = 0;
  std::string Bytes; // text (UTF-8) or blob bytes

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
  bool IsNull() const { return Kind == vkNull; }
  // The value as text: numbers in their shortest exact form, blobs as bytes.
  std::string AsText() const;
};

struct TResultColumn {
  std::string Name;
  std::string DeclType; // as written in CREATE TABLE; empty for expressions
  std::string Table;    // origin table, empty for expressions
  std::string Column;   // origin column
};

// A query's rows, read completely when it runs.
struct TResultSet {
  std::vector<TResultColumn> Columns;
  std::vector<std::vector<TSqlValue>> Rows;
  // The rowid of each row in the one table all columns come from, when the
  // query reads a single table; empty otherwise.
  std::vector<int64_t> RowIds;
};

class TOraDatabase {
public:
  // Opens Path (created when missing) in WAL mode, waiting up to BusyMs for
  // locks. BaseDir resolves relative names of the readfile() SQL function;
  // Oracle's HEXTORAW and RAWTOHEX are there too.
  TOraDatabase(const std::string& Path, const std::string& BaseDir, int BusyMs = 10000);
  ~TOraDatabase();
  TOraDatabase(const TOraDatabase&) = delete;
  TOraDatabase& operator=(const TOraDatabase&) = delete;

  // Runs a query. With WantRowIds the query is first tried with the table's
  // rowid added (see AddRowIdColumn). Throws EOraReply.
  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds, bool WantRowIds);
  // Runs any other statement; returns the rows it changed.
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds);
  // Runs statements without binds (set-up scripts).
  void ExecuteScript(const std::string& Sql);
  // True while the database holds no table, index or view.
  bool IsEmpty();

  // Oracle starts a transaction with the first change; these follow it.
  void BeginIfNeeded();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  void WriteLob(const std::string& Table, const std::string& Column, int64_t RowId,
                const TSqlValue& Value);

private:
  // Sets the clock table to the current time when Sql reads it.
  void SetClockIfRead(const std::string& Sql);

  sqlite3* FDb = nullptr;
  bool FInTransaction = false;
  std::unique_ptr<std::string> FBaseDir; // passed to readfile() as user data
};

// The ORA- error a SQLite failure stands for.
[[noreturn]] void ThrowSqliteError(int Code, const std::string& Message);

} // namespace renovo::oraserver
