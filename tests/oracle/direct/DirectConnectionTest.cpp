// Tests of the Direct client against the in-process test server: connect
// with every address form, logon, queries of every column kind, binds, DML,
// transactions, LOBs, break, faults in the server's replies.
#include "oracle/direct/DirectConnection.h"

#include "net/CRVioTcp.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "oracle/direct/DirectStatement.h"
#include "oracle/direct/TnsPacket.h"
#include "platform/Sockets.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"
#include "testing/oraserver/TnsPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {
namespace {

static const char* const Script = R"(
sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)
sql INSERT INTO appinfo VALUES ('2', '1.2.0.15', readfile('quillon.bin'))
sql CREATE TABLE kinds (id NUMBER(10) PRIMARY KEY, amount NUMBER, name VARCHAR2(20), born DATE, stamp TIMESTAMP(6), zoned TIMESTAMP WITH TIME ZONE, code CHAR(4), bits RAW(8), pic BLOB, doc CLOB)
sql INSERT INTO kinds VALUES (1, 123.45, 'alpha', DATE '2024-01-31', TIMESTAMP '2024-01-31 13:45:06.123456', TIMESTAMP '2024-01-31 13:45:06', 'ab', HEXTORAW('0a0b'), X'00FF10', 'first')
sql INSERT INTO kinds VALUES (2, -0.5, 'alpha', DATE '2024-01-31', TIMESTAMP '2024-01-31 13:45:06.123456', NULL, 'ab', HEXTORAW('0a0b'), NULL, NULL)
sql INSERT INTO kinds VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, EMPTY_BLOB(), 'third')
sql CREATE TABLE longs (id NUMBER(10), txt VARCHAR2(20000))
sql INSERT INTO longs VALUES (7, readfile('long.txt'))
sql CREATE TABLE people (id NUMBER(10) PRIMARY KEY, name VARCHAR2(1000))
sql CREATE TABLE many (n NUMBER(10), a VARCHAR2(20), b NUMBER, c DATE, d VARCHAR2(10))
answer exact BEGIN DBMS_SESSION.SLEEP(30); END;
sleep 30
answer exact SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id
run
warning 28002 ORA-28002: the password will expire within 7 days
parameter 168 APPUSER
piggyback 1
piggyback 2
piggyback 5
piggyback 7
piggyback 9
piggyback 10
answer exact SELECT name FROM kinds WHERE id = 3
run
close-after 20
answer exact SELECT id FROM kinds ORDER BY id
run
marker-after 30
)";

// Binds of the session block: two integers, five texts, the charset id.
static void BindSessionBlock(TDirectStatement& S) {
  S.Binds().resize(8);
  for (size_t I = 0; I < 8; ++I) {
    TDirectBind& B = S.Binds()[I];
    const bool Int = I < 2 || I == 7;
    B.Type = Int ? owNumber : owVarchar;
    B.CsForm = Int ? 0 : 1;
    B.MaxSize = Int ? 22 : 160;
    B.Out = true;
  }
}

class DirectConnectionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"quillon.bin"), Quillon());
    WriteFileBytes(Dir->File(u"fixture.script"), Script);
    WriteFileBytes(Dir->File(u"long.txt"), std::string(9000, 'x') + "end");
    Server = StartServer({});
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }
  static TTestServer* StartServer(const std::function<void(TTestServerConfig&)>& Adjust) {
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}, {"legacy", "oldpw", true}};
    Cfg.Services = {"ORCLPDB1"};
    Cfg.Sids = {"ORCL"};
    Cfg.DatabaseFile = Dir->NativePath() + "/db" + std::to_string(++Databases) + ".sqlite";
    Cfg.ScriptFile = StringToUtf8(Dir->File(u"fixture.script"));
    Cfg.PbkdfIterations = 64;
    if (Adjust)
      Adjust(Cfg);
    return new TTestServer(Cfg);
  }
  static std::string Address(const TTestServer& S = *Server) {
    return "127.0.0.1:" + std::to_string(S.Port()) + "/ORCLPDB1";
  }
  static int ErrorOf(const std::function<void()>& Body, std::string* Text = nullptr) {
    return DirectErrorOf(Body, Text);
  }
  static std::vector<std::vector<TDirectValue>> Query(TDirectConnection& C, const std::string& Sql,
                                                      uint32_t FetchSize = 100) {
    TDirectStatement S(&C);
    S.Prepare(Sql);
    S.Execute();
    std::vector<std::vector<TDirectValue>> All;
    while (S.Fetch(FetchSize) > 0)
      for (const auto& Row : S.Rows())
        All.push_back(Row);
    return All;
  }
  static std::string Number(int64_t V) {
    uint8_t B[22];
    const int N = TOCINumber::FromInt(V, 8, 2, B);
    return std::string(reinterpret_cast<char*>(B), static_cast<size_t>(N));
  }
  static TDirectValue Value(std::string Bytes) {
    TDirectValue V;
    V.Null = false;
    V.Bytes = std::move(Bytes);
    return V;
  }
  static std::string FixedSession(TDirectConnection& Conn);
  static TTempDir* Dir;
  static TTestServer* Server;
  static int Databases;
};

TTempDir* DirectConnectionTest::Dir = nullptr;
TTestServer* DirectConnectionTest::Server = nullptr;
int DirectConnectionTest::Databases = 0;

TEST_F(DirectConnectionTest, ConnectsWithEveryAddressFormAndBothVerifiers) {
  const std::string Port = std::to_string(Server->Port());
  const std::string Descriptor =
      "(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=1))"
      "(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=" +
      Port + ")))(CONNECT_DATA=(SERVICE_NAME=ORCLPDB1)))";
  struct Case {
    std::string Server;
    const char* User;
    const char* Password;
  };
  const Case Cases[] = {
      {"127.0.0.1:" + Port + "/ORCLPDB1", "scott", "tiger"},
      {"localhost:" + Port + "/orclpdb1", "legacy", "oldpw"},
      {"127.0.0.1:" + Port + ":ORCL", "scott", "tiger"},
      {"[::ffff:127.0.0.1]:" + Port + "/ORCLPDB1", "scott", "tiger"},
      {Descriptor, "legacy", "oldpw"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Server);
    TDirectConnection Conn;
    TDirectConnectOptions Opt;
    if (C.Server[0] == '[')
      Opt.IPVersion = ivIPBoth;
    Conn.Connect(C.Server, C.User, C.Password, Opt);
    EXPECT_EQ(Conn.VersionText(), "19.3.0.0.0");
    EXPECT_EQ(Query(Conn, "SELECT 1 + 1 FROM DUAL")[0][0].Bytes, Number(2));
    Conn.Disconnect();
  }
}

