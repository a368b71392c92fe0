// platform/SocketsWin.cpp - the socket services on Winsock 2.2, whose
// families, option numbers and error codes are the interface's own.
#include "platform/Sockets.h"
#include "platform/SocketsPrivate.h"
#include "platform/WinPrivate.h"

// winsock2.h first: the other two need its types.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace renovo {

static SOCKET S(TSocketHandle Sd) {
  return static_cast<SOCKET>(Sd);
}

static int LastCode() {
  return ::WSAGetLastError();
}

// A shutdown from another thread does not end a blocking Winsock call (nor,
// under Wine, a WSAPoll) on the same socket. So the sockets made here are
// non-blocking, every call that has to wait polls in short slices, and
// between slices it looks whether its direction was shut down meanwhile. The
// time-outs the interface sets are kept here too: a non-blocking socket
// ignores the system's own.
struct TSocketState {
  std::atomic<bool> ReadShut{false};
  std::atomic<bool> WriteShut{false};
  std::atomic<int> ReceiveTimeoutMs{0}; // 0: none
  std::atomic<int> SendTimeoutMs{0};
};

// The longest a waiting call goes without looking at its socket's state.
constexpr int ShutdownCheckMs = 50;

class TSocketStates {
public:
  void Add(SOCKET Sock) {
    std::lock_guard<std::mutex> Guard(FLock);
    FStates[Sock] = std::make_shared<TSocketState>();
  }
  void Remove(SOCKET Sock) {
    std::lock_guard<std::mutex> Guard(FLock);
    FStates.erase(Sock);
  }
  // The state of a socket made here; a socket from elsewhere has none.
  std::shared_ptr<TSocketState> Find(SOCKET Sock) {
    std::lock_guard<std::mutex> Guard(FLock);
    const auto It = FStates.find(Sock);
    return It == FStates.end() ? nullptr : It->second;
  }

private:
  std::mutex FLock;
  std::unordered_map<SOCKET, std::shared_ptr<TSocketState>> FStates;
};

static TSocketStates& States() {
  static TSocketStates Instance;
  return Instance;
}

// Without the closing period, as POSIX systems word these texts: the
// transports put the text into a sentence of their own.
String TSocketServices::ErrorMessage(int Code) {
  String Text = WinErrorText(static_cast<DWORD>(Code));
  if (!Text.empty() && Text.back() == u'.')
    Text.pop_back();
  return Text;
}

int TSocketServices::Startup() {
  WSADATA Data;
  return ::WSAStartup(MAKEWORD(2, 2), &Data);
}

void TSocketServices::Cleanup() {
  ::WSACleanup();
}

int TSocketServices::Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses) {
  Addresses.clear();
  ADDRINFOW Hints;
  std::memset(&Hints, 0, sizeof Hints);
  Hints.ai_family = Family; // Winsock's numbers are the interface's
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* Result = nullptr;
  const int Err = ::GetAddrInfoW(WinStr(Host), nullptr, &Hints, &Result);
  if (Err != 0)
    return Err;
  for (const ADDRINFOW* I = Result; I; I = I->ai_next) {
    TSockAddress A;
    if (I->ai_addr && SockAddressFromNative(I->ai_addr, A))
      Addresses.push_back(A);
  }
  ::FreeAddrInfoW(Result);
  return Addresses.empty() ? SockErrNoData : 0;
}

static int SetBlocking(SOCKET Sock, bool Blocking) {
  u_long NonBlocking = Blocking ? 0 : 1;
  return ::ioctlsocket(Sock, FIONBIO, &NonBlocking) == 0 ? 0 : LastCode();
}

// A socket made or accepted here: not inherited by started programs,
// non-blocking, known to the states.
static int Adopt(SOCKET Sock) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(Sock), HANDLE_FLAG_INHERIT, 0);
  if (int Err = SetBlocking(Sock, false)) {
    ::closesocket(Sock);
    return Err;
  }
  States().Add(Sock);
  return 0;
}

int TSocketServices::Create(int Family, TSocketHandle& Sd) {
  Sd = InvalidSocketHandle;
  const SOCKET Sock =
      ::WSASocketW(Family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (Sock == INVALID_SOCKET)
    return LastCode();
  // An IPv6 socket also reaches IPv4 peers through mapped addresses
  // ("::ffff:127.0.0.1"), as on other systems; Windows makes it IPv6-only.
  if (Family == SockFamilyInet6) {
    DWORD Off = 0;
    ::setsockopt(Sock, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&Off), sizeof Off);
  }
  if (int Err = Adopt(Sock))
    return Err;
  Sd = static_cast<TSocketHandle>(Sock);
  return 0;
}

