// Tests of the big integers with expectations of their own: arithmetic and
// modular arithmetic against their identities and plain references written
// here, published values and primes, bitwise operations against int64_t and
// binary-field arithmetic against a bit-by-bit reference; conversions,
// comparisons and errors. Agreement with OpenSSL's BIGNUM on random values is
// in CRBigIntegerOpenSslTest.cpp.
#include "net/CRBigInteger.h"

#include "CryptoReference.h"

#include "net/CRRNG.h"
#include "rtl/FMTBcd.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

using TBig = TBigInteger::TPtr;

std::string BigHex(const TBigInteger& V) {
  return StringToUtf8(V.ToString(16));
}

// Values around word boundaries, both signs, and random ones of 1 to 40 words.
std::vector<TBig> SampleValues(uint64_t Seed, int RandomCount) {
  std::vector<TBig> Values;
  for (const char16_t* H :
       {u"0", u"1", u"2", u"3", u"7", u"FFFFFFFF", u"100000000", u"FFFFFFFFFFFFFFFF",
        u"10000000000000000", u"80000000", u"7FFFFFFF00000001", u"FFFFFFFF00000000FFFFFFFF"}) {
    Values.push_back(std::make_unique<TBigInteger>(H, 16));
    Values.push_back(Values.back()->Negate());
  }
  TTestRandom Rand(Seed);
  for (int I = 0; I < RandomCount; ++I) {
    TBig V = std::make_unique<TBigInteger>(Rand.Bytes(size_t(Rand.Int(1, 160))));
    Values.push_back(Rand.Int(0, 1) ? V->Negate() : std::move(V));
  }
  return Values;
}

// Base ^ Exp mod N by square and multiply over Mul and Mod_ alone: the
// reference of the Montgomery and Barrett paths.
TBig ReferenceModPow(const TBigInteger& Base, const TBigInteger& Exp, const TBigInteger& N) {
  const TBig M = N.Abs();
  TBig R = TBigInteger(1).Mod_(*M);
  const TBig B = Base.Mod_(*M);
  for (int Bit = Exp.BitCount(); Bit-- > 0;) {
    R = R->Mul(*R)->Mod_(*M);
    if (Exp.GetBit(Bit))
      R = R->Mul(*B)->Mod_(*M);
  }
  return R;
}

TEST(CRBigIntegerTest, ArithmeticKeepsItsIdentities) {
  const std::vector<TBig> Values = SampleValues(1, 30);
  for (const TBig& X : Values)
    for (const TBig& Y : Values) {
      SCOPED_TRACE(BigHex(*X) + " and " + BigHex(*Y));
      const TBig Sum = X->Add(*Y), Product = X->Mul(*Y);
      EXPECT_TRUE(Sum->Minus(*Y)->Equal(*X));
      EXPECT_TRUE(Sum->Equal(*Y->Add(*X)));
      EXPECT_TRUE(X->Minus(*Y)->Equal(*Y->Minus(*X)->Negate()));
      EXPECT_TRUE(Product->Equal(*Y->Mul(*X)));
      const TBig Difference = X->Minus(*Y);
      EXPECT_EQ(X->Compare(*Y), Difference->IsZero() ? 0 : Difference->IsNegative() ? -1 : 1);
      if (Y->IsZero())
        continue;
      EXPECT_TRUE(Product->Div_(*Y)->Equal(*X));
      // Truncating division: X = Q * Y + R with |R| < |Y| and R of X's sign.
      const TBig Q = X->Div_(*Y);
      const TBig R = X->Minus(*Q->Mul(*Y));
      EXPECT_TRUE(R->Abs()->Less(*Y->Abs()));
      EXPECT_TRUE(R->IsZero() || R->IsNegative() == X->IsNegative());
      // Mod_ lies in [0, |Y|) and differs from X by a multiple of Y.
      const TBig M = X->Mod_(*Y);
      EXPECT_FALSE(M->IsNegative());
      EXPECT_TRUE(M->Less(*Y->Abs()));
      EXPECT_TRUE(X->Minus(*M)->Mod_(*Y)->IsZero());
    }
  for (const TBig& X : Values) {
    if (X->IsNegative())
      continue;
    for (int Shift : {0, 1, 5, 31, 32, 33, 64, 95, 200}) {
      SCOPED_TRACE(BigHex(*X) + " by " + std::to_string(Shift));
      TBigInteger Power(0);
      Power.SetBit(Shift);
      EXPECT_TRUE(X->Shl_(Shift)->Equal(*X->Mul(Power)));
      EXPECT_TRUE(X->Shr_(Shift)->Equal(*X->Div_(Power)));
    }
  }
}

