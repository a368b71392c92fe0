// platform/ClockWin.cpp - the system clocks on Windows: the performance
// counter, the system time and the time zone's rules for the local offset.
#include "platform/Clock.h"
#include "platform/WinPrivate.h"

namespace renovo {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t FileTimeUnixEpoch = 116444736000000000ULL;

// GetTickCount64 moves in steps of the timer interrupt (about 16 ms), so a
// short wait could measure as none; the performance counter is monotonic too
// and counts whole milliseconds.
uint64_t TClock::TickCount64() {
  static const uint64_t Frequency = [] {
    LARGE_INTEGER F;
    ::QueryPerformanceFrequency(&F);
    return static_cast<uint64_t>(F.QuadPart);
  }();
  LARGE_INTEGER Now;
  ::QueryPerformanceCounter(&Now);
  const auto Count = static_cast<uint64_t>(Now.QuadPart);
  return Count / Frequency * 1000 + Count % Frequency * 1000 / Frequency;
}

int64_t TClock::UnixTimeMs() {
  FILETIME Ft;
  ::GetSystemTimeAsFileTime(&Ft);
  const uint64_t T = (static_cast<uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime;
  return static_cast<int64_t>(T - FileTimeUnixEpoch) / 10000;
}

// The zone's rules for the year of UnixSeconds applied to that moment: the
// offset is the local wall time minus UTC.
TTimeZoneOffset TClock::LocalTimeZone(int64_t UnixSeconds) {
  TTimeZoneOffset Zone;
  const uint64_t T =
      static_cast<uint64_t>(UnixSeconds * 10000000 + static_cast<int64_t>(FileTimeUnixEpoch));
  FILETIME Utc{static_cast<DWORD>(T), static_cast<DWORD>(T >> 32)}, Local;
  SYSTEMTIME UtcSt, LocalSt;
  TIME_ZONE_INFORMATION Tz;
  if (!::FileTimeToSystemTime(&Utc, &UtcSt) ||
      ::GetTimeZoneInformation(&Tz) == TIME_ZONE_ID_INVALID ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &UtcSt, &LocalSt) ||
      !::SystemTimeToFileTime(&LocalSt, &Local))
    return Zone;
  const uint64_t L = (static_cast<uint64_t>(Local.dwHighDateTime) << 32) | Local.dwLowDateTime;
  Zone.OffsetMinutes =
      static_cast<int32_t>((static_cast<int64_t>(L) - static_cast<int64_t>(T)) / 600000000);
  Zone.Daylight = Zone.OffsetMinutes != -Tz.Bias - Tz.StandardBias && Tz.DaylightDate.wMonth != 0;
  return Zone;
}

void TClock::Sleep(uint32_t Milliseconds) {
  ::Sleep(Milliseconds);
}

} // namespace renovo
