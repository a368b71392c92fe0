// tests/net/CRVioTcpTest.cpp - the socket and TCP transports against real
// loopback listeners: connecting, time-outs, every resolved address, aborts
// from other threads, asynchronous receive, options and address texts.
#include "net/CRVioTcp.h"

#include "NetTestSupport.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace renovo {
namespace {

TEST(CRVioTcpTest, NewTransportHasTheDefaults) {
  TCRVioTcp Vio;
  EXPECT_FALSE(Vio.Connected());
  EXPECT_EQ(Vio.ReceiveTimeout(), 30);
  EXPECT_EQ(Vio.Timeout(), 30);
  EXPECT_EQ(Vio.SendTimeout(), 0);
  EXPECT_EQ(Vio.ConnectionTimeout(), 0);
  EXPECT_EQ(Vio.SendBuffer(), 8192);
  EXPECT_EQ(Vio.ReceiveBuffer(), 8192);
  EXPECT_EQ(Vio.IPVersion(), ivIPv4);
  ExpectThrowsWithMessage<SocketException>([&] { Vio.WaitForData(0); }, u"Socket not connected");
  uint8_t Byte = 0;
  EXPECT_EQ(Vio.Write(&Byte, 0, 1), 0);
  EXPECT_EQ(Vio.LastError(), u"Error on data writing to the connection: Invalid socket");
  ExpectThrowsWithMessage<SocketException>([&] { Vio.ReadNoWait(&Byte, 0, 1); },
                                           u"Socket not connected");
}

TEST(CRVioTcpTest, ClientAndServerExchangeDataOverLoopback) {
  TLoopbackListener Listener;
  const auto Data = TestBytes(1 << 20);
  std::unique_ptr<TCRVioTcp> Server;
  std::thread ServerThread([&] {
    RunGuarded([&] {
      Server = Listener.Accept();
      std::vector<uint8_t> In(Data.size());
      ASSERT_EQ(ReadExactly(*Server, In.data(), int(In.size())), int(In.size()));
      ASSERT_EQ(Server->Write(In.data(), 0, int(In.size())), int(In.size()));
    });
  });
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  Client.Connect();
  EXPECT_TRUE(Client.Connected());
  EXPECT_EQ(Client.Write(Data.data(), 0, int(Data.size())), int(Data.size()));
  std::vector<uint8_t> Back(Data.size());
  EXPECT_EQ(ReadExactly(Client, Back.data(), int(Back.size())), int(Back.size()));
  EXPECT_EQ(Back, Data);
  ServerThread.join();
  EXPECT_EQ(Client.GetRemoteIP(), u"127.0.0.1");
  EXPECT_EQ(Client.GetRemotePort(), Listener.Port());
  EXPECT_EQ(Client.GetLocalIP(), u"127.0.0.1");
  EXPECT_EQ(Server->GetRemotePort(), Client.GetLocalPort());

  // The endpoint cannot change while connected; the message is kept.
  ExpectThrowsWithMessage<SocketException>([&] { Client.SetHost(u"other"); },
                                           u"Cannot change host for the active connection");
  EXPECT_EQ(Client.LastError(), u"Cannot change host for the active connection");
  EXPECT_EQ(Client.LastErrorCode(), 0);
  ExpectThrowsWithMessage<SocketException>([&] { Client.SetPort(1); },
                                           u"Cannot change port for the active connection");
  ExpectThrowsWithMessage<SocketException>(
      [&] { Client.SetIPVersion(ivIPv6); },
      u"Cannot change TCP/IP version for the active connection");
  EXPECT_EQ(Client.Host(), u"127.0.0.1");

  // Bytes waiting show as available; the peer's close reads as 0 without error.
  const uint8_t Three[3] = {1, 2, 3};
  ASSERT_EQ(Server->Write(Three, 0, 3), 3);
  ASSERT_TRUE(Client.WaitForData(-1));
  EXPECT_EQ(Client.Available(), 3);
  Server->Close();
  uint8_t In[8];
  EXPECT_EQ(ReadExactly(Client, In, 8), 3);
  EXPECT_EQ(Client.LastError(), u"");

  // Writing on to the vanished peer fails with the cause and does not end
  // the process with a signal.
  int Written = 0;
  for (int I = 0; I < 64 && Client.LastErrorCode() == 0; ++I)
    Written = Client.Write(Data.data(), 0, 65536);
  EXPECT_EQ(Written, 0);
  EXPECT_TRUE(Client.LastErrorCode() == 10054 || Client.LastErrorCode() == 10058)
      << Client.LastErrorCode();
  EXPECT_EQ(Client.LastError().rfind(u"Error on data writing to the connection:\r\n", 0), 0u)
      << StringToUtf8(Client.LastError());
}

TEST(CRVioTcpTest, RefusedConnectReportsTheCause) {
  const int Port = UnusedPort();
  TCRVioTcp Vio(u"127.0.0.1", Port, ivIPv4);
  try {
    Vio.Connect();
    FAIL() << "connected to a closed port";
  } catch (const SocketException& E) {
    EXPECT_EQ(E.Message(),
              u"Cannot connect to server on host '127.0.0.1':\r\nConnection refused.\r\nSocket "
              u"Error Code: 10061($274D)");
    EXPECT_EQ(E.ErrorCode(), 10061);
  }
  EXPECT_FALSE(Vio.Connected()); // no half-open handle is left
  EXPECT_EQ(Vio.LastErrorCode(), 10061);
}

TEST(CRVioTcpTest, ConnectTimesOutAgainstAFullAcceptQueue) {
  // A listener that never accepts: once its queue is full, further attempts
  // get no answer at all.
  TLoopbackListener Listener(/*Backlog=*/0);
  std::vector<std::unique_ptr<TCRVioTcp>> Queued;
  String Failure;
  std::chrono::steady_clock::duration Waited{};
  for (int I = 0; I < 16 && Failure.empty(); ++I) {
    auto Vio = std::make_unique<TCRVioTcp>(u"127.0.0.1", Listener.Port(), ivIPv4);
    Vio->SetConnectionTimeout(1);
    const auto Start = std::chrono::steady_clock::now();
    if (Vio->TryConnect()) {
      Queued.push_back(std::move(Vio));
    } else {
      Waited = std::chrono::steady_clock::now() - Start;
      Failure = Vio->LastError();
      EXPECT_FALSE(Vio->Connected());
    }
  }
  EXPECT_FALSE(Queued.empty());
  EXPECT_EQ(Failure, u"Cannot connect to server on host '127.0.0.1': Connection timed out");
  // The time-out is 1 s. The bound of 5 s leaves a loaded machine room and
  // still shows a time-out taken in the wrong unit (10 s for 1 s).
  EXPECT_LT(Waited, std::chrono::seconds(5));
}

// Resolves "localhost" as ::1 first and 127.0.0.1 second, whatever the
// system's hosts file says, and records the families connected to.
class TIPv6FirstResolver : public TSocketServices {
public:
  int Resolve(const String& Host, int Family, std::vector<TSockAddress>& Addresses) override {
    if (Host != u"localhost")
      return TSocketServices::Resolve(Host, Family, Addresses);
    TSockAddress V6;
    V6.Family = SockFamilyInet6;
    V6.Address[15] = 1;
    TSockAddress V4;
    V4.Address[0] = 127;
    V4.Address[3] = 1;
    Addresses = {V6, V4};
    return 0;
  }
  int Connect(TSocketHandle Sd, const TSockAddress& Address, int TimeoutMs) override {
    Families.push_back(Address.Family);
    return TSocketServices::Connect(Sd, Address, TimeoutMs);
  }
  std::vector<int> Families;
};

TEST(CRVioTcpTest, EveryResolvedAddressIsTriedInTurn) {
  TIPv6FirstResolver Resolver;
  TSocketServicesScope Scope(&Resolver);
  TLoopbackListener Listener;                    // 127.0.0.1 only
  TCRVioTcp Vio(u"", Listener.Port(), ivIPBoth); // an empty host is localhost
  Listener.Connect(Vio);
  EXPECT_EQ(Vio.Host(), u"localhost");
  EXPECT_EQ(Resolver.Families, (std::vector<int>{SockFamilyInet6, SockFamilyInet}));
  EXPECT_EQ(Vio.GetRemoteIP(), u"127.0.0.1");

  // When every address fails, the last failure is reported.
  TCRVioTcp Refused(u"localhost", UnusedPort(), ivIPBoth);
  EXPECT_FALSE(Refused.TryConnect());
  EXPECT_EQ(Refused.LastErrorCode(), 10061);
  EXPECT_NE(Refused.LastError().find(u"Cannot connect to server on host 'localhost'"),
            String::npos);
}

class TNoSuchHost : public TSocketServices {
public:
  int Resolve(const String&, int, std::vector<TSockAddress>& Addresses) override {
    Addresses.clear();
    return SockErrHostNotFound;
  }
};

TEST(CRVioTcpTest, UnknownHostNamesTheHost) {
  TNoSuchHost Resolver;
  TSocketServicesScope Scope(&Resolver);
  TCRVioTcp Vio(u"db.example", 1521, ivIPv4);
  ExpectThrowsWithMessage<SocketException>(
      [&] { Vio.Connect(); }, u"Unknown host 'db.example'.\r\nSocket Error Code: 11001($2AF9)");
}

// Watches receives and closes: a descriptor must never be closed while a
// receive on it is still running.
class TReceiveWatch : public TSocketServices {
public:
  int Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) override {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      ++FInReceive[Sd];
    }
    Entered.SetEvent();
    const int Err = TSocketServices::Receive(Sd, Buffer, Count, Received);
    std::lock_guard<std::mutex> Guard(FLock);
    --FInReceive[Sd];
    return Err;
  }
  int Close(TSocketHandle Sd) override {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      if (FInReceive[Sd] > 0)
        ++ClosedInUse;
    }
    return TSocketServices::Close(Sd);
  }
  TEvent Entered;
  std::atomic<int> ClosedInUse{0};

