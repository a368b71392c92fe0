// Tests of object types and object values against the test server in
// Direct mode: types described through the call table with their image
// layout, the type cache across disconnects, and values written by path,
// bound into an INSERT and read back from a SELECT through the call table.
#include "oracle/provider/OraObjectsUni.h"

#include "core/CLRClasses.h"
#include "core/MemUtils.h"
#include "oracle/client/OraConsts.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/Startup.h"
#include "rtl/Dates.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraObjectsServerTest.h"
#include "tests/oracle/provider/OraValueTestEnvironment.h"

namespace renovo {
namespace {

constexpr char ObjectsScript[] = R"(
sql CREATE TYPE oaddr AS OBJECT (street VARCHAR2(30), city VARCHAR2(20))
sql CREATE TYPE onfaddr AS OBJECT (zip VARCHAR2(10)) NOT FINAL
sql CREATE TYPE osub UNDER onfaddr (extra NUMBER(9))
sql CREATE TYPE ophones AS VARRAY(10) OF VARCHAR2(20)
sql CREATE TYPE otags AS TABLE OF NUMBER
sql CREATE TYPE okinds AS OBJECT (v VARCHAR2(20), c CHAR(5), nv NVARCHAR2(10), n9 NUMBER(9), n10 NUMBER(10), n52 NUMBER(5,2), n NUMBER, f FLOAT, d DATE, r RAW(8), bf BINARY_FLOAT, bd BINARY_DOUBLE, cl CLOB, nc NCLOB, bl BLOB, fl BFILE, ts TIMESTAMP, tz TIMESTAMP WITH TIME ZONE, lt TIMESTAMP WITH LOCAL TIME ZONE, ym INTERVAL YEAR TO MONTH, ds INTERVAL DAY TO SECOND, addr oaddr, naddr onfaddr, rf REF oaddr, phones ophones, tags otags)
sql CREATE TABLE okt (id NUMBER, k okinds)
sql CREATE TYPE onode AS OBJECT (v VARCHAR2(20), c CHAR(5), n9 NUMBER(9), n52 NUMBER(5,2), n NUMBER, f FLOAT, d DATE, r RAW(8), bf BINARY_FLOAT, bd BINARY_DOUBLE, ts TIMESTAMP, addr oaddr, phones ophones, tags otags)
sql CREATE TABLE ont (id NUMBER, k onode)
sql CREATE TYPE odropped AS OBJECT (x NUMBER)
sql CREATE TYPE opts AS TABLE OF oaddr
sql CREATE TYPE oholder AS OBJECT (id NUMBER, pts opts)
)";

constexpr int ObjectsPtr = static_cast<int>(sizeof(void*));

class OraObjectsUniTest : public TOraObjectsServerTest<OraObjectsUniTest> {
public:
  static constexpr const char* Script = ObjectsScript;

protected:
  void SetUp() override { Conn = Connect(); }
  void TearDown() override { Conn.reset(); }

