// testing/oraserver/OraKeptBlocks.h - the oraserver program's large blocks:
// carved from one reserved range of address space and kept for the next
// large block when freed, never handed back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace renovo::oraserver {

// Large blocks that keep their pages. The test server holds a LOB's value in
// blocks of its size for every statement that reads it (SQLite's copy of the
// row, the value the locator serves); a heap would hand such blocks back to
// the system or cut small blocks out of them, and the next value would fault
// in and zero-fill fresh pages. Blocks here are whole multiples of Granule,
// reused best fit, split when the rest is a block of its own, merged with
// free neighbours when freed.
//
// Thread-safe: Allocate and Release take a lock; Holds takes none.
// Owns the reserved range, unmapped by the destructor (the program's
// instance lives to its end, as blocks may be freed at any time).
class TKeptBlocks {
public:
  // The least a kept block is asked for: smaller blocks belong to the heap.
  static constexpr size_t MinBlockBytes = size_t(8) << 20;
  // Blocks are cut in multiples of this (a huge page).
  static constexpr size_t Granule = size_t(2) << 20;

  // Reserves Reserve bytes of address space, none of it backed yet; a
  // refused reservation leaves the range empty (every Allocate fails).
  explicit TKeptBlocks(size_t Reserve);
  ~TKeptBlocks();
  TKeptBlocks(const TKeptBlocks&) = delete;
  TKeptBlocks& operator=(const TKeptBlocks&) = delete;

  // A block of at least Size bytes, or nullptr when the range is full (the
  // caller takes the block elsewhere).
  void* Allocate(size_t Size);
  // Keeps the block at P (a block of this range) for the next ones.
  void Release(void* P);
  // True when P lies in the range, so was given by Allocate.
  bool Holds(const void* P) const { return reinterpret_cast<uintptr_t>(P) - FBase < FReserved; }
  // The bytes the block at P was asked for (a block of this range).
  size_t BlockSize(const void* P);
  // The bytes backed so far: the most the blocks in use at one time needed.
  size_t Backed();

private:
  struct TBlock {
    size_t Offset = 0; // from the range's start
    size_t Size = 0;   // whole granules
    size_t Asked = 0;  // 0: free
  };
  static constexpr size_t MaxBlocks = 256;

  size_t Find(const void* P) const;
  void Insert(size_t At, const TBlock& B);
  void Erase(size_t At);
  bool Back(size_t Bytes); // backs the next Bytes after FTop

  uintptr_t FBase = 0;
  size_t FReserved = 0;
  std::mutex FLock;
  // The blocks in address order, covering [0, FTop) of the range.
  TBlock FBlocks[MaxBlocks];
  size_t FCount = 0;
  size_t FTop = 0;
};

} // namespace renovo::oraserver
