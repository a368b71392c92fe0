// core/MemData.cpp - the record set (TData): its class operations, the
// layout of its records, its lifecycle, field set-up, navigation, cached
// updates and events, and the unit's services. Field access, Variants,
// comparison and blobs are in MemDataAccess/Variant/Compare/Blobs.cpp, the
// descriptors it is built from in MemDataTypes.cpp.
//
// Record buffer (RecordSize bytes), then the calculated area when the buffer
// holds calculated values:
//
//   [data area: DataSize bytes][indicators: 1 per descriptor][pad to even]
//   [calculated values: CalcDataSize][indicators: 1 per calculated][pad]
//
// A data field's indicator is at DataSize + FieldNo - 1, a calculated
// field's at RecordSize + CalcDataSize + ActualFieldNo - 1. Child fields
// take no bytes of the data area; their values live in the object that
// their top-level field holds. Slots of heap strings, blobs and objects are
// SizeOfHandle bytes holding a pointer (a string-heap buffer) or a shared
// object's handle. A record holds one reference to each of them; the record
// that drops its reference clears the slot, so a slot is never left pointing
// at a value the record no longer counts.
#include "core/MemData.h"

#include "core/Blobs.h"
#include "core/CRConsts.h"
#include "core/CRFunctions.h"
#include "core/MemDataPrivate.h"
#include "core/MemUtils.h"
#include "core/StringHeap.h"
#include "rtl/Dates.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace renovo {

RENOVO_DATA_CLASS_IMPL(
    TData, TObject, []() -> TObject* { return new TData(); },
    (TDataClassOps{&TData::GetBufferSize, &TData::IsBlobDataType, &TData::IsObjectDataType,
                   &TData::IsSharedObjectDataType, &TData::IsComplexDataType,
                   &TData::GetDateFromBuf, &TData::PutDateToBuf}))

// ---------------------------------------------------------------------------
// Record-set classes

// The entry of Cls or of its nearest ancestor that has one; TData has all.
template <typename F>
static F FindOp(TRecordSetClass Cls, F TDataClassOps::*Entry) {
  for (;;) {
    RENOVO_ASSERT(Cls != nullptr);
    if (Cls->Ops.*Entry)
      return Cls->Ops.*Entry;
    Cls = static_cast<TRecordSetClass>(Cls->Parent);
  }
}

int TDataClassDesc::GetBufferSize(uint16_t DataType, int LengthInChars) const {
  return FindOp(this, &TDataClassOps::GetBufferSize)(this, DataType, LengthInChars);
}

bool TDataClassDesc::IsBlobDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsBlobDataType)(this, DataType);
}

bool TDataClassDesc::IsObjectDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsObjectDataType)(this, DataType);
}

bool TDataClassDesc::IsSharedObjectDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsSharedObjectDataType)(this, DataType);
}

bool TDataClassDesc::IsComplexDataType(uint16_t DataType) const {
  return FindOp(this, &TDataClassOps::IsComplexDataType)(this, DataType);
}

void TDataClassDesc::GetDateFromBuf(const void* Buf, void* Date, bool HasParent,
                                    TDateFormat Format) const {
  FindOp(this, &TDataClassOps::GetDateFromBuf)(this, Buf, Date, HasParent, Format);
}

void TDataClassDesc::PutDateToBuf(void* Buf, const void* Date, bool HasParent,
                                  TDateFormat Format) const {
  FindOp(this, &TDataClassOps::PutDateToBuf)(this, Buf, Date, HasParent, Format);
}

// ---------------------------------------------------------------------------
// Record sets: class operations

int TData::GetBufferSize(TRecordSetClass, uint16_t DataType, int LengthInChars) {
  return DataTypeBufferSize(DataType, LengthInChars);
}

bool TData::IsBlobDataType(TRecordSetClass, uint16_t DataType) {
  return DataType >= dtBlob && DataType <= dtWideMemo;
}

bool TData::IsObjectDataType(TRecordSetClass, uint16_t) {
  return false;
}

