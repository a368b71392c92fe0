// core/MemDS.cpp - the field-type map, the detail data link, the update
// handler and service bases, and the memory data set's structure: record
// buffers, opening and closing, record references, bookmarks and record
// numbers. Field definitions, field data and the blob stream stand in
// core/MemDSFields.cpp.
#include "core/MemDS.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemDSPrivate.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <cmath>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TDADetailDataLink, TDetailDataLink)
RENOVO_CLASS_IMPL(TDataSetUpdater, TObject)
RENOVO_CLASS_IMPL(TDataSetService, TObject)
RENOVO_COMPONENT_IMPL(TMemDataSet, TDataSet)

bool NoUpdateFailError = false;

void ConsistencyFailed(TMessageId Id, int Line) {
  throw EAssertionFailed(LoadResString(Id), u"MemDS", Line);
}

// ---------------------------------------------------------------------------
// TFieldTypeMap

TFieldTypeMap::~TFieldTypeMap() = default;

const TFieldTypeMap* TFieldTypeMap::Map() {
  static const TFieldTypeMap Instance;
  return &Instance;
}

TFieldType TFieldTypeMap::GetFieldType(uint16_t DataType) const {
  switch (DataType) {
  case dtUnknown:
    return ftUnknown;
  case dtAStr:
  case dtExtAStr:
    return ftString;
  case dtWStr:
  case dtExtWStr:
    return ftWideString;
  case dtInt8:
    return ftShortint;
  case dtInt16:
    return ftSmallint;
  case dtInt32:
    return ftInteger;
  case dtInt64:
  case dtUInt64:
    return ftLargeint;
  case dtUInt8:
    return ftByte;
  case dtUInt16:
    return ftWord;
  case dtUInt32:
    return ftLongWord;
  case dtSingle:
    return ftSingle;
  case dtFloat:
    return ftFloat;
  case dtExtended:
    return ftExtended;
  case dtCurrency:
    return ftCurrency;
  case dtBCD:
    return ftBCD;
  case dtFMTBCD:
    return ftFMTBcd;
  case dtDate:
    return ftDate;
  case dtTime:
    return ftTime;
  case dtDateTime:
    return ftDateTime;
  case dtSQLTimeStamp:
    return ftTimeStamp;
  case dtSQLTimeStampOffset:
    return ftCustomTimeStampOffset;
  case dtBool:
    return ftBoolean;
  case dtBytes:
    return ftBytes;
  case dtVarBytes:
  case dtExtVarBytes:
    return ftVarBytes;
  case dtBlob:
    return ftBlob;
  case dtMemo:
    return ftMemo;
  case dtWideMemo:
    return ftWideMemo;
  case dtVariant:
    return ftVariant;
  case dtObject:
    return ftADT;
  case dtReference:
    return ftReference;
  case dtArray:
    return ftArray;
  case dtTable:
    return ftDataSet;
  case dtGuid:
    return ftGuid;
  case dtCursor:
    return ftCursor;
  default:
    ConsistencyFailed(SUnknownDataType, __LINE__);
  }
}

uint16_t TFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
  // By field-type ordinal.
  static constexpr uint16_t Codes[] = {
      dtUnknown,  dtAStr,         dtInt16,    dtInt32,     dtUInt16,
      dtBool,     dtFloat,        dtCurrency, dtBCD,       dtDate,
      dtTime,     dtDateTime,     dtBytes,    dtVarBytes,  dtInt32,
      dtBlob,     dtMemo,         dtBlob,     dtMemo,      dtUnknown,
      dtUnknown,  dtUnknown,      dtCursor,   dtAStr,      dtWStr,
      dtInt64,    dtObject,       dtArray,    dtReference, dtTable,
      dtUnknown,  dtUnknown,      dtVariant,  dtUnknown,   dtUnknown,
      dtGuid,     dtSQLTimeStamp, dtFMTBCD,   dtWStr,      dtWideMemo,
      dtUnknown,  dtUnknown,      dtUInt32,   dtInt8,      dtUInt8,
      dtExtended, dtUnknown,      dtUnknown,  dtUnknown,   dtSQLTimeStampOffset,
      dtUnknown,  dtSingle};
  static_assert(sizeof(Codes) / sizeof(Codes[0]) == ftSingle + 1);
  uint16_t Result;
  if (FieldType == ftCustomTimeStampOffset)
    Result = dtSQLTimeStampOffset;
  else if (FieldType <= ftSingle)
    Result = Codes[FieldType];
  else
    Result = dtUnknown;
  if ((Result == dtInt16 || Result == dtInt64 || Result == dtFloat) &&
      (SubDataType == dtInt8 || SubDataType == dtUInt8 || SubDataType == dtUInt32 ||
       SubDataType == dtSingle))
    Result = SubDataType;
  return Result;
}

// ---------------------------------------------------------------------------
// TDADetailDataLink

TDADetailDataLink::TDADetailDataLink(TMemDataSet* DataSet) : FDataSet(DataSet) {}

TDADetailDataLink::~TDADetailDataLink() = default;

