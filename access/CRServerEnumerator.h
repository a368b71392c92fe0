// access/CRServerEnumerator.h - server enumeration for login dialogs: the
// enumerator base that each provider derives, and the process-wide network
// manager that lists the machines of the local network, finds those running
// a service whose name holds a keyword (asking every machine on background
// threads and caching the answer per keyword set), and queries, starts and
// stops services. The service-control and network functions are loaded by
// name at start-up into a table; where a function is missing (always outside
// Windows) its entry raises EInvalidOperation SFunctionNotLinked, so the
// program runs and only these operations fail.
#pragma once

#include "access/CRAccess.h"
#include "rtl/StringLists.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The calling convention of the loaded service and network functions.
#ifdef _WIN32
#define RENOVO_NET_ENTRY __stdcall
#else
#define RENOVO_NET_ENTRY
#endif

namespace renovo {

// A failure of the service or network functions that the system does not
// word itself: a failed network list, an unknown service state.
RENOVO_DECLARE_EXCEPTION(ENetServiceError, Exception)

// A provider's list of servers for the login dialog; made through its class
// reference. The base lists nothing and knows no property code; a provider's
// enumerator declares its codes in its property table.
class TCRServerEnumerator : public TObject {
  RENOVO_CLASS(TCRServerEnumerator)
  RENOVO_PROPS_ROOT
public:
  TCRServerEnumerator();
  ~TCRServerEnumerator() override;

  // A code the class does not know fails an assertion naming it.
  virtual bool SetProp(int Prop, const Variant& Value);
  virtual bool GetProp(int Prop, Variant& Value);
  // The base only clears List.
  virtual void GetServerList(TStrings* List);
};

// The states of a service (the service-control manager's states 1 to 7).
enum TCRServiceStatus : uint8_t {
  ssStopped,
  ssStartPending,
  ssStopPending,
  ssRunning,
  ssContinuePending,
  ssPausePending,
  ssPaused,
};

struct TCRServiceInfo {
  String ServiceName;
  String DisplayName;
  TCRServiceStatus Status = ssStopped;
};
using TCRServicesInfo = std::vector<TCRServiceInfo>;

// ---------------------------------------------------------------------------
// The loaded functions, in the layouts of the system's interfaces.

using TSCHandle = void*;

// The service status block; CurrentState is the state 1 to 7.
struct TNetServiceStatus {
  uint32_t ServiceType;
  uint32_t CurrentState;
  uint32_t ControlsAccepted;
  uint32_t Win32ExitCode;
  uint32_t ServiceSpecificExitCode;
  uint32_t CheckPoint;
  uint32_t WaitHint;
};

// One record of the service list (36 bytes in the 32-bit tree); the names
// point into the same buffer.
struct TNetEnumServiceStatus {
  char* ServiceName;
  char* DisplayName;
  TNetServiceStatus ServiceStatus;
};

// One machine of the network list at information level 100.
struct TNetServerInfo100 {
  uint32_t PlatformId;
  char16_t* Name;
};

#if RENOVO_WIN32_I686
// The records as the system's functions write them in the 32-bit program.
static_assert(sizeof(TNetServiceStatus) == 28);
static_assert(sizeof(TNetEnumServiceStatus) == 36 &&
              offsetof(TNetEnumServiceStatus, ServiceStatus) == 8);
static_assert(sizeof(TNetServerInfo100) == 8 && offsetof(TNetServerInfo100, Name) == 4);
#endif

// The table of loaded functions: "advapi32.dll" gives the service functions,
// "netapi32.dll" the network ones and "kernel32.dll" the last error code.
// Tests install fakes in NetFunctions() and restore the table afterwards.
struct TNetFunctions {
  TSCHandle(RENOVO_NET_ENTRY* OpenSCManagerA)(const char* MachineName, const char* DatabaseName,
                                              uint32_t DesiredAccess);
  int32_t(RENOVO_NET_ENTRY* CloseServiceHandle)(TSCHandle Handle);
  TSCHandle(RENOVO_NET_ENTRY* OpenServiceA)(TSCHandle Manager, const char* ServiceName,
                                            uint32_t DesiredAccess);
  int32_t(RENOVO_NET_ENTRY* EnumServicesStatusA)(TSCHandle Manager, uint32_t ServiceType,
                                                 uint32_t ServiceState,
                                                 TNetEnumServiceStatus* Services, uint32_t BufSize,
                                                 uint32_t* BytesNeeded, uint32_t* ServicesReturned,
                                                 uint32_t* ResumeHandle);
  int32_t(RENOVO_NET_ENTRY* QueryServiceStatus)(TSCHandle Service, TNetServiceStatus* Status);
  int32_t(RENOVO_NET_ENTRY* StartServiceA)(TSCHandle Service, uint32_t NumArgs, const char** Args);
  int32_t(RENOVO_NET_ENTRY* ControlService)(TSCHandle Service, uint32_t Control,
                                            TNetServiceStatus* Status);
  uint32_t(RENOVO_NET_ENTRY* NetServerEnum)(const char16_t* ServerName, uint32_t Level,
                                            uint8_t** Buffer, uint32_t PrefMaxLen,
                                            uint32_t* EntriesRead, uint32_t* TotalEntries,
                                            uint32_t ServerType, const char16_t* Domain,
                                            uint32_t* ResumeHandle);
  uint32_t(RENOVO_NET_ENTRY* NetApiBufferFree)(void* Buffer);
  uint32_t(RENOVO_NET_ENTRY* GetLastError)();
};

// The table in use.
TNetFunctions& NetFunctions();
// Whether Entry is the stand-by routine of its kind (SFunctionNotLinked).
bool IsNetFunctionNotLinked(const void* Entry);

// ---------------------------------------------------------------------------
// The network manager

class TCRServicesThread;

// Lists machines and services and keeps the keyword cache. The operations
// but the keyword lookup are class-level; the lookup runs on an instance
// (the process-wide one, NetManager(), or one of a test's own).
class TCRNetManager : public TObject {
  RENOVO_CLASS(TCRNetManager)
public:
  TCRNetManager();
  // Stops and joins the refreshes still running before the cache goes.
  ~TCRNetManager() override;
  TCRNetManager(const TCRNetManager&) = delete;
  TCRNetManager& operator=(const TCRNetManager&) = delete;

