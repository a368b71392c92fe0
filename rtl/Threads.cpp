// rtl/Threads.cpp - TThread on std::thread, and the main thread's queue.
//
// The queue holds requests: a synchronized request lives on the stack of the
// thread that waits for it and is marked Done (with any error) by the main
// thread; a queued request is owned by the queue and freed once it has run or
// been dropped. One mutex guards the queue, the Done marks and the FDone flags
// of threads; MainCond wakes the main thread (a request arrived, or a thread
// it waits for has finished), DoneCond wakes threads waiting for their
// request. The runtime's Finalize fails requests still waiting, so no thread
// waits for a main thread that has stopped. Queuing a request also posts one
// call of CheckSynchronize to the platform's message queue (unless one is
// pending), so a main thread that only pumps that queue serves requests too.
#include "rtl/Threads.h"

#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "rtl/RtlConsts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <system_error>

namespace renovo {

RENOVO_CLASS_IMPL(TThread, TObject)

namespace {

struct TSyncRequest {
  TThreadMethod Method;
  TThread* Thread = nullptr; // not owned; only compared
  bool Async = false;        // queued with Queue: owned by the queue
  bool Done = false;
  std::unique_ptr<Exception> Error;
};

struct TSyncState {
  std::mutex Mutex;
  std::condition_variable MainCond;
  std::condition_variable DoneCond;
  std::deque<TSyncRequest*> Requests;
  bool Running = false; // between the runtime's Initialize and Finalize
};

} // namespace

// Built on first use; lives until the process ends, so threads still running
// during static destruction find it intact.
static TSyncState& SyncState() {
  static TSyncState* State = new TSyncState;
  return *State;
}

// The start hold (SetStartHold). HoldSet spares every thread the lock while
// no hold is set; a held thread waits on Cond until it is terminated or the
// hold is cleared.
namespace {
struct TStartHold {
  std::mutex Mutex;
  std::condition_variable Cond;
  TThread::THoldPredicate Hold;
};
} // namespace

static TStartHold& StartHold() {
  static TStartHold* Hold = new TStartHold;
  return *Hold;
}

static std::atomic<bool> HoldSet{false};

// A call of CheckSynchronize is pending on the platform's message queue; at
// most one is, however many methods are queued.
static std::atomic<bool> GPumpPosted{false};

TThreadID GetCurrentThreadID() {
  return CurrentThreadId();
}

TThreadID MainThreadID() {
  return MainThreadId();
}

static bool OnMainThread() {
  return IsMainThread();
}

void InitializeThreads() {
  TSyncState& S = SyncState();
  std::lock_guard<std::mutex> Lock(S.Mutex);
  S.Running = true;
  GPumpPosted.store(false);
}

void FinalizeThreads() {
  TSyncState& S = SyncState();
  {
    std::lock_guard<std::mutex> Lock(S.Mutex);
    S.Running = false;
    for (TSyncRequest* R : S.Requests) {
      if (R->Async) {
        delete R;
      } else {
        R->Error = std::make_unique<EThread>(LoadResString(SSyncAbandoned));
        R->Done = true;
      }
    }
    S.Requests.clear();
  }
  S.DoneCond.notify_all();
}

// Adds R to the queue and wakes the main thread; raises EThread when the
// runtime has stopped (nothing would run R).
static void Enqueue(TSyncRequest* R) {
  TSyncState& S = SyncState();
  {
    std::lock_guard<std::mutex> Lock(S.Mutex);
    if (!S.Running)
      throw EThread(LoadResString(SSyncAbandoned));
    S.Requests.push_back(R);
  }
  S.MainCond.notify_all();
  if (!GPumpPosted.exchange(true) && !MessageQueue().PostProc([] {
        GPumpPosted.store(false);
        CheckSynchronize(0);
      }))
    GPumpPosted.store(false); // refused: CheckSynchronize still serves the request
}

// Takes the next request, or nullptr when the queue is empty.
static TSyncRequest* TakeRequest() {
  TSyncState& S = SyncState();
  std::lock_guard<std::mutex> Lock(S.Mutex);
  if (S.Requests.empty())
    return nullptr;
  TSyncRequest* R = S.Requests.front();
  S.Requests.pop_front();
  return R;
}

static void RunRequest(TSyncRequest* R) {
  TSyncState& S = SyncState();
  if (R->Async) {
    std::unique_ptr<TSyncRequest> Owned(R);
    try {
      R->Method();
    } catch (...) {
      HandleApplicationException(*AcquireExceptionObject());
    }
    return;
  }
  std::unique_ptr<Exception> Error;
  try {
    R->Method();
  } catch (...) {
    Error = AcquireExceptionObject();
  }
  {
    std::lock_guard<std::mutex> Lock(S.Mutex);
    R->Error = std::move(Error);
    R->Done = true;
  }
  S.DoneCond.notify_all();
}

bool CheckSynchronize(uint32_t Timeout) {
  if (!OnMainThread())
    throw EThread(FormatRes(SCheckSynchronizeError, {GetCurrentThreadID()}));
  TSyncState& S = SyncState();
  size_t Count;
  {
    std::unique_lock<std::mutex> Lock(S.Mutex);
    const auto Queued = [&S] { return !S.Requests.empty(); };
    if (Timeout == INFINITE)
      S.MainCond.wait(Lock, Queued);
    else if (Timeout > 0)
      S.MainCond.wait_for(Lock, std::chrono::milliseconds(Timeout), Queued);
    Count = S.Requests.size();
  }
  // One at a time: a method may destroy a thread whose queued methods must
  // then no longer run.
  bool Ran = false;
  for (; Count > 0; --Count) {
    TSyncRequest* R = TakeRequest();
    if (!R)
      break;
    RunRequest(R);
    Ran = true;
  }
  return Ran;
}

// ---------------------------------------------------------------------------
// TThread

void TThread::Synchronize(TThread* Thread, TThreadMethod Method) {
  if (OnMainThread()) {
    Method();
    return;
  }
  TSyncRequest R;
  R.Method = std::move(Method);
  R.Thread = Thread;
  Enqueue(&R);
  TSyncState& S = SyncState();
  {
    std::unique_lock<std::mutex> Lock(S.Mutex);
    S.DoneCond.wait(Lock, [&R] { return R.Done; });
  }
  if (R.Error)
    R.Error->Raise();
}

void TThread::Queue(TThread* Thread, TThreadMethod Method) {
  if (OnMainThread()) {
    Method();
    return;
  }
  auto R = std::make_unique<TSyncRequest>();
  R->Method = std::move(Method);
  R->Thread = Thread;
  R->Async = true;
  Enqueue(R.get());
  R.release(); // the queue owns it now
}

void TThread::RemoveQueuedEvents(TThread* Thread) {
  TSyncState& S = SyncState();
  std::lock_guard<std::mutex> Lock(S.Mutex);
  std::erase_if(S.Requests, [Thread](TSyncRequest* R) {
    if (!R->Async || R->Thread != Thread)
      return false;
    delete R;
    return true;
  });
}

// Until Done holds, answers every method Thread hands the main thread
// without running it: a queued one is dropped, a synchronized one gets
// SSyncAbandoned raised in Thread, so that a thread being destroyed ends
// without reaching any code of its user.
static void AbandonRequestsUntil(TThread* Thread, const std::atomic<bool>& Done) {
  TSyncState& S = SyncState();
  std::unique_lock<std::mutex> Lock(S.Mutex);
  const auto Its = [Thread](const TSyncRequest* R) { return R->Thread == Thread; };
  for (;;) {
    bool Answered = false;
    std::erase_if(S.Requests, [&](TSyncRequest* R) {
      if (!Its(R))
        return false;
      if (R->Async) {
        delete R;
      } else {
        R->Error = std::make_unique<EThread>(LoadResString(SSyncAbandoned));
        R->Done = true;
        Answered = true;
      }
      return true;
    });
    if (Answered)
      S.DoneCond.notify_all();
    if (Done.load())
      return;
    S.MainCond.wait(Lock, [&] {
      return Done.load() || std::any_of(S.Requests.begin(), S.Requests.end(), Its);
    });
  }
}

TThread::~TThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach(); // freed by its own thread: FreeOnTerminate, or Execute deleting it
    } else {
      // Deleted without Free: it is stopped and waited for, but none of the
      // methods it hands the main thread runs any more.
      SetTerminated();
      AbandonRequestsUntil(this, FDone);
      std::lock_guard<std::mutex> Lock(FJoinMutex);
      try {
        FThread.join();
      } catch (const std::system_error&) {
        // Raised only for a broken std::thread; a destructor does not throw.
      }
    }
  }
  RemoveQueuedEvents(this);
}

