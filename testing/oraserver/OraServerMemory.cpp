// testing/oraserver/OraServerMemory.cpp - the oraserver program's large
// blocks, its own (operator new) and SQLite's, come from kept blocks (see
// OraKeptBlocks.h). A real server serves LOBs from memory it holds; this one
// holds each LOB value in fresh blocks per statement, and fresh pages would
// have to be faulted in and zero-filled every time: those faults, not the
// protocol, would then set the pace of every large transfer the client is
// measured against. SQLite's smaller blocks are kept too, for the next
// statements (see SqliteMalloc). Linked into the program only: the
// in-process servers of the tests keep the default allocator.
#include "testing/oraserver/OraServerMemory.h"

#include "testing/oraserver/OraKeptBlocks.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <thread>

namespace {

using renovo::oraserver::TKeptBlocks;

// Set once in main before any thread starts, and never destroyed: a block
// may be freed by the last destructor to run.
TKeptBlocks* Kept = nullptr;

// Address space, not memory: only the blocks in use at one time are backed.
constexpr size_t KeptRange = size_t(std::min<uint64_t>(uint64_t(64) << 30, SIZE_MAX / 4));

void* KeptOrNull(size_t Size) {
  return Kept && Size >= TKeptBlocks::MinBlockBytes ? Kept->Allocate(Size) : nullptr;
}

bool IsKept(const void* P) {
  return Kept && Kept->Holds(P);
}

[[maybe_unused]] void* AllocateOrNull(size_t Size) noexcept {
  void* P = KeptOrNull(Size);
  return P ? P : std::malloc(Size ? Size : 1);
}

[[maybe_unused]] void* AllocateOrThrow(size_t Size) {
  void* P = AllocateOrNull(Size);
  if (!P)
    throw std::bad_alloc();
  return P;
}

[[maybe_unused]] void Free(void* P) {
  if (IsKept(P))
    Kept->Release(P);
  else
    std::free(P);
}

// SQLite's small blocks. Debian builds SQLite without the lookaside that
// would serve a connection's small blocks from memory it keeps, so every
// statement takes a few dozen blocks from the heap and gives them back, in
// bursts of one size longer than the C library's per-thread cache holds
// (seven blocks a size). Freed blocks are kept here, by size class, for the
// next block of their class. Larger blocks that SQLite takes and frees
// once for each statement (the statement journal's chunk of 64 KB) come
// back at one size: a few are kept by their size. Every block of the heap
// that SQLite gets carries its usable size in a header before it.
constexpr size_t SmallClassBytes = 64;
constexpr size_t SmallClasses = 48; // classes of up to 3 KB
constexpr size_t SmallBytes = SmallClasses * SmallClassBytes;
constexpr uint32_t KeptPerClass = 64;
constexpr size_t LargeKeptBytes = 256 << 10; // the largest block kept by its size
constexpr size_t LargeKept = 8;
constexpr size_t HeaderBytes = alignof(std::max_align_t); // keeps the heap's alignment

struct TFreeBlock {
  TFreeBlock* Next;
};

// SQLite asks for blocks from any thread; the test server uses its one
// connection for one call at a time, so the lock is all but never
// contended, and a spin costs less than a mutex.
struct TSmallBlocks {
  std::atomic_flag Busy = ATOMIC_FLAG_INIT;
  TFreeBlock* Free[SmallClasses] = {};
  uint32_t Count[SmallClasses] = {};
  void* Large[LargeKept] = {};
  size_t LargeCount = 0;
};
TSmallBlocks Small;

class TSmallGuard {
public:
  TSmallGuard() {
    while (Small.Busy.test_and_set(std::memory_order_acquire))
      std::this_thread::yield();
  }
  ~TSmallGuard() { Small.Busy.clear(std::memory_order_release); }
  TSmallGuard(const TSmallGuard&) = delete;
  TSmallGuard& operator=(const TSmallGuard&) = delete;
};

size_t& UsableBytes(void* P) {
  return *reinterpret_cast<size_t*>(static_cast<char*>(P) - HeaderBytes);
}

void* SqliteMalloc(int Size) {
  const size_t Want = Size > 0 ? static_cast<size_t>(Size) : 1;
  if (void* P = KeptOrNull(Want))
    return P;
  size_t Usable = Want;
  if (Want <= SmallBytes) {
    const size_t Class = (Want - 1) / SmallClassBytes;
    Usable = (Class + 1) * SmallClassBytes;
    TSmallGuard Guard;
    if (TFreeBlock* B = Small.Free[Class]) {
      Small.Free[Class] = B->Next;
      --Small.Count[Class];
      return B;
    }
  } else if (Want <= LargeKeptBytes) {
    TSmallGuard Guard;
    for (size_t I = 0; I < Small.LargeCount; ++I)
      if (UsableBytes(Small.Large[I]) == Want) {
        void* P = Small.Large[I];
        Small.Large[I] = Small.Large[--Small.LargeCount];
        return P;
      }
  }
  auto* Block = static_cast<char*>(std::malloc(HeaderBytes + Usable));
  if (!Block)
    return nullptr;
  UsableBytes(Block + HeaderBytes) = Usable;
  return Block + HeaderBytes;
}

void SqliteFree(void* P) {
  if (!P)
    return;
  if (IsKept(P)) {
    Kept->Release(P);
    return;
  }
  const size_t Usable = UsableBytes(P);
  if (Usable <= SmallBytes) {
    const size_t Class = Usable / SmallClassBytes - 1;
    TSmallGuard Guard;
    if (Small.Count[Class] < KeptPerClass) {
      auto* B = static_cast<TFreeBlock*>(P);
      B->Next = Small.Free[Class];
      Small.Free[Class] = B;
      ++Small.Count[Class];
      return;
    }
  } else if (Usable <= LargeKeptBytes) {
    // The one kept longest makes room: its size may not be asked for again.
    TSmallGuard Guard;
    void* Oldest = nullptr;
    if (Small.LargeCount == LargeKept) {
      Oldest = Small.Large[0];
      std::copy(Small.Large + 1, Small.Large + LargeKept, Small.Large);
      --Small.LargeCount;
    }
    Small.Large[Small.LargeCount++] = P;
    if (!Oldest)
      return;
    P = Oldest;
  }
  std::free(static_cast<char*>(P) - HeaderBytes);
}

int SqliteSize(void* P) {
  if (!P)
    return 0;
  return static_cast<int>(IsKept(P) ? Kept->BlockSize(P) : UsableBytes(P));
}

void* SqliteRealloc(void* Old, int Size) {
  const auto Want = static_cast<size_t>(Size);
  const size_t Held = IsKept(Old) ? Kept->BlockSize(Old) : UsableBytes(Old);
  // A heap block shrunk to less than half is moved, its room freed.
  if (Want <= Held && (IsKept(Old) || Want > Held / 2))
    return Old;
  void* New = SqliteMalloc(Size);
  if (!New)
    return nullptr;
  std::memcpy(New, Old, std::min(Held, Want));
  SqliteFree(Old);
  return New;
}

} // namespace

