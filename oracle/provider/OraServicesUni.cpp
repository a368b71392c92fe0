// oracle/provider/OraServicesUni.cpp - the Oracle field-type map, data-set
// service, update engine, generator of the service and dump processor.
#include "oracle/provider/OraServicesUni.h"

#include "access/CRPropAccess.h"
#include "access/DAConsts.h"
#include "access/DASQLMonitor.h"
#include "access/DAUpdateSQL.h"
#include "access/DBAccessUtils.h"
#include "access/UniProvider.h"
#include "core/CRXml.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TCustomDBOraSQLGenerator, TCustomOraSQLGenerator)
RENOVO_CLASS_IMPL(TCustomOraDataSetUpdater, TDADataSetUpdater)
RENOVO_CLASS_IMPL(TCustomOraDataSetService, TDADataSetService)
RENOVO_CLASS_IMPL(TCustomOraDumpProcessor, TDADumpProcessor)

// ---------------------------------------------------------------------------
// Field-type map

TFieldType TCustomOraFieldTypeMap::GetFieldType(uint16_t DataType) const {
  switch (DataType) {
  case odtCharFixed:
    return ftFixedChar;
  case odtCharFixedWide:
    return ftFixedWideChar;
  case dtSQLTimeStamp:
    return ftTimeStamp;
  case odtBlob:
    return ftOraBlob;
  case odtClob:
  case odtClobWide:
    return ftOraClob;
  case odtXML:
  case odtUndefined:
  case odtBFile:
  // A CFILE makes no field either: the base map knows no such code.
  case odtCFile:
    return ftUnknown;
  default:
    if (DataType >= odtLabel && DataType <= odtNumber)
      return ftUnknown;
    return TFieldTypeMap::GetFieldType(DataType);
  }
}

uint16_t TCustomOraFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t) const {
  // By field-type ordinal, ftUnknown to ftSingle.
  static constexpr uint16_t Codes[] = {0,
                                       dtAStr,
                                       dtInt16,
                                       dtInt32,
                                       dtUInt16, // ftUnknown..ftWord
                                       dtBool,
                                       dtFloat,
                                       dtCurrency,
                                       dtBCD,
                                       dtDate, // ..ftDate
                                       dtTime,
                                       dtDateTime,
                                       dtBytes,
                                       dtVarBytes,
                                       0, // ..ftAutoInc
                                       dtBlob,
                                       dtMemo,
                                       0,
                                       0,
                                       0, // ..ftParadoxOle
                                       0,
                                       0,
                                       dtCursor,
                                       odtCharFixed,
                                       dtWStr, // ..ftWideString
                                       dtInt64,
                                       dtObject,
                                       dtArray,
                                       dtReference,
                                       dtTable, // ..ftDataSet
                                       odtBlob,
                                       odtClob,
                                       0,
                                       0,
                                       0, // ..ftIDispatch
                                       dtGuid,
                                       dtSQLTimeStamp,
                                       dtFMTBCD,
                                       odtCharFixedWide,
                                       dtWideMemo, // ..ftWideMemo
                                       odtTimeStamp,
                                       0,
                                       dtUInt32,
                                       dtInt8,
                                       dtUInt8, // ..ftByte
                                       dtExtended,
                                       0,
                                       0,
                                       0,
                                       0, // ..ftTimeStampOffset
                                       dtObject,
                                       dtSingle}; // ftObject, ftSingle
  static_assert(sizeof(Codes) / sizeof(Codes[0]) == ftSingle + 1);
  return FieldType <= ftSingle ? Codes[FieldType] : 0;
}

const TCustomOraFieldTypeMap* TCustomOraFieldTypeMap::Map() {
  static const TCustomOraFieldTypeMap Instance;
  return &Instance;
}

// ---------------------------------------------------------------------------
// The service's generator

TCustomDBOraSQLGenerator::~TCustomDBOraSQLGenerator() = default;

String TCustomDBOraSQLGenerator::GenerateSQL(TDAParamsInfo* ParamsInfo,
                                             _TStatementType StatementType, bool ModifiedFieldsOnly,
                                             int Index) {
  auto* DAService = dynamic_cast<TDASQLGeneratorService*>(Service());
  TCustomDADataSet* DataSet = DAService ? DAService->DataSet() : nullptr;
  auto* OraService =
      DataSet ? dynamic_cast<TCustomOraDataSetService*>(DataSet->GetDataSetService()) : nullptr;
  if (OraService && OraService->RequiresUpdateSQL())
    return String();
  return TCustomOraSQLGenerator::GenerateSQL(ParamsInfo, StatementType, ModifiedFieldsOnly, Index);
}