TEST(CRBigIntegerTest, ModularArithmeticAgreesWithPlainReferences) {
  ForEachLimbWidth([] {
    TTestRandom Rand(3);
    for (int Bytes : {1, 3, 4, 5, 8, 12, 16, 33, 64}) {
      for (int Round = 0; Round < 6; ++Round) {
        TBigInteger N(Rand.Bytes(size_t(Bytes)));
        const TBigInteger Base(Rand.Bytes(size_t(Rand.Int(1, Bytes + 8)))),
            Exp(Rand.Bytes(size_t(Rand.Int(1, Bytes))));
        if (Round % 2 == 0 && !N.IsOdd()) // odd moduli take the Montgomery path, even ones Barrett
          N.Assign(N.Add(1).get());
        else if (Round % 2 == 1 && N.IsOdd())
          N.Assign(N.Minus(1).get());
        if (N.BitCount() < 2)
          continue;
        SCOPED_TRACE(BigHex(Base) + " ^ " + BigHex(Exp) + " mod " + BigHex(N));
        const std::string Expected = BigHex(*ReferenceModPow(Base, Exp, N));
        EXPECT_EQ(BigHex(*Base.ModPow(Exp, N)), Expected);
        EXPECT_EQ(BigHex(*Base.ModPow(Exp, *N.Negate())), Expected);

        const TBig G = Base.gcd(N);
        EXPECT_TRUE(Base.Mod_(*G)->IsZero());
        EXPECT_TRUE(N.Mod_(*G)->IsZero());
        EXPECT_TRUE(Base.Div_(*G)->gcd(*N.Div_(*G))->Equal(TBigInteger(1)));
        EXPECT_TRUE(Base.Negate()->gcd(N)->Equal(*G));
        if (G->Equal(TBigInteger(1))) {
          const TBig Inverse = Base.ModInverse(N);
          EXPECT_FALSE(Inverse->IsNegative());
          EXPECT_TRUE(Inverse->Less(N));
          EXPECT_TRUE(Base.Mul(*Inverse)->Mod_(N)->Equal(TBigInteger(1)));
        } else {
          ExpectThrowsWithMessage<EBigIntegerError>([&] { Base.ModInverse(N); },
                                                    u"The BigInteger value has no inverse");
        }
      }
    }
    // Fermat's little theorem on the published Mersenne primes 2^127 - 1 and
    // 2^521 - 1, and on 2p, whose totient is p - 1 as well.
    for (int Exponent : {127, 521}) {
      const TBig P = TBigInteger(1).Shl_(Exponent)->Minus(1);
      const TBig PMinus1 = P->Minus(1), TwoP = P->Shl_(1);
      for (int Round = 0; Round < 4; ++Round) {
        TBigInteger A(Rand.Bytes(size_t(Rand.Int(1, Exponent / 8))));
        A.SetBit(0);
        SCOPED_TRACE(std::to_string(Exponent) + ": " + BigHex(A));
        EXPECT_EQ(A.ModPow(*PMinus1, *P)->ToString(), u"1");
        EXPECT_EQ(A.ModPow(*PMinus1, *TwoP)->ToString(), u"1");
        EXPECT_TRUE(A.ModPow(*P, *P)->Equal(*A.Mod_(*P)));
      }
    }
  });
}

