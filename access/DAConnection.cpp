// access/DAConnection.cpp - the connection component: settings, the lower
// connection, connect and disconnect, counted connects, the login prompt,
// the streamed password and the transactions seen from the connection.
#include "access/DAConnection.h"

#include "access/CRConnectionString.h"
#include "access/DAConsts.h"
#include "core/MemDS.h"
#include "core/MemData.h"
#include "net/CREncryption.h"
#include "net/CRVio.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(TDAConnectionOptions, TPersistent)
RENOVO_CLASS_IMPL(TPoolingOptions, TPersistent)
RENOVO_CLASS_IMPL(TDAConnectionMapRules, TDAComponentMapRules)
RENOVO_CLASS_IMPL(TDATransactions, TList)
RENOVO_CLASS_IMPL(TDAConnections, TList)
RENOVO_CLASS_IMPL(TCustomDAConnection, TCustomConnection)
RENOVO_COMPONENT_IMPL(TCustomConnectDialog, TComponent)

TCRConnection* (*GetConnectionFromPool)(TCustomDAConnection* Connection) = nullptr;
bool (*ConnectDialogFormProc)(TCustomConnectDialog* Dialog) = nullptr;

TDATransactions::~TDATransactions() = default;
TDAConnections::~TDAConnections() = default;

// ---------------------------------------------------------------------------
// Options

TDAConnectionOptions::TDAConnectionOptions(TCustomDAConnection* Owner) : FOwner(Owner) {}

TDAConnectionOptions::~TDAConnectionOptions() = default;

void TDAConnectionOptions::SetLowerProp(int Prop, const Variant& Value) {
  if (FOwner && FOwner->FIConnection)
    FOwner->FIConnection->SetProp(Prop, Value);
}

void TDAConnectionOptions::SetDisconnectedMode(bool Value) {
  if (Value == FDisconnectedMode)
    return;
  if (FOwner)
    FOwner->Disconnect();
  FDisconnectedMode = Value;
  SetLowerProp(prDisconnectedMode, Variant(Value));
}

void TDAConnectionOptions::SetDefaultSortType(TSortType Value) {
  if (Value == FDefaultSortType)
    return;
  FDefaultSortType = Value;
  SetLowerProp(prDefaultSortType, Variant(int(Value)));
}

void TDAConnectionOptions::SetEnableBCD(bool Value) {
  FEnableBCD = Value;
  SetLowerProp(prEnableBCD, Variant(Value));
}

void TDAConnectionOptions::SetEnableFMTBCD(bool Value) {
  FEnableFMTBCD = Value;
  SetLowerProp(prEnableFmtBCD, Variant(Value));
}

void TDAConnectionOptions::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDAConnectionOptions*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->FKeepDesignConnected = FKeepDesignConnected;
  D->SetDisconnectedMode(FDisconnectedMode);
  D->FLocalFailover = FLocalFailover;
  D->SetEnableBCD(FEnableBCD);
  D->SetEnableFMTBCD(FEnableFMTBCD);
  D->FAllowImplicitConnect = FAllowImplicitConnect;
}

TPoolingOptions::TPoolingOptions(TCustomDAConnection* Owner) : FOwner(Owner) {}

TPoolingOptions::~TPoolingOptions() = default;

static void CheckPoolSetting(const char16_t* Name, int Value, int Minimum) {
  if (Value < Minimum)
    throw EDatabaseError(FormatRes(SPoolSettingBelowMinimum, {Name, Value, Minimum}));
}

void TPoolingOptions::SetMaxPoolSize(int Value) {
  CheckPoolSetting(u"MaxPoolSize", Value, 1);
  FMaxPoolSize = Value;
}

void TPoolingOptions::SetMinPoolSize(int Value) {
  CheckPoolSetting(u"MinPoolSize", Value, 0);
  FMinPoolSize = Value;
}

void TPoolingOptions::SetConnectionLifetime(int Value) {
  CheckPoolSetting(u"ConnectionLifetime", Value, 0);
  FConnectionLifetime = Value;
}

void TPoolingOptions::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TPoolingOptions*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->FMaxPoolSize = FMaxPoolSize;
  D->FMinPoolSize = FMinPoolSize;
  D->FConnectionLifetime = FConnectionLifetime;
  D->FValidate = FValidate;
}

// ---------------------------------------------------------------------------
// Map rules

TDAConnectionMapRules::TDAConnectionMapRules(TCustomDAConnection* Connection)
    : FConnection(Connection) {}

TDAConnectionMapRules::~TDAConnectionMapRules() = default;

uint16_t TDAConnectionMapRules::GetDataType(TFieldType FieldType) const {
  return FConnection->GetFieldTypeMapClass()->GetDataType(FieldType, 0);
}

