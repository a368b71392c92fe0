// access/DAUpdateSQL.cpp - TCustomDAUpdateSQL, and the data set's side of
// the link to its update object.
#include "access/DAUpdateSQL.h"

#include "access/DAConsts.h"
#include "access/DADataSet.h"

namespace renovo {

RENOVO_CLASS_IMPL(EUpdateSQLError, Exception)
RENOVO_CLASS_IMPL(TCustomDAUpdateSQL, TComponent)

TCustomDAUpdateSQL::TCustomDAUpdateSQL(TComponent* AOwner) : TComponent(AOwner) {
  for (TStatementType T : {stInsert, stUpdate, stDelete, stLock, stRefresh})
    FSQLText[T] = std::make_unique<TStringList>();
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TCustomDAUpdateSQL::~TCustomDAUpdateSQL() = default;

void TCustomDAUpdateSQL::BeforeDestruction() {
  if (FDataSet && FDataSet->UpdateObject() == this)
    FDataSet->SetUpdateObject(nullptr);
  FDataSet = nullptr;
  TComponent::BeforeDestruction();
}

TStrings* TCustomDAUpdateSQL::SQLOf(TStatementType StatementType) const {
  return size_t(StatementType) < FSQLText.size() ? FSQLText[StatementType].get() : nullptr;
}

TStrings* TCustomDAUpdateSQL::GetSQL(TUpdateKind UpdateKind) {
  return SQLOf(UpdateKindToStatementType(UpdateKind));
}

TClass TCustomDAUpdateSQL::GetDataSetClass() {
  return TCustomDADataSet::StaticClass();
}

TClass TCustomDAUpdateSQL::GetSQLClass() {
  return TCustomDASQL::StaticClass();
}

void TCustomDAUpdateSQL::CheckObject(TComponent* Value, TCustomDADataSet* DataSet) {
  if (!Value)
    return;
  if (!Value->InheritsFrom(GetSQLClass()) && !Value->InheritsFrom(GetDataSetClass()))
    throw EUpdateSQLError(
        FormatRes(SUpdateWrongType, {GetDataSetClass()->Name, GetSQLClass()->Name}));
  if (DataSet && Value == DataSet)
    throw EUpdateSQLError(LoadResString(SRecursiveUpdateObject));
}

void TCustomDAUpdateSQL::SetObjectIndex(TStatementType StatementType, TComponent* Value) {
  CheckObject(Value, FDataSet);
  TComponent*& Slot = FUpdateObject[StatementType];
  if (Slot == Value)
    return;
  if (Slot) {
    bool StillUsed = false;
    for (TComponent* Other : FUpdateObject)
      StillUsed = StillUsed || (Other == Slot && &Other != &Slot);
    if (!StillUsed)
      Slot->RemoveFreeNotification(this);
  }
  Slot = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TCustomDAUpdateSQL::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  for (TComponent*& Slot : FUpdateObject)
    if (Slot == AComponent)
      Slot = nullptr;
  if (AComponent == FDataSet)
    FDataSet = nullptr;
}

void TCustomDAUpdateSQL::Loaded() {
  TComponent::Loaded();
  FDesignCreate = false;
}

void TCustomDAUpdateSQL::SetDataSetValue(TCustomDADataSet* Value) {
  if (Value == FDataSet)
    return;
  if (Value)
    Value->SetUpdateObject(this);
  else if (FDataSet && FDataSet->UpdateObject() == this)
    FDataSet->SetUpdateObject(nullptr);
  else
    FDataSet = nullptr;
}

void TCustomDAUpdateSQL::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TCustomDAUpdateSQL*>(Dest);
  if (!D) {
    TComponent::AssignTo(Dest);
    return;
  }
  D->SetRefreshSQL(RefreshSQL());
  D->SetModifySQL(ModifySQL());
  D->SetInsertSQL(InsertSQL());
  D->SetDeleteSQL(DeleteSQL());
  D->SetDataSet(FDataSet);
  D->SetRefreshObject(RefreshObject());
  D->SetModifyObject(ModifyObject());
  D->SetInsertObject(InsertObject());
  D->SetDeleteObject(DeleteObject());
}

void TCustomDAUpdateSQL::ExecSQL(TUpdateKind UpdateKind) {
  const TStatementType Type = UpdateKindToStatementType(UpdateKind);
  TCustomDADataSet* DS = DataSet();
  if (!DS)
    throw EUpdateSQLError(LoadResString(SDataSetNotDefined));
  DS->CheckDataSetService();
  DS->GetDataSetService()->PerformSQL(FSQLText[Type]->Text(), TStatementTypes{Type});
}

// ---------------------------------------------------------------------------
// The data set's side

void TCustomDADataSet::SetUpdateObject(TCustomDAUpdateSQL* Value) {
  if (Value == FUpdateObject)
    return;
  if (Value)
    for (TStatementType T : {stInsert, stUpdate, stDelete, stRefresh})
      Value->CheckObject(Value->ObjectOf(T), this);
  if (FUpdateObject) {
    FUpdateObject->RemoveFreeNotification(this);
    if (FUpdateObject->FDataSet == this)
      FUpdateObject->FDataSet = nullptr;
  }
  if (Value) {
    if (Value->FDataSet && Value->FDataSet != this)
      Value->FDataSet->SetUpdateObject(nullptr);
    Value->FDataSet = this;
    Value->FreeNotification(this);
  }
  FUpdateObject = Value;
}

} // namespace renovo
