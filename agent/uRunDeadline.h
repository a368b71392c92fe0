// agent/uRunDeadline.h - the bounds of one update run on its waits for the
// database: a run still waiting on the database when its time is up, or
// whose call on the server has gone silent for the call time-out, ends the
// process as a failed run ends.
#pragma once

#include "access/CRCallWatch.h"
#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
//
// Two bounds expire the run: the deadline, counted from the watch's start,
// bounds the whole run; the call time-out bounds the silence of each call the
// run makes on the server between BeginCall and EndCall, counted from the
// call's start and from each part of its reply that arrives (the network
// layer tells the calling thread's watch, Progressed). A reply that keeps
// arriving over a slow link is never cut by the call time-out, however long
// it takes; the deadline is its ceiling. The times are the platform clock's.
class TRunDeadline final : public TCallWatch {
public:
  // Seconds <= 0: no deadline; CallSeconds <= 0: calls are not watched; a
  // thread only when either bound is given. ExitCode: the failed run's,
  // which an expiry ends the process with.
  TRunDeadline(int Seconds, int CallSeconds, String ExePath, int ExitCode);
  ~TRunDeadline();
  TRunDeadline(const TRunDeadline&) = delete;
  TRunDeadline& operator=(const TRunDeadline&) = delete;

  // The published version is known and differs: from now on an expiry starts
  // the installed program.
  void Updating();
  // Nothing is left that waits without a bound: an expiry does nothing from
  // now on. False when the run has expired already (the process goes on
  // after its end only where a test replaced the process services).
  bool Finish();
  // Ends the watch and joins its thread; idempotent.
  void Stop();

  // A call on the server begins on the calling thread, whose watch this
  // becomes until EndCall (on the same thread) ends the call.
  void BeginCall();
  void EndCall();
  // Part of the watched call's reply came: its silence counts from now.
  void Progressed() noexcept override;

  // A test seam: called by the watch's thread when it finds the call time-out
  // passed since the call began but not since the latest part of its reply,
  // before it waits out the rest.
  static inline std::function<void()> OnRenewed;

private:
  enum TStage : uint8_t { rsVersion, rsUpdating, rsFinishing, rsExpired };

  void Watch();
  void Expire();

  String FExePath;
  int FExitCode;
  uint64_t FEnd = 0;    // the deadline's tick; 0: none
  uint32_t FCallMs = 0; // 0: calls are not watched
  std::mutex FLock;
  std::condition_variable FChanged;
  TStage FStage = rsVersion;
  bool FStopping = false;
  // The watched call (under FLock): whether one runs, its start's tick, and
  // its number, so that the watch's thread takes up each call afresh.
  bool FCalling = false;
  uint64_t FCallBegan = 0;
  uint64_t FCalls = 0;
  // The tick of the watched call's start or of the latest part of its
  // reply, whichever came last.
  std::atomic<uint64_t> FLastProgress{0};
  std::thread FThread;
};

} // namespace renovo
