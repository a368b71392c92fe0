// Stored-procedure calls of the Oracle command against the test server in
// Direct mode: the parameters a describe makes, the call block for each
// way of leaving out and naming arguments, and each call executed with its
// values read back.
#include "access/Uni.h"
#include "core/Blobs.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

// Each parameter as NAME:direction:data type, default flag as "=".
std::string ParamShape(TOCICommand* Cmd) {
  std::string Text;
  for (int I = 0; I < Cmd->Params()->Count(); ++I) {
    auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->GetItems(I));
    Text += (I ? " " : "") + StringToUtf8(P->GetName()) + ":" +
            std::to_string(static_cast<int>(P->GetParamType())) + ":" +
            std::to_string(P->GetDataType()) + (P->GetHasDefault() ? "=" : "");
  }
  return Text;
}

// Each parameter in full: NAME:direction:data type/sub type:size, then "="
// for a default and "[]" for a PL/SQL table.
std::string ParamDetail(TOCICommand* Cmd) {
  std::string Text;
  for (int I = 0; I < Cmd->Params()->Count(); ++I) {
    auto* P = static_cast<TOraParamDesc*>(Cmd->Params()->GetItems(I));
    Text += (I ? " " : "") + StringToUtf8(P->GetName()) + ":" +
            std::to_string(static_cast<int>(P->GetParamType())) + ":" +
            std::to_string(P->GetDataType()) + "/" + std::to_string(P->GetSubDataType()) + ":" +
            std::to_string(P->GetSize()) + (P->GetHasDefault() ? "=" : "") +
            (P->GetTable() ? "[]" : "");
  }
  return Text;
}

// The procedures both ways of describing give alike: the describe call on
// today's servers, sys.dbms_describe on a server of version 8.0.5.
const std::pair<const char16_t*, const char*> DescribeCases[] = {
    {u"sp_f", "RESULT:4:16/115:0 A:1:16/115:0 B:1:16/115:0="},
    {u"sp_named", "A:1:16/115:0= B:1:16/115:0= C:2:16/115:0"},
    {u"sp_bool", "N:1:16/115:0 X:2:26/0:0"},
    {u"sp_dup", "A_B:1:16/115:0 A_B_1:1:16/115:0 R:2:16/115:0"},
    {u"sp_pkg.put", "A:1:16/115:0 R:2:1/0:0"},
    {u"sp_pkg.put:2", "A:1:1/0:0 B:1:1/0:0 R:2:1/0:0"},
    {u"sp_syn", "A:1:16/115:0= B:1:16/115:0= C:2:16/115:0"},
    {u"sp_types", "RESULT:4:1/0:0 N:3:16/115:0 S:3:1/0:0 D:1:23/0:0 L:2:104/0:0 C:2:39/0:0"},
    {u"sp_stamps", "T:1:109/0:0 R:2:109/0:0 I:3:113/0:0"},
    {u"sp_tabs.scale", "F:1:16/115:0 N:1:16/115:0[] R:2:16/115:0[] S:3:1/0:20[]"},
};

class OraStoredProcTest : public ::testing::Test {
protected:
  // The release the server reports (empty: its default).
  virtual std::string ServerRelease() const { return {}; }
  void SetUp() override {
    Session = std::make_unique<TOraDirectSession>(std::vector<std::string>{}, std::string(),
                                                  ServerRelease());
    Conn = Session->Connect();
    for (const char16_t* Ddl : {
             u"CREATE OR REPLACE FUNCTION sp_f(A IN NUMBER, B IN NUMBER DEFAULT 10) RETURN NUMBER "
             u"IS BEGIN IF A < 0 THEN raise_application_error(-20001, 'negative'); END IF; "
             u"RETURN A + B; END;",
             u"CREATE OR REPLACE PROCEDURE sp_named(A IN NUMBER DEFAULT 1, B IN NUMBER DEFAULT "
             u"2, C OUT NUMBER) IS BEGIN C := A * 10 + B; END;",
             u"CREATE OR REPLACE PROCEDURE sp_bool(N IN NUMBER, X OUT BOOLEAN) IS "
             u"BEGIN X := N > 0; END;",
             u"CREATE OR REPLACE PROCEDURE sp_dup(\"A B\" IN NUMBER, A_B IN NUMBER, R OUT "
             u"NUMBER) IS BEGIN R := \"A B\" * 10 + A_B; END;",
             u"CREATE OR REPLACE PACKAGE sp_pkg AS PROCEDURE put(A IN NUMBER, R OUT VARCHAR2); "
             u"PROCEDURE put(A IN VARCHAR2, B IN VARCHAR2, R OUT VARCHAR2); END;",
             u"CREATE OR REPLACE PACKAGE BODY sp_pkg AS PROCEDURE put(A IN NUMBER, R OUT "
             u"VARCHAR2) IS BEGIN R := 'one'; END; PROCEDURE put(A IN VARCHAR2, B IN VARCHAR2, "
             u"R OUT VARCHAR2) IS BEGIN R := A || B; END; END;",
             u"CREATE OR REPLACE SYNONYM sp_syn FOR sp_named",
             u"CREATE OR REPLACE FUNCTION sp_types(N IN OUT NUMBER, S IN OUT VARCHAR2, D IN "
             u"DATE, L OUT CLOB, C OUT SYS_REFCURSOR) RETURN VARCHAR2 IS BEGIN "
             u"N := N * 2; S := S || '!'; L := 'lob ' || S; OPEN C FOR SELECT 'x' AS v "
             u"FROM dual; RETURN 'r' || N || ' ' || TO_CHAR(D, 'YYYY-MM-DD'); END;",
             u"CREATE OR REPLACE PROCEDURE sp_stamps(T IN TIMESTAMP, R OUT TIMESTAMP, "
             u"I IN OUT INTERVAL DAY TO SECOND) IS BEGIN R := T; I := I; END;",
             // Index-by tables: N in, R out (as many elements as N), S in
             // and out.
             u"CREATE OR REPLACE PACKAGE sp_tabs AS TYPE num_tab IS TABLE OF NUMBER INDEX BY "
             u"BINARY_INTEGER; TYPE name_tab IS TABLE OF VARCHAR2(20) INDEX BY BINARY_INTEGER; "
             u"PROCEDURE scale(F IN NUMBER, N IN num_tab, R OUT num_tab, S IN OUT name_tab); "
             u"END;",
             u"CREATE OR REPLACE PACKAGE BODY sp_tabs AS PROCEDURE scale(F IN NUMBER, N IN "
             u"num_tab, R OUT num_tab, S IN OUT name_tab) IS BEGIN FOR i IN 1 .. N.COUNT LOOP "
             u"R(i) := N(i) * F; END LOOP; FOR i IN 1 .. S.COUNT LOOP S(i) := S(i) || '!'; "
             u"END LOOP; END; END;",
         })
      NewCommand(Ddl)->Execute();
  }

