// oracle/client/OraCallUniSvc.cpp - service contexts: a session's context
// handle within its environment, owned or taken over from the caller.
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "rtl/SysUtils.h"

#include <atomic>

namespace renovo {

// ---------------------------------------------------------------------------
// Service contexts

RENOVO_CLASS_IMPL(TOCISvcCtx, TObject)

TOCISvcCtx::TOCISvcCtx(TOCIEnvironment* AEnvironment, bool AUseUnicode) : FUseUnicode(AUseUnicode) {
  SetEnvironment(AEnvironment);
}

TOCISvcCtx::TOCISvcCtx(TOCIEnvironment* AEnvironment, OCISvcCtx* AhOCISvcCtx, bool AUseUnicode)
    : FhOCISvcCtx(AhOCISvcCtx), FNativeHandle(false), FUseUnicode(AUseUnicode) {
  SetEnvironment(AEnvironment);
}

TOCISvcCtx::~TOCISvcCtx() {
  try {
    FreeSvcCtxHandle();
    SetEnvironment(nullptr);
  } catch (const Exception&) {
    // A handle that cannot be freed goes with the environment.
  }
}

void TOCISvcCtx::SetEnvironment(TOCIEnvironment* AEnvironment) {
  if (FEnvironment) {
    TOCIEnvironment* Old = FEnvironment;
    if (FhOCIError && Old->Inited())
      Old->FreeErrorHandle(FhOCIError);
    FhOCIError = nullptr;
    FEnvironment = nullptr;
    FHome = nullptr;
    FOCI7 = nullptr;
    FOCI8 = nullptr;
    FMTS = nullptr;
    FhOCIEnv = nullptr;
    FUnicodeEnv = false;
    Old->RemoveSvcCtx(this); // may free a unique environment
  }
  if (!AEnvironment)
    return;
  AEnvironment->Init();
  // Made before attaching: a failure leaves the environment as it was.
  OCIError* Err = AEnvironment->AllocErrorHandle();
  AEnvironment->AddSvcCtx(this);
  FEnvironment = AEnvironment;
  FHome = AEnvironment->Home();
  FOCI7 = FHome->OCI7();
  FOCI8 = FHome->OCI8();
  FhOCIEnv = AEnvironment->hOCIEnv();
  FUnicodeEnv = AEnvironment->UnicodeEnv();
  FMTS = nullptr;
  FhOCIError = Err;
}

void TOCISvcCtx::AllocSvcCtxHandle() {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocSvcCtxHandle();
  FNativeHandle = true;
}

void TOCISvcCtx::AllocPooledSvcCtxHandle(const String& PoolName, OCIAuthInfo* hOCIAuthInfo) {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocPooledSvcCtxHandle(PoolName, hOCIAuthInfo);
  FNativeHandle = true;
}

void TOCISvcCtx::AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                            const String& Password) {
  RENOVO_ASSERT(!FhOCISvcCtx);
  FhOCISvcCtx = FEnvironment->AllocMTSPooledSvcCtxHandle(Server, UserName, Password);
  FNativeHandle = true;
}

void TOCISvcCtx::FreeSvcCtxHandle() {
  if (!FhOCISvcCtx)
    return;
  if (FNativeHandle && FEnvironment)
    FEnvironment->FreeSvcCtxHandle(FhOCISvcCtx);
  FhOCISvcCtx = nullptr;
}

void TOCISvcCtx::AddRef() {
  InterlockedIncrement(FRefCount);
}

void TOCISvcCtx::ReleaseRef() {
  if (InterlockedDecrement(FRefCount) == 0)
    delete this;
}

int& TOCISvcCtx::CallsHandingOver() {
  thread_local int Calls = 0;
  return Calls;
}

void TOCISvcCtx::HandOver(const EOraError& Lost) {
  // A copy: the hook's handling may close the session and clear it.
  if (const TErrorHook Hook = FErrorHook)
    Hook(Lost);
}

int TOCISvcCtx::RefCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(FRefCount)).load();
}

void TOCISvcCtx::Release() {
  if (RefCount() <= 0)
    return;
  if (!(FHome && FHome->Owner() && FHome->Owner()->InDestroying()))
    throw EOCIError(LoadResString(SSvcCtxInUse));
  FreeSvcCtxHandle();
  SetEnvironment(nullptr);
}

TMTSAPI* TOCISvcCtx::MTS() {
  if (!FMTS && FHome)
    FMTS = FHome->MTS();
  return FMTS;
}

void TOCISvcCtx::GetLDA(void* Value) {
  FOCI8->Check(FOCI8->OCISvcCtxToLda(FhOCISvcCtx, FhOCIError, Value), this);
}

void TOCISvcCtx::SetLDA(void* Value) {
  FOCI8->Check(FOCI8->OCILdaToSvcCtx(&FhOCISvcCtx, FhOCIError, Value), this);
}

} // namespace renovo
