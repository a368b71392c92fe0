// platform/MessageQueue.cpp - the main thread's message queue.
//
// One lock guards the targets, the FIFO of messages and closures, and the
// timers. Dispatching takes one entry out under the lock and runs it outside,
// so handlers may post, start timers, deallocate targets (their own too) or
// run a nested ProcessMessages. A handler is held by a shared pointer while
// it runs, so deallocating its target meanwhile does not destroy it. The
// system's part (MessageQueuePrivate.h) is told of every change, so that a
// system message loop dispatches the queue too.
#include "platform/MessageQueue.h"

#include "platform/Clock.h"
#include "platform/MessageQueuePrivate.h"
#include "platform/Process.h"
#include "platform/SeamPrivate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace renovo {

static constexpr uint32_t MinTimerInterval = 10;

struct TMessageQueue::TState {
  struct TEntry {
    uint64_t Seq = 0;
    TMessage Message;
    std::function<void()> Proc; // set for a closure
  };
  struct TTimer {
    TMessageTarget Target = 0;
    uintptr_t Id = 0;
    uint32_t Interval = 0;
    uint64_t Due = 0;    // Clock().TickCount64() when it fires next
    uint64_t Serial = 0; // tells a restarted timer from the one it replaced
  };

  std::mutex Lock;
  std::condition_variable Signal;
  std::unordered_map<TMessageTarget, std::shared_ptr<TMessageHandler>> Targets;
  std::deque<TEntry> Queue;
  std::vector<TTimer> Timers;
  TMessageTarget NextTarget = 1;
  uint64_t NextSeq = 1;
  uint64_t NextSerial = 1;
  bool Woken = false;
  TDispatchErrorHandler OnDispatchError;
  std::unique_ptr<TQueueWindow> Window;

  // Under Lock.
  bool Pending(uint64_t Now) const {
    if (Woken || !Queue.empty())
      return true;
    return std::any_of(Timers.begin(), Timers.end(), [&](const TTimer& T) { return T.Due <= Now; });
  }
  std::vector<TTimer>::iterator FindTimer(TMessageTarget Target, uintptr_t Id) {
    return std::find_if(Timers.begin(), Timers.end(),
                        [&](const TTimer& T) { return T.Target == Target && T.Id == Id; });
  }
  void Enqueue(TEntry Entry) {
    Entry.Seq = NextSeq++;
    Queue.push_back(std::move(Entry));
    Signal.notify_all();
  }
  // Tells the system's part that the timers changed: the main thread sets
  // its window timer to the earliest due time, other threads rouse the main
  // thread to do it. Not under Lock.
  void TimersChanged() {
    if (!IsMainThread()) {
      Window->Notify();
      return;
    }
    uint64_t Delay = UINT64_MAX;
    {
      std::lock_guard<std::mutex> Guard(Lock);
      const uint64_t Now = Clock().TickCount64();
      for (const TTimer& T : Timers)
        Delay = std::min(Delay, T.Due > Now ? T.Due - Now : 0);
    }
    Window->Arm(Delay);
  }
};

// The system's part makes its window at the queue's first use on the main
// thread, so a program that never uses the queue opens no window.
TMessageQueue::TMessageQueue() : FState(std::make_unique<TState>()) {
  FState->Window = std::make_unique<TQueueWindow>(*this);
}

TMessageQueue::~TMessageQueue() = default;

TMessageTarget TMessageQueue::AllocateTarget(TMessageHandler Handler) {
  FState->Window->Attach();
  std::lock_guard<std::mutex> Guard(FState->Lock);
  const TMessageTarget Target = FState->NextTarget++;
  FState->Targets.emplace(Target, std::make_shared<TMessageHandler>(std::move(Handler)));
  return Target;
}

void TMessageQueue::DeallocateTarget(TMessageTarget Target) {
  std::shared_ptr<TMessageHandler> Handler; // released after the lock, as it may own things
  std::lock_guard<std::mutex> Guard(FState->Lock);
  auto It = FState->Targets.find(Target);
  if (It == FState->Targets.end())
    return;
  Handler = std::move(It->second);
  FState->Targets.erase(It);
  auto& Q = FState->Queue;
  Q.erase(std::remove_if(Q.begin(), Q.end(),
                         [&](const TState::TEntry& E) { return E.Message.Target == Target; }),
          Q.end());
  auto& T = FState->Timers;
  T.erase(std::remove_if(T.begin(), T.end(),
                         [&](const TState::TTimer& X) { return X.Target == Target; }),
          T.end());
}

bool TMessageQueue::TargetExists(TMessageTarget Target) {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  return FState->Targets.count(Target) != 0;
}

bool TMessageQueue::Post(TMessageTarget Target, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  FState->Window->Attach();
  std::lock_guard<std::mutex> Guard(FState->Lock);
  if (FState->Targets.count(Target) == 0)
    return false;
  TState::TEntry Entry;
  Entry.Message = {Target, Msg, WParam, LParam};
  FState->Enqueue(std::move(Entry));
  FState->Window->Notify();
  return true;
}

bool TMessageQueue::PostProc(std::function<void()> Proc) {
  FState->Window->Attach();
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    TState::TEntry Entry;
    Entry.Proc = std::move(Proc);
    FState->Enqueue(std::move(Entry));
  }
  FState->Window->Notify();
  return true;
}

bool TMessageQueue::RemovePending(TMessageTarget Target, uint32_t Msg) {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  auto& Q = FState->Queue;
  const auto It = std::find_if(Q.begin(), Q.end(), [&](const TState::TEntry& E) {
    return !E.Proc && E.Message.Target == Target && E.Message.Msg == Msg;
  });
  if (It == Q.end())
    return false;
  Q.erase(It);
  return true;
}

