// tests/tools/monitor/DASQLMonitorTest.cpp - the SQL monitor component on the
// universal components over the SQLite test provider: what each output (OnSQL,
// the SQL-monitor server through a fake installed at the platform seam, the
// monitoring tool through a loopback receiver) gets for each traced operation,
// the parameter texts, which calls reach which output, and the lifecycle.
#include "tools/DASQLMonitor.h"

#include "access/CRConnectionPool.h"
#include "access/DADataSetUpdater.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"
#include "tools/ToolsInit.h"
#include "tools/ToolsInitPrivate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/WexlogTestSupport.h"
#include "tests/tools/monitor/MonitorTestInit.h"
#include "tests/tools/monitor/MonitorTestSupport.h"

namespace renovo {

static void InitializeMonitorTest() {}
static void FinalizeMonitorTest() {}
const TLibraryDesc MonitorTestLibrary = {"monitor_tests",
                                         {&ToolsLibrary, &TestSQLiteLibrary},
                                         InitializeMonitorTest,
                                         FinalizeMonitorTest};

namespace {

// The SQL-monitor server as a fake: the lines it got with their byte counts,
// and the registration's callback.
struct TFakeServerLog {
  std::vector<std::string> Lines;
  std::vector<int32_t> ByteCounts;
  int Registrations = 0;
  String Name;
  void* Owner = nullptr;
  TSQLMonitorFlagsCallback Callback = nullptr;
  int Released = 0;
};

class TFakeServer : public TSQLMonitorServer {
public:
  explicit TFakeServer(TFakeServerLog& Log) : FLog(Log) {}
  ~TFakeServer() override { ++FLog.Released; }
  void RegisterClient(void* /*Identity*/, const String& Name, void* Owner,
                      TSQLMonitorFlagsCallback Callback) override {
    ++FLog.Registrations;
    FLog.Name = Name;
    FLog.Owner = Owner;
    FLog.Callback = Callback;
  }
  void SendLine(const char16_t* Text, int32_t ByteCount) override {
    FLog.Lines.push_back(U8(String(Text)));
    FLog.ByteCounts.push_back(ByteCount);
  }

private:
  TFakeServerLog& FLog;
};

class TFakeServices : public TSQLMonitorServices {
public:
  std::unique_ptr<TSQLMonitorServer> Create() override {
    if (Fails)
      return nullptr;
    return std::make_unique<TFakeServer>(Log);
  }
  TFakeServerLog Log;
  bool Fails = false;
};

// A provider under the "MySQL" row whose connections run several
// transactions: its transactions trace their identifiers.
class TMultiTransactionProvider : public TSQLiteUniProvider {
  RENOVO_CLASS(TMultiTransactionProvider)
public:
  using TSQLiteUniProvider::TSQLiteUniProvider;
  static String GetProviderName() { return u"MySQL"; }
  bool IsDataSetNeedTransaction() const override { return true; }
};
RENOVO_CLASS_IMPL(TMultiTransactionProvider, TSQLiteUniProvider)

class DASQLMonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    PreviousServices = SetSQLMonitorServices(&Services);
    FreeWexlog();
  }
  void TearDown() override {
    SetSQLMonitorServices(PreviousServices);
    FreeWexlog();
  }

  // An inactive monitor with Options, the tool on Port, OnSQL recording
  // "<flag>:<text>".
  TObjectPtr<TUniSQLMonitor> MakeMonitor(TMonitorOptions Options, int Port = 0) {
    return MakeRecordingMonitor(Options, Port, OnSQL);
  }

  TObjectPtr<TUniConnection> MakeConnection(const String& File) {
    auto Conn = MakeObject<TUniConnection>(nullptr);
    Conn->SetName(u"Conn");
    Conn->SetProviderName(u"SQLite");
    Conn->SetServer(Dir.File(File));
    Conn->SetUsername(u"scott");
    Conn->SetLoginPrompt(false);
    return Conn;
  }

  // The COM lines as "text [byte count]".
  std::vector<std::string> ComLines() const {
    std::vector<std::string> Out;
    for (size_t I = 0; I < Services.Log.Lines.size(); ++I)
      Out.push_back(Services.Log.Lines[I] + " [" + std::to_string(Services.Log.ByteCounts[I]) +
                    "]");
    return Out;
  }

  TFakeServices Services;
  TSQLMonitorServices* PreviousServices = nullptr;
  std::vector<std::string> OnSQL;
  TTempDir Dir;
};

