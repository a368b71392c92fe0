// rtl/CustomConnection.h - TCustomConnection, the base of connection
// components: the connected state with its four events, the clients that
// are told when it connects or disconnects, and the data sets among them.
#pragma once

#include "rtl/DB.h"
#include "rtl/Persistent.h"

#include <functional>
#include <vector>

namespace renovo {

using TConnectChangeEvent = std::function<void(TObject* Sender, bool Connecting)>;

// Connecting runs BeforeConnect, DoConnect, the connect notification of the
// clients (SendConnectEvent(true)) and AfterConnect; disconnecting runs
// BeforeDisconnect, the disconnect notification, DoDisconnect and
// AfterDisconnect, the two events only while the component is not being
// destroyed. Setting Connected to the state it has does nothing; while the
// component is loading, Connected true is kept until Loaded.
// Freeing disconnects (through the descendant's DoDisconnect) before the
// component teardown; a descendant needs no destructor code for it.
// Not thread-safe: a descendant that registers clients from several threads
// guards RegisterClient, UnRegisterClient and SendConnectEvent itself.
class TCustomConnection : public TComponent {
  RENOVO_CLASS(TCustomConnection)
public:
  explicit TCustomConnection(TComponent* AOwner);
  ~TCustomConnection() override;

  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  bool Connected() { return GetConnected(); }
  virtual void SetConnected(bool Value);
  bool LoginPrompt() const { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }

  // The data sets among the registered clients, in order of registration.
  int DataSetCount() { return GetDataSetCount(); }
  TDataSet* DataSets(int Index) { return GetDataSet(Index); }

  // Adds Client (a data set is also listed in DataSets); Event, when given,
  // is called with each connect and disconnect. A client registered twice is
  // listed once, with its latest event.
  virtual void RegisterClient(TObject* Client, TConnectChangeEvent Event = nullptr);
  // Nothing when Client is not registered.
  virtual void UnRegisterClient(TObject* Client);

  const TNotifyEvent& BeforeConnect() const { return FBeforeConnect; }
  void SetBeforeConnect(TNotifyEvent E) { FBeforeConnect = std::move(E); }
  const TNotifyEvent& AfterConnect() const { return FAfterConnect; }
  void SetAfterConnect(TNotifyEvent E) { FAfterConnect = std::move(E); }
  const TNotifyEvent& BeforeDisconnect() const { return FBeforeDisconnect; }
  void SetBeforeDisconnect(TNotifyEvent E) { FBeforeDisconnect = std::move(E); }
  const TNotifyEvent& AfterDisconnect() const { return FAfterDisconnect; }
  void SetAfterDisconnect(TNotifyEvent E) { FAfterDisconnect = std::move(E); }

protected:
  void BeforeDestruction() override;
  // Connects and disconnects; the base does nothing.
  virtual void DoConnect();
  virtual void DoDisconnect();
  // The base answers false.
  virtual bool GetConnected();
  virtual int GetDataSetCount();
  // Raises EListError for an index out of range.
  virtual TDataSet* GetDataSet(int Index);
  // Tells every client, in order of registration: its event, then, for a
  // data set, DataEvent(deConnectChange, Connecting).
  void SendConnectEvent(bool Connecting);
  bool StreamedConnected() const { return FStreamedConnected; }
  void Loaded() override;

private:
  struct TClientEntry {
    TObject* Client; // not owned; each client unregisters itself
    TConnectChangeEvent Event;
  };
  std::vector<TClientEntry> FClients;
  std::vector<TDataSet*> FDataSets; // not owned; the data sets among the clients
  bool FLoginPrompt = false;
  bool FStreamedConnected = false;
  TNotifyEvent FBeforeConnect;
  TNotifyEvent FAfterConnect;
  TNotifyEvent FBeforeDisconnect;
  TNotifyEvent FAfterDisconnect;
};

} // namespace renovo
