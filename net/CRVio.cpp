// net/CRVio.cpp - the transport base, its receive thread, the transport option
// holders and the I/O handler base.
//
// Close runs once: the test-and-set of FClosing under FEvClose picks the one
// caller that shuts the channel down (ShutdownIO), stops and joins the receive
// thread (CloseIO first wakes it), releases the channel (CloseIO) and fires
// OnClose; every other caller only waits for the receive thread. A later
// TryConnect clears FClosing and reopens the same object.
//
// The destructors do not close: ReleaseOnDestroy sets FClosing, drops OnClose,
// detaches the receive thread (so that it ends without calling Close), wakes
// it by releasing the channel and joins it. Nothing goes to the peer beyond
// what releasing the socket does, and no handler runs.
//
// LastError is per thread: the owner reads while another thread may send (a
// break marker), and a send's success must not wipe the read's failure before
// the reader has seen it. FErrors holds an entry only for a thread whose last
// call failed, so that the common case is one atomic load and no lock.
//
// The receive thread lives from the first BeginReceive (or NonBlocking) until
// Close, StopAsync or a failed EndReceive ends it. A thread that has ended is
// replaced by a new one for the next job, never restarted: restarting it would
// leave the job without a thread to call back.
#include "net/CRVio.h"

#include "net/NetConsts.h"
#include "platform/Clock.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace renovo {

static const char16_t* const IPVersionNames[] = {u"ivIPv4", u"ivIPv6", u"ivIPBoth"};
const TEnumInfo IPVersionTypeInfo = MakeEnumInfo(u"TIPVersion", IPVersionNames);

RENOVO_CLASS_IMPL(SocketException, Exception)
RENOVO_CLASS_IMPL(TCRVio, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TProxyOptions, TPersistent)
RENOVO_CLASS_IMPL_CREATABLE(THttpOptions, TPersistent)
RENOVO_CLASS_IMPL_CREATABLE(TSSLOptions, TPersistent)
RENOVO_CLASS_IMPL_CREATABLE(TSSHOptions, TPersistent)
RENOVO_CLASS_IMPL(TCRIOHandler, TComponent)

SocketException SocketException::CreateFmt(StringView Msg, TVarRecs Args, int ErrorCode) {
  return SocketException(Format(Msg, Args), ErrorCode);
}

// ---------------------------------------------------------------------------
// Receive thread

TAsyncThread::TAsyncThread(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer, int Offset,
                           int Size)
    : FVio(Vio), FCallbackProc(std::move(CallbackProc)), FBuffer(Buffer), FOffset(Offset),
      FSize(Size) {
  FResumedEvent.SetEvent();
}

TAsyncThread::~TAsyncThread() = default;

void TAsyncThread::Restart(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer, int Offset,
                           int Size) {
  {
    // Under the lock, unlike a plain store: the thread reads the job under it.
    std::lock_guard<TCriticalSection> Guard(FLock);
    FVio = Vio;
    FCallbackProc = std::move(CallbackProc);
    FBuffer = Buffer;
    FOffset = Offset;
    FSize = Size;
  }
  FResumedEvent.SetEvent();
}

void TAsyncThread::Pause() {
  FResumedEvent.ResetEvent();
  std::lock_guard<TCriticalSection> Guard(FLock);
  FCallbackProc = nullptr;
}

void TAsyncThread::Detach() {
  FKeepOpen.store(true);
  Terminate();
  Wake();
}

TAsyncReceiveThread::TAsyncReceiveThread(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer,
                                         int Offset, int Size)
    : TAsyncThread(Vio, std::move(CallbackProc), Buffer, Offset, Size) {
  Start();
}

TAsyncReceiveThread::~TAsyncReceiveThread() {
  // The transport has closed or released (and so woken) this thread before it
  // frees it; this only covers a thread that is still paused. Joined here,
  // before the job's members go.
  Terminate();
  Wake();
  if (Started() && GetCurrentThreadID() != ThreadID()) {
    try {
      WaitFor();
    } catch (const std::exception&) {
      // WaitFor raises only for misuse, which the checks above rule out.
    }
  }
}

