// access/Uni.cpp - the universal connection and transaction.
//
// Option lines reach the lower connection in one delivery when it is made
// (SetBaseConnectionProps) and again at a later connect only when they
// changed since (the holder's IsModified). Macros in force are rebuilt
// lazily: any change of the macro collection, or of the provider, marks them
// stale; conditions are macro names, which hold when the formatter knows the
// name (a macro already in force, or a predefined one) or another macro of
// that name applies.
#include "access/Uni.h"

#include "access/CRConnectionPool.h"
#include "access/CRPropAccess.h"
#include "access/DAConsts.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace renovo {

RENOVO_CLASS_IMPL(EUniError, EDAError)
RENOVO_CLASS_IMPL_CREATABLE(TUniMacro, TCollectionItem)
RENOVO_CLASS_IMPL(TUniMacros, TOwnedCollection)
RENOVO_CLASS_IMPL(TUniConnectionSpecificOptions, TSpecificOptionsHolder)
RENOVO_CLASS_IMPL(TUniTransactionSpecificOptions, TSpecificOptionsHolder)
RENOVO_CLASS_IMPL(TUniConnectionOptions, TDAConnectionOptions)
RENOVO_COMPONENT_IMPL(TUniConnection, TCustomDAConnection)
RENOVO_COMPONENT_IMPL(TUniTransaction, TDATransaction)

bool EnableUniSQL = true;
bool EnableInternalTransaction = false;
TSQLMonitorHooks UniSQLMonitor = {};

// ---------------------------------------------------------------------------
// EUniError

EUniError::EUniError(std::unique_ptr<EDAError> AInnerError)
    : EDAError(AInnerError ? AInnerError->ErrorCode() : 0,
               AInnerError ? AInnerError->Message() : String()),
      FOwnedInner(std::move(AInnerError)), FInnerError(FOwnedInner.get()) {
  if (FInnerError)
    SetComponent(FInnerError->Component());
}

EUniError::EUniError(const EDAError& Inner, TBorrow)
    : EDAError(Inner.ErrorCode(), Inner.Message()), FInnerError(&Inner) {
  SetComponent(Inner.Component());
}

// A copy owns a copy of the inner error: a wrapper thrown from a borrowing
// one must not point at an error that is gone.
EUniError::EUniError(const EUniError& Other) : EDAError(Other) {
  if (Other.FInnerError) {
    std::unique_ptr<Exception> Copy = Other.FInnerError->Clone();
    FOwnedInner.reset(static_cast<EDAError*>(Copy.release()));
    FInnerError = FOwnedInner.get();
  }
}

EUniError::~EUniError() = default;

EUniError EUniError::Borrow(const EDAError& Inner) {
  return EUniError(Inner, TBorrow{});
}

std::unique_ptr<Exception> EUniError::Clone() const {
  return std::make_unique<EUniError>(*this);
}

void EUniError::Raise() const {
  throw *this;
}

bool EUniError::IsFatalError() const {
  return FInnerError && FInnerError->IsFatalError();
}

bool EUniError::IsKeyViolation() const {
  return FInnerError && FInnerError->IsKeyViolation();
}

void RaiseAsUniError(const Exception& E) {
  if (E.InheritsFrom(EDAError::StaticClass()) && !E.InheritsFrom(EUniError::StaticClass())) {
    std::unique_ptr<Exception> Copy = E.Clone();
    throw EUniError(std::unique_ptr<EDAError>(static_cast<EDAError*>(Copy.release())));
  }
  E.Raise();
  // Raise never returns; the compiler cannot see that through the virtual.
  std::terminate();
}

// ---------------------------------------------------------------------------
// Macros

TUniMacro::TUniMacro(TCollection* Collection) : TCollectionItem(Collection) {}

TUniMacro::~TUniMacro() = default;

void TUniMacro::SetText(String& Field, const String& Value) {
  if (Field == Value)
    return;
  Field = Value;
  Changed(false);
}

void TUniMacro::SetName(const String& Value) {
  SetText(FName, Value);
}

void TUniMacro::SetValue(const String& Value) {
  SetText(FValue, Value);
}

void TUniMacro::SetCondition(const String& Value) {
  SetText(FCondition, Value);
}

