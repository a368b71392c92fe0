// Tests of the settings store.
#include "platform/Settings.h"

#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace renovo {
namespace {

static TSettingsValue Text(const String& S) {
  TSettingsValue V;
  V.Text = S;
  return V;
}

static TSettingsValue Int(int32_t N) {
  TSettingsValue V;
  V.Kind = svInteger;
  V.Integer = N;
  return V;
}

TEST(SettingsTest, KeysAndValuesSurviveTheFile) {
  TTempDir Dir;
  TSettingsStore Store(Dir.File(u"settings"), /*ReadOnly=*/false);
  const String Odd = String(u"q\"uo\\te\n\t\u00e9 \U0001F600 ") + Char(0xDC00) + Char(1);
  ASSERT_EQ(Store.WriteValue(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", u"ORACLE_HOME",
                             Text(u"/opt/ora")),
            0);
  ASSERT_EQ(Store.WriteValue(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", u"Odd", Text(Odd)), 0);
  ASSERT_EQ(Store.WriteValue(srLocalMachine, u"\\Software\\Oracle\\", u"", Text(u"default")), 0);
  ASSERT_EQ(
      Store.WriteValue(srLocalMachine, u"SOFTWARE\\ORACLE\\HOME0", u"Count", Int(-2147483647 - 1)),
      0);
  ASSERT_EQ(Store.CreateKey(srCurrentUser, u"Software\\Empty"), 0);

  // A second store on the file sees it all (keys and names ignore case).
  TSettingsStore Reader(Dir.File(u"settings"), /*ReadOnly=*/true);
  TSettingsValue V;
  ASSERT_EQ(Reader.ReadValue(srLocalMachine, u"software\\oracle\\key_home1", u"oracle_home", V), 0);
  EXPECT_EQ(V.Kind, svString);
  EXPECT_EQ(V.Text, u"/opt/ora");
  ASSERT_EQ(Reader.ReadValue(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", u"Odd", V), 0);
  EXPECT_EQ(V.Text, Odd);
  ASSERT_EQ(Reader.ReadValue(srLocalMachine, u"SOFTWARE\\ORACLE", u"", V), 0);
  EXPECT_EQ(V.Text, u"default");
  ASSERT_EQ(Reader.ReadValue(srLocalMachine, u"SOFTWARE\\ORACLE\\HOME0", u"Count", V), 0);
  EXPECT_EQ(V.Kind, svInteger);
  EXPECT_EQ(V.Integer, -2147483647 - 1);
  std::vector<String> Names;
  ASSERT_EQ(Reader.GetSubKeyNames(srLocalMachine, u"SOFTWARE\\ORACLE", Names), 0);
  EXPECT_EQ(Names, (std::vector<String>{u"HOME0", u"KEY_Home1"}));
  ASSERT_EQ(Reader.GetValueNames(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", Names), 0);
  EXPECT_EQ(Names, (std::vector<String>{u"ORACLE_HOME", u"Odd"}));
  bool Exists = false;
  EXPECT_EQ(Reader.KeyExists(srCurrentUser, u"Software\\Empty", Exists), 0);
  EXPECT_TRUE(Exists);
  EXPECT_EQ(Reader.KeyExists(srCurrentUser, u"Software\\ORACLE", Exists), 0);
  EXPECT_FALSE(Exists);
  EXPECT_EQ(Reader.ReadValue(srCurrentUser, u"SOFTWARE\\ORACLE\\KEY_Home1", u"ORACLE_HOME", V),
            ENOENT);
  EXPECT_EQ(Reader.WriteValue(srCurrentUser, u"X", u"Y", Text(u"z")), EACCES);

  ASSERT_EQ(Store.DeleteValue(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", u"odd"), 0);
  EXPECT_EQ(Store.DeleteValue(srLocalMachine, u"SOFTWARE\\ORACLE\\KEY_Home1", u"odd"), ENOENT);
  ASSERT_EQ(Store.DeleteKey(srLocalMachine, u"SOFTWARE\\ORACLE"), 0);
  EXPECT_EQ(Reader.GetSubKeyNames(srLocalMachine, u"SOFTWARE", Names), 0);
  EXPECT_TRUE(Names.empty());
  EXPECT_EQ(Store.DeleteKey(srLocalMachine, u""), EINVAL);
  EXPECT_EQ(Store.CreateKey(srLocalMachine, u"Bad\tName"), EINVAL);
}

TEST(SettingsTest, StoresWithoutAFileOrWithABadOne) {
  TSettingsStore None(String(), /*ReadOnly=*/false);
  std::vector<String> Names;
  EXPECT_EQ(None.GetSubKeyNames(srLocalMachine, u"", Names), 0);
  EXPECT_TRUE(Names.empty());
  EXPECT_EQ(None.CreateKey(srLocalMachine, u"A"), EROFS);

  TTempDir Dir;
  TSettingsStore Missing(Dir.File(u"nothing"), /*ReadOnly=*/true);
  TSettingsValue V;
  EXPECT_EQ(Missing.ReadValue(srLocalMachine, u"A", u"B", V), ENOENT);

  const char* Bad[] = {"\"v\"=\"before any key\"\n", "[HKEY_NOWHERE\\A]\n",
                       "[HKEY_CURRENT_USER\\A]\n\"v\"=int:9999999999\n",
                       "[HKEY_CURRENT_USER\\A]\n\"v\"=\"open\n", "[HKEY_CURRENT_USER\\A]\nv=1\n"};
  for (const char* Content : Bad) {
    SCOPED_TRACE(Content);
    WriteFileBytes(Dir.File(u"bad"), Content);
    TSettingsStore Store(Dir.File(u"bad"), /*ReadOnly=*/false);
    EXPECT_EQ(Store.ReadValue(srCurrentUser, u"A", u"v", V), EINVAL);
    EXPECT_EQ(Store.WriteValue(srCurrentUser, u"A", u"w", Text(u"x")), EINVAL);
    EXPECT_EQ(ReadFileBytes(Dir.File(u"bad")), Content); // never overwritten
  }
}

#if defined(_WIN32)
// Windows: the attributes that say who sees and may change the file.
TEST(SettingsTest, AChangeKeepsTheFilesAttributes) {
  constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (DWORD Attributes : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN)}) {
    SCOPED_TRACE(Attributes);
    TTempDir Dir;
    const String Path = Dir.File(u"settings");
    const auto* W = reinterpret_cast<const wchar_t*>(Path.c_str());
    TSettingsStore Store(Path, /*ReadOnly=*/false);
    ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"old")), 0);
    ASSERT_TRUE(::SetFileAttributesW(W, Attributes));
    ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"new")), 0);
    EXPECT_EQ(::GetFileAttributesW(W) & Kept, Attributes);
    ::SetFileAttributesW(W, FILE_ATTRIBUTE_NORMAL); // so that the directory can go
  }
}
#else
TEST(SettingsTest, AChangeKeepsTheFilesMode) {
  // Two modes: no umask gives both by default, so one of them always shows a
  // replacement that fell back to the default.
  for (mode_t Mode : {0600, 0640}) {
    SCOPED_TRACE(testing::Message() << std::oct << Mode);
    TTempDir Dir;
    const String Path = Dir.File(u"settings");
    TSettingsStore Store(Path, /*ReadOnly=*/false);
    ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"old")), 0);
    ASSERT_EQ(::chmod(StringToUtf8(Path).c_str(), Mode), 0);
    ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"new")), 0);
    struct stat St;
    ASSERT_EQ(::stat(StringToUtf8(Path).c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, Mode) << std::oct << (St.st_mode & 07777);
  }
}
#endif

