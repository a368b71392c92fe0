// tools/ToolsConsts.h - ids of the message texts of the scripts, dumps and
// monitoring layer. The texts stand in ToolsConsts.cpp.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TToolsMessage : TMessageId {
  SWexlogStarted = 64740,
  SWexlogFinished,
  SWexlogNegativeCount,
};

// Scripts and dumps: the block from 64930 to 64939.
enum TToolsScriptMessage : TMessageId {
  STooManyTablesForQuery = 64930,
  SQueryNotOneTable,
  SDumpBinaryValue,
  SScriptCommentNotClosed,
};

} // namespace renovo
