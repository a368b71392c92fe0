// rtl/DB.cpp - TDataSet: states, the window of record buffers, navigation,
// the editing cycle, fields and notifications.
//
// The window. While the cursor is open FBuffers holds FBufferCount + 1
// buffers. The first FRecordCount hold records in cursor order, FActiveRecord
// is the active one, and FBuffers[FRecordCount] is the spare (TempBuffer)
// into which the next or prior record is fetched:
//   GetNextRecord  fetches after the last record; when the window is full the
//                  front record leaves it (its buffer becomes the spare);
//   GetPriorRecord fetches before the first record; when the window is full
//                  the last record leaves it.
// FActiveRecord follows its record as buffers move. FCurrentRecord is the
// window index where the descendant's cursor stands (-1: unknown);
// SetCurrentRecord repositions the cursor from a buffer's bookmark and flag
// (bfBOF and bfEOF mean "before the first" and "after the last"). During a
// move FWindowShift counts the records that left the front (negative: came
// in at the front), so that data links keep their windows on the same
// records.
//
// States: dsInactive -> Open -> dsBrowse, which Edit, Insert, Append, a key
// edit and block reading leave and Post, Cancel or a browse-mode check
// return to. The temporary states (dsCalcFields, dsFilter, dsOldValue,
// dsNewValue, dsCurValue, dsInternalCalc) are entered with SetTempState
// around reading or writing values; no data link hears of them.
#include "rtl/DB.h"

#include "rtl/DataLinks.h"
#include "rtl/Dates.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/ListsPrivate.h"
#include "rtl/ObjectFields.h"
#include "rtl/Params.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(TDataSet, TComponent)
RENOVO_CLASS_IMPL_CREATABLE(TCheckConstraint, TCollectionItem)
RENOVO_CLASS_IMPL(TCheckConstraints, TOwnedCollection)

const TDataSetStates dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                  dsFilter, dsNewValue, dsInternalCalc};

static const char16_t* const FieldTypeNames[] = {
    u"Unknown",      u"String",      u"SmallInt", u"Integer",       u"Word",
    u"Boolean",      u"Float",       u"Currency", u"BCD",           u"Date",
    u"Time",         u"DateTime",    u"Bytes",    u"VarBytes",      u"AutoInc",
    u"Blob",         u"Memo",        u"Graphic",  u"FmtMemo",       u"ParadoxOle",
    u"DBaseOle",     u"TypedBinary", u"Cursor",   u"FixedChar",     u"WideString",
    u"Largeint",     u"ADT",         u"Array",    u"Reference",     u"DataSet",
    u"OraBlob",      u"OraClob",     u"Variant",  u"Interface",     u"IDispatch",
    u"Guid",         u"TimeStamp",   u"FMTBcd",   u"FixedWideChar", u"WideMemo",
    u"OraTimeStamp", u"OraInterval", u"LongWord", u"Shortint",      u"Byte",
    u"Extended",     u"Connection",  u"Params",   u"Stream",        u"TimeStampOffset",
    u"Object",       u"Single",
};
static_assert(sizeof(FieldTypeNames) / sizeof(FieldTypeNames[0]) == ftSingle + 1);

String FieldTypeName(TFieldType DataType) {
  if (DataType <= ftSingle)
    return FieldTypeNames[DataType];
  return u"Unknown(" + IntToStr(DataType) + u")";
}

void DatabaseError(StringView Message, const TComponent* Component) {
  if (Component && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + u": " + String(Message));
  throw EDatabaseError(String(Message));
}

void DatabaseErrorFmt(StringView Message, TVarRecs Args, const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

Variant BytesToVarArray(const TBytes& Bytes) {
  Variant V = VarArrayCreate(0, static_cast<int>(Bytes.size()) - 1, varByte);
  if (!Bytes.empty()) {
    std::memcpy(VarArrayLock(V), Bytes.data(), Bytes.size());
    VarArrayUnlock(V);
  }
  return V;
}

TBytes VarArrayToBytes(const Variant& V) {
  if (!VarIsArray(V)) {
    const AnsiString S = V.AsAnsiString();
    return TBytes(S.begin(), S.end());
  }
  const int Low = VarArrayLowBound(V, 1);
  const int High = VarArrayHighBound(V, 1);
  TBytes Bytes;
  Bytes.reserve(static_cast<size_t>(std::max(0, High - Low + 1)));
  for (int I = Low; I <= High; ++I)
    Bytes.push_back(VarArrayGet(V, I).AsByte());
  return Bytes;
}

[[noreturn]] static void AbstractError() {
  throw EAbstractError(LoadResString(SAbstractError));
}

String ExtractFieldName(StringView Names, size_t& Pos) {
  size_t End = Names.find(u';', Pos);
  if (End == StringView::npos)
    End = Names.size();
  String Name = Trim(Names.substr(Pos, End - Pos));
  Pos = End < Names.size() ? End + 1 : End;
  return Name;
}

TClass DefaultFieldClass(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftFixedChar:
    return TStringField::StaticClass();
  case ftWideString:
  case ftFixedWideChar:
    return TWideStringField::StaticClass();
  case ftGuid:
    return TGuidField::StaticClass();
  case ftSmallint:
    return TSmallintField::StaticClass();
  case ftInteger:
    return TIntegerField::StaticClass();
  case ftWord:
    return TWordField::StaticClass();
  case ftAutoInc:
    return TAutoIncField::StaticClass();
  case ftShortint:
    return TShortintField::StaticClass();
  case ftByte:
    return TByteField::StaticClass();
  case ftLongWord:
    return TLongWordField::StaticClass();
  case ftLargeint:
    return TLargeintField::StaticClass();
  case ftBoolean:
    return TBooleanField::StaticClass();
  case ftFloat:
    return TFloatField::StaticClass();
  case ftCurrency:
    return TCurrencyField::StaticClass();
  case ftSingle:
    return TSingleField::StaticClass();
  case ftExtended:
    return TExtendedField::StaticClass();
  case ftBCD:
    return TBCDField::StaticClass();
  case ftFMTBcd:
    return TFMTBCDField::StaticClass();
  case ftDate:
    return TDateField::StaticClass();
  case ftTime:
    return TTimeField::StaticClass();
  case ftDateTime:
    return TDateTimeField::StaticClass();
  case ftTimeStamp:
  case ftOraTimeStamp:
    return TSQLTimeStampField::StaticClass();
  case ftTimeStampOffset:
    return TSQLTimeStampOffsetField::StaticClass();
  case ftBytes:
    return TBytesField::StaticClass();
  case ftVarBytes:
    return TVarBytesField::StaticClass();
  case ftBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
    return TBlobField::StaticClass();
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return TMemoField::StaticClass();
  case ftWideMemo:
    return TWideMemoField::StaticClass();
  case ftGraphic:
    return TGraphicField::StaticClass();
  case ftVariant:
    return TVariantField::StaticClass();
  case ftADT:
    return TADTField::StaticClass();
  case ftArray:
    return TArrayField::StaticClass();
  case ftDataSet:
    return TDataSetField::StaticClass();
  case ftReference:
    return TReferenceField::StaticClass();
  default:
    return nullptr;
  }
}

