// rtl/StringLists.cpp - TStrings and TStringList.
#include "rtl/StringLists.h"

#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(TStrings, TPersistent)
RENOVO_CLASS_IMPL_CREATABLE(TStringList, TStrings)

static bool IsListBlank(Char C) {
  return C <= u' ';
}

// ---------------------------------------------------------------------------
// TStrings

TStrings::~TStrings() = default;

void TStrings::Error(int MessageId, int Data) {
  throw EStringListError(FormatRes(MessageId, {Data}));
}

TObject* TStrings::GetObject(int) const {
  return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& S) {
  const int Index = GetCount();
  Insert(Index, S);
  return Index;
}

int TStrings::AddObject(const String& S, TObject* AObject) {
  const int Index = Add(S);
  PutObject(Index, AObject);
  return Index;
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::Put(int Index, const String& S) {
  TObject* Obj = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, Obj);
}

void TStrings::Exchange(int Index1, int Index2) {
  auto Scope = UpdateScope(*this);
  const String S1 = Get(Index1);
  TObject* O1 = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, S1);
  PutObject(Index2, O1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  auto Scope = UpdateScope(*this);
  const String S = Get(CurIndex);
  TObject* Obj = GetObject(CurIndex);
  Delete(CurIndex);
  InsertObject(NewIndex, S, Obj);
}

void TStrings::AddStrings(const TStrings* Strings) {
  auto Scope = UpdateScope(*this);
  const int N = Strings->Count();
  for (int I = 0; I < N; ++I)
    AddObject(Strings->Get(I), Strings->GetObject(I));
}

void TStrings::Assign(const TPersistent* Source) {
  const auto* Src = dynamic_cast<const TStrings*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  if (Src == this)
    return;
  auto Scope = UpdateScope(*this);
  Clear();
  AddStrings(Src);
}

int TStrings::CompareStrings(StringView S1, StringView S2) const {
  return AnsiCompareText(S1, S2);
}

int TStrings::IndexOf(StringView S) const {
  const int N = GetCount();
  for (int I = 0; I < N; ++I)
    if (CompareStrings(Get(I), S) == 0)
      return I;
  return -1;
}

