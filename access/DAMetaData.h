// access/DAMetaData.h - the metadata component: a read-only memory data set
// whose rows are the answer of the provider's lower metadata object to one
// request (a kind and name=value restrictions).
#pragma once

#include "access/CRMetaData.h"
#include "access/DAConnection.h"
#include "core/MemDS.h"
#include "rtl/StringLists.h"

#include <memory>

namespace renovo {

// Opening asks the connection's provider for its metadata class (a new
// object when the connection's provider changed), runs the request and
// shows the store the lower object returns; closing lets go of it. The
// data set has no record store of its own: the store belongs to the lower
// metadata object, which this component owns. A change of the kind or of
// a restriction line closes it. The connection is held (counted connects)
// only while the request runs. Freed with Free; one thread.
class TDAMetaData : public TMemDataSet, public TDAConnectionClient {
  RENOVO_CLASS(TDAMetaData)
public:
  explicit TDAMetaData(TComponent* AOwner);
  ~TDAMetaData() override;

  // The kinds the provider answers, and the restriction names of a kind.
  // Without a connection: an assertion.
  void GetMetaDataKinds(TStrings* List);
  void GetRestrictions(TStrings* List, const String& MetaDataKind);

  TCustomDAConnection* Connection() const { return FConnection; }
  const String& MetaDataKind() const { return FMetaDataKind; }
  // A different kind closes the data set (unless loading).
  void SetMetaDataKind(const String& Value);
  // Lines name=value with the restriction names of the kind; any change of
  // the lines closes the data set (unless loading).
  TStrings* Restrictions() const { return FRestrictions.get(); }
  void SetRestrictions(const TStrings* Value) { FRestrictions->Assign(Value); }
  // The lower metadata object of the last open; nullptr before.
  TCRMetaData* IMetaData() const { return FIMetaData.get(); }

  // The transaction the request runs in: Transaction when the connection
  // supports several transactions and it is set, else the connection's.
  TDATransaction* UsedTransaction() override;

  // TDAConnectionClient.
  TClientKind ClientKind() const override { return ckMetaData; }
  TComponent* ClientComponent() override { return this; }
  TDATransaction* Transaction() override { return GetTransaction(); }
  void SetTransaction(TDATransaction* Value) override;
  // The same connection again does nothing; otherwise the data set closes
  // (unless loading), leaves the old connection and registers with the new.
  void SetConnection(TCustomDAConnection* Value) override;
  void SetIConnection(TCRConnection* Value) override { (void)Value; }
  // A disconnect closes the data set, except that in the connection's
  // DisconnectedMode a store that is a lower record set only lets go of
  // the server and keeps its rows.
  void ConnectChange(bool Connecting) override;
  void DisconnectForFailOver() override {}
  bool IsPrepared() override { return Prepared(); }
  bool IsActive() override { return Active(); }
  bool IsFetchAll() override { return true; }
  bool IsFetched() override { return true; }
  bool IsExecuting() override { return false; }
  bool IsQuery() override { return true; }

protected:
  friend class TDBAccessUtils;
  void BeforeDestruction() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  // Read-only: False.
  bool GetCanModify() override { return false; }

  // Pushes the open on the connection's failover stack, holds the
  // connection and runs the memory data set's open (again after a
  // restored connection for every EFailOver).
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  // The request: the lower object's store attached and opened.
  void OpenData() override;
  // The store closed, its filter text cleared and detached; the field
  // definitions stale.
  void CloseData() override;

  virtual TDATransaction* GetTransaction() { return FTransaction; }
  // SConnectionNotDefined without a connection; a counted connect;
  // with several transactions the used transaction gained.
  virtual void BeginConnection();
  virtual void EndConnection();
  // Makes the lower object of the connection's metadata class (freeing
  // one of another class). Asserts a connection.
  void CheckIMetaData();

private:
  void RestrictionsChanged();
  void Unregister();

  TCustomDAConnection* FConnection = nullptr;     // not owned; it detaches this client
  TCustomDAConnection* FRegisteredWith = nullptr; // the connection holding this client
  TDATransaction* FTransaction = nullptr;         // not owned; free notification
  String FMetaDataKind;
  std::unique_ptr<TStringList> FRestrictions;
  TObjectPtr<TCRMetaData> FIMetaData;
  bool FDesignCreate = false;
};

} // namespace renovo