TEST_F(DASQLMonitorTest, RealComponentsTraceToEveryOutput) {
  TWexlogReceiver Receiver;
  auto Monitor = MakeMonitor({moSQLMonitor, moWexlog}, Receiver.Port());
  Monitor->SetTraceFlags(Monitor->TraceFlags() + TDATraceFlags{tfObjDestroy});
  Monitor->SetActive(true);
  ASSERT_EQ(TUniSQLMonitor::GetMonitor(), Monitor.get());
  EXPECT_EQ(Services.Log.Registrations, 1);
  EXPECT_EQ(Services.Log.Owner, Monitor.get());

  auto Conn = MakeConnection(u"m.db");
  const std::string Db = U8(Conn->Server());
  Conn->Connect();
  auto* Lower = static_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn.get()));
  Lower->ExecuteSQL(u"CREATE TABLE t (id INTEGER PRIMARY KEY, s VARCHAR(30))");
  Lower->ExecuteSQL(u"INSERT INTO t VALUES (5, 'abc'), (6, 'x')");

  auto Query = RunQueryWithParams(Conn.get(), u"SELECT id, s FROM t WHERE id = :ID AND s = :S  ");

  auto SQL = MakeObject<TUniSQL>(nullptr);
  SQL->SetName(u"Cmd");
  SQL->SetConnection(Conn.get());
  SQL->SetSQLText(u"UPDATE t SET s = 'y' WHERE id > 0");
  SQL->Execute();

  Conn->StartTransaction();
  Conn->Commit();
  Conn->StartTransaction();
  Conn->Savepoint(u"SP");
  Conn->RollbackToSavepoint(u"SP");
  Conn->ReleaseSavepoint(u"SP");
  Conn->Rollback();

  SQL->SetSQLText(u"INSERT INTO nowhere VALUES (1)");
  EXPECT_THROW(SQL->Execute(), Exception);
  SQL.reset();
  Conn->Disconnect();

  const std::string Sel = "SELECT id, s FROM t WHERE id = :ID AND s = :S";
  const std::string P = ":ID(Integer,IN)=5 \r\n:S(String[3],IN)='abc'";
  const std::vector<std::string> WantOnSQL = {
      "5:Connect: scott@" + Db,
      "0:Prepare: " + Sel + "\r\n" + P,
      "1:" + Sel + "\r\n" + P,
      "0:Unprepare: " + Sel + "\r\n" + P,
      "1:UPDATE t SET s = 'y' WHERE id > 0",
      "6:Start: ",
      "6:Commit: ",
      "6:Start: ",
      "6:Savepoint SP ",
      "6:Savepoint SP ",
      "6:Rollback to savepoint SP ",
      "6:Rollback to savepoint SP ",
      "6:Release savepoint SP ",
      "6:Release savepoint SP ",
      "6:Rollback: ",
      "1:INSERT INTO nowhere VALUES (1)",
      "3:Error: no such table: nowhere",
      "11:Object destroyed: Cmd",
      "5:Disconnect: scott@" + Db,
  };
  EXPECT_EQ(OnSQL, WantOnSQL);

  // Byte counts: 2 x (characters + NUL) - 1.
  auto Line = [](const std::string& Text) {
    return Text + " [" + std::to_string(2 * (String(Utf8ToString(Text)).size() + 1) - 1) + "]";
  };
  const std::vector<std::string> WantCom = {
      Line("Connect: scott@" + Db),
      Line("SQL Prepare: " + Sel),
      Line(P),
      Line("SQL Execute: " + Sel),
      Line(P),
      Line("SQL Unprepare: " + Sel),
      Line(P),
      Line("SQL Unprepare: " + Sel),
      Line(P),
      Line("SQL Execute: UPDATE t SET s = 'y' WHERE id > 0"),
      Line("Start: "),
      Line("Commit: "),
      Line("Start: "),
      Line("Savepoint SP "),
      Line("Savepoint SP "),
      Line("Rollback to savepoint SP "),
      Line("Rollback to savepoint SP "),
      Line("Release savepoint SP "),
      Line("Release savepoint SP "),
      Line("Rollback: "),
      Line("SQL Execute: INSERT INTO nowhere VALUES (1)"),
      Line("Error: no such table: nowhere"),
      Line("Object destroyed: Cmd"),
      Line("Disconnect: scott@" + Db),
  };
  EXPECT_EQ(ComLines(), WantCom);

  const std::string Tr = "|obj=trConn/2/TUniTransaction|parent=Conn/1|sql=|params=0";
  const std::string QObj = "|obj=Q/4/TUniQuery|parent=Conn/1|sql=";
  const std::string CmdObj = "|obj=Cmd/3/TUniSQL|parent=Conn/1|sql=";
  const std::vector<std::string> WantEvents = {
      "S2 #1 Connect: scott@" + Db + "|obj=Conn/1/TUniConnection|parent=/0|sql=Username=scott\r\n" +
          "Server=" + Db + "|params=0",
      EndLine(2, 1),
      "S8 #2 SQL Prepare: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(8, 2),
      "S10 #3 SQL Execute: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(10, 3),
      "S9 #4 SQL Unprepare: " + Sel + "\r\n" + P + QObj + Sel + "|params=2",
      EndLine(9, 4),
      "S10 #5 SQL Execute: UPDATE t SET s = 'y' WHERE id > 0\r\n" + CmdObj +
          "UPDATE t SET s = 'y' WHERE id > 0|params=0",
      EndLine(10, 5, 2),
      "S4 #6 Start: " + Tr,
      EndLine(4, 6),
      "S5 #7 Commit: " + Tr,
      EndLine(5, 7),
      "S4 #8 Start: " + Tr,
      EndLine(4, 8),
      "S7 #9 Savepoint SP " + Tr,
      EndLine(7, 9),
      "S7 #10 Rollback to savepoint SP " + Tr,
      EndLine(7, 10),
      "S7 #11 Release savepoint SP " + Tr,
      EndLine(7, 11),
      "S6 #12 Rollback: " + Tr,
      EndLine(6, 12),
      "S10 #13 SQL Execute: INSERT INTO nowhere VALUES (1)\r\n" + CmdObj +
          "INSERT INTO nowhere VALUES (1)|params=0",
      // The error goes as an end event with message id 0 (the client's last).
      EndLine(16, 13, 0, 1, "no such table: nowhere"),
      "S14 #14 Object destroyed: Cmd|obj=Cmd/3/TUniSQL|parent=/0|sql=|params=0",
      EndLine(14, 14),
      "S3 #15 Disconnect: scott@" + Db + "|obj=Conn/1/TUniConnection|parent=/0|sql=|params=0",
      EndLine(3, 15),
  };
  ASSERT_TRUE(Receiver.WaitUntil([&](const std::vector<TReceivedItem>& Items) {
    return EventLines(Items).size() >= WantEvents.size();
  }));
  EXPECT_EQ(EventLines(Receiver.Items()), WantEvents);
  EXPECT_EQ(ToolMessages(Receiver.Items())[0].substr(0, 2), "2:");
}

