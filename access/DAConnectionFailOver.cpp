// access/DAConnectionFailOver.cpp - failover seen from the connection
// component: the stack of operations that run on the connection, the cause
// of a lost connection, whether it is reconnected and the operation
// repeated, and the transactions' state around a reconnect.
#include "access/DAConnection.h"
#include "rtl/ScopeExit.h"

namespace renovo {

void (*InvalidateConnectionPool)(TObject* Pool) = nullptr;

int TCustomDAConnection::PushOperation(TConnLostCause Operation, bool AllowFailOver) {
  if (!Options()->LocalFailover())
    return -1;
  if (FOperationsStackLen == int(FOperationsStack.size()))
    FOperationsStack.resize(FOperationsStack.size() + 50);
  FOperationsStack[size_t(FOperationsStackLen)] = {Operation, AllowFailOver};
  return FOperationsStackLen++;
}

void TCustomDAConnection::PopOperation(int Pushed) {
  // Only a push that happened is undone (with whatever a failed operation
  // left above it), so switching LocalFailover during an operation never
  // takes another operation's entry.
  if (Pushed < 0 || Pushed >= FOperationsStackLen)
    return;
  FOperationsStackLen = Pushed;
}

void TCustomDAConnection::SaveTransactionsState() {
  for (int I = 0; I < FTransactions->Count(); ++I)
    FTransactions->GetItems(I)->SaveFailOverState();
}

void TCustomDAConnection::RestoreAfterFailOver() {
  for (int I = 0; I < FTransactions->Count(); ++I)
    FTransactions->GetItems(I)->RestoreFailOverState();
}

bool TCustomDAConnection::IsFailOverAllowed() {
  for (int I = 0; I < FTransactions->Count(); ++I) {
    TCRTransaction* Lower = FTransactions->GetItems(I)->GetITransaction();
    if (Lower && Lower->GetInTransaction() && !Lower->CanRestoreAfterFailover())
      return false;
  }
  return true;
}

TConnLostCause TCustomDAConnection::DetectConnLostCause(TObject* Component) {
  TConnLostCause Cause = clUnknown;
  bool Allow = true;
  // A statement, or a data set that returns no rows, keeps the connection
  // it holds across the reconnect: one more count, once per detection.
  bool CountRaised = false;
  auto* Client = dynamic_cast<TDAConnectionClient*>(Component);
  const bool HoldsConnection =
      Client && (Client->ClientKind() == TDAConnectionClient::ckSQL ||
                 (Client->ClientKind() == TDAConnectionClient::ckDataSet && !Client->IsQuery()));
  for (int I = FOperationsStackLen - 1; I >= 0; --I) {
    const TFailOverOperation& Op = FOperationsStack[size_t(I)];
    if (Op.Operation > Cause) {
      Cause = Op.Operation;
      Allow = Op.AllowFailOver;
    }
    if (Cause == clExecute || Cause == clOpen) {
      if (HoldsConnection && !CountRaised) {
        ++FConnectCount;
        CountRaised = true;
      }
      continue;
    }
    if (Cause == clConnect) {
      // An error of the connect itself while the login prompt may still
      // show is not a lost connection.
      if (FShouldShowPrompt)
        Cause = clUnknown;
      break;
    }
  }
  if (!Allow)
    Cause = clUnknown;
  if ((Cause == clExecute || Cause == clOpen || Cause == clServiceQuery || Cause == clTransStart) &&
      !IsFailOverAllowed())
    Cause = clUnknown;
  return Cause;
}

void TCustomDAConnection::DoError(const Exception& E, bool& Fail, bool& Reconnect, bool& Reexecute,
                                  int ReconnectAttempt, TConnLostCause& ConnLostCause) {
  ConnLostCause = clUnknown;
  const auto* DAError = dynamic_cast<const EDAError*>(&E);
  const TSQLMonitorClass Monitor = SQLMonitorClass();
  if (DAError && IsMonitoring(Monitor, FDebug))
    MonitorError(Monitor, *DAError);
  const bool Fatal = DAError && DAError->IsFatalError();
  TObject* Failing = DAError ? DAError->Component() : nullptr;
  const bool Local = Options()->LocalFailover();

  if (Fatal) {
    ConnLostCause = DetectConnLostCause(Failing);
    // Without LocalFailover nothing reconnects: the connection closes and
    // the error is raised.
    Reconnect = Local &&
                ((GetConnected() && ReconnectAttempt == 0) || ReconnectAttempt > 0 ||
                 (Options()->DisconnectedMode() && ConnLostCause == clConnect)) &&
                (IsFailOverAllowed() || ConnLostCause == clConnectionApply);
    // An open cursor that is not read to its end cannot survive a
    // reconnect.
    if (Reconnect)
      for (TDAConnectionClient* C : FDAClients) {
        if (C->ClientKind() != TDAConnectionClient::ckDataSet)
          continue;
        const bool IsFailing = C->ClientComponent() == Failing;
        const bool Survives = ConnLostCause == clTransStart ||
                              (ConnLostCause == clOpen && !IsFailing) ||
                              (ConnLostCause == clRefresh && IsFailing);
        if (C->IsPrepared() ||
            (C->IsActive() && !C->IsFetchAll() && !C->IsFetched() && !Survives)) {
          Reconnect = false;
          break;
        }
      }
    if (Reconnect)
      for (TDAConnectionClient* C : FDAClients)
        if (C->ClientKind() == TDAConnectionClient::ckSQL && C->IsPrepared() && !C->IsExecuting()) {
          Reconnect = false;
          break;
        }
  }

  if (Reconnect && Local) {
    // After a failed reconnect the preset gives up, so that a server that
    // never answers ends in the error; a handler may ask again.
    TRetryMode RetryMode =
        (ConnLostCause == clUnknown || ConnLostCause == clExecute || ReconnectAttempt > 0)
            ? rmRaise
            : rmReconnectExecute;
    if (FOnConnectionLost) {
      FReconnectAttempt = ReconnectAttempt;
      auto Reset = ScopeExit([this] { FReconnectAttempt = 0; });
      FOnConnectionLost(this, dynamic_cast<TComponent*>(Failing), ConnLostCause, RetryMode);
    }
    Reconnect = RetryMode != rmRaise;
    Reexecute = (RetryMode == rmReconnectExecute && ConnLostCause != clUnknown) ||
                (ConnLostCause == clConnect && RetryMode != rmRaise);
    Fail = !Reexecute;
  }

  if (!Reexecute && FOnError && DAError)
    FOnError(this, *DAError, Fail);

  if (Fatal && FIConnection) {
    FIConnection->SetIsValid(false);
    if (FIConnection->Pool() && InvalidateConnectionPool)
      InvalidateConnectionPool(FIConnection->Pool());
  }
  if (Fatal && ReconnectAttempt == 0)
    SaveTransactionsState();
  if (Fatal && ReconnectAttempt == 0 && !Reconnect && !FInProcessError) {
    FInProcessError = true;
    auto Done = ScopeExit([this] { FInProcessError = false; });
    try {
      Disconnect();
    } catch (...) {
      // The connection is lost: the error that reports it is what goes on.
    }
  }
}

} // namespace renovo
