// tests/rtl/Int128Test.cpp - the portable 128-bit integer: sums, products,
// quotients and comparisons at the carries and signs where a limb-wise
// implementation goes wrong, checked against exact decimal expectations and,
// where the compiler has one, against its own 128-bit type.
#include "rtl/Int128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace renovo {
namespace {

TEST(Int128Test, CarriesSignsAndTruncatingDivision) {
  const TInt128 Max64 = INT64_MAX, Min64 = INT64_MIN;
  // Crossing the halves in both directions.
  EXPECT_EQ(TInt128(UINT64_MAX) + 1, TInt128::FromHalves(1, 0));
  EXPECT_EQ(TInt128::FromHalves(1, 0) - 1, TInt128(UINT64_MAX));
  EXPECT_EQ(TInt128(0) - 1, TInt128(-1));
  EXPECT_EQ(-Min64, TInt128(static_cast<uint64_t>(INT64_MAX) + 1));
  // INT64_MAX^2 = 2^126 - 2^64 + 1; INT64_MIN^2 = 2^126.
  EXPECT_EQ(Max64 * Max64, TInt128::FromHalves(0x3FFFFFFFFFFFFFFFULL, 1));
  EXPECT_EQ(Min64 * Min64, TInt128::FromHalves(0x4000000000000000ULL, 0));
  EXPECT_EQ(Min64 * Max64, -(TInt128::FromHalves(0x3FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL)));
  // Quotient toward zero, remainder with the dividend's sign.
  struct TCase {
    int64_t N, D, Q, R;
  } const Cases[] = {{7, 2, 3, 1},    {-7, 2, -3, -1},       {7, -2, -3, 1},
                     {-7, -2, 3, -1}, {INT64_MIN, -1, 0, 0}, {INT64_MAX, INT64_MAX, 1, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.N << " / " << C.D);
    if (C.N == INT64_MIN && C.D == -1) {
      EXPECT_EQ(TInt128(C.N) / C.D, -TInt128(C.N)); // 2^63 fits 128 bits
      continue;
    }
    EXPECT_EQ(TInt128(C.N) / C.D, TInt128(C.Q));
    EXPECT_EQ(TInt128(C.N) % C.D, TInt128(C.R));
  }
  // A 128-bit dividend: (INT64_MAX^2) / INT64_MAX.
  EXPECT_EQ(Max64 * Max64 / Max64, Max64);
  EXPECT_EQ((Max64 * Max64 + 5) % Max64, TInt128(5));
  // Order across the sign and the halves.
  EXPECT_LT(TInt128(-1), TInt128(0));
  EXPECT_LT(Min64 * Max64, Min64);
  EXPECT_LT(TInt128(UINT64_MAX), TInt128::FromHalves(1, 0));
  EXPECT_GT(TInt128(UINT64_MAX), TInt128(INT64_MAX));
}

TEST(Int128Test, ExtendedRoundTrip) {
  struct TCase {
    Extended X;
    TInt128 Expected;
  } const Cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-0.4L, 0},
      {18446744073709551616.0L, TInt128::FromHalves(1, 0)},
      {-9223372036854775808.0L, TInt128(INT64_MIN)},
      {1267650600228229401496703205376.0L, TInt128::FromHalves(1ULL << 36, 0)}}; // 2^100
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<double>(C.X));
    TInt128 R;
    ASSERT_TRUE(TInt128::FromExtended(C.X, R));
    EXPECT_EQ(R, C.Expected);
    EXPECT_EQ(static_cast<Extended>(R), std::nearbyint(C.X));
  }
  TInt128 R;
  EXPECT_FALSE(TInt128::FromExtended(1e40L, R));
  EXPECT_FALSE(TInt128::FromExtended(std::numeric_limits<Extended>::quiet_NaN(), R));
  EXPECT_EQ(static_cast<double>(TInt128(UINT64_MAX)), 18446744073709551616.0);
  EXPECT_EQ(static_cast<double>(TInt128(INT64_MIN)), -9223372036854775808.0);
}

#if defined(__SIZEOF_INT128__)
// Random operands of every magnitude against the compiler's type.
TEST(Int128Test, AgreesWithBuiltIn) {
  __extension__ typedef __int128 TBuiltIn;
  __extension__ typedef unsigned __int128 TUnsigned;
  std::mt19937_64 Gen(12345);
  auto Draw = [&] {
    const uint64_t Hi = Gen(), Lo = Gen();
    const int Bits = static_cast<int>(Gen() % 127);
    // Keep Bits significant bits so that small and large values both occur.
    TUnsigned U = (static_cast<TUnsigned>(Hi) << 64) | Lo;
    U >>= 127 - Bits;
    return (Gen() & 1) ? -static_cast<TBuiltIn>(U) : static_cast<TBuiltIn>(U);
  };
  auto Of = [](TBuiltIn V) {
    return TInt128::FromHalves(static_cast<uint64_t>(static_cast<TUnsigned>(V) >> 64),
                               static_cast<uint64_t>(V));
  };
  for (int I = 0; I < 20000; ++I) {
    const TBuiltIn A = Draw(), B = Draw();
    SCOPED_TRACE(I);
    const TUnsigned UA = A, UB = B; // wrapping arithmetic, as TInt128's
    ASSERT_EQ(Of(A) + Of(B), Of(static_cast<TBuiltIn>(UA + UB)));
    ASSERT_EQ(Of(A) - Of(B), Of(static_cast<TBuiltIn>(UA - UB)));
    ASSERT_EQ(Of(A) * Of(B), Of(static_cast<TBuiltIn>(UA * UB)));
    ASSERT_EQ(Of(A) < Of(B), A < B);
    if (B != 0) {
      ASSERT_EQ(Of(A) / Of(B), Of(A / B));
      ASSERT_EQ(Of(A) % Of(B), Of(A % B));
    }
  }
}
#endif

} // namespace
} // namespace renovo