TEST(SettingsTest, ConcurrentWritersKeepTheFileWholeAndLoseNothing) {
  TTempDir Dir;
  const String Path = Dir.File(u"settings");
  constexpr int Writes = 25;
  auto Writer = [&](const char16_t* Key) {
    TSettingsStore Store(Path, /*ReadOnly=*/false);
    for (int I = 0; I < Writes; ++I)
      EXPECT_EQ(
          Store.WriteValue(srCurrentUser, Key, AsciiToString("v" + std::to_string(I)), Int(I)), 0);
  };
  std::thread A(Writer, u"Writer\\A");
  std::thread B(Writer, u"Writer\\B");
  // Meanwhile every read sees a whole file.
  TSettingsStore Reader(Path, /*ReadOnly=*/true);
  std::vector<String> Names;
  for (int I = 0; I < 50; ++I)
    EXPECT_EQ(Reader.GetSubKeyNames(srCurrentUser, u"", Names), 0);
  A.join();
  B.join();
  for (const char16_t* Key : {u"Writer\\A", u"Writer\\B"}) {
    ASSERT_EQ(Reader.GetValueNames(srCurrentUser, Key, Names), 0);
    EXPECT_EQ(Names.size(), static_cast<size_t>(Writes));
  }
}

TEST(SettingsTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  TTempDir Dir;
  const String Path = Dir.File(u"settings");
  TSettingsStore Store(Path, /*ReadOnly=*/false);
  ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"old")), 0);
  for (int Step = 1;; ++Step) {
    SCOPED_TRACE(Step);
    int Err;
    bool Failed;
    {
      TFaultyFileSystem Fs;
      Fs.FailAt(Step, EIO, foEvery);
      Err = Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"new"));
      Failed = Fs.Failed();
    }
    TSettingsValue V;
    ASSERT_EQ(Store.ReadValue(srLocalMachine, u"K", u"v", V), 0);
    // Before the rename the old value stays; from the rename on, the new one.
    EXPECT_TRUE(V.Text == u"old" || V.Text == u"new") << StringToUtf8(V.Text);
    if (Err == 0) {
      EXPECT_EQ(V.Text, u"new");
    }
    EXPECT_FALSE(FileSystem().FileExists(Path + u".tmp"));
    if (!Failed)
      break;
    ASSERT_EQ(Store.WriteValue(srLocalMachine, u"K", u"v", Text(u"old")), 0);
  }
}

} // namespace
} // namespace renovo
