// access/CRAccessRecordSet.cpp - the record set of the lower layer: the
// command it runs, the record layout with its extra areas, and the fetch
// loop that fills the record engine's blocks from a server result.
#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "access/DASQLGenerator.h"
#include "core/CLRClasses.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRFieldDesc, TFieldDesc)
RENOVO_DATA_CLASS_IMPL(TCRRecordSet, TMemData, nullptr, {})

// ---------------------------------------------------------------------------
// TCRFieldDesc

TCRFieldDesc::TCRFieldDesc(TRecordSetClass RecordSetClass) : TFieldDesc(RecordSetClass) {}
TCRFieldDesc::~TCRFieldDesc() = default;

void TCRFieldDesc::Assign(const TFieldDesc& FieldDesc) {
  TFieldDesc::Assign(FieldDesc);
  const auto* Source = dynamic_cast<const TCRFieldDesc*>(&FieldDesc);
  RENOVO_ASSERT(Source != nullptr);
  if (!Source)
    return;
  FDBType = Source->FDBType;
  FDBLength = Source->FDBLength;
  FDBScale = Source->FDBScale;
  FMapRule = Source->FMapRule;
  FMapLength = Source->FMapLength;
  FMapScale = Source->FMapScale;
}

// ---------------------------------------------------------------------------
// TCRRecordSet: properties

constinit const TPropInfo TCRRecordSet::PropInfos[] = {
    PropMember<&TCRRecordSet::FUniDirectional>(prUniDirectional,
                                               [](TObject* Obj, const Variant& V) {
                                                 auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                                 Rs->FUniDirectional = V.AsBoolean();
                                                 if (Rs->FUniDirectional)
                                                   Rs->FFetchAll = false;
                                               }),
    // The fetch buffer goes only when the value changes.
    PropMember<&TCRRecordSet::FFetchRows>(prFetchRows,
                                          [](TObject* Obj, const Variant& V) {
                                            auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                            if (!(Rs->FFetchRows == V)) {
                                              Rs->FreeFetchBuffer();
                                              Rs->FFetchRows = V;
                                            }
                                          }),
    PropMember<&TCRRecordSet::FFetchAll>(prFetchAll,
                                         [](TObject* Obj, const Variant& V) {
                                           auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                           if (!Rs->FLockFetchAll)
                                             Rs->FFetchAll = V.AsBoolean() && !Rs->FUniDirectional;
                                         }),
    PropMember<&TCRRecordSet::FLongStrings>(prLongStrings, paSet),
    PropMember<&TCRRecordSet::FFlatBuffers>(prFlatBuffers, paSet),
    PropSetter(prIndexFieldNames,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TCRRecordSet*>(Obj)->SetIndexFieldNames(V.AsString());
               }),
    // The command keeps it: the blobs are made while executing.
    PropSetter(prCompressBlobMode,
               [](TObject* Obj, const Variant& V) {
                 if (TCRCommand* Command = static_cast<TCRRecordSet*>(Obj)->GetCommand())
                   Command->SetProp(prCompressBlobMode, V);
               }),
    PropMember<&TCRRecordSet::FReadOnly>(prReadOnly),
    PropMember<&TCRRecordSet::FLockFetchAll>(prLockFetchAll, paSet),
    PropMember<&TCRRecordSet::FExtendedFieldsInfo>(prExtendedFieldsInfo),
    PropMember<&TCRRecordSet::FDefaultValues>(prDefaultValues),
    PropMember<&TCRRecordSet::FFieldOrigins>(prFieldOrigins),
    PropIgnored(prRefreshAfterUpdate),
    PropMember<&TCRRecordSet::FEncryptedFields>(prEncryptedFields, paSet),
    PropMember<&TCRRecordSet::FFullRefresh>(prFullRefresh),
    PropMember<&TCRRecordSet::FSetFieldsReadOnly>(prSetFieldsReadOnly),
    PropMember<&TCRRecordSet::FKeyFields>(prKeyFields,
                                          [](TObject* Obj, const Variant& V) {
                                            auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                            Rs->FKeyFields = V.AsString();
                                            for (int Slot = 0; Slot < 2; ++Slot) {
                                              Rs->FCachedKeyFieldDescs[Slot].clear();
                                              Rs->FKeyFieldDescsIsCached[Slot] = false;
                                            }
                                          }),
    // While open the updating table, the field origins and the identity
    // field follow at once.
    PropMember<&TCRRecordSet::FUpdatingTable>(prUpdatingTable,
                                              [](TObject* Obj, const Variant& V) {
                                                auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                                const String Value = V.AsString();
                                                if (Value == Rs->FUpdatingTable)
                                                  return;
                                                Rs->FUpdatingTable = Value;
                                                if (!Rs->FExtFieldsInfoInited)
                                                  return;
                                                Rs->ClearCachedFieldDescs();
                                                Rs->InitExtFieldsInfo();
                                              }),
    PropMember<&TCRRecordSet::FPrefetchedFields>(prPrefetchedFields, paSet),
    PropMember<&TCRRecordSet::FLiveBlockOnSmartFetch>(prLiveBlockOnSmartFetch, paSet),
    PropMember<&TCRRecordSet::FInsertAllSetFields>(prInsertAllSetFields),
};
constinit const TPropTable TCRRecordSet::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRRecordSet::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRRecordSet::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

