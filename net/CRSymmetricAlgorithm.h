// net/CRSymmetricAlgorithm.h - the base of every symmetric cipher: key-size
// rules, the initialisation vector, the chaining modes ECB, CBC, CTR and GCM
// with their tail rules, and the in-place buffer transforms. A concrete cipher
// (net/CRCipher.h) supplies only its sizes, its key schedule and the transform
// of one block.
#pragma once

#include "net/CRCryptoTransformIntf.h"
#include "rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace renovo {

enum TCipherMode : uint8_t { cmECB = 0, cmCBC = 1, cmCTR = 2, cmGCM = 3 };

// Stored and reported only: no transform pads or strips; a caller that needs
// padding applies it itself.
enum TPaddingMode : uint8_t { pmNone = 0, pmPKCS7 = 1, pmZeros = 2 };

// Legal key lengths in bits: MinSize, MinSize + SkipSize, MinSize + 2 *
// SkipSize, ... below MaxSize + SkipSize; with SkipSize 0 only MinSize.
class TKeySizes {
public:
  TKeySizes() = default;
  TKeySizes(int MinSize, int MaxSize, int SkipSize)
      : FMaxSize(MaxSize), FMinSize(MinSize), FSkipSize(SkipSize) {}
  int MaxSize() const { return FMaxSize; }
  void SetMaxSize(int Value) { FMaxSize = Value; }
  int MinSize() const { return FMinSize; }
  void SetMinSize(int Value) { FMinSize = Value; }
  int SkipSize() const { return FSkipSize; }
  void SetSkipSize(int Value) { FSkipSize = Value; }
  // Whether a key of BitLength bits lies on the grid.
  bool Contains(int BitLength) const;

private:
  int FMaxSize = 0;
  int FMinSize = 0;
  int FSkipSize = 0;
};

// What a concrete cipher is: block size in bytes (for the stream cipher the
// unit one EncodeBlock processes), key-schedule size in bytes, key sizes.
struct TCipherContext {
  int BlockSize;
  int UserSize;
  TKeySizes KeySizes;
};

class TSymmetricAlgorithm : public TObject, public ICryptoTransform {
  RENOVO_CLASS(TSymmetricAlgorithm)
public:
  static constexpr int MaxBlockSize = 32;

  ~TSymmetricAlgorithm() override;
  TSymmetricAlgorithm(const TSymmetricAlgorithm&) = delete;
  TSymmetricAlgorithm& operator=(const TSymmetricAlgorithm&) = delete;

  bool Initialized() const { return FInitialized; }
  TCipherMode Mode() const { return FMode; }
  // cmGCM needs a 16-byte block ("GCM supports only symmetric block ciphers
  // whose block size is 128 bits"); with a key in place the GHASH table is
  // computed at once.
  void SetMode(TCipherMode Value);
  TPaddingMode Padding() const { return FPadding; }
  void SetPadding(TPaddingMode Value) { FPadding = Value; }
  // Current key length in bytes (a refused key leaves it unchanged); a new
  // object reports the largest legal one.
  int KeySize() const { return FKeySize; }
  const TKeySizes& LegalKeySizes() const { return FLegalKeySizes; }
  int BlockSize() const { return FBlockSize; }
  // Sets the key and builds the schedule; vector and feedback become all zero
  // (set an IV after the key). A length the cipher refuses raises
  // ECryptoError SInvalidKeySize and leaves the object cleared.
  void SetKey(const TBytes& Value);
  void SetIV(const TBytes& Value) { SetIV(Value.data(), 0, static_cast<int>(Value.size())); }
  // Outside GCM: copies Count bytes to the start of the vector (the rest keep
  // their values) and restarts the chain from it. In GCM: a 12-byte IV gives
  // J0 = IV || 00000001, another length J0 = GHASH of the IV (the key must be
  // set first). Count must be 1 .. block size ("Invalid Initialization
  // Vector"); the stream cipher ignores an empty IV.
  void SetIV(const uint8_t* Value, int Offset, int Count) override;
  // GCM additional authenticated data, folded into the tag of every message.
  const TBytes& AAD() const { return FAAD; }
  void SetAAD(const TBytes& Value) { FAAD = Value; }
  // The GCM tag of the last message; SGcmModeRequired outside GCM.
  TBytes Tag() const;
  // The tag a GCM decryption must match: exactly 16 bytes, else the
  // decryption fails with SInvalidEncData.
  void SetReceivedTag(const uint8_t* Value, int Offset, int Count);
  void SetReceivedTag(const TBytes& Value) {
    SetReceivedTag(Value.data(), 0, static_cast<int>(Value.size()));
  }
  bool ValidKeySize(int BitLength) const { return FLegalKeySizes.Contains(BitLength); }
  // A random IV (block-size bytes) and key (KeySize bytes) from the operating
  // system's random source.
  virtual void GenerateIV();
  virtual void GenerateKey();
  // Zeroes vector, feedback, tag and GHASH accumulator; the key stays.
  void ClearIV();

  // Builds the key schedule from Key and finishes with the vector: IV given
  // (block-size bytes), or null to use the encryption of the zero block.
  virtual void InitKey(const TBytes& Key, const uint8_t* IV) = 0;

