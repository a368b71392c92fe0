// core/CoreInit.h - start and stop of the core library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc CoreLibrary;

} // namespace renovo
