// net/CRVio.h - the transport base every network user talks through: a byte
// stream with a read-ahead buffer, a retrying write, a close that runs once, and
// an optional receive thread; also the transport option holders and the I/O
// handler component base.
#pragma once

#include "rtl/Components.h"
#include "rtl/Lists.h"
#include "rtl/Persistent.h"
#include "rtl/SyncObjs.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"
#include "rtl/TypInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

enum TIPVersion : uint8_t { ivIPv4 = 0, ivIPv6 = 1, ivIPBoth = 2 };
// The member names of TIPVersion, for options that take it by name.
extern const TEnumInfo IPVersionTypeInfo;

// The error of the whole transport layer. ErrorCode is the Winsock code of
// the failure (platform/Sockets.h), 0 when it has none.
class SocketException : public Exception {
  RENOVO_EXCEPTION(SocketException, Exception)
public:
  SocketException(String Msg, int ErrorCode) : Exception(std::move(Msg)), FErrorCode(ErrorCode) {}
  static SocketException CreateFmt(StringView Msg, TVarRecs Args, int ErrorCode);
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode = 0;
};

// The result of an asynchronous call; every call here passes nullptr.
class IScAsyncResult;
using AsyncCallback = std::function<void(IScAsyncResult* Result)>;

class TCRVio;

// A thread that waits, job by job, for data on a transport and calls the job's
// callback; it never reads the data itself. Paused between jobs on its resume
// event. Owned by its transport.
class TAsyncThread : public TThread {
public:
  // Stores the job and starts the thread (resumed).
  TAsyncThread(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer, int Offset, int Size);
  ~TAsyncThread() override;

  // Gives the thread a new job and resumes it.
  void Restart(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer, int Offset, int Size);
  // Stops calling back: after it returns no callback runs until Restart.
  void Pause();
  // Ends the thread without closing its transport (Terminate alone closes it
  // as the thread ends).
  void Detach();
  // Wakes a paused thread, so that it can see Terminated.
  void Wake() { FResumedEvent.SetEvent(); }

  uint8_t* Buffer() const { return FBuffer; }
  int Offset() const { return FOffset; }
  int Size() const { return FSize; }

protected:
  TCRVio* FVio;           // not owned: the transport that owns this thread
  TCriticalSection FLock; // guards FCallbackProc and the job
  TEvent FResumedEvent{/*ManualReset=*/true, /*InitialState=*/false};
  AsyncCallback FCallbackProc;
  uint8_t* FBuffer = nullptr; // the job's buffer, the caller's until EndReceive
  int FOffset = 0;
  int FSize = 0;
  std::atomic<bool> FKeepOpen{false};
};

// The receive thread: waits for data and calls the job's callback.
class TAsyncReceiveThread final : public TAsyncThread {
public:
  TAsyncReceiveThread(TCRVio* Vio, AsyncCallback CallbackProc, uint8_t* Buffer, int Offset,
                      int Size);
  ~TAsyncReceiveThread() override;

protected:
  void Execute() override;
};

// The abstract transport. One owner thread connects, reads and writes; one
// other thread may write while the owner reads (a break marker), and Close
// may come from any thread, any number of times, and performs the shutdown
// exactly once. LastError is kept per thread, as errno is: it describes the
// calling thread's last failed call. A descendant supplies the channel (ReadNoWait, WriteNoWait,
// WaitForData, ShutdownIO, CloseIO).
//
// Owners close: Close (or Free, whose teardown closes) shuts the channel down
// and fires OnClose. Destroying a transport only releases it: the destructors
// stop the receive thread and release the channel through ReleaseOnDestroy,
// without OnClose and without raising. A descendant calls ReleaseOnDestroy in
// its own destructor, while its overrides still exist for the receive thread.
class TCRVio : public TObject {
  RENOVO_CLASS(TCRVio)
public:
  // Size of the read-ahead buffer; reads of ReadDirectThreshold bytes or more
  // bypass it when it is empty.
  static constexpr int ReadBufferSize = 32768;
  static constexpr int ReadDirectThreshold = 2048;

  TCRVio();
  ~TCRVio() override;
  TCRVio(const TCRVio&) = delete;
  TCRVio& operator=(const TCRVio&) = delete;

