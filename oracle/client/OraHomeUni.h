// oracle/client/OraHomeUni.h - Oracle homes (places the client library is
// loaded from, and the built-in Direct home), the process-wide list that
// discovers them, and the environments and service contexts a home hands out.
#pragma once

#include "oracle/client/OraCallUni.h"
#include "platform/DynLib.h"
#include "rtl/SyncObjs.h"

#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

class TOracleHomes;
class TOCIEnvironment;
class TOCISvcCtx;

enum TOCICallStyle : uint8_t { OCINone, OCI73, OCI80 };
using TOCICallStyleSet = TSet<TOCICallStyle, 3>;

// A client version: the five numbers of the version text. Versions compare
// by their numbers in order, so 19.21 sorts below 21.1.
struct TOCIVersion {
  int Major = 0;
  int Minor = 0;
  int Update = 0;
  int Patch = 0;
  auto operator<=>(const TOCIVersion&) const = default;
};

// The version number of a version text: each of the first four dot-separated
// numbers in one decimal digit position (9.2.0.1.0 gives 9201, 10.2.0.1.0
// 10201, 19.3.0.0.0 19300). A number above 9 in the minor, update or patch
// place counts as 9 there, so that numbers keep the order of the versions
// they stand for (19.21 gives 19900, below 21.1's 21100).
int OCIVersionNumber(const TOCIVersion& Version);
// The version of a text of dot-separated numbers; a missing or non-numeric
// part is 0.
TOCIVersion ParseOCIVersion(StringView Text);

using TOCIEnvironmentClass = TClass;

// One place the Oracle client library is loaded from. Owns its call tables
// and its environments. Init and Release of all homes are serialised by one
// lock.
class TOracleHome : public TObject {
  RENOVO_CLASS(TOracleHome)
public:
  explicit TOracleHome(TOracleHomes* AOwner);
  ~TOracleHome() override;
  TOracleHome(const TOracleHome&) = delete;
  TOracleHome& operator=(const TOracleHome&) = delete;

  // Finds the library files, loads them and detects the version; nothing
  // when already loaded. Raises "OCI is not found: " + Path, "Cannot load
  // OCI: " + file, "OCI version ... is not supported".
  virtual void Init();
  // Releases the environments and tables and unloads the libraries.
  virtual void Release();
  virtual bool GetInited() const;
  bool Inited() const { return GetInited(); }
  bool Direct() const;

  // The tables, filled on each request; nil when the call styles exclude them.
  TOCI7API* OCI7();
  TOCI8API* OCI8();
  TMTSAPI* MTS();

  // Under the environment lock: a shared environment of this kind when one
  // exists (never for Unique), else a new one appended to the list. The
  // environment is not initialised yet.
  TOCIEnvironment* AllocEnvironment(bool Unique, bool UnicodeEnv, int SubscriptionPort);
  // The listed environment around hOCIEnv, or a new one wrapping it.
  TOCIEnvironment* AllocEnvironment(OCIEnv* hOCIEnv);
  int EnvironmentCount() const { return static_cast<int>(FEnvironments.size()); }
  TOCIEnvironment* GetEnvironment(int Index) const;
  // Removes Env from the list and frees it.
  void FreeEnvironment(TOCIEnvironment* Env);

  void CheckOCI() const;
  void CheckOCI73() const;
  void CheckOCI80() const;
  void CheckOCI81() const;
  void CheckOCI90() const;

