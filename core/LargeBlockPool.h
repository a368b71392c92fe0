// core/LargeBlockPool.h - freed large blocks of native memory kept for the
// next requests of about their size.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace renovo {

// Keeps large blocks of the C heap (a LOB's pieces, a fetch block) that were
// freed, up to a total, and hands them out again for a request they fit. A
// block the heap gives back to the system returns as fresh pages, each
// faulted in and zero-filled again, which costs several times the copy of
// the bytes that fill it. Any thread may call. The pool has no destructor:
// the owner calls Release (a block freed while the program exits then still
// finds a pool).
class TLargeBlockPool {
public:
  explicit TLargeBlockPool(size_t Capacity) : FCapacity(Capacity) {}
  TLargeBlockPool(const TLargeBlockPool&) = delete;
  TLargeBlockPool& operator=(const TLargeBlockPool&) = delete;

  // A kept block of at least Size bytes and at most half as many again
  // (the smallest such), taken out of the pool; null when none fits.
  void* Take(size_t Size);
  // Keeps P, a block of the C heap of Size bytes (its HeapBlockSize), freeing
  // the oldest blocks to make room. False when the block is not kept (more
  // than the capacity): the caller frees it.
  bool Give(void* P, size_t Size);
  // Frees every block kept.
  void Release();
  size_t KeptBytes() const;

private:
  struct TBlock {
    void* P;
    size_t Size;
  };
  static constexpr size_t MaxBlocks = 32;
  mutable std::mutex FLock;
  std::array<TBlock, MaxBlocks> FBlocks{}; // oldest first
  size_t FCount = 0;
  size_t FKept = 0;
  const size_t FCapacity;
};

// The pool of Marshal's native blocks: those of LargeBlockBytes and more,
// up to 128 MB (32 MB in a 32-bit process). Made on first use and never
// destroyed (a block may be freed while the program's statics go); released
// when core finalizes.
TLargeBlockPool& NativeBlockPool();

} // namespace renovo
