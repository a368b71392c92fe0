// access/CRServerEnumerator.cpp - the enumerator base, the loaded service and
// network functions with their stand-by routines, and the network manager
// with its keyword cache and the background threads that fill it.
#include "access/CRServerEnumerator.h"

#include "access/DAConsts.h"
#include "core/CRConsts.h"
#include "core/MemData.h"
#include "platform/Clock.h"
#include "platform/CodePages.h"
#include "platform/DynLib.h"
#include "rtl/ScopeExit.h"
#include "rtl/SyncObjs.h"
#include "rtl/Threads.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(ENetServiceError, Exception)
RENOVO_CLASS_IMPL_CREATABLE(TCRServerEnumerator, TObject)
RENOVO_CLASS_IMPL(TCRNetManager, TObject)

// ---------------------------------------------------------------------------
// TCRServerEnumerator

TCRServerEnumerator::TCRServerEnumerator() = default;
TCRServerEnumerator::~TCRServerEnumerator() = default;

constinit const TPropTable TCRServerEnumerator::PropTable = {nullptr, nullptr, 0};

bool TCRServerEnumerator::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRServerEnumerator::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

void TCRServerEnumerator::GetServerList(TStrings* List) {
  List->Clear();
}

// ---------------------------------------------------------------------------
// The loaded functions

