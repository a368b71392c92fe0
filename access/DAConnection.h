// access/DAConnection.h - the connection component: login data and
// settings, the lower connection it makes from the class its descendant
// names, connect and disconnect with their events and client notification,
// counted connects for the components that work through it, the login
// prompt, and failover (what runs on the connection, and whether a lost
// connection is reconnected and the operation repeated); the transaction
// component over one or more connections, and the distributed lower
// transaction through the system's transaction coordinator. The connection
// and its transactions call each other, so they are one unit: the
// transactions' code is in DAConnectionTransaction.cpp, failover in
// DAConnectionFailOver.cpp.
#pragma once

#include "access/CRAccess.h"
#include "access/DAMapRules.h"
#include "access/DASQLMonitor.h"
#include "access/DBAccess.h"
#include "core/MTSCall.h"
#include "core/MemDS.h"
#include "rtl/CustomConnection.h"
#include "rtl/StringLists.h"
#include "rtl/SyncObjs.h"

#include <functional>
#include <memory>
#include <vector>

// The calling convention of the coordinator's interface methods.
#ifdef _WIN32
#define RENOVO_COM_CALL __stdcall
#else
#define RENOVO_COM_CALL
#endif

namespace renovo {

class TConnectionStringBuilder;
class TCRConnectionParameters;
class TCRIOHandler;
class TCustomConnectDialog;
class TCustomDADataSet;
class TCRServerEnumerator;
class TCustomDAConnection;
class TCustomDADataSet;
class TCustomDASQL;
class TDAMetaData;
class TDAParam;
class TDATransaction;
class TDBAccessUtils;

// ---------------------------------------------------------------------------
// Failover

// What to do about a lost connection: raise the error; reconnect without
// repeating the operation; reconnect and repeat it.
enum TRetryMode : uint8_t { rmRaise, rmReconnect, rmReconnectExecute };

// An operation on the connection's failover stack.
struct TFailOverOperation {
  TConnLostCause Operation;
  bool AllowFailOver;
};
using TOperationsStack = std::vector<TFailOverOperation>;

using TDAConnectionErrorEvent = std::function<void(TObject* Sender, const EDAError& E, bool& Fail)>;
using TDAConnectionLoginEvent =
    std::function<void(TCustomDAConnection* Connection, TStrings* LoginParams)>;
using TConnectionLostEvent = std::function<void(
    TObject* Sender, TComponent* Component, TConnLostCause ConnLostCause, TRetryMode& RetryMode)>;

// ---------------------------------------------------------------------------
// Clients

// What a connection and its transactions ask of the statements, data sets
// and metadata components that register with the connection (a component
// implements it beside TComponent). The connection keeps no state of them;
// every question is asked when it matters.
class TDAConnectionClient {
public:
  enum TClientKind : uint8_t { ckSQL, ckDataSet, ckMetaData };

  virtual TClientKind ClientKind() const = 0;
  // The component itself (for the failing component's identity).
  virtual TComponent* ClientComponent() = 0;
  // The transaction set on it (nullptr when none), and the one it runs in.
  virtual TDATransaction* Transaction() = 0;
  virtual void SetTransaction(TDATransaction* Value) = 0;
  virtual TDATransaction* UsedTransaction() = 0;
  // Leaves the connection (nullptr): it unregisters itself.
  virtual void SetConnection(TCustomDAConnection* Value) = 0;
  // Its lower command or record set follows a new lower connection.
  virtual void SetIConnection(TCRConnection* Value) = 0;
  // The disconnect notification: closes its cursors.
  virtual void ConnectChange(bool Connecting) = 0;
  // Before a reconnect: drops its lower record set's or command's link to
  // the server.
  virtual void DisconnectForFailOver() = 0;
  // What the failover decision reads: prepared, active (open), reading all
  // rows at once, every row read, executing, and returning rows.
  virtual bool IsPrepared() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsFetchAll() = 0;
  virtual bool IsFetched() = 0;
  virtual bool IsExecuting() = 0;
  virtual bool IsQuery() = 0;

protected:
  ~TDAConnectionClient() = default;
};

// ---------------------------------------------------------------------------
// Options

// The connection's settings. A change that the lower connection must know
// is passed to an existing one by property code.
class TDAConnectionOptions : public TPersistent {
  RENOVO_CLASS(TDAConnectionOptions)
public:
  explicit TDAConnectionOptions(TCustomDAConnection* Owner);
  ~TDAConnectionOptions() override;

  bool KeepDesignConnected() const { return FKeepDesignConnected; }
  void SetKeepDesignConnected(bool Value) { FKeepDesignConnected = Value; }
  // A change disconnects the owner first; passed as code 19.
  bool DisconnectedMode() const { return FDisconnectedMode; }
  void SetDisconnectedMode(bool Value);
  bool LocalFailover() const { return FLocalFailover; }
  void SetLocalFailover(bool Value) { FLocalFailover = Value; }
  // Code 34.
  TSortType DefaultSortType() const { return FDefaultSortType; }
  void SetDefaultSortType(TSortType Value);
  // Codes 27 and 28.
  bool EnableBCD() const { return FEnableBCD; }
  void SetEnableBCD(bool Value);
  bool EnableFMTBCD() const { return FEnableFMTBCD; }
  void SetEnableFMTBCD(bool Value);
  bool AllowImplicitConnect() const { return FAllowImplicitConnect; }
  void SetAllowImplicitConnect(bool Value) { FAllowImplicitConnect = Value; }

