// Tests of the window timer, over a message queue of the test's own and a
// clock the test moves: no test waits for real time.
#include "core/CRTimer.h"

#include "core/CRConsts.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace renovo {
namespace {

class CRTimerTest : public testing::Test {
protected:
  // Counts the timers started and refuses them on request.
  struct TTestQueue : TMessageQueue {
    int Starts = 0;
    bool Refuse = false;
    bool StartTimer(TMessageTarget Target, uintptr_t Id, uint32_t IntervalMs) override {
      ++Starts;
      return !Refuse && TMessageQueue::StartTimer(Target, Id, IntervalMs);
    }
  };

  TManualClock FClock;
  TTestQueue FQueue;
  TMessageQueue* FPreviousQueue = nullptr;

  void SetUp() override { FPreviousQueue = SetMessageQueue(&FQueue); }
  void TearDown() override { SetMessageQueue(FPreviousQueue); }

  // Moves the clock on and dispatches what is due then.
  void Advance(uint32_t Ms) {
    FClock.Advance(Ms);
    FQueue.ProcessMessages();
  }
};

TEST_F(CRTimerTest, FiresOnlyWhileEnabledWithAnIntervalAndAHandler) {
  TObjectPtr<TCRTimer> Timer = MakeObject<TCRTimer>(nullptr);
  EXPECT_TRUE(Timer->Enabled());
  EXPECT_EQ(Timer->Interval(), 1000u);
  int Ticks = 0;
  const TNotifyEvent Count = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Timer.get());
    ++Ticks;
  };
  struct Step {
    const char* What;
    std::function<void(TCRTimer&)> Change;
    uint32_t Advance;
    int Ticks; // counted by then
  };
  const Step Steps[] = {
      {"no handler yet", [](TCRTimer& T) { T.SetInterval(100); }, 500, 0},
      {"a handler starts it at once", [&](TCRTimer& T) { T.SetOnTimer(Count); }, 99, 0},
      {"due after the interval", [](TCRTimer&) {}, 1, 1},
      {"again after the next", [](TCRTimer&) {}, 100, 2},
      {"overdue: once, not once per interval", [](TCRTimer&) {}, 1000, 3},
      {"interval 0 stops it", [](TCRTimer& T) { T.SetInterval(0); }, 500, 3},
      {"an interval starts it again", [](TCRTimer& T) { T.SetInterval(50); }, 50, 4},
      {"disabled", [](TCRTimer& T) { T.SetEnabled(false); }, 500, 4},
      {"a new interval while disabled", [](TCRTimer& T) { T.SetInterval(40); }, 500, 4},
      {"enabled again", [](TCRTimer& T) { T.SetEnabled(true); }, 40, 5},
      {"handler cleared", [](TCRTimer& T) { T.SetOnTimer(nullptr); }, 500, 5},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Change(*Timer);
    Advance(S.Advance);
    EXPECT_EQ(Ticks, S.Ticks);
  }
}

TEST_F(CRTimerTest, OnlyARealChangeStartsTheIntervalAnew) {
  TObjectPtr<TCRTimer> Timer = MakeObject<TCRTimer>(nullptr);
  int Ticks = 0;
  Timer->SetInterval(100);
  Timer->SetOnTimer([&](TObject*) { ++Ticks; });
  const int Starts = FQueue.Starts;
  Advance(60);
  Timer->SetEnabled(true);
  Timer->SetInterval(100);
  EXPECT_EQ(FQueue.Starts, Starts);
  Advance(40);
  EXPECT_EQ(Ticks, 1);

  // Disabling and enabling again (a master that moved) puts the next tick
  // one interval after the last move.
  Advance(60);
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
  Advance(60);
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
  Advance(99);
  EXPECT_EQ(Ticks, 1);
  Advance(1);
  EXPECT_EQ(Ticks, 2);

  // A handler that disables its timer fires once per restart.
  Timer->SetOnTimer([&](TObject*) {
    ++Ticks;
    Timer->SetEnabled(false);
  });
  Advance(1000);
  Advance(1000);
  EXPECT_EQ(Ticks, 3);
}

TEST_F(CRTimerTest, EachTimerHasItsOwnTargetAndGoesWithItsOwner) {
  std::string Log;
  TObjectPtr<TComponent> Owner = MakeObject<TComponent>(nullptr);
  auto* A = new TCRTimer(Owner.get());
  auto* B = new TCRTimer(Owner.get());
  A->SetInterval(30);
  B->SetInterval(20);
  A->SetOnTimer([&](TObject*) { Log += "a"; });
  B->SetOnTimer([&](TObject*) { Log += "b"; });
  Advance(20);
  Advance(10);
  Advance(10);
  EXPECT_EQ(Log, "bab");

  // A timer freed by its own handler, and one freed with its owner, fire no more.
  A->SetOnTimer([&](TObject*) {
    Log += "A";
    A->Free();
  });
  Advance(30); // b was due 10 ms earlier than A
  Advance(30);
  EXPECT_EQ(Log, "babbAb");
  EXPECT_EQ(Owner->ComponentCount(), 1);
  Owner.reset();
  Advance(100);
  EXPECT_EQ(Log, "babbAb");
  EXPECT_FALSE(FQueue.ProcessMessages());
}

TEST_F(CRTimerTest, ARefusedTimerRaisesAndStaysStopped) {
  TObjectPtr<TCRTimer> Timer = MakeObject<TCRTimer>(nullptr);
  int Ticks = 0;
  Timer->SetInterval(100);
  FQueue.Refuse = true;
  ExpectThrowsWithMessage<EOutOfResources>([&] { Timer->SetOnTimer([&](TObject*) { ++Ticks; }); },
                                           LoadResString(SNotEnoughTimers));
  Advance(1000);
  EXPECT_EQ(Ticks, 0);
  FQueue.Refuse = false;
  Timer->SetInterval(200);
  Advance(200);
  EXPECT_EQ(Ticks, 1);
}

std::vector<std::string>* GHookMessages = nullptr;

void RecordException(const Exception& E) {
  GHookMessages->push_back(E.what());
}

TEST_F(CRTimerTest, HandlerErrorsGoToTheApplicationHookAndTheTimerRunsOn) {
  std::vector<std::string> Messages;
  GHookMessages = &Messages;
  const TExceptionHook Previous = SetApplicationExceptionHook(RecordException);
  TObjectPtr<TCRTimer> Timer = MakeObject<TCRTimer>(nullptr);
  int Ticks = 0;
  Timer->SetInterval(10);
  Timer->SetOnTimer([&](TObject*) {
    ++Ticks;
    if (Ticks == 1)
      throw EDatabaseError(String(u"first tick failed"));
    if (Ticks == 2)
      throw std::runtime_error("second tick failed");
  });
  for (int I = 0; I < 3; ++I)
    Advance(10);
  SetApplicationExceptionHook(Previous);
  GHookMessages = nullptr;
  EXPECT_EQ(Ticks, 3);
  EXPECT_EQ(Messages, (std::vector<std::string>{"first tick failed", "second tick failed"}));
}

} // namespace
} // namespace renovo
