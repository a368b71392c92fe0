// platform/Settings.cpp - the settings file.
//
// The file is UTF-8 text, one item a line:
//   ; comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE\KEY_Home1]   a key (its parents exist too)
//   "ORACLE_HOME"="/opt/oracle"                        a string value of that key
//   "Count"=int:-5                                     an integer value
//   @="text"                                           the key's default value
// Strings are quoted; inside them \\, \", \n, \r, \t and \uXXXX stand for
// characters, and any UTF-16 unit below U+0020 or outside a surrogate pair is
// written as \uXXXX, so every value reads back exactly. Key names hold no "\"
// and no control characters. Only keys without subkeys or with values are
// written; the others follow from the keys below them.
#include "platform/Settings.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/SettingsPrivate.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace renovo {

struct TSettingsStore::TNode {
  String Name;
  std::vector<std::pair<String, TSettingsValue>> Values;
  std::vector<std::unique_ptr<TNode>> Children; // sorted by name, ignoring case
};

using TNode = TSettingsStore::TNode;

static const Char* const RootNames[] = {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER"};
static constexpr uint32_t LockWaitMs = 10000;

static bool SameName(StringView A, StringView B) {
  return LocaleCompare(A, B, /*IgnoreCase=*/true, /*Ordinal=*/true) == 0;
}

static bool IsLoneSurrogateAt(StringView S, size_t I) {
  const Char C = S[I];
  if (C >= 0xD800 && C <= 0xDBFF)
    return I + 1 >= S.size() || S[I + 1] < 0xDC00 || S[I + 1] > 0xDFFF;
  if (C >= 0xDC00 && C <= 0xDFFF)
    return I == 0 || S[I - 1] < 0xD800 || S[I - 1] > 0xDBFF;
  return false;
}

bool SplitSettingsKey(StringView Key, std::vector<String>& Names) {
  Names.clear();
  size_t I = 0;
  while (I <= Key.size()) {
    size_t J = Key.find(u'\\', I);
    if (J == StringView::npos)
      J = Key.size();
    const StringView Name = Key.substr(I, J - I);
    for (size_t K = 0; K < Name.size(); ++K)
      if (Name[K] < 0x20 || IsLoneSurrogateAt(Name, K))
        return false;
    if (!Name.empty())
      Names.emplace_back(Name);
    I = J + 1;
  }
  return true;
}

static TNode* FindChild(const TNode& Parent, StringView Name) {
  for (const auto& C : Parent.Children)
    if (SameName(C->Name, Name))
      return C.get();
  return nullptr;
}

static TNode& MakeChild(TNode& Parent, StringView Name) {
  if (TNode* Found = FindChild(Parent, Name))
    return *Found;
  auto Node = std::make_unique<TNode>();
  Node->Name = String(Name);
  auto At = std::upper_bound(Parent.Children.begin(), Parent.Children.end(), Node,
                             [](const std::unique_ptr<TNode>& A, const std::unique_ptr<TNode>& B) {
                               return LocaleCompare(A->Name, B->Name, true, true) < 0;
                             });
  return **Parent.Children.insert(At, std::move(Node));
}

static TNode* FindKey(TNode& Roots, TSettingsRoot Root, const std::vector<String>& Names) {
  TNode* Node = Roots.Children[Root].get();
  for (size_t I = 0; Node && I < Names.size(); ++I)
    Node = FindChild(*Node, Names[I]);
  return Node;
}

static TNode& MakeKey(TNode& Roots, TSettingsRoot Root, const std::vector<String>& Names) {
  TNode* Node = Roots.Children[Root].get();
  for (const String& Name : Names)
    Node = &MakeChild(*Node, Name);
  return *Node;
}

static std::pair<String, TSettingsValue>* FindValue(TNode& Key, StringView Name) {
  for (auto& V : Key.Values)
    if (SameName(V.first, Name))
      return &V;
  return nullptr;
}

static void MakeRoots(TNode& Roots) {
  Roots.Children.clear();
  for (const Char* Name : RootNames) {
    Roots.Children.push_back(std::make_unique<TNode>());
    Roots.Children.back()->Name = Name;
  }
}

// Text form.

static void AppendQuoted(String& Out, StringView Text) {
  static const char Hex[] = "0123456789ABCDEF";
  Out.push_back(u'"');
  for (size_t I = 0; I < Text.size(); ++I) {
    const Char C = Text[I];
    if (C == u'"' || C == u'\\') {
      Out.push_back(u'\\');
      Out.push_back(C);
    } else if (C < 0x20 || IsLoneSurrogateAt(Text, I)) {
      Out += u"\\u";
      for (int Shift = 12; Shift >= 0; Shift -= 4)
        Out.push_back(static_cast<Char>(Hex[(C >> Shift) & 0xF]));
    } else {
      Out.push_back(C);
    }
  }
  Out.push_back(u'"');
}

static void WriteNode(String& Out, const TNode& Node, const String& Path) {
  if (!Node.Values.empty() || (Node.Children.empty() && Path.find(u'\\') != String::npos)) {
    Out += u"\n[" + Path + u"]\n";
    for (const auto& [Name, Value] : Node.Values) {
      if (Name.empty())
        Out.push_back(u'@');
      else
        AppendQuoted(Out, Name);
      Out.push_back(u'=');
      if (Value.Kind == svInteger)
        Out += u"int:" + AsciiToString(std::to_string(Value.Integer));
      else
        AppendQuoted(Out, Value.Text);
      Out.push_back(u'\n');
    }
  }
  for (const auto& C : Node.Children)
    WriteNode(Out, *C, Path + u"\\" + C->Name);
}

static std::string Serialize(const TNode& Roots) {
  String Out = u"; Renovo settings: keys in brackets, then their values.\n";
  for (const auto& Root : Roots.Children)
    WriteNode(Out, *Root, Root->Name);
  return StringToUtf8(Out);
}

namespace {

// Reads the text form, line by line.
class TParser {
public:
  explicit TParser(String Text) : FText(std::move(Text)) {}
  bool Parse(TNode& Roots);

private:
  bool ParseQuoted(size_t& I, size_t End, String& Out) const;
  bool ParseValue(size_t I, size_t End, TNode& Key) const;
  String FText;
};

} // namespace

static int HexDigit(Char C) {
  if (C >= u'0' && C <= u'9')
    return C - u'0';
  if (C >= u'A' && C <= u'F')
    return C - u'A' + 10;
  if (C >= u'a' && C <= u'f')
    return C - u'a' + 10;
  return -1;
}

bool TParser::ParseQuoted(size_t& I, size_t End, String& Out) const {
  Out.clear();
  if (I >= End || FText[I] != u'"')
    return false;
  for (++I; I < End; ++I) {
    Char C = FText[I];
    if (C == u'"') {
      ++I;
      return true;
    }
    if (C == u'\\') {
      if (++I >= End)
        return false;
      switch (FText[I]) {
      case u'n':
        C = u'\n';
        break;
      case u'r':
        C = u'\r';
        break;
      case u't':
        C = u'\t';
        break;
      case u'\\':
        C = u'\\';
        break;
      case u'"':
        C = u'"';
        break;
      case u'u': {
        if (End - I < 5)
          return false;
        int Code = 0;
        for (size_t K = 1; K <= 4; ++K) {
          const int D = HexDigit(FText[I + K]);
          if (D < 0)
            return false;
          Code = Code * 16 + D;
        }
        C = static_cast<Char>(Code);
        I += 4;
        break;
      }
      default:
        return false;
      }
    }
    Out.push_back(C);
  }
  return false;
}

bool TParser::ParseValue(size_t I, size_t End, TNode& Key) const {
  String Name;
  if (FText[I] == u'@')
    ++I;
  else if (!ParseQuoted(I, End, Name))
    return false;
  if (I >= End || FText[I] != u'=')
    return false;
  ++I;
  TSettingsValue Value;
  if (End - I > 4 && StringView(FText).substr(I, 4) == u"int:") {
    const std::string Digits = StringToUtf8(StringView(FText).substr(I + 4, End - I - 4));
    char* Stop = nullptr;
    errno = 0;
    const long long N = std::strtoll(Digits.c_str(), &Stop, 10);
    if (Digits.empty() || *Stop != 0 || errno != 0 || N < INT32_MIN || N > INT32_MAX)
      return false;
    Value.Kind = svInteger;
    Value.Integer = static_cast<int32_t>(N);
  } else if (!ParseQuoted(I, End, Value.Text) || I != End) {
    return false;
  }
  if (auto* Old = FindValue(Key, Name))
    Old->second = std::move(Value);
  else
    Key.Values.emplace_back(std::move(Name), std::move(Value));
  return true;
}

bool TParser::Parse(TNode& Roots) {
  MakeRoots(Roots);
  TNode* Key = nullptr;
  size_t I = 0;
  while (I < FText.size()) {
    size_t End = FText.find(u'\n', I);
    if (End == String::npos)
      End = FText.size();
    const size_t Next = End + 1;
    while (End > I &&
           (FText[End - 1] == u'\r' || FText[End - 1] == u' ' || FText[End - 1] == u'\t'))
      --End;
    while (I < End && (FText[I] == u' ' || FText[I] == u'\t'))
      ++I;
    if (I == End || FText[I] == u';') {
      // blank or comment
    } else if (FText[I] == u'[') {
      if (FText[End - 1] != u']')
        return false;
      std::vector<String> Names;
      if (!SplitSettingsKey(StringView(FText).substr(I + 1, End - I - 2), Names) || Names.empty())
        return false;
      const auto Root = std::find_if(std::begin(RootNames), std::end(RootNames),
                                     [&](const Char* R) { return SameName(R, Names[0]); });
      if (Root == std::end(RootNames))
        return false;
      Names.erase(Names.begin());
      Key = &MakeKey(Roots, static_cast<TSettingsRoot>(Root - std::begin(RootNames)), Names);
    } else if (!Key || !ParseValue(I, End, *Key)) {
      return false;
    }
    I = Next;
  }
  return true;
}

// The store.

TSettingsStore::TSettingsStore(String Path, bool ReadOnly)
    : FPath(std::move(Path)), FReadOnly(ReadOnly) {}

TSettingsStore::~TSettingsStore() = default;

static int ReadWholeFile(const String& Path, std::string& Bytes) {
  TFileHandle H;
  int Err = FileSystem().Open(Path, fmOpenRead | fmShareDenyNone, H);
  if (Err != 0)
    return Err;
  char Buffer[16 * 1024];
  size_t Done = 0;
  while ((Err = FileSystem().Read(H, Buffer, sizeof Buffer, Done)) == 0 && Done > 0)
    Bytes.append(Buffer, Done);
  const int CloseErr = FileSystem().Close(H);
  return Err != 0 ? Err : CloseErr;
}

int TSettingsStore::Load(TNode& Roots) {
  MakeRoots(Roots);
  if (FPath.empty())
    return 0;
  std::string Bytes;
  const int Err = ReadWholeFile(FPath, Bytes);
  if (Err == ENOENT)
    return 0;
  if (Err != 0)
    return Err;
  return TParser(Utf8ToString(Bytes)).Parse(Roots) ? 0 : EINVAL;
}

// Writes Bytes to a new file Path, meant to replace the file Original. The
// new file takes Original's permissions before it holds any data, so a store
// kept private stays private; without an Original it keeps the default mode.
static int WriteWholeFile(const String& Path, const std::string& Bytes, const String& Original) {
  TFileHandle H;
  int Err = FileSystem().Open(Path, fmCreate | fmShareExclusive, H);
  if (Err != 0)
    return Err;
  Err = FileSystem().CopyPermissions(Original, H);
  if (Err == ENOENT)
    Err = 0;
  size_t Done = 0;
  if (Err == 0)
    Err = FileSystem().Write(H, Bytes.data(), Bytes.size(), Done);
  if (Err == 0)
    Err = FileSystem().Flush(H);
  const int CloseErr = FileSystem().Close(H);
  return Err != 0 ? Err : CloseErr;
}

namespace {

// The lock file Path + ".lock": a writer holds it alone (creating it), readers
// hold it together (reading it, denying writes), so that no reader has the
// settings file open while a writer replaces it, which Windows refuses.
class TLockFile {
public:
  ~TLockFile() {
    if (FHeld)
      FileSystem().Close(FHandle);
  }
  // Waits while the lock is taken the other way; EBUSY after LockWaitMs. A
  // writer that cannot create the file gets EACCES. A reader that finds no
  // lock file (nobody wrote yet), cannot open it, or waits in vain reads
  // without it: the lock only keeps it out of a writer's way.
  int Take(const String& SettingsPath, bool Writer) {
    const String Path = SettingsPath + u".lock";
    const uint32_t Mode = Writer ? fmCreate | fmShareExclusive : fmOpenRead | fmShareDenyWrite;
    const uint64_t Start = Clock().TickCount64();
    for (;;) {
      const int Err = FileSystem().Open(Path, Mode, FHandle);
      FHeld = Err == 0;
      if (Err != EACCES)
        return Writer ? Err : 0;
      if (!FileSystem().FileExists(Path))
        return Writer ? EACCES : 0;
      if (Clock().TickCount64() - Start > LockWaitMs)
        return Writer ? EBUSY : 0;
      SleepMs(1);
    }
  }

private:
  TFileHandle FHandle{};
  bool FHeld = false;
};

} // namespace

int TSettingsStore::Change(const std::function<int(TNode& Roots)>& Edit) {
  if (FPath.empty())
    return EROFS;
  if (FReadOnly)
    return EACCES;
  TLockFile Lock;
  int Err = Lock.Take(FPath, /*Writer=*/true);
  if (Err != 0)
    return Err;
  TNode Roots;
  Err = Load(Roots);
  if (Err == 0)
    Err = Edit(Roots);
  if (Err == 0) {
    const String Temp = FPath + u".tmp";
    Err = WriteWholeFile(Temp, Serialize(Roots), FPath);
    if (Err == 0)
      Err = FileSystem().ReplaceFile(Temp, FPath);
    if (Err == 0)
      Err = FileSystem().SyncDirectory(PathWithoutDelimiter(PathDirectoryPart(FPath)));
    else
      FileSystem().DeleteFile(Temp);
  }
  return Err;
}

int TSettingsStore::CreateKey(TSettingsRoot Root, StringView Key) {
  std::vector<String> Names;
  if (!SplitSettingsKey(Key, Names))
    return EINVAL;
  return Change([&](TNode& Roots) {
    MakeKey(Roots, Root, Names);
    return 0;
  });
}

int TSettingsStore::DeleteKey(TSettingsRoot Root, StringView Key) {
  std::vector<String> Names;
  if (!SplitSettingsKey(Key, Names) || Names.empty())
    return EINVAL;
  return Change([&](TNode& Roots) {
    const String Last = Names.back();
    Names.pop_back();
    TNode* Parent = FindKey(Roots, Root, Names);
    if (!Parent)
      return ENOENT;
    auto& Kids = Parent->Children;
    const auto It = std::find_if(Kids.begin(), Kids.end(),
                                 [&](const auto& C) { return SameName(C->Name, Last); });
    if (It == Kids.end())
      return ENOENT;
    Kids.erase(It);
    return 0;
  });
}

int TSettingsStore::Find(TNode& Roots, TSettingsRoot Root, StringView Key, TNode*& Node) {
  Node = nullptr;
  std::vector<String> Path;
  if (!SplitSettingsKey(Key, Path))
    return EINVAL;
  TLockFile Lock;
  if (!FPath.empty())
    Lock.Take(FPath, /*Writer=*/false);
  const int Err = Load(Roots);
  if (Err != 0)
    return Err;
  Node = FindKey(Roots, Root, Path);
  return Node ? 0 : ENOENT;
}

int TSettingsStore::KeyExists(TSettingsRoot Root, StringView Key, bool& Exists) {
  TNode Roots;
  TNode* Node;
  const int Err = Find(Roots, Root, Key, Node);
  Exists = Err == 0;
  return Err == ENOENT ? 0 : Err;
}

int TSettingsStore::GetSubKeyNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names) {
  Names.clear();
  TNode Roots;
  TNode* Node;
  const int Err = Find(Roots, Root, Key, Node);
  if (Err == 0)
    for (const auto& C : Node->Children)
      Names.push_back(C->Name);
  return Err;
}

