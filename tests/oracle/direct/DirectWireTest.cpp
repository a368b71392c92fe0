// Tests of the Direct client's packet framing, TTC reader and writer, server
// strings and O5LOGON keys (checked against the test server's own logon code).
#include "oracle/direct/DirectAddress.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectLogon.h"
#include "oracle/direct/DirectStatement.h"
#include "oracle/direct/TnsPacket.h"
#include "oracle/direct/TtcBuffer.h"
#include "testing/TestUtils.h"
#if !defined(_WIN32)
#include "testing/oraserver/OraLogon.h"
#endif

#include <gtest/gtest.h>

#include <cstring>

namespace renovo {
namespace {

static int ErrorOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const EDirectError& E) {
    return E.ErrorCode();
  }
  return 0;
}

TEST(TnsPacketTest, RejectsMalformedHeaders) {
  struct Case {
    std::vector<uint8_t> Bytes;
    bool Long;
    const char* Message;
  };
  const Case Cases[] = {
      {{0x00, 0x07, 0, 0, 0x06, 0, 0, 0}, false, "packet length 7 is outside 8 to 2097152"},
      {{0x00, 0x20, 0x00, 0x01, 0x06, 0, 0, 0},
       true,
       "packet length 2097153 is outside 8 to 2097152"},
      {{0x00, 0x08, 0, 0, 0x7F, 0, 0, 0}, false, "packet type 127 where a TNS packet was expected"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message);
    uint32_t Length = 0;
    uint8_t Type = 0, Flags = 0;
    ExpectThrowsWithMessage<EDirectError>(
        [&] { ParseTnsHeader(C.Bytes.data(), C.Long, Length, Type, Flags); },
        String(u"ORA-03106: fatal two-task communication protocol error\n") +
            Utf8ToString(C.Message));
  }
}

TEST(TnsPacketTest, ConnectCarriesLongDescriptorsInADataPacket) {
  const std::string Short = "(DESCRIPTION=(CONNECT_DATA=(SID=X)))";
  const std::string P = BuildTnsConnect(Short, 8192);
  ASSERT_EQ(P.size(), 74 + Short.size());
  EXPECT_EQ(P.substr(74), Short);
  const std::string Long = "(DESCRIPTION=" + std::string(300, 'x') + ")";
  const std::string Q = BuildTnsConnect(Long, 8192);
  ASSERT_EQ(Q.size(), 74u + 8u + 2u + Long.size());
  EXPECT_EQ(static_cast<uint8_t>(Q[74 + 4]), tpData);
  EXPECT_EQ(Q.substr(74 + 10), Long);
  EXPECT_EQ(TnsRefuseError("(DESCRIPTION=(TMP=)(ERR=12514)(ERROR_STACK=x))"), 12514);
  EXPECT_EQ(TnsRefuseError("(ERR=)(ERR=7)"), 7);
  EXPECT_EQ(TnsRefuseError("nothing"), 0);
}