void TDAConnectionMapRules::RulesChanged() {
  if (FConnection && !FConnection->ComponentState().Contains(csDestroying))
    FConnection->Disconnect();
}

// ---------------------------------------------------------------------------
// The login dialog base

// Its code is in DAConnectDialog.cpp.

// ---------------------------------------------------------------------------
// Construction and teardown

TCustomDAConnection::TCustomDAConnection(TComponent* AOwner)
    : TCustomConnection(AOwner), FTransactions(std::make_unique<TDATransactions>()),
      hRegisterClient(std::make_unique<TCriticalSection>()) {
  SetLoginPrompt(true);
}

TCustomDAConnection::~TCustomDAConnection() {
  // Without the teardown (deleted, not freed) the lower connection is only
  // released; a pooled one is left to its pool.
  if (FIConnection && !FIConnection->Pool())
    delete FIConnection;
  FreeCommand(/*Teardown=*/false);
}

void TCustomDAConnection::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { Disconnect(); });
  Errors.Run([this] { SetIOHandler(nullptr); });
  Errors.Run([this] { DetachComponents(); });
  Errors.Run([this] { FreeCommand(/*Teardown=*/true); });
  if (TDATransaction* Internal = FInternalDefTransaction) {
    FInternalDefTransaction = nullptr;
    Errors.Run([&] { RemoveTransaction(Internal); });
    Errors.Run([&] { Internal->Free(); });
  }
  while (FTransactions->Count() > 0) {
    TDATransaction* T = FTransactions->GetItems(FTransactions->Count() - 1);
    Errors.Run([&] { RemoveTransaction(T); });
    if (FTransactions->Count() > 0 && FTransactions->GetItems(FTransactions->Count() - 1) == T)
      FTransactions->Delete(FTransactions->Count() - 1);
  }
  Errors.Run([this] { SetConnectDialog(nullptr); });
  Errors.Run([this] { MonitorObjectDestroyed(SQLMonitorClass(), this); });
  Errors.Run([this] { TCustomConnection::BeforeDestruction(); });
  Errors.Run([this] { FreeIConnection(); });
  Errors.Raise();
}

void TCustomDAConnection::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomConnection::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  if (AComponent == FConnectDialog)
    FConnectDialog = nullptr;
  if (FDefaultTransaction && AComponent == FDefaultTransaction)
    SetDefaultTransaction(nullptr);
  if (FIOHandler && AComponent == FIOHandler) {
    FIOHandler = nullptr;
    if (FIConnection)
      FIConnection->SetIOHandler(nullptr);
  }
}

TDATransaction* TCustomDAConnection::InternalDefTransaction() {
  if (FInternalDefTransaction || ComponentState().Contains(csDestroying))
    return FInternalDefTransaction;
  TDATransaction* T = CreateTransaction();
  auto Drop = ScopeExit([&] { T->Free(); });
  if (!Name().empty())
    T->SetName(u"tr" + Name());
  InsertComponent(T);
  T->SetSubComponent(true);
  T->FShareTransaction = true;
  FInternalDefTransaction = T;
  Drop.Release();
  return T;
}

TDATransaction* TCustomDAConnection::CreateTransaction() {
  auto T = MakeObject<TDATransaction>(nullptr);
  T->SetDefaultConnection(this);
  return T.release();
}

TDAConnectionOptions* TCustomDAConnection::Options() {
  if (!FOptions)
    FOptions = CreateOptions();
  return FOptions.get();
}

TPoolingOptions* TCustomDAConnection::PoolingOptions() {
  if (!FPoolingOptions)
    FPoolingOptions = CreatePoolingOptions();
  return FPoolingOptions.get();
}

TDAMapRules* TCustomDAConnection::DataTypeMap() {
  if (!FDataTypeMap)
    FDataTypeMap = CreateDataTypeMap();
  return FDataTypeMap.get();
}

std::unique_ptr<TDAConnectionOptions> TCustomDAConnection::CreateOptions() {
  return std::make_unique<TDAConnectionOptions>(this);
}

std::unique_ptr<TPoolingOptions> TCustomDAConnection::CreatePoolingOptions() {
  return std::make_unique<TPoolingOptions>(this);
}

TObjectPtr<TDAMapRules> TCustomDAConnection::CreateDataTypeMap() {
  return TObjectPtr<TDAMapRules>(new TDAConnectionMapRules(this));
}

// ---------------------------------------------------------------------------
// Class getters

TClass TCustomDAConnection::GetIConnectionClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRConnection::StaticClass();
}

TCRCommandClass TCustomDAConnection::GetICommandClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRCommand::StaticClass();
}

TClass TCustomDAConnection::GetIRecordSetClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRRecordSet::StaticClass();
}

