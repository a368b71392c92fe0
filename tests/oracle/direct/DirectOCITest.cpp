// Tests of the Direct call table: the agent's run replayed entry by entry
// against the in-process test server, errors read back through OCIErrorGet
// and the client interface's Check, break from a second thread, and the
// entries' handling of the caller's buffers.
#include "oracle/direct/DirectOCI.h"

#include "oracle/client/OraErrorUni.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/oracle/direct/DirectTestData.h"
#include "tests/oracle/direct/DirectTestServer.h"

namespace renovo {
namespace {

static const char* const Script = R"(
sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)
sql INSERT INTO appinfo VALUES ('2', '1.2.0.15', readfile('quillon.bin'))
answer exact BEGIN DBMS_SESSION.SLEEP(30); END;
sleep 30
)";

static const OraText* T(const char* S) {
  return reinterpret_cast<const OraText*>(S);
}

class DirectOCITest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"quillon.bin"), Quillon());
    WriteFileBytes(Dir->File(u"fixture.script"), Script);
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.Services = {"ORCLPDB1"};
    Cfg.DatabaseFile = Dir->NativePath() + "/db.sqlite";
    Cfg.ScriptFile = StringToUtf8(Dir->File(u"fixture.script"));
    Cfg.PbkdfIterations = 64;
    Server = new TTestServer(Cfg);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }

  void SetUp() override {
    API.Init();
    ASSERT_EQ(API.OCIEnvCreate(&Env, 7, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &EnvErr, OCI_HTYPE_ERROR, 0, nullptr), 0);
  }
  void TearDown() override {
    EXPECT_EQ(API.OCIHandleFree(EnvErr, OCI_HTYPE_ERROR), 0);
    EXPECT_EQ(API.OCIHandleFree(Env, OCI_HTYPE_ENV), 0);
  }

  static std::string Address() {
    return "127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1";
  }
  // The status through the client interface's check: EOraError's number, 0
  // when nothing was raised.
  int Raised(sword Status) {
    try {
      API.Check(Status, false, static_cast<OCIError*>(Err));
    } catch (const EOraError& E) {
      LastText = StringToUtf8(E.Message());
      return E.ErrorCode();
    }
    return 0;
  }
  // B2, B3: error handle, service context, server, session, logon.
  sword Connect(const std::string& Server, const char* User, const char* Password) {
    EXPECT_EQ(API.OCIHandleAlloc(Env, &Err, OCI_HTYPE_ERROR, 0, nullptr), 0);
    EXPECT_EQ(API.OCIHandleAlloc(Env, &Svc, OCI_HTYPE_SVCCTX, 0, nullptr), 0);
    EXPECT_EQ(API.OCIHandleAlloc(Env, &Srv, OCI_HTYPE_SERVER, 0, nullptr), 0);
    EXPECT_EQ(API.OCIHandleAlloc(Env, &Ses, OCI_HTYPE_SESSION, 0, nullptr), 0);
    sword R = API.OCIServerAttach(Srv, Err, T(Server.c_str()), static_cast<sb4>(Server.size()), 0);
    if (R != 0)
      return R;
    EXPECT_EQ(API.OCIAttrSet1(Svc, 3, Srv, 0, 6, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>(User), strlen(User), 22, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>(Password), strlen(Password), 23, Err), 0);
    ub4 Zero = 0;
    EXPECT_EQ(API.OCIAttrSet1(Svc, 3, &Zero, 0, 10001, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Svc, 3, const_cast<char*>("KO16KSC5601"), 11, 20, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Svc, 3, &Zero, 0, 10002, Err), 0);
    R = API.OCISessionBegin(Svc, Err, Ses, 1, 0);
    if (R == 0) {
      EXPECT_EQ(API.OCIAttrSet1(Svc, 3, Ses, 0, 7, Err), 0);
    }
    return R;
  }
  // C7.
  void Disconnect() {
    EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, 0), 0);
    EXPECT_EQ(API.OCIServerDetach(Srv, Err, 0), 0);
    EXPECT_EQ(API.OCIHandleFree(Svc, 3), 0);
    EXPECT_EQ(API.OCIHandleFree(Ses, 9), 0);
    EXPECT_EQ(API.OCIHandleFree(Srv, 8), 0);
    EXPECT_EQ(API.OCIHandleFree(Err, 2), 0);
  }
  // S1 to S4: a statement handle prepared with Sql; returns the statement type.
  void* Prepare(const std::string& Sql, ub2* Type = nullptr) {
    void* Stmt = nullptr;
    EXPECT_EQ(API.OCIHandleAlloc(Env, &Stmt, OCI_HTYPE_STMT, 0, nullptr), 0);
    ub4 Zero = 0;
    EXPECT_EQ(API.OCIAttrSet1(Stmt, 4, &Zero, 0, 11, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Stmt, 4, &Zero, 0, 13, Err), 0);
    EXPECT_EQ(Raised(API.OCIStmtPrepare3(Svc, Stmt, Err, T(Sql.c_str()),
                                         static_cast<ub4>(Sql.size()), 1, 0)),
              0);
    ub2 StmtType = 99;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &StmtType, nullptr, 24, Err), 0);
    if (Type)
      *Type = StmtType;
    return Stmt;
  }
  // Sequence S without binds.
  void RunInternal(const std::string& Sql) {
    void* Stmt = Prepare(Sql);
    EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, 0)), 0) << LastText;
    ub4 Rows = 7;
    ub2 Code = 0, Offset = 9;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Rows, nullptr, 9, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Code, nullptr, 10, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Offset, nullptr, 129, Err), 0);
    EXPECT_EQ(Offset, 0);
    EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);
  }
  // C1 to C5 / E1 to E5 for a query of one column; Read gets the value of
  // the one row.
  void QueryOneColumn(const std::string& Sql, ub2 ExpectedType, std::string& Value);

  TDirectAPI API{nullptr};
  void* Env = nullptr;
  void* EnvErr = nullptr;
  void *Err = nullptr, *Svc = nullptr, *Srv = nullptr, *Ses = nullptr;
  std::string LastText;
  static TTempDir* Dir;
  static TTestServer* Server;
};