  TOracleHomes* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  const String& Path() const { return FPath; }
  const String& TNSPath() const { return FTNSPath; }
  const String& NLSLang() const { return FNLSLang; }
  const String& OCIDLL() const { return FOCIDLL; }
  const String& OCIClientDLL() const { return FOCIClientDLL; }
  const String& OCIVersionSt() const { return FOCIVersionSt; }
  // The version number (OCIVersionNumber) and the version itself.
  int OCIVersion() const { return FOCIVersion; }
  const TOCIVersion& OCIVersionInfo() const { return FOCIVersionInfo; }
  TOCICallStyle OCICallStyle() const { return FOCICallStyle; }
  void SetOCICallStyle(TOCICallStyle Value) { FOCICallStyle = Value; }
  const TOCICallStyleSet& PossibleOCICallStyles() const { return FPossibleOCICallStyles; }
  TLibHandle OCILib() const { return FOCILib; }
  TLibHandle OCIClientLib() const { return FOCIClientLib; }

protected:
  virtual TOCIEnvironmentClass GetEnvironmentClass() const;
  virtual std::unique_ptr<TOCI8API> CreateOCI8API();
  // The constructor's second half; a derived constructor calls it again so
  // that its own CreateOCI8API makes the table.
  void CreateTables();
  std::unique_ptr<TOCIEnvironment> NewEnvironment(bool Unique, bool UnicodeEnv,
                                                  int SubscriptionPort);

  friend class TOracleHomes;
  TOracleHomes* FOwner; // not owned: the list owns the home
  TLibHandle FOCILib = nullptr;
  TLibHandle FOCIClientLib = nullptr;
  std::unique_ptr<TOCI7API> FOCI7;
  std::unique_ptr<TOCI8API> FOCI8;
  std::unique_ptr<TMTSAPI> FMTS;
  std::vector<std::unique_ptr<TOCIEnvironment>> FEnvironments;
  String FName;
  String FPath;
  String FTNSPath;
  String FNLSLang;
  String FOCIDLL;
  String FOCIClientDLL;
  String FOCIVersionSt;
  int FOCIVersion = 0;
  TOCIVersion FOCIVersionInfo;
  TOCICallStyle FOCICallStyle = OCINone;
  bool FOCILite = false;
  TOCICallStyleSet FPossibleOCICallStyles;

private:
  void FindLibraries();
  void DetectVersion();
};

// The built-in home of Direct mode: no library; its table is filled by the
// Direct layer and its environments are TDirectEnvironment.
class TDirectHome : public TOracleHome {
  RENOVO_CLASS(TDirectHome)
public:
  explicit TDirectHome(TOracleHomes* AOwner);
  ~TDirectHome() override;
  // Version 9200, call style OCI80; loads nothing.
  void Init() override;
  bool GetInited() const override;

protected:
  TOCIEnvironmentClass GetEnvironmentClass() const override;
  std::unique_ptr<TOCI8API> CreateOCI8API() override;
};

// The one process-wide list of homes (OracleHomes): discovers the installed
// homes once, on first use, and chooses the default one. Discovery and
// release are serialised by the list's lock.
class TOracleHomes : public TObject {
  RENOVO_CLASS(TOracleHomes)
public:
  TOracleHomes();
  ~TOracleHomes() override;
  TOracleHomes(const TOracleHomes&) = delete;
  TOracleHomes& operator=(const TOracleHomes&) = delete;

  // Discovery: the current directory, the settings store's Oracle keys,
  // the ORACLE_HOME variable, PATH, in that order.
  void Init();
  // Releases and forgets every home; the next request discovers again.
  void Release();
  bool Inited() const { return FInited; }
  bool InDestroying() const { return FInDestroying; }

  int Count();
  TOracleHome* Homes(int Index);
  TOracleHome* Default();
  // Raises "Invalid OracleHome" unless Value is listed.
  void SetDefault(TOracleHome* Value);
  // The Direct home, made once on first request; not in the list.
  TOracleHome* Direct();
  bool IsDirectHome(const TOracleHome* Home) const { return Home && FDirect.get() == Home; }

