// testing/TestSQLiteProvider.cpp - the SQLite test provider over SQLite's C
// interface.
#include "testing/TestSQLiteProvider.h"

#include "access/AccessInit.h"
#include "core/Blobs.h"
#include "core/CRTypes.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/VariantKinds.h"
#include "testing/TestSQLiteLoader.h"
#include "testing/TestSQLiteMetaData.h"
#include "testing/TestSQLiteUpdater.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(ESQLiteError, EDAError)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteConnection, TCRConnection)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteMapRules, TCRMapRules)
RENOVO_COMMAND_CLASS_IMPL_EX(
    TSQLiteCommand, TCRCommand, []() -> TObject* { return new TSQLiteCommand(); }, nullptr,
    TSQLParser::StaticClass(), nullptr, TSQLiteMapRules::StaticClass(), nullptr, nullptr)
RENOVO_DATA_CLASS_IMPL(
    TSQLiteRecordSet, TCRRecordSet, []() -> TObject* { return new TSQLiteRecordSet(); },
    (TDataClassOps{.IsSharedObjectDataType = &TSQLiteRecordSet::IsSharedObjectDataType}))
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteTransaction, TCRTransaction)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteSqlFormatter, TUniSqlFormatter)
RENOVO_COMPONENT_IMPL(TSQLiteUniProvider, TUniProvider)
RENOVO_COMPONENT_IMPL(TSQLiteAsOracleUniProvider, TSQLiteUniProvider)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteConnectionStringBuilder, TCRConnectionStringBuilder)
RENOVO_CLASS_IMPL(TSQLiteConnectionPool, TCRLocalConnectionPool)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteConnectionPoolManager, TCRConnectionPoolManager)

// ---------------------------------------------------------------------------
// TSQLiteConnection

// Database: the file when Server is empty.
constinit const TPropInfo TSQLiteConnection::PropInfos[] = {
    PropMember<&TSQLiteConnection::FDatabase>(prDatabase, paSet),
    // The rowid of the last row inserted on the connection.
    {prLastInsertId, pkInt64, paGet, nullptr, nullptr,
     [](TObject* Obj, Variant& Value) {
       sqlite3* Handle = static_cast<TSQLiteConnection*>(Obj)->Handle();
       Value = Variant(static_cast<long long>(Handle ? sqlite3_last_insert_rowid(Handle) : 0));
     },
     0},
};
constinit const TPropTable TSQLiteConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                           std::size(PropInfos)};

static std::function<void(TSQLiteConnection*)> OnCreateConnection;
static std::atomic<int> OpenHandleCount{0};
static std::atomic<int> InjectedFaultCount{0};

// Every handle a connection opens and closes goes through these two.
static void CloseHandle(sqlite3* Handle) {
  if (Handle)
    UnwatchSQLiteChanges(Handle);
  if (Handle && sqlite3_close_v2(Handle) == SQLITE_OK)
    --OpenHandleCount;
}

TSQLiteConnection::TSQLiteConnection() {
  if (OnCreateConnection)
    OnCreateConnection(this);
}

TSQLiteConnection::~TSQLiteConnection() {
  if (FHandle && FNativeConnection)
    CloseHandle(FHandle);
}

void TSQLiteConnection::SetOnCreate(std::function<void(TSQLiteConnection*)> Value) {
  OnCreateConnection = std::move(Value);
}

int TSQLiteConnection::OpenHandles() {
  return OpenHandleCount;
}

int TSQLiteConnection::InjectedFaults() {
  return InjectedFaultCount;
}

// Set on the thread of a background execution: its errors reach the error
// hook on the main thread, when its end is handled.
static thread_local bool InBackground = false;

int TSQLiteConnection::Check(int Code) {
  if (Code == SQLITE_OK || Code == SQLITE_ROW || Code == SQLITE_DONE)
    return Code;
  const ESQLiteError E(Code, FHandle ? Utf8ToString(sqlite3_errmsg(FHandle))
                                     : Utf8ToString(sqlite3_errstr(Code)));
  bool Fail = true;
  if (!InBackground)
    DoError(E, Fail);
  if (Fail)
    E.Raise();
  return Code;
}

