// access/CRAccess.cpp - the property channel of the lower-layer base classes.
#include "access/CRAccess.h"

#include "rtl/RtlConsts.h"

#include <string>

namespace renovo {

RENOVO_CLASS_IMPL(TCRConnection, TObject)
RENOVO_CLASS_IMPL(TCRCommand, TObject)
RENOVO_CLASS_IMPL(TCRRecordSet, TObject)
RENOVO_CLASS_IMPL(TCRTransaction, TObject)
RENOVO_CLASS_IMPL(TCRLoader, TObject)
RENOVO_CLASS_IMPL(TCRAlerter, TObject)

bool UnknownPropCode(int Prop, const char* File, int Line) {
#if RENOVO_ASSERTIONS
  AssertionFailed(std::to_string(Prop).c_str(), File, Line);
#else
  (void)Prop, (void)File, (void)Line;
  return false;
#endif
}

[[noreturn]] static void RaiseAbstract() {
  throw EAbstractError(LoadResString(SAbstractError));
}

// ---------------------------------------------------------------------------
// TCRConnection

TCRConnection::TCRConnection()
    : FHttpOptions(std::make_unique<THttpOptions>()), FSSLOptions(std::make_unique<TSSLOptions>()) {
}

TCRConnection::~TCRConnection() = default;

void TCRConnection::SetUsername(const String& Value) {
  FUsername = Value;
}

void TCRConnection::SetPassword(const String& Value) {
  FPassword = Value;
}

void TCRConnection::SetServer(const String& Value) {
  FServer = Value;
}

void TCRConnection::SetIsolationLevel(TCRIsolationLevel Value) {
  FIsolationLevel = Value;
}

bool TCRConnection::SetProp(int Prop, const Variant& Value) {
  THttpOptions& Http = *FHttpOptions;
  TProxyOptions& Proxy = *Http.ProxyOptions();
  TSSLOptions& SSL = *FSSLOptions;
  switch (Prop) {
  case prUsername:
    SetUsername(Value.AsString());
    break;
  case prPassword:
    SetPassword(Value.AsString());
    break;
  case prServer:
    SetServer(Value.AsString());
    break;
  case prConnectionTimeout: // a provider stores them
  case prDatabase:
  case prPort:
    break;
  case prAutoCommit:
    FAutoCommit = Value.AsBoolean();
    break;
  case prConvertEOL:
    FConvertEOL = Value.AsBoolean();
    break;
  case prDisconnectedMode:
    FDisconnectedMode = Value.AsBoolean();
    break;
  case prIsolationLevel:
    SetIsolationLevel(static_cast<TCRIsolationLevel>(Value.AsInteger()));
    break;
  case prEnableBCD:
    FEnableBCD = Value.AsBoolean();
    break;
  case prEnableFmtBCD:
    FEnableFMTBCD = Value.AsBoolean();
    break;
  case prDefaultSortType:
    FDefaultSortType = Value.AsInteger();
    break;
  case prHttpEnabled:
    Http.SetEnabled(Value.AsBoolean());
    break;
  case prHttpUrl:
    Http.SetUrl(Value.AsString());
    break;
  case prHttpUsername:
    Http.SetUsername(Value.AsString());
    break;
  case prHttpPassword:
    Http.SetPassword(Value.AsString());
    break;
  case prHttpTrustServerCertificate:
    Http.SetTrustServerCertificate(Value.AsBoolean());
    break;
  case prProxyHostname:
    Proxy.SetHostname(Value.AsString());
    break;
  case prProxyPort:
    Proxy.SetPort(Value.AsInteger());
    break;
  case prProxyUsername:
    Proxy.SetUsername(Value.AsString());
    break;
  case prProxyPassword:
    Proxy.SetPassword(Value.AsString());
    break;
  case prSSLEnabled:
    SSL.SetEnabled(Value.AsBoolean());
    break;
  case prSSLCA:
    SSL.SetCA(Value.AsString());
    break;
  case prSSLCert:
    SSL.SetCert(Value.AsString());
    break;
  case prSSLKey:
    SSL.SetKey(Value.AsString());
    break;
  case prSSLCipher:
    SSL.SetCipher(Value.AsString());
    break;
  case prSSLIgnoreServerCertificateValidity:
    SSL.SetIgnoreServerCertificateValidity(Value.AsBoolean());
    break;
  case prSSLIgnoreServerCertificateConstraints:
    SSL.SetIgnoreServerCertificateConstraints(Value.AsBoolean());
    break;
  case prSSLTrustServerCertificate:
    SSL.SetTrustServerCertificate(Value.AsBoolean());
    break;
  case prSSLIgnoreServerCertificateInsecurity:
    SSL.SetIgnoreServerCertificateInsecurity(Value.AsBoolean());
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

bool TCRConnection::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  const THttpOptions& Http = *FHttpOptions;
  const TProxyOptions& Proxy = *Http.ProxyOptions();
  const TSSLOptions& SSL = *FSSLOptions;
  switch (Prop) {
  case prUsername:
    Value = FUsername;
    break;
  case prPassword:
    Value = FPassword;
    break;
  case prServer:
    Value = FServer;
    break;
  case prConnectionTimeout:
  case prMaxStringSize:
    Value = 0;
    break;
  case prLastInsertId:
    Value = int64_t(0);
    break;
  case prAutoCommit:
    Value = FAutoCommit;
    break;
  case prIsolationLevel:
    Value = int(FIsolationLevel);
    break;
  case prHttpEnabled:
    Value = Http.Enabled();
    break;
  case prHttpUrl:
    Value = Http.Url();
    break;
  case prHttpUsername:
    Value = Http.Username();
    break;
  case prHttpPassword:
    Value = Http.Password();
    break;
  case prHttpTrustServerCertificate:
    Value = Http.TrustServerCertificate();
    break;
  case prProxyHostname:
    Value = Proxy.Hostname();
    break;
  case prProxyPort:
    Value = Proxy.Port();
    break;
  case prProxyUsername:
    Value = Proxy.Username();
    break;
  case prProxyPassword:
    Value = Proxy.Password();
    break;
  case prSSLEnabled:
    Value = SSL.Enabled();
    break;
  case prSSLCA:
    Value = SSL.CA();
    break;
  case prSSLCert:
    Value = SSL.Cert();
    break;
  case prSSLKey:
    Value = SSL.Key();
    break;
  case prSSLCipher:
    Value = SSL.Cipher();
    break;
  case prSSLIgnoreServerCertificateValidity:
    Value = SSL.IgnoreServerCertificateValidity();
    break;
  case prSSLIgnoreServerCertificateConstraints:
    Value = SSL.IgnoreServerCertificateConstraints();
    break;
  case prSSLTrustServerCertificate:
    Value = SSL.TrustServerCertificate();
    break;
  case prSSLIgnoreServerCertificateInsecurity:
    Value = SSL.IgnoreServerCertificateInsecurity();
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TCRCommand

TCRCommand::TCRCommand() = default;
TCRCommand::~TCRCommand() = default;

bool TCRCommand::SetProp(int Prop, const Variant& Value) {
  switch (Prop) {
  case prAutoCommit:
    FAutoCommit = Value.AsBoolean();
    break;
  case prScanParams:
    // Parsing the SQL again when this turns on belongs to the command's SQL
    // handling, which a provider's command brings.
    FScanParams = Value.AsBoolean();
    break;
  case prCompressBlobMode:
    FCompressBlob = Value.AsInteger();
    break;
  case prDisableParamScan:
    FDisableParamScan = Value.AsBoolean();
    break;
  case prQuoteNames:
    FQuoteNames = Value.AsBoolean();
    break;
  case prEnableBCD:
    FEnableBCD = Value.AsBoolean();
    break;
  case prEnableFmtBCD:
    FEnableFMTBCD = Value.AsBoolean();
    break;
  case prHasOutParamValues: // accepted; a provider gives them a meaning
  case prIsStoredProcCall:
  case prParamsProcessed:
  case prCommandTimeout:
  case prNonBlocking:
    break;
  case prBatchIters:
    FBatchIters = Value.AsInteger();
    break;
  case prBatchOffset:
    FBatchOffset = Value.AsInteger();
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

bool TCRCommand::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  switch (Prop) {
  case prScanParams:
    Value = FScanParams;
    break;
  case prDisableParamScan:
    Value = FDisableParamScan;
    break;
  case prQuoteNames:
    Value = FQuoteNames;
    break;
  case prHasOutParamValues:
    Value = true;
    break;
  case prRowsAffectedOnOpen:
  case prParamsDescribedOnPrepare:
  case prNonBlocking:
    Value = false;
    break;
  case prParamsProcessed:
  case prCommandTimeout:
    Value = 0;
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TCRRecordSet

TCRRecordSet::TCRRecordSet() = default;
TCRRecordSet::~TCRRecordSet() = default;

TCRCommand* TCRRecordSet::GetCommand() const {
  return nullptr;
}

void TCRRecordSet::FreeFetchBuffer() {}

bool TCRRecordSet::SetProp(int Prop, const Variant& Value) {
  switch (Prop) {
  case prUniDirectional:
    FUniDirectional = Value.AsBoolean();
    if (FUniDirectional)
      FFetchAll = false;
    break;
  case prFetchRows:
    if (!(FFetchRows == Value)) {
      FreeFetchBuffer();
      FFetchRows = Value;
    }
    break;
  case prFetchAll:
    if (!FLockFetchAll)
      FFetchAll = Value.AsBoolean() && !FUniDirectional;
    break;
  case prLongStrings:
    FLongStrings = Value.AsBoolean();
    break;
  case prFlatBuffers:
    FFlatBuffers = Value.AsBoolean();
    break;
  case prIndexFieldNames:
    FIndexFieldNames = Value.AsString();
    break;
  case prCompressBlobMode:
    // The command keeps it: the blobs are made while executing.
    if (TCRCommand* Command = GetCommand())
      Command->SetProp(prCompressBlobMode, Value);
    break;
  case prReadOnly:
    FReadOnly = Value.AsBoolean();
    break;
  case prLockFetchAll:
    FLockFetchAll = Value.AsBoolean();
    break;
  case prExtendedFieldsInfo:
    FExtendedFieldsInfo = Value.AsBoolean();
    break;
  case prDefaultValues:
    FDefaultValues = Value.AsBoolean();
    break;
  case prFieldOrigins:
    FFieldOrigins = Value.AsInteger();
    break;
  case prRefreshAfterUpdate:
    break;
  case prEncryptedFields:
    FEncryptedFields = Value.AsString();
    break;
  case prFullRefresh:
    FFullRefresh = Value.AsBoolean();
    break;
  case prSetFieldsReadOnly:
    FSetFieldsReadOnly = Value.AsBoolean();
    break;
  case prKeyFields:
    FKeyFields = Value.AsString();
    break;
  case prUpdatingTable:
    FUpdatingTable = Value.AsString();
    break;
  case prPrefetchedFields:
    FPrefetchedFields = Value.AsString();
    break;
  case prLiveBlockOnSmartFetch:
    FLiveBlockOnSmartFetch = Value.AsBoolean();
    break;
  case prInsertAllSetFields:
    FInsertAllSetFields = Value.AsBoolean();
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

bool TCRRecordSet::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  switch (Prop) {
  case prFetchAll:
    Value = FFetchAll;
    break;
  case prReadOnly:
    Value = FReadOnly;
    break;
  case prExtendedFieldsInfo:
    Value = FExtendedFieldsInfo;
    break;
  case prDefaultValues:
    Value = FDefaultValues;
    break;
  case prFieldOrigins:
    Value = FFieldOrigins;
    break;
  case prFullRefresh:
    Value = FFullRefresh;
    break;
  case prSetFieldsReadOnly:
    Value = FSetFieldsReadOnly;
    break;
  case prKeyFields:
    Value = FKeyFields;
    break;
  case prInsertAllSetFields:
    Value = FInsertAllSetFields;
    break;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TCRTransaction, TCRLoader, TCRAlerter

TCRTransaction::TCRTransaction() = default;
TCRTransaction::~TCRTransaction() = default;

bool TCRTransaction::SetProp(int Prop, const Variant& Value) {
  switch (Prop) {
  case prIsolationLevel:
    FIsolationLevel = static_cast<TCRIsolationLevel>(Value.AsInteger());
    return true;
  case prTransactionReadOnly:
    FReadOnly = Value.AsBoolean();
    return true;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
}

bool TCRTransaction::GetProp(int Prop, Variant& Value) {
  switch (Prop) {
  case prIsolationLevel:
    Value = int(FIsolationLevel);
    return true;
  case prTransactionReadOnly:
    Value = FReadOnly;
    return true;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
}

TCRLoader::TCRLoader() = default;
TCRLoader::~TCRLoader() = default;

bool TCRLoader::SetProp(int Prop, const Variant& Value) {
  switch (Prop) {
  case prQuoteNames:
    FQuoteNames = Value.AsBoolean();
    return true;
  case prUseBlankValues:
    FUseBlankValues = Value.AsBoolean();
    return true;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
}

bool TCRLoader::GetProp(int Prop, Variant& Value) {
  switch (Prop) {
  case prQuoteNames:
    Value = FQuoteNames;
    return true;
  case prUseBlankValues:
    Value = FUseBlankValues;
    return true;
  default:
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  }
}

TCRAlerter::TCRAlerter() = default;
TCRAlerter::~TCRAlerter() = default;

bool TCRAlerter::SetProp(int Prop, const Variant& /*Value*/) {
  if (Prop == prAutoCommit)
    return true;
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRAlerter::GetProp(int Prop, Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

void TCRAlerter::SendEvent(const String& /*EventName*/, const String& /*Message*/) {
  RaiseAbstract();
}

void TCRAlerter::Start() {
  RaiseAbstract();
}

void TCRAlerter::Stop() {
  RaiseAbstract();
}

} // namespace renovo
