// access/DADataSet.h - the provider-independent data set: a memory data set
// whose record engine is the lower record set of the connection's provider,
// running one SQL statement through an internal statement component (its
// text, parameters and macros), with its options, smart-fetch options, data
// type map rules and the service that prepares its fields after opening.
#pragma once

#include "access/DAConditions.h"
#include "access/DASQL.h"
#include "core/MemDS.h"
#include "rtl/Fields.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

namespace renovo {

class TCustomDADataSet;
class TCustomDAUpdateSQL;
class TDADataSetUpdater;
class TDASQLGenerator;

// When on, a change of a data set's SQL text keeps the text saved by SaveSQL
// or the first clause edit (off: the change forgets it).
extern bool KeepBaseSQLOnChange;
// When on (the default), the provider's key-fields request does not detect
// key fields itself; they are detected when a provider's first modify or
// delete arrives.
extern bool DeferredKeyFieldsDetection;
// When on, a data set coming back to a record by its key shows the window
// from the record engine's start instead of centred on the record (off).
extern bool FullResyncAfterLocate;

// ---------------------------------------------------------------------------
// Options

enum TCompressBlobMode : uint8_t { cbNone, cbClient, cbServer, cbClientServer };
enum TFieldOrigins : uint8_t { foNone, foField, foTableAndField, foTableAliasAndField };
enum TRefreshOption : uint8_t { roAfterInsert, roAfterUpdate, roBeforeEdit };
using TRefreshOptions = TSet<TRefreshOption, 8>;
enum TLockMode : uint8_t { lmNone, lmPessimistic, lmOptimistic };
enum TCheckMode : uint8_t { cmNone, cmException, cmRefresh };

// The general switches of a data set. Each setter passes its value on to the
// owner's lower record set or command (by property code) or to the memory
// data set at once when those exist; the owner passes every value again when
// it attaches a record set. An option marked "inactive" refuses a change on
// an open data set with the runtime's error for an open data set.
class TDADataSetOptions : public TPersistent {
  RENOVO_CLASS(TDADataSetOptions)
public:
  explicit TDADataSetOptions(TCustomDADataSet* Owner);
  ~TDADataSetOptions() override;

  TCustomDADataSet* Owner() const { return FOwner; }

  bool SetFieldsReadOnly() const { return FSetFieldsReadOnly; }
  void SetSetFieldsReadOnly(bool Value);
  // Also the owner's LocalConstraints; the field definitions become stale.
  bool RequiredFields() const { return FRequiredFields; }
  void SetRequiredFields(bool Value);
  bool StrictUpdate() const { return FStrictUpdate; }
  void SetStrictUpdate(bool Value) { FStrictUpdate = Value; }
  bool NumberRange() const { return FNumberRange; }
  void SetNumberRange(bool Value);
  bool QueryRecCount() const { return FQueryRecCount; }
  void SetQueryRecCount(bool Value) { FQueryRecCount = Value; }
  // A change unprepares the owner first.
  bool AutoPrepare() const { return FAutoPrepare; }
  void SetAutoPrepare(bool Value);
  bool ReturnParams() const { return FReturnParams; }
  void SetReturnParams(bool Value) { FReturnParams = Value; }
  bool TrimFixedChar() const { return FTrimFixedChar; }
  void SetTrimFixedChar(bool Value);
  bool TrimVarChar() const { return FTrimVarChar; }
  void SetTrimVarChar(bool Value);
  bool SetEmptyStrToNull() const { return FSetEmptyStrToNull; }
  void SetSetEmptyStrToNull(bool Value);
  // Inactive even for the value it has.
  bool LongStrings() const { return FLongStrings; }
  void SetLongStrings(bool Value);
  bool RemoveOnRefresh() const { return FRemoveOnRefresh; }
  void SetRemoveOnRefresh(bool Value) { FRemoveOnRefresh = Value; }
  // Inactive even for the value it has.
  bool FlatBuffers() const { return FFlatBuffers; }
  void SetFlatBuffers(bool Value);
  bool QuoteNames() const { return FQuoteNames; }
  void SetQuoteNames(bool Value);
  TCompressBlobMode CompressBlobMode() const { return FCompressBlobMode; }
  void SetCompressBlobMode(TCompressBlobMode Value);
  bool FullRefresh() const { return FFullRefresh; }
  void SetFullRefresh(bool Value);
  bool LocalMasterDetail() const { return FLocalMasterDetail; }
  void SetLocalMasterDetail(bool Value);
  // Read back from the record set while one exists.
  TFieldOrigins FieldOrigins() const;
  void SetFieldOrigins(TFieldOrigins Value);
  bool DefaultValues() const { return FDefaultValues; }
  void SetDefaultValues(bool Value);
  bool ExtendedFieldsInfo() const { return FExtendedFieldsInfo; }
  void SetExtendedFieldsInfo(bool Value);
  int UpdateBatchSize() const { return FUpdateBatchSize; }
  void SetUpdateBatchSize(int Value) { FUpdateBatchSize = Value; }
  bool UpdateAllFields() const { return FUpdateAllFields; }
  void SetUpdateAllFields(bool Value) { FUpdateAllFields = Value; }
  bool PrepareUpdateSQL() const { return FPrepareUpdateSQL; }
  void SetPrepareUpdateSQL(bool Value) { FPrepareUpdateSQL = Value; }
  bool EnableBCD() const { return FEnableBCD; }
  void SetEnableBCD(bool Value);
  bool EnableFMTBCD() const { return FEnableFMTBCD; }
  void SetEnableFMTBCD(bool Value);
  bool MasterFieldsNullable() const { return FMasterFieldsNullable; }
  // A change gives the owner's link condition anew and binds the master's
  // values again.
  void SetMasterFieldsNullable(bool Value);
  bool InsertAllSetFields() const { return FInsertAllSetFields; }
  void SetInsertAllSetFields(bool Value);
  // Milliseconds; the owner's detail delay.
  int DetailDelay() const;
  void SetDetailDelay(int Value);
  bool CacheCalcFields() const { return FCacheCalcFields; }
  void SetCacheCalcFields(bool Value);
  // The older Boolean form of FieldOrigins: True when it is not foNone;
  // False gives foNone, True gives foTableAndField only from foNone.
  bool FieldsOrigin() const { return FieldOrigins() != foNone; }
  void SetFieldsOrigin(bool Value);
  // The streamed "FieldsOrigin" of older versions (never written).
  void ReadFieldsOrigin(bool Value) { SetFieldOrigins(Value ? foTableAndField : foNone); }

