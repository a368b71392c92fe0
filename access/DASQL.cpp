// access/DASQL.cpp - TCustomDASQL.
//
// Connection holds: Prepare takes one counted connection (and, with
// several transactions, a gained transaction) until UnPrepare; each
// execution takes one more from Execute until DoAfterExecute, which the
// command calls at the end of every execution (on the main thread for a
// non-blocking one). An execution that fails before the command ran gives
// its hold back at once.
//
// Text changes: the SQL list's change handler unprepares, rescans the
// macros (unless the macros themselves changed), and, unless the component
// is writing its own text (a procedure's call text), marks the text
// modified, hands it to the command, rebuilds the parameters from the
// command's descriptors with the old values kept by name, and forgets the
// procedure name.
#include "access/DASQL.h"

#include "access/DAConnectionPrivate.h"
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "core/Blobs.h"
#include "core/MemData.h"
#include "platform/Clock.h"
#include "platform/CodePages.h"
#include "platform/MessageQueue.h"
#include "rtl/DateText.h"
#include "rtl/ScopeExit.h"
#include "rtl/VariantKinds.h"

#include <cmath>

namespace renovo {

RENOVO_CLASS_IMPL(TCustomDASQL, TComponent)

// The screen cursor code of a statement running in the background.
constexpr int NonBlockingCursor = -30;

TCustomDASQL::TCustomDASQL(TComponent* AOwner)
    : TComponent(AOwner), FSQL(std::make_unique<TStringList>()),
      FMacros(std::make_unique<TMacros>(this)) {
  FSQL->SetOnChanging([this](TObject*) { FSQLTextMade = FTrimmedSQLTextMade = false; });
  FSQL->SetOnChange([this](TObject*) { SQLTextChanged(); });
  SetParamsObject(std::make_unique<TDAParams>(this));
  FMacros->SetOnChange([this](TMacro* Macro) { MacrosChanged(Macro); });
  FDesignCreate = ComponentState().Contains(csDesigning);
}

void TCustomDASQL::SetParamsObject(std::unique_ptr<TDAParams> Value) {
  Value->SetUsedConnectionFunc([this]() -> TCRConnection* {
    TCustomDAConnection* Conn = UsedConnection();
    return Conn ? TDBAccessUtils::GetIConnection(Conn) : nullptr;
  });
  FParams = std::move(Value);
}

TCustomDASQL::~TCustomDASQL() = default;

void TCustomDASQL::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { UnPrepare(); });
  Errors.Run([this] {
    if (TCustomDAConnection* Conn = UsedConnection())
      MonitorObjectDestroyed(TDBAccessUtils::SQLMonitorClass(Conn), this);
  });
  Errors.Run([this] {
    if (FRegisteredWith)
      TDBAccessUtils::UnRegisterClient(std::exchange(FRegisteredWith, nullptr), this);
  });
  FConnection = nullptr;
  Errors.Run([this] { ReleaseICommand(); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TCustomDASQL::ReleaseICommand() {
  if (FICommand) {
    TCRCommand* Cmd = FICommand.release();
    if (FOwnsICommand)
      Cmd->Free();
  }
}

void TCustomDASQL::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FTransaction)
    FTransaction = nullptr;
}

void TCustomDASQL::Loaded() {
  TComponent::Loaded();
  FDesignCreate = false;
}

void TCustomDASQL::AssignTo(TPersistent* Dest) const {
  auto* Other = dynamic_cast<TCustomDASQL*>(Dest);
  if (!Other) {
    TComponent::AssignTo(Dest);
    return;
  }
  Other->SetConnection(FConnection);
  Other->SetParamCheck(FParamCheck);
  Other->SetSQL(FSQL.get());
  Other->FMacros->Assign(FMacros.get());
  Other->FParams->Assign(FParams.get());
  Other->FDebug = FDebug;
  Other->SetAutoCommit(FAutoCommit);
  Other->FStoredProcName = FStoredProcName;
  Other->FStoredProcIsQuery = FStoredProcIsQuery;
}

// ---------------------------------------------------------------------------
// Text, parameters and macros

void TCustomDASQL::SetSQL(const TStrings* Value) {
  if (SQLText() == Value->Text())
    return;
  FSQL->BeginUpdate();
  auto End = ScopeFinally([this] { FSQL->EndUpdate(); });
  FSQL->Assign(Value);
}

