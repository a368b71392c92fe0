// Tests of the Direct call table's object and collection entries: types read
// from the dictionary of the in-process test server, object instances with
// their indicator images, attribute paths, copies, VARRAYs and nested tables.
#include "oracle/client/OraErrorUni.h"
#include "rtl/ScopeExit.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

// POINT (final), SHAPE (not final; a POINT in place and a VARRAY of names),
// DRAWING (a SHAPE by pointer, a nested table of POINTs, a REF), NUMS (a
// nested table of numbers), STAMP (text, date and number), BADT (an
// attribute of a kind not held), GONE (dropped) and CHILD_T, a subtype of
// BASE_T, of the table KIDS.
constexpr char ObjectsScript[] = R"(
sql CREATE TYPE point AS OBJECT (x NUMBER(9), y NUMBER(5,2))
sql CREATE TYPE names AS VARRAY(3) OF VARCHAR2(10)
sql CREATE TYPE shape AS OBJECT (name VARCHAR2(20), origin point, tags names) NOT FINAL
sql CREATE TYPE points AS TABLE OF point
sql CREATE TYPE drawing AS OBJECT (main shape, pts points, made DATE, owner REF shape)
sql CREATE TYPE nums AS TABLE OF NUMBER
sql CREATE TYPE badt AS OBJECT (doc SYS.ANYDATA)
sql CREATE TYPE stamp AS OBJECT (label VARCHAR2(10), at DATE, n NUMBER)
sql CREATE TYPE gone AS OBJECT (a NUMBER)
sql DROP TYPE gone
sql CREATE TYPE base_t AS OBJECT (id NUMBER(9), tag VARCHAR2(10)) NOT FINAL
sql CREATE TYPE child_t UNDER base_t (name VARCHAR2(20))
sql CREATE TABLE kids (k child_t)
)";

class DirectOCIObjectsTest : public TDirectObjectTest<DirectOCIObjectsTest> {
public:
  static constexpr const char* Script = ObjectsScript;

protected:
  void* New(ub2 TypeCode, OCIType* Tdo) {
    void* Instance = nullptr;
    EXPECT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), TypeCode, Tdo, nullptr, OCI_DURATION_SESSION,
                                    1, &Instance)),
              0)
        << Text;
    return Instance;
  }
  // OCIObjectGetAttr of a dotted path: the status, and Ind and Value set.
  int GetAttr(void* Instance, const std::string& Path, OCIInd& Ind, void*& Value) {
    std::vector<std::string> Names;
    for (size_t Start = 0;;) {
      const size_t Dot = Path.find('.', Start);
      Names.push_back(Path.substr(Start, Dot - Start));
      if (Dot == std::string::npos)
        break;
      Start = Dot + 1;
    }
    std::vector<const OraText*> Ptrs;
    std::vector<ub4> Lengths;
    for (const auto& N : Names) {
      Ptrs.push_back(T(N.c_str()));
      Lengths.push_back(static_cast<ub4>(N.size()));
    }
    void* NullStruct = nullptr;
    OCIType* Tdo = nullptr;
    return Code(API.OCIObjectGetAttr(En(), E(), Instance, nullptr, nullptr, Ptrs.data(),
                                     Lengths.data(), static_cast<ub4>(Names.size()), nullptr, 0,
                                     &Ind, &NullStruct, &Value, &Tdo));
  }
  int SetAttr(void* Instance, const char* Name, OCIInd Ind, const void* Value) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    return Code(API.OCIObjectSetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1, nullptr,
                                     0, Ind, nullptr, Value));
  }
};

TEST_F(DirectOCIObjectsTest, TypeByNameReadsTheDictionaryOnce) {
  OCIType* Drawing = Type("DRAWING");
  ASSERT_NE(Drawing, nullptr);
  EXPECT_EQ(Type("DRAWING"), Drawing); // kept for the service context
  // The nested types came along and are the same descriptions.
  OCIType* Shape = Type("SHAPE");
  EXPECT_NE(Shape, nullptr);
  OCIType* Tdo = nullptr;
  EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), T("SCOTT"), 5, T("POINT"), 5, nullptr, 0,
                                   OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo)),
            0);
  EXPECT_NE(Tdo, nullptr);

  struct Case {
    const char* Name;
    int Ora;
  } Cases[] = {{"NOSUCH", 22303}, {"GONE", 22303}, {"BADT", 3115}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), nullptr, 0, T(C.Name),
                                     static_cast<ub4>(std::strlen(C.Name)), nullptr, 0,
                                     OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo)),
              C.Ora)
        << Text;
    EXPECT_EQ(Tdo, nullptr);
  }
  EXPECT_NE(Text.find("ANYDATA"), std::string::npos) << Text;
}

