// Tests of the Direct call table's BFILE entries against the in-process test
// server: names set and read back on a file locator, and the file's
// existence, open state and contents asked over the wire.
#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectOCI.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

// 100 000 bytes in which neighbours differ, as the file a BFILE names.
std::string FileBytes() {
  std::string B(100000, '\0');
  for (size_t I = 0; I < B.size(); ++I)
    B[I] = static_cast<char>((static_cast<uint32_t>(I) * 2654435761u) >> 24);
  return B;
}

class DirectOCIFilesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    WriteFileBytes(Dir->File(u"app.bin"), FileBytes());
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = Dir->NativePath() + "/db.sqlite";
    Cfg.Directories = {{"APPDIR", Dir->NativePath()}};
    Server = new TTestServer(Cfg);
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
    ASSERT_EQ(AllocEach(Env, Err, File), OCI_SUCCESS);
  }
  void TearDown() override {
    EXPECT_EQ(File.Free(), 0);
    if (Svc) {
      EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, OCI_DEFAULT), 0);
      EXPECT_EQ(API.OCIServerDetach(Srv, Err, OCI_DEFAULT), 0);
    }
    EXPECT_EQ(FreeEach(Svc, Ses, Srv, Err, Env), OCI_SUCCESS);
  }

  void Connect() { LogOnAsScott(API, Env, Err, Server->Port(), Svc, Srv, Ses); }

  // The number of the error the status raises through the client
  // interface's check; 0 when none.
  int Raised(sword Status) {
    try {
      API.Check(Status, false, E());
    } catch (const EOraError& X) {
      LastText = StringToUtf8(X.Message());
      return X.ErrorCode();
    }
    return 0;
  }
  sword SetName(const std::string& DirAlias, const std::string& Name) {
    return API.OCILobFileSetName(static_cast<OCIEnv*>(Env), E(), File.Slot(), T(DirAlias),
                                 static_cast<ub2>(DirAlias.size()), T(Name),
                                 static_cast<ub2>(Name.size()));
  }
  // Stmt allocated, prepared with Sql and executed (Iters 1, or 0 for a
  // query): the error number of the first step that failed (the allocation's
  // status when that failed), which callers ASSERT.
  int Execute(TOCIHandle& Stmt, const std::string& Sql, ub4 Iters = 1) {
    if (const sword R = Stmt.Alloc(Env))
      return R;
    if (const int R = Raised(API.OCIStmtPrepare3(
            Svc, Stmt, Err, T(Sql), static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT)))
      return R;
    return Raised(API.OCIStmtExecute(Svc, Stmt, Err, Iters, 0, nullptr, nullptr, OCI_DEFAULT));
  }
  OCIError* E() { return static_cast<OCIError*>(Err); }
  OCISvcCtx* Sv() { return static_cast<OCISvcCtx*>(Svc); }
  OCILobLocator* F() { return static_cast<OCILobLocator*>(File); }

  TDirectAPI API{nullptr};
  TOCIHandle Env{API, OCI_HTYPE_ENV}, Err{API, OCI_HTYPE_ERROR}, File{API, OCI_DTYPE_FILE};
  TOCIHandle Svc{API, OCI_HTYPE_SVCCTX}, Srv{API, OCI_HTYPE_SERVER}, Ses{API, OCI_HTYPE_SESSION};
  std::string LastText;
  static TTempDir* Dir;
  static TTestServer* Server;
};

TTempDir* DirectOCIFilesTest::Dir = nullptr;
TTestServer* DirectOCIFilesTest::Server = nullptr;

