// Fuzzes the big integers against OpenSSL's BIGNUM: the input gives three
// signed values and a radix; sums, differences, products, quotients,
// remainders, shifts, gcd, modular inverse and exponentiation, bitwise
// operations (against two's complement through BIGNUM) and radix text must
// all agree by value.
#include "net/CRBigInteger.h"
#include "net/NetInit.h"

#include <openssl/bn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace renovo {
namespace {

void Check(bool Ok, const char* What) {
  if (!Ok) {
    std::fprintf(stderr, "big integer fuzzer: %s\n", What);
    std::abort();
  }
}

struct TBn {
  BIGNUM* B = BN_new();
  TBn() = default;
  TBn(const TBn&) = delete;
  TBn& operator=(const TBn&) = delete;
  ~TBn() { BN_free(B); }
};

std::string Hex(const BIGNUM* B) {
  char* S = BN_bn2hex(B);
  std::string R(S);
  OPENSSL_free(S);
  const size_t Sign = R[0] == '-' ? 1 : 0;
  while (R.size() > Sign + 1 && R[Sign] == '0')
    R.erase(Sign, 1);
  return R;
}

std::string Hex(const TBigInteger& V) {
  return StringToUtf8(V.ToString(16));
}

void Same(const TBigInteger& Ours, const BIGNUM* Theirs, const char* What) {
  Check(Hex(Ours) == Hex(Theirs), What);
}

// Takes a value of up to Max bytes from the input: a length byte, then bytes.
void Take(const uint8_t*& P, const uint8_t* End, size_t Max, TBn& Out, TBytes& Bytes) {
  size_t N = P < End ? *P++ % (Max + 1) : 0;
  N = std::min<size_t>(N, size_t(End - P));
  Bytes.assign(P, P + N);
  P += N;
  BN_bin2bn(Bytes.data(), int(N), Out.B);
}

// The bitwise operation Op of A and B as two's complement over Bits bits.
void BitwiseReference(const BIGNUM* A, const BIGNUM* B, int Op, BIGNUM* R, BN_CTX* Ctx) {
  const int Bits = 8 * (std::max(BN_num_bytes(A), BN_num_bytes(B)) + 2);
  TBn Mod, TA, TB;
  BN_set_bit(Mod.B, Bits);
  BN_nnmod(TA.B, A, Mod.B, Ctx);
  BN_nnmod(TB.B, B, Mod.B, Ctx);
  std::string SA(size_t(Bits / 8), '\0'), SB(size_t(Bits / 8), '\0');
  BN_bn2binpad(TA.B, reinterpret_cast<uint8_t*>(SA.data()), Bits / 8);
  BN_bn2binpad(TB.B, reinterpret_cast<uint8_t*>(SB.data()), Bits / 8);
  for (size_t I = 0; I < SA.size(); ++I)
    SA[I] = char(Op == 0 ? SA[I] & SB[I] : Op == 1 ? SA[I] | SB[I] : SA[I] ^ SB[I]);
  BN_bin2bn(reinterpret_cast<const uint8_t*>(SA.data()), Bits / 8, R);
  if (SA[0] & 0x80)
    BN_sub(R, R, Mod.B);
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&NetLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2)
    return 0;
  const uint8_t Signs = Data[0];
  const int Radix = 2 + Data[1] % 35;
  const uint8_t* P = Data + 2;
  const uint8_t* End = Data + Size;
  TBn A, B, M;
  TBytes BA, BB, BM;
  Take(P, End, 200, A, BA);
  Take(P, End, 200, B, BB);
  Take(P, End, 96, M, BM);
  BN_set_negative(A.B, Signs & 1);
  BN_set_negative(B.B, (Signs >> 1) & 1);
  TBigInteger X(BA), Y(BB), N(BM);
  if (Signs & 1)
    X.Assign(X.Negate().get());
  if ((Signs >> 1) & 1)
    Y.Assign(Y.Negate().get());
  BN_CTX* Ctx = BN_CTX_new();
  TBn R, Q;

  Same(X, A.B, "value");
  BN_add(R.B, A.B, B.B);
  Same(*X.Add(Y), R.B, "add");
  BN_sub(R.B, A.B, B.B);
  Same(*X.Minus(Y), R.B, "minus");
  BN_mul(R.B, A.B, B.B, Ctx);
  Same(*X.Mul(Y), R.B, "mul");
  Check(X.Compare(Y) == BN_cmp(A.B, B.B), "compare");
  if (!BN_is_zero(B.B)) {
    BN_div(Q.B, R.B, A.B, B.B, Ctx);
    Same(*X.Div_(Y), Q.B, "div");
    BN_nnmod(R.B, A.B, B.B, Ctx);
    Same(*X.Mod_(Y), R.B, "mod");
  }
  for (int Op = 0; Op < 3; ++Op) {
    BitwiseReference(A.B, B.B, Op, R.B, Ctx);
    Same(Op == 0 ? *X.And_(Y) : Op == 1 ? *X.Or_(Y) : *X.Xor_(Y), R.B, "bitwise");
  }
  const int Shift = Signs >> 2;
  if (!BN_is_negative(A.B)) {
    BN_lshift(R.B, A.B, Shift);
    Same(*X.Shl_(Shift), R.B, "shl");
    BN_rshift(R.B, A.B, Shift);
    Same(*X.Shr_(Shift), R.B, "shr");
  }
  Check(TBigInteger(X.ToString(Radix), Radix).Equal(X), "radix text");
  BN_gcd(R.B, A.B, B.B, Ctx);
  Same(*X.gcd(Y), R.B, "gcd");

  if (!BN_is_zero(M.B) && !BN_is_one(M.B)) {
    const bool HasInverse = BN_mod_inverse(R.B, A.B, M.B, Ctx) != nullptr;
    try {
      const TBigInteger::TPtr Inverse = X.ModInverse(N);
      Check(HasInverse, "inverse where there is none");
      Same(*Inverse, R.B, "inverse");
    } catch (const EBigIntegerError&) {
      Check(!HasInverse, "no inverse where there is one");
    }
    TBn AbsA, AbsB;
    BN_copy(AbsA.B, A.B);
    BN_set_negative(AbsA.B, 0);
    BN_copy(AbsB.B, B.B);
    BN_set_negative(AbsB.B, 0);
    if (BN_num_bytes(AbsB.B) <= 64) {
      BN_mod_exp(R.B, AbsA.B, AbsB.B, M.B, Ctx);
      Same(*X.Abs()->ModPow(*Y.Abs(), N), R.B, "modpow");
    }
  }
  BN_CTX_free(Ctx);
  return 0;
}
