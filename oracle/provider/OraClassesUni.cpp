// oracle/provider/OraClassesUni.cpp - the Oracle connection, command and
// record set: their construction and their property tables.
#include "oracle/provider/OraClassesUni.h"

#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraSQLInfoUni.h"

#include <iterator>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCIConnection, TCRConnection)
RENOVO_COMMAND_CLASS_IMPL(
    TOCICommand, TCRCommand, []() -> TObject* { return new TOCICommand(); },
    &TOCISQLInfo::ClassDesc, &TOraParser::ClassDesc)
RENOVO_DATA_CLASS_IMPL(TOCIRecordSet, TCRRecordSet,
                       []() -> TObject* { return new TOCIRecordSet(); }, {})

// The 64-bit integer limit when EnableLargeint asks for one and none is set.
static constexpr int DefaultLargeIntPrecision = 18;

// A precision and scale limit, set as its text ("14,4") into the two
// members Precision and Scale.
template <auto Precision, auto Scale>
static constexpr TPropInfo PrecisionScaleProp(int Code) {
  using C = typename PropDetail::TMember<decltype(Precision)>::Class;
  return PropSetter(Code, [](TObject* Obj, const Variant& V) {
    C* Target = static_cast<C*>(Obj);
    ParsePrecisionScale(V.AsString(), Target->*Precision, Target->*Scale);
  });
}

// ---------------------------------------------------------------------------
// TOCIConnection

template <TNlsParamType Type>
constexpr TPropInfo TOCIConnection::NlsProp(int Code) {
  return PropAccessors(
      Code,
      [](TObject* Obj, const Variant& V) {
        static_cast<TOCIConnection*>(Obj)->ApplyNlsParam(Type, V.AsString());
      },
      [](TObject* Obj, Variant& V) {
        V = static_cast<TOCIConnection*>(Obj)->FNlsParams[Type].Value;
      });
}

template <typename T>
void TOCIConnection::ChangeSessionSetting(T& Field, const T& Value) {
  if (Value != Field && FConnected)
    Disconnect();
  Field = Value;
}

