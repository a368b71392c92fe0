// core/CRTypes.cpp - the owning object list and the keyed value lists.
#include "core/CRTypes.h"

#include "core/CRConsts.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRObjectList, TList)
RENOVO_CLASS_IMPL(TKeyedValueList, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TIntValueStringList, TKeyedValueList)
RENOVO_CLASS_IMPL_CREATABLE(TStrValueStringList, TKeyedValueList)

// ---------------------------------------------------------------------------
// TCRObjectList

TCRObjectList::~TCRObjectList() {
  Clear(); // the base destructor would no longer reach Notify below
}

void TCRObjectList::Notify(void* Ptr, TListNotification Action) {
  if (Action == lnDeleted)
    TObjectDeleter()(static_cast<TObject*>(Ptr)); // an error of its teardown goes to the hook
  TList::Notify(Ptr, Action);
}

// ---------------------------------------------------------------------------
// TKeyedValueList

TKeyedItem::~TKeyedItem() = default;

TKeyedValueList::TKeyedValueList() : FItems(std::make_unique<TList>()) {}

TKeyedValueList::~TKeyedValueList() {
  ClearItems();
}

TKeyedItem& TKeyedValueList::Item(int Index) const {
  return *static_cast<TKeyedItem*>(FItems->Items(Index));
}

bool TKeyedValueList::FindKey(StringView Key, int& Index) const {
  Index = -1;
  if (!FSorted) {
    for (int I = 0; I < Count(); ++I)
      if (CompareText(Item(I).Key, Key) == 0) {
        Index = I;
        return true;
      }
    return false;
  }
  // Bisection that ends on the first position not below Key: the item when
  // it is present, the insertion point when it is not.
  bool Found = false;
  int Lo = 0, Hi = Count() - 1;
  while (Lo <= Hi) {
    const int Mid = (Lo + Hi) / 2;
    const int C = CompareText(Item(Mid).Key, Key);
    if (C < 0) {
      Lo = Mid + 1;
    } else {
      Hi = Mid - 1;
      if (C == 0) {
        Found = true;
        Lo = Mid;
      }
    }
  }
  Index = Lo;
  return Found;
}

int TKeyedValueList::IndexOf(StringView Key) const {
  int Index;
  return FindKey(Key, Index) ? Index : -1;
}

int TKeyedValueList::AddIndex(StringView Key) const {
  if (!FSorted)
    return Count();
  int Index;
  if (FindKey(Key, Index))
    throw Exception(FormatRes(SKeyAlreadyInList, {Key}));
  return Index;
}

void TKeyedValueList::InsertItem(int Index, std::unique_ptr<TKeyedItem> NewItem) {
  FItems->Insert(Index, NewItem.get());
  NewItem.release(); // the list holds it now
}

void TKeyedValueList::DeleteItem(int Index) {
  TKeyedItem* Old = &Item(Index);
  FItems->Delete(Index);
  delete Old;
}

void TKeyedValueList::ClearItems() {
  for (int I = 0; I < Count(); ++I)
    delete &Item(I);
  FItems->Clear();
}

void TKeyedValueList::SortItems() {
  FItems->Sort([](void* A, void* B) {
    return CompareText(static_cast<TKeyedItem*>(A)->Key, static_cast<TKeyedItem*>(B)->Key);
  });
  FSorted = true;
}

// ---------------------------------------------------------------------------
// TIntValueStringList

TIntValueStringList::~TIntValueStringList() = default;

void TIntValueStringList::Changed() {}

Integer TIntValueStringList::GetValue(int Index) const {
  return static_cast<TIntValueItem&>(Item(Index)).Value;
}

void TIntValueStringList::SetValue(int Index, Integer Value) {
  static_cast<TIntValueItem&>(Item(Index)).Value = Value;
}

int TIntValueStringList::Add(StringView Key, Integer Value) {
  const int Index = AddIndex(Key);
  Insert(Index, Key, Value);
  return Index;
}

void TIntValueStringList::Insert(int Index, StringView Key, Integer Value) {
  auto NewItem = std::make_unique<TIntValueItem>();
  NewItem->Key = Key;
  NewItem->Value = Value;
  InsertItem(Index, std::move(NewItem));
  Changed();
}

void TIntValueStringList::Delete(int Index) {
  DeleteItem(Index);
  Changed();
}

void TIntValueStringList::Clear() {
  ClearItems();
  Changed();
}

void TIntValueStringList::Sort() {
  SortItems();
  Changed();
}

bool TIntValueStringList::TryGetValue(StringView Key, Integer& Value) const {
  const int Index = IndexOf(Key);
  Value = Index >= 0 ? GetValue(Index) : 0;
  return Index >= 0;
}

void TIntValueStringList::Assign(const TIntValueStringList& Source) {
  if (&Source == this)
    return;
  Clear();
  for (int I = 0; I < Source.Count(); ++I)
    Add(Source.GetKey(I), Source.GetValue(I));
}

// ---------------------------------------------------------------------------
// TStrValueStringList

TStrValueStringList::~TStrValueStringList() = default;

void TStrValueStringList::BeforeInsert(StringView, StringView) {}

const String& TStrValueStringList::GetValue(int Index) const {
  return static_cast<TStrValueItem&>(Item(Index)).Value;
}

void TStrValueStringList::SetValue(int Index, StringView Value) {
  static_cast<TStrValueItem&>(Item(Index)).Value = Value;
}

String TStrValueStringList::GetName(StringView Key) const {
  String Value;
  TryGetValue(Key, Value);
  return Value;
}

void TStrValueStringList::SetName(StringView Key, StringView Value) {
  const int Index = IndexOf(Key);
  if (Index >= 0)
    SetValue(Index, Value);
  else
    Insert(Count(), Key, Value);
}

int TStrValueStringList::Add(StringView Key, StringView Value) {
  const int Index = AddIndex(Key);
  Insert(Index, Key, Value);
  return Index;
}

void TStrValueStringList::Insert(int Index, StringView Key, StringView Value) {
  BeforeInsert(Key, Value);
  auto NewItem = std::make_unique<TStrValueItem>();
  NewItem->Key = Key;
  NewItem->Value = Value;
  InsertItem(Index, std::move(NewItem));
}

void TStrValueStringList::Delete(int Index) {
  DeleteItem(Index);
}

void TStrValueStringList::Clear() {
  ClearItems();
}

void TStrValueStringList::Sort() {
  SortItems();
}

void TStrValueStringList::Remove(StringView Key) {
  const int Index = IndexOf(Key);
  if (Index >= 0)
    Delete(Index);
}

bool TStrValueStringList::TryGetValue(StringView Key, String& Value) const {
  const int Index = IndexOf(Key);
  if (Index < 0) {
    Value.clear();
    return false;
  }
  Value = GetValue(Index);
  return true;
}

void TStrValueStringList::Assign(const TStrValueStringList& Source) {
  if (&Source == this)
    return;
  Clear();
  for (int I = 0; I < Source.Count(); ++I)
    Add(Source.GetKey(I), Source.GetValue(I));
}

// ---------------------------------------------------------------------------

IScAsyncResult::~IScAsyncResult() = default;

} // namespace renovo