  TObjectPtr<TOCICommand> NewCommand(const String& SQL = String()) {
    TObjectPtr<TOCICommand> Cmd(new TOCICommand());
    Cmd->SetConnection(Conn.get());
    if (!SQL.empty())
      Cmd->SetSQL(SQL);
    return Cmd;
  }
  static TOraParamDesc* Param(TOCICommand* Cmd, const char16_t* Name) {
    TParamDesc* P = Cmd->Params()->FindParam(Name);
    EXPECT_NE(P, nullptr) << StringToUtf8(Name);
    return static_cast<TOraParamDesc*>(P);
  }
  // Gives a parameter a value, as a component does for an assigned one.
  static void Assign(TOCICommand* Cmd, const char16_t* Name, const Variant& Value) {
    TOraParamDesc* P = Param(Cmd, Name);
    P->SetValue(Value);
    P->SetIsBound(true);
  }
  static std::string Shape(TOCICommand* Cmd) { return ParamShape(Cmd); }

  // Describes each of DescribeCases and compares its parameters.
  void DescribeTheCases() {
    for (const auto& [Name, Expected] : DescribeCases) {
      SCOPED_TRACE(StringToUtf8(Name));
      auto Cmd = NewCommand();
      Cmd->CreateProcCall(Name, true, false);
      EXPECT_EQ(ParamDetail(Cmd.get()), Expected);
    }
  }

  // sp_tabs.scale described and called: three elements of N go in, R comes
  // back with as many, S's come back changed; then with two.
  void CallWithTables() {
    auto Cmd = NewCommand();
    Cmd->CreateProcCall(u"sp_tabs.scale", true, false);
    TOraParamDesc* N = Param(Cmd.get(), u"N");
    TOraParamDesc* R = Param(Cmd.get(), u"R");
    TOraParamDesc* S = Param(Cmd.get(), u"S");
    ASSERT_TRUE(N->GetTable() && R->GetTable() && S->GetTable());
    Assign(Cmd.get(), u"F", Variant(2));
    R->SetArraySize(5);
    for (const std::vector<double>& In : {std::vector<double>{1.5, 2, 3}, {4, 5}}) {
      SCOPED_TRACE(In.size());
      const int Count = static_cast<int>(In.size());
      N->SetArraySize(Count);
      S->SetArraySize(Count);
      for (int I = 0; I < Count; ++I) {
        N->SetItemAsFloat(I, In[static_cast<size_t>(I)]);
        S->SetItemAsString(I, String(1, static_cast<Char>(u'a' + I)));
      }
      for (TOraParamDesc* P : {N, S})
        P->SetIsBound(true);
      Cmd->CreateProcCall(u"sp_tabs.scale", false, false);
      Cmd->Execute();
      ASSERT_EQ(*R->ActualLengthPtr(), In.size());
      for (int I = 0; I < Count; ++I) {
        EXPECT_EQ(R->GetItemAsFloat(I), 2 * In[static_cast<size_t>(I)]);
        EXPECT_EQ(StringToUtf8(S->GetItemAsString(I)), std::string(1, char('a' + I)) + "!");
      }
      EXPECT_EQ(*S->ActualLengthPtr(), In.size());
    }
  }

  std::unique_ptr<TOraDirectSession> Session;
  TObjectPtr<TOCIConnection> Conn;
};

