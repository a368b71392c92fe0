// oracle/provider/OraClassesUni.h - the Oracle lower-layer classes: the
// connection, the command and the record set, with the settings the
// provider's options deliver to them by property code.
//
// The connection opens and closes its session in OraClassesUni.cpp
// (environment, call style, logon, disconnection, versions, errors) and sets
// the session up in OraSessionUni.cpp (NLS values, the session query, the
// optimizer mode, the client identifier, the schema, and the statements the
// connection runs on its own); statements and fetching come with the command
// and record-set units that complete these classes.
#pragma once

#include "access/CRAccess.h"
#include "core/Blobs.h"
#include "net/CRVio.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraThreadsUni.h"
#include "oracle/provider/OraTypeMappingUni.h"
#include "rtl/Lists.h"
#include "rtl/SyncObjs.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace renovo {

class EOraError;

// The NLS session parameters a connection sets or reads.
enum TNlsParamType : uint8_t {
  nlsDateLanguage,
  nlsDateFormat,
  nlsNumericCharacters,
  nlsTimeStampFormat,
  nlsTimeStampTZFormat,
};

// One NLS session parameter: a value the user set survives disconnection, a
// value only read from the server is read again on the next session.
struct TNlsSessionParam {
  String Name;
  String Value;
  bool IsUserDefined = false;
};

// How a connection obtains its session: its own logon, a session of an OCI
// session pool, or one of the distributed-transaction service.
enum TConnectionType : uint8_t { ctDefault, ctOCIPooled, ctMTSPooled };

// Asked during failover with the event and the failover type; setting Retry
// asks the client library to try again.
using TFailoverCallback =
    std::function<void(uint32_t FailoverState, uint32_t FailoverType, bool& Retry)>;

// Told of a warning (a call that succeeded with information) with the
// error that describes it.
using TInfoMessageCallback = std::function<void(const EOraError& E)>;

// The version text of a server banner: from one character before its first
// "." (two when the character two before it is a digit) up to the first
// blank after that; empty without a "." or without that blank.
String ExtractServerVersion(const String& Banner);

// The session query of a connection: the PL/SQL block that reads the
// character lengths and the NLS values of the session (the two time-stamp
// formats only from server version 8000) and, when AskCharsetId, the
// character-set id of CharsetName, or of the client's character set when
// CharsetName is empty. The name goes in as a literal with its quotes
// doubled.
String OraSessionInfoSQL(int ServerVersion, bool AskCharsetId, const String& CharsetName);

// One Oracle session, reached through the Oracle Call Interface (OCI 7.3 or
// OCI 8 call style) or, in Direct mode, through the Direct network layer.
// Used by one thread at a time.
class TOCIConnection : public TCRConnection {
  RENOVO_CLASS(TOCIConnection)
  RENOVO_PROPS
public:
  TOCIConnection();
  ~TOCIConnection() override;

  // Joins a distributed transaction through the distributed-transaction
  // service: refuses a read-only transaction and any isolation level but
  // read committed. A join that fails leaves the connection not enlisted.
  void Enlist(TCRTransaction* Transaction) override;
  // Leaves the distributed transaction; nothing when not enlisted.
  void UnEnlist(TCRTransaction* Transaction) override;
  // TOCICommand, TOCIRecordSet, TOraMapRules.
  TCRCommandClass GetCommandClass() override;
  TClass GetRecordSetClass() override;
  TClass GetMapRulesClass() override;
  // TOCITransaction.
  TClass GetTransactionClass() override;
  // TOCIMetaData (OraMetaDataUni.cpp).
  TClass GetMetaDataClass() override;
  // TOCILoader (OraLoaderUni.cpp).
  TClass GetLoaderClass() override;
  // The internal command never commits on its own.
  void InitInternalCommand(TCRCommand* Command) override;
  // A server object value of DataType: the object, reference, collection,
  // XMLTYPE and ANYDATA kinds (EDatabaseError SOperationNotSupported until
  // their classes exist); EOCIError SInvalidObjectType for any other code.
  TDBObject* CreateObject(uint16_t DataType, TCRTransaction* Transaction) override;

  // Opens the session: environment and service context, call style, logon,
  // then the base part. Nothing when connected. A failure leaves the
  // connection closed with every handle of the attempt freed.
  void Connect(const String& ConnectString) override;
  // Ends the session (when this connection opened it), frees its handles,
  // releases the service context and forgets what the session told.
  // Nothing when not connected.
  void Disconnect() override;
  // Asks the server whether the session works: OCIPing, or where the home
  // or the server lacks it (the Direct home, a home or server below 10.2)
  // an empty PL/SQL block through the internal command. Errors propagate;
  // EOCIError SConnectionClosed when not connected.
  void Ping() override;
  // False at once for a connection marked invalid; otherwise probes the
  // session (OCIPing, or a commit of the internal transaction where Ping
  // runs a block) and marks it invalid when that raises.
  bool CheckIsValid() override;
  // Hands a pooled connection back without its failover handler.
  void ReturnToPool() override;
  // Copies the settings of a TOCIConnection.
  void Assign(TCRConnection* Source) override;
  // Shares Source's session: this connection's Disconnect releases its
  // reference and leaves the session to its owner.
  void AssignConnect(TCRConnection* Source) override;
  // The version text (10.2.0.1.0), the banner, the home's version text.
  String GetServerVersion() override;
  String GetServerVersionFull() override;
  String GetClientVersion() override;
  // The version as a number (10.2.0.1 is 10201); 0 when unknown.
  int GetOracleVersion();
  // 2000 or 4000.
  int GetMaxStringSize();
  // The column names of a table or view, following synonyms (one link at
  // most); empty when the name cannot be described. EOraError 4043 when the
  // name is another kind of object.
  void GetTableFields(const String& TableName, std::vector<String>& Fields);
  // Changes the user's password, on the open session or on a temporary one,
  // and keeps the new password for the next logon.
  void ChangePassword(const String& NewPassword);
  // Uses a service context made elsewhere: not native, so Disconnect neither
  // ends the session nor detaches. Disconnects first unless unchanged.
  void SetOCISvcCtx(TOCISvcCtx* Value);
  // The OCI 7 logon data area: this connection's own after an OCI 7.3
  // logon, or one given by SetLDA; nullptr otherwise.
  void* GetLDA() const { return LDA; }
  // Uses a session opened elsewhere through its logon data area (nullptr:
  // none): not native and connected, the area stays its owner's. With the
  // OCI 8 call style the service context is made from the area. Disconnects
  // first unless unchanged.
  void SetLDA(void* Value);

  // Makes Name the session's current schema (empty: the default schema);
  // the name is one identifier by the Oracle rules (quoted when it needs
  // quotes), so no text of it can change the statement. EOraError 1435
  // SSchemaNotExist for an unknown schema; EOCIError SConnectionClosed when
  // not connected. Clears the cached schema.
  void SetCurrentSchema(const String& Name);
  // The session's current schema (quoted where it needs quotes): asked of
  // the server from version 8.1, else Schema or the default schema.
  // EOCIError SConnectionClosed when not connected.
  String GetCurrentSchema();
  // "SYS" for the SYS connect modes (not cmSysASM), else the user name by
  // the Oracle identifier rules.
  String GetDefaultSchema();
  // Schema normalised when set, else the current schema; asked once per
  // session.
  String GetCachedSchema();
  // The session user (quoted where it needs quotes): asked of the server
  // from version 8.1, else the user name. Not connected: as above.
  String GetCurrentUser();
  // GetCurrentUser, asked once per session.
  String GetCachedUser();

