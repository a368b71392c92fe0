// access/DASQL.h - the SQL statement component: SQL text with its
// parameters and macros, bound to a connection and a transaction, driving
// one lower command of the connection's provider through prepare and
// execute (single, batch over arrays of values, stored procedure by name),
// reading output values back and repeating an execution the connection
// restored after failover.
#pragma once

#include "access/DAConnection.h"
#include "access/DAMacros.h"
#include "access/DAParams.h"
#include "rtl/StringLists.h"

#include <functional>
#include <memory>

namespace renovo {

class TCustomDASQL;

// The connection holds of the components that work through a connection
// (statements and data sets). The transaction a component of Conn runs in:
// Own (its Transaction) when Conn supports several transactions and Own is
// set, else the connection's used transaction; nullptr without Conn.
TDATransaction* ComponentUsedTransaction(TCustomDAConnection* Conn, TDATransaction* Own);
// With several transactions, Used is held (gained, or started unless
// NoConnectCheck when inactive) and its lower transaction returned;
// EDatabaseError STransactionNotAssigned for Component without one. nullptr
// with one transaction.
TCRTransaction* GainComponentTransaction(TCustomDAConnection* Conn, TDATransaction* Used,
                                         bool NoConnectCheck, const TComponent* Component);
// Gives back what GainComponentTransaction and a counted connect took.
void ReleaseComponentConnection(TCustomDAConnection* Conn, TDATransaction* Used);

using TAfterExecuteEvent = std::function<void(TObject* Sender, bool Result)>;

// Owns its SQL list, parameters, macros and lower command (made from the
// used connection's command class on first need). Registers with the
// connection it is given, and holds a counted connection while prepared
// and during each execution. Freed with Free: the teardown unprepares and
// leaves the connection. One thread; a non-blocking execution ends on the
// main thread through its message queue (WaitExecuting pumps it).
class TCustomDASQL : public TComponent, public TDAConnectionClient {
  RENOVO_CLASS(TCustomDASQL)
public:
  explicit TCustomDASQL(TComponent* AOwner);
  ~TCustomDASQL() override;

  // The text; a change unprepares, rescans the macros, rebuilds the
  // parameters (keeping values by name) and clears a procedure call.
  TStrings* SQL() const { return FSQL.get(); }
  // Assigns only a different text, as one change.
  void SetSQL(const TStrings* Value);
  void SetSQLText(const String& Value);
  TDAParams* Params() const { return FParams.get(); }
  // Takes Value's values by name.
  void SetParams(const TDAParams* Value) { FParams->AssignValues(Value); }
  TMacros* Macros() const { return FMacros.get(); }
  void SetMacros(const TMacros* Value) { FMacros->Assign(Value); }
  TDAParam* FindParam(StringView Name) const { return FParams->FindParam(Name); }
  TDAParam* ParamByName(StringView Name) const { return FParams->ParamByName(Name); }
  TMacro* FindMacro(StringView Name) const { return FMacros->FindMacro(Name); }
  TMacro* MacroByName(StringView Name) const { return FMacros->MacroByName(Name); }
  Variant ParamValues(StringView Name) const { return FParams->ParamValues(Name); }
  void SetParamValues(StringView Name, const Variant& Value) {
    FParams->SetParamValues(Name, Value);
  }
  int ParamCount() const { return FParams->Count(); }
  int MacroCount() const { return FMacros->Count(); }
  // The text the command gets: trimmed, macros expanded.
  String FinalSQL() { return GetFinalSQL(); }

  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value);
  bool AutoCommit() const { return FAutoCommit; }
  void SetAutoCommit(bool Value);
  bool Debug() const { return FDebug; }
  void SetDebug(bool Value) { FDebug = Value; }
  bool NonBlocking() { return GetNonBlocking(); }
  void SetNonBlocking(bool Value) { SetNonBlockingValue(Value); }
  // No monitor output (internal statements of the update engine).
  void SetLockDebug(bool Value) { FLockDebug = Value; }

  TCustomDAConnection* Connection() const { return FConnection; }
  void SetConnection(TCustomDAConnection* Value) override;
  TDATransaction* Transaction() override { return GetTransaction(); }
  void SetTransaction(TDATransaction* Value) override;

