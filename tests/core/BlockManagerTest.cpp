// Tests of record item blocks: layout, allocation order, the free list,
// blocks released with their last item, and freed blocks kept for the next
// blocks of their size (bounded, reused, released). Item fields may lie at unaligned
// addresses: the checks copy them before comparing.
#include "core/BlockManager.h"

#include "testing/TestUtils.h"

#include <cstring>
#include <set>
#include <vector>

namespace renovo {
namespace {

int FreeCount(const TBlockManager& M) {
  int N = 0;
  for (PItemHeader I = M.FirstFree; I; I = I->Next)
    ++N;
  return N;
}

int BlockCount(const TBlockManager& M) {
  int N = 0;
  for (PBlockHeader B = M.FirstBlock; B; B = B->Next)
    ++N;
  return N;
}

TEST(BlockManagerTest, DerivedSizes) {
  EXPECT_EQ(SizeOfBlockHeader, 4 + 2 * int(sizeof(void*)));
  EXPECT_EQ(SizeOfItemHeader, 12 + 4 * int(sizeof(void*)));
  TBlockManager M;
  M.RecordSize = 20;
  EXPECT_EQ(M.BlockBytes(25), SizeOfBlockHeader + 25 * (SizeOfItemHeader + 20));
  EXPECT_EQ(M.DefaultItemCount, 25);
}

TEST(BlockManagerTest, ItemsComeFromTheEndOfTheBlock) {
  TBlockManager M;
  M.RecordSize = 20;
  std::vector<PItemHeader> Items(26);
  M.AllocItem(Items[0]);
  ASSERT_EQ(BlockCount(M), 1);
  PBlockHeader First = M.FirstBlock;
  EXPECT_EQ(Items[0], M.BlockItem(First, 24));
  EXPECT_EQ(FreeCount(M), 24);
  EXPECT_EQ(PItemHeader(M.FirstFree->Prev), nullptr);
  EXPECT_EQ(int(Items[0]->Flag), ItemFlagUsed);
  EXPECT_EQ(PBlockHeader(Items[0]->Block), First);
  for (int I = 1; I < 25; ++I) {
    M.AllocItem(Items[size_t(I)]);
    EXPECT_EQ(Items[size_t(I)], M.BlockItem(First, 24 - I));
  }
  EXPECT_EQ(int(First->UsedItems), 25);
  EXPECT_EQ(M.FirstFree, nullptr);

  // The twenty-sixth opens a second block; freeing it frees that block.
  M.AllocItem(Items[25]);
  EXPECT_EQ(BlockCount(M), 2);
  EXPECT_EQ(FreeCount(M), 24);
  M.FreeItem(Items[25]);
  EXPECT_EQ(BlockCount(M), 1);
  EXPECT_EQ(M.FirstBlock, First);
  EXPECT_EQ(M.FirstFree, nullptr);

  // A freed item is handed out next.
  M.FreeItem(Items[7]);
  EXPECT_EQ(int(First->UsedItems), 24);
  EXPECT_EQ(int(Items[7]->Flag), ItemFlagFree);
  PItemHeader Again;
  M.AllocItem(Again);
  EXPECT_EQ(Again, Items[7]);

  // Freeing every item releases the block and empties the free list.
  for (int I = 0; I < 25; ++I)
    M.FreeItem(Items[size_t(I)]);
  EXPECT_EQ(M.FirstBlock, nullptr);
  EXPECT_EQ(M.FirstFree, nullptr);
}

TEST(BlockManagerTest, BlockReleasedWhileOtherBlocksKeepFreeSlots) {
  TBlockManager M;
  M.RecordSize = 4;
  M.DefaultItemCount = 3;
  std::vector<PItemHeader> Items(6);
  for (PItemHeader& I : Items)
    M.AllocItem(I);
  M.FreeItem(Items[0]); // block 1 keeps one free slot on the list
  M.FreeItem(Items[4]);
  M.FreeItem(Items[3]); // block 2: two freed, one used
  EXPECT_EQ(FreeCount(M), 3);
  M.FreeItem(Items[5]); // block 2's last: its two free slots leave the list
  EXPECT_EQ(BlockCount(M), 1);
  EXPECT_EQ(FreeCount(M), 1);
  EXPECT_EQ(M.FirstFree, Items[0]);
}

TEST(BlockManagerTest, DoubleFreeFailsAssertion) {
  TBlockManager M;
  M.RecordSize = 8;
  PItemHeader A, B;
  M.AllocItem(A);
  M.AllocItem(B);
  M.FreeItem(A);
  EXPECT_THROW(M.FreeItem(A), EAssertionFailed);
  EXPECT_EQ(FreeCount(M), 24); // the list is intact
  M.FreeItem(B);
  EXPECT_EQ(M.FirstBlock, nullptr);
}

TEST(BlockManagerTest, BlocksInTheChain) {
  TBlockManager M;
  M.RecordSize = 16;
  PBlockHeader A, B, C, Alone;
  M.AllocBlock(A, 25, false);
  M.AllocBlock(B, 25, false);
  M.AllocBlock(C, 25, false);
  M.AllocBlock(Alone, 10, /*StandAloneBlock=*/true);
  EXPECT_EQ(M.FirstBlock, C);
  EXPECT_EQ(BlockCount(M), 3);
  EXPECT_EQ(PBlockHeader(Alone->Prev), nullptr);
  EXPECT_EQ(PBlockHeader(Alone->Next), nullptr);

  B->UsedItems = 5;
  M.ReAllocBlock(B, 100);
  EXPECT_NE(B, nullptr);
  EXPECT_EQ(int(B->ItemCount), 100);
  EXPECT_EQ(int(B->UsedItems), 0);
  EXPECT_EQ(PBlockHeader(C->Next), B);
  EXPECT_EQ(PBlockHeader(A->Prev), B);
  EXPECT_EQ(PBlockHeader(B->Prev), C);
  EXPECT_EQ(PBlockHeader(B->Next), A);
  EXPECT_EQ(BlockCount(M), 3);
  M.ReAllocBlock(C, 2); // the head
  EXPECT_EQ(M.FirstBlock, C);
  EXPECT_EQ(PBlockHeader(B->Prev), C);

  M.FreeBlock(C);
  EXPECT_EQ(M.FirstBlock, B);
  EXPECT_EQ(PBlockHeader(B->Prev), nullptr);
  M.FreeBlock(Alone, /*StandAloneBlock=*/true);
  EXPECT_EQ(BlockCount(M), 2);
  M.FreeAllBlocks();
  EXPECT_EQ(M.FirstBlock, nullptr);
}

TEST(BlockManagerTest, Records) {
  TBlockManager M;
  M.RecordSize = 12;
  PItemHeader A, B;
  M.AllocItem(A);
  M.AllocItem(B);
  const char Rec[12] = "record one";
  M.PutRecord(A, Rec);
  EXPECT_EQ(TBlockManager::GetRecordPtr(A), reinterpret_cast<uint8_t*>(A) + SizeOfItemHeader);
  M.CopyRecord(A, B);
  char Out[12] = {};
  M.GetRecord(B, Out);
  EXPECT_EQ(std::memcmp(Out, Rec, sizeof(Rec)), 0);
}

// A block of Count items for the manager's record size, every byte of its
// items written (a block too small for them fails under the sanitizer).
PBlockHeader FilledBlock(TBlockManager& M, uint16_t Count) {
  PBlockHeader B;
  M.AllocBlock(B, Count);
  std::memset(M.BlockItem(B, 0), 0x5A, size_t(M.BlockBytes(Count) - SizeOfBlockHeader));
  return B;
}

// Blocks of the sizes a FetchAll asks for (growing, then full ones).
std::vector<PBlockHeader> AllocFetchBlocks(TBlockManager& M) {
  std::vector<PBlockHeader> Blocks;
  for (const uint16_t Count : std::initializer_list<uint16_t>{1, 2, 4, 800, 800, 800})
    Blocks.push_back(FilledBlock(M, Count));
  return Blocks;
}

TEST(BlockManagerTest, FreedBlocksServeTheNextBlocksOfTheirSize) {
  TBlockManager M;
  M.RecordSize = 40;
  std::vector<PBlockHeader> First = AllocFetchBlocks(M);
  M.FreeAllBlocks(); // a close: every block kept
  EXPECT_GE(M.KeptBytes(), 3 * M.BlockBytes(800) + M.BlockBytes(1) + M.BlockBytes(4));
  // The next open gets the same memory back, each block one of its size.
  std::vector<PBlockHeader> Second = AllocFetchBlocks(M);
  EXPECT_EQ(std::set<PBlockHeader>(First.begin(), First.end()),
            std::set<PBlockHeader>(Second.begin(), Second.end()));
  for (size_t I = 0; I < First.size(); ++I)
    EXPECT_EQ(int(Second[I]->ItemCount), int(First[I]->ItemCount));
  EXPECT_EQ(M.KeptBytes(), 0);
  // A small block never takes a kept large one; a block freed alone is kept.
  M.FreeBlock(Second.back());
  EXPECT_NE(FilledBlock(M, 25), Second.back());
  EXPECT_GE(M.KeptBytes(), M.BlockBytes(800));
  // Released on demand, and by the manager's end (the sanitizer's leak check).
  M.ReleaseKeptBlocks();
  EXPECT_EQ(M.KeptBytes(), 0);
  M.FreeAllBlocks();
  EXPECT_GT(M.KeptBytes(), 0);
}

TEST(BlockManagerTest, KeptBlocksAreBounded) {
  TBlockManager M;
  M.RecordSize = 40;
  M.KeepLimit = 2 * M.BlockBytes(800) + 64; // two blocks with their heap slack
  AllocFetchBlocks(M);
  M.FreeAllBlocks();
  EXPECT_LE(M.KeptBytes(), M.KeepLimit);
  EXPECT_GE(M.KeptBytes(), 2 * M.BlockBytes(800));
  M.ReleaseKeptBlocks();
  M.KeepLimit = 0; // keeps nothing
  AllocFetchBlocks(M);
  M.FreeAllBlocks();
  EXPECT_EQ(M.KeptBytes(), 0);
}

TEST(BlockManagerTest, KeptBlockServesAnotherRecordSizeWithinItsBytes) {
  // A kept block is matched by its real size: after the layout shrinks, a
  // request of about its bytes takes it, one that would not fit does not.
  TBlockManager M;
  M.RecordSize = 100;
  const PBlockHeader B = FilledBlock(M, 100);
  M.FreeBlock(B);
  M.RecordSize = 80;
  const PBlockHeader Smaller = FilledBlock(M, 100);
  EXPECT_EQ(Smaller, B);
  M.FreeBlock(Smaller);
  M.RecordSize = 120;
  EXPECT_NE(FilledBlock(M, 100), B);
}

} // namespace
} // namespace renovo
