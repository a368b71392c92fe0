// Tests of the in-process server at the packet level and of the request
// parser; the full protocol is checked by the oracledb suite beside this file.
#include "testing/oraserver/OraServer.h"

#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectConsts.h"
#include "testing/TestUtils.h"
#include "testing/oraserver/OraMessages.h"
#include "testing/oraserver/TnsPacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace renovo::oraserver {
namespace {

// An EXECUTE of a query with one NUMBER bind, as a thin client sends it,
// behind the piggybacks a client may put first.
static std::string ExecuteRequest() {
  TTtcWriter W;
  W.WriteU8(mtPiggyback); // close cursors 7 and 9
  W.WriteU8(fnCloseCursors);
  W.WriteU8(1);
  W.WriteU8(1);
  W.WriteUB4(2);
  W.WriteUB4(7);
  W.WriteUB4(9);
  W.WriteU8(mtPiggyback); // drop the unfetched rows of cursor 3
  W.WriteU8(fnCancelCursors);
  W.WriteU8(2);
  W.WriteU8(1);
  W.WriteUB4(1);
  W.WriteUB4(3);
  W.WriteU8(mtPiggyback); // client identifier "me" and module "mod"
  W.WriteU8(fnEndToEndAttributes);
  W.WriteU8(3);
  W.WriteU8(0);
  W.WriteU8(0);
  W.WriteUB4(0x41);
  const uint32_t Lengths[4] = {2, 3, 0, 0}; // client identifier, module, action, ECID
  for (uint32_t N : Lengths) {
    W.WriteU8(N ? 1 : 0);
    W.WriteUB4(N);
  }
  W.WriteU8(0);
  W.WriteUB4(0);
  for (int I = 0; I < 3; ++I) { // client info, cideci, cidcct/cidecs
    W.WriteU8(0);
    W.WriteUB4(0);
  }
  W.WriteU8(0); // database operation
  W.WriteUB4(0);
  W.WriteBytesWithLength("me");
  W.WriteBytesWithLength("mod");
  W.WriteU8(mtFunction);
  W.WriteU8(fnExecute);
  W.WriteU8(2);
  W.WriteUB4(ExecParse | ExecBind | ExecExecute | ExecFetch | 0x8000);
  W.WriteUB4(0); // cursor
  W.WriteU8(1);
  const std::string Sql = "SELECT name FROM t WHERE id = :1";
  W.WriteUB4(static_cast<uint32_t>(Sql.size()));
  W.WriteU8(1);
  W.WriteUB4(13);
  W.WriteU8(0);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteUB4(2); // prefetch rows
  W.WriteUB4(0x7FFFFFFF);
  W.WriteU8(1);
  W.WriteUB4(1); // one bind
  for (int I = 0; I < 5; ++I)
    W.WriteU8(0);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteUB4(0);
  W.WriteU8(0);
  W.WriteU8(1);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteUB4(0);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteU8(0);
  for (int I = 0; I < 5; ++I) // field version 8: SQL signature and id
    W.WriteU8(0);
  W.WriteU8(0); // field version 9: chunk ids
  W.WriteUB4(0);
  W.WriteBytesWithLength(Sql);
  const uint32_t Al8i4[13] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0x8000, 0, 0, 0};
  for (uint32_t V : Al8i4)
    W.WriteUB4(V);
  W.WriteU8(otNumber); // bind metadata
  W.WriteU8(1);
  W.WriteU8(0);
  W.WriteU8(0);
  W.WriteUB4(22);
  W.WriteUB4(0);
  W.WriteUB8(0);
  W.WriteUB4(0);
  W.WriteUB2(0);
  W.WriteUB2(0);
  W.WriteU8(0);
  W.WriteUB4(0);
  W.WriteUB4(0); // oaccolid
  W.WriteU8(mtRowData);
  W.WriteBytesWithLength(std::string("\xC1\x2B", 2)); // 42
  return W.Bytes();
}

TEST(OraServerTest, RequestParsesOnlyWhenComplete) {
  const std::string Req = ExecuteRequest();
  TParseContext Ctx;
  // Any cut, including inside an integer or a length byte, asks for more,
  // and never for more than the whole request: the server waits for that many
  // bytes before it parses again.
  for (size_t Cut = 0; Cut < Req.size(); ++Cut) {
    TTtcReader R(std::string_view(Req.data(), Cut));
    try {
      ParseRequest(R, Ctx);
      ADD_FAILURE() << "parsed when cut at " << Cut;
    } catch (const ETtcNeedMore& E) {
      EXPECT_GT(E.Needed(), Cut);
      EXPECT_LE(E.Needed(), Req.size()) << "cut at " << Cut;
    }
  }
  TTtcReader R(Req);
  const TRequest Parsed = ParseRequest(R, Ctx);
  EXPECT_TRUE(R.AtEnd());
  EXPECT_EQ(Parsed.CloseCursors, (std::vector<uint32_t>{7, 9}));
  EXPECT_EQ(Parsed.CancelCursors, (std::vector<uint32_t>{3}));
  EXPECT_EQ(Parsed.Function, fnExecute);
  EXPECT_EQ(Parsed.Execute.Sql, "SELECT name FROM t WHERE id = :1");
  EXPECT_EQ(Parsed.Execute.RowsToFetch, 2u);
  ASSERT_EQ(Parsed.Execute.BindRows.size(), 1u);
  EXPECT_EQ(Parsed.Execute.BindRows[0][0].Bytes, std::string("\xC1\x2B", 2));

  std::string Bad = Req;
  Bad[0] = 0x42;
  TTtcReader B(Bad);
  ExpectThrowsWithMessage<ETnsProtocolError>([&] { ParseRequest(B, Ctx); },
                                             u"unexpected message type 66 in a request");
}

