// core/MemCache.cpp - cached updates of the in-memory record list: the
// entries of pending changes with the before-images of updated rows, the
// apply walk with its suspended runs and retries, commit, cancel, revert and
// the restore after a server rollback.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <cstring>

namespace renovo {

// ---------------------------------------------------------------------------
// Entries

void TMemData::AddCacheItem(PItemHeader Item) {
  FCache.push_back(TCacheItem{Item, nullptr});
  FCacheIndex[Item] = std::prev(FCache.end());
}

void TMemData::FreeCacheItem(TCacheItem& Entry) {
  if (Entry.Restore) {
    FreeUnlinkedItem(Entry.Restore);
    Entry.Restore = nullptr;
  }
}

void TMemData::RemoveCacheItem(PItemHeader Item) {
  auto Found = FCacheIndex.find(Item);
  if (Found == FCacheIndex.end())
    return;
  auto Entry = Found->second;
  FCacheIndex.erase(Found);
  FreeCacheItem(*Entry);
  FCache.erase(Entry);
  ++FCacheRemovals;
}

bool TMemData::CacheEntryLinked(PItemHeader Item, const TCacheItem* Entry) const {
  auto Found = FCacheIndex.find(Item);
  return Found != FCacheIndex.end() && &*Found->second == Entry;
}

PItemHeader TMemData::CopyToNewItem(PItemHeader Source) {
  PItemHeader Copy;
  FBlockMan->AllocItem(Copy);
  InitItem(Copy);
  Copy->Prev = nullptr;
  Copy->Next = nullptr;
  FBlockMan->CopyRecord(Source, Copy);
  AddRefComplexFields(TBlockManager::GetRecordPtr(Copy), /*CreateBlob=*/false);
  return Copy;
}

// ---------------------------------------------------------------------------
// Recording changes

void TMemData::CacheUpdate(PItemHeader Item) {
  const bool AppendedPending = Item->Status == isAppended && Item->UpdateResult != urApplied;
  if (!AppendedPending) {
    if (!Item->Rollback)
      Item->Rollback = CopyToNewItem(Item);
    // A blob edited in place holds its old contents as its rollback copy;
    // the before-image takes that copy as a blob of its own, so that later
    // edits of the live blob (this one or the next) never reach it.
    if (FHasBlobFields) {
      void* Old = TBlockManager::GetRecordPtr(Item->Rollback);
      void* Live = TBlockManager::GetRecordPtr(Item);
      for (int I = 0; I < FFields->Count(); ++I) {
        TFieldDesc* Desc = FFields->Items(I);
        if (!Desc->IsBlob() || Desc->HasParent() || Desc->FieldDescKind() == fdkCalculated)
          continue;
        auto* Blob =
            dynamic_cast<TBlob*>(GetObjectFromBuf(static_cast<uint8_t*>(Live) + Desc->Offset()));
        if (!Blob || !Blob->CanRollback() ||
            GetObjectFromBuf(static_cast<uint8_t*>(Old) + Desc->Offset()) != Blob)
          continue;
        TBlob* Copy = Blob->Clone(/*FromRollback=*/true);
        SetBlob(Desc, Old, Copy);
        Blob->Commit();
        Blob->Free(); // the before-image's reference to the live blob
      }
    }
  }
  if (Item->Status == isUnmodified)
    AddCacheItem(Item);
  if (!AppendedPending)
    Item->Status = isUpdated;
  Item->UpdateResult = urNone;
}

void TMemData::CacheDelete() {
  PItemHeader Item = CurrentItem;
  if (Item->Status == isDeleted)
    return;
  const bool WasVisible = !OmitRecord(Item);
  bool Removed = false;
  bool Moved = false;
  switch (Item->Status) {
  case isUnmodified:
    AddCacheItem(Item);
    Item->Status = isDeleted;
    break;
  case isAppended:
    if (Item->UpdateResult != urApplied) {
      DeleteItem(Item); // the entry goes with it
      Removed = true;
      break;
    }
    [[fallthrough]];
  default: {
    // The row stays in the list, hidden, to be deleted on the server; the
    // cursor keeps its place among the rows around it.
    PItemHeader Successor = Item->Next;
    PItemHeader Predecessor = Item->Prev;
    if (Item->Rollback)
      Moved = RestoreRollbackItem(Item);
    Item->Status = isDeleted;
    Item->Order = 0;
    if (Successor)
      CurrentItem = Successor->Prev ? Successor->Prev : FirstItem;
    else if (Predecessor)
      CurrentItem = Predecessor->Next ? Predecessor->Next : LastItem;
    else
      CurrentItem = LastItem;
    break;
  }
  }
  if (!Removed) {
    Item->UpdateResult = urNone;
    Item->FilterResult = fsNotChecked;
  }
  if (CurrentItem)
    CurrentItem->FilterResult = fsNotChecked;
  if (WasVisible && (Removed || OmitRecord(Item)))
    --FRecordCount;
  if (Moved)
    UpdateOrders(nullptr, 2);
  else
    UpdateOrders(CurrentItem, 1);
}

// ---------------------------------------------------------------------------
// Undoing changes

bool TMemData::RestoreRollbackItem(PItemHeader Item) {
  PItemHeader Rollback = Item->Rollback;
  void* Old = TBlockManager::GetRecordPtr(Rollback);
  void* Live = TBlockManager::GetRecordPtr(Item);
  if (FHasBlobFields)
    for (int I = 0; I < FFields->Count(); ++I) {
      TFieldDesc* Desc = FFields->Items(I);
      if (!Desc->IsBlob() || Desc->HasParent() || Desc->FieldDescKind() == fdkCalculated)
        continue;
      auto* LiveBlob =
          dynamic_cast<TBlob*>(GetObjectFromBuf(static_cast<uint8_t*>(Live) + Desc->Offset()));
      auto* OldBlob =
          dynamic_cast<TBlob*>(GetObjectFromBuf(static_cast<uint8_t*>(Old) + Desc->Offset()));
      if (!LiveBlob || !OldBlob || LiveBlob == OldBlob)
        continue;
      // The row keeps its blob object, which takes the old contents.
      LiveBlob->AddRef();
      LiveBlob->SetData(OldBlob->GetData());
      SetBlob(Desc, Old, LiveBlob);
      OldBlob->Free();
    }
  const int Direction = FIndexFields.empty() ? 0 : CompareRecords(Old, Live);
  FreeComplexFields(Live, /*WithBlob=*/true);
  FBlockMan->CopyRecord(Rollback, Item);
  FBlockMan->FreeItem(Rollback);
  Item->Rollback = nullptr;
  return ReorderItem(Item, Direction);
}

void TMemData::RevertItem(PItemHeader Item) {
  const bool WasVisible = !OmitRecord(Item);
  switch (Item->Status) {
  case isAppended:
    DeleteItem(Item);
    if (WasVisible)
      --FRecordCount;
    break;
  case isUpdated:
    if (Item->Rollback)
      RestoreRollbackItem(Item);
    [[fallthrough]];
  default:
    Item->Status = isUnmodified;
    Item->UpdateResult = urNone;
    Item->FilterResult = fsNotChecked;
    if (WasVisible != !OmitRecord(Item))
      FRecordCount += WasVisible ? -1 : 1;
    break;
  }
  DoOnCacheChanged();
}

void TMemData::RevertRecord() {
  if (FCache.empty() || !CurrentItem)
    return;
  auto Found = FCacheIndex.find(CurrentItem);
  if (Found == FCacheIndex.end())
    return;
  PItemHeader Item = CurrentItem;
  TCacheItem Entry = *Found->second;
  FCache.erase(Found->second);
  FCacheIndex.erase(Found);
  ++FCacheRemovals;
  auto Free = ScopeExit([&] { FreeCacheItem(Entry); });
  RevertItem(Item);
  UpdateOrders(nullptr, 2);
}

void TMemData::CancelUpdates() {
  if (FCache.empty())
    return;
  DoOnCacheCanceled();
  while (!FCache.empty()) {
    TCacheItem Entry = FCache.front();
    FCache.pop_front();
    FCacheIndex.erase(Entry.Item);
    ++FCacheRemovals;
    auto Free = ScopeExit([&] { FreeCacheItem(Entry); });
    RevertItem(Entry.Item);
  }
  UpdateOrders(nullptr, 2);
}

// ---------------------------------------------------------------------------
// State

bool TMemData::GetUpdatesPending() const {
  for (const TCacheItem& Entry : FCache)
    if (Entry.Item->UpdateResult != urApplied)
      return true;
  return false;
}

bool TMemData::HasUpdatedOrDeletedRecords() {
  for (const TCacheItem& Entry : FCache)
    if ((Entry.Item->Status == isUpdated || Entry.Item->Status == isDeleted) &&
        Entry.Item->UpdateResult != urApplied)
      return true;
  return false;
}

TUpdateRecAction TMemData::GetUpdateResult() {
  return CurrentItem ? CurrentItem->UpdateResult : urNone;
}

void TMemData::SetCacheRecBuf(void* NewBuf, void* OldBuf) {
  FNewCacheRecBuf = NewBuf;
  FOldCacheRecBuf = OldBuf;
}

void TMemData::SetFilterItemTypes(const TItemTypes& Value) {
  if (Value == FFilterItemTypes)
    return;
  TData::SetFilterItemTypes(Value);
  if (FActive)
    FilterUpdated();
}

void TMemData::GetOldRecord(void* RecBuf) {
  if (GetEOF() || GetBOF() || !CurrentItem)
    return;
  if (OmitRecord(CurrentItem)) {
    GetNextRecord(RecBuf);
    if (!CurrentItem)
      return;
  }
  FBlockMan->GetRecord(CurrentItem->Rollback ? CurrentItem->Rollback : CurrentItem, RecBuf);
}

// ---------------------------------------------------------------------------
// Applying

void TMemData::RefreshBeforeImage(TCacheItem& Entry) {
  PItemHeader Item = Entry.Item;
  if (Item->Status != isUpdated || !Item->Rollback)
    return;
  if (!Entry.Restore)
    Entry.Restore = CopyToNewItem(Item->Rollback);
  void* Old = TBlockManager::GetRecordPtr(Item->Rollback);
  FreeComplexFields(Old, /*WithBlob=*/true);
  FBlockMan->CopyRecord(Item, Item->Rollback);
  AddRefComplexFields(Old, /*CreateBlob=*/false);
}

void TMemData::ApplyEntry(TCacheItem& Entry, const TUpdateRecKinds& Kinds, TUpdateRecAction& Action,
                          bool LastItem, bool& Moved) {
  PItemHeader Item = Entry.Item;
  const size_t Size = static_cast<size_t>(FRecordSize);
  void* Rec = TBlockManager::GetRecordPtr(Item);
  TUpdateRecKind Kind;
  switch (Item->Status) {
  case isUpdated:
    Kind = ukUpdate;
    break;
  case isAppended:
    Kind = ukInsert;
    break;
  case isDeleted:
    Kind = ukDelete;
    break;
  default:
    AssertionFailed(nullptr, __FILE__, __LINE__);
  }
  if (!Kinds.Contains(Kind))
    return; // not asked for: the action stays urFail
  // The owner gets the new record and the old one: the before-image of an
  // update, the row itself otherwise.
  std::memcpy(FNewCacheRecBuf, Rec, Size);
  std::memcpy(FOldCacheRecBuf, TBlockManager::GetRecordPtr(Item->Rollback ? Item->Rollback : Item),
              Size);
  const uint32_t Removals = FCacheRemovals;
  const uint32_t Frees = FDataFrees;
  ApplyRecord(Kind, Action, LastItem);
  // A handler that closed the data set took the item with it.
  if (Frees != FDataFrees)
    return;
  // A handler that reverted the row leaves it as it made it.
  if (Removals != FCacheRemovals && !CacheEntryLinked(Item, &Entry))
    return;
  // Values the server gave back are kept (not after a skipped update).
  if (Kind == ukInsert || (Kind == ukUpdate && Action != urSkip)) {
    const int Direction = FIndexFields.empty() ? 0 : CompareRecords(FNewCacheRecBuf, Rec);
    FBlockMan->PutRecord(Item, FNewCacheRecBuf);
    if (Direction != 0 && ReorderItem(Item, Direction))
      Moved = true;
  }
}

void TMemData::ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds) {
  if (!FCachedUpdates)
    return;
  const PItemHeader Remembered = CurrentItem;
  const bool RememberedBOF = FBOF;
  const bool RememberedEOF = FEOF;
  // A lost connection may close the data set under the walk: from then on
  // no item, entry or remembered position exists any more.
  const uint32_t Frees = FDataFrees;
  auto Freed = [&] { return Frees != FDataFrees; };
  if (!FNewCacheRecBuf || !FOldCacheRecBuf) {
    FOwnCacheRecBufs.assign(2 * static_cast<size_t>(FRecordSize), 0);
    FNewCacheRecBuf = FOwnCacheRecBufs.data();
    FOldCacheRecBuf = FOwnCacheRecBufs.data() + FRecordSize;
  }
  SetInCacheProcessing(true);
  bool Moved = false;
  bool Normal = false;
  using TIter = std::list<TCacheItem>::iterator;
  TIter E = FCache.begin();
  TIter RunStart = FCache.end(); // the open run of suspended entries
  PItemHeader RunStartItem = nullptr;
  const TCacheItem* RunStartPtr = nullptr;
  bool RunOpen = false;
  bool Reached = false; // E is valid after the step
  auto EndWalk = [&] {
    SetInCacheProcessing(false);
    if (!FOwnCacheRecBufs.empty()) {
      FNewCacheRecBuf = nullptr;
      FOldCacheRecBuf = nullptr;
      FOwnCacheRecBufs.clear();
    }
    if (Freed())
      return;
    PItemHeader Target = Remembered;
    if (!Normal && Reached && E != FCache.end())
      Target = E->Item;
    if (!Target) {
      CurrentItem = nullptr;
      FBOF = RememberedBOF;
      FEOF = RememberedEOF;
    } else if (Target->Flag == ItemFlagUsed) {
      SetToItem(Target);
    }
  };
  auto Finish = ScopeExit(EndWalk);
  while (E != FCache.end()) {
    if (E->Item->UpdateResult == urApplied) {
      ++E;
      continue;
    }
    TIter N = std::next(E);
    // What the handler may take out of the cache is told apart by these
    // (never read through once the entries may be gone).
    const TCacheItem* EntryPtr = &*E;
    const PItemHeader EntryItem = E->Item;
    const TCacheItem* NextPtr = N == FCache.end() ? nullptr : &*N;
    const PItemHeader NextItem = NextPtr ? N->Item : nullptr;
    const uint32_t Removals = FCacheRemovals;
    SetToItem(E->Item);
    TUpdateRecAction Action = urFail;
    Reached = false;
    // The action is recorded and the walk steps on whether or not the
    // handler raised; an error then leaves the cursor where the walk is.
    auto Step = ScopeFinally([&] {
      if (Freed()) {
        E = FCache.end();
        return;
      }
      const bool Changed = Removals != FCacheRemovals;
      if (Changed && !CacheEntryLinked(EntryItem, EntryPtr)) {
        // The handler took the entry out of the cache: go on after it.
        E = NextPtr && CacheEntryLinked(NextItem, NextPtr) ? FCacheIndex.find(NextItem)->second
                                                           : FCache.end();
        Reached = true;
        return;
      }
      if (RunOpen && !CacheEntryLinked(RunStartItem, RunStartPtr)) {
        // The handler dropped the run's start: what is left of the run.
        RunStart = E;
        RunStartItem = EntryItem;
        RunStartPtr = EntryPtr;
      }
      if (Action != urSuspended) {
        // The run's batch is decided with this entry's action; entries the
        // walk stepped over as applied keep that.
        if (RunOpen)
          for (TIter I = RunStart; I != E; ++I) {
            if (I->Item->UpdateResult != urSuspended)
              continue;
            I->Item->UpdateResult = Action;
            if (Action == urApplied)
              RefreshBeforeImage(*I);
          }
        E->Item->UpdateResult = Action;
        if (Action == urApplied)
          RefreshBeforeImage(*E);
      } else {
        E->Item->UpdateResult = urSuspended;
      }
      if (Action == urRetry) {
        if (RunOpen)
          E = RunStart;
        RunOpen = false;
      } else {
        if (Action == urSuspended) {
          if (!RunOpen) {
            RunStart = E;
            RunStartItem = E->Item;
            RunStartPtr = &*E;
            RunOpen = true;
          }
        } else {
          RunOpen = false;
        }
        E = Changed && NextPtr && !CacheEntryLinked(NextItem, NextPtr) ? std::next(E) : N;
      }
      Reached = true;
    });
    ApplyEntry(*E, UpdateRecKinds, Action, N == FCache.end(), Moved);
  }
  DoAfterApplyUpdates();
  Normal = true;
  Finish.Release();
  EndWalk();
  if (Moved && !Freed())
    UpdateOrders(nullptr, 2);
  DoOnCacheApplied();
}