void TDADetailDataLink::ActiveChanged() {
  if (FDataSet && FDataSet->Active() && !FDataSet->ComponentState().Contains(csDestroying) &&
      Active())
    FDataSet->MasterChanged(nullptr);
}

void TDADetailDataLink::RecordChanged(TField* Field) {
  TDataSet* Master = DataSet();
  if (Field && Field->DataSet() != Master)
    return;
  if (!FDataSet->Active())
    return;
  if (Field && (FDataSet->State() == dsEdit || FDataSet->State() == dsInsert ||
                (Master && Master->State() == dsInsert)))
    return;
  FDataSet->MasterChanged(Field);
}

void TDADetailDataLink::CheckBrowseMode() {
  if (!FDataSet->Active())
    return;
  TDataSet* Master = DataSet();
  const bool DetailEditing = FDataSet->State() == dsEdit || FDataSet->State() == dsInsert;
  if (Master && Master->State() == dsInsert && DetailEditing)
    return;
  FDataSet->CheckBrowseMode();
}

TDataSet* TDADetailDataLink::GetDetailDataSet() {
  return FDataSet;
}

// ---------------------------------------------------------------------------
// TDataSetUpdater

TDataSetUpdater::TDataSetUpdater(TDataSetService* AOwner)
    : FDataSet(AOwner ? AOwner->DataSet() : nullptr), FDataSetService(AOwner) {
  if (!AOwner)
    ConsistencyFailed(SAssertionFailure, __LINE__);
}

TDataSetUpdater::~TDataSetUpdater() = default;

namespace {

// Keeps a data set's Modified flag across a write step.
class TModifiedKeeper {
public:
  explicit TModifiedKeeper(TMemDataSet* DataSet)
      : FDataSet(DataSet), FModified(DataSet->Modified()) {}
  ~TModifiedKeeper() { FDataSet->SetModifiedFlag(FModified); }
  TModifiedKeeper(const TModifiedKeeper&) = delete;
  TModifiedKeeper& operator=(const TModifiedKeeper&) = delete;

private:
  TMemDataSet* FDataSet;
  bool FModified;
};

} // namespace

void TDataSetUpdater::DoPerformAppend() {
  if (FDataSet->LocalUpdate())
    return;
  TModifiedKeeper Keep(FDataSet);
  if (FDataSet->InDeferredPost())
    PerformUpdate();
  else
    PerformAppend();
}

void TDataSetUpdater::DoPerformDelete() {
  if (FDataSet->LocalUpdate())
    return;
  TModifiedKeeper Keep(FDataSet);
  PerformDelete();
}

void TDataSetUpdater::DoPerformUpdate() {
  if (FDataSet->LocalUpdate())
    return;
  TModifiedKeeper Keep(FDataSet);
  PerformUpdate();
}

void TDataSetUpdater::FlushPendingBatch() {
  if (BatchUpdate())
    FlushBatch();
}

void TDataSetUpdater::DoApplyRecord(TUpdateRecKind UpdateKind, TUpdateRecAction& Action,
                                    bool LastItem) {
  // The action an OnUpdateRecord handler sets to ask for the default write.
  constexpr int DefaultWork = 10;
  TModifiedKeeper Keep(FDataSet);
  const TUpdateKind Kind = UpdateKind;
  auto Working = static_cast<TUpdateAction>(uaFail);
  try {
    bool Done = false;
    if (const TUpdateRecordEvent& Event = FDataSet->OnUpdateRecord()) {
      Event(FDataSet, Kind, Working);
      if (Working == uaFail && !NoUpdateFailError)
        DatabaseError(LoadResString(SUpdateFailed), FDataSet);
      if (Working == uaAbort)
        throw EAbort(LoadResString(SOperationAborted));
      Done = static_cast<int>(Working) != DefaultWork;
    }
    if (Done) {
      Action = static_cast<TUpdateRecAction>(Working);
      return;
    }
    switch (UpdateKind) {
    case ukUpdate:
      PerformUpdate();
      break;
    case ukInsert:
      PerformAppend();
      break;
    case ukDelete:
      PerformDelete();
      break;
    }
    if (BatchUpdate()) {
      if (!LastItem && !BatchIsFull()) {
        Action = urSuspended;
        return;
      }
      FlushBatch();
    }
    Action = urApplied;
  } catch (EDatabaseError& E) {
    const TUpdateErrorEvent& OnError = FDataSet->OnUpdateError();
    if (!OnError)
      throw;
    Working = uaFail;
    TData* Data = FDataSet->Data();
    const bool InCache = Data && Data->InCacheProcessing();
    if (Data)
      Data->SetInCacheProcessing(false);
    auto Restore = ScopeExit([&] {
      if (Data)
        Data->SetInCacheProcessing(InCache);
    });
    OnError(FDataSet, E, Kind, Working);
    if (Working == uaFail)
      throw;
    if (Working == uaAbort)
      throw EAbort(LoadResString(SOperationAborted));
    Action = static_cast<TUpdateRecAction>(Working);
  }
}