// Describes an object type by name or descriptor as the provider does:
// type code, finality, then each attribute (or the element) from its
// parameter.
TEST_F(DirectOCIObjectsTest, DescribeAnyAnswersForObjectTypes) {
  struct Attr {
    std::string Name;
    ub2 TypeCode;
    ub1 Precision;
    sb1 Scale;
    std::string TypeName;
  };
  auto Describe = [&](void* Object, ub4 Length, ub1 PtrType, ub2& TypeCode, ub1& Final,
                      ub2& CollCode, ub4& Limit, std::vector<Attr>& Attrs) {
    TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
    ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
    ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), Object, Length, PtrType, OCI_DEFAULT,
                                      OCI_PTYPE_TYPE, static_cast<OCIDescribe*>(Dsc))),
              0)
        << Text;
    void* Type = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &Type, nullptr, OCI_ATTR_PARAM, Err), 0);
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &TypeCode, nullptr, OCI_ATTR_TYPECODE, Err),
              0);
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &Final, nullptr, OCI_ATTR_IS_FINAL_TYPE, Err),
              0);
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &CollCode, nullptr,
                              OCI_ATTR_COLLECTION_TYPECODE, Err),
              0);
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &Limit, nullptr, OCI_ATTR_NUM_ELEMS, Err), 0);
    // Each describes as what it is: an attribute, or a collection's element
    // (these used to answer OCI_PTYPE_SYN and OCI_PTYPE_SEQ).
    ub1 Kind = 0;
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &Kind, nullptr, OCI_ATTR_PTYPE, Err), 0);
    EXPECT_EQ(Kind, OCI_PTYPE_TYPE);
    auto Read = [&](void* P, ub1 ExpectedKind) {
      Attr A{};
      char* N = nullptr;
      ub4 Size = 0;
      ub1 Kind = 0;
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Kind, nullptr, OCI_ATTR_PTYPE, Err), 0);
      EXPECT_EQ(Kind, ExpectedKind);
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &N, &Size, OCI_ATTR_NAME, Err), 0);
      A.Name.assign(N, Size);
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &A.TypeCode, nullptr, OCI_ATTR_TYPECODE, Err),
                0);
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &A.Precision, nullptr, OCI_ATTR_PRECISION, Err),
                0);
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &A.Scale, nullptr, OCI_ATTR_SCALE, Err), 0);
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &N, &Size, OCI_ATTR_TYPE_NAME, Err), 0);
      A.TypeName.assign(N, Size);
      Attrs.push_back(A);
    };
    if (TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
      void* Elem = nullptr;
      ASSERT_EQ(
          API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &Elem, nullptr, OCI_ATTR_COLLECTION_ELEMENT, Err),
          0);
      Read(Elem, OCI_PTYPE_TYPE_COLL);
      return;
    }
    ub2 Count = 0;
    void* List = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_TYPE_ATTRS, Err),
              0);
    ASSERT_EQ(API.OCIAttrGet1(Type, OCI_DTYPE_PARAM, &List, nullptr, OCI_ATTR_LIST_TYPE_ATTRS, Err),
              0);
    for (ub4 I = 1; I <= Count; ++I) {
      void* P = nullptr;
      ASSERT_EQ(API.OCIParamGet(List, OCI_DTYPE_PARAM, E(), &P, I), 0);
      Read(P, OCI_PTYPE_TYPE_ATTR);
      EXPECT_EQ(API.OCIDescriptorFree(P, OCI_DTYPE_PARAM), 0);
    }
  };
  ub2 TypeCode = 0, CollCode = 0;
  ub1 Final = 9;
  ub4 Limit = 9;
  std::vector<Attr> Attrs;
  Describe(const_cast<char*>("SCOTT.SHAPE"), 11, OCI_OTYPE_NAME, TypeCode, Final, CollCode, Limit,
           Attrs);
  EXPECT_EQ(TypeCode, 108);
  EXPECT_EQ(Final, 0);
  ASSERT_EQ(Attrs.size(), 3u);
  EXPECT_EQ(Attrs[0].Name, "NAME");
  EXPECT_EQ(Attrs[0].TypeCode, 9);
  EXPECT_EQ(Attrs[1].TypeCode, 108);
  EXPECT_EQ(Attrs[1].TypeName, "POINT");
  EXPECT_EQ(Attrs[2].TypeCode, 122);

  Attrs.clear();
  Describe(Type("POINT"), 0, OCI_OTYPE_PTR, TypeCode, Final, CollCode, Limit, Attrs);
  EXPECT_EQ(Final, 1);
  ASSERT_EQ(Attrs.size(), 2u);
  EXPECT_EQ(Attrs[1].Name, "Y");
  EXPECT_EQ(Attrs[1].Precision, 5);
  EXPECT_EQ(Attrs[1].Scale, 2);

  Attrs.clear();
  Describe(const_cast<char*>("names"), 5, OCI_OTYPE_NAME, TypeCode, Final, CollCode, Limit, Attrs);
  EXPECT_EQ(TypeCode, 122);
  EXPECT_EQ(CollCode, 247);
  EXPECT_EQ(Limit, 3u);
  ASSERT_EQ(Attrs.size(), 1u);
  EXPECT_EQ(Attrs[0].Name, "ELEMENT");
  EXPECT_EQ(Attrs[0].TypeCode, 9);

  // A subtype: the inherited attributes first, then its own; its supertype
  // by schema and name (empty for a type without one).
  for (const char* Name : {"CHILD_T", "BASE_T"}) {
    SCOPED_TRACE(Name);
    Attrs.clear();
    Describe(Type(Name), 0, OCI_OTYPE_PTR, TypeCode, Final, CollCode, Limit, Attrs);
    std::string Names;
    for (const Attr& A : Attrs)
      Names += A.Name + " ";
    const bool Child = std::strcmp(Name, "CHILD_T") == 0;
    EXPECT_EQ(Names, Child ? "ID TAG NAME " : "ID TAG ");
    EXPECT_EQ(Final, Child ? 1 : 0);
    TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
    ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
    ASSERT_EQ(API.OCIDescribeAny(Sv(), E(), Type(Name), 0, OCI_OTYPE_PTR, OCI_DEFAULT,
                                 OCI_PTYPE_TYPE, static_cast<OCIDescribe*>(Dsc)),
              0);
    void* P = nullptr;
    ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &P, nullptr, OCI_ATTR_PARAM, Err), 0);
    std::string Super;
    for (ub4 Attribute : {OCI_ATTR_SUPERTYPE_SCHEMA_NAME, OCI_ATTR_SUPERTYPE_NAME}) {
      char* Text = nullptr;
      ub4 Size = 0;
      ASSERT_EQ(API.OCIAttrGet1(P, OCI_DTYPE_PARAM, &Text, &Size, Attribute, Err), 0);
      Super += std::string(Text, Size) + ".";
    }
    EXPECT_EQ(Super, Child ? "SCOTT.BASE_T." : "..");
  }
}

