// tools/DASQLMonitor.cpp - the SQL monitor component, its traces and outputs,
// and the class procedures that the access layer's hook tables lead to.
#include "tools/DASQLMonitor.h"

#include "access/CRConnectionPool.h"
#include "access/DADataSet.h"
#include "access/DAParams.h"
#include "access/DASQL.h"
#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "core/Blobs.h"
#include "core/CRFunctions.h"
#include "rtl/DateText.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "tools/ToolsInitPrivate.h"

#include <atomic>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TWexlogOptions, TPersistent)
RENOVO_CLASS_IMPL(TCustomDASQLMonitor, TComponent)
RENOVO_CLASS_IMPL(TUniSQLMonitor, TCustomDASQLMonitor)

TShowDebugFormProc ShowDebugFormProc = nullptr;
TCallStackProc GetCallStackProc = nullptr;

namespace {

// Event types of the monitoring tool for traced activity.
constexpr int32_t EvConnect = 2;
constexpr int32_t EvDisconnect = 3;
constexpr int32_t EvStart = 4;
constexpr int32_t EvCommit = 5;
constexpr int32_t EvRollback = 6;
constexpr int32_t EvSavepoint = 7;
constexpr int32_t EvPrepare = 8;
constexpr int32_t EvUnprepare = 9;
constexpr int32_t EvExecute = 10;
constexpr int32_t EvObjectDestroyed = 14;
constexpr int32_t EvPool = 15;
constexpr int32_t EvMessage = 16;

enum TSQLKind { skPrepare, skUnprepare, skExecute };

const char16_t* const CRLF = u"\r\n";

// The names of the data types by TFieldType code, as the tool and the trace
// texts show them.
const char16_t* const DataTypeNames[] = {
    u"Unknown",      u"String",       u"SmallInt",    u"Integer",       u"Word",
    u"Boolean",      u"Float",        u"Currency",    u"BCD",           u"Date",
    u"Time",         u"DateTime",     u"Bytes",       u"VarBytes",      u"AutoInc",
    u"Blob",         u"Memo",         u"Graphic",     u"FmtMemo",       u"ParadoxOle",
    u"dBaseOle",     u"TypedBinary",  u"Cursor",      u"FixedChar",     u"WideString",
    u"LargeInt",     u"ADT",          u"Array",       u"Reference",     u"DataSet",
    u"HugeBlob",     u"HugeClob",     u"Variant",     u"Interface",     u"Dispatch",
    u"Guid",         u"SQLTimeStamp", u"FMTBcdField", u"FixedWideChar", u"WideMemo",
    u"SQLTimeStamp", u"String",       u"LongWord",    u"ShortInt",      u"Byte",
    u"Extended",     u"Connection",   u"Params",      u"Stream",        u"SQLTimeStampOffset",
    u"Object",       u"Single"};
static_assert(sizeof(DataTypeNames) / sizeof(DataTypeNames[0]) == 52);

bool IsTextType(TFieldType T) {
  return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar;
}

String Hex8(uint32_t Value) {
  return IntToHex(Value, 8);
}

// The low 32 bits of the object's address.
uint32_t Identity(const TObject* Obj) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Obj));
}

TCustomDAConnection* ConnectionOf(TObject* Obj) {
  if (auto* SQL = ObjectAs<TCustomDASQL>(Obj))
    return SQL->Connection();
  if (auto* DS = ObjectAs<TCustomDADataSet>(Obj))
    return DS->Connection();
  return nullptr;
}

// The process-wide active universal monitor.
std::atomic<TUniSQLMonitor*> ActiveUniMonitor{nullptr};

// The base class has no active instance: its procedures only reach the
// dialog hook.
struct TBaseMonitorClass {
  static TCustomDASQLMonitor* GetMonitor() { return nullptr; }
};

// The class procedures of monitor class M, whose hook table is Table.
template <class M, TSQLMonitorHooks* Table>
struct TClassProcs {
  static bool HasMonitor() { return M::GetMonitor() != nullptr; }

