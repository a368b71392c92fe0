// agent/Renovo.h - the program unit of the update agent: the command line and
// the process exit code.
#pragma once

#include "platform/Types.h"

#include <vector>

namespace renovo {

class TAgentDatabase;

// The values of --server, --user and --pass; empty when not given. Emptied at
// start and again when the agent library stops.
extern String CmdServer;
extern String CmdUser;
extern String CmdPass;

// Reads the options from Args (Args[0] is the program): "--server", "--user"
// and "--pass", matched whole without regard to the case of a to z, each take
// the next argument as their value, whatever it looks like; a later
// occurrence replaces an earlier one; anything else, and an option that is
// the last argument, is ignored.
void ParseCommandLine(const std::vector<String>& Args);

// The whole program: hides the console, reads the command line and runs the
// update with Database; returns the exit code (2 when an error escapes).
int ProgramMain(const std::vector<String>& Args, TAgentDatabase& Database);

// Stops the program unit: empties the command-line values.
void ProgramFinalization();

} // namespace renovo
