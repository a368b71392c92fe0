// platform/SQLMonitorServer.cpp - what every OS shares of the SQL-monitor
// server: the seam that lets tests replace it.
#include "platform/SQLMonitorServer.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TSQLMonitorServer::~TSQLMonitorServer() = default;
TSQLMonitorServices::~TSQLMonitorServices() = default;

static TSeam<TSQLMonitorServices> SQLMonitorServicesSeam;

TSQLMonitorServices& SQLMonitorServices() {
  return SQLMonitorServicesSeam.Get();
}

TSQLMonitorServices* SetSQLMonitorServices(TSQLMonitorServices* Services) {
  return SQLMonitorServicesSeam.Set(Services);
}

} // namespace renovo