TEST_F(DirectOCIFilesTest, NamesSetOnALocatorReadBack) {
  oraboolean Init = 9;
  ASSERT_EQ(API.OCILobLocatorIsInit(static_cast<OCIEnv*>(Env), E(), F(), &Init), 0);
  EXPECT_EQ(Init, 0);
  OraText DirBuf[255], NameBuf[255];
  ub2 DirLen = sizeof DirBuf, NameLen = sizeof NameBuf;
  EXPECT_EQ(Raised(API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), DirBuf, &DirLen,
                                         NameBuf, &NameLen)),
            22275);

  struct Case {
    std::string Dir, Name;
  };
  const Case Cases[] = {{"APPDIR", "app.bin"},
                        {"D", ""},
                        {std::string(128, 'A'), std::string(255, 'n')},
                        {"APPDIR", "a much longer name.tar.gz"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(Raised(SetName(C.Dir, C.Name)), 0) << LastText;
    ASSERT_EQ(API.OCILobLocatorIsInit(static_cast<OCIEnv*>(Env), E(), F(), &Init), 0);
    EXPECT_EQ(Init, 1);
    DirLen = sizeof DirBuf;
    NameLen = sizeof NameBuf;
    ASSERT_EQ(API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), DirBuf, &DirLen, NameBuf,
                                    &NameLen),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(DirBuf), DirLen), C.Dir);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(NameBuf), NameLen), C.Name);
    // Only the name asked for.
    NameLen = sizeof NameBuf;
    ASSERT_EQ(API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), nullptr, nullptr, NameBuf,
                                    &NameLen),
              0);
    EXPECT_EQ(NameLen, C.Name.size());
  }

  // Names too long for a locator, and a buffer too small for the name, are
  // refused; the locator keeps its last names.
  EXPECT_EQ(Raised(SetName(std::string(129, 'A'), "x")), 22298);
  EXPECT_EQ(Raised(SetName("APPDIR", std::string(256, 'x'))), 22298);
  NameLen = 3;
  EXPECT_EQ(Raised(API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), nullptr, nullptr,
                                         NameBuf, &NameLen)),
            22298);
  DirLen = sizeof DirBuf;
  ASSERT_EQ(
      API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), DirBuf, &DirLen, nullptr, nullptr),
      0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(DirBuf), DirLen), "APPDIR");

  // A BLOB locator is no file locator.
  TOCIHandle Lob(API, OCI_DTYPE_LOB);
  ASSERT_EQ(Lob.Alloc(Env), OCI_SUCCESS);
  auto* LobL = static_cast<OCILobLocator*>(Lob);
  EXPECT_EQ(API.OCILobFileSetName(static_cast<OCIEnv*>(Env), E(), &LobL, T(std::string("D")), 1,
                                  T(std::string("f")), 1),
            OCI_INVALID_HANDLE);
}

TEST_F(DirectOCIFilesTest, AFileIsOpenedReadAndClosedOverTheWire) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_EQ(Raised(SetName("APPDIR", "app.bin")), 0);
  oraboolean Flag = 9;
  ASSERT_EQ(Raised(API.OCILobFileExists(Sv(), E(), F(), &Flag)), 0) << LastText;
  EXPECT_EQ(Flag, 1);
  ASSERT_EQ(Raised(API.OCILobFileIsOpen(Sv(), E(), F(), &Flag)), 0) << LastText;
  EXPECT_EQ(Flag, 0);
  ub4 Length = 0;
  ASSERT_EQ(Raised(API.OCILobGetLength(Sv(), E(), F(), &Length)), 0) << LastText;
  EXPECT_EQ(Length, FileBytes().size());

  // Reading needs the file open, and it opens read-only only.
  char Buf[30000];
  ub4 Amount = 0;
  EXPECT_EQ(
      Raised(API.OCILobRead(Sv(), E(), F(), &Amount, 1, Buf, sizeof Buf, nullptr, nullptr, 0, 0)),
      22289);
  EXPECT_EQ(Raised(API.OCILobFileOpen(Sv(), E(), F(), OCI_LOB_READWRITE)), 24801);
  ASSERT_EQ(Raised(API.OCILobFileOpen(Sv(), E(), F(), OCI_FILE_READONLY)), 0) << LastText;
  ASSERT_EQ(Raised(API.OCILobFileIsOpen(Sv(), E(), F(), &Flag)), 0);
  EXPECT_EQ(Flag, 1);

  // The polling read: 99 while more follows, 0 with the last piece.
  std::string Got;
  sword Status = OCI_NEED_DATA;
  Amount = 0;
  while (Status == OCI_NEED_DATA) {
    Status = API.OCILobRead(Sv(), E(), F(), &Amount, 1, Buf, sizeof Buf, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(Status == OCI_NEED_DATA || Status == OCI_SUCCESS) << Raised(Status) << LastText;
    Got.append(Buf, Amount);
  }
  EXPECT_TRUE(Got == FileBytes());

  ASSERT_EQ(Raised(API.OCILobFileClose(Sv(), E(), F())), 0) << LastText;
  ASSERT_EQ(Raised(API.OCILobFileIsOpen(Sv(), E(), F(), &Flag)), 0);
  EXPECT_EQ(Flag, 0);
}

