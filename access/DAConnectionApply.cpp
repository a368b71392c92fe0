// access/DAConnectionApply.cpp - the connection's operations over data sets:
// applying the cached updates of several data sets together in their
// transactions, and encrypting the columns of a table.
//
// The apply runs as one failover operation (clConnectionApply): a lost
// connection that the application lets repeat restores the connection and
// runs the whole pass again, every update of it pending again, since the
// server kept none of the lost session's work. Once the pass has asked for
// a commit that is no longer certain: the request may have reached the
// server and only its answer been lost, so the apply ends with the lost
// connection's error saying the outcome is unknown, the updates pending
// for the caller to decide on. Any other error undoes only what the call
// did: a transaction it started is rolled back; a transaction the caller
// had active is rolled back to a savepoint the pass took first, so the
// caller's earlier uncommitted work stays; the data sets' applied updates
// become pending again.
#include "access/CRAccess.h"
#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace renovo {

// The savepoint of a pass in a transaction that was already active.
static const Char ApplySavepoint[] = u"RENOVO_APPLY";

namespace {

// One transaction of the apply: whether this call started it (on the first
// pass) and whether the current pass took a savepoint in it.
struct TApplyTransaction {
  TDATransaction* Transaction;
  bool Started = false;
  bool Savepoint = false;
};

} // namespace

void TCustomDAConnection::ApplyUpdates() {
  std::vector<TCustomDADataSet*> Own;
  for (int I = 0; I < DataSetCount(); ++I)
    if (auto* DataSet = dynamic_cast<TCustomDADataSet*>(DataSets(I)))
      Own.push_back(DataSet);
  ApplyUpdates(Own);
}

void TCustomDAConnection::ApplyUpdates(const std::vector<TCustomDADataSet*>& DataSets) {
  std::vector<TApplyTransaction> Transactions;
  std::vector<TCustomDADataSet*> Kept;
  for (TCustomDADataSet* DataSet : DataSets) {
    if (DataSet->UsedConnection() != this)
      DatabaseErrorFmt(LoadResString(SDataSetNotOwned), {DataSet->Name(), Name()});
    if (!DataSet->Active() || !DataSet->CachedUpdates())
      continue;
    TDATransaction* Transaction = DataSet->UsedUpdateTransaction();
    if (!Transaction)
      DatabaseError(LoadResString(STransactionNotAssigned));
    if (std::none_of(Transactions.begin(), Transactions.end(),
                     [&](const TApplyTransaction& T) { return T.Transaction == Transaction; }))
      Transactions.push_back({Transaction});
    Kept.push_back(DataSet);
  }

  const int Pushed = PushOperation(clConnectionApply, IsFailOverAllowed());
  auto Pop = ScopeFinally([&] { PopOperation(Pushed); });
  for (bool FirstPass = true;; FirstPass = false) {
    bool Committing = false; // a commit of the pass was asked for
    try {
      auto Undo = ScopeFinally([&] {
        // Every transaction is undone even when one of them fails to; the
        // error of the apply is the one that goes on.
        for (TApplyTransaction& T : Transactions) {
          try {
            if (!T.Transaction->Active())
              continue;
            if (T.Started)
              T.Transaction->Rollback();
            else if (T.Savepoint)
              T.Transaction->RollbackToSavepoint(ApplySavepoint);
          } catch (const Exception&) {
          }
        }
        // What the server no longer holds is pending again, so that nothing
        // the data sets applied is lost with the rollback or the session.
        for (TCustomDADataSet* DataSet : Kept)
          if (DataSet->Active())
            DataSet->RestoreUpdates();
      });
      for (TApplyTransaction& T : Transactions) {
        T.Savepoint = false;
        if (!T.Transaction->Active()) {
          T.Transaction->StartTransaction();
          if (FirstPass)
            T.Started = true;
        }
        if (!T.Started) {
          T.Transaction->Savepoint(ApplySavepoint);
          T.Savepoint = true;
        }
      }
      for (TCustomDADataSet* DataSet : Kept) {
        const bool OldAutoCommit = DataSet->AutoCommit();
        DataSet->SetAutoCommit(false);
        auto RestoreAutoCommit = ScopeExit([&] { DataSet->SetAutoCommit(OldAutoCommit); });
        // The record engine's apply: the transactions are handled here.
        DataSet->TMemDataSet::ApplyUpdates();
      }
      if (AutoCommit())
        for (TApplyTransaction& T : Transactions) {
          if (!NeedTransactionForApply() || T.Started) {
            Committing = true;
            T.Transaction->Commit();
          } else if (IsMultipleTransactionsSupported()) {
            Committing = true;
            T.Transaction->CommitRetaining();
          }
        }
      Undo.Release();
      break;
    } catch (const EFailOver& E) {
      // The pass's updates are pending again.
      if (Committing)
        RaiseApplyOutcomeUnknown(E);
      RestoreAfterFailOver();
    }
  }
  for (TCustomDADataSet* DataSet : Kept)
    DataSet->CommitUpdates();
}

void RaiseApplyOutcomeUnknown(const EFailOver& E) {
  const std::unique_ptr<Exception> Error = E.LostError().Clone();
  Error->SetMessage(FormatRes(SApplyOutcomeUnknown, {E.LostError().Message()}));
  Error->Raise();
  // Raise never returns; the compiler cannot see that through the virtual.
  std::terminate();
}

void TCustomDAConnection::EncryptTable(const String& TableName, TCREncryptor* Encryptor,
                                       const String& Fields) {
  TObjectPtr<TCustomDADataSet> DataSet(CreateDataSet(nullptr));
  TDBAccessUtils::CheckIRecordSet(DataSet.get());
  DataSet->SetSQLText(u"SELECT * FROM " + DataSet->GetSQLInfo()->NormalizeName(TableName));
  DataSet->Encryption()->SetEncryptor(Encryptor);
  DataSet->Encryption()->SetFields(Fields);
  DataSet->Open();
  DataSet->Encryption()->EncryptDataSet(/*AutoCommitExplicitTransaction=*/false);
}

} // namespace renovo