// The call text for each way of naming and leaving out arguments, and the
// value each call answers.
TEST_F(OraStoredProcTest, CallTextsAndTheirResults) {
  struct TCase {
    const char16_t* Name;
    std::vector<std::pair<const char16_t*, Variant>> Values; // assigned after the describe
    bool NamedParams;
    const char* Shape;
    const char16_t* Text;
    const char16_t* OutName; // the parameter read back
    Variant Expected;
  };
  const TCase Cases[] = {
      {u"sp_f",
       {{u"A", Variant(1)}},
       false,
       "RESULT:4:16 A:1:16 B:1:16=",
       u"begin\r  :RESULT := sp_f(:A);\rend;",
       u"RESULT",
       Variant(11.0)},
      {u"sp_f",
       {{u"A", Variant(1)}, {u"B", Variant(2)}},
       false,
       "RESULT:4:16 A:1:16 B:1:16=",
       u"begin\r  :RESULT := sp_f(:A, :B);\rend;",
       u"RESULT",
       Variant(3.0)},
      {u"sp_named",
       {{u"B", Variant(5)}},
       false,
       "A:1:16= B:1:16= C:2:16",
       u"begin\r  sp_named(B => :B, C => :C);\rend;",
       u"C",
       Variant(15.0)},
      {u"sp_named",
       {{u"A", Variant(3)}},
       true,
       "A:1:16= B:1:16= C:2:16",
       u"begin\r  sp_named(A => :A, C => :C);\rend;",
       u"C",
       Variant(32.0)},
      {u"sp_bool",
       {{u"N", Variant(4)}},
       false,
       "N:1:16 X:2:26",
       u"declare\r  v_X boolean;\rbegin\r  sp_bool(:N, v_X);\r  :X := "
       u"sys.DIUTIL.BOOL_TO_INT(v_X);\rend;",
       u"X",
       Variant(true)},
      {u"sp_dup",
       {{u"A_B", Variant(1)}, {u"A_B_1", Variant(2)}},
       false,
       "A_B:1:16 A_B_1:1:16 R:2:16",
       u"begin\r  sp_dup(:A_B, :A_B_1, :R);\rend;",
       u"R",
       Variant(12.0)},
      {u"sp_pkg.put:2",
       {{u"A", Variant(u"x")}, {u"B", Variant(u"y")}},
       false,
       "A:1:1 B:1:1 R:2:1",
       u"begin\r  sp_pkg.put(:A, :B, :R);\rend;",
       u"R",
       Variant(u"xy")},
      {u"sp_pkg.put",
       {{u"A", Variant(7)}},
       false,
       "A:1:16 R:2:1",
       u"begin\r  sp_pkg.put(:A, :R);\rend;",
       u"R",
       Variant(u"one")},
      {u"sp_syn",
       {{u"A", Variant(4)}},
       false,
       "A:1:16= B:1:16= C:2:16",
       u"begin\r  sp_syn(A => :A, C => :C);\rend;",
       u"C",
       Variant(42.0)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    auto Cmd = NewCommand();
    Cmd->SetProp(prProcNamedParams, Variant(C.NamedParams));
    Cmd->CreateProcCall(C.Name, /*NeedDescribe=*/true, /*IsQuery=*/false);
    EXPECT_EQ(Shape(Cmd.get()), C.Shape);
    for (const auto& [Name, Value] : C.Values)
      Assign(Cmd.get(), Name, Value);
    for (int I = 0; I < Cmd->Params()->Count(); ++I) // text outputs need room
      if (Cmd->Params()->GetItems(I)->GetDataType() == dtWStr ||
          Cmd->Params()->GetItems(I)->GetDataType() == dtAStr)
        Cmd->Params()->GetItems(I)->SetSize(100);
    const String Text = Cmd->CreateProcCall(C.Name, /*NeedDescribe=*/false, false);
    EXPECT_EQ(StringToUtf8(Text), StringToUtf8(C.Text));
    EXPECT_EQ(Cmd->SQL(), Text);
    Cmd->Execute();
    EXPECT_EQ(Param(Cmd.get(), C.OutName)->GetValue(), C.Expected);
  }
}

TEST_F(OraStoredProcTest, DescribeCallGivesEachProcedureItsParameters) {
  DescribeTheCases();
}

// An index-by table IN, OUT and IN OUT through the stored-procedure call in
// Direct mode.
TEST_F(OraStoredProcTest, IndexByTablesGoInAndComeBack) {
  CallWithTables();
}

// A function's first call text, with its defaulted argument left out, is
// the three lines of a block.
TEST_F(OraStoredProcTest, DescribedCallLeavesOutUnassignedDefaults) {
  auto Cmd = NewCommand();
  EXPECT_EQ(Cmd->CreateProcCall(u"sp_f", true, false),
            String(u"begin\r  :RESULT := sp_f(:A);\rend;"));
  EXPECT_TRUE(Cmd->ForceCreateSPParams());
  Cmd->SetProp(prProcNamedParams, Variant(true));
  EXPECT_FALSE(Cmd->ForceCreateSPParams());
}

// Input, output and result values of the value kinds a call carries.
TEST_F(OraStoredProcTest, ValuesOfEachKindGoInAndComeBack) {
  auto Cmd = NewCommand();
  Cmd->CreateProcCall(u"sp_types", true, false);
  EXPECT_EQ(Shape(Cmd.get()), "RESULT:4:1 N:3:16 S:3:1 D:1:23 L:2:104 C:2:39");
  EXPECT_EQ(StringToUtf8(Cmd->SQL()), "begin\r  :RESULT := sp_types(:N, :S, :D, :L, :C);\rend;");
  for (const char16_t* Name : {u"RESULT", u"S"})
    Param(Cmd.get(), Name)->SetSize(50);
  Assign(Cmd.get(), u"N", Variant(21));
  Assign(Cmd.get(), u"S", Variant(u"x"));
  Assign(Cmd.get(), u"D", Variant::FromDate(EncodeDate(2024, 5, 6)));
  TSharedRef<TOraCursor> Made(new TOraCursor());
  Param(Cmd.get(), u"C")->SetObject(Made.Get()); // as the component layer gives it
  Cmd->Execute();
  EXPECT_EQ(Param(Cmd.get(), u"RESULT")->GetValue(), Variant(u"r42 2024-05-06"));
  EXPECT_EQ(Param(Cmd.get(), u"N")->GetValue(), Variant(42.0));
  EXPECT_EQ(Param(Cmd.get(), u"S")->GetValue(), Variant(u"x!"));
  EXPECT_EQ(StringToUtf8(Param(Cmd.get(), u"L")->GetValue().AsString()), "lob x!");
  TOraCursor* Cursor = Param(Cmd.get(), u"C")->GetAsCursor();
  ASSERT_NE(Cursor, nullptr);
  EXPECT_EQ(Cursor->State(), csExecuted);
}

// Time stamps and intervals as arguments: described as their Oracle kinds
// and carried in and out by their descriptors.
TEST_F(OraStoredProcTest, TimeStampAndIntervalArguments) {
  auto Cmd = NewCommand();
  Cmd->CreateProcCall(u"sp_stamps", true, false);
  EXPECT_EQ(Shape(Cmd.get()), "T:1:" + std::to_string(odtTimeStamp) +
                                  " R:2:" + std::to_string(odtTimeStamp) +
                                  " I:3:" + std::to_string(odtIntervalDS));
  TOraParamDesc* T = Param(Cmd.get(), u"T");
  auto* Stamp = dynamic_cast<TOraTimeStamp*>(T->EnsureItemObject(0));
  ASSERT_NE(Stamp, nullptr);
  Stamp->Construct(2024, 2, 29, 13, 14, 15, 123456000, u"");
  T->SetItemNull(0, false);
  T->SetIsBound(true);
  TOraParamDesc* I = Param(Cmd.get(), u"I");
  auto* Interval = dynamic_cast<TOraInterval*>(I->EnsureItemObject(0));
  ASSERT_NE(Interval, nullptr);
  Interval->SetDaySecond(12, 3, 4, 5, 600000000);
  I->SetItemNull(0, false);
  I->SetIsBound(true);
  Cmd->Execute();
  EXPECT_EQ(Param(Cmd.get(), u"R")->GetAsTimeStamp()->AsString(), Stamp->AsString());
  EXPECT_EQ(StringToUtf8(I->GetAsInterval()->AsString()), "+12 03:04:05.600000");
}

// A UTF-16 environment describes alike, its text arguments as UTF-16 text.
TEST_F(OraStoredProcTest, UnicodeEnvironmentDescribesAlike) {
  auto Unicode = Session->Connect(/*UnicodeEnvironment=*/true);
  TObjectPtr<TOCICommand> Cmd(new TOCICommand());
  Cmd->SetConnection(Unicode.get());
  for (const auto& [Name, Expected] :
       {std::pair<const char16_t*, const char*>{u"sp_pkg.put:2", "A:1:3 B:1:3 R:2:3"},
        {u"sp_dup", "A_B:1:16 A_B_1:1:16 R:2:16"}}) {
    SCOPED_TRACE(StringToUtf8(Name));
    Cmd->CreateProcCall(Name, true, false);
    EXPECT_EQ(Shape(Cmd.get()), Expected);
  }
  Assign(Cmd.get(), u"A_B", Variant(3));
  Assign(Cmd.get(), u"A_B_1", Variant(4));
  Cmd->CreateProcCall(u"sp_dup", false, false);
  Cmd->Execute();
  EXPECT_EQ(Param(Cmd.get(), u"R")->GetValue(), Variant(34.0));
}

TEST_F(OraStoredProcTest, UnknownProcedureNamesItAndTheCommandStaysUsable) {
  auto Cmd = NewCommand();
  try {
    Cmd->CreateProcCall(u"sp_none", true, false);
    ADD_FAILURE() << "described";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 4043);
    EXPECT_NE(E.Message().find(u"sp_none"), String::npos) << StringToUtf8(E.Message());
  }
  try {
    Cmd->CreateProcCall(u"sp_pkg.nothing", true, false);
    ADD_FAILURE() << "described";
  } catch (const EOraError& E) {
    EXPECT_EQ(E.ErrorCode(), 4043);
  }
  // A failing call leaves the command and its parameters reusable.
  Cmd->CreateProcCall(u"sp_f", true, false);
  Assign(Cmd.get(), u"A", Variant(-1));
  EXPECT_THROW(Cmd->Execute(), EOraError);
  Assign(Cmd.get(), u"A", Variant(5));
  Cmd->Execute();
  EXPECT_EQ(Param(Cmd.get(), u"RESULT")->GetValue(), Variant(15.0));
}