  int Available() { return GetAvailable(); }
  bool Connected() { return GetConnected(); }
  int Timeout() { return GetTimeout(); }
  void SetTimeout(int Value) { DoSetTimeout(Value); }
  int ConnectionTimeout() { return GetConnectionTimeout(); }
  void SetConnectionTimeout(int Value) { DoSetConnectionTimeout(Value); }
  int SendTimeout() { return GetSendTimeout(); }
  void SetSendTimeout(int Value) { DoSetSendTimeout(Value); }
  int ReceiveTimeout() { return GetReceiveTimeout(); }
  void SetReceiveTimeout(int Value) { DoSetReceiveTimeout(Value); }
  // The failure of the calling thread's last read, write or wait on this
  // transport: empty and 0 when that call succeeded.
  String LastError() const;
  int LastErrorCode() const;
  bool NonBlocking() const { return FNonBlocking; }
  // Raises SInputOutputError while a receive is pending.
  void SetNonBlocking(bool Value);
  const TNotifyEvent& OnAsyncReceive() const { return FOnAsyncReceive; }
  void SetOnAsyncReceive(TNotifyEvent Value) { FOnAsyncReceive = std::move(Value); }
  // Fired once when a close completes; a new assignment arms it again.
  void SetOnClose(TNotifyEvent Value);

  // Resets the read state and (in a descendant) opens the channel. Never
  // raises for network failures: they are left in LastError.
  virtual bool TryConnect();
  // Opens the channel; raises SocketException on failure.
  virtual void Connect() = 0;
  virtual void Close();

  // One receive (send) of at most Count bytes at Buffer + Offset. Returns the
  // bytes moved; 0 means none, with any failure described in LastError.
  virtual int ReadNoWait(uint8_t* Buffer, int Offset, int Count) = 0;
  virtual int WriteNoWait(const uint8_t* Buffer, int Offset, int Count) = 0;
  // Fills Count bytes through the read-ahead buffer; fewer only when the
  // peer closed or a receive failed.
  virtual int Read(uint8_t* Buffer, int Offset, int Count);
  // Bytes the read-ahead buffer holds: Read serves that many without a
  // receive, so a caller that waits for data first waits only when it is 0.
  int Buffered() const { return FBufferLen - FBufferPos; }
  // Sends Count bytes, retrying short sends; fewer only on a failure or after
  // three fruitless tries in a row.
  virtual int Write(const uint8_t* Buffer, int Offset, int Count);
  // Whether data (or the peer's close) arrives within MillisecondsTimeout
  // (negative: no limit).
  virtual bool WaitForData(int MillisecondsTimeout);

  // Starts waiting for data in the background; Callback runs on the receive
  // thread when data is waiting and then calls EndReceive, which reads into
  // Buffer + Offset at most Size bytes. Buffer stays the caller's and must live
  // until EndReceive. Returns nullptr; State is not used.
  IScAsyncResult* BeginReceive(uint8_t* Buffer, int Offset, int Size, AsyncCallback Callback,
                               TObject* State);
  // The bytes received for the pending BeginReceive. A failed receive raises
  // SocketException (after the pending state is cleared).
  int EndReceive(IScAsyncResult* AsyncResult);
  // Stops the receive thread without closing the transport.
  void StopAsync();

protected:
  // Closes (OnClose fires) while the object is whole.
  void BeforeDestruction() override;
  // What a destructor does instead of Close: ends and joins the receive
  // thread without letting it close the transport, drops OnClose unfired and
  // releases the channel (CloseIO). Errors are swallowed; later calls find
  // nothing left to do.
  void ReleaseOnDestroy() noexcept;

  virtual int GetTimeout();
  virtual void DoSetTimeout(int Value);
  virtual int GetConnectionTimeout();
  virtual void DoSetConnectionTimeout(int Value);
  virtual int GetSendTimeout();
  virtual void DoSetSendTimeout(int Value);
  virtual int GetReceiveTimeout();
  virtual void DoSetReceiveTimeout(int Value);
  virtual bool GetConnected();
  // First step of Close: stop sending.
  virtual void ShutdownIO();
  // Releases the channel; must wake a thread waiting for data on it.
  virtual void CloseIO();
  virtual int GetAvailable();

  // Record and clear the calling thread's failure.
  void SetLastError(String Message, int Code);
  void ClearLastError();
  bool Closing() const { return FClosing.load(); }

private:
  struct TThreadError {
    TThreadID Thread;
    String Message;
    int Code;
  };
  // The index of the calling thread's entry (FErrors.size(): none), under
  // FErrorLock.
  size_t FindError() const;