  // Passes every value to the owner's lower objects (a record set was
  // attached).
  void ApplyToLower();

protected:
  // Into another TDADataSetOptions: through the setters, except the values
  // that only the update engine reads, which are copied.
  void AssignTo(TPersistent* Dest) const override;

private:
  // The owner must be closed: the runtime's error otherwise.
  void CheckInactive() const;
  void SetRecordSetProp(int Prop, const Variant& Value) const;
  void SetCommandProp(int Prop, const Variant& Value) const;

  TCustomDADataSet* FOwner; // not owned: the data set owns this
  bool FSetFieldsReadOnly = true;
  bool FRequiredFields = true;
  bool FStrictUpdate = true;
  bool FNumberRange = false;
  bool FQueryRecCount = false;
  bool FAutoPrepare = false;
  bool FReturnParams = false;
  bool FTrimFixedChar = true;
  bool FTrimVarChar = false;
  bool FSetEmptyStrToNull = false;
  bool FLongStrings = true;
  bool FRemoveOnRefresh = true;
  bool FFlatBuffers = false;
  bool FQuoteNames = false;
  TCompressBlobMode FCompressBlobMode = cbNone;
  bool FFullRefresh = false;
  bool FLocalMasterDetail = false;
  TFieldOrigins FFieldOrigins = foNone;
  bool FDefaultValues = false;
  bool FExtendedFieldsInfo = false;
  int FUpdateBatchSize = 1;
  bool FUpdateAllFields = false;
  bool FPrepareUpdateSQL = false;
  bool FEnableBCD = false;
  bool FEnableFMTBCD = false;
  bool FMasterFieldsNullable = false;
  bool FInsertAllSetFields = false;
  bool FCacheCalcFields = false;
};

// The switches of smart fetch: the record set first fetches the key values
// only and reads the other columns by key when rows are shown.
class TSmartFetchOptions : public TPersistent {
  RENOVO_CLASS(TSmartFetchOptions)
public:
  explicit TSmartFetchOptions(TCustomDADataSet* Owner);
  ~TSmartFetchOptions() override;
  TSmartFetchOptions(const TSmartFetchOptions&) = delete;
  TSmartFetchOptions& operator=(const TSmartFetchOptions&) = delete;

  // Inactive; refused while the owner has IndexFieldNames and LiveBlock is
  // on.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Inactive; turning it on is refused while the owner has IndexFieldNames.
  bool LiveBlock() const { return FLiveBlock; }
  void SetLiveBlock(bool Value);
  // Inactive: the fields fetched with the keys.
  const String& PrefetchedFields() const { return FPrefetchedFields; }
  void SetPrefetchedFields(const String& Value);
  TStrings* SQLGetKeyValues() const { return FSQLGetKeyValues.get(); }
  void SetSQLGetKeyValues(const TStrings* Value) { FSQLGetKeyValues->Assign(Value); }
  TStrings* SQLGetDataValues() const { return FSQLGetDataValues.get(); }
  void SetSQLGetDataValues(const TStrings* Value) { FSQLGetDataValues->Assign(Value); }

  void ApplyToLower();

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  void CheckInactive() const;
  // Raises EDatabaseError SIndexFieldNamesWithLiveBlock when the owner has
  // index field names.
  void CheckIndexFieldNames() const;

  TCustomDADataSet* FOwner; // not owned: the data set owns this
  bool FEnabled = false;
  bool FLiveBlock = true;
  String FPrefetchedFields;
  std::unique_ptr<TStringList> FSQLGetKeyValues;
  std::unique_ptr<TStringList> FSQLGetDataValues;
};

// The data type map rules of a data set: field types through the data set's
// field type map; a change closes the data set.
class TDADataSetMapRules : public TDAComponentMapRules {
  RENOVO_CLASS(TDADataSetMapRules)
public:
  explicit TDADataSetMapRules(TCustomDADataSet* DataSet);
  ~TDADataSetMapRules() override;

  uint16_t GetDataType(TFieldType FieldType) const override;
  void RulesChanged() override;

private:
  TCustomDADataSet* FDataSet; // not owned: the data set owns this
};

// The fields whose values the server stores encrypted, and the value
// encryptor of the data set; both go to the lower record set, which
// decrypts at fetch and encrypts before writing. Owned by the data set.
class TDAEncryption : public TPersistent {
  RENOVO_CLASS(TDAEncryption)
public:
  explicit TDAEncryption(TCustomDADataSet* Owner);
  ~TDAEncryption() override;
  TDAEncryption(const TDAEncryption&) = delete;
  TDAEncryption& operator=(const TDAEncryption&) = delete;

  // Not owned: the owner holds a free notification on it and forgets it
  // when it goes. Another encryptor closes and unprepares the owner; one
  // not of EncryptorClass raises EDatabaseError SEncryptorWrongType first.
  TCREncryptor* Encryptor() const { return FEncryptor; }
  void SetEncryptor(TCREncryptor* Value);
  // The class every encryptor of these settings is of.
  virtual TClass EncryptorClass() const;
  // The encrypted field names as the record set reads them; inactive.
  const String& Fields() const { return FFields; }
  void SetFields(const String& Value);
  // Whether the field's value in the active record came decrypted; False
  // without a record set, a descriptor or an active record.
  bool IsFieldEncrypted(StringView FieldName);
  bool IsFieldEncrypted(int FieldNo);
  // Rewrites every record so that the listed fields are stored encrypted,
  // in the owner's update transaction (started here when inactive). On
  // failure only this call's work is undone: a transaction it started is
  // rolled back; in one that was already active the work since a savepoint
  // taken first is, and the caller's earlier work stays. The position is
  // restored in any case.
  void EncryptDataSet(bool AutoCommitExplicitTransaction = false);