TEST(CRBigIntegerTest, ModularEdgeCases) {
  const TBigInteger Four(4), Thirteen(13), M497(497), Zero(0), One(1), Three(3), Eleven(11);
  EXPECT_EQ(Four.ModPow(Thirteen, M497)->ToString(), u"445");
  EXPECT_EQ(Four.ModMul(Thirteen, M497)->ToString(), u"52"); // ModPow prepared the modulus
  EXPECT_EQ(Four.ModPow(Zero, M497)->ToString(), u"1");
  EXPECT_EQ(Four.ModPow(Zero, One)->ToString(), u"0"); // x^0 mod 1 is 0, not 1
  EXPECT_EQ(Four.ModPow(Thirteen, One)->ToString(), u"0");
  EXPECT_EQ(Zero.ModPow(Zero, M497)->ToString(), u"1");
  EXPECT_EQ(Three.ModInverse(Eleven)->ToString(), u"4");
  EXPECT_EQ(TBigInteger(-3).ModInverse(Eleven)->ToString(), u"7");
  EXPECT_EQ(Three.ModInverse(One)->ToString(), u"0");
  // No inverse, including 0 and multiples of the modulus.
  for (auto [V, M] : {std::pair{2, 4}, {0, 11}, {22, 11}, {-33, 11}, {5, 0}}) {
    SCOPED_TRACE(std::to_string(V) + " mod " + std::to_string(M));
    ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(V).ModInverse(TBigInteger(M)); },
                                              u"The BigInteger value has no inverse");
  }
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(-4).ModPow(Three, Eleven); },
                                            u"Only positive exponent is allowed");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { Four.ModPow(TBigInteger(-1), Eleven); },
                                            u"Only positive exponent is allowed");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { Four.ModPow(Three, Zero); },
                                            u"Big integer division by zero");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { Four.Div_(Zero); },
                                            u"Big integer division by zero");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { Four.Mod_(Zero); },
                                            u"Big integer division by zero");
}

TEST(CRBigIntegerTest, SharedModulusAndChangesInPlace) {
  TTestRandom Rand(8);
  TBigInteger Even(Rand.Bytes(64));
  Even.SetBit(511);
  Even.SetToZero();
  Even.Assign(TBigInteger(Rand.Bytes(64)).Shl_(1).get()); // even
  const TBigInteger Base(Rand.Bytes(60)), Exp(Rand.Bytes(20));
  auto Expected = [&](const TBigInteger& N) { return BigHex(*ReferenceModPow(Base, Exp, N)); };
  // Several threads prepare and use one modulus at once.
  const std::string Want = Expected(Even);
  std::vector<std::thread> Threads;
  std::atomic<int> Wrong{0};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 5; ++I)
        if (BigHex(*Base.ModPow(Exp, Even)) != Want)
          ++Wrong;
    });
  for (std::thread& T : Threads)
    T.join();
  EXPECT_EQ(Wrong, 0);
  // A prepared modulus changed in place is prepared again, not reduced with
  // the old constant.
  Even.SetBit(700);
  EXPECT_EQ(BigHex(*Base.ModPow(Exp, Even)), Expected(Even));
  Even.Shr_1();
  Even.Shr_1();
  Even.SetBit(1);
  EXPECT_EQ(BigHex(*Base.ModPow(Exp, Even)), Expected(Even));
  Even.XorSelf(TBigInteger(6));
  EXPECT_EQ(BigHex(*Base.ModPow(Exp, Even)), Expected(Even));
  TBigInteger Poly(0x13);
  Poly.PrepareForGF2mCalc();
  Poly.XorSelf(TBigInteger(0x2)); // x^4 + 1: no longer a field polynomial
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(5).Mod_GF2m(Poly); },
                                            u"Invalid input arguments");
}

TEST(CRBigIntegerTest, BarrettReductionAgreesWithMod) {
  TTestRandom Rand(4);
  for (int Words : {1, 2, 3, 8, 33}) {
    TBigInteger N(Rand.Bytes(size_t(Words) * 4));
    N.SetBit(Words * 32 - 1);
    ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(5).BarrettReduction(N); },
                                              u"Invalid input arguments");
    N.PrepareForBarrettReduction();
    std::vector<std::unique_ptr<TBigInteger>> Xs;
    Xs.push_back(std::make_unique<TBigInteger>(0));
    Xs.push_back(N.Minus(1));
    Xs.push_back(std::make_unique<TBigInteger>(N));
    Xs.push_back(N.Mul(N)->Minus(1));                        // the largest product
    Xs.push_back(TBigInteger(1).Shl_(64 * Words)->Minus(1)); // the top of the range
    for (int I = 0; I < 30; ++I)
      Xs.push_back(std::make_unique<TBigInteger>(Rand.Bytes(size_t(Rand.Int(1, 8 * Words)))));
    for (const auto& X : Xs) {
      SCOPED_TRACE(StringToUtf8(X->ToString(16)));
      EXPECT_TRUE(X->BarrettReduction(N)->Equal(*X->Mod_(N)));
    }
    const TBigInteger A(Rand.Bytes(size_t(Words) * 4)), B(Rand.Bytes(size_t(Words) * 4));
    EXPECT_TRUE(A.Mod_(N)->ModMul(*B.Mod_(N), N)->Equal(*A.Mul(B)->Mod_(N)));
  }
}

