// agent/Renovo.cpp - the program unit of the update agent.
#include "agent/Renovo.h"

#include "agent/uRenovoCore.h"
#include "platform/Process.h"
#include "rtl/SysUtils.h"

namespace renovo {

String CmdServer;
String CmdUser;
String CmdPass;

void ParseCommandLine(const std::vector<String>& Args) {
  CmdServer.clear();
  CmdUser.clear();
  CmdPass.clear();
  const size_t Count = Args.empty() ? 0 : Args.size() - 1;
  size_t I = 1;
  while (I <= Count) {
    String* Target = nullptr;
    if (SameText(Args[I], u"--server"))
      Target = &CmdServer;
    else if (SameText(Args[I], u"--user"))
      Target = &CmdUser;
    else if (SameText(Args[I], u"--pass"))
      Target = &CmdPass;
    if (Target && I < Count) {
      *Target = Args[I + 1];
      I += 2;
    } else {
      ++I;
    }
  }
}

int ProgramMain(const std::vector<String>& Args, TAgentDatabase& Database) {
  ProcessServices().HideConsole();
  ParseCommandLine(Args);
  SetAgentDatabase(&Database);
  int ExitCode;
  try {
    ExitCode = RunUpdate(CmdServer, CmdUser, CmdPass);
  } catch (...) {
    ExitCode = ecFailed;
  }
  SetAgentDatabase(nullptr);
  return ExitCode;
}

void ProgramFinalization() {
  CmdServer.clear();
  CmdUser.clear();
  CmdPass.clear();
}

} // namespace renovo
