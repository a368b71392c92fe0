// Cached updates of the in-memory record list: the state of each change,
// the apply walk (actions, suspended runs, retries, an error half way),
// commit, and revert and cancel giving back the original values, blobs
// included.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/MemListIds.h"

namespace renovo {
namespace {

// A record list of ID and K (Int32), NAME (heap text) and MEMO (blob) in
// cached mode, filled with rows 1..N (K = ID) before the mode is switched on;
// with HeapBlobs the rows' memos are put as a fetch puts them (PutBlobValue).
class TCacheList : public TMemData {
public:
  explicit TCacheList(int N, bool HeapBlobs = false) : FHeapBlobs(HeapBlobs) {
    SetAutoInitFields(false);
    Add(u"ID", dtInt32);
    Add(u"K", dtInt32);
    Add(u"NAME", dtExtAStr);
    Add(u"MEMO", dtBlob);
    InitFields();
    Open();
    AllocRecBuf(FBuf);
    for (int32_t Id = 1; Id <= N; ++Id)
      Insert(Id, Id, "name " + std::to_string(Id), "memo " + std::to_string(Id));
    FHeapBlobs = false;
    SetCachedUpdates(true);
  }
  ~TCacheList() override { FreeRecBuf(FBuf); }

  TFieldDesc* F(int Index) const { return Fields()->Items(Index); }
  void Insert(int32_t Id, int32_t K, const std::string& Name, const std::string& Memo) {
    InitRecord(FBuf);
    CreateComplexFields(FBuf, /*WithBlob=*/!FHeapBlobs);
    PutFieldAsVariant(F(0), FBuf, Variant(Id));
    PutFieldAsVariant(F(1), FBuf, Variant(K));
    PutFieldAsVariant(F(2), FBuf, Variant(Utf8ToString(Name)));
    if (FHeapBlobs) {
      PutBlobValue(F(3), FBuf, Memo.data(), static_cast<uint32_t>(Memo.size()));
      SetNull(F(3), FBuf, false);
    } else {
      WriteBlob(F(3), FBuf, 0, static_cast<uint32_t>(Memo.size()), Memo.data(), false);
    }
    AppendRecord(FBuf);
  }
  // Edits a row the way the memory data set does; Memo empty leaves the
  // blob alone.
  void Edit(int32_t Id, int32_t K, const std::string& Memo = {}) {
    ASSERT_TRUE(GoTo(Id));
    GetRecord(FBuf);
    EditRecord(FBuf);
    PutFieldAsVariant(F(1), FBuf, Variant(K));
    PutFieldAsVariant(F(2), FBuf, Variant(Utf8ToString("edited " + std::to_string(K))));
    if (!Memo.empty()) {
      TruncateBlob(F(3), FBuf, 0, false);
      WriteBlob(F(3), FBuf, 0, static_cast<uint32_t>(Memo.size()), Memo.data(), false);
    }
    PostRecord(FBuf);
  }
  void Delete(int32_t Id) {
    ASSERT_TRUE(GoTo(Id));
    DeleteRecord();
  }
  PItemHeader Find(int32_t Id) const {
    for (PItemHeader I = GetFirstItem(); I; I = I->Next)
      if (Int(I, 0) == Id)
        return I;
    return nullptr;
  }
  bool GoTo(int32_t Id) { return SetToItem(Find(Id)); }
  static int32_t Int(PItemHeader Item, int Offset) { return Int(Rec(Item), Offset); }
  static int32_t Int(const void* Rec, int Offset) {
    int32_t V;
    std::memcpy(&V, static_cast<const uint8_t*>(Rec) + Offset * 4, 4);
    return V;
  }
  static void* Rec(PItemHeader Item) { return TBlockManager::GetRecordPtr(Item); }
  // The K of the current row's before-image (its own K without one).
  int32_t OldK(int32_t Id) {
    EXPECT_TRUE(GoTo(Id));
    GetOldRecord(FBuf);
    return Int(FBuf, 1);
  }
  // Every value of a record: the bytes held in the record, the heap text
  // and the blob contents.
  std::string Values(void* Rec) {
    std::string S(static_cast<const char*>(Rec), 8);
    S.append(static_cast<const char*>(Rec) + DataSize(), RecordSize() - DataSize());
    Variant Name;
    GetFieldAsVariant(F(2), Rec, Name);
    S += "|" + StringToUtf8(Name.AsString()) + "|";
    std::string Memo(GetBlobSize(F(3), Rec, false, false), '\0');
    ReadBlob(F(3), Rec, 0, 0, Memo.data(), false, false);
    return S + Memo;
  }
  std::vector<std::string> AllValues() {
    std::vector<std::string> All;
    for (PItemHeader I = GetFirstItem(); I; I = I->Next)
      All.push_back(Values(Rec(I)));
    return All;
  }
  std::vector<int32_t> All() const { return AllIds(*this); }
  std::vector<int32_t> Visible() { return VisibleIds(*this); }
  void* Buf() const { return FBuf; }

private:
  void Add(StringView Name, uint16_t DataType) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(Name);
    Desc->SetDataType(DataType);
    Desc->SetSize(DataTypeBufferSize(DataType, 0));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }

