// net/CRSymmetricAlgorithm.cpp - modes, tails, IVs and GCM of the cipher base.
//
// Positions: every mode works in place on the caller's buffer; whole blocks
// go through the cipher's run hooks (EncodeBlocks, EncodeChain,
// CounterBlocks ...), so a cipher with a multi-block path is used at full
// speed, and a tail shorter than a block follows the mode's tail rule:
//   ECB  the stream cipher transforms the tail; a block cipher cannot, and a
//        partial block is refused before anything is changed.
//   CBC  tail ^= E(feedback), and the feedback becomes feedback ^ E(feedback),
//        the same in both directions, so a tail decrypts with the same chain.
//   CTR  tail ^= E(counter), and the counter steps after it as after a block.
//   GCM  the tail is encrypted like CTR and folded into GHASH zero-filled.
// GCM: the counter steps its last 32 bits only (inc32 of NIST SP 800-38D), and
// the length block holds 64-bit bit counts, so tags agree with other
// implementations for every IV length. GHASH uses a 4-bit table per key.
#include "net/CRSymmetricAlgorithm.h"

#include "net/CRDECUtil.h"
#include "net/CRDECUtilPrivate.h"
#include "net/NetConsts.h"
#include "platform/Random.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TSymmetricAlgorithm, TObject)

bool TKeySizes::Contains(int BitLength) const {
  if (FSkipSize == 0)
    return BitLength == FMinSize;
  return BitLength >= FMinSize && (BitLength - FMinSize) % FSkipSize == 0 &&
         BitLength < FMaxSize + FSkipSize;
}

TSymmetricAlgorithm::TSymmetricAlgorithm(const TCipherContext& Context)
    : FLegalKeySizes(Context.KeySizes), FUser(new uint32_t[(Context.UserSize + 3) / 4]()),
      FUserSize(Context.UserSize), FKeySize(Context.KeySizes.MaxSize() / 8),
      FBlockSize(Context.BlockSize) {
  RENOVO_ASSERT(FBlockSize > 0 && FBlockSize <= MaxBlockSize && FBlockSize % 4 == 0);
}

TSymmetricAlgorithm::~TSymmetricAlgorithm() {
  ClearState();
}

void TSymmetricAlgorithm::ClearState() {
  FInitialized = false;
  std::memset(FVector, 0, sizeof(FVector));
  std::memset(FFeedback, 0, sizeof(FFeedback));
  std::memset(FBuffer, 0, sizeof(FBuffer));
  std::memset(FTag, 0, sizeof(FTag));
  std::memset(FGHASH, 0, sizeof(FGHASH));
  std::memset(FGcmPreCalc, 0, sizeof(FGcmPreCalc));
  std::memset(FUser.get(), 0, static_cast<size_t>(FUserSize + 3) / 4 * 4);
}

void TSymmetricAlgorithm::CheckKeySize(int Length) {
  FInitialized = false;
  ClearState();
  if (!ValidKeySize(8 * Length))
    throw ECryptoError(FormatRes(SInvalidKeySize, {ClassName(), FLegalKeySizes.MinSize() / 8,
                                                   FLegalKeySizes.MaxSize() / 8}));
  FKeySize = Length;
}

void TSymmetricAlgorithm::InitVector(const uint8_t* IV) {
  if (IV) {
    if (IV != FVector)
      std::memcpy(FVector, IV, static_cast<size_t>(FBlockSize));
  } else {
    EncodeBlock(FVector, 0);
  }
  std::memcpy(FFeedback, FVector, static_cast<size_t>(FBlockSize));
  FInitialized = true;
  if (FMode == cmGCM)
    PrecomputeGHash();
}

void TSymmetricAlgorithm::SetKey(const TBytes& Value) {
  InitKey(Value, FVector);
}

void TSymmetricAlgorithm::SetMode(TCipherMode Value) {
  if (Value == FMode)
    return;
  if (Value == cmGCM) {
    if (FBlockSize != 16)
      throw ECryptoError(LoadResString(SGcmBlockSize));
    if (FInitialized)
      PrecomputeGHash();
  }
  FMode = Value;
}