TEST_F(DirectOCIFilesTest, MissingFilesAndDirectoriesAnswerAsTheServerDoes) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  oraboolean Flag = 9;
  ASSERT_EQ(Raised(SetName("APPDIR", "absent.bin")), 0);
  ASSERT_EQ(Raised(API.OCILobFileExists(Sv(), E(), F(), &Flag)), 0) << LastText;
  EXPECT_EQ(Flag, 0);
  EXPECT_EQ(Raised(API.OCILobFileOpen(Sv(), E(), F(), OCI_FILE_READONLY)), 22288);
  // An unknown directory and a name that leaves the folder are no file of
  // a directory: the error callers read as "does not exist".
  for (const auto& [DirAlias, Name] :
       {std::pair<std::string, std::string>{"NODIR", "app.bin"}, {"APPDIR", "../app.bin"}}) {
    SCOPED_TRACE(DirAlias + "/" + Name);
    ASSERT_EQ(Raised(SetName(DirAlias, Name)), 0);
    EXPECT_EQ(Raised(API.OCILobFileExists(Sv(), E(), F(), &Flag)), 22285);
  }
  // The session goes on after the errors.
  ASSERT_EQ(Raised(SetName("APPDIR", "app.bin")), 0);
  ASSERT_EQ(Raised(API.OCILobFileExists(Sv(), E(), F(), &Flag)), 0) << LastText;
  EXPECT_EQ(Flag, 1);
}

TEST_F(DirectOCIFilesTest, ABfileColumnFetchesIntoAFileLocatorAndTakesABoundOne) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  for (const char* Sql : {"CREATE TABLE apps (id NUMBER, image BFILE)",
                          "INSERT INTO apps VALUES (1, BFILENAME('APPDIR', 'app.bin'))",
                          "INSERT INTO apps VALUES (2, NULL)"}) {
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Execute(Stmt, Sql), 0) << LastText;
  }
  struct Case {
    std::string Sql;
    sb2 Ind;
  };
  const Case Cases[] = {{"SELECT image FROM apps WHERE id = 1", 0},
                        {"SELECT BFILENAME('APPDIR', 'app.bin') FROM dual", 0},
                        {"SELECT image FROM apps WHERE id = 2", -1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    TOCIHandle Query(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Execute(Query, C.Sql, 0), 0) << LastText;
    void* Parm = nullptr;
    ASSERT_EQ(API.OCIParamGet(Query, OCI_HTYPE_STMT, E(), &Parm, 1), 0);
    ub2 Dty = 0;
    EXPECT_EQ(API.OCIAttrGet1(Parm, OCI_DTYPE_PARAM, &Dty, nullptr, OCI_ATTR_DATA_TYPE, Err), 0);
    EXPECT_EQ(Dty, SQLT_BFILE);
    EXPECT_EQ(API.OCIDescriptorFree(Parm, OCI_DTYPE_PARAM), 0);
    OCIDefine* Def = nullptr;
    sb2 Ind = 9;
    ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Query), &Def, E(), 1, File.Slot(),
                                 sizeof(void*), SQLT_BFILE, &Ind, nullptr, nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(
        Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Query), E(), 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
        0)
        << LastText;
    EXPECT_EQ(Ind, C.Ind);
    if (C.Ind != 0)
      continue;
    OraText Name[255];
    ub2 NameLen = sizeof Name;
    ASSERT_EQ(API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), nullptr, nullptr, Name,
                                    &NameLen),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Name), NameLen), "app.bin");
    ASSERT_EQ(Raised(API.OCILobFileOpen(Sv(), E(), F(), OCI_FILE_READONLY)), 0) << LastText;
    char Buf[16];
    ub4 Amount = sizeof Buf;
    EXPECT_EQ(
        API.OCILobRead(Sv(), E(), F(), &Amount, 1001, Buf, sizeof Buf, nullptr, nullptr, 0, 0),
        OCI_SUCCESS);
    EXPECT_EQ(std::string(Buf, Amount), FileBytes().substr(1000, 16));
    ASSERT_EQ(Raised(API.OCILobFileClose(Sv(), E(), F())), 0) << LastText;
  }

  // A file locator bound into a row names the same file when fetched back.
  ASSERT_EQ(Raised(SetName("APPDIR", "other.bin")), 0);
  TOCIHandle Insert(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Insert.Alloc(Env), OCI_SUCCESS);
  const std::string Sql = "INSERT INTO apps VALUES (3, :f)";
  ASSERT_EQ(Raised(API.OCIStmtPrepare3(Svc, Insert, Err, T(Sql), static_cast<ub4>(Sql.size()),
                                       OCI_NTV_SYNTAX, OCI_DEFAULT)),
            0);
  OCIBind* Bind = nullptr;
  ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Insert), &Bind, E(), 1, File.Slot(),
                             sizeof(void*), SQLT_BFILE, nullptr, nullptr, nullptr, 0, nullptr,
                             OCI_DEFAULT),
            0);
  ASSERT_EQ(Raised(API.OCIStmtExecute(Svc, Insert, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << LastText;
  ASSERT_EQ(Raised(SetName("APPDIR", "app.bin")), 0);
  TOCIHandle Query(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Execute(Query, "SELECT image FROM apps WHERE id = 3", 0), 0) << LastText;
  OCIDefine* Def = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Query), &Def, E(), 1, File.Slot(),
                               sizeof(void*), SQLT_BFILE, nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(
      Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Query), E(), 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
      0)
      << LastText;
  OraText Name[255];
  ub2 NameLen = sizeof Name;
  ASSERT_EQ(
      API.OCILobFileGetName(static_cast<OCIEnv*>(Env), E(), F(), nullptr, nullptr, Name, &NameLen),
      0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Name), NameLen), "other.bin");
}

