// tests/net/CRVioProxyTest.cpp - the HTTP proxy tunnel: against a fake proxy
// in the test for the requests it sends and the replies a real proxy rarely
// gives, and against proxies carrying a session to an echo server: a real
// tinyproxy (Linux) and a relay written here (both systems).
#include "NetTestSupport.h"

#include "net/CRVioTcp.h"
#include "platform/Clock.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

// A one-connection proxy: reads the request up to its blank line, answers
// with Reply, then echoes whatever the client sends until it closes (or
// closes at once after the reply with CloseAfterReply).
class TFakeProxy {
public:
  explicit TFakeProxy(std::string Reply, bool CloseAfterReply = false)
      : FReply(std::move(Reply)), FServer([this, CloseAfterReply](TCRVioTcp& Conn) {
          uint8_t Byte;
          while (FRequest.size() < 4 || FRequest.compare(FRequest.size() - 4, 4, "\r\n\r\n") != 0) {
            if (Conn.Read(&Byte, 0, 1) != 1)
              return;
            FRequest += char(Byte);
          }
          Conn.Write(reinterpret_cast<const uint8_t*>(FReply.data()), 0, int(FReply.size()));
          if (CloseAfterReply)
            return;
          uint8_t Buffer[256];
          for (int N; (N = Conn.ReadNoWait(Buffer, 0, sizeof Buffer)) > 0;)
            Conn.Write(Buffer, 0, N);
        }) {}
  int Port() { return FServer.Port(); }
  // The request received; read after the client has closed.
  const std::string& Request() const { return FRequest; }

private:
  std::string FReply;
  std::string FRequest;
  TOneShotServer FServer; // last: its thread uses the members above
};

std::unique_ptr<TCRVioTcp> ProxiedVio(int ProxyPort, const String& User = u"",
                                      const String& Password = u"", const String& Provider = u"",
                                      const String& Host = u"db", int Port = 1521) {
  TProxyOptions Proxy;
  Proxy.SetHostname(u"127.0.0.1");
  Proxy.SetPort(ProxyPort);
  Proxy.SetUsername(User);
  Proxy.SetPassword(Password);
  return std::make_unique<TCRVioTcp>(&Proxy, Provider, Host, Port, ivIPv4);
}

const char* const Established = "HTTP/1.1 200 Connection established\r\n\r\n";