  // A new type with the test's reference.
  TSharedRef<TOraType> NewType(const String& Name) {
    return TSharedRef<TOraType>(new TOraType(Svc(), Name));
  }
  // Binds the value's cells as the object parameter :k of an INSERT and
  // runs it.
  void Insert(const std::string& Sql, TOraObject& Value) { InsertObject(Sql, ":k", Value); }
};

// ---------------------------------------------------------------------------
// Types

TEST_F(OraObjectsUniTest, DescribesEveryAttributeKindWithoutAlignment) {
  struct Case {
    const char* Name;
    uint16_t DataType, SubDataType, Length, Scale;
    int Size, DataSize, IndicatorSize;
  };
  const Case Cases[] = {
      {"V", dtAStr, dtAStr, 20, 0, 21, ObjectsPtr, 2},
      {"C", dtAStr, dtAStr, 5, 0, 6, ObjectsPtr, 2},
      {"NV", dtAStr, odtNVarchar, 10, 0, 11, ObjectsPtr, 2},
      {"N9", dtInt32, 0, 9, 0, 4, 22, 2},
      {"N10", dtFloat, 0, 10, 0, 8, 22, 2},
      {"N52", dtFloat, 0, 5, 2, 8, 22, 2},
      {"N", dtFloat, 0, 0, 127, 8, 22, 2},
      {"F", dtFloat, 0, 0, 0, 8, 22, 2},
      {"D", dtDateTime, 0, 0, 0, 8, 8, 2},
      {"R", dtAStr, 0, 16, 0, 17, ObjectsPtr, 2},
      {"BF", dtFloat, odtBinaryFloat, 0, 0, 8, 4, 2},
      {"BD", dtFloat, odtBinaryDouble, 0, 0, 8, 8, 2},
      {"CL", odtClob, odtClob, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"NC", odtClob, odtNClob, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"BL", odtBlob, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"FL", odtBFile, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"TS", odtTimeStamp, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"TZ", odtTimeStampWithTZ, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"LT", odtTimeStampWithLTZ, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"YM", odtIntervalYM, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"DS", odtIntervalDS, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"ADDR", dtObject, 0, 0, 0, ObjectsPtr, 2 * ObjectsPtr,
       6}, // final: its image and indicators in place
      {"NADDR", dtObject, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2}, // not final: a pointer
      {"RF", dtReference, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"PHONES", dtArray, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
      {"TAGS", dtTable, 0, 0, 0, ObjectsPtr, ObjectsPtr, 2},
  };
  TSharedRef<TOraType> T = NewType(u"okinds");
  EXPECT_EQ(T->State(), tsInit);
  EXPECT_EQ(T->DataType(), dtObject);
  EXPECT_EQ(T->TypeCode(), OCI_TYPECODE_OBJECT);
  EXPECT_FALSE(T->AlignNeeded());
  ASSERT_EQ(T->AttributeCount(), static_cast<int>(std::size(Cases)));
  int Offset = 0, IndOffset = 2;
  for (int I = 0; I < T->AttributeCount(); ++I) {
    const Case& C = Cases[I];
    const TAttribute* A = T->Attributes(I);
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(U8(A->Name()), C.Name);
    EXPECT_EQ(A->AttributeNo(), I + 1);
    EXPECT_EQ(A->DataType(), C.DataType);
    EXPECT_EQ(A->SubDataType(), C.SubDataType);
    EXPECT_EQ(A->Length(), C.Length);
    EXPECT_EQ(A->Scale(), C.Scale);
    EXPECT_EQ(A->Size(), C.Size);
    EXPECT_EQ(A->DataSize(), C.DataSize);
    EXPECT_EQ(A->Offset(), Offset); // no alignment: cells follow each other
    EXPECT_EQ(A->IndicatorOffset(), IndOffset);
    EXPECT_EQ(A->Fixed(), std::string(C.Name) == "C");
    Offset += C.DataSize;
    IndOffset += C.IndicatorSize;
  }
  EXPECT_EQ(T->DataSize(), static_cast<uint32_t>(Offset));
  EXPECT_EQ(T->IndicatorSize(), static_cast<uint32_t>(IndOffset));
  // The nested types are listed and held by their attributes.
  TOraType* Addr = ObjectTypes->FindType(Svc(), u"SCOTT.OADDR");
  ASSERT_NE(Addr, nullptr);
  EXPECT_EQ(T->Attributes(21)->ObjectType(), Addr);
  EXPECT_TRUE(Addr->Final());
  EXPECT_FALSE(static_cast<TOraType*>(T->Attributes(22)->ObjectType())->Final());
}

TEST_F(OraObjectsUniTest, DescribesCollectionsSubtypesAndNames) {
  TSharedRef<TOraType> Phones = NewType(u"ophones");
  TSharedRef<TOraType> Tags = NewType(u"otags");
  struct Case {
    TOraType* Type;
    uint16_t DataType, ElementType;
    int Size;
  };
  for (const Case& C :
       {Case{Phones.Get(), dtArray, dtAStr, 10}, Case{Tags.Get(), dtTable, dtFloat, 0}}) {
    SCOPED_TRACE(U8(C.Type->Name()));
    EXPECT_EQ(C.Type->TypeCode(), OCI_TYPECODE_NAMEDCOLLECTION);
    EXPECT_EQ(C.Type->DataType(), C.DataType);
    EXPECT_EQ(C.Type->Size(), C.Size);
    ASSERT_EQ(C.Type->AttributeCount(), 1);
    EXPECT_EQ(U8(C.Type->Attributes(0)->Name()), "ELEMENT");
    EXPECT_EQ(C.Type->Attributes(0)->DataType(), C.ElementType);
  }

  // A subtype lists its supertype's attributes first.
  TSharedRef<TOraType> Sub = NewType(u"osub");
  ASSERT_EQ(Sub->AttributeCount(), 2);
  EXPECT_EQ(U8(Sub->Attributes(0)->Name()), "ZIP");
  EXPECT_EQ(U8(Sub->Attributes(1)->Name()), "EXTRA");
  EXPECT_EQ(Sub->Attributes(1)->Offset(), ObjectsPtr);

  // Names are kept in their normal form and found by either spelling.
  EXPECT_EQ(U8(Phones->Name()), "OPHONES");
  EXPECT_EQ(ObjectTypes->FindType(Svc(), u"ophones"), Phones.Get());
  EXPECT_EQ(ObjectTypes->FindType(Svc(), u"OPHONES"), Phones.Get());
  EXPECT_EQ(ObjectTypes->FindType(Svc(), u"nosuch"), nullptr);
  EXPECT_EQ(U8(ObjectTypes->GetTypeName(Svc(), Phones->TDO())), "SCOTT.OPHONES");
}

TEST_F(OraObjectsUniTest, ClearTypesDetachesOrDropsTheTypesOfASession) {
  TSharedRef<TOraType> Kinds = NewType(u"okinds");
  const int Count = Kinds->AttributeCount();

  // Disconnected mode keeps the description; the next session only looks
  // the type up again.
  ObjectTypes->ClearTypes(Svc(), /*DisconnectMode=*/true);
  EXPECT_EQ(Kinds->State(), tsDisconnected);
  EXPECT_EQ(Kinds->OCISvcCtx(), nullptr);
  EXPECT_EQ(Kinds->AttributeCount(), Count);
  TObjectPtr<TOCIConnection> Second = Connect();
  EntryLog.clear();
  {
    TLogScope<&TOCI8API::OCITypeByName> LogByName("OCITypeByName");
    TLogScope<&TOCI8API::OCIDescribeAny> LogDescribe("OCIDescribeAny");
    Kinds->CheckState(Second->GetOCISvcCtx());
  }
  EXPECT_EQ(EntryLog, std::vector<std::string>{"OCITypeByName"});
  EXPECT_EQ(Kinds->State(), tsInit);
  EXPECT_EQ(Kinds->OCISvcCtx(), Second->GetOCISvcCtx());
  EXPECT_EQ(Kinds->AttributeCount(), Count);

  // The other mode: the referenced type is detached and emptied, the nested
  // types only it held are destroyed and unlisted.
  TOCISvcCtx* SecondSvc = Second->GetOCISvcCtx();
  ObjectTypes->ClearTypes(SecondSvc, /*DisconnectMode=*/false);
  EXPECT_EQ(Kinds->State(), tsUnknown);
  EXPECT_EQ(Kinds->OCISvcCtx(), nullptr);
  EXPECT_EQ(Kinds->AttributeCount(), 0);
  EXPECT_EQ(ObjectTypes->FindType(SecondSvc, u"OADDR"), nullptr);
  EXPECT_EQ(ObjectTypes->FindType(nullptr, u"OKINDS"), Kinds.Get());
  EntryLog.clear();
  {
    TLogScope<&TOCI8API::OCIDescribeAny> LogDescribe("OCIDescribeAny");
    Kinds->CheckState(Svc());
  }
  EXPECT_FALSE(EntryLog.empty());
  EXPECT_EQ(Kinds->State(), tsInit);
  EXPECT_EQ(Kinds->AttributeCount(), Count);

  // A connection's disconnect clears the types of its session.
  Conn->Disconnect();
  EXPECT_EQ(Kinds->State(), tsUnknown);
  EXPECT_EQ(Kinds->OCISvcCtx(), nullptr);
}

// In a UTF-16 environment character attributes hold UTF-16 text.
TEST_F(OraObjectsUniTest, UnicodeEnvironment) {
  TObjectPtr<TOCIConnection> Wide(new TOCIConnection());
  Wide->SetProp(prDirect, Variant(true));
  Wide->SetProp(prUseUnicode, Variant(true));
  Wide->SetProp(prUnicodeEnvironment, Variant(true));
  Wide->SetUsername(u"scott");
  Wide->SetPassword(u"tiger");
  Wide->SetServer(ServerAddress());
  Wide->Connect(u"");
  TSharedRef<TOraType> T(new TOraType(Wide->GetOCISvcCtx(), u"okinds"));
  const TAttribute* V = T->Attributes(0);
  EXPECT_EQ(V->DataType(), dtWStr);
  EXPECT_EQ(V->SubDataType(), dtWStr);
  EXPECT_EQ(V->Size(), 42);
  EXPECT_EQ(T->Attributes(2)->SubDataType(), odtNVarcharWide);
  EXPECT_EQ(T->Attributes(12)->DataType(), odtClobWide);

  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  O->SetAttrAsString(u"V", u"Z\u00fcrich \u20ac");
  O->SetAttrAsAnsiString(u"C", "ab");
  EXPECT_EQ(O->GetAttrAsString(u"V"), u"Z\u00fcrich \u20ac");
  EXPECT_EQ(O->GetAttrAsAnsiString(u"C"), "ab");
  void* Buf = nullptr;
  bool Blank = true, Native = true;
  O->GetAttributeValue(u"V", Buf, Blank, Native);
  ASSERT_NE(Buf, nullptr);
  EXPECT_EQ(String(static_cast<const Char*>(Buf)), u"Z\u00fcrich \u20ac");
  Marshal::FreeHGlobal(Buf);
}

TEST_F(OraObjectsUniTest, TypeErrors) {
  // A missing type raises the server's error and leaves nothing listed.
  int Missing = 0;
  try {
    TSharedRef<TOraType> T = NewType(u"nosuch_t");
    FAIL() << "no error";
  } catch (const EOraError& E) {
    Missing = E.ErrorCode();
  }
  EXPECT_NE(Missing, 0);
  EXPECT_EQ(ObjectTypes->FindType(Svc(), u"NOSUCH_T"), nullptr);

  // A later description that fails (the type was dropped meanwhile) leaves
  // the type listed, not described.
  TSharedRef<TOraType> T = NewType(u"odropped");
  ObjectTypes->ClearTypes(Svc(), /*DisconnectMode=*/false);
  ASSERT_EQ(T->State(), tsUnknown);
  Execute(Prepare("DROP TYPE odropped"));
  FreeStatements();
  // A session describes a type once: a new one looks for it again.
  TObjectPtr<TOCIConnection> Second = Connect();
  try {
    T->CheckState(Second->GetOCISvcCtx());
    FAIL() << "no error";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), Missing);
  }
  EXPECT_EQ(T->State(), tsUnknown);
  EXPECT_EQ(ObjectTypes->FindType(Second->GetOCISvcCtx(), u"ODROPPED"), T.Get());
  ExpectThrowsWithMessage<Exception>([&] { T->Describe(nullptr, u"oaddr"); },
                                     u"OCISvcCtx is not defined");
}

