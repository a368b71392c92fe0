// bench/MemSortBench.cpp - sorting 1 000 000 rows of the in-memory record
// list by an integer key and by a 16-character text key compared byte-wise,
// against std::sort of what the list sorts: each key with its row number,
// the text inline (16 bytes, no heap block per key), ties broken by the row
// as a stable sort does. Each iteration starts from the same shuffled order
// on both sides: the list is relinked in it, the vector copied from it.
// Goals: the integer key at least as fast as std::sort, the text key 1.5x.
#include "BenchRatio.h"

#include "core/MemData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int RowCount = 1000000;
constexpr int KeyLength = 16; // longer than a std::string holds in place

// The keys of the baseline: the key and its row number.
struct TIntKey {
  int32_t Key;
  int32_t Row;
  bool operator<(const TIntKey& O) const { return Key != O.Key ? Key < O.Key : Row < O.Row; }
};

struct TTextKey {
  char Text[KeyLength];
  int32_t Row;
  bool operator<(const TTextKey& O) const {
    const int C = std::memcmp(Text, O.Text, KeyLength);
    return C != 0 ? C < 0 : Row < O.Row;
  }
};

// A record list of K (Int32) and NAME (16 characters), filled with
// RowCount rows of random keys.
struct TSample : TMemData {
  std::vector<PItemHeader> Shuffled; // the items in their fetch order
  std::vector<TIntKey> IntKeys;
  std::vector<TTextKey> TextKeys;

  TSample() {
    SetAutoInitFields(false);
    Add(u"K", dtInt32, 4, 0);
    Add(u"NAME", dtAStr, KeyLength + 1, KeyLength);
    InitFields();
    Open();
    void* Rec;
    AllocRecBuf(Rec);
    std::mt19937 Random(20);
    char Text[KeyLength + 1];
    for (int I = 0; I < RowCount; ++I) {
      auto K = static_cast<int32_t>(Random());
      for (int C = 0; C < KeyLength; ++C)
        Text[C] = static_cast<char>('a' + Random() % 26);
      Text[KeyLength] = 0;
      InitRecord(Rec);
      PutField(Fields()->Items(0), Rec, &K, false, false);
      PutField(Fields()->Items(1), Rec, Text, false, false);
      AppendRecord(Rec);
      IntKeys.push_back({K, I});
      TTextKey Key;
      std::memcpy(Key.Text, Text, KeyLength);
      Key.Row = I;
      TextKeys.push_back(Key);
    }
    FreeRecBuf(Rec);
    for (PItemHeader Item = GetFirstItem(); Item; Item = Item->Next)
      Shuffled.push_back(Item);
  }
  void Add(StringView FieldName, uint16_t DataType, int Size, uint16_t Length) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(FieldName);
    Desc->SetDataType(DataType);
    Desc->SetSize(Size);
    Desc->SetLength(Length);
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }
  // Back to the fetch order without a sort: the items relinked, the sort
  // order forgotten.
  void Unsort() {
    PItemHeader Prev = nullptr;
    for (PItemHeader Item : Shuffled) {
      Item->Prev = Prev;
      if (Prev)
        Prev->Next = Item;
      Prev = Item;
    }
    Prev->Next = nullptr;
    FirstItem = Shuffled.front();
    LastItem = Shuffled.back();
    FIndexFieldNames.clear();
    FIndexFields.clear();
    FOrderSaved = false;
  }
  bool SortedBy(int Field) {
    PItemHeader Prev = nullptr;
    for (PItemHeader Item = GetFirstItem(); Item; Prev = Item, Item = Item->Next)
      if (Prev &&
          CompareFields(TBlockManager::GetRecordPtr(Prev), TBlockManager::GetRecordPtr(Item),
                        Fields()->Items(Field), {coOrdinalCompare}) > 0)
        return false;
    return RowCount == GetRecordCount();
  }
};

TSample& Sample() {
  static TSample S;
  return S;
}

void SortList(TBenchState& State, StringView IndexFieldNames, int Field) {
  TSample& S = Sample();
  for (auto _ : State) {
    S.Unsort();
    S.SetIndexFieldNames(IndexFieldNames);
  }
  if (!S.SortedBy(Field))
    State.SkipWithError("the list is not sorted");
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

template <typename T>
void SortVector(TBenchState& State, const std::vector<T>& Keys) {
  std::vector<T> Work;
  for (auto _ : State) {
    Work = Keys;
    std::sort(Work.begin(), Work.end());
    benchmark::DoNotOptimize(Work.data());
  }
  if (!std::is_sorted(Work.begin(), Work.end()))
    State.SkipWithError("the vector is not sorted");
  State.SetItemsProcessed(State.Iterations() * RowCount);
}

const bool Registered = [] {
  RegisterPair(
      "sort by an integer key", 1.0, "std::sort of (key, row)",
      [](TBenchState& State) { SortList(State, u"K", 0); },
      [](TBenchState& State) { SortVector(State, Sample().IntKeys); });
  RegisterPair(
      "sort by a text key (BIN)", 1.5, "std::sort of (16-byte key, row)",
      [](TBenchState& State) { SortList(State, u"NAME BIN", 1); },
      [](TBenchState& State) { SortVector(State, Sample().TextKeys); });
  return true;
}();

} // namespace
} // namespace renovo
