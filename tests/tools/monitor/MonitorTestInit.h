// tests/tools/monitor/MonitorTestInit.h - what the SQL monitor's suite starts: the
// tools library and the SQLite test provider.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc MonitorTestLibrary;

} // namespace renovo
