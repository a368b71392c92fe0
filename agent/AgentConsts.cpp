// agent/AgentConsts.cpp - the agent's message texts.
#include "agent/AgentConsts.h"

namespace renovo {

extern const TMessageText AgentMessages[];
extern const size_t AgentMessageCount;

const TMessageText AgentMessages[] = {
    {SEmptyDownload, u"The published executable is empty"},
    {SNotExecutable, u"Cannot make %s executable. %s"},
    {SDownloadNotDurable, u"Cannot flush the directory of %s. %s"},
};
const size_t AgentMessageCount = sizeof(AgentMessages) / sizeof(AgentMessages[0]);

} // namespace renovo
