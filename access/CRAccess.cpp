// access/CRAccess.cpp - the lower-layer base classes: the property channel
// (the table lookup and each base class's table), the record set's shared
// part, the transaction, the connection with its statement cache and
// failover hook, and the connector. The dialect information is in
// CRAccessSQLInfo.cpp, the command in CRAccessCommand.cpp, the parameter
// descriptors and position records in CRAccessParams.cpp.
#include "access/CRAccess.h"

#include "access/CRAccessPrivate.h"
#include "access/CRPropAccess.h"
#include "access/DAConsts.h"
#include "platform/Clock.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <iterator>
#include <mutex>
#include <string>

namespace renovo {

RENOVO_CLASS_IMPL(EFailOver, Exception)
RENOVO_CLASS_IMPL(TCRConnection, TObject)
RENOVO_CLASS_IMPL(TCRConnections, TList)
RENOVO_CLASS_IMPL(TCRTransaction, TObject)
RENOVO_CLASS_IMPL(TCRConnector, TObject)
RENOVO_CLASS_IMPL(TCRLoader, TObject)
RENOVO_CLASS_IMPL(TCRAlerter, TObject)

bool (*PutConnectionToPool)(TObject* Pool, TCRConnection* Connection) = nullptr;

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
  return TrySetTableProp(Table, Obj, Prop, Value) || UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool GetTableProp(const TPropTable& Table, TObject* Obj, int Prop, Variant& Value) {
  return TryGetTableProp(Table, Obj, Prop, Value) || UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TrySetTableProp(const TPropTable& Table, TObject* Obj, int Prop, const Variant& Value) {
  const TPropInfo* Info = FindPropInfo(Table, Prop);
  if (!Info || !(Info->Access & paSet))
    return false;
  SetPropValue(*Info, Obj, Value);
  return true;
}

bool TryGetTableProp(const TPropTable& Table, TObject* Obj, int Prop, Variant& Value) {
  const TPropInfo* Info = FindPropInfo(Table, Prop);
  if (!Info || !(Info->Access & paGet))
    return false;
  GetPropValue(*Info, Obj, Value);
  return true;
}

void SetPropValue(const TPropInfo& Info, TObject* Obj, const Variant& Value) {
  if (Info.Setter) {
    Info.Setter(Obj, Value);
    return;
  }
  if (!Info.Field)
    return; // accepted and dropped
  void* F = Info.Field(Obj);
  switch (Info.Kind) {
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
}

void GetPropValue(const TPropInfo& Info, TObject* Obj, Variant& Value) {
  if (Info.Getter) {
    Info.Getter(Obj, Value);
    return;
  }
  if (!Info.Field) {
    switch (Info.Kind) {
    case pkBoolean:
      Value = Info.Fixed != 0;
      break;
    case pkInt64:
      Value = Info.Fixed;
      break;
    default:
      Value = static_cast<int32_t>(Info.Fixed);
      break;
    }
    return;
  }
  const void* F = Info.Field(Obj);
  switch (Info.Kind) {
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
}

void RaiseAbstract() {
  throw EAbstractError(LoadResString(SAbstractError));
}

void MustBeOverrided(int Line) {
#if RENOVO_ASSERTIONS
  AssertionFailed("Must be overrided", __FILE__, Line);
#else
  (void)Line;
#endif
}

void CRAccessAssertionFailed(const char* Text, int Line) {
  AssertionFailed(Text, __FILE__, Line);
}

// ---------------------------------------------------------------------------
// TCRConnection

TCRConnection::TCRConnection()
    : FCommandLock(std::make_unique<TCriticalSection>()),
      FHttpOptions(std::make_unique<THttpOptions>()), FSSLOptions(std::make_unique<TSSLOptions>()) {
}

TCRConnection::~TCRConnection() = default;

void TCRConnection::BeforeDestruction() {
  TFirstError Errors;
  if (FConnected)
    Errors.Run([&] { Disconnect(); });
  Errors.Run([&] { FreeOwned(FInternalTransaction); });
  FSQLInfo.reset();
  Errors.Run([&] { FreeOwned(FDataTypeMap); });
  Errors.Run([&] { FreeOwned(FCommand); });
  Errors.Run([&] { FreeOwned(FRecordSet); });
  Errors.Run([&] { TObject::BeforeDestruction(); });
  Errors.Raise();
}

std::unique_ptr<TSQLInfo> TCRConnection::CreateSQLInfo() {
  const TCRCommandClass CommandClass = GetCommandClass();
  return TSQLInfo::Create(CommandClass->GetSQLInfoClass(), CommandClass->GetParserClass());
}

TObjectPtr<TCRMapRules> TCRConnection::CreateDataTypeMap() {
  return TObjectPtr<TCRMapRules>(static_cast<TCRMapRules*>(GetMapRulesClass()->Create()));
}

void TCRConnection::Enlist(TCRTransaction* /*Transaction*/) {
  throw EDatabaseError(LoadResString(SMTSNotSupported));
}

void TCRConnection::UnEnlist(TCRTransaction* /*Transaction*/) {
  throw EDatabaseError(LoadResString(SMTSNotSupported));
}

TCRCommandClass TCRConnection::GetInternalCommandClass() {
  return GetCommandClass();
}

bool TCRConnection::CanReuseCommand(TCRCommand* /*Command*/) {
  return true;
}

void TCRConnection::InitInternalCommand(TCRCommand* /*Command*/) {}

bool TCRConnection::CanReuseRecordSet(TCRRecordSet* /*RecordSet*/) {
  return true;
}

void TCRConnection::InitInternalRecordSet(TCRRecordSet* RecordSet) {
  RecordSet->SetProp(prFlatBuffers, Variant(false));
  RecordSet->SetProp(prLongStrings, Variant(true));
  RecordSet->SetProp(prFetchAll, Variant(true));
}

TCRCommandClass TCRConnection::GetCommandClass() {
  RaiseAbstract();
}

TClass TCRConnection::GetRecordSetClass() {
  RaiseAbstract();
}

TClass TCRConnection::GetTransactionClass() {
  RaiseAbstract();
}

TClass TCRConnection::GetLoaderClass() {
  RaiseAbstract();
}

TClass TCRConnection::GetMetaDataClass() {
  RaiseAbstract();
}

TClass TCRConnection::GetMapRulesClass() {
  return TCRMapRules::StaticClass();
}

TDBObject* TCRConnection::CreateObject(uint16_t /*DataType*/, TCRTransaction* /*Transaction*/) {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

// The reconnect loop. The hook is asked first (FInProcessError keeps an
// error raised while it runs from coming back here); while it wants a
// reconnect, the session is closed (on the first attempt with a one-second
// connection timeout) and opened again. A reconnect that fails leads to the
// next attempt, with Reconnect preset; when the hook finally gives up, the
// reconnect-error handler runs once, seeing the connection as connected.
void TCRConnection::DoError(const Exception& E, bool& Fail) {
  int Attempt = 0;
  bool Reconnect;
  do {
    if (FInProcessError)
      break;
    Reconnect = Attempt > 0;
    bool Reexecute = false;
    TConnLostCause Cause = clUnknown;
    if (FOnError) {
      FInProcessError = true;
      auto Done = ScopeExit([&] { FInProcessError = false; });
      FOnError(E, Fail, Reconnect, Reexecute, Attempt, Cause);
    }
    if (Reconnect) {
      FReconnected = false;
      FInProcessError = true;
      if (Attempt == 0) {
        try {
          Variant Timeout;
          GetProp(prConnectionTimeout, Timeout);
          SetProp(prConnectionTimeout, Variant(1));
          auto Restore = ScopeFinally([&] { SetProp(prConnectionTimeout, Timeout); });
          Disconnect();
        } catch (...) {
          // The session is gone either way; the reconnect below decides.
        }
      }
      try {
        Connect(String());
        if (FOnReconnectSuccess)
          FOnReconnectSuccess();
        FReconnected = true;
      } catch (...) {
        // A failed attempt: the hook is asked again.
      }
      FInProcessError = false;
      if (FReconnected && Reexecute)
        throw EFailOver(Cause, E);
      ++Attempt;
    }
    if (!Reconnect && Attempt > 0 && !FReconnected && FOnReconnectError) {
      FInProcessError = true;
      FConnected = true;
      auto Done = ScopeExit([&] {
        FConnected = false;
        FInProcessError = false;
      });
      try {
        FOnReconnectError();
      } catch (...) {
        // The handler closes the component; its errors change nothing here.
      }
    }
  } while (Reconnect && !FReconnected);
}

void TCRConnection::Connect(const String& /*ConnectString*/) {
  FConnectionTime = GetTickCount32();
  FIsValid = true;
}

void TCRConnection::Disconnect() {
  RaiseAbstract();
}

void TCRConnection::Ping() {
  RaiseAbstract();
}

void TCRConnection::Assign(TCRConnection* Source) {
  FServer = Source->FServer;
  FUsername = Source->FUsername;
  FPassword = Source->FPassword;
  FEnableBCD = Source->FEnableBCD;
  FEnableFMTBCD = Source->FEnableFMTBCD;
  FOnError = Source->FOnError;
  FIOHandler = Source->FIOHandler;
  FHttpOptions->Assign(Source->FHttpOptions.get());
  FSSLOptions->Assign(Source->FSSLOptions.get());
}

void TCRConnection::AssignConnect(TCRConnection* /*Source*/) {
  RaiseAbstract();
}

TCRTransaction* TCRConnection::GetInternalTransaction() {
  if (!FInternalTransaction) {
    TObjectPtr<TCRTransaction> Transaction(
        static_cast<TCRTransaction*>(GetTransactionClass()->Create()));
    Transaction->AddConnection(this);
    FInternalTransaction = std::move(Transaction);
  }
  return FInternalTransaction.get();
}

bool TCRConnection::CheckIsValid() {
  RaiseAbstract();
}

void TCRConnection::ReturnToPool() {
  RENOVO_ASSERT(FPool);
  RENOVO_ASSERT(PutConnectionToPool);
  FOnError = nullptr;
  FComponent = nullptr;
  // Once back in the pool another thread may take or free this object, so
  // nothing of it is read after the put.
  TCRIOHandler* Handler = FIOHandler;
  if (PutConnectionToPool(FPool, this) && Handler)
    TCRIOHandlerUtils::RegisterClient(Handler, this);
}

String TCRConnection::GetServerVersion() {
  RaiseAbstract();
}

String TCRConnection::GetServerVersionFull() {
  RaiseAbstract();
}

String TCRConnection::GetClientVersion() {
  RaiseAbstract();
}

TCRConnector* TCRConnection::GetConnector() {
  return nullptr;
}

bool TCRConnection::CanChangeDatabase() {
  return true;
}

TCRCommand* TCRConnection::GetCommand() {
  std::lock_guard<TCriticalSection> Guard(*FCommandLock);
  if (FCommand) {
    if (CanReuseCommand(FCommand.get()))
      return FCommand.release();
    FCommand.reset();
  }
  TObjectPtr<TCRCommand> Command(static_cast<TCRCommand*>(GetInternalCommandClass()->Create()));
  Command->SetConnection(this);
  Command->SetComponent(FComponent);
  InitInternalCommand(Command.get());
  return Command.release();
}

void TCRConnection::ReleaseCommand(TCRCommand*& Command) {
  if (!Command)
    return;
  std::lock_guard<TCriticalSection> Guard(*FCommandLock);
  if (FCommand)
    FreeAndNil(Command);
  else
    FCommand.reset(std::exchange(Command, nullptr));
}

void TCRConnection::ExecuteSQL(const String& SQL) {
  TCRCommand* Command = GetCommand();
  auto Release = ScopeFinally([&] { ReleaseCommand(Command); });
  Command->SetSQL(SQL);
  Command->Execute();
}

TCRRecordSet* TCRConnection::GetRecordSet() {
  std::lock_guard<TCriticalSection> Guard(*FCommandLock);
  if (FRecordSet) {
    if (CanReuseRecordSet(FRecordSet.get()))
      return FRecordSet.release();
    FRecordSet.reset();
  }
  TObjectPtr<TCRRecordSet> RecordSet(static_cast<TCRRecordSet*>(GetRecordSetClass()->Create()));
  RecordSet->SetConnection(this);
  InitInternalRecordSet(RecordSet.get());
  return RecordSet.release();
}

void TCRConnection::ReleaseRecordSet(TCRRecordSet*& RecordSet) {
  if (!RecordSet)
    return;
  {
    auto FreeOnError = ScopeExit([&] { TObjectDeleter()(std::exchange(RecordSet, nullptr)); });
    RecordSet->Close();
    // A record set that stays prepared after its open would run this
    // statement again for the next user's text.
    RecordSet->UnPrepare();
    FreeOnError.Release();
  }
  std::lock_guard<TCriticalSection> Guard(*FCommandLock);
  if (FRecordSet)
    FreeAndNil(RecordSet);
  else
    FRecordSet.reset(std::exchange(RecordSet, nullptr));
}

TCRRecordSet* TCRConnection::OpenRecordSet(const String& SQL) {
  TCRRecordSet* RecordSet = GetRecordSet();
  {
    auto FreeOnError = ScopeExit([&] { TObjectDeleter()(RecordSet); });
    RecordSet->SetSQL(SQL);
    RecordSet->Open();
    FreeOnError.Release();
  }
  if (RecordSet->RecordCount() == 0)
    ReleaseRecordSet(RecordSet);
  return RecordSet;
}

void TCRConnection::SetConnected(bool Value) {
  if (Value)
    Connect(String());
  else
    Disconnect();
}

TSQLInfo* TCRConnection::SQLInfo() {
  if (!FSQLInfo)
    FSQLInfo = CreateSQLInfo();
  return FSQLInfo.get();
}

TCRMapRules* TCRConnection::DataTypeMap() {
  if (!FDataTypeMap)
    FDataTypeMap = CreateDataTypeMap();
  return FDataTypeMap.get();
}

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
// TCRTransaction

TCRConnections::~TCRConnections() = default;

TCRTransaction::TCRTransaction()
    : FLock(std::make_unique<TCriticalSection>()),
      FConnections(std::make_unique<TCRConnections>()) {}

TCRTransaction::~TCRTransaction() = default;

bool TCRTransaction::AddConnection(TCRConnection* Connection) {
  if (FConnections->IndexOf(Connection) >= 0)
    return false;
  FConnections->Add(Connection);
  return true;
}

bool TCRTransaction::RemoveConnection(TCRConnection* Connection) {
  return FConnections->Remove(Connection) >= 0;
}

bool TCRTransaction::GetInTransaction() {
  return FActive;
}

bool TCRTransaction::DetectInTransaction(bool /*CanActivate*/) {
  return GetInTransaction();
}

void TCRTransaction::AssignConnect(TCRTransaction* Source) {
  FActive = Source->FActive;
  if (FActive)
    FNativeTransaction = false;
}

void TCRTransaction::StartTransaction() {
  MustBeOverrided(__LINE__);
}

void TCRTransaction::Commit() {
  MustBeOverrided(__LINE__);
}

void TCRTransaction::Rollback() {
  MustBeOverrided(__LINE__);
}

int64_t TCRTransaction::GetMultiTransactionID() {
  return 0;
}

void TCRTransaction::CommitRetaining() {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRTransaction::RollbackRetaining() {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRTransaction::Savepoint(const String& /*Name*/) {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRTransaction::ReleaseSavepoint(const String& /*Name*/) {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRTransaction::RollbackToSavepoint(const String& /*Name*/) {
  throw EDatabaseError(LoadResString(SOperationNotSupported));
}

void TCRTransaction::Reset() {
  FActive = false;
}

bool TCRTransaction::CanRestoreAfterFailover() {
  return false;
}

void* TCRTransaction::GetMTSTransaction() {
  return nullptr;
}

void TCRTransaction::CheckActive() {
  if (!FActive)
    throw EDatabaseError(LoadResString(SNotInTransaction));
}

void TCRTransaction::CheckInactive() {
  if (FActive)
    throw EDatabaseError(LoadResString(SInTransaction));
}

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

// ---------------------------------------------------------------------------
// TCRConnector

TCRConnector::TCRConnector(TCRConnection* Owner) : FOwner(Owner) {}

TCRConnector::~TCRConnector() = default;

std::unique_ptr<Exception> TCRConnector::CloneException(const Exception& E) {
  return std::make_unique<Exception>(E.Message());
}

void TCRConnector::Connect() {
  RaiseAbstract();
}

void TCRConnector::Disconnect() {
  RaiseAbstract();
}

void TCRConnector::SetDatabase(const String& /*Value*/) {
  RaiseAbstract();
}

void TCRConnector::Enlist(TCRTransaction* /*Transaction*/) {
  throw EDatabaseError(LoadResString(SMTSNotSupported));
}

void TCRConnector::UnEnlist(TCRTransaction* /*Transaction*/) {
  throw EDatabaseError(LoadResString(SMTSNotSupported));
}

String TCRConnector::GetClientVersionFull() {
  return String();
}

String TCRConnector::GetClientVersion() {
  RaiseAbstract();
}

int TCRConnector::GetClientMajorVersion() {
  RaiseAbstract();
}

// ---------------------------------------------------------------------------
// TCRLoader, TCRAlerter

TCRLoader::TCRLoader() : FColumns(std::make_unique<TCRLoaderColumns>()) {}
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

TCRAlerter::TCRAlerter() : FEventNames(std::make_unique<TStringList>()) {}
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

void InitializeCRAccess() {
  DefaultSQLInfo = new TSQLInfo(nullptr);
  InitializeBatchIds();
}

void FinalizeCRAccess() {
  FinalizeBatchIds();
  delete DefaultSQLInfo;
  DefaultSQLInfo = nullptr;
}

} // namespace renovo
