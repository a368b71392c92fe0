// Tests of the agent's command line.
#include "agent/Renovo.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(CommandLineTest, OptionsTable) {
  struct Case {
    const char* Name;
    std::vector<String> Args;
    const char16_t* Server;
    const char16_t* User;
    const char16_t* Pass;
  };
  const Case Cases[] = {
      {"none", {}, u"", u"", u""},
      {"all three",
       {u"--server", u"h:1/s", u"--user", u"U", u"--pass", u"P"},
       u"h:1/s",
       u"U",
       u"P"},
      {"letter case", {u"--SERVER", u"a", u"--User", u"b", u"--pASS", u"c"}, u"a", u"b", u"c"},
      {"missing value at the end", {u"--user"}, u"", u"", u""},
      {"repeated: the last counts", {u"--user", u"a", u"--user", u"b"}, u"", u"b", u""},
      {"a value that begins with --", {u"--server", u"--user", u"x"}, u"--user", u"", u""},
      {"empty value", {u"--pass", u"", u"--user", u"u"}, u"", u"u", u""},
      {"single dash ignored", {u"-user", u"a"}, u"", u"", u""},
      {"attached value ignored", {u"--user=a"}, u"", u"", u""},
      {"longer name ignored", {u"--username", u"a"}, u"", u"", u""},
      {"unknown arguments skipped one by one", {u"x", u"--pass", u"p"}, u"", u"", u"p"},
      {"non-ASCII letters are not folded", {u"--s\u0130rver", u"a"}, u"", u"", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<String> Args = C.Args;
    Args.insert(Args.begin(), u"renovo");
    ParseCommandLine(Args);
    EXPECT_EQ(CmdServer, C.Server);
    EXPECT_EQ(CmdUser, C.User);
    EXPECT_EQ(CmdPass, C.Pass);
  }
  ProgramFinalization();
  EXPECT_TRUE(CmdServer.empty() && CmdUser.empty() && CmdPass.empty());
}

} // namespace
} // namespace renovo
