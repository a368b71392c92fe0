// net/CRVioTcp.cpp - the TCP transport and its HTTP proxy tunnel.
//
// A connect attempt resolves the target and tries each address in the
// resolver's order until one connects: "localhost" may resolve to ::1 first
// while the server listens on 127.0.0.1 only. A connection time-out is one
// deadline for the whole attempt; each address's connect is non-blocking and
// waited for with poll, so no thread is needed and an abort from another
// thread (a shutdown of the handle) ends the wait at once.
//
// The tunnel: "CONNECT host:port" is sent to the proxy, and its reply is read
// up to the blank line after the headers and not one byte further, so that the
// server's first bytes stay unread for the caller.
#include "net/CRVioTcp.h"

#include "net/CRBase64.h"
#include "net/NetConsts.h"
#include "platform/Clock.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <climits>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRVioTcp, TCRVioSocket)

TCRVioTcp::TCRVioTcp() : FProxyOptions(std::make_unique<TProxyOptions>()) {}

TCRVioTcp::TCRVioTcp(const String& Hostname, int Port, TIPVersion IPVersion)
    : TCRVioSocket(Hostname, Port, IPVersion), FProxyOptions(std::make_unique<TProxyOptions>()) {}

TCRVioTcp::TCRVioTcp(const TProxyOptions* ProxyOptions, const String& ProviderName,
                     const String& Hostname, int Port, TIPVersion IPVersion)
    : TCRVioTcp(Hostname, Port, IPVersion) {
  FProviderName = ProviderName;
  if (ProxyOptions)
    FProxyOptions->Assign(ProxyOptions);
}

TCRVioTcp::~TCRVioTcp() {
  // Here, while this class's overrides still run for the receive thread.
  ReleaseOnDestroy();
}

int TCRVioTcp::GetSockAddrSize(const TSockAddress* SockAddr) {
  return SockAddr && SockAddr->Family == SockFamilyInet6 ? SockAddressSize(SockFamilyInet6)
                                                         : SockAddressSize(SockFamilyInet);
}