bool TDataSetUpdater::PerformAppend() {
  return true;
}
bool TDataSetUpdater::PerformDelete() {
  return true;
}
bool TDataSetUpdater::PerformUpdate() {
  return true;
}
bool TDataSetUpdater::CacheChanged() {
  return true;
}
bool TDataSetUpdater::CacheApplied() {
  return true;
}
bool TDataSetUpdater::CacheCanceled() {
  return true;
}
bool TDataSetUpdater::BatchUpdate() {
  return false;
}
bool TDataSetUpdater::BatchIsFull() {
  return false;
}
void TDataSetUpdater::FlushBatch() {}

// ---------------------------------------------------------------------------
// TDataSetService

TDataSetService::TDataSetService(TMemDataSet* AOwner) : FDataSet(AOwner) {}

TDataSetService::~TDataSetService() = default;

TDataSetServiceClass TDataSetService::ServiceClass() {
  static const TDataSetServiceClassDesc Desc = {
      StaticClass(), [](TMemDataSet* Owner) -> std::unique_ptr<TDataSetService> {
        auto Service = std::make_unique<TDataSetService>(Owner);
        Service->CreateDataSetUpdater();
        return Service;
      }};
  return &Desc;
}

void TDataSetService::CreateDataSetUpdater() {
  SetDataSetUpdater(std::make_unique<TDataSetUpdater>(this));
}

void TDataSetService::SetDataSetUpdater(std::unique_ptr<TDataSetUpdater> Value) {
  FUpdater = std::move(Value);
}

namespace {

// 10^Digits - 1 as the largest value of Digits decimal digits, or 0 (no
// range) when Digits is 0 or the type holds every value of that many
// digits and more (TypeDigits: the digit count of the type's largest
// value).
int64_t DigitsRange(int Digits, int TypeDigits) {
  if (Digits <= 0 || Digits >= TypeDigits)
    return 0;
  int64_t Power = 1;
  for (int I = 0; I < Digits; ++I)
    Power *= 10;
  return Power - 1;
}

} // namespace

void TDataSetService::SetNumberRange(TFieldDef* FieldDef) {
  TData* Data = FDataSet->Data();
  TField* Field = FDataSet->FindField(FieldDef->Name());
  if (!Data || !Field)
    return;
  const TFieldType Type = FieldDef->DataType();
  if (Type != ftSmallint && Type != ftInteger && Type != ftFloat && Type != ftLargeint)
    return;
  FDataSet->CheckFieldCompatible(Field, FieldDef);
  TFieldDesc* Desc = Data->FindField(FieldDef->Name());
  if (!Desc)
    return;
  const int Length = Desc->Length();
  const int Scale = Desc->Scale();
  switch (Type) {
  case ftSmallint:
  case ftInteger:
    if (auto* IntField = dynamic_cast<TIntegerField*>(Field)) {
      const int64_t Max = DigitsRange(Length, Type == ftSmallint ? 5 : 10);
      if (Max > 0) {
        IntField->SetMaxValue(static_cast<int32_t>(Max));
        IntField->SetMinValue(static_cast<int32_t>(-Max));
      }
    }
    break;
  case ftLargeint:
    if (auto* BigField = dynamic_cast<TLargeintField*>(Field)) {
      const int64_t Max = DigitsRange(Length, 19);
      if (Max > 0) {
        BigField->SetMaxValue(Max);
        BigField->SetMinValue(-Max);
      }
    }
    break;
  default: // ftFloat
    if (auto* FloatField = dynamic_cast<TFloatField*>(Field);
        FloatField && Length >= 1 && Length <= 15) {
      FloatField->SetPrecision(Length);
      const double Max = std::pow(10.0, Length - Scale) - std::pow(10.0, -Scale);
      FloatField->SetMaxValue(Max);
      FloatField->SetMinValue(-Max);
    }
    break;
  }
}

TClass TDataSetService::GetFieldClass(TFieldType FieldType, uint16_t) {
  if (FieldType == ftCustomTimeStampOffset)
    return TSQLTimeStampOffsetField::StaticClass();
  return DefaultFieldClass(FieldType);
}

void TDataSetService::InitUpdateableFlags() {
  TData* Data = FDataSet->Data();
  if (!Data || FDataSet->DefaultFields() || FDataSet->FieldCount() == 0)
    return;
  TFieldDescs* Descs = Data->Fields();
  for (int I = 0; I < Descs->Count(); ++I) {
    TFieldDesc* Desc = Descs->Items(I);
    const String& Name = Desc->ParentField() ? Desc->ActualName() : Desc->Name();
    Desc->SetUpdateable(FDataSet->FindField(Name) != nullptr);
  }
}

void TDataSetService::PreInitCursor() {}

bool TDataSetService::SetProp(int, const Variant&) {
  ConsistencyFailed(SAssertionFailure, __LINE__);
}

bool TDataSetService::GetProp(int, Variant&) {
  ConsistencyFailed(SAssertionFailure, __LINE__);
}

// ---------------------------------------------------------------------------
// TMemDataSet: construction and the record set

