// tools/ToolsInitPrivate.h - the process-wide state of tools' units, freed by
// the library's Finalize (tools/ToolsInit.cpp).
#pragma once

namespace renovo {

// Frees the monitoring tool's client, when one was made, and clears the
// reference (WexlogClient).
void FreeWexlog();

// Fills the hook tables of the base and the universal monitor classes with
// the SQL monitor's class procedures, and clears them again (DASQLMonitor).
void InstallSQLMonitorClasses();
void UninstallSQLMonitorClasses();

} // namespace renovo