TTempDir* DirectOCITest::Dir = nullptr;
TTestServer* DirectOCITest::Server = nullptr;

void DirectOCITest::QueryOneColumn(const std::string& Sql, ub2 ExpectedType, std::string& Value) {
  ub2 Type = 0;
  void* Stmt = Prepare(Sql, &Type);
  EXPECT_EQ(Type, 1); // SELECT
  // C2: describe only, then the column's attributes.
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, 16)), 0) << LastText;
  ub2 Offset = 9;
  EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Offset, nullptr, 129, Err), 0);
  ub4 Count = 0;
  EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Count, nullptr, 18, Err), 0);
  ASSERT_EQ(Count, 1u);
  void* Parm = nullptr;
  ASSERT_EQ(API.OCIParamGet(Stmt, 4, Err, &Parm, 1), 0);
  const char* Name = nullptr;
  ub4 NameLen = 0;
  ASSERT_EQ(API.OCIAttrGet1(Parm, 53, &Name, &NameLen, 4, Err), 0);
  ub2 Dty = 0, CharSize = 0, Size = 0;
  ub1 CsForm = 9, IsNull = 9;
  EXPECT_EQ(API.OCIAttrGet1(Parm, 53, &Dty, nullptr, 2, Err), 0);
  EXPECT_EQ(Dty, ExpectedType);
  if (Dty == 113) {
    EXPECT_EQ(API.OCIAttrGet1(Parm, 53, &Size, nullptr, 1, Err), 0);
  } else {
    EXPECT_EQ(std::string(Name, NameLen), "VERINFO");
    EXPECT_EQ(API.OCIAttrGet1(Parm, 53, &CsForm, nullptr, 32, Err), 0);
    EXPECT_EQ(CsForm, 1);
    EXPECT_EQ(API.OCIAttrGet1(Parm, 53, &CharSize, nullptr, 286, Err), 0);
    EXPECT_EQ(CharSize, 40);
  }
  EXPECT_EQ(API.OCIAttrGet1(Parm, 53, &IsNull, nullptr, 7, Err), 0);
  EXPECT_EQ(IsNull, 1);
  EXPECT_EQ(API.OCIDescriptorFree(Parm, 53), 0);
  EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Count, nullptr, 18, Err), 0);
  EXPECT_EQ(API.OCIParamGet(Stmt, 4, Err, &Parm, 2), -1); // past the last column

  // C3: execute without fetching.
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, 0)), 0) << LastText;
  ub4 Rows = 9;
  EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Rows, nullptr, 9, Err), 0);
  EXPECT_EQ(Rows, 0u);

  // C4/E4 block 1 and C5/E5 block 2: each record is a header, the value
  // slot and the indicator; the define is made again for the second block.
  constexpr size_t ValueSize = 81;
  struct TRecord {
    char Header[8];
    union {
      char Text[ValueSize];
      void* Locator;
    };
    sb2 Ind;
  };
  const bool Lob = Dty == 113;
  for (ub4 Block = 1; Block <= 2; ++Block) {
    std::vector<TRecord> Records(Block);
    for (auto& R : Records) {
      R.Ind = 5;
      if (Lob) {
        ASSERT_EQ(API.OCIDescriptorAlloc(Env, &R.Locator, 50, 0, nullptr), 0);
      }
    }
    void* Def = nullptr;
    ASSERT_EQ(
        API.OCIDefineByPos(Stmt, &Def, Err, 1,
                           Lob ? static_cast<void*>(&Records[0].Locator) : Records[0].Text,
                           Lob ? static_cast<sb4>(sizeof(void*)) : static_cast<sb4>(ValueSize),
                           Lob ? 113 : 5, &Records[0].Ind, nullptr, nullptr, 0),
        0);
    if (!Lob) {
      ub2 Csid = 0;
      EXPECT_EQ(API.OCIAttrSet1(Def, 6, &Csid, 0, 31, Err), 0);
    }
    ASSERT_EQ(API.OCIDefineArrayOfStruct(Def, Err, sizeof(TRecord), sizeof(TRecord), 0, 0), 0);
    const sword R = API.OCIStmtFetch(Stmt, Err, Block, 2, 0);
    EXPECT_EQ(R, Block == 1 ? 0 : 100);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, 4, &Rows, nullptr, 9, Err), 0);
    EXPECT_EQ(Rows, 1u);
    if (Block == 1) {
      EXPECT_EQ(Records[0].Ind, 0);
      if (!Lob) {
        Value = Records[0].Text;
      } else {
        oraboolean Init = 0;
        ub1 Form = 9;
        EXPECT_EQ(API.OCILobLocatorIsInit(Env, Err, Records[0].Locator, &Init), 0);
        EXPECT_EQ(Init, 1);
        EXPECT_EQ(API.OCILobCharSetForm(Env, Err, Records[0].Locator, &Form), 0);
        EXPECT_EQ(Form, 0);
        // The polling read: 99 while more follows, 0 with the last piece.
        std::vector<char> Piece(65514);
        sword S = OCI_NEED_DATA;
        int Pieces = 0;
        while (S == OCI_NEED_DATA) {
          ub4 Amount = 0;
          S = API.OCILobRead(Svc, Err, Records[0].Locator, &Amount, 1, Piece.data(),
                             static_cast<ub4>(Piece.size()), nullptr, nullptr, 0, 0);
          ASSERT_TRUE(S == 0 || S == OCI_NEED_DATA) << S;
          Value.append(Piece.data(), Amount);
          ++Pieces;
        }
        EXPECT_EQ(Pieces, static_cast<int>((Value.size() + 65513) / 65514));
        ub4 Length = 0;
        EXPECT_EQ(API.OCILobGetLength(Svc, Err, Records[0].Locator, &Length), 0);
        EXPECT_EQ(Length, Value.size());
      }
    }
    if (Lob)
      for (auto& Rec : Records) {
        oraboolean Temp = 1;
        EXPECT_EQ(API.OCILobIsTemporary(Env, Err, Rec.Locator, &Temp), 0);
        EXPECT_EQ(Temp, 0);
        EXPECT_EQ(API.OCIDescriptorFree(Rec.Locator, 50), 0);
      }
  }
  EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);
}

