// access/DAMacros.cpp - TMacro and TMacros.
//
// A reference is the macro character as a lexeme of its own where the lexer
// allows a macro (not inside a quoted string; comments are lexemes of their
// own), followed at once by a name: an identifier or keyword, or, for a
// lexer that allows numeric names, a number, extended by an identifier or
// keyword that follows it at once. The macro character before anything else
// takes that next lexeme with it and is no reference.
//
// The legacy streamed value "Data" (read, never written):
//   marker   1 byte: $64 ("d") for the form with Active flags
//   extra    1 byte after $64, ignored
//   records  one per macro already in the list:
//     name length L (1 byte), L bytes of name in the ANSI code page
//     value length V (16-bit little-endian), V bytes of value (ANSI)
//     Active (1 byte: 0 False, else True), only after $64
// At most 1000 bytes of a value are kept; the rest of a longer value is
// skipped so that the records after it are read in step.
#include "access/DAMacros.h"

#include "access/DAConsts.h"
#include "access/DAStreaming.h"
#include "platform/CodePages.h"
#include "rtl/Components.h"
#include "rtl/DB.h"
#include "rtl/DateText.h"
#include "rtl/FloatText.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TMacro, TCollectionItem)
RENOVO_CLASS_IMPL(TMacros, TOwnedCollection)

// The most bytes of a legacy value that are kept.
constexpr int MaxLegacyValueSize = 1000;

// ---------------------------------------------------------------------------
// TMacro

TMacro::TMacro(TCollection* Collection) : TCollectionItem(Collection) {}

TMacro::~TMacro() = default;

void TMacro::SetValue(const String& Value) {
  if (Value == FValue)
    return;
  FValue = Value;
  Changed(/*AllItems=*/false);
}

void TMacro::SetActive(bool Value) {
  if (Value == FActive)
    return;
  FActive = Value;
  Changed(/*AllItems=*/false);
}

String TMacro::AsString() const {
  String Result = Trim(FValue);
  if (!Result.empty() && Result.front() == u'\'')
    Result.erase(0, 1);
  if (!Result.empty() && Result.back() == u'\'')
    Result.pop_back();
  return Result;
}

void TMacro::SetAsString(const String& Value) {
  SetValue(u"'" + Value + u"'");
}

TDateTime TMacro::AsDateTime() const {
  return StrToDateTime(AsString());
}

void TMacro::SetAsDateTime(TDateTime Value) {
  SetAsString(DateTimeToStr(Value));
}

double TMacro::AsFloat() const {
  return static_cast<double>(StrToFloat(FValue));
}

void TMacro::SetAsFloat(double Value) {
  SetValue(FloatToStr(Value));
}

int32_t TMacro::AsInteger() const {
  return StrToInt(FValue);
}

void TMacro::SetAsInteger(int32_t Value) {
  SetValue(IntToStr(Value));
}

void TMacro::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TMacro*>(Source)) {
    FName = Other->FName;
    FNameHash = Other->FNameHash;
    FValue = Other->FValue;
    FActive = Other->FActive;
    Changed(/*AllItems=*/false);
    return;
  }
  TCollectionItem::Assign(Source);
}

String TMacro::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

// ---------------------------------------------------------------------------
// TMacros

TMacros::TMacros(TPersistent* Owner)
    : TOwnedCollection(Owner, TMacro::StaticClass()), FParserClass(TSQLParser::StaticClass()) {}

TMacros::~TMacros() = default;

TMacro* TMacros::FindMacro(StringView Name) const {
  String Upper; // made when a pair needs the locale
  uint64_t Hash = 0, Each = 0;
  const bool Plain = FoldNameHash(Name, Hash);
  for (int I = 0; I < Count(); ++I) {
    // Two plain names of different hashes differ beyond case.
    if (Plain && Items(I)->NameHash(Each) && Each != Hash)
      continue;
    const int Quick = QuickSameName(Items(I)->Name(), Name);
    if (Quick == 1)
      return Items(I);
    if (Quick == 0)
      continue;
    if (Upper.empty())
      Upper = AnsiUpperCase(Name);
    if (AnsiUpperCase(Items(I)->Name()) == Upper)
      return Items(I);
  }
  return nullptr;
}

