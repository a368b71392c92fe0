// bench/DirectBench.cpp - the Direct client against the oraserver program,
// both sides in one run:
// - fetching 100 000 rows of 5 columns, against the oracledb thin client
//   (node) on the same server: client CPU time per row (getrusage here,
//   process.cpuUsage there) and rows per second; goal: at least 2x node on
//   both;
// - reading a 100 MB BLOB in pieces, against a loopback TCP socket carrying
//   the same bytes in reads of the same SDU; goal: at least 0.5.
// Usage: bench_Direct [oraserver program] (default: the one built beside it)
#include "net/CRVioTcp.h"
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/direct/DirectStatement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace renovo {
namespace {

constexpr int Rows = 100000;
constexpr uint32_t ArraySize = 1000;
constexpr size_t BlobBytes = 100u * 1024 * 1024;
constexpr uint32_t Sdu = 8192;
const char* const Sql = "SELECT id, name, amount, born, note FROM bench";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

std::string Run(const std::string& Command) {
  std::string Out;
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Buf[4096];
    for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;)
      Out.append(Buf, N);
    pclose(P);
  }
  return Out;
}

int FreePort() {
  TCRVioTcp Probe;
  Probe.SetBindAddress(u"127.0.0.1");
  Probe.Bind();
  const int Port = Probe.GetLocalPort();
  Probe.Close();
  return Port;
}

struct TBest {
  double Wall = 1e30;
  double Cpu = 0;
};

TBest FetchDirect(const std::string& Server) {
  TDirectConnection Conn;
  Conn.Connect(Server, "bench", "bench");
  TBest Best;
  for (int Run = 0; Run < 3; ++Run) {
    const double Cpu0 = CpuSeconds(), T0 = Now();
    TDirectStatement S(&Conn);
    S.Prepare(Sql);
    S.SetPrefetchRows(ArraySize);
    S.Execute();
    size_t Got = 0;
    while (uint32_t N = S.Fetch(ArraySize))
      Got += N;
    const double Wall = Now() - T0, Cpu = CpuSeconds() - Cpu0;
    if (Got != Rows) {
      std::fprintf(stderr, "fetched %zu rows\n", Got);
      std::exit(1);
    }
    if (Wall < Best.Wall)
      Best = {Wall, Cpu};
  }
  Conn.Disconnect();
  return Best;
}

double BlobCpu = 0; // client CPU seconds of the fastest BLOB read

double ReadBlobDirect(const std::string& Server) {
  TDirectConnection Conn;
  TDirectConnectOptions Opt;
  Opt.Sdu = Sdu;
  Conn.Connect(Server, "bench", "bench", Opt);
  TDirectStatement S(&Conn);
  S.Prepare("SELECT data FROM blobs");
  S.Execute();
  S.Fetch(1);
  const TDirectLob Found = S.Rows().at(0).at(0).AsLob();
  double Best = 1e30;
  std::string Data; // one buffer for every run, as the baseline has
  Data.reserve(BlobBytes);
  for (int Run = 0; Run < 3; ++Run) {
    TDirectLob Lob = Found;
    Data.clear();
    const double T0 = Now(), Cpu0 = CpuSeconds();
    for (uint64_t Offset = 1; uint64_t N = Conn.LobRead(Lob, Offset, 1 << 20, Data);)
      Offset += N;
    if (Data.size() != BlobBytes) {
      std::fprintf(stderr, "read %zu bytes\n", Data.size());
      std::exit(1);
    }
    if (Now() - T0 < Best) {
      Best = Now() - T0;
      BlobCpu = CpuSeconds() - Cpu0;
    }
  }
  Conn.Disconnect();
  return Best;
}

// The same bytes from a loopback socket, read in SDU-sized packets.
double ReadLoopback() {
  TCRVioTcp Listener;
  Listener.SetBindAddress(u"127.0.0.1");
  Listener.Bind();
  Listener.Listen(1);
  std::unique_ptr<TCRVioTcp> Peer;
  std::thread Serve([&] {
    TSocketHandle Sd;
    TSockAddress From;
    Listener.Accept(Sd, From);
    Peer = Listener.CreateNew(Sd, From);
    std::vector<uint8_t> Chunk(1 << 20, 0x5A);
    uint8_t Ask[1];
    for (int Run = 0; Run < 3; ++Run) {
      Peer->Read(Ask, 0, 1);
      for (size_t Sent = 0; Sent < BlobBytes; Sent += Chunk.size())
        Peer->Write(Chunk.data(), 0, int(Chunk.size()));
    }
  });
  TCRVioTcp Client(u"127.0.0.1", Listener.GetLocalPort(), ivIPv4);
  Client.Connect();
  std::vector<uint8_t> Buffer(Sdu);
  std::string Data;
  double Best = 1e30;
  for (int Run = 0; Run < 3; ++Run) {
    Data.clear();
    Data.reserve(BlobBytes);
    const double T0 = Now();
    const uint8_t Ask = 1;
    Client.Write(&Ask, 0, 1);
    while (Data.size() < BlobBytes) {
      const int N =
          Client.Read(Buffer.data(), 0, int(std::min<size_t>(Sdu, BlobBytes - Data.size())));
      if (N <= 0)
        break;
      Data.append(reinterpret_cast<char*>(Buffer.data()), size_t(N));
    }
    Best = std::min(Best, Now() - T0);
  }
  Serve.join();
  return Best;
}