  TCustomDAConnection* Owner() const { return FOwner; }

protected:
  // Into TDAConnectionOptions: everything but DefaultSortType, the
  // disconnected mode and the BCD switches through their setters.
  void AssignTo(TPersistent* Dest) const override;

private:
  void SetLowerProp(int Prop, const Variant& Value);

  TCustomDAConnection* FOwner; // not owned: the connection owns this
  bool FKeepDesignConnected = true;
  bool FDisconnectedMode = false;
  bool FLocalFailover = false;
  TSortType FDefaultSortType = stCaseSensitive;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
  bool FAllowImplicitConnect = true;
};

// The pool settings; ConnectionLifetime in milliseconds, 0 unlimited. A pool
// of fewer than one connection, or a negative count or lifetime, is refused
// by its setter (EDatabaseError), so that a bad setting fails where it is
// made and not at the first connect from the pool.
class TPoolingOptions : public TPersistent {
  RENOVO_CLASS(TPoolingOptions)
public:
  explicit TPoolingOptions(TCustomDAConnection* Owner);
  ~TPoolingOptions() override;

  TCustomDAConnection* Owner() const { return FOwner; }
  int MaxPoolSize() const { return FMaxPoolSize; }
  void SetMaxPoolSize(int Value);
  int MinPoolSize() const { return FMinPoolSize; }
  void SetMinPoolSize(int Value);
  int ConnectionLifetime() const { return FConnectionLifetime; }
  void SetConnectionLifetime(int Value);
  bool Validate() const { return FValidate; }
  void SetValidate(bool Value) { FValidate = Value; }

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  TCustomDAConnection* FOwner; // not owned
  int FMaxPoolSize = 100;
  int FMinPoolSize = 0;
  int FConnectionLifetime = 0;
  bool FValidate = false;
};

// The connection's rules: field types through the connection's field type
// map; a change disconnects the connection.
class TDAConnectionMapRules : public TDAComponentMapRules {
  RENOVO_CLASS(TDAConnectionMapRules)
public:
  explicit TDAConnectionMapRules(TCustomDAConnection* Connection);
  ~TDAConnectionMapRules() override;

  uint16_t GetDataType(TFieldType FieldType) const override;
  void RulesChanged() override;

private:
  TCustomDAConnection* FConnection; // not owned: the connection owns this
};

// The transactions bound to a connection, and the connections of a
// transaction; neither owns its items.
class TDATransactions : public TList {
  RENOVO_CLASS(TDATransactions)
public:
  TDATransactions() = default;
  ~TDATransactions() override;
  TDATransaction* GetItems(int Index) const { return static_cast<TDATransaction*>(Items(Index)); }
};

class TDAConnections : public TList {
  RENOVO_CLASS(TDAConnections)
public:
  TDAConnections() = default;
  ~TDAConnections() override;
  TCustomDAConnection* GetItems(int Index) const {
    return static_cast<TCustomDAConnection*>(Items(Index));
  }
};

// Takes a lower connection from the pool for a connection with Pooling on
// (nullptr: no pool unit installed, the connection makes its own). The pool
// unit installs it at start-up.
extern TCRConnection* (*GetConnectionFromPool)(TCustomDAConnection* Connection);
// Tells a pool that one of its connections was lost, so that its other
// connections are validated before reuse; nullptr until the pool unit
// installs it.
extern void (*InvalidateConnectionPool)(TObject* Pool);

// ---------------------------------------------------------------------------
// The connection component

// Created with an owner (or none) and freed with Free: the teardown
// disconnects, detaches its clients and transactions and drops the lower
// connection. Its options, pooling options, data type map rules and
// internal default transaction are made on first use, through the
// descendant's factories (a constructor cannot reach them). Used from one
// thread at a time; hRegisterClient guards client registration against the
// connect and disconnect notification.
class TCustomDAConnection : public TCustomConnection {
  RENOVO_CLASS(TCustomDAConnection)
public:
  explicit TCustomDAConnection(TComponent* AOwner);
  ~TCustomDAConnection() override;

  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }
  // Connecting holds one count and passes the login prompt: OnLogin when
  // set, else the dialog of ConnectDialogClass when a prompt is needed (a
  // dialog that answers False raises EAbort, or EDatabaseError
  // SCannotConnect during a streamed connect or while designing), else
  // none. A failed connect leaves the count as it was. Disconnecting clears
  // the count, tells the clients (once more each time a client answers with
  // a lost connection, at most once per client; the disconnect then
  // completes and the client's error is raised) and closes. While loading,
  // the value is only kept for Loaded.
  void SetConnected(bool Value) override;
  // The connect steps without the login prompt; Retry skips BeforeConnect.
  void PerformConnect(bool Retry = false);
  // Shares Source's lower connection (nullptr: detaches this one's).
  void AssignConnect(TCustomDAConnection* Source);
  // A counted connect, the lower Ping and a counted disconnect.
  void Ping();
  // Marks the lower connection invalid, so that its pool destroys it.
  void RemoveFromPool();
  // A free text to the SQL monitor.
  void MonitorMessage(const String& Msg);

  // Forwarded to the default transaction (DefaultTransaction, else the
  // internal one).
  void StartTransaction();
  void Commit();
  void Rollback();
  virtual void CommitRetaining();
  virtual void RollbackRetaining();
  virtual void Savepoint(const String& Name);
  virtual void RollbackToSavepoint(const String& Name);
  virtual void ReleaseSavepoint(const String& Name);
  // A new transaction bound to this connection (no owner).
  virtual TDATransaction* CreateTransaction();