TEST_F(DirectConnectionTest, ConnectFailuresCarryTheClientErrors) {
  const int DeadPort = FreeLoopbackPort();
  TSilentListener Silent;
  const int SilentPort = Silent.Port();

  const std::string Port = std::to_string(Server->Port());
  struct Case {
    std::string Server, User, Password;
    int Error;
    const char* Text;
  };
  const Case Cases[] = {
      {"127.0.0.1:" + Port + "/ORCLPDB1", "scott", "wrong", 1017, "ORA-01017"},
      {"127.0.0.1:" + Port + "/ORCLPDB1", "nobody", "tiger", 1017, "ORA-01017"},
      {"127.0.0.1:" + Port + "/NOSUCH", "scott", "tiger", 12514, "NOSUCH"},
      {"127.0.0.1:" + Port + ":NOSID", "scott", "tiger", 12505, "NOSID"},
      {"127.0.0.1:" + std::to_string(DeadPort) + "/X", "scott", "tiger", 12541, "127.0.0.1:"},
      {"127.0.0.1:" + std::to_string(SilentPort) + "/X", "scott", "tiger", 12170,
       "no answer to the connect request"},
      {"no.such.host.invalid:1521/X", "scott", "tiger", 12545, "no.such.host.invalid"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Server);
    TDirectConnection Conn;
    TDirectConnectOptions Opt;
    Opt.ConnectTimeout = 1;
    std::string Text;
    EXPECT_EQ(ErrorOf([&] { Conn.Connect(C.Server, C.User, C.Password, Opt); }, &Text), C.Error);
    EXPECT_NE(Text.find(C.Text), std::string::npos) << Text;
    EXPECT_FALSE(Conn.Connected());
  }
}

TEST_F(DirectConnectionTest, QueriesEveryColumnKindWithNullsAndDuplicates) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  TDirectStatement S(&Conn);
  S.Prepare(
      "SELECT id, amount, name, born, stamp, zoned, code, bits, pic, doc FROM kinds ORDER BY id");
  S.Describe(); // the columns without running the query
  ASSERT_EQ(S.Columns().size(), 10u);
  EXPECT_EQ(S.Columns()[2].Name, "NAME");
  EXPECT_EQ(S.Columns()[2].MaxChars, 20u);
  EXPECT_EQ(S.Columns()[0].Precision, 10);
  S.Execute();
  ASSERT_EQ(S.Columns().size(), 10u);
  const uint8_t Types[] = {owNumber,      owNumber, owVarchar, owDate, owTimestamp,
                           owTimestampTZ, owChar,   owRaw,     owBlob, owClob};
  for (size_t I = 0; I < 10; ++I)
    EXPECT_EQ(S.Columns()[I].Type, Types[I]) << I;
  std::vector<std::vector<TDirectValue>> Rows;
  while (S.Fetch(1) > 0)
    Rows.push_back(S.Rows()[0]);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0][0].Bytes, Number(1));
  EXPECT_EQ(Rows[0][2].Bytes, "alpha");
  EXPECT_EQ(Rows[1][2].Bytes, "alpha"); // a duplicate restored from the bit vector
  EXPECT_EQ(Rows[1][3].Bytes, std::string("\x78\x7C\x01\x1F\x01\x01\x01", 7));
  EXPECT_EQ(Rows[0][6].Bytes, "ab  ");
  EXPECT_EQ(Rows[0][7].Bytes, std::string("\x0a\x0b", 2));
  EXPECT_EQ(Rows[0][5].Bytes.size(), 13u);
  for (size_t I = 1; I < 8; ++I)
    EXPECT_TRUE(Rows[2][I].Null) << I;
  // LOBs: a locator with the length; NULL without one; empty but not NULL.
  EXPECT_FALSE(Rows[0][8].Null);
  EXPECT_EQ(Rows[0][8].LobLength, 3u);
  EXPECT_TRUE(Rows[1][8].Null);
  EXPECT_FALSE(Rows[2][8].Null);
  EXPECT_EQ(Rows[2][8].LobLength, 0u);
  TDirectLob Doc = Rows[2][9].AsLob();
  std::string Text;
  EXPECT_EQ(Conn.LobRead(Doc, 1, 100, Text), 5u);
  EXPECT_EQ(Text, std::string("\0t\0h\0i\0r\0d", 10)); // UTF-16BE
}

// Text describes the bytes a value may take as the dictionary's data_length
// gives them, with its characters and semantics: a byte column its bytes, a
// character column four a character (AL32UTF8), national text two
// (AL16UTF16) and its own form.
TEST_F(DirectConnectionTest, TextDescribesItsBytesAsTheDictionaryDoes) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  auto Run = [&](const std::string& Sql) {
    TDirectStatement S(&Conn);
    S.Prepare(Sql);
    S.Execute();
  };
  Run("CREATE TABLE semantics (a VARCHAR2(12), b VARCHAR2(10 CHAR), c NVARCHAR2(7), d NCHAR(3), "
      "e CHAR(5 CHAR))");
  auto Drop = ScopeExit([&] { Run("DROP TABLE semantics"); });
  struct TCase {
    const char* Declared;
    uint32_t Bytes, Chars;
    bool CharUsed;
    uint8_t Form;
  } const Cases[] = {
      {"VARCHAR2(12)", 12, 12, false, 1}, {"VARCHAR2(10 CHAR)", 40, 10, true, 1},
      {"NVARCHAR2(7)", 14, 7, true, 2},   {"NCHAR(3)", 6, 3, true, 2},
      {"CHAR(5 CHAR)", 20, 5, true, 1},
  };
  TDirectStatement S(&Conn);
  S.Prepare("SELECT a, b, c, d, e FROM semantics");
  S.Describe();
  const auto Dictionary = Query(Conn, "SELECT data_length, char_length FROM user_tab_columns "
                                      "WHERE table_name = 'SEMANTICS' ORDER BY column_id");
  ASSERT_EQ(S.Columns().size(), std::size(Cases));
  ASSERT_EQ(Dictionary.size(), std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& Case = Cases[I];
    SCOPED_TRACE(Case.Declared);
    const TDirectColumn& C = S.Columns()[I];
    EXPECT_EQ(C.BufferSize, Case.Bytes); // OCI_ATTR_DATA_SIZE
    EXPECT_EQ(C.MaxChars, Case.Chars);   // OCI_ATTR_CHAR_SIZE
    EXPECT_EQ(C.CharUsed(), Case.CharUsed);
    EXPECT_EQ(C.CsForm, Case.Form);
    EXPECT_EQ(Dictionary[I][0].Bytes, Number(Case.Bytes));
    EXPECT_EQ(Dictionary[I][1].Bytes, Number(Case.Chars));
  }
}

