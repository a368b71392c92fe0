// rtl/IniFiles.cpp - TIniFile over a list of the file's lines.
//
// The file is held as its lines, each with its bytes and its own line end, so
// that lines this unit does not change are written back exactly as they were
// read (comments, blank lines, unknown lines, bytes that are not valid UTF-8).
// Each line is classified once when read or written:
//   ilSection  "[Name]" (text after the first ']' is ignored)
//   ilKey      "Name=Value" with a non-empty name, inside or before a section
//   ilOther    everything else, comments (';') included
// Keys before the first section header belong to no section and are only kept.
// A write works on a copy of the lines; the copy replaces the held lines only
// once it is on disk, so a failed write changes neither the file nor the object.
#include "rtl/IniFiles.h"

#include "platform/Files.h"
#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/Streams.h"
#include "rtl/StringLists.h"

#include <cerrno>
#include <string_view>

namespace renovo {

RENOVO_CLASS_IMPL(EIniFileException, Exception)
RENOVO_CLASS_IMPL(TIniFile, TObject)

namespace {

enum TIniLineKind : uint8_t { ilOther, ilSection, ilKey };

struct TIniLine {
  std::string Raw; // the line's bytes without its line end
  std::string End; // "\r\n", "\n", or "" for a last line without one
  TIniLineKind Kind = ilOther;
  String Name; // section or key name, trimmed
};

} // namespace

struct TIniFile::TLines {
  bool Bom = false;
  std::string NewLine = "\n"; // line end for added lines: the file's first one
  std::vector<TIniLine> Items;
};

static bool IsBlankByte(char C) {
  return static_cast<unsigned char>(C) <= 0x20;
}

static std::string_view TrimBytes(std::string_view S) {
  while (!S.empty() && IsBlankByte(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsBlankByte(S.back()))
    S.remove_suffix(1);
  return S;
}

static void Classify(TIniLine& Line) {
  Line.Kind = ilOther;
  Line.Name.clear();
  const std::string_view S = TrimBytes(Line.Raw);
  if (S.empty() || S.front() == ';')
    return;
  if (S.front() == '[') {
    const size_t Close = S.find(']');
    if (Close == std::string_view::npos)
      return;
    Line.Kind = ilSection;
    Line.Name = Utf8ToString(TrimBytes(S.substr(1, Close - 1)));
    return;
  }
  const size_t Eq = S.find('=');
  if (Eq == std::string_view::npos)
    return;
  const std::string_view Key = TrimBytes(S.substr(0, Eq));
  if (Key.empty())
    return;
  Line.Kind = ilKey;
  Line.Name = Utf8ToString(Key);
}

// The value of a key line: trimmed, one pair of enclosing double quotes removed.
static String ValueOf(const TIniLine& Line) {
  const std::string_view S = Line.Raw;
  std::string_view V = TrimBytes(S.substr(S.find('=') + 1));
  if (V.size() >= 2 && V.front() == '"' && V.back() == '"')
    V = V.substr(1, V.size() - 2);
  return Utf8ToString(V);
}

// The stored form of a value: quoted when reading would otherwise strip blanks
// or quotes from its ends.
static std::string EncodeValue(StringView Value) {
  std::string U = StringToUtf8(Value);
  const bool Quote = !U.empty() && (IsBlankByte(U.front()) || IsBlankByte(U.back()) ||
                                    (U.size() >= 2 && U.front() == '"' && U.back() == '"'));
  return Quote ? '"' + U + '"' : U;
}

static bool IsAscii(StringView S) {
  for (Char C : S)
    if (C >= 0x80)
      return false;
  return true;
}

static bool SameName(StringView A, StringView B) {
  if (IsAscii(A) && IsAscii(B))
    return SameText(A, B);
  return AnsiUpperCase(A) == AnsiUpperCase(B);
}

// Index of the first header of Section, or Items.size() when there is none.
static size_t FindSection(const std::vector<TIniLine>& Items, StringView Section) {
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I].Kind == ilSection && SameName(Items[I].Name, Section))
      return I;
  return Items.size();
}

// Index of the header after the section whose header is at Header.
static size_t SectionEnd(const std::vector<TIniLine>& Items, size_t Header) {
  size_t I = Header + 1;
  while (I < Items.size() && Items[I].Kind != ilSection)
    ++I;
  return I;
}

// Index of the first line of Ident in the first Section, or Items.size().
static size_t FindKey(const std::vector<TIniLine>& Items, StringView Section, StringView Ident) {
  const size_t Header = FindSection(Items, Section);
  if (Header == Items.size())
    return Items.size();
  const size_t End = SectionEnd(Items, Header);
  for (size_t I = Header + 1; I < End; ++I)
    if (Items[I].Kind == ilKey && SameName(Items[I].Name, Ident))
      return I;
  return Items.size();
}

static std::string Serialize(const TIniFile::TLines& Lines) {
  std::string Out;
  if (Lines.Bom)
    Out = "\xEF\xBB\xBF";
  for (const TIniLine& L : Lines.Items) {
    Out += L.Raw;
    Out += L.End;
  }
  return Out;
}

