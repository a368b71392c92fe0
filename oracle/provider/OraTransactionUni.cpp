// oracle/provider/OraTransactionUni.cpp - the Oracle transaction.
#include "oracle/provider/OraTransactionUni.h"

#include "access/DAConsts.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCITransaction, TCRTransaction)

constinit const TPropInfo TOCITransaction::PropInfos[] = {
    PropMember<&TOCITransaction::FInactiveTimeOut>(prInactiveTimeOut, paSet),
    PropMember<&TOCITransaction::FResumeTimeOut>(prResumeTimeOut, paSet),
    PropMember<&TOCITransaction::FTransactionName>(prTransactionName, paSet),
    PropMember<&TOCITransaction::FResume>(prTransactionResume, paSet),
    PropMember<&TOCITransaction::FRollbackSegment>(prRollbackSegment, paSet),
};
constinit const TPropTable TOCITransaction::PropTable = {&TCRTransaction::PropTable, PropInfos,
                                                         std::size(PropInfos)};

namespace {

// The server's local transaction id; "(true)" opens a transaction when none
// is open.
const Char* const LocalIdHead = u"begin  :result := sys.dbms_transaction.local_transaction_id";
const Char* const LocalIdTail = u"; end;";

// One identifier by the Oracle rules: a quoted name stays as it is, another
// takes the upper case and quotes when it needs them, so no text of it can
// change the statement.
String OraIdentifier(TOCIConnection* Conn, const String& Name) {
  const TSQLInfo* Info = Conn->SQLInfo();
  return Info->IsQuoted(Name) ? Info->Quote(Info->UnQuote(Name))
                              : Info->QuoteIfNeed(UpperCase(Name));
}

// A text literal with its quotes doubled.
String OraLiteral(const String& Value) {
  String Result = u"'";
  for (Char Ch : Value) {
    Result += Ch;
    if (Ch == u'\'')
      Result += Ch;
  }
  return Result + u"'";
}

void PutInt32(std::vector<uint8_t>& Area, size_t Offset, int32_t Value) {
  std::memcpy(Area.data() + Offset, &Value, sizeof(Value));
}

} // namespace

// The connection's transaction class is answered here, where the class is
// known, so that the connection unit needs nothing of this one.
TClass TOCIConnection::GetTransactionClass() {
  return TOCITransaction::StaticClass();
}

TOCITransaction::TOCITransaction() = default;

TOCITransaction::~TOCITransaction() = default;

TOCIConnection* TOCITransaction::Connection(int Index) const {
  return static_cast<TOCIConnection*>(FConnections->GetItems(Index));
}

int TOCITransaction::ConnectionCount() const {
  return FConnections->Count();
}

void TOCITransaction::Check(sword Status, TOCIConnection* Conn) {
  if (Status != OCI_SUCCESS)
    Conn->OraError(Conn->OCICallStyle(), Status, true, FComponent);
}

void TOCITransaction::ExecuteOn(TOCIConnection* Conn, const String& SQL) {
  TCRCommand* Command = Conn->GetCommand();
  auto Back = ScopeFinally([&] { Conn->ReleaseCommand(Command); });
  Command->SetSQL(SQL);
  Command->Execute();
}

String TOCITransaction::QueryLocalTransactionId(bool Starting) {
  TOCIConnection* Conn = Connection(0);
  TCRCommand* Command = Conn->GetCommand();
  auto Back = ScopeFinally([&] { Conn->ReleaseCommand(Command); });
  Command->SetSQL(String(LocalIdHead) + (Starting ? u"(true)" : u"") + LocalIdTail);
  TParamDesc* Result = Command->Params()->GetItems(0);
  Result->SetDataType(dtAStr);
  Result->SetParamType(pdOutput);
  Result->SetSize(4000);
  Command->Execute();
  const Variant Value = Result->GetValue();
  return Value.IsNull() ? String() : Value.AsString();
}

String TOCITransaction::NameClause() const {
  return FTransactionName.empty() ? String() : u" NAME " + OraLiteral(FTransactionName);
}

// ---------------------------------------------------------------------------
// Start

void TOCITransaction::StartTransaction() {
  const int Count = ConnectionCount();
  if (Count == 0)
    RaiseError(LoadResString(SNoConnectionsInTransaction));
  if (Count > 1 && FTransactionName.empty() && FTransactionId.empty())
    RaiseError(LoadResString(SDistributedNeedsNameOrXID));
  for (int I = 0; I < Count; ++I)
    if (!Connection(I)->GetConnected())
      RaiseError(LoadResString(SConnectionInTransactionNotActive));
  if (Count == 1 && FTransactionId.empty())
    LocalStart();
  else
    DistributedStart();
}

