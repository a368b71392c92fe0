// platform/SocketsPosix.cpp - POSIX sockets standing in for Windows Sockets: Winsock
// families, option numbers and error codes are mapped to and from their POSIX
// counterparts here and nowhere else.
#include "platform/Files.h"
#include "platform/Sockets.h"
#include "platform/SocketsPrivate.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace renovo {

// ---------------------------------------------------------------------------
// Error codes

struct TErrnoCode {
  int Errno;
  int Code;
};

// errno values and their Winsock codes. The first entry for a code gives its
// text back (SocketServices().ErrorMessage).
static const TErrnoCode ErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},
    {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},  {EALREADY, 10037},
    {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},        {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {ENOBUFS, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {EPIPE, 10058},           {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},        {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065}, {ENOMEM, 8},
};

static int CodeOfErrno(int Err) {
  for (const TErrnoCode& E : ErrnoCodes)
    if (E.Errno == Err)
      return E.Code;
  return Err; // below 10000, so it never reads as a Winsock code
}

static int LastCode() {
  return CodeOfErrno(errno);
}

struct TResolverCode {
  int Code;
  int GaiError;
};

static const TResolverCode ResolverCodes[] = {
    {SockErrHostNotFound, EAI_NONAME},
    {SockErrTryAgain, EAI_AGAIN},
    {SockErrNoRecovery, EAI_FAIL},
    {SockErrNoData, EAI_NODATA},
};

static int CodeOfResolverError(int GaiError) {
  switch (GaiError) {
  case EAI_NONAME:
    return SockErrHostNotFound;
  case EAI_AGAIN:
    return SockErrTryAgain;
  case EAI_FAIL:
    return SockErrNoRecovery;
  case EAI_NODATA:
  case EAI_ADDRFAMILY:
    return SockErrNoData;
  case EAI_FAMILY:
    return SockErrFamilyNotSupported;
  case EAI_MEMORY:
    return CodeOfErrno(ENOMEM);
  case EAI_SYSTEM:
    return LastCode();
  default:
    return SockErrNoRecovery;
  }
}

String TSocketServices::ErrorMessage(int Code) {
  for (const TResolverCode& R : ResolverCodes)
    if (R.Code == Code)
      return Utf8ToString(::gai_strerror(R.GaiError));
  for (const TErrnoCode& E : ErrnoCodes)
    if (E.Code == Code)
      return SysErrorMessage(E.Errno);
  return SysErrorMessage(Code);
}

// ---------------------------------------------------------------------------
// Addresses

static int NativeFamily(int Family) {
  switch (Family) {
  case SockFamilyInet:
    return AF_INET;
  case SockFamilyInet6:
    return AF_INET6;
  default:
    return AF_UNSPEC;
  }
}

int TSocketServices::Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses) {
  Addresses.clear();
  addrinfo Hints;
  std::memset(&Hints, 0, sizeof Hints);
  Hints.ai_family = NativeFamily(Family);
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_protocol = IPPROTO_TCP;
  addrinfo* Result = nullptr;
  const int Err = ::getaddrinfo(StringToUtf8(Host).c_str(), nullptr, &Hints, &Result);
  if (Err != 0)
    return CodeOfResolverError(Err);
  for (const addrinfo* I = Result; I; I = I->ai_next) {
    TSockAddress A;
    if (I->ai_addr && SockAddressFromNative(I->ai_addr, A))
      Addresses.push_back(A);
  }
  ::freeaddrinfo(Result);
  return Addresses.empty() ? SockErrNoData : 0;
}

// ---------------------------------------------------------------------------
// Handles

int TSocketServices::Startup() {
  return 0;
}

void TSocketServices::Cleanup() {}