TEST(CRVioProxyTest, SendsTheConnectRequest) {
  struct Case {
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Provider;
    const char16_t* Host;
    const char* Request;
  };
  const Case Cases[] = {
      {u"", u"", u"", u"db", "CONNECT db:1521 HTTP/1.0\r\n\r\n"},
      {u"user", u"pass", u"", u"db",
       "CONNECT db:1521 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
      {u"\u00fcser", u"", u"Renovo Data", u"db",
       "CONNECT db:1521 HTTP/1.1\r\nUser-Agent: Renovo Data\r\nProxy-Authorization: Basic "
       "w7xzZXI6\r\n\r\n"},
      {u"", u"", u"   ", u"db", "CONNECT db:1521 HTTP/1.0\r\n\r\n"}, // blanks: no User-Agent
      // Regression: an IPv6 literal went out unbracketed, its colons running
      // into the port's.
      {u"", u"", u"", u"fd00::5", "CONNECT [fd00::5]:1521 HTTP/1.0\r\n\r\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Request);
    std::string Request;
    {
      TFakeProxy Proxy(Established);
      auto Vio = ProxiedVio(Proxy.Port(), C.User, C.Password, C.Provider, C.Host);
      Vio->Connect();
      EXPECT_EQ(Vio->GetRemotePort(), Proxy.Port()); // the socket went to the proxy
      Vio->Close();
      Request = Proxy.Request();
    }
    EXPECT_EQ(Request, C.Request);
  }
}

TEST(CRVioProxyTest, ServerBytesAfterTheReplyStayUnread) {
  for (const char* Status : {"HTTP/1.1 200 Connection established", "HTTP/1.0 200 OK"}) {
    SCOPED_TRACE(Status);
    TFakeProxy Proxy(std::string(Status) + "\r\nProxy-agent: fake\r\n\r\nX");
    auto Vio = ProxiedVio(Proxy.Port());
    Vio->Connect();
    uint8_t Byte = 0;
    ASSERT_EQ(Vio->Read(&Byte, 0, 1), 1);
    EXPECT_EQ(Byte, 'X');
    Vio->Close();
  }
}

TEST(CRVioProxyTest, RefusedTunnelsReportTheReply) {
  const std::pair<std::string, const char16_t*> Cases[] = {
      {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
       "realm=\"p\"\r\n\r\n",
       u"HTTP error: 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\""},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", u"HTTP error: 502 Bad Gateway"},
      {"SSH-2.0-OpenSSH\r\n\r\n", u"Unknown HTTP version: SSH-2.0-O"},
      {"HTTP/2 200\r\n\r\n", u"Unknown HTTP version: HTTP/2 20"},
      {"HTTP/1.1 200" + std::string(1000, 'x'), u"HTTP response is very large"},
      {"HTTP/1.1 200 OK\r\n", u"The proxy closed the connection before the end of its reply"},
  };
  for (const auto& [Reply, Message] : Cases) {
    SCOPED_TRACE(StringToUtf8(Message));
    TFakeProxy Proxy(Reply, /*CloseAfterReply=*/true);
    auto Vio = ProxiedVio(Proxy.Port());
    try {
      Vio->Connect();
      ADD_FAILURE() << "the tunnel opened";
    } catch (const SocketException& E) {
      EXPECT_EQ(E.Message(), Message);
      EXPECT_EQ(E.ErrorCode(), 0);
    }
    EXPECT_TRUE(Vio->Connected()); // left open for the caller to close
    Vio->Close();
  }
}

// Receives at most three bytes at a time, so that a reply arrives in pieces.
class TSmallReceives : public TSocketServices {
public:
  int Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) override {
    return TSocketServices::Receive(Sd, Buffer, Count < 3 ? Count : 3, Received);
  }
};

TEST(CRVioProxyTest, ReplySplitAcrossReads) {
  TSmallReceives Small;
  TSocketServicesScope Scope(&Small);
  // CR LF CR in one read, then LF: the matcher's state carries over.
  TFakeProxy Proxy("HTTP/1.1 200 OK\r\nVia: a\r\r\n\r\nYZ");
  auto Vio = ProxiedVio(Proxy.Port());
  Vio->Connect();
  uint8_t Bytes[2] = {};
  ASSERT_EQ(ReadExactly(*Vio, Bytes, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes), 2), "YZ");
  Vio->Close();
}

// ---------------------------------------------------------------------------
// Proxies carrying a session