// Through the universal statement: the call is described when made, a
// defaulted argument is left out until it is assigned, named notation and
// the Boolean wrapper work, and the outputs come back.
TEST_F(OraStoredProcTest, UniversalStatementCallsByName) {
  auto C = MakeObject<TUniConnection>(nullptr);
  C->SetProviderName(u"Oracle");
  C->SpecificOptions()->SetValues(u"Direct", u"True");
  C->SetServer(Utf8ToString(Session->Address()));
  C->SetUsername(u"scott");
  C->SetPassword(u"tiger");
  C->SetLoginPrompt(false);
  C->Connect();
  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetConnection(C.get());
  SQL->CreateProcCall(u"sp_f");
  // The component's parameters start bound: a left-out one is unbound.
  SQL->ParamByName(u"B")->SetBound(false);
  SQL->ParamByName(u"A")->SetAsInteger(1);
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"RESULT")->AsFloat(), 11.0);
  EXPECT_EQ(StringToUtf8(SQL->FinalSQL()), "begin\r\n  :RESULT := sp_f(:A);\r\nend;");
  SQL->ParamByName(u"B")->SetAsInteger(5);
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"RESULT")->AsFloat(), 6.0);
  EXPECT_EQ(StringToUtf8(SQL->FinalSQL()), "begin\r\n  :RESULT := sp_f(:A, :B);\r\nend;");

  SQL->CreateProcCall(u"sp_named");
  SQL->ParamByName(u"A")->SetBound(false);
  SQL->ParamByName(u"B")->SetAsInteger(5);
  SQL->Execute();
  EXPECT_EQ(SQL->ParamByName(u"C")->AsFloat(), 15.0);

  SQL->CreateProcCall(u"sp_bool");
  for (int N : {-3, 3}) {
    SQL->ParamByName(u"N")->SetAsInteger(N);
    SQL->Execute();
    EXPECT_EQ(SQL->ParamByName(u"X")->AsBoolean(), N > 0);
  }
  C->Disconnect();
}

