// testing/TestUniProvider.cpp - the test providers and their recording lower
// objects.
#include "testing/TestUniProvider.h"

#include "testing/TestUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TTestConnection, TCRConnection)
RENOVO_CLASS_IMPL_CREATABLE(TTestConnectionEx, TTestConnection)
RENOVO_COMMAND_CLASS_IMPL(
    TTestCommand, TCRCommand, []() -> TObject* { return new TTestCommand(); }, nullptr, nullptr)
RENOVO_CLASS_IMPL_CREATABLE(TTestRecordSet, TCRRecordSet)
RENOVO_CLASS_IMPL_CREATABLE(TTestTransaction, TCRTransaction)
RENOVO_CLASS_IMPL_CREATABLE(TTestAgentConnection, TTestConnection)
RENOVO_CLASS_IMPL_CREATABLE(TTestAgentConnectionParameters, TCRConnectionParameters)
RENOVO_COMPONENT_IMPL(TTestAgentUniProvider, TUniProvider)
RENOVO_COMPONENT_IMPL(TTestConnectionComponent, TComponent)
RENOVO_COMPONENT_IMPL(TTestDataSetComponent, TComponent)
RENOVO_COMPONENT_IMPL(TTestUniProvider, TUniProvider)
RENOVO_COMPONENT_IMPL(TTestOtherUniProvider, TUniProvider)

TTestConnection::TTestConnection() = default;
TTestConnection::~TTestConnection() = default;
bool TTestConnection::SetProp(int Prop, const Variant& Value) {
  Props.emplace_back(Prop, Value);
  return true;
}

TTestConnectionEx::TTestConnectionEx() = default;
TTestConnectionEx::~TTestConnectionEx() = default;

TTestCommand::TTestCommand() = default;
TTestCommand::~TTestCommand() = default;
bool TTestCommand::SetProp(int Prop, const Variant& Value) {
  Props.emplace_back(Prop, Value);
  return true;
}

TTestRecordSet::TTestRecordSet() = default;
void TTestRecordSet::CreateCommand() {
  SetCommand(new TTestCommand());
}
TTestRecordSet::~TTestRecordSet() = default;
bool TTestRecordSet::SetProp(int Prop, const Variant& Value) {
  Props.emplace_back(Prop, Value);
  return true;
}

TTestTransaction::TTestTransaction() = default;
TTestTransaction::~TTestTransaction() = default;
bool TTestTransaction::SetProp(int Prop, const Variant& Value) {
  Props.emplace_back(Prop, Value);
  return true;
}

void TTestTransaction::StartTransaction() {
  FActive = true;
}

void TTestTransaction::Commit() {
  FActive = false;
}

void TTestTransaction::Rollback() {
  FActive = false;
}

TTestConnectionComponent::~TTestConnectionComponent() = default;
TTestDataSetComponent::~TTestDataSetComponent() = default;

static const char16_t* const IPVersionNames[] = {u"ivIPv4", u"ivIPv6", u"ivIPBoth"};
static const TEnumInfo IPVersionInfo = MakeEnumInfo(u"TIPVersion", IPVersionNames);
static const char16_t* const LockModeNames[] = {u"_None", u"_Exclusive"};
static const TEnumInfo LockModeInfo = MakeEnumInfo(u"_TLockMode", LockModeNames);

TTestUniProvider::~TTestUniProvider() = default;

String TTestUniProvider::GetProviderName() {
  return u"Oracle";
}

TClass TTestUniProvider::GetConnectionStringClass() {
  return nullptr;
}

void TTestUniProvider::CreateConnectionOptions() {
  if (FConnectionOptions)
    return;
  FConnectionOptions = std::make_unique<TOptionsList>(GetProviderName());
  const TClassArray Conn = {TTestConnection::StaticClass()};
  auto Charset = std::make_unique<TStringOption>(u"Charset", prTestCharset, Conn, Variant(u""));
  TOption* CharsetOption = Charset.get();
  FConnectionOptions->Add(std::move(Charset));
  FConnectionOptions->AddDeprecated(u"ClientCharset", CharsetOption);
  FConnectionOptions->Add(
      std::make_unique<TBooleanOption>(u"Direct", prTestDirect, Conn, Variant(false)));
  FConnectionOptions->Add(std::make_unique<TBooleanOption>(
      u"ExtendedOnly", prTestExtendedOnly, TClassArray{TTestConnectionEx::StaticClass()},
      Variant(true)));
  FConnectionOptions->Add(std::make_unique<TEnumeratorOption>(u"IPVersion", prIPVersion, Conn,
                                                              Variant(uint8_t(0)), &IPVersionInfo));
  FConnectionOptions->Add(std::make_unique<TEnumeratorOption>(u"LockMode", prTestLockMode, Conn,
                                                              Variant(uint8_t(0)), &LockModeInfo));
}

void TTestUniProvider::CreateSQLOptions() {
  if (FSQLOptions)
    return;
  FSQLOptions = std::make_unique<TOptionsList>(GetProviderName());
  FSQLOptions->Add(std::make_unique<TIntegerOption>(
      u"CommandTimeout", prCommandTimeout, TClassArray{TTestCommand::StaticClass()}, Variant(0)));
}