void TSQLiteConnection::Connect(const String& ConnectString) {
  if (FConnected)
    return;
  InjectFault(pcConnect);
  const String& File = Server().empty() ? FDatabase : Server();
  sqlite3* Handle = nullptr;
  const int Code = sqlite3_open_v2(StringToUtf8(File).c_str(), &Handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (Code != SQLITE_OK) {
    const String Message =
        Handle ? Utf8ToString(sqlite3_errmsg(Handle)) : Utf8ToString(sqlite3_errstr(Code));
    sqlite3_close_v2(Handle);
    throw ESQLiteError(Code, Message);
  }
  ++OpenHandleCount;
  // A second connection to the file waits for the first one's commit
  // instead of failing at once.
  sqlite3_busy_timeout(Handle, 10000);
  // The alerters hear of its changes.
  WatchSQLiteChanges(Handle);
  FHandle = Handle;
  FNativeConnection = true;
  FConnected = true;
  TCRConnection::Connect(ConnectString);
}

void TSQLiteConnection::Disconnect() {
  if (!FConnected)
    return;
  FConnected = false;
  FLost = false;
  GetInternalTransaction()->Reset();
  sqlite3* Handle = std::exchange(FHandle, nullptr);
  // Statements still open keep the file until they are finalized.
  if (FNativeConnection)
    CloseHandle(Handle);
}

void TSQLiteConnection::Ping() {
  ExecuteSQL(u"SELECT 1");
}

void TSQLiteConnection::AssignConnect(TCRConnection* Source) {
  Disconnect();
  if (!Source)
    return;
  auto* From = static_cast<TSQLiteConnection*>(Source);
  FHandle = From->FHandle;
  FNativeConnection = false;
  FConnected = FHandle != nullptr;
}

bool TSQLiteConnection::CheckIsValid() {
  FIsValid = FHandle && sqlite3_exec(FHandle, "SELECT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
  return FIsValid;
}

String TSQLiteConnection::GetServerVersion() {
  return Utf8ToString(sqlite3_libversion());
}

String TSQLiteConnection::GetServerVersionFull() {
  return u"SQLite " + GetServerVersion();
}

String TSQLiteConnection::GetClientVersion() {
  return GetServerVersion();
}

TCRCommandClass TSQLiteConnection::GetCommandClass() {
  return TSQLiteCommand::StaticClass();
}

TClass TSQLiteConnection::GetRecordSetClass() {
  return TSQLiteRecordSet::StaticClass();
}

TClass TSQLiteConnection::GetLoaderClass() {
  return TSQLiteLoader::StaticClass();
}

TClass TSQLiteConnection::GetMetaDataClass() {
  return TSQLiteMetaData::StaticClass();
}

TClass TSQLiteConnection::GetTransactionClass() {
  return TSQLiteTransaction::StaticClass();
}

bool ESQLiteError::IsFatalError() const {
  return ErrorCode() == SQLITE_CANTOPEN || ErrorCode() == SQLITE_NOTADB;
}

void TSQLiteConnection::InjectFault(TProviderCall Kind) {
  if (!FLost && FLoseAt[Kind] > 0 && --FLoseAt[Kind] == 0) {
    FLost = true;
    // Statements still open keep the file until they are finalized.
    sqlite3* Handle = std::exchange(FHandle, nullptr);
    if (FNativeConnection)
      CloseHandle(Handle);
  }
  // The error goes through the failover hook as a real one does (which may
  // reconnect and raise EFailOver); the faulted call cannot go on, so it is
  // raised whatever the hook answered.
  auto Raise = [this](int Code, const char16_t* Message) {
    const ESQLiteError E(Code, Message);
    bool Fail = true;
    DoError(E, Fail);
    E.Raise();
  };
  // Closing what a lost connection held goes on locally.
  if (FLost && Kind != pcClose)
    Raise(SQLITE_CANTOPEN, u"connection lost");
  if (FFailAt[Kind] > 0 && --FFailAt[Kind] == 0) {
    ++InjectedFaultCount;
    Raise(SQLITE_IOERR, u"injected fault");
  }
}

// ---------------------------------------------------------------------------
// TSQLiteCommand, TSQLiteRecordSet

constinit const TPropInfo TSQLiteCommand::PropInfos[] = {
    PropMember<&TSQLiteCommand::FRowsAffected>(prRowsAffected, paGet),
    PropMember<&TSQLiteCommand::FIsStoredProcCall>(prIsStoredProcCall),
    PropMember<&TSQLiteCommand::FParamsDescribedOnPrepare>(prParamsDescribedOnPrepare),
    PropMember<&TSQLiteCommand::FHasOutParamValues>(prHasOutParamValues),
    PropMember<&TSQLiteCommand::FNonBlocking>(prNonBlocking),
};
constinit const TPropTable TSQLiteCommand::PropTable = {&TCRCommand::PropTable, PropInfos,
                                                        std::size(PropInfos)};

TSQLiteCommand::TSQLiteCommand() = default;

TSQLiteCommand::~TSQLiteCommand() {
  StopBackground();
  FinalizeStatements();
  ReleaseShared(FGivenCursor);
}

void TSQLiteCommand::BeforeDestruction() {
  StopBackground();
  TCRCommand::BeforeDestruction();
}

// The thread of one background execution: runs the statements, hands the
// outcome over and queues the handling of its end for the main thread.
class TSQLiteExecThread final : public TThread {
public:
  explicit TSQLiteExecThread(TSQLiteCommand* Command) : FCommand(Command) {}

protected:
  void Execute() override {
    InBackground = true;
    std::unique_ptr<Exception> Error;
    try {
      FCommand->ExecuteBody();
    } catch (...) {
      Error = AcquireExceptionObject();
    }
    {
      const std::lock_guard<std::mutex> Lock(FCommand->FLock);
      FCommand->FExecError = std::move(Error);
      FCommand->FBodyDone = true;
    }
    FCommand->FChanged.notify_all();
    TSQLiteCommand* Command = FCommand;
    Queue([Command] {
      if (std::exchange(Command->FEndPending, false))
        Command->FinishBackground();
    });
  }

private:
  TSQLiteCommand* FCommand;
};

void TSQLiteCommand::StopBackground() noexcept {
  if (!FExecThread)
    return;
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    FHold = false;
    FBreakHeld = FHeld;
  }
  FChanged.notify_all();
  if (FRunning)
    if (auto* Conn = static_cast<TSQLiteConnection*>(FConnection); Conn && Conn->Handle())
      sqlite3_interrupt(Conn->Handle());
  FEndPending = false; // its end is dropped with the thread
  FExecThread.reset();
  FExecuting = false;
}

void TSQLiteCommand::WaitExecuted() {
  if (!FExecThread)
    return;
  {
    std::unique_lock<std::mutex> Lock(FLock);
    FChanged.wait(Lock, [&] { return FBodyDone; });
  }
  const bool Pending = std::exchange(FEndPending, false);
  FExecThread.reset(); // joined; its queued end is dropped
  if (Pending)
    FinishBackground();
}

void TSQLiteCommand::FinishBackground() {
  std::unique_ptr<Exception> Error;
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    Error = std::move(FExecError);
    FBodyDone = false;
  }
  FExecuting = false;
  FCursorState = Error ? FStateBefore : FBodyState;
  if (FAfterExecute)
    FAfterExecute(!Error);
  if (!Error) {
    if (FReadParams)
      FReadParams();
    return;
  }
  bool Fail = true;
  if (const auto* E = dynamic_cast<const ESQLiteError*>(Error.get()))
    static_cast<TSQLiteConnection*>(FConnection)->DoError(*E, Fail);
  if (Fail)
    Error->Raise();
}

void TSQLiteCommand::BreakExec() {
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    if (FHeld)
      FBreakHeld = true;
  }
  FChanged.notify_all();
  if (FRunning)
    if (auto* Conn = static_cast<TSQLiteConnection*>(FConnection); Conn && Conn->Handle())
      sqlite3_interrupt(Conn->Handle());
}

void TSQLiteCommand::HoldExecution(bool Value) {
  {
    const std::lock_guard<std::mutex> Lock(FLock);
    FHold = Value;
  }
  FChanged.notify_all();
}

bool TSQLiteCommand::WaitExecutionHeld(uint32_t Timeout) {
  std::unique_lock<std::mutex> Lock(FLock);
  return FChanged.wait_for(Lock, std::chrono::milliseconds(Timeout), [&] { return FHeld; });
}

void TSQLiteCommand::WaitWhileHeld() {
  {
    std::unique_lock<std::mutex> Lock(FLock);
    if (!FHold)
      return;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(Lock, [&] { return !FHold || FBreakHeld; });
    FHeld = false;
    if (!std::exchange(FBreakHeld, false))
      return;
  }
  // Broken: as SQLite reports an interrupted statement.
  const ESQLiteError E(SQLITE_INTERRUPT, Utf8ToString(sqlite3_errstr(SQLITE_INTERRUPT)));
  bool Fail = true;
  if (!InBackground)
    static_cast<TSQLiteConnection*>(FConnection)->DoError(E, Fail);
  if (Fail)
    E.Raise();
}

