// access/Uni.h - the universal components: the connection bound to a
// provider by name, with its option lines, macros and the provider's SQL
// formatter; the transaction with its own option lines; the statement with
// its parameters, blobs and cursors converted into the provider's objects;
// the error that wraps a library error; and the process-wide switches of the
// universal layer.
#pragma once

#include "access/DAConnection.h"
#include "access/DADataSet.h"
#include "access/DAParams.h"
#include "access/DASQL.h"
#include "access/UniConnectionString.h"
#include "access/UniProvider.h"
#include "access/UniSqlFormatter.h"
#include "core/CompressedBlobs.h"
#include "rtl/Collections.h"
#include "rtl/StringLists.h"

#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TDBObject;
class TUniConnection;
class TUniParamsOwner;
class TUniSQL;
class TUniTransaction;

// ---------------------------------------------------------------------------
// Errors

// The error every universal component raises in place of a library error:
// the inner error's message, code and component, and its answers to
// IsFatalError and IsKeyViolation. It owns the inner error (a copy of the
// wrapper copies it too), except for the borrowing wrapper that error hooks
// are shown (Borrow), which frees nothing.
class EUniError : public EDAError {
  RENOVO_CLASS(EUniError)
public:
  explicit EUniError(std::unique_ptr<EDAError> AInnerError);
  EUniError(const EUniError& Other);
  EUniError& operator=(const EUniError&) = delete;
  ~EUniError() override;

  // A wrapper over Inner that does not own it; Inner outlives it.
  static EUniError Borrow(const EDAError& Inner);

  std::unique_ptr<Exception> Clone() const override;
  [[noreturn]] void Raise() const override;
  // The inner error's answers; False without one.
  bool IsFatalError() const override;
  bool IsKeyViolation() const override;

  const EDAError* InnerError() const { return FInnerError; }

private:
  struct TBorrow {};
  EUniError(const EDAError& Inner, TBorrow);

  std::unique_ptr<EDAError> FOwnedInner;
  const EDAError* FInnerError = nullptr; // FOwnedInner's, or the borrowed one
};

// In a handler: raises E again as an EUniError that owns a copy of it when
// it is a library error (EDAError) and not one already, else raises E
// itself unchanged.
[[noreturn]] void RaiseAsUniError(const Exception& E);

// ---------------------------------------------------------------------------
// Macros

// One macro of a connection: a name, the text it stands for, and the macro
// whose definition makes it apply (empty: always). Every change tells the
// collection.
class TUniMacro : public TCollectionItem {
  RENOVO_CLASS(TUniMacro)
public:
  explicit TUniMacro(TCollection* Collection = nullptr);
  ~TUniMacro() override;

  const String& Name() const { return FName; }
  void SetName(const String& Value);
  const String& Value() const { return FValue; }
  void SetValue(const String& Value);
  const String& Condition() const { return FCondition; }
  void SetCondition(const String& Value);

protected:
  // Into a TUniMacro: the three texts.
  void AssignTo(TPersistent* Dest) const override;
  String GetDisplayName() const override;

private:
  void SetText(String& Field, const String& Value);

  String FName;
  String FValue;
  String FCondition;
};

// A connection's macros. A change of an item or of the list, outside an
// update, marks the owning connection's macros in force as stale and counts
// its macro version.
class TUniMacros : public TOwnedCollection {
  RENOVO_CLASS(TUniMacros)
public:
  explicit TUniMacros(TPersistent* AOwner);
  ~TUniMacros() override;

  TUniMacro* Add(const String& Name, const String& Value, const String& Condition = String());
  // The first macro of that name (letter case aside), or nullptr.
  TUniMacro* FindMacro(StringView Name) const;
  // FindMacro, or a new empty macro of that name; never fails.
  TUniMacro* MacroByName(StringView Name);
  TUniMacro* Items(int Index) const { return static_cast<TUniMacro*>(TCollection::Items(Index)); }

protected:
  void Update(TCollectionItem* Item) override;
};

// ---------------------------------------------------------------------------
// Option holders

// A connection's option lines: a change disconnects the connection first
// when it is connected; the next connect hands the lines over.
class TUniConnectionSpecificOptions : public TSpecificOptionsHolder {
  RENOVO_CLASS(TUniConnectionSpecificOptions)
public:
  TUniConnectionSpecificOptions(TUniConnection* AOwner, TGetUniProviderFunc GetUniProviderFunc);
  ~TUniConnectionSpecificOptions() override;

protected:
  void ValuesChanging() override;

private:
  TUniConnection* FOwner; // not owned: the connection owns this holder
};