// Codes whose reading goes to the base class are set-only here.
constinit const TPropInfo TOCIConnection::PropInfos[] = {
    PropMember<&TOCIConnection::FConnectionTimeout>(prConnectionTimeout),
    PropMember<&TOCIConnection::FIPVersion>(prIPVersion),
    PropMember<&TOCIConnection::FUseUnicode>(prUseUnicode),
    PropMember<&TOCIConnection::FThreadSafety>(prThreadSafety, paSet),
    NlsProp<nlsDateFormat>(prDateFormat),
    NlsProp<nlsDateLanguage>(prDateLanguage),
    NlsProp<nlsTimeStampFormat>(prTimeStampFormat),
    NlsProp<nlsTimeStampTZFormat>(prTimeStampTZFormat),
    NlsProp<nlsNumericCharacters>(prNumericCharacters),
    PropMember<&TOCIConnection::FConnectMode>(prConnectMode),
    PropAccessors(
        prCharLength,
        [](TObject* Obj, const Variant& V) {
          static_cast<TOCIConnection*>(Obj)->SetCharLength(V.AsInteger());
        },
        [](TObject* Obj, Variant& V) {
          const auto* C = static_cast<TOCIConnection*>(Obj);
          V = C->FQueryCharLength ? 0 : C->FCharLength;
        }),
    PropMember<&TOCIConnection::FEnableIntegers>(prEnableIntegers, paSet),
    PropMember<&TOCIConnection::FInternalName>(prInternalName, paSet),
    PropMember<&TOCIConnection::FCharset>(prCharset),
    PropMember<&TOCIConnection::FEnableNumbers>(prEnableNumbers, paSet),
    PropMember<&TOCIConnection::FIntegerPrecision>(prIntegerPrecision, paSet),
    PropMember<&TOCIConnection::FFloatPrecision>(prFloatPrecision, paSet),
    PropMember<&TOCIConnection::FSmallintPrecision>(prSmallintPrecision, paSet),
    PropMember<&TOCIConnection::FLargeIntPrecision>(prLargeintPrecision, paSet),
    PropMember<&TOCIConnection::FDisconnectMode>(prDisconnectMode, paSet),
    PropMember<&TOCIConnection::FStatementCache>(prStatementCache, paSet),
    PropMember<&TOCIConnection::FStatementCacheSize>(prStatementCacheSize, paSet),
    PropMember<&TOCIConnection::FHomeName>(prHomeName,
                                           [](TObject* Obj, const Variant& V) {
                                             auto* C = static_cast<TOCIConnection*>(Obj);
                                             C->ChangeSessionSetting(C->FHomeName, V.AsString());
                                           }),
    PropMember<&TOCIConnection::FDirect>(prDirect,
                                         [](TObject* Obj, const Variant& V) {
                                           auto* C = static_cast<TOCIConnection*>(Obj);
                                           C->FDirect = V.AsBoolean();
                                           if (C->FDirect)
                                             C->SetOCICallStyle(OCI80);
                                         }),
    PropMember<&TOCIConnection::FClientIdentifier>(prClientIdentifier, paSet),
    PropMember<&TOCIConnection::FOptimizerMode>(prOptimizerMode, paSet),
    // Direct mode knows the OCI 8 call style only.
    PropSetter(prUseOCI7,
               [](TObject* Obj, const Variant& V) {
                 auto* C = static_cast<TOCIConnection*>(Obj);
                 if (C->FDirect)
                   C->SetOCICallStyle(OCI80);
                 else
                   C->SetOCICallStyle(V.AsBoolean() ? OCI73 : OCINone);
               }),
    PropMember<&TOCIConnection::FSchema>(prSchema),
    PropMember<&TOCIConnection::FEnableSQLTimeStamp>(prEnableSQLTimeStamp, paSet),
    PropMember<&TOCIConnection::FIntervalAsString>(prIntervalAsString, paSet),
    PrecisionScaleProp<&TOCIConnection::FBCDPrecision, &TOCIConnection::FBCDScale>(prBCDPrecision),
    PrecisionScaleProp<&TOCIConnection::FFmtBCDPrecision, &TOCIConnection::FFmtBCDScale>(
        prFMTBCDPrecision),
    PropMember<&TOCIConnection::FEnableLargeint>(prEnableLargeint, paSet),
    PropMember<&TOCIConnection::FUnicodeEnvironment>(prUnicodeEnvironment,
                                                     [](TObject* Obj, const Variant& V) {
                                                       auto* C = static_cast<TOCIConnection*>(Obj);
                                                       C->ChangeSessionSetting(
                                                           C->FUnicodeEnvironment, V.AsBoolean());
                                                     }),
    PropMember<&TOCIConnection::FEnableWideOraClob>(prEnableWideOraClob, paSet),
    PropMember<&TOCIConnection::FUnicodeAsNational>(prUnicodeAsNational, paSet),
    PropMember<&TOCIConnection::FSubscriptionPort>(prSubscriptionPort,
                                                   [](TObject* Obj, const Variant& V) {
                                                     auto* C = static_cast<TOCIConnection*>(Obj);
                                                     C->ChangeSessionSetting(C->FSubscriptionPort,
                                                                             V.AsInteger());
                                                   }),
};
constinit const TPropTable TOCIConnection::PropTable = {&TCRConnection::PropTable, PropInfos,
                                                        std::size(PropInfos)};

TOCIConnection::TOCIConnection() {
  SetProp(prAutoCommit, Variant(true));
  ParsePrecisionScale(u"14,4", FBCDPrecision, FBCDScale);
  ParsePrecisionScale(u"39,39", FFmtBCDPrecision, FFmtBCDScale);
  FNlsParams[nlsDateLanguage].Name = u"NLS_DATE_LANGUAGE";
  FNlsParams[nlsDateFormat].Name = u"NLS_DATE_FORMAT";
  FNlsParams[nlsNumericCharacters].Name = u"NLS_NUMERIC_CHARACTERS";
  FNlsParams[nlsTimeStampFormat].Name = u"NLS_TIMESTAMP_FORMAT";
  FNlsParams[nlsTimeStampTZFormat].Name = u"NLS_TIMESTAMP_TZ_FORMAT";
}

TOCIConnection::~TOCIConnection() = default;

TCRCommandClass TOCIConnection::GetCommandClass() {
  return TOCICommand::StaticClass();
}

