// testing/TestSQLiteProvider.cpp - the SQLite test provider over SQLite's C
// interface.
#include "testing/TestSQLiteProvider.h"

#include "access/AccessInit.h"
#include "rtl/ScopeExit.h"

#include <sqlite3.h>

#include <iterator>
#include <string>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(ESQLiteError, EDAError)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteConnection, TCRConnection)
RENOVO_COMMAND_CLASS_IMPL(
    TSQLiteCommand, TCRCommand, []() -> TObject* { return new TSQLiteCommand(); }, nullptr,
    TSQLParser::StaticClass())
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteRecordSet, TCRRecordSet)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteTransaction, TCRTransaction)
RENOVO_COMPONENT_IMPL(TSQLiteUniProvider, TUniProvider)

// ---------------------------------------------------------------------------
// TSQLiteConnection

// Database: the file when Server is empty.
constinit const TPropInfo TSQLiteConnection::PropInfos[] = {
    PropMember<&TSQLiteConnection::FDatabase>(prDatabase, paSet),
};
constinit const TPropTable TSQLiteConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                           std::size(PropInfos)};

TSQLiteConnection::TSQLiteConnection() = default;

TSQLiteConnection::~TSQLiteConnection() {
  if (FHandle && FNativeConnection)
    sqlite3_close_v2(FHandle);
}

int TSQLiteConnection::Check(int Code) {
  if (Code == SQLITE_OK || Code == SQLITE_ROW || Code == SQLITE_DONE)
    return Code;
  const ESQLiteError E(Code, FHandle ? Utf8ToString(sqlite3_errmsg(FHandle))
                                     : Utf8ToString(sqlite3_errstr(Code)));
  bool Fail = true;
  DoError(E, Fail);
  if (Fail)
    E.Raise();
  return Code;
}