// A transaction's option lines: refused while the transaction is active
// (its CheckInactive); after a change they reach the lower transaction at
// once when there is one.
class TUniTransactionSpecificOptions : public TSpecificOptionsHolder {
  RENOVO_CLASS(TUniTransactionSpecificOptions)
public:
  TUniTransactionSpecificOptions(TUniTransaction* AOwner, TGetUniProviderFunc GetUniProviderFunc);
  ~TUniTransactionSpecificOptions() override;

protected:
  void ValuesChanging() override;
  void ValuesChanged() override;

private:
  TUniTransaction* FOwner; // not owned: the transaction owns this holder
};

// ---------------------------------------------------------------------------
// Process-wide switches. Nothing in this program changes them.

// Statements pass through macro and escape expansion. True.
extern bool EnableUniSQL;
// Each connection makes an internal TUniTransaction of its own. False.
extern bool EnableInternalTransaction;

// The monitor class universal connections and transactions report to; the
// monitor's unit fills it.
extern TSQLMonitorHooks UniSQLMonitor;

// ---------------------------------------------------------------------------
// Encryption

// The value encryptor of the universal components: a TCREncryptor with
// nothing added.
class TUniEncryptor : public TCREncryptor {
  RENOVO_CLASS(TUniEncryptor)
public:
  explicit TUniEncryptor(TComponent* AOwner);
  ~TUniEncryptor() override;
};

// The encryption settings of universal data sets: their encryptor is a
// TUniEncryptor (another class is refused when set).
class TUniEncryption : public TDAEncryption {
  RENOVO_CLASS(TUniEncryption)
public:
  explicit TUniEncryption(TCustomDADataSet* Owner);
  ~TUniEncryption() override;

  TUniEncryptor* Encryptor() const {
    return static_cast<TUniEncryptor*>(TDAEncryption::Encryptor());
  }
  void SetEncryptor(TUniEncryptor* Value) { TDAEncryption::SetEncryptor(Value); }
  TClass EncryptorClass() const override;
};

// ---------------------------------------------------------------------------
// The connection

// The connection's options: the base's and ConvertEOL (the connection's own
// setting).
class TUniConnectionOptions : public TDAConnectionOptions {
  RENOVO_CLASS(TUniConnectionOptions)
public:
  explicit TUniConnectionOptions(TCustomDAConnection* Owner);
  ~TUniConnectionOptions() override;

  bool ConvertEOL() const;
  void SetConvertEOL(bool Value);
};

// The connection bound to a provider by ProviderName: the provider's lower
// connection receives the option lines (at connect, and again on a later
// connect only when they changed), Database and Port; library errors come
// out as EUniError; macros with conditions are expanded with the provider's
// SQL formatter. Used from one thread at a time; the macro lists and the
// formatter are made by the thread that needs them.
class TUniConnection : public TCustomDAConnection {
  RENOVO_CLASS(TUniConnection)
public:
  explicit TUniConnection(TComponent* AOwner);
  ~TUniConnection() override;

  const String& ProviderName() const { return FProviderName; }
  // Trimmed; a name equal without regard to case changes nothing. Refused
  // while connected (EDatabaseError SOperationOnActiveConnection).
  void SetProviderName(const String& Value);
  // The bound provider, or nullptr.
  TUniProvider* Provider() const { return FProvider; }
  const String& Database() const { return FDatabase; }
  void SetDatabase(const String& Value);
  int Port() const { return FPort; }
  void SetPort(int Value);
  TSpecificOptionsList* SpecificOptions() const { return FSpecificOptions->Values(); }
  // Assigns the lines (each validated).
  void SetSpecificOptions(const TStrings* Value);
  TUniConnectionSpecificOptions* SpecificOptionsHolder() const { return FSpecificOptions.get(); }
  TUniConnectionOptions* Options() {
    return static_cast<TUniConnectionOptions*>(TCustomDAConnection::Options());
  }
  TUniMacros* Macros() const { return FMacros.get(); }
  void SetMacros(const TUniMacros* Value) { FMacros->Assign(Value); }
  // Stored only when there is a macro.
  bool IsMacrosStored() const { return FMacros->Count() > 0; }
  TUniTransaction* DefaultTransaction() const;
  // Binds the transaction to this connection; it shares the lower
  // transaction unless the provider supports several transactions.
  void SetDefaultTransaction(TUniTransaction* Value);
  TUniTransaction* Transactions(int Index) const;