  void* FBuf = nullptr;
  bool FHeapBlobs;
};

// The calls the apply walk made: the row of each (its ID in the new
// record), and the K of the old record it was handed.
struct TApplyLog {
  std::vector<int32_t> Ids;
  std::vector<int32_t> OldKs;
  std::vector<TUpdateRecKind> Kinds;
};

// Answers the walk's calls with Script in turn (urApplied once it runs out).
void Answer(TCacheList& L, TApplyLog& Log, std::vector<TUpdateRecAction> Script, int RaiseAt = -1) {
  L.SetOnApplyRecord(
      [&L, &Log, Script, RaiseAt](TUpdateRecKind Kind, TUpdateRecAction& Action, bool) {
        const size_t Call = Log.Ids.size();
        Log.Ids.push_back(TCacheList::Int(L.NewCacheRecBuf(), 0));
        Log.OldKs.push_back(TCacheList::Int(L.OldCacheRecBuf(), 1));
        Log.Kinds.push_back(Kind);
        if (static_cast<int>(Call) == RaiseAt)
          throw EDatabaseError(u"server refused the row");
        Action = Call < Script.size() ? Script[Call] : urApplied;
      });
}

TEST(MemCache, StateTransitionsAndCancel) {
  enum TOp { Ins, Upd, Del };
  struct TCase {
    const char* Name;
    std::vector<std::pair<TOp, int32_t>> Ops;
    int32_t Id;         // the row looked at
    bool Gone;          // it left the list
    TItemStatus Status; // else its state
    int32_t OldK;       // K of its before-image (rows not deleted)
    size_t Entries;     // entries in the cache
    std::vector<int32_t> Visible;
  };
  const TCase Cases[] = {
      {"insert", {{Ins, 4}}, 4, false, isAppended, 4, 1, {1, 2, 3, 4}},
      {"insert, modify", {{Ins, 4}, {Upd, 4}}, 4, false, isAppended, 40, 1, {1, 2, 3, 4}},
      {"modify", {{Upd, 2}}, 2, false, isUpdated, 2, 1, {1, 2, 3}},
      {"modify twice", {{Upd, 2}, {Upd, 2}}, 2, false, isUpdated, 2, 1, {1, 2, 3}},
      {"delete", {{Del, 2}}, 2, false, isDeleted, 2, 1, {1, 3}},
      {"delete twice", {{Del, 2}, {Del, 2}}, 2, false, isDeleted, 2, 1, {1, 3}},
      {"modify, delete", {{Upd, 2}, {Del, 2}}, 2, false, isDeleted, 2, 1, {1, 3}},
      {"insert, delete", {{Ins, 4}, {Del, 4}}, 4, true, isUnmodified, 0, 0, {1, 2, 3}},
      {"all", {{Upd, 1}, {Del, 2}, {Ins, 4}, {Upd, 3}}, 3, false, isUpdated, 3, 4, {1, 3, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCacheList L(3);
    const std::vector<std::string> Original = L.AllValues();
    for (auto [Op, Id] : C.Ops)
      if (Op == Ins)
        L.Insert(Id, Id, "new", "new memo");
      else if (Op == Upd)
        L.Edit(Id, Id * 10, "memo of edit");
      else
        L.Delete(Id);
    EXPECT_EQ(L.CacheItems().size(), C.Entries);
    EXPECT_EQ(L.Visible(), C.Visible);
    PItemHeader Item = L.Find(C.Id);
    ASSERT_EQ(Item == nullptr, C.Gone);
    if (!C.Gone) {
      EXPECT_EQ(Item->Status, C.Status);
      EXPECT_EQ(Item->UpdateResult, urNone);
      // A deleted row is hidden and holds its original values again.
      if (C.Status == isDeleted)
        EXPECT_EQ(L.Values(TCacheList::Rec(Item)), Original[static_cast<size_t>(C.Id - 1)]);
      else
        EXPECT_EQ(L.OldK(C.Id), C.OldK);
    }
    EXPECT_EQ(L.UpdatesPending(), C.Entries > 0);
    L.CancelUpdates();
    EXPECT_TRUE(L.CacheItems().empty());
    EXPECT_EQ(L.AllValues(), Original);
    EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3}));
    for (PItemHeader I = L.GetFirstItem(); I; I = I->Next)
      EXPECT_TRUE(I->Status == isUnmodified && !I->Rollback);
  }
}

