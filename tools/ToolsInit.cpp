// tools/ToolsInit.cpp - the scripts, dumps and monitoring library's
// process-wide state: its message table and the SQL monitor classes behind
// the access layer's hook tables. The monitoring tool's client is made
// on first use; stopping frees it (its send thread ended) before the network
// library below cleans up the sockets.
#include "tools/ToolsInit.h"

#include "access/AccessInit.h"
#include "net/NetInit.h"
#include "rtl/SysUtils.h"
#include "tools/ToolsConsts.h"
#include "tools/ToolsInitPrivate.h"

namespace renovo {

extern const TMessageText ToolsMessages[];
extern const size_t ToolsMessageCount;

static void InitializeTools() {
  const bool Registered = RegisterMessageTable(ToolsMessages, ToolsMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
  InstallSQLMonitorClasses();
}

static void FinalizeTools() {
  UninstallSQLMonitorClasses();
  FreeWexlog();
  UnregisterMessageTable(ToolsMessages, ToolsMessageCount);
}

const TLibraryDesc ToolsLibrary = {
    "tools", {&AccessLibrary, &NetLibrary}, InitializeTools, FinalizeTools};

} // namespace renovo