// A column of a subtype is fetched into an instance with every attribute,
// the inherited ones included.
// Freeing an environment frees what OCIObjectNew made under it (an object, a
// collection, a REF, a string) and the parameters taken from a described
// table's column list, as the client library does: none of them is left to
// leak, and each is refused afterwards.
TEST_F(DirectOCIObjectsTest, FreeingTheEnvironmentFreesNewInstancesAndDescribedParameters) {
  TOCIHandle Env2(API, OCI_HTYPE_ENV), Err2(API, OCI_HTYPE_ERROR), Svc2(API, OCI_HTYPE_SVCCTX),
      Srv2(API, OCI_HTYPE_SERVER), Ses2(API, OCI_HTYPE_SESSION), Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(
      API.OCIEnvCreate(Env2.Slot(), OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
  ASSERT_EQ(AllocEach(Env2, Err2, Dsc), OCI_SUCCESS);
  LogOnAsScott(API, Env2, Err2, Server->Port(), Svc2, Srv2, Ses2);
  auto* En2 = static_cast<OCIEnv*>(Env2.Get());
  auto* E2 = static_cast<OCIError*>(Err2.Get());
  auto* Sv2 = static_cast<OCISvcCtx*>(Svc2.Get());
  auto TypeOf = [&](const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(API.OCITypeByName(En2, E2, Sv2, nullptr, 0, T(Name),
                                static_cast<ub4>(std::strlen(Name)), nullptr, 0,
                                OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo),
              0);
    return Tdo;
  };
  const std::pair<ub2, OCIType*> Kinds[] = {{OCI_TYPECODE_OBJECT, TypeOf("POINT")},
                                            {OCI_TYPECODE_NAMEDCOLLECTION, TypeOf("NUMS")},
                                            {OCI_TYPECODE_REF, nullptr},
                                            {OCI_TYPECODE_VARCHAR2, nullptr}};
  std::vector<void*> Instances;
  for (const auto& [TypeCode, Tdo] : Kinds) {
    void* Instance = nullptr;
    ASSERT_EQ(
        API.OCIObjectNew(En2, E2, Sv2, TypeCode, Tdo, nullptr, OCI_DURATION_SESSION, 1, &Instance),
        0);
    Instances.push_back(Instance);
  }
  ASSERT_EQ(API.OCIDescribeAny(Sv2, E2, const_cast<char*>("KIDS"), 4, OCI_OTYPE_NAME, OCI_DEFAULT,
                               OCI_PTYPE_TABLE, static_cast<OCIDescribe*>(Dsc.Get())),
            0);
  void *Table = nullptr, *Columns = nullptr, *Column = nullptr;
  ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &Table, nullptr, OCI_ATTR_PARAM, E2), 0);
  ASSERT_EQ(API.OCIAttrGet1(Table, OCI_DTYPE_PARAM, &Columns, nullptr, OCI_ATTR_LIST_COLUMNS, E2),
            0);
  ASSERT_EQ(API.OCIParamGet(Columns, OCI_DTYPE_PARAM, E2, &Column, 1), 0);

  ASSERT_EQ(API.OCIHandleFree(Env2.Release(), OCI_HTYPE_ENV), 0);
  // Freed with the environment.
  Err2.Release();
  Svc2.Release();
  Srv2.Release();
  Ses2.Release();
  Dsc.Release();
  EXPECT_EQ(API.OCIDescriptorFree(Column, OCI_DTYPE_PARAM), OCI_INVALID_HANDLE);
  for (void* Instance : Instances)
    EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), Instance, OCI_OBJECTFREE_FORCE)), 21560) << Text;
}

