// access/UniMetaData.cpp - TUniMetaData: the fixed transaction.
#include "access/UniMetaData.h"

#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_COMPONENT_IMPL(TUniMetaData, TDAMetaData)

TUniMetaData::TUniMetaData(TComponent* AOwner) : TDAMetaData(AOwner) {}

TUniMetaData::~TUniMetaData() = default;

TDATransaction* TUniMetaData::UsedTransaction() {
  return FFixedUsedTransaction ? FFixedUsedTransaction : TDAMetaData::UsedTransaction();
}

void TUniMetaData::DropFixedTransaction() {
  TData* Store = Data();
  if (!Prepared() && !(Store && Store->Active()))
    FFixedUsedTransaction = nullptr;
}

void TUniMetaData::SetTransaction(TDATransaction* Value) {
  TCustomDAConnection* Conn = TDAMetaData::Connection();
  if (FFixedUsedTransaction && FFixedUsedTransaction != Value && Conn &&
      TDBAccessUtils::IsMultipleTransactionsSupported(Conn)) {
    Close();
    DropFixedTransaction();
  }
  TDAMetaData::SetTransaction(Value);
}

void TUniMetaData::CloseCursor() {
  auto Drop = ScopeExit([this] {
    if (!Prepared())
      FFixedUsedTransaction = nullptr;
  });
  TDAMetaData::CloseCursor();
}

void TUniMetaData::BeginConnection() {
  TDAMetaData::BeginConnection();
  if (!FFixedUsedTransaction)
    FFixedUsedTransaction = UsedTransaction();
}

void TUniMetaData::EndConnection() {
  TDAMetaData::EndConnection();
  DropFixedTransaction();
}

} // namespace renovo