  // Turns a call status into an error: a warning (status 1 other than
  // ORA-24344) goes to the info hook and returns; an error goes through
  // DoError when UseCallback is set and is raised unless the hook cleared
  // Fail (then EAbort). Context is the service context the call was made
  // on (nullptr: this connection's), whose error handle holds the error. A
  // call on a context that is no longer this connection's (a cursor that
  // outlived its session through a failover) raises without DoError: its
  // session was handled as lost already, and the one open now is not.
  void OraError(TOCICallStyle CallStyle, sword ErrorCode, bool UseCallback, TObject* Component,
                const TOCISvcCtx* Context = nullptr);
  // OraError for a non-zero status with the current call style.
  void Check(sword Status);
  // EOCIError SOCINotInited unless the call style is OCI 7.3 or OCI 8,
  // SNeedOCI73 unless it is OCI 7.3, SNeedOCI80 unless it is OCI 8.
  void CheckOCI() const;
  void CheckOCI73() const;
  void CheckOCI80() const;
  // Breaks the call in progress, from another thread: obreak on the logon
  // data area (OCI 7.3) or OCIBreak. Nothing when not connected. Takes no
  // lock (the call it breaks holds it) and asks no failover hook.
  void BreakExec();
  // Non-blocking calls on or off (onbset, onbclr) while connected with the
  // OCI 7.3 call style; nothing otherwise.
  void SetNonBlocking(bool Value);
  // Enter and leave the session lock when ThreadSafety is on.
  void Lock();
  void Release();
  // A test seam: called, when set, by a thread that finds the session lock
  // held by another and is about to wait for it.
  static inline void (*LockWaitHook)(TOCIConnection* Connection) = nullptr;

  // Threads (OraThreadsUni.cpp).
  //
  // Arms the watchdog for the call that follows: with the OCI 8 call style
  // only, the watchdog made on first use.
  void RunTimeoutThread(int Seconds);
  // The watched call has ended; nothing without a watchdog.
  void StopTimeoutThread();
  // nullptr until a call was watched.
  TTimeoutThread* TimeoutThread() const { return FTimeoutThread; }
  // Starts a worker that runs RunMethod and then has EndMethod called on the
  // main thread (the utility window is made first). EOCIError
  // SConnectionUnusable on an unusable connection.
  TExecThread* RunThread(TRunMethod RunMethod, TEndMethod EndMethod);
  // Stops a worker without killing it: breaks its call, sets its terminated
  // flag and waits StopThreadWaitMs. When it ended, it is freed and nothing
  // of it is delivered: true. Otherwise it is detached and this connection
  // becomes unusable until Disconnect (which waits for the worker): false.
  // Thread is cleared either way. Never raises.
  bool StopThread(TExecThread*& Thread);
  // A worker of this connection was detached: only Disconnect may be used.
  bool Unusable() const { return FUnusable.load(); }
  // EOCIError SConnectionUnusable when Unusable.
  void CheckUsable() const;
  // The error a worker ended with, on the main thread: an EOraError goes
  // to the connection's error handling, and a handler that clears the fail
  // flag turns it into a silent EAbort. Nothing for other errors.
  void HandleWorkerError(Exception* E);

  TOCISvcCtx* GetOCISvcCtx() const { return FOCISvcCtx; }
  TOCICallStyle OCICallStyle() const { return FOCICallStyle; }
  // Disconnects first when the style changes.
  void SetOCICallStyle(TOCICallStyle Value);
  TOCICallStyle OCICallStyleCommand() const { return FOCICallStyleCommand; }
  // The connection whose server and session a proxy logon borrows (not
  // owned); nullptr normally. Only while not connected.
  TOCIConnection* ProxyConnection() const { return FProxyConnection; }
  void SetProxyConnection(TOCIConnection* Value);
  // The server and session a proxy logon borrows: this connection's own,
  // or for a session taken from an OCI session pool, which keeps none here,
  // those of its service context.
  void GetLogonHandles(OCIServer*& Server, OCISession*& Session);
  TConnectionType ConnectionType() const { return FConnectionType; }
  // Only while not connected.
  void SetConnectionType(TConnectionType Value);
  int LastError() const { return FLastError; }
  void SetLastError(int Value) { FLastError = Value; }
  int CharsetId() const { return FCharsetId; }
  int InternalCharsetId() const { return FInternalCharsetId; }
  const TFailoverCallback& OnFailover() const { return FOnFailover; }
  void SetOnFailover(TFailoverCallback Value) { FOnFailover = std::move(Value); }
  // Warnings go to the connection's information hook; this sets it to a
  // callback that takes them as the Oracle errors they are.
  void SetOnInfoMessage(TInfoMessageCallback Value);
  // Registered with the client library for failover events (TAF).
  static sb4 RENOVO_OCI_CALL FailoverCallback(void* SvcCtx, void* Env, void* Context,
                                              ub4 FailoverType, ub4 FailoverEvent);

  bool ThreadSafety() const { return FThreadSafety; }
  TConnectMode ConnectMode() const { return FConnectMode; }
  bool EnableIntegers() const { return FEnableIntegers; }
  bool EnableLargeint() const { return FEnableLargeint; }
  bool EnableNumbers() const { return FEnableNumbers; }
  bool EnableWideOraClob() const { return FEnableWideOraClob; }
  const String& InternalName() const { return FInternalName; }
  bool DisconnectMode() const { return FDisconnectMode; }
  int ConnectionTimeout() const { return FConnectionTimeout; }
  bool StatementCache() const { return FStatementCache; }
  int StatementCacheSize() const { return FStatementCacheSize; }
  const String& HomeName() const { return FHomeName; }
  bool UnicodeEnvironment() const { return FUnicodeEnvironment; }
  bool Direct() const { return FDirect; }
  TIPVersion IPVersion() const { return FIPVersion; }
  const String& ClientIdentifier() const { return FClientIdentifier; }
  TOptimizerMode OptimizerMode() const { return FOptimizerMode; }
  const String& Schema() const { return FSchema; }
  int SubscriptionPort() const { return FSubscriptionPort; }
  bool EnableSQLTimeStamp() const { return FEnableSQLTimeStamp; }
  bool IntervalAsString() const { return FIntervalAsString; }
  bool UnicodeAsNational() const { return FUnicodeAsNational; }
  int SmallintPrecision() const { return FSmallintPrecision; }
  int IntegerPrecision() const { return FIntegerPrecision; }
  int LargeIntPrecision() const { return FLargeIntPrecision; }
  int FloatPrecision() const { return FFloatPrecision; }
  int BCDPrecision() const { return FBCDPrecision; }
  int BCDScale() const { return FBCDScale; }
  int FmtBCDPrecision() const { return FFmtBCDPrecision; }
  int FmtBCDScale() const { return FFmtBCDScale; }
  const String& Charset() const { return FCharset; }
  // Bytes per character; 0 while it is to be learned from the server.
  int CharLength() const { return FCharLength; }
  bool QueryCharLength() const { return FQueryCharLength; }
  bool UseUnicode() const { return FUseUnicode; }
  const TNlsSessionParam& NlsParam(TNlsParamType Type) const { return FNlsParams[Type]; }
  // The NLS value, read from the session first when it is empty.
  String GetNlsParam(TNlsParamType Type);
  // The longest and shortest character of the session's character set in
  // bytes, as the session query found them.
  int MaxCharLength() const { return FMaxCharLength; }
  int MinCharLength() const { return FMinCharLength; }

protected:
  void BeforeDestruction() override;

private:
  // The environment of the Direct home or of the home named HomeName.
  TOCIEnvironment* AllocEnvironment();
  // The home's call style when none is chosen or the home lacks it.
  void ResolveCallStyle();
  void LogonOCI73();
  void LogonOCI80(const String& ConnectString);
  // Frees the OCI 7 logon and host data areas.
  void FreeOCI7Areas();
  // Frees the logon handles (session, server, authentication information).
  void FreeLogonHandles();
  // The OCI 8 session modes of the connect mode and statement cache.
  ub4 SessionMode() const;
  // Attributes 10001, 10002 and the charset attributes of the Direct home.
  void SetDirectAttributes(OCISvcCtx* Svc, OCIError* Err);
  // OCI_ATTR_STMTCACHESIZE where a client home of version 9.2+ offers it.
  void ApplyStatementCacheSize();
  // Registers FailoverCallback on the server handle where the home allows.
  void RegisterFailover();
  // Whether the session is probed by a statement rather than OCIPing: the
  // Direct home, or a home or server below 10.2.
  bool ProbeByStatement();
  // Raises EOCIError SConnectionClosed unless connected.
  void CheckConnected() const;
  // A non-zero result of the distributed-transaction service raised as the
  // error the service context's error handle holds.
  void CheckMTS(sword Result);
  // Runs SQL, a block with one output text parameter, through the internal
  // command and returns the value quoted where it needs quotes.
  String QueryIdentifier(const String& SQL);