void TUniMacro::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TUniMacro*>(Dest);
  if (!D) {
    TCollectionItem::AssignTo(Dest);
    return;
  }
  D->SetName(FName);
  D->SetValue(FValue);
  D->SetCondition(FCondition);
}

String TUniMacro::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

TUniMacros::TUniMacros(TPersistent* AOwner) : TOwnedCollection(AOwner, TUniMacro::StaticClass()) {}

TUniMacros::~TUniMacros() = default;

TUniMacro* TUniMacros::Add(const String& Name, const String& Value, const String& Condition) {
  auto* Macro = static_cast<TUniMacro*>(TCollection::Add());
  Macro->SetName(Name);
  Macro->SetValue(Value);
  Macro->SetCondition(Condition);
  return Macro;
}

TUniMacro* TUniMacros::FindMacro(StringView Name) const {
  for (int I = 0; I < Count(); ++I)
    if (AnsiSameText(Items(I)->Name(), Name))
      return Items(I);
  return nullptr;
}

TUniMacro* TUniMacros::MacroByName(StringView Name) {
  if (TUniMacro* Macro = FindMacro(Name))
    return Macro;
  return Add(String(Name), String());
}

void TUniMacros::Update(TCollectionItem* Item) {
  TOwnedCollection::Update(Item);
  if (UpdateCount() == 0)
    if (auto* Connection = dynamic_cast<TUniConnection*>(GetOwner()))
      Connection->MacrosChanged();
}

// ---------------------------------------------------------------------------
// Option holders

TUniConnectionSpecificOptions::TUniConnectionSpecificOptions(TUniConnection* AOwner,
                                                             TGetUniProviderFunc GetUniProviderFunc)
    : TSpecificOptionsHolder(AOwner, std::move(GetUniProviderFunc)), FOwner(AOwner) {
  RENOVO_ASSERT(AOwner);
}

TUniConnectionSpecificOptions::~TUniConnectionSpecificOptions() = default;

void TUniConnectionSpecificOptions::ValuesChanging() {
  if (FOwner->Connected())
    FOwner->Disconnect();
}

TUniTransactionSpecificOptions::TUniTransactionSpecificOptions(
    TUniTransaction* AOwner, TGetUniProviderFunc GetUniProviderFunc)
    : TSpecificOptionsHolder(AOwner, std::move(GetUniProviderFunc)), FOwner(AOwner) {
  RENOVO_ASSERT(AOwner);
}

TUniTransactionSpecificOptions::~TUniTransactionSpecificOptions() = default;

void TUniTransactionSpecificOptions::ValuesChanging() {
  FOwner->CheckInactive();
}

void TUniTransactionSpecificOptions::ValuesChanged() {
  TSpecificOptionsHolder::ValuesChanged();
  FOwner->DeliverOptions();
}

// ---------------------------------------------------------------------------
// TUniConnectionOptions

TUniConnectionOptions::TUniConnectionOptions(TCustomDAConnection* Owner)
    : TDAConnectionOptions(Owner) {}

TUniConnectionOptions::~TUniConnectionOptions() = default;

bool TUniConnectionOptions::ConvertEOL() const {
  return Owner()->ConvertEOL();
}

void TUniConnectionOptions::SetConvertEOL(bool Value) {
  Owner()->SetConvertEOL(Value);
}

// ---------------------------------------------------------------------------
// TUniConnection

TUniConnection::TUniConnection(TComponent* AOwner)
    : TCustomDAConnection(AOwner),
      FSpecificOptions(std::make_unique<TUniConnectionSpecificOptions>(
          this, [this]() -> TUniProvider* { return CheckedProvider(); })),
      FMacros(std::make_unique<TUniMacros>(this)), FMacroNames(std::make_unique<TStringList>()),
      FMacroValues(std::make_unique<TStringList>()) {
  if (EnableInternalTransaction) {
    FInternalTransaction = static_cast<TUniTransaction*>(CreateTransaction());
    FInternalTransaction->SetIsolationLevel(ilReadCommitted);
  }
}

TUniConnection::~TUniConnection() = default;

void TUniConnection::BeforeDestruction() {
  TFirstError First;
  First.Run([this] { TCustomDAConnection::BeforeDestruction(); });
  First.Run([this] {
    TUniTransaction* Internal = std::exchange(FInternalTransaction, nullptr);
    if (Internal)
      Internal->Free();
  });
  First.Raise();
}

