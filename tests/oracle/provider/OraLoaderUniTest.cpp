// The Oracle loader against the test server in Direct mode: the array
// INSERT of 100 rows per execution, the row and column rules, nulls, the
// session's decimal character for numbers put into text, the error handler,
// and the refusal of the direct-path API in Direct mode.
#include "oracle/provider/OraLoaderUni.h"

#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Dates.h"
#include "rtl/FormatSettings.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

class OraLoaderUniTest : public ::testing::Test {
protected:
  void SetUp() override { Main = Session.Connect(); }

  void Run(const String& SQL) {
    TCRCommand* Cmd = Main->GetCommand();
    auto Back = ScopeFinally([&] { Main->ReleaseCommand(Cmd); });
    Cmd->SetSQL(SQL);
    Cmd->Execute();
  }
  // The text value of a one-value query.
  std::string Query(const String& Select) {
    TCRCommand* Cmd = Main->GetCommand();
    auto Back = ScopeFinally([&] { Main->ReleaseCommand(Cmd); });
    Cmd->SetSQL(u"begin " + Select + u"; end;");
    TParamDesc* P = Cmd->Params()->GetItems(0);
    P->SetDataType(dtAStr);
    P->SetParamType(pdOutput);
    P->SetSize(200);
    Cmd->Execute();
    return StringToUtf8(VarToStr(P->GetValue()));
  }
  TObjectPtr<TOCILoader> NewLoader(const String& Table) {
    TObjectPtr<TOCILoader> L(new TOCILoader());
    L->SetConnection(Main.get());
    L->SetTableName(Table);
    L->SetProp(prDirectPath, Variant(false));
    L->CreateColumns();
    return L;
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Main;
};

TEST_F(OraLoaderUniTest, RowsGoInArraysOf100AndReadBackEqual) {
  Run(u"CREATE TABLE T (A NUMBER(9), B VARCHAR2(30), C NUMBER(10,2), D DATE, E FLOAT)");
  auto L = NewLoader(u"T");
  L->Prepare();
  ASSERT_NE(L->DML(), nullptr);
  EXPECT_EQ(L->DML()->SQL(), u"INSERT INTO T(A, B, C, D, E) VALUES (:A, :B, :C, :D, :E)");
  const int Rows = 2500;
  const TDateTime Base = EncodeDate(2020, 1, 1);
  for (int R = 1; R <= Rows; ++R) {
    L->PutColumnData(0, R, Variant(R));
    L->PutColumnData(1, R, Variant(u"row" + IntToStr(R)));
    L->PutColumnData(2, R, Variant(R / 4.0));
    L->PutColumnData(3, R, Variant::FromDate(Base + R));
    L->PutColumnData(4, R, Variant(R + 0.5));
    // The 101st row loads the first 100 before it is stored.
    EXPECT_EQ(L->LoadedRows(), (R - 1) / 100 * 100);
  }
  L->DoLoad();
  L->Finish();
  EXPECT_EQ(L->LoadedRows(), Rows);
  EXPECT_EQ(Query(u"SELECT TO_CHAR(COUNT(*)) INTO :V FROM T WHERE B = 'row' || A AND C = A / 4 "
                  u"AND E = A + 0.5 AND D = TO_DATE('2020-01-01', 'YYYY-MM-DD') + A"),
            std::to_string(Rows));
}

TEST_F(OraLoaderUniTest, RowAndColumnRulesAndNulls) {
  Run(u"CREATE TABLE T (A NUMBER(9), B VARCHAR2(30), C DATE, D FLOAT)");
  auto L = NewLoader(u"T");
  L->Prepare();
  L->PutColumnData(0, 1, Variant(1));
  const struct {
    int Col, Row;
    const char* Text;
  } Bad[] = {{0, 3, "Invalid row number"},
             {0, 0, "Invalid row number"},
             {4, 1, "Invalid column number"},
             {-1, 1, "Invalid column number"}};
  for (const auto& B : Bad) {
    SCOPED_TRACE(B.Text);
    try {
      L->PutColumnData(B.Col, B.Row, Variant(1));
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(StringToUtf8(E.Message()), B.Text);
    }
  }
  // A null of every column kind is a null entry.
  for (int Col = 0; Col < 4; ++Col)
    L->PutColumnData(Col, 2, Null());
  L->DoLoad();
  L->Finish();
  EXPECT_EQ(Query(u"SELECT TO_CHAR(COUNT(*)) INTO :V FROM T WHERE A IS NULL AND B IS NULL AND "
                  u"C IS NULL AND D IS NULL"),
            "1");
}

// A float put into a text column takes the session's decimal character; the
// process's settings stay as they were.
TEST_F(OraLoaderUniTest, NumbersIntoTextUseTheSessionsDecimalCharacter) {
  Run(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
  Main->SetProp(prNumericCharacters, Variant(String(u",.")));
  Run(u"CREATE TABLE T (B VARCHAR2(30))");
  const Char Before = FormatSettings.DecimalSeparator;
  ASSERT_EQ(Before, u'.');
  auto L = NewLoader(u"T");
  L->Prepare();
  L->PutColumnData(0, 1, Variant(2.5));
  L->PutColumnData(0, 2, Variant(7));
  L->DoLoad();
  L->Finish();
  EXPECT_EQ(FormatSettings.DecimalSeparator, Before);
  EXPECT_EQ(Query(u"SELECT MIN(B) || '|' || MAX(B) INTO :V FROM T"), "2,5|7");
}

TEST_F(OraLoaderUniTest, TheErrorHandlerIgnoresOrAborts) {
  Run(u"CREATE TABLE T (A NUMBER(9) PRIMARY KEY)");
  for (const _TDPErrorAction Action : {_dpIgnore, _dpAbort}) {
    SCOPED_TRACE(static_cast<int>(Action));
    Run(u"DELETE FROM T");
    auto L = NewLoader(u"T");
    std::vector<int> Failed;
    L->SetOnError([&](const Exception&, TCRLoaderColumn*, _TDPErrorAction& A, int Row) {
      Failed.push_back(Row);
      A = Action;
    });
    L->Prepare();
    for (int R = 1; R <= 5; ++R)
      L->PutColumnData(0, R, Variant(R == 3 ? 1 : R)); // row 3 repeats row 1's key
    if (Action == _dpIgnore) {
      L->DoLoad();
      EXPECT_EQ(Query(u"SELECT TO_CHAR(COUNT(*)) INTO :V FROM T"), "4");
    } else {
      try {
        L->DoLoad();
        ADD_FAILURE() << "no abort";
      } catch (const EAbort& E) {
        EXPECT_TRUE(E.Message().empty());
      }
    }
    EXPECT_EQ(Failed, std::vector<int>{3});
    L->Finish();
  }
}

TEST_F(OraLoaderUniTest, DirectModeRefusesTheDirectPath) {
  Run(u"CREATE TABLE T (A NUMBER(9))");
  TObjectPtr<TOCILoader> L(static_cast<TOCILoader*>(Main->GetLoaderClass()->Create()));
  L->SetConnection(Main.get());
  L->SetTableName(u"T");
  L->CreateColumns();
  EXPECT_TRUE(L->DirectPath());
  try {
    L->Prepare();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& E) {
    EXPECT_EQ(E.Message(), u"Direct path loading is not supported in Direct mode");
  }
}

} // namespace
} // namespace renovo
