// testing/TestSQLiteLoader.cpp - the SQLite loader, the alerter and the
// hub between SQLite's change hooks and the started alerters.
#include "testing/TestSQLiteLoader.h"

#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <set>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TSQLiteLoader, TCRLoader)
RENOVO_CLASS_IMPL_CREATABLE(TSQLiteAlerter, TCRAlerter)

// ---------------------------------------------------------------------------
// The hub

namespace {

// The tables each connection changed in its running transaction, and the
// started alerters. Hooks run on the writing connection's thread.
struct THub {
  std::mutex Lock;
  std::map<sqlite3*, std::set<String>> Changed;
  std::vector<TSQLiteAlerter*> Alerters;
};

THub& Hub() {
  static THub* Instance = new THub; // lives to the end: hooks may run late
  return *Instance;
}

String FileOf(sqlite3* Handle) {
  const char* Name = sqlite3_db_filename(Handle, "main");
  return Name ? Utf8ToString(Name) : String();
}

// One event per table, to every alerter on the file that waits for it.
void Deliver(const String& File, const std::set<String>& Tables, const String& Message) {
  THub& H = Hub();
  std::lock_guard<std::mutex> Guard(H.Lock);
  for (const String& Table : Tables)
    for (TSQLiteAlerter* Alerter : H.Alerters)
      if (Alerter->FileName() == File && Alerter->Waits(Table))
        Alerter->Post(Table, Message);
}

void OnUpdate(void* Handle, int, const char*, const char* Table, sqlite3_int64) {
  THub& H = Hub();
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Changed[static_cast<sqlite3*>(Handle)].insert(Utf8ToString(Table));
}

int OnCommit(void* Handle) {
  auto* Db = static_cast<sqlite3*>(Handle);
  std::set<String> Tables;
  {
    THub& H = Hub();
    std::lock_guard<std::mutex> Guard(H.Lock);
    auto It = H.Changed.find(Db);
    if (It == H.Changed.end())
      return 0;
    Tables = std::move(It->second);
    H.Changed.erase(It);
  }
  Deliver(FileOf(Db), Tables, String());
  return 0; // the commit goes on
}

void OnRollback(void* Handle) {
  THub& H = Hub();
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Changed.erase(static_cast<sqlite3*>(Handle));
}

} // namespace

void WatchSQLiteChanges(sqlite3* Handle) {
  sqlite3_update_hook(Handle, &OnUpdate, Handle);
  sqlite3_commit_hook(Handle, &OnCommit, Handle);
  sqlite3_rollback_hook(Handle, &OnRollback, Handle);
}

void UnwatchSQLiteChanges(sqlite3* Handle) {
  sqlite3_update_hook(Handle, nullptr, nullptr);
  sqlite3_commit_hook(Handle, nullptr, nullptr);
  sqlite3_rollback_hook(Handle, nullptr, nullptr);
  THub& H = Hub();
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Changed.erase(Handle);
}

// ---------------------------------------------------------------------------
// TSQLiteLoader

TSQLiteLoader::TSQLiteLoader() = default;

TSQLiteLoader::~TSQLiteLoader() {
  Release();
}

void TSQLiteLoader::Release() noexcept {
  if (FStmt)
    sqlite3_finalize(FStmt);
  FStmt = nullptr;
}

