// access/DBAccessUtils.h - the one gate through which the library's other
// units reach the protected parts of the components: each function forwards
// to one member of one component class and adds nothing; and the library's
// data source component.
#pragma once

#include "access/DAConnection.h"
#include "access/DADataSet.h"
#include "access/DAMacros.h"
#include "access/DAMetaData.h"
#include "access/DAParams.h"
#include "access/DASQL.h"
#include "access/DAUpdateSQL.h"
#include "rtl/DataLinks.h"

namespace renovo {

class TCRDataSource;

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

  // The parameter.
  static bool IsSharedObjectDataType(TDAParam* Obj, TFieldType DataType) {
    return Obj->IsSharedObjectDataType(DataType);
  }
  static bool IsBlobDataType(TDAParam* Obj, TFieldType DataType) {
    return Obj->IsBlobDataType(DataType);
  }
  static bool GetNational(TDAParam* Obj) { return Obj->National(); }
  static TCRCursor* GetAsCursor(TDAParam* Obj) { return Obj->AsCursor(); }

  // The data set component.
  static void CheckConnection(TCustomDADataSet* Obj) { Obj->CheckConnection(); }
  static TCustomDAConnection* UsedConnection(TCustomDADataSet* Obj) {
    return Obj->UsedConnection();
  }
  static bool GetAutoCommit(TCustomDADataSet* Obj) { return Obj->AutoCommit(); }
  static bool GetDesignCreate(TCustomDADataSet* Obj) { return Obj->FDesignCreate; }
  static void SetDesignCreate(TCustomDADataSet* Obj, bool Value) { Obj->FDesignCreate = Value; }
  // The update engine's current update statement; nullptr without one.
  static TComponent* GetUpdateQuery(TCustomDADataSet* Obj);
  // nullptr without a lower record set.
  static TCRTablesInfo* GetTablesInfo(TCustomDADataSet* Obj) {
    TCRRecordSet* RS = Obj->GetIRecordSet();
    return RS ? RS->TablesInfo() : nullptr;
  }
  static TSQLInfo* GetSQLInfo(TCustomDADataSet* Obj) { return Obj->GetSQLInfo(); }
  static const String& GetUpdatingTable(TCustomDADataSet* Obj) { return Obj->UpdatingTable(); }
  static void SetUpdatingTable(TCustomDADataSet* Obj, const String& Value) {
    Obj->SetUpdatingTable(Value);
  }
  static TDATransaction* UsedTransaction(TCustomDADataSet* Obj) { return Obj->UsedTransaction(); }
  static TDATransaction* GetTransaction(TCustomDADataSet* Obj) { return Obj->GetTransaction(); }
  static void SetTransaction(TCustomDADataSet* Obj, TDATransaction* Value) {
    Obj->SetTransaction(Value);
  }
  static TDATransaction* GetFTransaction(TCustomDADataSet* Obj) { return Obj->FTransaction; }
  static TDASQLGenerator* SQLGenerator(TCustomDADataSet* Obj) {
    return Obj->GetDataSetService()->SQLGenerator();
  }
  // Asserts that the lower record set exists.
  static void GetKeyAndDataFields(TCustomDADataSet* Obj, TKeyAndDataFields& KeyAndDataFields,
                                  bool ForceUseAllKeyFields) {
    RENOVO_ASSERT(Obj->GetIRecordSet());
    Obj->GetIRecordSet()->GetKeyAndDataFields(KeyAndDataFields, ForceUseAllKeyFields);
  }
  static String QuoteName(TCustomDADataSet* Obj, const String& AName) {
    return Obj->QuoteName(AName);
  }
  // Asserts that the data set and its service exist.
  static TCRFieldDesc* GetIdentityField(TCustomDADataSet* Obj) {
    RENOVO_ASSERT(Obj && Obj->GetDataSetService());
    return Obj->GetDataSetService()->GetIdentityField();
  }
  static TStatementTypes GetUpdateSQLStatementTypes(TCustomDADataSet* Obj) {
    return Obj->GetUpdateSQLStatementTypes();
  }
  // The text list of a statement type: nullptr when the update object holds
  // a statement component for it (the component runs it); else the update
  // object's list when there is an object, else the data set's own.
  static TStrings* GetUpdateSQLIndex(TCustomDADataSet* Obj, TStatementType StatementType);
  static void CreateProcCall(TCustomDADataSet* Obj, const String& Name, bool NeedDescribe,
                             bool IsQuery) {
    Obj->FCommand->CreateProcCall(Name, NeedDescribe, IsQuery);
  }
  static TCRRecordSet* GetIRecordSet(TCustomDADataSet* Obj) { return Obj->GetIRecordSet(); }
  static void CheckIRecordSet(TCustomDADataSet* Obj) { Obj->CheckIRecordSet(); }
  static TCRCommand* GetICommand(TCustomDADataSet* Obj) { return Obj->GetICommand(); }
  // Asserts that the service exists.
  static TDADataSetUpdater* GetUpdater(TCustomDADataSet* Obj) {
    RENOVO_ASSERT(Obj->GetDataSetService());
    return Obj->GetDataSetService()->DAUpdater();
  }
  static TDADataSetService* GetDataSetService(TCustomDADataSet* Obj) {
    return Obj->GetDataSetService();
  }
  static TFieldTypeMapClass GetFieldTypeMapClass(TCustomDADataSet* Obj) {
    return Obj->GetFieldTypeMapClass();
  }
  static TCRCursor* GetCursor(TCustomDADataSet* Obj) { return Obj->GetCursor(); }
  static void SetCursor(TCustomDADataSet* Obj, TCRCursor* Value) { Obj->SetCursor(Value); }
  static bool GetFetchAll(TCustomDADataSet* Obj) { return Obj->GetFetchAll(); }
  static void SetFetchAll(TCustomDADataSet* Obj, bool Value) { Obj->SetFetchAll(Value); }
  static void QuickOpen(TCustomDADataSet* Obj, TQuickOpenInfo& Info) {
    Obj->QuickOpen(Info, /*Refresh=*/false);
  }
  static void Restore(TCustomDADataSet* Obj, const TQuickOpenInfo& Info) {
    Obj->Restore(Info, /*RestoreActive=*/true);
  }
  static TLockMode GetLockMode(TCustomDADataSet* Obj) { return Obj->LockMode(); }
  static void SetLockMode(TCustomDADataSet* Obj, TLockMode Value) { Obj->SetLockMode(Value); }
  static int64_t GetLastInsertId(TCustomDADataSet* Obj) { return Obj->LastInsertId(); }
  static bool GetFullRefresh(TCustomDADataSet* Obj) { return Obj->Options()->FullRefresh(); }
  static TCustomDADataSet* FOwner(TDADataSetOptions* Obj) { return Obj->Owner(); }

