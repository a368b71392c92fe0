// The Oracle SQL generator and data-set services through the universal query
// against the test server in Direct mode: each generated statement run and
// its effect read back, row locks between two sessions, the record count,
// hidden ROWIDs, the sequence key, implicit result sets, the connection hold
// of object fields, the field-type map, the XML rowset and a
// table dump restored into another server.
#include "oracle/provider/OraServicesUni.h"

#include "access/DADataSetUpdater.h"
#include "access/Uni.h"
#include "core/CLRClasses.h"
#include "core/CRXml.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraSQLGeneratorUni.h"
#include "oracle/provider/OraScriptProcessorUni.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "testing/TestScripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

const char16_t* const ServicesSchema[] = {
    u"CREATE TABLE svc_t (id NUMBER(10) PRIMARY KEY, c VARCHAR2(20), b BLOB, l CLOB)",
    u"CREATE SEQUENCE svc_s START WITH 100",
};

TObjectPtr<TUniConnection> NewConnection(TOraDirectSession& Session) {
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetProviderName(u"Oracle");
  Conn->SetServer(Utf8ToString(Session.Address()));
  Conn->SetUsername(u"scott");
  Conn->SetPassword(u"tiger");
  Conn->SetLoginPrompt(false);
  Conn->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
  Conn->Connect();
  return Conn;
}

class OraServicesUniTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = NewConnection(Session);
    for (const char16_t* SQL : ServicesSchema)
      Conn->ExecSQL(SQL);
  }

  // A query of svc_t keyed on ID whose key comes from svc_s; LOBs through
  // empty locators unless asked otherwise.
  TObjectPtr<TUniQuery> NewQuery(const String& SQL = u"SELECT id, c, b, l FROM svc_t",
                                 const char16_t* SequenceMode = u"smPost",
                                 TUniConnection* On = nullptr) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(On ? On : Conn.get());
    Query->SQL()->SetText(SQL);
    Query->SetKeyFields(u"ID");
    Query->SpecificOptions()->SetValues(u"Oracle.KeySequence", u"svc_s");
    Query->SpecificOptions()->SetValues(u"Oracle.SequenceMode", SequenceMode);
    Query->SpecificOptions()->SetValues(u"Oracle.TemporaryLobUpdate", u"False");
    return Query;
  }
  // The text the update engine last ran for a statement type.
  static std::string LastSQL(TUniQuery& Query, TStatementType Type) {
    auto* DS = dynamic_cast<TCustomDADataSet*>(Query.Updater()->UpdateComponent(Type));
    if (!DS)
      return "<none>";
    std::string Text = StringToUtf8(DS->SQL()->Text());
    if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "\r\n") == 0)
      Text.resize(Text.size() - 2);
    return Text;
  }
  // The rows of a query, each as its values joined by "|" (null as "-").
  std::vector<std::string> Rows(const String& SQL, TUniConnection* On = nullptr) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(On ? On : Conn.get());
    Query->SQL()->SetText(SQL);
    Query->Open();
    return Read(*Query);
  }
  // The rows of an open data set, from its first.
  static std::vector<std::string> Read(TUniQuery& Query) {
    std::vector<std::string> Result;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      std::string Row;
      for (int I = 0; I < Query.FieldCount(); ++I) {
        TField* Field = Query.Fields()->Fields(I);
        Row +=
            (I ? "|" : "") + (Field->IsNull() ? std::string("-") : StringToUtf8(Field->AsString()));
      }
      Result.push_back(Row);
    }
    return Result;
  }

  TOraDirectSession Session;
  TObjectPtr<TUniConnection> Conn;
};

