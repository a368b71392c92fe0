// oracle/provider/OraTransactionUni.cpp - TOCITransaction's local way.
#include "oracle/provider/OraTransactionUni.h"

#include "access/DAConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/DB.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCITransaction, TCRTransaction)

TClass TOCIConnection::GetTransactionClass() {
  return TOCITransaction::StaticClass();
}

namespace {

TOCIConnection* OraConnection(TCRConnection* Connection) {
  return static_cast<TOCIConnection*>(Connection);
}

} // namespace

TOCITransaction::TOCITransaction() = default;
TOCITransaction::~TOCITransaction() = default;

bool TOCITransaction::SetProp(int Prop, const Variant& Value) {
  switch (Prop) {
  case prInactiveTimeOut:
    FInactiveTimeOut = Value.AsInteger();
    return true;
  case prResumeTimeOut:
    FResumeTimeOut = Value.AsInteger();
    return true;
  case prTransactionName:
    FTransactionName = Value.AsString();
    return true;
  case prTransactionResume:
    FResume = Value.AsBoolean();
    return true;
  case prRollbackSegment:
    FRollbackSegment = Value.AsString();
    return true;
  default:
    return TCRTransaction::SetProp(Prop, Value);
  }
}

void TOCITransaction::AssignConnect(TCRTransaction* Source) {
  TCRTransaction::AssignConnect(Source);
  auto* Own = dynamic_cast<TOCITransaction*>(Source);
  RENOVO_ASSERT(Own);
  if (Own)
    FLocalTransactionId = Own->FLocalTransactionId;
}

bool TOCITransaction::IsLocal() const {
  return FConnections->Count() == 1 && FTransactionId.empty();
}

void TOCITransaction::StartTransaction() {
  const int Count = FConnections->Count();
  if (Count == 0)
    RaiseError(LoadResString(SNoConnectionsInTransaction));
  if (Count > 1 && FTransactionName.empty() && FTransactionId.empty())
    RaiseError(LoadResString(SDistributedNoNameOrXID));
  for (int I = 0; I < Count; ++I)
    if (!FConnections->GetItems(I)->GetConnected())
      RaiseError(LoadResString(SConnectionInTransactionNotActive));
  if (!IsLocal())
    throw EDatabaseError(LoadResString(SOperationNotSupported));

  EndLocal(true); // what the session holds open is committed first
  const String Name = FTransactionName.empty() ? String() : u" NAME '" + FTransactionName + u"'";
  std::vector<String> Statements;
  if (!FRollbackSegment.empty())
    Statements.push_back(u"begin SET TRANSACTION USE ROLLBACK SEGMENT " + FRollbackSegment + Name +
                         u"; end;");
  if (FReadOnly)
    Statements.push_back(u"begin SET TRANSACTION READ ONLY" + Name + u"; end;");
  else if (FIsolationLevel == ilSnapshot)
    Statements.push_back(u"begin SET TRANSACTION ISOLATION LEVEL SERIALIZABLE" + Name + u"; end;");
  else if (FIsolationLevel != ilReadCommitted)
    RaiseError(LoadResString(SUnsupportedIsolationLevel));
  if (Statements.empty() && !FTransactionName.empty())
    Statements.push_back(u"begin SET TRANSACTION NAME '" + FTransactionName + u"'; end;");
  for (const String& SQL : Statements)
    RunOnConnections(SQL);
  FActive = true;
  FNativeTransaction = true;
}

void TOCITransaction::EndLocal(bool CommitIt) {
  FLocalTransactionId.clear();
  FActive = false;
  if (!FNativeTransaction)
    return;
  TOCIConnection* Connection = OraConnection(FConnections->GetItems(0));
  TOCISvcCtx* SvcCtx = Connection->GetOCISvcCtx();
  sword Status = OCI_SUCCESS;
  switch (Connection->OCICallStyle()) {
  case OCI73:
    Status = CommitIt ? SvcCtx->OCI7()->ocom(Connection->GetLDA())
                      : SvcCtx->OCI7()->orol(Connection->GetLDA());
    break;
  case OCI80:
    if (CommitIt) {
      Connection->Lock();
      auto Unlock = ScopeExit([&] { Connection->Release(); });
      Status =
          SvcCtx->OCI8()->OCITransCommit(SvcCtx->hOCISvcCtx(), SvcCtx->hOCIError(), OCI_DEFAULT);
    } else {
      Status =
          SvcCtx->OCI8()->OCITransRollback(SvcCtx->hOCISvcCtx(), SvcCtx->hOCIError(), OCI_DEFAULT);
    }
    break;
  default:
    RaiseError(LoadResString(SOCINotInited));
  }
  if (Status != OCI_SUCCESS)
    Connection->OraError(Connection->OCICallStyle(), Status, true, FComponent);
}

void TOCITransaction::Commit() {
  if (!IsLocal())
    throw EDatabaseError(LoadResString(SOperationNotSupported));
  EndLocal(true);
}

void TOCITransaction::Rollback() {
  if (!IsLocal())
    throw EDatabaseError(LoadResString(SOperationNotSupported));
  EndLocal(false);
}

void TOCITransaction::RunOnConnections(const String& SQL) {
  for (int I = 0; I < FConnections->Count(); ++I)
    FConnections->GetItems(I)->ExecuteSQL(SQL);
}

void TOCITransaction::Savepoint(const String& Name) {
  RunOnConnections(u"SAVEPOINT " + Name);
}

void TOCITransaction::RollbackToSavepoint(const String& Name) {
  RunOnConnections(u"ROLLBACK TO SAVEPOINT " + Name);
}

} // namespace renovo
