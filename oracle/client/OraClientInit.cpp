// oracle/client/OraClientInit.cpp - the Oracle client layer's process-wide
// state: its message table, the Oracle lexer's tables and the list of
// Oracle homes.
#include "oracle/client/OraClientInit.h"

#include "access/AccessInit.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraParserUni.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText OraMessages[];
extern const size_t OraMessageCount;

static void InitializeOracleClient() {
  const bool Registered = RegisterMessageTable(OraMessages, OraMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
  InitializeOraParser();
  OracleHomes = new TOracleHomes();
}

static void FinalizeOracleClient() {
  delete OracleHomes;
  OracleHomes = nullptr;
  FinalizeOraParser();
  UnregisterMessageTable(OraMessages, OraMessageCount);
}

const TLibraryDesc OracleClientLibrary = {
    "oracle_client", {&AccessLibrary}, InitializeOracleClient, FinalizeOracleClient};

} // namespace renovo
