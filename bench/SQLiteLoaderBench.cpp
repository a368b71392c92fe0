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
  std::vector<Variant> NameValues;
  TData() {
    for (int I = 0; I < RowCount; ++I) {
      NameValues.emplace_back(
          Utf8ToString("customer " + std::string(size_t(I % 17), 'x') + std::to_string(I % 1000)));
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
  // The same text conversion the loader makes from its values.
  D.Db.PlainInserts(State, "bench_load", RowCount,
                    [&](size_t I) { return StringToUtf8(D.NameValues[I].AsString()); });
}

const bool Registered = [] {
  RegisterPair("loader, 100 000 rows into SQLite", 0.5, "prepared INSERT loop in one transaction",
               Loader, PlainInserts);
  return true;
}();

} // namespace
} // namespace renovo