// ---------------------------------------------------------------------------
// Update engine

TCustomOraDataSetUpdater::~TCustomOraDataSetUpdater() = default;

TSequenceMode TCustomOraDataSetUpdater::SequenceMode() const {
  auto* Generator = dynamic_cast<TCustomOraSQLGenerator*>(SQLGenerator());
  return Generator ? Generator->SequenceMode() : smPost;
}

void TCustomOraDataSetUpdater::FetchSequenceValue() {
  TCRFieldDesc* Key = DADataSetService()->GetKeyGeneratorField();
  if (!Key)
    return;
  TDADataSetOptions* Options = DADataSet()->Options();
  const bool Saved = Options->ReturnParams();
  Options->SetReturnParams(true);
  auto Restore = ScopeExit([&] { Options->SetReturnParams(Saved); });
  TSQLInfo* Info = DADataSet()->GetICommand() ? DADataSet()->GetICommand()->SQLInfo() : nullptr;
  const String Target =
      Info && !Info->QuotesNeeded(Key->Name()) ? Key->Name() : IntToStr(Key->FieldNo());
  PerformSQL(u"begin\r  SELECT " + DADataSetService()->KeySequence() + u".NEXTVAL INTO :" + Target +
                 u" FROM Dual;\rend;",
             TStatementTypes{stCustom});
}

void TCustomOraDataSetUpdater::PrepareInsert() {
  if (DADataSetService()->GetKeyGeneratorField() && SequenceMode() == smInsert)
    FetchSequenceValue();
}

bool TCustomOraDataSetUpdater::PerformAppend() {
  TDADataSetOptions* Options = DADataSet()->Options();
  const bool Saved = Options->ReturnParams();
  auto Restore = ScopeExit([&] { Options->SetReturnParams(Saved); });
  if (DADataSetService()->GetKeyGeneratorField()) {
    TStrings* Own = DADataSet()->SQLInsert();
    TCustomDAUpdateSQL* UpdateObject = DADataSet()->UpdateObject();
    const bool UserInsert =
        (Own && !Trim(Own->Text()).empty()) || (UpdateObject && UpdateObject->InsertSQL() &&
                                                !Trim(UpdateObject->InsertSQL()->Text()).empty());
    if (UserInsert && SequenceMode() == smPost)
      FetchSequenceValue();
    else
      Options->SetReturnParams(true);
  }
  return TDADataSetUpdater::PerformAppend();
}

bool TCustomOraDataSetUpdater::HasObjectFields() const {
  Variant Value;
  TCRRecordSet* RecordSet = DADataSet()->GetIRecordSet();
  return RecordSet && RecordSet->GetProp(prHasObjectFields, Value) && Value.AsBoolean();
}

// The release after post or cancel must match a hold the edit step took:
// a release without one would close the connection under its other users.
static bool DisconnectedMode(TCustomDADataSet* DataSet) {
  TCustomDAConnection* Conn = DataSet->UsedConnection();
  return Conn && Conn->Options()->DisconnectedMode();
}

bool TCustomOraDataSetUpdater::NeedConnectOnInsert() {
  return SequenceMode() == smInsert || (DisconnectedMode(DADataSet()) && HasObjectFields());
}

bool TCustomOraDataSetUpdater::NeedConnectOnEdit() {
  if (!DADataSet()->CachedUpdates() && DADataSet()->LockMode() == lmPessimistic)
    return true;
  return HasObjectFields();
}

bool TCustomOraDataSetUpdater::NeedReleaseConnection() {
  if (TDADataSetUpdater::NeedReleaseConnection())
    return true;
  const TDataSetState State = DADataSet()->State();
  return (State == dsEdit || State == dsInsert) && DisconnectedMode(DADataSet()) &&
         HasObjectFields();
}

bool TCustomOraDataSetUpdater::GetDefaultExpressionValue(const String& DefExpr, Variant& Value) {
  const String Expr = UpperCase(Trim(DefExpr));
  if (Expr == u"EMPTY_BLOB()" || Expr == u"EMPTY_CLOB()") {
    Value = Variant(String());
    return true;
  }
  return TDADataSetUpdater::GetDefaultExpressionValue(Expr, Value);
}