void TCustomDASQL::SetSQLText(const String& Value) {
  if (SameStr(SQLText(), Value))
    return;
  FSQL->SetText(Value);
}

const String& TCustomDASQL::SQLText() {
  if (!FSQLTextMade || FSQL->UpdateCount() > 0) {
    FSQLText = FSQL->Text();
    FSQLTextMade = FSQL->UpdateCount() == 0;
  }
  return FSQLText;
}

const String& TCustomDASQL::TrimmedSQLText() {
  if (!FTrimmedSQLTextMade || FSQL->UpdateCount() > 0) {
    FTrimmedSQLText = Trim(SQLText());
    FTrimmedSQLTextMade = FSQL->UpdateCount() == 0;
  }
  return FTrimmedSQLText;
}

void TCustomDASQL::SetParamCheck(bool Value) {
  FParamCheck = Value;
  if (FICommand)
    FICommand->SetProp(prScanParams, Variant(Value));
}

void TCustomDASQL::SetAutoCommit(bool Value) {
  FAutoCommit = Value;
  if (FICommand)
    FICommand->SetProp(prAutoCommit, Variant(Value));
}

bool TCustomDASQL::GetNonBlocking() {
  return FNonBlocking;
}

void TCustomDASQL::SetNonBlockingValue(bool Value) {
  FNonBlocking = Value;
  if (FICommand)
    FICommand->SetProp(prNonBlocking, Variant(Value));
}

void TCustomDASQL::SQLTextChanged() {
  UnPrepare();
  if (!FLockMacros)
    ScanMacros();
  if (FLockAssembleSQL)
    return;
  FSQLModified = true;
  SQLChanged();
  FStoredProcName.clear();
  if (FICommand)
    FICommand->SetProp(prIsStoredProcCall, Variant(false));
  FIsSPInit = false;
}

void TCustomDASQL::MacrosChanged(TMacro* /*Macro*/) {
  if (FScanningMacros)
    return;
  const bool Locked = FLockMacros;
  FLockMacros = true;
  auto Restore = ScopeExit([&] { FLockMacros = Locked; });
  SQLTextChanged();
}

void TCustomDASQL::ScanMacros() {
  FScanningMacros = true;
  auto Done = ScopeExit([this] { FScanningMacros = false; });
  // The text as GetFinalSQL expands it, so that the expansion finds its
  // references without a walk of its own.
  FMacros->Scan(MacroScanText());
}

String TCustomDASQL::MacroScanText() {
  return TrimmedSQLText();
}

String TCustomDASQL::GetFinalSQL() {
  String Text = TrimmedSQLText();
  if (FMacros->Count() > 0)
    FMacros->Expand(Text);
  return Text;
}

void TCustomDASQL::AssembleSQL() {
  if (!FICommand)
    return;
  const String Text = FSQL->Count() > 0 ? GetFinalSQL() : String();
  // The macro scan read the text's tokens already: the marker scan takes them.
  FICommand->SetLexedSQL(FMacros->LexedText(Text));
  auto Forget = ScopeExit([this] { FICommand->SetLexedSQL(nullptr); });
  if (FLockScanParams) {
    FICommand->SetProp(prDisableParamScan, Variant(true));
    auto Reset = ScopeExit([this] { FICommand->SetProp(prDisableParamScan, Variant(false)); });
    FICommand->SetSQL(Text);
  } else {
    FICommand->SetSQL(Text);
  }
  FSQLModified = false;
}

void TCustomDASQL::SQLChanged() {
  if (!CheckICommand())
    AssembleSQL();
  if ((!FParamCheck && !ComponentState().Contains(csDesigning)) || FLockScanParams)
    return;
  if (FICommand && KeepParamsForDescs(FICommand->Params()))
    return;
  // The old parameters move aside (no copies) and give their values to the
  // new ones of their names.
  TDAParams Old;
  Old.TakeParams(FParams.get());
  CreateParams();
  FParams->AssignValues(&Old);
}

bool TCustomDASQL::RebuildsParamsByBaseSteps() const {
  return ClassType() == TCustomDASQL::StaticClass();
}

