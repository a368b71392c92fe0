// The sort order of the in-memory record list: the index-name grammar and
// its errors, sorting (stability, nulls, several columns), the fetch order
// restored, rows kept in place while they are edited, and record numbers,
// bookmarks and generations across sorts.
#include "core/MemData.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/MemListIds.h"

namespace renovo {
namespace {

// A record list of ID (Int32), NAME (8-bit text), K (Int32), "Order Date"
// (Int32) and "LIKE" (Int32, a keyword of the filter language).
class TSortList : public TMemData {
public:
  TSortList() {
    SetAutoInitFields(false);
    Add(u"ID", dtInt32, 4, 0);
    Add(u"NAME", dtAStr, 21, 20);
    Add(u"K", dtInt32, 4, 0);
    Add(u"Order Date", dtInt32, 4, 0);
    Add(u"LIKE", dtInt32, 4, 0);
    Add(u"BIG", dtInt64, 8, 0);
    InitFields();
    Open();
    AllocRecBuf(FBuf);
  }
  ~TSortList() override { FreeRecBuf(FBuf); }

  TFieldDesc* F(int Index) const { return Fields()->Items(Index); }
  // Appends a row; NAME null for nullptr, K (and BIG, K * 3e9) null
  // without a value.
  void Add(int32_t Id, const char* Name, std::optional<int32_t> K = 0) {
    Put(Id, Name, K);
    AppendRecord(FBuf);
  }
  void* Put(int32_t Id, const char* Name, std::optional<int32_t> K) {
    InitRecord(FBuf);
    PutFieldAsVariant(F(0), FBuf, Variant(Id));
    PutFieldAsVariant(F(1), FBuf, Name ? Variant(Utf8ToString(Name)) : Null());
    PutFieldAsVariant(F(2), FBuf, K ? Variant(*K) : Null());
    PutFieldAsVariant(F(5), FBuf, K ? Variant(int64_t{*K} * 3000000000) : Null());
    PutFieldAsVariant(F(3), FBuf, Variant(100 - Id));
    return FBuf;
  }
  static int32_t Id(PItemHeader Item) { return ItemId(Item); }
  std::vector<int32_t> All() const { return AllIds(*this); }
  std::vector<int32_t> Visible() { return VisibleIds(*this); }
  bool GoTo(int32_t Id) {
    for (PItemHeader I = GetFirstItem(); I; I = I->Next)
      if (TSortList::Id(I) == Id)
        return SetToItem(I);
    return false;
  }
  void* Buf() const { return FBuf; }

  int FailAfter = -1; // GetSortOptions raises after so many calls

protected:
  TCompareOptions GetSortOptions(const TSortColumn& Column) override {
    if (FailAfter == 0)
      throw EConvertError(u"comparison failed");
    if (FailAfter > 0)
      --FailAfter;
    return TMemData::GetSortOptions(Column);
  }

private:
  void Add(StringView Name, uint16_t DataType, int Size, uint16_t Length) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(Name);
    Desc->SetDataType(DataType);
    Desc->SetSize(Size);
    Desc->SetLength(Length);
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }

