// access/DADataSet.cpp - TCustomDADataSet: construction, the lower record
// set, connection holds, prepare, open, fetch, execute and close.
//
// Connection holds (counted connects of the used connection):
//   Prepare         one hold until UnPrepare (FPrepareHeld).
//   open            one hold from the open-cursor step until the record set
//                   reports that it may disconnect (its last row fetched) or
//                   until Close (FOpenHeld); an info-only open gives it back
//                   at once. OpenData takes one more around the record
//                   engine's open, so a DisconnectedMode connection never
//                   closes under a running open.
//   Execute         one hold for the statement: a query gives it back after
//                   opening; a non-query keeps it until DoAfterExecute
//                   (FExecuteHeld), which the lower command calls at the end
//                   of every execution.
// Every failover push is popped on every path; a lost connection during an
// open is retried after the connection restored itself, during an execution
// only when the connection lost it executing.
#include "access/DADataSet.h"

#include "access/DAConnectionPrivate.h"
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "core/Blobs.h"
#include "core/CRParser.h"
#include "rtl/DBTypes.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/ScopeExit.h"
#include "typemap/CRConverterManager.h"
#include "typemap/TypeMapConsts.h"
#include "typemap/TypeMapErrors.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDADataSetSQL, TCustomDASQL)
RENOVO_CLASS_IMPL(TCustomDADataSet, TMemDataSet)

// The screen cursor code of a statement running in the background.
constexpr int NonBlockingCursor = -30;

// ---------------------------------------------------------------------------
// TDADataSetSQL

TDADataSetSQL::TDADataSetSQL(TCustomDADataSet* DataSet) : TCustomDASQL(DataSet), FDataSet(DataSet) {
  FOwnsICommand = false;
}

TDADataSetSQL::~TDADataSetSQL() = default;

TCustomDAConnection* TDADataSetSQL::UsedConnection() {
  return FDataSet ? FDataSet->UsedConnection() : nullptr;
}

TDATransaction* TDADataSetSQL::GetTransaction() {
  return FDataSet ? FDataSet->GetTransaction() : nullptr;
}

bool TDADataSetSQL::CheckICommand() {
  if (!FDataSet)
    return false;
  TCRCommand* Old = GetICommand();
  FDataSet->CheckIRecordSet();
  return GetICommand() != Old;
}

void TDADataSetSQL::SetICommand(TCRCommand* Value) {
  TCustomDASQL::SetICommand(Value);
  if (Value && FDataSet)
    Value->SetComponent(FDataSet);
}

String TDADataSetSQL::GetFinalSQL() {
  return FDataSet ? FDataSet->GetFinalSQL() : StatementFinalSQL();
}

String TDADataSetSQL::MacroScanText() {
  String Text = TCustomDASQL::MacroScanText();
  if (!FDataSet)
    return Text;
  // A line break between the texts, so that the end of one cannot run into
  // the start of the next as one name.
  for (const auto& List : FDataSet->FUpdateSQL)
    if (List && List->Count() > 0)
      Text += u"\r\n" + List->Text();
  return Text;
}

void TDADataSetSQL::SQLChanged() {
  if (FDataSet)
    FDataSet->StatementChanged();
  TCustomDASQL::SQLChanged();
}

void TDADataSetSQL::Prepare() {
  if (FDataSet)
    FDataSet->Prepare();
}

void TDADataSetSQL::UnPrepare() {
  if (FDataSet) {
    FDataSet->Close();
    FDataSet->UnPrepare();
  }
}

void TDADataSetSQL::Disconnect(bool NeedClose) {
  if (FDataSet)
    FDataSet->Disconnect(NeedClose);
}

// ---------------------------------------------------------------------------
// Construction

TCustomDADataSet::TCustomDADataSet(TComponent* AOwner) : TMemDataSet(AOwner) {
  const TStatementTypes Types = GetUpdateSQLStatementTypes();
  for (int T = 0; T <= stRecCount; ++T) {
    if (!Types.Contains(static_cast<TStatementType>(T)))
      continue;
    FUpdateSQL[size_t(T)] = std::make_unique<TStringList>();
    FUpdateSQL[size_t(T)]->SetOnChange([this](TObject*) { ScanMacros(); });
  }
  FDesignCreate = ComponentState().Contains(csDesigning);
  FSmartFetchOptions = std::make_unique<TSmartFetchOptions>(this);
  CreateOwnedObjects();
}

void TCustomDADataSet::CreateOwnedObjects() {
  RENOVO_ASSERT(!Active() && !Data());
  if (FCommand) {
    FCommand->DetachDataSet();
    FCommand.release()->Free();
  }
  FCommand = CreateCommand();
  FOptions = CreateOptions();
  FDataTypeMap = CreateDataTypeMap();
  FEncryption = CreateEncryption();
}

TCustomDADataSet::~TCustomDADataSet() = default;

void TCustomDADataSet::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { Close(); });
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
  Errors.Run([this] { SetData(nullptr); });
  Errors.Run([this] {
    if (FCommand) {
      FCommand->DetachDataSet();
      TDADataSetSQL* Command = FCommand.release();
      Command->Free();
    }
  });
  Errors.Run([this] { TMemDataSet::BeforeDestruction(); });
  Errors.Raise();
}

std::unique_ptr<TDADataSetSQL> TCustomDADataSet::CreateCommand() {
  return std::make_unique<TDADataSetSQL>(this);
}