  // Passes both to the owner's record set (one was attached).
  void ApplyToLower();
  // The owner was told that the encryptor goes.
  void EncryptorRemoved() { FEncryptor = nullptr; }

protected:
  // Into another TDAEncryption: through the setters.
  void AssignTo(TPersistent* Dest) const override;

private:
  TCustomDADataSet* FOwner; // not owned: the data set owns this
  TCREncryptor* FEncryptor = nullptr;
  String FFields;
};

// ---------------------------------------------------------------------------
// The service

// The data set's helper for its fields: after opening it applies the
// record set's field information (updating table, origins, read-only
// fields), marks auto-increment and hidden fields, default values and the
// key-generator field; and answers the questions providers refine (record
// count, schema, next result set). A provider derives its own.
class TDADataSetService : public TDataSetService {
  RENOVO_CLASS(TDADataSetService)
public:
  // Makes the base SQL generator; a provider's service gives its own
  // through SetSQLGenerator.
  explicit TDADataSetService(TMemDataSet* AOwner);
  ~TDADataSetService() override;

  static TDataSetServiceClass ServiceClass();

  TCustomDADataSet* DADataSet() const;
  TCRRecordSet* GetIRecordSet() const;

  // The update engine: a TDADataSetUpdater in this class.
  void CreateDataSetUpdater() override;
  // Keeps the typed engine and gives it the data set's CheckMode.
  void SetDataSetUpdater(std::unique_ptr<TDataSetUpdater> Value) override;
  TDADataSetUpdater* DAUpdater() const { return FDAUpdater; }
  // The generator (owned); the data set's current record set is handed to
  // it whenever a statement is generated.
  TDASQLGenerator* SQLGenerator() const { return FSQLGenerator.get(); }
  virtual void SetSQLGenerator(std::unique_ptr<TDASQLGenerator> Value);
  // Gives the generator to the data set's record set for smart fetch.
  void GiveSmartFetchGenerator();
  // The engine's statements (nothing without a TDADataSetUpdater).
  void CloseUpdateQueries();
  bool PerformSQL(const String& SQL, TStatementTypes StatementTypes);

  // Before the field definitions are made and after the fields are:
  // once per open (until ClearFieldDescRefs), the record set's extended
  // field information (the tables parsed from the text when the describe
  // named none) and its read-only fields; then the base flags.
  void PreInitCursor() override;
  void InitUpdateableFlags() override;
  void InitExtFieldsInfo();
  // Code 85 (the key sequence); others go to the base.
  bool SetProp(int Prop, const Variant& Value) override;
  bool GetProp(int Prop, Variant& Value) override;

  // After opening: updating table, field origins, auto-increment, hidden
  // fields, the key-generator field.
  virtual void InitFieldsInfo();
  virtual void ResetOnClose() {}
  virtual void InitUpdatingTable();
  virtual void SetFieldOrigin(TField* Field, TCRFieldDesc* FieldDesc);
  virtual void FillDefaultValues();
  virtual void SetFieldsReadOnly();
  virtual void GetHiddenFields(std::vector<TField*>& Fields) { (void)Fields; }
  virtual bool CanModifyWithoutTable();
  // The record count QueryRecCount asks for: 0 in the base.
  virtual int GetRecCount() { return 0; }
  virtual void BreakExec() {}
  virtual bool Executing() { return false; }
  virtual String GetCurrentSchema() { return String(); }
  virtual void InitMasterParams(TDAParams* Params) { (void)Params; }
  virtual void ResetTableKeyFields() {}
  // The key columns of a table's first unique index (";"-separated), read
  // through a metadata component ("indexcolumns" with unique=1); empty when
  // the table has none. Metadata errors propagate.
  virtual String GetDBKeyList(const String& TableName, const String& IndexName);
  // Raises EDatabaseError SOperationNotSupported.
  virtual bool OpenNext();
  virtual bool NeedParamValuesOnPrepare() { return false; }

  TCRFieldDesc* GetIdentityField() const;
  TCRFieldDesc* GetKeyGeneratorField() const;
  // Forgets the applied field information and the record set's cached key
  // and data field lists.
  void ClearFieldDescRefs();
  bool IsAnyFieldCanBeModified() const { return FIsAnyFieldCanBeModified; }
  const String& KeySequence() const { return FKeySequence; }

protected:
  // The data set's LockDebug, for a provider's service that reopens the
  // data set without SQL monitor output.
  void SetDataSetLockDebug(bool Value);

private:
  bool FFieldsExtInited = false;
  bool FIsAnyFieldCanBeModified = false;
  String FKeySequence;
  TDADataSetUpdater* FDAUpdater = nullptr; // the base's FUpdater, typed
  std::unique_ptr<TDASQLGenerator> FSQLGenerator;
};

// ---------------------------------------------------------------------------
// The internal statement

// The statement component a data set owns: its text, parameters and
// macros. The data set decides connection, transaction, preparation and
// the lower command (its record set's, not owned here); text changes close
// and unprepare the data set.
class TDADataSetSQL : public TCustomDASQL {
  RENOVO_CLASS(TDADataSetSQL)
public:
  explicit TDADataSetSQL(TCustomDADataSet* DataSet);
  ~TDADataSetSQL() override;

  TCustomDADataSet* DataSet() const { return FDataSet; }
  // The data set lets go (it is being destroyed).
  void DetachDataSet() { FDataSet = nullptr; }
  // The text with macros expanded, without the data set's additions.
  String StatementFinalSQL() { return TCustomDASQL::GetFinalSQL(); }

  void Prepare() override;
  void UnPrepare() override;