  // With the default transaction inactive, its isolation level and
  // read-only flag first.
  void StartTransaction(TCRIsolationLevel IsolationLevel, bool ReadOnly = false);
  using TCustomDAConnection::StartTransaction;
  TDATransaction* CreateTransaction() override;
  // A TUniQuery, a TUniSQL (auto-commit on) and a TUniMetaData bound to this
  // connection.
  TCustomDADataSet* CreateDataSet(TComponent* AOwner = nullptr) override;
  TCustomDASQL* CreateSQL() override;
  TDAMetaData* CreateMetaData() override;
  // Writes every row of TableName again with Fields stored encrypted (the
  // name goes into SQL in the dialect's normal form, quoted as needed).
  void EncryptTable(const String& TableName, TUniEncryptor* Encryptor, const String& Fields) {
    TCustomDAConnection::EncryptTable(TableName, Encryptor, Fields);
  }
  using TCustomDAConnection::EncryptTable;

  // The lower connection's answers; EDatabaseError SConnectionNotConnected
  // when not connected.
  String GetServerVersion();
  String GetServerVersionFull();
  String GetClientVersion();

  TUniMacro* MacroByName(StringView Name) { return FMacros->MacroByName(Name); }
  // The value of the macro in force named Name (a string variant); Null
  // without a provider or when no such macro is in force.
  Variant ActiveMacroValueByName(StringView Name);
  // Rewrites SQL with the macros in force and the provider's escapes; does
  // nothing without a provider.
  void ExpandMacros(String& SQL);
  int MacrosVersion() const { return FMacrosVersion; }

  // The CheckProviderRegistered error for ProviderName when no provider is
  // bound.
  void CheckProvider() const;
  // CheckProvider, then the provider: the callback of the option lines.
  TUniProvider* CheckedProvider() const;
  // The bound provider's connection-string builder class; nullptr without
  // a provider or when it has none.
  TClass ProviderConnectionStringClass() const;
  // The provider's formatter, made (or remade for another provider) first.
  TUniSqlFormatter* SQLFormatter();

  String DefaultTableSchema() override;

  // The values of the connection-string keys by code: 1, 2, 3 (login data),
  // 24 (Database), 25 (Port), cpProviderName, and the property code of any
  // connection option of the bound provider (its line in SpecificOptions,
  // else its default); other codes as the base.
  Variant GetConnectionStringParam(int Code) override;
  void SetConnectionStringParam(int Code, const Variant& Value) override;

protected:
  void BeforeDestruction() override;
  // The base copy; into a TUniConnection also the provider name, Database,
  // Port, macros, I/O handler and option lines.
  void AssignTo(TPersistent* Dest) const override;

  void OpenConnection() override;
  void CloseConnection() override;
  void SetConnectionProps(TCRConnection* Conn) override;
  void SetBaseConnectionProps(TCRConnection* Conn) override;
  TClass GetIConnectionClass() override;
  TCRCommandClass GetICommandClass() override;
  TClass GetIRecordSetClass() override;
  TClass GetIMetaDataClass() override;
  TClass GetITransactionClass() override;
  bool IsMultipleTransactionsSupported() override;
  void SetIConnection(TCRConnection* Value) override;
  TSQLMonitorClass SQLMonitorClass() override;
  // The bound provider's map; the base map without a provider name.
  TFieldTypeMapClass GetFieldTypeMapClass() override;
  TClass ConnectDialogClass() override;
  void DoError(const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
               int ReconnectAttempt, TConnLostCause& ConnLostCause) override;
  bool GetInTransaction() override;
  TDATransaction* UsedTransaction() override;
  void AssignConnectParams(TCustomDAConnection* Source) override;
  std::unique_ptr<TDAConnectionOptions> CreateOptions() override;
  // A universal builder chaining the bound provider's builder class.
  std::unique_ptr<TConnectionStringBuilder> CreateConnectionStringBuilder() override;
  // A connected connection refuses a text naming another provider before
  // anything is written.
  void WriteConnectString(const String& Value) override;

public:
  // The bound provider's pool parameter and manager classes.
  TClass GetConnectionParametersClass() override;
  TClass GetConnectionPoolingManagerClass() override;
  // Database, Port and the option lines by code into the pool key, so only
  // connections with the same options share a pool.
  void FillConnectionParameters(TCRConnectionParameters& Parameters) override;

protected:
private:
  friend class TUniMacros;
  friend class TUniTransaction;