std::unique_ptr<TDAMapRules> TCustomDADataSet::CreateDataTypeMap() {
  return std::make_unique<TDADataSetMapRules>(this);
}

std::unique_ptr<TDADataSetOptions> TCustomDADataSet::CreateOptions() {
  return std::make_unique<TDADataSetOptions>(this);
}

std::unique_ptr<TDAEncryption> TCustomDADataSet::CreateEncryption() {
  return std::make_unique<TDAEncryption>(this);
}

TStatementTypes TCustomDADataSet::GetUpdateSQLStatementTypes() {
  return TStatementTypes{stInsert, stUpdate, stDelete, stLock, stRefresh, stRecCount};
}

void TCustomDADataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TMemDataSet::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  if (AComponent == FTransaction)
    FTransaction = nullptr;
  if (AComponent == FUpdateTransaction)
    FUpdateTransaction = nullptr;
  if (FEncryption && AComponent == FEncryption->Encryptor())
    FEncryption->EncryptorRemoved();
}

void TCustomDADataSet::Loaded() {
  // A streamed Active opens only while designing, without a connection, or
  // with a connection that keeps its design-time connection.
  if (StreamedActive() && !ComponentState().Contains(csDesigning)) {
    TCustomDAConnection* Conn = UsedConnection();
    if (Conn && !Conn->Options()->KeepDesignConnected())
      SetStreamedActive(false);
  }
  FStreamedOpen = true;
  auto Done = ScopeExit([this] { FStreamedOpen = false; });
  TMemDataSet::Loaded();
  FDesignCreate = false;
}

void TCustomDADataSet::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TCustomDADataSet*>(Dest);
  if (!D) {
    TMemDataSet::AssignTo(Dest);
    return;
  }
  TMemDataSet::AssignTo(Dest);
  D->SetConnection(FConnection);
  D->SetTransaction(FTransaction);
  D->SetUpdateTransaction(FUpdateTransaction);
  D->SetParamCheck(ParamCheck());
  D->SetSQL(SQL());
  for (size_t T = 0; T < FUpdateSQL.size(); ++T)
    if (FUpdateSQL[T] && D->FUpdateSQL[T])
      D->SetUpdateSQL(static_cast<TStatementType>(T), FUpdateSQL[T].get());
  D->SetFilterSQL(FFilterSQL);
  D->SetMacros(Macros());
  D->Params()->Assign(Params());
  D->SetDebug(FDebug);
  D->SetFetchRows(FFetchRows);
  D->SetUniDirectional(FUniDirectional);
  D->SetAutoCommit(FAutoCommit);
  D->SetRefreshOptions(FRefreshOptions);
  D->SetUpdatingTable(FUpdatingTable);
  D->SetKeyFields(FKeyFields);
  D->SetLockMode(FLockMode);
  D->SetDMLRefresh(FDMLRefresh);
  D->SetOptions(FOptions.get());
  D->SetDataTypeMap(FDataTypeMap.get());
  D->SetSmartFetch(FSmartFetchOptions.get());
  D->SetEncryption(FEncryption.get());
  D->FCommand->ReadCommandStoredProcName(FCommand->StoredProcName());
  D->FCommand->ReadStoredProcIsQuery(FCommand->StoredProcIsQuery());
}

// ---------------------------------------------------------------------------
// The lower record set

void TCustomDADataSet::CreateData() {
  CheckIRecordSet();
}

void TCustomDADataSet::CheckIRecordSet() {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn)
    return;
  // A pooled connection learns its record set class from the lower
  // connection the pool gives it, and taking one connects: until the
  // connection is opened the class is not known (a property setter, such as
  // that of the SQL text, must not reach the server).
  if (Conn->Pooling() && !TDBAccessUtils::GetIConnection(Conn))
    return;
  TClass Class = TDBAccessUtils::GetIRecordSetClass(Conn);
  if (!Class || (Data() && Data()->ClassType() == Class))
    return;
  if (Active())
    Close();
  SetData(std::unique_ptr<TData>(static_cast<TData*>(Class->Create())));
}

