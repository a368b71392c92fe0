// core/CompressedBlobs.cpp - compressing and expanding blob contents.
//
// Compressed contents, one piece (values little-endian):
//   offset 0   16 bytes  marker (a GUID in its in-memory byte order)
//   offset 16   4 bytes  uncompressed size, signed
//   offset 20   n bytes  compressor output (a zlib stream with the default hooks)
// The size field comes from the server as often as from us, so it is checked
// before it sizes anything: above 0, at most what zlib can make of n bytes
// (ZLibMaxExpansion each), and at most one piece.
#include "core/CompressedBlobs.h"

#include "core/CRConsts.h"
#include "core/MemUtils.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCompressedBlobData, TCRBlobData)
RENOVO_CLASS_IMPL_CREATABLE(TCompressedBlob, TBlob)

const uint8_t CompressedBlobMarker[CompressedMarkerSize] = {
    0x39, 0x8C, 0x9D, 0xF1, 0x58, 0x55, 0x49, 0x38, 0xA6, 0x52, 0x87, 0xCE, 0xE0, 0xC6, 0xDA, 0x7E};

static uint8_t* Data(PPieceHeader Piece) {
  return static_cast<uint8_t*>(PieceData(Piece));
}

[[noreturn]] static void Raise(TMessageId Id) {
  throw Exception(LoadResString(Id));
}

static int32_t SizeField(PPieceHeader Piece) {
  const uint8_t* P = Data(Piece) + CompressedMarkerSize;
  return static_cast<int32_t>(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 |
                              uint32_t(P[3]) << 24);
}

TCompressedBlobData::~TCompressedBlobData() = default;

bool TCompressedBlobData::IsCompressed() const {
  return FFirstPiece && FFirstPiece->Used > CompressedHeaderSize &&
         std::memcmp(Data(FFirstPiece), CompressedBlobMarker, CompressedMarkerSize) == 0;
}

int32_t TCompressedBlobData::UnCompressedSize() const {
  RENOVO_ASSERT(IsCompressed());
  return IsCompressed() ? SizeField(FFirstPiece) : 0;
}

uint32_t TCompressedBlobData::GetCompressedSize() const {
  if (!IsCompressed())
    Raise(SBlobNotCompressed);
  return GetDataSize();
}

// The size field of compressed contents, checked against what the stored
// bytes can hold.
static int32_t StatedSize(PPieceHeader First, uint32_t StoredBytes) {
  const int32_t Size = SizeField(First);
  const int64_t Produced = int64_t(StoredBytes) - CompressedHeaderSize;
  if (Size <= 0 || Size > MaxPieceSize || Size > Produced * ZLibMaxExpansion)
    Raise(SInvalidUncomprBlobSize);
  return Size;
}

int32_t TCompressedBlobData::CheckedCompressedPiece() {
  Defrag(0);
  RENOVO_ASSERT(!FFirstPiece || !FFirstPiece->Next);
  if (!FFirstPiece || FFirstPiece->Used <= CompressedHeaderSize)
    Raise(SInvalidComprBlobSize);
  if (std::memcmp(Data(FFirstPiece), CompressedBlobMarker, CompressedMarkerSize) != 0)
    Raise(SInvalidComprBlobHeader);
  return StatedSize(FFirstPiece, static_cast<uint32_t>(FFirstPiece->Used));
}

void TCompressedBlobData::ExpandInto(void* Dest, int32_t Size) {
  CheckCompressorLinked();
  int Produced = Size;
  try {
    UncompressBlock(Dest, Produced, Data(FFirstPiece) + CompressedHeaderSize,
                    FFirstPiece->Used - CompressedHeaderSize);
  } catch (const Exception&) {
    Raise(SInvalidComprBlobData);
  }
  if (Produced != Size)
    Raise(SInvalidUncomprBlobSize);
}

PPieceHeader TCompressedBlobData::CompressToPiece(const void* Source, uint32_t Size) {
  const int64_t Capacity = std::min<int64_t>(int64_t(Size) + Size / 5 + 32, MaxPieceSize);
  PPieceHeader Piece;
  AllocPiece(Piece, static_cast<int>(Capacity));
  int Produced = static_cast<int>(Capacity) - CompressedHeaderSize;
  {
    // Anything but the compressor's own error (out of memory) goes on, without the piece.
    auto Failed = ScopeExit([Piece] { Marshal::FreeHGlobal(Piece); });
    try {
      CompressBlock(Data(Piece) + CompressedHeaderSize, Produced, Source, static_cast<int>(Size));
    } catch (const Exception&) {
      Produced = INT32_MAX - CompressedHeaderSize; // a failure counts as no gain
    }
    Failed.Release();
  }
  if (int64_t(CompressedHeaderSize) + Produced >= int64_t(Size)) {
    Marshal::FreeHGlobal(Piece);
    return nullptr;
  }
  std::memcpy(Data(Piece), CompressedBlobMarker, CompressedMarkerSize);
  for (int I = 0; I < 4; ++I)
    Data(Piece)[CompressedMarkerSize + I] = static_cast<uint8_t>(Size >> (8 * I));
  const int Used = CompressedHeaderSize + Produced;
  Piece = static_cast<PPieceHeader>(
      Marshal::ReallocHGlobal(Piece, NativeInt(Used) + SizeOfPieceHeader));
  Piece->Size = Used;
  Piece->Used = Used;
  return Piece;
}

