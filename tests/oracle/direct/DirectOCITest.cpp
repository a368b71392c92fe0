// Tests of the Direct call table: the agent's run replayed entry by entry
// against the in-process test server, errors read back through OCIErrorGet
// and the client interface's Check, break from a second thread, and the
// entries' handling of the caller's buffers.
#include "oracle/direct/DirectOCI.h"

#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectStatement.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "tests/oracle/direct/DirectOCIHandle.h"
#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {
namespace {

static const char* const OCITestScript = R"(
sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)
sql INSERT INTO appinfo VALUES ('2', '1.2.0.15', readfile('quillon.bin'))
answer exact BEGIN DBMS_SESSION.SLEEP(30); END;
sleep 30
)";

class DirectOCITest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"quillon.bin"), Quillon());
    Server = StartScottServer(*Dir, OCITestScript);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }

  void SetUp() override {
    API.Init();
    ASSERT_EQ(API.OCIEnvCreate(Env.Slot(), OCI_THREADED | OCI_OBJECT | OCI_EVENTS, nullptr, nullptr,
                               nullptr, nullptr, 0, nullptr),
              0);
    ASSERT_EQ(EnvErr.Alloc(Env), OCI_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(FreeEach(Svc, Ses, Srv, Err, EnvErr, Env), OCI_SUCCESS); }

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
  // The agent's logon: error handle, service context, server and session
  // (the first failed allocation's status), then the logon itself. Callers
  // ASSERT the status.
  sword Connect(const std::string& Server, const char* User, const char* Password) {
    if (const sword R = AllocEach(Env, Err, Svc, Srv, Ses))
      return R;
    sword R = API.OCIServerAttach(Srv, Err, T(Server.c_str()), static_cast<sb4>(Server.size()),
                                  OCI_DEFAULT);
    if (R != 0)
      return R;
    EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>(User), strlen(User),
                              OCI_ATTR_USERNAME, Err),
              0);
    EXPECT_EQ(API.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, const_cast<char*>(Password), strlen(Password),
                              OCI_ATTR_PASSWORD, Err),
              0);
    ub4 Zero = 0;
    EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &Zero, 0, DIRECT_ATTR_CONNECT_TIMEOUT, Err),
              0);
    EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, const_cast<char*>("KO16KSC5601"), 11,
                              OCI_ATTR_CHARSET, Err),
              0);
    EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &Zero, 0, DIRECT_ATTR_IP_VERSION, Err), 0);
    R = API.OCISessionBegin(Svc, Err, Ses, OCI_CRED_RDBMS, OCI_DEFAULT);
    if (R == 0) {
      EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Ses, 0, OCI_ATTR_SESSION, Err), 0);
    }
    return R;
  }
  OCISvcCtx* Sv() { return static_cast<OCISvcCtx*>(Svc); }
  // The agent's logoff: session ended, server detached, handles freed.
  void Disconnect() {
    EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, OCI_DEFAULT), 0);
    EXPECT_EQ(API.OCIServerDetach(Srv, Err, OCI_DEFAULT), 0);
    EXPECT_EQ(FreeEach(Svc, Ses, Srv, Err), OCI_SUCCESS);
  }
  // S1 to S4: Stmt allocated and prepared with Sql; Type gets the statement
  // type. Returns the first failed allocation's status (callers ASSERT it),
  // else the prepare's.
  sword Prepare(TOCIHandle& Stmt, const std::string& Sql, ub2* Type = nullptr) {
    if (const sword R = Stmt.Alloc(Env))
      return R;
    ub4 Zero = 0;
    EXPECT_EQ(API.OCIAttrSet1(Stmt, OCI_HTYPE_STMT, &Zero, 0, OCI_ATTR_PREFETCH_ROWS, Err), 0);
    EXPECT_EQ(API.OCIAttrSet1(Stmt, OCI_HTYPE_STMT, &Zero, 0, OCI_ATTR_PREFETCH_MEMORY, Err), 0);
    const sword R = API.OCIStmtPrepare3(Svc, Stmt, Err, T(Sql.c_str()),
                                        static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    ub2 StmtType = 99;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &StmtType, nullptr, OCI_ATTR_STMT_TYPE, Err),
              0);
    if (Type)
      *Type = StmtType;
    return R;
  }
  // Sequence S without binds; the status of the first step that failed.
  sword RunInternal(const std::string& Sql) {
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    if (const sword R = Prepare(Stmt, Sql))
      return R;
    const sword R = API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    ub4 Rows = 7;
    ub2 Code = 0, Offset = 9;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Rows, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Code, nullptr, OCI_ATTR_SQLFNCODE, Err), 0);
    EXPECT_EQ(
        API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, Err),
        0);
    EXPECT_EQ(Offset, 0);
    return R;
  }
  // The agent's query of one column as its record set runs it (prepare,
  // describe, execute, a block of one row, a block that finds no more);
  // Value gets the value of the one row. Csid is the connection's character set, set on text
  // defines.
  void QueryOneColumn(const std::string& Sql, ub2 ExpectedType, ub2 Csid, std::string& Value);

  TDirectAPI API{nullptr};
  TOCIHandle Env{API, OCI_HTYPE_ENV}, EnvErr{API, OCI_HTYPE_ERROR};
  TOCIHandle Err{API, OCI_HTYPE_ERROR}, Svc{API, OCI_HTYPE_SVCCTX}, Srv{API, OCI_HTYPE_SERVER},
      Ses{API, OCI_HTYPE_SESSION};
  std::string LastText;
  static TTempDir* Dir;
  static TTestServer* Server;
};

TTempDir* DirectOCITest::Dir = nullptr;
TTestServer* DirectOCITest::Server = nullptr;

void DirectOCITest::QueryOneColumn(const std::string& Sql, ub2 ExpectedType, ub2 Csid,
                                   std::string& Value) {
  ub2 Type = 0;
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, Sql, &Type)), 0) << LastText;
  EXPECT_EQ(Type, OCI_STMT_SELECT);
  // Describe only, then the column's attributes.
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY)),
            0)
      << LastText;
  ub2 Offset = 9;
  EXPECT_EQ(
      API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, Err), 0);
  ub4 Count = 0;
  EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_PARAM_COUNT, Err), 0);
  ASSERT_EQ(Count, 1u);
  void* Parm = nullptr;
  ASSERT_EQ(API.OCIParamGet(Stmt, OCI_HTYPE_STMT, Err, &Parm, 1), 0);
  const char* Name = nullptr;
  ub4 NameLen = 0;
  ASSERT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Name, &NameLen, OCI_ATTR_NAME, Err), 0);
  ub2 Dty = 0, CharSize = 0, Size = 0;
  ub1 CsForm = 9, IsNull = 9;
  EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Dty, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
  EXPECT_EQ(Dty, ExpectedType);
  if (Dty == 113) {
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Size, nullptr, OCI_ATTR_DATA_SIZE, Err), 0);
  } else {
    EXPECT_EQ(std::string(Name, NameLen), "VERINFO");
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &CsForm, nullptr, OCI_ATTR_CHARSET_FORM, Err),
              0);
    EXPECT_EQ(CsForm, 1);
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &CharSize, nullptr, OCI_ATTR_CHAR_SIZE, Err),
              0);
    EXPECT_EQ(CharSize, 40);
  }
  EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &IsNull, nullptr, OCI_ATTR_IS_NULL, Err), 0);
  EXPECT_EQ(IsNull, 1);
  EXPECT_EQ(API.OCIDescriptorFree(Parm, OCI_DTYPE_PARAM), 0);
  EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_PARAM_COUNT, Err), 0);
  EXPECT_EQ(API.OCIParamGet(Stmt, OCI_HTYPE_STMT, Err, &Parm, 2), -1); // past the last column

  // Execute without fetching.
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  ub4 Rows = 9;
  EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Rows, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
  EXPECT_EQ(Rows, 0u);

  // Block 1, then block 2 (which finds no more): each record is a header, the value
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
        ASSERT_EQ(API.OCIDescriptorAlloc(Env, &R.Locator, OCI_DTYPE_LOB, 0, nullptr), 0);
      }
    }
    void* Def = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(
                  Stmt, &Def, Err, 1,
                  Lob ? static_cast<void*>(&Records[0].Locator) : Records[0].Text,
                  Lob ? static_cast<sb4>(sizeof(void*)) : static_cast<sb4>(ValueSize),
                  Lob ? SQLT_BLOB : SQLT_STR, &Records[0].Ind, nullptr, nullptr, OCI_DEFAULT),
              0);
    if (!Lob) {
      // A system without the set's code page (Wine lacks EUC-KR) refuses
      // it, so the text is never converted into the wrong one.
      const bool Known = IsCodePageSupported(CharsetIdToCodePage(Csid));
      EXPECT_EQ(Raised(API.OCIAttrSet1(Def, OCI_HTYPE_DEFINE, &Csid, 0, OCI_ATTR_CHARSET_ID, Err)),
                Known ? 0 : 12715)
          << LastText;
    }
    ASSERT_EQ(API.OCIDefineArrayOfStruct(Def, Err, sizeof(TRecord), sizeof(TRecord), 0, 0), 0);
    const sword R = API.OCIStmtFetch(Stmt, Err, Block, OCI_FETCH_NEXT, OCI_DEFAULT);
    EXPECT_EQ(R, Block == 1 ? 0 : 100);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Rows, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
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
        EXPECT_EQ(API.OCIDescriptorFree(Rec.Locator, OCI_DTYPE_LOB), 0);
      }
  }
  EXPECT_EQ(Stmt.Free(), 0);
}

TEST_F(DirectOCITest, ReplaysTheAgentsRun) {
  for (int Run = 0; Run < 2; ++Run) {
    SCOPED_TRACE(Run);
    ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
    // The session set-up: the two ALTER SESSION statements,
    ASSERT_EQ(Raised(RunInternal("ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'")), 0) << LastText;
    ASSERT_EQ(Raised(RunInternal("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'")), 0) << LastText;
    // then the version, then the session block with eight OUT binds.
    OraText Version[255];
    ASSERT_EQ(API.OCIServerVersion(Svc, Err, Version, sizeof Version, OCI_HTYPE_SVCCTX), 0);
    EXPECT_NE(std::string(reinterpret_cast<char*>(Version)).find("Oracle"), std::string::npos);
    ub2 Type = 0;
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Stmt, SessionBlock(), &Type)), 0) << LastText;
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
                                  Int ? 4 : 41, Int ? SQLT_INT : SQLT_STR, &Ind[I], nullptr,
                                  nullptr, 0, nullptr, OCI_DEFAULT),
                0);
    }
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << LastText;
    EXPECT_GE(Ints[0], 1);
    EXPECT_EQ(Ints[1], 1);
    EXPECT_GT(Ints[2], 0); // the id of KO16KSC5601
    EXPECT_EQ(Ind[3], 0);
    EXPECT_STREQ(Texts[1], "YYYY-MM-DD");
    EXPECT_STREQ(Texts[0], "KOREAN");
    EXPECT_EQ(Stmt.Free(), 0);

    // C and E: the agent's two queries.
    std::string Value;
    if (Run == 0) {
      ASSERT_NO_FATAL_FAILURE(QueryOneColumn("SELECT verinfo FROM appinfo WHERE gu = '2'", 1,
                                             static_cast<ub2>(Ints[2]), Value));
      EXPECT_EQ(Value, "1.2.0.15");
    } else {
      ASSERT_NO_FATAL_FAILURE(
          QueryOneColumn("SELECT bfile FROM appinfo WHERE gu = '2'", 113, 0, Value));
      EXPECT_TRUE(Value == Quillon()) << Value.size();
    }
    EXPECT_EQ(API.OCITransCommit(Svc, Err, OCI_DEFAULT), 0);
    Disconnect();
  }
}