TMacro* TMacros::MacroByName(StringView Name) const {
  TMacro* Macro = FindMacro(Name);
  if (!Macro)
    DatabaseErrorFmt(LoadResString(SMacroNotFound), {Name},
                     dynamic_cast<const TComponent*>(GetOwner()));
  return Macro;
}

static bool IsNameToken(int Code) {
  return Code == TokenIdent || Code >= lxAll;
}

// Whether two macro names are one name, as FindMacro compares them.
static bool SameMacroName(StringView A, StringView B) {
  const int Quick = QuickSameName(A, B);
  if (Quick >= 0)
    return Quick == 1;
  return AnsiUpperCase(A) == AnsiUpperCase(B);
}

// A plain walk: the macro character is told by its place and length, and
// a name is handed out as a view of the text (what its lexeme would copy:
// with keywords omitted and no upper case, a name's lexeme is its source
// text), so that no token's text is made.
template <class TFound>
void TMacros::ForEachReference(const String& Text, TFound&& Found, TLexedText* Record) const {
  if (!FParser || FParser->ClassType() != FParserClass)
    FParser.reset(static_cast<TSQLParser*>(FParserClass->Create()));
  TSQLParser* Parser = FParser.get();
  Parser->SetText(Text);
  // A name is a name whether or not it is a keyword.
  Parser->SetOmitKeywords(true);
  // Blanks and comments are lexed but not handed out: a name belongs to the
  // macro character only when it starts right after it.
  Parser->SetOmitBlank(true);
  Parser->SetOmitComment(true);
  Parser->SetUppered(false);
  Parser->SetQuotedString(true);
  Parser->RecordTokens(Record);
  const bool Numeric = Parser->IsNumericMacroNameAllowed();
  const StringView All(Text);
  const auto Slice = [&All](int64_t From, int64_t To) {
    return All.substr(static_cast<size_t>(From), static_cast<size_t>(To - From));
  };
  for (int Code = Parser->GetNextToken(); Code != TokenEnd;) {
    // Only a symbol of the one character can be the macro character.
    const bool Symbol = Parser->IsSymbolCode(Code) || Code == TokenSymbol;
    if (!Symbol || Parser->CurrPos() - Parser->TokenPos() != 1 ||
        All[static_cast<size_t>(Parser->TokenPos())] != MacroChar ||
        !Parser->IsMacroAllowed(Code)) {
      Code = Parser->GetNextToken();
      continue;
    }
    const int64_t Start = Parser->TokenPos();
    const int Next = Parser->GetNextToken();
    if (Next == TokenEnd)
      break;
    if (Parser->TokenPos() != Start + 1) {
      // Read afresh: it may start a reference itself.
      Code = Next;
      continue;
    }
    if (IsNameToken(Next)) {
      Found(Next == TokenIdent ? Slice(Start + 1, Parser->CurrPos()) : StringView(Parser->Lexem()),
            Start, Parser->CurrPos());
    } else if (Numeric && Next == TokenNumber) {
      int64_t End = Parser->CurrPos();
      const int After = Parser->GetNextToken();
      if (IsNameToken(After) && Parser->TokenPos() == End) {
        End = Parser->CurrPos();
      } else {
        Found(Slice(Start + 1, End), Start, End);
        Code = After;
        continue;
      }
      Found(Slice(Start + 1, End), Start, End);
    }
    Code = Parser->GetNextToken();
  }
}

