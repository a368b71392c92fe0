// access/DAConnectionTransaction.cpp - the transaction component and the
// distributed lower transaction.
#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "core/MemData.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_COMPONENT_IMPL(TDATransaction, TComponent)
RENOVO_CLASS_IMPL_CREATABLE(TMTSTransaction, TCRTransaction)

TDATransaction::TDATransaction(TComponent* AOwner)
    : TComponent(AOwner), FConnections(std::make_unique<TDAConnections>()) {
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TDATransaction::~TDATransaction() {
  // Without the teardown only an owned lower transaction is released.
  if (FITransaction && !FShareTransaction)
    delete FITransaction;
}

void TDATransaction::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { CloseTransaction(true); });
  for (int I = 0; I < FConnections->Count(); ++I)
    for (TDAConnectionClient* Client : FConnections->GetItems(I)->DAClients())
      if (Client->Transaction() == this)
        Errors.Run([Client] { Client->SetTransaction(nullptr); });
  while (FConnections->Count() > 0) {
    TCustomDAConnection* C = FConnections->GetItems(FConnections->Count() - 1);
    Errors.Run([&] { RemoveConnection(C); });
    if (FConnections->Count() > 0 && FConnections->GetItems(FConnections->Count() - 1) == C)
      FConnections->Delete(FConnections->Count() - 1);
  }
  Errors.Run([this] { SetITransaction(nullptr); });
  if (!FShareTransaction)
    Errors.Run([this] { MonitorObjectDestroyed(SQLMonitorClass(), this); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TDATransaction::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && FDefaultConnection && AComponent == FDefaultConnection)
    SetDefaultConnection(nullptr);
}

// ---------------------------------------------------------------------------
// Settings and binding

void TDATransaction::SetDefaultConnection(TCustomDAConnection* Value) {
  if (Value == FDefaultConnection)
    return;
  if (TCustomDAConnection* Old = FDefaultConnection) {
    RemoveFreeNotification(Old);
    RemoveConnection(Old);
  }
  FDefaultConnection = Value;
  if (Value) {
    AddConnection(Value);
    FreeNotification(Value);
  }
}

void TDATransaction::SetTransactionType(TTransactionType Value) {
  CheckInactive();
  if (Value == FTransactionType)
    return;
  if (!FShareTransaction)
    SetITransaction(nullptr);
  FTransactionType = Value;
}

void TDATransaction::SetIsolationLevel(TCRIsolationLevel Value) {
  CheckInactive();
  FIsolationLevel = Value;
  if (FITransaction)
    FITransaction->SetProp(prIsolationLevel, Variant(int(Value)));
}

void TDATransaction::SetReadOnly(bool Value) {
  CheckInactive();
  FReadOnly = Value;
  if (FITransaction)
    FITransaction->SetProp(prTransactionReadOnly, Variant(Value));
}

bool TDATransaction::IsDefaultConnectionStored() const {
  return FDefaultConnection && FDefaultConnection->FInternalDefTransaction != this;
}

TClass TDATransaction::GetITransactionClass() {
  if (FTransactionType == ttMTS)
    return TMTSTransaction::StaticClass();
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRTransaction::StaticClass();
}

TSQLMonitorClass TDATransaction::SQLMonitorClass() {
  // A connection's internal default transaction reports to the
  // connection's monitor; a provider's transaction names its own.
  if (TCustomDAConnection* C = UsedConnection())
    return C->SQLMonitorClass();
  return &CustomDASQLMonitor;
}

bool TDATransaction::IsMonitoring() {
  return renovo::IsMonitoring(SQLMonitorClass(), false);
}

TCustomDAConnection* TDATransaction::UsedConnection() {
  if (FDefaultConnection)
    return FDefaultConnection;
  return FConnections->Count() > 0 ? FConnections->GetItems(0) : nullptr;
}

