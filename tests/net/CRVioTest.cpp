// tests/net/CRVioTest.cpp - the transport base over a scripted channel: the
// read-ahead buffer, the retrying write, the close that runs once; and the
// transport option holders and the I/O handler base.
#include "net/CRVio.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace renovo {
namespace {

// A channel that hands out a scripted byte source in pieces of at most
// PieceSize bytes, and accepts at most AcceptSize bytes per send.
class TScriptedVio final : public TCRVio {
public:
  TScriptedVio() { TryConnect(); }
  ~TScriptedVio() override { ReleaseOnDestroy(); }

  void Connect() override {}
  int ReadNoWait(uint8_t* Buffer, int Offset, int Count) override {
    ReadCalls.push_back(Count);
    const int N = std::min({Count, PieceSize, int(Source.size() - SourcePos)});
    std::memcpy(Buffer + Offset, Source.data() + SourcePos, size_t(N));
    SourcePos += size_t(N);
    return N;
  }
  int WriteNoWait(const uint8_t* Buffer, int Offset, int Count) override {
    ++WriteCalls;
    if (FailCode != 0)
      SetLastError(u"failed", FailCode);
    const int N = std::min(Count, AcceptSize);
    Sink.insert(Sink.end(), Buffer + Offset, Buffer + Offset + N);
    return N;
  }
  bool WaitForData(int) override { return SourcePos < Source.size(); }
  using TCRVio::ClearLastError;
  using TCRVio::SetLastError;

  std::vector<uint8_t> Source;
  size_t SourcePos = 0;
  int PieceSize = 1 << 30;
  std::vector<int> ReadCalls;
  std::vector<uint8_t> Sink;
  int AcceptSize = 1 << 30;
  int FailCode = 0;
  int WriteCalls = 0;
  std::atomic<int> Shutdowns{0};

protected:
  void ShutdownIO() override { ++Shutdowns; }
};

std::vector<uint8_t> Bytes(size_t Count) {
  std::vector<uint8_t> Data(Count);
  for (size_t I = 0; I < Count; ++I)
    Data[I] = uint8_t(I * 13 + 1);
  return Data;
}

TEST(CRVioTest, SmallReadsAreServedFromOneRefill) {
  TScriptedVio Vio;
  Vio.Source = Bytes(100);
  uint8_t Out[30] = {};
  EXPECT_EQ(Vio.Read(Out, 0, 0), 0); // count 0 consumes nothing and calls nothing
  EXPECT_TRUE(Vio.ReadCalls.empty());
  for (int I = 0; I < 3; ++I)
    ASSERT_EQ(Vio.Read(Out, I * 10, 10), 10);
  EXPECT_EQ(Vio.ReadCalls, std::vector<int>{TCRVio::ReadBufferSize});
  EXPECT_EQ(std::vector<uint8_t>(Out, Out + 30),
            std::vector<uint8_t>(Vio.Source.begin(), Vio.Source.begin() + 30));
  // The rest of the refill and then a read past the end: a short count.
  std::vector<uint8_t> Rest(100);
  EXPECT_EQ(Vio.Read(Rest.data(), 0, 100), 70);
  EXPECT_EQ(Rest[0], Vio.Source[30]);
}

TEST(CRVioTest, LargeReadsBypassTheEmptyBuffer) {
  TScriptedVio Vio;
  Vio.Source = Bytes(10000);
  Vio.PieceSize = 3000;
  std::vector<uint8_t> Out(10000);
  ASSERT_EQ(Vio.Read(Out.data(), 0, 4096), 4096);
  // Two receives straight into the caller's buffer, none into the read-ahead buffer.
  EXPECT_EQ(Vio.ReadCalls, (std::vector<int>{4096, 1096}));
  // 2048 bytes (the threshold) also bypass it; 2047 refill it.
  ASSERT_EQ(Vio.Read(Out.data(), 4096, 2048), 2048);
  EXPECT_EQ(Vio.ReadCalls.back(), 2048);
  ASSERT_EQ(Vio.Read(Out.data(), 6144, 2047), 2047);
  EXPECT_EQ(Vio.ReadCalls.back(), TCRVio::ReadBufferSize);
  Out.resize(8191);
  EXPECT_EQ(Out, std::vector<uint8_t>(Vio.Source.begin(), Vio.Source.begin() + 8191));
}

TEST(CRVioTest, WriteRetriesShortSendsAndGivesUpOnFailure) {
  {
    TScriptedVio Vio;
    Vio.AcceptSize = 7;
    const auto Data = Bytes(100);
    EXPECT_EQ(Vio.Write(Data.data(), 0, 100), 100);
    EXPECT_EQ(Vio.Sink, Data);
    EXPECT_EQ(Vio.WriteCalls, 15);
  }
  {
    SCOPED_TRACE("nothing accepted, no error: three tries");
    TScriptedVio Vio;
    Vio.AcceptSize = 0;
    EXPECT_EQ(Vio.Write(Bytes(10).data(), 0, 10), 0);
    EXPECT_EQ(Vio.WriteCalls, 3);
  }
  {
    SCOPED_TRACE("an error code: one try");
    TScriptedVio Vio;
    Vio.AcceptSize = 0;
    Vio.FailCode = 10054;
    EXPECT_EQ(Vio.Write(Bytes(10).data(), 0, 10), 0);
    EXPECT_EQ(Vio.WriteCalls, 1);
  }
}

TEST(CRVioTest, CloseRunsOnceAcrossThreadsAndFiresOnCloseOnce) {
  TScriptedVio Vio;
  std::atomic<int> Fired{0};
  Vio.SetOnClose([&](TObject* Sender) {
    EXPECT_EQ(Sender, &Vio);
    ++Fired;
    throw Exception(u"a handler cannot make Close fail");
  });
  std::vector<std::thread> Threads;
  for (int I = 0; I < 8; ++I)
    Threads.emplace_back([&] { Vio.Close(); });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Vio.Shutdowns.load(), 1);
  EXPECT_EQ(Fired.load(), 1);
  EXPECT_FALSE(Vio.Connected());
  // Reopened, it closes again once; the handler fired already and is gone.
  Vio.TryConnect();
  EXPECT_TRUE(Vio.Connected());
  Vio.Close();
  EXPECT_EQ(Vio.Shutdowns.load(), 2);
  EXPECT_EQ(Fired.load(), 1);
}

