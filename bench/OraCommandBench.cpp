// bench/OraCommandBench.cpp - the Oracle command in Direct mode against the
// oraserver program, timed by the wall clock (the work is shared with
// another process): 100 000 rows of 5 columns (a number, two texts, a
// float and a date) inserted in batches of 1000 array rows, each batch
// committed with the statement, after emptying the table; against the
// oracledb thin client (node) doing the same with executeMany on the same
// server (bench/OraCommandInsertNode.js, its own clock). Both sides build
// each batch's values. Goal: at least 2x less client CPU per row (getrusage
// here, process.cpuUsage in node); the rows per second and the server's CPU
// per row printed beside.
// Also a PL/SQL block of 500 INSERT statements in one call against the same
// statements sent one by one, by the wall clock, with the milliseconds per
// block and the server's CPU per statement beside, run again and again, and
// with texts never sent before, INSERTs and UPDATEs (each side making in its
// timed loop the commands it sends, and only those). Goal for the block never
// sent before: ten times faster than the server once ran it (0.7 s in the
// checked build, 27 to 34 ms here), measured against the statements one by
// one, whose pace the block's does not change (see OnceBlockRatio).
// Usage: bench_OraCommand [--filter=...] [--rounds=N]; oraserver is the one
// built beside it, node must be on the path.
#include "BenchProcesses.h"
#include "BenchRatio.h"

#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "platform/Startup.h"
#include "rtl/Dates.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace renovo {
namespace {

constexpr int Rows = 100000;
constexpr int Batch = 1000;

// The oraserver program with the empty table, the Direct layer started and
// the node client connected; started on first use, stopped at the end.
class TFixture {
public:
  TFixture() : FDirectLayer(new TStartup({&OracleDirectLibrary})), FProcesses("command-bench") {
    std::ofstream(FProcesses.Dir() + "/bench.script")
        << "sql CREATE TABLE ins (id NUMBER(10), name VARCHAR2(40), amount NUMBER(12,2), "
           "born DATE, note VARCHAR2(100))\n"
        << "sql CREATE TABLE plsql_rows (id NUMBER(9), name VARCHAR2(20), twice NUMBER)\n"
        << "sql CREATE INDEX plsql_rows_id ON plsql_rows (id)\n";
    FProcesses.Start(RENOVO_ORASERVER_PROGRAM,
                     std::string(RENOVO_SOURCE_DIR) + "/bench/OraCommandInsertNode.js",
                     {std::to_string(Rows), std::to_string(Batch)}, {});
  }

  String Address() const { return Utf8ToString(FProcesses.Address()); }
  pid_t Server() const { return FProcesses.Server(); }

  struct TNodeRun {
    double Seconds = 0, CpuSeconds = 0;
    long Rows = 0;
  };
  bool NodeInsert(TNodeRun& Run, std::string& Error) {
    char Line[512];
    if (!FProcesses.NodeAsk("insert", Line, Error))
      return false;
    double Ns = 0, CpuUs = 0;
    if (std::sscanf(Line, "{\"ns\":%lf,\"cpuUs\":%lf,\"rows\":%ld}", &Ns, &CpuUs, &Run.Rows) != 3) {
      Error = std::string("node answered ") + Line;
      return false;
    }
    Run.Seconds = Ns / 1e9;
    Run.CpuSeconds = CpuUs / 1e6;
    return true;
  }

private:
  std::unique_ptr<TStartup> FDirectLayer;
  TBenchProcesses FProcesses;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// The connection and the two commands of our side, made once.
struct TOurSide {
  TObjectPtr<TOCIConnection> Conn;
  TObjectPtr<TOCICommand> Empty, Insert, Count;
  TOraParamDesc *Id = nullptr, *Name = nullptr, *Amount = nullptr, *Born = nullptr, *Note = nullptr,
                *Counted = nullptr;

