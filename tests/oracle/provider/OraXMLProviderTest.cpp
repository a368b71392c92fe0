// Tests of XMLTYPE and ANYDATA through the Oracle command and record set
// against the test server in Direct mode: documents bound into an XMLTYPE
// column, selected back into records and read back through OUT and IN OUT
// parameters, NULL kept; XMLTYPE arguments of a stored procedure; the
// Direct layer's refusal of ANYDATA binds reaching the caller with the
// command left reusable.
#include "core/CRConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

// Korean text and characters outside the BMP; a document past the text
// road's 4000 bytes.
const String KoreanXml = u"<t>\uD55C\uAD6D\uC5B4 \U0001F600</t>";
String LongDoc() {
  String D = u"<d>";
  while (D.size() < 6000)
    D += static_cast<Char>(u'a' + D.size() % 26);
  return D + u"</d>";
}

class OraXMLProviderTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    Conn = Session.Connect(/*UnicodeEnvironment=*/GetParam());
    Run(u"CREATE TABLE xt (id NUMBER, doc XMLTYPE)");
  }
  void Run(const String& SQL) {
    TObjectPtr<TOCICommand> Cmd = NewCommand(SQL);
    Cmd->Execute();
  }
  TObjectPtr<TOCICommand> NewCommand(const String& SQL) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQL(SQL);
    return Cmd;
  }
  // A document value; an empty text leaves it null.
  TSharedRef<TOraXML> Doc(const String& Text) {
    TSharedRef<TOraXML> X(new TOraXML(Conn->GetOCISvcCtx()));
    if (!Text.empty())
      X->SetAsString(Text);
    return X;
  }
  static TParamDesc* XmlParam(TOCICommand& Cmd, const char16_t* Name, TParamDirection Direction,
                              TOraXML* Value) {
    TParamDesc* P = Cmd.Params()->FindParam(Name);
    P->SetDataType(odtXML);
    P->SetParamType(Direction);
    P->SetObject(Value);
    return P;
  }
  TObjectPtr<TOCIRecordSet> Open(const String& SQL) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetSQL(SQL);
    Rs->Open();
    return Rs;
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Conn;
};

// Documents inserted through an XMLTYPE parameter come back in records:
// the value, its variant and the field's null state; a null value stays
// NULL.
TEST_P(OraXMLProviderTest, DocumentsRoundTripThroughColumns) {
  const std::vector<String> Docs = {u"<a>1</a>", KoreanXml, LongDoc(), u""};
  for (size_t I = 0; I < Docs.size(); ++I) {
    TObjectPtr<TOCICommand> Cmd = NewCommand(u"INSERT INTO xt VALUES (:id, :d)");
    TParamDesc* Id = Cmd->Params()->FindParam(u"id");
    Id->SetDataType(dtInt32);
    Id->SetValue(Variant(static_cast<int>(I)));
    TSharedRef<TOraXML> X = Doc(Docs[I]);
    XmlParam(*Cmd, u"d", pdInput, X.Get());
    Cmd->Execute();
  }
  auto Rs = Open(u"SELECT id, doc FROM xt ORDER BY id");
  TFieldDesc* F = Rs->Fields()->Items(1);
  EXPECT_EQ(F->DataType(), odtXML);
  ASSERT_NE(F->ObjectType(), nullptr);
  EXPECT_EQ(StringToUtf8(F->ObjectType()->Name()), "SYS.XMLTYPE");
  Variant Has;
  EXPECT_TRUE(Rs->GetProp(prHasObjectFields, Has));
  EXPECT_TRUE(Has.AsBoolean());
  void* Rec = nullptr;
  Rs->AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { Rs->FreeRecBuf(Rec); });
  Rs->SetToBegin();
  for (const String& Expected : Docs) {
    SCOPED_TRACE(StringToUtf8(Expected.substr(0, 20)));
    Rs->GetNextRecord(Rec);
    ASSERT_FALSE(Rs->Eof());
    auto* X =
        dynamic_cast<TOraXML*>(TData::GetObjectFromBuf(static_cast<uint8_t*>(Rec) + F->Offset()));
    ASSERT_NE(X, nullptr);
    EXPECT_EQ(Rs->GetNull(F, Rec), Expected.empty());
    EXPECT_EQ(X->AsString(), Expected);
    Variant V;
    Rs->GetFieldAsVariant(F, Rec, V);
    if (Expected.empty())
      EXPECT_TRUE(V.IsNull());
    else
      EXPECT_EQ(V.AsString(), Expected);
  }
  Rs->GetNextRecord(Rec);
  EXPECT_TRUE(Rs->Eof());
}

