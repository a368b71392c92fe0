// Tests of the cipher base: errors, IVs, chaining across calls, the tail and
// counter rules, GCM (published test cases, the 32-bit counter, tags), and the
// transform interface, against modes written out over the block functions.
// GCM against OpenSSL on random input is in CRSymmetricAlgorithmOpenSslTest.cpp.
#include "net/CRSymmetricAlgorithm.h"

#include "CipherTestSupport.h"

#include "net/CRCipher.h"
#include "net/CRDECUtil.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace renovo {
namespace {

const TBytes Key16 = Hex("000102030405060708090a0b0c0d0e0f");
const TClass Aes = TCipher_Rijndael::StaticClass();

TEST(CRSymmetricAlgorithmTest, Errors) {
  struct Case {
    const char* What;
    std::function<void()> Body;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {"transform without a key",
       [] {
         TCipher_Rijndael C;
         Encode(C, TBytes(16));
       },
       u"TCipher_Rijndael is not initialized. Set Key first"},
      {"GCM on an 8-byte block", [] { TCipher_Blowfish().SetMode(cmGCM); },
       u"GCM supports only symmetric block ciphers whose block size is 128 bits"},
      {"tag outside GCM", [] { (void)TCipher_Rijndael().Tag(); }, u"GCM mode must be used"},
      {"empty IV", [] { TCipher_Rijndael().SetIV(TBytes()); }, u"Invalid Initialization Vector"},
      {"IV longer than the block", [] { TCipher_Blowfish().SetIV(TBytes(9)); },
       u"Invalid Initialization Vector"},
      {"60-byte GCM IV",
       [] {
         TCipher_Rijndael C;
         C.SetMode(cmGCM);
         C.SetKey(Key16);
         C.SetIV(TBytes(60));
       },
       u"Invalid Initialization Vector"},
      {"GCM IV hashed before the key",
       [] {
         TCipher_Rijndael C;
         C.SetMode(cmGCM);
         C.SetIV(TBytes(16));
       },
       u"TCipher_Rijndael is not initialized. Set Key first"},
      {"ECB partial block",
       [] {
         TCipher_Rijndael C;
         C.SetMode(cmECB);
         C.SetKey(Key16);
         Encode(C, TBytes(20));
       },
       u"ECB data length 20 is not a multiple of the block size 16"},
      {"ECB partial block on decryption",
       [] {
         TCipher_1DES C;
         C.SetMode(cmECB);
         C.SetKey(TBytes(8, 1));
         Decode(C, TBytes(5));
       },
       u"ECB data length 5 is not a multiple of the block size 8"},
      {"transform before choosing a direction",
       [] {
         TCipher_Rijndael C;
         C.SetKey(Key16);
         TBytes Data(16);
         static_cast<ICryptoTransform&>(C).TransformBlock(Data.data(), 0, 16);
       },
       u"No transform direction chosen: call CreateEncryptor or CreateDecryptor first"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ExpectError(C.Body, C.Message);
  }
}

TEST(CRSymmetricAlgorithmTest, EcbPartialBlockIsRefusedBeforeAnyChange) {
  TCipher_Rijndael C;
  C.SetMode(cmECB);
  C.SetKey(Key16);
  TBytes Data(40, 0x11), Out(40, 0x22);
  EXPECT_THROW(C.EncodeBuffer(Data.data(), Data.data(), 40), Exception);
  EXPECT_THROW(C.DecodeBuffer(Data.data(), Out.data(), 40), Exception);
  EXPECT_EQ(Data, TBytes(40, 0x11));
  EXPECT_EQ(Out, TBytes(40, 0x22));
}

TEST(CRSymmetricAlgorithmTest, EmptyIvAcceptedByTheStreamCipher) {
  TCipher_RC4 C;
  C.SetKey(Hex("0102030405"));
  C.SetIV(TBytes());
  EXPECT_EQ(C.GetBlockSize(), 1);
  EXPECT_EQ(C.BlockSize(), 32);
}

TEST(CRSymmetricAlgorithmTest, ZeroCountLeavesDataUnchanged) {
  for (TCipherMode Mode : {cmECB, cmCBC, cmCTR}) {
    TCipher_Rijndael C;
    C.SetMode(Mode);
    C.SetKey(Key16);
    uint8_t Byte = 0x42;
    C.EncodeBuffer(&Byte, &Byte, 0);
    C.DecodeBuffer(&Byte, &Byte, 0);
    EXPECT_EQ(Byte, 0x42) << int(Mode);
  }
}

TEST(CRSymmetricAlgorithmTest, KeyAloneGivesZeroIvAndInitKeyWithoutIvEncryptsIt) {
  TTestRandom Random(21);
  const TBytes Key = Random.Bytes(24);
  const TBytes Plain = Random.Bytes(48);
  TCipher_Rijndael C;
  C.SetKey(Key); // CBC by default
  EXPECT_EQ(Encode(C, Plain), CbcEncrypt(Aes, Key, TBytes(16), Plain));

  C.InitKey(Key, nullptr);
  const TBytes IV = EcbEncrypt(Aes, Key, TBytes(16));
  EXPECT_EQ(Encode(C, Plain), CbcEncrypt(Aes, Key, IV, Plain));
}

TEST(CRSymmetricAlgorithmTest, ShortIvReplacesOnlyTheFirstBytes) {
  TTestRandom Random(22);
  const TBytes Full = Random.Bytes(16), Short = Random.Bytes(8), Plain = Random.Bytes(32);
  TCipher_Rijndael C;
  C.SetKey(Key16);
  C.SetIV(Full);
  C.SetIV(Short);
  TBytes Expected = Short;
  Expected.insert(Expected.end(), Full.begin() + 8, Full.end());
  EXPECT_EQ(Encode(C, Plain), CbcEncrypt(Aes, Key16, Expected, Plain));
}

TEST(CRSymmetricAlgorithmTest, CbcChainsAcrossCallsAndCodeBufferRestarts) {
  TTestRandom Random(23);
  const TBytes IV = Random.Bytes(8), Plain = Random.Bytes(32);
  const TBytes Key = Random.Bytes(16);
  TCipher_Blowfish C;
  C.SetKey(Key);
  C.SetIV(IV);
  const TBytes First = Encode(C, TBytes(Plain.begin(), Plain.begin() + 16));
  const TBytes Second = Encode(C, TBytes(Plain.begin() + 16, Plain.end()));
  TBytes Joined = First;
  Joined.insert(Joined.end(), Second.begin(), Second.end());
  EXPECT_EQ(Joined, CbcEncrypt(TCipher_Blowfish::StaticClass(), Key, IV, Plain));

  // After a CodeBuffer the next call starts from the IV again.
  C.SetIV(IV);
  TBytes A = Plain, B = Plain;
  C.CodeBuffer(A.data(), 32);
  C.CodeBuffer(B.data(), 32);
  EXPECT_EQ(A, B);
  EXPECT_EQ(A, CbcEncrypt(TCipher_Blowfish::StaticClass(), Key, IV, Plain));
}

TEST(CRSymmetricAlgorithmTest, CtrCounterCarries) {
  // A message of n blocks less 8 bytes uses n counters, the tail one
  // included, and the next call starts at the one after: three counters
  // ...DDFFFE, ...DDFFFF, ...DE0000 for 40 bytes; longer runs carry from the
  // last eight bytes into the first eight and wrap bytes 1-15 with byte 0
  // fixed, in the eight-block runs as well as block by block.
  struct Case {
    const char* IV;
    int Blocks;
    const char* Next;
  };
  const Case Cases[] = {
      {"00112233445566778899AABBCCDDFFFE", 3, "00112233445566778899AABBCCDE0001"},
      {"0011223344556677FFFFFFFFFFFFFFFA", 20, "0011223344556678000000000000000E"},
      {"7AFFFFFFFFFFFFFFFFFFFFFFFFFFFFF8", 20, "7A00000000000000000000000000000C"},
  };
  ForEachCodePath([&] {
    for (const Case& T : Cases) {
      SCOPED_TRACE(T.IV);
      TBytes Counter = Hex(T.IV), Counters;
      for (int I = 0; I < T.Blocks; ++I) {
        Counters.insert(Counters.end(), Counter.begin(), Counter.end());
        IncrementCounter(Counter.data(), 16);
      }
      ASSERT_EQ(ToHex(Counter), ToHex(Hex(T.Next)));
      const TBytes Blocks = EcbEncrypt(Aes, Key16, Counters);
      const TBytes Stream(Blocks.begin(), Blocks.end() - 8);
      TCipher_Rijndael C;
      C.SetMode(cmCTR);
      C.SetKey(Key16);
      C.SetIV(Hex(T.IV));
      EXPECT_EQ(ToHex(Encode(C, TBytes(Stream.size(), 0))), ToHex(Stream));
      EXPECT_EQ(Encode(C, TBytes(16)), EcbEncrypt(Aes, Key16, Hex(T.Next)));
    }
  });
}

// GF(2^128) in the bit order of GCM, bit by bit as NIST SP 800-38D defines
// it: an independent check of how the counter block is derived.
struct TGf {
  uint64_t Hi = 0, Lo = 0;
  static TGf From(const TBytes& B) {
    TGf X;
    for (int I = 0; I < 8; ++I) {
      X.Hi = (X.Hi << 8) | B[I];
      X.Lo = (X.Lo << 8) | B[8 + I];
    }
    return X;
  }
  TBytes Bytes() const {
    TBytes B(16);
    for (int I = 0; I < 8; ++I) {
      B[I] = static_cast<uint8_t>(Hi >> (56 - 8 * I));
      B[8 + I] = static_cast<uint8_t>(Lo >> (56 - 8 * I));
    }
    return B;
  }
  TGf operator^(const TGf& O) const { return {Hi ^ O.Hi, Lo ^ O.Lo}; }
  TGf operator*(const TGf& Y) const {
    TGf Z, V = Y;
    for (int I = 0; I < 128; ++I) {
      const bool Bit = I < 64 ? (Hi >> (63 - I)) & 1 : (Lo >> (127 - I)) & 1;
      if (Bit)
        Z = Z ^ V;
      const bool Low = V.Lo & 1;
      V.Lo = (V.Lo >> 1) | (V.Hi << 63);
      V.Hi = (V.Hi >> 1) ^ (Low ? 0xE100000000000000ull : 0);
    }
    return Z;
  }
  TGf Inverse() const { // X^(2^128 - 2)
    TGf R{0x8000000000000000ull, 0};
    for (int I = 0; I < 128; ++I) {
      R = R * R;
      if (I < 127)
        R = R * *this;
    }
    return R;
  }
};

// GCM as NIST SP 800-38D defines it, over the AES block function and TGf.
struct TGcm {
  TBytes Data;
  TBytes Tag;
};

TGcm ReferenceGcm(const TBytes& Key, const TBytes& IV, const TBytes& AAD, const TBytes& Plain) {
  const TGf H = TGf::From(EcbEncrypt(Aes, Key, TBytes(16)));
  const auto Ghash = [&H](TGf Y, const TBytes& X) { // X padded with zeros to whole blocks
    for (size_t At = 0; At < X.size(); At += 16) {
      TBytes Block(16, 0);
      const size_t End = std::min(X.size(), At + 16);
      std::copy(X.begin() + std::ptrdiff_t(At), X.begin() + std::ptrdiff_t(End), Block.begin());
      Y = (Y ^ TGf::From(Block)) * H;
    }
    return Y;
  };
  TBytes J0 = IV;
  if (IV.size() == 12)
    J0.insert(J0.end(), {0, 0, 0, 1});
  else
    J0 = ((Ghash(TGf{}, IV) ^ TGf{0, uint64_t(IV.size()) * 8}) * H).Bytes();
  TGcm R{Plain, {}};
  TBytes Counter = J0;
  for (size_t At = 0; At < Plain.size(); At += 16) {
    for (size_t I = 16; I-- > 12;) // the last 32 bits step, modulo 2^32
      if (++Counter[I] != 0)
        break;
    const TBytes Stream = EcbEncrypt(Aes, Key, Counter);
    for (size_t I = At; I < std::min(Plain.size(), At + 16); ++I)
      R.Data[I] ^= Stream[I - At];
  }
  const TGf Lengths{uint64_t(AAD.size()) * 8, uint64_t(R.Data.size()) * 8};
  R.Tag = ((Ghash(Ghash(TGf{}, AAD), R.Data) ^ Lengths) * H).Bytes();
  const TBytes E0 = EcbEncrypt(Aes, Key, J0);
  for (size_t I = 0; I < 16; ++I)
    R.Tag[I] ^= E0[I];
  return R;
}

TEST(CRSymmetricAlgorithmTest, GcmPublishedTestCases) {
  // Test cases 2 to 5 of the published GCM test vectors (McGrew and Viega, AES-128).
  const char* P3 = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                   "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
  const char* C3 = "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
                   "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985";
  const char* K3 = "feffe9928665731c6d6a8f9467308308";
  const char* A4 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
  struct Case {
    const char* Key;
    const char* IV;
    const char* AAD;
    std::string Plain;
    std::string Cipher;
    const char* Tag;
  };
  const Case Cases[] = {
      {"00000000000000000000000000000000", "000000000000000000000000", "",
       "00000000000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78",
       "ab6e47d42cec13bdf53a67b21257bddf"},
      {K3, "cafebabefacedbaddecaf888", "", P3, C3, "4d5c2af327cd64a62cf35abd2ba6fab4"},
      {K3, "cafebabefacedbaddecaf888", A4, std::string(P3, 120), std::string(C3, 120),
       "5bc94fbc3221a5db94fae95ae7121a47"},
      {K3, "cafebabefacedbad", A4, std::string(P3, 120),
       "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f9"
       "7b6c742373806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
       "3612d2e79e3b0785561be14aaca2fccb"},
  };
  for (const Case& T : Cases) { // the reference the other GCM tests use
    const TGcm Ref = ReferenceGcm(Hex(T.Key), Hex(T.IV), Hex(T.AAD), Hex(T.Plain));
    EXPECT_EQ(ToHex(Ref.Data), ToHex(Hex(T.Cipher)));
    EXPECT_EQ(ToHex(Ref.Tag), T.Tag);
  }
  ForEachCodePath([&] {
    for (const Case& T : Cases) {
      SCOPED_TRACE(T.Tag);
      TCipher_Rijndael C;
      C.SetMode(cmGCM);
      C.SetKey(Hex(T.Key));
      C.SetAAD(Hex(T.AAD));
      C.SetIV(Hex(T.IV));
      EXPECT_EQ(ToHex(Encode(C, Hex(T.Plain))), ToHex(Hex(T.Cipher)));
      EXPECT_EQ(ToHex(C.Tag()), T.Tag);
      C.SetIV(Hex(T.IV));
      C.SetReceivedTag(Hex(T.Tag));
      EXPECT_EQ(ToHex(Decode(C, Hex(T.Cipher))), ToHex(Hex(T.Plain)));
    }
  });
}

TEST(CRSymmetricAlgorithmTest, GcmDecryptionChecksTheWholeTag) {
  TTestRandom Random(24);
  const TBytes Key = Random.Bytes(16), IV = Random.Bytes(12), Plain = Random.Bytes(50);
  const TGcm Ref = ReferenceGcm(Key, IV, {}, Plain);
  TBytes ShortTag(Ref.Tag.begin(), Ref.Tag.begin() + 12), BadTag = Ref.Tag, BadData = Ref.Data;
  BadTag[15] ^= 1;
  BadData[3] ^= 0x80;
  const std::pair<TBytes, TBytes> Cases[] = {
      {Ref.Data, ShortTag}, {Ref.Data, BadTag}, {BadData, Ref.Tag}, {Ref.Data, TBytes()}};
  for (const auto& Case : Cases) {
    TCipher_Rijndael C;
    C.SetMode(cmGCM);
    C.SetKey(Key);
    C.SetIV(IV);
    C.SetReceivedTag(Case.second);
    ExpectError([&] { Decode(C, Case.first); }, u"Encrypted data is corrupt");
  }
}

TEST(CRSymmetricAlgorithmTest, GcmCounterStepsOnlyItsLast32Bits) {
  // A 16-byte IV chosen so that J0 ends in FFFFFFFE: the counter wraps inside
  // the message, and only its last four bytes may change.
  TTestRandom Random(26);
  const TBytes Key = Random.Bytes(16);
  TBytes Target = Random.Bytes(16);
  for (int I = 12; I < 16; ++I)
    Target[I] = 0xFF;
  Target[15] = 0xFE;
  const TGf H = TGf::From(EcbEncrypt(Aes, Key, TBytes(16)));
  const TGf Length{0, 128};
  const TBytes IV = ((TGf::From(Target) ^ (Length * H)) * (H * H).Inverse()).Bytes();
  const TBytes Plain = Random.Bytes(90);
  const TGcm Ref = ReferenceGcm(Key, IV, {}, Plain);
  ForEachCodePath([&] {
    TCipher_Rijndael C;
    C.SetMode(cmGCM);
    C.SetKey(Key);
    C.SetIV(IV);
    EXPECT_EQ(ToHex(Encode(C, Plain)), ToHex(Ref.Data));
    EXPECT_EQ(ToHex(C.Tag()), ToHex(Ref.Tag));
  });
}

TEST(CRSymmetricAlgorithmTest, GcmEmptyMessageTagsTheAadAlone) {
  const TBytes AAD = Ascii("header only");
  const TBytes IV = Hex("cafebabefacedbaddecaf888");
  TCipher_Rijndael C;
  C.SetMode(cmGCM);
  C.SetKey(Key16);
  C.SetAAD(AAD);
  C.SetIV(IV);
  Encode(C, TBytes());
  EXPECT_EQ(C.Tag(), ReferenceGcm(Key16, IV, AAD, {}).Tag);
}

TEST(CRSymmetricAlgorithmTest, TransformInterface) {
  TTestRandom Random(27);
  const TBytes Key = Random.Bytes(32), IV = Random.Bytes(16), Plain = Random.Bytes(64);
  TCipher_Rijndael C;
  C.SetKey(Key);
  C.SetIV(IV);
  ICryptoTransform& Enc = C.CreateEncryptor();
  EXPECT_EQ(Enc.GetBlockSize(), 16);
  TBytes Out(80, 0xEE);
  EXPECT_EQ(Enc.TransformBlock(Plain.data(), 0, 32, Out.data(), 8), 32);
  TBytes Tail = Plain;
  Enc.TransformFinalBlock(Tail.data(), 32, 32); // in place, no padding
  TBytes Joined(Out.begin() + 8, Out.begin() + 40);
  Joined.insert(Joined.end(), Tail.begin() + 32, Tail.end());
  EXPECT_EQ(Joined, CbcEncrypt(Aes, Key, IV, Plain));
  EXPECT_EQ(Out[0], 0xEE);
  EXPECT_EQ(Out[40], 0xEE);

  ICryptoTransform& Dec = C.CreateDecryptor();
  Dec.SetIV(IV.data(), 0, 16);
  Dec.TransformBlock(Joined.data(), 0, 64);
  EXPECT_EQ(Joined, Plain);
}

TEST(CRSymmetricAlgorithmTest, ClearIVRestartsFromZero) {
  TTestRandom Random(28);
  const TBytes Plain = Random.Bytes(32);
  TCipher_Rijndael C;
  C.SetKey(Key16);
  C.SetIV(Random.Bytes(16));
  Encode(C, Plain);
  C.ClearIV();
  EXPECT_EQ(Encode(C, Plain), CbcEncrypt(Aes, Key16, TBytes(16), Plain));
}

TEST(CRSymmetricAlgorithmTest, GeneratedKeysAndIVsDiffer) {
  TCipher_Rijndael A, B;
  A.GenerateKey();
  B.GenerateKey();
  EXPECT_TRUE(A.Initialized());
  EXPECT_EQ(A.KeySize(), 32);
  const TBytes Plain(16);
  A.SetMode(cmECB);
  B.SetMode(cmECB);
  EXPECT_NE(Encode(A, Plain), Encode(B, Plain));
}

} // namespace
} // namespace renovo
