// access/CRConnectionPool.cpp - connection pools and their managers.
//
// Times come from the platform clock, so a test moves through the pool's
// 30-second wait and a connection's lifetime with a manual clock; a
// validation pass is ValidatePools, which the thread runs every 30 seconds.
#include "access/CRConnectionPool.h"

#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "access/DASQLMonitor.h"
#include "access/DBAccessUtils.h"
#include "platform/Clock.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRConnectionParameters, TPersistent)
RENOVO_CLASS_IMPL(TCRConnectionPool, TObject)
RENOVO_CLASS_IMPL(TCRLocalConnectionPool, TCRConnectionPool)
RENOVO_CLASS_IMPL(TCRConnectionPoolManager, TObject)

namespace {

// How long a caller waits for a connection to come back.
constexpr uint32_t PoolWaitLimitMs = 30000;
// The validation thread's period.
constexpr uint32_t ValidatePeriodMs = 30000;
// How often a waiter looks at the clock while the busy event stays reset.
constexpr uint32_t ClockPollMs = 20;

// What a pool tells the SQL monitor.
constexpr const char16_t* PoolCreatedMsg = u"Connection pool created";
constexpr const char16_t* PoolDestroyedMsg = u"Connection pool destroyed";
constexpr const char16_t* ConnectionCreatedMsg = u"Connection created in pool";
constexpr const char16_t* ConnectionTakenMsg = u"Connection taken from pool";
constexpr const char16_t* ConnectionReturnedMsg = u"Connection returned to pool";
constexpr const char16_t* ConnectionDestroyedMsg = u"Connection destroyed in pool";

std::mutex ManagersLock;
// Owned; freed at finalization.
std::map<TClass, TCRConnectionPoolManager*>* Managers = nullptr;

} // namespace

class TValidateThread : public TThread {
public:
  explicit TValidateThread(TCRConnectionPoolManager* Manager) : FManager(Manager) {}
  ~TValidateThread() override = default;

  void Stop() {
    FTerminatedFlag = true;
    Terminate();
    FEvent.SetEvent();
    WaitFor();
  }

protected:
  void Execute() override {
    uint32_t Elapsed = 0;
    while (!Terminated()) {
      if (Elapsed < ValidatePeriodMs && FEvent.WaitFor(ValidatePeriodMs - Elapsed) == wrSignaled)
        break;
      const uint32_t Start = GetTickCount32();
      FManager->ValidatePools(&FTerminatedFlag);
      Elapsed = TickElapsed(Start, GetTickCount32());
    }
  }

private:
  TCRConnectionPoolManager* FManager;
  TEvent FEvent{true, false};
  std::atomic<bool> FTerminatedFlag{false};
  friend class TCRConnectionPoolManager;
};

// ---------------------------------------------------------------------------
// TCRConnectionParameters

TCRConnectionParameters::TCRConnectionParameters()
    : FHttpOptions(std::make_unique<THttpOptions>()) {}

TCRConnectionParameters::~TCRConnectionParameters() = default;

void TCRConnectionParameters::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TCRConnectionParameters*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->MinPoolSize = MinPoolSize;
  D->MaxPoolSize = MaxPoolSize;
  D->Username = Username;
  D->Server = Server;
  D->Password = Password;
  D->ConnectionLifeTime = ConnectionLifeTime;
  D->Validate = Validate;
  D->IOHandler = IOHandler;
  D->OnError = OnError;
  D->FHttpOptions->Assign(FHttpOptions.get());
}

String TCRConnectionParameters::ConnectionInfoText() const {
  return Format(u"Username=%s\rServer=%s\r", {Username, Server});
}

String TCRConnectionParameters::PoolInfoText() const {
  return Format(u"MinPoolSize=%d\rMaxPoolSize=%d\rConnectionLifeTime=%d\r",
                {MinPoolSize, MaxPoolSize, ConnectionLifeTime}) +
         u"Validate=" + (Validate ? u"True" : u"False") + u"\r";
}

