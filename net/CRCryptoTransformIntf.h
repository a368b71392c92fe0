// net/CRCryptoTransformIntf.h - the two transform interfaces through which
// callers drive a cipher or a hash without knowing its class.
#pragma once

#include "platform/Types.h"
#include "rtl/SysUtils.h"

#include <cstdint>

namespace renovo {

// A cipher, hash or random generator was used wrongly (bad key or IV size,
// no direction, a partial block) or its input is malformed.
RENOVO_DECLARE_EXCEPTION(ECryptoError, Exception)

// A cipher in the direction chosen by CreateEncryptor or CreateDecryptor
// (net/CRSymmetricAlgorithm.h). The cipher object implements it; the caller
// that owns the cipher keeps it alive while the interface is used.
class ICryptoTransform {
public:
  virtual ~ICryptoTransform();
  // Transforms Count bytes at Data + Offset in place.
  virtual void TransformBlock(uint8_t* Data, int Offset, int Count) = 0;
  // Transforms InputCount bytes into OutputBuffer + OutputOffset; returns InputCount.
  virtual int TransformBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount,
                             uint8_t* OutputBuffer, int OutputOffset) = 0;
  // The same as the in-place TransformBlock: nothing is padded or finished.
  virtual void TransformFinalBlock(uint8_t* InputBuffer, int InputOffset, int InputCount) = 0;
  virtual void SetIV(const uint8_t* Value, int Offset, int Count) = 0;
  // The transform's block size: 1 for the stream cipher.
  virtual int GetBlockSize() const = 0;
};

// A message digest (net/CRHashAlgorithm.h).
class IHashTransform {
public:
  virtual ~IHashTransform();
  // The digest of Buffer (after anything fed earlier); the object starts a new
  // message afterwards. The reference stays valid until the next digest.
  virtual const TBytes& ComputeHash(const TBytes& Buffer) = 0;
  virtual const TBytes& ComputeHash(const uint8_t* Buffer, int Offset, int Count) = 0;
  // The digest size in bytes.
  virtual int GetHashSize() const = 0;
};

} // namespace renovo