  // The lower connection, made first when missing (CheckProvider first).
  TCRConnection* CheckedIConnection();
  // The lower connection of a connected connection; EDatabaseError
  // SConnectionNotConnected otherwise.
  TCRConnection* ConnectedIConnection();
  // The option lines to the lower connection when they changed since they
  // were last handed over.
  void DeliverChangedOptions();
  // The bound provider's connection option delivered under Code, or nullptr.
  TOption* ConnectionOptionByCode(int Code) const;
  void CheckSQLFormatter();
  void BuildActiveMacros();
  bool MacroConditionHolds(int Depth, const String& Condition);
  void MacrosChanged();

  TUniTransaction* FInternalTransaction = nullptr; // owned; only with EnableInternalTransaction
  String FProviderName;
  TUniProvider* FProvider = nullptr; // the registry's; cleared when the name changes
  int FPort = 0;
  String FDatabase;
  std::unique_ptr<TUniConnectionSpecificOptions> FSpecificOptions;
  std::unique_ptr<TUniMacros> FMacros;
  TObjectPtr<TUniSqlFormatter> FSQLFormatter;
  std::unique_ptr<TStringList> FMacroNames;  // upper case, in force
  std::unique_ptr<TStringList> FMacroValues; // position by position
  bool FMacrosChanged = true;
  int FMacrosVersion = 0;
};

// ---------------------------------------------------------------------------
// The transaction

// A transaction of universal connections with option lines of its own; its
// lower transaction is the used connection's provider's.
class TUniTransaction : public TDATransaction {
  RENOVO_CLASS(TUniTransaction)
public:
  explicit TUniTransaction(TComponent* AOwner);
  ~TUniTransaction() override;

  // With a connection that supports several transactions, an inactive
  // transaction refuses first (EDatabaseError SNotInTransaction).
  void Commit() override;
  void Rollback() override;
  void Savepoint(const String& Name) override;
  void ReleaseSavepoint(const String& Name) override;
  void RollbackToSavepoint(const String& Name) override;

  TUniConnection* DefaultConnection() const;
  void SetDefaultConnection(TUniConnection* Value);
  TUniConnection* Connections(int Index) const;
  TSpecificOptionsList* SpecificOptions() const { return FSpecificOptions->Values(); }
  void SetSpecificOptions(const TStrings* Value);

  // The used connection's provider, or EDatabaseError SConnectionNotDefined
  // without a connection (its CheckedProvider errors without a provider).
  TUniProvider* CheckedProvider();

protected:
  void BeforeDestruction() override;
  // Into a TUniTransaction: the default connection, the isolation level and
  // the option lines; other targets are left as they are.
  void AssignTo(TPersistent* Dest) const override;
  TClass GetITransactionClass() override;
  void SetITransaction(TCRTransaction* Value) override;
  TSQLMonitorClass SQLMonitorClass() override;

private:
  friend class TUniConnection;
  friend class TUniTransactionSpecificOptions;
  // CheckActive first when the default connection supports several
  // transactions.
  void CheckActiveForMultiple();
  // The option lines to the lower transaction, when there is one.
  void DeliverOptions();

  std::unique_ptr<TUniTransactionSpecificOptions> FSpecificOptions;
};

// ---------------------------------------------------------------------------
// Parameters, blobs and cursors

// The blob value of a universal parameter. Binding converts it once into the
// provider's blob (NativeBlob), which shares this blob's contents, so what
// the application writes here is what the provider sends. Holds one
// reference on the native blob.
class TUniBlob : public TCompressedBlob {
  RENOVO_CLASS(TUniBlob)
public:
  explicit TUniBlob(bool IsUnicode = false);

  TBlob* NativeBlob() const { return FNativeBlob; }
  // Releases the previous native blob, holds Value and gives it this blob's
  // contents.
  void SetNativeBlob(TBlob* Value);
  // Passes on to the native blob.
  void Disconnect() override;

protected:
  ~TUniBlob() override;

private:
  TBlob* FNativeBlob = nullptr; // one reference owned
};

// The cursor value of a universal parameter: the provider's cursor once the
// statement bound it (one reference held).
class TUniCursor : public TCRCursor {
  RENOVO_CLASS(TUniCursor)
public:
  TUniCursor();

  TCRCursor* NativeCursor() const { return FNativeCursor; }
  // Releases the previous native cursor and holds Value.
  void SetNativeCursor(TCRCursor* Value);
  // The native cursor's answer; False before the cursor was bound.
  bool CanFetch() override;
  void Disconnect() override;

protected:
  ~TUniCursor() override;

private:
  TCRCursor* FNativeCursor = nullptr; // one reference owned
};