TMemDataSet::TMemDataSet(TComponent* AOwner)
    : TDataSet(AOwner),
      FDataLink(MakeObject<TDADetailDataLink>(this)), FUpdateRecordTypes{rtModified, rtInserted,
                                                                         rtUnmodified} {}

TMemDataSet::~TMemDataSet() {
  FreeCursorBuffers();
  if (FDataBorrowed)
    (void)FData.release();
}

bool TMemDataSet::ReadsAsMemDataSet() const {
  return ClassType() == TMemDataSet::StaticClass();
}

void TMemDataSet::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { TDataSet::BeforeDestruction(); });
  Errors.Run([this] { FDataLink.reset(); });
  Errors.Run([this] { UnPrepare(); });
  Errors.Run([this] { SetData(nullptr); });
  Errors.Run([this] { SetDataSetService(nullptr); });
  Errors.Raise();
}

void TMemDataSet::CheckData(int Line) const {
  if (!FData)
    ConsistencyFailed(SRecordSetMissing, Line);
}

void TMemDataSet::ReleaseKeptBlocks() {
  if (auto* MemData = dynamic_cast<TMemData*>(FData.get()))
    MemData->ReleaseKeptBlocks();
}

void TMemDataSet::CreateData() {
  SetData(std::make_unique<TMemData>());
}

void TMemDataSet::SetBorrowedData(TData* Value) {
  SetData(std::unique_ptr<TData>(Value));
  FDataBorrowed = Value != nullptr;
}

void TMemDataSet::SetData(std::unique_ptr<TData> Value) {
  if (FDataBorrowed) {
    (void)FData.release();
    FDataBorrowed = false;
  }
  FData = std::move(Value);
  FPlainMemData = FData && FData->ClassType() == TMemData::StaticClass()
                      ? static_cast<TMemData*>(FData.get())
                      : nullptr;
  SetDirectReadStamp(FData ? &FData->ReadStamp() : nullptr);
  FCalcFieldsMapping.clear();
  FReadPlans.clear();
  if (!FData)
    return;
  // The field definitions describe the record set that was: a new one may
  // hold other columns, in another order, of other types.
  FieldDefs()->SetUpdated(false);
  TData* D = FData.get();
  D->SetCachedUpdates(FCachedUpdates);
  D->SetLocalUpdate(FLocalUpdate);
  D->SetSparseArrays(SparseArrays());
  D->SetFilterItemTypes(UpdateRecordTypesToItemTypes(FUpdateRecordTypes));
  if (auto* MemData = dynamic_cast<TMemData*>(D))
    MemData->SetIndexFieldNames(FIndexFieldNames);
  auto Updater = [this]() -> TDataSetUpdater* {
    return FDataSetService ? FDataSetService->Updater() : nullptr;
  };
  D->SetOnAppend([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoPerformAppend();
  });
  D->SetOnDelete([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoPerformDelete();
  });
  D->SetOnUpdate([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoPerformUpdate();
  });
  D->SetOnApplyRecord(
      [Updater](TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem) {
        if (TDataSetUpdater* U = Updater())
          U->DoApplyRecord(UpdateKind, Action, LastItem);
      });
  D->SetOnCacheChanged([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoCacheChanged();
  });
  D->SetOnCacheApplied([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoCacheApplied();
  });
  D->SetOnCacheCanceled([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->DoCacheCanceled();
  });
  D->SetAfterApplyUpdates([Updater] {
    if (TDataSetUpdater* U = Updater())
      U->FlushPendingBatch();
  });
  if (FCreateCalcFieldDescs) {
    D->SetOnGetCachedFields([this] { HandleGetCachedFields(); });
    D->SetOnGetCachedBuffer(
        [this](void* Buffer, void* Source) { HandleGetCachedBuffer(Buffer, Source); });
  }
  SetMasterDetailFilter();
}

TItemTypes TMemDataSet::UpdateRecordTypesToItemTypes(TUpdateRecordTypes Value) {
  TItemTypes Result;
  if (Value.Contains(rtUnmodified))
    Result.Include(isUnmodified);
  if (Value.Contains(rtModified))
    Result.Include(isUpdated);
  if (Value.Contains(rtInserted))
    Result.Include(isAppended);
  if (Value.Contains(rtDeleted))
    Result.Include(isDeleted);
  return Result;
}

TDataSetService* TMemDataSet::DataSetService() {
  if (!FDataSetService)
    SetDataSetService(GetDataSetServiceClass()->Create(this));
  return FDataSetService.get();
}

TDataSetServiceClass TMemDataSet::GetDataSetServiceClass() {
  return TDataSetService::ServiceClass();
}

void TMemDataSet::SetDataSetService(std::unique_ptr<TDataSetService> Value) {
  FDataSetService = std::move(Value);
}

void TMemDataSet::CheckDataSetService() {
  TDataSetServiceClass Class = GetDataSetServiceClass();
  if (!FDataSetService || FDataSetService->ClassType() != Class->Class)
    SetDataSetService(Class->Create(this));
}