// One table the describe block binds: where its values go, and how.
struct TDescribeTable {
  void* Values = nullptr;
  sb4 Size = 0;
  ub2 Type = 0;
  ub4 Max = 0;
  ub4* Current = nullptr;
  ub2* Lengths = nullptr;
  ub4 Skip = 0;
};

// sys.dbms_describe answered from the table calls made for it, for an owner
// the test server does not have: one row per argument (overload, position,
// level, name, type, default, in/out).
struct TDbmsDescribeDouble {
  struct TRow {
    ub2 Overload, Position, Level;
    const char* Name;
    ub2 Type;
    ub1 Default, Mode;
  };
  static inline std::map<std::string, std::vector<TRow>> Answers;
  static inline std::string Text;        // the block prepared
  static inline std::string Object;      // the name bound
  static inline OCIStmt* Stmt = nullptr; // the block's handle
  static inline TDescribeTable Tables[14];
  static inline decltype(TOCI8API::OCIStmtPrepare) RealPrepare = nullptr;
  static inline decltype(TOCI8API::OCIBindByPos) RealBind = nullptr;
  static inline decltype(TOCI8API::OCIBindArrayOfStruct) RealArray = nullptr;
  static inline decltype(TOCI8API::OCIStmtExecute) RealExecute = nullptr;

  static OCIBind* BindOf(ub4 Position) { return reinterpret_cast<OCIBind*>(&Tables[Position]); }
  static sword RENOVO_OCI_CALL Prepare(OCIStmt* S, OCIError* E, const OraText* T, ub4 Size,
                                       ub4 Language, ub4 Mode) {
    const std::string Sql(reinterpret_cast<const char*>(T), Size);
    if (Sql.find("sys.dbms_describe") == std::string::npos)
      return RealPrepare(S, E, T, Size, Language, Mode);
    Text = Sql;
    Stmt = S;
    return OCI_SUCCESS;
  }
  static sword RENOVO_OCI_CALL Bind(OCIStmt* S, OCIBind** B, OCIError* E, ub4 Position, void* Value,
                                    sb4 Size, ub2 Type, void* Ind, ub2* Len, ub2* Code, ub4 Max,
                                    ub4* Current, ub4 Mode) {
    if (S != Stmt || Position == 0 || Position > 13)
      return RealBind(S, B, E, Position, Value, Size, Type, Ind, Len, Code, Max, Current, Mode);
    Tables[Position] = {Value, Size, Type, Max, Current, Len, 0};
    if (Position == 1)
      Object = static_cast<const char*>(Value);
    *B = BindOf(Position);
    return OCI_SUCCESS;
  }
  static sword RENOVO_OCI_CALL Array(OCIBind* B, OCIError* E, ub4 Skip, ub4 IndSkip, ub4 LenSkip,
                                     ub4 CodeSkip) {
    for (ub4 P = 2; P <= 13; ++P)
      if (B == BindOf(P)) {
        Tables[P].Skip = Skip;
        return OCI_SUCCESS;
      }
    return RealArray(B, E, Skip, IndSkip, LenSkip, CodeSkip);
  }
  template <typename T>
  static void Put(ub4 Position, size_t Row, T Value) {
    std::memcpy(static_cast<char*>(Tables[Position].Values) + Row * Tables[Position].Skip, &Value,
                sizeof(T));
  }
  static sword RENOVO_OCI_CALL Execute(OCISvcCtx* Svc, OCIStmt* S, OCIError* E, ub4 Iters,
                                       ub4 RowOff, const OCISnapshot* In, OCISnapshot* Out,
                                       ub4 Mode) {
    if (S != Stmt)
      return RealExecute(Svc, S, E, Iters, RowOff, In, Out, Mode);
    // The block runs once; the handle it had may come back, freed and
    // allocated anew, for the catalogue query that follows.
    Stmt = nullptr;
    const std::vector<TRow>& Rows = Answers.at(Object);
    for (size_t R = 0; R < Rows.size(); ++R) {
      const TRow& Row = Rows[R];
      Put<ub2>(2, R, Row.Overload);
      Put<ub2>(3, R, Row.Position);
      Put<ub2>(4, R, Row.Level);
      char* Name = static_cast<char*>(Tables[5].Values) + R * Tables[5].Skip;
      std::memcpy(Name, Row.Name, std::strlen(Row.Name));
      Tables[5].Lengths[R] = static_cast<ub2>(std::strlen(Row.Name));
      Put<ub2>(6, R, Row.Type);
      Put<ub1>(7, R, Row.Default);
      Put<ub1>(8, R, Row.Mode);
    }
    for (ub4 P = 2; P <= 13; ++P)
      *Tables[P].Current = static_cast<ub4>(Rows.size());
    return OCI_SUCCESS;
  }
};

