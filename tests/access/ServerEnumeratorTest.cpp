// Server enumeration over fake service and network functions installed in
// the table: the keyword lookup with its cache (time-out 0, "localhost",
// duplicate machines, one network request per cache time), the service
// list and states, start parameters, handles closed on every path; and the
// loaded table raising "Function is not linked" where the system has none.
#include "access/CRServerEnumerator.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "rtl/RtlConsts.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>

namespace renovo {
namespace {

struct TFakeService {
  std::string Name;
  std::string Display;
  uint32_t State;
};

// The machines and what the fake functions were asked. Read and written
// under Lock, since the names threads call in parallel.
struct TFakeNet {
  std::mutex Lock;
  std::vector<String> Network; // what NetServerEnum lists
  uint32_t NetResult = 0;
  std::map<std::string, std::vector<TFakeService>> Machines; // "" is this machine
  std::map<std::string, int> ManagerOpens;                   // per machine
  std::vector<uint32_t> ManagerAccess;
  int NetRequests = 0;
  int BuffersFreed = 0;
  int OpenHandles = 0;
  bool FailServiceOpen = false;
  uint32_t LastError = 0;
  std::vector<std::string> StartArgs;
  int StartArgCount = -1;
  uint32_t Control = 0;
  std::vector<TNetServerInfo100> Infos;
};
TFakeNet* Fake = nullptr;

struct TFakeHandle {
  std::string Machine;
  std::string Service;
};

TSCHandle RENOVO_NET_ENTRY FakeOpenSCManager(const char* Machine, const char* Database,
                                             uint32_t Access) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  const std::string Name = Machine ? Machine : "";
  Fake->ManagerOpens[Name]++;
  Fake->ManagerAccess.push_back(Access);
  if (Database || !Fake->Machines.count(Name)) {
    Fake->LastError = 1722; // the machine does not answer
    return nullptr;
  }
  ++Fake->OpenHandles;
  return new TFakeHandle{Name, std::string()};
}

int32_t RENOVO_NET_ENTRY FakeCloseServiceHandle(TSCHandle Handle) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  --Fake->OpenHandles;
  delete static_cast<TFakeHandle*>(Handle);
  return 1;
}

TSCHandle RENOVO_NET_ENTRY FakeOpenService(TSCHandle Manager, const char* Name, uint32_t Access) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  EXPECT_EQ(Access, 0xF01FFu);
  if (Fake->FailServiceOpen) {
    Fake->LastError = 1060; // no such service
    return nullptr;
  }
  ++Fake->OpenHandles;
  return new TFakeHandle{static_cast<TFakeHandle*>(Manager)->Machine, Name};
}

int32_t RENOVO_NET_ENTRY FakeEnumServicesStatus(TSCHandle Manager, uint32_t Type, uint32_t State,
                                                TNetEnumServiceStatus* Services, uint32_t Size,
                                                uint32_t* Needed, uint32_t* Returned,
                                                uint32_t* /*Resume*/) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  EXPECT_EQ(Type, 0x30u);
  EXPECT_EQ(State, 3u);
  const auto& List = Fake->Machines[static_cast<TFakeHandle*>(Manager)->Machine];
  // The records first, then their names, as the system lays them out.
  size_t Bytes = List.size() * sizeof(TNetEnumServiceStatus);
  for (const TFakeService& S : List)
    Bytes += S.Name.size() + S.Display.size() + 2;
  *Needed = static_cast<uint32_t>(Bytes);
  if (!Services || Size < Bytes) {
    *Returned = 0;
    Fake->LastError = 234; // more data
    return 0;
  }
  char* Text = reinterpret_cast<char*>(Services + List.size());
  for (size_t I = 0; I < List.size(); ++I) {
    Services[I] = TNetEnumServiceStatus{};
    Services[I].ServiceName = Text;
    std::memcpy(Text, List[I].Name.c_str(), List[I].Name.size() + 1);
    Text += List[I].Name.size() + 1;
    Services[I].DisplayName = Text;
    std::memcpy(Text, List[I].Display.c_str(), List[I].Display.size() + 1);
    Text += List[I].Display.size() + 1;
    Services[I].ServiceStatus.CurrentState = List[I].State;
  }
  *Returned = static_cast<uint32_t>(List.size());
  return 1;
}

