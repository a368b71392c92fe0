// Tests of the scope-exit helper.
#include "rtl/ScopeExit.h"

#include "rtl/SysUtils.h"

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

} // namespace
} // namespace renovo
