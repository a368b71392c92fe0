// platform/MemoryPosix.cpp - large-block advice on Linux: transparent huge
// pages for the whole pages inside the block.
#include "platform/Memory.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace renovo {

void AdviseLargeBlock(void* P, size_t Size) {
#if defined(MADV_HUGEPAGE)
  // Only the huge-page-aligned part inside the block is advised, so that no
  // neighbouring memory changes its kind.
  constexpr uintptr_t Huge = uintptr_t(2) << 20;
  if (!P || Size < LargeBlockBytes)
    return;
  const uintptr_t Begin = (reinterpret_cast<uintptr_t>(P) + Huge - 1) & ~(Huge - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(P) + Size) & ~(Huge - 1);
  if (End > Begin)
    madvise(reinterpret_cast<void*>(Begin), End - Begin,
            MADV_HUGEPAGE); // advice: a refusal is harmless
#else
  (void)P;
  (void)Size;
#endif
}

size_t HeapBlockSize(void* P) {
  return malloc_usable_size(P);
}

} // namespace renovo