void TDATransaction::SetITransaction(TCRTransaction* Value) {
  if (TCRTransaction* Old = FITransaction) {
    FITransaction = nullptr;
    if (FShareTransaction) {
      if (Old->Component() == this) {
        Old->SetComponent(nullptr);
        Old->SetOnError(nullptr);
      }
    } else {
      Old->Free();
    }
  }
  FITransaction = Value;
  if (!Value)
    return;
  Value->SetProp(prIsolationLevel, Variant(int(FIsolationLevel)));
  Value->SetProp(prTransactionReadOnly, Variant(FReadOnly));
  Value->SetOnError([this](const Exception& E, bool& Fail) { DoError(E, Fail); });
  Value->SetComponent(this);
}

void TDATransaction::SetShareTransaction(bool Value) {
  if (Value == FShareTransaction)
    return;
  SetITransaction(nullptr);
  FShareTransaction = Value;
}

void TDATransaction::CheckITransaction() {
  if (FShareTransaction) {
    TCustomDAConnection* C = FDefaultConnection;
    RENOVO_ASSERT(C && C->GetIConnection());
    TCRTransaction* Own = C->GetIConnection()->GetInternalTransaction();
    if (FITransaction != Own)
      SetITransaction(Own);
    return;
  }
  TClass Class = GetITransactionClass();
  if (FITransaction && FITransaction->ClassType() == Class)
    return;
  SetITransaction(nullptr);
  auto Made = TObjectPtr<TCRTransaction>(static_cast<TCRTransaction*>(Class->Create()));
  SetITransaction(Made.release());
}

void TDATransaction::ReleaseIConnection(TCRConnection* Conn) {
  if (!FITransaction || !Conn)
    return;
  if (FShareTransaction) {
    if (FITransaction->Connections()->IndexOf(Conn) >= 0)
      SetITransaction(nullptr);
    return;
  }
  FITransaction->RemoveConnection(Conn);
}

void TDATransaction::ReleaseITransaction() {
  if (FShareTransaction)
    SetITransaction(nullptr);
}

void TDATransaction::AddConnection(TCustomDAConnection* Connection) {
  if (FConnections->IndexOf(Connection) < 0) {
    if (DetectInTransaction(false)) {
      if (FTransactionType == ttMTS) {
        Connection->CreateIConnection();
        FITransaction->AddConnection(Connection->GetIConnection());
      } else {
        CloseTransaction(false);
      }
    }
    FConnections->Add(Connection);
  }
  Connection->AddTransaction(this);
}

void TDATransaction::RemoveConnection(TCustomDAConnection* Connection) {
  if (FConnections->IndexOf(Connection) < 0)
    return;
  if (FTransactionType != ttMTS && DetectInTransaction(false))
    CloseTransaction(false);
  if (FDefaultConnection == Connection) {
    RemoveFreeNotification(Connection);
    FDefaultConnection = nullptr;
  }
  FConnections->Remove(Connection);
  if (FShareTransaction)
    ReleaseIConnection(Connection->GetIConnection());
  else if (FITransaction && Connection->GetIConnection())
    FITransaction->RemoveConnection(Connection->GetIConnection());
  Connection->RemoveTransaction(this);
}

// ---------------------------------------------------------------------------
// State

bool TDATransaction::DetectInTransaction(bool CanActivate) {
  return FITransaction && FITransaction->DetectInTransaction(CanActivate);
}

void TDATransaction::CheckActive() {
  if (!DetectInTransaction(false))
    throw EDatabaseError(LoadResString(SNotInTransaction));
}

void TDATransaction::CheckInactive() {
  if (DetectInTransaction(false))
    throw EDatabaseError(LoadResString(SInTransaction));
}

std::vector<TDAConnectionClient*> TDATransaction::ClientsUsingThis(bool SupportingMultipleOnly) {
  std::vector<TDAConnectionClient*> Result;
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (SupportingMultipleOnly && !C->IsMultipleTransactionsSupported())
      continue;
    for (TDAConnectionClient* Client : C->DAClients())
      if (Client->UsedTransaction() == this &&
          std::find(Result.begin(), Result.end(), Client) == Result.end())
        Result.push_back(Client);
  }
  return Result;
}

