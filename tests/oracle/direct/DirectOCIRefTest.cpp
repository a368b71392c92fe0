// Tests of REFs in the Direct call table against the in-process test server:
// REF columns and REF attributes fetched, OCIRefIsNull, and OCIObjectPin2
// reading the referenced object over the wire (null and dangling REFs fail
// with a diagnostic and leave the caller's instance cell alone).
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

// Object tables are made through a session: the server lists them with
// their types.
static const char* const Tables[] = {
    "CREATE TABLE people OF person",
    "INSERT INTO people VALUES ('Ann', 41)",
    "INSERT INTO people VALUES ('Bob', 37)",
    "CREATE TABLE staff (id NUMBER, e emp, r REF person)",
    "INSERT INTO staff SELECT 1, emp('lead', REF(p)), REF(p) FROM people p WHERE p.name = 'Ann'",
    "INSERT INTO staff VALUES (2, emp('none', NULL), NULL)",
    "CREATE TABLE crews (id NUMBER, rs prefs)",
    "INSERT INTO crews SELECT 1, prefs(NULL, REF(p)) FROM people p WHERE p.name = 'Bob'",
};

class DirectOCIRefTest : public TDirectObjectTest<DirectOCIRefTest> {
public:
  static constexpr const char* Script = R"(
sql CREATE TYPE person AS OBJECT (name VARCHAR2(20), age NUMBER(3))
sql CREATE TYPE emp AS OBJECT (title VARCHAR2(20), boss REF person)
sql CREATE TYPE prefs AS TABLE OF REF person
)";

protected:
  void SetUp() override {
    TDirectObjectTest::SetUp();
    if (!TablesMade && !HasFatalFailure()) {
      for (const char* Sql : Tables)
        Run(Sql);
      ASSERT_EQ(API.OCITransCommit(Svc, Err, OCI_DEFAULT), 0);
      TablesMade = true;
    }
  }

  // Runs a statement; a query is executed without fetching and returned
  // (freed with the test). nullptr when the allocation failed, which callers
  // ASSERT against.
  OCIStmt* Run(const char* Sql) {
    auto* St = NewStatement();
    if (!St)
      return nullptr;
    EXPECT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql), static_cast<ub4>(std::strlen(Sql)),
                                       OCI_NTV_SYNTAX, OCI_DEFAULT)),
              0)
        << Text;
    const bool Query = std::strncmp(Sql, "SELECT", 6) == 0;
    EXPECT_EQ(
        Code(API.OCIStmtExecute(Sv(), St, E(), Query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << Sql << ": " << Text;
    return St;
  }
  // A fetch of one row: 0, OCI_NO_DATA, or the ORA number of a failure.
  int Fetch(OCIStmt* St) {
    const sword Status = API.OCIStmtFetch(St, E(), 1, OCI_DEFAULT, OCI_DEFAULT);
    return Status == OCI_NO_DATA ? Status : Code(Status);
  }
  // Defines column Pos as a REF to a PERSON (with an indicator) or as an
  // object of type Name.
  void DefineRef(OCIStmt* St, ub4 Pos, void** Cell, sb2* Ind) {
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), Pos, nullptr, 0, SQLT_REF, Ind, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    ASSERT_EQ(Code(API.OCIDefineObject(D, E(), Type("PERSON"), Cell, nullptr, nullptr, nullptr)), 0)
        << Text;
  }
  void DefineObject(OCIStmt* St, ub4 Pos, const char* Name, void** Cell) {
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), Pos, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
              0);
    ASSERT_EQ(API.OCIDefineObject(D, E(), Type(Name), Cell, nullptr, nullptr, nullptr), 0);
  }
  int Pin(void* Ref, void** Object, int Option = OCI_PIN_ANY, ub2 Duration = OCI_DURATION_SESSION,
          int Lock = OCI_LOCK_NONE) {
    return Code(API.OCIObjectPin2(En(), Sv(), E(), static_cast<OCIRef*>(Ref), nullptr, Option,
                                  Duration, Lock, Object));
  }
  // An attribute of an instance: its indicator, and its value pointer.
  void* Attr(void* Instance, const char* Name, OCIInd& Ind) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    void *NullStruct = nullptr, *Value = nullptr;
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCIObjectGetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1,
                                        nullptr, 0, &Ind, &NullStruct, &Value, &Tdo)),
              0)
        << Text;
    return Value;
  }
  // A PERSON instance's name and age as "name/age".
  std::string Person(void* Instance) {
    OCIInd Ind = -1;
    const std::string Name = Read(static_cast<OCIString*>(Attr(Instance, "NAME", Ind)));
    return Name + "/" + std::to_string(Int(Attr(Instance, "AGE", Ind)));
  }

  static inline bool TablesMade = false;
};