TClass TOCIConnection::GetRecordSetClass() {
  return TOCIRecordSet::StaticClass();
}

TClass TOCIConnection::GetMapRulesClass() {
  return TOraMapRules::StaticClass();
}

void TOCIConnection::SetOCICallStyle(TOCICallStyle Value) {
  if (Value == FOCICallStyle)
    return;
  if (FConnected)
    Disconnect();
  FOCICallStyle = Value;
}

void TOCIConnection::ApplyNlsParam(TNlsParamType Type, const String& Value) {
  TNlsSessionParam& Param = FNlsParams[Type];
  if (Param.Value == Value)
    return;
  Param.Value = Value;
  Param.IsUserDefined = !Value.empty();
}

void TOCIConnection::SetCharLength(int Value) {
  if (Value == FCharLength && (!FQueryCharLength || Value == 0))
    return;
  FQueryCharLength = Value == 0;
  FCharLength = Value;
  FMaxStringSize = 0;
}

// ---------------------------------------------------------------------------
// TOCICommand

constinit const TPropInfo TOCICommand::PropInfos[] = {
    PropMember<&TOCICommand::FFieldsAsString>(prFieldsAsString),
    PropMember<&TOCICommand::FCommandTimeout>(prCommandTimeout),
    PropMember<&TOCICommand::FNonBlocking>(prNonBlocking),
    PropMember<&TOCICommand::FCacheLobs>(prCacheLobs),
    PropMember<&TOCICommand::FScrollableCursor>(prScrollableCursor, paSet),
    PropMember<&TOCICommand::FStoreRowId>(prStoreRowId),
    PropMember<&TOCICommand::FRawAsString>(prRawAsString),
    PropMember<&TOCICommand::FNumberAsString>(prNumberAsString),
    PropMember<&TOCICommand::FIntegerPrecision>(prIntegerPrecision, paSet),
    PropMember<&TOCICommand::FFloatPrecision>(prFloatPrecision, paSet),
    PropMember<&TOCICommand::FTemporaryLobUpdate>(prTemporaryLobUpdate),
    PropMember<&TOCICommand::FStatementCache>(prStatementCache, paSet),
    PropMember<&TOCICommand::FSmallintPrecision>(prSmallintPrecision, paSet),
    PropMember<&TOCICommand::FLargeIntPrecision>(prLargeintPrecision, paSet),
    PrecisionScaleProp<&TOCICommand::FBCDPrecision, &TOCICommand::FBCDScale>(prBCDPrecision),
    PrecisionScaleProp<&TOCICommand::FFmtBCDPrecision, &TOCICommand::FFmtBCDScale>(
        prFMTBCDPrecision),
    PropMember<&TOCICommand::FCheckParamHasDefault>(prCheckParamHasDefault, paSet),
    PropMember<&TOCICommand::FUseDefaultDataTypes>(prUseDefaultDataTypes, paSet),
    PropMember<&TOCICommand::FProcNamedParams>(prProcNamedParams),
    PropMember<&TOCICommand::FPrefetchLobSize>(prPrefetchLobSize),
};
constinit const TPropTable TOCICommand::PropTable = {&TCRCommand::PropTable, PropInfos,
                                                     std::size(PropInfos)};

TOCICommand::TOCICommand() {
  SetProp(prAutoCommit, Variant(true));
}

TOCICommand::~TOCICommand() = default;

void TOCICommand::SetConnection(TCRConnection* Value) {
  RENOVO_ASSERT(!Value || Value->InheritsFrom(TOCIConnection::StaticClass()));
  TCRCommand::SetConnection(Value);
}

int TOCICommand::GetSmallintPrecision() const {
  return FSmallintPrecision == -1 ? OCIConnection()->SmallintPrecision() : FSmallintPrecision;
}

int TOCICommand::GetIntegerPrecision() const {
  return FIntegerPrecision == -1 ? OCIConnection()->IntegerPrecision() : FIntegerPrecision;
}

int TOCICommand::GetLargeIntPrecision() const {
  const int Precision =
      FLargeIntPrecision == -1 ? OCIConnection()->LargeIntPrecision() : FLargeIntPrecision;
  return Precision == 0 && OCIConnection()->EnableLargeint() ? DefaultLargeIntPrecision : Precision;
}