// ---------------------------------------------------------------------------
// TCRRecordSet: command and lifecycle

TCRRecordSet::TCRRecordSet() : FTmpFields(std::make_unique<TFieldDescs>()) {}

TCRRecordSet::~TCRRecordSet() {
  FreeSmartFetchData();
  FreeFetchBuffer();
  FCommand.reset();
  FTablesInfo.reset();
}

void TCRRecordSet::CreateCommand() {
  RaiseAbstract();
}

void TCRRecordSet::SetCommand(TCRCommand* Value) {
  if (Value != FCommand.get())
    FCommand.reset(Value);
}

TCRCommand* TCRRecordSet::GetCommand() {
  if (!FCommand)
    CreateCommand();
  return FCommand.get();
}

TCRConnection* TCRRecordSet::GetConnection() {
  return GetCommand()->GetConnection();
}

TCRTablesInfo* TCRRecordSet::TablesInfo() {
  if (!FTablesInfo)
    FTablesInfo =
        std::make_unique<TCRTablesInfo>(GetCommand()->CommandClass()->GetTableInfoClass());
  return FTablesInfo.get();
}

TCRMapRules* TCRRecordSet::DataTypeMap() {
  if (!FDataTypeMap)
    FDataTypeMap = TObjectPtr<TCRMapRules>(
        static_cast<TCRMapRules*>(GetCommand()->CommandClass()->GetMapRulesClass()->Create()));
  return FDataTypeMap.get();
}

void TCRRecordSet::SetConnection(TCRConnection* Value) {
  GetCommand()->SetConnection(Value);
}

void TCRRecordSet::SetTransaction(TCRTransaction* Value) {
  GetCommand()->SetTransaction(Value);
}

void TCRRecordSet::SetSQL(const String& Value) {
  GetCommand()->SetSQL(Value);
}

TObject* TCRRecordSet::GetComponent() {
  return GetCommand()->Component();
}

void TCRRecordSet::SetComponent(TObject* Value) {
  GetCommand()->SetComponent(Value);
}

void TCRRecordSet::SetTrimFixedChar(bool Value) {
  TMemData::SetTrimFixedChar(Value);
  GetCommand()->SetTrimFixedChar(Value);
}

// The connection of a command made before; nullptr without one (no
// command is made for the asking).
static TCRConnection* ConnectionIfAny(TCRCommand* Command) {
  return Command ? Command->GetConnection() : nullptr;
}

bool TCRRecordSet::NeedConvertEOL() {
  TCRConnection* Connection = ConnectionIfAny(FCommand.get());
  return Connection && Connection->ConvertEOL();
}

bool TCRRecordSet::IsCaseSensitive() {
  return true;
}

void TCRRecordSet::InternalPrepare() {
  GetCommand()->Prepare();
}

void TCRRecordSet::InternalUnPrepare() {
  GetCommand()->Unprepare();
}

bool TCRRecordSet::NeedInitFieldsOnPrepare() {
  return GetCommand()->CommandType() == ctCursor;
}

void TCRRecordSet::Prepare() {
  if (Prepared())
    return;
  TMemData::Prepare();
  if (!NeedInitFieldsOnPrepare())
    return;
  auto Undo = ScopeFinally([&] {
    FPrepared = false;
    InternalUnPrepare();
  });
  InitFields();
  Undo.Release();
}

void TCRRecordSet::UnPrepare() {
  auto ClearTables = ScopeExit([&] {
    if (FTablesInfo)
      FTablesInfo->Clear();
  });
  // A fetch that failed leaves its buffer laid out for the fields the
  // unprepare frees.
  FreeFetchBuffer();
  TMemData::UnPrepare();
}

