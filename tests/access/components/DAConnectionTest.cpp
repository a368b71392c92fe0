// The connection component over the SQLite test provider: connect and
// disconnect with their events and client notification, counted connects,
// the settings, the login prompt paths and the streamed password.
#include "access/DBAccessUtils.h"
#include "net/CRVio.h"
#include "testing/TestSQLiteConnection.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

// A log of what a test saw, in order.
std::vector<std::string>* MonitorLog = nullptr;

void RecordPair(const char* Name, uint32_t& MessageID, bool BeforeEvent) {
  static uint32_t NextID = 0;
  if (BeforeEvent)
    MessageID = ++NextID;
  if (MonitorLog)
    MonitorLog->push_back(std::string(Name) + (BeforeEvent ? " before " : " after ") +
                          std::to_string(MessageID));
}

class DAConnectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Conn = MakeObject<TSQLiteDAConnection>(nullptr);
    Conn->SetServer(Dir.File(u"main.db"));
    Conn->SetLoginPrompt(false);
  }
  void TearDown() override {
    CustomDASQLMonitor = {};
    MonitorLog = nullptr;
    UniConnectDialogClassProc = nullptr;
    ConnectDialogFormProc = nullptr;
  }
  // Every event and notification of Conn and of Client in Log.
  void Trace(TTestDAClient* Client) {
    Conn->SetBeforeConnect([this](TObject*) { Log.push_back("BeforeConnect"); });
    Conn->SetAfterConnect([this](TObject*) { Log.push_back("AfterConnect"); });
    Conn->SetBeforeDisconnect([this](TObject*) { Log.push_back("BeforeDisconnect"); });
    Conn->SetAfterDisconnect([this](TObject*) { Log.push_back("AfterDisconnect"); });
    TDBAccessUtils::RegisterClient(Conn.get(), Client, [this, Client](TObject*, bool Connecting) {
      Client->ConnectChange(Connecting);
      Log.push_back(Connecting ? "client connect" : "client disconnect");
    });
    MonitorLog = &Log;
    CustomDASQLMonitor.HasMonitor = [] { return true; };
    CustomDASQLMonitor.DBConnect = [](TObject*, uint32_t& Id, bool Before) {
      RecordPair("DBConnect", Id, Before);
    };
    CustomDASQLMonitor.DBDisconnect = [](TObject*, uint32_t& Id, bool Before) {
      RecordPair("DBDisconnect", Id, Before);
    };
  }

  TTempDir Dir;
  TObjectPtr<TSQLiteDAConnection> Conn;
  std::vector<std::string> Log;
};

TEST_F(DAConnectionTest, EventAndNotificationOrder) {
  auto Client = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckDataSet);
  Trace(Client.get());
  Conn->Connect();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeConnect", "DBConnect before 1",
                                           "DBConnect after 1", "client connect", "AfterConnect"}));
  Log.clear();
  Conn->Disconnect();
  // The clients are told before the base's disconnect, which tells them
  // again (a client that closed does nothing the second time).
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeDisconnect", "client disconnect",
                                           "client disconnect", "DBDisconnect before 2",
                                           "DBDisconnect after 2", "AfterDisconnect"}));
  EXPECT_EQ(Client->Notifications, u"+--");
  EXPECT_FALSE(Conn->Connected());
}

TEST_F(DAConnectionTest, EdgeCases) {
  // Disconnect when not connected: nothing happens.
  auto Client = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckDataSet);
  Trace(Client.get());
  Conn->Disconnect();
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Conn->ConnectCount(), 0);

  // Connect twice: the second does nothing; an explicit Connect holds 1.
  Conn->Connect();
  const size_t Events = Log.size();
  Conn->Connect();
  EXPECT_EQ(Log.size(), Events);
  EXPECT_EQ(Conn->ConnectCount(), 1);

  // AssignConnect(Self) changes nothing.
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  Conn->AssignConnect(Conn.get());
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get()), Lower);

  // Pooling set to its value keeps the lower connection; a change drops it.
  Conn->SetPooling(false);
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get()), Lower);
  Conn->SetPooling(true);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get()), nullptr);
  Conn->SetPooling(false);
}

