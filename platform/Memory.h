// platform/Memory.h - advice to the operating system about large blocks, and
// the size of a block of the C heap.
#pragma once

#include <cstddef>

namespace renovo {

// Blocks of at least this many bytes are worth the advice below.
constexpr size_t LargeBlockBytes = size_t(4) << 20;

// Tells the system that the block at P of Size bytes will be filled at once
// and kept whole (a LOB read into memory, a large fetch buffer), so that it
// may back the block with large pages, and back it now rather than page by
// page as it is filled: a 50 MB block then costs one call instead of
// thousands of page faults. Only advice: nothing changes for the caller, and
// where the system offers neither it does nothing.
void AdviseLargeBlock(void* P, size_t Size);

// The bytes a block of the C heap (malloc, realloc) can hold: at least what
// was asked for it. P is not null.
size_t HeapBlockSize(void* P);

} // namespace renovo
