// platform/PEImage.cpp - a reader of PE/COFF headers and the version resource.
//
// Layout read here (all little-endian):
//   offset 0       "MZ", and at 0x3C the 32-bit offset of the PE header
//   PE header      "PE\0\0", then the COFF header: machine (16), section
//                  count (16), ..., optional-header size (16 at +16)
//   optional hdr   magic 0x10B (PE32) or 0x20B (PE32+); the count of data
//                  directories at +92 / +108, the directories at +96 / +112;
//                  directory 2 (RVA, size) is the resource tree
//   sections       40 bytes each after the optional header: virtual address
//                  (+12), raw size (+16), raw offset (+20)
//   resource tree  three levels of directories (type, name, language): a
//                  16-byte header with the named and id entry counts at +12
//                  and +14, then 8-byte entries (id or name, offset with the
//                  high bit set for a subdirectory); offsets are relative to
//                  the tree's start; a leaf holds the data's RVA and size
//   version data   blocks of (length, value length, type, UTF-16 key, padding
//                  to 4 bytes, value, padding, children); the root block
//                  "VS_VERSION_INFO" holds the 52-byte fixed part (signature
//                  0xFEEF04BD, file version MS/LS at +8/+12, product version
//                  at +16/+20), then "StringFileInfo" (string tables, then
//                  strings) and "VarFileInfo" ("Translation": 32-bit words)
// Every read is checked against the size of the file or buffer first.
#include "platform/PEImage.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstring>

namespace renovo {

namespace {

// Bytes of an image, read at offsets.
class TImageSource {
public:
  virtual ~TImageSource() = default;
  uint64_t Size = 0;
  // Fills Buffer with Count bytes at Offset; false when they are not all there.
  virtual bool ReadAt(uint64_t Offset, void* Buffer, size_t Count) = 0;
  bool Fits(uint64_t Offset, uint64_t Count) const {
    return Offset <= Size && Count <= Size - Offset;
  }
};

class TMemorySource : public TImageSource {
public:
  TMemorySource(const uint8_t* Data, size_t Length) : FData(Data) { Size = Length; }
  bool ReadAt(uint64_t Offset, void* Buffer, size_t Count) override {
    if (!Fits(Offset, Count))
      return false;
    if (Count > 0)
      std::memcpy(Buffer, FData + Offset, Count);
    return true;
  }

private:
  const uint8_t* FData;
};

class TFileSource : public TImageSource {
public:
  explicit TFileSource(const String& Path) {
    if (FileSystem().Open(Path, fmOpenRead | fmShareDenyNone, FHandle) != 0) {
      FHandle = InvalidFileHandle;
      return;
    }
    int64_t End = 0;
    if (FileSystem().Seek(FHandle, 0, soEnd, End) == 0 && End > 0)
      Size = static_cast<uint64_t>(End);
  }
  ~TFileSource() override {
    if (FHandle != InvalidFileHandle)
      FileSystem().Close(FHandle);
  }
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;
  bool Opened() const { return FHandle != InvalidFileHandle; }
  bool ReadAt(uint64_t Offset, void* Buffer, size_t Count) override {
    if (!Fits(Offset, Count))
      return false;
    int64_t Position = 0;
    size_t Done = 0;
    return FileSystem().Seek(FHandle, static_cast<int64_t>(Offset), soBeginning, Position) == 0 &&
           FileSystem().Read(FHandle, Buffer, Count, Done) == 0 && Done == Count;
  }

private:
  TFileHandle FHandle = InvalidFileHandle;
};

struct TPeHeaders {
  uint16_t Machine = 0;
  uint16_t SectionCount = 0;
  uint64_t SectionTable = 0;
  uint32_t ResourceRva = 0;
  uint32_t ResourceSize = 0;
};

} // namespace

static uint16_t Get16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}

static uint32_t Get32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
         (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}

static bool Read16(TImageSource& S, uint64_t Offset, uint16_t& Value) {
  uint8_t B[2];
  if (!S.ReadAt(Offset, B, 2))
    return false;
  Value = Get16(B);
  return true;
}

