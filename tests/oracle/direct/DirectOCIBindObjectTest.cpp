// Tests of object and collection binds in Direct mode (OCIBindObject): the
// image an instance is sent as, read back by a define or an OUT bind, with
// every attribute kind an image holds, nested objects and collections, null
// values, binds by name and position, and the errors of a bind that cannot
// be an object bind.
#include "oracle/direct/DirectOCIPrivate.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

// KINDS holds one attribute of every scalar kind an image carries (Z stays
// null); HOLDER a final object in place, a VARRAY and a nested table of
// objects.
constexpr char BindScript[] = R"(
sql CREATE TYPE bpoint AS OBJECT (x NUMBER(9), y NUMBER(5,2))
sql CREATE TYPE btags AS VARRAY(4) OF VARCHAR2(10)
sql CREATE TYPE bpts AS TABLE OF bpoint
sql CREATE TYPE bnums AS TABLE OF NUMBER
sql CREATE TYPE kinds AS OBJECT (n NUMBER, v VARCHAR2(20), nv NVARCHAR2(10), c CHAR(3), r RAW(8), d DATE, bf BINARY_FLOAT, bd BINARY_DOUBLE, ts TIMESTAMP, tz TIMESTAMP WITH TIME ZONE, lt TIMESTAMP WITH LOCAL TIME ZONE, ym INTERVAL YEAR TO MONTH, ds INTERVAL DAY TO SECOND, cl CLOB, bl BLOB, nc NCLOB, z NUMBER)
sql CREATE TYPE holder AS OBJECT (id NUMBER, at bpoint, tags btags, pts bpts)
sql CREATE TABLE kt (id NUMBER, k kinds)
sql CREATE TABLE ht (id NUMBER, h holder, ns bnums)
sql CREATE TABLE pt (id NUMBER, p bpoint)
sql CREATE TYPE skinds AS OBJECT (nv NVARCHAR2(10), bf BINARY_FLOAT, bd BINARY_DOUBLE, ts TIMESTAMP, r RAW(4))
sql CREATE TABLE skt (s skinds)
)";

class DirectOCIBindObjectTest : public TDirectObjectTest<DirectOCIBindObjectTest> {
public:
  static constexpr const char* Script = BindScript;

protected:
  void SetUp() override {
    TDirectObjectTest::SetUp();
    // Rows the server's constructor makes, once for the suite.
    static bool Seeded = false;
    if (!Seeded) {
      Run("INSERT INTO pt VALUES (1, bpoint(1, 2.5))");
      Run("INSERT INTO pt VALUES (2, bpoint(3, NULL))", OCI_COMMIT_ON_SUCCESS);
      Statements.FreeAll();
      Seeded = true;
    }
  }
  void TearDown() override {
    Statements.FreeAll();
    for (void* P : Instances)
      API.OCIObjectFree(En(), E(), P, OCI_OBJECTFREE_FORCE);
    Descriptors.FreeAll();
    TDirectObjectTest::TearDown();
  }

