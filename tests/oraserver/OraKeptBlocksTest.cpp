// Tests of the oraserver program's kept large blocks: freed blocks serve the
// next ones without backing more memory, split and merge as their sizes ask,
// and a full range refuses.
#include "testing/oraserver/OraKeptBlocks.h"

#include "testing/TestUtils.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace renovo::oraserver {
namespace {

constexpr size_t MB = size_t(1) << 20;

// Steps run in order on one range of 1 GB: "a=100" takes a block of 100 MB
// as a, "-a" frees it; a taken block may have to start where an earlier one
// started, and the bytes backed after the step are checked.
TEST(OraKeptBlocksTest, ReusesSplitsAndMergesFreedBlocks) {
  struct Step {
    const char* Op;
    const char* SameAs; // the block it must reuse, or ""
    size_t BackedMB;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  const Case Cases[] = {
      // The server's round: SQLite's copy of the row, the value, both freed.
      {"rounds of two 100 MB blocks",
       {{"a=100", "", 100},
        {"b=100", "", 200},
        {"-a", "", 200},
        {"-b", "", 200},
        {"c=100", "a", 200},
        {"d=100", "", 200},
        {"-c", "", 200},
        {"-d", "", 200},
        {"e=101", "a", 200}}}, // split off the 200 MB the two merged into
      {"best fit, the rest split off",
       {{"a=30", "", 30},
        {"b=10", "", 40},
        {"c=40", "", 80},
        {"-a", "", 80},
        {"-c", "", 80},
        {"d=9", "a", 80}, // 30 fits better than 40; 10 MB of it taken
        {"e=20", "", 80}, // fits the rest of a's 30
        {"f=40", "c", 80}}},
      {"freed neighbours merge",
       {{"a=10", "", 10},
        {"b=10", "", 20},
        {"c=10", "", 30},
        {"d=10", "", 40},
        {"-a", "", 40},
        {"-c", "", 40},
        {"-b", "", 40},
        {"e=30", "a", 40}}},
      {"a free last block grows",
       {{"a=10", "", 10}, {"b=20", "", 30}, {"-b", "", 30}, {"c=50", "b", 60}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TKeptBlocks Kept(1024 * MB);
    std::map<std::string, void*> Blocks, Taken;
    for (const Step& S : C.Steps) {
      SCOPED_TRACE(S.Op);
      const std::string Op = S.Op;
      if (Op[0] == '-') {
        Kept.Release(Blocks.at(Op.substr(1)));
        Blocks.erase(Op.substr(1));
      } else {
        const std::string Name = Op.substr(0, Op.find('='));
        const size_t Size = std::stoul(Op.substr(Op.find('=') + 1)) * MB;
        void* P = Kept.Allocate(Size);
        ASSERT_NE(P, nullptr);
        EXPECT_TRUE(Kept.Holds(P));
        EXPECT_EQ(Kept.BlockSize(P), Size);
        if (*S.SameAs) {
          EXPECT_EQ(P, Taken.at(S.SameAs));
        }
        // Each block is its own: writing it whole spoils no other.
        std::memset(P, Name[0], Size);
        Blocks[Name] = Taken[Name] = P;
      }
      EXPECT_EQ(Kept.Backed(), S.BackedMB * MB);
      for (const auto& [Name, P] : Blocks) {
        const auto* Bytes = static_cast<const char*>(P);
        EXPECT_EQ(Bytes[0], Name[0]);
        EXPECT_EQ(Bytes[Kept.BlockSize(P) - 1], Name[0]);
      }
    }
  }
}

TEST(OraKeptBlocksTest, TellsItsBlocksAndRefusesPastItsRange) {
  TKeptBlocks Kept(64 * MB);
  auto Heap =
      std::unique_ptr<char, decltype(&std::free)>(static_cast<char*>(std::malloc(16)), &std::free);
  EXPECT_FALSE(Kept.Holds(nullptr));
  EXPECT_FALSE(Kept.Holds(Heap.get()));
  void* A = Kept.Allocate(40 * MB);
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(Kept.Holds(static_cast<char*>(A) + 40 * MB - 1));
  EXPECT_EQ(Kept.Allocate(30 * MB), nullptr); // 24 MB left
  void* B = Kept.Allocate(24 * MB);
  EXPECT_NE(B, nullptr);
  EXPECT_EQ(Kept.Allocate(1), nullptr);
  Kept.Release(A);
  Kept.Release(B);
  EXPECT_EQ(Kept.Allocate(64 * MB), A);
  EXPECT_EQ(Kept.Backed(), 64 * MB);

  // A range refused by the system, or too small for a block, gives none.
  TKeptBlocks None(1 * MB);
  EXPECT_EQ(None.Allocate(1), nullptr);
  EXPECT_FALSE(None.Holds(Heap.get()));
}

} // namespace
} // namespace renovo::oraserver
