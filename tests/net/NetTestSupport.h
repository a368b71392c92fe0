// tests/net/NetTestSupport.h - loopback listeners and helpers for the
// transport tests.
#pragma once

#include "net/CRVioTcp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace renovo {

// A TCP listener on 127.0.0.1 at a port the system picks.
class TLoopbackListener {
public:
  explicit TLoopbackListener(int Backlog = 16);
  int Port() { return FVio.GetLocalPort(); }
  // Waits for the next connection.
  std::unique_ptr<TCRVioTcp> Accept();
  // Connects Client to this listener and returns the accepted end.
  std::unique_ptr<TCRVioTcp> Connect(TCRVioTcp& Client);
  TCRVioTcp& Vio() { return FVio; }

private:
  TCRVioTcp FVio;
};

// Serves one connection on a thread of its own: accepts it on a loopback
// listener and runs Handler on it. The destructor waits for the handler; when
// no client came, it connects once itself so that the accept ends.
class TOneShotServer {
public:
  using THandler = std::function<void(TCRVioTcp& Conn)>;
  explicit TOneShotServer(THandler Handler);
  ~TOneShotServer();
  TOneShotServer(const TOneShotServer&) = delete;
  TOneShotServer& operator=(const TOneShotServer&) = delete;
  int Port() { return FListener.Port(); }

private:
  TLoopbackListener FListener;
  std::atomic<bool> FAccepted{false};
  std::thread FThread;
};

// Installs Services for one scope and restores the previous ones.
class TSocketServicesScope {
public:
  explicit TSocketServicesScope(TSocketServices* Services)
      : FPrevious(SetSocketServices(Services)) {}
  ~TSocketServicesScope() { SetSocketServices(FPrevious); }
  TSocketServicesScope(const TSocketServicesScope&) = delete;
  TSocketServicesScope& operator=(const TSocketServicesScope&) = delete;

private:
  TSocketServices* FPrevious;
};

// Count bytes of a fixed pattern.
std::vector<uint8_t> TestBytes(size_t Count);
// Reads until Count bytes arrived or a read gives nothing; returns the bytes read.
int ReadExactly(TCRVio& Vio, uint8_t* Buffer, int Count);
// A loopback port nothing listens on (bound once, then released).
int UnusedPort();
// Runs Body on a helper thread, turning an escaping exception into a test failure.
void RunGuarded(const std::function<void()>& Body);

} // namespace renovo
