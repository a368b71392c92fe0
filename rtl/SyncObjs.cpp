// rtl/SyncObjs.cpp - critical sections and events on the standard library's
// mutexes and condition variables.
#include "rtl/SyncObjs.h"

#include <chrono>

namespace renovo {

RENOVO_CLASS_IMPL(TCriticalSection, TObject)
RENOVO_CLASS_IMPL(TEvent, TObject)
RENOVO_CLASS_IMPL(TSimpleEvent, TEvent)

TCriticalSection::~TCriticalSection() = default;
TEvent::~TEvent() = default;
TSimpleEvent::~TSimpleEvent() = default;

void TEvent::SetEvent() {
  // Notify under the lock: a released waiter may free the event as soon as it
  // can take the lock, so nothing may touch the event after the lock is gone.
  std::lock_guard<std::mutex> Lock(FMutex);
  FSignaled = true;
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> Lock(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> Lock(FMutex);
  const auto Signaled = [this] { return FSignaled; };
  if (Timeout == INFINITE)
    FCond.wait(Lock, Signaled);
  else if (!FCond.wait_for(Lock, std::chrono::milliseconds(Timeout), Signaled))
    return wrTimeout;
  if (!FManualReset)
    FSignaled = false;
  return wrSignaled;
}

} // namespace renovo
