// access/UniProvider.cpp - the provider contract, the registry of provider
// names and a component's option lines.
//
// Option lines are stored in one form only: "<provider>.<option>=<value>",
// with the provider's own name and the option's canonical name, whatever
// letter case or deprecated name the caller used. Every line is checked
// before it is stored, so a failed check leaves the list as it was.
#include "access/UniProvider.h"

#include "access/CRAccessPrivate.h"
#include "access/CRConnectionPool.h"
#include "access/CRServerEnumerator.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DAParams.h"
#include "core/CompressedBlobs.h"
#include "rtl/Params.h"
#include "rtl/RtlConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(EUniProviderError, Exception)
RENOVO_CLASS_IMPL(TUniProvider, TComponent)
RENOVO_CLASS_IMPL_CREATABLE(TConnectDialogService, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TCRDummyAlerter, TCRAlerter)
RENOVO_CLASS_IMPL(TUniProviderDesc, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TUniProviders, TObject)
RENOVO_CLASS_IMPL(TSpecificOptionsList, TStringList)
RENOVO_CLASS_IMPL(TSpecificOptionsHolder, TObject)

TUniProviders* UniProviders = nullptr;

// ---------------------------------------------------------------------------
// Component kinds and option targets. Filled at start-up by the units that
// define the classes, read afterwards.

namespace {
struct TComponentKind {
  TClass Class;
  TOptionsKind Kind;
};
struct TOptionsTarget {
  TClass Class;
  TOptionsKind Kind;
  TObjectSetProp SetProp;
};
} // namespace

static std::vector<TComponentKind> ComponentKinds;
static std::vector<TOptionsTarget> OptionsTargets;

void RegisterComponentOptionsKind(TClass ComponentClass, TOptionsKind Kind) {
  ComponentKinds.push_back({ComponentClass, Kind});
}

void UnRegisterComponentOptionsKind(TClass ComponentClass) {
  std::erase_if(ComponentKinds, [&](const TComponentKind& K) { return K.Class == ComponentClass; });
}

void RegisterOptionsTarget(TClass ObjectClass, TOptionsKind Kind, TObjectSetProp SetProp) {
  OptionsTargets.push_back({ObjectClass, Kind, SetProp});
}

void UnRegisterOptionsTarget(TClass ObjectClass) {
  std::erase_if(OptionsTargets, [&](const TOptionsTarget& T) { return T.Class == ObjectClass; });
}

template <typename T>
static bool SetPropOf(TObject* Obj, int Prop, const Variant& Value) {
  return static_cast<T*>(Obj)->SetProp(Prop, Value);
}

// The lower-layer classes this layer defines, in the order they are tried.
// The record set is handled apart: it passes its options on to its command.
static const TOptionsTarget BuiltInTargets[] = {
    {TCRConnection::StaticClass(), okConnection, &SetPropOf<TCRConnection>},
    {TConnectDialogService::StaticClass(), okConnection, &SetPropOf<TConnectDialogService>},
    {TCRConnectionParameters::StaticClass(), okConnection, &SetPropOf<TCRConnectionParameters>},
    {TCRServerEnumerator::StaticClass(), okConnection, &SetPropOf<TCRServerEnumerator>},
    {TCRCommand::StaticClass(), okSQL, &SetPropOf<TCRCommand>},
    {TCRLoader::StaticClass(), okLoader, &SetPropOf<TCRLoader>},
    {TCRAlerter::StaticClass(), okAlerter, &SetPropOf<TCRAlerter>},
    {TCRTransaction::StaticClass(), okTransaction, &SetPropOf<TCRTransaction>},
};

// ---------------------------------------------------------------------------
// TUniProvider

TUniProvider::TUniProvider(TComponent* AOwner) : TComponent(AOwner) {}

TUniProvider::~TUniProvider() = default;

TUniProvider* CreateUniProvider(TUniProviderClass ProviderClass) {
  TObjectPtr<TUniProvider> Provider(ProviderClass->NewInstance());
  Provider->FProviderClass = ProviderClass;
  Provider->CreateConnectionOptions();
  Provider->CreateSQLOptions();
  Provider->CreateDataSetOptions();
  Provider->CreateScriptOptions();
  Provider->CreateLoaderOptions();
  Provider->CreateDumpOptions();
  Provider->CreateAlerterOptions();
  Provider->CreateTransactionOptions();
  return Provider.release();
}

String TUniProvider::GetProviderName() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return String();
}

