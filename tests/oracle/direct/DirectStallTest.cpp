// Tests of the Direct client's bounded waits, against the test server behind a
// proxy that splits, cuts and stalls the server's bytes: the connect and call
// time-outs, a break the server answers or not, an abort and a disconnect
// from other threads, and the connection that is lost afterwards.
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectStatement.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {
namespace {

static const char* const StallScript = R"(
sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)
sql INSERT INTO appinfo VALUES ('2', '1.2.0.15', readfile('quillon.bin'))
answer exact BEGIN DBMS_SESSION.SLEEP(30); END;
sleep 30
)";

// Short bounds for the waits that a stall ends: a stall never ends, so they
// only say when the client gives up. A wait that an answer ends has a bound
// of EventWaitMs, so that a slow machine does not end it early.
constexpr uint32_t CallTimeoutMs = 300;
constexpr uint32_t BreakWaitMs = 300;

class DirectStallTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"quillon.bin"), Quillon());
    Server = StartScottServer(*Dir, StallScript);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }
  static std::string Address(int Port) { return "127.0.0.1:" + std::to_string(Port) + "/ORCLPDB1"; }
  // A connect that stalls gives up after Seconds.
  static TDirectConnectOptions StalledConnect(int Seconds) {
    TDirectConnectOptions O;
    O.ConnectTimeout = Seconds;
    return O;
  }
  // A session whose calls run without a limit until a test sets one, and
  // whose breaks wait BreakWait for an answer.
  static TDirectConnectOptions Session(uint32_t BreakWait = BreakWaitMs) {
    TDirectConnectOptions O;
    O.ConnectTimeout = EventWaitMs / 1000;
    O.BreakWait = BreakWait;
    return O;
  }
  static int ErrorOf(const std::function<void()>& Body, std::string* Text = nullptr) {
    return DirectErrorOf(Body, Text);
  }
  static size_t Rows(TDirectConnection& C, const std::string& Sql) {
    TDirectStatement S(&C);
    S.Prepare(Sql);
    S.Execute();
    size_t N = 0;
    while (S.Fetch(100) > 0)
      N += S.Rows().size();
    return N;
  }
  static TDirectLob AppLob(TDirectConnection& C) {
    TDirectStatement S(&C);
    S.Prepare("SELECT bfile FROM appinfo");
    S.Execute();
    EXPECT_EQ(S.Fetch(1), 1u);
    return S.Rows()[0][0].AsLob();
  }
  static TTempDir* Dir;
  static TTestServer* Server;
};

TTempDir* DirectStallTest::Dir = nullptr;
TTestServer* DirectStallTest::Server = nullptr;

bool Contains(const std::string& Text, const char* Part) {
  return Text.find(Part) != std::string::npos;
}

