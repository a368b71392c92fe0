// net/CREncryption.cpp - the value encryptor and its stored format.
//
// Tagged layout (h: hash size, 20 for SHA-1, 16 for MD5, 0 with ehTag; B: the
// cipher's block size; L: plain length; N = B * ((L + h + 8) div B + 1)):
//   0       16  tag C5 44 E5 29 2C 9C 42 A5 B9 4F E2 79 12 70 29 01
//   16       8  vector: 8 random bytes (followed by zeros up to B)
//   24       4  marker 0xBAADF00D, little-endian         } enciphered as one
//   28       4  L, little-endian                          } CBC stream of
//   32       L  the value                                 } N - h bytes
//   32 + L      random fill, 1 to B bytes                 }
//   24 + N - h  h  hash of the L value bytes, in the clear
// Total N + 24. With ehNone the value is enciphered alone with a zero vector.
//
// A stored value is read from outside: every size is checked before a byte
// is read, also after the zero fill of a fixed-size column is dropped.
#include "net/CREncryption.h"

#include "core/Blobs.h"
#include "net/CRCipher.h"
#include "net/CRHash.h"
#include "net/CRRNG.h"
#include "net/NetConsts.h"
#include "net/NetInitPrivate.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace renovo {

RENOVO_CLASS_IMPL(EInvalidEncData, Exception)
RENOVO_CLASS_IMPL(EInvalidHash, Exception)
RENOVO_CLASS_IMPL(EEncryptorError, Exception)
RENOVO_CLASS_IMPL(TCREncryptor, TComponent)

static std::unique_ptr<TScRandomLFSR> GEncryptionRandom;

void CreateEncryptionRandom() {
  GEncryptionRandom = std::make_unique<TScRandomLFSR>();
}

void FreeEncryptionRandom() {
  GEncryptionRandom.reset();
}

TScRandom& EncryptionRandom() {
  RENOVO_ASSERT(GEncryptionRandom);
  return *GEncryptionRandom;
}

static const uint8_t FormatTag[16] = {0xC5, 0x44, 0xE5, 0x29, 0x2C, 0x9C, 0x42, 0xA5,
                                      0xB9, 0x4F, 0xE2, 0x79, 0x12, 0x70, 0x29, 0x01};
static constexpr uint32_t Marker = 0xBAADF00D;
static constexpr uint32_t HeaderSize = 24; // tag and vector
static constexpr uint32_t IVSize = 8;

[[noreturn]] static void RaiseEnc(TMessageId Id) {
  throw EEncryptorError(LoadResString(Id));
}

static void PutLE32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    P[I] = uint8_t(V >> (8 * I));
}

static uint32_t GetLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

static const char HexDigits[] = "0123456789ABCDEF";

static int HexValue(uint32_t C) {
  if (C >= '0' && C <= '9')
    return int(C - '0');
  if (C >= 'A' && C <= 'F')
    return int(C - 'A' + 10);
  if (C >= 'a' && C <= 'f')
    return int(C - 'a' + 10);
  return -1;
}

// Decodes hex text of Count characters at Text (8-bit or UTF-16) into bytes
// at Dest, stopping at the first pair that is not hex; returns the bytes
// written. Dest may be Text itself: each byte lands before the characters it
// came from.
template <typename C>
static uint32_t DecodeHex(const C* Text, uint32_t Count, uint8_t* Dest) {
  uint32_t N = 0;
  for (uint32_t I = 0; I + 1 < Count; I += 2) {
    const int Hi = HexValue(uint32_t(Text[I])), Lo = HexValue(uint32_t(Text[I + 1]));
    if (Hi < 0 || Lo < 0)
      break;
    Dest[N++] = uint8_t(Hi << 4 | Lo);
  }
  return N;
}

template <typename C>
static bool StartsWithHexTag(const C* Text, uint32_t Count) {
  if (Count < 2 * sizeof(FormatTag))
    return false;
  uint8_t Head[sizeof(FormatTag)];
  return DecodeHex(Text, 2 * sizeof(FormatTag), Head) == sizeof(FormatTag) &&
         std::memcmp(Head, FormatTag, sizeof(FormatTag)) == 0;
}