TEST(CRBigIntegerTest, PrimalityMatchesKnownValues) {
  struct Case {
    const char* Dec;
    bool Prime;
  };
  const Case Cases[] = {
      {"0", false},
      {"1", false},
      {"2", true},
      {"3", true},
      {"5", true},
      {"7", true},
      {"4", false},
      {"1999", true},
      {"3992003", false},                                // 1999 * 1997, found by trial division
      {"2305843009213693951", true},                     // 2^61 - 1
      {"618970019642690137449562111", true},             // 2^89 - 1
      {"170141183460469231731687303715884105727", true}, // 2^127 - 1
      {"4611686014132420609", false},                    // (2^31 - 1)^2
      // Carmichael numbers: Fermat liars for every coprime base.
      {"561", false},
      {"41041", false},
      {"825265", false},
      {"321197185", false},
      {"5394826801", false},
      {"232250619601", false},
      {"9746347772161", false},
      // Strong pseudoprime to the bases 2, 3, 5 and 7.
      {"3215031751", false},
  };
  for (const Case& Cs : Cases) {
    SCOPED_TRACE(Cs.Dec);
    const TBigInteger V(Utf8ToString(Cs.Dec), 10);
    EXPECT_EQ(V.IsProbablePrime(20), Cs.Prime);
    EXPECT_EQ(V.Negate()->IsProbablePrime(20), Cs.Prime);
  }
  // Every prime below 2000 passes Miller-Rabin alone: witnesses come from
  // [2, n - 2], so 5 and 7 are never called composite.
  std::vector<bool> Composite(2000);
  for (int P = 2; P < 2000; ++P)
    for (int M = 2 * P; M < 2000 && !Composite[size_t(P)]; M += P)
      Composite[size_t(M)] = true;
  for (int P = 5; P < 2000; P += 2) {
    if (!Composite[size_t(P)]) {
      EXPECT_TRUE(TBigInteger(P).RabinMillerTest(20)) << P;
    }
  }
}

TEST(CRBigIntegerTest, RandomBitsAndGeneratedPrimes) {
  TScRandomLFSR Rand;
  for (int Bits : {1, 31, 32, 33, 64, 100}) {
    TBigInteger V;
    V.GenRandomBits(Bits, Rand);
    EXPECT_EQ(V.BitCount(), Bits);
  }
  for (int Bits : {16, 64, 160}) {
    const TBig P = TBigInteger::GenPseudoPrime(Bits, 10, Rand);
    EXPECT_EQ(P->BitCount(), Bits);
    EXPECT_TRUE(P->IsOdd());
    if (Bits == 16) { // small enough for trial division
      const uint32_t V = P->IntValue();
      for (uint32_t D = 3; D * D <= V; D += 2)
        EXPECT_NE(V % D, 0u) << V << " divisible by " << D;
    }
  }
}

TEST(CRBigIntegerTest, RadixTextBothWays) {
  for (const TBig& V : SampleValues(5, 30)) {
    SCOPED_TRACE(BigHex(*V));
    EXPECT_TRUE(TBigInteger(V->ToString(), 10).Equal(*V));
    for (int Radix : {2, 3, 7, 16, 35, 36}) {
      const TBigInteger Back(V->ToString(Radix), Radix);
      EXPECT_TRUE(Back.Equal(*V)) << Radix;
    }
  }
  // 2^127 - 1 and 30!, as published.
  EXPECT_EQ(TBigInteger(1).Shl_(127)->Minus(1)->ToString(),
            u"170141183460469231731687303715884105727");
  EXPECT_EQ(TBigInteger(1).Shl_(127)->Minus(1)->ToString(16), u"7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  TBig Factorial = std::make_unique<TBigInteger>(1);
  for (int I = 2; I <= 30; ++I)
    Factorial = Factorial->Mul(I);
  EXPECT_EQ(Factorial->ToString(), u"265252859812191058636308480000000");
  EXPECT_EQ(TBigInteger(u"265252859812191058636308480000000", 10).ToString(16),
            u"D13F6370F96865DF5DD54000000");
  EXPECT_EQ(TBigInteger(u"  ff ", 16).ToString(), u"255");
  EXPECT_EQ(TBigInteger(u"-000123", 10).ToString(), u"-123");
  EXPECT_EQ(TBigInteger(u"", 10).ToString(), u"0");
  EXPECT_EQ(TBigInteger(255).ToString(16), u"FF");
  struct Bad {
    const char16_t* Text;
    int Radix;
    const char16_t* Message;
  };
  const Bad Cases[] = {
      {u"1G", 16, u"Invalid input arguments"},   {u"12", 2, u"Invalid input arguments"},
      {u"+5", 10, u"Invalid input arguments"},   {u"1 2", 10, u"Invalid input arguments"},
      {u"-", 10, u"Value negative underflow"},   {u"-0", 16, u"Value negative underflow"},
      {u"-000", 2, u"Value negative underflow"},
  };
  for (const Bad& B : Cases) {
    SCOPED_TRACE(StringToUtf8(B.Text));
    ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(B.Text, B.Radix); }, B.Message);
  }
  for (int Radix : {1, 37})
    ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(5).ToString(Radix); },
                                              u"Radix must be in following range: [2..36]");
}