namespace {

constexpr uint32_t ScManagerAllAccess = 0xF003F;
constexpr uint32_t GenericRead = 0x80000000u;
constexpr uint32_t ServiceAllAccess = 0xF01FF;
constexpr uint32_t ServiceWin32 = 0x30; // own-process and shared-process services
constexpr uint32_t ServiceStateAll = 3;
constexpr uint32_t ServiceControlStop = 1;
constexpr uint32_t ServerInfoLevel100 = 100;
constexpr uint32_t MaxPreferredLength = 0xFFFFFFFFu;
constexpr uint32_t ServerTypeWorkstation = 1;

[[noreturn]] void FunctionNotLinked() {
  throw EInvalidOperation(LoadResString(SFunctionNotLinked));
}

// The stand-by routines: each takes its entry's arguments, so that a call
// through the entry is well-defined, and raises.
TSCHandle RENOVO_NET_ENTRY NoOpenSCManagerA(const char*, const char*, uint32_t) {
  FunctionNotLinked();
}
int32_t RENOVO_NET_ENTRY NoCloseServiceHandle(TSCHandle) {
  FunctionNotLinked();
}
TSCHandle RENOVO_NET_ENTRY NoOpenServiceA(TSCHandle, const char*, uint32_t) {
  FunctionNotLinked();
}
int32_t RENOVO_NET_ENTRY NoEnumServicesStatusA(TSCHandle, uint32_t, uint32_t,
                                               TNetEnumServiceStatus*, uint32_t, uint32_t*,
                                               uint32_t*, uint32_t*) {
  FunctionNotLinked();
}
int32_t RENOVO_NET_ENTRY NoQueryServiceStatus(TSCHandle, TNetServiceStatus*) {
  FunctionNotLinked();
}
int32_t RENOVO_NET_ENTRY NoStartServiceA(TSCHandle, uint32_t, const char**) {
  FunctionNotLinked();
}
int32_t RENOVO_NET_ENTRY NoControlService(TSCHandle, uint32_t, TNetServiceStatus*) {
  FunctionNotLinked();
}
uint32_t RENOVO_NET_ENTRY NoNetServerEnum(const char16_t*, uint32_t, uint8_t**, uint32_t, uint32_t*,
                                          uint32_t*, uint32_t, const char16_t*, uint32_t*) {
  FunctionNotLinked();
}
uint32_t RENOVO_NET_ENTRY NoNetApiBufferFree(void*) {
  FunctionNotLinked();
}
uint32_t RENOVO_NET_ENTRY NoGetLastError() {
  FunctionNotLinked();
}

constexpr TNetFunctions NotLinkedFunctions = {
    &NoOpenSCManagerA,     &NoCloseServiceHandle, &NoOpenServiceA,   &NoEnumServicesStatusA,
    &NoQueryServiceStatus, &NoStartServiceA,      &NoControlService, &NoNetServerEnum,
    &NoNetApiBufferFree,   &NoGetLastError,
};

TNetFunctions Functions = NotLinkedFunctions;
TLibHandle AdvApi = nullptr;
TLibHandle NetApi = nullptr;
TLibHandle Kernel = nullptr;
TCRNetManager* Manager = nullptr;

// Entry := the library's Name, or keeps its stand-by routine.
template <typename Fn>
void Bind(TLibHandle Library, const char* Name, Fn& Entry) {
  if (!Library)
    return;
  if (void* Address = DynamicLibraries().Symbol(Library, Name))
    Entry = reinterpret_cast<Fn>(Address);
}

TLibHandle LoadByName(const char16_t* Name) {
  String Error;
  return DynamicLibraries().Load(Name, Error);
}

[[noreturn]] void RaiseLastServiceError() {
  RaiseLastOSError(static_cast<int>(Functions.GetLastError()));
}

TCRServiceStatus StatusOf(uint32_t State) {
  if (State < 1 || State > 7)
    throw ENetServiceError(
        FormatRes(SUnknownServiceStatus, {static_cast<int>(State), static_cast<int>(State)}));
  return static_cast<TCRServiceStatus>(State - 1);
}

// "localhost" (trimmed, any case) addresses this machine without a name.
bool IsLocalHost(const String& Server) {
  return AnsiLowerCase(Trim(Server)) == u"localhost";
}

// The service manager of Server; nullptr when it cannot be opened.
TSCHandle OpenManager(const String& Server, uint32_t Access) {
  const AnsiString Machine = IsLocalHost(Server) ? AnsiString() : StringToAnsi(Server);
  return Functions.OpenSCManagerA(IsLocalHost(Server) ? nullptr : Machine.c_str(), nullptr, Access);
}

// An opened service and its manager, closed in that order.
class TServiceHandles {
public:
  TServiceHandles(const String& Server, const String& ServiceName, uint32_t ManagerAccess) {
    FManager = OpenManager(Server, ManagerAccess);
    if (!FManager)
      RaiseLastServiceError();
    const AnsiString Name = StringToAnsi(ServiceName);
    FService = Functions.OpenServiceA(FManager, Name.c_str(), ServiceAllAccess);
    if (!FService) {
      const uint32_t Code = Functions.GetLastError();
      Close();
      RaiseLastOSError(static_cast<int>(Code));
    }
  }
  ~TServiceHandles() { Close(); }
  TServiceHandles(const TServiceHandles&) = delete;
  TServiceHandles& operator=(const TServiceHandles&) = delete;
  TSCHandle Service() const { return FService; }

private:
  void Close() noexcept {
    try {
      if (FService)
        Functions.CloseServiceHandle(FService);
      if (FManager)
        Functions.CloseServiceHandle(FManager);
    } catch (...) {
    }
    FService = FManager = nullptr;
  }
  TSCHandle FManager = nullptr;
  TSCHandle FService = nullptr;
};

} // namespace

TNetFunctions& NetFunctions() {
  return Functions;
}

bool IsNetFunctionNotLinked(const void* Entry) {
  const void* StandBy[] = {
      reinterpret_cast<const void*>(NotLinkedFunctions.OpenSCManagerA),
      reinterpret_cast<const void*>(NotLinkedFunctions.CloseServiceHandle),
      reinterpret_cast<const void*>(NotLinkedFunctions.OpenServiceA),
      reinterpret_cast<const void*>(NotLinkedFunctions.EnumServicesStatusA),
      reinterpret_cast<const void*>(NotLinkedFunctions.QueryServiceStatus),
      reinterpret_cast<const void*>(NotLinkedFunctions.StartServiceA),
      reinterpret_cast<const void*>(NotLinkedFunctions.ControlService),
      reinterpret_cast<const void*>(NotLinkedFunctions.NetServerEnum),
      reinterpret_cast<const void*>(NotLinkedFunctions.NetApiBufferFree),
      reinterpret_cast<const void*>(NotLinkedFunctions.GetLastError),
  };
  return std::find(std::begin(StandBy), std::end(StandBy), Entry) != std::end(StandBy);
}

// ---------------------------------------------------------------------------
// The background threads