  virtual void Prepare();
  // When the lower command described the parameters while preparing,
  // Params is rebuilt from those descriptions (extra parameters dropped).
  void ParamsFromPrepare();
  virtual void UnPrepare();
  bool Prepared();
  void SetPrepared(bool Value);
  // Execute(1, 0).
  void Execute() { Execute(1, 0); }
  // Iters rows of the array values from row Offset; any other than one row
  // from row 0, or a parameter with several values, runs as a batch. Raises
  // EDatabaseError SAlreadyExecuting while an execution of this component
  // runs.
  void Execute(int Iters, int Offset);
  void BreakExec();
  bool Executing() const;
  // Dispatches the main thread's messages until the execution ends (True)
  // or TimeOut seconds have passed (False); 0 waits without limit.
  bool WaitExecuting(int TimeOut);
  // Code 9 and code 88 of the command; 0 without one.
  int RowsAffected();
  int ParamsProcessed();
  // The identity of the row the last execution inserted.
  int64_t LastInsertId() const { return FLastInsertId; }

  // The call text of the stored procedure Name becomes the SQL (with its
  // parameters described when NeedDescribe). An empty name raises
  // EDatabaseError SStoredProcNameNotDefined.
  virtual void CreateProcCall(const String& Name, bool NeedDescribe, bool IsQuery);
  const String& StoredProcName() const { return FStoredProcName; }
  bool StoredProcIsQuery() const { return FStoredProcIsQuery; }

  // The streamed values: "ParamData" and "MacroData" (stored when there are
  // items), "CommandStoredProcName" (when a procedure name is set),
  // "StoredProcIsQuery" (when True).
  bool IsParamDataStored() const { return FParams->Count() > 0; }
  bool IsMacroDataStored() const { return FMacros->Count() > 0; }
  void WriteParamData(TStream& Stream) const { FParams->WriteParamData(Stream); }
  void ReadParamData(TStream& Stream) { FParams->ReadParamData(Stream); }
  void WriteMacroData(TStream& Stream) const { FMacros->WriteMacroData(Stream); }
  void ReadMacroData(TStream& Stream) { FMacros->ReadMacroData(Stream); }
  bool IsCommandStoredProcNameStored() const { return !FStoredProcName.empty(); }
  void ReadCommandStoredProcName(const String& Value);
  bool IsStoredProcIsQueryStored() const { return FStoredProcIsQuery; }
  void ReadStoredProcIsQuery(bool Value) { FStoredProcIsQuery = Value; }

  const TNotifyEvent& BeforeExecute() const { return FBeforeExecute; }
  void SetBeforeExecute(TNotifyEvent Value) { FBeforeExecute = std::move(Value); }
  const TAfterExecuteEvent& AfterExecute() const { return FAfterExecute; }
  void SetAfterExecute(TAfterExecuteEvent Value) { FAfterExecute = std::move(Value); }

  // The lower command (nullptr until a connection gives one).
  TCRCommand* GetICommand() const { return FICommand.get(); }

  // TDAConnectionClient.
  TClientKind ClientKind() const override { return ckSQL; }
  TComponent* ClientComponent() override { return this; }
  TDATransaction* UsedTransaction() override;
  void SetIConnection(TCRConnection* Value) override;
  void ConnectChange(bool Connecting) override;
  void DisconnectForFailOver() override;
  bool IsPrepared() override { return Prepared(); }
  bool IsActive() override { return false; }
  bool IsFetchAll() override { return true; }
  bool IsFetched() override { return true; }
  bool IsExecuting() override { return Executing(); }
  bool IsQuery() override { return false; }

protected:
  // ExecSQL and its relatives run through the connection's internal statement.
  friend class TCustomDAConnection;
  friend class TDBAccessUtils;

  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  // Into another TCustomDASQL: connection, ParamCheck, text, macros,
  // parameters, Debug, AutoCommit and the procedure call.
  void AssignTo(TPersistent* Dest) const override;