bool TCRVioTcp::IsIPv6Literal(StringView Host) {
  bool Colon = false;
  for (Char C : Host) {
    const bool Allowed = (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') ||
                         (C >= u'A' && C <= u'Z') || C == u'%' || C == u'/' || C == u':';
    if (!Allowed)
      return false;
    Colon = Colon || C == u':';
  }
  return Colon;
}

void TCRVioTcp::RaiseLastError() {
  const String Error = LastError();
  if (Error.empty())
    throw SocketException(LoadResString(SSocketUnknownError), 0);
  throw SocketException(Error, LastErrorCode());
}

// ---------------------------------------------------------------------------
// Connecting

static int ResolveFamily(TIPVersion Version, StringView Host) {
  switch (Version) {
  case ivIPv4:
    return SockFamilyInet;
  case ivIPv6:
    return TCRVioTcp::IsIPv6Literal(Host) ? SockFamilyInet6 : SockFamilyUnspec;
  default:
    return SockFamilyUnspec;
  }
}

bool TCRVioTcp::ConnectSocket(const String& Host, int Port, int TimeoutMs) {
  TSocketServices& Sockets = SocketServices();
  std::vector<TSockAddress> Addresses;
  if (const int Err = Sockets.Resolve(Host, ResolveFamily(IPVersion(), Host), Addresses)) {
    SetLastError(FormatRes(SSocketUnknownHost, {Host, Err, Err}), Err);
    return false;
  }
  const uint64_t Deadline =
      Clock().TickCount64() + static_cast<uint64_t>(TimeoutMs < 0 ? 0 : TimeoutMs);
  for (TSockAddress Address : Addresses) {
    TSocketHandle Sd;
    const int CreateErr = CreateHandle(Address.Family, Sd);
    if (CreateErr < 0) {
      SetLastError(LoadResString(SSocketAborted), 0);
      return false;
    }
    if (CreateErr > 0) {
      // This system may lack the address's family; the next address may do.
      SetLastError(FormatRes(SSocketCreateError, {ErrorText(CreateErr), CreateErr, CreateErr}),
                   CreateErr);
      continue;
    }
    int Err;
    {
      auto Release = ScopeExit([this] { ReleaseHandle(); });
      Sockets.SetKeepAliveValues(Sd, /*On=*/true, 15000, 1000);
      Address.Port = static_cast<uint16_t>(Port);
      if (FConnectMode == cmBind) {
        Sockets.SetOption(Sd, SockLevelSocket, SockOptReuseAddr, 1);
        Err = Sockets.Bind(Sd, Address);
      } else {
        int Wait = -1;
        if (TimeoutMs > 0) {
          const uint64_t Now = Clock().TickCount64();
          Wait = Now >= Deadline ? 0 : static_cast<int>(Deadline - Now);
        }
        Err = Sockets.Connect(Sd, Address, Wait);
      }
    }
    if (Aborted()) {
      SetLastError(LoadResString(SSocketAborted), 0);
      return false;
    }
    if (Err == 0) {
      FRemoteSockAddr = std::make_unique<TSockAddress>(Address);
      return true;
    }
    DropHandle(/*Abort=*/false);
    if (FConnectMode == cmBind) {
      SetLastError(FormatRes(SSocketBindError, {Host, ErrorText(Err), Err, Err}), Err);
    } else if (Err == SockErrTimedOut && TimeoutMs > 0 && Clock().TickCount64() >= Deadline) {
      SetLastError(FormatRes(SSocketConnectTimeout, {Host}), Err);
      return false;
    } else {
      SetLastError(FormatRes(SSocketConnectError, {Host, ErrorText(Err), Err, Err}), Err);
    }
  }
  return false;
}

void TCRVioTcp::TuneConnectedSocket() {
  if (FConnectMode == cmConnect) {
    THandleUse Use(*this);
    if (Use.Held())
      SocketServices().SetOption(Use.Sd(), SockLevelTcp, SockOptTcpNoDelay, 1);
  }
  if (SendTimeout() != 0)
    ApplySendTimeout();
  ApplyReceiveTimeout();
  if (SendBuffer() != DefaultBufferSize)
    ApplySendBuffer();
  if (ReceiveBuffer() != DefaultBufferSize)
    ApplyReceiveBuffer();
}

bool TCRVioTcp::TryConnect() {
  TCRVio::TryConnect();
  bool Result = false;
  // Whenever the attempt fails, no handle stays open.
  auto AbortOnFailure = ScopeExit([&] {
    if (!Result)
      AbortSocket();
  });
  DropHandle(/*Abort=*/false);
  AdoptHandle(InvalidSocketHandle);
  FLocalSockAddr.reset();
  FRemoteSockAddr.reset();
  ClearLastError();
  if (Host().empty())
    SetHost(u"localhost");
  if (const int Err = StartupSocketLibrary()) {
    SetLastError(FormatRes(SSocketStartupFailed, {Err}), Err);
    return false;
  }
  String TargetHost = Host();
  int TargetPort = Port();
  if (FConnectMode == cmBind) {
    TargetHost = BindAddress();
  } else if (!FProxyOptions->Hostname().empty()) {
    TargetHost = FProxyOptions->Hostname();
    TargetPort = FProxyOptions->Port();
  }
  int TimeoutMs = -1;
  if (ConnectionTimeout() > 0) {
    const int64_t Ms = int64_t(ConnectionTimeout()) * 1000;
    TimeoutMs = Ms > INT32_MAX ? INT32_MAX : static_cast<int>(Ms);
  }
  if (!ConnectSocket(TargetHost, TargetPort, TimeoutMs))
    return false;
  TuneConnectedSocket();
  Result = true;
  return true;
}

void TCRVioTcp::Connect() {
  FConnectMode = cmConnect;
  if (!TryConnect())
    RaiseLastError();
  if (!FProxyOptions->Hostname().empty())
    OpenProxyTunnel();
}

// ---------------------------------------------------------------------------
// HTTP proxy tunnel

void TCRVioTcp::OpenProxyTunnel() {
  String UserAgent;
  if (!Trim(FProviderName).empty())
    UserAgent = u"\r\nUser-Agent: " + FProviderName;
  // An IPv6 address literal is bracketed, or its colons would run into the port's.
  const String Target = IsIPv6Literal(Host()) ? u"[" + Host() + u"]" : Host();
  String Request;
  if (!FProxyOptions->Username().empty()) {
    const std::string Credentials =
        StringToUtf8(FProxyOptions->Username() + u":" + FProxyOptions->Password());
    const TBytes Encoded = TBase64::Encode(TBytes(Credentials.begin(), Credentials.end()));
    const String Basic = AnsiToString(
        std::string_view(reinterpret_cast<const char*>(Encoded.data()), Encoded.size()));
    Request = Format(u"CONNECT %s:%d HTTP/1.1%s\r\nProxy-Authorization: Basic %s\r\n\r\n",
                     {Target, Port(), UserAgent, Basic});
  } else {
    Request = Format(u"CONNECT %s:%d HTTP/1.0%s\r\n\r\n", {Target, Port(), UserAgent});
  }
  const AnsiString Bytes = StringToAnsi(Request);
  // A send that fails shows as a failed reply read.
  TCRVio::Write(reinterpret_cast<const uint8_t*>(Bytes.data()), 0, static_cast<int>(Bytes.size()));
  CheckProxyResponse(ReadProxyResponse());
}

String TCRVioTcp::ReadProxyResponse() {
  constexpr int BufferSize = 1000;
  uint8_t Buffer[BufferSize];
  int Held = 0;
  int State = 0; // how much of CR LF CR LF has been seen
  auto ReadSome = [&](int Count) {
    const int N = ReadNoWait(Buffer, Held, Count);
    if (N < 1) {
      if (LastError().empty())
        SetLastError(LoadResString(SProxyClosed), 0);
      RaiseLastError();
    }
    for (int I = Held; I < Held + N; ++I) {
      const uint8_t C = Buffer[I];
      if (C == '\r')
        State = State == 2 ? 3 : 1;
      else if (C == '\n' && (State == 1 || State == 3))
        State = State + 1;
      else
        State = 0;
    }
    Held += N;
  };
  ReadSome(16);
  while (State != 4) {
    if (Held + 4 >= BufferSize)
      throw SocketException(LoadResString(SHttpResponseTooLarge), 0);
    ReadSome(4 - State); // never past the blank line
  }
  return AnsiToString(
      std::string_view(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Held - 4)));
}

