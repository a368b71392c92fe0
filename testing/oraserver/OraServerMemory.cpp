// testing/oraserver/OraServerMemory.cpp - the oraserver program's large
// blocks, its own (operator new) and SQLite's, come from kept blocks (see
// OraKeptBlocks.h). A real server serves LOBs from memory it holds; this one
// holds each LOB value in fresh blocks per statement, and fresh pages would
// have to be faulted in and zero-filled every time: those faults, not the
// protocol, would then set the pace of every large transfer the client is
// measured against. Linked into the program only: the in-process servers of
// the tests keep the default allocator.
#include "testing/oraserver/OraServerMemory.h"

#include "testing/oraserver/OraKeptBlocks.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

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

sqlite3_mem_methods SqliteDefault;

void* SqliteMalloc(int Size) {
  if (void* P = KeptOrNull(static_cast<size_t>(Size)))
    return P;
  return SqliteDefault.xMalloc(Size);
}

void SqliteFree(void* P) {
  if (IsKept(P))
    Kept->Release(P);
  else
    SqliteDefault.xFree(P);
}

int SqliteSize(void* P) {
  return IsKept(P) ? static_cast<int>(Kept->BlockSize(P)) : SqliteDefault.xSize(P);
}

void* SqliteRealloc(void* Old, int Size) {
  const auto Want = static_cast<size_t>(Size);
  const bool OldKept = IsKept(Old);
  if (!OldKept && Want < TKeptBlocks::MinBlockBytes)
    return SqliteDefault.xRealloc(Old, Size);
  const size_t Held =
      OldKept ? Kept->BlockSize(Old) : static_cast<size_t>(SqliteDefault.xSize(Old));
  if (OldKept && Want <= Held)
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
  SqliteDefault = Methods;
  Methods.xMalloc = SqliteMalloc;
  Methods.xFree = SqliteFree;
  Methods.xRealloc = SqliteRealloc;
  Methods.xSize = SqliteSize;
  // A refusal keeps SQLite's own allocator, which frees only its own blocks.
  sqlite3_config(SQLITE_CONFIG_MALLOC, &Methods);
}

} // namespace renovo::oraserver
