// oracle/direct/DirectAddress.h - what a Direct server string names: the
// addresses to try in order and the connect descriptor to send. Accepts the
// EZConnect forms ("host:port/service", "host/service", "host:port:sid",
// "host:port:SN=service", IPv6 hosts in brackets) and connect descriptors
// "(DESCRIPTION=...)" with one or more addresses.
#pragma once

#include <string>
#include <vector>

namespace renovo {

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