// ---------------------------------------------------------------------------
// Values

TEST_F(OraObjectsUniTest, ValuesRoundTripThroughTheServer) {
  TSharedRef<TOraType> T = NewType(u"okinds");
  const TDateTime Date = EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0);
  // The test server keeps the LOB attributes of a stored object as the
  // inserting session's LOBs: the value and its temporary LOBs stay until
  // the row has been read back.
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  {
    EXPECT_TRUE(O->AutoCreate());
    EXPECT_TRUE(O->IsNull());
    O->AllocObject();
    EXPECT_TRUE(O->NativeInstance());
    EXPECT_TRUE(O->IsNull());
    O->SetAttrAsString(u"V", u"hello");
    EXPECT_FALSE(O->IsNull());
    O->SetAttrAsString(u"C", u"ab");
    O->SetAttrAsWideString(u"NV", u"nvtext");
    O->SetAttrAsInteger(u"N9", 123456789);
    O->SetAttrAsLargeInt(u"N10", 1234567890);
    O->SetAttrAsFloat(u"N52", 123.45);
    O->SetAttrAsFloat(u"N", 2.5);
    O->SetAttrAsFloat(u"F", 1.25);
    O->SetAttrAsDateTime(u"D", Date);
    O->SetAttrAsAnsiString(u"R", std::string("\x01\x02\xff", 3));
    O->SetAttrAsFloat(u"BF", 1.5);
    O->SetAttrAsFloat(u"BD", 2.9);
    O->GetAttrAsLob(u"CL")->SetAsString(u"clob text");
    O->GetAttrAsLob(u"NC")->SetAsString(u"nclob text");
    O->GetAttrAsLob(u"BL")->SetAsBytes(TBytes{1, 2, 3});
    O->GetAttrAsTimeStamp(u"TS")->SetAsTimeStamp(SQLTimeStamp(2023, 5, 6, 7, 8, 9, 0));
    O->GetAttrAsInterval(u"YM")->SetAsString(u"+01-02");
    O->SetAttrAsString(u"ADDR.CITY", u"Paris");
    O->SetAttrAsString(u"ADDR.STREET", u"Main");
    O->SetAttrAsString(u"NADDR.ZIP", u"75001");
    O->SetAttrAsString(u"PHONES[5]", u"555");
    O->SetAttrAsInteger(u"TAGS[0]", 7);
    O->WriteLobs();
    Insert("INSERT INTO okt VALUES (1, :k)", *O);
  }
  EXPECT_EQ(O->GetAttrIsNull(u"CL"), false);
  TSharedRef<TOraObject> B(new TOraObject(T.Get()));
  SelectObject("SELECT k FROM okt WHERE id = 1", *B);
  ASSERT_NE(B->Instance(), nullptr);
  EXPECT_FALSE(B->NativeInstance());
  EXPECT_FALSE(B->IsNull());
  EXPECT_EQ(U8(B->GetAttrAsString(u"V")), "hello");
  EXPECT_EQ(U8(B->GetAttrAsString(u"C")), "ab");
  EXPECT_EQ(U8(B->GetAttrAsWideString(u"NV")), "nvtext");
  EXPECT_EQ(B->GetAttrAsInteger(u"N9"), 123456789);
  EXPECT_EQ(B->GetAttrAsLargeInt(u"N10"), 1234567890);
  EXPECT_DOUBLE_EQ(B->GetAttrAsFloat(u"N52"), 123.45);
  EXPECT_DOUBLE_EQ(B->GetAttrAsFloat(u"N"), 2.5);
  EXPECT_DOUBLE_EQ(B->GetAttrAsFloat(u"F"), 1.25);
  EXPECT_DOUBLE_EQ(B->GetAttrAsDateTime(u"D"), Date);
  EXPECT_EQ(B->GetAttrAsAnsiString(u"R"), std::string("\x01\x02\xff", 3));
  EXPECT_DOUBLE_EQ(B->GetAttrAsFloat(u"BF"), 1.5);
  EXPECT_DOUBLE_EQ(B->GetAttrAsFloat(u"BD"), 2.9);
  EXPECT_EQ(U8(B->GetAttrAsLob(u"CL")->AsString()), "clob text");
  EXPECT_EQ(U8(B->GetAttrAsLob(u"NC")->AsString()), "nclob text");
  EXPECT_EQ(B->GetAttrAsLob(u"BL")->AsBytes(), (TBytes{1, 2, 3}));
  EXPECT_TRUE(B->GetAttrIsNull(u"FL"));
  TSQLTimeStamp Ts = B->GetAttrAsTimeStamp(u"TS")->AsTimeStamp();
  EXPECT_EQ(Ts.Year, 2023);
  EXPECT_EQ(Ts.Second, 9);
  EXPECT_TRUE(B->GetAttrIsNull(u"TZ"));
  EXPECT_EQ(U8(B->GetAttrAsInterval(u"YM")->AsString()), "+01-02");
  EXPECT_TRUE(B->GetAttrAsInterval(u"DS")->IsNull());
  EXPECT_EQ(U8(B->GetAttrAsString(u"ADDR.CITY")), "Paris");
  EXPECT_EQ(U8(B->GetAttrAsString(u"ADDR.STREET")), "Main");
  EXPECT_EQ(U8(B->GetAttrAsString(u"NADDR.ZIP")), "75001");
  EXPECT_EQ(U8(B->GetAttrAsString(u"PHONES[5]")), "555");
  EXPECT_TRUE(B->GetAttrIsNull(u"PHONES[4]"));
  EXPECT_EQ(B->GetAttrAsInteger(u"TAGS[0]"), 7);
  EXPECT_TRUE(B->GetAttrIsNull(u"RF"));

  // ReadLobs reads the LOB children again from the fetched image.
  B->GetAttrAsLob(u"CL")->SetAsString(u"changed");
  B->ReadLobs();
  EXPECT_EQ(U8(B->GetAttrAsLob(u"CL")->AsString()), "clob text");
  B.Get()->FreeObject(true);
  FreeFetched();
}

