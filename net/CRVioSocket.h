// net/CRVioSocket.h - the transport over one socket handle: endpoint settings,
// time-outs and buffer sizes, the handle with its lock, the abort that works
// from any thread, and the wait for incoming data.
#pragma once

#include "net/CRVio.h"
#include "platform/Sockets.h"

#include <atomic>
#include <vector>

namespace renovo {

// A socket transport; it opens no connection itself (TCRVioTcp does). Owned
// and used by one thread, except Close and AbortSocket, which any thread may
// call while another is blocked in a socket call on the same handle, and a
// write that a second thread may make while the owner reads (TCRVio).
class TCRVioSocket : public TCRVio {
  RENOVO_CLASS(TCRVioSocket)
public:
  static constexpr int DefaultReceiveTimeout = 30; // seconds
  static constexpr int DefaultBufferSize = 8192;   // bytes

  TCRVioSocket();
  TCRVioSocket(const String& Hostname, int Port, TIPVersion IPVersion);
  ~TCRVioSocket() override;

  // Endpoint settings, refused with SocketException while connected.
  const String& BindAddress() const { return FBindAddress; }
  void SetBindAddress(const String& Value);
  const String& Host() const { return FHostName; }
  void SetHost(const String& Value);
  int Port() const { return FPort; }
  void SetPort(int Value);
  TIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIPVersion Value);

  // Buffer sizes in bytes, applied at once to an open socket.
  int SendBuffer() const { return FSendBuffer; }
  void SetSendBuffer(int Value);
  int ReceiveBuffer() const { return FReceiveBuffer; }
  void SetReceiveBuffer(int Value);

  // Shuts the handle down and marks the transport aborted, so that a connect
  // in progress creates no new handle. A thread blocked on the handle returns;
  // the handle is closed once the last such call has left it.
  virtual void AbortSocket();
  // Raises SSocketNotConnected when closed; after an abort by another
  // thread it returns false.
  bool WaitForData(int MillisecondsTimeout) override;
  // The handle, for callers that issue their own socket calls.
  TSocketHandle GetSocket() const { return FSd.load(); }

protected:
  int GetConnectionTimeout() override { return FConnectionTimeout; }
  void DoSetConnectionTimeout(int Value) override { FConnectionTimeout = Value; }
  int GetSendTimeout() override { return FSendTimeout; }
  void DoSetSendTimeout(int Value) override;
  int GetReceiveTimeout() override { return FReceiveTimeout; }
  void DoSetReceiveTimeout(int Value) override;
  bool GetConnected() override;
  void ShutdownIO() override;
  void CloseIO() override;

  // Use of the handle by one socket call: while a use is open an abort shuts
  // the handle down but leaves closing it to the last use, so that no call
  // ever runs on a descriptor number the system has handed out again.
  bool AcquireHandle(TSocketHandle& Sd);
  void ReleaseHandle();
  class THandleUse {
  public:
    explicit THandleUse(TCRVioSocket& Vio) : FVio(Vio), FHeld(Vio.AcquireHandle(FSd)) {}
    ~THandleUse() {
      if (FHeld)
        FVio.ReleaseHandle();
    }
    THandleUse(const THandleUse&) = delete;
    THandleUse& operator=(const THandleUse&) = delete;
    bool Held() const { return FHeld; }
    TSocketHandle Sd() const { return FSd; }
    // The transport no longer holds this handle (it was aborted meanwhile).
    bool Lost() const { return FVio.FSd.load() != FSd; }

  private:
    TCRVioSocket& FVio;
    TSocketHandle FSd = InvalidSocketHandle;
    bool FHeld;
  };
  // Creates a handle of Family and opens a use of it for the caller: 0, a
  // socket error code, or -1 when the transport was aborted.
  int CreateHandle(int Family, TSocketHandle& Sd);
  // Takes a handle made elsewhere (an accepted connection).
  void AdoptHandle(TSocketHandle Sd);
  // Gives the handle up as AbortSocket does; Abort also marks the transport.
  void DropHandle(bool Abort);
  bool Aborted();

  // Apply the time-outs and buffer sizes to the open handle; a failing option
  // call raises EOSError with the socket error code.
  void ApplySendTimeout();
  void ApplyReceiveTimeout();
  void ApplySendBuffer();
  void ApplyReceiveBuffer();
  // The system's text for a socket error code.
  static String ErrorText(int Code);
  void RefuseWhileConnected(int MessageId);

private:
  void ApplyOption(int Name, int32_t Value);

  String FBindAddress;
  String FHostName;
  int32_t FPort = 0;
  int32_t FConnectionTimeout = 0;
  int32_t FSendTimeout = 0;
  int32_t FReceiveTimeout = DefaultReceiveTimeout;
  int32_t FSendBuffer = DefaultBufferSize;
  int32_t FReceiveBuffer = DefaultBufferSize;
  TIPVersion FIPVersion = ivIPv4;
  TCriticalSection hLockSd; // guards FSd's change, FAborted and the uses
  std::atomic<TSocketHandle> FSd{InvalidSocketHandle};
  bool FAborted = false;
  int FHandleUses = 0;
  // Handles given up while in use, closed when the last use ends.
  std::vector<TSocketHandle> FHandlesToClose;
};

// The socket library, started once for the process by the first connect and
// cleaned up when the network library stops. Returns 0 or the error code.
int StartupSocketLibrary();
void CleanupSocketLibrary();
// After clean-up, failed reads and writes leave no message.
bool SocketLibraryFinalized();

} // namespace renovo
