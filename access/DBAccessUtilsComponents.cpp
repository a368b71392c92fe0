// access/DBAccessUtilsComponents.cpp - the access utilities' forwarders to
// the components above the connection (parameters, data sets, statements,
// update SQL, metadata, macros, the login dialog), kept out of the header so
// that those components may include it; and the library's data source.
#include "access/DADataSet.h"
#include "access/DADataSetUpdater.h"
#include "access/DAMacros.h"
#include "access/DAMetaData.h"
#include "access/DAParams.h"
#include "access/DASQL.h"
#include "access/DAUpdateSQL.h"
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"

namespace renovo {

bool TDBAccessUtils::IsSharedObjectDataType(TDAParam* Obj, TFieldType DataType) {
  return Obj->IsSharedObjectDataType(DataType);
}

bool TDBAccessUtils::IsBlobDataType(TDAParam* Obj, TFieldType DataType) {
  return Obj->IsBlobDataType(DataType);
}

bool TDBAccessUtils::GetNational(TDAParam* Obj) {
  return Obj->National();
}

TCRCursor* TDBAccessUtils::GetAsCursor(TDAParam* Obj) {
  return Obj->AsCursor();
}

void TDBAccessUtils::CheckConnection(TCustomDADataSet* Obj) {
  Obj->CheckConnection();
}

TCustomDAConnection* TDBAccessUtils::UsedConnection(TCustomDADataSet* Obj) {
  return Obj->UsedConnection();
}

bool TDBAccessUtils::GetAutoCommit(TCustomDADataSet* Obj) {
  return Obj->AutoCommit();
}

bool TDBAccessUtils::GetDesignCreate(TCustomDADataSet* Obj) {
  return Obj->FDesignCreate;
}

void TDBAccessUtils::SetDesignCreate(TCustomDADataSet* Obj, bool Value) {
  Obj->FDesignCreate = Value;
}

TCRTablesInfo* TDBAccessUtils::GetTablesInfo(TCustomDADataSet* Obj) {
  TCRRecordSet* RS = Obj->GetIRecordSet();
  return RS ? RS->TablesInfo() : nullptr;
}

TSQLInfo* TDBAccessUtils::GetSQLInfo(TCustomDADataSet* Obj) {
  return Obj->GetSQLInfo();
}

const String& TDBAccessUtils::GetUpdatingTable(TCustomDADataSet* Obj) {
  return Obj->UpdatingTable();
}

void TDBAccessUtils::SetUpdatingTable(TCustomDADataSet* Obj, const String& Value) {
  Obj->SetUpdatingTable(Value);
}

TDATransaction* TDBAccessUtils::UsedTransaction(TCustomDADataSet* Obj) {
  return Obj->UsedTransaction();
}

TDATransaction* TDBAccessUtils::GetTransaction(TCustomDADataSet* Obj) {
  return Obj->GetTransaction();
}

void TDBAccessUtils::SetTransaction(TCustomDADataSet* Obj, TDATransaction* Value) {
  Obj->SetTransaction(Value);
}

TDATransaction* TDBAccessUtils::GetFTransaction(TCustomDADataSet* Obj) {
  return Obj->FTransaction;
}

TDASQLGenerator* TDBAccessUtils::SQLGenerator(TCustomDADataSet* Obj) {
  return Obj->GetDataSetService()->SQLGenerator();
}

void TDBAccessUtils::GetKeyAndDataFields(TCustomDADataSet* Obj, TKeyAndDataFields& KeyAndDataFields,
                                         bool ForceUseAllKeyFields) {
  RENOVO_ASSERT(Obj->GetIRecordSet());
  Obj->GetIRecordSet()->GetKeyAndDataFields(KeyAndDataFields, ForceUseAllKeyFields);
}

String TDBAccessUtils::QuoteName(TCustomDADataSet* Obj, const String& AName) {
  return Obj->QuoteName(AName);
}

TCRFieldDesc* TDBAccessUtils::GetIdentityField(TCustomDADataSet* Obj) {
  RENOVO_ASSERT(Obj && Obj->GetDataSetService());
  return Obj->GetDataSetService()->GetIdentityField();
}

TStatementTypes TDBAccessUtils::GetUpdateSQLStatementTypes(TCustomDADataSet* Obj) {
  return Obj->GetUpdateSQLStatementTypes();
}

void TDBAccessUtils::CreateProcCall(TCustomDADataSet* Obj, const String& Name, bool NeedDescribe,
                                    bool IsQuery) {
  Obj->FCommand->CreateProcCall(Name, NeedDescribe, IsQuery);
}

TCRRecordSet* TDBAccessUtils::GetIRecordSet(TCustomDADataSet* Obj) {
  return Obj->GetIRecordSet();
}

void TDBAccessUtils::CheckIRecordSet(TCustomDADataSet* Obj) {
  Obj->CheckIRecordSet();
}

TCRCommand* TDBAccessUtils::GetICommand(TCustomDADataSet* Obj) {
  return Obj->GetICommand();
}

TDADataSetUpdater* TDBAccessUtils::GetUpdater(TCustomDADataSet* Obj) {
  RENOVO_ASSERT(Obj->GetDataSetService());
  return Obj->GetDataSetService()->DAUpdater();
}

TDADataSetService* TDBAccessUtils::GetDataSetService(TCustomDADataSet* Obj) {
  return Obj->GetDataSetService();
}

TFieldTypeMapClass TDBAccessUtils::GetFieldTypeMapClass(TCustomDADataSet* Obj) {
  return Obj->GetFieldTypeMapClass();
}

TCRCursor* TDBAccessUtils::GetCursor(TCustomDADataSet* Obj) {
  return Obj->GetCursor();
}

void TDBAccessUtils::SetCursor(TCustomDADataSet* Obj, TCRCursor* Value) {
  Obj->SetCursor(Value);
}

bool TDBAccessUtils::GetFetchAll(TCustomDADataSet* Obj) {
  return Obj->GetFetchAll();
}

void TDBAccessUtils::SetFetchAll(TCustomDADataSet* Obj, bool Value) {
  Obj->SetFetchAll(Value);
}

void TDBAccessUtils::QuickOpen(TCustomDADataSet* Obj, TQuickOpenInfo& Info) {
  Obj->QuickOpen(Info, /*Refresh=*/false);
}

void TDBAccessUtils::Restore(TCustomDADataSet* Obj, const TQuickOpenInfo& Info) {
  Obj->Restore(Info, /*RestoreActive=*/true);
}

TLockMode TDBAccessUtils::GetLockMode(TCustomDADataSet* Obj) {
  return Obj->LockMode();
}

void TDBAccessUtils::SetLockMode(TCustomDADataSet* Obj, TLockMode Value) {
  Obj->SetLockMode(Value);
}

int64_t TDBAccessUtils::GetLastInsertId(TCustomDADataSet* Obj) {
  return Obj->LastInsertId();
}

bool TDBAccessUtils::GetFullRefresh(TCustomDADataSet* Obj) {
  return Obj->Options()->FullRefresh();
}

TCustomDADataSet* TDBAccessUtils::FOwner(TDADataSetOptions* Obj) {
  return Obj->Owner();
}

void TDBAccessUtils::CheckConnection(TCustomDASQL* Obj) {
  Obj->CheckConnection();
}

TCustomDAConnection* TDBAccessUtils::UsedConnection(TCustomDASQL* Obj) {
  return Obj->UsedConnection();
}

bool TDBAccessUtils::GetAutoCommit(TCustomDASQL* Obj) {
  return Obj->AutoCommit();
}

bool TDBAccessUtils::GetDesignCreate(TCustomDASQL* Obj) {
  return Obj->FDesignCreate;
}

void TDBAccessUtils::SetDesignCreate(TCustomDASQL* Obj, bool Value) {
  Obj->FDesignCreate = Value;
}

TDATransaction* TDBAccessUtils::UsedTransaction(TCustomDASQL* Obj) {
  return Obj->UsedTransaction();
}

TDATransaction* TDBAccessUtils::GetTransaction(TCustomDASQL* Obj) {
  return Obj->GetTransaction();
}

void TDBAccessUtils::SetTransaction(TCustomDASQL* Obj, TDATransaction* Value) {
  Obj->SetTransaction(Value);
}

TDATransaction* TDBAccessUtils::GetFTransaction(TCustomDASQL* Obj) {
  return Obj->FTransaction;
}

void TDBAccessUtils::Disconnect(TCustomDASQL* Obj) {
  Obj->Disconnect(/*NeedClose=*/true);
}

void TDBAccessUtils::CreateProcCall(TCustomDASQL* Obj, const String& Name, bool NeedDescribe,
                                    bool IsQuery) {
  Obj->CreateProcCall(Name, NeedDescribe, IsQuery);
}

TCRCommand* TDBAccessUtils::GetICommand(TCustomDASQL* Obj) {
  return Obj->GetICommand();
}

bool TDBAccessUtils::GetDesignCreate(TCustomDAUpdateSQL* Obj) {
  return Obj->FDesignCreate;
}

void TDBAccessUtils::SetDesignCreate(TCustomDAUpdateSQL* Obj, bool Value) {
  Obj->FDesignCreate = Value;
}

TClass TDBAccessUtils::GetDataSetClass(TCustomDAUpdateSQL* Obj) {
  return Obj->GetDataSetClass();
}

TClass TDBAccessUtils::GetSQLClass(TCustomDAUpdateSQL* Obj) {
  return Obj->GetSQLClass();
}

TCustomDAConnection* TDBAccessUtils::UsedConnection(TDAMetaData* Obj) {
  return Obj->Connection();
}

bool TDBAccessUtils::GetDesignCreate(TDAMetaData* Obj) {
  return Obj->FDesignCreate;
}

void TDBAccessUtils::SetDesignCreate(TDAMetaData* Obj, bool Value) {
  Obj->FDesignCreate = Value;
}

TDATransaction* TDBAccessUtils::GetTransaction(TDAMetaData* Obj) {
  return Obj->GetTransaction();
}

void TDBAccessUtils::SetTransaction(TDAMetaData* Obj, TDATransaction* Value) {
  Obj->SetTransaction(Value);
}

TDATransaction* TDBAccessUtils::GetFTransaction(TDAMetaData* Obj) {
  return Obj->FTransaction;
}

TSQLParserClass TDBAccessUtils::GetParserClass(TMacros* Obj) {
  return Obj->ParserClass();
}

void TDBAccessUtils::SaveServerListToRegistry(TCustomConnectDialog* Obj) {
  Obj->SaveServerListToRegistry();
}

void TDBAccessUtils::SetConnection(TCustomConnectDialog* Obj, TCustomDAConnection* Value) {
  Obj->SetConnection(Value);
}

void TDBAccessUtils::SetUseServerHistory(TCustomConnectDialog* Obj, bool Value) {
  Obj->SetUseServerHistory(Value);
}

bool TDBAccessUtils::GetNeedConnect(TCustomConnectDialog* Obj) {
  return Obj->NeedConnect();
}

void TDBAccessUtils::SetNeedConnect(TCustomConnectDialog* Obj, bool Value) {
  Obj->SetNeedConnect(Value);
}

// A component that is neither a statement nor a data set (nor what the
// function also takes): an assertion naming its class after Prefix.
[[noreturn]] static void WrongClass(TComponent* Obj, const char* Prefix = "") {
  AssertionFailed((std::string(Prefix) + StringToUtf8(Obj->ClassName())).c_str(), __FILE__,
                  __LINE__);
}

// Runs OnSQL for a statement, OnDataSet for a data set, and fails the
// assertion for anything else.
template <class TOnSQL, class TOnDataSet>
static auto Dispatch(TComponent* Obj, TOnSQL OnSQL, TOnDataSet OnDataSet, const char* Prefix = "") {
  RENOVO_ASSERT(Obj);
  if (auto* SQL = dynamic_cast<TCustomDASQL*>(Obj))
    return OnSQL(SQL);
  if (auto* DataSet = dynamic_cast<TCustomDADataSet*>(Obj))
    return OnDataSet(DataSet);
  WrongClass(Obj, Prefix);
}

TComponent* TDBAccessUtils::GetUpdateQuery(TCustomDADataSet* Obj) {
  TDADataSetUpdater* Updater = Obj->GetDataSetService()->DAUpdater();
  return Updater ? Updater->UpdateQuery() : nullptr;
}

TStrings* TDBAccessUtils::GetUpdateSQLIndex(TCustomDADataSet* Obj, TStatementType StatementType) {
  TCustomDAUpdateSQL* UpdateObject = Obj->UpdateObject();
  if (!UpdateObject)
    return Obj->UpdateSQL(StatementType);
  if (UpdateObject->ObjectOf(StatementType))
    return nullptr;
  return UpdateObject->SQLOf(StatementType);
}

TCustomDAConnection* TDBAccessUtils::UsedConnection(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->UsedConnection(); },
      [](TCustomDADataSet* DataSet) { return DataSet->UsedConnection(); });
}

