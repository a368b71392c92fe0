// access/CRAccessSmartFetch.cpp - smart fetch of the record set: the query
// opens with the key values of all rows (and the fields chosen to prefetch);
// the other columns of a row come later, a batch of FetchRows rows at a
// time, through a statement that selects the rows by their keys.
//
// Ownership of a loaded row's complex values (heap strings, blobs): the
// item's record holds one reference of each, as any fetched record does.
// Record buffers of the component copy the record's bytes and share those
// values; a reference entry counts the holders of a loaded row (the item
// while it keeps the row, fetch state 1, and each buffer). With
// LiveBlockOnSmartFetch a batch is unloaded when the next one loads: an
// item that no buffer shares frees its values at once; one still shared
// keeps them (fetch state 2) until the last buffer lets go.
#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace renovo {

namespace {

// Fetch states of a record while smart fetch is active.
constexpr uint8_t fsNotLoaded = 0;
constexpr uint8_t fsLoaded = 1;
constexpr uint8_t fsHeldByBuffers = 2;

} // namespace

// ---------------------------------------------------------------------------
// Opening and closing

void TCRRecordSet::SetSmartFetchSQL(const String& SQL) {
  TCRCommand* Command = GetCommand();
  // A prepared statement would run the text it was prepared with.
  if (Command->GetPrepared())
    Command->Unprepare();
  Variant Scan;
  Command->GetProp(prScanParams, Scan);
  Command->SetProp(prScanParams, false);
  auto Restore = ScopeExit([&] { Command->SetProp(prScanParams, Scan); });
  Command->SetSQL(SQL);
  if (Trim(Command->SQL()).empty())
    throw ESmartFetchError(LoadResString(SOnlySelectAllowed));
}

void TCRRecordSet::SmartFetchOpen(bool DisableInitFields) {
  RENOVO_ASSERT(FSQLGenerator != nullptr);
  if (!FSQLGenerator)
    throw ESmartFetchError(LoadResString(SOnlySelectAllowed));
  TCRCommand* Command = GetCommand();
  FOriginalSQL = Command->UserSQL();
  FOriginalParamsCount = Command->Params()->Count();
  // On failure the next open starts from the describing step again; the
  // open's own error is the one to report.
  auto Undo = ScopeFinally([&] {
    FSmartFetchState = sfMetaInfo;
    auto Forget = ScopeExit([&] { FOriginalSQL.clear(); });
    SetSmartFetchSQL(FOriginalSQL);
  });
  FSmartFetchState = sfMetaInfo;
  SetSmartFetchSQL(FSQLGenerator->GenerateSmartFetchMetaInfoSQL());
  if (!DisableInitFields || Fields()->Count() == 0)
    InitFields();
  if (FFillExtFieldsInfo)
    FFillExtFieldsInfo();
  else
    GetExtFieldsInfo(TRequestFieldsInfoProc());
  FDataFieldsWasSynchronized = false;

  FSmartFetchState = sfKeyOnly;
  String KeySQL = FGetKeyValuesSQL ? FGetKeyValuesSQL() : String();
  if (KeySQL.empty()) {
    TFieldDescArray Prefetched;
    FieldsByNames(FPrefetchedFields, /*MustExist=*/true, Prefetched);
    KeySQL = FSQLGenerator->GenerateSmartFetchKeyOnlySQL(Prefetched);
  }
  SetSmartFetchSQL(KeySQL);
  DescribeReceived(/*KeyOnly=*/true);
  ExecFetch(/*DisableInitFields=*/true);
  // The key rows are all here: the statement lets go of the server.
  if (Command->GetPrepared())
    Command->Unprepare();
  FSmartFetchState = sfDataByKey;
  Undo.Release();
}

void TCRRecordSet::SmartFetchClose() {
  if (FOriginalSQL.empty())
    return;
  FSmartFetchState = sfMetaInfo;
  if (FSmartFetchInfo)
    RemoveGeneratedParams();
  SetSmartFetchSQL(FOriginalSQL);
  FOriginalSQL.clear();
  if (FSmartFetchInfo) {
    FSmartFetchInfo->KeyFieldDescs.clear();
    FSmartFetchInfo->ParamsInfo()->Clear();
  }
}