// The parameter of universal statements. Blob types add ftOraBlob and
// ftOraClob to the base's; object types (ftADT, ftArray, ftReference,
// ftObject) count only where the statement's connection maps them to an
// internal type, so a parameter without a connection has none. Blobs and
// cursors are TUniBlob and TUniCursor, converted into the provider's own
// objects when bound.
class TUniParam : public TDAParam {
  RENOVO_CLASS(TUniParam)
public:
  explicit TUniParam(TCollection* Collection = nullptr);
  ~TUniParam() override;

  bool IsSharedObjectDataType(TFieldType DataType) const override;
  bool IsBlobDataType(TFieldType DataType) const override;
  // An object type: the null state of its TDBObject; else the base rule.
  bool IsNull() const override;
  // ConvertParamObject of the parameter's object.
  TSharedObject* GetNativeParamObject() override;
  // A TUniBlob or TUniCursor: the provider's object of the parameter's class
  // for it, made once (anew when the provider's class changed); any other
  // object as it is. EDatabaseError SConnectionNotDefined without a
  // connection; SUnknownParamDataType for a type the provider cannot bind.
  TSharedObject* ConvertParamObject(TSharedObject* Obj) override;

  // The used connection of the owning TUniSQL, else nullptr.
  TUniConnection* GetConnection() const;
  // An untyped parameter becomes ftADT (ftArray); the object of an object
  // (array) type, made on first use; nullptr otherwise.
  TDBObject* AsObject();
  void SetAsObject(TDBObject* Value);
  TDBObject* AsArray();
  void SetAsArray(TDBObject* Value);
  using TDAParam::AsCursor;
  using TDAParam::SetAsCursor;

  // The provider objects of the last array execution, element by element
  // (the statement fills it; the elements' objects keep them alive).
  const Variant& NativeDataPtr() const { return FNativeDataPtr; }
  void SetNativeDataPtr(const Variant& Value) { FNativeDataPtr = Value; }

  bool IsObjectDataType(TFieldType DataType) const;
  bool IsArrayDataType(TFieldType DataType) const;

protected:
  // ftCursor: a TUniCursor; blob types: a TUniBlob (UTF-16 when the
  // provider's NeedBlobUnicode, else by the base rule); object types: the
  // lower connection's object of the mapped type; else the base's.
  TSharedObject* CreateObject() override;

private:
  // The statement of the collection, or nullptr.
  TUniParamsOwner* Statement() const;
  // The internal type the connection's map gives DataType; 0 without one.
  uint16_t MappedDataType(TFieldType DataType) const;
  TDBObject* ObjectOfType(TFieldType Untyped, bool Array);
  void SetObjectOfType(TFieldType Type, TDBObject* Value);

  Variant FNativeDataPtr;
};

// What a collection of universal parameters asks of the statement that owns
// it (a TUniSQL, or the internal statement of a universal data set).
class TUniParamsOwner {
public:
  virtual ~TUniParamsOwner();
  // The statement's used connection when it is a universal one, else nullptr.
  virtual TUniConnection* UniParamsConnection() = 0;
  virtual TDATransaction* UniParamsTransaction() = 0;
  // The list changed: whatever maps markers to parameters is stale.
  virtual void UniParamsChanged() = 0;
};

// The parameters of universal statements and data sets. Names pass through
// the provider's CheckParamName before a lookup; a change of the list tells
// the owning statement to forget its marker-to-parameter cache.
class TUniParams : public TDAParams {
  RENOVO_CLASS(TUniParams)
public:
  // Statement: not owned, nullptr for a collection of no statement.
  explicit TUniParams(TPersistent* Owner = nullptr, TUniParamsOwner* Statement = nullptr);
  ~TUniParams() override;

  TUniParamsOwner* Statement() const { return FStatement; }
  // The statement lets go before it is destroyed.
  void SetStatement(TUniParamsOwner* Value) { FStatement = Value; }

  TUniParam* Items(int Index) const { return static_cast<TUniParam*>(TDAParams::Items(Index)); }
  TUniParam* operator[](int Index) const { return Items(Index); }
  TUniParam* FindParam(StringView Name) const;
  TUniParam* ParamByName(StringView Name) const;

protected:
  void Update(TCollectionItem* Item) override;

private:
  // Name through the owner's provider, or as it is.
  String CheckedName(StringView Name) const;

  TUniParamsOwner* FStatement; // not owned: the statement owns this collection
};

// ---------------------------------------------------------------------------
// The statement

