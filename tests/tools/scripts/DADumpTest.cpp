// The table dump against SQLite: its lines, its errors, and a dump of every
// kind of value restored into an empty database.
#include "tools/DADump.h"

#include "access/DAConsts.h"
#include "core/MemUtils.h"
#include "rtl/Fields.h"
#include "rtl/FormatSettings.h"
#include "rtl/Streams.h"
#include "testing/TestScripts.h"
#include "tools/ToolsConsts.h"

#include "tests/tools/scripts/ScriptTestSupport.h"

namespace renovo {
namespace {

class DADumpTest : public ScriptDatabaseTest {
protected:
  void SetUp() override {
    ScriptDatabaseTest::SetUp();
    Run(u"CREATE TABLE t (id INTEGER, name VARCHAR(30))");
    Run(u"INSERT INTO t VALUES (1, 'O''Neil')");
    Dump = MakeObject<TTestDump>(nullptr);
    Dump->SetConnection(Conn.get());
    Dump->Options()->SetGenerateHeader(false);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> Result;
    for (int I = 0; I < Dump->SQL()->Count(); ++I)
      Result.push_back(StringToUtf8(Dump->SQL()->Strings(I)));
    return Result;
  }

  TObjectPtr<TTestDump> Dump;
};

TEST_F(DADumpTest, TableAndQueryLines) {
  Dump->SetTableNames(u"t");
  Dump->Backup();
  EXPECT_EQ(Lines(), std::vector<std::string>(
                         {"", "DELETE FROM t;", "INSERT INTO t VALUES (1, 'O''Neil');"}));
  Dump->Options()->SetCompleteInsert(true);
  Dump->Options()->SetGenerateHeader(true);
  Dump->Backup();
  EXPECT_EQ(Lines(), std::vector<std::string>({"-- Renovo test dump", "-- one table per block", "",
                                               "DELETE FROM t;",
                                               "INSERT INTO t(id, name) VALUES (1, 'O''Neil');"}));
  // A query dump names its table and always lists the columns.
  Dump->Options()->SetCompleteInsert(false);
  Dump->Options()->SetGenerateHeader(false);
  Dump->BackupQuery(u"SELECT name, id FROM t WHERE id = 1");
  EXPECT_EQ(Lines(), std::vector<std::string>(
                         {"", "DELETE FROM t;", "INSERT INTO t(name, id) VALUES ('O''Neil', 1);"}));
  EXPECT_EQ(StringToUtf8(Dump->TableNames()), "t");
}

// The SQL lines run as a script into another database; the dump lets go of
// a connection that is freed.
TEST_F(DADumpTest, RestoreFromLinesAndConnectionFreed) {
  Dump->SetTableNames(u"t");
  Dump->Backup();
  auto Target = Connect(u"lines.db");
  Run(Target.get(), u"CREATE TABLE t (id INTEGER, name VARCHAR(30))");
  Run(Target.get(), u"INSERT INTO t VALUES (5, 'gone')");
  Dump->SetConnection(Target.get());
  std::vector<int> Progress;
  Dump->SetOnRestoreProgress([&](TObject*, int Percent) { Progress.push_back(Percent); });
  Dump->Restore();
  EXPECT_EQ(Rows(Target.get(), u"SELECT id, name FROM t"), std::vector<std::string>({"1|O'Neil"}));
  EXPECT_EQ(Progress.size(), 2u); // after the DELETE and the INSERT
  Target.reset();
  EXPECT_EQ(Dump->Connection(), nullptr);
}

TEST_F(DADumpTest, NullBooleanAndDateTimeInAnyLocale) {
  Run(u"CREATE TABLE b (flag BOOLEAN, x INTEGER, d DATETIME)");
  Run(u"INSERT INTO b VALUES (1, NULL, '2020-01-03 02:05:09')");
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.DateSeparator = u'/';
  FormatSettings.TimeSeparator = u'.';
  FormatSettings.DecimalSeparator = u',';
  Dump->SetTableNames(u"b");
  Dump->Options()->SetAddDrop(false);
  try {
    Dump->Backup();
  } catch (...) {
    FormatSettings = Saved;
    throw;
  }
  FormatSettings = Saved;
  EXPECT_EQ(Lines(), std::vector<std::string>(
                         {"", "INSERT INTO b VALUES (-1, NULL, '2020-01-03 02:05:09');"}));
}

TEST_F(DADumpTest, EmptyTableNamesDumpEveryTable) {
  Run(u"CREATE TABLE a (x INTEGER)");
  Run(u"CREATE VIEW v AS SELECT x FROM a");
  Dump->Backup();
  EXPECT_EQ(Lines(), std::vector<std::string>({"", "DELETE FROM a;", "", "DELETE FROM t;",
                                               "INSERT INTO t VALUES (1, 'O''Neil');"}));
}

TEST_F(DADumpTest, FailureTexts) {
  auto Unbound = MakeObject<TTestDump>(nullptr);
  ExpectThrowsWithMessage<Exception>([&] { Unbound->Backup(); },
                                     LoadResString(SConnectionNotDefined));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Dump->BackupQuery(u"  "); },
                                          LoadResString(SNoSQLStatement));
  // A query dump to a stream keeps the table list, which must name at most
  // one table; BackupQuery empties it meanwhile and puts it back.
  Dump->SetTableNames(u"t;u");
  TMemoryStream Stream;
  ExpectThrowsWithMessage<Exception>([&] { Dump->BackupToStream(&Stream, u"SELECT * FROM t"); },
                                     LoadResString(STooManyTablesForQuery));
  Dump->BackupQuery(u"SELECT * FROM t");
  EXPECT_EQ(StringToUtf8(Dump->TableNames()), "t;u");
  Dump->SetTableNames(u"");
  ExpectThrowsWithMessage<Exception>([&] { Dump->BackupQuery(u"SELECT 1 AS x"); },
                                     LoadResString(SQueryNotOneTable));
  EXPECT_EQ(Conn->ConnectCount(), 1); // every counted connect given back
}