// A rebuild makes each parameter anew from its description and gives it the
// old one's value, type, sizes, flags and direction (the description's when
// it has one) through TDAParam::Assign, which leaves precision, scale and
// sub-type as a new parameter has them. Where the parameters stand for the
// descriptions already, the same end is reached in place: as many, of the
// same names place by place (with case), none twice, each a plain TDAParam of
// a plain collection holding one value of no object type, and rebuilt by this
// class's own steps (a descendant's parameter classes or rebuild steps may
// do more). The parameters stay the same objects.
bool TCustomDASQL::KeepParamsForDescs(TParamDescs* Descs) {
  if (!RebuildsParamsByBaseSteps() || FParams->ClassType() != TDAParams::StaticClass() ||
      FParams->Count() != Descs->Count())
    return false;
  for (int I = 0; I < FParams->Count(); ++I) {
    const auto* Param = static_cast<const TDAParam*>(FParams->Items(I));
    if (Param->ClassType() != TDAParam::StaticClass() || Param->Name().empty() ||
        !SameStr(Param->Name(), Descs->GetItems(I)->GetName()) || Param->ParamRef() != Param ||
        Param->ValueCount() > 1 || Param->IsSharedObjectDataType(Param->DataType()) ||
        Param->IsBlobDataType(Param->DataType()))
      return false;
  }
  // The collection hears of the change once, as of a rebuild.
  FParams->BeginUpdate();
  auto End = ScopeFinally([this] { FParams->EndUpdate(); });
  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TDAParam*>(FParams->Items(I));
    const auto Direction = static_cast<TParamType>(Descs->GetItems(I)->GetParamType());
    if (Direction != ptUnknown)
      Param->SetParamType(Direction);
    if (Param->IsNull() && Param->TParam::Value().IsEmpty()) {
      // Null, not unassigned, as a cleared parameter holds it.
      const bool Bound = Param->Bound();
      Param->Clear();
      Param->SetBound(Bound);
    }
    Param->SetPrecision(0);
    Param->SetNumericScale(0);
    Param->SetSubDataType(0);
  }
  return true;
}

void TCustomDASQL::CreateParams() {
  if (FICommand)
    CreateParamsFromDescs(FParams.get(), FICommand->Params());
  else
    FParams->Clear();
}

void TCustomDASQL::CreateParamsFromDescs(TDAParams* Params, TParamDescs* Descs) {
  Params->BeginUpdate();
  auto End = ScopeFinally([Params] { Params->EndUpdate(); });
  Params->Clear();
  for (int I = 0; I < Descs->Count(); ++I)
    AssignParam(static_cast<TDAParam*>(Params->Add()), Descs->GetItems(I));
}

TFieldTypeMapClass TCustomDASQL::GetFieldTypeMapClass() {
  return TFieldTypeMap::Map();
}

void TCustomDASQL::AssignParam(TDAParam* Param, TParamDesc* ParamDesc) {
  Param->SetName(ParamDesc->GetName());
  Param->SetDataType(GetFieldTypeMapClass()->GetFieldType(ParamDesc->GetDataType()));
  Param->SetParamType(static_cast<TParamType>(ParamDesc->GetParamType()));
  Param->SetSize(ParamDesc->GetSize());
}

static bool IsStringOrBytesType(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftBytes:
  case ftVarBytes:
  case ftFixedChar:
  case ftWideString:
  case ftFixedWideChar:
    return true;
  default:
    return false;
  }
}

void TCustomDASQL::AssignParamDesc(TParamDesc* ParamDesc, TDAParam* Param) {
  ParamDesc->SetName(Param->Name());
  ParamDesc->SetDataType(
      GetFieldTypeMapClass()->GetDataType(Param->DataType(), Param->SubDataType()));
  ParamDesc->SetSubDataType(Param->SubDataType());
  ParamDesc->SetNational(Param->National());
  ParamDesc->SetEncryptor(Param->Encryptor());
  ParamDesc->SetParamType(static_cast<TParamDirection>(Param->ParamType()));
  ParamDesc->SetIsBound(Param->Bound());
  ParamDesc->SetArraySize(Param->ValueCount());
  int Size = Param->Size();
  if (Size == 0 && IsStringOrBytesType(Param->DataType())) {
    const bool Input = Param->ParamType() == ptInput ||
                       (Param->ParamType() == ptUnknown && !IsInOutParamSupported());
    if (Input && Param->ValueCount() <= 1) {
      const Variant V = Param->TParam::Value();
      if (VarIsByteArray(V))
        Size = VarArrayHighBound(V, 1) - VarArrayLowBound(V, 1) + 1;
      else
        Size = std::max<int>(static_cast<int>(Param->AsAnsiString().size()), 1);
    }
    if (Size == 0) {
      TCustomDAConnection* Conn = UsedConnection();
      Size = ParamDesc->GetMaxStringSize(Conn ? TDBAccessUtils::GetIConnection(Conn) : nullptr);
    }
  }
  ParamDesc->SetSize(Size);
}