TEST_F(DirectOCIObjectsTest, SubtypeColumnsFetchWithInheritedAttributes) {
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Stmt.Alloc(Env), OCI_SUCCESS);
  auto* St = static_cast<OCIStmt*>(Stmt);
  for (const char* Sql : {"DELETE FROM kids", "INSERT INTO kids VALUES (child_t(1, 'a', 'Ann'))",
                          "SELECT k FROM kids"}) {
    ASSERT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql), static_cast<ub4>(std::strlen(Sql)),
                                       OCI_NTV_SYNTAX, OCI_DEFAULT)),
              0);
    const ub4 Iters = Sql[0] == 'S' ? 0 : 1;
    ASSERT_EQ(Code(API.OCIStmtExecute(Sv(), St, E(), Iters, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << Text;
  }
  void *Kid = nullptr, *KidInd = nullptr;
  auto FreeKid = ScopeExit([&] { API.OCIObjectFree(En(), E(), Kid, OCI_OBJECTFREE_FORCE); });
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(Code(API.OCIDefineObject(D, E(), Type("CHILD_T"), &Kid, nullptr, &KidInd, nullptr)), 0)
      << Text;
  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
  OCIInd Ind = -1;
  void* Value = nullptr;
  ASSERT_EQ(GetAttr(Kid, "ID", Ind, Value), 0) << Text;
  EXPECT_EQ(Int(Value), 1);
  ASSERT_EQ(GetAttr(Kid, "TAG", Ind, Value), 0) << Text;
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "a");
  ASSERT_EQ(GetAttr(Kid, "NAME", Ind, Value), 0) << Text;
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "Ann");
  // A FINAL type has no subtypes.
  const char* Bad = "CREATE TYPE bad_t UNDER point (z NUMBER)";
  ASSERT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Bad), static_cast<ub4>(std::strlen(Bad)),
                                     OCI_NTV_SYNTAX, OCI_DEFAULT)),
            0);
  EXPECT_EQ(Code(API.OCIStmtExecute(Sv(), St, E(), 1, 0, nullptr, nullptr, OCI_DEFAULT)), 6550);
  EXPECT_NE(Text.find("PLS-00590"), std::string::npos) << Text;
}

TEST_F(DirectOCIObjectsTest, ObjectImageAndAttributes) {
  OCIType* ShapeT = Type("SHAPE");
  void* Shape = New(OCI_TYPECODE_OBJECT, ShapeT);
  auto Free = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Shape, OCI_OBJECTFREE_FORCE);
    FreeStrings();
  });
  void* Image = nullptr;
  sb2* Ind = nullptr;
  ASSERT_EQ(API.OCIObjectPtr(En(), E(), Shape, &Image), 0);
  ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Shape, reinterpret_cast<void**>(&Ind)), 0);
  // Own, NAME, ORIGIN (own, X, Y), TAGS: all null in a new instance.
  for (int I = 0; I < 6; ++I)
    EXPECT_EQ(Ind[I], -1) << I;

  // The image: NAME's string cell, then POINT in place (two numbers), then
  // the collection cell; the cells hold what the attribute entries give.
  OCIInd AInd = 0;
  void* Value = nullptr;
  ASSERT_EQ(GetAttr(Shape, "ORIGIN.Y", AInd, Value), 0) << Text;
  EXPECT_EQ(AInd, -1);
  EXPECT_EQ(static_cast<char*>(Value) - static_cast<char*>(Image),
            static_cast<std::ptrdiff_t>(sizeof(void*) + 22));
  OCIString* Cell = nullptr;
  std::memcpy(&Cell, Image, sizeof Cell);
  ASSERT_EQ(GetAttr(Shape, "name", AInd, Value), 0) << Text;
  EXPECT_EQ(Value, Cell); // the string itself

  ASSERT_EQ(SetAttr(Shape, "NAME", 0, Str("circle")), 0) << Text;
  const auto X = Number(42);
  ASSERT_EQ(Code(API.OCIObjectSetAttr(En(), E(), Shape, nullptr, nullptr,
                                      std::vector<const OraText*>{T("ORIGIN"), T("X")}.data(),
                                      std::vector<ub4>{6, 1}.data(), 2, nullptr, 0, 0, nullptr,
                                      X.data())),
            0)
      << Text;
  EXPECT_EQ(Ind[1], 0);
  EXPECT_EQ(Ind[3], 0);
  EXPECT_EQ(Ind[4], -1);
  ASSERT_EQ(GetAttr(Shape, "ORIGIN.X", AInd, Value), 0);
  EXPECT_EQ(AInd, 0);
  EXPECT_EQ(Int(Value), 42);
  ASSERT_EQ(GetAttr(Shape, "NAME", AInd, Value), 0);
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "circle");

  // A deep copy: changing the source afterwards leaves the copy alone.
  void* Copy = New(OCI_TYPECODE_OBJECT, ShapeT);
  auto FreeCopy = ScopeExit([&] { API.OCIObjectFree(En(), E(), Copy, OCI_OBJECTFREE_FORCE); });
  ASSERT_EQ(Code(API.OCIObjectCopy(En(), E(), Sv(), Shape, Ind, Copy, nullptr, ShapeT,
                                   OCI_DURATION_SESSION, OCI_DEFAULT)),
            0)
      << Text;
  ASSERT_EQ(SetAttr(Shape, "NAME", 0, Str("square")), 0);
  ASSERT_EQ(SetAttr(Shape, "NAME", -1, nullptr), 0);
  ASSERT_EQ(GetAttr(Copy, "NAME", AInd, Value), 0);
  EXPECT_EQ(AInd, 0);
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "circle");
  ASSERT_EQ(GetAttr(Shape, "NAME", AInd, Value), 0);
  EXPECT_EQ(AInd, -1);

  // Bad paths and handles.
  struct Case {
    const char* Path;
    const char* Says;
  } Cases[] = {{"NOPE", "NOPE"}, {"NAME.X", "X"}, {"ORIGIN.Z", "Z"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Path);
    EXPECT_EQ(GetAttr(Shape, C.Path, AInd, Value), 21560);
    EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
  }
  int NotAnObject = 0;
  EXPECT_EQ(GetAttr(&NotAnObject, "NAME", AInd, Value), 21560);
  EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), &NotAnObject, OCI_OBJECTFREE_FORCE)), 21560);
}