void TSQLiteLoader::BeforeDestruction() {
  Release();
  if (std::exchange(FOwnTransaction, false))
    sqlite3_exec(Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  TCRLoader::BeforeDestruction();
}

sqlite3* TSQLiteLoader::Handle() const {
  return static_cast<TSQLiteConnection*>(FConnection)->Handle();
}

void TSQLiteLoader::InternalPrepare() {
  Release();
  FValues.clear();
  FPendingRow = 0;
  if (Columns()->Count() == 0)
    CreateColumns();
  TSQLInfo* Info = FConnection->SQLInfo();
  String Names;
  String Markers;
  for (int I = 0; I < Columns()->Count(); ++I) {
    const String& Name = Columns()->GetItem(I)->Name();
    Names += (I ? u", " : u"") + (QuoteNames() ? Info->Quote(Name) : Info->QuoteIfNeed(Name));
    Markers += I ? u", ?" : u"?";
  }
  const std::string SQL = StringToUtf8(u"INSERT INTO " + SQLTableName() + u" (" + Names +
                                       u") VALUES (" + Markers + u")");
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  Conn->Check(sqlite3_prepare_v2(Handle(), SQL.c_str(), -1, &FStmt, nullptr));
  if (sqlite3_get_autocommit(Handle())) {
    Conn->Check(sqlite3_exec(Handle(), "BEGIN", nullptr, nullptr, nullptr));
    FOwnTransaction = true;
  }
}

void TSQLiteLoader::DoPutColumnData(int Col, int Row, const Variant& Value) {
  if (FPendingRow != 0 && Row != FPendingRow)
    InsertRow();
  if (FPendingRow != Row) {
    FValues.assign(size_t(Columns()->Count()), Variant());
    FPendingRow = Row;
  }
  FValues[size_t(Col)] = Value;
}

void TSQLiteLoader::DiscardRow() {
  const int Before = FLastRow;
  TCRLoader::DiscardRow();
  if (FLastRow != Before) {
    FValues.clear();
    FPendingRow = 0;
  }
}

void TSQLiteLoader::InsertRow() {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  auto Reset = ScopeExit([this] {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  });
  for (size_t I = 0; I < FValues.size(); ++I) {
    const Variant& V = FValues[I];
    const int Index = static_cast<int>(I) + 1;
    if (V.IsNull() || V.IsEmpty())
      Conn->Check(sqlite3_bind_null(FStmt, Index));
    else
      Conn->Check(BindSQLiteScalar(FStmt, Index, V, /*AsBytes=*/false));
  }
  const int Code = sqlite3_step(FStmt);
  if (Code != SQLITE_DONE)
    Conn->Check(Code);
  ++FLoadedRows;
  FPendingRow = 0;
}

void TSQLiteLoader::DoLoad() {
  if (FPendingRow != 0)
    InsertRow();
}

void TSQLiteLoader::Finish() {
  DoLoad();
  Release();
  if (std::exchange(FOwnTransaction, false))
    static_cast<TSQLiteConnection*>(FConnection)
        ->Check(sqlite3_exec(Handle(), "COMMIT", nullptr, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// TSQLiteAlerter

TSQLiteAlerter::TSQLiteAlerter() = default;

TSQLiteAlerter::~TSQLiteAlerter() {
  // Freed without its teardown while listening: the thread must not
  // outlive the object.
  EndThread();
}

void TSQLiteAlerter::EndThread() noexcept {
  if (!FThread.joinable())
    return;
  {
    THub& H = Hub();
    std::lock_guard<std::mutex> Guard(H.Lock);
    std::erase(H.Alerters, this);
  }
  FLock.Enter();
  FStopping = true;
  FLock.Leave();
  FSignal.SetEvent();
  FThread.join();
}

void TSQLiteAlerter::BeforeDestruction() {
  Stop();
  TCRAlerter::BeforeDestruction();
}

bool TSQLiteAlerter::Waits(const String& EventName) const {
  for (int I = 0; I < FEventNames->Count(); ++I)
    if (CompareText(FEventNames->Strings(I), EventName) == 0)
      return true;
  return false;
}

void TSQLiteAlerter::Post(const String& EventName, const String& Message) {
  FLock.Enter();
  FQueue.emplace_back(EventName, Message);
  FLock.Leave();
  FSignal.SetEvent();
}

void TSQLiteAlerter::SendEvent(const String& EventName, const String& Message) {
  RENOVO_ASSERT(FConnection != nullptr);
  Deliver(FileOf(static_cast<TSQLiteConnection*>(FConnection)->Handle()), {EventName}, Message);
}

void TSQLiteAlerter::Start() {
  if (FActive)
    return;
  RENOVO_ASSERT(FConnection != nullptr);
  FFileName = FileOf(static_cast<TSQLiteConnection*>(FConnection)->Handle());
  FStopping = false;
  FQueue.clear();
  FThread = std::thread([this] { Run(); });
  FActive = true;
  THub& H = Hub();
  std::lock_guard<std::mutex> Guard(H.Lock);
  H.Alerters.push_back(this);
}

void TSQLiteAlerter::Stop() {
  if (!FActive)
    return;
  EndThread();
  FActive = false;
}

void TSQLiteAlerter::Run() {
  for (;;) {
    FSignal.WaitFor();
    for (;;) {
      FLock.Enter();
      if (FStopping) {
        FLock.Leave();
        return;
      }
      if (FQueue.empty()) {
        FLock.Leave();
        break;
      }
      std::pair<String, String> Event = std::move(FQueue.front());
      FQueue.pop_front();
      FLock.Leave();
      try {
        if (FOnEvent)
          FOnEvent(Event.first, Event.second);
      } catch (const Exception& E) {
        if (FOnError)
          FOnError(E);
      }
    }
  }
}

} // namespace renovo
