// oracle/client/OraCallUni.h - the call-interface unit: the call tables
// through which every Oracle call goes (filled from a client library or by the
// Direct layer), the Oracle homes they are loaded from with the process-wide
// list that discovers them, environments and service contexts, text
// marshalling, Oracle character sets of code pages, and Oracle format models
// that write dates and times the way the process settings do.
#pragma once

#include "oracle/client/OCIConstants.h"
#include "oracle/client/OCIEntries.h"
#include "oracle/client/OraErrorUni.h"
#include "platform/DynLib.h"
#include "platform/Types.h"
#include "rtl/ScopeExit.h"
#include "rtl/SyncObjs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

class TOracleHome;
class TOCISvcCtx;

// ---------------------------------------------------------------------------
// The not-linked stubs

// Raises SOCINotLinked.
[[noreturn]] void OCINotLinked();

// The stub of an entry type: takes the entry's arguments, so that calling it
// through the entry is well-defined, and raises SOCINotLinked.
template <typename Fn>
struct TOCIStub;
template <typename R, typename... A>
struct TOCIStub<R(RENOVO_OCI_CALL*)(A...)> {
  static R RENOVO_OCI_CALL Call(A...) { OCINotLinked(); }
};
template <typename Fn>
constexpr Fn OCIStub() {
  return &TOCIStub<Fn>::Call;
}
// Whether an entry holds its stub.
template <typename Fn>
bool IsOCIStub(Fn Entry) {
  return Entry == &TOCIStub<Fn>::Call;
}

// The entry types, named as the entries with a leading underscore.
#define RENOVO_OCI_ENTRY_TYPE(G, F, E, R, P) using _##F = R(RENOVO_OCI_CALL*) P;
RENOVO_OCI8_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
#undef RENOVO_OCI_ENTRY_TYPE
#define RENOVO_OCI_ENTRY_TYPE(F, R, P) using _##F = R(RENOVO_OCI_CALL*) P;
RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
#undef RENOVO_OCI_ENTRY_TYPE

// ---------------------------------------------------------------------------
// Call tables

// The base of all call tables: owned by one Oracle home, filled once on first
// use, back on the stubs after Release. Init and Release are serialised by
// the table's lock; entries are read without one.
class TOCIAPI : public TObject {
  RENOVO_CLASS(TOCIAPI)
public:
  // A derived constructor calls its own Release, so that every entry holds
  // its stub from the start.
  explicit TOCIAPI(TOracleHome* AHome);
  ~TOCIAPI() override;
  TOCIAPI(const TOCIAPI&) = delete;
  TOCIAPI& operator=(const TOCIAPI&) = delete;

  virtual void Init() = 0;
  virtual void Release() = 0;

  TOracleHome* Home() const { return FHome; }
  bool Inited() const { return FInited; }

  // The address of export Name in the home's OCI library; nullptr when the
  // library is not loaded or lacks it (the caller keeps the stub).
  void* GetProc(const char* Name) const;
  // The same from the home's separate client library when one is loaded,
  // else from the OCI library.
  void* GetClientProc(const char* Name) const;
  static bool HasProc(TLibHandle Library, const char* Name);

protected:
  TCriticalSection hInitLock;
  TOracleHome* FHome; // not owned: the home owns the table
  bool FInited = false;
};

// The groups in which TOCI8API::Init fills its entries.
enum TOCIEntryGroup : uint8_t {
  egBase,        // from the OCI library when the home allows the OCI80 style
  egObject,      // the object interface, with the base group, when OCIObjectSupport
  egV8100,       // client version 8100 and above
  egV9000,       // client version 9000 and above
  egV9000Client, // the same, from the separate client library when one is loaded
  egV10000,      // client version 10000 and above
  egDirectOnly,  // never from a library: only the Direct layer serves them
};

// Process-wide switch: when false, Init leaves the object group on the stub.
extern bool OCIObjectSupport;

// The version 8 and later call table: one typed entry per entry point.
class TOCI8API : public TOCIAPI {
  RENOVO_CLASS(TOCI8API)
public:
  explicit TOCI8API(TOracleHome* AHome);
  ~TOCI8API() override;

#define RENOVO_OCI_ENTRY_FIELD(G, F, E, R, P) _##F F = OCIStub<_##F>();
  RENOVO_OCI8_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  // Fills the groups the home's call styles and client version allow; an
  // export the library lacks keeps its stub.
  void Init() override;
  // Every entry back to its stub.
  void Release() override;