void TSQLiteCommand::FinalizeStatements() {
  FCursor = nullptr;
  FCursorRow = false;
  for (sqlite3_stmt* Stmt : FStatements)
    sqlite3_finalize(Stmt);
  FStatements.clear();
  FStatementsHandle = nullptr;
  FText.clear();
  FTail = 0;
  FPrepared = false;
}

// Where the select of "OPEN ? FOR <select>" starts in Text (any case, any
// blanks between the words); 0 for any other text.
static size_t OpenCursorSelect(const std::string& Text) {
  size_t At = 0;
  const auto Blanks = [&] {
    const size_t From = At;
    while (At < Text.size() && std::isspace(static_cast<unsigned char>(Text[At])))
      ++At;
    return At > From;
  };
  const auto Word = [&](const char* W) {
    const size_t Length = std::strlen(W);
    if (Text.size() - At < Length)
      return false;
    for (size_t I = 0; I < Length; ++I)
      if (std::toupper(static_cast<unsigned char>(Text[At + I])) != W[I])
        return false;
    At += Length;
    return true;
  };
  Blanks();
  if (!Word("OPEN") || !Blanks() || !Word("?") || !Blanks() || !Word("FOR") || !Blanks())
    return 0;
  return At;
}

bool TSQLiteCommand::PrepareNext() {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  if (FStatements.empty() && FTail == 0) {
    FText = StringToUtf8(FSQL);
    FStatementsHandle = Conn->Handle();
    // A cursor statement's own text is its select.
    FTail = OpenCursorSelect(FText);
  }
  while (FTail < FText.size()) {
    sqlite3_stmt* Stmt = nullptr;
    const char* Next = nullptr;
    const char* Tail = FText.c_str() + FTail;
    const int Code = sqlite3_prepare_v2(Conn->Handle(), Tail, -1, &Stmt, &Next);
    if (Code != SQLITE_OK) {
      Conn->Check(Code);
      return false; // the error hook kept the error: the text ends here
    }
    FTail += static_cast<size_t>(Next - Tail);
    if (Stmt) { // none for blanks or a comment
      FStatements.push_back(Stmt);
      return true;
    }
  }
  return false;
}

void TSQLiteCommand::Prepare() {
  if (FPrepared)
    return;
  static_cast<TSQLiteConnection*>(FConnection)->InjectFault(pcPrepare);
  RENOVO_ASSERT(FConnection && static_cast<TSQLiteConnection*>(FConnection)->Handle());
  FinalizeStatements();
  if (FGivenCursor) { // the cursor's statement is prepared already
    FPrepared = true;
    TCRCommand::Prepare();
    FCommandType = ctCursor;
    return;
  }
  auto Discard = ScopeExit([&] { FinalizeStatements(); });
  while (PrepareNext()) {
  }
  Discard.Release();
  FPrepared = true;
  TCRCommand::Prepare();
  if (FParamsDescribedOnPrepare) {
    // The statements' own description: as many parameters as markers, the
    // descriptors without one dropped.
    int Markers = 0;
    for (sqlite3_stmt* Stmt : FStatements)
      Markers += sqlite3_bind_parameter_count(Stmt);
    while (Params()->Count() > Markers)
      Params()->Delete(Params()->Count() - 1);
  }
  // A cursor statement returns its rows through the cursor, not itself.
  FCommandType = ctStatement;
  if (OpenCursorSelect(FText) == 0)
    for (sqlite3_stmt* Stmt : FStatements)
      if (sqlite3_column_count(Stmt) > 0)
        FCommandType = ctCursor;
}

void TSQLiteCommand::Unprepare() {
  FinalizeStatements();
  TCRCommand::Unprepare();
}

static bool IsInputDirection(TParamDirection Direction) {
  return Direction == pdUnknown || Direction == pdInput || Direction == pdInputOutput;
}

TParamDesc* TSQLiteCommand::MarkerParam(int Marker) const {
  const TCRCommand* Source = FBatchOwner ? FBatchOwner : this;
  if (FIsStoredProcCall) { // the input descriptors in order
    TParamDescs* Params = Source->Params();
    for (int I = 0; I < Params->Count(); ++I)
      if (IsInputDirection(Params->GetItems(I)->GetParamType()) && Marker-- == 0)
        return Params->GetItems(I);
    return nullptr;
  }
  if (TDAParamsInfo* Infos = Source->ParamsInfo(); Infos->Count() > 0)
    return Marker < Infos->Count() ? Infos->GetItem(Marker)->ParamRef : nullptr;
  TParamDescs* Params = Source->Params();
  return Marker < Params->Count() ? Params->GetItems(Marker) : nullptr;
}

static bool IsBytesType(uint16_t DataType) {
  return (DataType >= dtBytes && DataType <= dtExtVarBytes) || DataType == dtBlob;
}

