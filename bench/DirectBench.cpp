// bench/DirectBench.cpp - the Direct client against the oraserver program,
// timed by the wall clock (the work is shared with another process). Each
// side keeps what it makes as a caller would: rows in a fresh container each
// round (node builds fresh arrays), a BLOB's bytes in a fresh buffer; where
// the baseline can keep its slots from round to round too, a second line
// ("reused slots") does so on both sides.
// - fetching 100 000 rows of 5 columns, every value decoded (NUMBER to
//   integers and doubles, DATE to a date-time, text kept) and every row
//   kept, against the oracledb thin client (node) doing the same on the same
//   server (bench/DirectFetchNode.js, its own clock); both warmed, their
//   checksums compared. Goals: 5x the rows per second, 30x less client CPU
//   per row; the server's CPU per row printed beside, and this process's
//   page faults per row;
// - the same fetch of 1 000 000 rows against 100 000 rows: the client CPU
//   per row of both printed, within 1.5 times (a cost ratio of at least
//   0.67). With fresh storage the growth lies in the caller's own vector of
//   rows, not in the client: at 1 000 000 rows its last steps are larger
//   than the C allocator ever serves from its heap (32 MB), so they come
//   from the system and are faulted in again each round (about 0.033 page
//   faults a row, printed), while 100 000 rows stay in the heap. A fault
//   costs the kernel 7 to 10 us on the virtual machines the benchmarks run
//   on: the system CPU per row (printed) grows by 0.24 to 0.35 us of the
//   0.7 to 1.1 us the row grows by; the rest is the vector's first writes
//   into those pages and its moves of the rows as it doubles. The thread's
//   CPU is printed split in two, inside the client's calls and in the
//   caller's work on the rows, with a second cost goal on the client's part:
//   it holds the same per row at both sizes, the growth is all the caller's
//   (storage kept in fixed-size chunks instead does not help: freed, their
//   hundred-odd MB leave the heap and are faulted in again as well). With
//   reused slots both sizes cost the same per row;
// - the same fetch through TUniQuery over the Oracle provider with
//   FetchAll (blocks growing to 800 rows, every row kept in the record
//   engine, every value read through the query's fields), the query opened,
//   read and closed each round as a caller running it again does: goals 4x
//   and 10x less client CPU per row;
// - reading a 100 MB BLOB in 1 MB pieces against a loopback TCP socket
//   carrying the same bytes in reads of the same size (one SDU), both into a
//   buffer of the BLOB's size; goal 0.6. Every BLOB pair prints the client's
//   and the server's CPU per MB and the peak of resident memory a round
//   added over what the process held when it began (TPeakRss), measured
//   after all timed rounds in a round apart: the library's kept blocks and
//   the heap's free pages given back first, so that memory an earlier round
//   freed cannot serve it unseen, and with reused slots one round of the
//   side's own before it, whose slots and kept blocks it reuses. Giving
//   memory back between timed rounds would make the fetch pairs fault in
//   again the rows their heap keeps;
// - reading the whole BLOB in one LobRead against reading it in 1 MB
//   pieces, both into an empty buffer the reads size; goal 1. The whole
//   read goes to the server in requests of 4 MB, a quarter of the round
//   trips the pieces take; the bytes move alike;
// - the BLOB through TUniQuery's blob stream into a buffer of its size:
//   streamed from the server as the stream is read (the query keeps LOBs on
//   the server, CacheLobs off), goal 0.8, at most 1.2 times the BLOB's size
//   of memory; and read at fetch into the blob's pieces, then copied out as
//   the agent copies it into its download, goal 0.6; both against the
//   loopback socket;
// - the first read of the whole BLOB on a new connection against the next
//   read on a connection that read it before, each side's time and CPU
//   those of the read alone; goal 1. Both do the same work: the client's
//   buffer takes the LOB's length before the first byte comes (no growth on
//   either side), the reader's packet room starts at the SDU, and the
//   server answers from the value the query copied into the session (its
//   SQLite reads are the query's, outside the clock). The new connection
//   of a round is logged off and its session's end awaited outside the
//   clock: the server thread frees the session's copy of the value as it
//   ends, and a read of either side running meanwhile shared the machine
//   with that, which spread the rounds. What is left between the two is a
//   few percent of the client's CPU per MB in some runs, in the kernel as
//   often as not (the client's system CPU per MB, printed).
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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