  static void SQLPrepare(TObject* Obj, const String& SQL, TDAParams* Params, uint32_t& MessageID,
                         bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalSQLPrepare(Obj, TrimRight(SQL), Params, MessageID, BeforeEvent);
    else if (BeforeEvent && ShowDebugFormProc)
      ShowDebugFormProc(Table, Obj, SQL, Params, u"Prepare");
  }
  static void SQLUnprepare(TObject* Obj, const String& SQL, TDAParams* Params, uint32_t& MessageID,
                           bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalSQLUnprepare(Obj, TrimRight(SQL), Params, MessageID, BeforeEvent);
    else if (BeforeEvent && ShowDebugFormProc)
      ShowDebugFormProc(Table, Obj, SQL, Params, u"Unprepare");
  }
  static void SQLExecute(TObject* Obj, const String& SQL, TDAParams* Params, const String& Caption,
                         uint32_t& MessageID, bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalSQLExecute(Obj, SQL, Params, Caption, MessageID, BeforeEvent);
    else if (BeforeEvent && ShowDebugFormProc)
      ShowDebugFormProc(Table, Obj, SQL, Params, Caption.empty() ? String(u"Execute") : Caption);
  }
  static void DBConnect(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalDBConnect(static_cast<TCustomDAConnection*>(Obj), MessageID, BeforeEvent);
  }
  static void DBDisconnect(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalDBDisconnect(static_cast<TCustomDAConnection*>(Obj), MessageID, BeforeEvent);
  }
  template <void (TCustomDASQLMonitor::*Proc)(TObject*, uint32_t&, bool)>
  static void Pair(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      (Mon->*Proc)(Obj, MessageID, BeforeEvent);
  }
  template <void (TCustomDASQLMonitor::*Proc)(TObject*, const String&, uint32_t&, bool)>
  static void Savepoint(TObject* Obj, const String& Name, uint32_t& MessageID, bool BeforeEvent) {
    if (auto* Mon = M::GetMonitor())
      (Mon->*Proc)(Obj, Name, MessageID, BeforeEvent);
  }
  static void DBError(const EDAError& E) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalDBError(E);
  }
  static void CustomMessage(TObject* Obj, const String& Msg) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalCustomMessage(Obj, Msg);
  }
  static void ObjectDestroyed(TObject* Obj) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalObjectDestroyed(Obj);
  }
  static void PoolMessage(TObject* Obj, const String& Msg, bool WithCount, bool WithParams) {
    if (auto* Mon = M::GetMonitor())
      Mon->InternalPoolMessage(Obj, Msg, WithCount, WithParams);
  }

  static void Install() {
    using C = TCustomDASQLMonitor;
    TSQLMonitorHooks& T = *Table;
    T.HasMonitor = &HasMonitor;
    T.DBConnect = &DBConnect;
    T.DBDisconnect = &DBDisconnect;
    T.DBError = &DBError;
    T.TRStart = &Pair<&C::InternalTRStart>;
    T.TRCommit = &Pair<&C::InternalTRCommit>;
    T.TRRollback = &Pair<&C::InternalTRRollback>;
    T.TRCommitRetaining = &Pair<&C::InternalTRCommitRetaining>;
    T.TRRollbackRetaining = &Pair<&C::InternalTRRollbackRetaining>;
    T.TRSavepoint = &Savepoint<&C::InternalTRSavepoint>;
    T.TRRollbackToSavepoint = &Savepoint<&C::InternalTRRollbackToSavepoint>;
    T.TRReleaseSavepoint = &Savepoint<&C::InternalTRReleaseSavepoint>;
    T.CustomMessage = &CustomMessage;
    T.ObjectDestroyed = &ObjectDestroyed;
    T.SQLPrepare = &SQLPrepare;
    T.SQLUnprepare = &SQLUnprepare;
    T.SQLExecute = &SQLExecute;
    T.PoolMessage = &PoolMessage;
  }
};

} // namespace

void InstallSQLMonitorClasses() {
  TClassProcs<TBaseMonitorClass, &CustomDASQLMonitor>::Install();
  TClassProcs<TUniSQLMonitor, &UniSQLMonitor>::Install();
}

void UninstallSQLMonitorClasses() {
  CustomDASQLMonitor = {};
  UniSQLMonitor = {};
}

namespace {

// A set's members as the bits of Word (bit n for the member numbered n), and
// back.
template <class Word, class E, size_t N>
Word SetToBits(TSet<E, N> Set) {
  Word Bits = 0;
  for (size_t I = 0; I < N; ++I)
    if (Set.Contains(static_cast<E>(I)))
      Bits = static_cast<Word>(Bits | (1u << I));
  return Bits;
}

template <class E, size_t N, class Word>
TSet<E, N> SetFromBits(Word Bits) {
  TSet<E, N> Set;
  for (size_t I = 0; I < N; ++I)
    if (Bits & (1u << I))
      Set.Include(static_cast<E>(I));
  return Set;
}

} // namespace

