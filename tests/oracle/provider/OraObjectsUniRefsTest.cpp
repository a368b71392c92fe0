// Tests of REF values against the test server in Direct mode: REF columns of
// an object table defined into a value's REF cell, pins that read the
// referenced row through the object accessors, dangling and null REFs, hex
// text, copies and clears, and REF attributes as child values.
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraObjectsUni.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraObjectsServerTest.h"

namespace renovo {
namespace {

constexpr char RefsScript[] = R"(
sql CREATE TYPE rperson AS OBJECT (name VARCHAR2(20), age NUMBER(3))
sql CREATE TYPE rteam AS OBJECT (title VARCHAR2(20), lead REF rperson)
)";

class OraObjectsUniRefsTest : public TOraObjectsServerTest<OraObjectsUniRefsTest> {
public:
  static constexpr const char* Script = RefsScript;

protected:
  void SetUp() override {
    Conn = Connect();
    if (!TablesMade) {
      for (const char* Sql :
           {"CREATE TABLE rpeople OF rperson", "INSERT INTO rpeople VALUES ('Ann', 41)",
            "INSERT INTO rpeople VALUES ('Bob', 37)", "INSERT INTO rpeople VALUES ('Cid', 29)",
            "CREATE TABLE rteams (id NUMBER, t rteam)",
            "INSERT INTO rteams SELECT 1, rteam('core', REF(p)) FROM rpeople p WHERE p.name = "
            "'Bob'"})
        Run(Sql);
      Check(API().OCITransCommit(Svc()->hOCISvcCtx(), Svc()->hOCIError(), OCI_DEFAULT));
      TablesMade = true;
    }
  }
  void TearDown() override {
    FreeStatements();
    Conn.reset();
  }

  TSharedRef<TOraType> Type(const String& Name) {
    return TSharedRef<TOraType>(new TOraType(Svc(), Name));
  }
  // Prepares and executes Sql; a query is executed without fetching.
  OCIStmt* Run(const std::string& Sql) {
    OCIStmt* S = Prepare(Sql);
    Execute(S, Sql.rfind("SELECT", 0) == 0 ? 0 : 1);
    return S;
  }
  // Defines column 1 of a query as a REF into Ref's cell.
  void DefineRef(OCIStmt* S, TOraRef& Ref) {
    OCIDefine* D = nullptr;
    Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_REF, nullptr, nullptr,
                               nullptr, OCI_DEFAULT));
    Check(API().OCIDefineObject(D, Svc()->hOCIError(), Ref.OraType()->TDO(),
                                reinterpret_cast<void**>(Ref.OCIRefPtr()), nullptr, nullptr,
                                nullptr));
  }
  bool Fetch(OCIStmt* S) {
    const sword Status = API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    if (Status == OCI_NO_DATA)
      return false;
    Check(Status);
    return true;
  }
  // A new REF value holding the REF of the named person.
  TSharedRef<TOraRef> RefTo(const std::string& Name) {
    TSharedRef<TOraRef> Ref(new TOraRef(Type(u"rperson").Get()));
    OCIStmt* S = Run("SELECT REF(p) FROM rpeople p WHERE p.name = '" + Name + "'");
    DefineRef(S, *Ref);
    EXPECT_TRUE(Fetch(S));
    return Ref;
  }
  static std::string Person(TOraRef& Ref) {
    return StringToUtf8(Ref.GetAttrAsString(u"NAME")) + "/" +
           std::to_string(Ref.GetAttrAsInteger(u"AGE"));
  }

  static inline bool TablesMade = false;
};

TEST_F(OraObjectsUniRefsTest, RefColumnPinsTheReferencedRow) {
  TSharedRef<TOraRef> Ref(new TOraRef(Type(u"rperson").Get()));
  OCIStmt* S = Run("SELECT REF(p) FROM rpeople p ORDER BY p.name");
  DefineRef(S, *Ref);
  std::vector<std::string> Seen, Hex;
  while (Fetch(S)) {
    EXPECT_FALSE(Ref->GetIsNull());
    Hex.push_back(StringToUtf8(Ref->GetAsHex()));
    Ref->Pin();
    Seen.push_back(Person(*Ref));
    Ref->Unpin();
  }
  EXPECT_EQ(Seen, (std::vector<std::string>{"Ann/41", "Bob/37", "Cid/29"}));
  ASSERT_EQ(Hex.size(), 3u);
  EXPECT_NE(Hex[0], Hex[1]);
  EXPECT_NE(Hex[1], Hex[2]);
  // Two REFs to one row give the same hex text.
  EXPECT_EQ(StringToUtf8(RefTo("Bob")->GetAsHex()), Hex[1]);
}