bool TData::IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType) {
  return Cls->IsBlobDataType(DataType) || Cls->IsObjectDataType(DataType);
}

bool TData::IsComplexDataType(TRecordSetClass Cls, uint16_t DataType) {
  switch (DataType) {
  case dtExtAStr:
  case dtExtWStr:
  case dtExtVarBytes:
  case dtVariant:
    return true;
  default:
    return Cls->IsSharedObjectDataType(DataType);
  }
}

void TData::GetDateFromBuf(TRecordSetClass, const void* Buf, void* Date, bool, TDateFormat Format) {
  TDateTime Stored;
  std::memcpy(&Stored, Buf, sizeof(Stored));
  switch (Format) {
  case dfMSecs: {
    const double MSecs = static_cast<double>(TimeStampToMSecs(DateTimeToTimeStamp(Stored)));
    std::memcpy(Date, &MSecs, sizeof(MSecs));
    break;
  }
  case dfDateTime:
    std::memcpy(Date, Buf, sizeof(TDateTime));
    break;
  case dfTime: {
    const int32_t Time = DateTimeToTimeStamp(Stored).Time;
    std::memcpy(Date, &Time, sizeof(Time));
    break;
  }
  case dfDate: {
    const int32_t Day = DateTimeToTimeStamp(Stored).Date;
    std::memcpy(Date, &Day, sizeof(Day));
    break;
  }
  }
}

void TData::PutDateToBuf(TRecordSetClass, void* Buf, const void* Date, bool, TDateFormat Format) {
  TTimeStamp Stamp;
  switch (Format) {
  case dfMSecs: {
    double MSecs;
    std::memcpy(&MSecs, Date, sizeof(MSecs));
    MSecs = std::round(MSecs);
    // Beyond the calendar (or not a number): an invalid stamp that the
    // conversion below refuses, never an out-of-range integer conversion.
    if (std::fabs(MSecs) < 1e15)
      Stamp = MSecsToTimeStamp(static_cast<int64_t>(MSecs));
    break;
  }
  case dfDateTime:
    std::memcpy(Buf, Date, sizeof(TDateTime));
    return;
  case dfTime:
    std::memcpy(&Stamp.Time, Date, sizeof(Stamp.Time));
    Stamp.Date = DateDelta;
    break;
  case dfDate:
    std::memcpy(&Stamp.Date, Date, sizeof(Stamp.Date));
    Stamp.Time = 0;
    break;
  }
  const TDateTime Value = TimeStampToDateTimeChecked(Stamp);
  std::memcpy(Buf, &Value, sizeof(Value));
}

// ---------------------------------------------------------------------------
// Record sets: descriptors and layout

TData::TData()
    : FFields(std::make_unique<TFieldDescs>()), FStringHeap(std::make_unique<TStringHeap>()),
      FConstraints(std::make_unique<TCRObjectList>()),
      FFieldConstraints(std::make_unique<TCRObjectList>()) {}

// The descriptors, the heap and the events go with the members; no event
// fires while the record set is destroyed.
TData::~TData() = default;

void TData::SetTrimFixedChar(bool Value) {
  FTrimFixedChar = Value;
  RenewReadStamp();
}

void TData::SetTrimVarChar(bool Value) {
  FTrimVarChar = Value;
  RenewReadStamp();
}

// Stamps come from one counter, so that a stamp kept from one record set
// never matches another's.
static std::atomic<uint32_t> LastReadStamp{0};

void TData::RenewReadStamp() {
  if (!FActive || FInCacheProcessing) {
    FReadStamp = 0;
    return;
  }
  uint32_t Stamp;
  do
    Stamp = LastReadStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  while (Stamp == 0);
  FReadStamp = Stamp;
}

TFieldDescClass TData::GetFieldDescType() {
  return TFieldDesc::StaticClass();
}

std::unique_ptr<TFieldDesc> TData::CreateFieldDesc() {
  std::unique_ptr<TObject> Obj(GetFieldDescType()->Create());
  auto* Desc = dynamic_cast<TFieldDesc*>(Obj.get());
  RENOVO_ASSERT(Desc != nullptr);
  (void)Obj.release();
  Desc->FRecordSetClass = DataClass();
  return std::unique_ptr<TFieldDesc>(Desc);
}