constexpr int Rows = 100000;
constexpr int ManyRows = 1000000;
constexpr uint32_t ArraySize = 1000;
constexpr size_t BlobBytes = 100u * 1024 * 1024;
constexpr uint64_t Piece = 1u << 20;
constexpr uint32_t Sdu = 8192;
const char* const Sql = "SELECT id, name, amount, born, note FROM bench";
const char* const ManySql = "SELECT id, name, amount, born, note FROM bench_many";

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
  // them in SDU-sized reads into Data, which has room for them; the
  // sender's CPU seconds come back.
  bool LoopbackRead(char* Data, double& SenderCpu) {
    size_t At = 0;
    const size_t Total = FLoopback.Receive(Sdu, [&](const uint8_t* Bytes, size_t N) {
      std::memcpy(Data + At, Bytes, N);
      At += N;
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
    for (const auto& [Table, Count] : {std::pair<const char*, int>{"bench", Rows},
                                       std::pair<const char*, int>{"bench_many", ManyRows}})
      Script << "sql CREATE TABLE " << Table
             << " (id NUMBER(10), name VARCHAR2(30), amount NUMBER(12,2), born DATE, note "
                "VARCHAR2(100))\n"
                "sql INSERT INTO "
             << Table
             << " WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
             << Count
             << ") SELECT i, 'name ' || i, i * 1.25, DATE '2024-01-01' + MOD(i, 365), "
                "'a note of some length for row ' || i FROM c\n";
    Script << "sql CREATE TABLE blobs (data BLOB)\n"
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

// The rows a round keeps: in a fresh vector (freed at the round's end, as a
// caller fetching once frees it), or in slots kept from round to round,
// whose strings keep their room.
class TRowStore {
public:
  TRowStore(const TBenchState& State, std::vector<TRow>& Slots)
      : FSlots(State.ReusedSlots() ? Slots : FFresh) {}
  TRow& Next() {
    if (FCount == FSlots.size())
      FSlots.emplace_back();
    return FSlots[FCount++];
  }
  size_t Count() const { return FCount; }
  // The sum node makes of its rows (bench/DirectFetchNode.js).
  double Checksum() const {
    double Sum = 0;
    for (size_t I = 0; I < FCount; ++I) {
      const TRow& R = FSlots[I];
      Sum += double(R.Id) + std::round(R.Amount * 100) + std::round(R.Born - 25569.0) +
             double(R.Name.size()) + double(R.Note.size());
    }
    return Sum;
  }

private:
  std::vector<TRow> FFresh;
  std::vector<TRow>& FSlots;
  size_t FCount = 0;
};

double NodeChecksum = -1; // of node's warm-up fetch

// The fetch's thread CPU split in two: inside the Direct client's calls, and
// the caller's own work on the rows it gets (decoding the values, keeping
// them in its storage, freeing that storage).
const char* const InClientFigure = "thread CPU in the client us/row";
const char* const InCallerFigure = "thread CPU in the caller us/row";

// The client's and the server's CPU per row over a run of RowsPerIteration
// rows an iteration, and the rows fetched and their sum checked: the last
// iteration's are in Count and Sum.
class TFetchFigures {
public:
  TFetchFigures()
      : FCpu0(ProcessCpu()), FSystem0(ProcessSystemCpu()), FThread0(ThreadCpu()),
        FFaults0(MinorFaults()), FServer0(OtherProcessCpu(Fixture().Server())) {}
  // InClient: the thread's CPU seconds inside the client's calls, when the
  // body counted them; the rest of the thread's is the caller's.
  void Finish(TBenchState& State, int RowsPerIteration, size_t Count, double Sum, bool CheckSum,
              double InClient = -1) const {
    const double Done = double(State.Iterations()) * RowsPerIteration;
    const double Thread = ThreadCpu() - FThread0;
    State.SetFigure("client CPU us/row", (ProcessCpu() - FCpu0) * 1e6 / Done);
    State.SetFigure("client system CPU us/row", (ProcessSystemCpu() - FSystem0) * 1e6 / Done);
    State.SetFigure("client thread CPU us/row", Thread * 1e6 / Done);
    if (InClient >= 0) {
      State.SetFigure(InClientFigure, InClient * 1e6 / Done);
      State.SetFigure(InCallerFigure, (Thread - InClient) * 1e6 / Done);
    }
    State.SetFigure("client page faults/row", double(MinorFaults() - FFaults0) / Done);
    State.SetFigure("oraserver CPU us/row",
                    (OtherProcessCpu(Fixture().Server()) - FServer0) * 1e6 / Done);
    State.SetItemsProcessed(State.Iterations() * RowsPerIteration);
    if (Count != size_t(RowsPerIteration))
      State.SkipWithError("fetched " + std::to_string(Count) + " rows");
    else if (CheckSum && NodeChecksum >= 0 && Sum != NodeChecksum)
      State.SkipWithError("the checksum differs from node's");
  }

private:
  static long MinorFaults() {
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return U.ru_minflt;
  }
  double FCpu0, FSystem0, FThread0;
  long FFaults0;
  double FServer0;
};

TDirectConnection& FetchConnection() {
  static TDirectConnection Conn;
  if (!Conn.Connected())
    Conn.Connect(Fixture().Address(), "bench", "bench");
  return Conn;
}

// Every row of Query through the Direct client, kept in a TRowStore (a
// fresh one is freed inside the clock). The thread's CPU inside the
// client (the statement's calls and its end) is counted apart from the
// caller's work on the rows, by a clock read around the caller's loop over
// each block of ArraySize rows.
void FetchDirect(TBenchState& State, const char* Query, int Expected) {
  TDirectConnection& Conn = FetchConnection();
  static std::vector<TRow> Slots[2];
  const TFetchFigures Figures;
  size_t Count = 0;
  double Sum = 0, InClient = 0;
  for (auto _ : State) {
    TRowStore Kept(State, Slots[Expected == Rows ? 0 : 1]);
    const double Start = ThreadCpu();
    double InCaller = 0;
    {
      TDirectStatement S(&Conn);
      S.Prepare(Query);
      S.SetPrefetchRows(ArraySize);
      S.Execute();
      while (S.Fetch(ArraySize)) {
        const double Block = ThreadCpu();
        for (const std::vector<TDirectValue>& V : S.Rows()) {
          TRow& Row = Kept.Next();
          Row.Id = NumberAsInteger(V[0]);
          Row.Name.assign(V[1].Bytes);
          Row.Amount = NumberAsReal(V[2]);
          Row.Born = DateValue(V[3]);
          Row.Note.assign(V[4].Bytes);
        }
        InCaller += ThreadCpu() - Block;
      }
    }
    InClient += ThreadCpu() - Start - InCaller;
    Count = Kept.Count();
    Sum = Kept.Checksum();
  }
  Figures.Finish(State, Expected, Count, Sum, Expected == Rows, InClient);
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

// The universal connection of the Oracle provider in Direct mode on the
// bench server.
TUniConnection& UniSession() {
  static TUniConnection& Conn = []() -> TUniConnection& {
    static TObjectPtr<TUniConnection> C = MakeObject<TUniConnection>(nullptr);
    C->SetProviderName(u"Oracle");
    C->SetUsername(u"bench");
    C->SetPassword(u"bench");
    C->SetServer(Utf8ToString(Fixture().Address()));
    C->SetLoginPrompt(false);
    C->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
    C->Connect();
    AtBenchEnd([] { C.reset(); });
    return *C;
  }();
  return Conn;
}

// A query with FetchAll, as the agent makes its queries, not yet open; kept
// for the rounds that follow and freed at the end of the program.
TUniQuery& KeptQuery(const String& SQL) {
  TObjectPtr<TUniQuery> Q = MakeObject<TUniQuery>(nullptr);
  Q->SetConnection(&UniSession());
  Q->SpecificOptions()->SetValues(u"Oracle.FetchAll", u"True");
  Q->SQL()->Add(SQL);
  TUniQuery* Kept = Q.get();
  AtBenchEnd([Q = std::make_shared<TObjectPtr<TUniQuery>>(std::move(Q))] { Q->reset(); });
  return *Kept;
}

void FetchUniQuery(TBenchState& State) {
  static TUniQuery& Q = KeptQuery(Utf8ToString(Sql));
  const TFetchFigures Figures;
  size_t Count = 0;
  double Sum = 0;
  std::vector<TRow> NoSlots; // node keeps no slots: neither does this side
  for (auto _ : State) {
    TRowStore Kept(State, NoSlots);
    Q.Open();
    TField* Id = Q.Fields()->Fields(0);
    TField* Name = Q.Fields()->Fields(1);
    TField* Amount = Q.Fields()->Fields(2);
    TField* Born = Q.Fields()->Fields(3);
    TField* Note = Q.Fields()->Fields(4);
    // Every value read through the query's fields, row by row.
    for (Q.First(); !Q.Eof(); Q.Next()) {
      TRow& Row = Kept.Next();
      Row.Id = int64_t(Id->AsFloat());
      Row.Name = Name->AsAnsiString();
      Row.Amount = Amount->AsFloat();
      Row.Born = Born->AsDateTime();
      Row.Note = Note->AsAnsiString();
    }
    Q.Close();
    Count = Kept.Count();
    Sum = Kept.Checksum();
  }
  Figures.Finish(State, Rows, Count, Sum, true);
}

// A buffer for the BLOB's bytes: a fresh one each round, or the one kept
// from the rounds before; empty (the reads size it) or of the BLOB's size.
class TBlobBuffer {
public:
  TBlobBuffer(const TBenchState& State, std::string& Kept)
      : FData(State.ReusedSlots() ? Kept : FFresh) {
    FData.clear();
  }
  std::string& Data() { return FData; }
  // Room for the whole BLOB, its bytes not yet written.
  char* Sized() {
    FData.resize(BlobBytes);
    return FData.data();
  }

private:
  std::string FFresh;
  std::string& FData;
};

// The check of a BLOB read into Data, and the figures of a BLOB side: CPU
// per MB of this thread and the server, and the peak of resident memory in
// the run that measures it.
// Where the body measured the seconds itself (the loopback's sender, or the
// reads alone of rounds that also log on), it passes them.
class TBlobFigures {
public:
  TBlobFigures() : FCpu0(ThreadCpu()), FServer0(OtherProcessCpu(Fixture().Server())) {}
  void Finish(TBenchState& State, TPeakRss& Peak, double ServerCpu = -1,
              double ClientCpu = -1) const {
    const double MB = double(State.Iterations()) * BlobBytes / 1e6;
    const double Client = ClientCpu >= 0 ? ClientCpu : ThreadCpu() - FCpu0;
    State.SetFigure("client CPU ms/MB", Client * 1e3 / MB);
    const double Server =
        ServerCpu >= 0 ? ServerCpu : OtherProcessCpu(Fixture().Server()) - FServer0;
    State.SetFigure("server CPU ms/MB", Server * 1e3 / MB);
    if (State.MeasuresPeak())
      State.SetFigure(State.ReusedSlots()
                          ? "peak RSS added MB, freed memory returned before a round of its own"
                          : "peak RSS added MB, freed memory returned first",
                      Peak.AddedMB());
    State.SetBytesProcessed(State.Iterations() * int64_t(BlobBytes));
  }

private:
  double FCpu0, FServer0;
};

// An error when Data is not the BLOB's bytes (its first and last MB).
void CheckBlob(TBenchState& State, const std::string& Data) {
  const std::string& Pattern = Fixture().BlobPattern();
  if (Data.size() != BlobBytes)
    State.SkipWithError("read " + std::to_string(Data.size()) + " bytes");
  else if (Data.compare(0, Piece, Pattern) != 0 ||
           Data.compare(BlobBytes - Piece, Piece, Pattern) != 0)
    State.SkipWithError("other bytes than the BLOB's");
}

// A connection of one-SDU packets and the BLOB's locator.
struct TBlobSession {
  TDirectConnection Conn;
  TDirectLob Lob;
  TBlobSession() {
    TDirectConnectOptions Opt;
    Opt.Sdu = Sdu;
    Conn.Connect(Fixture().Address(), "bench", "bench", Opt);
    TDirectStatement S(&Conn);
    S.Prepare("SELECT data FROM blobs");
    S.Execute();
    S.Fetch(1);
    Lob = S.Rows().at(0).at(0).AsLob();
  }
};

TBlobSession& Blob() {
  static TBlobSession B;
  return B;
}

// Reads the whole BLOB in pieces of Amount (0: in one read) into Data.
void ReadWholeBlob(TBlobSession& B, uint64_t Amount, std::string& Data) {
  TDirectLob Lob = B.Lob;
  for (uint64_t Offset = 1; uint64_t N = B.Conn.LobRead(Lob, Offset, Amount, Data);)
    Offset += N;
}

// The BLOB in pieces of Amount (0: whole) into Data; with Sized, Data is
// given room for the BLOB first, as a caller that knows its length does.
// Each round's bytes are checked as they stand (their first and last MB).
void ReadBlob(TBenchState& State, uint64_t Amount, bool Sized) {
  TBlobSession& B = Blob();
  static std::string Kept;
  const TBlobFigures Figures;
  TPeakRss Peak(State);
  for (auto _ : State) {
    TBlobBuffer Buffer(State, Kept);
    if (Sized)
      Buffer.Data().reserve(BlobBytes);
    ReadWholeBlob(B, Amount, Buffer.Data());
    CheckBlob(State, Buffer.Data());
  }
  Figures.Finish(State, Peak);
}

void ReadLoopback(TBenchState& State) {
  TFixture& F = Fixture();
  static std::string Kept;
  double SenderCpu = 0, Sender = 0;
  const TBlobFigures Figures;
  TPeakRss Peak(State);
  for (auto _ : State) {
    TBlobBuffer Buffer(State, Kept);
    if (!F.LoopbackRead(Buffer.Sized(), SenderCpu)) {
      State.SkipWithError("the loopback read ended early");
      return;
    }
    Sender += SenderCpu;
    CheckBlob(State, Buffer.Data());
  }
  Figures.Finish(State, Peak, Sender);
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds the calling thread has spent in the kernel so far.
double ThreadSystemCpu() {
  rusage U{};
  getrusage(RUSAGE_THREAD, &U);
  return double(U.ru_stime.tv_sec) + double(U.ru_stime.tv_usec) / 1e6;
}

// Each thread's CPU nanoseconds so far of another process, by thread id.
std::map<std::string, double> ThreadsCpuNs(pid_t Pid) {
  std::map<std::string, double> Ns;
  const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
  if (DIR* D = opendir(Tasks.c_str())) {
    while (dirent* E = readdir(D))
      if (E->d_name[0] != '.' &&
          !(std::ifstream(Tasks + "/" + E->d_name + "/schedstat") >> Ns[E->d_name]))
        Ns.erase(E->d_name);
    closedir(D);
  }
  return Ns;
}

// The CPU seconds another process's threads spend from now on, counted
// thread by thread: a thread that ends meanwhile (the session of a
// connection the other side closed) takes its whole CPU time out of the
// process's sum, which would leave the difference of two sums short of what
// the threads that lived through it spent, even below zero.
class TThreadsCpu {
public:
  explicit TThreadsCpu(pid_t Pid) : FPid(Pid), FStart(ThreadsCpuNs(Pid)) {}
  double Spent() const {
    double Ns = 0;
    for (const auto& [Id, Now] : ThreadsCpuNs(FPid)) {
      const auto It = FStart.find(Id);
      Ns += Now - (It == FStart.end() ? 0 : It->second);
    }
    return Ns / 1e9;
  }

private:
  pid_t FPid;
  std::map<std::string, double> FStart;
};

// Logs off a session of its own and waits (at most EndWait) until the
// server's thread of it has ended: it frees the session's copy of the
// BLOB's value as it ends, and a read while it does so shares the machine
// with a hundred MB going back to the system.
void EndSession(TBlobSession& B, pid_t ServerPid) {
  constexpr auto EndWait = std::chrono::seconds(2);
  const size_t Before = ThreadsCpuNs(ServerPid).size();
  B.Conn.Disconnect();
  const auto Until = std::chrono::steady_clock::now() + EndWait;
  while (ThreadsCpuNs(ServerPid).size() >= Before && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The whole BLOB on a new connection (the connection and the locator made
// outside the clock), against the next read on a connection that read it
// before; both into a fresh buffer. Both sides count the time and the CPU
// of the read alone: a new connection's logon and query are not the read's,
// nor is the end of the session (EndSession), outside the clock too; the
// server's CPU is counted by thread (TThreadsCpu).
void ReadOnNewConnection(TBenchState& State, bool New) {
  double Spent = 0, Client = 0, System = 0, Server = 0;
  const TBlobFigures Figures;
  TPeakRss Peak(State);
  const pid_t ServerPid = Fixture().Server();
  for (auto _ : State) {
    std::unique_ptr<TBlobSession> Fresh = New ? std::make_unique<TBlobSession>() : nullptr;
    TBlobSession& B = New ? *Fresh : Blob();
    std::string Data;
    const TThreadsCpu ServerCpu(ServerPid);
    const double Client0 = ThreadCpu(), System0 = ThreadSystemCpu();
    const double Start = Seconds();
    ReadWholeBlob(B, 0, Data);
    Spent += Seconds() - Start;
    Client += ThreadCpu() - Client0;
    System += ThreadSystemCpu() - System0;
    Server += ServerCpu.Spent();
    CheckBlob(State, Data);
    if (Fresh)
      EndSession(*Fresh, ServerPid);
  }
  State.SetManualSeconds(Spent);
  State.SetFigure("client system CPU ms/MB",
                  System * 1e3 / (double(State.Iterations()) * BlobBytes / 1e6));
  Figures.Finish(State, Peak, Server, Client);
}

// The BLOB through a query's blob stream into a buffer of its size. With
// Streamed the query keeps LOBs on the server (CacheLobs off): the stream's
// read goes from the server into the buffer. Otherwise the fetch reads the
// LOB into the blob's pieces and the stream copies them out, as the agent
// copies its download.
void ReadUniQueryBlob(TBenchState& State, bool Streamed) {
  static std::string Kept;
  static TUniQuery& Q = KeptQuery(u"SELECT data FROM blobs");
  Q.SpecificOptions()->SetValues(u"Oracle.CacheLobs", Streamed ? u"False" : u"True");
  const TBlobFigures Figures;
  TPeakRss Peak(State);
  for (auto _ : State) {
    TBlobBuffer Buffer(State, Kept);
    Q.Open();
    std::unique_ptr<TStream> Stream = Q.CreateBlobStream(Q.Fields()->Fields(0), bmRead);
    const auto Size = int32_t(Stream->Size());
    Buffer.Data().resize(size_t(Size));
    Stream->ReadBuffer(Buffer.Data().data(), Size);
    Stream.reset();
    Q.Close();
    CheckBlob(State, Buffer.Data());
  }
  Figures.Finish(State, Peak);
}

const bool Registered = [] {
  TPairOptions Fetch;
  Fetch.Wall = true;
  Fetch.CostGoals = {{"client CPU us/row", 30.0}};
  RegisterPair(
      "Direct fetch 100 000 rows x 5", 5.0, "oracledb thin",
      [](TBenchState& State) { FetchDirect(State, Sql, Rows); }, FetchNode, Fetch);
  for (const TStorage Storage : {TStorage::Fresh, TStorage::Reused}) {
    TPairOptions Growth;
    Growth.Wall = true;
    Growth.CostGoals = {{"client CPU us/row", 1 / 1.5}, {InClientFigure, 1 / 1.5}};
    Growth.Storage = Storage;
    RegisterPair(
        "Direct fetch 1 000 000 rows x 5", 0, "100 000 rows",
        [](TBenchState& State) { FetchDirect(State, ManySql, ManyRows); },
        [](TBenchState& State) { FetchDirect(State, Sql, Rows); }, Growth);
  }
  TPairOptions Uni = Fetch;
  Uni.CostGoals = {{"client CPU us/row", 10.0}};
  RegisterPair("TUniQuery FetchAll 100 000 rows x 5", 4.0, "oracledb thin", FetchUniQuery,
               FetchNode, Uni);

  for (const TStorage Storage : {TStorage::Fresh, TStorage::Reused}) {
    TPairOptions Read;
    Read.Wall = true;
    Read.Storage = Storage;
    Read.PeakMemory = true;
    RegisterPair(
        "Direct BLOB read 100 MB, 1 MB pieces", 0.6, "loopback socket",
        [](TBenchState& State) { ReadBlob(State, Piece, /*Sized=*/true); }, ReadLoopback, Read);
    RegisterPair(
        "BLOB read whole in one LobRead", 1.0, "1 MB pieces",
        [](TBenchState& State) { ReadBlob(State, 0, /*Sized=*/false); },
        [](TBenchState& State) { ReadBlob(State, Piece, /*Sized=*/false); }, Read);
    RegisterPair(
        "TUniQuery BLOB 100 MB streamed", 0.8, "loopback socket",
        [](TBenchState& State) { ReadUniQueryBlob(State, /*Streamed=*/true); }, ReadLoopback, Read);
    RegisterPair(
        "TUniQuery BLOB 100 MB cached", 0.6, "loopback socket",
        [](TBenchState& State) { ReadUniQueryBlob(State, /*Streamed=*/false); }, ReadLoopback,
        Read);
  }
  TPairOptions First;
  First.Wall = true;
  First.PeakMemory = true;
  RegisterPair(
      "BLOB first read, new connection", 1.0, "the next read",
      [](TBenchState& State) { ReadOnNewConnection(State, true); },
      [](TBenchState& State) { ReadOnNewConnection(State, false); }, First);
  return true;
}();

} // namespace
} // namespace renovo
