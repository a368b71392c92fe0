// tests/net/CipherTestSupport.h - the block ciphers the cipher suites run
// through, and feeding data to a cipher whole or in pieces.
#pragma once

#include "CryptoReference.h"

#include "net/CRSymmetricAlgorithm.h"

#include <memory>
#include <string>
#include <vector>

namespace renovo {

std::unique_ptr<TSymmetricAlgorithm> CreateCipher(TClass Class);

// A block cipher, the key lengths it takes and its names in OpenSSL.
struct TCipherKind {
  TClass Class;
  std::vector<int> KeyLengths;
  std::string (*OpenSslName)(int KeyLength, const char* Mode);
};

const std::vector<TCipherKind>& BlockCiphers();

// Splits Count bytes into random pieces of 1 to MaxUnits units; each piece but
// the last is a multiple of Unit.
std::vector<int> Pieces(TTestRandom& Random, int Count, int Unit, int MaxUnits = 6);

// Data encrypted or decrypted in one call.
TBytes Encode(TSymmetricAlgorithm& Cipher, TBytes Data);
TBytes Decode(TSymmetricAlgorithm& Cipher, TBytes Data);

// Runs Data through the cipher in the given pieces.
TBytes Feed(TSymmetricAlgorithm& Cipher, TBytes Data, const std::vector<int>& Split, bool Encrypt);

} // namespace renovo
