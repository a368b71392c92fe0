// Long BLOB values of one row selected again and again: the test server
// keeps their bytes once, and each locator still reads the value it was
// selected with when another locator of the row writes.
#include "oracle/direct/DirectConnection.h"
#include "oracle/direct/DirectStatement.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/oracle/direct/DirectTestData.h"

namespace renovo {
namespace {

class DirectLobSharedTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Longer than the values the server copies rather than compares.
    for (size_t I = 0; Value.size() < 100000; ++I)
      Value += static_cast<char>(I * 7 % 251);
    WriteFileBytes(Dir.File(u"value.bin"), Value);
    Other = Value;
    Other[0] = '#';
    WriteFileBytes(Dir.File(u"other.bin"), Other);
    Server.reset(StartScottServer(Dir, "sql CREATE TABLE docs (id NUMBER(10), data BLOB)\n"
                                       "sql INSERT INTO docs VALUES (1, readfile('value.bin'))\n"
                                       "sql INSERT INTO docs VALUES (2, readfile('other.bin'))\n"));
    Conn.Connect("127.0.0.1:" + std::to_string(Server->Port()) + "/ORCLPDB1", "scott", "tiger");
  }
  void TearDown() override {
    Conn.Disconnect();
    Server->Stop();
  }

  TDirectLob Select() {
    TDirectStatement S(&Conn);
    S.Prepare("SELECT data FROM docs WHERE id = 1");
    S.Execute();
    EXPECT_EQ(S.Fetch(1), 1u);
    return S.Rows().at(0).at(0).AsLob();
  }
  std::string Read(TDirectLob Lob) {
    std::string Data;
    for (uint64_t Offset = 1; uint64_t N = Conn.LobRead(Lob, Offset, 30000, Data);)
      Offset += N;
    return Data;
  }
  void Run(const char* Sql) {
    TDirectStatement S(&Conn);
    S.Prepare(Sql);
    S.Execute();
  }

  TTempDir Dir;
  std::string Value, Other; // two long values differing in their first byte only
  std::unique_ptr<TTestServer> Server;
  TDirectConnection Conn;
};

TEST_F(DirectLobSharedTest, EachLocatorKeepsTheValueItWasSelectedWith) {
  TDirectLob First = Select(), Second = Select();
  EXPECT_EQ(Read(First), Value);
  EXPECT_EQ(Read(Second), Value);

  // A write through one locator changes the row and that locator's value.
  EXPECT_EQ(Conn.LobWrite(First, 2, "XYZ"), 3u);
  std::string Written = Value;
  Written.replace(1, 3, "XYZ");
  EXPECT_EQ(Read(First), Written);
  EXPECT_EQ(Read(Second), Value);
  TDirectLob Third = Select(), Fourth = Select();
  EXPECT_EQ(Read(Third), Written);

  // A trim through a locator that shares the row's new value leaves the
  // other as it was.
  Conn.LobTrim(Third, 10);
  EXPECT_EQ(Read(Third), Written.substr(0, 10));
  EXPECT_EQ(Read(Fourth), Written);
  EXPECT_EQ(Read(First), Written);
  EXPECT_EQ(Read(Select()), Written.substr(0, 10));
}

// The row's value selected unchanged is shared without comparing its bytes;
// every statement that changes rows in between, a rollback among them (it
// changes rows while counting none), makes the next select read afresh.
TEST_F(DirectLobSharedTest, ARowChangedInBetweenReadsItsNewValue) {
  EXPECT_EQ(Read(Select()), Value);
  EXPECT_EQ(Read(Select()), Value);
  Run("UPDATE docs SET data = (SELECT data FROM docs WHERE id = 2) WHERE id = 1");
  EXPECT_EQ(Read(Select()), Other);
  EXPECT_EQ(Read(Select()), Other);
  Conn.Rollback();
  EXPECT_EQ(Read(Select()), Value);
  Run("SAVEPOINT s");
  Run("UPDATE docs SET data = (SELECT data FROM docs WHERE id = 2) WHERE id = 1");
  EXPECT_EQ(Read(Select()), Other);
  Run("ROLLBACK TO SAVEPOINT s");
  EXPECT_EQ(Read(Select()), Value);
  Conn.Commit();
  EXPECT_EQ(Read(Select()), Value);
}

} // namespace
} // namespace renovo