  TOracleHome* AddHome(const String& Path);
  TOracleHome* AddHome(const String& Name, const String& Path);
  TOracleHome* AddHome(const String& Name, const String& Path, const String& TNSPath, bool IsLite);
  TOracleHome* AddHome(const String& Name, const String& Path, const String& TNSPath,
                       const String& NLSLang, bool IsLite);
  // Empty name: the default; otherwise the first home named exactly so.
  TOracleHome* FindHome(const String& HomeName);
  // FindHome, or raise "Invalid Oracle Home: " + HomeName.
  TOracleHome* GetHome(const String& HomeName);

private:
  TOracleHome* MakeHome(const String& Name, const String& Path, const String& TNSPath,
                        const String& NLSLang, bool IsLite);
  void ReadSettingsHome(const String& Key, const String& SubKey, int Kind);
  void ReadEnvironmentHome();
  void ReadPathHomes();

  TCriticalSection hInitLock;
  bool FInited = false;
  bool FInDestroying = false;
  std::vector<std::unique_ptr<TOracleHome>> FHomes;
  std::once_flag FDirectOnce;
  std::unique_ptr<TOracleHome> FDirect;
  TOracleHome* FDefault = nullptr; // one of FHomes, or nil
};

// The process-wide list, made by the Oracle client library's Initialize.
extern TOracleHomes* OracleHomes;

// Whether Dir holds a client library this process can load.
bool HasOCI(const String& Dir);

// ---------------------------------------------------------------------------
// Environments and service contexts

// Environment switches, fixed at these values (nothing changes them).
extern bool EnvThreaded;
extern bool EnvMutexed;
extern bool EnvShared;
extern bool EnvEvents;
extern int EnvEventsMinVersion;
extern bool EnvNCharLiteralReplace;
extern int DefaultSubscriptionPort;

// Environment creation failed.
class EOCIInitError : public Exception {
  RENOVO_EXCEPTION(EOCIInitError, Exception)
};

// The mode bits OCIEnvCreate gets for a client version with the switches above.
ub4 OCIEnvironmentMode(int Version, bool UnicodeEnv);
// The same for the Direct layer.
ub4 DirectEnvironmentMode(bool UnicodeEnv);

// An environment handle with its error handle, made and cached by a home and
// shared by all who ask for the same kind. Reference counted atomically;
// Init and Release serialised by its own lock.
class TOCIEnvironment : public TObject {
  RENOVO_CLASS(TOCIEnvironment)
public:
  TOCIEnvironment(TOracleHome* AHome, bool AUnique, bool AUnicodeEnv, int ASubscriptionPort);
  // Wraps a handle made elsewhere: not native, not unique.
  TOCIEnvironment(TOracleHome* AHome, OCIEnv* AhOCIEnv);
  ~TOCIEnvironment() override;
  TOCIEnvironment(const TOCIEnvironment&) = delete;
  TOCIEnvironment& operator=(const TOCIEnvironment&) = delete;

  // Creates the handles with the mode bits the client version allows.
  // Raises EOCIInitError "Can't initialize OCI. Error %d".
  virtual void Init();
  // Releases the attached service contexts and frees the handles. Raises
  // "OCI Environment cannot be released, because it is being used" while
  // references remain, unless the home list is being destroyed.
  virtual void Release();

  void AddRef();
  // At 0: a unique environment leaves its home's list and is freed; one
  // without a home frees itself; a shared one stays cached.
  void ReleaseRef();
  int RefCount() const;

  OCIError* AllocErrorHandle();
  void FreeErrorHandle(OCIError* h);
  OCISvcCtx* AllocSvcCtxHandle();
  void FreeSvcCtxHandle(OCISvcCtx* h);
  OCISvcCtx* AllocPooledSvcCtxHandle(const String& PoolName, OCIAuthInfo* hOCIAuthInfo);
  OCISvcCtx* AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                        const String& Password);

  TOracleHome* Home() const { return FHome; }
  bool Unique() const { return FUnique; }
  bool UnicodeEnv() const { return FUnicodeEnv; }
  int SubscriptionPort() const { return FSubscriptionPort; }
  OCIEnv* hOCIEnv() const { return FhOCIEnv; }
  OCIError* hOCIError() const { return FhOCIError; }
  bool Inited() const { return FInited; }
  bool NativeHandle() const { return FNativeHandle; }
  int SvcCtxCount() const;