  // Copies Source to Dest when they differ, then encrypts DataSize bytes at
  // Dest in place in the current mode. Raises ECryptoError
  // SNotInitialized without a key.
  void EncodeBuffer(const uint8_t* Source, uint8_t* Dest, int DataSize);
  void EncodeBuffer(const uint8_t* Source, int SrcOffset, int DataSize, uint8_t* Dest,
                    int DstOffset);
  void DecodeBuffer(const uint8_t* Source, uint8_t* Dest, int DataSize);
  void DecodeBuffer(const uint8_t* Source, int SrcOffset, int DataSize, uint8_t* Dest,
                    int DstOffset);
  // Encrypts in place, then restarts the chain (CBC starts again from the IV;
  // the stream cipher restarts its key stream).
  void CodeBuffer(uint8_t* Buffer, int BufferSize);

  // Chooses the direction of the ICryptoTransform operations and returns this
  // object as the interface (owned by whoever owns the cipher).
  ICryptoTransform& CreateEncryptor();
  ICryptoTransform& CreateDecryptor();

  void TransformBlock(uint8_t* Data, int Offset, int Count) override;
  int TransformBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount,
                     uint8_t* OutputBuffer, int OutputOffset) override;
  void TransformFinalBlock(uint8_t* InputBuffer, int InputOffset, int InputCount) override;
  int GetBlockSize() const override { return GetTransformBlockSize(); }
  // The block size; the stream cipher returns 1.
  virtual int GetTransformBlockSize() const { return FBlockSize; }

protected:
  explicit TSymmetricAlgorithm(const TCipherContext& Context);

  // Restarts the chain after CodeBuffer: when vector and feedback differ, the
  // feedback goes to the scratch block and the vector to the feedback.
  virtual void ResetChain();
  // Encrypts or decrypts the block at Block in place. Count matters only to the
  // stream cipher: the bytes to process, 0 meaning a whole unit.
  virtual void EncodeBlock(uint8_t* Block, int Count) = 0;
  virtual void DecodeBlock(uint8_t* Block, int Count) = 0;
  // Not initialised; vector, feedback, scratch, tag, accumulator, GHASH table
  // and the whole key schedule zeroed.
  virtual void ClearState();

  // Runs of whole blocks. The defaults call EncodeBlock/DecodeBlock for each
  // block; a cipher that can work on several blocks at once overrides them.
  // ECB over Blocks blocks:
  virtual void EncodeBlocks(uint8_t* Data, size_t Blocks);
  virtual void DecodeBlocks(uint8_t* Data, size_t Blocks);
  // CBC over Blocks blocks; Chain holds the previous ciphertext block on entry
  // and the last ciphertext block on return.
  virtual void EncodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain);
  virtual void DecodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain);
  // Counter mode over Blocks blocks: each block ^= E(Counter), then the
  // counter steps (IncrementCounter, or IncrementCounter32 when Gcm).
  virtual void CounterBlocks(uint8_t* Data, size_t Blocks, uint8_t* Counter, bool Gcm);

  // First step of every InitKey: clears the object and checks the length.
  void CheckKeySize(int Length);
  // Last step of every InitKey: sets vector and feedback and marks the object
  // initialised (see InitKey).
  void InitVector(const uint8_t* IV);

  // The key schedule or state of the cipher: UserSize bytes as 32-bit words.
  uint32_t* User() { return FUser.get(); }
  const uint32_t* User() const { return FUser.get(); }
  int UserSize() const { return FUserSize; }
  uint8_t* Vector() { return FVector; }

private:
  enum TDirection : uint8_t { tdNone, tdEncrypt, tdDecrypt };

  void CheckInitialized() const;
  void CheckCrypt(int Count) const;
  // Encrypts or decrypts Count bytes at Data in place in the current mode.
  void Crypt(uint8_t* Data, int Count, bool Decrypt);
  void CheckReceivedTag() const;
  void EncryptTail(uint8_t* Tail, int Count, bool ChainFeedback);
  void EcbTail(uint8_t* Tail, int Count);
  void Transform(const uint8_t* Source, uint8_t* Dest, int Count);
  void PrecomputeGHash();
  void GHashMultiply(uint8_t* X) const;
  void GHashUpdate(const uint8_t* Data, size_t Count);
  void GcmStart();
  void GcmFinish(int Count);

  TDirection FDirection = tdNone;
  TCipherMode FMode = cmCBC;
  TPaddingMode FPadding = pmNone;
  TKeySizes FLegalKeySizes;
  // Scratch block, running chain value, vector (in CTR and GCM the running
  // counter), GCM tag and GHASH accumulator; block-size bytes of each are used.
  alignas(16) uint8_t FBuffer[MaxBlockSize] = {};
  alignas(16) uint8_t FFeedback[MaxBlockSize] = {};
  alignas(16) uint8_t FVector[MaxBlockSize] = {};
  alignas(16) uint8_t FTag[MaxBlockSize] = {};
  alignas(16) uint8_t FGHASH[MaxBlockSize] = {};
  TBytes FAAD;
  TBytes FReceivedTag;
  bool FInitialized = false;
  // Multiples of H by the sixteen 4-bit values, each as (bytes 0-7, bytes
  // 8-15) read big-endian.
  uint64_t FGcmPreCalc[16][2] = {};
  std::unique_ptr<uint32_t[]> FUser;
  int FUserSize = 0;
  int FKeySize = 0;
  int FBlockSize = 0;
};

} // namespace renovo