// Puts the double in the call table for its lifetime.
class TDbmsDescribeInstalled {
public:
  explicit TDbmsDescribeInstalled(TOCI8API& Api) : FApi(Api) {
    TDbmsDescribeDouble::RealPrepare =
        std::exchange(Api.OCIStmtPrepare, &TDbmsDescribeDouble::Prepare);
    TDbmsDescribeDouble::RealBind = std::exchange(Api.OCIBindByPos, &TDbmsDescribeDouble::Bind);
    TDbmsDescribeDouble::RealArray =
        std::exchange(Api.OCIBindArrayOfStruct, &TDbmsDescribeDouble::Array);
    TDbmsDescribeDouble::RealExecute =
        std::exchange(Api.OCIStmtExecute, &TDbmsDescribeDouble::Execute);
  }
  ~TDbmsDescribeInstalled() {
    FApi.OCIStmtPrepare = TDbmsDescribeDouble::RealPrepare;
    FApi.OCIBindByPos = TDbmsDescribeDouble::RealBind;
    FApi.OCIBindArrayOfStruct = TDbmsDescribeDouble::RealArray;
    FApi.OCIStmtExecute = TDbmsDescribeDouble::RealExecute;
  }
  TDbmsDescribeInstalled(const TDbmsDescribeInstalled&) = delete;
  TDbmsDescribeInstalled& operator=(const TDbmsDescribeInstalled&) = delete;

private:
  TOCI8API& FApi;
};

class OraStoredProcOldServerTest : public OraStoredProcTest {
protected:
  std::string ServerRelease() const override { return "8.0.5.0.0"; }
};

// A server of version 8.0.5 is described through sys.dbms_describe, which
// the server answers into PL/SQL tables: the same parameters as the describe
// call gives the others, tables called alike, and the package's errors.
TEST_F(OraStoredProcOldServerTest, DbmsDescribeGivesTheSameParameters) {
  EXPECT_EQ(Conn->GetOracleVersion(), 8050);
  DescribeTheCases();
  CallWithTables();
  const std::pair<const char16_t*, int> Errors[] = {
      {u"sp_none", 6564}, {u"sp_pkg", 20000}, {u"sp_pkg.nothing", 20001}};
  auto Cmd = NewCommand();
  for (const auto& [Name, Code] : Errors) {
    SCOPED_TRACE(StringToUtf8(Name));
    try {
      Cmd->CreateProcCall(Name, true, false);
      ADD_FAILURE() << "described";
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), Code);
      EXPECT_NE(AnsiUpperCase(E.Message()).find(AnsiUpperCase(Name).substr(0, 6)), String::npos)
          << StringToUtf8(E.Message());
    }
  }
  Cmd->CreateProcCall(u"sp_f", true, false); // the command stays usable
  Assign(Cmd.get(), u"A", Variant(1));
  Cmd->Execute();
  EXPECT_EQ(Param(Cmd.get(), u"RESULT")->GetValue(), Variant(11.0));
}