int TSocketServices::Close(TSocketHandle Sd) {
  States().Remove(S(Sd));
  return ::closesocket(S(Sd)) == 0 ? 0 : LastCode();
}

static bool IsListening(SOCKET Sock) {
  BOOL Listening = FALSE;
  int Len = sizeof Listening;
  return ::getsockopt(Sock, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&Listening), &Len) ==
             0 &&
         Listening;
}

int TSocketServices::Shutdown(TSocketHandle Sd, int How) {
  const SOCKET Sock = S(Sd);
  // Marked first, so that a call waiting on the socket sees it at its next look.
  if (const auto State = States().Find(Sock)) {
    if (How != SockShutdownSend)
      State->ReadShut = true;
    if (How != SockShutdownReceive)
      State->WriteShut = true;
  }
  if (::shutdown(Sock, How) == 0) // SD_RECEIVE, SD_SEND, SD_BOTH
    return 0;
  // Winsock refuses to shut down a listener; its waiting Accept ends all the same.
  const int Err = LastCode();
  return Err == WSAENOTCONN && IsListening(Sock) ? 0 : Err;
}

enum class TWaitResult { Ready, TimedOut, ShutDown, Failed };

// Waits until Sock is ready for Events (a WSAPoll mask), TimeoutMs passed
// (negative: no limit; 0 looks once) or *Shut was set (when Shut is given);
// Err holds the code on Failed.
static TWaitResult WaitFor(SOCKET Sock, short Events, int TimeoutMs, const std::atomic<bool>* Shut,
                           int& Err) {
  const bool Limited = TimeoutMs >= 0;
  const ULONGLONG Deadline = ::GetTickCount64() + (Limited ? TimeoutMs : 0);
  for (;;) {
    if (Shut && *Shut)
      return TWaitResult::ShutDown;
    int Slice = Shut ? ShutdownCheckMs : -1;
    if (Limited) {
      const ULONGLONG Now = ::GetTickCount64();
      const int Left = Now >= Deadline ? 0 : static_cast<int>(Deadline - Now);
      Slice = Slice < 0 ? Left : std::min(Slice, Left);
    }
    WSAPOLLFD P;
    P.fd = Sock;
    P.events = Events;
    P.revents = 0;
    const int R = ::WSAPoll(&P, 1, Slice);
    if (R == SOCKET_ERROR) {
      Err = LastCode();
      return TWaitResult::Failed;
    }
    if (R > 0) {
      if (P.revents & POLLNVAL) {
        Err = SockErrNotSocket;
        return TWaitResult::Failed;
      }
      return TWaitResult::Ready;
    }
    if (Limited && ::GetTickCount64() >= Deadline)
      return TWaitResult::TimedOut;
  }
}

// A time-out of the interface (0: none) as WaitFor takes it.
static int WaitLimit(int TimeoutMs) {
  return TimeoutMs > 0 ? TimeoutMs : -1;
}

// The address family Sock was made for; SockFamilyUnspec when unknown.
static int FamilyOf(SOCKET Sock) {
  WSAPROTOCOL_INFOW Info;
  int Len = sizeof Info;
  if (::getsockopt(Sock, SOL_SOCKET, SO_PROTOCOL_INFOW, reinterpret_cast<char*>(&Info), &Len) != 0)
    return SockFamilyUnspec;
  return Info.iAddressFamily;
}

// The connect is waited for with WSAPoll, so that a time-out needs no thread
// and a Shutdown from another thread ends the wait.
int TSocketServices::Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) {
  const SOCKET Sock = S(Sd);
  const auto State = States().Find(Sock);
  // An address of the other family is refused as POSIX systems refuse it
  // (Winsock's own code for it varies).
  const int Family = FamilyOf(Sock);
  if (Family != SockFamilyUnspec && Family != Address.Family)
    return SockErrFamilyNotSupported;
  sockaddr_storage Sa;
  const int Len = SockAddressToNative(Address, Sa);
  if (!State) // a socket from elsewhere keeps its mode
    if (int Err = SetBlocking(Sock, false))
      return Err;
  int Result = 0;
  if (::connect(Sock, reinterpret_cast<const sockaddr*>(&Sa), Len) != 0) {
    Result = LastCode();
    if (Result == WSAEWOULDBLOCK) {
      Result = 0;
      int Err = 0;
      switch (WaitFor(Sock, POLLWRNORM, TimeoutMs, State ? &State->WriteShut : nullptr, Err)) {
      case TWaitResult::Failed:
        Result = Err;
        break;
      case TWaitResult::TimedOut:
        Result = SockErrTimedOut;
        break;
      case TWaitResult::ShutDown:
        Result = WSAECONNABORTED;
        break;
      case TWaitResult::Ready: {
        int SoError = 0;
        int SoLen = sizeof SoError;
        if (::getsockopt(Sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&SoError), &SoLen) !=
            0)
          Result = LastCode();
        else if (SoError != 0)
          Result = SoError;
        else if (State && (State->ReadShut || State->WriteShut))
          Result = WSAECONNABORTED; // shut down while connecting
        break;
      }
      }
    }
  }
  const int Err = State ? 0 : SetBlocking(Sock, true);
  return Result != 0 ? Result : Err;
}

