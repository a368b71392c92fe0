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

// The server's interface as its table of methods: the base interface's
// three, then its own two.
struct ISQLMonitor;
struct ISQLMonitorVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ISQLMonitor* This, REFIID Iid, void** Object);
  ULONG(STDMETHODCALLTYPE* AddRef)(ISQLMonitor* This);
  ULONG(STDMETHODCALLTYPE* Release)(ISQLMonitor* This);
  HRESULT(STDMETHODCALLTYPE* RegisterClient)
  (ISQLMonitor* This, void* Identity, const wchar_t* Name, void* Owner,
   TSQLMonitorFlagsCallback Callback);
  HRESULT(STDMETHODCALLTYPE* AddStatement)
  (ISQLMonitor* This, const wchar_t* Text, int32_t ByteCount);
};
struct ISQLMonitor {
  const ISQLMonitorVtbl* Vtbl;
};
#if RENOVO_WIN32_I686
static_assert(sizeof(ISQLMonitorVtbl) == 5 * 4 && sizeof(ISQLMonitor) == 4);
#endif

class TComSQLMonitorServer final : public TSQLMonitorServer {
public:
  explicit TComSQLMonitorServer(IUnknown* Object) : FObject(Object) {}
  ~TComSQLMonitorServer() override {
    if (FMonitor)
      FMonitor->Vtbl->Release(FMonitor);
    FObject->Release();
    CoUninitialize();
  }

  void RegisterClient(void* Identity, const String& Name, void* Owner,
                      TSQLMonitorFlagsCallback Callback) override {
    if (Monitor())
      FMonitor->Vtbl->RegisterClient(
          FMonitor, Identity, reinterpret_cast<const wchar_t*>(Name.c_str()), Owner, Callback);
  }

  void SendLine(const char16_t* Text, int32_t ByteCount) override {
    if (Monitor())
      FMonitor->Vtbl->AddStatement(FMonitor, reinterpret_cast<const wchar_t*>(Text), ByteCount);
  }

private:
  // The server's own interface of the object, asked for once.
  ISQLMonitor* Monitor() {
    if (!FMonitor &&
        FAILED(FObject->QueryInterface(IID_ISQLMonitor, reinterpret_cast<void**>(&FMonitor))))
      FMonitor = nullptr;
    return FMonitor;
  }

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