#if !defined(_WIN32)
// The images this layer writes are the ones an independent client reads:
// the oracledb thin client (node) reads the row back through the server.
TEST_F(OraObjectsUniTest, OracledbReadsTheImagesThisLayerWrites) {
  if (!OracledbAvailable())
    GTEST_SKIP() << MissingTool("oracledb (node)", "not installed (npm ci in tests/oraserver)");
  TSharedRef<TOraType> T = NewType(u"onode");
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  O->SetAttrAsString(u"V", u"hello");
  O->SetAttrAsString(u"C", u"abcde");
  O->SetAttrAsInteger(u"N9", 123456789);
  O->SetAttrAsFloat(u"N52", 123.45);
  O->SetAttrAsFloat(u"N", 2.5);
  O->SetAttrAsFloat(u"F", 1.25);
  O->SetAttrAsDateTime(u"D", EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0));
  O->SetAttrAsAnsiString(u"R", std::string("\x01\x02\xff", 3));
  O->SetAttrAsFloat(u"BF", 1.5);
  O->SetAttrAsFloat(u"BD", 2.9);
  O->GetAttrAsTimeStamp(u"TS")->SetAsTimeStamp(SQLTimeStamp(2023, 5, 6, 7, 8, 9, 0));
  O->SetAttrAsString(u"ADDR.CITY", u"Paris");
  O->SetAttrAsString(u"PHONES[5]", u"555");
  O->SetAttrAsInteger(u"TAGS[0]", 7);
  O->WriteLobs();
  Insert("INSERT INTO ont VALUES (1, :k)", *O);
  Check(API().OCITransCommit(Svc()->hOCISvcCtx(), Svc()->hOCIError(), OCI_DEFAULT));

  const std::string Output = RunOracledb(u"read_onode.js", R"(process.env.TZ = 'UTC';
const oracledb = require(process.argv[2]);
(async () => {
  const conn = await oracledb.getConnection({ user: 'scott', password: 'tiger',
    connectString: '127.0.0.1:' + process.argv[3] + '/ORCLPDB1' });
  const k = (await conn.execute('SELECT k FROM ont WHERE id = 1')).rows[0][0];
  console.log(JSON.stringify([k.V, k.C, k.N9, k.N52, k.N, k.F, k.D.toISOString(),
    k.R.toString('hex'), k.BF, k.BD, k.TS.toISOString(), k.ADDR.CITY, k.ADDR.STREET,
    k.PHONES.getValues(), k.TAGS.getValues()]));
  await conn.close();
})().catch((e) => console.log('ERROR ' + e.message));
)");
  EXPECT_EQ(Output, "[\"hello\",\"abcde\",123456789,123.45,2.5,1.25,\"2024-02-29T13:14:15.000Z\","
                    "\"0102ff\",1.5,2.9,\"2023-05-06T07:08:09.000Z\",\"Paris\",null,"
                    "[null,null,null,null,null,\"555\"],[7]]\n");
}
#endif

