// oracle/provider/OraRecordSetScroll.cpp - the Oracle record set over a
// scrollable cursor: it holds a window of at most FetchRows rows and moves
// it forwards and backwards with positioned fetches (OCIStmtFetch2), so a
// result of any size can be walked both ways in bounded memory. Each fetch
// fills a new block and the old window goes once rows came; the item orders
// are the rows' cursor positions, which bookmarks keep.
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <vector>

namespace renovo {

bool TOCIRecordSet::ScrollableFetch() {
  TCRCursor* Cursor = GetCommand() ? OCICommand()->GetCursor() : nullptr;
  return Cursor && static_cast<TOraCursor*>(Cursor)->Scrollable();
}

bool TOCIRecordSet::CanFetchBack() {
  return ScrollableFetch();
}

bool TOCIRecordSet::CanFetchBlock(bool FetchBack) {
  if (!ScrollableFetch())
    return TCRRecordSet::CanFetchBlock(FetchBack);
  if (FetchBack)
    return FFetchStart > 0;
  return !(FNoCountData && FFetchEnd >= OCICommand()->FetchedRows());
}

bool TOCIRecordSet::InternalFetch(bool FetchBack) {
  if (!ScrollableFetch())
    return TCRRecordSet::InternalFetch(FetchBack);
  TOCICommand* Command = OCICommand();
  if (Command->GetCursorState() < csFetching)
    Command->SetCursorState(csFetching);
  if (!CanFetchBlock(FetchBack))
    return false;
  const int Size = std::max<int>(BlockItemCount(), 1);
  if (FetchBack) {
    const int Rows = std::min(FFetchStart, Size);
    FFetchAbsolute = true;
    return FetchWindow(OCI_FETCH_ABSOLUTE, FFetchStart - Rows + 1, Rows) > 0;
  }
  int Rows = Size;
  if (FNoCountData)
    Rows = std::min(Rows, Command->FetchedRows() - FFetchEnd);
  const ub2 Orientation = FFetchAbsolute ? OCI_FETCH_ABSOLUTE : OCI_FETCH_NEXT;
  FFetchAbsolute = false;
  const int Got = FetchWindow(Orientation, FFetchEnd + 1, Rows);
  // Fewer rows than asked: the end is known (the window stays as it was
  // when none came).
  if (Got < Rows)
    FNoCountData = true;
  return Got > 0;
}

int TOCIRecordSet::FetchWindow(ub2 Orientation, int First, int Rows) {
  TOCICommand* Command = OCICommand();
  TBlockManager* Man = BlockMan();
  PBlockHeader Block = nullptr;
  Man->AllocBlock(Block, static_cast<uint16_t>(Rows));
  if (!FFetchBuffer)
    AllocFetchBuffer();
  InitBlock(Block);
  FScrollOrientation = Orientation;
  FScrollOffset = Orientation == OCI_FETCH_NEXT ? 0 : First;
  auto Reset = ScopeExit([&] {
    FScrollOrientation = OCI_FETCH_NEXT;
    FScrollOffset = 0;
    FInFetching = false;
  });
  int Got = 0;
  {
    // A lost connection's error path may close the data set inside the
    // fetch, which frees every block: then nothing of this one is touched.
    const uint32_t Frees = FDataFrees;
    auto Drop = ScopeFinally([&] {
      FBlockInFetch = nullptr;
      if (Frees != FDataFrees)
        return;
      FreeBlockComplexFields(Block, Block->ItemCount);
      Man->FreeBlock(Block);
    });
    FInFetching = true;
    FBlockInFetch = Block;
    FetchBlock(Block, /*FetchBack=*/false, Got);
    FBlockInFetch = nullptr;
    Drop.Release();
  }
  FLastRowsObtained = Got;
  if (Got <= 0) {
    FreeBlockComplexFields(Block, Block->ItemCount);
    Man->FreeBlock(Block);
    return 0;
  }
  if (Orientation == OCI_FETCH_LAST)
    First = Command->FetchedRows() - Got + 1;
  ClearWindow();
  PItemHeader Prev = nullptr;
  for (int I = 0; I < Block->ItemCount; ++I) {
    PItemHeader Item = Man->BlockItem(Block, I);
    Item->Block = Block;
    Item->Rollback = nullptr;
    Item->Prev = Item->Next = nullptr;
    if (I >= Got) {
      // Not on the free list: the block goes with the window.
      Item->Flag = ItemFlagFree;
      continue;
    }
    Item->Flag = ItemFlagUsed;
    InitItem(Item);
    Item->Order = First + I;
    Item->Prev = Prev;
    if (Prev)
      Prev->Next = Item;
    else
      FirstItem = Item;
    Prev = Item;
  }
  LastItem = Prev;
  Block->UsedItems = static_cast<uint16_t>(Got);
  FFetchStart = First - 1;
  FFetchEnd = First - 1 + Got;
  FRecordCount = std::max(FRecordCount, FFetchEnd);
  DecryptRecords(FirstItem, LastItem);
  UpdateCachedBuffer(FirstItem, LastItem);
  ProcessFetchedBlock(Block, /*FetchBack=*/false);
  return Got;
}

void TOCIRecordSet::ClearWindow() {
  TBlockManager* Man = BlockMan();
  // The window's rows lie in the blocks of its fetches, each block's rows
  // next to each other in the list.
  std::vector<PBlockHeader> Blocks;
  for (PItemHeader Item = FirstItem; Item; Item = Item->Next) {
    const PBlockHeader Block = Item->Block; // a packed field: read by value
    if (Blocks.empty() || Blocks.back() != Block)
      Blocks.push_back(Block);
  }
  for (PBlockHeader Block : Blocks) {
    FreeBlockComplexFields(Block, Block->ItemCount);
    Man->FreeBlock(Block);
  }
  Man->FirstFree = nullptr;
  FirstItem = LastItem = CurrentItem = nullptr;
}

void TOCIRecordSet::ScrollPrior(void* RecBuf) {
  if (GetBOF())
    return;
  PItemHeader Prior = nullptr;
  if (GetEOF() || !CurrentItem)
    Prior = LastItem;
  else
    Prior = CurrentItem->Prev;
  FEOF = false;
  for (;;) {
    while (!Prior) {
      if (!Fetch(/*FetchBack=*/true)) {
        CurrentItem = nullptr;
        FBOF = true;
        return;
      }
      Prior = LastItem;
    }
    if (!OmitRecord(Prior))
      break;
    Prior = Prior->Prev;
  }
  CurrentItem = Prior;
  FBOF = false;
  if (RecBuf)
    BlockMan()->GetRecord(CurrentItem, RecBuf);
}

void TOCIRecordSet::ScrollToEnd() {
  TOCICommand* Command = OCICommand();
  const TCursorState State = Command->GetCursorState();
  if (State == csInactive || State == csFetched ||
      (FNoCountData && FFetchEnd == Command->FetchedRows()))
    return;
  if (State < csFetching)
    Command->SetCursorState(csFetching);
  FetchWindow(OCI_FETCH_LAST, 0, 1);
  const int Count = Command->FetchedRows();
  FNoCountData = true;
  ClearWindow();
  FFetchStart = FFetchEnd = Count;
  FRecordCount = Count;
}

void TOCIRecordSet::SetToBegin() {
  TCRRecordSet::SetToBegin();
  if (!ScrollableFetch() || FFetchStart == 0)
    return;
  // Rows before the window: the next fetch starts at the first row.
  ClearWindow();
  FFetchAbsolute = true;
  FFetchStart = FFetchEnd = 0;
  FBOF = true;
}

void TOCIRecordSet::GetBookmark(TRecBookmark* Bookmark) {
  TCRRecordSet::GetBookmark(Bookmark);
  if (ScrollableFetch() && CurrentItem)
    Bookmark->Order = CurrentItem->Order;
}

void TOCIRecordSet::SetToBookmark(const TRecBookmark* Bookmark) {
  if (!ScrollableFetch() || !Bookmark || Bookmark->Order < 1) {
    TCRRecordSet::SetToBookmark(Bookmark);
    return;
  }
  FBOF = FEOF = false;
  // The item of the bookmark only while the window holds it: the blocks of
  // earlier windows are freed.
  for (PItemHeader Item = FirstItem; Item; Item = Item->Next)
    if (Item == Bookmark->Item && Item->Order == Bookmark->Order) {
      CurrentItem = Item;
      return;
    }
  const int Size = std::max<int>(BlockItemCount(), 1);
  if (FetchWindow(OCI_FETCH_ABSOLUTE, Bookmark->Order, Size) == 0) {
    CurrentItem = nullptr;
    FEOF = true;
    return;
  }
  FFetchAbsolute = true;
  CurrentItem = FirstItem;
}

} // namespace renovo