TEST_F(DirectOCIObjectsTest, NestedInstancesAndRefs) {
  void* Drawing = New(OCI_TYPECODE_OBJECT, Type("DRAWING"));
  auto Free = ScopeExit([&] { API.OCIObjectFree(En(), E(), Drawing, OCI_OBJECTFREE_FORCE); });
  OCIInd AInd = 0;
  void* Value = nullptr;
  // MAIN (a non-final type) starts without an instance: a path through it
  // is refused until one is set.
  ASSERT_EQ(GetAttr(Drawing, "MAIN", AInd, Value), 0);
  EXPECT_EQ(Value, nullptr);
  EXPECT_EQ(GetAttr(Drawing, "MAIN.NAME", AInd, Value), 21560);
  void* Shape = New(OCI_TYPECODE_OBJECT, Type("SHAPE"));
  ASSERT_EQ(SetAttr(Shape, "NAME", 0, Str("inner")), 0);
  ASSERT_EQ(SetAttr(Drawing, "MAIN", 0, Shape), 0) << Text;
  ASSERT_EQ(API.OCIObjectFree(En(), E(), Shape, OCI_OBJECTFREE_FORCE),
            0); // the drawing holds a copy
  FreeStrings();
  ASSERT_EQ(GetAttr(Drawing, "MAIN.NAME", AInd, Value), 0) << Text;
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "inner");
  // The nested instance maps to its image like any other.
  ASSERT_EQ(GetAttr(Drawing, "MAIN", AInd, Value), 0);
  void* Image = nullptr;
  EXPECT_EQ(API.OCIObjectPtr(En(), E(), Value, &Image), 0);
  EXPECT_NE(Image, nullptr);

  // REFs: a new one and a missing one are null.
  void* Ref = New(OCI_TYPECODE_REF, nullptr);
  EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<OCIRef*>(Ref)), 1);
  EXPECT_EQ(API.OCIRefIsNull(En(), nullptr), 1);
  EXPECT_EQ(API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE), 0);
  EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE)), 21560); // already freed
}

TEST_F(DirectOCIObjectsTest, VarrayOfStrings) {
  void* Names = New(OCI_TYPECODE_NAMEDCOLLECTION, Type("NAMES"));
  auto Free = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Names, OCI_OBJECTFREE_FORCE);
    FreeStrings();
  });
  auto* Coll = static_cast<OCIColl*>(Names);
  const sb2 NotNull = 0, Null = -1;
  ASSERT_EQ(API.OCICollAppend(En(), E(), Str("a"), &NotNull, Coll), 0);
  ASSERT_EQ(API.OCICollAppend(En(), E(), nullptr, &Null, Coll), 0);
  ASSERT_EQ(API.OCICollAppend(En(), E(), Str("c"), &NotNull, Coll), 0);
  EXPECT_EQ(Code(API.OCICollAppend(En(), E(), Str("d"), &NotNull, Coll)), 22165); // limit 3
  sb4 Size = 0;
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 3);

  // Elements of string kind are cells holding the string; a null one holds
  // an empty string a caller can fill and assign.
  oraboolean Exists = 0;
  void *Elem = nullptr, *ElemInd = nullptr;
  ASSERT_EQ(API.OCICollGetElem(En(), E(), Coll, 1, &Exists, &Elem, &ElemInd), 0);
  EXPECT_EQ(Exists, 1);
  EXPECT_EQ(*static_cast<sb2*>(ElemInd), -1);
  OCIString** Cell = static_cast<OCIString**>(Elem);
  ASSERT_EQ(API.OCIStringAssignText(En(), E(), T("b"), 1, Cell), 0);
  ASSERT_EQ(API.OCICollAssignElem(En(), E(), 1, *Cell, &NotNull, Coll), 0);
  std::string All;
  for (sb4 I = 0; I < 3; ++I) {
    ASSERT_EQ(API.OCICollGetElem(En(), E(), Coll, I, &Exists, &Elem, &ElemInd), 0);
    EXPECT_EQ(*static_cast<sb2*>(ElemInd), 0);
    All += Read(*static_cast<OCIString**>(Elem));
  }
  EXPECT_EQ(All, "abc");
  // Beyond the end: no element, nothing grows; assigning there is refused.
  ASSERT_EQ(API.OCICollGetElem(En(), E(), Coll, 5, &Exists, &Elem, &ElemInd), 0);
  EXPECT_EQ(Exists, 0);
  EXPECT_EQ(Code(API.OCICollAssignElem(En(), E(), 3, Str("x"), &NotNull, Coll)), 22165);
  // A VARRAY has no gaps.
  EXPECT_EQ(Code(API.OCITableDelete(En(), E(), 0, Coll)), 21560);
  // Its limit; a trim takes elements from the end, no more than it holds.
  EXPECT_EQ(API.OCICollMax(En(), Coll), 3);
  EXPECT_EQ(Code(API.OCICollTrim(En(), E(), 4, Coll)), 22165);
  ASSERT_EQ(API.OCICollTrim(En(), E(), 2, Coll), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 1);
  ASSERT_EQ(API.OCICollGetElem(En(), E(), Coll, 0, &Exists, &Elem, &ElemInd), 0);
  EXPECT_EQ(Read(*static_cast<OCIString**>(Elem)), "a");
  ASSERT_EQ(API.OCICollTrim(En(), E(), 1, Coll), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 0);
}

