// net/NetInit.cpp - the network and cryptography library's process-wide state,
// built in this order: the message table, the value encryptor's random
// generator, the big-integer random generator; the security library of
// integrated logons is loaded on first use. Stopping frees the security
// library and the big-integer generator, cleans up the socket library, then
// frees the encryptor's generator.
#include "net/NetInit.h"

#include "core/CoreInit.h"
#include "net/CRVioSocket.h"
#include "net/NetConsts.h"
#include "net/NetInitPrivate.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText NetMessages[];
extern const size_t NetMessageCount;

static void InitializeNet() {
  const bool Registered = RegisterMessageTable(NetMessages, NetMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
  CreateEncryptionRandom();
  CreateBigIntegerRandom();
}

static void FinalizeNet() {
  FreeSecurityLibrary();
  FreeBigIntegerRandom();
  CleanupSocketLibrary();
  FreeEncryptionRandom();
  UnregisterMessageTable(NetMessages, NetMessageCount);
}

const TLibraryDesc NetLibrary = {"net", {&CoreLibrary}, InitializeNet, FinalizeNet};

} // namespace renovo
