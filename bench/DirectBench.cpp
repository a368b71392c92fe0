// bench/DirectBench.cpp - the Direct client against the oraserver program,
// timed by the wall clock (the work is shared with another process):
// - fetching 100 000 rows of 5 columns, every value decoded (NUMBER to
//   integers and doubles, DATE to a date-time, text kept) and every row
//   kept, against the oracledb thin client (node) doing the same on the same
//   server (bench/DirectFetchNode.js, its own clock); both warmed, their
//   checksums compared. Goals: 3x the rows per second, 8x less client CPU
//   per row; the server's CPU per row printed beside;
// - reading a 100 MB BLOB in 1 MB pieces against a loopback TCP socket
//   carrying the same bytes in reads of the same size (one SDU), with the
//   client's and the server's CPU per MB; goal 0.6;
// - reading the whole BLOB in one LobRead against reading it in 1 MB
//   pieces; goal 1;
// - the same fetch through TUniQuery over the Oracle provider with
//   FetchAll (blocks growing to 800 rows, every row kept in the record
//   engine, every value read through the query's fields) against the
//   oracledb thin client: goals 3x and 8x less client CPU per row;
// - the 100 MB BLOB through TUniQuery (read at fetch into the blob's
//   pieces, then copied out through the query's blob stream as the agent
//   does) against the loopback socket; goal 0.6.
// Usage: bench_Direct [--filter=...] [--rounds=N]; oraserver is the one
// built beside it, node must be on the path.
#include "BenchProcesses.h"
#include "BenchRatio.h"

#include "access/Uni.h"
#include "net/CRVioTcp.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectStatement.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Dates.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace renovo {
namespace {

constexpr int Rows = 100000;
constexpr uint32_t ArraySize = 1000;
constexpr size_t BlobBytes = 100u * 1024 * 1024;
constexpr uint64_t Piece = 1u << 20;
constexpr uint32_t Sdu = 8192;
const char* const Sql = "SELECT id, name, amount, born, note FROM bench";

// The oraserver program with the bench tables, the node client connected
// to it, and a loopback socket whose far end sends the BLOB's bytes; all
// started on first use and stopped when the program ends.
class TFixture {
public:
  TFixture()
      : FProcesses("direct-bench"), FPattern(BenchPattern()), FLoopback(FPattern, BlobBytes) {
    WriteScript();
    // Dates as the Direct side reads them.
    FProcesses.Start(RENOVO_ORASERVER_PROGRAM,
                     std::string(RENOVO_SOURCE_DIR) + "/bench/DirectFetchNode.js",
                     {Sql, std::to_string(ArraySize)}, {"TZ=UTC"});
  }

  std::string Address() const { return FProcesses.Address(); }
  pid_t Server() const { return FProcesses.Server(); }

  // One fetch by node: false with Error when it fails.
  struct TNodeRun {
    double Seconds = 0, CpuSeconds = 0;
    long Rows = 0;
    double Checksum = 0;
  };
  bool NodeFetch(TNodeRun& Run, std::string& Error) {
    char Line[512];
    if (!FProcesses.NodeAsk("fetch", Line, Error))
      return false;
    double Ns = 0, CpuUs = 0;
    if (std::sscanf(Line, "{\"ns\":%lf,\"cpuUs\":%lf,\"rows\":%ld,\"checksum\":%lf}", &Ns, &CpuUs,
                    &Run.Rows, &Run.Checksum) != 4) {
      Error = std::string("node answered ") + Line;
      return false;
    }
    Run.Seconds = Ns / 1e9;
    Run.CpuSeconds = CpuUs / 1e6;
    return true;
  }

  // The loopback baseline: asks the far end for the BLOB's bytes and reads
  // them in SDU-sized reads into Data; the sender's CPU seconds come back.
  bool LoopbackRead(std::string& Data, double& SenderCpu) {
    Data.clear();
    const size_t Total = FLoopback.Receive(Sdu, [&](const uint8_t* Bytes, size_t N) {
      Data.append(reinterpret_cast<const char*>(Bytes), N);
      return true;
    });
    if (Total < BlobBytes)
      return false;
    SenderCpu = FLoopback.SenderCpu();
    return true;
  }