// Asks one machine for its services and adds it to the cache at the first
// service matching a keyword; any failure leaves the machine out.
class TCRServiceNamesThread final : public TThread {
public:
  TCRServiceNamesThread(TCRNetManager* Owner, const String& Keywords, const String& Server)
      : FOwner(Owner), FKeywords(Keywords), FServer(Server) {
    Start();
  }

protected:
  void Execute() override {
    try {
      TCRNetManager::GetServiceNames(FServer, FServiceNames);
      TStringList Lines;
      Lines.SetText(FKeywords);
      std::vector<String> Keywords;
      for (int I = 0; I < Lines.Count(); ++I)
        if (!Lines.Strings(I).empty())
          Keywords.push_back(AnsiLowerCase(Lines.Strings(I)));
      for (const TCRServiceInfo& Info : FServiceNames) {
        const String Name = AnsiLowerCase(Info.ServiceName);
        const String Display = AnsiLowerCase(Info.DisplayName);
        for (const String& Keyword : Keywords)
          if (Name.find(Keyword) != String::npos || Display.find(Keyword) != String::npos) {
            FOwner->AddCachedServer(FKeywords, FServer);
            return;
          }
      }
    } catch (...) {
    }
  }

private:
  TCRNetManager* FOwner;
  String FKeywords;
  String FServer;
  TCRServicesInfo FServiceNames;
};

// One refresh: a names thread per machine, all at once, each waited for in
// list order. Done is set when every machine has answered, or when the
// thread was stopped before it asked any.
class TCRServicesThread final : public TThread {
public:
  TCRServicesThread(TCRNetManager* Owner, const TStrings& List, const String& Keywords)
      : FOwner(Owner), FKeywords(Keywords) {
    FList.Assign(&List);
    Start();
  }
  TEvent& Done() { return FDone; }

protected:
  void DoTerminate() override {
    FDone.SetEvent();
    TThread::DoTerminate();
  }
  void Execute() override {
    std::vector<TObjectPtr<TCRServiceNamesThread>> Threads;
    for (int I = 0; I < FList.Count(); ++I)
      Threads.emplace_back(new TCRServiceNamesThread(FOwner, FKeywords, FList.Strings(I)));
    for (auto& Thread : Threads)
      Thread->WaitFor();
  }

private:
  TCRNetManager* FOwner;
  TStringList FList;
  String FKeywords;
  TEvent FDone{true, false};
};

// ---------------------------------------------------------------------------
// TCRNetManager

TCRNetManager::TCRNetManager() = default;

TCRNetManager::~TCRNetManager() {
  // The refreshes write to the cache: each is joined before it goes.
  for (TCRServicesThread* Thread : FThreads)
    Thread->Free();
}

void TCRNetManager::ReapThreads() {
  std::lock_guard<std::mutex> Guard(FThreadsLock);
  for (size_t I = FThreads.size(); I-- > 0;)
    if (FThreads[I]->Finished()) {
      FThreads[I]->Free();
      FThreads.erase(FThreads.begin() + static_cast<std::ptrdiff_t>(I));
    }
}

void TCRNetManager::GetServerList(TStrings* List) {
  uint8_t* Buffer = nullptr;
  uint32_t Read = 0;
  uint32_t Total = 0;
  auto Release = ScopeExit([&] {
    if (Buffer) {
      try {
        Functions.NetApiBufferFree(Buffer);
      } catch (...) {
      }
    }
  });
  const uint32_t Result =
      Functions.NetServerEnum(nullptr, ServerInfoLevel100, &Buffer, MaxPreferredLength, &Read,
                              &Total, ServerTypeWorkstation, nullptr, nullptr);
  if (Result != 0)
    throw ENetServiceError(FormatRes(SNetServerEnumError, {static_cast<int>(Result)}));
  List->Clear();
  const auto* Info = reinterpret_cast<const TNetServerInfo100*>(Buffer);
  for (uint32_t I = 0; I < Read; ++I)
    List->Add(String(Info[I].Name ? Info[I].Name : u""));
}