uint16_t TraceFlagsToBits(TDATraceFlags Flags) {
  return SetToBits<uint16_t>(Flags);
}

TDATraceFlags TraceFlagsFromBits(uint16_t Bits) {
  return SetFromBits<TDATraceFlag, 16>(Bits);
}

uint8_t MonitorOptionsToBits(TMonitorOptions Options) {
  return SetToBits<uint8_t>(Options);
}

TMonitorOptions MonitorOptionsFromBits(uint8_t Bits) {
  return SetFromBits<TMonitorOption, 8>(Bits);
}

// ---------------------------------------------------------------------------
// TWexlogOptions

TWexlogOptions::~TWexlogOptions() = default;

void TWexlogOptions::AssignTo(TPersistent* Dest) const {
  if (auto* D = ObjectAs<TWexlogOptions>(Dest)) {
    D->Host = Host;
    D->Port = Port;
    D->ReconnectTimeout = ReconnectTimeout;
    D->SendTimeout = SendTimeout;
  }
}

// ---------------------------------------------------------------------------
// TCustomDASQLMonitor: lifecycle and outputs

TCustomDASQLMonitor::TCustomDASQLMonitor(TComponent* AOwner)
    : TComponent(AOwner), FWexlogOptions(std::make_unique<TWexlogOptions>()) {}

TCustomDASQLMonitor::~TCustomDASQLMonitor() = default;

void TCustomDASQLMonitor::Start() {
  SetMonitor();
  if (IsActiveAllowed())
    SetActive(true);
}