int TSocketServices::Create(int Family, TSocketHandle& Sd) {
  Sd = InvalidSocketHandle;
  const int Fd = ::socket(NativeFamily(Family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (Fd < 0)
    return LastCode();
  Sd = Fd;
  return 0;
}

int TSocketServices::Close(TSocketHandle Sd) {
  // A close interrupted by a signal has released the descriptor all the same
  // on Linux; trying again could close a descriptor reused meanwhile.
  return ::close(static_cast<int>(Sd)) == 0 || errno == EINTR ? 0 : LastCode();
}

int TSocketServices::Shutdown(TSocketHandle Sd, int How) {
  const int NativeHow = How == SockShutdownReceive ? SHUT_RD
                        : How == SockShutdownSend  ? SHUT_WR
                                                   : SHUT_RDWR;
  return ::shutdown(static_cast<int>(Sd), NativeHow) == 0 ? 0 : LastCode();
}

static int64_t MonotonicMs() {
  timespec T;
  ::clock_gettime(CLOCK_MONOTONIC, &T);
  return int64_t(T.tv_sec) * 1000 + T.tv_nsec / 1000000;
}

// poll on one descriptor, resumed after signals with the time that is left.
// Returns poll's result (0 on time-out) or -1 with errno.
static int PollOne(int Fd, short Events, int TimeoutMs, short& REvents) {
  const int64_t Deadline = TimeoutMs < 0 ? 0 : MonotonicMs() + TimeoutMs;
  for (;;) {
    pollfd P = {Fd, Events, 0};
    int Wait = -1;
    if (TimeoutMs >= 0) {
      const int64_t Left = Deadline - MonotonicMs();
      Wait = Left <= 0 ? 0 : static_cast<int>(Left);
    }
    const int R = ::poll(&P, 1, Wait);
    if (R < 0 && errno == EINTR)
      continue;
    REvents = P.revents;
    return R;
  }
}

static int SetBlocking(int Fd, bool Blocking) {
  const int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags < 0)
    return LastCode();
  const int NewFlags = Blocking ? Flags & ~O_NONBLOCK : Flags | O_NONBLOCK;
  if (NewFlags != Flags && ::fcntl(Fd, F_SETFL, NewFlags) < 0)
    return LastCode();
  return 0;
}

// The connect is always made non-blocking and waited for with poll, so that a
// time-out needs no thread and a Shutdown from another thread ends the wait.
int TSocketServices::Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) {
  const int Fd = static_cast<int>(Sd);
  sockaddr_storage S;
  const socklen_t Len = SockAddressToNative(Address, S);
  if (int Err = SetBlocking(Fd, false))
    return Err;
  int Result = 0;
  if (::connect(Fd, reinterpret_cast<const sockaddr*>(&S), Len) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      Result = LastCode();
    } else {
      short REvents = 0;
      const int R = PollOne(Fd, POLLOUT, TimeoutMs, REvents);
      if (R < 0) {
        Result = LastCode();
      } else if (R == 0) {
        Result = SockErrTimedOut;
      } else {
        int SoError = 0;
        socklen_t SoLen = sizeof SoError;
        if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &SoError, &SoLen) != 0)
          Result = LastCode();
        else if (SoError != 0)
          Result = CodeOfErrno(SoError);
        else if (REvents & (POLLHUP | POLLERR))
          Result = CodeOfErrno(ECONNABORTED); // shut down while connecting
      }
    }
  }
  const int Err = SetBlocking(Fd, true);
  return Result != 0 ? Result : Err;
}

int TSocketServices::Bind(TSocketHandle Sd, const TSockAddress& Address) {
  sockaddr_storage S;
  const socklen_t Len = SockAddressToNative(Address, S);
  return ::bind(static_cast<int>(Sd), reinterpret_cast<const sockaddr*>(&S), Len) == 0 ? 0
                                                                                       : LastCode();
}

int TSocketServices::Listen(TSocketHandle Sd, int Backlog) {
  return ::listen(static_cast<int>(Sd), Backlog) == 0 ? 0 : LastCode();
}

