// oracle/direct/DirectInit.cpp - the Direct network layer's process-wide
// state: its message table and the Direct call table's filler.
#include "oracle/direct/DirectInit.h"

#include "net/NetInit.h"
#include "oracle/client/OraClientInit.h"
#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/DirectOCI.h"

namespace renovo {

extern const TMessageText DirectMessages[];
extern const size_t DirectMessageCount;

static void InitializeOracleDirect() {
  RegisterMessageTable(DirectMessages, DirectMessageCount);
  SetDirectAPIFiller(&FillDirectAPI);
}

static void FinalizeOracleDirect() {
  SetDirectAPIFiller(nullptr);
  UnregisterMessageTable(DirectMessages, DirectMessageCount);
}

const TLibraryDesc OracleDirectLibrary = {"oracle_direct",
                                          {&OracleClientLibrary, &NetLibrary},
                                          InitializeOracleDirect,
                                          FinalizeOracleDirect};

} // namespace renovo
