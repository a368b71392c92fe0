// tests/tools/monitor/oracle/DASQLMonitorOracleTest.cpp - the SQL monitor on the
// universal components over the Oracle provider in Direct mode against the
// test server: the OnSQL texts and the monitoring tool's events of a
// connect, a query with parameters, an execute, a commit and a rollback, a
// statement the server refuses and a disconnect.
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "testing/ProviderFixture.h"
#include "tools/DASQLMonitor.h"
#include "tools/ToolsInit.h"
#include "tools/ToolsInitPrivate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/oracle/provider/components/OraComponentsFixture.h"
#include "tests/tools/WexlogTestSupport.h"
#include "tests/tools/monitor/MonitorTestSupport.h"
#include "tests/tools/monitor/oracle/MonitorOracleTestInit.h"

namespace renovo {

const TLibraryDesc MonitorOracleTestLibrary = {
    "monitor_oracle_tests", {&ToolsLibrary, &OracleComponentsTestLibrary}, nullptr, nullptr};

namespace {

class DASQLMonitorOracleTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    FreeWexlog();
  }
  void TearDown() override { FreeWexlog(); }
};

TEST_F(DASQLMonitorOracleTest, TracesOfTheOracleProvider) {
  TWexlogReceiver Receiver;
  std::vector<std::string> OnSQL;
  auto Monitor = MakeRecordingMonitor({moWexlog}, Receiver.Port(), OnSQL);
  Monitor->SetActive(true);

  TObjectPtr<TUniConnection> Conn = NewUniConnection(ProviderFixture());
  Conn->SetName(u"Conn");
  const std::string Server = U8(Conn->Server());
  Conn->Connect();
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  Lower->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (5, 'abc')");
  Lower->ExecuteSQL(u"INSERT INTO renovo_access_t (id, name) VALUES (6, 'x')");
  Lower->ExecuteSQL(u"COMMIT");

  auto Query = RunQueryWithParams(
      Conn.get(), u"SELECT id, name FROM renovo_access_t WHERE id = :ID AND name = :S");

  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetName(u"Cmd");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"UPDATE renovo_access_t SET name = 'y' WHERE id > 0");
  Conn->StartTransaction();
  SQL->Execute();
  Conn->Commit();
  Conn->StartTransaction();
  Conn->Rollback();
  SQL->SetSQLText(u"INSERT INTO nowhere VALUES (1)");
  EXPECT_THROW(SQL->Execute(), EDatabaseError);
  Conn->Disconnect();

  const std::string Sel = "SELECT id, name FROM renovo_access_t WHERE id = :ID AND name = :S";
  const std::string P = ":ID(Integer,IN)=5 \r\n:S(String[3],IN)='abc'";
  const std::string Upd = "UPDATE renovo_access_t SET name = 'y' WHERE id > 0";
  const std::string Refused = "ORA-00942: table or view does not exist";
  const std::vector<std::string> WantOnSQL = {
      "5:Connect: scott@" + Server,
      "0:Prepare: " + Sel + "\r\n" + P,
      "1:" + Sel + "\r\n" + P,
      "0:Unprepare: " + Sel + "\r\n" + P,
      "6:Start: ",
      "1:" + Upd,
      "6:Commit: ",
      "6:Start: ",
      "6:Rollback: ",
      "1:INSERT INTO nowhere VALUES (1)",
      "3:Error: " + Refused,
      "5:Disconnect: scott@" + Server,
  };
  EXPECT_EQ(OnSQL, WantOnSQL);

  const std::string Tr = "|obj=trConn/2/TUniTransaction|parent=Conn/1|sql=|params=0";
  const std::string QObj = "|obj=Q/4/TUniQuery|parent=Conn/1|sql=";
  const std::string CmdObj = "|obj=Cmd/3/TUniSQL|parent=Conn/1|sql=";
  const std::vector<std::string> WantEvents = {
      "S2 #1 Connect: scott@" + Server +
          "|obj=Conn/1/TUniConnection|parent=/0|sql=Username=scott\r\n" + "Server=" + Server +
          "|params=0",
      EndLine(2, 1),
      "S8 #2 SQL Prepare: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(8, 2),
      "S10 #3 SQL Execute: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(10, 3),
      "S9 #4 SQL Unprepare: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(9, 4),
      "S4 #5 Start: " + Tr,
      EndLine(4, 5),
      "S10 #6 SQL Execute: " + Upd + "\r\n" + CmdObj + Upd + "|params=0",
      EndLine(10, 6, 2),
      "S5 #7 Commit: " + Tr,
      EndLine(5, 7),
      "S4 #8 Start: " + Tr,
      EndLine(4, 8),
      "S6 #9 Rollback: " + Tr,
      EndLine(6, 9),
      "S10 #10 SQL Execute: INSERT INTO nowhere VALUES (1)\r\n" + CmdObj +
          "INSERT INTO nowhere VALUES (1)|params=0",
      // The error goes as an end event with message id 0 (the client's last).
      EndLine(16, 10, 0, 1, Refused),
      "S3 #11 Disconnect: scott@" + Server + "|obj=Conn/1/TUniConnection|parent=/0|sql=|params=0",
      EndLine(3, 11),
  };
  ASSERT_TRUE(Receiver.WaitUntil([&](const std::vector<TReceivedItem>& Items) {
    return EventLines(Items).size() >= WantEvents.size();
  }));
  EXPECT_EQ(EventLines(Receiver.Items()), WantEvents);
}

} // namespace
} // namespace renovo
