// tests/tools/WexlogTestSupport.cpp - the receiving side of the monitoring
// tool's protocol for the tests.
#include "WexlogTestSupport.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <chrono>

namespace renovo {

static constexpr auto WaitLimit = std::chrono::seconds(60);

// ---------------------------------------------------------------------------
// TTestUnPacker

TTestUnPacker::TTestUnPacker(const std::vector<uint8_t>& Bytes) {
  FSource = [this, &Bytes](uint8_t* Buffer, int Count) {
    if (Bytes.size() - FPos < size_t(Count))
      return false;
    std::copy_n(Bytes.begin() + std::ptrdiff_t(FPos), Count, Buffer);
    FPos += size_t(Count);
    return true;
  };
}

void TTestUnPacker::Fill(uint8_t* Buffer, int Count) {
  if (Count > 0 && !FSource(Buffer, Count))
    throw EReadError(String(u"the message ends early"));
}

void TTestUnPacker::ReadByte(uint8_t& Value) {
  Fill(&Value, 1);
}

void TTestUnPacker::ReadInteger(int32_t& Value) {
  uint32_t V = 0;
  ReadCardinal(V);
  Value = static_cast<int32_t>(V);
}

void TTestUnPacker::ReadCardinal(uint32_t& Value) {
  uint8_t B[4];
  Fill(B, 4);
  Value = uint32_t(B[0]) << 24 | uint32_t(B[1]) << 16 | uint32_t(B[2]) << 8 | B[3];
}

void TTestUnPacker::ReadString(String& Value) {
  int32_t Count = 0;
  ReadInteger(Count);
  if (Count < 0)
    throw EReadError(String(u"negative string length"));
  std::string Bytes(size_t(Count), '\0');
  Fill(reinterpret_cast<uint8_t*>(Bytes.data()), Count);
  Value = Utf8ToString(Bytes);
}

std::unique_ptr<TMonitorMessage> ReadMessageBody(TMessageUnPacker& UnPacker, int32_t Type) {
  std::unique_ptr<TMonitorMessage> Msg;
  switch (Type) {
  case WexlogMsgProbe:
    return nullptr;
  case WexlogMsgEvent:
    Msg = std::make_unique<TEventMessage>();
    break;
  case WexlogMsgStartup:
    Msg = std::make_unique<TStartupMessage>();
    break;
  case WexlogMsgEventStart:
    Msg = std::make_unique<TEventStartMessage>();
    break;
  case WexlogMsgEventEnd:
    Msg = std::make_unique<TEventEndMessage>();
    break;
  default:
    throw EReadError(Format(u"unknown message type %d", {Type}));
  }
  Msg->Read(UnPacker);
  return Msg;
}

// ---------------------------------------------------------------------------
// TWexlogReceiver

TWexlogReceiver::TWexlogReceiver(bool Stalled) : FStalled(Stalled) {
  Listen();
}

TWexlogReceiver::~TWexlogReceiver() {
  Stop();
}

void TWexlogReceiver::Listen() {
  FStopping = false;
  FListener = std::make_unique<TCRVioTcp>();
  FListener->SetBindAddress(u"127.0.0.1");
  FListener->SetPort(FPort);
  FListener->Bind();
  FListener->Listen(16);
  FPort = FListener->GetLocalPort();
  FThread = std::thread([this] { RunGuarded([this] { Serve(); }); });
}

void TWexlogReceiver::Restart() {
  Listen();
}

void TWexlogReceiver::Stop() {
  if (!FThread.joinable())
    return;
  FStopping = true;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    if (FConn)
      FConn->AbortSocket();
  }
  // Ends a pending accept, past the socket seam a test may have installed.
  TSocketServices Raw;
  TSocketHandle Sd = InvalidSocketHandle;
  if (Raw.Create(SockFamilyInet, Sd) == 0) {
    TSockAddress To;
    To.Address[0] = 127;
    To.Address[3] = 1;
    To.Port = uint16_t(FPort);
    Raw.Connect(Sd, To, -1);
  }
  FThread.join();
  if (Sd != InvalidSocketHandle)
    Raw.Close(Sd);
  FListener.reset();
  FStalledConns.clear();
}

void TWexlogReceiver::Serve() {
  for (;;) {
    TSocketHandle Sd = InvalidSocketHandle;
    TSockAddress From;
    FListener->Accept(Sd, From);
    std::unique_ptr<TCRVioTcp> Conn = FListener->CreateNew(Sd, From);
    int Connection;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FStopping)
        return;
      Connection = ++FConnections;
      if (FStalled) {
        FStalledConns.push_back(std::move(Conn));
        continue;
      }
      FConn = Conn.get();
    }
    Decode(*Conn, Connection);
    std::lock_guard<std::mutex> Lock(FLock);
    FConn = nullptr;
  }
}

