// oracle/provider/OraRecordSetBackground.cpp - background execute-and-fetch
// and FetchAll of the Oracle record set, while its command's NonBlocking is
// on.
//
// A worker of the connection (TExecThread) executes and fetches; the main
// thread goes on and sees the rows block by block. The item list is shared
// under the record set's fetch lock:
//   worker:  holds the lock for a fetch step (block, values, linking) but
//            gives it up while the server answers, into a block that is not
//            linked yet; sets hEvent after each block and at its end;
//   main:    reads the list under the lock while a worker exists; where the
//            next row is missing it resets hEvent under the lock and waits.
// A run that ended is completed on the main thread, by message 1024 or by
// whoever waits for it first (FinishExecThread drops the message). Filters
// and sorting are deferred until the last worker ends.
#include "core/CRConsts.h"
#include "core/StringHeap.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraThreadsUni.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

// The record set whose worker the calling thread is.
static thread_local const TOCIRecordSet* FetchWorkerOf = nullptr;

bool TOCIRecordSet::OnFetchWorker() const {
  return FetchWorkerOf == this;
}

std::unique_lock<TCriticalSection> TOCIRecordSet::WorkerLock() {
  return OnFetchWorker() ? std::unique_lock<TCriticalSection>(FFetchLock)
                         : std::unique_lock<TCriticalSection>();
}

void TOCIRecordSet::YieldWorkerLock(std::unique_lock<TCriticalSection>& Guard) {
  if (!Guard.owns_lock())
    return;
  Guard.unlock();
  Guard.lock();
}

TOCIRecordSet::TWorkerUnlock TOCIRecordSet::ReleaseWorkerLock() {
  if (!OnFetchWorker())
    return TWorkerUnlock(nullptr);
  FFetchLock.Leave();
  return TWorkerUnlock(&FFetchLock);
}

std::unique_lock<TCriticalSection> TOCIRecordSet::ListLock() const {
  return BackgroundRunning() ? std::unique_lock<TCriticalSection>(FFetchLock)
                             : std::unique_lock<TCriticalSection>();
}

// Marks the worker's end for the main thread, also when its run fails.
struct TWorkerScope {
  TOCIRecordSet* Rs;
  TCriticalSection& Lock;
  bool& Done;
  TEvent& Event;
  TWorkerScope(TOCIRecordSet* ARs, TCriticalSection& ALock, bool& ADone, TEvent& AEvent)
      : Rs(ARs), Lock(ALock), Done(ADone), Event(AEvent) {
    FetchWorkerOf = Rs;
    const std::lock_guard<TCriticalSection> Guard(Lock);
    Event.SetEvent();
  }
  ~TWorkerScope() {
    FetchWorkerOf = nullptr;
    const std::lock_guard<TCriticalSection> Guard(Lock);
    Done = true;
    Event.SetEvent();
  }
  TWorkerScope(const TWorkerScope&) = delete;
  TWorkerScope& operator=(const TWorkerScope&) = delete;
};

// The worker shares the session with the main thread.
static void CheckBackgroundAllowed(TOCIConnection* Connection) {
  if (!Connection->ThreadSafety())
    RaiseError(LoadResString(SNeedThreadSafety));
  Connection->CheckUsable();
}

// ---------------------------------------------------------------------------
// Starting the workers (main thread)

void TOCIRecordSet::ExecFetchInBackground(bool DisableInitFields) {
  TOCICommand* Command = OCICommand();
  TOCIConnection* Connection = OCIConnection();
  CheckBackgroundAllowed(Connection);
  // Once an earlier run is completed, this one starts from a clean state.
  FinishBackground(/*Break=*/true, /*Quiet=*/false);
  if (!DisableInitFields && (!Prepared() || ExecFetchInitFields()))
    InitFields();
  // The worker allocates the rows' strings while this thread may edit.
  StringHeap()->SetThreadSafety(true);
  TParamDescs* Params = Command->Params();
  const int Iters = Params->Count() > 0 ? std::max(Params->GetItems(0)->GetArraySize(), 1) : 1;
  FBackgroundDone = false;
  hEvent.ResetEvent();
  Command->FExecuting = true;
  // A worker that does not start leaves the execution ended.
  auto NotStarted = ScopeFinally([&] {
    Command->FExecuting = false;
    FBackgroundDone = true;
    hEvent.SetEvent();
    DoAfterExecFetch(false);
  });
  hExecFetchThread = Connection->RunThread(
      [this, Iters] {
        TWorkerScope Scope(this, FFetchLock, FBackgroundDone, hEvent);
        FInExecFetch = true;
        auto Done = ScopeFinally([&] { FInExecFetch = false; });
        ExecCommand(Iters, 0);
        auto Guard = WorkerLock();
        Fetch(false);
      },
      [this](Exception* E) { EndExecFetch(E); });
  NotStarted.Release();
}

