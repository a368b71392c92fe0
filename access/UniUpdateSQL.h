// access/UniUpdateSQL.h - the universal update SQL component: an update
// object whose statement components are universal data sets and universal
// SQL statements.
#pragma once

#include "access/DAUpdateSQL.h"

namespace renovo {

// TCustomDAUpdateSQL for the universal components: its per-type components
// must be TCustomUniDataSet or TUniSQL instances.
class TUniUpdateSQL : public TCustomDAUpdateSQL {
  RENOVO_CLASS(TUniUpdateSQL)
public:
  explicit TUniUpdateSQL(TComponent* AOwner);
  ~TUniUpdateSQL() override;

  TClass GetDataSetClass() override;
  TClass GetSQLClass() override;
};

} // namespace renovo