int TSocketServices::Bind(TSocketHandle Sd, const TSockAddress& Address) {
  sockaddr_storage Sa;
  const int Len = SockAddressToNative(Address, Sa);
  return ::bind(S(Sd), reinterpret_cast<const sockaddr*>(&Sa), Len) == 0 ? 0 : LastCode();
}

int TSocketServices::Listen(TSocketHandle Sd, int Backlog) {
  return ::listen(S(Sd), Backlog) == 0 ? 0 : LastCode();
}

// A listener waits for its clients as long as it takes (a receive time-out
// does not end it); a shutdown does, with the code a POSIX system gives.
int TSocketServices::Accept(TSocketHandle Sd, TSocketHandle& NewSd, TSockAddress& From) {
  NewSd = InvalidSocketHandle;
  const SOCKET Listener = S(Sd);
  const auto State = States().Find(Listener);
  for (;;) {
    if (State && (State->ReadShut || State->WriteShut))
      return SockErrInvalidArgument;
    sockaddr_storage Sa;
    int Len = sizeof Sa;
    const SOCKET Sock = ::accept(Listener, reinterpret_cast<sockaddr*>(&Sa), &Len);
    if (Sock != INVALID_SOCKET) {
      if (int Err = Adopt(Sock))
        return Err;
      SockAddressFromNative(reinterpret_cast<const sockaddr*>(&Sa), From);
      NewSd = static_cast<TSocketHandle>(Sock);
      return 0;
    }
    const int Code = LastCode();
    if (Code == WSAEINTR)
      continue;
    if (Code != WSAEWOULDBLOCK)
      return Code;
    int Err = 0;
    if (WaitFor(Listener, POLLRDNORM, -1, State ? &State->ReadShut : nullptr, Err) ==
        TWaitResult::Failed)
      return Err;
  }
}

int TSocketServices::LocalAddress(TSocketHandle Sd, TSockAddress& Address) {
  sockaddr_storage Sa;
  int Len = sizeof Sa;
  if (::getsockname(S(Sd), reinterpret_cast<sockaddr*>(&Sa), &Len) != 0)
    return LastCode();
  return SockAddressFromNative(reinterpret_cast<const sockaddr*>(&Sa), Address)
             ? 0
             : SockErrFamilyNotSupported;
}

// Waits until a receive or send on Sock can go on, at most TimeoutMs of the
// interface (0: no limit). 0: try again (ready, or shut down: the caller
// looks at that); else the code to return.
static int WaitForTransfer(SOCKET Sock, short Events, int TimeoutMs,
                           const std::atomic<bool>& Shut) {
  int Err = 0;
  switch (WaitFor(Sock, Events, WaitLimit(TimeoutMs), &Shut, Err)) {
  case TWaitResult::Failed:
    return Err;
  case TWaitResult::TimedOut:
    return SockErrTimedOut;
  default:
    return 0;
  }
}

int TSocketServices::Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) {
  Received = 0;
  const SOCKET Sock = S(Sd);
  const auto State = States().Find(Sock);
  for (;;) {
    if (State && State->ReadShut)
      return 0; // shut down: as the end of the stream
    const int N = ::recv(Sock, static_cast<char*>(Buffer), Count, 0);
    if (N != SOCKET_ERROR) {
      Received = N;
      return 0;
    }
    const int Code = LastCode();
    if (Code == WSAESHUTDOWN)
      return 0;
    if (Code != WSAEWOULDBLOCK || !State)
      return Code;
    if (int Err = WaitForTransfer(Sock, POLLRDNORM, State->ReceiveTimeoutMs, State->ReadShut))
      return Err;
  }
}

