// bench/AgentBench.cpp - the update agent's download against the oraserver
// program, timed by the wall clock (the work is shared with another process):
// one round connects as a run does, reads the published 50 MB program over
// the universal query, the Oracle provider and the Direct layer, writes it to
// "Quillon.exe.new", flushes it and puts it in place (DownloadAndReplace into
// a folder without a program, so no backup is copied), and disconnects.
// - against a loopback TCP socket carrying the same 50 MB, read as a fast
//   copier reads (1 MB a read), each read written to a file that is then
//   flushed as the agent's is; goal 0.6; the client CPU per MB printed for
//   both;
// - against the oracledb thin client (node) connecting, fetching the same BLOB
//   from the same server as one buffer, writing and flushing it
//   (bench/AgentDownloadNode.js, its own clock); goals: 3x faster, 8x less
//   client CPU per MB.
// Usage: bench_Agent [--filter=...] [--rounds=N]; oraserver is the one built
// beside it, node must be on the path.
#include "BenchProcesses.h"
#include "BenchRatio.h"

#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "net/CRVioTcp.h"
#include "platform/Files.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace renovo {
namespace {

constexpr size_t ProgramBytes = 50u * 1024 * 1024;
constexpr size_t Piece = 1u << 20;
// A fast copier's read: a few system calls for the whole program, where
// reads of one SDU (the Direct layer's 8 KB) would slow the baseline itself.
constexpr uint32_t CopyRead = 1u << 20;

// The oraserver program publishing the program in appinfo, the node client
// and a loopback socket whose far end sends the same bytes; all started on
// first use and stopped when the program ends.
class TFixture {
public:
  TFixture()
      : FProcesses("agent-bench"), FPattern(BenchPattern()), FLoopback(FPattern, ProgramBytes) {
    mkdir((Dir() + "/app").c_str(), 0755);
    {
      std::ofstream Program(Dir() + "/program.bin", std::ios::binary);
      for (size_t N = 0; N < ProgramBytes; N += FPattern.size())
        Program << FPattern;
      std::ofstream Script(Dir() + "/bench.script");
      Script << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
                "sql INSERT INTO appinfo VALUES ('2', '2.0.0.0', readfile('program.bin'))\n";
    }
    FProcesses.Start(RENOVO_ORASERVER_PROGRAM,
                     std::string(RENOVO_SOURCE_DIR) + "/bench/AgentDownloadNode.js",
                     {Dir() + "/node.bin"}, {});
  }

  String Address() const { return Utf8ToString(FProcesses.Address()); }
  const std::string& Dir() const { return FProcesses.Dir(); }
  const std::string& Pattern() const { return FPattern; }

  struct TNodeRun {
    double Seconds = 0, CpuSeconds = 0;
    size_t Bytes = 0;
  };
  bool NodeFetch(TNodeRun& Run, std::string& Error) {
    char Line[512];
    if (!FProcesses.NodeAsk("fetch", Line, Error))
      return false;
    double Ns = 0, CpuUs = 0;
    if (std::sscanf(Line, "{\"ns\":%lf,\"cpuUs\":%lf,\"bytes\":%zu}", &Ns, &CpuUs, &Run.Bytes) !=
        3) {
      Error = std::string("node answered ") + Line;
      return false;
    }
    Run.Seconds = Ns / 1e9;
    Run.CpuSeconds = CpuUs / 1e6;
    return true;
  }