bool TCRConnectionParameters::Equals(const TCRConnectionParameters* Other) const {
  return Other && MinPoolSize == Other->MinPoolSize && MaxPoolSize == Other->MaxPoolSize &&
         ConnectionLifeTime == Other->ConnectionLifeTime &&
         AnsiSameText(Username, Other->Username) && AnsiSameText(Server, Other->Server) &&
         Password == Other->Password && Validate == Other->Validate &&
         IOHandler == Other->IOHandler && FHttpOptions->Equals(Other->FHttpOptions.get());
}

bool TCRConnectionParameters::SetProp([[maybe_unused]] int Code, const Variant& /*Value*/) {
  RENOVO_ASSERT_MSG(false, StringToUtf8(u"Unknown connection parameter " + IntToStr(Code)).c_str());
  return false;
}

// ---------------------------------------------------------------------------
// TCRConnectionPool

TCRConnectionPool::TCRConnectionPool(TCRConnectionPoolManager* Manager,
                                     const TCRConnectionParameters* Parameters)
    : FManager(Manager) {
  FConnectionParameters.reset(
      static_cast<TCRConnectionParameters*>(Parameters->ClassType()->Create()));
  FConnectionParameters->Assign(Parameters);
  FConnectionParameters->OnError = nullptr;
  MonitorMessage(PoolCreatedMsg, false, true);
}

TCRConnectionPool::~TCRConnectionPool() = default;

void TCRConnectionPool::MonitorMessage(const char16_t* Msg, bool WithCount, bool WithParams) {
  // A monitor's failure never disturbs the pool.
  try {
    MonitorPoolMessage(FManager->FSQLMonitorClass, this, Msg, WithCount, WithParams);
  } catch (...) {
  }
}

bool TCRConnectionPool::CanFree() {
  return CountConnections() == 0 && FPending.load() == 0;
}

int TCRConnectionPool::CountConnections() {
  // Pools without a ring of their own count with interlocked operations
  // while a validation pass asks.
  return std::atomic_ref<int>(FTakenConnectionsCount).load();
}

bool TCRConnectionPool::PutConnection(TCRConnection* Connection) {
  return ReturnConnection(FManager->UnwrapConnection(Connection));
}

// ---------------------------------------------------------------------------
// TCRLocalConnectionPool

TCRLocalConnectionPool::TCRLocalConnectionPool(TCRConnectionPoolManager* Manager,
                                               const TCRConnectionParameters* Parameters)
    : TCRConnectionPool(Manager, Parameters) {
  const size_t Size = static_cast<size_t>(std::max(FConnectionParameters->MaxPoolSize, 1));
  FPooledConnections.assign(Size, nullptr);
  FVersions.assign(Size, 0);
}

TCRLocalConnectionPool::~TCRLocalConnectionPool() = default;

void TCRLocalConnectionPool::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { Clear(); });
  MonitorMessage(PoolDestroyedMsg, false, false);
  Errors.Run([&] { TCRConnectionPool::BeforeDestruction(); });
  Errors.Raise();
}

TClass TCRLocalConnectionPool::GetConnectionClass() {
  RENOVO_ASSERT_MSG(false, "Abstract method");
  return nullptr;
}

void TCRLocalConnectionPool::ApplyConnectionParameters(TCRConnection* Connection) {
  Connection->SetServer(FConnectionParameters->Server);
  Connection->SetUsername(FConnectionParameters->Username);
  Connection->SetPassword(FConnectionParameters->Password);
  Connection->SetIOHandler(FConnectionParameters->IOHandler);
}

void TCRLocalConnectionPool::OpenNewConnection(TCRConnection* Connection) {
  Connection->Connect(String());
}

int TCRLocalConnectionPool::IdleCount() {
  std::lock_guard<std::mutex> Guard(FLockPooled);
  return FPooledConnectionsCount;
}

TCRConnection* TCRLocalConnectionPool::TakeIdle(int& Version) {
  std::lock_guard<std::mutex> Guard(FLockPooled);
  if (FPooledConnectionsCount == 0)
    return nullptr;
  TCRConnection* Connection = FPooledConnections[static_cast<size_t>(FHead)];
  Version = FVersions[static_cast<size_t>(FHead)];
  FPooledConnections[static_cast<size_t>(FHead)] = nullptr;
  FHead = (FHead + 1) % static_cast<int>(FPooledConnections.size());
  --FPooledConnectionsCount;
  return Connection;
}

