// bench/MemDSBench.cpp - the memory data set: browsing 1 000 000 records
// field by field (an integer, a float and a text through the field objects)
// against reading the same values from a std::vector of structs, goal 0.3;
// locating a record by an integer key (no index: a scan in record order)
// against std::find_if over the vector, goal 0.3; and the
// update agent's download, CopyFrom of a 256 MB blob's read stream into a
// file, against writing the same bytes to a file in one call through the
// file seam (write(2)); goal 0.5.
#include "BenchRatio.h"

#include "core/Blobs.h"
#include "core/MemDS.h"
#include "platform/Files.h"
#include "rtl/Fields.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace renovo {
namespace {

constexpr int RecordCount = 1000000;
constexpr uint32_t BlobSize = 256u << 20;

// A provider's record list in miniature: it describes ID, PRICE and NAME
// (and a blob column when WithBlob) and fetches Rows rows when it opens.
class TBenchData : public TMemData {
public:
  TBenchData(int Rows, bool WithBlob) : FRows(Rows), FWithBlob(WithBlob) {}

  void CreateFieldDescs() override {
    Add(u"ID", dtInt32, 0);
    Add(u"PRICE", dtFloat, 0);
    Add(u"NAME", dtAStr, 20);
    if (FWithBlob)
      Add(u"BFILE", dtBlob, 0);
  }

  void InternalOpen(bool DisableInitFields) override {
    if (!DisableInitFields)
      InitFields();
    BlockMan()->RecordSize = RecordSize();
    void* Rec;
    AllocRecBuf(Rec);
    for (int I = 0; I < FRows; ++I) {
      InitRecord(Rec);
      CreateComplexFields(Rec, FWithBlob);
      PutFieldAsVariant(Fields()->Items(0), Rec, Variant(I));
      PutFieldAsVariant(Fields()->Items(1), Rec, Variant(I * 0.5));
      PutFieldAsVariant(Fields()->Items(2), Rec, Variant(u"name " + IntToStr(I % 1000)));
      AppendRecord(Rec);
    }
    FreeRecBuf(Rec);
  }

private:
  void Add(StringView Name, uint16_t DataType, int Length) {
    std::unique_ptr<TFieldDesc> Desc = CreateFieldDesc();
    Desc->SetName(Name);
    Desc->SetDataType(DataType);
    Desc->SetLength(static_cast<uint16_t>(Length));
    Desc->SetSize(DataTypeBufferSize(DataType, Length));
    Desc->SetFieldNo(static_cast<uint16_t>(Fields()->Count() + 1));
    Fields()->Add(std::move(Desc));
  }

  int FRows;
  bool FWithBlob;
};

TObjectPtr<TMemDataSet> OpenDataSet(int Rows, bool WithBlob) {
  auto DataSet = MakeObject<TMemDataSet>(nullptr);
  DataSet->SetData(std::make_unique<TBenchData>(Rows, WithBlob));
  DataSet->Open();
  return DataSet;
}

// The records the vector of structs holds too, and no more: a blob column
// would give each record a blob object of its own on the heap, between the
// blocks, which the vector's rows do not have.
TMemDataSet& Browsed() {
  static TObjectPtr<TMemDataSet> DataSet = OpenDataSet(RecordCount, /*WithBlob=*/false);
  return *DataSet;
}

struct TRow {
  int32_t Id;
  double Price;
  String Name;
};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> Result = [] {
    std::vector<TRow> R;
    R.reserve(RecordCount);
    for (int I = 0; I < RecordCount; ++I)
      R.push_back({I, I * 0.5, u"name " + IntToStr(I % 1000)});
    return R;
  }();
  return Result;
}

void CountItems(TBenchState& State) {
  State.SetItemsProcessed(State.Iterations() * RecordCount);
}

void BrowseDataSet(TBenchState& State) {
  TMemDataSet& DataSet = Browsed();
  TField* Id = DataSet.FieldByName(u"ID");
  TField* Price = DataSet.FieldByName(u"PRICE");
  TField* Name = DataSet.FieldByName(u"NAME");
  int64_t Sum = 0;
  for (auto _ : State) {
    Sum = 0;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      Sum += Id->AsInteger();
      Sum += static_cast<int64_t>(Price->AsFloat());
      Sum += static_cast<int64_t>(Name->AsString().size());
    }
    benchmark::DoNotOptimize(Sum);
  }
  if (DataSet.RecordCount() != RecordCount)
    State.SkipWithError("another record count");
  CountItems(State);
}

void BrowseVector(TBenchState& State) {
  const std::vector<TRow>& R = Rows();
  int64_t Sum = 0;
  for (auto _ : State) {
    Sum = 0;
    for (const TRow& Row : R) {
      Sum += Row.Id;
      Sum += static_cast<int64_t>(Row.Price);
      const String Name = Row.Name;
      Sum += static_cast<int64_t>(Name.size());
    }
    benchmark::DoNotOptimize(Sum);
  }
  CountItems(State);
}

