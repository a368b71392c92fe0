// core/BlockManager.cpp - blocks of record items and their free list.
//
// A block is [TBlockHeader][item 0]...[item n-1], each item a TItemHeader and
// RecordSize bytes of record. Free items of every block form one list through
// Prev/Next with FirstFree at its head; a block's UsedItems counts its items
// handed out. Blocks are chained through Prev/Next with FirstBlock at the head.
//
// Kept blocks form a list of their own through a header written over the
// block's start, with the heap block's real size: a kept block serves any
// request it holds, whatever record size the request's items have.
#include "core/BlockManager.h"

#include "platform/Memory.h"
#include "rtl/SysUtils.h"

#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TBlockManager, TObject)

struct TBlockManager::TKeptBlock {
  TKeptBlock* Next;
  size_t Bytes; // the heap block's size
};

TBlockManager::~TBlockManager() {
  KeepLimit = 0;
  FreeAllBlocks();
  ReleaseKeptBlocks();
}

void* TBlockManager::NewBlockMemory(NativeInt Bytes) {
  const auto Need = static_cast<size_t>(Bytes);
  for (TKeptBlock** Link = &FKept; *Link; Link = &(*Link)->Next) {
    TKeptBlock* Kept = *Link;
    if (Kept->Bytes >= Need && Kept->Bytes - Need <= Need / 2) {
      *Link = Kept->Next;
      FKeptBytes -= static_cast<NativeInt>(Kept->Bytes);
      return Kept;
    }
  }
  return Marshal::AllocHGlobal(Bytes);
}

void TBlockManager::DisposeBlockMemory(void* Block) {
  static_assert(sizeof(TKeptBlock) <= SizeOfBlockHeader, "the kept header fits a block's own");
  const size_t Bytes = HeapBlockSize(Block);
  if (FKeptBytes + static_cast<NativeInt>(Bytes) > KeepLimit) {
    Marshal::FreeHGlobal(Block);
    return;
  }
  auto* Kept = static_cast<TKeptBlock*>(Block);
  Kept->Next = FKept;
  Kept->Bytes = Bytes;
  FKept = Kept;
  FKeptBytes += static_cast<NativeInt>(Bytes);
}

void TBlockManager::ReleaseKeptBlocks() {
  while (FKept) {
    TKeptBlock* Next = FKept->Next;
    Marshal::FreeHGlobal(FKept);
    FKept = Next;
  }
  FKeptBytes = 0;
}

NativeInt TBlockManager::BlockBytes(int ItemCount) const {
  return SizeOfBlockHeader + NativeInt(ItemCount) * (SizeOfItemHeader + RecordSize);
}

void TBlockManager::Prefetch(PBlockHeader Block) const {
  constexpr NativeInt CacheLine = 64;
  const auto* Bytes = reinterpret_cast<const char*>(Block);
  const NativeInt Size = BlockBytes(Block->ItemCount);
  for (NativeInt At = 0; At < Size; At += CacheLine)
    __builtin_prefetch(Bytes + At);
}

PItemHeader TBlockManager::BlockItem(PBlockHeader Block, int Index) const {
  return reinterpret_cast<PItemHeader>(reinterpret_cast<uint8_t*>(Block) + SizeOfBlockHeader +
                                       NativeInt(Index) * (SizeOfItemHeader + RecordSize));
}

void TBlockManager::AllocBlock(PBlockHeader& Block, uint16_t ItemCount, bool StandAloneBlock) {
  Block = static_cast<PBlockHeader>(NewBlockMemory(BlockBytes(ItemCount)));
  Block->ItemCount = ItemCount;
  Block->UsedItems = 0;
  Block->Prev = nullptr;
  Block->Next = nullptr;
  if (!StandAloneBlock) {
    Block->Next = FirstBlock;
    if (FirstBlock)
      FirstBlock->Prev = Block;
    FirstBlock = Block;
  }
}