void TUniConnection::MacrosChanged() {
  FMacrosChanged = true;
  ++FMacrosVersion;
}

void TUniConnection::CheckProvider() const {
  if (!FProvider)
    CheckProviderRegistered(FProviderName);
}

TUniProvider* TUniConnection::CheckedProvider() const {
  CheckProvider();
  return FProvider;
}

void TUniConnection::SetProviderName(const String& Value) {
  const String Name = Trim(Value);
  if (AnsiSameText(Name, FProviderName))
    return;
  if (Connected())
    throw EDatabaseError(LoadResString(SOperationOnActiveConnection));
  FProvider = Name.empty() ? nullptr : UniProviders->GetProvider(Name);
  FreeIConnection();
  FProviderName = Name;
  FMacrosChanged = true;
  if (TConnectionStringBuilder* Builder = ConnectionStringBuilderIfMade())
    static_cast<TUniConnectionStringBuilder*>(Builder)->SetExtStringBuilderClass(
        ProviderConnectionStringClass());
}

TClass TUniConnection::ProviderConnectionStringClass() const {
  return FProvider && FProvider->ProviderClass()
             ? FProvider->ProviderClass()->GetConnectionStringClass()
             : nullptr;
}

std::unique_ptr<TConnectionStringBuilder> TUniConnection::CreateConnectionStringBuilder() {
  auto Builder = TConnectionStringBuilder::CreateBuilder(
      TUniConnectionStringBuilder::StaticClass(),
      [this](int Code) { return GetConnectionStringParam(Code); },
      [this](int Code, const Variant& Value) { SetConnectionStringParam(Code, Value); });
  static_cast<TUniConnectionStringBuilder*>(Builder.get())
      ->SetExtStringBuilderClass(ProviderConnectionStringClass());
  return Builder;
}

TClass TUniConnection::GetConnectionParametersClass() {
  return CheckedProvider()->GetConnectionParametersClass();
}

TClass TUniConnection::GetConnectionPoolingManagerClass() {
  return CheckedProvider()->GetConnectionPoolingManagerClass();
}

void TUniConnection::FillConnectionParameters(TCRConnectionParameters& Parameters) {
  TCustomDAConnection::FillConnectionParameters(Parameters);
  TUniProvider* Provider = CheckedProvider();
  if (Provider->IsDatabaseSupported())
    Parameters.SetProp(prDatabase, Variant(FDatabase));
  if (Provider->IsPortSupported())
    Parameters.SetProp(prPort, Variant(FPort));
  Provider->SetObjectProps(&Parameters, SpecificOptions());
}

void TUniConnection::WriteConnectString(const String& Value) {
  auto* Builder = static_cast<TUniConnectionStringBuilder*>(ConnectionStringBuilder());
  if (Connected() && !AnsiSameText(Builder->ParsedProviderName(Value), FProviderName))
    throw EDatabaseError(LoadResString(SOperationOnActiveConnection));
  TCustomDAConnection::WriteConnectString(Value);
}

void TUniConnection::SetDatabase(const String& Value) {
  const String Name = Trim(Value);
  if (Name == FDatabase)
    return;
  if (Connected() && GetIConnection() && !GetIConnection()->CanChangeDatabase())
    Disconnect();
  FDatabase = Name;
  if (TCRConnection* Conn = GetIConnection())
    Conn->SetProp(prDatabase, Variant(FDatabase));
}

void TUniConnection::SetPort(int Value) {
  // 0 leaves the port to the provider.
  if (Value < 0 || Value > 65535)
    throw EDatabaseError(FormatRes(SPortOutOfRange, {Value}));
  if (Value == FPort)
    return;
  Disconnect();
  FPort = Value;
  if (TCRConnection* Conn = GetIConnection())
    Conn->SetProp(prPort, Variant(FPort));
}

void TUniConnection::SetSpecificOptions(const TStrings* Value) {
  FSpecificOptions->Values()->Assign(Value);
}

TUniTransaction* TUniConnection::DefaultTransaction() const {
  return static_cast<TUniTransaction*>(TCustomDAConnection::DefaultTransaction());
}

void TUniConnection::SetDefaultTransaction(TUniTransaction* Value) {
  TCustomDAConnection::SetDefaultTransaction(Value);
  if (Value) {
    Value->SetDefaultConnection(this);
    Value->SetShareTransaction(!IsMultipleTransactionsSupported());
  }
}

