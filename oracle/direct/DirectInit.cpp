// oracle/direct/DirectInit.cpp - the Direct network layer's process-wide
// state: its message table.
#include "oracle/direct/DirectInit.h"

#include "net/NetInit.h"
#include "oracle/client/OraClientInit.h"
#include "oracle/direct/DirectConsts.h"

namespace renovo {

extern const TMessageText DirectMessages[];
extern const size_t DirectMessageCount;

static void InitializeOracleDirect() {
  RegisterMessageTable(DirectMessages, DirectMessageCount);
}

static void FinalizeOracleDirect() {
  UnregisterMessageTable(DirectMessages, DirectMessageCount);
}

const TLibraryDesc OracleDirectLibrary = {"oracle_direct",
                                          {&OracleClientLibrary, &NetLibrary},
                                          InitializeOracleDirect,
                                          FinalizeOracleDirect};

} // namespace renovo
