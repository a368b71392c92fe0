// bench/CRVioTcpBench.cpp - the TCP transport's write throughput on loopback
// against raw send and recv on the same kind of socket (TCP, no-delay on,
// blocking), each with a thread draining the receiving end. Goal: at least
// 0.9 of the raw throughput with 8 KiB and with 1 MiB writes.
#include "BenchRatio.h"

#include "net/CRVioTcp.h"

#include <memory>
#include <thread>
#include <vector>

namespace renovo {
namespace {

constexpr int DrainBufferSize = 1 << 20;

std::vector<uint8_t> Payload(int Size) {
  std::vector<uint8_t> Data(static_cast<size_t>(Size));
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = static_cast<uint8_t>(I * 131 + 7);
  return Data;
}

void TransportWrites(TBenchState& State, int Size) {
  TCRVioTcp Listener;
  Listener.SetBindAddress(u"127.0.0.1");
  Listener.Bind();
  Listener.Listen(1);
  std::unique_ptr<TCRVioTcp> Server;
  std::thread Accepting([&] {
    TSocketHandle Sd;
    TSockAddress From;
    Listener.Accept(Sd, From);
    Server = Listener.CreateNew(Sd, From);
  });
  TCRVioTcp Client(u"127.0.0.1", Listener.GetLocalPort(), ivIPv4);
  Client.Connect();
  Accepting.join();
  std::thread Drain([&] {
    std::vector<uint8_t> Buffer(DrainBufferSize);
    while (Server->Read(Buffer.data(), 0, DrainBufferSize) > 0) {
    }
  });
  const auto Data = Payload(Size);
  for (auto _ : State)
    if (Client.Write(Data.data(), 0, Size) != Size)
      State.SkipWithError("short write");
  Client.Close();
  Drain.join();
  State.SetBytesProcessed(int64_t(State.Iterations()) * Size);
}

void RawWrites(TBenchState& State, int Size) {
  TSocketServices& S = SocketServices();
  TSocketHandle Listener, Client, Server;
  TSockAddress Address;
  Address.Address[0] = 127;
  Address.Address[3] = 1;
  S.Create(SockFamilyInet, Listener);
  S.Bind(Listener, Address);
  S.Listen(Listener, 1);
  S.LocalAddress(Listener, Address);
  S.Create(SockFamilyInet, Client);
  S.SetOption(Client, SockLevelTcp, SockOptTcpNoDelay, 1);
  std::thread Accepting([&] {
    TSockAddress From;
    S.Accept(Listener, Server, From);
  });
  S.Connect(Client, Address, -1);
  Accepting.join();
  std::thread Drain([&] {
    std::vector<uint8_t> Buffer(DrainBufferSize);
    int N = 0;
    while (S.Receive(Server, Buffer.data(), DrainBufferSize, N) == 0 && N > 0) {
    }
  });
  const auto Data = Payload(Size);
  for (auto _ : State) {
    for (int Done = 0, N = 0; Done < Size; Done += N)
      if (S.Send(Client, Data.data() + Done, Size - Done, N) != 0 || N == 0) {
        State.SkipWithError("send failed");
        break;
      }
  }
  S.Shutdown(Client, SockShutdownSend);
  Drain.join();
  S.Close(Client);
  S.Close(Server);
  S.Close(Listener);
  State.SetBytesProcessed(int64_t(State.Iterations()) * Size);
}

const bool TcpRegistered = [] {
  for (const auto& [Name, Size] : {std::pair<const char*, int>{"TcpWrite/8KiB", 8 << 10},
                                   std::pair<const char*, int>{"TcpWrite/1MiB", 1 << 20}}) {
    const int S = Size;
    RegisterPair(
        Name, 0.9, "raw_socket", [S](TBenchState& State) { TransportWrites(State, S); },
        [S](TBenchState& State) { RawWrites(State, S); });
  }
  return true;
}();

} // namespace
} // namespace renovo