TClass TCustomDAConnection::GetIMetaDataClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return nullptr;
}

TClass TCustomDAConnection::GetITransactionClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRTransaction::StaticClass();
}

bool TCustomDAConnection::IsMultipleTransactionsSupported() {
  return false;
}

TFieldTypeMapClass TCustomDAConnection::GetFieldTypeMapClass() {
  return TFieldTypeMap::Map();
}

TSQLMonitorClass TCustomDAConnection::SQLMonitorClass() {
  return &CustomDASQLMonitor;
}

TClass TCustomDAConnection::ConnectDialogClass() {
  return TCustomConnectDialog::StaticClass();
}

// ---------------------------------------------------------------------------
// The lower connection

void TCustomDAConnection::CreateIConnection() {
  if (!FIConnection)
    SetIConnection(NewIConnection());
}

TCRConnection* TCustomDAConnection::NewIConnection() {
  TCRConnection* Conn = nullptr;
  if (FPooling && GetConnectionFromPool) {
    Conn = GetConnectionFromPool(this);
    if (FIOHandler)
      TCRIOHandlerUtils::UnRegisterClient(FIOHandler, Conn);
  } else {
    TClass Class = GetIConnectionClass();
    auto Made = TObjectPtr<TCRConnection>(static_cast<TCRConnection*>(Class->Create()));
    SetConnectionProps(Made.get());
    Conn = Made.release();
  }
  // Applying the settings may talk to the session (a pooled one may find
  // its link lost): a connection they fail on is given back and not used
  // again, a pooled one frees its place in the pool.
  auto GiveBack = ScopeFinally([Conn] {
    Conn->SetIsValid(false);
    ReleaseIConnection(Conn);
  });
  SetBaseConnectionProps(Conn);
  GiveBack.Release();
  return Conn;
}

void TCustomDAConnection::ReleaseIConnection(TCRConnection* Conn) {
  if (Conn->Pool())
    Conn->ReturnToPool();
  else
    Conn->Free();
}

void TCustomDAConnection::SetConnectionProps(TCRConnection* Conn) {
  Conn->SetUsername(FUsername);
  Conn->SetPassword(FPassword);
  Conn->SetServer(FServer);
  Conn->SetIOHandler(FIOHandler);
  Conn->SetComponent(this);
  Conn->SetOnError(
      [this](const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute, int Attempt,
             TConnLostCause& Cause) { DoError(E, Fail, Reconnect, Reexecute, Attempt, Cause); });
}

void TCustomDAConnection::SetBaseConnectionProps(TCRConnection* Conn) {
  Conn->SetProp(prDisconnectedMode, Variant(Options()->DisconnectedMode()));
  Conn->SetProp(prEnableBCD, Variant(Options()->EnableBCD()));
  Conn->SetProp(prEnableFmtBCD, Variant(Options()->EnableFMTBCD()));
  Conn->SetGetPooledConnection([this] { return NewIConnection(); });
}

void TCustomDAConnection::SetIConnection(TCRConnection* Value) {
  if (Value || (FIConnection && !ComponentState().Contains(csDestroying)))
    for (TDAConnectionClient* Client : std::vector<TDAConnectionClient*>(FDAClients))
      Client->SetIConnection(Value);
  FIConnection = Value;
  if (!Value)
    return;
  Value->SetOnError(
      [this](const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute, int Attempt,
             TConnLostCause& Cause) { DoError(E, Fail, Reconnect, Reexecute, Attempt, Cause); });
  Value->SetOnReconnectError([this] { Disconnect(); });
  Value->SetOnReconnectSuccess([this] { FireReconnectSuccess(); });
  Value->SetComponent(this);
}

void TCustomDAConnection::FireReconnectSuccess() {
  if (AfterConnect())
    AfterConnect()(this);
}

void TCustomDAConnection::ReleaseIConnectionFromTransactions() {
  if (!FIConnection)
    return;
  for (int I = 0; I < FTransactions->Count(); ++I)
    FTransactions->GetItems(I)->ReleaseIConnection(FIConnection);
}

void TCustomDAConnection::FreeIConnection() {
  if (!FIConnection)
    return;
  ReleaseIConnectionFromTransactions();
  TCRConnection* Old = FIConnection;
  auto Release = ScopeFinally([Old] { ReleaseIConnection(Old); });
  SetIConnection(nullptr);
}

// ---------------------------------------------------------------------------
// Connect and disconnect

bool TCustomDAConnection::GetConnected() {
  return FIConnection && FIConnection->GetConnected();
}