void TBlockManager::ReAllocBlock(PBlockHeader& Block, uint16_t ItemCount) {
  auto* NewBlock = static_cast<PBlockHeader>(NewBlockMemory(BlockBytes(ItemCount)));
  std::memcpy(NewBlock, Block, SizeOfBlockHeader);
  NewBlock->ItemCount = ItemCount;
  NewBlock->UsedItems = 0;
  if (NewBlock->Prev)
    NewBlock->Prev->Next = NewBlock;
  if (NewBlock->Next)
    NewBlock->Next->Prev = NewBlock;
  if (FirstBlock == Block)
    FirstBlock = NewBlock;
  DisposeBlockMemory(Block);
  Block = NewBlock;
}

void TBlockManager::Unlink(PBlockHeader Block) {
  if (Block->Prev)
    Block->Prev->Next = Block->Next;
  else if (FirstBlock == Block)
    FirstBlock = Block->Next;
  if (Block->Next)
    Block->Next->Prev = Block->Prev;
}

void TBlockManager::FreeBlock(PBlockHeader Block, bool StandAloneBlock) {
  if (!StandAloneBlock)
    Unlink(Block);
  DisposeBlockMemory(Block);
}

void TBlockManager::FreeAllBlocks() {
  while (FirstBlock) {
    PBlockHeader Next = FirstBlock->Next;
    DisposeBlockMemory(FirstBlock);
    FirstBlock = Next;
  }
  FirstFree = nullptr;
}

void TBlockManager::AddFreeBlock() {
  PBlockHeader Block;
  AllocBlock(Block, DefaultItemCount);
  for (int I = 0; I < DefaultItemCount; ++I) {
    PItemHeader Item = BlockItem(Block, I);
    Item->Block = Block;
    Item->Flag = ItemFlagFree;
    Item->Prev = nullptr;
    Item->Next = FirstFree;
    if (FirstFree)
      FirstFree->Prev = Item;
    FirstFree = Item;
  }
}

void TBlockManager::AllocItem(PItemHeader& Item) {
  if (!FirstFree)
    AddFreeBlock();
  Item = FirstFree;
  RENOVO_ASSERT(Item->Flag == ItemFlagFree);
  Item->Flag = ItemFlagUsed;
  FirstFree = Item->Next;
  if (FirstFree)
    FirstFree->Prev = nullptr;
  ++Item->Block->UsedItems;
}

void TBlockManager::UnlinkFree(PItemHeader Item) {
  if (Item->Prev)
    Item->Prev->Next = Item->Next;
  else
    FirstFree = Item->Next;
  if (Item->Next)
    Item->Next->Prev = Item->Prev;
}

void TBlockManager::FreeItem(PItemHeader Item) {
  RENOVO_ASSERT(Item->Flag == ItemFlagUsed);
  if (Item->Flag != ItemFlagUsed)
    return; // freed before, or not an item: the lists stay intact
  Item->Flag = ItemFlagFree;
  PBlockHeader Block = Item->Block;
  if (Block->UsedItems > 1) {
    Item->Prev = nullptr;
    Item->Next = FirstFree;
    if (FirstFree)
      FirstFree->Prev = Item;
    FirstFree = Item;
    --Block->UsedItems;
    return;
  }
  for (int I = 0; I < Block->ItemCount; ++I) {
    PItemHeader Slot = BlockItem(Block, I);
    if (Slot == Item)
      continue;
    RENOVO_ASSERT(Slot->Flag == ItemFlagFree);
    UnlinkFree(Slot);
  }
  FreeBlock(Block);
}

void TBlockManager::PutRecord(PItemHeader Item, const void* Rec) const {
  std::memcpy(GetRecordPtr(Item), Rec, static_cast<size_t>(RecordSize));
}

void TBlockManager::CopyRecord(PItemHeader ItemSrc, PItemHeader ItemDest) const {
  std::memcpy(GetRecordPtr(ItemDest), GetRecordPtr(ItemSrc), static_cast<size_t>(RecordSize));
}

} // namespace renovo
