// bench/DADataSetBench.cpp - the data set component over the SQLite test
// provider's components:
//
// - a 20 MB BLOB field of the current record read through CreateBlobStream
//   in 64 KB reads into one buffer, against memcpy of the same bytes from a
//   buffer of their own in the same 64 KB pieces (goal 0.5). The data set is
//   open before the clock runs; each iteration makes a stream and reads the
//   whole value, with the connection's ConvertEOL on (a BLOB is not touched);
//   the data set, the source and both destinations are made once.
// - Open of a 200 000-row result with every row fetched at open, then every
//   row visited with its two columns read through the TField objects (an
//   integer and a text as a String), then Close; against a plain
//   sqlite3_step loop over the same statement reading the same two columns
//   (the text decoded into a String the same way). Goal 0.2.
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "access/DADataSet.h"
#include "rtl/Fields.h"
#include "testing/TestSQLiteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int RowCount = 200000;
constexpr size_t BlobSize = 20 * 1024 * 1024;
constexpr size_t ReadSize = 64 * 1024;
constexpr const char* SelectRows = "SELECT id, name FROM bench_rows";

// The database file with the rows and the BLOB, made once and removed at
// exit.
struct TDatabase {
  TBenchSQLiteFile Data{"dataset.db",
                        "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name VARCHAR(30)); "
                        "CREATE TABLE bench_blob (id INTEGER, data BLOB)"};
  std::vector<uint8_t> Blob;
  TDatabase() : Blob(BlobSize) {
    uint32_t Seed = 12345;
    for (uint8_t& B : Blob) {
      Seed = Seed * 1103515245u + 12345u;
      B = static_cast<uint8_t>(Seed >> 16);
    }
    sqlite3* Db = nullptr;
    CheckSQLite(Db, sqlite3_open(Data.File().c_str(), &Db));
    CheckSQLite(Db, sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* Insert = nullptr;
    CheckSQLite(
        Db, sqlite3_prepare_v2(Db, "INSERT INTO bench_rows VALUES (?, ?)", -1, &Insert, nullptr));
    for (int I = 1; I <= RowCount; ++I) {
      const std::string Name = "customer " + std::to_string(I % 1000);
      sqlite3_bind_int64(Insert, 1, I);
      sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
      CheckSQLite(Db, sqlite3_step(Insert));
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    CheckSQLite(
        Db, sqlite3_prepare_v2(Db, "INSERT INTO bench_blob VALUES (1, ?)", -1, &Insert, nullptr));
    sqlite3_bind_blob(Insert, 1, Blob.data(), int(Blob.size()), SQLITE_STATIC);
    CheckSQLite(Db, sqlite3_step(Insert));
    sqlite3_finalize(Insert);
    CheckSQLite(Db, sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(Db);
  }
};

const TDatabase& Database() {
  static const TDatabase Db;
  return Db;
}

TObjectPtr<TSQLiteDAConnection> Connect() {
  TObjectPtr<TSQLiteDAConnection> Conn = MakeObject<TSQLiteDAConnection>(nullptr);
  Conn->SetServer(Utf8ToString(Database().Data.File()));
  Conn->SetLoginPrompt(false);
  Conn->Connect();
  return Conn;
}

// The open data set and the buffers of the BLOB pair, made once: 20 MB
// allocated and freed for every run would move the allocator's thresholds
// under the other pair of the program.
struct TBlobSides {
  TObjectPtr<TSQLiteDAConnection> Conn;
  TObjectPtr<TCustomDADataSet> DS;
  std::vector<uint8_t> Dest = std::vector<uint8_t>(BlobSize);
  std::vector<uint8_t> CopyDest = std::vector<uint8_t>(BlobSize);
  TBlobSides() : Conn(Connect()), DS(MakeObject<TCustomDADataSet>(nullptr)) {
    Conn->SetConvertEOL(true);
    DS->SetConnection(Conn.get());
    DS->SetFetchAll(true);
    DS->SetSQLText(u"SELECT data FROM bench_blob");
    DS->Open();
  }
};

TBlobSides& BlobSides() {
  static TBlobSides Sides;
  return Sides;
}

void ReadBlobThroughStream(TBenchState& State) {
  TBlobSides& Sides = BlobSides();
  TField* Field = Sides.DS->FieldByName(u"data");
  uint8_t* Dest = Sides.Dest.data();
  for (auto _ : State) {
    std::unique_ptr<TStream> Stream = Sides.DS->CreateBlobStream(Field, bmRead);
    size_t Done = 0;
    for (int32_t Got; (Got = Stream->Read(Dest + Done, int32_t(ReadSize))) > 0;)
      Done += size_t(Got);
    if (Done != BlobSize)
      State.SkipWithError("another size");
    benchmark::ClobberMemory();
  }
  if (std::memcmp(Dest, Database().Blob.data(), BlobSize) != 0)
    State.SkipWithError("other bytes");
  State.SetBytesProcessed(State.Iterations() * int64_t(BlobSize));
}

void CopyBlobWithMemcpy(TBenchState& State) {
  const uint8_t* Source = Database().Blob.data();
  uint8_t* Dest = BlobSides().CopyDest.data();
  for (auto _ : State) {
    for (size_t Done = 0; Done < BlobSize; Done += ReadSize)
      std::memcpy(Dest + Done, Source + Done, std::min(ReadSize, BlobSize - Done));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(Dest, Source, BlobSize) != 0)
    State.SkipWithError("other bytes");
  State.SetBytesProcessed(State.Iterations() * int64_t(BlobSize));
}

void OpenFetchAllReadFields(TBenchState& State) {
  TObjectPtr<TSQLiteDAConnection> Conn = Connect();
  TObjectPtr<TCustomDADataSet> DS = MakeObject<TCustomDADataSet>(nullptr);
  DS->SetConnection(Conn.get());
  DS->SetFetchRows(1000);
  DS->SetFetchAll(true);
  DS->SetSQLText(Utf8ToString(SelectRows));
  int64_t Sum = 0;
  int Rows = 0;
  for (auto _ : State) {
    DS->Open();
    TField* Id = DS->FieldByName(u"id");
    TField* Name = DS->FieldByName(u"name");
    Rows = 0;
    for (; !DS->Eof(); DS->Next()) {
      Sum += Id->AsLargeInt();
      Sum += int64_t(Name->AsString().size());
      ++Rows;
    }
    DS->Close();
  }
  benchmark::DoNotOptimize(Sum);
  if (Rows != RowCount)
    State.SkipWithError("another row count");
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

void StepLoopReadColumns(TBenchState& State) {
  sqlite3* Db = nullptr;
  CheckSQLite(Db,
              sqlite3_open_v2(Database().Data.File().c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr));
  int64_t Sum = 0;
  int Rows = 0;
  for (auto _ : State) {
    sqlite3_stmt* Stmt = nullptr;
    CheckSQLite(Db, sqlite3_prepare_v2(Db, SelectRows, -1, &Stmt, nullptr));
    Rows = 0;
    int Code;
    while ((Code = sqlite3_step(Stmt)) == SQLITE_ROW) {
      Sum += sqlite3_column_int64(Stmt, 0);
      const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, 1));
      Sum += int64_t(
          Utf8ToString(std::string_view(Text, size_t(sqlite3_column_bytes(Stmt, 1)))).size());
      ++Rows;
    }
    CheckSQLite(Db, Code);
    sqlite3_finalize(Stmt);
  }
  benchmark::DoNotOptimize(Sum);
  if (Rows != RowCount)
    State.SkipWithError("another row count");
  sqlite3_close(Db);
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

const bool Registered = [] {
  RegisterPair("data set CreateBlobStream, 20 MB BLOB in 64 KB reads", 0.5, "memcpy",
               ReadBlobThroughStream, CopyBlobWithMemcpy);
  RegisterPair("data set open fetch-all, 200 000 rows, two TField reads per row", 0.2,
               "sqlite3_step loop", OpenFetchAllReadFields, StepLoopReadColumns);
  return true;
}();

} // namespace
} // namespace renovo