void TOCITransaction::LocalStart() {
  LocalEnd(true);
  TOCIConnection* Conn = Connection(0);
  bool Issued = false;
  if (!FRollbackSegment.empty()) {
    ExecuteOn(Conn, u"begin SET TRANSACTION USE ROLLBACK SEGMENT " +
                        OraIdentifier(Conn, FRollbackSegment) + NameClause() + u"; end;");
    Issued = true;
  }
  if (FReadOnly) {
    ExecuteOn(Conn, u"begin SET TRANSACTION READ ONLY" + NameClause() + u"; end;");
    Issued = true;
  } else if (FIsolationLevel == ilSnapshot) {
    ExecuteOn(Conn,
              u"begin SET TRANSACTION ISOLATION LEVEL SERIALIZABLE" + NameClause() + u"; end;");
    Issued = true;
  } else if (FIsolationLevel != ilReadCommitted) {
    RaiseError(LoadResString(SUnsupportedIsolationLevel));
  }
  if (!Issued && !FTransactionName.empty())
    ExecuteOn(Conn, u"begin SET TRANSACTION" + NameClause() + u"; end;");
  FLocalTransactionId = QueryLocalTransactionId(true);
  FActive = true;
  FNativeTransaction = true;
}

void TOCITransaction::DistributedStart() {
  CheckInactive();
  if (FTransactionId.size() > OraXIDPartMax)
    RaiseError(Format(LoadResString(SXIDPartTooLong), {u"TransactionId"}));
  for (size_t I = 0; I < FTransactionLinks.size(); ++I)
    if (FTransactionLinks[I].BranchQualifier.size() > OraXIDPartMax)
      RaiseError(Format(LoadResString(SXIDPartTooLong), {u"BranchQualifier"}));
  ub4 Flags = 0;
  if (FReadOnly)
    Flags = OCI_TRANS_READONLY;
  else if (FIsolationLevel == ilReadCommitted)
    Flags = OCI_TRANS_READWRITE;
  else if (FIsolationLevel == ilSnapshot)
    Flags = OCI_TRANS_SERIALIZABLE;
  else
    RaiseError(LoadResString(SUnsupportedIsolationLevel));
  // The Direct home speaks no distributed protocol: refused before any
  // handle is made on any connection.
  for (int I = 0; I < ConnectionCount(); ++I) {
    TOCISvcCtx* Svc = Connection(I)->GetOCISvcCtx();
    if (Svc->Home() && Svc->Home()->Direct())
      RaiseError(LoadResString(SDistributedNotInDirect));
  }
  const size_t Count = static_cast<size_t>(ConnectionCount());
  if (FTransactionLinks.size() < Count)
    FTransactionLinks.resize(Count);
  if (!FTransactionId.empty() && FXID.empty())
    FXID.assign(OraXIDSize, 0);
  FActive = true;
  FLocalTransactionId.clear();
  // No branch stays open: the started ones are detached (for a resume) or
  // rolled back; the error of the start is the one raised.
  auto Undo = ScopeFinally([&] {
    if (FResume)
      Detach();
    else
      Rollback();
  });
  for (int I = 0; I < ConnectionCount(); ++I)
    StartLink(I, Flags);
  Undo.Release();
}

void TOCITransaction::FillXID(int Index) {
  const std::vector<uint8_t>& Qualifier =
      FTransactionLinks[static_cast<size_t>(Index)].BranchQualifier;
  std::fill(FXID.begin(), FXID.end(), 0);
  PutInt32(FXID, 0, 0);
  PutInt32(FXID, 4, static_cast<int32_t>(FTransactionId.size()));
  PutInt32(FXID, 8, static_cast<int32_t>(Qualifier.size()));
  std::copy(FTransactionId.begin(), FTransactionId.end(), FXID.begin() + 12);
  std::copy(Qualifier.begin(), Qualifier.end(),
            FXID.begin() + 12 + static_cast<std::ptrdiff_t>(FTransactionId.size()));
}