void TDATransaction::PrepareTransaction(bool CheckOnly) {
  const int Count = FConnections->Count();
  for (int I = 0; I < Count; ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (!C->GetConnected() && (CheckOnly || !C->Options()->DisconnectedMode()))
      throw EDatabaseError(LoadResString(SConnectionInTransactionNotActive));
  }
  if (!CheckOnly) {
    int Reached = 0;
    // A connect that fails gives back the counted connects taken so far
    // (the failing connection's own when it is connected all the same).
    auto GiveBack = ScopeExit([&] {
      for (int J = 0; J <= Reached && J < Count; ++J) {
        TCustomDAConnection* C = FConnections->GetItems(J);
        if (C->Options()->DisconnectedMode() && C->GetConnected()) {
          try {
            C->InternalDisconnect();
          } catch (...) {
            // The connect's error is the one reported.
          }
        }
      }
    });
    for (; Reached < Count; ++Reached) {
      TCustomDAConnection* C = FConnections->GetItems(Reached);
      if (C->Options()->DisconnectedMode())
        C->InternalConnect();
    }
    GiveBack.Release();
  }
  CheckITransaction();
  bool AllDisconnectedMode = Count > 0;
  for (int I = 0; I < Count; ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    FITransaction->AddConnection(C->GetIConnection());
    AllDisconnectedMode = AllDisconnectedMode && C->Options()->DisconnectedMode();
  }
  FDisconnectedMode = AllDisconnectedMode;
  FPrepared = !CheckOnly;
}

void TDATransaction::UnPrepareTransaction() {
  if (!FPrepared)
    return;
  FPrepared = false;
  FTrStartCount = 0;
  FExplicitlyStarted = false;
  FUnCommitedStatementCount = 0;
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (!C->IsMultipleTransactionsSupported())
      C->RestoreAutoCommit();
  }
  // Only the connections that preparing held (those in disconnected mode)
  // are given back; the others hold no count of this transaction's.
  TFirstError Errors;
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (C->Options()->DisconnectedMode())
      Errors.Run([C] { C->InternalDisconnect(); });
  }
  Errors.Raise();
}

// ---------------------------------------------------------------------------
// Start, commit, rollback

void TDATransaction::StartTransaction() {
  CheckInactive();
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (!C->IsMultipleTransactionsSupported() && C->DetectInTransaction(false))
      throw EDatabaseError(LoadResString(SMultipleTransactionsNotSupported));
  }
  PrepareTransaction(false);
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  const bool Monitoring = IsMonitoring();
  uint32_t MessageID = 0;
  {
    // A failed start holds nothing: the counted connects go back.
    auto GiveBack = ScopeFinally([this] {
      if (!DetectInTransaction(false))
        UnPrepareTransaction();
    });
    if (Monitoring)
      MonitorPair(Monitor, &TSQLMonitorHooks::TRStart, this, MessageID, true);
    TCustomDAConnection* Single = FConnections->Count() == 1 ? FConnections->GetItems(0) : nullptr;
    const int Pushed =
        Single ? Single->PushOperation(clTransStart, Single->IsFailOverAllowed()) : -1;
    NotifyWaitStart();
    auto Done = ScopeExit([&] {
      NotifyWaitStop();
      if (Single)
        Single->PopOperation(Pushed);
    });
    for (;;) {
      try {
        FITransaction->StartTransaction();
        break;
      } catch (const EFailOver& E) {
        TCustomDAConnection* C = UsedConnection();
        if (E.ConnLostCause() != clTransStart || !C)
          throw;
        C->RestoreAfterFailOver();
        PrepareTransaction(false);
      }
    }
  }
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCustomDAConnection* C = FConnections->GetItems(I);
    if (!C->IsMultipleTransactionsSupported())
      C->SuppressAutoCommit();
  }
  FTrStartCount = 1;
  FExplicitlyStarted = true;
  if (Monitoring)
    MonitorPair(Monitor, &TSQLMonitorHooks::TRStart, this, MessageID, false);
  if (FOnStart)
    FOnStart(this);
}