void TCRLocalConnectionPool::StoreConnection(TCRConnection* Connection, int Version) {
  {
    std::lock_guard<std::mutex> Guard(FLockPooled);
    FPooledConnections[static_cast<size_t>(FTail)] = Connection;
    FVersions[static_cast<size_t>(FTail)] = Version;
    FTail = (FTail + 1) % static_cast<int>(FPooledConnections.size());
    ++FPooledConnectionsCount;
  }
  Release();
}

bool TCRLocalConnectionPool::TryReserve() {
  std::lock_guard<std::mutex> Guard(FLockTaken);
  if (FTakenConnectionsCount >= FConnectionParameters->MaxPoolSize)
    return false;
  if (++FTakenConnectionsCount >= FConnectionParameters->MaxPoolSize)
    hBusy.ResetEvent();
  return true;
}

void TCRLocalConnectionPool::Release() {
  std::lock_guard<std::mutex> Guard(FLockTaken);
  --FTakenConnectionsCount;
  hBusy.SetEvent();
}

bool TCRLocalConnectionPool::IsLive(TCRConnection* Connection) const {
  const int LifeTime = FConnectionParameters->ConnectionLifeTime;
  return LifeTime == 0 || TickElapsed(Connection->ConnectionTime(), GetTickCount32()) <=
                              static_cast<uint32_t>(LifeTime);
}

bool TCRLocalConnectionPool::CheckValid(TCRConnection* Connection) {
  try {
    return Connection->CheckIsValid();
  } catch (const Exception&) {
    return false;
  }
}

void TCRLocalConnectionPool::DestroyConnection(TCRConnection* Connection, bool Counted) {
  try {
    Connection->Disconnect();
  } catch (...) {
  }
  try {
    Connection->SetPool(nullptr);
    Connection->Free();
  } catch (...) {
  }
  if (Counted)
    Release();
  MonitorMessage(ConnectionDestroyedMsg, true, false);
}

TCRConnection* TCRLocalConnectionPool::GetConnection() {
  return TakeConnection(nullptr);
}

TCRConnection* TCRLocalConnectionPool::GetConnectionFor(const TCRConnectionParameters* Parameters) {
  return TakeConnection(Parameters->OnError);
}

TCRConnection* TCRLocalConnectionPool::TakeConnection(const TErrorProc& OnError) {
  // A caller that passed the busy event but lost the race for the last place
  // waits again, until its own deadline.
  const uint64_t Deadline = Clock().TickCount64() + PoolWaitLimitMs;
  ++FWaiting;
  {
    auto Done = ScopeExit([this] { --FWaiting; });
    while (!TryReserve()) {
      if (hBusy.WaitFor(ClockPollMs) == wrSignaled)
        continue;
      if (Clock().TickCount64() >= Deadline)
        throw EDatabaseError(LoadResString(SMaxConnectionsReached));
    }
  }
  // The reservation is released unless a connection is handed out.
  bool Handed = false;
  auto Unreserve = ScopeExit([&] {
    if (!Handed)
      Release();
  });
  TCRConnection* Connection = nullptr;
  int Version = 0;
  while (!Connection) {
    Connection = TakeIdle(Version);
    if (!Connection)
      break;
    if (Connection->PoolVersion() < FClearVersion.load()) {
      DestroyConnection(Connection, false);
      Connection = nullptr;
    } else if (FConnectionParameters->Validate ||
               Connection->PoolVersion() < FInvalidateVersion.load()) {
      if (CheckValid(Connection)) {
        Connection->SetPoolVersion(FInvalidateVersion.load());
      } else {
        DestroyConnection(Connection, false);
        Connection = nullptr;
      }
    }
  }
  if (!Connection) {
    TObjectPtr<TCRConnection> Made(static_cast<TCRConnection*>(GetConnectionClass()->Create()));
    ApplyConnectionParameters(Made.get());
    Made->SetOnError(OnError);
    MonitorMessage(ConnectionCreatedMsg, false, false);
    OpenNewConnection(Made.get());
    Connection = Made.release();
  }
  Connection->SetPool(this);
  Connection->SetPoolVersion(FInvalidateVersion.load());
  Handed = true;
  return Connection;
}

