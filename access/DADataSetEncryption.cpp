// access/DADataSetEncryption.cpp - the data set's encryption settings: the
// encrypted fields and the value encryptor handed to the lower record set,
// and the pass that rewrites every record so that its listed fields are
// stored encrypted.
#include "access/CRAccess.h"
#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "access/DBAccessUtils.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL(TDAEncryption, TPersistent)

TDAEncryption::TDAEncryption(TCustomDADataSet* Owner) : FOwner(Owner) {}

TDAEncryption::~TDAEncryption() = default;

void TDAEncryption::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDAEncryption*>(Dest);
  if (!D) {
    TPersistent::AssignTo(Dest);
    return;
  }
  D->SetEncryptor(FEncryptor);
  D->SetFields(FFields);
}

TClass TDAEncryption::EncryptorClass() const {
  return TCREncryptor::StaticClass();
}

void TDAEncryption::SetEncryptor(TCREncryptor* Value) {
  if (Value == FEncryptor)
    return;
  if (Value && !Value->InheritsFrom(EncryptorClass()))
    throw EDatabaseError(FormatRes(SEncryptorWrongType, {EncryptorClass()->Name}));
  // Closed first: a failing close leaves the settings as they were.
  FOwner->Disconnect(/*NeedClose=*/true);
  if (FEncryptor)
    FEncryptor->RemoveFreeNotification(FOwner);
  if (Value)
    Value->FreeNotification(FOwner);
  FEncryptor = Value;
  ApplyToLower();
}

void TDAEncryption::SetFields(const String& Value) {
  if (Value == FFields)
    return;
  FOwner->CheckInactive();
  FFields = Value;
  ApplyToLower();
}

void TDAEncryption::ApplyToLower() {
  TCRRecordSet* RS = FOwner->GetIRecordSet();
  if (!RS)
    return;
  RS->SetEncryptor(FEncryptor);
  RS->SetProp(prEncryptedFields, Variant(FFields));
}

// The record set's encryption bit of Desc in the active record.
static bool ActiveRecordEncrypted(TCustomDADataSet* DataSet, TFieldDesc* Desc) {
  TRecordBuffer Buffer = nullptr;
  if (!Desc || !DataSet->GetActiveRecBuf(Buffer))
    return false;
  return DataSet->GetIRecordSet()->GetEncrypted(Desc, Buffer);
}

bool TDAEncryption::IsFieldEncrypted(StringView FieldName) {
  TCRRecordSet* RS = FOwner->GetIRecordSet();
  return RS && ActiveRecordEncrypted(FOwner, RS->FindField(FieldName));
}

bool TDAEncryption::IsFieldEncrypted(int FieldNo) {
  TCRRecordSet* RS = FOwner->GetIRecordSet();
  return RS && ActiveRecordEncrypted(FOwner, FOwner->GetFieldDesc(FieldNo));
}

// Every record written again, each modifiable field with its own value.
static void RewriteRecords(TCustomDADataSet* DataSet) {
  DataSet->First();
  while (!DataSet->Eof()) {
    DataSet->Edit();
    for (int I = 0; I < DataSet->Fields()->Count(); ++I) {
      TField* Field = DataSet->Fields()->Fields(I);
      if (Field->CanModify())
        Field->SetValue(Field->Value());
    }
    DataSet->Post();
    DataSet->Next();
  }
}

// The savepoint that keeps a caller's earlier work when the pass fails in a
// transaction that was already active.
static const Char EncryptSavepoint[] = u"RENOVO_ENCRYPT";

void TDAEncryption::EncryptDataSet(bool AutoCommitExplicitTransaction) {
  FOwner->CheckActive();
  if (FOwner->State() != dsBrowse)
    DatabaseErrorFmt(LoadResString(SDataSetNotInState), {String(u"dsBrowse")}, FOwner);
  if (FOwner->UpdatesPending())
    DatabaseError(LoadResString(SDataSetPendingUpdates));
  if (!FEncryptor)
    DatabaseError(LoadResString(SEncryptorNotDefined));
  if (FFields.empty())
    DatabaseError(LoadResString(SEncryptedFieldsNotDefined));

  TBookmark Bookmark = FOwner->GetBookmark();
  FOwner->DisableControls();
  TDADataSetOptions* Options = FOwner->Options();
  const bool OldUpdateAllFields = Options->UpdateAllFields();
  auto Restore = ScopeFinally([&] {
    Options->SetUpdateAllFields(OldUpdateAllFields);
    auto Enable = ScopeFinally([&] { FOwner->EnableControls(); });
    if (!Bookmark.empty() && FOwner->BookmarkValid(Bookmark))
      FOwner->GotoBookmark(Bookmark);
    FOwner->FreeBookmark(Bookmark);
  });
  Options->SetUpdateAllFields(true);

  TDATransaction* Transaction = FOwner->UsedUpdateTransaction();
  if (!Transaction)
    DatabaseError(LoadResString(STransactionNotAssigned));
  const bool Started = !Transaction->Active();
  if (Started)
    Transaction->StartTransaction();
  else
    Transaction->Savepoint(EncryptSavepoint);
  TCustomDAConnection* Conn = FOwner->UsedConnection();
  const bool Multiple = Conn && TDBAccessUtils::IsMultipleTransactionsSupported(Conn);
  const bool Cached = FOwner->CachedUpdates();

  // Only what this call did is undone: its own transaction, or the work
  // since its savepoint in the caller's.
  auto Undo = ScopeFinally([&] {
    auto Back = ScopeFinally([&] {
      if (!Transaction->Active())
        return;
      if (Started)
        Transaction->Rollback();
      else
        Transaction->RollbackToSavepoint(EncryptSavepoint);
    });
    if (FOwner->State() != dsBrowse)
      FOwner->Cancel();
    if (Cached)
      FOwner->CancelUpdates();
  });
  RewriteRecords(FOwner);
  if (Cached)
    FOwner->ApplyUpdates();
  if (Started || AutoCommitExplicitTransaction) {
    if (Multiple)
      Transaction->CommitRetaining();
    else
      Transaction->Commit();
    if (Cached)
      FOwner->CommitUpdates();
  }
  Undo.Release();
}

} // namespace renovo