  const String& Username() const { return FUsername; }
  void SetUsername(const String& Value);
  const String& Password() const { return FPassword; }
  void SetPassword(const String& Value);
  const String& Server() const { return FServer; }
  virtual void SetServer(const String& Value);
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value);
  bool ConvertEOL() const { return FConvertEOL; }
  void SetConvertEOL(bool Value);
  bool Debug() const { return FDebug; }
  // Also the internal statement's, when it exists.
  void SetDebug(bool Value);
  bool Pooling() const { return FPooling; }
  void SetPooling(bool Value);
  TPoolingOptions* PoolingOptions();
  void SetPoolingOptions(const TPoolingOptions* Value) { PoolingOptions()->Assign(Value); }
  TDAConnectionOptions* Options();
  void SetOptions(const TDAConnectionOptions* Value) { Options()->Assign(Value); }
  TDAMapRules* DataTypeMap();
  void SetDataTypeMap(const TDAMapRules* Value) { DataTypeMap()->Assign(Value); }
  TCRIOHandler* IOHandler() const { return FIOHandler; }
  void SetIOHandler(TCRIOHandler* Value);
  TCustomConnectDialog* ConnectDialog() const { return FConnectDialog; }
  void SetConnectDialog(TCustomConnectDialog* Value);
  // The user's transaction; nullptr selects the internal one.
  TDATransaction* DefaultTransaction() const { return FDefaultTransaction; }
  void SetDefaultTransaction(TDATransaction* Value);
  // Any bound transaction is active.
  bool InTransaction() { return GetInTransaction(); }
  int TransactionCount() const { return FTransactions->Count(); }
  TDATransaction* Transactions(int Index) const { return FTransactions->GetItems(Index); }
  // The users holding the connection (counted connects and an explicit
  // Connect).
  int ConnectCount() const { return FConnectCount; }

  // "EncryptedPassword", the password's streamed form: its UTF-16LE bytes
  // scrambled (EncryptPasswordBytes) as upper-case hexadecimal; empty for an
  // empty password, which then writes nothing.
  String ReadEncryptedPassword() const;
  // Reads that form into Password: pairs of characters (a trailing odd one
  // ignored) up to the first pair holding a character outside "0".."f";
  // inside that range characters other than hex digits count as 0.
  void WriteEncryptedPassword(StringView Value);
  // The old streamed "Password" value.
  void WriteStreamedPassword(const String& Value) { SetPassword(Value); }
  // Whether Connected and DataTypeMap are streamed.
  virtual bool IsConnectedStored();
  bool IsDataTypeMapStored() { return DataTypeMap()->Count() > 0; }

  // The connection string builder's base keys (-1 LoginPrompt, -2 Pooling,
  // -3 ConnectionLifetime, -4 MaxPoolSize, -5 MinPoolSize, -6 Validate);
  // other codes raise EDatabaseError SConnectionParameterUnknown.
  virtual Variant GetConnectionStringParam(int Code);
  virtual void SetConnectionStringParam(int Code, const Variant& Value);
  // The settings as one "name=value;..." text (the password in clear);
  // writing it applies every key, giving the absent ones their defaults,
  // and keeps the previous settings when the text is refused.
  String ConnectString() { return GetConnectString(); }
  void SetConnectString(const String& Value) { WriteConnectString(Value); }
  // Pooling: the parameter class of the pool key (nullptr: the base class),
  // the pool manager class, and what a descendant adds to the key after the
  // pool unit filled in the login data and pooling options.
  virtual TClass GetConnectionParametersClass();
  virtual TClass GetConnectionPoolingManagerClass();
  virtual void FillConnectionParameters(TCRConnectionParameters& Parameters);

  // Convenience operations (DAConnectionOps.cpp). One statement through the
  // internal statement: Params are the values of its parameters in order
  // (integers of up to 32 bits as Integer); the result parameter's value,
  // or Null without one.
  virtual Variant ExecSQL(const String& Text, const std::vector<Variant>& Params);
  Variant ExecSQL(const String& Text) { return ExecSQL(Text, {}); }
  // Params are name/value pairs (or one Null); Exception SInvalidParamsArray
  // otherwise. Unassigned without a result parameter.
  virtual Variant ExecSQLEx(const String& Text, const std::vector<Variant>& Params);
  // The stored procedure Name with its described parameters: the values in
  // order (the result parameter skipped), or as name/value pairs; inputs
  // left without a value are unbound.
  virtual Variant ExecProc(const String& Name, const std::vector<Variant>& Params);
  virtual Variant ExecProcEx(const String& Name, const std::vector<Variant>& Params);
  // Name lists from a metadata component; List is cleared and filled, with
  // names quoted where the dialect needs it.
  virtual void GetTableNames(TStrings* List, bool AllTables = false, bool OnlyTables = false);
  virtual void GetDatabaseNames(TStrings* List);
  virtual void GetStoredProcNames(TStrings* List, bool AllProcs = false);
  virtual void GetFieldNames(const String& TableName, TStrings* List);
  // The primary key's columns; empty for a table without one.
  virtual void GetKeyFieldNames(const String& TableName, TStrings* List);
  // Applies the cached updates of the data sets (ApplyUpdates(): every data
  // set of this connection) in their update transactions, repeating the
  // whole apply after a failover (DAConnectionApply.cpp) unless a commit of
  // it was under way (RaiseApplyOutcomeUnknown). A data set of another
  // connection is refused before anything is applied. On failure only this
  // call's work is undone: a transaction it started is rolled back, one that
  // was already active back to a savepoint taken first.
  virtual void ApplyUpdates();
  virtual void ApplyUpdates(const std::vector<TCustomDADataSet*>& DataSets);
  // Rewrites every row of the table so that Fields are stored encrypted by
  // Encryptor; the name goes into the SQL through the dialect's quoting.
  virtual void EncryptTable(const String& TableName, TCREncryptor* Encryptor, const String& Fields);
  // New components bound to this connection (owned by AOwner, or by the
  // caller when it is nullptr); the update engine runs its statements
  // through such a data set.
  virtual TCustomDADataSet* CreateDataSet(TComponent* AOwner = nullptr);
  virtual TCustomDASQL* CreateSQL();
  virtual TDAMetaData* CreateMetaData();
  // The internal statement, made by CreateSQL on first use.
  TCustomDASQL* GetSQL();
  TDAParam* ParamByName(StringView Name);

  const TDAConnectionErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TDAConnectionErrorEvent Value) { FOnError = std::move(Value); }
  const TDAConnectionLoginEvent& OnLogin() const { return FOnLogin; }
  void SetOnLogin(TDAConnectionLoginEvent Value) { FOnLogin = std::move(Value); }
  const TConnectionLostEvent& OnConnectionLost() const { return FOnConnectionLost; }
  void SetOnConnectionLost(TConnectionLostEvent Value) { FOnConnectionLost = std::move(Value); }

  void RegisterClient(TObject* Client, TConnectChangeEvent Event = nullptr) override;
  void UnRegisterClient(TObject* Client) override;

  // While OnConnectionLost runs: the reconnect attempt it is asked about
  // (0 for the error itself, 1 after one failed reconnect, ...).
  int ReconnectAttempt() const { return FReconnectAttempt; }