static bool IsMemoKind(TFieldType Type) {
  return Type == ftMemo || Type == ftFmtMemo || Type == ftOraClob || Type == ftWideMemo;
}

void TCustomDASQL::AssignParamValue(TParamDesc* ParamDesc, TDAParam* Param) {
  TCustomDAConnection* Conn = UsedConnection();
  const bool ConvertEOL = Conn && Conn->ConvertEOL();
  if (Param->ValueCount() > 1) {
    ParamDesc->SetValue(Param->Value());
    return;
  }
  const TParamType Direction = Param->ParamType();
  if (Param->IsSharedObjectDataType(Param->DataType())) {
    TSharedObject* Obj = Param->ConvertParamObject(Param->GetNativeParamObject());
    auto* Blob = dynamic_cast<TBlob*>(Obj);
    if (Blob && IsBlobParamType(Param->DataType())) {
      if (Direction == ptOutput || Direction == ptResult)
        Blob->Clear();
      else if (Direction == ptInput && ConvertEOL &&
               (IsMemoKind(Param->DataType()) ||
                (Param->DataType() == ftBlob && NeedConvertEOLForBlob())))
        Blob->RemoveCR();
    }
    ParamDesc->SetObject(Obj);
    ParamDesc->SetNull(Param->IsNull());
    return;
  }
  ParamDesc->SetConvertEOL(ConvertEOL);
  if (Direction != ptInput && Direction != ptInputOutput && Direction != ptUnknown)
    return;
  Variant V = Param->IsNull() ? Null() : Param->Value();
  if (Param->DataType() == ftDate && !V.IsNull() && !V.IsEmpty()) {
    const TDateTime Date = VarIsStr(V) ? StrToDateTime(V.AsString()) : V.AsDateTime();
    V = Variant::FromDate(std::trunc(Date));
  }
  if ((ParamDesc->GetDataType() == dtBytes || ParamDesc->GetDataType() == dtVarBytes) &&
      VarIsStr(V)) {
    const AnsiString Text = V.AsAnsiString();
    V = BytesToVarArray(TBytes(Text.begin(), Text.end()));
  }
  ParamDesc->SetValue(Variant());
  ParamDesc->SetValue(V);
}

void TCustomDASQL::AssignParamDescValue(TDAParam* Param, TParamDesc* ParamDesc) {
  if (ParamDesc->GetArraySize() > 1) {
    if (FBatchIters == 1 && FBatchOffset == 0) {
      Param->SetValue(ParamDesc->GetValue());
      return;
    }
    if (Param->ValueCount() < ParamDesc->GetArraySize())
      Param->SetValueCount(ParamDesc->GetArraySize());
    for (int Row = FBatchOffset;
         Row < FBatchOffset + FBatchIters && Row < ParamDesc->GetArraySize(); ++Row)
      Param->Values(Row)->SetValue(ParamDesc->GetItemValue(Row));
    return;
  }
  if (Param->IsSharedObjectDataType(Param->DataType())) {
    TCustomDAConnection* Conn = UsedConnection();
    auto* Blob = dynamic_cast<TBlob*>(Param->ParamObject());
    if (Blob && Conn && Conn->ConvertEOL() && IsMemoKind(Param->DataType()))
      Blob->AddCR();
    if (Blob && ParamDesc->GetNull())
      Blob->Clear();
    return;
  }
  Param->SetValue(ParamDesc->GetNull() ? Null() : ParamDesc->GetValue());
}