void TCRRecordSet::FreeSmartFetchData() {
  FFirstFetchedItem = nullptr;
  FItemRefCounts.clear();
  FLastItemRefInd = 0;
  if (FSmartFetchBlock) {
    FreeBlockComplexFields(FSmartFetchBlock, FSmartFetchBlock->UsedItems);
    BlockMan()->FreeBlock(FSmartFetchBlock, /*StandAloneBlock=*/true);
    FSmartFetchBlock = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Describing and matching the received fields

// The received result described into the scratch list (the described
// fields stay as they are), then matched to the described fields.
void TCRRecordSet::DescribeReceived(bool KeyOnly) {
  std::swap(FFields, FTmpFields);
  {
    auto Back = ScopeExit([&] { std::swap(FFields, FTmpFields); });
    CreateFieldDescs();
  }
  auto Clear = ScopeExit([&] { FTmpFields->Clear(); });
  if (KeyOnly)
    SyncKeyFields(FTmpFields.get());
  else
    SyncDataFields(FTmpFields.get());
}

static bool SameActualName(bool CaseSensitive, const String& A, const String& B) {
  return CaseSensitive ? A == B : AnsiSameText(A, B);
}

static bool Corresponds(const TFieldDesc* Described, const TFieldDesc* Received,
                        bool CaseSensitive) {
  const auto* D = dynamic_cast<const TCRFieldDesc*>(Described);
  const auto* R = dynamic_cast<const TCRFieldDesc*>(Received);
  if (!D || !R)
    return false;
  return D->DBType() == R->DBType() && D->DBLength() == R->DBLength() &&
         D->DBScale() == R->DBScale() && D->DataType() == R->DataType() &&
         SameActualName(CaseSensitive, D->ActualName(), R->ActualName());
}

void TCRRecordSet::SyncKeyFields(TFieldDescs* Received) {
  if (Received->Count() == 0)
    throw ESmartFetchError(LoadResString(SKeyFieldsNotFound));
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (auto* CR = dynamic_cast<TCRFieldDesc*>(Field)) {
      CR->SetIsPrefetched(false);
      CR->SetIsImplicityPrefetched(false);
    }
    if (Field->FieldDescKind() != fdkCalculated)
      Field->SetActualFieldNo(-1);
  }
  const bool CaseSensitive = IsCaseSensitive();
  for (int I = 0; I < Received->Count(); ++I) {
    auto* Got = static_cast<TCRFieldDesc*>(Received->Items(I));
    auto* Match = dynamic_cast<TCRFieldDesc*>(Fields()->FindField(Got->Name()));
    // A hidden column of a table (a key the server added) that the user's
    // query does not show from that table is not the user's.
    if (Got->TableInfo() && Got->Hidden() &&
        (!Match || !Match->TableInfo() ||
         !AnsiSameText(Match->TableInfo()->TableName(), Got->TableInfo()->TableName())))
      continue;
    if (!Match)
      throw ESmartFetchError(LoadResString(SKeyFieldsNotFound));
    if (!Corresponds(Match, Got, CaseSensitive))
      throw ESmartFetchError(LoadResString(SFieldsNotCorresponding));
    Match->SetIsImplicityPrefetched(true);
    if (!FPrefetchedFields.empty())
      Match->SetIsPrefetched(true);
    Match->SetActualFieldNo(Got->ActualFieldNo());
  }
}

void TCRRecordSet::SyncDataFields(TFieldDescs* Received) {
  if (Received->Count() > Fields()->Count())
    throw ESmartFetchError(LoadResString(SFieldsNotCorresponding));
  const bool CaseSensitive = IsCaseSensitive();
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (I >= Received->Count()) {
      if (IsDataField(Field))
        throw ESmartFetchError(LoadResString(SFieldsNotCorresponding));
      continue;
    }
    TFieldDesc* Got = Received->Items(I);
    if (!Corresponds(Field, Got, CaseSensitive))
      throw ESmartFetchError(LoadResString(SFieldsNotCorresponding));
    Field->SetActualFieldNo(Got->ActualFieldNo());
  }
  FDataFieldsWasSynchronized = true;
}

bool TCRRecordSet::IsPresentInKeyRows(TFieldDesc* Field) const {
  if (!IsDataField(Field))
    return true;
  const auto* CR = dynamic_cast<const TCRFieldDesc*>(Field);
  return CR && (CR->IsPrefetched() || (CR->IsImplicityPrefetched() && FNotFetchPrefetchedFields));
}

// ---------------------------------------------------------------------------
// Loading rows by key

bool TCRRecordSet::CanCompareDirectly(const TSortColumn& Column, const TCompareOptions& Options) {
  if (FSmartFetchState == sfDataByKey && !IsPresentInKeyRows(Column.FieldDesc))
    return false;
  return TMemData::CanCompareDirectly(Column, Options);
}

