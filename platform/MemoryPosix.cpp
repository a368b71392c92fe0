// platform/MemoryPosix.cpp - large-block advice on Linux: transparent huge
// pages for the whole pages inside the block, and the block backed at once.
#include "platform/Memory.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace renovo {

void AdviseLargeBlock(void* P, size_t Size) {
#if defined(MADV_HUGEPAGE)
  if (!P || Size < LargeBlockBytes)
    return;
  const auto Start = reinterpret_cast<uintptr_t>(P);
  // Only the huge-page-aligned part inside the block is advised, so that no
  // neighbouring memory changes its kind.
  constexpr uintptr_t Huge = uintptr_t(2) << 20;
  const uintptr_t Begin = (Start + Huge - 1) & ~(Huge - 1);
  const uintptr_t End = (Start + Size) & ~(Huge - 1);
  if (End > Begin)
    madvise(reinterpret_cast<void*>(Begin), End - Begin,
            MADV_HUGEPAGE); // advice: a refusal is harmless
#if defined(MADV_POPULATE_WRITE)
  // The whole pages of the block are backed at once, in one call, instead of
  // page by page as the block is filled: in a virtual machine each first
  // touch of a page costs far more than the call does. A refusal (before
  // Linux 5.14, or no memory for it now) leaves them to come as they are
  // touched.
  constexpr uintptr_t Page = 4096;
  const uintptr_t PageBegin = (Start + Page - 1) & ~(Page - 1);
  const uintptr_t PageEnd = (Start + Size) & ~(Page - 1);
  if (PageEnd > PageBegin)
    madvise(reinterpret_cast<void*>(PageBegin), PageEnd - PageBegin, MADV_POPULATE_WRITE);
#endif
#else
  (void)P;
  (void)Size;
#endif
}

size_t HeapBlockSize(void* P) {
  return malloc_usable_size(P);
}

} // namespace renovo
