// core/CRTimer.cpp - the window timer over the main thread's message queue.
// Each timer owns one target of the queue (its hidden window) and at most
// one timer on it, always id 1.
#include "core/CRTimer.h"

#include "core/CRConsts.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_COMPONENT_IMPL(TCRTimer, TComponent)

static constexpr uintptr_t TimerId = 1;

TCRTimer::TCRTimer(TComponent* AOwner) : TComponent(AOwner), FQueue(&MessageQueue()) {
  // The handler may run after this timer is gone only if the target
  // outlived it, which the destructor prevents.
  FWindowHandle = FQueue->AllocateTarget([this](const TMessage& M) { TimerWindowProc(M); });
}

TCRTimer::~TCRTimer() {
  // Takes the queue's timer and any pending tick with the target.
  FQueue->DeallocateTarget(FWindowHandle);
}

void TCRTimer::SetEnabled(bool Value) {
  if (Value == FEnabled)
    return;
  FEnabled = Value;
  RestartTimer();
}

void TCRTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval)
    return;
  FInterval = Value;
  RestartTimer();
}

void TCRTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  RestartTimer();
}

void TCRTimer::RestartTimer() {
  FQueue->StopTimer(FWindowHandle, TimerId);
  if (FInterval != 0 && FEnabled && FOnTimer &&
      !FQueue->StartTimer(FWindowHandle, TimerId, FInterval))
    throw EOutOfResources(LoadResString(SNotEnoughTimers));
}

void TCRTimer::FireTimer() {
  // A copy: the handler may replace OnTimer or free the timer while it runs.
  const TNotifyEvent Handler = FOnTimer;
  if (Handler)
    Handler(this);
}

void TCRTimer::TimerWindowProc(const TMessage& Message) {
  if (Message.Msg != mqTimer || Message.WParam != TimerId)
    return;
  // OnTimer may free this timer: nothing here touches it afterwards.
  try {
    FireTimer();
  } catch (...) {
    HandleApplicationException(*AcquireExceptionObject());
  }
}

} // namespace renovo
