// bench/BenchProcesses.h - the other processes of the benchmarks that run
// against the oraserver program: the CPU time of this process, this thread
// and another process, the peak of this process's resident memory, the
// server started in a folder with a script of its own, a node program
// started with pipes to its standard input and output, and a loopback socket
// sending a pattern as the baseline of a download (Linux).
#pragma once

#include "BenchRatio.h"

#include "core/LargeBlockPool.h"
#include "net/CRVioTcp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <initializer_list>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace renovo {

// CPU seconds all threads of this process have used so far.
inline double ProcessCpu() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// CPU seconds this process has spent in the kernel so far (page faults
// among them).
inline double ProcessSystemCpu() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_stime.tv_sec) + double(U.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the calling thread has used so far.
inline double ThreadCpu() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// The peak of this process's resident memory over a run of a side, above
// what the process held at its start: a tracker made before the work, read
// after; it measures only in the runs the runner makes for that
// (TBenchState::MeasuresPeak), apart from the timed rounds.
// Memory the process freed but kept would serve the work without adding to
// its resident size, and the figure would read low (a round that needs
// 200 MB of fresh pages would show the 100 MB the library did not keep). So
// in a run that starts cold (TBenchState::ColdStart) the tracker first frees
// the large blocks the library keeps for reuse (NativeBlockPool) and gives
// the C heap's free pages back to the system (malloc_trim): every page the
// work then touches is counted. That is done only there, never in a timed
// round: the pages given back are those another pair keeps from round to
// round, and it would fault them in again. What a side with reused slots
// keeps by design (its slots, the blocks the library kept for it) comes
// from its cold round before the measured one, stays held and is not
// counted. Linux keeps the peak (VmHWM) and resets it to the current
// resident size when "5" is written to /proc/self/clear_refs; where the
// kernel refuses that, a thread samples the resident size every millisecond
// instead (a peak briefer than that may be missed).
class TPeakRss {
public:
  explicit TPeakRss(const TBenchState& State) : FMeasures(State.MeasuresPeak()) {
    if (State.ColdStart()) {
      NativeBlockPool().Release();
      malloc_trim(0);
    }
    if (!FMeasures)
      return;
    std::ofstream ClearRefs("/proc/self/clear_refs");
    FReset = static_cast<bool>(ClearRefs << "5" << std::flush);
    FStart = StatusKb("VmRSS:");
    if (!FReset)
      FSampler = std::thread([this] {
        while (!FStop) {
          FSampled = std::max(FSampled.load(), StatusKb("VmRSS:"));
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
  }
  ~TPeakRss() { StopSampler(); }
  TPeakRss(const TPeakRss&) = delete;
  TPeakRss& operator=(const TPeakRss&) = delete;

  // MB (2^20 bytes) the peak lay above the resident memory at the start, or
  // -1 in a run that does not measure it.
  double AddedMB() {
    if (!FMeasures)
      return -1;
    long Peak = 0;
    if (FReset) {
      Peak = StatusKb("VmHWM:");
    } else {
      StopSampler();
      Peak = std::max(FSampled.load(), StatusKb("VmRSS:"));
    }
    return double(std::max(Peak - FStart, 0L)) / 1024;
  }

private:
  static long StatusKb(const char* Name) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const size_t N = std::char_traits<char>::length(Name);
    while (std::getline(Status, Line))
      if (Line.compare(0, N, Name) == 0)
        return std::atol(Line.c_str() + N);
    return 0;
  }
  void StopSampler() {
    FStop = true;
    if (FSampler.joinable())
      FSampler.join();
  }
  const bool FMeasures;
  bool FReset = false;
  long FStart = 0;
  std::atomic<long> FSampled{0};
  std::atomic<bool> FStop{false};
  std::thread FSampler;
};

// CPU seconds all threads of another process have used so far.
inline double OtherProcessCpu(pid_t Pid) {
  const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
  double Ns = 0;
  if (DIR* D = opendir(Tasks.c_str())) {
    while (dirent* E = readdir(D)) {
      if (E->d_name[0] == '.')
        continue;
      std::ifstream Stat(Tasks + "/" + E->d_name + "/schedstat");
      double Run = 0;
      if (Stat >> Run)
        Ns += Run;
    }
    closedir(D);
  }
  return Ns / 1e9;
}

// The oraserver program at Program, run in Dir with Dir/bench.script and the
// user bench/bench, its output in Dir/log; Port receives the free loopback
// port it listens on. Returns once it takes connections (or after 30 s).
inline pid_t StartOraServer(const char* Program, const std::string& Dir, int& Port) {
  TCRVioTcp Probe;
  Probe.SetBindAddress(u"127.0.0.1");
  Probe.Bind();
  Port = Probe.GetLocalPort();
  Probe.Close();
  std::fflush(nullptr); // the child must not print what this process has buffered
  const pid_t Server = fork();
  if (Server == 0) {
    if (chdir(Dir.c_str()) != 0)
      _exit(127);
    const std::string PortText = std::to_string(Port);
    freopen("log", "w", stdout);
    freopen("log", "a", stderr);
    execl(Program, "oraserver", "--port", PortText.c_str(), "--script", "bench.script", "--user",
          "bench:bench", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Loading a script of a million rows takes long on a loaded machine: the
  // server is waited for while it runs, up to five minutes.
  for (int Try = 0; Try < 6000; ++Try) {
    TCRVioTcp Probe2(u"127.0.0.1", Port, ivIPv4);
    if (Probe2.TryConnect() || waitpid(Server, nullptr, WNOHANG) != 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Server;
}

// node running Script with Args, Env ("NAME=value") added to its
// environment; ToNode and FromNode become its standard input and output.
inline pid_t StartNode(const std::string& Script, const std::vector<std::string>& Args,
                       std::initializer_list<const char*> Env, FILE*& ToNode, FILE*& FromNode) {
  int In[2], Out[2];
  if (pipe(In) != 0 || pipe(Out) != 0)
    return -1;
  std::vector<std::string> Argv = {"node", Script};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::fflush(nullptr);
  const pid_t Node = fork();
  if (Node == 0) {
    dup2(In[0], 0);
    dup2(Out[1], 1);
    close(In[1]);
    close(Out[0]);
    for (const char* Setting : Env)
      putenv(const_cast<char*>(Setting));
    std::vector<char*> Pointers;
    for (std::string& A : Argv)
      Pointers.push_back(A.data());
    Pointers.push_back(nullptr);
    execvp("node", Pointers.data());
    _exit(127);
  }
  close(In[0]);
  close(Out[1]);
  ToNode = fdopen(In[1], "w");
  FromNode = fdopen(Out[0], "r");
  return Node;
}

// A folder under /tmp (Prefix names it) holding oraserver and the node
// client started by Start; the destructor stops both and removes the folder.
class TBenchProcesses {
public:
  explicit TBenchProcesses(const char* Prefix) {
    std::string Template = std::string("/tmp/") + Prefix + "-XXXXXX";
    FDir = mkdtemp(Template.data());
  }
  ~TBenchProcesses() {
    if (FToNode) {
      std::fclose(FToNode); // node ends at the end of its input
      std::fclose(FFromNode);
      waitpid(FNode, nullptr, 0);
    }
    if (FServer > 0) {
      kill(FServer, SIGTERM);
      waitpid(FServer, nullptr, 0);
    }
    std::system(("rm -rf '" + FDir + "'").c_str());
  }
  TBenchProcesses(const TBenchProcesses&) = delete;
  TBenchProcesses& operator=(const TBenchProcesses&) = delete;

  // oraserver with Dir/bench.script, then node running NodeScript with the
  // server's port before Args.
  void Start(const char* ServerProgram, const std::string& NodeScript,
             std::initializer_list<std::string> Args, std::initializer_list<const char*> Env) {
    FServer = StartOraServer(ServerProgram, FDir, FPort);
    std::vector<std::string> All = {std::to_string(FPort)};
    All.insert(All.end(), Args.begin(), Args.end());
    FNode = StartNode(NodeScript, All, Env, FToNode, FFromNode);
  }

  const std::string& Dir() const { return FDir; }
  pid_t Server() const { return FServer; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(FPort) + "/ORCLPDB1"; }

  // Sends node the line Command and reads its answer line into Line: false
  // with Error when node stopped.
  bool NodeAsk(const char* Command, char (&Line)[512], std::string& Error) {
    std::fputs(Command, FToNode);
    std::fputc('\n', FToNode);
    std::fflush(FToNode);
    if (!std::fgets(Line, sizeof Line, FFromNode)) {
      Error = "node stopped";
      return false;
    }
    return true;
  }

private:
  std::string FDir;
  int FPort = 0;
  pid_t FServer = -1, FNode = -1;
  FILE* FToNode = nullptr;
  FILE* FFromNode = nullptr;
};

// One MB of the benchmarks' byte pattern; a BLOB or program is it repeated.
inline std::string BenchPattern() {
  std::string Pattern(1u << 20, '\0');
  for (size_t I = 0; I < Pattern.size(); ++I)
    Pattern[I] = char(I * 131 + 7);
  return Pattern;
}

// A loopback socket whose far end, for each byte asked, sends Bytes of
// Pattern repeated (Bytes a multiple of its size), timing its own CPU.
class TLoopbackSource {
public:
  TLoopbackSource(const std::string& Pattern, size_t Bytes) : FPattern(Pattern), FBytes(Bytes) {
    auto Listener = std::make_shared<TCRVioTcp>();
    Listener->SetBindAddress(u"127.0.0.1");
    Listener->Bind();
    Listener->Listen(1);
    FSender = std::thread([this, Listener] {
      TSocketHandle Sd;
      TSockAddress From;
      Listener->Accept(Sd, From);
      std::unique_ptr<TCRVioTcp> Peer = Listener->CreateNew(Sd, From);
      // The accepted socket inherits the listener's receive time-out, and the
      // next ask may come long after the last one (other benchmarks run
      // between two rounds): the wait for it ends only with the client's
      // close, never with a time-out that would leave the client no sender.
      Peer->SetReceiveTimeout(0);
      uint8_t Ask[1];
      const int Size = int(FPattern.size());
      const auto* Bytes = reinterpret_cast<const uint8_t*>(FPattern.data());
      while (!FStop && Peer->Read(Ask, 0, 1) == 1) {
        const double Cpu0 = ThreadCpu();
        bool Whole = true;
        for (size_t Sent = 0; Whole && Sent < FBytes; Sent += FPattern.size())
          Whole = Peer->Write(Bytes, 0, Size) == Size;
        FSenderCpu = ThreadCpu() - Cpu0;
        FSenderDone = true;
        if (!Whole)
          break; // the client reads to the close instead of a shifted copy
      }
    });
    FClient = std::make_unique<TCRVioTcp>(u"127.0.0.1", Listener->GetLocalPort(), ivIPv4);
    FClient->Connect();
  }
  ~TLoopbackSource() {
    FStop = true;
    FClient->Close();
    FSender.join();
  }
  TLoopbackSource(const TLoopbackSource&) = delete;
  TLoopbackSource& operator=(const TLoopbackSource&) = delete;

  // Asks for the bytes and reads them in reads of up to ReadSize, each
  // handed to Sink (false: stop); the bytes read come back.
  template <class TSink>
  size_t Receive(uint32_t ReadSize, TSink Sink) {
    FSenderDone = false;
    const uint8_t Ask = 1;
    FClient->Write(&Ask, 0, 1);
    std::vector<uint8_t> Buffer(ReadSize);
    size_t Total = 0;
    while (Total < FBytes) {
      const int N =
          FClient->Read(Buffer.data(), 0, int(std::min<size_t>(ReadSize, FBytes - Total)));
      if (N <= 0 || !Sink(Buffer.data(), size_t(N)))
        break;
      Total += size_t(N);
    }
    return Total;
  }
  // The sender's CPU seconds for the last complete send, once it ended.
  double SenderCpu() const {
    while (!FSenderDone)
      std::this_thread::yield();
    return FSenderCpu;
  }

private:
  const std::string& FPattern;
  const size_t FBytes;
  std::thread FSender;
  std::unique_ptr<TCRVioTcp> FClient;
  std::atomic<bool> FStop{false}, FSenderDone{false};
  std::atomic<double> FSenderCpu{0};
};

} // namespace renovo
