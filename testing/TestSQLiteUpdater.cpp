// testing/TestSQLiteUpdater.cpp - the SQLite test provider's data-set
// service, generator and update engine.
#include "testing/TestSQLiteUpdater.h"

#include "access/DBAccessUtils.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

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

TSQLiteDataSetUpdater::~TSQLiteDataSetUpdater() = default;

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