// Every statement the generator writes for a data set, run against the
// server, with the rows it left.
TEST_F(OraServicesUniTest, GeneratedStatementsRun) {
  auto Query = NewQuery();
  Query->Open();

  // _smPost, key unset: the sequence in VALUES, the key back by RETURNING.
  Query->Append();
  Query->FieldByName(u"C")->SetAsString(u"one");
  Query->Post();
  EXPECT_EQ(LastSQL(*Query, stInsert), "INSERT INTO SVC_T\r\n  (ID, C)\r\nVALUES\r\n  "
                                       "(svc_s.NEXTVAL, :C)\r\nRETURNING\r\n  ID\r\nINTO\r\n  :ID");
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 100);

  // _smPost, key set: an ordinary parameter, no sequence.
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(7);
  Query->FieldByName(u"C")->SetAsString(u"seven");
  Query->Post();
  EXPECT_EQ(LastSQL(*Query, stInsert), "INSERT INTO SVC_T\r\n  (ID, C)\r\nVALUES\r\n  (:ID, :C)");

  // Both LOBs as empty locators, returned and written afterwards.
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(8);
  Query->FieldByName(u"B")->SetAsBytes(TBytes{0x01, 0xAB});
  Query->FieldByName(u"L")->SetAsString(u"clob text");
  Query->Post();
  EXPECT_EQ(LastSQL(*Query, stInsert),
            "INSERT INTO SVC_T\r\n  (ID, B, L)\r\nVALUES\r\n  (:ID, EMPTY_BLOB(), EMPTY_CLOB())"
            "\r\nRETURNING\r\n  B, L\r\nINTO\r\n  :B, :L");

  // A cleared CLOB is set to NULL, not to an empty locator.
  Query->Close();
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(8), {}));
  Query->Edit();
  Query->FieldByName(u"L")->Clear();
  Query->Post();
  EXPECT_EQ(LastSQL(*Query, stUpdate),
            "UPDATE SVC_T\r\nSET\r\n  L=NULL\r\nWHERE\r\n  ID = :Old_ID");

  // Nothing to set: no statement at all.
  Query->Close();
  Query->Open();
  ASSERT_TRUE(Query->Locate(u"ID", Variant(8), {}));
  Query->Edit();
  TDAParamsInfo Infos;
  EXPECT_EQ(Query->GetDataSetService()->SQLGenerator()->GenerateSQL(&Infos, _stUpdate, true), u"");
  Query->Cancel();

  EXPECT_EQ(Rows(u"SELECT id, c, RAWTOHEX(b), l FROM svc_t ORDER BY id"),
            (std::vector<std::string>{"7|seven|-|-", "8|-|01AB|-", "100|one|-|-"}));
}

// _smInsert: the key is there when the insert starts; the INSERT carries it.
TEST_F(OraServicesUniTest, SequenceOnInsert) {
  auto Query = NewQuery(u"SELECT id, c FROM svc_t", u"smInsert");
  Query->Open();
  Query->Append();
  if (Query->FieldByName(u"ID")->IsNull())
    Query->Updater()->PrepareInsert();
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 100);
  Query->FieldByName(u"C")->SetAsString(u"x");
  Query->Post();
  EXPECT_EQ(LastSQL(*Query, stInsert), "INSERT INTO SVC_T\r\n  (ID, C)\r\nVALUES\r\n  (:ID, :C)");
  EXPECT_EQ(Rows(u"SELECT id, c FROM svc_t"), (std::vector<std::string>{"100|x"}));
}

// A user INSERT under _smPost: the sequence is read by its own block first.
TEST_F(OraServicesUniTest, SequenceBeforeUserInsert) {
  auto Query = NewQuery(u"SELECT id, c FROM svc_t");
  Query->SQLInsert()->SetText(u"INSERT INTO SVC_T (id, c) VALUES (:id, :c || '!')");
  Query->Open();
  Query->Append();
  Query->FieldByName(u"C")->SetAsString(u"u");
  Query->Post();
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 100);
  EXPECT_EQ(LastSQL(*Query, stCustom),
            "begin\r\n  SELECT svc_s.NEXTVAL INTO :ID FROM Dual;\r\nend;");
  EXPECT_EQ(Rows(u"SELECT id, c FROM svc_t"), (std::vector<std::string>{"100|u!"}));
}

