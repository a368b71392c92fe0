// tests/oracle/provider/OraPumpMessages.h - serving the main thread's queue
// while a test waits for what the provider's threads post to it.
#pragma once

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "rtl/Threads.h"
#include "testing/TestUtils.h"

#include <cstdint>

namespace renovo {

// Serves the main thread's queue until Done or EventWaitMs; false on the
// time-out.
template <class Pred>
bool PumpUntil(Pred Done) {
  const uint64_t Start = Clock().TickCount64();
  while (!Done()) {
    if (Clock().TickCount64() - Start > EventWaitMs)
      return false;
    MessageQueue().WaitForMessages(20);
    MessageQueue().ProcessMessages();
    CheckSynchronize();
  }
  return true;
}

} // namespace renovo