void TCustomDADataSet::SetData(std::unique_ptr<TData> Value) {
  if (FCommand)
    FCommand->SetICommand(nullptr);
  FICommand = nullptr;
  TMemDataSet::SetData(std::move(Value));
  TCRRecordSet* RS = dynamic_cast<TCRRecordSet*>(Data());
  if (!RS)
    return;
  FICommand = RS->GetCommand();
  TCustomDAConnection* Conn = UsedConnection();
  RS->SetConnection(Conn ? TDBAccessUtils::GetIConnection(Conn) : nullptr);
  TDATransaction* Trans = FTransaction ? FTransaction : nullptr;
  RS->SetTransaction(Trans ? TDBAccessUtils::GetITransaction(Trans) : nullptr);
  RS->SetProp(prUniDirectional, Variant(FUniDirectional));
  RS->SetProp(prFetchRows, Variant(FFetchRows));
  RS->SetProp(prFetchAll, Variant(FFetchAll));
  RS->SetProp(prReadOnly, Variant(FReadOnly));
  RS->SetProp(prRefreshAfterUpdate, Variant(FRefreshOptions.Contains(roAfterUpdate)));
  RS->SetProp(prKeyFields, Variant(FKeyFields));
  RS->SetProp(prUpdatingTable, Variant(FUpdatingTable));
  FOptions->ApplyToLower();
  FSmartFetchOptions->ApplyToLower();
  FEncryption->ApplyToLower();
  RS->SetOnBeforeFetch([this](bool& Cancel) { DoBeforeFetch(Cancel); });
  RS->SetOnAfterFetch([this] { DoAfterFetch(); });
  RS->SetAfterExecFetch([this](bool Result) { DoAfterExecFetch(Result); });
  RS->SetAfterFetchAll([this](bool Result) { DoAfterFetchAll(Result); });
  RS->SetOnReopen([] {});
  // Smart fetch loads rows by key on demand: each load holds the connection
  // (in disconnected mode, connects) for its statement only, and the rows
  // it found gone on the server leave the buffers as well.
  RS->SetOnConnectRequest([this] { BeginConnection(/*NoConnectCheck=*/true); });
  RS->SetOnDisconnectRequest([this] { EndConnection(); });
  RS->SetOnDataChanged([this] {
    if (!Active() || State() != dsBrowse)
      return;
    // The window is read again around the active record (its successor
    // when it was one of the rows gone), not where the record set's cursor
    // last stood.
    CursorPosChanged();
    UpdateCursorPos();
    Resync(TResyncMode());
  });
  RS->SetGetDBKeyList([this](const String& TableName, const String& IndexName) {
    return GetDataSetService()->GetDBKeyList(TableName, IndexName);
  });
  FCommand->SetICommand(FICommand);
  FICommand->SetProp(prAutoCommit, Variant(FAutoCommit));
  if (FNonBlocking)
    FICommand->SetProp(prNonBlocking, Variant(true));
  FICommand->SetAfterExecute([this](bool Result) { DoAfterExecute(Result); });
}

TDataSetServiceClass TCustomDADataSet::GetDataSetServiceClass() {
  return TDADataSetService::ServiceClass();
}

TDADataSetService* TCustomDADataSet::GetDataSetService() {
  return static_cast<TDADataSetService*>(DataSetService());
}

void TCustomDADataSet::SetRecordSetProp(int Prop, const Variant& Value) {
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->SetProp(Prop, Value);
}

void TCustomDADataSet::SetCommandProp(int Prop, const Variant& Value) {
  if (FICommand)
    FICommand->SetProp(Prop, Value);
}

void TCustomDADataSet::AssignMapRulesToRecordSet() {
  if (TCRRecordSet* RS = GetIRecordSet())
    FDataTypeMap->AssignToCRMapRules(RS->DataTypeMap());
}

// ---------------------------------------------------------------------------
// Connection and transactions

TCustomDAConnection* TCustomDADataSet::UsedConnection() {
  return FConnection;
}

TDATransaction* TCustomDADataSet::UsedTransaction() {
  return ComponentUsedTransaction(UsedConnection(), GetTransaction());
}