  virtual TCRCommand* CreateICommand();
  virtual void SetICommand(TCRCommand* Value);
  virtual TFieldTypeMapClass GetFieldTypeMapClass();
  virtual bool GetNonBlocking();
  virtual void SetNonBlockingValue(bool Value);
  virtual TCustomDAConnection* UsedConnection();
  virtual void CheckConnection() { BeginConnection(/*NoConnectCheck=*/false); }
  virtual void BeginConnection(bool NoConnectCheck = true);
  virtual void EndConnection();
  virtual void Disconnect(bool NeedClose = true);
  virtual TDATransaction* GetTransaction() { return FTransaction; }
  virtual void InternalPrepare();
  virtual void InternalUnPrepare();
  virtual void InternalExecute(int Iters, int Offset);
  virtual void DoBeforeExecute();
  virtual void DoAfterExecute(bool Result);
  virtual void ScanMacros();
  // The text the macros are scanned in: the SQL text.
  virtual String MacroScanText();
  virtual String GetFinalSQL();
  virtual void SQLChanged();
  virtual bool NeedRecreateProcCall() { return false; }
  virtual void UpdateCommandSQL(int Iters);
  virtual bool IsInOutParamSupported() { return true; }
  virtual bool NeedConvertEOLForBlob() { return false; }
  virtual void AssignParamDesc(TParamDesc* ParamDesc, TDAParam* Param);
  virtual void AssignParamValue(TParamDesc* ParamDesc, TDAParam* Param);
  virtual void AssignParam(TDAParam* Param, TParamDesc* ParamDesc);
  virtual void AssignParamDescValue(TDAParam* Param, TParamDesc* ParamDesc);
  virtual void CreateParams();
  virtual void CreateParamsFromDescs(TDAParams* Params, TParamDescs* Descs);
  virtual void WriteParams(bool WriteValue = true);
  virtual void ReadParams();
  // The last parameter of direction ptResult, or nullptr.
  virtual TDAParam* FindResultParam();
  // The lower command of the used connection's class; True when it was
  // made anew (then its text is assembled already).
  virtual bool CheckICommand();
  void SetBatchValues(int Iters, int Offset) {
    FBatchIters = Iters;
    FBatchOffset = Offset;
  }
  // The command takes the final text again before its next execution.
  void SetSQLModified() { FSQLModified = true; }
  // False for a statement whose command belongs to a record set.
  bool FOwnsICommand = true;

  // Replaces the parameter collection with Value (a descendant's own
  // collection class), wired to this component as the base's is.
  void SetParamsObject(std::unique_ptr<TDAParams> Value);
  // The component rewrites its own text and its parameters are not scanned.
  bool LockScanParams() const { return FLockScanParams; }
  // The final text into the command.
  void AssembleSQL();
  // Whether this very class rebuilds its parameters on a text change by the
  // base's steps alone (CreateParams, AssignParam, the parameter classes), so
  // that parameters that already stand for the new text may stay; a class
  // answers for itself, not for its descendants.
  virtual bool RebuildsParamsByBaseSteps() const;

private:
  // Sets generated texts with the scans held off.
  friend class TDADataSetUpdater;
  // The SQL list's change handler; also the macros' change (macros then
  // not rescanned).
  void SQLTextChanged();
  void MacrosChanged(TMacro* Macro);
  void ReleaseICommand();
  bool IsMonitoring();
  // The parameters brought in line with Descs in place, when a rebuild from
  // them would keep every parameter's name and value (see DASQL.cpp); False
  // when they must be rebuilt.
  bool KeepParamsForDescs(TParamDescs* Descs);
  // The SQL list's text, and trimmed, each made once per change of the list
  // (the text change handler, the macro scan and the final text all read
  // it); made anew while the list is being updated.
  const String& SQLText();
  const String& TrimmedSQLText();

  std::unique_ptr<TStringList> FSQL;
  String FSQLText;
  String FTrimmedSQLText;
  bool FSQLTextMade = false;
  bool FTrimmedSQLTextMade = false;
  std::unique_ptr<TDAParams> FParams;
  std::unique_ptr<TMacros> FMacros;
  TObjectPtr<TCRCommand> FICommand;
  TCustomDAConnection* FConnection = nullptr;     // not owned; it detaches this component
  TCustomDAConnection* FRegisteredWith = nullptr; // the connection holding this client
  TDATransaction* FTransaction = nullptr;         // not owned; free notification
  bool FParamCheck = true;
  bool FDebug = false;
  bool FChangeCursor = true;
  bool FSQLModified = false;
  int FBatchIters = 1;
  int FBatchOffset = 0;
  TNotifyEvent FBeforeExecute;
  TAfterExecuteEvent FAfterExecute;
  bool FAutoCommit = true;
  bool FDesignCreate = false;
  bool FNonBlocking = false;
  bool FLockDebug = false;
  bool FLockAssembleSQL = false;
  bool FLockMacros = false;
  bool FLockScanParams = false;
  bool FScanningMacros = false;
  String FStoredProcName;
  bool FStoredProcIsQuery = false;
  bool FIsSPInit = false;
  int64_t FLastInsertId = 0;
  // An execution holds a counted connection until DoAfterExecute.
  bool FExecuteHeld = false;
  uint32_t FExecuteMessageID = 0;
};

} // namespace renovo
