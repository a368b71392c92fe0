// The libraries of the agent's shared run over the Oracle provider.
#include "tests/agent/uni/oracle/UniAgentOracleInit.h"

#include "agent/AgentInit.h"

#include "tests/oracle/provider/components/OraComponentsFixture.h"

namespace renovo {

const TLibraryDesc UniAgentOracleTestLibrary = {
    "agent_uni_oracle", {&AgentLibrary, &OracleComponentsTestLibrary}, nullptr, nullptr};

} // namespace renovo