TEST_F(DirectOCITest, ErrorsComeBackThroughErrorGetAndCheck) {
  // A missing table: the server's number and text.
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0);
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, "SELECT * FROM nosuchtable")), 0) << LastText;
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 942);
  EXPECT_EQ(LastText.rfind("ORA-00942", 0), 0u) << LastText;
  sb4 Code = 0;
  OraText Buf[8];
  EXPECT_EQ(API.OCIErrorGet(Err, 1, nullptr, &Code, Buf, sizeof Buf, OCI_HTYPE_ERROR), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(Buf), "ORA-009"); // cut to the buffer
  EXPECT_EQ(API.OCIErrorGet(Err, 2, nullptr, &Code, Buf, sizeof Buf, OCI_HTYPE_ERROR), 100);
  EXPECT_EQ(Stmt.Free(), 0);
  // Scrollable cursors are refused with a clear message.
  ASSERT_EQ(Raised(Prepare(Stmt, "SELECT verinfo FROM appinfo")), 0) << LastText;
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr,
                                      OCI_STMT_SCROLLABLE_READONLY)),
            3001);
  EXPECT_NE(LastText.find("scrollable cursors are not supported in Direct mode"),
            std::string::npos);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0);
  EXPECT_EQ(Raised(API.OCIStmtFetch(Stmt, Err, 1, OCI_FETCH_FIRST /* last */, OCI_DEFAULT)), 3001);
  // OCIServerVersion never writes past a small buffer.
  OraText Small[9];
  std::memset(Small, 'Z', sizeof Small);
  EXPECT_EQ(API.OCIServerVersion(Svc, Err, Small, 8, OCI_HTYPE_SVCCTX), 0);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(Small)), 7u);
  EXPECT_EQ(Small[8], 'Z');
  Disconnect();
  // The statement handle is freed after its session is gone.
  EXPECT_EQ(Stmt.Free(), 0);
  EXPECT_EQ(API.OCIHandleFree(Env, OCI_HTYPE_STMT), OCI_INVALID_HANDLE); // wrong kind

  // A bad password and a refused connect.
  ASSERT_EQ(Raised(Connect(Address(), "scott", "wrong")), 1017);
  EXPECT_EQ(LastText.rfind("ORA-01017", 0), 0u) << LastText;
  Disconnect();
  ASSERT_EQ(Raised(Connect("127.0.0.1:1/ORCLPDB1", "scott", "tiger")), 12541);
  Disconnect();
}

// A quoted placeholder keeps its case: :"Ab" and :"aB" are two binds, each
// found by its quoted name (with or without the colon); an unquoted bind
// name is upper-cased and so matches :"X".
TEST_F(DirectOCITest, QuotedPlaceholdersMatchTheirCase) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, "SELECT :\"Ab\", :\"aB\", :\"X\" FROM dual")), 0) << LastText;
  int32_t Values[3] = {1, 2, 3};
  OCIBind* B[3] = {};
  auto Bind = [&](int K, const char* Name) {
    return API.OCIBindByName(Stmt, &B[K], static_cast<OCIError*>(Err), T(Name),
                             static_cast<sb4>(strlen(Name)), &Values[K], sizeof Values[K], SQLT_INT,
                             nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  };
  ASSERT_EQ(Bind(0, "\"Ab\""), 0);
  ASSERT_EQ(Bind(2, "x"), 0);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 1008);
  EXPECT_EQ(LastText, "ORA-01008: not all variables bound\nbind 2: aB");
  ASSERT_EQ(Bind(1, ":\"aB\""), 0);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(Stmt.Free(), 0);
  Disconnect();
}

// A placeholder left without a bind is ORA-01008, naming it; it used to be
// raised with ORA-01036's text under 1008.
TEST_F(DirectOCITest, APlaceholderWithoutABindIsNotAllVariablesBound) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, "SELECT :a, :b FROM dual")), 0) << LastText;
  int32_t A = 1;
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(Stmt, &B, static_cast<OCIError*>(Err), T(":a"), 2, &A, sizeof A,
                              SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 1008);
  EXPECT_EQ(LastText, "ORA-01008: not all variables bound\nbind 2: B");
  EXPECT_EQ(Stmt.Free(), 0);
  Disconnect();
}

// A PL/SQL table bound with its most elements and the count in one cell:
// the count's elements go in, the block's come back with their count and
// indicators. A count beyond the most is refused before anything is sent,
// and a table of cursors is refused at the bind.
TEST_F(DirectOCITest, PlSqlTablesBindWithTheirElementCount) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, "BEGIN :n := :t.COUNT; FOR i IN 1 .. :t.COUNT LOOP :t(i) := "
                                 ":t(i) + 1; END LOOP; :t(:n + 1) := NULL; END;")),
            0)
      << LastText;
  int32_t N = 0;
  int32_t Values[4] = {10, 20, 0, 0};
  sb2 Ind[4] = {0, 0, 0, 0};
  ub4 Count = 2;
  OCIBind* B = nullptr;
  auto* E = static_cast<OCIError*>(Err);
  ASSERT_EQ(API.OCIBindByName(Stmt, &B, E, T(":n"), 2, &N, sizeof N, SQLT_INT, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIBindByName(Stmt, &B, E, T(":t"), 2, Values, sizeof Values[0], SQLT_INT, Ind,
                              nullptr, nullptr, 4, &Count, OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(N, 2);
  EXPECT_EQ(Count, 3u);
  EXPECT_EQ(Values[0], 11);
  EXPECT_EQ(Values[1], 21);
  EXPECT_EQ(Ind[2], -1);

  Count = 5;
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 6513);
  EXPECT_EQ(LastText, "ORA-06513: PL/SQL: index for PL/SQL table out of range for host language "
                      "array\nbind 2: 5 elements in a table of 4");
  OCIStmt* Cursors[2] = {};
  EXPECT_EQ(Raised(API.OCIBindByName(Stmt, &B, E, T(":t"), 2, Cursors, sizeof Cursors[0], SQLT_RSET,
                                     nullptr, nullptr, nullptr, 2, &Count, OCI_DEFAULT)),
            3001);
  EXPECT_EQ(Stmt.Free(), 0);
  Disconnect();
}

TEST_F(DirectOCITest, StoredProgramsAreDescribedWithTheirArguments) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE PROCEDURE split_name (p_full IN VARCHAR2, p_first OUT VARCHAR2, "
                "p_count IN OUT NUMBER) IS BEGIN p_first := p_full; p_count := p_count + 1; END;")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE FUNCTION half (n NUMBER) RETURN NUMBER IS BEGIN RETURN n / 2; "
                "END;")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE PACKAGE shop AS PROCEDURE reset; FUNCTION stamp (d IN DATE) "
                "RETURN DATE; END;")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE PACKAGE BODY shop AS PROCEDURE reset IS BEGIN NULL; END; "
                "FUNCTION stamp (d IN DATE) RETURN DATE IS BEGIN RETURN d; END; END;")),
            0)
      << LastText;
  // Overloads of a package member, and synonyms of the schema, public and
  // through a database link.
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE PACKAGE calc AS PROCEDURE put (a NUMBER); PROCEDURE put (a "
                "NUMBER, b VARCHAR2); END;")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal(
                "CREATE OR REPLACE PACKAGE BODY calc AS PROCEDURE put (a NUMBER) IS BEGIN NULL; "
                "END; PROCEDURE put (a NUMBER, b VARCHAR2) IS BEGIN NULL; END; END;")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal("BEGIN calc.put(1, 'x'); calc.put(2); END;")), 0)
      << LastText; // each call finds its overload
  ASSERT_EQ(Raised(RunInternal("CREATE OR REPLACE SYNONYM halver FOR half")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE OR REPLACE PUBLIC SYNONYM pub_shop FOR scott.shop")), 0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE OR REPLACE SYNONYM far FOR emp@remote.link")), 0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE OR REPLACE SYNONYM info FOR appinfo")), 0) << LastText;
  TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
  auto* E = static_cast<OCIError*>(Err);
  auto Name = [&](void* P) {
    const char* N = nullptr;
    ub4 Len = 0;
    EXPECT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &N, &Len, OCI_ATTR_NAME, Err), 0);
    return std::string(N, Len);
  };
  // "KIND NAME(arg:type:mode ...)" of a subprogram parameter, from the
  // attributes a caller reads; a function's result is entry 0.
  auto Program = [&](void* P) {
    ub1 Kind = 0;
    EXPECT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Kind, nullptr, OCI_ATTR_PTYPE, Err), 0);
    void* List = nullptr;
    ub2 Count = 0, ListType = 0;
    EXPECT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &List, nullptr, OCI_ATTR_LIST_ARGUMENTS, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(List, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_PARAMS, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(List, OCI_DTYPE_PARAM, &ListType, nullptr, OCI_ATTR_LTYPE, Err), 0);
    std::string Text = std::to_string(Kind) + " " + Name(P) + "(";
    const ub4 First = ListType == 3 ? 0 : 1;
    for (ub4 I = First; I < First + Count; ++I) {
      void* Arg = nullptr;
      EXPECT_EQ(API.OCIParamGet(List, OCI_DTYPE_PARAM, E, &Arg, I), 0);
      ub2 Type = 0;
      ub4 Mode = 9;
      EXPECT_EQ(API.OCIAttrGet1(Arg, OCI_DTYPE_PARAM, &Type, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
      EXPECT_EQ(API.OCIAttrGet1(Arg, OCI_DTYPE_PARAM, &Mode, nullptr, OCI_ATTR_IOMODE, Err), 0);
      Text += (I > First ? " " : "") + Name(Arg) + ":" + std::to_string(Type) + ":" +
              std::to_string(Mode);
      EXPECT_EQ(API.OCIDescriptorFree(Arg, OCI_DTYPE_PARAM), 0); // an entry stays with its list
    }
    return Text + ")";
  };
  struct Case {
    const char* Name;
    ub1 Kind;
    const char* Expected; // or the error number
    ub1 Public = 0;       // public synonyms are looked for
  };
  const Case Cases[] = {
      {"split_name", OCI_PTYPE_UNK, "3 SPLIT_NAME(P_FULL:1:0 P_FIRST:1:1 P_COUNT:2:2)"},
      {"half", OCI_PTYPE_UNK, "4 HALF(:2:1 N:2:0)"},
      {"shop.stamp", OCI_PTYPE_UNK, "4 STAMP(:12:1 D:12:0)"},
      {"shop", OCI_PTYPE_PKG, "5 SHOP: 3 RESET() 4 STAMP(:12:1 D:12:0)"},
      {"half", OCI_PTYPE_PROC, "4043"},
      {"nosuch", OCI_PTYPE_UNK, "4043"},
      {"calc", OCI_PTYPE_PKG, "5 CALC: 3 PUT(A:2:0) 3 PUT(A:2:0 B:1:0)"},
      {"calc.put", OCI_PTYPE_UNK, "3 PUT(A:2:0)"},
      {"halver", OCI_PTYPE_UNK, "7 SCOTT.HALF@"},
      {"scott.halver", OCI_PTYPE_SYN, "7 SCOTT.HALF@"},
      {"far", OCI_PTYPE_UNK, "7 SCOTT.EMP@REMOTE.LINK"},
      {"pub_shop", OCI_PTYPE_UNK, "7 SCOTT.SHOP@", 1},
      {"pub_shop", OCI_PTYPE_UNK, "4043"},
      {"half", OCI_PTYPE_SYN, "4043"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(API.OCIAttrSet1(Dsc, OCI_HTYPE_DESCRIBE, const_cast<ub1*>(&C.Public), 0,
                              OCI_ATTR_DESC_PUBLIC, Err),
              0);
    const int Error = Raised(
        API.OCIDescribeAny(Sv(), E, const_cast<char*>(C.Name), static_cast<ub4>(strlen(C.Name)),
                           OCI_OTYPE_NAME, OCI_DEFAULT, C.Kind, static_cast<OCIDescribe*>(Dsc)));
    if (Error) {
      EXPECT_EQ(std::to_string(Error), C.Expected);
      continue;
    }
    void* P = nullptr;
    ub1 Kind = 0;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, OCI_ATTR_PARAM, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Kind, nullptr, OCI_ATTR_PTYPE, Err), 0);
    if (Kind == OCI_PTYPE_SYN) { // a synonym: where it leads
      const char *Schema = nullptr, *Link = nullptr;
      ub4 SchemaLen = 0, LinkLen = 0;
      EXPECT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Schema, &SchemaLen, OCI_ATTR_SCHEMA_NAME, Err),
                0);
      EXPECT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Link, &LinkLen, OCI_ATTR_LINK, Err), 0);
      EXPECT_EQ("7 " + std::string(Schema, SchemaLen) + "." + Name(P) + "@" +
                    std::string(Link, LinkLen),
                C.Expected);
      continue;
    }
    if (Kind != OCI_PTYPE_PKG) {
      EXPECT_EQ(Program(P), C.Expected);
      continue;
    }
    void* Subs = nullptr;
    ub2 Count = 0;
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Subs, nullptr, OCI_ATTR_LIST_SUBPROGRAMS, Err),
              0);
    EXPECT_EQ(API.OCIAttrGet1(Subs, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_PARAMS, Err), 0);
    std::string Text = "5 " + Name(P) + ":";
    for (ub4 I = 0; I < Count; ++I) {
      void* Sub = nullptr;
      ASSERT_EQ(API.OCIParamGet(Subs, OCI_DTYPE_PARAM, E, &Sub, I), 0);
      Text += " " + Program(Sub);
    }
    EXPECT_EQ(Text, C.Expected);
  }
  // Statements name a synonym's table through it; the table describes as
  // itself when a table is asked for.
  ASSERT_EQ(
      Raised(API.OCIDescribeAny(Sv(), E, const_cast<char*>("info"), 4, OCI_OTYPE_NAME, OCI_DEFAULT,
                                OCI_PTYPE_TABLE, static_cast<OCIDescribe*>(Dsc))),
      0)
      << LastText;
  void* Table = nullptr;
  ub2 Columns = 0;
  ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &Table, nullptr, OCI_ATTR_PARAM, Err), 0);
  EXPECT_EQ(API.OCIAttrGet1(Table, OCI_DTYPE_PARAM, &Columns, nullptr, OCI_ATTR_NUM_COLS, Err), 0);
  EXPECT_EQ(Columns, 3);
  ASSERT_EQ(Raised(RunInternal("DROP SYNONYM info")), 0) << LastText;
  EXPECT_EQ(
      Raised(API.OCIDescribeAny(Sv(), E, const_cast<char*>("info"), 4, OCI_OTYPE_NAME, OCI_DEFAULT,
                                OCI_PTYPE_TABLE, static_cast<OCIDescribe*>(Dsc))),
      4043);
  EXPECT_EQ(Dsc.Free(), 0);
  Disconnect();
}

