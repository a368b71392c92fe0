// net/CRRNG.cpp - the random generators.
//
// The whitening cipher restarts from its IV at every call (CodeBuffer), so a
// request shorter than 8 bytes is XORed with the start of the encryption of
// that IV, and a longer one is CBC-encrypted from it.
#include "net/CRRNG.h"

#include "net/CRCipher.h"
#include "net/CRDECUtil.h"
#include "net/NetConsts.h"
#include "platform/Random.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TScRandom, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TScRandomLFSR, TScRandom)

void TScRandom::SystemRandom(uint8_t* Buffer, size_t Count) {
  if (!SystemRandomBytes(Buffer, Count))
    throw ECryptoError(LoadResString(SSystemRandomFailed));
}

TScRandom::TScRandom(TNoSetup) : FProtection(std::make_unique<TCipher_Blowfish>()) {
  FProtection->GenerateKey();
  FProtection->GenerateIV();
}

TScRandom::TScRandom() : TScRandom(TNoSetup{}) {
  SetupRegister();
  Randomize(nullptr, 0, -1);
}

TScRandom::~TScRandom() {
  try {
    TScRandom::Randomize(nullptr, 0, 0);
  } catch (...) {
    // Wiping on the way out never raises.
  }
}

void TScRandom::SetupRegister() {
  FSize = 32;
}

void TScRandom::Randomize(const uint8_t* Seed, int Offset, int Count) {
  std::lock_guard<TCriticalSection> Guard(FLock);
  if (Count > 0 && Seed) {
    // The seed read as consecutive little-endian words, added up.
    uint32_t Sum = 0;
    for (int I = 0; I < Count; ++I)
      Sum += uint32_t(Seed[Offset + I]) << (8 * (I % 4));
    FRegister = Sum;
  } else if (Count < 0) {
    SystemRandom(reinterpret_cast<uint8_t*>(&FRegister), sizeof(FRegister));
  } else {
    FRegister = FBasicSeed;
  }
  uint8_t Bytes[4];
  for (int I = 0; I < 4; ++I)
    Bytes[I] = static_cast<uint8_t>(FRegister >> (8 * I));
  FProtection->CodeBuffer(Bytes, 4);
  FRegister = uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 |
              uint32_t(Bytes[3]) << 24;
}

void TScRandom::Randomize(TStream& Seed) {
  const int64_t Size = Seed.Size();
  RENOVO_ASSERT(Size <= std::numeric_limits<int32_t>::max());
  TBytes Bytes(static_cast<size_t>(Size));
  Seed.SetPosition(0);
  if (!Bytes.empty())
    Seed.ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  Randomize(Bytes);
}

void TScRandom::Random(uint8_t* Buffer, int Count) {
  if (!Buffer || Count <= 0)
    return;
  std::memset(Buffer, 0, static_cast<size_t>(Count));
  std::lock_guard<TCriticalSection> Guard(FLock);
  FRegister = LcgXorFill(FRegister, Buffer, Count);
  FCount += static_cast<uint32_t>(Count);
  FProtection->CodeBuffer(Buffer, Count);
}

void TScRandom::Random(TBytes& Buffer, int Offset, int Count) {
  if (Count <= 0)
    return;
  RENOVO_ASSERT(Offset >= 0 && size_t(Offset) + size_t(Count) <= Buffer.size());
  Random(Buffer.data() + Offset, Count);
}

// ---------------------------------------------------------------------------
// LFSR

namespace {

// Register sizes in bits with their feedback polynomial bytes.
struct TLfsrPolynomial {
  uint16_t Size;
  uint8_t Polynomial;
};

constexpr TLfsrPolynomial LfsrPolynomials[] = {
    {32, 245},  {40, 156},  {48, 237},  {56, 169},   {64, 216},   {72, 250},  {80, 245},
    {96, 187},  {120, 231}, {128, 225}, {144, 169},  {152, 178},  {160, 180}, {176, 189},
    {200, 180}, {216, 209}, {304, 252}, {320, 216},  {336, 201},  {352, 189}, {400, 180},
    {408, 250}, {440, 216}, {480, 187}, {488, 216},  {504, 250},  {536, 149}, {672, 246},
    {712, 156}, {728, 184}, {824, 252}, {1128, 209}, {1232, 243}, {2032, 163}};
constexpr int LfsrRowCount = sizeof(LfsrPolynomials) / sizeof(LfsrPolynomials[0]);
constexpr int LfsrRow128 = 9;
constexpr uint32_t LfsrBits = 128;

} // namespace

