// oracle/provider/OraConnectionPoolUni.cpp - Oracle pool keys, pools and
// their manager.
#include "oracle/provider/OraConnectionPoolUni.h"

#include "access/CRPropAccess.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOraConnectionParameters, TCRConnectionParameters)
RENOVO_CLASS_IMPL(TOraLocalConnectionPool, TCRLocalConnectionPool)
RENOVO_CLASS_IMPL(TOraOCIConnectionPool, TCRConnectionPool)
RENOVO_CLASS_IMPL(TOraMTSConnectionPool, TCRConnectionPool)
RENOVO_CLASS_IMPL_CREATABLE(TOraConnectionPoolManager, TCRConnectionPoolManager)

// The first client version with session pools (9.2).
constexpr int OCISessionPoolVersion = 9200;

// ---------------------------------------------------------------------------
// TOraConnectionParameters

TOraConnectionParameters::TOraConnectionParameters() = default;
TOraConnectionParameters::~TOraConnectionParameters() = default;

namespace {

// The Oracle options of a pool key, each once: SetProp stores them, AssignTo
// copies them, Equals compares them (Charset and Schema without regard to
// case) and ApplyOracleParameters sets those marked on the connection, in
// this order: the session needs the call style and the connect mode first.
// UnicodeEnvironment and SubscriptionPort are the environment's, PoolingType
// the manager's.
struct TKeyOption {
  TPropInfo Prop;
  bool IgnoreCase;
  bool Applied;
};
using TKey = TOraConnectionParameters;
constinit const TKeyOption KeyOptions[] = {
    {PropMember<&TKey::UseOCI7>(prUseOCI7), false, true},
    {PropMember<&TKey::ConnectMode>(prConnectMode), false, true},
    {PropMember<&TKey::Direct>(prDirect), false, true},
    {PropMember<&TKey::IPVersion>(prIPVersion), false, true},
    {PropMember<&TKey::HomeName>(prHomeName), false, true},
    {PropMember<&TKey::Charset>(prCharset), true, true},
    {PropMember<&TKey::CharLength>(prCharLength), false, true},
    {PropMember<&TKey::UseUnicode>(prUseUnicode), false, true},
    {PropMember<&TKey::StatementCache>(prStatementCache), false, true},
    {PropMember<&TKey::StatementCacheSize>(prStatementCacheSize), false, true},
    {PropMember<&TKey::ConnectionTimeout>(prConnectionTimeout), false, true},
    {PropMember<&TKey::OptimizerMode>(prOptimizerMode), false, true},
    {PropMember<&TKey::ClientIdentifier>(prClientIdentifier), false, true},
    {PropMember<&TKey::Schema>(prSchema), true, true},
    {PropMember<&TKey::UnicodeEnvironment>(prUnicodeEnvironment), false, false},
    {PropMember<&TKey::SubscriptionPort>(prSubscriptionPort), false, false},
    {PropMember<&TKey::PoolingType>(prPoolingType), false, false},
};

} // namespace

// One option's value in Key.
static Variant KeyOption(const TKeyOption& Option, const TKey& Key) {
  Variant Value;
  GetPropValue(Option.Prop, const_cast<TKey*>(&Key), Value);
  return Value;
}

static bool SameKeyOption(const TKeyOption& Option, const TKey& A, const TKey& B) {
  const Variant X = KeyOption(Option, A);
  const Variant Y = KeyOption(Option, B);
  switch (Option.Prop.Kind) {
  case pkString:
    return Option.IgnoreCase ? AnsiSameText(X.AsString(), Y.AsString())
                             : X.AsString() == Y.AsString();
  case pkBoolean:
    return X.AsBoolean() == Y.AsBoolean();
  default:
    return X.AsInteger() == Y.AsInteger();
  }
}

void TOraConnectionParameters::AssignTo(TPersistent* Dest) const {
  if (auto* D = dynamic_cast<TOraConnectionParameters*>(Dest))
    for (const TKeyOption& Option : KeyOptions)
      SetPropValue(Option.Prop, D, KeyOption(Option, *this));
  TCRConnectionParameters::AssignTo(Dest);
}

