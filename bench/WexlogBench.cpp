// bench/WexlogBench.cpp - the monitoring tool's client: 100,000 start/end
// event pairs queued by one thread and delivered by the client's send thread
// to a loopback receiver, against one thread writing the same bytes straight
// to a loopback socket in the same writes (two probes, then the message).
// Both sides queue or write 200 pairs, then wait until the receiver has them,
// so the client's ring never drops one. Goal: at least 0.5.
#include "BenchRatio.h"

#include "platform/Sockets.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "tools/ToolsConsts.h"
#include "tools/WexlogClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace renovo {
namespace {

constexpr int Pairs = 100000;
constexpr int Batch = 200; // pairs; 400 messages fit the ring of 1000
constexpr auto WaitLimit = std::chrono::seconds(30);

// Counts the bytes arriving on the one connection it accepts.
class TCountingReceiver {
public:
  TCountingReceiver() {
    TSocketServices& S = SocketServices();
    TSockAddress Address;
    Address.Address[0] = 127;
    Address.Address[3] = 1;
    S.Create(SockFamilyInet, FListener);
    S.Bind(FListener, Address);
    S.Listen(FListener, 1);
    S.LocalAddress(FListener, Address);
    FPort = Address.Port;
    FThread = std::thread([this] { Run(); });
  }
  ~TCountingReceiver() {
    FThread.join();
    SocketServices().Close(FListener);
  }
  TCountingReceiver(const TCountingReceiver&) = delete;
  TCountingReceiver& operator=(const TCountingReceiver&) = delete;

  int Port() const { return FPort; }
  // Waits until Total bytes have arrived in all; false when more came, the
  // connection ended first, or nothing moved for WaitLimit.
  bool WaitFor(int64_t Total) {
    std::unique_lock<std::mutex> Lock(FLock);
    FTarget = Total;
    FChanged.wait_for(Lock, WaitLimit, [&] { return FBytes >= Total || FEnded; });
    return FBytes == Total;
  }

private:
  void Run() {
    TSocketServices& S = SocketServices();
    TSocketHandle Conn;
    TSockAddress From;
    if (S.Accept(FListener, Conn, From) == 0) {
      std::vector<uint8_t> Buffer(1 << 16);
      int N = 0;
      while (S.Receive(Conn, Buffer.data(), int(Buffer.size()), N) == 0 && N > 0) {
        std::lock_guard<std::mutex> Lock(FLock);
        FBytes += N;
        if (FBytes >= FTarget)
          FChanged.notify_all();
      }
      S.Close(Conn);
    }
    std::lock_guard<std::mutex> Lock(FLock);
    FEnded = true;
    FChanged.notify_all();
  }