// The keys an iteration looks for: a key spread over the records and its
// mirror from the other end, so that the two scans of every iteration pass
// the same number of records whichever keys a side reaches (one side makes
// more iterations a round than the other).
std::pair<int, int> KeysOf(int64_t Iteration) {
  const auto Key = static_cast<int>((Iteration * 7919 + 500000) % RecordCount);
  return {Key, RecordCount - 1 - Key};
}

void CountLocates(TBenchState& State) {
  State.SetItemsProcessed(2 * State.Iterations());
}

void LocateInDataSet(TBenchState& State) {
  TMemDataSet& DataSet = Browsed();
  TField* Id = DataSet.FieldByName(u"ID");
  int64_t Iteration = 0;
  for (auto _ : State) {
    const auto [Key, Mirror] = KeysOf(Iteration++);
    for (const int K : {Key, Mirror})
      if (!DataSet.Locate(u"ID", Variant(K), TLocateOptions()) || Id->AsInteger() != K) {
        State.SkipWithError("the record was not found");
        break;
      }
  }
  CountLocates(State);
}

void FindInVector(TBenchState& State) {
  const std::vector<TRow>& R = Rows();
  int64_t Iteration = 0;
  for (auto _ : State) {
    const auto [Key, Mirror] = KeysOf(Iteration++);
    for (const int K : {Key, Mirror}) {
      const auto It =
          std::find_if(R.begin(), R.end(), [K](const TRow& Row) { return Row.Id == K; });
      if (It == R.end()) {
        State.SkipWithError("the record was not found");
        break;
      }
      benchmark::DoNotOptimize(&*It);
    }
  }
  CountLocates(State);
}

// The blob's bytes: a pattern that a test of the copy can check.
const std::vector<uint8_t>& BlobBytes() {
  static const std::vector<uint8_t> Result = [] {
    std::vector<uint8_t> B(BlobSize);
    for (size_t I = 0; I < B.size(); ++I)
      B[I] = static_cast<uint8_t>(I * 131 + 7);
    return B;
  }();
  return Result;
}

TMemDataSet& Downloaded() {
  static TObjectPtr<TMemDataSet> DataSet = [] {
    TObjectPtr<TMemDataSet> D = OpenDataSet(1, /*WithBlob=*/true);
    TBlob* Blob = D->GetBlob(D->FieldByName(u"BFILE"));
    // Written in pieces, as a fetch of the value delivers it.
    const std::vector<uint8_t>& Bytes = BlobBytes();
    constexpr uint32_t Piece = 1 << 20;
    for (uint32_t At = 0; At < BlobSize; At += Piece)
      Blob->Write(At, Piece, Bytes.data() + At);
    Blob->Commit();
    return D;
  }();
  return *DataSet;
}

String TargetPath() {
  static const String Path =
      Utf8ToString((std::filesystem::temp_directory_path() / "renovo-memds-bench.new").string());
  return Path;
}

void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(State.Iterations() * static_cast<int64_t>(BlobSize));
}

void CopyBlobToFile(TBenchState& State) {
  TMemDataSet& DataSet = Downloaded();
  TField* Field = DataSet.FieldByName(u"BFILE");
  int64_t Copied = 0;
  for (auto _ : State) {
    std::unique_ptr<TStream> Blob = DataSet.CreateBlobStream(Field, bmRead);
    TFileStream File(TargetPath(), fmCreate);
    Copied = File.CopyFrom(*Blob, Blob->Size());
  }
  if (Copied != BlobSize)
    State.SkipWithError("another size");
  CountBytes(State);
}

void WriteBytesToFile(TBenchState& State) {
  const std::vector<uint8_t>& Bytes = BlobBytes();
  TFileSystem& Files = FileSystem();
  size_t Written = 0;
  for (auto _ : State) {
    TFileHandle Handle;
    if (Files.Open(TargetPath(), fmCreate, Handle) != 0) {
      State.SkipWithError("cannot create the file");
      return;
    }
    Written = 0;
    while (Written < Bytes.size()) {
      size_t Done = 0;
      if (Files.Write(Handle, Bytes.data() + Written, Bytes.size() - Written, Done) != 0 ||
          Done == 0)
        break;
      Written += Done;
    }
    Files.Close(Handle);
  }
  if (Written != Bytes.size())
    State.SkipWithError("short write");
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("browse 1 000 000 records field by field", 0.3, "a vector of structs", BrowseDataSet,
               BrowseVector);
  RegisterPair("locate by an integer key", 0.3, "std::find_if over the vector", LocateInDataSet,
               FindInVector);
  RegisterPair("CopyFrom of a 256 MB blob into a file", 0.5, "write(2) of the same bytes",
               CopyBlobToFile, WriteBytesToFile);
  return true;
}();

} // namespace
} // namespace renovo
