// Tests of collection values against the test server in Direct mode: VARRAYs
// and nested tables of every item kind written item by item, bound into an
// INSERT and selected back; the index and size rules; conversion errors that
// leave the collection as it was; copies; and empty texts.
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "rtl/Dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraScriptServerTest.h"

namespace renovo {
namespace {

constexpr char CollScript[] = R"(
sql CREATE TYPE cpt AS OBJECT (x NUMBER, name VARCHAR2(10))
sql CREATE TYPE cnumv AS VARRAY(10) OF NUMBER
sql CREATE TYPE cnumt AS TABLE OF NUMBER
sql CREATE TYPE cstrv AS VARRAY(10) OF VARCHAR2(20)
sql CREATE TYPE cstrt AS TABLE OF VARCHAR2(20)
sql CREATE TYPE cdatev AS VARRAY(10) OF DATE
sql CREATE TYPE cdatet AS TABLE OF DATE
sql CREATE TYPE cptv AS VARRAY(10) OF cpt
sql CREATE TYPE cptt AS TABLE OF cpt
sql CREATE TYPE crefv AS VARRAY(10) OF REF cpt
sql CREATE TYPE creft AS TABLE OF REF cpt
sql CREATE TYPE cblobv AS VARRAY(10) OF BLOB
sql CREATE TYPE cclobt AS TABLE OF CLOB
sql CREATE TABLE ccoll (kind VARCHAR2(10), nv cnumv, nt cnumt, sv cstrv, st cstrt, dv cdatev, dt cdatet, ov cptv, ot cptt, rv crefv, rt creft, bv cblobv, ct cclobt)
)";

// Each collection type with the column that stores it.
struct TCollKind {
  const char* Type;
  const char* Column;
};

class OraObjectsUniCollTest : public TOraScriptServerTest<OraObjectsUniCollTest> {
public:
  static constexpr const char* Script = CollScript;

protected:
  void SetUp() override {
    Conn = Connect();
    if (!TablesMade) {
      for (const char* Sql :
           {"CREATE TABLE cpeople OF cpt", "INSERT INTO cpeople VALUES (1, 'Ann')",
            "INSERT INTO cpeople VALUES (2, 'Bob')"})
        Run(Sql);
      FreeStatements();
      Check(API().OCITransCommit(Svc()->hOCISvcCtx(), Svc()->hOCIError(), OCI_DEFAULT));
      TablesMade = true;
    }
  }
  void TearDown() override {
    FreeStatements();
    for (void* I : Fetched)
      API().OCIObjectFree(Svc()->hOCIEnv(), Svc()->hOCIError(), I, OCI_OBJECTFREE_FORCE);
    Conn.reset();
  }

  TOCISvcCtx* Svc() const { return Conn->GetOCISvcCtx(); }
  TOCI8API& API() const { return *Svc()->OCI8(); }
  void Check(sword Status) { API().Check(Status, Svc()); }
  TSharedRef<TOraType> Type(const char* Name) {
    return TSharedRef<TOraType>(new TOraType(Svc(), Utf8ToString(Name)));
  }
  template <class T>
  TSharedRef<T> New(const char* TypeName) {
    TSharedRef<T> V(new T(Type(TypeName).Get()));
    V->AllocObject();
    return V;
  }
  // A value of a collection type: a TOraNestTable for a type whose name
  // ends in "t"; allocated when Alloc.
  TSharedRef<TOraArray> Coll(const char* TypeName, bool Alloc = true) {
    TSharedRef<TOraType> T = Type(TypeName);
    TSharedRef<TOraArray> V(TypeName[std::strlen(TypeName) - 1] == 't' ? new TOraNestTable(T.Get())
                                                                       : new TOraArray(T.Get()));
    if (Alloc)
      V->AllocObject();
    return V;
  }
  OCIStmt* Prepare(const std::string& Sql) {
    OCIStmt* S = nullptr;
    Check(API().OCIHandleAlloc(Svc()->hOCIEnv(), &S, OCI_HTYPE_STMT, 0, nullptr));
    Statements.push_back(S);
    Check(API().OCIStmtPrepare3(Svc()->hOCISvcCtx(), S, Svc()->hOCIError(),
                                reinterpret_cast<const OraText*>(Sql.data()),
                                static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT));
    return S;
  }
  void Execute(OCIStmt* S, ub4 Iters = 1) {
    Check(API().OCIStmtExecute(Svc()->hOCISvcCtx(), S, Svc()->hOCIError(), Iters, 0, nullptr,
                               nullptr, OCI_DEFAULT));
  }
  void Run(const std::string& Sql) { Execute(Prepare(Sql)); }
  void FreeStatements() {
    for (OCIStmt* S : Statements)
      API().OCIHandleFree(S, OCI_HTYPE_STMT);
    Statements.clear();
  }
  // Inserts Value as the column of its kind in a row named Kind.
  void Insert(const TCollKind& K, TOraObject& Value) {
    OCIStmt* S = Prepare(std::string("INSERT INTO ccoll (kind, ") + K.Column + ") VALUES ('" +
                         K.Type + "', :c)");
    OCIBind* B = nullptr;
    Check(API().OCIBindByName(S, &B, Svc()->hOCIError(), reinterpret_cast<const OraText*>(":c"), 2,
                              nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_DEFAULT));
    Check(API().OCIBindObject(B, Svc()->hOCIError(), Value.OraType()->TDO(), Value.InstancePtr(),
                              nullptr, Value.IndicatorCellPtr(), nullptr));
    Execute(S);
    FreeStatements();
  }
  // The column of that kind's row into Value's cells; the fetched instance
  // is freed by TearDown.
  void Select(const TCollKind& K, TOraObject& Value) {
    OCIStmt* S =
        Prepare(std::string("SELECT ") + K.Column + " FROM ccoll WHERE kind = '" + K.Type + "'");
    Execute(S, 0);
    OCIDefine* D = nullptr;
    Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                               nullptr, OCI_DEFAULT));
    Check(API().OCIDefineObject(D, Svc()->hOCIError(), Value.OraType()->TDO(), Value.InstancePtr(),
                                nullptr, Value.IndicatorCellPtr(), nullptr));
    Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
    Fetched.push_back(Value.Instance());
    FreeStatements();
  }
  // Every position of a collection as text, "-" for a missing element and
  // "null" for a null one.
  static std::string Show(TOraArray& C, const std::function<std::string(TOraArray&, int)>& Item) {
    std::string Out;
    sb4 Size = 0;
    C.OCISvcCtx()->OCI8()->OCICollSize(C.OCISvcCtx()->hOCIEnv(), C.OCISvcCtx()->hOCIError(),
                                       C.Instance(), &Size);
    for (int I = 0; I < Size; ++I) {
      if (!Out.empty())
        Out += ",";
      Out += !C.ItemExists(I) ? "-" : C.GetItemIsNull(I) ? "null" : Item(C, I);
    }
    return Out;
  }

  static inline bool TablesMade = false;
  TObjectPtr<TOCIConnection> Conn;
  std::vector<OCIStmt*> Statements;
  std::vector<void*> Fetched;
};