void TCustomDASQLMonitor::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { SetActive(false); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

bool TCustomDASQLMonitor::IsActiveAllowed() {
  if (ComponentState().Contains(csDesigning))
    return true;
  return Owner() && !Owner()->ComponentState().Contains(csLoading);
}

TCustomDASQLMonitor* TCustomDASQLMonitor::ClassMonitor() const {
  return nullptr;
}

void TCustomDASQLMonitor::SetActive(bool Value) {
  FStreamedActive = Value;
  if (ComponentState().Contains(csLoading) || Value == FActive)
    return;
  FActive = Value;
  if (Value)
    StartOutputs(FOptions);
  else
    StopOutputs(FOptions);
}

void TCustomDASQLMonitor::StartOutputs(TMonitorOptions Which) {
  if (Which.Contains(moSQLMonitor))
    RegisterSQLMonitorClient();
  if (Which.Contains(moWexlog)) {
    FWexlog = GetWexlog();
    StartWexlog();
  }
}

void TCustomDASQLMonitor::StopOutputs(TMonitorOptions Which) {
  if (Which.Contains(moSQLMonitor))
    UnregisterSQLMonitorClient();
  if (Which.Contains(moWexlog) && FWexlog) {
    TWexlog* Client = FWexlog;
    FWexlog = nullptr;
    Client->Finish();
  }
}

void TCustomDASQLMonitor::ApplyStreamedActive() {
  SetActive(FStreamedActive);
}

void TCustomDASQLMonitor::Loaded() {
  TComponent::Loaded();
  ApplyStreamedActive();
}

void TCustomDASQLMonitor::SetOptions(TMonitorOptions Value) {
  if (Value != FOptions && FActive) {
    StopOutputs(FOptions - Value);
    StartOutputs(Value - FOptions);
  }
  FOptions = Value;
}

void TCustomDASQLMonitor::StartWexlog() {
  if (!FWexlog)
    return;
  FWexlog->SetCaption(GetCaption());
  FWexlog->SetHost(FWexlogOptions->Host);
  FWexlog->SetPort(FWexlogOptions->Port);
  FWexlog->SetReconnectTimeout(static_cast<uint32_t>(FWexlogOptions->ReconnectTimeout));
  FWexlog->SetSendTimeout(static_cast<uint32_t>(FWexlogOptions->SendTimeout));
  FWexlog->SetIsDesigning(ComponentState().Contains(csDesigning));
  try {
    FWexlog->Startup();
  } catch (const EAbort&) {
  }
}

void RENOVO_COM_CALL TCustomDASQLMonitor::SetTraceFlagsFromServer(void* Owner, int32_t /*Ignored*/,
                                                                  uint16_t Flags) {
  static_cast<TCustomDASQLMonitor*>(Owner)->SetTraceFlags(TraceFlagsFromBits(Flags));
}

void TCustomDASQLMonitor::RegisterSQLMonitorClient() {
  if (FRegistered || ClassMonitor() != this)
    return;
  FSMClient = SQLMonitorServices().Create();
  if (!FSMClient)
    return;
  // No host application supplies a name here; a designer adds the caption.
  String Name;
  if (ComponentState().Contains(csDesigning))
    Name += u": " + GetCaption();
  try {
    FSMClient->RegisterClient(this, Name, this, &SetTraceFlagsFromServer);
  } catch (const Exception&) {
  }
  FRegistered = true;
}

void TCustomDASQLMonitor::UnregisterSQLMonitorClient() {
  // Releasing the object also uninitialises COM on this thread.
  FSMClient.reset();
  FRegistered = false;
}

void TCustomDASQLMonitor::SendToSQLMonitor(const String& Text) {
  if (!FSMClient)
    return;
  const String Line = Text + u'\0';
  FSMClient->SendLine(Line.c_str(), static_cast<int32_t>(2 * Line.size() - 1));
}

void TCustomDASQLMonitor::SendWexlogEvent(bool IsStart, int32_t EventType, uint32_t& MessageID,
                                          const String& ErrorText, bool Failed,
                                          const TMsgSQLParams& SQLParams, const String& SQL,
                                          TObject* Obj, const String& Description) {
  if (!FWexlog)
    return;
  TMonitorEvent Event;
  Event.EventID = MessageID;
  Event.EventType = EventType;
  if (IsStart && Obj) {
    Event.ObjectID = static_cast<int32_t>(GetObjectID(Obj));
    Event.ObjectName = GetObjectName(Obj);
    Event.ObjectType = GetObjectType(Obj);
    Event.ObjectTypeName = Obj->ClassName();
    if (EventType != EvObjectDestroyed)
      if (TObject* Parent = GetParentObject(Obj)) {
        Event.ParentID = static_cast<int32_t>(GetObjectID(Parent));
        Event.ParentName = GetObjectName(Parent);
        Event.ParentType = GetObjectType(Parent);
        Event.ParentTypeName = Parent->ClassName();
      }
  }
  Event.Description = Description;
  Event.SQL = SQL;
  Event.Params = SQLParams;
  Event.Failed = Failed;
  Event.ErrorText = ErrorText;
  if (EventType == EvExecute && !IsStart) {
    if (auto* Cmd = ObjectAs<TCustomDASQL>(Obj))
      Event.RowsAffected = Cmd->RowsAffected();
    else if (auto* DS = ObjectAs<TCustomDADataSet>(Obj))
      Event.RowsAffected = DS->RowsAffected();
  }
  if (GetCallStackProc)
    GetCallStackProc(Event.CallStack);
  try {
    if (IsStart) {
      FWexlog->SendEventStart(Event);
      MessageID = Event.EventID;
    } else {
      FWexlog->SendEventEnd(Event);
    }
  } catch (const EAbort&) {
  }
}

// ---------------------------------------------------------------------------
// Objects and parameters as the traces name them

uint32_t TCustomDASQLMonitor::GetObjectID(TObject* Obj) {
  const uint32_t Id = Identity(Obj);
  auto* Comp = ObjectAs<TComponent>(Obj);
  if (!Comp || Comp->Name().empty())
    return Id;
  const String Key = Hex8(Id) + Comp->Name();
  return HashLookup3(Key.data(), Key.size() * sizeof(char16_t), 0);
}

String TCustomDASQLMonitor::GetObjectName(TObject* Obj) {
  if (auto* Comp = ObjectAs<TComponent>(Obj); Comp && !Comp->Name().empty())
    return Comp->Name();
  return Obj->ClassName() + u" ($" + Hex8(GetObjectID(Obj)) + u")";
}

String TCustomDASQLMonitor::GetObjectDescription(TObject* Obj) {
  if (!FOptions.Contains(moHandled))
    return String();
  auto* Comp = ObjectAs<TComponent>(Obj);
  String Result = u" [" + (Comp ? Comp->Name() : String()) + u"$" + Hex8(GetObjectID(Obj));
  if (ObjectAs<TCustomDASQL>(Obj) || ObjectAs<TCustomDADataSet>(Obj))
    if (TCustomDAConnection* Conn = ConnectionOf(Obj))
      Result += u"; " + Conn->Name() + u"$" + Hex8(GetObjectID(Conn));
  return Result + u"] ";
}

int32_t TCustomDASQLMonitor::GetObjectType(TObject* Obj) {
  if (ObjectAs<TCustomDAConnection>(Obj))
    return static_cast<int32_t>(TMonitorObjectKind::Connection);
  if (ObjectAs<TDATransaction>(Obj))
    return static_cast<int32_t>(TMonitorObjectKind::Transaction);
  if (ObjectAs<TCustomDASQL>(Obj))
    return static_cast<int32_t>(TMonitorObjectKind::SQL);
  if (ObjectAs<TCustomDADataSet>(Obj))
    return static_cast<int32_t>(TMonitorObjectKind::DataSet);
  if (ObjectAs<TCRConnectionPool>(Obj) || ObjectAs<TCRConnectionPoolManager>(Obj))
    return static_cast<int32_t>(TMonitorObjectKind::Pool);
  return static_cast<int32_t>(TMonitorObjectKind::Other);
}

TObject* TCustomDASQLMonitor::GetParentObject(TObject* Obj) {
  if (auto* Tr = ObjectAs<TDATransaction>(Obj))
    return TDBAccessUtils::GetConnection(Tr, 0);
  if (ObjectAs<TCustomDASQL>(Obj) || ObjectAs<TCustomDADataSet>(Obj))
    return ConnectionOf(Obj);
  if (auto* Pool = ObjectAs<TCRConnectionPool>(Obj))
    return Pool->Manager();
  return nullptr;
}

bool TCustomDASQLMonitor::IsMultiTransaction(TObject* Obj) {
  auto* Tr = ObjectAs<TDATransaction>(Obj);
  if (!Tr)
    return false;
  TCustomDAConnection* Conn = TDBAccessUtils::GetConnection(Tr, 0);
  return Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn);
}

