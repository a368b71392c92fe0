// Tests of starting programs on Windows, with the probe program that records
// how it was started (testing/QuillonProbe.cpp).
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "testing/TestPaths.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <filesystem>

namespace renovo {
namespace {

// Waits for the started program's record; it runs on its own.
std::string WaitForRecord(const String& Path) {
  for (int I = 0; I < 1000 && !FileSystem().FileExists(Path); ++I)
    SleepMs(10);
  return FileSystem().FileExists(Path) ? ReadFileBytes(Path) : std::string("<none>");
}

TEST(ProcessWinTest, StartsExactlyTheProgramWhosePathHasBlanks) {
  TTempDir Dir;
  const String Probe = Utf8ToString(TestPath("QuillonProbe"));
  // A decoy where a split at the first blank would land.
  ASSERT_EQ(FileSystem().CopyFile(Probe, Dir.File(u"my.exe"), true), 0);
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(Dir.File(u"my prog"))));
  const String Program = Dir.File(u"my prog/run me \u00e9.exe");
  ASSERT_EQ(FileSystem().CopyFile(Probe, Program, true), 0);
  int Child = 0;
  ASSERT_EQ(ProcessServices().StartProgram(Program, &Child), 0);
  EXPECT_NE(Child, 0);
  // Its own path, and no argument beyond it.
  EXPECT_EQ(WaitForRecord(Dir.File(u"my prog/ran.txt")),
            StringToUtf8(PathExpand(Program)) + "\n1\n");
  EXPECT_FALSE(FileSystem().FileExists(Dir.File(u"ran.txt")));
}

TEST(ProcessWinTest, ProgramsThatCannotStart) {
  TTempDir Dir;
  EXPECT_EQ(ProcessServices().StartProgram(Dir.File(u"missing.exe")), ENOENT);
  WriteFileBytes(Dir.File(u"plain.exe"), "not a program");
  EXPECT_EQ(ProcessServices().StartProgram(Dir.File(u"plain.exe")), ENOEXEC);
  EXPECT_EQ(ProcessServices().StartProgram(Dir.File(u"a\"b.exe")), EINVAL);
}

TEST(ProcessWinTest, ProcessFacts) {
  String Text;
  ASSERT_EQ(ProcessServices().ProgramFileName(Text), 0);
  EXPECT_EQ(PathFileName(Text), u"renovo_platform_tests.exe");
  EXPECT_EQ(PathExpand(Text), Text); // a full path
  EXPECT_TRUE(FileSystem().FileExists(Text));
  ProcessServices().HideConsole();
}

} // namespace
} // namespace renovo
