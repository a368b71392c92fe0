// access/DADataSetUpdater.h - the update engine of a data set: the SQL
// statements that write a record's insert, update and delete to the server
// (from the update object, the data set's own statement lists or the SQL
// generator), batches of cached updates, record locks with the transactions
// or savepoints that guard them, and the refresh of records.
#pragma once

#include "access/DADataSet.h"
#include "core/CRTypes.h"

#include <array>
#include <memory>
#include <vector>

namespace renovo {

class TCustomDAUpdateSQL;
class TDASQLGenerator;
class WideStringBuilder;

// Read by the update engine, set by nothing in the library: a refresh text
// that begins with WHERE is added to the base SQL (on) or to the final SQL
// (off, the default).
extern bool BaseSQLForRefreshWhere;

// How the transaction of a held lock was begun.
enum TLockTrStarted : uint8_t {
  ltsNone,                    // the lock runs in a transaction that was active, or none is held
  ltsOnLock,                  // the lock started the transaction
  ltsOnLockCachedUpdates,     // a cached-updates lock started it
  ltsBeforeLockCachedUpdates, // a cached-updates lock took a savepoint in an active one
};

// Turns the record operations of one TCustomDADataSet into SQL statements
// on the server and keeps its record locks. One update query per statement
// type (a data set the used connection makes, owned by the served data set
// and freed with this engine, or the user's component from the update
// object) is prepared, bound from the record, run and its row count
// checked; values the server returns go back into the record. Providers
// derive their own. Owned by the data set's service; one thread.
class TDADataSetUpdater : public TDataSetUpdater {
  RENOVO_CLASS(TDADataSetUpdater)
public:
  explicit TDADataSetUpdater(TDataSetService* AOwner);
  ~TDADataSetUpdater() override;

  TCustomDADataSet* DADataSet() const { return FDADataSet; }
  TDADataSetService* DADataSetService() const { return FDADataSetService; }
  TCheckMode CheckMode() const { return FCheckMode; }
  void SetCheckMode(TCheckMode Value) { FCheckMode = Value; }
  TLockTrStarted LockTrStarted() const { return FLockTrStarted; }
  // The transaction of the held lock, nullptr without one.
  TDATransaction* FixedTransaction() const { return FFixedTransaction; }
  // The update query of a statement type (nullptr until first used).
  TComponent* UpdateComponent(TStatementType StatementType) const {
    return FUpdateComponents[StatementType];
  }
  // The update query of the statement now being prepared or run.
  TComponent* UpdateQuery() const { return FUpdateQuery; }
  // The lower command of that update query; nullptr without one.
  TCRCommand* UpdateCommand() const;
  TDAParamsInfo* ParamsInfo() const { return FParamsInfo.get(); }

  // The record engine's entries: a statement ran.
  bool PerformAppend() override;
  bool PerformDelete() override;
  bool PerformUpdate() override;
  bool CacheChanged() override;
  bool CacheApplied() override;
  bool CacheCanceled() override;
  // The data set applies cached updates with UpdateBatchSize above 1 and
  // no update object.
  bool BatchUpdate() override;
  bool BatchIsFull() override;
  // Runs the collected statements as one; the batch is cleared also when
  // that fails.
  void FlushBatch() override;

  // Prepares, binds, runs and post-processes one statement (SQL empty: the
  // one of the types); False when there was no statement text.
  virtual bool PerformSQL(const String& SQL, TStatementTypes StatementTypes);
  // Applies one record of another data set with the user SQL of the kind.
  bool PerformPSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta);
  // A one-value SELECT: the first column of the first row.
  Variant SelectDbValue(const String& OperationName, const String& SQL);
  // Every column of the first row (Null each when there is no row), on the
  // stCustom query, traced with OperationName as caption.
  std::vector<Variant> SelectDbValues(const String& OperationName, const String& SQL);
  // Unprepares every update query (the data set closes).
  void CloseUpdateQueries();
  // The data set's own text of a statement type (empty when none): a
  // refresh text beginning with WHERE becomes the data set's SQL with that
  // condition; a lock text beginning with FOR follows the refresh text.
  virtual String GetUpdateStatement(TStatementType StatementType);

