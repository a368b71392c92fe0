// testing/TestUtils.cpp - assertion checks, temporary directories, file
// helpers, the watchdog and the missing-tool rule for tests.
#include "testing/TestUtils.h"

#include "platform/CodePages.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace renovo {

void ExpectAssertion(const std::function<void()>& Body, StringView Text) {
  try {
    Body();
    ADD_FAILURE() << "expected an assertion failure \"" << StringToUtf8(Text) << "\"";
  } catch (const EAssertionFailed& E) {
    const String Expected = String(Text) + u" (" + E.UnitName() + u", line ";
    EXPECT_EQ(StringToUtf8(E.Message().substr(0, Expected.size())), StringToUtf8(Expected));
  }
}

// A fresh directory under the system's temporary one, named at random;
// create_directory refuses a name that exists, so a clash draws again.
TTempDir::TTempDir() {
  std::error_code Ec;
  const std::filesystem::path Base = std::filesystem::temp_directory_path(Ec);
  if (Ec)
    throw Exception(String(u"cannot create a temporary directory"));
  std::random_device Seed;
  std::mt19937_64 Gen((static_cast<uint64_t>(Seed()) << 32) ^ Seed());
  for (int Try = 0; Try < 100; ++Try) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "renovo-test-%012llx",
                  static_cast<unsigned long long>(Gen() & 0xFFFFFFFFFFFFULL));
    const std::filesystem::path Dir = Base / Name;
    if (std::filesystem::create_directory(Dir, Ec) && !Ec) {
      const auto Text = Dir.generic_u8string();
      FPath =
          Utf8ToString(std::string_view(reinterpret_cast<const char*>(Text.data()), Text.size()));
      return;
    }
  }
  throw Exception(String(u"cannot create a temporary directory"));
}

void SetTestEnv(const char* Name, const char* Value) {
#ifdef _WIN32
  ::_putenv_s(Name, Value);
#else
  ::setenv(Name, Value, 1);
#endif
}

void UnsetTestEnv(const char* Name) {
#ifdef _WIN32
  ::_putenv_s(Name, "");
#else
  ::unsetenv(Name);
#endif
}

TTempDir::~TTempDir() {
  std::error_code Ec;
  std::filesystem::remove_all(StringToUtf8(FPath), Ec);
}

String TTempDir::File(StringView Name) const {
  return FPath + u"/" + String(Name);
}

TAnsiCodePageScope::TAnsiCodePageScope(uint32_t CodePage) : FOld(AnsiCodePage()) {
  EXPECT_TRUE(SetAnsiCodePage(CodePage)) << "code page " << CodePage;
}

TAnsiCodePageScope::~TAnsiCodePageScope() {
  SetAnsiCodePage(FOld);
}

TManualClock::TManualClock(uint64_t Start) : FNow(Start), FPrevious(SetClock(this)) {}

TManualClock::~TManualClock() {
  SetClock(FPrevious);
}

std::string ReadFileBytes(const String& Path) {
  // In blocks: a character at a time costs the fault loops that read whole
  // executables at every step most of their time.
  std::ifstream In(StringToUtf8(Path), std::ios::binary);
  std::string Bytes;
  char Block[64 * 1024];
  while (In.read(Block, sizeof Block) || In.gcount() > 0)
    Bytes.append(Block, static_cast<size_t>(In.gcount()));
  return Bytes;
}

void WriteFileBytes(const String& Path, std::string_view Bytes) {
  std::ofstream Out(StringToUtf8(Path), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

TWatchdog::TWatchdog(uint32_t Ms, std::string What) {
  const ::testing::TestInfo* Test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string Name =
      Test ? std::string(Test->test_suite_name()) + "." + Test->name() : std::string("(no test)");
  FThread = std::thread([this, Ms, Name, What = std::move(What)] {
    std::unique_lock<std::mutex> Lock(FLock);
    if (FDone.wait_for(Lock, std::chrono::milliseconds(Ms), [this] { return FFinished; }))
      return;
    std::fprintf(stderr, "watchdog: %s: %s did not finish within %u ms\n", Name.c_str(),
                 What.c_str(), static_cast<unsigned>(Ms));
    std::fflush(stderr);
    std::_Exit(1);
  });
}

TWatchdog::~TWatchdog() {
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FFinished = true;
  }
  FDone.notify_all();
  FThread.join();
}

std::string MissingTool(const std::string& Tool, const std::string& Why) {
  const std::string Text = Tool + " " + Why + ": the check is skipped";
#if !defined(_WIN32)
  const char* Ci = std::getenv("CI");
  if (Ci && std::string(Ci) == "true")
    ADD_FAILURE() << Tool << " " << Why << ": under CI (CI=true) every check's tool must work";
#endif
  return Text;
}

} // namespace renovo
