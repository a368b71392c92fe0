// Fuzzes decryption of stored values as a table may hold them: the input's
// first byte picks the data type, the header and the cipher, and tells
// whether the format tag goes in front of the rest. Every value must decrypt
// within its own bytes or fail with one of the encryptor's errors; a value
// that decrypts gives at most as many bytes as it had.
#include "core/Blobs.h"
#include "core/SharedObjects.h"
#include "net/CREncryption.h"
#include "net/NetInit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "encrypted value fuzzer: %s\n", What);
    std::abort();
  }
}

const uint8_t Tag[16] = {0xC5, 0x44, 0xE5, 0x29, 0x2C, 0x9C, 0x42, 0xA5,
                         0xB9, 0x4F, 0xE2, 0x79, 0x12, 0x70, 0x29, 0x01};
const char* const TagHex = "C544E5292C9C42A5B94FE27912702901";

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&NetLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1)
    return 0;
  static const uint16_t Types[] = {dtAStr, dtWStr, dtBytes, dtBlob, dtMemo, dtWideMemo};
  const uint8_t Choice = Data[0];
  const uint16_t Type = Types[Choice % 6];
  const bool WithTag = Choice & 0x08;
  TCREncryptor E(nullptr);
  E.SetDataHeader(TCREncDataHeader((Choice >> 4) % 3));
  E.SetEncryptionAlgorithm(TCREncryptionAlgorithm((Choice >> 6) % 4 + ((Choice & 0x10) ? 3 : 0)));
  E.SetInvalidHashAction(TCRInvalidHashAction(Choice % 3));
  E.SetPassword(u"fuzz");

  std::vector<uint8_t> Bytes;
  const bool Text = Type != dtBytes && Type != dtBlob;
  if (WithTag) {
    if (Text)
      Bytes.assign(TagHex, TagHex + 32);
    else
      Bytes.assign(Tag, Tag + 16);
  }
  Bytes.insert(Bytes.end(), Data + 1, Data + Size);
  // Text forms: 8-bit or UTF-16 characters, zero-terminated, in a buffer of
  // exactly that size.
  const bool Wide = Type == dtWStr || Type == dtWideMemo;
  std::unique_ptr<uint8_t[]> Buffer;
  size_t BufferSize = 0;
  uint32_t Length = 0;
  TSharedRef<TBlob> Blob(new TBlob());
  void* Target = nullptr;
  if (Type == dtBlob) {
    Blob->SetPieceSize(1 + Choice % 13);
    if (!Bytes.empty())
      Blob->Write(0, uint32_t(Bytes.size()), Bytes.data());
    Target = Blob.Get();
  } else if (Text) {
    const size_t Unit = Wide ? 2 : 1;
    BufferSize = (Bytes.size() + 1) * Unit;
    Buffer.reset(new uint8_t[BufferSize]());
    for (size_t I = 0; I < Bytes.size(); ++I)
      Buffer[I * Unit] = Bytes[I] ? Bytes[I] : '0'; // no early terminator
    Length = uint32_t(Bytes.size());
    Target = Buffer.get();
  } else {
    BufferSize = Bytes.size();
    Buffer.reset(new uint8_t[BufferSize ? BufferSize : 1]);
    if (BufferSize)
      std::memcpy(Buffer.get(), Bytes.data(), BufferSize);
    Length = uint32_t(Bytes.size());
    Target = Buffer.get();
  }
  TCRDecryptedDataType Kind = ddtError;
  try {
    E.DecryptValue(Target, Type, Length, Kind);
  } catch (const EEncryptorError&) {
    return 0;
  } catch (const EInvalidEncData&) {
    return 0;
  } catch (const EInvalidHash&) {
    return 0;
  }
  Check(Length <= Bytes.size(), "more bytes than the stored value had");
  if (Type == dtBlob)
    Check(Blob->GetSize() == Length, "blob size differs from the length");
  return 0;
}
