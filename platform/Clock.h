// platform/Clock.h - tick counts and sleeping.
#pragma once

#include <cstdint>

namespace renovo {

// Milliseconds of a monotonic clock, wrapping at 2^32 (about 49.7 days).
uint32_t GetTickCount32();
// Milliseconds from Start to Now across one wrap of the tick count.
inline uint32_t TickElapsed(uint32_t Start, uint32_t Now) { return Now - Start; }
void SleepMs(uint32_t Milliseconds);

} // namespace renovo