  // Locks (the data set's Lock and UnLock, and its edit hooks).
  virtual bool PerformLock();
  virtual bool PerformUnLock();
  void UnlockRecord(bool Success);
  virtual void PrepareInsert() {}
  virtual void PrepareEdit();
  virtual void PrepareDelete();
  virtual void FinishEdit();
  virtual void BeginLockTransaction(const String& Name, bool CachedUpdates);
  virtual void EndLockTransaction(const String& Name, bool CachedUpdates);
  // "LOCK_" + the data set's name (Prefix "LOCK_CU_" for the lock across
  // cached updates), unique per data set within 30 characters.
  String GetLockSavepointName(const String& Prefix);

  // Refresh.
  bool NeedLockRefresh();
  virtual bool PerformRefreshRecord();
  bool PerformRefreshInUpdate();
  virtual bool PerformRefreshQuick(bool CheckDeleted);

  // The data set keeps a connection from edit or insert to post.
  virtual bool NeedConnectOnInsert() { return false; }
  virtual bool NeedConnectOnEdit() { return false; }
  // Whether post or cancel gives back the hold the edit step took.
  virtual bool NeedReleaseConnection();
  virtual bool GetDefaultExpressionValue(const String& DefExpr, Variant& Value) {
    (void)DefExpr;
    (void)Value;
    return false;
  }
  // VariantsEqual, with date-time values within 1.15e-08 days equal.
  virtual bool ValuesEqual(const Variant& Value1, const Variant& Value2);

protected:
  // The small hooks providers refine.
  virtual bool IsParamTyped(TDAParam* Param) {
    (void)Param;
    return false;
  }
  virtual void SetParamDirection(TDAParam* Param);
  virtual bool NeedReturnParams();
  virtual bool RefreshByUpdateQuery() { return false; }
  virtual String GetBatchStatementDelimiter() { return u";"; }
  virtual bool NeedRefreshAfterDML();
  virtual bool IsLockRefreshSupported() { return true; }
  virtual bool GetIdentityFieldValue(Variant& Value) {
    (void)Value;
    return false;
  }
  virtual bool UseSavepoints() { return true; }
  virtual bool NeedCompareOnRefresh(TFieldDesc* FieldDesc) {
    (void)FieldDesc;
    return false;
  }
  virtual void AfterRefreshRecord(TFieldDesc* FieldDesc, const Variant& Value) {
    (void)FieldDesc;
    (void)Value;
  }
  virtual void PrepareUpdateQuery(TStatementType StatementType) { (void)StatementType; }
  virtual bool BatchUpdateSupported() { return true; }
  virtual String WrapBatchSQL(const String& SQL) { return SQL; }

  // The statement machinery.
  // Name: unquoted parameter name (the prefixes are cut from it). The
  // field or nullptr; FieldNo the parsed number or -1.
  virtual TField* FindParamField(String& Name, bool& Old, bool& Master, int& FieldNo);
  virtual void CheckUpdateQuery(TStatementType StatementType);
  virtual void PrepareUpdateSQL(const String& SQL, TStatementTypes StatementTypes, bool Generate);
  virtual void ExecuteUpdate(TStatementTypes StatementTypes);
  void WriteUQParams(TStatementTypes StatementTypes);
  void ReadReturnParams();
  void ReadRefreshRow(TStatementTypes StatementTypes);
  // Writes the current row of the update query into RecBuf (copy mode), or
  // compares it with the record (a lock in cmException mode). True when a
  // field that NeedCompareOnRefresh names took another value.
  bool ApplyRefreshedRow(TStatementTypes StatementTypes, TRecordBuffer RecBuf, bool CopyMode);
  void SetIdentityFieldValue();
  virtual bool PerformUpdateDelete(TStatementType StatementType);
  void ProcessRefreshQuick();
  void ProcessRefreshCheckDeleted();

