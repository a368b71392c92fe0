// platform/MemoryWin.cpp - large-block advice on Windows: large pages need a
// privilege that programs do not hold, so there is nothing to advise.
#include "platform/Memory.h"

#include <malloc.h>

namespace renovo {

void AdviseLargeBlock(void*, size_t) {}

size_t HeapBlockSize(void* P) {
  return _msize(P);
}

} // namespace renovo
