// oracle/provider/OraClassesUniThreads.cpp - the connection's watchdog and
// workers, and the command's background execution and breaks: the parts of
// TOCIConnection and TOCICommand that use the threads of OraThreadsUni.
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraThreadsUni.h"
#include "rtl/ScopeExit.h"

namespace renovo {

// ---------------------------------------------------------------------------
// TOCIConnection: the watchdog and workers

void TOCIConnection::RunTimeoutThread(int Seconds) {
  if (FOCICallStyle != OCI80)
    return;
  if (!FTimeoutThread)
    FTimeoutThread = new TTimeoutThread([this] { BreakExec(); });
  FTimeoutThread->Run(Seconds);
}

void TOCIConnection::StopTimeoutThread() {
  if (FTimeoutThread)
    FTimeoutThread->Stop();
}

void TOCIConnection::HandleWorkerError(Exception* E) {
  auto* Ora = dynamic_cast<EOraError*>(E);
  if (!Ora)
    return;
  bool Fail = true;
  DoError(*Ora, Fail);
  if (!Fail)
    throw EAbort(String());
}

void TOCIConnection::CheckUsable() const {
  if (FUnusable.load())
    throw EOCIError(LoadResString(SConnectionUnusable));
}

TExecThread* TOCIConnection::RunThread(TRunMethod RunMethod, TEndMethod EndMethod) {
  CheckUsable();
  AllocVRODWnd();
  TObjectPtr<TExecThread> Thread(new TExecThread(std::move(RunMethod), std::move(EndMethod), this));
  Thread->Start();
  return Thread.release();
}

bool TOCIConnection::StopThread(TExecThread*& Thread) {
  TExecThread* Worker = std::exchange(Thread, nullptr);
  if (!Worker)
    return true;
  Worker->DropHandle(); // nothing of it is delivered any more
  Worker->Terminate();
  try {
    BreakExec();
  } catch (const Exception&) {
    // The wait below decides.
  }
  if (Worker->WaitRun(StopThreadWaitMs)) {
    TObjectDeleter()(Worker);
    return true;
  }
  FUnusable.store(true);
  DetachExecThread(Worker);
  return false;
}

// ---------------------------------------------------------------------------
// TOCICommand: background execution and breaks

void TOCICommand::ExecuteInBackground() {
  // A worker that does not start ends the execution.
  auto NotStarted = ScopeFinally([&] {
    FExecuting = false;
    if (FAfterExecute)
      FAfterExecute(false);
  });
  // The worker shares the session with this thread.
  if (FConnection && !OCIConnection()->ThreadSafety())
    RaiseError(LoadResString(SNeedThreadSafety));
  CheckSession();
  RENOVO_ASSERT(!hExecThread);
  hExecThread = OCIConnection()->RunThread([this] { ExecuteBody(); },
                                           [this](Exception* E) { AfterExecute(E); });
  NotStarted.Release();
}

void TOCICommand::AfterExecute(Exception* E) {
  hExecThread = nullptr;
  FExecuting = false;
  if (FAfterExecute)
    FAfterExecute(E == nullptr);
  if (FConnection)
    OCIConnection()->HandleWorkerError(E);
}

void TOCICommand::BreakExec() {
  if (GetCursorState() != csInactive && FConnection)
    OCIConnection()->BreakExec();
}

void TOCICommand::HardBreak() {
  if (GetCursorState() == csInactive)
    return;
  BreakExec();
  if (!hExecThread || hExecThread->WaitRun(StopThreadWaitMs))
    return; // ended: its end comes through the utility window
  const bool Stopped = OCIConnection()->StopThread(hExecThread);
  Exception Error(LoadResString(SHardBreak));
  AfterExecute(&Error);
  if (Stopped && GetCursorState() == csExecuting)
    Finish();
}

void TOCICommand::WaitExecuting() {
  if (TExecThread* Thread = hExecThread) {
    Thread->WaitRun(INFINITE);
    FinishExecThread(Thread); // clears hExecThread through AfterExecute
  }
}

void TOCICommand::StopExecThread() noexcept {
  if (!hExecThread || !FConnection)
    return;
  TOCIConnection* Connection = OCIConnection();
  if (!Connection->StopThread(hExecThread))
    WaitDetachedThreads(Connection);
}

// ---------------------------------------------------------------------------
// TOCIRecordSet: the after-fetch callback on the main thread

void HandleAfterFetchMessage(TObject* Target) {
  if (auto* Rs = dynamic_cast<TOCIRecordSet*>(Target))
    Rs->TCRRecordSet::DoAfterFetch();
}

void TOCIRecordSet::DoAfterFetch() {
  if (IsMainThread())
    TCRRecordSet::DoAfterFetch();
  else if (!OnFetchWorker() || !GetFetchAll() ||
           OCICommand()->GetCursorState() == csFetched) // a FetchAll reports once, at its end
    PostUtilMessage(UtilMsgAfterFetch, FGCHandle);
}

} // namespace renovo