  // Locks across cached updates.
  void BeginCachedLock();
  void ReleaseCachedLock();
  void EndCachedLock();
  void CancelCachedLock();

  // The update query as a data set or a SQL component (nullptr otherwise).
  TCustomDADataSet* UpdateDataSet() const { return FUpdateQueryDataSet; }
  TCustomDASQL* UpdateSQLComponent() const { return FUpdateQuerySQL; }
  TDAParams* UpdateQueryParams() const;
  TStrings* UpdateQuerySQL() const;
  // The buffer the record's new values are in: the cache's while applying
  // cached updates, else the active buffer.
  TRecordBuffer NewRecBuf() const;
  TDASQLGenerator* SQLGenerator() const;

public:
  // Sets Text into Statement with its parameter and macro scans held off
  // as asked (generated texts carry their parameters already).
  static void SetSQLText(TCustomDASQL* Statement, const String& Text, bool LockScanParams,
                         bool LockMacros);

private:
  void SetUpdateQuery(TComponent* Query);
  void ClearBatch();
  // The parameters the batch collects: those of the batch statement's
  // query (made here when missing), so that running it copies nothing.
  TDAParams* BatchParams();
  // Copies the written parameters of one batched statement to the batch's,
  // named "P_<n>_" + name.
  void AppendToBatch(TDAParams* Params);
  // The batch parameter for Source at the next place: the one kept there
  // from an earlier batch, or a new one.
  TDAParam* NextBatchParam(TDAParams* Batch, const TDAParam* Source);
  bool InCachedUpdates() const;
  // The current record is applied or unchanged in the cache.
  bool IsCachedRecordLockable();
  // PerformLock (after BeginCachedLock when Cached); a failure releases
  // the lock before it goes on.
  void LockRecord(bool Cached);
  // Unlocks (and ends the cached-updates lock) with their errors swallowed.
  void ReleaseFailedLock(bool Cached);
  void ReadParamValue(TDAParam* Param, TField* Field, bool Old, bool Master);

  TCustomDADataSet* FDADataSet;                // not owned: the served data set
  TDADataSetService* FDADataSetService;        // not owned: the owner
  TDATransaction* FFixedTransaction = nullptr; // not owned: the used update transaction
  TLockTrStarted FLockTrStarted = ltsNone;
  // Made on first use; the internal ones are owned in FOwnedQueries (a
  // user's belongs to its owner).
  std::array<TComponent*, stRecCount + 1> FUpdateComponents{};
  std::array<TObjectPtr<TComponent>, stRecCount + 1> FOwnedQueries;
  TComponent* FUpdateQuery = nullptr; // one of the above, or the user's
  // FUpdateQuery by its class (the cast once, not at every use).
  TCustomDADataSet* FUpdateQueryDataSet = nullptr;
  TCustomDASQL* FUpdateQuerySQL = nullptr;
  std::unique_ptr<TDAParamsInfo> FParamsInfo;
  bool FIsUsedIndexNameForFields = false;
  std::unique_ptr<WideStringBuilder> FBatchSQLs;
  int FBatchStatements = 0;
  // The batch parameters written since the batch began; the batch query
  // keeps those of an earlier, longer batch until the batch runs.
  int FBatchParamCount = 0;
  // The text each internal query was last given, and the statement text
  // of the last PrepareUpdateSQL.
  std::array<String, stRecCount + 1> FQueryTexts;
  String FStatementText;
  bool FRefreshInUpdate = false;
  TCheckMode FCheckMode = cmException;
  // Ends a lock savepoint name that would not be this data set's own; 0
  // until one is needed.
  int FSavepointNumber = 0;
};

} // namespace renovo