void TCRRecordSet::Disconnect() {
  InternalUnPrepare();
  FPrepared = false;
}

bool TCRRecordSet::CanDisconnect() {
  const TCursorState State = GetCommand()->GetCursorState();
  return State == csInactive || State == csFetched;
}

bool TCRRecordSet::RowsReturn() {
  return GetCommand()->CommandType() == ctCursor;
}

bool TCRRecordSet::IsFullReopen() {
  return SmartFetchActive();
}

void TCRRecordSet::Reopen() {
  if (IsFullReopen()) {
    TMemData::Reopen();
    return;
  }
  TCRCommand* Command = GetCommand();
  if (Command->GetCursorState() > csPrepared)
    Command->SetCursorState(csPrepared);
  FreeData();
  InitData();
  if (FOnReopen)
    FOnReopen();
  InternalOpen(/*DisableInitFields=*/true);
  if (IsFiltered())
    FilterUpdated();
}

void TCRRecordSet::ClearFields() {
  // The values of a block being filled go while the fields that describe
  // them still exist (a lost connection's error path unprepares inside the
  // fetch step).
  if (PBlockHeader Filling = std::exchange(FBlockInFetch, nullptr))
    FreeBlockComplexFields(Filling, Filling->ItemCount);
  FForceInitFieldsOnFetch = false;
  // The cached lists and the fetch buffer's layout point at the
  // descriptors (an open that failed leaves the buffer without a close).
  ClearCachedFieldDescs();
  FreeFetchBuffer();
  FKeyGeneratorField = nullptr;
  TMemData::ClearFields();
}

void TCRRecordSet::ExecCommand(int Iters, int Offset) {
  TCRCommand* Command = GetCommand();
  TParamDescs* Params = Command->Params();
  const bool Plain = Iters == 1 && Offset == 0 &&
                     (Params->Count() == 0 || Params->GetItems(0)->GetArraySize() <= 1);
  if (Plain) {
    Command->SetProp(prBatchIters, 1);
    Command->SetProp(prBatchOffset, 0);
    Command->Execute();
  } else {
    Command->ExecuteBatch(Iters, Offset);
  }
  FWaitForFetchBreak = false;
}

bool TCRRecordSet::ExecFetchInitFields() {
  return FForceInitFieldsOnFetch || Fields()->Count() == 0;
}

bool TCRRecordSet::InitFieldsOnExec() {
  return false;
}

bool TCRRecordSet::NeedUnPrepareAfterFetch() {
  return false;
}

void TCRRecordSet::ExecFetch(bool DisableInitFields) {
  TParamDescs* Params = GetCommand()->Params();
  const int Iters = Params->Count() > 0 ? std::max(Params->GetItems(0)->GetArraySize(), 1) : 1;
  ExecCommand(Iters, 0);
  if ((!DisableInitFields || InitFieldsOnExec()) && (!Prepared() || ExecFetchInitFields()))
    InitFields();
  auto Failed = ScopeFinally([&] {
    if (FAfterExecFetch)
      FAfterExecFetch(false);
  });
  if (FFetchAll || SmartFetchActive())
    FetchAll();
  else
    Fetch(false);
  Failed.Release();
  if (FAfterExecFetch)
    FAfterExecFetch(true);
}

void TCRRecordSet::InternalOpen(bool DisableInitFields) {
  FWaitForFetchBreak = false;
  FNoCountData = false;
  TMemData::InternalOpen(DisableInitFields);
  SetEof(false);
  auto Undo = ScopeFinally([&] {
    if (!Prepared())
      InternalUnPrepare();
    TCRCommand* Command = GetCommand();
    if (Command->GetCursorState() >= csExecuted)
      Command->SetCursorState(Prepared() ? csPrepared : csInactive);
  });
  if (SmartFetchActive())
    SmartFetchOpen(DisableInitFields);
  else
    ExecFetch(DisableInitFields);
  Undo.Release();
}

void TCRRecordSet::InternalClose() {
  FNoCountData = false;
  ClearCachedFieldDescs();
  FreeFetchBuffer();
  if (SmartFetchActive())
    SmartFetchClose();
  TMemData::InternalClose();
}

void TCRRecordSet::FetchAll() {
  auto Failed = ScopeFinally([&] {
    if (FAfterFetchAll)
      FAfterFetchAll(false);
  });
  while (Fetch(false)) {
  }
  Failed.Release();
  if (FAfterFetchAll)
    FAfterFetchAll(true);
}