void TSQLiteCommand::Bind(sqlite3_stmt* Stmt, int Index, TParamDesc* Param, int Row) {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  const int Item = Param && Param->GetArraySize() > 1 ? Row : 0;
  if (!Param || !Param->GetIsBound() || Param->GetItemNull(Item)) {
    Conn->Check(sqlite3_bind_null(Stmt, Index));
    return;
  }
  const Variant& Value = *Param->GetItemPtr(Item);
  const auto BindBytes = [&](const void* Data, size_t Size) {
    Conn->Check(sqlite3_bind_blob64(Stmt, Index, Data, Size, SQLITE_TRANSIENT));
  };
  const auto BindText = [&](const String& Text) {
    const std::string Utf8 = StringToUtf8(Text);
    Conn->Check(
        sqlite3_bind_text64(Stmt, Index, Utf8.data(), Utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  };
  if (Value.VType() == varByRef) { // an object: a blob's contents
    auto* Blob = dynamic_cast<TBlob*>(TSharedObject::FromVariant(Value));
    if (!Blob)
      throw ESQLiteError(SQLITE_MISMATCH, u"parameter " + Param->GetName() + u" holds no blob");
    if (Param->GetDataType() == dtBlob) {
      const TBytes Bytes = Blob->AsBytes();
      BindBytes(Bytes.data(), Bytes.size());
    } else {
      BindText(Blob->AsString());
    }
    return;
  }
  if (VarIsByteArray(Value)) {
    Variant& Array = *Param->GetItemPtr(Item);
    const size_t Size =
        static_cast<size_t>(VarArrayHighBound(Array, 1) - VarArrayLowBound(Array, 1) + 1);
    BindBytes(VarArrayLock(Array), Size);
    VarArrayUnlock(Array);
    return;
  }
  Conn->Check(BindSQLiteScalar(Stmt, Index, Value, IsBytesType(Param->GetDataType())));
}

int BindSQLiteScalar(sqlite3_stmt* Stmt, int Index, const Variant& Value, bool AsBytes) {
  if (VarTypeIsInteger(Value.VType()) || Value.VType() == varBoolean)
    return sqlite3_bind_int64(Stmt, Index, Value.AsInt64());
  switch (Value.VType()) {
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
    return sqlite3_bind_double(Stmt, Index, Value.AsDouble());
  default:
    if (AsBytes) {
      const AnsiString Bytes = Value.AsAnsiString();
      return sqlite3_bind_blob64(Stmt, Index, Bytes.data(), Bytes.size(), SQLITE_TRANSIENT);
    }
    const std::string Utf8 = StringToUtf8(Value.AsString());
    return sqlite3_bind_text64(Stmt, Index, Utf8.data(), Utf8.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  }
}

void TSQLiteCommand::Execute() {
  if (FExecuting)
    return;
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  Conn->InjectFault(pcExecute);
  RENOVO_ASSERT(Conn && Conn->Handle());
  if (FNonBlocking) {
    FExecThread.reset(); // an earlier one, ended and handled
    FStateBefore = FCursorState;
    FCursorState = csExecuting;
    FExecuting = true;
    FEndPending = true;
    auto Undo = ScopeExit([&] {
      FExecThread.reset();
      FEndPending = false;
      FExecuting = false;
      FCursorState = FStateBefore;
    });
    FExecThread.reset(new TSQLiteExecThread(this));
    FExecThread->Start();
    Undo.Release();
    return;
  }
  bool Succeeded = false;
  auto After = ScopeFinally([&] {
    if (FAfterExecute)
      FAfterExecute(Succeeded);
  });
  FExecuting = true;
  auto Done = ScopeExit([&] { FExecuting = false; });
  ExecuteBody();
  FCursorState = FBodyState;
  Succeeded = true;
  if (FReadParams)
    FReadParams();
}

void TSQLiteCommand::ExecuteBody() {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  WaitWhileHeld();
  FRunning = true;
  auto NotRunning = ScopeExit([&] { FRunning = false; });
  if (FGivenCursor) {
    ExecuteGivenCursor();
    FBodyState = csExecuted;
    return;
  }
  // Statements of a session that has gone are made again.
  if (FPrepared && FStatementsHandle != Conn->Handle())
    Unprepare();
  const bool Prepared = FPrepared;
  if (!Prepared)
    FinalizeStatements();
  CloseCursor();
  auto Release = ScopeExit([&] {
    // A statement left unreset would keep its transaction open (the one a
    // record set fetches from is reset when it closes).
    for (sqlite3_stmt* Stmt : FStatements)
      if (Stmt != FCursor)
        sqlite3_reset(Stmt);
    if (!Prepared)
      FinalizeStatements();
  });

  sqlite3* Handle = Conn->Handle();
  const int ChangesBefore = sqlite3_total_changes(Handle);
  auto CountChanges = ScopeExit([&] {
    FRowsAffected = FForcedRowsAffected >= 0 ? FForcedRowsAffected
                                             : sqlite3_total_changes(Handle) - ChangesBefore;
  });
  FLastRowCount = 0;
  FParamsProcessed = 0;
  if (const std::string Text = StringToUtf8(FSQL); const size_t Select = OpenCursorSelect(Text)) {
    ExecuteOpenCursor(Text.c_str() + Select);
    FParamsProcessed = 1;
    FBodyState = Prepared ? csExecuted : csInactive;
    return;
  }
  for (int Row = FBatchOffset; Row < FBatchOffset + FBatchIters; ++Row) {
    int Marker = 0;
    // Unprepared, each statement is prepared when its turn comes, after the
    // statements before it ran (they may create what it names).
    for (size_t I = 0; I < FStatements.size() || (!Prepared && PrepareNext()); ++I) {
      sqlite3_stmt* Stmt = FStatements[I];
      sqlite3_reset(Stmt);
      sqlite3_clear_bindings(Stmt);
      const int Count = sqlite3_bind_parameter_count(Stmt);
      for (int Index = 1; Index <= Count; ++Index)
        Bind(Stmt, Index, MarkerParam(Marker++), Row);
      int Rows = 0;
      if (FOpenCursor && Prepared && sqlite3_column_count(Stmt) > 0 &&
          I + 1 == FStatements.size()) {
        FCursorRow = Conn->Check(sqlite3_step(Stmt)) == SQLITE_ROW;
        FCursor = FCursorRow ? Stmt : nullptr;
        continue;
      }
      while (Conn->Check(sqlite3_step(Stmt)) == SQLITE_ROW) {
        if (Rows == 0 && FIsStoredProcCall && I + 1 == FStatements.size())
          ReadOutputs(Stmt);
        ++Rows;
      }
      if (sqlite3_column_count(Stmt) > 0)
        FLastRowCount = Rows;
    }
    ++FParamsProcessed;
  }
  FBodyState = Prepared ? csExecuted : csInactive;
}

void TSQLiteCommand::InternalExecuteBatch(int Iters, int Offset) {
  auto* Batch = static_cast<TSQLiteCommand*>(GetBatchCommand());
  auto Rows = ScopeExit([&] { FRowsAffected = Batch ? Batch->FRowsAffected : 0; });
  TCRCommand::InternalExecuteBatch(Iters, Offset);
}

namespace {
struct TSQLiteProc {
  String Name;
  std::vector<TSQLiteProcParam> Params;
  String SQL;
};
} // namespace

// The suite's procedures; the suites define them on the main thread.
static std::vector<TSQLiteProc>& SQLiteProcs() {
  static std::vector<TSQLiteProc> Procs;
  return Procs;
}

void DefineSQLiteProcedure(const String& Name, std::vector<TSQLiteProcParam> Params,
                           const String& SQL) {
  for (TSQLiteProc& Proc : SQLiteProcs())
    if (AnsiSameText(Proc.Name, Name)) {
      Proc = {Name, std::move(Params), SQL};
      return;
    }
  SQLiteProcs().push_back({Name, std::move(Params), SQL});
}

String TSQLiteCommand::CreateProcCall(const String& Name, bool NeedDescribe, bool /*IsQuery*/) {
  const TSQLiteProc* Found = nullptr;
  for (const TSQLiteProc& Proc : SQLiteProcs())
    if (AnsiSameText(Proc.Name, Name))
      Found = &Proc;
  if (!Found)
    throw ESQLiteError(SQLITE_ERROR, u"no such procedure: " + Name);
  if (NeedDescribe) {
    FParams->Clear();
    for (const TSQLiteProcParam& P : Found->Params) {
      TParamDesc* Param = AddParam();
      Param->SetName(P.Name);
      Param->SetDataType(P.DataType);
      Param->SetParamType(P.Direction);
    }
  }
  FParamsInfo->Clear();
  const bool Disabled = DisableParamScan();
  SetProp(prDisableParamScan, Variant(true));
  auto Restore = ScopeExit([&] { SetProp(prDisableParamScan, Variant(Disabled)); });
  SetSQL(Found->SQL);
  FIsStoredProcCall = true;
  return Found->SQL;
}

void TSQLiteCommand::ReadOutputs(sqlite3_stmt* Stmt) {
  for (int Column = 0; Column < sqlite3_column_count(Stmt); ++Column) {
    const String Name = Utf8ToString(sqlite3_column_name(Stmt, Column));
    TParamDesc* Param = nullptr;
    for (int I = 0; I < FParams->Count() && !Param; ++I) {
      TParamDesc* P = FParams->GetItems(I);
      if (P->GetParamType() != pdInput && P->GetParamType() != pdUnknown &&
          AnsiSameText(P->GetName(), Name))
        Param = P;
    }
    if (!Param)
      continue;
    FHasOutParamValues = true;
    if (Param->GetDataType() == dtCursor) {
      ReadCursorOutput(Param, reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Column)));
      continue;
    }
    switch (sqlite3_column_type(Stmt, Column)) {
    case SQLITE_INTEGER:
      Param->SetValue(Variant(static_cast<long long>(sqlite3_column_int64(Stmt, Column))));
      break;
    case SQLITE_FLOAT:
      Param->SetValue(Variant(sqlite3_column_double(Stmt, Column)));
      break;
    case SQLITE_TEXT:
      Param->SetValue(
          Variant(Utf8ToString(reinterpret_cast<const char*>(sqlite3_column_text(Stmt, Column)))));
      break;
    case SQLITE_BLOB: {
      const auto* Data = static_cast<const uint8_t*>(sqlite3_column_blob(Stmt, Column));
      Param->SetValue(BytesToVarArray(TBytes(Data, Data + sqlite3_column_bytes(Stmt, Column))));
      break;
    }
    default:
      Param->SetValue(Null());
      break;
    }
  }
}

void TSQLiteCommand::CursorStep() {
  if (!FCursor)
    return;
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  auto Fail = ScopeExit([&] { CloseCursor(); });
  FCursorRow = Conn->Check(sqlite3_step(FCursor)) == SQLITE_ROW;
  Fail.Release();
  if (!FCursorRow)
    CloseCursor();
}

void TSQLiteCommand::CloseCursor() {
  // A given cursor is read once: closing ends it.
  if (FCursor && FGivenCursor && FCursor == FGivenCursor->Statement())
    FGivenCursor->Finish();
  else if (FCursor)
    sqlite3_reset(FCursor);
  FCursor = nullptr;
  FCursorRow = false;
}

// SQLite's own date and time texts ("yyyy-mm-dd", "hh:nn:ss[.fff]" and
// both joined by a blank or "T") read in every locale: a time stamp as such,
// a date or time as a date-time value; any other text as it is, for the
// process's conversions.
static Variant SQLiteTextValue(uint16_t DataType, const char* Text) {
  const String AsText = Utf8ToString(Text);
  if (DataType != dtDate && DataType != dtTime && DataType != dtDateTime &&
      DataType != dtSQLTimeStamp)
    return Variant(AsText);
  TSQLTimeStamp TS;
  int Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Used = 0;
  char Fraction[16] = {};
  const char* P = Text;
  if (std::sscanf(P, "%4d-%2d-%2d%n", &Y, &Mo, &D, &Used) == 3) {
    P += Used;
    if (*P == ' ' || *P == 'T')
      ++P;
  } else {
    Y = 1899, Mo = 12, D = 30; // a time alone: day 0
  }
  if (*P && std::sscanf(P, "%2d:%2d:%2d%n", &H, &Mi, &S, &Used) == 3) {
    P += Used;
    if (*P == '.' && std::sscanf(P + 1, "%15[0-9]%n", Fraction, &Used) == 1)
      P += 1 + Used;
  }
  if (*P)
    return Variant(AsText);
  std::string Millis = std::string(Fraction).substr(0, 3);
  Millis.resize(3, '0');
  TS.Year = static_cast<uint16_t>(Y);
  TS.Month = static_cast<uint16_t>(Mo);
  TS.Day = static_cast<uint16_t>(D);
  TS.Hour = static_cast<uint16_t>(H);
  TS.Minute = static_cast<uint16_t>(Mi);
  TS.Second = static_cast<uint16_t>(S);
  TS.Fractions = static_cast<uint32_t>(std::atoi(Millis.c_str()));
  if (DataType == dtSQLTimeStamp)
    return VarSQLTimeStampCreate(TS);
  return Variant::FromDate(SQLTimeStampToDateTime(TS));
}

TSQLiteColumnType SQLiteColumnType(const char* DeclaredType) {
  const std::string Type = DeclaredType ? DeclaredType : "";
  std::string Upper;
  for (char C : Type)
    Upper += static_cast<char>(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
  const size_t Paren = Upper.find('(');
  const std::string Name = Upper.substr(0, Upper.find_first_of(" ("));
  const int Length = Paren == std::string::npos ? 0 : std::atoi(Upper.c_str() + Paren + 1);
  struct TEntry {
    const char* Name;
    uint16_t DataType;
    bool Fixed;
  };
  // CURRENCY, DECIMAL and SQLTIMESTAMP are stored by SQLite as numbers or
  // texts and read through their text.
  static constexpr TEntry Table[] = {
      {"INTEGER", dtInt64, false},      {"INT", dtInt64, false},
      {"BIGINT", dtInt64, false},       {"REAL", dtFloat, false},
      {"FLOAT", dtFloat, false},        {"DOUBLE", dtFloat, false},
      {"TEXT", dtWideMemo, false},      {"CLOB", dtWideMemo, false},
      {"VARCHAR", dtWStr, false},       {"CHAR", dtWStr, true},
      {"BLOB", dtBlob, false},          {"MEMO", dtMemo, false},
      {"DATE", dtDate, false},          {"DATETIME", dtDateTime, false},
      {"TIMESTAMP", dtDateTime, false}, {"BOOLEAN", dtBool, false},
      {"CURRENCY", dtCurrency, false},  {"DECIMAL", dtFMTBCD, false},
      {"NUMERIC", dtFMTBCD, false},     {"SQLTIMESTAMP", dtSQLTimeStamp, false},
      {"CURSOR", dtCursor, false},
  };
  // A number declared with a precision (and scale) keeps them.
  const size_t Comma = Upper.find(',', Paren == std::string::npos ? Upper.size() : Paren);
  const int Scale = Comma == std::string::npos ? 0 : std::atoi(Upper.c_str() + Comma + 1);
  for (const TEntry& Entry : Table)
    if (Name == Entry.Name) {
      if (Entry.DataType == dtWStr && Length <= 0)
        return {dtWideMemo, 0, false, 0};
      switch (Entry.DataType) {
      case dtWStr:
        return {Entry.DataType, Length, Entry.Fixed, 0};
      case dtInt64:
      case dtFloat:
      case dtFMTBCD:
        return {Entry.DataType, Length, Entry.Fixed, Scale};
      default:
        return {Entry.DataType, 0, Entry.Fixed, 0};
      }
    }
  return {dtWideMemo, 0, false, 0};
}

TSQLiteRecordSet::TSQLiteRecordSet() = default;

void TSQLiteRecordSet::CreateCommand() {
  TObjectPtr<TSQLiteCommand> Command = MakeObject<TSQLiteCommand>();
  Command->SetOpenCursor(true);
  SetCommand(Command.release());
}

TSQLiteRecordSet::~TSQLiteRecordSet() {
  CloseOnDestroy();
}

void TSQLiteRecordSet::InternalOpen(bool DisableInitFields) {
  TSQLiteCommand* Command = SQLiteCommand();
  FOwnPrepare = !Command->GetPrepared();
  if (FOwnPrepare)
    Command->Prepare();
  auto Undo = ScopeExit([&] {
    if (FOwnPrepare)
      Command->Unprepare();
    FOwnPrepare = false;
  });
  TCRRecordSet::InternalOpen(DisableInitFields);
  Undo.Release();
}

void TSQLiteRecordSet::InternalClose() {
  TSQLiteCommand* Command = SQLiteCommand();
  Command->CloseCursor();
  if (Command->GetCursorState() > csPrepared)
    Command->SetCursorState(Command->GetPrepared() ? csPrepared : csInactive);
  if (FOwnPrepare)
    Command->Unprepare();
  FOwnPrepare = false;
  TCRRecordSet::InternalClose();
  // A fault at close comes once everything is closed, as a server's error
  // on closing a cursor would.
  if (auto* Conn = static_cast<TSQLiteConnection*>(Command->GetConnection()))
    Conn->InjectFault(pcClose);
}

void TSQLiteRecordSet::ExecCommand(int Iters, int Offset) {
  TCRRecordSet::ExecCommand(Iters, Offset);
  SQLiteCommand()->WaitExecuted();
}

void TSQLiteRecordSet::BreakFetch() {
  TSQLiteCommand* Command = SQLiteCommand();
  TCRRecordSet::BreakFetch();
  if (auto* Conn = static_cast<TSQLiteConnection*>(Command->GetConnection());
      Conn && Conn->Handle())
    sqlite3_interrupt(Conn->Handle());
}

bool TSQLiteRecordSet::ExtFieldsInfoFromServer() {
  return false;
}

void TSQLiteRecordSet::RequestFieldsInfo(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) {
  if (FOnRequestFieldsInfo)
    FOnRequestFieldsInfo(Tables, Columns);
}

void TSQLiteRecordSet::CreateFieldDescs() {
  TSQLiteCommand* Command = SQLiteCommand();
  Command->Prepare(); // describing needs the statements (kept prepared)
  sqlite3_stmt* Stmt = Command->LastStatement();
  const int Count = Stmt ? sqlite3_column_count(Stmt) : 0;
  for (int C = 0; C < Count; ++C) {
    const TSQLiteColumnType Type = SQLiteColumnType(sqlite3_column_decltype(Stmt, C));
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    const String Name = Utf8ToString(sqlite3_column_name(Stmt, C));
    Desc->SetName(Name);
    Desc->SetActualName(Name);
    Desc->SetDataType(Type.DataType);
    Desc->SetLength(static_cast<uint16_t>(Type.Length));
    Desc->SetScale(static_cast<uint16_t>(Type.Scale));
    Desc->SetFixed(Type.Fixed);
    Desc->SetSize(DataClass()->GetBufferSize(Type.DataType, Type.Length));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Desc->SetActualFieldNo(Fields()->Count() + 1);
    static_cast<TCRFieldDesc*>(Desc.get())->SetDBType(Type.DataType);
    static_cast<TCRFieldDesc*>(Desc.get())->SetDBLength(Type.Length);
    static_cast<TCRFieldDesc*>(Desc.get())->SetDBScale(Type.Scale);
    Fields()->Add(std::move(Desc));
  }
}

void TSQLiteRecordSet::FetchBlock(PBlockHeader Block, bool /*FetchBack*/, int& RowsObtained) {
  TSQLiteCommand* Command = SQLiteCommand();
  RowsObtained = 0;
  TBlockManager* Man = BlockMan();
  const int FieldCount = Fields()->Count();
  // Records filled so far hold values: an error frees them with the block.
  while (RowsObtained < Block->ItemCount) {
    sqlite3_stmt* Stmt = Command->CursorRow();
    if (!Stmt) {
      // The step that finds no row ends the cursor.
      if (RowsObtained == 0)
        Command->SetCursorState(csFetched);
      break;
    }
    auto* Rec =
        static_cast<uint8_t*>(TBlockManager::GetRecordPtr(Man->BlockItem(Block, RowsObtained)));
    InitRecord(Rec);
    // Blob values are put below: a short one stays in the record set's heap
    // until its blob is asked for.
    CreateComplexFields(Rec, /*WithBlob=*/false);
    ++RowsObtained;
    if (RowsObtained == 1)
      static_cast<TSQLiteConnection*>(Command->GetConnection())->InjectFault(pcFetch);
    for (int F = 0; F < FieldCount; ++F) {
      TFieldDesc* Field = Fields()->Items(F);
      // The field's column of the result: a smart fetch's key rows hold
      // only some of the fields (-1 for the others).
      const int C = Field->ActualFieldNo() - 1;
      if (C < 0 || Field->FieldDescKind() != fdkData)
        continue;
      // Texts and blobs come as a pointer that is nullptr for NULL: only
      // then is the column's type asked (each call into SQLite takes the
      // connection's mutex).
      const auto IsNull = [&] { return sqlite3_column_type(Stmt, C) == SQLITE_NULL; };
      uint8_t* Buf = Rec + Field->Offset();
      switch (Field->DataType()) {
      case dtInt64: {
        if (IsNull())
          continue;
        const int64_t V = sqlite3_column_int64(Stmt, C);
        std::memcpy(Buf, &V, sizeof(V));
        break;
      }
      case dtFloat: {
        if (IsNull())
          continue;
        const double V = sqlite3_column_double(Stmt, C);
        std::memcpy(Buf, &V, sizeof(V));
        break;
      }
      case dtBool: {
        if (IsNull())
          continue;
        const int16_t V = sqlite3_column_int(Stmt, C) != 0 ? 1 : 0;
        std::memcpy(Buf, &V, sizeof(V));
        break;
      }
      // A fetched value is the one an edit goes back to (PutBlobValue
      // leaves no rollback copy). An empty blob comes as nullptr too.
      case dtBlob:
      case dtMemo: {
        const void* Data = sqlite3_column_blob(Stmt, C);
        if (!Data && IsNull()) {
          PutBlobValue(Field, Rec, nullptr, 0);
          continue;
        }
        PutBlobValue(Field, Rec, Data, static_cast<uint32_t>(sqlite3_column_bytes(Stmt, C)));
        break;
      }
      case dtWideMemo: { // SQLite converts to UTF-16 itself
        const void* Text = sqlite3_column_text16(Stmt, C);
        if (!Text && IsNull()) {
          PutBlobValue(Field, Rec, nullptr, 0);
          continue;
        }
        PutBlobValue(Field, Rec, Text, static_cast<uint32_t>(sqlite3_column_bytes16(Stmt, C)));
        break;
      }
      case dtCursor: {
        const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, C));
        if (!Text && IsNull())
          continue;
        if (!PutCursorValue(Field, Buf, Text ? Text : ""))
          continue;
        break;
      }
      case dtWStr: { // decoded in place
        const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, C));
        if (!Text && IsNull())
          continue;
        // SQLite keeps text longer than a column's declared length, which a
        // server refuses when it is written: such a value is refused here,
        // never cut.
        const std::string_view Utf8(Text, static_cast<size_t>(sqlite3_column_bytes(Stmt, C)));
        const auto Length = static_cast<size_t>(Field->Length());
        const size_t Units = Utf8ToUtf16(Utf8, reinterpret_cast<Char*>(Buf), Length);
        // Two free units would have taken any character left.
        if (Units + 1 >= Length && Utf8ToUtf16Length(Utf8) > Units)
          throw ESQLiteError(SQLITE_TOOBIG, u"a value of column " + Field->Name() +
                                                u" is longer than its declared length " +
                                                IntToStr(Field->Length()));
        std::memset(Buf + Units * sizeof(Char), 0, sizeof(Char));
        break;
      }
      default: { // dates: stored by SQLite as text or numbers
        if (IsNull())
          continue;
        const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, C));
        PutFieldAsVariant(Field, Rec, SQLiteTextValue(Field->DataType(), Text), true);
        break;
      }
      }
      SetNull(Field, Rec, false);
    }
    Command->CursorStep();
  }
}