// A second thread may write while the owner reads (a break marker): each
// thread sees only its own last failure, and its successes clear only that.
TEST(CRVioTest, LastErrorIsKeptPerThread) {
  TScriptedVio Vio;
  Vio.SetLastError(u"read failed", 10054);
  std::thread Writer([&] {
    EXPECT_EQ(Vio.LastErrorCode(), 0);
    EXPECT_EQ(Vio.LastError(), u"");
    Vio.SetLastError(u"send failed", 10058);
    EXPECT_EQ(Vio.LastError(), u"send failed");
    Vio.ClearLastError(); // a later send succeeded
    EXPECT_EQ(Vio.LastErrorCode(), 0);
  });
  Writer.join();
  EXPECT_EQ(Vio.LastError(), u"read failed");
  EXPECT_EQ(Vio.LastErrorCode(), 10054);
  Vio.ClearLastError();
  EXPECT_EQ(Vio.LastErrorCode(), 0);
}

TEST(CRVioTest, AsyncMisuseIsAnInputOutputError) {
  TScriptedVio Vio;
  ExpectThrowsWithMessage<EInvalidOperation>([&] { Vio.EndReceive(nullptr); },
                                             u"Input/Output error");
}

TEST(CRVioOptionsTest, HttpOptionsCompareAllButEnabled) {
  THttpOptions A, B;
  for (THttpOptions* O : {&A, &B}) {
    O->SetUrl(u"http://host/tunnel");
    O->SetUsername(u"u");
    O->ProxyOptions()->SetHostname(u"proxy");
    O->ProxyOptions()->SetPort(3128);
  }
  A.SetEnabled(true);
  EXPECT_TRUE(A.Equals(&B));
  EXPECT_FALSE(A.Equals(nullptr));
  B.SetUrl(u"http://HOST/tunnel");
  EXPECT_FALSE(A.Equals(&B));
  B.SetUrl(A.Url());
  B.ProxyOptions()->SetPassword(u"p");
  EXPECT_FALSE(A.Equals(&B));
}

TEST(CRVioOptionsTest, AssignCopiesByValue) {
  TProxyOptions Source;
  Source.SetHostname(u"proxy");
  Source.SetPort(8080);
  Source.SetUsername(u"user");
  Source.SetPassword(u"secret");
  THttpOptions Http;
  Http.SetProxyOptions(&Source);
  Source.SetHostname(u"changed");
  EXPECT_EQ(Http.ProxyOptions()->Hostname(), u"proxy");
  EXPECT_EQ(Http.ProxyOptions()->Password(), u"secret");

  THttpOptions Copy;
  Http.SetEnabled(true);
  Http.SetTrustServerCertificate(true);
  Copy.Assign(&Http);
  EXPECT_TRUE(Copy.Enabled());
  EXPECT_TRUE(Copy.Equals(&Http));

  TSSLOptions Ssl, SslCopy;
  Ssl.SetCipher(u"AES");
  Ssl.SetIdentityDNSName(u"db.example");
  Ssl.SetForceUseTrustServerCertificate(true);
  SslCopy.Assign(&Ssl);
  EXPECT_EQ(SslCopy.Cipher(), u"AES");
  EXPECT_EQ(SslCopy.IdentityDNSName(), u"db.example");
  EXPECT_TRUE(SslCopy.ForceUseTrustServerCertificate());

  TSSHOptions Ssh, SshCopy;
  Ssh.SetPort(22);
  Ssh.SetPath(u"/keys");
  SshCopy.Assign(&Ssh);
  EXPECT_EQ(SshCopy.Port(), 22);
  EXPECT_EQ(SshCopy.Path(), u"/keys");

  // Another class is an assignment error.
  EXPECT_THROW(Ssh.Assign(&Ssl), EConvertError);
  EXPECT_THROW(Copy.Assign(&Source), EConvertError);
}

TEST(CRVioOptionsTest, HandlerListsClientsAndFailsUnimplementedCalls) {
  TCRIOHandler Handler(nullptr);
  TObject Client;
  TCRIOHandlerUtils::RegisterClient(&Handler, &Client);
  TCRIOHandlerUtils::RegisterClient(&Handler, &Client);
  EXPECT_EQ(Handler.Clients()->Count(), 2);
  TCRIOHandlerUtils::UnRegisterClient(&Handler, &Client);
  EXPECT_EQ(Handler.Clients()->Count(), 1);
  TCRIOHandlerUtils::UnRegisterClient(&Handler, &Client);
  TCRIOHandlerUtils::UnRegisterClient(&Handler, &Client); // absent: no error
  EXPECT_EQ(Handler.Clients()->Count(), 0);
  EXPECT_EQ(Handler.HandlerType(), u"");
  uint8_t Buffer[1];
  EXPECT_THROW(Handler.Read(nullptr, Buffer, 0, 1), EAssertionFailed);
  EXPECT_THROW(Handler.SetTimeout(nullptr, 1), EAssertionFailed);
  EXPECT_THROW(Handler.Connect(u"h", 1, nullptr, nullptr, nullptr, ivIPv4), EAbstractError);
}

} // namespace
} // namespace renovo
