// core/MemDSCache.cpp - the memory data set's cached updates: the mode, the
// kinds of records shown, each record's update status and result, and the
// record set's apply, commit, cancel, restore and revert wrapped with the
// buffer handling and the resynchronisation of the window.
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "core/MemDSPrivate.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

namespace renovo {

void TMemDataSet::CheckCachedUpdates() const {
  if (!FCachedUpdates)
    DatabaseError(LoadResString(SNotCachedUpdates), this);
}

// Switching the mode off drops the record set's pending changes.
void TMemDataSet::SetCachedUpdates(bool Value) {
  if (Value == FCachedUpdates)
    return;
  CheckInactive();
  FCachedUpdates = Value;
  FUpdateRecordTypes = TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified};
  if (FData)
    FData->SetCachedUpdates(Value);
}

TUpdateRecordTypes TMemDataSet::UpdateRecordTypes() const {
  CheckCachedUpdates();
  return FUpdateRecordTypes;
}

void TMemDataSet::SetUpdateRecordTypes(TUpdateRecordTypes Value) {
  CheckCachedUpdates();
  if (Active()) {
    UpdateCursorPos();
    if (State() == dsEdit || State() == dsInsert) {
      UpdateRecord();
      if (Modified())
        Post();
      else
        Cancel();
    } else if (State() == dsSetKey) {
      Post();
    }
  }
  FUpdateRecordTypes = Value;
  if (FData)
    FData->SetFilterItemTypes(UpdateRecordTypesToItemTypes(Value));
  if (Active())
    Resync(TResyncMode());
}

// The record set's status byte of the record the framework shows.
TUpdateStatus TMemDataSet::UpdateStatus() {
  if (!FCachedUpdates || IsEmpty())
    return usUnmodified;
  TRecordBuffer Buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (!Buffer)
    return usUnmodified;
  switch (static_cast<TItemStatus>(Buffer[FRecInfoOfs + RecInfoStatus])) {
  case isUpdated:
    return usModified;
  case isAppended:
    return usInserted;
  case isDeleted:
    return usDeleted;
  default:
    return usUnmodified;
  }
}

TUpdateRecAction TMemDataSet::GetDataUpdateResult() {
  CheckData(__LINE__);
  return FData->GetUpdateResult();
}

// A change still waiting in the cache (never applied, or held in a batch
// that was not decided) was not written: it reads as skipped, never as
// applied. A record without a change has nothing to apply.
TUpdateAction TMemDataSet::UpdateResult() {
  CheckData(__LINE__);
  UpdateCursorPos();
  const TUpdateRecAction Result = FData->GetUpdateResult();
  switch (Result) {
  case urNone:
    return FCachedUpdates && !IsEmpty() && FData->GetUpdateStatus() != isUnmodified ? uaSkip
                                                                                    : uaApplied;
  case urSuspended:
    return uaSkip;
  default:
    return static_cast<TUpdateAction>(Result);
  }
}

void TMemDataSet::ApplyUpdates() {
  ApplyUpdates(TUpdateRecKinds{ukUpdate, ukInsert, ukDelete});
}

// The record set fills the two buffers with the new and the old values of
// each change while the update handler runs; field reads go to them then.
void TMemDataSet::ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds) {
  CheckActive();
  CheckData(__LINE__);
  ReleaseBufferRefs();
  if (State() != dsBrowse)
    Post();
  CheckCachedUpdates();
  UpdateCursorPos();
  FNewCacheRecBuf = NewRecordBuffer();
  FOldCacheRecBuf = NewRecordBuffer();
  auto Resynced = ScopeFinally([this] { Resync(TResyncMode()); });
  auto Dispose = ScopeExit([this] {
    FData->SetCacheRecBuf(nullptr, nullptr);
    DisposeRecordBuffer(FNewCacheRecBuf);
    DisposeRecordBuffer(FOldCacheRecBuf);
  });
  FData->SetCacheRecBuf(FNewCacheRecBuf, FOldCacheRecBuf);
  FData->ApplyUpdates(UpdateRecKinds);
}

void TMemDataSet::CommitUpdates() {
  CheckActive();
  CheckData(__LINE__);
  CheckCachedUpdates();
  ReleaseBufferRefs();
  UpdateCursorPos();
  FNewCacheRecBuf = NewRecordBuffer();
  FOldCacheRecBuf = NewRecordBuffer();
  {
    auto Dispose = ScopeExit([this] {
      FData->SetCacheRecBuf(nullptr, nullptr);
      DisposeRecordBuffer(FNewCacheRecBuf);
      DisposeRecordBuffer(FOldCacheRecBuf);
    });
    FData->SetCacheRecBuf(FNewCacheRecBuf, FOldCacheRecBuf);
    FData->CommitUpdates();
  }
  Resync(TResyncMode());
}

// Cancel and restore drop a pending edit first; the record set then puts
// back the values of its cache.
void TMemDataSet::ResetCache(void (TData::*Operation)()) {
  CheckActive();
  CheckData(__LINE__);
  ReleaseBufferRefs();
  Cancel();
  CheckCachedUpdates();
  UpdateCursorPos();
  (FData.get()->*Operation)();
  Resync(TResyncMode());
}

void TMemDataSet::CancelUpdates() {
  ResetCache(&TData::CancelUpdates);
}

void TMemDataSet::RestoreUpdates() {
  ResetCache(&TData::RestoreUpdates);
}

void TMemDataSet::RevertRecord() {
  CheckActive();
  CheckData(__LINE__);
  if (!IsEmpty())
    ReleaseBufferRef(ActiveBuffer(), false);
  if (State() == dsEdit || State() == dsInsert)
    Cancel();
  else if (State() == dsSetKey)
    Post();
  CheckCachedUpdates();
  UpdateCursorPos();
  FData->RevertRecord();
  Resync(TResyncMode());
}

} // namespace renovo
