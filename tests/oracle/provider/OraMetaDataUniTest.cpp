// Tests of the Oracle metadata against the test server in Direct mode: the
// text each kind builds from its restrictions, and its rows over a fixture
// schema of tables with every constraint kind, a view, synonyms, a
// sequence, stand-alone programs, a package with overloads, an object type
// and indexes.
#include "oracle/provider/OraMetaDataUni.h"

#include "access/UniMetaData.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectFixture.h"

namespace renovo {
namespace {

// The fixture schema of scott.
const char16_t* const MetaDataSchema[] = {
    u"CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14) NOT NULL UNIQUE, "
    u"loc VARCHAR2(13) DEFAULT 'NY')",
    u"CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10) NOT NULL, "
    u"sal NUMBER(7, 2) DEFAULT 0, deptno NUMBER(2) REFERENCES dept (deptno))",
    u"CREATE INDEX emp_ename ON emp (ename)",
    u"CREATE VIEW emp_v AS SELECT empno, ename FROM emp",
    u"CREATE SYNONYM emps FOR emp",
    u"CREATE PUBLIC SYNONYM pdept FOR scott.dept",
    u"CREATE SEQUENCE emp_seq",
    u"CREATE PROCEDURE raise_sal (p_empno IN NUMBER, p_pct IN NUMBER) IS BEGIN NULL; END;",
    u"CREATE FUNCTION emp_count RETURN NUMBER IS BEGIN RETURN 0; END;",
    u"CREATE PACKAGE pay AS PROCEDURE bonus (p_empno NUMBER); PROCEDURE bonus (p_name "
    u"VARCHAR2); FUNCTION total RETURN NUMBER; END;",
    u"CREATE PACKAGE BODY pay AS PROCEDURE bonus (p_empno NUMBER) IS BEGIN NULL; END; "
    u"PROCEDURE bonus (p_name VARCHAR2) IS BEGIN NULL; END; FUNCTION total RETURN NUMBER IS "
    u"BEGIN RETURN 0; END; END;",
    u"CREATE TYPE addr_t AS OBJECT (street VARCHAR2(30), city VARCHAR2(20))",
};

class OraMetaDataUniTest : public OraDirectFixture {
protected:
  void SetUp() override {
    OraDirectFixture::SetUp();
    for (const char16_t* SQL : MetaDataSchema)
      Run(SQL);
  }
  // The kind's rows, restricted by "NAME=value" lines, each row its
  // values as text joined with "|" (null as empty).
  std::vector<std::string> Rows(const String& Kind, const std::vector<const char16_t*>& Lines,
                                const std::vector<int>& Columns = {}) {
    TStringList Restrictions;
    for (const char16_t* Line : Lines)
      Restrictions.Add(Line);
    TData* Data = Meta->GetMetaData(Conn.get(), nullptr, &Restrictions, Kind);
    std::vector<std::string> Result;
    void* Rec = nullptr;
    Data->AllocRecBuf(Rec);
    auto Free = ScopeExit([&] { Data->FreeRecBuf(Rec); });
    Data->SetToBegin();
    for (;;) {
      Data->GetNextRecord(Rec);
      if (Data->Eof())
        break;
      std::string Row;
      std::vector<int> Wanted = Columns;
      if (Wanted.empty())
        for (int I = 0; I < Data->Fields()->Count(); ++I)
          Wanted.push_back(I);
      for (int I : Wanted) {
        Variant V;
        Data->GetFieldAsVariant(Data->Fields()->Items(I), Rec, V);
        if (!Row.empty() || I != Wanted.front())
          Row += "|";
        Row += VarIsNull(V) ? std::string() : StringToUtf8(VarToStr(V));
      }
      Result.push_back(Row);
    }
    return Result;
  }
  String LastSQL() { return Meta->RecordSet()->GetCommand()->SQL(); }