bool TCustomOraDataSetUpdater::IsParamTyped(TDAParam* Param) {
  return Param->ParamType() != ptUnknown;
}

static bool IsLobParam(const TDAParam* Param) {
  return Param->DataType() == ftOraBlob || Param->DataType() == ftOraClob;
}

void TCustomOraDataSetUpdater::SetParamDirection(TDAParam* Param) {
  if (IsLobParam(Param))
    Param->SetParamType(ptInput);
  else
    Param->SetParamType(NeedReturnParams() ? ptInputOutput : ptInput);
}

bool TCustomOraDataSetUpdater::GetIdentityFieldValue(Variant& Value) {
  auto* Command = ObjectAs<TOCICommand>(UpdateCommand());
  RENOVO_ASSERT(Command != nullptr);
  const String RowId = Command->GetRowId();
  if (RowId.empty())
    return false;
  Value = Variant(RowId);
  return true;
}

void TCustomOraDataSetUpdater::CheckUpdateQuery(TStatementType StatementType) {
  TDADataSetUpdater::CheckUpdateQuery(StatementType);
  if (TCRCommand* Command = UpdateCommand())
    Command->SetProp(prStoreRowId, Variant(true));
}

void TCustomOraDataSetUpdater::PrepareUpdateQuery(TStatementType) {
  RENOVO_ASSERT(DADataSet()->GetIRecordSet() != nullptr);
  TCRCommand* Own = DADataSet()->GetICommand();
  TCRCommand* Target = UpdateCommand();
  if (!Own || !Target)
    return;
  for (int Prop :
       {int(prCacheLobs), int(prFieldsAsString), int(prRawAsString), int(prTemporaryLobUpdate)}) {
    Variant Value;
    if (Own->GetProp(Prop, Value))
      Target->SetProp(Prop, Value);
  }
}

void TCustomOraDataSetUpdater::ExecuteUpdate(TStatementTypes StatementTypes) {
  TDAParams* Params = UpdateQueryParams();
  if (NeedReturnParams() || StatementTypes.Contains(stRefresh))
    for (int I = 0; I < Params->Count(); ++I) {
      TDAParam* Param = Params->Items(I);
      if (Param->ParamType() == ptUnknown && !IsLobParam(Param))
        Param->SetParamType(ptInputOutput);
    }
  // A parameter the statement cannot write (an expression, a value in a
  // VALUES list of a block) goes as an input only.
  if (TCRCommand* Command = UpdateCommand();
      Command && Command->Params()->Count() == Params->Count())
    for (int I = 0; I < Params->Count(); ++I) {
      auto* Desc = dynamic_cast<TOraParamDesc*>(Command->Params()->GetItems(I));
      if (Desc && !Desc->GetCanBeOutput() && Desc->GetName() == Params->Items(I)->Name())
        Params->Items(I)->SetParamType(ptInput);
    }
  TCustomDADataSet* DataSet = DADataSet();
  TCRRecordSet* RecordSet = DataSet->GetIRecordSet();
  if (StatementTypes.Contains(stRefresh) &&
      (DataSet->State() == dsEdit || DataSet->InCacheProcessing()) && RecordSet &&
      RecordSet->IdentityField())
    if (TDAParam* OldRowId = Params->FindParam(u"OLD_ROWID"))
      if (TField* Field = DataSet->FindField(RecordSet->IdentityField()->Name()))
        OldRowId->SetValue(Field->Value());
  TDADataSetUpdater::ExecuteUpdate(StatementTypes);
}

String TCustomOraDataSetUpdater::WrapBatchSQL(const String& SQL) {
  return u"BEGIN\r\n" + SQL + u"\r\nEND;";
}