private:
  std::mutex FLock;
  std::map<TSocketHandle, int> FInReceive;
};

TEST(CRVioTcpTest, CloseFromOtherThreadsWakesABlockedReader) {
  TReceiveWatch Watch;
  TSocketServicesScope Scope(&Watch);
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  Client.SetReceiveTimeout(0); // block without limit
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(Client);
  std::atomic<int> Closed{0};
  Client.SetOnClose([&](TObject*) { ++Closed; });

  int Result = -1;
  String Error;
  std::thread Reader([&] {
    RunGuarded([&] {
      uint8_t Buffer[16];
      Result = Client.Read(Buffer, 0, 16); // the server never sends
      Error = Client.LastError();
    });
  });
  ASSERT_EQ(Watch.Entered.WaitFor(10000), wrSignaled);
  std::vector<std::thread> Closers;
  for (int I = 0; I < 4; ++I)
    Closers.emplace_back([&] { Client.Close(); });
  for (auto& T : Closers)
    T.join();
  Reader.join();
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Error, u"Socket was aborted");
  EXPECT_EQ(Closed.load(), 1);
  EXPECT_EQ(Watch.ClosedInUse.load(), 0);
  EXPECT_FALSE(Client.Connected());
}

// Tells when a wait for data has begun.
class TWaitWatch : public TSocketServices {
public:
  int WaitReadable(TSocketHandle Sd, int TimeoutMs, bool& Readable) override {
    Entered.SetEvent();
    return TSocketServices::WaitReadable(Sd, TimeoutMs, Readable);
  }
  TEvent Entered;
};