TEST_F(DirectOCIObjectsTest, NestedTablesWithGapsAndAssign) {
  OCIType* NumsT = Type("NUMS");
  void* Nums = New(OCI_TYPECODE_NAMEDCOLLECTION, NumsT);
  void* Other = New(OCI_TYPECODE_NAMEDCOLLECTION, NumsT);
  auto Free = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Nums, OCI_OBJECTFREE_FORCE);
    API.OCIObjectFree(En(), E(), Other, OCI_OBJECTFREE_FORCE);
  });
  auto* Coll = static_cast<OCIColl*>(Nums);
  const sb2 NotNull = 0;
  for (int V : {10, 20, 30, 40})
    ASSERT_EQ(API.OCICollAppend(En(), E(), Number(V).data(), &NotNull, Coll), 0);
  ASSERT_EQ(Code(API.OCITableDelete(En(), E(), 1, Coll)), 0);
  ASSERT_EQ(Code(API.OCITableDelete(En(), E(), 2, Coll)), 0);
  EXPECT_EQ(Code(API.OCITableDelete(En(), E(), 1, Coll)), 22160);
  EXPECT_EQ(Code(API.OCITableDelete(En(), E(), 9, Coll)), 22160);
  sb4 Size = 0;
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 4);
  ASSERT_EQ(API.OCITableSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 2);
  // Walking the table skips the gaps.
  struct Step {
    sb4 From, Next;
    oraboolean Exists;
  } Steps[] = {{-1, 0, 1}, {0, 3, 1}, {1, 3, 1}, {3, 0, 0}};
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.From);
    sb4 Next = 0;
    oraboolean Exists = 9;
    ASSERT_EQ(API.OCITableNext(En(), E(), S.From, Coll, &Next, &Exists), 0);
    EXPECT_EQ(Exists, S.Exists);
    if (S.Exists) {
      EXPECT_EQ(Next, S.Next);
    }
  }
  // A copy keeps values and gaps; assigning into a gap fills it again.
  ASSERT_EQ(API.OCICollAssign(En(), E(), Coll, static_cast<OCIColl*>(Other)), 0);
  ASSERT_EQ(API.OCICollAssignElem(En(), E(), 1, Number(21).data(), &NotNull,
                                  static_cast<OCIColl*>(Other)),
            0);
  std::vector<int64_t> Seen;
  for (sb4 I = 0; I < 4; ++I) {
    oraboolean Exists = 0;
    void *Elem = nullptr, *Ind = nullptr;
    ASSERT_EQ(API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(Other), I, &Exists, &Elem, &Ind),
              0);
    Seen.push_back(Exists ? Int(Elem) : -1);
  }
  EXPECT_EQ(Seen, (std::vector<int64_t>{10, 21, -1, 40}));
  ASSERT_EQ(API.OCITableSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 2); // the source is unchanged
  // A nested table has no limit; a trim removes gaps and elements alike.
  EXPECT_EQ(API.OCICollMax(En(), Coll), 0);
  ASSERT_EQ(API.OCICollTrim(En(), E(), 2, Coll), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 2);
  ASSERT_EQ(API.OCITableSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 1);
}