TBytes Utf16LeBytes(StringView Text) {
  TBytes R(Text.size() * 2);
  for (size_t I = 0; I < Text.size(); ++I) {
    R[2 * I] = uint8_t(Text[I]);
    R[2 * I + 1] = uint8_t(Text[I] >> 8);
  }
  return R;
}

String Utf16LeText(const TBytes& Bytes) {
  String Text(Bytes.size() / 2, u'\0');
  for (size_t I = 0; I < Text.size(); ++I)
    Text[I] = char16_t(Bytes[2 * I] | Bytes[2 * I + 1] << 8);
  return Text;
}

String HexText(const TBytes& Bytes) {
  String Text;
  Text.reserve(Bytes.size() * 2);
  for (uint8_t B : Bytes) {
    Text += char16_t(HexDigits[B >> 4]);
    Text += char16_t(HexDigits[B & 15]);
  }
  return Text;
}

static void CheckDataType(uint16_t DataType) {
  switch (DataType) {
  case dtAStr:
  case dtWStr:
  case dtBytes:
  case dtBlob:
  case dtMemo:
  case dtWideMemo:
    return;
  default:
    throw EEncryptorError(FormatRes(SEncDataType, {IntToStr(DataType)}));
  }
}

static Variant BytesVariant(const uint8_t* Data, size_t Count) {
  Variant V = VarArrayCreate(0, int(Count) - 1, varByte);
  if (Count) {
    std::memcpy(VarArrayLock(V), Data, Count);
    VarArrayUnlock(V);
  }
  return V;
}

// ---------------------------------------------------------------------------

TCREncryptor::TCREncryptor(TComponent* AOwner)
    : TComponent(AOwner), FHashSHA1(std::make_unique<THash_SHA1>()),
      FHashMD5(std::make_unique<THash_MD5>()), FHash(FHashSHA1.get()) {}

TCREncryptor::~TCREncryptor() {
  std::fill(FKeyFromPassword.begin(), FKeyFromPassword.end(), uint8_t(0));
  std::fill(FKey.begin(), FKey.end(), uint8_t(0));
}

void TCREncryptor::SetEncryptionAlgorithm(TCREncryptionAlgorithm Value) {
  if (Value == FEncryptionAlgorithm)
    return;
  FEncryptionAlgorithm = Value;
  FEncryptor.reset();
}

void TCREncryptor::SetPassword(const String& Value) {
  if (Value == FPassword)
    return;
  FPassword = Value;
  std::fill(FKey.begin(), FKey.end(), uint8_t(0));
  FKey.clear();
  if (!FPassword.empty()) {
    TBytes Utf16 = Utf16LeBytes(FPassword);
    FKeyFromPassword = FHashSHA1->ComputeHash(Utf16);
    const TBytes& Md5 = FHashMD5->ComputeHash(Utf16);
    FKeyFromPassword.insert(FKeyFromPassword.end(), Md5.begin(), Md5.end());
    std::fill(Utf16.begin(), Utf16.end(), uint8_t(0));
  }
  FEncryptor.reset();
  Prepare();
}

void TCREncryptor::SetKey(const TBytes& Key, int Offset, int Count) {
  if (Offset < 0 || Count < 0 || Key.size() < size_t(Offset) + size_t(Count))
    RaiseEnc(SInvalidInputArgs);
  std::fill(FKey.begin(), FKey.end(), uint8_t(0));
  FKey.assign(Key.begin() + Offset, Key.begin() + Offset + Count);
  FPassword.clear();
  FEncryptor.reset();
  Prepare();
}

String TCREncryptor::EncryptedPassword() const {
  return HexText(ObscureBytes(Utf16LeBytes(FPassword)));
}

void TCREncryptor::SetEncryptedPassword(StringView Value) {
  TBytes Bytes(Value.size() / 2);
  if (Value.size() % 4 != 0 ||
      DecodeHex(Value.data(), uint32_t(Value.size()), Bytes.data()) != Bytes.size())
    RaiseEnc(SInvalidInputArgs);
  SetPassword(Utf16LeText(UnobscureBytes(Bytes)));
}