TEST_F(DASQLMonitorTest, ParameterTexts) {
  auto Monitor = MakeMonitor({});
  TDateTime Day = EncodeDate(2024, 3, 9);
  struct TCase {
    const char* What;
    TFieldType Type;
    TParamType Dir;
    Variant Value;
    int Values; // above 1: an array of that many
    int Bytes;  // above 0: that many bytes as the value
    String Want;
  };
  const TCase Cases[] = {
      {"integer", ftInteger, ptInput, Variant(int32_t(5)), 1, 0, u":ID(Integer,IN)=5"},
      {"text", ftString, ptInput, Variant(String(u"abc")), 1, 0, u":ID(String[3],IN)='abc'"},
      {"quotes stay single", ftWideString, ptOutput, Variant(String(u"o'k")), 1, 0,
       u":ID(WideString[3],OUT)='o'k'"},
      {"no known direction", ftInteger, ptUnknown, Variant(int32_t(5)), 1, 0, u":ID(Integer)=5"},
      {"null", ftInteger, ptInputOutput, Variant(), 1, 0, u":ID(Integer,IN/OUT)=<NULL>"},
      {"array", ftString, ptInput, Variant(String(u"abc")), 3, 0, u":ID(String,IN)=<ARRAY[3]>"},
      {"bytes", ftVarBytes, ptResult, Variant(), 1, 3, u":ID(VarBytes,RESULT)=<BLOB:3>"},
      {"blob", ftBlob, ptInput, Variant(), 1, 4, u":ID(Blob,IN)=<BLOB:4>"},
      {"date", ftDate, ptInput, Variant(Day), 1, 0, u":ID(Date,IN)=" + DateToStr(Day)},
      {"Oracle time stamp name", ftOraTimeStamp, ptUnknown, Variant(), 1, 0,
       u":ID(SQLTimeStamp)=<NULL>"},
  };
  for (const TCase& C : Cases) {
    TDAParams Params;
    TDAParam* P = Params.CreateParam(C.Type, u"ID", C.Dir);
    if (C.Values > 1) {
      P->SetValueCount(C.Values);
    } else if (C.Bytes > 0) {
      const TBytes Bytes(static_cast<size_t>(C.Bytes), 7);
      if (C.Type == ftBlob)
        P->SetAsBlob(Bytes);
      else
        P->SetAsBytes(Bytes);
    } else if (!C.Value.IsNull()) {
      P->SetValue(C.Value);
    }
    TMsgSQLParam Record;
    EXPECT_EQ(U8(Monitor->GetParam(P, Record)), U8(C.Want)) << C.What;
    EXPECT_EQ(Record.Name, u"ID") << C.What;
  }

  // The list: each followed by a blank and CR LF, one record each.
  TDAParams Params;
  Params.CreateParam(ftInteger, u"ID", ptInput)->SetAsInteger(5);
  Params.CreateParam(ftString, u"S", ptInput)->SetAsString(u"abc");
  TMsgSQLParams Records;
  EXPECT_EQ(U8(Monitor->GetParams(&Params, Records)),
            ":ID(Integer,IN)=5 \r\n:S(String[3],IN)='abc' \r\n");
  const TMsgSQLParams WantRecords = {{u"ID", u"Integer", u"IN", u"5"},
                                     {u"S", u"String[3]", u"IN", u"'abc'"}};
  EXPECT_TRUE(Records == WantRecords);
  EXPECT_EQ(Monitor->GetParams(nullptr), u"");
  EXPECT_EQ(Monitor->GetCaption(), u"Tallis");

  // A prepare's OnSQL text.
  Monitor->SetOptions({});
  Monitor->SetActive(true);
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  uint32_t Id = 0;
  UniSQLMonitor.SQLPrepare(Cmd.get(), u"SELECT 1 FROM t WHERE id = :ID AND s = :S \r\n", &Params,
                           Id, true);
  ASSERT_EQ(OnSQL.size(), 1u);
  EXPECT_EQ(OnSQL[0], "0:Prepare: SELECT 1 FROM t WHERE id = :ID AND s = :S\r\n"
                      ":ID(Integer,IN)=5 \r\n:S(String[3],IN)='abc'");
}