protected:
  friend class TOCISvcCtx;
  void AddSvcCtx(TOCISvcCtx* Ctx);
  void RemoveSvcCtx(TOCISvcCtx* Ctx);
  TOCI8API& API() const;

  TCriticalSection hInitLock;
  TOracleHome* FHome; // not owned: the home owns the environment (nil: self-owned)
  bool FUnique = false;
  bool FUnicodeEnv = false;
  int FSubscriptionPort = 0;
  OCIEnv* FhOCIEnv = nullptr;
  OCIError* FhOCIError = nullptr;
  bool FNativeHandle = true;
  std::vector<TOCISvcCtx*> FOCISvcCtxs; // attached, not owned
  int32_t FRefCount = 0;
  bool FInited = false;
};

// The environment of the Direct home: the Direct layer's mode bits, no
// version tests. Raises "Can't initialize Direct mode".
class TDirectEnvironment : public TOCIEnvironment {
  RENOVO_CLASS(TDirectEnvironment)
public:
  using TOCIEnvironment::TOCIEnvironment;
  ~TDirectEnvironment() override;
  void Init() override;
};

// A service-context handle with its own error handle, attached to an
// environment. Reference counted atomically; frees itself at 0.
class TOCISvcCtx : public TObject {
  RENOVO_CLASS(TOCISvcCtx)
public:
  TOCISvcCtx(TOCIEnvironment* AEnvironment, bool AUseUnicode);
  // Wraps a handle made elsewhere: not freed here.
  TOCISvcCtx(TOCIEnvironment* AEnvironment, OCISvcCtx* AhOCISvcCtx, bool AUseUnicode);
  ~TOCISvcCtx() override;
  TOCISvcCtx(const TOCISvcCtx&) = delete;
  TOCISvcCtx& operator=(const TOCISvcCtx&) = delete;

  // Attaches to AEnvironment (nil: detaches).
  void SetEnvironment(TOCIEnvironment* AEnvironment);

  // Each requires that no handle is held yet (EAssertionFailed otherwise).
  void AllocSvcCtxHandle();
  void AllocPooledSvcCtxHandle(const String& PoolName, OCIAuthInfo* hOCIAuthInfo);
  void AllocMTSPooledSvcCtxHandle(const String& Server, const String& UserName,
                                  const String& Password);
  void FreeSvcCtxHandle();

  void AddRef();
  // At 0 the context frees itself.
  void ReleaseRef();
  int RefCount() const;

  // Called by the environment's release: raises "OCISvcCtx cannot be
  // released, because it is being used" while referenced, unless the home
  // list is being destroyed (then frees the handle and detaches).
  void Release();

  void GetLDA(void* Value);
  void SetLDA(void* Value);

  TOCIEnvironment* Environment() const { return FEnvironment; }
  TOracleHome* Home() const { return FHome; }
  TOCI7API* OCI7() const { return FOCI7; }
  TOCI8API* OCI8() const { return FOCI8; }
  TMTSAPI* MTS();
  OCIEnv* hOCIEnv() const { return FhOCIEnv; }
  OCISvcCtx* hOCISvcCtx() const { return FhOCISvcCtx; }
  OCIError* hOCIError() const { return FhOCIError; }
  bool UnicodeEnv() const { return FUnicodeEnv; }
  bool UseUnicode() const { return FUseUnicode; }

private:
  TOCIEnvironment* FEnvironment = nullptr; // not owned; counted
  TOracleHome* FHome = nullptr;            // the environment's
  TOCI7API* FOCI7 = nullptr;               // the home's tables
  TOCI8API* FOCI8 = nullptr;
  TMTSAPI* FMTS = nullptr;
  OCIEnv* FhOCIEnv = nullptr;
  OCISvcCtx* FhOCISvcCtx = nullptr;
  OCIError* FhOCIError = nullptr;
  bool FNativeHandle = true;
  bool FUnicodeEnv = false;
  bool FUseUnicode = false;
  int32_t FRefCount = 0;
};

} // namespace renovo