// The statement component of the universal layer: option lines for its
// lower command, a transaction fixed while prepared, the connection's macro
// and escape expansion of its final text (again when the connection's
// macros changed since the text was assembled; never for a procedure call it
// made), its own parameter parser while the connection has no lower
// connection, and a cache that maps each marker of the lower command to its
// parameter (a name used twice feeds two markers). Library errors come out
// as EUniError.
class TUniSQL : public TCustomDASQL, public TUniParamsOwner {
  RENOVO_CLASS(TUniSQL)
public:
  explicit TUniSQL(TComponent* AOwner);
  ~TUniSQL() override;

  TUniConnection* Connection() const;
  // The transaction in use when it is a universal one, else nullptr.
  TUniTransaction* Transaction() override;
  TUniParams* Params() const { return static_cast<TUniParams*>(TCustomDASQL::Params()); }
  TSpecificOptionsList* SpecificOptions() const { return FSpecificOptions->Values(); }
  void SetSpecificOptions(const TStrings* Value);
  TSpecificOptionsHolder* SpecificOptionsHolder() const { return FSpecificOptions.get(); }

  TUniParam* FindParam(StringView Name) const;
  TUniParam* ParamByName(StringView Name) const;

  // The procedure call with its parameters described.
  void CreateProcCall(const String& Name) { CreateProcCall(Name, /*NeedDescribe=*/true, false); }
  void CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;

  // Named markers of SQL become "?" with a parameter each in Params (one per
  // name; nullptr: nothing is collected and markers stay); quotes, lexer and
  // whether the provider takes parameters are the connection's provider's,
  // else double quotes and the generic lexer. "::" and ":=" stay. The
  // parameters of each marker in order go to Refs when given.
  String ParseSQL(const String& SQL, TDAParams* Params, std::vector<TDAParam*>* Refs = nullptr);

  // The used connection's provider; EDatabaseError SConnectionNotDefined
  // without a connection.
  TUniProvider* CheckedProvider();
  // The parameter of each marker of the lower command, as last written.
  const std::vector<TDAParam*>& ParamRefs() const { return FParamRefs; }
  int MacrosVersion() const { return FMacrosVersion; }
  bool EnableUniSQLText() const { return FEnableUniSQL; }

  TDATransaction* UsedTransaction() override;

  // TUniParamsOwner.
  TUniConnection* UniParamsConnection() override;
  TDATransaction* UniParamsTransaction() override { return UsedTransaction(); }
  // The cache goes, unless the statement is going or rebuilds the list.
  void UniParamsChanged() override;

protected:
  void BeforeDestruction() override;
  // The base's; into a TUniSQL also the option lines.
  void AssignTo(TPersistent* Dest) const override;
  void SetICommand(TCRCommand* Value) override;
  TFieldTypeMapClass GetFieldTypeMapClass() override;
  void BeginConnection(bool NoConnectCheck = true) override;
  void EndConnection() override;
  TDATransaction* GetTransaction() override;
  void InternalPrepare() override;
  void InternalUnPrepare() override;
  void InternalExecute(int Iters, int Offset) override;
  String GetFinalSQL() override;
  void SQLChanged() override;
  bool NeedRecreateProcCall() override;
  bool IsInOutParamSupported() override;
  void AssignParamValue(TParamDesc* ParamDesc, TDAParam* Param) override;
  void AssignParam(TDAParam* Param, TParamDesc* ParamDesc) override;
  void CreateParams() override;
  void WriteParams(bool WriteValue = true) override;
  void ReadParams() override;
  TDAParam* FindResultParam() override;

private:
  // A changed connection macro re-expands the text into the command.
  void CheckMacrosVersion();
  // The used connection as a TUniConnection with a provider, or nullptr.
  TUniConnection* ProviderConnection();
  // Clears the parameters and the cache and lets Fill add the new ones, the
  // cache kept from the collection's change notice meanwhile.
  void RebuildParams(const std::function<void(TUniParams* Current)>& Fill);

  std::unique_ptr<TSpecificOptionsHolder> FSpecificOptions;
  TDATransaction* FFixedUsedTransaction = nullptr; // not owned; held while prepared
  bool FWriteAllParams = false;
  std::vector<TDAParam*> FParamRefs; // the collection's items, not owned
  bool FLockParamRefsReset = false;
  int FMacrosVersion = 0;
  bool FEnableUniSQL = true;
};

// ---------------------------------------------------------------------------
// The data set

class TCustomUniDataSet;