bool TCustomOraDataSetUpdater::PerformSQL(const String& SQL, TStatementTypes StatementTypes) {
  // The base holds the data set's connection while the statement runs.
  TCustomDADataSet* DataSet = DADataSet();
  const bool Result = TDADataSetUpdater::PerformSQL(SQL, StatementTypes);
  if (!Result)
    return Result;
  auto* Command = ObjectAs<TOCICommand>(UpdateCommand());
  TCRRecordSet* RecordSet = DataSet->GetIRecordSet();
  if (!Command || !RecordSet)
    return Result;
  const String RowId = Command->GetRowId();
  // The logical ROWID of an index-organized table changes with its key.
  if (StatementTypes.Contains(stUpdate) && !RowId.empty() && RowId[0] == u'*')
    if (TCRFieldDesc* Identity = RecordSet->IdentityField())
      if (TField* Field = DataSet->FindField(Identity->Name()))
        Field->SetAsString(RowId);
  if (StatementTypes.Contains(stInsert) && RecordSet->IdentityField() && RowId.empty()) {
    // An 8.1.5 client against an 8.0 server keeps the inserted row's
    // ROWID only after one more statement runs on the cursor.
    auto* Connection = ObjectAs<TOCIConnection>(Command->GetConnection());
    TOCISvcCtx* Context = Connection ? Connection->GetOCISvcCtx() : nullptr;
    const int Client = Context && Context->Home() ? Context->Home()->OCIVersion() : 0;
    const int Server = Connection ? Connection->GetOracleVersion() : 0;
    if (Client >= 8150 && Client < 9000 && Server > 8000 && Server < 8100)
      if (TCustomDADataSet* Query = UpdateDataSet()) {
        // The query keeps its statement: the engine reuses it unchanged.
        const String Saved = Query->SQL()->Text();
        auto Back = ScopeExit([&] { Query->SQL()->SetText(Saved); });
        Query->SQL()->SetText(u"select 1 from dual where 1=0");
        Query->Execute();
        Query->Close();
      }
  }
  return Result;
}

int TCustomOraDataSetUpdater::GetRecCount() {
  TCustomDADataSet* DataSet = DADataSet();
  String Text = DataSet->SQLRecCount() ? Trim(DataSet->SQLRecCount()->Text()) : String();
  if (Text.empty())
    Text = SQLGenerator()->GenerateRecCountSQL(/*UseBaseSQL=*/false);
  CheckUpdateQuery(stCustom);
  TCustomDADataSet* Query = UpdateDataSet();
  RENOVO_ASSERT(Query != nullptr);
  Query->SQL()->SetText(Text);
  Query->Params()->Assign(DataSet->Params());
  Query->Prepare();
  auto* Command = ObjectAs<TOCICommand>(Query->GetICommand());
  if (!Command || Command->SQLType() != 4)
    return 0;
  TCustomDAConnection* Conn = DataSet->UsedConnection();
  const TSQLMonitorClass Monitor = Conn ? TDBAccessUtils::SQLMonitorClass(Conn) : nullptr;
  const bool Monitoring = IsMonitoring(Monitor, DataSet->Debug());
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorExecute(Monitor, DataSet, Text, Query->Params(), u"Get RecordCount", MessageID,
                   /*BeforeEvent=*/true);
  int Result = 0;
  {
    Query->Open();
    auto Close = ScopeExit([Query] { Query->Close(); });
    if (!Query->IsEmpty()) {
      Result = Query->Fields()->Fields(0)->AsInteger();
    }
  }
  if (Monitoring)
    MonitorExecute(Monitor, DataSet, Text, Query->Params(), u"Get RecordCount", MessageID,
                   /*BeforeEvent=*/false);
  return Result;
}

// ---------------------------------------------------------------------------
// Data-set service

TCustomOraDataSetService::TCustomOraDataSetService(TMemDataSet* AOwner)
    : TDADataSetService(AOwner) {
  SetSQLGenerator(std::make_unique<TCustomDBOraSQLGenerator>(
      std::make_unique<TDASQLGeneratorService>(static_cast<TCustomDADataSet*>(AOwner))));
}

TCustomOraDataSetService::~TCustomOraDataSetService() = default;

TDataSetServiceClass TCustomOraDataSetService::ServiceClass() {
  static const TDataSetServiceClassDesc Desc = {
      StaticClass(), [](TMemDataSet* Owner) -> std::unique_ptr<TDataSetService> {
        auto Service = std::make_unique<TCustomOraDataSetService>(Owner);
        Service->CreateDataSetUpdater();
        return Service;
      }};
  return &Desc;
}

void TCustomOraDataSetService::CreateDataSetUpdater() {
  SetDataSetUpdater(std::make_unique<TCustomOraDataSetUpdater>(this));
}

TCustomOraSQLGenerator* TCustomOraDataSetService::OraSQLGenerator() const {
  return static_cast<TCustomOraSQLGenerator*>(SQLGenerator());
}

