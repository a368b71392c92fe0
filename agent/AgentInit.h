// agent/AgentInit.h - start and stop of the update agent's units.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc AgentLibrary;

} // namespace renovo
