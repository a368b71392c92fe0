// One INSERT of a row into a table of 10, 100 and 500 NUMBER(6,0) columns
// against the same into as many plain NUMBER columns, through what the test
// server does with a client's INSERT: the translation (each value wrapped in
// its column's conversion, the columns looked up) and SQLite's run of it
// with the binds. Scale and precision must cost about what the conversion of
// a plain NUMBER costs at every width: the goal is 0.5 (within 2x).
// Also one PL/SQL block of 500 INSERT statements against the same 500
// statements run one by one as a client's are (translated, then run): the
// block's interpreter must add little to what its statements cost, the
// goal is 0.5. Both sides keep their statements' translations from run to
// run, as a session does (TTranslationCache); the pair of the same block
// through the Direct client, against the statements sent one by one, is in
// OraCommandBench.cpp.
#include "BenchRatio.h"

#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraPlSql.h"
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

// The translations of a session, kept from run to run as a session keeps
// them.
TTranslationCache& Translations() {
  static TTranslationCache C;
  return C;
}

// The block's SQL run in the database, as a session runs it.
class TBenchHost : public TPlSqlHost {
public:
  explicit TBenchHost(TOraDatabase& Db) : FDb(Db), FColumns(Db.ColumnLookup()) {}
  TResultSet Query(const std::string& Sql, const std::vector<TSqlValue>& Binds) override {
    return FDb.Query(Translations().Translate(Sql, {}, {}, FDb.SchemaGeneration())->Text, Binds,
                     /*WantRowIds=*/false);
  }
  int64_t Execute(const std::string& Sql, const std::vector<TSqlValue>& Binds,
                  TResultSet* Returned) override {
    const auto T = Translations().Translate(Sql, FColumns, {}, FDb.SchemaGeneration());
    return FDb.Execute(T->Text, Binds, T->Returning ? Returned : nullptr);
  }
  void Ddl(const std::string& Sql) override { FDb.ExecuteScript(TranslateSql(Sql).Text); }
  void Catalog(const std::string& Sql) override { FDb.ExecuteScript(Sql); }
  void Commit() override {}
  void Rollback() override {}

private:
  TOraDatabase& FDb;
  TColumnLookup FColumns;
};

const int BlockStatements = 500;

// The block's statements: INSERTs of a number, a text and a computed value.
std::vector<std::string> BlockStatementTexts() {
  std::vector<std::string> Texts;
  for (int I = 1; I <= BlockStatements; ++I)
    Texts.push_back("INSERT INTO plsql_rows VALUES (" + std::to_string(I) + ", 'row " +
                    std::to_string(I) + "', " + std::to_string(I) + " * 2)");
  return Texts;
}

void CreateBlockTable() {
  static const bool Created = [] {
    Database().ExecuteScript(
        TranslateSql("CREATE TABLE plsql_rows (id NUMBER(9), name VARCHAR2(20), twice NUMBER)")
            .Text);
    return true;
  }();
  (void)Created;
}

TBenchBody BlockBody() {
  return [](TBenchState& State) {
    CreateBlockTable();
    std::string Block = "BEGIN\n";
    for (const std::string& S : BlockStatementTexts())
      Block += "  " + S + ";\n";
    Block += "END;";
    TBenchHost Host(Database());
    for (auto _ : State) {
      std::vector<TPlSqlBind> Binds;
      RunPlSql(Host, Block, Binds);
    }
    State.SetItemsProcessed(State.Iterations() * BlockStatements);
  };
}

TBenchBody OneByOneBody() {
  return [](TBenchState& State) {
    CreateBlockTable();
    const std::vector<std::string> Texts = BlockStatementTexts();
    TOraDatabase& Db = Database();
    for (auto _ : State) {
      const TColumnLookup Columns = Db.ColumnLookup();
      for (const std::string& S : Texts)
        benchmark::DoNotOptimize(
            Db.Execute(Translations().Translate(S, Columns, {}, Db.SchemaGeneration())->Text, {}));
    }
    State.SetItemsProcessed(State.Iterations() * BlockStatements);
  };
}

const bool Registered = [] {
  RegisterPair("PL/SQL block of 500 INSERTs", 0.5, "the 500 INSERTs one by one", BlockBody(),
               OneByOneBody());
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
