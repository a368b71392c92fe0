// net/CRHashAlgorithm.h - the base of the message digests: incremental
// feeding, finishing, and the digest of the last finished message.
#pragma once

#include "net/CRCryptoTransformIntf.h"
#include "rtl/System.h"

#include <cstdint>

namespace renovo {

class THashAlgorithm : public TObject, public IHashTransform {
  RENOVO_CLASS(THashAlgorithm)
public:
  ~THashAlgorithm() override;
  THashAlgorithm(const THashAlgorithm&) = delete;
  THashAlgorithm& operator=(const THashAlgorithm&) = delete;

  // Starts a new, empty message.
  virtual void Initialize() = 0;

  // Feeds Count bytes from Data + Offset; nothing for null data or Count <= 0.
  void TransformBlock(const uint8_t* Data, int Offset, int Count);
  // Feeds the input and copies it to OutputBuffer + OutputOffset (unless it is
  // the same place); returns InputCount.
  int TransformBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount,
                     uint8_t* OutputBuffer, int OutputOffset);
  // Feeds the input and finishes: Hash() becomes the digest. The object stays
  // finished until Initialize.
  void TransformFinalBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount);

  // Feeds Buffer, finishes, and starts a new message; data fed earlier with
  // TransformBlock is part of the digest.
  const TBytes& ComputeHash(const TBytes& Buffer) override;
  const TBytes& ComputeHash(const uint8_t* Buffer, int Offset, int Count) override;

  // The digest of the last finished message.
  const TBytes& Hash() const { return FHashBlock; }
  // The digest size in bytes.
  int HashSize() const { return ReadHashSize(); }
  int GetHashSize() const override { return 0; }

protected:
  THashAlgorithm() = default;

  virtual void HashData(const uint8_t* Data, int Offset, int Count) = 0;
  // Pads and finishes the message; returns the digest.
  virtual TBytes FinishHash() = 0;
  virtual int ReadHashSize() const { return GetHashSize(); }

  // 1 once data has been fed through TransformBlock, 0 after TransformFinalBlock.
  int FState = 0;

private:
  TBytes FHashBlock;
};

} // namespace renovo