TEST(CRVioTcpTest, CloseWakesAReceiveThreadWaitingForData) {
  TWaitWatch Watch;
  TSocketServicesScope Scope(&Watch);
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(Client);
  uint8_t Buffer[8];
  std::atomic<bool> Called{false};
  Client.BeginReceive(
      Buffer, 0, 8, [&](IScAsyncResult*) { Called = true; }, nullptr);
  ASSERT_EQ(Watch.Entered.WaitFor(10000), wrSignaled);
  std::thread Closer([&] { Client.Close(); }); // the thread waits without limit
  Closer.join();
  EXPECT_FALSE(Called.load());
  EXPECT_FALSE(Client.Connected());
}

// Socket services whose close and shutdown fail, with an error code or by
// raising (the handle is closed all the same, so that none leaks).
class TFailingClose : public TWaitWatch {
public:
  int Shutdown(TSocketHandle Sd, int How) override {
    TSocketServices::Shutdown(Sd, How);
    return Fail.load() ? SockErrNotSocket : 0;
  }
  int Close(TSocketHandle Sd) override {
    const int Err = TSocketServices::Close(Sd);
    if (Fail.load() && Raise)
      throw SocketException(u"close failed", SockErrNotSocket);
    return Fail.load() ? SockErrNotSocket : Err;
  }
  std::atomic<bool> Fail{false};
  bool Raise = false;
};

