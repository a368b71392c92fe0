// access/DADataSetService.cpp - TDADataSetService: what the data set's
// fields get after opening from the record set's field information, its SQL
// generator and update engine, and the key columns read from the catalogue.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DADataSetUpdater.h"
#include "access/DAMetaData.h"
#include "access/DASQLGenerator.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDADataSetService, TDataSetService)

TDADataSetService::TDADataSetService(TMemDataSet* AOwner) : TDataSetService(AOwner) {
  SetSQLGenerator(std::make_unique<TDASQLGenerator>(
      std::make_unique<TDASQLGeneratorService>(static_cast<TCustomDADataSet*>(AOwner))));
}

TDADataSetService::~TDADataSetService() {
  // The engine goes before the generator it reads.
  FDAUpdater = nullptr;
  FUpdater.reset();
}

void TDADataSetService::CreateDataSetUpdater() {
  SetDataSetUpdater(std::make_unique<TDADataSetUpdater>(this));
}

void TDADataSetService::SetDataSetUpdater(std::unique_ptr<TDataSetUpdater> Value) {
  FDAUpdater = nullptr;
  TDataSetService::SetDataSetUpdater(std::move(Value));
  FDAUpdater = dynamic_cast<TDADataSetUpdater*>(FUpdater.get());
  if (FDAUpdater)
    FDAUpdater->SetCheckMode(DADataSet()->CheckMode());
}

void TDADataSetService::CloseUpdateQueries() {
  if (FDAUpdater)
    FDAUpdater->CloseUpdateQueries();
}

bool TDADataSetService::PerformSQL(const String& SQL, TStatementTypes StatementTypes) {
  return FDAUpdater && FDAUpdater->PerformSQL(SQL, StatementTypes);
}

TDADataSetUpdater* TCustomDADataSet::Updater() {
  return GetDataSetService()->DAUpdater();
}

void TDADataSetService::SetSQLGenerator(std::unique_ptr<TDASQLGenerator> Value) {
  FSQLGenerator = std::move(Value);
  if (!FSQLGenerator)
    return;
  TCustomDADataSet* DataSet = DADataSet();
  FSQLGenerator->SetIRecordSet(GetIRecordSet());
  FSQLGenerator->SetDesignMode(DataSet->ComponentState().Contains(csDesigning));
  FSQLGenerator->SetDMLRefresh(DataSet->DMLRefresh());
  FSQLGenerator->SetKeySequence(FKeySequence);
}

void TDADataSetService::GiveSmartFetchGenerator() {
  TCRRecordSet* RS = GetIRecordSet();
  if (!RS)
    return;
  if (FSQLGenerator)
    FSQLGenerator->SetIRecordSet(RS);
  RS->SetSQLGenerator(FSQLGenerator.get());
}

TDataSetServiceClass TDADataSetService::ServiceClass() {
  static const TDataSetServiceClassDesc Desc = {
      StaticClass(), [](TMemDataSet* Owner) -> std::unique_ptr<TDataSetService> {
        auto Service = std::make_unique<TDADataSetService>(Owner);
        Service->CreateDataSetUpdater();
        return Service;
      }};
  return &Desc;
}

void TDADataSetService::SetDataSetLockDebug(bool Value) {
  DADataSet()->FLockDebug = Value;
}

TCustomDADataSet* TDADataSetService::DADataSet() const {
  return static_cast<TCustomDADataSet*>(FDataSet);
}

TCRRecordSet* TDADataSetService::GetIRecordSet() const {
  return dynamic_cast<TCRRecordSet*>(FDataSet->Data());
}

bool TDADataSetService::SetProp(int Prop, const Variant& Value) {
  if (Prop != prKeySequence)
    return TDataSetService::SetProp(Prop, Value);
  FKeySequence = Value.AsString();
  if (FSQLGenerator)
    FSQLGenerator->SetKeySequence(FKeySequence);
  return true;
}

