// Tests of XMLTYPE values: documents bound into an XMLTYPE column against the
// test server in Direct mode and selected back, in a non-Unicode environment
// with a Korean character set and in a Unicode one; the text and CLOB roads
// by their calls; piecewise reads; empty and null documents; XMLTYPE
// attributes as children. The branches Direct mode never takes (the PL/SQL
// roads and the XML operations) run over call-table entries scripted here.
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataConvertersUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/Streams.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/oracle/provider/OraCallTrace.h"
#include "tests/oracle/provider/OraObjectsServerTest.h"

namespace renovo {
namespace {

constexpr char XmlScript[] = R"(
sql CREATE TABLE xdocs (id NUMBER, doc XMLTYPE)
sql CREATE TYPE xnote AS OBJECT (id NUMBER, doc XMLTYPE)
sql CREATE TABLE xnotes (id NUMBER, n xnote)
sql CREATE TYPE xpoint AS OBJECT (x NUMBER)
)";

// Korean text and a character outside the BMP (U+1F600, U+20BB7).
const String Korean = u"<t>\uD55C\uAD6D\uC5B4 \U0001F600 \U00020BB7</t>";

// A document of exactly Size UTF-8 bytes of ASCII.
std::string AsciiDoc(size_t Size) {
  std::string D = "<d>";
  while (D.size() + 4 < Size)
    D += static_cast<char>('a' + D.size() % 26);
  return D + "</d>";
}

class OraObjectsUniXMLTest : public TOraObjectsServerTest<OraObjectsUniXMLTest> {
public:
  static constexpr const char* Script = XmlScript;

protected:
  void TearDown() override {
    FreeStatements();
    FreeFetched();
    Conn.reset();
  }
  // Unicode: a UTF-16 environment; otherwise the agent's setting, an 8-bit
  // environment with the Korean character set.
  void Open(bool Unicode) {
    TearDown();
    Conn.reset(new TOCIConnection());
    Conn->SetProp(prDirect, Variant(true));
    if (Unicode) {
      Conn->SetProp(prUseUnicode, Variant(true));
      Conn->SetProp(prUnicodeEnvironment, Variant(true));
    } else {
      Conn->SetProp(prCharset, Variant(String(u"KO16KSC5601")));
    }
    Conn->SetUsername(u"scott");
    Conn->SetPassword(u"tiger");
    Conn->SetServer(ServerAddress());
    Conn->Connect(u"");
  }