  // A new instance, freed with the test; an object's own indicator is set
  // not null, as the object layer does before writing attributes.
  void* New(ub2 TypeCode, const char* Name) {
    void* P = nullptr;
    EXPECT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), TypeCode, Type(Name), nullptr,
                                    OCI_DURATION_SESSION, 1, &P)),
              0)
        << Text;
    Instances.push_back(P);
    if (TypeCode == OCI_TYPECODE_OBJECT)
      Ind(P)[0] = 0;
    return P;
  }
  sb2* Ind(void* Instance) {
    void* P = nullptr;
    EXPECT_EQ(API.OCIObjectGetInd(En(), E(), Instance, &P), 0);
    return static_cast<sb2*>(P);
  }
  // A descriptor freed after the test; nullptr when the allocation failed.
  void* Descriptor(ub4 Kind) { return Descriptors.Alloc(Env, Kind); }
  std::string ReadStr(const void* S) { return Read(static_cast<const OCIString*>(S)); }
  double Real(const void* Num) {
    double V = -1;
    EXPECT_EQ(API.OCINumberToReal(E(), static_cast<const OCINumber*>(Num), 8, &V), 0);
    return V;
  }
  int SetAttr(void* Instance, const char* Name, const void* Value, OCIInd Null = 0) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    return Code(API.OCIObjectSetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1, nullptr,
                                     0, Null, nullptr, Value));
  }
  // An attribute's indicator and value (the cell, or what it points at).
  OCIInd GetAttr(void* Instance, const char* Name, void*& Value) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    OCIInd Null = 9;
    void* NullStruct = nullptr;
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCIObjectGetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1,
                                        nullptr, 0, &Null, &NullStruct, &Value, &Tdo)),
              0)
        << Name << ": " << Text;
    return Null;
  }
  void* Lob(ub1 CsForm, ub1 LobType, const std::string& Data) {
    void* L = Descriptor(OCI_DTYPE_LOB);
    auto* Loc = static_cast<OCILobLocator*>(L);
    EXPECT_EQ(Code(API.OCILobCreateTemporary(Sv(), E(), Loc, 0, CsForm, LobType, 0,
                                             OCI_DURATION_SESSION)),
              0)
        << Text;
    ub4 Amount = 0;
    EXPECT_EQ(Code(API.OCILobWrite(Sv(), E(), Loc, &Amount, 1, const_cast<char*>(Data.data()),
                                   static_cast<ub4>(Data.size()), OCI_ONE_PIECE, nullptr, nullptr,
                                   0, CsForm)),
              0)
        << Text;
    return L;
  }
  std::string LobText(void* L, ub1 CsForm) {
    char Buf[256];
    ub4 Amount = 0;
    EXPECT_EQ(Code(API.OCILobRead(Sv(), E(), static_cast<OCILobLocator*>(L), &Amount, 1, Buf,
                                  sizeof Buf, nullptr, nullptr, 0, CsForm)),
              0)
        << Text;
    return std::string(Buf, Amount);
  }

  // A prepared statement freed with the test; nullptr when its allocation
  // failed, which callers ASSERT against.
  void* Prepare(const char* Sql) {
    OCIStmt* S = NewStatement();
    if (!S)
      return nullptr;
    EXPECT_EQ(
        Code(API.OCIStmtPrepare3(Sv(), static_cast<OCIStmt*>(S), E(), T(Sql),
                                 static_cast<ub4>(std::strlen(Sql)), OCI_NTV_SYNTAX, OCI_DEFAULT)),
        0)
        << Text;
    return S;
  }
  // Binds the instance cell (and indicator cell) of type Name by position
  // (Position > 0) or by name; returns the status of OCIBindObject.
  int BindObject(void* Stmt, ub4 Position, const char* Name, const char* TypeName, void** Cell,
                 void** IndCell = nullptr) {
    OCIBind* B = nullptr;
    auto* St = static_cast<OCIStmt*>(Stmt);
    EXPECT_EQ(Position ? API.OCIBindByPos(St, &B, E(), Position, nullptr, 0, SQLT_NTY, nullptr,
                                          nullptr, nullptr, 0, nullptr, OCI_DEFAULT)
                       : API.OCIBindByName(
                             St, &B, E(), T(Name), static_cast<sb4>(std::strlen(Name)), nullptr, 0,
                             SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              0);
    return Code(API.OCIBindObject(B, E(), Type(TypeName), Cell, nullptr, IndCell, nullptr));
  }
  int Execute(void* Stmt, ub4 Iters = 1) {
    return Code(API.OCIStmtExecute(Sv(), static_cast<OCIStmt*>(Stmt), E(), Iters, 0, nullptr,
                                   nullptr, OCI_DEFAULT));
  }
  void Run(const char* Sql, ub4 Mode = OCI_DEFAULT) {
    void* S = Prepare(Sql);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(
        Code(API.OCIStmtExecute(Sv(), static_cast<OCIStmt*>(S), E(), 1, 0, nullptr, nullptr, Mode)),
        0)
        << Sql << ": " << Text;
  }
  // The first row's object column Column of a query, into the cell.
  void SelectObject(const char* Sql, const char* TypeName, void** Cell, void** IndCell = nullptr) {
    void* S = Prepare(Sql);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(Execute(S, 0), 0) << Text;
    OCIDefine* D = nullptr;
    ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(S), &D, E(), 1, nullptr, 0, SQLT_NTY,
                                 nullptr, nullptr, nullptr, OCI_DEFAULT),
              0);
    ASSERT_EQ(Code(API.OCIDefineObject(D, E(), Type(TypeName), Cell, nullptr, IndCell, nullptr)), 0)
        << Text;
    const bool Fresh = !*Cell;
    ASSERT_EQ(Code(API.OCIStmtFetch(static_cast<OCIStmt*>(S), E(), 1, OCI_DEFAULT, OCI_DEFAULT)), 0)
        << Text;
    if (Fresh && *Cell)
      Instances.push_back(*Cell);
  }

  // A KINDS instance with a value in every attribute but Z, and the check
  // of an instance against it.
  void* Kinds();
  void CheckKinds(void* K);

  std::vector<void*> Instances;
  TOCIHandleList Descriptors{API};
  // The values Kinds put into the descriptors, to compare with.
  void *Ts = nullptr, *Tz = nullptr, *Lt = nullptr, *Ym = nullptr, *Ds = nullptr;
};

