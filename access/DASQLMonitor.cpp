// access/DASQLMonitor.cpp - the monitor hook tables and their callers.
#include "access/DASQLMonitor.h"

namespace renovo {

TSQLMonitorHooks CustomDASQLMonitor = {};

bool IsMonitoring(TSQLMonitorClass Monitor, bool Debug) {
  if (!Monitor)
    return false;
  return Debug || (Monitor->HasMonitor && Monitor->HasMonitor());
}

void MonitorPair(TSQLMonitorClass Monitor, TMonitorPairProc TSQLMonitorHooks::*Proc, TObject* Obj,
                 uint32_t& MessageID, bool BeforeEvent) {
  if (Monitor && Monitor->*Proc)
    (Monitor->*Proc)(Obj, MessageID, BeforeEvent);
}

void MonitorSavepoint(TSQLMonitorClass Monitor, TMonitorSavepointProc TSQLMonitorHooks::*Proc,
                      TObject* Obj, const String& Savepoint, uint32_t& MessageID,
                      bool BeforeEvent) {
  if (Monitor && Monitor->*Proc)
    (Monitor->*Proc)(Obj, Savepoint, MessageID, BeforeEvent);
}

void MonitorSQL(TSQLMonitorClass Monitor, TMonitorSQLProc TSQLMonitorHooks::*Proc, TObject* Obj,
                const String& SQL, TDAParams* Params, uint32_t& MessageID, bool BeforeEvent) {
  if (Monitor && Monitor->*Proc)
    (Monitor->*Proc)(Obj, SQL, Params, MessageID, BeforeEvent);
}

void MonitorExecute(TSQLMonitorClass Monitor, TObject* Obj, const String& SQL, TDAParams* Params,
                    const String& Caption, uint32_t& MessageID, bool BeforeEvent) {
  if (Monitor && Monitor->SQLExecute)
    Monitor->SQLExecute(Obj, SQL, Params, Caption, MessageID, BeforeEvent);
}

void MonitorError(TSQLMonitorClass Monitor, const EDAError& E) {
  if (Monitor && Monitor->DBError)
    Monitor->DBError(E);
}

void MonitorMessage(TSQLMonitorClass Monitor, TObject* Obj, const String& Msg) {
  if (Monitor && Monitor->CustomMessage)
    Monitor->CustomMessage(Obj, Msg);
}

void MonitorObjectDestroyed(TSQLMonitorClass Monitor, TObject* Obj) {
  if (Monitor && Monitor->ObjectDestroyed)
    Monitor->ObjectDestroyed(Obj);
}

void MonitorPoolMessage(TSQLMonitorClass Monitor, TObject* Obj, const String& Msg, bool WithCount,
                        bool WithParams) {
  if (Monitor && Monitor->PoolMessage)
    Monitor->PoolMessage(Obj, Msg, WithCount, WithParams);
}

} // namespace renovo