void TTestUniProvider::CreateDataSetOptions() {
  if (FDataSetOptions)
    return;
  FDataSetOptions = std::make_unique<TOptionsList>(GetProviderName());
  const TClassArray RecordSet = {TTestRecordSet::StaticClass()};
  FDataSetOptions->Add(std::make_unique<TIntegerOption>(
      u"CommandTimeout", prCommandTimeout, TClassArray{TTestCommand::StaticClass()}, Variant(0)));
  FDataSetOptions->Add(
      std::make_unique<TBooleanOption>(u"FetchAll", prFetchAll, RecordSet, Variant(false)));
  FDataSetOptions->Add(
      std::make_unique<TIntegerOption>(u"FetchRows", prFetchRows, RecordSet, Variant(25)));
}

TClass TTestUniProvider::GetConnectionClass() const {
  return TTestConnection::StaticClass();
}

TTestOtherUniProvider::~TTestOtherUniProvider() = default;

String TTestOtherUniProvider::GetProviderName() {
  return u"MySQL";
}

TClass TTestOtherUniProvider::GetConnectionStringClass() {
  return nullptr;
}

void TTestOtherUniProvider::CreateConnectionOptions() {
  if (FConnectionOptions)
    return;
  FConnectionOptions = std::make_unique<TOptionsList>(GetProviderName());
  FConnectionOptions->Add(std::make_unique<TIntegerOption>(
      u"Foo", prFirstProviderCode, TClassArray{TTestConnection::StaticClass()}, Variant(0)));
}

void TTestOtherUniProvider::CreateSQLOptions() {
  if (!FSQLOptions)
    FSQLOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void TTestOtherUniProvider::CreateDataSetOptions() {
  if (!FDataSetOptions)
    FDataSetOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void ExpectUnknownPropCode(const std::function<bool()>& Body, StringView Code) {
#if RENOVO_ASSERTIONS
  ExpectAssertion([&] { (void)Body(); }, Code);
#else
  (void)Code;
  EXPECT_FALSE(Body());
#endif
}

TTestAgentConnection::TTestAgentConnection() = default;
TTestAgentConnection::~TTestAgentConnection() = default;

void TTestAgentConnection::Connect(const String& ConnectString) {
  TCRConnection::Connect(ConnectString);
  FConnected = true;
  ++Connects;
}

void TTestAgentConnection::Disconnect() {
  FConnected = false;
}

TClass TTestAgentConnection::GetTransactionClass() {
  return TTestTransaction::StaticClass();
}

TTestAgentUniProvider::~TTestAgentUniProvider() = default;

String TTestAgentUniProvider::GetProviderName() {
  return u"Oracle";
}

TClass TTestAgentUniProvider::GetConnectionStringClass() {
  return nullptr;
}

void TTestAgentUniProvider::CreateConnectionOptions() {
  if (FConnectionOptions)
    return;
  FConnectionOptions = std::make_unique<TOptionsList>(GetProviderName());
  const TClassArray Conn = {TTestAgentConnection::StaticClass(),
                            TTestAgentConnectionParameters::StaticClass()};
  TOptionsList& L = *FConnectionOptions;
  L.Add(std::make_unique<TIntegerOption>(u"CharLength", prTestCharLength, Conn, Variant(0)));
  L.Add(std::make_unique<TStringOption>(u"Charset", prTestCharset, Conn, Variant(u"")));
  L.Add(std::make_unique<TStringOption>(u"DateFormat", prTestDateFormat, Conn, Variant(u"")));
  L.Add(std::make_unique<TStringOption>(u"DateLanguage", prTestDateLanguage, Conn, Variant(u"")));
  L.Add(std::make_unique<TBooleanOption>(u"Direct", prTestDirect, Conn, Variant(false)));
}

void TTestAgentUniProvider::CreateSQLOptions() {
  if (!FSQLOptions)
    FSQLOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void TTestAgentUniProvider::CreateDataSetOptions() {
  if (!FDataSetOptions)
    FDataSetOptions = std::make_unique<TOptionsList>(GetProviderName());
}

void TTestAgentUniProvider::CreateTransactionOptions() {
  if (FTransactionOptions)
    return;
  FTransactionOptions = std::make_unique<TOptionsList>(GetProviderName());
  FTransactionOptions->Add(
      std::make_unique<TStringOption>(u"TransactionName", prTestTransactionName,
                                      TClassArray{TTestTransaction::StaticClass()}, Variant(u"")));
}

TClass TTestAgentUniProvider::GetConnectionClass() const {
  return TTestAgentConnection::StaticClass();
}

TClass TTestAgentUniProvider::GetConnectionParametersClass() const {
  return TTestAgentConnectionParameters::StaticClass();
}

TTestAgentConnectionParameters::TTestAgentConnectionParameters() = default;
TTestAgentConnectionParameters::~TTestAgentConnectionParameters() = default;

bool TTestAgentConnectionParameters::SetProp(int Code, const Variant& Value) {
  Props.emplace_back(Code, Value);
  return true;
}

void RegisterTestProviders() {
  static bool KindsRegistered = false;
  if (!KindsRegistered) {
    RegisterComponentOptionsKind(TTestConnectionComponent::StaticClass(), okConnection);
    RegisterComponentOptionsKind(TTestDataSetComponent::StaticClass(), okDataSet);
    KindsRegistered = true;
  }
  UniProviders->RegisterProvider(UniProviderClassOf<TTestUniProvider>());
  UniProviders->RegisterProvider(UniProviderClassOf<TTestOtherUniProvider>());
}

void UnRegisterTestProviders() {
  UniProviders->UnRegisterProvider(UniProviderClassOf<TTestUniProvider>());
  UniProviders->UnRegisterProvider(UniProviderClassOf<TTestOtherUniProvider>());
}

} // namespace renovo