void TSymmetricAlgorithm::SetIV(const uint8_t* Value, int Offset, int Count) {
  if (GetTransformBlockSize() == 1 && Count == 0)
    return;
  if (Count < 1 || Count > FBlockSize)
    throw ECryptoError(LoadResString(SInvalidIV));
  const uint8_t* Src = Value + Offset;
  if (FMode != cmGCM) {
    std::memcpy(FVector, Src, static_cast<size_t>(Count));
    std::memcpy(FFeedback, FVector, static_cast<size_t>(FBlockSize));
    return;
  }
  if (Count == 12) {
    std::memcpy(FVector, Src, 12);
    StoreBE32(FVector + 12, 1);
    return;
  }
  // J0 = GHASH(IV || zero fill || 64-bit zero || 64-bit bit length of IV).
  CheckInitialized();
  std::memset(FVector, 0, 16);
  uint8_t Piece[16] = {};
  std::memcpy(Piece, Src, static_cast<size_t>(Count));
  XorBuffers(FVector, 0, Piece, 16);
  GHashMultiply(FVector);
  uint8_t Lengths[16] = {};
  StoreBE64(Lengths + 8, 8 * static_cast<uint64_t>(Count));
  XorBuffers(FVector, 0, Lengths, 16);
  GHashMultiply(FVector);
}

TBytes TSymmetricAlgorithm::Tag() const {
  if (FMode != cmGCM)
    throw ECryptoError(LoadResString(SGcmModeRequired));
  return TBytes(FTag, FTag + FBlockSize);
}

void TSymmetricAlgorithm::SetReceivedTag(const uint8_t* Value, int Offset, int Count) {
  if (Count <= 0)
    FReceivedTag.clear();
  else
    FReceivedTag.assign(Value + Offset, Value + Offset + Count);
}

static void FillSystemRandom(uint8_t* Buffer, size_t Count) {
  if (!SystemRandomBytes(Buffer, Count))
    throw ECryptoError(LoadResString(SSystemRandomFailed));
}

void TSymmetricAlgorithm::GenerateIV() {
  TBytes IV(static_cast<size_t>(FBlockSize));
  FillSystemRandom(IV.data(), IV.size());
  SetIV(IV);
}

void TSymmetricAlgorithm::GenerateKey() {
  TBytes Key(static_cast<size_t>(FKeySize));
  FillSystemRandom(Key.data(), Key.size());
  SetKey(Key);
  std::fill(Key.begin(), Key.end(), 0);
}

void TSymmetricAlgorithm::ClearIV() {
  std::memset(FVector, 0, sizeof(FVector));
  std::memset(FFeedback, 0, sizeof(FFeedback));
  std::memset(FTag, 0, sizeof(FTag));
  std::memset(FGHASH, 0, sizeof(FGHASH));
}

void TSymmetricAlgorithm::ResetChain() {
  const size_t B = static_cast<size_t>(FBlockSize);
  if (std::memcmp(FVector, FFeedback, B) != 0) {
    std::memcpy(FBuffer, FFeedback, B);
    std::memcpy(FFeedback, FVector, B);
  }
}

void TSymmetricAlgorithm::CheckInitialized() const {
  if (!FInitialized)
    throw ECryptoError(FormatRes(SNotInitialized, {ClassName()}));
}

// ---------------------------------------------------------------------------
// Buffer transforms

void TSymmetricAlgorithm::EncodeBuffer(const uint8_t* Source, uint8_t* Dest, int DataSize) {
  CheckCrypt(DataSize);
  if (Source != Dest && DataSize > 0)
    std::memmove(Dest, Source, static_cast<size_t>(DataSize));
  Crypt(Dest, DataSize, false);
}

void TSymmetricAlgorithm::EncodeBuffer(const uint8_t* Source, int SrcOffset, int DataSize,
                                       uint8_t* Dest, int DstOffset) {
  EncodeBuffer(Source + SrcOffset, Dest + DstOffset, DataSize);
}

void TSymmetricAlgorithm::DecodeBuffer(const uint8_t* Source, uint8_t* Dest, int DataSize) {
  CheckCrypt(DataSize);
  if (Source != Dest && DataSize > 0)
    std::memmove(Dest, Source, static_cast<size_t>(DataSize));
  Crypt(Dest, DataSize, true);
}