TEST_F(DirectOCITest, PasswordsChangeOnTheSessionAndWhileLoggingOn) {
  auto Change = [&](const char* Old, const char* New, ub4 Mode) {
    return Raised(API.OCIPasswordChange(static_cast<OCISvcCtx*>(Svc), static_cast<OCIError*>(Err),
                                        T("scott"), 5, T(Old), static_cast<ub4>(strlen(Old)),
                                        T(New), static_cast<ub4>(strlen(New)), Mode));
  };
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  EXPECT_EQ(Change("wrong", "lion", OCI_DEFAULT), 28008);
  EXPECT_EQ(Change("tiger", "li\"on", 0), 988); // never reaches the server
  EXPECT_EQ(Change("tiger", "Lion 1", OCI_DEFAULT), 0) << LastText;
  Disconnect();
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 1017);
  Disconnect();
  // While logging on: a server attached, no session yet; the session the
  // change opened goes on.
  ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Svc.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Srv.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Ses.Alloc(Env), OCI_SUCCESS);
  const std::string A = Address();
  ASSERT_EQ(API.OCIServerAttach(Srv, Err, T(A.c_str()), static_cast<sb4>(A.size()), OCI_DEFAULT),
            0);
  EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err), 0);
  EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, Ses, 0, OCI_ATTR_SESSION, Err), 0);
  EXPECT_EQ(Change("Lion 1", "tiger", OCI_AUTH), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'")), 0) << LastText;
  Disconnect();
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  Disconnect();
}

// The break may name the error handle of the call it breaks (a watchdog
// does): a break that succeeds leaves that handle alone.
TEST_F(DirectOCITest, BreakFromAnotherThreadEndsAnExecute) {
  for (const bool SameErrorHandle : {false, true}) {
    SCOPED_TRACE(SameErrorHandle ? "the call's error handle" : "an error handle of its own");
    ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0);
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Stmt, "BEGIN DBMS_SESSION.SLEEP(30); END;")), 0) << LastText;
    std::thread Breaker([&] {
      EXPECT_TRUE(Server->WaitForStatementRunning(EventWaitMs));
      void* BreakErr = SameErrorHandle ? static_cast<void*>(Err) : static_cast<void*>(EnvErr);
      EXPECT_EQ(API.OCIBreak(Svc, static_cast<OCIError*>(BreakErr)), 0);
    });
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)),
              1013);
    Breaker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
    EXPECT_EQ(Stmt.Free(), 0);
    ASSERT_EQ(Raised(RunInternal("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'")), 0)
        << LastText; // the session goes on
    Disconnect();
  }
}

// Freeing an environment frees what was allocated under it: the server's
// connection logs off and closes (the server sees the close), the cursor of a
// statement with rows left goes with it, and descriptors go too (the suite
// runs under LeakSanitizer). A handle freed that way is refused afterwards,
// never read.
TEST_F(DirectOCITest, FreeingAnEnvironmentFreesEverythingUnderIt) {
  TStallProxy Proxy(Server->Port()); // passes everything; tells when the client closed
  void* E = nullptr;
  ASSERT_EQ(API.OCIEnvCreate(&E, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr),
            0);
  void *Er = nullptr, *Sv = nullptr, *Sr = nullptr, *Se = nullptr, *St = nullptr;
  for (auto [Slot, Type] : {std::pair{&Er, OCI_HTYPE_ERROR},
                            {&Sv, OCI_HTYPE_SVCCTX},
                            {&Sr, OCI_HTYPE_SERVER},
                            {&Se, OCI_HTYPE_SESSION},
                            {&St, OCI_HTYPE_STMT}})
    ASSERT_EQ(API.OCIHandleAlloc(E, Slot, Type, 0, nullptr), 0);
  const std::string Where = "127.0.0.1:" + std::to_string(Proxy.Port()) + "/ORCLPDB1";
  ASSERT_EQ(
      API.OCIServerAttach(Sr, Er, T(Where.c_str()), static_cast<sb4>(Where.size()), OCI_DEFAULT),
      0);
  ASSERT_EQ(API.OCIAttrSet1(Sv, OCI_HTYPE_SVCCTX, Sr, 0, OCI_ATTR_SERVER, Er), 0);
  ASSERT_EQ(
      API.OCIAttrSet1(Se, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, OCI_ATTR_USERNAME, Er),
      0);
  ASSERT_EQ(
      API.OCIAttrSet1(Se, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, Er),
      0);
  ASSERT_EQ(API.OCISessionBegin(Sv, Er, Se, OCI_CRED_RDBMS, OCI_DEFAULT), 0);
  ASSERT_EQ(API.OCIAttrSet1(Sv, OCI_HTYPE_SVCCTX, Se, 0, OCI_ATTR_SESSION, Er), 0);
  const char* Sql = "SELECT gu, verinfo FROM appinfo UNION ALL SELECT gu, verinfo FROM appinfo";
  ASSERT_EQ(API.OCIStmtPrepare3(Sv, St, Er, T(Sql), static_cast<ub4>(strlen(Sql)), OCI_NTV_SYNTAX,
                                OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIStmtExecute(Sv, St, Er, 0, 0, nullptr, nullptr, OCI_DEFAULT), 0);
  void *Col = nullptr, *Lob = nullptr, *Stamp = nullptr, *Rowid = nullptr, *Prepared = nullptr;
  ASSERT_EQ(API.OCIParamGet(St, OCI_HTYPE_STMT, Er, &Col, 1), 0);
  ASSERT_EQ(API.OCIStmtPrepare2(Sv, reinterpret_cast<OCIStmt**>(&Prepared), Er,
                                T("SELECT 1 FROM DUAL"), 18, nullptr, 0, OCI_NTV_SYNTAX,
                                OCI_DEFAULT),
            0);
  for (auto [Slot, Type] :
       {std::pair{&Lob, OCI_DTYPE_LOB}, {&Stamp, OCI_DTYPE_TIMESTAMP}, {&Rowid, OCI_DTYPE_ROWID}})
    ASSERT_EQ(API.OCIDescriptorAlloc(E, Slot, Type, 0, nullptr), 0);

  ASSERT_EQ(API.OCIHandleFree(E, OCI_HTYPE_ENV), 0);
  EXPECT_TRUE(Proxy.WaitClientClosed(EventWaitMs));
  EXPECT_EQ(API.OCIHandleFree(St, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIDescriptorFree(Lob, OCI_DTYPE_LOB), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIHandleFree(E, OCI_HTYPE_ENV), OCI_INVALID_HANDLE);
}

TEST_F(DirectOCITest, NumberIntegersHonourTheCallersLength) {
  struct Case {
    int64_t Value;
    ub4 Length, Flag;
    bool Fits;
  };
  const Case Cases[] = {
      {-128, 1, OCI_NUMBER_SIGNED, true},          {255, 1, OCI_NUMBER_UNSIGNED, true},
      {300, 1, OCI_NUMBER_UNSIGNED, false},        {-32768, 2, OCI_NUMBER_SIGNED, true},
      {40000, 2, OCI_NUMBER_SIGNED, false},        {-7, 4, OCI_NUMBER_SIGNED, true},
      {1LL << 32, 4, OCI_NUMBER_UNSIGNED, false},  {INT64_MIN, 8, OCI_NUMBER_SIGNED, true},
      {123456789012, 8, OCI_NUMBER_UNSIGNED, true}};
  ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    OCINumber N{};
    const int64_t Wide = C.Value;
    ASSERT_EQ(API.OCINumberFromInt(static_cast<OCIError*>(Err), &Wide, 8, OCI_NUMBER_SIGNED, &N),
              0);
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
    if (C.Flag == OCI_NUMBER_SIGNED && C.Length < 8 && (Back >> (C.Length * 8 - 1)) & 1)
      Back -= int64_t(1) << (C.Length * 8);
    EXPECT_EQ(Back, C.Value);
    OCINumber Again{};
    ASSERT_EQ(API.OCINumberFromInt(static_cast<OCIError*>(Err), Out, C.Length, C.Flag, &Again), 0);
    EXPECT_EQ(std::memcmp(&Again, &N, sizeof N), 0);
  }
  EXPECT_EQ(Err.Free(), 0);
}

// Pieces handed to an in-bind callback; element 2 is NULL.
struct TPieces {
  std::vector<std::string> Parts{"aaa", "bbb", "cc"};
  size_t Next = 0;
  sb2 Null = -1, NotNull = 0;
};

sb4 RENOVO_OCI_CALL GivePiece(void* Ctx, OCIBind*, ub4 Iter, ub4, void** Buf, ub4* Len, ub1* Piece,
                              void** Ind) {
  auto* P = static_cast<TPieces*>(Ctx);
  if (*Piece == 1) // first piece of a new element
    P->Next = 0;
  *Ind = Iter == 2 ? &P->Null : &P->NotNull;
  *Buf = P->Parts[P->Next].data();
  *Len = static_cast<ub4>(P->Parts[P->Next].size());
  *Piece = ++P->Next == P->Parts.size() ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
  return -24200;
}

// Receives a value in 3-byte pieces, per row or element.
struct TReceived {
  std::vector<std::string> Values{4};
  std::vector<sb2> Inds = std::vector<sb2>(4, 5);
  char Piece[3];
  ub4 Len = 0;
  ub4 Row = 0;
  void Take() {
    if (Len > 0)
      Values[Row].append(Piece, Len);
  }
};

sb4 RENOVO_OCI_CALL TakeDefinePiece(void* Ctx, OCIDefine*, ub4 Iter, void** Buf, ub4** Len,
                                    ub1* Piece, void** Ind, ub2** Code) {
  auto* R = static_cast<TReceived*>(Ctx);
  R->Take(); // what the previous call delivered
  R->Row = Iter;
  R->Len = sizeof R->Piece;
  if (*Piece == 0 || *Piece == 1)
    R->Values[Iter].clear();
  *Buf = R->Piece;
  *Len = &R->Len;
  *Ind = &R->Inds[Iter];
  *Code = nullptr;
  return -24200;
}

sb4 RENOVO_OCI_CALL TakeOutPiece(void* Ctx, OCIBind*, ub4 Iter, ub4, void** Buf, ub4** Len,
                                 ub1* Piece, void** Ind, ub2** Code) {
  return TakeDefinePiece(Ctx, nullptr, Iter, Buf, Len, Piece, Ind, Code);
}

TEST_F(DirectOCITest, StatementTypesAndFunctionCodesComeFromTheText) {
  struct Case {
    const char* Sql;
    ub2 Type, Code;
  };
  const Case Cases[] = {
      {"ALTER SESSION SET NLS_DATE_FORMAT='YYYY'", OCI_STMT_ALTER, 52},
      {"-- note\n  (select 1 from dual)", OCI_STMT_SELECT, 4},
      {"/* x */ insert into t values (1)", OCI_STMT_INSERT, 3},
      {"create or replace procedure p is begin null; end;", OCI_STMT_CREATE, 24},
      {"CREATE TABLE t (a NUMBER)", OCI_STMT_CREATE, 1},
      {"truncate table t", OCI_STMT_UNKNOWN, 85},
      {"COMMIT", OCI_STMT_UNKNOWN, 54},
      {"merge into t using u on (1=1) when matched then update set a=1", OCI_STMT_MERGE, 189},
      {"declare x number; begin null; end;", OCI_STMT_DECLARE, 34},
      // Typed at prepare, so that the provider binds nothing for it.
      {"EXPLAIN PLAN FOR SELECT 1 FROM dual", OCI_STMT_EXPLAIN1, 27},
      {"VACUUM", OCI_STMT_UNKNOWN, 0}};
  ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Stmt.Alloc(Env), OCI_SUCCESS);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    // Prepared without a service context: nothing reaches a server.
    ASSERT_EQ(API.OCIStmtPrepare(static_cast<OCIStmt*>(Stmt), static_cast<OCIError*>(Err), T(C.Sql),
                                 static_cast<ub4>(strlen(C.Sql)), OCI_NTV_SYNTAX, OCI_DEFAULT),
              0);
    ub2 Type = 99, Code = 99;
    ub4 State = 0;
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Type, nullptr, OCI_ATTR_STMT_TYPE, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &Code, nullptr, OCI_ATTR_SQLFNCODE, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, &State, nullptr, OCI_ATTR_STMT_STATE, Err), 0);
    EXPECT_EQ(Type, C.Type);
    EXPECT_EQ(Code, C.Code);
    EXPECT_EQ(State, OCI_STMT_STATE_INITIALIZED);
  }
  EXPECT_EQ(API.OCIStmtPrepare(static_cast<OCIStmt*>(Stmt), static_cast<OCIError*>(Err), nullptr, 0,
                               OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_ERROR);
  // Transaction and subscription handles are made and freed; a transaction
  // is refused on the service context, taking none off is accepted.
  TOCIHandle Trans(API, OCI_HTYPE_TRANS), Svc2(API, OCI_HTYPE_SVCCTX);
  ASSERT_EQ(Trans.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Svc2.Alloc(Env), OCI_SUCCESS);
  EXPECT_EQ(Raised(API.OCIAttrSet1(Svc2, OCI_HTYPE_SVCCTX, Trans, 0, OCI_ATTR_TRANS, Err)), 3001);
  EXPECT_EQ(Raised(API.OCIAttrSet1(Svc2, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_TRANS, Err)), 0);
  EXPECT_EQ(Trans.Free(), 0);
  EXPECT_EQ(Svc2.Free(), 0);
  TOCIHandle Sub(API, OCI_HTYPE_SUBSCRIPTION);
  ASSERT_EQ(Sub.Alloc(Env), OCI_SUCCESS);
  EXPECT_EQ(Sub.Free(), 0);
  // A statement that changed no row has no ROWID: the caller reads it as empty.
  TOCIHandle Rowid(API, OCI_DTYPE_ROWID);
  ASSERT_EQ(Rowid.Alloc(Env), OCI_SUCCESS);
  EXPECT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, Rowid, nullptr, OCI_ATTR_ROWID, Err),
            OCI_NO_DATA);
  EXPECT_EQ(Rowid.Free(), 0);
  EXPECT_EQ(Stmt.Free(), 0);
  EXPECT_EQ(Err.Free(), 0);
}

