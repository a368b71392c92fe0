// core/CompressedBlobs.h - blob contents that can be kept compressed in
// memory in one piece, in the form a provider also sends to and reads from
// the server; the blob that holds every large value of the record engine.
#pragma once

#include "core/Blobs.h"

#include <cstdint>

namespace renovo {

// The compressed form: one piece holding the marker, the uncompressed size
// (32-bit signed, little-endian) and the compressor's output.
constexpr int CompressedMarkerSize = 16;
constexpr int CompressedHeaderSize = CompressedMarkerSize + 4;
extern const uint8_t CompressedBlobMarker[CompressedMarkerSize];
// Contents of this many bytes or fewer are never compressed.
constexpr int MinCompressedBlobSize = 50;

// Contents that are compressed only when the owner asks (SetCompressed, or a
// whole rewrite of compressed contents) and expanded by any other access but
// a read of the whole value. Expanding checks the stated size before it
// allocates anything; a piece that cannot be expanded raises EBlobError
// SInvalidComprBlobSize, SInvalidComprBlobHeader, SInvalidComprBlobData or
// SInvalidUncomprBlobSize and stays as it was.
class TCompressedBlobData : public TCRBlobData {
  RENOVO_CLASS(TCompressedBlobData)
public:
  TCompressedBlobData() = default;

  // The first piece holds more than the header and begins with the marker.
  bool IsCompressed() const;
  // Compresses or expands. True when there are pieces and Value differs from
  // IsCompressed, also when compressing did not pay off (50 bytes or fewer,
  // or output not smaller than the value: the contents stay plain).
  bool SetCompressed(bool Value);
  // The size field of compressed contents (assertion otherwise).
  int32_t UnCompressedSize() const;
  // The stored bytes of compressed contents; raises EBlobError
  // SBlobNotCompressed for plain ones.
  uint32_t GetCompressedSize() const;

  // Compressed contents: the checked size field.
  uint32_t GetSize() override;
  // Compressed contents allow only 0 and the current size (assertion).
  void SetSize(uint32_t Value) override;
  void Truncate(uint32_t NewSize) override;
  // A read of the whole value expands into Dest and leaves the contents
  // compressed; any other read expands them first.
  uint32_t Read(uint32_t Position, uint32_t Count, void* Dest) override;
  // A rewrite of the whole value keeps it compressed (when it pays off);
  // any other write expands first.
  void Write(uint32_t Position, uint32_t Count, const void* Source) override;

protected:
  ~TCompressedBlobData() override;
  void MakePlain() override;

private:
  // The compressed form of Size bytes at Source in a new piece, or nullptr
  // when it does not pay off or the compressor fails.
  static PPieceHeader CompressToPiece(const void* Source, uint32_t Size);
  // The compressed piece, merged and checked; returns its size field.
  int32_t CheckedCompressedPiece();
  // Expands the compressed piece into Dest (Size bytes of room).
  void ExpandInto(void* Dest, int32_t Size);
};

// The blob of the record engine's large values.
class TCompressedBlob : public TBlob {
  RENOVO_CLASS(TCompressedBlob)
public:
  explicit TCompressedBlob(bool IsUnicode = false);

  TBlob* CreateClone() override;
  TCRBlobData* CreateBlobData() override;

  // Whether the contents are compressed; setting loads the value (CheckValue)
  // and compresses or expands it.
  bool Compressed() const;
  void SetCompressed(bool Value);
  uint32_t CompressedSize() const;

protected:
  ~TCompressedBlob() override;

private:
  // The contents as compressed contents; nullptr when another kind was set.
  TCompressedBlobData* CompressedData() const;
};

} // namespace renovo
