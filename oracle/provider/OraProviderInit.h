// oracle/provider/OraProviderInit.h - start and stop of the Oracle provider.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc OracleProviderLibrary;

} // namespace renovo