bool TCRLocalConnectionPool::ReturnConnection(TCRConnection* Connection) {
  RENOVO_ASSERT(Connection->Pool() == this);
  // Once the connection is back a validation pass may free the pool: held
  // until the monitor is told.
  ++FPending;
  auto Held = ScopeExit([this] { --FPending; });
  Connection->SetPool(nullptr);
  Connection->SetOnError(nullptr);
  const bool Keep =
      IsLive(Connection) && Connection->IsValid() &&
      Connection->PoolVersion() >= FClearVersion.load() &&
      (Connection->PoolVersion() >= FInvalidateVersion.load() || CheckValid(Connection));
  if (!Keep) {
    DestroyConnection(Connection, true);
    return false;
  }
  int Version;
  {
    std::lock_guard<std::mutex> Guard(FLockVersion);
    Version = ++FVersion;
  }
  StoreConnection(Connection, Version);
  MonitorMessage(ConnectionReturnedMsg, true, false);
  return true;
}

void TCRLocalConnectionPool::Validate() {
  int Last, Oldest, Current;
  {
    std::lock_guard<std::mutex> Guard(FLockVersion);
    Current = FVersion;
  }
  Last = FStatistics[0];
  Oldest = FStatistics[7];
  std::copy_backward(FStatistics, FStatistics + 7, FStatistics + 8);
  FStatistics[0] = Current;
  const int Quota = (FDoomedConnectionsCount + 6) / 8;
  int Tail;
  {
    std::lock_guard<std::mutex> Guard(FLockPooled);
    FDoomedConnectionsCount = FPooledConnectionsCount - FConnectionParameters->MinPoolSize - Quota;
    Tail = FTail;
  }
  int Destroyed = 0;
  // Visit each idle connection present at the start once.
  for (int Visits = IdleCount(); Visits > 0; --Visits) {
    {
      std::lock_guard<std::mutex> Guard(FLockPooled);
      if (FPooledConnectionsCount == 0 || FHead == Tail)
        break;
    }
    if (!TryReserve())
      break;
    int Version = 0;
    TCRConnection* Connection = TakeIdle(Version);
    if (!Connection) {
      Release();
      break;
    }
    const bool Stays =
        Version > Oldest && IsLive(Connection) &&
        Connection->PoolVersion() >= FClearVersion.load() &&
        ((Version > Last && Connection->PoolVersion() >= FInvalidateVersion.load()) ||
         CheckValid(Connection));
    if (Stays) {
      StoreConnection(Connection, Version);
    } else {
      DestroyConnection(Connection, true);
      ++Destroyed;
    }
  }
  while (Destroyed < Quota) {
    int Version = 0;
    TCRConnection* Connection = TakeIdle(Version);
    if (!Connection)
      break;
    DestroyConnection(Connection, false);
    ++Destroyed;
  }
}

void TCRLocalConnectionPool::Clear() {
  int Version = 0;
  while (TCRConnection* Connection = TakeIdle(Version))
    DestroyConnection(Connection, false);
}

void TCRLocalConnectionPool::AsyncClear() {
  ++FInvalidateVersion;
  ++FClearVersion;
}

void TCRLocalConnectionPool::Invalidate() {
  ++FInvalidateVersion;
}

int TCRLocalConnectionPool::CountConnections() {
  std::lock_guard<std::mutex> Pooled(FLockPooled);
  std::lock_guard<std::mutex> Taken(FLockTaken);
  return FTakenConnectionsCount + FPooledConnectionsCount;
}

// ---------------------------------------------------------------------------
// TCRConnectionPoolManager

TCRConnectionPoolManager::TCRConnectionPoolManager() = default;

TCRConnectionPoolManager::~TCRConnectionPoolManager() {
  StopThread();
  // Pools still here were never torn down: their memory goes, and nothing
  // is logged off.
}

