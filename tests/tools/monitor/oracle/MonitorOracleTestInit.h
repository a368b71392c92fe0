// tests/tools/monitor/oracle/MonitorOracleTestInit.h - what the SQL monitor's suite
// over the Oracle provider starts: the tools library, the provider in Direct
// mode and (on the first case) the test server it runs against.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc MonitorOracleTestLibrary;

} // namespace renovo