void TSQLiteConnection::Connect(const String& ConnectString) {
  if (FConnected)
    return;
  const String& File = Server().empty() ? FDatabase : Server();
  sqlite3* Handle = nullptr;
  const int Code = sqlite3_open_v2(StringToUtf8(File).c_str(), &Handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (Code != SQLITE_OK) {
    const String Message =
        Handle ? Utf8ToString(sqlite3_errmsg(Handle)) : Utf8ToString(sqlite3_errstr(Code));
    sqlite3_close_v2(Handle);
    throw ESQLiteError(Code, Message);
  }
  // A second connection to the file waits for the first one's commit
  // instead of failing at once.
  sqlite3_busy_timeout(Handle, 10000);
  FHandle = Handle;
  FNativeConnection = true;
  FConnected = true;
  TCRConnection::Connect(ConnectString);
}

void TSQLiteConnection::Disconnect() {
  if (!FConnected)
    return;
  FConnected = false;
  GetInternalTransaction()->Reset();
  sqlite3* Handle = std::exchange(FHandle, nullptr);
  // Statements still open keep the file until they are finalized.
  if (FNativeConnection)
    sqlite3_close_v2(Handle);
}

void TSQLiteConnection::Ping() {
  ExecuteSQL(u"SELECT 1");
}

void TSQLiteConnection::AssignConnect(TCRConnection* Source) {
  Disconnect();
  auto* From = static_cast<TSQLiteConnection*>(Source);
  FHandle = From->FHandle;
  FNativeConnection = false;
  FConnected = FHandle != nullptr;
}

bool TSQLiteConnection::CheckIsValid() {
  FIsValid = FHandle && sqlite3_exec(FHandle, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
  return FIsValid;
}

String TSQLiteConnection::GetServerVersion() {
  return Utf8ToString(sqlite3_libversion());
}

String TSQLiteConnection::GetServerVersionFull() {
  return u"SQLite " + GetServerVersion();
}

String TSQLiteConnection::GetClientVersion() {
  return GetServerVersion();
}

TCRCommandClass TSQLiteConnection::GetCommandClass() {
  return TSQLiteCommand::StaticClass();
}

TClass TSQLiteConnection::GetRecordSetClass() {
  return TSQLiteRecordSet::StaticClass();
}

TClass TSQLiteConnection::GetTransactionClass() {
  return TSQLiteTransaction::StaticClass();
}

// ---------------------------------------------------------------------------
// TSQLiteCommand, TSQLiteRecordSet

TSQLiteCommand::TSQLiteCommand() = default;
TSQLiteCommand::~TSQLiteCommand() = default;

void TSQLiteCommand::Execute() {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  RENOVO_ASSERT(Conn && Conn->Handle());
  const std::string Text = StringToUtf8(FSQL);
  const char* Tail = Text.c_str();
  FLastRowCount = 0;
  while (*Tail) {
    sqlite3_stmt* Stmt = nullptr;
    const char* Next = nullptr;
    Conn->Check(sqlite3_prepare_v2(Conn->Handle(), Tail, -1, &Stmt, &Next));
    Tail = Next;
    if (!Stmt)
      continue; // blanks or a comment
    auto Finalize = ScopeExit([&] { sqlite3_finalize(Stmt); });
    int Rows = 0;
    while (Conn->Check(sqlite3_step(Stmt)) == SQLITE_ROW)
      ++Rows;
    if (sqlite3_column_count(Stmt) > 0)
      FLastRowCount = Rows;
  }
}

TSQLiteRecordSet::TSQLiteRecordSet() : FCommand(MakeObject<TSQLiteCommand>()) {}
TSQLiteRecordSet::~TSQLiteRecordSet() = default;

void TSQLiteRecordSet::InternalOpen(bool /*DisableInitFields*/) {
  FCommand->Execute();
  FRecordCount = FCommand->LastRowCount();
}

void TSQLiteRecordSet::InternalClose() {
  FRecordCount = 0;
}

// ---------------------------------------------------------------------------
// TSQLiteTransaction

TSQLiteTransaction::TSQLiteTransaction() = default;
TSQLiteTransaction::~TSQLiteTransaction() = default;

void TSQLiteTransaction::RunOnConnections(const String& Statement, const String* Name) {
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCRConnection* Conn = FConnections->GetItems(I);
    try {
      Conn->ExecuteSQL(Name ? Statement + u' ' + Conn->SQLInfo()->QuoteIfNeed(*Name) : Statement);
    } catch (const EDAError& E) {
      bool Fail = true;
      if (FOnError)
        FOnError(E, Fail);
      if (Fail)
        throw;
    }
  }
}

void TSQLiteTransaction::StartTransaction() {
  CheckInactive();
  RunOnConnections(u"BEGIN");
  FActive = true;
}

void TSQLiteTransaction::Commit() {
  CheckActive();
  RunOnConnections(u"COMMIT");
  FActive = false;
}

void TSQLiteTransaction::Rollback() {
  CheckActive();
  auto Inactive = ScopeExit([&] { FActive = false; });
  RunOnConnections(u"ROLLBACK");
}

void TSQLiteTransaction::Savepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"SAVEPOINT", &Name);
}

void TSQLiteTransaction::ReleaseSavepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"RELEASE SAVEPOINT", &Name);
}

void TSQLiteTransaction::RollbackToSavepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"ROLLBACK TO SAVEPOINT", &Name);
}

// ---------------------------------------------------------------------------
// TSQLiteUniProvider

TSQLiteUniProvider::~TSQLiteUniProvider() = default;

String TSQLiteUniProvider::GetProviderName() {
  return u"SQLite";
}

TClass TSQLiteUniProvider::GetConnectionStringClass() {
  return nullptr;
}

void TSQLiteUniProvider::CreateConnectionOptions() {
  if (!FConnectionOptions)
    FConnectionOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void TSQLiteUniProvider::CreateSQLOptions() {
  if (!FSQLOptions)
    FSQLOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void TSQLiteUniProvider::CreateDataSetOptions() {
  if (!FDataSetOptions)
    FDataSetOptions = std::make_unique<TOptionsList>(GetProviderName());
}

TClass TSQLiteUniProvider::GetConnectionClass() const {
  return TSQLiteConnection::StaticClass();
}

TClass TSQLiteUniProvider::GetParserClass() const {
  return TSQLParser::StaticClass();
}

static void InitializeTestSQLite() {
  UniProviders->RegisterProvider(UniProviderClassOf<TSQLiteUniProvider>());
}

static void FinalizeTestSQLite() {
  UniProviders->UnRegisterProvider(UniProviderClassOf<TSQLiteUniProvider>());
}

const TLibraryDesc TestSQLiteLibrary = {
    "testing_sqlite", {&AccessLibrary}, InitializeTestSQLite, FinalizeTestSQLite};

} // namespace renovo