TUniTransaction* TUniConnection::Transactions(int Index) const {
  return static_cast<TUniTransaction*>(TCustomDAConnection::Transactions(Index));
}

void TUniConnection::StartTransaction(TCRIsolationLevel IsolationLevel, bool ReadOnly) {
  TDATransaction* T = GetDefaultTransaction();
  if (T && !T->Active()) {
    T->SetIsolationLevel(IsolationLevel);
    T->SetReadOnly(ReadOnly);
  }
  TCustomDAConnection::StartTransaction();
}

TDATransaction* TUniConnection::CreateTransaction() {
  auto* T = new TUniTransaction(nullptr);
  T->SetDefaultConnection(this);
  return T;
}

TCRConnection* TUniConnection::CheckedIConnection() {
  CheckProvider();
  CreateIConnection();
  return GetIConnection();
}

TCRConnection* TUniConnection::ConnectedIConnection() {
  if (!Connected())
    throw EDatabaseError(LoadResString(SConnectionNotConnected));
  return GetIConnection();
}

String TUniConnection::GetServerVersion() {
  return ConnectedIConnection()->GetServerVersion();
}

String TUniConnection::GetServerVersionFull() {
  return ConnectedIConnection()->GetServerVersionFull();
}

String TUniConnection::GetClientVersion() {
  return ConnectedIConnection()->GetClientVersion();
}

String TUniConnection::DefaultTableSchema() {
  CheckProvider();
  return FProvider->DefaultTableSchema();
}

TOption* TUniConnection::ConnectionOptionByCode(int Code) const {
  TOptionsList* List = FProvider ? FProvider->GetConnectionOptions() : nullptr;
  return List ? List->OptionByCode(Code) : nullptr;
}

// The connection-string parameters the universal connection holds itself;
// the provider's options follow, then the base's parameters.
static TUniConnection* UniOf(TObject* Obj) {
  return static_cast<TUniConnection*>(Obj);
}
constinit const TPropInfo UniConnectionStringParams[] = {
    PropAccessors(
        prUsername, [](TObject* O, const Variant& V) { UniOf(O)->SetUsername(VarToStr(V)); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->Username()); }),
    PropAccessors(
        prPassword, [](TObject* O, const Variant& V) { UniOf(O)->SetPassword(VarToStr(V)); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->Password()); }),
    PropAccessors(
        prServer, [](TObject* O, const Variant& V) { UniOf(O)->SetServer(VarToStr(V)); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->Server()); }),
    PropAccessors(
        prDatabase, [](TObject* O, const Variant& V) { UniOf(O)->SetDatabase(VarToStr(V)); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->Database()); }),
    PropAccessors(
        prPort, [](TObject* O, const Variant& V) { UniOf(O)->SetPort(StrToInt(VarToStr(V))); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->Port()); }),
    PropAccessors(
        cpProviderName,
        [](TObject* O, const Variant& V) { UniOf(O)->SetProviderName(VarToStr(V)); },
        [](TObject* O, Variant& V) { V = Variant(UniOf(O)->ProviderName()); }),
};
constinit const TPropTable UniConnectionStringTable = {nullptr, UniConnectionStringParams,
                                                       std::size(UniConnectionStringParams)};

Variant TUniConnection::GetConnectionStringParam(int Code) {
  Variant Value;
  if (TryGetTableProp(UniConnectionStringTable, this, Code, Value))
    return Value;
  if (TOption* Option = ConnectionOptionByCode(Code)) {
    const String Line = SpecificOptions()->Values(Option->OptionName());
    return Line.empty() ? Option->GetDefaultValue() : Option->GetAsNative(Line);
  }
  return TCustomDAConnection::GetConnectionStringParam(Code);
}

void TUniConnection::SetConnectionStringParam(int Code, const Variant& Value) {
  if (TrySetTableProp(UniConnectionStringTable, this, Code, Value))
    return;
  if (TOption* Option = ConnectionOptionByCode(Code)) {
    SpecificOptions()->SetValues(Option->OptionName(), Option->GetAsString(Value));
    return;
  }
  TCustomDAConnection::SetConnectionStringParam(Code, Value);
}