void TSymmetricAlgorithm::DecodeBuffer(const uint8_t* Source, int SrcOffset, int DataSize,
                                       uint8_t* Dest, int DstOffset) {
  DecodeBuffer(Source + SrcOffset, Dest + DstOffset, DataSize);
}

void TSymmetricAlgorithm::CodeBuffer(uint8_t* Buffer, int BufferSize) {
  EncodeBuffer(Buffer, Buffer, BufferSize);
  ResetChain();
}

ICryptoTransform& TSymmetricAlgorithm::CreateEncryptor() {
  FDirection = tdEncrypt;
  return *this;
}

ICryptoTransform& TSymmetricAlgorithm::CreateDecryptor() {
  FDirection = tdDecrypt;
  return *this;
}

void TSymmetricAlgorithm::Transform(const uint8_t* Source, uint8_t* Dest, int Count) {
  switch (FDirection) {
  case tdEncrypt:
    EncodeBuffer(Source, Dest, Count);
    break;
  case tdDecrypt:
    DecodeBuffer(Source, Dest, Count);
    break;
  case tdNone:
    throw ECryptoError(LoadResString(SNoTransformDirection));
  }
}

void TSymmetricAlgorithm::TransformBlock(uint8_t* Data, int Offset, int Count) {
  Transform(Data + Offset, Data + Offset, Count);
}

int TSymmetricAlgorithm::TransformBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount,
                                        uint8_t* OutputBuffer, int OutputOffset) {
  Transform(InputBuffer + InputOffset, OutputBuffer + OutputOffset, InputCount);
  return InputCount;
}

void TSymmetricAlgorithm::TransformFinalBlock(uint8_t* InputBuffer, int InputOffset,
                                              int InputCount) {
  TransformBlock(InputBuffer, InputOffset, InputCount);
}

// ---------------------------------------------------------------------------
// Runs of whole blocks: the defaults go block by block

void TSymmetricAlgorithm::EncodeBlocks(uint8_t* Data, size_t Blocks) {
  const size_t B = static_cast<size_t>(FBlockSize);
  for (size_t I = 0; I < Blocks; ++I)
    EncodeBlock(Data + I * B, 0);
}

void TSymmetricAlgorithm::DecodeBlocks(uint8_t* Data, size_t Blocks) {
  const size_t B = static_cast<size_t>(FBlockSize);
  for (size_t I = 0; I < Blocks; ++I)
    DecodeBlock(Data + I * B, 0);
}

void TSymmetricAlgorithm::EncodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) {
  const size_t B = static_cast<size_t>(FBlockSize);
  const uint8_t* Prev = Chain;
  for (size_t I = 0; I < Blocks; ++I) {
    uint8_t* Block = Data + I * B;
    XorBuffers(Block, 0, Prev, FBlockSize);
    EncodeBlock(Block, 0);
    Prev = Block;
  }
  if (Blocks)
    std::memcpy(Chain, Prev, B);
}

void TSymmetricAlgorithm::DecodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) {
  const size_t B = static_cast<size_t>(FBlockSize);
  uint8_t Saved[MaxBlockSize];
  for (size_t I = 0; I < Blocks; ++I) {
    uint8_t* Block = Data + I * B;
    std::memcpy(Saved, Block, B);
    DecodeBlock(Block, 0);
    XorBuffers(Block, 0, Chain, FBlockSize);
    std::memcpy(Chain, Saved, B);
  }
}

void TSymmetricAlgorithm::CounterBlocks(uint8_t* Data, size_t Blocks, uint8_t* Counter, bool Gcm) {
  const size_t B = static_cast<size_t>(FBlockSize);
  uint8_t Stream[MaxBlockSize];
  for (size_t I = 0; I < Blocks; ++I) {
    std::memcpy(Stream, Counter, B);
    EncodeBlock(Stream, 0);
    XorBuffers(Data + I * B, 0, Stream, FBlockSize);
    if (Gcm)
      IncrementCounter32(Counter);
    else
      IncrementCounter(Counter, FBlockSize);
  }
}