int TSocketServices::Accept(TSocketHandle Sd, TSocketHandle& NewSd, TSockAddress& From) {
  NewSd = InvalidSocketHandle;
  sockaddr_storage S;
  int Fd;
  // A receive time-out on the listening socket ends accept here (EAGAIN), but
  // not under Winsock, where a listener waits for its clients as long as it
  // takes: so the wait goes on. A shutdown still ends it (EINVAL).
  do {
    socklen_t Len = sizeof S;
    Fd = ::accept4(static_cast<int>(Sd), reinterpret_cast<sockaddr*>(&S), &Len, SOCK_CLOEXEC);
  } while (Fd < 0 && (errno == EINTR || errno == EAGAIN));
  if (Fd < 0)
    return LastCode();
  SockAddressFromNative(reinterpret_cast<const sockaddr*>(&S), From);
  NewSd = Fd;
  return 0;
}

int TSocketServices::LocalAddress(TSocketHandle Sd, TSockAddress& Address) {
  sockaddr_storage S;
  socklen_t Len = sizeof S;
  if (::getsockname(static_cast<int>(Sd), reinterpret_cast<sockaddr*>(&S), &Len) != 0)
    return LastCode();
  return SockAddressFromNative(reinterpret_cast<const sockaddr*>(&S), Address)
             ? 0
             : SockErrFamilyNotSupported;
}

// ---------------------------------------------------------------------------
// Data

// A time-out of a blocking receive or send shows as EAGAIN here; Winsock
// reports it as a time-out.
static int TransferCode() {
  return errno == EAGAIN || errno == EWOULDBLOCK ? SockErrTimedOut : LastCode();
}

int TSocketServices::Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) {
  Received = 0;
  ssize_t N;
  do
    N = ::recv(static_cast<int>(Sd), Buffer, static_cast<size_t>(Count), 0);
  while (N < 0 && errno == EINTR);
  if (N < 0)
    return TransferCode();
  Received = static_cast<int>(N);
  return 0;
}

int TSocketServices::Send(TSocketHandle Sd, const void* Buffer, int Count, int& Sent) {
  Sent = 0;
  ssize_t N;
  do
    N = ::send(static_cast<int>(Sd), Buffer, static_cast<size_t>(Count), MSG_NOSIGNAL);
  while (N < 0 && errno == EINTR);
  if (N < 0)
    return TransferCode();
  Sent = static_cast<int>(N);
  return 0;
}

int TSocketServices::WaitReadable(TSocketHandle Sd, int TimeoutMs, bool& Readable) {
  Readable = false;
  short REvents = 0;
  const int R = PollOne(static_cast<int>(Sd), POLLIN, TimeoutMs, REvents);
  if (R < 0)
    return LastCode();
  if (R > 0 && (REvents & POLLNVAL))
    return SockErrNotSocket;
  Readable = R > 0;
  return 0;
}

int TSocketServices::Available(TSocketHandle Sd, int& Count) {
  int N = 0;
  if (::ioctl(static_cast<int>(Sd), FIONREAD, &N) != 0) {
    Count = 0;
    return LastCode();
  }
  Count = N;
  return 0;
}

// ---------------------------------------------------------------------------
// Options

struct TOptionName {
  int Level, Name;
  int NativeLevel, NativeName;
};

static const TOptionName OptionNames[] = {
    {SockLevelSocket, SockOptReuseAddr, SOL_SOCKET, SO_REUSEADDR},
    {SockLevelSocket, SockOptKeepAlive, SOL_SOCKET, SO_KEEPALIVE},
    {SockLevelSocket, SockOptSendBuffer, SOL_SOCKET, SO_SNDBUF},
    {SockLevelSocket, SockOptReceiveBuffer, SOL_SOCKET, SO_RCVBUF},
    {SockLevelSocket, SockOptSendTimeout, SOL_SOCKET, SO_SNDTIMEO},
    {SockLevelSocket, SockOptReceiveTimeout, SOL_SOCKET, SO_RCVTIMEO},
    {SockLevelTcp, SockOptTcpNoDelay, IPPROTO_TCP, TCP_NODELAY},
};