// Only the owner's close tells anyone: destroying a transport releases the
// socket and joins its receive thread (woken from its wait for data) without
// OnClose, even when closing the socket fails; Free closes first, firing it.
TEST(CRVioTcpTest, DestroyingATransportReleasesItSilently) {
  for (const bool Raise : {false, true}) {
    SCOPED_TRACE(Raise ? "close raises" : "close fails with an error code");
    TFailingClose Failing;
    Failing.Raise = Raise;
    TSocketServicesScope Scope(&Failing);
    TLoopbackListener Listener;
    auto Client = std::make_unique<TCRVioTcp>(u"127.0.0.1", Listener.Port(), ivIPv4);
    std::unique_ptr<TCRVioTcp> Server = Listener.Connect(*Client);
    std::atomic<int> Closed{0}, Called{0};
    Client->SetOnClose([&](TObject*) { ++Closed; });
    uint8_t Buffer[8];
    Client->BeginReceive(
        Buffer, 0, 8, [&](IScAsyncResult*) { ++Called; }, nullptr);
    ASSERT_EQ(Failing.Entered.WaitFor(EventWaitMs), wrSignaled);
    Failing.Fail = true;
    {
      TWatchdog Bound(EventWaitMs, "destroying a transport with a receive thread");
      Client.reset();
    }
    EXPECT_EQ(Closed.load(), 0);
    EXPECT_EQ(Called.load(), 0);
    Failing.Fail = false;
  }

  TLoopbackListener Listener;
  auto* Client = new TCRVioTcp(u"127.0.0.1", Listener.Port(), ivIPv4);
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(*Client);
  int Closed = 0;
  Client->SetOnClose([&](TObject*) { ++Closed; });
  Client->Free();
  EXPECT_EQ(Closed, 1);
}

TEST(CRVioTcpTest, AsynchronousReceiveCallsBackForEachJob) {
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(Client);

  uint8_t Buffer[16] = {};
  TEvent Done(/*ManualReset=*/false);
  int Received = -1;
  auto Callback = [&](IScAsyncResult*) {
    RunGuarded([&] { Received = Client.EndReceive(nullptr); });
    Done.SetEvent();
  };
  for (const char* Text : {"hello", "world"}) {
    SCOPED_TRACE(Text);
    Client.BeginReceive(Buffer, 2, 14, Callback, nullptr);
    ExpectThrowsWithMessage<EInvalidOperation>(
        [&] { Client.BeginReceive(Buffer, 0, 1, Callback, nullptr); }, u"Input/Output error");
    ASSERT_EQ(Server->Write(reinterpret_cast<const uint8_t*>(Text), 0, 5), 5);
    ASSERT_EQ(Done.WaitFor(10000), wrSignaled);
    EXPECT_EQ(Received, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer) + 2, 5), Text);
  }

  // The peer's close: EndReceive gives 0 without an error, and the receive
  // thread ends, closing the transport.
  TEvent Closed;
  Client.SetOnClose([&](TObject*) { Closed.SetEvent(); });
  Client.BeginReceive(Buffer, 0, 16, Callback, nullptr);
  Server->Close();
  ASSERT_EQ(Done.WaitFor(10000), wrSignaled);
  EXPECT_EQ(Received, 0);
  ASSERT_EQ(Closed.WaitFor(10000), wrSignaled);
  EXPECT_FALSE(Client.Connected());

  // Regression: the ended thread used to be restarted, and the next job never
  // called back. Now a new thread takes it.
  Server = Listener.Connect(Client);
  Client.BeginReceive(Buffer, 0, 16, Callback, nullptr);
  ASSERT_EQ(Server->Write(reinterpret_cast<const uint8_t*>("again"), 0, 5), 5);
  ASSERT_EQ(Done.WaitFor(10000), wrSignaled);
  EXPECT_EQ(Received, 5);
}