TEST_F(DAConnectionTest, SettersDisconnectOnlyOnChange) {
  struct Case {
    const char* Name;
    void (TCustomDAConnection::*Set)(const String&);
    const String& (TCustomDAConnection::*Get)() const;
  };
  const Case Cases[] = {
      {"Username", &TCustomDAConnection::SetUsername, &TCustomDAConnection::Username},
      {"Password", &TCustomDAConnection::SetPassword, &TCustomDAConnection::Password},
      {"Server", &TCustomDAConnection::SetServer, &TCustomDAConnection::Server},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Conn->Connect();
    const String Value = (Conn.get()->*C.Get)();
    (Conn.get()->*C.Set)(Value);
    EXPECT_TRUE(Conn->Connected());
    (Conn.get()->*C.Set)(Value + u"x");
    EXPECT_FALSE(Conn->Connected());
    (Conn.get()->*C.Set)(Value);
  }
  // Adding a map rule disconnects too.
  Conn->Connect();
  Conn->DataTypeMap()->AddRule(u"[ID] -> Integer");
  EXPECT_FALSE(Conn->Connected());
  // So does a changed DisconnectedMode, and the lower connection gets it.
  Conn->Connect();
  Conn->Options()->SetDisconnectedMode(false);
  EXPECT_TRUE(Conn->Connected());
  Conn->Options()->SetDisconnectedMode(true);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_TRUE(TDBAccessUtils::GetIConnection(Conn.get())->DisconnectedMode());
}

TEST_F(DAConnectionTest, FailedConnectLeavesCountAndLowerObject) {
  Conn->Connect();
  Conn->Disconnect();
  TCRConnection* Lower = TDBAccessUtils::GetIConnection(Conn.get());
  ASSERT_NE(Lower, nullptr);
  Conn->SetServer(Dir.File(u"missing/dir/x.db"));
  auto Client = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckSQL);
  for (auto Attempt : {+[](TCustomDAConnection* C) { C->Connect(); },
                       +[](TCustomDAConnection* C) { TDBAccessUtils::InternalConnect(C); },
                       +[](TCustomDAConnection* C) { C->Ping(); }}) {
    EXPECT_THROW(Attempt(Conn.get()), ESQLiteError);
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Conn->ConnectCount(), 0);
    EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get()), Lower);
    EXPECT_EQ(Client->Notifications, u"");
  }
  Conn->SetServer(Dir.File(u"main.db"));
  Conn->Ping();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
}

TEST_F(DAConnectionTest, DisconnectedModeClosesAfterTheLastUser) {
  Conn->Options()->SetDisconnectedMode(true);
  auto DataSet = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckDataSet);
  auto Statement = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckSQL);

  // A data set opens and closes: the connection is open only meanwhile.
  DataSet->Open();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 1);
  Statement->Open();
  EXPECT_EQ(Conn->ConnectCount(), 2);
  Statement->Close();
  EXPECT_TRUE(Conn->Connected());
  DataSet->Close();
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);

  // An explicit Connect holds its own count through the data set's work.
  Conn->Connect();
  DataSet->Open();
  EXPECT_EQ(Conn->ConnectCount(), 2);
  DataSet->Close();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 1);
  // Connected is not streamed in disconnected mode.
  EXPECT_FALSE(Conn->IsConnectedStored());
  Conn->Options()->SetDisconnectedMode(false);
  Conn->Connect();
  EXPECT_TRUE(Conn->IsConnectedStored());
}

TEST_F(DAConnectionTest, LoginPromptPaths) {
  Conn->SetLoginPrompt(true);
  // No dialog hook: the connect goes ahead without a prompt.
  Conn->Connect();
  EXPECT_TRUE(Conn->Connected());
  Conn->Disconnect();

  // OnLogin sees the login data and may change it.
  std::vector<String> Seen;
  Conn->SetOnLogin([&](TCustomDAConnection*, TStrings* Params) {
    for (int I = 0; I < Params->Count(); ++I)
      Seen.push_back(Params->Strings(I));
    Params->SetValues(u"USERNAME", u"scott");
  });
  Conn->Connect();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Seen,
            (std::vector<String>{u"SERVER=" + Dir.File(u"main.db"), u"USERNAME=", u"PASSWORD="}));
  EXPECT_EQ(Conn->Username(), u"scott");
  Conn->Disconnect();
  Conn->SetOnLogin(nullptr);

  // The dialog base without a form answers False: a silent abort, or
  // "Cannot connect to database" during a streamed connect.
  UniConnectDialogClassProc = [] { return TCustomConnectDialog::StaticClass(); };
  EXPECT_THROW(Conn->Connect(), EAbort);
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  Conn->BeginLoading();
  Conn->Connect();
  EXPECT_TRUE(TDBAccessUtils::GetStreamedConnected(Conn.get()));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->EndLoading(); },
                                          u"Cannot connect to database");
  EXPECT_FALSE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 0);
  EXPECT_FALSE(TDBAccessUtils::GetStreamedConnected(Conn.get()));

  // A form that confirms connects the connection it was given.
  ConnectDialogFormProc = [](TCustomConnectDialog* Dialog) {
    Dialog->Connection()->PerformConnect();
    return true;
  };
  Conn->Connect();
  EXPECT_TRUE(Conn->Connected());
  EXPECT_EQ(Conn->ConnectCount(), 1);
  Conn->Disconnect();

  // In disconnected mode only the first counted connect after an explicit
  // disconnect prompts.
  int Prompts = 0;
  Conn->SetOnLogin([&](TCustomDAConnection*, TStrings*) { ++Prompts; });
  Conn->Options()->SetDisconnectedMode(true);
  for (int I = 0; I < 3; ++I) {
    TDBAccessUtils::InternalConnect(Conn.get());
    EXPECT_TRUE(Conn->Connected());
    TDBAccessUtils::InternalDisconnect(Conn.get());
    EXPECT_FALSE(Conn->Connected());
  }
  EXPECT_EQ(Prompts, 1);
  Conn->Options()->SetDisconnectedMode(false);
  // The lock keeps the dialog away.
  Conn->SetOnLogin(nullptr);
  ConnectDialogFormProc = nullptr;
  TDBAccessUtils::SetLockLoginPrompt(Conn.get(), true);
  Conn->Connect();
  EXPECT_TRUE(Conn->Connected());
}