bool TCompressedBlobData::SetCompressed(bool Value) {
  if (!FFirstPiece || Value == IsCompressed())
    return false;
  if (!Value) {
    const int32_t Size = CheckedCompressedPiece();
    PPieceHeader Piece;
    AllocPiece(Piece, Size);
    auto Failed = ScopeExit([Piece] { Marshal::FreeHGlobal(Piece); });
    ExpandInto(Data(Piece), Size);
    Failed.Release();
    Piece->Used = Size;
    ReplaceChain(Piece);
    return true;
  }
  const uint32_t Size = GetDataSize();
  if (Size <= uint32_t(MinCompressedBlobSize) || Size > uint32_t(MaxPieceSize))
    return true;
  CheckCompressorLinked();
  Defrag(0);
  if (PPieceHeader Piece = CompressToPiece(Data(FFirstPiece), Size))
    ReplaceChain(Piece);
  return true;
}

void TCompressedBlobData::MakePlain() {
  if (IsCompressed())
    SetCompressed(false);
}

uint32_t TCompressedBlobData::GetSize() {
  if (!IsCompressed())
    return GetDataSize();
  return static_cast<uint32_t>(StatedSize(FFirstPiece, GetDataSize()));
}

void TCompressedBlobData::SetSize(uint32_t Value) {
  if (IsCompressed() && Value != 0) {
    const uint32_t Size = GetSize();
    RENOVO_ASSERT(Value == Size);
    if (Value != Size)
      MakePlain();
  }
  TCRBlobData::SetSize(Value);
}

void TCompressedBlobData::Truncate(uint32_t NewSize) {
  if (NewSize != 0)
    MakePlain();
  PlainTruncate(NewSize);
}

uint32_t TCompressedBlobData::Read(uint32_t Position, uint32_t Count, void* Dest) {
  if (IsCompressed()) {
    const uint32_t Size = GetSize();
    if (Position == 0 && (Count == 0 || Count == Size)) {
      ExpandInto(Dest, CheckedCompressedPiece());
      return Size;
    }
    MakePlain();
  }
  return PlainRead(Position, Count, Dest);
}

void TCompressedBlobData::Write(uint32_t Position, uint32_t Count, const void* Source) {
  if (IsCompressed()) {
    if (Position == 0 && Count == GetSize()) {
      FIsNull = false;
      PPieceHeader Piece = nullptr;
      if (Count > uint32_t(MinCompressedBlobSize) && Count <= uint32_t(MaxPieceSize) &&
          CompressorHook)
        Piece = CompressToPiece(Source, Count);
      if (Piece) {
        ReplaceChain(Piece);
      } else {
        FreeChain();
        PlainWrite(0, Count, Source);
      }
      return;
    }
    MakePlain();
  }
  PlainWrite(Position, Count, Source);
}

// ---------------------------------------------------------------------------
// TCompressedBlob

TCompressedBlob::TCompressedBlob(bool IsUnicode) : TBlob(IsUnicode, new TCompressedBlobData()) {}

TCompressedBlob::~TCompressedBlob() = default;

TBlob* TCompressedBlob::CreateClone() {
  return new TCompressedBlob(FIsUnicode);
}

TCRBlobData* TCompressedBlob::CreateBlobData() {
  return new TCompressedBlobData();
}

TCompressedBlobData* TCompressedBlob::CompressedData() const {
  return dynamic_cast<TCompressedBlobData*>(FData);
}

bool TCompressedBlob::Compressed() const {
  const TCompressedBlobData* D = CompressedData();
  return D && D->IsCompressed();
}

void TCompressedBlob::SetCompressed(bool Value) {
  CheckBlobValid();
  CheckValue();
  if (TCompressedBlobData* D = CompressedData())
    D->SetCompressed(Value);
}

uint32_t TCompressedBlob::CompressedSize() const {
  const TCompressedBlobData* D = CompressedData();
  if (!D)
    Raise(SBlobNotCompressed);
  return D->GetCompressedSize();
}

} // namespace renovo