TCustomOraDataSetUpdater* TCustomOraDataSetService::OraUpdater() const {
  return static_cast<TCustomOraDataSetUpdater*>(DAUpdater());
}

TClass TCustomOraDataSetService::GetFieldClass(TFieldType FieldType, uint16_t DataType) {
  if (FieldType != ftOraClob)
    return TDADataSetService::GetFieldClass(FieldType, DataType);
  if (DataType == odtClobWide)
    return TWideMemoField::StaticClass();
  if (DataType == odtClob)
    return TMemoField::StaticClass();
  Variant UseUnicode;
  TCustomDAConnection* Conn = DADataSet()->UsedConnection();
  TCRConnection* Lower = Conn ? TDBAccessUtils::GetIConnection(Conn) : nullptr;
  const bool Wide = Lower && Lower->GetProp(prUseUnicode, UseUnicode) && UseUnicode.AsBoolean();
  return Wide ? TWideMemoField::StaticClass() : TMemoField::StaticClass();
}

constinit const TPropInfo TCustomOraDataSetService::PropInfos[] = {
    PropAccessors(
        prSequenceMode,
        [](TObject* Obj, const Variant& V) {
          static_cast<TCustomOraDataSetService*>(Obj)->OraSQLGenerator()->SetSequenceMode(
              static_cast<TSequenceMode>(V.AsInteger()));
        },
        [](TObject* Obj, Variant& V) {
          V = Variant(static_cast<int>(
              static_cast<TCustomOraDataSetService*>(Obj)->OraSQLGenerator()->SequenceMode()));
        }),
    PropMember<&TCustomOraDataSetService::FScrollableCursor>(prScrollableCursor),
};
constinit const TPropTable TCustomOraDataSetService::PropTable = {nullptr, PropInfos,
                                                                  std::size(PropInfos)};

bool TCustomOraDataSetService::SetProp(int Prop, const Variant& Value) {
  return TrySetTableProp(PropTable, this, Prop, Value) || TDADataSetService::SetProp(Prop, Value);
}

bool TCustomOraDataSetService::GetProp(int Prop, Variant& Value) {
  return TryGetTableProp(PropTable, this, Prop, Value) || TDADataSetService::GetProp(Prop, Value);
}

void TCustomOraDataSetService::GetHiddenFields(std::vector<TField*>& Fields) {
  Fields.clear();
  TCRRecordSet* RecordSet = GetIRecordSet();
  Variant Hide;
  if (!RecordSet || !RecordSet->GetProp(prHideRowId, Hide) || !Hide.AsBoolean())
    return;
  for (int I = 0; I < RecordSet->Fields()->Count(); ++I) {
    TFieldDesc* Desc = RecordSet->Fields()->Items(I);
    if (!SameText(Desc->ActualName(), u"ROWID"))
      continue;
    if (TField* Field = DADataSet()->FindField(Desc->Name()))
      Fields.push_back(Field);
  }
}

bool TCustomOraDataSetService::CanModifyWithoutTable() {
  if (!TDADataSetService::CanModifyWithoutTable()) {
    TCustomDADataSet* DataSet = DADataSet();
    if (DataSet->ReadOnly() || !IsAnyFieldCanBeModified())
      return false;
    auto HasLine = [](TStrings* List) { return List && List->Count() > 0; };
    if (RequiresUpdateSQL() && !HasLine(DataSet->SQLInsert()) &&
        !HasLine(DataSet->UpdateSQL(stUpdate)) && !HasLine(DataSet->UpdateSQL(stDelete)))
      return false;
  }
  return !FScrollableCursor;
}

int TCustomOraDataSetService::GetRecCount() {
  return OraUpdater()->GetRecCount();
}

String TCustomOraDataSetService::GetCurrentSchema() {
  TCustomDAConnection* Conn = DADataSet()->UsedConnection();
  auto* Lower = Conn ? ObjectAs<TOCIConnection>(TDBAccessUtils::GetIConnection(Conn)) : nullptr;
  if (!Lower)
    return String();
  return u"\"" + Lower->GetCachedSchema() + u"\"";
}

void TCustomOraDataSetService::ResetTableKeyFields() {
  TCustomDADataSet* DataSet = DADataSet();
  if (UpperCase(DataSet->KeyFields()) == u"ROWID")
    return;
  if (TCRRecordSet* RecordSet = GetIRecordSet())
    RecordSet->SetProp(prKeyFields, Variant(String()));
  DataSet->SetKeyFields(String());
}

