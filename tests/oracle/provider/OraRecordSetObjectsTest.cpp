// Tests of object, REF and collection columns of the Oracle record set
// against the test server in Direct mode: the describe with the type from
// the cache, the values fetched into records and read through the object
// values and child fields, null states, copies of records, and the type
// cache at disconnect.
#include "core/CRConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectFixture.h"

namespace renovo {
namespace {

class OraRecordSetObjectsTest : public OraDirectFixture {
protected:
  void SetUp() override {
    OraDirectFixture::SetUp();
    for (const char16_t* Sql : {
             u"CREATE TYPE rs_addr AS OBJECT (city VARCHAR2(20), zip NUMBER(5))",
             u"CREATE TYPE rs_nums AS VARRAY(4) OF NUMBER",
             u"CREATE TYPE rs_person AS OBJECT (name VARCHAR2(20), born DATE, "
             u"addr rs_addr, nums rs_nums)",
             u"CREATE TYPE rs_addrs AS TABLE OF rs_addr",
             u"CREATE TABLE rs_people OF rs_addr",
             u"INSERT INTO rs_people VALUES ('Oslo', 150)",
             u"CREATE TABLE rs_t (id NUMBER, p rs_person, a rs_addrs)",
             u"INSERT INTO rs_t VALUES (1, rs_person('Ann', DATE '2001-02-03', "
             u"rs_addr('Rome', 100), rs_nums(1, 2)), rs_addrs(rs_addr('Bern', 300)))",
             // An object with null attributes, an empty collection.
             u"INSERT INTO rs_t VALUES (2, rs_person('Bob', NULL, NULL, rs_nums()), rs_addrs())",
             // Null object and null collection.
             u"INSERT INTO rs_t VALUES (3, NULL, NULL)",
         })
      Run(Sql);
  }

