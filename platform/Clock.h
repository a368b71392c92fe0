// platform/Clock.h - tick counts, wall-clock time, the local time zone and
// sleeping, behind a replaceable seam so tests can control time.
#pragma once

#include <cstdint>

namespace renovo {

// The local time zone at one moment.
struct TTimeZoneOffset {
  int32_t OffsetMinutes = 0; // minutes east of UTC, daylight saving included
  bool Daylight = false;     // daylight saving time is in force
};

// The clocks of the process. Tests install a subclass through SetClock.
class TClock {
public:
  virtual ~TClock();
  // Milliseconds of a monotonic clock; never wraps.
  virtual uint64_t TickCount64();
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual int64_t UnixTimeMs();
  // The local zone's offset and daylight flag at UnixSeconds, after the TZ
  // environment variable (read anew at each call) or the system's zone.
  virtual TTimeZoneOffset LocalTimeZone(int64_t UnixSeconds);
  virtual void Sleep(uint32_t Milliseconds);
};

// The clock in use; the system's unless a test replaced it.
TClock& Clock();
// Installs C (not owned; nullptr restores the system's) and returns the previous one.
TClock* SetClock(TClock* C);

// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days).
inline uint32_t GetTickCount32() {
  return static_cast<uint32_t>(Clock().TickCount64());
}
// Milliseconds from Start to Now across one wrap of the tick count.
inline uint32_t TickElapsed(uint32_t Start, uint32_t Now) {
  return Now - Start;
}
inline void SleepMs(uint32_t Milliseconds) {
  Clock().Sleep(Milliseconds);
}

} // namespace renovo