String TCustomDASQLMonitor::GetParamDataType(TDAParam* Param) {
  const TFieldType T = Param->DataType();
  String Result = static_cast<size_t>(T) < sizeof(DataTypeNames) / sizeof(DataTypeNames[0])
                      ? String(DataTypeNames[T])
                      : String();
  if (Param->ValueCount() <= 1 && IsTextType(T))
    Result += u"[" + IntToStr(static_cast<int64_t>(Param->AsString().size())) + u"]";
  return Result;
}

String TCustomDASQLMonitor::GetParamParamType(TDAParam* Param) {
  switch (Param->ParamType()) {
  case ptInput:
    return u"IN";
  case ptOutput:
    return u"OUT";
  case ptInputOutput:
    return u"IN/OUT";
  case ptResult:
    return u"RESULT";
  default:
    return String();
  }
}

String TCustomDASQLMonitor::GetParamValue(TDAParam* Param) {
  if (Param->ValueCount() > 1)
    return u"<ARRAY[" + IntToStr(Param->ValueCount()) + u"]>";
  if (Param->IsNull())
    return u"<NULL>";
  switch (Param->DataType()) {
  case ftDate:
    return DateToStr(Param->AsDateTime());
  case ftDateTime:
    return DateTimeToStr(Param->AsDateTime());
  case ftBytes:
  case ftVarBytes:
    return u"<BLOB:" + IntToStr(static_cast<int64_t>(Param->AsBytes().size())) + u">";
  case ftBlob:
  case ftMemo:
  case ftOraBlob:
  case ftOraClob:
  case ftWideMemo:
    return u"<BLOB:" + IntToStr(Param->AsBlobRef()->GetSize()) + u">";
  case ftCursor:
    return u"<CURSOR>";
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftFixedWideChar:
    return u"'" + Param->AsString() + u"'";
  default:
    return Param->AsString();
  }
}

String TCustomDASQLMonitor::GetParam(TDAParam* Param, TMsgSQLParam& SQLParam) {
  SQLParam.Name = Param->Name();
  SQLParam.DataType = GetParamDataType(Param);
  SQLParam.ParamType = GetParamParamType(Param);
  SQLParam.Value = GetParamValue(Param);
  String Kind = SQLParam.DataType;
  if (!SQLParam.ParamType.empty())
    Kind += (Kind.empty() ? u"" : u",") + SQLParam.ParamType;
  String Result = u":" + SQLParam.Name + u"(" + Kind + u")";
  if (!SQLParam.Value.empty())
    Result += u"=" + SQLParam.Value;
  return Result;
}