TEST_F(DASQLMonitorTest, WhichCallsReachWhichOutput) {
  auto Monitor = MakeMonitor({moSQLMonitor});
  Monitor->SetActive(true);
  auto Conn = MakeConnection(u"r.db");
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  Cmd->SetName(u"Cmd");
  Cmd->SetConnection(Conn.get());
  struct TCase {
    const char* What;
    std::function<void(bool Before)> Call;
    size_t Com, Events;
  };
  uint32_t Id = 0;
  const TCase Cases[] = {
      {"savepoint", [&](bool B) { UniSQLMonitor.TRSavepoint(Cmd.get(), u"SP", Id, B); }, 2, 2},
      {"unprepare",
       [&](bool B) { UniSQLMonitor.SQLUnprepare(Cmd.get(), u"SELECT 1", nullptr, Id, B); }, 2, 1},
      {"prepare", [&](bool B) { UniSQLMonitor.SQLPrepare(Cmd.get(), u"SELECT 1", nullptr, Id, B); },
       1, 1},
      {"commit", [&](bool B) { UniSQLMonitor.TRCommit(Conn.get(), Id, B); }, 1, 1},
  };
  for (const TCase& C : Cases) {
    Services.Log.Lines.clear();
    OnSQL.clear();
    C.Call(true);
    C.Call(false);
    EXPECT_EQ(Services.Log.Lines.size(), C.Com) << C.What;
    EXPECT_EQ(OnSQL.size(), C.Events) << C.What;
    // Switched off, the trace is silent.
    Monitor->SetTraceFlags({tfError});
    C.Call(true);
    C.Call(false);
    EXPECT_EQ(Services.Log.Lines.size(), C.Com) << C.What;
    EXPECT_EQ(OnSQL.size(), C.Events) << C.What;
    Monitor->SetTraceFlags(TraceFlagsFromBits(DefaultTraceFlagBits));
  }

  // The execute caption, and object identities with moHandled.
  Services.Log.Lines.clear();
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 1", nullptr, u"Open", Id, true);
  Monitor->SetOptions({moSQLMonitor, moHandled});
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 1", nullptr, String(), Id, true);
  const String Handled =
      u"SQL Execute [Cmd$" + IntToHex(TCustomDASQLMonitor::GetObjectID(Cmd.get()), 8) + u"; Conn$" +
      IntToHex(TCustomDASQLMonitor::GetObjectID(Conn.get()), 8) + u"] : SELECT 1";
  EXPECT_EQ(Services.Log.Lines,
            (std::vector<std::string>{"SQL Execute [Open]: SELECT 1", U8(Handled)}));

  // The server sets the trace flags through its callback.
  ASSERT_TRUE(Services.Log.Callback);
  Services.Log.Callback(Services.Log.Owner, 7, 0x1001);
  EXPECT_TRUE(Monitor->TraceFlags() == (TDATraceFlags{tfQPrepare, tfPool}));
}

