// access/DBAccessUtils.h - the one gate through which the library's other
// units reach the protected parts of the components: each function forwards
// to one member of one component class and adds nothing.
#pragma once

#include "access/DAConnection.h"

namespace renovo {

class TDBAccessUtils {
public:
  TDBAccessUtils() = delete;

  // The connection component.
  static TCRConnection* GetIConnection(TCustomDAConnection* Obj) { return Obj->GetIConnection(); }
  static void CreateIConnection(TCustomDAConnection* Obj) { Obj->CreateIConnection(); }
  static void InternalConnect(TCustomDAConnection* Obj) {
    RENOVO_ASSERT(Obj);
    Obj->InternalConnect();
  }
  static void InternalDisconnect(TCustomDAConnection* Obj) {
    RENOVO_ASSERT(Obj);
    Obj->InternalDisconnect();
  }
  static void DisconnectTransaction(TCustomDAConnection* Obj) { Obj->DisconnectTransaction(); }
  static void SuppressAutoCommit(TCustomDAConnection* Obj) { Obj->SuppressAutoCommit(); }
  static void RestoreAutoCommit(TCustomDAConnection* Obj) { Obj->RestoreAutoCommit(); }
  static TCRCommandClass GetICommandClass(TCustomDAConnection* Obj) {
    return Obj->GetICommandClass();
  }
  static TClass GetIRecordSetClass(TCustomDAConnection* Obj) { return Obj->GetIRecordSetClass(); }
  static TClass GetIMetaDataClass(TCustomDAConnection* Obj) { return Obj->GetIMetaDataClass(); }
  static bool InProcessDisconnecting(TCustomDAConnection* Obj) {
    return Obj->FInProcessDisconnecting;
  }
  static bool DetectInTransaction(TCustomDAConnection* Obj, bool CanActivate) {
    return Obj->DetectInTransaction(CanActivate);
  }
  static bool IsMultipleTransactionsSupported(TCustomDAConnection* Obj) {
    return Obj->IsMultipleTransactionsSupported();
  }
  static bool NeedTransactionForApply(TCustomDAConnection* Obj) {
    return Obj->NeedTransactionForApply();
  }
  // The index to give PopOperation (-1: nothing was pushed).
  static int PushOperation(TCustomDAConnection* Obj, TConnLostCause Operation,
                           bool AllowFailOver = true) {
    return Obj->PushOperation(Operation, AllowFailOver);
  }
  static void PopOperation(TCustomDAConnection* Obj, int Pushed) { Obj->PopOperation(Pushed); }
  static void RestoreAfterFailOver(TCustomDAConnection* Obj) { Obj->RestoreAfterFailOver(); }
  static bool IsFailOverAllowed(TCustomDAConnection* Obj) { return Obj->IsFailOverAllowed(); }
  static TDATransaction* UsedTransaction(TCustomDAConnection* Obj) {
    return Obj->UsedTransaction();
  }
  static TDATransaction* GetDefaultTransaction(TCustomDAConnection* Obj) {
    return Obj->GetDefaultTransaction();
  }
  static void SetDefaultTransaction(TCustomDAConnection* Obj, TDATransaction* Value) {
    Obj->SetDefaultTransaction(Value);
  }
  static TDATransaction* GetFDefaultTransaction(TCustomDAConnection* Obj) {
    return Obj->FDefaultTransaction;
  }
  // The internal default transaction when the connection made one.
  static TDATransaction* GetFInternalDefTransaction(TCustomDAConnection* Obj) {
    return Obj->FInternalDefTransaction;
  }
  static bool GetAutoCommit(TCustomDAConnection* Obj) { return Obj->AutoCommit(); }
  static void SetLockLoginPrompt(TCustomDAConnection* Obj, bool Value) {
    Obj->SetLockLoginPrompt(Value);
  }
  static TSQLMonitorClass SQLMonitorClass(TCustomDAConnection* Obj) {
    return Obj->SQLMonitorClass();
  }
  static TClass ConnectDialogClass(TCustomDAConnection* Obj) { return Obj->ConnectDialogClass(); }
  static void RegisterClient(TCustomDAConnection* Obj, TObject* Client,
                             TConnectChangeEvent Event = nullptr) {
    Obj->RegisterClient(Client, std::move(Event));
  }
  static void UnRegisterClient(TCustomDAConnection* Obj, TObject* Client) {
    Obj->UnRegisterClient(Client);
  }
  static TFieldTypeMapClass GetFieldTypeMapClass(TCustomDAConnection* Obj) {
    return Obj->GetFieldTypeMapClass();
  }
  static bool GetStreamedConnected(TCustomDAConnection* Obj) {
    return Obj->StreamedConnectedFlag();
  }
  static void Loaded(TCustomDAConnection* Obj) { Obj->Loaded(); }
  static TCustomDAConnection* FOwner(TDAConnectionOptions* Obj) { return Obj->Owner(); }

  // The transaction component.
  static TCRTransaction* GetITransaction(TDATransaction* Obj) { return Obj->GetITransaction(); }
  static int GetConnectionCount(TDATransaction* Obj) { return Obj->ConnectionsCount(); }
  static TCustomDAConnection* GetConnection(TDATransaction* Obj, int Index) {
    return Index < Obj->ConnectionsCount() ? Obj->Connections(Index) : nullptr;
  }
  static void Savepoint(TDATransaction* Obj, const String& Name) { Obj->Savepoint(Name); }
  static void RollbackToSavepoint(TDATransaction* Obj, const String& Name) {
    Obj->RollbackToSavepoint(Name);
  }
  static void ReleaseSavepoint(TDATransaction* Obj, const String& Name) {
    Obj->ReleaseSavepoint(Name);
  }
  static void CommitRetaining(TDATransaction* Obj) { Obj->CommitRetaining(); }
  static void RollbackRetaining(TDATransaction* Obj) { Obj->RollbackRetaining(); }
  static void GainTransaction(TDATransaction* Obj) { Obj->GainTransaction(); }
  static void ReleaseTransaction(TDATransaction* Obj) { Obj->ReleaseTransaction(); }
  static void AutoCommitTransaction(TDATransaction* Obj, bool NeedCommit) {
    Obj->AutoCommitTransaction(NeedCommit);
  }
  // 0 when the lower transaction is missing or not in a transaction.
  static int64_t GetMultiTransactionID(TDATransaction* Obj) {
    TCRTransaction* T = Obj->GetITransaction();
    return T && T->GetInTransaction() ? T->GetMultiTransactionID() : 0;
  }
  static bool GetDesignCreate(TDATransaction* Obj) { return Obj->FDesignCreate; }
  // A lock statement that returned no rows is not work to commit.
  static void DecUnCommitedStatementCount(TDATransaction* Obj) {
    if (Obj->FUnCommitedStatementCount > 0)
      --Obj->FUnCommitedStatementCount;
  }

  static void SetDesignCreate(TDATransaction* Obj, bool Value) { Obj->FDesignCreate = Value; }
};

} // namespace renovo