int TStrings::IndexOfName(StringView Name) const {
  const int N = GetCount();
  for (int I = 0; I < N; ++I) {
    const String S = Get(I);
    const size_t P = S.find(FNameValueSeparator);
    if (P != String::npos && CompareStrings(StringView(S).substr(0, P), Name) == 0)
      return I;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  const int N = GetCount();
  for (int I = 0; I < N; ++I)
    if (GetObject(I) == AObject)
      return I;
  return -1;
}

String TStrings::Names(int Index) const {
  const String S = Get(Index);
  const size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(0, P);
}

String TStrings::ValueFromIndex(int Index) const {
  const String S = Get(Index);
  const size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(P + 1);
}

String TStrings::Values(StringView Name) const {
  const int I = IndexOfName(Name);
  return I < 0 ? String() : ValueFromIndex(I);
}

void TStrings::StoreValue(int Index, StringView Name, StringView Value) {
  if (Value.empty()) {
    if (Index >= 0)
      Delete(Index);
    return;
  }
  String Line(Name);
  Line += FNameValueSeparator;
  Line += Value;
  // A new line is added whole, so a descendant's insertion checks see it.
  if (Index < 0)
    Add(Line);
  else
    Put(Index, Line);
}

void TStrings::SetValues(StringView Name, StringView Value) {
  StoreValue(IndexOfName(Name), Name, Value);
}

void TStrings::SetValueFromIndex(int Index, StringView Value) {
  StoreValue(Index, Index >= 0 ? Names(Index) : String(), Value);
}

String TStrings::GetTextStr() const {
  const int N = GetCount();
  String R;
  for (int I = 0; I < N; ++I) {
    R += Get(I);
    R += FLineBreak;
  }
  return R;
}

// The first unit C (below 256) from P on, or End. The bytes are searched
// for C's low byte, which the C library does many at a time; a hit is a
// unit only where the whole unit matches (in either byte order).
static const Char* FindUnit(const Char* P, const Char* End, Char C) {
  const auto* Base = reinterpret_cast<const unsigned char*>(P);
  size_t From = 0;
  const size_t Bytes = static_cast<size_t>(End - P) * sizeof(Char);
  while (From < Bytes) {
    const void* Hit = std::memchr(Base + From, C, Bytes - From);
    if (!Hit)
      break;
    const size_t At = static_cast<size_t>(static_cast<const unsigned char*>(Hit) - Base);
    if (P[At / sizeof(Char)] == C)
      return P + At / sizeof(Char);
    From = At + 1;
  }
  return End;
}

// Finds the line breaks (CR, LF) of one text from left to right. The next CR
// and the next LF found are kept until the search passes them, so that a
// text of one kind of break is searched once for the other kind.
namespace {
class TLineBreakFinder {
public:
  explicit TLineBreakFinder(const Char* End) : FEnd(End) {}
  // The first CR or LF from P on, or the end; P never moves back.
  const Char* Next(const Char* P) {
    if (!FCr || FCr < P)
      FCr = FindUnit(P, FEnd, u'\r');
    if (!FLf || FLf < P)
      FLf = FindUnit(P, FCr, u'\n'); // none needed beyond the CR
    return FCr < FLf ? FCr : FLf;
  }

private:
  const Char* FEnd;
  const Char* FCr = nullptr; // nullptr: not searched yet
  const Char* FLf = nullptr;
};
} // namespace

// Calls Line with each line of Value, as the Text property cuts it with
// LineBreak.
template <typename F>
static void ForEachTextLine(StringView Value, const String& LineBreak, F&& Line) {
  const bool AnyBreak = LineBreak == u"\r\n" || LineBreak == u"\n" || LineBreak == u"\r";
  TLineBreakFinder Breaks(Value.data() + Value.size());
  size_t I = 0;
  while (I < Value.size()) {
    size_t End;
    size_t Next;
    if (AnyBreak) {
      End = static_cast<size_t>(Breaks.Next(Value.data() + I) - Value.data());
      if (End == Value.size())
        Next = End;
      else
        Next = End +
               (Value[End] == u'\r' && End + 1 < Value.size() && Value[End + 1] == u'\n' ? 2 : 1);
    } else {
      End = LineBreak.empty() ? StringView::npos : Value.find(LineBreak, I);
      if (End == StringView::npos)
        End = Next = Value.size();
      else
        Next = End + LineBreak.size();
    }
    Line(Value.substr(I, End - I));
    I = Next;
  }
}

void TStrings::SetTextStr(StringView Value) {
  auto Scope = UpdateScope(*this);
  Clear();
  ForEachTextLine(Value, FLineBreak, [this](StringView Line) { AddTextLine(String(Line)); });
}

void TStrings::AddTextLine(String S) {
  Add(S);
}

String TStrings::JoinDelimited(Char Delim, Char Quote, bool Strict) const {
  const int N = GetCount();
  if (N == 1 && Get(0).empty() && Quote)
    return String(2, Quote); // one empty line, told apart from no line
  String R;
  for (int I = 0; I < N; ++I) {
    if (I > 0)
      R += Delim;
    const String S = Get(I);
    bool NeedsQuotes = false;
    if (Quote)
      for (Char C : S)
        if (C == Delim || C == Quote || (!Strict && IsListBlank(C))) {
          NeedsQuotes = true;
          break;
        }
    R += NeedsQuotes ? AnsiQuotedStr(S, Quote) : S;
  }
  return R;
}

void TStrings::SplitDelimited(StringView Value, Char Delim, Char Quote, bool Strict) {
  auto Scope = UpdateScope(*this);
  Clear();
  size_t I = 0;
  const size_t N = Value.size();
  auto SkipBlanks = [&] {
    if (!Strict)
      while (I < N && IsListBlank(Value[I]) && Value[I] != Delim)
        ++I;
  };
  SkipBlanks();
  while (I < N) {
    String Item;
    if (Quote && Value[I] == Quote) {
      StringView Rest = Value.substr(I);
      Item = AnsiExtractQuotedStr(Rest, Quote);
      I = N - Rest.size();
      // Strict: the text between the closing quote and the delimiter belongs
      // to the item.
      if (Strict)
        while (I < N && Value[I] != Delim)
          Item += Value[I++];
    } else {
      const size_t Start = I;
      while (I < N && Value[I] != Delim && (Strict || !IsListBlank(Value[I])))
        ++I;
      Item.assign(Value.substr(Start, I - Start));
    }
    Add(Item);
    SkipBlanks();
    if (I < N && Value[I] == Delim) {
      ++I;
      if (I == N)
        Add(String()); // a trailing delimiter ends with an empty item
      SkipBlanks();
    }
  }
}

String TStrings::DelimitedText() const {
  return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(StringView Value) {
  SplitDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

String TStrings::CommaText() const {
  return JoinDelimited(u',', u'"', /*Strict=*/false);
}

void TStrings::SetCommaText(StringView Value) {
  SplitDelimited(Value, u',', u'"', /*Strict=*/false);
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0)
    SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  RENOVO_ASSERT_MSG(FUpdateCount > 0, "EndUpdate without BeginUpdate");
  if (FUpdateCount <= 0)
    return;
  if (--FUpdateCount == 0)
    SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  FOnChange = nullptr;
  FOnChanging = nullptr;
  if (FOwnsObjects)
    for (TStringItem& Item : FList)
      TObjectDeleter()(Item.FObject);
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount())
    Error(SListIndexError, Index);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && FOnChanging)
    FOnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && FOnChange)
    FOnChange(this);
}