TEST_F(DirectConnectionTest, LongValuesAndArrayFetchSizes) {
  TDirectConnection Conn;
  TDirectConnectOptions Opt;
  Opt.Sdu = 2048;
  Conn.Connect(Address(), "scott", "tiger", Opt);
  // Values of 300 bytes (long form) and 10000 bytes (several packets).
  TDirectStatement Ins(&Conn);
  Ins.Prepare("INSERT INTO longs (id, txt) VALUES (:1, :2)");
  Ins.Binds().resize(2);
  Ins.Binds()[0].Type = owNumber;
  Ins.Binds()[0].CsForm = 0;
  const std::string A(300, 'a'), B(10000, 'b');
  Ins.Binds()[0].Values = {Value(Number(1)), Value(Number(2))};
  Ins.Binds()[1].Values = {Value(A), Value(B)};
  Ins.Execute(2);
  EXPECT_EQ(Ins.RowCount(), 2u);
  const auto Rows = Query(Conn, "SELECT txt FROM longs WHERE id < 7 ORDER BY id");
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0][0].Bytes, A);
  EXPECT_EQ(Rows[1][0].Bytes, B);
  Conn.Rollback();

  // 1234 rows fetched 1, 7 and 1000 at a time.
  TDirectStatement Many(&Conn);
  Many.Prepare("INSERT INTO many (n, a, b, d) VALUES (:1, :2, :3, :4)");
  Many.Binds().resize(4);
  for (int I = 0; I < 3; I += 2) {
    Many.Binds()[I].Type = owNumber;
    Many.Binds()[I].CsForm = 0;
  }
  const int Count = 1234;
  for (int I = 0; I < Count; ++I) {
    Many.Binds()[0].Values.push_back(Value(Number(I)));
    Many.Binds()[1].Values.push_back(Value("row " + std::to_string(I)));
    Many.Binds()[2].Values.push_back(Value(Number(I / 10)));
    Many.Binds()[3].Values.push_back(Value("same"));
  }
  Many.Execute(Count);
  EXPECT_EQ(Many.RowCount(), static_cast<uint64_t>(Count));
  for (uint32_t Size : {1u, 7u, 1000u}) {
    SCOPED_TRACE(Size);
    TDirectStatement S(&Conn);
    S.Prepare("SELECT n, a, b, c, d FROM many ORDER BY n");
    S.SetPrefetchRows(Size == 7 ? 3 : 0);
    S.Execute();
    int Seen = 0;
    while (uint32_t N = S.Fetch(Size)) {
      EXPECT_LE(N, Size);
      for (const auto& Row : S.Rows()) {
        ASSERT_EQ(Row[0].Bytes, Number(Seen));
        ASSERT_EQ(Row[1].Bytes, "row " + std::to_string(Seen));
        ASSERT_EQ(Row[2].Bytes, Number(Seen / 10));
        ASSERT_TRUE(Row[3].Null);
        ASSERT_EQ(Row[4].Bytes, "same");
        ++Seen;
      }
    }
    EXPECT_EQ(Seen, Count);
    EXPECT_EQ(S.RowCount(), static_cast<uint64_t>(Count));
  }
  Conn.Rollback();
}

TEST_F(DirectConnectionTest, SessionBlockReturnsItsOutBinds) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  const std::string Block = SessionBlock();
  for (const char* Alter : {"ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'",
                            "ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'"}) {
    TDirectStatement A(&Conn);
    A.Prepare(Alter);
    EXPECT_EQ(A.Kind(), dkOther);
    A.Execute();
    EXPECT_EQ(A.RowCount(), 0u);
  }
  TDirectStatement S(&Conn);
  S.Prepare(Block);
  EXPECT_EQ(S.Kind(), dkPlSql);
  BindSessionBlock(S);
  for (int Run = 0; Run < 2; ++Run) { // the second run re-executes
    SCOPED_TRACE(Run);
    S.Execute();
    EXPECT_EQ(S.Binds()[0].Values[0].Bytes, Number(4));
    EXPECT_EQ(S.Binds()[1].Values[0].Bytes, Number(1));
    // The session's own settings, as the ALTER SESSION statements left them.
    EXPECT_EQ(S.Binds()[2].Values[0].Bytes, "KOREAN");
    EXPECT_EQ(S.Binds()[3].Values[0].Bytes, "YYYY-MM-DD");
    EXPECT_EQ(S.Binds()[4].Values[0].Bytes, ".,");
    EXPECT_EQ(S.Binds()[7].Values[0].Bytes, Number(840)); // KO16KSC5601
  }
}

// PL/SQL index-by tables: the bind metadata marks a table (flags 0x41) with
// the most elements it takes, its value in the row is the element count and
// the elements, and an OUT table comes back with its own count. A second run
// re-executes. A block leaving more elements than the client takes, and a
// table bound in SQL, fail with the server's errors.
TEST_F(DirectConnectionTest, PlSqlTablesGoInAndComeBackWithTheirCounts) {
  TDirectConnection Conn;
  std::string Request;
  Conn.SetTrace([&](bool Sent, const std::string& Packet) {
    if (Sent && Packet.size() > 10 && static_cast<uint8_t>(Packet[4]) == tpData)
      Request = Packet.substr(10);
  });
  Conn.Connect(Address(), "scott", "tiger");
  TDirectStatement S(&Conn);
  S.Prepare("BEGIN :n := :t.COUNT; :s := :names(2); :t(1) := :t(1) * 10; :t(:n + 1) := 7; "
            ":names(1) := NULL; END;");
  S.Binds().resize(4);
  auto Bind = [&](size_t I, uint8_t Type, uint32_t MaxSize, uint32_t MaxElements) {
    TDirectBind& B = S.Binds()[I];
    B.Type = Type;
    B.CsForm = Type == owNumber ? 0 : 1;
    B.MaxSize = MaxSize;
    B.MaxElements = MaxElements;
    B.Out = true;
  };
  Bind(0, owNumber, 22, 0);
  Bind(1, owNumber, 22, 5);
  Bind(2, owVarchar, 40, 0);
  Bind(3, owVarchar, 40, 3);
  auto Values = [](std::initializer_list<const char*> Texts) {
    std::vector<TDirectValue> V;
    for (const char* T : Texts) {
      V.emplace_back();
      V.back().Null = !T;
      V.back().Bytes = T ? T : "";
    }
    return V;
  };
  auto Text = [](const TDirectBind& B) {
    std::string Out;
    for (const TDirectValue& V : B.Values)
      Out += (Out.empty() ? "" : ",") + (V.Null ? std::string("null") : V.Bytes);
    return Out;
  };
  struct TRun {
    std::vector<std::string> Numbers, Names;
    const char* Count;
    const char* Second;
    std::vector<std::string> NumbersOut;
    const char* NamesOut;
  };
  const TRun Runs[] = {
      {{Number(1), Number(2)}, {"a", "b"}, "2", "b", {Number(10), Number(2), Number(7)}, "null,b"},
      {{Number(3)}, {"x", "y"}, "1", "y", {Number(30), Number(7)}, "null,y"},
  };
  for (const TRun& Run : Runs) {
    SCOPED_TRACE(Run.Count);
    S.Binds()[1].Values.clear();
    for (const std::string& N : Run.Numbers) {
      S.Binds()[1].Values.emplace_back();
      S.Binds()[1].Values.back().Null = false;
      S.Binds()[1].Values.back().Bytes = N;
    }
    S.Binds()[3].Values = Values({Run.Names[0].c_str(), Run.Names[1].c_str()});
    S.Execute();
    // The table's count and elements, each in the length-prefixed form.
    std::string Row = std::string("\x01") + static_cast<char>(Run.Numbers.size());
    for (const std::string& N : Run.Numbers)
      Row += static_cast<char>(N.size()) + N;
    EXPECT_NE(Request.find(Row), std::string::npos);
    EXPECT_EQ(S.Binds()[0].Values[0].Bytes, Number(std::strtoll(Run.Count, nullptr, 10)));
    EXPECT_EQ(S.Binds()[2].Values[0].Bytes, Run.Second);
    ASSERT_EQ(S.Binds()[1].Values.size(), Run.NumbersOut.size());
    for (size_t K = 0; K < Run.NumbersOut.size(); ++K)
      EXPECT_EQ(S.Binds()[1].Values[K].Bytes, Run.NumbersOut[K]);
    EXPECT_EQ(Text(S.Binds()[3]), Run.NamesOut);
  }
  // The metadata went with the first run: NUMBER, flags, precision and
  // scale 0, a buffer of 22 bytes, at most five elements.
  {
    TDirectStatement Fresh(&Conn);
    Fresh.Prepare("BEGIN :t(1) := 1; END;");
    Fresh.Binds().resize(1);
    Fresh.Binds()[0] = S.Binds()[1];
    Fresh.Execute();
    EXPECT_NE(Request.find(std::string("\x02\x41\x00\x00\x01\x16\x01\x05", 8)), std::string::npos);
  }

  // More elements than the client takes; a table in SQL; the session goes on.
  TDirectStatement Many(&Conn);
  Many.Prepare("BEGIN FOR i IN 1 .. 4 LOOP :t(i) := i; END LOOP; END;");
  Many.Binds().resize(1);
  Many.Binds()[0] = S.Binds()[1];
  Many.Binds()[0].MaxElements = 3;
  Many.Binds()[0].Values.clear();
  EXPECT_EQ(ErrorOf([&] { Many.Execute(); }), 6513);
  TDirectStatement Sql(&Conn);
  Sql.Prepare("SELECT :t FROM dual");
  Sql.Binds().resize(1);
  Sql.Binds()[0] = S.Binds()[1];
  EXPECT_EQ(ErrorOf([&] { Sql.Execute(); }), 1484);
  EXPECT_EQ(Query(Conn, "SELECT 1 FROM dual").size(), 1u);
}

