// Tests of XMLType values in the Direct call table against the in-process
// test server: the SYS.XMLTYPE type descriptor, XMLType columns fetched into
// instances and read back through the stream entries, XMLType attributes of
// objects and elements of collections, and the refusals.
#include "rtl/ScopeExit.h"

#include <algorithm>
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
sql CREATE TYPE note AS OBJECT (id NUMBER, doc XMLTYPE)
sql CREATE TYPE doclist AS TABLE OF XMLTYPE
sql CREATE TABLE notes (id NUMBER, n note)
sql CREATE TABLE lists (id NUMBER, l doclist)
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
    ASSERT_EQ(Stream.Alloc(Env), OCI_SUCCESS);
  }
  void TearDown() override {
    for (void* X : Docs)
      API.OCIObjectFree(En(), E(), X, OCI_DEFAULT);
    EXPECT_EQ(Stream.Free(), 0);
    TDirectObjectTest::TearDown();
  }

  using TDirectObjectTest::Type;
  OCIType* Type(const char* Schema, const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), Schema ? T(Schema) : nullptr,
                                     Schema ? static_cast<ub4>(std::strlen(Schema)) : 0, T(Name),
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0,
                                     OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo)),
              0)
        << Text;
    return Tdo;
  }
  // A prepared statement, freed with the test; nullptr when its allocation
  // failed, which callers ASSERT against.
  OCIStmt* Prepare(const std::string& Sql) {
    OCIStmt* St = NewStatement();
    if (!St)
      return nullptr;
    EXPECT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql.c_str()), static_cast<ub4>(Sql.size()),
                                       OCI_NTV_SYNTAX, OCI_DEFAULT)),
              0)
        << Text;
    return St;
  }
  int Execute(OCIStmt* St, ub4 Iters = 1) {
    return Code(API.OCIStmtExecute(Sv(), St, E(), Iters, 0, nullptr, nullptr, OCI_DEFAULT));
  }
  // A statement prepared and executed with Iters.
  OCIStmt* Run(const std::string& Sql, ub4 Iters = 1) {
    OCIStmt* St = Prepare(Sql);
    if (!St)
      return nullptr;
    EXPECT_EQ(Execute(St, Iters), 0) << Sql.substr(0, 200) << ": " << Text;
    return St;
  }
  // An XMLType instance of the document (null for nullptr), freed with the
  // test.
  void* Xml(const std::string* Doc) {
    void* X = nullptr;
    EXPECT_EQ(Code(API.OCIXMLTypeCreateFromSrc(Sv(), E(), OCI_DURATION_SESSION,
                                               OCI_XMLTYPE_CREATE_OCISTRING, Str(Doc ? *Doc : ""),
                                               Doc ? 0 : -1, &X)),
              0)
        << Text;
    Docs.push_back(X);
    return X;
  }
  // The document of an instance through the stream entries, in pieces.
  std::string ReadAll(void* Doc) {
    std::string Out;
    EXPECT_EQ(
        Code(API.OCIPStreamFromXMLType(E(), Stream, static_cast<OCIPStream**>(Doc), OCI_DEFAULT)),
        0)
        << Text;
    std::string Buf(65514, '\0');
    for (sb8 Len = 1; Len > 0;) {
      Len = static_cast<sb8>(Buf.size());
      EXPECT_EQ(Code(API.OCIPStreamRead(E(), Stream, Buf.data(), &Len, OCI_DEFAULT)), 0) << Text;
      Out.append(Buf.data(), static_cast<size_t>(Len));
    }
    EXPECT_EQ(API.OCIPStreamClose(E(), Stream), 0);
    return Out;
  }
  // The documents of "SELECT doc FROM docs ORDER BY id" read through one
  // define ("" for NULL).
  std::vector<std::string> SelectDocs() {
    OCIStmt* St = Run("SELECT doc FROM docs ORDER BY id", 0);
    if (!St)
      return {"no statement handle"};
    void* Doc = nullptr;
    OCIDefine* D = nullptr;
    sb2 Ind = 0;
    EXPECT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, &Ind, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    EXPECT_EQ(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, nullptr, nullptr),
              0);
    std::vector<std::string> Out;
    sword Status;
    while ((Status = API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)) == OCI_SUCCESS)
      Out.push_back(Ind == 0 ? ReadAll(Doc) : "");
    EXPECT_EQ(Status, OCI_NO_DATA) << (Code(Status), Text);
    API.OCIObjectFree(En(), E(), Doc, OCI_DEFAULT);
    return Out;
  }

  // One attribute of an object by name: its indicator, value and indicator
  // pointer.
  struct TAttr {
    OCIInd Null = 9;
    void *Value = nullptr, *NullStruct = nullptr;
    OCIType* Tdo = nullptr;
  };
  TAttr GetAttr(void* Instance, const char* Name) {
    TAttr A;
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    EXPECT_EQ(Code(API.OCIObjectGetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1,
                                        nullptr, 0, &A.Null, &A.NullStruct, &A.Value, &A.Tdo)),
              0)
        << Name << ": " << Text;
    return A;
  }
  int SetAttr(void* Instance, const char* Name, OCIInd Null, const void* Value) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    return Code(API.OCIObjectSetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1, nullptr,
                                     0, Null, nullptr, Value));
  }
  // A new NOTE (freed with the test) with ID and DOC (null for nullptr).
  void* Note(int64_t Id, const std::string* Doc) {
    void* O = nullptr;
    EXPECT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_OBJECT, Type("NOTE"), nullptr,
                                    OCI_DURATION_SESSION, 1, &O)),
              0)
        << Text;
    Docs.push_back(O);
    void* Ind = nullptr;
    EXPECT_EQ(API.OCIObjectGetInd(En(), E(), O, &Ind), 0);
    *static_cast<sb2*>(Ind) = 0; // a new object is null until its caller says otherwise
    const auto N = Number(Id);
    EXPECT_EQ(SetAttr(O, "ID", 0, N.data()), 0) << Text;
    EXPECT_EQ(Doc ? SetAttr(O, "DOC", 0, Xml(Doc)) : SetAttr(O, "DOC", -1, nullptr), 0) << Text;
    return O;
  }
  // The document of a NOTE's DOC attribute read through the stream; "-" for
  // a null attribute, "*" for a null object.
  std::string NoteDoc(void* O, sb2 ObjectInd) {
    if (ObjectInd != 0)
      return "*";
    const TAttr A = GetAttr(O, "DOC");
    EXPECT_EQ(A.Tdo, Type("SYS", "XMLTYPE"));
    if (A.Null != 0)
      return "-";
    void* Ind = nullptr;
    EXPECT_EQ(API.OCIObjectGetInd(En(), E(), A.Value, &Ind), 0);
    EXPECT_EQ(Ind, A.NullStruct);
    EXPECT_EQ(*static_cast<sb2*>(Ind), 0);
    return ReadAll(A.Value);
  }
  // The ID and document of each NOTE the query selects, as NoteDoc gives
  // them.
  std::vector<std::string> SelectNotes(const std::string& Sql) {
    OCIStmt* St = Run(Sql, 0);
    if (!St)
      return {"no statement handle"};
    void *O = nullptr, *OInd = nullptr;
    OCIDefine* D = nullptr;
    EXPECT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    EXPECT_EQ(API.OCIDefineObject(D, E(), Type("NOTE"), &O, nullptr, &OInd, nullptr), 0);
    std::vector<std::string> Out;
    sword Status;
    while ((Status = API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)) == OCI_SUCCESS) {
      const sb2 Ind = *static_cast<sb2*>(OInd);
      Out.push_back(Ind == 0 ? std::to_string(Int(GetAttr(O, "ID").Value)) + NoteDoc(O, Ind) : "*");
    }
    EXPECT_EQ(Status, OCI_NO_DATA) << (Code(Status), Text);
    API.OCIObjectFree(En(), E(), O, OCI_DEFAULT);
    return Out;
  }
  // The documents of a DOCLIST instance ("-" for a null element).
  std::vector<std::string> ListDocs(void* L) {
    sb4 Size = -1;
    EXPECT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(L), &Size), 0);
    std::vector<std::string> Out;
    for (sb4 I = 0; I < Size; ++I) {
      oraboolean Exists = 0;
      void *Elem = nullptr, *ElemInd = nullptr;
      EXPECT_EQ(
          API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(L), I, &Exists, &Elem, &ElemInd), 0);
      // The element is the cell that holds the instance.
      Out.push_back(*static_cast<sb2*>(ElemInd) != 0 ? "-" : ReadAll(*static_cast<void**>(Elem)));
    }
    return Out;
  }

  TOCIHandle Stream{API, OCI_DTYPE_RESERVED_1};
  std::vector<void*> Docs;
};