void TUniConnection::AssignTo(TPersistent* Dest) const {
  TCustomDAConnection::AssignTo(Dest);
  auto* D = dynamic_cast<TUniConnection*>(Dest);
  if (!D)
    return;
  D->SetProviderName(FProviderName);
  D->SetDatabase(FDatabase);
  D->SetPort(FPort);
  D->SetMacros(FMacros.get());
  D->SetIOHandler(IOHandler());
  D->SetSpecificOptions(SpecificOptions());
}

void TUniConnection::AssignConnectParams(TCustomDAConnection* Source) {
  TCustomDAConnection::AssignConnectParams(Source);
  auto* S = dynamic_cast<TUniConnection*>(Source);
  if (!S)
    return;
  SetProviderName(S->FProviderName);
  SetDatabase(S->FDatabase);
  SetPort(S->FPort);
  TSpecificOptionsList* Lines = SpecificOptions();
  Lines->Clear();
  for (int I = 0; I < S->SpecificOptions()->Count(); ++I)
    Lines->Add(S->SpecificOptions()->Strings(I));
}

std::unique_ptr<TDAConnectionOptions> TUniConnection::CreateOptions() {
  return std::make_unique<TUniConnectionOptions>(this);
}

void TUniConnection::DeliverChangedOptions() {
  TCRConnection* Conn = GetIConnection();
  if (!Conn || !FSpecificOptions->IsModified())
    return;
  FProvider->SetObjectProps(Conn, SpecificOptions());
  FSpecificOptions->SetIsModified(false);
}

void TUniConnection::OpenConnection() {
  try {
    CheckProvider();
    DeliverChangedOptions();
    TCustomDAConnection::OpenConnection();
    if (FProvider->IsDatabaseSupported() && FDatabase.empty()) {
      Variant Value;
      if (GetIConnection()->GetProp(prDatabase, Value))
        FDatabase = VarToStr(Value);
    }
  } catch (const EDAError& E) {
    RaiseAsUniError(E);
  }
}

void TUniConnection::CloseConnection() {
  try {
    TCustomDAConnection::CloseConnection();
  } catch (const EDAError& E) {
    RaiseAsUniError(E);
  }
}

void TUniConnection::SetConnectionProps(TCRConnection* Conn) {
  TCustomDAConnection::SetConnectionProps(Conn);
  if (FProvider->IsDatabaseSupported())
    Conn->SetProp(prDatabase, Variant(FDatabase));
  if (FProvider->IsPortSupported())
    Conn->SetProp(prPort, Variant(FPort));
}

void TUniConnection::SetBaseConnectionProps(TCRConnection* Conn) {
  TCustomDAConnection::SetBaseConnectionProps(Conn);
  Conn->SetProp(prDefaultSortType, Variant(static_cast<int>(Options()->DefaultSortType())));
  CheckedProvider()->SetObjectProps(Conn, SpecificOptions());
  FSpecificOptions->SetIsModified(false);
}

TClass TUniConnection::GetIConnectionClass() {
  return CheckedProvider()->GetConnectionClass();
}

TCRCommandClass TUniConnection::GetICommandClass() {
  return CheckedIConnection()->GetCommandClass();
}

TClass TUniConnection::GetIRecordSetClass() {
  return CheckedIConnection()->GetRecordSetClass();
}

TClass TUniConnection::GetIMetaDataClass() {
  return CheckedIConnection()->GetMetaDataClass();
}

TClass TUniConnection::GetITransactionClass() {
  return CheckedIConnection()->GetTransactionClass();
}

bool TUniConnection::IsMultipleTransactionsSupported() {
  return CheckedProvider()->IsDataSetNeedTransaction();
}

void TUniConnection::SetIConnection(TCRConnection* Value) {
  TCustomDAConnection::SetIConnection(Value);
  if (Value)
    Value->SetProp(prAutoCommit, Variant(AutoCommit()));
}

TSQLMonitorClass TUniConnection::SQLMonitorClass() {
  return &UniSQLMonitor;
}

TFieldTypeMapClass TUniConnection::GetFieldTypeMapClass() {
  if (FProviderName.empty())
    return TCustomDAConnection::GetFieldTypeMapClass();
  return CheckedProvider()->GetFieldTypeMapClass();
}

TClass TUniConnection::ConnectDialogClass() {
  return UniConnectDialogClassProc ? UniConnectDialogClassProc() : nullptr;
}