TEST(TtcBufferTest, ValuesSurviveEveryCutBetweenPackets) {
  TTtcWriter W;
  W.WriteUB4(0);
  W.WriteUB4(300);
  W.WriteUB8(0x0102030405060708ull);
  W.WriteSB8(-1);
  W.WriteBytes("hello");
  const std::string Big(70000, 'q');
  W.WriteBytes(Big);
  W.WriteU8(0xFF); // NULL
  W.WriteBytesWithLength("key");
  const std::string All = W.Bytes();
  // A source that hands out the bytes in two payloads cut at Cut.
  struct TSplit : TTtcSource {
    std::string A, B;
    int Given = 0;
    void NextPayload(std::string& Buf) override {
      if (Given >= 2)
        RaiseProtocol(SDirectEndsEarly, {0u});
      Buf += Given++ == 0 ? A : B;
    }
  };
  for (size_t Cut = 0; Cut <= All.size(); Cut += (Cut < 40 || Cut > All.size() - 40) ? 1 : 997) {
    // Byte strings read into a string, then into the caller's buffer of
    // the exact room, whose bytes past the value stay as they were.
    for (const bool ToBuffer : {false, true}) {
      SCOPED_TRACE(testing::Message() << "cut " << Cut << (ToBuffer ? ", buffer" : ", string"));
      TSplit S;
      S.A = All.substr(0, Cut);
      S.B = All.substr(Cut);
      TTtcReader R(&S);
      const auto Bytes = [&](size_t Room) {
        if (!ToBuffer)
          return R.ReadBytes(Room);
        std::string Buffer(Room + 1, '#');
        const size_t N = R.ReadBytesTo(reinterpret_cast<uint8_t*>(Buffer.data()), Room);
        EXPECT_EQ(Buffer.substr(N), std::string(Room + 1 - N, '#'));
        return Buffer.substr(0, N);
      };
      EXPECT_EQ(R.ReadUB4(), 0u);
      EXPECT_EQ(R.ReadUB4(), 300u);
      EXPECT_EQ(R.ReadUB8(), 0x0102030405060708ull);
      EXPECT_EQ(R.ReadSB8(), -1);
      EXPECT_EQ(Bytes(5), "hello");
      EXPECT_EQ(Bytes(Big.size()), Big);
      EXPECT_EQ(Bytes(10), "");
      EXPECT_EQ(R.ReadBytesWithLength(10), "key");
    }
  }
  bool Null = false;
  const std::string Tail = All.substr(All.size() - 7); // the NULL, then "key"
  TTtcMemorySource S(Tail);
  TTtcReader R(&S);
  EXPECT_EQ(R.ReadBytes(10, &Null), "");
  EXPECT_TRUE(Null);
}

TEST(TtcBufferTest, MalformedValuesRaiseProtocolErrors) {
  struct Case {
    std::string Bytes;
    const char* Detail;
  };
  const Case Cases[] = {
      {std::string("\x05\x01", 2), "integer of width 5 where at most 4 is allowed"},
      {std::string("\x02\x01", 2), "the reply ends after 2 bytes"},
      {std::string("\x00\xFE\x04\x7F\xFF\xFF\xFF", 7),
       "byte string of 2147483647 bytes exceeds the limit of 1000 bytes"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Detail);
    TTtcMemorySource S(C.Bytes);
    TTtcReader R(&S);
    ExpectThrowsWithMessage<EDirectError>(
        [&] {
          R.ReadUB4();
          R.ReadBytes(1000);
        },
        String(u"ORA-03106: fatal two-task communication protocol error\n") +
            Utf8ToString(C.Detail));
  }
  // A value longer than the caller's buffer fails before a byte passes its
  // end, also when the first chunk fits and a second one does not.
  TTtcWriter W;
  W.WriteBytes(std::string(70000, 'q'));
  for (const size_t Room : {size_t(69999), size_t(100)}) {
    TTtcMemorySource S(W.Bytes());
    TTtcReader R(&S);
    std::string Buffer(Room + 1, '#');
    ExpectThrowsWithMessage<EDirectError>(
        [&] { R.ReadBytesTo(reinterpret_cast<uint8_t*>(Buffer.data()), Room); },
        String(u"ORA-03106: fatal two-task communication protocol error\n") +
            Utf8ToString("byte string of ") + IntToStr(int64_t(Room < 32767 ? 32767 : 70000)) +
            u" bytes exceeds the limit of " + IntToStr(int64_t(Room)) + u" bytes");
    EXPECT_EQ(Buffer[Room], '#');
  }
}