bool TOraConnectionParameters::Equals(const TCRConnectionParameters* Other) const {
  const auto* O = dynamic_cast<const TOraConnectionParameters*>(Other);
  if (!O)
    return false;
  // Among the options: a Direct key never receives a client-library
  // connection, nor a key of one home a connection of another.
  for (const TKeyOption& Option : KeyOptions)
    if (!SameKeyOption(Option, *this, *O))
      return false;
  return MinPoolSize == O->MinPoolSize && MaxPoolSize == O->MaxPoolSize &&
         ConnectionLifeTime == O->ConnectionLifeTime && Validate == O->Validate &&
         AnsiSameText(Server, O->Server) &&
         ((AnsiSameText(Username, O->Username) && Password == O->Password) ||
          PoolingType == optOCI);
}

bool TOraConnectionParameters::SetProp(int Code, const Variant& Value) {
  for (const TKeyOption& Option : KeyOptions) {
    if (Option.Prop.Code == Code) {
      SetPropValue(Option.Prop, this, Value);
      return true;
    }
  }
  return TCRConnectionParameters::SetProp(Code, Value);
}

void ApplyOracleParameters(TOCIConnection* Connection, const TOraConnectionParameters* Parameters) {
  for (const TKeyOption& Option : KeyOptions)
    if (Option.Applied)
      Connection->SetProp(Option.Prop.Code, KeyOption(Option, *Parameters));
  Connection->SetOnError(Parameters->OnError);
}

static const TOraConnectionParameters* OraParameters(const TCRConnectionParameters* Parameters) {
  RENOVO_ASSERT(dynamic_cast<const TOraConnectionParameters*>(Parameters));
  return static_cast<const TOraConnectionParameters*>(Parameters);
}

// A new connection of Login's user name and password and P's Oracle
// options, of Type, connected with ConnectString (with the error handler of
// Request, the parameters of the request) and recorded as Pool's; freed
// when the connect fails.
static TOCIConnection* OpenPooled(TCRConnectionPool* Pool, const TOraConnectionParameters* P,
                                  const TCRConnectionParameters* Login,
                                  const TCRConnectionParameters* Request, TConnectionType Type,
                                  const String& ConnectString) {
  TObjectPtr<TOCIConnection> Connection(new TOCIConnection());
  Connection->SetUsername(Login->Username);
  Connection->SetPassword(Login->Password);
  if (Type == ctMTSPooled)
    Connection->SetServer(P->Server);
  ApplyOracleParameters(Connection.get(), P);
  Connection->SetOnError(Request->OnError);
  // The session pool lives in an environment of this kind: the connection
  // asks for the same one.
  if (Type == ctOCIPooled)
    Connection->SetProp(prUnicodeEnvironment, Variant(P->UnicodeEnvironment));
  Connection->SetConnectionType(Type);
  Connection->Connect(ConnectString);
  Connection->SetPool(Pool);
  return Connection.release();
}

// The OCI and MTS pools keep no connection: it goes, the session stays with
// the client library's pooling.
static void DropPooled(TCRConnection* Connection) {
  TObjectPtr<TCRConnection> Owned(Connection);
  Connection->SetPool(nullptr);
  Connection->Disconnect();
}

// ---------------------------------------------------------------------------
// TOraLocalConnectionPool

TOraLocalConnectionPool::~TOraLocalConnectionPool() = default;

TClass TOraLocalConnectionPool::GetConnectionClass() {
  return TOCIConnection::StaticClass();
}

void TOraLocalConnectionPool::ApplyConnectionParameters(TCRConnection* Connection) {
  TCRLocalConnectionPool::ApplyConnectionParameters(Connection);
  ApplyOracleParameters(static_cast<TOCIConnection*>(Connection),
                        OraParameters(FConnectionParameters.get()));
}

// ---------------------------------------------------------------------------
// TOraOCIConnectionPool

TOraOCIConnectionPool::~TOraOCIConnectionPool() {
  ReleaseHandles();
}

void TOraOCIConnectionPool::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([&] { FreeSessionPool(); });
  Errors.Run([&] { TCRConnectionPool::BeforeDestruction(); });
  Errors.Raise();
}

