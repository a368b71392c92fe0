// Tests of the scope-exit helper.
#include "rtl/ScopeExit.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(ScopeExitTest, RunsOnReturnAndOnException) {
  int Runs = 0;
  {
    auto Guard = ScopeExit([&] { ++Runs; });
  }
  EXPECT_EQ(Runs, 1);
  try {
    auto Guard = ScopeExit([&] { ++Runs; });
    throw Exception(u"boom");
  } catch (const Exception&) {
  }
  EXPECT_EQ(Runs, 2);
}

TEST(ScopeExitTest, ReleasedGuardAndMovedFromGuardDoNotRun) {
  int Runs = 0;
  {
    auto Guard = ScopeExit([&] { ++Runs; });
    Guard.Release();
  }
  EXPECT_EQ(Runs, 0);
  {
    auto First = ScopeExit([&] { ++Runs; });
    auto Second = std::move(First); // only the new holder runs it
  }
  EXPECT_EQ(Runs, 1);
}

TEST(ScopeExitTest, FinallyRaisesOnlyWhenNothingElseIs) {
  // Normal end: the cleanup's error reaches the caller.
  int Runs = 0;
  ExpectThrowsWithMessage<Exception>(
      [&] {
        auto Guard = ScopeFinally([&] {
          ++Runs;
          throw Exception(u"cleanup");
        });
      },
      u"cleanup");
  // An error already leaving the scope wins; the cleanup still ran.
  ExpectThrowsWithMessage<Exception>(
      [&] {
        auto Guard = ScopeFinally([&] {
          ++Runs;
          throw Exception(u"cleanup");
        });
        throw Exception(u"body");
      },
      u"body");
  EXPECT_EQ(Runs, 2);
}

TEST(ScopeExitTest, RunFinallyTakesTheSamePathsAsScopeFinally) {
  struct TCase {
    bool BodyRaises, CleanupRaises;
    const char16_t* Error; // nullptr: none
  };
  const TCase Cases[] = {{false, false, nullptr},
                         {false, true, u"cleanup"},
                         {true, false, u"body"},
                         {true, true, u"body"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.BodyRaises << C.CleanupRaises);
    int Cleanups = 0;
    auto Run = [&] {
      RunFinally(
          [&] {
            if (C.BodyRaises)
              throw Exception(u"body");
          },
          [&] {
            ++Cleanups;
            if (C.CleanupRaises)
              throw Exception(u"cleanup");
          });
    };
    if (C.Error)
      ExpectThrowsWithMessage<Exception>(Run, C.Error);
    else
      Run();
    EXPECT_EQ(Cleanups, 1);
  }
}

} // namespace
} // namespace renovo