TEST(CRBigIntegerTest, BitwiseWithNegativeOperands) {
  // Operands of one and two words, against the two's complement of int64_t.
  const int64_t Values[] = {
      0, 1, 7, 0xFFFFFFFF, 0x100000000, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF00000001, INT64_MAX};
  for (int64_t A : Values)
    for (int64_t B : Values)
      for (int64_t SA : {A, -A})
        for (int64_t SB : {B, -B}) {
          SCOPED_TRACE(std::to_string(SA) + " and " + std::to_string(SB));
          const TBigInteger X(SA), Y(SB);
          EXPECT_EQ(X.And_(Y)->ToString(), Utf8ToString(std::to_string(SA & SB)));
          EXPECT_EQ(X.Or_(Y)->ToString(), Utf8ToString(std::to_string(SA | SB)));
          EXPECT_EQ(X.Xor_(Y)->ToString(), Utf8ToString(std::to_string(SA ^ SB)));
          TBigInteger Self(X);
          Self.XorSelf(Y);
          EXPECT_TRUE(Self.Equal(*X.Xor_(Y)));
        }
  // The sign comes from the value, not from the top bit of the top word.
  EXPECT_EQ(TBigInteger(-1).And_(TBigInteger(0x80000000))->ToString(16), u"80000000");
  EXPECT_EQ(TBigInteger(0x80000000).Or_(TBigInteger(1))->ToString(16), u"80000001");
  EXPECT_EQ(TBigInteger(-4294967296).Or_(TBigInteger(7))->ToString(), u"-4294967289");
}

TEST(CRBigIntegerTest, NegativeValuesCompareByValue) {
  const TBigInteger Minus2p32(-4294967296), Max32(4294967295), MinusOne(-1);
  const TBig Sum = Minus2p32.Add(Max32);
  EXPECT_TRUE(Sum->Equal(MinusOne));
  EXPECT_EQ(Sum->Compare(MinusOne), 0);
  EXPECT_EQ(Sum->GetData(), MinusOne.GetData());
  EXPECT_TRUE(TBigInteger(-2).Add(TBigInteger(1))->Equal(MinusOne));
  EXPECT_TRUE(TBigInteger(int64_t(-1) << 40).Less(MinusOne));
  EXPECT_FALSE(MinusOne.Greater(TBigInteger(0)));
  EXPECT_TRUE(Minus2p32.Less(*Minus2p32.Add(1)));
  EXPECT_FALSE(MinusOne.Equal(nullptr));
  EXPECT_TRUE(MinusOne.IsNegative());
  EXPECT_EQ(MinusOne.GetData(), std::vector<uint32_t>{0xFFFFFFFF});
  EXPECT_EQ(Minus2p32.GetData(), std::vector<uint32_t>{0});
  EXPECT_EQ(TBigInteger(int64_t(-4294967297)).GetData(),
            (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFE}));
  EXPECT_EQ(MinusOne.IntValue(), 0xFFFFFFFFu);
  EXPECT_EQ(MinusOne.ToString(), u"-1");
  EXPECT_EQ(TBigInteger(-1, true).ToString(16), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(TBigInteger(-7).Mod_(TBigInteger(3))->ToString(), u"2");
  EXPECT_EQ(TBigInteger(-7).Div_(TBigInteger(3))->ToString(), u"-2");
  EXPECT_EQ(TBigInteger(7).Mod_(TBigInteger(-3))->ToString(), u"1");
}