void TCRRecordSet::BreakFetch() {
  FWaitForFetchBreak = true;
}

void TCRRecordSet::WaitForFetch() {}

void TCRRecordSet::FreeData() {
  // The block being filled is in no list: its values go here, since the
  // block itself goes with the others (a lost connection's error path closes
  // inside the fetch step).
  if (PBlockHeader Filling = std::exchange(FBlockInFetch, nullptr))
    FreeBlockComplexFields(Filling, Filling->ItemCount);
  FreeSmartFetchData();
  TMemData::FreeData();
}

// ---------------------------------------------------------------------------
// TCRRecordSet: record layout and the extra areas

TFieldDescClass TCRRecordSet::GetFieldDescType() {
  return TCRFieldDesc::StaticClass();
}

void TCRRecordSet::InitRecordSize() {
  TMemData::InitRecordSize(); // field data (UTF-16 text at even offsets)
  int Size = DataSize() + GetIndicatorSize();
  const int FieldCount = Fields()->Count();
  FChangedIndicatorOffset = -1;
  if (FInsertAllSetFields && FieldCount > 0) {
    FChangedIndicatorOffset = Size;
    Size += (FieldCount - 1) / 8 + 1;
  }
  int Encrypted = 0;
  for (int I = 0; I < FieldCount; ++I)
    if (auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
        Field && Field->EncryptState() >= 0)
      ++Encrypted;
  FEncryptStateOffset = -1;
  if (Encrypted > 0) {
    FEncryptStateOffset = Size;
    Size += (Encrypted - 1) / 8 + 1;
  }
  FFetchStateOffset = -1;
  FRefCountOffset = -1;
  FItemPtrOffset = -1;
  if (SmartFetchActive()) {
    FFetchStateOffset = Size;
    Size += 1;
    FRefCountOffset = Size;
    Size += static_cast<int>(sizeof(int32_t));
    // A whole pointer: 4 bytes would cut it in a 64-bit process.
    FItemPtrOffset = Size;
    Size += SizeOfIntPtr;
  }
  if ((Size & 1) != 0)
    ++Size;
  FRecordSize = Size;
}

// The smart-fetch areas lie at any offset: read and written bytewise.
uint8_t TCRRecordSet::GetFetchState(void* RecBuf) const {
  return static_cast<uint8_t*>(RecBuf)[FFetchStateOffset];
}

void TCRRecordSet::SetFetchState(void* RecBuf, uint8_t Value) const {
  static_cast<uint8_t*>(RecBuf)[FFetchStateOffset] = Value;
}

int32_t TCRRecordSet::GetRefIndex(void* RecBuf) const {
  return Marshal::ReadInt32(RecBuf, FRefCountOffset);
}

void TCRRecordSet::SetRefIndex(void* RecBuf, int32_t Value) const {
  Marshal::WriteInt32(RecBuf, FRefCountOffset, Value);
}

PItemHeader TCRRecordSet::GetItemPtr(void* RecBuf) const {
  return static_cast<PItemHeader>(Marshal::ReadIntPtr(RecBuf, FItemPtrOffset));
}

void TCRRecordSet::SetItemPtr(void* RecBuf, PItemHeader Value) const {
  Marshal::WriteIntPtr(RecBuf, FItemPtrOffset, Value);
}

void TCRRecordSet::InitRecord(void* RecBuf) {
  TMemData::InitRecord(RecBuf);
  if (FChangedIndicatorOffset >= 0)
    std::memset(static_cast<uint8_t*>(RecBuf) + FChangedIndicatorOffset, 0,
                static_cast<size_t>((Fields()->Count() - 1) / 8 + 1));
  if (FFetchStateOffset >= 0) {
    SetFetchState(RecBuf, 1);
    SetRefIndex(RecBuf, -1);
  }
}

void TCRRecordSet::InitItem(PItemHeader Item) {
  TMemData::InitItem(Item);
  if (FFetchStateOffset >= 0) {
    void* Rec = TBlockManager::GetRecordPtr(Item);
    SetFetchState(Rec, 0);
    SetRefIndex(Rec, -1);
    SetItemPtr(Rec, Item);
  }
}

void TCRRecordSet::DeleteItem(PItemHeader Item) {
  if (Item && Item == FFirstFetchedItem)
    FFirstFetchedItem = Item->Next;
  TMemData::DeleteItem(Item);
}

void TCRRecordSet::PutRecord(void* RecBuf) {
  if (FItemPtrOffset >= 0)
    SetItemPtr(RecBuf, CurrentItem);
  TMemData::PutRecord(RecBuf);
}