TEST_F(DirectOCITest, ReplaysTheAgentsRun) {
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
    // B4
    RunInternal("ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'");
    RunInternal("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'");
    // B5: the version, then the session block with eight OUT binds.
    OraText Version[255];
    ASSERT_EQ(API.OCIServerVersion(Svc, Err, Version, sizeof Version, 3), 0);
    EXPECT_NE(std::string(reinterpret_cast<char*>(Version)).find("Oracle"), std::string::npos);
    ub2 Type = 0;
    void* Stmt = Prepare(SessionBlock(), &Type);
    EXPECT_EQ(Type, 9); // DECLARE
    int32_t Ints[3] = {0, 0, 0};
    char Texts[5][41];
    sb2 Ind[8];
    const char* Names[] = {
        "MaxCharLength",        "MinCharLength",      "NlsDateLanguage",      "NlsDateFormat",
        "NlsNumericCharacters", "NlsTimeStampFormat", "NlsTimeStampTZFormat", "CharsetId"};
    for (int I = 0; I < 8; ++I) {
      const bool Int = I < 2 || I == 7;
      Ind[I] = Int ? 0 : -1;
      void* Bnd = nullptr;
      void* Target = Int ? static_cast<void*>(&Ints[I == 7 ? 2 : I]) : Texts[I - 2];
      ASSERT_EQ(API.OCIBindByName(Stmt, &Bnd, Err, T(Names[I]), strlen(Names[I]), Target,
                                  Int ? 4 : 41, Int ? 3 : 5, &Ind[I], nullptr, nullptr, 0, nullptr,
                                  0),
                0);
    }
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, 0)), 0) << LastText;
    EXPECT_GE(Ints[0], 1);
    EXPECT_EQ(Ints[1], 1);
    EXPECT_GT(Ints[2], 0); // the id of KO16KSC5601
    EXPECT_EQ(Ind[3], 0);
    EXPECT_STREQ(Texts[1], "YYYY-MM-DD");
    EXPECT_STREQ(Texts[0], "KOREAN");
    EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);

    // C and E: the agent's two queries.
    std::string Value;
    if (Run == 0) {
      QueryOneColumn("SELECT verinfo FROM appinfo WHERE gu = '2'", 1, Value);
      EXPECT_EQ(Value, "1.2.0.15");
    } else {
      QueryOneColumn("SELECT bfile FROM appinfo WHERE gu = '2'", 113, Value);
      EXPECT_TRUE(Value == Quillon()) << Value.size();
    }
    EXPECT_EQ(API.OCITransCommit(Svc, Err, 0), 0);
    Disconnect();
  }
}