  // The session set-up after logon (OraSessionUni.cpp): the user's NLS
  // values, the session query, the optimizer mode, the client identifier
  // (by PL/SQL where the logon could not set it) and the schema.
  void SetupSession();
  // ALTER SESSION for every NLS value the user set, in TNlsParamType order.
  void SetSessionNlsParams();
  // ALTER SESSION SET <name>='<value>' with the quotes of the value doubled.
  void SetNlsParameter(const TNlsSessionParam& Param);
  // The session query when a charset is given or the char length is to be
  // learned.
  void InitSessionParameters();
  // Runs the session query; its errors only reset the character-set ids.
  void QuerySessionInfo();
  // ALTER SESSION SET OPTIMIZER_MODE; nothing for omDefault.
  void SetOptimizerMode();
  // DBMS_SESSION.SET_IDENTIFIER from server version 9000.
  void SetClientIdentifier();
  // Refuses an identifier whose first non-blank character is ":".
  static void CheckClientIdentifier(const String& Value);
  // The banner by a statement, for the OCI 7.3 call style.
  String QueryServerBanner();
  // Code 1015: a new name is looked up at once on an open connection.
  void SetCharset(const String& Value);
  // Codes 1044, 1045 and 1047: applied at once on an open connection.
  void ChangeClientIdentifier(const String& Value);
  void ChangeOptimizerMode(TOptimizerMode Value);
  void ChangeSchema(const String& Value);
  // OCI_HTYPE_SESSION-typed attribute of a text.
  void SetTextAttr(void* Handle, ub4 HandleType, const String& Value, ub4 Attr, OCIError* Err);
  bool IsClientHome() const;
  bool IsDirectHome() const;
  // Codes 1006, 1016, 1017, 1018 and 1021: a new text is stored, user
  // defined when not empty.
  void ApplyNlsParam(TNlsParamType Type, const String& Value);
  // Code 1009: 0 asks the server for the length.
  void SetCharLength(int Value);
  // A setting of the session's identity (home, environment, subscription
  // port): a different value closes an open session first.
  template <typename T>
  void ChangeSessionSetting(T& Field, const T& Value);
  template <TNlsParamType Type>
  static constexpr TPropInfo NlsProp(int Code);

  TOCISvcCtx* FOCISvcCtx = nullptr; // counted
  TOCICallStyle FOCICallStyle = OCINone;
  TOCICallStyle FOCICallStyleCommand = OCINone;
  TConnectionType FConnectionType = ctDefault;
  TOCIConnection* FProxyConnection = nullptr;
  int FLastError = 0;
  String FOracleVersionSt;
  String FOracleVersionFull;
  // The OCI 7.3 banner query ran (or is running: its own binds ask for the
  // version) since the connect; an empty answer is not asked again.
  bool FBannerAsked = false;
  int FOracleVersion = 0;
  String FCachedSchema;
  String FCachedUser;
  int FCharsetId = 0;
  int FInternalCharsetId = 0;
  int FMaxCharLength = 0;
  int FMinCharLength = 0;
  OCIServer* hServer = nullptr;
  OCISession* hSession = nullptr;
  OCIAuthInfo* hOCIAuthInfo = nullptr;
  void* LDA = nullptr; // OCI 7 logon data area; owned when FOwnLDA
  ub1* HDA = nullptr;  // OCI 7 host data area, owned
  bool FOwnLDA = false;
  // The enlistment of a distributed transaction: the service context of a
  // distributed-transaction session, or the enlistment context obtained
  // for this session; nullptr when not enlisted.
  void* hMTSSvcCtx = nullptr;
  TCriticalSection FLock;
  TFailoverCallback FOnFailover;
  // The record handed to OCI_ATTR_FOCBK: callback and context.
  struct TFailoverRecord {
    void* Callback;
    void* Context;
  } FFailoverRecord = {nullptr, nullptr};
  bool FThreadSafety = true;
  int FMaxStringSize = 0; // longest string column of the server; 0 until asked
  TConnectMode FConnectMode = cmNormal;
  bool FEnableIntegers = true;
  bool FEnableLargeint = false;
  bool FEnableNumbers = false;
  bool FEnableWideOraClob = true;
  String FInternalName;
  bool FDisconnectMode = false;
  int FConnectionTimeout = 0;
  bool FStatementCache = false;
  int FStatementCacheSize = 0;
  String FHomeName;
  bool FUnicodeEnvironment = false;
  bool FDirect = false;
  TIPVersion FIPVersion = ivIPv4;
  String FClientIdentifier;
  TOptimizerMode FOptimizerMode = omDefault;
  String FSchema;
  int FSubscriptionPort = 0;
  bool FEnableSQLTimeStamp = false;
  bool FIntervalAsString = false;
  bool FUnicodeAsNational = false;
  int FSmallintPrecision = 0;
  int FIntegerPrecision = 9;
  int FLargeIntPrecision = 0;
  int FFloatPrecision = 15;
  int FBCDPrecision = 0;
  int FBCDScale = 0;
  int FFmtBCDPrecision = 0;
  int FFmtBCDScale = 0;
  String FCharset;
  int FCharLength = 0;
  bool FQueryCharLength = true;
  bool FUseUnicode = false;
  std::array<TNlsSessionParam, 5> FNlsParams;
  // The watchdog, owned: released in the teardown.
  TTimeoutThread* FTimeoutThread = nullptr;
  std::atomic<bool> FUnusable{false};
};

// Every TOCIConnection of the process: connections add themselves when made
// and leave when destroyed. Its lock is re-entrant.
class TConnectionList : public TThreadList {
  RENOVO_CLASS(TConnectionList)
public:
  TConnectionList();
  ~TConnectionList() override;

  int GetCount();
  TOCIConnection* GetConnection(int Index);
  bool Contains(const TOCIConnection* Connection);
  // Disconnects each listed connection; one's failure does not stop the
  // rest. Never raises.
  void DisconnectAll();
};

// The process-wide list: made when the provider starts, emptied by
// DisconnectAll and freed when it stops; nil outside.
extern TConnectionList* ConnectionList;
void InitializeConnectionList();
void FinalizeConnectionList();

// Asks for a private environment together with ThreadSafety; off, and
// nothing in the system sets it.
extern bool UseUniqueEnvironment;

class TOraLob;
class TOraCursor;
class TOraLob;
class TOraObject;
class TOraParamDesc;
class TOCIChangeNotification;

