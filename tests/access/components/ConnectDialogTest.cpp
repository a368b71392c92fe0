// The login dialog base: label sets and custom texts (also the legacy
// streamed labels), field order, the server list from the enumerator or the
// history, the server history and the saved login in a settings file, and
// Execute with and without a form procedure.
#include "access/CRServerEnumerator.h"
#include "access/DAConnection.h"
#include "access/Uni.h"
#include "platform/Settings.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// A provider's enumerator: lists Servers.
class TListEnumerator : public TCRServerEnumerator {
  RENOVO_CLASS(TListEnumerator)
public:
  void GetServerList(TStrings* List) override {
    List->Clear();
    for (const String& Server : Servers)
      List->Add(Server);
  }
  static std::vector<String> Servers;
};
RENOVO_CLASS_IMPL_CREATABLE(TListEnumerator, TCRServerEnumerator)
std::vector<String> TListEnumerator::Servers;

// A provider's dialog: names its enumerator class.
class TProviderDialog : public TCustomConnectDialog {
  RENOVO_CLASS(TProviderDialog)
public:
  using TCustomConnectDialog::TCustomConnectDialog;
  TClass GetServerEnumeratorClass() override { return TListEnumerator::StaticClass(); }
};
RENOVO_CLASS_IMPL(TProviderDialog, TCustomConnectDialog)

class ConnectDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    Store = std::make_unique<TSettingsStore>(Dir.File(u"settings"), false);
    Previous = SetSettings(Store.get());
    Conn = MakeObject<TUniConnection>(nullptr);
    Dialog = MakeObject<TCustomConnectDialog>(nullptr);
    Dialog->SetConnection(Conn.get());
  }
  void TearDown() override {
    SetSettings(Previous);
    ConnectDialogFormProc = nullptr;
  }
  std::vector<String> History() {
    TStringList List;
    Dialog->GetServerList(&List);
    std::vector<String> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result.push_back(List.Strings(I));
    return Result;
  }
  void SaveServer(const String& Server) {
    Conn->SetServer(Server);
    Dialog->SaveServerListToRegistry();
  }

  TTempDir Dir;
  std::unique_ptr<TSettingsStore> Store;
  TSettingsStore* Previous = nullptr;
  TObjectPtr<TUniConnection> Conn;
  TObjectPtr<TCustomConnectDialog> Dialog;
};

TEST_F(ConnectDialogTest, LabelSetsAndCustomTexts) {
  EXPECT_EQ(Dialog->LabelSet(), lsCustom);
  EXPECT_EQ(Dialog->ServerLabel(), u"");
  Dialog->SetLabelSet(lsGerman);
  EXPECT_EQ(Dialog->LabelSet(), lsGerman);
  EXPECT_EQ(Dialog->Caption(), u"Anmeldung");
  EXPECT_EQ(Dialog->ServerLabel(), u"Host-Zeichenfolge");
  EXPECT_EQ(Dialog->UsernameLabel(), u"Benutzername");
  EXPECT_EQ(Dialog->CancelButton(), u"Abbrechen");
  Dialog->SetLabelSet(lsRussian);
  EXPECT_EQ(Dialog->PasswordLabel(), u"Пароль");
  // A text set by hand makes the set custom and keeps the others.
  Dialog->SetCaption(u"Log on");
  EXPECT_EQ(Dialog->LabelSet(), lsCustom);
  EXPECT_EQ(Dialog->PasswordLabel(), u"Пароль");
  Dialog->SetLabelSet(lsEnglish);
  Dialog->Server()->SetCaption(u"Server");
  EXPECT_EQ(Dialog->LabelSet(), lsEnglish); // the same text: no change
  Dialog->Server()->SetCaption(u"Host");
  EXPECT_EQ(Dialog->LabelSet(), lsCustom);
}

// Labels read from a stream set the captions and keep the label set; the
// legacy "SavePassword" changes nothing.
TEST_F(ConnectDialogTest, LegacyStreamedLabels) {
  Dialog->SetLabelSet(lsGerman);
  Dialog->BeginLoading();
  Dialog->ReadServerLabel(u"Host");
  Dialog->ReadUsernameLabel(u"Who");
  Dialog->ReadPasswordLabel(u"Secret");
  Dialog->ReadLegacySavePassword(true);
  Dialog->EndLoading();
  EXPECT_EQ(Dialog->LabelSet(), lsGerman);
  EXPECT_EQ(Dialog->ServerLabel(), u"Host");
  EXPECT_EQ(Dialog->UsernameLabel(), u"Who");
  EXPECT_EQ(Dialog->PasswordLabel(), u"Secret");
  EXPECT_EQ(Dialog->Caption(), u"Anmeldung");
  EXPECT_FALSE(Dialog->SavePassword());
}

// With the history off the enumerator's servers, kept between calls and
// made anew for another class; the history when it finds nothing or when
// the history is on.
TEST_F(ConnectDialogTest, ServerListFromTheEnumeratorElseTheHistory) {
  auto Provider = MakeObject<TProviderDialog>(nullptr);
  Provider->SetConnection(Conn.get());
  Conn->SetServer(u"hist");
  Provider->SaveServerListToRegistry();
  auto List = [&] {
    TStringList Servers;
    Provider->GetServerList(&Servers);
    std::vector<String> Result;
    for (int I = 0; I < Servers.Count(); ++I)
      Result.push_back(Servers.Strings(I));
    return Result;
  };
  TListEnumerator::Servers = {u"db1", u"db2"};
  EXPECT_EQ(List(), (std::vector<String>{u"hist"}));
  EXPECT_EQ(Provider->ServerEnumerator(), nullptr);
  Provider->SetUseServerHistory(false);
  EXPECT_EQ(List(), (std::vector<String>{u"db1", u"db2"}));
  TCRServerEnumerator* Made = Provider->ServerEnumerator();
  TListEnumerator::Servers.clear();
  EXPECT_EQ(List(), (std::vector<String>{u"hist"}));
  EXPECT_EQ(Provider->ServerEnumerator(), Made);
  Provider->SetServerEnumerator(new TCRServerEnumerator());
  TListEnumerator::Servers = {u"db3"};
  EXPECT_EQ(List(), (std::vector<String>{u"db3"}));
  EXPECT_EQ(Provider->ServerEnumerator()->ClassType(), TListEnumerator::StaticClass());
#if RENOVO_ASSERTIONS
  // The base dialog names no enumerator.
  Dialog->SetUseServerHistory(false);
  ExpectAssertion([&] { History(); }, u"Must be overrided");
#endif
}