void TCustomDASQL::WriteParams(bool WriteValue) {
  if (!FICommand)
    return;
  TParamDescs* Descs = FICommand->Params();
  const bool ByName = FParams->ParamsChangeType() == ctUsers;
  for (int I = 0; I < FParams->Count(); ++I) {
    TDAParam* Param = FParams->Items(I);
    TParamDesc* Desc = nullptr;
    // By name, the description at the same place first: a name the text
    // uses twice has a description per marker.
    if (ByName && !Param->Name().empty())
      Desc = I < Descs->Count() && SameText(Descs->GetItems(I)->GetName(), Param->Name())
                 ? Descs->GetItems(I)
                 : Descs->FindParam(Param->Name());
    else if (I < Descs->Count())
      Desc = Descs->GetItems(I);
    if (!Desc)
      Desc = FICommand->AddParam();
    AssignParamDesc(Desc, Param);
    if (WriteValue)
      AssignParamValue(Desc, Param);
  }
  if (!ByName)
    while (Descs->Count() > FParams->Count())
      Descs->Delete(Descs->Count() - 1);
  FParams->SetParamsChangeType(ctGenerated);
  TDAParamsInfo* Infos = FICommand->ParamsInfo();
  for (int I = 0; I < Infos->Count(); ++I)
    if (!Infos->GetItem(I)->ParamRef)
      Infos->GetItem(I)->ParamRef = Descs->FindParam(Infos->GetItem(I)->ParamName);
}

void TCustomDASQL::ReadParams() {
  RENOVO_ASSERT(FICommand);
  Variant Has;
  if (!FICommand->GetProp(prHasOutParamValues, Has) || !Has.AsBoolean())
    return;
  TParamDescs* Descs = FICommand->Params();
  for (int I = 0; I < FParams->Count() && I < Descs->Count(); ++I) {
    TDAParam* Param = FParams->Items(I);
    if (Param->ParamType() == ptInput ||
        (Param->ParamType() == ptUnknown && !IsInOutParamSupported()))
      continue;
    AssignParamDescValue(Param, Descs->GetItems(I));
  }
  FICommand->SetProp(prHasOutParamValues, Variant(false));
}

TDAParam* TCustomDASQL::FindResultParam() {
  for (int I = FParams->Count() - 1; I >= 0; --I)
    if (FParams->Items(I)->ParamType() == ptResult)
      return FParams->Items(I);
  return nullptr;
}

// ---------------------------------------------------------------------------
// The lower command

bool TCustomDASQL::CheckICommand() {
  TCustomDAConnection* Conn = UsedConnection();
  if (Conn && FICommand && FICommand->CommandClass() == TDBAccessUtils::GetICommandClass(Conn))
    return false;
  ReleaseICommand();
  SetICommand(CreateICommand());
  return true;
}

TCRCommand* TCustomDASQL::CreateICommand() {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn)
    return nullptr;
  TCRCommandClass Class = TDBAccessUtils::GetICommandClass(Conn);
  return Class ? static_cast<TCRCommand*>(Class->Create()) : nullptr;
}

void TCustomDASQL::SetICommand(TCRCommand* Value) {
  if (Value != FICommand.get()) {
    ReleaseICommand();
    FICommand.reset(Value);
  }
  if (!Value)
    return;
  TCustomDAConnection* Conn = UsedConnection();
  Value->SetConnection(Conn ? TDBAccessUtils::GetIConnection(Conn) : nullptr);
  TDATransaction* Trans = UsedTransaction();
  Value->SetTransaction(Trans ? TDBAccessUtils::GetITransaction(Trans) : nullptr);
  Value->SetProp(prAutoCommit, Variant(FAutoCommit));
  Value->SetAfterExecute([this](bool Result) { DoAfterExecute(Result); });
  TComponent* Owner = this->Owner();
  Value->SetComponent(dynamic_cast<TCustomDAConnection*>(Owner) ? static_cast<TObject*>(Owner)
                                                                : static_cast<TObject*>(this));
  Value->SetProp(prScanParams, Variant(FParamCheck));
  Value->SetProp(prIsStoredProcCall, Variant(!FStoredProcName.empty()));
  if (FNonBlocking)
    Value->SetProp(prNonBlocking, Variant(true));
  Value->SetReadParams([this] { ReadParams(); });
  FMacros->SetParserClass(Value->GetParserClass());
  AssembleSQL();
}

void TCustomDASQL::SetIConnection(TCRConnection* Value) {
  if (FICommand)
    FICommand->SetConnection(Value);
}

// ---------------------------------------------------------------------------
// Connection and transaction

