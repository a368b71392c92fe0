// access/DADataSetOptions.cpp - the data set's options, smart-fetch options
// and data type map rules.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DBAccessUtils.h"
#include "rtl/FieldDefs.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDADataSetOptions, TPersistent)
RENOVO_CLASS_IMPL(TSmartFetchOptions, TPersistent)
RENOVO_CLASS_IMPL(TDADataSetMapRules, TDAComponentMapRules)

// ---------------------------------------------------------------------------
// TDADataSetOptions

TDADataSetOptions::TDADataSetOptions(TCustomDADataSet* Owner) : FOwner(Owner) {}

TDADataSetOptions::~TDADataSetOptions() = default;

void TDADataSetOptions::CheckInactive() const {
  if (FOwner)
    FOwner->CheckInactive();
}

void TDADataSetOptions::SetRecordSetProp(int Prop, const Variant& Value) const {
  if (FOwner)
    FOwner->SetRecordSetProp(Prop, Value);
}

void TDADataSetOptions::SetCommandProp(int Prop, const Variant& Value) const {
  if (FOwner)
    FOwner->SetCommandProp(Prop, Value);
}

void TDADataSetOptions::ApplyToLower() {
  TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr;
  if (!RS)
    return;
  RS->SetProp(prLongStrings, Variant(FLongStrings));
  RS->SetProp(prFlatBuffers, Variant(FFlatBuffers));
  RS->SetTrimFixedChar(FTrimFixedChar);
  RS->SetTrimVarChar(FTrimVarChar);
  RS->SetSetEmptyStrToNull(FSetEmptyStrToNull);
  SetCommandProp(prQuoteNames, Variant(FQuoteNames));
  RS->SetProp(prCompressBlobMode, Variant(int(FCompressBlobMode)));
  RS->SetProp(prDefaultValues, Variant(FDefaultValues));
  RS->SetProp(prFieldOrigins, Variant(int(FFieldOrigins)));
  RS->SetProp(prFullRefresh, Variant(FFullRefresh));
  RS->SetProp(prSetFieldsReadOnly, Variant(FSetFieldsReadOnly));
  RS->SetProp(prExtendedFieldsInfo, Variant(FExtendedFieldsInfo));
  RS->SetProp(prInsertAllSetFields, Variant(FInsertAllSetFields));
  SetCommandProp(prEnableBCD, Variant(FEnableBCD));
  SetCommandProp(prEnableFmtBCD, Variant(FEnableFMTBCD));
}

void TDADataSetOptions::SetSetFieldsReadOnly(bool Value) {
  if (Value == FSetFieldsReadOnly)
    return;
  FSetFieldsReadOnly = Value;
  SetRecordSetProp(prSetFieldsReadOnly, Variant(Value));
}

void TDADataSetOptions::SetRequiredFields(bool Value) {
  if (Value == FRequiredFields)
    return;
  FRequiredFields = Value;
  if (!FOwner)
    return;
  FOwner->SetLocalConstraints(Value);
  FOwner->FieldDefs()->SetUpdated(false);
  if (FOwner->Active())
    FOwner->FieldDefs()->Update();
}

void TDADataSetOptions::SetNumberRange(bool Value) {
  FNumberRange = Value;
  if (FOwner)
    FOwner->FNumberRange = Value;
}

void TDADataSetOptions::SetAutoPrepare(bool Value) {
  if (Value == FAutoPrepare)
    return;
  if (FOwner)
    FOwner->UnPrepare();
  FAutoPrepare = Value;
}

void TDADataSetOptions::SetTrimFixedChar(bool Value) {
  FTrimFixedChar = Value;
  if (TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr)
    RS->SetTrimFixedChar(Value);
}

void TDADataSetOptions::SetTrimVarChar(bool Value) {
  FTrimVarChar = Value;
  if (TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr)
    RS->SetTrimVarChar(Value);
}

void TDADataSetOptions::SetSetEmptyStrToNull(bool Value) {
  FSetEmptyStrToNull = Value;
  if (TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr)
    RS->SetSetEmptyStrToNull(Value);
}

void TDADataSetOptions::SetLongStrings(bool Value) {
  CheckInactive();
  FLongStrings = Value;
  SetRecordSetProp(prLongStrings, Variant(Value));
  if (FOwner)
    FOwner->FieldDefs()->SetUpdated(false);
}

void TDADataSetOptions::SetFlatBuffers(bool Value) {
  CheckInactive();
  FFlatBuffers = Value;
  SetRecordSetProp(prFlatBuffers, Variant(Value));
}

