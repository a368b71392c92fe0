// access/CRConnectionPool.h - connection pooling: the parameters that key a
// pool, the pool of idle lower connections with its versions, and the
// process-wide managers (one per manager class) whose validation thread
// closes idle connections and trims surplus ones.
#pragma once

#include "access/CRAccess.h"
#include "net/CRVio.h"
#include "rtl/Persistent.h"
#include "rtl/SyncObjs.h"
#include "rtl/Threads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

class TCRConnectionPoolManager;
struct TSQLMonitorHooks;

// What keys a pool: login data, pool sizes, lifetime, validation and
// transport. Providers derive their own with further codes.
class TCRConnectionParameters : public TPersistent {
  RENOVO_CLASS(TCRConnectionParameters)
public:
  TCRConnectionParameters();
  ~TCRConnectionParameters() override;

  String ConnectionInfoText() const;
  String PoolInfoText() const;
  virtual bool Equals(const TCRConnectionParameters* Other) const;
  // The base knows no code.
  virtual bool SetProp(int Code, const Variant& Value);
  String AsString() const { return ConnectionInfoText() + PoolInfoText(); }

  std::unique_ptr<THttpOptions> FHttpOptions;
  int MinPoolSize = 0;
  int MaxPoolSize = 100;
  String Username;
  String Server;
  String Password;
  int ConnectionLifeTime = 0; // milliseconds; 0 unlimited
  bool Validate = false;
  TCRIOHandler* IOHandler = nullptr; // not owned; compared by identity
  TErrorProc OnError;

protected:
  void AssignTo(TPersistent* Dest) const override;
};

// A pool of one parameter set. Its owner frees it with Free: the teardown
// (BeforeDestruction) logs off what the pool keeps and tells the monitor;
// the destructor only releases memory.
class TCRConnectionPool : public TObject {
  RENOVO_CLASS(TCRConnectionPool)
public:
  // The copy of Parameters that keys the pool keeps no error handler: the
  // component that asked first may be gone when the next one asks, so each
  // request brings its own (GetConnectionFor).
  TCRConnectionPool(TCRConnectionPoolManager* Manager, const TCRConnectionParameters* Parameters);
  ~TCRConnectionPool() override;

  virtual void Validate() {}
  virtual void Clear() {}
  virtual void AsyncClear() {}
  // The connections given out and idle.
  virtual int CountConnections();
  // No connection and no caller inside: a validation pass or a clear may
  // free the pool.
  bool CanFree();
  virtual bool ReturnConnection(TCRConnection* Connection) = 0;
  virtual TCRConnection* GetConnection() = 0;
  // A connection for a request of Parameters, which name this pool: the
  // base ignores them. A local pool gives a new connection the request's
  // error handler; a pool whose key leaves the login out (an OCI session
  // pool) logs on with the request's.
  virtual TCRConnection* GetConnectionFor(const TCRConnectionParameters* /*Parameters*/) {
    return GetConnection();
  }
  virtual void Invalidate() {}
  // Gives a taken connection back; True when the pool kept it.
  bool PutConnection(TCRConnection* Connection);
  TCRConnectionParameters* ConnectionParameters() const { return FConnectionParameters.get(); }
  // The manager that made the pool.
  TCRConnectionPoolManager* Manager() const { return FManager; }

protected:
  // Tells the manager's SQL monitor class about the pool (Msg, with the
  // connection count and the parameters text when asked).
  void MonitorMessage(const char16_t* Msg, bool WithCount, bool WithParams);

  std::unique_ptr<TCRConnectionParameters> FConnectionParameters;
  TCRConnectionPoolManager* FManager;
  // Under FLockTaken in a local pool; interlocked (InterlockedIncrement) in
  // the others.
  int FTakenConnectionsCount = 0;
  // Callers inside the pool without a connection counted: between finding
  // the pool and holding their connection, or giving one back.
  std::atomic<int> FPending{0};
  friend class TCRConnectionPoolManager;
};

// The working pool: a ring of idle connections stamped with the return
// counter, so that a validation pass knows which were used lately, and
// invalidate and clear versions that doom the older ones.
class TCRLocalConnectionPool : public TCRConnectionPool {
  RENOVO_CLASS(TCRLocalConnectionPool)
public:
  TCRLocalConnectionPool(TCRConnectionPoolManager* Manager,
                         const TCRConnectionParameters* Parameters);
  // Releases memory only: the idle connections were logged off by the
  // teardown (a pool deleted without Free would strand them).
  ~TCRLocalConnectionPool() override;