protected:
  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void DoConnect() override { OpenConnection(); }
  void DoDisconnect() override { CloseConnection(); }
  bool GetConnected() override;
  // Copies the settings, events and rules into another connection.
  void AssignTo(TPersistent* Dest) const override;

  virtual void OpenConnection();
  virtual void CloseConnection();
  // Lets go of the registered statements, data sets and metadata.
  virtual void DetachComponents();
  // The lower connection: login data and hooks; the base settings by code.
  virtual void SetConnectionProps(TCRConnection* Conn);
  virtual void SetBaseConnectionProps(TCRConnection* Conn);
  // The provider's classes: the base fails an assertion "Must be
  // overrided" and answers the abstract class.
  virtual TClass GetIConnectionClass();
  virtual TCRCommandClass GetICommandClass();
  virtual TClass GetIRecordSetClass();
  virtual TClass GetIMetaDataClass();
  virtual TClass GetITransactionClass();
  // False: data sets and statements run in the used transaction.
  virtual bool IsMultipleTransactionsSupported();
  virtual bool NeedTransactionForApply() { return IsMultipleTransactionsSupported(); }
  void CreateIConnection();
  virtual void SetIConnection(TCRConnection* Value);
  // The field type map of the connection's rules.
  virtual TFieldTypeMapClass GetFieldTypeMapClass();
  virtual TObjectPtr<TDAMapRules> CreateDataTypeMap();
  virtual TSQLMonitorClass SQLMonitorClass();
  // TCustomConnectDialog in the base; nullptr shows no dialog.
  virtual TClass ConnectDialogClass();
  // Closes every bound transaction by force, then they let go of the lower
  // connection.
  virtual void DisconnectTransaction();
  // Counted connect and disconnect (see the .cpp); InternalConnect's count
  // is the connection's count afterwards.
  virtual void InternalConnect();
  virtual void InternalDisconnect();
  virtual String GetConnectServer() { return FServer; }
  virtual bool NeedLoginPrompt();
  // Failover.
  virtual int PushOperation(TConnLostCause Operation, bool AllowFailOver);
  virtual void PopOperation(int Pushed);
  virtual void SaveTransactionsState();
  virtual void RestoreAfterFailOver();
  virtual bool IsFailOverAllowed();
  virtual TConnLostCause DetectConnLostCause(TObject* Component);
  virtual void DoError(const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
                       int ReconnectAttempt, TConnLostCause& ConnLostCause);
  virtual void GetLoginParams(TStrings* List);
  virtual void SetLoginParams(TStrings* List);
  virtual String DefaultTableSchema() { return String(); }
  virtual bool DetectInTransaction(bool CanActivate);
  virtual bool GetInTransaction() { return DetectInTransaction(false); }
  virtual TDATransaction* UsedTransaction();
  virtual void AssignConnectParams(TCustomDAConnection* Source);
  virtual std::unique_ptr<TDAConnectionOptions> CreateOptions();
  virtual std::unique_ptr<TPoolingOptions> CreatePoolingOptions();
  // A builder over GetConnectionStringParam and SetConnectionStringParam.
  virtual std::unique_ptr<TConnectionStringBuilder> CreateConnectionStringBuilder();
  // Made on first use.
  TConnectionStringBuilder* ConnectionStringBuilder();
  // The builder when one was made, else nullptr.
  TConnectionStringBuilder* ConnectionStringBuilderIfMade() const {
    return FConnectionStringBuilder.get();
  }
  virtual String GetConnectString();
  virtual void WriteConnectString(const String& Value);
  virtual void AddTransaction(TDATransaction* Transaction);
  virtual void RemoveTransaction(TDATransaction* Transaction);
  // Each byte complemented, both ways.
  virtual TBytes EncryptPasswordBytes(const TBytes& Value) const;
  virtual TBytes DecryptPasswordBytes(const TBytes& Value) const;

  TDATransaction* GetDefaultTransaction();
  // Lower connection code 5 False, or back to AutoCommit.
  void SuppressAutoCommit();
  void RestoreAutoCommit();
  TCRConnection* GetIConnection() const { return FIConnection; }
  TDATransaction* InternalDefTransaction();
  bool ShouldShowPrompt() const { return FShouldShowPrompt; }
  bool InProcessError() const { return FInProcessError; }
  void SetLockLoginPrompt(bool Value) { FLockLoginPrompt = Value; }
  bool StreamedConnectedFlag() const { return FStreamedConnected; }
  // The registered components, and the SQL statements among them.
  const std::vector<TDAConnectionClient*>& DAClients() const { return FDAClients; }
  // Every transaction lets go of the lower connection, which is then
  // returned to its pool or freed (a descendant bound to another provider
  // drops the old provider's connection).
  void FreeIConnection();
  // Makes the internal statement when missing.
  virtual void CheckCommand();