void TCRVioTcp::CheckProxyResponse(const String& Response) {
  const String Version = Copy(Response, 1, 9);
  if (Version != u"HTTP/1.1 " && Version != u"HTTP/1.0 ")
    throw SocketException(LoadResString(SHttpUnknownVersion) + Version, 0);
  if (Copy(Response, 10, 3) != u"200")
    throw SocketException(LoadResString(SHttpError) + Copy(Response, 10, INT_MAX), 0);
}

// ---------------------------------------------------------------------------
// Reads and writes

int TCRVioTcp::ReadNoWait(uint8_t* Buffer, int Offset, int Count) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  ClearLastError();
  int Received = 0;
  const int Err = SocketServices().Receive(Use.Sd(), Buffer + Offset, Count, Received);
  if (Use.Lost() && Received == 0) {
    // Woken by an abort from another thread.
    SetLastError(LoadResString(SSocketAborted), Err != 0 ? Err : SockErrShutdown);
    return 0;
  }
  if (Err != 0) {
    if (!SocketLibraryFinalized())
      SetLastError(FormatRes(SSocketReadError, {ErrorText(Err), Err, Err}), Err);
    return 0;
  }
  return Received;
}

int TCRVioTcp::WriteNoWait(const uint8_t* Buffer, int Offset, int Count) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  ClearLastError();
  int Sent = 0;
  const int Err = SocketServices().Send(Use.Sd(), Buffer + Offset, Count, Sent);
  if (Use.Lost() && Sent == 0) {
    SetLastError(LoadResString(SSocketAborted), Err != 0 ? Err : SockErrShutdown);
    return 0;
  }
  if (Err != 0) {
    if (!SocketLibraryFinalized())
      SetLastError(FormatRes(SSocketWriteError, {ErrorText(Err), Err, Err}), Err);
    return 0;
  }
  return Sent;
}

