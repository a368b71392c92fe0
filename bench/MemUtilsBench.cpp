// bench/MemUtilsBench.cpp - the compression hooks (CompressBlock and
// UncompressBlock over the default zlib hooks) against zlib's own one-call
// compress2 and uncompress, on the same 4 MB of record-like data: rows of
// words, numbers and dates with a share of random bytes, as blobs of a
// database hold them. Both sides write into buffers sized before the clock
// runs. Goal: at least 0.95 of zlib's throughput.
#include "BenchRatio.h"
#include "BenchSamples.h"

#include "core/MemUtils.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace renovo {
namespace {

constexpr size_t DataBytes = 4u << 20;

struct TSample {
  std::vector<uint8_t> Plain;
  std::vector<uint8_t> Packed; // the zlib stream of Plain at the default level
};

const TSample& Sample() {
  static const TSample S = [] {
    TSample R;
    R.Plain = RecordLikeData(DataBytes);
    R.Packed.resize(compressBound(DataBytes));
    uLongf Len = R.Packed.size();
    compress2(R.Packed.data(), &Len, R.Plain.data(), DataBytes, Z_DEFAULT_COMPRESSION);
    R.Packed.resize(Len);
    std::printf("sample: %zu bytes compress to %zu (%.2f : 1)\n", R.Plain.size(), R.Packed.size(),
                double(R.Plain.size()) / double(R.Packed.size()));
    return R;
  }();
  return S;
}

// Reports the plain bytes that pass per iteration.
void CountBytes(TBenchState& State) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations() * DataBytes));
}

void HookCompress(TBenchState& State) {
  const TSample& S = Sample();
  std::vector<uint8_t> Out(compressBound(DataBytes));
  for (auto _ : State) {
    int Len = static_cast<int>(Out.size());
    CompressBlock(Out.data(), Len, S.Plain.data(), static_cast<int>(DataBytes));
    benchmark::DoNotOptimize(Len);
    if (static_cast<size_t>(Len) != S.Packed.size())
      State.SkipWithError("another stream than compress2's");
  }
  CountBytes(State);
}

void ZLibCompress2(TBenchState& State) {
  const TSample& S = Sample();
  std::vector<uint8_t> Out(compressBound(DataBytes));
  for (auto _ : State) {
    uLongf Len = Out.size();
    const int R = compress2(Out.data(), &Len, S.Plain.data(), DataBytes, Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(Len);
    if (R != Z_OK)
      State.SkipWithError("compress2 failed");
  }
  CountBytes(State);
}

void HookUncompress(TBenchState& State) {
  const TSample& S = Sample();
  std::vector<uint8_t> Out(DataBytes);
  for (auto _ : State) {
    int Len = static_cast<int>(Out.size());
    UncompressBlock(Out.data(), Len, S.Packed.data(), static_cast<int>(S.Packed.size()));
    benchmark::DoNotOptimize(Len);
    if (static_cast<size_t>(Len) != DataBytes)
      State.SkipWithError("wrong length");
  }
  CountBytes(State);
}

void ZLibUncompress(TBenchState& State) {
  const TSample& S = Sample();
  std::vector<uint8_t> Out(DataBytes);
  for (auto _ : State) {
    uLongf Len = Out.size();
    const int R = uncompress(Out.data(), &Len, S.Packed.data(), S.Packed.size());
    benchmark::DoNotOptimize(Len);
    if (R != Z_OK || Len != DataBytes)
      State.SkipWithError("uncompress failed");
  }
  CountBytes(State);
}

const bool Registered = [] {
  RegisterPair("compress hook", 0.95, "zlib-compress2", HookCompress, ZLibCompress2);
  RegisterPair("uncompress hook", 0.95, "zlib-uncompress", HookUncompress, ZLibUncompress);
  return true;
}();

} // namespace
} // namespace renovo
