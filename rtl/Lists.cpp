// rtl/Lists.cpp - TList, TThreadList and the list sort.
#include "rtl/Lists.h"

#include "rtl/ListsPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TList, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TThreadList, TObject)

// Partition exchange sort over positions, with the pivot followed through the
// exchanges. The scans are bounded by the range, so a comparer that does not
// order consistently gives a scrambled order, never an access outside it.
// Recursing into the smaller part keeps the depth logarithmic.
static void SortRange(int L, int R, const std::function<int(int, int)>& Compare,
                      const std::function<void(int, int)>& Exchange) {
  while (L < R) {
    int I = L, J = R, P = L + (R - L) / 2;
    while (I <= J) {
      while (I < R && Compare(I, P) < 0)
        ++I;
      while (J > L && Compare(J, P) > 0)
        --J;
      if (I <= J) {
        if (I != J) {
          Exchange(I, J);
          if (P == I)
            P = J;
          else if (P == J)
            P = I;
        }
        ++I;
        --J;
      }
    }
    if (J - L < R - I) {
      SortRange(L, J, Compare, Exchange);
      L = I;
    } else {
      SortRange(I, R, Compare, Exchange);
      R = J;
    }
  }
}

void QuickSortPositions(int Count, const std::function<int(int, int)>& Compare,
                        const std::function<void(int, int)>& Exchange) {
  SortRange(0, Count - 1, Compare, Exchange);
}

// ---------------------------------------------------------------------------
// TList

TList::~TList() {
  Clear();
}

void TList::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { Clear(); });
  Errors.Run([this] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

void TList::Error(int MessageId, int Data) {
  throw EListError(FormatRes(MessageId, {Data}));
}

void TList::Notify(void*, TListNotification) {}

void TList::SetCount(int NewCount) {
  if (NewCount < 0)
    Error(SListCountError, NewCount);
  if (NewCount >= Count()) {
    FList.resize(static_cast<size_t>(NewCount), nullptr);
    return;
  }
  for (int I = Count() - 1; I >= NewCount; --I)
    Delete(I);
}

void TList::SetCapacity(int NewCapacity) {
  if (NewCapacity < Count())
    Error(SListCapacityError, NewCapacity);
  if (NewCapacity == Capacity())
    return;
  std::vector<void*> Resized;
  Resized.reserve(static_cast<size_t>(NewCapacity));
  Resized.assign(FList.begin(), FList.end());
  FList.swap(Resized);
}

void TList::IndexError(int Index) {
  Error(SListIndexError, Index);
}

void TList::Put(int Index, void* Item) {
  if (Index < 0 || Index >= Count())
    Error(SListIndexError, Index);
  void* Old = FList[static_cast<size_t>(Index)];
  // Storing the item already there must not announce it deleted: an owning
  // list would free what it keeps.
  if (Old == Item)
    return;
  FList[static_cast<size_t>(Index)] = Item;
  if (Old)
    Notify(Old, lnDeleted);
  if (Item)
    Notify(Item, lnAdded);
}

int TList::Add(void* Item) {
  const int Index = Count();
  FList.push_back(Item);
  if (Item)
    Notify(Item, lnAdded);
  return Index;
}

void TList::Insert(int Index, void* Item) {
  if (Index < 0 || Index > Count())
    Error(SListIndexError, Index);
  FList.insert(FList.begin() + Index, Item);
  if (Item)
    Notify(Item, lnAdded);
}

void TList::Delete(int Index) {
  if (Index < 0 || Index >= Count())
    Error(SListIndexError, Index);
  void* Item = FList[static_cast<size_t>(Index)];
  FList.erase(FList.begin() + Index);
  if (Item)
    Notify(Item, lnDeleted);
}

int TList::Remove(void* Item) {
  const int Index = IndexOf(Item);
  if (Index >= 0)
    Delete(Index);
  return Index;
}

void* TList::Extract(void* Item) {
  const int Index = IndexOf(Item);
  if (Index < 0)
    return nullptr;
  FList.erase(FList.begin() + Index);
  if (Item)
    Notify(Item, lnExtracted);
  return Item;
}

void TList::Clear() {
  SetCount(0);
  FList.shrink_to_fit();
}

int TList::IndexOf(const void* Item) const {
  auto It = std::find(FList.begin(), FList.end(), Item);
  return It == FList.end() ? -1 : static_cast<int>(It - FList.begin());
}

void TList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= Count())
    Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= Count())
    Error(SListIndexError, Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  if (NewIndex < 0 || NewIndex >= Count())
    Error(SListIndexError, NewIndex);
  void* Item = Items(CurIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, Item);
}

void TList::Pack() {
  FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

void TList::Sort(const TListSortCompare& Compare) {
  auto& L = FList;
  QuickSortPositions(
      Count(),
      [&](int I, int J) { return Compare(L[static_cast<size_t>(I)], L[static_cast<size_t>(J)]); },
      [&](int I, int J) { std::swap(L[static_cast<size_t>(I)], L[static_cast<size_t>(J)]); });
}

// ---------------------------------------------------------------------------
// TThreadList

TThreadList::TThreadList() : FList(std::make_unique<TList>()) {}

TThreadList::~TThreadList() = default;

TList* TThreadList::LockList() {
  FLock.lock();
  return FList.get();
}

void TThreadList::UnlockList() {
  FLock.unlock();
}

void TThreadList::Add(void* Item) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  if (FDuplicates != dupAccept && FList->IndexOf(Item) >= 0) {
    if (FDuplicates == dupError)
      throw EListError(FormatRes(SDuplicateItem, {reinterpret_cast<uintptr_t>(Item)}));
    return;
  }
  FList->Add(Item);
}

void TThreadList::Remove(void* Item) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  FList->Remove(Item);
}

void TThreadList::Clear() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  FList->Clear();
}

} // namespace renovo