TClass TUniProvider::GetConnectionStringClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return nullptr;
}

String TUniProvider::ProviderName() const {
  return FProviderClass ? FProviderClass->GetProviderName() : GetProviderName();
}

void TUniProvider::CreateEmptyList(std::unique_ptr<TOptionsList>& List) {
  if (!List)
    List = std::make_unique<TOptionsList>(ProviderName());
}

void TUniProvider::CreateConnectionOptions() {
  RaiseAbstract();
}

void TUniProvider::CreateSQLOptions() {
  RaiseAbstract();
}

void TUniProvider::CreateDataSetOptions() {
  RaiseAbstract();
}

void TUniProvider::CreateScriptOptions() {
  CreateEmptyList(FScriptOptions);
}

void TUniProvider::CreateLoaderOptions() {
  CreateEmptyList(FLoaderOptions);
}

void TUniProvider::CreateDumpOptions() {
  CreateEmptyList(FDumpOptions);
}

void TUniProvider::CreateAlerterOptions() {
  CreateEmptyList(FAlerterOptions);
}

void TUniProvider::CreateTransactionOptions() {
  CreateEmptyList(FTransactionOptions);
}

bool TUniProvider::IsServerSupported() const {
  return true;
}
bool TUniProvider::IsDatabaseSupported() const {
  return false;
}
bool TUniProvider::IsPortSupported() const {
  return false;
}
bool TUniProvider::IsDataSetNeedTransaction() const {
  return false;
}
bool TUniProvider::IsParamsSupported() const {
  return true;
}
bool TUniProvider::IsInOutParamSupported() const {
  return true;
}
bool TUniProvider::IsPoolingSupported() const {
  return true;
}
bool TUniProvider::IsStoredProcSupported() const {
  return true;
}
bool TUniProvider::IsUpdateSQLSupported() const {
  return true;
}
bool TUniProvider::IsMacrosSupported() const {
  return true;
}
bool TUniProvider::NeedRecreateProcCall() const {
  return false;
}
bool TUniProvider::NeedComplexUpdateFieldDefList() const {
  return false;
}
bool TUniProvider::NeedNativeParseSQL() const {
  return false;
}

bool TUniProvider::NeedBlobUnicode(const TParam* Param) const {
  return Param->DataType() == ftWideMemo;
}

TClass TUniProvider::GetConnectionParametersClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetConnectionPoolingManagerClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetConnectionClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetServerEnumeratorClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetParserClass() const {
  RaiseAbstract();
}
TDataSetServiceClass TUniProvider::GetDataSetServiceClass() const {
  return TDADataSetService::ServiceClass();
}
TClass TUniProvider::GetScriptProcessorClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetAlerterClass() const {
  return TCRDummyAlerter::StaticClass();
}
TClass TUniProvider::GetDumpProcessorClass() const {
  RaiseAbstract();
}
TFieldTypeMapClass TUniProvider::GetFieldTypeMapClass() const {
  return TFieldTypeMap::Map();
}
TClass TUniProvider::GetConnectDialogServiceClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetSqlFormatterClass() const {
  RaiseAbstract();
}
TClass TUniProvider::GetConverterManagerClass() const {
  RaiseAbstract();
}

TClass TUniProvider::GetParamObjectClass(const TParam* Param) const {
  if (!IsBlobParamType(Param->DataType()))
    DatabaseError(LoadResString(SUnknownParamDataType));
  return TCompressedBlob::StaticClass();
}

TSharedObject* TUniProvider::CreateParamObject(const TParam* Param, bool IsUnicode) const {
  if (!IsBlobParamType(Param->DataType()))
    DatabaseError(LoadResString(SUnknownParamDataType));
  return new TCompressedBlob(IsUnicode);
}

String TUniProvider::CheckParamName(const String& ParamName) const {
  return ParamName;
}

