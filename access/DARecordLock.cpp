// access/DARecordLock.cpp - TDADataSetUpdater's record locks and refresh:
// the transaction or savepoint that guards a lock, pessimistic and
// optimistic locks around edit, post, delete and cancel, the lock across
// cached updates, and the refresh of one record or of the changed rows.
//
// Lock transaction states (FLockTrStarted):
//   ltsNone --BeginLockTransaction, transaction inactive--> ltsOnLock
//     (ltsOnLockCachedUpdates for the cached-updates lock)
//   ltsNone --BeginLockTransaction, transaction active--> savepoint set;
//     ltsBeforeLockCachedUpdates for the cached-updates lock
//   any --EndLockTransaction--> rollback (to the savepoint) -> ltsNone
//   ltsOnLock --UnlockRecord after a successful post--> commit -> ltsNone
// A lock never ends a transaction it did not start: without savepoints,
// on a connection with one transaction, a caller's transaction stays open
// and its work is kept.
#include "access/DAConsts.h"
#include "access/DADataSetUpdater.h"
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"

namespace renovo {

// Read by the update engine, set by nothing in the library.
static const bool NoLocksInCachedUpdates = false;

// Runs Step, swallowing its error: releasing a lock must not hide the
// error that made it necessary.
template <typename F>
static void Quietly(F Step) {
  try {
    Step();
  } catch (const Exception&) {
  }
}

// The fields of Source named like the record set's key descriptors, and
// their names joined by ";"; false when Source lacks one.
static bool KeyFieldsOf(TCRRecordSet* RS, TDataSet* Source, std::vector<TField*>& Fields,
                        String& Names) {
  TFieldDescArray Keys;
  RS->GetKeyFieldDescs(Keys);
  Fields.clear();
  Names.clear();
  for (TFieldDesc* Key : Keys) {
    TField* Field = Source->FindField(Key->Name());
    if (!Field)
      return false;
    Fields.push_back(Field);
    Names += (Names.empty() ? u"" : u";") + Key->Name();
  }
  return true;
}

// The current values of Fields as one key to locate.
static Variant KeyOf(const std::vector<TField*>& Fields) {
  std::vector<Variant> Values;
  for (TField* Field : Fields)
    Values.push_back(Field->Value());
  return Values.size() == 1 ? Values[0] : VarArrayOf(Values.data(), Values.size());
}

// ---------------------------------------------------------------------------
// Lock transactions

String TDADataSetUpdater::GetLockSavepointName(const String& Prefix) {
  constexpr size_t MaxLength = 30;
  String Name = FDADataSet->Name();
  String Result = Prefix + Name;
  if (!Name.empty() && Result.size() <= MaxLength)
    return Result;
  // Cut, or unnamed: a number of this data set keeps the name its own, so
  // that a rollback never reaches another data set's savepoint.
  if (FSavepointNumber == 0) {
    static int NextNumber = 0;
    FSavepointNumber = ++NextNumber;
  }
  const String Suffix = u"_" + IntToStr(FSavepointNumber);
  if (Result.size() + Suffix.size() > MaxLength)
    Result.resize(MaxLength - Suffix.size());
  return Result + Suffix;
}

void TDADataSetUpdater::BeginLockTransaction(const String& Name, bool CachedUpdates) {
  TDATransaction* Trans = FDADataSet->UsedUpdateTransaction();
  if (!Trans)
    DatabaseError(LoadResString(STransactionNotAssigned));
  if (!Trans->Active()) {
    Trans->StartTransaction();
    FLockTrStarted = CachedUpdates ? ltsOnLockCachedUpdates : ltsOnLock;
  } else {
    if (UseSavepoints())
      TDBAccessUtils::Savepoint(Trans, Name);
    if (!InCachedUpdates())
      FLockTrStarted = ltsNone;
    else if (CachedUpdates)
      FLockTrStarted = ltsBeforeLockCachedUpdates;
  }
  FFixedTransaction = Trans;
}

void TDADataSetUpdater::EndLockTransaction(const String& Name, bool CachedUpdates) {
  TDATransaction* Trans = FFixedTransaction;
  if (!Trans)
    return;
  Quietly([&] {
    if ((!CachedUpdates && FLockTrStarted == ltsOnLock) ||
        (CachedUpdates && FLockTrStarted == ltsOnLockCachedUpdates)) {
      Trans->Rollback();
      FLockTrStarted = ltsNone;
    } else if (!UseSavepoints()) {
      TCustomDAConnection* Conn = FDADataSet->UsedConnection();
      if (Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
        TDBAccessUtils::RollbackRetaining(Trans);
      // With one transaction per connection the transaction is the
      // caller's: rolling it back would take the caller's earlier work
      // with it. It ends with the caller.
      FLockTrStarted = ltsNone;
    } else {
      TDBAccessUtils::RollbackToSavepoint(Trans, Name);
      if (CachedUpdates && FLockTrStarted == ltsBeforeLockCachedUpdates)
        FLockTrStarted = ltsNone;
    }
  });
  if (!(InCachedUpdates() && FLockTrStarted != ltsNone))
    FFixedTransaction = nullptr;
}

// ---------------------------------------------------------------------------
// Locks

bool TDADataSetUpdater::PerformLock() {
  if (FDADataSet->Eof() && FDADataSet->Bof())
    return true;
  FDADataSet->UpdateCursorPos();
  BeginLockTransaction(GetLockSavepointName(u"LOCK_"), /*CachedUpdates=*/false);
  PerformSQL(String(), TStatementTypes{stLock});
  return true;
}

bool TDADataSetUpdater::PerformUnLock() {
  EndLockTransaction(GetLockSavepointName(u"LOCK_"), /*CachedUpdates=*/false);
  return true;
}

void TDADataSetUpdater::UnlockRecord(bool Success) {
  if (!Success && FDADataSet->LockMode() == lmOptimistic)
    PerformUnLock();
  if (FFixedTransaction && FDADataSet->AutoCommit() &&
      (FLockTrStarted == ltsOnLock || FLockTrStarted == ltsOnLockCachedUpdates)) {
    TCustomDAConnection* Conn = FDADataSet->UsedConnection();
    if (Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
      TDBAccessUtils::AutoCommitTransaction(FFixedTransaction,
                                            Conn->AutoCommit() && FDADataSet->AutoCommit());
    else
      FFixedTransaction->Commit();
    FFixedTransaction = nullptr;
    FLockTrStarted = ltsNone;
  }
}

bool TDADataSetUpdater::IsCachedRecordLockable() {
  return FDADataSet->GetDataUpdateResult() == urApplied ||
         FDADataSet->UpdateStatus() == usUnmodified;
}

void TDADataSetUpdater::PrepareEdit() {
  const bool Cached = InCachedUpdates();
  if (Cached && NoLocksInCachedUpdates)
    return;
  TStatementTypes Types;
  if (FDADataSet->RefreshOptions().Contains(roBeforeEdit)) {
    const bool UnappliedInsert =
        Cached && FDADataSet->UpdateStatus() == usInserted && !IsCachedRecordLockable();
    if (!UnappliedInsert) {
      if (NeedLockRefresh())
        Types.Include(stRefresh);
      else
        PerformRefreshRecord();
    }
  }
  if (FDADataSet->LockMode() == lmPessimistic && (!Cached || IsCachedRecordLockable()))
    Types.Include(stLock);
  if (Types.Empty())
    return;
  if (Types.Contains(stLock)) {
    if (Cached)
      BeginCachedLock();
    BeginLockTransaction(GetLockSavepointName(u"LOCK_"), /*CachedUpdates=*/false);
  }
  auto UndoLock = ScopeExit([&] {
    if (Types.Contains(stLock))
      ReleaseFailedLock(Cached);
  });
  PerformSQL(String(), Types);
  UndoLock.Release();
}

bool TDADataSetUpdater::NeedLockRefresh() {
  if (!IsLockRefreshSupported())
    return false;
  const String Lock = Trim(GetUpdateStatement(stLock));
  const bool LockTextOk =
      Lock.empty() || (Lock.size() >= 3 && AnsiSameText(StringView(Lock).substr(0, 3), u"FOR"));
  if (!LockTextOk)
    return false;
  if (!FDADataSet->RefreshOptions().Contains(roBeforeEdit))
    return true;
  TStrings* Refresh = FDADataSet->SQLRefresh();
  return (!Refresh || Refresh->Count() == 0) && !FDADataSet->Options()->FullRefresh();
}

void TDADataSetUpdater::PrepareDelete() {
  const bool Cached = InCachedUpdates();
  if (FDADataSet->LockMode() != lmPessimistic || (Cached && NoLocksInCachedUpdates))
    return;
  if (Cached && !IsCachedRecordLockable())
    return;
  LockRecord(Cached);
}

void TDADataSetUpdater::LockRecord(bool Cached) {
  auto UndoLock = ScopeExit([&] { ReleaseFailedLock(Cached); });
  if (Cached)
    BeginCachedLock();
  PerformLock();
  UndoLock.Release();
}

void TDADataSetUpdater::ReleaseFailedLock(bool Cached) {
  Quietly([&] { PerformUnLock(); });
  if (Cached)
    Quietly([&] { EndCachedLock(); });
}

void TDADataSetUpdater::FinishEdit() {
  const bool Cached = InCachedUpdates();
  if (FDADataSet->LockMode() != lmPessimistic || (Cached && NoLocksInCachedUpdates))
    return;
  if (FDADataSet->State() == dsInsert)
    return;
  if (Cached && !IsCachedRecordLockable())
    return;
  PerformUnLock();
  if (Cached)
    EndCachedLock();
}

bool TDADataSetUpdater::PerformUpdateDelete(TStatementType StatementType) {
  FDADataSet->BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeExit([this] { FDADataSet->EndConnection(); });
  const bool Cached = InCachedUpdates();
  const TLockMode Mode = FDADataSet->LockMode();
  if (Mode == lmOptimistic && (!Cached || IsCachedRecordLockable()))
    LockRecord(Cached);
  auto UndoLock = ScopeExit([&] {
    if (!Cached || Mode == lmOptimistic)
      ReleaseFailedLock(Cached);
  });
  const bool Result = PerformSQL(String(), TStatementTypes{StatementType});
  if (StatementType == stUpdate && Result && !BatchUpdate() &&
      FDADataSet->RefreshOptions().Contains(roAfterUpdate) &&
      (FDADataSet->Options()->FullRefresh() || !FDADataSet->DMLRefresh()))
    PerformRefreshInUpdate();
  UnlockRecord(Result);
  UndoLock.Release();
  return Result;
}

// ---------------------------------------------------------------------------
// Locks across cached updates

static bool CachedLocking(TCustomDADataSet* DataSet) {
  return DataSet->CachedUpdates() && !NoLocksInCachedUpdates &&
         DataSet->LockMode() == lmPessimistic;
}

static bool HoldsUpdatedOrDeleted(TCustomDADataSet* DataSet) {
  return DataSet->Data() && DataSet->Data()->HasUpdatedOrDeletedRecords();
}

void TDADataSetUpdater::BeginCachedLock() {
  if (CachedLocking(FDADataSet) && !HoldsUpdatedOrDeleted(FDADataSet))
    BeginLockTransaction(GetLockSavepointName(u"LOCK_CU_"), /*CachedUpdates=*/true);
}

void TDADataSetUpdater::ReleaseCachedLock() {
  if (CachedLocking(FDADataSet) && !HoldsUpdatedOrDeleted(FDADataSet)) {
    FFixedTransaction = nullptr;
    FLockTrStarted = ltsNone;
  }
}

void TDADataSetUpdater::EndCachedLock() {
  if (CachedLocking(FDADataSet) && !HoldsUpdatedOrDeleted(FDADataSet))
    EndLockTransaction(GetLockSavepointName(u"LOCK_CU_"), /*CachedUpdates=*/true);
}

void TDADataSetUpdater::CancelCachedLock() {
  if (CachedLocking(FDADataSet) && HoldsUpdatedOrDeleted(FDADataSet))
    EndLockTransaction(GetLockSavepointName(u"LOCK_CU_"), /*CachedUpdates=*/true);
}

bool TDADataSetUpdater::CacheChanged() {
  EndCachedLock();
  return true;
}

bool TDADataSetUpdater::CacheApplied() {
  ReleaseCachedLock();
  return true;
}

bool TDADataSetUpdater::CacheCanceled() {
  CancelCachedLock();
  return true;
}

// ---------------------------------------------------------------------------
// Refresh

bool TDADataSetUpdater::PerformRefreshRecord() {
  if (InCachedUpdates() && !FDADataSet->InCacheProcessing() &&
      FDADataSet->UpdateStatus() == usModified)
    FDADataSet->RevertRecord();
  PerformSQL(String(), TStatementTypes{stRefresh});
  return true;
}

bool TDADataSetUpdater::PerformRefreshInUpdate() {
  FRefreshInUpdate = true;
  auto Back = ScopeExit([this] { FRefreshInUpdate = false; });
  return PerformRefreshRecord();
}

bool TDADataSetUpdater::PerformRefreshQuick(bool CheckDeleted) {
  TCustomDADataSet* DataSet = FDADataSet;
  if (DataSet->BeforeRefresh())
    DataSet->BeforeRefresh()(DataSet);
  DataSet->BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeExit([DataSet] { DataSet->EndConnection(); });
  TCRRecordSet* RS = DataSet->GetIRecordSet();
  RENOVO_ASSERT(RS);
  TFieldDescArray Keys;
  RS->GetKeyFieldDescs(Keys);
  if (Keys.empty())
    DatabaseError(LoadResString(SKeyFieldsRequired));
  DataSet->CheckBrowseMode();
  if (RS->UpdatingTableInfo()) {
    const bool Filtered = DataSet->Filtered();
    const bool Strict = DataSet->Options()->StrictUpdate();
    DataSet->DisableControls();
    auto Restore = ScopeExit([&] {
      DataSet->Options()->SetStrictUpdate(Strict);
      if (Filtered)
        DataSet->SetFiltered(true);
      DataSet->EnableControls();
    });
    if (Filtered)
      DataSet->SetFiltered(false);
    DataSet->Options()->SetStrictUpdate(false);
    // The current record's key, to come back to it.
    std::vector<TField*> KeyFields;
    String KeyNames;
    Variant Key;
    const bool HasKey = !DataSet->IsEmpty() && KeyFieldsOf(RS, DataSet, KeyFields, KeyNames);
    if (HasKey)
      Key = KeyOf(KeyFields);
    DataSet->FRowsAffected = 0;
    if (CheckDeleted && !DataSet->IsEmpty())
      PerformSQL(String(), TStatementTypes{stRefreshCheckDeleted});
    PerformSQL(String(), TStatementTypes{stRefreshQuick});
    const bool Found = HasKey && DataSet->Locate(KeyNames, Key, TLocateOptions());
    if (!Found)
      DataSet->First();
  }
  if (DataSet->AfterRefresh())
    DataSet->AfterRefresh()(DataSet);
  return true;
}

void TDADataSetUpdater::ProcessRefreshCheckDeleted() {
  TCustomDADataSet* DataSet = FDADataSet;
  TCustomDADataSet* Query = UpdateDataSet();
  TCRRecordSet* RS = DataSet->GetIRecordSet();
  std::vector<TField*> Own, QueryKeys;
  String Names;
  if (!KeyFieldsOf(RS, Query, QueryKeys, Names) || !KeyFieldsOf(RS, DataSet, Own, Names))
    return;
  const String OldIndex = Query->IndexFieldNames();
  auto Restore = ScopeExit([&] {
    Query->SetIndexFieldNames(OldIndex);
    Query->Close();
  });
  Query->SetIndexFieldNames(Names);
  DataSet->First();
  while (!DataSet->Eof()) {
    if (Query->Locate(Names, KeyOf(Own), TLocateOptions())) {
      DataSet->Next();
      continue;
    }
    DataSet->UpdateCursorPos();
    static_cast<TMemData*>(RS)->RemoveRecord();
    ++DataSet->FRowsAffected;
    DataSet->Resync(TResyncMode());
  }
}

void TDADataSetUpdater::ProcessRefreshQuick() {
  TCustomDADataSet* DataSet = FDADataSet;
  TCustomDADataSet* Query = UpdateDataSet();
  if (Query->IsEmpty())
    return;
  TCRRecordSet* RS = DataSet->GetIRecordSet();
  std::vector<TField*> QueryKeys;
  String Names;
  if (!KeyFieldsOf(RS, Query, QueryKeys, Names))
    return;
  // New rows join the records without being sent back to the server.
  auto OnAppend = RS->OnAppend();
  RS->SetOnAppend(nullptr);
  auto Restore = ScopeExit([&] { RS->SetOnAppend(OnAppend); });
  TRecordBuffer RecBuf = nullptr;
  RS->AllocRecBuf(reinterpret_cast<void*&>(RecBuf));
  auto Free = ScopeExit([&] { RS->FreeRecBuf(RecBuf); });
  for (Query->First(); !Query->Eof(); Query->Next()) {
    bool Changed;
    if (DataSet->Locate(Names, KeyOf(QueryKeys), TLocateOptions())) {
      DataSet->UpdateCursorPos();
      RS->GetRecord(RecBuf);
      Changed = ApplyRefreshedRow(TStatementTypes{stRefreshQuick}, RecBuf, /*CopyMode=*/true);
      RS->PutRecord(RecBuf);
    } else {
      RS->InitRecord(RecBuf);
      RS->CreateComplexFields(RecBuf, /*WithBlob=*/true);
      Changed = ApplyRefreshedRow(TStatementTypes{stRefreshQuick}, RecBuf, /*CopyMode=*/true);
      RS->AppendRecord(RecBuf);
    }
    if (Changed)
      ++DataSet->FRowsAffected;
  }
  RS->SortItems();
  DataSet->Resync(TResyncMode());
}

} // namespace renovo