  // Gives the receive thread a job, replacing a thread that has ended.
  void StartReceiveJob(AsyncCallback Callback, uint8_t* Buffer, int Offset, int Size);
  void WaitForReceiveThread();
  void FireOnClose();

  // One entry for each thread whose last call failed.
  mutable std::mutex FErrorLock;
  std::vector<TThreadError> FErrors;
  std::atomic<size_t> FErrorCount{0}; // FErrors.size(), read without the lock
  std::atomic<bool> FClosing{false};
  TNotifyEvent FOnClose;
  std::atomic<bool> FBeginReceive{false}; // cleared by EndReceive on the receive thread
  // Created on first need; replaced (never restarted) once it has ended.
  std::unique_ptr<TAsyncThread> FReceiveThread;
  // A thread that ended while calling back, kept until it can be joined.
  std::unique_ptr<TAsyncThread> FRetiredThread;
  bool FNonBlocking = false;
  TNotifyEvent FOnAsyncReceive;
  TCriticalSection FEvClose; // guards FClosing's change, FOnClose and FReceiveThread
  std::unique_ptr<uint8_t[]> FBuffer;
  int FBufferLen = 0;
  int FBufferPos = 0;
};

// ---------------------------------------------------------------------------
// Transport options

// An HTTP proxy; a non-empty Hostname switches the TCP transport's tunnel on.
class TProxyOptions : public TPersistent {
  RENOVO_CLASS(TProxyOptions)
public:
  TProxyOptions() = default;
  ~TProxyOptions() override;

  const String& Hostname() const { return FHostname; }
  void SetHostname(const String& Value) { FHostname = Value; }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  const String& Username() const { return FUsername; }
  void SetUsername(const String& Value) { FUsername = Value; }
  const String& Password() const { return FPassword; }
  void SetPassword(const String& Value) { FPassword = Value; }

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  String FHostname;
  int32_t FPort = 0;
  String FUsername;
  String FPassword;
};

// HTTP tunnelling with its own proxy.
class THttpOptions : public TPersistent {
  RENOVO_CLASS(THttpOptions)
public:
  THttpOptions();
  ~THttpOptions() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  const String& Url() const { return FUrl; }
  void SetUrl(const String& Value) { FUrl = Value; }
  const String& Username() const { return FUsername; }
  void SetUsername(const String& Value) { FUsername = Value; }
  const String& Password() const { return FPassword; }
  void SetPassword(const String& Value) { FPassword = Value; }
  bool TrustServerCertificate() const { return FTrustServerCertificate; }
  void SetTrustServerCertificate(bool Value) { FTrustServerCertificate = Value; }
  TProxyOptions* ProxyOptions() const { return FProxyOptions.get(); }
  // Copies Value's settings; Value stays the caller's.
  void SetProxyOptions(const TProxyOptions* Value) { FProxyOptions->Assign(Value); }

  // Whether the two may share pooled connections: every setting but Enabled
  // equal, texts compared exactly. False for nullptr.
  bool Equals(const THttpOptions* HttpOptions) const;

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  bool FEnabled = false;
  String FUrl;
  String FUsername;
  String FPassword;
  bool FTrustServerCertificate = false;
  std::unique_ptr<TProxyOptions> FProxyOptions;
};

