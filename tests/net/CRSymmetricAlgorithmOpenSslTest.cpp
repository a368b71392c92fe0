// Differential tests of the cipher base against OpenSSL (Linux only): GCM on
// random keys, IVs of every length, AAD and messages.
#include "CipherTestSupport.h"
#include "CryptoOpenSsl.h"

#include "net/CRCipher.h"
#include "net/CRSymmetricAlgorithm.h"

#include <gtest/gtest.h>

#include <string>

namespace renovo {
namespace {

TEST(CRSymmetricAlgorithmTest, GcmMatchesOpenSslForEveryIvLength) {
  ForEachCodePath([] {
    TTestRandom Random(25);
    for (int Case = 0; Case < 150; ++Case) {
      const TBytes Key = Random.Bytes(static_cast<size_t>(8 * Random.Int(2, 4)));
      const TBytes IV = Random.Bytes(static_cast<size_t>(Random.Int(1, 16)));
      const TBytes AAD = Random.Bytes(static_cast<size_t>(Random.Int(0, 40)));
      const TBytes Plain = Random.Bytes(static_cast<size_t>(Random.Int(0, 300)));
      SCOPED_TRACE("case " + std::to_string(Case) + " IV length " + std::to_string(IV.size()));
      const TOsslGcm Ref = OsslGcmEncrypt(Key, IV, AAD, Plain);
      TCipher_Rijndael C;
      C.SetKey(Key);
      C.SetMode(cmGCM); // the GHASH table is built for the key already in place
      C.SetAAD(AAD);
      C.SetIV(IV);
      ASSERT_EQ(ToHex(Encode(C, Plain)), ToHex(Ref.Data));
      ASSERT_EQ(ToHex(C.Tag()), ToHex(Ref.Tag));
      C.SetIV(IV);
      C.SetReceivedTag(Ref.Tag);
      ASSERT_EQ(Decode(C, Ref.Data), Plain);
    }
  });
}

} // namespace
} // namespace renovo