static void ParseLines(std::string_view Bytes, TIniFile::TLines& Lines) {
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    Lines.Bom = true;
    Bytes.remove_prefix(3);
  }
  bool NewLineSeen = false;
  while (!Bytes.empty()) {
    TIniLine Line;
    const size_t Lf = Bytes.find('\n');
    std::string_view Raw = Bytes.substr(0, Lf);
    if (Lf == std::string_view::npos) {
      Bytes = {};
    } else {
      Bytes.remove_prefix(Lf + 1);
      const bool Cr = !Raw.empty() && Raw.back() == '\r';
      if (Cr)
        Raw.remove_suffix(1);
      const char* End = Cr ? "\r\n" : "\n";
      Line.End = End;
      if (!NewLineSeen) {
        Lines.NewLine = End;
        NewLineSeen = true;
      }
    }
    Line.Raw = Raw;
    Classify(Line);
    Lines.Items.push_back(std::move(Line));
  }
}

// Adds a line at Index, giving the line before it a line end when it had none.
static void InsertLine(TIniFile::TLines& Lines, size_t Index, std::string Raw) {
  if (Index > 0 && Lines.Items[Index - 1].End.empty())
    Lines.Items[Index - 1].End = Lines.NewLine;
  TIniLine Line;
  Line.Raw = std::move(Raw);
  Line.End = Lines.NewLine;
  Classify(Line);
  Lines.Items.insert(Lines.Items.begin() + static_cast<ptrdiff_t>(Index), std::move(Line));
}

// ---------------------------------------------------------------------------

TIniFile::TIniFile(const String& FileName)
    : FFileName(FileName), FLines(std::make_unique<TLines>()) {
  if (!FileSystem().FileExists(FileName))
    return;
  TMemoryStream Data;
  Data.LoadFromFile(FileName);
  ParseLines(
      std::string_view(static_cast<const char*>(Data.Memory()), static_cast<size_t>(Data.Size())),
      *FLines);
}

TIniFile::~TIniFile() = default;

String TIniFile::ReadString(StringView Section, StringView Ident, StringView Default) {
  const String S = Trim(Section), K = Trim(Ident);
  const size_t I = FindKey(FLines->Items, S, K);
  return I < FLines->Items.size() ? ValueOf(FLines->Items[I]) : String(Default);
}

int32_t TIniFile::ReadInteger(StringView Section, StringView Ident, int32_t Default) {
  return StrToIntDef(ReadString(Section, Ident, u""), Default);
}

bool TIniFile::ReadBool(StringView Section, StringView Ident, bool Default) {
  return StrToBoolDef(ReadString(Section, Ident, u""), Default);
}

void TIniFile::WriteString(StringView Section, StringView Ident, StringView Value) {
  const String S = Trim(Section), K = Trim(Ident);
  if (S.find_first_of(u"]\r\n") != String::npos)
    throw EIniFileException(FormatRes(SIniInvalidSection, {Section}));
  if (K.empty() || K.find_first_of(u"=\r\n") != String::npos || K.front() == u';' ||
      K.front() == u'[')
    throw EIniFileException(FormatRes(SIniInvalidKey, {Ident}));
  if (!IsStorableValue(Value))
    throw EIniFileException(FormatRes(SIniInvalidValue, {Ident}));

  auto Lines = std::make_unique<TLines>(*FLines);
  std::vector<TIniLine>& Items = Lines->Items;
  const std::string Encoded = EncodeValue(Value);
  const size_t Header = FindSection(Items, S);
  if (Header == Items.size()) {
    if (!Items.empty() && !TrimBytes(Items.back().Raw).empty())
      InsertLine(*Lines, Items.size(), std::string());
    InsertLine(*Lines, Items.size(), "[" + StringToUtf8(S) + "]");
    InsertLine(*Lines, Items.size(), StringToUtf8(K) + "=" + Encoded);
  } else {
    const size_t Key = FindKey(Items, S, K);
    if (Key < Items.size()) {
      // Keep the key as it is spelled in the file; replace what follows '='.
      std::string& Raw = Items[Key].Raw;
      std::string Line = Raw.substr(0, Raw.find('=') + 1) + Encoded;
      if (Line == Raw)
        return;
      Raw = std::move(Line);
    } else {
      // After the section's last entry, so comments heading the next section stay with it.
      size_t At = Header + 1;
      const size_t End = SectionEnd(Items, Header);
      for (size_t I = Header + 1; I < End; ++I)
        if (Items[I].Kind == ilKey)
          At = I + 1;
      InsertLine(*Lines, At, StringToUtf8(K) + "=" + Encoded);
    }
  }
  Commit(std::move(Lines));
}

bool TIniFile::IsStorableValue(StringView Value) {
  return Value.find_first_of(u"\r\n") == StringView::npos;
}

