// oracle/client/OraServerInfo.h - the parts of a Direct server string, read
// and composed. It lives below the Direct layer, which reads server strings
// when a connection opens, so that the provider's connection-string builder
// composes them by the same rules.
#pragma once

#include "rtl/SysUtils.h"

namespace renovo {

// A server string that cannot be read or composed (TDirectServerInfo).
RENOVO_DECLARE_EXCEPTION(EDirectServerInfoError, Exception)

// The parts of a server string of the forms "host", "host:port",
// "host:port:sid", "host[:port]/service", "host:port:SID=sid" and
// "host:port:SN=service" (SID= and SN= in any case). An IPv6 host goes in
// brackets: "[::1]:1521/sales"; Host holds it without them. With FullInfo the
// getters supply the defaults of empty parts: "localhost", "1521" and, when
// no service name is set, the SID "orcl". A plain value object.
class TDirectServerInfo {
public:
  TDirectServerInfo();
  virtual ~TDirectServerInfo();
  // Empties the four parts.
  virtual void Clear();

  bool FullInfo() const { return FFullInfo; }
  void SetFullInfo(bool Value) { FFullInfo = Value; }
  String Host() const;
  void SetHost(const String& Value) { FHost = Value; }
  String Port() const;
  void SetPort(const String& Value) { FPort = Value; }
  String SID() const;
  void SetSID(const String& Value) { FSID = Value; }
  String ServiceName() const { return FServiceName; }
  void SetServiceName(const String& Value) { FServiceName = Value; }

  // The server string of the parts set; empty when none is set and not
  // FullInfo. Raises EDirectServerInfoError when both a SID and a service
  // name are set.
  String GetServerInfo() const;
  // Clears, then reads Value. Raises EDirectServerInfoError for a third part
  // with "=" that is neither SID= nor SN=, a port that is not a number from 1
  // to 65535, and a bracket that does not enclose the whole host.
  void SetServerInfo(StringView Value);

private:
  bool FFullInfo = false;
  String FHost;
  String FPort;
  String FSID;
  String FServiceName;
};

} // namespace renovo
