// platform/Clock.cpp - tick counts and sleeping on a monotonic clock; local
// time through the C library's time-zone rules.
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

TLocalClockTime LocalClockNow() {
  timespec Ts;
  ::clock_gettime(CLOCK_REALTIME, &Ts);
  tm Local;
  ::localtime_r(&Ts.tv_sec, &Local);
  return {Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
          Local.tm_min,         Local.tm_sec,     static_cast<int>(Ts.tv_nsec / 1000000)};
}

int LocalTimeOffsetMinutes(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  tm Local{};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  Local.tm_isdst = -1;
  if (::mktime(&Local) == static_cast<time_t>(-1) && Local.tm_gmtoff == 0)
    return 0;
  return static_cast<int>(Local.tm_gmtoff / 60);
}

} // namespace renovo