TEST_F(DirectOCITest, ErrorsComeBackThroughErrorGetAndCheck) {
  // A missing table: the server's number and text.
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0);
  void* Stmt = Prepare("SELECT * FROM nosuchtable");
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, 0)), 942);
  EXPECT_EQ(LastText.rfind("ORA-00942", 0), 0u) << LastText;
  sb4 Code = 0;
  OraText Buf[8];
  EXPECT_EQ(API.OCIErrorGet(Err, 1, nullptr, &Code, Buf, sizeof Buf, 2), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(Buf), "ORA-009"); // cut to the buffer
  EXPECT_EQ(API.OCIErrorGet(Err, 2, nullptr, &Code, Buf, sizeof Buf, 2), 100);
  EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);
  // Scrollable cursors are refused with a clear message.
  Stmt = Prepare("SELECT verinfo FROM appinfo");
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, 8)), 3001);
  EXPECT_NE(LastText.find("scrollable cursors are not supported in Direct mode"),
            std::string::npos);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, 0)), 0);
  EXPECT_EQ(Raised(API.OCIStmtFetch(Stmt, Err, 1, 4 /* last */, 0)), 3001);
  // OCIServerVersion never writes past a small buffer.
  OraText Small[9];
  std::memset(Small, 'Z', sizeof Small);
  EXPECT_EQ(API.OCIServerVersion(Svc, Err, Small, 8, 3), 0);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(Small)), 7u);
  EXPECT_EQ(Small[8], 'Z');
  Disconnect();
  // The statement handle is freed after its session is gone.
  EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);
  EXPECT_EQ(API.OCIHandleFree(Env, OCI_HTYPE_STMT), OCI_INVALID_HANDLE); // wrong kind

  // A bad password and a refused connect.
  EXPECT_EQ(Raised(Connect(Address(), "scott", "wrong")), 1017);
  EXPECT_EQ(LastText.rfind("ORA-01017", 0), 0u) << LastText;
  Disconnect();
  EXPECT_EQ(Raised(Connect("127.0.0.1:1/ORCLPDB1", "scott", "tiger")), 12541);
  Disconnect();
}

