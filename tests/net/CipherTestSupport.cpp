// tests/net/CipherTestSupport.cpp - the block ciphers the cipher suites run
// through, and feeding data to a cipher in pieces.
#include "CipherTestSupport.h"

#include "net/CRCipher.h"

namespace renovo {

std::unique_ptr<TSymmetricAlgorithm> CreateCipher(TClass Class) {
  return std::unique_ptr<TSymmetricAlgorithm>(static_cast<TSymmetricAlgorithm*>(Class->Create()));
}

static std::vector<int> Range(int Low, int High) {
  std::vector<int> R;
  for (int I = Low; I <= High; ++I)
    R.push_back(I);
  return R;
}

const std::vector<TCipherKind>& BlockCiphers() {
  static const std::vector<TCipherKind> Kinds = {
      {TCipher_Rijndael::StaticClass(),
       {16, 24, 32},
       [](int Key, const char* Mode) { return "AES-" + std::to_string(8 * Key) + "-" + Mode; }},
      {TCipher_Blowfish::StaticClass(), Range(4, 56),
       [](int, const char* Mode) { return std::string("BF-") + Mode; }},
      {TCipher_1DES::StaticClass(),
       {8},
       [](int, const char* Mode) { return std::string("DES-") + Mode; }},
      {TCipher_3DES::StaticClass(),
       {16, 24},
       [](int Key, const char* Mode) {
         return std::string(Key == 16 ? "DES-EDE-" : "DES-EDE3-") + Mode;
       }},
      {TCipher_Cast128::StaticClass(), Range(5, 16),
       [](int, const char* Mode) { return std::string("CAST5-") + Mode; }},
  };
  return Kinds;
}

std::vector<int> Pieces(TTestRandom& Random, int Count, int Unit, int MaxUnits) {
  std::vector<int> P;
  while (Count > 0) {
    int N = Random.Int(1, MaxUnits) * Unit;
    if (N >= Count)
      N = Count;
    P.push_back(N);
    Count -= N;
  }
  return P;
}

TBytes Encode(TSymmetricAlgorithm& Cipher, TBytes Data) {
  Cipher.EncodeBuffer(Data.data(), Data.data(), static_cast<int>(Data.size()));
  return Data;
}

TBytes Decode(TSymmetricAlgorithm& Cipher, TBytes Data) {
  Cipher.DecodeBuffer(Data.data(), Data.data(), static_cast<int>(Data.size()));
  return Data;
}

TBytes Feed(TSymmetricAlgorithm& Cipher, TBytes Data, const std::vector<int>& Split, bool Encrypt) {
  int At = 0;
  for (int N : Split) {
    if (Encrypt)
      Cipher.EncodeBuffer(Data.data() + At, Data.data() + At, N);
    else
      Cipher.DecodeBuffer(Data.data() + At, Data.data() + At, N);
    At += N;
  }
  return Data;
}

} // namespace renovo