// The describe call (function 98) of stored procedures, functions and
// packages, sent by hand: the reply decoded as "type name:type(argument
// name:position:level:type number:mode ...) ...", or the server's error.
TEST_F(DirectConnectionTest, DescribeCallListsTheArgumentsOfStoredPrograms) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  for (const char* Ddl :
       {"CREATE OR REPLACE PROCEDURE split_name (p_full IN VARCHAR2, p_first OUT VARCHAR2, "
        "p_count IN OUT NUMBER) IS BEGIN p_first := p_full; p_count := p_count + 1; END;",
        "CREATE OR REPLACE FUNCTION half (n NUMBER) RETURN NUMBER IS BEGIN RETURN n / 2; END;",
        "CREATE OR REPLACE PACKAGE shop AS PROCEDURE reset; FUNCTION stamp (d IN DATE) RETURN "
        "DATE; "
        "END;",
        "CREATE OR REPLACE PACKAGE BODY shop AS PROCEDURE reset IS BEGIN NULL; END; "
        "FUNCTION stamp (d IN DATE) RETURN DATE IS BEGIN RETURN d; END; END;"}) {
    TDirectStatement S(&Conn);
    S.Prepare(Ddl);
    S.Execute();
  }
  auto Describe = [&](const std::string& Name, uint32_t Type) {
    TTtcWriter W;
    Conn.BeginFunction(W, 98);
    W.WriteUB4(Type);
    W.WriteBytesWithLength(Name);
    std::string Out;
    TTtcCallEnd End;
    Conn.Call(W, [&](TTtcReader& R) {
      Out.clear();
      for (;;) {
        const uint8_t Message = R.ReadU8();
        if (Message != 8) {
          if (ReadCommonMessage(R, Message, Conn.FieldVersion(), End, "a describe call"))
            break;
          continue;
        }
        Out += std::to_string(R.ReadUB4());
        const uint32_t Subs = R.ReadUB4();
        for (uint32_t I = 0; I < Subs; ++I) {
          Out += " " + R.ReadBytesWithLength(128);
          Out += ":" + std::to_string(R.ReadUB4()) + "(";
          const uint32_t Args = R.ReadUB4();
          for (uint32_t A = 0; A < Args; ++A) {
            Out += (A ? " " : "") + R.ReadBytesWithLength(128);
            Out += ":" + std::to_string(R.ReadUB4());
            Out += ":" + std::to_string(R.ReadUB4());
            Out += ":" + std::to_string(R.ReadUB2());
            Out += ":" + std::to_string(R.ReadUB4());
          }
          Out += ")";
        }
      }
    });
    return End.ErrorNumber ? End.Message : Out;
  };
  struct Case {
    std::string Name;
    uint32_t Type; // 0 any, 3 procedure, 4 function, 5 package
    const char* Expected;
  };
  const Case Cases[] = {
      {"split_name", 0, "3 SPLIT_NAME:3(P_FULL:1:0:1:0 P_FIRST:2:0:1:1 P_COUNT:3:0:2:2)"},
      {"SCOTT.half", 4, "4 HALF:4(:0:0:2:1 N:1:0:2:0)"},
      {"shop", 5, "5 RESET:3() STAMP:4(:0:0:12:1 D:1:0:12:0)"},
      {"shop.stamp", 0, "4 STAMP:4(:0:0:12:1 D:1:0:12:0)"},
      {"half", 3, "ORA-04043: object half does not exist"},
      {"nosuch", 0, "ORA-04043: object nosuch does not exist"},
      {"kinds", 0, "ORA-24372: invalid object for describe"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Describe(C.Name, C.Type), C.Expected);
  }
  // The session goes on after a failed describe.
  EXPECT_EQ(Query(Conn, "SELECT half(9) FROM dual").size(), 1u);
}

TEST_F(DirectConnectionTest, DmlCommitAndRollbackAreSeenFromASecondConnection) {
  TDirectConnection A, B;
  A.Connect(Address(), "scott", "tiger");
  B.Connect(Address(), "legacy", "oldpw");
  auto Count = [&](TDirectConnection& C) {
    return Query(C, "SELECT COUNT(*) FROM people")[0][0].Bytes;
  };
  const std::string Before = Count(B);
  TDirectStatement Ins(&A);
  Ins.Prepare("INSERT INTO people (id, name) VALUES (:1, :2)");
  Ins.Binds().resize(2);
  Ins.Binds()[0].Type = owNumber;
  Ins.Binds()[0].CsForm = 0;
  Ins.Binds()[0].Values = {Value(Number(100))};
  Ins.Binds()[1].Values = {Value("Ann")};
  Ins.Execute();
  EXPECT_EQ(Ins.RowCount(), 1u);
  EXPECT_TRUE(A.InTransaction());
  A.Rollback();
  EXPECT_EQ(Count(B), Before);
  Ins.Binds()[0].Values = {Value(Number(101))};
  Ins.Execute(); // a re-execute of the parsed cursor
  TDirectStatement Upd(&A);
  Upd.Prepare("UPDATE people SET name = 'Bob' WHERE id = 101");
  Upd.Execute();
  EXPECT_EQ(Upd.RowCount(), 1u);
  A.Commit();
  EXPECT_FALSE(A.InTransaction());
  EXPECT_NE(Count(B), Before);
  EXPECT_EQ(Query(B, "SELECT name FROM people WHERE id = 101")[0][0].Bytes, "Bob");
  std::string Text;
  TDirectStatement Bad(&A);
  Bad.Prepare("SELECT * FROM no_such_table");
  EXPECT_EQ(ErrorOf([&] { Bad.Execute(); }, &Text), 942);
  EXPECT_NE(Text.find("ORA-00942"), std::string::npos) << Text;
}

