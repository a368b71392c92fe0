// bench/SQLiteFetchBench.cpp - fetching all rows of a result through the lower
// record set (the SQLite test provider: execute, describe, the fetch loop
// block by block into records and blobs) against a plain sqlite3_step loop
// over the same statement that copies the same columns into rows of its own.
//
// The table holds 200 000 rows of five columns: an integer, a real, two texts
// (VARCHAR(30) and VARCHAR(10), 8 to 24 and 6 ASCII characters) and a blob
// of 16 bytes. Both sides end an iteration with every row in memory in the
// same form: the numbers in place, the texts as UTF-16 in fixed slots of
// their declared length, the blob's bytes in an allocation of its own per
// row (a buffer of the record set's heap, from which the blob object is made
// when first asked for; new[] in the baseline). Both decode the
// texts from SQLite's UTF-8 with the same converter. Both free the previous
// iteration's rows first (the record set by closing) and take new memory for
// the rows (the record set its blocks of 1 000 rows, the baseline one vector
// reserved for all rows). Goal: half SQLite's own rate (0.5).
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "core/CLRClasses.h"
#include "platform/Types.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int RowCount = 200000;
constexpr int BlobSize = 16;
constexpr const char* Select = "SELECT id, price, name, code, data FROM bench_rows";

// The database file, made once and removed at exit.
struct TDatabase {
  TBenchSQLiteFile Data{"fetch.db", "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, price REAL, "
                                    "name VARCHAR(30), code VARCHAR(10), data BLOB)"};
  TDatabase() {
    sqlite3* Db = nullptr;
    CheckSQLite(Db, sqlite3_open(Data.File().c_str(), &Db));
    CheckSQLite(Db, sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* Insert = nullptr;
    CheckSQLite(Db, sqlite3_prepare_v2(Db, "INSERT INTO bench_rows VALUES (?, ?, ?, ?, ?)", -1,
                                       &Insert, nullptr));
    uint8_t Blob[BlobSize];
    for (int I = 1; I <= RowCount; ++I) {
      const std::string Name =
          "customer " + std::string(static_cast<size_t>(I % 17), 'x') + std::to_string(I % 1000);
      const std::string Code = "C" + std::to_string(10000 + I % 90000);
      for (int B = 0; B < BlobSize; ++B)
        Blob[B] = static_cast<uint8_t>(I * 31 + B);
      sqlite3_bind_int64(Insert, 1, I);
      sqlite3_bind_double(Insert, 2, I * 0.25);
      sqlite3_bind_text(Insert, 3, Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(Insert, 4, Code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(Insert, 5, Blob, BlobSize, SQLITE_TRANSIENT);
      CheckSQLite(Db, sqlite3_step(Insert));
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    CheckSQLite(Db, sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(Db);
  }
};

const TDatabase& Database() {
  static const TDatabase Db;
  return Db;
}

void CountRows(TBenchState& State) {
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

void FetchThroughRecordSet(TBenchState& State) {
  TObjectPtr<TSQLiteConnection> Conn = MakeObject<TSQLiteConnection>();
  Conn->SetServer(Utf8ToString(Database().Data.File()));
  Conn->Connect(String());
  TObjectPtr<TSQLiteRecordSet> Rs = MakeObject<TSQLiteRecordSet>();
  Rs->SetConnection(Conn.get());
  Rs->SetSQL(Utf8ToString(Select));
  Rs->SetProp(prFetchRows, Variant(1000));
  Rs->SetProp(prFetchAll, Variant(true));
  for (auto _ : State) {
    Rs->Close();
    Rs->Open();
    benchmark::DoNotOptimize(Rs->GetLastItem());
  }
  if (Rs->RecordCount() != RowCount)
    State.SkipWithError("another row count");
  Rs->Close();
  CountRows(State);
}

struct TRow {
  int64_t Id;
  double Price;
  Char Name[31];
  Char Code[11];
  std::unique_ptr<uint8_t[]> Data;
  int DataSize;
};

// Decodes the UTF-8 text of a column into a slot of Chars characters (the
// converter the record set uses too).
void CopyText(sqlite3_stmt* Stmt, int Column, Char* Slot, size_t Chars) {
  const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Column));
  const size_t Units = Utf8ToUtf16(
      std::string_view(Text, static_cast<size_t>(sqlite3_column_bytes(Stmt, Column))), Slot, Chars);
  Slot[Units] = 0;
}

void FetchWithSqliteStep(TBenchState& State) {
  sqlite3* Db = nullptr;
  CheckSQLite(Db,
              sqlite3_open_v2(Database().Data.File().c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr));
  sqlite3_stmt* Stmt = nullptr;
  CheckSQLite(Db, sqlite3_prepare_v2(Db, Select, -1, &Stmt, nullptr));
  std::vector<TRow> Rows;
  for (auto _ : State) {
    // New storage for every result, as the record set's blocks are.
    std::vector<TRow>().swap(Rows);
    Rows.reserve(RowCount);
    sqlite3_reset(Stmt);
    int Code;
    while ((Code = sqlite3_step(Stmt)) == SQLITE_ROW) {
      TRow& Row = Rows.emplace_back();
      Row.Id = sqlite3_column_int64(Stmt, 0);
      Row.Price = sqlite3_column_double(Stmt, 1);
      CopyText(Stmt, 2, Row.Name, 30);
      CopyText(Stmt, 3, Row.Code, 10);
      Row.DataSize = sqlite3_column_bytes(Stmt, 4);
      Row.Data.reset(new uint8_t[static_cast<size_t>(Row.DataSize)]);
      std::memcpy(Row.Data.get(), sqlite3_column_blob(Stmt, 4), static_cast<size_t>(Row.DataSize));
    }
    CheckSQLite(Db, Code);
    benchmark::DoNotOptimize(Rows.data());
  }
  if (Rows.size() != RowCount)
    State.SkipWithError("another row count");
  sqlite3_finalize(Stmt);
  sqlite3_close(Db);
  CountRows(State);
}

const bool Registered = [] {
  RegisterPair("record set fetch-all, 200 000 rows", 0.5, "sqlite3_step loop",
               FetchThroughRecordSet, FetchWithSqliteStep);
  return true;
}();

} // namespace
} // namespace renovo