void TOraOCIConnectionPool::ReleaseHandles() noexcept {
  TOCI8API* A = FEnvironment ? FEnvironment->Home()->OCI8() : nullptr;
  if (FhOCISPool && A)
    A->OCIHandleFree(FhOCISPool, OCI_HTYPE_SPOOL);
  FhOCISPool = nullptr;
  FPoolName.clear();
  if (FhOCIError) {
    FEnvironment->FreeErrorHandle(FhOCIError);
    FhOCIError = nullptr;
    FEnvironment->ReleaseRef();
    FEnvironment = nullptr;
  }
}

TOracleHome* TOraOCIConnectionPool::GetHome() {
  const TOraConnectionParameters* P = OraParameters(FConnectionParameters.get());
  if (P->Direct)
    RaiseError(LoadResString(SOCIPoolingInDirect));
  TOracleHome* Home = OracleHomes->GetHome(P->HomeName);
  Home->Init();
  if (Home->OCIVersion() < OCISessionPoolVersion)
    RaiseError(LoadResString(SOCIPoolingVersion));
  return Home;
}

void TOraOCIConnectionPool::CreateSessionPool(TOracleHome* Home) {
  const TOraConnectionParameters* P = OraParameters(FConnectionParameters.get());
  TOCIEnvironment* Env =
      Home->AllocEnvironment(false, P->UnicodeEnvironment, DefaultSubscriptionPort);
  Env->AddRef();
  OCIError* Err = nullptr;
  OCISPool* SPool = nullptr;
  TOCI8API& A = *Home->OCI8();
  // Undone in reverse order unless the pool is made.
  bool Made = false;
  auto Undo = ScopeExit([&] {
    if (Made)
      return;
    if (SPool)
      A.OCIHandleFree(SPool, OCI_HTYPE_SPOOL);
    if (Err)
      Env->FreeErrorHandle(Err);
    Env->ReleaseRef();
  });
  Env->Init();
  Err = Env->AllocErrorHandle();
  A.Check(A.OCIHandleAlloc(Env->hOCIEnv(), &SPool, OCI_HTYPE_SPOOL, 0, nullptr), Env->UnicodeEnv(),
          Err);
  const bool Unicode = Env->UnicodeEnv();
  ub4 ServerSize = 0;
  void* ServerBuf = StringToOCIBuffer(P->Server, ServerSize, Unicode);
  auto FreeServer = ScopeExit([&] { FreeOCIBuffer(ServerBuf, Unicode); });
  OraText* Name = nullptr;
  ub4 NameSize = 0;
  A.Check(A.OCISessionPoolCreate(
              Env->hOCIEnv(), Err, SPool, &Name, &NameSize, static_cast<const OraText*>(ServerBuf),
              ServerSize, static_cast<ub4>(P->MinPoolSize), static_cast<ub4>(P->MaxPoolSize), 0,
              nullptr, 0, nullptr, 0, P->StatementCache ? OCI_SPC_STMTCACHE : OCI_DEFAULT),
          Unicode, Err);
  FPoolName = OCIBufferToStringLen(Name, NameSize, Unicode);
  FEnvironment = Env;
  FhOCIError = Err;
  FhOCISPool = SPool;
  Made = true;
}

void TOraOCIConnectionPool::FreeSessionPool() {
  TOCI8API* A = FEnvironment ? FEnvironment->Home()->OCI8() : nullptr;
  // Every handle goes, also when the destroy fails; its error then goes on.
  auto Release = ScopeExit([&] { ReleaseHandles(); });
  if (!FPoolName.empty()) {
    FPoolName.clear();
    A->Check(A->OCISessionPoolDestroy(FhOCISPool, FhOCIError, OCI_DEFAULT),
             FEnvironment->UnicodeEnv(), FhOCIError);
  }
}

TCRConnection* TOraOCIConnectionPool::GetConnection() {
  return GetConnectionFor(FConnectionParameters.get());
}

TCRConnection* TOraOCIConnectionPool::GetConnectionFor(const TCRConnectionParameters* Parameters) {
  TOracleHome* Home = GetHome();
  String PoolName;
  {
    // Callers of a pool without its session pool wait for the one making it.
    std::lock_guard<std::mutex> Guard(FLockCreate);
    if (FPoolName.empty())
      CreateSessionPool(Home);
    PoolName = FPoolName;
  }
  TOCIConnection* Connection = OpenPooled(this, OraParameters(FConnectionParameters.get()),
                                          Parameters, Parameters, ctOCIPooled, PoolName);
  InterlockedIncrement(FTakenConnectionsCount);
  return Connection;
}

