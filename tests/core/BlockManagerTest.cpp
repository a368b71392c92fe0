// Tests of record item blocks: layout, allocation order, the free list, and
// blocks released with their last item. Item fields may lie at unaligned
// addresses: the checks copy them before comparing.
#include "core/BlockManager.h"

#include "testing/TestUtils.h"

#include <cstring>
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

} // namespace
} // namespace renovo
