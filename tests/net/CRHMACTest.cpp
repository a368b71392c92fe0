// Tests of HMAC and PBKDF2: the RFC 2202, RFC 4231 and PBKDF2 vectors, key
// handling (block-size keys, key changes) against HMAC written out over the
// digests, and errors. Agreement with OpenSSL is in CRHMACOpenSslTest.cpp.
#include "net/CRHMAC.h"

#include "CryptoReference.h"

#include "net/CRHash.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>

namespace renovo {
namespace {

using THashFactory = std::unique_ptr<THashAlgorithm> (*)();

template <typename T>
std::unique_ptr<THashAlgorithm> Make() {
  return std::make_unique<T>();
}

std::string Mac(THashFactory Hash, const TBytes& Key, const TBytes& Data) {
  THMAC M(Hash(), Key);
  return ToHex(M.ComputeHash(Data));
}

// HMAC as RFC 2104 defines it, over a digest of Block bytes per block.
TBytes ReferenceHmac(THashFactory Hash, int Block, TBytes Key, const TBytes& Data) {
  if (Key.size() > size_t(Block))
    Key = Hash()->ComputeHash(Key);
  Key.resize(size_t(Block), 0);
  TBytes Inner = Key, Outer = Key;
  for (int I = 0; I < Block; ++I) {
    Inner[size_t(I)] ^= 0x36;
    Outer[size_t(I)] ^= 0x5C;
  }
  Inner.insert(Inner.end(), Data.begin(), Data.end());
  const TBytes InnerHash = Hash()->ComputeHash(Inner);
  Outer.insert(Outer.end(), InnerHash.begin(), InnerHash.end());
  return Hash()->ComputeHash(Outer);
}

TEST(CRHMACTest, PublishedVectors) {
  const TBytes Aa80(80, 0xAA), Aa131(131, 0xAA);
  const TBytes HashKeyFirst = Ascii("Test Using Larger Than Block-Size Key - Hash Key First");
  const TBytes LongData =
      Ascii("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
  const TBytes LongData4231 =
      Ascii("This is a test using a larger than block-size key and a larger than block-size "
            "data. The key needs to be hashed before being used by the HMAC algorithm.");
  TBytes Key25;
  for (int I = 1; I <= 25; ++I)
    Key25.push_back(static_cast<uint8_t>(I));
  struct Case {
    const char* Name;
    THashFactory Hash;
    TBytes Key;
    TBytes Data;
    const char* Mac;
  };
  const Case Cases[] = {
      // RFC 2202
      {"MD5 1", Make<THash_MD5>, TBytes(16, 0x0B), Ascii("Hi There"),
       "9294727a3638bb1c13f48ef8158bfc9d"},
      {"MD5 2", Make<THash_MD5>, Ascii("Jefe"), Ascii("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738"},
      {"MD5 3", Make<THash_MD5>, TBytes(16, 0xAA), TBytes(50, 0xDD),
       "56be34521d144c88dbb8c733f0e8b3f6"},
      {"MD5 4", Make<THash_MD5>, Key25, TBytes(50, 0xCD), "697eaf0aca3a3aea3a75164746ffaa79"},
      {"MD5 6", Make<THash_MD5>, Aa80, HashKeyFirst, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"MD5 7", Make<THash_MD5>, Aa80, LongData, "6f630fad67cda0ee1fb1f562db3aa53e"},
      {"SHA-1 1", Make<THash_SHA1>, TBytes(20, 0x0B), Ascii("Hi There"),
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"SHA-1 2", Make<THash_SHA1>, Ascii("Jefe"), Ascii("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"SHA-1 3", Make<THash_SHA1>, TBytes(20, 0xAA), TBytes(50, 0xDD),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"SHA-1 4", Make<THash_SHA1>, Key25, TBytes(50, 0xCD),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {"SHA-1 6", Make<THash_SHA1>, Aa80, HashKeyFirst, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"SHA-1 7", Make<THash_SHA1>, Aa80, LongData, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
      // RFC 4231
      {"SHA-256 1", Make<THash_SHA2_256>, TBytes(20, 0x0B), Ascii("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"SHA-256 2", Make<THash_SHA2_256>, Ascii("Jefe"), Ascii("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"SHA-256 6", Make<THash_SHA2_256>, Aa131, HashKeyFirst,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"SHA-256 7", Make<THash_SHA2_256>, Aa131, LongData4231,
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"SHA-384 1", Make<THash_SHA2_384>, TBytes(20, 0x0B), Ascii("Hi There"),
       "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59c"
       "faea9ea9076ede7f4af152e8b2fa9cb6"},
      {"SHA-384 2", Make<THash_SHA2_384>, Ascii("Jefe"), Ascii("what do ya want for nothing?"),
       "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
       "8e2240ca5e69e2c78b3239ecfab21649"},
      {"SHA-384 6", Make<THash_SHA2_384>, Aa131, HashKeyFirst,
       "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c6"
       "0c2ef6ab4030fe8296248df163f44952"},
      {"SHA-384 7", Make<THash_SHA2_384>, Aa131, LongData4231,
       "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5"
       "a678cc31e799176d3860e6110c46523e"},
      {"SHA-512 1", Make<THash_SHA2_512>, TBytes(20, 0x0B), Ascii("Hi There"),
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
       "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"SHA-512 2", Make<THash_SHA2_512>, Ascii("Jefe"), Ascii("what do ya want for nothing?"),
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
       "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      {"SHA-512 6", Make<THash_SHA2_512>, Aa131, HashKeyFirst,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
       "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
      {"SHA-512 7", Make<THash_SHA2_512>, Aa131, LongData4231,
       "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
       "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Mac(C.Hash, C.Key, C.Data), C.Mac);
  }
}

TEST(CRHMACTest, DrivenLikeAHash) {
  const TBytes Key = Ascii("key"), Data = Ascii("The quick brown fox");
  const TBytes Expected = ReferenceHmac(Make<THash_SHA2_256>, 64, Key, Data);
  THMAC M(std::make_unique<THash_SHA2_256>(), Key);
  EXPECT_EQ(M.HashSize(), 32);
  EXPECT_EQ(M.ComputeHash(Data), Expected);
  EXPECT_EQ(M.ComputeHash(Data), Expected); // twice, the same
  M.TransformBlock(Data.data(), 0, 4);
  M.TransformBlock(Data.data(), 4, 10);
  M.TransformFinalBlock(Data.data(), 14, 5);
  EXPECT_EQ(M.Hash(), Expected);
  M.Initialize();
  M.TransformFinalBlock(nullptr, 0, 0); // the empty message still gets its inner pad
  EXPECT_EQ(M.Hash(), ReferenceHmac(Make<THash_SHA2_256>, 64, Key, {}));
}

TEST(CRHMACTest, KeyOfBlockSizeUsedAsIsAndOneLongerHashed) {
  struct Case {
    THashFactory Hash;
    const char* Name;
    int Block;
  };
  for (const auto& [Hash, Name, Block] :
       {Case{Make<THash_SHA1>, "SHA1", 64}, Case{Make<THash_SHA2_512>, "SHA512", 128}}) {
    for (int Length : {Block - 1, Block, Block + 1}) {
      SCOPED_TRACE(std::string(Name) + " key " + std::to_string(Length));
      const TBytes Key(static_cast<size_t>(Length), 0x31);
      EXPECT_EQ(Mac(Hash, Key, Ascii("data")),
                ToHex(ReferenceHmac(Hash, Block, Key, Ascii("data"))));
    }
  }
}

TEST(CRHMACTest, KeyChangeTakesEffectAndIsRefusedDuringAMessage) {
  const TBytes Data = Ascii("message");
  THMAC M(std::make_unique<THash_MD5>(), Ascii("first"));
  EXPECT_EQ(M.ComputeHash(Data), ReferenceHmac(Make<THash_MD5>, 64, Ascii("first"), Data));
  M.SetKey(Ascii("second"));
  EXPECT_EQ(M.Key(), Ascii("second"));
  EXPECT_EQ(M.ComputeHash(Data), ReferenceHmac(Make<THash_MD5>, 64, Ascii("second"), Data));

  M.TransformBlock(Data.data(), 0, 3);
  ExpectError([&] { M.SetKey(Ascii("third")); },
              u"Hash key cannot be changed after the first write to the stream");
  M.TransformFinalBlock(Data.data(), 3, 4);
  EXPECT_EQ(M.Hash(), ReferenceHmac(Make<THash_MD5>, 64, Ascii("second"), Data));
  M.SetKey(Ascii("third"));
  EXPECT_EQ(M.ComputeHash(Data), ReferenceHmac(Make<THash_MD5>, 64, Ascii("third"), Data));
}

TEST(CRHMACTest, InvalidArguments) {
  const char16_t* Message = u"Invalid input arguments";
  ExpectError([] { THMAC M(nullptr, TBytes()); }, Message);
  ExpectError([] { PBKDF2(std::make_unique<THash_SHA1>(), TBytes(), TBytes(), 0, 20); }, Message);
  ExpectError([] { PBKDF2(std::make_unique<THash_SHA1>(), TBytes(), TBytes(), 1, -1); }, Message);
}

TEST(CRHMACTest, Pbkdf2Vectors) {
  struct Case {
    THashFactory Hash;
    std::string Password;
    std::string Salt;
    int Iterations;
    const char* Key;
  };
  const Case Cases[] = {
      // HMAC-SHA-512
      {Make<THash_SHA2_512>, "password", "salt", 1,
       "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
       "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce"},
      {Make<THash_SHA2_512>, "password", "salt", 2,
       "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53c"
       "f76cab2868a39b9f7840edce4fef5a82be67335c77a6068e04112754f27ccf4e"},
      {Make<THash_SHA2_512>, "password", "salt", 4096,
       "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5"
       "143f30602641b3d55cd335988cb36b84376060ecd532e039b742a239434af2d5"},
      {Make<THash_SHA2_512>, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt",
       4096,
       "8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71"
       "115b59f9e60cd9532fa33e0f75aefe30225c583a186cd82bd4daea9724a3d3b8"},
      // HMAC-SHA-1, RFC 6070
      {Make<THash_SHA1>, "password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
      {Make<THash_SHA1>, std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& C : Cases) {
    const TBytes Expected = Hex(C.Key);
    SCOPED_TRACE(C.Password + " " + std::to_string(C.Iterations));
    EXPECT_EQ(ToHex(PBKDF2(C.Hash(), Ascii(C.Password), Ascii(C.Salt), C.Iterations,
                           int(Expected.size()))),
              C.Key);
  }
}

} // namespace
} // namespace renovo
