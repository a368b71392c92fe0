// oracle/provider/OraConnectionStringUni.h - the Oracle keys of connection
// strings. In Direct mode the host, port, SID and service name are keys of
// their own, composed into the server string the Direct layer reads.
#pragma once

#include "access/CRConnectionString.h"
#include "oracle/client/OraServerInfo.h"

namespace renovo {

// The builder's own codes, which never reach the owner.
inline constexpr int cpHost = -101;
inline constexpr int cpPort = -102;
inline constexpr int cpSID = -103;
inline constexpr int cpServiceName = -104;

// Every read or write of a key first asks the owner whether Direct (1043)
// is on. Outside Direct mode the server is "Data Source" and the parts are
// neither written nor read; in Direct mode the server is written as its
// parts (and IP Version with them), and a part read replaces that part of
// the owner's server string.
class TOraConnectionStringBuilder : public TCRConnectionStringBuilder {
  RENOVO_CLASS(TOraConnectionStringBuilder)
public:
  TOraConnectionStringBuilder();
  ~TOraConnectionStringBuilder() override;

  // A Direct server string that cannot be read as parts is written as Data
  // Source, without parts.
  Variant GetParamValue(TConnectionStringParam* Param) override;
  // A part whose server string cannot be composed or read back (a SID
  // beside a service name, a port that is not a number from 1 to 65535)
  // raises EDirectServerInfoError and leaves the owner's server as it was.
  void SetParamValue(TConnectionStringParam* Param, const Variant& Value) override;

protected:
  void InitParams() override;

private:
  bool OwnerDirect();
  // Reads the owner's server into FServerInfo; False when it cannot be read
  // as parts.
  bool ReadOwnerServer();
  static bool IsServerPart(int Code);

  // Without defaults: an empty part stays empty.
  TDirectServerInfo FServerInfo;
};

} // namespace renovo
