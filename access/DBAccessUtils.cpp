// access/DBAccessUtils.cpp - the forwarders that pick the component's class
// (a statement or a data set given as a component), and the library's data
// source component.
#include "access/DBAccessUtils.h"

#include "access/DADataSetUpdater.h"
#include "rtl/ScopeExit.h"

namespace renovo {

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