// ---------------------------------------------------------------------------
// Modes

void TSymmetricAlgorithm::EcbTail(uint8_t* Tail, int Count) {
  std::memcpy(FBuffer, Tail, static_cast<size_t>(Count));
  EncodeBlock(FBuffer, Count);
  std::memcpy(Tail, FBuffer, static_cast<size_t>(Count));
}

// The CBC and CTR tail: Tail ^= E(feedback or counter). In CBC the feedback
// then becomes feedback ^ E(feedback); in CTR the counter steps.
void TSymmetricAlgorithm::EncryptTail(uint8_t* Tail, int Count, bool ChainFeedback) {
  const size_t B = static_cast<size_t>(FBlockSize);
  std::memcpy(FBuffer, ChainFeedback ? FFeedback : FVector, B);
  EncodeBlock(FBuffer, Count);
  XorBuffers(Tail, 0, FBuffer, Count);
  if (ChainFeedback)
    XorBuffers(FFeedback, 0, FBuffer, FBlockSize);
  else
    IncrementCounter(FVector, FBlockSize);
}

static void DecrementCounter32(uint8_t* Block) {
  StoreBE32(Block + 12, LoadBE32(Block + 12) - 1);
}

// What can refuse a transform is checked before the caller's data changes.
void TSymmetricAlgorithm::CheckCrypt(int Count) const {
  CheckInitialized();
  if (FMode == cmECB && Count > 0 && Count % FBlockSize != 0 && GetTransformBlockSize() > 1)
    throw ECryptoError(FormatRes(SEcbPartialBlock, {Count, FBlockSize}));
}

void TSymmetricAlgorithm::Crypt(uint8_t* Data, int Count, bool Decrypt) {
  if (Count < 0)
    Count = 0;
  const size_t B = static_cast<size_t>(FBlockSize);
  const size_t Whole = static_cast<size_t>(Count) / B;
  const int Tail = static_cast<int>(static_cast<size_t>(Count) % B);
  uint8_t* TailAt = Data + Whole * B;
  switch (FMode) {
  case cmECB:
    if (Decrypt)
      DecodeBlocks(Data, Whole);
    else
      EncodeBlocks(Data, Whole);
    if (Tail)
      EcbTail(TailAt, Tail);
    break;
  case cmCBC:
    if (Decrypt)
      DecodeChain(Data, Whole, FFeedback);
    else
      EncodeChain(Data, Whole, FFeedback);
    if (Tail)
      EncryptTail(TailAt, Tail, true);
    break;
  case cmCTR:
    CounterBlocks(Data, Whole, FVector, false);
    if (Tail)
      EncryptTail(TailAt, Tail, false);
    break;
  case cmGCM:
    // GHASH runs over the ciphertext: before decryption, after encryption.
    GcmStart();
    if (Decrypt)
      GHashUpdate(Data, static_cast<size_t>(Count));
    if (Whole) {
      IncrementCounter32(FVector);
      CounterBlocks(Data, Whole, FVector, true);
      DecrementCounter32(FVector);
    }
    if (Tail) {
      IncrementCounter32(FVector);
      std::memcpy(FBuffer, FVector, 16);
      EncodeBlock(FBuffer, 0);
      XorBuffers(TailAt, 0, FBuffer, Tail);
    }
    if (!Decrypt)
      GHashUpdate(Data, static_cast<size_t>(Count));
    GcmFinish(Count);
    if (Decrypt)
      CheckReceivedTag();
    break;
  }
}

// Compares every byte, so the time taken does not tell where a forged tag
// first differs. The plaintext is already in the caller's buffer.
void TSymmetricAlgorithm::CheckReceivedTag() const {
  uint8_t Diff = FReceivedTag.size() == 16 ? 0 : 1;
  for (size_t I = 0; I < 16 && I < FReceivedTag.size(); ++I)
    Diff |= FReceivedTag[I] ^ FTag[I];
  if (Diff)
    throw ECryptoError(LoadResString(SInvalidEncData));
}

// ---------------------------------------------------------------------------
// GCM