bool TCRRecordSet::GetNull(TFieldDesc* Field, void* RecBuf) {
  if (!FInFetching)
    CheckFetched(RecBuf, Field);
  return TMemData::GetNull(Field, RecBuf);
}

void TCRRecordSet::SetNull(TFieldDesc* Field, void* RecBuf, bool Value) {
  TMemData::SetNull(Field, RecBuf, Value);
  SetEncrypted(Field, RecBuf, !Value);
}

// The field's encryption bit: byte EncryptState >> 8, mask its low byte.
static uint8_t* EncryptedBitByte(const TCRRecordSet* Rs, TFieldDesc* Field, void* RecBuf,
                                 uint8_t& Mask) {
  if (Rs->EncryptStateOffset() < 0)
    return nullptr;
  const auto* CRField = dynamic_cast<TCRFieldDesc*>(Field);
  if (!CRField || CRField->EncryptState() < 0)
    return nullptr;
  Mask = static_cast<uint8_t>(CRField->EncryptState() & 0xFF);
  return static_cast<uint8_t*>(RecBuf) + Rs->EncryptStateOffset() + (CRField->EncryptState() >> 8);
}

bool TCRRecordSet::GetEncrypted(TFieldDesc* Field, void* RecBuf) {
  uint8_t Mask = 0;
  const uint8_t* Byte = EncryptedBitByte(this, Field, RecBuf, Mask);
  return Byte && (*Byte & Mask) != 0;
}

void TCRRecordSet::SetEncrypted(TFieldDesc* Field, void* RecBuf, bool Value) {
  uint8_t Mask = 0;
  if (uint8_t* Byte = EncryptedBitByte(this, Field, RecBuf, Mask))
    *Byte = Value ? static_cast<uint8_t>(*Byte | Mask) : static_cast<uint8_t>(*Byte & ~Mask);
}

bool TCRRecordSet::GetChanged(TFieldDesc* Field, void* RecBuf) {
  if (FChangedIndicatorOffset < 0)
    return false;
  const int Bit = Field->FieldNo() - 1;
  const uint8_t Byte = static_cast<uint8_t*>(RecBuf)[FChangedIndicatorOffset + Bit / 8];
  return (Byte & (1u << (Bit % 8))) != 0;
}

void TCRRecordSet::SetChanged(TFieldDesc* Field, void* RecBuf, bool Value) {
  if (FChangedIndicatorOffset < 0)
    return;
  const int Bit = Field->FieldNo() - 1;
  uint8_t& Byte = static_cast<uint8_t*>(RecBuf)[FChangedIndicatorOffset + Bit / 8];
  const auto Mask = static_cast<uint8_t>(1u << (Bit % 8));
  Byte = Value ? static_cast<uint8_t>(Byte | Mask) : static_cast<uint8_t>(Byte & ~Mask);
}

// ---------------------------------------------------------------------------
// TCRRecordSet: the fetch loop

uint16_t TCRRecordSet::BlockItemCount() const {
  const int Rows = FFetchRows.IsEmpty() ? 0 : FFetchRows.AsInteger();
  if (Rows <= 0)
    return BlockMan()->DefaultItemCount;
  // A block's size must fit a 32-bit size even for wide records: the item
  // count is cut to what fits (computed in 64 bits).
  const int64_t ItemBytes = int64_t(SizeOfItemHeader) + RecordSize();
  const int64_t Fit = (int64_t(INT32_MAX) - SizeOfBlockHeader) / ItemBytes;
  return static_cast<uint16_t>(std::max<int64_t>(1, std::min<int64_t>({Rows, 65535, Fit})));
}

void TCRRecordSet::AllocFetchBuffer() {}

void TCRRecordSet::FreeFetchBuffer() {
  if (FFetchBuffer)
    Marshal::FreeHGlobal(FFetchBuffer);
  FFetchBuffer = nullptr;
  FFetchBufferSize = 0;
}

void TCRRecordSet::FetchBlock(PBlockHeader /*Block*/, bool /*FetchBack*/, int& RowsObtained) {
  RowsObtained = 0;
}

void TCRRecordSet::ProcessFetchedBlock(PBlockHeader /*Block*/, bool /*FetchBack*/) {}

void TCRRecordSet::ProcessNoRowsFetched(bool /*FetchBack*/) {}

bool TCRRecordSet::ProcessFetchException(const Exception& /*E*/) {
  return false;
}

