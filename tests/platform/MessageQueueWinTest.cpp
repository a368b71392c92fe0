// Tests of the message queue under a Windows message loop: the queue's
// hidden window has the loop dispatch what other threads post, its timers,
// and keeps a handler's error for ProcessMessages.
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/MessageQueuePrivate.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace renovo {
namespace {

TEST(MessageQueueWinTest, AWindowsMessageLoopDispatchesTheQueue) {
  TMessageQueue Queue;
  std::string Log;
  const TMessageTarget A = Queue.AllocateTarget([&](const TMessage& M) {
    Log += (M.Msg == mqTimer ? "t" : "m") + std::to_string(M.WParam) + " ";
  });
  std::thread([&] {
    Queue.Post(A, mqUser, 1);
    Queue.PostProc([&] { Log += "p "; });
  }).join();
  for (int I = 0; I < 100 && Log.size() < 5; ++I)
    DispatchOneSystemMessage(50);
  EXPECT_EQ(Log, "m1 p ");

  Log.clear();
  ASSERT_TRUE(Queue.StartTimer(A, 7, 30));
  const uint64_t Start = Clock().TickCount64();
  while (Log.empty() && Clock().TickCount64() - Start < 10000)
    DispatchOneSystemMessage(100);
  EXPECT_EQ(Log, "t7 ");
  EXPECT_TRUE(Queue.StopTimer(A, 7));

  // The loop cannot take a handler's error: ProcessMessages raises it.
  const TMessageTarget B =
      Queue.AllocateTarget([](const TMessage&) { throw std::runtime_error("in the loop"); });
  Queue.Post(B, mqUser);
  while (DispatchOneSystemMessage(50)) {
  }
  EXPECT_THROW(Queue.ProcessMessages(), std::runtime_error);
  EXPECT_FALSE(Queue.ProcessMessages());
}

} // namespace
} // namespace renovo