TEST(MemCache, CursorAfterCachedDeletes) {
  TCacheList L(5);
  struct TCase {
    int32_t Id;
    int32_t Next; // the row GetNextRecord reaches afterwards, 0 for EOF
    std::vector<int32_t> Visible;
  };
  const TCase Cases[] = {
      {3, 4, {1, 2, 4, 5}}, // the current, in the middle
      {1, 2, {2, 4, 5}},    // the first
      {5, 0, {2, 4}},       // the last
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Id);
    L.Delete(C.Id);
    L.GetNextRecord(nullptr);
    if (C.Next)
      EXPECT_EQ(TCacheList::Int(L.GetCurrentItem(), 0), C.Next);
    else
      EXPECT_TRUE(L.Eof());
    EXPECT_EQ(L.Visible(), C.Visible);
  }
}

TEST(MemCache, ApplyWalkRefreshesOnlyAppliedBeforeImages) {
  TCacheList L(4);
  L.Edit(1, 10);
  L.Delete(2);
  L.Insert(5, 5, "five", "memo 5");
  L.Edit(3, 30);
  L.Edit(4, 40);
  TApplyLog Log;
  // 1 applied, 2 failed, 5 skipped, 3 retried once then applied, 4 failed.
  Answer(L, Log, {urApplied, urFail, urSkip, urRetry, urApplied, urFail});
  L.ApplyUpdates({ukUpdate, ukInsert, ukDelete});
  EXPECT_EQ(Log.Ids, (std::vector<int32_t>{1, 2, 5, 3, 3, 4}));
  EXPECT_EQ(Log.Kinds, (std::vector<TUpdateRecKind>{ukUpdate, ukDelete, ukInsert, ukUpdate,
                                                    ukUpdate, ukUpdate}));
  // The retry was handed the same old values.
  EXPECT_EQ(Log.OldKs, (std::vector<int32_t>{1, 2, 5, 3, 3, 4}));
  const std::pair<int32_t, TUpdateRecAction> Results[] = {
      {1, urApplied}, {2, urFail}, {5, urSkip}, {3, urApplied}, {4, urFail}};
  for (auto [Id, Result] : Results)
    EXPECT_EQ(L.Find(Id)->UpdateResult, Result) << Id;
  // Applied updates compare against what the server now holds; a failed
  // one keeps its original before-image.
  EXPECT_EQ(L.OldK(1), 10);
  EXPECT_EQ(L.OldK(3), 30);
  EXPECT_EQ(L.OldK(4), 4);
  EXPECT_TRUE(L.UpdatesPending());
  EXPECT_TRUE(L.HasUpdatedOrDeletedRecords());
  EXPECT_FALSE(L.InCacheProcessing());
  // Only the pending entries are applied again.
  Log = {};
  Answer(L, Log, {});
  L.ApplyUpdates({ukUpdate, ukInsert, ukDelete});
  EXPECT_EQ(Log.Ids, (std::vector<int32_t>{2, 5, 4}));
  EXPECT_EQ(Log.OldKs, (std::vector<int32_t>{2, 5, 4}));
  EXPECT_FALSE(L.UpdatesPending());
  // Commit forgets them: the deletion leaves the list.
  L.CommitUpdates();
  EXPECT_TRUE(L.CacheItems().empty());
  EXPECT_EQ(L.Find(2), nullptr);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 3, 4, 5}));
  for (PItemHeader I = L.GetFirstItem(); I; I = I->Next)
    EXPECT_TRUE(I->Status == isUnmodified && I->UpdateResult == urNone && !I->Rollback);
}