TEST_F(DirectOCIFilesTest, TheRowidOfTheLastRowChangedReadsAsText) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  {
    TOCIHandle Create(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Execute(Create, "CREATE TABLE marks (id NUMBER, note VARCHAR2(10))"), 0) << LastText;
  }
  TOCIHandle Rowid(API, OCI_DTYPE_ROWID);
  ASSERT_EQ(Rowid.Alloc(Env), OCI_SUCCESS);
  auto* R = static_cast<OCIRowid*>(Rowid);
  OraText Text[4000];
  ub2 Len = sizeof Text;
  EXPECT_EQ(Raised(API.OCIRowidToChar(R, Text, &Len, E())), 1410);

  std::string Inserted[2];
  for (int I = 0; I < 2; ++I) {
    TOCIHandle Stmt(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Execute(Stmt, "INSERT INTO marks VALUES (" + std::to_string(I) + ", 'n')"), 0)
        << LastText;
    ASSERT_EQ(API.OCIAttrGet1(Stmt, OCI_HTYPE_STMT, Rowid, nullptr, OCI_ATTR_ROWID, Err), 0);
    Len = sizeof Text;
    ASSERT_EQ(Raised(API.OCIRowidToChar(R, Text, &Len, E())), 0) << LastText;
    Inserted[I].assign(reinterpret_cast<char*>(Text), Len);
    EXPECT_EQ(Inserted[I].size(), 18u);
    // A buffer too small is refused and told the size needed.
    Len = 10;
    EXPECT_EQ(Raised(API.OCIRowidToChar(R, Text, &Len, E())), 1877);
    EXPECT_EQ(Len, 18);
  }
  EXPECT_NE(Inserted[0], Inserted[1]);

  // The text names the row: the query of that ROWID finds the second row.
  TOCIHandle Query(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Execute(Query, "SELECT id FROM marks WHERE ROWID = '" + Inserted[1] + "'", 0), 0)
      << LastText;
  int32_t Id = -1;
  OCIDefine* Def = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Query), &Def, E(), 1, &Id, sizeof Id, SQLT_INT,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(
      Raised(API.OCIStmtFetch(static_cast<OCIStmt*>(Query), E(), 1, OCI_FETCH_NEXT, OCI_DEFAULT)),
      0)
      << LastText;
  EXPECT_EQ(Id, 1);

  // An update that changes no row leaves no ROWID.
  TOCIHandle None(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Execute(None, "UPDATE marks SET note = 'x' WHERE id = 7"), 0) << LastText;
  EXPECT_EQ(API.OCIAttrGet1(None, OCI_HTYPE_STMT, Rowid, nullptr, OCI_ATTR_ROWID, Err),
            OCI_NO_DATA);
}

