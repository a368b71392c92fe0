// core/MemDSPrivate.h - what the memory data set's units share and nobody
// else uses.
#pragma once

#include "core/MemData.h"
#include "rtl/ResStr.h"

namespace renovo {

// A consistency check of the memory data set failed: raises
// EAssertionFailed with the text of Id and the line.
[[noreturn]] void ConsistencyFailed(TMessageId Id, int Line);

// The record information after the record and calculated areas of a
// record buffer: record number, update status, bookmark flag, reference
// flag and the key-exclusive flag of a range buffer.
constexpr int RecInfoRecNo = 0;
constexpr int RecInfoStatus = 4;
constexpr int RecInfoBookmarkFlag = 5;
constexpr int RecInfoRefFlag = 6;
constexpr int RecInfoKeyExclusive = 7;
constexpr int RecInfoSize = 8;
constexpr int MemBookmarkSize = static_cast<int>(sizeof(TRecBookmark));

} // namespace renovo