TScRandomLFSR::TScRandomLFSR() : TScRandom(TNoSetup{}) {
  SetupRegister();
  Randomize(nullptr, 0, -1);
}

TScRandomLFSR::~TScRandomLFSR() {
  try {
    TScRandomLFSR::Randomize(nullptr, 0, 0);
  } catch (...) {
    // Wiping on the way out never raises.
  }
}

void TScRandomLFSR::SetupRegister() {
  if (FSize == LfsrBits)
    return;
  int Row = LfsrRow128;
  for (int I = LfsrRowCount - 1; I >= 0; --I)
    if (LfsrPolynomials[I].Size <= LfsrBits) {
      Row = I;
      break;
    }
  SelectPolynomial(Row);
}

void TScRandomLFSR::SelectPolynomial(int Row) {
  FSize = LfsrPolynomials[Row].Size;
  FLast = FSize / 8 - 1;
  // The table holds the carry-less products of every byte with the
  // polynomial byte taken in reverse bit order.
  uint8_t Q = 0;
  for (int B = 0; B < 8; ++B)
    if (LfsrPolynomials[Row].Polynomial & (1 << B))
      Q |= static_cast<uint8_t>(0x80 >> B);
  for (int I = 0; I < 256; ++I) {
    uint16_t T = 0;
    for (int B = 7; B >= 0; --B) {
      T = static_cast<uint16_t>(T << 1);
      if (I & (1 << B))
        T ^= Q;
    }
    FTable[I] = T;
  }
  Randomize(nullptr, 0, 0);
}

void TScRandomLFSR::Randomize(const uint8_t* Seed, int Offset, int Count) {
  std::lock_guard<TCriticalSection> Guard(FLock);
  FPtr = 0;
  if (Count > 0 && Seed) {
    std::memset(FRegister, 0, sizeof(FRegister));
    const int Bytes = static_cast<int>(FSize / 8);
    for (int I = 0; I < Count; ++I)
      FRegister[I % Bytes] = static_cast<uint8_t>(FRegister[I % Bytes] + Seed[Offset + I]);
  } else if (Count < 0) {
    uint8_t Fresh[sizeof(FRegister)];
    SystemRandom(Fresh, sizeof(Fresh));
    for (size_t I = 0; I < sizeof(FRegister); ++I)
      FRegister[I] ^= Fresh[I];
    std::memset(Fresh, 0, sizeof(Fresh));
  } else {
    std::memset(FRegister, 0, sizeof(FRegister));
  }
  LcgXorFill(FBasicSeed, FRegister, sizeof(FRegister));
  FProtection->CodeBuffer(FRegister, sizeof(FRegister));
}

// The buffer fills from its last byte towards its first.
void TScRandomLFSR::Generate(uint8_t* Buffer, int Count) {
  const uint32_t Length = FLast + 1;
  uint32_t P = FPtr;
  for (int K = Count; K >= 1; --K) {
    const uint8_t B = FRegister[P];
    Buffer[K - 1] = B;
    const uint16_t T = FTable[B];
    FRegister[P] = static_cast<uint8_t>(T);
    FRegister[(P + FLast) % Length] ^= static_cast<uint8_t>(T >> 8);
    P = (P + 1) % Length;
  }
  FPtr = P;
}

void TScRandomLFSR::Random(uint8_t* Buffer, int Count) {
  if (!Buffer || Count <= 0)
    return;
  std::lock_guard<TCriticalSection> Guard(FLock);
  Generate(Buffer, Count);
  FProtection->CodeBuffer(Buffer, Count);
  FCount += static_cast<uint32_t>(Count);
}

} // namespace renovo