TBytes TCREncryptor::ObscureBytes(const TBytes& Data) const {
  TBytes R(Data);
  for (uint8_t& B : R)
    B = uint8_t(~B);
  return R;
}

TBytes TCREncryptor::UnobscureBytes(const TBytes& Data) const {
  return ObscureBytes(Data);
}

int TCREncryptor::HashSize() const {
  return FDataHeader == ehTagAndHash ? FHash->HashSize() : 0;
}

void TCREncryptor::Prepare() {
  FHash = FHashAlgorithm == haSHA1 ? FHashSHA1.get() : FHashMD5.get();
  if (!FEncryptor) {
    switch (FEncryptionAlgorithm) {
    case eaTripleDES:
      FEncryptor = std::make_unique<TCipher_3DES>();
      break;
    case eaBlowfish:
      FEncryptor = std::make_unique<TCipher_Blowfish>();
      break;
    case eaAES128:
    case eaAES192:
    case eaAES256:
      FEncryptor = std::make_unique<TCipher_Rijndael>();
      break;
    case eaCast128:
      FEncryptor = std::make_unique<TCipher_Cast128>();
      break;
    case eaRC4:
      FEncryptor = std::make_unique<TCipher_RC4>();
      break;
    }
    FEncryptor->SetMode(cmCBC);
  }
  // RC4 is keyed again for every value, so each starts from the key's first
  // key stream byte (see the header on what that costs).
  if (FEncryptor->Initialized() && FEncryptionAlgorithm != eaRC4)
    return;
  if (!FKey.empty()) {
    FEncryptor->SetKey(FKey);
    return;
  }
  if (FPassword.empty())
    RaiseEnc(SEncKeyInvalid);
  int Size = FEncryptionAlgorithm == eaAES128   ? 16
             : FEncryptionAlgorithm == eaAES192 ? 24
             : FEncryptionAlgorithm == eaAES256 ? 32
                                                : FEncryptor->KeySize();
  Size = std::min(Size, 32);
  FEncryptor->SetKey(TBytes(FKeyFromPassword.begin(), FKeyFromPassword.begin() + Size));
}

TBytes TCREncryptor::EncryptValue(const uint8_t* Data, uint32_t& Length) {
  Prepare();
  const uint32_t L = Length;
  if (FDataHeader == ehNone) {
    TBytes Out(Data, Data + L);
    if (L) {
      FEncryptor->ClearIV();
      FEncryptor->EncodeBuffer(Out.data(), Out.data(), int(L));
    }
    return Out;
  }
  const uint32_t H = uint32_t(HashSize());
  const uint32_t B = uint32_t(FEncryptor->BlockSize());
  // The encrypted size must fit the 32-bit length.
  if (uint64_t(L) + H + 8 + B + HeaderSize > UINT32_MAX)
    RaiseEnc(SInvalidInputArgs);
  const uint32_t N = B * ((L + H + 8) / B + 1);
  TBytes Out(size_t(N) + HeaderSize);
  uint8_t* P = Out.data();
  TScRandom& Random = FRandom ? *FRandom : EncryptionRandom();
  std::memcpy(P, FormatTag, sizeof(FormatTag));
  Random.Random(P + 16, int(IVSize));
  // The vector is the 8 stored bytes followed by zeros up to the block size.
  uint8_t IV[TSymmetricAlgorithm::MaxBlockSize] = {};
  std::memcpy(IV, P + 16, IVSize);
  FEncryptor->SetIV(IV, 0, int(B));
  PutLE32(P + 24, Marker);
  PutLE32(P + 28, L);
  if (L)
    std::memcpy(P + 32, Data, L);
  Random.Random(P + 32 + L, int(N - L - H - 8));
  if (H) {
    FHash->Initialize();
    const TBytes& Digest = FHash->ComputeHash(Data, 0, int(L));
    std::memcpy(P + HeaderSize + N - H, Digest.data(), H);
  }
  FEncryptor->EncodeBuffer(P + HeaderSize, P + HeaderSize, int(N - H));
  Length = N + HeaderSize;
  return Out;
}

