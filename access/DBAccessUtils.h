// access/DBAccessUtils.h - the one gate through which the library's other
// units reach the protected parts of the components: each function forwards
// to one member of one component class and adds nothing; and the library's
// data source component.
#pragma once

#include "access/DAConnection.h"
#include "rtl/DataLinks.h"

namespace renovo {

class TCRDataSource;
class TCustomDADataSet;
class TCustomDASQL;
class TCustomDAUpdateSQL;
class TDADataSetOptions;
class TDADataSetService;
class TDADataSetUpdater;
class TDAMetaData;
class TDAParam;
class TDAParams;
class TDASQLGenerator;
class TMacros;
struct TQuickOpenInfo;
enum TLockMode : uint8_t;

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

  // The parameter.
  static bool IsSharedObjectDataType(TDAParam* Obj, TFieldType DataType);
  static bool IsBlobDataType(TDAParam* Obj, TFieldType DataType);
  static bool GetNational(TDAParam* Obj);
  static TCRCursor* GetAsCursor(TDAParam* Obj);

  // The data set component.
  static void CheckConnection(TCustomDADataSet* Obj);
  static TCustomDAConnection* UsedConnection(TCustomDADataSet* Obj);
  static bool GetAutoCommit(TCustomDADataSet* Obj);
  static bool GetDesignCreate(TCustomDADataSet* Obj);
  static void SetDesignCreate(TCustomDADataSet* Obj, bool Value);
  // The update engine's current update statement; nullptr without one.
  static TComponent* GetUpdateQuery(TCustomDADataSet* Obj);
  // nullptr without a lower record set.
  static TCRTablesInfo* GetTablesInfo(TCustomDADataSet* Obj);
  static TSQLInfo* GetSQLInfo(TCustomDADataSet* Obj);
  static const String& GetUpdatingTable(TCustomDADataSet* Obj);
  static void SetUpdatingTable(TCustomDADataSet* Obj, const String& Value);
  static TDATransaction* UsedTransaction(TCustomDADataSet* Obj);
  static TDATransaction* GetTransaction(TCustomDADataSet* Obj);
  static void SetTransaction(TCustomDADataSet* Obj, TDATransaction* Value);
  static TDATransaction* GetFTransaction(TCustomDADataSet* Obj);
  static TDASQLGenerator* SQLGenerator(TCustomDADataSet* Obj);
  // Asserts that the lower record set exists.
  static void GetKeyAndDataFields(TCustomDADataSet* Obj, TKeyAndDataFields& KeyAndDataFields,
                                  bool ForceUseAllKeyFields);
  static String QuoteName(TCustomDADataSet* Obj, const String& AName);
  // Asserts that the data set and its service exist.
  static TCRFieldDesc* GetIdentityField(TCustomDADataSet* Obj);
  static TStatementTypes GetUpdateSQLStatementTypes(TCustomDADataSet* Obj);
  // The text list of a statement type: nullptr when the update object holds
  // a statement component for it (the component runs it); else the update
  // object's list when there is an object, else the data set's own.
  static TStrings* GetUpdateSQLIndex(TCustomDADataSet* Obj, TStatementType StatementType);
  static void CreateProcCall(TCustomDADataSet* Obj, const String& Name, bool NeedDescribe,
                             bool IsQuery);
  static TCRRecordSet* GetIRecordSet(TCustomDADataSet* Obj);
  static void CheckIRecordSet(TCustomDADataSet* Obj);
  static TCRCommand* GetICommand(TCustomDADataSet* Obj);
  // Asserts that the service exists.
  static TDADataSetUpdater* GetUpdater(TCustomDADataSet* Obj);
  static TDADataSetService* GetDataSetService(TCustomDADataSet* Obj);
  static TFieldTypeMapClass GetFieldTypeMapClass(TCustomDADataSet* Obj);
  static TCRCursor* GetCursor(TCustomDADataSet* Obj);
  static void SetCursor(TCustomDADataSet* Obj, TCRCursor* Value);
  static bool GetFetchAll(TCustomDADataSet* Obj);
  static void SetFetchAll(TCustomDADataSet* Obj, bool Value);
  static void QuickOpen(TCustomDADataSet* Obj, TQuickOpenInfo& Info);
  static void Restore(TCustomDADataSet* Obj, const TQuickOpenInfo& Info);
  static TLockMode GetLockMode(TCustomDADataSet* Obj);
  static void SetLockMode(TCustomDADataSet* Obj, TLockMode Value);
  static int64_t GetLastInsertId(TCustomDADataSet* Obj);
  static bool GetFullRefresh(TCustomDADataSet* Obj);
  static TCustomDADataSet* FOwner(TDADataSetOptions* Obj);

  // The SQL statement component.
  static void CheckConnection(TCustomDASQL* Obj);
  static TCustomDAConnection* UsedConnection(TCustomDASQL* Obj);
  static bool GetAutoCommit(TCustomDASQL* Obj);
  static bool GetDesignCreate(TCustomDASQL* Obj);
  static void SetDesignCreate(TCustomDASQL* Obj, bool Value);
  static TDATransaction* UsedTransaction(TCustomDASQL* Obj);
  static TDATransaction* GetTransaction(TCustomDASQL* Obj);
  static void SetTransaction(TCustomDASQL* Obj, TDATransaction* Value);
  static TDATransaction* GetFTransaction(TCustomDASQL* Obj);
  static void Disconnect(TCustomDASQL* Obj);
  static void CreateProcCall(TCustomDASQL* Obj, const String& Name, bool NeedDescribe,
                             bool IsQuery);
  static TCRCommand* GetICommand(TCustomDASQL* Obj);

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
  static bool GetDesignCreate(TCustomDAUpdateSQL* Obj);
  static void SetDesignCreate(TCustomDAUpdateSQL* Obj, bool Value);
  static TClass GetDataSetClass(TCustomDAUpdateSQL* Obj);
  static TClass GetSQLClass(TCustomDAUpdateSQL* Obj);

  // The metadata component.
  static TCustomDAConnection* UsedConnection(TDAMetaData* Obj);
  static bool GetDesignCreate(TDAMetaData* Obj);
  static void SetDesignCreate(TDAMetaData* Obj, bool Value);
  static TDATransaction* GetTransaction(TDAMetaData* Obj);
  static void SetTransaction(TDAMetaData* Obj, TDATransaction* Value);
  static TDATransaction* GetFTransaction(TDAMetaData* Obj);

  // The data source.
  static bool GetDesignCreate(TCRDataSource* Obj);
  static void SetDesignCreate(TCRDataSource* Obj, bool Value);

  // The macros.
  static TSQLParserClass GetParserClass(TMacros* Obj);

  // The login dialog.
  static void SaveServerListToRegistry(TCustomConnectDialog* Obj);
  static void SetConnection(TCustomConnectDialog* Obj, TCustomDAConnection* Value);
  static void SetUseServerHistory(TCustomConnectDialog* Obj, bool Value);
  static bool GetNeedConnect(TCustomConnectDialog* Obj);
  static void SetNeedConnect(TCustomConnectDialog* Obj, bool Value);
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