private:
  friend class TDATransaction;
  friend class TDAConnectionOptions;
  friend class TDAConnectionMapRules;
  friend class TDBAccessUtils;

  // Operation on the default transaction; nothing without one (while
  // being destroyed).
  template <typename F>
  void ForDefaultTransaction(F Operation) {
    if (TDATransaction* T = GetDefaultTransaction())
      Operation(T);
  }
  // A new lower connection: from the pool, or of GetIConnectionClass.
  TCRConnection* NewIConnection();
  // A lower connection let go of: back to its pool, or freed.
  static void ReleaseIConnection(TCRConnection* Conn);
  // Every bound transaction lets go of the lower connection.
  void ReleaseIConnectionFromTransactions();
  // Disconnect notification, repeated once per client that answers with a
  // lost connection; the error to raise afterwards, or nullptr.
  std::unique_ptr<Exception> NotifyDisconnect();
  void FireReconnectSuccess();
  // Frees the internal statement (through its teardown unless Teardown is
  // False: the connection was deleted without one).
  void FreeCommand(bool Teardown);
  // The statement's parameters from Params by position or by name.
  Variant ExecCommand(bool ByName, bool SkipResult, bool UnbindInputs,
                      const std::vector<Variant>& Params, bool NullWithoutResult);

  String FUsername;
  String FPassword;
  String FServer;
  bool FAutoCommit = true;
  bool FConvertEOL = false;
  bool FDebug = false;
  bool FPooling = false;
  std::unique_ptr<TPoolingOptions> FPoolingOptions;
  std::unique_ptr<TDAConnectionOptions> FOptions;
  std::unique_ptr<TConnectionStringBuilder> FConnectionStringBuilder;
  TObjectPtr<TDAMapRules> FDataTypeMap;
  TCRConnection* FIConnection = nullptr; // owned unless it came from a pool
  TCustomDASQL* FCommand = nullptr;      // the internal statement, owned
  std::unique_ptr<TDATransactions> FTransactions;
  TDATransaction* FDefaultTransaction = nullptr;     // not owned; free notification
  TDATransaction* FInternalDefTransaction = nullptr; // owned as a sub-component
  std::vector<TDAConnectionClient*> FDAClients;      // not owned; they unregister
  int FConnectCount = 0;
  bool FShouldShowPrompt = true;
  bool FLockLoginPrompt = false;
  bool FStreamedConnected = false;
  bool FInProcessDisconnecting = false;
  bool FInProcessError = false;
  bool FClosing = false; // CloseConnection runs
  int FReconnectAttempt = 0;
  TOperationsStack FOperationsStack;
  int FOperationsStackLen = 0;
  std::unique_ptr<TCriticalSection> hRegisterClient;
  TCRIOHandler* FIOHandler = nullptr;             // not owned; free notification
  TCustomConnectDialog* FConnectDialog = nullptr; // not owned; free notification
  TDAConnectionErrorEvent FOnError;
  TDAConnectionLoginEvent FOnLogin;
  TConnectionLostEvent FOnConnectionLost;
};

// The fields a login form shows.
enum TConnectDialogOptionKind : uint8_t {
  okServer,
  okUserName,
  okPassword,
  okDatabase,
  okPort,
  okDirect,
  okAuthentication,
  okRole,
  okClientLibrary,
  okProtocol,
  okSchema,
  okHome,
};

// The built-in texts of the dialog; lsCustom keeps the texts set by hand.
enum TLabelSet : uint8_t {
  lsCustom,
  lsEnglish,
  lsFrench,
  lsGerman,
  lsItalian,
  lsPolish,
  lsPortuguese,
  lsRussian,
  lsSpanish,
};

// One field of the login form: its label, whether it shows, and its place.
class TConnectDialogOption : public TPersistent {
  RENOVO_CLASS(TConnectDialogOption)
public:
  TConnectDialogOption(TCustomConnectDialog* Owner, TConnectDialogOptionKind Kind, int Order,
                       bool Visible);
  ~TConnectDialogOption() override;