// The update engine's statements trace as executes captioned by their
// statement types (a lock that also refreshes: "Lock,Refresh"), its one-value
// selects by the operation's name; the engine's own queries trace nothing
// of their own.
TEST_F(DASQLMonitorTest, UpdateEngineStatements) {
  auto Monitor = MakeMonitor({moSQLMonitor});
  Monitor->SetActive(true);
  auto Conn = MakeConnection(u"u.db");
  Conn->Connect();
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  Lower->ExecuteSQL(u"CREATE TABLE emp (ID INTEGER PRIMARY KEY, NAME VARCHAR(30))");
  Lower->ExecuteSQL(u"INSERT INTO emp VALUES (1, 'ann')");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetName(u"Q");
  Query->SetConnection(Conn.get());
  Query->SetSQLText(u"SELECT ID, NAME FROM emp");
  Query->Open();
  TDADataSetUpdater* Updater = Query->Updater();
  auto Executes = [&] {
    std::vector<std::string> Out;
    for (const std::string& Line : Services.Log.Lines)
      if (Line.rfind("SQL Execute", 0) == 0)
        Out.push_back(Line.substr(0, Line.find(':')));
    Services.Log.Lines.clear();
    return Out;
  };
  Executes();
  Query->Edit();
  Query->FieldByName(u"NAME")->SetAsString(u"bob");
  Query->Post();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Update]"});
  Updater->PerformRefreshRecord();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Refresh]"});
  // The provider's lock statement re-reads the row.
  Query->SetLockMode(lmPessimistic);
  Query->SetRefreshOptions(TRefreshOptions{roBeforeEdit});
  Updater->PrepareEdit();
  Updater->FinishEdit();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Lock,Refresh]"});
  EXPECT_EQ(Updater->SelectDbValue(u"Select default values", u"SELECT 7").AsInteger(), 7);
  EXPECT_EQ(Services.Log.Lines,
            std::vector<std::string>{"SQL Execute [Select default values]: SELECT 7"});

  // The data set's own operations: the whole result read again, one record
  // read again, the default values of a new record.
  Query->SetLockMode(lmNone);
  Query->SetRefreshOptions(TRefreshOptions());
  Executes();
  Query->Refresh();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Refresh]"});
  Query->RefreshRecord();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Refresh]"});
  Query->FieldByName(u"NAME")->SetDefaultExpression(u"upper('x')");
  Query->Append();
  Query->Cancel();
  EXPECT_EQ(Executes(), std::vector<std::string>{"SQL Execute [Select default values]"});
}

TEST_F(DASQLMonitorTest, OptionsSwitchedWhileActiveStartAndStopOutputs) {
  TWexlogReceiver Receiver;
  auto Monitor = MakeMonitor({}, Receiver.Port());
  Monitor->SetActive(true);
  EXPECT_EQ(Services.Log.Registrations, 0);
  Monitor->SetOptions({moSQLMonitor, moWexlog});
  EXPECT_EQ(Services.Log.Registrations, 1);
  EXPECT_TRUE(Monitor->Registered());
  uint32_t Id = 0;
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  UniSQLMonitor.CustomMessage(Cmd.get(), u"hello");
  Monitor->SetOptions({moWexlog});
  EXPECT_EQ(Services.Log.Released, 1);
  EXPECT_FALSE(Monitor->Registered());
  UniSQLMonitor.TRCommit(Cmd.get(), Id, true);
  UniSQLMonitor.TRCommit(Cmd.get(), Id, false);
  Monitor->SetOptions({});
  ASSERT_TRUE(Receiver.WaitUntil(
      [](const std::vector<TReceivedItem>& Items) { return ToolMessages(Items).size() >= 2; }));
  const auto Items = Receiver.Items();
  EXPECT_EQ(ToolMessages(Items)[1], "1:Tallis monitoring is finished");
  EXPECT_EQ(
      EventLines(Items),
      (std::vector<std::string>{"S16 #1 hello|obj=TUniSQL ($" +
                                    U8(IntToHex(TCustomDASQLMonitor::GetObjectID(Cmd.get()), 8)) +
                                    ")/3/TUniSQL|parent=/0|sql=|params=0",
                                "E16 #1 failed=0 rows=0 err=",
                                "S5 #2 Commit: |obj=TUniSQL ($" +
                                    U8(IntToHex(TCustomDASQLMonitor::GetObjectID(Cmd.get()), 8)) +
                                    ")/3/TUniSQL|parent=/0|sql=|params=0",
                                "E5 #2 failed=0 rows=0 err="}));
  EXPECT_EQ(Services.Log.Lines, (std::vector<std::string>{"hello"}));
}