  TSharedRef<TOraXML> NewXml() { return TSharedRef<TOraXML>(new TOraXML(Svc())); }
  // The fixture's Prepare, with the text in the environment's form (UTF-16
  // in a Unicode environment).
  OCIStmt* Prepare(const std::string& Sql) {
    OCIStmt* S = nullptr;
    Check(API().OCIHandleAlloc(Svc()->hOCIEnv(), reinterpret_cast<void**>(&S), OCI_HTYPE_STMT, 0,
                               nullptr));
    Statements.push_back(S);
    const String Text = Utf8ToString(Sql);
    ub4 Size = 0;
    void* Buf = StringToOCIBuffer(Text, Size, Svc()->UnicodeEnv());
    const sword Status =
        API().OCIStmtPrepare3(Svc()->hOCISvcCtx(), S, Svc()->hOCIError(),
                              static_cast<const OraText*>(Buf), Size, OCI_NTV_SYNTAX, OCI_DEFAULT);
    FreeOCIBuffer(Buf, Svc()->UnicodeEnv());
    Check(Status);
    return S;
  }
  void Run(const std::string& Sql) {
    Execute(Prepare(Sql));
    FreeStatements();
  }
  // Binds Value (made into an instance first) as the document of row Id.
  void Insert(int Id, TOraXML& Value) {
    Value.AllocObject();
    OCIStmt* S = Prepare("INSERT INTO xdocs (id, doc) VALUES (" + std::to_string(Id) + ", :d)");
    OCIBind* B = nullptr;
    const String Name = u":d";
    ub4 Size = 0;
    void* N = StringToOCIBuffer(Name, Size, Svc()->UnicodeEnv());
    const sword Status = API().OCIBindByName(
        S, &B, Svc()->hOCIError(), static_cast<const OraText*>(N), static_cast<sb4>(Size), nullptr,
        0, SQLT_NTY, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    FreeOCIBuffer(N, Svc()->UnicodeEnv());
    Check(Status);
    Check(API().OCIBindObject(B, Svc()->hOCIError(), Value.OraType()->TDO(), Value.InstancePtr(),
                              nullptr, Value.GetIndicatorPtr(), nullptr));
    Execute(S);
    FreeStatements();
    Check(API().OCITransCommit(Svc()->hOCISvcCtx(), Svc()->hOCIError(), OCI_DEFAULT));
  }
  // The document of row Id into a new value, read.
  TSharedRef<TOraXML> Select(int Id) {
    TSharedRef<TOraXML> Value = NewXml();
    Value->CheckType();
    OCIStmt* S = Prepare("SELECT doc FROM xdocs WHERE id = " + std::to_string(Id));
    Execute(S, 0);
    OCIDefine* D = nullptr;
    Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                               nullptr, OCI_DEFAULT));
    Check(API().OCIDefineObject(D, Svc()->hOCIError(), Value->OraType()->TDO(),
                                Value->InstancePtr(), nullptr, Value->IndicatorCellPtr(), nullptr));
    Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
    Fetched.push_back(Value->Instance());
    FreeStatements();
    Value->ReadIndicator();
    Value->ReadXML();
    return Value;
  }
  // What the oracledb thin client reads of the documents of the rows Ids:
  // each as its UTF-8 bytes in hex, one per line; empty when node is
  // missing.
  std::string ReadThroughOracledb(const std::vector<int>& Ids);

  static inline int NextId = 1;
};

std::string LowerHex(const std::string& Bytes) {
  static const char* Digits = "0123456789abcdef";
  std::string Out;
  for (unsigned char C : Bytes) {
    Out += Digits[C >> 4];
    Out += Digits[C & 15];
  }
  return Out;
}

std::string OraObjectsUniXMLTest::ReadThroughOracledb(const std::vector<int>& Ids) {
#if !defined(_WIN32)
  if (!OracledbAvailable()) {
    std::printf("oracledb (node) not available: the independent read is skipped\n");
    return std::string();
  }
  std::string List;
  for (int Id : Ids)
    List += (List.empty() ? "" : ",") + std::to_string(Id);
  return RunOracledb(u"read_xml.js", R"(const oracledb = require(process.argv[2]);
(async () => {
  const conn = await oracledb.getConnection({ user: 'scott', password: 'tiger',
    connectString: '127.0.0.1:' + process.argv[3] + '/ORCLPDB1' });
  for (const id of process.argv[4].split(',')) {
    const r = await conn.execute('SELECT doc FROM xdocs WHERE id = ' + id);
    console.log(Buffer.from(r.rows[0][0], 'utf8').toString('hex'));
  }
  await conn.close();
})().catch((e) => console.log('ERROR ' + e.message));
)",
                     List);
#else
  static_cast<void>(Ids);
  return std::string();
#endif
}