  TConnectDialogOptionKind Kind() const { return FKind; }
  const String& Caption() const { return FCaption; }
  // A changed text makes the dialog's texts custom.
  void SetCaption(const String& Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  int Order() const { return FOrder; }
  // A negative order is ignored.
  void SetOrder(int Value) {
    if (Value >= 0)
      FOrder = Value;
  }

protected:
  // Into another option: the caption and visibility only.
  void AssignTo(TPersistent* Dest) const override;

private:
  TCustomConnectDialog* FOwner; // not owned
  TConnectDialogOptionKind FKind;
  String FCaption;
  bool FVisible;
  int FOrder;
};

// The login dialog a connection shows: its texts (one of the built-in label
// sets or custom), the fields, the history of servers and the last login in
// the settings store under the current user (the registry on Windows), and
// the form procedure a user interface installs (ConnectDialogFormProc):
// without one Execute answers False and the connection keeps its values. The
// form stores the entered server, user name and password in the connection
// and connects it before answering True.
class TCustomConnectDialog : public TComponent {
  RENOVO_CLASS(TCustomConnectDialog)
public:
  explicit TCustomConnectDialog(TComponent* AOwner);
  ~TCustomConnectDialog() override;

  virtual bool Execute();
  TCustomDAConnection* Connection() const { return FConnection; }
  void SetConnection(TCustomDAConnection* Value) { FConnection = Value; }

  int Retries() const { return FRetries; }
  void SetRetries(int Value) { FRetries = static_cast<uint16_t>(Value); }
  const String& DialogClass() const { return FDialogClass; }
  void SetDialogClass(const String& Value) { FDialogClass = Value; }
  // Whether the password is stored with the saved login (scrambled).
  bool SavePassword() const { return FSavePassword; }
  void SetSavePassword(bool Value) { FSavePassword = Value; }
  bool StoreLogInfo() const { return FStoreLogInfo; }
  void SetStoreLogInfo(bool Value) { FStoreLogInfo = Value; }
  bool UseServerHistory() const { return FUseServerHistory; }
  void SetUseServerHistory(bool Value) { FUseServerHistory = Value; }
  bool NeedConnect() const { return FNeedConnect; }
  void SetNeedConnect(bool Value) { FNeedConnect = Value; }

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value);
  const String& ConnectButton() const { return FConnectButton; }
  void SetConnectButton(const String& Value);
  const String& CancelButton() const { return FCancelButton; }
  void SetCancelButton(const String& Value);
  TConnectDialogOption* Server() const { return FServerOption.get(); }
  TConnectDialogOption* UserName() const { return FUserNameOption.get(); }
  TConnectDialogOption* Password() const { return FPasswordOption.get(); }
  const String& ServerLabel() const { return FServerOption->Caption(); }
  void SetServerLabel(const String& Value) { FServerOption->SetCaption(Value); }
  const String& UsernameLabel() const { return FUserNameOption->Caption(); }
  void SetUsernameLabel(const String& Value) { FUserNameOption->SetCaption(Value); }
  const String& PasswordLabel() const { return FPasswordOption->Caption(); }
  void SetPasswordLabel(const String& Value) { FPasswordOption->SetCaption(Value); }
  TLabelSet LabelSet() const { return FLabelSet; }
  virtual void SetLabelSet(TLabelSet Value);
  // Called by an option whose caption changed.
  void OptionChanged();

  // Where the history and the login are kept: GetKeyPath (empty in the
  // base; descendants end theirs with "\") + "Connect".
  virtual String GetKeyPath();
  virtual String GetServerStoreName();
  virtual String GetServerListKeyPath();
  // The history, the last server used first, each server once.
  virtual void SaveServerListToRegistry();
  // List is left as it was when there is no history.
  virtual void LoadServerListFromRegistry(TStrings* List);
  // The login of the application key (Key) from and to the connection.
  virtual void SaveInfoToRegistry(StringView Key);
  virtual void LoadInfoFromRegistry(StringView Key);
  // The servers the server field offers: with UseServerHistory off those of
  // the enumerator (made of GetServerEnumeratorClass, and made anew when
  // that names another class) when it finds any, else the history.
  virtual void GetServerList(TStrings* List);
  // The provider's enumerator class; each provider's dialog overrides it
  // (the base fails an assertion).
  virtual TClass GetServerEnumeratorClass();
  TCRServerEnumerator* ServerEnumerator() const { return FServerEnumerator.get(); }
  // Takes Value (owned; the same one changes nothing, another frees the old).
  virtual void SetServerEnumerator(TCRServerEnumerator* Value);
  // The form class a provider's dialog proposes; none in the base.
  virtual TClass DefaultDialogClass() { return nullptr; }
  // The legacy streamed values: the three labels set the option captions
  // (while loading they leave LabelSet alone); "SavePassword" is ignored.
  void ReadServerLabel(const String& Value) { SetServerLabel(Value); }
  void ReadUsernameLabel(const String& Value) { SetUsernameLabel(Value); }
  void ReadPasswordLabel(const String& Value) { SetPasswordLabel(Value); }
  void ReadLegacySavePassword(bool /*Value*/) {}
  // Options sorted by Order when Ordered.
  virtual void GetOptions(std::vector<TConnectDialogOption*>& Options, bool Ordered);
  // The key of the application's saved login.
  String ApplicationKeyPath();

private:
  TCustomDAConnection* FConnection = nullptr; // not owned; cleared by the connection
  uint16_t FRetries = 3;
  String FDialogClass;
  bool FSavePassword = false;
  bool FStoreLogInfo = true;
  bool FUseServerHistory = true;
  bool FNeedConnect = true;
  String FCaption;
  String FConnectButton;
  String FCancelButton;
  std::unique_ptr<TConnectDialogOption> FServerOption;
  std::unique_ptr<TConnectDialogOption> FUserNameOption;
  std::unique_ptr<TConnectDialogOption> FPasswordOption;
  TLabelSet FLabelSet = lsCustom;
  bool InSetLabelSet = false;
  std::unique_ptr<TCRServerEnumerator> FServerEnumerator;
};