bool TCRRecordSet::CanFetchBlock(bool /*FetchBack*/) {
  return true;
}

bool TCRRecordSet::CanFetchBack() {
  return false;
}

void TCRRecordSet::InitBlock(PBlockHeader Block) {
  if (!HasComplexFields())
    return;
  int Slots[64];
  std::vector<int> More;
  int Count = 0;
  for (int F = 0; F < Fields()->Count(); ++F) {
    TFieldDesc* Field = Fields()->Items(F);
    if (!Field->IsComplex() || Field->HasParent() || Field->FieldDescKind() == fdkCalculated)
      continue;
    if (Count < static_cast<int>(std::size(Slots)))
      Slots[Count++] = Field->Offset();
    else
      More.push_back(Field->Offset());
  }
  for (int I = 0; I < Block->ItemCount; ++I) {
    auto* Rec = static_cast<uint8_t*>(TBlockManager::GetRecordPtr(BlockMan()->BlockItem(Block, I)));
    for (int S = 0; S < Count; ++S)
      Marshal::WriteIntPtr(Rec + Slots[S], nullptr);
    for (int Offset : More)
      Marshal::WriteIntPtr(Rec + Offset, nullptr);
  }
}

void TCRRecordSet::FreeBlockComplexFields(PBlockHeader Block, int Count) {
  if (!HasComplexFields())
    return;
  for (int I = 0; I < Count; ++I)
    FreeComplexFields(TBlockManager::GetRecordPtr(BlockMan()->BlockItem(Block, I)),
                      /*WithBlob=*/true);
}

void TCRRecordSet::DoBeforeFetch(bool& Cancel) {
  if (FWaitForFetchBreak)
    throw EDatabaseError(LoadResString(SFetchCanceled));
  Cancel = false;
  if (FOnBeforeFetch)
    FOnBeforeFetch(Cancel);
  TCRCommand* Command = GetCommand();
  if (Cancel &&
      (Command->GetCursorState() == csFetching || Command->GetCursorState() == csFetchingAll))
    Command->SetCursorState(csFetched);
}

void TCRRecordSet::DoAfterFetch() {
  if (FOnAfterFetch)
    FOnAfterFetch();
}

bool TCRRecordSet::Fetch(bool FetchBack) {
  TCRCommand* Command = GetCommand();
  bool Result = false;
  const TCursorState State = Command->GetCursorState();
  if (State != csInactive && State != csFetched) {
    bool Cancel = false;
    DoBeforeFetch(Cancel);
    if (Cancel)
      return false;
    auto After = ScopeFinally([&] { DoAfterFetch(); });
    auto AtEnd = ScopeExit([&] {
      if (FetchBack)
        FBOF = true;
      else
        FEOF = true;
    });
    Result = InternalFetch(FetchBack);
    AtEnd.Release();
  }
  if (Command->GetCursorState() == csFetched && NeedUnPrepareAfterFetch()) {
    const TCommandType Type = Command->CommandType();
    InternalUnPrepare();
    Command->SetCommandType(Type);
    FPrepared = false;
  }
  return Result;
}

// Takes the free slots of Block off the block manager's free list (a block
// about to be refilled or freed).
static void DetachFreeSlots(TBlockManager* Man, PBlockHeader Block) {
  for (int I = 0; I < Block->ItemCount; ++I) {
    PItemHeader Slot = Man->BlockItem(Block, I);
    if (Slot->Flag != ItemFlagFree || Slot->Block != Block)
      continue;
    if (Slot->Prev)
      Slot->Prev->Next = Slot->Next;
    else if (Man->FirstFree == Slot)
      Man->FirstFree = Slot->Next;
    if (Slot->Next)
      Slot->Next->Prev = Slot->Prev;
    Slot->Prev = Slot->Next = nullptr;
    Slot->Flag = 0;
  }
}

