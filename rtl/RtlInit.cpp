// rtl/RtlInit.cpp - the runtime's process-wide state, built in this order:
// the message table, the format settings, then the main thread's queue.
#include "rtl/RtlInit.h"

#include "platform/PlatformInit.h"
#include "rtl/FormatSettings.h"
#include "rtl/RtlConsts.h"

namespace renovo {

extern const TMessageText RtlMessages[];
extern const size_t RtlMessageCount;
void InitializeThreads();
void FinalizeThreads();

static void InitializeRtl() {
  RegisterMessageTable(RtlMessages, RtlMessageCount);
  FormatSettings = TFormatSettings::Create();
  InitializeThreads();
}

static void FinalizeRtl() {
  FinalizeThreads();
  UnregisterMessageTable(RtlMessages, RtlMessageCount);
}

const TLibraryDesc RtlLibrary = {"rtl", {&PlatformLibrary}, InitializeRtl, FinalizeRtl};

} // namespace renovo