int32_t RENOVO_NET_ENTRY FakeQueryServiceStatus(TSCHandle Service, TNetServiceStatus* Status) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  const auto* H = static_cast<TFakeHandle*>(Service);
  for (const TFakeService& S : Fake->Machines[H->Machine])
    if (S.Name == H->Service) {
      Status->CurrentState = S.State;
      return 1;
    }
  Fake->LastError = 1060;
  return 0;
}

int32_t RENOVO_NET_ENTRY FakeStartService(TSCHandle, uint32_t Count, const char** Args) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  Fake->StartArgCount = static_cast<int>(Count);
  EXPECT_EQ(Count == 0, Args == nullptr);
  Fake->StartArgs.assign(Args, Args + Count);
  return 1;
}

int32_t RENOVO_NET_ENTRY FakeControlService(TSCHandle, uint32_t Control, TNetServiceStatus*) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  Fake->Control = Control;
  return 1;
}

uint32_t RENOVO_NET_ENTRY FakeNetServerEnum(const char16_t* Server, uint32_t Level,
                                            uint8_t** Buffer, uint32_t PrefMaxLen, uint32_t* Read,
                                            uint32_t* Total, uint32_t Type, const char16_t* Domain,
                                            uint32_t*) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  EXPECT_EQ(Server, nullptr);
  EXPECT_EQ(Domain, nullptr);
  EXPECT_EQ(Level, 100u);
  EXPECT_EQ(PrefMaxLen, 0xFFFFFFFFu);
  EXPECT_EQ(Type, 1u);
  ++Fake->NetRequests;
  Fake->Infos.clear();
  for (String& Name : Fake->Network)
    Fake->Infos.push_back(TNetServerInfo100{500, &Name[0]});
  *Buffer = reinterpret_cast<uint8_t*>(Fake->Infos.data());
  *Read = *Total = static_cast<uint32_t>(Fake->Infos.size());
  return Fake->NetResult;
}

uint32_t RENOVO_NET_ENTRY FakeNetApiBufferFree(void* Buffer) {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  EXPECT_EQ(Buffer, static_cast<void*>(Fake->Infos.data()));
  ++Fake->BuffersFreed;
  return 0;
}

uint32_t RENOVO_NET_ENTRY FakeGetLastError() {
  std::lock_guard<std::mutex> Guard(Fake->Lock);
  return Fake->LastError;
}

class ServerEnumeratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    Saved = NetFunctions();
    Fake = &Net;
    NetFunctions() =
        TNetFunctions{&FakeOpenSCManager,      &FakeCloseServiceHandle, &FakeOpenService,
                      &FakeEnumServicesStatus, &FakeQueryServiceStatus, &FakeStartService,
                      &FakeControlService,     &FakeNetServerEnum,      &FakeNetApiBufferFree,
                      &FakeGetLastError};
  }
  void TearDown() override {
    Manager.reset();
    NetFunctions() = Saved;
    Fake = nullptr;
    EXPECT_EQ(Net.OpenHandles, 0);
  }
  std::vector<String> Lookup(const String& Keywords, uint32_t CacheTimeout = 60) {
    TStringList List;
    List.Add(u"stale");
    Manager->GetServerList(&List, Keywords, CacheTimeout, 30);
    std::vector<String> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result.push_back(List.Strings(I));
    return Result;
  }

  TFakeNet Net;
  TNetFunctions Saved{};
  TManualClock ManualClock{1000};
  TObjectPtr<TCRNetManager> Manager = MakeObject<TCRNetManager>();
};

TEST_F(ServerEnumeratorTest, TimeoutZeroAsksNothing) {
  TStringList List;
  List.Add(u"old");
  Manager->GetServerList(&List, u"oracle", 60, 0);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(Net.NetRequests, 0);
  EXPECT_TRUE(Net.ManagerOpens.empty());
}