// Fails receives on demand with a reset connection.
class TFailingReceive : public TSocketServices {
public:
  int Receive(TSocketHandle Sd, void* Buffer, int Count, int& Received) override {
    if (Fail.load()) {
      Received = 0;
      return SockErrConnectionReset;
    }
    return TSocketServices::Receive(Sd, Buffer, Count, Received);
  }
  std::atomic<bool> Fail{false};
};

TEST(CRVioTcpTest, FailedEndReceiveLeavesNoReceivePending) {
  TFailingReceive Failing;
  TSocketServicesScope Scope(&Failing);
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(Client);
  TEvent Closed;
  Client.SetOnClose([&](TObject*) { Closed.SetEvent(); });
  uint8_t Buffer[4];
  String Error;
  TEvent Done(/*ManualReset=*/false);
  int Received = -1;
  Failing.Fail = true;
  Client.BeginReceive(
      Buffer, 0, 4,
      [&](IScAsyncResult*) {
        try {
          Client.EndReceive(nullptr);
        } catch (const SocketException& E) {
          Error = E.Message();
        }
        Done.SetEvent();
      },
      nullptr);
  ASSERT_EQ(Server->Write(reinterpret_cast<const uint8_t*>("x"), 0, 1), 1);
  ASSERT_EQ(Done.WaitFor(10000), wrSignaled);
  EXPECT_EQ(Error, u"Error on data reading from the connection:\r\nConnection reset by "
                   u"peer.\r\nSocket Error Code: 10054($2746)");
  ASSERT_EQ(Closed.WaitFor(10000), wrSignaled); // the failed thread closed the transport

  Failing.Fail = false;
  Server = Listener.Connect(Client);
  // No "Input/Output error": the failed receive is not pending any more.
  Client.BeginReceive(
      Buffer, 0, 4,
      [&](IScAsyncResult*) {
        RunGuarded([&] { Received = Client.EndReceive(nullptr); });
        Done.SetEvent();
      },
      nullptr);
  ASSERT_EQ(Server->Write(reinterpret_cast<const uint8_t*>("yz"), 0, 2), 2);
  ASSERT_EQ(Done.WaitFor(10000), wrSignaled);
  EXPECT_EQ(Received, 2);
}

TEST(CRVioTcpTest, NonBlockingReceptionFiresOnAsyncReceive) {
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  std::unique_ptr<TCRVioTcp> Server = Listener.Connect(Client);
  TEvent Fired;
  Client.SetOnAsyncReceive([&](TObject* Sender) {
    EXPECT_EQ(Sender, &Client);
    uint8_t Byte;
    EXPECT_EQ(Client.ReadNoWait(&Byte, 0, 1), 1);
    Client.Close(); // closing from the handler itself must not deadlock
    Fired.SetEvent();
  });
  Client.SetNonBlocking(true);
  ASSERT_EQ(Server->Write(reinterpret_cast<const uint8_t*>("!"), 0, 1), 1);
  ASSERT_EQ(Fired.WaitFor(10000), wrSignaled);
  EXPECT_FALSE(Client.Connected());
}

TEST(CRVioTcpTest, TimeoutsAndBuffersReachTheSocket) {
  TLoopbackListener Listener;
  TCRVioTcp Client(u"127.0.0.1", Listener.Port(), ivIPv4);
  Client.SetSendTimeout(7); // stored while closed, applied by the connect
  Client.SetReceiveBuffer(65536);
  Listener.Connect(Client);
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptReceiveTimeout), 30000);
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptSendTimeout), 7000);
  EXPECT_GE(Client.GetSocketOption(SockLevelSocket, SockOptReceiveBuffer), 65536);
  EXPECT_EQ(Client.GetSocketOption(SockLevelTcp, SockOptTcpNoDelay), 1);
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptKeepAlive), 1);
  // Regression: a send time-out of 0 left the old one in force.
  Client.SetSendTimeout(0);
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptSendTimeout), 0);
  Client.SetReceiveTimeout(0);
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptReceiveTimeout), 0);
  Client.SetTimeout(2); // receive and connection time-out
  EXPECT_EQ(Client.GetSocketOption(SockLevelSocket, SockOptReceiveTimeout), 2000);
  EXPECT_EQ(Client.ConnectionTimeout(), 2);
  ExpectThrowsWithMessage<SocketException>(
      [&] { Client.SetSocketOption(0, 8, 1); },
      u"Error on setting socket options:\r\n" +
          SocketServices().ErrorMessage(SockErrNoProtocolOption) +
          u".\r\nSocket Error Code: 10042($273A)");
}