  // The SQL statement component.
  static void CheckConnection(TCustomDASQL* Obj) { Obj->CheckConnection(); }
  static TCustomDAConnection* UsedConnection(TCustomDASQL* Obj) { return Obj->UsedConnection(); }
  static bool GetAutoCommit(TCustomDASQL* Obj) { return Obj->AutoCommit(); }
  static bool GetDesignCreate(TCustomDASQL* Obj) { return Obj->FDesignCreate; }
  static void SetDesignCreate(TCustomDASQL* Obj, bool Value) { Obj->FDesignCreate = Value; }
  static TDATransaction* UsedTransaction(TCustomDASQL* Obj) { return Obj->UsedTransaction(); }
  static TDATransaction* GetTransaction(TCustomDASQL* Obj) { return Obj->GetTransaction(); }
  static void SetTransaction(TCustomDASQL* Obj, TDATransaction* Value) {
    Obj->SetTransaction(Value);
  }
  static TDATransaction* GetFTransaction(TCustomDASQL* Obj) { return Obj->FTransaction; }
  static void Disconnect(TCustomDASQL* Obj) { Obj->Disconnect(/*NeedClose=*/true); }
  static void CreateProcCall(TCustomDASQL* Obj, const String& Name, bool NeedDescribe,
                             bool IsQuery) {
    Obj->CreateProcCall(Name, NeedDescribe, IsQuery);
  }
  static TCRCommand* GetICommand(TCustomDASQL* Obj) { return Obj->GetICommand(); }

