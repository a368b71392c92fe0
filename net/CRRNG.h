// net/CRRNG.h - random byte generators: a congruential or LFSR register whose
// output is whitened by Blowfish in CBC mode under a random key and IV. The
// key, the IV and the unseeded start draw from the operating system's random
// source. A generator may be shared by several threads.
#pragma once

#include "rtl/SyncObjs.h"

#include <cstdint>
#include <memory>

namespace renovo {

class TStream;
class TSymmetricAlgorithm;

class TScRandom : public TObject {
  RENOVO_CLASS(TScRandom)
public:
  // A 32-bit congruential register seeded from the operating system.
  TScRandom();
  // Leaves the register at the whitened basic seed.
  ~TScRandom() override;
  TScRandom(const TScRandom&) = delete;
  TScRandom& operator=(const TScRandom&) = delete;

  // Reseeds: from Count bytes of Seed at Offset when Count > 0 and Seed is
  // given; from the operating system's random source when Count < 0; else from
  // the basic seed (an absent seed with a positive count included).
  virtual void Randomize(const uint8_t* Seed, int Offset, int Count);
  void Randomize(const TBytes& Seed) { Randomize(Seed.data(), 0, static_cast<int>(Seed.size())); }
  // Reseeds from the whole of Seed, read from its start.
  void Randomize(TStream& Seed);
  // Writes Count random bytes to Buffer; nothing when Count <= 0.
  virtual void Random(uint8_t* Buffer, int Count);
  // Count random bytes into Buffer from Offset, which must lie inside it.
  void Random(TBytes& Buffer, int Offset, int Count);

  // The fixed 32-bit basic seed of this implementation.
  static constexpr uint32_t BasicSeed = 0x6D2B79F5;

protected:
  struct TNoSetup {};
  // Everything but the register set-up and the first seeding, which the
  // constructor of the most derived class runs.
  explicit TScRandom(TNoSetup);
  virtual void SetupRegister();
  // Draws random bytes from the operating system; raises on failure.
  static void SystemRandom(uint8_t* Buffer, size_t Count);

  std::unique_ptr<TSymmetricAlgorithm> FProtection; // Blowfish, CBC, random key and IV
  uint32_t FCount = 0;                              // bytes produced (mod 2^32)
  uint32_t FSize = 0;                               // register size in bits
  uint32_t FBasicSeed = BasicSeed;
  TCriticalSection FLock;

private:
  uint32_t FRegister = 0;
};

// A byte-wise linear feedback shift register of 128 bits in place of the
// congruential register.
class TScRandomLFSR : public TScRandom {
  RENOVO_CLASS(TScRandomLFSR)
public:
  TScRandomLFSR();
  ~TScRandomLFSR() override;

  using TScRandom::Random;
  using TScRandom::Randomize;
  void Randomize(const uint8_t* Seed, int Offset, int Count) override;
  void Random(uint8_t* Buffer, int Count) override;

protected:
  void SetupRegister() override;

private:
  void SelectPolynomial(int Row);
  void Generate(uint8_t* Buffer, int Count);

  uint32_t FPtr = 0;  // register byte that gives the next output byte
  uint32_t FLast = 0; // index of the last register byte
  uint16_t FTable[256] = {};
  uint8_t FRegister[256] = {};
};

} // namespace renovo
