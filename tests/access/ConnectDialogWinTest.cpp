// tests/access/ConnectDialogWinTest.cpp - the login dialog's server history
// and saved login in the registry, the system's settings store on Windows,
// under a key of the test's own in HKEY_CURRENT_USER, read back through the
// registry's own functions.
#include "access/DAConnection.h"
#include "access/Uni.h"
#include "platform/Settings.h"
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <random>
#include <windows.h>

namespace renovo {
namespace {

// A provider's dialog keeping its values under KeyPath.
class TRegistryDialog : public TCustomConnectDialog {
  RENOVO_CLASS(TRegistryDialog)
public:
  using TCustomConnectDialog::TCustomConnectDialog;
  String GetKeyPath() override { return KeyPath; }
  static String KeyPath;
};
RENOVO_CLASS_IMPL(TRegistryDialog, TCustomConnectDialog)
String TRegistryDialog::KeyPath;

class ConnectDialogWinTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Registry, nullptr);
    Previous = SetSettings(Registry.get());
    std::random_device Seed;
    Root = u"Software\\Renovo-test-" + AsciiToString(std::to_string(Seed()));
    TRegistryDialog::KeyPath = Root + u"\\Morvane\\Access\\";
    Dialog->SetConnection(Conn.get());
  }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(Root).c_str());
    SetSettings(Previous);
    ConnectDialogFormProc = nullptr;
  }

  static std::wstring Wide(const String& S) { return std::wstring(S.begin(), S.end()); }
  // The text of value Name of HKEY_CURRENT_USER\Key, "<none>" without it.
  static String RegText(const String& Key, const String& Name) {
    wchar_t Buffer[256];
    DWORD Size = sizeof Buffer;
    if (::RegGetValueW(HKEY_CURRENT_USER, Wide(Key).c_str(), Wide(Name).c_str(), RRF_RT_REG_SZ,
                       nullptr, Buffer, &Size) != ERROR_SUCCESS)
      return u"<none>";
    return String(Buffer, Buffer + Size / sizeof(wchar_t) - 1);
  }
  std::vector<String> History() {
    TStringList List;
    Dialog->GetServerList(&List);
    std::vector<String> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result.push_back(List.Strings(I));
    return Result;
  }

  std::unique_ptr<TSettingsStore> Registry = MakeSystemSettings(/*ReadOnly=*/false);
  TSettingsStore* Previous = nullptr;
  String Root;
  TObjectPtr<TUniConnection> Conn = MakeObject<TUniConnection>(nullptr);
  TObjectPtr<TRegistryDialog> Dialog = MakeObject<TRegistryDialog>(nullptr);
};

// The history is read from the key with "Brimfell" for "Morvane" while the
// dialog's own key is missing, and written to the dialog's own key, the last
// server first and each once without regard to case.
TEST_F(ConnectDialogWinTest, ServerHistoryInTheRegistry) {
  const String Old = Root + u"\\Brimfell\\Access\\Connect";
  const String Own = TRegistryDialog::KeyPath + u"Connect";
  for (const auto& [Name, Text] :
       {std::pair{L"Server 1", L"old1"}, std::pair{L"Server 2", L"old2"}})
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, Wide(Old).c_str(), Name, REG_SZ, Text,
                                static_cast<DWORD>(2 * (wcslen(Text) + 1))),
              ERROR_SUCCESS);
  EXPECT_EQ(History(), (std::vector<String>{u"old1", u"old2"}));

  for (const char16_t* Server : {u"alpha", u"beta", u"OLD2"}) {
    Conn->SetServer(Server);
    Dialog->SaveServerListToRegistry();
  }
  // The first save took the history from the other key along.
  EXPECT_EQ(History(), (std::vector<String>{u"OLD2", u"beta", u"alpha", u"old1"}));
  EXPECT_EQ(RegText(Own, u"Server 1"), u"OLD2");
  EXPECT_EQ(RegText(Own, u"Server 2"), u"beta");
  EXPECT_EQ(RegText(Own, u"Server 3"), u"alpha");
  EXPECT_EQ(RegText(Own, u"Server 4"), u"old1");
  EXPECT_EQ(RegText(Own, u"Server 5"), u"<none>");
  EXPECT_EQ(RegText(Old, u"Server 1"), u"old1"); // the other key is left alone
}

// A confirmed login is kept under the application's key (the password only
// when asked for, and scrambled) and offered to the next dialog.
TEST_F(ConnectDialogWinTest, SavedLoginInTheRegistry) {
  Dialog->SetSavePassword(true);
  ConnectDialogFormProc = [](TCustomConnectDialog* D) {
    D->Connection()->SetUsername(u"scott");
    D->Connection()->SetPassword(u"tiger");
    D->Connection()->SetServer(u"db \u00e9");
    return true;
  };
  EXPECT_TRUE(Dialog->Execute());
  const String Key = Dialog->ApplicationKeyPath();
  EXPECT_EQ(Key.rfind(TRegistryDialog::KeyPath + u"Connect\\", 0), 0u) << StringToUtf8(Key);
  EXPECT_EQ(RegText(Key, u"Username"), u"scott");
  EXPECT_EQ(RegText(Key, u"Server"), u"db \u00e9");
  const String Scrambled = RegText(Key, u"Password");
  EXPECT_NE(Scrambled, u"<none>");
  EXPECT_EQ(Scrambled.find(u"tiger"), String::npos);
  EXPECT_EQ(RegText(TRegistryDialog::KeyPath + u"Connect", u"Server 1"), u"db \u00e9");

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
  EXPECT_EQ(SeenPassword, u"tiger");
  EXPECT_EQ(SeenServer, u"db \u00e9");
  Dialog->SetConnection(Conn.get());
}

} // namespace
} // namespace renovo
