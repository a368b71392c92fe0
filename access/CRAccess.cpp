// access/CRAccess.cpp - the property channel of the lower-layer base classes:
// the table lookup and each base class's table.
#include "access/CRAccess.h"

#include "rtl/RtlConsts.h"

#include <iterator>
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

// The entry of Prop in Table or the nearest parent table that has one.
static const TPropInfo* FindPropInfo(const TPropTable& Table, int Prop) {
  for (const TPropTable* T = &Table; T; T = T->Parent)
    for (size_t I = 0; I < T->Count; ++I)
      if (T->Infos[I].Code == Prop)
        return &T->Infos[I];
  return nullptr;
}

bool SetTableProp(const TPropTable& Table, TObject* Obj, int Prop, const Variant& Value) {
  const TPropInfo* Info = FindPropInfo(Table, Prop);
  if (!Info || !(Info->Access & paSet))
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  if (Info->Setter) {
    Info->Setter(Obj, Value);
    return true;
  }
  if (!Info->Field)
    return true; // accepted and dropped
  void* F = Info->Field(Obj);
  switch (Info->Kind) {
  case pkBoolean:
    *static_cast<bool*>(F) = Value.AsBoolean();
    break;
  case pkInteger:
    *static_cast<int32_t*>(F) = Value.AsInteger();
    break;
  case pkInt64:
    *static_cast<int64_t*>(F) = Value.AsInt64();
    break;
  case pkOrdinal:
    *static_cast<uint8_t*>(F) = static_cast<uint8_t>(Value.AsInteger());
    break;
  case pkString:
    *static_cast<String*>(F) = Value.AsString();
    break;
  case pkVariant:
    *static_cast<Variant*>(F) = Value;
    break;
  }
  return true;
}

