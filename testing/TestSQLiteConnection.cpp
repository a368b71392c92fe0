// testing/TestSQLiteConnection.cpp - the SQLite test provider's components.
#include "testing/TestSQLiteConnection.h"

#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>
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

TSQLitePeek::TSQLitePeek(const String& Path) {
  sqlite3_open(StringToUtf8(Path).c_str(), &FHandle);
}

TSQLitePeek::~TSQLitePeek() {
  sqlite3_close(FHandle);
}

std::vector<std::string> TSQLitePeek::Rows(const char* SQL) {
  std::vector<std::string> Result;
  sqlite3_stmt* Stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(FHandle, SQL, -1, &Stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(FHandle);
  while (Stmt && sqlite3_step(Stmt) == SQLITE_ROW) {
    std::string Row;
    for (int C = 0; C < sqlite3_column_count(Stmt); ++C) {
      if (C)
        Row += "|";
      const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, C));
      Row += Text ? Text : "NULL";
    }
    Result.push_back(Row);
  }
  sqlite3_finalize(Stmt);
  return Result;
}

void TSQLitePeek::Exec(const char* SQL) {
  char* Error = nullptr;
  EXPECT_EQ(sqlite3_exec(FHandle, SQL, nullptr, nullptr, &Error), SQLITE_OK)
      << (Error ? Error : "") << " in " << SQL;
  sqlite3_free(Error);
}

TBytes TSQLitePeek::Blob(const char* SQL) {
  TBytes Result;
  sqlite3_stmt* Stmt = nullptr;
  sqlite3_prepare_v2(FHandle, SQL, -1, &Stmt, nullptr);
  if (Stmt && sqlite3_step(Stmt) == SQLITE_ROW) {
    const auto* Data = static_cast<const uint8_t*>(sqlite3_column_blob(Stmt, 0));
    Result.assign(Data, Data + sqlite3_column_bytes(Stmt, 0));
  }
  sqlite3_finalize(Stmt);
  return Result;
}

} // namespace renovo