TEST(DirectAddressTest, ReadsEZConnectAndDescriptors) {
  struct Case {
    const char* Server;
    std::vector<std::pair<std::string, int>> Addresses;
    const char* Service;
    const char* Sid;
  };
  const Case Cases[] = {
      {"db1:1522/sales", {{"db1", 1522}}, "sales", ""},
      {"db1/sales", {{"db1", 1521}}, "sales", ""},
      {"//db1:1522/sales", {{"db1", 1522}}, "sales", ""},
      {"[::1]:1600/sales", {{"::1", 1600}}, "sales", ""},
      {"[fe80::1]/svc", {{"fe80::1", 1521}}, "svc", ""},
      {"db1:1521:orcl", {{"db1", 1521}}, "", "orcl"},
      {"db1:1521:SN=sales", {{"db1", 1521}}, "sales", ""},
      {"db1:1521:sid=XE", {{"db1", 1521}}, "", "XE"},
      {"db1", {{"db1", 1521}}, "", "orcl"},
      {"(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(PROTOCOL=TCP)(HOST=a)(PORT=1))"
       "(ADDRESS=(PROTOCOL=tcp)(HOST=b)(PORT=2)))(CONNECT_DATA=(SERVICE_NAME=s)))",
       {{"a", 1}, {"b", 2}},
       "s",
       ""},
      {"(description = (address=(host=h)(port=3)) (connect_data=(sid=Q)))", {{"h", 3}}, "", "Q"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Server);
    const TDirectTarget T = ParseDirectServer(C.Server, {});
    ASSERT_EQ(T.Addresses.size(), C.Addresses.size());
    for (size_t I = 0; I < T.Addresses.size(); ++I) {
      EXPECT_EQ(T.Addresses[I].Host, C.Addresses[I].first);
      EXPECT_EQ(T.Addresses[I].Port, C.Addresses[I].second);
    }
    EXPECT_EQ(T.ServiceName, C.Service);
    EXPECT_EQ(T.Sid, C.Sid);
    EXPECT_EQ(DescriptorValue(T.Descriptor, *C.Service ? "SERVICE_NAME" : "SID"),
              *C.Service ? C.Service : C.Sid);
  }
  // A value that holds "(" or "=" lost a parenthesis; an empty host names no
  // machine.
  for (const char* Bad : {"db1:99999/x", "db1:port/x", "db1:1521:XX=y",
                          "(DESCRIPTION=(ADDRESS=", "(DESCRIPTION=(CONNECT_DATA=(SID=x)))",
                          "[::1/x", "(ADDRESS=(HOST=a(PORT=1))", "(ADDRESS=(HOST=a=b)(PORT=1))",
                          "(ADDRESS=(PROTOCOL=TCP)(HOST=)(PORT=1))"}) {
    SCOPED_TRACE(Bad);
    EXPECT_EQ(ErrorOf([&] { ParseDirectServer(Bad, {}); }), 12154);
  }
}

// The 12c key derivation runs the rounds the challenge asks for in one piece
// that no time-out can cut: counts beyond what real servers send (4096 and 3)
// are refused before any round runs, naming the count.
TEST(DirectLogonTest, RoundCountsBeyondWhatServersSendAreRefused) {
  struct Case {
    uint32_t Vgen, Sder;
    const char* Detail;
  };
  const Case Cases[] = {
      {0, 3, "AUTH_PBKDF2_VGEN_COUNT 0 is outside 1 to 100000"},
      {100001, 3, "AUTH_PBKDF2_VGEN_COUNT 100001 is outside 1 to 100000"},
      {100000000, 3, "AUTH_PBKDF2_VGEN_COUNT 100000000 is outside 1 to 100000"},
      {4096, 0, "AUTH_PBKDF2_SDER_COUNT 0 is outside 1 to 100000"},
      {4096, 4000000000u, "AUTH_PBKDF2_SDER_COUNT 4000000000 is outside 1 to 100000"},
  };
  TO5LogonChallenge Ch;
  Ch.VerifierType = VerifierType12c;
  Ch.Salt = std::string(32, 'A');
  Ch.SessionKey = std::string(64, 'B');
  Ch.CskSalt = std::string(64, 'C');
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Detail);
    Ch.VgenCount = C.Vgen;
    Ch.SderCount = C.Sder;
    ExpectThrowsWithMessage<EDirectError>(
        [&] { O5LogonAnswer(Ch, "tiger", [](uint8_t* B, size_t N) { std::memset(B, 1, N); }); },
        u"ORA-03106: fatal two-task communication protocol error\n" + Utf8ToString(C.Detail));
  }
}