void TOCIRecordSet::ExecuteOnWorker(int Iters, int Offset) {
  TOCICommand* Command = OCICommand();
  Command->SetProp(prBatchIters, Variant(Iters));
  Command->SetProp(prBatchOffset, Variant(Offset));
  Command->ExecuteBody();
  FWaitForFetchBreak = false;
}

void TOCIRecordSet::FetchAllInBackground() {
  TOCICommand* Command = OCICommand();
  // A worker that does not start leaves the rows to be fetched on demand.
  auto NotStarted = ScopeExit([&] {
    FBackgroundDone = true;
    hEvent.SetEvent();
    Command->SetCursorState(csFetching);
  });
  CheckBackgroundAllowed(OCIConnection());
  FBackgroundDone = false;
  hEvent.ResetEvent();
  hFetchAllThread = OCIConnection()->RunThread(
      [this] {
        TWorkerScope Scope(this, FFetchLock, FBackgroundDone, hEvent);
        FetchAllLoop();
      },
      [this](Exception* E) { EndFetchAll(E); });
  NotStarted.Release();
}

// The before-fetch callback runs on the worker without the fetch lock: the
// main thread reads the rows held meanwhile.
void TOCIRecordSet::DoBeforeFetch(bool& Cancel) {
  auto Unlocked = ReleaseWorkerLock();
  TCRRecordSet::DoBeforeFetch(Cancel);
}

// ---------------------------------------------------------------------------
// Completions (main thread)

void TOCIRecordSet::EndExecFetch(Exception* E) {
  hExecFetchThread = nullptr;
  TOCICommand* Command = OCICommand();
  {
    auto Ended = ScopeExit([&] { Command->FExecuting = false; });
    DoAfterExecFetch(E == nullptr);
    if (!E && !FStopping && Command->GetCursorState() < csFetched &&
        (GetFetchAll() || SmartFetchActive()))
      FetchAll(); // a worker again
    if (!E && !BackgroundRunning())
      ApplyDeferred();
    Ended.Release(); // AfterExecute below ends the execution
  }
  // The executing mark, the after-execute notification, then the
  // connection's error handling.
  Command->AfterExecute(E);
}

void TOCIRecordSet::EndFetchAll(Exception* E) {
  hFetchAllThread = nullptr;
  DoAfterFetchAll(E == nullptr);
  if (!E)
    ApplyDeferred();
  OCIConnection()->HandleWorkerError(E);
}

void TOCIRecordSet::ApplyDeferred() {
  const bool Filter = std::exchange(FFilterDeferred, false);
  const bool Sort = std::exchange(FSortDeferred, false) || IndexFieldCount() > 0;
  if (Filter) {
    TCRRecordSet::SetFilterText(std::exchange(FTempFilterText, String()));
    TCRRecordSet::FilterUpdated();
    DoOnReopen();
  }
  if (Sort)
    TCRRecordSet::SortItems();
}

// ---------------------------------------------------------------------------
// Waiting for rows and stopping (main thread)

bool TOCIRecordSet::NextRowHeld() const {
  return CurrentItem ? CurrentItem->Next != nullptr : FirstItem != nullptr && !FEOF;
}

