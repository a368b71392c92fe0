// tools/ToolsInit.h - start and stop of the scripts, dumps and monitoring
// library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc ToolsLibrary;

} // namespace renovo
