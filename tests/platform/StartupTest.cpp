// Tests of the ordered start and stop of libraries, and of what the platform
// library reads at its start.
#include "platform/Startup.h"

#include "platform/CodePages.h"
#include "platform/PlatformInit.h"
#include "platform/Settings.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace renovo {
namespace {

std::string Log;
void InitA() {
  Log += "+A";
}
void FiniA() {
  Log += "-A";
}
void InitB() {
  Log += "+B";
}
void FiniB() {
  Log += "-B";
}
void InitC() {
  Log += "+C";
}
void FiniC() {
  Log += "-C";
}
void InitFail() {
  throw std::runtime_error("fail");
}

const TLibraryDesc A = {"A", {}, InitA, FiniA};
const TLibraryDesc B = {"B", {&A}, InitB, FiniB};
const TLibraryDesc C = {"C", {&A, &B}, InitC, FiniC};
const TLibraryDesc Fail = {"Fail", {&B}, InitFail, nullptr};

TEST(StartupTest, StartsNeedsFirstOnceAndStopsInReverse) {
  Log.clear();
  {
    TStartup Startup({&C, &B});
    EXPECT_EQ(Log, "+A+B+C");
    EXPECT_TRUE(TStartup::IsStarted(B));
  }
  EXPECT_EQ(Log, "+A+B+C-C-B-A");
  EXPECT_FALSE(TStartup::IsStarted(B));
}

TEST(StartupTest, FailedStartStopsWhatStarted) {
  Log.clear();
  EXPECT_THROW(TStartup({&Fail}), std::runtime_error);
  EXPECT_EQ(Log, "+A+B-B-A");
}

// Sets or (Value nullptr) removes an environment variable until destroyed.
class TEnvVar {
public:
  TEnvVar(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name))
      FOld = Old;
    Set(Value);
  }
  ~TEnvVar() { Set(FOld ? FOld->c_str() : nullptr); }
  void Set(const char* Value) {
    if (Value)
      SetTestEnv(FName, Value);
    else
      UnsetTestEnv(FName);
  }

private:
  const char* FName;
  std::optional<std::string> FOld;
};

// Stops and starts the platform library again, so it reads the environment anew.
void RestartPlatform() {
  PlatformLibrary.Finalize();
  PlatformLibrary.Initialize();
}

TEST(StartupTest, PlatformReadsItsEnvironmentAtStart) {
  struct Case {
    const char* Acp;
    uint32_t CodePage;
  };
  const Case Cases[] = {
      {nullptr, CP_UTF8}, {"932", 932},       {"1252", 1252},          {"949", 949},
      {"65001", CP_UTF8}, {"12345", CP_UTF8}, {"abc", CP_UTF8},        {"932x", CP_UTF8},
      {"", CP_UTF8},      {"-1", CP_UTF8},    {"4295000228", CP_UTF8}, // 932 + 2^32
  };
  TTempDir Dir;
  {
    TEnvVar Acp("RENOVO_ACP", nullptr);
    TEnvVar Store("RENOVO_SETTINGS", nullptr);
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Acp ? C.Acp : "unset");
      Acp.Set(C.Acp);
      RestartPlatform();
      EXPECT_EQ(AnsiCodePage(), C.CodePage);
    }

    // No settings file named: the registry on Windows (SettingsWinTest),
    // elsewhere an empty store that refuses changes.
    TSettingsValue Value;
    EXPECT_TRUE(Settings().Path().empty());
#ifndef _WIN32
    EXPECT_EQ(Settings().WriteValue(srCurrentUser, u"K", u"V", Value), EROFS);
#endif
    const std::string Path = StringToUtf8(Dir.File(u"settings"));
    Store.Set(Path.c_str());
    RestartPlatform();
    EXPECT_EQ(Settings().Path(), Dir.File(u"settings"));
    Value.Text = u"x";
    EXPECT_EQ(Settings().WriteValue(srCurrentUser, u"K", u"V", Value), 0);
    EXPECT_NE(ReadFileBytes(Dir.File(u"settings")).find("\"V\"=\"x\""), std::string::npos);
  }
  RestartPlatform();
}

} // namespace
} // namespace renovo
