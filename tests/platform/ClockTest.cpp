// Tests of the clocks.
#include "platform/Clock.h"

#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace renovo {
namespace {

TEST(ClockTest, TickCountWrapsAndElapsedSpansTheWrap) {
  struct TFakeClock : TClock {
    uint64_t Now = 0;
    uint64_t TickCount64() override { return Now; }
  } Fake;
  TClock* Previous = SetClock(&Fake);
  Fake.Now = 0x1FFFFFFF0ull;
  const uint32_t Start = GetTickCount32();
  EXPECT_EQ(Start, 0xFFFFFFF0u);
  Fake.Now += 0x20;
  EXPECT_EQ(GetTickCount32(), 0x10u);
  EXPECT_EQ(TickElapsed(Start, GetTickCount32()), 0x20u);
  SetClock(Previous);
  EXPECT_NE(&Clock(), &Fake);
}

TEST(ClockTest, LocalTimeZoneFollowsTheRules) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX zone rules in TZ: Windows takes the zone from its settings";
#endif
  const char* Saved = std::getenv("TZ");
  const std::string SavedTz = Saved ? Saved : "";
  // Central European rules, given inline so no zone database is needed.
  SetTestEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t UnixSeconds;
    int32_t Offset;
    bool Daylight;
  };
  const Case Cases[] = {
      {1704067200, 60, false}, // 2024-01-01 00:00 UTC
      {1719792000, 120, true}, // 2024-07-01 00:00 UTC
      {1711846800, 120, true}, // 2024-03-31 01:00 UTC, the first moment of summer time
      {1711846799, 60, false}, // one second before
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.UnixSeconds);
    const TTimeZoneOffset Zone = Clock().LocalTimeZone(C.UnixSeconds);
    EXPECT_EQ(Zone.OffsetMinutes, C.Offset);
    EXPECT_EQ(Zone.Daylight, C.Daylight);
  }
  SetTestEnv("TZ", "UTC0");
  EXPECT_EQ(Clock().LocalTimeZone(1719792000).OffsetMinutes, 0);
  if (Saved)
    SetTestEnv("TZ", SavedTz.c_str());
  else
    UnsetTestEnv("TZ");
}

TEST(ClockTest, SleepAndWallClockMove) {
  const uint64_t Start = Clock().TickCount64();
  SleepMs(5);
  EXPECT_GE(Clock().TickCount64() - Start, 5u);
  EXPECT_GT(Clock().UnixTimeMs(), 1704067200000); // after 2024
}

} // namespace
} // namespace renovo
