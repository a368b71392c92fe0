// oracle/provider/OracleUniProvider.cpp - the Oracle provider, its option
// tables, its login-dialog service and its SQL formatter.
//
// Each option names the lower-layer classes it is delivered to (exact
// classes). Classes of later units (the transaction, the loader, the
// data-set service) join the rows that name them when their units land;
// until then those rows reach only the classes listed.
#include "oracle/provider/OracleUniProvider.h"

#include "access/DAConsts.h"
#include "access/DASQL.h"
#include "core/CRTypes.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraAlerterUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraConnectionPoolUni.h"
#include "oracle/provider/OraConnectionStringUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraLoaderUni.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraScriptProcessorUni.h"
#include "oracle/provider/OraServerEnumeratorUni.h"
#include "oracle/provider/OraServicesUni.h"
#include "oracle/provider/OraTransactionUni.h"

#include <iterator>

namespace renovo {

RENOVO_COMPONENT_IMPL(TOracleUniProvider, TUniProvider)
RENOVO_CLASS_IMPL_CREATABLE(TOraConnectDialogService, TConnectDialogService)
RENOVO_CLASS_IMPL_CREATABLE(TOraSqlFormatter, TUniSqlFormatter)

TStrValueStringList* OraFunctionMap = nullptr;
TStrValueStringList* OraMacroList = nullptr;

static void AddBoolean(TOptionsList& List, StringView Name, int Code, bool Default,
                       const TClassArray& Classes) {
  List.Add(std::make_unique<TBooleanOption>(Name, Code, Classes, Variant(Default)));
}

static void AddInteger(TOptionsList& List, StringView Name, int Code, int Default,
                       const TClassArray& Classes, int32_t Minimum = INT32_MIN) {
  auto Option = std::make_unique<TIntegerOption>(Name, Code, Classes, Variant(Default));
  Option->SetMinimum(Minimum);
  List.Add(std::move(Option));
}

static void AddString(TOptionsList& List, StringView Name, int Code, StringView Default,
                      const TClassArray& Classes) {
  List.Add(std::make_unique<TStringOption>(Name, Code, Classes, Variant(String(Default))));
}

static void AddEnum(TOptionsList& List, StringView Name, int Code, PTypeInfo TypeInfo,
                    uint8_t Default, const TClassArray& Classes) {
  List.Add(std::make_unique<TEnumeratorOption>(Name, Code, Classes, Variant(Default), TypeInfo));
}

TOracleUniProvider::~TOracleUniProvider() = default;

String TOracleUniProvider::GetProviderName() {
  return u"Oracle";
}

void TOracleUniProvider::CreateConnectionOptions() {
  if (FConnectionOptions)
    return;
  FConnectionOptions = std::make_unique<TOptionsList>(GetProviderName());
  TOptionsList& L = *FConnectionOptions;
  const TClass Connection = TOCIConnection::StaticClass();
  const TClass Parameters = TOraConnectionParameters::StaticClass();
  const TClass Enumerator = TOraServerEnumerator::StaticClass();
  // The connection and the pool parameters; the connection alone.
  const TClassArray Conn = {Connection, Parameters};
  const TClassArray ConnOnly = {Connection};
  AddInteger(L, u"CharLength", prCharLength, 0, ConnOnly);
  AddString(L, u"Charset", prCharset, u"", ConnOnly);
  AddBoolean(L, u"UseUnicode", prUseUnicode, false, Conn);
  AddBoolean(L, u"UnicodeEnvironment", prUnicodeEnvironment, false, Conn);
  AddString(L, u"DateFormat", prDateFormat, u"", ConnOnly);
  AddString(L, u"DateLanguage", prDateLanguage, u"", ConnOnly);
  AddBoolean(L, u"UseOCI7", prUseOCI7, false, Conn);
  AddEnum(L, u"OptimizerMode", prOptimizerMode, &OptimizerModeTypeInfo, omDefault, Conn);
  // Seconds; 0 sets no limit.
  AddInteger(L, u"ConnectionTimeout", prConnectionTimeout, 0, Conn, 0);
  AddBoolean(L, u"StatementCache", prStatementCache, false, Conn);
  AddInteger(L, u"StatementCacheSize", prStatementCacheSize, 20, Conn);
  AddString(L, u"ClientIdentifier", prClientIdentifier, u"", Conn);
  AddBoolean(L, u"Direct", prDirect, false,
             {Connection, Parameters, Enumerator, TOraConnectDialogService::StaticClass()});
  AddEnum(L, u"IPVersion", prIPVersion, &IPVersionTypeInfo, ivIPv4, Conn);
  AddEnum(L, u"ConnectMode", prConnectMode, &ConnectModeTypeInfo, cmNormal, Conn);
  AddBoolean(L, u"ThreadSafety", prThreadSafety, true, ConnOnly);
  AddString(L, u"HomeName", prHomeName, u"", {Connection, Parameters, Enumerator});
  AddString(L, u"Schema", prSchema, u"", Conn);
  AddEnum(L, u"PoolingType", prPoolingType, &OraPoolingTypeTypeInfo, optLocal, {Parameters});
  AddBoolean(L, u"EnableIntegers", prEnableIntegers, true, ConnOnly);
  AddBoolean(L, u"EnableLargeint", prEnableLargeint, false, ConnOnly);
  AddInteger(L, u"PrecisionSmallint", prSmallintPrecision, 4, ConnOnly);
  AddInteger(L, u"PrecisionInteger", prIntegerPrecision, 9, ConnOnly);
  AddInteger(L, u"PrecisionLargeint", prLargeintPrecision, 18, ConnOnly);
  AddInteger(L, u"PrecisionFloat", prFloatPrecision, 0, ConnOnly);
  AddString(L, u"PrecisionBCD", prBCDPrecision, u"14,4", ConnOnly);
  AddString(L, u"PrecisionFMTBCD", prFMTBCDPrecision, u"39,39", ConnOnly);
}

void TOracleUniProvider::CreateSQLOptions() {
  if (FSQLOptions)
    return;
  FSQLOptions = std::make_unique<TOptionsList>(GetProviderName());
  TOptionsList& L = *FSQLOptions;
  const TClassArray Command = {TOCICommand::StaticClass()};
  AddInteger(L, u"CommandTimeout", prCommandTimeout, 0, Command);
  AddBoolean(L, u"NonBlocking", prNonBlocking, false, Command);
  AddBoolean(L, u"StatementCache", prStatementCache, false, Command);
  AddBoolean(L, u"TemporaryLobUpdate", prTemporaryLobUpdate, true, Command);
}

void TOracleUniProvider::CreateDataSetOptions() {
  if (FDataSetOptions)
    return;
  FDataSetOptions = std::make_unique<TOptionsList>(GetProviderName());
  TOptionsList& L = *FDataSetOptions;
  const TClassArray RecordSet = {TOCIRecordSet::StaticClass()};
  const TClassArray Command = {TOCICommand::StaticClass()};
  // The data-set service.
  const TClassArray Service = {TCustomOraDataSetService::StaticClass()};
  AddBoolean(L, u"AutoClose", prAutoClose, false, RecordSet);
  AddBoolean(L, u"CacheLobs", prCacheLobs, true, Command);
  AddInteger(L, u"CommandTimeout", prCommandTimeout, 0, RecordSet);
  AddBoolean(L, u"DeferredLobRead", prDeferredLobRead, false, RecordSet);
  AddBoolean(L, u"ExtendedFieldsInfo", prExtendedFieldsInfo, false, RecordSet);
  AddBoolean(L, u"HideRowId", prHideRowId, true, RecordSet);
  AddBoolean(L, u"FieldsAsString", prFieldsAsString, false, Command);
  AddBoolean(L, u"FetchAll", prFetchAll, false, RecordSet);
  AddString(L, u"KeySequence", prKeySequence, u"", Service);
  AddBoolean(L, u"NonBlocking", prNonBlocking, false, Command);
  AddInteger(L, u"PrefetchLobSize", prPrefetchLobSize, 0, Command);
  AddBoolean(L, u"ProcNamedParams", prProcNamedParams, false, Command);
  AddBoolean(L, u"RawAsString", prRawAsString, false, Command);
  // The service forbids modifying a data set over a scrollable cursor.
  AddBoolean(L, u"ScrollableCursor", prScrollableCursor, false,
             {TOCICommand::StaticClass(), TCustomOraDataSetService::StaticClass()});
  AddEnum(L, u"SequenceMode", prSequenceMode, &SequenceModeTypeInfo, smPost, Service);
  AddBoolean(L, u"StatementCache", prStatementCache, false, Command);
  AddBoolean(L, u"TemporaryLobUpdate", prTemporaryLobUpdate, true, Command);
}

void TOracleUniProvider::CreateLoaderOptions() {
  if (FLoaderOptions)
    return;
  FLoaderOptions = std::make_unique<TOptionsList>(GetProviderName());
  // The loader.
  const TClassArray Loader = {TOCILoader::StaticClass()};
  AddBoolean(*FLoaderOptions, u"DirectPath", prDirectPath, true, Loader);
  AddBoolean(*FLoaderOptions, u"QuoteNames", prQuoteNames, false, Loader);
}

void TOracleUniProvider::CreateTransactionOptions() {
  if (FTransactionOptions)
    return;
  FTransactionOptions = std::make_unique<TOptionsList>(GetProviderName());
  // The transaction.
  const TClassArray Transaction = {TOCITransaction::StaticClass()};
  AddString(*FTransactionOptions, u"TransactionName", prTransactionName, u"", Transaction);
}

// The Oracle command of the statement component that owns Param's list;
// nullptr for another owner or none.
static TOCICommand* OwnerCommand(const TParam* Param) {
  TCollection* List = Param->Collection();
  TPersistent* Owner = List ? List->Owner() : nullptr;
  auto* SQL = Owner ? ObjectAs<TCustomDASQL>(Owner) : nullptr;
  TCRCommand* Command = SQL ? SQL->GetICommand() : nullptr;
  return Command ? ObjectAs<TOCICommand>(Command) : nullptr;
}

bool TOracleUniProvider::NeedBlobUnicode(const TParam* Param) const {
  if (Param->DataType() != ftOraClob)
    return TUniProvider::NeedBlobUnicode(Param);
  TOCICommand* Command = OwnerCommand(Param);
  if (!Command)
    return false;
  TOCISvcCtx* Context = Command->OCISvcCtx();
  if (!Context && Command->OCIConnection())
    Context = Command->OCIConnection()->GetOCISvcCtx();
  return Context && Context->UnicodeEnv();
}

TClass TOracleUniProvider::GetParamObjectClass(const TParam* Param) const {
  switch (Param->DataType()) {
  case ftCursor:
    return TOraCursor::StaticClass();
  case ftOraBlob:
  case ftOraClob:
    return TOraLob::StaticClass();
  default:
    return TUniProvider::GetParamObjectClass(Param);
  }
}

TSharedObject* TOracleUniProvider::CreateParamObject(const TParam* Param, bool IsUnicode) const {
  const TFieldType Type = Param->DataType();
  if (Type == ftCursor)
    return new TOraCursor();
  if (Type != ftOraBlob && Type != ftOraClob)
    return TUniProvider::CreateParamObject(Param, IsUnicode);
  auto* Lob = new TOraLob();
  if (Type == ftOraClob) {
    const auto* DAParam = dynamic_cast<const TDAParam*>(Param);
    Lob->SetLobType(DAParam && DAParam->National() ? ltNClob : ltClob);
    Lob->SetIsUnicode(IsUnicode);
  }
  return Lob;
}

bool TOracleUniProvider::NeedRecreateProcCall() const {
  return true;
}

bool TOracleUniProvider::NeedComplexUpdateFieldDefList() const {
  return true;
}

TClass TOracleUniProvider::GetAlerterClass() const {
  return TOCIAlerter::StaticClass();
}

TClass TOracleUniProvider::GetScriptProcessorClass() const {
  return TUniOraScriptProcessor::StaticClass();
}

TClass TOracleUniProvider::GetConnectionStringClass() {
  return TOraConnectionStringBuilder::StaticClass();
}

TClass TOracleUniProvider::GetConnectionParametersClass() const {
  return TOraConnectionParameters::StaticClass();
}

TClass TOracleUniProvider::GetConnectionPoolingManagerClass() const {
  return TOraConnectionPoolManager::StaticClass();
}

TClass TOracleUniProvider::GetServerEnumeratorClass() const {
  return TOraServerEnumerator::StaticClass();
}

TClass TOracleUniProvider::GetConnectionClass() const {
  return TOCIConnection::StaticClass();
}

TClass TOracleUniProvider::GetParserClass() const {
  return TOraParser::StaticClass();
}

TClass TOracleUniProvider::GetConnectDialogServiceClass() const {
  return TOraConnectDialogService::StaticClass();
}

TFieldTypeMapClass TOracleUniProvider::GetFieldTypeMapClass() const {
  return TCustomOraFieldTypeMap::Map();
}

TDataSetServiceClass TOracleUniProvider::GetDataSetServiceClass() const {
  return TCustomOraDataSetService::ServiceClass();
}

TClass TOracleUniProvider::GetDumpProcessorClass() const {
  return TCustomOraDumpProcessor::StaticClass();
}

TClass TOracleUniProvider::GetSqlFormatterClass() const {
  return TOraSqlFormatter::StaticClass();
}

TClass TOracleUniProvider::GetConverterManagerClass() const {
  return TOraConverterManager::StaticClass();
}

void TOracleUniProvider::SetObjectProps(TObject* Obj, const TStrings* Options) {
  if (Obj->ClassType() == TOCIConnection::StaticClass()) {
    auto* Connection = static_cast<TOCIConnection*>(Obj);
    Connection->SetProp(prEnableSQLTimeStamp, Variant(true));
    Connection->SetProp(prIntervalAsString, Variant(true));
  } else if (Obj->ClassType() == TOCICommand::StaticClass()) {
    static_cast<TOCICommand*>(Obj)->SetProp(prCheckParamHasDefault, Variant(false));
  }
  TUniProvider::SetObjectProps(Obj, Options);
}

// ---------------------------------------------------------------------------
// TOraConnectDialogService

constinit const TPropInfo TOraConnectDialogService::PropInfos[] = {
    PropMember<&TOraConnectDialogService::FDirect>(prDirect, paSet),
};
constinit const TPropTable TOraConnectDialogService::PropTable = {&TConnectDialogService::PropTable,
                                                                  PropInfos, std::size(PropInfos)};

TOraConnectDialogService::TOraConnectDialogService() = default;
TOraConnectDialogService::~TOraConnectDialogService() = default;

int TOraConnectDialogService::GetConnectMode() const {
  return FDirect ? 2 : 1;
}

// ---------------------------------------------------------------------------
// TOraSqlFormatter

TOraSqlFormatter::TOraSqlFormatter() {
  FFunctions = OraFunctionMap;
  FPredefinedMacros = OraMacroList;
}

TOraSqlFormatter::~TOraSqlFormatter() = default;

void TOraSqlFormatter::ProcessFunction(const String& Name, const std::vector<String>& Args,
                                       String& Result) {
  const String Upper = UpperCase(Name);
  if (Upper == u"DATEADD")
    DateAdd(Args, Result);
  else if (Upper == u"DATEDIFF")
    DateDiff(Args, Result);
  else
    TUniSqlFormatter::ProcessFunction(Name, Args, Result);
}

// DATEADD and DATEDIFF by date part. In the DATEADD forms %0:s is the
// number and %1:s the date; in the DATEDIFF forms %0:s is the start date and
// %1:s the end date. Year and month differences count whole calendar months
// from the year and month fields alone.
namespace {
struct TDatePartForms {
  const char16_t* Part;
  const char16_t* Add;
  const char16_t* Diff;
};
} // namespace
static const TDatePartForms DatePartForms[] = {
    {u"year", u" ADD_MONTHS(%1:s, (%0:s)*12)",
     u"FLOOR(((EXTRACT(YEAR FROM %1:s) - EXTRACT(YEAR FROM %0:s))*12 + EXTRACT(MONTH FROM %1:s) - "
     u"EXTRACT(MONTH FROM %0:s))/12)"},
    {u"month", u" ADD_MONTHS(%1:s, %0:s)",
     u"(EXTRACT(YEAR FROM %1:s) - EXTRACT(YEAR FROM %0:s))*12 + EXTRACT(MONTH FROM %1:s) - "
     u"EXTRACT(MONTH FROM %0:s)"},
    {u"day", u"%1:s + %0:s", u"FLOOR(%1:s - %0:s)"},
    {u"hour", u"%1:s + (%0:s)/24", u"(%1:s - %0:s)*24"},
    {u"minute", u"%1:s + (%0:s)/1440", u"(%1:s - %0:s)*1440"},
    {u"second", u"%1:s + (%0:s)/86400", u"(%1:s - %0:s)*86400"},
    {u"millisecond", u"%1:s + (%0:s)/86400000", u"(%1:s - %0:s)*86400000"},
};

// The forms of the date part in Args[0] (trimmed, letter case aside), after
// checking that there are three arguments.
static const TDatePartForms& DatePartFormsOf(const std::vector<String>& Args,
                                             const char16_t* Function) {
  if (Args.size() != 3)
    throw ESqlFormatterError(FormatRes(SWrongArgCnt, {Function}));
  const String Part = LowerCase(Trim(Args[0]));
  for (const TDatePartForms& F : DatePartForms)
    if (Part == F.Part)
      return F;
  throw ESqlFormatterError(FormatRes(SUnknownDatePart, {Part}));
}

void TOraSqlFormatter::DateAdd(const std::vector<String>& Args, String& Result) {
  const TDatePartForms& Forms = DatePartFormsOf(Args, u"DATEADD");
  Result = Format(Forms.Add, {Args[1], Args[2]});
}

void TOraSqlFormatter::DateDiff(const std::vector<String>& Args, String& Result) {
  const TDatePartForms& Forms = DatePartFormsOf(Args, u"DATEDIFF");
  Result = Format(Forms.Diff, {Args[1], Args[2]});
}

static void BuildOraFormatterTables() {
  static const struct {
    const char16_t* Name;
    const char16_t* Template;
  } Functions[] = {
      {u"USER", u"USER"},
      {u"CHAR_LENGTH", u"LENGTH(%s)"},
      {u"LOCATE", u"INSTR(%1:s, %0:s)"},
      {u"SUBSTRING", u"SUBSTR(%s, %s, %s)"},
      {u"CONCAT", u"%s || %s"},
      {u"CHAR", u"CHR(%s)"},
      {u"TRIM", u"TRIM(%s)"},
      {u"TRUNCATE", u"TRUNC(%s, %s)"},
      {u"CEILING", u"CEIL(%s)"},
      {u"UPPER", u"UPPER(%s)"},
      {u"LOWER", u"LOWER(%s)"},
      {u"CURRENT_DATE", u"CURRENT_DATE"},
      {u"YEAR", u"EXTRACT(YEAR FROM %s)"},
      {u"MONTH", u"EXTRACT(MONTH FROM %s)"},
      {u"DAY", u"EXTRACT(DAY FROM %s)"},
      {TUniSqlFormatter::DateTimeLiteralName, u"TO_DATE(%s, 'yyyy-mm-dd hh24:mi:ss')"},
      {TUniSqlFormatter::DateLiteralName, u"TO_DATE(%s, 'yyyy-mm-dd')"},
      {TUniSqlFormatter::TimeLiteralName, u"TO_DATE(%s, 'hh24:mi:ss')"},
      // 12-hour "hh", where the date-time literal has "hh24".
      {u"TODATE", u"TO_DATE(%s, 'yyyy-mm-dd hh:mi:ss')"},
      {u"TONUMBER", u"TO_NUMBER(%s)"},
      {u"TOCHAR", u"TO_CHAR(%s)"},
  };
  static const struct {
    const char16_t* Name;
    const char16_t* Value;
  } Macros[] = {
      {u"PROVIDER", u"Oracle"},
      // Empty, but defined: {if ORACLE} holds.
      {u"ORACLE", u""},
      {u"DATETIME", u"DATE"},
      {u"DOUBLE", u"NUMBER"},
      {u"VARCHAR", u"VARCHAR2"},
  };
  OraFunctionMap = new TStrValueStringList();
  for (const auto& F : Functions)
    OraFunctionMap->Add(F.Name, F.Template);
  OraMacroList = new TStrValueStringList();
  for (const auto& M : Macros)
    OraMacroList->Add(M.Name, M.Value);
}

// ---------------------------------------------------------------------------

void InitializeOracleUniProvider() {
  UniProviders->RegisterProvider(UniProviderClassOf<TOracleUniProvider>());
  BuildOraFormatterTables();
}

void FinalizeOracleUniProvider() {
  UniProviders->UnRegisterProvider(UniProviderClassOf<TOracleUniProvider>());
  delete OraMacroList;
  OraMacroList = nullptr;
  delete OraFunctionMap;
  OraFunctionMap = nullptr;
}

} // namespace renovo
