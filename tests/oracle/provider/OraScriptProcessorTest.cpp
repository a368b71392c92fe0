// The Oracle script processor: how SQL*Plus text splits into statements and
// what each becomes (a recording processor, no server), the connect strings
// and DEFINE, and a script of twenty statements run by a script over the
// universal connection against the test server, with a CONNECT to a second
// user.
#include "access/Uni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraScriptProcessorUni.h"
#include "platform/Startup.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraScriptServerTest.h"

namespace renovo {
namespace {

// A script over the universal statement whose processor is the one the
// Oracle provider names.
class TOraUniScript : public TDAScript {
public:
  using TDAScript::TDAScript;

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
    RENOVO_ASSERT(Provider &&
                  Provider->GetScriptProcessorClass() == TUniOraScriptProcessor::StaticClass());
    return TUniOraScriptProcessor::ProcessorClass();
  }
  TObjectPtr<TCustomDASQL> CreateCommand() override { return MakeObject<TUniSQL>(nullptr); }
};

struct TRun {
  std::string Text; // as split, macros expanded
  int Type;
  std::string Sent; // after the processor's own work; empty when omitted
};

// Records what each statement becomes, and omits it so that nothing needs a
// server.
class TRecordingOraProcessor : public TUniOraScriptProcessor {
public:
  using TUniOraScriptProcessor::TUniOraScriptProcessor;
  std::vector<TRun> Runs;

protected:
  void PreprocessStatement(String& SQL, int StatementType, bool& Omit) override {
    const std::string Text = StringToUtf8(SQL);
    TUniOraScriptProcessor::PreprocessStatement(SQL, StatementType, Omit);
    Runs.push_back({Text, StatementType, Omit ? std::string() : StringToUtf8(SQL)});
    Omit = true;
  }
};

class TRecordingOraScript : public TOraUniScript {
public:
  using TOraUniScript::TOraUniScript;
  TRecordingOraProcessor* Recorder() { return static_cast<TRecordingOraProcessor*>(Processor()); }

protected:
  TDAScriptProcessorClass GetProcessorClass() override {
    static const TDAScriptProcessorClassDesc Desc = {
        TUniOraScriptProcessor::StaticClass(),
        [](TDAScript* Owner) -> std::unique_ptr<TDAScriptProcessor> {
          return std::make_unique<TRecordingOraProcessor>(Owner);
        }};
    return &Desc;
  }
};

std::string Describe(const std::vector<TRun>& Runs) {
  std::string Result;
  for (const TRun& R : Runs)
    Result += "[" + R.Text + "|" + std::to_string(R.Type) + "|" + R.Sent + "]\n";
  return Result;
}

std::vector<TRun> RunScript(TRecordingOraScript* Script, const String& Text) {
  Script->SQL()->SetText(Text);
  while (Script->ExecuteNext()) {
  }
  return Script->Recorder()->Runs;
}

TEST(OraScriptProcessorTest, SplitsAndRewritesSqlPlusStatements) {
  struct Case {
    const char* Name;
    const char16_t* Script;
    std::vector<TRun> Expected;
  };
  const Case Cases[] = {
      {"an EDITIONABLE package body ends at its slash line, not at its semicolons",
       u"CREATE OR REPLACE EDITIONABLE PACKAGE BODY p AS\r\n"
       u"  PROCEDURE q IS BEGIN NULL; END;\r\nEND;\r\n/\r\nSELECT 1 FROM dual;",
       {{"CREATE OR REPLACE EDITIONABLE PACKAGE BODY p AS\r\n"
         "  PROCEDURE q IS BEGIN NULL; END;\r\nEND;\r\n",
         stScriptBlock,
         "CREATE OR REPLACE EDITIONABLE PACKAGE BODY p AS\r\n"
         "  PROCEDURE q IS BEGIN NULL; END;\r\nEND;\r\n"},
        {"SELECT 1 FROM dual", stOraPlain, "SELECT 1 FROM dual"}}},
      {"WITH FUNCTION is a block; an indented slash ends it",
       u"WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\r\nSELECT f FROM dual;\r\n  /\r\n"
       u"CREATE NONEDITIONABLE TRIGGER t BEFORE INSERT ON x BEGIN NULL; END;\r\n/",
       {{"WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\r\nSELECT f FROM dual;\r\n  ",
         stScriptBlock,
         "WITH FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\r\nSELECT f FROM dual;\r\n  "},
        {"CREATE NONEDITIONABLE TRIGGER t BEFORE INSERT ON x BEGIN NULL; END;\r\n", stScriptBlock,
         "CREATE NONEDITIONABLE TRIGGER t BEFORE INSERT ON x BEGIN NULL; END;\r\n"}}},
      {"SET DEFINE OFF is skipped at its line break; SET SERVEROUTPUT ON goes to the server",
       u"SET DEFINE OFF\r\nSET SERVEROUTPUT ON;\r\nprompt done\r\nREM x\r\nexit",
       {{"SET DEFINE OFF", stOraIgnored, ""},
        {"SET SERVEROUTPUT ON", stOraPlain, "SET SERVEROUTPUT ON"},
        {"prompt done", stOraIgnored, ""},
        {"REM x", stOraIgnored, ""},
        {"exit", stOraIgnored, ""}}},
      {"GRANT CONNECT is SQL, not CONNECT, and runs across lines to its delimiter",
       u"GRANT CONNECT\r\n  TO u;\r\nREVOKE CONNECT FROM u;",
       {{"GRANT CONNECT\r\n  TO u", stOraGrant, "GRANT CONNECT\r\n  TO u"},
        {"REVOKE CONNECT FROM u", stOraGrant, "REVOKE CONNECT FROM u"}}},
      {"EXEC and EXECUTE become anonymous blocks; the semicolon does not end them",
       u"EXEC p(1)\r\nexecute pkg.q('a;b');  -- note\r\n/* c */ EXEC r\r\nEXEC p(2) -- no ;\r\n",
       {{"EXEC p(1)", stOraExecute, "BEGIN\r\n p(1);\r\nEND;"},
        {"execute pkg.q('a;b');  -- note", stOraExecute, "BEGIN\r\n pkg.q('a;b');\r\nEND;"},
        {"/* c */ EXEC r", stOraExecute, "BEGIN\r\n r;\r\nEND;"},
        {"EXEC p(2) -- no ;", stOraExecute, "BEGIN\r\n p(2);\r\nEND;"}}},
      {"a wrapped body ends its statement, semicolons and all",
       u"CREATE OR REPLACE PROCEDURE w WRAPPED\r\na000000\r\nab;cd\r\n/\r\nSELECT 2 FROM dual",
       {{"CREATE OR REPLACE PROCEDURE w WRAPPED\r\na000000\r\nab;cd\r\n/\r\n", stScriptBlock,
         "CREATE OR REPLACE PROCEDURE w WRAPPED\r\na000000\r\nab;cd\r\n/\r\n"},
        {"SELECT 2 FROM dual", stOraPlain, "SELECT 2 FROM dual"}}},
      {"a type body and Java source are blocks; a type spec is SQL",
       u"CREATE TYPE BODY t AS MEMBER FUNCTION m RETURN NUMBER IS BEGIN RETURN 1; END; END;\r\n"
       u"/\r\nCREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED j AS class J {};\r\n/\r\n"
       u"CREATE TYPE t AS OBJECT (a NUMBER);",
       {{"CREATE TYPE BODY t AS MEMBER FUNCTION m RETURN NUMBER IS BEGIN RETURN 1; END; END;\r\n",
         stScriptBlock,
         "CREATE TYPE BODY t AS MEMBER FUNCTION m RETURN NUMBER IS BEGIN RETURN 1; END; END;\r\n"},
        {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED j AS class J {};\r\n", stScriptBlock,
         "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED j AS class J {};\r\n"},
        {"CREATE TYPE t AS OBJECT (a NUMBER)", stOraPlain, "CREATE TYPE t AS OBJECT (a NUMBER)"}}},
      {"DEFINE sets the macro the next statement uses",
       u"DEFINE x = 'a b'\r\nSELECT &x FROM dual;\r\ndefine n = 12 34\r\nSELECT &n FROM dual",
       {{"DEFINE x = 'a b'", stOraDefine, ""},
        {"SELECT a b FROM dual", stOraPlain, "SELECT a b FROM dual"},
        {"define n = 12 34", stOraDefine, ""},
        {"SELECT 12 FROM dual", stOraPlain, "SELECT 12 FROM dual"}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Script = MakeObject<TRecordingOraScript>(nullptr);
    EXPECT_EQ(Describe(RunScript(Script.get(), C.Script)), Describe(C.Expected));
  }
}

// The collected list (no connection): CONNECT and DISCONNECT end at their
// line breaks, and a wrapped statement's positions cover its body.
TEST(OraScriptProcessorTest, CollectsCommandsAndWrappedBodiesWithTheirPositions) {
  auto Script = MakeObject<TOraUniScript>(nullptr);
  Script->SQL()->SetText(u"CONNECT u/p@db\r\nDISCONNECT\r\n"
                         u"CREATE PACKAGE BODY w WRAPPED\r\nzz;\r\n/\r\nSELECT 1 FROM dual;");
  TDAStatements* List = Script->Statements();
  ASSERT_EQ(List->Count(), 4);
  const std::vector<std::pair<std::string, int>> Expected = {
      {"CONNECT u/p@db", stOraConnect},
      {"DISCONNECT", stOraDisconnect},
      {"CREATE PACKAGE BODY w WRAPPED\r\nzz;\r\n/\r\n", stScriptBlock},
      {"SELECT 1 FROM dual", stOraPlain}};
  for (int I = 0; I < List->Count(); ++I) {
    EXPECT_EQ(StringToUtf8(List->Items(I)->SQL()), Expected[I].first);
    EXPECT_EQ(List->Items(I)->StatementType(), Expected[I].second);
  }
}

TEST(OraScriptProcessorTest, DefineRefusesWhatIsNoAssignment) {
  struct Case {
    const char16_t* Statement;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"DEFINE = 1", u"Invalid lexem \"=\" at position 8 in statement:\r\nDEFINE = 1"},
      {u"DEFINE x 1", u"Invalid lexem \"1\" at position 10 in statement:\r\nDEFINE x 1"},
      {u"DEFINE 'x' = 1", u"Invalid lexem \"'x'\" at position 8 in statement:\r\nDEFINE 'x' = 1"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Statement));
    auto Script = MakeObject<TRecordingOraScript>(nullptr);
    ExpectThrowsWithMessage<EOraScriptError>([&] { RunScript(Script.get(), C.Statement); },
                                             C.Message);
  }
}

TEST(OraScriptProcessorTest, ParsesConnectStrings) {
  struct Case {
    const char16_t* Text;
    const char16_t *User, *Password, *Server;
    TConnectMode Mode;
  };
  const Case Cases[] = {
      {u"u/\"p@ss\"@db AS SYSDBA", u"u", u"p@ss", u"db", cmSysDBA},
      {u"u@h:1521/svc", u"u", u"", u"h:1521/svc", cmNormal},
      {u"\"Mixed U\"/p", u"\"Mixed U\"", u"p", u"", cmNormal},
      {u"  u / p @ db  as sysoper", u"u", u"p", u"db", cmSysOper},
      {u"u/p@\"h/x\" As SysKM", u"u", u"p", u"h/x", cmSysKM},
      {u"u/p@db junk after", u"u", u"p", u"db", cmNormal},
      {u"u/p AS SYSBACKUP", u"u", u"p", u"", cmSysBackup},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    String User, Password, Server;
    TConnectMode Mode = cmSysASM;
    ParseConnectString(C.Text, User, Password, Mode, Server);
    EXPECT_EQ(StringToUtf8(User), StringToUtf8(C.User));
    EXPECT_EQ(StringToUtf8(Password), StringToUtf8(C.Password));
    EXPECT_EQ(StringToUtf8(Server), StringToUtf8(C.Server));
    EXPECT_EQ(Mode, C.Mode);
  }
  for (const char16_t* Bad : {u"u/p@db AS SYSXX", u"u/p@db AS "}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    String User, Password, Server;
    TConnectMode Mode;
    ExpectThrowsWithMessage<EOraScriptError>(
        [&] { ParseConnectString(Bad, User, Password, Mode, Server); }, u"Invalid connect string");
  }
}

// ---------------------------------------------------------------------------
// Against the test server

class OraScriptServerRunTest : public TOraScriptServerTest<OraScriptServerRunTest> {
public:
  static constexpr const char* Script = "";
  // adams holds SYSDBA: the script's CONNECT ... AS SYSDBA logs on.
  static std::vector<TTestServerConfig::TUser> Users() {
    return {{"scott", "tiger", false}, {"adams", "wood", false, /*SysDba=*/true}};
  }

protected:
  static TObjectPtr<TUniConnection> ConnectUni(const String& User, const String& Password) {
    auto Uni = MakeObject<TUniConnection>(nullptr);
    Uni->SetProviderName(u"Oracle");
    Uni->SetServer(ServerAddress());
    Uni->SetUsername(User);
    Uni->SetPassword(Password);
    Uni->SetLoginPrompt(false);
    Uni->SpecificOptions()->SetValues(u"Oracle.Direct", u"True");
    Uni->Connect();
    return Uni;
  }
  // The rows of a one-column query, joined by "|".
  static std::string Rows(TUniConnection* Conn, const String& SQL) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn);
    Query->SetSQLText(SQL);
    Query->Open();
    std::string Result;
    for (; !Query->Eof(); Query->Next())
      Result += (Result.empty() ? "" : "|") + StringToUtf8(Query->Fields()->Fields(0)->AsString());
    return Result;
  }
};

