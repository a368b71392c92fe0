// The connection's name lists and statement shortcuts against SQLite.
#include "access/DAConsts.h"
#include "rtl/StringLists.h"

#include "tests/tools/scripts/ScriptTestSupport.h"

namespace renovo {
namespace {

class ConnectionOpsTest : public ScriptDatabaseTest {
protected:
  void SetUp() override {
    ScriptDatabaseTest::SetUp();
    Run(u"CREATE TABLE emp (id INTEGER PRIMARY KEY, name VARCHAR(30))");
    Run(u"CREATE TABLE \"my table\" (a INTEGER, \"b c\" INTEGER)");
    Run(u"CREATE TABLE pair (x INTEGER, y INTEGER, PRIMARY KEY (y, x))");
    Run(u"CREATE VIEW v AS SELECT id FROM emp");
  }
  static std::string Joined(const TStrings& List) { return StringToUtf8(List.CommaText()); }
};

TEST_F(ConnectionOpsTest, NameLists) {
  TStringList List;
  List.Add(u"stale");
  Conn->GetTableNames(&List, /*AllTables=*/false, /*OnlyTables=*/true);
  EXPECT_EQ(Joined(List), "emp,\"\"\"my table\"\"\",pair");
  Conn->GetTableNames(&List);
  EXPECT_EQ(Joined(List), "emp,\"\"\"my table\"\"\",pair,v");
  Conn->GetFieldNames(u"my table", &List);
  EXPECT_EQ(Joined(List), "a,\"\"\"b c\"\"\"");
  Conn->GetKeyFieldNames(u"pair", &List);
  EXPECT_EQ(Joined(List), "y,x");
  Conn->GetKeyFieldNames(u"my table", &List);
  EXPECT_EQ(List.Count(), 0);
  // The counted connects were all given back.
  EXPECT_EQ(Conn->ConnectCount(), 1);
}

TEST_F(ConnectionOpsTest, ExecSQLAndItsParameters) {
  EXPECT_TRUE(VarIsNull(Conn->ExecSQL(u"INSERT INTO emp VALUES (:id, :name)", {7, u"ann"})));
  EXPECT_TRUE(VarIsEmpty(
      Conn->ExecSQLEx(u"INSERT INTO emp VALUES (:id, :name)", {u"name", u"bob", u"id", 8})));
  Conn->ExecSQLEx(u"DELETE FROM emp WHERE id = 99", {Null()});
  // A 32-bit unsigned value above 2^31 - 1 keeps its value (it used to
  // wrap to a negative Integer).
  Conn->ExecSQL(u"INSERT INTO emp VALUES (:id, :name)", {Variant(uint32_t(4000000000u)), u"big"});
  EXPECT_EQ(Rows(u"SELECT id, name FROM emp ORDER BY id"),
            std::vector<std::string>({"7|ann", "8|bob", "4000000000|big"}));
  const String Invalid = LoadResString(SInvalidParamsArray);
  ExpectThrowsWithMessage<Exception>([&] { Conn->ExecSQLEx(u"SELECT 1", {u"A"}); }, Invalid);
  ExpectThrowsWithMessage<Exception>([&] { Conn->ExecSQLEx(u"SELECT 1", {1, 2}); }, Invalid);
}

} // namespace
} // namespace renovo
