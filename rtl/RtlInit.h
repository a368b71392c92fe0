// rtl/RtlInit.h - start and stop of the runtime library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc RtlLibrary;

} // namespace renovo
