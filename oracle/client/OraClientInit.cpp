// oracle/client/OraClientInit.cpp - the Oracle client layer's process-wide
// state: its message table.
#include "oracle/client/OraClientInit.h"

#include "core/CoreInit.h"
#include "oracle/client/OraConsts.h"

namespace renovo {

extern const TMessageText OraMessages[];
extern const size_t OraMessageCount;

static void InitializeOracleClient() {
  RegisterMessageTable(OraMessages, OraMessageCount);
}

static void FinalizeOracleClient() {
  UnregisterMessageTable(OraMessages, OraMessageCount);
}

const TLibraryDesc OracleClientLibrary = {
    "oracle_client", {&CoreLibrary}, InitializeOracleClient, FinalizeOracleClient};

} // namespace renovo
