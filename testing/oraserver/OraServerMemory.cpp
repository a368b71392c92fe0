// testing/oraserver/OraServerMemory.cpp - the oraserver program's large
// blocks get the system's large-block advice, as the client's do. A real
// server serves LOBs from memory it holds; this one copies each LOB value
// into fresh blocks per statement, and on machines with costly page faults
// those faults, not the protocol, would otherwise set the pace of every
// large transfer the client is measured against. Linked into the program
// only: the in-process servers of the tests keep the default allocator.
#include "testing/oraserver/OraServerMemory.h"

#include "platform/Memory.h"

#include <sqlite3.h>

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

[[maybe_unused]] void* AllocAdvised(size_t Size) {
  void* P = std::malloc(Size ? Size : 1);
  if (!P)
    throw std::bad_alloc();
  renovo::AdviseLargeBlock(P, Size);
  return P;
}

sqlite3_mem_methods SqliteDefault;

void* SqliteMalloc(int Size) {
  void* P = SqliteDefault.xMalloc(Size);
  if (P && Size > 0)
    renovo::AdviseLargeBlock(P, static_cast<size_t>(Size));
  return P;
}

void* SqliteRealloc(void* Old, int Size) {
  void* P = SqliteDefault.xRealloc(Old, Size);
  if (P && Size > 0)
    renovo::AdviseLargeBlock(P, static_cast<size_t>(Size));
  return P;
}

} // namespace

// Sanitizer builds keep their own allocator, which checks every pairing.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(size_t Size) {
  return AllocAdvised(Size);
}

void* operator new[](size_t Size) {
  return AllocAdvised(Size);
}

// The matching deletes: the default ones release with free, as these
// allocate with malloc, but a program that replaces new replaces both.
void operator delete(void* P) noexcept {
  std::free(P);
}

void operator delete[](void* P) noexcept {
  std::free(P);
}

void operator delete(void* P, size_t) noexcept {
  std::free(P);
}

void operator delete[](void* P, size_t) noexcept {
  std::free(P);
}
#endif

namespace renovo::oraserver {

void AdviseLargeSqliteBlocks() {
  sqlite3_mem_methods Methods;
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &Methods) != SQLITE_OK)
    return;
  SqliteDefault = Methods;
  Methods.xMalloc = SqliteMalloc;
  Methods.xRealloc = SqliteRealloc;
  sqlite3_config(SQLITE_CONFIG_MALLOC, &Methods); // advice only: a refusal keeps the default
}

void KeepFreedLargeBlocks() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // glibc maps every block above its threshold (at most 32 MB) on its own
  // and unmaps it on free, and a thread's heap cannot grow past 64 MB: so
  // one heap for all threads, no block of its own mapping, and no trimming
  // of the heap's freed top. A test server's footprint is its largest
  // statement's.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
#endif
}

} // namespace renovo::oraserver
