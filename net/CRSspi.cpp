// net/CRSspi.cpp - integrated logon tokens through the security library.
//
// The exchange is NTLM's two legs: StartAuthentication must be asked to
// continue (its NEGOTIATE token goes to the server), FinishAuthentication
// must complete (its AUTHENTICATE token answers the server's CHALLENGE).
// Tokens are written into a buffer of the package's largest token size and
// cut to the length the library reports. The library is process-wide state:
// loaded by the first object, under a lock so that two threads creating at
// once load it once, and freed by net's Finalize through the loader that
// loaded it.
#include "net/CRSspi.h"

#include "net/NetInitPrivate.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace renovo {

RENOVO_CLASS_IMPL(TCRNTLMAuth, TObject)

const char16_t* const SecurityProviderNames[3] = {u"negotiate", u"kerberos", u"ntlm"};

static std::mutex SecurityLock;
static TSecurityLibrary* SecurityLoader = nullptr; // the loader of SecurityHandle
static TLibHandle SecurityHandle = nullptr;
static int32_t SecurityLoadError = 0; // the last failed load's error

static void LoadSecurityLibrary() {
  std::lock_guard<std::mutex> Guard(SecurityLock);
  if (SecurityHandle)
    return;
  SecurityLoader = &SecurityLibrary();
  SecurityLoadError = SecurityLoader->Load(SecurityHandle);
  if (SecurityLoadError != 0)
    SecurityHandle = nullptr;
  else if (!SecurityHandle)
    SecurityLoadError = SecLoadModuleNotFound;
}

static bool SecurityLibraryLoaded() {
  std::lock_guard<std::mutex> Guard(SecurityLock);
  return SecurityHandle != nullptr;
}

void FreeSecurityLibrary() {
  std::lock_guard<std::mutex> Guard(SecurityLock);
  if (SecurityHandle)
    SecurityLoader->Free(SecurityHandle);
  SecurityHandle = nullptr;
  SecurityLoader = nullptr;
  SecurityLoadError = 0;
}

TCRNTLMAuth::TCRNTLMAuth() {
  LoadSecurityLibrary();
}

TCRNTLMAuth::~TCRNTLMAuth() {
  ReleaseContext();
  ReleaseCredentials();
}

void TCRNTLMAuth::ReleaseContext() {
  // After net's Finalize the entry points are gone with the library.
  if (FHasContext && FDeleteSecurityContext && SecurityLibraryLoaded())
    FDeleteSecurityContext(&FSslCtxHandle);
  FHasContext = false;
  FSslCtxHandle = TSecHandle();
}

void TCRNTLMAuth::ReleaseCredentials() {
  if (FHasCredentials && FFreeCredentialsHandle && SecurityLibraryLoaded())
    FFreeCredentialsHandle(&FCredNegotiate);
  FHasCredentials = false;
  FCredNegotiate = TSecHandle();
}

int TCRNTLMAuth::BindFunctions() {
  const auto& Names = SecEntryPointNames;
  void* Addresses[std::size(Names)] = {};
  TSecurityLibrary* Loader;
  TLibHandle Library;
  int32_t Result;
  {
    std::lock_guard<std::mutex> Guard(SecurityLock);
    Loader = SecurityLoader;
    Library = SecurityHandle;
    Result = Library ? 0 : (SecurityLoadError ? SecurityLoadError : SecLoadModuleNotFound);
  }
  for (size_t I = 0; I < std::size(Names) && Result == 0; ++I) {
    Result = Loader->Symbol(Library, Names[I], Addresses[I]);
    if (Result == 0 && !Addresses[I])
      Result = SecLoadProcNotFound;
    if (Result != 0)
      Addresses[I] = nullptr;
  }
  FQuerySecurityPackageInfo = reinterpret_cast<TQuerySecurityPackageInfoW>(Addresses[0]);
  FAcquireCredentialsHandle = reinterpret_cast<TAcquireCredentialsHandleW>(Addresses[1]);
  FFreeContextBuffer = reinterpret_cast<TFreeContextBuffer>(Addresses[2]);
  FInitializeSecurityContext = reinterpret_cast<TInitializeSecurityContextW>(Addresses[3]);
  FFreeCredentialsHandle = reinterpret_cast<TFreeCredentialsHandle>(Addresses[4]);
  FDeleteSecurityContext = reinterpret_cast<TDeleteSecurityContext>(Addresses[5]);
  FGetUserNameEx = reinterpret_cast<TGetUserNameExW>(Addresses[6]);
  return Result;
}