  using TCustomDASQL::ReadParams;
  using TCustomDASQL::ScanMacros;
  using TCustomDASQL::SetSQLModified;
  using TCustomDASQL::UpdateCommandSQL;
  using TCustomDASQL::WriteParams;
  // The record set's command (not owned); nullptr lets it go.
  void SetICommand(TCRCommand* Value) override;
  // The text is assembled again and the parameters read from it, keeping
  // the values of those that stay (the data set's additions changed).
  void RescanParams() { TCustomDASQL::SQLChanged(); }
  // Rows and first row of the next execution's batch.
  void SetBatch(int Iters, int Offset) { SetBatchValues(Iters, Offset); }

protected:
  TCustomDAConnection* UsedConnection() override;
  TDATransaction* GetTransaction() override;
  bool CheckICommand() override;
  TCRCommand* CreateICommand() override { return nullptr; }
  String GetFinalSQL() override;
  String MacroScanText() override;
  void SQLChanged() override;
  void Disconnect(bool NeedClose) override;
  bool RebuildsParamsByBaseSteps() const override {
    return ClassType() == TDADataSetSQL::StaticClass();
  }

private:
  TCustomDADataSet* FDataSet; // not owned: the owner; cleared before it goes
};

// ---------------------------------------------------------------------------
// The data set

using TBeforeFetchEvent = std::function<void(TCustomDADataSet* DataSet, bool& Cancel)>;
using TAfterFetchEvent = std::function<void(TCustomDADataSet* DataSet)>;
using TUpdateExecuteEvent = std::function<void(TCustomDADataSet* Sender,
                                               TStatementTypes StatementTypes, TDAParams* Params)>;

// What QuickOpen saved, for Restore.
struct TQuickOpenInfo {
  bool OldActive = false;
  bool OldDebug = false;
  bool OldFetchAll = false;
  int OldFetchRows = 0;
};

// The field of cursor columns: its value is a cursor of the lower layer.
class TDACursorField : public TField {
  RENOVO_CLASS(TDACursorField)
public:
  explicit TDACursorField(TComponent* AOwner);
  ~TDACursorField() override;

  // The cursor of the current record; nullptr when the field is null.
  TCRCursor* AsCursor();
};

// A data set over the lower record set of its connection's provider. It
// keeps the connection by counted holds while it needs it: Prepare until
// UnPrepare; an open until the record set has fetched its last row and may
// disconnect, or until Close; an execution until its end. Freed with Free:
// the teardown closes, unprepares and leaves the connection. One thread.
class TCustomDADataSet : public TMemDataSet, public TDAConnectionClient {
  RENOVO_CLASS(TCustomDADataSet)
public:
  explicit TCustomDADataSet(TComponent* AOwner);
  ~TCustomDADataSet() override;

  // The statement: text, parameters, macros.
  TStrings* SQL() const { return FCommand->SQL(); }
  void SetSQL(const TStrings* Value) { FCommand->SetSQL(Value); }
  void SetSQLText(const String& Value) { FCommand->SetSQLText(Value); }
  TDAParams* Params() const { return FCommand->Params(); }
  void SetParams(const TDAParams* Value) { FCommand->SetParams(Value); }
  TMacros* Macros() const { return FCommand->Macros(); }
  void SetMacros(const TMacros* Value) { FCommand->SetMacros(Value); }
  int ParamCount() const { return FCommand->ParamCount(); }
  int MacroCount() const { return FCommand->MacroCount(); }
  bool ParamCheck() const { return FCommand->ParamCheck(); }
  void SetParamCheck(bool Value) { FCommand->SetParamCheck(Value); }
  TDAParam* FindParam(StringView Name) const { return FCommand->FindParam(Name); }
  TDAParam* ParamByName(StringView Name) const { return FCommand->ParamByName(Name); }
  TMacro* FindMacro(StringView Name) const { return FCommand->FindMacro(Name); }
  TMacro* MacroByName(StringView Name) const { return FCommand->MacroByName(Name); }
  TDADataSetSQL* Command() const { return FCommand.get(); }

  // The text sent to the server: the statement's final text, FilterSQL
  // added to its WHERE clause.
  String FinalSQL() { return GetFinalSQL(); }
  const String& FilterSQL() const { return FFilterSQL; }
  // Trimmed; a change closes, reassembles and reopens an open data set
  // (the old value comes back when reopening fails).
  virtual void SetFilterSQL(const String& Value);
  // The user SQL of an update statement type: stInsert, stUpdate,
  // stDelete, stLock, stRefresh and stRecCount have one (nullptr for the
  // others). Assigning replaces the lines in one change.
  TStrings* UpdateSQL(TStatementType StatementType) const;
  void SetUpdateSQL(TStatementType StatementType, const TStrings* Value);
  TStrings* SQLInsert() const { return UpdateSQL(stInsert); }
  TStrings* SQLUpdate() const { return UpdateSQL(stUpdate); }
  TStrings* SQLDelete() const { return UpdateSQL(stDelete); }
  TStrings* SQLLock() const { return UpdateSQL(stLock); }
  TStrings* SQLRefresh() const { return UpdateSQL(stRefresh); }
  TStrings* SQLRecCount() const { return UpdateSQL(stRecCount); }

  // Editing the SQL text (access/DASQLText.cpp). The clause edits work on
  // the top level of the first SELECT; the first edit saves the text from
  // before it, which RestoreSQL puts back. An edit that changes nothing
  // saves nothing.
  void SaveSQL();
  void RestoreSQL();
  bool SQLSaved() const { return !FBaseSQL.empty(); }
  // The saved text (SQL's text when none is), macros expanded.
  String BaseSQL();
  // Condition ANDed to the WHERE clause (the old one in parentheses); a
  // blank one changes nothing.
  void AddWhere(const String& Condition);
  void DeleteWhere();
  // Fields (";" taken for ",") as the ORDER BY list; empty removes it.
  void SetOrderBy(const String& Fields);
  String GetOrderBy();
  // The named WHERE conditions ("Conditions" in the stream).
  TDAConditions* Conditions() const { return FConditions.get(); }
  void SetConditions(const TDAConditions* Value) { FConditions->Assign(Value); }
  bool IsConditionsStored() const { return FConditions->Count() > 0; }
  void WriteConditions(TStream& Stream) const { FConditions->WriteConditionsData(Stream); }
  void ReadConditions(TStream& Stream) { FConditions->ReadConditionsData(Stream); }
  // The clause primitives: each takes a text and gives a text (unchanged, or
  // empty for the readers, when there is no SELECT).
  virtual String SQLGetFrom(const String& SQLText);
  virtual String SQLGetWhere(const String& SQLText);
  virtual String SQLDeleteWhere(const String& SQLText);
  virtual String SQLGetOrderBy(const String& SQLText);