std::unique_ptr<Exception> TCustomDAConnection::NotifyDisconnect() {
  {
    std::lock_guard<TCriticalSection> Guard(*hRegisterClient);
    if (FInProcessDisconnecting)
      return nullptr;
    FInProcessDisconnecting = true;
  }
  auto Clear = ScopeExit([this] {
    std::lock_guard<TCriticalSection> Guard(*hRegisterClient);
    FInProcessDisconnecting = false;
  });
  // A client that answers with a lost connection is told once more (it
  // normally closes on the first notification); a second such answer from
  // the same component ends the notification, and the disconnect goes on.
  std::vector<TObject*> Repeated;
  for (;;) {
    try {
      SendConnectEvent(false);
      return nullptr;
    } catch (const EDAError& E) {
      if (!E.IsFatalError() ||
          std::find(Repeated.begin(), Repeated.end(), E.Component()) != Repeated.end())
        return AcquireExceptionObject();
      Repeated.push_back(E.Component());
    } catch (...) {
      return AcquireExceptionObject();
    }
  }
}

void TCustomDAConnection::SetConnected(bool Value) {
  if (Value == GetConnected() && !(Value && ComponentState().Contains(csLoading)))
    return;
  const bool Loading = ComponentState().Contains(csLoading);
  const bool Destroying = ComponentState().Contains(csDestroying);
  if (Value && !Loading)
    ++FConnectCount;
  std::unique_ptr<Exception> Pending;
  if (!Value) {
    FConnectCount = 0;
    FShouldShowPrompt = true;
    if (!Destroying && BeforeDisconnect())
      BeforeDisconnect()(this);
    Pending = NotifyDisconnect();
  }
  if (Loading) {
    FStreamedConnected = Value;
    if (Pending)
      Pending->Raise();
    return;
  }
  if (!Value) {
    TNotifyEvent SavedBefore = BeforeDisconnect();
    SetBeforeDisconnect(nullptr);
    auto Restore = ScopeExit([&] { SetBeforeDisconnect(SavedBefore); });
    if (!Pending) {
      TCustomConnection::SetConnected(false);
      return;
    }
    // The clients answered with an error: the connection still closes
    // (without telling them again), then the error goes on.
    if (GetConnected()) {
      CloseConnection();
      if (!Destroying && AfterDisconnect())
        AfterDisconnect()(this);
    }
    Pending->Raise();
  }

  // Connecting: the count raised above is what stays (PerformConnect's own
  // increment is undone); a connect that fails takes it back.
  const bool Designing = ComponentState().Contains(csDesigning);
  int Count = FConnectCount;
  auto WriteBack = ScopeExit([&] { FConnectCount = Count; });
  auto Failed = ScopeExit([&] {
    if (!GetConnected())
      --Count;
  });
  if (LoginPrompt() && !Designing && FOnLogin) {
    auto List = MakeObject<TStringList>();
    GetLoginParams(List.get());
    FOnLogin(this, List.get());
    SetLoginParams(List.get());
    PerformConnect(false);
    Failed.Release();
    return;
  }
  TClass DialogClass = NeedLoginPrompt() ? ConnectDialogClass() : nullptr;
  if (!DialogClass) {
    PerformConnect(false);
    Failed.Release();
    return;
  }
  TCustomConnectDialog* Dialog = FConnectDialog;
  TObjectPtr<TComponent> Made;
  if (!Dialog) {
    Made.reset(DialogClass->CreateComponent(nullptr));
    Dialog = static_cast<TCustomConnectDialog*>(Made.get());
  }
  Dialog->SetConnection(this);
  const bool Ok = Dialog->Execute();
  Failed.Release();
  if (Ok)
    return;
  --Count;
  if (FStreamedConnected || Designing)
    throw EDatabaseError(LoadResString(SCannotConnect));
  throw EAbort(LoadResString(SOperationAborted));
}

void TCustomDAConnection::PerformConnect(bool Retry) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedConnected = true;
    return;
  }
  if (GetConnected())
    return;
  if (!Retry && BeforeConnect())
    BeforeConnect()(this);
  OpenConnection();
  ++FConnectCount;
  {
    std::lock_guard<TCriticalSection> Guard(*hRegisterClient);
    SendConnectEvent(true);
  }
  if (AfterConnect())
    AfterConnect()(this);
}

void TCustomDAConnection::OpenConnection() {
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  const bool Monitoring = IsMonitoring(Monitor, FDebug);
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorPair(Monitor, &TSQLMonitorHooks::DBConnect, this, MessageID, true);
  CreateIConnection();
  {
    const int Pushed = PushOperation(clConnect, true);
    NotifyWaitStart();
    auto Done = ScopeExit([&] {
      NotifyWaitStop();
      PopOperation(Pushed);
    });
    DataTypeMap()->AssignToCRMapRules(FIConnection->DataTypeMap());
    if (TDATransaction* Internal = InternalDefTransaction())
      Internal->CheckITransaction();
    FIConnection->SetUsername(FUsername);
    FIConnection->SetPassword(FPassword);
    FIConnection->SetServer(GetConnectServer());
    FIConnection->Connect(String());
  }
  if (Monitoring)
    MonitorPair(Monitor, &TSQLMonitorHooks::DBConnect, this, MessageID, false);
}

