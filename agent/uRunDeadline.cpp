// agent/uRunDeadline.cpp - the run's deadline.
#include "agent/uRunDeadline.h"

#include "platform/Files.h"
#include "platform/Process.h"

namespace renovo {

TRunDeadline::TRunDeadline(int Seconds, String ExePath, int ExitCode)
    : FExePath(std::move(ExePath)), FExitCode(ExitCode) {
  if (Seconds > 0)
    FThread = std::thread(&TRunDeadline::Watch, this,
                          std::chrono::steady_clock::now() + std::chrono::seconds(Seconds));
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
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
  }
  FStopped.notify_all();
  if (FThread.joinable())
    FThread.join();
}

void TRunDeadline::Watch(std::chrono::steady_clock::time_point End) {
  {
    std::unique_lock<std::mutex> Guard(FLock);
    if (FStopped.wait_until(Guard, End, [this] { return FStopping; }))
      return;
  }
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