static bool Read32(TImageSource& S, uint64_t Offset, uint32_t& Value) {
  uint8_t B[4];
  if (!S.ReadAt(Offset, B, 4))
    return false;
  Value = Get32(B);
  return true;
}

// The DOS stub and the COFF header; with WithResources also the optional
// header's resource directory and the section table.
static bool ReadHeaders(TImageSource& S, TPeHeaders& H, bool WithResources) {
  uint16_t Mz = 0;
  uint32_t PeOffset = 0, Signature = 0;
  if (!Read16(S, 0, Mz) || Mz != 0x5A4D || !Read32(S, 0x3C, PeOffset) ||
      !Read32(S, PeOffset, Signature) || Signature != 0x00004550)
    return false;
  const uint64_t Coff = static_cast<uint64_t>(PeOffset) + 4;
  if (!Read16(S, Coff, H.Machine))
    return false;
  if (!WithResources)
    return true;
  uint16_t OptionalSize = 0, Magic = 0;
  if (!Read16(S, Coff + 2, H.SectionCount) || !Read16(S, Coff + 16, OptionalSize))
    return false;
  const uint64_t Optional = Coff + 20;
  if (!Read16(S, Optional, Magic) || (Magic != 0x10B && Magic != 0x20B))
    return false;
  const uint64_t CountAt = Magic == 0x10B ? 92 : 108;
  const uint64_t Directories = CountAt + 4;
  const uint64_t ResourceEntry = Directories + 2 * 8;
  uint32_t DirectoryCount = 0;
  if (OptionalSize < ResourceEntry + 8 || !Read32(S, Optional + CountAt, DirectoryCount) ||
      DirectoryCount < 3 || !Read32(S, Optional + ResourceEntry, H.ResourceRva) ||
      !Read32(S, Optional + ResourceEntry + 4, H.ResourceSize))
    return false;
  H.SectionTable = Optional + OptionalSize;
  return H.ResourceRva != 0 && H.ResourceSize != 0;
}

// The file offset of Rva and the raw bytes that follow it in its section.
static bool RvaToOffset(TImageSource& S, const TPeHeaders& H, uint32_t Rva, uint64_t& Offset,
                        uint64_t& Avail) {
  for (uint32_t I = 0; I < H.SectionCount; ++I) {
    uint8_t Section[40];
    if (!S.ReadAt(H.SectionTable + 40ull * I, Section, sizeof Section))
      return false;
    const uint32_t Address = Get32(Section + 12);
    const uint32_t RawSize = Get32(Section + 16);
    const uint32_t RawOffset = Get32(Section + 20);
    if (Rva >= Address && Rva - Address < RawSize) {
      Offset = static_cast<uint64_t>(RawOffset) + (Rva - Address);
      Avail = RawSize - (Rva - Address);
      return S.Fits(Offset, 1);
    }
  }
  return false;
}

// The entry of the resource directory at tree offset Dir that matches Id
// (any entry when Id is 0, preferring id 1 at the name level); its offset
// word, whose high bit tells a subdirectory.
static bool FindResourceEntry(TImageSource& S, const TPeHeaders& H, uint32_t Dir, uint32_t Id,
                              bool PreferOne, uint32_t& Target) {
  uint64_t At = 0, Avail = 0;
  uint8_t Header[16];
  if (!RvaToOffset(S, H, H.ResourceRva + Dir, At, Avail) || Avail < sizeof Header ||
      !S.ReadAt(At, Header, sizeof Header))
    return false;
  const uint32_t Count = static_cast<uint32_t>(Get16(Header + 12)) + Get16(Header + 14);
  bool Found = false;
  for (uint32_t I = 0; I < Count; ++I) {
    uint8_t Entry[8];
    if (16 + 8ull * (I + 1) > Avail || !S.ReadAt(At + 16 + 8ull * I, Entry, sizeof Entry))
      return Found;
    const uint32_t Name = Get32(Entry);
    const bool Named = (Name & 0x80000000u) != 0;
    if (Id != 0 && (Named || Name != Id))
      continue;
    if (!Found || (PreferOne && !Named && Name == 1)) {
      Target = Get32(Entry + 4);
      Found = true;
      if (!PreferOne || (!Named && Name == 1))
        return true;
    }
  }
  return Found;
}

