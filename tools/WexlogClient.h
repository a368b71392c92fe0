// tools/WexlogClient.h - the process-wide client of the monitoring tool
// Wexlog: a ring of messages that traced operations fill without waiting, and
// one background thread that sends them over one TCP connection.
#pragma once

#include "net/CRVioTcp.h"
#include "rtl/SyncObjs.h"
#include "rtl/Threads.h"
#include "tools/WexlogMessages.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

// Writes messages to the tool through a TCP transport, buffered: Integers
// big-endian, strings as their UTF-8 byte count and bytes. Used by the send
// thread alone, except AbortConnection.
class TSocketMessagePacker : public TMessagePacker {
  RENOVO_CLASS(TSocketMessagePacker)
public:
  static constexpr int InitialBufferSize = 1024;
  static constexpr int MaxBufferSize = 32768;
  static constexpr int DefaultPort = 1000;
  static constexpr uint32_t DefaultReconnectTimeout = 5000; // milliseconds
  static constexpr uint32_t DefaultSendTimeout = 1000;      // milliseconds

  TSocketMessagePacker();
  ~TSocketMessagePacker() override;
  TSocketMessagePacker(const TSocketMessagePacker&) = delete;
  TSocketMessagePacker& operator=(const TSocketMessagePacker&) = delete;

  // Connects, unless the last attempt failed less than ReconnectTimeout
  // milliseconds ago (then false at once). An empty Host becomes "localhost"
  // and Port 0 becomes 1000. A failure, and an exception of the attempt
  // (which passes on), closes the transport and starts a new interval.
  bool Open();
  void Close();
  bool IsActive();
  // Sends the probe; a socket error closes the transport. Whether the link
  // is still connected.
  bool CheckActive();
  void ClearBuffer() { FBufferOffset = 0; }
  // Makes room for ACount bytes: grows the buffer up to MaxBufferSize, then
  // flushes when that is still not enough.
  void CheckAndRealloc(int ACount);
  // Writes the filled bytes; raises SocketException on a short write.
  void Flush();
  // Writes Msg's type and body and flushes. A socket error closes the
  // transport and is swallowed: the message is lost. Whether it was written.
  bool WriteMessage(const TMonitorMessage& Msg);
  // Counts as a failed connect: closes the transport and starts a new
  // reconnect interval.
  void ConnectFailed();
  // From any thread: closes the transport so that a send blocked on it
  // returns.
  void AbortConnection();

  void WriteByte(uint8_t Value) override;
  void WriteInteger(int32_t Value) override;
  void WriteString(const String& Value) override;

  const String& Host() const { return FHost; }
  void SetHost(const String& Value) { FHost = Value; }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  uint32_t ReconnectTimeout() const { return FReconnectTimeout; }
  void SetReconnectTimeout(uint32_t Value) { FReconnectTimeout = Value; }
  uint32_t SendTimeout() const { return FSendTimeout; }
  void SetSendTimeout(uint32_t Value) { FSendTimeout = Value; }

private:
  String FHost;
  int32_t FPort = 0;
  uint32_t FReconnectTimeout = DefaultReconnectTimeout;
  uint32_t FSendTimeout = DefaultSendTimeout;
  std::unique_ptr<TCRVioTcp> FVioTcp;
  uint32_t FLastConnectTime = 0;
  bool FLastConnectFailed = false;
  std::vector<uint8_t> FBuffer;
  int FBufferOffset = 0;
};

// A trace event as the SQL monitor hands it to the client.
struct TMonitorEvent {
  uint32_t EventID = 0;
  int32_t EventType = 0;
  int32_t ObjectID = 0;
  String ObjectName;
  int32_t ObjectType = 0;
  String ObjectTypeName;
  int32_t ParentID = 0;
  String ParentName;
  int32_t ParentType = 0;
  String ParentTypeName;
  String Description;
  String SQL;
  TMsgSQLParams Params;
  bool Failed = false;
  String ErrorText;
  int32_t RowsAffected = 0;
  std::vector<String> CallStack;
};

class TWexlog;

// The thread that drains the client's ring into the connection. Runs from its
// construction; owned by its client.
class TEventSendThread final : public TThread {
  RENOVO_CLASS(TEventSendThread)
public:
  explicit TEventSendThread(TWexlog* Monitor);
  ~TEventSendThread() override;

  // Set after the first connection decision and when the thread ends.
  TEvent& ConnectEvent() { return FConnectEvent; }
  // Set when the thread ends, also when it was stopped before its body ran.
  TEvent& EndEvent() { return FEndEvent; }

protected:
  void Execute() override;
  // Wakes the thread so that it sees Terminated.
  void TerminatedSet() override;
  // Sets the connect and end events: the thread's end, whether or not
  // Execute ran.
  void DoTerminate() override;

private:
  TWexlog* FWexlog; // not owned: the client that owns this thread
  TEvent FConnectEvent{/*ManualReset=*/true, /*InitialState=*/false};
  TEvent FEndEvent{/*ManualReset=*/true, /*InitialState=*/false};
};

// Called on the send thread for every message taken from the ring, after it
// was written (Sent) or discarded, while Msg is still whole.
using TWexlogHandledEvent = std::function<void(const TEventMessage& Msg, bool Sent)>;

// What the client's event sends do instead of queuing: Event as the monitor
// handed it (a start's identifier assigned), IsStart for a start event.
using TWexlogSendProc = std::function<void(const TMonitorEvent& Event, bool IsStart)>;

