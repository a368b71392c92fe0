// core/MemDSPrivate.h - what the memory data set's units share and nobody
// else uses.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

// A consistency check of the memory data set failed: raises
// EAssertionFailed with the text of Id and the line.
[[noreturn]] void ConsistencyFailed(TMessageId Id, int Line);

} // namespace renovo