bool TDADataSetService::GetProp(int Prop, Variant& Value) {
  if (Prop != prKeySequence)
    return TDataSetService::GetProp(Prop, Value);
  Value = Variant(FKeySequence);
  return true;
}

void TDADataSetService::PreInitCursor() {
  InitExtFieldsInfo();
}

void TDADataSetService::InitUpdateableFlags() {
  InitExtFieldsInfo();
  TDataSetService::InitUpdateableFlags();
}

void TDADataSetService::InitExtFieldsInfo() {
  TCRRecordSet* RS = GetIRecordSet();
  if (FFieldsExtInited || !RS || RS->Fields()->Count() == 0)
    return;
  // A provider whose describe names no tables leaves them to the text.
  TCRTablesInfo* Tables = RS->TablesInfo();
  if (Tables->Count() == 0 && RS->GetCommand()->SQLInfo()->ParserClass())
    RS->GetCommand()->SQLInfo()->ParseTablesInfo(RS->GetCommand()->SQL(), Tables);
  RS->InitExtFieldsInfo();
  SetFieldsReadOnly();
  FFieldsExtInited = true;
}

void TDADataSetService::SetFieldsReadOnly() {
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->SetFieldsReadOnly();
}

void TDADataSetService::ClearFieldDescRefs() {
  FFieldsExtInited = false;
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->ClearCachedFieldDescs();
}

TCRFieldDesc* TDADataSetService::GetIdentityField() const {
  TCRRecordSet* RS = GetIRecordSet();
  return RS ? RS->IdentityField() : nullptr;
}

TCRFieldDesc* TDADataSetService::GetKeyGeneratorField() const {
  TCRRecordSet* RS = GetIRecordSet();
  return RS ? RS->KeyGeneratorField() : nullptr;
}

void TDADataSetService::InitFieldsInfo() {
  InitUpdatingTable();
  TCustomDADataSet* DataSet = DADataSet();
  for (int I = 0; I < DataSet->Fields()->Count(); ++I) {
    TField* Field = DataSet->Fields()->Fields(I);
    if (Field->FieldKind() != fkData)
      continue;
    auto* Desc = dynamic_cast<TCRFieldDesc*>(DataSet->GetFieldDesc(Field));
    if (!Desc)
      continue;
    SetFieldOrigin(Field, Desc);
    if (Desc->IsAutoIncrement())
      Field->SetAutoGenerateValue(arAutoInc);
  }
  if (DataSet->DefaultFields()) {
    std::vector<TField*> Hidden;
    GetHiddenFields(Hidden);
    for (TField* Field : Hidden) {
      Field->SetVisible(false);
      Field->SetReadOnly(true);
    }
  }
  TCRRecordSet* RS = GetIRecordSet();
  if (!RS)
    return;
  if (!Trim(FKeySequence).empty()) {
    RS->DetectKeyGeneratorField();
    if (TCRFieldDesc* KeyGen = RS->KeyGeneratorField())
      if (TField* Field = DataSet->FindField(KeyGen->Name()))
        Field->SetRequired(false);
  } else {
    RS->ClearKeyGeneratorField();
  }
}

void TDADataSetService::InitUpdatingTable() {
  TCustomDADataSet* DataSet = DADataSet();
  FIsAnyFieldCanBeModified = false;
  for (int I = 0; I < DataSet->Fields()->Count(); ++I)
    if (!DataSet->Fields()->Fields(I)->ReadOnly()) {
      FIsAnyFieldCanBeModified = true;
      break;
    }
  TCRRecordSet* RS = GetIRecordSet();
  // Only keys known without the catalogue: asking it at every open would
  // run catalogue statements under read-only queries. The update engine
  // asks when it writes.
  if (RS && RS->TablesInfo()->Count() > 0 &&
      (!RS->KeyFields().empty() || (RS->IdentityField() && !RS->IdentityIsPartOfComplexPK()))) {
    TFieldDescArray Keys;
    RS->GetKeyFieldDescs(Keys);
    String Names;
    for (TFieldDesc* Key : Keys) {
      if (!Names.empty())
        Names += u";";
      Names += Key->Name();
    }
    DataSet->FOldKeyFields = Names;
  }
  if (DataSet->Options()->DefaultValues())
    FillDefaultValues();
}