// IN, OUT and IN OUT XMLTYPE parameters of a block: the documents read
// back identical, a null one null.
TEST_P(OraXMLProviderTest, OutputParametersReadTheirDocuments) {
  for (const String& Text : {KoreanXml, LongDoc(), String()}) {
    SCOPED_TRACE(StringToUtf8(Text.substr(0, 20)));
    TObjectPtr<TOCICommand> Cmd = NewCommand(u"begin :o := :i; :io := :io; end;");
    TSharedRef<TOraXML> In = Doc(Text), Out = Doc(u"<old/>"), InOut = Doc(Text);
    XmlParam(*Cmd, u"i", pdInput, In.Get());
    XmlParam(*Cmd, u"o", pdOutput, Out.Get());
    XmlParam(*Cmd, u"io", pdInputOutput, InOut.Get());
    Cmd->Execute();
    EXPECT_EQ(Out->AsString(), Text);
    EXPECT_EQ(Out->GetIsNull(), Text.empty());
    EXPECT_EQ(InOut->AsString(), Text);
    // The same command again, with another document in.
    In->SetAsString(u"<again/>");
    Cmd->Execute();
    EXPECT_EQ(Out->AsString(), u"<again/>");
  }
}

// A procedure with XMLTYPE arguments called by name: the describe gives
// each an XMLTYPE value, and the documents travel both ways.
TEST_P(OraXMLProviderTest, ProcedureArgumentsGetXmlValues) {
  Run(u"CREATE OR REPLACE PROCEDURE sp_xml(I IN XMLTYPE, O OUT XMLTYPE, IO IN OUT "
      u"SYS.XMLTYPE) IS BEGIN O := I; IO := IO; END;");
  TObjectPtr<TOCICommand> Cmd = NewCommand(u"");
  Cmd->CreateProcCall(u"sp_xml", /*NeedDescribe=*/true, /*IsQuery=*/false);
  auto Xml = [&](const char16_t* Name) {
    auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(Name));
    EXPECT_NE(P, nullptr) << StringToUtf8(Name);
    if (!P)
      return static_cast<TOraXML*>(nullptr);
    EXPECT_EQ(P->GetDataType(), odtXML) << StringToUtf8(Name);
    return dynamic_cast<TOraXML*>(P->GetObject());
  };
  TOraXML* I = Xml(u"I");
  TOraXML* O = Xml(u"O");
  TOraXML* IO = Xml(u"IO");
  ASSERT_TRUE(I && O && IO);
  I->SetAsString(KoreanXml);
  IO->SetAsString(u"<io/>");
  Cmd->Execute();
  EXPECT_EQ(O->AsString(), KoreanXml);
  EXPECT_EQ(IO->AsString(), u"<io/>");
}

// An ANYDATA bind, which the Direct layer refuses, reaches the caller with
// its message; the command runs its next statement.
TEST_P(OraXMLProviderTest, AnyDataBindRefusedAndCommandReusable) {
  TObjectPtr<TOCICommand> Cmd = NewCommand(u"begin :a := :a; end;");
  TSharedRef<TOraAnyData> Any(new TOraAnyData(Conn->GetOCISvcCtx()));
  Any->SetAsInteger(5);
  TParamDesc* P = Cmd->Params()->FindParam(u"a");
  P->SetDataType(odtAnyData);
  P->SetParamType(pdInputOutput);
  P->SetObject(Any.Get());
  try {
    Cmd->Execute();
    ADD_FAILURE() << "the ANYDATA bind was taken";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 3001);
    EXPECT_NE(StringToUtf8(E.Message()).find("ANYDATA columns and binds are not served"),
              std::string::npos)
        << StringToUtf8(E.Message());
  }
  // The value is untouched and the command takes another statement.
  EXPECT_EQ(Any->AsInteger(), 5);
  Cmd->SetSQL(u"INSERT INTO xt (id) VALUES (7)");
  Cmd->Execute();
  EXPECT_EQ(Cmd->RowsProcessed(), 1);
}

// A 9.0 client home (the fake client library) has no XMLTYPE or ANYDATA:
// their parameters are refused before any object call.
TEST(OraXMLClientTest, Client90RefusesXmlTypeAndAnyData) {
  TFakeClientLibrary Fake(TestPath("FakeOci90"));
  TOracleHome* Home = OracleHomes->AddHome(u"fakexml90", Fake.HomeDir());
  auto ReleaseHome = ScopeExit([&] { Home->Release(); });
  auto C = MakeObject<TOCIConnection>();
  C->SetProp(prHomeName, Variant(String(u"fakexml90")));
  C->SetUsername(u"scott");
  C->SetPassword(u"tiger");
  C->SetServer(u"orcl");
  C->Connect(u"");
  EXPECT_EQ(C->GetOCISvcCtx()->Home()->OCIVersion(), 9000);
  for (uint16_t Kind : {odtXML, odtAnyData}) {
    SCOPED_TRACE(Kind);
    auto Cmd = MakeObject<TOCICommand>();
    Cmd->SetConnection(C.get());
    Cmd->SetSQL(u"INSERT INTO t VALUES (:d)");
    TSharedRef<TDBObject> Value(C->CreateObject(Kind, nullptr));
    TParamDesc* D = Cmd->Params()->FindParam(u"d");
    D->SetDataType(Kind);
    D->SetParamType(pdInput);
    D->SetObject(Value.Get());
    ExpectThrowsWithMessage<Exception>([&] { Cmd->Execute(); }, u"Data type is not supported");
  }
  C->Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Environments, OraXMLProviderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) {
                           return I.param ? "Unicode" : "Ansi";
                         });

} // namespace
} // namespace renovo