// The text a command sends to the server: CR LF and single CRs become LF
// except inside quoted literals (q-quoted ones included); comments and
// quoted names are tracked, and a WRAPPED body passes unchanged. When
// ErrorOffset is given and not -1, it is a position in the result and
// becomes the position in Text that produced it.
String OraPrepareSQLText(const String& Text, int* ErrorOffset);

// One SQL statement or PL/SQL block of a TOCIConnection. Its dialect is
// TOCISQLInfo with the lexer TOraParser. Used by one thread at a time.
class TOCICommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TOCICommand)
  RENOVO_PROPS
public:
  TOCICommand();
  ~TOCICommand() override;

  // Value must be a TOCIConnection (or nullptr).
  void SetConnection(TCRConnection* Value) override;
  TOCIConnection* OCIConnection() const { return static_cast<TOCIConnection*>(FConnection); }
  // The service context held while prepared (or lent by a foreign cursor).
  TOCISvcCtx* OCISvcCtx() const { return FOCISvcCtx; }

  // Statement, bind and execution: OraCommandUni.cpp.
  //
  // Nothing when the cursor is active already. A failure leaves the cursor
  // inactive, with no statement handle and no service-context reference.
  void Prepare() override;
  void Unprepare() override;
  bool GetPrepared() override;
  // Prepares when not prepared (and unprepares afterwards), binds, executes;
  // nothing while an execution runs.
  void Execute() override;
  void Close() override;

  // The piece information of a statement the library polls (OCI 8: the bind
  // or define handle, its handle type and Mode 1 input, 2 output; OCI 7.3:
  // the context given at the bind, Mode 0) and the next piece's buffer,
  // also for the record set's piecewise columns. Under the connection's
  // lock; statuses through Check (OraCommandPieces.cpp).
  void GetPI(void*& Handle, ub1& Piece, ub1& Mode, ub4& Iteration, ub4& Index);
  void SetPI(void* Handle, ub4 HType, const void* Ind, ub4& BufLen, void* Buf, ub1 Piece);
  // Tells the user that the OCI 7.3 library's requests and the LONG
  // parameters disagree: the process's warning hook, caption "Warning".
  static void ShowPieceWarning(const String& Text);
  // The state of the current cursor, read and set atomically (a background
  // execution moves it).
  TCursorState GetCursorState() override;
  void SetCursorState(TCursorState Value) override;
  // The current cursor: the own one, or a foreign TOraCursor set here.
  TCRCursor* GetCursor() override;
  // A foreign cursor (a TOraCursor, assertion otherwise) is referenced,
  // lends its service context when the command has none and its call
  // style, and starts the fetched-row count again; nullptr or the own
  // cursor makes the own cursor current again.
  void SetCursor(TCRCursor* Value) override;
  // The current cursor is the command's own.
  bool NativeCursor() const { return FCursorRef == FCursor; }
  // The change-notification subscription a prepared statement is attached
  // to while it is enabled (not owned; nullptr: none). OraNotifyUni.cpp.
  TOCIChangeNotification* ChangeNotification() const { return FChangeNotification; }
  void SetChangeNotification(TOCIChangeNotification* Value) { FChangeNotification = Value; }
  TParamDesc* AddParam() override;
  // The markers of SQL become parameters of Params (a name once); the text
  // keeps its markers. In an INSERT or UPDATE a parameter met first outside
  // the RETURNING clause cannot be an output until it is met inside it.
  // CREATE and TRIGGER end the scan. A rename prefix goes to the base.
  String ParseSQL(const String& SQL, TParamDescs* Params, const String& RenamePrefix) override;
  // Batches bind arrays: no batch command, no transaction of their own, a
  // savepoint with AutoCommit.
  void CreateBatchCommand() override;
  bool NeedBatchTransaction() override;
  bool NeedBatchSavepoint() override;
  void InternalExecuteBatch(int Iters, int Offset) override;
  // Binds every parameter that needs it; the cursor becomes csBound.
  void BindParams();
  // The statement type as a function code: 3 INSERT, 4 SELECT, 5 UPDATE, 9
  // DELETE, 27 EXPLAIN, 34 a block, 0 anything else; kept after Close.
  uint16_t SQLType() const { return FLastSQLType; }
  int RowsProcessed() const { return FRowsProcessed; }
  int FetchedRows() const { return FFetchedRows; }
  // The ROWID of the row the last statement changed: the stored one when
  // the cursor is inactive, empty when the server names none.
  String GetRowId();
  // The ROWID StoreRowId kept after the last execution.
  const String& RowId() const { return FRowId; }
  // The cursor after the current one that can fetch: first the implicit
  // result sets of the last execution, then the cursor parameters in
  // order; nullptr when none.
  TOraCursor* GetNextCursor();
  // The implicit result sets of the last execution become cursors. Not
  // part of every execution: the connection's own statements never ask for
  // them; the record set asks after it executed a block.
  void InitResultSets();
  // The implicit result sets of the last execution, in their order.
  int ResultSetCount() const { return static_cast<int>(FResultSets.size()); }
  TOraCursor* ResultSet(int Index) const { return FResultSets[static_cast<size_t>(Index)]; }
  // A query, or a foreign current cursor that has been executed.
  bool RowsReturn();
  // Raises SNotRows unless RowsReturn.
  void CheckRowsReturn();
  // Enter and leave the command's own lock while NonBlocking is on.
  void Lock();
  void Release();

  // Stored-procedure calls: OraStoredProcUni.cpp.
  //
  // The anonymous block that calls Name (an overload may follow as ":n"),
  // which also becomes the command's text. With NeedDescribe the parameters
  // are described first (InitProcParams). Defaulted input parameters that
  // are not bound are left out, in named notation when a bound one follows
  // them (always with ProcNamedParams); Boolean ones go through
  // sys.DIUTIL. IsQuery changes nothing.
  String CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;
  // True unless ProcNamedParams is on.
  bool ForceCreateSPParams() override;
  // One parameter per argument of the procedure, function or package
  // member Name (its Overload-th overload, 0 or 1 the first): by the
  // describe call, or by sys.dbms_describe for the OCI 7.3 call style and
  // servers of version 8.0.5. Defaulted inputs start unbound.
  void InitProcParams(const String& Name, int Overload);

  // Background execution and breaks (OraThreadsUni.cpp).
  //
  // Interrupts the running call of an active cursor (the connection's
  // BreakExec); nothing otherwise.
  void BreakExec() override;
  // BreakExec, then waits up to StopThreadWaitMs for the background
  // execution to end; its end is then delivered as usual. A worker that
  // does not end is stopped through the connection (StopThread) and the
  // after-execute notification receives "HardBreak"; the command is
  // finished unless the worker had to be detached (it still uses the
  // statement; the connection is unusable until Disconnect).
  void HardBreak();
  // Waits for the background execution and ends it on this thread: the
  // after-execute notification, then its error raised. Nothing without one.
  void WaitExecuting();
  // The running background execution; nullptr when none.
  TExecThread* ExecThread() const { return hExecThread; }

  // The value size a define of Field uses: text with its terminator unless
  // it is fixed-width, 22 for numbers kept as OCINumber, the field's size
  // otherwise.
  static int DefineValueSize(const TFieldDesc* Field);
  // Defines Field's column at DataPtr with its indicator at IndPtr and its
  // length at LenPtr (nullptr: none); positive skips step through an array
  // of structs. The define handle goes into the field's Handle.
  // Defines Field's LONG or LONG RAW column for a dynamic fetch: Proc is
  // asked for a place for each piece, with Owner as its context; a positive
  // CharsetId is set on the define. The OCI 8 call style only (SNeedOCI80).
  // OraRecordSetPieces.cpp.
  void DefineDynamic8(TFieldDesc* Field, void* Owner, ub2 CharsetId, OCICallbackDefine Proc);
  // The OCI 7.3 row-by-row fetch (SNeedOCI73 in another call style):
  // DefineDynamic7 defines Field's LONG or LONG RAW column to arrive in
  // pieces, with Field as the context GetPI reports and the indicator at
  // IndPtr; FetchRow fetches one row: OCI_SUCCESS, OCI_NEED_DATA while the
  // library wants a place for the next piece (GetPI, SetPI, then FetchRow
  // again), or OCI_NO_DATA at the end (the cursor is then csFetched).
  void DefineDynamic7(TFieldDesc* Field, int16_t* IndPtr);
  sword FetchRow();
  void DefineData(TFieldDesc* Field, void* DataPtr, int LenSkip, int IndSkip, int BufSkip,
                  ub2* LenPtr, int16_t* IndPtr);
  // The object define that follows OCIDefineByPos of an object, REF or
  // collection column: Cells are the rows' instance (or REF) cells
  // (OraObjectsUniParams.cpp).
  void DefineObject(OCIDefine* Define, TFieldDesc* Field, void* Cells);
  // Fetches up to Rows rows into the defined places: executes and fetches
  // when the statement was only bound. Answers the rows that arrived; at
  // the end of the data a cursor that is not scrollable becomes csFetched.
  int InternalFetch(int Rows, ub2 Orientation = OCI_FETCH_NEXT, int Offset = 0);
  // Runs one call on this command's session, as its executions and fetches
  // run theirs: under the connection's lock, broken by the watchdog when it
  // outlasts a positive command time-out. For the calls a fetch makes beside
  // its own (the reads of the LOBs it brought).
  sword RunWatched(const std::function<sword()>& Call);

  // The number limits of the type mapping: the command's value, or the
  // connection's where the command's precision is -1 (the scales follow
  // their precision). The 64-bit limit is 18 when it resolves to 0 and the
  // connection's EnableLargeint is on. A connection must be set.
  int GetSmallintPrecision() const;
  int GetIntegerPrecision() const;
  int GetLargeIntPrecision() const;
  int GetFloatPrecision() const;
  int GetBCDPrecision() const;
  int GetBCDScale() const;
  int GetFmtBCDPrecision() const;
  int GetFmtBCDScale() const;
  // The command's and its connection's settings for OraTypeToDataType.
  TOraTypeMapOptions GetTypeMapOptions() const;

  int CommandTimeout() const { return FCommandTimeout; }
  bool NonBlocking() const { return FNonBlocking; }
  bool FieldsAsString() const { return FFieldsAsString; }
  bool CacheLobs() const { return FCacheLobs; }
  bool StoreRowId() const { return FStoreRowId; }
  bool RawAsString() const { return FRawAsString; }
  bool NumberAsString() const { return FNumberAsString; }
  bool UseDefaultDataTypes() const { return FUseDefaultDataTypes; }
  bool ProcNamedParams() const { return FProcNamedParams; }
  bool TemporaryLobUpdate() const { return FTemporaryLobUpdate; }
  int PrefetchLobLength() const { return FPrefetchLobLength; }
  void SetPrefetchLobLength(int Value) { FPrefetchLobLength = Value; }
  int PrefetchLobSize() const { return FPrefetchLobSize; }
  bool StatementCache() const { return FStatementCache; }
  bool CheckParamHasDefault() const { return FCheckParamHasDefault; }
  bool ScrollableCursor() const { return FScrollableCursor; }
  bool OpenNext() const { return FOpenNext; }
  void SetOpenNext(bool Value) { FOpenNext = Value; }
  // The next execution unprepares the command when it ends even though it
  // was prepared before (its owner prepared it only for that execution,
  // which runs on a worker); cleared by that execution, also on failure.
  bool ForceUnprepare() const { return FForceUnprepare; }
  void SetForceUnprepare(bool Value) { FForceUnprepare = Value; }

