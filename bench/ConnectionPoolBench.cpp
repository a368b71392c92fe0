// bench/ConnectionPoolBench.cpp - connect and disconnect of a universal
// connection on the SQLite test provider with pooling on (the lower
// connection taken from and given back to its pool) against the same with
// pooling off (the database file opened and closed each time). Both sides
// run the component's whole connect and disconnect. Goal: five times the
// rate without a pool.
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "access/Uni.h"
#include "testing/TestSQLiteProvider.h"

#include <string>

namespace renovo {
namespace {

// The database file, made once and removed at exit.
const TBenchSQLiteFile& PoolDatabase() {
  static const TBenchSQLiteFile Db("pool.db", nullptr);
  return Db;
}

void ConnectDisconnect(TBenchState& State, bool Pooling) {
  TObjectPtr<TUniConnection> Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetProviderName(u"SQLite");
  Conn->SetServer(Utf8ToString(PoolDatabase().File()));
  Conn->SetLoginPrompt(false);
  Conn->SetPooling(Pooling);
  for (auto _ : State) {
    Conn->Connect();
    Conn->Disconnect();
  }
  State.SetItemsProcessed(State.Iterations());
}

const bool Registered = [] {
  RegisterPair(
      "connect and disconnect, pooled", 5.0, "pooling off",
      [](TBenchState& State) { ConnectDisconnect(State, true); },
      [](TBenchState& State) { ConnectDisconnect(State, false); });
  return true;
}();

} // namespace
} // namespace renovo
