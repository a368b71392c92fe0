// rtl/SyncObjs.h - locks and events for threads of one process.
#pragma once

#include "rtl/System.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace renovo {

// A time-out that never expires, in milliseconds.
constexpr uint32_t INFINITE = 0xFFFFFFFF;

enum TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A recursive lock: the thread that holds it may enter again and must leave
// as often as it entered. lock/unlock make it usable with std::lock_guard.
class TCriticalSection : public TObject {
  RENOVO_CLASS(TCriticalSection)
public:
  TCriticalSection() = default;
  ~TCriticalSection() override;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  // Enters when no other thread holds the lock; never waits.
  bool TryEnter() { return FMutex.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }
  void lock() { Enter(); }
  void unlock() { Leave(); }

private:
  std::recursive_mutex FMutex;
};

// An event that threads wait for. A manual-reset event stays signalled until
// ResetEvent and releases every waiter; an auto-reset event releases one
// waiter and resets itself as it does.
class TEvent : public TObject {
  RENOVO_CLASS(TEvent)
public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false)
      : FManualReset(ManualReset), FSignaled(InitialState) {}
  ~TEvent() override;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // wrSignaled when the event was (or became) signalled within Timeout
  // milliseconds (INFINITE: no limit), else wrTimeout. Timeout 0 only tests.
  TWaitResult WaitFor(uint32_t Timeout = INFINITE);

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  const bool FManualReset;
  bool FSignaled;
};

// A manual-reset event that starts unsignalled.
class TSimpleEvent : public TEvent {
  RENOVO_CLASS(TSimpleEvent)
public:
  TSimpleEvent() : TEvent(/*ManualReset=*/true, /*InitialState=*/false) {}
  ~TSimpleEvent() override;
};

} // namespace renovo
