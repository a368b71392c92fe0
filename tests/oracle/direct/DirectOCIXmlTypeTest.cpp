// Tests of XMLType values in the Direct call table against the in-process
// test server: the SYS.XMLTYPE type descriptor, XMLType columns fetched into
// instances and read back through the stream entries, and the refusals.
#include "oracle/client/OraErrorUni.h"
#include "oracle/direct/DirectOCI.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {
namespace {

static const char* const Script = R"(
sql CREATE TYPE tag AS OBJECT (label VARCHAR2(10))
sql CREATE TABLE docs (id NUMBER, doc XMLTYPE)
sql CREATE TABLE tags (id NUMBER, t tag)
)";

const OraText* T(const std::string& S) {
  return reinterpret_cast<const OraText*>(S.c_str());
}

// A document of about Size bytes whose neighbouring characters differ.
std::string Document(size_t Size) {
  std::string D = "<doc>";
  while (D.size() + 6 < Size)
    D += static_cast<char>('a' + D.size() % 26);
  return D + "</doc>";
}

class DirectOCIXmlTypeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir();
    Server = StartScottServer(*Dir, Script);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
  }

  void SetUp() override {
    API.Init();
    ASSERT_EQ(API.OCIEnvCreate(&Env, 2, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Err, OCI_HTYPE_ERROR, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Svc, OCI_HTYPE_SVCCTX, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Srv, OCI_HTYPE_SERVER, 0, nullptr), 0);
    ASSERT_EQ(API.OCIHandleAlloc(Env, &Ses, OCI_HTYPE_SESSION, 0, nullptr), 0);
    ASSERT_EQ(API.OCIDescriptorAlloc(Env, &Stream, 74, 0, nullptr), 0);
    const std::string Address = "127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1";
    ASSERT_EQ(API.OCIServerAttach(Srv, Err, T(Address), static_cast<sb4>(Address.size()), 0), 0);
    ASSERT_EQ(API.OCIAttrSet1(Svc, 3, Srv, 0, 6, Err), 0);
    ASSERT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>("scott"), 5, 22, Err), 0);
    ASSERT_EQ(API.OCIAttrSet1(Ses, 9, const_cast<char*>("tiger"), 5, 23, Err), 0);
    ASSERT_EQ(API.OCISessionBegin(Svc, Err, Ses, 1, 0), 0);
    ASSERT_EQ(API.OCIAttrSet1(Svc, 3, Ses, 0, 7, Err), 0);
  }
  void TearDown() override {
    for (void* S : Stmts)
      API.OCIHandleFree(S, OCI_HTYPE_STMT);
    EXPECT_EQ(API.OCIDescriptorFree(Stream, 74), 0);
    EXPECT_EQ(API.OCISessionEnd(Svc, Err, Ses, 0), 0);
    EXPECT_EQ(API.OCIServerDetach(Srv, Err, 0), 0);
    EXPECT_EQ(API.OCIHandleFree(Svc, 3), 0);
    EXPECT_EQ(API.OCIHandleFree(Ses, 9), 0);
    EXPECT_EQ(API.OCIHandleFree(Srv, 8), 0);
    EXPECT_EQ(API.OCIHandleFree(Err, 2), 0);
    EXPECT_EQ(API.OCIHandleFree(Env, 1), 0);
  }

  OCIError* E() { return static_cast<OCIError*>(Err); }
  OCIEnv* En() { return static_cast<OCIEnv*>(Env); }
  OCISvcCtx* Sv() { return static_cast<OCISvcCtx*>(Svc); }

  // The ORA number of a failed call (0 for success) and its text in Text.
  int Code(sword Status) {
    if (Status == 0)
      return 0;
    sb4 Number = 0;
    OraText Buf[512] = {};
    API.OCIErrorGet(Err, 1, nullptr, &Number, Buf, sizeof Buf, OCI_HTYPE_ERROR);
    Text = reinterpret_cast<const char*>(Buf);
    return Number;
  }
  OCIType* Type(const char* Schema, const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), Schema ? T(Schema) : nullptr,
                                     Schema ? static_cast<ub4>(std::strlen(Schema)) : 0, T(Name),
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0, 10, 0, &Tdo)),
              0)
        << Text;
    return Tdo;
  }
  // A prepared statement (kept until the test ends), executed with Iters.
  OCIStmt* Run(const std::string& Sql, ub4 Iters = 1) {
    void* S = nullptr;
    EXPECT_EQ(API.OCIHandleAlloc(Env, &S, OCI_HTYPE_STMT, 0, nullptr), 0);
    Stmts.push_back(S);
    auto* St = static_cast<OCIStmt*>(S);
    EXPECT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql), static_cast<ub4>(Sql.size()), 1, 0)),
              0)
        << Text;
    EXPECT_EQ(Code(API.OCIStmtExecute(Sv(), St, E(), Iters, 0, nullptr, nullptr, 0)), 0)
        << Sql.substr(0, 200) << ": " << Text;
    return St;
  }
  // The document of an instance through the stream entries, in pieces.
  std::string ReadAll(void* Doc) {
    std::string Out;
    EXPECT_EQ(Code(API.OCIPStreamFromXMLType(E(), Stream, static_cast<OCIPStream**>(Doc), 0)), 0)
        << Text;
    std::string Buf(65514, '\0');
    for (sb8 Len = 1; Len > 0;) {
      Len = static_cast<sb8>(Buf.size());
      EXPECT_EQ(Code(API.OCIPStreamRead(E(), Stream, Buf.data(), &Len, 0)), 0) << Text;
      Out.append(Buf.data(), static_cast<size_t>(Len));
    }
    EXPECT_EQ(API.OCIPStreamClose(E(), Stream), 0);
    return Out;
  }

  TDirectAPI API{nullptr};
  void *Env = nullptr, *Err = nullptr, *Svc = nullptr, *Srv = nullptr, *Ses = nullptr;
  void* Stream = nullptr;
  std::vector<void*> Stmts;
  std::string Text;
  static TTempDir* Dir;
  static TTestServer* Server;
};