Variant TCREncryptor::EncryptField(const uint8_t* Data, uint16_t DataType, uint32_t& Length) {
  CheckDataType(DataType);
  const TBytes Bytes = EncryptValue(Data, Length);
  if (DataType == dtBytes || DataType == dtBlob)
    return BytesVariant(Bytes.data(), Bytes.size());
  AnsiString Hex;
  Hex.reserve(Bytes.size() * 2);
  for (uint8_t B : Bytes) {
    Hex += HexDigits[B >> 4];
    Hex += HexDigits[B & 15];
  }
  Length = uint32_t(Hex.size());
  switch (DataType) {
  case dtAStr:
    return Variant(Hex);
  case dtWStr:
    return Variant(String(Hex.begin(), Hex.end()));
  case dtMemo:
    return BytesVariant(reinterpret_cast<const uint8_t*>(Hex.data()), Hex.size());
  default: { // dtWideMemo: UTF-16LE text
    TBytes Wide(Hex.size() * 2, 0);
    for (size_t I = 0; I < Hex.size(); ++I)
      Wide[2 * I] = uint8_t(Hex[I]);
    Length = uint32_t(Wide.size());
    return BytesVariant(Wide.data(), Wide.size());
  }
  }
}

uint32_t TCREncryptor::DecryptTagged(uint8_t* Buf, uint32_t Count, bool TrimZeroFill,
                                     TCRDecryptedDataType& DecryptedDataType) {
  const uint32_t H = uint32_t(HashSize());
  const uint32_t B = uint32_t(FEncryptor->BlockSize());
  if (Count < H + HeaderSize + 8)
    RaiseEnc(SInvalidEncDataSize);
  uint32_t Length = Count - HeaderSize;
  if (TrimZeroFill) {
    // The zero fill of a fixed-size column follows the value.
    while (Length > B && Buf[HeaderSize + Length - 1] == 0)
      --Length;
    Length = (Length + B - 1) / B * B;
    if (Length > Count - HeaderSize)
      Length = Count - HeaderSize;
  }
  // Checked again after the fill is dropped, so a crafted value cannot make
  // the span smaller than its own header or the hash.
  if (Length % B != 0 || Length < H + 8)
    RaiseEnc(SInvalidEncDataSize);
  const uint32_t Span = Length - H;
  uint8_t IV[TSymmetricAlgorithm::MaxBlockSize] = {};
  std::memcpy(IV, Buf + 16, IVSize);
  FEncryptor->SetIV(IV, 0, int(B));
  uint8_t* P = Buf + HeaderSize;
  const uint32_t First = std::min(B, Span);
  FEncryptor->DecodeBuffer(P, P, int(First));
  const uint32_t Stored = GetLE32(P + 4);
  if (Stored > Span - 8)
    throw EInvalidEncData(LoadResString(SInvalidEncData));
  if (Stored + 8 > First)
    FEncryptor->DecodeBuffer(P + First, P + First, int(Span - First));
  DecryptedDataType = ddtDecrypted;
  if (H) {
    FHash->Initialize();
    const TBytes& Digest = FHash->ComputeHash(P + 8, 0, int(Stored));
    if (std::memcmp(Digest.data(), P + Span, H) != 0) {
      if (FInvalidHashAction == ihFail)
        throw EInvalidHash(LoadResString(SInvalidHash));
      if (FInvalidHashAction == ihSkipData) {
        DecryptedDataType = ddtError;
        return 0;
      }
    }
  }
  std::memmove(Buf, P + 8, Stored);
  return Stored;
}