TFieldTypeMapClass TMemDataSet::GetFieldTypeMapClass() {
  return TFieldTypeMap::Map();
}

void TMemDataSet::SetPrepared(bool Value) {
  if (Value)
    Prepare();
  else
    UnPrepare();
}

void TMemDataSet::Prepare() {
  if (Prepared() || !FData)
    return;
  FData->Prepare();
  DataSetService()->PreInitCursor();
  InitFieldDefs();
}

void TMemDataSet::UnPrepare() {
  if (Active())
    Close();
  if (FData)
    FData->UnPrepare();
  if (!ComponentState().Contains(csDestroying))
    FieldDefs()->SetUpdated(false);
}

void TMemDataSet::CheckPrepared() const {
  if (!Prepared())
    DatabaseError(LoadResString(SDataSetNotPrepared), this);
}

void TMemDataSet::SetLocalUpdate(bool Value) {
  FLocalUpdate = Value;
  if (FData)
    FData->SetLocalUpdate(Value);
}

void TMemDataSet::SetSparseArrays(bool Value) {
  if (Value == SparseArrays())
    return;
  UnPrepare();
  TDataSet::SetSparseArrays(Value);
  if (FData)
    FData->SetSparseArrays(Value);
}

void TMemDataSet::DataChanged() {
  if (FDisableResync) {
    FDataWasChanged = true;
    return;
  }
  FDataWasChanged = false;
  UpdateCursorPos();
  CursorPosChanged();
  Resync(TResyncMode());
}

void TMemDataSet::ReplaceCharInString(String& S, Char Old, Char New) {
  if (Old == New)
    return;
  const size_t At = S.find(Old);
  if (At != String::npos)
    S[At] = New;
}

void TMemDataSet::AssignTo(TPersistent* Dest) const {
  auto* Target = dynamic_cast<TMemDataSet*>(Dest);
  if (!Target) {
    TDataSet::AssignTo(Dest);
    return;
  }
  Target->SetCachedUpdates(FCachedUpdates);
  Target->SetLocalConstraints(FLocalConstraints);
  Target->SetLocalUpdate(FLocalUpdate);
  Target->SetMasterSource(FDataLink ? FDataLink->DataSource() : nullptr);
  Target->SetMasterFields(FMasterFields);
  Target->SetDetailFields(FDetailFields);
  Target->SetDetailDelay(FDetailDelay);
}

void TMemDataSet::SetBlockReadSize(int Value) {
  if (Value != BlockReadSize() && (Value > 0 || Value < -1) && Active())
    UpdateCursorPos();
  TDataSet::SetBlockReadSize(Value);
}

bool TMemDataSet::GetCanModify() {
  return true;
}

// ---------------------------------------------------------------------------
// Record buffers

TRecordBuffer TMemDataSet::NewRecordBuffer() {
  // Zeroed whole: the record information of a buffer that only receives
  // records (old values) is read as well.
  auto* Buffer = static_cast<TRecordBuffer>(Marshal::AllocHGlobal(FRecBufSize));
  std::memset(Buffer, 0, static_cast<size_t>(FRecBufSize));
  return Buffer;
}

void TMemDataSet::DisposeRecordBuffer(TRecordBuffer& Buffer) {
  if (!Buffer)
    return;
  ReleaseBufferRef(Buffer, false);
  Marshal::FreeHGlobal(Buffer);
  Buffer = nullptr;
}

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  return NewRecordBuffer();
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  DisposeRecordBuffer(Buffer);
}

// 32-bit: a record of many wide columns is larger than 64 KB.
int TMemDataSet::GetRecordSize() {
  return FData ? FData->RecordSize() : 0;
}

void TMemDataSet::AddBufferRef(TRecordBuffer Buffer) {
  if (!FNeedAddRef)
    return;
  Buffer[FRecInfoOfs + RecInfoRefFlag] = 1;
  FData->AddRef(Buffer);
}

void TMemDataSet::ReleaseBufferRef(TRecordBuffer Buffer, bool Force) {
  if (Buffer[FRecInfoOfs + RecInfoRefFlag] == 0)
    return;
  FData->ReleaseRef(Buffer, FIsResync, Force);
  Buffer[FRecInfoOfs + RecInfoRefFlag] = 0;
}

void TMemDataSet::ReleaseBufferRefs() {
  if (!FNeedAddRef || !FData)
    return;
  for (int I = 0; I <= BufferCount(); ++I)
    if (TRecordBuffer Buffer = Buffers(I))
      ReleaseBufferRef(Buffer, false);
}