// Field types whose field and definition types may differ: the members of
// one group show each other's values.
static int CompatibilityGroup(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftFixedChar:
  case ftGuid:
    return 1;
  case ftWideString:
  case ftFixedWideChar:
    return 2;
  case ftInteger:
  case ftAutoInc:
    return 3;
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return 4;
  case ftBlob:
  case ftGraphic:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
    return 5;
  case ftTimeStamp:
  case ftOraTimeStamp:
    return 6;
  default:
    return 0;
  }
}

// The types whose native data differs from the field's own format.
static bool NeedsConversion(TFieldType Type) {
  return Type == ftDate || Type == ftTime || Type == ftDateTime || Type == ftBCD;
}

// ---------------------------------------------------------------------------
// Record checks

TCheckConstraint::TCheckConstraint(TCollection* Collection) : TCollectionItem(Collection) {}

TCheckConstraint::~TCheckConstraint() = default;

void TCheckConstraint::SetCustomConstraint(const String& Value) {
  FCustomConstraint = Value;
  Changed(/*AllItems=*/false);
}

void TCheckConstraint::SetErrorMessage(const String& Value) {
  FErrorMessage = Value;
  Changed(/*AllItems=*/false);
}

void TCheckConstraint::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TCheckConstraint*>(Source);
  if (!Other) {
    TCollectionItem::Assign(Source);
    return;
  }
  FCustomConstraint = Other->FCustomConstraint;
  FErrorMessage = Other->FErrorMessage;
  Changed(/*AllItems=*/false);
}

String TCheckConstraint::GetDisplayName() const {
  return FCustomConstraint.empty() ? TCollectionItem::GetDisplayName() : FCustomConstraint;
}

TCheckConstraints::TCheckConstraints(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TCheckConstraint::StaticClass()) {}

TCheckConstraints::~TCheckConstraints() = default;

// ---------------------------------------------------------------------------
// Construction

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)),
      FFieldList(std::make_unique<TFieldList>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFieldDefList(std::make_unique<TFieldDefList>(this)),
      FConstraints(std::make_unique<TCheckConstraints>(this)) {}

TDataSet::~TDataSet() {
  // Deleted without Free: nothing is told, nothing is left pointing here.
  UnlinkDataSetField();
  for (TDataSource* Source : FDataSources)
    Source->DataSetDeleted();
  FDataSources.clear();
  while (FFields->Count() > 0)
    delete FFields->Fields(FFields->Count() - 1);
}

void TDataSet::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { Close(); });
  // A Close whose state change raised has not reached the cursor yet.
  if (IsCursorOpen())
    Errors.Run([this] { CloseCursor(); });
  UnlinkDataSetField();
  while (!FDataSources.empty()) {
    TDataSource* Source = FDataSources.back();
    Errors.Run([Source] { Source->SetDataSet(nullptr); }); // takes itself out first
  }
  Errors.Run([this] { FFields->Clear(); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Active() == Value)
    return;
  if (Value) {
    DoBeforeOpen();
    FDefaultFields = FieldCount() == 0;
    auto CloseFailed = ScopeExit([this] { CloseCursorQuietly(); });
    OpenCursor(/*InfoQuery=*/false);
    CloseFailed.Release();
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty())
      DoAfterScroll();
  } else {
    const bool Destroying = ComponentState().Contains(csDestroying);
    if (!Destroying)
      DoBeforeClose();
    SetState(dsInactive);
    CloseCursor();
    if (!Destroying)
      DoAfterClose();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) {
    InternalInitFieldDefs();
    return;
  }
  InternalOpen();
  ClearBuffers();
  UpdateBufferCount();
}

void TDataSet::CloseCursor() {
  FBlockReadSize = 0;
  ClearBuffers();
  SetBufListSize(0);
  FBufferCount = 0;
  FCalcBuffer = nullptr;
  InternalClose();
  FDefaultFields = false;
}

