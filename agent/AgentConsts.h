// agent/AgentConsts.h - ids of the agent's message texts. The agent shows no
// message; the texts name the failure in the errors that end a run.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TAgentMessage : TMessageId {
  SEmptyDownload = 64900,
  SNotExecutable,
  SDownloadNotDurable,
};

} // namespace renovo
