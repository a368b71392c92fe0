// testing/TestSQLiteConnection.cpp - the SQLite test provider's components.
#include "testing/TestSQLiteConnection.h"

#include "rtl/ScopeExit.h"

#include <sqlite3.h>

namespace renovo {

RENOVO_COMPONENT_IMPL(TSQLiteDATransaction, TDATransaction)
RENOVO_COMPONENT_IMPL(TSQLiteDAConnection, TCustomDAConnection)
RENOVO_CLASS_IMPL(TTestDAClient, TComponent)

TSQLiteDATransaction::~TSQLiteDATransaction() = default;

TClass TSQLiteDATransaction::GetITransactionClass() {
  if (TransactionType() == ttMTS)
    return TMTSTransaction::StaticClass();
  return TSQLiteTransaction::StaticClass();
}

TSQLiteDAConnection::~TSQLiteDAConnection() = default;

TDATransaction* TSQLiteDAConnection::CreateTransaction() {
  auto T = MakeObject<TSQLiteDATransaction>(nullptr);
  T->SetDefaultConnection(this);
  return T.release();
}

int TSQLiteDAConnection::CountRows(const String& SQL) {
  const std::string Text = "SELECT count(*) FROM (" + StringToUtf8(SQL) + ")";
  sqlite3_stmt* Stmt = nullptr;
  SQLiteConnection()->Check(
      sqlite3_prepare_v2(SQLiteConnection()->Handle(), Text.c_str(), -1, &Stmt, nullptr));
  auto Finalize = ScopeExit([Stmt] { sqlite3_finalize(Stmt); });
  SQLiteConnection()->Check(sqlite3_step(Stmt));
  return sqlite3_column_int(Stmt, 0);
}

TClass TSQLiteDAConnection::ConnectDialogClass() {
  return UniConnectDialogClassProc ? UniConnectDialogClassProc() : nullptr;
}

TTestDAClient::TTestDAClient(TCustomDAConnection* Connection, TClientKind Kind)
    : TComponent(nullptr), FKind(Kind) {
  SetConnection(Connection);
}

TTestDAClient::~TTestDAClient() = default;

void TTestDAClient::BeforeDestruction() {
  SetConnection(nullptr);
  TComponent::BeforeDestruction();
}

void TTestDAClient::SetConnection(TCustomDAConnection* Value) {
  if (FConnection)
    TDBAccessUtils::UnRegisterClient(FConnection, this);
  FConnection = Value;
  if (Value)
    TDBAccessUtils::RegisterClient(
        Value, this, [this](TObject*, bool Connecting) { ConnectChange(Connecting); });
}

TDATransaction* TTestDAClient::UsedTransaction() {
  if (FTransaction)
    return FTransaction;
  return FConnection ? TDBAccessUtils::UsedTransaction(FConnection) : nullptr;
}

void TTestDAClient::ConnectChange(bool Connecting) {
  Notifications += Connecting ? u'+' : u'-';
  if (!Connecting)
    Active = false;
}

void TTestDAClient::Open() {
  TDBAccessUtils::InternalConnect(FConnection);
  Active = true;
}

void TTestDAClient::Close() {
  Active = false;
  TDBAccessUtils::InternalDisconnect(FConnection);
}

} // namespace renovo