void TCREncryptor::DecryptBlob(void* Data, uint32_t& Length,
                               TCRDecryptedDataType& DecryptedDataType) {
  TBlob& Blob = *static_cast<TBlob*>(Data);
  const uint32_t Size = Blob.GetSize();
  // The value is worked on in one buffer and written back only once it is
  // known, so a value that fails leaves the blob as it was.
  TBytes Buf(Size);
  if (Size)
    Blob.Read(0, Size, Buf.data());
  if (FDataHeader == ehNone) {
    DecryptedDataType = ddtDecrypted;
    if (Size) {
      FEncryptor->ClearIV();
      FEncryptor->DecodeBuffer(Buf.data(), Buf.data(), int(Size));
      Blob.Write(0, Size, Buf.data());
    }
    Length = Size;
    return;
  }
  if (Size < sizeof(FormatTag) || std::memcmp(Buf.data(), FormatTag, sizeof(FormatTag)) != 0) {
    DecryptedDataType = ddtNonEncrypted;
    Length = Size;
    return;
  }
  const uint32_t Plain = DecryptTagged(Buf.data(), Size, false, DecryptedDataType);
  if (Plain)
    Blob.Write(0, Plain, Buf.data());
  Blob.Truncate(Plain);
  std::fill(Buf.begin(), Buf.end(), uint8_t(0));
  Length = Plain;
}

void TCREncryptor::DecryptValue(void* Data, uint16_t DataType, uint32_t& Length,
                                TCRDecryptedDataType& DecryptedDataType) {
  CheckDataType(DataType);
  Prepare();
  if (DataType == dtBlob) {
    DecryptBlob(Data, Length, DecryptedDataType);
    return;
  }
  // Text forms: their length in characters.
  uint32_t Chars = Length;
  if (DataType == dtAStr)
    Chars = uint32_t(std::strlen(static_cast<const char*>(Data)));
  else if (DataType == dtWStr)
    Chars = uint32_t(std::char_traits<char16_t>::length(static_cast<const char16_t*>(Data)));
  const bool Wide = DataType == dtWStr || DataType == dtWideMemo;
  const bool IsHex = DataType != dtBytes;
  auto* Bytes = static_cast<uint8_t*>(Data);
  auto Decode = [&] {
    return Wide ? DecodeHex(static_cast<const char16_t*>(Data), Chars, Bytes)
                : DecodeHex(static_cast<const char*>(Data), Chars, Bytes);
  };

  if (FDataHeader == ehNone) {
    DecryptedDataType = ddtDecrypted;
    const uint32_t Count = IsHex ? Decode() : Length;
    if (Count) {
      FEncryptor->ClearIV();
      FEncryptor->DecodeBuffer(Bytes, Bytes, int(Count));
    }
    Length = Count;
    return;
  }

  DecryptedDataType = ddtNonEncrypted;
  bool Tagged;
  if (IsHex)
    Tagged = Wide ? StartsWithHexTag(static_cast<const char16_t*>(Data), Chars)
                  : StartsWithHexTag(static_cast<const char*>(Data), Chars);
  else
    Tagged = Length >= sizeof(FormatTag) && std::memcmp(Bytes, FormatTag, sizeof(FormatTag)) == 0;
  if (!Tagged) {
    if (DataType == dtAStr || DataType == dtWStr)
      Length = Chars;
    return;
  }
  const uint32_t Count = IsHex ? Decode() : Length;
  Length = DecryptTagged(Bytes, Count, DataType == dtBytes, DecryptedDataType);
}

TBytesEncryptionMethod TCREncryptorUtils::BytesEncryptor(TCREncryptor* Obj) {
  return [Obj](const uint8_t* Data, uint32_t& Length) { return Obj->EncryptValue(Data, Length); };
}

TEncryptionMethod TCREncryptorUtils::Encryptor(TCREncryptor* Obj) {
  return [Obj](const uint8_t* Data, uint16_t DataType, uint32_t& Length) {
    return Obj->EncryptField(Data, DataType, Length);
  };
}

TDecryptionMethod TCREncryptorUtils::Decryptor(TCREncryptor* Obj) {
  return [Obj](void* Data, uint16_t DataType, uint32_t& Length,
               TCRDecryptedDataType& DecryptedDataType) {
    Obj->DecryptValue(Data, DataType, Length, DecryptedDataType);
  };
}

} // namespace renovo