// Each stall ends within its bound with a clear error; a stall after the
// logon leaves the connection lost (ORA-03114 with the cause), its socket
// closed, and a new connection works.
TEST_F(DirectStallTest, EveryStallEndsWithinItsBound) {
  struct Case {
    const char* Name;
    int Reply;     // of the connection; 0: the call's own
    size_t Offset; // the byte of the reply where the stall starts
    std::function<void(TDirectConnection&)> Call;
    int Error;
    const char* Text; // of a call; a connect's names its time-out
  };
  const Case Cases[] = {
      {"before ACCEPT", 1, 0, nullptr, 12170, nullptr},
      {"in the PROTOCOL reply", 2, 12, nullptr, 12170, nullptr},
      {"before the first logon reply", 4, 0, nullptr, 12170, nullptr},
      {"in the second logon reply", 5, 30, nullptr, 12170, nullptr},
      {"mid query reply", 0, 40, [](TDirectConnection& C) { Rows(C, "SELECT * FROM appinfo"); },
       3113, "call time-out of 300 ms"},
      {"before a query reply", 0, 0,
       [](TDirectConnection& C) { Rows(C, "SELECT verinfo FROM appinfo"); }, 3113,
       "call time-out of 300 ms"},
      {"mid LOB read", 0, 5000,
       [](TDirectConnection& C) {
         TDirectLob Lob = AppLob(C);
         std::string Data;
         C.LobRead(Lob, 1, 0, Data);
       },
       3113, "call time-out of 300 ms"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDirectConnection Conn;
    TWatchdog Bound(EventWaitMs, std::string("a stall ") + C.Name);
    std::string Text;
    if (C.Reply > 0) {
      // The connect time-out counts from the CONNECT, so the steps before the
      // stall spend of it. A machine that spends all of it there (a loaded
      // one, a sanitizer's build) ends the connect by its bound before the
      // stall strikes, which shows nothing of the stall: then the connect is
      // made again with twice the time-out.
      for (int Seconds = 1;; Seconds *= 2) {
        SCOPED_TRACE(Seconds);
        TStallProxy Proxy(Server->Port());
        Proxy.Arm(TStallProxy::paStall, C.Reply, C.Offset);
        const auto Start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf(
                      [&] {
                        Conn.Connect(Address(Proxy.Port()), "scott", "tiger",
                                     StalledConnect(Seconds));
                      },
                      &Text),
                  C.Error);
        // Five times the time-out leaves a loaded machine room and still
        // shows a time-out taken in the wrong unit (ten times as long).
        EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5 * Seconds));
        EXPECT_FALSE(Conn.Connected());
        EXPECT_FALSE(Conn.Lost()); // it never was connected
        const std::string Expected = "connect time-out of " + std::to_string(Seconds) + " s";
        EXPECT_TRUE(Contains(Text, Expected.c_str())) << Text;
        EXPECT_TRUE(Proxy.WaitClientClosed(EventWaitMs)); // the socket is gone
        if (Proxy.WaitStruck(0))
          break;
        ASSERT_LT(Seconds, 8) << "the connect never reached the stall within its time-out";
      }
    } else {
      TStallProxy Proxy(Server->Port());
      Conn.Connect(Address(Proxy.Port()), "scott", "tiger", Session());
      if (Contains(C.Name, "LOB")) {
        TDirectLob Lob = AppLob(Conn); // the locator, then the stall in the read
        Proxy.Arm(TStallProxy::paStall, 0, C.Offset);
        Conn.SetCallTimeout(CallTimeoutMs);
        std::string Data;
        EXPECT_EQ(ErrorOf([&] { Conn.LobRead(Lob, 1, 0, Data); }, &Text), C.Error);
      } else {
        Proxy.Arm(TStallProxy::paStall, 0, C.Offset);
        Conn.SetCallTimeout(CallTimeoutMs);
        EXPECT_EQ(ErrorOf([&] { C.Call(Conn); }, &Text), C.Error);
      }
      EXPECT_TRUE(Conn.Lost());
      std::string Later;
      EXPECT_EQ(ErrorOf([&] { Conn.Commit(); }, &Later), 3114);
      EXPECT_TRUE(Contains(Later, C.Text)) << Later;
      EXPECT_TRUE(Contains(Text, C.Text)) << Text;
      EXPECT_TRUE(Proxy.WaitClientClosed(EventWaitMs)); // the socket is gone
    }
    // The same object connects again and works.
    Conn.Connect(Address(Server->Port()), "scott", "tiger", Session());
    EXPECT_FALSE(Conn.Lost());
    EXPECT_EQ(Rows(Conn, "SELECT verinfo FROM appinfo"), 1u);
    Conn.Disconnect();
  }
}

// Replies split into sends of a few bytes, at any point, read alike; a cut
// reply is ORA-03113 and the connection is lost.
TEST_F(DirectStallTest, SplitRepliesReadAlikeAndACutOneLosesTheConnection) {
  for (size_t Piece : {1u, 3u, 700u}) {
    SCOPED_TRACE(Piece);
    TStallProxy Proxy(Server->Port());
    Proxy.Arm(TStallProxy::paSplit, 1, 0, Piece);
    TDirectConnection Conn;
    Conn.Connect(Address(Proxy.Port()), "scott", "tiger", Session());
    EXPECT_EQ(Rows(Conn, "SELECT gu, verinfo FROM appinfo"), 1u);
    Conn.Disconnect();
  }
  TStallProxy Proxy(Server->Port());
  TDirectConnection Conn;
  Conn.Connect(Address(Proxy.Port()), "scott", "tiger", Session());
  Proxy.Arm(TStallProxy::paCut, 0, 25);
  EXPECT_EQ(ErrorOf([&] { Rows(Conn, "SELECT gu, verinfo FROM appinfo"); }), 3113);
  EXPECT_TRUE(Conn.Lost());
  EXPECT_EQ(ErrorOf([&] { Conn.Ping(); }), 3114);
}

