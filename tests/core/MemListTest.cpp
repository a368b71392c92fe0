// The in-memory record list: editing, record numbers, the cursor after
// deletes, bookmarks across generations, and visibility under a filter.
#include "core/MemData.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/core/MemListIds.h"

namespace renovo {
namespace {

// A record list of one Int32 field, ID.
class TIntList : public TMemData {
public:
  TIntList() {
    SetAutoInitFields(false);
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(u"ID");
    Desc->SetDataType(dtInt32);
    Desc->SetSize(4);
    Desc->SetFieldNo(1);
    Desc->SetActualFieldNo(1);
    Fields()->Add(std::move(Desc));
    InitRecordSize();
    InitFields();
    AllocRecBuf(FBuf);
  }
  ~TIntList() override { FreeRecBuf(FBuf); }
  void CreateFieldDescs() override {}
  void InitFields() override { BlockMan()->RecordSize = RecordSize(); }

  void* Rec(int32_t Id) {
    InitRecord(FBuf);
    std::memcpy(FBuf, &Id, 4);
    SetNull(Fields()->Items(0), FBuf, false);
    return FBuf;
  }
  int32_t CurrentId() const { return ItemId(GetCurrentItem()); }
  void Fill(int N) {
    for (int I = 1; I <= N; ++I)
      AppendRecord(Rec(I));
  }
  std::vector<int32_t> Visible() { return VisibleIds(*this); }

private:
  void* FBuf = nullptr;
};

TEST(MemList, RefillReusesTheMemoryOfTheRecordsFreed) {
  // The records of a closed list leave their blocks and text blocks kept;
  // the next fill takes them again, and they go back on demand.
  TIntList L;
  L.Fill(100);
  std::vector<PItemHeader> Items;
  for (PItemHeader I = L.GetFirstItem(); I; I = I->Next)
    Items.push_back(I);
  L.FreeData();
  EXPECT_GE(L.BlockMan()->KeptBytes(), 4 * L.BlockMan()->BlockBytes(25));
  L.Fill(100);
  std::vector<PItemHeader> Again;
  for (PItemHeader I = L.GetFirstItem(); I; I = I->Next)
    Again.push_back(I);
  EXPECT_EQ(Again, Items);
  EXPECT_EQ(L.Visible().size(), 100u);
  EXPECT_EQ(L.BlockMan()->KeptBytes(), 0);
  L.FreeData();
  L.ReleaseKeptBlocks();
  EXPECT_EQ(L.BlockMan()->KeptBytes(), 0);
}

TEST(MemList, EmptyList) {
  TIntList L;
  EXPECT_TRUE(L.Bof());
  EXPECT_TRUE(L.Eof());
  L.GetNextRecord(nullptr);
  EXPECT_TRUE(L.Eof());
  L.SetRecordNo(1);
  EXPECT_EQ(L.RecordNo(), 0);
  EXPECT_EQ(L.GetCurrentItem(), nullptr);
  // Writing without a current record is refused, not written through nil.
  EXPECT_THROW(L.PutRecord(L.Rec(1)), EAssertionFailed);
  EXPECT_THROW(L.UpdateRecord(L.Rec(1)), EAssertionFailed);
  EXPECT_THROW(L.DeleteRecord(), EAssertionFailed);
}

TEST(MemList, InsertNumbersAndOffset) {
  TIntList L;
  L.Fill(10);
  L.SetRecordNo(3);
  ASSERT_EQ(L.CurrentId(), 3);
  L.InsertRecord(L.Rec(100));
  EXPECT_EQ(L.RecordNo(), 3);
  EXPECT_EQ(L.RecordCount(), 11);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 100, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Every number reaches its record, from either end.
  for (int No : {11, 1, 4, 10, 3}) {
    SCOPED_TRACE(No);
    L.SetRecordNo(No);
    EXPECT_EQ(L.RecordNo(), No);
  }
  L.SetRecordNo(12); // no such number: the cursor stays
  EXPECT_EQ(L.RecordNo(), 3);
}

TEST(MemList, UpdateReplacesTheRecord) {
  TIntList L;
  L.Fill(3);
  L.SetRecordNo(2);
  L.UpdateRecord(L.Rec(20));
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 20, 3}));
}

TEST(MemList, CursorAfterDeletes) {
  struct Case {
    int At;
    int ExpectedId;
    std::vector<int32_t> Left;
  };
  for (const Case& C :
       {Case{1, 2, {2, 3, 4, 5}}, Case{3, 4, {1, 2, 4, 5}}, Case{5, 4, {1, 2, 3, 4}}}) {
    SCOPED_TRACE(C.At);
    TIntList L;
    L.Fill(5);
    L.SetRecordNo(C.At);
    L.DeleteRecord();
    EXPECT_EQ(L.CurrentId(), C.ExpectedId);
    EXPECT_EQ(L.RecordCount(), 4);
    const int ExpectedNo = C.At == 5 ? 4 : C.At;
    EXPECT_EQ(L.RecordNo(), ExpectedNo);
    EXPECT_EQ(L.Visible(), C.Left);
  }
  TIntList One;
  One.Fill(1);
  One.SetRecordNo(1);
  One.DeleteRecord();
  EXPECT_TRUE(One.Bof());
  EXPECT_TRUE(One.Eof());
  EXPECT_EQ(One.RecordCount(), 0);
}