void TDataSet::LoadFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // An info-only open creates no fields, so closing it must free none.
  const bool SaveDefaultFields = FDefaultFields;
  FDefaultFields = false;
  auto RestoreDefaultFields = ScopeExit([&] { FDefaultFields = SaveDefaultFields; });
  auto CloseFailed = ScopeExit([this] { CloseCursorQuietly(); });
  OpenCursor(/*InfoQuery=*/true);
  CloseFailed.Release();
  CloseCursor();
}

// After a failed open: the error of the open is the one to report.
void TDataSet::CloseCursorQuietly() noexcept {
  try {
    CloseCursor();
  } catch (...) {
  }
}

void TDataSet::CheckActive() const {
  if (!Active())
    DatabaseError(LoadResString(SDataSetClosed), this);
}

void TDataSet::CheckInactive() const {
  if (Active())
    DatabaseError(LoadResString(SDataSetOpen), this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify())
    DatabaseError(LoadResString(SDataSetReadOnly), this);
}

// ---------------------------------------------------------------------------
// States and notifications

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value)
    return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState Old = FState;
  FState = Value;
  ++FTempStateDepth;
  return Old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  if (FTempStateDepth > 0)
    --FTempStateDepth;
}

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
  switch (Event) {
  case deFieldChange: {
    auto* Field = reinterpret_cast<TField*>(Info);
    if (Field && (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc))
      SetModified(true);
    UpdateCalcFields();
    if (Field)
      Field->Change();
    break;
  }
  case deFieldListChange:
    FFieldList->SetUpdated(false);
    break;
  case dePropertyChange:
    FFieldDefs->SetUpdated(false);
    break;
  default:
    break;
  }
  if (FTempStateDepth > 0)
    return;
  if (FDisableCount > 0) {
    // Links must still learn that the data set closed.
    if (Event == deUpdateState && FState == dsInactive)
      NotifyDataSources(Event, Info);
    else if (Event == deLayoutChange)
      FEnableEvent = deLayoutChange;
    return;
  }
  if (FState == dsBlockRead && Event != deUpdateState)
    return;
  NotifyDataSources(Event, Info);
  if (Event == deDataSetChange || Event == deDataSetScroll) {
    const std::vector<TDataSet*> Nested = FNestedDataSets;
    for (TDataSet* DS : Nested)
      if (DS->Active())
        DS->DataEvent(deParentScroll, 0);
  }
}

void TDataSet::NotifyDataSources(TDataEvent Event, NativeInt Info) {
  const std::vector<TDataSource*> Sources = FDataSources;
  for (TDataSource* Source : Sources)
    Source->DataEvent(Event, Info);
}

void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0)
    return;
  if (--FDisableCount > 0)
    return;
  if (FDisableState != FState)
    DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive)
    DataEvent(FEnableEvent, 0);
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), DataSource),
                     FDataSources.end());
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
  while (DataSource) {
    TDataSet* DS = DataSource->DataSet();
    if (!DS)
      break;
    if (DS == this)
      return true;
    DataSource = DS->GetDataSource();
  }
  return false;
}

TDataSource* TDataSet::GetDataSource() {
  return nullptr;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
}

// ---------------------------------------------------------------------------
// The window of buffers

TRecordBuffer TDataSet::ActiveBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FActiveRecord)];
}

TRecordBuffer TDataSet::TempBuffer() const {
  return FBuffers.empty() ? nullptr : FBuffers[static_cast<size_t>(FRecordCount)];
}

void TDataSet::SetBufListSize(int Value) {
  while (static_cast<int>(FBuffers.size()) > Value) {
    TRecordBuffer Buffer = FBuffers.back();
    FBuffers.pop_back();
    FreeRecordBuffer(Buffer);
  }
  while (static_cast<int>(FBuffers.size()) < Value)
    FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen())
    return;
  int Count = 1;
  for (TDataSource* Source : FDataSources)
    Count = std::max(Count, Source->MaxBufferCount());
  SetBufferCount(Count);
}

void TDataSet::SetBufferCount(int Value) {
  if (Value == FBufferCount && static_cast<int>(FBuffers.size()) == Value + 1)
    return;
  if (Value > FBufferCount) {
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    if (FRecordCount > 0) {
      GetNextRecords();
      GetPriorRecords();
    } else if (FState == dsInactive || FState == dsBrowse) {
      // Opening: the cursor stands before the first record.
      FBOF = true;
      GetNextRecords();
    }
  } else {
    // Keep the active record: drop the records in front of it that no
    // longer fit, then the tail.
    const int Drop = std::max(0, FActiveRecord - (Value - 1));
    if (Drop > 0) {
      std::rotate(FBuffers.begin(), FBuffers.begin() + Drop, FBuffers.end());
      FRecordCount -= Drop;
      FActiveRecord -= Drop;
      FCurrentRecord = FCurrentRecord >= Drop ? FCurrentRecord - Drop : -1;
    }
    FRecordCount = std::min(FRecordCount, Value);
    if (FCurrentRecord >= FRecordCount)
      FCurrentRecord = -1;
    FBufferCount = Value;
    SetBufListSize(Value + 1);
  }
  if (Active())
    DataEvent(deLayoutChange, 0);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  TRecordBuffer Buffer = FBuffers[static_cast<size_t>(CurIndex)];
  FBuffers.erase(FBuffers.begin() + CurIndex);
  FBuffers.insert(FBuffers.begin() + NewIndex, Buffer);
  if (FCurrentRecord == CurIndex)
    FCurrentRecord = NewIndex;
  else if (CurIndex < NewIndex && FCurrentRecord > CurIndex && FCurrentRecord <= NewIndex)
    --FCurrentRecord;
  else if (CurIndex > NewIndex && FCurrentRecord >= NewIndex && FCurrentRecord < CurIndex)
    ++FCurrentRecord;
}