void TDADataSetService::SetFieldOrigin(TField* Field, TCRFieldDesc* FieldDesc) {
  const TFieldOrigins Origins = DADataSet()->Options()->FieldOrigins();
  if (Origins == foNone)
    return;
  String Origin = FieldDesc->ActualName();
  TCRTableInfo* Table = FieldDesc->TableInfo();
  TCRCommand* Command = DADataSet()->GetICommand();
  if (Table && Command && (Origins == foTableAndField || Origins == foTableAliasAndField)) {
    const String& Name = Origins == foTableAndField ? Table->TableName() : Table->TableAlias();
    if (!Name.empty())
      Origin = Command->SQLInfo()->NormalizeName(Name, /*QuoteNames=*/false,
                                                 /*UnQuoteNames=*/true) +
               u"." + Origin;
  }
  Field->SetOrigin(Origin);
}

void TDADataSetService::FillDefaultValues() {
  TCustomDADataSet* DataSet = DADataSet();
  for (int I = 0; I < DataSet->Fields()->Count(); ++I) {
    TField* Field = DataSet->Fields()->Fields(I);
    if (Field->FieldKind() != fkData)
      continue;
    if (auto* Desc = dynamic_cast<TCRFieldDesc*>(DataSet->GetFieldDesc(Field)))
      Field->SetDefaultExpression(Desc->DefaultExpr());
  }
}

bool TDADataSetService::CanModifyWithoutTable() {
  TCustomDADataSet* DataSet = DADataSet();
  return !DataSet->ReadOnly() && !DataSet->UniDirectional() &&
         (DataSet->LocalUpdate() || (DataSet->CachedUpdates() && DataSet->OnUpdateRecord()));
}

String TDADataSetService::GetDBKeyList(const String& TableName, const String& IndexName) {
  TCustomDADataSet* DataSet = DADataSet();
  TCustomDAConnection* Conn = DataSet->UsedConnection();
  if (!Conn)
    return String();
  DataSet->BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeExit([DataSet] { DataSet->EndConnection(); });
  TSQLObjectInfo Object;
  GetIRecordSet()->GetCommand()->SQLInfo()->SplitObjectName(TableName, Object);
  if (Object.Schema.empty())
    Object.Schema = GetCurrentSchema();
  auto MetaData = MakeObject<TDAMetaData>(nullptr);
  MetaData->SetConnection(Conn);
  MetaData->SetTransaction(DataSet->UsedTransaction());
  MetaData->SetMetaDataKind(u"indexcolumns");
  MetaData->Restrictions()->SetText(u"table_catalog=" + Object.Catalog + u"\r\ntable_schema=" +
                                    Object.Schema + u"\r\ntable_name=" + Object.Name +
                                    u"\r\nindex_name=" + IndexName + u"\r\nunique=1");
  MetaData->Open();
  TField* IndexField = MetaData->FieldByName(u"INDEX_NAME");
  TField* SchemaField = MetaData->FindField(u"INDEX_SCHEMA");
  TField* ColumnField = MetaData->FieldByName(u"COLUMN_NAME");
  String Result, Index, Schema;
  for (; !MetaData->Eof(); MetaData->Next()) {
    const String RowIndex = IndexField->AsString();
    const String RowSchema = SchemaField ? SchemaField->AsString() : String();
    if (!Result.empty() && (RowIndex != Index || RowSchema != Schema))
      break;
    Index = RowIndex;
    Schema = RowSchema;
    if (!Result.empty())
      Result += u";";
    Result += ColumnField->AsString();
  }
  return Result;
}

bool TDADataSetService::OpenNext() {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

} // namespace renovo
