// typemap/TypeMapInit.h - start and stop of the type map library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc TypeMapLibrary;

} // namespace renovo
