// The agent's whole run through the universal connection and query over the
// Oracle provider in Direct mode, recorded at the call table and compared
// call by call with the recorded run: settings without a call, the first
// logon with the environment, session set-up, the version query, logoff, the
// second logon, the BLOB query read through the blob stream, logoff, and the
// environment released at the end.
#include "access/Uni.h"
#include "core/Blobs.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/direct/DirectInit.h"
#include "platform/Startup.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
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

// The universal query keeps flat buffers off (its option's default), so the
// version text longer than 31 bytes comes through a fetch-buffer slot: the
// define targets the slot, the indicator stays in the record.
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

  // The agent's settings reach no call.
  auto Connection = MakeObject<TUniConnection>(nullptr);
  Connection->SetProviderName(u"Oracle");
  Connection->SetServer(Utf8ToString(Address));
  Connection->SetUsername(u"scott");
  Connection->SetPassword(u"tiger");
  Connection->SetLoginPrompt(false);
  Connection->SetAutoCommit(false);
  for (const auto& [Name, Value] :
       std::vector<std::pair<String, String>>{{u"Oracle.Direct", u"True"},
                                              {u"Oracle.CharLength", u"2"},
                                              {u"Oracle.Charset", u"KO16KSC5601"},
                                              {u"Oracle.DateFormat", u"YYYY-MM-DD"},
                                              {u"Oracle.DateLanguage", u"KOREAN"}})
    Connection->SpecificOptions()->SetValues(Name, Value);
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Connection.get());
  Query->SetFetchRows(1);
  Query->SpecificOptions()->SetValues(u"Oracle.FetchAll", u"True");
  EXPECT_EQ(Trace.Take(), TCalls{});

  // The environment with its error handle, then the logon.
  Connection->Connect();
  EXPECT_EQ(Trace.Take(), FirstAgentLogon(Address));

  // The version query; reading the text makes no call.
  const char* VersionSQL = "SELECT verinfo FROM appinfo WHERE gu = '2'";
  Query->SQL()->Clear();
  Query->SQL()->Add(Utf8ToString(VersionSQL));
  Query->Open();
  EXPECT_EQ(Query->FieldByName(u"verinfo")->AsString(), u"2.0.0.0");
  Query->Close();
  {
    const std::string Item =
        std::to_string(SizeOfItemHeader + Query->GetIRecordSet()->RecordSize());
    const std::string Slot = std::to_string((82 + SizeOfIntPtr - 1) / SizeOfIntPtr * SizeOfIntPtr);
    TCalls Expected = RecordedOpening(VersionSQL, {"OCI_ATTR_CHARSET_FORM", "OCI_ATTR_CHAR_SIZE"});
    for (int Rows : {1, 2}) // a block of 1, then one of 2 that finds no more
      AppendCalls(Expected, TextBlockFetch(Slot, Item, Rows));
    EXPECT_EQ(Trace.Take(), Expected);
  }
  EXPECT_EQ(Query->FetchRows(), 1);

  // Logoff and the second logon on the same environment.
  Connection->Disconnect();
  EXPECT_EQ(Trace.Take(), LogoffAfterQuery());
  Connection->Connect();
  EXPECT_EQ(Trace.Take(), AgentLogon(Address));

  // The BLOB query; the program comes from memory through the blob stream.
  const char* BlobSQL = "SELECT bfile FROM appinfo WHERE gu = '2'";
  Query->SQL()->Clear();
  Query->SQL()->Add(Utf8ToString(BlobSQL));
  Query->Open();
  const std::string Item = std::to_string(SizeOfItemHeader + Query->GetIRecordSet()->RecordSize());
  TCalls Expected = RecordedOpening(BlobSQL, {"OCI_ATTR_DATA_SIZE"});
  // The row's locator, the fetch, the LOB read at once in polling pieces:
  // the first into the block's scratch piece, each further one twice as
  // large with its header.
  AppendCalls(Expected, BlobBlockFetch(Item, 1));
  std::vector<size_t> Pieces;
  for (size_t Read = 0, Size = size_t(DefaultPieceSize); Read < Program.size();
       Read += Size, Size = 2 * (Size + SizeOfPieceHeader) - SizeOfPieceHeader)
    Pieces.push_back(Size);
  AppendCalls(Expected, BlobRead(Pieces));
  // Two locators for a block that brings nothing; freed with it.
  AppendCalls(Expected, BlobBlockFetch(Item, 2));
  AppendCalls(Expected, LocatorFree());
  AppendCalls(Expected, LocatorFree());
  EXPECT_EQ(Trace.Take(), Expected);
  {
    std::unique_ptr<TStream> Blob = Query->CreateBlobStream(Query->FieldByName(u"bfile"), bmRead);
    std::string Bytes(static_cast<size_t>(Blob->Size()), '\0');
    Blob->ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    EXPECT_TRUE(Bytes == Program);
  }
  EXPECT_EQ(Trace.Take(), TCalls{}); // read from memory
  // The record's LOB goes with the query; the logoff as after the version
  // query.
  Query->Close();
  EXPECT_EQ(Trace.Take(), LocatorFree());
  Connection->Disconnect();
  EXPECT_EQ(Trace.Take(), LogoffAfterQuery());
  Query.reset();
  Connection.reset();
  EXPECT_EQ(Trace.Take(), TCalls{});

  // The environment goes with the home.
  Home->Release();
  EXPECT_EQ(Trace.Take(), EnvironmentRelease());
}

} // namespace
} // namespace renovo