// REF(alias) of an object table: a REF column of the row's type, fetched into
// the same REF row after row; each pins to its own row's object.
TEST_F(DirectOCIRefTest, RefColumnPinsTheRowsObject) {
  OCIStmt* St = Run("SELECT REF(p), p.name FROM people p ORDER BY p.name");
  ASSERT_NE(St, nullptr);
  const auto Column = ColumnType(St, 1);
  EXPECT_EQ(Column.DataType, 110);
  EXPECT_EQ(Column.Name, "PERSON");

  void* Ref = nullptr;
  sb2 Ind = 5;
  auto FreeRef = ScopeExit([&] { API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE); });
  DefineRef(St, 1, &Ref, &Ind);
  void* First = nullptr;
  for (const char* Expected : {"Ann/41", "Bob/37"}) {
    SCOPED_TRACE(Expected);
    ASSERT_EQ(Fetch(St), 0) << Text;
    ASSERT_NE(Ref, nullptr);
    if (!First)
      First = Ref;
    EXPECT_EQ(Ref, First);
    EXPECT_EQ(Ind, 0);
    EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<OCIRef*>(Ref)), 0);
    void* Object = nullptr;
    ASSERT_EQ(Pin(Ref, &Object), 0) << Text;
    ASSERT_NE(Object, nullptr);
    EXPECT_EQ(Person(Object), Expected);
    sb2* ObjInd = nullptr;
    ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Object, reinterpret_cast<void**>(&ObjInd)), 0);
    EXPECT_EQ(ObjInd[0], 0);
  }
  EXPECT_EQ(Fetch(St), OCI_NO_DATA);

  // Pins other than the provider's (any version, session, no lock) are
  // refused, as is a pointer that is no REF; the cell stays as it was.
  struct Case {
    int Option, Duration, Lock, Ora;
  } Cases[] = {{OCI_PIN_DEFAULT, OCI_DURATION_SESSION, OCI_LOCK_NONE, 3001},
               {OCI_PIN_ANY, OCI_DURATION_TRANS, OCI_LOCK_NONE, 3001},
               {OCI_PIN_ANY, OCI_DURATION_SESSION, OCI_LOCK_X, 3001}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Option * 100 + C.Duration * 10 + C.Lock);
    void* Object = &Ind;
    EXPECT_EQ(Pin(Ref, &Object, C.Option, static_cast<ub2>(C.Duration), C.Lock), C.Ora);
    EXPECT_EQ(Object, &Ind);
  }
  void* Object = &Ind;
  EXPECT_EQ(Pin(&Ind, &Object), 21560);
  EXPECT_EQ(Object, &Ind);

  // VALUE(alias) is the row's object, fetched or stored in a column.
  Run("CREATE TABLE copies (p person)");
  Run("INSERT INTO copies SELECT VALUE(p) FROM people p WHERE p.name = 'Bob'");
  for (const char* Sql :
       {"SELECT VALUE(p) FROM people p WHERE p.name = 'Bob'", "SELECT p FROM copies"}) {
    SCOPED_TRACE(Sql);
    OCIStmt* Values = Run(Sql);
    ASSERT_NE(Values, nullptr);
    void* Bob = nullptr;
    auto FreeBob = ScopeExit([&] { API.OCIObjectFree(En(), E(), Bob, OCI_OBJECTFREE_FORCE); });
    DefineObject(Values, 1, "PERSON", &Bob);
    ASSERT_EQ(Fetch(Values), 0) << Text;
    EXPECT_EQ(Person(Bob), "Bob/37");
  }
}