int TSettingsStore::GetValueNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names) {
  Names.clear();
  TNode Roots;
  TNode* Node;
  const int Err = Find(Roots, Root, Key, Node);
  if (Err == 0)
    for (const auto& V : Node->Values)
      Names.push_back(V.first);
  return Err;
}

int TSettingsStore::ReadValue(TSettingsRoot Root, StringView Key, StringView Name,
                              TSettingsValue& Value) {
  TNode Roots;
  TNode* Node;
  const int Err = Find(Roots, Root, Key, Node);
  if (Err != 0)
    return Err;
  const auto* Found = FindValue(*Node, Name);
  if (!Found)
    return ENOENT;
  Value = Found->second;
  return 0;
}

int TSettingsStore::WriteValue(TSettingsRoot Root, StringView Key, StringView Name,
                               const TSettingsValue& Value) {
  std::vector<String> Path;
  if (!SplitSettingsKey(Key, Path))
    return EINVAL;
  return Change([&](TNode& Roots) {
    TNode& Node = MakeKey(Roots, Root, Path);
    if (auto* Old = FindValue(Node, Name))
      Old->second = Value;
    else
      Node.Values.emplace_back(String(Name), Value);
    return 0;
  });
}

int TSettingsStore::DeleteValue(TSettingsRoot Root, StringView Key, StringView Name) {
  std::vector<String> Path;
  if (!SplitSettingsKey(Key, Path))
    return EINVAL;
  return Change([&](TNode& Roots) {
    TNode* Node = FindKey(Roots, Root, Path);
    if (!Node)
      return ENOENT;
    auto& Values = Node->Values;
    const auto It = std::find_if(Values.begin(), Values.end(),
                                 [&](const auto& V) { return SameName(V.first, Name); });
    if (It == Values.end())
      return ENOENT;
    Values.erase(It);
    return 0;
  });
}

static std::unique_ptr<TSettingsStore> ProcessStore;
static TSettingsStore* CurrentStore = nullptr; // nullptr: the process's

void InitializeSettings() {
  const char* Path = std::getenv("RENOVO_SETTINGS");
  if (!Path)
    ProcessStore = MakeSystemSettings(/*ReadOnly=*/false);
  if (!ProcessStore)
    ProcessStore =
        std::make_unique<TSettingsStore>(Path ? Utf8ToString(Path) : String(), /*ReadOnly=*/false);
}

void FinalizeSettings() {
  ProcessStore.reset();
}

TSettingsStore& Settings() {
  if (CurrentStore)
    return *CurrentStore;
  if (ProcessStore)
    return *ProcessStore;
  static TSettingsStore Empty(String(), /*ReadOnly=*/true);
  return Empty;
}

TSettingsStore* SetSettings(TSettingsStore* Store) {
  TSettingsStore* Previous = &Settings();
  CurrentStore = Store == ProcessStore.get() ? nullptr : Store;
  return Previous;
}

} // namespace renovo
