// tests/tools/WexlogTestSupport.h - the receiving side of the monitoring
// tool's protocol for the tests: an unpacker, a loopback receiver that decodes
// the stream, a log of what the client's send thread handled, and a socket
// seam that counts connects and injects faults.
#pragma once

#include "tools/WexlogClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/NetTestSupport.h"

namespace renovo {

// Reads the protocol's encoding from a byte source: Integers big-endian,
// strings as a byte count and UTF-8. Source fills exactly Count bytes or
// returns false; the unpacker then raises EReadError.
class TTestUnPacker : public TMessageUnPacker {
public:
  using TSource = std::function<bool(uint8_t* Buffer, int Count)>;
  explicit TTestUnPacker(TSource Source) : FSource(std::move(Source)) {}
  // Reads Bytes from the start.
  explicit TTestUnPacker(const std::vector<uint8_t>& Bytes);

  void ReadByte(uint8_t& Value) override;
  void ReadInteger(int32_t& Value) override;
  void ReadCardinal(uint32_t& Value) override;
  void ReadString(String& Value) override;
  // Bytes read so far from a byte vector.
  size_t Position() const { return FPos; }

private:
  void Fill(uint8_t* Buffer, int Count);
  TSource FSource;
  size_t FPos = 0; // for the byte-vector source
};

// Reads one message of Type (its type Integer already read): nullptr for the
// probe. Raises EReadError for an unknown type.
std::unique_ptr<TMonitorMessage> ReadMessageBody(TMessageUnPacker& UnPacker, int32_t Type);

// One decoded item of the stream.
struct TReceivedItem {
  int Connection = 0;                   // 1 for the first connection accepted
  int32_t Type = 0;                     // the message type; 6 the probe; ClosedType the end
  std::shared_ptr<TMonitorMessage> Msg; // nullptr for the probe and the end
};

// A listener on 127.0.0.1 that accepts one connection after another on its
// own thread and decodes each stream. Stalled, it accepts and never reads.
class TWexlogReceiver {
public:
  static constexpr int32_t ClosedType = -1; // the client closed the connection

  explicit TWexlogReceiver(bool Stalled = false);
  ~TWexlogReceiver();
  TWexlogReceiver(const TWexlogReceiver&) = delete;
  TWexlogReceiver& operator=(const TWexlogReceiver&) = delete;

  int Port() const { return FPort; }
  // Closes the connection and stops listening.
  void Stop();
  // Listens again on the same port.
  void Restart();

  // Waits (60 s at most) until Pred holds over the items received; false when
  // it did not.
  bool WaitUntil(const std::function<bool(const std::vector<TReceivedItem>&)>& Pred);
  bool WaitForCount(size_t Count);
  std::vector<TReceivedItem> Items();
  // The types received, in order.
  std::vector<int32_t> Types();

private:
  void Listen();
  void Serve();
  void Decode(TCRVioTcp& Conn, int Connection);
  void Add(TReceivedItem Item);

  bool FStalled;
  int FPort = 0;
  std::unique_ptr<TCRVioTcp> FListener;
  std::thread FThread;
  std::atomic<bool> FStopping{false};
  std::mutex FLock; // guards what follows
  std::condition_variable FChanged;
  std::vector<TReceivedItem> FItems;
  TCRVioTcp* FConn = nullptr; // the connection being served, owned by Serve
  std::vector<std::unique_ptr<TCRVioTcp>> FStalledConns;
  int FConnections = 0;
};

// What the client's send thread handled: each message's type and event type
// and whether it was sent. Armed with Hold, the handler blocks on the first
// message until Release.
class THandledLog {
public:
  struct TItem {
    int32_t Type;
    int32_t EventType;
    bool Sent;
  };
  TWexlogHandledEvent Handler();
  // Waits (60 s at most) for Count messages in all.
  bool WaitForCount(size_t Count);
  std::vector<TItem> Items();
  size_t Count();

  void Hold() { FHold = true; }
  // Waits until the held message has entered the handler.
  bool WaitHeld();
  void Release();

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TItem> FItems;
  bool FHold = false;
  bool FHeld = false;
  bool FReleased = false;
};

// The system's sockets, with connects to TargetPort counted, the send
// time-outs that are set recorded, and faults on request.
class TWexlogSockets : public TSocketServices {
public:
  enum TFault { fNone, fResolveFails, fResolveRaises, fTuningFails };
  // The host the faults apply to; it resolves to 127.0.0.1 without a fault.
  static constexpr const char16_t* FaultHost = u"wexlog.test";

  explicit TWexlogSockets(int TargetPort) : FTargetPort(TargetPort) {}

  void SetFault(TFault Value) { FFault = Value; }
  int Connects() const { return FConnects.load(); }
  int Resolves() const { return FResolves.load(); }
  // The last send time-out set on any socket, in milliseconds; -1 when none.
  int LastSendTimeout() const { return FLastSendTimeout.load(); }

  int Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses) override;
  int Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) override;
  int SetOption(TSocketHandle Sd, int Level, int Name, int32_t Value) override;

private:
  int FTargetPort;
  std::atomic<TFault> FFault{fNone};
  std::atomic<int> FConnects{0};
  std::atomic<int> FResolves{0};
  std::atomic<int> FLastSendTimeout{-1};
  std::atomic<TSocketHandle> FClientSd{InvalidSocketHandle}; // the last one connected to TargetPort
};

// Bytes of the protocol's encoding, for expected streams: an Integer, a
// string given as UTF-8 (its byte count first), raw bytes.
void PutInt(std::vector<uint8_t>& Out, uint32_t Value);
void PutStr(std::vector<uint8_t>& Out, std::string_view Utf8);

} // namespace renovo
