// net/CRSspi.h - integrated logon: the two client tokens of an NTLM exchange
// made with the credentials of the user the process runs as, through the
// security library that platform/Security.h loads and binds by name.
#pragma once

#include "platform/Security.h"
#include "rtl/System.h"

namespace renovo {

enum TSecurityProvider : uint8_t { spNegotiate, spKerberos, spNTLM };

// The package name of each TSecurityProvider: "negotiate", "kerberos", "ntlm".
extern const char16_t* const SecurityProviderNames[3];

// One client's side of an exchange: Initialize, StartAuthentication (the
// first token, for the server), FinishAuthentication (the answer to the
// server's challenge). Nothing raises: every failure is the returned status,
// a Windows error code from BindFunctions, an interface status from the
// others. The security library is loaded by the first object the process
// creates and stays loaded until net's Finalize; objects must be gone by
// then. One object serves one thread at a time.
class TCRNTLMAuth : public TObject {
  RENOVO_CLASS(TCRNTLMAuth)
public:
  // Loads the security library when the process has not yet done so; a
  // failed load shows as Initialize's result.
  TCRNTLMAuth();
  // Deletes the security context and frees the credentials this object
  // acquired.
  ~TCRNTLMAuth() override;
  TCRNTLMAuth(const TCRNTLMAuth&) = delete;
  TCRNTLMAuth& operator=(const TCRNTLMAuth&) = delete;

  // Binds the seven entry points in order: 0, or the error of the load or of
  // the first name missing, with that entry point and the later ones
  // unbound.
  virtual int BindFunctions();
  // Binds the entry points, takes the package's largest token size and
  // acquires the process user's credentials: 0 or the status. Called again,
  // it releases what the former call and exchange acquired.
  virtual int Initialize();

  // The first token: 0 with AuthData cut to the token written, or the status
  // with AuthData left at the package's largest token size. Starts a new
  // context each time (SecErrInvalidHandle before Initialize has bound the
  // entry points).
  int StartAuthentication(TBytes& AuthData);
  // The answer to the server's token InAuthData: 0 when the exchange is
  // complete, with OutAuthData cut to the token written; any other status,
  // the request to continue included, with OutAuthData at full size.
  int FinishAuthentication(const TBytes& InAuthData, TBytes& OutAuthData);
  // The process user's name in NameFormat (the interface's name formats).
  // lpnSize: the buffer's size in UTF-16 code units; on success the name's
  // length, on a buffer too small the size needed. False when the library's
  // entry point is unbound.
  bool GetUserName(Byte NameFormat, char16_t* lpNameBuffer, uint32_t& lpnSize);

  String UsedProtocolName() const;

private:
  // Deletes the context and frees the credentials acquired here, each once.
  void ReleaseContext();
  void ReleaseCredentials();

  TSecurityProvider FUsedPackage = spNTLM;
  uint32_t FMaxMessageLen = 0;
  TSecHandle FCredNegotiate;
  TSecHandle FSslCtxHandle;
  TQuerySecurityPackageInfoW FQuerySecurityPackageInfo = nullptr;
  TAcquireCredentialsHandleW FAcquireCredentialsHandle = nullptr;
  TFreeContextBuffer FFreeContextBuffer = nullptr;
  TInitializeSecurityContextW FInitializeSecurityContext = nullptr;
  TFreeCredentialsHandle FFreeCredentialsHandle = nullptr;
  TDeleteSecurityContext FDeleteSecurityContext = nullptr;
  TGetUserNameExW FGetUserNameEx = nullptr;
  bool FHasCredentials = false; // FCredNegotiate holds acquired credentials
  bool FHasContext = false;     // FSslCtxHandle holds a context made here
};

} // namespace renovo