  TOurSide() {
    Conn = MakeObject<TOCIConnection>();
    Conn->SetProp(prDirect, Variant(true));
    Conn->SetUsername(u"bench");
    Conn->SetPassword(u"bench");
    Conn->SetServer(Fixture().Address());
    Conn->Connect(u"");
    Empty = NewCommand(u"DELETE FROM ins");
    Insert = NewCommand(u"INSERT INTO ins VALUES (:id, :name, :amount, :born, :note)");
    Id = Param(Insert.get(), u"id", dtInt32, 0);
    Name = Param(Insert.get(), u"name", dtAStr, 40);
    Amount = Param(Insert.get(), u"amount", dtFloat, 0);
    Born = Param(Insert.get(), u"born", dtDateTime, 0);
    Note = Param(Insert.get(), u"note", dtAStr, 100);
    Insert->Prepare();
    Count = NewCommand(u"BEGIN SELECT COUNT(*) INTO :n FROM ins; END;");
    Counted = static_cast<TOraParamDesc*>(Count->Params()->FindParam(u"n"));
    Counted->SetParamType(pdOutput);
    Counted->SetDataType(dtInt32);
  }
  TObjectPtr<TOCICommand> NewCommand(const String& SQL) {
    auto Cmd = MakeObject<TOCICommand>();
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(SQL);
    return Cmd;
  }
  static TOraParamDesc* Param(TOCICommand* Cmd, const char16_t* Name, uint16_t Type, int Size) {
    auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(Name));
    P->SetParamType(pdInput);
    P->SetDataType(Type);
    if (Size)
      P->SetSize(Size);
    P->SetArraySize(Batch);
    return P;
  }
};

// Kept to the process's end: the library stops before static objects go,
// and a session closed after that would reach a freed client home.
TOurSide& Ours() {
  static TOurSide& Our = *new TOurSide;
  return Our;
}

void InsertOurs(TBenchState& State) {
  TFixture& F = Fixture();
  TOurSide& Our = Ours();
  const TDateTime BornDate = EncodeDate(2024, 1, 1);
  const double Cpu0 = ProcessCpu(), Server0 = OtherProcessCpu(F.Server());
  for (auto _ : State) {
    Our.Empty->Execute();
    for (int First = 0; First < Rows; First += Batch) {
      for (int K = 0; K < Batch; ++K) {
        const int I = First + K;
        const std::string Text = std::to_string(I);
        Our.Id->SetItemAsInteger(K, I);
        Our.Name->SetItemAsAnsiString(K, AnsiString("name " + Text));
        Our.Amount->SetItemAsFloat(K, I * 1.25);
        Our.Born->SetItemAsDateTime(K, BornDate);
        Our.Note->SetItemAsAnsiString(K, AnsiString("a note of some length for row " + Text));
      }
      Our.Insert->InternalExecuteBatch(Batch, 0);
    }
  }
  const double Done = double(State.Iterations()) * Rows;
  State.SetFigure("client CPU us/row", (ProcessCpu() - Cpu0) * 1e6 / Done);
  State.SetFigure("oraserver CPU us/row", (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * Rows);
  Our.Count->Execute();
  if (Our.Counted->GetItemAsInteger(0) != Rows)
    State.SkipWithError("the table holds " + std::to_string(Our.Counted->GetItemAsInteger(0)) +
                        " rows");
}

void InsertNode(TBenchState& State) {
  TFixture& F = Fixture();
  double Seconds = 0, Cpu = 0;
  const double Server0 = OtherProcessCpu(F.Server());
  std::string Error;
  for (auto _ : State) {
    TFixture::TNodeRun Run;
    if (!F.NodeInsert(Run, Error)) {
      State.SkipWithError(Error);
      return;
    }
    if (Run.Rows != Rows) {
      State.SkipWithError("node inserted " + std::to_string(Run.Rows) + " rows");
      return;
    }
    Seconds += Run.Seconds;
    Cpu += Run.CpuSeconds;
  }
  const double Done = double(State.Iterations()) * Rows;
  State.SetManualSeconds(Seconds);
  State.SetFigure("client CPU us/row", Cpu * 1e6 / Done);
  State.SetFigure("oraserver CPU us/row", (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * Rows);
}

// A PL/SQL block of 500 statements executed in one call, against the same
// 500 statements sent one by one (500 calls), each run committed; the
// oraserver CPU per statement printed beside. Run twice: 500 INSERTs of the
// same texts every time (served from the server's caches after the first
// run), and INSERTs and UPDATEs in turn never sent before in each iteration
// (their values moved on), as a block run once meets them.
constexpr int BlockStatements = 500;
// How much faster than the statements one by one the server once ran a
// block of them never sent before, and the goal's factor over that. The
// ratio is that server's under this client: 2.52 before the client stopped
// lexing the whole of a text without markers, which hastened the
// statements one by one (27.2 ms a block against 58.2 one by one, 2.14).
constexpr double OnceBlockRatio = 2.14;
constexpr double BlockSpeedUp = 10;

std::vector<String> BlockStatementTexts(int First, bool Updates) {
  std::vector<String> Texts;
  for (int I = First; I < First + BlockStatements; ++I) {
    const std::string N = std::to_string(I);
    Texts.push_back(Utf8ToString(
        Updates && I % 2
            ? "UPDATE plsql_rows SET twice = twice + " + N + " WHERE id = " + std::to_string(I - 1)
            : "INSERT INTO plsql_rows VALUES (" + N + ", 'row " + N + "', " + N + " * 2)"));
  }
  return Texts;
}

// The commands of one run: each side makes only those it sends, the block
// its one command and the statements one by one their 500.
struct TBlockSide {
  TObjectPtr<TOCICommand> Block;
  std::vector<TObjectPtr<TOCICommand>> OneByOne;
  TBlockSide(TOurSide& Our, int First, bool Updates, bool MakeBlock, bool MakeOneByOne) {
    String Text = u"BEGIN\n";
    for (const String& S : BlockStatementTexts(First, Updates)) {
      if (MakeBlock)
        Text += u"  " + S + u";\n";
      if (MakeOneByOne)
        OneByOne.push_back(Our.NewCommand(S));
    }
    if (MakeBlock)
      Block = Our.NewCommand(Text + u"END;");
  }
};

// The first value of the next texts never sent before.
int FreshFirst = 1;

TOCICommand& CommitCommand() {
  static TOCICommand& Commit = *Ours().NewCommand(u"COMMIT").release();
  return Commit;
}

void RunStatements(TBenchState& State, bool AsBlock, bool Fresh) {
  TFixture& F = Fixture();
  static TBlockSide& Repeated = *new TBlockSide(Ours(), 1, false, true, true);
  TOCICommand& Commit = CommitCommand();
  const double Server0 = OtherProcessCpu(F.Server());
  for (auto _ : State) {
    std::unique_ptr<TBlockSide> New;
    if (Fresh) {
      FreshFirst += BlockStatements;
      New = std::make_unique<TBlockSide>(Ours(), FreshFirst, true, AsBlock, !AsBlock);
    }
    TBlockSide& Side = Fresh ? *New : Repeated;
    if (AsBlock) {
      Side.Block->Execute();
    } else {
      for (auto& Cmd : Side.OneByOne)
        Cmd->Execute();
    }
    Commit.Execute();
  }
  const double Done = double(State.Iterations()) * BlockStatements;
  State.SetFigure("ms per 500 statements", State.WallSeconds() * 1e3 / double(State.Iterations()));
  State.SetFigure("oraserver CPU us/statement",
                  (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * BlockStatements);
}

const bool Registered = [] {
  TPairOptions Block;
  Block.Wall = true;
  RegisterPair(
      "PL/SQL block of 500 INSERTs, one call", 0, "the 500 INSERTs sent one by one",
      [](TBenchState& S) { RunStatements(S, true, false); },
      [](TBenchState& S) { RunStatements(S, false, false); }, Block);
  RegisterPair(
      "PL/SQL block of 500 INSERTs and UPDATEs never sent before, one call",
      OnceBlockRatio * BlockSpeedUp, "the 500 statements never sent before sent one by one",
      [](TBenchState& S) { RunStatements(S, true, true); },
      [](TBenchState& S) { RunStatements(S, false, true); }, Block);
  TPairOptions Insert;
  Insert.Wall = true;
  Insert.CostGoals = {{"client CPU us/row", 2.0}};
  RegisterPair("Oracle command batch INSERT 100 000 rows x 5, batches of 1000", 0,
               "oracledb executeMany", InsertOurs, InsertNode, Insert);
  return true;
}();

} // namespace
} // namespace renovo
