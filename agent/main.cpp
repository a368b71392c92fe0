// agent/main.cpp - the renovo program.
#include "agent/AgentInit.h"
#include "agent/Renovo.h"
#include "agent/uUniDatabase.h"

#include <vector>

int main(int argc, char** argv) {
  renovo::TStartup Startup({&renovo::AgentLibrary});
  std::vector<renovo::String> Args;
  for (int I = 0; I < argc; ++I)
    Args.push_back(renovo::Utf8ToString(argv[I]));
  renovo::TUniAgentDatabase Database;
  return renovo::ProgramMain(Args, Database);
}
