// platform/SecurityPosix.cpp - the security library where Windows has none: a
// stand-in that offers the interface's seven entry points over GSSAPI with
// the NTLM mechanism of gss-ntlmssp.
#include "platform/Security.h"

#include <cstdlib>
#include <cstring>
#include <gssapi/gssapi.h>
#include <iterator>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

// How the stand-in works:
// - Load binds the GSSAPI library (libgssapi_krb5, through the platform's
//   loader) on the first of its Loads and releases it on the last Free, with
//   every credential and context still open. The library handle it hands out
//   is the stand-in's own state.
// - The one package is "ntlm", found while the GSSAPI library offers the
//   NTLM mechanism. Its credentials are the process user's entry in the file
//   gss-ntlmssp reads (NTLM_USER_FILE), which stands in for what a Windows
//   logon holds. They are asked for by the process user's name: asked for no
//   name, gss-ntlmssp would take the file's first entry, whoever it belongs
//   to.
// - Credentials and contexts are kept in tables under an id, which is the
//   handle's lower word; the upper word tells which kind of handle it is. A
//   stale or foreign handle is therefore found missing, never followed.
// - Contexts are started without a target name on the caller's side, which
//   GSSAPI refuses; the stand-in names a fixed host-based service, which NTLM
//   does not check. Every token the mechanism writes is copied into the
//   caller's token buffer with its length.
// - One lock serializes the entry points: an NTLM step costs microseconds,
//   and the tables and the GSSAPI library's lifetime stay simple.