void TDBAccessUtils::SetAutoCommit(TComponent* Obj, bool Value) {
  Dispatch(
      Obj, [&](TCustomDASQL* SQL) { SQL->SetAutoCommit(Value); },
      [&](TCustomDADataSet* DataSet) { DataSet->SetAutoCommit(Value); });
}

TDATransaction* TDBAccessUtils::UsedTransaction(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->UsedTransaction(); },
      [](TCustomDADataSet* DataSet) { return DataSet->UsedTransaction(); });
}

bool TDBAccessUtils::GetLockDebug(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->FLockDebug; },
      [](TCustomDADataSet* DataSet) { return DataSet->FLockDebug; }, "Obj is ");
}

void TDBAccessUtils::SetLockDebug(TComponent* Obj, bool Value) {
  Dispatch(
      Obj, [&](TCustomDASQL* SQL) { SQL->SetLockDebug(Value); },
      [&](TCustomDADataSet* DataSet) { DataSet->FLockDebug = Value; }, "Obj is ");
}

TStrings* TDBAccessUtils::GetSQL(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->SQL(); },
      [](TCustomDADataSet* DataSet) { return DataSet->SQL(); });
}

void TDBAccessUtils::SetSQL(TComponent* Obj, const TStrings* Value) {
  Dispatch(
      Obj, [&](TCustomDASQL* SQL) { SQL->SetSQL(Value); },
      [&](TCustomDADataSet* DataSet) { DataSet->SetSQL(Value); });
}

