// platform/Clock.h - tick counts, sleeping, and the local wall-clock time.
#pragma once

#include <cstdint>

namespace renovo {

// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days).
uint32_t GetTickCount32();
// Milliseconds from Start to Now across one wrap of the tick count.
inline uint32_t TickElapsed(uint32_t Start, uint32_t Now) { return Now - Start; }
void SleepMs(uint32_t Milliseconds);

// A local wall-clock time broken into its fields (Month 1 to 12).
struct TLocalClockTime {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
// The local wall-clock time now, in the process's time zone.
TLocalClockTime LocalClockNow();
// Minutes that local time is ahead of UTC at the given local wall-clock time,
// daylight saving included (120 for UTC+2). A time that a clock change skips
// or repeats takes the offset the C library chooses for it.
int LocalTimeOffsetMinutes(int Year, int Month, int Day, int Hour, int Minute, int Second);

} // namespace renovo
