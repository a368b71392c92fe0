// Tests of the run's own bounds on its waits for the database: the call
// time-out counts a call's silence, from its start and from each part of its
// reply. The watch reads the test's clock, so only the moments the test sets
// decide, however the threads are scheduled.
#include "agent/uRenovoCore.h"
#include "agent/uRunDeadline.h"
#include "platform/Clock.h"
#include "rtl/ScopeExit.h"
#include "rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/agent/AgentTestSupport.h"

namespace renovo {
namespace {

struct TTestClock : TClock {
  uint64_t TickCount64() override { return Now.load(); }
  std::atomic<uint64_t> Now{1000};
};

// A call whose time-out has passed since it began, but not since the latest
// part of its reply, goes on; a whole time-out of silence after that part
// ends the run as a failed run ends: with exit code 2, the installed
// program started only once the run was updating.
TEST(RunDeadlineTest, TheCallTimeOutCountsFromTheLatestPartOfTheReply) {
  for (const bool Updating : {false, true}) {
    SCOPED_TRACE(Updating ? "updating" : "reading the version");
    TTestClock Clock;
    TClock* Previous = SetClock(&Clock);
    auto RestoreClock = ScopeExit([&] { SetClock(Previous); });
    TAgentSite Site;
    Site.Write(Site.Exe(), "program");
    TEvent Renewed, Ended;
    Site.Process.OnEnd = [&] { Ended.SetEvent(); };
    TRunDeadline::OnRenewed = [&] { Renewed.SetEvent(); };
    auto NoSeam = ScopeExit([] { TRunDeadline::OnRenewed = nullptr; });
    TRunDeadline Deadline(0, 1, Site.Exe(), ecFailed);
    if (Updating)
      Deadline.Updating();
    Deadline.BeginCall(); // silent until 2000
    Clock.Now = 1900;
    Deadline.Progressed(); // silent until 2900
    Clock.Now = 2500;
    ASSERT_EQ(Renewed.WaitFor(EventWaitMs), wrSignaled);
    EXPECT_TRUE(Site.Process.Ended.empty());
    Clock.Now = 2900;
    ASSERT_EQ(Ended.WaitFor(EventWaitMs), wrSignaled);
    Deadline.EndCall();
    Deadline.Stop();
    EXPECT_EQ(Site.Process.Ended, std::vector<int>{ecFailed});
    EXPECT_EQ(Site.Process.Started.size(), Updating ? 1u : 0u);
    EXPECT_FALSE(Deadline.Finish()); // the run had ended
  }
}

} // namespace
} // namespace renovo
