// oracle/provider/OraConnectionStringUni.cpp - the Oracle connection-string
// builder.
#include "oracle/provider/OraConnectionStringUni.h"

#include "access/CRAccess.h"
#include "net/CRVio.h"
#include "oracle/provider/OraPropsUni.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOraConnectionStringBuilder, TCRConnectionStringBuilder)

TOraConnectionStringBuilder::TOraConnectionStringBuilder() = default;
TOraConnectionStringBuilder::~TOraConnectionStringBuilder() = default;

void TOraConnectionStringBuilder::InitParams() {
  TCRConnectionStringBuilder::InitParams();
  AddParam(ppHighest, u"Direct", {}, prDirect, cskBoolean, Variant(false));
  AddParam(ppHigh, u"Data Source", {u"Server"}, prServer, cskString, Variant(String()));
  AddParam(ppNormal, u"Home Name", {u"HomeName", u"Home"}, prHomeName, cskString,
           Variant(String()));
  AddParam(ppNormal, u"Host", {}, cpHost, cskString, Variant(String()));
  AddParam(ppNormal, u"Port", {}, cpPort, cskString, Variant(String(u"1521")));
  AddParam(ppNormal, u"IP Version", {u"IPVersion"}, prIPVersion, cskEnumeration,
           Variant(static_cast<int32_t>(ivIPv4)), &IPVersionTypeInfo);
  AddParam(ppNormal, u"Service Name", {u"ServiceName"}, cpServiceName, cskString,
           Variant(String()));
  AddParam(ppNormal, u"SID", {}, cpSID, cskString, Variant(String()));
  AddParam(ppNormal, u"User ID", {u"User", u"UID", u"User Name", u"UserName"}, prUsername,
           cskString, Variant(String()));
  AddParam(ppNormal, u"Password", {u"PWD"}, prPassword, cskString, Variant(String()));
  AddParam(ppNormal, u"Connect Mode", {u"ConnectMode"}, prConnectMode, cskEnumeration,
           Variant(static_cast<int32_t>(cmNormal)), &ConnectModeTypeInfo);
  AddParam(ppNormal, u"Schema", {}, prSchema, cskString, Variant(String()));
  AddParam(ppNormal, u"Character Set", {u"CharacterSet", u"Charset"}, prCharset, cskString,
           Variant(String()));
  AddParam(ppNormal, u"Connection Timeout",
           {u"ConnectionTimeout", u"Connect Timeout", u"ConnectTimeout"}, prConnectionTimeout,
           cskInteger, Variant(0));
  AddParam(ppNormal, u"Use Unicode", {u"UseUnicode"}, prUseUnicode, cskBoolean, Variant(false));
  AddParam(ppNormal, u"Unicode Environment", {u"UnicodeEnvironment"}, prUnicodeEnvironment,
           cskBoolean, Variant(false));
}

bool TOraConnectionStringBuilder::OwnerDirect() {
  const Variant V = FGetPropMethod(prDirect);
  return !V.IsNull() && !V.IsEmpty() && V.AsBoolean();
}

bool TOraConnectionStringBuilder::IsServerPart(int Code) {
  return Code == cpHost || Code == cpPort || Code == cpSID || Code == cpServiceName;
}

bool TOraConnectionStringBuilder::ReadOwnerServer() {
  try {
    FServerInfo.SetServerInfo(VarToStr(FGetPropMethod(prServer)));
    return true;
  } catch (const EDirectServerInfoError&) {
    return false;
  }
}

Variant TOraConnectionStringBuilder::GetParamValue(TConnectionStringParam* Param) {
  const bool Direct = OwnerDirect();
  const int Code = Param->FCode;
  // In Direct mode a server the parts cannot express is written whole.
  if (Code == prServer)
    return Direct && ReadOwnerServer() ? Variant() : FGetPropMethod(prServer);
  if (Code == prIPVersion)
    return Direct ? FGetPropMethod(prIPVersion) : Variant();
  if (!IsServerPart(Code))
    return TCRConnectionStringBuilder::GetParamValue(Param);
  if (!Direct || !ReadOwnerServer())
    return Variant();
  String Part;
  switch (Code) {
  case cpHost:
    Part = FServerInfo.Host();
    break;
  case cpPort:
    Part = FServerInfo.Port();
    if (Part.empty())
      return Variant();
    break;
  case cpSID:
    Part = FServerInfo.SID();
    break;
  default:
    Part = FServerInfo.ServiceName();
  }
  return Variant(Part);
}

void TOraConnectionStringBuilder::SetParamValue(TConnectionStringParam* Param,
                                                const Variant& Value) {
  const int Code = Param->FCode;
  if (Code == prIPVersion) {
    if (OwnerDirect())
      FSetPropMethod(prIPVersion, Value);
    return;
  }
  if (!IsServerPart(Code)) {
    TCRConnectionStringBuilder::SetParamValue(Param, Value);
    return;
  }
  if (!OwnerDirect())
    return;
  FServerInfo.SetServerInfo(VarToStr(FGetPropMethod(prServer)));
  const String Text = VarToStr(Value);
  switch (Code) {
  case cpHost:
    FServerInfo.SetHost(Text);
    break;
  case cpPort:
    FServerInfo.SetPort(Text);
    break;
  case cpSID:
    FServerInfo.SetSID(Text);
    break;
  default:
    FServerInfo.SetServiceName(Text);
  }
  const String Server = FServerInfo.GetServerInfo();
  // Read back, so that a part the Direct layer could not read (a port that
  // is no number) is refused here and not at the next connect.
  FServerInfo.SetServerInfo(Server);
  FSetPropMethod(prServer, Variant(Server));
}

} // namespace renovo
