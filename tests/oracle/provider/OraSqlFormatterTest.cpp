// Tests of the Oracle SQL formatter: its tables as one case table, DATEADD
// and DATEDIFF, the template-free cases of every formatter, and a handful of
// expanded statements run by the test server in Direct mode.
#include "core/CRTypes.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OracleUniProvider.h"
#include "platform/Startup.h"
#include "rtl/ScopeExit.h"
#include "testing/DirectTestServer.h"
#include "testing/SqlFormatterCases.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace renovo {
namespace {

TObjectPtr<TUniSqlFormatter> NewOraFormatter() {
  TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
  EXPECT_EQ(Provider->GetSqlFormatterClass(), TOraSqlFormatter::StaticClass());
  return TObjectPtr<TUniSqlFormatter>(
      static_cast<TUniSqlFormatter*>(Provider->GetSqlFormatterClass()->Create()));
}

String Expanded(TUniSqlFormatter* Formatter, StringView SQL) {
  String S(SQL);
  Formatter->Expand(S);
  return S;
}

TEST(OraSqlFormatterTest, Tables) {
  EXPECT_EQ(OraFunctionMap->Count(), 21);
  EXPECT_EQ(OraMacroList->Count(), 5);
  struct Case {
    const char16_t* SQL;
    const char16_t* Expected; // nullptr when Message is raised
    const char16_t* Message;
  };
  const Case Cases[] = {
      // DATEADD: every date part, letter case aside; year and month begin
      // with a blank.
      {u"{fn DATEADD(Year, 2, d)}", u" ADD_MONTHS( d, ( 2)*12)", nullptr},
      {u"{fn DATEADD(Month,3,HIREDATE)}", u" ADD_MONTHS(HIREDATE, 3)", nullptr},
      {u"{fn dateadd(DAY,1,d)}", u"d + 1", nullptr},
      {u"{fn DATEADD(hour,1,d)}", u"d + (1)/24", nullptr},
      {u"{fn DATEADD(minute,1,d)}", u"d + (1)/1440", nullptr},
      {u"{fn DATEADD(second,1,d)}", u"d + (1)/86400", nullptr},
      {u"{fn DATEADD(MilliSecond,1,d)}", u"d + (1)/86400000", nullptr},
      {u"{fn DATEADD( day ,1,d)}", u"d + 1", nullptr},
      // DATEDIFF: the start date is %0:s, the end date %1:s.
      {u"{fn DATEDIFF(year,a,b)}",
       u"FLOOR(((EXTRACT(YEAR FROM b) - EXTRACT(YEAR FROM a))*12 + EXTRACT(MONTH FROM b) - "
       u"EXTRACT(MONTH FROM a))/12)",
       nullptr},
      {u"{fn DATEDIFF(Month,a,b)}",
       u"(EXTRACT(YEAR FROM b) - EXTRACT(YEAR FROM a))*12 + EXTRACT(MONTH FROM b) - "
       u"EXTRACT(MONTH FROM a)",
       nullptr},
      {u"{fn DATEDIFF(day,a,b)}", u"FLOOR(b - a)", nullptr},
      {u"{fn DATEDIFF(HOUR,a,b)}", u"(b - a)*24", nullptr},
      {u"{fn DATEDIFF(minute,a,b)}", u"(b - a)*1440", nullptr},
      {u"{fn DATEDIFF(second,a,b)}", u"(b - a)*86400", nullptr},
      {u"{fn DATEDIFF(millisecond,a,b)}", u"(b - a)*86400000", nullptr},
      {u"{fn DATEADD(Week,1,d)}", nullptr, u"Unknown datepart: week"},
      {u"{fn DATEDIFF(QUARTER,a,b)}", nullptr, u"Unknown datepart: quarter"},
      {u"{fn DATEADD(day,1)}", nullptr, u"Wrong argument count for function: DATEADD"},
      {u"{fn DATEDIFF(day,a,b,c)}", nullptr, u"Wrong argument count for function: DATEDIFF"},
      {u"{fn DATEDIFF}", nullptr, u"Wrong argument count for function: DATEDIFF"},
      {u"{fn NOSUCHFN(a)}", nullptr, u"Unknown function: NOSUCHFN"},
      // The templates.
      {u"{fn USER}", u"USER", nullptr},
      {u"{fn CHAR_LENGTH(s)}", u"LENGTH(s)", nullptr},
      {u"{fn LOCATE(x,y)}", u"INSTR(y, x)", nullptr},
      {u"{fn SUBSTRING(s,1,2)}", u"SUBSTR(s, 1, 2)", nullptr},
      {u"{fn CONCAT(a,b)}", u"a || b", nullptr},
      {u"{fn CHAR(65)}", u"CHR(65)", nullptr},
      {u"{fn TRIM(s)}", u"TRIM(s)", nullptr},
      {u"{fn TRUNCATE(n,2)}", u"TRUNC(n, 2)", nullptr},
      {u"{fn CEILING(n)}", u"CEIL(n)", nullptr},
      {u"{fn UPPER(s)}", u"UPPER(s)", nullptr},
      {u"{fn LOWER(s)}", u"LOWER(s)", nullptr},
      {u"{fn CURRENT_DATE}", u"CURRENT_DATE", nullptr},
      {u"{fn YEAR(d)}", u"EXTRACT(YEAR FROM d)", nullptr},
      {u"{fn MONTH(d)}", u"EXTRACT(MONTH FROM d)", nullptr},
      {u"{fn DAY(d)}", u"EXTRACT(DAY FROM d)", nullptr},
      {u"{fn TODATE('2020-01-02 03:04:05')}",
       u"TO_DATE('2020-01-02 03:04:05', 'yyyy-mm-dd hh:mi:ss')", nullptr},
      {u"{fn TONUMBER(s)}", u"TO_NUMBER(s)", nullptr},
      {u"{fn TOCHAR(n)}", u"TO_CHAR(n)", nullptr},
      {u"{fn UPPER(a,b,c,d)}", nullptr, u"Wrong argument count for function: UPPER"},
      {u"{date '2020-01-02'}", u"TO_DATE('2020-01-02', 'yyyy-mm-dd')", nullptr},
      {u"{time '03:04:05'}", u"TO_DATE('03:04:05', 'hh24:mi:ss')", nullptr},
      {u"{timestamp '2020-01-02 03:04:05'}",
       u"TO_DATE('2020-01-02 03:04:05', 'yyyy-mm-dd hh24:mi:ss')", nullptr},
      // The predefined macros; ORACLE is empty but defined.
      {u"{PROVIDER}", u"Oracle", nullptr},
      {u"[{ORACLE}]", u"[]", nullptr},
      {u"{if ORACLE}o{else}x{endif}", u"o", nullptr},
      {u"CAST(a AS {DATETIME}), CAST(b AS {DOUBLE}), CAST(c AS {VARCHAR}(9))",
       u"CAST(a AS DATE), CAST(b AS NUMBER), CAST(c AS VARCHAR2(9))", nullptr},
  };
  TObjectPtr<TUniSqlFormatter> Formatter = NewOraFormatter();
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    if (C.Expected)
      EXPECT_EQ(StringToUtf8(Expanded(Formatter.get(), C.SQL)), StringToUtf8(C.Expected));
    else
      ExpectThrowsWithMessage<ESqlFormatterError>([&] { Expanded(Formatter.get(), C.SQL); },
                                                  C.Message);
  }
}