void TOCITransaction::StartLink(int Index, ub4 Flags) {
  TOCIConnection* Conn = Connection(Index);
  Conn->CheckOCI80();
  TOCISvcCtx* Svc = Conn->GetOCISvcCtx();
  TOCI8API& API = *Svc->OCI8();
  TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(Index)];
  Check(API.OCIHandleAlloc(Svc->hOCIEnv(), &Link.OCITrans, OCI_HTYPE_TRANS, 0, nullptr), Conn);
  auto Drop = ScopeFinally([&] { DropHandle(Index, false); });
  if (!FTransactionId.empty()) {
    FillXID(Index);
    Check(API.OCIAttrSet1(Link.OCITrans, OCI_HTYPE_TRANS, FXID.data(), OraXIDSize, OCI_ATTR_XID,
                          Svc->hOCIError()),
          Conn);
  } else {
    const bool Unicode = Svc->UnicodeEnv();
    ub4 Size = 0;
    void* Buf = StringToOCIBuffer(FTransactionName, Size, Unicode);
    auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, Unicode); });
    Check(API.OCIAttrSet1(Link.OCITrans, OCI_HTYPE_TRANS, Buf, Size, OCI_ATTR_TRANS_NAME,
                          Svc->hOCIError()),
          Conn);
  }
  Check(API.OCIAttrSet1(Svc->hOCISvcCtx(), OCI_HTYPE_SVCCTX, Link.OCITrans, 0, OCI_ATTR_TRANS,
                        Svc->hOCIError()),
        Conn);
  const int32_t TimeOut = FResume ? FResumeTimeOut : FInactiveTimeOut;
  const ub4 Mode = Flags | (FResume ? OCI_TRANS_RESUME : OCI_TRANS_NEW);
  Check(API.OCITransStart(Svc->hOCISvcCtx(), Svc->hOCIError(),
                          static_cast<ub4>(static_cast<uint16_t>(TimeOut)), Mode),
        Conn);
  Drop.Release();
  Link.State = tsActive;
}

void TOCITransaction::DropHandle(int Index, bool Checked) {
  TOCIConnection* Conn = Connection(Index);
  TOCISvcCtx* Svc = Conn->GetOCISvcCtx();
  TOCI8API& API = *Svc->OCI8();
  TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(Index)];
  const sword Off = API.OCIAttrSet1(Svc->hOCISvcCtx(), OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_TRANS,
                                    Svc->hOCIError());
  void* Handle = std::exchange(Link.OCITrans, nullptr);
  const sword Freed = API.OCIHandleFree(Handle, OCI_HTYPE_TRANS);
  Link.State = tsInactive;
  if (Checked) {
    Check(Off, Conn);
    Check(Freed, Conn);
  }
}

void TOCITransaction::ReleaseFinished() {
  FActive = false;
  for (int I = 0; I < ConnectionCount() && static_cast<size_t>(I) < FTransactionLinks.size(); ++I)
    if (FTransactionLinks[static_cast<size_t>(I)].State == tsFinished)
      DropHandle(I, true);
}

// ---------------------------------------------------------------------------
// Commit, rollback, detach

void TOCITransaction::LocalEnd(bool DoCommit) {
  TOCIConnection* Conn = Connection(0);
  FLocalTransactionId.clear();
  FActive = false;
  if (!FNativeTransaction) {
    FNativeTransaction = true;
    return;
  }
  sword Status = OCI_SUCCESS;
  {
    // Rollback takes the lock as commit does: a watchdog or a background
    // fetch may use the same service context.
    Conn->Lock();
    auto Unlock = ScopeExit([&] { Conn->Release(); });
    TOCISvcCtx* Svc = Conn->GetOCISvcCtx();
    switch (Conn->OCICallStyle()) {
    case OCI73:
      Status = DoCommit ? Svc->OCI7()->ocom(Conn->GetLDA()) : Svc->OCI7()->orol(Conn->GetLDA());
      break;
    case OCI80:
      Status =
          DoCommit
              ? Svc->OCI8()->OCITransCommit(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_DEFAULT)
              : Svc->OCI8()->OCITransRollback(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_DEFAULT);
      break;
    default:
      RaiseError(LoadResString(SOCINotInited));
    }
  }
  FNativeTransaction = true;
  Check(Status, Conn);
}