TEST(MemList, OnAppendFailureLeavesTheList) {
  TIntList L;
  L.Fill(2);
  L.SetOnAppend([] { throw EDatabaseError(u"refused"); });
  EXPECT_THROW(L.AppendRecord(L.Rec(3)), EDatabaseError);
  L.SetOnAppend(nullptr);
  EXPECT_EQ(L.RecordCount(), 2);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2}));
}

TEST(MemList, Bookmarks) {
  TIntList L;
  L.Fill(5);
  TRecBookmark B2, B4, None;
  L.SetRecordNo(2);
  L.GetBookmark(&B2);
  L.SetRecordNo(4);
  L.GetBookmark(&B4);
  L.SetToBegin();
  L.GetBookmark(&None);
  EXPECT_EQ(None.Order, -1);
  EXPECT_EQ(L.CompareBookmarks(&B2, &B4), -1);
  EXPECT_EQ(L.CompareBookmarks(&B4, &B2), 1);
  EXPECT_EQ(L.CompareBookmarks(&B2, &B2), 0);
  // An insertion before both moves their records; the items still match.
  L.SetRecordNo(1);
  L.InsertRecord(L.Rec(0));
  L.SetToBookmark(&B4);
  EXPECT_EQ(L.CurrentId(), 4);
  EXPECT_EQ(L.RecordNo(), 5);
  EXPECT_TRUE(L.BookmarkValid(&B2));
  // The item of a bookmark was freed: SetToItem refuses it.
  L.SetToBookmark(&B2);
  PItemHeader Item = L.GetCurrentItem();
  L.DeleteRecord();
  EXPECT_FALSE(L.SetToItem(Item));
}

TEST(MemList, StaleBookmarkFallsBackToItsNumber) {
  TIntList L;
  L.Fill(5);
  L.SetRecordNo(3);
  TRecBookmark B;
  L.GetBookmark(&B);
  const int32_t Generation = L.GetRefreshIteration();
  L.FreeData(); // a refresh: a new generation, the items freed
  EXPECT_GT(L.GetRefreshIteration(), Generation);
  L.Fill(5);
  L.SetToBookmark(&B);
  EXPECT_EQ(L.RecordNo(), 3);
  // Another list never shares a generation.
  TIntList Other;
  EXPECT_NE(Other.GetRefreshIteration(), L.GetRefreshIteration());
}

TEST(MemList, FilterHidesRecords) {
  TIntList L;
  L.SetFilterFunc([](void* Rec) {
    int32_t V;
    std::memcpy(&V, Rec, 4);
    return V % 2 == 0;
  });
  L.Fill(6);
  EXPECT_EQ(L.RecordCount(), 3);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{2, 4, 6}));
  TRecBookmark B;
  L.SetRecordNo(2);
  L.GetBookmark(&B);
  EXPECT_TRUE(L.BookmarkValid(&B));
  L.SetFilterFunc([](void*) { return false; });
  L.FilterUpdated();
  EXPECT_EQ(L.RecordCount(), 0);
  EXPECT_FALSE(L.BookmarkValid(&B));
  L.SetToBegin();
  L.GetNextRecord(nullptr);
  EXPECT_TRUE(L.Eof());
  L.SetFilterFunc(nullptr);
  L.FilterUpdated();
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  int Count = 0;
  L.PrepareRecNoCache(Count);
  EXPECT_EQ(Count, 6);
  L.SetRecordNo(5);
  EXPECT_EQ(L.CurrentId(), 5);
}

// A provider that fetches rows on demand, two at a time, up to six, linking
// them itself as a provider's fetch code does.
class TFetchingList : public TIntList {
public:
  bool Fetch(bool) override {
    if (FNext > 6)
      return false;
    PItemHeader First = nullptr;
    for (int N = 0; N < 2; ++N, ++FNext) {
      PItemHeader Item;
      BlockMan()->AllocItem(Item);
      InitItem(Item);
      std::memcpy(TBlockManager::GetRecordPtr(Item), Rec(FNext), static_cast<size_t>(RecordSize()));
      Item->Prev = LastItem;
      Item->Next = nullptr;
      (LastItem ? LastItem->Next : FirstItem) = Item;
      LastItem = Item;
      if (!First)
        First = Item;
    }
    InitFetchedItems(First, /*NoCount=*/false, /*FetchBack=*/false);
    return true;
  }

private:
  int32_t FNext = 1;
};

TEST(MemList, FetchOnDemand) {
  TFetchingList L;
  L.Fetch(false);
  EXPECT_EQ(L.RecordCount(), 2);
  L.SetRecordNo(5); // walks past the end and fetches twice
  EXPECT_EQ(L.CurrentId(), 5);
  EXPECT_EQ(L.RecordCount(), 6);
  L.SetRecordNo(6);
  L.DeleteRecord(); // the last row: a fetch first, which brings nothing more
  EXPECT_EQ(L.CurrentId(), 5);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

} // namespace
} // namespace renovo
