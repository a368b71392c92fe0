// platform/Security.h - the security library of integrated logons in the shape
// of the Security Support Provider Interface: its structures, statuses and the
// seven entry points, bound by name from a library this unit loads. Windows
// loads "secur32.dll"; elsewhere a stand-in offers the same entry points over
// GSSAPI with the NTLM mechanism of gss-ntlmssp.
#pragma once

#include "platform/DynLib.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>

// The calling convention of the interface's entry points.
#ifdef _WIN32
#define RENOVO_SEC_ENTRY __stdcall
#else
#define RENOVO_SEC_ENTRY
#endif

namespace renovo {

// A status of the interface: 0 success, a positive value a success with more
// to do, a negative one a failure.
using TSecurityStatus = int32_t;

constexpr TSecurityStatus SecOk = 0;                      // SEC_E_OK
constexpr TSecurityStatus SecContinueNeeded = 0x00090312; // SEC_I_CONTINUE_NEEDED
constexpr TSecurityStatus SecErrInsufficientMemory = static_cast<int32_t>(0x80090300u);
constexpr TSecurityStatus SecErrInvalidHandle = static_cast<int32_t>(0x80090301u);
constexpr TSecurityStatus SecErrUnsupportedFunction = static_cast<int32_t>(0x80090302u);
constexpr TSecurityStatus SecErrInternalError = static_cast<int32_t>(0x80090304u);
constexpr TSecurityStatus SecErrPackageNotFound = static_cast<int32_t>(0x80090305u);
constexpr TSecurityStatus SecErrInvalidToken = static_cast<int32_t>(0x80090308u);
constexpr TSecurityStatus SecErrLogonDenied = static_cast<int32_t>(0x8009030Cu);
constexpr TSecurityStatus SecErrNoCredentials = static_cast<int32_t>(0x8009030Eu);
constexpr TSecurityStatus SecErrBufferTooSmall = static_cast<int32_t>(0x80090321u);
constexpr TSecurityStatus SecErrInvalidParameter = static_cast<int32_t>(0x8009035Du);

// Buffer descriptions: their version and the buffer types used here. The
// high bits of a buffer type are attribute flags, not part of the type.
constexpr uint32_t SecBufferVersion = 0;
constexpr uint32_t SecBufferEmpty = 0;
constexpr uint32_t SecBufferToken = 2;
constexpr uint32_t SecBufferAttributeMask = 0xF0000000u;

// Credential use.
constexpr uint32_t SecCredInbound = 1;
constexpr uint32_t SecCredOutbound = 2;
constexpr uint32_t SecCredBoth = 3;

// Context requirements of InitializeSecurityContextW, and the same bits in
// the attributes it returns.
constexpr uint32_t IscReqDelegate = 0x1;
constexpr uint32_t IscReqMutualAuth = 0x2;
constexpr uint32_t IscReqReplayDetect = 0x4;
constexpr uint32_t IscReqSequenceDetect = 0x8;
constexpr uint32_t IscReqConfidentiality = 0x10;
constexpr uint32_t IscReqConnection = 0x800;
constexpr uint32_t IscReqIntegrity = 0x10000;

// Data representations.
constexpr uint32_t SecNativeDataRep = 0x10;

// Name formats of GetUserNameExW that the stand-in answers: "DOMAIN\user"
// and the user's full name.
constexpr uint8_t SecNameSamCompatible = 2;
constexpr uint8_t SecNameDisplay = 3;

// Error codes of loading the library and binding its entry points, the
// Windows ones on every system.
constexpr int32_t SecLoadModuleNotFound = 126; // ERROR_MOD_NOT_FOUND
constexpr int32_t SecLoadProcNotFound = 127;   // ERROR_PROC_NOT_FOUND
constexpr int32_t SecLoadInvalidHandle = 6;    // ERROR_INVALID_HANDLE

// The interface's two-word handle of credentials and of security contexts;
// both words 0 for none.
struct TSecHandle {
  NativeUInt dwLower = 0;
  NativeUInt dwUpper = 0;
};

struct TSecBuffer {
  uint32_t cbBuffer;   // bytes in pvBuffer; a call that writes sets the count written
  uint32_t BufferType; // SecBufferToken, SecBufferEmpty, ...
  void* pvBuffer;
};

struct TSecBufferDesc {
  uint32_t ulVersion; // SecBufferVersion
  uint32_t cBuffers;
  TSecBuffer* pBuffers;
};

// A package's description, allocated by the library and released with
// FreeContextBuffer.
struct TSecPkgInfoW {
  uint32_t fCapabilities;
  uint16_t wVersion;
  uint16_t wRPCID;
  uint32_t cbMaxToken; // the largest token the package writes, in bytes
  char16_t* Name;
  char16_t* Comment;
};

// An expiry time: 100-nanosecond ticks since 1601, as two words.
struct TSecTimeStamp {
  uint32_t LowPart;
  int32_t HighPart;
};

#if RENOVO_WIN32_I686
// The structures as "secur32.dll" reads and writes them in the 32-bit program.
static_assert(sizeof(TSecHandle) == 8 && offsetof(TSecHandle, dwUpper) == 4);
static_assert(sizeof(TSecBuffer) == 12 && offsetof(TSecBuffer, pvBuffer) == 8);
static_assert(sizeof(TSecBufferDesc) == 12 && offsetof(TSecBufferDesc, pBuffers) == 8);
static_assert(sizeof(TSecPkgInfoW) == 20 && offsetof(TSecPkgInfoW, cbMaxToken) == 8 &&
              offsetof(TSecPkgInfoW, Name) == 12 && offsetof(TSecPkgInfoW, Comment) == 16);
static_assert(sizeof(TSecTimeStamp) == 8);
#endif

// The entry points with their published signatures. An unsigned long of the
// interface is 32 bits on Windows, so it is uint32_t here.
using TQuerySecurityPackageInfoW = TSecurityStatus(RENOVO_SEC_ENTRY*)(
    const char16_t* pszPackageName, TSecPkgInfoW** ppPackageInfo);
using TAcquireCredentialsHandleW = TSecurityStatus(RENOVO_SEC_ENTRY*)(
    const char16_t* pszPrincipal, const char16_t* pszPackage, uint32_t fCredentialUse,
    void* pvLogonId, void* pAuthData, void* pGetKeyFn, void* pvGetKeyArgument,
    TSecHandle* phCredential, TSecTimeStamp* ptsExpiry);
using TFreeContextBuffer = TSecurityStatus(RENOVO_SEC_ENTRY*)(void* pvContextBuffer);
using TInitializeSecurityContextW = TSecurityStatus(RENOVO_SEC_ENTRY*)(
    TSecHandle* phCredential, TSecHandle* phContext, const char16_t* pszTargetName,
    uint32_t fContextReq, uint32_t Reserved1, uint32_t TargetDataRep, TSecBufferDesc* pInput,
    uint32_t Reserved2, TSecHandle* phNewContext, TSecBufferDesc* pOutput, uint32_t* pfContextAttr,
    TSecTimeStamp* ptsExpiry);
using TFreeCredentialsHandle = TSecurityStatus(RENOVO_SEC_ENTRY*)(TSecHandle* phCredential);
using TDeleteSecurityContext = TSecurityStatus(RENOVO_SEC_ENTRY*)(TSecHandle* phContext);
// On success lpnSize is the name's length without its terminator; on a
// buffer too small it is the length needed with it.
using TGetUserNameExW = uint8_t(RENOVO_SEC_ENTRY*)(int NameFormat, char16_t* lpNameBuffer,
                                                   uint32_t* lpnSize);

// The names the library exports them by.
constexpr const char* SecQuerySecurityPackageInfoName = "QuerySecurityPackageInfoW";
constexpr const char* SecAcquireCredentialsHandleName = "AcquireCredentialsHandleW";
constexpr const char* SecFreeContextBufferName = "FreeContextBuffer";
constexpr const char* SecInitializeSecurityContextName = "InitializeSecurityContextW";
constexpr const char* SecFreeCredentialsHandleName = "FreeCredentialsHandle";
constexpr const char* SecDeleteSecurityContextName = "DeleteSecurityContext";
constexpr const char* SecGetUserNameExName = "GetUserNameExW";
// All seven, in the order of the types above.
inline constexpr const char* SecEntryPointNames[] = {
    SecQuerySecurityPackageInfoName,
    SecAcquireCredentialsHandleName,
    SecFreeContextBufferName,
    SecInitializeSecurityContextName,
    SecFreeCredentialsHandleName,
    SecDeleteSecurityContextName,
    SecGetUserNameExName,
};

// Loading the security library behind a replaceable seam; tests install a
// scripted library through SetSecurityLibrary. Errors are Windows error
// codes on every system (SecLoad...); nothing raises. The calls may come
// from several threads; each Load is released by one Free.
class TSecurityLibrary {
public:
  virtual ~TSecurityLibrary();
  // Loads the library: 0 with Handle set, or the error code with Handle
  // nullptr.
  virtual int32_t Load(TLibHandle& Handle);
  // The entry point Name of Library: 0 with Address set, or the error code
  // with Address nullptr.
  virtual int32_t Symbol(TLibHandle Library, const char* Name, void*& Address);
  // Releases one Load; nullptr is ignored.
  virtual void Free(TLibHandle Library);
};

// The security library in use; the system's unless a test replaced it.
TSecurityLibrary& SecurityLibrary();
// Installs Library (not owned; nullptr restores the system's) and returns the
// previous one.
TSecurityLibrary* SetSecurityLibrary(TSecurityLibrary* Library);

} // namespace renovo