// "localhost" is always asked, a machine listed twice in any case once;
// keywords match without regard to case, and the first lookup after start-up
// asks even though the clock is younger than the cache time.
TEST_F(ServerEnumeratorTest, KeywordLookupAsksEachMachineOnceAndCaches) {
  Net.Network = {u"HostB", u"hosta", u"HostA", u"HostC"};
  Net.Machines[""] = {{"OracleServiceXE", "Oracle XE", 4}};
  Net.Machines["hosta"] = {{"Spooler", "Print Spooler", 4}, {"svc1", "ORACLE Database", 1}};
  Net.Machines["HostB"] = {{"Spooler", "Print Spooler", 4}};
  // HostC does not answer: it is left out.
  const std::vector<String> Found = Lookup(u"mysql\noracle");
  EXPECT_EQ(Found, (std::vector<String>{u"hosta", u"localhost"}));
  EXPECT_EQ(Net.NetRequests, 1);
  EXPECT_EQ(Net.ManagerOpens[""], 1);
  EXPECT_EQ(Net.ManagerOpens["hosta"] + Net.ManagerOpens["HostA"], 1);
  EXPECT_EQ(Net.ManagerOpens["HostB"], 1);
  EXPECT_EQ(Net.ManagerOpens["HostC"], 1);
  for (uint32_t Access : Net.ManagerAccess)
    EXPECT_EQ(Access, 0x80000000u);

  // Within the cache time the same keywords, in any case, ask nobody.
  ManualClock.Advance(59000);
  EXPECT_EQ(Lookup(u"MYSQL\nORACLE"), Found);
  EXPECT_EQ(Net.NetRequests, 1);
  // Other keywords have their own answer.
  EXPECT_EQ(Lookup(u"spooler"), (std::vector<String>{u"hosta", u"HostB"}));
  EXPECT_EQ(Net.NetRequests, 2);
  // After the cache time the network is asked again.
  Net.Machines["HostC"] = {{"OracleServiceORCL", "", 4}};
  ManualClock.Advance(2000);
  EXPECT_EQ(Lookup(u"mysql\noracle"), (std::vector<String>{u"hosta", u"HostC", u"localhost"}));
  EXPECT_EQ(Net.NetRequests, 3);
}

TEST_F(ServerEnumeratorTest, NetworkListAndItsError) {
  Net.Network = {u"Zeta", u"Alpha", u"Ωmega"};
  TStringList List;
  TCRNetManager::GetServerList(&List);
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.Strings(0), u"Zeta");
  EXPECT_EQ(List.Strings(2), u"Ωmega");
  EXPECT_EQ(Net.BuffersFreed, 1);
  Net.NetResult = 53;
  ExpectThrowsWithMessage<ENetServiceError>([&] { TCRNetManager::GetServerList(&List); },
                                            u"NetServerEnum error 53");
  EXPECT_EQ(Net.BuffersFreed, 2);
  // The lookup passes the error on.
  ExpectThrowsWithMessage<ENetServiceError>([&] { Lookup(u"x"); }, u"NetServerEnum error 53");
}

TEST_F(ServerEnumeratorTest, ServiceNamesAndStates) {
  Net.Machines["db1"] = {{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}, {"d", "D", 4},
                         {"e", "E", 5}, {"f", "F", 6}, {"g", "G", 7}};
  TCRServicesInfo Infos;
  TCRNetManager::GetServiceNames(u"db1", Infos);
  ASSERT_EQ(Infos.size(), 7u);
  const TCRServiceStatus Expected[] = {ssStopped,         ssStartPending, ssStopPending, ssRunning,
                                       ssContinuePending, ssPausePending, ssPaused};
  for (size_t I = 0; I < Infos.size(); ++I)
    EXPECT_EQ(Infos[I].Status, Expected[I]) << I;
  EXPECT_EQ(Infos[3].ServiceName, u"d");
  EXPECT_EQ(Infos[3].DisplayName, u"D");
  EXPECT_EQ(TCRNetManager::GetServiceStatus(u"db1", u"f"), ssPausePending);

  // A machine whose manager does not open has no services; no error.
  TCRNetManager::GetServiceNames(u"nowhere", Infos);
  EXPECT_TRUE(Infos.empty());

  Net.Machines[""] = {{"ok", "", 4}, {"odd", "", 8}};
  ExpectThrowsWithMessage<ENetServiceError>(
      [&] { TCRNetManager::GetServiceNames(u" LocalHost ", Infos); },
      u"Unknown service status $8 (8)");
  ExpectThrowsWithMessage<ENetServiceError>(
      [&] { TCRNetManager::GetServiceStatus(u"localhost", u"odd"); },
      u"Unknown service status $8 (8)");
}