// A raw TCP client of the in-process server.
class TRawClient {
public:
  explicit TRawClient(uint16_t Port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
      ADD_FAILURE() << "cannot connect";
  }
  ~TRawClient() { ::close(FFd); }
  void Send(const std::string& B) {
    ASSERT_EQ(::send(FFd, B.data(), B.size(), 0), ssize_t(B.size()));
  }
  // The next packet, or type 0 when the server closed the connection.
  TTnsPacket Receive(bool Long) {
    FParser.SetLongLengths(Long);
    TTnsPacket P;
    while (!FParser.Next(P)) {
      pollfd Pf{FFd, POLLIN, 0};
      if (::poll(&Pf, 1, 10000) <= 0)
        return {};
      char Buf[4096];
      const ssize_t N = ::recv(FFd, Buf, sizeof Buf, 0);
      if (N <= 0)
        return {};
      FParser.Feed(Buf, static_cast<size_t>(N));
    }
    return P;
  }

private:
  int FFd;
  TTnsPacketParser FParser;
};

TEST(OraServerTest, ConnectRefusesUnknownNamesAndAcceptsKnownOnes) {
  TOraServerConfig Cfg;
  Cfg.Services = {"ORCLPDB1"};
  Cfg.Sids = {"ORCL"};
  Cfg.Sdu = 16384; // above what the client proposes: the client's 8192 wins
  TOraServer Server(Cfg);
  Server.Start();
  ASSERT_NE(Server.Port(), 0);
  struct Case {
    std::string ConnectData;
    const char* Error; // nullptr: accepted
  };
  const Case Cases[] = {
      {"(SERVICE_NAME=NOSUCH)", "(ERR=12514)"},
      {"(SID=NOSUCH)", "(ERR=12505)"},
      {"(CID=(PROGRAM=x))", "(ERR=12504)"},
      {"(SID=orcl)", nullptr},
      {"(SERVICE_NAME=orclpdb1)(CID=(PROGRAM=" + std::string(300, 'p') + "))", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.ConnectData);
    TRawClient Client(Server.Port());
    Client.Send(BuildConnect("(DESCRIPTION=(CONNECT_DATA=" + C.ConnectData + "))"));
    const TTnsPacket P = Client.Receive(false);
    if (C.Error) {
      ASSERT_EQ(P.Type, ptRefuse);
      EXPECT_NE(P.Body.find(C.Error), std::string::npos) << P.Body;
      continue;
    }
    ASSERT_EQ(P.Type, ptAccept);
    ASSERT_EQ(P.Body.size(), 45u - 8u);
    EXPECT_EQ(P.Body.substr(0, 2), std::string("\x01\x3E", 2));              // version 318
    EXPECT_EQ(P.Body.substr(32 - 8, 4), std::string("\x00\x00\x20\x00", 4)); // SDU 8192
    // Framing lost: the server drops the connection.
    Client.Send(std::string("\x00\x00\x00\x05\x06\x00\x00\x00", 8));
    EXPECT_EQ(Client.Receive(true).Type, 0);
  }
  Server.Stop();
}

// A logon AS SYSDBA or AS SYSOPER needs a user holding the privilege (SYS,
// or one configured so); others are refused with ORA-01031 once the
// password checks out, never taken as a normal session. A preliminary
// connection (SYSPRELIM, for starting an instance) and the privileges no
// user holds (SYSASM) are refused to all. The thin client cannot ask for a
// preliminary connection, so the Direct client sends the mode.
TEST(OraServerTest, RefusesPreliminaryConnections) {
  TOraServerConfig Cfg;
  Cfg.Services = {"ORCLPDB1"};
  Cfg.Users = {{"scott", "tiger"}, {"sys", "manager"}, {"boss", "chief", ov12c, /*SysDba=*/true}};
  TOraServer Server(Cfg);
  Server.Start();
  struct Case {
    const char* User;
    uint32_t Mode;
    const char* Password;
    int Error; // 0: logged on
  };
  const Case Cases[] = {
      {"scott", 0, "tiger", 0},
      {"scott", AuthModePrelim | AuthModeSysDba, "tiger", 1031},
      {"scott", AuthModePrelim | AuthModeSysOper, "tiger", 1031},
      {"scott", AuthModePrelim, "tiger", 1031},
      {"scott", AuthModePrelim | AuthModeSysDba, "wrong", 1017}, // the password first
      {"scott", AuthModeSysDba, "tiger", 1031},
      {"scott", AuthModeSysOper, "tiger", 1031},
      {"scott", AuthModeSysDba, "wrong", 1017},
      {"sys", AuthModeSysDba, "manager", 0},
      {"boss", AuthModeSysDba, "chief", 0},
      {"boss", AuthModeSysOper, "chief", 0},
      {"boss", AuthModeSysDba, "wrong", 1017},
      {"boss", AuthModePrelim | AuthModeSysDba, "chief", 1031},
      {"boss", 0x400000, "chief", 1031}, // SYSASM
  };
  const std::string Address = "127.0.0.1:" + std::to_string(Server.Port()) + "/ORCLPDB1";
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << C.User << ", mode " << C.Mode << ", password " << C.Password);
    TDirectConnection Conn;
    TDirectConnectOptions Options;
    Options.AuthMode = C.Mode;
    int Error = 0;
    try {
      Conn.Connect(Address, C.User, C.Password, Options);
    } catch (const EDirectError& E) {
      Error = E.ErrorCode();
    }
    EXPECT_EQ(Error, C.Error);
    EXPECT_EQ(Conn.Connected(), C.Error == 0);
    Conn.Disconnect();
  }
  Server.Stop();
}

} // namespace
} // namespace renovo::oraserver