TTempDir* DirectOCIXmlTypeTest::Dir = nullptr;
TTestServer* DirectOCIXmlTypeTest::Server = nullptr;

// SYS.XMLTYPE under its names is one opaque type without attributes, and it
// makes XMLType instances.
TEST_F(DirectOCIXmlTypeTest, TypeByNameGivesTheOpaqueXmlType) {
  OCIType* Sys = Type("SYS", "XMLTYPE");
  ASSERT_NE(Sys, nullptr);
  EXPECT_EQ(Type("PUBLIC", "XMLTYPE"), Sys);
  EXPECT_EQ(Type(nullptr, "XMLTYPE"), Sys);

  const std::string Name = "SYS.XMLTYPE";
  void* Dsc = nullptr;
  ASSERT_EQ(API.OCIHandleAlloc(Env, &Dsc, OCI_HTYPE_DESCRIBE, 0, nullptr), 0);
  auto FreeDsc = ScopeExit([&] { API.OCIHandleFree(Dsc, OCI_HTYPE_DESCRIBE); });
  for (int ByPointer = 0; ByPointer < 2; ++ByPointer) {
    SCOPED_TRACE(ByPointer);
    void* Object = ByPointer ? static_cast<void*>(Sys) : const_cast<char*>(Name.c_str());
    ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), Object, ByPointer ? 0 : 11, ByPointer ? 3 : 1, 0,
                                      6, static_cast<OCIDescribe*>(Dsc))),
              0)
        << Text;
    void* P = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, 124, Err), 0);
    ub2 TypeCode = 0, Count = 9;
    ub1 Final = 0;
    char *TypeName = nullptr, *Schema = nullptr;
    ub4 NameSize = 0, SchemaSize = 0;
    ASSERT_EQ(API.OCIAttrGet1(P, 53, &TypeCode, nullptr, 216, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, 53, &Count, nullptr, 228, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, 53, &Final, nullptr, 279, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, 53, &TypeName, &NameSize, 4, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, 53, &Schema, &SchemaSize, 9, Err), 0);
    EXPECT_EQ(TypeCode, 58);
    EXPECT_EQ(Count, 0);
    EXPECT_EQ(Final, 1);
    EXPECT_EQ(std::string(Schema, SchemaSize) + "." + std::string(TypeName, NameSize), Name);
  }

  void* Doc = nullptr;
  ASSERT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), 58, Sys, nullptr, 10, 1, &Doc)), 0) << Text;
  EXPECT_EQ(ReadAll(Doc), "");
  EXPECT_EQ(API.OCIObjectFree(En(), E(), Doc, 0), 0);
}