// ---------------------------------------------------------------------------
// TSQLiteTransaction

TSQLiteTransaction::TSQLiteTransaction() = default;
TSQLiteTransaction::~TSQLiteTransaction() = default;

void TSQLiteTransaction::RunOnConnections(const String& Statement, const String* Name) {
  for (int I = 0; I < FConnections->Count(); ++I) {
    TCRConnection* Conn = FConnections->GetItems(I);
    try {
      Conn->ExecuteSQL(Name ? Statement + u' ' + Conn->SQLInfo()->QuoteIfNeed(*Name) : Statement);
    } catch (const EDAError& E) {
      bool Fail = true;
      if (FOnError)
        FOnError(E, Fail);
      if (Fail)
        throw;
    }
  }
}

void TSQLiteTransaction::StartTransaction() {
  CheckInactive();
  RunOnConnections(u"BEGIN");
  FActive = true;
}

void TSQLiteTransaction::Commit() {
  CheckActive();
  for (int I = 0; I < FConnections->Count(); ++I)
    static_cast<TSQLiteConnection*>(FConnections->GetItems(I))->InjectFault(pcCommit);
  RunOnConnections(u"COMMIT");
  FActive = false;
}

void TSQLiteTransaction::Rollback() {
  CheckActive();
  auto Inactive = ScopeExit([&] { FActive = false; });
  RunOnConnections(u"ROLLBACK");
}

