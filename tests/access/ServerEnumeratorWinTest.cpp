// tests/access/ServerEnumeratorWinTest.cpp - server enumeration over the
// system's own service and network functions, on Windows: every entry
// bound, this machine's services with their states, a service's state by
// name, an unknown service refused with the system's error, and the machines
// of the network as the system lists them.
#include "access/CRServerEnumerator.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace renovo {
namespace {

TEST(ServerEnumeratorWinTest, TheSystemsServicesAndMachines) {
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
    EXPECT_FALSE(IsNetFunctionNotLinked(Entry));

  // Every system has services: the records and their names come whole out
  // of the system's buffer, and a service's state by name is the one the
  // list gave (a running one where there is one: a stopped service stays so
  // between the two calls; a fresh Wine prefix may run none).
  TCRServicesInfo Infos;
  TCRNetManager::GetServiceNames(u"localhost", Infos);
  ASSERT_FALSE(Infos.empty());
  auto Probe = std::find_if(Infos.begin(), Infos.end(),
                            [](const TCRServiceInfo& I) { return I.Status == ssRunning; });
  if (Probe == Infos.end())
    Probe = std::find_if(Infos.begin(), Infos.end(),
                         [](const TCRServiceInfo& I) { return I.Status == ssStopped; });
  ASSERT_NE(Probe, Infos.end());
  for (const TCRServiceInfo& I : Infos)
    EXPECT_FALSE(I.ServiceName.empty());
  EXPECT_EQ(TCRNetManager::GetServiceStatus(u"localhost", Probe->ServiceName), Probe->Status)
      << StringToUtf8(Probe->ServiceName);
  try {
    TCRNetManager::GetServiceStatus(u"localhost", u"renovo-no-such-service");
    ADD_FAILURE();
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode(), 1060); // ERROR_SERVICE_DOES_NOT_EXIST
  }

  // The network's machines, or the system's reason for having none.
  TStringList Machines;
  try {
    TCRNetManager::GetServerList(&Machines);
    for (int I = 0; I < Machines.Count(); ++I)
      EXPECT_FALSE(Machines.Strings(I).empty());
  } catch (const ENetServiceError& E) {
    std::printf("network list: %s\n", E.what());
  }
}

} // namespace
} // namespace renovo
