// core/BlockManager.h - record items cut from blocks: the header in front of
// every record the in-memory record list keeps, and the manager that hands
// items out from blocks and takes them back through a free list.
#pragma once

#include "core/CLRClasses.h"
#include "rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace renovo {

// The cached-update state of an item.
enum TItemStatus : uint8_t { isUnmodified, isUpdated, isAppended, isDeleted };
// The outcome of applying an item's cached update; urNone: pending.
enum TUpdateRecAction : uint8_t {
  urFail,
  urAbort,
  urSkip,
  urRetry,
  urApplied,
  urNone,
  urSuspended
};
// The cached filter verdict of an item.
enum TItemFilterState : uint8_t { fsNotChecked, fsNotOmitted, fsOmitted };

// Item flag values: in use, and free (on the free list or never handed out).
constexpr uint8_t ItemFlagUsed = 0xEE;
constexpr uint8_t ItemFlagFree = 0xDD;

// Both headers are packed: their sizes are four bytes plus two pointers, and
// twelve bytes plus four pointers. Items follow the block header back to
// back, so pointers in them may be unaligned; the packing makes the compiler
// read them as such.
#pragma pack(push, 1)
struct TBlockHeader {
  uint16_t ItemCount; // item slots in the block
  uint16_t UsedItems; // slots in use
  TBlockHeader* Prev; // previous block of the manager's chain
  TBlockHeader* Next;
};

struct TItemHeader {
  TBlockHeader* Block; // the block that holds the item
  TItemHeader* Prev;   // free list while free; record list while used
  TItemHeader* Next;
  TItemHeader* Rollback; // the record before its cached update, or nullptr
  TItemStatus Status;
  TUpdateRecAction UpdateResult;
  int32_t Order;      // record number in the current order
  int32_t SavedOrder; // record number kept across sorting and filtering
  uint8_t Flag;       // ItemFlagUsed or ItemFlagFree
  TItemFilterState FilterResult;
};
#pragma pack(pop)

using PBlockHeader = TBlockHeader*;
using PItemHeader = TItemHeader*;

constexpr int SizeOfBlockHeader = 4 + 2 * SizeOfIntPtr;
constexpr int SizeOfItemHeader = 12 + 4 * SizeOfIntPtr;
static_assert(sizeof(TBlockHeader) == SizeOfBlockHeader);
static_assert(sizeof(TItemHeader) == SizeOfItemHeader);
#if RENOVO_WIN32_I686
static_assert(SizeOfBlockHeader == 12 && offsetof(TBlockHeader, Next) == 8);
static_assert(SizeOfItemHeader == 28 && offsetof(TItemHeader, Rollback) == 12 &&
              offsetof(TItemHeader, Status) == 16 && offsetof(TItemHeader, Order) == 18 &&
              offsetof(TItemHeader, FilterResult) == 27);
#endif

// The bytes of freed blocks a block manager, and of emptied blocks a string
// heap, keeps at most (their KeepLimit's start value): the records and the
// text of a fetch of 100 000 rows of a few columns fit many times.
constexpr NativeInt DefaultBlockKeepLimit = NativeInt(SizeOfIntPtr >= 8 ? 64 : 16) << 20;

// Items of one record size, DefaultItemCount to a block. A block lives while
// one of its items is used: freeing its last used item takes its free slots
// off the free list and frees the block. The flags catch items freed twice
// and foreign pointers (assertions). One owner (a record list), one thread.
//
// A freed block is kept, up to KeepLimit bytes in all, for the next block
// of its size (the next fetch or open of the same record set asks for the
// same sizes again): memory handed back to the system would come back as
// fresh pages, each faulted in and zeroed again, which costs more than
// filling them. Kept blocks go with ReleaseKeptBlocks and with the manager.
class TBlockManager : public TObject {
  RENOVO_CLASS(TBlockManager)
public:
  TBlockManager() = default;
  // Frees every chained block.
  ~TBlockManager() override;
  TBlockManager(const TBlockManager&) = delete;
  TBlockManager& operator=(const TBlockManager&) = delete;

  // A block of ItemCount slots, none used, slots not initialised. A chained
  // block goes to the head of the chain; a stand-alone one is linked nowhere.
  void AllocBlock(PBlockHeader& Block, uint16_t ItemCount, bool StandAloneBlock = false);
  // Replaces Block by a block of ItemCount slots in the same place of the
  // chain, none used; item contents are not carried over.
  void ReAllocBlock(PBlockHeader& Block, uint16_t ItemCount);
  // Unlinks a chained block and frees it.
  void FreeBlock(PBlockHeader Block, bool StandAloneBlock = false);
  // Frees every chained block and empties the free list.
  void FreeAllBlocks();
  // Hands the kept blocks back to the system.
  void ReleaseKeptBlocks();
  // The bytes of the blocks kept (their heap blocks' sizes).
  NativeInt KeptBytes() const { return FKeptBytes; }
  // A chained block of DefaultItemCount slots, every slot on the free list,
  // the last slot at its head.
  void AddFreeBlock();

  // The head of the free list, now flagged used (a new block first when the
  // list is empty). Its Prev and Next still hold free-list values.
  void AllocItem(PItemHeader& Item);
  void FreeItem(PItemHeader Item);

  // Copies RecordSize bytes into or out of an item's record.
  void PutRecord(PItemHeader Item, const void* Rec) const;
  // Inline: every step of a browse copies a record out.
  void GetRecord(PItemHeader Item, void* Rec) const {
    std::memcpy(Rec, GetRecordPtr(Item), static_cast<size_t>(RecordSize));
  }
  static void* GetRecordPtr(PItemHeader Item) {
    return reinterpret_cast<uint8_t*>(Item) + SizeOfItemHeader;
  }
  void CopyRecord(PItemHeader ItemSrc, PItemHeader ItemDest) const;

  // Item Index (from 0) of a block.
  PItemHeader BlockItem(PBlockHeader Block, int Index) const;
  // Bytes a block of ItemCount slots occupies.
  NativeInt BlockBytes(int ItemCount) const;
  // Starts loading the memory of Block's items ahead of their use: a walk
  // of the record list that enters a block reads most of its items, in an
  // order the processor cannot guess (the last slot is used first, and the
  // blocks lie wherever the heap put them).
  void Prefetch(PBlockHeader Block) const;

  int32_t RecordSize = 0; // set by the owner whenever the layout changes
  PItemHeader FirstFree = nullptr;
  PBlockHeader FirstBlock = nullptr;
  uint16_t DefaultItemCount = 25;
  // The most bytes of freed blocks kept; 0 keeps none. Lowering it does not
  // release what is kept (ReleaseKeptBlocks does).
  NativeInt KeepLimit = DefaultBlockKeepLimit;

private:
  struct TKeptBlock;
  void Unlink(PBlockHeader Block);
  void UnlinkFree(PItemHeader Item);
  // A kept block for Bytes, taken off the list (not much larger: a small
  // request does not take a large block), or fresh memory.
  void* NewBlockMemory(NativeInt Bytes);
  // Keeps the memory of a block that is no longer used, or frees it.
  void DisposeBlockMemory(void* Block);

  TKeptBlock* FKept = nullptr; // most recently kept first
  NativeInt FKeptBytes = 0;
};

} // namespace renovo