void TCustomDAConnection::CloseConnection() {
  FClosing = true;
  auto Closed = ScopeExit([this] { FClosing = false; });
  try {
    DisconnectTransaction();
    if (FIConnection && FIConnection->GetConnected()) {
      const TSQLMonitorClass Monitor = SQLMonitorClass();
      const bool Monitoring = IsMonitoring(Monitor, FDebug);
      uint32_t MessageID = 0;
      if (Monitoring)
        MonitorPair(Monitor, &TSQLMonitorHooks::DBDisconnect, this, MessageID, true);
      if (FIConnection->Pool() && FIConnection->IsValid()) {
        TCRConnection* Old = FIConnection;
        auto GiveBack = ScopeFinally([Old] { Old->ReturnToPool(); });
        SetIConnection(nullptr);
      } else {
        FIConnection->Disconnect();
      }
      if (Monitoring)
        MonitorPair(Monitor, &TSQLMonitorHooks::DBDisconnect, this, MessageID, false);
    }
  } catch (const EDAError& E) {
    if (!(ComponentState().Contains(csDestroying) && E.IsFatalError()))
      throw;
  }
}

void TCustomDAConnection::DisconnectTransaction() {
  for (int I = 0; I < FTransactions->Count(); ++I)
    FTransactions->GetItems(I)->CloseTransaction(true);
  ReleaseIConnectionFromTransactions();
}

void TCustomDAConnection::InternalConnect() {
  int Count = ++FConnectCount;
  const bool SavedPrompt = LoginPrompt();
  SetLoginPrompt(SavedPrompt && FShouldShowPrompt);
  auto Restore = ScopeExit([&] {
    FConnectCount = Count;
    SetLoginPrompt(SavedPrompt);
    FShouldShowPrompt = !GetConnected();
  });
  auto Failed = ScopeExit([&] {
    if (!GetConnected())
      --Count;
  });
  try {
    Connect();
  } catch (const EFailOver&) {
    // The connection was restored during the connect: it stays connected.
  }
  Failed.Release();
}

void TCustomDAConnection::InternalDisconnect() {
  if (FConnectCount > 0)
    --FConnectCount;
  auto Done = ScopeExit([this] { FShouldShowPrompt = false; });
  // A transaction that ends while the connection closes gives its count
  // back without closing the connection a second time.
  if (FConnectCount == 0 && Options()->DisconnectedMode() && !FClosing && !GetInTransaction())
    Disconnect();
}

bool TCustomDAConnection::NeedLoginPrompt() {
  const TComponentState State = ComponentState();
  return !FLockLoginPrompt && LoginPrompt() &&
         (!State.Contains(csDesigning) || !(State.Contains(csLoading) || FStreamedConnected));
}

void TCustomDAConnection::Loaded() {
  TComponent::Loaded();
  auto Clear = ScopeExit([this] { FStreamedConnected = false; });
  if (!FStreamedConnected ||
      !(Options()->KeepDesignConnected() || ComponentState().Contains(csDesigning)))
    return;
  try {
    SetConnected(true);
  } catch (const Exception& E) {
    if (!ComponentState().Contains(csDesigning))
      throw;
    HandleApplicationException(E);
  }
}

void TCustomDAConnection::DetachComponents() {
  // Each client unregisters itself when it leaves; one that does not is
  // taken off the list here, so that the walk ends.
  for (TDAConnectionClient::TClientKind Kind :
       {TDAConnectionClient::ckSQL, TDAConnectionClient::ckDataSet,
        TDAConnectionClient::ckMetaData})
    for (;;) {
      auto It = std::find_if(FDAClients.begin(), FDAClients.end(),
                             [Kind](TDAConnectionClient* C) { return C->ClientKind() == Kind; });
      if (It == FDAClients.end())
        break;
      TDAConnectionClient* Client = *It;
      Client->SetConnection(nullptr);
      FDAClients.erase(std::remove(FDAClients.begin(), FDAClients.end(), Client), FDAClients.end());
    }
}

void TCustomDAConnection::RegisterClient(TObject* Client, TConnectChangeEvent Event) {
  std::lock_guard<TCriticalSection> Guard(*hRegisterClient);
  TCustomConnection::RegisterClient(Client, std::move(Event));
  if (auto* DAClient = dynamic_cast<TDAConnectionClient*>(Client))
    if (std::find(FDAClients.begin(), FDAClients.end(), DAClient) == FDAClients.end())
      FDAClients.push_back(DAClient);
}

