// core/LargeBlockPool.cpp - the pool of freed large blocks.
#include "core/LargeBlockPool.h"

#include <cstdlib>
#include <new>

namespace renovo {

void* TLargeBlockPool::Take(size_t Size) {
  std::lock_guard<std::mutex> Guard(FLock);
  size_t Best = FCount;
  for (size_t I = 0; I < FCount; ++I) {
    const size_t S = FBlocks[I].Size;
    if (S >= Size && S - Size <= Size / 2 && (Best == FCount || S < FBlocks[Best].Size))
      Best = I;
  }
  if (Best == FCount)
    return nullptr;
  void* P = FBlocks[Best].P;
  FKept -= FBlocks[Best].Size;
  for (size_t I = Best + 1; I < FCount; ++I)
    FBlocks[I - 1] = FBlocks[I];
  --FCount;
  return P;
}

bool TLargeBlockPool::Give(void* P, size_t Size) {
  if (Size > FCapacity)
    return false;
  std::lock_guard<std::mutex> Guard(FLock);
  size_t Drop = 0;
  size_t Kept = FKept;
  while (Drop < FCount && (Kept + Size > FCapacity || FCount - Drop == MaxBlocks)) {
    std::free(FBlocks[Drop].P);
    Kept -= FBlocks[Drop].Size;
    ++Drop;
  }
  for (size_t I = Drop; I < FCount; ++I)
    FBlocks[I - Drop] = FBlocks[I];
  FCount -= Drop;
  FBlocks[FCount++] = {P, Size};
  FKept = Kept + Size;
  return true;
}

void TLargeBlockPool::Release() {
  std::lock_guard<std::mutex> Guard(FLock);
  for (size_t I = 0; I < FCount; ++I)
    std::free(FBlocks[I].P);
  FCount = 0;
  FKept = 0;
}

size_t TLargeBlockPool::KeptBytes() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FKept;
}

TLargeBlockPool& NativeBlockPool() {
  alignas(TLargeBlockPool) static unsigned char Storage[sizeof(TLargeBlockPool)];
  static TLargeBlockPool* const Pool =
      new (Storage) TLargeBlockPool(sizeof(void*) >= 8 ? size_t(128) << 20 : size_t(32) << 20);
  return *Pool;
}

} // namespace renovo
