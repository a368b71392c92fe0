// Tests of the Oracle record set's extended field information against the
// test server in Direct mode: the tables of the select list's columns
// through synonyms and database links, what "*" stands for with its
// defaults, views, quoted names holding a quote, a cycle of synonyms, and a
// closed or lost connection.
#include "access/Uni.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraCallTrace.h"
#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

const char16_t* const FieldsSchema[] = {
    u"CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14), "
    u"loc VARCHAR2(13) DEFAULT 'NY')",
    u"CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), sal NUMBER(7, 2) "
    u"DEFAULT 0, deptno NUMBER(2))",
    u"CREATE VIEW emp_v AS SELECT empno, ename FROM emp",
    u"CREATE PUBLIC SYNONYM pdept FOR scott.dept",
    u"CREATE TABLE \"O'T\" (a NUMBER DEFAULT 7)",
    u"CREATE DATABASE LINK l1 CONNECT TO scott IDENTIFIED BY tiger USING 'one'",
    u"CREATE PUBLIC DATABASE LINK l2 USING 'two'",
    // A cycle of three synonyms.
    u"CREATE SYNONYM s1 FOR s2",
    u"CREATE SYNONYM s2 FOR s3",
    u"CREATE SYNONYM s3 FOR s1",
};

class OraFieldsInfoUniTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = Session.Connect();
    for (const char16_t* SQL : FieldsSchema) {
      TObjectPtr<TOCICommand> Cmd(new TOCICommand());
      Cmd->SetConnection(Conn.get());
      Cmd->SetSQL(SQL);
      Cmd->Execute();
    }
    // Asked once per session: not counted among a request's statements.
    Conn->GetCachedSchema();
    Conn->GetCachedUser();
  }
  // An open record set of SQL asking for field origins and extended field
  // information, and for defaults when asked.
  TObjectPtr<TOCIRecordSet> Open(const String& SQL, bool Defaults) {
    TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
    Rs->SetConnection(Conn.get());
    Rs->SetProp(prExtendedFieldsInfo, Variant(true));
    Rs->SetProp(prFieldOrigins, Variant(1));
    Rs->SetProp(prDefaultValues, Variant(Defaults));
    Rs->SetSQL(SQL);
    Rs->Open();
    return Rs;
  }
  // Each field as NAME:TABLE:DEFAULT (TABLE "-" for none) after the
  // request, and the dictionary statements it prepared.
  std::vector<std::string> Describe(TOCIRecordSet& Rs, int& Statements) {
    // The tables of the text, as the data set's service parses them.
    Rs.GetCommand()->SQLInfo()->ParseTablesInfo(Rs.GetCommand()->SQL(), Rs.TablesInfo());
    TOCICallTrace Trace(*Conn->GetOCISvcCtx()->OCI8(), {"OCIStmtPrepare3"});
    Rs.InitExtFieldsInfo();
    Statements = static_cast<int>(Trace.Take().size());
    std::vector<std::string> Result;
    for (int I = 0; I < Rs.Fields()->Count(); ++I) {
      auto* Field = static_cast<TCRFieldDesc*>(Rs.Fields()->Items(I));
      Result.push_back(StringToUtf8(Field->ActualName()) + ":" +
                       (Field->TableInfo() ? StringToUtf8(Field->TableInfo()->TableName()) : "-") +
                       ":" + StringToUtf8(Field->DefaultExpr()));
    }
    return Result;
  }

  TOraDirectSession Session;
  TObjectPtr<TOCIConnection> Conn;
};

TEST_F(OraFieldsInfoUniTest, FindsEachColumnsTable) {
  const struct {
    const char16_t* SQL;
    bool Defaults;
    std::vector<std::string> Fields;
    int Statements;
  } Cases[] = {
      // The synonym is left unresolved by the first column query, redirected
      // by the synonym query and described by the second column query.
      {u"SELECT ename, dname FROM emp, pdept WHERE emp.deptno = pdept.deptno",
       false,
       {"ENAME:EMP:", "DNAME:PDEPT:"},
       3},
      // The link query, then one column query per link.
      {u"SELECT ename, dname FROM emp@l1 e, dept@l2 d WHERE e.deptno = d.deptno",
       false,
       {"ENAME:EMP@L1:", "DNAME:DEPT@L2:"},
       3},
      // One entry per column, in column order, each with its default.
      {u"SELECT * FROM dept", true, {"DEPTNO:DEPT:", "DNAME:DEPT:", "LOC:DEPT:'NY'"}, 1},
      {u"SELECT e.*, dname FROM emp e, dept WHERE e.deptno = dept.deptno",
       true,
       {"EMPNO:EMP:", "ENAME:EMP:", "SAL:EMP:0", "DEPTNO:EMP:", "DNAME:DEPT:"},
       1},
      {u"SELECT empno, ename FROM emp_v", false, {"EMPNO:EMP_V:", "ENAME:EMP_V:"}, 1},
      // The quote of the name is doubled in the dictionary query.
      {u"SELECT a FROM \"O'T\"", true, {"A:\"O'T\":7"}, 1},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.SQL));
    auto Rs = Open(Case.SQL, Case.Defaults);
    int Statements = 0;
    EXPECT_EQ(Describe(*Rs, Statements), Case.Fields);
    EXPECT_EQ(Statements, Case.Statements);
  }
}

