// Tests of TIniFile: reading, rewriting that keeps what it does not change,
// and writes that fail without harming the file.
#include "rtl/IniFiles.h"

#include "rtl/StringLists.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace renovo {
namespace {

constexpr const char* NoFile = nullptr;

TEST(IniFilesTest, Reads) {
  struct Case {
    const char* Name;
    const char* File; // NoFile: the file does not exist
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Expected; // with the default "dflt"
  };
  const char* Plain = "[Version]\nAPP_VERSION=1.2.0.15\n";
  const Case Cases[] = {
      {"missing file", NoFile, u"Version", u"APP_VERSION", u"dflt"},
      {"missing section", Plain, u"Other", u"APP_VERSION", u"dflt"},
      {"missing key", Plain, u"Version", u"Other", u"dflt"},
      {"present", Plain, u"Version", u"APP_VERSION", u"1.2.0.15"},
      {"names ignore case", Plain, u"vErSiOn", u"app_version", u"1.2.0.15"},
      {"non-ASCII names ignore case", "[\xC3\xA9t\xC3\xA9]\n\xC3\x89L=1\n", u"\u00c9T\u00c9",
       u"\u00e9l", u"1"},
      {"argument names are trimmed", Plain, u" Version ", u" APP_VERSION ", u"1.2.0.15"},
      {"CRLF lines", "[Version]\r\nAPP_VERSION=7\r\n", u"Version", u"APP_VERSION", u"7"},
      {"UTF-8 BOM", "\xEF\xBB\xBF[Version]\nAPP_VERSION=8\n", u"Version", u"APP_VERSION", u"8"},
      {"blanks around names and value", "  [ Version ]  \n  APP_VERSION  =  9 9  \n", u"Version",
       u"APP_VERSION", u"9 9"},
      {"one pair of quotes removed", "[s]\nk=\"\"a b\"\"\n", u"s", u"k", u"\"a b\""},
      {"lone quote kept", "[s]\nk=\"\n", u"s", u"k", u"\""},
      {"empty value is not the default", "[s]\nk=\n", u"s", u"k", u""},
      {"value holds '='", "[s]\nk=a=b\n", u"s", u"k", u"a=b"},
      {"comment is not a key", "[s]\n;k=1\n", u"s", u"k", u"dflt"},
      {"key before any section", "k=1\n[s]\n", u"s", u"k", u"dflt"},
      {"text after the header's ']'", "[s] ; note\nk=1\n", u"s", u"k", u"1"},
      {"header without ']' is no header", "[s]\n[t\nk=1\n", u"s", u"k", u"1"},
      {"first of two sections", "[s]\nk=1\n[S]\nk=2\n", u"s", u"k", u"1"},
      {"first of two keys", "[s]\nK=1\nk=2\n", u"s", u"k", u"1"},
      {"last line without line end", "[s]\nk=last", u"s", u"k", u"last"},
      {"bytes that are not UTF-8", "[s]\nk=\xFF\n", u"s", u"k", u"\uFFFD"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const String Path = Dir.File(u"config.ini");
    if (C.File)
      WriteFileBytes(Path, C.File);
    TIniFile Ini(Path);
    EXPECT_EQ(StringToUtf8(Ini.ReadString(C.Section, C.Key, u"dflt")), StringToUtf8(C.Expected));
    EXPECT_EQ(FileSystem().FileExists(Path), C.File != NoFile); // reading creates nothing
  }
}

TEST(IniFilesTest, WritesKeepWhatTheyDoNotChange) {
  struct Case {
    const char* Name;
    const char* Before; // NoFile: the file does not exist
    std::function<void(TIniFile&)> Change;
    const char* After;
  };
  const auto Write = [](const char16_t* S, const char16_t* K, const char16_t* V) {
    return [=](TIniFile& Ini) { Ini.WriteString(S, K, V); };
  };
  const Case Cases[] = {
      {"creates file, section and key", NoFile, Write(u"Version", u"APP_VERSION", u"1.2.0.15"),
       "[Version]\nAPP_VERSION=1.2.0.15\n"},
      {"replaces the value, keeps spelling, comments, CRLF and BOM",
       "\xEF\xBB\xBF; managed by the agent\r\n[version]\r\napp_version = 1.0 "
       "\r\n\r\n[Other]\r\nx=1",
       Write(u"Version", u"APP_VERSION", u"2.0"),
       "\xEF\xBB\xBF; managed by the agent\r\n[version]\r\napp_version =2.0\r\n\r\n[Other]\r\nx=1"},
      {"adds a key after the section's last entry", "[a]\nx=1\n; about b\n[b]\ny=2\n",
       Write(u"A", u"z", u"3"), "[a]\nx=1\nz=3\n; about b\n[b]\ny=2\n"},
      {"adds a key to an empty section", "[a]\n[b]\n", Write(u"a", u"z", u"3"), "[a]\nz=3\n[b]\n"},
      {"appends a section after a last line without line end", "[a]\nx=1", Write(u"b", u"y", u"2"),
       "[a]\nx=1\n\n[b]\ny=2\n"},
      {"unknown lines kept byte for byte", "junk \xFF\n[a]\nno equals sign\n",
       Write(u"a", u"k", u"v"), "junk \xFF\n[a]\nk=v\nno equals sign\n"},
      {"quotes a value with blanks at its ends", NoFile, Write(u"s", u"k", u" padded "),
       "[s]\nk=\" padded \"\n"},
      {"quotes a quoted value", NoFile, Write(u"s", u"k", u"\"q\""), "[s]\nk=\"\"q\"\"\n"},
      {"delete key, every line of it", "[s]\nk=1\nj=2\nK=3\n[t]\nk=4\n",
       [](TIniFile& Ini) { Ini.DeleteKey(u"s", u"k"); }, "[s]\nj=2\n[t]\nk=4\n"},
      {"erase section, every header of it", "x=0\n[s]\nk=1\n[t]\nj=2\n[S]\nk=3\n",
       [](TIniFile& Ini) { Ini.EraseSection(u"s"); }, "x=0\n[t]\nj=2\n"},
      {"integers and Booleans", NoFile,
       [](TIniFile& Ini) {
         Ini.WriteInteger(u"n", u"i", -42);
         Ini.WriteBool(u"n", u"t", true);
         Ini.WriteBool(u"n", u"f", false);
       },
       "[n]\ni=-42\nt=1\nf=0\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const String Path = Dir.File(u"config.ini");
    if (C.Before)
      WriteFileBytes(Path, C.Before);
    TIniFile Ini(Path);
    C.Change(Ini);
    EXPECT_EQ(ReadFileBytes(Path), C.After);
    EXPECT_FALSE(FileSystem().FileExists(Path + u".tmp"));
  }
}

TEST(IniFilesTest, ValuesReadBackAsWritten) {
  TTempDir Dir;
  const String Path = Dir.File(u"config.ini");
  const char16_t* Values[] = {u"",  u" a ", u"\"q\"", u"\"", u"a=b;c", u"\u00e9\u4e2d\U0001F600",
                              u"\t"};
  {
    TIniFile Ini(Path);
    for (int I = 0; const char16_t* V : Values)
      Ini.WriteString(u"s", IntToStr(I++), V);
  }
  TIniFile Ini(Path);
  for (int I = 0; const char16_t* V : Values)
    EXPECT_EQ(StringToUtf8(Ini.ReadString(u"s", IntToStr(I++), u"dflt")), StringToUtf8(V));
}

TEST(IniFilesTest, TypedValuesListsAndQueries) {
  TTempDir Dir;
  const String Path = Dir.File(u"config.ini");
  WriteFileBytes(Path,
                 "[n]\nhex=0x1F\nbad=12a\nyes=True\nno=0\nodd=maybe\nyes=0\n[empty]\n[N]\nz=1\n");
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadInteger(u"n", u"hex", 0), 31);
  EXPECT_EQ(Ini.ReadInteger(u"n", u"bad", -1), -1);
  EXPECT_EQ(Ini.ReadInteger(u"n", u"missing", 5), 5);
  EXPECT_TRUE(Ini.ReadBool(u"n", u"yes", false));
  EXPECT_FALSE(Ini.ReadBool(u"n", u"no", true));
  EXPECT_TRUE(Ini.ReadBool(u"n", u"odd", true));
  EXPECT_EQ(Ini.ReadSections(), (std::vector<String>{u"n", u"empty"}));
  EXPECT_EQ(Ini.ReadSection(u"N"), (std::vector<String>{u"hex", u"bad", u"yes", u"no", u"odd"}));
  EXPECT_EQ(Ini.ReadSectionValues(u"n"),
            (std::vector<String>{u"hex=0x1F", u"bad=12a", u"yes=True", u"no=0", u"odd=maybe"}));
  EXPECT_TRUE(Ini.ReadSection(u"missing").empty());
  TStringList List;
  List.Add(u"stale");
  Ini.ReadSectionValues(u"N", &List);
  EXPECT_EQ(StringToUtf8(List.Text()), "hex=0x1F\r\nbad=12a\r\nyes=True\r\nno=0\r\nodd=maybe\r\n");
  EXPECT_TRUE(Ini.SectionExists(u"EMPTY"));
  EXPECT_FALSE(Ini.SectionExists(u"missing"));
  EXPECT_TRUE(Ini.ValueExists(u"n", u"HEX"));
  EXPECT_FALSE(Ini.ValueExists(u"n", u"z")); // only in the second [N]

  // Deleting or erasing what is not there writes nothing.
  const std::string Before = ReadFileBytes(Path);
  Ini.DeleteKey(u"n", u"missing");
  Ini.EraseSection(u"missing");
  EXPECT_EQ(ReadFileBytes(Path), Before);
}

TEST(IniFilesTest, RejectsNamesAndValuesTheFileCannotHold) {
  TTempDir Dir;
  const String Path = Dir.File(u"config.ini");
  struct Case {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Value;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"a]b", u"k", u"v", u"Section name 'a]b' cannot be stored in an ini file"},
      {u"a\nb", u"k", u"v", u"Section name 'a\nb' cannot be stored in an ini file"},
      {u"s", u" ", u"v", u"Key name ' ' cannot be stored in an ini file"},
      {u"s", u"a=b", u"v", u"Key name 'a=b' cannot be stored in an ini file"},
      {u"s", u";k", u"v", u"Key name ';k' cannot be stored in an ini file"},
      {u"s", u"[k", u"v", u"Key name '[k' cannot be stored in an ini file"},
      {u"s", u"k", u"line\r\nbreak",
       u"The value of key 'k' holds a line break, which an ini file cannot store"},
  };
  TIniFile Ini(Path);
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    ExpectThrowsWithMessage<EIniFileException>([&] { Ini.WriteString(C.Section, C.Key, C.Value); },
                                               C.Message);
  }
  EXPECT_FALSE(FileSystem().FileExists(Path));
}

