// bench/BenchSQLiteFile.h - the SQLite database file a benchmark writes: its
// tables made in a folder of its own, which goes with the object.
#pragma once

#include "BenchRatio.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

struct sqlite3;

namespace renovo {

class TBenchSQLiteFile {
public:
  // FileName in a new temporary folder; CreateTable (one statement or more,
  // or nullptr for none) runs once on it.
  TBenchSQLiteFile(const char* FileName, const char* CreateTable);
  ~TBenchSQLiteFile();
  TBenchSQLiteFile(const TBenchSQLiteFile&) = delete;
  TBenchSQLiteFile& operator=(const TBenchSQLiteFile&) = delete;

  const std::string& File() const { return FFile; }

  // The rows of Table, read through Db: both sides of a pair check their
  // work with it.
  static int Count(sqlite3* Db, const char* Table);

  // The baseline of the insert pairs: per iteration Table (id, price, name)
  // is emptied and RowCount rows go in through one prepared INSERT in one
  // transaction; NameOf(I) gives row I's name as the measured side converts
  // it, so that both sides do the same text work.
  void PlainInserts(TBenchState& State, const char* Table, int RowCount,
                    const std::function<std::string(size_t)>& NameOf) const;

private:
  std::filesystem::path FDir;
  std::string FFile;
};

// Stops the program with SQLite's message when Code is an error: a
// benchmark's own set-up must not fail quietly.
void CheckSQLite(sqlite3* Db, int Code);

} // namespace renovo