int TSocketServices::Send(TSocketHandle Sd, const void* Buffer, int Count, int& Sent) {
  Sent = 0;
  const SOCKET Sock = S(Sd);
  const auto State = States().Find(Sock);
  for (;;) {
    if (State && State->WriteShut)
      return WSAESHUTDOWN;
    const int N = ::send(Sock, static_cast<const char*>(Buffer), Count, 0);
    if (N != SOCKET_ERROR) {
      Sent = N;
      return 0;
    }
    const int Code = LastCode();
    if (Code != WSAEWOULDBLOCK || !State)
      return Code;
    if (int Err = WaitForTransfer(Sock, POLLWRNORM, State->SendTimeoutMs, State->WriteShut))
      return Err;
  }
}

int TSocketServices::WaitReadable(TSocketHandle Sd, int TimeoutMs, bool& Readable) {
  Readable = false;
  const SOCKET Sock = S(Sd);
  const auto State = States().Find(Sock);
  int Err = 0;
  switch (WaitFor(Sock, POLLRDNORM, TimeoutMs, State ? &State->ReadShut : nullptr, Err)) {
  case TWaitResult::Failed:
    return Err;
  case TWaitResult::TimedOut:
    return 0;
  default:
    Readable = true; // data, the peer's close, a failure or a shutdown
    return 0;
  }
}

int TSocketServices::Available(TSocketHandle Sd, int& Count) {
  u_long N = 0;
  if (::ioctlsocket(S(Sd), FIONREAD, &N) != 0) {
    Count = 0;
    return LastCode();
  }
  Count = N > static_cast<u_long>(INT_MAX) ? INT_MAX : static_cast<int>(N);
  return 0;
}

// The options the interface names; others are refused as on every system.
static bool KnownOption(int Level, int Name) {
  if (Level == SockLevelTcp)
    return Name == SockOptTcpNoDelay;
  return Level == SockLevelSocket && (Name == SockOptReuseAddr || Name == SockOptKeepAlive ||
                                      Name == SockOptSendBuffer || Name == SockOptReceiveBuffer ||
                                      Name == SockOptSendTimeout || Name == SockOptReceiveTimeout);
}

int TSocketServices::SetOption(TSocketHandle Sd, int Level, int Name, int32_t Value) {
  if (!KnownOption(Level, Name))
    return SockErrNoProtocolOption;
  // Time-outs are DWORD milliseconds here, as the interface counts them.
  const int V =
      (Name == SockOptSendTimeout || Name == SockOptReceiveTimeout) && Value < 0 ? 0 : Value;
  if (::setsockopt(S(Sd), Level, Name, reinterpret_cast<const char*>(&V), sizeof V) != 0)
    return LastCode();
  if (Level == SockLevelSocket && (Name == SockOptSendTimeout || Name == SockOptReceiveTimeout))
    if (const auto State = States().Find(S(Sd)))
      (Name == SockOptSendTimeout ? State->SendTimeoutMs : State->ReceiveTimeoutMs) = V;
  return 0;
}

int TSocketServices::GetOption(TSocketHandle Sd, int Level, int Name, int32_t& Value) {
  Value = 0;
  if (!KnownOption(Level, Name))
    return SockErrNoProtocolOption;
  int V = 0;
  int Len = sizeof V;
  if (::getsockopt(S(Sd), Level, Name, reinterpret_cast<char*>(&V), &Len) != 0)
    return LastCode();
  Value = Len == 1 ? static_cast<uint8_t>(V) : V; // some Boolean options answer in one byte
  return 0;
}

int TSocketServices::SetLinger(TSocketHandle Sd, bool On, int Seconds) {
  linger L;
  L.l_onoff = On ? 1 : 0;
  L.l_linger = static_cast<u_short>(Seconds < 0 ? 0 : Seconds > 65535 ? 65535 : Seconds);
  return ::setsockopt(S(Sd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&L), sizeof L) ==
                 0
             ? 0
             : LastCode();
}

int TSocketServices::SetKeepAliveValues(TSocketHandle Sd, bool On, uint32_t TimeMs,
                                        uint32_t IntervalMs) {
  tcp_keepalive Values;
  Values.onoff = On ? 1 : 0;
  Values.keepalivetime = TimeMs;
  Values.keepaliveinterval = IntervalMs;
  DWORD Returned = 0;
  return ::WSAIoctl(S(Sd), SIO_KEEPALIVE_VALS, &Values, sizeof Values, nullptr, 0, &Returned,
                    nullptr, nullptr) == 0
             ? 0
             : LastCode();
}

} // namespace renovo
