// core/MemDSDetail.cpp - local master/detail of the memory data set: the
// links from the master's current values to the detail fields, the record
// set's filter over them, the refresh when the master moves (at once or
// after a quiet interval of the detail-refresh timer) and new detail
// records that take the master's values.
//
// Links hold copies of the master's values in the detail fields' stored
// form, so the filter never reads the master's record buffers: a master
// that closes, refetches or moves leaves the detail's links valid. The link
// array has one link per pair of names that resolves to a field on both
// sides; when that set of pairs changes the array is rebuilt, so a link is
// never read for another pair than the one it was set for.
#include "core/CRConsts.h"
#include "core/CRTimer.h"
#include "core/MemDS.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <algorithm>

namespace renovo {

// ---------------------------------------------------------------------------
// Settings

TDataSource* TMemDataSet::GetDataSource() {
  return FDataLink ? FDataLink->DataSource() : nullptr;
}

bool TMemDataSet::HasLocalMasterDetail() {
  return FDataLink && FDataLink->DataSource() && !FMasterFields.empty() && !FDetailFields.empty();
}

bool TMemDataSet::UseLocalMasterDetail() {
  return HasLocalMasterDetail();
}

bool TMemDataSet::IsMasterActive() {
  TDataSource* Source = GetDataSource();
  return Source && Source->DataSet() && Source->DataSet()->Active();
}

void TMemDataSet::SetMasterDetailFilter() {
  if (!FData)
    return;
  if (UseLocalMasterDetail())
    FData->SetFilterMDFunc([this](void* RecBuf) { return LocalMDFilter(RecBuf); });
  else
    FData->SetFilterMDFunc(nullptr);
}

void TMemDataSet::SetMasterSource(TDataSource* Value) {
  if (!FDataLink || Value == FDataLink->DataSource())
    return;
  if (Value && IsLinkedTo(Value))
    DatabaseError(LoadResString(SCircularDataLink), this);
  const bool WasInUse = HasLocalMasterDetail();
  FDataLink->SetDataSource(Value);
  MasterDetailChanged(WasInUse);
}

void TMemDataSet::SetMasterFields(const String& Value) {
  if (Value == FMasterFields)
    return;
  const bool WasInUse = HasLocalMasterDetail();
  FMasterFields = Value;
  MasterDetailChanged(WasInUse);
}

void TMemDataSet::SetDetailFields(const String& Value) {
  if (Value == FDetailFields)
    return;
  const bool WasInUse = HasLocalMasterDetail();
  FDetailFields = Value;
  MasterDetailChanged(WasInUse);
}

void TMemDataSet::MasterDetailChanged(bool WasInUse) {
  SetMasterDetailFilter();
  if (WasInUse || HasLocalMasterDetail())
    RefreshLocalMasterDetail();
}

void TMemDataSet::ExtractNextFieldName(StringView Names, int& Position, String& Name) {
  size_t Pos = Position > 0 ? static_cast<size_t>(Position - 1) : 0;
  if (Pos >= Names.size()) {
    Name.clear();
    return;
  }
  Name = ExtractFieldName(Names, Pos);
  Position = static_cast<int>(Pos) + 1;
}

void TMemDataSet::ForEachLinkPair(
    const std::function<void(const String& MasterName, const String& DetailName)>& Visit) {
  int MasterPos = 1;
  int DetailPos = 1;
  String MasterName, DetailName;
  for (;;) {
    ExtractNextFieldName(FMasterFields, MasterPos, MasterName);
    ExtractNextFieldName(FDetailFields, DetailPos, DetailName);
    if (MasterName.empty() || DetailName.empty())
      return;
    Visit(MasterName, DetailName);
  }
}

void TMemDataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                      std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  if (!IsMasterActive() || FMasterFields.empty() || FDetailFields.empty())
    return;
  TDataSet* Master = GetDataSource()->DataSet();
  ForEachLinkPair([&](const String& MasterName, const String& DetailName) {
    // The detail field only once its master field was found.
    TField* MasterField = Master->FindField(MasterName);
    if (!MasterField)
      return;
    MasterFields.push_back(MasterField);
    if (TField* DetailField = FindField(DetailName))
      DetailFields.push_back(DetailField);
  });
}

