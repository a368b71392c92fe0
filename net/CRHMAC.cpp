// net/CRHMAC.cpp - HMAC and PBKDF2.
#include "net/CRHMAC.h"

#include "net/NetConsts.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(TKeyedHashAlgorithm, THashAlgorithm)
RENOVO_CLASS_IMPL(THMAC, TKeyedHashAlgorithm)

static void Wipe(TBytes& Bytes) {
  std::fill(Bytes.begin(), Bytes.end(), 0);
}

TKeyedHashAlgorithm::~TKeyedHashAlgorithm() {
  Wipe(FKeyValue);
}

void TKeyedHashAlgorithm::SetKey(const TBytes& Value) {
  if (FState != 0)
    throw ECryptoError(LoadResString(SHashKeyChange));
  Wipe(FKeyValue);
  FKeyValue = Value;
  KeyChanged();
}

THMAC::THMAC(std::unique_ptr<THashAlgorithm> Hash, const TBytes& Key)
    : FHashAlgorithm(std::move(Hash)) {
  if (!FHashAlgorithm)
    throw ECryptoError(LoadResString(SInvalidInputArgs));
  FBlockSize = FHashAlgorithm->HashSize() > 32 ? 128 : 64;
  FKeyValue = Key;
  ComputePads();
}

THMAC::~THMAC() {
  Wipe(FPadded36);
  Wipe(FPadded5C);
}

int THMAC::GetHashSize() const {
  return FHashAlgorithm->HashSize();
}

void THMAC::ComputePads() {
  TBytes Working = FKeyValue;
  if (Working.size() > static_cast<size_t>(FBlockSize)) {
    FHashAlgorithm->Initialize();
    Working = FHashAlgorithm->ComputeHash(Working);
  }
  Working.resize(static_cast<size_t>(FBlockSize), 0);
  FPadded36.resize(Working.size());
  FPadded5C.resize(Working.size());
  for (size_t I = 0; I < Working.size(); ++I) {
    FPadded36[I] = Working[I] ^ 0x36;
    FPadded5C[I] = Working[I] ^ 0x5C;
  }
  Wipe(Working);
  Initialize();
}

void THMAC::KeyChanged() {
  ComputePads();
}

void THMAC::Initialize() {
  FHashAlgorithm->Initialize();
  FIsHashing = false;
  FState = 0;
}

void THMAC::HashData(const uint8_t* Data, int Offset, int Count) {
  if (!FIsHashing) {
    FHashAlgorithm->TransformBlock(FPadded36.data(), 0, FBlockSize);
    FIsHashing = true;
  }
  FHashAlgorithm->TransformBlock(Data, Offset, Count);
}

TBytes THMAC::FinishHash() {
  FHashAlgorithm->TransformFinalBlock(nullptr, 0, 0);
  const TBytes Inner = FHashAlgorithm->Hash();
  FHashAlgorithm->Initialize();
  FHashAlgorithm->TransformBlock(FPadded5C.data(), 0, FBlockSize);
  FHashAlgorithm->TransformFinalBlock(Inner.data(), 0, static_cast<int>(Inner.size()));
  FIsHashing = false;
  return FHashAlgorithm->Hash();
}

TBytes PBKDF2(std::unique_ptr<THashAlgorithm> Hash, const TBytes& Password, const TBytes& Salt,
              int Iterations, int KeyLength) {
  if (!Hash || Iterations < 1 || KeyLength < 0)
    throw ECryptoError(LoadResString(SInvalidInputArgs));
  THMAC Mac(std::move(Hash), Password);
  const size_t Size = static_cast<size_t>(Mac.HashSize());
  TBytes Result;
  Result.reserve(static_cast<size_t>(KeyLength) + Size);
  TBytes Block = Salt;
  Block.resize(Salt.size() + 4);
  for (uint32_t Index = 1; Result.size() < static_cast<size_t>(KeyLength); ++Index) {
    for (int B = 0; B < 4; ++B)
      Block[Salt.size() + B] = static_cast<uint8_t>(Index >> (24 - 8 * B));
    TBytes U = Mac.ComputeHash(Block);
    TBytes T = U;
    for (int I = 1; I < Iterations; ++I) {
      U = Mac.ComputeHash(U);
      for (size_t J = 0; J < Size; ++J)
        T[J] ^= U[J];
    }
    Result.insert(Result.end(), T.begin(), T.end());
    Wipe(U);
    Wipe(T);
  }
  Result.resize(static_cast<size_t>(KeyLength));
  return Result;
}

} // namespace renovo
