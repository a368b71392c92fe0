// bench/BenchSQLiteFile.cpp - the benchmarks' SQLite database file.
#include "BenchSQLiteFile.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace renovo {

TBenchSQLiteFile::TBenchSQLiteFile(const char* FileName, const char* CreateTable) {
  std::string Template = (std::filesystem::temp_directory_path() / "renovo-bench-XXXXXX").string();
  if (!mkdtemp(Template.data()))
    std::abort();
  FDir = Template;
  FFile = (FDir / FileName).string();
  if (!CreateTable)
    return;
  sqlite3* Db = nullptr;
  CheckSQLite(Db, sqlite3_open(FFile.c_str(), &Db));
  CheckSQLite(Db, sqlite3_exec(Db, CreateTable, nullptr, nullptr, nullptr));
  sqlite3_close(Db);
}

void CheckSQLite(sqlite3* Db, int Code) {
  if (Code != SQLITE_OK && Code != SQLITE_DONE && Code != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::abort();
  }
}

TBenchSQLiteFile::~TBenchSQLiteFile() {
  std::error_code Ignored;
  std::filesystem::remove_all(FDir, Ignored);
}

int TBenchSQLiteFile::Count(sqlite3* Db, const char* Table) {
  const std::string SQL = std::string("SELECT COUNT(*) FROM ") + Table;
  sqlite3_stmt* Stmt = nullptr;
  sqlite3_prepare_v2(Db, SQL.c_str(), -1, &Stmt, nullptr);
  sqlite3_step(Stmt);
  const int Result = sqlite3_column_int(Stmt, 0);
  sqlite3_finalize(Stmt);
  return Result;
}

void TBenchSQLiteFile::PlainInserts(TBenchState& State, const char* Table, int RowCount,
                                    const std::function<std::string(size_t)>& NameOf) const {
  const std::string Delete = std::string("DELETE FROM ") + Table;
  const std::string InsertSQL =
      std::string("INSERT INTO ") + Table + " (id, price, name) VALUES (?, ?, ?)";
  sqlite3* Db = nullptr;
  sqlite3_open(FFile.c_str(), &Db);
  for (auto _ : State) {
    sqlite3_exec(Db, Delete.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(Db, InsertSQL.c_str(), -1, &Insert, nullptr);
    sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
    for (int Row = 1; Row <= RowCount; ++Row) {
      const std::string Name = NameOf(size_t(Row - 1));
      sqlite3_bind_int64(Insert, 1, Row);
      sqlite3_bind_double(Insert, 2, Row * 0.25);
      sqlite3_bind_text64(Insert, 3, Name.data(), Name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      if (sqlite3_step(Insert) != SQLITE_DONE)
        State.SkipWithError(sqlite3_errmsg(Db));
      sqlite3_reset(Insert);
      sqlite3_clear_bindings(Insert);
    }
    sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(Insert);
  }
  if (Count(Db, Table) != RowCount)
    State.SkipWithError("another row count");
  sqlite3_close(Db);
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

} // namespace renovo