int TOCICommand::GetFloatPrecision() const {
  return FFloatPrecision == -1 ? OCIConnection()->FloatPrecision() : FFloatPrecision;
}

int TOCICommand::GetBCDPrecision() const {
  return FBCDPrecision == -1 ? OCIConnection()->BCDPrecision() : FBCDPrecision;
}

int TOCICommand::GetBCDScale() const {
  return FBCDPrecision == -1 ? OCIConnection()->BCDScale() : FBCDScale;
}

int TOCICommand::GetFmtBCDPrecision() const {
  return FFmtBCDPrecision == -1 ? OCIConnection()->FmtBCDPrecision() : FFmtBCDPrecision;
}

int TOCICommand::GetFmtBCDScale() const {
  return FFmtBCDPrecision == -1 ? OCIConnection()->FmtBCDScale() : FFmtBCDScale;
}

TOraTypeMapOptions TOCICommand::GetTypeMapOptions() const {
  const TOCIConnection* Connection = OCIConnection();
  RENOVO_ASSERT(Connection);
  TOraTypeMapOptions Options;
  Options.UseUnicode = Connection->UseUnicode();
  Options.EnableIntegers = Connection->EnableIntegers();
  Options.EnableNumbers = Connection->EnableNumbers();
  Options.EnableWideOraClob = Connection->EnableWideOraClob();
  Options.EnableSQLTimeStamp = Connection->EnableSQLTimeStamp();
  Options.IntervalAsString = Connection->IntervalAsString();
  Options.EnableBCD = Connection->EnableBCD() || EnableBCD();
  Options.EnableFMTBCD = Connection->EnableFMTBCD() || EnableFMTBCD();
  Options.FieldsAsString = FFieldsAsString;
  Options.NumberAsString = FNumberAsString;
  Options.RawAsString = FRawAsString;
  Options.UseDefaultDataTypes = FUseDefaultDataTypes;
  Options.SmallintPrecision = GetSmallintPrecision();
  Options.IntegerPrecision = GetIntegerPrecision();
  Options.LargeIntPrecision = GetLargeIntPrecision();
  Options.FloatPrecision = GetFloatPrecision();
  Options.BCDPrecision = GetBCDPrecision();
  Options.BCDScale = GetBCDScale();
  Options.FmtBCDPrecision = GetFmtBCDPrecision();
  Options.FmtBCDScale = GetFmtBCDScale();
  return Options;
}

// ---------------------------------------------------------------------------
// TOCIRecordSet

constinit const TPropInfo TOCIRecordSet::PropInfos[] = {
    PropSetter(prFieldsAsString,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCIRecordSet*>(Obj)->FCommand->SetProp(prFieldsAsString, V);
               }),
    PropAccessors(
        prCommandTimeout,
        [](TObject* Obj, const Variant& V) {
          static_cast<TOCIRecordSet*>(Obj)->FCommand->SetProp(prCommandTimeout, V);
        },
        [](TObject* Obj, Variant& V) {
          V = static_cast<TOCIRecordSet*>(Obj)->FCommand->CommandTimeout();
        }),
    PropMember<&TOCIRecordSet::FAutoClose>(prAutoClose),
    // Deferred LOB contents want their lengths prefetched.
    PropMember<&TOCIRecordSet::FDeferredLobRead>(prDeferredLobRead,
                                                 [](TObject* Obj, const Variant& V) {
                                                   auto* Rs = static_cast<TOCIRecordSet*>(Obj);
                                                   Rs->FDeferredLobRead = V.AsBoolean();
                                                   Rs->FCommand->SetPrefetchLobLength(
                                                       Rs->FDeferredLobRead ? 1 : 0);
                                                 }),
    PropMember<&TOCIRecordSet::FHideRowId>(prHideRowId),
};
constinit const TPropTable TOCIRecordSet::PropTable = {&TCRRecordSet::PropTable, PropInfos,
                                                       std::size(PropInfos)};

TOCIRecordSet::TOCIRecordSet() : FCommand(MakeObject<TOCICommand>()) {
  SetProp(prFetchRows, Variant(25));
}

TOCIRecordSet::~TOCIRecordSet() = default;

} // namespace renovo
