// Differential tests of the concrete ciphers against OpenSSL (Linux only):
// random keys, IVs and lengths in ECB, CBC and CTR, and RC4, fed whole and in
// pieces.
#include "CipherTestSupport.h"
#include "CryptoOpenSsl.h"

#include "net/CRCipher.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(CRCipherTest, EcbAndCbcMatchOpenSsl) {
  ForEachCodePath([] {
    TTestRandom Random(1);
    for (const TCipherKind& Kind : BlockCiphers()) {
      for (int Case = 0; Case < 60; ++Case) {
        auto Cipher = CreateCipher(Kind.Class);
        const int B = Cipher->BlockSize();
        const int KeyLength = Kind.KeyLengths[Random.Int(0, int(Kind.KeyLengths.size()) - 1)];
        const TBytes Key = Random.Bytes(static_cast<size_t>(KeyLength));
        const TBytes IV = Random.Bytes(static_cast<size_t>(B));
        const TBytes Plain = Random.Bytes(static_cast<size_t>(B * Random.Int(0, 40)));
        const int Size = static_cast<int>(Plain.size());
        SCOPED_TRACE(StringToUtf8(Cipher->ClassName()) + " case " + std::to_string(Case));
        for (const char* Mode : {"ECB", "CBC"}) {
          const bool Cbc = Mode[0] == 'C';
          const std::string Name = Kind.OpenSslName(KeyLength, Mode);
          const TBytes Expected = OsslCrypt(Name, true, Key, Cbc ? IV : TBytes(), Plain);
          Cipher->SetMode(Cbc ? cmCBC : cmECB);
          Cipher->SetKey(Key);
          for (bool Whole : {true, false}) {
            const std::vector<int> Split = Whole ? std::vector<int>{Size} : Pieces(Random, Size, B);
            Cipher->SetIV(IV);
            const TBytes Encrypted = Feed(*Cipher, Plain, Split, true);
            ASSERT_EQ(ToHex(Encrypted), ToHex(Expected)) << Name << (Whole ? " whole" : " pieces");
            Cipher->SetIV(IV);
            ASSERT_EQ(Feed(*Cipher, Encrypted, Split, false), Plain) << Name;
          }
        }
      }
    }
  });
}

TEST(CRCipherTest, AesCtrMatchesOpenSslCtr) {
  ForEachCodePath([] {
    TTestRandom Random(4);
    for (int Case = 0; Case < 60; ++Case) {
      const TBytes Key = Random.Bytes(static_cast<size_t>(8 * Random.Int(2, 4)));
      const TBytes IV = Random.Bytes(16);
      const TBytes Plain = Random.Bytes(static_cast<size_t>(16 * Random.Int(0, 70)));
      TCipher_Rijndael Aes;
      Aes.SetMode(cmCTR);
      Aes.SetKey(Key);
      Aes.SetIV(IV);
      const TBytes Expected =
          OsslCrypt("AES-" + std::to_string(8 * Key.size()) + "-CTR", true, Key, IV, Plain);
      ASSERT_EQ(ToHex(Feed(Aes, Plain, Pieces(Random, int(Plain.size()), 16, 20), true)),
                ToHex(Expected));
    }
  });
}

TEST(CRCipherTest, RC4MatchesOpenSslInAnyPieces) {
  TTestRandom Random(5);
  for (int Case = 0; Case < 100; ++Case) {
    const TBytes Key = Random.Bytes(static_cast<size_t>(Random.Int(5, 256)));
    const TBytes Plain = Random.Bytes(static_cast<size_t>(Random.Int(0, 400)));
    TCipher_RC4 Cipher;
    Cipher.SetMode(cmECB);
    Cipher.SetKey(Key);
    const TBytes Encrypted = Feed(Cipher, Plain, Pieces(Random, int(Plain.size()), 1, 70), true);
    ASSERT_EQ(ToHex(Encrypted), ToHex(OsslCrypt("RC4", true, Key, {}, Plain)))
        << "key length " << Key.size();
  }
}

TEST(CRCipherTest, ShortCast128KeysMatchOpenSsl) {
  // A short key is the same key padded with zeros, with 12 rounds up to 80 bits.
  TTestRandom Random(6);
  for (int Length = 5; Length < 16; ++Length) {
    const TBytes Key = Random.Bytes(static_cast<size_t>(Length)), Block = Random.Bytes(64);
    TCipher_Cast128 Cipher;
    Cipher.SetMode(cmECB);
    Cipher.SetKey(Key);
    EXPECT_EQ(ToHex(Feed(Cipher, Block, {64}, true)),
              ToHex(OsslCrypt("CAST5-ECB", true, Key, {}, Block)))
        << "key length " << Length;
  }
}

} // namespace
} // namespace renovo
