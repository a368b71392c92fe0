// Fuzzes the platform's readers of outside bytes: the settings file, PE
// images read through files (the agent's path), and 8-bit and double-byte
// code-page text.
//
// Input: a selector byte, then the bytes. Selector low two bits: 0 settings
// file, 1 PE image, 2 code-page text (bits 2-4 the page).
//
// Properties: every key and value a settings file lists reads back; a write
// keeps every other value, and a file that is no settings file is refused
// with EINVAL and left as it was. A PE image read from a file gives what it
// gives from memory. Text decoded, encoded and decoded again is the text
// decoded once.
#include "platform/CodePages.h"
#include "platform/PEImage.h"
#include "platform/PlatformInit.h"
#include "platform/Settings.h"
#include "platform/Startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "platform fuzzer: %s\n", What);
    std::abort();
  }
}

std::string Dir;

void WriteFile(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

struct TEntry {
  TSettingsRoot Root;
  String Key, Name;
  TSettingsValue Value;
};

bool SameNameAscii(StringView A, StringView B) {
  auto Low = [](Char C) { return C >= u'A' && C <= u'Z' ? Char(C + 32) : C; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](Char X, Char Y) { return Low(X) == Low(Y); });
}

bool SameValue(const TSettingsValue& A, const TSettingsValue& B) {
  return A.Kind == B.Kind && (A.Kind == svString ? A.Text == B.Text : A.Integer == B.Integer);
}

void Collect(TSettingsStore& Store, TSettingsRoot Root, const String& Key,
             std::vector<TEntry>& Entries, int Depth) {
  if (Depth > 20)
    return;
  std::vector<String> Names;
  Check(Store.GetValueNames(Root, Key, Names) == 0, "a listed key has no value names");
  for (const String& Name : Names) {
    TSettingsValue V;
    Check(Store.ReadValue(Root, Key, Name, V) == 0, "a listed value does not read");
    Entries.push_back({Root, Key, Name, V});
  }
  std::vector<String> Keys;
  Check(Store.GetSubKeyNames(Root, Key, Keys) == 0, "a listed key has no subkey names");
  for (const String& Sub : Keys) {
    bool Exists = false;
    const String Path = Key.empty() ? Sub : Key + u"\\" + Sub;
    Check(Store.KeyExists(Root, Path, Exists) == 0 && Exists, "a listed key does not exist");
    Collect(Store, Root, Path, Entries, Depth + 1);
  }
}

void SettingsFile(const uint8_t* Data, size_t Size) {
  const std::string Path = Dir + "/settings";
  WriteFile(Path, Data, Size);
  const String StorePath = Utf8ToString(Path);
  TSettingsStore Store(StorePath, /*ReadOnly=*/false);
  std::vector<String> Names;
  const int Err = Store.GetSubKeyNames(srLocalMachine, u"", Names);
  TSettingsValue Written;
  Written.Text = u"fz \"value\"\n\\";
  if (Err != 0) {
    Check(Err == EINVAL, "a file is refused with another error");
    Check(Store.WriteValue(srCurrentUser, u"Fuzz", u"V", Written) == EINVAL,
          "a write into a refused file does not fail with EINVAL");
    Check(ReadFile(Path) == std::string(reinterpret_cast<const char*>(Data), Size),
          "a refused file was changed");
    return;
  }
  std::vector<TEntry> Entries;
  Collect(Store, srLocalMachine, u"", Entries, 0);
  Collect(Store, srCurrentUser, u"", Entries, 0);
  Check(Store.WriteValue(srCurrentUser, u"Fuzz\\Written", u"V", Written) == 0,
        "a write into a settings file fails");
  TSettingsValue Back;
  Check(Store.ReadValue(srCurrentUser, u"Fuzz\\Written", u"V", Back) == 0 &&
            SameValue(Back, Written),
        "a written value does not read back");
  for (const TEntry& E : Entries) {
    if (E.Root == srCurrentUser && SameNameAscii(E.Key, u"Fuzz\\Written"))
      continue;
    TSettingsValue V;
    Check(Store.ReadValue(E.Root, E.Key, E.Name, V) == 0 && SameValue(V, E.Value),
          "a write changed another value");
  }
}

void PEImage(const uint8_t* Data, size_t Size) {
  const std::string Path = Dir + "/image.exe";
  WriteFile(Path, Data, Size);
  const String FilePath = Utf8ToString(Path);
  const std::optional<TVersionInfo> FromMemory = ParseVersionInfo(Data, Size);
  const std::optional<TVersionInfo> FromFile = ReadVersionInfo(FilePath);
  Check(FromMemory.has_value() == FromFile.has_value(), "file and memory disagree on a version");
  if (FromFile) {
    Check(FromFile->Translations == FromMemory->Translations,
          "file and memory translations differ");
    Check(FromFile->Strings.size() == FromMemory->Strings.size(), "file and memory strings differ");
    for (size_t I = 0; I < FromFile->Strings.size(); ++I)
      Check(FromFile->Strings[I].Table == FromMemory->Strings[I].Table &&
                FromFile->Strings[I].Name == FromMemory->Strings[I].Name &&
                FromFile->Strings[I].Value == FromMemory->Strings[I].Value,
            "file and memory strings differ");
    Check(FromFile->HasFixed == FromMemory->HasFixed, "file and memory fixed parts differ");
  }
  const std::optional<TFileVersion> Fixed = ReadFileVersion(FilePath);
  Check(Fixed.has_value() == (FromFile && FromFile->HasFixed), "the fixed version disagrees");
  (void)ReadPEMachine(FilePath);
}

const uint32_t Pages[] = {932, 936, 949, 950, 1252, 65001, 874, 1250};

void CodePageText(uint32_t Page, const uint8_t* Data, size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  String Text;
  Check(TryCodePageToString(Bytes, Page, Text), "a supported page does not decode");
  std::string Encoded;
  Check(TryStringToCodePage(Text, Page, Encoded), "a supported page does not encode");
  String Again;
  Check(TryCodePageToString(Encoded, Page, Again), "a supported page does not decode");
  Check(Again == Text, "decoded, encoded and decoded text differs");
  for (size_t I = 0; I < Size && I < 16; ++I)
    (void)IsLeadByte(Data[I], Page);
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&PlatformLibrary});
  char Template[] = "/tmp/renovo-platform-fuzz-XXXXXX";
  Check(mkdtemp(Template) != nullptr, "no temporary folder");
  Dir = Template;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  const uint8_t Selector = Data[0];
  ++Data;
  --Size;
  switch (Selector & 3) {
  case 0:
    SettingsFile(Data, Size);
    break;
  case 1:
    PEImage(Data, Size);
    break;
  default:
    CodePageText(Pages[(Selector >> 2) & 7], Data, Size);
    break;
  }
  return 0;
}
