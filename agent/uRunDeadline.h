// agent/uRunDeadline.h - the deadline of one update run: a run still waiting
// on the database when its time is up ends the process as a failed run ends.
#pragma once

#include "platform/Types.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace renovo {

// Watches one run from a thread of its own. The run passes three stages:
// reading the published version (an expiry ends the process with exit code 2
// and starts nothing), updating (an expiry starts the installed program when
// it exists, then ends the process with exit code 2, as a failed download
// does) and finishing (what is left has bounds of its own, and an expiry does
// nothing). Ending the process in the first two stages is safe wherever it
// comes: no file changes there that a later run would not put right (the
// download is written only once the run is finishing). The stage changes and
// the expiry take one lock, so the program is never started twice. The owner
// stops the watch (Stop) before it lets go of the object.
class TRunDeadline {
public:
  // Seconds <= 0: no deadline, no thread. ExitCode: the failed run's, which
  // an expiry ends the process with.
  TRunDeadline(int Seconds, String ExePath, int ExitCode);
  ~TRunDeadline();
  TRunDeadline(const TRunDeadline&) = delete;
  TRunDeadline& operator=(const TRunDeadline&) = delete;

  // The published version is known and differs: from now on an expiry starts
  // the installed program.
  void Updating();
  // Nothing is left that waits without a bound: an expiry does nothing from
  // now on. False when the deadline has passed already (the process goes on
  // after its end only where a test replaced the process services).
  bool Finish();
  // Ends the watch and joins its thread; idempotent.
  void Stop();

private:
  enum TStage : uint8_t { rsVersion, rsUpdating, rsFinishing, rsExpired };

  void Watch(std::chrono::steady_clock::time_point End);
  void Expire();

  String FExePath;
  int FExitCode;
  std::mutex FLock;
  std::condition_variable FStopped;
  TStage FStage = rsVersion;
  bool FStopping = false;
  std::thread FThread;
};

} // namespace renovo