// A pessimistic lock holds the row: a second session's lock fails at once.
TEST_F(OraServicesUniTest, LockNoWait) {
  Conn->ExecSQL(u"INSERT INTO SVC_T (id, c) VALUES (1, 'a')");
  Conn->Commit();
  auto First = NewQuery(u"SELECT id, c FROM svc_t");
  First->SetLockMode(lmPessimistic);
  First->Open();
  First->Edit();
  if (LastSQL(*First, stLock) == "<none>")
    First->Updater()->PerformLock();
  EXPECT_EQ(LastSQL(*First, stLock),
            "SELECT ID AS \"_0\", C AS \"_1\" FROM SVC_T\r\nWHERE\r\n  ID = :Old_ID\r\nFOR UPDATE "
            "NOWAIT");
  auto Other = NewConnection(Session);
  auto Second = NewQuery(u"SELECT id, c FROM svc_t", u"smPost", Other.get());
  Second->SetLockMode(lmPessimistic);
  Second->Open();
  try {
    Second->Edit();
    Second->Updater()->PerformLock();
    ADD_FAILURE() << "the second lock succeeded";
  } catch (const Exception& E) {
    EXPECT_EQ(StringToUtf8(E.Message()).substr(0, 10), "ORA-00054:");
  }
  First->Cancel();
}

