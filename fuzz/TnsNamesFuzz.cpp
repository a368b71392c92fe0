// Fuzzes tnsnames.ora as the Oracle server enumerator reads it: the file of
// a home and the files its IFILE lines include, held in memory so that an
// include never reaches the machine's own files. Reading must end (includes
// that cycle included), nothing may be raised (the files read whole), and
// every alias listed is a name: not empty, of the characters of names and
// numbers, "-" and ".".
//
// Input: the files, split by NUL bytes: the first is the home's
// tnsnames.ora, the others "1.ora", "2.ora" ... in its folder.
#include "oracle/client/OraCallUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraProviderInit.h"
#include "oracle/provider/OraServerEnumeratorUni.h"
#include "platform/Files.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringLists.h"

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

const char16_t* const Folder = u"/tns";

void Check(bool Ok, const char* What, const std::string& Text) {
  if (!Ok) {
    std::fprintf(stderr, "tnsnames fuzzer: %s: \"%s\"\n", What, Text.c_str());
    std::abort();
  }
}

// Files in memory, read-only: a path the map does not hold does not exist.
class TMemoryFiles : public TFileSystem {
public:
  std::map<String, std::string> Files;

  bool FileExists(const String& Path) override { return Files.count(PathExpand(Path)) > 0; }
  bool DirectoryExists(const String& Path) override { return PathExpand(Path) == Folder; }
  int Open(const String& Path, uint32_t Mode, TFileHandle& Handle) override {
    auto It = Files.find(PathExpand(Path));
    if (It == Files.end())
      return ENOENT;
    if ((Mode & fmCreate) == fmCreate || (Mode & 3) != fmOpenRead)
      return EACCES;
    FOpen.push_back({&It->second, 0});
    Handle = static_cast<TFileHandle>(FOpen.size() - 1);
    return 0;
  }
  int Read(TFileHandle Handle, void* Buffer, size_t Count, size_t& Done) override {
    TOpenFile& F = FOpen.at(static_cast<size_t>(Handle));
    Done = std::min(Count, F.Data->size() - F.At);
    std::memcpy(Buffer, F.Data->data() + F.At, Done);
    F.At += Done;
    return 0;
  }
  int Seek(TFileHandle Handle, int64_t Offset, int Origin, int64_t& Position) override {
    TOpenFile& F = FOpen.at(static_cast<size_t>(Handle));
    const int64_t Base = Origin == soBeginning ? 0
                         : Origin == soCurrent ? static_cast<int64_t>(F.At)
                                               : static_cast<int64_t>(F.Data->size());
    if (Base + Offset < 0)
      return EINVAL;
    F.At = std::min(static_cast<size_t>(Base + Offset), F.Data->size());
    Position = Base + Offset;
    return 0;
  }
  int Close(TFileHandle) override { return 0; }
  int Write(TFileHandle, const void*, size_t, size_t&) override { return EACCES; }
  int SetSize(TFileHandle, int64_t) override { return EACCES; }
  int Flush(TFileHandle) override { return 0; }
  int GetCurrentDir(String& Dir) override {
    Dir = Folder;
    return 0;
  }
  int SetCurrentDir(const String&) override { return EACCES; }

private:
  struct TOpenFile {
    const std::string* Data;
    size_t At;
  };
  std::vector<TOpenFile> FOpen;
};

bool IsNameChar(Char C) {
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') ||
         C == u'_' || C == u'$' || C == u'#' || C == u'-' || C == u'.' || C > 127;
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&OracleProviderLibrary});
  OracleHomes->AddHome(u"fuzz", u"", Folder, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 8192)
    return 0;
  TMemoryFiles Files;
  std::string Texts;
  const char* const Bytes = reinterpret_cast<const char*>(Data);
  size_t From = 0;
  for (int I = 0; From <= Size; ++I) {
    const void* Nul = std::memchr(Bytes + From, 0, Size - From);
    const size_t To = Nul ? static_cast<size_t>(static_cast<const char*>(Nul) - Bytes) : Size;
    const String Name = I == 0 ? String(u"tnsnames.ora") : IntToStr(I) + u".ora";
    Files.Files[String(Folder) + u"/" + Name] = std::string(Bytes + From, To - From);
    Texts.append(Bytes + From, To - From);
    From = To + 1;
  }
  auto Restore = ScopeExit([Previous = SetFileSystem(&Files)] { SetFileSystem(Previous); });
  TOraServerEnumerator Enumerator;
  Enumerator.SetProp(prHomeName, Variant(String(u"fuzz")));
  TStringList List;
  try {
    Enumerator.GetServerList(&List);
  } catch (const Exception& E) {
    Check(false, "an error", StringToUtf8(E.Message()));
  }
  for (int I = 0; I < List.Count(); ++I) {
    const String Alias = List.Strings(I);
    Check(!Alias.empty(), "an empty alias", Texts);
    for (Char C : Alias)
      Check(IsNameChar(C), "an alias of other characters", StringToUtf8(Alias));
  }
  return 0;
}
