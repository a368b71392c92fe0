// rtl/RtlInit.cpp - the runtime's process-wide state, built in this order:
// the message table, Format's conversions from the units above SysUtils, the
// format settings, then the main thread's queue.
#include "rtl/RtlInit.h"

#include "platform/PlatformInit.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace renovo {

extern const TMessageText RtlMessages[];
extern const size_t RtlMessageCount;
void InitializeThreads();
void FinalizeThreads();

static void InitializeRtl() {
  const bool Registered = RegisterMessageTable(RtlMessages, RtlMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
  // Format's float and Variant arguments come from units above SysUtils.
  bool (*const TryTextToFloat)(StringView, Extended&) = TryStrToFloat;
  SetFormatHooks({FormatFloatArg, VarToStr, TryTextToFloat});
  FormatSettings = TFormatSettings::Create();
  InitializeThreads();
}

static void FinalizeRtl() {
  FinalizeThreads();
  SetFormatHooks({});
  UnregisterMessageTable(RtlMessages, RtlMessageCount);
}

const TLibraryDesc RtlLibrary = {"rtl", {&PlatformLibrary}, InitializeRtl, FinalizeRtl};

} // namespace renovo
