// Tests of the random generators: repeatable reseeding, the seed folding
// rules, unseeded generators drawing from the operating system, and use from
// several threads.
#include "net/CRRNG.h"

#include "CryptoReference.h"

#include "rtl/Streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace renovo {
namespace {

TBytes Draw(TScRandom& R, int Count) {
  TBytes B(static_cast<size_t>(Count));
  R.Random(B, 0, Count);
  return B;
}

using TFactory = std::unique_ptr<TScRandom> (*)();
const std::pair<const char*, TFactory> Generators[] = {
    {"TScRandom", [] { return std::make_unique<TScRandom>(); }},
    {"TScRandomLFSR",
     []() -> std::unique_ptr<TScRandom> { return std::make_unique<TScRandomLFSR>(); }},
};

TEST(CRRNGTest, ReseedingRepeatsTheStreamAndGeneratorsDiffer) {
  const TBytes Seed = Hex("00112233445566778899aabbccddeeff0102");
  for (const auto& [Name, Make] : Generators) {
    SCOPED_TRACE(Name);
    auto A = Make(), B = Make();
    A->Randomize(Seed);
    const TBytes First = Draw(*A, 100);
    const TBytes Short = Draw(*A, 5);
    A->Randomize(Seed);
    EXPECT_EQ(Draw(*A, 100), First);
    EXPECT_EQ(Draw(*A, 5), Short);
    // Another generator whitens with its own key and IV.
    B->Randomize(Seed);
    EXPECT_NE(Draw(*B, 100), First);
  }
}

TEST(CRRNGTest, SeedFromAStreamReadsItFromItsStart) {
  const TBytes Seed = Hex("0f1e2d3c4b5a69788796a5b4c3d2e1f0aa55");
  TMemoryStream Stream;
  Stream.WriteBuffer(Seed.data(), static_cast<int32_t>(Seed.size()));
  for (const auto& [Name, Make] : Generators) {
    SCOPED_TRACE(Name);
    auto R = Make();
    R->Randomize(Seed);
    const TBytes Expected = Draw(*R, 48);
    R->Randomize(Stream); // positioned at its end
    EXPECT_EQ(Draw(*R, 48), Expected);
  }
}

TEST(CRRNGTest, UnseededStartsDrawFromTheOperatingSystem) {
  // Two unseeded starts in a row give different streams (the source itself
  // is the operating system's; a clock and the byte count would also differ
  // here, so this shows only that nothing repeats).
  for (const auto& [Name, Make] : Generators) {
    SCOPED_TRACE(Name);
    auto R = Make();
    R->Randomize(nullptr, 0, -1);
    const TBytes First = Draw(*R, 32);
    R->Randomize(nullptr, 0, -1);
    EXPECT_NE(Draw(*R, 32), First);
  }
}

TEST(CRRNGTest, NonPositiveCountsLeaveTheBufferAlone) {
  for (const auto& [Name, Make] : Generators) {
    auto R = Make();
    TBytes B(8, 0xCC);
    R->Random(B.data(), 0);
    R->Random(B.data(), -3);
    EXPECT_EQ(B, TBytes(8, 0xCC)) << Name;
  }
}

TEST(CRRNGTest, SeedFolding) {
  // The congruential register adds the seed up as little-endian words, so a
  // fifth byte lands on the low byte of the sum of the first four.
  TScRandom R;
  R.Randomize(Hex("fe00000001"));
  const TBytes Five = Draw(R, 40);
  R.Randomize(Hex("ff000000"));
  EXPECT_EQ(Draw(R, 40), Five);
  // The 128-bit LFSR wraps a longer seed round its 16 bytes, adding byte-wise.
  TScRandomLFSR L;
  L.Randomize(Hex("0102030405060708090a0b0c0d0e0f10 ff010203"));
  const TBytes Long = Draw(L, 40);
  L.Randomize(Hex("0003050705060708090a0b0c0d0e0f10"));
  EXPECT_EQ(Draw(L, 40), Long);
  // An absent seed with a positive count falls back to the basic seed.
  R.Randomize(nullptr, 0, 4);
  const TBytes Basic = Draw(R, 16);
  R.Randomize(nullptr, 0, 0);
  EXPECT_EQ(Draw(R, 16), Basic);
}

TEST(CRRNGTest, SharedByThreads) {
  TScRandomLFSR Shared;
  std::vector<std::thread> Threads;
  std::vector<TBytes> Results(4);
  for (size_t T = 0; T < Results.size(); ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 200; ++I)
        Results[T] = Draw(Shared, 24);
    });
  for (auto& T : Threads)
    T.join();
  for (size_t T = 1; T < Results.size(); ++T)
    EXPECT_NE(Results[T], Results[0]);
}

} // namespace
} // namespace renovo