namespace {

// The record set as FetchRecord uses it: through its virtual methods, as
// any record set class may answer them.
struct TVirtualAccess {
  TData* Data;
  void GetRecord(void* Buffer) const { Data->GetRecord(Buffer); }
  void GetNextRecord(void* Buffer) const { Data->GetNextRecord(Buffer); }
  void GetPriorRecord(void* Buffer) const { Data->GetPriorRecord(Buffer); }
  bool GetBOF() const { return Data->GetBOF(); }
  bool GetEOF() const { return Data->GetEOF(); }
  int GetRecordNo() const { return Data->GetRecordNo(); }
  TItemStatus GetUpdateStatus() const { return Data->GetUpdateStatus(); }
  void GetBookmark(TRecBookmark* Bookmark) const { Data->GetBookmark(Bookmark); }
};

// The same for a TMemData of no class of its own: TMemData's methods called
// directly, the reads inline (a browse in code makes them for every record).
struct TMemDataAccess {
  TMemData* Data;
  void GetRecord(void* Buffer) const { Data->TMemData::GetRecord(Buffer); }
  void GetNextRecord(void* Buffer) const {
    if (!Data->StepWithinBlock(Buffer))
      Data->TMemData::GetNextRecord(Buffer);
  }
  void GetPriorRecord(void* Buffer) const { Data->TMemData::GetPriorRecord(Buffer); }
  bool GetBOF() const { return Data->TMemData::GetBOF(); }
  bool GetEOF() const { return Data->TMemData::GetEOF(); }
  int GetRecordNo() const { return Data->TMemData::GetRecordNo(); }
  TItemStatus GetUpdateStatus() const { return Data->TMemData::GetUpdateStatus(); }
  void GetBookmark(TRecBookmark* Bookmark) const { Data->TMemData::GetBookmark(Bookmark); }
};

} // namespace

TGetResult TMemDataSet::FetchRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
  CheckData(__LINE__);
  if (FPlainMemData)
    return FetchRecordWith(TMemDataAccess{FPlainMemData}, Buffer, GetMode);
  return FetchRecordWith(TVirtualAccess{FData.get()}, Buffer, GetMode);
}

template <class TAccess>
TGetResult TMemDataSet::FetchRecordWith(TAccess Data, TRecordBuffer Buffer, TGetMode GetMode) {
  ReleaseBufferRef(Buffer, false);
  switch (GetMode) {
  case gmCurrent:
    if (Data.GetBOF())
      return grBOF;
    if (Data.GetEOF())
      return grEOF;
    Data.GetRecord(Buffer);
    break;
  case gmNext:
    Data.GetNextRecord(Buffer);
    break;
  case gmPrior:
    Data.GetPriorRecord(Buffer);
    break;
  }
  if (Data.GetBOF())
    return grBOF;
  if (Data.GetEOF())
    return grEOF;
  // Through one pointer: each write through the buffer would otherwise read
  // the offset again.
  uint8_t* const RecInfo = Buffer + FRecInfoOfs;
  const int32_t RecNo = Data.GetRecordNo();
  std::memcpy(RecInfo + RecInfoRecNo, &RecNo, sizeof(RecNo));
  RecInfo[RecInfoStatus] = static_cast<uint8_t>(Data.GetUpdateStatus());
  RecInfo[RecInfoBookmarkFlag] = bfCurrent;
  AddBufferRef(Buffer);
  if (!FCacheCalcFields)
    GetCalcFields(Buffer);
  // Written in place (the packed bookmark fits any address): a copy of a
  // bookmark just written field by field reads it back wider than it was
  // stored, which stalls the load on every record a browse fetches.
  auto* Bookmark = reinterpret_cast<TRecBookmark*>(Buffer + FBookmarkOfs);
  *Bookmark = TRecBookmark(); // a record set may fill in part of it
  Data.GetBookmark(Bookmark);
  return grOK;
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  return FetchRecord(Buffer, GetMode, DoCheck);
}

TGetResult TMemDataSet::GetNextRecordInto(TRecordBuffer Buffer) {
  // A plain TMemData steps with FetchRecord's work for the one mode, inline.
  if (FPlainMemData)
    return FetchRecordWith(TMemDataAccess{FPlainMemData}, Buffer, gmNext);
  return FetchRecord(Buffer, gmNext, true);
}

void TMemDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(Buffer + FBookmarkOfs, Buffer + FBookmarkOfs + MemBookmarkSize);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  if (Data.size() == static_cast<size_t>(MemBookmarkSize))
    std::memcpy(Buffer + FBookmarkOfs, Data.data(), Data.size());
  else
    std::memset(Buffer + FBookmarkOfs, 0, MemBookmarkSize);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + RecInfoBookmarkFlag]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecInfoOfs + RecInfoBookmarkFlag] = Value;
}

namespace {

// A bookmark's bytes as the record set's bookmark; false for a foreign size.
bool ReadBookmark(const TBookmark& Bookmark, TRecBookmark& Result) {
  if (Bookmark.size() != sizeof(TRecBookmark))
    return false;
  std::memcpy(&Result, Bookmark.data(), sizeof(Result));
  return true;
}

} // namespace

void TMemDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  CheckData(__LINE__);
  TRecBookmark B;
  if (ReadBookmark(Bookmark, B))
    FData->SetToBookmark(&B);
}

bool TMemDataSet::BookmarkValid(const TBookmark& Bookmark) {
  TRecBookmark B;
  return FData && ReadBookmark(Bookmark, B) && FData->BookmarkValid(&B);
}

