// testing/AgentHold.h - makes runs of the agent program meet at the
// installation's lock for certain: a semaphore that processes share by name,
// and a file system for the fake agent program that reports how each run
// meets the lock and holds the first holder inside the file work until the
// test lets it go.
#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <string>

namespace renovo {

// A counting semaphore that processes share by name (letters, digits and
// dashes), made with a count of 0 by whoever opens it first.
class TNamedSemaphore {
public:
  explicit TNamedSemaphore(const std::string& Name);
  ~TNamedSemaphore();
  TNamedSemaphore(const TNamedSemaphore&) = delete;
  TNamedSemaphore& operator=(const TNamedSemaphore&) = delete;

  void Post();
  // Waits for a post, at most Ms milliseconds; false when none came.
  bool Wait(uint32_t Ms);
  // Takes the name away (POSIX; on Windows it goes with its last handle).
  static void Remove(const std::string& Name);

private:
  void* FHandle;
};

// The environment value that tells the fake agent program the name prefix of
// the three semaphores below.
constexpr const char* AgentHoldVariable = "RENOVO_FAKE_HOLD";

// The lock file as the runs of one test meet it, told through the semaphores
// Prefix + "-held", "-busy" and "-go": a run that takes the lock at once posts
// "held" and then waits for "go" holding it (a run given no "go" within a
// minute fails to lock); a run that finds it held posts "busy", then waits
// for it as the agent asked. Installed while it lives.
class THoldingFileSystem : public TFileSystem {
public:
  explicit THoldingFileSystem(const std::string& Prefix);
  ~THoldingFileSystem() override;
  THoldingFileSystem(const THoldingFileSystem&) = delete;
  THoldingFileSystem& operator=(const THoldingFileSystem&) = delete;

  int LockFile(const String& Path, bool Wait, TFileHandle& Handle) override;

private:
  TNamedSemaphore FHeld, FBusy, FGo;
  TFileSystem* FPrevious;
};

} // namespace renovo
