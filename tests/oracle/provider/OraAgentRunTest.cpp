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

// The calls of one internal statement (sequence S): cursor, prepare, the
// binds given, execute, row count, function code for an ALTER, error offset,
// cursor freed.
std::vector<std::string> InternalStatement(size_t Length, bool Alter,
                                           const std::vector<std::string>& Binds = {}) {
  std::vector<std::string> S = {"OCIHandleAlloc(*, *, 4, 0, *)", "OCIAttrSet2(*, 4, *, 0, 11, *)",
                                "OCIAttrSet2(*, 4, *, 0, 13, *)",
                                "OCIStmtPrepare3(*, *, *, *, " + std::to_string(Length) + ", 1, 0)",
                                "OCIAttrGet1(*, 4, *, *, 24, *)"};
  S.insert(S.end(), Binds.begin(), Binds.end());
  S.insert(S.end(), {"OCIStmtExecute(*, *, *, 1, 0, *, *, 0)", "OCIAttrGet1(*, 4, *, *, 9, *)"});
  if (Alter)
    S.push_back("OCIAttrGet1(*, 4, *, *, 10, *)");
  S.insert(S.end(), {"OCIAttrGet1(*, 4, *, *, 129, *)", "OCIHandleFree(*, 4)"});
  return S;
}

// B2-B6: the service context's error handle, the plain logon with the
// agent's attributes, the two NLS statements, the server version and the
// session block with its eight output binds.
std::vector<std::string> Logon(size_t ServerLength) {
  std::vector<std::string> Calls = {"OCIHandleAlloc(*, *, 2, 0, *)",
                                    "OCIHandleAlloc(*, *, 3, 0, *)",
                                    "OCIHandleAlloc(*, *, 8, 0, *)",
                                    "OCIHandleAlloc(*, *, 9, 0, *)",
                                    "OCIServerAttach(*, *, *, " + std::to_string(ServerLength) +
                                        ", 0)",
                                    "OCIAttrSet1(*, 3, *, 0, 6, *)",
                                    "OCIAttrSet1(*, 9, *, 5, 22, *)",
                                    "OCIAttrSet1(*, 9, *, 5, 23, *)",
                                    "OCIAttrSet1(*, 3, *, 0, 10001, *)",
                                    "OCIAttrSet1(*, 3, *, 11, 20, *)",
                                    "OCIAttrSet1(*, 3, *, 0, 10002, *)",
                                    "OCISessionBegin(*, *, *, 1, 0)",
                                    "OCIAttrSet1(*, 3, *, 0, 7, *)"};
  AppendCalls(Calls,
              InternalStatement(std::strlen("ALTER SESSION SET NLS_DATE_LANGUAGE='KOREAN'"), true));
  AppendCalls(Calls, InternalStatement(
                         std::strlen("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'"), true));
  Calls.push_back("OCIServerVersion(*, *, *, 255, 3)");
  std::vector<std::string> Binds;
  for (const auto& [Name, Size, Type] :
       std::vector<std::tuple<std::string, int, int>>{{"MaxCharLength", 4, 3},
                                                      {"MinCharLength", 4, 3},
                                                      {"NlsDateLanguage", 41, 5},
                                                      {"NlsDateFormat", 41, 5},
                                                      {"NlsNumericCharacters", 41, 5},
                                                      {"NlsTimeStampFormat", 41, 5},
                                                      {"NlsTimeStampTZFormat", 41, 5},
                                                      {"CharsetId", 4, 3}})
    Binds.push_back("OCIBindByName(*, *, *, *, " + std::to_string(Name.size()) + ", *, " +
                    std::to_string(Size) + ", " + std::to_string(Type) + ", *, *, *, 0, *, 0)");
  AppendCalls(Calls, InternalStatement(SessionBlock().size(), false, Binds));
  return Calls;
}