bool TOraOCIConnectionPool::ReturnConnection(TCRConnection* Connection) {
  auto Count = ScopeExit([this] { InterlockedDecrement(FTakenConnectionsCount); });
  DropPooled(Connection);
  return false;
}

// ---------------------------------------------------------------------------
// TOraMTSConnectionPool

TOraMTSConnectionPool::~TOraMTSConnectionPool() = default;

TCRConnection* TOraMTSConnectionPool::GetConnection() {
  return GetConnectionFor(FConnectionParameters.get());
}

TCRConnection* TOraMTSConnectionPool::GetConnectionFor(const TCRConnectionParameters* Parameters) {
  const TOraConnectionParameters* P = OraParameters(FConnectionParameters.get());
  if (P->Direct)
    RaiseError(LoadResString(SMTSPoolingInDirect));
  TOCIConnection* Connection = OpenPooled(this, P, P, Parameters, ctMTSPooled, String());
  InterlockedIncrement(FTakenConnectionsCount);
  return Connection;
}

bool TOraMTSConnectionPool::ReturnConnection(TCRConnection* Connection) {
  auto Count = ScopeExit([this] { InterlockedDecrement(FTakenConnectionsCount); });
  DropPooled(Connection);
  return false;
}

// ---------------------------------------------------------------------------
// TOraConnectionPoolManager

TOraConnectionPoolManager::TOraConnectionPoolManager() = default;
TOraConnectionPoolManager::~TOraConnectionPoolManager() = default;

std::unique_ptr<TCRConnectionPool>
TOraConnectionPoolManager::CreateConnectionPool(const TCRConnectionParameters* Parameters) {
  switch (OraParameters(Parameters)->PoolingType) {
  case optLocal:
    return std::make_unique<TOraLocalConnectionPool>(this, Parameters);
  case optOCI:
    return std::make_unique<TOraOCIConnectionPool>(this, Parameters);
  case optMTS:
    return std::make_unique<TOraMTSConnectionPool>(this, Parameters);
  }
  RENOVO_ASSERT_MSG(false, "Unknown pooling type");
  return nullptr;
}

TCRConnection*
TOraConnectionPoolManager::InternalGetConnection(const TCRConnectionParameters* Parameters) {
  const TOraConnectionParameters* P = OraParameters(Parameters);
  TCRConnection* Pooled = TCRConnectionPoolManager::InternalGetConnection(Parameters);
  if (P->ProxyUserName.empty() && P->ProxyPassword.empty())
    return Pooled;
  // The pooled connection goes back to its pool when the wrapper fails (a
  // failing return must not hide the logon's error).
  bool Wrapped = false;
  auto GiveBack = ScopeExit([&] {
    if (Wrapped)
      return;
    try {
      static_cast<TCRConnectionPool*>(Pooled->Pool())->PutConnection(Pooled);
    } catch (...) {
    }
  });
  TObjectPtr<TOCIConnection> Wrapper(new TOCIConnection());
  Wrapper->SetUsername(P->ProxyUserName);
  Wrapper->SetPassword(P->ProxyPassword);
  ApplyOracleParameters(Wrapper.get(), P);
  Wrapper->SetProxyConnection(static_cast<TOCIConnection*>(Pooled));
  Wrapper->SetPool(Pooled->Pool());
  Wrapper->Connect(String());
  Wrapped = true;
  return Wrapper.release();
}

TCRConnection* TOraConnectionPoolManager::UnwrapConnection(TCRConnection* Connection) {
  auto* Wrapper = dynamic_cast<TOCIConnection*>(Connection);
  if (!Wrapper || !Wrapper->ProxyConnection())
    return Connection;
  TOCIConnection* Inner = Wrapper->ProxyConnection();
  // The proxy session ends on the pooled connection's server; when it cannot
  // be ended, the pooled connection is not used again.
  Wrapper->SetPool(nullptr);
  try {
    Wrapper->Disconnect();
  } catch (const Exception&) {
    Inner->SetIsValid(false);
  }
  Wrapper->Free();
  return Inner;
}

} // namespace renovo