bool TCRRecordSet::InternalFetch(bool FetchBack) {
  TCRCommand* Command = GetCommand();
  if (Command->GetCursorState() < csFetching)
    Command->SetCursorState(csFetching);
  if (!CanFetchBlock(FetchBack))
    return false;

  TBlockManager* Man = BlockMan();
  const uint16_t Count = BlockItemCount();
  PBlockHeader Block = nullptr;
  // A unidirectional set (or one over a scrollable cursor) keeps one block:
  // the next rows go over the rows of the block it holds.
  const bool Reuse = Man->FirstBlock && (FUniDirectional || CanFetchBack());
  int32_t LastOrder = LastItem ? LastItem->Order : 0;
  if (Reuse) {
    Block = Man->FirstBlock;
    // Every slot: a deleted row leaves a used one beyond the used count
    // (free slots hold no values).
    FreeBlockComplexFields(Block, Block->ItemCount);
    DetachFreeSlots(Man, Block);
    FirstItem = LastItem = CurrentItem = nullptr;
  } else {
    Man->AllocBlock(Block, Count);
  }
  if (!FFetchBuffer)
    AllocFetchBuffer();

  const PItemHeader OldFirst = FirstItem;
  const PItemHeader OldLast = LastItem;
  // Drops the block (the list stays as it was before the step).
  const auto DropBlock = [&] {
    Man->FreeBlock(Block);
    if (Reuse) {
      InitData();
      return;
    }
    FirstItem = OldFirst;
    LastItem = OldLast;
    if (FirstItem)
      FirstItem->Prev = nullptr;
    if (LastItem)
      LastItem->Next = nullptr;
  };

  InitBlock(Block);
  // A lost connection's error path may close the data set inside the step
  // (the connection disconnects, its data sets close): the close frees this
  // block with its values and all the other blocks, and nothing of the step
  // is left to undo.
  const uint32_t Frees = FDataFrees;
  int Rows = 0;
  try {
    auto Drop = ScopeFinally([&] {
      FInFetching = false;
      FBlockInFetch = nullptr;
      if (Frees != FDataFrees)
        return;
      FreeBlockComplexFields(Block, Block->ItemCount);
      DropBlock();
    });
    FInFetching = true;
    FBlockInFetch = Block;
    FetchBlock(Block, FetchBack, Rows);
    FInFetching = false;
    FBlockInFetch = nullptr;
    Drop.Release();
  } catch (const Exception& E) {
    if (ProcessFetchException(E))
      return false;
    throw;
  }
  FLastRowsObtained = Rows;
  if (Rows <= 0) {
    FreeBlockComplexFields(Block, Block->ItemCount);
    DropBlock();
    FreeFetchBuffer();
    ProcessNoRowsFetched(FetchBack);
    if (!Man->FirstBlock)
      InitData();
    return false;
  }
  LinkFetchedItems(Block, Rows, FetchBack);
  // The numbering of a reused block goes on from the rows it held before.
  if (Reuse && !FetchBack) {
    for (PItemHeader Item = FirstItem; Item; Item = Item->Next)
      Item->Order = ++LastOrder;
  }
  ProcessFetchedBlock(Block, FetchBack);
  const TCursorState State = Command->GetCursorState();
  if (State == csInactive || State == csFetched)
    FreeFetchBuffer();
  return true;
}

void TCRRecordSet::LinkFetchedItems(PBlockHeader Block, int Count, bool FetchBack) {
  TBlockManager* Man = BlockMan();
  const int Capacity = Block->ItemCount;
  for (int I = 0; I < Count; ++I) {
    PItemHeader Item = Man->BlockItem(Block, I);
    Item->Block = Block;
    Item->Flag = ItemFlagUsed;
    Item->Rollback = nullptr;
    InitItem(Item);
  }
  for (int I = Count; I < Capacity; ++I) {
    PItemHeader Item = Man->BlockItem(Block, I);
    Item->Block = Block;
    Item->Prev = nullptr;
    Item->Next = Man->FirstFree;
    Item->Flag = ItemFlagFree;
    Item->Rollback = nullptr;
    Item->Status = isUnmodified;
    Item->UpdateResult = urNone;
    if (Man->FirstFree)
      Man->FirstFree->Prev = Item;
    Man->FirstFree = Item;
  }
  Block->UsedItems = static_cast<uint16_t>(Count);
  PItemHeader NewFirst = Man->BlockItem(Block, 0);
  PItemHeader NewLast = Man->BlockItem(Block, Count - 1);
  if (!FetchBack) {
    const bool Empty = !FirstItem;
    int32_t Order = Empty ? 0 : LastItem->Order;
    for (int I = 0; I < Count; ++I) {
      PItemHeader Item = Man->BlockItem(Block, I);
      Item->Prev = LastItem;
      Item->Next = nullptr;
      if (LastItem)
        LastItem->Next = Item;
      else
        FirstItem = Item;
      LastItem = Item;
      Item->Order = ++Order;
    }
  } else {
    const bool Empty = !FirstItem;
    int32_t Order = Empty ? RecordCount() + 1 : FirstItem->Order;
    for (int I = Count - 1; I >= 0; --I) {
      PItemHeader Item = Man->BlockItem(Block, I);
      Item->Next = FirstItem;
      Item->Prev = nullptr;
      if (FirstItem)
        FirstItem->Prev = Item;
      else
        LastItem = Item;
      FirstItem = Item;
      Item->Order = --Order;
    }
  }
  FirstItem->Prev = nullptr;
  LastItem->Next = nullptr;
  DecryptRecords(NewFirst, NewLast);
  UpdateCachedBuffer(NewFirst, NewLast);
  ProcessFetchedRows(Block, Count, FetchBack);
  if (!FetchBack) {
    if (!FNoCountData)
      FRowsFetched += Count;
    if (Count < Capacity)
      FNoCountData = true;
  }
}

