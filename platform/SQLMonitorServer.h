// platform/SQLMonitorServer.h - the external SQL-monitor server, a COM object
// on Windows that shows the trace lines of SQL monitors. Elsewhere no such
// server exists, and creating it fails as an unregistered class does.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <memory>

namespace renovo {

#if defined(_WIN32)
#define RENOVO_COM_CALL __stdcall
#else
#define RENOVO_COM_CALL
#endif

// How the server sets a client's trace flags: Owner as given at registration,
// a second value that is ignored, and the new 16-bit flag set.
using TSQLMonitorFlagsCallback = void(RENOVO_COM_CALL*)(void* Owner, int32_t Ignored,
                                                        uint16_t Flags);

// One client's link to the server. Destroying it releases the server object
// and uninitialises COM on the thread that created it.
class TSQLMonitorServer {
public:
  virtual ~TSQLMonitorServer();
  // The interface's first own method: registers the client Identity under
  // Name (sent NUL-terminated in UTF-16) with Owner and the callback.
  virtual void RegisterClient(void* Identity, const String& Name, void* Owner,
                              TSQLMonitorFlagsCallback Callback) = 0;
  // The second own method: one trace line, Text with its NUL, and its byte
  // count as the server expects it.
  virtual void SendLine(const char16_t* Text, int32_t ByteCount) = 0;
};

// Reaching the server behind a replaceable seam; tests install a fake one.
class TSQLMonitorServices {
public:
  virtual ~TSQLMonitorServices();
  // Initialises COM and creates the server object (class
  // {CB9879E2-4395-11D0-9FFC-00A0248E4B9A}, in-process or local server). On
  // failure COM is uninitialised again and the answer is nullptr: no message.
  virtual std::unique_ptr<TSQLMonitorServer> Create();
};

TSQLMonitorServices& SQLMonitorServices();
// Installs Services (not owned; nullptr restores the system's) and returns the
// previous one.
TSQLMonitorServices* SetSQLMonitorServices(TSQLMonitorServices* Services);

} // namespace renovo
