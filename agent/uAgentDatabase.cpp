// agent/uAgentDatabase.cpp - the seam's out-of-line destructors.
#include "agent/uAgentDatabase.h"

namespace renovo {

TAgentConnection::~TAgentConnection() = default;
TAgentQuery::~TAgentQuery() = default;
TAgentDatabase::~TAgentDatabase() = default;

} // namespace renovo