void TCustomDAConnection::UnRegisterClient(TObject* Client) {
  std::lock_guard<TCriticalSection> Guard(*hRegisterClient);
  TCustomConnection::UnRegisterClient(Client);
  if (auto* DAClient = dynamic_cast<TDAConnectionClient*>(Client))
    FDAClients.erase(std::remove(FDAClients.begin(), FDAClients.end(), DAClient), FDAClients.end());
}

// ---------------------------------------------------------------------------
// Operations

void TCustomDAConnection::AssignConnect(TCustomDAConnection* Source) {
  if (Source == this)
    return;
  Disconnect();
  if (FPooling || (Source && Source->FPooling))
    throw EDatabaseError(LoadResString(SPoolingNotAllowed));
  if (!Source) {
    if (FIConnection)
      FIConnection->AssignConnect(nullptr);
    return;
  }
  AssignConnectParams(Source);
  if (Source->FIConnection && !FIConnection)
    CreateIConnection();
  else if (!Source->FIConnection && FIConnection)
    FreeIConnection();
  if (!FIConnection || !Source->FIConnection)
    return;
  DataTypeMap()->Assign(Source->DataTypeMap());
  FIConnection->AssignConnect(Source->FIConnection);
  if (FIConnection->GetInternalTransaction()->GetInTransaction())
    if (TDATransaction* T = GetDefaultTransaction())
      T->PrepareTransaction(false);
}

void TCustomDAConnection::AssignConnectParams(TCustomDAConnection* Source) {
  SetUsername(Source->FUsername);
  SetPassword(Source->FPassword);
  SetServer(Source->FServer);
}

void TCustomDAConnection::Ping() {
  InternalConnect();
  auto Release = ScopeFinally([this] { InternalDisconnect(); });
  FIConnection->Ping();
}

void TCustomDAConnection::RemoveFromPool() {
  if (FIConnection)
    FIConnection->SetIsValid(false);
}

void TCustomDAConnection::MonitorMessage(const String& Msg) {
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  if (IsMonitoring(Monitor, FDebug))
    renovo::MonitorMessage(Monitor, this, Msg);
}

void TCustomDAConnection::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TCustomDAConnection*>(Dest);
  if (!D) {
    TCustomConnection::AssignTo(Dest);
    return;
  }
  auto* Self = const_cast<TCustomDAConnection*>(this);
  D->SetUsername(FUsername);
  D->SetPassword(FPassword);
  D->SetServer(FServer);
  D->SetLoginPrompt(LoginPrompt());
  D->SetPoolingOptions(Self->PoolingOptions());
  D->SetPooling(FPooling);
  D->SetConnectDialog(FConnectDialog);
  D->SetOnError(FOnError);
  D->SetConvertEOL(FConvertEOL);
  D->SetOptions(Self->Options());
  D->SetAutoCommit(FAutoCommit);
  D->SetDataTypeMap(Self->DataTypeMap());
  D->SetAfterConnect(AfterConnect());
  D->SetBeforeConnect(BeforeConnect());
  D->SetAfterDisconnect(AfterDisconnect());
  D->SetBeforeDisconnect(BeforeDisconnect());
  D->SetOnLogin(FOnLogin);
}

// ---------------------------------------------------------------------------
// Settings

void TCustomDAConnection::SetUsername(const String& Value) {
  if (Value == FUsername)
    return;
  Disconnect();
  FUsername = Value;
}

void TCustomDAConnection::SetPassword(const String& Value) {
  if (Value == FPassword)
    return;
  Disconnect();
  FPassword = Value;
}

void TCustomDAConnection::SetServer(const String& Value) {
  if (Value == FServer)
    return;
  Disconnect();
  FServer = Value;
}

void TCustomDAConnection::SetAutoCommit(bool Value) {
  FAutoCommit = Value;
  if (FIConnection)
    FIConnection->SetProp(prAutoCommit, Variant(Value));
}

void TCustomDAConnection::SetConvertEOL(bool Value) {
  FConvertEOL = Value;
  if (!FIConnection)
    return;
  FIConnection->SetProp(prConvertEOL, Variant(Value));
  // Their record sets read text otherwise now: fields reading values in
  // place take the record set's way again.
  for (TDAConnectionClient* Client : FDAClients)
    if (Client->ClientKind() == TDAConnectionClient::ckDataSet)
      if (auto* DS = dynamic_cast<TMemDataSet*>(Client->ClientComponent()); DS && DS->Data())
        DS->Data()->RenewReadStamp();
}

void TCustomDAConnection::SetPooling(bool Value) {
  if (Value != FPooling) {
    SetConnected(false);
    FreeIConnection();
  }
  FPooling = Value;
}

