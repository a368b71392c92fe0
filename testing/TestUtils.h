// testing/TestUtils.h - helpers shared by the test suites.
#pragma once

#include "platform/Clock.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace renovo {

// Runs Body and expects it to throw E (or a descendant) whose message is Message.
template <typename E>
void ExpectThrowsWithMessage(const std::function<void()>& Body, StringView Message) {
  try {
    Body();
    ADD_FAILURE() << "expected an exception with message \"" << StringToUtf8(Message) << "\"";
  } catch (const Exception& Ex) {
    // One handler, so that E may be Exception itself.
    if (Ex.InheritsFrom(E::StaticClass()))
      EXPECT_EQ(StringToUtf8(Ex.Message()), StringToUtf8(Message));
    else
      ADD_FAILURE() << "expected another exception class than " << StringToUtf8(Ex.ClassName())
                    << ": " << Ex.what();
  }
}

// Runs Body and expects an EAssertionFailed whose text (its message before
// the unit name and line) is Text.
void ExpectAssertion(const std::function<void()>& Body, StringView Text);

// A directory under the system's temporary directory, removed with its contents
// when the object goes.
// Sets or removes an environment variable of the process (on Windows an
// empty value removes it).
void SetTestEnv(const char* Name, const char* Value);
void UnsetTestEnv(const char* Name);

class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const String& Path() const { return FPath; }
  // Path of Name inside the directory.
  String File(StringView Name) const;
  std::string NativePath() const { return StringToUtf8(FPath); }

private:
  String FPath;
};

// Sets the process ANSI code page for one scope and restores the old one.
class TAnsiCodePageScope {
public:
  explicit TAnsiCodePageScope(uint32_t CodePage);
  ~TAnsiCodePageScope();
  TAnsiCodePageScope(const TAnsiCodePageScope&) = delete;
  TAnsiCodePageScope& operator=(const TAnsiCodePageScope&) = delete;

private:
  uint32_t FOld;
};

// A tick count that moves only when the test moves it, installed as the
// process's clock (SetClock) for the object's lifetime; the other clocks stay
// the system's. Any thread may read it. Timers of the message queue become due as it moves.
class TManualClock : public TClock {
public:
  explicit TManualClock(uint64_t Start = 1000);
  ~TManualClock() override;
  TManualClock(const TManualClock&) = delete;
  TManualClock& operator=(const TManualClock&) = delete;

  uint64_t TickCount64() override { return FNow.load(); }
  void Advance(uint64_t Milliseconds) { FNow += Milliseconds; }

private:
  std::atomic<uint64_t> FNow; // read by other threads while the test moves it
  TClock* FPrevious;
};

// Whole-file helpers for fixtures (UTF-8 paths, no seam).
std::string ReadFileBytes(const String& Path);
void WriteFileBytes(const String& Path, std::string_view Bytes);

// The bound of a test's wait for something that should happen at once (an
// event another thread sets, a server's signal): long enough for a loaded
// machine under ThreadSanitizer, short against CTest's time-out.
constexpr uint32_t EventWaitMs = 30000;

// Bounds a step that could hang, such as a join that waits on a fault: when
// the object still exists Ms milliseconds after it was made, the test's name
// and What go to stderr and the process ends with exit code 1, since a
// blocked thread cannot be interrupted.
class TWatchdog {
public:
  TWatchdog(uint32_t Ms, std::string What);
  ~TWatchdog();
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

// For a check that cannot run because Tool, a Linux program the setup
// installs, is missing or cannot work here (Why says which): the text to skip
// with. Under CI (CI=true in the environment) a Linux build first records a
// failure naming Tool, so that a machine without it does not pass unchecked.
// The Windows tree leaves these tools to the Linux one and only skips.
//   if (!XmllintAvailable())
//     GTEST_SKIP() << MissingTool("xmllint", "not installed (libxml2-utils)");
std::string MissingTool(const std::string& Tool, const std::string& Why);

} // namespace renovo