void TMacros::Scan(const String& Text) {
  FScannedRefs.clear();
  FScannedNames.clear();
  FScannedClass = nullptr;
  FScanned.Clear();
  FExpanded.Clear();
  if (Text.find(MacroChar) == String::npos) {
    Clear();
    return;
  }
  // A text names few macros many times: the spellings of one macro (letter
  // case aside) make one group, told apart by their folded hashes first.
  struct TGroup {
    StringView Name; // its first spelling
    uint64_t Hash;
    bool Plain;
  };
  std::vector<TGroup> Groups;
  Groups.reserve(16);
  ForEachReference(
      Text,
      [&](StringView Name, int64_t Start, int64_t End) {
        uint64_t Hash = 0;
        const bool Plain = FoldNameHash(Name, Hash);
        size_t G = 0;
        for (; G < Groups.size(); ++G) {
          const TGroup& Group = Groups[G];
          // Two plain names of different hashes differ beyond case.
          if ((!Plain || !Group.Plain || Group.Hash == Hash) && SameMacroName(Group.Name, Name))
            break;
        }
        if (G == Groups.size())
          Groups.push_back({Name, Hash, Plain});
        FScannedRefs.push_back({Start, End, static_cast<int>(G)});
      },
      &FScanned);
  FScannedNames.reserve(Groups.size());
  for (const TGroup& Group : Groups)
    FScannedNames.emplace_back(Group.Name);
  // The list as it stands, each macro of the name it is referenced by, is
  // the list a rebuild would make.
  bool Same = Count() == static_cast<int>(Groups.size());
  for (int I = 0; Same && I < Count(); ++I)
    Same = SameStr(Items(I)->Name(), Groups[static_cast<size_t>(I)].Name);
  if (!Same) {
    // Each macro keeps the spelling, value and Active of the one of its name.
    TMacros Scratch(nullptr);
    for (const String& Name : FScannedNames) {
      auto* Item = static_cast<TMacro*>(Scratch.Add());
      if (const TMacro* Old = FindMacro(Name))
        Item->Assign(Old);
      else
        Item->SetName(Name);
    }
    if (!IsEqual(&Scratch))
      Assign(&Scratch);
  }
  FScannedClass = FParserClass;
}

void TMacros::Expand(String& Text) const {
  if (Text.find(MacroChar) == String::npos)
    return;
  if (FScannedClass == FParserClass && FParser && FParser->ClassType() == FParserClass &&
      SameStr(Text, FScanned.Text)) {
    // The references Scan found in this text: each macro is looked up once,
    // in the list as it stands now, and the tokens of the scan serve the
    // expanded text where no value changed them.
    std::vector<String> Values(FScannedNames.size());
    for (size_t G = 0; G < FScannedNames.size(); ++G)
      if (const TMacro* Macro = FindMacro(FScannedNames[G]))
        GetMacroValue(Macro, Values[G]);
    std::vector<TTextEdit> Edits;
    Edits.reserve(FScannedRefs.size());
    for (const TReference& Ref : FScannedRefs)
      Edits.push_back({Ref.Start, Ref.End, Values[static_cast<size_t>(Ref.Group)]});
    FParser->EditLexedText(FScanned, Edits, FExpanded);
    Text = FExpanded.Text;
    return;
  }
  String Result;
  Result.reserve(Text.size());
  size_t Copied = 0;
  String Value;
  ForEachReference(Text, [&](StringView Name, int64_t Start, int64_t End) {
    Result.append(Text, Copied, static_cast<size_t>(Start) - Copied);
    if (const TMacro* Macro = FindMacro(Name)) {
      GetMacroValue(Macro, Value);
      Result += Value;
    }
    Copied = static_cast<size_t>(End);
  });
  Result.append(Text, Copied, String::npos);
  Text = std::move(Result);
}

const TLexedText* TMacros::LexedText(const String& Text) const {
  if (FExpanded.Complete && SameStr(Text, FExpanded.Text))
    return &FExpanded;
  if (FScanned.Complete && SameStr(Text, FScanned.Text))
    return &FScanned;
  return nullptr;
}

void TMacros::GetMacroValue(const TMacro* Macro, String& Value) const {
  Value = Macro->Active() ? Macro->Value() : String();
}

void TMacros::AssignValues(const TMacros* Value) {
  for (int I = 0; I < Value->Count(); ++I)
    if (TMacro* Macro = FindMacro(Value->Items(I)->Name()))
      Macro->Assign(Value->Items(I));
}

bool TMacros::IsEqual(const TMacros* Value) const {
  if (Value == this)
    return true;
  if (Value->Count() != Count())
    return false;
  for (int I = 0; I < Count(); ++I) {
    const TMacro* A = Items(I);
    const TMacro* B = Value->Items(I);
    if (A->Name() != B->Name() || A->Value() != B->Value() || A->Active() != B->Active())
      return false;
  }
  return true;
}

