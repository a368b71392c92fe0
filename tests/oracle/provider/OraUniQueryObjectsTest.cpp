// Object columns through the universal components on the Oracle provider in
// Direct mode against the test server: a query over an object, a VARRAY, a
// nested table, a REF, an XMLTYPE, a NUMBER(12,2), a DATE and a TIMESTAMP
// column, the object's attributes read through its child fields, the
// document, the number and the dates under map rules of the connection,
// an object parameter of the query that inserts a row reading back equal,
// and a fetched REF carried inside an ANYDATA value.
#include "access/Uni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/ObjectFields.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

class OraUniQueryObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetProviderName(u"Oracle");
    Conn->SpecificOptions()->SetValues(u"Direct", u"True");
    Conn->SetServer(Utf8ToString(Session.Address()));
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetLoginPrompt(false);
    Conn->Connect();
    for (const char16_t* Sql : {
             u"CREATE TYPE uq_addr AS OBJECT (city VARCHAR2(20), zip NUMBER(5))",
             u"CREATE TYPE uq_nums AS VARRAY(3) OF NUMBER",
             u"CREATE TYPE uq_tags AS TABLE OF VARCHAR2(10)",
             u"CREATE TABLE uq_people OF uq_addr",
             u"INSERT INTO uq_people VALUES ('Oslo', 150)",
             u"CREATE TABLE uq_t (id NUMBER(10), a uq_addr, n uq_nums, t uq_tags, "
             u"r REF uq_addr, doc XMLTYPE, amount NUMBER(12,2), d DATE, ts TIMESTAMP)",
             u"INSERT INTO uq_t SELECT 1, uq_addr('Rome', 100), uq_nums(1, 2), "
             u"uq_tags('x', 'y'), REF(p), XMLTYPE('<a>\uD55C</a>'), 12.34, "
             u"DATE '2024-05-06', TIMESTAMP '2024-05-06 07:08:09' FROM uq_people p",
         })
      Conn->ExecSQL(Sql);
  }
  void TearDown() override {
    if (Conn)
      Conn->Disconnect();
  }
  TObjectPtr<TUniQuery> Query(const String& SQL) {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(SQL);
    return Q;
  }
  // The value object the record holds for Field.
  template <class T>
  static T* Stored(TUniQuery& Q, const char16_t* Field) {
    void* Value = nullptr;
    EXPECT_TRUE(Q.GetFieldData(Q.FieldByName(Field), &Value, /*NativeFormat=*/true));
    auto* Object = dynamic_cast<T*>(static_cast<TSharedObject*>(Value));
    EXPECT_NE(Object, nullptr) << StringToUtf8(Field);
    return Object;
  }

  TOraDirectSession Session;
  TObjectPtr<TUniConnection> Conn;
};

TEST_F(OraUniQueryObjectsTest, ObjectColumnsAndMappedColumnsThroughTheQuery) {
  // The document and the date as text, the money column as BCD and the
  // time stamp as a date-time, by rules of the connection through the
  // Oracle converter manager.
  Conn->DataTypeMap()->AddDBTypeRule(oraNumber, 12, 12, 2, 2, ftBCD);
  Conn->DataTypeMap()->AddDBTypeRule(oraXML, ftWideString, 100);
  Conn->DataTypeMap()->AddDBTypeRule(oraDate, ftString, 30);
  Conn->DataTypeMap()->AddDBTypeRule(oraTimeStamp, ftDateTime);
  auto Q = Query(u"SELECT id, a, n, t, r, doc, amount, d, ts FROM uq_t");
  Q->Open();
  const struct {
    const char16_t* Name;
    TFieldType Type;
  } Kinds[] = {{u"A", ftADT},       {u"N", ftArray},        {u"T", ftDataSet},
               {u"R", ftReference}, {u"DOC", ftWideString}, {u"AMOUNT", ftBCD}};
  for (const auto& K : Kinds)
    EXPECT_EQ(Q->FieldByName(K.Name)->DataType(), K.Type) << StringToUtf8(K.Name);

  // The object's attributes are its child fields, read from the value.
  auto* A = static_cast<TObjectField*>(Q->FieldByName(u"A"));
  ASSERT_EQ(A->FieldCount(), 2);
  EXPECT_EQ(A->Fields()->Fields(0)->AsString(), u"Rome");
  EXPECT_EQ(A->Fields()->Fields(1)->AsInteger(), 100);
  auto* Object = dynamic_cast<TOraObject*>(Q->GetObject(u"A"));
  ASSERT_NE(Object, nullptr);
  EXPECT_EQ(Object->GetAttrAsString(u"CITY"), u"Rome");
  // The VARRAY shows its limit of elements; the third does not exist.
  auto* N = static_cast<TObjectField*>(Q->FieldByName(u"N"));
  ASSERT_EQ(N->FieldCount(), 3);
  EXPECT_EQ(N->Fields()->Fields(0)->AsInteger(), 1);
  EXPECT_EQ(N->Fields()->Fields(1)->AsInteger(), 2);
  EXPECT_TRUE(N->Fields()->Fields(2)->IsNull());
  auto* T = Stored<TOraNestTable>(*Q, u"T");
  ASSERT_NE(T, nullptr);
  ASSERT_EQ(T->GetSize(), 2);
  EXPECT_EQ(T->GetItemAsString(1), u"y");
  auto* R = Stored<TOraRef>(*Q, u"R");
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->GetAttrAsString(u"CITY"), u"Oslo");
  EXPECT_EQ(Q->FieldByName(u"DOC")->AsString(), u"<a>\uD55C</a>");
  EXPECT_EQ(BcdToStr(Q->FieldByName(u"AMOUNT")->AsBCD()), u"12.34");
  EXPECT_EQ(Q->FieldByName(u"D")->AsString(), DateToStr(EncodeDate(2024, 5, 6)));
  EXPECT_EQ(Q->FieldByName(u"TS")->AsDateTime(), EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0));
  Q->Close();
}

