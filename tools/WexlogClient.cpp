// tools/WexlogClient.cpp - the monitoring tool's client.
//
// Producers (any thread that traces) fill the ring under FAddEventLock; the
// one send thread drains it. For each message the thread takes:
//   WasActive := a packer exists and its probe succeeds
//   CanSend   := WasActive for a finish message, else IsMonitorActive (a
//                second probe, or a connect at most once per interval)
//   when CanSend: the startup message first if the link is new (and Msg is
//                 not the startup message itself), then Msg; a finish message
//                 then closes the link
// So every connection begins with the startup message, and on a live link
// every message but the finish message follows two probes. Any error other
// than a socket error counts as a failed connect and the message is
// discarded: nothing leaves the thread body, and monitoring goes on.
//
// Stopping: the thread is terminated and drains what is queued; when it has
// not ended within StopWaitTimeout, the client marks itself aborting (the
// thread then discards instead of sending) and aborts the connection until
// the thread ends, so that a send blocked on a stalled tool returns.
#include "tools/WexlogClient.h"

#include "net/NetConsts.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "tools/ToolsConsts.h"
#include "tools/ToolsInitPrivate.h"

#include <algorithm>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TSocketMessagePacker, TMessagePacker)
RENOVO_CLASS_IMPL(TEventSendThread, TThread)
RENOVO_CLASS_IMPL(TWexlog, TObject)

// ---------------------------------------------------------------------------
// Utility functions

int32_t WexlogProcessId() {
  return static_cast<int32_t>(ProcessServices().ProcessId());
}

String WexlogModuleFileName() {
  String Path;
  if (ProcessServices().ProgramFileName(Path) != 0)
    Path.clear();
  return Path;
}

uint32_t WexlogTickDiff(uint32_t Earlier, uint32_t Later) {
  return TickElapsed(Earlier, Later);
}

// ---------------------------------------------------------------------------
// TSocketMessagePacker

TSocketMessagePacker::TSocketMessagePacker()
    : FVioTcp(std::make_unique<TCRVioTcp>(String(), 0, ivIPv4)), FBuffer(InitialBufferSize) {}

TSocketMessagePacker::~TSocketMessagePacker() = default;

bool TSocketMessagePacker::Open() {
  if (FLastConnectFailed && WexlogTickDiff(FLastConnectTime, GetTickCount32()) < FReconnectTimeout)
    return false;
  if (IsActive())
    return true;
  if (FHost.empty())
    FHost = u"localhost";
  if (FPort == 0)
    FPort = DefaultPort;
  auto Failed = ScopeExit([this] { ConnectFailed(); });
  FVioTcp->SetHost(FHost);
  FVioTcp->SetPort(FPort);
  if (!FVioTcp->TryConnect())
    return false;
  // In whole seconds; below one second is one second, since 0 would mean no
  // time-out at all and a stalled tool would hold the send thread for good.
  FVioTcp->SetSendTimeout(FSendTimeout < 1000 ? 1 : static_cast<int>(FSendTimeout / 1000));
  Failed.Release();
  FLastConnectFailed = false;
  return true;
}

void TSocketMessagePacker::Close() {
  FVioTcp->Close();
}

bool TSocketMessagePacker::IsActive() {
  return FVioTcp->Connected();
}

bool TSocketMessagePacker::CheckActive() {
  if (!IsActive())
    return false;
  ClearBuffer();
  try {
    WriteInteger(WexlogMsgProbe);
    Flush();
  } catch (const SocketException&) {
    Close();
  }
  return IsActive();
}

void TSocketMessagePacker::CheckAndRealloc(int ACount) {
  int Free = static_cast<int>(FBuffer.size()) - FBufferOffset;
  if (Free < ACount && FBuffer.size() < size_t(MaxBufferSize)) {
    const int64_t Wanted =
        std::max<int64_t>(int64_t(FBufferOffset) + ACount, 2 * int64_t(FBuffer.size()));
    FBuffer.resize(static_cast<size_t>(std::min<int64_t>(Wanted, MaxBufferSize)));
    Free = static_cast<int>(FBuffer.size()) - FBufferOffset;
  }
  if (Free < ACount)
    Flush();
}