// Called while the update count is 0 (before the first BeginUpdate counts,
// after the last EndUpdate), so the events fire.
void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(StringView S1, StringView S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

String TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

TObject* TStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

String TStringList::GetTextStr() const {
  const String& Break = LineBreak();
  size_t Size = 0;
  for (const TStringItem& Item : FList)
    Size += Item.FString.size() + Break.size();
  String R;
  R.reserve(Size);
  for (const TStringItem& Item : FList) {
    R += Item.FString;
    R += Break;
  }
  return R;
}

void TStringList::SetTextStr(StringView Value) {
  // A descendant may check or rewrite each line it stores (InsertItem), and
  // a sorted list places each one.
  if (FSorted || ClassType() != TStringList::StaticClass()) {
    TStrings::SetTextStr(Value);
    return;
  }
  auto Scope = UpdateScope(*this);
  if (FOwnsObjects)
    Clear(); // the list is empty before any object's destructor can look at it
  // The new lines are written over the old ones: a text of lines no longer
  // than before allocates nothing.
  size_t Made = 0;
  auto Trim = ScopeExit([&] { FList.resize(Made); });
  ForEachTextLine(Value, LineBreak(), [&](StringView Line) {
    if (Made < FList.size()) {
      FList[Made].FString.assign(Line);
      FList[Made].FObject = nullptr;
    } else {
      FList.push_back(TStringItem{String(Line), nullptr});
    }
    ++Made;
  });
}

void TStringList::AddTextLine(String S) {
  if (FSorted)
    AddObject(S, nullptr);
  else
    InsertItem(GetCount(), std::move(S), nullptr);
}

int TStringList::Add(const String& S) {
  return AddObject(S, nullptr);
}

int TStringList::AddObject(const String& S, TObject* AObject) {
  int Index = GetCount();
  if (FSorted && Find(S, Index)) {
    if (FDuplicates == dupIgnore)
      return Index;
    if (FDuplicates == dupError)
      Error(SDuplicateString, 0);
  }
  InsertItem(Index, S, AObject);
  return Index;
}

void TStringList::Insert(int Index, const String& S) {
  InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const String& S, TObject* AObject) {
  if (FSorted)
    Error(SSortedListError, 0);
  if (Index < 0 || Index > GetCount())
    Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int Index, String S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{std::move(S), AObject});
  Changed();
}

void TStringList::Put(int Index, const String& S) {
  if (FSorted)
    Error(SSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FString = S;
  Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  TObject*& Slot = FList[static_cast<size_t>(Index)].FObject;
  TObject* Old = std::exchange(Slot, AObject);
  if (FOwnsObjects && Old != AObject)
    TObjectDeleter()(Old);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  TObject* Obj = FList[static_cast<size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects)
    TObjectDeleter()(Obj);
  Changed();
}

void TStringList::Clear() {
  if (FList.empty())
    return;
  Changing();
  if (FOwnsObjects) {
    // The list is empty before any object's destructor can look at it.
    std::vector<TStringItem> Old;
    Old.swap(FList);
    for (TStringItem& Item : Old)
      TObjectDeleter()(Item.FObject);
  } else {
    FList.clear(); // the room stays for the lines that usually follow
  }
  Changed();
}

void TStringList::ExchangeItems(int Index1, int Index2) {
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  // Checked before anything moves: a refused move must not lose the line.
  if (FSorted)
    Error(SSortedListError, 0);
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  Changing();
  TStringItem Item = std::move(FList[static_cast<size_t>(CurIndex)]);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, std::move(Item));
  Changed();
}

bool TStringList::Find(StringView S, int& Index) const {
  bool Found = false;
  int L = 0, H = GetCount() - 1;
  while (L <= H) {
    const int I = L + (H - L) / 2;
    const int C = CompareStrings(FList[static_cast<size_t>(I)].FString, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Found = true;
        if (FDuplicates != dupAccept)
          L = I;
      }
    }
  }
  Index = L;
  return Found;
}

int TStringList::IndexOf(StringView S) const {
  if (!FSorted)
    return TStrings::IndexOf(S);
  int Index;
  return Find(S, Index) ? Index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList* List, int I, int J) {
    return List->CompareStrings(List->FList[static_cast<size_t>(I)].FString,
                                List->FList[static_cast<size_t>(J)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FSorted || GetCount() < 2)
    return;
  Changing();
  QuickSortPositions(
      GetCount(), [&](int I, int J) { return Compare(this, I, J); },
      [&](int I, int J) { ExchangeItems(I, J); });
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value)
    return;
  if (Value)
    Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value)
    return;
  FCaseSensitive = Value;
  if (FSorted) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

} // namespace renovo
