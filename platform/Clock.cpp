// platform/Clock.cpp - what every OS shares of the clocks: the
// seam that lets tests replace them.
#include "platform/Clock.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TClock::~TClock() = default;

static TSeam<TClock> ClockSeam;

TClock& Clock() {
  return ClockSeam.Get();
}

TClock* SetClock(TClock* C) {
  return ClockSeam.Set(C);
}

} // namespace renovo