// A CONNECT proxy for one client: checks Basic authentication when it is
// given Credentials (base64 of "user:password") and answers 407 when they do
// not match, connects to the host and port the request names, answers 200 and
// relays both ways until each side has closed.
class TRelayProxy {
public:
  explicit TRelayProxy(std::string Credentials)
      : FCredentials(std::move(Credentials)),
        FServer([this](TCRVioTcp& Client) { Serve(Client); }) {}
  int Port() { return FServer.Port(); }

private:
  void Serve(TCRVioTcp& Client) {
    std::string Request;
    uint8_t Byte;
    while (Request.size() < 4 || Request.compare(Request.size() - 4, 4, "\r\n\r\n") != 0) {
      if (Client.Read(&Byte, 0, 1) != 1)
        return;
      Request += char(Byte);
    }
    if (!FCredentials.empty() && Request.find("\r\nProxy-Authorization: Basic " + FCredentials +
                                              "\r\n") == std::string::npos) {
      Send(Client, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                   "Proxy-Authenticate: Basic realm=\"relay\"\r\n\r\n");
      return;
    }
    // "CONNECT host:port HTTP/1.x"
    const size_t HostAt = Request.find(' ') + 1, PortAt = Request.find(':', HostAt) + 1;
    const std::string Host = Request.substr(HostAt, PortAt - 1 - HostAt);
    TCRVioTcp Target(Utf8ToString(Host), std::stoi(Request.substr(PortAt)), ivIPv4);
    Target.Connect();
    Send(Client, "HTTP/1.1 200 Connection established\r\n\r\n");
    std::thread Back([&] { RunGuarded([&] { Relay(Target, Client); }); });
    RunGuarded([&] { Relay(Client, Target); });
    Target.ShutDown(SockShutdownSend); // the echo server sees the end and closes
    Back.join();
    Target.Close();
  }
  static void Send(TCRVioTcp& Vio, const std::string& Text) {
    Vio.Write(reinterpret_cast<const uint8_t*>(Text.data()), 0, int(Text.size()));
  }
  static void Relay(TCRVioTcp& From, TCRVioTcp& To) {
    uint8_t Buffer[4096];
    for (int N; (N = From.ReadNoWait(Buffer, 0, sizeof Buffer)) > 0;)
      To.Write(Buffer, 0, N);
  }

  std::string FCredentials;
  TOneShotServer FServer; // last: its thread uses the members above
};

// A proxy that carries sessions.
class TSessionProxy {
public:
  virtual ~TSessionProxy() = default;
  virtual const char* Name() const = 0;
  virtual int Port() = 0;
  // The start of the reply to a wrong password.
  virtual const char16_t* Refusal() const = 0;
  virtual bool Listening() const { return true; }
  virtual std::string Log() const { return ""; }
};

class TRelaySessionProxy : public TSessionProxy {
public:
  explicit TRelaySessionProxy(std::string Credentials) : FProxy(std::move(Credentials)) {}
  const char* Name() const override { return "relay"; }
  int Port() override { return FProxy.Port(); }
  const char16_t* Refusal() const override {
    return u"HTTP error: 407 Proxy Authentication Required\r\n";
  }

private:
  TRelayProxy FProxy;
};

#if !defined(_WIN32)
// A tinyproxy on a free loopback port, in the foreground of a background
// shell job, stopped by its process id.
class TTinyProxy : public TSessionProxy {
public:
  explicit TTinyProxy(const std::string& BasicAuth) {
    FPort = UnusedPort();
    std::string Config = "Port " + std::to_string(FPort) +
                         "\nListen 127.0.0.1\nTimeout 30\nMaxClients 4\nAllow 127.0.0.1\n";
    if (!BasicAuth.empty())
      Config += "BasicAuth " + BasicAuth + "\n";
    WriteFileBytes(FDir.File(u"tinyproxy.conf"), Config);
    const std::string Start = "cd '" + FDir.NativePath() +
                              "' && { tinyproxy -d -c tinyproxy.conf > log 2>&1 & echo $! > pid; }";
    if (std::system(Start.c_str()) != 0)
      return;
    // Waits (five seconds at most) until it listens.
    for (int Try = 0; Try < 250 && !FListening; ++Try) {
      TCRVioTcp Probe(u"127.0.0.1", FPort, ivIPv4);
      FListening = Probe.TryConnect();
      if (!FListening)
        SleepMs(20);
    }
  }
  ~TTinyProxy() override {
    const std::string Pid = ReadFileBytes(FDir.File(u"pid"));
    if (!Pid.empty())
      std::system(("kill " + Pid.substr(0, Pid.find('\n')) + " 2>/dev/null").c_str());
  }
  const char* Name() const override { return "tinyproxy"; }
  bool Listening() const override { return FListening; }
  int Port() override { return FPort; }
  std::string Log() const override { return ReadFileBytes(FDir.File(u"log")); }
  // tinyproxy answers 401 here, where most proxies answer 407.
  const char16_t* Refusal() const override { return u"HTTP error: 401 Unauthorized\r\n"; }

private:
  TTempDir FDir;
  int FPort = 0;
  bool FListening = false;
};

