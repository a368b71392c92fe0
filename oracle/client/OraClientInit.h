// oracle/client/OraClientInit.h - start and stop of the Oracle client layer.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc OracleClientLibrary;

} // namespace renovo