// The form procedure of login dialogs; nullptr: no dialog can be shown.
extern bool (*ConnectDialogFormProc)(TCustomConnectDialog* Dialog);

// ---------------------------------------------------------------------------
// Transactions

enum TTransactionType : uint8_t { ttNative, ttMTS };
enum TCRTransactionAction : uint8_t { taCommit, taRollback };

class TDATransaction;
using TDATransactionErrorEvent =
    std::function<void(TObject* Sender, const EDAError& E, bool& Fail)>;

// A transaction over its connections. It binds a lower transaction (its
// own, or for a connection's internal default transaction the lower
// connection's own), starts, commits and rolls back with events and SQL
// monitor pairs, counts the components that hold it (GainTransaction,
// AutoCommitTransaction, ReleaseTransaction), closes itself with
// DefaultCloseAction when its connection disconnects, and saves and
// restores its state around a reconnect. Freed with Free: its teardown
// closes it by force and leaves its connections.
class TDATransaction : public TComponent {
  RENOVO_CLASS(TDATransaction)
public:
  explicit TDATransaction(TComponent* AOwner);
  ~TDATransaction() override;

  virtual void StartTransaction();
  virtual void Commit();
  virtual void Rollback();
  virtual void CommitRetaining();
  virtual void RollbackRetaining();
  virtual void Savepoint(const String& Name);
  virtual void ReleaseSavepoint(const String& Name);
  virtual void RollbackToSavepoint(const String& Name);
  // In a transaction (asks the lower transaction).
  bool Active() { return DetectInTransaction(false); }

  // Use by statements and data sets around each execution.
  virtual void GainTransaction();
  virtual void AutoCommitTransaction(bool NeedCommit);
  virtual void ReleaseTransaction();
  // Commits or rolls back per DefaultCloseAction when active; with Force the
  // errors are dropped (the lower transaction reset).
  virtual void CloseTransaction(bool Force = false);
  // True: a statement may commit a transaction started explicitly.
  virtual bool CanAutoCommitExplicit() { return true; }
  // The default connection, else the first connection, else nullptr.
  virtual TCustomDAConnection* UsedConnection();
  // Spans one more connection (once) / one less. An active transaction
  // first closes (a distributed one enlists or unenlists the connection).
  virtual void AddConnection(TCustomDAConnection* Connection);
  virtual void RemoveConnection(TCustomDAConnection* Connection);

  TCustomDAConnection* DefaultConnection() const { return FDefaultConnection; }
  void SetDefaultConnection(TCustomDAConnection* Value);
  TTransactionType TransactionType() const { return FTransactionType; }
  void SetTransactionType(TTransactionType Value);
  TCRIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  void SetIsolationLevel(TCRIsolationLevel Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TCRTransactionAction DefaultCloseAction() const { return FDefaultCloseAction; }
  void SetDefaultCloseAction(TCRTransactionAction Value) { FDefaultCloseAction = Value; }
  int ConnectionsCount() const { return FConnections->Count(); }
  TCustomDAConnection* Connections(int Index) const { return FConnections->GetItems(Index); }
  // Whether DefaultConnection is streamed: set, and this is not that
  // connection's internal default transaction.
  bool IsDefaultConnectionStored() const;

  const TDATransactionErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TDATransactionErrorEvent Value) { FOnError = std::move(Value); }
  void SetOnStart(TNotifyEvent Value) { FOnStart = std::move(Value); }
  void SetOnCommit(TNotifyEvent Value) { FOnCommit = std::move(Value); }
  void SetOnRollback(TNotifyEvent Value) { FOnRollback = std::move(Value); }
  void SetOnCommitRetaining(TNotifyEvent Value) { FOnCommitRetaining = std::move(Value); }
  void SetOnRollbackRetaining(TNotifyEvent Value) { FOnRollbackRetaining = std::move(Value); }

  TCRTransaction* GetITransaction() const { return FITransaction; }
  int TrStartCount() const { return FTrStartCount; }
  int UnCommitedStatementCount() const { return FUnCommitedStatementCount; }
  bool ExplicitlyStarted() const { return FExplicitlyStarted; }
  bool Prepared() const { return FPrepared; }

protected:
  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // TMTSTransaction for ttMTS; otherwise an assertion "Must be overrided"
  // (a descendant names its provider's class).
  virtual TClass GetITransactionClass();
  virtual void SetITransaction(TCRTransaction* Value);
  virtual bool DetectInTransaction(bool CanActivate);
  virtual void CheckActive();
  virtual void CheckInactive();
  // An assertion "Must be overrided"; a descendant names its monitor.
  virtual TSQLMonitorClass SQLMonitorClass();

