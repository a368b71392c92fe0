// agent/uNoDatabase.h - the database of an agent built without database
// access: every connect fails, so a run ends with exit code 2 after reading
// the installed version, and starts nothing.
#pragma once

#include "agent/uAgentDatabase.h"

namespace renovo {

class TNoDatabase : public TAgentDatabase {
public:
  std::unique_ptr<TAgentConnection> CreateConnection() override;
  std::unique_ptr<TAgentQuery> CreateQuery() override;
};

} // namespace renovo