bool HaveTinyProxy() {
  return std::system("command -v tinyproxy > /dev/null 2>&1") == 0;
}

#endif

using TProxyFactory = std::function<std::unique_ptr<TSessionProxy>()>;

// The proxies that carry sessions here, each opened anew for every session:
// tinyproxy with BasicAuth ("user password", Linux only; it must be
// installed) and the relay with the same Credentials in base64.
std::vector<TProxyFactory> SessionProxies(const std::string& BasicAuth,
                                          const std::string& Credentials) {
  std::vector<TProxyFactory> Proxies;
#if !defined(_WIN32)
  EXPECT_TRUE(HaveTinyProxy()) << "tinyproxy is missing: scripts/dev setup installs it";
  Proxies.push_back([BasicAuth] { return std::make_unique<TTinyProxy>(BasicAuth); });
#else
  (void)BasicAuth;
#endif
  Proxies.push_back([Credentials] { return std::make_unique<TRelaySessionProxy>(Credentials); });
  return Proxies;
}

// An echo server for one session: sends back each piece it receives.
class TEchoServer : public TOneShotServer {
public:
  TEchoServer()
      : TOneShotServer([](TCRVioTcp& Conn) {
          uint8_t Buffer[4096];
          for (int N; (N = Conn.ReadNoWait(Buffer, 0, sizeof Buffer)) > 0;)
            Conn.Write(Buffer, 0, N);
        }) {}
};

void RunSessionThroughProxy(TCRVioTcp& Vio) {
  const auto Data = TestBytes(100000);
  ASSERT_EQ(Vio.Write(Data.data(), 0, int(Data.size())), int(Data.size()));
  std::vector<uint8_t> Back(Data.size());
  ASSERT_EQ(ReadExactly(Vio, Back.data(), int(Back.size())), int(Back.size()));
  EXPECT_EQ(Back, Data);
}

TEST(CRVioProxyTest, ProxiesCarryASessionWithoutAuthentication) {
  for (const TProxyFactory& Open : SessionProxies("", "")) {
    auto Proxy = Open();
    SCOPED_TRACE(Proxy->Name());
    ASSERT_TRUE(Proxy->Listening()) << Proxy->Log();
    TEchoServer Echo;
    auto Vio = ProxiedVio(Proxy->Port(), u"", u"", u"Renovo", u"127.0.0.1", Echo.Port());
    Vio->Connect();
    RunSessionThroughProxy(*Vio);
    Vio->Close();
  }
}

TEST(CRVioProxyTest, ProxiesCarryASessionWithBasicAuthentication) {
  for (const TProxyFactory& Open : SessionProxies("renovo s3cret", "cmVub3ZvOnMzY3JldA==")) {
    {
      auto Proxy = Open();
      SCOPED_TRACE(Proxy->Name());
      ASSERT_TRUE(Proxy->Listening()) << Proxy->Log();
      TEchoServer Echo;
      auto Vio = ProxiedVio(Proxy->Port(), u"renovo", u"s3cret", u"", u"127.0.0.1", Echo.Port());
      Vio->Connect();
      RunSessionThroughProxy(*Vio);
      Vio->Close();
    }
    auto Proxy = Open();
    SCOPED_TRACE(Proxy->Name());
    ASSERT_TRUE(Proxy->Listening()) << Proxy->Log();
    TEchoServer Echo;
    auto Vio = ProxiedVio(Proxy->Port(), u"renovo", u"wrong", u"", u"127.0.0.1", Echo.Port());
    try {
      Vio->Connect();
      ADD_FAILURE() << "a wrong password opened the tunnel";
    } catch (const SocketException& E) {
      EXPECT_EQ(E.Message().rfind(Proxy->Refusal(), 0), 0u) << E.what();
    }
    Vio->Close();
  }
}

} // namespace
} // namespace renovo
