// access/UniUpdateSQL.cpp - TUniUpdateSQL, and the universal connection's
// data sets for the update engine.
#include "access/UniUpdateSQL.h"

#include "access/Uni.h"

namespace renovo {

RENOVO_CLASS_IMPL(TUniUpdateSQL, TCustomDAUpdateSQL)

TUniUpdateSQL::TUniUpdateSQL(TComponent* AOwner) : TCustomDAUpdateSQL(AOwner) {}

TUniUpdateSQL::~TUniUpdateSQL() = default;

TClass TUniUpdateSQL::GetDataSetClass() {
  return TCustomUniDataSet::StaticClass();
}

TClass TUniUpdateSQL::GetSQLClass() {
  return TUniSQL::StaticClass();
}

} // namespace renovo