String TCustomDASQLMonitor::GetParams(TDAParams* Params, TMsgSQLParams& SQLParams) {
  SQLParams.clear();
  String Result;
  if (!Params)
    return Result;
  for (int I = 0; I < Params->Count(); ++I) {
    TMsgSQLParam SQLParam;
    Result += GetParam(Params->Items(I), SQLParam) + u" " + CRLF;
    SQLParams.push_back(std::move(SQLParam));
  }
  return Result;
}

String TCustomDASQLMonitor::GetParams(TDAParams* Params) {
  TMsgSQLParams Ignored;
  return GetParams(Params, Ignored);
}

String TCustomDASQLMonitor::GetCaption() const {
  return u"DataAccess";
}

// ---------------------------------------------------------------------------
// Traces

bool TCustomDASQLMonitor::Tracing(TDATraceFlag Flag) {
  ApplyStreamedActive();
  return FActive && FTraceFlags.Contains(Flag);
}

void TCustomDASQLMonitor::DoOnSQL(TObject* Sender, const String& Text, TDATraceFlag Flag) {
  if (FOnSQLEvent)
    FOnSQLEvent(Sender, Text, Flag);
}

void TCustomDASQLMonitor::InternalSQL(int Kind, TObject* Obj, const String& SQL, TDAParams* Params,
                                      const String& Caption, uint32_t& MessageID,
                                      bool BeforeEvent) {
  const TDATraceFlag Flag = Kind == skExecute ? tfQExecute : tfQPrepare;
  if (!Tracing(Flag))
    return;
  static const char16_t* const Names[] = {u"SQL Prepare", u"SQL Unprepare", u"SQL Execute"};
  if (FOptions.Contains(moDialog) && BeforeEvent && ShowDebugFormProc) {
    bool Debug = false;
    if (auto* Cmd = ObjectAs<TCustomDASQL>(Obj))
      Debug = Cmd->Debug();
    else if (auto* DS = ObjectAs<TCustomDADataSet>(Obj))
      Debug = DS->Debug();
    if ((!FOptions.Contains(moCustom) && !ComponentState().Contains(csDesigning)) || Debug) {
      static const char16_t* const Captions[] = {u"Prepare", u"Unprepare", u"Execute"};
      const String DialogCaption =
          Kind == skExecute && !Caption.empty() ? Caption : String(Captions[Kind]);
      ShowDebugFormProc(ClassMonitor() == this ? &UniSQLMonitor : &CustomDASQLMonitor, Obj, SQL,
                        Params, DialogCaption);
    }
  }
  TMsgSQLParams SQLParams;
  const String P = TrimRight(GetParams(Params, SQLParams));
  const bool ShowParams = !P.empty() && FTraceFlags.Contains(tfParams);
  const String D = GetObjectDescription(Obj);
  if (FOptions.Contains(moSQLMonitor) && (BeforeEvent || Kind == skUnprepare)) {
    String Name = Names[Kind];
    if (Kind == skExecute && !Caption.empty())
      Name += u" [" + Caption + u"]";
    SendToSQLMonitor(Name + D + u": " + SQL);
    if (ShowParams)
      SendToSQLMonitor(P);
  }
  if (FOptions.Contains(moWexlog))
    SendWexlogEvent(BeforeEvent, EvPrepare + Kind, MessageID, String(), false, SQLParams, SQL, Obj,
                    Names[Kind] + D + u": " + SQL + CRLF + P);
  if (FOnSQLEvent && BeforeEvent) {
    String Text = SQL;
    if (ShowParams)
      Text += CRLF + P;
    if (Kind == skPrepare)
      Text = u"Prepare: " + Text;
    else if (Kind == skUnprepare)
      Text = u"Unprepare: " + Text;
    DoOnSQL(Obj, Text, Flag);
  }
}

void TCustomDASQLMonitor::InternalSQLPrepare(TObject* Obj, const String& SQL, TDAParams* Params,
                                             uint32_t& MessageID, bool BeforeEvent) {
  InternalSQL(skPrepare, Obj, SQL, Params, String(), MessageID, BeforeEvent);
}

void TCustomDASQLMonitor::InternalSQLUnprepare(TObject* Obj, const String& SQL, TDAParams* Params,
                                               uint32_t& MessageID, bool BeforeEvent) {
  InternalSQL(skUnprepare, Obj, SQL, Params, String(), MessageID, BeforeEvent);
}