protected:
  // Stops the worker, closes the cursor and frees the result sets.
  void BeforeDestruction() override;

private:
  // The record set describes through a describe-only execution.
  friend class TOCIRecordSet;

  int FCommandTimeout = 0; // seconds; 0 = none
  bool FNonBlocking = false;
  bool FFieldsAsString = false;
  bool FCacheLobs = true;
  bool FStoreRowId = false;
  bool FRawAsString = false;
  bool FNumberAsString = false;
  bool FUseDefaultDataTypes = false;
  bool FProcNamedParams = false;
  // -1 takes the connection's value.
  int FSmallintPrecision = -1;
  int FIntegerPrecision = -1;
  int FLargeIntPrecision = -1;
  int FFloatPrecision = -1;
  int FBCDPrecision = -1;
  int FBCDScale = 0;
  int FFmtBCDPrecision = -1;
  int FFmtBCDScale = 0;
  bool FTemporaryLobUpdate = false;
  int FPrefetchLobLength = 0; // 1 when LOB lengths are prefetched
  int FPrefetchLobSize = 0;
  bool FStatementCache = false;
  bool FCheckParamHasDefault = true;
  // The record set moves on to the next result set (record-set property
  // 43): unpreparing leaves the command as it is meanwhile.
  bool FOpenNext = false;
  std::atomic<bool> FForceUnprepare{false};
  // The scrollable flag that the command's cursor takes when it is made.
  bool FScrollableCursor = false;
  TOCIChangeNotification* FChangeNotification = nullptr;
  // Sets the subscription on the prepared statement (registering it first).
  void AttachChangeNotification();

  void CheckSession() const;
  void CheckActive();
  void Check(sword Status);
  void TakeOCISvcCtx();
  void ReleaseOCISvcCtx();
  void InternalPrepare();
  void PrepareStatement(const String& Text);
  void Finish();
  void BindParam(TOraParamDesc* Param);
  bool NeedBindParam(TOraParamDesc* Param) const;
  void Exec();
  sword InternalExecute(ub4 Mode, ub4 Rows);
  // The LONG pieces the library asks for by polling after an execution
  // that answered Status, until the statement is done (OraCommandPieces.cpp).
  sword ExchangePieces8(sword Status);
  sword ExchangePieces7(sword Status);
  // Receives element Element of a LONG parameter in pieces while the
  // library answers More and asks for the next piece.
  sword ReceivePieces(TOraParamDesc* Param, int Element, void*& Handle, ub1& Piece, ub1& Mode,
                      ub4& Iteration, ub4& Index, const void* Ind, sword More);
  int ExecuteFetchRows(int Rows);
  int FetchRows8(int Rows, ub2 Orientation, int Offset);
  void InternalCancel();
  // Prepare when needed, bind, Exec; unprepared afterwards when prepared
  // here. Runs on the worker when NonBlocking.
  void ExecuteBody();
  // Starts ExecuteBody on a worker; a failure to start is reported to the
  // after-execute notification and raised.
  void ExecuteInBackground();
  // The end of an execution: the worker forgotten, the notification called
  // with the success; on the main thread for a background one, where an
  // EOraError also goes to the connection's error handling.
  void AfterExecute(Exception* E);
  // Stops a running worker in the teardown; waits for it when it had to be
  // detached, since it uses this command.
  void StopExecThread() noexcept;
  TExecThread* hExecThread = nullptr; // freed by the utility window or StopThread
  // The OCI 7.3 call style: the home's table (SNeedOCI73 without it),
  // oopen, oparse, oclose of the data area, binds, oexn and ofen.
  TOCI7API& API7() const;
  void InternalOpen();
  void InternalParse();
  void InternalClose();
  void BindParam7(TOraParamDesc* Param, void* ValuePlace, int ValueSize, ub2* LengthPlace,
                  ub2 OraType);
  sword InternalExecute7();
  int FetchRows7(int Rows);
  // Check for the status of a fetch: the command is closed before the error
  // goes on.
  void CheckFetch(sword Status);
  // LOB locator parameters before the statement: in Direct mode each LOB
  // takes the connection's character length and set; input LOBs go as new
  // temporary LOBs (TemporaryLobUpdate) or the temporary ones are written.
  void PrepareLobParams();
  // After a successful execution: fixed-width text trimmed, LOBs written
  // into the locators the statement returned or read, LONG values without
  // their empty pieces, array indicators copied back.
  void FinishParams();
  void WriteTempLob(TOraParamDesc* Param, TOraLob* Lob);
  void WriteParamLobs(TOraParamDesc* Param, int Count, bool TemporaryOnly);
  void ReadParamLobs(TOraParamDesc* Param, int Count);
  void CheckLobDirection(TOraParamDesc* Param) const;
  void FreeResultSets();
  // The parameter bound as Bind; an assertion when none.
  TOraParamDesc* ParamOfBind(const void* Bind) const;
  // Stored-procedure describes (OraStoredProcUni.cpp).
  void DescribeProcByOCI(const String& Name, int Overload);
  void DescribeProcByDbmsDescribe(const String& Name, int Overload);
  // The schema-qualified name of the object type Name leads to through
  // synonyms; EOraError 4043 SObjectNotExist for anything else.
  String DescribeObject(const String& Name);
  // Gives Param the value of the type TypeName (from the type cache or
  // described) and its data type: object, VARRAY, nested table, REF,
  // XMLTYPE or ANYDATA.
  void CreateArgumentObject(const String& TypeName, TOraParamDesc* Param);
  // The types of the object arguments sys.dbms_describe named by kind,
  // from the catalogue.
  void QueryArgumentTypes(const String& Name, int Overload,
                          const std::vector<TOraParamDesc*>& ObjectParams);
  // Object, REF and collection parameters (OraObjectsUniParams.cpp): the
  // value (SObjectParamWithoutValue without one), its instance made on the
  // command's context with its LOB attributes written before the bind, the
  // object bind after OCIBindByName, and the LOB attributes read back after
  // an execution.
  TOraObject* ObjectParamValue(TOraParamDesc* Param) const;
  void PrepareObjectParam(TOraParamDesc* Param);
  void BindObjectParam(TOraParamDesc* Param, OCIBind* Bind);
  void ReadParamObjectLobs(TOraParamDesc* Param, int Count);
  // Each XMLTYPE element of an output parameter reads its document.
  void ReadParamXML(TOraParamDesc* Param, int Count);
  friend struct TOraBindCallbacks;

  TOraCursor* FCursor = nullptr;        // the own cursor; one reference
  TOraCursor* FCursorRef = nullptr;     // the current cursor; a foreign one holds a reference
  std::vector<TOraCursor*> FResultSets; // one reference each
  String FRowId;
  TCriticalSection FLock;
  TOCISvcCtx* FOCISvcCtx = nullptr; // counted while prepared
  TOCICallStyle FOCICallStyle = OCINone;
  uint16_t FSQLType = 0;
  uint16_t FLastSQLType = 0;
  int FRowsProcessed = 0;
  int FFetchedRows = 0;
  int FErrorOffset = 0;
  // The value place of an untyped null parameter.
  void* FNullBuf = nullptr;
};