TEST_F(DirectOCIObjectsTest, CollectionOfObjectsInsideAnObject) {
  void* Drawing = New(OCI_TYPECODE_OBJECT, Type("DRAWING"));
  auto Free = ScopeExit([&] { API.OCIObjectFree(En(), E(), Drawing, OCI_OBJECTFREE_FORCE); });
  // A collection attribute holds an empty collection from the start.
  OCIInd AInd = 0;
  void* Pts = nullptr;
  ASSERT_EQ(GetAttr(Drawing, "PTS", AInd, Pts), 0);
  auto* Coll = static_cast<OCIColl*>(Pts);
  sb4 Size = -1;
  ASSERT_EQ(API.OCICollSize(En(), E(), Coll, &Size), 0);
  EXPECT_EQ(Size, 0);
  // Appending a null object element makes an instance for it; the element
  // is the cell that holds the instance, its indicator the instance's.
  const sb2 Null = -1;
  ASSERT_EQ(API.OCICollAppend(En(), E(), nullptr, &Null, Coll), 0);
  oraboolean Exists = 0;
  void *Elem = nullptr, *ElemInd = nullptr;
  ASSERT_EQ(API.OCICollGetElem(En(), E(), Coll, 0, &Exists, &Elem, &ElemInd), 0);
  void* Point = nullptr;
  std::memcpy(&Point, Elem, sizeof Point);
  sb2* PointInd = nullptr;
  ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Point, reinterpret_cast<void**>(&PointInd)), 0);
  EXPECT_EQ(ElemInd, PointInd);
  ASSERT_EQ(SetAttr(Point, "Y", 0, Number(7).data()), 0);
  // The drawing's copy carries the element along.
  void* Copy = New(OCI_TYPECODE_OBJECT, Type("DRAWING"));
  auto FreeCopy = ScopeExit([&] { API.OCIObjectFree(En(), E(), Copy, OCI_OBJECTFREE_FORCE); });
  ASSERT_EQ(API.OCIObjectCopy(En(), E(), Sv(), Drawing, nullptr, Copy, nullptr, nullptr,
                              OCI_DURATION_SESSION, OCI_DEFAULT),
            0);
  ASSERT_EQ(GetAttr(Copy, "PTS", AInd, Pts), 0);
  EXPECT_NE(Pts, Coll);
  ASSERT_EQ(API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(Pts), 0, &Exists, &Elem, &ElemInd),
            0);
  std::memcpy(&Point, Elem, sizeof Point);
  void* Value = nullptr;
  ASSERT_EQ(GetAttr(Point, "Y", AInd, Value), 0);
  EXPECT_EQ(AInd, 0);
  EXPECT_EQ(Int(Value), 7);
}

