// net/CRVioSocket.cpp - the socket transport.
//
// Aborting a handle that another thread is blocked on: closing a descriptor
// does not wake a thread blocked on it here, and a descriptor number closed
// while in use can be handed out again and hit by the blocked call. So every
// socket call holds a use of the handle (THandleUse); an abort shuts the
// handle down in both directions at once, which wakes every blocked call, and
// the handle is closed when the last use ends.
#include "net/CRVioSocket.h"

#include "net/NetConsts.h"
#include "rtl/RtlConsts.h"

#include <climits>
#include <mutex>

namespace renovo {

RENOVO_CLASS_IMPL(TCRVioSocket, TCRVio)

// ---------------------------------------------------------------------------
// The socket library

static std::mutex SocketLock;
static bool SocketLibraryStarted = false;
static std::atomic<bool> SocketLibraryEnded{false};

int StartupSocketLibrary() {
  std::lock_guard<std::mutex> Guard(SocketLock);
  if (SocketLibraryStarted)
    return 0;
  const int Err = SocketServices().Startup();
  if (Err == 0) {
    SocketLibraryStarted = true;
    SocketLibraryEnded.store(false);
  }
  return Err;
}

void CleanupSocketLibrary() {
  std::lock_guard<std::mutex> Guard(SocketLock);
  SocketLibraryEnded.store(true);
  if (SocketLibraryStarted)
    SocketServices().Cleanup();
  SocketLibraryStarted = false;
}

bool SocketLibraryFinalized() {
  return SocketLibraryEnded.load();
}

// ---------------------------------------------------------------------------
// TCRVioSocket

TCRVioSocket::TCRVioSocket() = default;

TCRVioSocket::TCRVioSocket(const String& Hostname, int Port, TIPVersion IPVersion)
    : FHostName(Hostname), FPort(Port), FIPVersion(IPVersion) {}

TCRVioSocket::~TCRVioSocket() {
  ReleaseOnDestroy(); // CloseIO gives the handle up
}

String TCRVioSocket::ErrorText(int Code) {
  return SocketServices().ErrorMessage(Code);
}

void TCRVioSocket::RefuseWhileConnected(int MessageId) {
  if (!Connected())
    return;
  const String Message = LoadResString(MessageId);
  SetLastError(Message, 0);
  throw SocketException(Message, 0);
}

void TCRVioSocket::SetBindAddress(const String& Value) {
  RefuseWhileConnected(SSocketChangeHost);
  FBindAddress = Value;
}

void TCRVioSocket::SetHost(const String& Value) {
  RefuseWhileConnected(SSocketChangeHost);
  FHostName = Value;
}

void TCRVioSocket::SetPort(int Value) {
  RefuseWhileConnected(SSocketChangePort);
  FPort = Value;
}

void TCRVioSocket::SetIPVersion(TIPVersion Value) {
  RefuseWhileConnected(SSocketChangeIPVersion);
  FIPVersion = Value;
}

// Seconds as the milliseconds an option takes; 0 or less is no time-out.
static int32_t TimeoutMs(int32_t Seconds) {
  if (Seconds <= 0)
    return 0;
  const int64_t Ms = int64_t(Seconds) * 1000;
  return Ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(Ms);
}

void TCRVioSocket::ApplyOption(int Name, int32_t Value) {
  THandleUse Use(*this);
  if (!Use.Held())
    return;
  if (const int Err = SocketServices().SetOption(Use.Sd(), SockLevelSocket, Name, Value))
    throw EOSError(FormatRes(SOSError, {Err, ErrorText(Err)}), Err);
}

// A send time-out of 0 is applied too: it clears one set before.
void TCRVioSocket::ApplySendTimeout() {
  ApplyOption(SockOptSendTimeout, TimeoutMs(FSendTimeout));
}

void TCRVioSocket::ApplyReceiveTimeout() {
  ApplyOption(SockOptReceiveTimeout, TimeoutMs(FReceiveTimeout));
}

void TCRVioSocket::ApplySendBuffer() {
  if (FSendBuffer > 0)
    ApplyOption(SockOptSendBuffer, FSendBuffer);
}

void TCRVioSocket::ApplyReceiveBuffer() {
  ApplyOption(SockOptReceiveBuffer, FReceiveBuffer);
}

void TCRVioSocket::DoSetSendTimeout(int Value) {
  if (Value == FSendTimeout)
    return;
  FSendTimeout = Value;
  ApplySendTimeout();
}

void TCRVioSocket::DoSetReceiveTimeout(int Value) {
  if (Value == FReceiveTimeout)
    return;
  FReceiveTimeout = Value;
  ApplyReceiveTimeout();
}

void TCRVioSocket::SetSendBuffer(int Value) {
  if (Value == FSendBuffer)
    return;
  FSendBuffer = Value;
  ApplySendBuffer();
}

void TCRVioSocket::SetReceiveBuffer(int Value) {
  if (Value == FReceiveBuffer)
    return;
  FReceiveBuffer = Value;
  ApplyReceiveBuffer();
}

bool TCRVioSocket::GetConnected() {
  return FSd.load() != InvalidSocketHandle;
}

void TCRVioSocket::ShutdownIO() {
  THandleUse Use(*this);
  if (Use.Held())
    SocketServices().Shutdown(Use.Sd(), SockShutdownSend);
}

void TCRVioSocket::CloseIO() {
  AbortSocket();
}

void TCRVioSocket::AbortSocket() {
  DropHandle(/*Abort=*/true);
}

bool TCRVioSocket::Aborted() {
  std::lock_guard<TCriticalSection> Guard(hLockSd);
  return FAborted;
}

bool TCRVioSocket::AcquireHandle(TSocketHandle& Sd) {
  std::lock_guard<TCriticalSection> Guard(hLockSd);
  Sd = FSd.load();
  if (Sd == InvalidSocketHandle)
    return false;
  ++FHandleUses;
  return true;
}

void TCRVioSocket::ReleaseHandle() {
  std::vector<TSocketHandle> ToClose;
  {
    std::lock_guard<TCriticalSection> Guard(hLockSd);
    if (--FHandleUses == 0)
      ToClose.swap(FHandlesToClose);
  }
  // Reached from THandleUse's destructor: a failing close is dropped.
  for (TSocketHandle Sd : ToClose) {
    try {
      SocketServices().Close(Sd);
    } catch (...) {
      // The handle is given up either way.
    }
  }
}

int TCRVioSocket::CreateHandle(int Family, TSocketHandle& Sd) {
  std::lock_guard<TCriticalSection> Guard(hLockSd);
  Sd = InvalidSocketHandle;
  if (FAborted)
    return -1;
  if (const int Err = SocketServices().Create(Family, Sd))
    return Err;
  FSd.store(Sd);
  ++FHandleUses;
  return 0;
}

void TCRVioSocket::AdoptHandle(TSocketHandle Sd) {
  std::lock_guard<TCriticalSection> Guard(hLockSd);
  FAborted = false;
  FSd.store(Sd);
}

void TCRVioSocket::DropHandle(bool Abort) {
  TSocketHandle Old;
  {
    std::lock_guard<TCriticalSection> Guard(hLockSd);
    if (Abort)
      FAborted = true;
    Old = FSd.load();
    if (Old == InvalidSocketHandle)
      return;
    FSd.store(InvalidSocketHandle);
    // Under the lock: once the lock is left, the last use may close Old.
    SocketServices().Shutdown(Old, SockShutdownBoth);
    if (FHandleUses > 0) {
      FHandlesToClose.push_back(Old);
      return;
    }
  }
  SocketServices().Close(Old);
}

bool TCRVioSocket::WaitForData(int MillisecondsTimeout) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  // The error state is left alone unless the wait fails: the receive thread
  // waits here while the owner's reads and writes keep their own errors.
  bool Readable = false;
  const int Err = SocketServices().WaitReadable(Use.Sd(), MillisecondsTimeout, Readable);
  if (Use.Lost())
    return false; // aborted by another thread meanwhile
  if (Err == 0)
    return Readable;
  const String Message = FormatRes(SSocketWaitError, {ErrorText(Err), Err, Err});
  SetLastError(Message, Err);
  throw SocketException(Message, Err);
}

} // namespace renovo