TEST_F(DirectConnectionTest, BlobIsReadInPiecesAndLobsAreWrittenAndTrimmed) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  const auto Rows = Query(Conn, "SELECT bfile FROM appinfo WHERE gu = '2'");
  ASSERT_EQ(Rows.size(), 1u);
  TDirectLob Lob = Rows[0][0].AsLob();
  const std::string Expected = Quillon();
  EXPECT_EQ(Lob.Length, Expected.size());
  EXPECT_EQ(Conn.LobLength(Lob), Expected.size());
  EXPECT_GT(Conn.LobChunkSize(Lob), 0u);
  std::string Data;
  uint64_t Offset = 1;
  while (uint64_t N = Conn.LobRead(Lob, Offset, 65514, Data))
    Offset += N;
  EXPECT_TRUE(Data == Expected);
  // Whole, into a string of its own, which is made room for at once.
  std::string Whole;
  EXPECT_EQ(Conn.LobRead(Lob, 1, 0, Whole), Expected.size());
  EXPECT_TRUE(Whole == Expected);
  // The bytes stream into the room made for them and a string never holds
  // more than the LOB: read whole, or in pieces into an empty string (the
  // second piece makes room for the rest at once instead of doubling), or
  // in pieces into a string the caller sized, which never moves (the last
  // packet of a piece lands in the piece's room, not past it).
  EXPECT_EQ(Whole.capacity(), Expected.size());
  EXPECT_EQ(Data.capacity(), Expected.size());
  std::string Sized;
  Sized.reserve(Expected.size());
  const char* const Room = Sized.data();
  for (uint64_t At = 1; uint64_t N = Conn.LobRead(Lob, At, 100000, Sized);)
    At += N;
  EXPECT_TRUE(Sized == Expected);
  EXPECT_EQ(static_cast<const void*>(Sized.data()), static_cast<const void*>(Room));
  EXPECT_EQ(Sized.capacity(), Expected.size());
  // Into the caller's buffer: pieces smaller and larger than a packet, the
  // last one asking for more than is left.
  for (const uint64_t Piece : {uint64_t(1000), uint64_t(100000)}) {
    std::string Buffer(Expected.size() + Piece, '#');
    size_t Got = 0;
    while (uint64_t N = Conn.LobRead(Lob, Got + 1, Piece, Buffer.data() + Got))
      Got += static_cast<size_t>(N);
    EXPECT_EQ(Got, Expected.size());
    EXPECT_TRUE(Buffer.substr(0, Got) == Expected);
    EXPECT_EQ(Buffer.find_first_not_of('#', Got), std::string::npos);
  }

  TDirectLob Temp = Conn.LobCreateTemporary(owBlob);
  EXPECT_EQ(Conn.LobWrite(Temp, 1, "hello world"), 11u);
  EXPECT_EQ(Conn.LobLength(Temp), 11u);
  Conn.LobTrim(Temp, 5);
  EXPECT_EQ(Conn.LobLength(Temp), 5u);
  std::string Back;
  Conn.LobRead(Temp, 1, 100, Back);
  EXPECT_EQ(Back, "hello");
  Back.clear();
  EXPECT_EQ(Conn.LobRead(Temp, 2, 0, Back), 4u); // amount 0: to the end
  EXPECT_EQ(Back, "ello");
  Conn.LobFreeTemporary(Temp);
  Conn.Ping();
}

TEST_F(DirectConnectionTest, ALongReadOfAKnownLengthGoesInRequestsAndStillEndsWhereTheLobDoes) {
  // A read past a request's size goes in several requests when the length
  // is known; a length that is out of date (shorter or longer than the LOB)
  // still reads exactly to the LOB's end or the amount asked for.
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  TDirectLob Temp = Conn.LobCreateTemporary(owBlob);
  std::string Bytes(TDirectConnection::LobRequestUnits * 5 / 2 + 7, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I)
    Bytes[I] = static_cast<char>(I * 7 + I / 4096);
  EXPECT_EQ(Conn.LobWrite(Temp, 1, Bytes), Bytes.size());
  struct TCase {
    uint64_t Known, Offset, Amount;
  };
  const uint64_t Size = Bytes.size();
  for (const TCase& C : {TCase{Size, 1, 0}, TCase{Size / 2, 1, 0}, TCase{Size * 2, 1, 0},
                         TCase{Size, 3, Size - 5}, TCase{Size * 2, 5, Size}}) {
    SCOPED_TRACE(testing::Message() << C.Known << " " << C.Offset << " " << C.Amount);
    TDirectLob Lob = Temp;
    Lob.Length = C.Known;
    const std::string Expected =
        Bytes.substr(C.Offset - 1, C.Amount ? C.Amount : std::string::npos);
    std::string Text;
    EXPECT_EQ(Conn.LobRead(Lob, C.Offset, C.Amount, Text), Expected.size());
    EXPECT_TRUE(Text == Expected);
    std::string Buffer(Size + 1, '#');
    EXPECT_EQ(Conn.LobRead(Lob, C.Offset, C.Amount ? C.Amount : Size, Buffer.data()),
              Expected.size());
    EXPECT_TRUE(Buffer.compare(0, Expected.size(), Expected) == 0);
  }
  Conn.LobFreeTemporary(Temp);
  Conn.Ping();
}

TEST_F(DirectConnectionTest, BreakEndsASlowCallAndTheSessionGoesOn) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  TDirectStatement S(&Conn);
  S.Prepare("BEGIN DBMS_SESSION.SLEEP(30); END;");
  std::thread Breaker([&] {
    EXPECT_TRUE(Server->WaitForStatementRunning(EventWaitMs));
    Conn.Break();
  });
  EXPECT_EQ(ErrorOf([&] { S.Execute(); }), 1013);
  Breaker.join();
  EXPECT_EQ(Query(Conn, "SELECT 2 + 3 FROM DUAL")[0][0].Bytes, Number(5));
  Conn.Break(); // no call runs: nothing happens
  EXPECT_EQ(Query(Conn, "SELECT 3 + 3 FROM DUAL")[0][0].Bytes, Number(6));
}

// Socket services with faults on request: a peer that is gone (sends vanish
// and nothing ever answers), and a close that fails with an error code or
// raises (the handle is closed all the same, so that no descriptor leaks).
class TFaultySockets : public TSocketServices {
public:
  enum TFault { fNone, fPeerGone, fCloseFails, fCloseRaises };
  int Send(TSocketHandle Sd, const void* Buffer, int Count, int& Sent) override {
    if (Fault != fPeerGone)
      return TSocketServices::Send(Sd, Buffer, Count, Sent);
    ++Vanished;
    Sent = Count;
    return 0;
  }
  int Shutdown(TSocketHandle Sd, int How) override {
    const int Err = TSocketServices::Shutdown(Sd, How);
    return Fault == fCloseFails || Fault == fCloseRaises ? SockErrNotSocket : Err;
  }
  int Close(TSocketHandle Sd) override {
    const int Err = TSocketServices::Close(Sd);
    if (Fault == fCloseRaises)
      throw std::runtime_error("close failed");
    return Fault == fCloseFails ? SockErrNotSocket : Err;
  }
  std::atomic<TFault> Fault{fNone};
  std::atomic<int> Vanished{0};
};

// Whether a packet the client sent is a DATA packet with the logoff call.
static bool IsLogoff(const std::string& Packet) {
  return Packet.size() > 11 && static_cast<uint8_t>(Packet[4]) == tpData &&
         static_cast<uint8_t>(Packet[10]) == tmFunction &&
         static_cast<uint8_t>(Packet[11]) == tfLogoff;
}