TEST_F(DirectOCITest, ArraysByPositionCallbacksAndCharacterSetsRoundTrip) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(
      Raised(RunInternal("CREATE TABLE parts (id NUMBER, name VARCHAR2(20), note VARCHAR2(400), "
                         "price NUMBER)")),
      0)
      << LastText;
  // Three rows from strided records, bound by position, on a statement
  // prepared without a service context; the note comes through a callback
  // in pieces, the name in Windows-1252 (character set 178).
  struct TRow {
    int32_t Id;
    char Name[12];
    double Price;
    sb2 IdInd, NameInd, PriceInd;
  };
  TRow Rows[3] = {
      {1, "caf\xE9", 2.5, 0, 0, 0}, {2, "plain", -1e-3, 0, 0, 0}, {3, "", 0, 0, -1, -1}};
  TOCIHandle Ins(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Ins.Alloc(Env), OCI_SUCCESS);
  const char* InsSql = "INSERT INTO parts VALUES (:1, :2, :3, :4)";
  ASSERT_EQ(API.OCIStmtPrepare(static_cast<OCIStmt*>(Ins), static_cast<OCIError*>(Err), T(InsSql),
                               static_cast<ub4>(strlen(InsSql)), OCI_NTV_SYNTAX, OCI_DEFAULT),
            0);
  TPieces Pieces;
  OCIBind* B[4] = {};
  auto* S = static_cast<OCIStmt*>(Ins);
  auto* E = static_cast<OCIError*>(Err);
  auto* Sv = static_cast<OCISvcCtx*>(Svc);
  ASSERT_EQ(API.OCIBindByPos(S, &B[0], E, 1, &Rows[0].Id, 4, SQLT_INT, &Rows[0].IdInd, nullptr,
                             nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIBindByPos(S, &B[1], E, 2, Rows[0].Name, 12, SQLT_STR, &Rows[0].NameInd, nullptr,
                             nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIBindByPos(S, &B[2], E, 3, nullptr, 400, SQLT_LNG, nullptr, nullptr, nullptr, 0,
                             nullptr, OCI_DATA_AT_EXEC /* data at execute */),
            0);
  ASSERT_EQ(API.OCIBindDynamic(B[2], E, &Pieces, &GivePiece, nullptr, nullptr), 0);
  ASSERT_EQ(API.OCIBindByPos(S, &B[3], E, 4, &Rows[0].Price, 8, SQLT_FLT, &Rows[0].PriceInd,
                             nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  for (int I : {0, 1, 3}) {
    ASSERT_EQ(API.OCIBindArrayOfStruct(B[I], E, sizeof(TRow), sizeof(TRow), 0, 0), 0);
  }
  ub2 Win1252 = 178, Unknown = 9999;
  ASSERT_EQ(API.OCIAttrSet1(B[1], OCI_HTYPE_BIND, &Win1252, 0, OCI_ATTR_CHARSET_ID, Err), 0);
  EXPECT_EQ(Raised(API.OCIAttrSet1(B[1], OCI_HTYPE_BIND, &Unknown, 0, OCI_ATTR_CHARSET_ID, Err)),
            12715);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 3, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  ub4 Count = 0;
  EXPECT_EQ(API.OCIAttrGet1(Ins, OCI_HTYPE_STMT, &Count, nullptr, OCI_ATTR_ROW_COUNT, Err), 0);
  EXPECT_EQ(Count, 3u);
  EXPECT_EQ(Ins.Free(), 0);

  // Read back through a statement of OCIStmtPrepare2: the name in
  // Windows-1252 and as UTF-8 (the process code page), the note through a
  // define callback in 3-byte pieces, the price as a double.
  TOCIHandle Sel(API, OCI_HTYPE_STMT);
  const char* SelSql = "SELECT id, name, note, price, name, price, name FROM parts ORDER BY id";
  ASSERT_EQ(API.OCIStmtPrepare2(Sv, Sel.Slot(), E, T(SelSql), static_cast<ub4>(strlen(SelSql)),
                                nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  TRow Out[3] = {};
  char Utf8[3][12] = {};
  TReceived Notes;
  char Digits[3][12] = {};
  char Fixed[3][8];
  OCIDefine* D[6] = {};
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[0], E, 1, &Out[0].Id, 4, SQLT_INT, &Out[0].IdInd, nullptr,
                               nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[1], E, 2, Out[0].Name, 12, SQLT_STR, &Out[0].NameInd,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[2], E, 3, nullptr, 0x7FFFFFFF, SQLT_CHR, nullptr, nullptr,
                               nullptr, OCI_DYNAMIC_FETCH /* dynamic fetch */),
            0);
  ASSERT_EQ(API.OCIDefineDynamic(D[2], E, &Notes, &TakeDefinePiece), 0);
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[3], E, 4, &Out[0].Price, 8, SQLT_FLT, &Out[0].PriceInd,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[4], E, 5, Utf8[0], 12, SQLT_STR, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  // Fixed-width text (the name again, as CHAR).
  OCIDefine* DF = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(Sel, &DF, E, 7, Fixed[0], sizeof Fixed[0], SQLT_AFC, nullptr,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  // A NUMBER asked for as text comes as its digits.
  ASSERT_EQ(API.OCIDefineByPos(Sel, &D[5], E, 6, Digits[0], 12, SQLT_STR, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  for (int I : {0, 1, 3}) {
    ASSERT_EQ(API.OCIDefineArrayOfStruct(D[I], E, sizeof(TRow), sizeof(TRow), 0, 0), 0);
  }
  ASSERT_EQ(API.OCIAttrSet1(D[1], OCI_HTYPE_DEFINE, &Win1252, 0, OCI_ATTR_CHARSET_ID, Err), 0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(Sel, E, 3, OCI_FETCH_NEXT, OCI_DEFAULT)), 0) << LastText;
  Notes.Take();
  ub4 State = 0;
  EXPECT_EQ(API.OCIAttrGet1(Sel, OCI_HTYPE_STMT, &State, nullptr, OCI_ATTR_STMT_STATE, Err), 0);
  EXPECT_EQ(State, 2u); // executed
  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Out[I].Id, I + 1);
    EXPECT_EQ(Out[I].NameInd, I == 2 ? -1 : 0);
    if (I < 2) {
      EXPECT_STREQ(Out[I].Name, Rows[I].Name);
      EXPECT_DOUBLE_EQ(Out[I].Price, Rows[I].Price);
    }
    EXPECT_EQ(Out[I].PriceInd, I == 2 ? -1 : 0);
    EXPECT_EQ(Notes.Values[I], I == 2 ? "" : "aaabbbcc");
    EXPECT_EQ(Notes.Inds[I], I == 2 ? -1 : 0);
  }
  EXPECT_STREQ(Utf8[0], "caf\xC3\xA9");
  EXPECT_STREQ(Digits[0], "2.5");
  EXPECT_EQ(std::string(Fixed[1], sizeof Fixed[1]), "plain   "); // padded with blanks
  EXPECT_STREQ(Digits[1], "-.001");
  EXPECT_EQ(API.OCIStmtFetch(Sel, E, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(API.OCIAttrGet1(Sel, OCI_HTYPE_STMT, &State, nullptr, OCI_ATTR_STMT_STATE, Err), 0);
  EXPECT_EQ(State, OCI_STMT_STATE_END_OF_FETCH);
  void* Next = &Next;
  ub4 RType = 0;
  EXPECT_EQ(API.OCIStmtGetNextResult(Sel, E, &Next, &RType, 0), OCI_NO_DATA);
  EXPECT_EQ(Next, nullptr);
  EXPECT_EQ(Sel.Free(), 0);

  // The service context's character set serves defines that name none.
  EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &Win1252, 0, OCI_ATTR_CHARSET_ID, Err), 0);
  TOCIHandle One(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(One, "SELECT name FROM parts WHERE id = 1")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, One, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  char Name[12] = {};
  OCIDefine* DN = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(One), &DN, E, 1, Name, sizeof Name, SQLT_STR,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(One), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  EXPECT_STREQ(Name, "caf\xE9");
  EXPECT_EQ(One.Free(), 0);
  ub2 Default = 0;
  EXPECT_EQ(API.OCIAttrSet1(Svc, OCI_HTYPE_SVCCTX, &Default, 0, OCI_ATTR_CHARSET_ID, Err), 0);

  // An OUT bind through a callback, in 3-byte pieces.
  TOCIHandle Blk(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Blk, "BEGIN :v := 'abcdefghij'; END;")), 0) << LastText;
  TReceived Value;
  OCIBind* V = nullptr;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Blk), &V, E, T(":v"), 2, nullptr, 100, SQLT_CHR,
                              nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
            0);
  ASSERT_EQ(API.OCIBindDynamic(V, E, &Pieces, &GivePiece, &Value, &TakeOutPiece), 0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Blk, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  Value.Take();
  EXPECT_EQ(Value.Values[0], "abcdefghij");
  EXPECT_EQ(Blk.Free(), 0);

  // The table described by name: its kind, columns and their attributes; a
  // name that is no identifier never reaches the server.
  struct Case {
    const char* Name;
    int Error;
  };
  const Case Names[] = {{"parts", 0},         {"\"PARTS\"", 0}, {"nosuch", 4043}, {"parts x", 4043},
                        {"parts;drop", 4043}, {"a.b.c", 4043},  {"\"\"", 4043},   {"parts)", 4043}};
  TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
  ub1 Public = 1;
  EXPECT_EQ(API.OCIAttrSet1(Dsc, OCI_HTYPE_DESCRIBE, &Public, 0, OCI_ATTR_DESC_PUBLIC, Err), 0);
  for (const Case& C : Names) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(Raised(API.OCIDescribeAny(
                  Sv, E, const_cast<char*>(C.Name), static_cast<ub4>(strlen(C.Name)),
                  OCI_OTYPE_NAME, OCI_DEFAULT, OCI_PTYPE_UNK, static_cast<OCIDescribe*>(Dsc))),
              C.Error);
    if (C.Error)
      continue;
    void* Parm = nullptr;
    void* List = nullptr;
    ub1 Kind = 0;
    ub2 Cols = 0;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &Parm, nullptr, OCI_ATTR_PARAM, Err), 0);
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Kind, nullptr, OCI_ATTR_PTYPE, Err), 0);
    EXPECT_EQ(Kind, OCI_PTYPE_TABLE);
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Cols, nullptr, OCI_ATTR_NUM_COLS, Err), 0);
    EXPECT_EQ(Cols, 4);
    ASSERT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &List, nullptr, OCI_ATTR_LIST_COLUMNS, Err),
              0);
    std::string Columns;
    for (ub4 I = 1; I <= Cols; ++I) {
      void* Col = nullptr;
      ASSERT_EQ(API.OCIParamGet(List, OCI_DTYPE_PARAM, E, &Col, I), 0);
      const char* N = nullptr;
      ub4 Len = 0;
      EXPECT_EQ(API.OCIAttrGet1(Col, OCI_DTYPE_PARAM, &N, &Len, OCI_ATTR_NAME, Err), 0);
      Columns += std::string(N, Len) + " ";
      EXPECT_EQ(API.OCIDescriptorFree(Col, OCI_DTYPE_PARAM), 0);
    }
    EXPECT_EQ(Columns, "ID NAME NOTE PRICE ");
  }
  EXPECT_EQ(Dsc.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE parts")), 0) << LastText;
  Disconnect();
}