TEST_F(DAConnectionTest, EncryptedPassword) {
  struct Case {
    const char16_t* Password;
    const char16_t* Streamed; // computed by python3 from the UTF-16LE bytes
  };
  const Case Cases[] = {
      {u"abc", u"9EFF9DFF9CFF"},
      {u"iS0oP)$g^f J", u"96FFACFFCFFF90FFAFFFD6FFDBFF98FFA1FF99FFDFFFB5FF"},
      {u"\u00fc\u00c5\u00e9\u00c9\u00c9x", u"03FF3AFF16FF36FF36FF87FF"},
      {u"\u6a0d\u9b20\u729a\u9763", u"F295DF64658D9C68"},
      {u"k\U0001F47Cz", u"94FFC227832385FF"},
  };
  auto Other = MakeObject<TSQLiteDAConnection>(nullptr);
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Streamed));
    Conn->SetPassword(C.Password);
    EXPECT_EQ(Conn->ReadEncryptedPassword(), C.Streamed);
    Other->WriteEncryptedPassword(C.Streamed);
    EXPECT_EQ(Other->Password(), C.Password);
    // Lower-case digits read the same.
    Other->WriteEncryptedPassword(LowerCase(C.Streamed));
    EXPECT_EQ(Other->Password(), C.Password);
  }
  struct ReadCase {
    const char16_t* Streamed;
    const char16_t* Password;
  };
  const ReadCase Reads[] = {
      {u"9EFF9DFF9CFFzz", u"abc"}, // stops at the pair outside "0".."f"
      {u"9EFF9DFF9CFF9", u"abc"},  // a trailing odd character is ignored
      {u"9EFFzz9DFF", u"a"},
      {u"9E_F", u"\uF061"}, // "_" lies inside the range and counts as 0
      {u"", u""},
  };
  for (const ReadCase& R : Reads) {
    SCOPED_TRACE(StringToUtf8(R.Streamed));
    Other->WriteEncryptedPassword(R.Streamed);
    EXPECT_EQ(Other->Password(), R.Password);
  }
  Conn->SetPassword(u"");
  EXPECT_EQ(Conn->ReadEncryptedPassword(), u"");
}

TEST_F(DAConnectionTest, DisconnectNotificationRepeatedOncePerFailingClient) {
  // A client that answers the first notification with a lost connection is
  // told once more; one that always does ends the repetition, and the
  // connection still closes before the error goes on.
  struct Case {
    int Failures;
    bool Raises;
    const char16_t* Told;
  };
  const Case Cases[] = {{1, false, u"--"}, {5, true, u"--"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Failures);
    auto Client = MakeObject<TTestDAClient>(Conn.get(), TDAConnectionClient::ckDataSet);
    int Left = C.Failures;
    TDBAccessUtils::RegisterClient(Conn.get(), Client.get(), [&](TObject*, bool Connecting) {
      Client->ConnectChange(Connecting);
      if (!Connecting && Left > 0) {
        --Left;
        ESQLiteError E(26, u"file is not a database");
        E.SetComponent(Client.get());
        throw E;
      }
    });
    int AfterDisconnect = 0;
    Conn->SetAfterDisconnect([&](TObject*) { ++AfterDisconnect; });
    Conn->Connect();
    Client->Notifications.clear();
    if (C.Raises)
      EXPECT_THROW(Conn->Disconnect(), ESQLiteError);
    else
      Conn->Disconnect();
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(AfterDisconnect, 1);
    // Without errors left the base tells the client once more.
    EXPECT_EQ(Client->Notifications.substr(0, 2), C.Told);
  }
}