// ---------------------------------------------------------------------------
// Links and the filter

bool TMemDataSet::SetLocalMDLink(TLocalMDLink& Link, const Variant& Value, TFieldDesc* DetailDesc) {
  TLocalMDLink New;
  New.FieldNo = DetailDesc->FieldNo();
  New.MasterFieldValue = Value;
  // The key buffer holds the value itself (text and bytes too), never a
  // reference into the master's record.
  try {
    New.IsNull = !VariantToKeyBuffer(Value, New.Buffer, /*ConvertStrings=*/true,
                                     DetailDesc->DataType(), New.BufferType, New.OutOfRange);
  } catch (const EConvertError&) {
    New.OutOfRange = 1; // text that is no value of the detail's type
    New.Buffer.clear();
  } catch (const EVariantError&) {
    New.OutOfRange = 1; // a value the detail's type cannot take
    New.Buffer.clear();
  }
  const bool Changed = New.FieldNo != Link.FieldNo || New.IsNull != Link.IsNull ||
                       New.OutOfRange != Link.OutOfRange || New.BufferType != Link.BufferType ||
                       New.Buffer != Link.Buffer;
  Link = std::move(New);
  return Changed;
}

bool TMemDataSet::InitLocalMDLinks(TField* Field) {
  if (!FData || !UseLocalMasterDetail() || !IsMasterActive())
    return false;
  auto* Master = dynamic_cast<TMemDataSet*>(GetDataSource()->DataSet());
  if (!Master)
    DatabaseError(LoadResString(SMasterNotMemDataSet), this);

  // The pairs whose fields exist on both sides, with their descriptors.
  struct TPair {
    TField* MasterField;
    TFieldDesc* DetailDesc;
  };
  std::vector<TPair> Pairs;
  ForEachLinkPair([&](const String& MasterName, const String& DetailName) {
    TField* MasterField = Master->FindField(MasterName);
    TField* DetailField = FindField(DetailName);
    if (!MasterField || !DetailField)
      return;
    TFieldDesc* DetailDesc = FData->FindField(DetailField->FieldName());
    if (!DetailDesc)
      DatabaseErrorFmt(LoadResString(SFieldDescNotFound), {DetailField->FieldName()}, this);
    if (!Master->GetFieldDesc(MasterField))
      DatabaseErrorFmt(LoadResString(SFieldDescNotFound), {MasterField->FieldName()}, this);
    Pairs.push_back({MasterField, DetailDesc});
  });

  bool Fresh = FLocalMDLinks.size() != Pairs.size();
  for (size_t I = 0; I < Pairs.size() && !Fresh; ++I)
    Fresh = FLocalMDLinks[I].FieldNo != Pairs[I].DetailDesc->FieldNo();
  if (Fresh)
    FLocalMDLinks.assign(Pairs.size(), TLocalMDLink());
  bool Result = Fresh;
  for (size_t I = 0; I < Pairs.size(); ++I) {
    TField* MasterField = Pairs[I].MasterField;
    if (SetLocalMDLink(FLocalMDLinks[I], MasterField->Value(), Pairs[I].DetailDesc))
      Result = true;
    if (MasterField == Field)
      Result = true;
  }
  return Result;
}

bool TMemDataSet::UpdateLocalMDLinks(TField* Field) {
  return InitLocalMDLinks(Field);
}

