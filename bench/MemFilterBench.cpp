// bench/MemFilterBench.cpp - a three-term filter (ID > 1000 AND PRICE < 50
// AND NAME LIKE 'B%') evaluated by the record engine over 1 000 000 records,
// against a hand-written C++ predicate over the same record buffers. Both
// count the records that pass. Goal: a ratio of at least 0.35.
#include "BenchRatio.h"

#include "core/MemData.h"
#include "core/MemFilter.h"
#include "rtl/Variants.h"

#include <cstring>
#include <memory>
#include <vector>

namespace renovo {
namespace {

constexpr int RecordCount = 1000000;

// The record set and its records, laid out once.
struct TSample {
  TData Data;
  TFieldDesc* Id = nullptr;
  TFieldDesc* Name = nullptr;
  TFieldDesc* Price = nullptr;
  std::vector<uint8_t> Records; // RecordCount buffers of RecordSize bytes
  int Passing = 0;              // the count both sides must reach

  TSample() {
    Data.SetAutoInitFields(false);
    Id = Add(u"ID", dtInt32, 0);
    Name = Add(u"NAME", dtAStr, 20);
    Price = Add(u"PRICE", dtFloat, 0);
    Data.ExplicitInitFields();
    const size_t Size = static_cast<size_t>(Data.RecordSize());
    Records.resize(Size * RecordCount);
    static const char16_t* const Names[] = {u"Bob", u"Ann", u"Bea", u"Carl", u"Bill"};
    for (int I = 0; I < RecordCount; ++I) {
      void* Rec = Record(I);
      Data.InitRecord(Rec);
      Data.PutFieldAsVariant(Id, Rec, Variant(I));
      Data.PutFieldAsVariant(Name, Rec, Variant(Names[I % 5]));
      Data.PutFieldAsVariant(Price, Rec, Variant(static_cast<double>(I % 100)));
      const bool Pass = I > 1000 && I % 100 < 50 && I % 5 != 1 && I % 5 != 3;
      Passing += Pass ? 1 : 0;
    }
  }
  TFieldDesc* Add(StringView FieldName, uint16_t DataType, int Length) {
    std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
    Desc->SetName(FieldName);
    Desc->SetDataType(DataType);
    Desc->SetLength(static_cast<uint16_t>(Length));
    Desc->SetSize(DataTypeBufferSize(DataType, Length));
    Desc->SetFieldNo(static_cast<uint16_t>(Data.Fields()->Count() + 1));
    TFieldDesc* Added = Desc.get();
    Data.Fields()->Add(std::move(Desc));
    return Added;
  }
  void* Record(int I) {
    return Records.data() + static_cast<size_t>(I) * static_cast<size_t>(Data.RecordSize());
  }
};

TSample& Sample() {
  static TSample S;
  return S;
}

void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations()) * RecordCount *
                          Sample().Data.RecordSize());
}

void FilterExpression(TBenchState& State) {
  TSample& S = Sample();
  TFilter Filter(&S.Data, u"ID > 1000 AND PRICE < 50 AND NAME LIKE 'B%'");
  Filter.CreateExpression();
  for (auto _ : State) {
    int Count = 0;
    for (int I = 0; I < RecordCount; ++I) {
      S.Data.SetFilterRecBuf(S.Record(I));
      Count += S.Data.Eval(Filter.Expression()) ? 1 : 0;
    }
    benchmark::DoNotOptimize(Count);
    if (Count != S.Passing)
      State.SkipWithError("another count than the predicate's");
  }
  CountBytes(State);
}

// The same test written by hand over the record layout: the null indicator
// of each field, then its value.
void HandWritten(TBenchState& State) {
  TSample& S = Sample();
  const int DataSize = S.Data.DataSize();
  const int IdOffset = S.Id->Offset();
  const int NameOffset = S.Name->Offset();
  const int PriceOffset = S.Price->Offset();
  for (auto _ : State) {
    int Count = 0;
    for (int I = 0; I < RecordCount; ++I) {
      const auto* Rec = static_cast<const uint8_t*>(S.Record(I));
      const uint8_t* Null = Rec + DataSize;
      int32_t Id;
      double Price;
      std::memcpy(&Id, Rec + IdOffset, sizeof(Id));
      std::memcpy(&Price, Rec + PriceOffset, sizeof(Price));
      const bool Pass =
          !Null[0] && Id > 1000 && !Null[2] && Price < 50 && !Null[1] && Rec[NameOffset] == 'B';
      Count += Pass ? 1 : 0;
    }
    benchmark::DoNotOptimize(Count);
    if (Count != S.Passing)
      State.SkipWithError("another count than expected");
  }
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("filter of three terms", 0.35, "hand-written predicate", FilterExpression,
               HandWritten);
  return true;
}();

} // namespace
} // namespace renovo