  // What the entries are, for whoever fills or inspects the table.
  struct TEntryInfo {
    const char* Field;  // "OCIAttrGet1"
    const char* Export; // "OCIAttrGet"
    TOCIEntryGroup Group;
  };
  static int EntryCount();
  static const TEntryInfo& EntryInfo(int Index);
  // Whether entry Index holds something other than its stub.
  bool EntryLinked(int Index) const;

  // Status checks: a non-zero Status raises EOraError through this table's
  // OCIErrorGet (status 1 raises nothing).
  void Check(sword Status, const TOCISvcCtx* SvcCtx) const;
  void Check(sword Status, bool UnicodeEnv, OCIError* hOCIError) const;
  void DoOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const;
  void DoOraError(sword ErrorCode, bool UnicodeEnv, OCIError* hOCIError) const;
  int GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx, String& ErrorMsg) const;
  int GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const;

  // Bytes the environment of the service context has allocated (attributes
  // 30 and 84 of the environment handle).
  ub4 GetHeapAlloc(const TOCISvcCtx* SvcCtx) const;
  ub4 GetSharedHeapAlloc(const TOCISvcCtx* SvcCtx) const;
  // Whether the environment handle is a UTF-16 one (attribute 209); false
  // for clients below 9000.
  bool IsUnicodeEnv(OCIEnv* hOCIEnv, OCIError* hOCIError) const;

protected:
  void ResetEntries();
  void SetEntry(int Index, void* Address);
};

// Fills a Direct table with the Direct layer's routines. The Direct layer
// installs it during its Initialize; oracle/client never names that layer.
using TDirectAPIFiller = void (*)(TOCI8API& API);
// Installs Filler (nullptr removes it) and returns the previous one.
TDirectAPIFiller SetDirectAPIFiller(TDirectAPIFiller Filler);

// The table of the Direct home: Init hands the table to the installed filler
// instead of loading anything; without a filler every entry stays on its stub.
class TDirectAPI : public TOCI8API {
  RENOVO_CLASS(TDirectAPI)
public:
  explicit TDirectAPI(TOracleHome* AHome);
  ~TDirectAPI() override;
  void Init() override;
};

// The version 7 table.
class TOCI7API : public TOCIAPI {
  RENOVO_CLASS(TOCI7API)
public:
  explicit TOCI7API(TOracleHome* AHome);
  ~TOCI7API() override;

#define RENOVO_OCI_ENTRY_FIELD(F, R, P) _##F F = OCIStub<_##F>();
  RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  void Init() override;
  void Release() override;

  static bool GetThreadSafety();
  // Only when the home allows the version 7 style: stores Value and calls
  // opinit(0) when the library exports it.
  void SetThreadSafety(bool Value);
};

// The table of the distributed-transaction library.
class TMTSAPI : public TOCIAPI {
  RENOVO_CLASS(TMTSAPI)
public:
  explicit TMTSAPI(TOracleHome* AHome);
  ~TMTSAPI() override;

#define RENOVO_OCI_ENTRY_FIELD(F, R, P) _##F F = OCIStub<_##F>();
  RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  // Loads the library from the directory of the home's OCI library; raises
  // SCannotLoadMTS with the path when it cannot. Nothing for the Direct home.
  void Init() override;
  void Release() override;

private:
  TLibHandle hMTSLib = nullptr;
};

// ---------------------------------------------------------------------------
// Text marshalling