void TIniFile::WriteInteger(StringView Section, StringView Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(StringView Section, StringView Ident, bool Value) {
  WriteString(Section, Ident, Value ? u"1" : u"0");
}

std::vector<String> TIniFile::ReadSections() {
  std::vector<String> Result;
  const std::vector<TIniLine>& Items = FLines->Items;
  for (size_t I = 0; I < Items.size(); ++I)
    if (Items[I].Kind == ilSection && FindSection(Items, Items[I].Name) == I)
      Result.push_back(Items[I].Name);
  return Result;
}

std::vector<String> TIniFile::ReadSection(StringView Section) {
  std::vector<String> Result;
  const std::vector<TIniLine>& Items = FLines->Items;
  const String S = Trim(Section);
  const size_t Header = FindSection(Items, S);
  if (Header == Items.size())
    return Result;
  for (size_t I = Header + 1, End = SectionEnd(Items, Header); I < End; ++I)
    if (Items[I].Kind == ilKey && FindKey(Items, S, Items[I].Name) == I)
      Result.push_back(Items[I].Name);
  return Result;
}

std::vector<String> TIniFile::ReadSectionValues(StringView Section) {
  std::vector<String> Result = ReadSection(Section);
  for (String& Key : Result)
    Key += u"=" + ReadString(Section, Key, u"");
  return Result;
}

static void FillStrings(TStrings* Strings, const std::vector<String>& Lines) {
  auto Update = UpdateScope(*Strings);
  Strings->Clear();
  for (const String& Line : Lines)
    Strings->Add(Line);
}

void TIniFile::ReadSections(TStrings* Strings) {
  FillStrings(Strings, ReadSections());
}

void TIniFile::ReadSection(StringView Section, TStrings* Strings) {
  FillStrings(Strings, ReadSection(Section));
}

void TIniFile::ReadSectionValues(StringView Section, TStrings* Strings) {
  FillStrings(Strings, ReadSectionValues(Section));
}

bool TIniFile::SectionExists(StringView Section) {
  return FindSection(FLines->Items, Trim(Section)) < FLines->Items.size();
}

bool TIniFile::ValueExists(StringView Section, StringView Ident) {
  return FindKey(FLines->Items, Trim(Section), Trim(Ident)) < FLines->Items.size();
}

void TIniFile::EraseSection(StringView Section) {
  const String S = Trim(Section);
  auto Lines = std::make_unique<TLines>(*FLines);
  Lines->Items.clear();
  const std::vector<TIniLine>& Items = FLines->Items;
  bool Erasing = false, Changed = false;
  for (const TIniLine& L : Items) {
    if (L.Kind == ilSection)
      Erasing = SameName(L.Name, S);
    if (Erasing)
      Changed = true;
    else
      Lines->Items.push_back(L);
  }
  if (Changed)
    Commit(std::move(Lines));
}

void TIniFile::DeleteKey(StringView Section, StringView Ident) {
  const String S = Trim(Section), K = Trim(Ident);
  const std::vector<TIniLine>& Items = FLines->Items;
  const size_t Header = FindSection(Items, S);
  if (Header == Items.size())
    return;
  const size_t End = SectionEnd(Items, Header);
  auto Lines = std::make_unique<TLines>(*FLines);
  Lines->Items.clear();
  for (size_t I = 0; I < Items.size(); ++I)
    if (I <= Header || I >= End || Items[I].Kind != ilKey || !SameName(Items[I].Name, K))
      Lines->Items.push_back(Items[I]);
  if (Lines->Items.size() != Items.size())
    Commit(std::move(Lines));
}

void TIniFile::UpdateFile() {
  Commit(std::make_unique<TLines>(*FLines));
}

// Writes Bytes to a new file Path, meant to replace the file Original, and
// puts it on disk; false on any failure. The new file takes Original's
// permissions before it holds any data, so a file kept private never shows
// its contents to others; without an Original it keeps the default mode.
static bool WriteNewFile(const String& Path, const std::string& Bytes, const String& Original) {
  TFileSystem& Fs = FileSystem();
  TFileHandle H;
  if (Fs.Open(Path, fmCreate | fmShareExclusive, H) != 0)
    return false;
  const int Kept = Fs.CopyPermissions(Original, H);
  size_t Done = 0;
  bool Ok = (Kept == 0 || Kept == ENOENT) && Fs.Write(H, Bytes.data(), Bytes.size(), Done) == 0 &&
            Done == Bytes.size() && Fs.Flush(H) == 0;
  Ok = Fs.Close(H) == 0 && Ok;
  return Ok;
}

void TIniFile::Commit(std::unique_ptr<TLines> Lines) {
  TFileSystem& Fs = FileSystem();
  const String Temp = FFileName + u".tmp";
  if (!WriteNewFile(Temp, Serialize(*Lines), FFileName) || Fs.ReplaceFile(Temp, FFileName) != 0) {
    Fs.DeleteFile(Temp);
    throw EIniFileException(FormatRes(SIniFileWriteError, {FFileName}));
  }
  FLines = std::move(Lines);
  // The new file is in place; without the directory sync it may not survive a crash.
  if (Fs.SyncDirectory(PathDirectoryPart(FFileName)) != 0)
    throw EIniFileException(FormatRes(SIniFileWriteError, {FFileName}));
}

} // namespace renovo