TCustomDAConnection* TCustomDASQL::UsedConnection() {
  return FConnection;
}

TDATransaction* ComponentUsedTransaction(TCustomDAConnection* Conn, TDATransaction* Own) {
  if (!Conn)
    return nullptr;
  TDATransaction* Result = nullptr;
  if (TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
    Result = Own;
  return Result ? Result : TDBAccessUtils::UsedTransaction(Conn);
}

TCRTransaction* GainComponentTransaction(TCustomDAConnection* Conn, TDATransaction* Used,
                                         bool NoConnectCheck, const TComponent* Component) {
  if (!TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
    return nullptr;
  if (!Used)
    DatabaseError(LoadResString(STransactionNotAssigned), Component);
  if (NoConnectCheck)
    TDBAccessUtils::GainTransaction(Used);
  else if (!Used->Active())
    Used->StartTransaction();
  return TDBAccessUtils::GetITransaction(Used);
}

void ReleaseComponentConnection(TCustomDAConnection* Conn, TDATransaction* Used) {
  if (!Conn)
    return;
  if (Used && TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
    TDBAccessUtils::ReleaseTransaction(Used);
  TDBAccessUtils::InternalDisconnect(Conn);
}

TDATransaction* TCustomDASQL::UsedTransaction() {
  return ComponentUsedTransaction(UsedConnection(), GetTransaction());
}

void TCustomDASQL::SetTransaction(TDATransaction* Value) {
  if (Value == FTransaction)
    return;
  if (FTransaction)
    FTransaction->RemoveFreeNotification(this);
  FTransaction = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TCustomDASQL::SetConnection(TCustomDAConnection* Value) {
  if (Value == FConnection && Value == UsedConnection())
    return;
  MoveClientToConnection(
      *this, UsedConnection(), [this] { Disconnect(/*NeedClose=*/true); }, FConnection,
      FRegisteredWith, Value);
  if (!Value) {
    if (FICommand)
      FICommand->SetConnection(nullptr);
    return;
  }
  if (TCRConnection* IConn = TDBAccessUtils::GetIConnection(Value)) {
    CheckICommand();
    if (FICommand)
      FICommand->SetConnection(IConn);
  }
}

void TCustomDASQL::BeginConnection(bool NoConnectCheck) {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  if (NoConnectCheck)
    TDBAccessUtils::InternalConnect(Conn);
  else if (!Conn->Connected())
    Conn->Connect();
  CheckICommand();
  if (FICommand)
    FICommand->SetConnection(TDBAccessUtils::GetIConnection(Conn));
  if (TCRTransaction* Trans =
          GainComponentTransaction(Conn, UsedTransaction(), NoConnectCheck, this))
    if (FICommand)
      FICommand->SetTransaction(Trans);
}

void TCustomDASQL::EndConnection() {
  TCustomDAConnection* Conn = UsedConnection();
  ReleaseComponentConnection(Conn, Conn ? UsedTransaction() : nullptr);
}

void TCustomDASQL::Disconnect(bool /*NeedClose*/) {
  UnPrepare();
  FParams->Disconnect();
  if (TCustomDAConnection* Conn = UsedConnection())
    if (Conn->Options()->DisconnectedMode())
      FIsSPInit = false;
}

void TCustomDASQL::ConnectChange(bool Connecting) {
  if (!Connecting)
    Disconnect(/*NeedClose=*/true);
}

void TCustomDASQL::DisconnectForFailOver() {
  if (FICommand && FICommand->GetPrepared())
    FICommand->Unprepare();
}

// ---------------------------------------------------------------------------
// Prepare and execute

bool TCustomDASQL::IsMonitoring() {
  TCustomDAConnection* Conn = UsedConnection();
  return !FLockDebug && Conn &&
         ::renovo::IsMonitoring(TDBAccessUtils::SQLMonitorClass(Conn), FDebug);
}

bool TCustomDASQL::Prepared() {
  return FICommand && FICommand->GetPrepared();
}

void TCustomDASQL::SetPrepared(bool Value) {
  if (Value)
    Prepare();
  else
    UnPrepare();
}

void TCustomDASQL::Prepare() {
  if (Prepared())
    return;
  BeginConnection(/*NoConnectCheck=*/true);
  auto Release = ScopeExit([this] { EndConnection(); });
  const bool Monitoring = IsMonitoring();
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLPrepare,
               this, GetFinalSQL(), FParams.get(), MessageID, /*BeforeEvent=*/true);
  InternalPrepare();
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLPrepare,
               this, GetFinalSQL(), FParams.get(), MessageID, /*BeforeEvent=*/false);
  Release.Release(); // held until UnPrepare
  ParamsFromPrepare();
}

void TCustomDASQL::ParamsFromPrepare() {
  Variant Described;
  if (FICommand->GetProp(prParamsDescribedOnPrepare, Described) && Described.AsBoolean()) {
    TParamDescs* Descs = FICommand->Params();
    FParams->BeginUpdate();
    auto End = ScopeFinally([this] { FParams->EndUpdate(); });
    for (int I = 0; I < Descs->Count(); ++I) {
      TDAParam* Param =
          I < FParams->Count() ? FParams->Items(I) : static_cast<TDAParam*>(FParams->Add());
      AssignParam(Param, Descs->GetItems(I));
    }
    while (FParams->Count() > Descs->Count())
      FParams->Delete(FParams->Count() - 1);
  }
}

void TCustomDASQL::InternalPrepare() {
  WriteParams(/*WriteValue=*/false);
  FICommand->Prepare();
}

void TCustomDASQL::UnPrepare() {
  if (!Prepared())
    return;
  auto End = ScopeFinally([this] { EndConnection(); });
  InternalUnPrepare();
}

void TCustomDASQL::InternalUnPrepare() {
  FICommand->Unprepare();
}

bool TCustomDASQL::Executing() const {
  return FICommand && FICommand->Executing();
}

void TCustomDASQL::BreakExec() {
  if (FICommand)
    FICommand->BreakExec();
}

void TCustomDASQL::Execute(int Iters, int Offset) {
  if (Executing())
    DatabaseError(LoadResString(SAlreadyExecuting), this);
  FBatchIters = Iters;
  FBatchOffset = Offset;
  BeginConnection(/*NoConnectCheck=*/true);
  FExecuteHeld = true;
  auto Release = ScopeExit([this] {
    // Failed before the command ran (or ended): the hold goes back now.
    if (FExecuteHeld && !Executing()) {
      FExecuteHeld = false;
      EndConnection();
    }
  });
  const bool Monitoring = IsMonitoring();
  FExecuteMessageID = 0;
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(UsedConnection()), this, GetFinalSQL(),
                   FParams.get(), String(), FExecuteMessageID, /*BeforeEvent=*/true);
  if (FChangeCursor) {
    if (GetNonBlocking())
      CallChangeCursorHook(NonBlockingCursor);
    else
      NotifyWaitStart();
  }
  DoBeforeExecute();
  WriteParams(/*WriteValue=*/true);
  UpdateCommandSQL(Iters);
  InternalExecute(Iters, Offset);
  if (Monitoring)
    MonitorExecute(TDBAccessUtils::SQLMonitorClass(UsedConnection()), this, GetFinalSQL(),
                   FParams.get(), String(), FExecuteMessageID, /*BeforeEvent=*/false);
}

void TCustomDASQL::InternalExecute(int Iters, int Offset) {
  TCustomDAConnection* Conn = UsedConnection();
  const int Pushed = Conn ? TDBAccessUtils::PushOperation(Conn, clExecute, true) : -1;
  auto Pop = ScopeExit([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
  });
  bool Batch = Iters != 1 || Offset != 0;
  for (int I = 0; I < FParams->Count() && !Batch; ++I)
    Batch = FParams->Items(I)->ValueCount() > 1;
  for (;;) {
    try {
      if (Batch) {
        FICommand->ExecuteBatch(Iters, Offset);
      } else {
        FICommand->SetProp(prBatchIters, Variant(1));
        FICommand->SetProp(prBatchOffset, Variant(0));
        FICommand->Execute();
      }
      return;
    } catch (const EFailOver& E) {
      if (E.ConnLostCause() != clExecute || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
      // The execution holds the connection again.
      if (!FExecuteHeld) {
        TDBAccessUtils::InternalConnect(Conn);
        FExecuteHeld = true;
      }
    }
  }
}

void TCustomDASQL::UpdateCommandSQL(int Iters) {
  if (FSQLModified)
    AssembleSQL();
  if (Iters != 1 || FStoredProcName.empty() || !NeedRecreateProcCall())
    return;
  const String Old = FICommand->SQL();
  const String Call =
      FICommand->CreateProcCall(FStoredProcName, FSQL->Count() == 0, FStoredProcIsQuery);
  if (FICommand->SQL() == Old)
    return;
  const bool WasPrepared = Prepared();
  if (WasPrepared)
    UnPrepare();
  FLockAssembleSQL = true;
  auto Unlock = ScopeExit([this] { FLockAssembleSQL = false; });
  FSQL->SetText(Call);
  Unlock.Release();
  FLockAssembleSQL = false;
  if (WasPrepared)
    Prepare();
}

void TCustomDASQL::CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) {
  if (Name.empty())
    DatabaseError(LoadResString(SStoredProcNameNotDefined), this);
  FStoredProcName = Name;
  FIsSPInit = false;
  BeginConnection(/*NoConnectCheck=*/true);
  auto End = ScopeFinally([this] { EndConnection(); });
  FICommand->SetProp(prIsStoredProcCall, Variant(true));
  String Call;
  if (NeedDescribe) {
    Call = FICommand->CreateProcCall(Name, true, IsQuery);
    CreateParams();
  } else if (!FIsSPInit && FICommand->ForceCreateSPParams()) {
    Call = FICommand->CreateProcCall(Name, true, IsQuery);
    WriteParams(/*WriteValue=*/false);
  } else {
    WriteParams(/*WriteValue=*/false);
    Call = FICommand->CreateProcCall(Name, false, IsQuery);
  }
  {
    FLockAssembleSQL = true;
    auto Unlock = ScopeExit([this] { FLockAssembleSQL = false; });
    FSQL->SetText(Call);
  }
  FStoredProcIsQuery = IsQuery;
  FIsSPInit = true;
}

void TCustomDASQL::ReadCommandStoredProcName(const String& Value) {
  FStoredProcName = Value;
  if (FICommand)
    FICommand->SetProp(prIsStoredProcCall, Variant(!Value.empty()));
}

void TCustomDASQL::DoBeforeExecute() {
  if (FBeforeExecute)
    FBeforeExecute(this);
}

void TCustomDASQL::DoAfterExecute(bool Result) {
  TCustomDAConnection* Conn = UsedConnection();
  if (Result) {
    ReadParams();
    Variant Id;
    if (Conn && TDBAccessUtils::GetIConnection(Conn) &&
        TDBAccessUtils::GetIConnection(Conn)->GetProp(prLastInsertId, Id))
      FLastInsertId = Id.AsInt64();
  }
  if (FChangeCursor && GetNonBlocking())
    NotifyWaitStop();
  if (Conn) {
    const bool NeedCommit = Conn->AutoCommit() && FAutoCommit;
    if (Conn->Options()->DisconnectedMode() && Conn->Connected())
      TDBAccessUtils::DetectInTransaction(Conn, !NeedCommit);
    if (TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
      if (TDATransaction* Trans = UsedTransaction())
        TDBAccessUtils::AutoCommitTransaction(Trans, NeedCommit);
  }
  if (FExecuteHeld) {
    FExecuteHeld = false;
    EndConnection();
  }
  if (FAfterExecute)
    FAfterExecute(this, Result);
}

bool TCustomDASQL::WaitExecuting(int TimeOut) {
  const uint64_t Start = Clock().TickCount64();
  const uint64_t Limit = TimeOut > 0 ? uint64_t(TimeOut) * 1000 : 0;
  while (Executing()) {
    uint32_t Wait = 100;
    if (Limit) {
      const uint64_t Elapsed = Clock().TickCount64() - Start;
      if (Elapsed >= Limit)
        break;
      Wait = static_cast<uint32_t>(std::min<uint64_t>(Limit - Elapsed, Wait));
    }
    MessageQueue().WaitForMessages(Wait);
    MessageQueue().ProcessMessages();
  }
  return !Executing();
}

int TCustomDASQL::RowsAffected() {
  Variant V;
  return FICommand && FICommand->GetProp(prRowsAffected, V) ? V.AsInteger() : 0;
}

int TCustomDASQL::ParamsProcessed() {
  Variant V;
  return FICommand && FICommand->GetProp(prParamsProcessed, V) ? V.AsInteger() : 0;
}

} // namespace renovo