void TCRRecordSet::CheckFetched(void* RecBuf, TFieldDesc* Field) {
  if (FSmartFetchState != sfDataByKey || FInSmartFetchLoad || !RecBuf)
    return;
  if (Field && IsPresentInKeyRows(Field))
    return;
  if (GetFetchState(RecBuf) != fsNotLoaded)
    return;
  PItemHeader Item = GetItemPtr(RecBuf);
  if (!Item)
    return;
  const PItemHeader Asked = Item;
  bool Changed = false;
  LoadBatch(Item, Changed);
  // The owner reads its rows again, which may load more and fail.
  auto Notify = ScopeFinally([&] {
    if (Changed && FOnDataChanged)
      FOnDataChanged();
  });
  if (!Item)
    throw ESmartFetchError(LoadResString(SSmartFetchRecordNotFound));
  void* ItemRec = TBlockManager::GetRecordPtr(Item);
  if (RecBuf != ItemRec) {
    // The buffer lets go of what it held and shares the loaded row.
    const int32_t Own = GetRefIndex(RecBuf);
    if (Own >= 0 && Own < static_cast<int32_t>(FItemRefCounts.size()) &&
        FItemRefCounts[size_t(Own)].Used && Own != GetRefIndex(ItemRec)) {
      if (FItemRefCounts[size_t(Own)].Count <= 1) {
        FreeComplexFields(RecBuf, /*WithBlob=*/true);
        FreeItemRef(Own);
      } else {
        --FItemRefCounts[size_t(Own)].Count;
      }
    }
    AddRef(ItemRec);
    BlockMan()->GetRecord(Item, RecBuf);
    SetItemPtr(RecBuf, Item);
  }
  if (Item != Asked && !FPrefetchedFields.empty())
    throw ESmartFetchError(LoadResString(SSmartFetchRecordNotFound));
}

void TCRRecordSet::UnloadPreviousBatch() {
  const int Rows = std::max<int>(1, BlockItemCount());
  PItemHeader Item = FFirstFetchedItem;
  for (int N = 0; Item && N < Rows; ++N, Item = Item->Next) {
    void* Rec = TBlockManager::GetRecordPtr(Item);
    if (GetFetchState(Rec) != fsLoaded)
      break;
    const int32_t Index = GetRefIndex(Rec);
    bool Held = false;
    if (Index >= 0 && Index < static_cast<int32_t>(FItemRefCounts.size())) {
      TItemRefCount& Entry = FItemRefCounts[size_t(Index)];
      if (Entry.Count <= 1) {
        FreeRecordValues(Rec, /*KeepPrefetched=*/true);
        FreeItemRef(Index);
        SetRefIndex(Rec, -1);
      } else {
        --Entry.Count;
        Held = true;
      }
    }
    SetFetchState(Rec, Held ? fsHeldByBuffers : fsNotLoaded);
    FFirstFetchedItem = Item->Next;
  }
}

void TCRRecordSet::FreeRecordValues(void* RecBuf, bool KeepPrefetched) {
  if (!HasComplexFields())
    return;
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (!Field->IsComplex() || Field->HasParent() || Field->FieldDescKind() == fdkCalculated)
      continue;
    const auto* CR = dynamic_cast<const TCRFieldDesc*>(Field);
    if (KeepPrefetched && CR && (CR->IsImplicityPrefetched() || CR->IsPrefetched()))
      continue;
    FreeComplexField(RecBuf, Field);
  }
}