  const std::string& BlobPattern() const { return FPattern; }

private:
  void WriteScript() {
    const std::string& Dir = FProcesses.Dir();
    std::ofstream Blob(Dir + "/blob.bin", std::ios::binary);
    for (size_t N = 0; N < BlobBytes; N += FPattern.size())
      Blob << FPattern;
    std::ofstream Script(Dir + "/bench.script");
    Script
        << "sql CREATE TABLE bench (id NUMBER(10), name VARCHAR2(30), amount NUMBER(12,2), "
           "born DATE, note VARCHAR2(100))\n"
           "sql INSERT INTO bench WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
           "WHERE i < "
        << Rows
        << ") SELECT i, 'name ' || i, i * 1.25, date('2024-01-01', '+' || (i % 365) || ' days') "
           "|| ' 00:00:00', 'a note of some length for row ' || i FROM c\n"
           "sql CREATE TABLE blobs (data BLOB)\n"
           "sql INSERT INTO blobs VALUES (readfile('blob.bin'))\n";
  }

  TBenchProcesses FProcesses;
  std::string FPattern; // one MB of the BLOB, repeated
  TLoopbackSource FLoopback;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// One row as the program keeps it.
struct TRow {
  int64_t Id;
  std::string Name;
  double Amount;
  TDateTime Born;
  std::string Note;
};

double NumberAsReal(const TDirectValue& V) {
  return TOCINumber::ToReal(reinterpret_cast<const uint8_t*>(V.Bytes.data()), int(V.Bytes.size()),
                            8);
}

int64_t NumberAsInteger(const TDirectValue& V) {
  return TOCINumber::ToInt(reinterpret_cast<const uint8_t*>(V.Bytes.data()), int(V.Bytes.size()), 8,
                           OCI_NUMBER_SIGNED);
}

// A DATE: century and year above 100, month, day, and hour, minute and
// second above 1.
TDateTime DateValue(const TDirectValue& V) {
  const auto* B = reinterpret_cast<const uint8_t*>(V.Bytes.data());
  if (V.Bytes.size() < 7)
    return 0;
  const int Year = (B[0] - 100) * 100 + (B[1] - 100);
  return EncodeDate(Year, B[2], B[3]) + EncodeTime(B[4] - 1, B[5] - 1, B[6] - 1, 0);
}

// The rows a round keeps, in slots kept from round to round as the BLOB
// read keeps its buffer: otherwise the harness's own container and its
// strings, freed at the end of each round and handed back to the system,
// cost fresh pages every round that would be counted as the client's CPU.
struct TKeptRows {
  std::vector<TRow> Slots;
  size_t Count = 0;