  void* FBuf = nullptr;
};

struct TColumnCase {
  const char16_t* Name;
  bool Descending;
  TSortType SortType;
};

TEST(MemSort, IndexFieldNamesGrammar) {
  struct TCase {
    const char16_t* Text;
    std::vector<TColumnCase> Columns;
  };
  const TCase Cases[] = {
      {u"NAME DESC CIS; ID", {{u"NAME", true, stCaseInsensitive}, {u"ID", false, stCaseSensitive}}},
      {u"NAME CIS DESC", {{u"NAME", true, stCaseInsensitive}}},
      {u"name desc bin", {{u"NAME", true, stBinary}}},
      {u"ID asc Cs", {{u"ID", false, stCaseSensitive}}},
      {u"[Order Date] ASC", {{u"Order Date", false, stCaseSensitive}}},
      {u"'Order Date'", {{u"Order Date", false, stCaseSensitive}}},
      {u"\"Order Date\" DESC", {{u"Order Date", true, stCaseSensitive}}},
      {u"[LIKE]", {{u"LIKE", false, stCaseSensitive}}},
      {u",NAME,,ID,", {{u"NAME", false, stCaseSensitive}, {u"ID", false, stCaseSensitive}}},
      {u"  ", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TSortList L;
    L.SetIndexFieldNames(C.Text);
    ASSERT_EQ(L.IndexFieldCount(), static_cast<int>(C.Columns.size()));
    for (size_t I = 0; I < C.Columns.size(); ++I) {
      const TSortColumn* Column = L.GetIndexField(static_cast<int>(I));
      EXPECT_EQ(Column->FieldDesc->Name(), String(C.Columns[I].Name));
      EXPECT_EQ(Column->DescendingOrder, C.Columns[I].Descending);
      EXPECT_EQ(Column->SortType, C.Columns[I].SortType);
      EXPECT_FALSE(Column->UseForRangeStart || Column->UseForRangeEnd);
    }
  }
  // Clearing the descriptors drops the columns that point to them.
  TSortList L;
  L.SetIndexFieldNames(u"ID");
  L.Close();
  L.ClearFields();
  EXPECT_EQ(L.IndexFieldCount(), 0);
}

TEST(MemSort, IndexFieldNamesErrors) {
  struct TCase {
    const char16_t* Text;
    bool NotFound; // EFieldNotFound, else EInvalidIndexFieldNames
    int ColumnsLeft;
  };
  const TCase Cases[] = {
      {u"NAME DESC DESC", false, 0}, {u"NAME CS BIN", false, 0}, {u"NAME FOO", false, 0},
      {u"NAME ASC DESC", false, 0},  {u"NAME:D", false, 0},      {u"NAME:N", false, 0},
      {u"NAME DESC:D", false, 0},    {u"LIKE", false, 0},        {u"[NAME", false, 0},
      {u"ID = 1", false, 0},         {u"ID, (NAME)", false, 1},  {u"NOSUCH", true, 0},
      {u"ID; NOSUCH", true, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    TSortList L;
    L.Add(1, "a");
    try {
      L.SetIndexFieldNames(C.Text);
      ADD_FAILURE() << "no error";
    } catch (const EFieldNotFound& E) {
      EXPECT_TRUE(C.NotFound);
      EXPECT_EQ(E.Message(), u"Field NOSUCH not found");
    } catch (const EInvalidIndexFieldNames& E) {
      EXPECT_FALSE(C.NotFound);
      EXPECT_EQ(E.Message(), u"Invalid IndexFieldNames format!");
    }
    EXPECT_EQ(L.IndexFieldNames(), String(C.Text));
    EXPECT_EQ(L.IndexFieldCount(), C.ColumnsLeft);
  }
}

TEST(MemSort, SortsStablyWithNullsAndRestoresFetchOrder) {
  TSortList L;
  // NAME null for 4; K equal for runs of rows.
  L.Add(1, "delta", 2);
  L.Add(2, "Alpha", 1);
  L.Add(3, "charlie", 2);
  L.Add(4, nullptr, std::nullopt);
  L.Add(5, "bravo", 1);
  L.Add(6, "alpha", 2);
  const std::vector<int32_t> Fetched = L.Visible();
  struct TCase {
    const char16_t* Text;
    std::vector<int32_t> Ids;
  };
  const TCase Cases[] = {
      // Equal keys keep the order they had before the sort.
      {u"K", {4, 2, 5, 1, 3, 6}},
      {u"K DESC", {1, 3, 6, 2, 5, 4}},
      {u"K; ID DESC", {4, 5, 2, 6, 3, 1}},
      {u"NAME BIN", {4, 2, 6, 5, 3, 1}},
      {u"NAME BIN DESC", {1, 3, 5, 6, 2, 4}},
      {u"NAME CIS", {4, 2, 6, 5, 3, 1}},
      {u"K DESC, NAME CIS DESC", {1, 3, 6, 5, 2, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    L.SetIndexFieldNames(C.Text);
    EXPECT_EQ(L.Visible(), C.Ids);
    L.SetIndexFieldNames(u"");
    EXPECT_EQ(L.Visible(), Fetched);
  }
  // Stability between sorts: ties keep the order of the sort before.
  L.SetIndexFieldNames(u"ID DESC");
  L.SetIndexFieldNames(u"K");
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{4, 5, 2, 6, 3, 1}));
  // Rows added while sorted go after the fetched rows when the sort ends.
  L.Add(7, "echo", 0);
  L.SetIndexFieldNames(u"");
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(MemSort, IntegerKeysOverTheirWholeRange) {
  const std::optional<int32_t> Keys[] = {INT32_MAX,   -70000, 0,    INT32_MIN, std::nullopt,
                                         1 << 20 | 3, -1,     5000, 0,         -70000};
  TSortList L;
  std::vector<int32_t> Ids;
  for (int32_t Id = 1; Id <= 10; ++Id) {
    L.Add(Id, "x", Keys[Id - 1]);
    Ids.push_back(Id);
  }
  for (bool Descending : {false, true}) {
    // Nulls first ascending, last descending; equal keys in fetch order.
    std::vector<int32_t> Expected = Ids;
    std::stable_sort(Expected.begin(), Expected.end(), [&](int32_t A, int32_t B) {
      const auto& X = Keys[A - 1];
      const auto& Y = Keys[B - 1];
      if (!X || !Y)
        return !X && Y && !Descending ? true : (X && !Y && Descending);
      return Descending ? *X > *Y : *X < *Y;
    });
    for (const char16_t* Column : {u"K", u"BIG"}) {
      const String Text = String(Column) + (Descending ? u" DESC" : u"");
      SCOPED_TRACE(StringToUtf8(Text));
      L.SetIndexFieldNames(Text);
      EXPECT_EQ(L.Visible(), Expected);
      L.SetIndexFieldNames(u"");
      EXPECT_EQ(L.Visible(), Ids);
    }
  }
}

TEST(MemSort, TextKeysComparedByteWise) {
  // Texts that share their first eight bytes and more, and an empty one.
  const char* Names[] = {"same prefix b", "same prefix",   "",
                         "same prefix a", nullptr,         "same prefiy",
                         "Same prefix",   "same prefix a", "same prefix ~"};
  TSortList L;
  for (int32_t Id = 1; Id <= 9; ++Id)
    L.Add(Id, Names[Id - 1]);
  L.SetIndexFieldNames(u"NAME BIN");
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{5, 3, 7, 2, 4, 8, 1, 9, 6}));
  L.SetIndexFieldNames(u"NAME BIN DESC");
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{6, 9, 1, 4, 8, 2, 7, 3, 5}));
}