TEST_F(OraObjectsUniTest, EdgeCases) {
  TSharedRef<TOraType> T = NewType(u"okinds");
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));

  // Element 5 of an empty VARRAY makes six elements; reading past the end
  // does not extend it.
  O->SetAttrAsString(u"PHONES[5]", u"555");
  void* Phones = O->LocateAttribute(u"PHONES", false, false).Value;
  sb4 Size = 0;
  Check(API().OCICollSize(Svc()->hOCIEnv(), Svc()->hOCIError(), Phones, &Size));
  EXPECT_EQ(Size, 6);
  EXPECT_TRUE(O->GetAttrIsNull(u"PHONES[0]"));
  EXPECT_EQ(U8(O->GetAttrAsString(u"PHONES[8]")), "");
  Check(API().OCICollSize(Svc()->hOCIEnv(), Svc()->hOCIError(), Phones, &Size));
  EXPECT_EQ(Size, 6);

  // CHAR(5) padding.
  O->SetAttrAsString(u"C", u"ab");
  EXPECT_EQ(U8(O->GetAttrAsString(u"C")), "ab");
  O->SetTrimFixedChar(false);
  EXPECT_EQ(U8(O->GetAttrAsString(u"C")), "ab   ");
  EXPECT_EQ(O->GetAttrAsAnsiString(u"C"), "ab   ");

  // A BINARY_DOUBLE read as an integer is truncated.
  O->SetAttrAsFloat(u"BD", 2.9);
  EXPECT_EQ(O->GetAttrAsInteger(u"BD"), 2);
  EXPECT_EQ(O->GetAttrAsLargeInt(u"BD"), 2);

  // The object cache: a cached value refuses Lock before any call;
  // IsDirty goes on to the call table, which Direct mode does not serve.
  // Nor does it make REFs to instances; the REF made for the call is freed.
  ExpectThrowsWithMessage<Exception>([&] { O->GetObjectRef(); }, u"OCI function is not linked");
  O->CacheObject();
  ExpectThrowsWithMessage<Exception>([&] { O->Lock(); }, u"Object is cached");
  ExpectThrowsWithMessage<Exception>([&] { O->IsDirty(); }, u"OCI function is not linked");
}

