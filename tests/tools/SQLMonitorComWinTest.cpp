// tests/tools/SQLMonitorComWinTest.cpp - the SQL monitor's output to the
// external SQL-monitor server through COM, on Windows: a server of the
// test's own, registered for this process under the server's class, is made
// by COM, gets the registration and the trace lines through its interface,
// calls the monitor's flags callback, and is released when the output stops.
#include "access/Uni.h"
#include "rtl/SysUtils.h"
#include "tools/DASQLMonitor.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <string>
#include <vector>
#include <windows.h>

namespace renovo {
namespace {

const CLSID ClassSQLMonitor = {
    0xCB9879E2, 0x4395, 0x11D0, {0x9F, 0xFC, 0x00, 0xA0, 0x24, 0x8E, 0x4B, 0x9A}};
const IID IID_ISQLMonitor = {
    0xCB9879E1, 0x4395, 0x11D0, {0x9F, 0xFC, 0x00, 0xA0, 0x24, 0x8E, 0x4B, 0x9A}};

// What the server was told.
struct TServerLog {
  int Made = 0;
  int Registrations = 0;
  std::wstring Name = L"<none>";
  void* Owner = nullptr;
  TSQLMonitorFlagsCallback Callback = nullptr;
  std::vector<std::wstring> Lines;
  std::vector<int32_t> ByteCounts;
  int References = 0; // held by clients now
};

// The server object with its interface's table of methods as the server
// declares it: the base interface's three, then its own two.
struct TServer;
struct TServerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(TServer* This, REFIID Iid, void** Object);
  ULONG(STDMETHODCALLTYPE* AddRef)(TServer* This);
  ULONG(STDMETHODCALLTYPE* Release)(TServer* This);
  HRESULT(STDMETHODCALLTYPE* RegisterClient)
  (TServer* This, void* Identity, const wchar_t* Name, void* Owner,
   TSQLMonitorFlagsCallback Callback);
  HRESULT(STDMETHODCALLTYPE* AddStatement)(TServer* This, const wchar_t* Text, int32_t ByteCount);
};
struct TServer {
  const TServerVtbl* Vtbl;
  TServerLog* Log;
};

HRESULT STDMETHODCALLTYPE ServerQueryInterface(TServer* This, REFIID Iid, void** Object) {
  if (Iid == IID_IUnknown || Iid == IID_ISQLMonitor) {
    *Object = This;
    This->Vtbl->AddRef(This);
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE ServerAddRef(TServer* This) {
  return static_cast<ULONG>(++This->Log->References);
}
ULONG STDMETHODCALLTYPE ServerRelease(TServer* This) {
  return static_cast<ULONG>(--This->Log->References);
}
HRESULT STDMETHODCALLTYPE ServerRegisterClient(TServer* This, void* /*Identity*/,
                                               const wchar_t* Name, void* Owner,
                                               TSQLMonitorFlagsCallback Callback) {
  ++This->Log->Registrations;
  This->Log->Name = Name;
  This->Log->Owner = Owner;
  This->Log->Callback = Callback;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ServerAddStatement(TServer* This, const wchar_t* Text,
                                             int32_t ByteCount) {
  This->Log->Lines.push_back(Text);
  This->Log->ByteCounts.push_back(ByteCount);
  return S_OK;
}
const TServerVtbl ServerMethods = {&ServerQueryInterface, &ServerAddRef, &ServerRelease,
                                   &ServerRegisterClient, &ServerAddStatement};

// The class object that makes the one server object for every request, in
// the layout of the system's class factory interface; lives in the fixture.
struct TFactory;
struct TFactoryVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(TFactory* This, REFIID Iid, void** Object);
  ULONG(STDMETHODCALLTYPE* AddRef)(TFactory* This);
  ULONG(STDMETHODCALLTYPE* Release)(TFactory* This);
  HRESULT(STDMETHODCALLTYPE* CreateInstance)
  (TFactory* This, IUnknown* Outer, REFIID Iid, void** Object);
  HRESULT(STDMETHODCALLTYPE* LockServer)(TFactory* This, BOOL Lock);
};
struct TFactory {
  const TFactoryVtbl* Vtbl;
  TServer* Server;
};

HRESULT STDMETHODCALLTYPE FactoryQueryInterface(TFactory* This, REFIID Iid, void** Object) {
  if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
    *Object = This;
    return S_OK;
  }
  *Object = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE FactoryAddRef(TFactory*) {
  return 2;
}
ULONG STDMETHODCALLTYPE FactoryRelease(TFactory*) {
  return 1;
}
HRESULT STDMETHODCALLTYPE FactoryCreateInstance(TFactory* This, IUnknown* Outer, REFIID Iid,
                                                void** Object) {
  if (Outer)
    return CLASS_E_NOAGGREGATION;
  ++This->Server->Log->Made;
  return This->Server->Vtbl->QueryInterface(This->Server, Iid, Object);
}
HRESULT STDMETHODCALLTYPE FactoryLockServer(TFactory*, BOOL) {
  return S_OK;
}
const TFactoryVtbl FactoryMethods = {&FactoryQueryInterface, &FactoryAddRef, &FactoryRelease,
                                     &FactoryCreateInstance, &FactoryLockServer};

class SQLMonitorComWinTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    ASSERT_EQ(::CoRegisterClassObject(ClassSQLMonitor, reinterpret_cast<IUnknown*>(&Factory),
                                      CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie),
              S_OK);
  }
  void TearDown() override {
    if (Cookie)
      ::CoRevokeClassObject(Cookie);
    ::CoUninitialize();
  }

  TServerLog Log;
  TServer Server{&ServerMethods, &Log};
  TFactory Factory{&FactoryMethods, &Server};
  DWORD Cookie = 0;
};

TEST_F(SQLMonitorComWinTest, TraceLinesReachTheServerThroughItsInterface) {
  TObjectPtr<TUniSQLMonitor> Monitor(new TUniSQLMonitor(nullptr));
  Monitor->SetActive(false);
  Monitor->SetOptions({moSQLMonitor});
  Monitor->SetActive(true);
  EXPECT_EQ(Log.Made, 1);
  EXPECT_EQ(Log.Registrations, 1);
  EXPECT_EQ(Log.Name, L"");
  EXPECT_EQ(Log.Owner, Monitor.get());
  EXPECT_GT(Log.References, 0);

  auto Cmd = MakeObject<TUniSQL>(nullptr);
  UniSQLMonitor.CustomMessage(Cmd.get(), u"caf\u00e9 \U0001F600");
  uint32_t Id = 0;
  UniSQLMonitor.TRCommit(Cmd.get(), Id, true);
  // Byte counts: 2 x (UTF-16 units + the terminator) - 1.
  EXPECT_EQ(Log.Lines, (std::vector<std::wstring>{L"caf\u00e9 \U0001F600", L"Commit: "}));
  EXPECT_EQ(Log.ByteCounts, (std::vector<int32_t>{2 * (7 + 1) - 1, 2 * (8 + 1) - 1}));

  // The server sets the trace flags through its callback.
  ASSERT_NE(Log.Callback, nullptr);
  Log.Callback(Log.Owner, 7, 0x1001);
  EXPECT_TRUE(Monitor->TraceFlags() == (TDATraceFlags{tfQPrepare, tfPool}));

  // Stopping the output releases every reference the client took.
  Monitor->SetOptions({});
  EXPECT_EQ(Log.References, 0);
  EXPECT_EQ(Log.Made, 1);
}

} // namespace
} // namespace renovo