// The descriptor of an Oracle result column: where its value sits in the
// record set's fetch buffer, and what its record-set class says of its type
// and sub type. Created by the record set (GetFieldDescType).
class TOCIFieldDesc : public TCRFieldDesc {
  RENOVO_CLASS(TOCIFieldDesc)
public:
  // No place in the fetch buffer (-1).
  explicit TOCIFieldDesc(TRecordSetClass RecordSetClass = nullptr);
  ~TOCIFieldDesc() override;

  // The base setter, then whether the type is fetched as an Oracle value
  // and converted (TOCIRecordSet::IsConvertedFieldType).
  void SetDataType(uint16_t Value) override;
  // The base setter, then whether the sub type is a LOB kind of the
  // record-set class, and national for the national character kinds
  // (odtNCharFixed to odtNClob).
  void SetSubDataType(uint16_t Value) override;

  // The offset in a fetch-buffer slot; -1 when the field has none.
  int FetchBufferOffset() const { return FFetchBufferOffset; }
  void SetFetchBufferOffset(int Value) { FFetchBufferOffset = Value; }
  bool IsConverted() const { return FIsConverted; }
  bool IsBlobSubType() const { return FIsBlobSubType; }

private:
  int FFetchBufferOffset = -1;
  bool FIsConverted = false;
  bool FIsBlobSubType = false;
};

// The rows of an Oracle statement or cursor. Owns its command. Used by one
// thread at a time.
//
// The record holds every value in place, with one 16-bit OCI indicator per
// field (-1 null) after the data: text, numbers, the 7-byte DATE, RAW. Values
// the server sends in a form the record does not keep (NUMBER for 64-bit
// integers and BCD, SQL time stamps, heap text, LOB locators, time stamps,
// intervals and 22-byte numbers) land in the fetch buffer, one slot a row,
// and are converted or handed to their value objects after the fetch.
class TOCIRecordSet : public TCRRecordSet {
  RENOVO_DATA_CLASS(TOCIRecordSet)
  RENOVO_PROPS
public:
  TOCIRecordSet();
  ~TOCIRecordSet() override;