bool TCustomOraDataSetService::OpenNext() {
  TCustomDADataSet* DataSet = DADataSet();
  if (!DataSet->Active()) {
    DataSet->Open();
    return true;
  }
  TCRRecordSet* RecordSet = GetIRecordSet();
  auto* Command = RecordSet ? ObjectAs<TOCICommand>(RecordSet->GetCommand()) : nullptr;
  TOraCursor* Next = Command ? Command->GetNextCursor() : nullptr;
  if (!Next)
    return false;
  // With property 43 on, the close keeps the block's cursors and the open
  // fetches from the one the command was handed (with its own fields); the
  // data set's own SetCursor would unprepare and free them.
  RecordSet->SetProp(prOpenNext, Variant(true));
  SetDataSetLockDebug(true);
  auto Restore = ScopeExit([&] {
    SetDataSetLockDebug(false);
    RecordSet->SetProp(prOpenNext, Variant(false));
    // The next open runs the block again and starts on its first result
    // set, whose fields differ again.
    DataSet->FieldDefs()->SetUpdated(false);
  });
  DataSet->Close();
  DataSet->FieldDefs()->SetUpdated(false);
  Command->SetCursor(Next);
  DataSet->Open();
  return true;
}

// XML rowset texts of Oracle columns.
static constexpr int XmlLongMax = 2147483647;

void TCustomOraDataSetService::WriteFieldXMLDataType(TField* Field, TFieldDesc* FieldDesc,
                                                     XmlTextWriter& XMLWriter,
                                                     const String& FieldAlias) {
  auto Attr = [&](const char16_t* Name, const String& Value) {
    XMLWriter.WriteAttributeString(Name, Value);
  };
  const uint16_t DataType = FieldDesc->DataType();
  switch (DataType) {
  case odtXML:
  case odtClob:
  case odtClobWide:
  case odtCFile:
    Attr(u"dt:type", u"string");
    Attr(u"dt:maxLength", IntToStr(XmlLongMax));
    if (DataType != odtClobWide)
      Attr(u"rs:dbtype", u"str");
    Attr(u"rs:long", u"true");
    break;
  case odtBlob:
  case odtBFile:
    Attr(u"dt:type", u"bin.hex");
    Attr(u"dt:maxLength", IntToStr(XmlLongMax));
    Attr(u"rs:long", u"true");
    break;
  case odtTimeStamp:
  case odtTimeStampWithTZ:
  case odtTimeStampWithLTZ:
  case odtIntervalYM:
  case odtIntervalDS:
    Attr(u"dt:type", u"string");
    Attr(u"dt:maxLength", u"50");
    Attr(u"rs:dbtype", u"str");
    break;
  case odtNumber:
    Attr(u"dt:type", u"string");
    // The decimal point takes a character of its own.
    Attr(u"dt:maxLength", IntToStr(FieldDesc->Length() + (FieldDesc->Scale() != 0 ? 1 : 0)));
    Attr(u"rs:dbtype", u"str");
    break;
  default:
    TDADataSetService::WriteFieldXMLDataType(Field, FieldDesc, XMLWriter, FieldAlias);
    return;
  }
  if (Field->Required() && !Field->ReadOnly())
    Attr(u"rs:maybenull", u"false");
}

String TCustomOraDataSetService::GetFieldXMLValue(TField* Field, TFieldDesc* FieldDesc) {
  switch (FieldDesc->DataType()) {
  case odtBlob:
  case odtBFile: {
    return FormatXMLHex(Field->AsBytes());
  }
  case odtClob:
  case odtClobWide:
  case odtCFile:
    return Field->AsWideString();
  default:
    return TDADataSetService::GetFieldXMLValue(Field, FieldDesc);
  }
}

// ---------------------------------------------------------------------------
// Dump processor

TCustomOraDumpProcessor::~TCustomOraDumpProcessor() = default;

TDADumpProcessorClass TCustomOraDumpProcessor::ProcessorClass() {
  static const TDADumpProcessorClassDesc Desc = {
      StaticClass(), [](TDADump* Owner) -> std::unique_ptr<TDADumpProcessor> {
        return std::make_unique<TCustomOraDumpProcessor>(Owner);
      }};
  return &Desc;
}

