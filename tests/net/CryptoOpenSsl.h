// tests/net/CryptoOpenSsl.h - OpenSSL's results (its legacy provider for MD4,
// DES, Blowfish, CAST-128 and RC4) for the differential crypto tests, which
// run on Linux only.
#pragma once

#include "CryptoReference.h"

#include <string>

namespace renovo {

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
