// Tests of the settings store on the Windows registry: the same names,
// values and answers as the settings file, kept under a key of the test's own.
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace renovo {
namespace {

class SettingsWinTest : public testing::Test {
protected:
  void SetUp() override {
    std::random_device Seed;
    FKey = u"Software\\Renovo-test-" + AsciiToString(std::to_string(Seed()));
    ASSERT_NE(FStore, nullptr);
    ASSERT_NE(FReader, nullptr);
  }
  void TearDown() override {
    for (TSettingsRoot Root : {srLocalMachine, srCurrentUser})
      FStore->DeleteKey(Root, FKey);
  }
  String Key(const char16_t* Below) const { return FKey + u"\\" + Below; }

  String FKey;
  std::unique_ptr<TSettingsStore> FStore = MakeSystemSettings(/*ReadOnly=*/false);
  std::unique_ptr<TSettingsStore> FReader = MakeSystemSettings(/*ReadOnly=*/true);
};

TSettingsValue Text(const String& S) {
  TSettingsValue V;
  V.Text = S;
  return V;
}

TSettingsValue Int(int32_t N) {
  TSettingsValue V;
  V.Kind = svInteger;
  V.Integer = N;
  return V;
}

TEST_F(SettingsWinTest, KeysAndValuesLiveInTheRegistry) {
  const String Odd = String(u"q\"uo\\te\n\t\u00e9 \U0001F600 ") + Char(0xDC00) + Char(1) + Char(0);
  const String Home = Key(u"ORACLE\\KEY_Home1");
  ASSERT_EQ(FStore->WriteValue(srLocalMachine, Home, u"ORACLE_HOME", Text(u"C:\\ora")), 0);
  ASSERT_EQ(FStore->WriteValue(srLocalMachine, Home, u"Odd", Text(Odd)), 0);
  ASSERT_EQ(FStore->WriteValue(srLocalMachine, u"\\" + Key(u"Oracle\\"), u"", Text(u"dflt")), 0);
  ASSERT_EQ(
      FStore->WriteValue(srLocalMachine, Key(u"ORACLE\\HOME0"), u"Count", Int(-2147483647 - 1)), 0);
  ASSERT_EQ(FStore->CreateKey(srCurrentUser, Key(u"Empty")), 0);

  // A second store sees it all; keys and names ignore case.
  TSettingsValue V;
  ASSERT_EQ(FReader->ReadValue(srLocalMachine, Key(u"oracle\\key_home1"), u"oracle_home", V), 0);
  EXPECT_EQ(V.Kind, svString);
  EXPECT_EQ(V.Text, u"C:\\ora");
  ASSERT_EQ(FReader->ReadValue(srLocalMachine, Home, u"Odd", V), 0);
  EXPECT_EQ(V.Text, Odd);
  ASSERT_EQ(FReader->ReadValue(srLocalMachine, Key(u"ORACLE"), u"", V), 0);
  EXPECT_EQ(V.Text, u"dflt");
  ASSERT_EQ(FReader->ReadValue(srLocalMachine, Key(u"ORACLE\\HOME0"), u"Count", V), 0);
  EXPECT_EQ(V.Kind, svInteger);
  EXPECT_EQ(V.Integer, -2147483647 - 1);
  std::vector<String> Names;
  ASSERT_EQ(FReader->GetSubKeyNames(srLocalMachine, Key(u"ORACLE"), Names), 0);
  EXPECT_EQ(Names, (std::vector<String>{u"HOME0", u"KEY_Home1"}));
  ASSERT_EQ(FReader->GetValueNames(srLocalMachine, Home, Names), 0);
  std::sort(Names.begin(), Names.end()); // in the registry's own order
  EXPECT_EQ(Names, (std::vector<String>{u"ORACLE_HOME", u"Odd"}));
  bool Exists = false;
  EXPECT_EQ(FReader->KeyExists(srCurrentUser, Key(u"Empty"), Exists), 0);
  EXPECT_TRUE(Exists);
  EXPECT_EQ(FReader->KeyExists(srCurrentUser, Key(u"ORACLE"), Exists), 0);
  EXPECT_FALSE(Exists);
  EXPECT_EQ(FReader->ReadValue(srCurrentUser, Home, u"ORACLE_HOME", V), ENOENT);
  EXPECT_EQ(FReader->ReadValue(srLocalMachine, Home, u"Missing", V), ENOENT);
  EXPECT_EQ(FReader->GetValueNames(srCurrentUser, Home, Names), ENOENT);
  EXPECT_EQ(FReader->WriteValue(srCurrentUser, Key(u"X"), u"Y", Text(u"z")), EACCES);
  EXPECT_EQ(FReader->DeleteKey(srLocalMachine, Home), EACCES);

  ASSERT_EQ(FStore->DeleteValue(srLocalMachine, Home, u"odd"), 0);
  EXPECT_EQ(FStore->DeleteValue(srLocalMachine, Home, u"odd"), ENOENT);
  EXPECT_EQ(FStore->DeleteValue(srLocalMachine, Key(u"Nowhere"), u"odd"), ENOENT);
  ASSERT_EQ(FStore->DeleteKey(srLocalMachine, Key(u"ORACLE")), 0); // with all below it
  EXPECT_EQ(FReader->GetSubKeyNames(srLocalMachine, FKey, Names), 0);
  EXPECT_TRUE(Names.empty());
  EXPECT_EQ(FStore->DeleteKey(srLocalMachine, Key(u"ORACLE")), ENOENT);
  EXPECT_EQ(FStore->DeleteKey(srLocalMachine, u"\\"), EINVAL);
  EXPECT_EQ(FStore->CreateKey(srLocalMachine, Key(u"Bad\tName")), EINVAL);
  EXPECT_EQ(FStore->WriteValue(srLocalMachine, FKey, String(u"a\0b", 3), Text(u"x")), EINVAL);
  EXPECT_TRUE(FStore->Path().empty());
}

TEST_F(SettingsWinTest, TheProcessStoreIsTheRegistry) {
  ASSERT_EQ(Settings().WriteValue(srCurrentUser, FKey, u"V", Int(7)), 0);
  TSettingsValue V;
  ASSERT_EQ(FReader->ReadValue(srCurrentUser, FKey, u"V", V), 0);
  EXPECT_EQ(V.Integer, 7);
}

} // namespace
} // namespace renovo