TEST_F(OraScriptServerRunTest, RunsAPackageScriptThatConnectsAsASecondUser) {
  auto Conn = ConnectUni(u"scott", u"tiger");
  auto Script = MakeObject<TOraUniScript>(nullptr);
  Script->SetConnection(Conn.get());
  int Executed = 0;
  Script->SetAfterExecute([&](TObject*, const String&) { ++Executed; });
  Script->SetOnError([&](TObject*, const Exception& E, const String& SQL, TErrorAction& A) {
    ADD_FAILURE() << StringToUtf8(E.Message()) << "\n" << StringToUtf8(SQL);
    A = eaContinue;
  });
  Script->SQL()->SetText(u"-- the shop's schema\r\n"
                         u"SET DEFINE OFF\r\n"                                                 // 1
                         u"PROMPT creating the shop\r\n"                                       // 2
                         u"CREATE TABLE app_log (who VARCHAR2(30), what VARCHAR2(100));\r\n"   // 3
                         u"CREATE TABLE items (id NUMBER PRIMARY KEY, name VARCHAR2(40));\r\n" // 4
                         u"CREATE SEQUENCE items_seq;\r\n"                                     // 5
                         u"CREATE OR REPLACE PACKAGE shop AS\r\n"                              // 6
                         u"  PROCEDURE add_item(p_name VARCHAR2);\r\n"
                         u"  FUNCTION item_count RETURN NUMBER;\r\n"
                         u"END shop;\r\n"
                         u"/\r\n"
                         u"CREATE OR REPLACE EDITIONABLE PACKAGE BODY shop AS\r\n" // 7
                         u"  PROCEDURE add_item(p_name VARCHAR2) IS\r\n"
                         u"  BEGIN\r\n"
                         u"    INSERT INTO items VALUES (items_seq.NEXTVAL, p_name);\r\n"
                         u"  END;\r\n"
                         u"  FUNCTION item_count RETURN NUMBER IS\r\n"
                         u"    n NUMBER;\r\n"
                         u"  BEGIN\r\n"
                         u"    SELECT COUNT(*) INTO n FROM items;\r\n"
                         u"    RETURN n;\r\n"
                         u"  END;\r\n"
                         u"END shop;\r\n"
                         u"/\r\n"
                         u"CREATE OR REPLACE PROCEDURE log_it(p_what VARCHAR2) IS\r\n" // 8
                         u"BEGIN\r\n"
                         u"  INSERT INTO app_log VALUES (USER, p_what);\r\n"
                         u"END;\r\n"
                         u"/\r\n"
                         u"EXEC shop.add_item('first')\r\n"                        // 9
                         u"EXECUTE shop.add_item('second; with a semicolon');\r\n" // 10
                         u"BEGIN\r\n"                                              // 11
                         u"  shop.add_item('third');\r\n"
                         u"  log_it('count ' || shop.item_count);\r\n"
                         u"END;\r\n"
                         u"/\r\n"
                         u"GRANT SELECT ON items TO adams;\r\n" // 12
                         u"COMMIT;\r\n"                         // 13
                         u"DEFINE who = adams\r\n"              // 14
                         u"CONNECT &who/wood@" +
                         ServerAddress() +
                         u"\r\n"                                                             // 15
                         u"EXEC log_it('after connect')\r\n"                                 // 16
                         u"CREATE TABLE adams_notes (note VARCHAR2(20));\r\n"                // 17
                         u"INSERT INTO adams_notes SELECT name FROM items WHERE id = 1;\r\n" // 18
                         u"COMMIT;\r\n"                                                      // 19
                         u"DISCONNECT\r\n");                                                 // 20
  ASSERT_EQ(Script->Statements()->Count(), 20);
  Script->Execute();
  // Five are the client's: SET DEFINE, PROMPT, DEFINE, CONNECT, DISCONNECT.
  EXPECT_EQ(Executed, 15);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(StringToUtf8(Conn->Username()), "adams");

  auto Check = ConnectUni(u"scott", u"tiger");
  EXPECT_EQ(Rows(Check.get(), u"SELECT name FROM items ORDER BY id"),
            "first|second; with a semicolon|third");
  // (Table columns: the test server describes a computed text column too
  // short.)
  EXPECT_EQ(Rows(Check.get(), u"SELECT who FROM app_log ORDER BY what"), "ADAMS|SCOTT");
  EXPECT_EQ(Rows(Check.get(), u"SELECT what FROM app_log ORDER BY what"), "after connect|count 3");
  EXPECT_EQ(Rows(Check.get(), u"SELECT note FROM adams_notes"), "first");
}

