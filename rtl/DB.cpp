// rtl/DB.cpp - TDataSet: states, the window of record buffers, navigation,
// the editing cycle, fields and notifications. TDataSet's code that needs the
// field classes (its field lists, binding, field values and conversions)
// stands in Fields.cpp, above both.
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

#include "rtl/FieldDefs.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(TDataSet, TComponent)
RENOVO_CLASS_IMPL_CREATABLE(TCheckConstraint, TCollectionItem)
RENOVO_CLASS_IMPL(TCheckConstraints, TOwnedCollection)

[[noreturn]] static void AbstractError() {
  throw EAbstractError(LoadResString(SAbstractError));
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
  SetBufferCount(DataSourcesBufferCount());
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

void TDataSet::MoveCursorTo(int Index) {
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
  if (GetNextRecordInto(FBuffers[static_cast<size_t>(FRecordCount)]) != grOK) {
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
    // The front record leaves; its buffer becomes the spare. With a window
    // of one record, as a browse in code has, the two buffers swap.
    if (FRecordCount == 1)
      std::swap(FBuffers[0], FBuffers[1]);
    else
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
  RunFinally(
      [&] {
        if (ToLast) {
          InternalLast();
          GetPriorRecords();
        } else {
          InternalFirst();
          GetNextRecords();
        }
      },
      [&] {
        AtEnd = true;
        MoveEvent(deDataSetChange, 0);
      });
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
  RunFinally(
      [&] {
        while (Distance > 0) {
          if (FActiveRecord < FRecordCount - 1)
            ++FActiveRecord;
          else if (FRecordCount == 1 && FBufferCount == 1 && FCurrentRecord == 0) {
            // A browse in code: a window of one record with the cursor on
            // it. GetNextRecord's work for that window, without its call:
            // the next record comes into the spare, which takes its place.
            if (GetNextRecordInto(FBuffers[1]) != grOK) {
              CursorPosChanged();
              FEOF = true;
              break;
            }
            std::swap(FBuffers[0], FBuffers[1]);
            ++FWindowShift;
            FActiveRecord = 0;
          } else if (GetNextRecord())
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
      },
      [this] { MoveEvent(deDataSetScroll, std::exchange(FWindowShift, 0)); });
  DoAfterScroll();
  return Result;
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

void TDataSet::ClearFields() {
  CheckWriteState();
  InternalInitRecord(ActiveBuffer());
  if (FState != dsSetKey)
    GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::SettleBrowseMode() {
  CheckActive();
  MoveEvent(deCheckBrowseMode, 0);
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

// ---------------------------------------------------------------------------
// Fields

TFieldDefList* TDataSet::FieldDefList() {
  if (!FFieldDefList->Updated()) {
    FFieldDefs->Update();
    FFieldDefList->Update();
  }
  return FFieldDefList.get();
}

void TDataSet::GetFieldList(std::vector<TField*>& List, StringView FieldNames) {
  size_t Pos = 0;
  while (Pos < FieldNames.size())
    List.push_back(FieldByName(ExtractFieldName(FieldNames, Pos)));
}

TClass TDataSet::FieldClassOfType(TFieldType FieldType) {
  return DefaultFieldClass(FieldType);
}

TClass TDataSet::FieldClassOfDef(const TFieldDef* FieldDef) {
  return FieldClassOfType(FieldDef->DataType());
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

// ---------------------------------------------------------------------------
// Field data

bool TDataSet::GetFieldData(TField*, void*) {
  return false;
}

bool TDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TField* Field = FieldByNumber(FieldNo);
  return Field ? GetFieldData(Field, Buffer) : false;
}

void TDataSet::SetFieldData(TField*, const void*) {
  AbstractError();
}

// ---------------------------------------------------------------------------
// Calculated and lookup fields

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize > 0 || FInternalCalcFields)
    CalculateFields(Buffer);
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

// ---------------------------------------------------------------------------
// Field definitions: the code of TFieldDef, TFieldDefs and TFieldDefList that
// calls into their data set (or names it as the owner or the component of an
// error) stands here, above both, so that FieldDefs needs no more than a
// forward declaration of TDataSet.

TClass TFieldDef::FieldClass() const {
  TDataSet* DS = Defs() ? Defs()->DataSet() : nullptr;
  return DS ? DS->FieldClassOfDef(this) : nullptr;
}

TFieldDefs::TFieldDefs(TDataSet* ADataSet, TFieldDef* AParentDef)
    : TDefCollection(ADataSet,
                     AParentDef ? static_cast<TPersistent*>(AParentDef)
                                : static_cast<TPersistent*>(ADataSet),
                     TFieldDef::StaticClass()),
      FParentDef(AParentDef) {}

TFieldDef* TFieldDefs::Find(StringView Name) const {
  TNamedItem* Item = TDefCollection::Find(Name);
  if (!Item)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {Name}, DataSet());
  return static_cast<TFieldDef*>(Item);
}

void TFieldDefs::Update() {
  if (FParentDef) {
    if (auto* Parent = dynamic_cast<TFieldDefs*>(FParentDef->Collection()))
      Parent->Update();
    return;
  }
  if (!DataSet())
    return;
  UpdateDefs([this] { DataSet()->LoadFieldDefs(); });
}

void TFieldDefs::Update(TCollectionItem* Item) {
  TDefCollection::Update(Item);
  if (DataSet())
    DataSet()->FFieldDefList->SetUpdated(false);
  if (FParentDef)
    if (auto* Parent = dynamic_cast<TFieldDefs*>(FParentDef->Collection()))
      Parent->Update(FParentDef);
}

void TFieldDefList::Update() {
  FList.clear();
  FNames.clear();
  AddDefs(FDataSet->FieldDefs(), String(), false);
  FUpdated = true;
}

TFieldDef* TFieldDefList::FieldByName(StringView FullName) const {
  TFieldDef* Def = Find(FullName);
  if (!Def)
    DatabaseErrorFmt(LoadResString(SFieldNotFound), {FullName}, FDataSet);
  return Def;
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
