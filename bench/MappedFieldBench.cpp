// bench/MappedFieldBench.cpp - reading a column that a mapping rule presents
// as another type (the record set's on-demand converter, here text of digits
// shown as a 32-bit integer) against reading the same column as stored.
//
// Both sides open the same query of 200 000 rows over SQLite once, outside
// the timing, with every row fetched; an iteration walks all records and
// reads the column of each into a value of its presented type through the
// record engine's GetField (the mapped side converting on the way). Goal:
// half the rate of the unmapped read (0.5).
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "core/CLRClasses.h"
#include "core/CRDataTypes.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace renovo {
namespace {

constexpr int RowCount = 200000;

const TBenchSQLiteFile& Database() {
  static const TBenchSQLiteFile File("mapped.db", "CREATE TABLE bench_codes (code VARCHAR(10))");
  static const bool Filled = [] {
    sqlite3* Db = nullptr;
    sqlite3_open(File.File().c_str(), &Db);
    sqlite3_exec(Db,
                 "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 200000) "
                 "INSERT INTO bench_codes SELECT CAST(I * 7 AS TEXT) FROM N",
                 nullptr, nullptr, nullptr);
    const bool Ok = TBenchSQLiteFile::Count(Db, "bench_codes") == RowCount;
    sqlite3_close(Db);
    return Ok;
  }();
  if (!Filled)
    std::abort();
  return File;
}

// Opens the table, with the code column mapped to an integer when Mapped,
// reads every record's code RowCount times per iteration and checks the
// sum of what it read.
void ReadCodes(TBenchState& State, bool Mapped) {
  TObjectPtr<TSQLiteConnection> Conn = MakeObject<TSQLiteConnection>();
  Conn->SetServer(Utf8ToString(Database().File()));
  Conn->Connect(String());
  TObjectPtr<TSQLiteRecordSet> Rs = MakeObject<TSQLiteRecordSet>();
  Rs->SetConnection(Conn.get());
  Rs->SetSQL(u"SELECT code FROM bench_codes");
  Rs->SetProp(prFetchRows, Variant(1000));
  Rs->SetProp(prFetchAll, Variant(true));
  if (Mapped)
    Rs->DataTypeMap()->AddRule(u"code", 0, -1, -1, -1, -1, dtInt32, -1, -1, false, u"");
  Rs->Open();
  TFieldDesc* Code = Rs->Fields()->Items(0);
  if (Mapped != (static_cast<TCRFieldDesc*>(Code)->OnDemandConverter() != nullptr))
    State.SkipWithError("the mapping is not in effect");
  int64_t Sum = 0;
  Char Text[11];
  int32_t Number = 0;
  bool Blank = false;
  for (auto _ : State) {
    Sum = 0;
    for (PItemHeader Item = Rs->GetFirstItem(); Item; Item = Item->Next) {
      void* Rec = TBlockManager::GetRecordPtr(Item);
      if (Mapped) {
        Rs->GetField(Code, Rec, &Number, true, Blank);
        Sum += Number;
      } else {
        Rs->GetField(Code, Rec, Text, true, Blank);
        Sum += Text[0];
      }
    }
    benchmark::DoNotOptimize(Sum);
  }
  if (Rs->RecordCount() != RowCount ||
      (Mapped && Sum != int64_t(7) * RowCount * (RowCount + 1) / 2))
    State.SkipWithError("another result");
  Rs->Close();
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

const bool Registered = [] {
  RegisterPair(
      "mapped column read (text as integer), 200 000 rows", 0.5, "the same column unmapped",
      [](TBenchState& State) { ReadCodes(State, true); },
      [](TBenchState& State) { ReadCodes(State, false); });
  return true;
}();

} // namespace
} // namespace renovo