void TSQLiteTransaction::Savepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"SAVEPOINT", &Name);
}

void TSQLiteTransaction::ReleaseSavepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"RELEASE SAVEPOINT", &Name);
}

void TSQLiteTransaction::RollbackToSavepoint(const String& Name) {
  CheckActive();
  RunOnConnections(u"ROLLBACK TO SAVEPOINT", &Name);
}

// ---------------------------------------------------------------------------
// TSQLiteUniProvider

TSQLiteUniProvider::~TSQLiteUniProvider() = default;

String TSQLiteUniProvider::GetProviderName() {
  return u"SQLite";
}

TClass TSQLiteUniProvider::GetConnectionStringClass() {
  return TSQLiteConnectionStringBuilder::StaticClass();
}

TSQLiteConnectionStringBuilder::~TSQLiteConnectionStringBuilder() = default;

TSQLiteConnectionPool::~TSQLiteConnectionPool() = default;

TClass TSQLiteConnectionPool::GetConnectionClass() {
  return TSQLiteConnection::StaticClass();
}

TSQLiteConnectionPoolManager::~TSQLiteConnectionPoolManager() = default;

std::unique_ptr<TCRConnectionPool>
TSQLiteConnectionPoolManager::CreateConnectionPool(const TCRConnectionParameters* Parameters) {
  return std::make_unique<TSQLiteConnectionPool>(this, Parameters);
}