TEST_F(DirectOCIFilesTest, XmlDocumentsFromTextOrAClobStreamBackInPieces) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  auto* Envp = static_cast<OCIEnv*>(Env);
  TOCIHandle Stream(API, OCI_DTYPE_RESERVED_1);
  ASSERT_EQ(Stream.Alloc(Env), OCI_SUCCESS);
  // The document through the stream in pieces of Piece bytes; Reads counts
  // the reads, the last one giving 0 bytes.
  auto ReadAll = [&](void* Doc, sb8 Piece, int& Reads) {
    std::string Text;
    Reads = 0;
    EXPECT_EQ(
        Raised(API.OCIPStreamFromXMLType(E(), Stream, static_cast<OCIPStream**>(Doc), OCI_DEFAULT)),
        0);
    std::string Buf(static_cast<size_t>(Piece), '\0');
    for (sb8 Len = 1; Len > 0 && Reads < 100; ++Reads) {
      Len = Piece;
      EXPECT_EQ(Raised(API.OCIPStreamRead(E(), Stream, Buf.data(), &Len, OCI_DEFAULT)), 0)
          << LastText;
      Text.append(Buf.data(), static_cast<size_t>(Len));
    }
    EXPECT_EQ(API.OCIPStreamClose(E(), Stream), 0);
    return Text;
  };
  int Reads = 0;

  void* Empty = nullptr;
  ASSERT_EQ(
      Raised(API.OCIXMLTypeNew(Sv(), E(), OCI_DURATION_SESSION, nullptr, 0, nullptr, 0, &Empty)),
      0);
  EXPECT_EQ(ReadAll(Empty, 65514, Reads), "");
  EXPECT_EQ(Reads, 1);

  // 200 000 bytes of text: four pieces of up to 65514 bytes and an empty read.
  std::string Long = "<doc>";
  while (Long.size() < 200000 - 6)
    Long += static_cast<char>('a' + Long.size() % 26);
  Long += "</doc>";
  OCIString* Str = nullptr;
  ASSERT_EQ(API.OCIStringAssignText(Envp, E(), T(Long), static_cast<ub4>(Long.size()), &Str), 0);
  auto FreeStr = ScopeExit([&] { API.OCIStringResize(Envp, E(), 0, &Str); });
  void* FromText = nullptr;
  ASSERT_EQ(Raised(API.OCIXMLTypeCreateFromSrc(Sv(), E(), OCI_DURATION_SESSION,
                                               OCI_XMLTYPE_CREATE_OCISTRING, Str, 0, &FromText)),
            0)
      << LastText;
  EXPECT_TRUE(ReadAll(FromText, 65514, Reads) == Long);
  EXPECT_EQ(Reads, 5);

  // From a CLOB, and a null source that reads as no document.
  TOCIHandle Clob(API, OCI_DTYPE_LOB);
  ASSERT_EQ(Clob.Alloc(Env), OCI_SUCCESS);
  auto* ClobL = static_cast<OCILobLocator*>(Clob);
  ASSERT_EQ(Raised(API.OCILobCreateTemporary(Sv(), E(), ClobL, 0, 1, OCI_TEMP_CLOB, 0,
                                             OCI_DURATION_SESSION)),
            0)
      << LastText;
  const std::string Small = "<r><v>1</v></r>";
  ub4 Amount = static_cast<ub4>(Small.size());
  ASSERT_EQ(Raised(API.OCILobWrite(Sv(), E(), ClobL, &Amount, 1, const_cast<char*>(Small.data()),
                                   Amount, OCI_ONE_PIECE, nullptr, nullptr, 0, 1)),
            0)
      << LastText;
  void* FromClob = nullptr;
  ASSERT_EQ(Raised(API.OCIXMLTypeCreateFromSrc(Sv(), E(), OCI_DURATION_SESSION,
                                               OCI_XMLTYPE_CREATE_CLOB, ClobL, 0, &FromClob)),
            0)
      << LastText;
  EXPECT_EQ(ReadAll(FromClob, 4, Reads), Small);
  void* Null = nullptr;
  ASSERT_EQ(Raised(API.OCIXMLTypeCreateFromSrc(Sv(), E(), OCI_DURATION_SESSION,
                                               OCI_XMLTYPE_CREATE_OCISTRING, Str, -1, &Null)),
            0);
  EXPECT_EQ(ReadAll(Null, 100, Reads), "");
  // The object entries know an XMLType instance: its indicator and its release.
  void* Ind = nullptr;
  ASSERT_EQ(API.OCIObjectGetInd(Envp, E(), Null, &Ind), 0);
  EXPECT_EQ(*static_cast<sb2*>(Ind), -1);
  ASSERT_EQ(API.OCIObjectGetInd(Envp, E(), FromText, &Ind), 0);
  EXPECT_EQ(*static_cast<sb2*>(Ind), 0);
  EXPECT_EQ(API.OCIObjectFree(Envp, E(), FromText, OCI_DEFAULT), 0);
  EXPECT_EQ(API.OCILobFreeTemporary(Sv(), E(), ClobL), 0);

  // A source of another kind is refused; a closed stream is not read.
  void* Bad = nullptr;
  EXPECT_EQ(Raised(API.OCIXMLTypeCreateFromSrc(Sv(), E(), OCI_DURATION_SESSION,
                                               OCI_XMLTYPE_CREATE_BLOB, Str, 0, &Bad)),
            24801);
  sb8 Len = 10;
  char Buf[10];
  EXPECT_EQ(Raised(API.OCIPStreamRead(E(), Stream, Buf, &Len, OCI_DEFAULT)), 24801);
}

} // namespace
} // namespace renovo
