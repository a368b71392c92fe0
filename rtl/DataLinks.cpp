// rtl/DataLinks.cpp - TDataLink, TDetailDataLink and TDataSource.
//
// A link's window: FFirstRecord is the data set's window index of the
// link's first visible record. When the data set's window moves by Shift
// records (deDataSetScroll carries it), the link moves FFirstRecord the
// other way, so that it stays on the same records, then makes the active
// record visible and fills its window where records before it allow.
#include "rtl/DataLinks.h"

#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TDataLink, TPersistent)
RENOVO_CLASS_IMPL_CREATABLE(TDetailDataLink, TDataLink)
RENOVO_COMPONENT_IMPL(TDataSource, TComponent)

// ---------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  // Deleted without Free: out of the source's list, silently.
  if (FDataSource) {
    auto& Links = FDataSource->FDataLinks;
    Links.erase(std::remove(Links.begin(), Links.end(), this), Links.end());
  }
}

void TDataLink::BeforeDestruction() {
  TFirstError Errors;
  if (FDataSource)
    Errors.Run([this] { FDataSource->RemoveDataLink(this); });
  Errors.Run([this] { TPersistent::BeforeDestruction(); });
  Errors.Raise();
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource)
    return;
  if (FDataSource)
    FDataSource->RemoveDataLink(this);
  if (Value)
    Value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value)
    return;
  FReadOnly = Value;
  UpdateState();
}

int TDataLink::ActiveRecord() const {
  return FActive ? DataSet()->FActiveRecord - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int Value) {
  if (!FActive)
    return;
  RENOVO_ASSERT(Value >= 0 && Value < RecordCount());
  DataSet()->FActiveRecord = Value + FFirstRecord;
}

void TDataLink::SetBufferCount(int Value) {
  Value = std::max(Value, 1);
  if (Value == FBufferCount)
    return;
  FBufferCount = Value;
  if (TDataSet* DS = DataSet()) {
    DS->UpdateBufferCount();
    if (FActive)
      UpdateRange(0);
  }
}

int TDataLink::RecordCount() const {
  if (!FActive)
    return 0;
  return std::clamp(DataSet()->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource)
    FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  auto Done = ScopeExit([this] { FUpdating = false; });
  UpdateData();
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value)
    return;
  FActive = Value;
  FFirstRecord = 0;
  if (Value)
    UpdateRange(0);
  ActiveChanged();
}

void TDataLink::UpdateState() {
  SetActive(FDataSource && FDataSource->State() != dsInactive);
  const TDataSetState State = FDataSource ? FDataSource->State() : dsInactive;
  const bool Editing = FActive && (State == dsEdit || State == dsInsert) && !FReadOnly;
  if (Editing != FEditing) {
    FEditing = Editing;
    EditingChanged();
  }
}

void TDataLink::UpdateRange(int Shift) {
  TDataSet* DS = DataSet();
  if (!DS)
    return;
  const int Active = DS->FActiveRecord;
  const int Count = DS->FRecordCount;
  FFirstRecord -= Shift;
  if (Active < FFirstRecord)
    FFirstRecord = Active;
  else if (Active >= FFirstRecord + FBufferCount)
    FFirstRecord = Active - FBufferCount + 1;
  if (FFirstRecord + FBufferCount > Count)
    FFirstRecord = std::min(Active, Count - FBufferCount);
  FFirstRecord = std::max(FFirstRecord, 0);
}

void TDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive)
    return;
  switch (Event) {
  case deFieldChange:
  case deRecordChange:
    if (!FUpdating)
      RecordChanged(reinterpret_cast<TField*>(Info));
    break;
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange: {
    const int OldFirst = FFirstRecord;
    const int Shift = Event == deDataSetScroll ? static_cast<int>(Info) : 0;
    UpdateRange(Shift);
    if (Event == deDataSetScroll)
      DataSetScrolled(FFirstRecord - OldFirst + Shift);
    else if (Event == deLayoutChange)
      LayoutChanged();
    else
      DataSetChanged();
    break;
  }
  case deUpdateRecord:
    UpdateRecord();
    break;
  case deCheckBrowseMode:
    CheckBrowseMode();
    break;
  case deFocusControl:
    FocusControl(*reinterpret_cast<TField**>(Info));
    break;
  default:
    break;
  }
}

void TDataLink::ActiveChanged() {}
void TDataLink::CheckBrowseMode() {}
void TDataLink::DataSetChanged() {
  RecordChanged(nullptr);
}
void TDataLink::DataSetScrolled(int) {
  DataSetChanged();
}
void TDataLink::EditingChanged() {}
void TDataLink::FocusControl(TField*&) {}
void TDataLink::LayoutChanged() {
  DataSetChanged();
}
void TDataLink::RecordChanged(TField*) {}
void TDataLink::UpdateData() {}