// The owner ends a session with Disconnect, which logs off; destroying a
// connection only releases its socket: nothing is sent (nothing reaches the
// trace), nothing waits for a peer that no longer answers, and a failing
// close ends nothing. The call table's handles share a connection whose last
// holder logs off as it lets go.
TEST_F(DirectConnectionTest, DestroyingAConnectionOnlyReleasesItsSocket) {
  std::vector<std::string> Sent;
  auto Record = [&](bool IsSent, const std::string& Packet) {
    if (IsSent)
      Sent.push_back(Packet);
  };
  {
    TDirectConnection Conn;
    Conn.Connect(Address(), "scott", "tiger");
    Conn.SetTrace(Record);
    Conn.Disconnect();
    ASSERT_FALSE(Sent.empty());
    EXPECT_TRUE(IsLogoff(Sent.front()));
  }
  {
    SCOPED_TRACE("shared by handles");
    Sent.clear();
    std::shared_ptr<TDirectConnection> Server = NewSharedConnection();
    Server->Connect(Address(), "scott", "tiger");
    Server->SetTrace(Record);
    std::shared_ptr<TDirectConnection> Statement = Server;
    Server.reset();
    EXPECT_TRUE(Sent.empty()); // a statement still holds it
    Statement.reset();
    ASSERT_FALSE(Sent.empty());
    EXPECT_TRUE(IsLogoff(Sent.front()));
  }

  struct Case {
    const char* Name;
    TFaultySockets::TFault Fault;
  };
  const Case Cases[] = {
      {"the peer is gone: sends vanish and no reply comes", TFaultySockets::fPeerGone},
      {"closing the socket fails", TFaultySockets::fCloseFails},
      {"closing the socket raises", TFaultySockets::fCloseRaises},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFaultySockets Faulty;
    TSocketServices* Previous = SetSocketServices(&Faulty);
    auto Restore = ScopeExit([&] { SetSocketServices(Previous); });
    auto Conn = std::make_unique<TDirectConnection>();
    Conn->Connect(Address(), "scott", "tiger");
    int Traced = 0;
    Conn->SetTrace([&](bool, const std::string&) { ++Traced; });
    Faulty.Fault = C.Fault;
    {
      TWatchdog Bound(EventWaitMs, std::string("destroying a connection: ") + C.Name);
      Conn.reset();
    }
    EXPECT_EQ(Traced, 0);
    EXPECT_EQ(Faulty.Vanished.load(), 0);
  }
}

TEST_F(DirectConnectionTest, ServerFaultsInRepliesAreHandled) {
  TDirectConnection Conn;
  Conn.Connect(Address(), "scott", "tiger");
  // Warnings, parameters and server piggybacks are read and skipped.
  const auto Rows = Query(Conn, "SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id");
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[1][1].Bytes, "alpha");
  // A BREAK marker in the middle of a reply: the reset exchange, ORA-01013.
  EXPECT_EQ(ErrorOf([&] { Query(Conn, "SELECT id FROM kinds ORDER BY id"); }), 1013);
  EXPECT_EQ(Query(Conn, "SELECT 1 FROM DUAL").size(), 1u);
  // A close in the middle of a reply: ORA-03113, then ORA-03114.
  std::string Text;
  EXPECT_EQ(ErrorOf([&] { Query(Conn, "SELECT name FROM kinds WHERE id = 3"); }, &Text), 3113);
  EXPECT_FALSE(Conn.Connected());
  EXPECT_EQ(ErrorOf([&] { Conn.Commit(); }), 3114);
}

// The replies of a fixed session, summed up in text: rows (LOBs by length
// and contents), OUT binds, row counts.
std::string DirectConnectionTest::FixedSession(TDirectConnection& Conn) {
  std::string Out;
  auto Add = [&](const TDirectValue& V) {
    Out += V.Null ? std::string("<null>") : V.Bytes;
    Out += "|";
  };
  for (const char* Sql :
       {"SELECT id, amount, name, born, stamp, zoned, code, bits FROM kinds ORDER BY id",
        "SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id",
        "SELECT txt FROM longs ORDER BY id"})
    for (const auto& Row : Query(Conn, Sql, 2))
      for (const TDirectValue& V : Row)
        Add(V);
  for (const auto& Row : Query(Conn, "SELECT pic, doc FROM kinds ORDER BY id", 1))
    for (const TDirectValue& V : Row) {
      Out += std::to_string(V.LobLength) + ":";
      if (!V.Null) {
        TDirectLob Lob = V.AsLob();
        Conn.LobRead(Lob, 1, 1000, Out);
      }
      Out += "|";
    }
  TDirectStatement S(&Conn);
  S.Prepare(SessionBlock());
  BindSessionBlock(S);
  S.Execute();
  for (const TDirectBind& B : S.Binds())
    Add(B.Values[0]);
  TDirectStatement Upd(&Conn);
  Upd.Prepare("UPDATE kinds SET name = name WHERE id <= 2");
  Upd.Execute();
  Out += std::to_string(Upd.RowCount());
  Conn.Rollback();
  return Out;
}

TEST_F(DirectConnectionTest, RepliesCutAtEveryByteParseAlike) {
  TDirectConnection Plain;
  Plain.Connect(Address(), "scott", "tiger");
  const std::string Expected = FixedSession(Plain);
  // Packets of one byte put a cut at every byte position of every reply.
  for (size_t Every : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(Every);
    TTestServer* S = StartServer([&](TTestServerConfig& C) {
      C.SplitEvery = Every;
      C.Sdu = 512;
      C.ResendFirst = true;
    });
    TDirectConnection Conn;
    Conn.Connect(Address(*S), "legacy", "oldpw");
    EXPECT_EQ(FixedSession(Conn), Expected);
    Conn.Disconnect();
    S->Stop();
    delete S;
  }
}

