// tests/agent/uni/oracle/UniAgentOracleInit.h - what the suite of the
// agent's shared run over the Oracle provider starts: the agent's units and
// the Oracle provider's fixture (the provider, the Direct layer, the test
// server).
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc UniAgentOracleTestLibrary;

} // namespace renovo