TClass TSQLiteUniProvider::GetConnectionParametersClass() const {
  return TCRConnectionParameters::StaticClass();
}

TClass TSQLiteUniProvider::GetConnectionPoolingManagerClass() const {
  return TSQLiteConnectionPoolManager::StaticClass();
}

void TSQLiteConnectionStringBuilder::InitParams() {
  TCRConnectionStringBuilder::InitParams();
  AddParam(ppNormal, u"Database", {u"Data Source", u"Database File"}, prDatabase, cskString,
           Variant(String()));
}

// The lists take the instance's name, so that a descendant registered
// under another row prefixes them with its own.
void TSQLiteUniProvider::CreateConnectionOptions() {
  if (!FConnectionOptions)
    FConnectionOptions = std::make_unique<TOptionsList>(ProviderName());
}

void TSQLiteUniProvider::CreateSQLOptions() {
  if (!FSQLOptions)
    FSQLOptions = std::make_unique<TOptionsList>(ProviderName());
}

void TSQLiteUniProvider::CreateDataSetOptions() {
  if (FDataSetOptions)
    return;
  FDataSetOptions = std::make_unique<TOptionsList>(ProviderName());
  FDataSetOptions->Add(std::make_unique<TBooleanOption>(
      u"FetchAll", prFetchAll, TClassArray{TSQLiteRecordSet::StaticClass()}, Variant(false)));
}