void* DirectOCIBindObjectTest::Kinds() {
  void* K = New(OCI_TYPECODE_OBJECT, "KINDS");
  EXPECT_EQ(SetAttr(K, "N", Number(-42).data()), 0) << Text;
  EXPECT_EQ(SetAttr(K, "V", Str("hello")), 0);
  EXPECT_EQ(SetAttr(K, "NV", Str("wide")), 0);
  EXPECT_EQ(SetAttr(K, "C", Str("abc")), 0);
  EXPECT_EQ(SetAttr(K, "R", Str(std::string("\x01\x00\xFF", 3))), 0);
  const unsigned char Date[8] = {0xE8, 0x07, 2, 29, 13, 14, 15, 0}; // OCIDate 2024-02-29 13:14:15
  EXPECT_EQ(SetAttr(K, "D", Date), 0);
  const float Bf = 1.5f;
  const double Bd = -2.25e300;
  EXPECT_EQ(SetAttr(K, "BF", &Bf), 0);
  EXPECT_EQ(SetAttr(K, "BD", &Bd), 0);
  struct Stamp {
    void*& D;
    ub4 Kind;
    const char* Zone;
  } Stamps[] = {{Ts, OCI_DTYPE_TIMESTAMP, ""},
                {Tz, OCI_DTYPE_TIMESTAMP_TZ, "+02:00"},
                {Lt, OCI_DTYPE_TIMESTAMP_LTZ, ""}};
  for (const Stamp& S : Stamps) {
    S.D = Descriptor(S.Kind);
    EXPECT_EQ(API.OCIDateTimeConstruct(Env, E(), static_cast<OCIDateTime*>(S.D), 2024, 3, 15, 13,
                                       45, 30, 500000000, const_cast<OraText*>(T(S.Zone)),
                                       std::strlen(S.Zone)),
              0);
  }
  EXPECT_EQ(SetAttr(K, "TS", Ts), 0);
  EXPECT_EQ(SetAttr(K, "TZ", Tz), 0);
  EXPECT_EQ(SetAttr(K, "LT", Lt), 0);
  Ym = Descriptor(OCI_DTYPE_INTERVAL_YM);
  Ds = Descriptor(OCI_DTYPE_INTERVAL_DS);
  EXPECT_EQ(API.OCIIntervalSetYearMonth(Env, E(), -1, -2, static_cast<OCIInterval*>(Ym)), 0);
  EXPECT_EQ(API.OCIIntervalSetDaySecond(Env, E(), 3, 4, 5, 6, 7000, static_cast<OCIInterval*>(Ds)),
            0);
  EXPECT_EQ(SetAttr(K, "YM", Ym), 0);
  EXPECT_EQ(SetAttr(K, "DS", Ds), 0);
  EXPECT_EQ(SetAttr(K, "CL", Lob(SQLCS_IMPLICIT, OCI_TEMP_CLOB, "clob text")), 0) << Text;
  EXPECT_EQ(SetAttr(K, "BL", Lob(SQLCS_IMPLICIT, OCI_TEMP_BLOB, std::string("\x00\x01\x02", 3))),
            0);
  EXPECT_EQ(SetAttr(K, "NC", Lob(SQLCS_NCHAR, OCI_TEMP_CLOB, "nclob")), 0);
  return K;
}

