// tools/ToolsConsts.cpp - the message texts of the scripts, dumps and
// monitoring layer.
#include "tools/ToolsConsts.h"

namespace renovo {

extern const TMessageText ToolsMessages[];
extern const size_t ToolsMessageCount;

const TMessageText ToolsMessages[] = {
    {SWexlogStarted, u"%s monitoring is started"},
    {SWexlogFinished, u"%s monitoring is finished"},
    {SWexlogNegativeCount, u"Monitoring message has a negative count: %d"},
    {STooManyTablesForQuery,
     u"To execute BackupQuery TableNames must have not more than one table"},
    {SQueryNotOneTable, u"Query must contain one table"},
    {SDumpBinaryValue,
     u"Cannot dump table %s: field %s holds %d bytes that are not text in the dump's encoding"},
    {SScriptCommentNotClosed,
     u"Comment not closed: the comment at line %d, column %d runs to the end of the script "
     u"without \"%s\""},
};
const size_t ToolsMessageCount = sizeof(ToolsMessages) / sizeof(ToolsMessages[0]);

} // namespace renovo