void TSocketMessagePacker::Flush() {
  const int Count = FBufferOffset;
  FBufferOffset = 0;
  if (Count == 0)
    return;
  if (FVioTcp->Write(FBuffer.data(), 0, Count) != Count) {
    if (FVioTcp->LastError().empty())
      throw SocketException(LoadResString(SSocketUnknownError), FVioTcp->LastErrorCode());
    throw SocketException(FVioTcp->LastError(), FVioTcp->LastErrorCode());
  }
}

bool TSocketMessagePacker::WriteMessage(const TMonitorMessage& Msg) {
  ClearBuffer();
  try {
    WriteInteger(Msg.MessageType);
    Msg.Write(*this);
    Flush();
    return true;
  } catch (const SocketException&) {
    Close();
    return false;
  }
}

void TSocketMessagePacker::ConnectFailed() {
  try {
    Close();
  } catch (...) {
    // The transport is given up either way; its close reports nothing useful.
  }
  FLastConnectFailed = true;
  FLastConnectTime = GetTickCount32();
}

void TSocketMessagePacker::AbortConnection() {
  FVioTcp->AbortSocket();
}

void TSocketMessagePacker::WriteByte(uint8_t Value) {
  CheckAndRealloc(1);
  FBuffer[size_t(FBufferOffset++)] = Value;
}

void TSocketMessagePacker::WriteInteger(int32_t Value) {
  CheckAndRealloc(4);
  const uint32_t V = static_cast<uint32_t>(Value);
  uint8_t* P = FBuffer.data() + FBufferOffset;
  P[0] = static_cast<uint8_t>(V >> 24);
  P[1] = static_cast<uint8_t>(V >> 16);
  P[2] = static_cast<uint8_t>(V >> 8);
  P[3] = static_cast<uint8_t>(V);
  FBufferOffset += 4;
}

void TSocketMessagePacker::WriteString(const String& Value) {
  const std::string Bytes = StringToUtf8(Value);
  WriteInteger(static_cast<int32_t>(Bytes.size()));
  // Piece by piece: a text longer than the free buffer goes out across
  // several flushes of one message.
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const size_t Left = Bytes.size() - Done;
    CheckAndRealloc(static_cast<int>(std::min<size_t>(Left, MaxBufferSize)));
    const size_t Piece = std::min(Left, FBuffer.size() - size_t(FBufferOffset));
    std::memcpy(FBuffer.data() + FBufferOffset, Bytes.data() + Done, Piece);
    FBufferOffset += static_cast<int>(Piece);
    Done += Piece;
  }
}

// ---------------------------------------------------------------------------
// TEventSendThread

TEventSendThread::TEventSendThread(TWexlog* Monitor) : FWexlog(Monitor) {
  Start();
}

TEventSendThread::~TEventSendThread() {
  // Deleted without its client's stop: wake Execute so that the join ends.
  Terminate();
}

void TEventSendThread::TerminatedSet() {
  FWexlog->FNewMesEvent.SetEvent();
}

void TEventSendThread::DoTerminate() {
  FConnectEvent.SetEvent();
  FEndEvent.SetEvent();
  TThread::DoTerminate();
}

void TEventSendThread::Execute() {
  TWexlog& W = *FWexlog;
  int Head = W.FCacheHead.load(std::memory_order_relaxed);
  while (!Terminated()) {
    W.FNewMesEvent.WaitFor(INFINITE);
    // What is queued is sent before Terminated is looked at again.
    while (Head != W.FCacheTail.load(std::memory_order_acquire)) {
      TEventMessage* Msg = W.FEventCache[size_t(Head)];
      W.HandleMessage(Msg, *this);
      W.FreeMessage(Msg);
      Head = Head == TWexlog::CacheSize - 1 ? 0 : Head + 1;
      W.FCacheHead.store(Head, std::memory_order_release);
    }
  }
}