  // What the class says of a data-type code (its TDataClassOps answer the
  // record engine): the LOB and file kinds are blobs; objects, references,
  // collections, XMLTYPE and ANYDATA objects; those, cursors, time stamps,
  // intervals and 22-byte numbers shared objects; heap strings and bytes
  // and the shared objects complex.
  static bool IsBlobDataType(TRecordSetClass Cls, uint16_t DataType);
  static bool IsObjectDataType(TRecordSetClass Cls, uint16_t DataType);
  static bool IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType);
  static bool IsComplexDataType(TRecordSetClass Cls, uint16_t DataType);
  // Whether a field of DataType is fetched as an Oracle value and converted
  // afterwards: the 64-bit integers, the BCD kinds and SQL time stamps.
  static bool IsConvertedFieldType(uint16_t DataType);
  // 7 bytes for a DATE (dtDateTime), LengthInChars for odtUndefined, the
  // engine's size otherwise.
  static int GetBufferSize(TRecordSetClass Cls, uint16_t DataType, int LengthInChars);
  // The record's 7-byte DATE in the engine's date forms. A stored date the
  // calendar refuses reads as 86400000.0 (dfMSecs), 0 (dfDateTime, dfTime)
  // or 693594 (dfDate). A child field keeps the engine's forms.
  static void GetDateFromBuf(TRecordSetClass Cls, const void* Buf, void* Date, bool HasParent,
                             TDateFormat Format);
  static void PutDateToBuf(TRecordSetClass Cls, void* Buf, const void* Date, bool HasParent,
                           TDateFormat Format);
  // TOCIFieldDesc.
  TFieldDescClass GetFieldDescType() override;

  // Which table each column comes from, what "*" expands to and each
  // column's default, from the data dictionary through an auxiliary record
  // set of the same connection, following synonyms and database links
  // (OraFieldsInfoUni.cpp). A chain of synonyms that leads back to itself
  // leaves its columns undescribed.
  void RequestFieldsInfo(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) override;

  TOCICommand* OCICommand() { return static_cast<TOCICommand*>(GetCommand()); }
  TOCIConnection* OCIConnection() { return OCICommand()->OCIConnection(); }

  bool AutoClose() const { return FAutoClose; }
  bool DeferredLobRead() const { return FDeferredLobRead; }
  bool HideRowId() const { return FHideRowId; }
  bool HasObjectFields() const { return FHasObjectFields; }

  // Describing: OraRecordSetUni.cpp.
  //
  // The select list of a query as fields: the query is described without
  // running (OCI_DESCRIBE_ONLY) unless it ran already. Any other statement
  // gives no fields and leaves the command's cursor state as it was.
  void CreateFieldDescs() override;
  // A block's fields are those of the cursor its parameters open.
  bool FieldListDependsOnParams() override;
  // The data type, sub type, length, scale and fixedness of a described
  // column of catalogue type DBType; CharUsed: DBLength counts characters;
  // IsNumberFloating: a NUMBER without precision or a FLOAT.
  void DetectFieldType(const String& FieldName, uint16_t DBType, int DBLength, int DBScale,
                       uint16_t ObjectDataType, bool CharUsed, bool IsNumberFloating,
                       uint16_t& DataType, uint16_t& SubDataType, int& Length, int& Scale,
                       bool& Fixed);
  // The characters a value of the connection's DATE_FORMAT (nlsDateFormat),
  // TIMESTAMP_FORMAT or TIMESTAMP_TZ_FORMAT takes at most as text.
  int DateFormatDisplayLength(TNlsParamType Format);

  // Fetching.
  //
  // Prepares (describing the fields), executes and fetches the first block,
  // or all rows with FetchAll. EDatabaseError SNotRows for a statement
  // without rows.
  void ExecFetch(bool DisableInitFields) override;
  // The base's; while opening a block, the cursor it opened becomes the one
  // the rows come from.
  void ExecCommand(int Iters = 1, int Offset = 0) override;
  // Fetches the rest; blocks that come back full double the block size, up
  // to 800 rows, and the configured FetchRows is set back afterwards. A
  // failure leaves the cursor inactive.
  void FetchAll() override;
  bool RowsReturn() override;
  void InternalPrepare() override;
  void InternalClose() override;
  // A full reopen of a statement of type 0 raises SReopenNotAllowed.
  void Reopen() override;
  // Every LOB value of the rows held (and of their rollback copies) drops
  // its locator, keeping what it read; then the base.
  void Disconnect() override;
  // Nothing while the command moves on to its next result set.
  void InternalUnPrepare() override;
  // The identity field is the updating table's ROWID column.
  void DetectIdentityField() override;

  // Values in the record.
  //
  // 2: every indicator is a 16-bit OCI indicator.
  int GetIndicatorItemSize() override;
  // The engine's layout, with the indicators at an even offset (the last
  // data field takes a padding byte when the data ends odd).
  void InitRecordSize() override;
  // Time stamps, intervals and numbers answer their value's null state, the
  // other fields their indicator; a blob with contents is not null.
  bool GetNull(TFieldDesc* Field, void* RecBuf) override;
  void SetNull(TFieldDesc* Field, void* RecBuf, bool Value) override;
  // Direct reads of numbers and 8-bit text: as GetNull tells them apart
  // from the other fields, an indicator of -1 (every byte 0xFF) is null;
  // none while rows are loaded by key (smart fetch).
  bool CanReadDirect(const TFieldDesc* Field, int& Indicator, uint8_t& NullMark) override;
  // The value objects of the Oracle kinds: LOBs and files on the session,
  // time stamps and intervals of the field's precisions, NUMBERs. Object
  // kinds raise SUnsupportedDisconnectedType without a session.
  void CreateComplexField(void* RecBuf, TFieldDesc* Field) override;
  void FreeComplexField(void* RecBuf, TFieldDesc* Field) override;
  // The destination's own value object takes the source's value.
  void CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) override;
  void GetDataAsVariant(void* DataBuf, uint16_t DataType, uint16_t SubDataType,
                        uint16_t FieldLength, bool HasParent, bool IsFixed, Variant& Value,
                        bool UseRollback) override;
  // A NUMBER takes integers and text; EConvertError SCannotConvertType for
  // any other variant.
  void PutDataAsVariant(void* DataBuf, uint16_t DataType, int DataSize, uint16_t Len,
                        uint16_t Scale, bool HasParent, const Variant& Value,
                        bool IsDatabaseValue) override;
  // Time stamps, intervals and NUMBERs compare by their Oracle value (text
  // given for them is read as one first).
  int InternalCompareFieldValue(void* ValuePtr, uint16_t ValueType, void* FieldBuf,
                                uint16_t FieldDataType, uint16_t FieldLength, bool HasParent,
                                bool IsFixed, const TCompareOptions& Options) override;

protected:
  void CreateCommand() override;
  bool ExtFieldsInfoFromServer() override;
  // A command with a cursor parameter is described when prepared.
  bool NeedInitFieldsOnPrepare() override;
  bool NeedUnPrepareAfterFetch() override;
  void AllocFetchBuffer() override;
  void FreeFetchBuffer() override;
  // The block's records initialised, their value objects made and their
  // define places in the fetch buffer filled.
  void InitBlock(PBlockHeader Block) override;
  // Defines every column into the block (records and fetch-buffer slots)
  // and fetches up to its item count of rows.
  void FetchBlock(PBlockHeader Block, bool FetchBack, int& RowsObtained) override;
  // Completes the values kept apart from the fetched rows (buffered and
  // fixed text), then decrypts the rows: the linking's decryption waits for
  // it (DecryptRecords).
  void ProcessFetchedBlock(PBlockHeader Block, bool FetchBack) override;
  // Keeps the range for ProcessFetchedBlock, which follows every linking.
  void DecryptRecords(PItemHeader First, PItemHeader Last) override;
  // Fixed text terminated and buffered values moved into the records.
  void CompleteFetchedValues(PBlockHeader Block);
  // The after-fetch callback runs on the main thread: called at once
  // there, posted to the utility window (message 1028) from any other
  // thread (OraClassesUniThreads.cpp).
  void DoAfterFetch() override;
  // On a worker, without the fetch lock (OraRecordSetBackground.cpp).
  void DoBeforeFetch(bool& Cancel) override;
  // A scrollable cursor fetches backwards into its window
  // (OraRecordSetScroll.cpp).
  bool CanFetchBack() override;
  bool CanFetchBlock(bool FetchBack) override;
  bool InternalFetch(bool FetchBack) override;

public:
  // Background execute-and-fetch and FetchAll while the command's
  // NonBlocking is on (OraRecordSetBackground.cpp). A worker of the
  // connection fetches; rows become visible block by block; completions
  // run on the main thread. The main thread reads the item list under the
  // fetch lock while a worker runs, and the worker holds that lock while it
  // links a block (not while it waits for the server).
  //
  // Waits until the row after the current one is held or no background
  // work runs; a worker whose run ended is completed here (after-execute-
  // fetch, after-fetch-all, its error raised).
  void WaitForFetch() override;
  // Waits for the background work to end and completes it.
  void WaitForFetchEnd() override;
  // While a worker runs these read the list under the fetch lock; moving
  // on waits only where the next row is missing.
  bool GetEOF() const override;
  int GetRecordCount() const override;
  void GetNextRecord(void* RecBuf) override;
  void GetPriorRecord(void* RecBuf) override;
  // Waits for the background work to end first.
  void SetToEnd() override;
  // Deferred while a worker runs, applied when the last one ends (a new
  // filter text then calls the reopen callback).
  void SortItems() override;
  void FilterUpdated() override;
  void SetFilterText(StringView Value) override;
  // Over a scrollable cursor (OraRecordSetScroll.cpp): a window of rows
  // moving forwards and backwards; SetToBegin drops a window past the first
  // rows, SetToEnd learns the row count and holds no rows, a bookmark
  // brings its row back by its position.
  void SetToBegin() override;
  void GetBookmark(TRecBookmark* Bookmark) override;
  void SetToBookmark(const TRecBookmark* Bookmark) override;
  bool BackgroundRunning() const { return hExecFetchThread || hFetchAllThread; }
  TExecThread* ExecFetchThread() const { return hExecFetchThread; }
  TExecThread* FetchAllThread() const { return hFetchAllThread; }

