// Tests of XMLType values in the Direct call table against the in-process
// test server: the SYS.XMLTYPE type descriptor, XMLType columns fetched into
// instances and read back through the stream entries, and the refusals.
#include "rtl/ScopeExit.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

constexpr const char* XmlScript = R"(
sql CREATE TYPE tag AS OBJECT (label VARCHAR2(10))
sql CREATE TABLE docs (id NUMBER, doc XMLTYPE)
sql CREATE TABLE tags (id NUMBER, t tag)
)";

// A document of about Size bytes whose neighbouring characters differ.
std::string Document(size_t Size) {
  std::string D = "<doc>";
  while (D.size() + 6 < Size)
    D += static_cast<char>('a' + D.size() % 26);
  return D + "</doc>";
}

class DirectOCIXmlTypeTest : public TDirectObjectTest<DirectOCIXmlTypeTest> {
public:
  static constexpr const char* Script = XmlScript;

protected:
  void SetUp() override {
    TDirectObjectTest::SetUp();
    ASSERT_EQ(API.OCIDescriptorAlloc(Env, &Stream, 74, 0, nullptr), 0);
  }
  void TearDown() override {
    for (void* S : Stmts)
      API.OCIHandleFree(S, OCI_HTYPE_STMT);
    for (void* X : Docs)
      API.OCIObjectFree(En(), E(), X, 0);
    EXPECT_EQ(API.OCIDescriptorFree(Stream, 74), 0);
    TDirectObjectTest::TearDown();
  }

  using TDirectObjectTest::Type;
  OCIType* Type(const char* Schema, const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), Schema ? T(Schema) : nullptr,
                                     Schema ? static_cast<ub4>(std::strlen(Schema)) : 0, T(Name),
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0, 10, 0, &Tdo)),
              0)
        << Text;
    return Tdo;
  }
  // A prepared statement, freed with the test.
  OCIStmt* Prepare(const std::string& Sql) {
    void* S = nullptr;
    EXPECT_EQ(API.OCIHandleAlloc(Env, &S, OCI_HTYPE_STMT, 0, nullptr), 0);
    Stmts.push_back(S);
    auto* St = static_cast<OCIStmt*>(S);
    EXPECT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql.c_str()), static_cast<ub4>(Sql.size()),
                                       1, 0)),
              0)
        << Text;
    return St;
  }
  int Execute(OCIStmt* St, ub4 Iters = 1) {
    return Code(API.OCIStmtExecute(Sv(), St, E(), Iters, 0, nullptr, nullptr, 0));
  }
  // A statement prepared and executed with Iters.
  OCIStmt* Run(const std::string& Sql, ub4 Iters = 1) {
    OCIStmt* St = Prepare(Sql);
    EXPECT_EQ(Execute(St, Iters), 0) << Sql.substr(0, 200) << ": " << Text;
    return St;
  }
  // An XMLType instance of the document (null for nullptr), freed with the
  // test.
  void* Xml(const std::string* Doc) {
    void* X = nullptr;
    EXPECT_EQ(
        Code(API.OCIXMLTypeCreateFromSrc(Sv(), E(), 10, 1, Str(Doc ? *Doc : ""), Doc ? 0 : -1, &X)),
        0)
        << Text;
    Docs.push_back(X);
    return X;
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
  // The documents of "SELECT doc FROM docs ORDER BY id" read through one
  // define ("" for NULL).
  std::vector<std::string> SelectDocs() {
    OCIStmt* St = Run("SELECT doc FROM docs ORDER BY id", 0);
    void* Doc = nullptr;
    OCIDefine* D = nullptr;
    sb2 Ind = 0;
    EXPECT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, 108, &Ind, nullptr, nullptr, 0), 0);
    EXPECT_EQ(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, nullptr, nullptr),
              0);
    std::vector<std::string> Out;
    sword Status;
    while ((Status = API.OCIStmtFetch(St, E(), 1, 0, 0)) == OCI_SUCCESS)
      Out.push_back(Ind == 0 ? ReadAll(Doc) : "");
    EXPECT_EQ(Status, OCI_NO_DATA) << (Code(Status), Text);
    API.OCIObjectFree(En(), E(), Doc, 0);
    return Out;
  }

  void* Stream = nullptr;
  std::vector<void*> Stmts, Docs;
};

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
  const auto Column = ColumnType(St, 1);
  EXPECT_EQ(Column.DataType, 108);
  EXPECT_EQ(Column.Schema + "." + Column.Name, "SYS.XMLTYPE");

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

  EXPECT_EQ(Execute(Prepare("INSERT INTO docs VALUES (9, XMLTYPE('no document'))")), 31011);
}

