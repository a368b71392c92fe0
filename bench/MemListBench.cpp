// bench/MemListBench.cpp - appending 1 000 000 records to the in-memory record
// list (items from the block manager, linked and numbered) against memcpy of
// the same record bytes into a preallocated buffer. The ratio is printed
// without a goal.
#include "BenchRatio.h"

#include "core/MemData.h"

#include <cstring>
#include <memory>
#include <vector>

namespace renovo {
namespace {

constexpr int RecordCount = 1000000;

// A record list of an Int32 and a Float field, and one record to append.
struct TSample : TMemData {
  void* Rec = nullptr;
  TSample() {
    SetAutoInitFields(false);
    Add(u"ID", dtInt32);
    Add(u"PRICE", dtFloat);
    InitRecordSize();
    BlockMan()->RecordSize = RecordSize();
    AllocRecBuf(Rec);
    InitRecord(Rec);
    PutFieldAsVariant(Fields()->Items(0), Rec, Variant(7));
    PutFieldAsVariant(Fields()->Items(1), Rec, Variant(2.5));
  }
  ~TSample() override { FreeRecBuf(Rec); }
  void Add(StringView FieldName, uint16_t DataType) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(FieldName);
    Desc->SetDataType(DataType);
    Desc->SetSize(DataTypeBufferSize(DataType, 0));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }
};

TSample& Sample() {
  static TSample S;
  return S;
}

void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations()) * RecordCount *
                          Sample().RecordSize());
}

void AppendToList(TBenchState& State) {
  TSample& S = Sample();
  for (auto _ : State) {
    S.FreeData();
    for (int I = 0; I < RecordCount; ++I)
      S.AppendRecord(S.Rec);
    if (S.RecordCount() != RecordCount)
      State.SkipWithError("another record count");
  }
  CountBytes(State);
}

void CopyRecords(TBenchState& State) {
  TSample& S = Sample();
  const size_t Size = static_cast<size_t>(S.RecordSize());
  std::vector<uint8_t> Records(Size * RecordCount);
  for (auto _ : State) {
    for (int I = 0; I < RecordCount; ++I)
      std::memcpy(Records.data() + static_cast<size_t>(I) * Size, S.Rec, Size);
    benchmark::ClobberMemory();
  }
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("append to the record list", 0, "memcpy of the record bytes", AppendToList,
               CopyRecords);
  return true;
}();

} // namespace
} // namespace renovo