bool TMemDataSet::LocalMDFilter(void* RecBuf) {
  if (IsMasterActive() && GetDataSource()->DataSet()->IsEmpty())
    return false;
  for (const TLocalMDLink& Link : FLocalMDLinks) {
    TFieldDesc* Desc = GetFieldDesc(Link.FieldNo);
    if (!Desc)
      return false;
    const bool ValueNull = FData->GetNull(Desc, RecBuf);
    if (Link.IsNull || ValueNull) {
      if (Link.IsNull != ValueNull)
        return false;
      continue;
    }
    if (Link.OutOfRange != 0 ||
        FData->CompareFieldValue(const_cast<uint8_t*>(Link.Buffer.data()), Link.BufferType, Desc,
                                 RecBuf, TCompareOptions(), /*Mapped=*/true) != 0)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Refreshing

void TMemDataSet::MasterChanged(TField* Field) {
  ReleaseBufferRefs();
  TDataSource* Source = GetDataSource();
  TDataSet* Master = Source ? Source->DataSet() : nullptr;
  if (!Master || !Master->Active() || Master->State() == dsSetKey || !UpdateLocalMDLinks(Field))
    return;
  if (FDetailRefreshTimer && FDetailRefreshTimer->Interval() != 0) {
    // One interval after the last move.
    FDetailRefreshTimer->SetEnabled(false);
    FDetailRefreshTimer->SetEnabled(true);
  } else {
    RefreshDetail();
  }
}

void TMemDataSet::RefreshDetail() {
  DisableDetailRefreshTimer();
  if (!Active() || !UseLocalMasterDetail())
    return;
  FData->FilterUpdated();
  Resync(TResyncMode());
  First();
}

void TMemDataSet::RefreshLocalMasterDetail() {
  if (!Active())
    return;
  UpdateLocalMDLinks(nullptr);
  FData->FilterUpdated();
  Resync(TResyncMode());
}

void TMemDataSet::CreateDetailRefreshTimer() {
  if (FDetailRefreshTimer)
    return;
  FDetailRefreshTimer = new TCRTimer(this);
  FDetailRefreshTimer->SetEnabled(false);
  FDetailRefreshTimer->SetOnTimer([this](TObject*) { RefreshDetail(); });
}

void TMemDataSet::DisableDetailRefreshTimer() {
  // While this data set is destroyed its components (the timer among them)
  // go, with their pending ticks: the pointer may already be stale.
  if (FDetailRefreshTimer && !ComponentState().Contains(csDestroying))
    FDetailRefreshTimer->SetEnabled(false);
}

void TMemDataSet::SetDetailDelay(int Milliseconds) {
  if (Milliseconds == FDetailDelay)
    return;
  FDetailDelay = Milliseconds;
  CreateDetailRefreshTimer();
  FDetailRefreshTimer->SetInterval(static_cast<uint32_t>(std::max(Milliseconds, 0)));
}

// ---------------------------------------------------------------------------
// New detail records

void TMemDataSet::DoOnNewRecord() {
  SetDefaultExpressionValues();
  {
    // A failing OnNewRecord leaves no values of the new record behind.
    auto Cancel = ScopeExit([this] {
      try {
        InternalCancel();
      } catch (...) {
        // The handler's error is the one to report.
      }
    });
    TDataSet::DoOnNewRecord();
    Cancel.Release();
  }
  if (!IsMasterActive() || FMasterFields.empty() || FDetailFields.empty())
    return;
  ForEachLinkPair([this](const String& MasterName, const String& DetailName) {
    CopyMasterValue(MasterName, DetailName);
  });
}

void TMemDataSet::CopyMasterValue(const String& MasterName, const String& DetailName) {
  TField* MasterField = GetDataSource()->DataSet()->FindField(MasterName);
  TField* DetailField = FindField(DetailName);
  if (!MasterField || !DetailField || DetailField->ReadOnly())
    return;
  if (auto* Large = dynamic_cast<TLargeintField*>(DetailField)) {
    if (MasterField->IsNull())
      Large->Clear();
    else
      Large->SetAsLargeInt(MasterField->AsLargeInt());
  } else {
    DetailField->SetValue(MasterField->Value());
  }
}

} // namespace renovo