// The connect mode reaches the universal connection's option as its name;
// a bad connect string stops the run before the connection is touched.
TEST_F(OraScriptServerRunTest, ConnectSetsTheModeOptionAndRefusesABadString) {
  auto Conn = ConnectUni(u"scott", u"tiger");
  auto Script = MakeObject<TOraUniScript>(nullptr);
  Script->SetConnection(Conn.get());
  Script->SQL()->SetText(u"CONNECT scott/tiger@" + ServerAddress() + u" AS SYSXX\r\n");
  ExpectThrowsWithMessage<EOraScriptError>([&] { Script->Execute(); }, u"Invalid connect string");
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(StringToUtf8(Conn->SpecificOptions()->Values(u"Oracle.ConnectMode")), "");

  Script->SQL()->SetText(u"CONNECT adams/wood@" + ServerAddress() + u"\r\nSELECT 1 FROM dual;");
  Script->Execute();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(StringToUtf8(Conn->SpecificOptions()->Values(u"Oracle.ConnectMode")), "cmNormal");

  Script->SQL()->SetText(u"connect adams/wood@" + ServerAddress() + u" as sysdba");
  Script->Execute();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(StringToUtf8(Conn->SpecificOptions()->Values(u"Oracle.ConnectMode")), "cmSysDBA");
  EXPECT_EQ(StringToUtf8(Conn->Username()), "adams");
}

} // namespace
} // namespace renovo