sb4 RENOVO_OCI_CALL CollectLobPiece(void* Ctx, const void* Buf, ub4 Len, ub1) {
  static_cast<std::string*>(Ctx)->append(static_cast<const char*>(Buf), Len);
  return -24200;
}

TEST_F(DirectOCITest, LobsAreWrittenAndReadInTheCallersCharacterSet) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE docs (id NUMBER, body CLOB, data BLOB)")), 0)
      << LastText;
  auto* Sv = static_cast<OCISvcCtx*>(Svc);
  auto* E = static_cast<OCIError*>(Err);
  // A temporary CLOB written in one piece from Windows-1252 text (character
  // set 178), a temporary BLOB in three pieces.
  TOCIHandle Clob(API, OCI_DTYPE_LOB), Blob(API, OCI_DTYPE_LOB);
  ASSERT_EQ(Clob.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Blob.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Raised(API.OCILobCreateTemporary(Sv, E, static_cast<OCILobLocator*>(Clob), 0, 1,
                                             OCI_TEMP_CLOB, 0, OCI_DURATION_SESSION)),
            0)
      << LastText;
  ASSERT_EQ(API.OCILobCreateTemporary(Sv, E, static_cast<OCILobLocator*>(Blob), 0, 1, OCI_TEMP_BLOB,
                                      0, OCI_DURATION_SESSION),
            0);
  std::string Text;
  for (int I = 0; I < 40; ++I)
    Text += "na\xEFve caf\xE9 " + std::to_string(I) + "; ";
  ub4 Amount = 0;
  ASSERT_EQ(Raised(API.OCILobWrite(Sv, E, static_cast<OCILobLocator*>(Clob), &Amount, 1,
                                   Text.data(), static_cast<ub4>(Text.size()), OCI_ONE_PIECE,
                                   nullptr, nullptr, 178, 1)),
            0)
      << LastText;
  EXPECT_EQ(Amount, Text.size()); // characters
  const char* Parts[] = {"abc", "def", "gh"};
  for (ub1 Piece = OCI_FIRST_PIECE; Piece <= OCI_LAST_PIECE; ++Piece) {
    Amount = 0;
    EXPECT_EQ(API.OCILobWrite(Sv, E, static_cast<OCILobLocator*>(Blob), &Amount, 1,
                              const_cast<char*>(Parts[Piece - 1]),
                              static_cast<ub4>(strlen(Parts[Piece - 1])), Piece, nullptr, nullptr,
                              0, 0),
              Piece < OCI_LAST_PIECE ? OCI_NEED_DATA : OCI_SUCCESS);
  }
  EXPECT_EQ(Amount, 8u);
  constexpr ub1 NoSuchPiece = OCI_LAST_PIECE + 4;
  EXPECT_EQ(Raised(API.OCILobWrite(Sv, E, static_cast<OCILobLocator*>(Blob), &Amount, 1,
                                   const_cast<char*>("x"), 1, NoSuchPiece, nullptr, nullptr, 0, 0)),
            24801);

  // Both go to the table as bound locators.
  TOCIHandle Ins(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Ins, "INSERT INTO docs VALUES (1, :b, :d)")), 0) << LastText;
  OCIBind *B1 = nullptr, *B2 = nullptr;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &B1, E, T("b"), 1, Clob.Slot(),
                              sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &B2, E, T("d"), 1, Blob.Slot(),
                              sizeof(void*), SQLT_BLOB, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_DEFAULT),
            0);
  ASSERT_EQ(
      Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS)), 0)
      << LastText;
  EXPECT_EQ(Ins.Free(), 0);
  for (void* L : {Clob.Get(), Blob.Get()}) {
    EXPECT_EQ(API.OCILobFreeTemporary(Sv, E, static_cast<OCILobLocator*>(L)), 0);
  }

  // Read back: the CLOB by polling in 7-byte pieces as Windows-1252, and
  // through a callback as UTF-8 (the process code page); the BLOB by polling.
  TOCIHandle Sel(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Sel, "SELECT body, data FROM docs WHERE id = 1")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  OCIDefine *D1 = nullptr, *D2 = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D1, E, 1, Clob.Slot(), sizeof(void*),
                               SQLT_CLOB, nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D2, E, 2, Blob.Slot(), sizeof(void*),
                               SQLT_BLOB, nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Sel), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  auto ReadAll = [&](void* L, ub4 Piece, ub2 Csid) {
    std::string All;
    std::vector<char> Buf(Piece);
    sword R = OCI_NEED_DATA;
    while (R == OCI_NEED_DATA) {
      ub4 Got = 0;
      R = API.OCILobRead(Sv, E, static_cast<OCILobLocator*>(L), &Got, 1, Buf.data(), Piece, nullptr,
                         nullptr, Csid, 1);
      EXPECT_LE(Got, Piece);
      All.append(Buf.data(), Got);
    }
    EXPECT_EQ(Raised(R), 0) << LastText;
    return All;
  };
  EXPECT_EQ(ReadAll(Clob, 7, 178), Text);
  EXPECT_EQ(ReadAll(Blob, 3, 0), "abcdefgh");
  std::string Utf8;
  char Small[5];
  Amount = 0;
  ASSERT_EQ(Raised(API.OCILobRead(Sv, E, static_cast<OCILobLocator*>(Clob), &Amount, 1, Small,
                                  sizeof Small, &Utf8, &CollectLobPiece, 0, 1)),
            0)
      << LastText;
  EXPECT_EQ(Utf8, StringToUtf8(CodePageToString(Text, 1252)));
  EXPECT_EQ(Amount, Utf8.size()); // bytes of a varying-width set
  ub4 Length = 0;
  EXPECT_EQ(API.OCILobGetLength(Sv, E, static_cast<OCILobLocator*>(Clob), &Length), 0);
  EXPECT_EQ(Length, Text.size());
  // A buffer too small for one character is refused, not overrun.
  Amount = 0;
  EXPECT_EQ(Raised(API.OCILobRead(Sv, E, static_cast<OCILobLocator*>(Clob), &Amount, 1, Small, 1,
                                  nullptr, nullptr, 0, 1)),
            24801);
  EXPECT_EQ(Sel.Free(), 0);
  EXPECT_EQ(Clob.Free(), 0);
  EXPECT_EQ(Blob.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE docs")), 0) << LastText;
  Disconnect();
}