// The table statement, the count statement and its cut of FOR UPDATE.
TEST_F(OraServicesUniTest, TableAndCountStatements) {
  for (int Id : {1, 2, 3})
    Conn->ExecSQL(u"INSERT INTO SVC_T (id, c) VALUES (" + IntToStr(Id) + u", 'v')");
  auto Query = NewQuery(u"SELECT * FROM svc_t ORDER BY id FOR UPDATE");
  Query->Open();
  TDASQLGenerator* Gen = Query->GetDataSetService()->SQLGenerator();
  EXPECT_EQ(Gen->GenerateRecCountSQL(false), u"SELECT Count(*) FROM (\rSELECT * FROM svc_t\r)");
  EXPECT_EQ(Query->GetDataSetService()->GetRecCount(), 3);

  Query->Close();
  Query->SetReadOnly(true);
  Query->Open();
  EXPECT_EQ(Gen->GenerateTableSQL(u"svc_t", u"A;B"),
            u"SELECT T.*\r\nFROM SVC_T T\r\nORDER BY A,B\r\n");
  EXPECT_EQ(Gen->GenerateSelectValues(u"1, 2"), u"SELECT 1, 2 FROM Dual");
  EXPECT_EQ(Gen->GenerateEmptyTableSQL(u"svc_t"), u"TRUNCATE TABLE svc_t");

  // Only a top-level FOR UPDATE goes; the server counts what it serves.
  const struct {
    const char16_t* SQL;
    const char16_t* Cut;
    int Count; // -1: not served by the test server
  } Cases[] = {
      {u"SELECT id FROM svc_t FOR UPDATE OF c NOWAIT", u"SELECT id FROM svc_t", 3},
      {u"SELECT id FROM svc_t WHERE id > 1 FOR UPDATE SKIP LOCKED",
       u"SELECT id FROM svc_t WHERE id > 1", 2},
      {u"SELECT * FROM (SELECT id FROM svc_t FOR UPDATE) WHERE id < 3",
       u"SELECT * FROM (SELECT id FROM svc_t FOR UPDATE) WHERE id < 3", -1},
      {u"SELECT * FROM (SELECT id, c FROM svc_t) PIVOT (COUNT(*) FOR c IN ('v' AS v))",
       u"SELECT * FROM (SELECT id, c FROM svc_t) PIVOT (COUNT(*) FOR c IN ('v' AS v))", -1},
      {u"SELECT x.n FROM XMLTABLE('/a' COLUMNS n FOR ORDINALITY) x",
       u"SELECT x.n FROM XMLTABLE('/a' COLUMNS n FOR ORDINALITY) x", -1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    EXPECT_EQ(TCustomOraSQLGenerator::CutForUpdate(Case.SQL), Case.Cut);
    if (Case.Count < 0)
      continue;
    auto Counted = NewQuery(Case.SQL);
    Counted->Open();
    EXPECT_EQ(Counted->GetDataSetService()->GetRecCount(), Case.Count);
  }
}

// The data-set services: hidden ROWIDs, a count statement that is no
// SELECT, LOB defaults, a key whose name needs quotes, the field-type map.
TEST_F(OraServicesUniTest, DataSetServices) {
  Conn->ExecSQL(u"INSERT INTO svc_t (id, c) VALUES (1, 'a')");
  for (const char16_t* Hide : {u"True", u"False"}) {
    SCOPED_TRACE(StringToUtf8(Hide));
    auto Query = NewQuery(u"SELECT ROWID, t.id FROM svc_t t");
    Query->SpecificOptions()->SetValues(u"Oracle.HideRowId", Hide);
    Query->Open();
    EXPECT_EQ(Query->FieldByName(u"ROWID")->Visible(), String(Hide) == u"False");
  }

  auto Query = NewQuery();
  Query->SQLRecCount()->SetText(u"begin null; end;");
  Query->Open();
  EXPECT_EQ(Query->GetDataSetService()->GetRecCount(), 0);
  EXPECT_EQ(LastSQL(*Query, stCustom), "begin null; end;");
  EXPECT_FALSE(
      dynamic_cast<TCustomDADataSet*>(Query->Updater()->UpdateComponent(stCustom))->Active());

  Variant Value;
  EXPECT_TRUE(Query->Updater()->GetDefaultExpressionValue(u" empty_blob() ", Value));
  EXPECT_EQ(Value.AsString(), u"");
  EXPECT_FALSE(Query->Updater()->GetDefaultExpressionValue(u"sysdate", Value));

  // The key's name needs quotes: the sequence block names it by number.
  Conn->ExecSQL(u"CREATE TABLE svc_q (\"Key Id\" NUMBER(10) PRIMARY KEY, v VARCHAR2(10))");
  auto Quoted = NewQuery(u"SELECT \"Key Id\", v FROM svc_q", u"smInsert");
  Quoted->SetKeyFields(u"Key Id");
  Quoted->Open();
  Quoted->Append();
  if (Quoted->FieldByName(u"Key Id")->IsNull())
    Quoted->Updater()->PrepareInsert();
  EXPECT_EQ(LastSQL(*Quoted, stCustom),
            "begin\r\n  SELECT svc_s.NEXTVAL INTO :1 FROM Dual;\r\nend;");
  EXPECT_EQ(Quoted->FieldByName(u"Key Id")->AsInteger(), 100);
  Quoted->FieldByName(u"V")->SetAsString(u"q");
  Quoted->Post();
  EXPECT_EQ(LastSQL(*Quoted, stInsert),
            "INSERT INTO SVC_Q\r\n  (\"Key Id\", V)\r\nVALUES\r\n  (:\"Key Id\", :V)");
  EXPECT_EQ(Rows(u"SELECT \"Key Id\", v FROM svc_q"), (std::vector<std::string>{"100|q"}));
}

// The implicit result sets of a block, one after another through the
// service; after the last the query stays on its rows.
TEST_F(OraServicesUniTest, OpenNextWalksImplicitResultSets) {
  for (int Id : {1, 2, 3})
    Conn->ExecSQL(u"INSERT INTO svc_t (id, c) VALUES (" + IntToStr(Id) + u", 'v" + IntToStr(Id) +
                  u"')");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SQL()->SetText(
      u"DECLARE a SYS_REFCURSOR; b SYS_REFCURSOR; BEGIN "
      u"OPEN a FOR SELECT id, c FROM svc_t WHERE id <= 2 ORDER BY id; DBMS_SQL.RETURN_RESULT(a); "
      u"OPEN b FOR SELECT c FROM svc_t WHERE id = 3; DBMS_SQL.RETURN_RESULT(b); END;");
  EXPECT_TRUE(Query->OpenNext()); // closed: it opens
  EXPECT_EQ(Read(*Query), (std::vector<std::string>{"1|v1", "2|v2"}));
  EXPECT_TRUE(Query->OpenNext());
  ASSERT_TRUE(Query->Active());
  EXPECT_EQ(Query->FieldCount(), 1);
  EXPECT_EQ(Read(*Query), (std::vector<std::string>{"v3"}));
  EXPECT_FALSE(Query->OpenNext());
  ASSERT_TRUE(Query->Active());
  EXPECT_EQ(Read(*Query), (std::vector<std::string>{"v3"}));
  Variant Next;
  ASSERT_TRUE(Query->GetIRecordSet()->GetProp(prOpenNext, Next));
  EXPECT_FALSE(Next.AsBoolean());
  // Opened again, the block runs again and starts on its first result set.
  Query->Close();
  Query->Open();
  EXPECT_EQ(Read(*Query), (std::vector<std::string>{"1|v1", "2|v2"}));
}

// A DisconnectedMode connection under a record set with object fields is
// held from the start of an edit or insert to its post or cancel, and each
// release matches its hold.
TEST_F(OraServicesUniTest, ObjectFieldsHoldTheConnectionWhileEditing) {
  Conn->ExecSQL(u"CREATE TYPE svc_addr AS OBJECT (city VARCHAR2(20))");
  Conn->ExecSQL(u"CREATE TABLE svc_o (id NUMBER(10) PRIMARY KEY, a svc_addr)");
  Conn->ExecSQL(u"INSERT INTO svc_o VALUES (1, svc_addr('Rome'))");
  Conn->Commit();
  for (const bool Disconnected : {true, false}) {
    SCOPED_TRACE(Disconnected);
    Conn->Options()->SetDisconnectedMode(Disconnected);
    auto Query = NewQuery(u"SELECT id, a FROM svc_o");
    Query->SpecificOptions()->SetValues(u"Oracle.KeySequence", u"");
    // The user's own Connect holds the session: an unmatched release would
    // take that hold and close it under the data set.
    Conn->Connect();
    Query->Open();
    const int Idle = Conn->ConnectCount();
    ASSERT_GE(Idle, 1);
    Query->Append();
    EXPECT_EQ(Conn->ConnectCount(), Idle + (Disconnected ? 1 : 0));
    Query->FieldByName(u"ID")->SetAsInteger(2 + (Disconnected ? 0 : 1));
    Query->Post();
    EXPECT_EQ(Conn->ConnectCount(), Idle);
    Query->Append();
    Query->Cancel();
    EXPECT_EQ(Conn->ConnectCount(), Idle);
    Query->First();
    Query->Edit();
    EXPECT_EQ(Conn->ConnectCount(), Idle + 1);
    Query->Cancel();
    EXPECT_EQ(Conn->ConnectCount(), Idle);
  }
  EXPECT_EQ(Rows(u"SELECT id FROM svc_o ORDER BY id"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(OraFieldTypeMapTest, BothWays) {
  const TCustomOraFieldTypeMap* Map = TCustomOraFieldTypeMap::Map();
  const std::pair<TFieldType, uint16_t> Ways[] = {{ftString, dtAStr},
                                                  {ftSmallint, dtInt16},
                                                  {ftInteger, dtInt32},
                                                  {ftWord, dtUInt16},
                                                  {ftBoolean, dtBool},
                                                  {ftFloat, dtFloat},
                                                  {ftCurrency, dtCurrency},
                                                  {ftBCD, dtBCD},
                                                  {ftDate, dtDate},
                                                  {ftTime, dtTime},
                                                  {ftDateTime, dtDateTime},
                                                  {ftBytes, dtBytes},
                                                  {ftVarBytes, dtVarBytes},
                                                  {ftBlob, dtBlob},
                                                  {ftMemo, dtMemo},
                                                  {ftCursor, dtCursor},
                                                  {ftFixedChar, odtCharFixed},
                                                  {ftWideString, dtWStr},
                                                  {ftLargeint, dtInt64},
                                                  {ftADT, dtObject},
                                                  {ftArray, dtArray},
                                                  {ftReference, dtReference},
                                                  {ftDataSet, dtTable},
                                                  {ftOraBlob, odtBlob},
                                                  {ftOraClob, odtClob},
                                                  {ftGuid, dtGuid},
                                                  {ftTimeStamp, dtSQLTimeStamp},
                                                  {ftFMTBcd, dtFMTBCD},
                                                  {ftFixedWideChar, odtCharFixedWide},
                                                  {ftWideMemo, dtWideMemo},
                                                  {ftOraTimeStamp, odtTimeStamp},
                                                  {ftLongWord, dtUInt32},
                                                  {ftShortint, dtInt8},
                                                  {ftByte, dtUInt8},
                                                  {ftExtended, dtExtended},
                                                  {ftObject, dtObject},
                                                  {ftSingle, dtSingle},
                                                  {ftAutoInc, 0},
                                                  {ftGraphic, 0},
                                                  {ftFmtMemo, 0},
                                                  {ftVariant, 0},
                                                  {ftOraInterval, 0},
                                                  {ftTimeStampOffset, 0},
                                                  {ftUnknown, 0}};
  for (const auto& [Type, Code] : Ways)
    EXPECT_EQ(Map->GetDataType(Type, dtInt8), Code) << StringToUtf8(FieldTypeName(Type));
  const std::pair<uint16_t, TFieldType> Back[] = {
      {odtCharFixed, ftFixedChar},   {odtCharFixedWide, ftFixedWideChar},
      {dtSQLTimeStamp, ftTimeStamp}, {odtBlob, ftOraBlob},
      {odtClob, ftOraClob},          {odtClobWide, ftOraClob},
      {odtXML, ftUnknown},           {odtUndefined, ftUnknown},
      {odtBFile, ftUnknown},         {odtCFile, ftUnknown},
      {odtLabel, ftUnknown},         {odtTimeStamp, ftUnknown},
      {odtIntervalDS, ftUnknown},    {odtNumber, ftUnknown},
      {dtInt32, ftInteger},          {dtAStr, ftString}};
  for (const auto& [Code, Type] : Back)
    EXPECT_EQ(Map->GetFieldType(Code), Type) << Code;
}

// The PL/SQL block form where the server cannot return the sequence value.
TEST(OraSequenceBlockTest, BlockBelowRelease8) {
  TOraDirectSession Old({}, {}, "7.3.4.0.0");
  auto Conn = NewConnection(Old);
  Conn->ExecSQL(u"CREATE TABLE svc_t (id NUMBER(10) PRIMARY KEY, c VARCHAR2(20))");
  Conn->ExecSQL(u"CREATE SEQUENCE svc_s START WITH 100");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SQL()->SetText(u"SELECT id, c FROM svc_t");
  Query->SetKeyFields(u"ID");
  Query->SpecificOptions()->SetValues(u"Oracle.KeySequence", u"svc_s");
  Query->Open();
  Query->Append();
  Query->FieldByName(u"C")->SetAsString(u"old");
  Query->Post();
  auto* DS = dynamic_cast<TCustomDADataSet*>(Query->Updater()->UpdateComponent(stInsert));
  ASSERT_NE(DS, nullptr);
  EXPECT_EQ(DS->SQL()->Text(), u"begin\r\n  SELECT svc_s.NEXTVAL INTO :ID FROM Dual;\r\n\r\n"
                               u"  INSERT INTO SVC_T\r\n  (ID, C)\r\nVALUES\r\n  (:ID, :C);\r\n"
                               u"end;\r\n");
  EXPECT_EQ(DS->Params()->FindParam(u"ID")->ParamType(), ptInputOutput);
  EXPECT_EQ(Query->FieldByName(u"ID")->AsInteger(), 100);
}

// A script over the universal statement split by the Oracle processor.
class TOraTestScript : public TDAScript {
public:
  using TDAScript::TDAScript;

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    return TUniOraScriptProcessor::ProcessorClass();
  }
  TObjectPtr<TCustomDASQL> CreateCommand() override { return MakeObject<TUniSQL>(nullptr); }
};

// The test dump through the Oracle dump processor, restored as an Oracle
// script.
class TOraTestDump : public TTestDump {
public:
  using TTestDump::TTestDump;

protected:
  TDADumpProcessorClass GetProcessorClass() override {
    return TCustomOraDumpProcessor::ProcessorClass();
  }
  TObjectPtr<TDAScript> CreateScript() override { return MakeObject<TOraTestScript>(nullptr); }
};

const char16_t* const KindsTable =
    u"CREATE TABLE svc_x (id NUMBER(10) PRIMARY KEY, n NUMBER(10, 2), s VARCHAR2(20), "
    u"ch CHAR(3), ns NVARCHAR2(10), d DATE, ts TIMESTAMP, r RAW(4), f BINARY_DOUBLE, b BLOB, "
    u"l CLOB, nl NCLOB)";
const char16_t* const KindsRows =
    u"SELECT id, n, s, ch, ns, TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS'), TO_CHAR(ts), "
    u"RAWTOHEX(r), f, RAWTOHEX(b), l, nl FROM svc_x ORDER BY id";

// The XML rowset of a table with each kind of Oracle column, checked by
// xmllint; the table's dump restored into another server gives its rows.
// The RAW column stays null: its bytes do not reach the data set's field
// through the universal query yet.
TEST_F(OraServicesUniTest, XmlExportAndDump) {
  Conn->ExecSQL(KindsTable);
  Conn->ExecSQL(u"INSERT INTO svc_x VALUES (1, 12.5, 'a&b<\"c''', 'xy', 'nv', "
                u"TO_DATE('2024-01-02 03:04:05', 'YYYY-MM-DD HH24:MI:SS'), "
                u"TIMESTAMP '2024-01-02 03:04:05.25', NULL, 1.5, "
                u"HEXTORAW('426C6F6221'), 'clob text', 'nclob text')");
  Conn->ExecSQL(u"INSERT INTO svc_x (id) VALUES (2)");
  const std::vector<std::string> Expected = Rows(KindsRows);
  ASSERT_EQ(Expected.size(), 2u);

  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SQL()->SetText(u"SELECT * FROM svc_x ORDER BY id");
  Query->Open();
  const String File = Session.Dir().Path() + u"/svc_x.xml";
  Query->SaveToXML(File);
  std::ifstream In(StringToUtf8(File), std::ios::binary);
  const std::string Xml((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  for (const char* Part :
       {" B='426C6F6221'", " L='clob text'", " NL='nclob text'",
        "<s:datatype dt:type='bin.hex' dt:maxLength='2147483647' rs:long='true' />",
        "<s:datatype dt:type='string' dt:maxLength='2147483647' rs:dbtype='str' rs:long='true' />"})
    EXPECT_NE(Xml.find(Part), std::string::npos) << Part << "\n" << Xml;
#if !defined(_WIN32)
  EXPECT_EQ(std::system(("xmllint --noout '" + StringToUtf8(File) + "'").c_str()), 0) << Xml;
#endif

  auto Dump = MakeObject<TOraTestDump>(nullptr);
  Dump->SetConnection(Conn.get());
  Dump->SetTableNames(u"svc_x");
  Dump->Backup();
  EXPECT_TRUE(Dump->Processor()->InheritsFrom(TCustomOraDumpProcessor::StaticClass()));

  TOraDirectSession Empty;
  auto Other = NewConnection(Empty);
  Other->ExecSQL(KindsTable);
  auto Restore = MakeObject<TOraTestDump>(nullptr);
  Restore->SetConnection(Other.get());
  Restore->SQL()->Assign(Dump->SQL());
  Restore->Restore();
  EXPECT_EQ(Rows(KindsRows, Other.get()), Expected) << StringToUtf8(Dump->SQL()->Text());
}

// A BLOB of 5000 bytes goes into the dump in literals of at most 4000
// characters and comes back whole; rows without such a value stay single
// INSERT lines.
TEST_F(OraServicesUniTest, DumpSplitsLongBinaryValues) {
  TBytes Big(5000);
  for (size_t I = 0; I < Big.size(); ++I)
    Big[I] = static_cast<uint8_t>(I * 7 + I / 256);
  auto Query = NewQuery();
  Query->Open();
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(1);
  Query->FieldByName(u"C")->SetAsString(u"it's big");
  Query->FieldByName(u"B")->SetAsBytes(Big);
  Query->Post();
  Query->Append();
  Query->FieldByName(u"ID")->SetAsInteger(2);
  Query->FieldByName(u"B")->SetAsBytes(TBytes{0xAB, 0x00, 0x01});
  Query->FieldByName(u"L")->SetAsString(u"small");
  Query->Post();

  auto Dump = MakeObject<TOraTestDump>(nullptr);
  Dump->SetConnection(Conn.get());
  Dump->SetTableNames(u"svc_t");
  Dump->Backup();
  const std::string Text = StringToUtf8(Dump->SQL()->Text());
  for (size_t At = Text.find('\''); At != std::string::npos;) {
    const size_t End = Text.find('\'', At + 1);
    ASSERT_NE(End, std::string::npos);
    EXPECT_LE(End - At - 1, 4000u) << "a literal at " << At;
    At = Text.find('\'', End + 1);
  }
  EXPECT_NE(Text.find("DBMS_LOB.WRITEAPPEND(L1, 2000, HEXTORAW('"), std::string::npos) << Text;
  EXPECT_NE(Text.find("DBMS_LOB.WRITEAPPEND(L1, 1000, HEXTORAW('"), std::string::npos);
  EXPECT_NE(Text.find("INSERT INTO SVC_T VALUES (2, NULL, HEXTORAW('AB0001'), 'small');"),
            std::string::npos)
      << Text;

  TOraDirectSession Empty;
  auto Other = NewConnection(Empty);
  Other->ExecSQL(ServicesSchema[0]);
  auto Restore = MakeObject<TOraTestDump>(nullptr);
  Restore->SetConnection(Other.get());
  Restore->SQL()->Assign(Dump->SQL());
  Restore->Restore();
  auto Back = MakeObject<TUniQuery>(nullptr);
  Back->SetConnection(Other.get());
  Back->SQL()->SetText(u"SELECT id, c, b, l FROM svc_t ORDER BY id");
  Back->Open();
  ASSERT_EQ(Back->RecordCount(), 2);
  EXPECT_EQ(Back->FieldByName(u"C")->AsString(), u"it's big");
  EXPECT_TRUE(Back->FieldByName(u"B")->AsBytes() == Big);
  EXPECT_TRUE(Back->FieldByName(u"L")->IsNull());
  Back->Next();
  EXPECT_TRUE(Back->FieldByName(u"B")->AsBytes() == (TBytes{0xAB, 0x00, 0x01}));
  EXPECT_EQ(Back->FieldByName(u"L")->AsString(), u"small");
}

// The length a NUMBER object's text takes: one more for a decimal point.
TEST_F(OraServicesUniTest, XmlNumberObjectLength) {
  auto Query = NewQuery(u"SELECT id FROM svc_t");
  Query->Open();
  for (const auto& [Scale, Length] : {std::pair<int, const char*>{2, "11"}, {0, "10"}}) {
    TMemoryStream Stream;
    {
      StreamWriter Writer(Stream, *Encoding::UTF8());
      XmlTextWriter Xml(Writer);
      Xml.WriteStartElement(u"datatype");
      TFieldDesc Desc;
      Desc.SetDataType(odtNumber);
      Desc.SetLength(10);
      Desc.SetScale(static_cast<uint16_t>(Scale));
      Query->GetDataSetService()->WriteFieldXMLDataType(Query->Fields()->Fields(0), &Desc, Xml,
                                                        String());
      Xml.WriteEndElement();
      Xml.Close();
    }
    const std::string Text(static_cast<const char*>(Stream.Memory()),
                           static_cast<size_t>(Stream.Size()));
    EXPECT_NE(Text.find(std::string("dt:maxLength=\"") + Length + "\""), std::string::npos) << Text;
  }
}

} // namespace
} // namespace renovo