TEST_F(DASQLMonitorTest, NoServerLeavesTheComOutputOffSilently) {
  Services.Fails = true;
  auto Monitor = MakeMonitor({moSQLMonitor});
  Monitor->SetActive(true);
  EXPECT_FALSE(Monitor->Registered());
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  uint32_t Id = 0;
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 1", nullptr, String(), Id, true);
  EXPECT_EQ(OnSQL, (std::vector<std::string>{"1:SELECT 1"}));
  // The system's own services: no server exists on this platform either.
  SetSQLMonitorServices(nullptr);
  EXPECT_EQ(SQLMonitorServices().Create(), nullptr);
}

TEST_F(DASQLMonitorTest, Lifecycle) {
  ASSERT_FALSE(UniSQLMonitor.HasMonitor());
  {
    // Created in code without an owner: active at the first trace.
    TObjectPtr<TUniSQLMonitor> First(new TUniSQLMonitor(nullptr));
    EXPECT_FALSE(First->Active());
    EXPECT_TRUE(UniSQLMonitor.HasMonitor());
    std::vector<std::string> Seen;
    First->SetOnSQL([&](TObject*, const String& Text, TDATraceFlag) { Seen.push_back(U8(Text)); });
    // A second one, with an owner and so active at once, is not consulted.
    TObjectPtr<TComponent> Owner(new TComponent(nullptr));
    auto* Second = new TUniSQLMonitor(Owner.get());
    EXPECT_TRUE(Second->Active());
    Second->SetOnSQL([&](TObject*, const String&, TDATraceFlag) { Seen.push_back("second"); });
    EXPECT_EQ(TUniSQLMonitor::GetMonitor(), First.get());

    // Default settings, no tool listening: an execute traces without an
    // exception.
    auto Conn = MakeConnection(u"l.db");
    Conn->Connect();
    auto Cmd = MakeObject<TUniSQL>(nullptr);
    Cmd->SetConnection(Conn.get());
    Cmd->SetSQLText(u"CREATE TABLE t (id INTEGER)");
    Cmd->Execute();
    EXPECT_TRUE(First->Active());
    EXPECT_EQ(Seen, (std::vector<std::string>{"Connect: scott@" + U8(Conn->Server()),
                                              "CREATE TABLE t (id INTEGER)"}));
    Cmd.reset();
    Conn.reset();
    First.reset();
    EXPECT_FALSE(UniSQLMonitor.HasMonitor());
  }
  // Another one created now becomes the active one; streamed in by a
  // loading owner, it starts when its loading ends, with the streamed value.
  TObjectPtr<TComponent> Form(new TComponent(nullptr));
  Form->BeginLoading();
  auto* Third = new TUniSQLMonitor(Form.get());
  EXPECT_EQ(TUniSQLMonitor::GetMonitor(), Third);
  EXPECT_FALSE(Third->Active());
  Third->BeginLoading();
  Third->SetActive(true);
  EXPECT_FALSE(Third->Active());
  Third->EndLoading();
  EXPECT_TRUE(Third->Active());
  Form.reset();
  EXPECT_FALSE(UniSQLMonitor.HasMonitor());
}