void TOCIRecordSet::FinishWorker(TExecThread*& Thread, bool Quiet) {
  TExecThread* Worker = Thread;
  if (!Worker)
    return;
  // A worker that was asked to stop gets the time StopThread gives; one
  // that is only waited for, all it needs.
  if (!Worker->WaitRun(FStopping ? StopThreadWaitMs : INFINITE)) {
    // Not ended after a break: detached, never killed; it uses this record
    // set until its call returns.
    TOCIConnection* Connection = OCIConnection();
    if (!Connection->StopThread(Thread))
      WaitDetachedThreads(Connection);
    OCICommand()->FExecuting = false;
    return;
  }
  try {
    FinishExecThread(Worker); // the completion clears Thread
  } catch (const Exception&) {
    if (!Quiet)
      throw;
    // Closing: the rows go, and the error of fetching them with them.
  }
}

void TOCIRecordSet::FinishBackground(bool Break, bool Quiet) {
  if (!BackgroundRunning())
    return;
  FStopping = Break;
  auto Stopped = ScopeExit([&] { FStopping = false; });
  if (hExecFetchThread) {
    if (Break && OCICommand()->GetCursorState() == csExecuting)
      OCICommand()->BreakExec();
    FinishWorker(hExecFetchThread, Quiet);
  }
  if (hFetchAllThread) {
    if (Break)
      FWaitForFetchBreak = true; // the loop stops after its block
    FinishWorker(hFetchAllThread, Quiet);
  }
}

void TOCIRecordSet::WaitForFetch() {
  for (;;) {
    TExecThread* Thread = hExecFetchThread ? hExecFetchThread : hFetchAllThread;
    if (!Thread)
      return;
    bool Ended = false;
    {
      const std::lock_guard<TCriticalSection> Guard(FFetchLock);
      if (NextRowHeld())
        return;
      Ended = FBackgroundDone;
      if (!Ended)
        hEvent.ResetEvent();
    }
    if (!Ended) {
      hEvent.WaitFor(INFINITE);
      continue;
    }
    // Its run has ended: completed here rather than by the message.
    Thread->WaitRun(INFINITE);
    TExecThread*& Slot = Thread == hExecFetchThread ? hExecFetchThread : hFetchAllThread;
    FinishWorker(Slot, /*Quiet=*/false);
  }
}

void TOCIRecordSet::WaitForFetchEnd() {
  FinishBackground(/*Break=*/false, /*Quiet=*/false);
}

// The end is only set by GetNextRecord, which waits for the rows first: the
// answer needs no wait.
bool TOCIRecordSet::GetEOF() const {
  auto Guard = ListLock();
  return TCRRecordSet::GetEOF();
}

int TOCIRecordSet::GetRecordCount() const {
  auto Guard = ListLock();
  return TCRRecordSet::GetRecordCount();
}

void TOCIRecordSet::GetNextRecord(void* RecBuf) {
  if (BackgroundRunning())
    WaitForFetch();
  auto Guard = ListLock();
  TCRRecordSet::GetNextRecord(RecBuf);
}

void TOCIRecordSet::GetPriorRecord(void* RecBuf) {
  auto Guard = ListLock();
  if (ScrollableFetch())
    ScrollPrior(RecBuf);
  else
    TCRRecordSet::GetPriorRecord(RecBuf);
}

void TOCIRecordSet::SetToEnd() {
  FinishBackground(/*Break=*/false, /*Quiet=*/false);
  const bool Scrollable = ScrollableFetch();
  if (Scrollable)
    ScrollToEnd();
  TCRRecordSet::SetToEnd();
  // The window is empty at the end: the rows lie before it.
  if (Scrollable && FRecordCount > 0)
    FBOF = false;
}

void TOCIRecordSet::SortItems() {
  if (BackgroundRunning()) {
    FSortDeferred = true;
    return;
  }
  TCRRecordSet::SortItems();
}

void TOCIRecordSet::FilterUpdated() {
  if (BackgroundRunning())
    return; // ApplyDeferred filters once the rows are in
  TCRRecordSet::FilterUpdated();
}

void TOCIRecordSet::SetFilterText(StringView Value) {
  if (BackgroundRunning()) {
    FTempFilterText = String(Value);
    FFilterDeferred = true;
    return;
  }
  TCRRecordSet::SetFilterText(Value);
}

} // namespace renovo