// A value pointed at another instance takes its children along.
TEST_F(OraObjectsUniTest, ResetInstanceMovesTheChildren) {
  TSharedRef<TOraType> T = NewType(u"okinds");
  TSharedRef<TOraObject> Other(new TOraObject(T.Get()));
  Other->SetAttrAsString(u"ADDR.CITY", u"Lyon");
  Other->GetAttrAsTimeStamp(u"TS")->SetAsTimeStamp(SQLTimeStamp(2020, 1, 2, 3, 4, 5, 0));
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  O->SetAttrAsString(u"ADDR.CITY", u"Paris");
  TOraObject* Addr = O->GetAttrAsObject(u"ADDR");
  EXPECT_EQ(U8(Addr->GetAttrAsString(u"CITY")), "Paris");
  O->ResetInstance(Other->Instance(), Other->Indicator());
  EXPECT_FALSE(O->NativeInstance());
  EXPECT_EQ(O->GetAttrAsObject(u"ADDR"), Addr);
  EXPECT_EQ(U8(Addr->GetAttrAsString(u"CITY")), "Lyon");
  EXPECT_EQ(U8(O->GetAttrAsString(u"ADDR.CITY")), "Lyon");
  O->SetInstance(nullptr);
}

TEST_F(OraObjectsUniTest, AssignCopiesDeeply) {
  TSharedRef<TOraType> T = NewType(u"oholder");
  TSharedRef<TOraObject> Source(new TOraObject(T.Get()));
  Source->SetAttrAsInteger(u"ID", 1);
  Source->SetAttrAsString(u"PTS[0].CITY", u"A");
  Source->SetAttrAsString(u"PTS[1].CITY", u"B");
  TSharedRef<TOraObject> Dest(new TOraObject(T.Get()));
  Dest->Assign(Source.Get());
  Source->SetAttrAsString(u"PTS[0].CITY", u"X");
  Source->SetAttrAsInteger(u"ID", 2);
  EXPECT_EQ(Dest->GetAttrAsInteger(u"ID"), 1);
  EXPECT_EQ(U8(Dest->GetAttrAsString(u"PTS[0].CITY")), "A");
  EXPECT_EQ(U8(Dest->GetAttrAsString(u"PTS[1].CITY")), "B");
  EXPECT_FALSE(Dest->IsNull());
}

