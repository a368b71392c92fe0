// testing/oraserver/OraKeptBlocks.cpp - kept large blocks (see the header).
//
// The range is reserved without backing; [0, FTop) of it is backed (read and
// write, huge pages advised) and stays so. FBlocks lists the blocks of that
// part in address order, each used (Asked > 0) or free, no two free ones
// side by side. A block that fits nowhere grows the last block when it is
// free, else takes the next bytes after FTop.
#include "testing/oraserver/OraKeptBlocks.h"

#include "platform/Memory.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <sys/mman.h>

namespace renovo::oraserver {

TKeptBlocks::TKeptBlocks(size_t Reserve) {
  Reserve = Reserve / Granule * Granule;
  if (Reserve == 0)
    return;
  // A granule more, so that the range starts on a huge page.
  void* Raw = mmap(nullptr, Reserve + Granule, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (Raw == MAP_FAILED)
    return;
  const auto Begin = reinterpret_cast<uintptr_t>(Raw);
  const uintptr_t Aligned = (Begin + Granule - 1) & ~uintptr_t(Granule - 1);
  if (Aligned > Begin)
    munmap(Raw, Aligned - Begin);
  if (const size_t Tail = Begin + Granule - Aligned)
    munmap(reinterpret_cast<void*>(Aligned + Reserve), Tail);
  FBase = Aligned;
  FReserved = Reserve;
}

TKeptBlocks::~TKeptBlocks() {
  if (FReserved > 0)
    munmap(reinterpret_cast<void*>(FBase), FReserved);
}

bool TKeptBlocks::Back(size_t Bytes) {
  if (Bytes > FReserved - FTop)
    return false;
  void* At = reinterpret_cast<void*>(FBase + FTop);
  if (mprotect(At, Bytes, PROT_READ | PROT_WRITE) != 0)
    return false;
  AdviseLargeBlock(At, Bytes);
  FTop += Bytes;
  return true;
}

void* TKeptBlocks::Allocate(size_t Size) {
  if (Size == 0 || Size > FReserved)
    return nullptr;
  const size_t Want = (Size + Granule - 1) / Granule * Granule;
  std::lock_guard<std::mutex> Guard(FLock);
  size_t Best = FCount;
  for (size_t I = 0; I < FCount; ++I)
    if (FBlocks[I].Asked == 0 && FBlocks[I].Size >= Want &&
        (Best == FCount || FBlocks[I].Size < FBlocks[Best].Size))
      Best = I;
  if (Best == FCount) {
    if (FCount > 0 && FBlocks[FCount - 1].Asked == 0) {
      TBlock& Last = FBlocks[FCount - 1];
      if (!Back(Want - Last.Size))
        return nullptr;
      Last.Size = Want;
      Best = FCount - 1;
    } else {
      if (FCount == MaxBlocks || !Back(Want))
        return nullptr;
      FBlocks[FCount++] = {FTop - Want, Want, 0};
      Best = FCount - 1;
    }
  } else if (FBlocks[Best].Size - Want >= MinBlockBytes && FCount < MaxBlocks) {
    // The rest is a block of its own; it has no free neighbour after it.
    Insert(Best + 1, {FBlocks[Best].Offset + Want, FBlocks[Best].Size - Want, 0});
    FBlocks[Best].Size = Want;
  }
  FBlocks[Best].Asked = Size;
  return reinterpret_cast<void*>(FBase + FBlocks[Best].Offset);
}

void TKeptBlocks::Release(void* P) {
  std::lock_guard<std::mutex> Guard(FLock);
  size_t I = Find(P);
  FBlocks[I].Asked = 0;
  if (I + 1 < FCount && FBlocks[I + 1].Asked == 0) {
    FBlocks[I].Size += FBlocks[I + 1].Size;
    Erase(I + 1);
  }
  if (I > 0 && FBlocks[I - 1].Asked == 0) {
    FBlocks[I - 1].Size += FBlocks[I].Size;
    Erase(I);
  }
}

size_t TKeptBlocks::BlockSize(const void* P) {
  std::lock_guard<std::mutex> Guard(FLock);
  return FBlocks[Find(P)].Asked;
}

size_t TKeptBlocks::Backed() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FTop;
}

size_t TKeptBlocks::Find(const void* P) const {
  const size_t Offset = reinterpret_cast<uintptr_t>(P) - FBase;
  const TBlock* End = FBlocks + FCount;
  const TBlock* It = std::lower_bound(FBlocks, End, Offset,
                                      [](const TBlock& B, size_t O) { return B.Offset < O; });
  // Anything else is a block freed twice or never given.
  RENOVO_ASSERT(It != End && It->Offset == Offset && It->Asked > 0);
  return static_cast<size_t>(It - FBlocks);
}

void TKeptBlocks::Insert(size_t At, const TBlock& B) {
  std::copy_backward(FBlocks + At, FBlocks + FCount, FBlocks + FCount + 1);
  FBlocks[At] = B;
  ++FCount;
}

void TKeptBlocks::Erase(size_t At) {
  std::copy(FBlocks + At + 1, FBlocks + FCount, FBlocks + At);
  --FCount;
}

} // namespace renovo::oraserver