void TUniProvider::SetObjectProps(TObject* Obj, const TStrings* Options) {
  if (auto* RecordSet = ObjectAs<TCRRecordSet>(Obj)) {
    if (!FDataSetOptions)
      return;
    FDataSetOptions->ImportOptions(Options, RecordSet, [RecordSet](int Prop, const Variant& V) {
      return RecordSet->SetProp(Prop, V);
    });
    if (TCRCommand* Command = RecordSet->GetCommand())
      FDataSetOptions->ImportOptions(Options, Command, [Command](int Prop, const Variant& V) {
        return Command->SetProp(Prop, V);
      });
    return;
  }
  auto Deliver = [&](const TOptionsTarget& Target) {
    TOptionsList* List = GetOptionsList(Target.Kind);
    const TObjectSetProp SetProp = Target.SetProp;
    if (List)
      List->ImportOptions(Options, Obj, [Obj, SetProp](int Prop, const Variant& V) {
        return SetProp(Obj, Prop, V);
      });
  };
  for (const TOptionsTarget& Target : BuiltInTargets)
    if (Obj->InheritsFrom(Target.Class))
      return Deliver(Target);
  for (const TOptionsTarget& Target : OptionsTargets)
    if (Obj->InheritsFrom(Target.Class))
      return Deliver(Target);
}

TOptionsList* TUniProvider::GetTransactionOptions() const {
  return FTransactionOptions.get();
}

String TUniProvider::DefaultTableSchema() const {
  return String();
}

TOptionsList* TUniProvider::GetOptionsList(TOptionsKind Kind) const {
  switch (Kind) {
  case okConnection:
    return GetConnectionOptions();
  case okSQL:
    return GetSQLOptions();
  case okDataSet:
    return GetDataSetOptions();
  case okScript:
    return GetScriptOptions();
  case okLoader:
    return GetLoaderOptions();
  case okDump:
    return GetDumpOptions();
  case okAlerter:
    return GetAlerterOptions();
  case okTransaction:
    return GetTransactionOptions();
  }
  return nullptr;
}

TOptionsList* TUniProvider::GetComponentOptionsList(const TComponent* Component) const {
  if (!Component)
    return nullptr;
  for (const TComponentKind& K : ComponentKinds)
    if (Component->InheritsFrom(K.Class))
      return GetOptionsList(K.Kind);
  return nullptr;
}

TOptionsList* TUniProvider::FindOptionForName(const TComponent* Owner, StringView Prefix,
                                              StringView Name, TOption*& Option) const {
  TOptionsList* List = GetComponentOptionsList(Owner);
  Option = nullptr;
  if (!List)
    return nullptr;
  Option = List->OptionByName(Name);
  if (!Option)
    throw EOptionError(FormatRes(SInvalidOptionName, {Name, Prefix}));
  return List;
}

String TUniProvider::ValidateOption(const TComponent* Owner, StringView Prefix, StringView Name,
                                    StringView Value) const {
  TOption* Option;
  if (!FindOptionForName(Owner, Prefix, Name, Option))
    return String();
  Option->Validate(Value);
  return Option->OptionName();
}

String TUniProvider::ValidateOption(const TComponent* Owner, StringView Prefix,
                                    StringView Name) const {
  TOption* Option;
  if (!FindOptionForName(Owner, Prefix, Name, Option))
    return String();
  return Option->OptionName();
}

// ---------------------------------------------------------------------------
// TConnectDialogService and TCRDummyAlerter

TConnectDialogService::TConnectDialogService() = default;
TConnectDialogService::~TConnectDialogService() = default;

// No entries: a provider's service declares its own.
constinit const TPropTable TConnectDialogService::PropTable = {nullptr, nullptr, 0};

bool TConnectDialogService::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TConnectDialogService::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

int TConnectDialogService::GetConnectMode() const {
  return 1;
}
bool TConnectDialogService::UseDatabaseHistory() const {
  return false;
}
String TConnectDialogService::GetDefaultDatabase() const {
  return String();
}
bool TConnectDialogService::UsernameEnabled() const {
  return true;
}
bool TConnectDialogService::PasswordEnabled() const {
  return true;
}
bool TConnectDialogService::ServerEnabled() const {
  return true;
}
bool TConnectDialogService::DatabaseEnabled() const {
  return true;
}
bool TConnectDialogService::PortEnabled() const {
  return true;
}

TCRDummyAlerter::TCRDummyAlerter() = default;
TCRDummyAlerter::~TCRDummyAlerter() = default;

void TCRDummyAlerter::SendEvent(const String& /*EventName*/, const String& /*Message*/) {
  DatabaseError(LoadResString(SEventsNotSupported));
}

void TCRDummyAlerter::Start() {
  DatabaseError(LoadResString(SEventsNotSupported));
}

void TCRDummyAlerter::Stop() {
  DatabaseError(LoadResString(SEventsNotSupported));
}

// ---------------------------------------------------------------------------
// The registry