// Documents through both writers in both environments come back byte for
// byte; 4000 bytes in the session's form take the text road, 4001 the
// temporary CLOB; the oracledb thin client reads the same bytes.
TEST_F(OraObjectsUniXMLTest, DocumentsRoundTripInBothEnvironments) {
  struct Case {
    bool Unicode;
    String Text;
    bool Wide;      // written through AsWideString, else AsString
    int SourceKind; // the road: 1 text, 2 CLOB
  };
  // In a UTF-16 environment 2000 ASCII characters are 4000 bytes.
  const std::vector<Case> Cases = {
      {false, Korean, false, 1},
      {false, Korean, true, 1},
      {false, Utf8ToString(AsciiDoc(4000)), false, 1},
      {false, Utf8ToString(AsciiDoc(4001)), false, 2},
      {false, Korean + Utf8ToString(AsciiDoc(9000)), true, 2},
      {true, Korean, false, 1},
      {true, Korean, true, 1},
      {true, Utf8ToString(AsciiDoc(2000)), false, 1},
      {true, Utf8ToString(AsciiDoc(2001)), true, 2},
      {true, Korean + Utf8ToString(AsciiDoc(9000)), false, 2},
  };
  std::vector<int> Ids;
  std::string Expected;
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text).substr(0, 40) + (C.Unicode ? " unicode" : " ko16"));
    Open(C.Unicode);
    TSharedRef<TOraXML> X = NewXml();
    if (C.Wide)
      X->SetAsWideString(C.Text);
    else
      X->SetAsString(C.Text);
    const int Id = NextId++;
    {
      TOCICallTrace Trace(API(), {"OCIXMLTypeCreateFromSrc", "OCILobCreateTemporary"});
      Insert(Id, *X);
      const std::vector<std::string> Calls = Trace.Take();
      ASSERT_FALSE(Calls.empty());
      EXPECT_EQ(Calls.back(), "OCIXMLTypeCreateFromSrc(svc, err, 10, " +
                                  std::to_string(C.SourceKind) + ", *, 0, *)");
      EXPECT_EQ(Calls.size(), C.SourceKind == 2 ? 2u : 1u);
    }
    TSharedRef<TOraXML> Back = Select(Id);
    EXPECT_EQ(Back->CacheValue(), StringToUtf8(C.Text));
    EXPECT_EQ(Back->AsString(), C.Text);
    EXPECT_EQ(Back->AsWideString(), C.Text);
    Ids.push_back(Id);
    Expected += LowerHex(StringToUtf8(C.Text)) + "\n";
  }
  const std::string Read = ReadThroughOracledb(Ids);
  // Compared as a whole: the long documents are not printed.
  if (!Read.empty()) {
    EXPECT_TRUE(Read == Expected) << Read.substr(0, 200);
  }
}

// A 200000-byte document is read in four pieces and a fifth read that
// returns nothing; the stream is closed and its descriptor freed.
TEST_F(OraObjectsUniXMLTest, LongDocumentIsReadInPieces) {
  Open(false);
  const std::string Doc = AsciiDoc(200000);
  TSharedRef<TOraXML> X = NewXml();
  X->SetAsString(Utf8ToString(Doc));
  const int Id = NextId++;
  Insert(Id, *X);
  std::vector<std::string> Calls;
  TSharedRef<TOraXML> Back;
  {
    TOCICallTrace Trace(API(), {"OCIPStreamRead", "OCIPStreamClose", "OCIDescriptorFree",
                                "OCIDescriptorAlloc", "OCIPStreamFromXMLType"});
    Back = Select(Id);
    Calls = Trace.Take();
  }
  const std::string Read = "OCIPStreamRead(err, *, *, *, 0)";
  EXPECT_EQ(Calls, (std::vector<std::string>{
                       "OCIDescriptorAlloc(env, *, OCI_DTYPE_RESERVED_1, 0, nil)",
                       "OCIPStreamFromXMLType(err, *, *, 0)", Read, Read, Read, Read, Read,
                       "OCIPStreamClose(err, *)", "OCIDescriptorFree(*, OCI_DTYPE_RESERVED_1)"}));
  EXPECT_EQ(Back->CacheValue(), Doc);
  // Streams: saved and loaded as they are.
  TMemoryStream Stream;
  Back->SaveToStream(Stream);
  TSharedRef<TOraXML> Loaded = NewXml();
  Loaded->LoadFromStream(Stream);
  EXPECT_EQ(Loaded->CacheValue(), Doc);
}