bool GetTableProp(const TPropTable& Table, TObject* Obj, int Prop, Variant& Value) {
  const TPropInfo* Info = FindPropInfo(Table, Prop);
  if (!Info || !(Info->Access & paGet))
    return UnknownPropCode(Prop, __FILE__, __LINE__);
  if (Info->Getter) {
    Info->Getter(Obj, Value);
    return true;
  }
  if (!Info->Field) {
    switch (Info->Kind) {
    case pkBoolean:
      Value = Info->Fixed != 0;
      break;
    case pkInt64:
      Value = Info->Fixed;
      break;
    default:
      Value = static_cast<int32_t>(Info->Fixed);
      break;
    }
    return true;
  }
  const void* F = Info->Field(Obj);
  switch (Info->Kind) {
  case pkBoolean:
    Value = *static_cast<const bool*>(F);
    break;
  case pkInteger:
    Value = *static_cast<const int32_t*>(F);
    break;
  case pkInt64:
    Value = *static_cast<const int64_t*>(F);
    break;
  case pkOrdinal:
    Value = int32_t(*static_cast<const uint8_t*>(F));
    break;
  case pkString:
    Value = *static_cast<const String*>(F);
    break;
  case pkVariant:
    Value = *static_cast<const Variant*>(F);
    break;
  }
  return true;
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

// The HTTP and TLS options live in objects of their own: each code reads
// and writes one setting of them.
static THttpOptions& HttpOf(TObject* Obj) {
  return *static_cast<TCRConnection*>(Obj)->HttpOptions();
}
static TProxyOptions& ProxyOf(TObject* Obj) {
  return *HttpOf(Obj).ProxyOptions();
}
static TSSLOptions& SSLOf(TObject* Obj) {
  return *static_cast<TCRConnection*>(Obj)->SSLOptions();
}
#define OPTION_PROP(Code, Options, Name, As)                                                       \
  PropAccessors(                                                                                   \
      Code, [](TObject* Obj, const Variant& Value) { Options(Obj).Set##Name(Value.As()); },        \
      [](TObject* Obj, Variant& Value) { Value = Options(Obj).Name(); })

constinit const TPropInfo TCRConnection::PropInfos[] = {
    PropMember<&TCRConnection::FUsername>(prUsername,
                                          [](TObject* Obj, const Variant& V) {
                                            static_cast<TCRConnection*>(Obj)->SetUsername(
                                                V.AsString());
                                          }),
    PropMember<&TCRConnection::FPassword>(prPassword,
                                          [](TObject* Obj, const Variant& V) {
                                            static_cast<TCRConnection*>(Obj)->SetPassword(
                                                V.AsString());
                                          }),
    PropMember<&TCRConnection::FServer>(prServer,
                                        [](TObject* Obj, const Variant& V) {
                                          static_cast<TCRConnection*>(Obj)->SetServer(V.AsString());
                                        }),
    // A provider stores these.
    PropFixed(prConnectionTimeout, pkInteger, 0, paSetGet),
    PropIgnored(prDatabase),
    PropIgnored(prPort),
    PropFixed(prMaxStringSize, pkInteger, 0, paGet),
    PropFixed(prLastInsertId, pkInt64, 0, paGet),
    PropMember<&TCRConnection::FAutoCommit>(prAutoCommit),
    PropMember<&TCRConnection::FConvertEOL>(prConvertEOL, paSet),
    PropMember<&TCRConnection::FDisconnectedMode>(prDisconnectedMode, paSet),
    PropMember<&TCRConnection::FIsolationLevel>(
        prIsolationLevel,
        [](TObject* Obj, const Variant& V) {
          static_cast<TCRConnection*>(Obj)->SetIsolationLevel(
              static_cast<TCRIsolationLevel>(V.AsInteger()));
        }),
    PropMember<&TCRConnection::FEnableBCD>(prEnableBCD, paSet),
    PropMember<&TCRConnection::FEnableFMTBCD>(prEnableFmtBCD, paSet),
    PropMember<&TCRConnection::FDefaultSortType>(prDefaultSortType, paSet),
    OPTION_PROP(prHttpEnabled, HttpOf, Enabled, AsBoolean),
    OPTION_PROP(prHttpUrl, HttpOf, Url, AsString),
    OPTION_PROP(prHttpUsername, HttpOf, Username, AsString),
    OPTION_PROP(prHttpPassword, HttpOf, Password, AsString),
    OPTION_PROP(prHttpTrustServerCertificate, HttpOf, TrustServerCertificate, AsBoolean),
    OPTION_PROP(prProxyHostname, ProxyOf, Hostname, AsString),
    OPTION_PROP(prProxyPort, ProxyOf, Port, AsInteger),
    OPTION_PROP(prProxyUsername, ProxyOf, Username, AsString),
    OPTION_PROP(prProxyPassword, ProxyOf, Password, AsString),
    OPTION_PROP(prSSLEnabled, SSLOf, Enabled, AsBoolean),
    OPTION_PROP(prSSLCA, SSLOf, CA, AsString),
    OPTION_PROP(prSSLCert, SSLOf, Cert, AsString),
    OPTION_PROP(prSSLKey, SSLOf, Key, AsString),
    OPTION_PROP(prSSLCipher, SSLOf, Cipher, AsString),
    OPTION_PROP(prSSLIgnoreServerCertificateValidity, SSLOf, IgnoreServerCertificateValidity,
                AsBoolean),
    OPTION_PROP(prSSLIgnoreServerCertificateConstraints, SSLOf, IgnoreServerCertificateConstraints,
                AsBoolean),
    OPTION_PROP(prSSLTrustServerCertificate, SSLOf, TrustServerCertificate, AsBoolean),
    OPTION_PROP(prSSLIgnoreServerCertificateInsecurity, SSLOf, IgnoreServerCertificateInsecurity,
                AsBoolean),
};
#undef OPTION_PROP
constinit const TPropTable TCRConnection::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRConnection::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRConnection::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

// ---------------------------------------------------------------------------
// TCRCommand

TCRCommand::TCRCommand() = default;
TCRCommand::~TCRCommand() = default;

constinit const TPropInfo TCRCommand::PropInfos[] = {
    PropMember<&TCRCommand::FAutoCommit>(prAutoCommit, paSet),
    // Parsing the SQL again when this turns on belongs to the command's SQL
    // handling, which a provider's command brings.
    PropMember<&TCRCommand::FScanParams>(prScanParams),
    PropMember<&TCRCommand::FCompressBlob>(prCompressBlobMode, paSet),
    PropMember<&TCRCommand::FDisableParamScan>(prDisableParamScan),
    PropMember<&TCRCommand::FQuoteNames>(prQuoteNames),
    PropMember<&TCRCommand::FEnableBCD>(prEnableBCD, paSet),
    PropMember<&TCRCommand::FEnableFMTBCD>(prEnableFmtBCD, paSet),
    // Accepted; a provider gives them a meaning.
    PropFixed(prHasOutParamValues, pkBoolean, 1, paSetGet),
    PropIgnored(prIsStoredProcCall),
    PropFixed(prParamsProcessed, pkInteger, 0, paSetGet),
    PropFixed(prCommandTimeout, pkInteger, 0, paSetGet),
    PropFixed(prNonBlocking, pkBoolean, 0, paSetGet),
    PropFixed(prRowsAffectedOnOpen, pkBoolean, 0, paGet),
    PropFixed(prParamsDescribedOnPrepare, pkBoolean, 0, paGet),
    PropMember<&TCRCommand::FBatchIters>(prBatchIters, paSet),
    PropMember<&TCRCommand::FBatchOffset>(prBatchOffset, paSet),
};
constinit const TPropTable TCRCommand::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRCommand::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRCommand::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

// ---------------------------------------------------------------------------
// TCRRecordSet

TCRRecordSet::TCRRecordSet() = default;
TCRRecordSet::~TCRRecordSet() = default;

TCRCommand* TCRRecordSet::GetCommand() const {
  return nullptr;
}

void TCRRecordSet::FreeFetchBuffer() {}

constinit const TPropInfo TCRRecordSet::PropInfos[] = {
    PropMember<&TCRRecordSet::FUniDirectional>(prUniDirectional,
                                               [](TObject* Obj, const Variant& V) {
                                                 auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                                 Rs->FUniDirectional = V.AsBoolean();
                                                 if (Rs->FUniDirectional)
                                                   Rs->FFetchAll = false;
                                               }),
    // The rows fetched ahead go only when the value changes.
    PropMember<&TCRRecordSet::FFetchRows>(prFetchRows,
                                          [](TObject* Obj, const Variant& V) {
                                            auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                            if (!(Rs->FFetchRows == V)) {
                                              Rs->FreeFetchBuffer();
                                              Rs->FFetchRows = V;
                                            }
                                          }),
    PropMember<&TCRRecordSet::FFetchAll>(prFetchAll,
                                         [](TObject* Obj, const Variant& V) {
                                           auto* Rs = static_cast<TCRRecordSet*>(Obj);
                                           if (!Rs->FLockFetchAll)
                                             Rs->FFetchAll = V.AsBoolean() && !Rs->FUniDirectional;
                                         }),
    PropMember<&TCRRecordSet::FLongStrings>(prLongStrings, paSet),
    PropMember<&TCRRecordSet::FFlatBuffers>(prFlatBuffers, paSet),
    PropMember<&TCRRecordSet::FIndexFieldNames>(prIndexFieldNames, paSet),
    // The command keeps it: the blobs are made while executing.
    PropSetter(prCompressBlobMode,
               [](TObject* Obj, const Variant& V) {
                 if (TCRCommand* Command = static_cast<TCRRecordSet*>(Obj)->GetCommand())
                   Command->SetProp(prCompressBlobMode, V);
               }),
    PropMember<&TCRRecordSet::FReadOnly>(prReadOnly),
    PropMember<&TCRRecordSet::FLockFetchAll>(prLockFetchAll, paSet),
    PropMember<&TCRRecordSet::FExtendedFieldsInfo>(prExtendedFieldsInfo),
    PropMember<&TCRRecordSet::FDefaultValues>(prDefaultValues),
    PropMember<&TCRRecordSet::FFieldOrigins>(prFieldOrigins),
    PropIgnored(prRefreshAfterUpdate),
    PropMember<&TCRRecordSet::FEncryptedFields>(prEncryptedFields, paSet),
    PropMember<&TCRRecordSet::FFullRefresh>(prFullRefresh),
    PropMember<&TCRRecordSet::FSetFieldsReadOnly>(prSetFieldsReadOnly),
    PropMember<&TCRRecordSet::FKeyFields>(prKeyFields),
    PropMember<&TCRRecordSet::FUpdatingTable>(prUpdatingTable, paSet),
    PropMember<&TCRRecordSet::FPrefetchedFields>(prPrefetchedFields, paSet),
    PropMember<&TCRRecordSet::FLiveBlockOnSmartFetch>(prLiveBlockOnSmartFetch, paSet),
    PropMember<&TCRRecordSet::FInsertAllSetFields>(prInsertAllSetFields),
};
constinit const TPropTable TCRRecordSet::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRRecordSet::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRRecordSet::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

// ---------------------------------------------------------------------------
// TCRTransaction, TCRLoader, TCRAlerter

TCRTransaction::TCRTransaction() = default;
TCRTransaction::~TCRTransaction() = default;

constinit const TPropInfo TCRTransaction::PropInfos[] = {
    PropMember<&TCRTransaction::FIsolationLevel>(prIsolationLevel),
    PropMember<&TCRTransaction::FReadOnly>(prTransactionReadOnly),
};
constinit const TPropTable TCRTransaction::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRTransaction::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRTransaction::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

TCRLoader::TCRLoader() = default;
TCRLoader::~TCRLoader() = default;

constinit const TPropInfo TCRLoader::PropInfos[] = {
    PropMember<&TCRLoader::FQuoteNames>(prQuoteNames),
    PropMember<&TCRLoader::FUseBlankValues>(prUseBlankValues),
};
constinit const TPropTable TCRLoader::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRLoader::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRLoader::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

TCRAlerter::TCRAlerter() = default;
TCRAlerter::~TCRAlerter() = default;

constinit const TPropInfo TCRAlerter::PropInfos[] = {PropIgnored(prAutoCommit)};
constinit const TPropTable TCRAlerter::PropTable = {nullptr, PropInfos, std::size(PropInfos)};

bool TCRAlerter::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TCRAlerter::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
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