TUniProviderDesc::TUniProviderDesc(StringView ProviderName, StringView ProviderShortName,
                                   StringView PackageName, StringView AssemblyName,
                                   StringView SiblingProduct)
    : FProviderName(ProviderName), FProviderShortName(ProviderShortName), FPackageName(PackageName),
      FAssemblyName(AssemblyName), FSiblingProduct(SiblingProduct) {}

TUniProviderDesc::~TUniProviderDesc() = default;

String TUniProviderDesc::ProviderUnitName() const {
  return FProviderShortName + u"UniProvider";
}

String TUniProviderDesc::ProviderComponentName() const {
  return u"T" + ProviderUnitName();
}

String TUniProviderDesc::ProviderUnitNameCLR() const {
  return u"Morvane.Tallis.Oracle." + ProviderUnitName();
}

TUniProviders::TUniProviders() = default;

TUniProviders::~TUniProviders() {
  for (auto& Row : FRows)
    TObjectDeleter()(std::exchange(Row->FProvider, nullptr));
}

int TUniProviders::Count() const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  return static_cast<int>(FRows.size());
}

TUniProviderDesc* TUniProviders::Items(int Index) const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  if (Index < 0 || Index >= static_cast<int>(FRows.size()))
    throw EListError(FormatRes(SListIndexError, {Index}));
  return FRows[static_cast<size_t>(Index)].get();
}

void TUniProviders::RegisterProviderDesc(StringView ProviderName, StringView ProviderShortName,
                                         StringView PackageName, StringView AssemblyName,
                                         StringView SiblingProduct) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  if (FindDesc(ProviderName))
    return;
  FRows.push_back(std::make_unique<TUniProviderDesc>(ProviderName, ProviderShortName, PackageName,
                                                     AssemblyName, SiblingProduct));
}

TUniProviderDesc* TUniProviders::FindDesc(StringView ProviderName) const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  for (const auto& Row : FRows)
    if (AnsiSameText(Row->FProviderName, ProviderName))
      return Row.get();
  return nullptr;
}

TUniProviderDesc* TUniProviders::GetProviderDesc(StringView ProviderName) const {
  TUniProviderDesc* Desc = FindDesc(ProviderName);
  if (!Desc)
    throw EUniProviderError(FormatRes(SInvalidProviderName, {ProviderName}));
  return Desc;
}

TUniProvider* TUniProviders::GetProvider(StringView ProviderName) const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TUniProviderDesc* Desc = FindDesc(ProviderName);
  return Desc ? Desc->FProvider : nullptr;
}

void TUniProviders::RegisterProvider(TUniProviderClass ProviderClass) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TUniProviderDesc* Desc = GetProviderDesc(ProviderClass->GetProviderName());
  // The old instance is gone before the new one is made: one instance per
  // name at any time.
  FreeAndNil(Desc->FProvider);
  Desc->FProvider = CreateUniProvider(ProviderClass);
}

void TUniProviders::UnRegisterProvider(TUniProviderClass ProviderClass) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TUniProviderDesc* Desc = GetProviderDesc(ProviderClass->GetProviderName());
  FreeAndNil(Desc->FProvider);
}

void TUniProviders::GetProviderNames(TStrings* Names) const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  Names->Clear();
  for (const auto& Row : FRows)
    if (Row->FProvider)
      Names->Add(Row->FProviderName);
}

void CheckProviderRegistered(StringView ProviderName) {
  if (ProviderName.empty())
    DatabaseError(LoadResString(SProviderNotDefined));
  const TUniProviderDesc* Desc = UniProviders->GetProviderDesc(ProviderName);
  throw EUniProviderError(
      FormatRes(SProviderNotRegistered,
                {Desc->ProviderName(), Desc->ProviderUnitName(), Desc->ProviderComponentName()}));
}

// ---------------------------------------------------------------------------
// TSpecificOptionsList

// The text before the first "." is the prefix; without a dot there is none.
static void SplitOptionName(StringView S, String& Prefix, String& Name) {
  const size_t Dot = S.find(u'.');
  if (Dot == StringView::npos) {
    Prefix.clear();
    Name = String(S);
  } else {
    Prefix = String(S.substr(0, Dot));
    Name = String(S.substr(Dot + 1));
  }
}

TSpecificOptionsList::TSpecificOptionsList(TComponent* AOwner,
                                           TGetUniProviderFunc GetUniProviderFunc)
    : FOwner(AOwner), FGetProviderFunc(std::move(GetUniProviderFunc)) {}