void TAsyncReceiveThread::Execute() {
  // However the loop ends (terminated, or the wait failed), the transport
  // closes, unless StopAsync asked only the thread to stop.
  auto CloseVio = ScopeExit([this] {
    if (FKeepOpen.load())
      return;
    try {
      FVio->Close();
    } catch (const std::exception&) {
      // Close reports nothing here: the thread is ending.
    }
  });
  while (!Terminated()) {
    if (FResumedEvent.WaitFor(INFINITE) != wrSignaled || Terminated())
      continue;
    if (!FVio->WaitForData(-1) || Terminated())
      continue;
    std::lock_guard<TCriticalSection> Guard(FLock);
    // A copy runs: the callback itself may clear or replace the job's
    // (EndReceive pauses, BeginReceive restarts).
    const AsyncCallback Callback = FCallbackProc;
    if (Callback)
      Callback(nullptr);
  }
}

// ---------------------------------------------------------------------------
// TCRVio

TCRVio::TCRVio() = default;

TCRVio::~TCRVio() {
  ReleaseOnDestroy();
}

void TCRVio::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { Close(); });
  Errors.Run([&] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

void TCRVio::ReleaseOnDestroy() noexcept {
  std::unique_ptr<TAsyncThread> Thread, Retired;
  try {
    {
      std::lock_guard<TCriticalSection> Guard(FEvClose);
      FClosing.store(true);
      FOnClose = nullptr;
      Thread = std::move(FReceiveThread);
      Retired = std::move(FRetiredThread);
    }
    if (Thread)
      Thread->Detach();
  } catch (...) {
    // Released as far as it went: a destructor reports nothing.
  }
  try {
    CloseIO(); // wakes the thread if it waits for data
  } catch (...) {
    // As above; the handle is given up either way.
  }
  // Joined by their destructors, outside FEvClose: a callback still running
  // may take it.
  Thread.reset();
  Retired.reset();
}

// The error list is short: one entry for each thread whose last call failed
// (the owner, a thread sending a break marker, the receive thread), and none
// once their calls succeed again; most calls find it empty without the lock.
size_t TCRVio::FindError() const {
  const TThreadID Self = GetCurrentThreadID();
  size_t I = 0;
  while (I < FErrors.size() && FErrors[I].Thread != Self)
    ++I;
  return I;
}

String TCRVio::LastError() const {
  if (FErrorCount.load() == 0)
    return String();
  std::lock_guard<std::mutex> Guard(FErrorLock);
  const size_t I = FindError();
  return I < FErrors.size() ? FErrors[I].Message : String();
}

int TCRVio::LastErrorCode() const {
  if (FErrorCount.load() == 0)
    return 0;
  std::lock_guard<std::mutex> Guard(FErrorLock);
  const size_t I = FindError();
  return I < FErrors.size() ? FErrors[I].Code : 0;
}

void TCRVio::SetLastError(String Message, int Code) {
  std::lock_guard<std::mutex> Guard(FErrorLock);
  const size_t I = FindError();
  if (I < FErrors.size()) {
    FErrors[I].Message = std::move(Message);
    FErrors[I].Code = Code;
    return;
  }
  FErrors.push_back({GetCurrentThreadID(), std::move(Message), Code});
  FErrorCount.store(FErrors.size());
}

void TCRVio::ClearLastError() {
  // Only this thread adds its entry, so a count of 0 means it has none.
  if (FErrorCount.load() == 0)
    return;
  std::lock_guard<std::mutex> Guard(FErrorLock);
  const size_t I = FindError();
  if (I < FErrors.size()) {
    FErrors.erase(FErrors.begin() + static_cast<std::ptrdiff_t>(I));
    FErrorCount.store(FErrors.size());
  }
}

int TCRVio::GetTimeout() {
  return GetReceiveTimeout();
}

void TCRVio::DoSetTimeout(int Value) {
  DoSetReceiveTimeout(Value);
  DoSetConnectionTimeout(Value);
}

int TCRVio::GetConnectionTimeout() {
  return 0;
}

void TCRVio::DoSetConnectionTimeout(int) {}

int TCRVio::GetSendTimeout() {
  return 0;
}

void TCRVio::DoSetSendTimeout(int) {}

int TCRVio::GetReceiveTimeout() {
  return 0;
}

void TCRVio::DoSetReceiveTimeout(int) {}

bool TCRVio::GetConnected() {
  return !FClosing.load();
}

void TCRVio::ShutdownIO() {}

void TCRVio::CloseIO() {}

int TCRVio::GetAvailable() {
  return WaitForData(0) ? 1 : 0;
}

bool TCRVio::WaitForData(int) {
  RENOVO_ASSERT_MSG(false, "WaitForData is not overridden");
  return false;
}

void TCRVio::SetOnClose(TNotifyEvent Value) {
  std::lock_guard<TCriticalSection> Guard(FEvClose);
  FOnClose = std::move(Value);
}

bool TCRVio::TryConnect() {
  FClosing.store(false);
  FBufferLen = 0;
  FBufferPos = 0;
  if (!FBuffer)
    FBuffer = std::make_unique<uint8_t[]>(ReadBufferSize);
  return false;
}

int TCRVio::Read(uint8_t* Buffer, int Offset, int Count) {
  int Result = 0;
  // Serves what the read-ahead buffer holds.
  auto ServeFromBuffer = [&] {
    const int N = std::min(FBufferLen - FBufferPos, Count);
    if (N > 0) {
      std::memcpy(Buffer + Offset, FBuffer.get() + FBufferPos, static_cast<size_t>(N));
      Offset += N;
      Result += N;
      Count -= N;
      FBufferPos += N;
    }
    if (FBufferPos >= FBufferLen) {
      FBufferPos = 0;
      FBufferLen = 0;
    }
  };
  ServeFromBuffer();
  if (Count <= 0)
    return Result;
  RENOVO_ASSERT(FBufferPos == 0);
  if (Count < ReadDirectThreshold) {
    if (!FBuffer)
      FBuffer = std::make_unique<uint8_t[]>(ReadBufferSize);
    const int N = ReadNoWait(FBuffer.get(), 0, ReadBufferSize);
    FBufferLen = N > 0 ? N : 0;
    if (FBufferLen == 0 && LastErrorCode() != 0)
      return Result;
    ServeFromBuffer();
    return Result;
  }
  while (Count > 0) {
    const int N = ReadNoWait(Buffer, Offset, Count);
    if (N <= 0)
      break;
    Result += N;
    Offset += N;
    Count -= N;
  }
  return Result;
}

int TCRVio::Write(const uint8_t* Buffer, int Offset, int Count) {
  constexpr int Tries = 3;
  constexpr uint32_t PauseMs = 10;
  int Result = 0;
  int Left = Tries;
  while (Count > 0) {
    const int N = WriteNoWait(Buffer, Offset, Count);
    if (N > 0) {
      Result += N;
      Offset += N;
      Count -= N;
      Left = Tries;
      continue;
    }
    if (LastErrorCode() != 0 || --Left == 0)
      break;
    SleepMs(PauseMs);
  }
  return Result;
}

void TCRVio::WaitForReceiveThread() {
  TAsyncThread* Thread;
  {
    std::lock_guard<TCriticalSection> Guard(FEvClose);
    Thread = FReceiveThread.get();
  }
  if (Thread && Thread->Started() && GetCurrentThreadID() != Thread->ThreadID() &&
      !Thread->Finished())
    Thread->WaitFor();
}

void TCRVio::FireOnClose() {
  TNotifyEvent Handler;
  {
    std::lock_guard<TCriticalSection> Guard(FEvClose);
    Handler = std::move(FOnClose);
    FOnClose = nullptr;
  }
  if (!Handler)
    return;
  try {
    Handler(this);
  } catch (const std::exception&) {
    // A close handler cannot make Close fail.
  }
}

void TCRVio::Close() {
  bool AlreadyClosing;
  TAsyncThread* Thread;
  {
    std::lock_guard<TCriticalSection> Guard(FEvClose);
    AlreadyClosing = FClosing.exchange(true);
    // No thread is replaced while FClosing is set, so Thread stays valid.
    Thread = FReceiveThread.get();
  }
  if (AlreadyClosing) {
    WaitForReceiveThread();
    return;
  }
  auto Notify = ScopeExit([this] { FireOnClose(); });
  ShutdownIO();
  if (Thread) {
    Thread->Terminate();
    Thread->Wake();
    if (GetCurrentThreadID() != Thread->ThreadID()) {
      CloseIO(); // wakes the thread if it waits for data
      if (Thread->Started() && !Thread->Finished())
        Thread->WaitFor();
    }
  }
  CloseIO();
}

// The receive thread is created, replaced and freed only here and in the
// destructor, on the owner's thread; others read FReceiveThread under FEvClose.
// Restart and Pause take the thread's lock, which a running callback holds,
// so they are called with FEvClose released: a callback may itself need
// FEvClose (EndReceive, Close).
void TCRVio::StartReceiveJob(AsyncCallback Callback, uint8_t* Buffer, int Offset, int Size) {
  std::unique_ptr<TAsyncThread> Ended;
  TAsyncThread* Existing = nullptr;
  {
    std::lock_guard<TCriticalSection> Guard(FEvClose);
    if (FReceiveThread && FReceiveThread->Terminated() && !FClosing.load()) {
      if (GetCurrentThreadID() == FReceiveThread->ThreadID()) {
        // Called back on the ending thread itself: it cannot be joined here.
        Ended = std::move(FRetiredThread);
        FRetiredThread = std::move(FReceiveThread);
      } else {
        Ended = std::move(FReceiveThread);
      }
    }
    if (!FReceiveThread) {
      // Stored before its first callback can look for it: that callback
      // waits for FEvClose.
      FReceiveThread =
          std::make_unique<TAsyncReceiveThread>(this, std::move(Callback), Buffer, Offset, Size);
    } else {
      Existing = FReceiveThread.get();
    }
  }
  if (Existing)
    Existing->Restart(this, std::move(Callback), Buffer, Offset, Size);
  // Joined outside the lock: the ending thread may be closing this transport.
  Ended.reset();
}

IScAsyncResult* TCRVio::BeginReceive(uint8_t* Buffer, int Offset, int Size, AsyncCallback Callback,
                                     TObject* /*State*/) {
  if (FBeginReceive)
    throw EInvalidOperation(LoadResString(SInputOutputError));
  FBeginReceive = true;
  StartReceiveJob(std::move(Callback), Buffer, Offset, Size);
  return nullptr;
}

int TCRVio::EndReceive(IScAsyncResult* /*AsyncResult*/) {
  if (!FBeginReceive)
    throw EInvalidOperation(LoadResString(SInputOutputError));
  // Cleared first, so that a failure below leaves no receive pending and the
  // next BeginReceive is accepted.
  FBeginReceive = false;
  TAsyncThread* Thread;
  {
    std::lock_guard<TCriticalSection> Guard(FEvClose);
    Thread = FReceiveThread.get();
  }
  if (!Thread)
    return 0;
  Thread->Pause();
  const int Result = ReadNoWait(Thread->Buffer(), Thread->Offset(), Thread->Size());
  if (Result <= 0) {
    Thread->Terminate();
    Thread->Wake();
    const String Error = LastError();
    if (!Error.empty() && !FClosing.load())
      throw SocketException(Error, LastErrorCode());
  }
  return Result;
}

void TCRVio::SetNonBlocking(bool Value) {
  if (Value == FNonBlocking)
    return;
  if (FBeginReceive)
    throw EInvalidOperation(LoadResString(SInputOutputError));
  FNonBlocking = Value;
  if (Value) {
    StartReceiveJob(
        [this](IScAsyncResult*) {
          if (FOnAsyncReceive)
            FOnAsyncReceive(this);
        },
        nullptr, 0, 0);
  } else {
    TAsyncThread* Thread;
    {
      std::lock_guard<TCriticalSection> Guard(FEvClose);
      Thread = FReceiveThread.get();
    }
    if (Thread)
      Thread->Pause();
  }
}

void TCRVio::StopAsync() {
  std::lock_guard<TCriticalSection> Guard(FEvClose);
  if (FReceiveThread)
    FReceiveThread->Detach();
}

// ---------------------------------------------------------------------------
// Transport options

// Only the exact class receives the copy (THttpOptions also its descendants).
static bool IsExactly(const TPersistent* Dest, TClass Class) {
  return Dest && Dest->ClassType() == Class;
}

TProxyOptions::~TProxyOptions() = default;

void TProxyOptions::AssignTo(TPersistent* Dest) const {
  if (!IsExactly(Dest, StaticClass()))
    return TPersistent::AssignTo(Dest);
  auto* D = static_cast<TProxyOptions*>(Dest);
  D->FHostname = FHostname;
  D->FPort = FPort;
  D->FUsername = FUsername;
  D->FPassword = FPassword;
}

THttpOptions::THttpOptions() : FProxyOptions(std::make_unique<TProxyOptions>()) {}

THttpOptions::~THttpOptions() = default;

void THttpOptions::AssignTo(TPersistent* Dest) const {
  auto* D = ObjectAs<THttpOptions>(Dest);
  if (!D)
    return TPersistent::AssignTo(Dest);
  D->FEnabled = FEnabled;
  D->FUrl = FUrl;
  D->FUsername = FUsername;
  D->FPassword = FPassword;
  D->FTrustServerCertificate = FTrustServerCertificate;
  D->FProxyOptions->Assign(FProxyOptions.get());
}

bool THttpOptions::Equals(const THttpOptions* HttpOptions) const {
  if (!HttpOptions)
    return false;
  const TProxyOptions& A = *FProxyOptions;
  const TProxyOptions& B = *HttpOptions->FProxyOptions;
  return FUrl == HttpOptions->FUrl && FUsername == HttpOptions->FUsername &&
         FPassword == HttpOptions->FPassword &&
         FTrustServerCertificate == HttpOptions->FTrustServerCertificate &&
         A.Hostname() == B.Hostname() && A.Port() == B.Port() && A.Username() == B.Username() &&
         A.Password() == B.Password();
}

TSSLOptions::~TSSLOptions() = default;

void TSSLOptions::AssignTo(TPersistent* Dest) const {
  if (!IsExactly(Dest, StaticClass()))
    return TPersistent::AssignTo(Dest);
  auto* D = static_cast<TSSLOptions*>(Dest);
  D->FEnabled = FEnabled;
  D->FCA = FCA;
  D->FCert = FCert;
  D->FKey = FKey;
  D->FCipher = FCipher;
  D->FIgnoreServerCertificateValidity = FIgnoreServerCertificateValidity;
  D->FIgnoreServerCertificateConstraints = FIgnoreServerCertificateConstraints;
  D->FTrustServerCertificate = FTrustServerCertificate;
  D->FForceUseTrustServerCertificate = FForceUseTrustServerCertificate;
  D->FIgnoreServerCertificateInsecurity = FIgnoreServerCertificateInsecurity;
  D->FIdentityDNSName = FIdentityDNSName;
}

TSSHOptions::~TSSHOptions() = default;

void TSSHOptions::AssignTo(TPersistent* Dest) const {
  if (!IsExactly(Dest, StaticClass()))
    return TPersistent::AssignTo(Dest);
  auto* D = static_cast<TSSHOptions*>(Dest);
  D->FEnabled = FEnabled;
  D->FHostname = FHostname;
  D->FPort = FPort;
  D->FUsername = FUsername;
  D->FPassword = FPassword;
  D->FClientKey = FClientKey;
  D->FClientKeyPassword = FClientKeyPassword;
  D->FServerKey = FServerKey;
  D->FPath = FPath;
}

// ---------------------------------------------------------------------------
// I/O handler

TCRIOHandler::TCRIOHandler(TComponent* AOwner)
    : TComponent(AOwner), FList(std::make_unique<TList>()) {}

TCRIOHandler::~TCRIOHandler() = default;

[[noreturn]] static void NotOverriden() {
  throw EAssertionFailed(LoadResString(SNotOverriden), u"CRVio", __LINE__);
}

void TCRIOHandler::EmptyHook() {}

int TCRIOHandler::ZeroResultHook() {
  return 0;
}

void TCRIOHandler::RequiredOverride() {
  NotOverriden();
}

String TCRIOHandler::GetHandlerType() {
  return String();
}

TObject* TCRIOHandler::Connect(const String&, int, THttpOptions*, TSSLOptions*, TSSHOptions*,
                               TIPVersion) {
  throw EAbstractError(FormatRes(SAbstractError, {}));
}

void TCRIOHandler::Disconnect(TObject*) {
  NotOverriden();
}

int TCRIOHandler::ReadNoWait(TObject*, uint8_t*, int, int) {
  NotOverriden();
}

int TCRIOHandler::Read(TObject*, uint8_t*, int, int) {
  NotOverriden();
}

int TCRIOHandler::Write(TObject*, const uint8_t*, int, int) {
  NotOverriden();
}

bool TCRIOHandler::WaitForData(TObject*, int) {
  NotOverriden();
}

int TCRIOHandler::GetTimeout(TObject*) {
  NotOverriden();
}

void TCRIOHandler::SetTimeout(TObject*, int) {
  NotOverriden();
}

void TCRIOHandlerUtils::RegisterClient(TCRIOHandler* Obj, TObject* Client) {
  Obj->FList->Add(Client);
}

void TCRIOHandlerUtils::UnRegisterClient(TCRIOHandler* Obj, TObject* Client) {
  Obj->FList->Remove(Client);
}

} // namespace renovo
