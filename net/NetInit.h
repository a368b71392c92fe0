// net/NetInit.h - start and stop of the network and cryptography library.
#pragma once

#include "platform/Startup.h"

namespace renovo {

extern const TLibraryDesc NetLibrary;

} // namespace renovo
