// bench/SQLiteLoaderBench.cpp - loading 100 000 rows of three columns (an
// integer, a real and a text of 8 to 24 ASCII characters) through the
// SQLite test provider's loader (PutColumnData per value, one prepared
// INSERT in one transaction) against a plain loop over the same prepared
// INSERT in one transaction. Both sides empty the table first, bind the
// same values from the same arrays and commit once. Goal: half the plain
// loop's rate (0.5).
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "testing/TestSQLiteLoader.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int RowCount = 100000;

struct TData {
  TBenchSQLiteFile Db{"load.db",
                      "CREATE TABLE bench_load (id INTEGER, price REAL, name VARCHAR(30))"};
  const std::string& File = Db.File();
  std::vector<std::string> Names;
  std::vector<Variant> NameValues;
  TData() {
    for (int I = 0; I < RowCount; ++I) {
      Names.push_back("customer " + std::string(size_t(I % 17), 'x') + std::to_string(I % 1000));
      NameValues.emplace_back(Utf8ToString(Names.back()));
    }
  }
};

const TData& Data() {
  static const TData D;
  return D;
}

int Count(sqlite3* Db) {
  return TBenchSQLiteFile::Count(Db, "bench_load");
}

void Loader(TBenchState& State) {
  const TData& D = Data();
  auto Conn = MakeObject<TSQLiteConnection>();
  Conn->SetServer(Utf8ToString(D.File));
  Conn->Connect(String());
  auto Load = MakeObject<TSQLiteLoader>();
  Load->SetConnection(Conn.get());
  Load->SetTableName(u"bench_load");
  Load->CreateColumns();
  for (auto _ : State) {
    Conn->ExecuteSQL(u"DELETE FROM bench_load");
    Load->Prepare(RowCount);
    for (int Row = 1; Row <= RowCount; ++Row) {
      Load->PutColumnData(0, Row, Variant(Row));
      Load->PutColumnData(1, Row, Variant(Row * 0.25));
      Load->PutColumnData(2, Row, D.NameValues[size_t(Row - 1)]);
    }
    Load->Finish();
  }
  if (Count(Conn->Handle()) != RowCount)
    State.SkipWithError("another row count");
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

void PlainInserts(TBenchState& State) {
  const TData& D = Data();
  sqlite3* Db = nullptr;
  sqlite3_open(D.File.c_str(), &Db);
  for (auto _ : State) {
    sqlite3_exec(Db, "DELETE FROM bench_load", nullptr, nullptr, nullptr);
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO bench_load (id, price, name) VALUES (?, ?, ?)", -1, &Insert,
                       nullptr);
    sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
    for (int Row = 1; Row <= RowCount; ++Row) {
      // The same text conversion the loader makes from its values.
      const std::string Name = StringToUtf8(D.NameValues[size_t(Row - 1)].AsString());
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
  if (Count(Db) != RowCount)
    State.SkipWithError("another row count");
  sqlite3_close(Db);
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

const bool Registered = [] {
  RegisterPair("loader, 100 000 rows into SQLite", 0.5, "prepared INSERT loop in one transaction",
               Loader, PlainInserts);
  return true;
}();

} // namespace
} // namespace renovo
