// Tests of the digests: published vectors, feeding in pieces around the block
// and padding boundaries, and the finished state. Agreement with OpenSSL on
// random messages is in CRHashOpenSslTest.cpp.
#include "net/CRHash.h"

#include "CryptoReference.h"

#include "testing/TestUtils.h"

#include <memory>

namespace renovo {
namespace {

std::string Digest(TClass Class, const TBytes& Message) {
  return ToHex(CreateHash(Class)->ComputeHash(Message));
}

TEST(CRHashTest, PublishedVectors) {
  const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz";
  const std::string Alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string Digits;
  for (int I = 0; I < 8; ++I)
    Digits += "1234567890";
  const std::string Two448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string Two896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
                             "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
  struct Case {
    TClass Class;
    std::string Message;
    const char* Digest;
  };
  const Case Cases[] = {
      // RFC 1320
      {THash_MD4::StaticClass(), "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {THash_MD4::StaticClass(), "a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {THash_MD4::StaticClass(), "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {THash_MD4::StaticClass(), "message digest", "d9130a8164549fe818874806e1c7014b"},
      {THash_MD4::StaticClass(), Alphabet, "d79e1c308aa5bbcdeea8ed63df412da9"},
      {THash_MD4::StaticClass(), Alnum, "043f8582f241db351ce627e153e7f0e4"},
      {THash_MD4::StaticClass(), Digits, "e33b4ddc9c38f2199c3e7b164fcc0536"},
      // RFC 1321
      {THash_MD5::StaticClass(), "", "d41d8cd98f00b204e9800998ecf8427e"},
      {THash_MD5::StaticClass(), "a", "0cc175b9c0f1b6a831c399e269772661"},
      {THash_MD5::StaticClass(), "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {THash_MD5::StaticClass(), "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {THash_MD5::StaticClass(), Alphabet, "c3fcd3d76192e4007dfb496cca67e13b"},
      {THash_MD5::StaticClass(), Alnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
      {THash_MD5::StaticClass(), Digits, "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180-4 examples
      {THash_SHA1::StaticClass(), "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {THash_SHA1::StaticClass(), "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {THash_SHA1::StaticClass(), Two448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {THash_SHA2_256::StaticClass(), "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {THash_SHA2_256::StaticClass(), "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {THash_SHA2_256::StaticClass(), Two448,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {THash_SHA2_384::StaticClass(), "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
       "8086072ba1e7cc2358baeca134c825a7"},
      {THash_SHA2_384::StaticClass(), Two896,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
       "fcc7c71a557e2db966c3e9fa91746039"},
      {THash_SHA2_512::StaticClass(), "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {THash_SHA2_512::StaticClass(), "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {THash_SHA2_512::StaticClass(), Two896,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  ForEachCodePath([&] {
    for (const Case& C : Cases) {
      SCOPED_TRACE(StringToUtf8(C.Class->ClassName()) + " \"" + C.Message + "\"");
      EXPECT_EQ(Digest(C.Class, Ascii(C.Message)), C.Digest);
    }
  });
}

TEST(CRHashTest, SizesAndOneMillionA) {
  for (const THashKind& K : HashKinds()) {
    auto H = CreateHash(K.Class);
    EXPECT_EQ(H->HashSize(), K.Size);
    EXPECT_EQ(H->ComputeHash(TBytes()).size(), size_t(K.Size));
  }
  // FIPS 180-4: one million 'a', fed in pieces of 1000 bytes.
  const TBytes Piece(1000, 'a');
  ForEachCodePath([&] {
    THash_SHA1 Sha1;
    THash_SHA2_256 Sha256;
    for (int I = 0; I < 1000; ++I) {
      Sha1.TransformBlock(Piece.data(), 0, 1000);
      Sha256.TransformBlock(Piece.data(), 0, 1000);
    }
    Sha1.TransformFinalBlock(nullptr, 0, 0);
    Sha256.TransformFinalBlock(nullptr, 0, 0);
    EXPECT_EQ(ToHex(Sha1.Hash()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(ToHex(Sha256.Hash()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  });
}

TEST(CRHashTest, PiecesAroundBlockAndPaddingBoundaries) {
  // Messages that end just before, at and after the point where the length no
  // longer fits the last block, fed in pieces that straddle block edges.
  TTestRandom Random(31);
  const int PieceSizes[] = {1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129};
  const int Lengths[] = {55, 56, 63, 64, 65, 111, 112, 119, 127, 128, 129, 300};
  for (const THashKind& K : HashKinds()) {
    for (int Length : Lengths) {
      const TBytes Message = Random.Bytes(static_cast<size_t>(Length));
      // The whole message's digest, which CRHashOpenSslTest.cpp checks at
      // these lengths.
      const std::string Expected = Digest(K.Class, Message);
      for (int Piece : PieceSizes) {
        SCOPED_TRACE(std::string(K.OpenSslName) + " length " + std::to_string(Length) +
                     " pieces of " + std::to_string(Piece));
        auto H = CreateHash(K.Class);
        int At = 0;
        for (; At + Piece < Length; At += Piece)
          H->TransformBlock(Message.data(), At, Piece);
        H->TransformFinalBlock(Message.data(), At, Length - At);
        EXPECT_EQ(ToHex(H->Hash()), Expected);
      }
    }
  }
}

TEST(CRHashTest, FinishedAndRestartedStates) {
  const TBytes Abc = Ascii("abc");
  THash_SHA2_256 H;
  // ComputeHash starts a new message by itself.
  const TBytes First = H.ComputeHash(Abc);
  EXPECT_EQ(H.ComputeHash(Abc), First);
  // Data fed before ComputeHash is part of its digest.
  H.TransformBlock(Abc.data(), 0, 2);
  EXPECT_EQ(H.ComputeHash(Abc.data(), 2, 1), First);
  // TransformFinalBlock leaves the object finished until Initialize.
  H.TransformFinalBlock(Abc.data(), 0, 3);
  EXPECT_EQ(H.Hash(), First);
  H.Initialize();
  H.TransformFinalBlock(Abc.data(), 0, 3);
  EXPECT_EQ(H.Hash(), First);
  // Absent data and non-positive counts are ignored.
  H.Initialize();
  H.TransformBlock(nullptr, 0, 5);
  H.TransformBlock(Abc.data(), 0, -1);
  H.TransformFinalBlock(Abc.data(), 0, 3);
  EXPECT_EQ(H.Hash(), First);
}

TEST(CRHashTest, TransformBlockCopiesToTheOutput) {
  const TBytes In = Ascii("some input bytes");
  TBytes Out(20, '.');
  THash_MD5 H;
  EXPECT_EQ(H.TransformBlock(In.data(), 5, 5, Out.data(), 2), 5);
  EXPECT_EQ(std::string(Out.begin(), Out.end()), "..input.............");
  H.TransformFinalBlock(nullptr, 0, 0);
  EXPECT_EQ(ToHex(H.Hash()), "a43c1b0aa53a0c908810c06ab1ff3967"); // MD5 of "input"
}

} // namespace
} // namespace renovo