// Every kind of value dumps to a file, restores into an empty database and
// reads back equal; restore progress from the stream ends with 100.
TEST_F(DADumpTest, RoundTripThroughAFile) {
  const String Create =
      u"CREATE TABLE v (n INTEGER, s VARCHAR(40), f DOUBLE, c CURRENCY, m DECIMAL, "
      u"d DATE, dt DATETIME, ts SQLTIMESTAMP, b BLOB, flag BOOLEAN)";
  Run(Create);
  Run(u"INSERT INTO v VALUES (9223372036854775807, 'it''s \uD55C\uAE00 \U0001F600', 0.1, "
      u"12345.6789, '12345.678901', '2020-02-29', '2020-01-03 02:05:09.250', "
      u"'2021-06-30 12:00:00.005', X'68656C6C6F', 1)");
  Run(u"INSERT INTO v VALUES (-9223372036854775808, '', 1e300, -0.0001, '-0.5', "
      u"'1899-12-30', '1999-12-31 23:59:59', '2021-06-30 12:00:00', X'', 0)");
  Run(u"INSERT INTO v VALUES (0, NULL, 4.9406564584124654e-324, NULL, NULL, NULL, NULL, "
      u"NULL, NULL, NULL)");
  const String Query = u"SELECT * FROM v ORDER BY n";
  const std::vector<std::string> Before = Rows(Query);

  const String File = Dir.File(u"v.sql");
  Dump->SetTableNames(u"v");
  Dump->BackupToFile(File);

  auto Target = Connect(u"restored.db");
  Run(Target.get(), Create);
  auto Restore = MakeObject<TTestDump>(nullptr);
  Restore->SetConnection(Target.get());
  std::vector<int> Progress;
  Restore->SetOnRestoreProgress([&](TObject*, int Percent) { Progress.push_back(Percent); });
  Restore->RestoreFromFile(File);
  EXPECT_EQ(Rows(Target.get(), Query), Before);
  // Value by value, exactly (texts of values may round).
  auto Original = MakeObject<TUniQuery>(nullptr);
  auto Restored = MakeObject<TUniQuery>(nullptr);
  for (auto& [Q, C] :
       {std::pair(Original.get(), Conn.get()), std::pair(Restored.get(), Target.get())}) {
    Q->SetConnection(C);
    Q->SetSQLText(Query);
    Q->Open();
  }
  ASSERT_EQ(Original->RecordCount(), Restored->RecordCount());
  for (; !Original->Eof(); Original->Next(), Restored->Next())
    for (int I = 0; I < Original->FieldCount(); ++I) {
      TField* Field = Original->Fields()->Fields(I);
      SCOPED_TRACE(StringToUtf8(Field->FieldName()));
      EXPECT_TRUE(VariantsEqual(Field->AsVariant(), Restored->Fields()->Fields(I)->AsVariant()));
    }
  // The mended forms: milliseconds with three digits, shortest doubles.
  TFileStream In(File, fmOpenRead);
  std::string Bytes(static_cast<size_t>(In.Size()), '\0');
  In.ReadBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
  EXPECT_EQ(Bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
  for (const char* Part : {"'2021-06-30 12:00:00.005'", "'2020-01-03 02:05:09.250'", ", 0.1, ",
                           ", 1e+300, ", ", 5e-324, ", "'it''s \xED\x95\x9C"})
    EXPECT_NE(Bytes.find(Part), std::string::npos) << Part;
  ASSERT_FALSE(Progress.empty());
  EXPECT_EQ(Progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));
}

// Bytes that are no text in the dump's encoding fail the backup, naming the
// table and the field.
TEST_F(DADumpTest, BinaryThatIsNotTextFails) {
  Run(u"CREATE TABLE bin (id INTEGER, data BLOB)");
  Run(u"INSERT INTO bin VALUES (1, X'00FF10')");
  Dump->SetTableNames(u"bin");
  ExpectThrowsWithMessage<EDADumpError>([&] { Dump->Backup(); },
                                        FormatRes(SDumpBinaryValue, {u"bin", u"data", 3}));
}

} // namespace
} // namespace renovo