String TDBAccessUtils::GetSQLText(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->FinalSQL(); },
      [](TCustomDADataSet* DataSet) { return DataSet->FinalSQL(); });
}

// The statement's text with its scans held as given, both off again after.
static void SetLockedSQLText(TCustomDASQL* SQL, bool& LockMacrosFlag, bool& LockScanParamsFlag,
                             const String& SQLText, bool LockMacros, bool LockScanParams) {
  LockMacrosFlag = LockMacros;
  LockScanParamsFlag = LockScanParams;
  auto Unlock = ScopeExit([&] {
    LockMacrosFlag = false;
    LockScanParamsFlag = false;
  });
  SQL->SQL()->SetText(SQLText);
}

void TDBAccessUtils::SetSQLText(TComponent* Obj, const String& SQLText, bool LockMacros,
                                bool LockScanParams) {
  TCustomDASQL* Statement = Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL; },
      [](TCustomDADataSet* DataSet) -> TCustomDASQL* { return DataSet->FCommand.get(); });
  SetLockedSQLText(Statement, Statement->FLockMacros, Statement->FLockScanParams, SQLText,
                   LockMacros, LockScanParams);
}

TDAParams* TDBAccessUtils::GetParams(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->Params(); },
      [](TCustomDADataSet* DataSet) { return DataSet->Params(); });
}