// The tool client's EAbort is swallowed and the traced operation goes on;
// any other error of the client reaches the traced operation, before or
// after the statement ran.
TEST_F(DASQLMonitorTest, ToolClientErrors) {
  TWexlogReceiver Receiver;
  auto Monitor = MakeMonitor({moWexlog}, Receiver.Port());
  Monitor->SetActive(true);
  auto Conn = MakeConnection(u"a.db");
  Conn->Connect();
  TDBAccessUtils::GetIConnection(Conn.get())->ExecuteSQL(u"CREATE TABLE t (id INTEGER)");
  auto Rows = [&] {
    auto Q = MakeObject<TUniQuery>(nullptr);
    Q->SetConnection(Conn.get());
    Q->SetSQLText(u"SELECT COUNT(*) FROM t");
    Q->Open();
    return StrToInt(Q->Fields()->Fields(0)->AsString());
  };
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  Cmd->SetConnection(Conn.get());
  Cmd->SetSQLText(u"INSERT INTO t VALUES (1)");
  auto Restore = ScopeExit([] { GetWexlog()->SetSendProc(nullptr); });
  struct TCase {
    const char* What;
    bool AtStart;   // the execute's start event fails, else its end event
    bool Abort;     // EAbort, else EDatabaseError "tool link broken"
    bool Reaches;   // Execute raises the client's error
    int RowsBefore; // rows added by the statement before the case
    int RowsAfter;
  };
  const TCase Cases[] = {
      {"abort at start", true, true, false, 0, 1},
      {"abort at end", false, true, false, 1, 2},
      {"error at start: the statement never runs", true, false, true, 2, 2},
      {"error at end: the statement ran", false, false, true, 2, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(Rows(), C.RowsBefore);
    GetWexlog()->SetSendProc([&C](const TMonitorEvent& Event, bool IsStart) {
      if (Event.EventType != 10 || IsStart != C.AtStart)
        return;
      if (C.Abort)
        throw EAbort(u"aborted");
      throw EDatabaseError(u"tool link broken");
    });
    if (C.Reaches)
      ExpectThrowsWithMessage<EDatabaseError>([&] { Cmd->Execute(); }, u"tool link broken");
    else
      EXPECT_NO_THROW(Cmd->Execute());
    GetWexlog()->SetSendProc(nullptr);
    EXPECT_EQ(Rows(), C.RowsAfter);
  }
}

TEST_F(DASQLMonitorTest, PoolMessages) {
  TWexlogReceiver Receiver;
  auto Monitor = MakeMonitor({moWexlog}, Receiver.Port());
  Monitor->SetTraceFlags({tfPool});
  Monitor->SetActive(true);
  auto Conn = MakeObject<TUniConnection>(nullptr);
  Conn->SetConnectString(u"Provider Name=SQLite;Database=" + Dir.File(u"pool.db") +
                         u";Login Prompt=False;Pooling=True;Max Pool Size=2");
  Conn->SetServer(Dir.File(u"pool.db"));
  Conn->Connect();
  Conn->Disconnect();
  const TClass ManagerClass = TSQLiteConnectionPoolManager::StaticClass();
  TCRConnectionPoolManager* Manager = TCRConnectionPoolManager::FindManager(ManagerClass);
  ASSERT_TRUE(Manager);
  const std::string ManagerName = U8(Manager->ClassName()) + " ($" +
                                  U8(IntToHex(TCustomDASQLMonitor::GetObjectID(Manager), 8)) + ")";
  TCRConnectionPoolManager::Clear(ManagerClass);

  const std::vector<std::string> WantOnSQL = {
      "12:Connection pool created",
      "12:Connection created in pool",
      "12:Connection taken from pool. Pool has 1 connection(s)",
      "12:Connection returned to pool. Pool has 1 connection(s)",
      "12:Connection destroyed in pool. Pool has 0 connection(s)",
      "12:Connection pool destroyed",
  };
  EXPECT_EQ(OnSQL, WantOnSQL);
  ASSERT_TRUE(Receiver.WaitUntil([&](const std::vector<TReceivedItem>& Items) {
    return EventLines(Items).size() >= 2 * WantOnSQL.size();
  }));
  const auto Lines = EventLines(Receiver.Items());
  ASSERT_EQ(Lines.size(), 2 * WantOnSQL.size());
  for (size_t I = 0; I < WantOnSQL.size(); ++I) {
    const std::string& Start = Lines[2 * I];
    // Start and end share the id; the pool and its manager answer kind 5.
    const std::string Id = "#" + std::to_string(I + 1) + " ";
    EXPECT_EQ(Start.rfind("S15 " + Id + WantOnSQL[I].substr(3) + "|obj=", 0), 0u) << Start;
    EXPECT_NE(Start.find(")/5/T"), std::string::npos) << Start;
    EXPECT_NE(Start.find("|parent=" + ManagerName + "/5|"), std::string::npos) << Start;
    EXPECT_EQ(Lines[2 * I + 1].rfind("E15 " + Id, 0), 0u) << Lines[2 * I + 1];
  }
  // Only the creation carries the pool's parameters.
  EXPECT_NE(Lines[0].find("|sql=Username=\rServer=" + U8(Dir.File(u"pool.db"))), std::string::npos)
      << Lines[0];
  EXPECT_NE(Lines[2].find("|sql=|"), std::string::npos) << Lines[2];
}

TEST_F(DASQLMonitorTest, MultiTransactionTracesItsIdentifier) {
  UniProviders->RegisterProvider(UniProviderClassOf<TMultiTransactionProvider>());
  auto Unregister = ScopeExit(
      [] { UniProviders->UnRegisterProvider(UniProviderClassOf<TMultiTransactionProvider>()); });
  TWexlogReceiver Receiver;
  auto Monitor = MakeMonitor({moSQLMonitor, moWexlog}, Receiver.Port());
  Monitor->SetActive(true);
  auto Conn = MakeConnection(u"mt.db");
  Conn->SetProviderName(u"MySQL");
  Conn->Connect();
  auto Tr = MakeObject<TUniTransaction>(nullptr);
  Tr->SetName(u"Tr");
  Tr->SetDefaultConnection(Conn.get());
  Tr->StartTransaction();
  Tr->Commit();
  Tr.reset();
  Conn->Disconnect();

  EXPECT_EQ(Services.Log.Lines[1], "Start: ");
  EXPECT_EQ(Services.Log.Lines[2], "Commit: Transaction ID = 0 ");
  const std::string Obj = "|obj=Tr/2/TUniTransaction|parent=Conn/1|sql=|params=0";
  const std::vector<std::string> Want = {
      "S4 #2 Start: " + Obj,
      "E4 #2 failed=0 rows=0 err=",
      // After the start, the identifier as a pair of its own.
      "S5 #3 Transaction ID = 0 " + Obj,
      "E5 #3 failed=0 rows=0 err=",
      "S5 #4 Commit: Transaction ID = 0 " + Obj,
      "E5 #4 failed=0 rows=0 err=",
  };
  ASSERT_TRUE(Receiver.WaitUntil([&](const std::vector<TReceivedItem>& Items) {
    return EventLines(Items).size() >= 2 + Want.size();
  }));
  const auto Lines = EventLines(Receiver.Items());
  EXPECT_EQ(std::vector<std::string>(Lines.begin() + 2, Lines.begin() + 2 + 6), Want);
}

std::vector<std::string> DialogCalls;

TEST_F(DASQLMonitorTest, DebugDialogHook) {
  ShowDebugFormProc = [](TSQLMonitorClass Class, TObject*, const String& SQL, TDAParams*,
                         const String& Caption) {
    DialogCalls.push_back((Class == &UniSQLMonitor ? "uni " : "base ") + U8(Caption) + ": " +
                          U8(SQL));
  };
  auto Restore = ScopeExit([] {
    ShowDebugFormProc = nullptr;
    DialogCalls.clear();
  });
  auto Cmd = MakeObject<TUniSQL>(nullptr);
  uint32_t Id = 0;
  // No active monitor: the hook alone, on the before call.
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 1", nullptr, String(), Id, true);
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 1", nullptr, String(), Id, false);
  CustomDASQLMonitor.SQLPrepare(Cmd.get(), u"SELECT 2 ", nullptr, Id, true);
  // An active monitor with moDialog: the hook unless moCustom limits it to
  // objects whose Debug is on.
  auto Monitor = MakeMonitor({moDialog});
  Monitor->SetActive(true);
  UniSQLMonitor.SQLExecute(Cmd.get(), u"SELECT 3", nullptr, u"Refresh", Id, true);
  Monitor->SetOptions({moDialog, moCustom});
  UniSQLMonitor.SQLUnprepare(Cmd.get(), u"SELECT 4", nullptr, Id, true);
  Cmd->SetDebug(true);
  UniSQLMonitor.SQLUnprepare(Cmd.get(), u"SELECT 5", nullptr, Id, true);
  EXPECT_EQ(DialogCalls,
            (std::vector<std::string>{"uni Execute: SELECT 1", "base Prepare: SELECT 2 ",
                                      "uni Refresh: SELECT 3", "uni Unprepare: SELECT 5"}));
}

} // namespace
} // namespace renovo