void TDataSet::SetCurrentRecord(int Index) {
  if (FCurrentRecord == Index)
    return;
  TRecordBuffer Buffer = FBuffers[static_cast<size_t>(Index)];
  switch (GetBookmarkFlag(Buffer)) {
  case bfCurrent:
  case bfInserted:
    InternalSetToRecord(Buffer);
    break;
  case bfBOF:
    InternalFirst();
    break;
  case bfEOF:
    InternalLast();
    break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0)
    SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0)
    SetCurrentRecord(FRecordCount - 1);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmNext, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
    return true;
  }
  if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // The front record leaves; its buffer becomes the spare.
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.begin() + FRecordCount + 1);
    if (FActiveRecord > 0)
      --FActiveRecord;
    ++FWindowShift;
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0)
    SetCurrentRecord(0);
  if (GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
    return true;
  }
  // The spare becomes the front; when the window is full the last record
  // moves to the spare's place and leaves.
  MoveBuffer(FRecordCount, 0);
  if (FRecordCount < FBufferCount)
    ++FRecordCount;
  FActiveRecord = std::min(FActiveRecord + 1, FRecordCount - 1);
  --FWindowShift;
  FCurrentRecord = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int Result = 0;
  while (FRecordCount < FBufferCount && GetNextRecord())
    ++Result;
  return Result;
}

int TDataSet::GetPriorRecords() {
  int Result = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord())
    ++Result;
  return Result;
}

// ---------------------------------------------------------------------------
// Navigation

void TDataSet::First() {
  MoveToEnd(/*ToLast=*/false);
}

void TDataSet::Last() {
  MoveToEnd(/*ToLast=*/true);
}

void TDataSet::MoveToEnd(bool ToLast) {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  bool& AtEnd = ToLast ? FEOF : FBOF;
  {
    auto Changed = ScopeFinally([&] {
      AtEnd = true;
      DataEvent(deDataSetChange, 0);
    });
    if (ToLast) {
      InternalLast();
      GetPriorRecords();
    } else {
      InternalFirst();
      GetNextRecords();
    }
  }
  DoAfterScroll();
}

int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  int Result = 0;
  if ((Distance > 0 && FEOF) || (Distance < 0 && FBOF) || Distance == 0)
    return 0;
  FBOF = false;
  FEOF = false;
  DoBeforeScroll();
  FWindowShift = 0;
  {
    auto Scrolled =
        ScopeFinally([this] { DataEvent(deDataSetScroll, std::exchange(FWindowShift, 0)); });
    while (Distance > 0) {
      if (FActiveRecord < FRecordCount - 1)
        ++FActiveRecord;
      else if (GetNextRecord())
        FActiveRecord = FRecordCount - 1;
      else {
        FEOF = true;
        break;
      }
      --Distance;
      ++Result;
    }
    while (Distance < 0) {
      if (FActiveRecord > 0)
        --FActiveRecord;
      else if (GetPriorRecord())
        FActiveRecord = 0;
      else {
        FBOF = true;
        break;
      }
      ++Distance;
      --Result;
    }
  }
  DoAfterScroll();
  return Result;
}

bool TDataSet::IsEmpty() const {
  return FActiveRecord >= FRecordCount;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  Resync(TResyncMode());
  DoAfterRefresh();
}

void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer Spare = FBuffers[static_cast<size_t>(FRecordCount)];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(Spare, gmCurrent, true) != grOK)
      DatabaseError(LoadResString(SRecordNotFound), this);
  } else if (GetRecord(Spare, gmCurrent, false) != grOK &&
             GetRecord(Spare, gmNext, false) != grOK && GetRecord(Spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  int Count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  auto Changed = ScopeFinally([this] { DataEvent(deDataSetChange, 0); });
  while (Count > 0 && GetPriorRecord())
    --Count;
  GetNextRecords();
  GetPriorRecords();
}

bool TDataSet::IsSequenced() {
  return true;
}

void TDataSet::SetRecNo(int) {}

// ---------------------------------------------------------------------------
// Bookmarks

TBookmark TDataSet::GetBookmark() {
  const bool Available = (FState == dsBrowse || FState == dsEdit || FState == dsInsert) &&
                         !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
  TBookmark Result;
  if (Available) {
    Result.resize(static_cast<size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), Result);
  }
  return Result;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty())
    return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark);
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
  return 0;
}

void TDataSet::GetBookmarkData(TRecordBuffer, TBookmark&) {}
void TDataSet::SetBookmarkData(TRecordBuffer, const TBookmark&) {}

TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer) {
  return bfCurrent;
}

void TDataSet::SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) {}

// ---------------------------------------------------------------------------
// Editing

