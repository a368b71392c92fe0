// Fuzzes the expansion of compressed blob contents, as they arrive from a
// server: the input's first byte cuts the stored form into two pieces, the
// rest follows the marker (size field, then the compressed stream). Every
// input must expand to exactly its stated size, or fail with one of the
// blob's own messages and leave the stored bytes as they were; a whole read
// must give the same bytes as the expansion.
#include "core/CompressedBlobs.h"
#include "core/CoreInit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "blob expand fuzzer: %s\n", What);
    std::abort();
  }
}

std::string Stored(TBlob& Blob) {
  std::string S;
  for (PPieceHeader P = Blob.FirstPiece(); P; P = P->Next)
    S.append(static_cast<const char*>(PieceData(P)), size_t(P->Used));
  return S;
}

void Append(TBlob& Blob, const std::string& Bytes) {
  if (Bytes.empty())
    return;
  PPieceHeader P;
  TBlob::AllocPiece(P, int(Bytes.size()));
  std::memcpy(PieceData(P), Bytes.data(), Bytes.size());
  *PieceUsedPtr(P) = int(Bytes.size());
  Blob.AppendPiece(P);
}

bool IsBlobError(const Exception& E) {
  const String& M = E.Message();
  return M == u"Invalid compressed blob data" || M == u"Invalid uncompressed blob size" ||
         M == u"Invalid compressed blob size" || M == u"Invalid compressed blob header";
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&CoreLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  const std::string Form =
      std::string(reinterpret_cast<const char*>(CompressedBlobMarker), CompressedMarkerSize) +
      std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const size_t CutAt = std::min<size_t>(Data[0], Form.size());

  TSharedRef<TCompressedBlob> Blob(new TCompressedBlob());
  Append(*Blob, Form.substr(0, CutAt));
  Append(*Blob, Form.substr(CutAt));
  // Only the first piece tells whether the contents are compressed.
  const size_t FirstPiece = CutAt ? CutAt : Form.size();
  const bool Compressed = Blob->Compressed();
  Check(Compressed == (FirstPiece > size_t(CompressedHeaderSize)), "marker not recognised");
  if (!Compressed)
    return 0;

  // A whole read into room for the stated size.
  std::string Whole;
  bool WholeRead = false;
  try {
    Whole.assign(Blob->GetSize(), '\0');
    Check(Blob->Read(0, 0, Whole.data()) == Whole.size(), "whole read short");
    WholeRead = true;
  } catch (const Exception& E) {
    Check(IsBlobError(E), "whole read failed with another error");
  }
  Check(Blob->Compressed() && Stored(*Blob) == Form, "a whole read changed the contents");

  // Expanding for good.
  try {
    Blob->SetCompressed(false);
  } catch (const Exception& E) {
    Check(IsBlobError(E), "expanding failed with another error");
    Check(!WholeRead, "expanding failed where the whole read succeeded");
    Check(Blob->Compressed() && Stored(*Blob) == Form, "a failed expansion changed the contents");
    return 0;
  }
  Check(WholeRead, "expanding succeeded where the whole read failed");
  Check(Stored(*Blob) == Whole, "expanded bytes differ from the whole read");
  int32_t Stated;
  std::memcpy(&Stated, Form.data() + CompressedMarkerSize, 4);
  Check(int64_t(Whole.size()) == Stated, "expanded size differs from the size field");

  // And back: compressing again round-trips whatever it gives. Plain bytes
  // that begin with the marker read as compressed; the format cannot tell.
  if (Blob->Compressed())
    return 0;
  Blob->SetCompressed(true);
  std::string Again(Blob->GetSize(), '\0');
  Check(Blob->Read(0, 0, Again.data()) == Again.size() && Again == Whole, "round trip differs");
  return 0;
}
