// agent/uUniDatabase.h - the agent's database on the universal components:
// the seam's connection is a TUniConnection and its query a TUniQuery, so
// whichever provider is registered under the name the run configures serves
// the run.
#pragma once

#include "agent/uAgentDatabase.h"

namespace renovo {

// Each connection and query it creates owns its component and frees it with
// the seam object. A query takes only connections of this database.
class TUniAgentDatabase : public TAgentDatabase {
public:
  std::unique_ptr<TAgentConnection> CreateConnection() override;
  std::unique_ptr<TAgentQuery> CreateQuery() override;
};

} // namespace renovo