// SYS.XMLTYPE under its names is one opaque type without attributes, and it
// makes XMLType instances.
TEST_F(DirectOCIXmlTypeTest, TypeByNameGivesTheOpaqueXmlType) {
  OCIType* Sys = Type("SYS", "XMLTYPE");
  ASSERT_NE(Sys, nullptr);
  EXPECT_EQ(Type("PUBLIC", "XMLTYPE"), Sys);
  EXPECT_EQ(Type(nullptr, "XMLTYPE"), Sys);

  const std::string Name = "SYS.XMLTYPE";
  TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
  for (int ByPointer = 0; ByPointer < 2; ++ByPointer) {
    SCOPED_TRACE(ByPointer);
    void* Object = ByPointer ? static_cast<void*>(Sys) : const_cast<char*>(Name.c_str());
    ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), Object, ByPointer ? 0 : 11,
                                      ByPointer ? OCI_OTYPE_PTR : OCI_OTYPE_NAME, OCI_DEFAULT,
                                      OCI_PTYPE_TYPE, static_cast<OCIDescribe*>(Dsc))),
              0)
        << Text;
    void* P = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, OCI_ATTR_PARAM, Err), 0);
    ub2 TypeCode = 0, Count = 9;
    ub1 Final = 0;
    char *TypeName = nullptr, *Schema = nullptr;
    ub4 NameSize = 0, SchemaSize = 0;
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &TypeCode, nullptr, OCI_ATTR_TYPECODE, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_TYPE_ATTRS, Err),
              0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Final, nullptr, OCI_ATTR_IS_FINAL_TYPE, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &TypeName, &NameSize, OCI_ATTR_NAME, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Schema, &SchemaSize, OCI_ATTR_SCHEMA_NAME, Err),
              0);
    EXPECT_EQ(TypeCode, 58);
    EXPECT_EQ(Count, 0);
    EXPECT_EQ(Final, 1);
    EXPECT_EQ(std::string(Schema, SchemaSize) + "." + std::string(TypeName, NameSize), Name);
  }

  void* Doc = nullptr;
  ASSERT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_OPAQUE, Sys, nullptr,
                                  OCI_DURATION_SESSION, 1, &Doc)),
            0)
      << Text;
  EXPECT_EQ(ReadAll(Doc), "");
  EXPECT_EQ(API.OCIObjectFree(En(), E(), Doc, OCI_DEFAULT), 0);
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
  ASSERT_NE(St, nullptr);
  // The column describes as the named type SYS.XMLTYPE.
  const auto Column = ColumnType(St, 1);
  EXPECT_EQ(Column.DataType, 108);
  EXPECT_EQ(Column.Schema + "." + Column.Name, "SYS.XMLTYPE");

  void *Doc = nullptr, *DocInd = nullptr;
  auto FreeDoc = ScopeExit([&] { API.OCIObjectFree(En(), E(), Doc, OCI_DEFAULT); });
  sb2 Ind = 5;
  OCIDefine* D = nullptr;
  ASSERT_EQ(
      API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, &Ind, nullptr, nullptr, OCI_DEFAULT),
      0);
  ASSERT_EQ(
      Code(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, &DocInd, nullptr)), 0)
      << Text;
  void* First = nullptr;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Doc.substr(0, 40));
    ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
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
  EXPECT_EQ(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT), OCI_NO_DATA);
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
  ASSERT_NE(St, nullptr);
  void* Doc = nullptr;
  auto FreeDoc = ScopeExit([&] { API.OCIObjectFree(En(), E(), Doc, OCI_DEFAULT); });
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineObject(D, E(), Type("SYS", "XMLTYPE"), &Doc, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
  for (const char* B : Bad) {
    SCOPED_TRACE(B);
    EXPECT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 3115);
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
    ASSERT_NE(S, nullptr);
    void* Inst = nullptr;
    OCIDefine* Def = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(S, &Def, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    ASSERT_EQ(API.OCIDefineObject(Def, E(), M.Tdo, &Inst, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Code(API.OCIStmtFetch(S, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 932);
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
    ASSERT_NE(St, nullptr);
    OCIBind* B = nullptr;
    ASSERT_EQ(API.OCIBindByName(St, &B, E(), T(":d"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                                nullptr, 0, nullptr, OCI_DEFAULT),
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
  TOCIHandle Clob(API, OCI_DTYPE_LOB);
  ASSERT_EQ(Clob.Alloc(Env), OCI_SUCCESS);
  auto* Loc = static_cast<OCILobLocator*>(Clob);
  ASSERT_EQ(
      Code(API.OCILobCreateTemporary(Sv(), E(), Loc, 0, 1, OCI_TEMP_CLOB, 0, OCI_DURATION_SESSION)),
      0)
      << Text;
  ub4 Amount = static_cast<ub4>(Values[3].size());
  ASSERT_EQ(Code(API.OCILobWrite(Sv(), E(), Loc, &Amount, 1, const_cast<char*>(Values[3].data()),
                                 Amount, OCI_ONE_PIECE, nullptr, nullptr, 0, 1)),
            0)
      << Text;
  for (int FromClob = 0; FromClob < 2; ++FromClob) {
    SCOPED_TRACE(FromClob);
    OCIStmt* St = Prepare(FromClob ? "DECLARE VAL CLOB := :1; BEGIN :2 := XMLTYPE(VAL); END;"
                                   : "DECLARE VAL VARCHAR2(4000) := :1; BEGIN :2 := "
                                     "XMLTYPE(TO_CLOB(VAL)); END;");
    ASSERT_NE(St, nullptr);
    OCIBind *B1 = nullptr, *B2 = nullptr;
    sb2 Zero = 0;
    if (FromClob)
      ASSERT_EQ(API.OCIBindByName(St, &B1, E(), T("1"), 1, Clob.Slot(), sizeof(void*), SQLT_CLOB,
                                  &Zero, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                0);
    else
      ASSERT_EQ(API.OCIBindByName(St, &B1, E(), T("1"), 1, const_cast<char*>(Text4000.data()),
                                  static_cast<sb4>(Text4000.size()), SQLT_CHR, &Zero, nullptr,
                                  nullptr, 0, nullptr, OCI_DEFAULT),
                0);
    ASSERT_EQ(API.OCIBindByName(St, &B2, E(), T("2"), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                                nullptr, 0, nullptr, OCI_DEFAULT),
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
  ASSERT_NE(St, nullptr);
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(St, &B, E(), T("d"), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  void* Tag = nullptr;
  ASSERT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_OBJECT, Type("TAG"), nullptr,
                                  OCI_DURATION_SESSION, 1, &Tag)),
            0);
  auto FreeTag = ScopeExit([&] { API.OCIObjectFree(En(), E(), Tag, OCI_DEFAULT); });
  ASSERT_EQ(Code(API.OCIBindObject(B, E(), Xt, &Tag, nullptr, nullptr, nullptr)), 0);
  EXPECT_EQ(Execute(St), 21560);
}

// Objects with an XMLType attribute come back from the server's images: a
// document (a long one too), a null attribute, a null object; the attribute
// gives the instance, its indicator and the XMLType descriptor.
TEST_F(DirectOCIXmlTypeTest, ObjectAttributesFetch) {
  const std::string Long = Document(40000);
  const std::string Values[] = {"note(1, XMLTYPE('<a>x</a>'))", "note(2, NULL)", "NULL",
                                "note(4, XMLTYPE('" + Long + "'))",
                                "note(5, XMLTYPE('<caf\xC3\xA9/>'))"};
  Run("DELETE FROM notes");
  for (size_t I = 0; I < std::size(Values); ++I)
    Run("INSERT INTO notes VALUES (" + std::to_string(I) + ", " + Values[I] + ")");
  const std::vector<std::string> Want = {"1<a>x</a>", "2-", "*", "4" + Long, "5<caf\xC3\xA9/>"};
  EXPECT_TRUE(SelectNotes("SELECT n FROM notes ORDER BY id") == Want);

  // The attribute is described as the opaque SYS.XMLTYPE.
  TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), Type("NOTE"), 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                    OCI_PTYPE_TYPE, static_cast<OCIDescribe*>(Dsc))),
            0)
      << Text;
  void *P = nullptr, *List = nullptr, *Attr = nullptr;
  ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, OCI_ATTR_PARAM, Err), 0);
  ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &List, nullptr, OCI_ATTR_LIST_TYPE_ATTRS, Err), 0);
  ASSERT_EQ(API.OCIParamGet(List, OCI_DTYPE_PARAM, E(), &Attr, 2), 0);
  ub2 TypeCode = 0;
  char* Name = nullptr;
  ub4 NameSize = 0;
  EXPECT_EQ(API.OCIAttrGet1(Attr, OCI_DTYPE_PARAM, &TypeCode, nullptr, OCI_ATTR_TYPECODE, Err), 0);
  EXPECT_EQ(API.OCIAttrGet1(Attr, OCI_DTYPE_PARAM, &Name, &NameSize, OCI_ATTR_TYPE_NAME, Err), 0);
  EXPECT_EQ(TypeCode, 58);
  EXPECT_EQ(std::string(Name, NameSize), "XMLTYPE");
  API.OCIDescriptorFree(Attr, OCI_DTYPE_PARAM);
}