TEST_F(ServerEnumeratorTest, StartParametersAndStop) {
  Net.Machines["db1"] = {{"svc", "", 1}};
  const struct {
    const char16_t* Params;
    int Count;
    std::vector<std::string> Args;
  } Cases[] = {
      {u"", 0, {}},
      {u"   ", 0, {}},
      {u"a \"b c\"", 2, {"a", "b c"}},
      {u" x\t y ", 2, {"x", "y"}},
      {u"\"\"x y", 2, {"x", "y"}},
      {u"-p\"a b\"c \"open", 2, {"-pa bc", "open"}},
  };
  for (const auto& Case : Cases) {
    TCRNetManager::ServiceStart(u"db1", u"svc", Case.Params);
    EXPECT_EQ(Net.StartArgCount, Case.Count) << StringToUtf8(Case.Params);
    EXPECT_EQ(Net.StartArgs, Case.Args) << StringToUtf8(Case.Params);
  }
  TCRNetManager::ServiceStop(u"db1", u"svc");
  EXPECT_EQ(Net.Control, 1u);
  for (uint32_t Access : Net.ManagerAccess)
    EXPECT_EQ(Access, 0xF003Fu);

  // A failed open raises the system's error; every opened handle is closed.
  ExpectThrowsWithMessage<EOSError>([&] { TCRNetManager::ServiceStop(u"gone", u"svc"); },
                                    FormatRes(SOSError, {1722, SysErrorMessage(1722)}));
  Net.FailServiceOpen = true;
  try {
    TCRNetManager::ServiceStart(u"db1", u"svc");
    ADD_FAILURE();
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode(), 1060);
  }
  EXPECT_EQ(Net.OpenHandles, 0);
}

TEST_F(ServerEnumeratorTest, EnumeratorBaseListsNothing) {
  TObjectPtr<TCRServerEnumerator> Enumerator(
      static_cast<TCRServerEnumerator*>(TCRServerEnumerator::StaticClass()->Create()));
  TStringList List;
  List.Add(u"x");
  Enumerator->GetServerList(&List);
  EXPECT_EQ(List.Count(), 0);
}

#ifndef _WIN32
// Outside Windows the libraries are missing: every entry is its stand-by
// routine and every operation raises.
TEST(ServerEnumeratorNotLinkedTest, EveryCallRaises) {
  const TNetFunctions& F = NetFunctions();
  for (const void* Entry : {reinterpret_cast<const void*>(F.OpenSCManagerA),
                            reinterpret_cast<const void*>(F.CloseServiceHandle),
                            reinterpret_cast<const void*>(F.OpenServiceA),
                            reinterpret_cast<const void*>(F.EnumServicesStatusA),
                            reinterpret_cast<const void*>(F.QueryServiceStatus),
                            reinterpret_cast<const void*>(F.StartServiceA),
                            reinterpret_cast<const void*>(F.ControlService),
                            reinterpret_cast<const void*>(F.NetServerEnum),
                            reinterpret_cast<const void*>(F.NetApiBufferFree),
                            reinterpret_cast<const void*>(F.GetLastError)})
    EXPECT_TRUE(IsNetFunctionNotLinked(Entry));
  TStringList List;
  TCRServicesInfo Infos;
  const std::function<void()> Calls[] = {
      [&] { TCRNetManager::GetServerList(&List); },
      [&] { NetManager()->GetServerList(&List, u"oracle", 0, 1); },
      [&] { TCRNetManager::GetServiceNames(u"localhost", Infos); },
      [&] { TCRNetManager::GetServiceStatus(u"localhost", u"svc"); },
      [&] { TCRNetManager::ServiceStart(u"localhost", u"svc", u"a b"); },
      [&] { TCRNetManager::ServiceStop(u"localhost", u"svc"); },
  };
  for (const auto& Call : Calls)
    ExpectThrowsWithMessage<EInvalidOperation>(Call, u"Function is not linked");
}
#endif

} // namespace
} // namespace renovo