void TMacros::Update(TCollectionItem* Item) {
  TOwnedCollection::Update(Item);
  if (FOnChange)
    FOnChange(static_cast<TMacro*>(Item));
}

namespace {
// Reads the records of the legacy value; Record counts from 1 for messages.
class TLegacyReader {
public:
  explicit TLegacyReader(TStream& Stream) : FStream(Stream) {}
  int Record = 0;

  // Exactly Count bytes into Dest (nullptr: skipped).
  void Read(void* Dest, int Count) {
    uint8_t Skip[256];
    int Done = 0;
    while (Done < Count) {
      const int Want = Dest ? Count - Done : std::min<int>(Count - Done, sizeof(Skip));
      const int Got = FStream.Read(Dest ? static_cast<uint8_t*>(Dest) + Done : Skip, Want);
      if (Got <= 0)
        throw EReadError(LoadResString(SMacroDataTruncated), {Record, Count, Done});
      Done += Got;
    }
  }
  uint8_t Byte() {
    uint8_t B = 0;
    Read(&B, 1);
    return B;
  }
  AnsiString Text(int Length) {
    const int Kept = std::min(Length, MaxLegacyValueSize);
    AnsiString S(static_cast<size_t>(Kept), '\0');
    Read(S.data(), Kept);
    Read(nullptr, Length - Kept);
    return S;
  }

private:
  TStream& FStream;
};
} // namespace

void TMacros::WriteMacroData(TStream& Stream) const {
  TStreamValueWriter W(Stream);
  W.WriteValueType(vaCollection);
  for (int I = 0; I < Count(); ++I) {
    const TMacro* M = Items(I);
    W.WriteValueType(vaList);
    W.WritePropName(u"Name");
    W.WriteString(M->Name());
    W.WritePropName(u"Value");
    W.WriteString(M->Value());
    if (!M->Active()) {
      W.WritePropName(u"Active");
      W.WriteBoolean(false);
    }
    W.WriteListEnd();
  }
  W.WriteListEnd();
}

void TMacros::ReadMacroData(TStream& Stream) {
  TStreamValueReader R(Stream);
  R.ReadValue(vaCollection);
  TMacros Scratch;
  while (!R.EndOfList()) {
    R.ReadValue(vaList);
    auto* M = static_cast<TMacro*>(Scratch.Add());
    while (!R.EndOfList()) {
      const String Prop = R.ReadPropName();
      if (Prop == u"Name")
        M->SetName(R.ReadString());
      else if (Prop == u"Value")
        M->SetValue(R.ReadString());
      else if (Prop == u"Active")
        M->SetActive(R.ReadBoolean());
      else
        R.ReadVariant(); // a property of a later version
    }
  }
  if (!IsEqual(&Scratch))
    Assign(&Scratch);
}

void TMacros::ReadData(TStream& Stream) {
  uint8_t Marker = 0;
  if (Stream.Read(&Marker, 1) != 1)
    return;
  TLegacyReader Reader(Stream);
  const bool WithActive = Marker == 0x64;
  if (WithActive)
    Reader.Byte();
  struct TRecord {
    TMacro* Macro;
    String Value;
    bool Active;
  };
  std::vector<TRecord> Records;
  for (int I = 0; I < Count(); ++I) {
    Reader.Record = I + 1;
    const int NameLength = Reader.Byte();
    const String Name = AnsiToString(Reader.Text(NameLength));
    TMacro* Macro = MacroByName(Name);
    uint8_t Size[2];
    Reader.Read(Size, 2);
    const String Value = AnsiToString(Reader.Text(Size[0] | Size[1] << 8));
    const bool Active = WithActive ? Reader.Byte() != 0 : Macro->Active();
    Records.push_back({Macro, Value, Active});
  }
  for (const TRecord& R : Records) {
    R.Macro->SetValue(R.Value);
    R.Macro->SetActive(R.Active);
  }
}

} // namespace renovo
