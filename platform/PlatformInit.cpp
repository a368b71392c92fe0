// platform/PlatformInit.cpp - the platform library's process-wide state, built
// in this order: the ANSI code page, the settings store. Stopping drops what
// the message queue still holds and reaps the programs started that ended.
#include "platform/PlatformInit.h"

#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "platform/Startup.h"

namespace renovo {

void InitializeCodePages();
void InitializeSettings();
void FinalizeSettings();

static void InitializePlatform() {
  InitializeCodePages();
  InitializeSettings();
}

static void FinalizePlatform() {
  MessageQueue().Clear();
  FinalizeSettings();
  ReapFinishedChildren();
}

const TLibraryDesc PlatformLibrary = {"platform", {}, InitializePlatform, FinalizePlatform};

} // namespace renovo