static void CheckValueKind(const TFieldDesc* Desc) {
  if (!IsValueDataType(Desc->DataType()))
    RaiseNoValueKind(Desc->DataType());
}

void TData::InitRecordSize() {
  int Size = 0;
  for (int I = 0; I < FFields->Count(); ++I) {
    TFieldDesc* Desc = FFields->Items(I);
    if (!Desc || Desc->HasParent() || Desc->FieldDescKind() == fdkCalculated)
      continue;
    CheckValueKind(Desc);
    if (Desc->DataType() == dtWStr && (Size & 1) != 0)
      ++Size; // UTF-16 text starts at an even offset
    Desc->SetOffset(Size);
    Size += Desc->Size();
  }
  FDataSize = Size;
  FRecordSize = FDataSize + GetIndicatorSize();
  if ((FRecordSize & 1) != 0)
    ++FRecordSize;
}

void TData::InitCalcDataSize() {
  int Size = 0;
  int Count = 0;
  for (int I = 0; I < FFields->Count(); ++I) {
    TFieldDesc* Desc = FFields->Items(I);
    if (!Desc || Desc->FieldDescKind() != fdkCalculated)
      continue;
    CheckValueKind(Desc);
    if (Desc->DataType() == dtWStr && ((FRecordSize + Size) & 1) != 0)
      ++Size;
    Desc->SetOffset(FRecordSize + Size);
    Desc->SetActualFieldNo(++Count);
    Size += Desc->Size();
  }
  FCalcDataSize = Size;
  FCalcRecordSize = Count + Size;
  if ((FCalcRecordSize & 1) != 0)
    ++FCalcRecordSize;
}

int TData::GetIndicatorItemSize() {
  return 1;
}

int TData::GetIndicatorSize() {
  return GetIndicatorItemSize() * FFields->Count();
}

bool TData::CheckHasBlobFields() {
  FHasBlobFields = false;
  for (int I = 0; I < FFields->Count() && !FHasBlobFields; ++I)
    FHasBlobFields = FFields->Items(I) && FFields->Items(I)->IsBlob();
  return FHasBlobFields;
}

bool TData::CheckHasComplexFields() {
  FHasComplexFields = false;
  for (int I = 0; I < FFields->Count() && !FHasComplexFields; ++I)
    FHasComplexFields = FFields->Items(I) && FFields->Items(I)->IsComplex();
  return FHasComplexFields;
}

bool TData::HasFields(const TDataTypeSet& FieldTypes) const {
  for (int I = 0; I < FFields->Count(); ++I) {
    const TFieldDesc* Desc = FFields->Items(I);
    if (Desc && Desc->DataType() < FieldTypes.size() && FieldTypes.test(Desc->DataType()))
      return true;
  }
  return false;
}

bool TData::IsEqualDataType(const TFieldDesc* Field1, const TFieldDesc* Field2) const {
  return Field1->DataType() == Field2->DataType() &&
         (Field1->DataType() != dtBytes || Field1->Length() == Field2->Length()) &&
         !Field1->IsBlob();
}

// ---------------------------------------------------------------------------
// Record sets: lifecycle
//
// Every clean-up that runs while an error is on its way to the caller goes
// through Quietly: it may reach user code (OnFieldsChanged) or a provider's
// override, and a second error there must not replace the first one.

// Runs Step and discards its error.
template <typename F>
static void Quietly(F Step) noexcept {
  try {
    Step();
  } catch (...) {
    // The error already on its way out is the one the caller gets.
  }
}

void TData::Prepare() {
  InternalPrepare();
  FPrepared = true;
}

void TData::UnPrepare() {
  if (!FPrepared)
    return;
  FPrepared = false;
  if (FAutoInitFields) {
    // Rows an open left (a lost connection's error path unprepares inside
    // the open) go while the fields that describe them still exist; a
    // closed record set holds none.
    if (!FActive && FRecordCount > 0)
      FreeData();
    ClearFields();
  }
  InternalUnPrepare();
}