// The bytes of the version resource: type 16, name 1 (or the first), the
// first language.
static bool ReadVersionResource(TImageSource& S, std::vector<uint8_t>& Data) {
  TPeHeaders H;
  if (!ReadHeaders(S, H, /*WithResources=*/true))
    return false;
  constexpr uint32_t Subdirectory = 0x80000000u;
  constexpr uint32_t VersionType = 16;
  uint32_t Names = 0, Languages = 0, Leaf = 0;
  if (!FindResourceEntry(S, H, 0, VersionType, false, Names) || !(Names & Subdirectory) ||
      !FindResourceEntry(S, H, Names & ~Subdirectory, 0, true, Languages) ||
      !(Languages & Subdirectory) ||
      !FindResourceEntry(S, H, Languages & ~Subdirectory, 0, false, Leaf) || (Leaf & Subdirectory))
    return false;
  uint64_t At = 0, Avail = 0;
  uint8_t DataEntry[16];
  if (!RvaToOffset(S, H, H.ResourceRva + Leaf, At, Avail) || Avail < sizeof DataEntry ||
      !S.ReadAt(At, DataEntry, sizeof DataEntry))
    return false;
  uint64_t Size = Get32(DataEntry + 4);
  if (!RvaToOffset(S, H, Get32(DataEntry), At, Avail))
    return false;
  // A version resource is one block, and a block's length is 16 bits.
  Size = std::min<uint64_t>({Size, Avail, 0xFFFF});
  if (Size < 6)
    return false;
  Data.resize(static_cast<size_t>(Size));
  return S.ReadAt(At, Data.data(), Data.size());
}

namespace {

// One block of the version data: [Start, End) with its key and value.
struct TBlock {
  size_t End = 0;
  uint16_t ValueLength = 0;
  uint16_t Type = 0; // 1: text, the value length counts UTF-16 units
  String Key;
  size_t ValueStart = 0;
  size_t ValueEnd = 0; // within the block
  size_t ChildrenStart = 0;
};

} // namespace

static size_t Align4(size_t P) {
  return (P + 3) & ~static_cast<size_t>(3);
}

static bool ReadBlock(const std::vector<uint8_t>& D, size_t Start, size_t Limit, TBlock& B) {
  if (Start > Limit || Limit - Start < 6)
    return false;
  const uint8_t* P = D.data() + Start;
  const size_t Length = Get16(P);
  if (Length < 6 || Length > Limit - Start)
    return false;
  B.End = Start + Length;
  B.ValueLength = Get16(P + 2);
  B.Type = Get16(P + 4);
  B.Key.clear();
  size_t At = Start + 6;
  for (;;) {
    if (B.End - At < 2)
      return false; // key without its terminator
    const Char C = Get16(D.data() + At);
    At += 2;
    if (C == 0)
      break;
    B.Key.push_back(C);
  }
  B.ValueStart = std::min(Align4(At), B.End);
  const size_t ValueBytes = B.Type == 1 ? 2u * B.ValueLength : B.ValueLength;
  B.ValueEnd = B.ValueStart + std::min(ValueBytes, B.End - B.ValueStart);
  B.ChildrenStart = std::min(Align4(B.ValueEnd), B.End);
  return true;
}

// Calls Visit for each child block of Parent; stops at the first malformed one.
template <typename F>
static void ForEachChild(const std::vector<uint8_t>& D, const TBlock& Parent, F Visit) {
  TBlock Child;
  for (size_t At = Parent.ChildrenStart; ReadBlock(D, At, Parent.End, Child);
       At = Align4(Child.End))
    Visit(Child);
}