  // Binds the lower transaction when it is missing or of another class.
  void CheckITransaction();
  void PrepareTransaction(bool CheckOnly);
  void UnPrepareTransaction();
  // The lower transaction's error hook.
  void DoError(const Exception& E, bool& Fail);
  // Failover (from the connection).
  void SaveFailOverState();
  // Whether no lower connection of the transaction's was found lost.
  bool ConnectionsValid();
  void RestoreFailOverState();
  // The shared lower transaction of a connection's internal default
  // transaction is no longer this one's to use.
  void ReleaseITransaction();
  // Lets go of Connection's lower connection.
  void ReleaseIConnection(TCRConnection* Conn);
  // Whether the lower transaction is the default connection's own (its
  // lower connection's internal transaction) rather than one of this
  // transaction's. A change first lets go of the lower transaction it has.
  bool ShareTransaction() const { return FShareTransaction; }
  void SetShareTransaction(bool Value);

private:
  friend class TCustomDAConnection;
  friend class TDBAccessUtils;

  // The statements, data sets and metadata components of the transaction's
  // connections that run in this transaction.
  std::vector<TDAConnectionClient*> ClientsUsingThis(bool SupportingMultipleOnly);
  // Commit or Rollback, with the monitor, hooks and events; the same for
  // the retaining forms.
  void EndTransaction(bool IsCommit);
  void EndRetaining(bool IsCommit);
  bool IsMonitoring();

  bool FDesignCreate = false;
  TCustomDAConnection* FDefaultConnection = nullptr; // also in FConnections; free notification
  std::unique_ptr<TDAConnections> FConnections;
  TCRTransaction* FITransaction = nullptr; // owned unless FShareTransaction
  bool FShareTransaction = false;
  int FTrStartCount = 0;
  int FUnCommitedStatementCount = 0;
  bool FExplicitlyStarted = false;
  bool FDisconnectedMode = false;
  int FFailOverSatus = 0;
  bool FPrepared = false;
  TTransactionType FTransactionType = ttNative;
  TCRTransactionAction FDefaultCloseAction = taRollback;
  TCRIsolationLevel FIsolationLevel = ilReadCommitted;
  bool FReadOnly = false;
  bool FInProcessError = false;
  TDATransactionErrorEvent FOnError;
  TNotifyEvent FOnStart;
  TNotifyEvent FOnCommit;
  TNotifyEvent FOnRollback;
  TNotifyEvent FOnCommitRetaining;
  TNotifyEvent FOnRollbackRetaining;
};

// ---------------------------------------------------------------------------
// Distributed transactions

// The coordinator's transaction and dispenser, as far as a distributed
// transaction uses them (COM-style: the first three slots are
// QueryInterface, AddRef and Release). Results are HRESULTs.
struct ICRTransactionSC {
  virtual int32_t RENOVO_COM_CALL QueryInterface(const TGUID& Iid, void** Object) = 0;
  virtual uint32_t RENOVO_COM_CALL AddRef() = 0;
  virtual uint32_t RENOVO_COM_CALL Release() = 0;
  virtual int32_t RENOVO_COM_CALL Commit(int32_t Retaining, uint32_t TC, uint32_t RM) = 0;
  virtual int32_t RENOVO_COM_CALL Abort(void* Reason, int32_t Retaining, int32_t Async) = 0;
  virtual int32_t RENOVO_COM_CALL GetTransactionInfo(void* Info) = 0;

protected:
  ~ICRTransactionSC() = default;
};

struct ICRTransactionDispenserSC {
  virtual int32_t RENOVO_COM_CALL QueryInterface(const TGUID& Iid, void** Object) = 0;
  virtual uint32_t RENOVO_COM_CALL AddRef() = 0;
  virtual uint32_t RENOVO_COM_CALL Release() = 0;
  virtual int32_t RENOVO_COM_CALL GetOptionsObject(void** Options) = 0;
  virtual int32_t RENOVO_COM_CALL BeginTransaction(void* Outer, int32_t IsoLevel, uint32_t IsoFlags,
                                                   void* Options,
                                                   ICRTransactionSC** Transaction) = 0;

protected:
  ~ICRTransactionDispenserSC() = default;
};

// Ends an apply of cached updates whose connection was lost and restored
// after it had asked for a commit: the server may have stored the updates
// or not, so the apply is not run again. Raises the lost connection's error
// (its class and number, so it stays fatal) with a text that says so; the
// caller has made the updates pending again.
[[noreturn]] void RaiseApplyOutcomeUnknown(const EFailOver& E);

// The coordinator's isolation levels for each TCRIsolationLevel it takes;
// any other raises EDatabaseError SMTSIsolationNotSupported.
int32_t MTSIsolationLevel(TCRIsolationLevel Level);

// A lower transaction run by the transaction coordinator: its connections
// are enlisted in the coordinator's transaction.
class TMTSTransaction : public TCRTransaction {
  RENOVO_CLASS(TMTSTransaction)
public:
  TMTSTransaction();
  // Releases the coordinator's objects it still holds.
  ~TMTSTransaction() override;

  bool AddConnection(TCRConnection* Connection) override;
  bool RemoveConnection(TCRConnection* Connection) override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;
  // The coordinator's transaction while one is active.
  void* GetMTSTransaction() override { return FMTSTrans; }

protected:
  virtual void StartMTSTransaction();
  virtual void CompleteMTSTransaction(bool Commit);
  virtual void EnlistConnection(TCRConnection* Connection);
  virtual void UnEnlistConnection(TCRConnection* Connection);

private:
  ICRTransactionDispenserSC* FMTSGC = nullptr; // one reference held
  ICRTransactionSC* FMTSTrans = nullptr;       // one reference held while active
};

} // namespace renovo
