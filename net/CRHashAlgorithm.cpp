// net/CRHashAlgorithm.cpp - the feeding and finishing rules shared by every
// digest.
#include "net/CRHashAlgorithm.h"

#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(THashAlgorithm, TObject)

THashAlgorithm::~THashAlgorithm() = default;

void THashAlgorithm::TransformBlock(const uint8_t* Data, int Offset, int Count) {
  FState = 1;
  HashData(Data, Offset, Count);
}

int THashAlgorithm::TransformBlock(const uint8_t* InputBuffer, int InputOffset, int InputCount,
                                   uint8_t* OutputBuffer, int OutputOffset) {
  FState = 1;
  HashData(InputBuffer, InputOffset, InputCount);
  if (InputCount > 0 && OutputBuffer &&
      (InputBuffer != OutputBuffer || InputOffset != OutputOffset))
    std::memmove(OutputBuffer + OutputOffset, InputBuffer + InputOffset,
                 static_cast<size_t>(InputCount));
  return InputCount;
}

void THashAlgorithm::TransformFinalBlock(const uint8_t* InputBuffer, int InputOffset,
                                         int InputCount) {
  HashData(InputBuffer, InputOffset, InputCount);
  FHashBlock = FinishHash();
  FState = 0;
}

const TBytes& THashAlgorithm::ComputeHash(const TBytes& Buffer) {
  return ComputeHash(Buffer.data(), 0, static_cast<int>(Buffer.size()));
}

const TBytes& THashAlgorithm::ComputeHash(const uint8_t* Buffer, int Offset, int Count) {
  HashData(Buffer, Offset, Count);
  FHashBlock = FinishHash();
  Initialize();
  return FHashBlock;
}

} // namespace renovo
