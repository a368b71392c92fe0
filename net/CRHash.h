// net/CRHash.h - MD4, MD5, SHA-1, SHA-256, SHA-384 and SHA-512 on the hash
// base (net/CRHashAlgorithm.h). Each digest is the one of its published
// standard (RFC 1320, RFC 1321, FIPS 180-4).
#pragma once

#include "net/CRHashAlgorithm.h"

#include <cstddef>
#include <cstdint>

namespace renovo {

// MD4, and the 64-byte-block machinery shared by MD5, SHA-1 and SHA-256:
// buffering of partial blocks, the byte count and the padding.
class THash_MD4 : public THashAlgorithm {
  RENOVO_CLASS(THash_MD4)
public:
  THash_MD4();
  ~THash_MD4() override;
  void Initialize() override;
  int GetHashSize() const override { return 16; }

protected:
  void HashData(const uint8_t* Data, int Offset, int Count) override;
  TBytes FinishHash() override;
  // Compresses Blocks whole 64-byte blocks into the chaining words.
  virtual void Compress(const uint8_t* Data, size_t Blocks);
  // Appends padding and the bit length (little-endian) and compresses.
  virtual void PadFinal();
  // The digest bytes from the chaining words (little-endian words).
  virtual void StoreDigest(uint8_t* Out, int Size) const;

  uint64_t FCount = 0;      // bytes fed since Initialize
  uint8_t FBuffer[64] = {}; // the partial block
  uint32_t FDigest[8] = {}; // the chaining value
};

class THash_MD5 : public THash_MD4 {
  RENOVO_CLASS(THash_MD5)
public:
  THash_MD5();
  ~THash_MD5() override;

protected:
  void Compress(const uint8_t* Data, size_t Blocks) override;
};

// The big-endian padding and digest of the SHA family over the MD4 machinery;
// never created itself.
class THash_SHA : public THash_MD4 {
  RENOVO_CLASS(THash_SHA)
public:
  ~THash_SHA() override;

protected:
  THash_SHA();
  void PadFinal() override;
  void StoreDigest(uint8_t* Out, int Size) const override;
};

class THash_SHA1 : public THash_SHA {
  RENOVO_CLASS(THash_SHA1)
public:
  THash_SHA1();
  ~THash_SHA1() override;
  int GetHashSize() const override { return 20; }

protected:
  void Compress(const uint8_t* Data, size_t Blocks) override;
};

class THash_SHA2_256 : public THash_SHA {
  RENOVO_CLASS(THash_SHA2_256)
public:
  THash_SHA2_256();
  ~THash_SHA2_256() override;
  void Initialize() override;
  int GetHashSize() const override { return 32; }

protected:
  void Compress(const uint8_t* Data, size_t Blocks) override;
};

// SHA-512, and the 128-byte-block machinery shared with SHA-384.
class THash_SHA2_512 : public THashAlgorithm {
  RENOVO_CLASS(THash_SHA2_512)
public:
  THash_SHA2_512();
  ~THash_SHA2_512() override;
  void Initialize() override;
  int GetHashSize() const override { return 64; }

protected:
  void HashData(const uint8_t* Data, int Offset, int Count) override;
  TBytes FinishHash() override;
  void Compress(const uint8_t* Data, size_t Blocks);
  void PadFinal();
  // An empty message from the eight initial hash values Start.
  void Restart(const uint64_t* Start);

  uint64_t FCount = 0;
  uint8_t FBuffer[128] = {};
  uint64_t FDigest[8] = {};
};

class THash_SHA2_384 : public THash_SHA2_512 {
  RENOVO_CLASS(THash_SHA2_384)
public:
  THash_SHA2_384();
  ~THash_SHA2_384() override;
  void Initialize() override;
  int GetHashSize() const override { return 48; }
};

} // namespace renovo