void TCRConnectionPoolManager::BeforeDestruction() {
  StopThread();
  TPoolList Pools;
  {
    std::lock_guard<std::mutex> List(FLockList);
    std::lock_guard<std::mutex> Get(FLockGet);
    Pools.swap(FPools);
  }
  TFirstError Errors;
  Errors.Run([&] { FreePools(Pools); });
  Errors.Run([&] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

void TCRConnectionPoolManager::StartThread() {
  FValidateThread = std::make_unique<TValidateThread>(this);
  FValidateThread->Start();
}

void TCRConnectionPoolManager::StopThread() {
  if (FValidateThread)
    FValidateThread->Stop();
  FValidateThread.reset();
}

void TCRConnectionPoolManager::FreePools(TPoolList& Pools) {
  TFirstError Errors;
  for (std::unique_ptr<TCRConnectionPool>& Pool : Pools)
    Errors.Run([&] { Pool.release()->Free(); });
  Pools.clear();
  Errors.Raise();
}

TCRConnectionPoolManager* TCRConnectionPoolManager::FindManager(TClass ManagerClass) {
  std::lock_guard<std::mutex> Guard(ManagersLock);
  if (!Managers)
    return nullptr;
  auto It = Managers->find(ManagerClass);
  return It == Managers->end() ? nullptr : It->second;
}

TCRConnection* TCRConnectionPoolManager::GetConnection(TClass ManagerClass,
                                                       const TCRConnectionParameters* Parameters,
                                                       TSQLMonitorHooks* SQLMonitorClass) {
  TCRConnectionPoolManager* Manager = nullptr;
  {
    std::lock_guard<std::mutex> Guard(ManagersLock);
    RENOVO_ASSERT(Managers);
    auto It = Managers->find(ManagerClass);
    if (It != Managers->end()) {
      Manager = It->second;
    } else {
      std::unique_ptr<TCRConnectionPoolManager> Made(
          static_cast<TCRConnectionPoolManager*>(ManagerClass->Create()));
      Made->FSQLMonitorClass = SQLMonitorClass;
      Made->StartThread();
      Manager = Made.release();
      (*Managers)[ManagerClass] = Manager;
    }
  }
  return Manager->InternalGetConnection(Parameters);
}

TCRConnection*
TCRConnectionPoolManager::InternalGetConnection(const TCRConnectionParameters* Parameters) {
  // The pool of Parameters, counted as pending (until the caller holds its
  // connection, so that a pass does not free the pool under it), or nullptr.
  // Under FLockGet.
  auto FindPending = [&]() -> TCRConnectionPool* {
    for (auto& Each : FPools)
      if (Each->ConnectionParameters()->Equals(Parameters)) {
        ++Each->FPending;
        return Each.get();
      }
    return nullptr;
  };
  TCRConnectionPool* Pool;
  {
    std::lock_guard<std::mutex> Get(FLockGet);
    Pool = FindPending();
  }
  if (!Pool) {
    // Adding a pool takes FLockList first, as a pass does; another caller
    // may have added it meanwhile.
    std::lock_guard<std::mutex> List(FLockList);
    std::lock_guard<std::mutex> Get(FLockGet);
    Pool = FindPending();
    if (!Pool) {
      FPools.push_back(CreateConnectionPool(Parameters));
      Pool = FPools.back().get();
      ++Pool->FPending;
    }
  }
  TCRConnection* Connection;
  {
    auto Done = ScopeExit([Pool] { --Pool->FPending; });
    // Taken outside FLockGet: a caller waiting for a busy pool must not hold
    // up the others.
    Connection = Pool->GetConnectionFor(Parameters);
  }
  // Told here for every pool class; the connection given out keeps the pool
  // alive.
  Pool->MonitorMessage(ConnectionTakenMsg, true, false);
  return Connection;
}

void TCRConnectionPoolManager::ValidatePools(const std::atomic<bool>* Terminated) {
  TPoolList Empty;
  {
    std::lock_guard<std::mutex> List(FLockList);
    for (size_t I = FPools.size(); I-- > 0;) {
      if (Terminated && Terminated->load())
        break;
      FPools[I]->Validate();
      std::lock_guard<std::mutex> Get(FLockGet);
      if (FPools[I]->CanFree()) {
        Empty.push_back(std::move(FPools[I]));
        FPools.erase(FPools.begin() + static_cast<std::ptrdiff_t>(I));
      }
    }
  }
  FreePools(Empty);
}

int TCRConnectionPoolManager::PoolCount() {
  std::lock_guard<std::mutex> List(FLockList);
  return static_cast<int>(FPools.size());
}

TCRConnectionPool* TCRConnectionPoolManager::Pools(int Index) {
  std::lock_guard<std::mutex> List(FLockList);
  return FPools[static_cast<size_t>(Index)].get();
}

void TCRConnectionPoolManager::Clear(TClass ManagerClass) {
  if (TCRConnectionPoolManager* Manager = FindManager(ManagerClass)) {
    // A pool with connections given out stays until they come back (they
    // point at it) and dooms them; the validation pass frees it later.
    TPoolList Empty;
    {
      std::lock_guard<std::mutex> List(Manager->FLockList);
      auto& Pools = Manager->FPools;
      for (auto& Pool : Pools) {
        Pool->Clear();
        Pool->AsyncClear();
      }
      std::lock_guard<std::mutex> Get(Manager->FLockGet);
      auto Kept = std::stable_partition(
          Pools.begin(), Pools.end(),
          [](const std::unique_ptr<TCRConnectionPool>& Pool) { return !Pool->CanFree(); });
      std::move(Kept, Pools.end(), std::back_inserter(Empty));
      Pools.erase(Kept, Pools.end());
    }
    FreePools(Empty);
  }
}

void TCRConnectionPoolManager::AsyncClear(TClass ManagerClass) {
  if (TCRConnectionPoolManager* Manager = FindManager(ManagerClass)) {
    std::lock_guard<std::mutex> List(Manager->FLockList);
    for (auto& Pool : Manager->FPools)
      Pool->AsyncClear();
  }
}

// ---------------------------------------------------------------------------
// The hooks

namespace {

TCRConnection* PoolGetConnection(TCustomDAConnection* Connection) {
  TClass ParametersClass = Connection->GetConnectionParametersClass();
  if (!ParametersClass)
    ParametersClass = TCRConnectionParameters::StaticClass();
  std::unique_ptr<TCRConnectionParameters> Parameters(
      static_cast<TCRConnectionParameters*>(ParametersClass->Create()));
  TPoolingOptions* Options = Connection->PoolingOptions();
  Parameters->MinPoolSize = Options->MinPoolSize();
  Parameters->MaxPoolSize = Options->MaxPoolSize();
  Parameters->ConnectionLifeTime = Options->ConnectionLifetime();
  Parameters->Validate = Options->Validate();
  Parameters->Username = Connection->Username();
  Parameters->Server = Connection->Server();
  Parameters->Password = Connection->Password();
  Parameters->IOHandler = Connection->IOHandler();
  Connection->FillConnectionParameters(*Parameters);
  return TCRConnectionPoolManager::GetConnection(Connection->GetConnectionPoolingManagerClass(),
                                                 Parameters.get(),
                                                 TDBAccessUtils::SQLMonitorClass(Connection));
}

bool PoolPutConnection(TObject* Pool, TCRConnection* Connection) {
  return static_cast<TCRConnectionPool*>(Pool)->PutConnection(Connection);
}

void PoolInvalidate(TObject* Pool) {
  static_cast<TCRConnectionPool*>(Pool)->Invalidate();
}

} // namespace

void InitializeCRConnectionPool() {
  Managers = new std::map<TClass, TCRConnectionPoolManager*>();
  GetConnectionFromPool = &PoolGetConnection;
  PutConnectionToPool = &PoolPutConnection;
  InvalidateConnectionPool = &PoolInvalidate;
}

void FinalizeCRConnectionPool() {
  GetConnectionFromPool = nullptr;
  InvalidateConnectionPool = nullptr;
  std::map<TClass, TCRConnectionPoolManager*>* Old;
  {
    std::lock_guard<std::mutex> Guard(ManagersLock);
    Old = Managers;
    Managers = nullptr;
  }
  if (!Old)
    return;
  // Each manager stops and joins its thread before its pools go; an error of
  // a logoff goes to the application's exception hook.
  for (auto& Entry : *Old)
    TObjectDeleter()(Entry.second);
  delete Old;
  PutConnectionToPool = nullptr;
}

} // namespace renovo
