// rtl/CustomConnection.cpp - TCustomConnection.
#include "rtl/CustomConnection.h"

#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(TCustomConnection, TComponent)

TCustomConnection::TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}

TCustomConnection::~TCustomConnection() = default;

void TCustomConnection::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { Close(); });
  Errors.Run([this] { TComponent::BeforeDestruction(); });
  Errors.Raise();
}

void TCustomConnection::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading) && Value) {
    FStreamedConnected = true;
    return;
  }
  if (Value == GetConnected())
    return;
  if (Value) {
    if (FBeforeConnect)
      FBeforeConnect(this);
    DoConnect();
    SendConnectEvent(true);
    if (FAfterConnect)
      FAfterConnect(this);
    return;
  }
  const bool Destroying = ComponentState().Contains(csDestroying);
  if (!Destroying && FBeforeDisconnect)
    FBeforeDisconnect(this);
  SendConnectEvent(false);
  DoDisconnect();
  if (!Destroying && FAfterDisconnect)
    FAfterDisconnect(this);
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  if (FStreamedConnected)
    SetConnected(true);
}

void TCustomConnection::RegisterClient(TObject* Client, TConnectChangeEvent Event) {
  for (TClientEntry& Entry : FClients)
    if (Entry.Client == Client) {
      Entry.Event = std::move(Event);
      return;
    }
  FClients.push_back({Client, std::move(Event)});
  if (auto* DataSet = dynamic_cast<TDataSet*>(Client))
    FDataSets.push_back(DataSet);
}

void TCustomConnection::UnRegisterClient(TObject* Client) {
  FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                [Client](const TClientEntry& E) { return E.Client == Client; }),
                 FClients.end());
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), Client), FDataSets.end());
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // A client's event may unregister others: each is told only while it is
  // still registered.
  const std::vector<TClientEntry> Clients = FClients;
  for (const TClientEntry& Entry : Clients) {
    auto Registered = [&] {
      return std::any_of(FClients.begin(), FClients.end(),
                         [&](const TClientEntry& E) { return E.Client == Entry.Client; });
    };
    if (!Registered())
      continue;
    if (Entry.Event)
      Entry.Event(this, Connecting);
    if (!Registered())
      continue;
    if (auto* DataSet = dynamic_cast<TDataSet*>(Entry.Client))
      DataSet->DataEvent(deConnectChange, Connecting ? 1 : 0);
  }
}

void TCustomConnection::DoConnect() {}
void TCustomConnection::DoDisconnect() {}

bool TCustomConnection::GetConnected() {
  return false;
}

int TCustomConnection::GetDataSetCount() {
  return static_cast<int>(FDataSets.size());
}

TDataSet* TCustomConnection::GetDataSet(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FDataSets.size()))
    throw EListError(FormatRes(SListIndexError, {Index}));
  return FDataSets[static_cast<size_t>(Index)];
}

} // namespace renovo
