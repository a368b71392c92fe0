// access/AccessInit.h - start and stop of the access layer.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc AccessLibrary;

} // namespace renovo
