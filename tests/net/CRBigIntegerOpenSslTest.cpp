// Differential tests of the big integers against OpenSSL's BIGNUM (Linux
// only): arithmetic, shifts, modular arithmetic with both limb widths, gcd,
// inverses, primality, radix text and bitwise operations on random values.
#include "CryptoOpenSsl.h"

#include "net/CRBigInteger.h"
#include "net/CRRNG.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

using TBig = TBigInteger::TPtr;

struct TBnFree {
  void operator()(BIGNUM* B) const { BN_free(B); }
};
using TBn = std::unique_ptr<BIGNUM, TBnFree>;

struct TCtx {
  BN_CTX* Ctx = BN_CTX_new();
  ~TCtx() { BN_CTX_free(Ctx); }
};

TBn BnFromHex(const std::string& Text) {
  BIGNUM* B = nullptr;
  BN_hex2bn(&B, Text.c_str());
  return TBn(B);
}

// Upper-case hex without the leading zero OpenSSL writes for whole bytes.
std::string BnHex(const BIGNUM* B) {
  char* S = BN_bn2hex(B);
  std::string R(S);
  OPENSSL_free(S);
  const size_t Sign = R[0] == '-' ? 1 : 0;
  while (R.size() > Sign + 1 && R[Sign] == '0')
    R.erase(Sign, 1);
  return R;
}

std::string BnDec(const BIGNUM* B) {
  char* S = BN_bn2dec(B);
  std::string R(S);
  OPENSSL_free(S);
  return R;
}

TBn ToBn(const TBigInteger& V) {
  return BnFromHex(StringToUtf8(V.ToString(16)));
}

TBig FromBn(const BIGNUM* B) {
  return std::make_unique<TBigInteger>(Utf8ToString(BnHex(B)), 16);
}

std::string OurHex(const TBigInteger& V) {
  return StringToUtf8(V.ToString(16));
}

// Values around word boundaries, both signs, and random ones of 1 to 40 words.
std::vector<TBn> SampleBns(uint64_t Seed, int RandomCount) {
  std::vector<TBn> Values;
  for (const char* H :
       {"0", "1", "2", "3", "7", "FFFFFFFF", "100000000", "FFFFFFFFFFFFFFFF", "10000000000000000",
        "80000000", "7FFFFFFF00000001", "FFFFFFFF00000000FFFFFFFF"}) {
    Values.push_back(BnFromHex(H));
    Values.push_back(BnFromHex(std::string("-") + H));
  }
  TTestRandom Rand(Seed);
  for (int I = 0; I < RandomCount; ++I) {
    const TBytes Bytes = Rand.Bytes(size_t(Rand.Int(1, 160)));
    TBn B(BN_bin2bn(Bytes.data(), int(Bytes.size()), nullptr));
    BN_set_negative(B.get(), Rand.Int(0, 1));
    Values.push_back(std::move(B));
  }
  return Values;
}

TEST(CRBigIntegerTest, ArithmeticMatchesOpenSsl) {
  TCtx C;
  const std::vector<TBn> Values = SampleBns(1, 40);
  for (const TBn& A : Values)
    for (const TBn& B : Values) {
      SCOPED_TRACE(BnHex(A.get()) + " and " + BnHex(B.get()));
      const TBig X = FromBn(A.get()), Y = FromBn(B.get());
      TBn R(BN_new()), Q(BN_new());
      BN_add(R.get(), A.get(), B.get());
      EXPECT_EQ(OurHex(*X->Add(*Y)), BnHex(R.get()));
      BN_sub(R.get(), A.get(), B.get());
      EXPECT_EQ(OurHex(*X->Minus(*Y)), BnHex(R.get()));
      BN_mul(R.get(), A.get(), B.get(), C.Ctx);
      EXPECT_EQ(OurHex(*X->Mul(*Y)), BnHex(R.get()));
      EXPECT_EQ(X->Compare(*Y), BN_cmp(A.get(), B.get()));
      if (BN_is_zero(B.get()))
        continue;
      BN_div(Q.get(), R.get(), A.get(), B.get(), C.Ctx); // truncating
      EXPECT_EQ(OurHex(*X->Div_(*Y)), BnHex(Q.get()));
      BN_nnmod(R.get(), A.get(), B.get(), C.Ctx); // in [0, |B|)
      EXPECT_EQ(OurHex(*X->Mod_(*Y)), BnHex(R.get()));
    }
}

TEST(CRBigIntegerTest, ShiftsMatchOpenSsl) {
  const std::vector<TBn> Values = SampleBns(2, 20);
  for (const TBn& A : Values) {
    if (BN_is_negative(A.get()))
      continue;
    const TBig X = FromBn(A.get());
    for (int Shift : {0, 1, 5, 31, 32, 33, 64, 95, 200}) {
      SCOPED_TRACE(BnHex(A.get()) + " by " + std::to_string(Shift));
      TBn R(BN_new());
      BN_lshift(R.get(), A.get(), Shift);
      EXPECT_EQ(OurHex(*X->Shl_(Shift)), BnHex(R.get()));
      BN_rshift(R.get(), A.get(), Shift);
      EXPECT_EQ(OurHex(*X->Shr_(Shift)), BnHex(R.get()));
    }
  }
}