int TCRNTLMAuth::Initialize() {
  // What a former Initialize acquired goes through the entry points bound
  // then.
  ReleaseContext();
  ReleaseCredentials();
  const int Bound = BindFunctions();
  if (Bound != 0)
    return Bound;
  const char16_t* Package = SecurityProviderNames[FUsedPackage];
  TSecPkgInfoW* Info = nullptr;
  if (FQuerySecurityPackageInfo(Package, &Info) == SecOk && Info) {
    FMaxMessageLen = Info->cbMaxToken;
    FFreeContextBuffer(Info);
  }
  TSecTimeStamp Expiry{};
  const int Status = FAcquireCredentialsHandle(nullptr, Package, SecCredBoth, nullptr, nullptr,
                                               nullptr, nullptr, &FCredNegotiate, &Expiry);
  FHasCredentials = Status == SecOk;
  return Status;
}

int TCRNTLMAuth::StartAuthentication(TBytes& AuthData) {
  AuthData.assign(FMaxMessageLen, 0);
  if (!FInitializeSecurityContext)
    return SecErrInvalidHandle;
  ReleaseContext();
  TSecBuffer OutBuffer = {FMaxMessageLen, SecBufferToken, AuthData.data()};
  TSecBufferDesc Output = {SecBufferVersion, 1, &OutBuffer};
  uint32_t Attributes = 0;
  TSecTimeStamp Expiry{};
  const int Status = FInitializeSecurityContext(&FCredNegotiate, nullptr, nullptr, IscReqConnection,
                                                0, SecNativeDataRep, nullptr, 0, &FSslCtxHandle,
                                                &Output, &Attributes, &Expiry);
  if (Status != SecContinueNeeded && Status != SecOk)
    return Status;
  FHasContext = true;
  // A first leg that completes at once has written its token too; what
  // follows it in the buffer is not part of it.
  AuthData.resize(std::min<size_t>(OutBuffer.cbBuffer, AuthData.size()));
  return 0;
}

int TCRNTLMAuth::FinishAuthentication(const TBytes& InAuthData, TBytes& OutAuthData) {
  OutAuthData.assign(FMaxMessageLen, 0);
  if (!FInitializeSecurityContext)
    return SecErrInvalidHandle;
  TSecBuffer InBuffers[2] = {
      {static_cast<uint32_t>(InAuthData.size()), SecBufferToken,
       const_cast<uint8_t*>(InAuthData.data())},
      {0, SecBufferEmpty, nullptr},
  };
  TSecBufferDesc Input = {SecBufferVersion, 2, InBuffers};
  TSecBuffer OutBuffer = {FMaxMessageLen, SecBufferToken, OutAuthData.data()};
  TSecBufferDesc Output = {SecBufferVersion, 1, &OutBuffer};
  uint32_t Attributes = 0;
  TSecTimeStamp Expiry{};
  const int Status = FInitializeSecurityContext(&FCredNegotiate, &FSslCtxHandle, nullptr,
                                                IscReqConnection, 0, SecNativeDataRep, &Input, 0,
                                                nullptr, &Output, &Attributes, &Expiry);
  if (Status != SecOk)
    return Status;
  OutAuthData.resize(std::min<size_t>(OutBuffer.cbBuffer, OutAuthData.size()));
  return 0;
}

bool TCRNTLMAuth::GetUserName(Byte NameFormat, char16_t* lpNameBuffer, uint32_t& lpnSize) {
  return FGetUserNameEx && FGetUserNameEx(NameFormat, lpNameBuffer, &lpnSize) != 0;
}

String TCRNTLMAuth::UsedProtocolName() const {
  return SecurityProviderNames[FUsedPackage];
}

} // namespace renovo