// After a failure between moving a new buffer into the window and entering
// dsInsert: puts the window back around the cursor's record.
void TDataSet::RecoverWindow() {
  try {
    UpdateCursorPos();
    Resync(TResyncMode());
  } catch (...) {
    ClearBuffers();
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  {
    auto Failed = ScopeFinally([this] {
      SetState(dsBrowse);
      RecoverWindow();
    });
    DoOnNewRecord();
    Failed.Release();
  }
  FModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark OldCurrent = GetBookmark();
  MoveBuffer(FRecordCount, FActiveRecord);
  {
    auto Failed = ScopeFinally([this] { RecoverWindow(); });
    TRecordBuffer Buffer = ActiveBuffer();
    InitRecord(Buffer);
    if (FRecordCount == 0)
      SetBookmarkFlag(Buffer, bfBOF);
    else
      SetBookmarkData(Buffer, OldCurrent);
    if (FRecordCount < FBufferCount)
      ++FRecordCount;
    InternalInsert();
    Failed.Release();
  }
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  {
    auto Failed = ScopeFinally([this] { RecoverWindow(); });
    TRecordBuffer Buffer = FBuffers[0];
    InitRecord(Buffer);
    SetBookmarkFlag(Buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalInsert();
    Failed.Release();
  }
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert)
    return;
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalEdit, FOnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert)
    return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalPost, FOnPostError);
  SetState(dsBrowse);
  Resync(TResyncMode());
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert)
    return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(TResyncMode());
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0)
    DatabaseError(LoadResString(SDataSetEmpty), this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, FOnDeleteError);
  SetState(dsBrowse);
  Resync(TResyncMode());
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      (this->*Operation)();
      return;
    } catch (EDatabaseError& E) {
      TDataAction Action = daFail;
      if (ErrorEvent)
        ErrorEvent(this, E, Action);
      if (Action == daFail)
        throw;
      if (Action == daAbort)
        throw EAbort(LoadResString(SOperationAborted));
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::AddRecord(std::initializer_list<Variant> Values, bool Append) {
  BeginInsertAppend();
  if (!Append)
    UpdateCursorPos();
  DisableControls();
  auto Enable = ScopeFinally([this] { EnableControls(); });
  MoveBuffer(FRecordCount, FActiveRecord);
  {
    // A failure takes the new record's buffer out of the window again.
    auto Failed = ScopeExit([this] { MoveBuffer(FActiveRecord, FRecordCount); });
    TRecordBuffer Buffer = ActiveBuffer();
    InitRecord(Buffer);
    FState = dsInsert;
    auto Browse = ScopeExit([this] {
      FState = dsBrowse;
      FModified = false;
    });
    DoOnNewRecord();
    DoAfterInsert();
    SetFields(Values);
    DoBeforePost();
    InternalAddRecord(Buffer, Append);
    Failed.Release();
  }
  Resync(TResyncMode());
  DoAfterPost();
}

void TDataSet::SetFields(std::initializer_list<Variant> Values) {
  CheckWriteState();
  int I = 0;
  for (const Variant& V : Values) {
    if (I >= FieldCount())
      break;
    TField* Field = FFields->Fields(I++);
    if (!V.IsEmpty())
      Field->SetAsVariant(V);
  }
}

void TDataSet::ClearFields() {
  CheckWriteState();
  InternalInitRecord(ActiveBuffer());
  if (FState != dsSetKey)
    GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
  case dsEdit:
  case dsInsert:
    UpdateRecord();
    if (FModified)
      Post();
    else
      Cancel();
    break;
  case dsSetKey:
    Post();
    break;
  default:
    break;
  }
}

void TDataSet::UpdateRecord() {
  CheckWriteState();
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckWriteState() const {
  if (!dsWriteModes.Contains(FState))
    DatabaseError(LoadResString(SNotEditing), this);
}

void TDataSet::CheckFieldWrite(TField* Field) const {
  if (Field->ReadOnly() && FState != dsSetKey && FState != dsFilter)
    DatabaseErrorFmt(LoadResString(SFieldReadOnly), {Field->DisplayName()});
}

void TDataSet::CheckRequiredFields() {
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I) {
    TField* Field = List->Fields(I);
    if (Field->Required() && !Field->ReadOnly() && Field->FieldKind() == fkData &&
        Field->IsNull()) {
      Field->FocusControl();
      DatabaseErrorFmt(LoadResString(SFieldRequired), {Field->DisplayName()});
    }
  }
}

// ---------------------------------------------------------------------------
// Fields

int TDataSet::FieldCount() const {
  return FFields->Count();
}

TFieldDefList* TDataSet::FieldDefList() {
  if (!FFieldDefList->Updated()) {
    FFieldDefs->Update();
    FFieldDefList->Update();
  }
  return FFieldDefList.get();
}

TFieldList* TDataSet::FieldList() {
  if (!FFieldList->Updated())
    FFieldList->Update();
  return FFieldList.get();
}

TField* TDataSet::FindField(StringView FieldName) {
  if (TField* Field = FFields->FindField(FieldName))
    return Field;
  return FieldList()->Find(FieldName);
}

TField* TDataSet::FieldByName(StringView FieldName) {
  TField* Field = FindField(FieldName);
  if (!Field)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FieldName}, this);
  return Field;
}

TField* TDataSet::FieldByNumber(int FieldNo) {
  if (FieldNo < 1)
    return nullptr;
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I)
    if (List->Fields(I)->FieldNo() == FieldNo)
      return List->Fields(I);
  return nullptr;
}

void TDataSet::GetFieldList(std::vector<TField*>& List, StringView FieldNames) {
  size_t Pos = 0;
  while (Pos < FieldNames.size())
    List.push_back(FieldByName(ExtractFieldName(FieldNames, Pos)));
}

void TDataSet::GetFieldNames(TStrings* List) {
  auto Update = UpdateScope(*List);
  List->Clear();
  if (FieldCount() > 0) {
    for (int I = 0; I < FieldCount(); ++I)
      List->Add(FFields->Fields(I)->FieldName());
  } else {
    FFieldDefs->Update();
    for (int I = 0; I < FFieldDefs->Count(); ++I)
      List->Add(FFieldDefs->Items(I)->Name());
  }
}

