// platform/PlatformInit.h - start and stop of the platform library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc PlatformLibrary;

} // namespace renovo
