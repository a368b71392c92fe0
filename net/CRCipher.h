// net/CRCipher.h - the concrete ciphers: Blowfish, AES, DES, Triple DES,
// CAST-128 and RC4. Each fills in its sizes, key schedule and one-block
// transform; modes, IVs, tails and tags are the base's
// (net/CRSymmetricAlgorithm.h).
#pragma once

#include "net/CRSymmetricAlgorithm.h"

namespace renovo {

// Blowfish: 8-byte block, keys of 4 to 56 bytes.
class TCipher_Blowfish : public TSymmetricAlgorithm {
  RENOVO_CLASS(TCipher_Blowfish)
public:
  TCipher_Blowfish();
  ~TCipher_Blowfish() override;
  void InitKey(const TBytes& Key, const uint8_t* IV) override;

protected:
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;
};

// AES (FIPS 197): 16-byte block, keys of 16, 24 or 32 bytes. Uses the
// processor's AES instructions where present.
class TCipher_Rijndael : public TSymmetricAlgorithm {
  RENOVO_CLASS(TCipher_Rijndael)
public:
  TCipher_Rijndael();
  ~TCipher_Rijndael() override;
  void InitKey(const TBytes& Key, const uint8_t* IV) override;
  int Rounds() const { return FRounds; }

protected:
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;
  void EncodeBlocks(uint8_t* Data, size_t Blocks) override;
  void DecodeBlocks(uint8_t* Data, size_t Blocks) override;
  void EncodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) override;
  void DecodeChain(uint8_t* Data, size_t Blocks, uint8_t* Chain) override;
  void CounterBlocks(uint8_t* Data, size_t Blocks, uint8_t* Counter, bool Gcm) override;

private:
  int FRounds = 0;
};

// DES (FIPS 46-3): 8-byte block, an 8-byte key whose parity bits are ignored.
class TCipher_1DES : public TSymmetricAlgorithm {
  RENOVO_CLASS(TCipher_1DES)
public:
  TCipher_1DES();
  ~TCipher_1DES() override;
  void InitKey(const TBytes& Key, const uint8_t* IV) override;

protected:
  explicit TCipher_1DES(const TCipherContext& Context);
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;
};

// Triple DES, encrypt-decrypt-encrypt: a 16-byte key (K3 = K1) or a 24-byte key.
class TCipher_3DES : public TCipher_1DES {
  RENOVO_CLASS(TCipher_3DES)
public:
  TCipher_3DES();
  ~TCipher_3DES() override;
  void InitKey(const TBytes& Key, const uint8_t* IV) override;

protected:
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;
};

// CAST-128 (RFC 2144): 8-byte block, keys of 5 to 16 bytes; 12 rounds for keys
// of up to 10 bytes, else 16.
class TCipher_Cast128 : public TSymmetricAlgorithm {
  RENOVO_CLASS(TCipher_Cast128)
public:
  TCipher_Cast128();
  ~TCipher_Cast128() override;
  void InitKey(const TBytes& Key, const uint8_t* IV) override;
  int Rounds() const { return FRounds; }

protected:
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;

private:
  uint8_t FRounds = 0;
};

// RC4: a stream cipher with keys of 5 to 256 bytes. The modes see it as a
// 32-byte block whose last unit may be short; its transform block size is 1.
class TCipher_RC4 : public TSymmetricAlgorithm {
  RENOVO_CLASS(TCipher_RC4)
public:
  TCipher_RC4();
  ~TCipher_RC4() override;
  // The key stream starts at its beginning whether or not an IV is given.
  void InitKey(const TBytes& Key, const uint8_t* IV) override;
  int GetTransformBlockSize() const override { return 1; }

protected:
  // Restarts the key stream as it stood after the key set-up.
  void ResetChain() override;
  // XORs Count bytes (32 when 0) with the key stream.
  void EncodeBlock(uint8_t* Block, int Count) override;
  void DecodeBlock(uint8_t* Block, int Count) override;

private:
  uint8_t FI = 0, FJ = 0;   // live indices
  uint8_t FSI = 0, FSJ = 0; // indices after the key set-up
};

} // namespace renovo