TDATransaction* TCustomDADataSet::UsedUpdateTransaction() {
  TCustomDAConnection* Conn = UsedConnection();
  if (FUpdateTransaction && Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
    return FUpdateTransaction;
  return UsedTransaction();
}

void TCustomDADataSet::SetTransaction(TDATransaction* Value) {
  if (Value == FTransaction)
    return;
  if (FTransaction && FTransaction != FUpdateTransaction)
    FTransaction->RemoveFreeNotification(this);
  FTransaction = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TCustomDADataSet::SetUpdateTransaction(TDATransaction* Value) {
  if (Value == FUpdateTransaction)
    return;
  if (FUpdateTransaction && FUpdateTransaction != FTransaction)
    FUpdateTransaction->RemoveFreeNotification(this);
  FUpdateTransaction = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TCustomDADataSet::SetConnection(TCustomDAConnection* Value) {
  if (Value == FConnection && Value == UsedConnection())
    return;
  MoveClientToConnection(
      *this, UsedConnection(), [this] { Disconnect(/*NeedClose=*/true); }, FConnection,
      FRegisteredWith, Value);
  if (Value) {
    if (TCRConnection* IConn = TDBAccessUtils::GetIConnection(Value)) {
      CheckIRecordSet();
      if (TCRRecordSet* RS = GetIRecordSet())
        RS->SetConnection(IConn);
    }
  } else if (TCRRecordSet* RS = GetIRecordSet()) {
    RS->SetConnection(nullptr);
  }
  DataEvent(dePropertyChange, 0);
}

void TCustomDADataSet::SetIConnection(TCRConnection* Value) {
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->SetConnection(Value);
}

void TCustomDADataSet::BeginConnection(bool NoConnectCheck) {
  TCustomDAConnection* Conn = UsedConnection();
  if (!Conn)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  if (!Conn->Connected() && !Conn->Options()->AllowImplicitConnect())
    DatabaseError(LoadResString(SConnectionNotConnected), this);
  if (TDBAccessUtils::InProcessDisconnecting(Conn))
    DatabaseError(LoadResString(SConnectionNotConnected), this);
  if (NoConnectCheck)
    TDBAccessUtils::InternalConnect(Conn);
  else if (!Conn->Connected())
    Conn->Connect();
  CheckIRecordSet();
  CheckDataSetService();
  TCRRecordSet* RS = GetIRecordSet();
  if (RS)
    RS->SetConnection(TDBAccessUtils::GetIConnection(Conn));
  if (TCRTransaction* Trans =
          GainComponentTransaction(Conn, UsedTransaction(), NoConnectCheck, this))
    if (RS)
      RS->SetTransaction(Trans);
  if (!FConnection && FRegisteredWith != Conn) {
    TDBAccessUtils::RegisterClient(
        Conn, this, [this](TObject*, bool Connecting) { ConnectChange(Connecting); });
    FRegisteredWith = Conn;
  }
}

void TCustomDADataSet::EndConnection() {
  TCustomDAConnection* Conn = UsedConnection();
  ReleaseComponentConnection(Conn, Conn ? UsedTransaction() : nullptr);
}

void TCustomDADataSet::ReleaseOpenHold() {
  if (!FOpenHeld)
    return;
  FOpenHeld = false;
  EndConnection();
}

void TCustomDADataSet::Disconnect(bool NeedClose) {
  if (NeedClose) {
    Close();
    UnPrepare();
    FieldDefs()->SetUpdated(false);
  } else if (TCRRecordSet* RS = GetIRecordSet()) {
    // The rows stay; the record set lets go of the server.
    RS->Disconnect();
    if (FPrepareHeld) {
      FPrepareHeld = false;
      EndConnection();
    }
  }
  Params()->Disconnect();
}

void TCustomDADataSet::ConnectChange(bool Connecting) {
  if (Connecting)
    return;
  TCustomDAConnection* Conn = UsedConnection();
  const bool Keep = (Conn && Conn->Options()->DisconnectedMode()) || FDisconnected;
  Disconnect(/*NeedClose=*/!Keep);
}

void TCustomDADataSet::DisconnectForFailOver() {
  if (TCRRecordSet* RS = GetIRecordSet())
    if (FICommand && FICommand->GetPrepared())
      RS->Disconnect();
}

// ---------------------------------------------------------------------------
// Statement text

void TCustomDADataSet::StatementChanged() {
  Close();
  UnPrepare();
  if (!ComponentState().Contains(csDestroying))
    FieldDefs()->SetUpdated(false);
  if (FICommand) {
    FICommand->SetCursorState(csInactive);
    FICommand->SetCommandType(ctUnknown);
  }
  FOldTableName.clear();
  FOldKeyFields.clear();
  if (!KeepBaseSQLOnChange)
    FBaseSQL.clear();
}

void TCustomDADataSet::ScanMacros() {
  if (FCommand)
    FCommand->ScanMacros();
}

TStrings* TCustomDADataSet::UpdateSQL(TStatementType StatementType) const {
  return size_t(StatementType) < FUpdateSQL.size() ? FUpdateSQL[size_t(StatementType)].get()
                                                   : nullptr;
}

void TCustomDADataSet::SetUpdateSQL(TStatementType StatementType, const TStrings* Value) {
  TStrings* List = UpdateSQL(StatementType);
  if (!List)
    return;
  List->BeginUpdate();
  auto End = ScopeFinally([List] { List->EndUpdate(); });
  List->Assign(Value);
}

TSQLParserClass TCustomDADataSet::GetParserClass() {
  return FICommand ? FICommand->GetParserClass() : TSQLParser::StaticClass();
}

String TCustomDADataSet::SQLAddWhere(const String& SQLText, const String& Condition) {
  String Result;
  const Char Macro[] = {MacroChar, 0};
  AddWhereCondition(SQLText, Condition, GetParserClass(), /*AOmitComment=*/false, Macro, Result);
  return Result;
}

String TCustomDADataSet::GetFinalSQL() {
  return AddFinalConditions(FCommand->StatementFinalSQL());
}

void TCustomDADataSet::SetFilterSQL(const String& Value) {
  const String NewValue = Trim(Value);
  if (NewValue == FFilterSQL && Value == FFilterSQL)
    return;
  const String Old = FFilterSQL;
  const bool WasActive = Active();
  FFilterSQL = NewValue;
  if (ComponentState().Contains(csLoading))
    return;
  Close();
  UnPrepare();
  // The command takes the new final text at the next open.
  if (FCommand)
    FCommand->SetSQLModified();
  if (!WasActive)
    return;
  // A text that does not open gives way to the one before.
  auto Restore = ScopeExit([&] {
    FFilterSQL = Old;
    if (FCommand)
      FCommand->SetSQLModified();
  });
  Open();
  Restore.Release();
}

// ---------------------------------------------------------------------------
// Settings

void TCustomDADataSet::SetFetchRows(int Value) {
  if (Value == FFetchRows)
    return;
  CheckInactive();
  if (Value < 1 || Value > 65535)
    DatabaseError(LoadResString(SInvalidFetchRows), this);
  FFetchRows = Value;
  SetRecordSetProp(prFetchRows, Variant(Value));
}

void TCustomDADataSet::SetFetchAllValue(bool Value) {
  if (Value == FFetchAll)
    return;
  if (Value && FUniDirectional) {
    FUniDirectional = false;
    SetRecordSetProp(prUniDirectional, Variant(false));
  }
  FFetchAll = Value;
  SetRecordSetProp(prFetchAll, Variant(Value));
  if (Value && Active()) {
    GetIRecordSet()->FetchAll();
    Resync(TResyncMode());
  }
}

void TCustomDADataSet::SetUniDirectional(bool Value) {
  if (Value == FUniDirectional)
    return;
  CheckInactive();
  FUniDirectional = Value;
  SetRecordSetProp(prUniDirectional, Variant(Value));
  if (Value && FFetchAll) {
    FFetchAll = false;
    SetRecordSetProp(prFetchAll, Variant(false));
  }
}

void TCustomDADataSet::SetNonBlockingValue(bool Value) {
  if (Value == FNonBlocking)
    return;
  FNonBlocking = Value;
  SetCommandProp(prNonBlocking, Variant(Value));
}

void TCustomDADataSet::SetReadOnlyValue(bool Value) {
  if (Value == FReadOnly)
    return;
  FReadOnly = Value;
  SetRecordSetProp(prReadOnly, Variant(Value));
}

void TCustomDADataSet::SetAutoCommit(bool Value) {
  FAutoCommit = Value;
  SetCommandProp(prAutoCommit, Variant(Value));
}

void TCustomDADataSet::SetRefreshOptionsValue(TRefreshOptions Value) {
  FRefreshOptions = Value;
  SetRecordSetProp(prRefreshAfterUpdate, Variant(Value.Contains(roAfterUpdate)));
}

void TCustomDADataSet::SetKeyFieldsValue(const String& Value) {
  if (Value == FKeyFields)
    return;
  FKeyFields = Value;
  SetRecordSetProp(prKeyFields, Variant(Value));
}

void TCustomDADataSet::SetUpdatingTableValue(const String& Value) {
  if (Value == FUpdatingTable)
    return;
  FUpdatingTable = Value;
  SetRecordSetProp(prUpdatingTable, Variant(Value));
  if (Active())
    GetDataSetService()->ResetTableKeyFields();
}

void TCustomDADataSet::SetIndexFieldNames(const String& Value) {
  if (!Value.empty() && FSmartFetchOptions->Enabled() && FSmartFetchOptions->LiveBlock())
    DatabaseError(LoadResString(SIndexFieldNamesWithLiveBlock), this);
  TMemDataSet::SetIndexFieldNames(Value);
}

// ---------------------------------------------------------------------------
// Monitor

bool TCustomDADataSet::IsMonitoring() {
  TCustomDAConnection* Conn = UsedConnection();
  return !FLockDebug && Conn &&
         ::renovo::IsMonitoring(TDBAccessUtils::SQLMonitorClass(Conn), FDebug);
}

void TCustomDADataSet::MonitorExecute(uint32_t& MessageID, bool BeforeEvent,
                                      const String& Caption) {
  if (!IsMonitoring())
    return;
  ::renovo::MonitorExecute(TDBAccessUtils::SQLMonitorClass(UsedConnection()), this, GetFinalSQL(),
                           Params(), Caption, MessageID, BeforeEvent);
}

// ---------------------------------------------------------------------------
// Prepare

void TCustomDADataSet::Prepare() {
  if (FSmartFetchOptions->Enabled())
    DatabaseErrorFmt(LoadResString(SNotAllowedInSmartFetch), {String(u"Prepare")}, this);
  if (Prepared() || Active())
    return;
  BeginConnection(/*NoConnectCheck=*/true);
  auto Release = ScopeExit([this] { EndConnection(); });
  const bool Monitoring = IsMonitoring();
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLPrepare,
               this, GetFinalSQL(), Params(), MessageID, /*BeforeEvent=*/true);
  NotifyWaitStart();
  if (!FOptions->LocalMasterDetail() && IsMasterActive())
    SetMasterParams(Params(), nullptr);
  FCommand->UpdateCommandSQL(1);
  FCommand->WriteParams(GetDataSetService()->NeedParamValuesOnPrepare());
  AssignMapRulesToRecordSet();
  TMemDataSet::Prepare();
  FCommand->ParamsFromPrepare();
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLPrepare,
               this, GetFinalSQL(), Params(), MessageID, /*BeforeEvent=*/false);
  Release.Release();
  FPrepareHeld = true;
}

void TCustomDADataSet::UnPrepare() {
  const bool Monitoring = Prepared() && IsMonitoring();
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLUnprepare,
               this, GetFinalSQL(), Params(), MessageID, /*BeforeEvent=*/true);
  {
    auto End = ScopeFinally([this] {
      if (FPrepareHeld) {
        FPrepareHeld = false;
        EndConnection();
      }
      if (!Prepared())
        if (TCRRecordSet* RS = GetIRecordSet())
          if (FICommand)
            RS->TablesInfo()->Clear();
    });
    TMemDataSet::UnPrepare();
    // A reopen of the record set (a detail's re-query) leaves its command
    // prepared: an unprepared data set leaves none behind, or the command
    // would go on running the text it was prepared with.
    if (FICommand && !Prepared() && FICommand->GetPrepared())
      FICommand->Unprepare();
  }
  if (Monitoring)
    MonitorSQL(TDBAccessUtils::SQLMonitorClass(UsedConnection()), &TSQLMonitorHooks::SQLUnprepare,
               this, GetFinalSQL(), Params(), MessageID, /*BeforeEvent=*/false);
}

