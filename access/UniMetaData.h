// access/UniMetaData.h - the metadata component of a universal connection,
// which keeps the transaction it started with while it is in use.
#pragma once

#include "access/DAMetaData.h"
#include "access/Uni.h"

namespace renovo {

// TDAMetaData bound to TUniConnection and TUniTransaction. From its first
// connection hold until it is neither prepared nor active it keeps the
// transaction it started with (the fixed transaction), like the universal
// data set.
class TUniMetaData : public TDAMetaData {
  RENOVO_CLASS(TUniMetaData)
public:
  explicit TUniMetaData(TComponent* AOwner);
  ~TUniMetaData() override;

  TUniConnection* Connection() const {
    return static_cast<TUniConnection*>(TDAMetaData::Connection());
  }
  TUniTransaction* Transaction() override {
    return dynamic_cast<TUniTransaction*>(GetTransaction());
  }

  // The fixed transaction when there is one, else the base rule.
  TDATransaction* UsedTransaction() override;
  // A transaction other than the fixed one, on a connection that supports
  // several transactions, closes the data set first and drops the fixed
  // transaction when it is then neither prepared nor active.
  void SetTransaction(TDATransaction* Value) override;

  TDATransaction* FixedUsedTransaction() const { return FFixedUsedTransaction; }

protected:
  void CloseCursor() override;
  void BeginConnection() override;
  void EndConnection() override;

private:
  void DropFixedTransaction();

  TDATransaction* FFixedUsedTransaction = nullptr; // not owned; held while in use
};

} // namespace renovo