TEST_F(DirectOCITest, BreakFromAnotherThreadEndsAnExecute) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0);
  void* Stmt = Prepare("BEGIN DBMS_SESSION.SLEEP(30); END;");
  std::thread Breaker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(API.OCIBreak(Svc, EnvErr), 0);
  });
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, 0)), 1013);
  Breaker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
  EXPECT_EQ(API.OCIHandleFree(Stmt, 4), 0);
  RunInternal("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'"); // the session goes on
  Disconnect();
}

TEST_F(DirectOCITest, NumberIntegersHonourTheCallersLength) {
  struct Case {
    int64_t Value;
    ub4 Length, Flag;
    bool Fits;
  };
  const Case Cases[] = {
      {-128, 1, 2, true},       {255, 1, 0, true},       {300, 1, 0, false},
      {-32768, 2, 2, true},     {40000, 2, 2, false},    {-7, 4, 2, true},
      {1LL << 32, 4, 0, false}, {INT64_MIN, 8, 2, true}, {123456789012, 8, 0, true}};
  ASSERT_EQ(API.OCIHandleAlloc(Env, &Err, OCI_HTYPE_ERROR, 0, nullptr), 0);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    OCINumber N{};
    const int64_t Wide = C.Value;
    ASSERT_EQ(API.OCINumberFromInt(static_cast<OCIError*>(Err), &Wide, 8, 2, &N), 0);
    unsigned char Out[9];
    std::memset(Out, 0xEE, sizeof Out);
    const sword R = API.OCINumberToInt(static_cast<OCIError*>(Err), &N, C.Length, C.Flag, Out);
    EXPECT_EQ(Out[C.Length], 0xEE); // never more than the caller's length
    if (!C.Fits) {
      EXPECT_EQ(R, OCI_ERROR);
      continue;
    }
    ASSERT_EQ(R, 0);
    int64_t Back = 0;
    std::memcpy(&Back, Out, C.Length);
    if (C.Flag == 2 && C.Length < 8 && (Back >> (C.Length * 8 - 1)) & 1)
      Back -= int64_t(1) << (C.Length * 8);
    EXPECT_EQ(Back, C.Value);
    OCINumber Again{};
    ASSERT_EQ(API.OCINumberFromInt(static_cast<OCIError*>(Err), Out, C.Length, C.Flag, &Again), 0);
    EXPECT_EQ(std::memcmp(&Again, &N, sizeof N), 0);
  }
  EXPECT_EQ(API.OCIHandleFree(Err, 2), 0);
}

TEST_F(DirectOCITest, EntriesNotServedRaiseNotLinked) {
  ExpectThrowsWithMessage<Exception>([&] { API.OCIStmtFetch2(nullptr, nullptr, 1, 2, 0, 0); },
                                     u"OCI function is not linked");
  ExpectThrowsWithMessage<Exception>([&] { API.OCIEnvInit(nullptr, 0, 0, nullptr); },
                                     u"OCI function is not linked");
}

} // namespace
} // namespace renovo