int TCRVioTcp::Write(const uint8_t* Buffer, int Offset, int Count) {
  if (!Connected()) {
    SetLastError(LoadResString(SSocketWriteInvalid), 0);
    return 0;
  }
  return TCRVio::Write(Buffer, Offset, Count);
}

int TCRVioTcp::GetAvailable() {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  int Count = 0;
  if (const int Err = SocketServices().Available(Use.Sd(), Count))
    throw SocketException(FormatRes(SSocketGetOptionError, {ErrorText(Err), Err, Err}), Err);
  return Count;
}

// ---------------------------------------------------------------------------
// Server use

void TCRVioTcp::Bind() {
  if (Connected())
    throw SocketException(LoadResString(SSocketError), 0);
  if (BindAddress().empty())
    SetBindAddress(IPVersion() == ivIPv4 ? u"0.0.0.0" : u"::");
  FConnectMode = cmBind;
  auto Restore = ScopeExit([this] { FConnectMode = cmConnect; });
  if (!TryConnect())
    RaiseLastError();
}

void TCRVioTcp::Listen(int Backlog) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  // Any failure here aborts the socket before it is reported.
  bool Done = false;
  auto AbortOnFailure = ScopeExit([&] {
    if (!Done)
      AbortSocket();
  });
  SocketServices().SetLinger(Use.Sd(), /*On=*/true, 5);
  if (const int Err = SocketServices().Listen(Use.Sd(), Backlog)) {
    const String Message = FormatRes(SSocketListenError, {ErrorText(Err), Err, Err});
    SetLastError(Message, Err);
    throw SocketException(Message, Err);
  }
  Done = true;
}

void TCRVioTcp::Accept(TSocketHandle& NewSd, TSockAddress& From) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  From = TSockAddress();
  From.Family = FRemoteSockAddr ? FRemoteSockAddr->Family : SockFamilyInet;
  if (const int Err = SocketServices().Accept(Use.Sd(), NewSd, From))
    throw SocketException(FormatRes(SSocketAcceptError, {ErrorText(Err), Err, Err}), Err);
}

std::unique_ptr<TCRVioTcp> TCRVioTcp::CreateNew(TSocketHandle NewSd, const TSockAddress& From) {
  auto Result = std::make_unique<TCRVioTcp>();
  Result->AdoptHandle(NewSd); // owned from here: freed with Result on any failure
  Result->FRemoteSockAddr = std::make_unique<TSockAddress>(From);
  SocketServices().SetOption(NewSd, SockLevelTcp, SockOptTcpNoDelay, 1);
  Result->SetSocketOption(SockLevelSocket, SockOptKeepAlive,
                          GetSocketOption(SockLevelSocket, SockOptKeepAlive));
  return Result;
}

IScAsyncResult* TCRVioTcp::BeginConnect(const String& AHost, int APort, TIPVersion AIPVersion,
                                        AsyncCallback Callback, TObject* /*State*/) {
  if (FBeginConnect)
    throw SocketException(LoadResString(SSocketError), 0);
  FBeginConnect = true;
  SetHost(AHost);
  SetPort(APort);
  SetIPVersion(AIPVersion);
  Connect();
  if (Callback)
    Callback(nullptr);
  return nullptr;
}

void TCRVioTcp::EndConnect(IScAsyncResult* /*AsyncResult*/) {
  if (!FBeginConnect)
    throw SocketException(LoadResString(SSocketError), 0);
  FBeginConnect = false;
}

