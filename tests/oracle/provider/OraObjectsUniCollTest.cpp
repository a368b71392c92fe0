// Tests of collection values against the test server in Direct mode: VARRAYs
// and nested tables of every item kind written item by item, bound into an
// INSERT and selected back; the index and size rules; conversion errors that
// leave the collection as it was; copies; and empty texts.
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "rtl/Dates.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraObjectsServerTest.h"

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
sql CREATE TYPE cholder AS OBJECT (id NUMBER, nums cnumv, pts cptt)
sql CREATE TABLE cholders (id NUMBER, h cholder)
sql CREATE TABLE ccoll (kind VARCHAR2(10), nv cnumv, nt cnumt, sv cstrv, st cstrt, dv cdatev, dt cdatet, ov cptv, ot cptt, rv crefv, rt creft, bv cblobv, ct cclobt)
)";

// Each collection type with the column that stores it.
struct TCollKind {
  const char* Type;
  const char* Column;
};

class OraObjectsUniCollTest : public TOraObjectsServerTest<OraObjectsUniCollTest> {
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
    FreeFetched();
    Conn.reset();
  }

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
  void Run(const std::string& Sql) { Execute(Prepare(Sql)); }
  // Inserts Value as the column of its kind in a row named Label (by
  // default the type's name).
  void Insert(const TCollKind& K, TOraObject& Value, const std::string& Label = std::string()) {
    InsertObject(std::string("INSERT INTO ccoll (kind, ") + K.Column + ") VALUES ('" +
                     (Label.empty() ? std::string(K.Type) : Label) + "', :c)",
                 ":c", Value);
  }
  // The column of that kind's row into Value's cells; the fetched instance
  // is freed by TearDown.
  void Select(const TCollKind& K, TOraObject& Value) {
    SelectObject(std::string("SELECT ") + K.Column + " FROM ccoll WHERE kind = '" + K.Type + "'",
                 Value);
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

  void ReadThroughOracledb();

  static inline bool TablesMade = false;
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

// The oracledb thin client (node) reads the rows "node_<column>" the
// round-trip test stored, through the server, with the same items.
void OraObjectsUniCollTest::ReadThroughOracledb() {
#if !defined(_WIN32)
  if (!OracledbAvailable()) {
    std::printf("oracledb (node) not available: the independent read is skipped\n");
    return;
  }
  const std::string Output = RunOracledb(u"read_coll.js", R"(process.env.TZ = 'UTC';
const oracledb = require(process.argv[2]);
(async () => {
  const conn = await oracledb.getConnection({ user: 'scott', password: 'tiger',
    connectString: '127.0.0.1:' + process.argv[3] + '/ORCLPDB1' });
  const out = [];
  for (const col of ['nv', 'nt', 'sv', 'st', 'dv', 'dt', 'ov', 'ot']) {
    const c = (await conn.execute(`SELECT ${col} FROM ccoll WHERE kind = 'node_${col}'`)).rows[0][0];
    out.push(c.getValues().map((v) => v === null ? null : v instanceof Date ? v.toISOString()
      : typeof v === 'object' ? v.X + '/' + v.NAME : v));
  }
  console.log(JSON.stringify(out));
  await conn.close();
})().catch((e) => console.log('ERROR ' + e.message));
)");
  const std::string Numbers = "[7,null,1234567890123,-42]";
  const std::string Texts = R"(["one","two",null,"four"])";
  const std::string Dates = R"([null,"2024-02-29T13:14:15.000Z","1960-01-02T00:00:00.000Z"])";
  const std::string Points = R"(["5/five",null,"9/nine"])";
  EXPECT_EQ(Output, "[" + Numbers + "," + Numbers + "," + Texts + "," + Texts + "," + Dates + "," +
                        Dates + "," + Points + "," + Points + "]\n");
#endif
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
    Insert(C.Kind, *Out, std::string("node_") + C.Kind.Column);
  }
  Check(API().OCITransCommit(Svc()->hOCISvcCtx(), Svc()->hOCIError(), OCI_DEFAULT));
  ReadThroughOracledb();
}