int TMemDataSet::CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
  if (!FData)
    return 0;
  TRecBookmark R1, R2;
  const bool Has1 = ReadBookmark(B1, R1);
  const bool Has2 = ReadBookmark(B2, R2);
  return FData->CompareBookmarks(Has1 ? &R1 : nullptr, Has2 ? &R2 : nullptr);
}

void TMemDataSet::InternalFirst() {
  CheckData(__LINE__);
  FData->SetToBegin();
}

void TMemDataSet::InternalLast() {
  CheckData(__LINE__);
  FData->SetToEnd();
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  TBookmark Bookmark;
  GetBookmarkData(Buffer, Bookmark);
  InternalGotoBookmark(Bookmark);
  if (FData->NeedGetRecordAfterGotoBookmark() && GetBookmarkFlag(Buffer) != bfInserted)
    FetchRecord(Buffer, gmCurrent, false);
}

bool TMemDataSet::IsSequenced() {
  return true;
}

int TMemDataSet::GetRecordCount() {
  return FData && FData->Active() ? FData->GetRecordCount() : 0;
}

int TMemDataSet::GetRecNo() {
  TRecordBuffer Buffer;
  if (!GetActiveRecBuf(Buffer))
    return 0;
  int32_t RecNo;
  std::memcpy(&RecNo, Buffer + FRecInfoOfs + RecInfoRecNo, sizeof(RecNo));
  return RecNo;
}

void TMemDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  DoBeforeScroll();
  FData->SetRecordNo(Value);
  Resync(TResyncMode());
  DoAfterScroll();
}

void TMemDataSet::Resync(TResyncMode Mode) {
  if (!Active())
    return;
  FIsResync = true;
  auto Done = ScopeExit([this] { FIsResync = false; });
  TDataSet::Resync(Mode);
}

bool TMemDataSet::GetStateRecBuf(TRecordBuffer& Buffer) {
  const bool InCache = FData && FData->InCacheProcessing();
  switch (State()) {
  case dsBrowse:
    if (InCache)
      Buffer = FNewCacheRecBuf;
    else if (IsEmpty() || !FData || !FData->Active())
      Buffer = nullptr;
    else
      Buffer = ActiveBuffer();
    break;
  case dsEdit:
  case dsInsert:
    Buffer = ActiveBuffer();
    break;
  case dsSetKey:
    Buffer = FRangeCurrentBuffer;
    break;
  case dsCalcFields:
  case dsInternalCalc:
    Buffer = CalcBuffer();
    break;
  case dsFilter:
    Buffer = FFilterBuffer;
    break;
  case dsNewValue:
    Buffer = InCache ? FNewCacheRecBuf : ActiveBuffer();
    break;
  case dsOldValue:
    if (FInDeferredPost) {
      Buffer = FOldDeferredPostBuf;
    } else if (InCache) {
      Buffer = FOldCacheRecBuf;
    } else if (IsEmpty() || !FOldRecBuf || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
      Buffer = nullptr;
    } else {
      // The stored record first: a record set without before-images
      // (GetOldRecord does nothing) shows it as the old values.
      UpdateCursorPos();
      FData->GetRecord(FOldRecBuf);
      FData->GetOldRecord(FOldRecBuf);
      Buffer = FOldRecBuf;
    }
    break;
  case dsBlockRead:
    Buffer = IsEmpty() ? nullptr : ActiveBuffer();
    break;
  default:
    Buffer = nullptr;
    break;
  }
  return Buffer != nullptr;
}

// ---------------------------------------------------------------------------
// Opening and closing

bool TMemDataSet::IsCursorOpen() {
  return FData && FData->Active();
}

void TMemDataSet::InternalInitFieldDefs() {
  InitFieldDescs();
}

void TMemDataSet::OpenCursor(bool InfoQuery) {
  TDataSet::OpenCursor(InfoQuery);
  if (InfoQuery)
    return;
  FreeCursorBuffers();
  FOldRecBuf = NewRecordBuffer();
  // Key buffers start empty: every key null, no handles in their slots.
  for (TRecordBuffer* Key : {&FRangeStartBuffer, &FRangeEndBuffer}) {
    *Key = NewRecordBuffer();
    std::memset(*Key, 0, static_cast<size_t>(FRecBufSize));
    FData->InitRecord(*Key);
  }
}

void TMemDataSet::InternalOpen() {
  OpenData();
}