void TUniConnection::DoError(const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
                             int ReconnectAttempt, TConnLostCause& ConnLostCause) {
  const auto* DAError = dynamic_cast<const EDAError*>(&E);
  if (!DAError || dynamic_cast<const EUniError*>(&E)) {
    TCustomDAConnection::DoError(E, Fail, Reconnect, Reexecute, ReconnectAttempt, ConnLostCause);
    return;
  }
  // The hooks see the wrapper; it borrows the error, which stays the
  // caller's.
  const EUniError Wrapper = EUniError::Borrow(*DAError);
  TCustomDAConnection::DoError(Wrapper, Fail, Reconnect, Reexecute, ReconnectAttempt,
                               ConnLostCause);
}

bool TUniConnection::GetInTransaction() {
  TDATransaction* T = GetDefaultTransaction();
  return T && T->Active();
}

TDATransaction* TUniConnection::UsedTransaction() {
  if (FProvider && IsMultipleTransactionsSupported()) {
    TDATransaction* Default = TCustomDAConnection::DefaultTransaction();
    if (!Default || !Default->Active())
      return FInternalTransaction ? FInternalTransaction : InternalDefTransaction();
  }
  return TCustomDAConnection::UsedTransaction();
}

// ---------------------------------------------------------------------------
// Macros in force

void TUniConnection::CheckSQLFormatter() {
  const TClass Class = FProvider->GetSqlFormatterClass();
  if (FSQLFormatter && FSQLFormatter->ClassType() == Class)
    return;
  FSQLFormatter.reset();
  FSQLFormatter.reset(static_cast<TUniSqlFormatter*>(Class->Create()));
  FSQLFormatter->SetUserMacros(FMacroNames.get(), FMacroValues.get());
  FSQLFormatter->SetParserClass(FProvider->GetParserClass());
}

TUniSqlFormatter* TUniConnection::SQLFormatter() {
  CheckProvider();
  CheckSQLFormatter();
  return FSQLFormatter.get();
}

bool TUniConnection::MacroConditionHolds(int Depth, const String& Condition) {
  if (FMacros->Count() < Depth)
    throw EDatabaseError(LoadResString(SCyclicMacroConditions));
  if (FSQLFormatter->CheckIfCondition(Condition))
    return true;
  for (int I = 0; I < FMacros->Count(); ++I) {
    const TUniMacro* Macro = FMacros->Items(I);
    if (UpperCase(Macro->Name()) != Condition)
      continue;
    const String Own = UpperCase(Trim(Macro->Condition()));
    if (Own.empty() || MacroConditionHolds(Depth + 1, Own))
      return true;
  }
  return false;
}

void TUniConnection::BuildActiveMacros() {
  FMacroNames->Clear();
  FMacroValues->Clear();
  std::vector<String> Unconditional; // names defined without a condition
  for (int I = 0; I < FMacros->Count(); ++I) {
    const TUniMacro* Macro = FMacros->Items(I);
    const String Condition = UpperCase(Trim(Macro->Condition()));
    if (!Condition.empty() && !MacroConditionHolds(1, Condition))
      continue;
    const String Name = UpperCase(Macro->Name());
    const int Index = FMacroNames->IndexOf(Name);
    if (Index < 0) {
      FMacroNames->Add(Name);
      FMacroValues->Add(Macro->Value());
    } else if (!Condition.empty()) {
      auto It = std::find(Unconditional.begin(), Unconditional.end(), Name);
      if (It != Unconditional.end()) {
        FMacroValues->SetStrings(Index, Macro->Value());
        Unconditional.erase(It);
      }
    }
    if (Condition.empty())
      Unconditional.push_back(Name);
  }
  FMacrosChanged = false;
}

void TUniConnection::ExpandMacros(String& SQL) {
  if (!FProvider)
    return;
  CheckSQLFormatter();
  if (FMacrosChanged)
    BuildActiveMacros();
  FSQLFormatter->Expand(SQL);
}

Variant TUniConnection::ActiveMacroValueByName(StringView Name) {
  if (!FProvider)
    return Null();
  CheckSQLFormatter();
  if (FMacrosChanged)
    BuildActiveMacros();
  const int Index = FMacroNames->IndexOf(Name);
  return Index < 0 ? Null() : Variant(FMacroValues->Strings(Index));
}

// ---------------------------------------------------------------------------
// TUniTransaction