void TCRRecordSet::LoadBatch(PItemHeader& Item, bool& Changed) {
  const int Rows = std::max<int>(1, BlockItemCount());
  while (Item) {
    if (GetFetchState(TBlockManager::GetRecordPtr(Item)) != fsNotLoaded)
      return;
    if (FLiveBlockOnSmartFetch)
      UnloadPreviousBatch();
    // Forwards from the item, then backwards, over rows not loaded.
    std::deque<PItemHeader> Batch;
    const auto NotLoaded = [&](PItemHeader It) {
      return GetFetchState(TBlockManager::GetRecordPtr(It)) == fsNotLoaded;
    };
    for (PItemHeader It = Item; It && int(Batch.size()) < Rows && NotLoaded(It); It = It->Next)
      Batch.push_back(It);
    for (PItemHeader It = Item->Prev; It && int(Batch.size()) < Rows && NotLoaded(It);
         It = It->Prev)
      Batch.push_front(It);
    FFirstFetchedItem = Batch.front();
    std::vector<PItemHeader> Missing;
    {
      std::vector<PItemHeader> Items(Batch.begin(), Batch.end());
      LoadByKey(Items.front(), static_cast<int>(Items.size()));
      for (PItemHeader It : Items)
        if (GetFetchState(TBlockManager::GetRecordPtr(It)) == fsNotLoaded)
          Missing.push_back(It);
    }
    if (Missing.empty())
      return;
    // Rows gone on the server leave the data set; the row asked for, when
    // gone, is replaced by its successor (or predecessor) that stays.
    Changed = true;
    const auto Gone = [&](PItemHeader It) {
      return std::find(Missing.begin(), Missing.end(), It) != Missing.end();
    };
    const bool ItemGone = Gone(Item);
    PItemHeader Replacement = Item;
    if (ItemGone) {
      Replacement = Item->Next;
      while (Replacement && Gone(Replacement))
        Replacement = Replacement->Next;
      if (!Replacement) {
        Replacement = Item->Prev;
        while (Replacement && Gone(Replacement))
          Replacement = Replacement->Prev;
      }
    }
    for (PItemHeader It : Missing) {
      for (PItemHeader Later = It->Next; Later; Later = Later->Next)
        --Later->Order;
      --FRecordCount;
      DeleteItem(It);
    }
    if (!ItemGone)
      return;
    Item = Replacement;
  }
}

void TCRRecordSet::LoadByKey(PItemHeader First, int Count) {
  TCRCommand* Command = GetCommand();
  // A connect that failed holds nothing to release.
  if (FOnConnectRequest)
    FOnConnectRequest();
  FInSmartFetchLoad = true;
  auto Done = ScopeFinally([&] {
    FInSmartFetchLoad = false;
    if (Command->GetPrepared())
      Command->Unprepare();
    if (FOnDisconnectRequest)
      FOnDisconnectRequest();
  });
  Command->Close();
  if (Command->GetPrepared())
    Command->Unprepare();
  Command->SetCursorState(csInactive);
  Command->SetCommandType(ctUnknown);
  BuildDataByKeySQL(First, Count);
  if (!FDataFieldsWasSynchronized)
    DescribeReceived(/*KeyOnly=*/false);
  // Prepared, the statement keeps its result open for the fetch below.
  if (!Command->GetPrepared())
    Command->Prepare();
  ExecCommand();

  const uint16_t Rows = std::max<uint16_t>(BlockItemCount(), static_cast<uint16_t>(Count));
  TBlockManager* Man = BlockMan();
  if (FSmartFetchBlock && FSmartFetchBlock->ItemCount < Rows) {
    Man->FreeBlock(FSmartFetchBlock, /*StandAloneBlock=*/true);
    FSmartFetchBlock = nullptr;
  }
  if (!FSmartFetchBlock) {
    Man->AllocBlock(FSmartFetchBlock, Rows, /*StandAloneBlock=*/true);
    FSmartFetchBlock->UsedItems = 0;
  }
  if (!FFetchBuffer)
    AllocFetchBuffer();
  PBlockHeader Block = FSmartFetchBlock;
  for (;;) {
    InitBlock(Block);
    int Got = 0;
    {
      // A lost connection's error path may close the data set inside the
      // fetch, which frees the block: then nothing of it is touched.
      const uint32_t Frees = FDataFrees;
      auto Drop = ScopeFinally([&] {
        FInFetching = false;
        if (Frees != FDataFrees || FSmartFetchBlock != Block)
          return;
        FreeBlockComplexFields(Block, Block->ItemCount);
        Block->UsedItems = 0;
      });
      FInFetching = true;
      FetchBlock(Block, /*FetchBack=*/false, Got);
      FInFetching = false;
      Drop.Release();
    }
    Block->UsedItems = static_cast<uint16_t>(Got);
    for (int I = 0; I < Got; ++I)
      DecryptRecord(TBlockManager::GetRecordPtr(Man->BlockItem(Block, I)));
    MatchFetchedRows(First, Count, Got);
    // Rows that matched gave their values to their items (slots cleared).
    FreeBlockComplexFields(Block, Got);
    Block->UsedItems = 0;
    const TCursorState State = Command->GetCursorState();
    if (Got < Block->ItemCount || State == csFetched || State == csInactive)
      break;
  }
  FreeFetchBuffer();
}

