// bench/BlobsBench.cpp - blobs against flat memory and raw zlib.
//
// Fresh memory costs a page fault per 4 KB on first touch, which on some
// machines outweighs copying it many times over. Both forms are reported: the
// pair that reuses its memory measures the copying alone; the pair where both
// sides allocate shows what a first fetch costs.
//   blob rewrite+read (buffers reused): 64 MB written over a blob that already
//     holds 64 MB, in chunks of one piece as a provider fetches them, then
//     read back in the same chunks; against memcpy into a flat buffer that
//     exists and back out.
//   blob write+read (new memory): the same into a new blob of the default
//     piece size; against memcpy into a new flat buffer and back out.
//   compressed round trip: 4 MB of record-like data rewritten whole into a
//     compressed blob (compressed straight from the caller's bytes) and read
//     back whole (expanded straight into the caller's buffer); against
//     compress2 and uncompress into buffers that exist.
//   compress new blob: the first time: a new blob written plainly, then
//     compressed and read back; against the same zlib calls (no goal).
// Goals: 0.5 for the blob pairs, 0.9 for the compressed round trip.
#include "BenchRatio.h"
#include "BenchSamples.h"

#include "core/CompressedBlobs.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace renovo {
namespace {

constexpr size_t FlatBytes = 64u << 20;
constexpr size_t PackBytes = 4u << 20;

const std::vector<uint8_t>& FlatSample() {
  static const std::vector<uint8_t> Data = [] {
    std::vector<uint8_t> D(FlatBytes);
    for (size_t I = 0; I < D.size(); ++I)
      D[I] = static_cast<uint8_t>(I * 131 + (I >> 12));
    return D;
  }();
  return Data;
}

void CountBytes(TBenchState& State, size_t Bytes) {
  State.SetBytesProcessed(static_cast<int64_t>(State.Iterations() * Bytes));
}

// Writes then reads FlatBytes through Blob in chunks of one piece.
void WriteReadInChunks(TBlob& Blob, const uint8_t* In, uint8_t* Out) {
  const uint32_t Chunk = static_cast<uint32_t>(Blob.PieceSize());
  for (uint32_t Pos = 0; Pos < FlatBytes; Pos += Chunk)
    Blob.Write(Pos, std::min<uint32_t>(Chunk, uint32_t(FlatBytes) - Pos), In + Pos);
  for (uint32_t Pos = 0; Pos < FlatBytes; Pos += Chunk)
    Blob.Read(Pos, std::min<uint32_t>(Chunk, uint32_t(FlatBytes) - Pos), Out + Pos);
}

void CheckSame(TBenchState& State, const std::vector<uint8_t>& Out) {
  if (std::memcmp(Out.data(), FlatSample().data(), FlatBytes) != 0)
    State.SkipWithError("read back other bytes");
  CountBytes(State, FlatBytes);
}

void BlobWriteRead(TBenchState& State) {
  const std::vector<uint8_t>& In = FlatSample();
  std::vector<uint8_t> Out(FlatBytes);
  for (auto _ : State) {
    TSharedRef<TBlob> Blob(new TBlob());
    WriteReadInChunks(*Blob, In.data(), Out.data());
    benchmark::DoNotOptimize(Out.data());
  }
  CheckSame(State, Out);
}

void MemcpyNewBuffer(TBenchState& State) {
  const std::vector<uint8_t>& In = FlatSample();
  std::vector<uint8_t> Out(FlatBytes);
  for (auto _ : State) {
    std::unique_ptr<uint8_t[]> Flat(new uint8_t[FlatBytes]);
    std::memcpy(Flat.get(), In.data(), FlatBytes);
    benchmark::ClobberMemory();
    std::memcpy(Out.data(), Flat.get(), FlatBytes);
    benchmark::DoNotOptimize(Out.data());
  }
  CheckSame(State, Out);
}

void BlobRewriteRead(TBenchState& State) {
  const std::vector<uint8_t>& In = FlatSample();
  std::vector<uint8_t> Out(FlatBytes);
  TSharedRef<TBlob> Blob(new TBlob());
  WriteReadInChunks(*Blob, In.data(), Out.data());
  for (auto _ : State) {
    WriteReadInChunks(*Blob, In.data(), Out.data());
    benchmark::DoNotOptimize(Out.data());
  }
  CheckSame(State, Out);
}

void MemcpyBuffer(TBenchState& State) {
  const std::vector<uint8_t>& In = FlatSample();
  std::vector<uint8_t> Flat(FlatBytes);
  std::vector<uint8_t> Out(FlatBytes);
  for (auto _ : State) {
    std::memcpy(Flat.data(), In.data(), FlatBytes);
    benchmark::ClobberMemory();
    std::memcpy(Out.data(), Flat.data(), FlatBytes);
    benchmark::DoNotOptimize(Out.data());
  }
  CheckSame(State, Out);
}

const std::vector<uint8_t>& PackSample() {
  static const std::vector<uint8_t> Data = RecordLikeData(PackBytes);
  return Data;
}

void CheckPacked(TBenchState& State, const std::vector<uint8_t>& Out) {
  if (Out != PackSample())
    State.SkipWithError("read back other bytes");
  CountBytes(State, PackBytes);
}

void CompressedRoundTrip(TBenchState& State) {
  const std::vector<uint8_t>& In = PackSample();
  std::vector<uint8_t> Out(PackBytes);
  TSharedRef<TCompressedBlob> Blob(new TCompressedBlob());
  Blob->Write(0, uint32_t(PackBytes), In.data());
  Blob->SetCompressed(true);
  for (auto _ : State) {
    Blob->Write(0, uint32_t(PackBytes), In.data());
    Blob->Read(0, 0, Out.data());
  }
  if (!Blob->Compressed())
    State.SkipWithError("not compressed");
  CheckPacked(State, Out);
}

void CompressNewBlob(TBenchState& State) {
  const std::vector<uint8_t>& In = PackSample();
  std::vector<uint8_t> Out(PackBytes);
  for (auto _ : State) {
    TSharedRef<TCompressedBlob> Blob(new TCompressedBlob());
    Blob->Write(0, uint32_t(PackBytes), In.data());
    Blob->SetCompressed(true);
    Blob->Read(0, 0, Out.data());
    if (!Blob->Compressed())
      State.SkipWithError("not compressed");
  }
  CheckPacked(State, Out);
}

void ZLibRoundTrip(TBenchState& State) {
  const std::vector<uint8_t>& In = PackSample();
  std::vector<uint8_t> Packed(compressBound(PackBytes));
  std::vector<uint8_t> Out(PackBytes);
  for (auto _ : State) {
    uLongf PackedLen = Packed.size();
    uLongf OutLen = Out.size();
    if (compress2(Packed.data(), &PackedLen, In.data(), PackBytes, Z_DEFAULT_COMPRESSION) != Z_OK ||
        uncompress(Out.data(), &OutLen, Packed.data(), PackedLen) != Z_OK)
      State.SkipWithError("zlib failed");
  }
  CheckPacked(State, Out);
}

const bool Registered = [] {
  RegisterPair("blob rewrite+read (reused)", 0.5, "memcpy", BlobRewriteRead, MemcpyBuffer);
  RegisterPair("blob write+read (new memory)", 0.5, "memcpy-new-buffer", BlobWriteRead,
               MemcpyNewBuffer);
  RegisterPair("compressed round trip", 0.9, "zlib", CompressedRoundTrip, ZLibRoundTrip);
  RegisterPair("compress new blob", 0, "zlib", CompressNewBlob, ZLibRoundTrip);
  return true;
}();

} // namespace
} // namespace renovo