  TObjectPtr<TOCIRecordSet> Open(const String& SQL) {
    TObjectPtr<TOCIRecordSet> Rs = NewRecordSet(SQL);
    Rs->Open();
    return Rs;
  }
  static TFieldDesc* Field(TOCIRecordSet& Rs, const char16_t* Name) {
    for (int I = 0; I < Rs.Fields()->Count(); ++I)
      if (Rs.Fields()->Items(I)->ActualName() == Name)
        return Rs.Fields()->Items(I);
    ADD_FAILURE() << "no field " << StringToUtf8(Name);
    return nullptr;
  }
  template <class T>
  static T* Value(TOCIRecordSet& Rs, void* Rec, const char16_t* Name) {
    auto* V = dynamic_cast<T*>(
        TData::GetObjectFromBuf(static_cast<uint8_t*>(Rec) + Field(Rs, Name)->Offset()));
    EXPECT_NE(V, nullptr) << StringToUtf8(Name);
    return V;
  }
  static bool HasObjectFields(TOCIRecordSet& Rs) {
    Variant V;
    EXPECT_TRUE(Rs.GetProp(prHasObjectFields, V));
    return V.AsBoolean();
  }
  static Variant Child(TOCIRecordSet& Rs, void* Rec, const char16_t* Name) {
    Variant V;
    Rs.GetFieldAsVariant(Field(Rs, Name), Rec, V);
    return V;
  }
};

TEST_F(OraRecordSetObjectsTest, DescribesObjectColumnsWithTheirCachedTypes) {
  auto Rs = Open(u"SELECT id, p, a FROM rs_t ORDER BY id");
  EXPECT_EQ(HasObjectFields(*Rs), true);
  struct TCase {
    const char16_t* Name;
    uint16_t DataType;
    const char* Type;
  } Cases[] = {{u"P", dtObject, "SCOTT.RS_PERSON"}, {u"A", dtTable, "SCOTT.RS_ADDRS"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TFieldDesc* F = Field(*Rs, C.Name);
    EXPECT_EQ(F->DataType(), C.DataType);
    ASSERT_NE(F->ObjectType(), nullptr);
    EXPECT_EQ(StringToUtf8(F->ObjectType()->Name()), C.Type);
  }
  // The object's attributes are child fields.
  for (const char16_t* Child : {u"P.NAME", u"P.BORN", u"P.ADDR", u"P.ADDR.CITY", u"P.NUMS"})
    EXPECT_TRUE(Field(*Rs, Child)->HasParent()) << StringToUtf8(Child);
  // A second query finds the type in the cache: the same type object.
  TObjectType* First = Field(*Rs, u"P")->ObjectType();
  auto Again = Open(u"SELECT p FROM rs_t");
  EXPECT_EQ(Field(*Again, u"P")->ObjectType(), First);
  EXPECT_EQ(ObjectTypes->FindType(Conn->GetOCISvcCtx(), u"SCOTT.RS_PERSON"), First);
  auto Plain = Open(u"SELECT id FROM rs_t");
  EXPECT_EQ(HasObjectFields(*Plain), false);
}

TEST_F(OraRecordSetObjectsTest, FetchedValuesKeepTheirNullStates) {
  auto Rs = Open(u"SELECT id, p, a, REF(x) AS r FROM rs_t, rs_people x ORDER BY id");
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  Rs->SetToBegin();

  Rs->GetNextRecord(Rec);
  ASSERT_FALSE(Rs->Eof());
  auto* P = Value<TOraObject>(*Rs, Rec, u"P");
  EXPECT_FALSE(Rs->GetNull(Field(*Rs, u"P"), Rec));
  EXPECT_EQ(StringToUtf8(P->GetAttrAsString(u"NAME")), "Ann");
  EXPECT_EQ(StringToUtf8(P->GetAttrAsString(u"ADDR.CITY")), "Rome");
  EXPECT_EQ(P->GetAttrAsInteger(u"ADDR.ZIP"), 100);
  EXPECT_EQ(Child(*Rs, Rec, u"P.NAME"), Variant(u"Ann"));
  EXPECT_EQ(Child(*Rs, Rec, u"P.ADDR.ZIP").AsInteger(), 100);
  auto* A = Value<TOraNestTable>(*Rs, Rec, u"A");
  ASSERT_EQ(A->GetSize(), 1);
  EXPECT_EQ(StringToUtf8(A->GetItemAsObject(0)->GetAttrAsString(u"CITY")), "Bern");
  auto* R = Value<TOraRef>(*Rs, Rec, u"R");
  EXPECT_FALSE(R->RefIsNull());
  EXPECT_EQ(StringToUtf8(R->GetAttrAsString(u"CITY")), "Oslo");

  Rs->GetNextRecord(Rec);
  P = Value<TOraObject>(*Rs, Rec, u"P");
  EXPECT_FALSE(P->GetIsNull());
  EXPECT_TRUE(P->GetAttrIsNull(u"BORN"));
  EXPECT_TRUE(P->GetAttrIsNull(u"ADDR"));
  EXPECT_TRUE(Rs->GetNull(Field(*Rs, u"P.BORN"), Rec));
  auto* Nums = static_cast<TOraArray*>(P->GetAttrAsArray(u"NUMS"));
  EXPECT_FALSE(Nums->GetIsNull());
  EXPECT_EQ(Nums->GetSize(), 0);
  A = Value<TOraNestTable>(*Rs, Rec, u"A");
  EXPECT_FALSE(A->GetIsNull());
  EXPECT_EQ(A->GetSize(), 0);

  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Rs->GetNull(Field(*Rs, u"P"), Rec));
  EXPECT_TRUE(Rs->GetNull(Field(*Rs, u"A"), Rec));
  EXPECT_TRUE(Value<TOraObject>(*Rs, Rec, u"P")->GetIsNull());
  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Rs->Eof());
}

// Fetched values changed and bound into a block IN, OUT and IN OUT come
// back identical, null attributes and elements included.
TEST_F(OraRecordSetObjectsTest, FetchedValuesRoundTripThroughBinds) {
  auto Rs = Open(u"SELECT p, a FROM rs_t WHERE id IN (1, 2) ORDER BY id");
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  Rs->SetToBegin();
  // The attributes that matter as text, a null one as "-".
  auto Person = [](TOraObject* O) {
    auto Part = [&](const char16_t* Path, auto Read) {
      return O->GetAttrIsNull(Path) ? std::string("-|") : Read(Path) + "|";
    };
    auto Str = [&](const char16_t* Path) { return StringToUtf8(O->GetAttrAsString(Path)); };
    std::string Text =
        Part(u"NAME", Str) + Part(u"ADDR.CITY", Str) +
        Part(u"BORN",
             [&](const char16_t* Path) { return std::to_string(O->GetAttrAsDateTime(Path)); }) +
        Part(u"ADDR.ZIP",
             [&](const char16_t* Path) { return std::to_string(O->GetAttrAsInteger(Path)); });
    auto* Nums = static_cast<TOraArray*>(O->GetAttrAsArray(u"NUMS"));
    for (int I = 0; I < Nums->GetSize(); ++I)
      Text += Nums->GetItemIsNull(I) ? "-," : std::to_string(Nums->GetItemAsInteger(I)) + ",";
    return Text;
  };
  auto Cities = [](TOraArray* A) {
    std::string Text = std::to_string(A->GetSize()) + ":";
    for (int I = 0; I < A->GetSize(); ++I)
      Text += A->GetItemIsNull(I)
                  ? "-,"
                  : StringToUtf8(A->GetItemAsObject(I)->GetAttrAsString(u"CITY")) + ",";
    return Text;
  };
  for (int Row = 0; Row < 2; ++Row) {
    SCOPED_TRACE(Row);
    Rs->GetNextRecord(Rec);
    auto* P = Value<TOraObject>(*Rs, Rec, u"P");
    auto* A = Value<TOraNestTable>(*Rs, Rec, u"A");
    P->SetAttrAsString(u"NAME", u"Zed");
    static_cast<TOraArray*>(P->GetAttrAsArray(u"NUMS"))->SetItemAsInteger(2, 7);
    A->AppendItem(); // a null element at the end
    const std::string Sent = Person(P);
    const std::string SentCities = Cities(A);

    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(u"begin :o := :i; :io := :io; end;");
    TParamDesc* I = Cmd->Params()->FindParam(u"i");
    I->SetDataType(dtObject);
    I->SetParamType(pdInput);
    I->SetObject(P);
    TParamDesc* IO = Cmd->Params()->FindParam(u"io");
    IO->SetDataType(dtTable);
    IO->SetParamType(pdInputOutput);
    IO->SetObject(A);
    TParamDesc* O = Cmd->Params()->FindParam(u"o");
    O->SetDataType(dtObject);
    O->SetParamType(pdOutput);
    TSharedRef<TOraObject> Out(new TOraObject(static_cast<TOraType*>(P->ObjectType())));
    O->SetObject(Out.Get());
    Cmd->Execute();
    EXPECT_EQ(Person(Out.Get()), Sent);
    EXPECT_EQ(Cities(A), SentCities);
  }
}

// A copied record holds objects of its own with the same values; changing
// the copy leaves the source alone; freeing both leaves nothing behind.
TEST_F(OraRecordSetObjectsTest, CopiedRecordsHoldTheirOwnObjects) {
  auto Rs = Open(u"SELECT id, p, a FROM rs_t WHERE id = 1");
  void* Rec = nullptr;
  void* Copy = nullptr;
  Rs->AllocRecBuf(Rec);
  Rs->AllocRecBuf(Copy);
  auto Free = ScopeExit([&] {
    Rs->FreeComplexFields(Copy, /*WithBlob=*/true);
    Rs->FreeRecBuf(Copy);
    Rs->FreeRecBuf(Rec);
  });
  Rs->SetToBegin();
  Rs->GetNextRecord(Rec);
  // The record as the engine copies one: its bytes, then its values.
  std::memcpy(Copy, Rec, static_cast<size_t>(Rs->RecordSize()));
  Rs->CopyComplexFields(Rec, Copy, /*WithBlob=*/true);
  auto* From = Value<TOraObject>(*Rs, Rec, u"P");
  auto* To = Value<TOraObject>(*Rs, Copy, u"P");
  ASSERT_NE(From, To);
  EXPECT_NE(From->Instance(), To->Instance());
  EXPECT_EQ(StringToUtf8(To->GetAttrAsString(u"ADDR.CITY")), "Rome");
  To->SetAttrAsString(u"ADDR.CITY", u"Pisa");
  EXPECT_EQ(StringToUtf8(From->GetAttrAsString(u"ADDR.CITY")), "Rome");
  auto* Table = Value<TOraNestTable>(*Rs, Copy, u"A");
  EXPECT_EQ(Table->GetSize(), 1);
  Rs->SetNull(Field(*Rs, u"P"), Copy, true);
  EXPECT_TRUE(Rs->GetNull(Field(*Rs, u"P"), Copy));
  EXPECT_FALSE(Rs->GetNull(Field(*Rs, u"P"), Rec));
}

TEST_F(OraRecordSetObjectsTest, ObjectValuesNeedAnOpenConnection) {
  auto Rs = Open(u"SELECT p FROM rs_t");
  TFieldDesc* P = Field(*Rs, u"P");
  Rs->Close();
  Conn->Disconnect();
  std::vector<uint8_t> Rec(static_cast<size_t>(Rs->RecordSize()) + 64);
  ExpectThrowsWithMessage<Exception>([&] { Rs->CreateComplexField(Rec.data(), P); },
                                     u"Unsupported Disconnected mode type");
  // A scalar code is no object kind.
  ExpectThrowsWithMessage<Exception>([&] { Conn->CreateObject(dtInt32, nullptr); },
                                     u"Invalid object type");
}

// The type cache at disconnect: the context's types leave it, forgotten
// (their attributes dropped) or, in disconnect mode, kept described.
TEST_F(OraRecordSetObjectsTest, DisconnectClearsOrDetachesTheContextsTypes) {
  for (bool DisconnectMode : {false, true}) {
    SCOPED_TRACE(DisconnectMode);
    Conn->SetProp(prDisconnectMode, Variant(DisconnectMode));
    TSharedRef<TOraType> Held;
    {
      auto Rs = Open(u"SELECT p FROM rs_t");
      Held = TSharedRef<TOraType>::Share(static_cast<TOraType*>(Field(*Rs, u"P")->ObjectType()));
    }
    TOCISvcCtx* Ctx = Conn->GetOCISvcCtx();
    Conn->Disconnect();
    EXPECT_EQ(Held->State(), DisconnectMode ? tsDisconnected : tsUnknown);
    EXPECT_EQ(Held->AttributeCount() > 0, DisconnectMode);
    EXPECT_EQ(ObjectTypes->FindType(Ctx, u"SCOTT.RS_PERSON"), nullptr);
    Conn->Connect(u"");
  }
}

// In disconnected mode the fetched values stay readable after the session
// ends: objects, their nested values, collection items made afterwards, a
// REF's object; the session operations refuse them; closing frees every
// instance.
TEST_F(OraRecordSetObjectsTest, DisconnectedModeKeepsFetchedObjects) {
  Conn->SetProp(prDisconnectMode, Variant(true));
  auto Rs = Open(u"SELECT id, p, a, REF(x) AS r FROM rs_t, rs_people x ORDER BY id");
  Rs->FetchAll();
  void* Rec = nullptr;
  void* Copy = nullptr;
  Rs->AllocRecBuf(Rec);
  Rs->AllocRecBuf(Copy);
  auto Free = ScopeExit([&] {
    Rs->FreeComplexFields(Copy, /*WithBlob=*/true);
    Rs->FreeRecBuf(Copy);
    Rs->FreeRecBuf(Rec);
  });
  Rs->SetToBegin();
  Rs->GetNextRecord(Rec);
  // A copy made while connected is kept as well.
  std::memcpy(Copy, Rec, static_cast<size_t>(Rs->RecordSize()));
  Rs->CopyComplexFields(Rec, Copy, /*WithBlob=*/true);
  Conn->Disconnect();
  for (void* R : {Rec, Copy}) {
    auto* P = Value<TOraObject>(*Rs, R, u"P");
    EXPECT_EQ(StringToUtf8(P->GetAttrAsString(u"NAME")), "Ann");
    EXPECT_EQ(StringToUtf8(P->GetAttrAsString(u"ADDR.CITY")), "Rome");
    EXPECT_EQ(Child(*Rs, R, u"P.ADDR.ZIP").AsInteger(), 100);
    auto* Nums = static_cast<TOraArray*>(P->GetAttrAsArray(u"NUMS"));
    ASSERT_EQ(Nums->GetSize(), 2);
    EXPECT_EQ(Nums->GetItemAsInteger(1), 2);
    auto* A = Value<TOraNestTable>(*Rs, R, u"A");
    ASSERT_EQ(A->GetSize(), 1);
    EXPECT_EQ(StringToUtf8(A->GetItemAsObject(0)->GetAttrAsString(u"CITY")), "Bern");
    ExpectThrowsWithMessage<Exception>([&] { P->Lock(); }, u"Object is cached");
  }
  // The REF's object, pinned in the session, was copied to stay.
  EXPECT_EQ(StringToUtf8(Value<TOraRef>(*Rs, Rec, u"R")->GetAttrAsString(u"CITY")), "Oslo");
  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Value<TOraObject>(*Rs, Rec, u"P")->GetAttrIsNull(u"ADDR"));
  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Rs->GetNull(Field(*Rs, u"P"), Rec));
  Free.Release();
  Rs->FreeComplexFields(Copy, /*WithBlob=*/true);
  Rs->FreeRecBuf(Copy);
  Rs->FreeRecBuf(Rec);
  Rs->Close();
  Conn->Connect(u"");
}

} // namespace
} // namespace renovo
