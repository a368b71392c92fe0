// bench/DADataSetUpdaterBench.cpp - applying 10 000 cached inserts of three
// columns (an integer, a real and a text) through TUniQuery on the SQLite
// test provider with UpdateBatchSize 50 (200 statements of 50 inserts,
// their parameters written from the records; PrepareUpdateSQL on, so that
// the batch statement stays prepared), against a plain loop over
// one prepared INSERT. Both sides empty the table first, insert the same
// values in one transaction and commit once; the query's records are
// appended before the clock runs and put back as pending after each
// apply. Goal: a fifth of the plain loop's rate (0.2).
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int RowCount = 10000;

struct TData {
  TBenchSQLiteFile Db{
      "apply.db",
      "CREATE TABLE bench_apply (id INTEGER PRIMARY KEY, price REAL, name VARCHAR(30))"};
  const std::string& File = Db.File();
  std::vector<String> Names;
  TData() {
    for (int I = 0; I < RowCount; ++I)
      Names.push_back(
          Utf8ToString("customer " + std::string(size_t(I % 17), 'x') + std::to_string(I % 1000)));
  }
};

const TData& Data() {
  static const TData D;
  return D;
}

int Count(sqlite3* Db) {
  return TBenchSQLiteFile::Count(Db, "bench_apply");
}

void CachedInserts(TBenchState& State) {
  const TData& D = Data();
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetProviderName(u"SQLite");
  Conn->SetServer(Utf8ToString(D.File));
  Conn->SetLoginPrompt(false);
  Conn->Connect();
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  Lower->ExecuteSQL(u"DELETE FROM bench_apply");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SetSQLText(u"SELECT id, price, name FROM bench_apply");
  Query->SetCachedUpdates(true);
  Query->Options()->SetUpdateBatchSize(50);
  // The batch statement keeps its preparation from batch to batch.
  Query->Options()->SetPrepareUpdateSQL(true);
  Query->Open();
  TField* Id = Query->FieldByName(u"id");
  TField* Price = Query->FieldByName(u"price");
  TField* Name = Query->FieldByName(u"name");
  for (int Row = 1; Row <= RowCount; ++Row) {
    Query->Append();
    Id->SetAsInteger(Row);
    Price->SetAsFloat(Row * 0.25);
    Name->SetAsString(D.Names[size_t(Row - 1)]);
    Query->Post();
  }
  for (auto _ : State) {
    Lower->ExecuteSQL(u"DELETE FROM bench_apply");
    Conn->StartTransaction();
    Query->ApplyUpdates();
    Conn->Commit();
    Query->RestoreUpdates();
  }
  if (Count(static_cast<TSQLiteConnection*>(Lower)->Handle()) != RowCount)
    State.SkipWithError("another row count");
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

void PlainInserts(TBenchState& State) {
  const TData& D = Data();
  // The same text conversion the provider makes when it binds.
  D.Db.PlainInserts(State, "bench_apply", RowCount,
                    [&](size_t I) { return StringToUtf8(D.Names[I]); });
}

const bool Registered = [] {
  RegisterPair("10 000 cached inserts applied, UpdateBatchSize 50", 0.2,
               "prepared INSERT loop in one transaction", CachedInserts, PlainInserts);
  return true;
}();

} // namespace
} // namespace renovo