// The pessimistic cached-update lock asks whether the cache holds a pending
// update or deletion: each counts alone, an insertion or an applied change
// does not.
TEST(MemCache, UpdatedOrDeletedRecordsOfEachKind) {
  enum TOp { Ins, Upd, Del, Apply };
  struct TCase {
    const char* Name;
    std::vector<TOp> Ops;
    bool Expected;
  } Cases[] = {
      {"nothing", {}, false},
      {"an insertion", {Ins}, false},
      {"an update", {Upd}, true},
      {"a deletion", {Del}, true},
      {"an insertion and a deletion", {Ins, Del}, true},
      {"an applied deletion", {Del, Apply}, false},
      {"an applied update", {Upd, Apply}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCacheList L(3);
    TApplyLog Log;
    for (TOp Op : C.Ops) {
      if (Op == Ins) {
        L.Insert(4, 4, "four", "memo 4");
      } else if (Op == Upd) {
        L.Edit(1, 10);
      } else if (Op == Del) {
        L.Delete(2);
      } else {
        Answer(L, Log, {});
        L.ApplyUpdates({ukUpdate, ukInsert, ukDelete});
      }
    }
    EXPECT_EQ(L.HasUpdatedOrDeletedRecords(), C.Expected);
  }
}

TEST(MemCache, SuspendedRunsAndRetry) {
  struct TCase {
    const char* Name;
    std::vector<TUpdateRecAction> Script;
    std::vector<int32_t> Calls;
    TUpdateRecAction Result; // of all three rows
    bool Refreshed;          // their before-images took the new values
  };
  const TCase Cases[] = {
      {"batch applied", {urSuspended, urSuspended, urApplied}, {1, 2, 3}, urApplied, true},
      {"batch failed", {urSuspended, urSuspended, urFail}, {1, 2, 3}, urFail, false},
      {"batch still open", {urSuspended, urSuspended, urSuspended}, {1, 2, 3}, urSuspended, false},
      {"batch retried",
       {urSuspended, urRetry, urSuspended, urSuspended, urApplied},
       {1, 2, 1, 2, 3},
       urApplied,
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCacheList L(3);
    for (int32_t Id = 1; Id <= 3; ++Id)
      L.Edit(Id, Id * 10);
    TApplyLog Log;
    Answer(L, Log, C.Script);
    int AfterApply = 0;
    L.SetAfterApplyUpdates([&] { ++AfterApply; });
    L.ApplyUpdates({ukUpdate});
    EXPECT_EQ(Log.Ids, C.Calls);
    EXPECT_EQ(AfterApply, 1);
    for (int32_t Id = 1; Id <= 3; ++Id) {
      EXPECT_EQ(L.Find(Id)->UpdateResult, C.Result) << Id;
      EXPECT_EQ(L.OldK(Id), C.Refreshed ? Id * 10 : Id) << Id;
    }
  }
}

TEST(MemCache, AppliedEntriesInsideARunStayApplied) {
  TCacheList L(3);
  for (int32_t Id = 1; Id <= 3; ++Id)
    L.Edit(Id, Id * 10);
  TApplyLog Log;
  Answer(L, Log, {urFail, urApplied, urFail});
  L.ApplyUpdates({ukUpdate});
  // 2 is stepped over inside the run of 1 that 3 decides.
  Log = {};
  Answer(L, Log, {urSuspended, urFail});
  L.ApplyUpdates({ukUpdate});
  EXPECT_EQ(Log.Ids, (std::vector<int32_t>{1, 3}));
  const std::pair<int32_t, TUpdateRecAction> Results[] = {{1, urFail}, {2, urApplied}, {3, urFail}};
  for (auto [Id, Result] : Results)
    EXPECT_EQ(L.Find(Id)->UpdateResult, Result) << Id;
  EXPECT_EQ(L.OldK(2), 20);
}

TEST(MemCache, HandlerThatRevertsItsRowInsideARun) {
  TCacheList L(4);
  for (int32_t Id = 1; Id <= 4; ++Id)
    L.Edit(Id, Id * 10);
  std::vector<int32_t> Calls;
  // 1 opens a run; 2 reverts itself and 1, the run's start; 3 opens a
  // run again that 4 decides.
  L.SetOnApplyRecord([&](TUpdateRecKind, TUpdateRecAction& Action, bool) {
    const int32_t Id = TCacheList::Int(L.NewCacheRecBuf(), 0);
    Calls.push_back(Id);
    if (Id == 2) {
      L.RevertRecord();
      ASSERT_TRUE(L.GoTo(1));
      L.RevertRecord();
    }
    Action = Id == 1 || Id == 3 ? urSuspended : urApplied;
  });
  L.ApplyUpdates({ukUpdate});
  EXPECT_EQ(Calls, (std::vector<int32_t>{1, 2, 3, 4}));
  const std::pair<int32_t, TUpdateRecAction> Results[] = {
      {1, urNone}, {2, urNone}, {3, urApplied}, {4, urApplied}};
  for (auto [Id, Result] : Results)
    EXPECT_EQ(L.Find(Id)->UpdateResult, Result) << Id;
  EXPECT_EQ(L.CacheItems().size(), 2U);
  EXPECT_EQ(L.OldK(1), 1);
  EXPECT_EQ(L.OldK(2), 2);
  EXPECT_EQ(L.OldK(3), 30);
}

TEST(MemCache, ErrorInTheMiddleOfTheWalk) {
  TCacheList L(4);
  for (int32_t Id = 1; Id <= 4; ++Id)
    L.Edit(Id, Id * 10);
  ASSERT_TRUE(L.GoTo(1));
  TApplyLog Log;
  // 1 applied, 2 suspended, 3 raises: the open run fails with it.
  Answer(L, Log, {urApplied, urSuspended}, /*RaiseAt=*/2);
  EXPECT_THROW(L.ApplyUpdates({ukUpdate}), EDatabaseError);
  EXPECT_EQ(Log.Ids, (std::vector<int32_t>{1, 2, 3}));
  const std::pair<int32_t, TUpdateRecAction> Results[] = {
      {1, urApplied}, {2, urFail}, {3, urFail}, {4, urNone}};
  for (auto [Id, Result] : Results)
    EXPECT_EQ(L.Find(Id)->UpdateResult, Result) << Id;
  // The cursor is on the row the walk had reached.
  EXPECT_EQ(TCacheList::Int(L.GetCurrentItem(), 0), 4);
  EXPECT_FALSE(L.InCacheProcessing());
  EXPECT_EQ(L.OldK(2), 2);
  Log = {};
  Answer(L, Log, {});
  L.ApplyUpdates({ukUpdate});
  EXPECT_EQ(Log.Ids, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(Log.OldKs, (std::vector<int32_t>{2, 3, 4}));
}

// Blobs made by the rows themselves, and fetched values kept in the heap.
TEST(MemCache, RevertCancelAndRestoreGiveBackTheOriginalValues) {
  for (bool HeapBlobs : {false, true}) {
    SCOPED_TRACE(HeapBlobs ? "heap values" : "blob objects");
    TCacheList L(4, HeapBlobs);
    const std::vector<std::string> Original = L.AllValues();
    L.Edit(2, 20, "first edit of the memo");
    L.Edit(2, 21, "second edit of the memo, longer than the first");
    L.Edit(3, 30); // the blob untouched
    L.Edit(4, 40, "edited before the delete");
    L.Delete(4);
    L.Insert(5, 5, "five", "memo 5");
    // The before-image holds the values before the first edit.
    ASSERT_TRUE(L.GoTo(2));
    L.GetOldRecord(L.Buf());
    EXPECT_EQ(L.Values(L.Buf()), Original[1]);
    // Revert gives back one row.
    L.RevertRecord();
    EXPECT_EQ(L.Values(TCacheList::Rec(L.Find(2))), Original[1]);
    EXPECT_EQ(L.CacheItems().size(), 3U);
    // Applied, then rolled back on the server: restored, then cancelled.
    L.Edit(2, 22, "after the revert");
    TApplyLog Log;
    Answer(L, Log, {});
    L.ApplyUpdates({ukUpdate, ukInsert, ukDelete});
    EXPECT_FALSE(L.UpdatesPending());
    L.RestoreUpdates();
    EXPECT_TRUE(L.UpdatesPending());
    EXPECT_EQ(L.OldK(2), 2);
    L.CancelUpdates();
    EXPECT_EQ(L.AllValues(), Original);
    EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4}));
    for (PItemHeader I = L.GetFirstItem(); I; I = I->Next)
      EXPECT_TRUE(I->Status == isUnmodified && !I->Rollback);
  }
}

TEST(MemCache, SortedRowsKeepTheirPlace) {
  TCacheList L(5);
  L.SetIndexFieldNames(u"K");
  L.Edit(2, 40); // moves to the end
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 3, 4, 5, 2}));
  // Deleting it puts the old values back and the row in its old place.
  L.Delete(2);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(L.All(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  L.Edit(5, 0);
  L.Edit(3, 35);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{5, 1, 4, 3}));
  // A value the server gives back moves the row as well, also when the
  // update failed; the before-image stays for the cancel.
  L.SetOnApplyRecord([&L](TUpdateRecKind, TUpdateRecAction& Action, bool) {
    if (TCacheList::Int(L.NewCacheRecBuf(), 0) == 1) {
      const int32_t K = 99;
      std::memcpy(static_cast<uint8_t*>(L.NewCacheRecBuf()) + 4, &K, 4);
    }
    Action = urFail;
  });
  L.Edit(1, 1);
  L.ApplyUpdates({ukUpdate});
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{5, 4, 3, 1}));
  L.CancelUpdates();
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

} // namespace
} // namespace renovo
