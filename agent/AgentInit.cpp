// agent/AgentInit.cpp - the agent's process-wide state, built after the
// access layer the run's components stand on: the message table; stopped in
// reverse, the program unit last.
#include "agent/AgentInit.h"

#include "access/AccessInit.h"
#include "agent/AgentConsts.h"
#include "agent/Renovo.h"
#include "rtl/RtlInit.h"
#include "rtl/SysUtils.h"

namespace renovo {

extern const TMessageText AgentMessages[];
extern const size_t AgentMessageCount;

static void InitializeAgent() {
  const bool Registered = RegisterMessageTable(AgentMessages, AgentMessageCount);
  RENOVO_ASSERT_MSG(Registered, "message id registered twice");
  (void)Registered;
}

static void FinalizeAgent() {
  ProgramFinalization();
  UnregisterMessageTable(AgentMessages, AgentMessageCount);
}

const TLibraryDesc AgentLibrary = {"agent", {&AccessLibrary}, InitializeAgent, FinalizeAgent};

} // namespace renovo