void TData::Open() {
  if (FActive)
    return;
  InitData();
  auto Undo = ScopeExit([this] { FinishClose(/*Quiet=*/true); });
  InternalOpen(/*DisableInitFields=*/false);
  if (HasFilterText()) {
    // A filter that does not parse closes what the provider opened.
    auto CloseProvider = ScopeExit([this] { Quietly([this] { InternalClose(); }); });
    BuildFilterExpression();
    CloseProvider.Release();
  }
  Undo.Release();
  FActive = true;
  RenewReadStamp();
}

void TData::Close() {
  auto Finish = ScopeExit([this] { FinishClose(/*Quiet=*/true); });
  if (FActive)
    InternalClose();
  Finish.Release();
  FinishClose(/*Quiet=*/false);
}

void TData::FinishClose(bool Quiet) {
  FActive = false;
  FReadStamp = 0;
  FreeFilterExpression();
  if (Quiet)
    Quietly([this] { FreeData(); });
  else
    FreeData();
  if (!FAutoInitFields || FPrepared)
    return;
  if (Quiet)
    Quietly([this] { ClearFields(); });
  else
    ClearFields();
}

void TData::CloseOnDestroy() noexcept {
  FOnFieldsChanged = nullptr;
  Quietly([this] { Close(); });
}

bool TData::IsFullReopen() {
  return true;
}

void TData::Reopen() {
  Close();
  Open();
}

void TData::InternalPrepare() {}

void TData::InternalUnPrepare() {}

void TData::InternalOpen(bool) {}

void TData::InternalClose() {}

void TData::InitData() {
  FBOF = true;
  FEOF = true;
  FRecordCount = 0;
  FRecordNoOffset = 0;
}

void TData::FreeData() {
  TData::InitData();
}

void TData::CheckFetched(void*, TFieldDesc*) {}

bool TData::FieldListDependsOnParams() {
  return false;
}

// ---------------------------------------------------------------------------
// Record sets: field set-up

void TData::InitFields() {
  // Descriptors built half way (a provider's description or the layout
  // failed) are not left behind.
  auto Undo = ScopeExit([this] {
    if (FAutoInitFields)
      Quietly([this] { ClearFields(); });
  });
  InternalInitFieldDescs();
  InitRecordSize();
  InitCalcDataSize();
  Undo.Release();
  RenewReadStamp();
  if (FOnFieldsChanged)
    FOnFieldsChanged();
}

void TData::ExplicitInitFields() {
  InitFields();
}

void TData::ClearFields() {
  FFields->Clear();
  FDataSize = 0;
  FRecordSize = 0;
  FCalcDataSize = 0;
  FCalcRecordSize = 0;
  FHasBlobFields = false;
  FHasComplexFields = false;
  if (FOnFieldsChanged)
    FOnFieldsChanged();
}

// Duplicate names: the top-level descriptors sorted by name (equal names by
// FieldNo, both marked Reserved by the comparer); in each run of equal
// names the first keeps its name and the others take "_1", "_2", ... (the
// next number whose name is free); an empty name takes "_0" or the next
// free number. A run ends where the name differs from the previous one
// without its "_<n>" suffix.
static void MakeFieldNamesUnique(TFieldDescs& Fields) {
  TList Sorted;
  for (int I = 0; I < Fields.Count(); ++I) {
    TFieldDesc* Desc = Fields.Items(I);
    if (Desc && !Desc->HasParent()) {
      Desc->SetReserved(false);
      Sorted.Add(static_cast<TObject*>(Desc));
    }
  }
  Sorted.Sort(CompareFieldDescsByName);
  int N = 0;
  bool InRun = false;
  String RunName; // the name the descriptors of the current run share
  for (int I = 0; I < Sorted.Count(); ++I) {
    auto* Desc = static_cast<TFieldDesc*>(static_cast<TObject*>(Sorted.Items(I)));
    const bool Marked = Desc->Reserved();
    Desc->SetReserved(false);
    const String Name = Desc->Name();
    if (!Marked && !Name.empty()) {
      N = 0;
      InRun = false;
      continue;
    }
    if (!InRun || !AnsiSameText(RunName, Name)) {
      N = 0; // a new run of equal names
      InRun = true;
      RunName = Name;
    }
    if (N > 0 || Name.empty()) {
      String Candidate = Name + u"_" + IntToStr(N);
      while (Fields.FindField(Candidate)) {
        ++N;
        Candidate = Name + u"_" + IntToStr(N);
      }
      Desc->SetName(Candidate);
    }
    ++N;
  }
}