TSQLiteAsOracleUniProvider::~TSQLiteAsOracleUniProvider() = default;

String TSQLiteAsOracleUniProvider::GetProviderName() {
  return u"Oracle";
}

// An assign hook that records the delivery of the option Name.
static TOnAssignValue RecordDelivery(const char16_t* Name) {
  return [Name](TObject*, const Variant& Value) {
    TSQLiteAsOracleUniProvider::DeliveredOptions.push_back(String(Name) + u"=" + Value.AsString());
  };
}

void TSQLiteAsOracleUniProvider::CreateConnectionOptions() {
  if (FConnectionOptions)
    return;
  FConnectionOptions = std::make_unique<TOptionsList>(ProviderName());
  const TClassArray Conn = {TSQLiteConnection::StaticClass()};
  const auto Record = RecordDelivery;
  TOptionsList& L = *FConnectionOptions;
  L.Add(std::make_unique<TIntegerOption>(u"CharLength", prFirstProviderCode, Conn, Variant(0),
                                         Record(u"CharLength")));
  L.Add(std::make_unique<TStringOption>(u"Charset", prFirstProviderCode + 1, Conn, Variant(u""),
                                        Record(u"Charset")));
  L.Add(std::make_unique<TStringOption>(u"DateFormat", prFirstProviderCode + 2, Conn, Variant(u""),
                                        Record(u"DateFormat")));
  L.Add(std::make_unique<TStringOption>(u"DateLanguage", prFirstProviderCode + 3, Conn,
                                        Variant(u""), Record(u"DateLanguage")));
  L.Add(std::make_unique<TBooleanOption>(u"Direct", prFirstProviderCode + 4, Conn, Variant(false),
                                         Record(u"Direct")));
  L.Add(std::make_unique<TIntegerOption>(u"ConnectionTimeout", prConnectionTimeout, Conn,
                                         Variant(0), Record(u"ConnectionTimeout")));
}

void TSQLiteAsOracleUniProvider::CreateDataSetOptions() {
  if (FDataSetOptions)
    return;
  TSQLiteUniProvider::CreateDataSetOptions();
  FDataSetOptions->Add(std::make_unique<TIntegerOption>(
      u"CommandTimeout", prCommandTimeout, TClassArray{TSQLiteRecordSet::StaticClass()}, Variant(0),
      RecordDelivery(u"CommandTimeout")));
}

TClass TSQLiteUniProvider::GetConnectionClass() const {
  return TSQLiteConnection::StaticClass();
}

TClass TSQLiteUniProvider::GetParserClass() const {
  return TSQLParser::StaticClass();
}

TClass TSQLiteUniProvider::GetSqlFormatterClass() const {
  return TSQLiteSqlFormatter::StaticClass();
}

TDataSetServiceClass TSQLiteUniProvider::GetDataSetServiceClass() const {
  return TSQLiteDataSetService::ServiceClass();
}

// ---------------------------------------------------------------------------
// TSQLiteSqlFormatter

static TStrValueStringList* SQLiteFunctionMap = nullptr;
static TStrValueStringList* SQLiteMacroList = nullptr;

TSQLiteSqlFormatter::TSQLiteSqlFormatter() {
  FFunctions = SQLiteFunctionMap;
  FPredefinedMacros = SQLiteMacroList;
}

TSQLiteSqlFormatter::~TSQLiteSqlFormatter() = default;

static void BuildSQLiteFormatterTables() {
  SQLiteFunctionMap = new TStrValueStringList();
  static const struct {
    const char16_t* Name;
    const char16_t* Template;
  } Functions[] = {
      {u"UPPER", u"UPPER(%s)"},
      {u"CHAR_LENGTH", u"LENGTH(%s)"},
      {u"LOCATE", u"INSTR(%1:s, %0:s)"},
      {u"SUBSTRING", u"SUBSTR(%s, %s, %s)"},
      {u"CONCAT", u"%s || %s"},
      {u"YEAR", u"CAST(STRFTIME('%%Y', %s) AS INTEGER)"},
      {u"CURRENT_DATE", u"DATE('now')"},
      {TUniSqlFormatter::DateLiteralName, u"DATE(%s)"},
      {TUniSqlFormatter::TimeLiteralName, u"TIME(%s)"},
      {TUniSqlFormatter::DateTimeLiteralName, u"DATETIME(%s)"},
  };
  for (const auto& F : Functions)
    SQLiteFunctionMap->Add(F.Name, F.Template);
  SQLiteMacroList = new TStrValueStringList();
  SQLiteMacroList->Add(u"SQLITE", u"");
}

static void InitializeTestSQLite() {
  UniProviders->RegisterProvider(UniProviderClassOf<TSQLiteUniProvider>());
  BuildSQLiteFormatterTables();
}

static void FinalizeTestSQLite() {
  SQLiteProcs().clear();
  UniProviders->UnRegisterProvider(UniProviderClassOf<TSQLiteUniProvider>());
  delete SQLiteMacroList;
  SQLiteMacroList = nullptr;
  delete SQLiteFunctionMap;
  SQLiteFunctionMap = nullptr;
}

const TLibraryDesc TestSQLiteLibrary = {
    "testing_sqlite", {&AccessLibrary}, InitializeTestSQLite, FinalizeTestSQLite};

// ---------------------------------------------------------------------------
// TSQLiteMapRules

TSQLiteMapRules::TSQLiteMapRules() = default;
TSQLiteMapRules::~TSQLiteMapRules() = default;

TConverterManager* TSQLiteMapRules::GetConverterManager() const {
  if (!FConverterManager)
    FConverterManager = std::make_unique<TConverterManager>();
  return FConverterManager.get();
}

} // namespace renovo