#if defined(_WIN32)
// Windows: the attributes that say who sees and may change the file.
TEST(IniFilesTest, ARewriteKeepsTheFilesAttributes) {
  constexpr DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    const char* Name;
    DWORD Before; // INVALID_FILE_ATTRIBUTES: the file does not exist
    DWORD After;
  };
  const Case Cases[] = {
      {"plain", FILE_ATTRIBUTE_NORMAL, 0},
      {"read-only", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
      {"new file", INVALID_FILE_ATTRIBUTES, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const String Path = Dir.File(u"config.ini");
    const auto* W = reinterpret_cast<const wchar_t*>(Path.c_str());
    if (C.Before != INVALID_FILE_ATTRIBUTES) {
      WriteFileBytes(Path, "[Version]\nAPP_VERSION=1.0\n");
      ASSERT_TRUE(::SetFileAttributesW(W, C.Before));
    }
    TIniFile Ini(Path);
    Ini.WriteString(u"Version", u"APP_VERSION", u"2.0");
    Ini.WriteString(u"Version", u"APP_VERSION", u"3.0"); // and again from the rewritten file
    EXPECT_EQ(ReadFileBytes(Path), "[Version]\nAPP_VERSION=3.0\n");
    const DWORD A = ::GetFileAttributesW(W);
    ASSERT_NE(A, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(A & Kept, C.After) << A;
    ::SetFileAttributesW(W, FILE_ATTRIBUTE_NORMAL); // so that the directory can go
  }
}
#else
TEST(IniFilesTest, ARewriteKeepsTheFilesMode) {
  // A umask whose default mode (0664) is none of the modes to keep, so that
  // every row sees a replacement that fell back to the default.
  struct TUmask {
    mode_t Old = ::umask(002);
    ~TUmask() { ::umask(Old); }
  } Umask;
  struct Case {
    const char* Name;
    mode_t Before; // 0: the file does not exist
    mode_t After;
  };
  const Case Cases[] = {
      {"private", 0600, 0600},
      {"group may read", 0640, 0640},
      {"all may read", 0644, 0644},
      {"read-only", 0400, 0400},
      {"new file gets the default mode", 0, 0664},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    const String Path = Dir.File(u"config.ini");
    if (C.Before) {
      WriteFileBytes(Path, "[Version]\nAPP_VERSION=1.0\n");
      ASSERT_EQ(::chmod(StringToUtf8(Path).c_str(), C.Before), 0);
    }
    TIniFile Ini(Path);
    Ini.WriteString(u"Version", u"APP_VERSION", u"2.0");
    Ini.WriteString(u"Version", u"APP_VERSION", u"3.0"); // and again from the rewritten file
    EXPECT_EQ(ReadFileBytes(Path), "[Version]\nAPP_VERSION=3.0\n");
    struct stat St;
    ASSERT_EQ(::stat(StringToUtf8(Path).c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, C.After) << std::oct << (St.st_mode & 07777);
  }
}
#endif

TEST(IniFilesTest, AFailedWriteLeavesThePreviousFileIntact) {
  const char* Old = "; keep me\n[Version]\nAPP_VERSION=1.0\n";
  const char* New = "; keep me\n[Version]\nAPP_VERSION=2.0\n";
  for (int Step = 1;; ++Step) {
    SCOPED_TRACE(Step);
    TTempDir Dir;
    const String Path = Dir.File(u"config.ini");
    WriteFileBytes(Path, Old);
    TIniFile Ini(Path);
    bool Raised = false;
    TFaultyFileSystem Files;
    Files.FailAt(Step, EIO);
    try {
      Ini.WriteString(u"Version", u"APP_VERSION", u"2.0");
    } catch (const EIniFileException& E) {
      Raised = true;
      EXPECT_EQ(StringToUtf8(E.Message()), "Unable to write to " + StringToUtf8(Path));
    }
    EXPECT_EQ(Raised, Files.Failed());
    const std::string OnDisk = ReadFileBytes(Path);
    EXPECT_TRUE(OnDisk == Old || OnDisk == New) << OnDisk;
    // The object holds what the file holds.
    EXPECT_EQ(StringToUtf8(Ini.ReadString(u"Version", u"APP_VERSION", u"")),
              OnDisk == New ? "2.0" : "1.0");
    EXPECT_FALSE(FileSystem().FileExists(Path + u".tmp"));
    if (!Files.Failed()) {
      EXPECT_GE(Step, 8)
          << "open, permissions, write, flush, close, replace and sync each failed once";
      break;
    }
  }
}

} // namespace
} // namespace renovo