// Documents stored by the constructors come back byte for byte through the
// define's instance: short ones and one over 32 KB sent as text, a long one
// sent as a CLOB, non-ASCII text, and a null value. The define fills the
// instance it made for the first row on every later one.
TEST_F(DirectOCIXmlTypeTest, ColumnsFetchIntoInstances) {
  struct Case {
    const char* Insert; // the constructor's argument
    std::string Doc;    // empty: NULL
  } Cases[] = {
      {"XMLTYPE('%s')", "<a/>"},
      {"XMLTYPE(TO_CLOB('%s'))", "<r><v>1</v><v>gr\xC3\xBC\xC3\x9F"
                                 "e</v></r>"},
      {"XMLTYPE('%s')", Document(40000)},
      {"XMLTYPE(TO_CLOB('%s'))", Document(100000)},
      {"NULL", ""},
      {"XMLTYPE('%s')", "<caf\xC3\xA9>\xE2\x82\xAC</caf\xC3\xA9>"},
  };
  Run("DELETE FROM docs");
  for (size_t I = 0; I < std::size(Cases); ++I) {
    std::string Value = Cases[I].Insert;
    const size_t At = Value.find("%s");
    if (At != std::string::npos)
      Value.replace(At, 2, Cases[I].Doc);
    Run("INSERT INTO docs VALUES (" + std::to_string(I) + ", " + Value + ")");
  }
  OCIStmt* St = Run("SELECT doc FROM docs ORDER BY id", 0);
  // The column describes as the named type SYS.XMLTYPE.
  void* Param = nullptr;
  ASSERT_EQ(API.OCIParamGet(St, OCI_HTYPE_STMT, E(), &Param, 1), 0);
  ub2 DataType = 0;
  char *TypeName = nullptr, *Schema = nullptr;
  ub4 NameSize = 0, SchemaSize = 0;
  ASSERT_EQ(API.OCIAttrGet1(Param, 53, &DataType, nullptr, 2, Err), 0);
  ASSERT_EQ(API.OCIAttrGet1(Param, 53, &TypeName, &NameSize, 8, Err), 0);
  ASSERT_EQ(API.OCIAttrGet1(Param, 53, &Schema, &SchemaSize, 9, Err), 0);
  EXPECT_EQ(DataType, 108);
  EXPECT_EQ(std::string(Schema, SchemaSize) + "." + std::string(TypeName, NameSize), "SYS.XMLTYPE");
  API.OCIDescriptorFree(Param, 53);

  void *Doc = nullptr, *DocInd = nullptr;
  auto FreeDoc = ScopeExit([&] { API.OCIObjectFree(En(), E(), Doc, 0); });
  sb2 Ind = 5;
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, 108, &Ind, nullptr, nullptr, 0), 0);
  ASSERT_EQ(
      Code(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, &DocInd, nullptr)), 0)
      << Text;
  void* First = nullptr;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Doc.substr(0, 40));
    ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, 0, 0)), 0) << Text;
    ASSERT_NE(Doc, nullptr);
    if (!First)
      First = Doc;
    EXPECT_EQ(Doc, First);
    const sb2 Want = C.Doc.empty() ? -1 : 0;
    EXPECT_EQ(Ind, Want);
    ASSERT_NE(DocInd, nullptr);
    EXPECT_EQ(*static_cast<sb2*>(DocInd), Want);
    void* ObjInd = nullptr;
    ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Doc, &ObjInd), 0);
    EXPECT_EQ(*static_cast<sb2*>(ObjInd), Want);
    const std::string Got = ReadAll(Doc);
    EXPECT_EQ(Got.size(), C.Doc.size());
    EXPECT_TRUE(Got == C.Doc);
  }
  EXPECT_EQ(API.OCIStmtFetch(St, E(), 1, 0, 0), OCI_NO_DATA);
}