void TDBAccessUtils::Execute(TComponent* Obj) {
  Dispatch(
      Obj, [](TCustomDASQL* SQL) { SQL->Execute(); },
      [](TCustomDADataSet* DataSet) { DataSet->Execute(); });
}

int TDBAccessUtils::GetRowsAffected(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->RowsAffected(); },
      [](TCustomDADataSet* DataSet) { return DataSet->RowsAffected(); });
}

int TDBAccessUtils::GetParamsProcessed(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->ParamsProcessed(); },
      [](TCustomDADataSet* DataSet) { return DataSet->ParamsProcessed(); });
}

TCRCommand* TDBAccessUtils::GetICommand(TComponent* Obj) {
  return Dispatch(
      Obj, [](TCustomDASQL* SQL) { return SQL->GetICommand(); },
      [](TCustomDADataSet* DataSet) { return DataSet->GetICommand(); });
}

void TDBAccessUtils::Open(TComponent* Obj) {
  RENOVO_ASSERT(Obj);
  auto* DataSet = dynamic_cast<TCustomDADataSet*>(Obj);
  if (!DataSet)
    WrongClass(Obj);
  DataSet->Open();
}

void TDBAccessUtils::SetDesigning(TComponent* Obj, bool Value, bool SetChildren) {
  RENOVO_ASSERT(Obj);
  if (!dynamic_cast<TCustomDADataSet*>(Obj) && !dynamic_cast<TCustomDASQL*>(Obj) &&
      !dynamic_cast<TCustomDAConnection*>(Obj))
    WrongClass(Obj);
  Obj->SetDesigning(Value, SetChildren);
}

// ---------------------------------------------------------------------------
// TCRDataSource

RENOVO_COMPONENT_IMPL(TCRDataSource, TDataSource)

TCRDataSource::TCRDataSource(TComponent* AOwner) : TDataSource(AOwner) {
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TCRDataSource::~TCRDataSource() = default;

void TCRDataSource::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDataSource*>(Dest);
  if (!D) {
    TDataSource::AssignTo(Dest);
    return;
  }
  D->SetDataSet(DataSet());
  D->SetAutoEdit(AutoEdit());
  D->SetEnabled(Enabled());
}

void TCRDataSource::Loaded() {
  TDataSource::Loaded();
  FDesignCreate = false;
}

} // namespace renovo