void DirectOCIBindObjectTest::CheckKinds(void* K) {
  ASSERT_NE(K, nullptr);
  EXPECT_EQ(Ind(K)[0], 0);
  void* V = nullptr;
  const std::vector<std::pair<const char*, std::function<void(void*)>>> Checks = {
      {"N", [&](void* P) { EXPECT_EQ(Real(P), -42); }},
      {"V", [&](void* P) { EXPECT_EQ(ReadStr(P), "hello"); }},
      {"NV", [&](void* P) { EXPECT_EQ(ReadStr(P), "wide"); }},
      {"C", [&](void* P) { EXPECT_EQ(ReadStr(P), "abc"); }},
      {"R", [&](void* P) { EXPECT_EQ(ReadStr(P), std::string("\x01\x00\xFF", 3)); }},
      {"D",
       [&](void* P) {
         const unsigned char Date[7] = {0xE8, 0x07, 2, 29, 13, 14, 15};
         EXPECT_EQ(std::memcmp(P, Date, 7), 0);
       }},
      // The image has no alignment: the cells are copied out.
      {"BF",
       [&](void* P) {
         float F = 0;
         std::memcpy(&F, P, sizeof F);
         EXPECT_EQ(F, 1.5f);
       }},
      {"BD",
       [&](void* P) {
         double D = 0;
         std::memcpy(&D, P, sizeof D);
         EXPECT_EQ(D, -2.25e300);
       }},
      {"YM",
       [&](void* P) {
         sb4 Y = 0, M = 0;
         EXPECT_EQ(API.OCIIntervalGetYearMonth(Env, E(), &Y, &M, static_cast<OCIInterval*>(P)), 0);
         EXPECT_EQ(Y * 100 + M, -102);
       }},
      {"DS",
       [&](void* P) {
         sb4 D = 0, H = 0, Mi = 0, S = 0, F = 0;
         EXPECT_EQ(API.OCIIntervalGetDaySecond(Env, E(), &D, &H, &Mi, &S, &F,
                                               static_cast<OCIInterval*>(P)),
                   0);
         EXPECT_EQ(std::vector<sb4>({D, H, Mi, S, F}), std::vector<sb4>({3, 4, 5, 6, 7000}));
       }},
      {"CL", [&](void* P) { EXPECT_EQ(LobText(P, SQLCS_IMPLICIT), "clob text"); }},
      {"BL", [&](void* P) { EXPECT_EQ(LobText(P, 0), std::string("\x00\x01\x02", 3)); }},
      {"NC", [&](void* P) { EXPECT_EQ(LobText(P, SQLCS_NCHAR), "nclob"); }},
  };
  for (const auto& [Name, Check] : Checks) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(GetAttr(K, Name, V), 0);
    Check(V);
  }
  for (const auto& [Name, Stamp] : {std::pair{"TS", Ts}, {"TZ", Tz}, {"LT", Lt}}) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(GetAttr(K, Name, V), 0);
    sword R = 9;
    EXPECT_EQ(API.OCIDateTimeCompare(Env, E(), static_cast<OCIDateTime*>(Stamp),
                                     static_cast<OCIDateTime*>(V), &R),
              0);
    EXPECT_EQ(R, 0);
  }
  EXPECT_EQ(GetAttr(K, "Z", V), -1);
}

// An instance of every kind goes to a table as a bound object and comes
// back through a define.
TEST_F(DirectOCIBindObjectTest, EveryKindRoundTripsThroughTheTable) {
  void* K = Kinds();
  void* Ins = Prepare("INSERT INTO kt VALUES (1, :1)");
  ASSERT_NE(Ins, nullptr);
  ASSERT_EQ(BindObject(Ins, 1, nullptr, "KINDS", &K), 0) << Text;
  ASSERT_EQ(Execute(Ins), 0) << Text;
  void* Back = nullptr;
  void* BackInd = nullptr;
  SelectObject("SELECT k FROM kt WHERE id = 1", "KINDS", &Back, &BackInd);
  ASSERT_NE(Back, K);
  EXPECT_EQ(BackInd, Ind(Back));
  CheckKinds(Back);
}

// The server's constructor writes the kinds the client reads: national
// text in UTF-16, binary numbers, timestamps and bytes.
TEST_F(DirectOCIBindObjectTest, ConstructedValuesOfEveryKindRead) {
  Run("INSERT INTO skt VALUES (skinds('wide', 1.5, -2.25, TIMESTAMP '2024-03-15 13:45:30.5', "
      "HEXTORAW('01FF')))");
  void* K = nullptr;
  SelectObject("SELECT s FROM skt", "SKINDS", &K);
  ASSERT_NE(K, nullptr);
  void* V = nullptr;
  ASSERT_EQ(GetAttr(K, "NV", V), 0);
  EXPECT_EQ(ReadStr(V), "wide");
  ASSERT_EQ(GetAttr(K, "R", V), 0);
  EXPECT_EQ(ReadStr(V), "\x01\xFF");
  float F = 0;
  double D = 0;
  ASSERT_EQ(GetAttr(K, "BF", V), 0);
  std::memcpy(&F, V, sizeof F);
  ASSERT_EQ(GetAttr(K, "BD", V), 0);
  std::memcpy(&D, V, sizeof D);
  EXPECT_EQ(F, 1.5f);
  EXPECT_EQ(D, -2.25);
  ASSERT_EQ(GetAttr(K, "TS", V), 0);
  ub1 H = 0, Mi = 0, S = 0;
  ub4 Fs = 0;
  ASSERT_EQ(API.OCIDateTimeGetTime(Env, E(), static_cast<OCIDateTime*>(V), &H, &Mi, &S, &Fs), 0);
  EXPECT_EQ(std::vector<ub4>({H, Mi, S, Fs}), std::vector<ub4>({13, 45, 30, 500000000}));
}