// The options of universal data sets: the data set's, SetFieldsReadOnly on.
class TUniDataSetOptions : public TDADataSetOptions {
  RENOVO_CLASS(TUniDataSetOptions)
public:
  explicit TUniDataSetOptions(TCustomDADataSet* Owner);
  ~TUniDataSetOptions() override;
};

// A data set's option lines: refused while the data set is open (its
// CheckInactive).
class TUniDataSetSpecificOptions : public TSpecificOptionsHolder {
  RENOVO_CLASS(TUniDataSetSpecificOptions)
public:
  TUniDataSetSpecificOptions(TCustomUniDataSet* AOwner, TGetUniProviderFunc GetUniProviderFunc);
  ~TUniDataSetSpecificOptions() override;

protected:
  void ValuesChanging() override;

private:
  TCustomUniDataSet* FOwner; // not owned: the data set owns this holder
};

// The internal statement of a universal data set: universal parameters
// (parsed by the universal parser while there is no lower command), the
// connection's expansion of the text and the macro version it was last
// assembled with.
class TUniDataSetSQL : public TDADataSetSQL, public TUniParamsOwner {
  RENOVO_CLASS(TUniDataSetSQL)
public:
  explicit TUniDataSetSQL(TCustomUniDataSet* DataSet);
  ~TUniDataSetSQL() override;

  TUniParams* Params() const { return static_cast<TUniParams*>(TCustomDASQL::Params()); }
  bool EnableUniSQLText() const { return FEnableUniSQL; }
  int MacrosVersion() const { return FMacrosVersion; }
  // A changed connection macro re-expands the text into the command (a
  // prepared command is prepared again).
  void CheckMacrosVersion();
  void CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery) override;

  TUniConnection* UniParamsConnection() override;
  TDATransaction* UniParamsTransaction() override;
  void UniParamsChanged() override {}

protected:
  void SQLChanged() override;
  // Without a lower command: the universal parser on the final text.
  void CreateParams() override;
  TFieldTypeMapClass GetFieldTypeMapClass() override;
  bool NeedRecreateProcCall() override;
  bool IsInOutParamSupported() override;

private:
  int FMacrosVersion = 0;
  bool FEnableUniSQL = true;
};

// The data set bound to a TUniConnection: lower classes from the
// connection's provider, option lines delivered to the lower record set,
// command and data-set service, a transaction fixed while it is connected,
// the connection's expansion of its text, a fetch-all lock, and library
// errors raised as EUniError.
class TCustomUniDataSet : public TCustomDADataSet {
  RENOVO_CLASS(TCustomUniDataSet)
public:
  explicit TCustomUniDataSet(TComponent* AOwner);
  ~TCustomUniDataSet() override;

  TUniConnection* Connection() const;
  // The transaction in use when it is a universal one, else nullptr.
  TUniTransaction* Transaction() override;
  TUniTransaction* UpdateTransaction() const;
  // The connection's map (its provider's), so provider codes make fields;
  // the base map without a connection.
  TFieldTypeMapClass GetFieldTypeMapClass() override;
  TUniParams* Params() const { return UniCommand()->Params(); }
  TUniParam* FindParam(StringView Name) const { return Params()->FindParam(Name); }
  TUniParam* ParamByName(StringView Name) const { return Params()->ParamByName(Name); }
  TUniDataSetOptions* Options() const {
    return static_cast<TUniDataSetOptions*>(TCustomDADataSet::Options());
  }
  TUniEncryption* Encryption() const {
    return static_cast<TUniEncryption*>(TCustomDADataSet::Encryption());
  }
  void SetEncryption(const TUniEncryption* Value) { TCustomDADataSet::SetEncryption(Value); }
  TSpecificOptionsList* SpecificOptions() const { return FSpecificOptions->Values(); }
  void SetSpecificOptions(const TStrings* Value);
  TUniDataSetSQL* UniCommand() const { return static_cast<TUniDataSetSQL*>(Command()); }

  // The object (array) value of FieldName in the current record; nullptr
  // without a current record. The field must be an object (array) field:
  // EDatabaseError SFieldTypeShouldBeObject (SFieldTypeShouldBeArray)
  // otherwise.
  TDBObject* GetObject(StringView FieldName);
  TDBObject* GetArray(StringView FieldName);

  // While on, an option line or a setting cannot change the lower record
  // set's FetchAll (code 33).
  bool LockFetchAll() const { return FLockFetchAll; }
  void SetLockFetchAll(bool Value);

  // The used connection's provider; EDatabaseError SConnectionNotDefined
  // without a connection.
  TUniProvider* CheckedProvider();