  // The loopback baseline: asks the far end for the bytes, reads them in
  // reads of up to CopyRead, writes each read to Path, and flushes the file and its
  // folder as the agent does. The bytes written come back.
  size_t LoopbackCopy(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (Fd < 0)
      return 0;
    const size_t Total = FLoopback.Receive(CopyRead, [&](const uint8_t* Data, size_t N) {
      return ::write(Fd, Data, N) == ssize_t(N);
    });
    ::fsync(Fd);
    ::close(Fd);
    const int DirFd = ::open(Dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd >= 0) {
      ::fsync(DirFd);
      ::close(DirFd);
    }
    return Total;
  }

private:
  TBenchProcesses FProcesses;
  std::string FPattern; // one MB of the program, repeated
  TLoopbackSource FLoopback;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// The file holds the program's bytes: its size, its first and last MB.
bool HoldsTheProgram(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::string Head(Piece, '\0'), Tail(Piece, '\0');
  In.read(Head.data(), std::streamsize(Piece));
  In.seekg(std::streamoff(ProgramBytes - Piece));
  In.read(Tail.data(), std::streamsize(Piece));
  In.seekg(0, std::ios::end);
  return In && size_t(In.tellg()) == ProgramBytes && Head == Fixture().Pattern() &&
         Tail == Fixture().Pattern();
}

double PerMB(double Seconds, int64_t Iterations) {
  return Seconds * 1e3 / (double(Iterations) * double(ProgramBytes) / 1e6);
}

void AgentDownload(TBenchState& State) {
  TFixture& F = Fixture();
  const String AppDir = PathWithDelimiter(Utf8ToString(F.Dir() + "/app"));
  const std::string Installed = F.Dir() + "/app/Quillon.exe";
  TUniAgentDatabase Database;
  bool Replaced = true;
  // Every thread of this process: whatever the agent's run would spend.
  const double Cpu0 = ProcessCpu();
  for (auto _ : State) {
    std::unique_ptr<TAgentConnection> Connection = Database.CreateConnection();
    std::unique_ptr<TAgentQuery> Query = Database.CreateQuery();
    const TAgentTimeouts Timeouts;
    ConfigureConnection(*Connection, F.Address(), u"bench", u"bench", Timeouts.Connect);
    ConfigureQuery(*Query, *Connection);
    Replaced = DownloadAndReplace(*Connection, *Query, AppDir) && Replaced;
    Query.reset();
    Connection.reset();
  }
  State.SetFigure("client CPU ms/MB", PerMB(ProcessCpu() - Cpu0, State.Iterations()));
  State.SetBytesProcessed(State.Iterations() * int64_t(ProgramBytes));
  if (!Replaced || !HoldsTheProgram(Installed))
    State.SkipWithError("the download is not the program");
  ::unlink(Installed.c_str());
}

void LoopbackCopy(TBenchState& State) {
  TFixture& F = Fixture();
  const std::string Path = F.Dir() + "/loopback.bin";
  size_t Last = 0;
  // The CPU of the calling thread: the loopback copy's client, without the
  // sender thread that stands in for the server.
  const double Cpu0 = ThreadCpu();
  for (auto _ : State)
    Last = F.LoopbackCopy(Path);
  State.SetFigure("client CPU ms/MB", PerMB(ThreadCpu() - Cpu0, State.Iterations()));
  State.SetBytesProcessed(State.Iterations() * int64_t(ProgramBytes));
  if (Last != ProgramBytes || !HoldsTheProgram(Path))
    State.SkipWithError("the copy is not the program");
}

void NodeDownload(TBenchState& State) {
  TFixture& F = Fixture();
  double Seconds = 0, Cpu = 0;
  TFixture::TNodeRun Run;
  std::string Error;
  for (auto _ : State) {
    if (!F.NodeFetch(Run, Error)) {
      State.SkipWithError(Error);
      return;
    }
    Seconds += Run.Seconds;
    Cpu += Run.CpuSeconds;
  }
  State.SetManualSeconds(Seconds);
  State.SetFigure("client CPU ms/MB", PerMB(Cpu, State.Iterations()));
  State.SetBytesProcessed(State.Iterations() * int64_t(ProgramBytes));
  if (Run.Bytes != ProgramBytes || !HoldsTheProgram(F.Dir() + "/node.bin"))
    State.SkipWithError("node's download is not the program");
}

const bool Registered = [] {
  TPairOptions Loop;
  Loop.Wall = true;
  RegisterPair("agent download 50 MB", 0.6, "loopback socket into a file", AgentDownload,
               LoopbackCopy, Loop);
  TPairOptions Node;
  Node.Wall = true;
  Node.CostGoals = {{"client CPU ms/MB", 8.0}};
  RegisterPair("agent download 50 MB, client", 3.0, "oracledb thin into a file", AgentDownload,
               NodeDownload, Node);
  return true;
}();

} // namespace
} // namespace renovo