void TCustomDASQLMonitor::InternalSQLExecute(TObject* Obj, const String& SQL, TDAParams* Params,
                                             const String& Caption, uint32_t& MessageID,
                                             bool BeforeEvent) {
  InternalSQL(skExecute, Obj, SQL, Params, Caption, MessageID, BeforeEvent);
}

void TCustomDASQLMonitor::TraceStep(TObject* Obj, const String& Text, int32_t EventType,
                                    uint32_t& MessageID, bool BeforeEvent, bool EveryCall,
                                    const String& SQL) {
  const TDATraceFlag Flag =
      EventType == EvConnect || EventType == EvDisconnect ? tfConnect : tfTransact;
  if (FOptions.Contains(moSQLMonitor) && (BeforeEvent || EveryCall))
    SendToSQLMonitor(Text);
  if (FOptions.Contains(moWexlog))
    SendWexlogEvent(BeforeEvent, EventType, MessageID, String(), false, TMsgSQLParams(), SQL, Obj,
                    Text);
  if (BeforeEvent || EveryCall)
    DoOnSQL(Obj, Text, Flag);
}

void TCustomDASQLMonitor::WexlogPair(int32_t EventType, TObject* Obj, const String& Description,
                                     const String& SQL) {
  if (!FOptions.Contains(moWexlog))
    return;
  uint32_t MessageID = 0;
  SendWexlogEvent(true, EventType, MessageID, String(), false, TMsgSQLParams(), SQL, Obj,
                  Description);
  SendWexlogEvent(false, EventType, MessageID, String(), false, TMsgSQLParams(), SQL, Obj,
                  Description);
}

void TCustomDASQLMonitor::InternalDBConnect(TCustomDAConnection* Connection, uint32_t& MessageID,
                                            bool BeforeEvent) {
  if (!Tracing(tfConnect))
    return;
  const String& U = Connection->Username();
  const String& S = Connection->Server();
  TraceStep(Connection, u"Connect: " + U + u"@" + S + GetObjectDescription(Connection), EvConnect,
            MessageID, BeforeEvent, false, u"Username=" + U + CRLF + u"Server=" + S);
}

void TCustomDASQLMonitor::InternalDBDisconnect(TCustomDAConnection* Connection, uint32_t& MessageID,
                                               bool BeforeEvent) {
  if (!Tracing(tfConnect))
    return;
  TraceStep(Connection,
            u"Disconnect: " + Connection->Username() + u"@" + Connection->Server() +
                GetObjectDescription(Connection),
            EvDisconnect, MessageID, BeforeEvent, false);
}

String TCustomDASQLMonitor::TransactionText(TObject* Obj, bool WithConnection) {
  if (auto* Conn = ObjectAs<TCustomDAConnection>(Obj))
    return WithConnection ? Conn->Username() + u"@" + Conn->Server() : String();
  if (IsMultiTransaction(Obj))
    return u"Transaction ID = " +
           IntToStr(TDBAccessUtils::GetMultiTransactionID(static_cast<TDATransaction*>(Obj))) +
           u" ";
  return String();
}

void TCustomDASQLMonitor::InternalTRStart(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  String Text = u"Start: ";
  if (auto* Conn = ObjectAs<TCustomDAConnection>(Obj))
    Text += Conn->Username() + u"@" + Conn->Server();
  TraceStep(Obj, Text + GetObjectDescription(Obj), EvStart, MessageID, BeforeEvent, false);
  if (!BeforeEvent && IsMultiTransaction(Obj))
    WexlogPair(EvCommit, Obj, TransactionText(Obj, false));
}

void TCustomDASQLMonitor::InternalTRCommit(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"Commit: " + TransactionText(Obj, true) + GetObjectDescription(Obj), EvCommit,
            MessageID, BeforeEvent, false);
}

void TCustomDASQLMonitor::InternalTRRollback(TObject* Obj, uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"Rollback: " + TransactionText(Obj, true) + GetObjectDescription(Obj), EvRollback,
            MessageID, BeforeEvent, false);
}

void TCustomDASQLMonitor::InternalTRCommitRetaining(TObject* Obj, uint32_t& MessageID,
                                                    bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"CommitRetaining: " + TransactionText(Obj, false) + GetObjectDescription(Obj),
            EvCommit, MessageID, BeforeEvent, false);
}