// The record's complex slots cleared without releasing: their values now
// belong to another record.
static void ForgetComplexSlots(TCRRecordSet* Rs, void* RecBuf) {
  for (int I = 0; I < Rs->Fields()->Count(); ++I) {
    TFieldDesc* Field = Rs->Fields()->Items(I);
    if (Field->IsComplex() && !Field->HasParent() && Field->FieldDescKind() != fdkCalculated)
      Marshal::WriteIntPtr(RecBuf, Field->Offset(), nullptr);
  }
}

// Two key values are equal when both are null, or both are values that the
// record engine compares as equal.
static bool SameKey(TCRRecordSet* Rs, TFieldDesc* Key, void* A, void* B) {
  const bool NullA = Rs->TMemData::GetNull(Key, A);
  const bool NullB = Rs->TMemData::GetNull(Key, B);
  if (NullA || NullB)
    return NullA && NullB;
  Variant VA;
  Variant VB;
  Rs->GetFieldAsVariant(Key, A, VA);
  Rs->GetFieldAsVariant(Key, B, VB);
  return VA == VB;
}

void TCRRecordSet::MatchFetchedRows(PItemHeader First, int Count, int Rows) {
  TBlockManager* Man = BlockMan();
  const TFieldDescArray& Keys = FSmartFetchInfo->KeyFieldDescs;
  std::vector<bool> Taken(size_t(Rows), false);
  PItemHeader Item = First;
  for (int N = 0; N < Count && Item; ++N, Item = Item->Next) {
    void* ItemRec = TBlockManager::GetRecordPtr(Item);
    if (Item->Flag != ItemFlagUsed || GetFetchState(ItemRec) != fsNotLoaded)
      continue;
    for (int R = 0; R < Rows; ++R) {
      if (Taken[size_t(R)])
        continue;
      void* Row = TBlockManager::GetRecordPtr(Man->BlockItem(FSmartFetchBlock, R));
      bool Equal = true;
      for (TFieldDesc* Key : Keys)
        if (!SameKey(this, Key, ItemRec, Row)) {
          Equal = false;
          break;
        }
      if (!Equal)
        continue;
      Taken[size_t(R)] = true;
      // The item's key values go; the row's values become the item's.
      FreeComplexFields(ItemRec, /*WithBlob=*/true);
      std::memcpy(ItemRec, Row, static_cast<size_t>(RecordSize()));
      ForgetComplexSlots(this, Row);
      Item->Rollback = nullptr;
      Item->Status = isUnmodified;
      Item->UpdateResult = urNone;
      Item->FilterResult = fsNotChecked;
      SetFetchState(ItemRec, fsLoaded);
      SetItemPtr(ItemRec, Item);
      SetRefIndex(ItemRec, -1);
      const int Index = AllocItemRef();
      FItemRefCounts[size_t(Index)].Count = 1; // the item's own hold
      SetRefIndex(ItemRec, Index);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The data-by-key statement

void TCRRecordSet::RemoveGeneratedParams() {
  TCRCommand* Command = GetCommand();
  TDAParamsInfo* Infos = Command->ParamsInfo();
  TDAParamsInfo* Saved = FSmartFetchInfo->ParamsInfo();
  TParamDescs* Params = Command->Params();
  const auto IsUsers = [&](const TParamDesc* Param) {
    for (int S = 0; S < Saved->Count(); ++S)
      if (Saved->GetItem(S)->ParamRef == Param)
        return true;
    return false;
  };
  // The user's markers may stand behind the generated ones (a marker after
  // the WHERE part): each record is judged by its descriptor.
  for (int I = Infos->Count() - 1; I >= 0; --I) {
    TParamDesc* Param = Infos->GetItem(I)->ParamRef;
    if (IsUsers(Param))
      continue;
    if (Param) {
      const int At = Params->IndexOf(Param);
      if (At >= 0)
        Params->Delete(At);
    }
    Infos->Delete(I);
  }
  FSmartFetchInfo->GeneratedSmartFetchByKeySQL = false;
}

void TCRRecordSet::BuildDataByKeySQL(PItemHeader First, int Count) {
  TCRCommand* Command = GetCommand();
  if (!FSmartFetchInfo)
    FSmartFetchInfo = std::make_unique<TSmartFetchInfo>();
  if (FSmartFetchInfo->KeyFieldDescs.empty()) {
    GetKeyFieldDescs(FSmartFetchInfo->KeyFieldDescs);
    if (FSmartFetchInfo->KeyFieldDescs.empty())
      throw ESmartFetchError(LoadResString(SKeyFieldsNotFound));
    SetSmartFetchSQL(FOriginalSQL);
    FSmartFetchInfo->ParamsInfo()->Assign(Command->ParamsInfo());
    FSQLGenerator->PrepareSmartFetchDataByKeySQL(Command->SQL(), FSmartFetchInfo.get());
  } else {
    RemoveGeneratedParams();
  }
  if (!First || Count == 0)
    throw ESmartFetchError(LoadResString(SNoDataToFetch));
  Command->SetServerSQL(FSQLGenerator->GenerateSmartFetchDataByKeySQL(
      FSmartFetchInfo.get(), Command->ParamsInfo(), First, Count));
  FSmartFetchInfo->GeneratedSmartFetchByKeySQL = true;
}

// ---------------------------------------------------------------------------
// Reference entries

int TCRRecordSet::AllocItemRef() {
  const int Size = static_cast<int>(FItemRefCounts.size());
  for (int N = 0; N < Size; ++N) {
    const int I = (FLastItemRefInd + N) % Size;
    if (!FItemRefCounts[size_t(I)].Used) {
      FItemRefCounts[size_t(I)].Used = true;
      FItemRefCounts[size_t(I)].Count = 0;
      FLastItemRefInd = I + 1;
      return I;
    }
  }
  FItemRefCounts.resize(FItemRefCounts.size() + 64);
  FItemRefCounts[size_t(Size)].Used = true;
  FLastItemRefInd = Size + 1;
  return Size;
}

void TCRRecordSet::FreeItemRef(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FItemRefCounts.size()))
    return;
  FItemRefCounts[size_t(Index)] = TItemRefCount();
  FLastItemRefInd = Index;
}

int TCRRecordSet::UsedItemRefCount() const {
  return static_cast<int>(std::count_if(FItemRefCounts.begin(), FItemRefCounts.end(),
                                        [](const TItemRefCount& E) { return E.Used; }));
}

void TCRRecordSet::AddRef(void* RecBuf) {
  if (FSmartFetchState != sfDataByKey || !RecBuf)
    return;
  const int32_t Index = GetRefIndex(RecBuf);
  if (Index >= 0 && Index < static_cast<int32_t>(FItemRefCounts.size()) &&
      FItemRefCounts[size_t(Index)].Used) {
    ++FItemRefCounts[size_t(Index)].Count;
    return;
  }
  // A buffer of a row not loaded holds references of its own (the key
  // values), released when the row loads or the buffer lets go.
  const int New = AllocItemRef();
  AddRefComplexFields(RecBuf, /*CreateBlob=*/false);
  FItemRefCounts[size_t(New)].Count = 1;
  SetRefIndex(RecBuf, New);
}

void TCRRecordSet::ReleaseRef(void* RecBuf, bool IsResync, bool WithBlob) {
  if (FSmartFetchState != sfDataByKey || !RecBuf)
    return;
  const int32_t Index = GetRefIndex(RecBuf);
  if (Index < 0 || Index >= static_cast<int32_t>(FItemRefCounts.size()) ||
      !FItemRefCounts[size_t(Index)].Used) {
    SetRefIndex(RecBuf, -1);
    return;
  }
  TItemRefCount& Entry = FItemRefCounts[size_t(Index)];
  PItemHeader Item = GetItemPtr(RecBuf);
  void* ItemRec = Item ? TBlockManager::GetRecordPtr(Item) : nullptr;
  const bool Shared = ItemRec && ItemRec != RecBuf && GetRefIndex(ItemRec) == Index;
  if (Entry.Count > 1) {
    --Entry.Count;
    SetRefIndex(RecBuf, -1);
    return;
  }
  // The last holder.
  if (Shared) {
    // The item gave the row up before (fetch state 2): the values go now,
    // the keys stay for the next load. A resync keeps them: the buffer is
    // filled again at once.
    if (IsResync) {
      Entry.Count = 0;
      SetRefIndex(RecBuf, -1);
      return;
    }
    FreeRecordValues(ItemRec, /*KeepPrefetched=*/true);
    SetRefIndex(ItemRec, -1);
    if (GetFetchState(ItemRec) == fsHeldByBuffers)
      SetFetchState(ItemRec, fsNotLoaded);
  } else if (ItemRec != RecBuf) {
    FreeComplexFields(RecBuf, WithBlob);
  }
  FreeItemRef(Index);
  SetRefIndex(RecBuf, -1);
}

} // namespace renovo