void TData::InternalInitFieldDescs() {
  if (FAutoInitFields) {
    {
      TOnFieldsChanged Held = std::move(FOnFieldsChanged);
      FOnFieldsChanged = nullptr;
      auto Restore = ScopeExit([&] { FOnFieldsChanged = std::move(Held); });
      ClearFields();
    }
    CreateFieldDescs();
    if (FOnGetCachedFields)
      FOnGetCachedFields();
    MakeFieldNamesUnique(*FFields);
  }
  CheckHasBlobFields();
  CheckHasComplexFields();
}

void TData::CreateFieldDescs() {}

// ---------------------------------------------------------------------------
// Record sets: navigation, records and bookmarks

[[noreturn]] static void RaiseAbstractError() {
  throw EAbstractError(LoadResString(SAbstractError));
}

bool TData::GetEOF() const {
  return FEOF;
}

bool TData::GetBOF() const {
  return FBOF;
}

int TData::GetRecordCount() const {
  return FRecordCount;
}

int TData::GetRecordNo() const {
  return -1;
}

void TData::SetRecordNo(int) {}

void TData::SetToBegin() {
  FBOF = true;
  FEOF = false;
}

void TData::SetToEnd() {
  FEOF = true;
  FBOF = false;
}

void TData::GetRecord(void*) {
  RaiseAbstractError();
}

void TData::GetNextRecord(void*) {
  RaiseAbstractError();
}

void TData::GetPriorRecord(void*) {
  RaiseAbstractError();
}

void TData::PutRecord(void*) {
  RaiseAbstractError();
}

void TData::AppendRecord(void*) {
  RaiseAbstractError();
}

void TData::InsertRecord(void*) {
  RaiseAbstractError();
}

void TData::UpdateRecord(void*) {
  RaiseAbstractError();
}

void TData::DeleteRecord() {
  RaiseAbstractError();
}

// Visits the blobs a record holds in its top-level blob fields.
template <typename F>
static void ForEachBlob(const TFieldDescs& Fields, void* RecBuf, F Visit) {
  ForEachComplexField(Fields, /*WithBlob=*/true, [&](TFieldDesc* Desc) {
    if (Desc->IsBlob())
      if (auto* Blob = dynamic_cast<TBlob*>(TData::GetObjectFromBuf(At(RecBuf, Desc->Offset()))))
        Visit(Blob);
  });
}

// A record buffer freed when the scope ends (its complex values are not).
class TTempRecBuf {
public:
  explicit TTempRecBuf(TData& Data) : FData(Data) { Data.AllocRecBuf(FBuf); }
  ~TTempRecBuf() { FData.FreeRecBuf(FBuf); }
  TTempRecBuf(const TTempRecBuf&) = delete;
  TTempRecBuf& operator=(const TTempRecBuf&) = delete;
  operator void*() const { return FBuf; }

private:
  TData& FData;
  void* FBuf = nullptr;
};

void TData::EditRecord(void* RecBuf) {
  TTempRecBuf Temp(*this);
  CheckFetched(RecBuf, nullptr);
  GetRecord(Temp);
  // The stored record's values stay with the stored record until PutRecord
  // replaces them; from here on Temp holds values of its own.
  CreateComplexFields(Temp, /*WithBlob=*/false);
  auto FreeCopies = ScopeExit([&] { FreeComplexFields(Temp, /*WithBlob=*/false); });
  CopyComplexFields(RecBuf, Temp, /*WithBlob=*/false);
  PutRecord(Temp);
  FreeCopies.Release();
}