// A REF attribute inside an object image and a REF column: set, null, and
// a null REF, whose pin fails with a diagnostic.
TEST_F(DirectOCIRefTest, RefAttributesAndNullRefs) {
  OCIStmt* St = Run("SELECT e, r FROM staff ORDER BY id");
  ASSERT_NE(St, nullptr);
  void *Emp = nullptr, *Ref = nullptr;
  sb2 Ind = 5;
  auto Free = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Emp, OCI_OBJECTFREE_FORCE);
    API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE);
  });
  DefineObject(St, 1, "EMP", &Emp);
  DefineRef(St, 2, &Ref, &Ind);

  ASSERT_EQ(Fetch(St), 0) << Text;
  OCIInd BossInd = -1;
  void* Boss = Attr(Emp, "BOSS", BossInd);
  EXPECT_EQ(BossInd, 0);
  ASSERT_NE(Boss, nullptr);
  EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<OCIRef*>(Boss)), 0);
  void* Object = nullptr;
  ASSERT_EQ(Pin(Boss, &Object), 0) << Text;
  EXPECT_EQ(Person(Object), "Ann/41");
  EXPECT_EQ(Ind, 0);
  Object = nullptr;
  ASSERT_EQ(Pin(Ref, &Object), 0) << Text;
  EXPECT_EQ(Person(Object), "Ann/41");

  ASSERT_EQ(Fetch(St), 0) << Text;
  Boss = Attr(Emp, "BOSS", BossInd);
  EXPECT_EQ(BossInd, -1);
  EXPECT_EQ(Ind, -1);
  for (void* Null : {Boss, Ref}) {
    EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<OCIRef*>(Null)), 1);
    if (!Null)
      continue; // an attribute never set holds no REF at all
    Object = &Ind;
    EXPECT_EQ(Pin(Null, &Object), 21700);
    EXPECT_NE(Text.find("null"), std::string::npos) << Text;
    EXPECT_EQ(Object, &Ind);
  }

  // A nested table of REFs: a null one and one to Bob.
  OCIStmt* Crews = Run("SELECT rs FROM crews");
  ASSERT_NE(Crews, nullptr);
  void* Crew = nullptr;
  auto FreeCrew = ScopeExit([&] { API.OCIObjectFree(En(), E(), Crew, OCI_OBJECTFREE_FORCE); });
  DefineObject(Crews, 1, "PREFS", &Crew);
  ASSERT_EQ(Fetch(Crews), 0) << Text;
  for (sb4 I = 0; I < 2; ++I) {
    SCOPED_TRACE(I);
    oraboolean Exists = 0;
    void *Elem = nullptr, *ElemInd = nullptr;
    ASSERT_EQ(
        API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(Crew), I, &Exists, &Elem, &ElemInd), 0);
    ASSERT_EQ(Exists, 1);
    EXPECT_EQ(*static_cast<sb2*>(ElemInd), I == 0 ? -1 : 0);
    void* Member = nullptr;
    std::memcpy(&Member, Elem, sizeof Member);
    EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<OCIRef*>(Member)), I == 0 ? 1 : 0);
    if (I == 1) {
      Object = nullptr;
      ASSERT_EQ(Pin(Member, &Object), 0) << Text;
      EXPECT_EQ(Person(Object), "Bob/37");
    }
  }

  // DEREF of a REF column: the object, and null for a null REF.
  OCIStmt* Derefs = Run("SELECT DEREF(r) FROM staff ORDER BY id");
  ASSERT_NE(Derefs, nullptr);
  void* Lead = nullptr;
  auto FreeLead = ScopeExit([&] { API.OCIObjectFree(En(), E(), Lead, OCI_OBJECTFREE_FORCE); });
  DefineObject(Derefs, 1, "PERSON", &Lead);
  ASSERT_EQ(Fetch(Derefs), 0) << Text;
  EXPECT_EQ(Person(Lead), "Ann/41");
  ASSERT_EQ(Fetch(Derefs), 0) << Text;
  sb2* LeadInd = nullptr;
  ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Lead, reinterpret_cast<void**>(&LeadInd)), 0);
  EXPECT_EQ(LeadInd[0], -1);
}

// A REF whose row was deleted: the pin fails with the diagnostic and leaves
// the cell alone; a REF the caller made is null.
TEST_F(DirectOCIRefTest, DanglingRefFailsToPin) {
  Run("INSERT INTO people VALUES ('Cid', 9)");
  OCIStmt* St = Run("SELECT REF(p) FROM people p WHERE p.name = 'Cid'");
  ASSERT_NE(St, nullptr);
  void* Ref = nullptr;
  sb2 Ind = 5;
  auto FreeRef = ScopeExit([&] { API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE); });
  DefineRef(St, 1, &Ref, &Ind);
  ASSERT_EQ(Fetch(St), 0) << Text;
  void* Object = nullptr;
  ASSERT_EQ(Pin(Ref, &Object), 0) << Text;
  EXPECT_EQ(Person(Object), "Cid/9");
  // The caller may free a pinned object before the session ends.
  EXPECT_EQ(API.OCIObjectFree(En(), E(), Object, OCI_OBJECTFREE_FORCE), 0);

  Run("DELETE FROM people WHERE name = 'Cid'");
  Object = &Ind;
  EXPECT_EQ(Pin(Ref, &Object), 21700);
  EXPECT_EQ(Text.find("null"), std::string::npos) << Text;
  EXPECT_EQ(Object, &Ind);

  void* Made = nullptr;
  ASSERT_EQ(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_REF, nullptr, nullptr,
                             OCI_DURATION_SESSION, 1, &Made),
            0);
  EXPECT_EQ(Pin(Made, &Object), 21700);
  EXPECT_EQ(API.OCIObjectFree(En(), E(), Made, OCI_OBJECTFREE_FORCE), 0);
}

