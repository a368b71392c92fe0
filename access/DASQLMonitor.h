// access/DASQLMonitor.h - the SQL monitor as the components see it: one
// table of hooks per monitor class, which the monitor fills when it starts,
// through which connections and transactions report what they do. Paired
// events go out twice, before the action (BeforeEvent True) and after it,
// with the message id the first call set. An entry left nullptr sends
// nothing, so without a monitor the components send nothing.
#pragma once

#include "access/DBAccess.h"

#include <cstdint>

namespace renovo {

class TDAParams;

using TMonitorPairProc = void (*)(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
using TMonitorSavepointProc = void (*)(TObject* Obj, const String& Savepoint, uint32_t& MessageID,
                                       bool BeforeEvent);
// A statement's text and parameters (Params may be nullptr).
using TMonitorSQLProc = void (*)(TObject* Obj, const String& SQL, TDAParams* Params,
                                 uint32_t& MessageID, bool BeforeEvent);
// A statement runs; Caption names the action (empty: a plain execute).
using TMonitorExecuteProc = void (*)(TObject* Obj, const String& SQL, TDAParams* Params,
                                     const String& Caption, uint32_t& MessageID, bool BeforeEvent);

// The class procedures of a monitor class. Filled at start-up by the
// monitor's unit and read afterwards; not thread-safe while being filled.
struct TSQLMonitorHooks {
  // An active monitor instance of the class exists.
  bool (*HasMonitor)();
  TMonitorPairProc DBConnect;
  TMonitorPairProc DBDisconnect;
  void (*DBError)(const EDAError& E);
  TMonitorPairProc TRStart;
  TMonitorPairProc TRCommit;
  TMonitorPairProc TRRollback;
  TMonitorPairProc TRCommitRetaining;
  TMonitorPairProc TRRollbackRetaining;
  TMonitorSavepointProc TRSavepoint;
  TMonitorSavepointProc TRRollbackToSavepoint;
  TMonitorSavepointProc TRReleaseSavepoint;
  void (*CustomMessage)(TObject* Obj, const String& Msg);
  // A traced object is gone.
  void (*ObjectDestroyed)(TObject* Obj);
  // A statement is prepared, unprepared; a statement runs.
  TMonitorSQLProc SQLPrepare;
  TMonitorSQLProc SQLUnprepare;
  TMonitorExecuteProc SQLExecute;
  // A connection pool's event; Obj is the pool (a TCRConnectionPool), whose
  // connection count (WithCount) and parameters text (WithParams) the
  // message shows.
  void (*PoolMessage)(TObject* Obj, const String& Msg, bool WithCount, bool WithParams);
};

// A monitor class: its hook table.
using TSQLMonitorClass = TSQLMonitorHooks*;

// The base monitor class (the components' default SQLMonitorClass).
extern TSQLMonitorHooks CustomDASQLMonitor;

// Whether a component's events go out: the class has a table, and a
// monitor of it is active or the component's Debug is on.
bool IsMonitoring(TSQLMonitorClass Monitor, bool Debug);

// One half of a paired event: the entry Proc of Monitor's table when set.
void MonitorPair(TSQLMonitorClass Monitor, TMonitorPairProc TSQLMonitorHooks::*Proc, TObject* Obj,
                 uint32_t& MessageID, bool BeforeEvent);
void MonitorSavepoint(TSQLMonitorClass Monitor, TMonitorSavepointProc TSQLMonitorHooks::*Proc,
                      TObject* Obj, const String& Savepoint, uint32_t& MessageID, bool BeforeEvent);
void MonitorSQL(TSQLMonitorClass Monitor, TMonitorSQLProc TSQLMonitorHooks::*Proc, TObject* Obj,
                const String& SQL, TDAParams* Params, uint32_t& MessageID, bool BeforeEvent);
void MonitorExecute(TSQLMonitorClass Monitor, TObject* Obj, const String& SQL, TDAParams* Params,
                    const String& Caption, uint32_t& MessageID, bool BeforeEvent);
// The single events, when their entries are set.
void MonitorError(TSQLMonitorClass Monitor, const EDAError& E);
void MonitorMessage(TSQLMonitorClass Monitor, TObject* Obj, const String& Msg);
void MonitorObjectDestroyed(TSQLMonitorClass Monitor, TObject* Obj);
void MonitorPoolMessage(TSQLMonitorClass Monitor, TObject* Obj, const String& Msg, bool WithCount,
                        bool WithParams);

} // namespace renovo
