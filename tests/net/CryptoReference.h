// tests/net/CryptoReference.h - what the crypto suites compare with: hex
// helpers, a seeded random source, both code paths of the AES and SHA code,
// and reference results from OpenSSL (its legacy provider for MD4, DES,
// Blowfish, CAST-128 and RC4).
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace renovo {

TBytes Hex(std::string_view Text);
std::string ToHex(const TBytes& Bytes);
TBytes Ascii(std::string_view Text);

// Deterministic random data for the differential tests.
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

TBytes OsslDigest(const char* Name, const TBytes& Data);
// Encrypts or decrypts Data without padding; Key's length is set on the cipher.
TBytes OsslCrypt(const std::string& Name, bool Encrypt, const TBytes& Key, const TBytes& IV,
                 const TBytes& Data);
struct TOsslGcm {
  TBytes Data;
  TBytes Tag;
};
TOsslGcm OsslGcmEncrypt(const TBytes& Key, const TBytes& IV, const TBytes& AAD, const TBytes& Data);
TBytes OsslHmac(const char* Digest, const TBytes& Key, const TBytes& Data);
TBytes OsslPbkdf2(const char* Digest, const TBytes& Password, const TBytes& Salt, int Iterations,
                  int Length);

} // namespace renovo
