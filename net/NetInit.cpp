// net/NetInit.cpp - the network and cryptography library's process-wide state,
// built in this order: the message table. Stopping also cleans up the socket
// library.
#include "net/NetInit.h"

#include "net/CRVioSocket.h"
#include "net/NetConsts.h"
#include "rtl/RtlInit.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText NetMessages[];
extern const size_t NetMessageCount;

static void InitializeNet() {
  const bool Registered = RegisterMessageTable(NetMessages, NetMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
}

static void FinalizeNet() {
  CleanupSocketLibrary();
  UnregisterMessageTable(NetMessages, NetMessageCount);
}

const TLibraryDesc NetLibrary = {"net", {&RtlLibrary}, InitializeNet, FinalizeNet};

} // namespace renovo
