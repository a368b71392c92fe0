// core/CoreInit.cpp - the core library's process-wide state, built in this
// order: the message table, the class test, the shared encodings, the
// transaction coordinator's loader, the platform flag and the compression
// hooks, the default blob piece size, the SQL lexeme tables, the record
// engine's host hooks, the filter lexeme tables; stopped in the reverse order.
#include "core/CoreInit.h"

#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/CRFunctions.h"
#include "core/CRParser.h"
#include "core/LargeBlockPool.h"
#include "core/MTSCall.h"
#include "core/MemData.h"
#include "core/MemFilter.h"
#include "core/MemUtils.h"
#include "rtl/RtlInit.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText CoreMessages[];
extern const size_t CoreMessageCount;

static void InitializeCore() {
  const bool Registered = RegisterMessageTable(CoreMessages, CoreMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
  InitializeCRFunctions();
  CreateSharedEncodings();
  InitializeMTSCall();
  InitializeMemUtils();
  InitializeBlobs();
  InitializeCRParser();
  InitializeMemData();
  InitializeMemFilter();
}

static void FinalizeCore() {
  FinalizeMemFilter();
  FinalizeCRParser();
  FinalizeMTSCall();
  FreeSharedEncodings();
  NativeBlockPool().Release();
  UnregisterMessageTable(CoreMessages, CoreMessageCount);
}

const TLibraryDesc CoreLibrary = {"core", {&RtlLibrary}, InitializeCore, FinalizeCore};

} // namespace renovo