// The table entries of a statement over S1, as the access layer hands them
// over, with one unqualified column.
void CycleRequest(TSQLObjectsInfo& Tables, TCRColumnsInfo& Columns) {
  Tables.resize(1);
  Tables[0].Name = u"S1";
  auto* Column = new TCRColumnInfo();
  Column->Name = Column->Alias = u"ENAME";
  Columns.Add(static_cast<TObject*>(Column));
}

// The cycle ends after each synonym was followed once, its column left
// undescribed.
TEST_F(OraFieldsInfoUniTest, EndsACycleOfSynonyms) {
  auto Rs = Open(u"SELECT ename FROM emp", false);
  Rs->InitExtFieldsInfo(); // the updating table: entry 0
  TSQLObjectsInfo Tables;
  TCRColumnsInfo Columns;
  CycleRequest(Tables, Columns);
  TOCICallTrace Trace(*Conn->GetOCISvcCtx()->OCI8(), {"OCIStmtPrepare3"});
  Rs->RequestFieldsInfo(Tables, &Columns);
  // S1, S2 and S3: a column query and a synonym query each.
  EXPECT_EQ(Trace.Take().size(), 6u);
  EXPECT_FALSE(Columns.GetItem(0)->Described);
  EXPECT_EQ(Columns.GetItem(0)->TableIndex, -1);
}

// A closed or a lost connection raises the connection's error out of the
// request (the auxiliary record set goes with it), and a working one
// answers again.
TEST_F(OraFieldsInfoUniTest, ReportsAClosedOrLostConnection) {
  auto Rs = Open(u"SELECT ename FROM emp", false);
  Rs->InitExtFieldsInfo();
  auto Request = [&] {
    TSQLObjectsInfo Tables(1);
    Tables[0].Name = u"EMP";
    TCRColumnsInfo Columns;
    auto* Column = new TCRColumnInfo();
    Column->Name = Column->Alias = u"ENAME";
    Columns.Add(static_cast<TObject*>(Column));
    Rs->RequestFieldsInfo(Tables, &Columns);
    return Columns.GetItem(0)->TableIndex;
  };
  Conn->Disconnect();
  try {
    Request();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(StringToUtf8(E.Message()).find("connection is closed"), std::string::npos)
        << StringToUtf8(E.Message());
  }
  Conn->Connect(u"");
  EXPECT_EQ(Request(), 0);
  Session.StopServer();
  try {
    Request();
    ADD_FAILURE() << "no error";
  } catch (const EOraError& E) {
    EXPECT_TRUE(E.IsFatalError()) << StringToUtf8(E.Message());
  }
}

// The universal query over the Oracle provider: field origins and default
// values come from the dictionary when the data set asks for them.
TEST_F(OraFieldsInfoUniTest, GivesTheUniversalQueryOriginsAndDefaults) {
  auto Uni = Session.ConnectUniversal();
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Uni.get());
  Query->Options()->SetFieldOrigins(foTableAndField);
  Query->Options()->SetDefaultValues(true);
  Query->SetSQLText(u"SELECT ename, dname, loc FROM emp, pdept WHERE emp.deptno = pdept.deptno");
  Query->Open();
  std::vector<std::string> Got;
  for (int I = 0; I < Query->Fields()->Count(); ++I) {
    TField* F = Query->Fields()->Fields(I);
    Got.push_back(StringToUtf8(F->Origin()) + ":" + StringToUtf8(F->DefaultExpression()));
  }
  EXPECT_EQ(Got, std::vector<std::string>({"EMP.ENAME:", "PDEPT.DNAME:", "PDEPT.LOC:'NY'"}));
}

} // namespace
} // namespace renovo
