// core/MemList.cpp - the in-memory record list (TMemData): items in display
// order, visibility, record numbers, bookmarks and editing.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "core/MemDataPrivate.h"
#include "core/StringHeap.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace renovo {

RENOVO_DATA_CLASS_IMPL(TMemData, TData, nullptr, {})

namespace {
std::atomic<int32_t> RefreshIterationCounter{1};
} // namespace

int32_t NextRefreshIteration() {
  return RefreshIterationCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

TMemData::TMemData() : FBlockMan(std::make_unique<TBlockManager>()) {
  TMemData::InitData();
}

TMemData::~TMemData() {
  CloseOnDestroy();
  // Rows of a record set that was filled but never opened.
  TMemData::FreeData();
  if (FCalcRecBuf)
    Marshal::FreeHGlobal(FCalcRecBuf);
  if (FCalcRecBuf2)
    Marshal::FreeHGlobal(FCalcRecBuf2);
}

// Writing without a current item is a caller's fault, checked in every
// build: the write would go through a null item.
void TMemData::CheckCurrentItem(int Line) const {
  if (!CurrentItem)
    AssertionFailed(nullptr, __FILE__, Line);
}

bool TMemData::SetToItem(PItemHeader Item) {
  if (!Item || Item->Flag != ItemFlagUsed)
    return false;
  CurrentItem = Item;
  FBOF = false;
  FEOF = false;
  return true;
}

void TMemData::InitItem(PItemHeader Item) {
  Item->Rollback = nullptr;
  Item->Status = isUnmodified;
  Item->UpdateResult = urNone;
  Item->FilterResult = fsNotChecked;
  Item->Order = 0;
  Item->SavedOrder = 0;
}

bool TMemData::Fetch(bool) {
  return false;
}

// ---------------------------------------------------------------------------
// Life cycle

void TMemData::InitData() {
  TData::InitData();
  FirstItem = nullptr;
  LastItem = nullptr;
  CurrentItem = nullptr;
  FRowsFetched = 0;
  FOrderSaved = false;
  FBlockMan->FirstFree = nullptr;
  FRefreshIteration = NextRefreshIteration();
  FRecordNoCache.clear();
}

void TMemData::FreeUnlinkedItem(PItemHeader Item) {
  FreeComplexFields(BlockMan()->GetRecordPtr(Item), /*WithBlob=*/true);
  FBlockMan->FreeItem(Item);
}

// Whether every complex value of a record is a string in the heap (no
// shared object, no blob).
static bool OnlyHeapStrings(const TFieldDescs& Fields) {
  bool Only = true;
  ForEachComplexField(Fields, /*WithBlob=*/true,
                      [&](TFieldDesc* Desc) { Only = Only && IsHeapString(Desc->DataType()); });
  return Only;
}

void TMemData::FreeData() {
  // Every item's and before-image's values go back one by one: shared
  // objects and heap strings from system memory need it. Records whose
  // complex values are all strings cut from the heap's blocks are not
  // walked: the heap's Clear below takes the blocks with them.
  if (FHasComplexFields && (FStringHeap->SysGetMem() || !OnlyHeapStrings(*FFields))) {
    for (PItemHeader Item = FirstItem; Item; Item = Item->Next) {
      FreeComplexFields(TBlockManager::GetRecordPtr(Item), /*WithBlob=*/true);
      if (Item->Rollback)
        FreeComplexFields(TBlockManager::GetRecordPtr(Item->Rollback), /*WithBlob=*/true);
    }
    for (TCacheItem& Entry : FCache)
      if (Entry.Restore)
        FreeComplexFields(TBlockManager::GetRecordPtr(Entry.Restore), /*WithBlob=*/true);
  }
  if (!FCache.empty())
    ++FCacheRemovals; // an apply walk under way stops touching its entries
  ++FDataFrees;
  FCache.clear();
  FCacheIndex.clear();
  FStringHeap->Clear();
  FBlockMan->FreeAllBlocks();
  TMemData::InitData();
}

void TMemData::Reopen() {
  TData::Reopen();
  FRecordNoCache.clear();
  if (!GetFilterText().empty())
    FilterUpdated();
  if (!FIndexFields.empty())
    SortItems();
}

void TMemData::InitFields() {
  TData::InitFields();
  // Blocks kept for the records of another layout would rarely fit.
  if (FBlockMan->RecordSize != FRecordSize)
    FBlockMan->ReleaseKeptBlocks();
  FBlockMan->RecordSize = FRecordSize;
  ParseIndexFieldNames();
}

void TMemData::ReleaseKeptBlocks() {
  FBlockMan->ReleaseKeptBlocks();
  FStringHeap->ReleaseKeptBlocks();
}

void TMemData::ClearItemsOmittedStatus() {
  for (PItemHeader Item = FirstItem; Item; Item = Item->Next)
    Item->FilterResult = fsNotChecked;
}

void TMemData::FilterUpdated() {
  ClearItemsOmittedStatus();
  UpdateOrders(nullptr, 2);
  FEOF = GetRecordCount() == 0;
}

// ---------------------------------------------------------------------------
// Visibility

bool TMemData::CheckOmitted(PItemHeader Item) {
  if (!Item)
    return true;
  if (Item->FilterResult != fsNotChecked)
    return Item->FilterResult == fsOmitted;
  bool Omit = false;
  if (FCachedUpdates && !FFilterItemTypes.Contains(Item->Status))
    Omit = true;
  else {
    void* Rec = TBlockManager::GetRecordPtr(Item);
    TExpressionNode* Expression = FilterExpression();
    bool AnyFilter = FFilterFunc || FFilterMDFunc || Expression || FFilterRangeFunc;
    if (AnyFilter && FCalcRecordSize > 0) {
      // The calculated area is not stored with the item: the test runs on a
      // copy that carries it.
      if (!FCalcRecBuf)
        FCalcRecBuf = AllocScratchRecord();
      if (FOnGetCachedBuffer)
        FOnGetCachedBuffer(FCalcRecBuf, Rec);
      else
        std::memcpy(FCalcRecBuf, Rec, static_cast<size_t>(FRecordSize));
      Rec = FCalcRecBuf;
    }
    void* SavedFilterRecBuf = FFilterRecBuf;
    auto Restore = ScopeExit([&] { FFilterRecBuf = SavedFilterRecBuf; });
    FFilterRecBuf = Rec;
    Omit = (FFilterFunc && !FFilterFunc(Rec)) || (FFilterMDFunc && !FFilterMDFunc(Rec)) ||
           (Expression && !Eval(Expression)) || (FFilterRangeFunc && !FFilterRangeFunc(Rec));
  }
  Item->FilterResult = Omit ? fsOmitted : fsNotOmitted;
  return Omit;
}

void TMemData::SkipOmittedForward() {
  while (CurrentItem && OmitRecord(CurrentItem))
    CurrentItem = CurrentItem->Next;
}

void TMemData::SkipOmittedBackward() {
  while (CurrentItem && OmitRecord(CurrentItem))
    CurrentItem = CurrentItem->Prev;
}

// ---------------------------------------------------------------------------
// Navigation

void TMemData::SetToBegin() {
  CurrentItem = nullptr;
  FBOF = true;
  if (FirstItem)
    FEOF = false;
}

void TMemData::SetToEnd() {
  CurrentItem = nullptr;
  FEOF = true;
  if (FirstItem)
    FBOF = false;
}

void TMemData::PrefetchBlocks(PBlockHeader Block, bool Backward, bool Continued) const {
  // The block entered and three after it: a scan that reads one field of
  // each record (a locate) finishes a block in less time than memory takes
  // to deliver one asked for only two blocks ahead.
  constexpr int Ahead = 4;
  for (int N = 0; N < Ahead && Block; ++N, Block = Backward ? Block->Next : Block->Prev)
    if (!Continued || N == Ahead - 1)
      FBlockMan->Prefetch(Block);
}

void TMemData::GetNextRecord(void* RecBuf) {
  if (GetEOF())
    return;
  const PItemHeader From = CurrentItem;
  if (GetBOF()) {
    FBOF = false;
    CurrentItem = FirstItem;
  } else
    CurrentItem = CurrentItem ? CurrentItem->Next : FirstItem;
  if (CurrentItem && (!From || CurrentItem->Block != From->Block))
    PrefetchBlocks(CurrentItem->Block, /*Backward=*/false, /*Continued=*/From != nullptr);
  SkipOmittedForward();
  if (!CurrentItem)
    FEOF = true;
  else if (RecBuf)
    // The item is visible and current: GetRecord's checks would only
    // repeat what the step has just settled.
    FBlockMan->GetRecord(CurrentItem, RecBuf);
}

void TMemData::GetPriorRecord(void* RecBuf) {
  if (GetBOF())
    return;
  if (GetEOF()) {
    FEOF = false;
    CurrentItem = LastItem;
  } else
    CurrentItem = CurrentItem ? CurrentItem->Prev : LastItem;
  SkipOmittedBackward();
  if (!CurrentItem)
    FBOF = true;
  else if (RecBuf)
    GetRecord(RecBuf);
}

void TMemData::GetRecord(void* RecBuf) {
  if (GetEOF() || GetBOF())
    return;
  if (!CurrentItem || OmitRecord(CurrentItem))
    GetNextRecord(RecBuf);
  else
    FBlockMan->GetRecord(CurrentItem, RecBuf);
}

// ---------------------------------------------------------------------------
// Record numbers

void TMemData::UpdateOrders(PItemHeader Item, int Mode) {
  FRecordNoCache.clear();
  if (Mode != 2 && !Item)
    return;
  if (Mode == 2 && !FirstItem)
    return;
  bool Forward = true;
  if (Mode == 2)
    Item = FirstItem;
  else {
    PItemHeader Ref = Item->Next ? Item->Next : Item->Prev;
    if (!Ref) {
      Item->Order = OmitRecord(Item) ? 0 : 1;
      FRecordNoOffset = 0;
      return;
    }
    // The shorter side of the list is renumbered.
    Forward = Ref->Order > (FRecordCount + FRecordNoOffset) / 2;
  }
  if (Forward) {
    PItemHeader Before = Item->Prev;
    while (Before && OmitRecord(Before))
      Before = Before->Prev;
    int32_t No = 1;
    if (Before)
      No = Before->Order + 1;
    else
      FRecordNoOffset = 0;
    int Visible = 0;
    for (PItemHeader I = Item; I; I = I->Next) {
      if (OmitRecord(I))
        I->Order = 0;
      else {
        I->Order = No++;
        ++Visible;
      }
    }
    if (Mode == 2)
      FRecordCount = Visible;
  } else {
    PItemHeader After = Item->Next;
    while (After && OmitRecord(After))
      After = After->Next;
    int32_t No;
    if (After) {
      No = After->Order - 1;
      if (Mode == 1)
        --FRecordNoOffset;
      else if (!OmitRecord(Item))
        ++FRecordNoOffset;
    } else {
      No = FRecordCount;
      FRecordNoOffset = 0;
    }
    for (PItemHeader I = Item; I; I = I->Prev)
      I->Order = OmitRecord(I) ? 0 : No--;
  }
}

void TMemData::InitFetchedItems(PItemHeader Item, bool NoCount, bool FetchBack) {
  if (!Item)
    return;
  if (FetchBack) {
    int32_t No = Item->Order;
    for (PItemHeader I = Item; I; I = I->Prev)
      if (!OmitRecord(I))
        I->Order = No--;
    return;
  }
  PItemHeader Before = Item->Prev;
  while (Before && OmitRecord(Before))
    Before = Before->Prev;
  int32_t No = Before ? Before->Order + 1 : 1;
  for (PItemHeader I = Item; I; I = I->Next)
    if (!OmitRecord(I)) {
      I->Order = No++;
      if (!NoCount)
        ++FRecordCount;
    }
}

void TMemData::PrepareRecNoCache(int& Count) {
  if (FRecordNoCache.empty()) {
    const size_t Limit = static_cast<size_t>(std::max(GetRecordCount(), 0));
    for (PItemHeader I = FirstItem; I && FRecordNoCache.size() < Limit; I = I->Next)
      if (I->FilterResult == fsNotOmitted)
        FRecordNoCache.push_back(I);
  }
  Count = static_cast<int>(FRecordNoCache.size());
}

void TMemData::SetRecordNo(int Value) {
  if (!FirstItem || Value < 1)
    return;
  if (!FRecordNoCache.empty()) {
    if (static_cast<size_t>(Value) <= FRecordNoCache.size())
      SetToItem(FRecordNoCache[static_cast<size_t>(Value) - 1]);
    else
      CurrentItem = nullptr;
    return;
  }
  PItemHeader Current = CurrentItem ? CurrentItem : FirstItem;
  PItemHeader LastVisible = LastItem;
  while (LastVisible && OmitRecord(LastVisible))
    LastVisible = LastVisible->Prev;
  if (!LastVisible)
    return;
  auto Distance = [&](PItemHeader I) { return std::abs(ItemRecNo(I) - Value); };
  PItemHeader Start;
  bool Forward;
  if (Value < Distance(LastVisible) && Value < Distance(Current)) {
    Start = FirstItem;
    Forward = true;
  } else {
    Start = Distance(LastVisible) < Distance(Current) ? LastVisible : Current;
    Forward = ItemRecNo(Start) < Value;
  }
  for (PItemHeader I = Start; I;) {
    if (!OmitRecord(I) && ItemRecNo(I) == Value) {
      SetToItem(I);
      return;
    }
    if (!Forward)
      I = I->Prev;
    else if (I->Next || !Fetch(false))
      I = I->Next;
    // A fetch linked more items after I: the loop looks at I->Next next.
    else
      I = I->Next;
  }
}

// ---------------------------------------------------------------------------
// Bookmarks

void TMemData::SetToBookmark(const TRecBookmark* Bookmark) {
  if (Bookmark && Bookmark->RefreshIteration == FRefreshIteration && Bookmark->Item &&
      SetToItem(Bookmark->Item))
    return;
  TData::SetToBookmark(Bookmark);
}

bool TMemData::BookmarkValid(const TRecBookmark* Bookmark) {
  if (!Bookmark)
    return false;
  const bool SameGeneration = Bookmark->RefreshIteration == FRefreshIteration && Bookmark->Item;
  bool Valid = (Bookmark->Order != -1 && Bookmark->Order <= FRecordCount) ||
               (SameGeneration && Bookmark->Item->Flag == ItemFlagUsed &&
                Bookmark->Item->Order != -1 && Bookmark->Item->Order <= FRecordCount);
  if (Valid && IsFiltered() && SameGeneration)
    Valid = Bookmark->Item->Flag == ItemFlagUsed && !OmitRecord(Bookmark->Item);
  return Valid;
}

int TMemData::CompareBookmarks(const TRecBookmark* Bookmark1, const TRecBookmark* Bookmark2) {
  if (Bookmark1 && Bookmark2 && Bookmark1->RefreshIteration == Bookmark2->RefreshIteration &&
      Bookmark1->RefreshIteration == FRefreshIteration) {
    if (Bookmark1->Item == Bookmark2->Item)
      return 0;
    PItemHeader I1 = Bookmark1->Item;
    PItemHeader I2 = Bookmark2->Item;
    if (I1 && I2 && I1->Flag == ItemFlagUsed && I2->Flag == ItemFlagUsed) {
      const int N1 = ItemRecNo(I1);
      const int N2 = ItemRecNo(I2);
      return N1 < N2 ? -1 : (N1 > N2 ? 1 : 0);
    }
  }
  return TData::CompareBookmarks(Bookmark1, Bookmark2);
}

// ---------------------------------------------------------------------------
// Editing

void TMemData::PutRecord(void* RecBuf) {
  CheckCurrentItem(__LINE__);
  FRecordNoCache.clear();
  CurrentItem->FilterResult = fsNotChecked;
  FBlockMan->PutRecord(CurrentItem, RecBuf);
}

void TMemData::InsertItem() {
  if (GetEOF()) {
    AppendItem();
    return;
  }
  if (GetBOF())
    CurrentItem = FirstItem;
  PItemHeader Item;
  FBlockMan->AllocItem(Item);
  InitItem(Item);
  if (!CurrentItem) {
    Item->Prev = nullptr;
    Item->Next = nullptr;
    FirstItem = LastItem = Item;
  } else {
    Item->Next = CurrentItem;
    Item->Prev = CurrentItem->Prev;
    if (CurrentItem->Prev)
      CurrentItem->Prev->Next = Item;
    else
      FirstItem = Item;
    CurrentItem->Prev = Item;
  }
  CurrentItem = Item;
}

void TMemData::AppendItem() {
  PItemHeader Item;
  FBlockMan->AllocItem(Item);
  InitItem(Item);
  Item->Next = nullptr;
  Item->Prev = LastItem;
  if (LastItem) {
    Item->Order = LastItem->Order + 1;
    LastItem->Next = Item;
  } else {
    Item->Order = 1;
    FirstItem = Item;
  }
  LastItem = Item;
  CurrentItem = Item;
}

void TMemData::AddRecord(void* RecBuf) {
  // With a sort order the new row moves from the insertion point to its
  // place: the direction is that of the new record against the one it was
  // inserted before.
  int Direction = 0;
  if (!FIndexFields.empty()) {
    PItemHeader Before = GetEOF() ? nullptr : (GetBOF() ? FirstItem : CurrentItem);
    Direction = Before ? CompareRecords(RecBuf, TBlockManager::GetRecordPtr(Before)) : -1;
  }
  InsertItem();
  FBOF = false;
  FEOF = false;
  PutRecord(RecBuf);
  if (FHasBlobFields)
    for (int I = 0; I < FFields->Count(); ++I) {
      TFieldDesc* Desc = FFields->Items(I);
      if (Desc && Desc->IsBlob() && !Desc->HasParent() && Desc->FieldDescKind() != fdkCalculated)
        if (auto* Blob = dynamic_cast<TBlob*>(
                GetObjectFromBuf(static_cast<uint8_t*>(RecBuf) + Desc->Offset())))
          Blob->Commit();
    }
  if (FCachedUpdates && !FLocalUpdate) {
    CurrentItem->Status = isAppended;
    CurrentItem->UpdateResult = urNone;
  }
  if (!OmitRecord(CurrentItem))
    ++FRecordCount;
  if (ReorderCurrentItem(Direction))
    UpdateOrders(nullptr, 2);
  else
    UpdateOrders(CurrentItem, 0);
}

void TMemData::InsertRecord(void* RecBuf) {
  if (!FCachedUpdates)
    DoOnAppend();
  AddRecord(RecBuf);
  if (FCachedUpdates && !FLocalUpdate)
    AddCacheItem(CurrentItem);
}

void TMemData::AppendRecord(void* RecBuf) {
  SetToEnd();
  InsertRecord(RecBuf);
}

void TMemData::UpdateRecord(void* RecBuf) {
  CheckCurrentItem(__LINE__);
  if (!FCachedUpdates)
    DoOnUpdate();
  FFilterUseRollBack = false;
  const int Direction =
      FIndexFields.empty() ? 0 : CompareRecords(RecBuf, TBlockManager::GetRecordPtr(CurrentItem));
  if (FCachedUpdates && !FLocalUpdate)
    CacheUpdate(CurrentItem);
  const bool WasVisible = !OmitRecord(CurrentItem);
  PutRecord(RecBuf);
  if (WasVisible && OmitRecord(CurrentItem))
    --FRecordCount;
  if (ReorderCurrentItem(Direction))
    UpdateOrders(nullptr, 2);
}

void TMemData::PostRecord(void* RecBuf) {
  TFilterFunc Saved = std::move(FFilterFunc);
  FFilterFunc = nullptr;
  {
    auto Restore = ScopeExit([&] { FFilterFunc = std::move(Saved); });
    TData::PostRecord(RecBuf);
  }
  if (FFilterFunc && CurrentItem) {
    CurrentItem->FilterResult = fsNotChecked;
    if (OmitRecord(CurrentItem))
      --FRecordCount;
  }
}

void TMemData::DeleteRecord() {
  CheckCurrentItem(__LINE__);
  if (CurrentItem && CurrentItem == LastItem)
    Fetch(false);
  if (!FCachedUpdates) {
    CheckFetched(TBlockManager::GetRecordPtr(CurrentItem), nullptr);
    DoOnDelete();
  }
  if (FCachedUpdates && !FLocalUpdate)
    CacheDelete();
  else
    RemoveRecord();
}

void TMemData::RemoveRecord() {
  CheckCurrentItem(__LINE__);
  const bool Visible = !OmitRecord(CurrentItem);
  DeleteItem(CurrentItem);
  if (Visible)
    --FRecordCount;
  UpdateOrders(CurrentItem, 1);
}

void TMemData::RefreshRecord(void* RecBuf) {
  CheckCurrentItem(__LINE__);
  CurrentItem->Status = isUnmodified;
  CurrentItem->UpdateResult = urNone;
  PutRecord(RecBuf);
}

void TMemData::DeleteItem(PItemHeader Item) {
  if (!Item)
    return;
  if (Item == FirstItem && Item == LastItem) {
    FirstItem = LastItem = nullptr;
    FBOF = true;
    FEOF = true;
  } else {
    if (Item == FirstItem)
      FirstItem = Item->Next;
    if (Item == LastItem)
      LastItem = Item->Prev;
  }
  if (Item->Prev)
    Item->Prev->Next = Item->Next;
  if (Item->Next)
    Item->Next->Prev = Item->Prev;
  if (Item == CurrentItem)
    CurrentItem = Item->Next ? Item->Next : Item->Prev;
  FRecordNoCache.clear();
  if (Item->Status != isUnmodified)
    RemoveCacheItem(Item);
  if (Item->Rollback)
    FreeUnlinkedItem(Item->Rollback);
  FreeUnlinkedItem(Item);
}

void TMemData::UpdateCachedBuffer(PItemHeader FItem, PItemHeader LItem) {
  if (!FOnGetCachedBuffer || FCalcRecordSize > 0)
    return;
  for (PItemHeader I = FItem ? FItem : FirstItem; I; I = I->Next) {
    FOnGetCachedBuffer(TBlockManager::GetRecordPtr(I), nullptr);
    if (I == LItem)
      break;
  }
}

} // namespace renovo