IScAsyncResult* TCRVioTcp::BeginAccept(AsyncCallback Callback, TObject* /*State*/) {
  if (FBeginAccept || FAcceptedSocket)
    throw SocketException(LoadResString(SSocketError), 0);
  TSocketHandle NewSd = InvalidSocketHandle;
  TSockAddress From;
  Accept(NewSd, From);
  FAcceptedSocket = CreateNew(NewSd, From);
  FBeginAccept = true;
  if (Callback)
    Callback(nullptr);
  return nullptr;
}

std::unique_ptr<TCRVioTcp> TCRVioTcp::EndAccept(IScAsyncResult* /*AsyncResult*/) {
  if (!FBeginAccept || !FAcceptedSocket)
    throw SocketException(LoadResString(SSocketError), 0);
  FBeginAccept = false;
  return std::move(FAcceptedSocket);
}

// ---------------------------------------------------------------------------
// Options and addresses

void TCRVioTcp::ShutDown(int How) {
  THandleUse Use(*this);
  if (Use.Held())
    SocketServices().Shutdown(Use.Sd(), How);
}

int TCRVioTcp::GetSocketOption(int OptionLevel, int OptionName) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  int32_t Value = 0;
  if (const int Err = SocketServices().GetOption(Use.Sd(), OptionLevel, OptionName, Value))
    throw SocketException(FormatRes(SSocketGetOptionError, {ErrorText(Err), Err, Err}), Err);
  return Value;
}

void TCRVioTcp::SetSocketOption(int OptionLevel, int OptionName, int OptionValue) {
  THandleUse Use(*this);
  if (!Use.Held())
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  if (const int Err = SocketServices().SetOption(Use.Sd(), OptionLevel, OptionName, OptionValue))
    throw SocketException(FormatRes(SSocketSetOptionError, {ErrorText(Err), Err, Err}), Err);
}

const TSockAddress& TCRVioTcp::LocalSockAddr() {
  if (!FLocalSockAddr && FRemoteSockAddr) {
    THandleUse Use(*this);
    if (!Use.Held())
      throw SocketException(LoadResString(SSocketNotConnected), 0);
    auto Address = std::make_unique<TSockAddress>();
    if (const int Err = SocketServices().LocalAddress(Use.Sd(), *Address))
      throw SocketException(FormatRes(SSocketErrorCode, {Err, Err}), Err);
    FLocalSockAddr = std::move(Address);
  }
  if (!FLocalSockAddr)
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  return *FLocalSockAddr;
}

const TSockAddress& TCRVioTcp::RemoteSockAddr() {
  if (!FRemoteSockAddr)
    throw SocketException(LoadResString(SSocketNotConnected), 0);
  return *FRemoteSockAddr;
}

String TCRVioTcp::SockAddrToIP(const TSockAddress& SockAddr) {
  if (SockAddr.Family == SockFamilyInet)
    return Format(u"%d.%d.%d.%d", {SockAddr.Address[0], SockAddr.Address[1], SockAddr.Address[2],
                                   SockAddr.Address[3]});
  if (SockAddr.Family != SockFamilyInet6)
    throw SocketException(LoadResString(SSocketUnknownError), 0);
  String Result;
  for (int I = 0; I < 8; ++I) {
    if (I > 0)
      Result += u':';
    Result += IntToHex(uint32_t(SockAddr.Address[2 * I]) << 8 | SockAddr.Address[2 * I + 1], 1);
  }
  return Result;
}

static int AddressPort(const TSockAddress& SockAddr) {
  if (SockAddr.Family != SockFamilyInet && SockAddr.Family != SockFamilyInet6)
    throw SocketException(LoadResString(SSocketUnknownError), 0);
  return SockAddr.Port;
}

String TCRVioTcp::GetLocalIP() {
  return SockAddrToIP(LocalSockAddr());
}

String TCRVioTcp::GetRemoteIP() {
  return SockAddrToIP(RemoteSockAddr());
}

int TCRVioTcp::GetLocalPort() {
  return AddressPort(LocalSockAddr());
}

int TCRVioTcp::GetRemotePort() {
  return AddressPort(RemoteSockAddr());
}

} // namespace renovo