void TMemDataSet::OpenData() {
  CheckData(__LINE__);
  FCalcFieldsMapping.clear();
  FReadPlans.clear();
  FData->Open(); // a failed open is closed by the framework's close
  DataSetService()->PreInitCursor();
  InitFieldDefs();
  if (DefaultFields()) {
    CreateFields();
  } else {
    for (int I = 0; I < FieldDefs()->Count(); ++I) {
      TFieldDef* Def = FieldDefs()->Items(I);
      if (Def->DataType() != ftString)
        continue;
      TField* Field = FindField(Def->Name());
      if (Field && Field->FieldKind() == fkData) {
        CheckFieldCompatible(Field, Def);
        Field->SetSize(Def->Size());
      }
    }
  }
  if (FNumberRange)
    for (int I = 0; I < FieldDefs()->Count(); ++I)
      DataSetService()->SetNumberRange(FieldDefs()->Items(I));
  DataSetService()->InitUpdateableFlags();
  // Its DataEvent adds to the base's only for a parent's scroll; a class of
  // its own may add more.
  SetPlainMoveEvents(ReadsAsMemDataSet());
  BindFields(true);
  // Fields bound anew hold no place from before.
  FData->RenewReadStamp();
  if (auto* MemData = dynamic_cast<TMemData*>(FData.get())) {
    TFieldDescs* Descs = MemData->Fields();
    if (Descs->Count() > 0 && Descs->Items(Descs->Count() - 1)->FieldDescKind() == fdkCached)
      MemData->UpdateCachedBuffer(nullptr, nullptr);
  }
  if (ObjectView())
    SetObjectFieldTypeNames(Fields());
  SetBookmarkSize(MemBookmarkSize);
  if (!FCreateCalcFieldDescs)
    FRecInfoOfs = FData->RecordSize() + CalcFieldsSize();
  else if (FCacheCalcFields)
    FRecInfoOfs = FData->RecordSize();
  else
    FRecInfoOfs = FData->RecordSize() + FData->CalcRecordSize();
  FBookmarkOfs = FRecInfoOfs + RecInfoSize;
  FRecBufSize = FBookmarkOfs + MemBookmarkSize;
  if (auto* MemData = dynamic_cast<TMemData*>(FData.get());
      MemData && MemData->IndexFieldCount() > 0)
    MemData->SortItems();
  CreateConstraints();
  bool Refilter = FCachedUpdates;
  if (Filtered()) {
    ActivateFilters();
    Refilter = true;
  }
  if (IsMasterActive() && UseLocalMasterDetail()) {
    UpdateLocalMDLinks(nullptr);
    Refilter = true;
  }
  if (Refilter)
    FData->FilterUpdated();
  // The framework reads the first window from before the first record,
  // wherever the provider's fetch left the record set.
  FData->SetToBegin();
}

void TMemDataSet::DoAfterOpen() {
  TDataSet::DoAfterOpen();
  DataEvent(deDataSetChange, 0);
}

void TMemDataSet::FreeCursorBuffers() {
  for (TRecordBuffer* Buffer : {&FOldRecBuf, &FRangeStartBuffer, &FRangeEndBuffer}) {
    if (*Buffer)
      Marshal::FreeHGlobal(*Buffer);
    *Buffer = nullptr;
  }
}

void TMemDataSet::CloseCursor() {
  DisableDetailRefreshTimer();
  if (FData) {
    FData->SetFilterRangeFunc(nullptr);
    if (FData->HasComplexFields() && (FInInserting || FInEditing) && BufferCount() > 0) {
      TRecordBuffer Buffer = ActiveBuffer();
      ReleaseBufferRef(Buffer, FInInserting);
      if (FInInserting)
        FData->FreeComplexFields(Buffer, /*WithBlob=*/true);
      else
        FData->CancelRecord(Buffer);
    }
    FInInserting = false;
    FInEditing = false;
    EndDeferredPost();
    if (FData->HasComplexFields())
      for (TRecordBuffer Key : {FRangeStartBuffer, FRangeEndBuffer})
        if (Key)
          FData->FreeComplexFields(Key, /*WithBlob=*/true);
    FreeCursorBuffers();
  }
  FRanged = false;
  auto Detach = ScopeExit([this] { FParentDataSet = nullptr; });
  TDataSet::CloseCursor();
}

void TMemDataSet::InternalClose() {
  CloseData();
}

void TMemDataSet::CloseData() {
  auto ClearLinks = ScopeExit([this] {
    FLocalMDLinks.clear();
    FReadPlans.clear();
  });
  if (!FData)
    return;
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
  FData->Close();
  DeactivateFilters();
}

void TMemDataSet::ReopenData() {
  CheckData(__LINE__);
  FData->Reopen();
}

void TMemDataSet::InternalRefresh() {
  FReadPlans.clear(); // the record set may describe its fields again
  ReleaseBufferRefs();
  ReopenData();
}

// ---------------------------------------------------------------------------
// Events

void TMemDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deParentScroll && FParentDataSet)
    HandleParentScroll();
  TDataSet::DataEvent(Event, Info);
}

// A nested data set starts again from its first record when its parent
// moved to another record. The parent's record is told by its bookmark's
// bytes, compared whole: a sum of the bytes would take two records with
// the same sum for one.
void TMemDataSet::HandleParentScroll() {
  TBytes Position;
  if (!FParentDataSet->IsEmpty())
    FParentDataSet->GetBookmarkData(FParentDataSet->ActiveBuffer(), Position);
  if (!FLastParentPos.empty() && FLastParentPos == Position) {
    UpdateCursorPos();
    Resync(TResyncMode());
  } else {
    First();
    FLastParentPos = std::move(Position);
  }
}

} // namespace renovo
