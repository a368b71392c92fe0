// platform/PlatformInit.cpp - the platform library's process-wide state, built
// in this order: the ANSI code page.
#include "platform/PlatformInit.h"

#include "platform/Startup.h"

namespace renovo {

void InitializeCodePages();

static void InitializePlatform() {
  InitializeCodePages();
}

static void FinalizePlatform() {
}

const TLibraryDesc PlatformLibrary = {"platform", {}, InitializePlatform, FinalizePlatform};

} // namespace renovo