// The encoder and the decoder agree on every kind without the server: an
// image read into a fresh instance gives the same image again; a cut image
// is refused and leaves the instance as it was.
TEST_F(DirectOCIBindObjectTest, ImagesReadBackAsWritten) {
  OCIType* Tdo = Type("KINDS");
  std::shared_ptr<THandle> Shared;
  for (const auto& H : static_cast<TSvc*>(Svc.Get())->ObjectTypes)
    if (H.get() == static_cast<void*>(Tdo))
      Shared = H;
  ASSERT_TRUE(Shared);
  auto Image = [&](void* Instance) {
    TBind B;
    B.ObjectType = Shared;
    B.ObjectCell = &Instance;
    return ObjectBindValue(B, 0, 0);
  };
  TDirectConnection& Conn = *static_cast<TSvc*>(Svc.Get())->Server->Conn;
  void* K = Kinds();
  const TDirectValue V = Image(K);
  ASSERT_FALSE(V.Null);
  EXPECT_EQ(static_cast<uint8_t>(V.Bytes[0]), 0x84); // an object without prefix segment
  void* Read = nullptr;
  StoreObjectValue(V, Shared, &Read, nullptr, 0, Conn);
  Instances.push_back(Read);
  CheckKinds(Read);
  EXPECT_EQ(Image(Read).Bytes, V.Bytes);
  // Descriptors and locators an instance holds go with the instance: a
  // caller freeing one does no harm.
  for (auto [Name, Kind] : {std::pair{"TS", OCI_DTYPE_TIMESTAMP}, {"CL", OCI_DTYPE_LOB}}) {
    void* Attr = nullptr;
    ASSERT_EQ(GetAttr(Read, Name, Attr), 0);
    EXPECT_EQ(API.OCIDescriptorFree(Attr, Kind), 0);
  }
  EXPECT_EQ(Image(Read).Bytes, V.Bytes);
  for (size_t Cut : {V.Bytes.size() - 1, size_t(20), size_t(7)}) {
    SCOPED_TRACE(Cut);
    TDirectValue Short = V;
    Short.Bytes.resize(Cut);
    EXPECT_THROW(StoreObjectValue(Short, Shared, &Read, nullptr, 0, Conn), EDirectError);
    EXPECT_EQ(Image(Read).Bytes, V.Bytes);
  }
  // Null objects have no image: by the instance's indicator, or no instance.
  Ind(Read)[0] = -1;
  EXPECT_TRUE(Image(Read).Null);
  EXPECT_TRUE(Image(nullptr).Null);
}

// Writes images of every kind the server sends as seeds of the direct_object
// fuzz target, into RENOVO_DIRECT_SEEDS/direct_object (fuzz/corpus); each
// starts with the number of its type in the target's list.
TEST_F(DirectOCIBindObjectTest, WritesFuzzSeedsWhenAsked) {
  const char* Out = std::getenv("RENOVO_DIRECT_SEEDS");
  if (!Out)
    GTEST_SKIP() << "set RENOVO_DIRECT_SEEDS to the corpus folder to record seeds";
  Run("INSERT INTO ht VALUES (9, holder(7, bpoint(1, 2), btags('a', NULL), bpts(bpoint(3, 4), "
      "NULL)), bnums(1, 2, NULL))");
  struct Seed {
    const char* Sql;
    const char* Type;
    char Number; // in the target's list
  };
  const Seed Seeds[] = {
      {"SELECT p FROM pt WHERE id = 1", "BPOINT", 0},
      {"SELECT p FROM pt WHERE id = 2", "BPOINT", 0},
      {"SELECT ns FROM ht WHERE id = 9", "BNUMS", 3},
      {"SELECT h FROM ht WHERE id = 9", "HOLDER", 5},
  };
  int Written = 0;
  for (const Seed& S : Seeds) {
    void* Instance = nullptr;
    SelectObject(S.Sql, S.Type, &Instance);
    if (!Instance)
      continue; // freed with the test (SelectObject lists it)
    std::shared_ptr<THandle> Shared;
    OCIType* Tdo = Type(S.Type);
    for (const auto& H : static_cast<TSvc*>(Svc.Get())->ObjectTypes)
      if (H.get() == static_cast<void*>(Tdo))
        Shared = H;
    TBind B;
    B.ObjectType = Shared;
    B.ObjectCell = &Instance;
    // The image the client writes is the server's own (ImagesReadBackAsWritten).
    WriteFileBytes(
        Utf8ToString(std::string(Out) + "/direct_object/" + S.Type + std::to_string(++Written)),
        std::string(1, S.Number) + ObjectBindValue(B, 0, 0).Bytes);
  }
  void* K = Kinds();
  TBind B;
  for (const auto& H : static_cast<TSvc*>(Svc.Get())->ObjectTypes)
    if (H.get() == static_cast<void*>(Type("KINDS")))
      B.ObjectType = H;
  B.ObjectCell = &K;
  WriteFileBytes(Utf8ToString(std::string(Out) + "/direct_object/KINDS"),
                 std::string(1, '\x04') + ObjectBindValue(B, 0, 0).Bytes);
}