TEST_F(DirectOCITest, LongValuesTravelInPiecesThroughCallbacks) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE memos (id NUMBER, body LONG)")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE images (id NUMBER, data LONG RAW)")), 0) << LastText;
  auto* E = static_cast<OCIError*>(Err);
  // A LONG of 30000 bytes from three pieces, read back in 3-byte pieces.
  TPieces Pieces;
  Pieces.Parts = {std::string(12000, 'x'), std::string(9000, 'y'), std::string(9000, 'z')};
  TOCIHandle Ins(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Ins, "INSERT INTO memos VALUES (1, :body)")), 0) << LastText;
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &B, E, T(":body"), 5, nullptr, 0x7FFFFFFF,
                              SQLT_LNG, nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
            0);
  ASSERT_EQ(API.OCIBindDynamic(B, E, &Pieces, &GivePiece, nullptr, nullptr), 0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(Ins.Free(), 0);
  TOCIHandle Sel(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Sel, "SELECT body FROM memos")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  TReceived Body;
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E, 1, nullptr, 0x7FFFFFFF, SQLT_LNG,
                               nullptr, nullptr, nullptr, OCI_DYNAMIC_FETCH),
            0);
  ASSERT_EQ(API.OCIDefineDynamic(D, E, &Body, &TakeDefinePiece), 0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Sel), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  Body.Take();
  EXPECT_TRUE(Body.Values[0] == Pieces.Parts[0] + Pieces.Parts[1] + Pieces.Parts[2])
      << Body.Values[0].size();
  EXPECT_EQ(Sel.Free(), 0);

  // A LONG RAW from a plain buffer, read into one.
  std::string Bytes(5000, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I)
    Bytes[I] = static_cast<char>(I * 7);
  ASSERT_EQ(Raised(Prepare(Ins, "INSERT INTO images VALUES (1, :data)")), 0) << LastText;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &B, E, T("data"), 4, Bytes.data(),
                              static_cast<sb4>(Bytes.size()), SQLT_LBI, nullptr, nullptr, nullptr,
                              0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(Ins.Free(), 0);
  ASSERT_EQ(Raised(Prepare(Sel, "SELECT data FROM images")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  std::string Back(6000, '\0');
  ub2 Len = 0;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E, 1, Back.data(),
                               static_cast<sb4>(Back.size()), SQLT_LBI, nullptr, &Len, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Sel), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  EXPECT_EQ(Len, Bytes.size());
  EXPECT_TRUE(Back.substr(0, Len) == Bytes);
  EXPECT_EQ(Sel.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE memos")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("DROP TABLE images")), 0) << LastText;
  Disconnect();
}

TEST_F(DirectOCITest, NumbersAndDatesRoundTripInEveryBufferForm) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE vals (id NUMBER, n NUMBER, d DATE)")), 0) << LastText;
  auto Bytes = [](auto V) { return std::string(reinterpret_cast<const char*>(&V), sizeof V); };
  struct Case {
    ub2 Type;
    std::string Value;
  };
  const Case Cases[] = {{SQLT_INT, Bytes(int16_t(-5))},
                        {SQLT_INT, Bytes(int64_t(-9007199254740993LL))},
                        {SQLT_UIN, Bytes(uint8_t(200))},
                        {SQLT_UIN, Bytes(uint64_t(18000000000000000000ULL))},
                        {SQLT_FLT, Bytes(1.5f)},
                        {SQLT_FLT, Bytes(-2.25)},
                        {SQLT_BFLOAT, Bytes(0.5f)},
                        {SQLT_BDOUBLE, Bytes(1e10)},
                        {SQLT_DAT, std::string("\x78\x7C\x01\x0F\x0B\x1F\x2E", 7)}};
  auto* E = static_cast<OCIError*>(Err);
  int Id = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Type << " of " << C.Value.size() << " bytes");
    ++Id;
    const bool Date = C.Type == SQLT_DAT;
    TOCIHandle Ins(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Ins, Date ? "INSERT INTO vals (id, d) VALUES (:id, :v)"
                                       : "INSERT INTO vals (id, n) VALUES (:id, :v)")),
              0)
        << LastText;
    OCIBind *B1 = nullptr, *B2 = nullptr;
    std::string In = C.Value;
    ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Ins), &B1, E, 1, &Id, 4, SQLT_INT, nullptr,
                               nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Ins), &B2, E, 2, In.data(),
                               static_cast<sb4>(In.size()), C.Type, nullptr, nullptr, nullptr, 0,
                               nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << LastText;
    EXPECT_EQ(Ins.Free(), 0);
    TOCIHandle Sel(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Sel, Date ? "SELECT d FROM vals WHERE id = :id"
                                       : "SELECT n FROM vals WHERE id = :id")),
              0)
        << LastText;
    ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Sel), &B1, E, 1, &Id, 4, SQLT_INT, nullptr,
                               nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << LastText;
    std::string Out(C.Value.size(), '\0');
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E, 1, Out.data(),
                                 static_cast<sb4>(Out.size()), C.Type, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    ASSERT_EQ(
        Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Sel), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)), 0)
        << LastText;
    EXPECT_EQ(Out, C.Value);
    EXPECT_EQ(Sel.Free(), 0);
  }
  // BINARY_DOUBLE and BINARY_FLOAT columns in their own byte form.
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE reals (x BINARY_DOUBLE, y BINARY_FLOAT)")), 0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal("INSERT INTO reals VALUES (-2.5, 0.75)")), 0) << LastText;
  // 1e300 as a BINARY_DOUBLE literal: as a NUMBER literal it is ORA-01426.
  ASSERT_EQ(Raised(RunInternal("INSERT INTO reals VALUES (1e300d, -3)")), 0) << LastText;
  TOCIHandle Reals(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Reals, "SELECT x, y, x FROM reals")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Reals, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  void* XParm = nullptr;
  ub2 XType = 0;
  ASSERT_EQ(API.OCIParamGet(Reals, OCI_HTYPE_STMT, E, &XParm, 1), 0);
  EXPECT_EQ(API.OCIAttrGet1(XParm, OCI_DTYPE_PARAM, &XType, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
  EXPECT_EQ(XType, 101); // sent in its own form
  EXPECT_EQ(API.OCIDescriptorFree(XParm, OCI_DTYPE_PARAM), 0);
  double X[2] = {}, X2[2] = {};
  float Y[2] = {};
  OCIDefine* DR[3] = {};
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Reals), &DR[0], E, 1, X, 8, SQLT_BDOUBLE,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Reals), &DR[1], E, 2, Y, 4, SQLT_BFLOAT,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Reals), &DR[2], E, 3, X2, 8, SQLT_FLT, nullptr,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(
      Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Reals), E, 2, OCI_FETCH_NEXT, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(X[0], -2.5);
  EXPECT_EQ(Y[0], 0.75f);
  EXPECT_EQ(X[1], 1e300);
  EXPECT_EQ(Y[1], -3.0f);
  EXPECT_EQ(X2[1], 1e300);
  EXPECT_EQ(Reals.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE reals")), 0) << LastText;

  // Asked for as text: a NUMBER gives its digits, a DATE is refused rather
  // than handed out as bytes.
  TOCIHandle Txt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Txt, "SELECT id, d FROM vals WHERE id = 9")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Txt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  char N[8] = {}, Dt[32] = {};
  OCIDefine *DN = nullptr, *DD = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Txt), &DN, E, 1, N, sizeof N, SQLT_STR,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Txt), &DD, E, 2, Dt, sizeof Dt, SQLT_STR,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  EXPECT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Txt), E, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            3115);
  EXPECT_EQ(Txt.Free(), 0);
  // A buffer of the wrong size for its type is refused at once.
  TOCIHandle Sel(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Sel, "SELECT n FROM vals")), 0) << LastText;
  OCIDefine* D = nullptr;
  double Small = 0;
  EXPECT_EQ(Raised(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E, 1, &Small, 4, SQLT_BDOUBLE,
                                      nullptr, nullptr, nullptr, OCI_DEFAULT)),
            3115);
  EXPECT_EQ(Sel.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE vals")), 0) << LastText;
  Disconnect();
}

// Text too long for a define's buffer is cut: the indicator keeps the
// value's whole length, the length array the bytes kept, and the fetch
// warns (ORA-01406); a value that fits and a null come whole.
TEST_F(DirectOCITest, DefinesCutTextLongerThanTheirBuffers) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE cuts (id NUMBER, t VARCHAR2(20))")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("INSERT INTO cuts VALUES (1, 'plain')")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("INSERT INTO cuts VALUES (2, NULL)")), 0) << LastText;
  struct Case {
    ub2 Type;
    sb4 Size;
    std::string Kept; // the buffer's first row, its terminator included
    sb2 Ind;
  };
  const Case Cases[] = {{SQLT_STR, 6, std::string("plain\0", 6), 0},
                        {SQLT_STR, 4, std::string("pla\0", 4), 5},
                        {SQLT_CHR, 5, "plain", 0},
                        {SQLT_CHR, 3, "pla", 5}};
  auto* E = static_cast<OCIError*>(Err);
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Type << " in " << C.Size << " bytes");
    TOCIHandle Sel(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Sel, "SELECT t FROM cuts ORDER BY id")), 0) << LastText;
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Sel, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << LastText;
    std::string Out(2 * static_cast<size_t>(C.Size), '#');
    sb2 Ind[2] = {7, 7};
    ub2 Len[2] = {7, 7};
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E, 1, Out.data(), C.Size, C.Type,
                                 Ind, Len, nullptr, OCI_DEFAULT),
              0);
    const bool Cut = C.Ind > 0;
    EXPECT_EQ(API.OCIStmtFetch(static_cast<OCIStmt*>(Sel), E, 2, OCI_FETCH_NEXT, OCI_DEFAULT),
              Cut ? OCI_SUCCESS_WITH_INFO : OCI_SUCCESS);
    EXPECT_EQ(Out.substr(0, static_cast<size_t>(C.Size)), C.Kept);
    EXPECT_EQ(Ind[0], C.Ind);
    EXPECT_EQ(Len[0], C.Type == SQLT_STR ? C.Kept.size() - 1 : C.Kept.size());
    EXPECT_EQ(Ind[1], -1);
    EXPECT_EQ(Len[1], 0);
    EXPECT_EQ(Sel.Free(), 0);
  }
}

TEST(DirectRowidTest, RowidsAreWrittenInBase64Digits) {
  struct Case {
    std::string Raw;
    const char* Text;
  };
  const Case Cases[] = {
      {std::string("\x00\x01\x1F\xB4\x00\x04\x00\x00\x00\x87\x00\x00", 12), "AAAR+0AAEAAAACHAAA"},
      {std::string(12, '\0'), "AAAAAAAAAAAAAAAAAA"},
      {std::string("\xFF\xFF\xFF\xFF\x03\xFF\xFF\xFF\xFF\xFF\x00\x3F", 12), "D/////AP/D/////AA/"},
      {std::string(10, '\x01'), ""}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(DirectRowidText(C.Raw), C.Text);
  }
}

TEST_F(DirectOCITest, ObjectStringsAreAssignedResizedAndFreed) {
  ASSERT_EQ(Err.Alloc(Env), OCI_SUCCESS);
  auto* E = static_cast<OCIError*>(Err);
  auto* V = static_cast<OCIEnv*>(Env);
  OCIString *A = nullptr, *B = nullptr;
  ASSERT_EQ(API.OCIStringAssignText(V, E, T("hello world"), 11, &A), 0);
  EXPECT_EQ(API.OCIStringSize(V, A), 11u);
  EXPECT_STREQ(reinterpret_cast<char*>(API.OCIStringPtr(V, A)), "hello world");
  ASSERT_EQ(API.OCIStringAssign(V, E, A, &B), 0);
  ASSERT_EQ(API.OCIStringAssignText(V, E, T("bye"), 3, &A), 0); // reuses A
  EXPECT_STREQ(reinterpret_cast<char*>(API.OCIStringPtr(V, B)), "hello world");
  EXPECT_STREQ(reinterpret_cast<char*>(API.OCIStringPtr(V, A)), "bye");
  ASSERT_EQ(API.OCIStringResize(V, E, 5, &B), 0); // keeps what fits
  EXPECT_STREQ(reinterpret_cast<char*>(API.OCIStringPtr(V, B)), "hello");
  ub4 Alloc = 0;
  EXPECT_EQ(API.OCIStringAllocSize(V, E, B, &Alloc), 0);
  EXPECT_GE(Alloc, 6u);
  for (OCIString** S : {&A, &B}) {
    EXPECT_EQ(API.OCIStringResize(V, E, 0, S), 0);
    EXPECT_EQ(*S, nullptr);
  }
  // Anything that is no string is refused, not used.
  OCIString* Bogus = Env;
  EXPECT_EQ(API.OCIStringAssignText(V, E, T("x"), 1, &Bogus), OCI_INVALID_HANDLE);
  EXPECT_EQ(API.OCIStringPtr(V, Env), nullptr);
  EXPECT_EQ(Err.Free(), 0);
}

// Calls an entry with every argument zero or null.
template <class R, class... A>
void CallWithZeros(R(RENOVO_OCI_CALL* Entry)(A...)) {
  Entry(A{}...);
}