// XMLType instances bound IN are stored as their documents (a null instance
// as NULL) and read back the same; an OUT bind fills an empty instance cell,
// as a block that makes the document from text or from a CLOB does.
TEST_F(DirectOCIXmlTypeTest, BindsInAndOut) {
  const std::string Values[] = {"<a/>", "<caf\xC3\xA9>\xE2\x82\xAC</caf\xC3\xA9>", Document(40000),
                                Document(100000)};
  Run("DELETE FROM docs");
  OCIType* Xt = Type("SYS", "XMLTYPE");
  for (int I = 0; I <= 4; ++I) {
    SCOPED_TRACE(I);
    OCIStmt* St = Prepare("INSERT INTO docs VALUES (" + std::to_string(I) + ", :d)");
    OCIBind* B = nullptr;
    ASSERT_EQ(API.OCIBindByName(St, &B, E(), T(":d"), 2, nullptr, 0, 108, nullptr, nullptr, nullptr,
                                0, nullptr, 0),
              0);
    void* Doc = Xml(I < 4 ? &Values[I] : nullptr);
    ASSERT_EQ(Code(API.OCIBindObject(B, E(), Xt, &Doc, nullptr, nullptr, nullptr)), 0) << Text;
    ASSERT_EQ(Execute(St), 0) << Text;
  }
  const std::vector<std::string> Got = SelectDocs();
  ASSERT_EQ(Got.size(), 5u);
  for (size_t I = 0; I < 4; ++I)
    EXPECT_TRUE(Got[I] == Values[I]) << I;
  EXPECT_EQ(Got[4], "");

  // The block makes the document from text (a 4000-byte one, the longest a
  // VARCHAR2 takes) or from a CLOB; the OUT cell starts empty with a null
  // indicator, as an XMLType value that has no instance yet binds it.
  const std::string Text4000 = Document(4000);
  void* Clob = nullptr;
  ASSERT_EQ(API.OCIDescriptorAlloc(Env, &Clob, 50, 0, nullptr), 0);
  auto FreeClob = ScopeExit([&] { API.OCIDescriptorFree(Clob, 50); });
  auto* Loc = static_cast<OCILobLocator*>(Clob);
  ASSERT_EQ(Code(API.OCILobCreateTemporary(Sv(), E(), Loc, 0, 1, 2, 0, 10)), 0) << Text;
  ub4 Amount = static_cast<ub4>(Values[3].size());
  ASSERT_EQ(Code(API.OCILobWrite(Sv(), E(), Loc, &Amount, 1, const_cast<char*>(Values[3].data()),
                                 Amount, 0, nullptr, nullptr, 0, 1)),
            0)
      << Text;
  for (int FromClob = 0; FromClob < 2; ++FromClob) {
    SCOPED_TRACE(FromClob);
    OCIStmt* St = Prepare(FromClob ? "DECLARE VAL CLOB := :1; BEGIN :2 := XMLTYPE(VAL); END;"
                                   : "DECLARE VAL VARCHAR2(4000) := :1; BEGIN :2 := "
                                     "XMLTYPE(TO_CLOB(VAL)); END;");
    OCIBind *B1 = nullptr, *B2 = nullptr;
    sb2 Zero = 0;
    if (FromClob)
      ASSERT_EQ(API.OCIBindByName(St, &B1, E(), T("1"), 1, &Clob, sizeof(void*), 112, &Zero,
                                  nullptr, nullptr, 0, nullptr, 0),
                0);
    else
      ASSERT_EQ(API.OCIBindByName(St, &B1, E(), T("1"), 1, const_cast<char*>(Text4000.data()),
                                  static_cast<sb4>(Text4000.size()), 1, &Zero, nullptr, nullptr, 0,
                                  nullptr, 0),
                0);
    ASSERT_EQ(API.OCIBindByName(St, &B2, E(), T("2"), 1, nullptr, 0, 108, nullptr, nullptr, nullptr,
                                0, nullptr, 0),
              0);
    void* Out = nullptr;
    sb2 LocalInd = -1;
    void* IndCell = &LocalInd;
    ASSERT_EQ(Code(API.OCIBindObject(B2, E(), Xt, &Out, nullptr, &IndCell, nullptr)), 0) << Text;
    ASSERT_EQ(Execute(St), 0) << Text;
    ASSERT_NE(Out, nullptr);
    Docs.push_back(Out);
    void* Ind = nullptr;
    ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Out, &Ind), 0);
    EXPECT_EQ(*static_cast<sb2*>(Ind), 0);
    EXPECT_TRUE(ReadAll(Out) == (FromClob ? Values[3] : Text4000));
  }
  EXPECT_EQ(Code(API.OCILobFreeTemporary(Sv(), E(), Loc)), 0);

  // An instance of another type in the cell of an XMLType bind is refused.
  OCIStmt* St = Prepare("INSERT INTO docs VALUES (9, :d)");
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(St, &B, E(), T("d"), 1, nullptr, 0, 108, nullptr, nullptr, nullptr, 0,
                              nullptr, 0),
            0);
  void* Tag = nullptr;
  ASSERT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), 108, Type("TAG"), nullptr, 10, 1, &Tag)), 0);
  auto FreeTag = ScopeExit([&] { API.OCIObjectFree(En(), E(), Tag, 0); });
  ASSERT_EQ(Code(API.OCIBindObject(B, E(), Xt, &Tag, nullptr, nullptr, nullptr)), 0);
  EXPECT_EQ(Execute(St), 21560);
}

} // namespace
} // namespace renovo
