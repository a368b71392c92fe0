// agent/main.cpp - the renovo program: the agent's run through the universal
// components over the Oracle provider in Direct mode (the run's connection
// sets provider "Oracle" and Direct), so no Oracle client is installed.
#include "agent/AgentInit.h"
#include "agent/Renovo.h"
#include "agent/uUniDatabase.h"
#include "oracle/direct/DirectInit.h"
#include "oracle/provider/OraProviderInit.h"

#include <vector>

int main(int argc, char** argv) {
  // The provider registers itself under "Oracle"; the Direct layer serves its
  // calls over the wire.
  renovo::TStartup Startup(
      {&renovo::AgentLibrary, &renovo::OracleProviderLibrary, &renovo::OracleDirectLibrary});
  std::vector<renovo::String> Args;
  for (int I = 0; I < argc; ++I)
    Args.push_back(renovo::Utf8ToString(argv[I]));
  renovo::TUniAgentDatabase Database;
  return renovo::ProgramMain(Args, Database);
}
