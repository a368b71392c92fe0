// Tests of the shared byte routines: the counter steps of the CTR and GCM
// modes, the congruential fill, and the small helpers where an off-by-one
// would corrupt ciphertext silently.
#include "net/CRDECUtil.h"

#include "CryptoReference.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

TEST(CRDECUtilTest, CounterSteps) {
  struct Case {
    const char* Before;
    const char* Ctr; // after IncrementCounter
    const char* Gcm; // after IncrementCounter32
  };
  const Case Cases[] = {
      {"00112233445566778899aabbccddfffe", "00112233445566778899aabbccddffff",
       "00112233445566778899aabbccddffff"},
      {"00112233445566778899aabbccddffff", "00112233445566778899aabbccde0000",
       "00112233445566778899aabbccde0000"},
      // Carries past the last four bytes only in CTR.
      {"000000000000000000000000ffffffff", "00000000000000000000000100000000",
       "00000000000000000000000000000000"},
      // Byte 0 never changes; all of bytes 1-15 at FF wrap to zero.
      {"7affffffffffffffffffffffffffffff", "7a000000000000000000000000000000",
       "7affffffffffffffffffffff00000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Before);
    TBytes Ctr = Hex(C.Before), Gcm = Hex(C.Before);
    IncrementCounter(Ctr.data(), 16);
    IncrementCounter32(Gcm.data());
    EXPECT_EQ(ToHex(Ctr), C.Ctr);
    EXPECT_EQ(ToHex(Gcm), C.Gcm);
  }
  TBytes Short = Hex("01ffffffffffffff"); // an 8-byte block cipher's counter
  IncrementCounter(Short.data(), 8);
  EXPECT_EQ(ToHex(Short), "0100000000000000");
}

TEST(CRDECUtilTest, LcgXorFill) {
  // x := x * 134775813 + 1, and each byte is the top byte of the new state.
  uint8_t Zero[2] = {0, 0};
  const uint32_t X1 = 1u, X2 = X1 * 134775813u + 1u;
  EXPECT_EQ(LcgXorFill(0, Zero, 2), X2);
  EXPECT_EQ(Zero[0], X1 >> 24);
  EXPECT_EQ(Zero[1], X2 >> 24);
  // A byte of the buffer is XORed into the register's low byte first.
  uint8_t One[1] = {0x5A}, Other[1] = {0};
  EXPECT_EQ(LcgXorFill(0x12345678, One, 1), LcgXorFill(0x12345678 ^ 0x5A, Other, 1));
  EXPECT_EQ(One[0], Other[0]);
  EXPECT_EQ(LcgXorFill(77, One, 0), 77u);
  EXPECT_EQ(LcgXorFill(77, nullptr, 4), 77u);
}

TEST(CRDECUtilTest, SmallRoutines) {
  EXPECT_EQ(RotateLeft32(0x80000001u, 1), 0x00000003u);
  EXPECT_EQ(RotateLeft32(0x80000001u, 33), 0x00000003u);
  const uint32_t Reversed[4] = {0, 8, 4, 12};
  for (uint32_t I = 0; I < 4; ++I)
    EXPECT_EQ(ReverseNibbleBits(I), Reversed[I]);
  EXPECT_EQ(ReverseNibbleBits(0x1E), 7u);
  EXPECT_EQ(ByteSwap32(0x01020304u), 0x04030201u);
  EXPECT_EQ(ByteSwap64(0x0102030405060708ull), 0x0807060504030201ull);

  TBytes Words = Hex("0102030405060708");
  ByteSwapBuffer32(Words.data(), Words.data(), 2);
  EXPECT_EQ(ToHex(Words), "0403020108070605");
  ByteSwapBuffer64(Words.data(), Words.data(), 1);
  EXPECT_EQ(ToHex(Words), "0506070801020304");

  TBytes Dest(12, 0);
  XorBuffers(Dest.data(), 1, Hex("ffeedd").data(), 3);
  EXPECT_EQ(ToHex(Dest), "00000000ffeedd0000000000");
  PutUInt32BE(0xA1B2C3D4u, Dest.data(), 8);
  EXPECT_EQ(ToHex(Dest), "00000000ffeedd00a1b2c3d4");

  const TBytes A = Hex("010203"), B = Hex("0102ff");
  EXPECT_EQ(CompareByteBuffers(A.data(), A.data(), 3), 0);
  EXPECT_EQ(CompareByteBuffers(A.data(), B.data(), 3), 3 - 255);
  EXPECT_EQ(CompareByteBuffers(B.data(), A.data(), 3), 255 - 3);
  EXPECT_EQ(CompareByteBuffers(A.data(), B.data(), 2), 0);
}

} // namespace
} // namespace renovo