TEST_F(OraObjectsUniTest, RecordEngineAccess) {
  TSharedRef<TOraType> T = NewType(u"okinds");
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  O->AllocObject();
  const TDateTime Date = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  const int32_t I32 = -77;
  const int64_t I64 = 1234567890123LL;
  const double Dbl = 1.5;
  // Each scalar kind through the stored form of its code.
  struct Case {
    const char* Name;
    const void* Value;
    size_t Size;
  };
  const Case Cases[] = {
      {"V", "text", 5}, {"N9", &I32, 4}, {"N10", &Dbl, 8},
      {"BF", &Dbl, 8},  {"BD", &Dbl, 8}, {"D", &Date, 8},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Name = Utf8ToString(C.Name);
    void* Buf = nullptr;
    bool Blank = false, Native = false;
    O->GetAttributeValue(Name, Buf, Blank, Native);
    EXPECT_TRUE(Blank);
    EXPECT_EQ(Buf, nullptr); // a null scalar gives no buffer
    EXPECT_TRUE(Native);
    O->SetAttributeValue(Name, C.Value);
    O->GetAttributeValue(Name, Buf, Blank, Native);
    ASSERT_NE(Buf, nullptr);
    EXPECT_FALSE(Blank);
    EXPECT_FALSE(Native);
    EXPECT_EQ(std::memcmp(Buf, C.Value, C.Size), 0);
    Marshal::FreeHGlobal(Buf);
    O->SetAttributeValue(Name, nullptr);
    EXPECT_TRUE(O->GetAttrIsNull(Name));
  }
  (void)I64;

  // Object-like and LOB kinds hand out their child values' handles.
  O->GetAttrAsTimeStamp(u"TS")->SetAsTimeStamp(SQLTimeStamp(2001, 2, 3, 4, 5, 6, 0));
  for (const char* Name : {"ADDR", "CL", "TS"}) {
    SCOPED_TRACE(Name);
    const String N = Utf8ToString(Name);
    void* Buf = nullptr;
    bool Blank = false, Native = true;
    O->GetAttributeValue(N, Buf, Blank, Native);
    ASSERT_NE(Buf, nullptr);
    EXPECT_FALSE(Native);
    void* Handle = *static_cast<void**>(Buf);
    Marshal::FreeHGlobal(Buf);
    auto* Child = static_cast<TSharedObject*>(GetGCHandleTarget(Handle));
    EXPECT_EQ(Child, O->GetChildObject(N));
  }
}