namespace renovo {

// The largest token the stand-in writes, as Windows' NTLM package has it. An
// NTLM AUTHENTICATE message is about 250 bytes plus the target information
// the server sent in its challenge.
static constexpr uint32_t NtlmMaxToken = 2888;

static constexpr const char* GssLibraryName = "libgssapi_krb5.so.2";
// The service named as target; NTLM does not check it.
static constexpr const char* FixedTargetName = "host@localhost";

// Object identifiers: the NTLM mechanism (1.3.6.1.4.1.311.2.2.10), and the
// name types of a user (1.2.840.113554.1.2.1.1) and a host-based service
// (1.2.840.113554.1.2.1.4). Spelt out so that no data symbol of the GSSAPI
// library is linked.
static gss_OID_desc NtlmMechanism = {10,
                                     const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
static gss_OID_desc UserNameType = {10,
                                    const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x01")};
static gss_OID_desc ServiceNameType = {
    10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x04")};

// The upper word of each kind of handle.
static constexpr NativeUInt CredentialTag = 0x4E544331; // "NTC1"
static constexpr NativeUInt ContextTag = 0x4E545831;    // "NTX1"

// The context requirements that have a GSSAPI flag, and those flags.
struct TFlagPair {
  uint32_t Isc;
  OM_uint32 Gss;
};
static constexpr TFlagPair FlagPairs[] = {
    {IscReqDelegate, GSS_C_DELEG_FLAG},       {IscReqMutualAuth, GSS_C_MUTUAL_FLAG},
    {IscReqReplayDetect, GSS_C_REPLAY_FLAG},  {IscReqSequenceDetect, GSS_C_SEQUENCE_FLAG},
    {IscReqConfidentiality, GSS_C_CONF_FLAG}, {IscReqIntegrity, GSS_C_INTEG_FLAG},
};

namespace {

// The GSSAPI calls the stand-in makes, bound at Load.
struct TGssCalls {
  decltype(&::gss_import_name) ImportName = nullptr;
  decltype(&::gss_release_name) ReleaseName = nullptr;
  decltype(&::gss_acquire_cred) AcquireCred = nullptr;
  decltype(&::gss_release_cred) ReleaseCred = nullptr;
  decltype(&::gss_init_sec_context) InitSecContext = nullptr;
  decltype(&::gss_delete_sec_context) DeleteSecContext = nullptr;
  decltype(&::gss_release_buffer) ReleaseBuffer = nullptr;
  decltype(&::gss_indicate_mechs) IndicateMechs = nullptr;
  decltype(&::gss_release_oid_set) ReleaseOidSet = nullptr;
};

// The stand-in's process-wide state; every member is guarded by Lock.
struct TStandIn {
  std::mutex Lock;
  int Loads = 0;
  TLibHandle Gss = nullptr;
  TGssCalls Calls;
  NativeUInt NextId = 1;
  std::map<NativeUInt, gss_cred_id_t> Credentials;
  std::map<NativeUInt, gss_ctx_id_t> Contexts;
};

} // namespace

static TStandIn& StandIn() {
  static TStandIn State;
  return State;
}

template <typename T>
static bool BindGss(TLibHandle Library, const char* Name, T& Call) {
  Call = reinterpret_cast<T>(DynamicLibraries().Symbol(Library, Name));
  return Call != nullptr;
}

static bool BindGssCalls(TLibHandle Library, TGssCalls& C) {
  return BindGss(Library, "gss_import_name", C.ImportName) &&
         BindGss(Library, "gss_release_name", C.ReleaseName) &&
         BindGss(Library, "gss_acquire_cred", C.AcquireCred) &&
         BindGss(Library, "gss_release_cred", C.ReleaseCred) &&
         BindGss(Library, "gss_init_sec_context", C.InitSecContext) &&
         BindGss(Library, "gss_delete_sec_context", C.DeleteSecContext) &&
         BindGss(Library, "gss_release_buffer", C.ReleaseBuffer) &&
         BindGss(Library, "gss_indicate_mechs", C.IndicateMechs) &&
         BindGss(Library, "gss_release_oid_set", C.ReleaseOidSet);
}

// The interface's status for a GSSAPI result.
static TSecurityStatus StatusFromGss(OM_uint32 Major) {
  if (GSS_ERROR(Major) == 0)
    return (Major & GSS_S_CONTINUE_NEEDED) ? SecContinueNeeded : SecOk;
  switch (GSS_ROUTINE_ERROR(Major)) {
  case GSS_S_BAD_MECH:
    return SecErrPackageNotFound;
  case GSS_S_NO_CRED:
  case GSS_S_CREDENTIALS_EXPIRED:
    return SecErrNoCredentials;
  case GSS_S_DEFECTIVE_TOKEN:
  case GSS_S_BAD_SIG:
  case GSS_S_BAD_BINDINGS:
    return SecErrInvalidToken;
  case GSS_S_DEFECTIVE_CREDENTIAL:
  case GSS_S_UNAUTHORIZED:
    return SecErrLogonDenied;
  case GSS_S_NO_CONTEXT:
  case GSS_S_CONTEXT_EXPIRED:
    return SecErrInvalidHandle;
  default:
    return SecErrInternalError;
  }
}

// ASCII case-insensitive comparison of a package name with "ntlm".
static bool IsNtlmPackage(const char16_t* Name) {
  static constexpr char Ntlm[] = "ntlm";
  if (!Name)
    return false;
  for (size_t I = 0; I < 4; ++I) {
    char16_t C = Name[I];
    if (C >= u'A' && C <= u'Z')
      C = static_cast<char16_t>(C - u'A' + u'a');
    if (C != static_cast<char16_t>(Ntlm[I]))
      return false;
  }
  return Name[4] == 0;
}

static bool NtlmMechanismInstalled(TStandIn& S) {
  OM_uint32 Minor = 0;
  gss_OID_set Mechs = GSS_C_NO_OID_SET;
  if (GSS_ERROR(S.Calls.IndicateMechs(&Minor, &Mechs)) || !Mechs)
    return false;
  bool Found = false;
  for (size_t I = 0; I < Mechs->count && !Found; ++I)
    Found =
        Mechs->elements[I].length == NtlmMechanism.length &&
        std::memcmp(Mechs->elements[I].elements, NtlmMechanism.elements, NtlmMechanism.length) == 0;
  S.Calls.ReleaseOidSet(&Minor, &Mechs);
  return Found;
}

// The process user's passwd entry fields: login name and full name.
static bool ProcessUser(std::string& Login, std::string& FullName) {
  long Size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
  passwd Entry{};
  passwd* Found = nullptr;
  while (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == ERANGE)
    Buffer.resize(Buffer.size() * 2);
  if (!Found || !Found->pw_name)
    return false;
  Login = Found->pw_name;
  const char* Gecos = Found->pw_gecos ? Found->pw_gecos : "";
  FullName.assign(Gecos, std::strcspn(Gecos, ","));
  return true;
}

static void SetExpiryNever(TSecTimeStamp* Expiry) {
  if (Expiry) {
    Expiry->LowPart = 0xFFFFFFFFu;
    Expiry->HighPart = 0x7FFFFFFF;
  }
}

// The first token buffer of Desc, or nullptr.
static TSecBuffer* TokenBuffer(TSecBufferDesc* Desc) {
  if (!Desc || !Desc->pBuffers)
    return nullptr;
  for (uint32_t I = 0; I < Desc->cBuffers; ++I)
    if ((Desc->pBuffers[I].BufferType & ~SecBufferAttributeMask) == SecBufferToken)
      return &Desc->pBuffers[I];
  return nullptr;
}

template <typename T>
static T* FindHandle(std::map<NativeUInt, T>& Table, const TSecHandle* Handle, NativeUInt Tag) {
  if (!Handle || Handle->dwUpper != Tag)
    return nullptr;
  auto It = Table.find(Handle->dwLower);
  return It == Table.end() ? nullptr : &It->second;
}

static TSecurityStatus RENOVO_SEC_ENTRY StandInQueryPackageInfo(const char16_t* PackageName,
                                                                TSecPkgInfoW** PackageInfo) {
  static constexpr char16_t Name[] = u"NTLM";
  static constexpr char16_t Comment[] = u"NTLM through GSSAPI";
  if (!PackageInfo)
    return SecErrInvalidParameter;
  *PackageInfo = nullptr;
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (!S.Gss)
    return SecErrInternalError;
  if (!IsNtlmPackage(PackageName) || !NtlmMechanismInstalled(S))
    return SecErrPackageNotFound;
  // One block with the strings after the record, so that one
  // FreeContextBuffer releases it all.
  auto* Info =
      static_cast<TSecPkgInfoW*>(std::malloc(sizeof(TSecPkgInfoW) + sizeof Name + sizeof Comment));
  if (!Info)
    return SecErrInsufficientMemory;
  auto* Strings = reinterpret_cast<char16_t*>(Info + 1);
  std::memcpy(Strings, Name, sizeof Name);
  std::memcpy(Strings + std::size(Name), Comment, sizeof Comment);
  Info->fCapabilities = 0x10; // SECPKG_FLAG_CONNECTION: tokens of a connection's exchange
  Info->wVersion = 1;
  Info->wRPCID = 10; // RPC_C_AUTHN_WINNT
  Info->cbMaxToken = NtlmMaxToken;
  Info->Name = Strings;
  Info->Comment = Strings + std::size(Name);
  *PackageInfo = Info;
  return SecOk;
}

static TSecurityStatus RENOVO_SEC_ENTRY
StandInAcquireCredentials(const char16_t* Principal, const char16_t* Package,
                          uint32_t CredentialUse, void* LogonId, void* AuthData, void* GetKeyFn,
                          void* /*GetKeyArgument*/, TSecHandle* Credential, TSecTimeStamp* Expiry) {
  if (!Credential)
    return SecErrInvalidParameter;
  if (!IsNtlmPackage(Package))
    return SecErrPackageNotFound;
  // Only the process user's own credentials are offered.
  if (Principal || LogonId || AuthData || GetKeyFn)
    return SecErrUnsupportedFunction;
  gss_cred_usage_t Usage;
  switch (CredentialUse) {
  case SecCredInbound:
    Usage = GSS_C_ACCEPT;
    break;
  case SecCredOutbound:
    Usage = GSS_C_INITIATE;
    break;
  case SecCredBoth:
    Usage = GSS_C_BOTH;
    break;
  default:
    return SecErrInvalidParameter;
  }
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (!S.Gss)
    return SecErrInternalError;

  OM_uint32 Minor = 0;
  gss_name_t Name = GSS_C_NO_NAME;
  // An acceptor's credentials are the server's, taken from the user file
  // when a client's answer comes; only a client's are the process user's.
  if (Usage != GSS_C_ACCEPT) {
    std::string Login, FullName;
    if (!ProcessUser(Login, FullName))
      return SecErrNoCredentials;
    gss_buffer_desc NameText = {Login.size(), Login.data()};
    if (GSS_ERROR(S.Calls.ImportName(&Minor, &NameText, &UserNameType, &Name)))
      return SecErrInternalError;
  }
  gss_OID_set_desc Mechs = {1, &NtlmMechanism};
  gss_cred_id_t Cred = GSS_C_NO_CREDENTIAL;
  const OM_uint32 Major =
      S.Calls.AcquireCred(&Minor, Name, GSS_C_INDEFINITE, &Mechs, Usage, &Cred, nullptr, nullptr);
  if (Name != GSS_C_NO_NAME)
    S.Calls.ReleaseName(&Minor, &Name);
  if (GSS_ERROR(Major)) {
    // gss-ntlmssp reports a missing user file or entry as a general failure.
    const TSecurityStatus Status = StatusFromGss(Major);
    return Status == SecErrInternalError ? SecErrNoCredentials : Status;
  }
  const NativeUInt Id = S.NextId++;
  S.Credentials[Id] = Cred;
  Credential->dwLower = Id;
  Credential->dwUpper = CredentialTag;
  SetExpiryNever(Expiry);
  return SecOk;
}

static TSecurityStatus RENOVO_SEC_ENTRY StandInFreeContextBuffer(void* Buffer) {
  std::free(Buffer);
  return SecOk;
}

static TSecurityStatus RENOVO_SEC_ENTRY StandInInitializeContext(
    TSecHandle* Credential, TSecHandle* Context, const char16_t* /*TargetName*/,
    uint32_t ContextReq, uint32_t /*Reserved1*/, uint32_t /*TargetDataRep*/, TSecBufferDesc* Input,
    uint32_t /*Reserved2*/, TSecHandle* NewContext, TSecBufferDesc* Output, uint32_t* ContextAttr,
    TSecTimeStamp* Expiry) {
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (!S.Gss)
    return SecErrInternalError;
  gss_cred_id_t* Cred = FindHandle(S.Credentials, Credential, CredentialTag);
  if (!Cred)
    return SecErrInvalidHandle;
  gss_ctx_id_t* Existing = nullptr;
  if (Context) {
    Existing = FindHandle(S.Contexts, Context, ContextTag);
    if (!Existing)
      return SecErrInvalidHandle;
  } else if (!NewContext) {
    return SecErrInvalidParameter;
  }
  TSecBuffer* OutToken = TokenBuffer(Output);
  if (!OutToken)
    return SecErrInvalidParameter;
  gss_buffer_desc InToken = GSS_C_EMPTY_BUFFER;
  if (TSecBuffer* In = TokenBuffer(Input)) {
    InToken.length = In->cbBuffer;
    InToken.value = In->pvBuffer;
  }

  OM_uint32 Minor = 0;
  gss_buffer_desc TargetText = {std::strlen(FixedTargetName), const_cast<char*>(FixedTargetName)};
  gss_name_t Target = GSS_C_NO_NAME;
  if (GSS_ERROR(S.Calls.ImportName(&Minor, &TargetText, &ServiceNameType, &Target)))
    return SecErrInternalError;
  OM_uint32 ReqFlags = 0;
  for (const TFlagPair& P : FlagPairs)
    if (ContextReq & P.Isc)
      ReqFlags |= P.Gss;
  gss_ctx_id_t Ctx = Existing ? *Existing : GSS_C_NO_CONTEXT;
  gss_buffer_desc Token = GSS_C_EMPTY_BUFFER;
  OM_uint32 RetFlags = 0;
  const OM_uint32 Major = S.Calls.InitSecContext(
      &Minor, *Cred, &Ctx, Target, &NtlmMechanism, ReqFlags, 0, GSS_C_NO_CHANNEL_BINDINGS,
      InToken.length ? &InToken : GSS_C_NO_BUFFER, nullptr, &Token, &RetFlags, nullptr);
  S.Calls.ReleaseName(&Minor, &Target);

  TSecurityStatus Status = StatusFromGss(Major);
  if (Status == SecOk || Status == SecContinueNeeded) {
    if (Token.length > NtlmMaxToken || Token.length > OutToken->cbBuffer ||
        (Token.length && !OutToken->pvBuffer))
      Status = SecErrBufferTooSmall;
    else {
      if (Token.length)
        std::memcpy(OutToken->pvBuffer, Token.value, Token.length);
      OutToken->cbBuffer = static_cast<uint32_t>(Token.length);
    }
  }
  S.Calls.ReleaseBuffer(&Minor, &Token);

  if (Existing) {
    // A later step: the context stays the caller's to delete, even failed.
    *Existing = Ctx;
    if (NewContext && NewContext != Context)
      *NewContext = *Context;
  } else if (Status == SecOk || Status == SecContinueNeeded) {
    const NativeUInt Id = S.NextId++;
    S.Contexts[Id] = Ctx;
    NewContext->dwLower = Id;
    NewContext->dwUpper = ContextTag;
  } else if (Ctx != GSS_C_NO_CONTEXT) {
    // A failed first step makes no context.
    S.Calls.DeleteSecContext(&Minor, &Ctx, GSS_C_NO_BUFFER);
  }
  if (ContextAttr) {
    *ContextAttr = ContextReq & IscReqConnection;
    for (const TFlagPair& P : FlagPairs)
      if (RetFlags & P.Gss)
        *ContextAttr |= P.Isc;
  }
  SetExpiryNever(Expiry);
  return Status;
}

static TSecurityStatus RENOVO_SEC_ENTRY StandInFreeCredentials(TSecHandle* Credential) {
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  gss_cred_id_t* Cred = S.Gss ? FindHandle(S.Credentials, Credential, CredentialTag) : nullptr;
  if (!Cred)
    return SecErrInvalidHandle;
  OM_uint32 Minor = 0;
  S.Calls.ReleaseCred(&Minor, Cred);
  S.Credentials.erase(Credential->dwLower);
  return SecOk;
}

static TSecurityStatus RENOVO_SEC_ENTRY StandInDeleteContext(TSecHandle* Context) {
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  gss_ctx_id_t* Ctx = S.Gss ? FindHandle(S.Contexts, Context, ContextTag) : nullptr;
  if (!Ctx)
    return SecErrInvalidHandle;
  OM_uint32 Minor = 0;
  if (*Ctx != GSS_C_NO_CONTEXT)
    S.Calls.DeleteSecContext(&Minor, Ctx, GSS_C_NO_BUFFER);
  S.Contexts.erase(Context->dwLower);
  return SecOk;
}

// The short host name in capitals, as Windows names a computer's own
// accounts' domain.
static std::string ComputerName() {
  char Host[256] = {};
  if (::gethostname(Host, sizeof Host - 1) != 0)
    return std::string();
  std::string Name(Host, std::strcspn(Host, "."));
  for (char& C : Name)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  return Name;
}

static uint8_t RENOVO_SEC_ENTRY StandInGetUserNameEx(int NameFormat, char16_t* NameBuffer,
                                                     uint32_t* Size) {
  std::string Login, FullName;
  if (!Size || !ProcessUser(Login, FullName))
    return 0;
  std::string Name;
  if (NameFormat == SecNameSamCompatible) {
    const std::string Computer = ComputerName();
    if (Computer.empty())
      return 0;
    Name = Computer + "\\" + Login;
  } else if (NameFormat == SecNameDisplay && !FullName.empty()) {
    Name = FullName;
  } else {
    return 0; // no meaning here
  }
  const String Wide = Utf8ToString(Name);
  if (!NameBuffer || *Size <= Wide.size()) {
    *Size = static_cast<uint32_t>(Wide.size() + 1);
    return 0;
  }
  std::memcpy(NameBuffer, Wide.c_str(), (Wide.size() + 1) * sizeof(char16_t));
  *Size = static_cast<uint32_t>(Wide.size());
  return 1;
}

int32_t TSecurityLibrary::Load(TLibHandle& Handle) {
  Handle = nullptr;
  TStandIn& S = StandIn();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Loads == 0) {
    String Error;
    TLibHandle Gss = DynamicLibraries().Load(Utf8ToString(GssLibraryName), Error);
    if (!Gss)
      return SecLoadModuleNotFound;
    if (!BindGssCalls(Gss, S.Calls)) {
      DynamicLibraries().Free(Gss);
      S.Calls = TGssCalls();
      return SecLoadProcNotFound;
    }
    S.Gss = Gss;
  }
  ++S.Loads;
  Handle = &S;
  return 0;
}

int32_t TSecurityLibrary::Symbol(TLibHandle Library, const char* Name, void*& Address) {
  // In the order of SecEntryPointNames.
  static void* const Addresses[] = {
      reinterpret_cast<void*>(&StandInQueryPackageInfo),
      reinterpret_cast<void*>(&StandInAcquireCredentials),
      reinterpret_cast<void*>(&StandInFreeContextBuffer),
      reinterpret_cast<void*>(&StandInInitializeContext),
      reinterpret_cast<void*>(&StandInFreeCredentials),
      reinterpret_cast<void*>(&StandInDeleteContext),
      reinterpret_cast<void*>(&StandInGetUserNameEx),
  };
  static_assert(std::size(Addresses) == std::size(SecEntryPointNames));
  Address = nullptr;
  if (!Library || Library != &StandIn())
    return SecLoadInvalidHandle;
  for (size_t I = 0; I < std::size(Addresses); ++I)
    if (std::strcmp(SecEntryPointNames[I], Name) == 0) {
      Address = Addresses[I];
      return 0;
    }
  return SecLoadProcNotFound;
}

void TSecurityLibrary::Free(TLibHandle Library) {
  TStandIn& S = StandIn();
  if (!Library || Library != &S)
    return;
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Loads == 0 || --S.Loads > 0)
    return;
  // The last Free: what callers left open goes with the GSSAPI library.
  OM_uint32 Minor = 0;
  for (auto& [Id, Ctx] : S.Contexts)
    if (Ctx != GSS_C_NO_CONTEXT)
      S.Calls.DeleteSecContext(&Minor, &Ctx, GSS_C_NO_BUFFER);
  for (auto& [Id, Cred] : S.Credentials)
    S.Calls.ReleaseCred(&Minor, &Cred);
  S.Contexts.clear();
  S.Credentials.clear();
  DynamicLibraries().Free(S.Gss);
  S.Gss = nullptr;
  S.Calls = TGssCalls();
}

} // namespace renovo
