// Tests of the pool of freed large blocks, alone and behind Marshal.
#include "core/LargeBlockPool.h"

#include "core/CLRClasses.h"
#include "platform/Memory.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <cstdlib>
#include <numeric>
#include <vector>

namespace renovo {
namespace {

// Blocks of the C heap in units of 1 KB; the pool does not look at them.
void* Block(size_t Kb) {
  return std::malloc(Kb << 10);
}

TEST(LargeBlockPoolTest, TakesTheSmallestKeptBlockThatFitsWithoutWaste) {
  struct {
    std::vector<size_t> Kept; // KB, oldest first
    size_t Asked;             // KB
    size_t Expected;          // KB of the block handed out, 0: none
  } const Cases[] = {
      {{8, 12, 16}, 8, 8},   // exact
      {{16, 12, 8}, 10, 12}, // the smallest that fits
      {{16}, 10, 0},         // more than half again as large: kept for a larger one
      {{16}, 11, 16},        // half again at most
      {{4}, 8, 0},           // too small
      {{}, 8, 0},
  };
  for (const auto& C : Cases) {
    TLargeBlockPool Pool(1 << 20);
    auto Release = ScopeExit([&] { Pool.Release(); });
    std::vector<void*> Given;
    for (size_t Kb : C.Kept) {
      Given.push_back(Block(Kb));
      ASSERT_TRUE(Pool.Give(Given.back(), Kb << 10));
    }
    void* P = Pool.Take(C.Asked << 10);
    if (C.Expected == 0) {
      EXPECT_EQ(P, nullptr) << C.Asked;
      continue;
    }
    size_t Index = 0;
    while (Index < C.Kept.size() && C.Kept[Index] != C.Expected)
      ++Index;
    ASSERT_LT(Index, Given.size());
    EXPECT_EQ(P, Given[Index]) << C.Asked;
    // The block is handed out once: the pool keeps only the others.
    EXPECT_EQ(Pool.KeptBytes(),
              (std::accumulate(C.Kept.begin(), C.Kept.end(), size_t(0)) - C.Expected) << 10);
    std::free(P);
  }
}

TEST(LargeBlockPoolTest, KeepsNoMoreThanItsCapacityDroppingTheOldest) {
  TLargeBlockPool Pool(20 << 10);
  auto Release = ScopeExit([&] { Pool.Release(); });
  void* Old = Block(8);
  ASSERT_TRUE(Pool.Give(Old, 8 << 10));
  ASSERT_TRUE(Pool.Give(Block(8), 8 << 10));
  EXPECT_EQ(Pool.KeptBytes(), size_t(16) << 10);
  ASSERT_TRUE(Pool.Give(Block(12), 12 << 10)); // the oldest 8 KB goes
  EXPECT_EQ(Pool.KeptBytes(), size_t(20) << 10);
  void* Over = Block(24);
  EXPECT_FALSE(Pool.Give(Over, 24 << 10)); // larger than the pool: the caller frees it
  std::free(Over);
  EXPECT_EQ(Pool.KeptBytes(), size_t(20) << 10);
  // Many small blocks: the pool holds a bounded count, not only bytes.
  for (int I = 0; I < 100; ++I)
    ASSERT_TRUE(Pool.Give(Block(0), 0));
  Pool.Release();
  EXPECT_EQ(Pool.KeptBytes(), 0u);
  EXPECT_EQ(Pool.Take(0), nullptr);
}

TEST(LargeBlockPoolTest, MarshalReusesAFreedLargeBlockAndFreesSmallOnes) {
  NativeBlockPool().Release();
  auto Release = ScopeExit([] { NativeBlockPool().Release(); });
  auto* Large = static_cast<uint8_t*>(Marshal::AllocHGlobal(NativeInt(LargeBlockBytes)));
  Large[0] = 1;
  Large[LargeBlockBytes - 1] = 2;
  Marshal::FreeHGlobal(Large);
  EXPECT_GE(NativeBlockPool().KeptBytes(), LargeBlockBytes);
  EXPECT_EQ(Marshal::AllocHGlobal(NativeInt(LargeBlockBytes)), Large);
  EXPECT_EQ(NativeBlockPool().KeptBytes(), 0u);
  // A taken block resizes and frees as any other.
  Large = static_cast<uint8_t*>(Marshal::ReallocHGlobal(Large, 64));
  Marshal::FreeHGlobal(Large);
  Marshal::FreeHGlobal(Marshal::AllocHGlobal(4096));
  Marshal::FreeHGlobal(nullptr);
  EXPECT_EQ(NativeBlockPool().KeptBytes(), 0u);
}

} // namespace
} // namespace renovo