TEST(CRVioTcpTest, ServerUseAcceptsThroughBeginAccept) {
  TCRVioTcp Listener;
  Listener.SetBindAddress(u"127.0.0.1");
  Listener.Bind();
  Listener.Listen(4);
  ExpectThrowsWithMessage<SocketException>([&] { Listener.Bind(); }, u"Socket error");
  ExpectThrowsWithMessage<SocketException>([&] { Listener.EndAccept(nullptr); }, u"Socket error");
  const int Port = Listener.GetLocalPort();
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    TCRVioTcp Client;
    std::thread Connecting([&] {
      RunGuarded([&] {
        bool Called = false;
        Client.BeginConnect(
            u"127.0.0.1", Port, ivIPv4, [&](IScAsyncResult*) { Called = true; }, nullptr);
        EXPECT_TRUE(Called);
        ExpectThrowsWithMessage<SocketException>(
            [&] { Client.BeginConnect(u"127.0.0.1", Port, ivIPv4, nullptr, nullptr); },
            u"Socket error");
        Client.EndConnect(nullptr);
      });
    });
    Listener.BeginAccept(nullptr, nullptr);
    std::unique_ptr<TCRVioTcp> Accepted = Listener.EndAccept(nullptr);
    Connecting.join();
    ASSERT_TRUE(Accepted);
    EXPECT_EQ(Accepted->GetRemotePort(), Client.GetLocalPort());
    EXPECT_EQ(Accepted->GetSocketOption(SockLevelSocket, SockOptKeepAlive), 1);
  }
}

TEST(CRVioTcpTest, IPv6LoopbackWhenTheSystemHasIt) {
  TCRVioTcp Listener(u"", 0, ivIPv6);
  Listener.SetBindAddress(u"::1");
  try {
    Listener.Bind();
  } catch (const SocketException& E) {
    GTEST_SKIP() << "no IPv6 loopback here: " << E.what();
  }
  Listener.Listen(4);
  std::thread Accepting([&] {
    RunGuarded([&] {
      TSocketHandle Sd;
      TSockAddress From;
      Listener.Accept(Sd, From);
      Listener.CreateNew(Sd, From);
    });
  });
  TCRVioTcp Client(u"::1", Listener.GetLocalPort(), ivIPv6);
  Client.Connect();
  Accepting.join();
  EXPECT_EQ(Client.GetRemoteIP(), u"0:0:0:0:0:0:0:1");
}

TEST(CRVioTcpTest, AddressTexts) {
  TSockAddress V6;
  V6.Family = SockFamilyInet6;
  const uint8_t Bytes[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0xBC, 0xDE};
  std::memcpy(V6.Address, Bytes, 16);
  EXPECT_EQ(TCRVioTcp::SockAddrToIP(V6), u"2001:DB8:0:0:0:0:A:BCDE");
  EXPECT_EQ(TCRVioTcp::GetSockAddrSize(&V6), 28);
  TSockAddress V4;
  const uint8_t Four[4] = {10, 0, 255, 1};
  std::memcpy(V4.Address, Four, 4);
  EXPECT_EQ(TCRVioTcp::SockAddrToIP(V4), u"10.0.255.1");
  EXPECT_EQ(TCRVioTcp::GetSockAddrSize(&V4), 16);
  EXPECT_EQ(TCRVioTcp::GetSockAddrSize(nullptr), 16);
  TSockAddress Other;
  Other.Family = 1;
  ExpectThrowsWithMessage<SocketException>([&] { TCRVioTcp::SockAddrToIP(Other); },
                                           u"Unknown socket error");

  const std::pair<const char16_t*, bool> Literals[] = {
      {u"::1", true},        {u"fe80::1%eth0", true},     {u"2001:db8::/32", true},
      {u"127.0.0.1", false}, {u"localhost", false},       {u"", false},
      {u"[::1]", false},     {u"db.example:1521", false},
  };
  for (const auto& [Host, IsLiteral] : Literals) {
    SCOPED_TRACE(StringToUtf8(Host));
    EXPECT_EQ(TCRVioTcp::IsIPv6Literal(Host), IsLiteral);
  }
}

} // namespace
} // namespace renovo
