// net/CRVioTcp.h - the TCP transport: resolves the host, connects with a
// time-out trying every address in turn, tunnels through an HTTP proxy, and
// serves as a listening socket.
#pragma once

#include "net/CRVioSocket.h"

#include <memory>

namespace renovo {

enum TCRConnectMode : uint8_t { cmBind = 0, cmConnect = 1 };

// A TCP connection (or listener). See TCRVioSocket for threading.
class TCRVioTcp : public TCRVioSocket {
  RENOVO_CLASS(TCRVioTcp)
public:
  TCRVioTcp();
  TCRVioTcp(const String& Hostname, int Port, TIPVersion IPVersion);
  // ProxyOptions (may be nullptr) is copied.
  TCRVioTcp(const TProxyOptions* ProxyOptions, const String& ProviderName, const String& Hostname,
            int Port, TIPVersion IPVersion);
  ~TCRVioTcp() override;

  // One connect attempt (or bind, in server use) without raising: failures
  // are left in LastError and LastErrorCode, and no handle stays open.
  bool TryConnect() override;
  // Connects, then opens the proxy tunnel when a proxy host is set; raises
  // SocketException. A failed tunnel leaves the socket open for the caller
  // to close.
  void Connect() override;

  // Server use: bind to BindAddress and Port, listen, accept.
  void Bind();
  void Listen(int Backlog);
  void Accept(TSocketHandle& NewSd, TSockAddress& From);
  // A transport owning the accepted handle NewSd, with From as its remote address.
  std::unique_ptr<TCRVioTcp> CreateNew(TSocketHandle NewSd, const TSockAddress& From);

  // The work is done inside the Begin call, which calls Callback (when set)
  // before it returns; the End call closes the operation.
  IScAsyncResult* BeginConnect(const String& AHost, int APort, TIPVersion AIPVersion,
                               AsyncCallback Callback, TObject* State);
  void EndConnect(IScAsyncResult* AsyncResult);
  IScAsyncResult* BeginAccept(AsyncCallback Callback, TObject* State);
  // Hands the accepted transport over to the caller.
  std::unique_ptr<TCRVioTcp> EndAccept(IScAsyncResult* AsyncResult);

  void ShutDown(int How);
  // 32-bit options by Winsock level and name (platform/Sockets.h).
  int GetSocketOption(int OptionLevel, int OptionName);
  void SetSocketOption(int OptionLevel, int OptionName, int OptionValue);

  // The local address, asked of the system on first use. Raises "Socket not
  // connected" when there is none.
  const TSockAddress& LocalSockAddr();
  const TSockAddress& RemoteSockAddr();
  String GetLocalIP();
  String GetRemoteIP();
  int GetLocalPort();
  int GetRemotePort();

  const String& ProviderName() const { return FProviderName; }
  TProxyOptions* ProxyOptions() const { return FProxyOptions.get(); }

  int ReadNoWait(uint8_t* Buffer, int Offset, int Count) override;
  int WriteNoWait(const uint8_t* Buffer, int Offset, int Count) override;
  int Write(const uint8_t* Buffer, int Offset, int Count) override;

  // Bytes of the address record for SockAddr's family: 28 for IPv6, else 16.
  static int GetSockAddrSize(const TSockAddress* SockAddr);
  // IPv4 as dotted decimal; IPv6 as eight upper-case hexadecimal groups
  // without leading zeros or "::" compression.
  static String SockAddrToIP(const TSockAddress& SockAddr);
  // Digits, letters, "%", "/" and ":" only, with at least one ":".
  static bool IsIPv6Literal(StringView Host);

protected:
  int GetAvailable() override;

private:
  bool ConnectSocket(const String& Host, int Port, int TimeoutMs);
  void TuneConnectedSocket();
  void OpenProxyTunnel();
  String ReadProxyResponse();
  void CheckProxyResponse(const String& Response);
  [[noreturn]] void RaiseLastError();

  String FProviderName;
  std::unique_ptr<TProxyOptions> FProxyOptions;
  std::unique_ptr<TSockAddress> FLocalSockAddr;
  std::unique_ptr<TSockAddress> FRemoteSockAddr;
  TCRConnectMode FConnectMode = cmConnect;
  bool FBeginConnect = false;
  bool FBeginAccept = false;
  // Made by BeginAccept, handed over by EndAccept.
  std::unique_ptr<TCRVioTcp> FAcceptedSocket;
};

} // namespace renovo