void TDATransaction::EndTransaction(bool IsCommit) {
  if (!FPrepared)
    PrepareTransaction(false);
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  const bool Monitoring = IsMonitoring();
  const auto Proc = IsCommit ? &TSQLMonitorHooks::TRCommit : &TSQLMonitorHooks::TRRollback;
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorPair(Monitor, Proc, this, MessageID, true);
  NotifyWaitStart();
  {
    auto Done = ScopeFinally([this] {
      auto Stop = ScopeExit([] { NotifyWaitStop(); });
      if (!FITransaction || !FITransaction->GetInTransaction())
        UnPrepareTransaction();
    });
    // Cursors of components that run in this transaction on a connection
    // with several transactions do not outlive it.
    for (TDAConnectionClient* Client : ClientsUsingThis(true))
      Client->ConnectChange(false);
    if (IsCommit)
      FITransaction->Commit();
    else
      FITransaction->Rollback();
    if (Monitoring)
      MonitorPair(Monitor, Proc, this, MessageID, false);
  }
  const TNotifyEvent& Event = IsCommit ? FOnCommit : FOnRollback;
  if (Event)
    Event(this);
}

void TDATransaction::Commit() {
  EndTransaction(true);
}

void TDATransaction::Rollback() {
  EndTransaction(false);
}

void TDATransaction::EndRetaining(bool IsCommit) {
  CheckActive();
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  const bool Monitoring = IsMonitoring();
  const auto Proc =
      IsCommit ? &TSQLMonitorHooks::TRCommitRetaining : &TSQLMonitorHooks::TRRollbackRetaining;
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorPair(Monitor, Proc, this, MessageID, true);
  if (IsCommit)
    FITransaction->CommitRetaining();
  else
    FITransaction->RollbackRetaining();
  FUnCommitedStatementCount = 0;
  if (Monitoring)
    MonitorPair(Monitor, Proc, this, MessageID, false);
  const TNotifyEvent& Event = IsCommit ? FOnCommitRetaining : FOnRollbackRetaining;
  if (Event)
    Event(this);
}

void TDATransaction::CommitRetaining() {
  EndRetaining(true);
}

void TDATransaction::RollbackRetaining() {
  EndRetaining(false);
}

namespace {

// A savepoint operation with its monitor pair.
template <typename F>
void RunSavepoint(TSQLMonitorClass Monitor, bool Monitoring,
                  TMonitorSavepointProc TSQLMonitorHooks::*Proc, TObject* Obj, const String& Name,
                  F Operation) {
  uint32_t MessageID = 0;
  if (Monitoring)
    MonitorSavepoint(Monitor, Proc, Obj, Name, MessageID, true);
  Operation();
  if (Monitoring)
    MonitorSavepoint(Monitor, Proc, Obj, Name, MessageID, false);
}

} // namespace

void TDATransaction::Savepoint(const String& Name) {
  if (!FPrepared)
    PrepareTransaction(true);
  RunSavepoint(SQLMonitorClass(), IsMonitoring(), &TSQLMonitorHooks::TRSavepoint, this, Name,
               [&] { FITransaction->Savepoint(Name); });
}

void TDATransaction::ReleaseSavepoint(const String& Name) {
  if (!FPrepared)
    PrepareTransaction(true);
  RunSavepoint(SQLMonitorClass(), IsMonitoring(), &TSQLMonitorHooks::TRReleaseSavepoint, this, Name,
               [&] { FITransaction->ReleaseSavepoint(Name); });
}

void TDATransaction::RollbackToSavepoint(const String& Name) {
  if (!FPrepared)
    PrepareTransaction(true);
  RunSavepoint(SQLMonitorClass(), IsMonitoring(), &TSQLMonitorHooks::TRRollbackToSavepoint, this,
               Name, [&] { FITransaction->RollbackToSavepoint(Name); });
}

// ---------------------------------------------------------------------------
// Use by components

void TDATransaction::GainTransaction() {
  const int Count = ++FTrStartCount;
  if (Count == 1 && !DetectInTransaction(false)) {
    auto Undo = ScopeExit([this] { FTrStartCount = 0; }); // a failed start holds nothing
    StartTransaction();
    Undo.Release();
    FExplicitlyStarted = false;
  }
  FTrStartCount = Count;
}

