// oracle/client/OraCallUniEnv.cpp - environments: the creation modes from the
// process settings, OCI and Direct environments with their error handles,
// shared handles and lists of service contexts.
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace renovo {

// ---------------------------------------------------------------------------
// Environments

bool EnvThreaded = true;
bool EnvMutexed = true;
bool EnvShared = false;
bool EnvEvents = true;
int EnvEventsMinVersion = 10200;
bool EnvNCharLiteralReplace = true;
int DefaultSubscriptionPort = 0;

// Serialises every environment's list of service contexts (the locks of the
// homes: OraCallUniHomes.cpp).
static TCriticalSection& SvcCtxLock() {
  static TCriticalSection Lock;
  return Lock;
}

RENOVO_CLASS_IMPL(TOCIEnvironment, TObject)
RENOVO_CLASS_IMPL(TDirectEnvironment, TOCIEnvironment)

ub4 OCIEnvironmentMode(int Version, bool UnicodeEnv) {
  ub4 Mode = OCI_OBJECT;
  if (UnicodeEnv && Version >= 9000) {
    Mode += OCI_UTF16;
    if (Version >= 10000 && EnvNCharLiteralReplace)
      Mode += OCI_NCHAR_LITERAL_REPLACE_ON;
  }
  if (EnvThreaded && Version > 8040)
    Mode += OCI_THREADED;
  if (EnvShared && Version >= 8140)
    Mode += OCI_SHARED;
  if (EnvEvents && Version >= 8140 && Version >= EnvEventsMinVersion)
    Mode += OCI_EVENTS;
  if (Version >= 8100 && EnvThreaded && !EnvMutexed)
    Mode += OCI_NO_MUTEX;
  return Mode;
}

ub4 DirectEnvironmentMode(bool UnicodeEnv) {
  ub4 Mode = OCI_OBJECT;
  if (UnicodeEnv) {
    Mode += OCI_UTF16;
    if (EnvNCharLiteralReplace)
      Mode += OCI_NCHAR_LITERAL_REPLACE_ON;
  }
  if (EnvThreaded)
    Mode += OCI_THREADED;
  if (EnvShared)
    Mode += OCI_SHARED;
  if (EnvEvents)
    Mode += OCI_EVENTS;
  if (EnvThreaded && !EnvMutexed)
    Mode += OCI_ENV_NO_MUTEX;
  return Mode;
}

TOCIEnvironment::TOCIEnvironment(TOracleHome* AHome, bool AUnique, bool AUnicodeEnv,
                                 int ASubscriptionPort)
    : FHome(AHome), FUnique(AUnique), FUnicodeEnv(AUnicodeEnv),
      FSubscriptionPort(ASubscriptionPort) {}

TOCIEnvironment::TOCIEnvironment(TOracleHome* AHome, OCIEnv* AhOCIEnv)
    : FHome(AHome), FhOCIEnv(AhOCIEnv), FNativeHandle(false) {
  OCIError* Err = AllocErrorHandle();
  auto FreeErr = ScopeExit([&] { FreeErrorHandle(Err); });
  FUnicodeEnv = API().IsUnicodeEnv(FhOCIEnv, Err);
}

TOCIEnvironment::~TOCIEnvironment() {
  try {
    TOCIEnvironment::Release();
  } catch (const Exception&) {
    // Freed while in use: the handles go with the process's end.
  }
}

TOCI8API& TOCIEnvironment::API() const {
  TOCI8API* API = FHome ? FHome->OCI8() : nullptr;
  RENOVO_ASSERT(API);
  return *API;
}

void TOCIEnvironment::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  if (!FNativeHandle) {
    FhOCIError = AllocErrorHandle();
    FInited = true;
    return;
  }
  if (FHome->PossibleOCICallStyles().Contains(OCI80)) {
    TOCI8API& Api = API();
    const int Version = FHome->OCIVersion();
    const ub4 Mode = OCIEnvironmentMode(Version, FUnicodeEnv);
    sword Status;
    if (Version >= 8100) {
      Status = Api.OCIEnvCreate(&FhOCIEnv, Mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    } else {
      Status = Api.OCIInitialize(Mode, nullptr, nullptr, nullptr, nullptr);
      if (Status == OCI_SUCCESS)
        Status = Api.OCIEnvInit(&FhOCIEnv, EnvThreaded ? 8 : 0, 0, nullptr);
    }
    if (Status != OCI_SUCCESS)
      throw EOCIInitError(FormatRes(SCannotInitOCI, {Status}));
    FhOCIError = AllocErrorHandle();
    if (FSubscriptionPort != 0 && Version >= 10200) {
      ub4 Port = static_cast<ub4>(FSubscriptionPort);
      TOraError::Check(
          Api.OCIErrorGet,
          Api.OCIAttrSet2(FhOCIEnv, OCI_HTYPE_ENV, &Port, 0, OCI_ATTR_SUBSCR_PORTNO, FhOCIError),
          FUnicodeEnv, FhOCIError);
    }
  }
  if (FHome->PossibleOCICallStyles().Contains(OCI73) && EnvThreaded)
    FHome->OCI7()->SetThreadSafety(true);
  FInited = true;
}

void TOCIEnvironment::Release() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (!FInited)
    return;
  const bool Destroying = FHome && FHome->Owner() && FHome->Owner()->InDestroying();
  {
    std::lock_guard<TCriticalSection> CtxLock(SvcCtxLock());
    for (size_t I = FOCISvcCtxs.size(); I-- > 0;)
      if (I < FOCISvcCtxs.size())
        FOCISvcCtxs[I]->Release();
  }
  if (RefCount() > 0 && !Destroying)
    throw EOCIError(LoadResString(SEnvironmentInUse));
  FreeErrorHandle(FhOCIError);
  FhOCIError = nullptr;
  if (FHome && FHome->PossibleOCICallStyles().Contains(OCI80)) {
    if (FNativeHandle && FhOCIEnv)
      API().OCIHandleFree(FhOCIEnv, OCI_HTYPE_ENV);
    FhOCIEnv = nullptr;
  }
  FInited = false;
}