TSpecificOptionsList::~TSpecificOptionsList() = default;

TUniProvider* TSpecificOptionsList::ProviderOf(StringView Prefix) const {
  if (!Prefix.empty()) {
    TUniProvider* Provider = UniProviders->GetProvider(Prefix);
    if (!Provider)
      CheckProviderRegistered(Prefix);
    return Provider;
  }
  TUniProvider* Provider = FGetProviderFunc ? FGetProviderFunc() : nullptr;
  if (!Provider)
    DatabaseError(LoadResString(SProviderNotDefined));
  return Provider;
}

String TSpecificOptionsList::NormalizeOption(StringView Name, StringView Value) const {
  String Prefix, OptionName;
  SplitOptionName(Name, Prefix, OptionName);
  TUniProvider* Provider = ProviderOf(Prefix);
  String Canonical = Provider->ValidateOption(FOwner, Provider->ProviderName(), OptionName, Value);
  if (Canonical.empty())
    Canonical = OptionName;
  return Prefix.empty() ? Canonical : Provider->ProviderName() + u"." + Canonical;
}

String TSpecificOptionsList::NormalizeLine(const String& S, bool TrimName) const {
  const size_t Eq = S.find(u'=');
  if (Eq == String::npos) {
    TUniProvider* Provider = ProviderOf(StringView());
    throw EOptionError(FormatRes(SInvalidOptionName, {StringView(), Provider->ProviderName()}));
  }
  String Prefix, OptionName;
  SplitOptionName(StringView(S).substr(0, Eq), Prefix, OptionName);
  if (TrimName)
    OptionName = Trim(OptionName);
  const StringView Value = StringView(S).substr(Eq + 1);
  TUniProvider* Provider = ProviderOf(Prefix);
  String Canonical = Provider->ValidateOption(FOwner, Provider->ProviderName(), OptionName, Value);
  if (Canonical.empty())
    Canonical = OptionName;
  return Provider->ProviderName() + u"." + Canonical + u"=" + String(Value);
}

String TSpecificOptionsList::CheckOptionName(StringView Name) const {
  String Prefix, OptionName;
  SplitOptionName(Name, Prefix, OptionName);
  TUniProvider* Provider = ProviderOf(Prefix);
  return Provider->ValidateOption(FOwner, Provider->ProviderName(), OptionName);
}

String TSpecificOptionsList::NewNameOfDeprecated(StringView Prefix, StringView Name) const {
  TUniProvider* Provider = ProviderOf(Prefix);
  TOptionsList* List = Provider->GetComponentOptionsList(FOwner);
  const TOption* Option = List ? List->OptionByDeprecatedName(Name) : nullptr;
  return Option ? Option->OptionName() : String();
}

String TSpecificOptionsList::ResolveDeprecatedName(StringView Name) const {
  String Prefix, OptionName;
  SplitOptionName(Name, Prefix, OptionName);
  const String Current = NewNameOfDeprecated(Prefix, OptionName);
  if (Current.empty())
    return String();
  return Prefix.empty() ? Current : Prefix + u"." + Current;
}

int TSpecificOptionsList::IndexOfName(StringView Name) const {
  int I = TStringList::IndexOfName(Name);
  if (I >= 0)
    return I;
  const String Resolved = ResolveDeprecatedName(Name);
  if (!Resolved.empty() && (I = TStringList::IndexOfName(Resolved)) >= 0)
    return I;
  if (Name.empty() || Name.find(u'.') != StringView::npos)
    return -1;
  const String Current = ProviderOf(StringView())->ProviderName();
  I = TStringList::IndexOfName(Current + u"." + String(Name));
  if (I >= 0)
    return I;
  const String NewName = NewNameOfDeprecated(Current, Name);
  return NewName.empty() ? -1 : TStringList::IndexOfName(Current + u"." + NewName);
}

String TSpecificOptionsList::Values(StringView Name) const {
  const int I = IndexOfName(Name);
  if (I >= 0)
    return ValueFromIndex(I);
  (void)CheckOptionName(Name);
  return String();
}

void TSpecificOptionsList::SetValues(StringView Name, StringView Value) {
  TStringList::SetValues(NormalizeOption(Name, Value), Value);
}

void TSpecificOptionsList::Put(int Index, const String& S) {
  TStringList::Put(Index, S.empty() ? S : NormalizeLine(S, /*TrimName=*/false));
}