void TThread::Start() {
  std::lock_guard<std::mutex> Lock(FStartMutex);
  if (FStarted.exchange(true))
    throw EThread(LoadResString(SThreadStartError));
  try {
    FThread = std::thread(&TThread::Run, this);
  } catch (const std::system_error& E) {
    FStarted.store(false);
    throw EThread(FormatRes(SThreadCreateError, {E.what()}));
  }
}

void TThread::Run(TThread* Self) {
  {
    // Start stores FThread before it lets go of this lock.
    std::lock_guard<std::mutex> Lock(Self->FStartMutex);
  }
  Self->FThreadID.store(GetCurrentThreadID());
  if (HoldSet.load()) {
    TStartHold& H = StartHold();
    std::unique_lock<std::mutex> Lock(H.Mutex);
    if (H.Hold && H.Hold(*Self))
      H.Cond.wait(Lock, [&H, Self] { return Self->Terminated() || !H.Hold; });
  }
  try {
    if (!Self->Terminated())
      Self->Execute();
  } catch (...) {
    Self->FFatalException = AcquireExceptionObject();
  }
  const bool FreeThread = Self->FreeOnTerminate();
  Self->FFinished.store(true);
  try {
    Self->DoTerminate();
  } catch (...) {
    if (!Self->FFatalException)
      Self->FFatalException = AcquireExceptionObject();
  }
  if (FreeThread) {
    if (Self->FFatalException) {
      try {
        HandleApplicationException(*Self->FFatalException);
      } catch (...) {
        // A hook that raises has nowhere to raise to on a thread of its own.
      }
    }
    TObjectDeleter()(Self); // an error of its teardown goes to the hook as well
    return;
  }
  TSyncState& S = SyncState();
  {
    std::lock_guard<std::mutex> Lock(S.Mutex);
    Self->FDone.store(true);
  }
  S.MainCond.notify_all();
}