  // Master/detail (access/DAMasterDetail.cpp). The master's values go to
  // the parameters named after master fields (quoted names unquoted);
  // with MasterFields and DetailFields the link condition joins FinalSQL.
  // True when a parameter changed (a local link: when the links did).
  virtual bool SetMasterParams(TDAParams* AParams, TField* Field);
  // The memory data set's steps: the LocalMasterDetail option; the master
  // parameters; the re-query; close, reassemble and reopen.
  bool UseLocalMasterDetail() override;
  bool UpdateLocalMDLinks(TField* Field) override;
  void RefreshDetail() override;
  void RefreshLocalMasterDetail() override;
  void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                           std::vector<TField*>& DetailFields) override;
  // Parameters from fields, as master/detail and the update engine bind
  // them: the field's new value, or with Old its old one.
  // (AssignFieldDescToParam and AssignFieldType with the update engine's
  // members below.)
  virtual void AssignFieldToParam(TDAParam* Param, TField* Field, bool Old = false);
  // Obj replaces the parameter's object (nullptr: a fresh one); true when
  // the object changed.
  virtual bool AssignParamObject(TDAParam* Param, TSharedObject* Obj);

  // Searching by the record set's key fields (access/DAFindKey.cpp): the
  // constants in key order, missing ones searched as Null. Raises
  // EDatabaseError SFindKeyFieldsRequired without key fields. FindNearest goes to
  // the first record at or above the values.
  bool FindKey(std::initializer_list<Variant> KeyValues);
  bool FindNearest(std::initializer_list<Variant> KeyValues);
  TLocateExOptions FindKeyOptions() const { return FFindKeyOptions; }

  // Record operations (access/DADataSetRecord.cpp). RefreshRecord reads
  // the current record again (an edit is cancelled, an insert only
  // cancelled); a record the server no longer has is removed with the
  // RemoveOnRefresh option (StrictUpdate off: on, the refresh raises).
  void RefreshRecord();
  // Re-reads the records changed on the server; CheckDeleted drops those
  // it deleted.
  void RefreshQuick(bool CheckDeleted);
  void Lock();
  void UnLock();
  // Applies the cached updates in the update transaction: started here
  // when the connection needs one for applying, or in DisconnectedMode
  // with AutoCommit off (then left open for the caller); committed here
  // with AutoCommit on when the connection needs a transaction for it.
  // EDatabaseError SConnectionNotDefined without a connection.
  using TMemDataSet::ApplyUpdates;
  void ApplyUpdates(const TUpdateRecKinds& UpdateRecKinds) override;
  // Reopens the result and comes back to the current record's key, or to
  // the first record when the key is gone (traced as "Refresh").
  void Refresh() override;
  // Goes to the record of DataSet's current key (by this data set's fields
  // of the same names), else to the first record.
  void GotoCurrent(TCustomDADataSet* DataSet);
  // On a change while open, the current record is found again by its key.
  void SetFiltered(bool Value) override;
  // The key of the current record: the record set's key descriptors (all
  // data descriptors but blobs and objects when it has none) and their
  // values, one value or an array of one per descriptor (Null without a
  // current record). False without descriptors.
  bool GetCurrentKeys(TFieldDescArray& KeyDescs, Variant& Values);
  // Locates the values of GetCurrentKeys (scroll events around it).
  bool LocateByKeys(const TFieldDescArray& KeyDescs, const Variant& Values);
  // The memory data set's search, over every row: a NonBlocking data set
  // first waits for its background fetch to end.
  bool LocateRecord(const std::vector<TFieldDesc*>& KeyFields, const Variant& KeyValues,
                    TLocateExOptions Options, bool SavePos) override;

  // Provider support (access/DAProviderSupport.cpp).
  int ProviderExecuteStatement(const String& SQL, TParams* AParams) override;
  int ProviderExecuteStatement(const String& SQL, TParams* AParams,
                               TObjectPtr<TDataSet>& ResultSet) override;
  int ProviderExecuteStatement(const String& SQL, TParams* AParams,
                               TObjectPtr<TDataSet>* ResultSet) override;
  String ProviderGetKeyFields() override;
  String ProviderGetQuoteChar() override { return u"\""; }
  String ProviderGetTableName() override;
  void ProviderSetCommandText(const String& CommandText) override;
  void ProviderEndTransaction(bool Commit) override;
  void ProviderExecute() override { Execute(); }
  std::unique_ptr<TIndexDef> ProviderGetDefaultOrder() override;
  TParams* ProviderGetParams() override;
  bool ProviderInTransaction() override;
  bool ProviderIsSQLBased() override { return true; }
  bool ProviderIsSQLSupported() override { return true; }
  void ProviderReset() override;
  void ProviderSetParams(TParams* AParams) override;
  void ProviderStartTransaction() override;
  // "?" markers outside strings and comments as ":1", ":2", ...
  String ProviderMarkersToNames(const String& SQLText);
  // OnUpdateRecord with Delta first; unless it applied the change, the
  // user SQL of the kind (false without one: the provider writes it).
  bool ProviderUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override;
  // The key fields (KeyFields, else the record set's key descriptors, the
  // data set opened quickly for them when it has none): remembered for the
  // provider, and flagged pfInKey on Target's fields of those names.
  String DetectKeyFields(TDataSet* Target);

  // Connection and transactions.
  TCustomDAConnection* Connection() const { return FConnection; }
  void SetConnection(TCustomDAConnection* Value) override;
  TDATransaction* Transaction() override { return GetTransaction(); }
  void SetTransaction(TDATransaction* Value) override;
  TDATransaction* UpdateTransaction() const { return FUpdateTransaction; }
  void SetUpdateTransaction(TDATransaction* Value);
  TDATransaction* UsedTransaction() override;
  virtual TDATransaction* UsedUpdateTransaction();
  virtual TCustomDAConnection* UsedConnection();