// ---------------------------------------------------------------------------
// TDetailDataLink

TDetailDataLink::~TDetailDataLink() = default;

TDataSet* TDetailDataLink::GetDetailDataSet() {
  return nullptr;
}

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Deleted without Free: nothing is told, nothing is left pointing here.
  for (TDataLink* Link : FDataLinks) {
    Link->FDataSource = nullptr;
    Link->FActive = false;
  }
  if (FDataSet) {
    auto& Sources = FDataSet->FDataSources;
    Sources.erase(std::remove(Sources.begin(), Sources.end(), this), Sources.end());
  }
}

void TDataSource::DataSetDeleted() noexcept {
  FDataSet = nullptr;
  FState = dsInactive;
  for (TDataLink* Link : FDataLinks) {
    Link->FActive = false;
    Link->FEditing = false;
  }
}

void TDataSource::BeforeDestruction() {
  TFirstError Errors;
  FOnStateChange = nullptr;
  FOnDataChange = nullptr;
  FOnUpdateData = nullptr;
  while (!FDataLinks.empty()) {
    TDataLink* Link = FDataLinks.back();
    Errors.Run([this, Link] { RemoveDataLink(Link); }); // takes it out on both paths
  }
  Errors.Run([this] { SetDataSet(nullptr); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet)
    return;
  if (ADataSet && IsLinkedTo(ADataSet))
    DatabaseError(LoadResString(SCircularDataLink), this);
  // Cleared first, so that an error while the old data set adjusts leaves
  // no pointer to it here.
  if (TDataSet* Old = std::exchange(FDataSet, nullptr))
    Old->RemoveDataSource(this);
  FDataSet = ADataSet;
  if (ADataSet)
    ADataSet->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse)
    FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* ADataSet) {
  while (ADataSet) {
    TDataSource* Source = ADataSet->GetDataSource();
    if (!Source)
      break;
    if (Source == this)
      return true;
    ADataSet = Source->DataSet();
  }
  return false;
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
  FDataLinks.push_back(DataLink);
  DataLink->FDataSource = this;
  if (FDataSet)
    FDataSet->UpdateBufferCount();
  DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
  {
    // The link leaves even when its ActiveChanged raises.
    auto Remove = ScopeExit([this, DataLink] {
      FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), DataLink),
                       FDataLinks.end());
      DataLink->FDataSource = nullptr;
    });
    DataLink->SetActive(false);
  }
  DataLink->FEditing = false;
  if (FDataSet)
    FDataSet->UpdateBufferCount();
}

int TDataSource::MaxBufferCount() const {
  int Result = 0;
  for (const TDataLink* Link : FDataLinks)
    Result = std::max(Result, Link->BufferCount());
  return Result;
}

void TDataSource::UpdateState() {
  const TDataSetState NewState = FEnabled && FDataSet ? FDataSet->State() : dsInactive;
  if (NewState == FState)
    return;
  FState = NewState;
  NotifyDataLinks(deUpdateState, 0);
  if (FOnStateChange)
    FOnStateChange(this);
}

void TDataSource::NotifyDataLinks(TDataEvent Event, NativeInt Info) {
  const std::vector<TDataLink*> Links = FDataLinks;
  for (TDataLink* Link : Links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), Link) != FDataLinks.end())
      Link->DataEvent(Event, Info);
}

void TDataSource::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive)
    return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
  case deFieldChange:
  case deRecordChange:
    if (FOnDataChange)
      FOnDataChange(this, reinterpret_cast<TField*>(Info));
    break;
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange:
    if (FOnDataChange)
      FOnDataChange(this, nullptr);
    break;
  case deUpdateRecord:
    if (FOnUpdateData)
      FOnUpdateData(this);
    break;
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// The data set's side of its links: TDataSet's calls into TDataSource stand
// here, above both, so that DB.cpp needs no more than a forward declaration.

void TDataSet::NotifyDataSources(TDataEvent Event, NativeInt Info) {
  if (FDataSources.empty())
    return;
  const std::vector<TDataSource*> Sources = FDataSources;
  for (TDataSource* Source : Sources)
    Source->DataEvent(Event, Info);
}

void TDataSet::DataSourcesDeleted() noexcept {
  for (TDataSource* Source : FDataSources)
    Source->DataSetDeleted();
  FDataSources.clear();
}

void TDataSet::DetachDataSources(TFirstError& Errors) {
  while (!FDataSources.empty()) {
    TDataSource* Source = FDataSources.back();
    Errors.Run([Source] { Source->SetDataSet(nullptr); }); // takes itself out first
  }
}

int TDataSet::DataSourcesBufferCount() const {
  int Count = 1;
  for (TDataSource* Source : FDataSources)
    Count = std::max(Count, Source->MaxBufferCount());
  return Count;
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

} // namespace renovo