// ---------------------------------------------------------------------------
// Open and close

bool TCustomDADataSet::GetIsQuery() {
  if (!FICommand)
    return false;
  return FICommand->CommandType() == ctCursor;
}

bool TCustomDADataSet::IsQueryText() {
  // Not described yet: the text tells, so that Execute opens a query
  // instead of running it once for nothing first.
  if (!FICommand || FICommand->CommandType() != ctUnknown)
    return false;
  const TParsedSQLType Type = FICommand->ParseSQLType();
  return Type == qtSelect || Type == qtCursor;
}

void TCustomDADataSet::DoBeforeExecute() {
  if (FBeforeExecute)
    FBeforeExecute(this);
}

void TCustomDADataSet::OpenCursor(bool InfoQuery) {
  TCustomDAConnection* Conn = UsedConnection();
  const int Pushed =
      Conn ? TDBAccessUtils::PushOperation(Conn, clOpen, TDBAccessUtils::IsFailOverAllowed(Conn))
           : -1;
  auto Pop = ScopeExit([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
  });
  FOldKeyFields.clear();
  BeginConnection(/*NoConnectCheck=*/true);
  FOpenHeld = true;
  // A failed or info-only open gives its hold back.
  bool Opened = false;
  auto Release = ScopeExit([&] {
    if (!Opened || InfoQuery)
      ReleaseOpenHold();
  });
  for (;;) {
    try {
      // A failed attempt ends the wait its start announced.
      auto StopWait = ScopeFinally([&] {
        if (FNonBlocking)
          NotifyWaitStop();
      });
      BeforeOpenCursor(InfoQuery);
      BindMasterParams();
      FRecordCount = 0;
      if ((!FFetchAll || FNonBlocking) && FOptions->QueryRecCount())
        FRecordCount = GetDataSetService()->GetRecCount();
      if (!FNonBlocking)
        NotifyWaitStart();
      else if (!InfoQuery)
        CallChangeCursorHook(NonBlockingCursor);
      if (!GetIsQuery() || Prepared())
        DoBeforeExecute();
      FCommand->UpdateCommandSQL(1);
      FCommand->WriteParams(/*WriteValue=*/true);
      AssignMapRulesToRecordSet();
      TMemDataSet::OpenCursor(InfoQuery);
      StopWait.Release();
      break;
    } catch (const EFailOver& E) {
      // A loss that an enclosing operation (an apply) repeats is its own.
      if (E.ConnLostCause() != clOpen || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
      // The reconnect closed the connection's holds: the open holds again.
      if (!FOpenHeld) {
        BeginConnection(/*NoConnectCheck=*/true);
        FOpenHeld = true;
      }
    }
  }
  Variant OnOpen;
  Variant Rows;
  if (FICommand && FICommand->GetProp(prRowsAffectedOnOpen, OnOpen) && OnOpen.AsBoolean() &&
      FICommand->GetProp(prRowsAffected, Rows))
    FRowsAffected = Rows.AsInteger();
  else
    FRowsAffected = -1;
  FParamsProcessed = 0;
  AfterOpenCursor(InfoQuery);
  Opened = true;
  // Every row came within the open: nothing more to hold the connection for.
  if (TCRRecordSet* RS = GetIRecordSet(); RS && !InfoQuery && RS->CanDisconnect())
    ReleaseOpenHold();
}

void TCustomDADataSet::OpenData() {
  if (FOptions->AutoPrepare())
    Prepare();
  uint32_t MessageID = 0;
  MonitorExecute(MessageID, /*BeforeEvent=*/true);
  BeginConnection(/*NoConnectCheck=*/true);
  // Smart fetch makes its statements through the data set's generator.
  if (FSmartFetchOptions->Enabled())
    GetDataSetService()->GiveSmartFetchGenerator();
  {
    auto End = ScopeFinally([this] { EndConnection(); });
    TMemDataSet::OpenData();
    GetDataSetService()->InitFieldsInfo();
  }
  MonitorExecute(MessageID, /*BeforeEvent=*/false);
  FNeedAddRef =
      FUniDirectional || (FSmartFetchOptions->Enabled() && FSmartFetchOptions->LiveBlock());
}

void TCustomDADataSet::DoAfterOpen() {
  TMemDataSet::DoAfterOpen();
  if (TCRRecordSet* RS = GetIRecordSet())
    if (TCRTableInfo* Table = RS->UpdatingTableInfo())
      FOldTableName = Table->TableName();
}

void TCustomDADataSet::CloseCursor() {
  auto Release = ScopeExit([this] { ReleaseOpenHold(); });
  TMemDataSet::CloseCursor();
  GetDataSetService()->CloseUpdateQueries();
  if (!Prepared() && !ComponentState().Contains(csDestroying))
    FieldDefs()->SetUpdated(false);
}

void TCustomDADataSet::CloseData() {
  auto Finish = ScopeExit([this] {
    if (TCRRecordSet* RS = GetIRecordSet(); RS && FICommand && !Prepared())
      RS->TablesInfo()->Clear();
    if (!ComponentState().Contains(csDestroying)) {
      // The next open describes the fields again.
      GetDataSetService()->ClearFieldDescRefs();
      GetDataSetService()->ResetOnClose();
    }
  });
  try {
    TMemDataSet::CloseData();
  } catch (const EDAError& E) {
    // A lost connection cannot close the cursor; the data set is closed.
    if (!E.IsFatalError())
      throw;
  }
}

// ---------------------------------------------------------------------------
// Fetch

void TCustomDADataSet::DoBeforeFetch(bool& Cancel) {
  if (!FNonBlocking)
    NotifyWaitStart();
  if (FBeforeFetch)
    FBeforeFetch(this, Cancel);
  FFetchCanceled = Cancel;
}

void TCustomDADataSet::DoAfterFetch() {
  if (FAfterFetch && (!FFetchAll || (FICommand && FICommand->GetCursorState() == csFetched)))
    FAfterFetch(this);
  if (TCRRecordSet* RS = GetIRecordSet(); RS && RS->CanDisconnect())
    ReleaseOpenHold();
}

void TCustomDADataSet::DoAfterFetchAll(bool /*Result*/) {
  if (FNonBlocking)
    NotifyWaitStop();
}

void TCustomDADataSet::DoAfterExecFetch(bool Result) {
  if (Result)
    FCommand->ReadParams();
  if (FNonBlocking) {
    if (!FFetchAll || !Result)
      NotifyWaitStop();
  }
  if (!Result && !GetIsQuery() && UsedConnection() &&
      TDBAccessUtils::IsMultipleTransactionsSupported(UsedConnection()))
    if (TDATransaction* Trans = UsedTransaction())
      TDBAccessUtils::AutoCommitTransaction(Trans, UsedConnection()->AutoCommit() && FAutoCommit);
  if (FAfterExecute)
    FAfterExecute(this, Result);
}

bool TCustomDADataSet::Executing() {
  if (GetDataSetService()->Executing())
    return true;
  return FICommand && FICommand->Executing();
}

bool TCustomDADataSet::Fetching() {
  if (!FICommand)
    return false;
  const TCursorState State = FICommand->GetCursorState();
  return State == csFetching || State == csFetchingAll;
}

bool TCustomDADataSet::FetchingAll() {
  return FICommand && FICommand->GetCursorState() == csFetchingAll;
}

bool TCustomDADataSet::Fetched() {
  if (!FICommand)
    return false;
  const TCursorState State = FICommand->GetCursorState();
  if (State == csFetched || State == csInactive)
    return true;
  return false;
}

void TCustomDADataSet::BreakExec() {
  GetDataSetService()->BreakExec();
  if (FICommand)
    FICommand->BreakExec();
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->BreakFetch();
}

bool TCustomDADataSet::OpenNext() {
  CheckDataSetService();
  return GetDataSetService()->OpenNext();
}

int TCustomDADataSet::GetRecordCount() {
  // The server's count while rows are still to come (records inserted or
  // deleted locally meanwhile are not counted in it).
  if (GetIRecordSet() && Active() && !Fetched() && FOptions->QueryRecCount() && FRecordCount > 0)
    return FRecordCount;
  return TMemDataSet::GetRecordCount();
}

// ---------------------------------------------------------------------------
// Execute

void TCustomDADataSet::ExecCommand(int Iters, int Offset) {
  GetIRecordSet()->ExecCommand(Iters, Offset);
}

void TCustomDADataSet::Execute(int Iters, int Offset) {
  if (FSmartFetchOptions->Enabled())
    DatabaseErrorFmt(LoadResString(SNotAllowedInSmartFetch), {String(u"Execute")}, this);
  // A second execution while one runs would leave the first one's hold
  // and results unaccounted: refused.
  if (FInExecute || Executing())
    DatabaseError(LoadResString(SAlreadyExecuting), this);
  FInExecute = true;
  auto Leave = ScopeExit([this] { FInExecute = false; });
  TCustomDAConnection* Conn = UsedConnection();
  const int Pushed = Conn ? TDBAccessUtils::PushOperation(Conn, clExecute, true) : -1;
  auto Pop = ScopeExit([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
  });
  BeginConnection(/*NoConnectCheck=*/true);
  bool Held = true;
  auto Release = ScopeExit([&] {
    if (Held)
      EndConnection();
  });
  if (Active())
    Close();
  for (;;) {
    try {
      // A failed attempt ends the wait its start announced.
      auto StopWait = ScopeFinally([&] {
        if (FNonBlocking)
          NotifyWaitStop();
      });
      if (!FNonBlocking)
        NotifyWaitStart();
      if (FOptions->AutoPrepare())
        Prepare();
      if (GetIsQuery() || IsQueryText()) {
        Open();
        StopWait.Release();
        return;
      }
      BindMasterParams();
      DoBeforeExecute();
      if (FNonBlocking)
        CallChangeCursorHook(NonBlockingCursor);
      FCommand->SetBatch(Iters, Offset);
      FCommand->UpdateCommandSQL(Iters);
      FCommand->WriteParams(/*WriteValue=*/true);
      uint32_t MessageID = 0;
      MonitorExecute(MessageID, /*BeforeEvent=*/true);
      {
        const bool LockDebug = FLockDebug;
        FLockDebug = true;
        auto Restore = ScopeExit([&] { FLockDebug = LockDebug; });
        // DoAfterExecute gives the hold back.
        FExecuteHeld = true;
        Held = false;
        auto Unheld = ScopeExit([&] {
          // The command failed before it ran: the hold is still ours.
          if (FExecuteHeld && !Executing()) {
            FExecuteHeld = false;
            Held = true;
          }
        });
        ExecCommand(Iters, Offset);
      }
      if (GetIsQuery()) {
        Held = true;
        Open();
      }
      MonitorExecute(MessageID, /*BeforeEvent=*/false);
      StopWait.Release();
      return;
    } catch (const EFailOver& E) {
      if (E.ConnLostCause() != clExecute || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
      if (!Held) {
        BeginConnection(/*NoConnectCheck=*/true);
        Held = true;
      }
    }
  }
}

void TCustomDADataSet::DoAfterExecute(bool Result) {
  TCustomDAConnection* Conn = UsedConnection();
  const bool Query = GetIsQuery();
  if (Result) {
    FCommand->ReadParams();
    Variant V;
    if (FICommand && FICommand->GetProp(prRowsAffected, V))
      FRowsAffected = V.AsInteger();
    if (FICommand && FICommand->GetProp(prParamsProcessed, V))
      FParamsProcessed = V.AsInteger();
    if (!Query && Conn && TDBAccessUtils::GetIConnection(Conn) &&
        TDBAccessUtils::GetIConnection(Conn)->GetProp(prLastInsertId, V))
      FLastInsertId = V.AsInt64();
  }
  if (FNonBlocking)
    NotifyWaitStop();
  if (!Query && Conn) {
    const bool NeedCommit = Conn->AutoCommit() && FAutoCommit;
    if (Conn->Options()->DisconnectedMode() && Conn->Connected())
      TDBAccessUtils::DetectInTransaction(Conn, !NeedCommit);
    if (TDBAccessUtils::IsMultipleTransactionsSupported(Conn))
      if (TDATransaction* Trans = UsedTransaction())
        TDBAccessUtils::AutoCommitTransaction(Trans, NeedCommit);
  }
  if ((!Result || !Query) && FExecuteHeld) {
    FExecuteHeld = false;
    EndConnection();
  }
  if (FAfterExecute && (!Query || !Result))
    FAfterExecute(this, Result);
}

// ---------------------------------------------------------------------------
// Quick open

void TCustomDADataSet::QuickOpen(TQuickOpenInfo& Info, bool Refresh) {
  Info.OldActive = Active();
  Info.OldDebug = FDebug;
  Info.OldFetchAll = FFetchAll;
  Info.OldFetchRows = FFetchRows;
  if (Active() && !Refresh)
    return;
  try {
    FDebug = false;
    SetFetchAll(false);
    Close();
    SetFetchRows(1);
    Execute();
  } catch (...) {
    Restore(Info, true);
  }
}

void TCustomDADataSet::Restore(const TQuickOpenInfo& Info, bool RestoreActive) {
  FDebug = Info.OldDebug;
  SetFetchAll(Info.OldFetchAll);
  if (!RestoreActive)
    return;
  if (FFetchRows != Info.OldFetchRows) {
    Close();
    SetFetchRows(Info.OldFetchRows);
  }
  SetActive(Info.OldActive);
}

// ---------------------------------------------------------------------------
// Blobs and field definitions

static bool IsMemoFieldType(TFieldType Type) {
  return Type == ftMemo || Type == ftFmtMemo || Type == ftOraClob || Type == ftWideMemo;
}

std::unique_ptr<TStream> TCustomDADataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  TBlob* Blob = Field->DataSet() == this ? GetBlob(Field) : GetBlob(Field->FieldName());
  TCustomDAConnection* Conn = UsedConnection();
  if (Blob && Mode != bmWrite && Conn && Conn->ConvertEOL() && IsMemoFieldType(Field->DataType()))
    Blob->AddCR();
  return TMemDataSet::CreateBlobStream(Field, Mode);
}

// A type in the mapping message: its name, or "Unknown(n)", and the non-zero
// (Positive: the positive) length and scale in parentheses.
static String MappingTypeText(const String& Name, int Number, int Length, int Scale,
                              bool Positive) {
  String Text = Name.empty() ? u"Unknown(" + IntToStr(Number) + u")" : Name;
  const auto Shown = [&](int Value) { return Positive ? Value > 0 : Value != 0; };
  String Sizes;
  for (int Value : {Length, Scale})
    if (Shown(Value))
      Sizes += (Sizes.empty() ? String() : String(u",")) + IntToStr(Value);
  return Sizes.empty() ? Text : Text + u"(" + Sizes + u")";
}

TFieldType TCustomDADataSet::GetFieldTypeInfo(TFieldDesc* FieldDesc, int& Size, int& Scale,
                                              int& Precision) {
  auto* Desc = dynamic_cast<TCRFieldDesc*>(FieldDesc);
  const TCRMapRule* Rule = Desc ? Desc->MapRule() : nullptr;
  if (!Rule)
    return TMemDataSet::GetFieldTypeInfo(FieldDesc, Size, Scale, Precision);
  if (!Desc->OnDemandConverter()) {
    if (FDataTypeMap->IgnoreInvalidRules())
      return TMemDataSet::GetFieldTypeInfo(FieldDesc, Size, Scale, Precision);
    const TDBTypeInfo* DBInfo = DBTypeInfos ? DBTypeInfos->FindTypeInfo(Desc->DBType()) : nullptr;
    const TFieldType Target = GetFieldType(Rule->DataType());
    throw EUnsupportedDataTypeMapping(
        LoadResString(SUnsupportedDataTypeMapping),
        {MappingTypeText(DBInfo ? DBInfo->Name() : String(), Desc->DBType(), Desc->DBLength(),
                         Desc->DBScale(), false),
         MappingTypeText(Target == ftUnknown ? String() : FieldTypeName(Target), Rule->DataType(),
                         Rule->FieldLength(), Rule->FieldScale(), true)});
  }
  // The presented type, length and scale.
  const TFieldType Type = GetFieldType(Desc->MappedDataType());
  Size = GetFieldDefSize(Type, Desc->MapLength());
  Precision = Desc->MapLength();
  Scale = Desc->MapScale();
  return Type;
}

} // namespace renovo