  // Prepare holds the connection until UnPrepare. Refused in smart fetch.
  void Prepare() override;
  void UnPrepare() override;
  // Execute(1, 0).
  void Execute() { Execute(1, 0); }
  void ExecSQL() { Execute(1, 0); }
  // Runs the statement: a query opens the data set; anything else runs
  // Iters rows of the parameter arrays from row Offset. Refused in smart
  // fetch, and while an execution of this data set runs.
  virtual void Execute(int Iters, int Offset);
  bool Executing();
  bool Fetching();
  bool FetchingAll();
  virtual bool Fetched();
  virtual void BreakExec();
  // The service's next result set of the statement: opens a closed data set;
  // False when the statement has no further one.
  bool OpenNext();
  bool IsQuery() override { return GetIsQuery(); }

  // Settings passed to the record set by property code.
  int FetchRows() const { return FFetchRows; }
  // 1 to 65535; inactive.
  void SetFetchRows(int Value);
  bool FetchAll() { return GetFetchAll(); }
  void SetFetchAll(bool Value) { SetFetchAllValue(Value); }
  bool NonBlocking() { return GetNonBlocking(); }
  void SetNonBlocking(bool Value) { SetNonBlockingValue(Value); }
  bool UniDirectional() const { return FUniDirectional; }
  // Inactive; turning it on turns FetchAll off.
  void SetUniDirectional(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { SetReadOnlyValue(Value); }
  bool Debug() const { return FDebug; }
  void SetDebug(bool Value) { FDebug = Value; }
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value);
  const String& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { SetKeyFieldsValue(Value); }
  const String& UpdatingTable() const { return FUpdatingTable; }
  void SetUpdatingTable(const String& Value) { SetUpdatingTableValue(Value); }
  TRefreshOptions RefreshOptions() const { return FRefreshOptions; }
  void SetRefreshOptions(TRefreshOptions Value) { SetRefreshOptionsValue(Value); }
  TLockMode LockMode() const { return FLockMode; }
  void SetLockMode(TLockMode Value) { FLockMode = Value; }
  TCheckMode CheckMode() const { return FCheckMode; }
  // Also the update engine's.
  void SetCheckMode(TCheckMode Value);
  bool DMLRefresh() const { return FDMLRefresh; }
  // Also the SQL generator's.
  void SetDMLRefresh(bool Value);
  bool Disconnected() const { return FDisconnected; }
  void SetDisconnected(bool Value) { FDisconnected = Value; }

  TDADataSetOptions* Options() const { return FOptions.get(); }
  void SetOptions(const TDADataSetOptions* Value) { FOptions->Assign(Value); }
  TSmartFetchOptions* SmartFetch() const { return FSmartFetchOptions.get(); }
  void SetSmartFetch(const TSmartFetchOptions* Value) { FSmartFetchOptions->Assign(Value); }
  TDAMapRules* DataTypeMap() const { return FDataTypeMap.get(); }
  void SetDataTypeMap(const TDAMapRules* Value) { FDataTypeMap->Assign(Value); }
  TDAEncryption* Encryption() const { return FEncryption.get(); }
  void SetEncryption(const TDAEncryption* Value) { FEncryption->Assign(Value); }
  void SetIndexFieldNames(const String& Value) override;

  // -1 when the server reported nothing.
  int RowsAffected() const { return FRowsAffected; }
  int ParamsProcessed() const { return FParamsProcessed; }
  int64_t LastInsertId() const { return FLastInsertId; }

  // Memo fields of a ConvertEOL connection give their line feeds as CR LF;
  // other fields their bytes unchanged.
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

  // Opens only to refresh the field list (fetching one row), and back.
  virtual void QuickOpen(TQuickOpenInfo& Info, bool Refresh = false);
  virtual void Restore(const TQuickOpenInfo& Info, bool RestoreActive = true);

  // The update object (not owned; it clears itself here when it goes).
  // Refuses an object whose statement components include this data set
  // or are of other classes than the object allows; an object that served
  // another data set leaves it.
  TCustomDAUpdateSQL* UpdateObject() const { return FUpdateObject; }
  void SetUpdateObject(TCustomDAUpdateSQL* Value);
  // The update engine of the service (nullptr before the service exists).
  TDADataSetUpdater* Updater();
  // Parameter values from the record (old or new values): the field type
  // from the descriptor (AssignFieldType), then the value (an object for
  // blob and other complex types), null clearing the parameter.
  virtual bool AssignFieldDescToParam(TDAParam* Param, TFieldDesc* FieldDesc, bool Old = false);
  virtual void AssignFieldType(TDAParam* Param, TFieldDesc* FieldDesc);
  // Whether a field takes values the server returns: True here.
  virtual bool IsFieldUpdatable(TField* Field) {
    (void)Field;
    return true;
  }

  // The lower record set (nullptr until a connection gives one).
  TCRRecordSet* GetIRecordSet() const { return static_cast<TCRRecordSet*>(Data()); }
  TCRCommand* GetICommand() const { return FICommand; }
  TDADataSetService* GetDataSetService();

  // The cursor the lower command runs (nullptr without a command). Another
  // cursor connects, closes and unprepares the data set and goes to the
  // command, so that the next open fetches its rows; the same one changes
  // nothing.
  virtual TCRCursor* GetCursor();
  virtual void SetCursor(TCRCursor* Value);

  // Field information (access/DADataSetFieldInfo.cpp) from the record set's
  // descriptors. Without a record set the name queries raise
  // SFieldDescNotFound.
  // The field whose number is the descriptor's; nullptr when none.
  TField* GetField(TFieldDesc* FieldDesc);
  uint16_t GetDataType(StringView FieldName);
  // The length (precision) or scale of a numeric field (dtInt32, dtInt64,
  // dtSingle, dtFloat, dtBCD, dtFMTBCD); 0 for other types and names that
  // are not fields.
  int GetFieldPrecision(StringView FieldName);
  int GetFieldScale(StringView FieldName);
  // The shared object (blob, cursor, object) of the field in the active
  // record; nullptr without one. Raises SFieldIsNotBlob for a field that is
  // not complex.
  TSharedObject* GetFieldObject(StringView FieldName);
  // While active: cleared and filled with the record set's key field names
  // in one update; untouched while inactive.
  void GetKeyFieldNames(TStrings* List);
  // Quoted when the QuoteNames option is on or the dialect needs quotes.
  String QuoteName(const String& Name);
  // The lower command's dialect, or the layer's default one.
  TSQLInfo* GetSQLInfo();