// Enough rows to fill many of the buckets a text sort spreads its values
// into, with shared prefixes, duplicates, empty texts and nulls: the order
// is that of a stable sort by the bytes, nulls first ascending and last
// descending.
TEST(MemSort, ManyTextKeysSortAsAStableByteWiseSort) {
  TSortList L;
  std::vector<std::optional<std::string>> Names;
  uint32_t Seed = 7;
  auto Random = [&Seed] { return (Seed = Seed * 1103515245 + 12345) >> 16; };
  for (int32_t Id = 1; Id <= 3000; ++Id) {
    std::optional<std::string> Name;
    if (Random() % 20 != 0) {
      Name.emplace(Random() % 3 == 0 ? "shared prefix " : "");
      for (uint32_t N = Random() % 7; N > 0; --N) // within NAME's 20 characters
        Name->push_back("aAbz~0"[Random() % 6]);
    }
    Names.push_back(Name);
    L.Add(Id, Name ? Name->c_str() : nullptr);
  }
  for (bool Descending : {false, true}) {
    std::vector<int32_t> Expected;
    for (int32_t Id = 1; Id <= 3000; ++Id)
      Expected.push_back(Id);
    std::stable_sort(Expected.begin(), Expected.end(), [&](int32_t A, int32_t B) {
      const auto& X = Names[A - 1];
      const auto& Y = Names[B - 1];
      if (!X || !Y)
        return Descending ? X && !Y : !X && Y;
      return Descending ? *X > *Y : *X < *Y;
    });
    L.SetIndexFieldNames(Descending ? u"NAME BIN DESC" : u"NAME BIN");
    EXPECT_EQ(L.Visible(), Expected) << (Descending ? "descending" : "ascending");
  }
}