// An empty document is made by OCIXMLTypeNew and stored as a document, not
// as null; SetIsNull with either value empties a document; Assign copies.
TEST_F(OraObjectsUniXMLTest, EmptyNullAndAssign) {
  Open(true);
  TSharedRef<TOraXML> Empty = NewXml();
  EXPECT_TRUE(Empty->GetIsNull());
  const int Id = NextId++;
  {
    TOCICallTrace Trace(API(), {"OCIXMLTypeNew", "OCIXMLTypeCreateFromSrc"});
    Insert(Id, *Empty);
    EXPECT_EQ(Trace.Take(),
              (std::vector<std::string>{"OCIXMLTypeNew(svc, err, 10, *, 0, *, 0, *)"}));
  }
  EXPECT_EQ(*static_cast<int16_t*>(*Empty->GetIndicatorPtr()), 0);
  TSharedRef<TOraXML> Back = Select(Id);
  EXPECT_FALSE(Back->IsLocalNull());
  EXPECT_EQ(*static_cast<int16_t*>(Back->Indicator()), 0);
  EXPECT_EQ(Back->CacheValue(), "");

  for (bool Value : {false, true}) {
    TSharedRef<TOraXML> X = NewXml();
    X->SetAsString(u"<a/>");
    X->AllocObject();
    EXPECT_NE(X->Instance(), nullptr);
    X->SetIsNull(Value);
    EXPECT_TRUE(X->GetIsNull());
    EXPECT_EQ(X->AsString(), u"");
    EXPECT_EQ(X->Instance(), nullptr);
  }

  TSharedRef<TOraXML> Source = NewXml();
  Source->SetAsString(Korean);
  TSharedRef<TOraXML> Copy = NewXml();
  Copy->Assign(Source.Get());
  EXPECT_EQ(Copy->AsWideString(), Korean);
}

// Another type than XMLTYPE is refused by the constructor, AllocObject and
// Assign; in Direct mode every XML operation answers "OCI function is not
// linked".
TEST_F(OraObjectsUniXMLTest, RefusalsAndDirectOperations) {
  Open(false);
  TSharedRef<TOraType> Point(new TOraType(Svc(), u"XPOINT"));
  ExpectThrowsWithMessage<Exception>([&] { TSharedRef<TOraXML>(new TOraXML(Svc(), Point.Get())); },
                                     u"Type of object must be XML");
  TSharedRef<TOraXML> X = NewXml();
  ExpectThrowsWithMessage<Exception>([&] { X->AllocObject(Svc(), u"XPOINT"); },
                                     u"Type of object must be XML");
  TSharedRef<TOraObject> Obj(new TOraObject(Point.Get()));
  ExpectThrowsWithMessage<Exception>([&] { X->Assign(Obj.Get()); }, u"Type of object must be XML");
  X->AllocObject(Svc(), u"sys.xmltype");

  X->SetAsString(u"<a><b>1</b></a>");
  TSharedRef<TOraXML> Ret = NewXml();
  String Url, Root;
  const std::vector<std::function<void()>> Ops = {
      [&] { X->Extract(Ret.Get(), u"/a/b"); },     [&] { X->Transform(Ret.Get(), Ret.Get()); },
      [&] { X->Validate(u"http://x"); },           [&] { X->IsSchemaBased(); },
      [&] { X->GetSchema(Ret.Get(), Url, Root); }, [&] { X->Exists(u"/a"); },
  };
  for (const auto& Op : Ops)
    ExpectThrowsWithMessage<Exception>(Op, u"OCI function is not linked");
}