TEST_F(OraObjectsUniRefsTest, AssignClearAndReplace) {
  TSharedRef<TOraRef> Ann = RefTo("Ann");
  TSharedRef<TOraRef> Copy(new TOraRef(Type(u"rperson").Get()));
  // A copy is independent of its source and pins the same row.
  Copy->Assign(Ann.Get());
  EXPECT_NE(Copy->GetOCIRef(), Ann->GetOCIRef());
  EXPECT_EQ(Copy->GetAsHex(), Ann->GetAsHex());
  Ann->Clear();
  EXPECT_TRUE(Ann->GetIsNull());
  EXPECT_TRUE(Ann->GetAsHex().empty());
  Copy->Pin();
  EXPECT_EQ(Person(*Copy), "Ann/41");
  // Assigning a null REF clears; SetIsNull(true) clears as well.
  TSharedRef<TOraRef> Other = RefTo("Cid");
  Other->Assign(Ann.Get());
  EXPECT_TRUE(Other->GetIsNull());
  Other->Assign(Copy.Get());
  EXPECT_FALSE(Other->GetIsNull());
  Other->SetIsNull(true);
  EXPECT_TRUE(Other->GetIsNull());
  EXPECT_TRUE(Other->GetAsHex().empty());

  // Another pointer after a pin forgets the pinned object (and a failed
  // pin); the same pointer changes nothing.
  TSharedRef<TOraRef> Bob = RefTo("Bob");
  OCIRef* Fresh = nullptr;
  Check(API().OCIRefAssign(Svc()->hOCIEnv(), Svc()->hOCIError(), Bob->GetOCIRef(), &Fresh));
  void* const Pinned = Copy->Instance();
  Copy->SetOCIRef(Copy->GetOCIRef());
  EXPECT_EQ(Copy->Instance(), Pinned);
  Copy->SetOCIRef(Fresh); // the value owns it now
  EXPECT_EQ(Copy->Instance(), nullptr);
  EXPECT_FALSE(Copy->InvalidObject());
  Copy->Pin();
  EXPECT_EQ(Person(*Copy), "Bob/37");

  // Copies and clears in a loop free every REF they replace or clear: the
  // call table no longer knows the REF (freeing it again is refused).
  auto Gone = [&](OCIRef* Ref) {
    return API().OCIObjectFree(Svc()->hOCIEnv(), Svc()->hOCIError(), Ref, OCI_OBJECTFREE_FORCE) !=
           OCI_SUCCESS;
  };
  for (int I = 0; I < 50; ++I) {
    SCOPED_TRACE(I);
    OCIRef* const Before = Other->GetOCIRef();
    Other->Assign(I % 2 ? Bob.Get() : Copy.Get());
    if (Before) {
      EXPECT_TRUE(Gone(Before));
    }
    if (I % 3 == 0) {
      OCIRef* const Held = Other->GetOCIRef();
      Other->Clear();
      EXPECT_TRUE(Gone(Held));
    }
  }
}

TEST_F(OraObjectsUniRefsTest, NullAndDanglingRefs) {
  TSharedRef<TOraRef> Ref(new TOraRef(Type(u"rperson").Get()));
  ExpectThrowsWithMessage<Exception>([&] { Ref->Pin(); }, u"OCIRef is not assigned");
  TSharedRef<TOraRef> Cid = RefTo("Cid");
  Run("DELETE FROM rpeople WHERE name = 'Cid'");
  Cid->Pin(); // no exception
  EXPECT_TRUE(Cid->InvalidObject());
  EXPECT_TRUE(Cid->GetIsNull());
  Run("INSERT INTO rpeople VALUES ('Cid', 29)");
}

TEST_F(OraObjectsUniRefsTest, RefAttributePinsAsAChild) {
  TSharedRef<TOraObject> Team(new TOraObject(Type(u"rteam").Get()));
  OCIStmt* S = Run("SELECT t FROM rteams WHERE id = 1");
  OCIDefine* D = nullptr;
  Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                             nullptr, OCI_DEFAULT));
  Check(API().OCIDefineObject(D, Svc()->hOCIError(), Team->OraType()->TDO(), Team->InstancePtr(),
                              nullptr, Team->IndicatorCellPtr(), nullptr));
  ASSERT_TRUE(Fetch(S));
  void* const Fetched = Team->Instance();
  auto* Lead = dynamic_cast<TOraRef*>(Team->GetAttrAsRef(u"LEAD"));
  ASSERT_NE(Lead, nullptr);
  EXPECT_NE(Lead->Instance(), nullptr); // pinned
  EXPECT_EQ(Person(*Lead), "Bob/37");
  EXPECT_EQ(Lead->GetAsHex(), RefTo("Bob")->GetAsHex());
  ExpectThrowsWithMessage<Exception>([&] { Team->GetChildObject(u"LEAD.NAME"); },
                                     u"Invalid attribute name");
  Team->FreeObject(true);
  API().OCIObjectFree(Svc()->hOCIEnv(), Svc()->hOCIError(), Fetched, OCI_OBJECTFREE_FORCE);
}

} // namespace
} // namespace renovo
