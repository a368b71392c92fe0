// platform/MessageQueuePrivate.h - the system's part of a message queue.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

namespace renovo {

class TMessageQueue;

// What the system adds to a queue. On Windows it is a hidden message-only
// window of the main thread: a message posted to it (PostMessageW) rouses the
// thread's message loop whenever something is queued, and a window timer
// (SetTimer) when the earliest queue timer is due, and its window procedure
// then runs the queue's ProcessMessages. So a program that runs a Windows
// message loop of its own (GetMessageW and DispatchMessageW, or a modal loop)
// has the queue dispatched by it. Elsewhere it does nothing. No call fails:
// without a window the queue still serves ProcessMessages and
// WaitForMessages.
class TQueueWindow {
public:
  explicit TQueueWindow(TMessageQueue& Queue);
  ~TQueueWindow();
  TQueueWindow(const TQueueWindow&) = delete;
  TQueueWindow& operator=(const TQueueWindow&) = delete;

  // Makes the window when called on the main thread and there is none yet;
  // does nothing elsewhere.
  void Attach();
  // Any thread: something was queued, or the timers changed.
  void Notify();
  // Main thread: the earliest timer is due in DelayMs; UINT64_MAX for none.
  void Arm(uint64_t DelayMs);
  // What a handler threw while the window procedure dispatched, with no
  // error handler installed (it may not leave through the system's code);
  // the next ProcessMessages raises it.
  std::exception_ptr TakeHeldError();

  struct TImpl; // per system

private:
  std::unique_ptr<TImpl> FImpl;
};

// Waits up to TimeoutMs for one message of the calling thread's Windows
// message queue and dispatches it as a program's message loop does; false
// when none came (and always where there is no such queue). For tests.
bool DispatchOneSystemMessage(uint32_t TimeoutMs);

} // namespace renovo