void TWexlogReceiver::Decode(TCRVioTcp& Conn, int Connection) {
  TTestUnPacker UnPacker(
      [&Conn](uint8_t* Buffer, int Count) { return ReadExactly(Conn, Buffer, Count) == Count; });
  try {
    for (;;) {
      int32_t Type = 0;
      UnPacker.ReadInteger(Type);
      std::shared_ptr<TMonitorMessage> Msg = ReadMessageBody(UnPacker, Type);
      Add({Connection, Type, std::move(Msg)});
    }
  } catch (const EReadError&) {
    if (!FStopping)
      Add({Connection, ClosedType, nullptr});
  } catch (const SocketException&) {
    if (!FStopping)
      Add({Connection, ClosedType, nullptr});
  }
}

void TWexlogReceiver::Add(TReceivedItem Item) {
  std::lock_guard<std::mutex> Lock(FLock);
  FItems.push_back(std::move(Item));
  FChanged.notify_all();
}

bool TWexlogReceiver::WaitUntil(
    const std::function<bool(const std::vector<TReceivedItem>&)>& Pred) {
  std::unique_lock<std::mutex> Lock(FLock);
  return FChanged.wait_for(Lock, WaitLimit, [&] { return Pred(FItems); });
}

bool TWexlogReceiver::WaitForCount(size_t Count) {
  return WaitUntil(
      [Count](const std::vector<TReceivedItem>& Items) { return Items.size() >= Count; });
}

std::vector<TReceivedItem> TWexlogReceiver::Items() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FItems;
}

std::vector<int32_t> TWexlogReceiver::Types() {
  std::lock_guard<std::mutex> Lock(FLock);
  std::vector<int32_t> Types;
  for (const TReceivedItem& Item : FItems)
    Types.push_back(Item.Type);
  return Types;
}

// ---------------------------------------------------------------------------
// THandledLog

TWexlogHandledEvent THandledLog::Handler() {
  return [this](const TEventMessage& Msg, bool Sent) {
    std::unique_lock<std::mutex> Lock(FLock);
    if (FHold && !FHeld) {
      FHeld = true;
      FChanged.notify_all();
      FChanged.wait(Lock, [this] { return FReleased; });
    }
    FItems.push_back({Msg.MessageType, Msg.EventType, Sent});
    FChanged.notify_all();
  };
}

bool THandledLog::WaitForCount(size_t Count) {
  std::unique_lock<std::mutex> Lock(FLock);
  return FChanged.wait_for(Lock, WaitLimit, [&] { return FItems.size() >= Count; });
}

std::vector<THandledLog::TItem> THandledLog::Items() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FItems;
}

size_t THandledLog::Count() {
  std::lock_guard<std::mutex> Lock(FLock);
  return FItems.size();
}

bool THandledLog::WaitHeld() {
  std::unique_lock<std::mutex> Lock(FLock);
  return FChanged.wait_for(Lock, WaitLimit, [this] { return FHeld; });
}

void THandledLog::Release() {
  std::lock_guard<std::mutex> Lock(FLock);
  FReleased = true;
  FChanged.notify_all();
}

// ---------------------------------------------------------------------------
// TWexlogSockets

int TWexlogSockets::Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses) {
  if (Host != FaultHost)
    return TSocketServices::Resolve(Host, Family, Addresses);
  ++FResolves;
  switch (FFault.load()) {
  case fResolveFails:
    return SockErrHostNotFound;
  case fResolveRaises:
    throw EOutOfMemory(String(u"no memory for the resolver"));
  default:
    return TSocketServices::Resolve(u"127.0.0.1", Family, Addresses);
  }
}

int TWexlogSockets::Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) {
  if (Address.Port == FTargetPort) {
    ++FConnects;
    FClientSd = Sd;
  }
  return TSocketServices::Connect(Sd, Address, TimeoutMs);
}

int TWexlogSockets::SetOption(TSocketHandle Sd, int Level, int Name, int32_t Value) {
  if (Level == SockLevelSocket && Name == SockOptSendTimeout)
    FLastSendTimeout = Value;
  if (FFault.load() == fTuningFails && Sd == FClientSd.load() && Level == SockLevelSocket &&
      Name == SockOptReceiveTimeout)
    return SockErrInvalidArgument;
  return TSocketServices::SetOption(Sd, Level, Name, Value);
}

// ---------------------------------------------------------------------------
// Expected bytes

void PutInt(std::vector<uint8_t>& Out, uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out.push_back(static_cast<uint8_t>(Value >> Shift));
}

void PutStr(std::vector<uint8_t>& Out, std::string_view Utf8) {
  PutInt(Out, static_cast<uint32_t>(Utf8.size()));
  Out.insert(Out.end(), Utf8.begin(), Utf8.end());
}

} // namespace renovo
