// oracle/direct/DirectInit.h - start and stop of the Direct network layer.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc OracleDirectLibrary;

} // namespace renovo