// The server side of the logon is the test server's, on OpenSSL: Linux only.
#if !defined(_WIN32)
TEST(DirectLogonTest, AnswersAreAcceptedByTheServerSideOfBothVerifiers) {
  uint8_t Counter = 0;
  const TRandomBytes Random = [&](uint8_t* B, size_t N) {
    for (size_t I = 0; I < N; ++I)
      B[I] = Counter++;
  };
  for (auto V : {oraserver::ov11g, oraserver::ov12c}) {
    SCOPED_TRACE(V);
    for (const char* Password : {"tiger", "a much longer password with blanks"}) {
      oraserver::TO5LogonServer Server(V, Password, 64, 3);
      TO5LogonChallenge Ch;
      for (const oraserver::TAuthParam& P : Server.Challenge()) {
        if (P.Key == "AUTH_SESSKEY")
          Ch.SessionKey = P.Value;
        else if (P.Key == "AUTH_VFR_DATA")
          Ch.Salt = P.Value, Ch.VerifierType = P.Flags;
        else if (P.Key == "AUTH_PBKDF2_CSK_SALT")
          Ch.CskSalt = P.Value;
        else if (P.Key == "AUTH_PBKDF2_VGEN_COUNT")
          Ch.VgenCount = static_cast<uint32_t>(std::stoul(P.Value));
        else if (P.Key == "AUTH_PBKDF2_SDER_COUNT")
          Ch.SderCount = static_cast<uint32_t>(std::stoul(P.Value));
      }
      const TO5LogonAnswer A = O5LogonAnswer(Ch, Password, Random);
      std::string Proof;
      ASSERT_TRUE(Server.Verify(A.SessionKey, A.Password, Proof));
      EXPECT_TRUE(O5LogonServerProofValid(A.ComboKey, Proof));
      EXPECT_FALSE(O5LogonServerProofValid(A.ComboKey, std::string(64, '0')));
      const TO5LogonAnswer Wrong = O5LogonAnswer(Ch, "wrong", Random);
      EXPECT_FALSE(Server.Verify(Wrong.SessionKey, Wrong.Password, Proof));
    }
  }
  TO5LogonChallenge Old;
  Old.VerifierType = 0x939;
  EXPECT_EQ(ErrorOf([&] { O5LogonAnswer(Old, "x", Random); }), 28040);
}

#endif

// A statement reply held in memory: every message a server may add is read,
// and a truncated copy of it raises ORA-03106 at every cut, never more.
TEST(DirectStatementTest, ReplyParsesAndTruncationsFailCleanly) {
  TTtcWriter W;
  W.WriteU8(tmDescribeInfo);
  W.WriteU8(0);
  W.WriteUB4(30);
  W.WriteUB4(2);
  W.WriteU8(1);
  for (int I = 0; I < 2; ++I) {
    W.WriteU8(I == 0 ? owNumber : owVarchar);
    W.WriteU8(0);
    W.WriteU8(10);
    W.WriteU8(0);
    W.WriteUB4(I == 0 ? 22 : 80);
    W.WriteUB4(0);
    W.WriteUB8(0);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB4(I == 0 ? 0 : 873);
    W.WriteU8(I == 0 ? 0 : 1);
    W.WriteUB4(20);
    W.WriteUB4(0);
    W.WriteU8(1);
    W.WriteU8(0);
    W.WriteBytesWithLength(I == 0 ? "ID" : "NAME");
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB4(static_cast<uint32_t>(I + 1));
    W.WriteUB4(0);
  }
  for (int I = 0; I < 6; ++I)
    W.WriteUB4(0);
  W.WriteU8(tmWarning);
  W.WriteUB4(28002);
  W.WriteUB4(3);
  W.WriteUB4(0);
  W.WriteBytes("abc");
  W.WriteU8(tmRowHeader);
  for (int I = 0; I < 5; ++I)
    W.WriteUB4(0);
  W.WriteUB4(0);
  W.WriteUB4(0);
  W.WriteU8(tmRowData);
  W.WriteBytes(std::string("\xC1\x2B", 2));
  W.WriteBytes("alpha");
  W.WriteU8(tmBitVector);
  W.WriteUB4(1);
  W.WriteU8(0x01); // only the first column: NAME repeats
  W.WriteU8(tmRowData);
  W.WriteBytes(std::string("\xC1\x2C", 2));
  W.WriteU8(tmServerPiggyback);
  W.WriteU8(2);
  W.WriteUB4(2);
  W.WriteU8(0);
  W.WriteRaw("42");
  W.WriteU8(tmError);
  for (int I = 0; I < 6; ++I)
    W.WriteUB4(0);
  W.WriteUB4(7); // cursor
  for (int I = 0; I < 21; ++I)
    W.WriteU8(0);
  W.WriteUB4(1403);
  W.WriteUB4(2);
  W.WriteBytes("ORA-01403: no data found\n");
  const std::string Reply = W.Bytes();
  {
    TTtcMemorySource S(Reply);
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    St.ProcessReply(R, 13, 32767);
    ASSERT_EQ(St.Columns().size(), 2u);
    EXPECT_EQ(St.Columns()[1].Name, "NAME");
    EXPECT_EQ(St.CallEnd().ErrorNumber, 1403u);
    EXPECT_EQ(St.CallEnd().CursorId, 7u);
    EXPECT_EQ(St.CallEnd().Message, "ORA-01403: no data found");
    EXPECT_TRUE(R.Drained());
  }
  for (size_t Cut = 0; Cut < Reply.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TTtcMemorySource S(std::string_view(Reply).substr(0, Cut));
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    EXPECT_EQ(ErrorOf([&] { St.ProcessReply(R, 13, 32767); }), 3106);
  }
}