void TThread::BeforeDestruction() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) {
    Terminate();
    Join();
  }
  TObject::BeforeDestruction();
}

void TThread::Terminate() {
  SetTerminated();
  TerminatedSet();
}

void TThread::SetTerminated() {
  FTerminated.store(true);
  if (HoldSet.load()) {
    TStartHold& H = StartHold();
    // Taken and let go, so that a held thread between its look at the flag
    // and its wait cannot miss the call.
    { std::lock_guard<std::mutex> Lock(H.Mutex); }
    H.Cond.notify_all();
  }
}

void TThread::SetStartHold(THoldPredicate Hold) {
  TStartHold& H = StartHold();
  {
    std::lock_guard<std::mutex> Lock(H.Mutex);
    H.Hold = std::move(Hold);
    HoldSet.store(static_cast<bool>(H.Hold));
  }
  H.Cond.notify_all(); // a cleared hold lets the held threads go
}

void TThread::TerminatedSet() {}

void TThread::DoTerminate() {
  if (FOnTerminate)
    Synchronize(this, [this] { FOnTerminate(this); });
}

void TThread::Join() {
  if (OnMainThread()) {
    TSyncState& S = SyncState();
    while (!FDone.load()) {
      {
        std::unique_lock<std::mutex> Lock(S.Mutex);
        S.MainCond.wait(Lock, [&] { return FDone.load() || !S.Requests.empty(); });
      }
      CheckSynchronize(0);
    }
  }
  std::lock_guard<std::mutex> Lock(FJoinMutex);
  if (FThread.joinable())
    FThread.join();
}

uint32_t TThread::WaitFor() {
  if (FreeOnTerminate())
    throw EThread(LoadResString(SThreadWaitFreeOnTerminate));
  if (!Started())
    throw EThread(LoadResString(SThreadWaitNotStarted));
  if (ThreadID() == GetCurrentThreadID())
    throw EThread(LoadResString(SThreadWaitSelf));
  Join();
  return static_cast<uint32_t>(FReturnValue);
}

} // namespace renovo