void TCustomDAConnection::SetIOHandler(TCRIOHandler* Value) {
  if (Value == FIOHandler)
    return;
  if (FIOHandler) {
    TCRIOHandlerUtils::UnRegisterClient(FIOHandler, this);
    RemoveFreeNotification(FIOHandler);
  }
  Disconnect();
  FIOHandler = Value;
  if (Value) {
    TCRIOHandlerUtils::RegisterClient(Value, this);
    FreeNotification(Value);
  }
  if (FIConnection)
    FIConnection->SetIOHandler(Value);
}

void TCustomDAConnection::SetConnectDialog(TCustomConnectDialog* Value) {
  if (Value == FConnectDialog)
    return;
  if (FConnectDialog) {
    RemoveFreeNotification(FConnectDialog);
    if (FConnectDialog->Connection() == this)
      FConnectDialog->SetConnection(nullptr);
  }
  FConnectDialog = Value;
  if (Value) {
    FreeNotification(Value);
    Value->SetConnection(this);
  }
}

void TCustomDAConnection::SetDefaultTransaction(TDATransaction* Value) {
  if (Value && Value == FInternalDefTransaction)
    Value = nullptr;
  if (Value == FDefaultTransaction)
    return;
  if (TDATransaction* Old = FDefaultTransaction) {
    RemoveFreeNotification(Old);
    RemoveTransaction(Old);
  }
  FDefaultTransaction = Value;
  if (Value) {
    AddTransaction(Value);
    FreeNotification(Value);
  }
}

TDATransaction* TCustomDAConnection::GetDefaultTransaction() {
  return FDefaultTransaction ? FDefaultTransaction : InternalDefTransaction();
}

void TCustomDAConnection::SuppressAutoCommit() {
  if (FIConnection)
    FIConnection->SetProp(prAutoCommit, Variant(false));
}

void TCustomDAConnection::RestoreAutoCommit() {
  if (FIConnection)
    FIConnection->SetProp(prAutoCommit, Variant(FAutoCommit));
}

Variant TCustomDAConnection::GetConnectionStringParam(int Code) {
  Variant Value = String();
  switch (Code) {
  case -1:
    Value = LoginPrompt();
    break;
  case -2:
    Value = FPooling;
    break;
  case -3:
    Value = PoolingOptions()->ConnectionLifetime();
    break;
  case -4:
    Value = PoolingOptions()->MaxPoolSize();
    break;
  case -5:
    Value = PoolingOptions()->MinPoolSize();
    break;
  case -6:
    Value = PoolingOptions()->Validate();
    break;
  default:
    throw EDatabaseError(LoadResString(SConnectionParameterUnknown));
  }
  return Value;
}

void TCustomDAConnection::SetConnectionStringParam(int Code, const Variant& Value) {
  switch (Code) {
  case -1:
    SetLoginPrompt(Value.AsBoolean());
    break;
  case -2:
    SetPooling(Value.AsBoolean());
    break;
  case -3:
    PoolingOptions()->SetConnectionLifetime(Value.AsInteger());
    break;
  case -4:
    PoolingOptions()->SetMaxPoolSize(Value.AsInteger());
    break;
  case -5:
    PoolingOptions()->SetMinPoolSize(Value.AsInteger());
    break;
  case -6:
    PoolingOptions()->SetValidate(Value.AsBoolean());
    break;
  default:
    throw EDatabaseError(LoadResString(SConnectionParameterUnknown));
  }
}

std::unique_ptr<TConnectionStringBuilder> TCustomDAConnection::CreateConnectionStringBuilder() {
  return TConnectionStringBuilder::CreateBuilder(
      TCRConnectionStringBuilder::StaticClass(),
      [this](int Code) { return GetConnectionStringParam(Code); },
      [this](int Code, const Variant& Value) { SetConnectionStringParam(Code, Value); });
}

TConnectionStringBuilder* TCustomDAConnection::ConnectionStringBuilder() {
  if (!FConnectionStringBuilder)
    FConnectionStringBuilder = CreateConnectionStringBuilder();
  return FConnectionStringBuilder.get();
}

TClass TCustomDAConnection::GetConnectionParametersClass() {
  return nullptr;
}

TClass TCustomDAConnection::GetConnectionPoolingManagerClass() {
  throw EDatabaseError(LoadResString(SPoolingNotAllowed));
}

void TCustomDAConnection::FillConnectionParameters(TCRConnectionParameters& /*Parameters*/) {}

String TCustomDAConnection::GetConnectString() {
  return ConnectionStringBuilder()->ConnectionString();
}

void TCustomDAConnection::WriteConnectString(const String& Value) {
  ConnectionStringBuilder()->SetConnectionString(Value);
}