TEST(CRBigIntegerTest, BytesAndWords) {
  const TBigInteger V(0x0100);
  EXPECT_EQ(ToHex(V.GetBytes()), "0100");
  EXPECT_EQ(ToHex(V.GetBytes(4)), "00000100");
  EXPECT_EQ(ToHex(V.GetBytesLE()), "0001");
  EXPECT_EQ(ToHex(TBigInteger(0).GetBytes()), "00");
  EXPECT_EQ(ToHex(TBigInteger(0).GetBytes(3)), "000000");
  EXPECT_EQ(ToHex(TBigInteger::GetBigIntegerLE(renovo::Hex("00010000"))), "0100");
  TBytes Dest(6, 0xEE);
  EXPECT_EQ(TBigInteger::PutBigIntegerLE(TBigInteger(0x010203), Dest, 2), 3);
  EXPECT_EQ(ToHex(Dest), "eeee030201ee");
  EXPECT_EQ(TBigInteger(renovo::Hex("00000000ff")).ToString(), u"255");
  EXPECT_EQ(TBigInteger(renovo::Hex("0102030405"), 1, 3).ToString(16), u"20304");
  EXPECT_EQ(TBigInteger(std::vector<uint32_t>{1, 2}).ToString(16), u"100000002");
  EXPECT_EQ(TBigInteger(int64_t(5)).GetBit(2), 1);
  EXPECT_EQ(TBigInteger(int64_t(5)).GetBit(1), 0);
  TBigInteger S(0);
  S.SetBit(70);
  EXPECT_EQ(S.BitCount(), 71);
  EXPECT_EQ(TBigInteger().BitCount(), 0);
  EXPECT_EQ(TBigInteger().ToString(), u"0");
  const std::function<void()> Raising[] = {
      [&] { V.GetBytes(1); },
      [&] { V.GetBytes(0); },
      [&] { TBigInteger(renovo::Hex("0102"), 1, 2); },
      [&] { TBigInteger::GetBigIntegerLE(renovo::Hex("01"), 0, 2); },
      [&] { TBigInteger::PutBigIntegerLE(TBigInteger(0x010203), Dest, 4); },
  };
  for (const auto& Body : Raising)
    ExpectThrowsWithMessage<EBigIntegerError>(Body, u"Invalid input arguments");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(-1).GetBytes(); },
                                            u"Value negative underflow");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(-1).BitCount(); },
                                            u"Value negative underflow");
  TBigInteger Target(3);
  Target.Assign(&V);
  EXPECT_TRUE(Target.Equal(V));
  Target.Assign(nullptr);
  EXPECT_TRUE(Target.Equal(V));
  TScRandomLFSR NotBig;
  ExpectThrowsWithMessage<EConvertError>([&] { Target.Assign(&NotBig); },
                                         u"Cannot assign a TScRandomLFSR to a TBigInteger");
}

TEST(CRBigIntegerTest, FromBcd) {
  struct Case {
    const char* Text;
    const char16_t* Value; // nullptr: raises
  };
  const Case Cases[] = {
      {"0", u"0"},
      {"12", u"12"},
      {"12.00", u"12"},
      {"123456789012345678901234567890123456789", u"123456789012345678901234567890123456789"},
      {"-0", u"0"},
      {"-12.5", nullptr},
      {"12.5", nullptr},
      {"-3", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    const TBcd Bcd = StrToBcd(Utf8ToString(C.Text));
    if (C.Value)
      EXPECT_EQ(TBigInteger(Bcd).ToString(), C.Value);
    else
      EXPECT_THROW(TBigInteger{Bcd}, EBigIntegerError);
  }
}

// ---------------------------------------------------------------------------
// Binary fields against a bit-by-bit reference

using TPoly = std::vector<bool>;

TPoly PolyOf(const TBigInteger& V) {
  TPoly P(size_t(V.BitCount()));
  for (size_t I = 0; I < P.size(); ++I)
    P[I] = V.GetBit(int(I));
  return P;
}

TPoly PolyReduce(TPoly A, const TPoly& F) {
  const size_t M = F.size() - 1;
  for (size_t I = A.size(); I-- > M;)
    if (A[I])
      for (size_t J = 0; J <= M; ++J)
        if (F[J])
          A[I - M + J] = !A[I - M + J];
  A.resize(std::min(A.size(), M));
  while (!A.empty() && !A.back())
    A.pop_back();
  return A;
}

TPoly PolyMul(const TPoly& A, const TPoly& B) {
  TPoly R(A.size() + B.size(), false);
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I])
      for (size_t J = 0; J < B.size(); ++J)
        if (B[J])
          R[I + J] = !R[I + J];
  return R;
}

