// platform/ClockPosix.cpp - the system clocks: CLOCK_MONOTONIC, CLOCK_REALTIME and
// the C library's local-time conversion.
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace renovo {

uint64_t TClock::TickCount64() {
  timespec Ts;
  ::clock_gettime(CLOCK_MONOTONIC, &Ts);
  return static_cast<uint64_t>(Ts.tv_sec) * 1000u + static_cast<uint64_t>(Ts.tv_nsec) / 1000000u;
}

int64_t TClock::UnixTimeMs() {
  timespec Ts;
  ::clock_gettime(CLOCK_REALTIME, &Ts);
  return static_cast<int64_t>(Ts.tv_sec) * 1000 + Ts.tv_nsec / 1000000;
}

TTimeZoneOffset TClock::LocalTimeZone(int64_t UnixSeconds) {
  ::tzset(); // localtime_r need not look at TZ again by itself
  const time_t T = static_cast<time_t>(UnixSeconds);
  tm Local;
  TTimeZoneOffset Zone;
  if (::localtime_r(&T, &Local)) {
    Zone.OffsetMinutes = static_cast<int32_t>(Local.tm_gmtoff / 60);
    Zone.Daylight = Local.tm_isdst > 0;
  }
  return Zone;
}

void TClock::Sleep(uint32_t Milliseconds) {
  timespec Req{static_cast<time_t>(Milliseconds / 1000),
               static_cast<long>(Milliseconds % 1000) * 1000000L};
  while (::nanosleep(&Req, &Req) != 0 && errno == EINTR) {
  }
}

} // namespace renovo