void TMessageQueue::Wake() {
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    FState->Woken = true;
    FState->Signal.notify_all();
  }
  FState->Window->Notify();
}

bool TMessageQueue::StartTimer(TMessageTarget Target, uintptr_t Id, uint32_t IntervalMs) {
  FState->Window->Attach();
  const uint32_t Interval = std::max(IntervalMs, MinTimerInterval);
  const uint64_t Now = Clock().TickCount64();
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    if (FState->Targets.count(Target) == 0)
      return false;
    auto It = FState->FindTimer(Target, Id);
    if (It == FState->Timers.end())
      It = FState->Timers.insert(FState->Timers.end(), TState::TTimer{Target, Id, 0, 0, 0});
    It->Interval = Interval;
    It->Due = Now + Interval;
    It->Serial = FState->NextSerial++;
    FState->Signal.notify_all();
  }
  FState->TimersChanged();
  return true;
}

bool TMessageQueue::StopTimer(TMessageTarget Target, uintptr_t Id) {
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    const auto It = FState->FindTimer(Target, Id);
    if (It == FState->Timers.end())
      return false;
    FState->Timers.erase(It);
  }
  FState->TimersChanged();
  return true;
}

void TMessageQueue::Dispatch(const std::function<void()>& Run) {
  try {
    Run();
  } catch (...) {
    TDispatchErrorHandler OnError;
    {
      std::lock_guard<std::mutex> Guard(FState->Lock);
      OnError = FState->OnDispatchError;
    }
    if (!OnError)
      throw;
    OnError(std::current_exception());
  }
}

bool TMessageQueue::ProcessMessages() {
  if (!IsMainThread())
    return false;
  FState->Window->Attach();
  if (std::exception_ptr Held = FState->Window->TakeHeldError())
    std::rethrow_exception(Held);
  // However the dispatch ends, the window timer follows the timers left.
  struct TRearm {
    TState& State;
    ~TRearm() { State.TimersChanged(); }
  } Rearm{*FState};
  bool Any = false;
  uint64_t Last;
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    Last = FState->NextSeq - 1;
    FState->Woken = false;
  }
  for (;;) {
    TState::TEntry Entry;
    std::shared_ptr<TMessageHandler> Handler;
    {
      std::lock_guard<std::mutex> Guard(FState->Lock);
      auto& Q = FState->Queue;
      if (Q.empty() || Q.front().Seq > Last)
        break;
      Entry = std::move(Q.front());
      Q.pop_front();
      if (!Entry.Proc) {
        const auto It = FState->Targets.find(Entry.Message.Target);
        if (It == FState->Targets.end())
          continue;
        Handler = It->second;
      }
    }
    Any = true;
    if (Entry.Proc)
      Dispatch(Entry.Proc);
    else
      Dispatch([&] { (*Handler)(Entry.Message); });
  }
  // Timers due now, earliest first; each is looked up again before it fires,
  // as an earlier handler may have stopped or restarted it.
  const uint64_t Now = Clock().TickCount64();
  std::vector<TState::TTimer> Due;
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    for (const TState::TTimer& T : FState->Timers)
      if (T.Due <= Now)
        Due.push_back(T);
  }
  std::sort(Due.begin(), Due.end(), [](const TState::TTimer& A, const TState::TTimer& B) {
    return A.Due != B.Due ? A.Due < B.Due : A.Serial < B.Serial;
  });
  for (const TState::TTimer& T : Due) {
    std::shared_ptr<TMessageHandler> Handler;
    {
      std::lock_guard<std::mutex> Guard(FState->Lock);
      const auto It = FState->FindTimer(T.Target, T.Id);
      const auto Owner = FState->Targets.find(T.Target);
      if (It == FState->Timers.end() || It->Serial != T.Serial || Owner == FState->Targets.end())
        continue;
      It->Due = Now + It->Interval;
      Handler = Owner->second;
    }
    Any = true;
    const TMessage Tick{T.Target, mqTimer, T.Id, 0};
    Dispatch([&] { (*Handler)(Tick); });
  }
  return Any;
}

bool TMessageQueue::WaitForMessages(uint32_t TimeoutMs) {
  FState->Window->Attach();
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::unique_lock<std::mutex> Guard(FState->Lock);
  for (;;) {
    const uint64_t Now = Clock().TickCount64();
    if (FState->Pending(Now)) {
      FState->Woken = false;
      return true;
    }
    auto Until = Deadline;
    for (const TState::TTimer& T : FState->Timers)
      Until = std::min(Until,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(T.Due - Now));
    if (FState->Signal.wait_until(Guard, Until) == std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= Deadline) {
      const bool Result = FState->Pending(Clock().TickCount64());
      FState->Woken = false;
      return Result;
    }
  }
}

void TMessageQueue::SetOnDispatchError(TDispatchErrorHandler Handler) {
  std::lock_guard<std::mutex> Guard(FState->Lock);
  FState->OnDispatchError = std::move(Handler);
}

void TMessageQueue::Clear() {
  std::deque<TState::TEntry> Dropped; // closures are destroyed outside the lock
  std::lock_guard<std::mutex> Guard(FState->Lock);
  Dropped.swap(FState->Queue);
  FState->Timers.clear();
  FState->Woken = false;
}

static TSeam<TMessageQueue> MessageQueueSeam;

TMessageQueue& MessageQueue() {
  return MessageQueueSeam.Get();
}

TMessageQueue* SetMessageQueue(TMessageQueue* Queue) {
  return MessageQueueSeam.Set(Queue);
}

bool IsMainThread() {
  return CurrentThreadId() == MainThreadId();
}

} // namespace renovo