TEST_F(OraObjectsUniCollTest, IndexAndSizeRules) {
  TSharedRef<TOraArray> V = Coll("cnumv");
  EXPECT_EQ(V->MaxSize(), 10);
  EXPECT_EQ(Coll("cnumt")->MaxSize(), 0);
  // A write at index 3 of an empty VARRAY gives four items, 0 to 2 null.
  V->SetItemAsInteger(3, 30);
  EXPECT_EQ(V->GetSize(), 4);
  EXPECT_EQ(Show(*V, Number), "null,null,null,30");
  // Past the end: no element, so not null; reads 0 and do not grow.
  EXPECT_FALSE(V->GetItemIsNull(6));
  EXPECT_FALSE(V->ItemExists(6));
  EXPECT_EQ(V->GetItemAsInteger(6), 0);
  EXPECT_EQ(V->GetSize(), 4);
  V->SetItemAsInteger(4, 40);
  EXPECT_EQ(V->GetSize(), 5);
  V->SetSize(2);
  EXPECT_EQ(Show(*V, Number), "null,null");
  V->SetSize(7);
  EXPECT_EQ(Show(*V, Number), "null,null,null,null,null,null,null");
  V->SetItemIsNull(1, false);
  V->SetItemAsInteger(0, 5);
  V->SetItemIsNull(0, true);
  EXPECT_TRUE(V->GetItemIsNull(0));
  EXPECT_EQ(V->GetItemAsInteger(0), 0);
  EXPECT_EQ(V->AppendItem(), 7);
  V->Clear();
  EXPECT_EQ(V->GetSize(), 0);

  // A deleted nested-table element leaves a gap the table's size skips.
  TSharedRef<TOraArray> T = Coll("cnumt");
  auto* Nest = static_cast<TOraNestTable*>(T.Get());
  for (int I = 0; I < 3; ++I)
    Nest->SetItemAsInteger(I, I + 1);
  Nest->DeleteItem(1);
  EXPECT_EQ(Nest->GetSize(), 2);
  EXPECT_FALSE(Nest->ItemExists(1));
  EXPECT_FALSE(Nest->GetItemIsNull(1));
  sb4 Positions = 0;
  Check(API().OCICollSize(Svc()->hOCIEnv(), Svc()->hOCIError(), Nest->Instance(), &Positions));
  EXPECT_EQ(Positions, 3);
  EXPECT_EQ(Show(*Nest, Number), "1,-,3");
  // Clear empties it, the gap included.
  Nest->Clear();
  Check(API().OCICollSize(Svc()->hOCIEnv(), Svc()->hOCIError(), Nest->Instance(), &Positions));
  EXPECT_EQ(Positions, 0);
}