TEST(CRBigIntegerTest, BinaryFieldsMatchReference) {
  struct Field {
    std::vector<int> Exponents;
  };
  const Field Fields[] = {
      {{4, 1, 0}},         {{32, 7, 3, 2, 0}}, {{63, 1, 0}},   {{64, 4, 3, 1, 0}},
      {{163, 7, 6, 3, 0}}, {{233, 74, 0}},     {{409, 87, 0}}, {{571, 10, 5, 2, 0}},
  };
  TTestRandom Rand(7);
  for (const Field& F : Fields) {
    SCOPED_TRACE(F.Exponents[0]);
    TBigInteger Mod(0);
    for (int E : F.Exponents)
      Mod.SetBit(E);
    EXPECT_THROW(TBigInteger(5).Mod_GF2m(Mod), EBigIntegerError); // not prepared yet
    EXPECT_EQ(Mod.GetSetBitsArray(), F.Exponents);
    const TPoly FP = PolyOf(Mod);
    for (int Round = 0; Round < 20; ++Round) {
      const int M = F.Exponents[0];
      const TBigInteger A(Rand.Bytes(size_t(Rand.Int(1, (M + 7) / 8)))),
          B(Rand.Bytes(size_t(Rand.Int(1, (M + 7) / 8))));
      const TBigInteger Wide(Rand.Bytes(size_t(Rand.Int(1, 2 * M / 8 + 4))));
      EXPECT_EQ(PolyOf(*Wide.Mod_GF2m(Mod)), PolyReduce(PolyOf(Wide), FP));
      const TBig RA = A.Mod_GF2m(Mod), RB = B.Mod_GF2m(Mod);
      const TBig Prod = RA->ModMul_GF2m(*RB, Mod);
      EXPECT_EQ(PolyOf(*Prod), PolyReduce(PolyMul(PolyOf(*RA), PolyOf(*RB)), FP));
      EXPECT_EQ(PolyOf(*RA->ModSqr_GF2m(Mod)), PolyReduce(PolyMul(PolyOf(*RA), PolyOf(*RA)), FP));
      EXPECT_TRUE(RA->ModMul_GF2m(*RA, Mod)->Equal(*RA->ModSqr_GF2m(Mod)));
      if (RB->IsZero())
        continue;
      const TBig Inv = RB->ModInv_GF2m(Mod);
      EXPECT_EQ(RB->ModMul_GF2m(*Inv, Mod)->ToString(), u"1");
      EXPECT_TRUE(Prod->ModDiv_GF2m(*RB, Mod)->Equal(*RA));
    }
  }
  // GF(2^4) with x^4 + x + 1.
  TBigInteger F(0x13);
  F.PrepareForGF2mCalc();
  EXPECT_EQ(TBigInteger(8).ModMul_GF2m(TBigInteger(2), F)->ToString(), u"3");
  EXPECT_EQ(TBigInteger(2).ModInv_GF2m(F)->ToString(), u"9");
  EXPECT_EQ(TBigInteger(8).ModSqr_GF2m(F)->ToString(), u"12");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(0).ModInv_GF2m(F); },
                                            u"Invalid input arguments");
  ExpectThrowsWithMessage<EBigIntegerError>([&] { TBigInteger(0x13 << 2).ModInv_GF2m(F); },
                                            u"Invalid input arguments");
  for (int Bad : {0x11 /* x^4 + 1 */, 0x17 /* four terms */, 0x16 /* no constant term */}) {
    TBigInteger P(Bad);
    ExpectThrowsWithMessage<EBigIntegerError>([&] { P.PrepareForGF2mCalc(); },
                                              u"Invalid input arguments");
  }
}

} // namespace
} // namespace renovo