  // The machines of the local network in the order the system gives them.
  static void GetServerList(TStrings* List);
  // The machines running a service whose name or display name holds one of
  // the Keywords (one per line, without regard to case). An answer older
  // than CacheTimeout seconds (or none yet) for these keywords is refreshed
  // by asking every machine and "localhost" in the background, waiting at
  // most Timeout seconds; Timeout 0 gives an empty list and asks nothing.
  void GetServerList(TStrings* List, const String& Keywords, uint32_t CacheTimeout,
                     uint32_t Timeout);
  // Every Win32 service of Server ("localhost": this machine) with its
  // state; empty when its service manager cannot be opened.
  static void GetServiceNames(const String& Server, TCRServicesInfo& Infos);
  static TCRServiceStatus GetServiceStatus(const String& Server, const String& ServiceName);
  // Starts the service with the arguments of ParamStr, split as a command
  // line (blanks separate, double quotes group).
  static void ServiceStart(const String& Server, const String& ServiceName,
                           const String& ParamStr = String());
  static void ServiceStop(const String& Server, const String& ServiceName);

  // The arguments ServiceStart passes for ParamStr.
  static std::vector<AnsiString> SplitServiceParams(const String& ParamStr);

private:
  struct TCacheEntry {
    uint32_t RefreshTick = 0;
    TStringList Servers; // sorted, without regard to case
  };
  // Adds Server to the cache of Keywords (a names thread found a match).
  void AddCachedServer(const String& Keywords, const String& Server);
  // Frees the refreshes that have ended.
  void ReapThreads();

  std::mutex FServicesCS; // guards FCachedServerList
  // Keyword sets, sorted without regard to case; each owns its entry.
  std::vector<std::pair<String, std::unique_ptr<TCacheEntry>>> FCachedServerList;
  std::mutex FThreadsLock;                  // guards FThreads (callers on several threads)
  std::vector<TCRServicesThread*> FThreads; // owned; freed (joined) by Free
  friend class TCRServiceNamesThread;
};

// The process-wide manager (made at the access layer's start, freed at its end).
TCRNetManager* NetManager();

// Loads the functions and makes the manager / frees both.
void InitializeCRServerEnumerator();
void FinalizeCRServerEnumerator();

} // namespace renovo