void TCustomDASQLMonitor::InternalTRRollbackRetaining(TObject* Obj, uint32_t& MessageID,
                                                      bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"RollbackRetaining: " + TransactionText(Obj, false) + GetObjectDescription(Obj),
            EvRollback, MessageID, BeforeEvent, false);
}

void TCustomDASQLMonitor::InternalTRSavepoint(TObject* Obj, const String& Savepoint,
                                              uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"Savepoint " + Savepoint + u" " + GetObjectDescription(Obj), EvSavepoint,
            MessageID, BeforeEvent, true);
}

void TCustomDASQLMonitor::InternalTRRollbackToSavepoint(TObject* Obj, const String& Savepoint,
                                                        uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"Rollback to savepoint " + Savepoint + u" " + GetObjectDescription(Obj),
            EvSavepoint, MessageID, BeforeEvent, true);
}

void TCustomDASQLMonitor::InternalTRReleaseSavepoint(TObject* Obj, const String& Savepoint,
                                                     uint32_t& MessageID, bool BeforeEvent) {
  if (!Tracing(tfTransact))
    return;
  TraceStep(Obj, u"Release savepoint " + Savepoint + u" " + GetObjectDescription(Obj), EvSavepoint,
            MessageID, BeforeEvent, true);
}

void TCustomDASQLMonitor::InternalDBError(const EDAError& E) {
  if (!Tracing(tfError))
    return;
  const String Text = u"Error: " + E.Message();
  if (FOptions.Contains(moSQLMonitor))
    SendToSQLMonitor(Text);
  if (FOptions.Contains(moWexlog)) {
    uint32_t MessageID = 0;
    SendWexlogEvent(false, EvMessage, MessageID, E.Message(), true, TMsgSQLParams(), String(),
                    nullptr, Text);
  }
  DoOnSQL(const_cast<EDAError*>(&E), Text, tfError);
}

void TCustomDASQLMonitor::InternalCustomMessage(TObject* Obj, const String& Msg) {
  if (!Tracing(tfMisc))
    return;
  const String Text = Msg + GetObjectDescription(Obj);
  if (FOptions.Contains(moSQLMonitor))
    SendToSQLMonitor(Text);
  WexlogPair(EvMessage, Obj, Text);
  DoOnSQL(Obj, Text, tfMisc);
}

void TCustomDASQLMonitor::InternalObjectDestroyed(TObject* Obj) {
  if (!Tracing(tfObjDestroy))
    return;
  const String Text = u"Object destroyed: " + GetObjectName(Obj);
  if (FOptions.Contains(moSQLMonitor))
    SendToSQLMonitor(Text);
  WexlogPair(EvObjectDestroyed, Obj, Text);
  DoOnSQL(Obj, Text, tfObjDestroy);
}

void TCustomDASQLMonitor::InternalPoolMessage(TObject* Obj, const String& Msg, bool WithCount,
                                              bool WithParams) {
  if (!Tracing(tfPool))
    return;
  auto* Pool = ObjectAs<TCRConnectionPool>(Obj);
  String Text = Msg;
  if (WithCount && Pool)
    Text += Format(u". Pool has %d connection(s)", {Pool->CountConnections()});
  Text += GetObjectDescription(Obj);
  if (FOptions.Contains(moSQLMonitor))
    SendToSQLMonitor(Text);
  WexlogPair(EvPool, Obj, Text,
             WithParams && Pool ? Pool->ConnectionParameters()->AsString() : String());
  DoOnSQL(Obj, Text, tfPool);
}

// ---------------------------------------------------------------------------
// TUniSQLMonitor

TUniSQLMonitor::TUniSQLMonitor(TComponent* AOwner) : TCustomDASQLMonitor(AOwner) {
  Start();
}

TUniSQLMonitor::~TUniSQLMonitor() {
  TUniSQLMonitor* Self = this;
  ActiveUniMonitor.compare_exchange_strong(Self, nullptr);
}

TUniSQLMonitor* TUniSQLMonitor::GetMonitor() {
  return ActiveUniMonitor.load();
}

void TUniSQLMonitor::SetMonitor() {
  TUniSQLMonitor* None = nullptr;
  ActiveUniMonitor.compare_exchange_strong(None, this);
}

String TUniSQLMonitor::GetCaption() const {
  return u"Tallis";
}

} // namespace renovo
