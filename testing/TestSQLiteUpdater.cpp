// testing/TestSQLiteUpdater.cpp - the SQLite test provider's data-set
// service, generator and update engine.
#include "testing/TestSQLiteUpdater.h"

#include "access/DBAccessUtils.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TSQLiteSQLGenerator, TDASQLGenerator)
RENOVO_CLASS_IMPL(TSQLiteDataSetUpdater, TDADataSetUpdater)
RENOVO_CLASS_IMPL(TSQLiteDataSetService, TDADataSetService)

TSQLiteSQLGenerator::~TSQLiteSQLGenerator() = default;

void TSQLiteSQLGenerator::GenerateRefreshQuickSQL(TDAParamsInfo* /*ParamsInfo*/,
                                                  const TKeyAndDataFields& /*KeyAndDataFields*/) {
  FHeaderSB->Append(Service()->FinalSQL());
}

void TSQLiteSQLGenerator::GenerateLockSQL(TDAParamsInfo* ParamsInfo,
                                          const TKeyAndDataFields& KeyAndDataFields,
                                          int /*Index*/) {
  GenerateRefreshSQL(ParamsInfo, KeyAndDataFields);
}

void TSQLiteSQLGenerator::GenerateInsertSQL(TDAParamsInfo* ParamsInfo,
                                            const TKeyAndDataFields& KeyAndDataFields,
                                            bool ModifiedFieldsOnly, int Index) {
  TDASQLGenerator::GenerateInsertSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
  AddReturning(KeyAndDataFields, Index);
}

void TSQLiteSQLGenerator::GenerateUpdateSQL(TDAParamsInfo* ParamsInfo,
                                            const TKeyAndDataFields& KeyAndDataFields,
                                            bool ModifiedFieldsOnly, int Index) {
  TDASQLGenerator::GenerateUpdateSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
  AddReturning(KeyAndDataFields, Index);
}

void TSQLiteSQLGenerator::AddReturning(const TKeyAndDataFields& KeyAndDataFields, int Index) {
  // Nothing to write (an update of no changed column), or a statement of a
  // batch, which runs as one and returns no rows.
  if (!DMLRefresh() || Index >= 0 || FHeaderSB->Length() == 0)
    return;
  std::vector<TFieldDesc*> Columns(KeyAndDataFields.KeyFieldDescs.begin(),
                                   KeyAndDataFields.KeyFieldDescs.end());
  for (TFieldDesc* Desc : KeyAndDataFields.DataFieldDescs)
    if (std::find(Columns.begin(), Columns.end(), Desc) == Columns.end())
      Columns.push_back(Desc);
  FFooterSB->Append(u"\r\nRETURNING ");
  for (size_t I = 0; I < Columns.size(); ++I) {
    if (I > 0)
      FFooterSB->Append(u", ");
    FFooterSB->Append(ColumnName(Columns[I]));
  }
}

TSQLiteDataSetUpdater::~TSQLiteDataSetUpdater() = default;

bool TSQLiteDataSetUpdater::RefreshByUpdateQuery() {
  return DADataSet()->DMLRefresh();
}

void TSQLiteDataSetUpdater::PrepareUpdateQuery(TStatementType StatementType) {
  // A prepared query knows it returns rows: it opens (running the
  // statement once) instead of executing.
  if (DADataSet()->DMLRefresh() && (StatementType == stInsert || StatementType == stUpdate))
    if (auto* Query = dynamic_cast<TCustomDADataSet*>(UpdateQuery()))
      Query->Options()->SetAutoPrepare(true);
}

bool TSQLiteDataSetUpdater::GetIdentityFieldValue(Variant& Value) {
  TCustomDAConnection* Conn = DADataSet()->UsedConnection();
  auto* Lower =
      Conn ? dynamic_cast<TSQLiteConnection*>(TDBAccessUtils::GetIConnection(Conn)) : nullptr;
  if (!Lower || !Lower->Handle())
    return false;
  Value = Variant(static_cast<int64_t>(sqlite3_last_insert_rowid(Lower->Handle())));
  return true;
}

TSQLiteDataSetService::TSQLiteDataSetService(TMemDataSet* AOwner) : TDADataSetService(AOwner) {
  SetSQLGenerator(std::make_unique<TSQLiteSQLGenerator>(
      std::make_unique<TDASQLGeneratorService>(static_cast<TCustomDADataSet*>(AOwner))));
}

TSQLiteDataSetService::~TSQLiteDataSetService() = default;

TDataSetServiceClass TSQLiteDataSetService::ServiceClass() {
  static const TDataSetServiceClassDesc Desc = {
      StaticClass(), [](TMemDataSet* Owner) -> std::unique_ptr<TDataSetService> {
        auto Service = std::make_unique<TSQLiteDataSetService>(Owner);
        Service->CreateDataSetUpdater();
        return Service;
      }};
  return &Desc;
}

void TSQLiteDataSetService::CreateDataSetUpdater() {
  SetDataSetUpdater(std::make_unique<TSQLiteDataSetUpdater>(this));
}

} // namespace renovo