// C7, E8: the statement handle the record set kept prepared goes with the
// session (before it ends), then the session, server and service context.
const std::vector<std::string> Logoff = {"OCIHandleFree(*, 4)",      "OCISessionEnd(*, *, *, 0)",
                                         "OCIServerDetach(*, *, 0)", "OCIHandleFree(*, 3)",
                                         "OCIHandleFree(*, 9)",      "OCIHandleFree(*, 8)",
                                         "OCIHandleFree(*, 2)"};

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

  // A: the agent's settings reach no call.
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

  // B: the environment with its error handle, then the logon.
  Connection->Connect();
  TCalls Expected = {"OCIEnvCreate(*, 7, *, *, *, *, 0, *)", "OCIHandleAlloc(*, *, 2, 0, *)"};
  AppendCalls(Expected, Logon(Address.size()));
  EXPECT_EQ(Trace.Take(), Expected);

  // C: the version query; reading the text makes no call.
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
    Expected = RecordedOpening(std::strlen(VersionSQL), {"32", "286"});
    for (int Rows : {1, 2}) // C4, C5: a block of 1, then one of 2 that finds no more
      AppendCalls(Expected, {"OCIDefineByPos(*, *, *, 1, *, 81, 5, *, *, *, 0)",
                             "OCIAttrSet1(*, 6, *, 0, 31, *)",
                             "OCIDefineArrayOfStruct(*, *, " + Slot + ", " + Item + ", 0, 0)",
                             "OCIStmtFetch(*, *, " + std::to_string(Rows) + ", 2, 0)",
                             "OCIAttrGet1(*, 4, *, *, 9, *)"});
    EXPECT_EQ(Trace.Take(), Expected);
  }
  EXPECT_EQ(Query->FetchRows(), 1);

  // C7, D: logoff and the second logon on the same environment.
  Connection->Disconnect();
  EXPECT_EQ(Trace.Take(), Logoff);
  Connection->Connect();
  EXPECT_EQ(Trace.Take(), Logon(Address.size()));

  // E: the BLOB query; the program comes from memory through the blob
  // stream.
  const char* BlobSQL = "SELECT bfile FROM appinfo WHERE gu = '2'";
  Query->SQL()->Clear();
  Query->SQL()->Add(Utf8ToString(BlobSQL));
  Query->Open();
  const std::string Item = std::to_string(SizeOfItemHeader + Query->GetIRecordSet()->RecordSize());
  const std::string Ptr = std::to_string(SizeOfIntPtr);
  const TCalls Define = {"OCIDefineByPos(*, *, *, 1, *, " + Ptr + ", 113, *, *, *, 0)",
                         "OCIDefineArrayOfStruct(*, *, " + Ptr + ", " + Item + ", 0, 0)"};
  Expected = RecordedOpening(std::strlen(BlobSQL), {"1"});
  // E4: the row's locator, the fetch, the LOB read at once in polling
  // pieces: the first into the block's scratch piece, each further one twice
  // as large with its header.
  AppendCalls(Expected, {"OCIDescriptorAlloc(*, *, 50, 0, *)"});
  AppendCalls(Expected, Define);
  AppendCalls(Expected, {"OCIStmtFetch(*, *, 1, 2, 0)", "OCIAttrGet1(*, 4, *, *, 9, *)",
                         "OCILobLocatorIsInit(*, *, *, *)", "OCILobCharSetForm(*, *, *, *)"});
  for (size_t Read = 0, Size = size_t(DefaultPieceSize); Read < Program.size();
       Read += Size, Size = 2 * (Size + SizeOfPieceHeader) - SizeOfPieceHeader)
    Expected.push_back("OCILobRead(*, *, *, *, 1, *, " + std::to_string(Size) + ", *, *, 0, 0)");
  // E5: two locators for a block that brings nothing; freed with it.
  AppendCalls(Expected,
              {"OCIDescriptorAlloc(*, *, 50, 0, *)", "OCIDescriptorAlloc(*, *, 50, 0, *)"});
  AppendCalls(Expected, Define);
  AppendCalls(Expected, {"OCIStmtFetch(*, *, 2, 2, 0)", "OCIAttrGet1(*, 4, *, *, 9, *)",
                         "OCILobIsTemporary(*, *, *, *)", "OCIDescriptorFree(*, 50)",
                         "OCILobIsTemporary(*, *, *, *)", "OCIDescriptorFree(*, 50)"});
  EXPECT_EQ(Trace.Take(), Expected);
  {
    std::unique_ptr<TStream> Blob = Query->CreateBlobStream(Query->FieldByName(u"bfile"), bmRead);
    std::string Bytes(static_cast<size_t>(Blob->Size()), '\0');
    Blob->ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    EXPECT_TRUE(Bytes == Program);
  }
  EXPECT_EQ(Trace.Take(), TCalls{}); // E6
  // E7: the record's LOB goes with the query; E8 as C7.
  Query->Close();
  EXPECT_EQ(Trace.Take(), (TCalls{"OCILobIsTemporary(*, *, *, *)", "OCIDescriptorFree(*, 50)"}));
  Connection->Disconnect();
  EXPECT_EQ(Trace.Take(), Logoff);
  Query.reset();
  Connection.reset();
  EXPECT_EQ(Trace.Take(), TCalls{});

  // F: the environment goes with the home.
  Home->Release();
  EXPECT_EQ(Trace.Take(), (TCalls{"OCIHandleFree(*, 2)", "OCIHandleFree(*, 1)"}));
}

} // namespace
} // namespace renovo