  // Events.
  const TNotifyEvent& BeforeExecute() const { return FBeforeExecute; }
  void SetBeforeExecute(TNotifyEvent Value) { FBeforeExecute = std::move(Value); }
  const TAfterExecuteEvent& AfterExecute() const { return FAfterExecute; }
  void SetAfterExecute(TAfterExecuteEvent Value) { FAfterExecute = std::move(Value); }
  const TBeforeFetchEvent& BeforeFetch() const { return FBeforeFetch; }
  void SetBeforeFetch(TBeforeFetchEvent Value) { FBeforeFetch = std::move(Value); }
  const TAfterFetchEvent& AfterFetch() const { return FAfterFetch; }
  void SetAfterFetch(TAfterFetchEvent Value) { FAfterFetch = std::move(Value); }
  const TUpdateExecuteEvent& BeforeUpdateExecute() const { return FBeforeUpdateExecute; }
  void SetBeforeUpdateExecute(TUpdateExecuteEvent Value) {
    FBeforeUpdateExecute = std::move(Value);
  }
  const TUpdateExecuteEvent& AfterUpdateExecute() const { return FAfterUpdateExecute; }
  void SetAfterUpdateExecute(TUpdateExecuteEvent Value) { FAfterUpdateExecute = std::move(Value); }
  virtual bool HasBeforeUpdateExecute() { return bool(FBeforeUpdateExecute); }
  virtual bool HasAfterUpdateExecute() { return bool(FAfterUpdateExecute); }

  // TDAConnectionClient.
  TClientKind ClientKind() const override { return ckDataSet; }
  TComponent* ClientComponent() override { return this; }
  void SetIConnection(TCRConnection* Value) override;
  void ConnectChange(bool Connecting) override;
  void DisconnectForFailOver() override;
  // Prepared by Prepare: the preparation an open makes for itself is not
  // counted, as the open is repeated whole.
  bool IsPrepared() override { return FPrepareHeld && Prepared(); }
  bool IsActive() override { return Active(); }
  bool IsFetchAll() override { return GetFetchAll(); }
  bool IsFetched() override { return Fetched(); }
  bool IsExecuting() override { return Executing(); }

  // The record set the connection's provider makes (freed first when of
  // another class); none without a used connection.
  void CheckIRecordSet();

protected:
  friend class TDADataSetSQL;
  friend class TDADataSetOptions;
  friend class TSmartFetchOptions;
  friend class TDADataSetService;
  friend class TDADataSetUpdater;
  friend class TCustomDAUpdateSQL;
  friend class TDAEncryption;
  friend class TDBAccessUtils;

  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  // A changed field list: default values at design time, else a record
  // set whose descriptors no longer match the persistent fields describes
  // them again at its next fetch.
  void DataEvent(TDataEvent Event, NativeInt Info) override;
  // Into another TCustomDADataSet: the memory data set's settings, then the
  // statement and every setting of this class.
  void AssignTo(TPersistent* Dest) const override;

  // The memory data set's steps.
  void CreateData() override;
  void SetData(std::unique_ptr<TData> Value) override;
  TDataSetServiceClass GetDataSetServiceClass() override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void OpenData() override;
  void CloseData() override;
  int GetRecordCount() override;
  TFieldType GetFieldTypeInfo(TFieldDesc* FieldDesc, int& Size, int& Scale,
                              int& Precision) override;
  void DoAfterOpen() override;

  // The internal statement, the options, the map rules and the encryption
  // settings from the four factories below. The constructor calls it; a descendant whose factories
  // make classes of its own calls it again in its constructor (a base
  // constructor reaches only the base factories).
  void CreateOwnedObjects();

