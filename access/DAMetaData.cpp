// access/DAMetaData.cpp - TDAMetaData: the lower metadata object of the
// connection's provider, the request on open and the connection holds.
#include "access/DAMetaData.h"

#include "access/DAConsts.h"
#include "access/DASQL.h"
#include "access/DBAccessUtils.h"
#include "rtl/FieldDefs.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_COMPONENT_IMPL(TDAMetaData, TMemDataSet)

TDAMetaData::TDAMetaData(TComponent* AOwner)
    : TMemDataSet(AOwner), FRestrictions(std::make_unique<TStringList>()) {
  FRestrictions->SetOnChange([this](TObject*) { RestrictionsChanged(); });
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TDAMetaData::~TDAMetaData() = default;

void TDAMetaData::BeforeDestruction() {
  TFirstError Errors;
  Errors.Run([this] { Close(); });
  Errors.Run([this] { Unregister(); });
  FConnection = nullptr;
  Errors.Run([this] { SetTransaction(nullptr); });
  // The store is the lower object's: detached before either goes.
  Errors.Run([this] { SetBorrowedData(nullptr); });
  Errors.Run([this] { TMemDataSet::BeforeDestruction(); });
  FIMetaData.reset();
  Errors.Raise();
}

void TDAMetaData::Notification(TComponent* AComponent, TOperation Operation) {
  TMemDataSet::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FTransaction)
    FTransaction = nullptr;
}

void TDAMetaData::Loaded() {
  TMemDataSet::Loaded();
  FDesignCreate = false;
}

// ---------------------------------------------------------------------------
// Request settings

void TDAMetaData::SetMetaDataKind(const String& Value) {
  if (Value == FMetaDataKind)
    return;
  if (!ComponentState().Contains(csLoading))
    Close();
  FMetaDataKind = Value;
}

void TDAMetaData::RestrictionsChanged() {
  if (!ComponentState().Contains(csLoading))
    Close();
}

void TDAMetaData::CheckIMetaData() {
  RENOVO_ASSERT(FConnection != nullptr);
  if (!FConnection)
    return;
  TClass Class = TDBAccessUtils::GetIMetaDataClass(FConnection);
  if (FIMetaData && FIMetaData->ClassType() == Class)
    return;
  // A store of the old object may still be shown: it goes first.
  SetBorrowedData(nullptr);
  FIMetaData.reset();
  FIMetaData.reset(static_cast<TCRMetaData*>(Class->Create()));
}

void TDAMetaData::GetMetaDataKinds(TStrings* List) {
  CheckIMetaData();
  if (FIMetaData)
    FIMetaData->GetMetaDataKindsList(List);
}

void TDAMetaData::GetRestrictions(TStrings* List, const String& MetaDataKind) {
  CheckIMetaData();
  if (FIMetaData)
    FIMetaData->GetRestrictionsList(List, MetaDataKind);
}

// ---------------------------------------------------------------------------
// Connection and transaction

TDATransaction* TDAMetaData::UsedTransaction() {
  return ComponentUsedTransaction(FConnection, GetTransaction());
}

void TDAMetaData::SetTransaction(TDATransaction* Value) {
  if (Value == FTransaction)
    return;
  if (FTransaction)
    FTransaction->RemoveFreeNotification(this);
  FTransaction = Value;
  if (Value)
    Value->FreeNotification(this);
}

void TDAMetaData::Unregister() {
  if (TCustomDAConnection* Old = std::exchange(FRegisteredWith, nullptr))
    TDBAccessUtils::UnRegisterClient(Old, this);
}

void TDAMetaData::SetConnection(TCustomDAConnection* Value) {
  if (Value == FConnection)
    return;
  if (FConnection) {
    if (!ComponentState().Contains(csLoading))
      Close();
    Unregister();
  }
  FConnection = Value;
  if (Value) {
    TDBAccessUtils::RegisterClient(
        Value, this, [this](TObject*, bool Connecting) { ConnectChange(Connecting); });
    FRegisteredWith = Value;
  }
  DataEvent(dePropertyChange, 0);
}

void TDAMetaData::ConnectChange(bool Connecting) {
  if (Connecting)
    return;
  auto* RecordSet = dynamic_cast<TCRRecordSet*>(Data());
  if (RecordSet && FConnection && FConnection->Options()->DisconnectedMode())
    RecordSet->Disconnect();
  else
    Close();
}

void TDAMetaData::BeginConnection() {
  if (!FConnection)
    DatabaseError(LoadResString(SConnectionNotDefined), this);
  TDBAccessUtils::InternalConnect(FConnection);
  // Without a transaction to gain the hold goes back before the error.
  auto Release = ScopeExit([this] { TDBAccessUtils::InternalDisconnect(FConnection); });
  if (TDBAccessUtils::IsMultipleTransactionsSupported(FConnection)) {
    TDATransaction* Used = UsedTransaction();
    RENOVO_ASSERT(Used != nullptr);
    if (Used)
      TDBAccessUtils::GainTransaction(Used);
  }
  Release.Release();
}

void TDAMetaData::EndConnection() {
  TCustomDAConnection* Conn = FConnection;
  ReleaseComponentConnection(Conn, Conn ? UsedTransaction() : nullptr);
}

// ---------------------------------------------------------------------------
// Opening and closing

void TDAMetaData::OpenCursor(bool InfoQuery) {
  TCustomDAConnection* Conn = FConnection;
  const int Pushed =
      Conn ? TDBAccessUtils::PushOperation(Conn, clOpen, TDBAccessUtils::IsFailOverAllowed(Conn))
           : -1;
  auto Pop = ScopeExit([&] {
    if (Conn)
      TDBAccessUtils::PopOperation(Conn, Pushed);
  });
  BeginConnection();
  auto End = ScopeFinally([this] { EndConnection(); });
  for (;;) {
    try {
      TMemDataSet::OpenCursor(InfoQuery);
      break;
    } catch (const EFailOver& E) {
      // A loss that an enclosing operation (an apply) repeats is its own.
      if (E.ConnLostCause() != clOpen || !Conn)
        throw;
      TDBAccessUtils::RestoreAfterFailOver(Conn);
    }
  }
}

void TDAMetaData::CloseCursor() {
  TMemDataSet::CloseCursor();
}

void TDAMetaData::OpenData() {
  CheckIMetaData();
  TDATransaction* Used = UsedTransaction();
  TData* Store = FIMetaData->GetMetaData(TDBAccessUtils::GetIConnection(FConnection),
                                         Used ? TDBAccessUtils::GetITransaction(Used) : nullptr,
                                         FRestrictions.get(), FMetaDataKind);
  SetBorrowedData(Store);
  TMemDataSet::OpenData();
}

void TDAMetaData::CloseData() {
  auto Detach = ScopeExit([this] {
    FieldDefs()->SetUpdated(false);
    if (TData* Store = Data())
      Store->SetFilterText(u"");
    SetBorrowedData(nullptr);
  });
  TMemDataSet::CloseData();
}

} // namespace renovo
