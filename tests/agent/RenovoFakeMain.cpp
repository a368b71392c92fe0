// The renovo program over the in-memory database, for end-to-end tests. The
// directory named by RENOVO_FAKE_DB holds what the database publishes:
// "verinfo" (its text) and "bfile" (the executable); a missing file is NULL.
// The calls the agent made are written to "log" there, one per line. With
// RENOVO_FAKE_HOLD set, the installation's lock is met as THoldingFileSystem
// tells.
#include "agent/AgentInit.h"
#include "agent/Renovo.h"
#include "testing/AgentFake.h"
#include "testing/AgentHold.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

static std::optional<std::string> ReadWhole(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::AgentLibrary});
  const char* Dir = std::getenv("RENOVO_FAKE_DB");
  if (!Dir)
    return 3;
  renovo::TFakeAgentDatabase Db;
  if (auto V = ReadWhole(std::string(Dir) + "/verinfo"))
    Db.VerInfo = renovo::Utf8ToString(*V);
  Db.BFile = ReadWhole(std::string(Dir) + "/bfile");
  std::unique_ptr<renovo::THoldingFileSystem> Hold;
  if (const char* Prefix = std::getenv(renovo::AgentHoldVariable))
    Hold = std::make_unique<renovo::THoldingFileSystem>(Prefix);
  std::vector<renovo::String> Args;
  for (int I = 0; I < argc; ++I)
    Args.push_back(renovo::Utf8ToString(argv[I]));
  const int ExitCode = renovo::ProgramMain(Args, Db);
  std::ofstream Log(std::string(Dir) + "/log", std::ios::binary); // "\n" on every system
  for (const std::string& Entry : Db.Log)
    Log << Entry << '\n';
  return ExitCode;
}
