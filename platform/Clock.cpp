// platform/Clock.cpp - tick counts and sleeping on a monotonic clock.
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace renovo {

uint32_t GetTickCount32() {
  timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  const uint64_t Ms = static_cast<uint64_t>(Ts.tv_sec) * 1000u + static_cast<uint64_t>(Ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(Ms);
}

void SleepMs(uint32_t Milliseconds) {
  timespec Req{static_cast<time_t>(Milliseconds / 1000), static_cast<long>(Milliseconds % 1000) * 1000000L};
  while (::nanosleep(&Req, &Req) != 0 && errno == EINTR) {
  }
}

} // namespace renovo
