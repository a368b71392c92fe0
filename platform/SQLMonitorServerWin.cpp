// platform/SQLMonitorServerWin.cpp - the SQL-monitor server through COM.
#include "platform/SQLMonitorServer.h"

#include <objbase.h>
#include <windows.h>

namespace renovo {

namespace {

const CLSID ClassSQLMonitor = {
    0xCB9879E2, 0x4395, 0x11D0, {0x9F, 0xFC, 0x00, 0xA0, 0x24, 0x8E, 0x4B, 0x9A}};
const IID IID_ISQLMonitor = {
    0xCB9879E1, 0x4395, 0x11D0, {0x9F, 0xFC, 0x00, 0xA0, 0x24, 0x8E, 0x4B, 0x9A}};

// The server's interface: the base interface's three methods, then its own
// two.
struct ISQLMonitor : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterClient(void* Identity, const wchar_t* Name, void* Owner,
                                                   TSQLMonitorFlagsCallback Callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddStatement(const wchar_t* Text, int32_t ByteCount) = 0;
};

class TComSQLMonitorServer final : public TSQLMonitorServer {
public:
  explicit TComSQLMonitorServer(IUnknown* Object) : FObject(Object) {}
  ~TComSQLMonitorServer() override {
    if (FMonitor)
      FMonitor->Release();
    FObject->Release();
    CoUninitialize();
  }

  void RegisterClient(void* Identity, const String& Name, void* Owner,
                      TSQLMonitorFlagsCallback Callback) override {
    if (!FMonitor &&
        FAILED(FObject->QueryInterface(IID_ISQLMonitor, reinterpret_cast<void**>(&FMonitor))))
      FMonitor = nullptr;
    if (FMonitor)
      FMonitor->RegisterClient(Identity, reinterpret_cast<const wchar_t*>(Name.c_str()), Owner,
                               Callback);
  }

  void SendLine(const char16_t* Text, int32_t ByteCount) override {
    if (!FMonitor &&
        FAILED(FObject->QueryInterface(IID_ISQLMonitor, reinterpret_cast<void**>(&FMonitor))))
      FMonitor = nullptr;
    if (FMonitor)
      FMonitor->AddStatement(reinterpret_cast<const wchar_t*>(Text), ByteCount);
  }

private:
  IUnknown* FObject;
  ISQLMonitor* FMonitor = nullptr;
};

} // namespace

std::unique_ptr<TSQLMonitorServer> TSQLMonitorServices::Create() {
  if (FAILED(CoInitialize(nullptr)))
    return nullptr;
  IUnknown* Object = nullptr;
  if (FAILED(CoCreateInstance(ClassSQLMonitor, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IUnknown, reinterpret_cast<void**>(&Object)))) {
    CoUninitialize();
    return nullptr;
  }
  return std::make_unique<TComSQLMonitorServer>(Object);
}

} // namespace renovo