TEST_F(DirectOCITest, EveryEntryOfTheDirectLayerIsLinked) {
  static const char* const Served[] = {"OCIEnvCreate",
                                       "OCIErrorGet",
                                       "OCIHandleAlloc",
                                       "OCIHandleFree",
                                       "OCIDescriptorAlloc",
                                       "OCIDescriptorFree",
                                       "OCIAttrGet1",
                                       "OCIAttrGet2",
                                       "OCIAttrSet1",
                                       "OCIAttrSet2",
                                       "OCIParamGet",
                                       "OCIServerAttach",
                                       "OCIServerDetach",
                                       "OCISessionBegin",
                                       "OCISessionEnd",
                                       "OCIServerVersion",
                                       "OCIBreak",
                                       "OCIPasswordChange",
                                       "OCITransCommit",
                                       "OCITransRollback",
                                       "OCIStmtExecute",
                                       "OCIStmtFetch",
                                       "OCIStmtPrepare",
                                       "OCIStmtPrepare2",
                                       "OCIStmtPrepare3",
                                       "OCIStmtGetNextResult",
                                       "OCIBindByName",
                                       "OCIBindByPos",
                                       "OCIBindArrayOfStruct",
                                       "OCIBindDynamic",
                                       "OCIDefineByPos",
                                       "OCIDefineArrayOfStruct",
                                       "OCIDefineDynamic",
                                       "OCILobCharSetForm",
                                       "OCILobGetLength",
                                       "OCILobCreateTemporary",
                                       "OCILobFreeTemporary",
                                       "OCILobIsTemporary",
                                       "OCILobLocatorIsInit",
                                       "OCILobRead",
                                       "OCILobTrim",
                                       "OCILobWrite",
                                       "OCILobFileExists",
                                       "OCILobFileIsOpen",
                                       "OCILobFileOpen",
                                       "OCILobFileClose",
                                       "OCILobFileGetName",
                                       "OCILobFileSetName",
                                       "OCINumberAssign",
                                       "OCINumberCmp",
                                       "OCINumberFromInt",
                                       "OCINumberToInt",
                                       "OCINumberFromReal",
                                       "OCINumberToReal",
                                       "OCINumberFromText",
                                       "OCINumberToText",
                                       "OCIDateTimeAssign",
                                       "OCIDateTimeCheck",
                                       "OCIDateTimeCompare",
                                       "OCIDateTimeConstruct",
                                       "OCIDateTimeFromText",
                                       "OCIDateTimeToText",
                                       "OCIDateTimeGetDate",
                                       "OCIDateTimeGetTime",
                                       "OCIDateTimeGetTimeZoneOffset",
                                       "OCIDateTimeGetTimeZoneName",
                                       "OCIIntervalAssign",
                                       "OCIIntervalCheck",
                                       "OCIIntervalCompare",
                                       "OCIIntervalFromText",
                                       "OCIIntervalToText",
                                       "OCIIntervalSetYearMonth",
                                       "OCIIntervalGetYearMonth",
                                       "OCIIntervalSetDaySecond",
                                       "OCIIntervalGetDaySecond",
                                       "OCIIntervalFromNumber",
                                       "OCIRowidToChar",
                                       "OCIStringAllocSize",
                                       "OCIStringAssign",
                                       "OCIStringAssignText",
                                       "OCIStringPtr",
                                       "OCIStringResize",
                                       "OCIStringSize",
                                       "OCIDescribeAny",
                                       "OCITypeByName",
                                       "OCIObjectNew",
                                       "OCIObjectCopy",
                                       "OCIObjectFree",
                                       "OCIObjectPtr",
                                       "OCIObjectGetInd",
                                       "OCIObjectSetAttr",
                                       "OCIObjectGetAttr",
                                       "OCIDefineObject",
                                       "OCIBindObject",
                                       "OCIRefIsNull",
                                       "OCIRefClear",
                                       "OCIRefAssign",
                                       "OCIRefToHex",
                                       "OCIObjectPin2",
                                       "OCITableSize",
                                       "OCITableNext",
                                       "OCITableDelete",
                                       "OCICollSize",
                                       "OCICollAppend",
                                       "OCICollTrim",
                                       "OCICollMax",
                                       "OCICollAssign",
                                       "OCICollAssignElem",
                                       "OCICollGetElem",
                                       "OCIXMLTypeNew",
                                       "OCIXMLTypeCreateFromSrc",
                                       "OCIPStreamFromXMLType",
                                       "OCIPStreamRead",
                                       "OCIPStreamClose",
                                       "OCIAnyDataAccess",
                                       "OCIAnyDataConvert",
                                       "OCIAnyDataGetType"};
  int Found = 0;
  for (const char* Name : Served) {
    SCOPED_TRACE(Name);
    for (int I = 0; I < TOCI8API::EntryCount(); ++I)
      if (std::strcmp(TOCI8API::EntryInfo(I).Field, Name) == 0) {
        ++Found;
        EXPECT_TRUE(API.EntryLinked(I));
      }
  }
  EXPECT_EQ(Found, 117);
}

TEST_F(DirectOCITest, EveryStubbedEntryRaisesNotLinked) {
  // Entries of a client library that the Direct layer never serves, and
  // entries it leaves alone: each must stay on its stub.
  static const char* const MustBeStubs[] = {
      "OCIPing",         "OCILobRead2",   "OCILobOpen",     "OCILobClose",
      "OCILobIsOpen",    "OCITransStart", "OCIStmtRelease", "OCISessionGet",
      "OCIEnvNlsCreate", "OCIDateAssign", "OCIObjectPin",   "OCIObjectFlush",
      "OCIEnvInit",      "OCIStmtFetch2", "OCILobErase",    "OCILobAppend"};
  for (const char* Name : MustBeStubs) {
    int Index = -1;
    for (int I = 0; I < TOCI8API::EntryCount(); ++I)
      if (std::strcmp(TOCI8API::EntryInfo(I).Field, Name) == 0)
        Index = I;
    ASSERT_GE(Index, 0) << Name;
    EXPECT_FALSE(API.EntryLinked(Index)) << Name;
  }
  int Stubs = 0;
#define RENOVO_CHECK_STUB(G, F, E, R, P)                                                           \
  if (IsOCIStub(API.F)) {                                                                          \
    ++Stubs;                                                                                       \
    SCOPED_TRACE(#F);                                                                              \
    ExpectThrowsWithMessage<EOCIError>([&] { CallWithZeros(API.F); },                              \
                                       u"OCI function is not linked");                             \
  }
  RENOVO_OCI8_ENTRIES(RENOVO_CHECK_STUB)
#undef RENOVO_CHECK_STUB
  EXPECT_GE(Stubs, 95); // what the Direct layer leaves unserved
}

// UTF-16 bytes (machine order) of UTF-8 text, as a UTF-16 environment's text.
std::string Wide(const std::string& Utf8) {
  const String S = Utf8ToString(Utf8);
  return std::string(reinterpret_cast<const char*>(S.data()), S.size() * 2);
}

TEST_F(DirectOCITest, UTF16EnvironmentsTakeAndGiveUTF16Text) {
  TOCIHandle WEnv(API, OCI_HTYPE_ENV);
  ASSERT_EQ(API.OCIEnvCreate(WEnv.Slot(), OCI_THREADED | OCI_OBJECT | OCI_EVENTS | OCI_UTF16,
                             nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            0);
  // Declared after the environment: freed before it.
  TOCIHandle E(API, OCI_HTYPE_ERROR), S(API, OCI_HTYPE_SVCCTX), Sv(API, OCI_HTYPE_SERVER),
      Se(API, OCI_HTYPE_SESSION), St(API, OCI_HTYPE_STMT);
  ASSERT_EQ(AllocEach(WEnv, E, S, Sv, Se), OCI_SUCCESS);
  auto* Er = static_cast<OCIError*>(E);
  auto Check = [&](sword R) {
    try {
      API.Check(R, true, Er);
    } catch (const EOraError& X) {
      LastText = StringToUtf8(X.Message());
      return X.ErrorCode();
    }
    return 0;
  };
  std::string A = Wide(Address()), U = Wide("scott"), P = Wide("tiger");
  ASSERT_EQ(Check(API.OCIServerAttach(static_cast<OCIServer*>(Sv), Er, T(A.c_str()),
                                      static_cast<sb4>(A.size()), OCI_DEFAULT)),
            0);
  EXPECT_EQ(API.OCIAttrSet1(S, OCI_HTYPE_SVCCTX, Sv, 0, OCI_ATTR_SERVER, E), 0);
  EXPECT_EQ(API.OCIAttrSet1(Se, OCI_HTYPE_SESSION, U.data(), static_cast<ub4>(U.size()),
                            OCI_ATTR_USERNAME, E),
            0);
  EXPECT_EQ(API.OCIAttrSet1(Se, OCI_HTYPE_SESSION, P.data(), static_cast<ub4>(P.size()),
                            OCI_ATTR_PASSWORD, E),
            0);
  ASSERT_EQ(Check(API.OCISessionBegin(static_cast<OCISvcCtx*>(S), Er, static_cast<OCISession*>(Se),
                                      OCI_CRED_RDBMS, OCI_DEFAULT)),
            0)
      << LastText;
  // The text, the column's name and its value in UTF-16.
  ASSERT_EQ(St.Alloc(WEnv), OCI_SUCCESS);
  const std::string Sql = Wide("SELECT 'gr\xC3\xBC\xC3\x9F"
                               "e' AS gruss FROM dual");
  ASSERT_EQ(Check(API.OCIStmtPrepare3(static_cast<OCISvcCtx*>(S), static_cast<OCIStmt*>(St), Er,
                                      T(Sql.c_str()), static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX,
                                      OCI_DEFAULT)),
            0);
  ASSERT_EQ(Check(API.OCIStmtExecute(static_cast<OCISvcCtx*>(S), static_cast<OCIStmt*>(St), Er, 0,
                                     0, nullptr, nullptr, OCI_DEFAULT)),
            0)
      << LastText;
  void* Parm = nullptr;
  ASSERT_EQ(API.OCIParamGet(St, OCI_HTYPE_STMT, Er, &Parm, 1), 0);
  const char* Name = nullptr;
  ub4 NameLen = 0;
  EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Name, &NameLen, OCI_ATTR_NAME, E), 0);
  EXPECT_EQ(std::string(Name, NameLen), Wide("GRUSS"));
  EXPECT_EQ(API.OCIDescriptorFree(Parm, OCI_DTYPE_PARAM), 0);
  char Value[20];
  std::memset(Value, 'Z', sizeof Value);
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(St), &D, Er, 1, Value, 14, SQLT_STR, nullptr,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Check(API.OCIStmtFetch(static_cast<OCIStmt*>(St), Er, 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  EXPECT_EQ(std::string(Value, 12), Wide("gr\xC3\xBC\xC3\x9F"
                                         "e") +
                                        std::string(2, '\0'));
  EXPECT_EQ(Value[12], 'Z'); // within the buffer of 14 bytes
  // An error read back as UTF-16 by the client interface's check.
  const std::string Bad = Wide("SELECT * FROM nosuch");
  ASSERT_EQ(API.OCIStmtPrepare3(static_cast<OCISvcCtx*>(S), static_cast<OCIStmt*>(St), Er,
                                T(Bad.c_str()), static_cast<ub4>(Bad.size()), OCI_NTV_SYNTAX,
                                OCI_DEFAULT),
            0);
  EXPECT_EQ(Check(API.OCIStmtExecute(static_cast<OCISvcCtx*>(S), static_cast<OCIStmt*>(St), Er, 0,
                                     0, nullptr, nullptr, OCI_DEFAULT)),
            942);
  EXPECT_EQ(LastText.rfind("ORA-00942", 0), 0u) << LastText;
  EXPECT_EQ(St.Free(), 0);
  EXPECT_EQ(
      API.OCISessionEnd(static_cast<OCISvcCtx*>(S), Er, static_cast<OCISession*>(Se), OCI_DEFAULT),
      0);
  EXPECT_EQ(FreeEach(S, Se, Sv, E, WEnv), OCI_SUCCESS);
}

TEST_F(DirectOCITest, TextOfAnAnsiCodePageIsConverted) {
  const uint32_t Old = AnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(1252));
  auto Restore = ScopeExit([&] { SetAnsiCodePage(Old); });
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  // The statement's text in Windows-1252, its value back in it.
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Stmt, "SELECT 'caf\xE9' FROM dual")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  char Value[8] = {};
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Stmt), &D, static_cast<OCIError*>(Err), 1,
                               Value, sizeof Value, SQLT_STR, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Stmt), static_cast<OCIError*>(Err), 1,
                                    OCI_FETCH_NEXT, OCI_DEFAULT)),
            0)
      << LastText;
  EXPECT_STREQ(Value, "caf\xE9");
  EXPECT_EQ(Stmt.Free(), 0);
  Disconnect();
}