  // The operations this class adds.
  virtual std::unique_ptr<TDADataSetSQL> CreateCommand();
  virtual std::unique_ptr<TDAMapRules> CreateDataTypeMap();
  virtual std::unique_ptr<TDADataSetOptions> CreateOptions();
  virtual std::unique_ptr<TDAEncryption> CreateEncryption();
  virtual void CheckConnection() { BeginConnection(/*NoConnectCheck=*/false); }
  virtual void BeginConnection(bool NoConnectCheck = true);
  virtual void EndConnection();
  virtual void Disconnect(bool NeedClose = true);
  virtual TDATransaction* GetTransaction() { return FTransaction; }
  virtual void SetKeyFieldsValue(const String& Value);
  virtual void SetUpdatingTableValue(const String& Value);
  virtual void BeforeOpenCursor(bool InfoQuery) { (void)InfoQuery; }
  virtual void AfterOpenCursor(bool InfoQuery) { (void)InfoQuery; }
  virtual void ExecCommand(int Iters, int Offset);
  virtual void SetRefreshOptionsValue(TRefreshOptions Value);
  virtual bool GetFetchAll() { return FFetchAll; }
  virtual void SetFetchAllValue(bool Value);
  virtual bool GetNonBlocking() { return FNonBlocking; }
  virtual void SetNonBlockingValue(bool Value);
  virtual bool IsSQLOptional() { return false; }
  virtual void SetReadOnlyValue(bool Value);
  // The statement types that have a user SQL list.
  virtual TStatementTypes GetUpdateSQLStatementTypes();
  virtual void ScanMacros();
  virtual void DoBeforeExecute();
  virtual void DoAfterExecute(bool Result);
  virtual void DoBeforeFetch(bool& Cancel);
  virtual void DoAfterFetch();
  virtual bool GetIsQuery();
  virtual TSQLParserClass GetParserClass();
  virtual String SQLAddWhere(const String& SQLText, const String& Condition);
  // SQLText with Fields (";" taken for ",") as its top-level ORDER BY list;
  // empty Fields remove the clause.
  virtual String SQLSetOrderBy(const String& SQLText, const String& Fields);
  virtual String GetFinalSQL();
  // Runs before the public clause edits; nothing in this class.
  virtual void CheckSQL() {}
  // Text with FilterSQL and the master/detail link condition added to its
  // WHERE clause.
  String AddFinalConditions(const String& Text);
  // The master/detail link condition; empty without a server-side link.
  String MasterDetailCondition();
  // Replaces SQL's text by the result of Edit (of the trimmed text),
  // saving the base text first.
  void EditSQLText(const std::function<String(const String&)>& Edit);
  // The current state's record buffer, or with Old the old values'.
  TRecordBuffer StateRecBuf(bool Old);
  void AssignObjectToParam(TDAParam* Param, TFieldDesc* Desc, bool Old);
  bool FindKeyValues(const std::vector<Variant>& KeyValues, TLocateExOptions Options);
  // The conditions, editing this data set's text.
  std::unique_ptr<TDAConditions> CreateConditions();
  // Before an open or execute: the master's values, or the service's
  // InitMasterParams while a linked master is closed.
  void BindMasterParams();
  // After the memory data set's post step: a detail record whose link
  // fields no longer match its master leaves the detail.
  void CheckDetailAfterPost();
  // The memory data set's edit steps, around which the update engine locks,
  // refreshes and holds the connection (access/DADataSetRecord.cpp).
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalDelete() override;
  void InternalCancel() override;
  void InternalPost() override;
  bool GetCanModify() override;
  // A 64-bit integer field takes an old or new value through its 64-bit
  // setter (Null clears it).
  void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
  // Closes the data set when reopening fails for another cause than a
  // lost connection.
  void ReopenData() override;
  // Literal default expressions ("((0))", 'text', true) without the
  // server; the others in one select per record.
  void SetDefaultExpressionValues() override;
  void ExtractNextFieldName(StringView Names, int& Position, String& Name) override;
  // Each pair of names of MasterFields and DetailFields in order, until
  // either list ends or Visit returns false.
  void ForEachLinkName(
      const std::function<bool(const String& MasterName, const String& DetailName)>& Visit);

  // Sends the value to the record set when there is one.
  void SetRecordSetProp(int Prop, const Variant& Value);
  void SetCommandProp(int Prop, const Variant& Value);
  // SQL monitor pairs, under the monitor rule.
  bool IsMonitoring();
  void MonitorExecute(uint32_t& MessageID, bool BeforeEvent, const String& Caption = String());

private:
  // The statement's text changed: close, unprepare, forget the field
  // definitions and the command's cursor state.
  void StatementChanged();
  // A statement not yet described whose text is a query.
  bool IsQueryText();
  // After the record set's execute-and-fetch.
  void DoAfterExecFetch(bool Result);
  void DoAfterFetchAll(bool Result);
  // The open hold goes back (once).
  void ReleaseOpenHold();
  void AssignMapRulesToRecordSet();
  void FreeUpdateSQL();
  static void MarkKeyFields(TDataSet* Target, const String& Names);
  // Runs the steps that start an edit or insert after taking a connection
  // hold when Hold; a failure gives the hold back.
  void StartEditStep(bool Hold, const std::function<void()>& Steps);

  TCustomDAConnection* FConnection = nullptr;     // not owned; it detaches this data set
  TCustomDAConnection* FRegisteredWith = nullptr; // the connection holding this client
  TDATransaction* FTransaction = nullptr;         // not owned; free notification
  TDATransaction* FUpdateTransaction = nullptr;   // not owned; free notification
  int FFetchRows = 25;
  bool FDebug = false;
  bool FReadOnly = false;
  bool FUniDirectional = false;
  bool FAutoCommit = true;
  TRefreshOptions FRefreshOptions;
  std::unique_ptr<TDADataSetOptions> FOptions;
  std::unique_ptr<TSmartFetchOptions> FSmartFetchOptions;
  TLockMode FLockMode = lmNone;
  String FKeyFields;
  bool FDMLRefresh = false;
  bool FDisconnected = false;
  TCheckMode FCheckMode = cmException;
  std::unique_ptr<TDAMapRules> FDataTypeMap;
  std::unique_ptr<TDAEncryption> FEncryption;
  TNotifyEvent FBeforeExecute;
  TAfterExecuteEvent FAfterExecute;
  TBeforeFetchEvent FBeforeFetch;
  TAfterFetchEvent FAfterFetch;
  TUpdateExecuteEvent FBeforeUpdateExecute;
  TUpdateExecuteEvent FAfterUpdateExecute;
  String FOldKeyFields;
  String FOldTableName;
  TCRCommand* FICommand = nullptr; // owned by the record set
  std::unique_ptr<TDADataSetSQL> FCommand;
  String FFilterSQL;
  String FUpdatingTable;
  bool FDesignCreate = false;
  bool FNonBlocking = false;
  bool FLockDebug = false;
  std::array<std::unique_ptr<TStringList>, stRecCount + 1> FUpdateSQL;
  int FRowsAffected = -1;
  int FRecordCount = 0;
  int64_t FLastInsertId = 0;
  int FParamsProcessed = 0;
  bool FFetchAll = false;
  bool FFetchCanceled = false;
  bool FStreamedOpen = false;
  // The open's connection hold is still taken.
  bool FOpenHeld = false;
  // An execution of a non-query holds the connection until DoAfterExecute.
  bool FExecuteHeld = false;
  // Prepare's hold.
  bool FPrepareHeld = false;
  bool FInExecute = false;
  uint32_t FExecuteMessageID = 0;
  TCustomDAUpdateSQL* FUpdateObject = nullptr; // not owned; free notification
  // SQL text editing and conditions.
  String FBaseSQL;
  std::unique_ptr<TDAConditions> FConditions = CreateConditions();
  // The options of the key search running (lxNearest in FindNearest).
  TLocateExOptions FFindKeyOptions;
};

} // namespace renovo