void TOCIEnvironment::AddRef() {
  InterlockedIncrement(FRefCount);
}

void TOCIEnvironment::ReleaseRef() {
  if (InterlockedDecrement(FRefCount) != 0)
    return;
  if (!FHome) {
    delete this;
    return;
  }
  // While the list goes, the home frees its environments itself.
  if (FUnique && !(FHome->Owner() && FHome->Owner()->InDestroying()))
    FHome->FreeEnvironment(this);
}

int TOCIEnvironment::RefCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(FRefCount)).load();
}

int TOCIEnvironment::SvcCtxCount() const {
  std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
  return static_cast<int>(FOCISvcCtxs.size());
}

void TOCIEnvironment::AddSvcCtx(TOCISvcCtx* Ctx) {
  {
    std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
    FOCISvcCtxs.push_back(Ctx);
  }
  AddRef();
}

void TOCIEnvironment::RemoveSvcCtx(TOCISvcCtx* Ctx) {
  {
    std::lock_guard<TCriticalSection> Lock(SvcCtxLock());
    const auto It = std::find(FOCISvcCtxs.begin(), FOCISvcCtxs.end(), Ctx);
    if (It == FOCISvcCtxs.end())
      return;
    FOCISvcCtxs.erase(It);
  }
  ReleaseRef(); // may free this environment
}

OCIError* TOCIEnvironment::AllocErrorHandle() {
  void* h = nullptr;
  const sword Status = API().OCIHandleAlloc(FhOCIEnv, &h, OCI_HTYPE_ERROR, 0, nullptr);
  if (Status != OCI_SUCCESS)
    throw EOCIInitError(FormatRes(SCannotInitOCI, {Status}));
  return h;
}

void TOCIEnvironment::FreeErrorHandle(OCIError* h) {
  if (h)
    API().OCIHandleFree(h, OCI_HTYPE_ERROR);
}

OCISvcCtx* TOCIEnvironment::AllocSvcCtxHandle() {
  void* h = nullptr;
  API().Check(API().OCIHandleAlloc(FhOCIEnv, &h, OCI_HTYPE_SVCCTX, 0, nullptr), FUnicodeEnv,
              FhOCIError);
  return h;
}

void TOCIEnvironment::FreeSvcCtxHandle(OCISvcCtx* h) {
  API().OCIHandleFree(h, OCI_HTYPE_SVCCTX);
}

OCISvcCtx* TOCIEnvironment::AllocPooledSvcCtxHandle(const String& PoolName,
                                                    OCIAuthInfo* hOCIAuthInfo) {
  ub4 Size = 0;
  void* Name = StringToOCIBuffer(PoolName, Size, FUnicodeEnv);
  auto FreeName = ScopeExit([&] { FreeOCIBuffer(Name, FUnicodeEnv); });
  OCISvcCtx* h = nullptr;
  OraText* RetTag = nullptr;
  ub4 RetTagLen = 0;
  oraboolean Found = 0;
  API().Check(API().OCISessionGet(FhOCIEnv, FhOCIError, &h, hOCIAuthInfo,
                                  static_cast<OraText*>(Name), Size, nullptr, 0, &RetTag,
                                  &RetTagLen, &Found, /*OCI_SESSGET_SPOOL=*/1),
              FUnicodeEnv, FhOCIError);
  return h;
}

OCISvcCtx* TOCIEnvironment::AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                                       const String& Password) {
  AnsiString S = StringToAnsi(Server), U = StringToAnsi(UserName), P = StringToAnsi(Password);
  OCISvcCtx* h = nullptr;
  TMTSAPI* MTS = FHome->MTS();
  RENOVO_ASSERT(MTS);
  API().Check(MTS->OraMTSSvcGet(reinterpret_cast<OraText*>(U.data()),
                                reinterpret_cast<OraText*>(P.data()),
                                reinterpret_cast<OraText*>(S.data()), &h, &FhOCIEnv, 1),
              FUnicodeEnv, FhOCIError);
  return h;
}

TDirectEnvironment::~TDirectEnvironment() = default;

void TDirectEnvironment::Init() {
  std::lock_guard<TCriticalSection> Lock(hInitLock);
  if (FInited)
    return;
  const sword Status = API().OCIEnvCreate(&FhOCIEnv, DirectEnvironmentMode(FUnicodeEnv), nullptr,
                                          nullptr, nullptr, nullptr, 0, nullptr);
  if (Status != OCI_SUCCESS)
    throw EOCIError(LoadResString(SCannotInitDirect));
  FhOCIError = AllocErrorHandle();
  FInited = true;
}

} // namespace renovo