  TSocketHandle FListener = InvalidSocketHandle;
  int FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  int64_t FBytes = 0;
  int64_t FTarget = 0;
  bool FEnded = false;
};

// The protocol's encoding into memory, for the baseline's bytes.
class TMemoryPacker : public TMessagePacker {
public:
  void WriteByte(uint8_t Value) override { Bytes.push_back(Value); }
  void WriteInteger(int32_t Value) override {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
      Bytes.push_back(static_cast<uint8_t>(uint32_t(Value) >> Shift));
  }
  void WriteString(const String& Value) override {
    const std::string Utf8 = StringToUtf8(Value);
    WriteInteger(int32_t(Utf8.size()));
    Bytes.insert(Bytes.end(), Utf8.begin(), Utf8.end());
  }
  std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> Encode(const TMonitorMessage& Msg) {
  TMemoryPacker P;
  P.WriteInteger(Msg.MessageType);
  Msg.Write(P);
  return P.Bytes;
}

// What the SQL monitor hands over for an execute.
TMonitorEvent SampleEvent() {
  TMonitorEvent E;
  E.EventType = 10;
  E.ObjectID = 0x1234ABCD;
  E.ObjectName = u"UniQuery1";
  E.ObjectType = 4;
  E.ObjectTypeName = u"TUniQuery";
  E.ParentID = 0x5678;
  E.ParentName = u"UniConnection1";
  E.ParentType = 1;
  E.ParentTypeName = u"TUniConnection";
  E.SQL = u"SELECT id, name, price FROM products WHERE category = :cat AND price < :limit";
  E.Description =
      u"SQL Execute: " + E.SQL + u"\r\n:cat(String[5],IN)='tools' \r\n:limit(Integer,IN)=100";
  E.Params = {{u"cat", u"String[5]", u"IN", u"'tools'"}, {u"limit", u"Integer", u"IN", u"100"}};
  E.RowsAffected = 3;
  return E;
}

// The bytes the client sends for one pair, the probes apart.
struct TPairBytes {
  std::vector<uint8_t> Start, End;
};

TPairBytes PairBytes() {
  const TMonitorEvent E = SampleEvent();
  TEventStartMessage S;
  S.ProcessId = WexlogProcessId();
  S.EventType = E.EventType;
  S.Description = E.Description;
  S.EventID = 1;
  S.ObjectID = E.ObjectID;
  S.ObjectName = E.ObjectName;
  S.ObjectType = E.ObjectType;
  S.ObjectTypeName = E.ObjectTypeName;
  S.ParentID = E.ParentID;
  S.ParentName = E.ParentName;
  S.ParentType = E.ParentType;
  S.ParentTypeName = E.ParentTypeName;
  S.SQL = E.SQL;
  S.Params = E.Params;
  TEventEndMessage End;
  End.ProcessId = S.ProcessId;
  End.EventType = E.EventType;
  End.Description = E.Description;
  End.EventID = 1;
  End.Params = E.Params;
  End.RowsAffected = E.RowsAffected;
  return {Encode(S), Encode(End)};
}

const uint8_t Probe[4] = {0, 0, 0, 6};
const int64_t ProbeBytes = 2 * int64_t(sizeof Probe);

void ClientPairs(TBenchState& State) {
  const TPairBytes Bytes = PairBytes();
  const int64_t PerPair = 2 * ProbeBytes + int64_t(Bytes.Start.size() + Bytes.End.size());
  TStartupMessage Startup;
  Startup.ProcessId = WexlogProcessId();
  Startup.Description = FormatRes(SWexlogStarted, {String(u"Tallis")});
  Startup.ExeName = WexlogModuleFileName();
  int64_t Expected = int64_t(Encode(Startup).size());

  TCountingReceiver Receiver;
  {
    TWexlog W;
    W.SetCaption(u"Tallis");
    W.SetHost(u"127.0.0.1");
    W.SetPort(Receiver.Port());
    W.Startup();
    if (!Receiver.WaitFor(Expected)) {
      State.SkipWithError("the startup message did not arrive");
      return;
    }
    TMonitorEvent E = SampleEvent();
    for (auto _ : State) {
      for (int Done = 0; Done < Pairs; Done += Batch) {
        for (int I = 0; I < Batch; ++I)
          W.SendEvent(E);
        Expected += Batch * PerPair;
        if (!Receiver.WaitFor(Expected)) {
          State.SkipWithError("the client's bytes differ from the baseline's");
          return;
        }
      }
    }
  }
  State.SetItemsProcessed(State.Iterations() * Pairs);
}

void RawPairs(TBenchState& State) {
  const TPairBytes Bytes = PairBytes();
  const int64_t PerPair = 2 * ProbeBytes + int64_t(Bytes.Start.size() + Bytes.End.size());
  TCountingReceiver Receiver;
  TSocketServices& S = SocketServices();
  TSocketHandle Client;
  TSockAddress Address;
  Address.Address[0] = 127;
  Address.Address[3] = 1;
  Address.Port = uint16_t(Receiver.Port());
  S.Create(SockFamilyInet, Client);
  S.SetOption(Client, SockLevelTcp, SockOptTcpNoDelay, 1);
  S.Connect(Client, Address, -1);
  auto CloseClient = ScopeExit([&] {
    S.Shutdown(Client, SockShutdownSend);
    S.Close(Client);
  });
  const auto Write = [&](const uint8_t* Data, int Size) {
    for (int Done = 0, N = 0; Done < Size; Done += N)
      if (S.Send(Client, Data + Done, Size - Done, N) != 0 || N == 0)
        return false;
    return true;
  };
  const auto WriteMessage = [&](const std::vector<uint8_t>& Msg) {
    return Write(Probe, 4) && Write(Probe, 4) && Write(Msg.data(), int(Msg.size()));
  };
  int64_t Expected = 0;
  for (auto _ : State) {
    for (int Done = 0; Done < Pairs; Done += Batch) {
      for (int I = 0; I < Batch; ++I)
        if (!WriteMessage(Bytes.Start) || !WriteMessage(Bytes.End)) {
          State.SkipWithError("send failed");
          return;
        }
      Expected += Batch * PerPair;
      if (!Receiver.WaitFor(Expected)) {
        State.SkipWithError("the receiver fell short");
        return;
      }
    }
  }
  State.SetItemsProcessed(State.Iterations() * Pairs);
}

const bool WexlogRegistered = [] {
  RegisterPair("Wexlog/100k event pairs", 0.5, "raw_socket", ClientPairs, RawPairs);
  return true;
}();

} // namespace
} // namespace renovo