void TMemData::CommitUpdates() {
  if (GetUpdatesPending())
    ApplyUpdates(TUpdateRecKinds{ukUpdate, ukInsert, ukDelete});
  SetInCacheProcessing(true);
  auto Done = ScopeExit([&] { SetInCacheProcessing(false); });
  bool Changed = false;
  for (auto E = FCache.begin(); E != FCache.end();) {
    PItemHeader Item = E->Item;
    if (Item->UpdateResult != urApplied) {
      ++E;
      continue;
    }
    TCacheItem Entry = *E;
    E = FCache.erase(E);
    FCacheIndex.erase(Item);
    ++FCacheRemovals;
    FreeCacheItem(Entry);
    if (Item->Rollback) {
      FreeUnlinkedItem(Item->Rollback);
      Item->Rollback = nullptr;
    }
    if (Item->Status == isDeleted) {
      if (!OmitRecord(Item))
        --FRecordCount;
      DeleteItem(Item);
    } else {
      Item->Status = isUnmodified;
      Item->UpdateResult = urNone;
      Item->FilterResult = fsNotChecked;
    }
    Changed = true;
  }
  if (Changed)
    UpdateOrders(nullptr, 2);
}

void TMemData::RestoreUpdates() {
  if (!FCachedUpdates)
    return;
  for (TCacheItem& Entry : FCache) {
    PItemHeader Item = Entry.Item;
    if (Entry.Restore) {
      if (Item->Rollback) {
        FreeComplexFields(TBlockManager::GetRecordPtr(Item->Rollback), /*WithBlob=*/true);
        FBlockMan->CopyRecord(Entry.Restore, Item->Rollback);
        FBlockMan->FreeItem(Entry.Restore);
        Entry.Restore = nullptr;
      } else {
        FreeCacheItem(Entry);
      }
    }
    Item->UpdateResult = urNone;
  }
}

} // namespace renovo
