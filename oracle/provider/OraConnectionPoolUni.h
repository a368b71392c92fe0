// oracle/provider/OraConnectionPoolUni.h - the Oracle forms of connection
// pooling: a pool key with the Oracle options, the three kinds of pool its
// PoolingType chooses (the library's own ring, an OCI session pool, the
// distributed-transaction service's pooling) and a manager that also serves
// proxy users.
#pragma once

#include "access/CRConnectionPool.h"
#include "net/CRVio.h"
#include "oracle/client/OCITypes.h"
#include "oracle/provider/OraPropsUni.h"

namespace renovo {

class TOCIConnection;
class TOCIEnvironment;
class TOracleHome;

// The key of an Oracle pool. SetProp stores the Oracle codes below; other
// codes go to the base.
class TOraConnectionParameters : public TCRConnectionParameters {
  RENOVO_CLASS(TOraConnectionParameters)
public:
  TOraConnectionParameters();
  ~TOraConnectionParameters() override;

  // The same pool: the base's sizes, lifetime and validation, the server
  // without regard to case, the Oracle options (Schema and Charset without
  // regard to case), the login (user name without regard to case) unless
  // the pool is an OCI session pool, whose sessions log on with their own
  // credentials, and the home and Direct mode. The proxy fields, the I/O
  // handler and the HTTP options take no part.
  bool Equals(const TCRConnectionParameters* Other) const override;
  bool SetProp(int Code, const Variant& Value) override;

  bool Direct = false;
  TIPVersion IPVersion = ivIPv4;
  String HomeName;
  String Charset;
  int CharLength = 0;
  bool UseUnicode = false;
  bool UnicodeEnvironment = false;
  int SubscriptionPort = 0;
  TConnectMode ConnectMode = cmNormal;
  bool UseOCI7 = false;
  TOraPoolingType PoolingType = optLocal;
  bool StatementCache = false;
  int StatementCacheSize = 0;
  int ConnectionTimeout = 0;
  TOptimizerMode OptimizerMode = omDefault;
  String ClientIdentifier;
  String Schema;
  // Filled by the connection component; never copied into a pool's key.
  String ProxyUserName;
  String ProxyPassword;

protected:
  // Every Oracle field but the proxy ones, then the base's.
  void AssignTo(TPersistent* Dest) const override;
};

// Sets the key's Oracle options on Connection through its SetProp (in the
// order the session needs them: call style and connect mode first) and
// gives it the key's error handler. UnicodeEnvironment and SubscriptionPort
// are the environment's, not the connection's.
void ApplyOracleParameters(TOCIConnection* Connection, const TOraConnectionParameters* Parameters);

// optLocal: TOCIConnections kept open in the ring of the base.
class TOraLocalConnectionPool : public TCRLocalConnectionPool {
  RENOVO_CLASS(TOraLocalConnectionPool)
public:
  using TCRLocalConnectionPool::TCRLocalConnectionPool;
  ~TOraLocalConnectionPool() override;

protected:
  TClass GetConnectionClass() override;
  void ApplyConnectionParameters(TCRConnection* Connection) override;
};

// optOCI: each connection takes a session of one OCI session pool, made by
// the first request, with its own user name and password; the pool keeps no
// connection itself.
class TOraOCIConnectionPool : public TCRConnectionPool {
  RENOVO_CLASS(TOraOCIConnectionPool)
public:
  using TCRConnectionPool::TCRConnectionPool;
  // Releases the handles; the session pool was destroyed (its sessions
  // logged off) by the teardown.
  ~TOraOCIConnectionPool() override;

  // EOCIError in Direct mode and for a client below 9.2 (before any handle
  // is made). A failed creation of the session pool leaves it to the next
  // request. GetConnection logs on with the key's user name and password,
  // GetConnectionFor with the request's: keys that differ only in them share
  // the pool.
  TCRConnection* GetConnection() override;
  TCRConnection* GetConnectionFor(const TCRConnectionParameters* Parameters) override;
  // Disconnects and frees Connection; False (the session pool keeps the
  // session).
  bool ReturnConnection(TCRConnection* Connection) override;
  // The session pool's name; empty until it exists.
  const String& PoolName() const { return FPoolName; }

protected:
  // Destroys the session pool, which logs its sessions off.
  void BeforeDestruction() override;

private:
  TOracleHome* GetHome();
  void CreateSessionPool(TOracleHome* Home);
  void FreeSessionPool();
  void ReleaseHandles() noexcept;

  TOCIEnvironment* FEnvironment = nullptr; // counted
  OCIError* FhOCIError = nullptr;
  OCISPool* FhOCISPool = nullptr;
  String FPoolName;
  std::mutex FLockCreate;
};

// optMTS: connections whose sessions the distributed-transaction service
// pools; the pool keeps no connection itself.
class TOraMTSConnectionPool : public TCRConnectionPool {
  RENOVO_CLASS(TOraMTSConnectionPool)
public:
  using TCRConnectionPool::TCRConnectionPool;
  ~TOraMTSConnectionPool() override;

  // EOCIError in Direct mode.
  TCRConnection* GetConnection() override;
  TCRConnection* GetConnectionFor(const TCRConnectionParameters* Parameters) override;
  bool ReturnConnection(TCRConnection* Connection) override;
};

// The Oracle manager: the pool class by PoolingType, and proxy users. A key
// with a proxy user name or password is served by a wrapper connection
// that logs the proxy user on through the pooled connection's session; the
// wrapper is freed when it comes back and the pooled connection returns to
// its pool.
class TOraConnectionPoolManager : public TCRConnectionPoolManager {
  RENOVO_CLASS(TOraConnectionPoolManager)
public:
  TOraConnectionPoolManager();
  ~TOraConnectionPoolManager() override;

protected:
  std::unique_ptr<TCRConnectionPool>
  CreateConnectionPool(const TCRConnectionParameters* Parameters) override;
  TCRConnection* InternalGetConnection(const TCRConnectionParameters* Parameters) override;
  TCRConnection* UnwrapConnection(TCRConnection* Connection) override;
};

} // namespace renovo