void TSpecificOptionsList::InsertItem(int Index, String S, TObject* AObject) {
  TStringList::InsertItem(Index, S.empty() ? std::move(S) : NormalizeLine(S, /*TrimName=*/true),
                          AObject);
}

// ---------------------------------------------------------------------------
// TSpecificOptionsHolder

TSpecificOptionsHolder::TSpecificOptionsHolder(TComponent* AOwner,
                                               TGetUniProviderFunc GetUniProviderFunc)
    : FValues(std::make_unique<TSpecificOptionsList>(AOwner, std::move(GetUniProviderFunc))) {
  FValues->SetOnChanging([this](TObject*) { ValuesChanging(); });
  FValues->SetOnChange([this](TObject*) { ValuesChanged(); });
}

TSpecificOptionsHolder::~TSpecificOptionsHolder() = default;

void TSpecificOptionsHolder::ValuesChanging() {}

void TSpecificOptionsHolder::ValuesChanged() {
  FIsModified = true;
}

// ---------------------------------------------------------------------------

void InitializeUniProvider() {
  struct TRow {
    const char16_t* Name;
    const char16_t* ShortName;
    const char16_t* Package;
    const char16_t* Assembly;
    const char16_t* Sibling;
  };
  // Only the Oracle row is used by this system; the others keep names of
  // other engines and services unavailable for registration by mistake.
  static const TRow Rows[] = {
      {u"Oracle", u"Oracle", u"renovo_oracle", u"Renovo.Oracle", u"Renovo for Oracle"},
      {u"SQL Server", u"SQLServer", u"renovo_sqlserver", u"Renovo.SQLServer", u""},
      {u"MySQL", u"MySQL", u"renovo_mysql", u"Renovo.MySQL", u""},
      {u"PostgreSQL", u"PostgreSQL", u"renovo_postgresql", u"Renovo.PostgreSQL", u""},
      {u"InterBase", u"InterBase", u"renovo_interbase", u"Renovo.InterBase", u""},
      {u"SQLite", u"SQLite", u"renovo_sqlite", u"Renovo.SQLite", u""},
      {u"ODBC", u"ODBC", u"renovo_odbc", u"Renovo.ODBC", u""},
      {u"Access", u"Access", u"renovo_access", u"", u""},
      {u"Advantage", u"Advantage", u"renovo_advantage", u"", u""},
      {u"ASE", u"ASE", u"renovo_ase", u"Renovo.ASE", u""},
      {u"DB2", u"DB2", u"renovo_db2", u"Renovo.DB2", u""},
      {u"DBF", u"DBF", u"renovo_dbf", u"", u""},
      {u"MongoDB", u"MongoDB", u"renovo_mongodb", u"", u""},
      {u"NexusDB", u"NexusDB", u"renovo_nexusdb", u"", u""},
      {u"Redshift", u"Redshift", u"renovo_redshift", u"Renovo.Redshift", u""},
      {u"BigQuery", u"BigQuery", u"renovo_bigquery", u"", u""},
      {u"Salesforce", u"Salesforce", u"renovo_salesforce", u"", u""},
      {u"Dynamics CRM", u"DynamicsCRM", u"renovo_dynamicscrm", u"", u""},
      {u"FreshBooks", u"FreshBooks", u"renovo_freshbooks", u"", u""},
      {u"Magento", u"Magento", u"renovo_magento", u"", u""},
      {u"MailChimp", u"MailChimp", u"renovo_mailchimp", u"", u""},
      {u"NetSuite", u"NetSuite", u"renovo_netsuite", u"", u""},
      {u"QuickBooks", u"QuickBooks", u"renovo_quickbooks", u"", u""},
      {u"Salesforce MC", u"SalesforceMC", u"renovo_salesforce", u"", u""},
      {u"Sugar CRM", u"SugarCRM", u"renovo_sugarcrm", u"", u""},
      {u"Zoho", u"Zoho", u"renovo_zoho", u"", u""},
      {u"Firebird", u"Firebird", u"renovo_firebird", u"Renovo.Firebird", u""},
  };
  static_assert(sizeof(Rows) / sizeof(Rows[0]) == 27);
  if (UniProviders)
    return;
  UniProviders = new TUniProviders();
  for (const TRow& R : Rows)
    UniProviders->RegisterProviderDesc(R.Name, R.ShortName, R.Package, R.Assembly, R.Sibling);
}

void FinalizeUniProvider() {
  delete UniProviders; // frees any provider still registered
  UniProviders = nullptr;
}

} // namespace renovo