// Writes the replies of a session as seeds of the Direct fuzz targets, into
// the corpus folders under the folder RENOVO_DIRECT_SEEDS names (fuzz/corpus):
// the connect's (direct_logon), statement calls' (direct_reply) and LOB
// operations' (direct_lob). Each seed starts with the mode byte its target
// reads, at field version 13 and in one piece.
TEST_F(DirectConnectionTest, WritesFuzzSeedsWhenAsked) {
  const char* Out = std::getenv("RENOVO_DIRECT_SEEDS");
  if (!Out)
    GTEST_SKIP() << "set RENOVO_DIRECT_SEEDS to the corpus folder to record seeds";
  std::vector<std::string> Replies;
  std::string Accept;
  bool InReply = false;
  TDirectConnection Conn;
  Conn.SetTrace([&](bool Sent, const std::string& Packet) {
    if (Sent) {
      InReply = false;
      return;
    }
    if (Packet.size() > 4 && static_cast<uint8_t>(Packet[4]) == tpAccept)
      Accept = Packet;
    if (Packet.size() < 10 || static_cast<uint8_t>(Packet[4]) != tpData)
      return;
    if (!InReply)
      Replies.emplace_back();
    InReply = true;
    Replies.back() += Packet.substr(10);
  });
  auto Write = [&](const char* Target, const std::string& Name, const std::string& Seed) {
    WriteFileBytes(Utf8ToString(std::string(Out) + "/" + Target + "/" + Name), Seed);
  };
  Conn.Connect(Address(), "scott", "tiger");
  // The connect exchange's packet, PROTOCOL, DATA TYPES, the two logon rounds.
  ASSERT_EQ(Replies.size(), 4u);
  Write("direct_logon", "accept", std::string(1, '\0') + Accept);
  for (char Kind = 1; Kind <= 4; ++Kind)
    Write("direct_logon", "reply" + std::to_string(Kind), std::string(1, Kind) + Replies[Kind - 1]);
  Conn.Commit();
  Write("direct_logon", "simple", "\x05" + Replies.back());

  const size_t First = Replies.size();
  Query(Conn,
        "SELECT id, amount, name, born, stamp, zoned, code, bits, pic, doc FROM kinds ORDER BY id",
        2);
  Query(Conn, "SELECT id, name FROM kinds WHERE id <= 2 ORDER BY id");
  const size_t PlSqlFrom = Replies.size();
  TDirectStatement S(&Conn);
  S.Prepare(SessionBlock());
  BindSessionBlock(S);
  S.Execute();
  TDirectStatement Bad(&Conn);
  Bad.Prepare("BEGIN :1 := 1; END;");
  Bad.Binds().resize(1);
  EXPECT_NE(ErrorOf([&] { Bad.Execute(); }), 0); // an error reply is a seed too
  for (size_t I = First; I < Replies.size(); ++I) {
    const char Mode = I >= PlSqlFrom ? '\x05' : '\x04'; // field version 13, in one piece
    Write("direct_reply", "reply" + std::to_string(I), std::string(1, Mode) + Replies[I]);
  }
  // A block whose fourth and seventh binds are PL/SQL tables, as the fuzzer
  // binds them in its table mode.
  TDirectStatement Tables(&Conn);
  Tables.Prepare("BEGIN :a := 1; :b := 2; :c := 'c'; :t(1) := 'x'; :t(2) := NULL; :e := 'e'; "
                 ":f := 'f'; :u(1) := 'y'; :h := 3; END;");
  Tables.Binds().resize(8);
  for (size_t I = 0; I < 8; ++I) {
    TDirectBind& B = Tables.Binds()[I];
    B.Type = I < 2 || I == 7 ? owNumber : owVarchar;
    B.MaxSize = 160;
    B.MaxElements = I == 3 || I == 6 ? 4 : 0;
    B.Out = true;
  }
  Tables.Execute();
  Write("direct_reply", "tables", "\x25" + Replies.back());

  // LOB operations, each with the shape its target reads (read 0, length 1,
  // chunk size 2, write or trim 3, create 4) and its locator's length.
  const auto Row = Query(Conn, "SELECT pic, doc FROM kinds WHERE id = 1");
  TDirectLob Blob = Row[0][0].AsLob(), Clob = Row[0][1].AsLob();
  std::string Data;
  auto Lob = [&](char Shape, const TDirectLob& L, const std::function<void()>& Op) {
    const size_t Before = Replies.size();
    const size_t Length = L.Locator.size();
    Op();
    ASSERT_EQ(Replies.size(), Before + 1);
    Write("direct_lob", "lob" + std::to_string(Before),
          std::string(1, Shape) + static_cast<char>(Length) + Replies.back());
  };
  Lob(1, Blob, [&] { Conn.LobLength(Blob); });
  Lob(0, Blob, [&] { Conn.LobRead(Blob, 1, 0, Data); });
  Lob(0, Clob, [&] { Conn.LobRead(Clob, 2, 3, Data); });
  Lob(2, Clob, [&] { Conn.LobChunkSize(Clob); });
  TDirectLob Temp;
  Temp.Locator.assign(40, '\0');
  const size_t BeforeTemp = Replies.size();
  Temp = Conn.LobCreateTemporary(owBlob); // the create, then the chunk size
  ASSERT_EQ(Replies.size(), BeforeTemp + 2);
  Write("direct_lob", "create", std::string("\x04\x28") + Replies[BeforeTemp]);
  Lob(3, Temp, [&] { Conn.LobWrite(Temp, 1, "abc"); });
  Lob(3, Temp, [&] { Conn.LobTrim(Temp, 1); });
}

// The two reference tools below, tshark and tinyproxy, are Linux programs:
// the Windows build leaves these checks to the Linux one.
#if !defined(_WIN32)
// tshark capturing on the loopback interface in the background. Its output
// (messages and, with -P, a summary line per packet) is read line by line on
// a thread of its own, so that the test can wait for a line with a bound.
class TCapture {
public:
  TCapture(const std::string& Dir, const std::string& Filter) {
    // The shell prints its process id, which exec hands on to tshark.
    const std::string Command = "cd '" + Dir + "' && echo $$ && exec tshark -i lo -f '" + Filter +
                                "' -w cap.pcapng -P -l 2>&1";
    FPipe = popen(Command.c_str(), "r");
    if (!FPipe) {
      FEnded = true;
      return;
    }
    FReader = std::thread([this] {
      char Line[4096];
      while (std::fgets(Line, sizeof Line, FPipe)) {
        std::lock_guard<std::mutex> Guard(FLock);
        FLines.emplace_back(Line);
        FChanged.notify_all();
      }
      std::lock_guard<std::mutex> Guard(FLock);
      FEnded = true;
      FChanged.notify_all();
    });
  }
  ~TCapture() {
    Stop();
    if (FReader.joinable())
      FReader.join();
    if (FPipe)
      pclose(FPipe);
  }
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;

  // Waits (EventWaitMs at most) for a line that Match accepts, after the
  // lines taken before; false at a time-out or the end of the output.
  bool WaitForLine(const std::function<bool(const std::string&)>& Match) {
    std::unique_lock<std::mutex> Guard(FLock);
    bool Found = false;
    FChanged.wait_for(Guard, std::chrono::milliseconds(EventWaitMs), [&] {
      for (; !Found && FTaken < FLines.size(); ++FTaken)
        Found = Match(FLines[FTaken]);
      return Found || FEnded;
    });
    return Found;
  }
  // Ends the capture (SIGINT, so that tshark completes its file) and waits
  // for the end of its output; true when it ended in time.
  bool Stop() {
    const std::string Pid = Pid_();
    if (Pid.empty())
      return false;
    std::system(("kill -INT " + Pid + " 2>/dev/null").c_str());
    std::unique_lock<std::mutex> Guard(FLock);
    if (FChanged.wait_for(Guard, std::chrono::milliseconds(EventWaitMs), [&] { return FEnded; }))
      return true;
    std::system(("kill -KILL " + Pid + " 2>/dev/null").c_str());
    return false;
  }
  std::string Output() {
    std::lock_guard<std::mutex> Guard(FLock);
    std::string Text;
    for (const std::string& L : FLines)
      Text += L;
    return Text;
  }

private:
  std::string Pid_() {
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait_for(Guard, std::chrono::milliseconds(EventWaitMs),
                      [&] { return !FLines.empty() || FEnded; });
    if (FLines.empty())
      return std::string();
    const std::string& First = FLines.front();
    return First.substr(0, First.find_first_not_of("0123456789"));
  }

  FILE* FPipe = nullptr;
  std::thread FReader;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FLines;
  size_t FTaken = 1; // the first line is the process id
  bool FEnded = false;
};