private:
  void ExecFetchInBackground(bool DisableInitFields);
  void FetchAllInBackground();
  // The FetchAll loop, on whichever thread runs it.
  void FetchAllLoop();
  // The command's execution in place, on the worker.
  void ExecuteOnWorker(int Iters, int Offset);
  // The completions, on the main thread.
  void EndExecFetch(Exception* E);
  void EndFetchAll(Exception* E);
  // Waits for the workers and completes them: Break stops a FetchAll after
  // its block; Quiet drops their errors (closing).
  void FinishBackground(bool Break, bool Quiet);
  void FinishWorker(TExecThread*& Thread, bool Quiet);
  void ApplyDeferred();
  bool NextRowHeld() const;
  // The fetch lock, held only while a worker runs.
  std::unique_lock<TCriticalSection> ListLock() const;
  // The calling thread is this record set's fetch worker.
  bool OnFetchWorker() const;
  // On the worker: the fetch lock held, given up for a moment between
  // blocks, or given up for the lifetime of the returned object; nothing
  // on any other thread.
  std::unique_lock<TCriticalSection> WorkerLock();
  void YieldWorkerLock(std::unique_lock<TCriticalSection>& Guard);
  struct TWorkerUnlock {
    TCriticalSection* Lock;
    explicit TWorkerUnlock(TCriticalSection* ALock) : Lock(ALock) {}
    TWorkerUnlock(const TWorkerUnlock&) = delete;
    TWorkerUnlock& operator=(const TWorkerUnlock&) = delete;
    ~TWorkerUnlock() {
      if (Lock)
        Lock->Enter();
    }
  };
  TWorkerUnlock ReleaseWorkerLock();
  TExecThread* hExecFetchThread = nullptr; // main thread only
  TExecThread* hFetchAllThread = nullptr;  // main thread only
  // Set by the worker after each block and at its end.
  TEvent hEvent{/*ManualReset=*/true, /*InitialState=*/true};
  mutable TCriticalSection FFetchLock;
  bool FBackgroundDone = true; // under FFetchLock
  bool FStopping = false;
  bool FSortDeferred = false;
  bool FFilterDeferred = false;
  String FTempFilterText;

  // One column of the fetch cursor's select list; False past its end.
  bool DescribeField(int Position, TOCIFieldDesc* Field);
  // The same through the OCI 7.3 cursor data area (odescr): the type, size,
  // precision and scale it reports decide the field without DetectFieldType.
  bool DescribeField7(int Position, TOCIFieldDesc* Field);
  // Makes the cursor the rows come from current: a query's own, or the
  // first cursor an executed block opened (the command type follows).
  // False when there is none.
  bool InitFetchCursor();
  // The command's own cursor current again; the cursors of the block's
  // parameters and its implicit results are freed.
  void ReleaseFetchCursor();
  void SetCommandType();
  int16_t* IndicatorOf(TFieldDesc* Field, void* RecBuf);
  int IndicatorOffsetOf(const TFieldDesc* Field) const;
  // The fields with a slot in the fetch buffer, with their slot offsets.
  void LayoutFetchBuffer();
  void ReadFetchedLob(TOraLob& Lob, bool IsFile, PPieceHeader& Scratch);
  // LONG and LONG RAW columns in the block fetch (OraRecordSetPieces.cpp):
  // whether Field is one, its dynamic define, the callback that hands OCI a
  // new piece of the row's blob for each piece, and the blobs tidied after
  // the fetch (empty pieces dropped).
  static bool IsLongField(const TFieldDesc* Field);
  void DefineLongField(TFieldDesc* Field);
  static sb4 RENOVO_OCI_CALL LongPieceCallback(void* Context, OCIDefine* Define, ub4 Row,
                                               void** Buffer, ub4** Length, ub1* Piece,
                                               void** Indicator, ub2** ReturnCode);
  void FinishLongFields(PBlockHeader Block, int Rows);
  // Object, REF, collection, XMLTYPE and ANYDATA columns
  // (OraRecordSetObjects.cpp): the
  // column's type from the type cache or described (set on the field), its
  // data type code as the result; the record's value made on the
  // connection's context; the cell the define fills (the instance or the
  // REF); the value taking what the fetch put there; a copy of the value
  // for another record.
  uint16_t DescribeObjectColumn(void* Param, TOCIFieldDesc* Field);
  TSharedObject* CreateObjectValue(TFieldDesc* Field);
  static void* ObjectDefineCell(TSharedObject* Value);
  void ProcessFetchedObject(TSharedObject* Value, void* Cell, bool Null);
  void CopyObjectValue(TSharedObject* From, TSharedObject* To);
  // The variant of an XMLTYPE (its document) or ANYDATA (its content)
  // value; Null without one.
  static Variant ObjectValueAsVariant(TSharedObject* Value);
  // The OCI 7.3 call style with a LONG column fetches row by row into the
  // block, each LONG value in pieces of its blob: the rows obtained.
  bool PieceFetch();
  int FetchRowsPiecewise(PBlockHeader Block);
  // Hands the library a new piece of the row's blob for the piece it asks
  // for and fetches on: the status of that fetch.
  sword ReceiveLongPiece(void* Rec);
  // The window of rows held over a scrollable cursor
  // (OraRecordSetScroll.cpp): the rows at cursor positions FFetchStart + 1
  // to FFetchEnd, one block of at most FetchRows rows that each fetch
  // replaces; the item orders are the positions. FFetchAbsolute: the next
  // forward fetch positions absolutely. The fetch FetchBlock makes takes
  // FScrollOrientation and FScrollOffset.
  bool ScrollableFetch();
  // Fetches Rows rows from position First (OCI_FETCH_LAST: the last row)
  // into a new window; the old window is dropped when rows came. The rows
  // obtained.
  int FetchWindow(ub2 Orientation, int First, int Rows);
  void ClearWindow();
  void ScrollPrior(void* RecBuf);
  // Learns the row count with one fetch of the last row; the window is
  // then empty at the end.
  void ScrollToEnd();
  int FFetchStart = 0;
  int FFetchEnd = 0;
  bool FFetchAbsolute = false;
  // The fields are those of a later result set of the block (OpenNext).
  bool FFieldsOfNextResult = false;
  ub2 FScrollOrientation = OCI_FETCH_NEXT;
  int FScrollOffset = 0;

  // The handle message 1028 names this record set by; freed first in the
  // destructor.
  uintptr_t FGCHandle = 0;
  friend void HandleAfterFetchMessage(TObject* Target);
  // The block FetchBlock fills; nullptr outside it.
  PBlockHeader FFillingBlock = nullptr;
  ub2 FPieceReturnCode = 0;

  bool FAutoClose = false;
  bool FDeferredLobRead = false;
  bool FHideRowId = true;
  bool FHasConvertedFields = false;
  bool FHasObjectFields = false;
  bool FFetching = false;
  bool FInExecFetch = false;
  // The rows the fetch buffer has slots for.
  int FFetchBufferRows = 0;
  std::vector<TOCIFieldDesc*> FBufferedFields;
  // The rows of the block being processed that are still to be decrypted.
  PItemHeader FDecryptFirst = nullptr;
  PItemHeader FDecryptLast = nullptr;
};

// Message 1028 of the utility window: the after-fetch callback of the
// record set Target, on the main thread. Installed when the provider starts.
void HandleAfterFetchMessage(TObject* Target);

} // namespace renovo