  // A statement or a data set given as a component: asserts that it is one
  // (the message is its class name).
  static TCustomDAConnection* UsedConnection(TComponent* Obj);
  static void SetAutoCommit(TComponent* Obj, bool Value);
  static TDATransaction* UsedTransaction(TComponent* Obj);
  static bool GetLockDebug(TComponent* Obj);
  // No SQL monitor output for the component.
  static void SetLockDebug(TComponent* Obj, bool Value);
  static TStrings* GetSQL(TComponent* Obj);
  static void SetSQL(TComponent* Obj, const TStrings* Value);
  // The final SQL text.
  static String GetSQLText(TComponent* Obj);
  // The text with the macro and parameter scans held as given, both back
  // off afterwards (also on failure); a data set's internal statement takes
  // it.
  static void SetSQLText(TComponent* Obj, const String& SQLText, bool LockMacros,
                         bool LockScanParams);
  static TDAParams* GetParams(TComponent* Obj);
  static void Execute(TComponent* Obj);
  static int GetRowsAffected(TComponent* Obj);
  static int GetParamsProcessed(TComponent* Obj);
  static TCRCommand* GetICommand(TComponent* Obj);
  // Data sets only.
  static void Open(TComponent* Obj);
  // A data set, a statement or a connection.
  static void SetDesigning(TComponent* Obj, bool Value, bool SetChildren = true);

  // The update SQL component.
  static bool GetDesignCreate(TCustomDAUpdateSQL* Obj) { return Obj->FDesignCreate; }
  static void SetDesignCreate(TCustomDAUpdateSQL* Obj, bool Value) { Obj->FDesignCreate = Value; }
  static TClass GetDataSetClass(TCustomDAUpdateSQL* Obj) { return Obj->GetDataSetClass(); }
  static TClass GetSQLClass(TCustomDAUpdateSQL* Obj) { return Obj->GetSQLClass(); }

  // The metadata component.
  static TCustomDAConnection* UsedConnection(TDAMetaData* Obj) { return Obj->Connection(); }
  static bool GetDesignCreate(TDAMetaData* Obj) { return Obj->FDesignCreate; }
  static void SetDesignCreate(TDAMetaData* Obj, bool Value) { Obj->FDesignCreate = Value; }
  static TDATransaction* GetTransaction(TDAMetaData* Obj) { return Obj->GetTransaction(); }
  static void SetTransaction(TDAMetaData* Obj, TDATransaction* Value) {
    Obj->SetTransaction(Value);
  }
  static TDATransaction* GetFTransaction(TDAMetaData* Obj) { return Obj->FTransaction; }

  // The data source.
  static bool GetDesignCreate(TCRDataSource* Obj);
  static void SetDesignCreate(TCRDataSource* Obj, bool Value);

  // The macros.
  static TSQLParserClass GetParserClass(TMacros* Obj) { return Obj->ParserClass(); }

  // The login dialog.
  static void SaveServerListToRegistry(TCustomConnectDialog* Obj) {
    Obj->SaveServerListToRegistry();
  }
  static void SetConnection(TCustomConnectDialog* Obj, TCustomDAConnection* Value) {
    Obj->SetConnection(Value);
  }
  static void SetUseServerHistory(TCustomConnectDialog* Obj, bool Value) {
    Obj->SetUseServerHistory(Value);
  }
  static bool GetNeedConnect(TCustomConnectDialog* Obj) { return Obj->NeedConnect(); }
  static void SetNeedConnect(TCustomConnectDialog* Obj, bool Value) { Obj->SetNeedConnect(Value); }
};

// The library's data source: it remembers whether it was placed at design
// time (rather than loaded from a stream).
class TCRDataSource : public TDataSource {
  RENOVO_CLASS(TCRDataSource)
public:
  explicit TCRDataSource(TComponent* AOwner);
  ~TCRDataSource() override;

protected:
  friend class TDBAccessUtils;
  // Into another data source: DataSet, AutoEdit and Enabled; anything else
  // is the platform's assignment error.
  void AssignTo(TPersistent* Dest) const override;
  void Loaded() override;

private:
  bool FDesignCreate = false;
};

inline bool TDBAccessUtils::GetDesignCreate(TCRDataSource* Obj) {
  return Obj->FDesignCreate;
}
inline void TDBAccessUtils::SetDesignCreate(TCRDataSource* Obj, bool Value) {
  Obj->FDesignCreate = Value;
}

} // namespace renovo
