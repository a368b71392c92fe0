// The agent's whole run through its own database object (the seam bound to
// the universal connection and query) over the Oracle provider in Direct
// mode, recorded at the call table and compared call by call with the
// recorded run: settings without a call, the version check (the first logon
// with the environment, session set-up, the version query, logoff), the
// download (the second logon, the BLOB query read through the blob stream
// into the installed program, logoff), and the environment released at the
// end.
#include "access/Uni.h"
#include "agent/uRenovoCore.h"
#include "agent/uUniDatabase.h"
#include "core/Blobs.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/direct/DirectInit.h"
#include "platform/Files.h"
#include "platform/Startup.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/oracle/direct/DirectTestData.h"
#include "tests/oracle/provider/OraCallTrace.h"

namespace renovo {
namespace {

// The agent's logoff after a query: the statement handle the record set
// kept prepared goes with the session (before it ends), then the session,
// server and service context.
std::vector<std::string> LogoffAfterQuery() {
  std::vector<std::string> Calls = {"OCIHandleFree(stmt, OCI_HTYPE_STMT)"};
  AppendCalls(Calls, AgentLogoff());
  return Calls;
}

// The agent's own database object (the seam bound to the universal
// components) set up and driven by the agent's own steps. The universal
// query keeps flat buffers off (its option's default), so the version text
// longer than 31 bytes comes through a fetch-buffer slot: the define targets
// the slot, the indicator stays in the record.
TEST(OraAgentRunTest, WholeRunFollowsTheRecordedRun) {
  TStartup DirectLayer({&OracleDirectLibrary});
  TTempDir Dir;
  std::string Program(100000, '\0');
  for (size_t I = 0; I < Program.size(); ++I)
    Program[I] = char((I * 7919) >> 3);
  std::ofstream(Dir.NativePath() + "/program.bin", std::ios::binary) << Program;
  {
    std::ofstream Script(Dir.NativePath() + "/publish.script");
    Script << "sql CREATE TABLE appinfo (gu VARCHAR2(10), verinfo VARCHAR2(40), bfile BLOB)\n"
           << "sql INSERT INTO appinfo VALUES ('2', '2.0.0.0', readfile('program.bin'))\n";
  }
  TTestServerConfig Cfg;
  Cfg.Users = {{"scott", "tiger", false}};
  Cfg.ScriptFile = Dir.NativePath() + "/publish.script";
  Cfg.DatabaseFile = Dir.NativePath() + "/db.sqlite";
  TTestServer Server(Cfg);
  const std::string Address = "127.0.0.1:" + std::to_string(Server.Port()) + "/ORCLPDB1";

  // A fresh Direct home, so that the run's first connect makes the
  // environment.
  TOracleHome* Home = OracleHomes->Direct();
  Home->Release();
  Home->Init();
  TOCICallTrace Trace(*Home->OCI8());
  using TCalls = std::vector<std::string>;

  // A: the agent's settings reach no call. Its connect time-out reaches the
  // logon as the value of the connect time-out attribute; its time-out of
  // the calls is the run's own watch and reaches no call.
  TUniAgentDatabase Database;
  std::unique_ptr<TAgentConnection> Connection = Database.CreateConnection();
  std::unique_ptr<TAgentQuery> Query = Database.CreateQuery();
  const TAgentTimeouts Timeouts;
  ConfigureConnection(*Connection, Utf8ToString(Address), u"scott", u"tiger", Timeouts.Connect);
  ConfigureQuery(*Query, *Connection);
  EXPECT_EQ(Trace.Take(), TCalls{});
  // The item size (header and record) of each open's blocks, which the
  // defines' arrays step by, kept by an after-open handler of the component
  // behind the agent's query (it makes no call).
  std::vector<std::string> ItemSizes;
  TUniQuery* Uni = dynamic_cast<TUniAgentQuery&>(*Query).Query();
  Uni->SetAfterOpen([&](TDataSet*) {
    ItemSizes.push_back(std::to_string(SizeOfItemHeader + Uni->GetIRecordSet()->RecordSize()));
  });

  // The version check makes the environment with its error handle, logs on,
  // runs the version query (reading the text makes no call) and logs off.
  EXPECT_EQ(GetRemoteVersion(*Connection, *Query), u"2.0.0.0");
  const char* VersionSQL = "SELECT verinfo FROM appinfo WHERE gu = '2'";
  TCalls Expected = FirstAgentLogon(Address, Timeouts.Connect);
  AppendCalls(Expected,
              RecordedOpening(VersionSQL, {"OCI_ATTR_CHARSET_FORM", "OCI_ATTR_CHAR_SIZE"}));
  const std::string Slot = std::to_string((82 + SizeOfIntPtr - 1) / SizeOfIntPtr * SizeOfIntPtr);
  for (int Rows : {1, 2}) // a block of 1, then one of 2 that finds no more
    AppendCalls(Expected, TextBlockFetch(Slot, ItemSizes.at(0), Rows));
  AppendCalls(Expected, LogoffAfterQuery());
  EXPECT_EQ(Trace.Take(), Expected);

  // The download logs on again on the same environment and runs the BLOB
  // query: the row's locator, the fetch, the LOB read at once in polling
  // pieces (the first into the block's scratch piece, each further one twice
  // as large with its header), two locators for a block that brings nothing,
  // freed with it; the program comes from memory through the blob stream;
  // the record's LOB goes with the query, then the logoff.
  const String AgentDir = PathWithDelimiter(Utf8ToString(Dir.NativePath()));
  EXPECT_TRUE(DownloadAndReplace(*Connection, *Query, AgentDir));
  const char* BlobSQL = "SELECT bfile FROM appinfo WHERE gu = '2'";
  Expected = AgentLogon(Address, Timeouts.Connect);
  AppendCalls(Expected, RecordedOpening(BlobSQL, {"OCI_ATTR_DATA_SIZE"}));
  AppendCalls(Expected, BlobBlockFetch(ItemSizes.at(1), 1));
  std::vector<size_t> Pieces;
  for (size_t Read = 0, Size = size_t(DefaultPieceSize); Read < Program.size();
       Read += Size, Size = 2 * (Size + SizeOfPieceHeader) - SizeOfPieceHeader)
    Pieces.push_back(Size);
  AppendCalls(Expected, BlobRead(Pieces));
  AppendCalls(Expected, BlobBlockFetch(ItemSizes.at(1), 2));
  for (int Locator = 0; Locator < 3; ++Locator)
    AppendCalls(Expected, LocatorFree());
  AppendCalls(Expected, LogoffAfterQuery());
  EXPECT_EQ(Trace.Take(), Expected);
  {
    std::ifstream Installed(StringToUtf8(AgentDir) + "Quillon.exe", std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(Installed)),
                            std::istreambuf_iterator<char>());
    EXPECT_TRUE(Bytes == Program);
  }
  Query.reset();
  Connection.reset();
  EXPECT_EQ(Trace.Take(), TCalls{});

  // The environment goes with the home.
  Home->Release();
  EXPECT_EQ(Trace.Take(), EnvironmentRelease());
}

} // namespace
} // namespace renovo
