// Differential tests of HMAC and PBKDF2 against OpenSSL (Linux only), on
// random keys, data, salts and iteration counts.
#include "CryptoOpenSsl.h"

#include "net/CRHMAC.h"
#include "net/CRHash.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(CRHMACTest, MatchesOpenSslOnRandomKeysAndData) {
  TTestRandom Random(41);
  for (const THashKind& K : HashKinds())
    for (int Case = 0; Case < 80; ++Case) {
      const TBytes Key = Random.Bytes(static_cast<size_t>(Random.Int(0, 300)));
      const TBytes Data = Random.Bytes(static_cast<size_t>(Random.Int(0, 500)));
      THMAC M(CreateHash(K.Class), Key);
      ASSERT_EQ(ToHex(M.ComputeHash(Data)), ToHex(OsslHmac(K.OpenSslName, Key, Data)))
          << K.OpenSslName << " key " << Key.size() << " data " << Data.size();
    }
}

TEST(CRHMACTest, Pbkdf2MatchesOpenSsl) {
  TTestRandom Random(42);
  for (int Case = 0; Case < 40; ++Case) {
    const TBytes Password = Random.Bytes(static_cast<size_t>(Random.Int(0, 150)));
    const TBytes Salt = Random.Bytes(static_cast<size_t>(Random.Int(0, 40)));
    const int Iterations = Random.Int(1, 30), Length = Random.Int(0, 200);
    const bool Sha512 = Case % 2 == 0;
    ASSERT_EQ(
        ToHex(PBKDF2(CreateHash(Sha512 ? THash_SHA2_512::StaticClass() : THash_SHA1::StaticClass()),
                     Password, Salt, Iterations, Length)),
        ToHex(OsslPbkdf2(Sha512 ? "SHA512" : "SHA1", Password, Salt, Iterations, Length)))
        << "case " << Case;
  }
}

} // namespace
} // namespace renovo