TObjectPtr<TCustomDADataSet> TCustomOraDumpProcessor::CreateQuery() {
  TCustomDAConnection* Conn = GetConnection();
  if (!Conn)
    throw EDADumpError(LoadResString(SConnectionNotDefined));
  TObjectPtr<TCustomDADataSet> Result(Conn->CreateDataSet(nullptr));
  Result->SetReadOnly(true);
  Result->SetUniDirectional(true);
  Result->Options()->SetQueryRecCount(true);
  Result->CheckIRecordSet();
  if (TCRRecordSet* RecordSet = Result->GetIRecordSet())
    RecordSet->SetProp(prFetchAll, Variant(false));
  return Result;
}

static bool IsBinaryField(const TField* Field) {
  const TFieldType Type = Field->DataType();
  return Type == ftBytes || Type == ftVarBytes || Type == ftBlob || Type == ftOraBlob;
}

// The most bytes one HEXTORAW literal of the dump holds: two digits a byte
// within Oracle's 4000 characters.
static constexpr size_t DumpHexPieceBytes = 2000;

void TCustomOraDumpProcessor::BackupRow(const String& Prefix, TCustomDADataSet* Data) {
  std::vector<std::pair<int, TBytes>> Large; // field index, bytes
  for (int I = 0; I < Data->FieldCount(); ++I) {
    TField* Field = Data->Fields()->Fields(I);
    if (IsBinaryField(Field) && !Field->IsNull()) {
      TBytes Bytes = Field->AsBytes();
      if (Bytes.size() > DumpHexPieceBytes)
        Large.emplace_back(I, std::move(Bytes));
    }
  }
  if (Large.empty()) {
    TDADumpProcessor::BackupRow(Prefix, Data);
    return;
  }
  auto Var = [](size_t K) { return u"L" + IntToStr(static_cast<int>(K + 1)); };
  AddLine(u"DECLARE");
  for (size_t K = 0; K < Large.size(); ++K)
    AddLine(u"  " + Var(K) + u" BLOB;");
  AddLine(u"BEGIN");
  for (size_t K = 0; K < Large.size(); ++K) {
    AddLine(u"  DBMS_LOB.CREATETEMPORARY(" + Var(K) + u", TRUE);");
    const String Hex = FormatXMLHex(Large[K].second);
    const size_t Size = Large[K].second.size();
    for (size_t At = 0; At < Size; At += DumpHexPieceBytes) {
      const size_t Count = std::min(DumpHexPieceBytes, Size - At);
      AddLine(u"  DBMS_LOB.WRITEAPPEND(" + Var(K) + u", " + IntToStr(static_cast<int>(Count)) +
              u", HEXTORAW('" + Hex.substr(2 * At, 2 * Count) + u"'));");
    }
  }
  String Line = u"  " + Prefix;
  for (int I = 0, K = 0; I < Data->FieldCount(); ++I) {
    if (I > 0)
      Line += u", ";
    if (static_cast<size_t>(K) < Large.size() && Large[static_cast<size_t>(K)].first == I)
      Line += Var(static_cast<size_t>(K++));
    else
      Line += GetFieldValueForDump(Data->Fields()->Fields(I));
  }
  AddLine(Line + u");");
  for (size_t K = 0; K < Large.size(); ++K)
    AddLine(u"  DBMS_LOB.FREETEMPORARY(" + Var(K) + u");");
  AddLine(u"END;");
  AddLine(u"/");
}

String TCustomOraDumpProcessor::GetFieldValueForDump(TField* Field) {
  const TFieldType Type = Field->DataType();
  if (!IsBinaryField(Field) || Field->IsNull())
    return TDADumpProcessor::GetFieldValueForDump(Field);
  const TBytes Bytes = Field->AsBytes();
  if (Bytes.empty())
    return Type == ftOraBlob ? u"EMPTY_BLOB()" : u"NULL";
  return u"HEXTORAW('" + FormatXMLHex(Bytes) + u"')";
}

// ---------------------------------------------------------------------------
// Unit start and stop

static bool SetServiceProp(TObject* Obj, int Prop, const Variant& Value) {
  return static_cast<TCustomOraDataSetService*>(Obj)->SetProp(Prop, Value);
}

void InitializeOraServices() {
  RegisterOptionsTarget(TCustomOraDataSetService::StaticClass(), okDataSet, &SetServiceProp);
}

void FinalizeOraServices() {
  UnRegisterOptionsTarget(TCustomOraDataSetService::StaticClass());
}

} // namespace renovo