// Text for the interface: in a Unicode environment S's own UTF-16 characters
// (valid while S lives unchanged) and Size their bytes; otherwise a new block
// with the ANSI bytes and a terminating zero, Size the bytes without it.
void* StringToOCIBuffer(const String& S, ub4& Size, bool UnicodeEnv);
// Frees a block of StringToOCIBuffer; nothing in a Unicode environment.
void FreeOCIBuffer(void* Buffer, bool UnicodeEnv);
// A zero-terminated UTF-16 or ANSI text.
String OCIBufferToString(const void* Buffer, bool UnicodeEnv);
// A text of Size bytes: Size / 2 UTF-16 characters or Size ANSI bytes.
String OCIBufferToStringLen(const void* Buffer, size_t Size, bool UnicodeEnv);
// Bytes per character of interface text.
inline int OCICharSize(bool UnicodeEnv) {
  return UnicodeEnv ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Oracle homes

class TOracleHomes;
class TOCIEnvironment;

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
  // when already loaded. Raises SOCINotFound, SCannotLoadOCI,
  // SOCIVersionNotSupported.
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
  // Raises SInvalidOracleHome unless Value is listed.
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
  // FindHome, or raise SInvalidOracleHomeName with HomeName.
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
  // Raises EOCIInitError SCannotInitOCI with the status.
  virtual void Init();
  // Releases the attached service contexts and frees the handles. Raises
  // SEnvironmentInUse while references remain, unless the home list is being
  // destroyed.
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
// version tests. Raises SCannotInitDirect.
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

  // Called by the environment's release: raises SSvcCtxInUse while
  // referenced, unless the home list is being destroyed (then frees the
  // handle and detaches).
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

  // The connection that owns the session hears here of the errors of calls
  // made on it by others (a LOB's), so that a lost link is handled as in
  // its own calls; empty when no connection owns the session. The hook may
  // close the session; a caller calls a copy.
  using TErrorHook = std::function<void(const EOraError&)>;
  const TErrorHook& ErrorHook() const { return FErrorHook; }
  void SetErrorHook(TErrorHook Value) { FErrorHook = std::move(Value); }

  // Runs Call, a call into a value of this session (a LOB) from outside the
  // value. A lost link the call met goes to the error hook once Call has
  // unwound: the hook's handling closes the data sets that hold such values
  // and so may free the value, of which no frame may be left then. A call
  // made inside another such call on this thread leaves the hand-over to
  // the outermost. Component, when given, is the component the error is
  // of. What goes on is the call's error, or what the hook raised instead
  // (a failover's EFailOver, a silent EAbort).
  template <class TCall>
  auto HandingOver(TCall&& Call, TObject* Component = nullptr) -> decltype(Call());

private:
  // The calls of HandingOver in progress on this thread.
  static int& CallsHandingOver();
  // Hands a lost link over to the hook, when there is one.
  void HandOver(const EOraError& Lost);

  TErrorHook FErrorHook;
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

template <class TCall>
auto TOCISvcCtx::HandingOver(TCall&& Call, TObject* Component) -> decltype(Call()) {
  int& Calls = CallsHandingOver();
  if (Calls > 0)
    return Call();
  std::unique_ptr<EOraError> Lost;
  {
    ++Calls;
    auto Leave = ScopeExit([&] { --Calls; });
    try {
      return Call();
    } catch (const EOraError& E) {
      if (!E.IsFatalError())
        throw;
      Lost = std::make_unique<EOraError>(E.ErrorCode(), E.Message(),
                                         Component ? Component : E.Component());
    }
  }
  HandOver(*Lost);
  throw EOraError(*Lost);
}

// ---------------------------------------------------------------------------
// Character sets and format models

// The Oracle character-set id of a Windows code page; 0 for a page Oracle
// has no set for. 65001 (UTF-8) answers DefaultCharsetForVersion(Version).
int CodePageToCharsetId(uint32_t CodePage, int Version);
// The code page of an Oracle character-set id: 65001 for the UTF-8 sets, 1200
// for UTF-16 in the machine's order (1000), 1201 for AL16UTF16 (2000); 0 for
// a set no page has.
uint32_t CharsetIdToCodePage(int CharsetId);
// The UTF-8 character set of a client version number (10201 for 10.2.0.1):
// 873 above 8999, 871 from 8000, 870 from 7000, 0 below.
int DefaultCharsetForVersion(int Version);
// The most bytes one character of the set can take.
int MaxCharBytes(int CharsetId);
// The character width class: 1 below 1000, 4 for 1860 and 1863, else 2.
int CharsetCharWidth(int CharsetId);

// Oracle datetime format models built from the process settings' short date
// and long time formats and separators.
String GetOraDateFormat();
String GetOraTimeFormat(bool WithFraction);
// The date and time models joined by a blank; the time has fractions when
// Precision is not 0.
String GetOraTimeStampFormat(int Precision);
// GetOraTimeStampFormat + " TZH:TZM".
String GetOraTimeStampTZFormat(int Precision);

} // namespace renovo
