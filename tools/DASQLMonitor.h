// tools/DASQLMonitor.h - the SQL monitor component: it receives what the
// access layer's components report through their monitor class's hook table
// (access/DASQLMonitor.h) and traces it to up to four outputs: a debug-dialog
// hook, the external SQL-monitor server (platform/SQLMonitorServer.h), the
// monitoring tool Wexlog (tools/WexlogClient.h) and the OnSQL event.
#pragma once

#include "access/DASQLMonitor.h"
#include "platform/SQLMonitorServer.h"
#include "rtl/Components.h"
#include "tools/WexlogClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TCustomDAConnection;
class TDAParam;
class TDAParams;

// What is traced.
enum TDATraceFlag : uint8_t {
  tfQPrepare,
  tfQExecute,
  tfQFetch,
  tfError,
  tfStmt,
  tfConnect,
  tfTransact,
  tfBlob,
  tfService,
  tfMisc,
  tfParams,
  tfObjDestroy,
  tfPool,
};
using TDATraceFlags = TSet<TDATraceFlag, 16>;
constexpr uint16_t DefaultTraceFlagBits = 0x066B;
uint16_t TraceFlagsToBits(TDATraceFlags Flags);
TDATraceFlags TraceFlagsFromBits(uint16_t Bits);

// Which outputs are used; moCustom limits the dialog to objects whose Debug is
// on, moHandled appends object identities to the trace texts.
enum TMonitorOption : uint8_t { moDialog, moSQLMonitor, moWexlog, moCustom, moHandled };
using TMonitorOptions = TSet<TMonitorOption, 8>;
constexpr uint8_t DefaultMonitorOptionBits = 15;
uint8_t MonitorOptionsToBits(TMonitorOptions Options);
TMonitorOptions MonitorOptionsFromBits(uint8_t Bits);

// Where the Wexlog output reaches the tool.
class TWexlogOptions : public TPersistent {
  RENOVO_CLASS(TWexlogOptions)
public:
  TWexlogOptions() = default;
  ~TWexlogOptions() override;

  // Empty: the client uses "localhost".
  String Host;
  int32_t Port = TSocketMessagePacker::DefaultPort;
  int32_t ReconnectTimeout = static_cast<int32_t>(TSocketMessagePacker::DefaultReconnectTimeout);
  int32_t SendTimeout = static_cast<int32_t>(TSocketMessagePacker::DefaultSendTimeout);

protected:
  // Copies the four values into another TWexlogOptions; nothing otherwise.
  void AssignTo(TPersistent* Dest) const override;
};

// Sender is the traced component (the error object for errors).
using TOnSQLEvent = std::function<void(TObject* Sender, const String& Text, TDATraceFlag Flag)>;

// The debug-dialog hook: the monitor class, the object, the SQL, its
// parameters and a caption. Nothing in this system sets it; a host may.
using TShowDebugFormProc = void (*)(TSQLMonitorClass MonitorClass, TObject* Obj, const String& SQL,
                                    TDAParams* Params, const String& Caption);
extern TShowDebugFormProc ShowDebugFormProc;
// Fills the call-stack lines of a monitoring-tool event. Nothing in this
// system sets it, so events go with an empty call stack.
using TCallStackProc = void (*)(std::vector<String>& CallStack);
extern TCallStackProc GetCallStackProc;

// The kinds GetObjectType answers.
enum class TMonitorObjectKind : int32_t {
  Other = 0,
  Connection = 1,
  Transaction = 2,
  SQL = 3,
  DataSet = 4,
  Pool = 5, // a connection pool or a pool manager
};

// The base monitor. Its traces run on the traced operation's thread; it
// takes no lock of its own. A concrete class calls Start at the end of its
// constructor (the class's active-instance slot and the activation need its
// overrides).
class TCustomDASQLMonitor : public TComponent {
  RENOVO_CLASS(TCustomDASQLMonitor)
public:
  explicit TCustomDASQLMonitor(TComponent* AOwner);
  ~TCustomDASQLMonitor() override;

