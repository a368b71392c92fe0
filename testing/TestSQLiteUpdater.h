// testing/TestSQLiteUpdater.h - the SQLite test provider's data-set
// service: its SQL generator (the quick refresh re-reads the whole result:
// SQLite keeps no row versions; the lock statement re-reads the row) and
// its update engine (the rowid SQLite gave an inserted row is the identity
// value).
#pragma once

#include "access/DADataSetUpdater.h"
#include "access/DASQLGenerator.h"

namespace renovo {

class TSQLiteSQLGenerator : public TDASQLGenerator {
  RENOVO_CLASS(TSQLiteSQLGenerator)
public:
  using TDASQLGenerator::TDASQLGenerator;
  ~TSQLiteSQLGenerator() override;

protected:
  // The final SQL unchanged: every row counts as changed.
  void GenerateRefreshQuickSQL(TDAParamsInfo* ParamsInfo,
                               const TKeyAndDataFields& KeyAndDataFields) override;
  // SQLite locks the database, not rows: the lock statement reads the row
  // again inside the lock's transaction (which the read holds shared), so
  // that a changed row is found and the record refreshed.
  void GenerateLockSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                       int Index) override;
  // With DMLRefresh (outside a batch) the row written comes back through
  // RETURNING: every key and data column of the updating table.
  void GenerateInsertSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                         bool ModifiedFieldsOnly, int Index) override;
  void GenerateUpdateSQL(TDAParamsInfo* ParamsInfo, const TKeyAndDataFields& KeyAndDataFields,
                         bool ModifiedFieldsOnly, int Index) override;

private:
  void AddReturning(const TKeyAndDataFields& KeyAndDataFields, int Index);
};

class TSQLiteDataSetUpdater : public TDADataSetUpdater {
  RENOVO_CLASS(TSQLiteDataSetUpdater)
public:
  using TDADataSetUpdater::TDADataSetUpdater;
  ~TSQLiteDataSetUpdater() override;

protected:
  // sqlite3_last_insert_rowid of the connection.
  bool GetIdentityFieldValue(Variant& Value) override;
  // With DMLRefresh the insert and update statements return the row
  // (RETURNING): their queries open as cursors, read like a refresh.
  bool RefreshByUpdateQuery() override;
  void PrepareUpdateQuery(TStatementType StatementType) override;
};

class TSQLiteDataSetService : public TDADataSetService {
  RENOVO_CLASS(TSQLiteDataSetService)
public:
  explicit TSQLiteDataSetService(TMemDataSet* AOwner);
  ~TSQLiteDataSetService() override;

  static TDataSetServiceClass ServiceClass();
  void CreateDataSetUpdater() override;
  // "main": the schema SQLite's catalogue names.
  String GetCurrentSchema() override { return u"main"; }
};

} // namespace renovo