// The client. Any thread may queue messages; queuing never waits for the
// tool and never fails for it: a full ring drops the message, and an
// unreachable tool makes the send thread discard what it takes.
class TWexlog : public TObject {
  RENOVO_CLASS(TWexlog)
public:
  // The ring's slots; one is always free, so 1000 messages wait at most.
  static constexpr int CacheSize = 1001;
  // How long destruction waits for the send thread before it aborts the
  // connection, in milliseconds.
  static constexpr uint32_t StopWaitTimeout = 1000;

  TWexlog();
  // Stops the send thread (see StopSendThread) and frees what is queued.
  ~TWexlog() override;
  TWexlog(const TWexlog&) = delete;
  TWexlog& operator=(const TWexlog&) = delete;

  // Queues the startup message, built once with the caption of that moment.
  void Startup();
  // Queues the finish message; it is sent only on a live link, which it
  // then closes.
  void Finish();
  // Assigns Event.EventID the next identifier (from 1) and queues the start
  // message.
  void SendEventStart(TMonitorEvent& Event);
  // Queues the end message; EventID 0 stands for the last identifier handed
  // out.
  void SendEventEnd(const TMonitorEvent& Event);
  void SendEvent(TMonitorEvent& Event);
  // On the send thread: probes the link, or connects when it is down.
  bool IsMonitorActive();

  // Settings; the send thread copies them into the packer at every
  // connection check.
  String Caption() const { return Locked(FCaption); }
  void SetCaption(const String& Value) { SetLocked(FCaption, Value); }
  String Host() const { return Locked(FHost); }
  void SetHost(const String& Value) { SetLocked(FHost, Value); }
  int Port() const { return Locked(FPort); }
  void SetPort(int Value) { SetLocked(FPort, Value); }
  uint32_t ReconnectTimeout() const { return Locked(FReconnectTimeout); }
  void SetReconnectTimeout(uint32_t Value) { SetLocked(FReconnectTimeout, Value); }
  uint32_t SendTimeout() const { return Locked(FSendTimeout); }
  void SetSendTimeout(uint32_t Value) { SetLocked(FSendTimeout, Value); }
  void SetIsDesigning(bool Value) { SetLocked(FIsDesigning, Value); }

  // Set before the first message is queued.
  void SetOnMessageHandled(TWexlogHandledEvent Value) { FOnMessageHandled = std::move(Value); }
  // Replaces the queuing of SendEventStart and SendEventEnd (an empty
  // function queues again), so that tests can make the client fail as a
  // host's client may (EAbort, or any other error). Set while nothing
  // traces.
  void SetSendProc(TWexlogSendProc Value) { FSendProc = std::move(Value); }

private:
  friend class TEventSendThread;

  template <class T>
  T Locked(const T& Field) const {
    std::lock_guard<TCriticalSection> Lock(FAddEventLock);
    return Field;
  }
  template <class T>
  void SetLocked(T& Field, const T& Value) {
    std::lock_guard<TCriticalSection> Lock(FAddEventLock);
    Field = Value;
  }

  // Puts Msg into the ring and wakes the send thread, or drops Msg when the
  // ring is full. Takes ownership of Msg, except of the startup message.
  void AddMessage(TEventMessage* Msg);
  // The startup message, built on first need under FAddEventLock.
  TStartupMessage* StartupMessage();
  // The send thread's loop body for one message.
  void HandleMessage(TEventMessage* Msg, TEventSendThread& Thread);
  void FreeMessage(TEventMessage* Msg);
  // Terminates the send thread, waits for it up to StopWaitTimeout, then
  // aborts the connection until the thread ends; nothing is sent after that.
  void StopSendThread();

  // Guards the packer's creation and AbortConnection's use of it.
  std::mutex FPackerLock;
  std::unique_ptr<TSocketMessagePacker> FPacker; // created by the send thread
  String FCaption;
  String FHost;
  int32_t FPort = 0;
  uint32_t FReconnectTimeout = TSocketMessagePacker::DefaultReconnectTimeout;
  uint32_t FSendTimeout = TSocketMessagePacker::DefaultSendTimeout;
  std::atomic<int32_t> FLastEventID{0};
  // The ring. A slot between head and tail holds a message: owned, except the
  // startup message, which FStartupMessage owns. Producers write a slot and
  // then publish the tail (release); the send thread reads the tail
  // (acquire), handles the slot, then publishes the head (release) before
  // the slot can be filled again.
  std::array<TEventMessage*, CacheSize> FEventCache{};
  std::atomic<int> FCacheHead{0};
  std::atomic<int> FCacheTail{0};
  std::unique_ptr<TStartupMessage> FStartupMessage;
  // Guards the tail, the slot writes, the settings and the startup message.
  mutable TCriticalSection FAddEventLock;
  TEvent FNewMesEvent{/*ManualReset=*/false, /*InitialState=*/false};
  std::unique_ptr<TEventSendThread> FSendThread;
  bool FIsDesigning = false;
  bool FStopping = false; // destruction has begun: nothing more is queued
  // Set when destruction gave up waiting: the thread discards the rest.
  std::atomic<bool> FAborting{false};
  TWexlogHandledEvent FOnMessageHandled;
  TWexlogSendProc FSendProc;
};

// The process-wide client, created on first call (once, whichever threads
// call first). The tools library's Finalize frees it.
TWexlog* GetWexlog();

// The operating system's id of this process.
int32_t WexlogProcessId();
// The full path of the running program.
String WexlogModuleFileName();
// Milliseconds from Earlier to Later, modulo 2^32 (across a wrap of the tick
// count).
uint32_t WexlogTickDiff(uint32_t Earlier, uint32_t Later);

} // namespace renovo
