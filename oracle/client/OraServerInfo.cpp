// oracle/client/OraServerInfo.cpp - server strings of Direct mode.
//
// A server string is cut from its end, at most twice, at ":" or "/" (never
// inside the brackets of an IPv6 host): host, port and the third part, which
// is a service name after "/", "SN=name" or "SID=name", or else a SID. A part
// cut at "/" keeps the "/", so "db1/sales" reads as host, no port, "/sales".
#include "oracle/client/OraServerInfo.h"

#include "oracle/client/OraConsts.h"

#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(EDirectServerInfoError, Exception)

TDirectServerInfo::TDirectServerInfo() = default;
TDirectServerInfo::~TDirectServerInfo() = default;

void TDirectServerInfo::Clear() {
  FHost.clear();
  FPort.clear();
  FSID.clear();
  FServiceName.clear();
}

String TDirectServerInfo::Host() const {
  return FHost.empty() && FFullInfo ? String(u"localhost") : FHost;
}

String TDirectServerInfo::Port() const {
  return FPort.empty() && FFullInfo ? String(u"1521") : FPort;
}

String TDirectServerInfo::SID() const {
  return FSID.empty() && FFullInfo && FServiceName.empty() ? String(u"orcl") : FSID;
}

String TDirectServerInfo::GetServerInfo() const {
  if (!FSID.empty() && !FServiceName.empty())
    throw EDirectServerInfoError(LoadResString(SDirectSidAndService));
  String Tail;
  if (!FSID.empty())
    Tail = u":" + FSID;
  else if (!FServiceName.empty())
    Tail = u"/" + FServiceName;
  else if (FFullInfo)
    Tail = u":orcl";
  if (!FPort.empty())
    Tail = u":" + FPort + Tail;
  else if (!Tail.empty())
    Tail = u":1521" + Tail;
  if (FHost.empty())
    return Tail.empty() ? String() : u"localhost" + Tail;
  // An IPv6 address would be cut at its colons without its brackets.
  if (FHost.find(u':') != String::npos)
    return u"[" + FHost + u"]" + Tail;
  return FHost + Tail;
}

static bool StartsWithText(StringView S, StringView Prefix) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

void TDirectServerInfo::SetServerInfo(StringView Value) {
  Clear();
  std::vector<String> Parts;
  size_t End = Value.size();
  for (size_t I = Value.size(); I > 0 && Parts.size() < 2; --I) {
    const Char C = Value[I - 1];
    if (C == u']')
      break;
    if (C == u':' || C == u'/') {
      Parts.insert(Parts.begin(),
                   String(C == u'/' ? Value.substr(I - 1, End - I + 1) : Value.substr(I, End - I)));
      End = I - 1;
    }
  }
  Parts.insert(Parts.begin(), String(Value.substr(0, End)));
  if (Parts.size() < 3 && Parts.back().starts_with(u'/'))
    Parts = {Parts.front(), String(), Parts.back()};

  String Host = Parts[0];
  if (Host.find_first_of(u"[]") != String::npos) {
    if (Host.size() < 3 || Host.front() != u'[' || Host.back() != u']' ||
        Host.find_first_of(u"[]", 1) != Host.size() - 1)
      throw EDirectServerInfoError(FormatRes(SDirectInvalidHost, {Host}));
    Host = Host.substr(1, Host.size() - 2);
  }
  FHost = Host;
  if (Parts.size() > 1 && !Parts[1].empty()) {
    // The port is a number: text would only fail later, at the socket.
    const String& Port = Parts[1];
    int32_t Number = 0;
    if (Port.size() > 5 || Port.find_first_not_of(u"0123456789") != String::npos ||
        !TryStrToInt(Port, Number) || Number < 1 || Number > 65535)
      throw EDirectServerInfoError(FormatRes(SDirectInvalidPort, {Port}));
    FPort = Port;
  }
  if (Parts.size() > 2 && !Parts[2].empty()) {
    const String& Third = Parts[2];
    if (Third.find(u'=') != String::npos) {
      if (StartsWithText(Third, u"SID="))
        FSID = Third.substr(4);
      else if (StartsWithText(Third, u"SN="))
        FServiceName = Third.substr(3);
      else
        throw EDirectServerInfoError(LoadResString(SDirectInvalidSidOrService));
    } else if (Third.front() == u'/') {
      FServiceName = Third.substr(1);
    } else {
      FSID = Third;
    }
  }
}

} // namespace renovo
