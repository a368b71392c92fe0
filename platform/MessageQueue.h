// platform/MessageQueue.h - the main thread's message queue, which serves as
// hidden windows, posted window messages and window timers: targets that
// receive messages, messages posted to them from any thread, timers that
// deliver to them at an interval, and closures run on the main thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace renovo {

// A receiver of messages, like a hidden window; 0 is none.
using TMessageTarget = uint64_t;

// Message numbers with a fixed meaning: a timer's tick (WParam holds the
// timer's id) and the first number free for the program's own messages.
enum : uint32_t { mqTimer = 0x0113, mqUser = 0x0400 };

struct TMessage {
  TMessageTarget Target = 0;
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

using TMessageHandler = std::function<void(const TMessage& Message)>;
// Receives what a handler or closure threw while messages were dispatched.
using TDispatchErrorHandler = std::function<void(std::exception_ptr Error)>;

// The queue. Messages and closures are dispatched on the main thread, in the
// order they were posted, by ProcessMessages; timers are dispatched there
// too, after the posted messages, when they are due. Any thread may post,
// wake the main thread, and start or stop timers. A target that is
// deallocated takes its pending messages and its timers with it, and nothing
// is delivered to it afterwards. On Windows the queue also has a hidden
// message-only window of the main thread (made at its first use there), so a
// Windows message loop of the program (GetMessageW and DispatchMessageW, or a
// modal loop) dispatches it too; what a handler throws there, with no error
// handler installed, waits for the next ProcessMessages. Tests install a
// subclass through SetMessageQueue to make posting or timers fail.
class TMessageQueue {
public:
  TMessageQueue();
  virtual ~TMessageQueue();
  TMessageQueue(const TMessageQueue&) = delete;
  TMessageQueue& operator=(const TMessageQueue&) = delete;

  TMessageTarget AllocateTarget(TMessageHandler Handler);
  void DeallocateTarget(TMessageTarget Target);
  bool TargetExists(TMessageTarget Target);

  // Queues a message for Target; false when Target does not exist.
  virtual bool Post(TMessageTarget Target, uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);
  // Queues Proc to run on the main thread, in order with the messages.
  virtual bool PostProc(std::function<void()> Proc);
  // Removes the first pending message Msg of Target; false when there is none.
  bool RemovePending(TMessageTarget Target, uint32_t Msg);
  // Makes a WaitForMessages in progress (or the next one) return at once.
  void Wake();

  // Starts (or restarts with a new interval) the timer Id of Target: every
  // IntervalMs milliseconds (10 at least) a mqTimer message with WParam Id
  // becomes due. A timer that fell behind fires once, not once per interval
  // missed. False when Target does not exist or the timer is refused.
  virtual bool StartTimer(TMessageTarget Target, uintptr_t Id, uint32_t IntervalMs);
  bool StopTimer(TMessageTarget Target, uintptr_t Id);

  // Dispatches the messages and closures that were pending when it was
  // called, then the timers that are due, each once. Only the main thread
  // dispatches: on other threads this does nothing. Answers whether anything
  // was dispatched. What a handler throws goes to the error handler; with
  // none installed it leaves ProcessMessages, and the rest stays queued.
  bool ProcessMessages();
  // Waits until something is pending or due, Wake is called, or TimeoutMs
  // passes; answers whether something is pending or due or a wake came.
  bool WaitForMessages(uint32_t TimeoutMs);

  void SetOnDispatchError(TDispatchErrorHandler Handler);
  // Drops every pending message and closure and every timer.
  void Clear();

private:
  struct TState; // defined in MessageQueue.cpp
  void Dispatch(const std::function<void()>& Run);
  std::unique_ptr<TState> FState;
};

// The queue in use; the process's unless a test replaced it.
TMessageQueue& MessageQueue();
// Installs Queue (not owned; nullptr restores the process's) and returns the previous one.
TMessageQueue* SetMessageQueue(TMessageQueue* Queue);

// Whether the calling thread is the process's main thread.
bool IsMainThread();

} // namespace renovo