// The XMLTYPE converters: the document as 8-bit and UTF-16 text, cut with
// its status, and text set as the document.
TEST_F(OraObjectsUniXMLTest, TextConverters) {
  Open(false);
  TSharedRef<TOraXML> X = NewXml();
  void* Handle = X->GCHandle();
  const String Doc = u"<a>\uD55C</a>";
  TConvertInfo Put;
  Put.Source = const_cast<Char*>(Doc.c_str());
  Put.Dest = &Handle;
  EXPECT_EQ(TDataConverters::WStrToXml(Put), csSuccess);
  EXPECT_EQ(X->AsString(), Doc);
  Char Wide[32] = {};
  TConvertInfo Get;
  Get.Source = &Handle;
  Get.Dest = Wide;
  Get.DestLen = 31;
  EXPECT_EQ(TDataConverters::XmlToWStr(Get), csSuccess);
  EXPECT_EQ(String(Wide), Doc);
  char Narrow[8] = {};
  Get.Dest = Narrow;
  Get.DestLen = 4;
  Get.IgnoreConvertErrors = true;
  EXPECT_EQ(TDataConverters::XmlToAStr(Get), csStringTruncated);
  EXPECT_EQ(std::string(Narrow), "<a>");
  const char* Ansi = "<b/>";
  Put.Source = const_cast<char*>(Ansi);
  EXPECT_EQ(TDataConverters::AStrToXml(Put), csSuccess);
  EXPECT_EQ(X->AsString(), u"<b/>");
}