TEST_F(DAConnectionTest, ReferencesClearedWhenTheirComponentsGo) {
  auto Handler = MakeObject<TCRIOHandler>(nullptr);
  auto Dialog = MakeObject<TCustomConnectDialog>(nullptr);
  Conn->Connect();
  Conn->SetIOHandler(Handler.get());
  EXPECT_FALSE(Conn->Connected()); // a new handler disconnects
  Conn->SetConnectDialog(Dialog.get());
  EXPECT_EQ(Dialog->Connection(), Conn.get());
  Conn->Connect();
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get())->IOHandler(), Handler.get());
  Handler.reset();
  Dialog.reset();
  EXPECT_EQ(Conn->IOHandler(), nullptr);
  EXPECT_EQ(TDBAccessUtils::GetIConnection(Conn.get())->IOHandler(), nullptr);
  EXPECT_EQ(Conn->ConnectDialog(), nullptr);

  // A dialog outliving its connection forgets it.
  auto Kept = MakeObject<TCustomConnectDialog>(nullptr);
  Conn->SetConnectDialog(Kept.get());
  Conn.reset();
  EXPECT_EQ(Kept->Connection(), nullptr);
}

TEST_F(DAConnectionTest, AssignConnectSharesTheSession) {
  Conn->SetUsername(u"u1");
  Conn->Connect();
  auto Other = MakeObject<TSQLiteDAConnection>(nullptr);
  Other->SetLoginPrompt(false);
  Other->AssignConnect(Conn.get());
  EXPECT_EQ(Other->Username(), u"u1");
  EXPECT_EQ(Other->Server(), Conn->Server());
  ASSERT_TRUE(Other->Connected());
  EXPECT_EQ(Other->SQLiteConnection()->Handle(), Conn->SQLiteConnection()->Handle());
  Other->AssignConnect(nullptr);

  Other->SetPooling(true);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Other->AssignConnect(Conn.get()); },
                                          u"Operation is not allowed when Pooling is True");
}

TEST_F(DAConnectionTest, CopyAndConnectionStringValues) {
  Conn->SetUsername(u"u");
  Conn->SetPassword(u"p");
  Conn->SetAutoCommit(false);
  Conn->Options()->SetLocalFailover(true);
  Conn->Options()->SetDefaultSortType(stBinary);
  Conn->PoolingOptions()->SetMaxPoolSize(7);
  Conn->DataTypeMap()->AddRule(u"[ID] -> Integer");
  auto Copy = MakeObject<TSQLiteDAConnection>(nullptr);
  Copy->Assign(Conn.get());
  EXPECT_EQ(Copy->Username(), u"u");
  EXPECT_EQ(Copy->Password(), u"p");
  EXPECT_EQ(Copy->Server(), Conn->Server());
  EXPECT_FALSE(Copy->LoginPrompt());
  EXPECT_FALSE(Copy->AutoCommit());
  EXPECT_TRUE(Copy->Options()->LocalFailover());
  EXPECT_EQ(Copy->Options()->DefaultSortType(), stCaseSensitive); // not copied
  EXPECT_EQ(Copy->PoolingOptions()->MaxPoolSize(), 7);
  EXPECT_EQ(Copy->DataTypeMap()->Count(), 1);
  EXPECT_TRUE(Copy->IsDataTypeMapStored());

  struct Case {
    int Code;
    Variant Value;
  };
  const Case Cases[] = {{-1, Variant(true)}, {-2, Variant(true)}, {-3, Variant(500)},
                        {-4, Variant(9)},    {-5, Variant(2)},    {-6, Variant(true)}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Code);
    Copy->SetConnectionStringParam(C.Code, C.Value);
    EXPECT_EQ(Copy->GetConnectionStringParam(C.Code).AsString(), C.Value.AsString());
  }
  ExpectThrowsWithMessage<EDatabaseError>([&] { Copy->GetConnectionStringParam(-7); },
                                          u"Connection parameter is unknown");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Copy->SetConnectionStringParam(1, Variant(1)); },
                                          u"Connection parameter is unknown");
}

} // namespace
} // namespace renovo
