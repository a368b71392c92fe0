// Differential tests of the digests against OpenSSL (Linux only): random
// messages fed whole and in random pieces, and the lengths around the block
// and padding boundaries.
#include "CryptoOpenSsl.h"

#include "net/CRHash.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace renovo {
namespace {

TEST(CRHashTest, BoundaryLengthsMatchOpenSsl) {
  TTestRandom Random(31);
  for (const THashKind& K : HashKinds())
    for (int Length : {55, 56, 63, 64, 65, 111, 112, 119, 127, 128, 129, 300}) {
      const TBytes Message = Random.Bytes(static_cast<size_t>(Length));
      EXPECT_EQ(ToHex(CreateHash(K.Class)->ComputeHash(Message)),
                ToHex(OsslDigest(K.OpenSslName, Message)))
          << K.OpenSslName << " length " << Length;
    }
}

TEST(CRHashTest, MatchesOpenSslOnRandomMessages) {
  ForEachCodePath([] {
    TTestRandom Random(32);
    for (const THashKind& K : HashKinds()) {
      for (int Case = 0; Case < 120; ++Case) {
        const int Length = Case % 10 == 0 ? Random.Int(0, 20000) : Random.Int(0, 1500);
        const TBytes Message = Random.Bytes(static_cast<size_t>(Length));
        const std::string Expected = ToHex(OsslDigest(K.OpenSslName, Message));
        SCOPED_TRACE(std::string(K.OpenSslName) + " length " + std::to_string(Length));
        auto H = CreateHash(K.Class);
        ASSERT_EQ(ToHex(H->ComputeHash(Message)), Expected);
        int At = 0;
        while (At < Length) {
          const int N = std::min(Random.Int(1, 300), Length - At);
          H->TransformBlock(Message.data(), At, N);
          At += N;
        }
        H->TransformFinalBlock(nullptr, 0, 0);
        ASSERT_EQ(ToHex(H->Hash()), Expected);
      }
    }
  });
}

} // namespace
} // namespace renovo