void TDATransaction::AutoCommitTransaction(bool NeedCommit) {
  if (NeedCommit && (!FExplicitlyStarted || CanAutoCommitExplicit())) {
    if (FTrStartCount == 1)
      Commit();
    else if (FTrStartCount > 1)
      CommitRetaining();
    return;
  }
  ++FUnCommitedStatementCount;
}

void TDATransaction::ReleaseTransaction() {
  if (FTrStartCount == 1) {
    if (!FDisconnectedMode)
      return;
    if (FUnCommitedStatementCount == 0)
      CloseTransaction(false);
    else
      FTrStartCount = 0;
  } else if (FTrStartCount > 1) {
    --FTrStartCount;
  }
}

void TDATransaction::CloseTransaction(bool Force) {
  // Asking whether the transaction is open talks to the server too: its
  // failure is handled as the commit's or rollback's would be, so that a
  // lost connection still closes.
  try {
    if (!DetectInTransaction(false))
      return;
    if (FDefaultCloseAction == taCommit)
      Commit();
    else
      Rollback();
  } catch (const EDAError& E) {
    if (ComponentState().Contains(csDestroying) && E.IsFatalError())
      return;
    if (!Force)
      throw;
    if (FITransaction)
      FITransaction->Reset();
    try {
      UnPrepareTransaction();
    } catch (...) {
      // Closing by force reports nothing.
    }
  } catch (...) {
    if (!Force)
      throw;
  }
}

void TDATransaction::DoError(const Exception& E, bool& Fail) {
  const auto* DAError = dynamic_cast<const EDAError*>(&E);
  if (!DAError)
    return;
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  if (renovo::IsMonitoring(Monitor, false))
    MonitorError(Monitor, *DAError);
  if (FOnError)
    FOnError(this, *DAError, Fail);
  if (FInProcessError || !DAError->IsFatalError())
    return;
  FInProcessError = true;
  auto Done = ScopeExit([this] { FInProcessError = false; });
  try {
    CloseTransaction(true);
  } catch (...) {
    // The error being handled is what the caller sees.
  }
}

// ---------------------------------------------------------------------------
// Failover

bool TDATransaction::ConnectionsValid() {
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCRConnection* Lower = FConnections->GetItems(I)->GetIConnection();
    if (Lower && !Lower->IsValid())
      return false;
  }
  return true;
}

void TDATransaction::SaveFailOverState() {
  // Called for a lost connection: the server cannot be asked whether the
  // transaction is open, what the transaction knows decides.
  if (FITransaction && FITransaction->GetInTransaction()) {
    FFailOverSatus = FITransaction->CanRestoreAfterFailover() ? FTrStartCount : 0;
    for (TDAConnectionClient* Client : ClientsUsingThis(false)) {
      try {
        Client->DisconnectForFailOver();
      } catch (...) {
        // The server is gone; what the client held is dropped either way.
      }
    }
    // Over a link known lost the end would only fail, and its error would
    // come through the connection's error handling a second time, which
    // may drop the lower transaction under this call.
    try {
      if (!ConnectionsValid())
        FITransaction->Reset();
      else if (FDefaultCloseAction == taCommit)
        FITransaction->Commit();
      else
        FITransaction->Rollback();
    } catch (...) {
      if (FITransaction)
        FITransaction->Reset();
    }
  } else {
    FFailOverSatus = 0;
  }
  FTrStartCount = 0;
  FExplicitlyStarted = false;
  FUnCommitedStatementCount = 0;
  UnPrepareTransaction();
}

void TDATransaction::RestoreFailOverState() {
  if (FFailOverSatus <= 0)
    return;
  const int Saved = std::exchange(FFailOverSatus, 0);
  if (!DetectInTransaction(false)) {
    PrepareTransaction(false);
    FITransaction->StartTransaction();
  }
  FTrStartCount = Saved;
}

// ---------------------------------------------------------------------------
// Distributed transactions

int32_t MTSIsolationLevel(TCRIsolationLevel Level) {
  switch (Level) {
  case ilReadCommitted:
    return 4096;
  case ilReadUnCommitted:
    return 256;
  case ilRepeatableRead:
    return 65536;
  case ilIsolated:
    return 1048576;
  default:
    throw EDatabaseError(LoadResString(SMTSIsolationNotSupported));
  }
}