// Object, collection and REF arguments: described with their types, bound
// as objects in and out, and read back through the object values; the
// same through sys.dbms_describe and the catalogue query.
class OraStoredProcObjectTest : public OraStoredProcTest {
protected:
  void SetUp() override {
    OraStoredProcTest::SetUp();
    for (const char16_t* Ddl : {
             u"CREATE TYPE sp_point AS OBJECT (x NUMBER, label VARCHAR2(20))",
             u"CREATE TYPE sp_nums AS VARRAY(5) OF NUMBER",
             u"CREATE TYPE sp_pts AS TABLE OF sp_point",
             u"CREATE TABLE sp_points OF sp_point",
             u"INSERT INTO sp_points VALUES (7, 'seven')",
             u"CREATE TABLE sp_log (id NUMBER, p sp_point, n sp_nums)",
             u"INSERT INTO sp_log VALUES (0, sp_point(7, 'seven'), NULL)",
             // The IN values of R and N go to the log; the OUT ones come
             // from a table and from constructors.
             u"CREATE OR REPLACE PROCEDURE sp_obj(P IN sp_point, Q OUT sp_point, R IN OUT "
             u"sp_point, N IN OUT sp_nums, T OUT scott.sp_pts, F OUT REF sp_point) IS BEGIN "
             u"INSERT INTO sp_log VALUES (1, R, N); Q := P; SELECT p INTO R FROM sp_log "
             u"WHERE id = 0; N := sp_nums(1, 2, 3); T := sp_pts(sp_point(1, 'a'), NULL); "
             u"SELECT REF(s) INTO F FROM sp_points s; END;",
         })
      NewCommand(Ddl)->Execute();
  }
  static TOraObject* Object(TOCICommand* Cmd, const char16_t* Name) {
    auto* O = dynamic_cast<TOraObject*>(Param(Cmd, Name)->GetObject());
    EXPECT_NE(O, nullptr) << StringToUtf8(Name);
    return O;
  }
  // The logged IN values of R and N, as an output object parameter of a
  // block each.
  TObjectPtr<TOCICommand> ReadLog() {
    auto Cmd = NewCommand(u"begin select p, n into :p, :n from sp_log where id = 1; end;");
    for (const auto& [Name, Type, DataType] :
         {std::tuple{u"p", u"SP_POINT", dtObject}, std::tuple{u"n", u"SP_NUMS", dtArray}}) {
      TOraParamDesc* P = Param(Cmd.get(), Name);
      P->SetDataType(DataType);
      P->SetParamType(pdOutput);
      TSharedRef<TDBObject> Value(Conn->CreateObject(DataType, nullptr));
      static_cast<TOraObject*>(Value.Get())->AllocObject(Type);
      P->SetObject(Value.Get());
    }
    Cmd->Execute();
    NewCommand(u"DELETE FROM sp_log WHERE id = 1")->Execute();
    return Cmd;
  }
  // Cmd was described: the values are given, the call runs, and every
  // value is read back.
  void CallAndCheck(TOCICommand* Cmd) {
    EXPECT_EQ(StringToUtf8(Cmd->SQL()), "begin\r  sp_obj(:P, :Q, :R, :N, :T, :F);\rend;");
    EXPECT_EQ(StringToUtf8(Object(Cmd, u"T")->OraType()->Name()), "SCOTT.SP_PTS");
    TOraObject* P = Object(Cmd, u"P");
    P->SetAttrAsFloat(u"X", 3);
    P->SetAttrAsString(u"LABEL", u"three");
    TOraObject* R = Object(Cmd, u"R");
    R->SetAttrAsFloat(u"X", 4);
    R->SetAttrIsNull(u"LABEL", true);
    auto* N = dynamic_cast<TOraArray*>(Object(Cmd, u"N"));
    ASSERT_NE(N, nullptr);
    N->SetItemAsFloat(1, 9); // element 0 stays null
    for (const char16_t* Name : {u"P", u"R", u"N"})
      Param(Cmd, Name)->SetIsBound(true);
    Cmd->Execute();
    TOraObject* Q = Object(Cmd, u"Q");
    EXPECT_FALSE(Q->GetIsNull());
    EXPECT_EQ(Q->GetAttrAsFloat(u"X"), 3);
    EXPECT_EQ(StringToUtf8(Q->GetAttrAsString(u"LABEL")), "three");
    EXPECT_EQ(R->GetAttrAsFloat(u"X"), 7);
    EXPECT_EQ(StringToUtf8(R->GetAttrAsString(u"LABEL")), "seven");
    EXPECT_EQ(N->GetSize(), 3);
    EXPECT_EQ(N->GetItemAsFloat(2), 3);
    auto* T = dynamic_cast<TOraNestTable*>(Object(Cmd, u"T"));
    ASSERT_NE(T, nullptr);
    ASSERT_EQ(T->GetSize(), 2);
    EXPECT_EQ(StringToUtf8(T->GetItemAsObject(0)->GetAttrAsString(u"LABEL")), "a");
    EXPECT_TRUE(T->GetItemIsNull(1));
    auto* F = dynamic_cast<TOraRef*>(Object(Cmd, u"F"));
    ASSERT_NE(F, nullptr);
    EXPECT_FALSE(F->RefIsNull());
    F->Pin();
    EXPECT_EQ(StringToUtf8(F->GetAttrAsString(u"LABEL")), "seven");
    // What went in: R with its null attribute, N with its null element.
    auto Log = ReadLog();
    TOraObject* LoggedR = Object(Log.get(), u"p");
    EXPECT_FALSE(LoggedR->GetIsNull());
    EXPECT_EQ(LoggedR->GetAttrAsFloat(u"X"), 4);
    EXPECT_TRUE(LoggedR->GetAttrIsNull(u"LABEL"));
    auto* LoggedN = static_cast<TOraArray*>(Object(Log.get(), u"n"));
    EXPECT_EQ(LoggedN->GetSize(), 2);
    EXPECT_TRUE(LoggedN->GetItemIsNull(0));
    EXPECT_EQ(LoggedN->GetItemAsFloat(1), 9);

    // A null object and an empty collection keep their states both ways.
    P->SetIsNull(true);
    R->SetIsNull(true);
    N->SetSize(0);
    Cmd->Execute();
    EXPECT_TRUE(Q->GetIsNull());
    EXPECT_TRUE(Param(Cmd, u"Q")->GetNull());
    Log = ReadLog();
    EXPECT_TRUE(Object(Log.get(), u"p")->GetIsNull());
    auto* Empty = static_cast<TOraArray*>(Object(Log.get(), u"n"));
    EXPECT_FALSE(Empty->GetIsNull());
    EXPECT_EQ(Empty->GetSize(), 0);
  }
};

TEST_F(OraStoredProcObjectTest, ObjectCollectionAndRefArgumentsGoInAndComeBack) {
  auto Cmd = NewCommand();
  Cmd->CreateProcCall(u"sp_obj", true, false);
  EXPECT_EQ(Shape(Cmd.get()), "P:1:34 Q:2:34 R:3:34 N:3:36 T:2:37 F:2:35");
  CallAndCheck(Cmd.get());
}

// A parameter of an object kind given no object value is refused by name.
TEST_F(OraStoredProcObjectTest, ObjectParameterWithoutValueIsRefused) {
  auto Cmd = NewCommand(u"begin :o := sp_point(1, 'x'); end;");
  TOraParamDesc* O = Param(Cmd.get(), u"o");
  O->SetDataType(dtObject);
  O->SetParamType(pdOutput);
  ExpectThrowsWithMessage<Exception>(
      [&] { Cmd->Execute(); },
      u"Parameter o of an object, REF or collection type has no object value");
}

class OraStoredProcObjectOldServerTest : public OraStoredProcObjectTest {
protected:
  std::string ServerRelease() const override { return "8.0.5.0.0"; }
};

// Through sys.dbms_describe the object kinds come by code and their types
// from the catalogue query: the same parameters and values. An owner name
// holding a quote goes into that query as a literal.
TEST_F(OraStoredProcObjectOldServerTest, ObjectArgumentsThroughDbmsDescribe) {
  const std::vector<TDbmsDescribeDouble::TRow> Rows = {
      {0, 1, 0, "P", 121, 0, 0}, {0, 2, 0, "Q", 121, 0, 1}, {0, 3, 0, "R", 121, 0, 2},
      {0, 4, 0, "N", 123, 0, 2}, {0, 5, 0, "T", 122, 0, 1}, {0, 6, 0, "F", 110, 0, 1}};
  auto Cmd = NewCommand();
  Cmd->CreateProcCall(u"sp_obj", true, false);
  EXPECT_EQ(Shape(Cmd.get()), "P:1:34 Q:2:34 R:3:34 N:3:36 T:2:37 F:2:35");
  CallAndCheck(Cmd.get());

  // The server knows no owner O'B (sys.dbms_describe fails on it): the
  // double answers, and the catalogue query gets the name as a literal.
  TDbmsDescribeDouble::Answers = {{"\"O'B\".sp_obj", Rows}};
  TDbmsDescribeInstalled Double(*Conn->GetOCISvcCtx()->OCI8());
  TDbmsDescribeDouble::Stmt = nullptr;
  auto Quoted = NewCommand();
  Quoted->CreateProcCall(u"\"O'B\".sp_obj", true, false);
  EXPECT_EQ(Shape(Quoted.get()), "P:1:34 Q:2:34 R:3:34 N:3:36 T:2:37 F:2:35");
  EXPECT_EQ(Param(Quoted.get(), u"P")->GetObject(), nullptr); // no such owner
}

