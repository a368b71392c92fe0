// bench/BenchSQLiteFile.cpp - the benchmarks' SQLite database file.
#include "BenchSQLiteFile.h"

#include <sqlite3.h>

#include <cstdlib>
#include <system_error>

namespace renovo {

TBenchSQLiteFile::TBenchSQLiteFile(const char* FileName, const char* CreateTable) {
  std::string Template = (std::filesystem::temp_directory_path() / "renovo-bench-XXXXXX").string();
  if (!mkdtemp(Template.data()))
    std::abort();
  FDir = Template;
  FFile = (FDir / FileName).string();
  sqlite3* Db = nullptr;
  sqlite3_open(FFile.c_str(), &Db);
  sqlite3_exec(Db, CreateTable, nullptr, nullptr, nullptr);
  sqlite3_close(Db);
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

} // namespace renovo
