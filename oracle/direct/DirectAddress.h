// oracle/direct/DirectAddress.h - Direct server strings: their parts
// (TDirectServerInfo, read and composed), and what one names when a
// connection opens: the addresses to try in order and the connect descriptor
// to send. Connect descriptors "(DESCRIPTION=...)" with one or more addresses
// are accepted as well.
#pragma once

#include "rtl/System.h"

#include <string>
#include <vector>

namespace renovo {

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

struct TDirectAddress {
  std::string Host;
  int Port = 1521;
};

struct TDirectTarget {
  std::vector<TDirectAddress> Addresses; // tried in order
  std::string ServiceName;
  std::string Sid;
  // The text of the CONNECT packet: the descriptor as given, or the one
  // built from an EZConnect string (with ProgramName and the like in CID).
  std::string Descriptor;
};

struct TDirectClientInfo {
  std::string Program = "renovo";
  std::string Machine;
  std::string OsUser;
};

// Raises EDirectError ORA-12154 with what could not be read.
TDirectTarget ParseDirectServer(const std::string& Server, const TDirectClientInfo& Client);

// The value of KEY in a descriptor (first occurrence, key without regard to
// case), or empty.
std::string DescriptorValue(const std::string& Descriptor, const std::string& Key);

} // namespace renovo
