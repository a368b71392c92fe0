// Tests of the Oracle-to-SQLite translation and statement matching.
#include "testing/oraserver/OraSqlTranslate.h"

#include "testing/TestUtils.h"
#include "testing/oraserver/OraDatabase.h"
#include "testing/oraserver/OraDecimal.h"
#include "testing/oraserver/OraPlSql.h"
#include "testing/oraserver/OraScript.h"
#include "testing/oraserver/OraWireValues.h"
#include "testing/oraserver/TtcBuffer.h"

namespace renovo::oraserver {
namespace {

// The literal the translation writes for a number (see ValueMark).
static std::string M(const char* Number) {
  TDecimal D;
  ParseDecimal(Number, D);
  return SqlQuote(MarkedNumber(TextNumber(D)));
}

// The check that no other table's foreign key refers to table T, then
// Oracle's error and text.
static std::string Referenced(const std::string& Error) {
  return "SELECT oraensure(NOT EXISTS (SELECT 1 FROM main.sqlite_master m, "
         "pragma_foreign_key_list(m.name) fk WHERE m.type = 'table' AND m.name <> 'T' COLLATE "
         "NOCASE AND fk.\"table\" = 'T' COLLATE NOCASE), " +
         Error + "); ";
}

TEST(OraSqlTranslateTest, RewritesWhatSqliteLacks) {
  struct Case {
    std::string Oracle;
    std::string Sqlite;
    int Binds;
  };
  const Case Cases[] = {
      {"SELECT verinfo FROM appinfo WHERE gu = '2'", "SELECT verinfo FROM appinfo WHERE gu = '2'",
       0},
      {"select 1 from dual", "select " + M("1"), 0},
      {"SELECT :a, :1, ':x' FROM t WHERE a = :a -- :c", "SELECT ?, ?, ':x' FROM t WHERE a = ?", 3},
      {"BEGIN :x := 1; END;", "BEGIN ? := " + M("1") + "; END", 1},
      {"SELECT * FROM t WHERE d > DATE '2024-1-31' AND s < TIMESTAMP '2024-01-31 10:00:00.50'",
       "SELECT * FROM t WHERE d > oradate('2024-01-31 00:00:00') AND s < "
       "oratimestamp('2024-01-31 10:00:00.500000000')",
       0},
      {"SELECT NVL(a, 0) FROM t MINUS SELECT b FROM u",
       "SELECT IFNULL(a, " + M("0") + ") FROM t EXCEPT SELECT b FROM u", 0},
      {"INSERT INTO t VALUES (EMPTY_BLOB(), EMPTY_CLOB ( ))", "INSERT INTO t VALUES (X'', '')", 0},
      {"SELECT b FROM t WHERE id = 1 FOR UPDATE NOWAIT", "SELECT b FROM t WHERE id = " + M("1"), 0},
      // A table other tables refer to is neither dropped nor truncated.
      {"DROP TABLE t PURGE;",
       Referenced("2449, 'unique/primary keys in table referenced by "
                  "foreign keys'") +
           "DROP TABLE t",
       0},
      {"TRUNCATE TABLE t",
       Referenced("2266, 'unique/primary keys in table referenced by enabled "
                  "foreign keys'") +
           "DELETE FROM t",
       0},
      // Oracle's operators (in precedence, left to right), signs of
      // operands, empty string and NULL order; RETURNING targets leave the
      // text; number literals are the server's marked text.
      {"SELECT a || '' || 'x', 7 / 2, a + b * c - 1, a * b / c * -d, -(a) - -1 FROM t "
       "ORDER BY a, b DESC",
       "SELECT oraconcat(oraconcat(a, NULL), 'x'), oradiv(" + M("7") + ", " + M("2") +
           "), orasub(oraadd(a, oramul(b, c)), " + M("1") +
           "), oramul(oradiv(oramul(a, b), c), oraneg(d)), orasub(oraneg((a)), " + M("-1") +
           ") FROM t ORDER BY a NULLS LAST , b DESC NULLS FIRST",
       0},
      {"UPDATE t SET a = :a WHERE b = -1 RETURNING a, b + 1 INTO :x, :y",
       "UPDATE t SET a = ? WHERE b = " + M("-1") + " RETURNING a, oraadd(b, " + M("1") +
           ") , _rowid_",
       1},
      // Literals of every size as exact NUMBERs, rounded to 39 significant
      // digits; ORDER BY positions and window rows as SQLite's own.
      {"SELECT 12345678901234567890, 0.12345678901234567, "
       "1234567890123456789012345678901234567890123 FROM \"Tab\" ORDER BY 2 DESC, 1",
       "SELECT " + M("12345678901234567890") + ", " + M("0.12345678901234567") + ", " +
           M("1234567890123456789012345678901234567890000") +
           " FROM \"T~a~b\" ORDER BY 2 DESC NULLS FIRST , 1 NULLS LAST",
       0},
      {"SELECT SUM(a) OVER (ORDER BY b ROWS 2 PRECEDING), LAG(a, 1, 0) OVER (ORDER BY b) FROM t",
       "SELECT SUM(a) OVER (ORDER BY b  NULLS LAST ROWS 2 PRECEDING), LAG(a, 1, " + M("0") +
           ") OVER (ORDER BY b NULLS LAST ) FROM t",
       0},
      // A comparison of two computed values follows Oracle's rules in
      // oracmp(); one with a column keeps the column's collation.
      {"SELECT 1 FROM t WHERE 10 > '9' AND a = 10 AND :b BETWEEN 1 AND LENGTH(c)",
       "SELECT " + M("1") + " FROM t WHERE oracmp(" + M("10") + ", '9') > 0 AND a = " + M("10") +
           " AND (oracmp(?, " + M("1") + ") >= 0 AND oracmp(?, oralength(c)) <= 0)",
       1},
      // Keywords in lower case, with no comparison sign in the text.
      {"select 1 from t where :b between 1 and 2 order by 1",
       "select " + M("1") + " from t where (oracmp(?, " + M("1") + ") >= 0 AND oracmp(?, " +
           M("2") + ") <= 0) order by 1 NULLS LAST",
       1},
      // Every column kind gets its storage, collation and check.
      {"CREATE TABLE n (a NUMBER(5,2) DEFAULT -1, b INTEGER, c BINARY_DOUBLE, d DATE) "
       "TABLESPACE users STORAGE (INITIAL 1M) NOLOGGING",
       "CREATE TABLE n (a NUMBER TEXT(5,2) CHECK (oracheck(\"a\", 'N', 5, 2, 'N', 'A')) COLLATE "
       "oranumber DEFAULT " +
           M("-1") +
           ", b DECIMAL TEXT(38) CHECK (oracheck(\"b\", 'N', 38, 0, "
           "'N', 'B')) COLLATE oranumber, c BINARY_DOUBLE TEXT COLLATE oradouble, d DATE CHECK "
           "(oracheck(\"d\", 'D', 0, 0, 'N', 'D')) COLLATE oradate)",
       0},
      // The date check went between TIMESTAMP and WITH TIME ZONE.
      {"CREATE TABLE z (a TIMESTAMP WITH TIME ZONE, b TIMESTAMP(3) WITH LOCAL TIME ZONE)",
       "CREATE TABLE z (a TIMESTAMP WITH TIME ZONE CHECK (oracheck(\"a\", 'D', 0, 0, 'Z', 'A')) "
       "COLLATE oratimestamp, b TIMESTAMP WITH LOCAL TIME ZONE(3) CHECK (oracheck(\"b\", 'D', 0, "
       "0, 'Z', 'B')) COLLATE oratimestamp)",
       0},
      {"CREATE OR REPLACE VIEW v (x) AS SELECT a + 1 FROM t WITH READ ONLY",
       "DROP VIEW IF EXISTS v; CREATE VIEW v(x) AS  SELECT oraadd(a, " + M("1") + ") FROM t", 0},
      // CHAR in a query is no column type: no collation goes after it.
      {"SELECT CHAR(65) FROM t", "SELECT CHAR(" + M("65") + ") FROM t", 0},
      {"SELECT 'it''s' FROM t", "SELECT 'it''s' FROM t", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Oracle);
    const TTranslatedSql T = TranslateSql(C.Oracle);
    EXPECT_EQ(T.Text, C.Sqlite);
    EXPECT_EQ(T.BindCount, C.Binds);
  }
  // CHAR columns compare without trailing blanks; every sized column checks
  // its values, in bytes unless declared in characters (kept as a second
  // argument of -1).
  EXPECT_EQ(
      TranslateSql("CREATE TABLE t (a VARCHAR2(20 CHAR), b CHAR(1 BYTE), c nchar, d CHAR (3))")
          .Text,
      "CREATE TABLE t (a VARCHAR2(20, -1 ) CHECK (oracheck(\"a\", 'C', 20, 0, 'T', 'A')) "
      "COLLATE oravarchar, b CHAR(1 ) CHECK (oracheck(\"b\", 'B', 1, 0, 'T', 'B')) COLLATE "
      "orachar, c nchar COLLATE orachar, d CHAR (3) CHECK (oracheck(\"d\", 'B', 3, 0, 'T', "
      "'D')) COLLATE orachar)");
  // The (+) outer join, also with blanks or a comment inside the mark, and
  // MERGE in two statements with their binds.
  for (const char* Mark : {"(+)", "( + )", "(\n+)", "(/* outer */+)", "(-- outer\n+)"}) {
    SCOPED_TRACE(Mark);
    EXPECT_EQ(TranslateSql(std::string("SELECT a.x, b.y FROM a, b WHERE a.id = b.aid") + Mark +
                           " AND a.z = :z")
                  .Text,
              "SELECT a.x, b.y FROM a LEFT JOIN b ON a.id = b.aid WHERE a.z = ?");
  }
  // ... in each subquery on its own; one with OR is left as written.
  EXPECT_EQ(TranslateSql("SELECT s.x FROM (SELECT a.x FROM a, b WHERE a.id = b.aid(+)) s, c "
                         "WHERE s.x = c.x(+) AND EXISTS (SELECT 1 FROM d, e WHERE d.k(+) = e.k)")
                .Text,
            "SELECT s.x FROM (SELECT a.x FROM a LEFT JOIN b ON a.id = b.aid ) s LEFT JOIN c ON "
            "s.x = c.x WHERE EXISTS (SELECT " +
                M("1") + " FROM e LEFT JOIN d ON d.k = e.k )");
  EXPECT_EQ(TranslateSql("SELECT 1 FROM t WHERE EXISTS (SELECT 1 FROM d, e WHERE d.k(+) = e.k OR "
                         "e.k = 1)")
                .Text,
            "SELECT " + M("1") + " FROM t WHERE EXISTS (SELECT " + M("1") +
                " FROM d, e WHERE d.k(+) = e.k OR e.k = " + M("1") + ")");
  const TTranslatedSql Merge =
      TranslateSql("MERGE INTO t m USING (SELECT :id AS id, :v AS v FROM dual) s ON (m.id = s.id) "
                   "WHEN MATCHED THEN UPDATE SET m.v = s.v WHEN NOT MATCHED THEN INSERT (id, v) "
                   "VALUES (s.id, :w)");
  ASSERT_EQ(Merge.Parts.size(), 2u);
  // The update refuses a target row that two source rows match.
  EXPECT_EQ(Merge.Parts[0].Text,
            "UPDATE t AS m SET v = s.v FROM (SELECT ? AS id, ? AS v FROM dual) AS s WHERE (m.id = "
            "s.id) AND oraensure(NOT EXISTS (SELECT " +
                M("1") +
                " FROM t m, (SELECT ? AS id, ? AS v FROM dual) s WHERE (m.id = s.id) GROUP BY "
                "ora_rowid(m._rowid_) HAVING oracmp(oracount(*), " +
                M("1") + ") > 0), " + M("30926") +
                ", 'unable to get a stable set of rows in the source tables') IS NULL");
  EXPECT_EQ(Merge.Parts[0].Binds, (std::vector<size_t>{0, 1, 0, 1}));
  EXPECT_EQ(Merge.Parts[1].Text,
            "INSERT INTO t (id, v) SELECT s.id, ? FROM (SELECT ? AS id, ? AS v  ) AS s WHERE NOT "
            "EXISTS (SELECT " +
                M("1") + " FROM t AS m WHERE (m.id = s.id))");
  EXPECT_EQ(Merge.Parts[1].Binds, (std::vector<size_t>{2, 0, 1}));
  // MERGE's DELETE WHERE is refused, not skipped.
  ExpectThrowsWithMessage<EOraReply>(
      [] {
        TranslateSql("MERGE INTO t m USING s ON (m.id = s.id) WHEN MATCHED THEN UPDATE SET "
                     "m.v = s.v DELETE WHERE m.v IS NULL");
      },
      u"ORA-03001: unimplemented feature");
  // MERGE refuses to update a column its ON clause reads, qualified or not.
  const auto Targets = [](const std::string&) {
    return std::vector<TTableColumn>{{"id", "NUMBER"}, {"v", "NUMBER"}};
  };
  for (const char* Set : {"m.id = s.id", "v = 1, ID = 2"}) {
    SCOPED_TRACE(Set);
    ExpectThrowsWithMessage<EOraReply>(
        [&] {
          TranslateSql(std::string("MERGE INTO t m USING s ON (id = s.id) WHEN MATCHED THEN "
                                   "UPDATE SET ") +
                           Set,
                       Targets);
        },
        u"ORA-38104: Columns referenced in the ON Clause cannot be updated: \"M\".\"ID\"");
  }
  // A RANGE frame with an offset measures SQLite's numbers: the ORDER BY
  // value through orarangekey(), a day interval as its days.
  EXPECT_EQ(TranslateSql("SELECT SUM(a) OVER (ORDER BY b DESC RANGE BETWEEN INTERVAL '6' HOUR "
                         "PRECEDING AND 2 FOLLOWING) FROM t")
                .Text,
            "SELECT SUM(a) OVER (ORDER BY orarangekey(b) DESC  NULLS FIRST RANGE BETWEEN .25 "
            "PRECEDING AND 2 FOLLOWING) FROM t");
  ExpectThrowsWithMessage<EOraReply>(
      [] {
        TranslateSql("SELECT COUNT(*) OVER (ORDER BY d RANGE INTERVAL '1' MONTH PRECEDING) FROM t");
      },
      u"ORA-03001: unimplemented feature");
  // A hierarchical query over a join: a WHERE condition naming a column
  // of no known table can be neither a join nor a filter.
  const auto Tables = [](const std::string& Table) {
    return Table == "A" ? std::vector<TTableColumn>{{"x", "NUMBER"}, {"id", "NUMBER"}}
                        : std::vector<TTableColumn>{{"y", "NUMBER"}, {"aid", "NUMBER"}};
  };
  const char* const JoinHierarchy = "SELECT a.x FROM a, b WHERE id = aid AND y > 1 "
                                    "START WITH a.x = 1 CONNECT BY PRIOR a.id = b.y";
  EXPECT_NO_THROW(TranslateSql(JoinHierarchy, Tables));
  ExpectThrowsWithMessage<EOraReply>([&] { TranslateSql(JoinHierarchy); },
                                     u"ORA-03001: unimplemented feature: CONNECT BY over a join "
                                     u"whose WHERE names a column of no table it knows");
  EXPECT_NO_THROW(TranslateSql("SELECT a.x FROM a, b WHERE a.id = b.aid AND b.y > 1 "
                               "START WITH a.x = 1 CONNECT BY PRIOR a.id = b.y"));
  EXPECT_THROW(TranslateSql("SELECT 'open FROM t"), EOraReply);
  EXPECT_THROW(TranslateSql("SELECT DATE '2024-02-30' FROM t"), EOraReply);
  EXPECT_EQ(AddRowIdColumn("SELECT a, (SELECT 1 FROM u) FROM t"),
            "SELECT a, (SELECT 1 FROM u) , _rowid_ FROM t");
  EXPECT_EQ(AddRowIdColumn("SELECT 1"), "");
  // A result row that is not one table row has no rowid to write LOBs back to.
  for (const char* Sql : {"SELECT DISTINCT a FROM t", "SELECT a FROM t GROUP BY a",
                          "SELECT a FROM t UNION SELECT a FROM u", "SELECT unique a FROM t"})
    EXPECT_EQ(AddRowIdColumn(Sql), "") << Sql;
  EXPECT_EQ(AddRowIdColumn("SELECT a FROM t WHERE b IN (SELECT DISTINCT b FROM u)"),
            "SELECT a , _rowid_ FROM t WHERE b IN (SELECT DISTINCT b FROM u)");
}

// Oracle converts a value assigned to a column to the column's type (and
// CAST to its type): each value of an INSERT or UPDATE goes through the
// conversion of its column, found by position or name; a query's values
// through a WITH that names them.
TEST(OraSqlTranslateTest, ConvertsValuesAssignedToColumns) {
  const TColumnLookup Columns = [](const std::string& Table) {
    return Table == "T" ? std::vector<TTableColumn>{{"n", "NUMBER(6, 2)"}, {"s", "VARCHAR2(10)"},
                                                    {"c", "CHAR(3)"},      {"r", "RAW(4)"},
                                                    {"d", "DATE"},         {"x", "PT"}}
                        : std::vector<TTableColumn>();
  };
  const std::pair<const char*, std::string> Cases[] = {
      {"INSERT INTO t VALUES (:1, :2, :3, :4, :5, :6)",
       "INSERT INTO t VALUES (oracolumn(?, 'N', 6, 2), oracolumn(?, 'S', -1, 0), "
       "oracolumn(?, 'C', 3, 0), oracolumn(?, 'R', -1, 0), oracolumn(?, 'D', -1, 0), ?)"},
      {"insert into scott.t a (\"S\", N) values (DEFAULT, 1 + :a) returning n into :r",
       "insert into scott.t AS a (\"S\", N) values (DEFAULT, oracolumn(oraadd(" + M("1") +
           ", ?), 'N', 6, 2)) RETURNING n , _rowid_"},
      {"INSERT INTO t (n, s) SELECT a, b FROM u WHERE a > 1",
       "INSERT INTO t (n, s) WITH oraserver_values (oraserver_v1, oraserver_v2) AS (SELECT a, b "
       "FROM u WHERE a > " +
           M("1") +
           ") SELECT oracolumn(oraserver_v1, 'N', 6, 2), "
           "oracolumn(oraserver_v2, 'S', -1, 0) FROM oraserver_values"},
      {"UPDATE t x SET x.n = :1, s = 'a', (c, r) = (SELECT 1, 2 FROM u) WHERE n = 2",
       "UPDATE t AS x SET n = oracolumn(?, 'N', 6, 2), s = oracolumn('a', 'S', -1, 0), (c, r) = "
       "(SELECT " +
           M("1") + ", " + M("2") + " FROM u) WHERE n = " + M("2")},
      {"UPDATE u SET a = 1", "UPDATE u SET a = " + M("1")},
      // SET col = DEFAULT names the column's default, not a value to convert.
      {"UPDATE t SET s = DEFAULT, n = :1", "UPDATE t SET s = DEFAULT, n = oracolumn(?, 'N', 6, 2)"},
      {"SELECT CAST(:1 AS NUMBER(5, 1)), CAST(a AS VARCHAR2(3)), CAST(b AS nums) FROM t",
       "SELECT oracolumn(?, 'N', 5, 1), oracolumn(a, 's', -1, 0), CAST(b AS nums) FROM t"},
  };
  for (const auto& [Oracle, Sqlite] : Cases) {
    SCOPED_TRACE(Oracle);
    EXPECT_EQ(TranslateSql(Oracle, Columns).Text, Sqlite);
  }
}

// Oracle forms SQLite has no syntax for: alternative quoting, the session's
// own schema, DML aliases, parenthesised members of a UNION, interval column
// types, date literals that name their type.
TEST(OraSqlTranslateTest, RewritesOracleFormsSqliteLacks) {
  const std::pair<const char*, std::string> Cases[] = {
      {"SELECT q'(it's)', Q'[a]b]', N'x', nq'{y}' FROM t",
       "SELECT 'it''s', 'a]b', 'x', 'y' FROM t"},
      {"SELECT scott.t.a FROM SCOTT.t, other.u WHERE \"SCOTT\".t.b = 1",
       "SELECT t.a FROM t, other.u WHERE t.b = " + M("1")},
      {"UPDATE scott.t x SET x.a = 1 WHERE x.b = 2 RETURNING x.a INTO :r",
       "UPDATE t AS x SET a = " + M("1") + " WHERE x.b = " + M("2") + " RETURNING a , _rowid_"},
      {"INSERT INTO t x (x.a, t.b) VALUES (1, 2)",
       "INSERT INTO t AS x (a, b) VALUES (" + M("1") + ", " + M("2") + ")"},
      {"DELETE t WHERE a = 1", "DELETE FROM t WHERE a = " + M("1")},
      {"(SELECT a FROM t) UNION ALL (SELECT b FROM u) ORDER BY 1",
       "SELECT * FROM (SELECT a FROM t) UNION ALL SELECT * FROM (SELECT b FROM u) ORDER BY 1 "
       "NULLS LAST"},
      {"CREATE TABLE i (a INTERVAL YEAR(3) TO MONTH, b INTERVAL DAY TO SECOND(4))",
       "CREATE TABLE i (a YEARTOMONTH(3) COLLATE orainterval, b DAYTOSECOND(2, 4) COLLATE "
       "orainterval)"},
      {"SELECT DATE '-0044-03-15', TIMESTAMP '2024-01-31 10:00:00 +02:00' FROM t",
       "SELECT oradate('-0044-03-15 00:00:00'), oratimestamptz('2024-01-31 10:00:00.000000000 "
       "+02:00') FROM t"},
  };
  for (const auto& [Oracle, Sqlite] : Cases) {
    SCOPED_TRACE(Oracle);
    EXPECT_EQ(TranslateSql(Oracle, {}, "SCOTT").Text, Sqlite);
  }
}

// SQLite declares no type for an expression: the time pseudo-columns must
// keep DATE and TIMESTAMP WITH TIME ZONE through SQLite, in queries, DML and
// column defaults, and a row of one table must keep its rowid beside them.
TEST(OraSqlTranslateTest, TimePseudoColumnsKeepTheirTypesInSqlite) {
  TTempDir Dir;
  TOraDatabase Db(Dir.NativePath() + "/clock.db", Dir.NativePath());
  for (const char* Sql :
       {"CREATE TABLE t (id NUMBER, d DATE DEFAULT SYSDATE, doc CLOB)",
        "INSERT INTO t (id, doc) VALUES (1, 'x')", "INSERT INTO t VALUES (2, SYSDATE, 'y')"})
    Db.ExecuteScript(TranslateSql(Sql).Text);
  const TResultSet R = Db.Query(
      TranslateSql("SELECT doc, SYSDATE, systimestamp AS ts, CURRENT_DATE, current_timestamp, d "
                   "FROM t WHERE d <= SYSDATE ORDER BY id")
          .Text,
      {}, /*WantRowIds=*/true);
  struct Column {
    const char* Name;
    const char* DeclType;
  };
  const Column Expected[] = {{"DOC", "CLOB"},
                             {"SYSDATE", "DATE"},
                             {"TS", "TIMESTAMP WITH TIME ZONE"},
                             {"CURRENT_DATE", "DATE"},
                             {"CURRENT_TIMESTAMP", "TIMESTAMP WITH TIME ZONE"},
                             {"D", "DATE"}};
  ASSERT_EQ(R.Columns.size(), std::size(Expected));
  for (size_t I = 0; I < R.Columns.size(); ++I) {
    SCOPED_TRACE(Expected[I].Name);
    EXPECT_EQ(OracleColumnName(R.Columns[I].Name), Expected[I].Name);
    EXPECT_EQ(R.Columns[I].DeclType, Expected[I].DeclType);
  }
  ASSERT_EQ(R.Rows.size(), 2u);
  EXPECT_EQ(R.RowIds.size(), 2u);
  // Date text in the stored form (other text throws); a DATE has no fraction.
  for (const auto& Row : R.Rows)
    for (size_t I = 1; I < Row.size(); ++I) {
      const std::string Text = NormalizeDateTime(Row[I].AsText());
      if (R.Columns[I].DeclType == "DATE") {
        EXPECT_EQ(Text.size(), 19u) << Text;
      }
    }
  // One statement sees one time.
  EXPECT_EQ(R.Rows[0][1].AsText(), R.Rows[1][3].AsText());
  // Qualified and quoted names are columns, not the pseudo-column.
  EXPECT_EQ(TranslateSql("SELECT t.sysdate, \"SYSDATE\" FROM t").Text,
            "SELECT t.sysdate, \"SYSDATE\" FROM t");
}

// A statement run again is taken prepared from the connection's cache and
// bound anew: every value comes back as it was bound, past the room a
// statement holds for its first numbers, and a statement that reads the
// clock sets it each time it runs.
TEST(OraDatabaseTest, KeptStatementsTakeTheirBindsAndTheTimeEachRun) {
  TTempDir Dir;
  TOraDatabase Db(Dir.NativePath() + "/kept.db", Dir.NativePath());
  const std::vector<TSqlValue> Values = {
      TSqlValue::Integer(1),
      TSqlValue::Integer(-20),
      TSqlValue::Integer(0),
      TSqlValue::Text("text"),
      TSqlValue::Integer(INT64_MAX),
      TSqlValue::Integer(INT64_MIN),
      TSqlValue::Text(std::string(1, ValueMark) + "P5001"), // reads as marked: kept apart
      TSqlValue::Decimal("-1.25"),
      TSqlValue::Integer(123456789012345),
      TSqlValue::Null(),
      TSqlValue::RowId(7),
      TSqlValue::Integer(8),
      TSqlValue::Integer(9),
      TSqlValue::Integer(10),
      TSqlValue::FromReal(0.5),
      TSqlValue::Integer(11)};
  std::string Columns, Marks;
  for (size_t I = 0; I < Values.size(); ++I) {
    Columns += (I ? ", c" : "c") + std::to_string(I);
    Marks += I ? ", ?" : "?";
  }
  Db.ExecuteScript("CREATE TABLE t (run, " + Columns + ")");
  const std::string Insert = "INSERT INTO t VALUES (?, " + Marks + ")";
  for (int64_t Run = 1; Run <= 2; ++Run) {
    std::vector<TSqlValue> Binds{TSqlValue::RowId(Run)};
    Binds.insert(Binds.end(), Values.begin(), Values.end());
    EXPECT_EQ(Db.Execute(Insert, Binds), 1);
  }
  const TResultSet R = Db.Query("SELECT " + Columns + " FROM t ORDER BY run", {}, false);
  ASSERT_EQ(R.Rows.size(), 2u);
  for (const auto& Row : R.Rows) {
    ASSERT_EQ(Row.size(), Values.size());
    for (size_t I = 0; I < Values.size(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(Row[I].IsNull(), Values[I].IsNull());
      EXPECT_EQ(Row[I].AsText(), Values[I].AsText());
    }
  }

  // The clock set apart between two runs of one statement that reads it.
  Db.ExecuteScript("CREATE TABLE times (d DATE)");
  const std::string Stamp = TranslateSql("INSERT INTO times VALUES (SYSDATE)").Text;
  const std::string Stale = "2000-01-01 00:00:00";
  for (int Run = 0; Run < 2; ++Run) {
    Db.Execute(Stamp, {});
    Db.ExecuteScript("UPDATE temp." + std::string(ClockTable) + " SET \"sysdate\" = '" + Stale +
                     "'");
  }
  const TResultSet Times = Db.Query("SELECT d FROM times", {}, false);
  ASSERT_EQ(Times.Rows.size(), 2u);
  for (const auto& Row : Times.Rows)
    EXPECT_EQ(Row[0].AsText().find("2000-01-01"), std::string::npos) << Row[0].AsText();
}

// Unfinished text of every form the translation and the PL/SQL interpreter
// take apart: each prefix translates or fails with an ORA error, never worse.
// A literal the translation writes where a number or a q'..' literal stood
// keeps apart from what it meets: a literal, or the word q, n or nq, which
// would open a literal of their own when read back. The translated text
// tokenizes again, and a query's text takes the rowid column.
TEST(OraSqlTranslateTest, TranslatedLiteralsReadBackAsWritten) {
  struct Case {
    std::string Oracle;
    std::string Sqlite;
  };
  const Case Cases[] = {
      {"SELECT q.3 FROM t", "SELECT q " + M(".3") + " FROM t"},
      {"SELECT N.3, nq.5, :q.5 FROM t",
       "SELECT N " + M(".3") + ", nq " + M(".5") + ", ?" + M(".5") + " FROM t"},
      {"SELECT .3.3, 'x'.5 FROM t",
       "SELECT " + M(".3") + " " + M(".3") + ", 'x' " + M(".5") + " FROM t"},
      {"SELECT 'a'q'[b]' FROM t", "SELECT 'a' 'b' FROM t"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Oracle);
    const TTranslatedSql T = TranslateSql(C.Oracle);
    EXPECT_EQ(T.Text, C.Sqlite);
    EXPECT_NO_THROW(TokenizeSql(T.Text));
  }
  // What the fuzz target found: "... / q.3.3" after NULs, a WITH and bytes
  // above 127.
  std::string Found(56, 'p');
  Found += std::string(11, '\0') + "WITH q AS[(SELECT DISTINC:T a FROM t(\xdc SElLEC: \xbb* FROM";
  Found += std::string(68, '\0') + "/ q.3.3";
  const TTranslatedSql T = TranslateSql(Found);
  EXPECT_NO_THROW(AddRowIdColumn(T.Text));
}

TEST(OraSqlTranslateTest, EveryPrefixTranslatesOrFailsWithAnOraError) {
  const char* const Statements[] = {
      "MERGE INTO t m USING (SELECT :id AS id FROM dual) s ON (m.id = s.id) WHEN MATCHED THEN "
      "UPDATE SET m.v = s.v WHERE m.v <> s.v WHEN NOT MATCHED THEN INSERT (id, v) VALUES (s.id, 1)",
      "INSERT ALL INTO a (x) VALUES (n) INTO b VALUES (n + 1) SELECT :n AS n FROM dual",
      "SELECT a.x, b.y FROM a, b WHERE a.id = b.aid(+) AND a.z = :z ORDER BY a.x DESC",
      "SELECT id FROM t WHERE ROWNUM <= :n OFFSET 2 ROWS FETCH NEXT 3 ROWS ONLY",
      "CREATE TABLE q (\"c\" NUMBER(5,2) NOT NULL, d CHAR(3), e TIMESTAMP(3) WITH LOCAL TIME ZONE) "
      "TABLESPACE x STORAGE (INITIAL 1M)",
      "CREATE SEQUENCE s START WITH 5 INCREMENT BY -1 MAXVALUE 9",
      "CREATE OR REPLACE TYPE o AS OBJECT (a VARCHAR2(5), b REF s.u, c TIMESTAMP(3) WITH TIME "
      "ZONE, d NUMBER(5,2)) NOT FINAL",
      "CREATE TYPE v AS VARRAY(3) OF NVARCHAR2(4)",
      "ALTER TABLE t ADD (a NUMBER, b VARCHAR2(5 CHAR))",
      "UPDATE t SET a = a || 'x' / 2 - DATE '2024-01-01' + INTERVAL '1-2' YEAR TO MONTH "
      "WHERE ROWID = :r RETURNING a, t.ROWID INTO :x, :y",
      "SELECT EXTRACT(YEAR FROM d), DBMS_LOB.SUBSTR(c, 2, 1), s.NEXTVAL, 12345678901234567890 FROM "
      "t",
      "SELECT e.id, LEVEL, SYS_CONNECT_BY_PATH(e.name, '/'), CONNECT_BY_ROOT e.id, "
      "CONNECT_BY_ISLEAF FROM s.emp e "
      "WHERE e.x = :x "
      "START WITH e.boss IS NULL CONNECT BY NOCYCLE PRIOR e.id = e.boss AND LEVEL <= :n "
      "ORDER SIBLINGS BY e.name DESC",
      "SELECT LEVEL FROM dual CONNECT BY LEVEL <= 3 GROUP BY LEVEL ORDER BY 1",
      "SELECT s.id, d.n, LEVEL FROM s.emp s JOIN d ON d.k = s.d LEFT OUTER JOIN t ON t.a = s.a, u "
      "WHERE u.a = s.a AND s.x BETWEEN :a AND 2 START WITH s.b IS NULL CONNECT BY PRIOR s.id = s.b "
      "ORDER SIBLINGS BY s.n",
      "SELECT * FROM (SELECT LEVEL, id + 1, PRIOR n FROM t CONNECT BY LEVEL < 3) v",
      "SELECT v.*, LEVEL FROM (SELECT a, b + 1, 'x' FROM t) v START WITH a = 1 CONNECT BY PRIOR a "
      "= b",
      "SELECT k, LISTAGG(DISTINCT v || 'x', :d) WITHIN GROUP (ORDER BY v DESC NULLS LAST, w) "
      "FROM t GROUP BY k",
      "UPDATE t a SET a.v = 1 WHERE a.k > :k AND ROWNUM <= :n RETURNING v INTO :r",
      "DELETE FROM (SELECT id, v w FROM s.t a WHERE a.id > :1) q WHERE q.w = :2",
      "UPDATE (SELECT id, v AS w FROM t a WHERE a.id > :1) q SET q.w = :2, id = id + 1 "
      "WHERE q.w = :3 RETURNING id INTO :4",
  };
  for (const char* Sql : Statements) {
    const std::string Full = Sql;
    for (size_t N = 0; N <= Full.size(); ++N) {
      SCOPED_TRACE(Full.substr(0, N));
      try {
        TranslateSql(Full.substr(0, N));
      } catch (const EOraReply&) {
      }
    }
  }
}

namespace {
// A database with no rows: the interpreter's statements go nowhere.
class TEmptyHost : public TPlSqlHost {
public:
  TResultSet Query(const std::string&, const std::vector<TSqlValue>&) override { return {}; }
  int64_t Execute(const std::string&, const std::vector<TSqlValue>&, TResultSet*) override {
    return 0;
  }
  void Ddl(const std::string&) override {}
  void Catalog(const std::string&) override {}
  void Commit() override {}
  void Rollback() override {}
};
} // namespace

TEST(OraPlSqlTest, EveryPrefixOfABlockRunsOrFailsWithAnOraError) {
  const std::string Blocks[] = {
      "DECLARE n NUMBER := 1; CURSOR c IS SELECT 1 AS x FROM dual; e EXCEPTION; BEGIN "
      "FOR i IN REVERSE 1..n LOOP IF i = 1 THEN NULL; ELSIF i > 2 THEN EXIT; ELSE n := n + i; END "
      "IF; "
      "END LOOP; FOR r IN c LOOP :o := r.x; END LOOP; WHILE n < 0 LOOP n := n - 1; END LOOP; "
      "EXECUTE IMMEDIATE 'SELECT 1 FROM dual' INTO n USING 1; SELECT 1 INTO n FROM dual; "
      "BEGIN RAISE e; EXCEPTION WHEN e OR NO_DATA_FOUND THEN :o := SQLERRM; END; "
      "RAISE_APPLICATION_ERROR(-20001, 'x'); END;",
      "CREATE OR REPLACE PACKAGE BODY p AS FUNCTION f (a IN OUT NUMBER, b NUMBER := 2) RETURN "
      "NUMBER IS BEGIN RETURN a; END f; PROCEDURE q IS BEGIN NULL; END; END p;",
  };
  TEmptyHost Host;
  for (const std::string& Block : Blocks) {
    for (size_t N = 0; N <= Block.size(); ++N) {
      SCOPED_TRACE(Block.substr(0, N));
      std::vector<TPlSqlBind> Binds{{"O", TSqlValue::Null(), false}};
      try {
        RunPlSql(Host, Block.substr(0, N), Binds);
      } catch (const EOraReply&) {
      }
    }
  }
}

TEST(OraSqlTranslateTest, ClassifiesAndNormalizes) {
  struct Case {
    const char* Sql;
    TSqlKind Kind;
  };
  const Case Cases[] = {
      {" (select 1 from dual)", skQuery},
      {"WITH x AS (SELECT 1) SELECT * FROM x", skQuery},
      {"insert into t values (1)", skDml},
      {"MERGE INTO t USING u ON (1=1)", skDml},
      {"declare x number; begin null; end;", skPlSql},
      {"BEGIN NULL; END;", skPlSql},
      {"ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'", skSession},
      {"ALTER TABLE t ADD c NUMBER", skDdl},
      {"COMMIT", skCommit},
      {"rollback", skRollback},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    EXPECT_EQ(ClassifySql(C.Sql), C.Kind);
  }
  EXPECT_EQ(NormalizeSql("select  *\n from Dual ;"), "SELECT*FROM DUAL");
  EXPECT_EQ(NormalizeSql("BEGIN x( :a ) ; END;"), "BEGIN X(:A);END");
  EXPECT_EQ(NormalizeSql("select 'Mixed  Case' from t"), "SELECT 'Mixed  Case' FROM T");
}

// Tokens written one after another: a letter for the kind, the text, the
// upper case after "|" where there is one, the offset after "@".
static std::string TokenList(const std::vector<TSqlToken>& Tokens) {
  static const char Kinds[] = "wnsqbp_"; // in the order of TSqlTokenKind
  std::string S;
  for (const TSqlToken& T : Tokens) {
    if (!S.empty())
      S += ' ';
    S += Kinds[T.Kind] + T.Text;
    if (!T.Upper.empty())
      S += "|" + T.Upper;
    S += "@" + std::to_string(T.Offset);
  }
  return S;
}

TEST(OraSqlTranslateTest, CutsTextIntoTokens) {
  struct Case {
    const char* Sql;
    const char* Tokens;
  };
  const Case Cases[] = {
      // Words, quoted names, punctuation, binds, "||", strings with their
      // doubled quotes; a comment is one blank, the line break after it another.
      {"select a.b, \"Mi\"\"xed\" from t -- note\n where x=:v||'a''b'",
       "wselect|SELECT@0 _ @6 wa|A@7 p.@8 wb|B@9 p,@10 _ @11 q\"Mi\"\"xed\"@12 _ @21 "
       "wfrom|FROM@22 _ @26 wt|T@27 _ @28 _ @29 _ @36 wwhere|WHERE@38 _ @43 wx|X@44 p=@45 "
       "b:v|:V@46 p||@48 s'a''b'@50"},
      // q'..' with a bracket or any other delimiter, N'..' and Nq'..' as written.
      {"q'[it's]' N'x' nq'{y}' Q'!a!'",
       "sq'[it's]'@0 _ @9 sN'x'@10 _ @14 snq'{y}'@15 _ @22 sQ'!a!'@23"},
      // Blanks after a bind's colon; a quoted bind keeps its case; ":=" is
      // one token; a colon before no name is punctuation.
      {": 1 :\"Case\" : \"Q\" :=  : ;",
       "b: 1|:1@0 _ @3 b:\"Case\"|:\"Case\"@4 _ @11 b: \"Q\"|:\"Q\"@12 _ @17 p:=@18 _ @20 p:@22 "
       "_ @23 p;@24"},
      // Exponents, leading and trailing points, BINARY_DOUBLE letters; a
      // range's ".." ends a number, as does a second point.
      {"1e5 1E+30 .5 5. 1.5d 1f 1..n 3.4.5 2e-",
       "n1e5@0 _ @3 n1E+30@4 _ @9 n.5@10 _ @12 n5.@13 _ @15 n1.5d@16 _ @20 n1f@21 _ @23 n1@24 "
       "p.@25 p.@26 wn|N@27 _ @28 n3.4@29 n.5@32 _ @34 n2e@35 p-@37"},
      {"/* c */x--end", "_ @0 wx|X@7 _ @8"},
      {"a/*unclosed", "wa|A@0 _ @1"},
      // Bytes past ASCII belong to words and keep their case.
      {"Gr\xc3\xbc\xc3\x9f"
       "e$#_ x",
       "wGr\xc3\xbc\xc3\x9f"
       "e$#_|GR\xc3\xbc\xc3\x9f"
       "E$#_@0 _ @10 wx|X@11"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    const std::vector<TSqlToken> Tokens = TokenizeSql(C.Sql);
    EXPECT_EQ(TokenList(Tokens), C.Tokens);
    std::vector<TSqlToken> Solid = Tokens;
    std::erase_if(Solid, [](const TSqlToken& T) { return T.Kind == tkBlank; });
    EXPECT_EQ(TokenList(TokenizeSqlSolid(C.Sql)), TokenList(Solid));
  }
  struct Unclosed {
    const char* Sql;
    const char16_t* Message;
  };
  const Unclosed Unclosings[] = {
      {"x 'a''", u"ORA-01756: quoted string not properly terminated"},
      {"q'[x]", u"ORA-01756: quoted string not properly terminated"},
      {"N'x", u"ORA-01756: quoted string not properly terminated"},
      {"\"open", u"ORA-01740: missing double quote in identifier"},
      {": \"x", u"ORA-01740: missing double quote in identifier"},
  };
  for (const Unclosed& C : Unclosings) {
    SCOPED_TRACE(C.Sql);
    ExpectThrowsWithMessage<EOraReply>([&] { TokenizeSql(C.Sql); }, C.Message);
    ExpectThrowsWithMessage<EOraReply>([&] { TokenizeSqlSolid(C.Sql); }, C.Message);
  }
}

// The interpreter's tokens: no blanks, two points side by side one range
// token (a second pair, a third point or a point that begins a number stay
// apart), four end-of-file tokens after the last.
TEST(OraSqlTranslateTest, CutsPlSqlSourcesWithRanges) {
  struct Case {
    const char* Source;
    const char* Tokens;
  };
  const Case Cases[] = {
      {"for i in 1..n loop", "wfor|FOR@0 wi|I@4 win|IN@6 n1@9 p..@10 wn|N@12 wloop|LOOP@14"},
      {"a...b", "wa|A@0 p..@1 p.@3 wb|B@4"},
      {"x..5 .. 5", "wx|X@0 p.@1 n.5@2 p..@5 n5@8"},
      {"x. .y ....", "wx|X@0 p.@1 p.@3 wy|Y@4 p..@6 p..@8"},
      {"r.c..3--..\n..", "wr|R@0 p.@1 wc|C@2 p.@3 n.3@4 p..@11"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Source);
    std::string Expected = C.Tokens;
    for (int I = 0; I < 4; ++I)
      Expected += " _end-of-file@" + std::to_string(std::string(C.Source).size());
    EXPECT_EQ(TokenList(*PlSqlTokens(C.Source)), Expected);
  }
}

TEST(OraSqlTranslateTest, TakesCursorColumnsWithTheOuterColumnsTheyName) {
  struct Case {
    const char* Sql;
    const char* Rest;  // the query left, with the hidden columns
    const char* Items; // position: subquery [outer columns]
  };
  const Case Cases[] = {
      {"SELECT id, CURSOR(SELECT x FROM u) c FROM t", "SELECT id, NULL c FROM t",
       "1:SELECT x FROM u[]"},
      {"SELECT CURSOR(SELECT e.n FROM emp e WHERE e.d = d.id AND e.k = d.k), d.id FROM dept d "
       "WHERE d.id > 1",
       "SELECT NULL, d.id , d.id, d.k FROM dept d WHERE d.id > 1",
       "0:SELECT e.n FROM emp e WHERE e.d =  :p1  AND e.k =  :p2 [0 1]"},
      {"SELECT a, CURSOR(SELECT 1 FROM t WHERE t.a = 1), CURSOR(SELECT s.v FROM s WHERE s.v = t.a) "
       "FROM t JOIN s ON s.id = t.id",
       "SELECT a, NULL, NULL , t.a FROM t JOIN s ON s.id = t.id",
       "1:SELECT 1 FROM t WHERE t.a = 1[] 2:SELECT s.v FROM s WHERE s.v =  :p1 [0]"},
      {"SELECT cursor_name FROM t", "SELECT cursor_name FROM t", ""},
      {"BEGIN NULL; END;", "BEGIN NULL; END;", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    std::string Sql = C.Sql;
    std::string Items;
    for (const TCursorItem& I : TakeCursorItems(Sql)) {
      Items += (Items.empty() ? "" : " ") + std::to_string(I.Item) + ":" + I.Query + "[";
      for (size_t K = 0; K < I.Outer.size(); ++K)
        Items += (K ? " " : "") + std::to_string(I.Outer[K]);
      Items += "]";
    }
    EXPECT_EQ(Sql, C.Rest);
    EXPECT_EQ(Items, C.Items);
  }
}

// A place in a text goes to the same token of a text made from it: the one
// with as many of its likes before it, else the first; the end to the end;
// nowhere when the token is gone. A name is found by its parts, the first
// leading. Each case: the text, the place (-1: its end), the other text,
// the place there (-1: nowhere).
TEST(OraSqlTranslateTest, FindsAPlaceAgainInAnotherText) {
  struct Case {
    const char* From;
    int At;
    const char* Into;
    int Expected;
  };
  const Case Cases[] = {
      {"SELECT a, b, a FROM t", 13, "SELECT  a ,  b ,  a FROM t", 18},
      {"SELECT a, b, a FROM t", 14, "SELECT  a ,  b ,  a FROM t", 20}, // blank: the next token
      {"SELECT a, b, a FROM t", 13, "SELECT b, a FROM t", 10},         // fewer likes: the first
      {"SELECT x FROM t WHERE", -1, "SELECT x FROM t WHERE ", 22},
      {"SELECT \"~a~b\" FROM t", 7, "SELECT 1, \"ab\" FROM t", 10},
      {"SELECT zz FROM t", 7, "SELECT a FROM t", -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.From);
    const std::string_view From = C.From;
    const size_t At = C.At < 0 ? From.size() : static_cast<size_t>(C.At);
    const size_t Got = PositionInText(From, At, C.Into);
    EXPECT_EQ(Got, C.Expected < 0 ? EOraReply::Nowhere : static_cast<size_t>(C.Expected));
  }
  struct NameCase {
    const char* Sql;
    const char* Name;
    int Expected;
  };
  const NameCase Names[] = {
      {"SELECT t . c, c FROM t", "t.c", 7},
      {"SELECT c FROM \"T\" WHERE c = 1", "t", 14},
      {"SELECT b FROM t", "main.c", -1},
  };
  for (const NameCase& N : Names) {
    SCOPED_TRACE(N.Sql);
    EXPECT_EQ(NamePosition(N.Sql, N.Name),
              N.Expected < 0 ? EOraReply::Nowhere : static_cast<size_t>(N.Expected));
  }
}

// The width and type of a select item before it has a value: what the item
// alone tells, unknown for the rest.
TEST(OraSqlTranslateTest, GivesTheWidthsAndTypesOfSelectItemsTheirTextTells) {
  const std::pair<const char*, std::vector<size_t>> Cases[] = {
      {"SELECT 'hello', 'it''s' AS q, '' e FROM dual", {5, 4, 1}},
      {"SELECT USER, USER AS u, SYS_CONTEXT('USERENV', 'SESSION_USER') FROM dual", {128, 128, 256}},
      {"SELECT SYS_CONTEXT('USERENV', 'SESSION_USER', 1000), NULL, NULL n FROM dual", {0, 1, 1}},
      {"SELECT 'a' || name, USER || 'x', 'a' + 1, name, 12, UPPER(name) FROM t",
       {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [Sql, Widths] : Cases) {
    SCOPED_TRACE(Sql);
    const std::vector<std::string> Items = SelectItems(TranslateSql(Sql).Text);
    std::vector<size_t> Got;
    for (size_t I = 0; I < Items.size(); ++I)
      Got.push_back(ExpressionWidth(Items, I));
    EXPECT_EQ(Got, Widths);
  }
  // Numbers and functions of numbers are NUMBER before they have values; a
  // text literal is a CHAR of its bytes, '' (NULL) and text made of
  // literals are not.
  const std::pair<const char*, std::vector<std::string>> TypeCases[] = {
      {"SELECT 12, -3.5 x, COUNT(*), SUM(n) s, 1 + n, n FROM t GROUP BY n",
       {"NUMBER", "NUMBER", "NUMBER", "NUMBER", "", ""}},
      {"SELECT 'abc', 'it''s' AS q, '\xC3\xA9', '' e, 'a' || 'b' FROM dual",
       {"CHAR(3)", "CHAR(4)", "CHAR(2)", "", ""}},
      {"SELECT 'a' FROM dual UNION ALL SELECT 'bcd' FROM dual", {"CHAR(1)"}},
      {"SELECT 'ab' x FROM dual ORDER BY 1", {"CHAR(2)"}},
  };
  for (const auto& [Sql, Expected] : TypeCases) {
    SCOPED_TRACE(Sql);
    const std::vector<std::string> Items = SelectItems(TranslateSql(Sql).Text);
    std::vector<std::string> Types;
    for (size_t I = 0; I < Items.size(); ++I)
      Types.push_back(ExpressionType(Items, I));
    EXPECT_EQ(Types, Expected);
  }
  // Through *, q.* and the columns of subqueries, at any depth, the items
  // of the subqueries tell; a * over a table tells no count of columns.
  const std::pair<const char*, std::vector<std::string>> SourceCases[] = {
      {"SELECT * FROM (SELECT 'abc' x, 12 n FROM dual)", {"CHAR(3)", "NUMBER"}},
      {"SELECT t.*, x, t.x FROM (SELECT 'abc' AS x FROM dual) t",
       {"CHAR(3)", "CHAR(3)", "CHAR(3)"}},
      {"SELECT * FROM (SELECT * FROM (SELECT 'ab' y FROM dual) a) b", {"CHAR(2)"}},
      {"SELECT u.z, t.*, u.* FROM (SELECT 'abc' x FROM dual) t JOIN "
       "(SELECT 'de' z, 'a' || 'b' w FROM dual) u ON 1 = 1",
       {"CHAR(2)", "CHAR(3)", "CHAR(2)", ""}},
      {"SELECT x || 'a', n, y FROM (SELECT 'abc' x, name n FROM t)", {"", "", ""}},
      {"SELECT 1, 'ab', s.t.x FROM scott.t s, (SELECT 'a' || 'b', 'c' x FROM dual)",
       {"NUMBER", "CHAR(2)", ""}},
      {"SELECT * FROM t, (SELECT 'abc' x FROM dual)", {}},
  };
  for (const auto& [Sql, Expected] : SourceCases) {
    SCOPED_TRACE(Sql);
    const std::vector<std::string> Items = SourceItems(TranslateSql(Sql).Text);
    std::vector<std::string> Types;
    for (size_t I = 0; I < Items.size(); ++I)
      Types.push_back(ExpressionType(Items, I));
    EXPECT_EQ(Types, Expected);
  }
  // A national literal, which SQLite's form no longer tells: an NCHAR of its
  // characters, named with its N.
  const std::pair<const char*, const char*> NationalCases[] = {
      {"N'abc'", "NCHAR(3)"},
      {"n'it''s' AS q", "NCHAR(4)"},
      {"N'h\xE2\x82\xACllo' x", "NCHAR(5)"},
      {"NQ'[a'b]'", "NCHAR(3)"},
      {"N''", ""},
      {"'abc'", ""},
      {"N'a' || 'b'", ""},
      // A CAST to a national type, which SQLite's form no longer tells from
      // CHAR(n CHAR) and VARCHAR2(n).
      {"CAST('ab' AS NCHAR(5))", "NCHAR(5)"},
      {"cast(x as nvarchar2 (7)) v", "NVARCHAR2(7)"},
      {"CAST(CAST(x AS CHAR(2)) AS NCHAR)", "NCHAR(1)"},
      {"CAST(x AS CHAR(5 CHAR))", ""},
      {"CAST(x AS NCHAR(5)) || 'b'", ""},
  };
  for (const auto& [Item, Expected] : NationalCases)
    EXPECT_EQ(NationalItemType(Item), Expected) << Item;
  EXPECT_EQ(ExpressionColumnName("N'abc'"), "N'ABC'");
}

TEST(OraScriptTest, MatchesAnswersAndReportsBadLines) {
  const TOraScript S = TOraScript::Parse("# comment\n"
                                         "sql CREATE TABLE t (a NUMBER)\n"
                                         "answer exact select dbtimezone from dual\n"
                                         "column TZ VARCHAR2(6)\n"
                                         "row +02:00\n"
                                         "answer prefix ALTER SESSION\n"
                                         "answer exact BEGIN p(:a, :b); END;\n"
                                         "out 2 \\N\n"
                                         "split 3, 5\n",
                                         "test");
  ASSERT_EQ(S.StartupSql().size(), 1u);
  const TScriptAnswer* A = S.Find("SELECT DBTIMEZONE\n  FROM DUAL");
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(A->Rows.size(), 1u);
  EXPECT_EQ(*A->Rows[0][0], "+02:00");
  EXPECT_NE(S.Find("alter session set time_zone = '+01:00'"), nullptr);
  const TScriptAnswer* P = S.Find("begin p(:a,:b); end;");
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->IsOut(2));
  EXPECT_FALSE(P->Outs[0].second.has_value());
  EXPECT_EQ(P->SplitAt, (std::vector<size_t>{3, 5}));
  EXPECT_EQ(S.Find("SELECT 1 FROM DUAL"), nullptr);
  // The first word decides which answers are looked at: after comments, and
  // after more of them than the first bytes hold.
  EXPECT_EQ(S.Find("  -- a comment\n  begin p(:a,:b); end;"), P);
  EXPECT_EQ(S.Find("/*" + std::string(300, '*') + "/ begin p(:a,:b); end;"), P);
  EXPECT_EQ(S.Find("BEGIN q(:a, :b); END;"), nullptr);

  struct Case {
    const char* Text;
    const char* Message;
  };
  const Case Cases[] = {
      {"row 1\n", "t, line 1: \"row\" outside an answer"},
      {"answer maybe X\n", "t, line 1: expected \"answer exact|prefix <SQL>\""},
      {"answer exact X\ncolumn A NUMBER\nrow 1 | 2\n", "t, line 3: row has 2 values for 1 columns"},
      {"answer exact X\nsleep soon\n", "t, line 2: expected seconds, found \"soon\""},
      {"answer exact X\npiggyback 4\n", "t, line 2: unsupported piggyback opcode 4"},
      {"frobnicate\n", "t, line 1: unknown directive \"frobnicate\""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      TOraScript::Parse(C.Text, "t");
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), C.Message);
    }
  }
}

} // namespace
} // namespace renovo::oraserver
