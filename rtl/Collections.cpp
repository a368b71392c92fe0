// rtl/Collections.cpp - TCollectionItem, TCollection and TOwnedCollection.
#include "rtl/Collections.h"

#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCollectionItem, TPersistent)
RENOVO_CLASS_IMPL(TCollection, TPersistent)
RENOVO_CLASS_IMPL(TOwnedCollection, TCollection)

[[noreturn]] static void IndexError(int Index) {
  throw EListError(FormatRes(SListIndexError, {Index}));
}

// ---------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* Collection) {
  // The class check of SetCollection cannot run here: until the constructors
  // of descendants have run, the item reports this base class.
  if (Collection)
    Collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  // Deleted without Free: out of the list, silently.
  if (FCollection) {
    auto& Items = FCollection->FItems;
    Items.erase(std::remove(Items.begin(), Items.end(), this), Items.end());
  }
}

void TCollectionItem::BeforeDestruction() {
  TFirstError Errors;
  if (FCollection)
    Errors.Run([this] { FCollection->RemoveItem(this); });
  Errors.Run([this] { TPersistent::BeforeDestruction(); });
  Errors.Raise();
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value)
    return;
  if (Value && !InheritsFrom(Value->FItemClass))
    throw EListError(LoadResString(SInvalidProperty));
  if (FCollection)
    FCollection->RemoveItem(this);
  if (Value)
    Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  const auto& Items = FCollection->FItems;
  return static_cast<int>(std::find(Items.begin(), Items.end(), this) - Items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  const int Cur = Index();
  if (Cur < 0 || Cur == Value)
    return;
  auto& Items = FCollection->FItems;
  if (Value < 0 || Value >= static_cast<int>(Items.size()))
    IndexError(Value);
  Items.erase(Items.begin() + Cur);
  Items.insert(Items.begin() + Value, this);
  Changed(/*AllItems=*/true);
}

void TCollectionItem::SetDisplayName(const String&) {
  Changed(/*AllItems=*/false);
}

String TCollectionItem::GetDisplayName() const {
  return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const {
  return FCollection;
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0)
    FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {
  RENOVO_ASSERT_MSG(ItemClass && ItemClass->InheritsFrom(TCollectionItem::StaticClass()),
                    "collection item class expected");
}

TCollection::~TCollection() {
  FUpdateCount = 1;
  while (!FItems.empty()) {
    TCollectionItem* Item = FItems.back();
    FItems.pop_back();
    Item->FCollection = nullptr;
    delete Item;
  }
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItems(int Index, const TCollectionItem* Value) {
  Items(Index)->Assign(Value);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  {
    // The item leaves even when Notify raises.
    // Searched from the end: Clear frees from the end.
    auto Remove = ScopeExit([this, Item] {
      auto It = std::find(FItems.rbegin(), FItems.rend(), Item);
      if (It != FItems.rend())
        FItems.erase(std::next(It).base());
      Item->FCollection = nullptr;
    });
    Notify(Item, cnExtracting);
  }
  Changed();
}

void TCollection::FreeItem(TCollectionItem* Item) {
  Notify(Item, cnDeleting);
  Item->Free(); // takes itself out
}

TCollectionItem* TCollection::Add() {
  TObjectPtr<TObject> Obj(FItemClass->Create());
  // The constructor checked that the item class is a collection item: no
  // run-time cast (a deep one costs more than the rest of Add).
  auto* Item = static_cast<TCollectionItem*>(Obj.get());
  RENOVO_ASSERT(dynamic_cast<TCollectionItem*>(Obj.get()) == Item && !Item->FCollection);
  InsertItem(Item); // should a notification fail, freeing the item takes it out again
  Obj.release();
  return Item;
}

TCollectionItem* TCollection::Insert(int Index) {
  if (Index < 0 || Index > Count())
    IndexError(Index);
  TCollectionItem* Item = Add();
  Item->SetIndex(Index);
  return Item;
}

void TCollection::Delete(int Index) {
  FreeItem(Items(Index));
}

void TCollection::Clear() {
  if (FItems.empty())
    return;
  auto Scope = UpdateScope(*this);
  while (!FItems.empty())
    FreeItem(FItems.back());
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* Item : FItems)
    if (Item->FID == ID)
      return Item;
  return nullptr;
}

void TCollection::Assign(const TPersistent* Source) {
  const auto* Src = dynamic_cast<const TCollection*>(Source);
  if (!Src) {
    TPersistent::Assign(Source);
    return;
  }
  if (Src == this)
    return;
  auto Scope = UpdateScope(*this);
  Clear();
  for (TCollectionItem* Item : Src->FItems)
    Add()->Assign(Item);
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  RENOVO_ASSERT_MSG(FUpdateCount > 0, "EndUpdate without BeginUpdate");
  if (FUpdateCount <= 0)
    return;
  --FUpdateCount;
  Changed();
}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
  if (FUpdateCount == 0)
    Update(nullptr);
}

// ---------------------------------------------------------------------------
// TOwnedCollection

TOwnedCollection::TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), FOwner(AOwner) {}

TOwnedCollection::~TOwnedCollection() = default;

TPersistent* TOwnedCollection::GetOwner() const {
  return FOwner;
}

} // namespace renovo