// A final object in place, a VARRAY with a null element and a nested table
// of objects (a null one among them) bound by name; an empty VARRAY, a null
// collection and a null object; the image equals the server's own, so a
// bound object finds the row its constructor made.
TEST_F(DirectOCIBindObjectTest, NestedObjectsAndCollectionsBindIn) {
  void* H = New(OCI_TYPECODE_OBJECT, "HOLDER");
  ASSERT_EQ(SetAttr(H, "ID", Number(1).data()), 0);
  void* At = New(OCI_TYPECODE_OBJECT, "BPOINT");
  ASSERT_EQ(SetAttr(At, "X", Number(5).data()), 0);
  ASSERT_EQ(SetAttr(H, "AT", At), 0) << Text;
  void* Tags = New(OCI_TYPECODE_NAMEDCOLLECTION, "BTAGS");
  const sb2 NotNull = 0, Null = -1;
  for (const char* S : {"a", "", "c"}) {
    ASSERT_EQ(
        API.OCICollAppend(En(), E(), Str(S), *S ? &NotNull : &Null, static_cast<OCIColl*>(Tags)),
        0);
  }
  ASSERT_EQ(SetAttr(H, "TAGS", Tags), 0);
  void* Pts = New(OCI_TYPECODE_NAMEDCOLLECTION, "BPTS");
  ASSERT_EQ(API.OCICollAppend(En(), E(), At, &NotNull, static_cast<OCIColl*>(Pts)), 0);
  ASSERT_EQ(API.OCICollAppend(En(), E(), nullptr, &Null, static_cast<OCIColl*>(Pts)), 0);
  ASSERT_EQ(SetAttr(H, "PTS", Pts), 0);
  void* Nums = New(OCI_TYPECODE_NAMEDCOLLECTION, "BNUMS");
  void* NoNums = nullptr;

  void* Ins = Prepare("INSERT INTO ht VALUES (:id, :h, :ns)");
  ASSERT_NE(Ins, nullptr);
  OCIBind* B = nullptr;
  ub4 Id = 1;
  ASSERT_EQ(API.OCIBindByName(static_cast<OCIStmt*>(Ins), &B, E(), T(":id"), 3, &Id, 4, SQLT_INT,
                              nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(BindObject(Ins, 0, ":h", "HOLDER", &H), 0) << Text;
  ASSERT_EQ(BindObject(Ins, 0, ":ns", "BNUMS", &Nums), 0) << Text;
  ASSERT_EQ(Execute(Ins), 0) << Text;
  // Row 2: an empty VARRAY, no nested table, no numbers at all.
  ASSERT_EQ(SetAttr(H, "TAGS", New(OCI_TYPECODE_NAMEDCOLLECTION, "BTAGS")), 0);
  ASSERT_EQ(SetAttr(H, "PTS", nullptr, -1), 0);
  Id = 2;
  ASSERT_EQ(BindObject(Ins, 0, ":ns", "BNUMS", &NoNums), 0) << Text;
  ASSERT_EQ(Execute(Ins), 0) << Text;
  // Row 3: a null holder by its indicator image.
  Id = 3;
  sb2 NullImage[16];
  std::fill(std::begin(NullImage), std::end(NullImage), -1);
  void* NullInd = NullImage;
  ASSERT_EQ(BindObject(Ins, 0, ":h", "HOLDER", &H, &NullInd), 0) << Text;
  ASSERT_EQ(Execute(Ins), 0) << Text;

  void *Back = nullptr, *V = nullptr;
  SelectObject("SELECT h FROM ht WHERE id = 1", "HOLDER", &Back);
  EXPECT_EQ(GetAttr(Back, "AT", V), 0);
  EXPECT_EQ(Real(static_cast<unsigned char*>(V)), 5); // X, first in place
  ASSERT_EQ(GetAttr(Back, "TAGS", V), 0);
  sb4 Size = 0;
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(V), &Size), 0);
  ASSERT_EQ(Size, 3);
  for (sb4 I = 0; I < 3; ++I) {
    oraboolean Exists = 0;
    void *Elem = nullptr, *ElemInd = nullptr;
    ASSERT_EQ(API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(V), I, &Exists, &Elem, &ElemInd),
              0);
    EXPECT_EQ(*static_cast<sb2*>(ElemInd), I == 1 ? -1 : 0) << I;
    if (I != 1) {
      EXPECT_EQ(ReadStr(*static_cast<void**>(Elem)), I == 0 ? "a" : "c");
    }
  }
  ASSERT_EQ(GetAttr(Back, "PTS", V), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(V), &Size), 0);
  ASSERT_EQ(Size, 2);
  for (sb4 I = 0; I < 2; ++I) {
    oraboolean Exists = 0;
    void *Elem = nullptr, *ElemInd = nullptr;
    ASSERT_EQ(API.OCICollGetElem(En(), E(), static_cast<OCIColl*>(V), I, &Exists, &Elem, &ElemInd),
              0);
    EXPECT_EQ(*static_cast<sb2*>(ElemInd), I == 0 ? 0 : -1) << I;
  }
  void* Ns = nullptr;
  void* NsInd = nullptr;
  SelectObject("SELECT ns FROM ht WHERE id = 1", "BNUMS", &Ns, &NsInd);
  EXPECT_EQ(*static_cast<sb2*>(NsInd), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(Ns), &Size), 0);
  EXPECT_EQ(Size, 0);

  SelectObject("SELECT h FROM ht WHERE id = 2", "HOLDER", &Back);
  ASSERT_EQ(GetAttr(Back, "TAGS", V), 0);
  ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<OCIColl*>(V), &Size), 0);
  EXPECT_EQ(Size, 0);
  EXPECT_EQ(GetAttr(Back, "PTS", V), -1);
  SelectObject("SELECT ns FROM ht WHERE id = 2", "BNUMS", &Ns, &NsInd);
  EXPECT_EQ(*static_cast<sb2*>(NsInd), -1);
  void* HInd = nullptr;
  SelectObject("SELECT h FROM ht WHERE id = 3", "HOLDER", &Back, &HInd);
  EXPECT_EQ(static_cast<sb2*>(HInd)[0], -1);

  // The server's constructor and the client write the same bytes.
  void* P = New(OCI_TYPECODE_OBJECT, "BPOINT");
  ASSERT_EQ(SetAttr(P, "X", Number(3).data()), 0);
  void* Sel = Prepare("SELECT id FROM pt WHERE p = :p");
  ASSERT_NE(Sel, nullptr);
  ASSERT_EQ(BindObject(Sel, 1, nullptr, "BPOINT", &P), 0) << Text;
  ub4 Found = 0;
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(static_cast<OCIStmt*>(Sel), &D, E(), 1, &Found, 4, SQLT_INT, nullptr,
                               nullptr, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(Code(API.OCIStmtExecute(Sv(), static_cast<OCIStmt*>(Sel), E(), 1, 0, nullptr, nullptr,
                                    OCI_DEFAULT)),
            0)
      << Text;
  EXPECT_EQ(Found, 2u);

  // An array of instance cells: a row per cell.
  void* Two[2] = {New(OCI_TYPECODE_OBJECT, "BPOINT"), New(OCI_TYPECODE_OBJECT, "BPOINT")};
  ub4 Ids[2] = {10, 11};
  for (int I = 0; I < 2; ++I)
    ASSERT_EQ(SetAttr(Two[I], "X", Number(Ids[I]).data()), 0);
  void* Many = Prepare("INSERT INTO pt VALUES (:1, :2)");
  ASSERT_NE(Many, nullptr);
  ASSERT_EQ(API.OCIBindByPos(static_cast<OCIStmt*>(Many), &B, E(), 1, Ids, 4, SQLT_INT, nullptr,
                             nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            0);
  ASSERT_EQ(BindObject(Many, 2, nullptr, "BPOINT", Two), 0) << Text;
  ASSERT_EQ(Execute(Many, 2), 0) << Text;
  for (ub4 Id : Ids) {
    const std::string Sql = "SELECT p FROM pt WHERE id = " + std::to_string(Id);
    void* Row = nullptr;
    SelectObject(Sql.c_str(), "BPOINT", &Row);
    ASSERT_EQ(GetAttr(Row, "X", V), 0);
    EXPECT_EQ(Real(V), Id);
  }
}

// OUT and IN OUT object binds of PL/SQL blocks: the value comes into the
// instance in the cell, made there when the cell is empty; a value sent and
// not returned leaves the instance alone.
TEST_F(DirectOCIBindObjectTest, OutAndInOutBindsOfBlocks) {
  struct Case {
    const char* Block;
    bool Fresh; // an empty cell
    double X;   // X of the result; -1 for a null object
  } Cases[] = {
      {"BEGIN :o := bpoint(1, 2.5); END;", true, 1},
      {"BEGIN :o := bpoint(4, 0); END;", false, 4},
      {"BEGIN SELECT p INTO :o FROM pt WHERE id = 2; END;", true, 3},
      {"BEGIN :o := NULL; END;", false, -1},
      {"BEGIN INSERT INTO pt VALUES (9, :o); :o := bpoint(7, 0); END;", false, 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Block);
    void* P = C.Fresh ? nullptr : New(OCI_TYPECODE_OBJECT, "BPOINT");
    if (P) {
      ASSERT_EQ(SetAttr(P, "X", Number(6).data()), 0);
    }
    void* Before = P;
    void* PInd = nullptr;
    void* S = Prepare(C.Block);
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(BindObject(S, 0, "o", "BPOINT", &P, &PInd), 0) << Text;
    ASSERT_EQ(Execute(S), 0) << Text;
    ASSERT_NE(P, nullptr);
    if (!C.Fresh)
      EXPECT_EQ(P, Before);
    else
      Instances.push_back(P);
    ASSERT_EQ(PInd, Ind(P));
    void* V = nullptr;
    if (C.X < 0) {
      EXPECT_EQ(static_cast<sb2*>(PInd)[0], -1);
      continue;
    }
    EXPECT_EQ(static_cast<sb2*>(PInd)[0], 0);
    ASSERT_EQ(GetAttr(P, "X", V), 0);
    EXPECT_EQ(Real(V), C.X);
  }
  // The IN value of the last block went to the table.
  void* Sent = nullptr;
  SelectObject("SELECT p FROM pt WHERE id = 9", "BPOINT", &Sent);
  void* V = nullptr;
  ASSERT_EQ(GetAttr(Sent, "X", V), 0);
  EXPECT_EQ(Real(V), 6);
}

TEST_F(DirectOCIBindObjectTest, BindsThatCannotBeObjectBinds) {
  void* S = Prepare("INSERT INTO pt VALUES (5, :p)");
  ASSERT_NE(S, nullptr);
  auto* St = static_cast<OCIStmt*>(S);
  void* P = New(OCI_TYPECODE_OBJECT, "BPOINT");
  void* Nums = New(OCI_TYPECODE_NAMEDCOLLECTION, "BNUMS");
  OCIBind* B = nullptr;
  char Buf[8] = {};
  ASSERT_EQ(API.OCIBindByPos(St, &B, E(), 1, Buf, 8, SQLT_CHR, nullptr, nullptr, nullptr, 0,
                             nullptr, OCI_DEFAULT),
            0);
  struct Case {
    const char* What;
    ub2 BindType;
    const void* Tdo;
    void** Cell;
    int Ora;
    const char* Says;
  } Cases[] = {
      {"a text bind", SQLT_CHR, Type("BPOINT"), &P, 1036,
       "external type 1, not of a named type (108)"},
      {"no type descriptor", SQLT_NTY, Err, &P, 21560, "argument 3"},
      {"no cell", SQLT_NTY, Type("BPOINT"), nullptr, 21560, "argument 4"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(API.OCIBindByPos(St, &B, E(), 1, nullptr, 0, C.BindType, nullptr, nullptr, nullptr, 0,
                               nullptr, OCI_DEFAULT),
              0);
    EXPECT_EQ(Code(API.OCIBindObject(B, E(), static_cast<const OCIType*>(C.Tdo), C.Cell, nullptr,
                                     nullptr, nullptr)),
              C.Ora);
    EXPECT_NE(Text.find(C.Says), std::string::npos) << Text;
  }
  // At execute: a named-type bind without its type, and a cell holding an
  // instance of another type or something else.
  ASSERT_EQ(API.OCIBindByPos(St, &B, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0,
                             nullptr, OCI_DEFAULT),
            0);
  EXPECT_EQ(Execute(S), 1036);
  EXPECT_NE(Text.find("no object type"), std::string::npos) << Text;
  void* Cell = Nums;
  ASSERT_EQ(BindObject(S, 1, nullptr, "BPOINT", &Cell), 0);
  EXPECT_EQ(Execute(S), 21560);
  EXPECT_NE(Text.find("holds no instance of type SCOTT.BPOINT"), std::string::npos) << Text;
  Cell = Buf;
  EXPECT_EQ(Execute(S), 21560);
}

} // namespace
} // namespace renovo