  // A different transaction on a connection with several transactions
  // disconnects the data set first.
  void SetTransaction(TDATransaction* Value) override;
  TDATransaction* UsedTransaction() override;
  void Prepare() override;
  void UnPrepare() override;
  void QuickOpen(TQuickOpenInfo& Info, bool Refresh = false) override;
  void Restore(const TQuickOpenInfo& Info, bool RestoreActive = true) override;

  // The cursor given to SetCursor while one is held, else the base's.
  TCRCursor* GetCursor() override;
  // Holds Value (counted); a TUniCursor reaches the command as the
  // provider's cursor inside it.
  void SetCursor(TCRCursor* Value) override;

  // TDACursorField for ftCursor, else the base's class.
  TClass FieldClassOfType(TFieldType FieldType) override;
  TClass FieldClassOfDef(const TFieldDef* FieldDef) override;

  // Whether the transaction updates go through is active (and starting
  // it): UsedUpdateTransaction, where the connection's internal default
  // transaction gives way to the DefaultTransaction the user set.
  bool ProviderInTransaction() override;
  void ProviderStartTransaction() override;

protected:
  // The base's; into a TCustomUniDataSet also the option lines.
  void AssignTo(TPersistent* Dest) const override;
  void SetData(std::unique_ptr<TData> Value) override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void BeginConnection(bool NoConnectCheck = true) override;
  void EndConnection() override;
  TDATransaction* GetTransaction() override;
  void ExecCommand(int Iters, int Offset) override;
  bool GetFetchAll() override;
  void SetFetchAllValue(bool Value) override;
  bool GetNonBlocking() override;
  TSQLParserClass GetParserClass() override;
  String SQLAddWhere(const String& SQLText, const String& Condition) override;
  // As SQLAddWhere: Fields expanded by the connection's macros first.
  String SQLSetOrderBy(const String& SQLText, const String& Fields) override;
  String GetFinalSQL() override;
  // The provider's service class (the base's without a provider).
  TDataSetServiceClass GetDataSetServiceClass() override;
  // The base's; then the service takes the option lines.
  void SetDataSetService(std::unique_ptr<TDataSetService> Value) override;
  // The provider's NeedComplexUpdateFieldDefList (the base's without one).
  bool UseArrayElementNames() override;
  // A TUniDataSetSQL, TUniDataSetOptions and TUniEncryption.
  std::unique_ptr<TDADataSetSQL> CreateCommand() override;
  std::unique_ptr<TDADataSetOptions> CreateOptions() override;
  std::unique_ptr<TDAEncryption> CreateEncryption() override;

private:
  friend class TUniDataSetSpecificOptions;
  // The record set neither prepared nor open: the fixed transaction goes.
  void DropFixedTransaction();
  TDBObject* FieldObject(StringView FieldName, bool Array);
  // The connection when it has a provider, else nullptr.
  TUniConnection* ProviderConnection() const;
  // Text with the connection's macros expanded, when the data set's text
  // is expanded and the connection has a provider.
  String ExpandedByConnection(const String& Text);
  // The transaction of ProviderInTransaction; nullptr without one.
  TDATransaction* ProviderTransaction();

  std::unique_ptr<TUniDataSetSpecificOptions> FSpecificOptions;
  TCRCursor* FCursor = nullptr;                    // one reference held
  TDATransaction* FFixedUsedTransaction = nullptr; // not owned; held while connected
  bool FLockFetchAll = false;
};

// The query component of universal connections.
class TUniQuery : public TCustomUniDataSet {
  RENOVO_CLASS(TUniQuery)
public:
  explicit TUniQuery(TComponent* AOwner);
  ~TUniQuery() override;

protected:
  // Neither it nor its bases read values otherwise (their field classes
  // read through TField), and their DataEvent adds to the memory data
  // set's only for a changed field list.
  bool ReadsAsMemDataSet() const override;
};

// The universal parameter parser: named markers of SQL become "?" with one
// parameter per name in Params (nullptr: nothing is collected and the text
// stays), the parameter of each marker going to Refs when given. Quotes,
// lexer and whether parameters are taken at all are those of Conn's provider
// (Conn: nullptr, or without a provider: double quotes and the generic
// lexer). "::" and ":=" stay.
String UniParseSQL(TUniConnection* Conn, const String& SQL, TDAParams* Params,
                   std::vector<TDAParam*>* Refs = nullptr);

// Unit start and stop: the component kinds of the option lists.
void InitializeUni();
void FinalizeUni();

} // namespace renovo