// tshark (Wireshark's TNS dissector) decodes the client's packets of a whole
// session, captured on the loopback interface, without a malformed packet.
// Every step waits for tshark's own word: "Capture started." (its capture
// device is open with the filter in place) before the session, and, after it,
// the summary line of a marker connection made last, which tells that every
// packet before it is in the file.
TEST_F(DirectConnectionTest, CapturedPacketsDecodeAsTns) {
  if (std::system("command -v tshark > /dev/null 2>&1") != 0)
    GTEST_SKIP() << MissingTool("tshark", "is not installed (scripts/dev setup installs it)");
  TTempDir Dir;
  const std::string D = Dir.NativePath();
  const std::string Port = std::to_string(Server->Port());
  TSilentListener Marker;
  const std::string MarkerPort = std::to_string(Marker.Port());
  TCapture Capture(D, "tcp port " + Port + " or tcp port " + MarkerPort);
  if (!Capture.WaitForLine(
          [](const std::string& L) { return L.find("Capture started") != std::string::npos; }))
    GTEST_SKIP() << MissingTool("tshark",
                                "cannot capture on the loopback interface: " + Capture.Output());
  {
    TDirectConnection Conn;
    Conn.Connect(Address(), "scott", "tiger");
    Query(Conn, "SELECT id, amount, name, born, stamp, zoned, code, bits, pic, doc FROM kinds", 2);
    TDirectLob Lob = Query(Conn, "SELECT bfile FROM appinfo")[0][0].AsLob();
    std::string Data;
    Conn.LobRead(Lob, 1, 100000, Data);
    TDirectStatement Ins(&Conn);
    Ins.Prepare("INSERT INTO people (id, name) VALUES (:1, :2)");
    Ins.Binds().resize(2);
    Ins.Binds()[0].Type = owNumber;
    Ins.Binds()[0].CsForm = 0;
    Ins.Binds()[0].Values = {Value(Number(500))};
    Ins.Binds()[1].Values = {Value(std::string(400, 'n'))};
    Ins.Execute();
    Conn.Rollback();
    TDirectStatement Slow(&Conn);
    Slow.Prepare("BEGIN DBMS_SESSION.SLEEP(30); END;");
    std::thread Breaker([&] {
      EXPECT_TRUE(Server->WaitForStatementRunning(EventWaitMs));
      Conn.Break();
    });
    EXPECT_EQ(ErrorOf([&] { Slow.Execute(); }), 1013);
    Breaker.join();
    Conn.Disconnect();
  }
  {
    TCRVioTcp Probe(u"127.0.0.1", Marker.Port(), ivIPv4);
    Probe.Connect();
    Probe.Close();
  }
  EXPECT_TRUE(Capture.WaitForLine([&](const std::string& L) {
    return L.find(" " + MarkerPort + " ") != std::string::npos &&
           L.find("FIN") != std::string::npos;
  })) << Capture.Output();
  ASSERT_TRUE(Capture.Stop()) << Capture.Output();
  const std::string Decode =
      "cd '" + D + "' && tshark -r cap.pcapng -d tcp.port==" + Port + ",tns -V > decoded 2>&1";
  ASSERT_EQ(std::system(Decode.c_str()), 0);
  const std::string Text = ReadFileBytes(Dir.File(u"decoded"));
  EXPECT_NE(Text.find("Transparent Network Substrate Protocol"), std::string::npos);
  for (const char* Kind : {"Connect (1)", "Accept (2)", "Data (6)", "Marker (12)"})
    EXPECT_NE(Text.find(std::string("Packet Type: ") + Kind), std::string::npos)
        << Kind << "\n"
        << Text.substr(0, 4000);
  EXPECT_EQ(Text.find("Malformed"), std::string::npos);
  EXPECT_EQ(Text.find("Expert Info (Error"), std::string::npos);
}

// The connection goes through an HTTP proxy tunnel (tinyproxy) when one is
// given.
TEST_F(DirectConnectionTest, ConnectsThroughAnHttpProxy) {
  ASSERT_EQ(std::system("command -v tinyproxy > /dev/null 2>&1"), 0)
      << "tinyproxy is missing: scripts/dev setup installs it";
  TTempDir Dir;
  const int ProxyPort = FreeLoopbackPort();
  WriteFileBytes(Dir.File(u"tinyproxy.conf"),
                 "Port " + std::to_string(ProxyPort) +
                     "\nListen 127.0.0.1\nTimeout 30\nMaxClients 4\nAllow 127.0.0.1\n");
  ASSERT_EQ(std::system(("cd '" + Dir.NativePath() +
                         "' && { tinyproxy -d -c tinyproxy.conf > log 2>&1 & echo $! > pid; }")
                            .c_str()),
            0);
  const std::string Pid = ReadFileBytes(Dir.File(u"pid"));
  auto Kill = ScopeExit([&] { std::system(("kill " + Pid.substr(0, Pid.find('\n'))).c_str()); });
  TProxyOptions Proxy;
  Proxy.SetHostname(u"127.0.0.1");
  Proxy.SetPort(ProxyPort);
  TDirectConnectOptions Opt;
  Opt.Proxy = &Proxy;
  TDirectConnection Conn;
  for (int Try = 0; Try < 100 && !Conn.Connected(); ++Try) {
    if (ErrorOf([&] { Conn.Connect(Address(), "scott", "tiger", Opt); }) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50)); // tinyproxy is starting
  }
  ASSERT_TRUE(Conn.Connected()) << ReadFileBytes(Dir.File(u"log"));
  EXPECT_EQ(Query(Conn, "SELECT 2 + 2 FROM DUAL")[0][0].Bytes, Number(4));
  EXPECT_NE(ReadFileBytes(Dir.File(u"log")).find("CONNECT"), std::string::npos);
}

#endif

// The session speaks the lower of the two field versions; the layouts that
// change with it (column metadata, the end of a call, the version number)
// follow.
TEST_F(DirectConnectionTest, WorksAtEveryFieldVersionTheServerSpeaks) {
  TDirectConnection Plain;
  Plain.Connect(Address(), "scott", "tiger");
  const std::string Expected = FixedSession(Plain);
  for (int Version : {7, 8, 9, 11, 12, 14, 16}) {
    SCOPED_TRACE(Version);
    TTestServer* S = StartServer([&](TTestServerConfig& C) { C.FieldVersion = Version; });
    TDirectConnection Conn;
    TDirectConnectOptions Opt;
    Opt.FieldVersion = 16; // the server's is lower or equal
    Conn.Connect(Address(*S), "scott", "tiger", Opt);
    EXPECT_EQ(Conn.FieldVersion(), Version);
    EXPECT_EQ(Conn.VersionText(), "19.3.0.0.0");
    EXPECT_EQ(FixedSession(Conn), Expected);
    Conn.Disconnect();
    S->Stop();
    delete S;
  }
}

TEST_F(DirectConnectionTest, MalformedOrMissingServerBytesEndTheConnectCleanly) {
  using namespace oraserver;
  const std::string Accept = BuildAccept(318, 8192, 65535);
  struct Case {
    std::string Answer, Reply;
    int Error;
    const char* Text;
  };
  const Case Cases[] = {
      {BuildRefuse("(DESCRIPTION=(ERR=12520))"), "", 12564, "error 12520"},
      {Accept, BuildData(0, "\x63\x00", /*LongLength=*/true), 3106,
       "unexpected message type 99 in the reply to PROTOCOL"},
      {Accept, std::string("\x00\x00\x00\x05\x06\x00\x00\x00", 8), 3106,
       "packet length 5 is outside 8 to 2097152"},
      {Accept, "", 3113, "end-of-file on communication channel"},
      {Accept, BuildData(0, std::string("\x01\x06\x00", 3), true), 3113,
       "end-of-file on communication channel"},
      {std::string("\x00\x10\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16), "",
       3106, "ACCEPT body of 8 bytes is too short"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    TScriptedPeer Peer(C.Answer, C.Reply);
    TDirectConnection Conn;
    std::string Text;
    EXPECT_EQ(ErrorOf(
                  [&] {
                    Conn.Connect("127.0.0.1:" + std::to_string(Peer.Port()) + "/X", "scott",
                                 "tiger");
                  },
                  &Text),
              C.Error);
    EXPECT_NE(Text.find(C.Text), std::string::npos) << Text;
    EXPECT_FALSE(Conn.Connected());
  }
}

} // namespace
} // namespace renovo