void TCustomDAConnection::GetLoginParams(TStrings* List) {
  List->Add(LoadResString(SLoginServer) + u"=" + FServer);
  List->Add(LoadResString(SLoginUsername) + u"=" + FUsername);
  List->Add(LoadResString(SLoginPassword) + u"=" + FPassword);
}

void TCustomDAConnection::SetLoginParams(TStrings* List) {
  SetServer(List->Values(LoadResString(SLoginServer)));
  SetUsername(List->Values(LoadResString(SLoginUsername)));
  SetPassword(List->Values(LoadResString(SLoginPassword)));
}

bool TCustomDAConnection::IsConnectedStored() {
  return GetConnected() && !Options()->DisconnectedMode();
}

// ---------------------------------------------------------------------------
// The streamed password

TBytes TCustomDAConnection::EncryptPasswordBytes(const TBytes& Value) const {
  TBytes Result(Value);
  for (uint8_t& B : Result)
    B = uint8_t(~B);
  return Result;
}

TBytes TCustomDAConnection::DecryptPasswordBytes(const TBytes& Value) const {
  return EncryptPasswordBytes(Value);
}

String TCustomDAConnection::ReadEncryptedPassword() const {
  return HexText(EncryptPasswordBytes(Utf16LeBytes(FPassword)));
}

void TCustomDAConnection::WriteEncryptedPassword(StringView Value) {
  auto Digit = [](char16_t C) -> uint8_t {
    if (C >= u'0' && C <= u'9')
      return uint8_t(C - u'0');
    if (C >= u'A' && C <= u'F')
      return uint8_t(C - u'A' + 10);
    if (C >= u'a' && C <= u'f')
      return uint8_t(C - u'a' + 10);
    return 0;
  };
  auto InRange = [](char16_t C) { return C >= u'0' && C <= u'f'; };
  TBytes Bytes;
  for (size_t I = 0; I + 1 < Value.size(); I += 2) {
    if (!InRange(Value[I]) || !InRange(Value[I + 1]))
      break;
    Bytes.push_back(uint8_t(Digit(Value[I]) << 4 | Digit(Value[I + 1])));
  }
  SetPassword(Utf16LeText(DecryptPasswordBytes(Bytes)));
}

// ---------------------------------------------------------------------------
// Transactions

void TCustomDAConnection::AddTransaction(TDATransaction* Transaction) {
  if (FTransactions->IndexOf(Transaction) >= 0)
    return;
  FTransactions->Add(Transaction);
  Transaction->AddConnection(this);
}

void TCustomDAConnection::RemoveTransaction(TDATransaction* Transaction) {
  if (FTransactions->IndexOf(Transaction) < 0)
    return;
  FTransactions->Remove(Transaction);
  if (FDefaultTransaction == Transaction)
    FDefaultTransaction = nullptr;
  Transaction->RemoveConnection(this);
}

bool TCustomDAConnection::DetectInTransaction(bool CanActivate) {
  for (int I = 0; I < FTransactions->Count(); ++I) {
    TDATransaction* T = FTransactions->GetItems(I);
    if (T->DetectInTransaction(T == FInternalDefTransaction && CanActivate))
      return true;
  }
  return false;
}

TDATransaction* TCustomDAConnection::UsedTransaction() {
  if (!IsMultipleTransactionsSupported())
    for (int I = 0; I < FTransactions->Count(); ++I)
      if (FTransactions->GetItems(I)->Active())
        return FTransactions->GetItems(I);
  return GetDefaultTransaction();
}

void TCustomDAConnection::StartTransaction() {
  ForDefaultTransaction([](TDATransaction* T) { T->StartTransaction(); });
}

void TCustomDAConnection::Commit() {
  ForDefaultTransaction([](TDATransaction* T) { T->Commit(); });
}

void TCustomDAConnection::Rollback() {
  ForDefaultTransaction([](TDATransaction* T) { T->Rollback(); });
}

void TCustomDAConnection::CommitRetaining() {
  ForDefaultTransaction([](TDATransaction* T) { T->CommitRetaining(); });
}

void TCustomDAConnection::RollbackRetaining() {
  ForDefaultTransaction([](TDATransaction* T) { T->RollbackRetaining(); });
}

void TCustomDAConnection::Savepoint(const String& Name) {
  ForDefaultTransaction([&](TDATransaction* T) { T->Savepoint(Name); });
}

void TCustomDAConnection::RollbackToSavepoint(const String& Name) {
  ForDefaultTransaction([&](TDATransaction* T) { T->RollbackToSavepoint(Name); });
}

void TCustomDAConnection::ReleaseSavepoint(const String& Name) {
  ForDefaultTransaction([&](TDATransaction* T) { T->ReleaseSavepoint(Name); });
}

} // namespace renovo