void TCRNetManager::AddCachedServer(const String& Keywords, const String& Server) {
  std::lock_guard<std::mutex> Guard(FServicesCS);
  auto It = std::find_if(FCachedServerList.begin(), FCachedServerList.end(),
                         [&](const auto& Entry) { return AnsiSameText(Entry.first, Keywords); });
  // A refresh made the entry before it started this machine's thread.
  if (It != FCachedServerList.end())
    It->second->Servers.Add(Server);
}

void TCRNetManager::GetServerList(TStrings* List, const String& Keywords, uint32_t CacheTimeout,
                                  uint32_t Timeout) {
  if (Timeout == 0) {
    List->Clear();
    return;
  }
  NotifyWaitStart();
  auto Stop = ScopeExit([] { NotifyWaitStop(); });
  TStringList Scratch;
  Scratch.SetCaseSensitive(false);
  Scratch.SetSorted(true);
  TCacheEntry* Entry = nullptr;
  bool Refresh = true;
  {
    std::lock_guard<std::mutex> Guard(FServicesCS);
    for (auto& Each : FCachedServerList)
      if (AnsiSameText(Each.first, Keywords)) {
        Entry = Each.second.get();
        Refresh = TickElapsed(Entry->RefreshTick, GetTickCount32()) >
                  static_cast<uint64_t>(CacheTimeout) * 1000;
        break;
      }
  }
  if (Refresh) {
    ReapThreads();
    GetServerList(&Scratch);
    Scratch.Add(u"localhost");
    {
      std::lock_guard<std::mutex> Guard(FServicesCS);
      if (!Entry) {
        auto Made = std::make_unique<TCacheEntry>();
        Made->Servers.SetCaseSensitive(false);
        Made->Servers.SetSorted(true);
        Entry = Made.get();
        FCachedServerList.emplace_back(Keywords, std::move(Made));
      }
      Entry->RefreshTick = GetTickCount32();
    }
    auto* Thread = new TCRServicesThread(this, Scratch, Keywords);
    Thread->Done().WaitFor(Timeout > 0xFFFFFFFFu / 1000 ? 0xFFFFFFFEu : Timeout * 1000);
    {
      // Listed once waited for: another caller's reaping may free it then.
      std::lock_guard<std::mutex> Guard(FThreadsLock);
      FThreads.push_back(Thread);
    }
    std::lock_guard<std::mutex> Guard(FServicesCS);
    Entry->RefreshTick = GetTickCount32();
  }
  Scratch.Clear();
  {
    std::lock_guard<std::mutex> Guard(FServicesCS);
    Scratch.Assign(&Entry->Servers);
  }
  List->Assign(&Scratch);
}

void TCRNetManager::GetServiceNames(const String& Server, TCRServicesInfo& Infos) {
  Infos.clear();
  TSCHandle Handle = OpenManager(Server, GenericRead);
  if (!Handle)
    return;
  auto Close = ScopeExit([&] {
    try {
      Functions.CloseServiceHandle(Handle);
    } catch (...) {
    }
  });
  uint32_t Needed = 0;
  uint32_t Count = 0;
  uint32_t Resume = 0;
  Functions.EnumServicesStatusA(Handle, ServiceWin32, ServiceStateAll, nullptr, 0, &Needed, &Count,
                                &Resume);
  std::vector<TNetEnumServiceStatus> Buffer(std::max<size_t>(
      1, (Needed + sizeof(TNetEnumServiceStatus) - 1) / sizeof(TNetEnumServiceStatus)));
  Count = 0;
  Resume = 0;
  if (!Functions.EnumServicesStatusA(Handle, ServiceWin32, ServiceStateAll, Buffer.data(), Needed,
                                     &Needed, &Count, &Resume))
    RaiseLastServiceError();
  Count = std::min<uint32_t>(Count, static_cast<uint32_t>(Buffer.size()));
  TCRServicesInfo Result;
  for (uint32_t I = 0; I < Count; ++I) {
    const TNetEnumServiceStatus& Record = Buffer[I];
    TCRServiceInfo Info;
    Info.ServiceName = AnsiToString(Record.ServiceName ? Record.ServiceName : "");
    Info.DisplayName = AnsiToString(Record.DisplayName ? Record.DisplayName : "");
    Info.Status = StatusOf(Record.ServiceStatus.CurrentState);
    Result.push_back(std::move(Info));
  }
  Infos = std::move(Result);
}