// An object parameter of the query inserts a row whose object reads back
// equal, a null attribute included.
TEST_F(OraUniQueryObjectsTest, ObjectParameterInsertsARowThatReadsBackEqual) {
  auto Insert = Query(u"INSERT INTO uq_t (id, a) VALUES (2, :a)");
  auto* Value = static_cast<TOraObject*>(Insert->ParamByName(u"a")->AsObject());
  ASSERT_NE(Value, nullptr);
  Value->AllocObject(u"UQ_ADDR");
  Value->SetAttrAsString(u"CITY", u"Bern");
  Value->SetAttrIsNull(u"ZIP", true);
  Insert->Execute();

  auto Q = Query(u"SELECT a FROM uq_t WHERE id = 2");
  Q->Open();
  auto* A = static_cast<TObjectField*>(Q->FieldByName(u"A"));
  EXPECT_EQ(A->Fields()->Fields(0)->AsString(), u"Bern");
  EXPECT_TRUE(A->Fields()->Fields(1)->IsNull());
  EXPECT_FALSE(A->IsNull());
  Q->Close();
}

// A REF fetched through the query travels inside an ANYDATA value: written
// by WriteAnyData and described afresh by a second value over the same
// native ANYDATA, it is the same REF and reads the referenced row, whether
// the first value was given the REF's type or took it from the copied REF.
TEST_F(OraUniQueryObjectsTest, FetchedRefInsideAnyData) {
  auto Q = Query(u"SELECT r FROM uq_t");
  Q->Open();
  auto* R = Stored<TOraRef>(*Q, u"R");
  ASSERT_NE(R, nullptr);
  TOCISvcCtx* Svc = R->OCISvcCtx();
  ASSERT_NE(Svc, nullptr);
  for (const bool Typed : {false, true}) {
    SCOPED_TRACE(Typed ? "typed" : "untyped");
    TSharedRef<TOraAnyData> Any(new TOraAnyData(Svc));
    Any->SetValueType(dtReference);
    TOraRef* Written = Any->AsRef();
    if (Typed)
      Written->SetObjectType(R->OraType());
    Written->Assign(R);
    EXPECT_EQ(Written->OraType(), R->OraType());
    Any->WriteAnyData();
    ASSERT_FALSE(Any->GetIsNull());
    ASSERT_NE(Any->Instance(), nullptr);

    TSharedRef<TOraAnyData> Back(new TOraAnyData(Svc));
    Back->CheckType();
    Back->SetInstance(Any->Instance());
    EXPECT_EQ(Back->ValueType(), dtReference);
    TOraRef* Read = Back->AsRef();
    EXPECT_FALSE(Read->GetIsNull());
    EXPECT_EQ(Read->GetAsHex(), R->GetAsHex());
    EXPECT_EQ(Read->GetAttrAsString(u"CITY"), u"Oslo");
    EXPECT_EQ(Read->GetAttrAsInteger(u"ZIP"), 150);
  }
  Q->Close();
}

} // namespace
} // namespace renovo