TEST(OraSqlFormatterTest, TemplateFreeCases) {
  TObjectPtr<TUniSqlFormatter> Formatter = NewOraFormatter();
  Formatter->SetParserClass(UniProviders->GetProvider(u"Oracle")->GetParserClass());
  RunSqlFormatterCases(Formatter.get());
}

// Expanded statements run by the test server, logged on in Direct mode.
class OraSqlFormatterServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    DirectLayer = new TStartup({&OracleDirectLibrary});
    Dir = new TTempDir();
    TTestServerConfig Cfg;
    Cfg.Users = {{"scott", "tiger", false}};
    Cfg.DatabaseFile = Dir->NativePath() + "/db.sqlite";
    Server = new TTestServer(Cfg);
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    delete Dir;
    delete DirectLayer;
  }

  // The first column of the first row of SQL as text.
  static std::string QueryText(TOCIConnection* Conn, const String& SQL) {
    TOCISvcCtx* Ctx = Conn->GetOCISvcCtx();
    TOCI8API& A = *Ctx->OCI8();
    OCIError* Err = Ctx->hOCIError();
    void* Stmt = nullptr;
    A.Check(A.OCIHandleAlloc(Ctx->hOCIEnv(), &Stmt, OCI_HTYPE_STMT, 0, nullptr), Ctx);
    auto Free = ScopeExit([&] { A.OCIHandleFree(Stmt, OCI_HTYPE_STMT); });
    const std::string Text = StringToUtf8(SQL);
    A.Check(A.OCIStmtPrepare(static_cast<OCIStmt*>(Stmt), Err,
                             reinterpret_cast<const OraText*>(Text.c_str()),
                             static_cast<ub4>(Text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
            Ctx);
    char Value[200] = {};
    sb2 Ind = 0;
    OCIDefine* Def = nullptr;
    A.Check(A.OCIDefineByPos(static_cast<OCIStmt*>(Stmt), &Def, Err, 1, Value, sizeof(Value),
                             SQLT_STR, &Ind, nullptr, nullptr, OCI_DEFAULT),
            Ctx);
    A.Check(A.OCIStmtExecute(Ctx->hOCISvcCtx(), static_cast<OCIStmt*>(Stmt), Err, 1, 0, nullptr,
                             nullptr, OCI_DEFAULT),
            Ctx);
    return Ind == -1 ? "NULL" : std::string(Value);
  }

  static inline TStartup* DirectLayer = nullptr;
  static inline TTempDir* Dir = nullptr;
  static inline TTestServer* Server = nullptr;
};

TEST_F(OraSqlFormatterServerTest, ExpandedStatementsGiveOraclesValues) {
  TObjectPtr<TOCIConnection> Conn(new TOCIConnection());
  Conn->SetProp(prDirect, Variant(true));
  Conn->SetUsername(u"scott");
  Conn->SetPassword(u"tiger");
  Conn->SetServer(Utf8ToString("127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1"));
  Conn->Connect(u"");
  auto Close = ScopeExit([&] { Conn->Disconnect(); });

  struct Case {
    const char16_t* SQL;
    const char* Value;
  };
  const Case Cases[] = {
      // The last day of a month stays the last day.
      {u"SELECT TO_CHAR({fn DATEADD(month, 1, {date '2020-01-31'})}, 'YYYY-MM-DD') FROM DUAL",
       "2020-02-29"},
      {u"SELECT TO_CHAR({fn DATEADD(DAY, 3, {date '2020-02-27'})}, 'YYYY-MM-DD') FROM DUAL",
       "2020-03-01"},
      // Whole days, rounded down.
      {u"SELECT {fn DATEDIFF(day, {timestamp '2020-01-01 00:00:00'}, "
       u"{timestamp '2020-03-01 12:00:00'})} FROM DUAL",
       "60"},
      {u"SELECT {fn LOCATE('c', 'abcd')} FROM DUAL", "3"},
      {u"SELECT {fn SUBSTRING('abcdef', 2, 3)} FROM DUAL", "bcd"},
      {u"SELECT {fn CONCAT('a', {fn UPPER('b')})} FROM DUAL", "aB"},
      {u"SELECT {if ORACLE}'yes'{else}'no'{endif} FROM DUAL -- a line comment", "yes"},
  };
  TObjectPtr<TUniSqlFormatter> Formatter = NewOraFormatter();
  Formatter->SetParserClass(UniProviders->GetProvider(u"Oracle")->GetParserClass());
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    const String SQL = Expanded(Formatter.get(), C.SQL);
    try {
      EXPECT_EQ(QueryText(Conn.get(), SQL), C.Value) << StringToUtf8(SQL);
    } catch (const Exception& E) {
      ADD_FAILURE() << StringToUtf8(SQL) << ": " << E.what();
    }
  }
}

} // namespace
} // namespace renovo