// Object and collection columns fetched into instances: the define makes an
// instance in an empty cell and fills the same one on the next row; a null
// column gives null indicators.
TEST_F(DirectOCIObjectsTest, DefineObjectFetchesInstances) {
  // Sql prepared and executed in S (a query without fetching): the first
  // failing step's status or ORA number, which callers ASSERT.
  auto Run = [&](TOCIHandle& S, const char* Sql) -> int {
    if (const sword R = S.Alloc(Env))
      return R;
    if (const int R = Code(API.OCIStmtPrepare3(Sv(), static_cast<OCIStmt*>(S), E(), T(Sql),
                                               static_cast<ub4>(std::strlen(Sql)), OCI_NTV_SYNTAX,
                                               OCI_DEFAULT)))
      return R;
    const ub4 Iters = std::strncmp(Sql, "SELECT", 6) == 0 ? 0 : 1;
    return Code(API.OCIStmtExecute(Sv(), static_cast<OCIStmt*>(S), E(), Iters, 0, nullptr, nullptr,
                                   OCI_DEFAULT));
  };
  for (const char* Sql :
       {"CREATE TABLE stamps (id NUMBER, s stamp, ns nums)",
        "INSERT INTO stamps VALUES (1, stamp('one', DATE '2024-02-29', 12), nums(1, NULL, 7))",
        "INSERT INTO stamps VALUES (2, NULL, NULL)",
        "INSERT INTO stamps VALUES (3, stamp(NULL, NULL, -3), nums())"}) {
    TOCIHandle S(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Run(S, Sql), 0) << Sql << ": " << Text;
  }
  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Run(Stmt, "SELECT s, ns FROM stamps ORDER BY id"), 0) << Text;
  auto* St = static_cast<OCIStmt*>(Stmt);
  // The column describes as a named type, with its type's name.
  const auto Column = ColumnType(Stmt, 2);
  EXPECT_EQ(Column.DataType, 108);
  EXPECT_EQ(Column.Name, "NUMS");
  void *Stamp = nullptr, *Nums = nullptr, *StampInd = nullptr, *NumsInd = nullptr;
  auto FreeAll = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Stamp, OCI_OBJECTFREE_FORCE);
    API.OCIObjectFree(En(), E(), Nums, OCI_OBJECTFREE_FORCE);
  });
  sb2 Ind[2] = {5, 5};
  OCIDefine *D1 = nullptr, *D2 = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D1, E(), 1, nullptr, 0, SQLT_NTY, &Ind[0], nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineByPos(St, &D2, E(), 2, nullptr, 0, SQLT_NTY, &Ind[1], nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  ASSERT_EQ(Code(API.OCIDefineObject(D1, E(), Type("STAMP"), &Stamp, nullptr, &StampInd, nullptr)),
            0)
      << Text;
  ASSERT_EQ(API.OCIDefineObject(D2, E(), Type("NUMS"), &Nums, nullptr, &NumsInd, nullptr), 0);

  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
  ASSERT_NE(Stamp, nullptr);
  ASSERT_NE(Nums, nullptr);
  EXPECT_EQ(Ind[0], 0);
  EXPECT_EQ(Ind[1], 0);
  const void* const FirstStamp = Stamp;
  OCIInd AInd = -1;
  void* Value = nullptr;
  ASSERT_EQ(GetAttr(Stamp, "LABEL", AInd, Value), 0) << Text;
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "one");
  ASSERT_EQ(GetAttr(Stamp, "N", AInd, Value), 0);
  EXPECT_EQ(Int(Value), 12);
  ASSERT_EQ(GetAttr(Stamp, "AT", AInd, Value), 0);
  ASSERT_EQ(AInd, 0);
  sb2 Year = 0;
  std::memcpy(&Year, Value, sizeof Year);
  const auto* Date = static_cast<const unsigned char*>(Value);
  EXPECT_EQ(Year, 2024);
  EXPECT_EQ(Date[2], 2);
  EXPECT_EQ(Date[3], 29);
  EXPECT_EQ(Date[4] + Date[5] + Date[6], 0);
  EXPECT_EQ(static_cast<sb2*>(StampInd)[0], 0);
  sb4 Size = 0;
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(Nums), &Size), 0);
  ASSERT_EQ(Size, 3);
  const sb2 ElemInds[] = {0, -1, 0};
  for (sb4 I = 0; I < 3; ++I) {
    oraboolean Exists = 0;
    void *Elem = nullptr, *ElemInd = nullptr;
    ASSERT_EQ(
        API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(Nums), I, &Exists, &Elem, &ElemInd), 0);
    EXPECT_EQ(*static_cast<sb2*>(ElemInd), ElemInds[I]) << I;
    if (ElemInds[I] == 0) {
      EXPECT_EQ(Int(Elem), I == 0 ? 1 : 7);
    }
  }

  // A null column: the same instances, marked null.
  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
  EXPECT_EQ(Stamp, FirstStamp);
  EXPECT_EQ(Ind[0], -1);
  EXPECT_EQ(Ind[1], -1);
  EXPECT_EQ(static_cast<sb2*>(StampInd)[0], -1);
  EXPECT_EQ(*static_cast<sb2*>(NumsInd), -1);

  // Null attributes and an empty collection.
  ASSERT_EQ(Code(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0) << Text;
  EXPECT_EQ(static_cast<sb2*>(StampInd)[0], 0);
  ASSERT_EQ(GetAttr(Stamp, "LABEL", AInd, Value), 0);
  EXPECT_EQ(AInd, -1);
  ASSERT_EQ(GetAttr(Stamp, "AT", AInd, Value), 0);
  EXPECT_EQ(AInd, -1);
  ASSERT_EQ(GetAttr(Stamp, "N", AInd, Value), 0);
  EXPECT_EQ(Int(Value), -3);
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(Nums), &Size), 0);
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(*static_cast<sb2*>(NumsInd), 0);
  EXPECT_EQ(API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT), OCI_NO_DATA);

  // A final object in place and a collection inside an object.
  for (const char* Sql : {"CREATE TABLE shapes (s shape)",
                          "INSERT INTO shapes VALUES (shape('c', point(1, 2), names('a', NULL, "
                          "'b')))"}) {
    TOCIHandle S(API, OCI_HTYPE_STMT);
    ASSERT_EQ(Run(S, Sql), 0) << Sql << ": " << Text;
  }
  TOCIHandle Shapes(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Run(Shapes, "SELECT s FROM shapes"), 0) << Text;
  void* Shape = nullptr;
  auto FreeShape = ScopeExit([&] { API.OCIObjectFree(En(), E(), Shape, OCI_OBJECTFREE_FORCE); });
  OCIDefine* D4 = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Shapes), &D4, E(), 1, nullptr, 0, SQLT_NTY,
                               nullptr, nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(API.OCIDefineObject(D4, E(), Type("SHAPE"), &Shape, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(Code(API.OCIStmtFetch(static_cast<OCIStmt*>(Shapes), E(), 1, OCI_DEFAULT, OCI_DEFAULT)),
            0)
      << Text;
  ASSERT_EQ(GetAttr(Shape, "ORIGIN.Y", AInd, Value), 0);
  EXPECT_EQ(AInd, 0);
  EXPECT_EQ(Int(Value), 2);
  ASSERT_EQ(GetAttr(Shape, "NAME", AInd, Value), 0);
  EXPECT_EQ(Read(static_cast<OCIString*>(Value)), "c");
  ASSERT_EQ(GetAttr(Shape, "TAGS", AInd, Value), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(Value), &Size), 0);
  EXPECT_EQ(Size, 3);

  // Only a define of the named type takes an object; a wrong type is refused.
  OCIDefine* D3 = nullptr;
  ASSERT_EQ(
      API.OCIDefineByPos(St, &D3, E(), 1, Ind, 2, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
      0);
  EXPECT_EQ(Code(API.OCIDefineObject(D3, E(), Type("STAMP"), &Stamp, nullptr, nullptr, nullptr)),
            1007);
  EXPECT_EQ(Code(API.OCIDefineObject(D1, E(), nullptr, &Stamp, nullptr, nullptr, nullptr)), 21560);
}

} // namespace
} // namespace renovo