  void Clear() { Count = 0; }
  TRow& Next() {
    if (Count == Slots.size())
      Slots.emplace_back();
    return Slots[Count++];
  }
};

double Checksum(const TKeptRows& Kept) {
  double Sum = 0;
  for (size_t I = 0; I < Kept.Count; ++I) {
    const TRow& R = Kept.Slots[I];
    Sum += double(R.Id) + std::round(R.Amount * 100) + std::round(R.Born - 25569.0) +
           double(R.Name.size()) + double(R.Note.size());
  }
  return Sum;
}

double NodeChecksum = -1; // of node's warm-up fetch

void FetchDirect(TBenchState& State) {
  TFixture& F = Fixture();
  static TDirectConnection Conn;
  if (!Conn.Connected())
    Conn.Connect(F.Address(), "bench", "bench");
  static TKeptRows Kept;
  const double Cpu0 = ProcessCpu(), Server0 = OtherProcessCpu(F.Server());
  for (auto _ : State) {
    Kept.Clear();
    TDirectStatement S(&Conn);
    S.Prepare(Sql);
    S.SetPrefetchRows(ArraySize);
    S.Execute();
    while (S.Fetch(ArraySize))
      for (const std::vector<TDirectValue>& V : S.Rows()) {
        TRow& Row = Kept.Next();
        Row.Id = NumberAsInteger(V[0]);
        Row.Name = V[1].Bytes;
        Row.Amount = NumberAsReal(V[2]);
        Row.Born = DateValue(V[3]);
        Row.Note = V[4].Bytes;
      }
  }
  const double Done = double(State.Iterations()) * Rows;
  State.SetFigure("client CPU us/row", (ProcessCpu() - Cpu0) * 1e6 / Done);
  State.SetFigure("oraserver CPU us/row", (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * Rows);
  if (Kept.Count != size_t(Rows))
    State.SkipWithError("fetched " + std::to_string(Kept.Count) + " rows");
  else if (NodeChecksum >= 0 && Checksum(Kept) != NodeChecksum)
    State.SkipWithError("the checksum differs from node's");
}

void FetchNode(TBenchState& State) {
  TFixture& F = Fixture();
  double Seconds = 0, Cpu = 0;
  const double Server0 = OtherProcessCpu(F.Server());
  std::string Error;
  for (auto _ : State) {
    TFixture::TNodeRun Run;
    if (!F.NodeFetch(Run, Error)) {
      State.SkipWithError(Error);
      return;
    }
    if (Run.Rows != Rows) {
      State.SkipWithError("node fetched " + std::to_string(Run.Rows) + " rows");
      return;
    }
    NodeChecksum = Run.Checksum;
    Seconds += Run.Seconds;
    Cpu += Run.CpuSeconds;
  }
  const double Done = double(State.Iterations()) * Rows;
  State.SetManualSeconds(Seconds);
  State.SetFigure("client CPU us/row", Cpu * 1e6 / Done);
  State.SetFigure("oraserver CPU us/row", (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * Rows);
}

// The BLOB's locator, found once on a connection of one-SDU packets.
struct TBlobSession {
  TDirectConnection Conn;
  TDirectLob Lob;
  std::string Data;
  TBlobSession() {
    TDirectConnectOptions Opt;
    Opt.Sdu = Sdu;
    Conn.Connect(Fixture().Address(), "bench", "bench", Opt);
    TDirectStatement S(&Conn);
    S.Prepare("SELECT data FROM blobs");
    S.Execute();
    S.Fetch(1);
    Lob = S.Rows().at(0).at(0).AsLob();
    Data.reserve(BlobBytes); // one buffer for every run, as the baseline has
  }
};

TBlobSession& Blob() {
  static TBlobSession B;
  return B;
}

void CheckBlob(TBenchState& State, const std::string& Data) {
  const std::string& Pattern = Fixture().BlobPattern();
  if (Data.size() != BlobBytes)
    State.SkipWithError("read " + std::to_string(Data.size()) + " bytes");
  else if (Data.compare(0, Piece, Pattern) != 0 ||
           Data.compare(BlobBytes - Piece, Piece, Pattern) != 0)
    State.SkipWithError("other bytes than the BLOB's");
}

void ReadBlob(TBenchState& State, uint64_t Amount) {
  TBlobSession& B = Blob();
  const double Cpu0 = ThreadCpu(), Server0 = OtherProcessCpu(Fixture().Server());
  for (auto _ : State) {
    TDirectLob Lob = B.Lob;
    B.Data.clear();
    for (uint64_t Offset = 1; uint64_t N = B.Conn.LobRead(Lob, Offset, Amount, B.Data);)
      Offset += N;
  }
  const double MB = double(State.Iterations()) * BlobBytes / 1e6;
  State.SetFigure("client CPU ms/MB", (ThreadCpu() - Cpu0) * 1e3 / MB);
  State.SetFigure("server CPU ms/MB", (OtherProcessCpu(Fixture().Server()) - Server0) * 1e3 / MB);
  State.SetBytesProcessed(State.Iterations() * int64_t(BlobBytes));
  CheckBlob(State, B.Data);
}

void ReadLoopback(TBenchState& State) {
  TFixture& F = Fixture();
  static std::string Data = [] {
    std::string D;
    D.reserve(BlobBytes);
    return D;
  }();
  double SenderCpu = 0, Sender = 0;
  const double Cpu0 = ThreadCpu();
  for (auto _ : State) {
    if (!F.LoopbackRead(Data, SenderCpu)) {
      State.SkipWithError("the loopback read ended early");
      return;
    }
    Sender += SenderCpu;
  }
  const double MB = double(State.Iterations()) * BlobBytes / 1e6;
  State.SetFigure("client CPU ms/MB", (ThreadCpu() - Cpu0) * 1e3 / MB);
  State.SetFigure("server CPU ms/MB", Sender * 1e3 / MB);
  State.SetBytesProcessed(State.Iterations() * int64_t(BlobBytes));
  CheckBlob(State, Data);
}

// The universal connection of the Oracle provider in Direct mode on the
// bench server.
TUniConnection& UniSession() {
  static TObjectPtr<TUniConnection> Conn = [] {
    TObjectPtr<TUniConnection> C = MakeObject<TUniConnection>(nullptr);
    C->SetProviderName(u"Oracle");
    C->SetUsername(u"bench");
    C->SetPassword(u"bench");
    C->SetServer(Utf8ToString(Fixture().Address()));
    C->SetLoginPrompt(false);
    C->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
    C->Connect();
    return C;
  }();
  return *Conn;
}

// A query opened with FetchAll, as the agent opens its queries.
TObjectPtr<TUniQuery> OpenQuery(const String& SQL) {
  TObjectPtr<TUniQuery> Q = MakeObject<TUniQuery>(nullptr);
  Q->SetConnection(&UniSession());
  Q->SpecificOptions()->SetValues(u"Oracle.FetchAll", u"True");
  Q->SQL()->Add(SQL);
  Q->Open();
  return Q;
}

void FetchUniQuery(TBenchState& State) {
  TFixture& F = Fixture();
  UniSession();
  static TKeptRows Kept;
  const double Cpu0 = ProcessCpu(), Server0 = OtherProcessCpu(F.Server());
  for (auto _ : State) {
    Kept.Clear();
    TObjectPtr<TUniQuery> Q = OpenQuery(Utf8ToString(Sql));
    TField* Id = Q->Fields()->Fields(0);
    TField* Name = Q->Fields()->Fields(1);
    TField* Amount = Q->Fields()->Fields(2);
    TField* Born = Q->Fields()->Fields(3);
    TField* Note = Q->Fields()->Fields(4);
    // Every value read through the query's fields, row by row.
    for (Q->First(); !Q->Eof(); Q->Next()) {
      TRow& Row = Kept.Next();
      Row.Id = int64_t(Id->AsFloat());
      Row.Name = Name->AsAnsiString();
      Row.Amount = Amount->AsFloat();
      Row.Born = Born->AsDateTime();
      Row.Note = Note->AsAnsiString();
    }
  }
  const double Done = double(State.Iterations()) * Rows;
  State.SetFigure("client CPU us/row", (ProcessCpu() - Cpu0) * 1e6 / Done);
  State.SetFigure("oraserver CPU us/row", (OtherProcessCpu(F.Server()) - Server0) * 1e6 / Done);
  State.SetItemsProcessed(State.Iterations() * Rows);
  if (Kept.Count != size_t(Rows))
    State.SkipWithError("fetched " + std::to_string(Kept.Count) + " rows");
  else if (NodeChecksum >= 0 && Checksum(Kept) != NodeChecksum)
    State.SkipWithError("the checksum differs from node's");
}

// The BLOB through the query's blob stream into one buffer, as the agent
// copies it into its download.
void ReadUniQueryBlob(TBenchState& State) {
  UniSession();
  static std::string Data = [] {
    std::string D;
    D.reserve(BlobBytes);
    return D;
  }();
  const double Cpu0 = ThreadCpu(), Server0 = OtherProcessCpu(Fixture().Server());
  for (auto _ : State) {
    TObjectPtr<TUniQuery> Q = OpenQuery(u"SELECT data FROM blobs");
    std::unique_ptr<TStream> Blob = Q->CreateBlobStream(Q->Fields()->Fields(0), bmRead);
    Data.resize(size_t(Blob->Size()));
    Blob->ReadBuffer(Data.data(), int32_t(Data.size()));
  }
  const double MB = double(State.Iterations()) * BlobBytes / 1e6;
  State.SetFigure("client CPU ms/MB", (ThreadCpu() - Cpu0) * 1e3 / MB);
  State.SetFigure("server CPU ms/MB", (OtherProcessCpu(Fixture().Server()) - Server0) * 1e3 / MB);
  State.SetBytesProcessed(State.Iterations() * int64_t(BlobBytes));
  CheckBlob(State, Data);
}

const bool Registered = [] {
  TPairOptions Fetch;
  Fetch.Wall = true;
  Fetch.CostGoals = {{"client CPU us/row", 8.0}};
  RegisterPair("Direct fetch 100 000 rows x 5", 3.0, "oracledb thin", FetchDirect, FetchNode,
               Fetch);
  TPairOptions Read;
  Read.Wall = true;
  RegisterPair(
      "Direct BLOB read 100 MB, 1 MB pieces", 0.6, "loopback socket",
      [](TBenchState& State) { ReadBlob(State, Piece); }, ReadLoopback, Read);
  RegisterPair(
      "BLOB read whole in one LobRead", 1.0, "1 MB pieces",
      [](TBenchState& State) { ReadBlob(State, 0); },
      [](TBenchState& State) { ReadBlob(State, Piece); }, Read);
  RegisterPair("TUniQuery FetchAll 100 000 rows x 5", 3.0, "oracledb thin", FetchUniQuery,
               FetchNode, Fetch);
  RegisterPair("TUniQuery BLOB 100 MB", 0.6, "loopback socket", ReadUniQueryBlob, ReadLoopback,
               Read);
  return true;
}();

} // namespace
} // namespace renovo
