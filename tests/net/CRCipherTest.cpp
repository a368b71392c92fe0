// Tests of the concrete ciphers: published vectors, key-length rules, and the
// CBC tail and CTR counter rules against modes written out over the block
// functions, fed whole and in pieces. Agreement with OpenSSL is in
// CRCipherOpenSslTest.cpp.
#include "net/CRCipher.h"

#include "CipherTestSupport.h"

#include "net/CRDECUtil.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace renovo {
namespace {

TBytes Ecb(TSymmetricAlgorithm& Cipher, const TBytes& Key, TBytes Data, bool Encrypt) {
  Cipher.SetMode(cmECB);
  Cipher.SetKey(Key);
  if (Encrypt)
    Cipher.EncodeBuffer(Data.data(), Data.data(), static_cast<int>(Data.size()));
  else
    Cipher.DecodeBuffer(Data.data(), Data.data(), static_cast<int>(Data.size()));
  return Data;
}

TEST(CRCipherTest, PublishedVectors) {
  struct Case {
    TClass Class;
    const char* Key;
    const char* Plain;
    const char* Cipher;
  };
  const Case Cases[] = {
      // FIPS-197 appendix C
      {TCipher_Rijndael::StaticClass(), "000102030405060708090a0b0c0d0e0f",
       "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {TCipher_Rijndael::StaticClass(), "000102030405060708090a0b0c0d0e0f1011121314151617",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {TCipher_Rijndael::StaticClass(),
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      // DES: the textbook example and validation vectors
      {TCipher_1DES::StaticClass(), "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {TCipher_1DES::StaticClass(), "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {TCipher_1DES::StaticClass(), "0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
      {TCipher_1DES::StaticClass(), "0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
      // Triple DES, the three-key example of NIST SP 800-67
      {TCipher_3DES::StaticClass(), "0123456789abcdef23456789abcdef01456789abcdef0123",
       "5468652071756663 6b2062726f776e20 666f78206a756d70",
       "a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900"},
      // Blowfish reference vectors
      {TCipher_Blowfish::StaticClass(), "0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {TCipher_Blowfish::StaticClass(), "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {TCipher_Blowfish::StaticClass(), "3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {TCipher_Blowfish::StaticClass(), "0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {TCipher_Blowfish::StaticClass(), "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      // CAST-128, RFC 2144 appendix B.1 (128-, 80- and 40-bit keys)
      {TCipher_Cast128::StaticClass(), "0123456712345678234567893456789a", "0123456789abcdef",
       "238b4fe5847e44b2"},
      {TCipher_Cast128::StaticClass(), "01234567123456782345", "0123456789abcdef",
       "eb6a711a2c02271b"},
      {TCipher_Cast128::StaticClass(), "0123456712", "0123456789abcdef", "7ac816d16e9b302e"},
  };
  ForEachCodePath([&] {
    for (const Case& C : Cases) {
      SCOPED_TRACE(StringToUtf8(C.Class->ClassName()) + " key " + C.Key);
      auto Cipher = CreateCipher(C.Class);
      EXPECT_EQ(ToHex(Ecb(*Cipher, Hex(C.Key), Hex(C.Plain), true)), ToHex(Hex(C.Cipher)));
      EXPECT_EQ(ToHex(Ecb(*Cipher, Hex(C.Key), Hex(C.Cipher), false)), ToHex(Hex(C.Plain)));
    }
  });
}

TEST(CRCipherTest, RC4KeyStreamVectors) {
  // RFC 6229: key stream bytes at offsets 0 and 16.
  struct Case {
    const char* Key;
    const char* Stream;
  };
  const Case Cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8 6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708", "97ab8a1bf0afb96132f2f67258da15a8 8263efdb45c4a18684ef87e6b19e5b09"},
      {"0102030405060708090a0b0c0d0e0f10",
       "9ac7cc9a609d1ef7b2932899cde41b97 5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Key);
    TCipher_RC4 Cipher;
    TBytes Data(32);
    EXPECT_EQ(ToHex(Ecb(Cipher, Hex(C.Key), Data, true)), ToHex(Hex(C.Stream)));
  }
}

TEST(CRCipherTest, KeyLengthRules) {
  struct Case {
    TClass Class;
    int Length;
    const char* Range; // empty when the length is legal
  };
  const Case Cases[] = {
      {TCipher_Blowfish::StaticClass(), 3, "4-56"}, {TCipher_Blowfish::StaticClass(), 4, ""},
      {TCipher_Blowfish::StaticClass(), 56, ""},    {TCipher_Blowfish::StaticClass(), 57, "4-56"},
      {TCipher_Rijndael::StaticClass(), 16, ""},    {TCipher_Rijndael::StaticClass(), 20, "16-32"},
      {TCipher_Rijndael::StaticClass(), 24, ""},    {TCipher_Rijndael::StaticClass(), 40, "16-32"},
      {TCipher_1DES::StaticClass(), 7, "8-8"},      {TCipher_1DES::StaticClass(), 9, "8-8"},
      {TCipher_3DES::StaticClass(), 8, "16-24"},    {TCipher_3DES::StaticClass(), 16, ""},
      {TCipher_Cast128::StaticClass(), 4, "5-16"},  {TCipher_Cast128::StaticClass(), 17, "5-16"},
      {TCipher_RC4::StaticClass(), 256, ""},        {TCipher_RC4::StaticClass(), 257, "5-256"},
  };
  for (const Case& C : Cases) {
    const String Name = C.Class->ClassName();
    SCOPED_TRACE(StringToUtf8(Name) + " " + std::to_string(C.Length));
    auto Cipher = CreateCipher(C.Class);
    const TBytes Key(static_cast<size_t>(C.Length), 0x5A);
    if (!*C.Range) {
      Cipher->SetKey(Key);
      EXPECT_TRUE(Cipher->Initialized());
      EXPECT_EQ(Cipher->KeySize(), C.Length);
      continue;
    }
    const int Before = Cipher->KeySize();
    Cipher->SetKey(TBytes(static_cast<size_t>(Before), 1)); // a refused key clears this one
    ExpectError([&] { Cipher->SetKey(Key); },
                u"Length from Encryption key is invalid.\r\nKeysize for " + Name + u" must be " +
                    AsciiToString(C.Range) + u" bytes");
    EXPECT_FALSE(Cipher->Initialized());
    EXPECT_EQ(Cipher->KeySize(), Before);
  }
}

TEST(CRCipherTest, DefaultKeySizesAndRounds) {
  const std::pair<TClass, int> Defaults[] = {
      {TCipher_Blowfish::StaticClass(), 56}, {TCipher_Rijndael::StaticClass(), 32},
      {TCipher_1DES::StaticClass(), 8},      {TCipher_3DES::StaticClass(), 24},
      {TCipher_Cast128::StaticClass(), 16},  {TCipher_RC4::StaticClass(), 256}};
  for (const auto& [Class, Size] : Defaults)
    EXPECT_EQ(CreateCipher(Class)->KeySize(), Size) << StringToUtf8(Class->ClassName());

  TCipher_Cast128 Cast;
  Cast.SetKey(TBytes(10, 7));
  EXPECT_EQ(Cast.Rounds(), 12);
  Cast.SetKey(TBytes(11, 7));
  EXPECT_EQ(Cast.Rounds(), 16);
  TCipher_Rijndael Aes;
  for (const auto& [Length, Rounds] : {std::pair{16, 10}, {24, 12}, {32, 14}}) {
    Aes.SetKey(TBytes(static_cast<size_t>(Length), 1));
    EXPECT_EQ(Aes.Rounds(), Rounds);
  }
}

TEST(CRCipherTest, KeyEquivalences) {
  TTestRandom Random(11);
  const TBytes Block = Random.Bytes(64);
  // A two-key Triple DES key is the three-key one with K3 = K1.
  const TBytes K12 = Random.Bytes(16);
  TBytes K121 = K12;
  K121.insert(K121.end(), K12.begin(), K12.begin() + 8);
  TCipher_3DES Two, Three;
  EXPECT_EQ(Ecb(Two, K12, Block, true), Ecb(Three, K121, Block, true));
  // A short CAST-128 key is the same key padded with zeros, rounds by the short length.
  const TBytes Short = Random.Bytes(5);
  TBytes Padded = Short;
  Padded.resize(16, 0);
  TCipher_Cast128 A, B;
  EXPECT_NE(Ecb(A, Short, Block, true), Ecb(B, Padded, Block, true)); // 12 against 16 rounds
}

// ---------------------------------------------------------------------------
// Modes against references written out over the block functions

TEST(CRCipherTest, CbcTailRule) {
  // A tail of t bytes is XORed with E(feedback), and the feedback becomes
  // feedback ^ E(feedback): decryption runs the same steps.
  ForEachCodePath([] {
    TTestRandom Random(2);
    for (const TCipherKind& Kind : BlockCiphers()) {
      for (int Case = 0; Case < 20; ++Case) {
        auto Cipher = CreateCipher(Kind.Class);
        const size_t B = static_cast<size_t>(Cipher->BlockSize());
        const TBytes Key = Random.Bytes(static_cast<size_t>(Kind.KeyLengths.back()));
        const TBytes IV = Random.Bytes(B);
        const size_t Whole = B * static_cast<size_t>(Random.Int(0, 4));
        const size_t Tail = static_cast<size_t>(Random.Int(1, int(B) - 1));
        const TBytes Plain = Random.Bytes(Whole + Tail);
        SCOPED_TRACE(StringToUtf8(Cipher->ClassName()) + " tail " + std::to_string(Tail));

        TBytes Expected =
            CbcEncrypt(Kind.Class, Key, IV, TBytes(Plain.begin(), Plain.begin() + Whole));
        const TBytes Feedback = Whole ? TBytes(Expected.end() - B, Expected.end()) : IV;
        const TBytes Stream = EcbEncrypt(Kind.Class, Key, Feedback);
        for (size_t I = 0; I < Tail; ++I)
          Expected.push_back(Plain[Whole + I] ^ Stream[I]);

        Cipher->SetKey(Key);
        Cipher->SetIV(IV);
        const TBytes Encrypted = Feed(*Cipher, Plain, {int(Plain.size())}, true);
        EXPECT_EQ(ToHex(Encrypted), ToHex(Expected));
        // The chain goes on from feedback ^ E(feedback).
        TBytes Next = Feedback;
        for (size_t I = 0; I < B; ++I)
          Next[I] ^= Stream[I];
        const TBytes More = Random.Bytes(B);
        EXPECT_EQ(ToHex(Feed(*Cipher, More, {int(B)}, true)),
                  ToHex(CbcEncrypt(Kind.Class, Key, Next, More)));
        Cipher->SetIV(IV);
        EXPECT_EQ(Feed(*Cipher, Encrypted, {int(Encrypted.size())}, false), Plain);
      }
    }
  });
}

TEST(CRCipherTest, CtrMatchesCounterStreamInPieces) {
  // Every piece uses whole counter blocks: a tail consumes its counter too.
  ForEachCodePath([] {
    TTestRandom Random(3);
    for (const TCipherKind& Kind : BlockCiphers()) {
      for (int Case = 0; Case < 30; ++Case) {
        auto Cipher = CreateCipher(Kind.Class);
        const int B = Cipher->BlockSize();
        const TBytes Key = Random.Bytes(static_cast<size_t>(Kind.KeyLengths[0]));
        TBytes Counter = Random.Bytes(static_cast<size_t>(B));
        const TBytes Plain = Random.Bytes(static_cast<size_t>(Random.Int(0, 300)));
        const std::vector<int> Split = Pieces(Random, int(Plain.size()), 1, 3 * B);
        SCOPED_TRACE(StringToUtf8(Cipher->ClassName()) + " case " + std::to_string(Case));

        Cipher->SetMode(cmCTR);
        Cipher->SetKey(Key);
        Cipher->SetIV(Counter);
        const TBytes Encrypted = Feed(*Cipher, Plain, Split, true);

        // The counter blocks each piece uses, encrypted block by block.
        TBytes Counters;
        for (int N : Split)
          for (int Done = 0; Done < N; Done += B) {
            Counters.insert(Counters.end(), Counter.begin(), Counter.end());
            IncrementCounter(Counter.data(), B);
          }
        const TBytes Stream = EcbEncrypt(Kind.Class, Key, Counters);
        TBytes Expected = Plain;
        size_t At = 0, S = 0;
        for (int N : Split) {
          for (int I = 0; I < N; ++I)
            Expected[At + I] ^= Stream[S + I];
          At += static_cast<size_t>(N);
          S += static_cast<size_t>((N + B - 1) / B * B);
        }
        ASSERT_EQ(ToHex(Encrypted), ToHex(Expected));
      }
    }
  });
}

TEST(CRCipherTest, RC4CodeBufferRestartsTheKeyStream) {
  TCipher_RC4 Cipher;
  Cipher.SetMode(cmECB);
  Cipher.SetKey(Hex("0102030405"));
  TBytes A(20, 0), B(20, 0), C(20, 0), D(20, 0);
  Cipher.CodeBuffer(A.data(), 20);
  Cipher.CodeBuffer(B.data(), 20);
  EXPECT_EQ(A, B);
  EXPECT_EQ(ToHex(A).substr(0, 16), "b2396305f03dc027");
  Cipher.EncodeBuffer(C.data(), C.data(), 20);
  Cipher.EncodeBuffer(D.data(), D.data(), 20);
  EXPECT_EQ(C, A);
  EXPECT_NE(D, C); // EncodeBuffer continues the stream
  // Without an IV the key stream starts at its beginning as well.
  Cipher.InitKey(Hex("0102030405"), nullptr);
  TBytes E(20, 0);
  Cipher.EncodeBuffer(E.data(), E.data(), 20);
  EXPECT_EQ(E, A);
}

} // namespace
} // namespace renovo
