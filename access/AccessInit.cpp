// access/AccessInit.cpp - the access layer's process-wide state, built in this
// order: the message table, the default SQL dialect object, the field type
// catalogue and hooks, the provider registry, the universal components'
// option kinds, the connection pools, the service and network functions with
// the network manager; stopped in the reverse order. Providers register from their
// own Initialize, which runs after this one.
#include "access/AccessInit.h"

#include "access/CRAccess.h"
#include "access/CRConnectionPool.h"
#include "access/CRServerEnumerator.h"
#include "access/DBAccess.h"
#include "access/Uni.h"
#include "access/UniProvider.h"
#include "net/NetInit.h"
#include "rtl/ResStr.h"
#include "typemap/TypeMapInit.h"

namespace renovo {

extern const TMessageText AccessMessages[];
extern const size_t AccessMessageCount;

static void InitializeAccess() {
  RegisterMessageTable(AccessMessages, AccessMessageCount);
  InitializeCRAccess();
  InitializeDBAccess();
  InitializeUniProvider();
  InitializeUni();
  InitializeCRConnectionPool();
  InitializeCRServerEnumerator();
}

static void FinalizeAccess() {
  FinalizeCRServerEnumerator();
  FinalizeCRConnectionPool();
  FinalizeUni();
  FinalizeUniProvider();
  FinalizeDBAccess();
  FinalizeCRAccess();
  UnregisterMessageTable(AccessMessages, AccessMessageCount);
}

const TLibraryDesc AccessLibrary = {
    "access", {&TypeMapLibrary, &NetLibrary}, InitializeAccess, FinalizeAccess};

} // namespace renovo