// Objects with an XMLType attribute bound IN are stored and read back the
// same (a null attribute, a null document given as the attribute); an OUT
// bind in a block fills an empty cell.
TEST_F(DirectOCIXmlTypeTest, ObjectAttributesBindInAndOut) {
  Run("DELETE FROM notes");
  const std::string A = "<a>1</a>", Long = Document(5000);
  void* Notes[] = {Note(1, &A), Note(2, nullptr), Note(3, &Long), Note(4, &A)};
  // A null document given as the attribute makes it null.
  ASSERT_EQ(SetAttr(Notes[3], "DOC", 0, Xml(nullptr)), 0) << Text;
  EXPECT_EQ(GetAttr(Notes[3], "DOC").Null, -1);
  for (size_t I = 0; I < std::size(Notes); ++I) {
    OCIStmt* St = Prepare("INSERT INTO notes VALUES (" + std::to_string(I) + ", :n)");
    ASSERT_NE(St, nullptr);
    OCIBind* B = nullptr;
    ASSERT_EQ(API.OCIBindByName(St, &B, E(), T(":n"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                                nullptr, 0, nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(Code(API.OCIBindObject(B, E(), Type("NOTE"), &Notes[I], nullptr, nullptr, nullptr)),
              0)
        << Text;
    ASSERT_EQ(Execute(St), 0) << Text;
  }
  const std::vector<std::string> Want = {"1" + A, "2-", "3" + Long, "4-"};
  EXPECT_TRUE(SelectNotes("SELECT n FROM notes ORDER BY id") == Want);

  OCIStmt* St = Prepare("BEGIN :n := note(7, XMLTYPE('<out/>')); END;");
  ASSERT_NE(St, nullptr);
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(St, &B, E(), T(":n"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  void* Out = nullptr;
  ASSERT_EQ(Code(API.OCIBindObject(B, E(), Type("NOTE"), &Out, nullptr, nullptr, nullptr)), 0);
  ASSERT_EQ(Execute(St), 0) << Text;
  ASSERT_NE(Out, nullptr);
  Docs.push_back(Out);
  EXPECT_EQ(Int(GetAttr(Out, "ID").Value), 7);
  EXPECT_EQ(NoteDoc(Out, 0), "<out/>");
}

// Collections of XMLType: elements read from the server's image (a null one
// among them) and a collection built on the client bound IN and read back.
TEST_F(DirectOCIXmlTypeTest, CollectionElements) {
  Run("DELETE FROM lists");
  Run("INSERT INTO lists VALUES (1, doclist(XMLTYPE('<a/>'), NULL, XMLTYPE('<b>2</b>')))");
  void* L = nullptr;
  ASSERT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_NAMEDCOLLECTION, Type("DOCLIST"),
                                  nullptr, OCI_DURATION_SESSION, 1, &L)),
            0)
      << Text;
  Docs.push_back(L);
  const std::string C = "<c/>";
  ASSERT_EQ(API.OCICollAppend(En(), E(), Xml(&C), nullptr, static_cast<OCIColl*>(L)), 0);
  sb2 Null = -1;
  ASSERT_EQ(API.OCICollAppend(En(), E(), nullptr, &Null, static_cast<OCIColl*>(L)), 0);
  OCIStmt* Ins = Prepare("INSERT INTO lists VALUES (2, :l)");
  ASSERT_NE(Ins, nullptr);
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByName(Ins, &B, E(), T(":l"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Code(API.OCIBindObject(B, E(), Type("DOCLIST"), &L, nullptr, nullptr, nullptr)), 0);
  ASSERT_EQ(Execute(Ins), 0) << Text;

  OCIStmt* St = Run("SELECT l FROM lists ORDER BY id", 0);
  ASSERT_NE(St, nullptr);
  void* Got = nullptr;
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineObject(D, E(), Type("DOCLIST"), &Got, nullptr, nullptr, nullptr), 0);
  auto FreeGot = ScopeExit([&] { API.OCIObjectFree(En(), E(), Got, OCI_DEFAULT); });
  const std::vector<std::vector<std::string>> Want = {{"<a/>", "-", "<b>2</b>"}, {"<c/>", "-"}};
  for (const auto& W : Want) {
    ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
    EXPECT_EQ(ListDocs(Got), W);
  }
}

// An instance's XMLType attribute is its own: copies are deep, the caller's
// instance given to OCIObjectSetAttr stays the caller's, the attribute's
// instance cannot be freed alone, and freeing the object frees it.
TEST_F(DirectOCIXmlTypeTest, CopyAndFreeOwnTheAttribute) {
  const std::string A = "<a/>", B = "<b/>";
  void* Given = Xml(&A);
  void* From = Note(1, nullptr);
  ASSERT_EQ(SetAttr(From, "DOC", 0, Given), 0) << Text;
  void* To = Note(2, &B);
  ASSERT_EQ(Code(API.OCIObjectCopy(En(), E(), Sv(), From, nullptr, To, nullptr, Type("NOTE"),
                                   OCI_DURATION_SESSION, OCI_DEFAULT)),
            0)
      << Text;
  const void* FromDoc = GetAttr(From, "DOC").Value;
  const void* ToDoc = GetAttr(To, "DOC").Value;
  EXPECT_NE(FromDoc, Given);
  EXPECT_NE(ToDoc, FromDoc);
  EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), GetAttr(To, "DOC").Value, OCI_DEFAULT)), 21560);
  EXPECT_EQ(API.OCIObjectFree(En(), E(), From, OCI_DEFAULT), 0);
  Docs.erase(std::find(Docs.begin(), Docs.end(), From));
  EXPECT_EQ(NoteDoc(To, 0), A);
  EXPECT_EQ(ReadAll(Given), A);
  // Setting the attribute again replaces the document it held.
  ASSERT_EQ(SetAttr(To, "DOC", 0, Xml(&B)), 0) << Text;
  EXPECT_EQ(NoteDoc(To, 0), B);
}

} // namespace
} // namespace renovo