TEST_F(OraObjectsUniCollTest, ConversionErrorsLeaveTheCollection) {
  TSharedRef<TOraArray> Nums = Coll("cnumv");
  TSharedRef<TOraArray> Strs = Coll("cstrt");
  TSharedRef<TOraArray> Dates = Coll("cdatev");
  Nums->SetItemAsInteger(1, 11);
  Strs->SetItemAsString(0, u"a");
  Dates->SetItemAsDateTime(0, EncodeDate(2020, 1, 1));
  TSharedRef<TOraObject> Point(new TOraObject(Type("cpt").Get()));
  struct Case {
    TOraArray* Target;
    std::function<void()> Call;
    const char16_t* Message;
  };
  const std::vector<Case> Cases = {
      {Nums.Get(), [&] { Nums->SetItemAsDateTime(5, 1.0); }, u"Cannot convert type to Date"},
      {Nums.Get(), [&] { Nums->GetItemAsDateTime(1); }, u"Cannot convert type to Date"},
      {Nums.Get(), [&] { Nums->SetItemAsObject(5, Point.Get()); },
       u"Cannot convert type to Object"},
      {Nums.Get(), [&] { Nums->GetItemAsObject(5); }, u"Cannot convert type to Object"},
      {Nums.Get(), [&] { Nums->GetItemAsLob(5); }, u"Cannot convert type to Lob"},
      {Nums.Get(), [&] { Nums->GetItemAsRef(5); }, u"Cannot convert type to Reference"},
      {Nums.Get(), [&] { Nums->SetItemAsString(5, u"x"); }, u"Cannot convert type to String"},
      {Strs.Get(), [&] { Strs->SetItemAsInteger(5, 1); }, u"Cannot convert type to Integer"},
      {Strs.Get(), [&] { Strs->GetItemAsLargeInt(0); }, u"Cannot convert type to Integer"},
      {Strs.Get(), [&] { Strs->SetItemAsFloat(5, 1); }, u"Cannot convert type to Float"},
      {Dates.Get(), [&] { Dates->SetItemAsString(5, u"x"); }, u"Cannot convert type to String"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    const int Size = C.Target->GetSize();
    auto Items = [&] {
      return Show(*C.Target, [](TOraArray& A, int I) {
        return A.ItemType() == dtDateTime ? Date(A, I)
               : A.ItemType() == dtFloat || A.ItemType() == dtInt32 || A.ItemType() == dtInt64
                   ? Number(A, I)
                   : Text(A, I);
      });
    };
    const std::string Before = Items();
    ExpectThrowsWithMessage<EConvertError>(C.Call, C.Message);
    EXPECT_EQ(C.Target->GetSize(), Size);
    EXPECT_EQ(Items(), Before);
  }
  // The classes check the collection's kind.
  TSharedRef<TOraNestTable> NotTable(new TOraNestTable(Type("cnumv").Get()));
  ExpectThrowsWithMessage<Exception>([&] { NotTable->AllocObject(); },
                                     u"Type of object must be Table");
  TSharedRef<TOraArray> NotArray(new TOraArray(Type("cpt").Get()));
  ExpectThrowsWithMessage<Exception>([&] { NotArray->AllocObject(); },
                                     u"Type of object must be Array");
}

TEST_F(OraObjectsUniCollTest, AssignCopiesEveryElement) {
  TSharedRef<TOraArray> V = Coll("cstrv");
  V->SetItemAsString(0, u"x");
  V->SetItemAsString(2, u"z");
  TSharedRef<TOraArray> W = Coll("cstrv");
  W->SetItemAsString(0, u"old");
  W->Assign(V.Get());
  V->SetItemAsString(0, u"changed");
  EXPECT_EQ(Show(*W, Text), "x,null,z");

  TSharedRef<TOraArray> T = Coll("cptt");
  for (int I = 0; I < 3; ++I) {
    T->GetItemAsObject(I)->SetAttrAsInteger(u"X", I * 10);
    T->GetItemAsObject(I)->SetAttrAsString(u"NAME", Utf8ToString("p" + std::to_string(I)));
  }
  TSharedRef<TOraArray> Copy = Coll("cptt");
  Copy->Assign(T.Get());
  T->GetItemAsObject(1)->SetAttrAsInteger(u"X", 99);
  EXPECT_EQ(Show(*Copy, Point), "0/p0,10/p1,20/p2");
}

// An empty text is written as empty through either writer: it reads back
// empty, and after the server it is the null element Oracle makes of ''.
TEST_F(OraObjectsUniCollTest, EmptyTextsStayEmpty) {
  TSharedRef<TOraArray> V = Coll("cstrv");
  V->SetItemAsAnsiString(0, "");
  V->SetItemAsWideString(1, u"");
  V->SetItemAsString(2, u"x");
  EXPECT_EQ(V->GetItemAsAnsiString(0), "");
  EXPECT_EQ(V->GetItemAsString(1), u"");
  EXPECT_FALSE(V->GetItemIsNull(0));
  const TCollKind Kind{"cempty", "sv"};
  Insert(Kind, *V);
  TSharedRef<TOraArray> In = Coll("cstrv", false);
  Select(Kind, *In);
  EXPECT_EQ(Show(*In, Text), "null,null,x");
}

TEST_F(OraObjectsUniCollTest, RefCollectionsRoundTrip) {
  auto RefTo = [&](const char* Name) {
    TSharedRef<TOraRef> Ref(new TOraRef(Type("cpt").Get()));
    OCIStmt* S = Prepare(std::string("SELECT REF(p) FROM cpeople p WHERE p.name = '") + Name + "'");
    Execute(S, 0);
    OCIDefine* D = nullptr;
    Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_REF, nullptr, nullptr,
                               nullptr, OCI_DEFAULT));
    Check(API().OCIDefineObject(D, Svc()->hOCIError(), Ref->OraType()->TDO(),
                                reinterpret_cast<void**>(Ref->OCIRefPtr()), nullptr, nullptr,
                                nullptr));
    Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
    FreeStatements();
    return Ref;
  };
  auto Person = [](TOraArray& C, int I) {
    TOraRef* R = C.GetItemAsRef(I);
    return StringToUtf8(R->GetAttrAsString(u"NAME"));
  };
  TSharedRef<TOraRef> Ann = RefTo("Ann");
  TSharedRef<TOraRef> Bob = RefTo("Bob");
  for (const TCollKind& K : {TCollKind{"crefv", "rv"}, TCollKind{"creft", "rt"}}) {
    SCOPED_TRACE(K.Type);
    TSharedRef<TOraArray> Out = Coll(K.Type);
    Out->SetItemAsRef(0, Bob.Get());
    Out->SetItemAsRef(2, Ann.Get());
    EXPECT_EQ(Out->GetItemAsRef(0)->GetAsHex(), Bob->GetAsHex());
    EXPECT_EQ(Show(*Out, Person), "Bob,null,Ann");
    Insert(K, *Out);
    TSharedRef<TOraArray> In = Coll(K.Type, false);
    Select(K, *In);
    EXPECT_EQ(Show(*In, Person), "Bob,null,Ann");
    EXPECT_EQ(In->GetItemAsRef(2)->GetAsHex(), Ann->GetAsHex());
  }
}

