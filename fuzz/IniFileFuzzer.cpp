// Fuzzes the ini file reader: any bytes must load without error, every
// section and key found must read back, an unchanged rewrite must give the
// same bytes, and a write must keep every other line and read back as written.
// The file lives in memory behind the file seam.
#include "platform/Files.h"
#include "rtl/IniFiles.h"
#include "rtl/RtlInit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace renovo {
namespace {

// Files held in memory; only what TIniFile uses.
class TMemoryFiles : public TFileSystem {
public:
  std::map<String, std::string> Files;

  bool FileExists(const String& Path) override { return Files.count(Path) != 0; }
  int DeleteFile(const String& Path) override { return Files.erase(Path) ? 0 : ENOENT; }
  int ReplaceFile(const String& From, const String& To) override {
    auto It = Files.find(From);
    if (It == Files.end())
      return ENOENT;
    Files[To] = std::move(It->second);
    Files.erase(From);
    return 0;
  }
  int SyncDirectory(const String&) override { return 0; }
  int Open(const String& Path, uint32_t Mode, TFileHandle& Handle) override {
    if ((Mode & fmCreate) == fmCreate)
      Files[Path].clear();
    else if (!Files.count(Path))
      return ENOENT;
    FOpen = Path;
    FPos = 0;
    Handle = 3;
    return 0;
  }
  int Read(TFileHandle, void* Buffer, size_t Count, size_t& Done) override {
    const std::string& F = Files[FOpen];
    Done = FPos < F.size() ? std::min(Count, F.size() - FPos) : 0;
    std::memcpy(Buffer, F.data() + FPos, Done);
    FPos += Done;
    return 0;
  }
  int Write(TFileHandle, const void* Buffer, size_t Count, size_t& Done) override {
    std::string& F = Files[FOpen];
    F.replace(FPos, std::min(Count, F.size() - FPos), static_cast<const char*>(Buffer), Count);
    FPos += Count;
    Done = Count;
    return 0;
  }
  int Seek(TFileHandle, int64_t Offset, int Origin, int64_t& Position) override {
    const int64_t Base = Origin == soCurrent ? int64_t(FPos)
                         : Origin == soEnd   ? int64_t(Files[FOpen].size())
                                             : 0;
    if (Base + Offset < 0)
      return EINVAL;
    FPos = static_cast<size_t>(Base + Offset);
    Position = Base + Offset;
    return 0;
  }
  int Flush(TFileHandle) override { return 0; }
  // Memory files have no permissions to keep.
  int CopyPermissions(const String&, TFileHandle) override { return 0; }
  int Close(TFileHandle) override { return 0; }

private:
  String FOpen;
  size_t FPos = 0;
};

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "ini fuzzer: %s\n", What);
    std::abort();
  }
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&RtlLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TMemoryFiles Files;
  SetFileSystem(&Files);
  Files.Files.clear();
  const String Path = u"/fuzz/config.ini";
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  Files.Files[Path] = Input;

  struct TEntry {
    String Section, Key, Value;
  };
  std::vector<TEntry> Entries;
  TIniFile Ini(Path);
  for (const String& Section : Ini.ReadSections()) {
    Check(Ini.SectionExists(Section), "a listed section does not exist");
    for (const String& Key : Ini.ReadSection(Section)) {
      Check(Ini.ValueExists(Section, Key), "a listed key does not exist");
      Entries.push_back({Section, Key, Ini.ReadString(Section, Key, u"\u0001absent")});
      Check(Entries.back().Value != u"\u0001absent", "a listed key reads as absent");
    }
    Check(Ini.ReadSectionValues(Section).size() == Ini.ReadSection(Section).size(),
          "section values and keys differ in number");
  }
  Ini.UpdateFile();
  Check(Files.Files[Path] == Input, "an unchanged rewrite changed the bytes");

  // Write into the first key found (or a new section) a value made of the input's tail.
  const std::string Tail = Input.substr(Input.size() > 12 ? Input.size() - 12 : 0);
  String Value = Utf8ToString(Tail);
  std::erase_if(Value, [](Char C) { return C == u'\r' || C == u'\n'; });
  const TEntry Target = Entries.empty() ? TEntry{u"Fuzz", u"Key", Value}
                                        : TEntry{Entries[0].Section, Entries[0].Key, Value};
  try {
    Ini.WriteString(Target.Section, Target.Key, Target.Value);
  } catch (const EIniFileException&) {
    Check(Files.Files[Path] == Input, "a refused write changed the file");
    return 0;
  }
  TIniFile Again(Path);
  Check(Again.ReadString(Target.Section, Target.Key, u"") == Target.Value,
        "a written value does not read back");
  for (const TEntry& E : Entries)
    if (!(AnsiSameText(E.Section, Target.Section) && AnsiSameText(E.Key, Target.Key)))
      Check(Again.ReadString(E.Section, E.Key, u"") == E.Value, "a write changed another value");
  return 0;
}