TUniTransaction::TUniTransaction(TComponent* AOwner)
    : TDATransaction(AOwner), FSpecificOptions(std::make_unique<TUniTransactionSpecificOptions>(
                                  this, [this]() -> TUniProvider* { return CheckedProvider(); })) {}

TUniTransaction::~TUniTransaction() = default;

void TUniTransaction::BeforeDestruction() {
  TDATransaction::BeforeDestruction();
}

TUniProvider* TUniTransaction::CheckedProvider() {
  auto* Connection = static_cast<TUniConnection*>(UsedConnection());
  if (!Connection)
    throw EDatabaseError(LoadResString(SConnectionNotDefined));
  return Connection->CheckedProvider();
}

TUniConnection* TUniTransaction::DefaultConnection() const {
  return static_cast<TUniConnection*>(TDATransaction::DefaultConnection());
}

void TUniTransaction::SetDefaultConnection(TUniConnection* Value) {
  TDATransaction::SetDefaultConnection(Value);
}

TUniConnection* TUniTransaction::Connections(int Index) const {
  return static_cast<TUniConnection*>(TDATransaction::Connections(Index));
}

void TUniTransaction::SetSpecificOptions(const TStrings* Value) {
  FSpecificOptions->Values()->Assign(Value);
}

void TUniTransaction::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TUniTransaction*>(Dest);
  if (!D)
    return;
  D->SetDefaultConnection(DefaultConnection());
  D->SetIsolationLevel(IsolationLevel());
  D->SetSpecificOptions(SpecificOptions());
}

TClass TUniTransaction::GetITransactionClass() {
  if (TransactionType() == ttMTS)
    return TDATransaction::GetITransactionClass();
  auto* Connection = static_cast<TUniConnection*>(UsedConnection());
  if (!Connection)
    throw EDatabaseError(LoadResString(SConnectionNotDefined));
  return Connection->GetITransactionClass();
}

void TUniTransaction::SetITransaction(TCRTransaction* Value) {
  TDATransaction::SetITransaction(Value);
  DeliverOptions();
}

void TUniTransaction::DeliverOptions() {
  TCRTransaction* Lower = GetITransaction();
  auto* Connection = static_cast<TUniConnection*>(UsedConnection());
  if (!Lower || !Connection)
    return;
  Connection->CheckedProvider()->SetObjectProps(Lower, SpecificOptions());
}

TSQLMonitorClass TUniTransaction::SQLMonitorClass() {
  return &UniSQLMonitor;
}

void TUniTransaction::CheckActiveForMultiple() {
  TUniConnection* Connection = DefaultConnection();
  if (Connection && Connection->IsMultipleTransactionsSupported())
    CheckActive();
}

void TUniTransaction::Commit() {
  CheckActiveForMultiple();
  TDATransaction::Commit();
}

void TUniTransaction::Rollback() {
  CheckActiveForMultiple();
  TDATransaction::Rollback();
}

void TUniTransaction::Savepoint(const String& Name) {
  CheckActiveForMultiple();
  TDATransaction::Savepoint(Name);
}

void TUniTransaction::ReleaseSavepoint(const String& Name) {
  CheckActiveForMultiple();
  TDATransaction::ReleaseSavepoint(Name);
}

void TUniTransaction::RollbackToSavepoint(const String& Name) {
  CheckActiveForMultiple();
  TDATransaction::RollbackToSavepoint(Name);
}

// ---------------------------------------------------------------------------

void InitializeUni() {
  EnableUniSQL = true;
  EnableInternalTransaction = false;
  RegisterComponentOptionsKind(TUniConnection::StaticClass(), okConnection);
  RegisterComponentOptionsKind(TUniTransaction::StaticClass(), okTransaction);
  RegisterComponentOptionsKind(TUniSQL::StaticClass(), okSQL);
  RegisterComponentOptionsKind(TCustomUniDataSet::StaticClass(), okDataSet);
}

void FinalizeUni() {
  UnRegisterComponentOptionsKind(TCustomUniDataSet::StaticClass());
  UnRegisterComponentOptionsKind(TUniSQL::StaticClass());
  UnRegisterComponentOptionsKind(TUniTransaction::StaticClass());
  UnRegisterComponentOptionsKind(TUniConnection::StaticClass());
}

} // namespace renovo
