// Tests of the main thread's message queue.
#include "platform/MessageQueue.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace renovo {
namespace {

// A queue of its own for each test, with a clock the test moves.
class MessageQueueTest : public testing::Test {
protected:
  struct TFakeClock : TClock {
    uint64_t Now = 1000;
    uint64_t TickCount64() override { return Now; }
  };
  TFakeClock FClock;
  TMessageQueue FQueue;
  TClock* FPreviousClock = nullptr;
  std::string FLog;

  void SetUp() override { FPreviousClock = SetClock(&FClock); }
  void TearDown() override { SetClock(FPreviousClock); }

  TMessageTarget Target(const std::string& Name) {
    return FQueue.AllocateTarget([this, Name](const TMessage& M) {
      FLog += Name + (M.Msg == mqTimer ? ":t" : ":m") + std::to_string(M.WParam) + " ";
    });
  }
};

TEST_F(MessageQueueTest, PostedMessagesAndClosuresRunInOrder) {
  const TMessageTarget A = Target("a"), B = Target("b");
  EXPECT_TRUE(FQueue.Post(A, mqUser, 1));
  EXPECT_TRUE(FQueue.PostProc([&] { FLog += "proc "; }));
  EXPECT_TRUE(FQueue.Post(B, mqUser, 2));
  EXPECT_TRUE(FQueue.Post(A, mqUser + 1, 3));
  EXPECT_FALSE(FQueue.Post(12345, mqUser, 0));
  EXPECT_TRUE(FQueue.RemovePending(A, mqUser + 1));
  EXPECT_FALSE(FQueue.RemovePending(A, mqUser + 1));
  EXPECT_TRUE(FQueue.ProcessMessages());
  EXPECT_EQ(FLog, "a:m1 proc b:m2 ");
  EXPECT_FALSE(FQueue.ProcessMessages());
}

TEST_F(MessageQueueTest, TimersFireInOrderOncePerDueTime) {
  const TMessageTarget A = Target("a"), B = Target("b");
  ASSERT_TRUE(FQueue.StartTimer(A, 1, 30));
  ASSERT_TRUE(FQueue.StartTimer(B, 2, 10));
  ASSERT_TRUE(FQueue.StartTimer(A, 3, 20));
  FClock.Now += 9;
  EXPECT_FALSE(FQueue.ProcessMessages());
  FClock.Now += 100; // all three are due, long overdue: each fires once
  EXPECT_TRUE(FQueue.ProcessMessages());
  EXPECT_EQ(FLog, "b:t2 a:t3 a:t1 ");
  FLog.clear();
  FClock.Now += 10;
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "b:t2 ");
  ASSERT_TRUE(FQueue.StartTimer(B, 2, 0)); // restarted: at least 10 ms
  EXPECT_TRUE(FQueue.StopTimer(A, 3));
  FLog.clear();
  FClock.Now += 20;
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "b:t2 a:t1 ");
  EXPECT_FALSE(FQueue.StartTimer(999, 1, 10));
}

TEST_F(MessageQueueTest, ADestroyedTargetReceivesNothing) {
  const TMessageTarget A = Target("a"), B = Target("b");
  FQueue.Post(A, mqUser, 1);
  FQueue.Post(B, mqUser, 2);
  FQueue.StartTimer(A, 1, 10);
  FQueue.DeallocateTarget(A);
  EXPECT_FALSE(FQueue.TargetExists(A));
  EXPECT_FALSE(FQueue.Post(A, mqUser, 3));
  FClock.Now += 50;
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "b:m2 ");
  // A handler that destroys the other target while messages are queued for it.
  TMessageTarget C = 0;
  const TMessageTarget Killer =
      FQueue.AllocateTarget([&](const TMessage&) { FQueue.DeallocateTarget(C); });
  C = Target("c");
  FQueue.Post(Killer, mqUser);
  FQueue.Post(C, mqUser, 4);
  FLog.clear();
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "");
  // And one that destroys itself while it runs.
  TMessageTarget Self = 0;
  Self = FQueue.AllocateTarget([&](const TMessage&) {
    FQueue.DeallocateTarget(Self);
    FLog += "self ";
  });
  FQueue.Post(Self, mqUser);
  FQueue.Post(Self, mqUser);
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "self ");
}

TEST_F(MessageQueueTest, OtherThreadsPostAndWakeTheWaitLoop) {
  SetClock(FPreviousClock); // real time for the wait
  EXPECT_FALSE(FQueue.WaitForMessages(1));
  std::thread Poster([&] {
    FQueue.PostProc([&] { FLog += "from thread "; });
    FQueue.Wake();
  });
  EXPECT_TRUE(FQueue.WaitForMessages(60000));
  Poster.join();
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "from thread ");
  std::thread Waker([&] { FQueue.Wake(); });
  EXPECT_TRUE(FQueue.WaitForMessages(60000));
  Waker.join();
  // Nothing runs on a thread other than the main one.
  FQueue.PostProc([&] { FLog += "late "; });
  bool Ran = true;
  std::thread([&] { Ran = FQueue.ProcessMessages(); }).join();
  EXPECT_FALSE(Ran);
  EXPECT_TRUE(IsMainThread());
  SetClock(&FClock);
}

TEST_F(MessageQueueTest, HandlerErrorsGoToTheErrorHandler) {
  const TMessageTarget A =
      FQueue.AllocateTarget([](const TMessage&) { throw std::runtime_error("boom"); });
  const TMessageTarget B = Target("b");
  FQueue.Post(A, mqUser);
  FQueue.Post(B, mqUser, 1);
  EXPECT_THROW(FQueue.ProcessMessages(),
               std::runtime_error); // no handler: it leaves, the rest stays
  std::string Caught;
  FQueue.SetOnDispatchError([&](std::exception_ptr E) {
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& Ex) {
      Caught = Ex.what();
    }
  });
  FQueue.Post(A, mqUser);
  FQueue.ProcessMessages();
  EXPECT_EQ(FLog, "b:m1 ");
  EXPECT_EQ(Caught, "boom");
}

} // namespace
} // namespace renovo