// ---------------------------------------------------------------------------
// TWexlog

TWexlog::TWexlog() = default;

TWexlog::~TWexlog() {
  StopSendThread();
  int Head = FCacheHead.load(std::memory_order_acquire);
  const int Tail = FCacheTail.load(std::memory_order_acquire);
  for (; Head != Tail; Head = Head == CacheSize - 1 ? 0 : Head + 1)
    FreeMessage(FEventCache[size_t(Head)]);
}

void TWexlog::StopSendThread() {
  {
    std::lock_guard<TCriticalSection> Lock(FAddEventLock);
    FStopping = true;
  }
  if (!FSendThread)
    return;
  FSendThread->Terminate();
  if (FSendThread->EndEvent().WaitFor(StopWaitTimeout) != wrSignaled) {
    FAborting.store(true);
    // The thread may be connecting again as the first abort lands: repeat
    // until it has ended.
    do {
      std::lock_guard<std::mutex> Lock(FPackerLock);
      if (FPacker)
        FPacker->AbortConnection();
    } while (FSendThread->EndEvent().WaitFor(StopWaitTimeout / 10) != wrSignaled);
  }
  // Joined while the thread object is whole: the end of its run still calls
  // its virtual methods, which must not meet its destructor.
  FSendThread->WaitFor();
  FSendThread.reset();
}

void TWexlog::FreeMessage(TEventMessage* Msg) {
  // The only startup message that enters the ring is FStartupMessage.
  if (Msg->MessageType != WexlogMsgStartup)
    delete Msg;
}

void TWexlog::AddMessage(TEventMessage* Msg) {
  std::lock_guard<TCriticalSection> Lock(FAddEventLock);
  const int Tail = FCacheTail.load(std::memory_order_relaxed);
  const int Next = Tail == CacheSize - 1 ? 0 : Tail + 1;
  if (FStopping || Next == FCacheHead.load(std::memory_order_acquire)) {
    FreeMessage(Msg); // the ring is full: dropped
    return;
  }
  FEventCache[size_t(Tail)] = Msg;
  FCacheTail.store(Next, std::memory_order_release);
  FNewMesEvent.SetEvent();
  if (!FSendThread)
    FSendThread = std::make_unique<TEventSendThread>(this);
}

TStartupMessage* TWexlog::StartupMessage() {
  std::lock_guard<TCriticalSection> Lock(FAddEventLock);
  if (!FStartupMessage) {
    auto Msg = std::make_unique<TStartupMessage>();
    Msg->ProcessId = WexlogProcessId();
    Msg->EventType = WexlogEventStartup;
    Msg->Description = FormatRes(SWexlogStarted, {FCaption});
    Msg->ExeName = WexlogModuleFileName();
    FStartupMessage = std::move(Msg);
  }
  return FStartupMessage.get();
}

void TWexlog::Startup() {
  AddMessage(StartupMessage());
}

void TWexlog::Finish() {
  auto Msg = std::make_unique<TEventMessage>();
  Msg->ProcessId = WexlogProcessId();
  Msg->EventType = WexlogEventFinish;
  Msg->Description = FormatRes(SWexlogFinished, {Caption()});
  AddMessage(Msg.release());
}

void TWexlog::SendEventStart(TMonitorEvent& Event) {
  Event.EventID = static_cast<uint32_t>(FLastEventID.fetch_add(1) + 1);
  if (FSendProc) {
    FSendProc(Event, /*IsStart=*/true);
    return;
  }
  auto Msg = std::make_unique<TEventStartMessage>();
  Msg->ProcessId = WexlogProcessId();
  Msg->EventType = Event.EventType;
  Msg->Description = Event.Description;
  Msg->StartTime = GetTickCount32();
  Msg->EventID = static_cast<int32_t>(Event.EventID);
  Msg->ObjectID = Event.ObjectID;
  Msg->ObjectName = Event.ObjectName;
  Msg->ObjectType = Event.ObjectType;
  Msg->ObjectTypeName = Event.ObjectTypeName;
  Msg->ParentID = Event.ParentID;
  Msg->ParentName = Event.ParentName;
  Msg->ParentType = Event.ParentType;
  Msg->ParentTypeName = Event.ParentTypeName;
  Msg->SQL = Event.SQL;
  Msg->Params = Event.Params;
  Msg->CallStack = Event.CallStack;
  AddMessage(Msg.release());
}