TEST_F(OraObjectsUniTest, Errors) {
  TSharedRef<TOraType> T = NewType(u"okinds");
  TSharedRef<TOraObject> O(new TOraObject(T.Get()));
  struct Case {
    const char* What;
    std::function<void()> Call;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {"unknown path", [&] { O->GetAttrAsString(u"NOSUCH"); }, u"Attribute NOSUCH not found"},
      {"unknown nested path", [&] { O->SetAttrAsString(u"ADDR.NOSUCH", u"x"); },
       u"Attribute ADDR.NOSUCH not found"},
      {"date of a number", [&] { O->GetAttrAsDateTime(u"N9"); }, u"Cannot convert type to OCIDate"},
      {"OCIDate of text", [&] { O->SetAttrAsOCIDate(u"V", OCIDate{}); },
       u"Cannot convert type to OCIDate"},
      {"number of text", [&] { O->SetAttrAsInteger(u"V", 1); },
       u"Cannot convert type to OCINumber"},
      {"float of a date", [&] { O->GetAttrAsFloat(u"D"); }, u"Cannot convert type to OCINumber"},
      {"OCINumber of a LOB", [&] { O->GetAttrAsOCINumber(u"CL"); },
       u"Cannot convert type to OCINumber"},
      {"text of a number", [&] { O->SetAttrAsString(u"N9", u"x"); },
       u"Cannot convert type to OCIString"},
      {"OCIString of a date", [&] { O->GetAttrAsOCIString(u"D"); },
       u"Cannot convert type to OCIString"},
      {"object of text", [&] { O->GetAttrAsObject(u"V"); }, u"Cannot convert type to Object"},
      {"reference of a number", [&] { O->GetAttrAsRef(u"N9"); },
       u"Cannot convert type to Reference"},
      {"array of an object", [&] { O->GetAttrAsArray(u"ADDR"); }, u"Cannot convert type to Array"},
      {"LOB of a number", [&] { O->GetAttrAsLob(u"N9"); }, u"Cannot convert type to Lob"},
      {"time stamp of a date", [&] { O->GetAttrAsTimeStamp(u"D"); },
       u"Cannot convert type to TimeStamp"},
      {"interval of a time stamp", [&] { O->GetAttrAsInterval(u"TS"); },
       u"Cannot convert type to Interval"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ExpectThrowsWithMessage<Exception>(C.Call, C.Message);
  }
  // Nothing of a refused write reached the image.
  EXPECT_TRUE(O->GetAttrIsNull(u"V"));

  // A child whose set-up fails is not kept: the next request makes it anew.
  {
    TEntryScope<_OCIDescriptorAlloc> Fail(API().OCIDescriptorAlloc,
                                          &TOCIStub<_OCIDescriptorAlloc>::Call);
    ExpectThrowsWithMessage<Exception>([&] { O->GetAttrAsTimeStamp(u"TS"); },
                                       u"OCI function is not linked");
  }
  TOraTimeStamp* Stamp = O->GetAttrAsTimeStamp(u"TS");
  ASSERT_NE(Stamp, nullptr);
  EXPECT_TRUE(Stamp->IsNull());

  TSharedRef<TOraObject> NoType(new TOraObject());
  ExpectThrowsWithMessage<Exception>([&] { NoType->AllocObject(); },
                                     u"Type of object must be defined");
  ExpectThrowsWithMessage<Exception>([&] { NoType->AllocObject(u"OKINDS"); },
                                     u"OCISvcCtx is not defined");
  TSharedRef<TOraObject> Manual(new TOraObject(T.Get()));
  Manual->SetAutoCreate(false);
  ExpectThrowsWithMessage<Exception>([&] { Manual->GetAttrAsString(u"V"); },
                                     u"Object is not allocated");
  Manual->AllocObject(Svc(), u"oaddr");
  EXPECT_EQ(Manual->OraType(), ObjectTypes->FindType(Svc(), u"OADDR"));
  EXPECT_NE(Manual->Instance(), nullptr);
}

} // namespace
} // namespace renovo