// Text that is not well-formed (bytes that are no UTF-8 in UTF-8 text, a lone
// surrogate in UTF-16 text) reaches the server with U+FFFD in its place, as
// every conversion of text gives it, in a statement's text and in a bind
// value: never as bytes outside the session's character set.
TEST_F(DirectOCITest, IllFormedTextReachesTheServerAsReplacementCharacters) {
  const uint32_t Old = AnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(CP_UTF8));
  auto Restore = ScopeExit([&] { SetAnsiCodePage(Old); });
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  const char16_t LoneSurrogate[] = u"w\xD800z";
  struct Case {
    const char* Name;
    std::string Sql, Bind;
    ub2 BindCsid;
    const char* Expected;
  };
  const Case Cases[] = {
      {"statement text",
       "SELECT 'a\xFF"
       "b' FROM dual",
       "", 0,
       "a\xEF\xBF\xBD"
       "b"},
      {"UTF-8 bind cut inside a character", "SELECT :1 FROM dual", "x\xC3", 873, "x\xEF\xBF\xBD"},
      {"UTF-16 bind with a lone surrogate", "SELECT :1 FROM dual",
       std::string(reinterpret_cast<const char*>(LoneSurrogate), 6), OCI_UTF16ID, "w\xEF\xBF\xBDz"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Raised(Prepare(Stmt, C.Sql)), 0) << LastText;
    if (!C.Bind.empty()) {
      OCIBind* B = nullptr;
      ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Stmt), &B, static_cast<OCIError*>(Err), 1,
                                 const_cast<char*>(C.Bind.data()), static_cast<sb4>(C.Bind.size()),
                                 SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                0);
      ub2 Csid = C.BindCsid;
      ASSERT_EQ(API.OCIAttrSet1(B, OCI_HTYPE_BIND, &Csid, 0, OCI_ATTR_CHARSET_ID, Err), 0);
    }
    ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << LastText;
    char Value[16] = {};
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Stmt), &D, static_cast<OCIError*>(Err), 1,
                                 Value, sizeof Value, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    ub2 Utf8 = 873;
    ASSERT_EQ(API.OCIAttrSet1(D, OCI_HTYPE_DEFINE, &Utf8, 0, OCI_ATTR_CHARSET_ID, Err), 0);
    ASSERT_EQ(Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Stmt), static_cast<OCIError*>(Err), 1,
                                      OCI_FETCH_NEXT, OCI_DEFAULT)),
              0)
        << LastText;
    EXPECT_STREQ(Value, C.Expected);
    EXPECT_EQ(Stmt.Free(), 0);
  }
  Disconnect();
}

TEST(DirectCallTableTest, TwoThreadsConnectingAtOnceSeeOneFilledTable) {
  static std::atomic<int> Fills{0};
  const TDirectAPIFiller Old = SetDirectAPIFiller([](TOCI8API& Table) {
    ++Fills;
    // A slow fill: a second thread must wait for it, not fill again or use
    // entries still being written.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FillDirectAPI(Table);
  });
  auto Restore = ScopeExit([&] { SetDirectAPIFiller(Old); });
  TDirectAPI Table{nullptr};
  sword Created[2] = {-9, -9};
  std::vector<std::thread> Threads;
  for (int I = 0; I < 2; ++I)
    Threads.emplace_back([&, I] {
      Table.Init();
      OCIEnv* Env = nullptr;
      Created[I] = Table.OCIEnvCreate(&Env, OCI_THREADED | OCI_OBJECT | OCI_EVENTS, nullptr,
                                      nullptr, nullptr, nullptr, 0, nullptr);
      if (Created[I] == 0)
        Table.OCIHandleFree(Env, OCI_HTYPE_ENV);
    });
  for (auto& T : Threads)
    T.join();
  EXPECT_EQ(Fills.load(), 1);
  EXPECT_EQ(Created[0], 0);
  EXPECT_EQ(Created[1], 0);
  Table.Release(); // a released table is filled anew
  Table.Init();
  EXPECT_EQ(Fills.load(), 2);
}

// The rows of RETURNING ... INTO as an out-bind callback receives them:
// iteration, row index and text.
struct TReturned {
  std::vector<std::string> Rows;
  char Buf[32];
  ub4 Len = 0;
  sb2 Ind = 0;
  void Take() {
    if (Len > 0)
      Rows.back().append(Buf, Len);
    Len = 0;
  }
};

sb4 RENOVO_OCI_CALL TakeReturnedRow(void* Ctx, OCIBind*, ub4 Iter, ub4 Index, void** Buf, ub4** Len,
                                    ub1* Piece, void** Ind, ub2** Code) {
  auto* R = static_cast<TReturned*>(Ctx);
  R->Take();
  if (*Piece == OCI_ONE_PIECE || *Piece == OCI_FIRST_PIECE)
    R->Rows.push_back(std::to_string(Iter) + "." + std::to_string(Index) + ":");
  R->Len = sizeof R->Buf;
  *Buf = R->Buf;
  *Len = &R->Len;
  *Ind = &R->Ind;
  *Code = nullptr;
  return OCI_CONTINUE;
}

// DML RETURNING INTO: the targets send nothing; several rows of one
// execution reach the out-bind callback by row index, a plain buffer takes
// one row (more is refused), and time stamps and intervals travel through
// their descriptors both ways.
TEST_F(DirectOCITest, DmlReturningIntoCallbacksBuffersAndDescriptors) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE rt (id NUMBER, name VARCHAR2(10), at TIMESTAMP, "
                               "span INTERVAL YEAR TO MONTH)")),
            0)
      << LastText;
  ASSERT_EQ(Raised(RunInternal("INSERT INTO rt (id, name) VALUES (1, 'a')")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("INSERT INTO rt (id, name) VALUES (2, 'b')")), 0) << LastText;
  auto* E = static_cast<OCIError*>(Err);
  TOCIHandle Upd(API, OCI_HTYPE_STMT);
  const char* Sql = "UPDATE rt SET name = name || '!' RETURNING name INTO :n";
  ASSERT_EQ(Raised(Prepare(Upd, Sql)), 0) << LastText;
  OCIBind* B = nullptr;
  TReturned Got;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Upd), &B, E, T(":n"), 2, nullptr, 10, SQLT_CHR,
                              nullptr, nullptr, nullptr, 0, nullptr, OCI_DATA_AT_EXEC),
            0);
  ASSERT_EQ(API.OCIBindDynamic(B, E, nullptr, nullptr, &Got, &TakeReturnedRow), 0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Upd, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  Got.Take();
  EXPECT_EQ(Got.Rows, (std::vector<std::string>{"0.0:a!", "0.1:b!"}));

  // Two rows into one buffer: refused, the buffer untouched.
  char One[11] = "untouched";
  ASSERT_EQ(Raised(Prepare(Upd, Sql)), 0) << LastText;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Upd), &B, E, T(":n"), 2, One, sizeof One,
                              SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  EXPECT_EQ(Raised(API.OCIStmtExecute(Svc, Upd, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 24369);
  EXPECT_STREQ(One, "untouched");
  EXPECT_EQ(Upd.Free(), 0);

  // A time stamp and an interval in, the same back through RETURNING.
  TOCIHandle At(API, OCI_DTYPE_TIMESTAMP), AtBack(API, OCI_DTYPE_TIMESTAMP);
  TOCIHandle Span(API, OCI_DTYPE_INTERVAL_YM), SpanBack(API, OCI_DTYPE_INTERVAL_YM);
  ASSERT_EQ(At.Alloc(Env), 0);
  ASSERT_EQ(AtBack.Alloc(Env), 0);
  ASSERT_EQ(Span.Alloc(Env), 0);
  ASSERT_EQ(SpanBack.Alloc(Env), 0);
  ASSERT_EQ(API.OCIDateTimeConstruct(Env, E, static_cast<OCIDateTime*>(At.Get()), 2024, 2, 29, 23,
                                     58, 57, 123456000, nullptr, 0),
            0);
  ASSERT_EQ(API.OCIIntervalSetYearMonth(Env, E, -2, -5, static_cast<OCIInterval*>(Span.Get())), 0);
  TOCIHandle Ins(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Ins, "INSERT INTO rt (id, at, span) VALUES (3, :at, :span) "
                                "RETURNING at, span INTO :at2, :span2")),
            0)
      << LastText;
  OCIBind* Binds[4] = {};
  const struct {
    const char* Name;
    void** Cell;
    ub2 Type;
  } Cells[] = {{":at", At.Slot(), SQLT_TIMESTAMP},
               {":span", Span.Slot(), SQLT_INTERVAL_YM},
               {":at2", AtBack.Slot(), SQLT_TIMESTAMP},
               {":span2", SpanBack.Slot(), SQLT_INTERVAL_YM}};
  sb2 Inds[4] = {0, 0, -1, -1};
  for (int K = 0; K < 4; ++K)
    ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &Binds[K], E, T(Cells[K].Name),
                                static_cast<sb4>(strlen(Cells[K].Name)), Cells[K].Cell,
                                sizeof(void*), Cells[K].Type, &Inds[K], nullptr, nullptr, 0,
                                nullptr, OCI_DEFAULT),
              0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_EQ(Inds[2], 0);
  EXPECT_EQ(Inds[3], 0);
  sword Compared = 0;
  ASSERT_EQ(API.OCIDateTimeCompare(Env, E, static_cast<OCIDateTime*>(At.Get()),
                                   static_cast<OCIDateTime*>(AtBack.Get()), &Compared),
            0);
  EXPECT_EQ(Compared, 0);
  sb4 Years = 0, Months = 0;
  ASSERT_EQ(API.OCIIntervalGetYearMonth(Env, E, &Years, &Months,
                                        static_cast<OCIInterval*>(SpanBack.Get())),
            0);
  EXPECT_EQ(Years, -2);
  EXPECT_EQ(Months, -5);
  EXPECT_EQ(Ins.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE rt")), 0) << LastText;
  Disconnect();
}

// A ROWID descriptor bound: the row's address goes in (a row found by it)
// and comes back through a block and from a ROWID column.
TEST_F(DirectOCITest, RowidDescriptorsBindBothWays) {
  ASSERT_EQ(Raised(Connect(Address(), "scott", "tiger")), 0) << LastText;
  ASSERT_EQ(Raised(RunInternal("CREATE TABLE rr (id NUMBER, name VARCHAR2(10))")), 0) << LastText;
  auto* E = static_cast<OCIError*>(Err);
  TOCIHandle Ins(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Ins, "INSERT INTO rr VALUES (7, 'seven')")), 0) << LastText;
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Ins, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  TOCIHandle Id(API, OCI_DTYPE_ROWID), Back(API, OCI_DTYPE_ROWID), Column(API, OCI_DTYPE_ROWID);
  ASSERT_EQ(Id.Alloc(Env), 0);
  ASSERT_EQ(Back.Alloc(Env), 0);
  ASSERT_EQ(Column.Alloc(Env), 0);
  ASSERT_EQ(API.OCIAttrGet1(Ins, OCI_HTYPE_STMT, Id, nullptr, OCI_ATTR_ROWID, E), 0);
  auto Text = [&](TOCIHandle& D) {
    OraText Buf[32];
    ub2 Len = sizeof Buf;
    EXPECT_EQ(API.OCIRowidToChar(static_cast<OCIRowid*>(D.Get()), Buf, &Len, E), 0);
    return std::string(reinterpret_cast<char*>(Buf), Len);
  };
  const std::string Sent = Text(Id);
  ASSERT_EQ(Sent.size(), 18u);

  TOCIHandle Blk(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Raised(Prepare(Blk, "BEGIN SELECT name INTO :n FROM rr WHERE ROWID = :i; :o := :i; "
                                "SELECT ROWID INTO :c FROM rr WHERE id = 7; END;")),
            0)
      << LastText;
  OCIBind* B[4] = {};
  char Name[11] = {};
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Blk), &B[0], E, T(":n"), 2, Name, sizeof Name,
                              SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  const struct {
    const char* Name;
    void** Cell;
  } Cells[] = {{":i", Id.Slot()}, {":o", Back.Slot()}, {":c", Column.Slot()}};
  for (int K = 0; K < 3; ++K)
    ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Blk), &B[K + 1], E, T(Cells[K].Name), 2,
                                Cells[K].Cell, sizeof(void*), SQLT_RDD, nullptr, nullptr, nullptr,
                                0, nullptr, OCI_DEFAULT),
              0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Blk, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  EXPECT_STREQ(Name, "seven");
  EXPECT_EQ(Text(Back), Sent);
  EXPECT_EQ(Text(Column), Sent);
  EXPECT_EQ(Blk.Free(), 0);
  EXPECT_EQ(Ins.Free(), 0);
  ASSERT_EQ(Raised(RunInternal("DROP TABLE rr")), 0) << LastText;
  Disconnect();
}

} // namespace
} // namespace renovo