// A REF goes back to the server as a bind (external type 110 with
// OCIBindObject): compared in a WHERE clause (a null one by its indicator),
// dereferenced, and as an attribute inside a bound object's image.
TEST_F(DirectOCIRefTest, RefBindsReachTheRow) {
  OCIStmt* St = Run("SELECT REF(p) FROM people p WHERE p.name = 'Bob'");
  ASSERT_NE(St, nullptr);
  void* Ref = nullptr;
  sb2 Ind = 5;
  auto FreeRef = ScopeExit([&] { API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE); });
  DefineRef(St, 1, &Ref, &Ind);
  ASSERT_EQ(Fetch(St), 0) << Text;
  // Prepares Sql and binds position 1: the REF, or with a type name an
  // object in Cell; executes when Query (fetching nothing) or runs it.
  auto Bound = [&](const char* Sql, void** Cell, sb2* BindInd, const char* Object = nullptr) {
    OCIStmt* Q = NewStatement();
    if (!Q)
      return Q;
    EXPECT_EQ(Code(API.OCIStmtPrepare3(Sv(), Q, E(), T(Sql), static_cast<ub4>(std::strlen(Sql)),
                                       OCI_NTV_SYNTAX, OCI_DEFAULT)),
              0);
    OCIBind* B = nullptr;
    EXPECT_EQ(API.OCIBindByPos(Q, &B, E(), 1, nullptr, 0, Object ? SQLT_NTY : SQLT_REF, BindInd,
                               nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              0);
    EXPECT_EQ(Code(API.OCIBindObject(B, E(), Type(Object ? Object : "PERSON"), Cell, nullptr,
                                     nullptr, nullptr)),
              0)
        << Text;
    const bool Query = std::strncmp(Sql, "SELECT", 6) == 0;
    EXPECT_EQ(
        Code(API.OCIStmtExecute(Sv(), Q, E(), Query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
        << Sql << ": " << Text;
    return Q;
  };

  for (const sb2 RefInd : {0, -1}) {
    SCOPED_TRACE(RefInd);
    sb2 BindInd = RefInd;
    OCIStmt* Q = Bound("SELECT p.name FROM people p WHERE REF(p) = :1", &Ref, &BindInd);
    ASSERT_NE(Q, nullptr);
    char Name[21] = {};
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(Q, &D, E(), 1, Name, sizeof Name, SQLT_STR, nullptr, nullptr,
                                 nullptr, OCI_DEFAULT),
              0);
    if (RefInd == 0) {
      ASSERT_EQ(Fetch(Q), 0) << Text;
      EXPECT_STREQ(Name, "Bob");
    }
    EXPECT_EQ(Fetch(Q), OCI_NO_DATA);
  }

  void* Object = nullptr;
  auto FreeObject = ScopeExit([&] { API.OCIObjectFree(En(), E(), Object, OCI_OBJECTFREE_FORCE); });
  OCIStmt* Q = Bound("SELECT DEREF(:1) FROM DUAL", &Ref, nullptr);
  ASSERT_NE(Q, nullptr);
  DefineObject(Q, 1, "PERSON", &Object);
  ASSERT_EQ(Fetch(Q), 0) << Text;
  EXPECT_EQ(Person(Object), "Bob/37");

  // An EMP whose BOSS is the REF goes in as an image and comes back.
  void* Emp = nullptr;
  ASSERT_EQ(API.OCIObjectNew(En(), E(), Sv(), OCI_TYPECODE_OBJECT, Type("EMP"), nullptr,
                             OCI_DURATION_SESSION, 1, &Emp),
            0);
  auto FreeEmp = ScopeExit([&] { API.OCIObjectFree(En(), E(), Emp, OCI_OBJECTFREE_FORCE); });
  sb2* EmpInd = nullptr;
  ASSERT_EQ(API.OCIObjectGetInd(En(), E(), Emp, reinterpret_cast<void**>(&EmpInd)), 0);
  EmpInd[0] = 0;
  const OraText* Boss = T("BOSS");
  const ub4 BossLength = 4;
  ASSERT_EQ(Code(API.OCIObjectSetAttr(En(), E(), Emp, nullptr, nullptr, &Boss, &BossLength, 1,
                                      nullptr, 0, 0, nullptr, Ref)),
            0)
      << Text;
  Bound("INSERT INTO staff (id, e) VALUES (3, :1)", &Emp, nullptr, "EMP");
  void* Back = nullptr;
  auto FreeBack = ScopeExit([&] { API.OCIObjectFree(En(), E(), Back, OCI_OBJECTFREE_FORCE); });
  OCIStmt* Read = Run("SELECT e FROM staff WHERE id = 3");
  ASSERT_NE(Read, nullptr);
  DefineObject(Read, 1, "EMP", &Back);
  ASSERT_EQ(Fetch(Read), 0) << Text;
  OCIInd BossInd = -1;
  void* BackBoss = Attr(Back, "BOSS", BossInd);
  ASSERT_EQ(BossInd, 0);
  void* Pinned = nullptr;
  ASSERT_EQ(Pin(BackBoss, &Pinned), 0) << Text;
  EXPECT_EQ(Person(Pinned), "Bob/37");
  Run("ROLLBACK");
}

// The REF entries that work on the REF bytes alone: hex text, a copy into a
// new or an existing REF, and a clear that makes the REF null.
TEST_F(DirectOCIRefTest, RefHexAssignAndClear) {
  OCIStmt* St = Run("SELECT REF(p) FROM people p ORDER BY p.name");
  ASSERT_NE(St, nullptr);
  void* Ref = nullptr;
  OCIRef* Copy = nullptr;
  sb2 Ind = 5;
  auto FreeRefs = ScopeExit([&] {
    API.OCIObjectFree(En(), E(), Ref, OCI_OBJECTFREE_FORCE);
    API.OCIObjectFree(En(), E(), Copy, OCI_OBJECTFREE_FORCE);
  });
  DefineRef(St, 1, &Ref, &Ind);
  auto Hex = [&](const void* R) {
    std::string Out(200, '\0');
    ub4 Length = static_cast<ub4>(Out.size());
    EXPECT_EQ(Code(API.OCIRefToHex(En(), E(), static_cast<const OCIRef*>(R),
                                   reinterpret_cast<OraText*>(&Out[0]), &Length)),
              0)
        << Text;
    Out.resize(Length);
    return Out;
  };
  ASSERT_EQ(Fetch(St), 0) << Text;
  const std::string Ann = Hex(Ref);
  EXPECT_FALSE(Ann.empty());
  EXPECT_EQ(Ann.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // A buffer too small is refused with the length it needs.
  char Small[4];
  ub4 Length = sizeof Small;
  EXPECT_EQ(Code(API.OCIRefToHex(En(), E(), static_cast<OCIRef*>(Ref),
                                 reinterpret_cast<OraText*>(Small), &Length)),
            1877);
  EXPECT_EQ(Length, Ann.size());
  // A copy into a new REF pins the same row; the next row's REF differs and
  // a copy over the existing REF follows it.
  ASSERT_EQ(API.OCIRefAssign(En(), E(), static_cast<OCIRef*>(Ref), &Copy), 0) << Text;
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(static_cast<void*>(Copy), Ref);
  EXPECT_EQ(Hex(Copy), Ann);
  void* Object = nullptr;
  ASSERT_EQ(Pin(Copy, &Object), 0) << Text;
  EXPECT_EQ(Person(Object), "Ann/41");
  ASSERT_EQ(Fetch(St), 0) << Text;
  const std::string Bob = Hex(Ref);
  EXPECT_NE(Bob, Ann);
  OCIRef* const Existing = Copy;
  ASSERT_EQ(API.OCIRefAssign(En(), E(), static_cast<OCIRef*>(Ref), &Copy), 0);
  EXPECT_EQ(Copy, Existing);
  EXPECT_EQ(Hex(Copy), Bob);
  // A clear makes the REF null with empty hex text; the source stays.
  API.OCIRefClear(En(), Copy);
  EXPECT_EQ(API.OCIRefIsNull(En(), Copy), 1);
  EXPECT_EQ(Hex(Copy), "");
  EXPECT_EQ(Hex(Ref), Bob);
  // What is no REF is refused.
  int NotARef = 0;
  OCIRef* Target = nullptr;
  EXPECT_EQ(Code(API.OCIRefAssign(En(), E(), reinterpret_cast<OCIRef*>(&NotARef), &Target)), 21560);
  EXPECT_EQ(Target, nullptr);
}

} // namespace
} // namespace renovo