static void CheckMTS(int32_t Result) {
  if (Result < 0)
    throw EDatabaseError(FormatRes(SMTSCallFailed, {IntToHex(uint32_t(Result), 8)}));
}

TMTSTransaction::TMTSTransaction() = default;

TMTSTransaction::~TMTSTransaction() {
  if (FMTSTrans)
    FMTSTrans->Release();
  if (FMTSGC)
    FMTSGC->Release();
}

bool TMTSTransaction::AddConnection(TCRConnection* Connection) {
  const bool Changed = TCRTransaction::AddConnection(Connection);
  if (Changed && FActive)
    EnlistConnection(Connection);
  return Changed;
}

bool TMTSTransaction::RemoveConnection(TCRConnection* Connection) {
  const bool Changed = TCRTransaction::RemoveConnection(Connection);
  if (Changed && FActive)
    UnEnlistConnection(Connection);
  return Changed;
}

void TMTSTransaction::StartTransaction() {
  CheckInactive();
  for (int I = 0; I < FConnections->Count(); ++I)
    if (!FConnections->GetItems(I)->GetConnected())
      throw EDatabaseError(LoadResString(SConnectionInTransactionNotActive));
  StartMTSTransaction();
  FActive = true;
  auto Undo = ScopeFinally([this] { Rollback(); });
  for (int I = 0; I < FConnections->Count(); ++I)
    EnlistConnection(FConnections->GetItems(I));
  Undo.Release();
}

void TMTSTransaction::StartMTSTransaction() {
  LoadDtcLibrary();
  if (!FMTSGC) {
    void* Dispenser = nullptr;
    CheckMTS(DtcGetTransactionManagerExProc(nullptr, nullptr, &IID_ICRTransactionDispenserSC, 0,
                                            nullptr, &Dispenser));
    FMTSGC = static_cast<ICRTransactionDispenserSC*>(Dispenser);
  }
  const int32_t Level = MTSIsolationLevel(FIsolationLevel);
  ICRTransactionSC* Transaction = nullptr;
  CheckMTS(FMTSGC->BeginTransaction(nullptr, Level, 0, nullptr, &Transaction));
  FMTSTrans = Transaction;
}

void TMTSTransaction::CompleteMTSTransaction(bool Commit) {
  RENOVO_ASSERT(FMTSTrans);
  FActive = false;
  ICRTransactionSC* Transaction = std::exchange(FMTSTrans, nullptr);
  int32_t Result = 0;
  {
    auto Done = ScopeFinally([&] {
      Transaction->Release();
      TFirstError Errors;
      for (int I = 0; I < FConnections->Count(); ++I)
        Errors.Run([&] { UnEnlistConnection(FConnections->GetItems(I)); });
      Errors.Raise();
    });
    Result = Commit ? Transaction->Commit(0, 0, 0) : Transaction->Abort(nullptr, 0, 0);
  }
  CheckMTS(Result);
}

void TMTSTransaction::Commit() {
  CheckActive();
  CompleteMTSTransaction(true);
}

void TMTSTransaction::Rollback() {
  CheckActive();
  CompleteMTSTransaction(false);
}

void TMTSTransaction::EnlistConnection(TCRConnection* Connection) {
  Connection->Enlist(this);
}

void TMTSTransaction::UnEnlistConnection(TCRConnection* Connection) {
  Connection->UnEnlist(this);
}

void TMTSTransaction::Savepoint(const String& Name) {
  for (int I = 0; I < FConnections->Count(); ++I)
    FConnections->GetItems(I)->GetInternalTransaction()->Savepoint(Name);
}

void TMTSTransaction::ReleaseSavepoint(const String& Name) {
  for (int I = 0; I < FConnections->Count(); ++I)
    FConnections->GetItems(I)->GetInternalTransaction()->ReleaseSavepoint(Name);
}

void TMTSTransaction::RollbackToSavepoint(const String& Name) {
  for (int I = 0; I < FConnections->Count(); ++I)
    FConnections->GetItems(I)->GetInternalTransaction()->RollbackToSavepoint(Name);
}

} // namespace renovo