  TObjectPtr<TOCIMetaData> Meta = MakeObject<TOCIMetaData>();
};

TEST_F(OraMetaDataUniTest, ListsKindsAndRestrictions) {
  TStringList Kinds;
  Meta->GetMetaDataKindsList(&Kinds);
  EXPECT_EQ(StringToUtf8(Kinds.CommaText()),
            "Columns,ConstraintColumns,Constraints,DataTypes,IndexColumns,Indexes,MetaDataKinds,"
            "Packages,ProcedureParameters,Procedures,Restrictions,Sequences,Synonyms,Tables,"
            "UserDefinedTypes,Users");
  const struct {
    const char16_t* Kind;
    const char* Names;
  } Cases[] = {
      {u"Procedures",
       "PROCEDURE_CATALOG,PROCEDURE_SCHEMA,PROCEDURE_PACKAGE,PROCEDURE_NAME,PROCEDURE_TYPE"},
      {u"packages", "PACKAGE_CATALOG,PACKAGE_SCHEMA,PACKAGE_NAME,CURRENT_SCHEMA"},
      {u"synonyms", "SYNONYM_CATALOG,SYNONYM_SCHEMA,SYNONYM_NAME"},
      {u"tables", "TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,TABLE_TYPE"},
      {u"datatypes", ""},
  };
  for (const auto& Case : Cases) {
    TStringList Names;
    Names.Add(u"stale");
    Meta->GetRestrictionsList(&Names, Case.Kind);
    EXPECT_EQ(StringToUtf8(Names.CommaText()), Case.Names) << StringToUtf8(Case.Kind);
  }
}

// Each kind's text against the templates, and its rows against the fixture.
TEST_F(OraMetaDataUniTest, BuildsEachKindsQueryAndReturnsItsRows) {
  const std::string Decode = "DECODE(%s, 'SCOTT', 0, 'PUBLIC', 1, 2), ";
  auto Dec = [&](const std::string& Column) {
    std::string D = Decode;
    D.replace(D.find("%s"), 2, Column);
    return D;
  };
  const std::string Procs1 =
      "SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME PROCEDURE_NAME, "
      "OBJECT_TYPE PROCEDURE_TYPE, '' PROCEDURE_PACKAGE, CREATED, LAST_DDL_TIME, STATUS, NULL "
      "OVERLOAD FROM SYS.ALL_OBJECTS WHERE ";
  const std::string Procs2 =
      "SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME PROCEDURE_NAME, "
      "DECODE(POSITION, 0, 'FUNCTION', 'PROCEDURE') PROCEDURE_TYPE, PACKAGE_NAME "
      "PROCEDURE_PACKAGE, TO_DATE(NULL) CREATED, TO_DATE(NULL) LAST_DDL_TIME, '' STATUS, OVERLOAD "
      "FROM ( SELECT OWNER, PACKAGE_NAME, OBJECT_NAME, OVERLOAD, MIN(POSITION) POSITION FROM "
      "SYS.ALL_ARGUMENTS WHERE ";
  const struct {
    const char16_t* Kind;
    std::vector<const char16_t*> Restrictions;
    std::string SQL;
    std::vector<int> Columns;
    std::vector<std::string> Rows;
  } Cases[] = {
      // No restriction: no owner condition, all three types, the decode first.
      {u"Tables",
       {},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, OBJECT_NAME TABLE_NAME, OBJECT_TYPE "
       "TABLE_TYPE, CREATED, LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE  OBJECT_TYPE IN ('TABLE', "
       "'VIEW', 'SYNONYM') ORDER BY " +
           Dec("TABLE_SCHEMA") + "OWNER, OBJECT_NAME ",
       {1, 2, 3},
       {"SCOTT|DEPT|TABLE", "SCOTT|EMP|TABLE", "SCOTT|EMPS|SYNONYM", "SCOTT|EMP_V|VIEW",
        "PUBLIC|PDEPT|SYNONYM"}},
      // SCOPE local in any letter case: the current schema, no decode.
      {u"tables",
       {u"SCOPE=lOcAl", u"TABLE_SCHEMA=OTHER", u"TABLE_TYPE=view, table"},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, OBJECT_NAME TABLE_NAME, OBJECT_TYPE "
       "TABLE_TYPE, CREATED, LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE OWNER = 'SCOTT' AND  "
       "OBJECT_TYPE IN ('TABLE', 'VIEW') ORDER BY OWNER, OBJECT_NAME ",
       {2, 3},
       {"DEPT|TABLE", "EMP|TABLE", "EMP_V|VIEW"}},
      // A quote in a value is doubled inside the literal.
      {u"tables",
       {u"TABLE_NAME=O'T", u"TABLE_TYPE=nothing"},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, OBJECT_NAME TABLE_NAME, OBJECT_TYPE "
       "TABLE_TYPE, CREATED, LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE OBJECT_NAME = 'O''T' AND  "
       "OBJECT_TYPE IN ('') ORDER BY " +
           Dec("TABLE_SCHEMA") + "OWNER, OBJECT_NAME ",
       {},
       {}},
      {u"columns",
       {u"TABLE_NAME=dept"},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_ID POSITION, "
       "DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, DECODE(NULLABLE, 'Y', 1, 0) NULLABLE, "
       "DATA_TYPE_MOD, DATA_TYPE_OWNER FROM SYS.ALL_TAB_COLUMNS WHERE TABLE_NAME = 'DEPT' ORDER "
       "BY " +
           Dec("TABLE_SCHEMA") + "OWNER, TABLE_NAME, COLUMN_ID  ",
       {3, 4, 5, 9},
       {"DEPTNO|1|NUMBER|0", "DNAME|2|VARCHAR2|0", "LOC|3|VARCHAR2|1"}},
      // Two double quotes: the stand-alone programs only.
      {u"procedures",
       {u"PROCEDURE_PACKAGE=\"\""},
       "SELECT * FROM ( " + Procs1 + " OBJECT_TYPE IN ('PROCEDURE', 'FUNCTION') \r) ORDER BY \r" +
           Dec("PROCEDURE_SCHEMA") + "PROCEDURE_SCHEMA, PROCEDURE_PACKAGE, PROCEDURE_NAME",
       {2, 3, 4},
       {"EMP_COUNT|FUNCTION|", "RAISE_SAL|PROCEDURE|"}},
      // A package: its members, a function by its position-0 argument.
      {u"procedures",
       {u"PROCEDURE_PACKAGE=pay", u"PROCEDURE_SCHEMA=SCOTT"},
       "SELECT * FROM ( " + Procs2 +
           "OWNER = 'SCOTT' AND PACKAGE_NAME = 'PAY' AND  DATA_LEVEL = 0 GROUP BY OWNER, "
           "PACKAGE_NAME, OBJECT_NAME, OVERLOAD ) \r) ORDER BY \rPROCEDURE_SCHEMA, "
           "PROCEDURE_PACKAGE, PROCEDURE_NAME",
       {2, 3, 4, 8},
       {"BONUS|PROCEDURE|PAY|1", "BONUS|PROCEDURE|PAY|2", "TOTAL|FUNCTION|PAY|"}},
      {u"procedures",
       {u"PROCEDURE_TYPE=function"},
       "SELECT * FROM ( " + Procs1 + " OBJECT_TYPE IN ('FUNCTION') \rUNION ALL\r" + Procs2 +
           "PACKAGE_NAME is not NULL AND  DATA_LEVEL = 0 GROUP BY OWNER, PACKAGE_NAME, "
           "OBJECT_NAME, OVERLOAD ) WHERE POSITION = 0\r) ORDER BY \r" +
           Dec("PROCEDURE_SCHEMA") + "PROCEDURE_SCHEMA, PROCEDURE_PACKAGE, PROCEDURE_NAME",
       {2, 3, 4},
       // Oracle sorts nulls last.
       {"TOTAL|FUNCTION|PAY", "EMP_COUNT|FUNCTION|"}},
      // No package restriction: the stand-alone programs' arguments.
      {u"procedureparameters",
       {},
       "SELECT '' PROCEDURE_CATALOG, OWNER PROCEDURE_SCHEMA, OBJECT_NAME PROCEDURE_NAME, "
       "ARGUMENT_NAME PARAMETER_NAME, POSITION, IN_OUT DIRECTION, DATA_TYPE, DATA_LENGTH, "
       "DATA_PRECISION, DATA_SCALE, TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, TYPE_LINK FROM "
       "SYS.ALL_ARGUMENTS WHERE PACKAGE_NAME IS NULL AND DATA_LEVEL = 0 AND (ARGUMENT_NAME IS "
       "NOT NULL OR POSITION = 0) ORDER BY " +
           Dec("PROCEDURE_SCHEMA") + "OWNER, OBJECT_NAME, OVERLOAD, POSITION",
       {2, 3, 4, 5},
       {"EMP_COUNT||0|OUT", "RAISE_SAL|P_EMPNO|1|IN", "RAISE_SAL|P_PCT|2|IN"}},
      {u"indexes",
       {u"TABLE_NAME=EMP"},
       "SELECT '' TABLE_CATALOG,        TABLE_OWNER TABLE_SCHEMA,        TABLE_NAME,        '' "
       "INDEX_CATALOG,        OWNER INDEX_SCHEMA,        INDEX_NAME,        DECODE(UNIQUENESS, "
       "'UNIQUE', 1, 0) \"UNIQUE\",        INDEX_TYPE,        TO_DATE(NULL) CREATED,        "
       "TO_DATE(NULL) LAST_DDL_TIME,        STATUS FROM SYS.ALL_INDEXES WHERE TABLE_NAME = 'EMP' "
       "ORDER BY " +
           Dec("INDEX_SCHEMA") +
           "OWNER,           TABLE_OWNER,          TABLE_NAME,          INDEX_NAME",
       {2, 5, 6},
       {"EMP|EMP_ENAME|0", "EMP|EMP_PK|1"}},
      // UNIQUE 1 on a server from version 9: the three-view join,
      // primary-key indexes first.
      {u"indexcolumns",
       {u"UNIQUE=1"},
       "SELECT '' TABLE_CATALOG, IC.TABLE_OWNER TABLE_SCHEMA, IC.TABLE_NAME, '' INDEX_CATALOG, "
       "IC.INDEX_OWNER INDEX_SCHEMA, IC.INDEX_NAME, IC.COLUMN_NAME, IC.COLUMN_POSITION, "
       "DECODE(IC.DESCEND, 'ASC', 0, 1) DESCENDING FROM SYS.ALL_IND_COLUMNS IC, SYS.ALL_INDEXES "
       "I, SYS.ALL_CONSTRAINTS C WHERE I.UNIQUENESS = 'UNIQUE' AND        I.OWNER = "
       "IC.INDEX_OWNER AND I.INDEX_NAME = IC.INDEX_NAME AND       C.TABLE_NAME (+) = "
       "IC.TABLE_NAME AND C.INDEX_NAME (+) = IC.INDEX_NAME AND C.OWNER (+)= IC.TABLE_OWNER ORDER "
       "BY " +
           Dec("IC.INDEX_OWNER") +
           "DECODE(C.CONSTRAINT_TYPE, 'P', 1, 'U', 2, 3), IC.INDEX_OWNER, IC.TABLE_OWNER, "
           "IC.TABLE_NAME, IC.INDEX_NAME, IC.COLUMN_POSITION ",
       {2, 5, 6, 8},
       {"DEPT|DEPT_PK|DEPTNO|0", "EMP|EMP_PK|EMPNO|0", "DEPT|DEPT_UK1|DNAME|0"}},
      // UNKNOWN alone: none of the four known kinds.
      {u"constraints",
       {u"CONSTRAINT_TYPE=unknown"},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
       "DECODE(CONSTRAINT_TYPE, 'C', 'CHECK', 'P', 'PRIMARY KEY', 'U', 'UNIQUE', 'R', 'FOREIGN "
       "KEY', 'UNKNOWN') CONSTRAINT_TYPE, '' INDEX_CATALOG, INDEX_OWNER INDEX_SCHEMA, INDEX_NAME, "
       "R_OWNER REFERRED_TABLE_OWNER, R_CONSTRAINT_NAME REFERRED_CONSTRAINT_NAME, DECODE(STATUS, "
       "'ENABLED', 1, 0) ENABLED FROM SYS.ALL_CONSTRAINTS WHERE NOT CONSTRAINT_TYPE IN ('C', "
       "'P', 'U', 'R') ORDER BY " +
           Dec("OWNER") + "OWNER, TABLE_NAME, CONSTRAINT_NAME ",
       {},
       {}},
      {u"constraints",
       {u"CONSTRAINT_TYPE=Foreign Key, unknown, check, primary key"},
       "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
       "DECODE(CONSTRAINT_TYPE, 'C', 'CHECK', 'P', 'PRIMARY KEY', 'U', 'UNIQUE', 'R', 'FOREIGN "
       "KEY', 'UNKNOWN') CONSTRAINT_TYPE, '' INDEX_CATALOG, INDEX_OWNER INDEX_SCHEMA, INDEX_NAME, "
       "R_OWNER REFERRED_TABLE_OWNER, R_CONSTRAINT_NAME REFERRED_CONSTRAINT_NAME, DECODE(STATUS, "
       "'ENABLED', 1, 0) ENABLED FROM SYS.ALL_CONSTRAINTS WHERE NOT CONSTRAINT_TYPE IN ('U') "
       "ORDER BY " +
           Dec("OWNER") + "OWNER, TABLE_NAME, CONSTRAINT_NAME ",
       {2, 3, 4, 7},
       {"DEPT|DEPT_PK|PRIMARY KEY|DEPT_PK", "DEPT|SYS_C_DEPT_DNAME|CHECK|",
        "EMP|EMP_FK1|FOREIGN KEY|", "EMP|EMP_PK|PRIMARY KEY|EMP_PK", "EMP|SYS_C_EMP_ENAME|CHECK|"}},
      {u"constraintcolumns",
       {u"TABLE_NAME=emp", u"SCOPE=LOCAL"},
       "SELECT DISTINCT '' TABLE_CATALOG, AC.OWNER TABLE_SCHEMA, AC.TABLE_NAME TABLE_NAME, "
       "AC.CONSTRAINT_NAME CONSTRAINT_NAME, ACC.COLUMN_NAME COLUMN_NAME, ACC.POSITION  POSITION "
       "FROM SYS.ALL_CONSTRAINTS AC, SYS.ALL_CONS_COLUMNS ACC WHERE AC.CONSTRAINT_NAME = "
       "ACC.CONSTRAINT_NAME AND AC.OWNER = 'SCOTT' AND ACC.OWNER = 'SCOTT' AND AC.TABLE_NAME = "
       "'EMP' ORDER BY AC.OWNER, AC.TABLE_NAME, AC.CONSTRAINT_NAME ",
       {3, 4},
       {"EMP_FK1|DEPTNO", "EMP_PK|EMPNO", "SYS_C_EMP_ENAME|ENAME"}},
      {u"users",
       {u"USER_NAME=scott"},
       "SELECT USERNAME USER_NAME, CREATED FROM SYS.ALL_USERS WHERE USERNAME = 'SCOTT' ORDER BY "
       "USERNAME",
       {0},
       {"SCOTT"}},
      // SCOPE local in lower case is no LOCAL for packages.
      {u"packages",
       {u"SCOPE=local", u"PACKAGE_SCHEMA=scott"},
       "SELECT '' PACKAGE_CATALOG, OWNER PACKAGE_SCHEMA, OBJECT_NAME PACKAGE_NAME, CREATED, "
       "LAST_DDL_TIME, STATUS FROM SYS.ALL_OBJECTS WHERE OWNER = 'SCOTT' AND  OBJECT_TYPE = "
       "'PACKAGE' ORDER BY OWNER, OBJECT_NAME ",
       {1, 2, 5},
       {"SCOTT|PAY|VALID"}},
      {u"packages",
       {u"SCOPE=local", u"PACKAGE_SCHEMA=other"},
       "SELECT '' PACKAGE_CATALOG, OWNER PACKAGE_SCHEMA, OBJECT_NAME PACKAGE_NAME, CREATED, "
       "LAST_DDL_TIME, STATUS FROM SYS.ALL_OBJECTS WHERE OWNER = 'OTHER' AND  OBJECT_TYPE = "
       "'PACKAGE' ORDER BY OWNER, OBJECT_NAME ",
       {},
       {}},
      {u"userdefinedtypes",
       {u"SCOPE=LOCAL"},
       "SELECT '' TYPE_CATALOG, OWNER TYPE_SCHEMA, OBJECT_NAME TYPE_NAME, CREATED, LAST_DDL_TIME, "
       "STATUS FROM SYS.ALL_OBJECTS WHERE OWNER = 'SCOTT' AND  OBJECT_TYPE = 'TYPE' ORDER BY "
       "OWNER, OBJECT_NAME ",
       {1, 2},
       {"SCOTT|ADDR_T"}},
      {u"sequences",
       {},
       "SELECT '' SEQUENCE_CATALOG, OWNER SEQUENCE_SCHEMA, OBJECT_NAME SEQUENCE_NAME, CREATED, "
       "LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE  OBJECT_TYPE IN ('SEQUENCE') ORDER BY " +
           Dec("OWNER") + "OWNER, OBJECT_NAME  ",
       {1, 2},
       {"SCOTT|EMP_SEQ"}},
      {u"synonyms",
       {u"SCOPE=local"},
       "SELECT '' SYNONYM_CATALOG, OWNER SYNONYM_SCHEMA, OBJECT_NAME SYNONYM_NAME, CREATED, "
       "LAST_DDL_TIME FROM SYS.ALL_OBJECTS WHERE OWNER = 'SCOTT' AND  OBJECT_TYPE IN "
       "('SYNONYM') ORDER BY OWNER, OBJECT_NAME  ",
       {1, 2},
       {"SCOTT|EMPS"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(StringToUtf8(Case.Kind) + " " + Case.SQL);
    std::vector<std::string> Got;
    ASSERT_NO_THROW(Got = Rows(Case.Kind, Case.Restrictions, Case.Columns));
    EXPECT_EQ(StringToUtf8(LastSQL()), Case.SQL);
    EXPECT_EQ(Got, Case.Rows);
  }
}

// Below version 9 the dictionary has no constraint index columns.
class TOldServerMetaData : public TOCIMetaData {
  RENOVO_CLASS(TOldServerMetaData)
protected:
  int ServerVersion() override { return 8170; }
};
RENOVO_CLASS_IMPL(TOldServerMetaData, TOCIMetaData)

TEST_F(OraMetaDataUniTest, LeavesOutIndexInformationBelowVersionNine) {
  Meta.reset(new TOldServerMetaData());
  EXPECT_EQ(Rows(u"indexcolumns", {u"UNIQUE=0"}, {5, 6}),
            std::vector<std::string>({"EMP_ENAME|ENAME"}));
  EXPECT_EQ(
      StringToUtf8(LastSQL()),
      "SELECT '' TABLE_CATALOG, IC.TABLE_OWNER TABLE_SCHEMA, IC.TABLE_NAME, '' "
      "INDEX_CATALOG, IC.INDEX_OWNER INDEX_SCHEMA, IC.INDEX_NAME, IC.COLUMN_NAME, "
      "IC.COLUMN_POSITION, 0 DESCENDING FROM SYS.ALL_IND_COLUMNS IC, SYS.ALL_INDEXES I "
      "WHERE I.UNIQUENESS = 'NONUNIQUE' AND        I.OWNER = IC.INDEX_OWNER AND I.INDEX_NAME = "
      "IC.INDEX_NAME ORDER BY DECODE(IC.INDEX_OWNER, 'SCOTT', 0, 'PUBLIC', 1, 2), "
      "IC.INDEX_OWNER, IC.TABLE_OWNER, IC.TABLE_NAME, IC.INDEX_NAME, IC.COLUMN_POSITION ");
  EXPECT_EQ(Rows(u"constraints", {u"CONSTRAINT_TYPE=primary key"}, {2, 3, 4, 5}),
            std::vector<std::string>({"DEPT|DEPT_PK|PRIMARY KEY|", "EMP|EMP_PK|PRIMARY KEY|"}));
  EXPECT_EQ(StringToUtf8(LastSQL()),
            "SELECT '' TABLE_CATALOG, OWNER TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
            "DECODE(CONSTRAINT_TYPE, 'C', 'CHECK', 'P', 'PRIMARY KEY', 'U', 'UNIQUE', 'R', "
            "'FOREIGN KEY', 'UNKNOWN') CONSTRAINT_TYPE, R_OWNER REFERRED_TABLE_OWNER, "
            "R_CONSTRAINT_NAME REFERRED_CONSTRAINT_NAME, DECODE(STATUS, 'ENABLED', 1, 0) ENABLED "
            "FROM SYS.ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE IN ('P') ORDER BY DECODE(OWNER, "
            "'SCOTT', 0, 'PUBLIC', 1, 2), OWNER, TABLE_NAME, CONSTRAINT_NAME ");
}

TEST_F(OraMetaDataUniTest, RefusesKindsWithoutAQuery) {
  for (const char16_t* Kind : {u"DataTypes", u"roles", u"bogus"}) {
    try {
      Rows(Kind, {});
      ADD_FAILURE() << StringToUtf8(Kind);
    } catch (const EDatabaseError& E) {
      EXPECT_EQ(StringToUtf8(E.Message()), "Unsupported metadata kind") << StringToUtf8(Kind);
    }
  }
  // The self-describing kinds need no server.
  Conn->Disconnect();
  EXPECT_EQ(Rows(u"restrictions", {u"METADATA_NAME=users"}),
            std::vector<std::string>({"users|USER_NAME"}));
}

// A closed or lost connection gives its own error, and the next request on
// a working connection is served again.
TEST_F(OraMetaDataUniTest, ReportsAClosedOrLostConnection) {
  Conn->Disconnect();
  try {
    Rows(u"tables", {});
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(StringToUtf8(E.Message()).find("connection is closed"), std::string::npos)
        << StringToUtf8(E.Message());
  }
  Conn->Connect(u"");
  EXPECT_EQ(Rows(u"sequences", {}, {2}), std::vector<std::string>({"EMP_SEQ"}));
  Session.StopServer();
  try {
    Rows(u"tables", {});
    ADD_FAILURE() << "no error";
  } catch (const EOraError& E) {
    EXPECT_TRUE(E.IsFatalError()) << StringToUtf8(E.Message());
  }
}

// The universal metadata component over the Oracle provider in Direct
// mode: the provider's connection hands out the Oracle metadata class.
TEST_F(OraMetaDataUniTest, ServesTheUniversalMetaDataComponent) {
  auto Uni = Session.NewUniversal();
  auto Component = MakeObject<TUniMetaData>(nullptr);
  Component->SetConnection(Uni.get());
  TStringList Kinds;
  Uni->Connect();
  Component->GetMetaDataKinds(&Kinds);
  EXPECT_GE(Kinds.IndexOf(u"Synonyms"), 0);
  Component->SetMetaDataKind(u"Indexes");
  Component->Restrictions()->Add(u"TABLE_NAME=emp");
  Component->Open();
  std::vector<std::string> Got;
  for (Component->First(); !Component->Eof(); Component->Next())
    Got.push_back(StringToUtf8(Component->FieldByName(u"INDEX_NAME")->AsString()) + "|" +
                  StringToUtf8(Component->FieldByName(u"UNIQUE")->AsString()));
  EXPECT_EQ(Got, std::vector<std::string>({"EMP_ENAME|0", "EMP_PK|1"}));
  Component->Close();
  Component->SetMetaDataKind(u"DataTypes");
  EXPECT_THROW(Component->Open(), EDatabaseError);
}

} // namespace
} // namespace renovo
