// tools/ToolsInitPrivate.h - the process-wide state of tools' units, freed by
// the library's Finalize (tools/ToolsInit.cpp).
#pragma once

namespace renovo {

// Frees the monitoring tool's client, when one was made, and clears the
// reference (WexlogClient).
void FreeWexlog();

} // namespace renovo
