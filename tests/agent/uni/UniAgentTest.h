// tests/agent/uni/UniAgentTest.h - what the suite of the agent's run on the
// universal components starts: the agent's units and the SQLite test
// provider.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc UniAgentTestLibrary;

} // namespace renovo
