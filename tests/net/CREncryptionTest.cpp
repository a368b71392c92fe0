// Tests of the value encryptor: every data-type form round-trips; the stored
// bytes equal a reference built here from the ciphers' block functions and the
// digests with the vector and fill injected; blobs in small pieces; hash failures by
// InvalidHashAction; crafted short and zero-padded values; keys, passwords
// and the streamed password.
#include "net/CREncryption.h"

#include "CryptoReference.h"

#include "core/Blobs.h"
#include "core/SharedObjects.h"
#include "net/CRCipher.h"
#include "net/CRHash.h"
#include "net/CRRNG.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

namespace renovo {
namespace {

const TBytes Tag = Hex("C544E5292C9C42A5B94FE27912702901");

// Hands out the bytes queued in it, then zeros: the injected vector and fill.
class TQueuedRandom : public TScRandom {
public:
  void Queue(const TBytes& Bytes) { FBytes.insert(FBytes.end(), Bytes.begin(), Bytes.end()); }
  void Random(uint8_t* Buffer, int Count) override {
    for (int I = 0; I < Count; ++I) {
      Buffer[I] = FBytes.empty() ? 0 : FBytes.front();
      if (!FBytes.empty())
        FBytes.pop_front();
    }
  }

private:
  std::deque<uint8_t> FBytes;
};

struct TAlgorithm {
  TCREncryptionAlgorithm Algorithm;
  const char* Name;
  int BlockSize;
  int KeySize;  // of the password-derived key
  TClass Block; // the block cipher; nullptr for the stream cipher
};

const TAlgorithm Algorithms[] = {
    {eaTripleDES, "3DES", 8, 24, TCipher_3DES::StaticClass()},
    {eaBlowfish, "Blowfish", 8, 32, TCipher_Blowfish::StaticClass()},
    {eaAES128, "AES128", 16, 16, TCipher_Rijndael::StaticClass()},
    {eaAES192, "AES192", 16, 24, TCipher_Rijndael::StaticClass()},
    {eaAES256, "AES256", 16, 32, TCipher_Rijndael::StaticClass()},
    {eaCast128, "CAST-128", 8, 16, TCipher_Cast128::StaticClass()},
    {eaRC4, "RC4", 32, 32, nullptr},
};

TBytes Utf16Le(const char* Text) {
  TBytes R;
  for (const char* P = Text; *P; ++P) {
    R.push_back(uint8_t(*P));
    R.push_back(0);
  }
  return R;
}

// The key a password gives: SHA-1 then MD5 of its UTF-16LE bytes, cut.
TBytes PasswordKey(const char* Password, int Size) {
  TBytes K = THash_SHA1().ComputeHash(Utf16Le(Password));
  const TBytes M = THash_MD5().ComputeHash(Utf16Le(Password));
  K.insert(K.end(), M.begin(), M.end());
  K.resize(size_t(Size));
  return K;
}

// CBC over whole blocks; a partial last block is XORed with the encryption
// of the last cipher block (or of the vector).
TBytes ReferenceCbc(const TAlgorithm& A, const TBytes& Key, const TBytes& IV, const TBytes& Plain) {
  const size_t B = size_t(A.BlockSize), Whole = Plain.size() / B * B;
  TBytes Out = CbcEncrypt(A.Block, Key, IV, TBytes(Plain.begin(), Plain.begin() + Whole));
  if (Whole < Plain.size()) {
    const TBytes Last = Whole ? TBytes(Out.end() - std::ptrdiff_t(B), Out.end()) : IV;
    const TBytes Stream = EcbEncrypt(A.Block, Key, Last);
    for (size_t I = Whole; I < Plain.size(); ++I)
      Out.push_back(Plain[I] ^ Stream[I - Whole]);
  }
  return Out;
}

TBytes Reference(const TAlgorithm& A, TCRHashAlgorithm Hash, bool WithHash, const TBytes& Key,
                 const TBytes& IV8, const TBytes& Fill, const TBytes& Value) {
  const size_t H = WithHash ? (Hash == haSHA1 ? 20 : 16) : 0, B = size_t(A.BlockSize);
  const size_t N = B * ((Value.size() + H + 8) / B + 1);
  TBytes Plain = Hex("0DF0ADBA");
  for (int I = 0; I < 4; ++I)
    Plain.push_back(uint8_t(Value.size() >> (8 * I)));
  Plain.insert(Plain.end(), Value.begin(), Value.end());
  Plain.insert(Plain.end(), Fill.begin(), Fill.begin() + std::ptrdiff_t(N - Value.size() - H - 8));
  TBytes IV = IV8;
  IV.resize(B, 0);
  TBytes Out = Tag;
  Out.insert(Out.end(), IV8.begin(), IV8.end());
  const TBytes Enc = ReferenceCbc(A, Key, IV, Plain);
  Out.insert(Out.end(), Enc.begin(), Enc.end());
  if (H) {
    const TBytes D =
        Hash == haSHA1 ? THash_SHA1().ComputeHash(Value) : THash_MD5().ComputeHash(Value);
    Out.insert(Out.end(), D.begin(), D.end());
  }
  return Out;
}

TEST(CREncryptionTest, StoredBytesMatchReference) {
  TTestRandom Rand(11);
  for (const TAlgorithm& A : Algorithms) {
    if (!A.Block)
      continue;
    for (TCRHashAlgorithm Hash : {haSHA1, haMD5})
      for (bool WithHash : {true, false})
        for (size_t Size : {0, 1, 5, 7, 8, 12, 16, 17, 31, 64, 200}) {
          SCOPED_TRACE(std::string(A.Name) + " hash " + std::to_string(int(Hash)) + " " +
                       std::to_string(WithHash) + " size " + std::to_string(Size));
          TCREncryptor E(nullptr);
          TQueuedRandom Random;
          E.SetRandomSource(&Random);
          E.SetEncryptionAlgorithm(A.Algorithm);
          E.SetHashAlgorithm(Hash);
          E.SetDataHeader(WithHash ? ehTagAndHash : ehTag);
          E.SetPassword(u"Secret");
          const TBytes IV8 = Rand.Bytes(8), Fill = Rand.Bytes(32), Value = Rand.Bytes(Size);
          Random.Queue(IV8);
          Random.Queue(Fill);
          uint32_t Length = uint32_t(Size);
          const TBytes Got = E.EncryptValue(Value.data(), Length);
          EXPECT_EQ(Length, Got.size());
          EXPECT_EQ(ToHex(Got), ToHex(Reference(A, Hash, WithHash, PasswordKey("Secret", A.KeySize),
                                                IV8, Fill, Value)));
        }
  }
  // Blowfish, SHA-1, five bytes: N = 40, 64 bytes in all.
  TCREncryptor E(nullptr);
  E.SetPassword(u"x");
  uint32_t Length = 5;
  EXPECT_EQ(E.EncryptValue(Ascii("hello").data(), Length).size(), 64u);
  EXPECT_EQ(Length, 64u);
  // No header: CBC from a zero vector, same length.
  E.SetDataHeader(ehNone);
  const TBytes Plain = Ascii("sixteen bytes!!!");
  Length = uint32_t(Plain.size());
  EXPECT_EQ(ToHex(E.EncryptValue(Plain.data(), Length)),
            ToHex(ReferenceCbc(Algorithms[1], PasswordKey("x", 32), TBytes(8), Plain)));
}

// What a field of DataType hands the decryptor for an encrypted Variant.
struct TFieldBuffer {
  std::vector<uint8_t> Bytes;
  uint32_t Length = 0;
};

TFieldBuffer FieldBuffer(const Variant& V, uint16_t DataType, uint32_t Length) {
  TFieldBuffer F;
  switch (DataType) {
  case dtAStr: {
    const AnsiString& S = *V.AnsiStringValue();
    F.Bytes.assign(S.begin(), S.end());
    F.Bytes.push_back(0);
    break;
  }
  case dtWStr: {
    const String& S = *V.StringValue();
    F.Bytes.resize((S.size() + 1) * 2);
    std::memcpy(F.Bytes.data(), S.c_str(), F.Bytes.size());
    break;
  }
  default: {
    Variant Copy = V;
    const int Count = VarArrayHighBound(Copy, 1) + 1;
    F.Bytes.resize(size_t(Count));
    if (Count) {
      std::memcpy(F.Bytes.data(), VarArrayLock(Copy), size_t(Count));
      VarArrayUnlock(Copy);
    }
    break;
  }
  }
  // Memo lengths are characters.
  F.Length = DataType == dtWideMemo ? Length / 2 : Length;
  return F;
}

TEST(CREncryptionTest, EveryFormRoundTrips) {
  TTestRandom Rand(12);
  for (const TAlgorithm& A : Algorithms)
    for (TCREncDataHeader Header : {ehTagAndHash, ehTag, ehNone})
      for (uint16_t Type : {dtAStr, dtWStr, dtBytes, dtMemo, dtWideMemo})
        for (size_t Size : {0, 1, 8, 23, 100}) {
          SCOPED_TRACE(std::string(A.Name) + " header " + std::to_string(int(Header)) + " type " +
                       std::to_string(Type) + " size " + std::to_string(Size));
          TCREncryptor E(nullptr);
          E.SetEncryptionAlgorithm(A.Algorithm);
          E.SetHashAlgorithm(Size % 2 ? haMD5 : haSHA1);
          E.SetDataHeader(Header);
          E.SetKey(Rand.Bytes(16), 16);
          const TBytes Value = Rand.Bytes(Size);
          uint32_t Length = uint32_t(Size);
          const Variant V = E.EncryptField(Value.data(), Type, Length);
          TFieldBuffer F = FieldBuffer(V, Type, Length);
          TCRDecryptedDataType Kind = ddtError;
          E.DecryptValue(F.Bytes.data(), Type, F.Length, Kind);
          EXPECT_EQ(Kind, ddtDecrypted);
          ASSERT_EQ(F.Length, Size);
          EXPECT_EQ(ToHex(TBytes(F.Bytes.begin(), F.Bytes.begin() + std::ptrdiff_t(Size))),
                    ToHex(Value));
        }
}

TEST(CREncryptionTest, EmptyValueAndFreshVectors) {
  TCREncryptor E(nullptr);
  E.SetPassword(u"pw");
  uint32_t Length = 0;
  TBytes First = E.EncryptValue(nullptr, Length);
  EXPECT_EQ(Length, 56u);
  TCRDecryptedDataType Kind = ddtError;
  E.DecryptValue(First.data(), dtBytes, Length, Kind);
  EXPECT_EQ(Length, 0u);
  EXPECT_EQ(Kind, ddtDecrypted);
  const TBytes Value = Ascii("same value");
  uint32_t L1 = 10, L2 = 10;
  EXPECT_NE(E.EncryptValue(Value.data(), L1), E.EncryptValue(Value.data(), L2));
  E.SetDataHeader(ehNone);
  L1 = L2 = 10;
  EXPECT_EQ(E.EncryptValue(Value.data(), L1), E.EncryptValue(Value.data(), L2));
  Length = 0;
  EXPECT_TRUE(E.EncryptValue(nullptr, Length).empty());
}

TEST(CREncryptionTest, PlainValuesPassThrough) {
  TCREncryptor E(nullptr);
  E.SetPassword(u"pw");
  for (const char* Text :
       {"plain text", "C544E5292C9C42A5B94FE2791270290", // 31 characters
        "C544E5292C9C42A5B94FE2791270290X", "D544E5292C9C42A5B94FE27912702901"}) {
    SCOPED_TRACE(Text);
    std::string Buffer(Text);
    uint32_t Length = 999;
    TCRDecryptedDataType Kind = ddtError;
    E.DecryptValue(Buffer.data(), dtAStr, Length, Kind);
    EXPECT_EQ(Kind, ddtNonEncrypted);
    EXPECT_EQ(Length, std::strlen(Text));
    EXPECT_EQ(Buffer, Text);
  }
  TBytes Bytes = Ascii("not encrypted at all");
  uint32_t Length = uint32_t(Bytes.size());
  TCRDecryptedDataType Kind = ddtError;
  E.DecryptValue(Bytes.data(), dtBytes, Length, Kind);
  EXPECT_EQ(Kind, ddtNonEncrypted);
  EXPECT_EQ(Length, 20u);
}

TEST(CREncryptionTest, HashFailureByAction) {
  TCREncryptor E(nullptr);
  E.SetPassword(u"pw");
  const TBytes Value = Ascii("valuable");
  uint32_t Length = uint32_t(Value.size());
  TBytes Stored = E.EncryptValue(Value.data(), Length);
  Stored.back() ^= 1; // one bit of the stored hash
  for (TCRInvalidHashAction Action : {ihFail, ihSkipData, ihIgnoreError}) {
    SCOPED_TRACE(int(Action));
    E.SetInvalidHashAction(Action);
    TBytes Copy = Stored;
    uint32_t L = uint32_t(Copy.size());
    TCRDecryptedDataType Kind = ddtNonEncrypted;
    if (Action == ihFail) {
      ExpectThrowsWithMessage<EInvalidHash>([&] { E.DecryptValue(Copy.data(), dtBytes, L, Kind); },
                                            u"Encrypted data is corrupt - Invalid hash");
      continue;
    }
    E.DecryptValue(Copy.data(), dtBytes, L, Kind);
    if (Action == ihSkipData) {
      EXPECT_EQ(L, 0u);
      EXPECT_EQ(Kind, ddtError);
    } else {
      EXPECT_EQ(Kind, ddtDecrypted);
      EXPECT_EQ(ToHex(TBytes(Copy.begin(), Copy.begin() + L)), ToHex(Value));
    }
  }
  // Another algorithm reads garbage: the stored-length or the hash check fails.
  E.SetInvalidHashAction(ihFail);
  E.SetEncryptionAlgorithm(eaCast128);
  TBytes Copy = Stored;
  Copy.back() ^= 1;
  uint32_t L = uint32_t(Copy.size());
  TCRDecryptedDataType Kind;
  EXPECT_THROW(E.DecryptValue(Copy.data(), dtBytes, L, Kind), Exception);
}

TEST(CREncryptionTest, ZeroFilledFixedColumn) {
  TCREncryptor E(nullptr);
  E.SetPassword(u"pw");
  for (size_t Size : {0, 3, 20, 100}) {
    SCOPED_TRACE(Size);
    TTestRandom Rand(Size);
    const TBytes Value = Rand.Bytes(Size);
    uint32_t Length = uint32_t(Size);
    TBytes Stored = E.EncryptValue(Value.data(), Length);
    Stored.resize(Stored.size() + 37, 0); // the column is larger than the value
    uint32_t L = uint32_t(Stored.size());
    TCRDecryptedDataType Kind;
    E.DecryptValue(Stored.data(), dtBytes, L, Kind);
    EXPECT_EQ(L, Size);
    EXPECT_EQ(ToHex(TBytes(Stored.begin(), Stored.begin() + L)), ToHex(Value));
  }
}

TEST(CREncryptionTest, CraftedValuesRaise) {
  TCREncryptor E(nullptr);
  E.SetPassword(u"pw");
  auto Craft = [](size_t Count) {
    TBytes B = Tag;
    B.resize(Count, 0);
    return B;
  };
  struct Case {
    const char* Name;
    TBytes Bytes;
  };
  TTestRandom Rand(13);
  TBytes Short = Tag;
  const TBytes Noise = Rand.Bytes(8 + 41); // vector, then 41 bytes: not whole blocks
  Short.insert(Short.end(), Noise.begin(), Noise.end());
  Short.back() |= 1;
  const Case Cases[] = {
      {"tag only", Craft(16)},
      {"one short of hash + 32", Craft(16 + 8 + 20 + 7)},
      // Long enough until its zero bytes are dropped as fill: 8 bytes remain,
      // less than the length field and the hash.
      {"zero padded", Craft(200)},
      {"not a whole block", Short},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Copy = C.Bytes;
    uint32_t L = uint32_t(Copy.size());
    TCRDecryptedDataType Kind;
    ExpectThrowsWithMessage<EEncryptorError>([&] { E.DecryptValue(Copy.data(), dtBytes, L, Kind); },
                                             u"Invalid encrypted data size");
  }
  // A stored length beyond the span.
  uint32_t Length = 3;
  TBytes Stored = E.EncryptValue(Ascii("abc").data(), Length);
  TBytes Forged = Stored;
  {
    // Re-encipher a first block that claims 1000 bytes.
    TCREncryptor Plain(nullptr);
    Plain.SetPassword(u"pw");
    TQueuedRandom Random;
    Plain.SetRandomSource(&Random);
    Random.Queue(TBytes(Stored.begin() + 16, Stored.begin() + 24));
    TBytes Big(1000, 'x');
    uint32_t BigLength = 1000;
    const TBytes BigStored = Plain.EncryptValue(Big.data(), BigLength);
    std::copy(BigStored.begin() + 24, BigStored.begin() + 32, Forged.begin() + 24);
  }
  uint32_t L = uint32_t(Forged.size());
  TCRDecryptedDataType Kind;
  ExpectThrowsWithMessage<EInvalidEncData>([&] { E.DecryptValue(Forged.data(), dtBytes, L, Kind); },
                                           u"Encrypted data is corrupt");
  // Hex text: the decoded count counts, not the text length.
  std::string Text = "C544E5292C9C42A5B94FE27912702901";
  Text += std::string(200, 'Z'); // 116 bytes by its length, 16 decoded
  L = 0;
  ExpectThrowsWithMessage<EEncryptorError>([&] { E.DecryptValue(Text.data(), dtAStr, L, Kind); },
                                           u"Invalid encrypted data size");
}

TEST(CREncryptionTest, BlobsInSmallPieces) {
  TTestRandom Rand(14);
  for (TCREncDataHeader Header : {ehTagAndHash, ehTag, ehNone})
    for (int PieceSize : {1, 5, 7, 9, 16, 33})
      for (size_t Size : {0, 1, 9, 40, 300}) {
        SCOPED_TRACE(std::to_string(int(Header)) + " piece " + std::to_string(PieceSize) +
                     " size " + std::to_string(Size));
        TCREncryptor E(nullptr);
        E.SetDataHeader(Header);
        E.SetEncryptionAlgorithm(eaAES128);
        E.SetPassword(u"blob");
        const TBytes Value = Rand.Bytes(Size);
        uint32_t Length = uint32_t(Size);
        const TBytes Stored = E.EncryptValue(Value.data(), Length);
        TSharedRef<TBlob> Blob(new TBlob());
        Blob->SetPieceSize(PieceSize);
        if (!Stored.empty())
          Blob->Write(0, uint32_t(Stored.size()), Stored.data());
        uint32_t L = 0;
        TCRDecryptedDataType Kind = ddtError;
        E.DecryptValue(Blob.Get(), dtBlob, L, Kind);
        EXPECT_EQ(Kind, ddtDecrypted);
        ASSERT_EQ(L, Size);
        ASSERT_EQ(Blob->GetSize(), Size);
        TBytes Back(Size);
        if (Size)
          Blob->Read(0, uint32_t(Size), Back.data());
        EXPECT_EQ(ToHex(Back), ToHex(Value));
      }
  // A corrupt hash: the blob is kept for ihFail and emptied for ihSkipData.
  TCREncryptor E(nullptr);
  E.SetPassword(u"blob");
  const TBytes Value = Rand.Bytes(50);
  uint32_t Length = 50;
  TBytes Stored = E.EncryptValue(Value.data(), Length);
  Stored[Stored.size() - 3] ^= 0x80;
  TSharedRef<TBlob> Blob(new TBlob());
  Blob->SetPieceSize(7);
  Blob->Write(0, uint32_t(Stored.size()), Stored.data());
  uint32_t L = 0;
  TCRDecryptedDataType Kind;
  EXPECT_THROW(E.DecryptValue(Blob.Get(), dtBlob, L, Kind), EInvalidHash);
  EXPECT_EQ(Blob->GetSize(), Stored.size());
  E.SetInvalidHashAction(ihSkipData);
  E.DecryptValue(Blob.Get(), dtBlob, L, Kind);
  EXPECT_EQ(Kind, ddtError);
  EXPECT_EQ(L, 0u);
  EXPECT_EQ(Blob->GetSize(), 0u);
}

TEST(CREncryptionTest, KeysAndPasswords) {
  TCREncryptor E(nullptr);
  uint32_t Length = 1;
  const uint8_t Byte = 7;
  ExpectThrowsWithMessage<EEncryptorError>([&] { E.EncryptValue(&Byte, Length); },
                                           u"Key is invalid. Set Key or Password first");
  E.SetPassword(u"a");
  ExpectThrowsWithMessage<EEncryptorError>([&] { E.SetPassword(u""); },
                                           u"Key is invalid. Set Key or Password first");
  TCREncryptor Keyed(nullptr);
  Keyed.SetPassword(u"k");
  uint32_t Huge = 0xFFFFFFF0; // its encrypted size would not fit 32 bits
  ExpectThrowsWithMessage<EEncryptorError>([&] { Keyed.EncryptValue(&Byte, Huge); },
                                           u"Invalid input arguments");
  E.SetEncryptionAlgorithm(eaAES128);
  EXPECT_THROW(E.SetKey(TBytes(15, 1), 15), Exception); // the cipher refuses 15 bytes
  const uint16_t Bad = 12;
  ExpectThrowsWithMessage<EEncryptorError>([&] { E.EncryptField(&Byte, Bad, Length); },
                                           u"Data type cannot be encrypted: 12");
  TCRDecryptedDataType Kind;
  ExpectThrowsWithMessage<EEncryptorError>([&] { E.DecryptValue(nullptr, 2, Length, Kind); },
                                           u"Data type cannot be encrypted: 2");

  // The streamed password: UTF-16LE bytes inverted, as hex.
  TCREncryptor S(nullptr);
  S.SetPassword(u"Ab");
  EXPECT_EQ(S.EncryptedPassword(), u"BEFF9DFF");
  TCREncryptor R(nullptr);
  R.SetEncryptedPassword(u"BEFF9DFF");
  EXPECT_EQ(R.Password(), u"Ab");
  const TBytes Value = Ascii("through the stream");
  Length = uint32_t(Value.size());
  TBytes Stored = S.EncryptValue(Value.data(), Length);
  TCRDecryptedDataType K;
  R.DecryptValue(Stored.data(), dtBytes, Length, K);
  EXPECT_EQ(ToHex(TBytes(Stored.begin(), Stored.begin() + Length)), ToHex(Value));
  ExpectThrowsWithMessage<EEncryptorError>([&] { R.SetEncryptedPassword(u"BEFFBDF"); },
                                           u"Invalid input arguments");

  // The method pointers reach the same object.
  TCREncryptor U(nullptr);
  U.SetPassword(u"methods");
  Length = uint32_t(Value.size());
  TBytes ViaMethod = TCREncryptorUtils::BytesEncryptor(&U)(Value.data(), Length);
  TCREncryptorUtils::Decryptor (&U)(ViaMethod.data(), dtBytes, Length, K);
  EXPECT_EQ(Length, Value.size());
}

} // namespace
} // namespace renovo