int Main(int argc, char** argv) {
  const std::string Program = argc > 1 ? argv[1] : RENOVO_ORASERVER_PROGRAM;
  char Template[] = "/tmp/direct-bench-XXXXXX";
  const std::string Dir = mkdtemp(Template);
  {
    std::ofstream Blob(Dir + "/blob.bin", std::ios::binary);
    std::string Piece(1 << 20, '\0');
    for (size_t I = 0; I < Piece.size(); ++I)
      Piece[I] = char(I * 131 + 7);
    for (size_t N = 0; N < BlobBytes; N += Piece.size())
      Blob << Piece;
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
  const int Port = FreePort();
  std::system(("cd '" + Dir + "' && { '" + Program + "' --port " + std::to_string(Port) +
               " --script bench.script --user bench:bench > log 2>&1 & echo $! > pid; }")
                  .c_str());
  const std::string Server = "127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1";
  for (int Try = 0; Try < 600; ++Try) {
    TCRVioTcp Probe(u"127.0.0.1", Port, ivIPv4);
    if (Probe.TryConnect())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FetchDirect(Server); // warm-up
  const TBest Ours = FetchDirect(Server);
  const std::string Js = std::string(RENOVO_SOURCE_DIR) + "/bench/DirectFetchNode.js";
  const std::string Reply = Run("node '" + Js + "' " + std::to_string(Port) + " '" + Sql + "' " +
                                std::to_string(Rows) + " " + std::to_string(ArraySize));
  double NodeNs = 0, NodeCpuUs = 0;
  if (std::sscanf(Reply.c_str(), "{\"ns\":%lf,\"cpuUs\":%lf}", &NodeNs, &NodeCpuUs) != 2) {
    std::fprintf(stderr, "node failed: %s\n", Reply.c_str());
    return 1;
  }
  const double NodeWall = NodeNs / 1e9, NodeCpu = NodeCpuUs / 1e6;
  std::printf(
      "DirectFetch/renovo          %d rows x 5 columns  %.1f ms  %.0f rows/s  CPU %.2f us/row\n",
      Rows, Ours.Wall * 1e3, Rows / Ours.Wall, Ours.Cpu * 1e6 / Rows);
  std::printf(
      "DirectFetch/oracledb-thin   %d rows x 5 columns  %.1f ms  %.0f rows/s  CPU %.2f us/row\n",
      Rows, NodeWall * 1e3, Rows / NodeWall, NodeCpu * 1e6 / Rows);
  std::printf("ratio rows/s renovo/node    %.2f  (goal >= 2)\n", NodeWall / Ours.Wall);
  std::printf("ratio CPU/row node/renovo   %.2f  (goal >= 2)\n", NodeCpu / Ours.Cpu);

  const double Blob = ReadBlobDirect(Server);
  const double Raw = ReadLoopback();
  std::printf("DirectBlobRead/renovo       100 MB in pieces, SDU %u  %.1f ms  %.0f MB/s  client "
              "CPU %.1f ms\n",
              Sdu, Blob * 1e3, BlobBytes / 1e6 / Blob, BlobCpu * 1e3);
  std::printf("DirectBlobRead/loopback     100 MB, reads of %u bytes  %.1f ms  %.0f MB/s\n", Sdu,
              Raw * 1e3, BlobBytes / 1e6 / Raw);
  std::printf("ratio BLOB/loopback         %.2f  (goal >= 0.5)\n", Raw / Blob);

  std::system(("kill $(cat '" + Dir + "/pid') 2>/dev/null; rm -rf '" + Dir + "'").c_str());
  return 0;
}

} // namespace
} // namespace renovo

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::OracleDirectLibrary});
  return renovo::Main(argc, argv);
}
