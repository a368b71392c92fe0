// net/CRHMAC.h - keyed hashing: HMAC (RFC 2104) over any hash of
// net/CRHash.h, driven like a plain hash, and PBKDF2 (RFC 8018) over it.
#pragma once

#include "net/CRHashAlgorithm.h"

#include <memory>

namespace renovo {

// A hash with a key.
class TKeyedHashAlgorithm : public THashAlgorithm {
  RENOVO_CLASS(TKeyedHashAlgorithm)
public:
  // Overwrites the key bytes with zeros.
  ~TKeyedHashAlgorithm() override;
  const TBytes& Key() const { return FKeyValue; }
  // Raises SHashKeyChange
  // while a message is being fed through TransformBlock.
  void SetKey(const TBytes& Value);

protected:
  TKeyedHashAlgorithm() = default;
  // Called after the key has changed.
  virtual void KeyChanged() {}

  TBytes FKeyValue;
};

class THMAC : public TKeyedHashAlgorithm {
  RENOVO_CLASS(THMAC)
public:
  // HMAC over Hash (owned from here on) with Key; a null Hash raises
  // SInvalidInputArgs.
  THMAC(std::unique_ptr<THashAlgorithm> Hash, const TBytes& Key);
  // Overwrites both pads with zeros.
  ~THMAC() override;
  void Initialize() override;
  int GetHashSize() const override;

protected:
  void HashData(const uint8_t* Data, int Offset, int Count) override;
  TBytes FinishHash() override;
  // A new key takes effect at once: the pads are computed again.
  void KeyChanged() override;

private:
  void ComputePads();

  std::unique_ptr<THashAlgorithm> FHashAlgorithm;
  bool FIsHashing = false; // the inner pad has been fed for this message
  TBytes FPadded36;        // block-sized key XOR 0x36
  TBytes FPadded5C;        // block-sized key XOR 0x5C
  int FBlockSize = 0;      // 128 for digests longer than 32 bytes, else 64
};

// PBKDF2 with HMAC over Hash (owned, used for every block): KeyLength bytes
// derived from Password and Salt in Iterations rounds. Iterations below 1 or a
// negative KeyLength raise SInvalidInputArgs.
TBytes PBKDF2(std::unique_ptr<THashAlgorithm> Hash, const TBytes& Password, const TBytes& Salt,
              int Iterations, int KeyLength);

} // namespace renovo