// A value that is no XMLType image fails the fetch and leaves the instance
// with the document it had; a column and a descriptor that do not match are
// refused both ways, and the server refuses text that is no document.
TEST_F(DirectOCIXmlTypeTest, RefusesWhatIsNoXmlTypeValue) {
  Run("DELETE FROM docs");
  Run("INSERT INTO docs VALUES (1, XMLTYPE('<kept/>'))");
  // Bytes stored in the column go out as the image they claim to be.
  const char* const Bad[] = {"8401FE0000000B01000000", "8401FE0000000C0100000008",
                             "9401FE000000090100"};
  for (size_t I = 0; I < std::size(Bad); ++I)
    Run("INSERT INTO docs VALUES (" + std::to_string(I + 2) + ", HEXTORAW('" + Bad[I] + "'))");
  OCIStmt* St = Run("SELECT doc FROM docs ORDER BY id", 0);
  void* Doc = nullptr;
  auto FreeDoc = ScopeExit([&] { API.OCIObjectFree(En(), E(), Doc, 0); });
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, 108, nullptr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, 0, 0)), 0) << Text;
  for (const char* B : Bad) {
    SCOPED_TRACE(B);
    EXPECT_EQ(Code(API.OCIStmtFetch(St, E(), 1, 0, 0)), 3115);
    EXPECT_EQ(ReadAll(Doc), "<kept/>");
  }

  // An object type's descriptor on an XMLType column, the XMLType descriptor
  // on an object column.
  Run("DELETE FROM tags");
  Run("INSERT INTO tags VALUES (1, tag('a'))");
  struct Mismatch {
    const char* Sql;
    OCIType* Tdo;
  } Mismatches[] = {{"SELECT doc FROM docs", Type(nullptr, "TAG")},
                    {"SELECT t FROM tags", Type("SYS", "XMLTYPE")}};
  for (const Mismatch& M : Mismatches) {
    SCOPED_TRACE(M.Sql);
    OCIStmt* S = Run(M.Sql, 0);
    void* Inst = nullptr;
    OCIDefine* Def = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(S, &Def, E(), 1, nullptr, 0, 108, nullptr, nullptr, nullptr, 0),
              0);
    ASSERT_EQ(API.OCIDefineObject(Def, E(), M.Tdo, &Inst, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Code(API.OCIStmtFetch(S, E(), 1, 0, 0)), 932);
    EXPECT_NE(Text.find("XMLTYPE"), std::string::npos) << Text;
    EXPECT_EQ(Inst, nullptr);
  }

  void* S = nullptr;
  ASSERT_EQ(API.OCIHandleAlloc(Env, &S, OCI_HTYPE_STMT, 0, nullptr), 0);
  Stmts.push_back(S);
  const std::string Sql = "INSERT INTO docs VALUES (9, XMLTYPE('no document'))";
  ASSERT_EQ(API.OCIStmtPrepare3(Sv(), static_cast<OCIStmt*>(S), E(), T(Sql),
                                static_cast<ub4>(Sql.size()), 1, 0),
            0);
  EXPECT_EQ(
      Code(API.OCIStmtExecute(Sv(), static_cast<OCIStmt*>(S), E(), 1, 0, nullptr, nullptr, 0)),
      31011);
}

} // namespace
} // namespace renovo