  void Validate() override;
  void Clear() override;
  void AsyncClear() override;
  int CountConnections() override;
  bool ReturnConnection(TCRConnection* Connection) override;
  TCRConnection* GetConnection() override;
  TCRConnection* GetConnectionFor(const TCRConnectionParameters* Parameters) override;
  void Invalidate() override;
  // Callers waiting for a connection to come back (for tests and monitors).
  int WaitingCount() const { return FWaiting.load(); }
  int IdleCount();

protected:
  // Logs off every idle connection and tells the monitor the pool is gone.
  void BeforeDestruction() override;
  virtual TClass GetConnectionClass();
  virtual void OpenNewConnection(TCRConnection* Connection);
  virtual void ApplyConnectionParameters(TCRConnection* Connection);
  void StoreConnection(TCRConnection* Connection, int Version);

private:
  // An idle or a new connection; a new one connects with OnError as its
  // error handler.
  TCRConnection* TakeConnection(const TErrorProc& OnError);
  // The idle connection at the head and its stamp, or nullptr.
  TCRConnection* TakeIdle(int& Version);
  // Reserves a place among the taken connections, waiting until Deadline.
  bool TryReserve();
  void Release();
  bool IsLive(TCRConnection* Connection) const;
  bool CheckValid(TCRConnection* Connection);
  // Disconnects and frees, swallowing errors; Counted: it still holds a
  // reservation, which is released.
  void DestroyConnection(TCRConnection* Connection, bool Counted);

  std::vector<TCRConnection*> FPooledConnections;
  std::vector<int> FVersions;
  int FPooledConnectionsCount = 0;
  int FHead = 0;
  int FTail = 0;
  int FVersion = 0;
  int FStatistics[8] = {};
  int FDoomedConnectionsCount = 0;
  std::atomic<int> FInvalidateVersion{0};
  std::atomic<int> FClearVersion{0};
  TEvent hBusy{true, true};
  std::mutex FLockPooled;
  std::mutex FLockTaken;
  std::mutex FLockVersion;
  std::atomic<int> FWaiting{0};
};

class TValidateThread;

// The pools of one manager class. Made on the first request of its class
// and freed at finalization; its thread validates the pools every 30
// seconds and frees the empty ones. Freed with Free: the teardown stops the
// thread and frees the pools (which log off their idle connections).
class TCRConnectionPoolManager : public TObject {
  RENOVO_CLASS(TCRConnectionPoolManager)
public:
  TCRConnectionPoolManager();
  // Joins the thread when the teardown did not; releases memory only.
  ~TCRConnectionPoolManager() override;
  TCRConnectionPoolManager(const TCRConnectionPoolManager&) = delete;
  TCRConnectionPoolManager& operator=(const TCRConnectionPoolManager&) = delete;

  // A connection from the pool of Parameters in the manager of ManagerClass;
  // a manager made now reports its pools' events to SQLMonitorClass.
  static TCRConnection* GetConnection(TClass ManagerClass,
                                      const TCRConnectionParameters* Parameters,
                                      TSQLMonitorHooks* SQLMonitorClass = nullptr);
  // The manager of ManagerClass when one was made, else nullptr.
  static TCRConnectionPoolManager* FindManager(TClass ManagerClass);
  // Frees every idle connection of the manager of ManagerClass and its pools
  // (a pool with connections given out dooms them and is freed once they are
  // back) / dooms every connection of its pools.
  static void Clear(TClass ManagerClass);
  static void AsyncClear(TClass ManagerClass);

  // One validation pass over every pool, freeing the empty ones.
  void ValidatePools(const std::atomic<bool>* Terminated = nullptr);
  int PoolCount();
  TCRConnectionPool* Pools(int Index);

protected:
  virtual std::unique_ptr<TCRConnectionPool>
  CreateConnectionPool(const TCRConnectionParameters* Parameters) = 0;
  // A connection from the pool of Parameters, made on first request. A
  // provider's manager may hand out another connection over it (see
  // UnwrapConnection).
  virtual TCRConnection* InternalGetConnection(const TCRConnectionParameters* Parameters);
  // The object the pool holds for Connection.
  virtual TCRConnection* UnwrapConnection(TCRConnection* Connection) { return Connection; }
  void BeforeDestruction() override;
  friend class TCRConnectionPool;

private:
  using TPoolList = std::vector<std::unique_ptr<TCRConnectionPool>>;
  void StartThread();
  void StopThread();
  // Frees (with their teardown) pools taken out of FPools, outside the locks:
  // the teardown logs off and calls the monitor.
  static void FreePools(TPoolList& Pools);

  // Pools are freed with Free (FreePools), never by the list: an entry
  // leaves the list before its pool is freed.
  TPoolList FPools;
  std::unique_ptr<TValidateThread> FValidateThread;
  // The lock order is FLockList, then FLockGet: a thread holding FLockGet
  // never waits for FLockList.
  // FLockList serialises the passes over the pools (validation, Clear,
  // AsyncClear) and the adding of a pool; it is held while pools validate
  // and clear, so it is never taken by a caller that only looks a pool up.
  // FLockGet guards looking a pool up and the pools' pending counts; it is
  // held only for moments.
  // FPools changes only under both, so reading it under either is safe.
  std::mutex FLockList;
  std::mutex FLockGet;
  TSQLMonitorHooks* FSQLMonitorClass = nullptr; // of the component that made the manager
};

// Starts and ends the unit's state: installs the pool hooks of the lower
// connection and connection component; the finalization stops every
// manager's thread and frees the managers.
void InitializeCRConnectionPool();
void FinalizeCRConnectionPool();

} // namespace renovo