// Shifts the 128-bit value (Hi, Lo) right by one bit (multiplication by x in
// GCM's bit order) and reduces by the field polynomial.
static void GfShiftRight1(uint64_t& Hi, uint64_t& Lo) {
  const uint64_t Carry = Lo & 1;
  Lo = (Lo >> 1) | (Hi << 63);
  Hi = (Hi >> 1) ^ (Carry ? 0xE100000000000000ull : 0);
}

// Reduction of the four bits shifted out by a 4-bit shift: bit k of r (0 = the
// lowest) stands for x^(131 - k), which folds to 0xE1 << 56 shifted right by 3 - k.
static const uint64_t GcmReduce4[16] = {
    0x0000000000000000ull, 0x1C20000000000000ull, 0x3840000000000000ull, 0x2460000000000000ull,
    0x7080000000000000ull, 0x6CA0000000000000ull, 0x48C0000000000000ull, 0x54E0000000000000ull,
    0xE100000000000000ull, 0xFD20000000000000ull, 0xD940000000000000ull, 0xC560000000000000ull,
    0x9180000000000000ull, 0x8DA0000000000000ull, 0xA9C0000000000000ull, 0xB5E0000000000000ull};

void TSymmetricAlgorithm::PrecomputeGHash() {
  CheckInitialized();
  uint8_t H[16] = {};
  EncodeBlock(H, 0);
  // Entry n holds n * H, where the top bit of n (8) stands for x^0.
  uint64_t Hi = LoadBE64(H), Lo = LoadBE64(H + 8);
  FGcmPreCalc[0][0] = FGcmPreCalc[0][1] = 0;
  for (int Bit = 8; Bit >= 1; Bit >>= 1) {
    FGcmPreCalc[Bit][0] = Hi;
    FGcmPreCalc[Bit][1] = Lo;
    GfShiftRight1(Hi, Lo);
  }
  for (int I = 2; I < 16; I <<= 1)
    for (int J = 1; J < I; ++J) {
      FGcmPreCalc[I + J][0] = FGcmPreCalc[I][0] ^ FGcmPreCalc[J][0];
      FGcmPreCalc[I + J][1] = FGcmPreCalc[I][1] ^ FGcmPreCalc[J][1];
    }
  std::memset(H, 0, sizeof(H));
}

// X := X * H in GF(2^128), four bits at a time from the last byte's low half
// to the first byte's high half (Horner's rule in x^4).
void TSymmetricAlgorithm::GHashMultiply(uint8_t* X) const {
  uint64_t Hi = 0, Lo = 0;
  for (int I = 15; I >= 0; --I) {
    const unsigned Nibbles[2] = {X[I] & 0xFu, unsigned(X[I]) >> 4};
    for (unsigned N : Nibbles) {
      const unsigned R = Lo & 0xF;
      Lo = (Lo >> 4) | (Hi << 60);
      Hi = (Hi >> 4) ^ GcmReduce4[R];
      Hi ^= FGcmPreCalc[N][0];
      Lo ^= FGcmPreCalc[N][1];
    }
  }
  StoreBE64(X, Hi);
  StoreBE64(X + 8, Lo);
}

// Folds Count bytes into the accumulator in 16-byte pieces, a last shorter
// piece zero-filled.
void TSymmetricAlgorithm::GHashUpdate(const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    const size_t N = std::min<size_t>(Count, 16);
    XorBuffers(FGHASH, 0, Data, static_cast<int>(N));
    GHashMultiply(FGHASH);
    Data += N;
    Count -= N;
  }
}

void TSymmetricAlgorithm::GcmStart() {
  std::memcpy(FTag, FVector, 16);
  EncodeBlock(FTag, 0);
  std::memset(FGHASH, 0, 16);
  GHashUpdate(FAAD.data(), FAAD.size());
}

void TSymmetricAlgorithm::GcmFinish(int Count) {
  uint8_t Lengths[16];
  StoreBE64(Lengths, 8 * static_cast<uint64_t>(FAAD.size()));
  StoreBE64(Lengths + 8, 8 * static_cast<uint64_t>(Count));
  XorBuffers(FGHASH, 0, Lengths, 16);
  GHashMultiply(FGHASH);
  XorBuffers(FTag, 0, FGHASH, 16);
}

} // namespace renovo
