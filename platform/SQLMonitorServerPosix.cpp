// platform/SQLMonitorServerPosix.cpp - no COM here: the SQL-monitor server is
// never registered, so creating it fails as it does on Windows without it.
#include "platform/SQLMonitorServer.h"

namespace renovo {

std::unique_ptr<TSQLMonitorServer> TSQLMonitorServices::Create() {
  return nullptr;
}

} // namespace renovo