static const TOptionName* FindOption(int Level, int Name) {
  for (const TOptionName& O : OptionNames)
    if (O.Level == Level && O.Name == Name)
      return &O;
  return nullptr;
}

static bool IsTimeout(const TOptionName& O) {
  return O.NativeLevel == SOL_SOCKET &&
         (O.NativeName == SO_SNDTIMEO || O.NativeName == SO_RCVTIMEO);
}

int TSocketServices::SetOption(TSocketHandle Sd, int Level, int Name, int32_t Value) {
  const TOptionName* O = FindOption(Level, Name);
  if (!O)
    return SockErrNoProtocolOption;
  int R;
  if (IsTimeout(*O)) {
    // Winsock takes milliseconds; here the time-out is a timeval, and a zero
    // one clears any time-out set before.
    timeval Tv;
    const int32_t Ms = Value < 0 ? 0 : Value;
    Tv.tv_sec = Ms / 1000;
    Tv.tv_usec = (Ms % 1000) * 1000;
    R = ::setsockopt(static_cast<int>(Sd), O->NativeLevel, O->NativeName, &Tv, sizeof Tv);
  } else {
    const int V = Value;
    R = ::setsockopt(static_cast<int>(Sd), O->NativeLevel, O->NativeName, &V, sizeof V);
  }
  return R == 0 ? 0 : LastCode();
}

int TSocketServices::GetOption(TSocketHandle Sd, int Level, int Name, int32_t& Value) {
  Value = 0;
  const TOptionName* O = FindOption(Level, Name);
  if (!O)
    return SockErrNoProtocolOption;
  if (IsTimeout(*O)) {
    timeval Tv;
    socklen_t Len = sizeof Tv;
    if (::getsockopt(static_cast<int>(Sd), O->NativeLevel, O->NativeName, &Tv, &Len) != 0)
      return LastCode();
    const int64_t Ms = int64_t(Tv.tv_sec) * 1000 + Tv.tv_usec / 1000;
    Value = Ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(Ms);
    return 0;
  }
  int V = 0;
  socklen_t Len = sizeof V;
  if (::getsockopt(static_cast<int>(Sd), O->NativeLevel, O->NativeName, &V, &Len) != 0)
    return LastCode();
  Value = V;
  return 0;
}

int TSocketServices::SetLinger(TSocketHandle Sd, bool On, int Seconds) {
  linger L;
  L.l_onoff = On ? 1 : 0;
  L.l_linger = Seconds;
  return ::setsockopt(static_cast<int>(Sd), SOL_SOCKET, SO_LINGER, &L, sizeof L) == 0 ? 0
                                                                                      : LastCode();
}

int TSocketServices::SetKeepAliveValues(TSocketHandle Sd, bool On, uint32_t TimeMs,
                                        uint32_t IntervalMs) {
  const int Fd = static_cast<int>(Sd);
  const int Enable = On ? 1 : 0;
  if (::setsockopt(Fd, SOL_SOCKET, SO_KEEPALIVE, &Enable, sizeof Enable) != 0)
    return LastCode();
  if (!On)
    return 0;
  // Whole seconds here, at least one.
  const int Idle = TimeMs < 1000 ? 1 : static_cast<int>(TimeMs / 1000);
  const int Interval = IntervalMs < 1000 ? 1 : static_cast<int>(IntervalMs / 1000);
  if (::setsockopt(Fd, IPPROTO_TCP, TCP_KEEPIDLE, &Idle, sizeof Idle) != 0 ||
      ::setsockopt(Fd, IPPROTO_TCP, TCP_KEEPINTVL, &Interval, sizeof Interval) != 0)
    return LastCode();
  return 0;
}

} // namespace renovo
