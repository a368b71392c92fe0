// oracle/client/OraClientInit.cpp - the Oracle client layer's process-wide
// state: its message table.
#include "oracle/client/OraClientInit.h"

#include "core/CoreInit.h"
#include "oracle/client/OraConsts.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText OraMessages[];
extern const size_t OraMessageCount;

static void InitializeOracleClient() {
  const bool Registered = RegisterMessageTable(OraMessages, OraMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
}

static void FinalizeOracleClient() {
  UnregisterMessageTable(OraMessages, OraMessageCount);
}

const TLibraryDesc OracleClientLibrary = {
    "oracle_client", {&CoreLibrary}, InitializeOracleClient, FinalizeOracleClient};

} // namespace renovo