  bool Active() const { return FActive; }
  // Starts (registration with the SQL-monitor server with moSQLMonitor, the
  // tool client with moWexlog) or stops the outputs; while loading only the
  // requested value is kept.
  void SetActive(bool Value);
  TMonitorOptions Options() const { return FOptions; }
  // While active, starts the outputs switched on and stops those switched off.
  void SetOptions(TMonitorOptions Value);
  TDATraceFlags TraceFlags() const { return FTraceFlags; }
  void SetTraceFlags(TDATraceFlags Value) { FTraceFlags = Value; }
  TWexlogOptions* WexlogOptions() const { return FWexlogOptions.get(); }
  void SetWexlogOptions(const TWexlogOptions* Value) { FWexlogOptions->Assign(Value); }
  const TOnSQLEvent& OnSQL() const { return FOnSQLEvent; }
  void SetOnSQL(TOnSQLEvent Value) { FOnSQLEvent = std::move(Value); }
  bool Registered() const { return FRegistered; }

  // The traces behind the class procedures. Each first applies a deferred
  // activation, then does nothing unless active with its trace flag set.
  void InternalSQLPrepare(TObject* Obj, const String& SQL, TDAParams* Params, uint32_t& MessageID,
                          bool BeforeEvent);
  void InternalSQLUnprepare(TObject* Obj, const String& SQL, TDAParams* Params, uint32_t& MessageID,
                            bool BeforeEvent);
  virtual void InternalSQLExecute(TObject* Obj, const String& SQL, TDAParams* Params,
                                  const String& Caption, uint32_t& MessageID, bool BeforeEvent);
  void InternalDBConnect(TCustomDAConnection* Connection, uint32_t& MessageID, bool BeforeEvent);
  void InternalDBDisconnect(TCustomDAConnection* Connection, uint32_t& MessageID, bool BeforeEvent);
  virtual void InternalTRStart(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
  virtual void InternalTRCommit(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
  virtual void InternalTRRollback(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
  void InternalTRSavepoint(TObject* Obj, const String& Savepoint, uint32_t& MessageID,
                           bool BeforeEvent);
  void InternalTRRollbackToSavepoint(TObject* Obj, const String& Savepoint, uint32_t& MessageID,
                                     bool BeforeEvent);
  void InternalTRReleaseSavepoint(TObject* Obj, const String& Savepoint, uint32_t& MessageID,
                                  bool BeforeEvent);
  void InternalTRCommitRetaining(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
  void InternalTRRollbackRetaining(TObject* Obj, uint32_t& MessageID, bool BeforeEvent);
  void InternalDBError(const EDAError& E);
  void InternalCustomMessage(TObject* Obj, const String& Msg);
  void InternalObjectDestroyed(TObject* Obj);
  void InternalPoolMessage(TObject* Obj, const String& Msg, bool WithCount, bool WithParams);

  // Parameter texts: the data type name (with "[length]" for a single text
  // value), the direction, the value, ":Name(type,direction)=value".
  virtual String GetParamDataType(TDAParam* Param);
  virtual String GetParamParamType(TDAParam* Param);
  virtual String GetParamValue(TDAParam* Param);
  String GetParam(TDAParam* Param, TMsgSQLParam& SQLParam);
  // Every parameter's text followed by " " CR LF; one record each.
  String GetParams(TDAParams* Params, TMsgSQLParams& SQLParams);
  String GetParams(TDAParams* Params);
  // "DataAccess" here.
  virtual String GetCaption() const;

  // An object's identity: for a component with a Name, HashLookup3 over the
  // UTF-16 bytes of its 32-bit identity in eight upper-case hexadecimal digits
  // followed by the Name; otherwise the 32-bit identity itself. The 32-bit
  // identity is the low 32 bits of the object's address, on every build.
  static uint32_t GetObjectID(TObject* Obj);
  // A component's Name, else its class name + " ($" + the ID in hex + ")".
  static String GetObjectName(TObject* Obj);
  // Empty without moHandled; else " [Name$ID" (and "; Connection$ID" for a
  // data set or a statement) + "] ".
  String GetObjectDescription(TObject* Obj);
  virtual int32_t GetObjectType(TObject* Obj);
  virtual TObject* GetParentObject(TObject* Obj);
  virtual bool IsMultiTransaction(TObject* Obj);

  // One trace line to the SQL-monitor server, when it is reached.
  void SendToSQLMonitor(const String& Text);
  // One start (IsStart) or end event to the tool client; a start sets
  // MessageID to the identifier the client assigned. EAbort is swallowed.
  void SendWexlogEvent(bool IsStart, int32_t EventType, uint32_t& MessageID,
                       const String& ErrorText, bool Failed, const TMsgSQLParams& SQLParams,
                       const String& SQL, TObject* Obj, const String& Description);
  // Hands the tool client the caption and the WexlogOptions and queues its
  // start-up message; EAbort is swallowed.
  void StartWexlog();

protected:
  // Registers with the SQL-monitor server when this is its class's active
  // monitor and not yet registered; failures leave the output off silently.
  virtual void RegisterSQLMonitorClient();
  virtual void UnregisterSQLMonitorClient();
  // True at design time; else True only with an owner that is not loading.
  virtual bool IsActiveAllowed();
  // The active instance of this monitor's class (none for the base).
  virtual TCustomDASQLMonitor* ClassMonitor() const;
  // Makes this the active instance of its class when there is none.
  virtual void SetMonitor() = 0;
  void ApplyStreamedActive();
  void Loaded() override;
  // Deactivates (the outputs stop) before the component goes.
  void BeforeDestruction() override;
  // SetMonitor, then Active := True when IsActiveAllowed.
  void Start();

private:
  void StartOutputs(TMonitorOptions Which);
  void StopOutputs(TMonitorOptions Which);
  // The active-and-flagged test every trace opens with.
  bool Tracing(TDATraceFlag Flag);
  void DoOnSQL(TObject* Sender, const String& Text, TDATraceFlag Flag);
  void InternalSQL(int Kind, TObject* Obj, const String& SQL, TDAParams* Params,
                   const String& Caption, uint32_t& MessageID, bool BeforeEvent);
  // A trace of the table: COM and OnSQL on the before call only unless
  // EveryCall, the Wexlog event of EventType by BeforeEvent.
  void TraceStep(TObject* Obj, const String& Text, int32_t EventType, uint32_t& MessageID,
                 bool BeforeEvent, bool EveryCall, const String& SQL = String());
  // A start and an end event of EventType with one message id.
  void WexlogPair(int32_t EventType, TObject* Obj, const String& Description,
                  const String& SQL = String());
  String TransactionText(TObject* Obj, bool WithConnection);
  static void RENOVO_COM_CALL SetTraceFlagsFromServer(void* Owner, int32_t Ignored, uint16_t Flags);

  bool FActive = false;
  TDATraceFlags FTraceFlags = TraceFlagsFromBits(DefaultTraceFlagBits);
  TMonitorOptions FOptions = MonitorOptionsFromBits(DefaultMonitorOptionBits);
  bool FStreamedActive = true;
  bool FRegistered = false;
  std::unique_ptr<TSQLMonitorServer> FSMClient;
  TWexlog* FWexlog = nullptr; // the process-wide client while started (not owned)
  std::unique_ptr<TWexlogOptions> FWexlogOptions;
  TOnSQLEvent FOnSQLEvent;
};

// The universal components' monitor: the first one created is the process's
// active monitor until it is destroyed; later ones are not consulted.
class TUniSQLMonitor : public TCustomDASQLMonitor {
  RENOVO_CLASS(TUniSQLMonitor)
public:
  explicit TUniSQLMonitor(TComponent* AOwner);
  ~TUniSQLMonitor() override;

  static TUniSQLMonitor* GetMonitor();
  static bool HasMonitor() { return GetMonitor() != nullptr; }
  // "Tallis".
  String GetCaption() const override;

protected:
  TCustomDASQLMonitor* ClassMonitor() const override { return GetMonitor(); }
  void SetMonitor() override;
};

} // namespace renovo
