// testing/TestSQLiteProvider.h - the SQLite test provider: a provider
// registered under the registry's "SQLite" row whose lower connection opens
// the SQLite database file named by Server (or Database) and whose lower
// transaction runs BEGIN, COMMIT, ROLLBACK and savepoints on it. Linked by
// suites only (SQLite is a test dependency of the Linux tree). Its command
// and record set run a statement and count a result's rows, what the
// connection's statement cache needs; describing and fetching values come
// with the lower command and record set.
#pragma once

#include "access/DBAccess.h"
#include "access/UniProvider.h"
#include "platform/Startup.h"

struct sqlite3;

namespace renovo {

// An error SQLite reported: its result code and message.
class ESQLiteError : public EDAError {
  RENOVO_EXCEPTION(ESQLiteError, EDAError)
};

// One SQLite database connection. Errors of its statements go through the
// failover hook (DoError) before they are raised.
class TSQLiteConnection : public TCRConnection {
  RENOVO_CLASS(TSQLiteConnection)
  RENOVO_PROPS
public:
  TSQLiteConnection();
  // Closes a handle it opened, silently.
  ~TSQLiteConnection() override;

  void Connect(const String& ConnectString) override;
  void Disconnect() override;
  void Ping() override;
  // Shares Source's database handle; disconnecting leaves it to Source.
  void AssignConnect(TCRConnection* Source) override;
  bool CheckIsValid() override;
  String GetServerVersion() override;
  String GetServerVersionFull() override;
  String GetClientVersion() override;
  TCRCommandClass GetCommandClass() override;
  TClass GetRecordSetClass() override;
  TClass GetTransactionClass() override;

  sqlite3* Handle() const { return FHandle; }
  // Raises ESQLiteError for a result code that is an error, after the
  // failover hook had its say; returns Code otherwise.
  int Check(int Code);

private:
  sqlite3* FHandle = nullptr;
};

class TSQLiteCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TSQLiteCommand)
public:
  TSQLiteCommand();
  ~TSQLiteCommand() override;

  // Runs every statement of the text to its end; a row count of the last
  // one that returns rows goes to LastRowCount.
  void Execute() override;
  int LastRowCount() const { return FLastRowCount; }

private:
  int FLastRowCount = 0;
};

class TSQLiteRecordSet : public TCRRecordSet {
  RENOVO_CLASS(TSQLiteRecordSet)
public:
  TSQLiteRecordSet();
  ~TSQLiteRecordSet() override;

  TCRCommand* GetCommand() const override { return FCommand.get(); }
  // Runs the statement and counts its rows.
  void InternalOpen(bool DisableInitFields) override;
  void InternalClose() override;
  int GetRecordCount() const override { return FRecordCount; }

private:
  TObjectPtr<TSQLiteCommand> FCommand;
  int FRecordCount = 0;
};

// BEGIN, COMMIT, ROLLBACK and SAVEPOINT, RELEASE SAVEPOINT, ROLLBACK TO
// SAVEPOINT on each connection it spans (savepoint names quoted as the
// dialect needs). An error goes to the error hook, which may keep it from
// being raised.
class TSQLiteTransaction : public TCRTransaction {
  RENOVO_CLASS(TSQLiteTransaction)
public:
  TSQLiteTransaction();
  ~TSQLiteTransaction() override;

  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;

private:
  // Runs Statement, followed by Name (quoted as each connection's dialect
  // needs) when given, on every connection.
  void RunOnConnections(const String& Statement, const String* Name = nullptr);
};

// The provider "SQLite": no options of its own.
class TSQLiteUniProvider : public TUniProvider {
  RENOVO_CLASS(TSQLiteUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TSQLiteUniProvider() override;

  static String GetProviderName();
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
  TClass GetConnectionClass() const override;
  TClass GetParserClass() const override;
};

// Registers the provider at start (after the access layer) and unregisters
// it at stop.
extern const TLibraryDesc TestSQLiteLibrary;

} // namespace renovo
