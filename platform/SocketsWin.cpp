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

#include <climits>
#include <cstring>

namespace renovo {

static SOCKET S(TSocketHandle Sd) {
  return static_cast<SOCKET>(Sd);
}

static int LastCode() {
  return ::WSAGetLastError();
}

String TSocketServices::ErrorMessage(int Code) {
  return WinErrorText(static_cast<DWORD>(Code));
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

int TSocketServices::Create(int Family, TSocketHandle& Sd) {
  Sd = InvalidSocketHandle;
  const SOCKET Sock =
      ::WSASocketW(Family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (Sock == INVALID_SOCKET)
    return LastCode();
  // Not inherited by started programs.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(Sock), HANDLE_FLAG_INHERIT, 0);
  Sd = static_cast<TSocketHandle>(Sock);
  return 0;
}

int TSocketServices::Close(TSocketHandle Sd) {
  return ::closesocket(S(Sd)) == 0 ? 0 : LastCode();
}

int TSocketServices::Shutdown(TSocketHandle Sd, int How) {
  return ::shutdown(S(Sd), How) == 0 ? 0 : LastCode(); // SD_RECEIVE, SD_SEND, SD_BOTH
}

// WSAPoll on one socket, the time-out negative for none. Returns WSAPoll's
// result (0 on time-out) or SOCKET_ERROR.
static int PollOne(SOCKET Sock, short Events, int TimeoutMs, short& REvents) {
  WSAPOLLFD P;
  P.fd = Sock;
  P.events = Events;
  P.revents = 0;
  const int R = ::WSAPoll(&P, 1, TimeoutMs < 0 ? -1 : TimeoutMs);
  REvents = P.revents;
  return R;
}

static int SetBlocking(SOCKET Sock, bool Blocking) {
  u_long NonBlocking = Blocking ? 0 : 1;
  return ::ioctlsocket(Sock, FIONBIO, &NonBlocking) == 0 ? 0 : LastCode();
}

// The connect is made non-blocking and waited for with WSAPoll, so that a
// time-out needs no thread and a Shutdown from another thread ends the wait.
int TSocketServices::Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) {
  const SOCKET Sock = S(Sd);
  sockaddr_storage Sa;
  const int Len = SockAddressToNative(Address, Sa);
  if (int Err = SetBlocking(Sock, false))
    return Err;
  int Result = 0;
  if (::connect(Sock, reinterpret_cast<const sockaddr*>(&Sa), Len) != 0) {
    const int Err = LastCode();
    if (Err != WSAEWOULDBLOCK) {
      Result = Err;
    } else {
      short REvents = 0;
      const int R = PollOne(Sock, POLLWRNORM, TimeoutMs, REvents);
      if (R == SOCKET_ERROR) {
        Result = LastCode();
      } else if (R == 0) {
        Result = SockErrTimedOut;
      } else {
        int SoError = 0;
        int SoLen = sizeof SoError;
        if (::getsockopt(Sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&SoError), &SoLen) !=
            0)
          Result = LastCode();
        else if (SoError != 0)
          Result = SoError;
        else if (REvents & (POLLHUP | POLLERR))
          Result = WSAECONNABORTED; // shut down while connecting
      }
    }
  }
  const int Err = SetBlocking(Sock, true);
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

int TSocketServices::Accept(TSocketHandle Sd, TSocketHandle& NewSd, TSockAddress& From) {
  NewSd = InvalidSocketHandle;
  sockaddr_storage Sa;
  SOCKET Sock;
  do {
    int Len = sizeof Sa;
    Sock = ::accept(S(Sd), reinterpret_cast<sockaddr*>(&Sa), &Len);
  } while (Sock == INVALID_SOCKET && LastCode() == WSAEINTR);
  if (Sock == INVALID_SOCKET)
    return LastCode();
  ::SetHandleInformation(reinterpret_cast<HANDLE>(Sock), HANDLE_FLAG_INHERIT, 0);
  SockAddressFromNative(reinterpret_cast<const sockaddr*>(&Sa), From);
  NewSd = static_cast<TSocketHandle>(Sock);
  return 0;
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

int TSocketServices::Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) {
  Received = 0;
  const int N = ::recv(S(Sd), static_cast<char*>(Buffer), Count, 0);
  if (N == SOCKET_ERROR) {
    const int Err = LastCode();
    return Err == WSAESHUTDOWN ? 0 : Err; // shut down: as the end of the stream
  }
  Received = N;
  return 0;
}

int TSocketServices::Send(TSocketHandle Sd, const void* Buffer, int Count, int& Sent) {
  Sent = 0;
  const int N = ::send(S(Sd), static_cast<const char*>(Buffer), Count, 0);
  if (N == SOCKET_ERROR)
    return LastCode();
  Sent = N;
  return 0;
}

int TSocketServices::WaitReadable(TSocketHandle Sd, int TimeoutMs, bool& Readable) {
  Readable = false;
  short REvents = 0;
  const int R = PollOne(S(Sd), POLLRDNORM, TimeoutMs, REvents);
  if (R == SOCKET_ERROR)
    return LastCode();
  if (R > 0 && (REvents & POLLNVAL))
    return SockErrNotSocket;
  Readable = R > 0;
  return 0;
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
  return ::setsockopt(S(Sd), Level, Name, reinterpret_cast<const char*>(&V), sizeof V) == 0
             ? 0
             : LastCode();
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