void TOCITransaction::Commit() {
  const int Count = ConnectionCount();
  if (Count == 1 && FTransactionId.empty()) {
    LocalEnd(true);
    return;
  }
  CheckActive();
  if (Count > 1) {
    for (int I = 0; I < Count; ++I) {
      TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(I)];
      if (Link.State != tsActive)
        continue;
      TOCISvcCtx* Svc = Connection(I)->GetOCISvcCtx();
      const sword Status = Svc->OCI8()->OCITransPrepare(Svc->hOCISvcCtx(), Svc->hOCIError(), 0);
      if (Status == OCI_SUCCESS) {
        Link.State = tsPrepared;
      } else if (Status == OCI_SUCCESS_WITH_INFO) {
        // The branch changed nothing: it is finished after the prepare.
        Link.State = tsFinished;
      } else {
        Rollback();
        Check(Status, Connection(I));
      }
    }
    for (int I = 0; I < Count; ++I) {
      TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(I)];
      if (Link.State != tsPrepared)
        continue;
      TOCISvcCtx* Svc = Connection(I)->GetOCISvcCtx();
      Check(Svc->OCI8()->OCITransCommit(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_TRANS_TWOPHASE),
            Connection(I));
      Link.State = tsFinished;
    }
  } else if (FTransactionLinks[0].State == tsActive) {
    TOCISvcCtx* Svc = Connection(0)->GetOCISvcCtx();
    Check(Svc->OCI8()->OCITransCommit(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_DEFAULT),
          Connection(0));
    FTransactionLinks[0].State = tsFinished;
  }
  ReleaseFinished();
}

void TOCITransaction::Rollback() {
  const int Count = ConnectionCount();
  if (Count == 1 && FTransactionId.empty()) {
    LocalEnd(false);
    return;
  }
  CheckActive();
  for (int I = 0; I < Count && static_cast<size_t>(I) < FTransactionLinks.size(); ++I) {
    TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(I)];
    if (Link.State != tsActive && Link.State != tsPrepared)
      continue;
    TOCISvcCtx* Svc = Connection(I)->GetOCISvcCtx();
    Check(Svc->OCI8()->OCITransRollback(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_DEFAULT),
          Connection(I));
    Link.State = tsFinished;
  }
  ReleaseFinished();
}

void TOCITransaction::Detach() {
  CheckActive();
  for (int I = 0; I < ConnectionCount() && static_cast<size_t>(I) < FTransactionLinks.size(); ++I) {
    TTransactionLink& Link = FTransactionLinks[static_cast<size_t>(I)];
    if (Link.State != tsActive)
      continue;
    TOCISvcCtx* Svc = Connection(I)->GetOCISvcCtx();
    Check(Svc->OCI8()->OCITransDetach(Svc->hOCISvcCtx(), Svc->hOCIError(), OCI_DEFAULT),
          Connection(I));
    Link.State = tsFinished;
  }
  ReleaseFinished();
}

// ---------------------------------------------------------------------------
// Savepoints, state

void TOCITransaction::Savepoint(const String& Name) {
  for (int I = 0; I < ConnectionCount(); ++I)
    ExecuteOn(Connection(I), u"SAVEPOINT " + OraIdentifier(Connection(I), Name));
}

void TOCITransaction::RollbackToSavepoint(const String& Name) {
  for (int I = 0; I < ConnectionCount(); ++I)
    ExecuteOn(Connection(I), u"ROLLBACK TO SAVEPOINT " + OraIdentifier(Connection(I), Name));
}

bool TOCITransaction::DetectInTransaction(bool CanActivate) {
  // A session whose link was lost cannot be asked: the transaction stands
  // as last known until the connection's error handling closes it.
  if (ConnectionCount() == 0 || !Connection(0)->IsValid() || !Connection(0)->GetConnected())
    return FActive;
  if (FActive) {
    if (!FLocalTransactionId.empty() && QueryLocalTransactionId(false) != FLocalTransactionId) {
      FActive = false;
      FLocalTransactionId.clear();
    }
  } else if (CanActivate) {
    FLocalTransactionId = QueryLocalTransactionId(false);
    FActive = !FLocalTransactionId.empty();
  }
  return FActive;
}

void TOCITransaction::AssignConnect(TCRTransaction* Source) {
  TCRTransaction::AssignConnect(Source);
  FLocalTransactionId = static_cast<TOCITransaction*>(Source)->FLocalTransactionId;
}

void TOCITransaction::SetTransactionId(const std::vector<uint8_t>& TransactionId) {
  FTransactionId = TransactionId;
}

void TOCITransaction::SetBranchQualifier(int Index, const std::vector<uint8_t>& BranchQualifier) {
  if (FTransactionLinks.size() < static_cast<size_t>(Index) + 1)
    FTransactionLinks.resize(static_cast<size_t>(Index) + 1);
  FTransactionLinks[static_cast<size_t>(Index)].BranchQualifier = BranchQualifier;
}

} // namespace renovo