Variant TDataSet::FieldValues(StringView FieldNames) {
  if (FieldNames.find(u';') == StringView::npos)
    return FieldByName(Trim(FieldNames))->Value();
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  std::vector<Variant> Values;
  Values.reserve(List.size());
  for (TField* Field : List)
    Values.push_back(Field->Value());
  return VarArrayOf(Values.data(), Values.size());
}

void TDataSet::SetFieldValues(StringView FieldNames, const Variant& Value) {
  if (FieldNames.find(u';') == StringView::npos) {
    FieldByName(Trim(FieldNames))->SetValue(Value);
    return;
  }
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  const int Low = VarArrayLowBound(Value, 1);
  for (size_t I = 0; I < List.size(); ++I)
    List[I]->SetValue(VarArrayGet(Value, Low + static_cast<int>(I)));
}

TClass TDataSet::FieldClassOfType(TFieldType FieldType) {
  return DefaultFieldClass(FieldType);
}

TClass TDataSet::FieldClassOfDef(const TFieldDef* FieldDef) {
  return FieldClassOfType(FieldDef->DataType());
}

void TDataSet::CheckFieldCompatible(TField* Field, const TFieldDef* FieldDef) {
  const TFieldType F = Field->DataType();
  const TFieldType D = FieldDef->DataType();
  if (F == D)
    return;
  const int Group = CompatibilityGroup(F);
  if (Group != 0 && Group == CompatibilityGroup(D))
    return;
  DatabaseErrorFmt(LoadResString(SFieldTypeMismatch),
                   {Field->DisplayName(), FieldTypeName(F), FieldTypeName(D)}, this);
}

void TDataSet::CreateFields() {
  for (int I = 0; I < FFieldDefs->Count(); ++I) {
    TFieldDef* Def = FFieldDefs->Items(I);
    if (Def->DataType() == ftUnknown)
      continue;
    if (Def->Attributes().Contains(faHiddenCol) && !FFieldDefs->HiddenFields())
      continue;
    Def->CreateField(this);
  }
}

void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  FInternalCalcFields = false;
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I) {
    TField* Field = List->Fields(I);
    if (!Binding) {
      Field->Bind(false);
      Field->FFieldNo = 0;
      continue;
    }
    switch (Field->FieldKind()) {
    case fkCalculated:
    case fkLookup:
      Field->FFieldNo = -1;
      Field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += Field->DataSize() + 1;
      break;
    case fkAggregate:
      Field->FFieldNo = -1;
      break;
    default: {
      const TFieldDef* Def = FieldDefList()->Find(Field->FullName());
      if (!Def)
        DatabaseErrorFmt(LoadResString(SFieldNotFound), {Field->DisplayName()}, this);
      CheckFieldCompatible(Field, Def);
      Field->FFieldNo = Def->FieldNo();
      if (Field->FieldKind() == fkInternalCalc)
        FInternalCalcFields = true;
      if (Field->IsBlob())
        Field->FSize = Def->Size();
      break;
    }
    }
    Field->Bind(true);
  }
}

void TDataSet::DestroyFields() {
  FFields->Clear();
}

// ---------------------------------------------------------------------------
// Field data

bool TDataSet::GetFieldData(TField*, void*) {
  return false;
}

bool TDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TField* Field = FieldByNumber(FieldNo);
  return Field ? GetFieldData(Field, Buffer) : false;
}

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat || !Buffer || !NeedsConversion(Field->DataType()))
    return GetFieldData(Field, Buffer);
  TBytes Native(static_cast<size_t>(Field->DataSize()));
  const bool Result = GetFieldData(Field, Native.data());
  if (Result)
    DataConvert(Field, Native.data(), Buffer, /*ToNative=*/false);
  return Result;
}

void TDataSet::SetFieldData(TField*, const void*) {
  AbstractError();
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  if (NativeFormat || !Buffer || !NeedsConversion(Field->DataType())) {
    SetFieldData(Field, Buffer);
    return;
  }
  TBytes Native(static_cast<size_t>(Field->DataSize()));
  DataConvert(Field, Buffer, Native.data(), /*ToNative=*/true);
  SetFieldData(Field, Native.data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
  case ftDate:
  case ftTime:
  case ftDateTime: {
    if (ToNative) {
      TDateTime Value;
      std::memcpy(&Value, Source, sizeof(Value));
      const TTimeStamp TS = DateTimeToTimeStamp(Value);
      if (Field->DataType() == ftDate) {
        std::memcpy(Dest, &TS.Date, sizeof(TS.Date));
      } else if (Field->DataType() == ftTime) {
        std::memcpy(Dest, &TS.Time, sizeof(TS.Time));
      } else {
        const double MSecs = static_cast<double>(TimeStampToMSecs(TS));
        std::memcpy(Dest, &MSecs, sizeof(MSecs));
      }
    } else {
      TTimeStamp TS;
      if (Field->DataType() == ftDate) {
        std::memcpy(&TS.Date, Source, sizeof(TS.Date));
      } else if (Field->DataType() == ftTime) {
        std::memcpy(&TS.Time, Source, sizeof(TS.Time));
        TS.Date = DateDelta;
      } else {
        double MSecs;
        std::memcpy(&MSecs, Source, sizeof(MSecs));
        TS = MSecsToTimeStamp(std::llround(MSecs));
      }
      const TDateTime Value = TimeStampToDateTime(TS);
      std::memcpy(Dest, &Value, sizeof(Value));
    }
    break;
  }
  case ftBCD:
    if (ToNative) {
      Currency Value;
      std::memcpy(&Value, Source, sizeof(Value));
      // Room for the 15 integer digits of any Currency besides the decimals.
      const int Decimals = std::clamp(Field->Size(), 0, 32);
      TBcd Bcd;
      if (!CurrToBCD(Value, Bcd, std::max(32, 15 + Decimals), Decimals))
        throw EBcdOverflowException(LoadResString(SBcdOverflow));
      std::memcpy(Dest, &Bcd, sizeof(Bcd));
    } else {
      TBcd Bcd;
      std::memcpy(&Bcd, Source, sizeof(Bcd));
      Currency Value;
      if (!BCDToCurr(Bcd, Value))
        throw EBcdOverflowException(LoadResString(SBcdOverflow));
      std::memcpy(Dest, &Value, sizeof(Value));
    }
    break;
  default:
    std::memcpy(Dest, Source, static_cast<size_t>(Field->DataSize()));
    break;
  }
}