void TData::PostRecord(void* RecBuf) {
  FFilterUseRollBack = true;
  auto Restore = ScopeExit([this] { FFilterUseRollBack = false; });
  TTempRecBuf Old(*this);
  GetRecord(Old);
  UpdateRecord(RecBuf);
  ForEachBlob(*FFields, RecBuf, [](TBlob* Blob) { Blob->Commit(); });
  FreeComplexFields(Old, /*WithBlob=*/false); // the replaced record's values
}

void TData::CancelRecord(void* RecBuf) {
  ForEachBlob(*FFields, RecBuf, [](TBlob* Blob) { Blob->Cancel(); });
  FreeComplexFields(RecBuf, /*WithBlob=*/false);
}

void TData::AppendBlankRecord() {
  TTempRecBuf Temp(*this);
  InitRecord(Temp);
  AppendRecord(Temp);
}

void TData::AddRef(void*) {}

void TData::ReleaseRef(void*, bool, bool) {}

void TData::GetBookmark(TRecBookmark* Bookmark) {
  Bookmark->Order = GetRecordNo();
}

void TData::SetToBookmark(const TRecBookmark* Bookmark) {
  if (Bookmark && Bookmark->Order != -1)
    SetRecordNo(Bookmark->Order);
}

bool TData::BookmarkValid(const TRecBookmark* Bookmark) {
  return Bookmark && Bookmark->Order != -1;
}

int TData::CompareBookmarks(const TRecBookmark* Bookmark1, const TRecBookmark* Bookmark2) {
  if (!Bookmark1)
    return Bookmark2 ? 1 : 0;
  if (!Bookmark2)
    return -1;
  if (Bookmark1->Order == Bookmark2->Order)
    return 0;
  return Bookmark1->Order < Bookmark2->Order ? -1 : 1;
}

bool TData::NeedGetRecordAfterGotoBookmark() {
  return false;
}

// ---------------------------------------------------------------------------
// Record sets: cached updates, filtering and events

void TData::SetCachedUpdates(bool Value) {
  if (Value == FCachedUpdates)
    return;
  if (FCachedUpdates)
    CancelUpdates();
  FCachedUpdates = Value;
  SetFilterItemTypes({isUnmodified, isUpdated, isAppended});
}

bool TData::GetUpdatesPending() const {
  return false;
}

TItemStatus TData::GetUpdateStatus() {
  return isUnmodified;
}

TUpdateRecAction TData::GetUpdateResult() {
  return urNone;
}

bool TData::HasUpdatedOrDeletedRecords() {
  return false;
}

void TData::SetCacheRecBuf(void*, void*) {}

void TData::ApplyUpdates(const TUpdateRecKinds&) {}

void TData::CommitUpdates() {}

void TData::CancelUpdates() {}

void TData::RestoreUpdates() {}

void TData::RevertRecord() {}

void TData::ApplyRecord(TUpdateRecKind UpdateKind, TUpdateRecAction& Action, bool LastItem) {
  if (FOnApplyRecord)
    FOnApplyRecord(UpdateKind, Action, LastItem);
}

void TData::GetOldRecord(void*) {}

void TData::FilterUpdated() {}

void TData::SetFilterItemTypes(const TItemTypes& Value) {
  FFilterItemTypes = Value;
}

bool TData::IsFiltered() const {
  return FCachedUpdates || FFilterFunc || FilterExpression() || FFilterMDFunc;
}

// Fires Event when it is assigned.
static void Fire(const TOnModifyRecord& Event) {
  if (Event)
    Event();
}

void TData::DoAfterApplyUpdates() {
  Fire(FAfterApplyUpdates);
}

void TData::DoOnAppend() {
  Fire(FOnAppend);
}

void TData::DoOnDelete() {
  Fire(FOnDelete);
}

void TData::DoOnUpdate() {
  Fire(FOnUpdate);
}