TEST_F(OraObjectsUniCollTest, LobCollectionsRoundTrip) {
  auto Bytes = [](TOraArray& C, int I) {
    const TBytes B = C.GetItemAsLob(I)->AsBytes();
    return std::string(B.begin(), B.end());
  };
  auto Chars = [](TOraArray& C, int I) { return StringToUtf8(C.GetItemAsLob(I)->AsString()); };
  struct Case {
    TCollKind Kind;
    std::function<std::string(TOraArray&, int)> Item;
  };
  for (const Case& C : {Case{{"cblobv", "bv"}, Bytes}, Case{{"cclobt", "ct"}, Chars}}) {
    SCOPED_TRACE(C.Kind.Type);
    TSharedRef<TOraArray> Out = Coll(C.Kind.Type);
    // An item holds a copy of the locator; the temporary LOB stays its
    // value's until the row is stored.
    std::vector<TSharedRef<TOraLob>> Lobs;
    for (int I : {0, 2}) {
      TSharedRef<TOraLob> Lob(new TOraLob(Svc()));
      Lobs.push_back(Lob);
      const bool Blob = std::string(C.Kind.Type) == "cblobv";
      Lob->SetIsUnicode(!Blob);
      if (Blob)
        Lob->SetAsBytes(TBytes{uint8_t('a' + I), uint8_t('b' + I)});
      else
        Lob->SetAsString(Utf8ToString(I ? "second" : "first"));
      Lob->CreateTemporary(Blob ? ltBlob : ltClob);
      Lob->WriteLob();
      Out->SetItemAsLob(I, Lob.Get());
    }
    const std::string Expected = C.Kind.Column[0] == 'b' ? "ab,null,cd" : "first,null,second";
    EXPECT_EQ(Show(*Out, C.Item), Expected);
    Insert(C.Kind, *Out);
    TSharedRef<TOraArray> In = Coll(C.Kind.Type, false);
    Select(C.Kind, *In);
    EXPECT_EQ(Show(*In, C.Item), Expected);
  }
}

// Collection attributes of an object are collection children: written item
// by item through the parent and read back the same way.
TEST_F(OraObjectsUniCollTest, CollectionAttributesAreChildren) {
  TSharedRef<TOraObject> H(new TOraObject(Type("cholder").Get()));
  H->AllocObject();
  H->SetAttrAsInteger(u"ID", 1);
  auto* Nums = dynamic_cast<TOraArray*>(H->GetAttrAsArray(u"NUMS"));
  auto* Pts = dynamic_cast<TOraNestTable*>(H->GetAttrAsArray(u"PTS"));
  ASSERT_NE(Nums, nullptr);
  ASSERT_NE(Pts, nullptr);
  EXPECT_EQ(Nums->MaxSize(), 10);
  Nums->SetItemAsInteger(1, 11);
  Pts->GetItemAsObject(0)->SetAttrAsString(u"NAME", u"p");
  Pts->GetItemAsObject(0)->SetAttrAsInteger(u"X", 3);
  EXPECT_EQ(H->GetAttrAsInteger(u"NUMS[1]"), 11);
  OCIStmt* S = Prepare("INSERT INTO cholders VALUES (1, :c)");
  OCIBind* B = nullptr;
  Check(API().OCIBindByName(S, &B, Svc()->hOCIError(), reinterpret_cast<const OraText*>(":c"), 2,
                            nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr,
                            OCI_DEFAULT));
  Check(API().OCIBindObject(B, Svc()->hOCIError(), H->OraType()->TDO(), H->InstancePtr(), nullptr,
                            H->IndicatorCellPtr(), nullptr));
  Execute(S);
  FreeStatements();
  TSharedRef<TOraObject> In(new TOraObject(Type("cholder").Get()));
  S = Prepare("SELECT h FROM cholders WHERE id = 1");
  Execute(S, 0);
  OCIDefine* D = nullptr;
  Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                             nullptr, OCI_DEFAULT));
  Check(API().OCIDefineObject(D, Svc()->hOCIError(), In->OraType()->TDO(), In->InstancePtr(),
                              nullptr, In->IndicatorCellPtr(), nullptr));
  Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
  Fetched.push_back(In->Instance());
  FreeStatements();
  auto* InNums = static_cast<TOraArray*>(In->GetAttrAsArray(u"NUMS"));
  EXPECT_EQ(Show(*InNums, Number), "null,11");
  EXPECT_EQ(Show(*static_cast<TOraArray*>(In->GetAttrAsArray(u"PTS")), Point), "3/p");
  In->FreeObject(true);
}

} // namespace
} // namespace renovo