// The call time-out breaks a slow call off; the server answers the break, so
// the session goes on. Set on a connected session, it holds from the next
// call on.
TEST_F(DirectStallTest, ACallTimeoutTheServerAnswersKeepsTheSession) {
  TDirectConnection Conn;
  Conn.Connect(Address(Server->Port()), "scott", "tiger", Session(EventWaitMs));
  Conn.SetCallTimeout(CallTimeoutMs);
  TDirectStatement S(&Conn);
  S.Prepare("BEGIN DBMS_SESSION.SLEEP(30); END;");
  std::string Text;
  {
    TWatchdog Bound(EventWaitMs, "a call time-out");
    EXPECT_EQ(ErrorOf([&] { S.Execute(); }, &Text), 3156);
  }
  EXPECT_TRUE(Server->WaitForStatementRunning(EventWaitMs));
  EXPECT_TRUE(Contains(Text, "call time-out of 300 ms")) << Text;
  EXPECT_TRUE(Conn.Connected());
  Conn.SetCallTimeout(0);
  EXPECT_EQ(Rows(Conn, "SELECT verinfo FROM appinfo"), 1u);
  Conn.Disconnect();
}

// Break, Abort and Disconnect from other threads while a call waits: each
// ends it, and none of them waits without a bound. The threads are ordered
// by the server's and the proxy's signals.
TEST_F(DirectStallTest, OtherThreadsEndAWaitingCall) {
  struct Case {
    const char* Name;
    bool StallReplies; // the proxy holds the server's answers back
    std::function<void(TDirectConnection&)> Action;
    int Error;
    const char* Text;
    bool Lost;
  };
  const Case Cases[] = {
      {"a break the server answers", false, [](TDirectConnection& C) { C.Break(); }, 1013,
       "ORA-01013", false},
      {"a break without an answer", true, [](TDirectConnection& C) { C.Break(); }, 3113,
       "no answer to the break within 300 ms", true},
      {"an abort", true, [](TDirectConnection& C) { C.Abort(); }, 3113,
       "the connection was aborted", true},
      {"a disconnect", true, [](TDirectConnection& C) { C.Disconnect(); }, 3113,
       "closed by a disconnect", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStallProxy Proxy(Server->Port());
    TDirectConnection Conn;
    // Only the other thread ends the call; a break the server answers waits
    // for the answer.
    const TDirectConnectOptions O = Session(C.StallReplies ? BreakWaitMs : EventWaitMs);
    Conn.Connect(Address(Proxy.Port()), "scott", "tiger", O);
    if (C.StallReplies)
      Proxy.Arm(TStallProxy::paStall, 0, 0);
    TDirectStatement S(&Conn);
    S.Prepare("BEGIN DBMS_SESSION.SLEEP(30); END;");
    std::thread Other([&] {
      EXPECT_TRUE(Server->WaitForStatementRunning(EventWaitMs));
      TWatchdog Bound(EventWaitMs, std::string("the other thread: ") + C.Name);
      C.Action(Conn);
    });
    std::string Text;
    {
      TWatchdog Bound(EventWaitMs, std::string("the call: ") + C.Name);
      EXPECT_EQ(ErrorOf([&] { S.Execute(); }, &Text), C.Error);
      Other.join();
    }
    EXPECT_TRUE(Contains(Text, C.Text)) << Text;
    EXPECT_EQ(Conn.Lost(), C.Lost);
    if (C.StallReplies) {
      EXPECT_FALSE(Conn.Connected());
      EXPECT_TRUE(Proxy.WaitClientClosed(EventWaitMs));
    } else {
      EXPECT_EQ(Rows(Conn, "SELECT verinfo FROM appinfo"), 1u);
    }
    Conn.Disconnect();
    Conn.Connect(Address(Server->Port()), "scott", "tiger", O);
    EXPECT_EQ(Rows(Conn, "SELECT verinfo FROM appinfo"), 1u);
    Conn.Disconnect();
  }
}

} // namespace
} // namespace renovo
