// platform/Sockets.h - TCP stream sockets in the shape of Windows Sockets:
// handles, Winsock address families, option numbers and error codes, so that
// the transports above read the same on every system.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <vector>

namespace renovo {

// A socket handle; InvalidSocketHandle when none.
using TSocketHandle = NativeInt;
constexpr TSocketHandle InvalidSocketHandle = -1;
#if RENOVO_WIN32_I686
static_assert(sizeof(TSocketHandle) == 4); // a SOCKET
#endif

// Address families as Windows Sockets numbers them.
constexpr int SockFamilyUnspec = 0;
constexpr int SockFamilyInet = 2;
constexpr int SockFamilyInet6 = 23;

// Directions of Shutdown.
constexpr int SockShutdownReceive = 0;
constexpr int SockShutdownSend = 1;
constexpr int SockShutdownBoth = 2;

// Option levels and names as Windows Sockets numbers them. The two time-outs
// take milliseconds (0: none).
constexpr int SockLevelSocket = 0xFFFF;
constexpr int SockLevelTcp = 6;
constexpr int SockOptReuseAddr = 0x0004;
constexpr int SockOptKeepAlive = 0x0008;
constexpr int SockOptSendBuffer = 0x1001;
constexpr int SockOptReceiveBuffer = 0x1002;
constexpr int SockOptSendTimeout = 0x1005;
constexpr int SockOptReceiveTimeout = 0x1006;
constexpr int SockOptTcpNoDelay = 0x0001; // at SockLevelTcp

// Windows Sockets error codes that callers test for; every other system error
// maps to its Winsock code too (10000 and up, 11001 to 11004 for the resolver).
constexpr int SockErrInterrupted = 10004;
constexpr int SockErrInvalidArgument = 10022;
constexpr int SockErrWouldBlock = 10035;
constexpr int SockErrNotSocket = 10038;
constexpr int SockErrNoProtocolOption = 10042;
constexpr int SockErrFamilyNotSupported = 10047;
constexpr int SockErrConnectionReset = 10054;
constexpr int SockErrNotConnected = 10057;
constexpr int SockErrShutdown = 10058;
constexpr int SockErrTimedOut = 10060;
constexpr int SockErrConnectionRefused = 10061;
constexpr int SockErrHostNotFound = 11001;
constexpr int SockErrTryAgain = 11002;
constexpr int SockErrNoRecovery = 11003;
constexpr int SockErrNoData = 11004;

// An IPv4 or IPv6 socket address. Port is in host byte order; Address holds
// the 4 or 16 address bytes in network order.
struct TSockAddress {
  int Family = SockFamilyInet;
  uint16_t Port = 0;
  uint8_t Address[16] = {};
  uint32_t FlowInfo = 0; // IPv6 only
  uint32_t ScopeId = 0;  // IPv6 only
};

// The socket calls of the process. Tests install a subclass through
// SetSocketServices to inject failures or record calls. Every call that can
// fail returns 0 or a Winsock error code; nothing raises. Calls on one handle
// may come from several threads at once; Shutdown from another thread ends a
// Receive, Send, WaitReadable, Connect or Accept blocked on the same handle
// (the handle itself must be closed only after those calls have returned).
class TSocketServices {
public:
  virtual ~TSocketServices();

  // Starts and stops the socket library (Winsock 2.2); nothing to do here.
  virtual int Startup();
  virtual void Cleanup();

  // The stream (TCP) addresses of Host, in the resolver's order. Family
  // SockFamilyInet or SockFamilyInet6 limits the answer to that family,
  // SockFamilyUnspec takes both. Host is a name or an address literal.
  virtual int Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses);

  // A new TCP stream socket of Family, not inherited by started programs.
  virtual int Create(int Family, TSocketHandle& Sd);
  virtual int Close(TSocketHandle Sd);
  virtual int Shutdown(TSocketHandle Sd, int How);

  // Connects Sd to Address, waiting at most TimeoutMs milliseconds (negative:
  // as long as the system does); SockErrTimedOut when that time passed. The
  // socket stays in blocking mode.
  virtual int Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs);
  virtual int Bind(TSocketHandle Sd, const TSockAddress& Address);
  virtual int Listen(TSocketHandle Sd, int Backlog);
  // Waits for a connection on the listening Sd.
  virtual int Accept(TSocketHandle Sd, TSocketHandle& NewSd, TSockAddress& From);
  virtual int LocalAddress(TSocketHandle Sd, TSockAddress& Address);

  // One receive of at most Count bytes; Received 0 means the peer closed its
  // side (or the socket was shut down). A receive time-out is SockErrTimedOut.
  virtual int Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received);
  // One send of at most Count bytes. A vanished peer is an error code, never
  // a signal.
  virtual int Send(TSocketHandle Sd, const void* Buffer, int Count, int& Sent);
  // Waits at most TimeoutMs milliseconds (negative: without limit) until Sd
  // has data to read, or its peer closed, or it failed or was shut down.
  virtual int WaitReadable(TSocketHandle Sd, int TimeoutMs, bool& Readable);
  // The bytes that can be received without waiting.
  virtual int Available(TSocketHandle Sd, int& Count);

  // A 32-bit option by its Winsock level and name (the constants above). An
  // option this system lacks gives SockErrNoProtocolOption.
  virtual int SetOption(TSocketHandle Sd, int Level, int Name, int32_t Value);
  virtual int GetOption(TSocketHandle Sd, int Level, int Name, int32_t& Value);
  // Lingering on close for Seconds when On.
  virtual int SetLinger(TSocketHandle Sd, bool On, int Seconds);
  // TCP keep-alive probes after TimeMs of silence, every IntervalMs.
  virtual int SetKeepAliveValues(TSocketHandle Sd, bool On, uint32_t TimeMs, uint32_t IntervalMs);

  // The system's text for a socket error code of this interface.
  virtual String ErrorMessage(int Code);
};

// The socket services in use; the system's unless a test replaced them.
TSocketServices& SocketServices();
// Installs Services (not owned; nullptr restores the system's) and returns the
// previous ones.
TSocketServices* SetSocketServices(TSocketServices* Services);

// Bytes of the address record a system call takes for Family: 28 for IPv6,
// 16 otherwise.
int SockAddressSize(int Family);

} // namespace renovo
