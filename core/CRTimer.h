// core/CRTimer.h - the window timer: a component that fires OnTimer at an
// interval through a message target and a timer of the main thread's
// message queue. The memory data set delays its detail refresh with it.
#pragma once

#include "platform/MessageQueue.h"
#include "rtl/Components.h"

namespace renovo {

// Fires OnTimer (the timer as sender) every Interval milliseconds while it is
// enabled, the interval is not 0 and a handler is assigned; changing any of
// these starts the interval anew, except setting Enabled or Interval to the
// value it has. The timer belongs to the main thread: the queue delivers its
// ticks there while that thread processes messages, and the queue the timer
// was created on (MessageQueue()) must outlive it. What OnTimer raises goes
// to the application's exception hook (HandleApplicationException); the
// timer keeps running.
class TCRTimer : public TComponent {
  RENOVO_CLASS(TCRTimer)
public:
  explicit TCRTimer(TComponent* AOwner);
  ~TCRTimer() override;

  bool Enabled() const { return FEnabled; }
  // Raises EOutOfResources SNotEnoughTimers when the queue refuses the
  // timer; the timer then stays stopped.
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

protected:
  // Runs for each tick: calls OnTimer when assigned.
  virtual void FireTimer();

private:
  // Stops the queue's timer and starts it anew when the timer should run.
  void RestartTimer();
  void TimerWindowProc(const TMessage& Message);

  uint32_t FInterval = 1000;
  TMessageTarget FWindowHandle = 0; // released by the destructor
  TNotifyEvent FOnTimer;
  bool FEnabled = true;
  TMessageQueue* FQueue; // not owned: the queue in use when the timer was made
};

} // namespace renovo
