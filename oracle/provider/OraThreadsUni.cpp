// oracle/provider/OraThreadsUni.cpp - the connection's watchdog and workers,
// and the utility window on the main thread's message queue.
//
// Watchdog, per connection, one armed call at a time:
//   idle (FPauseEvent reset) --Run--> watching (FPauseEvent set, FEvent reset)
//   watching --Stop--> idle                 (FEvent set: the wait ends early)
//   watching --time-out--> under FLock: still watching? break, then idle
// Stop and the decision to break both hold FLock, so a Stop that comes
// after the time-out but before the lock wins: nothing is broken.
//
// Workers are stopped cooperatively: the connection breaks the call and
// sets the thread's terminated flag, then waits. A worker that does not end
// in time is detached: its connection refuses further work until it is
// disconnected, and the worker is kept in the detached list until its call
// returns; whoever frees what the worker uses (its command, the session,
// the provider) waits for it there first. No thread is ever killed.
#include "oracle/provider/OraThreadsUni.h"

#include "oracle/client/OraErrorUni.h"
#include "rtl/ScopeExit.h"

#include <map>
#include <mutex>
#include <vector>

namespace renovo {

// ---------------------------------------------------------------------------
// Handles of live objects

namespace {
struct THandleTable {
  std::mutex Mutex;
  std::map<uintptr_t, TObject*> Objects;
  uintptr_t Next = 1;
};
} // namespace

static THandleTable& Handles() {
  static THandleTable Table;
  return Table;
}

uintptr_t AllocUtilHandle(TObject* Target) {
  THandleTable& T = Handles();
  const std::lock_guard<std::mutex> Lock(T.Mutex);
  const uintptr_t Handle = T.Next++;
  T.Objects[Handle] = Target;
  return Handle;
}

void FreeUtilHandle(uintptr_t Handle) {
  if (Handle == 0)
    return;
  THandleTable& T = Handles();
  const std::lock_guard<std::mutex> Lock(T.Mutex);
  T.Objects.erase(Handle);
}

TObject* UtilHandleTarget(uintptr_t Handle) {
  THandleTable& T = Handles();
  const std::lock_guard<std::mutex> Lock(T.Mutex);
  auto It = T.Objects.find(Handle);
  return It == T.Objects.end() ? nullptr : It->second;
}

// ---------------------------------------------------------------------------
// The utility window

static std::atomic<TMessageTarget> UtilWnd{0};
static std::atomic<TAfterFetchHandler> AfterFetchHandler{nullptr};

TMessageTarget UtilWindow() {
  return UtilWnd.load();
}

void CreateUtilWindow() {
  if (UtilWnd.load() != 0)
    return;
  const TMessageTarget Target = MessageQueue().AllocateTarget(UtilWndProc);
  RENOVO_ASSERT(Target != 0);
  UtilWnd.store(Target);
}

void AllocVRODWnd() {
  if (UtilWnd.load() != 0)
    return;
  if (IsMainThread())
    CreateUtilWindow();
  else
    TThread::Synchronize(nullptr, [] { CreateUtilWindow(); });
}

bool PostUtilMessage(uint32_t Msg, uintptr_t Handle) {
  const TMessageTarget Target = UtilWnd.load();
  return Target != 0 && MessageQueue().Post(Target, Msg, Handle, 0);
}

TAfterFetchHandler SetAfterFetchHandler(TAfterFetchHandler Handler) {
  return AfterFetchHandler.exchange(Handler);
}

void FinishExecThread(TExecThread* Thread) {
  Thread->DropHandle();
  std::unique_ptr<Exception> Error = Thread->TakeException();
  {
    TObjectPtr<TExecThread> Free(Thread); // its run has ended: the join is short
    if (Thread->EndMethod())
      Thread->EndMethod()(Error.get());
  }
  if (!Error)
    return;
  if (auto* Ora = dynamic_cast<EOraError*>(Error.get()))
    throw EOraError(Ora->ErrorCode(), Ora->Message(), nullptr);
  Error->Raise(); // a copy of the same class
}

void UtilWndProc(const TMessage& Message) {
  try {
    switch (Message.Msg) {
    case UtilMsgThreadEnd:
      if (auto* Thread = dynamic_cast<TExecThread*>(UtilHandleTarget(Message.WParam)))
        FinishExecThread(Thread);
      break;
    case UtilMsgAfterFetch:
      if (TObject* Target = UtilHandleTarget(Message.WParam))
        if (TAfterFetchHandler Handler = AfterFetchHandler.load())
          Handler(Target);
      break;
    case UtilMsgChangeNotify:
    case UtilMsgAlerterEvent:
    case UtilMsgAlerterTimeOut:
    case UtilMsgAlerterStop:
      if (auto* Receiver = dynamic_cast<TUtilMessageReceiver*>(UtilHandleTarget(Message.WParam)))
        Receiver->UtilMessage(Message.Msg);
      break;
    default:
      break;
    }
  } catch (const Exception& E) {
    if (!ApplicationExceptionHookInstalled())
      throw; // to the queue's error handler, or out of ProcessMessages
    HandleApplicationException(E);
  }
}

// ---------------------------------------------------------------------------
// TTimeoutThread

RENOVO_CLASS_IMPL(TTimeoutThread, TThread)

std::function<void()> TTimeoutThread::BeforeBreakLock;
std::function<void()> TTimeoutThread::BeforeWatch;

TTimeoutThread::TTimeoutThread(std::function<void()> Break) : FBreak(std::move(Break)) {
  Start();
}

TTimeoutThread::~TTimeoutThread() = default;

// Run and Stop both signal FEvent: a watchdog waiting out the call before
// wakes and takes up the state they leave. It resets FEvent itself when it
// begins to watch, so that neither a call that ends just before its watch
// begins nor the next call's start (or a Release) right behind a Stop leaves
// it waiting out a time-out that no longer applies.
void TTimeoutThread::Run(int Timeout) {
  const std::lock_guard<TCriticalSection> Lock(FLock);
  FTimeout = Timeout;
  ++FCalls;
  FPauseEvent.SetEvent();
  FEvent.SetEvent();
}

void TTimeoutThread::Stop() {
  const std::lock_guard<TCriticalSection> Lock(FLock);
  FPauseEvent.ResetEvent();
  FEvent.SetEvent();
}

void TTimeoutThread::TerminatedSet() {
  Run(0); // wakes the thread at once; its time-out of 0 finds it terminated
}

void TTimeoutThread::Release() {
  Terminate();
  if (Started() && ThreadID() != GetCurrentThreadID())
    WaitFor();
}

void TTimeoutThread::Execute() {
  while (!Terminated()) {
    if (FPauseEvent.WaitFor(INFINITE) != wrSignaled)
      continue;
    uint32_t Wait = 0;
    uint64_t Call = 0;
    {
      const std::lock_guard<TCriticalSection> Lock(FLock);
      if (Terminated() || FPauseEvent.WaitFor(0) != wrSignaled)
        continue; // the call ended before its watch began
      FEvent.ResetEvent();
      Call = FCalls;
      Wait = FTimeout > 0 ? static_cast<uint32_t>(FTimeout) * 1000 : 0;
    }
    if (BeforeWatch)
      BeforeWatch();
    if (FEvent.WaitFor(Wait) == wrSignaled)
      continue; // the call ended in time, or another began
    if (BeforeBreakLock)
      BeforeBreakLock();
    const std::lock_guard<TCriticalSection> Lock(FLock);
    if (Terminated())
      break;
    if (FPauseEvent.WaitFor(0) != wrSignaled || FCalls != Call)
      continue; // a Stop (or the next call's Run) came in between
    FPauseEvent.ResetEvent();
    ++FBreaks;
    try {
      FBreak();
    } catch (const Exception&) {
      // The broken call reports; a failed break leaves it to run on.
    }
  }
}

// ---------------------------------------------------------------------------
// TExecThread

RENOVO_CLASS_IMPL(TExecThread, TThread)

TExecThread::TExecThread(TRunMethod RunMethod, TEndMethod EndMethod, const void* Owner)
    : FRunMethod(std::move(RunMethod)), FEndMethod(std::move(EndMethod)), FOwner(Owner),
      FGCHandle(AllocUtilHandle(this)) {}

TExecThread::~TExecThread() {
  FreeUtilHandle(FGCHandle.load());
}

void TExecThread::DropHandle() {
  FreeUtilHandle(FGCHandle.exchange(0));
}

bool TExecThread::WaitRun(uint32_t Timeout) {
  return FRunDone.WaitFor(Timeout) == wrSignaled;
}

void TExecThread::Execute() {
  const uintptr_t Handle = FGCHandle.load();
  try {
    FRunMethod();
  } catch (...) {
    FException = AcquireExceptionObject();
  }
  // A stopped or detached worker's handle is freed: the message finds
  // nothing then.
  PostUtilMessage(UtilMsgThreadEnd, Handle);
}

void TExecThread::DoTerminate() {
  FRunEnded.store(true);
  FRunDone.SetEvent();
  TThread::DoTerminate();
}

// ---------------------------------------------------------------------------
// Detached workers

namespace {
struct TDetached {
  std::mutex Mutex;
  std::vector<TExecThread*> Threads; // owned
};
} // namespace

static TDetached& Detached() {
  static TDetached List;
  return List;
}

uint32_t StopThreadWaitMs = 3000;

void DetachExecThread(TExecThread* Thread) {
  Thread->DropHandle();
  TDetached& D = Detached();
  const std::lock_guard<std::mutex> Lock(D.Mutex);
  D.Threads.push_back(Thread);
}

void WaitDetachedThreads(const void* Owner) {
  std::vector<TExecThread*> Mine;
  {
    TDetached& D = Detached();
    const std::lock_guard<std::mutex> Lock(D.Mutex);
    for (auto It = D.Threads.begin(); It != D.Threads.end();)
      if (!Owner || (*It)->Owner() == Owner) {
        Mine.push_back(*It);
        It = D.Threads.erase(It);
      } else {
        ++It;
      }
  }
  for (TExecThread* Thread : Mine)
    TObjectDeleter()(Thread); // joins: its call has been broken and returns
}

void InitializeOraThreads() {}

void FinalizeOraThreads() {
  WaitDetachedThreads(nullptr);
  if (const TMessageTarget Target = UtilWnd.exchange(0))
    MessageQueue().DeallocateTarget(Target);
  AfterFetchHandler.store(nullptr);
}

} // namespace renovo