void TWexlog::SendEventEnd(const TMonitorEvent& Event) {
  if (FSendProc) {
    FSendProc(Event, /*IsStart=*/false);
    return;
  }
  auto Msg = std::make_unique<TEventEndMessage>();
  Msg->ProcessId = WexlogProcessId();
  Msg->EventType = Event.EventType;
  Msg->Description = Event.Description;
  Msg->EndTime = GetTickCount32();
  Msg->EventID = Event.EventID != 0 ? static_cast<int32_t>(Event.EventID) : FLastEventID.load();
  Msg->Failed = Event.Failed ? 1 : 0;
  Msg->ErrorText = Event.ErrorText;
  Msg->Params = Event.Params;
  Msg->RowsAffected = Event.RowsAffected;
  AddMessage(Msg.release());
}

void TWexlog::SendEvent(TMonitorEvent& Event) {
  SendEventStart(Event);
  SendEventEnd(Event);
}

bool TWexlog::IsMonitorActive() {
  if (FPacker && FPacker->CheckActive())
    return true;
  if (!FPacker) {
    std::lock_guard<std::mutex> Lock(FPackerLock);
    FPacker = std::make_unique<TSocketMessagePacker>();
  }
  {
    std::lock_guard<TCriticalSection> Lock(FAddEventLock);
    FPacker->SetHost(FHost);
    FPacker->SetPort(FPort);
    FPacker->SetReconnectTimeout(FReconnectTimeout);
    FPacker->SetSendTimeout(FSendTimeout);
  }
  return FPacker->Open();
}

void TWexlog::HandleMessage(TEventMessage* Msg, TEventSendThread& Thread) {
  bool Sent = false;
  if (!FAborting.load()) {
    try {
      const bool WasActive = FPacker && FPacker->CheckActive();
      const bool CanSend = Msg->EventType == WexlogEventFinish ? WasActive : IsMonitorActive();
      Thread.ConnectEvent().SetEvent();
      if (CanSend) {
        if (!WasActive && Msg->EventType != WexlogEventStartup)
          FPacker->WriteMessage(*StartupMessage());
        Sent = FPacker->WriteMessage(*Msg);
        if (Msg->EventType == WexlogEventFinish)
          FPacker->Close();
      }
    } catch (...) {
      // Not a socket error (a resolver or tuning failure, no memory): taken
      // as a failed connect, so the interval applies and the message is lost.
      Thread.ConnectEvent().SetEvent();
      Sent = false;
      if (FPacker)
        FPacker->ConnectFailed();
    }
  }
  if (FOnMessageHandled) {
    try {
      FOnMessageHandled(*Msg, Sent);
    } catch (...) {
      // An observer cannot stop the thread.
    }
  }
}

// ---------------------------------------------------------------------------
// The process-wide client

static std::mutex WexlogLock; // guards the creation and the freeing
static std::atomic<TWexlog*> WexlogInstance{nullptr};

TWexlog* GetWexlog() {
  if (TWexlog* W = WexlogInstance.load(std::memory_order_acquire))
    return W;
  std::lock_guard<std::mutex> Lock(WexlogLock);
  TWexlog* W = WexlogInstance.load(std::memory_order_relaxed);
  if (W == nullptr) {
    W = new TWexlog();
    WexlogInstance.store(W, std::memory_order_release);
  }
  return W;
}

void FreeWexlog() {
  TWexlog* W;
  {
    std::lock_guard<std::mutex> Lock(WexlogLock);
    W = WexlogInstance.exchange(nullptr);
  }
  delete W;
}

} // namespace renovo
