// bench/BenchSQLiteFile.h - the SQLite database file a benchmark writes: one
// table made in a folder of its own, which goes with the object.
#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace renovo {

class TBenchSQLiteFile {
public:
  // FileName in a new temporary folder; CreateTable runs once on it.
  TBenchSQLiteFile(const char* FileName, const char* CreateTable);
  ~TBenchSQLiteFile();
  TBenchSQLiteFile(const TBenchSQLiteFile&) = delete;
  TBenchSQLiteFile& operator=(const TBenchSQLiteFile&) = delete;

  const std::string& File() const { return FFile; }

  // The rows of Table, read through Db: both sides of a pair check their
  // work with it.
  static int Count(sqlite3* Db, const char* Table);

private:
  std::filesystem::path FDir;
  std::string FFile;
};

} // namespace renovo