static String TextValue(const std::vector<uint8_t>& D, const TBlock& B) {
  String Text;
  for (size_t At = B.ValueStart; B.ValueEnd - At >= 2; At += 2) {
    const Char C = Get16(D.data() + At);
    if (C == 0)
      break;
    Text.push_back(C);
  }
  return Text;
}

static TFileVersion VersionWords(const uint8_t* P) {
  const uint32_t Ms = Get32(P);
  const uint32_t Ls = Get32(P + 4);
  return {static_cast<uint16_t>(Ms >> 16), static_cast<uint16_t>(Ms),
          static_cast<uint16_t>(Ls >> 16), static_cast<uint16_t>(Ls)};
}

static std::optional<TVersionInfo> ParseVersionData(const std::vector<uint8_t>& D) {
  TBlock Root;
  if (!ReadBlock(D, 0, D.size(), Root) || Root.Key != u"VS_VERSION_INFO")
    return std::nullopt;
  TVersionInfo Info;
  const uint8_t* Fixed = D.data() + Root.ValueStart;
  if (Root.ValueEnd - Root.ValueStart >= 52 && Get32(Fixed) == 0xFEEF04BDu) {
    Info.HasFixed = true;
    Info.FileVersion = VersionWords(Fixed + 8);
    Info.ProductVersion = VersionWords(Fixed + 16);
  }
  ForEachChild(D, Root, [&](const TBlock& Child) {
    if (Child.Key == u"StringFileInfo") {
      ForEachChild(D, Child, [&](const TBlock& Table) {
        ForEachChild(D, Table, [&](const TBlock& Text) {
          Info.Strings.push_back({Table.Key, Text.Key, TextValue(D, Text)});
        });
      });
    } else if (Child.Key == u"VarFileInfo") {
      ForEachChild(D, Child, [&](const TBlock& Var) {
        if (Var.Key != u"Translation")
          return;
        for (size_t At = Var.ValueStart; Var.ValueEnd - At >= 4; At += 4)
          Info.Translations.push_back(Get32(D.data() + At));
      });
    }
  });
  return Info;
}

static bool SameIgnoringAsciiCase(StringView A, StringView B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I) {
    Char X = A[I], Y = B[I];
    if (X >= u'a' && X <= u'z')
      X = static_cast<Char>(X - 32);
    if (Y >= u'a' && Y <= u'z')
      Y = static_cast<Char>(Y - 32);
    if (X != Y)
      return false;
  }
  return true;
}

const String* TVersionInfo::FindString(StringView Table, StringView Name) const {
  for (const TVersionString& S : Strings)
    if (SameIgnoringAsciiCase(S.Table, Table) && SameIgnoringAsciiCase(S.Name, Name))
      return &S.Value;
  return nullptr;
}

static std::optional<TVersionInfo> ReadVersionFrom(TImageSource& S) {
  std::vector<uint8_t> Data;
  if (!ReadVersionResource(S, Data))
    return std::nullopt;
  return ParseVersionData(Data);
}

uint16_t ReadPEMachine(const String& Path) {
  TFileSource S(Path);
  TPeHeaders H;
  return S.Opened() && ReadHeaders(S, H, /*WithResources=*/false) ? H.Machine : 0;
}

std::optional<TVersionInfo> ReadVersionInfo(const String& Path) {
  TFileSource S(Path);
  if (!S.Opened())
    return std::nullopt;
  return ReadVersionFrom(S);
}

std::optional<TFileVersion> ReadFileVersion(const String& Path) {
  const std::optional<TVersionInfo> Info = ReadVersionInfo(Path);
  if (!Info || !Info->HasFixed)
    return std::nullopt;
  return Info->FileVersion;
}

std::optional<TVersionInfo> ParseVersionInfo(const uint8_t* Image, size_t Size) {
  TMemorySource S(Image, Size);
  return ReadVersionFrom(S);
}

} // namespace renovo
