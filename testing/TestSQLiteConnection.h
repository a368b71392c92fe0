// testing/TestSQLiteConnection.h - a connection component and a transaction
// component over the SQLite test provider's lower classes, as a provider's
// own components name them; the suites of the components use them until the
// universal connection exists.
#pragma once

#include "access/DAConnection.h"
#include "access/DBAccessUtils.h"
#include "testing/TestSQLiteMetaData.h"
#include "testing/TestSQLiteProvider.h"

#include <string>
#include <vector>

namespace renovo {

// Its lower transaction is the SQLite provider's (or the distributed one
// for ttMTS); it reports to the base monitor class.
class TSQLiteDATransaction : public TDATransaction {
  RENOVO_CLASS(TSQLiteDATransaction)
public:
  using TDATransaction::TDATransaction;
  ~TSQLiteDATransaction() override;

protected:
  TClass GetITransactionClass() override;
  TSQLMonitorClass SQLMonitorClass() override { return &CustomDASQLMonitor; }
};

// Names the SQLite provider's lower classes; its login dialog class is
// what UniConnectDialogClassProc gives, and none without that hook (as the
// universal connection's).
class TSQLiteDAConnection : public TCustomDAConnection {
  RENOVO_CLASS(TSQLiteDAConnection)
public:
  using TCustomDAConnection::TCustomDAConnection;
  ~TSQLiteDAConnection() override;

  TDATransaction* CreateTransaction() override;
  // The lower connection (nullptr until first needed).
  TSQLiteConnection* SQLiteConnection() const {
    return static_cast<TSQLiteConnection*>(GetIConnection());
  }
  // Runs SQL through the lower connection.
  void ExecuteSQLText(const String& SQL) { SQLiteConnection()->ExecuteSQL(SQL); }
  // The rows of the query SQL, counted by SQLite on the lower connection's
  // handle.
  int CountRows(const String& SQL);

protected:
  TClass GetIConnectionClass() override { return TSQLiteConnection::StaticClass(); }
  TCRCommandClass GetICommandClass() override { return TSQLiteCommand::StaticClass(); }
  TClass GetIRecordSetClass() override { return TSQLiteRecordSet::StaticClass(); }
  TClass GetITransactionClass() override { return TSQLiteTransaction::StaticClass(); }
  TClass GetIMetaDataClass() override { return TSQLiteMetaData::StaticClass(); }
  TClass ConnectDialogClass() override;
};

// A statement, data set or metadata component in miniature: it registers
// with a connection, takes counted connects as components do around their
// work, and answers the failover questions with the state a test sets.
class TTestDAClient : public TComponent, public TDAConnectionClient {
  RENOVO_CLASS(TTestDAClient)
public:
  TTestDAClient(TCustomDAConnection* Connection, TClientKind Kind);
  ~TTestDAClient() override;

  // A counted connect and disconnect, as an open or execute takes them.
  void Open();
  void Close();

  TClientKind ClientKind() const override { return FKind; }
  TComponent* ClientComponent() override { return this; }
  TDATransaction* Transaction() override { return FTransaction; }
  void SetTransaction(TDATransaction* Value) override { FTransaction = Value; }
  TDATransaction* UsedTransaction() override;
  void SetConnection(TCustomDAConnection* Value) override;
  void SetIConnection(TCRConnection* Value) override { IConnection = Value; }
  void ConnectChange(bool Connecting) override;
  void DisconnectForFailOver() override { ++FailOverDisconnects; }
  bool IsPrepared() override { return Prepared; }
  bool IsActive() override { return Active; }
  bool IsFetchAll() override { return FetchAll; }
  bool IsFetched() override { return Fetched; }
  bool IsExecuting() override { return Executing; }
  bool IsQuery() override { return Query; }

  TCustomDAConnection* Connection() const { return FConnection; }

  bool Prepared = false;
  bool Active = false;
  bool FetchAll = false;
  bool Fetched = false;
  bool Executing = false;
  bool Query = true;
  TCRConnection* IConnection = nullptr;
  int FailOverDisconnects = 0;
  // Each notification as "+" (connect) or "-" (disconnect).
  String Notifications;

protected:
  void BeforeDestruction() override;

private:
  TClientKind FKind;
  TCustomDAConnection* FConnection = nullptr;
  TDATransaction* FTransaction = nullptr;
};

// A second connection to a database file, through SQLite itself, to look at
// what a component wrote.
class TSQLitePeek {
public:
  explicit TSQLitePeek(const String& Path);
  ~TSQLitePeek();
  TSQLitePeek(const TSQLitePeek&) = delete;
  TSQLitePeek& operator=(const TSQLitePeek&) = delete;

  // The rows of SQL, each its columns' texts joined by "|" (NULL for null);
  // a statement SQLite refuses fails the case.
  std::vector<std::string> Rows(const char* SQL);
  // The first column of the first row of SQL as bytes; empty without a row.
  TBytes Blob(const char* SQL);
  // Runs SQL (a change from another connection); a refusal fails the case.
  void Exec(const char* SQL);

private:
  sqlite3* FHandle = nullptr;
};

} // namespace renovo