// Sanitizer builds keep their own allocator, which checks every pairing. GCC
// names a sanitizer by a macro of its own; clang answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORASERVER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define ORASERVER_SANITIZED 1
#endif
#endif

#ifndef ORASERVER_SANITIZED
void* operator new(size_t Size) {
  return AllocateOrThrow(Size);
}

void* operator new[](size_t Size) {
  return AllocateOrThrow(Size);
}

// The nothrow forms too: a block from any form may reach any delete, so every
// form takes its block from the same place.
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(Size);
}

void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(Size);
}

// The matching deletes: a program that replaces new replaces delete too.
void operator delete(void* P) noexcept {
  Free(P);
}

void operator delete[](void* P) noexcept {
  Free(P);
}

void operator delete(void* P, size_t) noexcept {
  Free(P);
}

void operator delete[](void* P, size_t) noexcept {
  Free(P);
}

void operator delete(void* P, const std::nothrow_t&) noexcept {
  Free(P);
}

void operator delete[](void* P, const std::nothrow_t&) noexcept {
  Free(P);
}
#endif

namespace renovo::oraserver {

void KeepLargeBlocks() {
  alignas(TKeptBlocks) static unsigned char Storage[sizeof(TKeptBlocks)];
  Kept = new (Storage) TKeptBlocks(KeptRange);
#if defined(__GLIBC__) && !defined(ORASERVER_SANITIZED)
  // The blocks below the kept size stay in one heap for all threads and
  // are not mapped one by one: glibc maps each block above its threshold
  // (up to 32 MB) on its own and unmaps it on free.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
  // SQLite counts the memory it holds under a lock of its own at each
  // allocation and free, a few dozen for each statement run; nothing here
  // reads the count.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_mem_methods Methods;
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &Methods) != SQLITE_OK)
    return;
  Methods.xMalloc = SqliteMalloc;
  Methods.xFree = SqliteFree;
  Methods.xRealloc = SqliteRealloc;
  Methods.xSize = SqliteSize;
  // A refusal keeps SQLite's own allocator, which frees only its own blocks.
  sqlite3_config(SQLITE_CONFIG_MALLOC, &Methods);
}

} // namespace renovo::oraserver