TEST_F(ConnectDialogTest, OptionsInOrder) {
  Dialog->Server()->SetOrder(5);
  Dialog->Password()->SetOrder(-1); // ignored
  EXPECT_EQ(Dialog->Password()->Order(), 2);
  std::vector<TConnectDialogOption*> Options = {Dialog->Server(), Dialog->UserName(),
                                                Dialog->Password()};
  Dialog->GetOptions(Options, true);
  EXPECT_EQ(Options[0]->Kind(), okUserName);
  EXPECT_EQ(Options[1]->Kind(), okPassword);
  EXPECT_EQ(Options[2]->Kind(), okServer);
}

TEST_F(ConnectDialogTest, HistoryPutsTheLastServerFirstOnce) {
  EXPECT_TRUE(History().empty());
  SaveServer(u"alpha");
  SaveServer(u"beta");
  SaveServer(u"gamma");
  EXPECT_EQ(History(), (std::vector<String>{u"gamma", u"beta", u"alpha"}));
  SaveServer(u"ALPHA");
  EXPECT_EQ(History(), (std::vector<String>{u"ALPHA", u"gamma", u"beta"}));
  SaveServer(u"");
  EXPECT_EQ(History().size(), 3u);
  // A second store over the same file (as another process) reads it.
  TSettingsStore Other(Dir.File(u"settings"), true);
  TSettingsValue Value;
  ASSERT_EQ(Other.ReadValue(srCurrentUser, u"Connect", u"Server 1", Value), 0);
  EXPECT_EQ(Value.Text, u"ALPHA");
}

TEST_F(ConnectDialogTest, HistoryStopsAtAGapInTheNumbering) {
  TSettingsValue Value;
  Value.Text = u"one";
  Store->WriteValue(srCurrentUser, u"Connect", u"Server 1", Value);
  Value.Text = u"three";
  Store->WriteValue(srCurrentUser, u"Connect", u"Server 3", Value);
  EXPECT_EQ(History(), (std::vector<String>{u"one"}));
}

TEST_F(ConnectDialogTest, ExecuteWithoutFormKeepsTheValues) {
  Conn->SetUsername(u"scott");
  Conn->SetPassword(u"tiger");
  Conn->SetServer(u"db");
  EXPECT_FALSE(Dialog->Execute());
  EXPECT_EQ(Conn->Username(), u"scott");
  EXPECT_EQ(Conn->Password(), u"tiger");
  EXPECT_EQ(Conn->Server(), u"db");
  EXPECT_TRUE(History().empty());
  auto NoConnection = MakeObject<TCustomConnectDialog>(nullptr);
  ExpectThrowsWithMessage<EDatabaseError>([&] { NoConnection->Execute(); },
                                          u"Connection is not defined");
}

TEST_F(ConnectDialogTest, ConfirmedLoginIsSavedAndOfferedNextTime) {
  for (const bool SavePassword : {false, true}) {
    SCOPED_TRACE(SavePassword ? "password saved" : "password not saved");
    Dialog->SetSavePassword(SavePassword);
    ConnectDialogFormProc = [](TCustomConnectDialog* D) {
      D->Connection()->SetUsername(u"scott");
      D->Connection()->SetPassword(u"tiger");
      D->Connection()->SetServer(u"db");
      return true;
    };
    EXPECT_TRUE(Dialog->Execute());
    const String Key = Dialog->ApplicationKeyPath();
    TSettingsValue Value;
    EXPECT_EQ(Store->ReadValue(srCurrentUser, Key, u"Username", Value), 0);
    EXPECT_EQ(Value.Text, u"scott");
    const int Code = Store->ReadValue(srCurrentUser, Key, u"Password", Value);
    if (SavePassword) {
      ASSERT_EQ(Code, 0);
      EXPECT_EQ(Value.Text.find(u"tiger"), String::npos); // scrambled
    } else {
      EXPECT_NE(Code, 0);
    }
    // The next dialog offers the saved login to the form.
    auto Fresh = MakeObject<TUniConnection>(nullptr);
    Dialog->SetConnection(Fresh.get());
    static String SeenUser, SeenPassword, SeenServer;
    ConnectDialogFormProc = [](TCustomConnectDialog* D) {
      SeenUser = D->Connection()->Username();
      SeenPassword = D->Connection()->Password();
      SeenServer = D->Connection()->Server();
      return false;
    };
    EXPECT_FALSE(Dialog->Execute());
    EXPECT_EQ(SeenUser, u"scott");
    EXPECT_EQ(SeenServer, u"db");
    EXPECT_EQ(SeenPassword, SavePassword ? u"tiger" : u"");
    // Cancelled: the connection's own values come back.
    EXPECT_EQ(Fresh->Username(), u"");
    Dialog->SetConnection(Conn.get());
  }
}

} // namespace
} // namespace renovo