bool TDataSet::ReadCalcField(TRecordBuffer Buffer, TField* Field, void* Dest) {
  const uint8_t* Slot = Buffer + GetRecordSize() + Field->Offset();
  if (Slot[0] == 0)
    return false;
  if (Dest)
    std::memcpy(Dest, Slot + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void TDataSet::WriteCalcField(TRecordBuffer Buffer, TField* Field, const void* Source) {
  uint8_t* Slot = Buffer + GetRecordSize() + Field->Offset();
  Slot[0] = Source ? 1 : 0;
  if (Source)
    std::memcpy(Slot + 1, Source, static_cast<size_t>(Field->DataSize()));
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  const TDataSetState Saved = SetTempState(State);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  return Field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  const TDataSetState Saved = SetTempState(State);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  Field->SetValue(Value);
}

// ---------------------------------------------------------------------------
// Calculated and lookup fields

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize > 0 || FInternalCalcFields)
    CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  const TDataSetState Saved = SetTempState(dsCalcFields);
  auto Restore = ScopeExit([&] { RestoreState(Saved); });
  ClearCalcFields(Buffer);
  TFieldList* List = FieldList();
  for (int I = 0; I < List->Count(); ++I)
    if (List->Fields(I)->FieldKind() == fkLookup)
      CalcLookupValue(List->Fields(I));
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* Source = Field->LookupDataSet();
  if (!Source || !Source->Active())
    return;
  const Variant Keys = FieldValues(Field->KeyFields());
  Field->SetAsVariant(Source->Lookup(Field->LookupKeyFields(), Keys, Field->LookupResultField()));
}