void TDADataSetOptions::SetQuoteNames(bool Value) {
  if (Value == FQuoteNames)
    return;
  FQuoteNames = Value;
  SetCommandProp(prQuoteNames, Variant(Value));
}

void TDADataSetOptions::SetCompressBlobMode(TCompressBlobMode Value) {
  if (Value == FCompressBlobMode)
    return;
  CheckInactive();
  FCompressBlobMode = Value;
  SetRecordSetProp(prCompressBlobMode, Variant(int(Value)));
  if (FOwner)
    FOwner->FieldDefs()->SetUpdated(false);
}

void TDADataSetOptions::SetFullRefresh(bool Value) {
  if (Value == FFullRefresh)
    return;
  FFullRefresh = Value;
  SetRecordSetProp(prFullRefresh, Variant(Value));
}

void TDADataSetOptions::SetLocalMasterDetail(bool Value) {
  if (Value == FLocalMasterDetail)
    return;
  CheckInactive();
  FLocalMasterDetail = Value;
  if (!FOwner)
    return;
  if (Value)
    FOwner->UnPrepare();
  FOwner->RefreshLocalMasterDetail();
}

void TDADataSetOptions::SetMasterFieldsNullable(bool Value) {
  if (Value == FMasterFieldsNullable)
    return;
  FMasterFieldsNullable = Value;
  if (FOwner && FOwner->MasterSource() && !FOwner->MasterFields().empty() &&
      !FOwner->DetailFields().empty() && !FLocalMasterDetail)
    FOwner->RefreshLocalMasterDetail();
}

TFieldOrigins TDADataSetOptions::FieldOrigins() const {
  if (TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr)
    return static_cast<TFieldOrigins>(RS->FieldOrigins());
  return FFieldOrigins;
}

void TDADataSetOptions::SetFieldOrigins(TFieldOrigins Value) {
  if (Value == FieldOrigins())
    return;
  CheckInactive();
  FFieldOrigins = Value;
  SetRecordSetProp(prFieldOrigins, Variant(int(Value)));
}

void TDADataSetOptions::SetFieldsOrigin(bool Value) {
  if (!Value)
    SetFieldOrigins(foNone);
  else if (FieldOrigins() == foNone)
    SetFieldOrigins(foTableAndField);
}

void TDADataSetOptions::SetDefaultValues(bool Value) {
  if (Value == FDefaultValues)
    return;
  CheckInactive();
  FDefaultValues = Value;
  SetRecordSetProp(prDefaultValues, Variant(Value));
}

void TDADataSetOptions::SetExtendedFieldsInfo(bool Value) {
  if (Value == FExtendedFieldsInfo)
    return;
  CheckInactive();
  FExtendedFieldsInfo = Value;
  SetRecordSetProp(prExtendedFieldsInfo, Variant(Value));
}

void TDADataSetOptions::SetEnableBCD(bool Value) {
  if (Value == FEnableBCD)
    return;
  CheckInactive();
  FEnableBCD = Value;
  SetCommandProp(prEnableBCD, Variant(Value));
}

void TDADataSetOptions::SetEnableFMTBCD(bool Value) {
  if (Value == FEnableFMTBCD)
    return;
  CheckInactive();
  FEnableFMTBCD = Value;
  SetCommandProp(prEnableFmtBCD, Variant(Value));
}

void TDADataSetOptions::SetInsertAllSetFields(bool Value) {
  if (Value == FInsertAllSetFields)
    return;
  CheckInactive();
  FInsertAllSetFields = Value;
  SetRecordSetProp(prInsertAllSetFields, Variant(Value));
}

int TDADataSetOptions::DetailDelay() const {
  return FOwner ? FOwner->DetailDelay() : 0;
}

void TDADataSetOptions::SetDetailDelay(int Value) {
  if (FOwner)
    FOwner->SetDetailDelay(Value);
}

void TDADataSetOptions::SetCacheCalcFields(bool Value) {
  if (Value == FCacheCalcFields)
    return;
  CheckInactive();
  FCacheCalcFields = Value;
  if (FOwner)
    FOwner->FCacheCalcFields = Value;
}