TEST(MemSort, HiddenRowsKeepTheirFetchPlace) {
  TSortList L;
  for (int32_t Id = 1; Id <= 6; ++Id)
    L.Add(Id, "x", 7 - Id);
  L.SetFilterFunc([](void* Rec) {
    int32_t Id;
    std::memcpy(&Id, Rec, 4);
    return Id % 2 == 0;
  });
  L.FilterUpdated();
  L.SetIndexFieldNames(u"K");
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{6, 4, 2}));
  EXPECT_EQ(L.All(), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
  L.SetIndexFieldNames(u"");
  L.SetFilterFunc(nullptr);
  L.FilterUpdated();
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(MemSort, NumbersBookmarksAndGenerationsAcrossSorts) {
  TSortList L;
  for (int32_t Id = 1; Id <= 5; ++Id)
    L.Add(Id, "x", 10 - Id);
  ASSERT_TRUE(L.GoTo(2));
  TRecBookmark Two;
  L.GetBookmark(&Two);
  EXPECT_EQ(Two.Order, 2);
  const int32_t Generation = L.GetRefreshIteration();
  L.SetIndexFieldNames(u"K");
  // The cursor stays on its row, now numbered in the new order.
  EXPECT_EQ(TSortList::Id(L.GetCurrentItem()), 2);
  EXPECT_EQ(L.RecordNo(), 4);
  EXPECT_EQ(L.GetRefreshIteration(), Generation);
  L.SetToBegin();
  L.SetToBookmark(&Two);
  EXPECT_EQ(TSortList::Id(L.GetCurrentItem()), 2);
  TRecBookmark Five;
  ASSERT_TRUE(L.GoTo(5));
  L.GetBookmark(&Five);
  EXPECT_EQ(L.CompareBookmarks(&Five, &Two), -1);
  // Deleting and inserting while sorted keep the numbers consecutive.
  L.DeleteRecord();
  L.Add(6, "x", 7);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{4, 3, 6, 2, 1}));
  // A bookmark of the previous generation falls back to its number.
  L.FreeData();
  for (int32_t Id = 11; Id <= 15; ++Id)
    L.Add(Id, "x", Id);
  EXPECT_NE(L.GetRefreshIteration(), Generation);
  L.SetToBookmark(&Two);
  EXPECT_EQ(TSortList::Id(L.GetCurrentItem()), 12);
}

TEST(MemSort, EditedRowsMoveToTheirPlace) {
  TSortList L;
  for (int32_t Id = 1; Id <= 5; ++Id)
    L.Add(Id, "x", Id * 10);
  L.SetIndexFieldNames(u"K");
  struct TCase {
    int32_t Id;
    int32_t K; // the new key
    std::vector<int32_t> Ids;
  };
  const TCase Cases[] = {
      {2, 45, {1, 3, 4, 2, 5}}, // grows past two rows, stops before 50
      {2, 30, {1, 3, 2, 4, 5}}, // equal to 3's key: stops next to it
      {5, 30, {1, 3, 2, 5, 4}}, // shrinks: moves back to the equal key
      {1, 10, {1, 3, 2, 5, 4}}, // unchanged key: stays
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Id);
    ASSERT_TRUE(L.GoTo(C.Id));
    L.UpdateRecord(L.Put(C.Id, "x", C.K));
    EXPECT_EQ(TSortList::Id(L.GetCurrentItem()), C.Id);
    EXPECT_EQ(L.Visible(), C.Ids);
  }
  // Inserted rows go to their place wherever they are inserted.
  ASSERT_TRUE(L.GoTo(1));
  L.InsertRecord(L.Put(6, "x", 35));
  L.SetToBegin();
  L.InsertRecord(L.Put(7, "x", 99));
  L.Add(8, "x", 0);
  EXPECT_EQ(L.Visible(), (std::vector<int32_t>{8, 1, 3, 2, 5, 6, 4, 7}));
}

TEST(MemSort, ComparisonErrorLeavesTheList) {
  TSortList L;
  for (int32_t Id = 1; Id <= 50; ++Id)
    L.Add(Id, "x", Id % 7);
  L.FailAfter = 30;
  EXPECT_THROW(L.SetIndexFieldNames(u"K CIS, NAME CIS"), EConvertError);
  std::vector<int32_t> Ids;
  for (int32_t Id = 1; Id <= 50; ++Id)
    Ids.push_back(Id);
  EXPECT_EQ(L.All(), Ids);
  EXPECT_EQ(L.Visible(), Ids);
}

} // namespace
} // namespace renovo