TCRServiceStatus TCRNetManager::GetServiceStatus(const String& Server, const String& ServiceName) {
  TServiceHandles Handles(Server, ServiceName, GenericRead);
  TNetServiceStatus Status = {};
  if (!Functions.QueryServiceStatus(Handles.Service(), &Status))
    RaiseLastServiceError();
  return StatusOf(Status.CurrentState);
}

std::vector<AnsiString> TCRNetManager::SplitServiceParams(const String& ParamStr) {
  const AnsiString Text = StringToAnsi(Trim(ParamStr));
  auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  std::vector<AnsiString> Args;
  size_t P = 0;
  for (;;) {
    for (;;) {
      while (P < Text.size() && IsBlank(Text[P]))
        ++P;
      // A pair of double quotes opening an argument counts as nothing.
      if (P + 1 < Text.size() && Text[P] == '"' && Text[P + 1] == '"')
        P += 2;
      else
        break;
    }
    if (P >= Text.size())
      break;
    AnsiString Arg;
    while (P < Text.size() && !IsBlank(Text[P])) {
      if (Text[P] == '"') {
        ++P;
        while (P < Text.size() && Text[P] != '"')
          Arg += Text[P++];
        if (P < Text.size())
          ++P;
      } else {
        Arg += Text[P++];
      }
    }
    Args.push_back(std::move(Arg));
  }
  return Args;
}

void TCRNetManager::ServiceStart(const String& Server, const String& ServiceName,
                                 const String& ParamStr) {
  TServiceHandles Handles(Server, ServiceName, ScManagerAllAccess);
  int32_t Started;
  if (Trim(ParamStr).empty()) {
    Started = Functions.StartServiceA(Handles.Service(), 0, nullptr);
  } else {
    const std::vector<AnsiString> Args = SplitServiceParams(ParamStr);
    std::vector<const char*> Pointers;
    for (const AnsiString& Arg : Args)
      Pointers.push_back(Arg.c_str());
    Started = Functions.StartServiceA(Handles.Service(), static_cast<uint32_t>(Pointers.size()),
                                      Pointers.data());
  }
  if (!Started)
    RaiseLastServiceError();
}

void TCRNetManager::ServiceStop(const String& Server, const String& ServiceName) {
  TServiceHandles Handles(Server, ServiceName, ScManagerAllAccess);
  TNetServiceStatus Status = {};
  if (!Functions.ControlService(Handles.Service(), ServiceControlStop, &Status))
    RaiseLastServiceError();
}

TCRNetManager* NetManager() {
  RENOVO_ASSERT(Manager);
  return Manager;
}

void InitializeCRServerEnumerator() {
  Functions = NotLinkedFunctions;
  AdvApi = LoadByName(u"advapi32.dll");
  NetApi = LoadByName(u"netapi32.dll");
  Kernel = LoadByName(u"kernel32.dll");
  Bind(AdvApi, "OpenSCManagerA", Functions.OpenSCManagerA);
  Bind(AdvApi, "CloseServiceHandle", Functions.CloseServiceHandle);
  Bind(AdvApi, "OpenServiceA", Functions.OpenServiceA);
  Bind(AdvApi, "EnumServicesStatusA", Functions.EnumServicesStatusA);
  Bind(AdvApi, "QueryServiceStatus", Functions.QueryServiceStatus);
  Bind(AdvApi, "StartServiceA", Functions.StartServiceA);
  Bind(AdvApi, "ControlService", Functions.ControlService);
  Bind(NetApi, "NetServerEnum", Functions.NetServerEnum);
  Bind(NetApi, "NetApiBufferFree", Functions.NetApiBufferFree);
  Bind(Kernel, "GetLastError", Functions.GetLastError);
  Manager = new TCRNetManager();
}

void FinalizeCRServerEnumerator() {
  // The manager joins its refreshes, which call the functions, first.
  if (Manager)
    Manager->Free();
  Manager = nullptr;
  Functions = NotLinkedFunctions;
  for (TLibHandle* Library : {&AdvApi, &NetApi, &Kernel}) {
    DynamicLibraries().Free(*Library);
    *Library = nullptr;
  }
}

} // namespace renovo