// ---------------------------------------------------------------------------
// The OCI 7.3 call style on the fake client library: the describe by odessp
// and an index-by table argument bound in and out by obndra.

class OraStoredProcClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Fake = new TFakeClientLibrary();
    Fake->Control<void (*)(int, int)>("FakeOciSetVersion")(19, 3);
    Home = OracleHomes->AddHome(u"fakesp", Fake->HomeDir());
  }
  static void TearDownTestSuite() {
    Home->Release();
    delete Fake;
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  static inline TOracleHome* Home = nullptr;
};

TEST_F(OraStoredProcClientTest, OCI73DescribesByOdesspAndBindsIndexByTables) {
  auto C = MakeObject<TOCIConnection>();
  C->SetProp(prHomeName, Variant(String(u"fakesp")));
  C->SetProp(prUseOCI7, Variant(true));
  C->SetUsername(u"scott");
  C->SetPassword(u"tiger");
  C->SetServer(u"orcl");
  C->Connect(u"");
  C->GetServerVersion();
  ASSERT_EQ(C->OCICallStyle(), OCI73);
  Fake->Control<void (*)()>("FakeOciClearArguments")();
  auto Add = Fake->Control<void (*)(uint16_t, uint16_t, uint16_t, const char*, uint16_t, uint8_t,
                                    uint8_t, uint32_t, int16_t, int16_t)>("FakeOciAddArgument");
  // Overload 1: a NUMBER result, ID IN NUMBER(10), NAMES IN OUT a table of
  // VARCHAR2(20) (its element on level 1), NOTE IN with a default; the
  // argument of overload 2 is left out.
  Add(1, 0, 0, "", 2, 0, 1, 22, 0, 0);
  Add(1, 1, 0, "ID", 2, 0, 0, 22, 10, 0);
  Add(1, 2, 0, "NAMES", 251, 0, 2, 0, 0, 0);
  Add(1, 2, 1, "", 1, 0, 2, 20, 0, 0);
  Add(1, 3, 0, "NOTE", 1, 1, 0, 30, 0, 0);
  Add(2, 1, 0, "OTHER", 1, 0, 0, 10, 0, 0);

  auto Cmd = MakeObject<TOCICommand>();
  Cmd->SetConnection(C.get());
  Cmd->SetProp(prAutoCommit, Variant(false));
  Fake->Reset(0);
  Cmd->CreateProcCall(u"sp_pkg.put", /*NeedDescribe=*/true, /*IsQuery=*/false);
  EXPECT_EQ(Fake->Log(), std::vector<std::string>{"odessp(sp_pkg.put,150)"});
  EXPECT_EQ(ParamShape(Cmd.get()),
            "RESULT:4:" + std::to_string(dtFloat) + " ID:1:" + std::to_string(dtFloat) +
                " NAMES:3:" + std::to_string(dtAStr) + " NOTE:1:" + std::to_string(dtAStr) + "=");
  auto Param = [&](const char16_t* Name) {
    return static_cast<TOraParamDesc*>(Cmd->Params()->FindParam(Name));
  };
  TOraParamDesc* Names = Param(u"NAMES");
  ASSERT_TRUE(Names->GetTable());
  EXPECT_EQ(Names->GetSize(), 20);

  // Three elements go in, three others come back.
  Names->SetArraySize(3);
  for (int I = 0; I < 3; ++I)
    Names->SetItemAsString(I, std::vector<String>{u"ann", u"bob", u"cy"}[I]);
  Param(u"ID")->SetValue(Variant(7));
  Param(u"ID")->SetIsBound(true);
  const String Text = Cmd->CreateProcCall(u"sp_pkg.put", /*NeedDescribe=*/false, false);
  EXPECT_EQ(StringToUtf8(Text), "begin\r  :RESULT := sp_pkg.put(:ID, :NAMES);\rend;");
  Fake->Control<void (*)(const char*)>("FakeOciSetTableOut")("x,yy,zzz");
  Fake->Reset(0);
  Cmd->Execute();
  std::vector<std::string> Binds;
  for (const std::string& Call : Fake->Log())
    if (Call.rfind("obndra(:NAMES,", 0) == 0)
      Binds.push_back(Call);
  ASSERT_EQ(Binds.size(), 1u);
  EXPECT_NE(Binds[0].find(",3,3,ann,bob,cy)"), std::string::npos) << Binds[0];
  EXPECT_EQ(*Names->ActualLengthPtr(), 3u);
  std::vector<std::string> Out;
  for (int I = 0; I < 3; ++I)
    Out.push_back(StringToUtf8(Names->GetItemAsString(I)));
  EXPECT_EQ(Out, (std::vector<std::string>{"x", "yy", "zzz"}));
  C->Disconnect();
}

} // namespace
} // namespace renovo