void TDADataSetOptions::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDADataSetOptions*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->SetSetFieldsReadOnly(FSetFieldsReadOnly);
  D->SetRequiredFields(FRequiredFields);
  D->FStrictUpdate = FStrictUpdate;
  D->SetNumberRange(FNumberRange);
  D->FQueryRecCount = FQueryRecCount;
  D->SetAutoPrepare(FAutoPrepare);
  D->FReturnParams = FReturnParams;
  D->SetTrimFixedChar(FTrimFixedChar);
  D->SetTrimVarChar(FTrimVarChar);
  D->SetSetEmptyStrToNull(FSetEmptyStrToNull);
  if (D->FLongStrings != FLongStrings)
    D->SetLongStrings(FLongStrings);
  D->FRemoveOnRefresh = FRemoveOnRefresh;
  if (D->FFlatBuffers != FFlatBuffers)
    D->SetFlatBuffers(FFlatBuffers);
  D->SetQuoteNames(FQuoteNames);
  D->SetCompressBlobMode(FCompressBlobMode);
  D->SetFullRefresh(FFullRefresh);
  D->SetLocalMasterDetail(FLocalMasterDetail);
  D->SetFieldOrigins(FieldOrigins());
  D->SetDefaultValues(FDefaultValues);
  D->SetExtendedFieldsInfo(FExtendedFieldsInfo);
  D->FUpdateBatchSize = FUpdateBatchSize;
  D->FUpdateAllFields = FUpdateAllFields;
  D->FPrepareUpdateSQL = FPrepareUpdateSQL;
  D->SetEnableBCD(FEnableBCD);
  D->SetEnableFMTBCD(FEnableFMTBCD);
  D->FMasterFieldsNullable = FMasterFieldsNullable;
  D->SetInsertAllSetFields(FInsertAllSetFields);
  D->SetDetailDelay(DetailDelay());
  D->SetCacheCalcFields(FCacheCalcFields);
}

// ---------------------------------------------------------------------------
// TSmartFetchOptions

TSmartFetchOptions::TSmartFetchOptions(TCustomDADataSet* Owner)
    : FOwner(Owner), FSQLGetKeyValues(std::make_unique<TStringList>()),
      FSQLGetDataValues(std::make_unique<TStringList>()) {}

TSmartFetchOptions::~TSmartFetchOptions() = default;

void TSmartFetchOptions::CheckInactive() const {
  if (FOwner)
    FOwner->CheckInactive();
}

void TSmartFetchOptions::CheckIndexFieldNames() const {
  if (FOwner && !Trim(FOwner->IndexFieldNames()).empty())
    DatabaseError(LoadResString(SIndexFieldNamesWithLiveBlock), FOwner);
}

void TSmartFetchOptions::ApplyToLower() {
  TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr;
  if (!RS)
    return;
  RS->SetSmartFetchState(FEnabled ? sfMetaInfo : sfNone);
  RS->SetProp(prPrefetchedFields, Variant(FPrefetchedFields));
  RS->SetProp(prLiveBlockOnSmartFetch, Variant(FLiveBlock));
}

void TSmartFetchOptions::SetEnabled(bool Value) {
  if (Value == FEnabled)
    return;
  CheckInactive();
  if (Value && FLiveBlock)
    CheckIndexFieldNames();
  FEnabled = Value;
  if (TCRRecordSet* RS = FOwner ? FOwner->GetIRecordSet() : nullptr)
    RS->SetSmartFetchState(Value ? sfMetaInfo : sfNone);
}

void TSmartFetchOptions::SetLiveBlock(bool Value) {
  if (Value == FLiveBlock)
    return;
  CheckInactive();
  if (Value && FEnabled)
    CheckIndexFieldNames();
  FLiveBlock = Value;
  if (FOwner)
    FOwner->SetRecordSetProp(prLiveBlockOnSmartFetch, Variant(Value));
}

void TSmartFetchOptions::SetPrefetchedFields(const String& Value) {
  if (Value == FPrefetchedFields)
    return;
  CheckInactive();
  FPrefetchedFields = Value;
  if (FOwner)
    FOwner->SetRecordSetProp(prPrefetchedFields, Variant(Value));
}

void TSmartFetchOptions::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TSmartFetchOptions*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->SetEnabled(FEnabled);
  D->SetLiveBlock(FLiveBlock);
  D->SetPrefetchedFields(FPrefetchedFields);
  D->FSQLGetKeyValues->Assign(FSQLGetKeyValues.get());
  D->FSQLGetDataValues->Assign(FSQLGetDataValues.get());
}

// ---------------------------------------------------------------------------
// TDADataSetMapRules

TDADataSetMapRules::TDADataSetMapRules(TCustomDADataSet* DataSet) : FDataSet(DataSet) {}

TDADataSetMapRules::~TDADataSetMapRules() = default;

uint16_t TDADataSetMapRules::GetDataType(TFieldType FieldType) const {
  return FDataSet->GetFieldTypeMapClass()->GetDataType(FieldType, 0);
}

void TDADataSetMapRules::RulesChanged() {
  if (FDataSet && !FDataSet->ComponentState().Contains(csDestroying))
    FDataSet->Close();
}

} // namespace renovo
