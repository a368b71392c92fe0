// testing/TestUtils.h - helpers shared by the test suites.
#pragma once

#include "platform/Clock.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>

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

} // namespace renovo