void TCRRecordSet::ProcessFetchedRows(PBlockHeader Block, int Count, bool FetchBack) {
  if (IsFiltered() && !FFetchAll) {
    TBlockManager* Man = BlockMan();
    InitFetchedItems(FetchBack ? Man->BlockItem(Block, Count - 1) : Man->BlockItem(Block, 0),
                     FNoCountData, FetchBack);
  } else if (!FetchBack && !FNoCountData) {
    FRecordCount += Count;
  }
}

// ---------------------------------------------------------------------------
// TCRRecordSet: navigation over rows fetched on demand

void TCRRecordSet::GetNextRecord(void* RecBuf) {
  if (GetEOF())
    return;
  if (!FirstItem && !Fetch(false)) {
    CurrentItem = nullptr;
    FEOF = true;
    return;
  }
  PItemHeader Next = GetBOF() || !CurrentItem ? FirstItem : CurrentItem->Next;
  for (;;) {
    while (!Next) {
      const PItemHeader OldLast = LastItem;
      if (!Fetch(false)) {
        CurrentItem = nullptr;
        FEOF = true;
        return;
      }
      Next = FUniDirectional || CanFetchBack() || !OldLast || !OldLast->Next ? FirstItem
                                                                             : OldLast->Next;
    }
    if (!OmitRecord(Next))
      break;
    Next = Next->Next;
  }
  CurrentItem = Next;
  FBOF = false;
  FEOF = false;
  if (RecBuf)
    BlockMan()->GetRecord(CurrentItem, RecBuf);
}

void TCRRecordSet::GetPriorRecord(void* RecBuf) {
  if (FUniDirectional) {
    FBOF = true;
    CurrentItem = nullptr;
    return;
  }
  TMemData::GetPriorRecord(RecBuf);
}

void TCRRecordSet::DeleteRecord() {
  if (!FUniDirectional) {
    TMemData::DeleteRecord();
    return;
  }
  // The engine's delete would fetch on the last row, and the reused block
  // would overwrite the row it is deleting.
  if (!CurrentItem)
    AssertionFailed(nullptr, __FILE__, __LINE__);
  CheckFetched(TBlockManager::GetRecordPtr(CurrentItem), nullptr);
  DoOnDelete();
  const PItemHeader Item = CurrentItem;
  --FRecordCount;
  if (Item->Next) {
    for (PItemHeader Later = Item->Next; Later; Later = Later->Next)
      --Later->Order;
    DeleteItem(Item); // the successor becomes current
    return;
  }
  // The next block goes over this one, numbered on from the deleted row.
  // When none comes and the cursor had ended without a step that brought
  // nothing, the block still holds the deleted row: the rows held were all
  // passed, so the set ends as after such a step.
  --Item->Order;
  if (!Fetch(false) && FirstItem) {
    TBlockManager* Man = BlockMan();
    if (PBlockHeader Block = Man->FirstBlock) {
      FreeBlockComplexFields(Block, Block->ItemCount);
      Man->FreeBlock(Block);
    }
    InitData();
  }
  CurrentItem = FirstItem;
  if (!CurrentItem)
    FEOF = true;
}

void TCRRecordSet::FilterUpdated() {
  TMemData::FilterUpdated();
  const TCursorState State = GetCommand()->GetCursorState();
  if (State != csInactive && State != csFetched)
    FEOF = false;
}

void TCRRecordSet::InitSortColumn(TSortColumn& Column) {
  TMemData::InitSortColumn(Column);
  if (TCRConnection* Connection = ConnectionIfAny(FCommand.get()))
    Column.SortType = static_cast<TSortType>(Connection->DefaultSortType());
}

void TCRRecordSet::SortItems() {
  if (FOrderSaved || IndexFieldCount() > 0)
    FetchAll();
  TMemData::SortItems();
}

} // namespace renovo
