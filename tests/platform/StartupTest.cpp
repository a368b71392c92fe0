// Tests of the ordered start and stop of libraries.
#include "platform/Startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace renovo {
namespace {

std::string Log;
void InitA() { Log += "+A"; }
void FiniA() { Log += "-A"; }
void InitB() { Log += "+B"; }
void FiniB() { Log += "-B"; }
void InitC() { Log += "+C"; }
void FiniC() { Log += "-C"; }
void InitFail() { throw std::runtime_error("fail"); }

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

} // namespace
} // namespace renovo