// The OUT values of a PL/SQL block with a table held in memory: the table
// comes with its element count, each element with its length indicator; a
// count beyond the table's most elements, and every cut of the reply, raise
// ORA-03106.
TEST(DirectStatementTest, TableOutBindsReadTheirCountAndElements) {
  auto Reply = [](uint32_t Count) {
    TTtcWriter W;
    W.WriteU8(tmIoVector);
    W.WriteU8(0);
    W.WriteUB4(2); // binds (low part)
    W.WriteUB4(0);
    W.WriteUB4(1);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteUB4(0);
    W.WriteU8(48); // the scalar, IN OUT
    W.WriteU8(16); // the table, OUT
    W.WriteU8(tmRowData);
    W.WriteBytes(std::string("\xC1\x04", 2)); // 3
    W.WriteUB4(0);                            // length indicator
    W.WriteUB4(Count);
    for (uint32_t K = 0; K < Count; ++K) {
      if (K == 1)
        W.WriteU8(0); // NULL
      else
        W.WriteBytes(std::string(1, static_cast<char>('a' + K)));
      W.WriteUB4(0); // length indicator
    }
    W.WriteU8(tmError);
    for (int I = 0; I < 6; ++I)
      W.WriteUB4(0);
    W.WriteUB4(9); // cursor
    for (int I = 0; I < 21; ++I)
      W.WriteU8(0);
    W.WriteUB4(0);
    W.WriteUB4(1);
    return W.Bytes();
  };
  auto Statement = [](TDirectStatement& St) {
    St.Prepare("BEGIN :n := :t.COUNT; END;");
    St.Binds().resize(2);
    St.Binds()[0].Type = owNumber;
    St.Binds()[1].MaxElements = 3;
    St.Binds()[1].MaxSize = 10;
    St.Binds()[1].Values.resize(3); // replaced by what comes back
  };
  {
    const std::string Bytes = Reply(3);
    TTtcMemorySource S(Bytes);
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    Statement(St);
    St.ProcessReply(R, 13, 32767);
    EXPECT_TRUE(R.Drained());
    EXPECT_EQ(St.Binds()[0].Values[0].Bytes, std::string("\xC1\x04", 2));
    const auto& T = St.Binds()[1].Values;
    ASSERT_EQ(T.size(), 3u);
    EXPECT_EQ(T[0].Bytes, "a");
    EXPECT_TRUE(T[1].Null);
    EXPECT_EQ(T[2].Bytes, "c");
  }
  {
    const std::string Bytes = Reply(0); // an empty table
    TTtcMemorySource S(Bytes);
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    Statement(St);
    St.ProcessReply(R, 13, 32767);
    EXPECT_TRUE(St.Binds()[1].Values.empty());
    EXPECT_TRUE(St.Binds()[1].Returned);
  }
  {
    const std::string Bytes = Reply(4);
    TTtcMemorySource S(Bytes);
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    Statement(St);
    EXPECT_EQ(ErrorOf([&] { St.ProcessReply(R, 13, 32767); }), 3106);
  }
  const std::string Bytes = Reply(3);
  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TTtcMemorySource S(std::string_view(Bytes).substr(0, Cut));
    TTtcReader R(&S);
    TDirectStatement St(nullptr);
    Statement(St);
    EXPECT_EQ(ErrorOf([&] { St.ProcessReply(R, 13, 32767); }), 3106);
  }
}

} // namespace
} // namespace renovo