void TDataSet::UpdateCalcFields() {
  if ((FState == dsEdit || FState == dsInsert) && FAutoCalcFields &&
      (FCalcFieldsSize > 0 || FInternalCalcFields))
    GetCalcFields(ActiveBuffer());
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::InternalInitRecord(TRecordBuffer) {}

// ---------------------------------------------------------------------------
// Hooks a descendant overrides

TRecordBuffer TDataSet::AllocRecordBuffer() {
  return new uint8_t[static_cast<size_t>(std::max(GetRecordSize(), 1))]();
}

void TDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

TGetResult TDataSet::GetRecord(TRecordBuffer, TGetMode, bool) {
  AbstractError();
}

int TDataSet::GetRecordSize() {
  return 0;
}

void TDataSet::InternalOpen() {
  AbstractError();
}

void TDataSet::InternalClose() {}

bool TDataSet::IsCursorOpen() {
  return false;
}

void TDataSet::InternalInitFieldDefs() {
  AbstractError();
}

void TDataSet::InternalFirst() {
  AbstractError();
}

void TDataSet::InternalLast() {
  AbstractError();
}

void TDataSet::InternalSetToRecord(TRecordBuffer) {
  AbstractError();
}

void TDataSet::InternalGotoBookmark(const TBookmark&) {
  AbstractError();
}

void TDataSet::InternalInsert() {}
void TDataSet::InternalEdit() {}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {
  AbstractError();
}

void TDataSet::InternalDelete() {
  AbstractError();
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

void TDataSet::InternalCancel() {}
void TDataSet::InternalRefresh() {}

void TDataSet::InternalHandleException() {
  HandleApplicationException(*AcquireExceptionObject());
}

bool TDataSet::GetCanModify() {
  return true;
}

int TDataSet::GetRecordCount() {
  return -1;
}

int TDataSet::GetRecNo() {
  return -1;
}

void TDataSet::SetBlockReadSize(int Value) {
  if (Value > 0) {
    CheckActive();
    if (FState != dsBlockRead)
      CheckBrowseMode();
    FBlockReadSize = Value;
    SetState(dsBlockRead);
    return;
  }
  FBlockReadSize = 0;
  if (FState == dsBlockRead) {
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
  }
}

void TDataSet::SetFiltered(bool Value) {
  FFiltered = Value;
}

void TDataSet::SetFilterText(const String& Value) {
  FFilterText = Value;
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  FFilterOptions = Value;
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  FOnFilterRecord = Value;
}

bool TDataSet::FindRecord(bool, bool) {
  return false;
}

bool TDataSet::Locate(const String&, const Variant&, TLocateOptions) {
  return false;
}

Variant TDataSet::Lookup(const String&, const Variant&, const String&) {
  return Null();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
  AbstractError();
}

void TDataSet::CloseBlob(TField*) {}

TUpdateStatus TDataSet::UpdateStatus() {
  return usUnmodified;
}

void TDataSet::SetConstraints(const TCheckConstraints* Value) {
  FConstraints->Assign(Value);
}

// ---------------------------------------------------------------------------
// Provider support: the answers of a data set that runs no SQL

int TDataSet::ProviderExecuteStatement(const String&, TParams*) {
  DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

int TDataSet::ProviderExecuteStatement(const String&, TParams*, TObjectPtr<TDataSet>&) {
  DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

int TDataSet::ProviderExecuteStatement(const String& SQL, TParams* Params,
                                       TObjectPtr<TDataSet>* ResultSet) {
  return ResultSet ? ProviderExecuteStatement(SQL, Params, *ResultSet)
                   : ProviderExecuteStatement(SQL, Params);
}

String TDataSet::ProviderGetKeyFields() {
  String Result;
  for (int I = 0; I < FieldCount(); ++I) {
    TField* Field = FFields->Fields(I);
    if (!Field->ProviderFlags().Contains(pfInKey))
      continue;
    if (!Result.empty())
      Result += u';';
    Result += Field->FieldName();
  }
  return Result;
}

String TDataSet::ProviderGetQuoteChar() {
  return String();
}

String TDataSet::ProviderGetTableName() {
  return String();
}

void TDataSet::ProviderSetCommandText(const String& CommandText) {
  if (!CommandText.empty())
    DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

void TDataSet::ProviderEndTransaction(bool) {}

void TDataSet::ProviderExecute() {
  DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

std::unique_ptr<TIndexDef> TDataSet::ProviderGetDefaultOrder() {
  return nullptr;
}

TParams* TDataSet::ProviderGetParams() {
  return nullptr;
}

bool TDataSet::ProviderInTransaction() {
  return false;
}

bool TDataSet::ProviderIsSQLBased() {
  return false;
}

bool TDataSet::ProviderIsSQLSupported() {
  return false;
}

void TDataSet::ProviderReset() {}

void TDataSet::ProviderSetParams(TParams* Params) {
  if (Params && Params->Count() > 0)
    DatabaseError(LoadResString(SProviderSQLNotSupported), this);
}

void TDataSet::ProviderStartTransaction() {}

bool TDataSet::ProviderUpdateRecord(TUpdateKind, TDataSet*) {
  return false;
}

void TDataSet::SetObjectView(bool Value) {
  CheckInactive();
  FObjectView = Value;
}

void TDataSet::SetSparseArrays(bool Value) {
  CheckInactive();
  FSparseArrays = Value;
}

void TDataSet::SetDataSetField(TDataSetField* Value) {
  if (Value == FDataSetField)
    return;
  if (Value && Value->DataSet() == this)
    DatabaseError(LoadResString(SCircularDataLink), this);
  CheckInactive();
  UnlinkDataSetField();
  FDataSetField = Value;
  if (Value) {
    if (Value->FNestedDataSet)
      Value->FNestedDataSet->SetDataSetField(nullptr);
    Value->FNestedDataSet = this;
    if (TDataSet* Parent = Value->DataSet())
      Parent->FNestedDataSets.push_back(this);
  }
}

void TDataSet::UnlinkDataSetField() {
  if (!FDataSetField)
    return;
  if (TDataSet* Parent = FDataSetField->DataSet()) {
    auto& Nested = Parent->FNestedDataSets;
    Nested.erase(std::remove(Nested.begin(), Nested.end(), this), Nested.end());
  }
  FDataSetField->FNestedDataSet = nullptr;
  FDataSetField = nullptr;
}

// ---------------------------------------------------------------------------
// Event steps

static void Fire(const TDataSetNotifyEvent& Event, TDataSet* DataSet) {
  if (Event)
    Event(DataSet);
}

void TDataSet::DoBeforeOpen() {
  Fire(FBeforeOpen, this);
}
void TDataSet::DoAfterOpen() {
  Fire(FAfterOpen, this);
}
void TDataSet::DoBeforeClose() {
  Fire(FBeforeClose, this);
}
void TDataSet::DoAfterClose() {
  Fire(FAfterClose, this);
}
void TDataSet::DoBeforeInsert() {
  Fire(FBeforeInsert, this);
}
void TDataSet::DoAfterInsert() {
  Fire(FAfterInsert, this);
}
void TDataSet::DoBeforeEdit() {
  Fire(FBeforeEdit, this);
}
void TDataSet::DoAfterEdit() {
  Fire(FAfterEdit, this);
}
void TDataSet::DoBeforePost() {
  Fire(FBeforePost, this);
}
void TDataSet::DoAfterPost() {
  Fire(FAfterPost, this);
}
void TDataSet::DoBeforeCancel() {
  Fire(FBeforeCancel, this);
}
void TDataSet::DoAfterCancel() {
  Fire(FAfterCancel, this);
}
void TDataSet::DoBeforeDelete() {
  Fire(FBeforeDelete, this);
}
void TDataSet::DoAfterDelete() {
  Fire(FAfterDelete, this);
}
void TDataSet::DoBeforeScroll() {
  Fire(FBeforeScroll, this);
}
void TDataSet::DoAfterScroll() {
  Fire(FAfterScroll, this);
}
void TDataSet::DoBeforeRefresh() {
  Fire(FBeforeRefresh, this);
}
void TDataSet::DoAfterRefresh() {
  Fire(FAfterRefresh, this);
}
void TDataSet::DoOnCalcFields() {
  Fire(FOnCalcFields, this);
}
void TDataSet::DoOnNewRecord() {
  Fire(FOnNewRecord, this);
}

} // namespace renovo
