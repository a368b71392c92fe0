// tests/net/NetTestSupport.cpp - loopback listeners and helpers for the
// transport tests.
#include "NetTestSupport.h"

#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

namespace renovo {

TLoopbackListener::TLoopbackListener(int Backlog) {
  FVio.SetBindAddress(u"127.0.0.1");
  FVio.Bind();
  FVio.Listen(Backlog);
}

std::unique_ptr<TCRVioTcp> TLoopbackListener::Accept() {
  TSocketHandle Sd = InvalidSocketHandle;
  TSockAddress From;
  FVio.Accept(Sd, From);
  return FVio.CreateNew(Sd, From);
}

TOneShotServer::TOneShotServer(THandler Handler) {
  FThread = std::thread([this, Handler = std::move(Handler)] {
    RunGuarded([&] {
      auto Conn = FListener.Accept();
      FAccepted = true;
      Handler(*Conn);
    });
  });
}

TOneShotServer::~TOneShotServer() {
  if (!FAccepted.load()) {
    TCRVioTcp Vio(u"127.0.0.1", Port(), ivIPv4);
    Vio.TryConnect();
  }
  FThread.join();
}

std::unique_ptr<TCRVioTcp> TLoopbackListener::Connect(TCRVioTcp& Client) {
  std::unique_ptr<TCRVioTcp> Server;
  std::thread Accepting([&] { RunGuarded([&] { Server = Accept(); }); });
  auto Join = ScopeExit([&] {
    if (!Client.Connected()) {
      // The connect failed: one that succeeds ends the accept.
      TCRVioTcp Other(u"127.0.0.1", Port(), ivIPv4);
      Other.TryConnect();
    }
    Accepting.join();
  });
  Client.Connect();
  return Server;
}

std::vector<uint8_t> TestBytes(size_t Count) {
  std::vector<uint8_t> Data(Count);
  for (size_t I = 0; I < Count; ++I)
    Data[I] = static_cast<uint8_t>(I * 31 + I / 977);
  return Data;
}

int ReadExactly(TCRVio& Vio, uint8_t* Buffer, int Count) {
  int Done = 0;
  while (Done < Count) {
    const int N = Vio.Read(Buffer, Done, Count - Done);
    if (N <= 0)
      break;
    Done += N;
  }
  return Done;
}

int UnusedPort() {
  TLoopbackListener Listener;
  return Listener.Port();
}

void RunGuarded(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& E) {
    ADD_FAILURE() << "exception on a helper thread: " << E.what();
  }
}

} // namespace renovo