class TSSLOptions : public TPersistent {
  RENOVO_CLASS(TSSLOptions)
public:
  TSSLOptions() = default;
  ~TSSLOptions() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  const String& CA() const { return FCA; }
  void SetCA(const String& Value) { FCA = Value; }
  const String& Cert() const { return FCert; }
  void SetCert(const String& Value) { FCert = Value; }
  const String& Key() const { return FKey; }
  void SetKey(const String& Value) { FKey = Value; }
  const String& Cipher() const { return FCipher; }
  void SetCipher(const String& Value) { FCipher = Value; }
  bool IgnoreServerCertificateValidity() const { return FIgnoreServerCertificateValidity; }
  void SetIgnoreServerCertificateValidity(bool V) { FIgnoreServerCertificateValidity = V; }
  bool IgnoreServerCertificateConstraints() const { return FIgnoreServerCertificateConstraints; }
  void SetIgnoreServerCertificateConstraints(bool V) { FIgnoreServerCertificateConstraints = V; }
  bool TrustServerCertificate() const { return FTrustServerCertificate; }
  void SetTrustServerCertificate(bool V) { FTrustServerCertificate = V; }
  bool ForceUseTrustServerCertificate() const { return FForceUseTrustServerCertificate; }
  void SetForceUseTrustServerCertificate(bool V) { FForceUseTrustServerCertificate = V; }
  bool IgnoreServerCertificateInsecurity() const { return FIgnoreServerCertificateInsecurity; }
  void SetIgnoreServerCertificateInsecurity(bool V) { FIgnoreServerCertificateInsecurity = V; }
  const String& IdentityDNSName() const { return FIdentityDNSName; }
  void SetIdentityDNSName(const String& Value) { FIdentityDNSName = Value; }

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  bool FEnabled = false;
  String FCA;
  String FCert;
  String FKey;
  String FCipher;
  bool FIgnoreServerCertificateValidity = false;
  bool FIgnoreServerCertificateConstraints = false;
  bool FTrustServerCertificate = false;
  bool FForceUseTrustServerCertificate = false;
  bool FIgnoreServerCertificateInsecurity = false;
  String FIdentityDNSName;
};

class TSSHOptions : public TPersistent {
  RENOVO_CLASS(TSSHOptions)
public:
  TSSHOptions() = default;
  ~TSSHOptions() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  const String& Hostname() const { return FHostname; }
  void SetHostname(const String& Value) { FHostname = Value; }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  const String& Username() const { return FUsername; }
  void SetUsername(const String& Value) { FUsername = Value; }
  const String& Password() const { return FPassword; }
  void SetPassword(const String& Value) { FPassword = Value; }
  const String& ClientKey() const { return FClientKey; }
  void SetClientKey(const String& Value) { FClientKey = Value; }
  const String& ClientKeyPassword() const { return FClientKeyPassword; }
  void SetClientKeyPassword(const String& Value) { FClientKeyPassword = Value; }
  const String& ServerKey() const { return FServerKey; }
  void SetServerKey(const String& Value) { FServerKey = Value; }
  const String& Path() const { return FPath; }
  void SetPath(const String& Value) { FPath = Value; }

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  bool FEnabled = false;
  String FHostname;
  int32_t FPort = 0;
  String FUsername;
  String FPassword;
  String FClientKey;
  String FClientKeyPassword;
  String FServerKey;
  String FPath;
};

// ---------------------------------------------------------------------------
// I/O handler

// The base of a pluggable transport a connection component may be given (one
// that tunnels through SSL or SSH, say). Handle denotes one connection the
// handler made. The clients registered with it are not owned.
class TCRIOHandler : public TComponent {
  RENOVO_CLASS(TCRIOHandler)
public:
  explicit TCRIOHandler(TComponent* AOwner);
  ~TCRIOHandler() override;

  String HandlerType() { return GetHandlerType(); }

  virtual void EmptyHook();
  virtual int ZeroResultHook();
  virtual void RequiredOverride();
  virtual String GetHandlerType();
  // Opens a connection and returns its handle object; the base raises the
  // abstract-method error.
  virtual TObject* Connect(const String& Server, int Port, THttpOptions* HttpOptions,
                           TSSLOptions* SSLOptions, TSSHOptions* SSHOptions, TIPVersion IPVersion);
  // The operations below mean what TCRVio's operations of the same names mean,
  // for the connection Handle; the base fails an assertion.
  virtual void Disconnect(TObject* Handle);
  virtual int ReadNoWait(TObject* Handle, uint8_t* Buffer, int Offset, int Count);
  virtual int Read(TObject* Handle, uint8_t* Buffer, int Offset, int Count);
  virtual int Write(TObject* Handle, const uint8_t* Buffer, int Offset, int Count);
  virtual bool WaitForData(TObject* Handle, int MillisecondsTimeout);
  virtual int GetTimeout(TObject* Handle);
  virtual void SetTimeout(TObject* Handle, int Value);

  TList* Clients() const { return FList.get(); }

private:
  friend class TCRIOHandlerUtils;
  std::unique_ptr<TList> FList;
};

class TCRIOHandlerUtils {
public:
  // Adds Client to Obj's clients (twice when registered twice).
  static void RegisterClient(TCRIOHandler* Obj, TObject* Client);
  // Removes one entry of Client; nothing when it is absent.
  static void UnRegisterClient(TCRIOHandler* Obj, TObject* Client);
};

} // namespace renovo