TEST(CRBigIntegerTest, ModularArithmeticMatchesOpenSsl) {
  ForEachLimbWidth([] {
    TCtx C;
    TTestRandom Rand(3);
    auto Random = [&](int Bytes) {
      const TBytes B = Rand.Bytes(size_t(Bytes));
      return TBn(BN_bin2bn(B.data(), int(B.size()), nullptr));
    };
    for (int Bytes : {1, 3, 4, 5, 8, 12, 16, 33, 64, 128, 256}) {
      for (int Round = 0; Round < 6; ++Round) {
        TBn N = Random(Bytes), Base = Random(Rand.Int(1, Bytes + 8)),
            E = Random(Rand.Int(1, Bytes));
        if (Round % 2 == 0)
          BN_set_bit(N.get(), 0); // odd moduli take the Montgomery path, even ones Barrett
        else
          BN_clear_bit(N.get(), 0);
        if (BN_is_zero(N.get()) || BN_is_one(N.get()))
          continue;
        SCOPED_TRACE(BnHex(Base.get()) + " ^ " + BnHex(E.get()) + " mod " + BnHex(N.get()));
        TBn R(BN_new());
        BN_mod_exp(R.get(), Base.get(), E.get(), N.get(), C.Ctx);
        const TBig X = FromBn(Base.get()), Y = FromBn(E.get()), M = FromBn(N.get());
        EXPECT_EQ(OurHex(*X->ModPow(*Y, *M)), BnHex(R.get()));
        EXPECT_EQ(OurHex(*X->ModPow(*Y, *M->Negate())), BnHex(R.get()));

        BN_gcd(R.get(), Base.get(), N.get(), C.Ctx);
        EXPECT_EQ(OurHex(*X->gcd(*M)), BnHex(R.get()));
        EXPECT_EQ(OurHex(*X->Negate()->gcd(*M)), BnHex(R.get()));
        if (BN_mod_inverse(R.get(), Base.get(), N.get(), C.Ctx))
          EXPECT_EQ(OurHex(*X->ModInverse(*M)), BnHex(R.get()));
        else
          ExpectThrowsWithMessage<EBigIntegerError>([&] { X->ModInverse(*M); },
                                                    u"The BigInteger value has no inverse");
      }
    }
  });
}

TEST(CRBigIntegerTest, PrimalityMatchesOpenSsl) {
  TCtx C;
  // Products of two large primes and large primes from OpenSSL.
  for (int Bits : {64, 256, 512}) {
    TBn P(BN_new()), Q(BN_new()), N(BN_new());
    BN_generate_prime_ex(P.get(), Bits, 0, nullptr, nullptr, nullptr);
    BN_generate_prime_ex(Q.get(), Bits, 0, nullptr, nullptr, nullptr);
    BN_mul(N.get(), P.get(), Q.get(), C.Ctx);
    EXPECT_TRUE(FromBn(P.get())->IsProbablePrime(10)) << BnHex(P.get());
    EXPECT_FALSE(FromBn(N.get())->IsProbablePrime(10)) << BnHex(N.get());
  }
  TScRandomLFSR Rand;
  for (int Bits : {64, 160}) {
    const TBig P = TBigInteger::GenPseudoPrime(Bits, 10, Rand);
    EXPECT_EQ(BN_check_prime(ToBn(*P).get(), C.Ctx, nullptr), 1) << OurHex(*P);
  }
}

TEST(CRBigIntegerTest, RadixTextMatchesOpenSsl) {
  for (const TBn& A : SampleBns(5, 30)) {
    const std::string Dec = BnDec(A.get());
    SCOPED_TRACE(Dec);
    const TBigInteger V(Utf8ToString(Dec), 10);
    EXPECT_EQ(StringToUtf8(V.ToString()), Dec);
    EXPECT_EQ(OurHex(V), BnHex(A.get()));
  }
}

// Two's complement of V over Bits bits, through OpenSSL: the reference of the
// bitwise operations.
TBn TwosOf(const BIGNUM* V, int Bits, BN_CTX* Ctx) {
  TBn Mod(BN_new()), R(BN_new());
  BN_set_bit(Mod.get(), Bits);
  BN_nnmod(R.get(), V, Mod.get(), Ctx);
  return R;
}

TEST(CRBigIntegerTest, BitwiseWithNegativeOperandsMatchesOpenSsl) {
  TCtx C;
  const std::vector<TBn> Values = SampleBns(6, 16);
  constexpr int Bits = 1400; // wider than every sample, so the top bit is the sign
  for (const TBn& A : Values)
    for (const TBn& B : Values) {
      SCOPED_TRACE(BnHex(A.get()) + " and " + BnHex(B.get()));
      const TBn TA = TwosOf(A.get(), Bits, C.Ctx), TB = TwosOf(B.get(), Bits, C.Ctx);
      uint8_t BytesA[Bits / 8], BytesB[Bits / 8];
      BN_bn2binpad(TA.get(), BytesA, Bits / 8);
      BN_bn2binpad(TB.get(), BytesB, Bits / 8);
      const TBig X = FromBn(A.get()), Y = FromBn(B.get());
      for (int Op = 0; Op < 3; ++Op) {
        uint8_t Out[Bits / 8];
        for (int I = 0; I < Bits / 8; ++I)
          Out[I] = Op == 0   ? BytesA[I] & BytesB[I]
                   : Op == 1 ? BytesA[I] | BytesB[I]
                             : BytesA[I] ^ BytesB[I];
        TBn R(BN_bin2bn(Out, Bits / 8, nullptr));
        if (Out[0] & 0x80) {
          TBn Mod(BN_new());
          BN_set_bit(Mod.get(), Bits);
          BN_sub(R.get(), R.get(), Mod.get());
        }
        const TBig Got = Op == 0 ? X->And_(*Y) : Op == 1 ? X->Or_(*Y) : X->Xor_(*Y);
        EXPECT_EQ(OurHex(*Got), BnHex(R.get())) << "op " << Op;
        if (Op == 2) {
          TBigInteger Self(*X);
          Self.XorSelf(*Y);
          EXPECT_TRUE(Self.Equal(*Got));
        }
      }
    }
}

} // namespace
} // namespace renovo
