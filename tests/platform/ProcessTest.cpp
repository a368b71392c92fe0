// Tests of the process services.
#include "platform/Process.h"

#include "platform/Files.h"
#include "testing/TestUtils.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>

namespace renovo {
namespace {

static void WriteScript(const String& Path, const std::string& Body) {
  WriteFileBytes(Path, "#!/bin/sh\n" + Body);
  ::chmod(StringToUtf8(Path).c_str(), 0755);
}

TEST(ProcessTest, StartsExactlyTheProgramWhosePathHasBlanks) {
  TTempDir Dir;
  // A decoy where a split at the first blank would land.
  WriteScript(Dir.File(u"my"), "echo decoy > \"$(dirname \"$0\")/argv.txt\"\n");
  ASSERT_EQ(::mkdir(StringToUtf8(Dir.File(u"my prog")).c_str(), 0755), 0);
  const String Program = Dir.File(u"my prog/run me \u00e9.sh");
  WriteScript(Program,
              "out=\"$(dirname \"$0\")/../argv.txt\"\n"
              "{ printf '%s\\n' \"$0\" \"$#\"; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
  int Child = 0;
  ASSERT_EQ(ProcessServices().StartProgram(Program, &Child), 0);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_EQ(ReadFileBytes(Dir.File(u"argv.txt")), StringToUtf8(Program) + "\n0\n");
}

TEST(ProcessTest, ProgramsThatCannotStart) {
  TTempDir Dir;
  EXPECT_EQ(ProcessServices().StartProgram(Dir.File(u"missing")), ENOENT);
  WriteFileBytes(Dir.File(u"plain"), "not executable");
  EXPECT_EQ(ProcessServices().StartProgram(Dir.File(u"plain")), EACCES);
}

TEST(ProcessTest, ProcessFacts) {
  String Text;
  ASSERT_EQ(ProcessServices().ProgramFileName(Text), 0);
  EXPECT_EQ(PathFileName(Text), u"renovo_platform_tests");
  EXPECT_TRUE(FileSystem().FileExists(Text));
  EXPECT_EQ(ProcessServices().HostName(Text), 0);
  EXPECT_FALSE(Text.empty());
  EXPECT_EQ(ProcessServices().UserName(Text), 0);
  EXPECT_FALSE(Text.empty());
  EXPECT_EQ(ProcessServices().ProcessId(), static_cast<uint32_t>(::getpid()));
  SetTestEnv("RENOVO_TEST_VAR", "x\xc3\xa9");
  EXPECT_TRUE(ProcessServices().EnvironmentVariable(u"RENOVO_TEST_VAR", Text));
  EXPECT_EQ(Text, u"x\u00e9");
  UnsetTestEnv("RENOVO_TEST_VAR");
  EXPECT_FALSE(ProcessServices().EnvironmentVariable(u"RENOVO_TEST_VAR", Text));
  ProcessServices().HideConsole();
}

} // namespace
} // namespace renovo
