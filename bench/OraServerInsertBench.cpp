// One INSERT of a row into a table of 10, 100 and 500 NUMBER(6,0) columns
// against the same into as many plain NUMBER columns, through what the test
// server does with a client's INSERT: the translation (each value wrapped in
// its column's conversion, the columns looked up) and SQLite's run of it
// with the binds. Scale and precision must cost about what the conversion of
// a plain NUMBER costs at every width: the goal is 0.5 (within 2x).
#include "BenchRatio.h"

#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraSqlTranslate.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace renovo {
namespace {

using namespace oraserver;

// The server's database in a file of its own, removed at exit.
struct TBenchDatabase {
  std::string Path;
  std::unique_ptr<TOraDatabase> Db;
  TBenchDatabase() {
    const char* Tmp = std::getenv("TMPDIR");
    Path = std::string(Tmp && *Tmp ? Tmp : "/tmp") + "/oraserver-insert-bench-XXXXXX";
    const int Fd = ::mkstemp(Path.data());
    if (Fd >= 0)
      ::close(Fd);
    Db = std::make_unique<TOraDatabase>(Path, "/tmp");
  }
  ~TBenchDatabase() {
    Db.reset();
    for (const char* Suffix : {"", "-wal", "-shm"})
      ::unlink((Path + Suffix).c_str());
  }
};

TOraDatabase& Database() {
  static TBenchDatabase D;
  return *D.Db;
}

// An INSERT of one row of binds into a table Name of Width columns of
// Type, made on the first run (after the library's start).
TBenchBody InsertBody(const std::string& Name, int Width, const std::string& Type) {
  std::string Create = "CREATE TABLE " + Name + " (", Insert = "INSERT INTO " + Name + " VALUES (";
  std::vector<TSqlValue> Values;
  for (int I = 1; I <= Width; ++I) {
    Create += (I > 1 ? ", c" : "c") + std::to_string(I) + " " + Type;
    Insert += (I > 1 ? ", :" : ":") + std::to_string(I);
    Values.push_back(TSqlValue::Integer(I * 1001 % 999999));
  }
  Create += ")";
  Insert += ")";
  auto Created = std::make_shared<bool>(false);
  return [Create, Insert, Values, Width, Created](TBenchState& State) {
    TOraDatabase& Db = Database();
    if (!*Created) {
      Db.ExecuteScript(TranslateSql(Create).Text);
      *Created = true;
    }
    const TColumnLookup Columns = Db.ColumnLookup();
    for (auto _ : State) {
      const TTranslatedSql T = TranslateSql(Insert, Columns);
      benchmark::DoNotOptimize(Db.Execute(T.Text, Values));
    }
    State.SetItemsProcessed(State.Iterations() * Width);
  };
}

const bool Registered = [] {
  for (int Width : {10, 100, 500}) {
    const std::string W = std::to_string(Width);
    RegisterPair(
        "INSERT into " + W + " NUMBER(6,0) columns", 0.5, "INSERT into " + W + " NUMBER columns",
        InsertBody("scaled" + W, Width, "NUMBER(6,0)"), InsertBody("plain" + W, Width, "NUMBER"));
  }
  return true;
}();

} // namespace
} // namespace renovo