// An XMLTYPE attribute of a fetched object is a child that holds the
// document.
TEST_F(OraObjectsUniXMLTest, AttributeChildReadsTheDocument) {
  Open(false);
  Run("INSERT INTO xnotes VALUES (1, xnote(7, XMLTYPE('<n>\xED\x95\x9C</n>')))");
  TSharedRef<TOraType> Type(new TOraType(Svc(), u"XNOTE"));
  TSharedRef<TOraObject> Note(new TOraObject(Type.Get()));
  OCIStmt* S = Prepare("SELECT n FROM xnotes WHERE id = 1");
  Execute(S, 0);
  OCIDefine* D = nullptr;
  Check(API().OCIDefineByPos(S, &D, Svc()->hOCIError(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr,
                             nullptr, OCI_DEFAULT));
  Check(API().OCIDefineObject(D, Svc()->hOCIError(), Type->TDO(), Note->InstancePtr(), nullptr,
                              Note->IndicatorCellPtr(), nullptr));
  Check(API().OCIStmtFetch(S, Svc()->hOCIError(), 1, OCI_FETCH_NEXT, OCI_DEFAULT));
  Fetched.push_back(Note->Instance());
  FreeStatements();
  EXPECT_EQ(Note->GetAttrAsInteger(u"ID"), 7);
  auto* Doc = dynamic_cast<TOraXML*>(Note->GetAttrAsObject(u"DOC"));
  ASSERT_NE(Doc, nullptr);
  EXPECT_EQ(Doc->AsString(), u"<n>\uD55C</n>");
}

// The branches only a client library takes, over call-table entries
// scripted here: the PL/SQL roads with their texts and binds, and the XML
// operations with their calls.
class TScriptedXML : public TOraXML {
public:
  using TOraXML::TOraXML;
  static inline int Version = 9200;

protected:
  bool UsePLSQLBlock() const override { return true; }
  int XmlClientVersion() const override { return Version; }
};

std::vector<std::string>& Calls() {
  static std::vector<std::string> Value;
  return Value;
}
std::string PreparedText;
int FakeInstance = 0;
int16_t FakeInd = 0;

sword RENOVO_OCI_CALL FakePrepare(OCIStmt*, OCIError*, const OraText* Stmt, ub4 Len, ub4, ub4) {
  // UTF-16 text back to UTF-8 for the check.
  String Text(Len / 2, u'\0');
  std::memcpy(Text.data(), Stmt, Text.size() * 2);
  PreparedText = StringToUtf8(Text);
  Calls().push_back("prepare");
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeBind(OCIStmt*, OCIBind** B, OCIError*, const OraText* Name, sb4 NameLen,
                               void*, sb4 Size, ub2 Dty, void* Ind, ub2*, ub2*, ub4, ub4*, ub4) {
  String N(static_cast<size_t>(NameLen) / 2, u'\0');
  std::memcpy(N.data(), Name, N.size() * 2);
  std::string Line = "bind " + StringToUtf8(N) + " type " + std::to_string(Dty);
  if (Dty == SQLT_CHR)
    Line += " size " + std::to_string(Size) + " ind " + std::to_string(*static_cast<int16_t*>(Ind));
  Calls().push_back(Line);
  *B = reinterpret_cast<OCIBind*>(&FakeInstance);
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeAttrSet(void*, ub4 HandleType, void* Value, ub4, ub4 Attr, OCIError*) {
  Calls().push_back("attr " + std::to_string(HandleType) + " " + std::to_string(Attr) + " = " +
                    std::to_string(*static_cast<ub2*>(Value)));
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeBindObject(OCIBind*, OCIError*, const OCIType*, void** Instance, ub4*,
                                     void** Ind, ub4*) {
  Calls().push_back("bind object");
  *Instance = &FakeInstance; // what the block fills
  *Ind = &FakeInd;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeExecute(OCISvcCtx*, OCIStmt*, OCIError*, ub4 Iters, ub4,
                                  const OCISnapshot*, OCISnapshot*, ub4) {
  Calls().push_back("execute " + std::to_string(Iters));
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeObjectFree(OCIEnv*, OCIError*, void* Instance, ub2) {
  if (Instance == &FakeInstance)
    Calls().push_back("free instance");
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeExtract(OCIError*, void*, OCIDuration Dur, OraText* Path, ub4 PathLen,
                                  OraText*, ub4 NsLen, void** Ret) {
  Calls().push_back("extract " + std::to_string(Dur) + " " +
                    std::string(reinterpret_cast<char*>(Path), PathLen) + " " +
                    std::to_string(NsLen));
  *Ret = &FakeInstance;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeTransform(OCIError*, OCIDuration Dur, void*, void* Xsl, void** Ret) {
  Calls().push_back("transform " + std::to_string(Dur) + (Xsl ? " xsl" : " none"));
  *Ret = &FakeInstance;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeExists(OCIError*, void*, OraText* Path, ub4 Len, OraText*, ub4,
                                 ub4* Ret) {
  Calls().push_back("exists " + std::string(reinterpret_cast<char*>(Path), Len));
  *Ret = 1;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeValidate(OCIError*, void*, OraText* Url, ub4 Len, ub4* Ret) {
  Calls().push_back("validate " + std::string(reinterpret_cast<char*>(Url), Len));
  *Ret = 0;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeSchemaBased(OCIError*, void*, ub4* Ret) {
  Calls().push_back("schema based");
  *Ret = 1;
  return OCI_SUCCESS;
}
char SchemaUrl[] = "http://s/x.xsd";
char RootElem[] = "root";
sword RENOVO_OCI_CALL FakeGetSchema(OCIError*, void*, void** Doc, OraText** Url, ub4* UrlLen,
                                    OraText** Root, ub4* RootLen) {
  Calls().push_back("get schema");
  *Doc = &FakeInstance;
  *Url = reinterpret_cast<OraText*>(SchemaUrl);
  *UrlLen = static_cast<ub4>(std::strlen(SchemaUrl));
  *Root = reinterpret_cast<OraText*>(RootElem);
  *RootLen = 0; // no root element given
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeGetInd(OCIEnv*, OCIError*, void*, void** Ind) {
  *Ind = &FakeInd;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeStreamFrom(OCIError*, void*, OCIPStream**, ub4) {
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL FakeStreamRead(OCIError*, OCIPStream*, void*, sb8* Len, ub4) {
  *Len = 0;
  return OCI_SUCCESS;
}

// Swaps call-table entries for the scripted ones and puts them back.
class TScriptedEntries {
public:
  explicit TScriptedEntries(TOCI8API& Api) {
    Swap(Api.OCIStmtPrepare, &FakePrepare);
    Swap(Api.OCIBindByName, &FakeBind);
    Swap(Api.OCIAttrSet1, &FakeAttrSet);
    Swap(Api.OCIBindObject, &FakeBindObject);
    Swap(Api.OCIStmtExecute, &FakeExecute);
    Swap(Api.OCIObjectFree, &FakeObjectFree);
    Swap(Api.OCIObjectGetInd, &FakeGetInd);
    Swap(Api.OCIXMLTypeExtract, &FakeExtract);
    Swap(Api.OCIXMLTypeTransform, &FakeTransform);
    Swap(Api.OCIXMLTypeExists, &FakeExists);
    Swap(Api.OCIXMLTypeValidate, &FakeValidate);
    Swap(Api.OCIXMLTypeIsSchemaBased, &FakeSchemaBased);
    Swap(Api.OCIXMLTypeGetSchema, &FakeGetSchema);
    Swap(Api.OCIPStreamFromXMLType, &FakeStreamFrom);
    Swap(Api.OCIPStreamRead, &FakeStreamRead);
    Calls().clear();
  }
  ~TScriptedEntries() {
    for (auto It = FRestore.rbegin(); It != FRestore.rend(); ++It)
      (*It)();
  }

private:
  template <class F>
  void Swap(F& Entry, F Scripted) {
    F Saved = std::exchange(Entry, Scripted);
    FRestore.push_back([&Entry, Saved] { Entry = Saved; });
  }
  std::vector<std::function<void()>> FRestore;
};

TEST_F(OraObjectsUniXMLTest, ClientLibraryRoadsAndOperations) {
  Open(true);
  TSharedRef<TScriptedXML> Text(new TScriptedXML(Svc()));
  Text->SetAsString(Utf8ToString(AsciiDoc(100)));
  Text->CheckType();
  TSharedRef<TScriptedXML> Long(new TScriptedXML(Svc()));
  Long->SetAsString(Utf8ToString(AsciiDoc(3000))); // 6000 bytes in UTF-16
  Long->CheckType();
  {
    TScriptedEntries Entries(API());
    Text->AllocObject();
    EXPECT_EQ(PreparedText,
              "DECLARE VAL VARCHAR2(4000) := :1; BEGIN :2 := XMLTYPE(TO_CLOB(VAL)); END;");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"prepare", "bind 1 type 1 size 200 ind 0",
                                                 "attr 5 31 = 1000", "bind 2 type 108",
                                                 "bind object", "execute 1"}));
    EXPECT_EQ(Text->Instance(), &FakeInstance);
    Calls().clear();
    Long->AllocObject();
    EXPECT_EQ(PreparedText, "DECLARE VAL CLOB := :1; BEGIN :2 := XMLTYPE(VAL); END;");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"prepare", "bind 1 type 112", "attr 5 31 = 1000",
                                                 "bind 2 type 108", "bind object", "execute 1"}));

    Calls().clear();
    TSharedRef<TScriptedXML> Ret(new TScriptedXML(Svc()));
    Text->Extract(Ret.Get(), u"/d", u"");
    Text->Transform(Long.Get(), Ret.Get());
    EXPECT_TRUE(Text->Exists(u"/d"));
    EXPECT_FALSE(Text->Validate(u"http://s/x.xsd"));
    EXPECT_TRUE(Text->IsSchemaBased());
    String Url, Root = u"stale";
    Text->GetSchema(Ret.Get(), Url, Root);
    EXPECT_EQ(Url, u"http://s/x.xsd");
    EXPECT_EQ(Root, u"");
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"extract 10 /d 0", "free instance", "transform 10 xsl",
                                        "exists /d", "validate http://s/x.xsd", "schema based",
                                        "free instance", "get schema"}));
    for (int Version : {9201, 10102, 19000}) {
      TScriptedXML::Version = Version;
      ExpectThrowsWithMessage<Exception>([&] { Text->Exists(u"/d"); }, u"Function not supported");
    }
    TScriptedXML::Version = 9200;
    // The scripted instances are not the session's: forget them.
    for (TScriptedXML* X : {Text.Get(), Long.Get(), Ret.Get()})
      X->SetIsNull(true);
  }
}

} // namespace
} // namespace renovo