void TData::DoOnCacheChanged() {
  Fire(FOnCacheChanged);
}

void TData::DoOnCacheApplied() {
  Fire(FOnCacheApplied);
}

void TData::DoOnCacheCanceled() {
  Fire(FOnCacheCanceled);
}

// ---------------------------------------------------------------------------
// Unit services

float SingleCompareEpsilon = 0;
double DoubleCompareEpsilon = 0;
double DateTimeCompareEpsilon = 1.15e-08;

TNotifyWaitProc StartWaitProc = nullptr;
TNotifyWaitProc StopWaitProc = nullptr;
THostApplicationNameFunc HostApplicationNameFunc = nullptr;

void RaiseException(const String& Message) {
  throw EDatabaseError(Message);
}

void NotifyWaitStart() {
  if (StartWaitProc)
    StartWaitProc();
}

void NotifyWaitStop() {
  if (StopWaitProc)
    StopWaitProc();
}

void GetHostApplicationName(String& Name) {
  Name = HostApplicationNameFunc ? HostApplicationNameFunc() : String();
}

void InitializeMemData() {
  StartWaitProc = nullptr;
  StopWaitProc = nullptr;
  HostApplicationNameFunc = nullptr;
}

// ---------------------------------------------------------------------------
// Numbers and line ends

double RoundFloatToScale(int Scale, double Value) {
  if (Scale <= 0)
    return Value;
  uint64_t Bits;
  std::memcpy(&Bits, &Value, sizeof(Bits));
  const int Exponent = static_cast<int>((Bits >> 52) & 0x7FF);
  if (Exponent < 1 || Exponent - 1023 >= 50)
    return Value; // zero, subnormal, 2^50 and beyond, infinities and NaN
  const double Factor = PowerOfTen(static_cast<uint32_t>(Scale));
  const double Scaled = Value * Factor;
  if (Scaled == std::trunc(Scaled))
    return Value;
  return (Value > 0 ? std::trunc(Scaled + 0.5) : std::trunc(Scaled - 0.5)) / Factor;
}

template <typename C>
static int AddCR(const C* Source, int SourceLength, C* Dest, int DestLength) {
  int I = 0;
  int J = 0;
  while (I < SourceLength && J < DestLength && Source[I] != 0) {
    const C Ch = Source[I];
    if (Ch == C('\r') && I + 1 < SourceLength && Source[I + 1] == C('\n')) {
      Dest[J++] = C('\r');
      Dest[J++] = C('\n');
      I += 2;
    } else if (Ch == C('\n')) {
      Dest[J++] = C('\r');
      Dest[J++] = C('\n');
      ++I;
    } else {
      Dest[J++] = Ch;
      ++I;
    }
  }
  // A final CR LF may have passed DestLength by one unit.
  J = std::min(J, std::max(DestLength, 0));
  Dest[J] = 0;
  return J;
}

template <typename C>
static int RemoveCR(const C* Source, int SourceLength, C* Dest, int DestLength) {
  int I = 0;
  int J = 0;
  while (I < SourceLength && J < DestLength) {
    if (Source[I] == C('\r') && I + 1 < SourceLength && Source[I + 1] == C('\n')) {
      Dest[J++] = C('\n');
      I += 2;
    } else {
      Dest[J++] = Source[I++];
    }
  }
  Dest[J] = 0;
  return J;
}

int AddCRToBuf(const char* Source, int SourceLength, char* Dest, int DestLength) {
  return AddCR(Source, SourceLength, Dest, DestLength);
}

int RemoveCRFromBuf(const char* Source, int SourceLength, char* Dest, int DestLength) {
  return RemoveCR(Source, SourceLength, Dest, DestLength);
}

int AddCRToWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength) {
  return AddCR(Source, SourceLength, Dest, DestLength);
}

int RemoveCRFromWideBuf(const Char* Source, int SourceLength, Char* Dest, int DestLength) {
  return RemoveCR(Source, SourceLength, Dest, DestLength);
}

} // namespace renovo
