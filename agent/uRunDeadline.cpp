// agent/uRunDeadline.cpp - the run's deadline and the silence of its calls.
#include "agent/uRunDeadline.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <algorithm>
#include <chrono>

namespace renovo {

TRunDeadline::TRunDeadline(int Seconds, int CallSeconds, String ExePath, int ExitCode)
    : FExePath(std::move(ExePath)), FExitCode(ExitCode) {
  if (Seconds > 0)
    FEnd = Clock().TickCount64() + static_cast<uint64_t>(Seconds) * 1000;
  if (CallSeconds > 0)
    FCallMs = static_cast<uint32_t>(CallSeconds) * 1000;
  if (FEnd || FCallMs)
    FThread = std::thread(&TRunDeadline::Watch, this);
}

TRunDeadline::~TRunDeadline() {
  Stop();
}

void TRunDeadline::Updating() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FStage == rsVersion)
    FStage = rsUpdating;
}

bool TRunDeadline::Finish() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FStage == rsExpired)
    return false;
  FStage = rsFinishing;
  return true;
}

void TRunDeadline::Stop() {
  ClearCallWatch(this);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FChanged.notify_all();
  if (FThread.joinable())
    FThread.join();
}

void TRunDeadline::BeginCall() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalling = true;
    ++FCalls;
    FCallBegan = Clock().TickCount64();
    FLastProgress.store(FCallBegan);
  }
  FChanged.notify_all();
  SetCallWatch(this);
}

void TRunDeadline::EndCall() {
  ClearCallWatch(this);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCalling = false;
    ++FCalls;
  }
  FChanged.notify_all();
}

void TRunDeadline::Progressed() noexcept {
  FLastProgress.store(Clock().TickCount64(), std::memory_order_relaxed);
}

// Each round finds the tick at which the run expires as things stand (the
// deadline, or the watched call's silence) and waits for it, or for a call to
// begin or end.
void TRunDeadline::Watch() {
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    if (FStopping)
      return;
    const uint64_t Now = Clock().TickCount64();
    uint64_t Due = FEnd;
    if (FCalling && FCallMs) {
      const uint64_t Silent = FLastProgress.load(std::memory_order_relaxed) + FCallMs;
      if (Now >= Silent)
        break;
      if (Now >= FCallBegan + FCallMs && OnRenewed)
        OnRenewed();
      Due = Due ? std::min(Due, Silent) : Silent;
    }
    if (Due && Now >= Due)
      break;
    const uint64_t Calls = FCalls;
    const auto Changed = [&] { return FStopping || FCalls != Calls; };
    if (Due)
      FChanged.wait_for(Guard, std::chrono::milliseconds(Due - Now), Changed);
    else
      FChanged.wait(Guard, Changed);
  }
  Guard.unlock();
  Expire();
}

void TRunDeadline::Expire() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FStopping || FStage == rsFinishing)
    return;
  const bool Start = FStage == rsUpdating;
  FStage = rsExpired;
  // As a failed run: the program is started after a failed download only.
  if (Start && FileSystem().FileExists(FExePath))
    ProcessServices().StartProgram(FExePath);
  ProcessServices().EndProcess(FExitCode);
}

} // namespace renovo
