// oracle/direct/DirectAddress.h - what a Direct server string names when a
// connection opens (its parts are TDirectServerInfo's, oracle/client): the addresses to try in
// order and the connect descriptor to send. Connect descriptors "(DESCRIPTION=...)" with one or
// more addresses are accepted as well.
#pragma once

#include "oracle/client/OraServerInfo.h"
#include "rtl/System.h"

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
