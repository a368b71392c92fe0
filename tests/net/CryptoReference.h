// tests/net/CryptoReference.h - what the crypto suites of both systems compare
// with: hex helpers, a seeded random source, every code path of the AES and
// SHA code, and block-cipher modes written out over the block functions.
// OpenSSL's results for the differential tests are in CryptoOpenSsl.h.
#pragma once

#include "platform/Types.h"
#include "rtl/System.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace renovo {

class THashAlgorithm;

TBytes Hex(std::string_view Text);
std::string ToHex(const TBytes& Bytes);
TBytes Ascii(std::string_view Text);

// Deterministic random data: the same on every run and both systems.
class TTestRandom {
public:
  explicit TTestRandom(uint64_t Seed) : FEngine(Seed) {}
  int Int(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FEngine); }
  TBytes Bytes(size_t Count);

private:
  std::mt19937_64 FEngine;
};

// Runs Body and expects it to raise ECryptoError with Message (that class
// itself, not a descendant).
void ExpectError(const std::function<void()>& Body, StringView Message);

// Runs Body with the processor's AES, SHA and BMI2 instructions (when it has
// them), with BMI2 but not SHA (when it has both, so that every SHA-256 build
// runs), and again with the portable code.
void ForEachCodePath(const std::function<void()>& Body);

// Runs Body with the Montgomery path of this build and with 32-bit limbs, the
// path of a 32-bit build (there, twice the same).
void ForEachLimbWidth(const std::function<void()>& Body);

// A digest, its name in OpenSSL and its size in bytes.
struct THashKind {
  TClass Class;
  const char* OpenSslName;
  int Size;
};
const std::vector<THashKind>& HashKinds();
std::unique_ptr<THashAlgorithm> CreateHash(TClass Class);

// Data (whole blocks) encrypted by a fresh Cipher in ECB mode: the block
// function the published vectors pin, for references built from it.
TBytes EcbEncrypt(TClass Cipher, const TBytes& Key, TBytes Data);
// CBC over the whole blocks of Data, written out over EcbEncrypt; IV's length
// is the block size.
TBytes CbcEncrypt(TClass Cipher, const TBytes& Key, const TBytes& IV, const TBytes& Data);

} // namespace renovo