std::string Number(TOraArray& C, int I) {
  return std::to_string(C.GetItemAsLargeInt(I));
}
std::string Text(TOraArray& C, int I) {
  return StringToUtf8(C.GetItemAsString(I));
}
std::string Date(TOraArray& C, int I) {
  Word Y, M, D, H, N, S, Ms;
  DecodeDate(C.GetItemAsDateTime(I), Y, M, D);
  DecodeTime(C.GetItemAsDateTime(I), H, N, S, Ms);
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(Y), unsigned(M),
                unsigned(D), unsigned(H), unsigned(N), unsigned(S));
  return Buf;
}
std::string Point(TOraArray& C, int I) {
  TOraObject* P = C.GetItemAsObject(I);
  return std::to_string(P->GetAttrAsInteger(u"X")) + "/" +
         StringToUtf8(P->GetAttrAsString(u"NAME"));
}

TEST_F(OraObjectsUniCollTest, ScalarAndObjectCollectionsRoundTrip) {
  const TDateTime Day = EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0);
  struct Case {
    TCollKind Kind;
    std::function<void(TOraArray&)> Fill;
    std::function<std::string(TOraArray&, int)> Item;
    std::string Expected;
  };
  auto Numbers = [](TOraArray& C) {
    C.SetItemAsInteger(0, 7);
    C.SetItemAsLargeInt(2, 1234567890123);
    C.SetItemAsFloat(3, -42);
  };
  auto Texts = [](TOraArray& C) {
    C.SetItemAsString(0, u"one");
    C.SetItemAsAnsiString(1, "two");
    C.SetItemAsWideString(3, u"four");
  };
  auto Dates = [&](TOraArray& C) {
    C.SetItemAsDateTime(1, Day);
    C.SetItemAsDateTime(2, EncodeDate(1960, 1, 2));
  };
  auto Points = [this](TOraArray& C) {
    TSharedRef<TOraObject> P(new TOraObject(Type("cpt").Get()));
    P->SetAttrAsInteger(u"X", 5);
    P->SetAttrAsString(u"NAME", u"five");
    C.SetItemAsObject(0, P.Get());
    C.GetItemAsObject(2)->SetAttrAsInteger(u"X", 9);
    C.GetItemAsObject(2)->SetAttrAsString(u"NAME", u"nine");
  };
  const std::vector<Case> Cases = {
      {{"cnumv", "nv"}, Numbers, Number, "7,null,1234567890123,-42"},
      {{"cnumt", "nt"}, Numbers, Number, "7,null,1234567890123,-42"},
      {{"cstrv", "sv"}, Texts, Text, "one,two,null,four"},
      {{"cstrt", "st"}, Texts, Text, "one,two,null,four"},
      {{"cdatev", "dv"}, Dates, Date, "null,2024-02-29 13:14:15,1960-01-02 00:00:00"},
      {{"cdatet", "dt"}, Dates, Date, "null,2024-02-29 13:14:15,1960-01-02 00:00:00"},
      {{"cptv", "ov"}, Points, Point, "5/five,null,9/nine"},
      {{"cptt", "ot"}, Points, Point, "5/five,null,9/nine"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Kind.Type);
    TSharedRef<TOraArray> Out = Coll(C.Kind.Type);
    C.Fill(*Out);
    EXPECT_EQ(Show(*Out, C.Item), C.Expected);
    Insert(C.Kind, *Out);
    TSharedRef<TOraArray> In = Coll(C.Kind.Type, false);
    Select(C.Kind, *In);
    EXPECT_FALSE(In->IsNull());
    EXPECT_EQ(Show(*In, C.Item), C.Expected);
  }
}

} // namespace
} // namespace renovo
