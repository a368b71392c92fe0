// bench/CRBigIntegerBench.cpp - modular exponentiation with 2048-bit base,
// exponent and modulus (the size of a Diffie-Hellman key exchange) against
// OpenSSL's BN_mod_exp on the same values, counted in operations per second.
// Goal: at least half of OpenSSL's rate for an odd modulus; the even modulus,
// which key exchange never uses, is reported without a goal.
#include "BenchRatio.h"

#include "net/CRBigInteger.h"

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace renovo {
namespace {

constexpr int Bytes = 256;

struct TOperands {
  TBytes Base, Exp, Mod;
};

TOperands MakeOperands(bool OddModulus) {
  std::mt19937_64 Engine(OddModulus ? 2048 : 2049);
  TOperands O;
  for (TBytes* B : {&O.Base, &O.Exp, &O.Mod}) {
    B->resize(Bytes);
    for (uint8_t& Byte : *B)
      Byte = static_cast<uint8_t>(Engine());
  }
  O.Mod[0] |= 0x80;
  O.Exp[0] |= 0x80;
  if (OddModulus)
    O.Mod[Bytes - 1] |= 1;
  else
    O.Mod[Bytes - 1] &= 0xFE;
  O.Base[0] &= 0x7F; // below the modulus
  return O;
}

void RegisterModPow(const char* Name, bool OddModulus, double Goal) {
  RegisterPair(
      Name, Goal, "openssl BN_mod_exp",
      [OddModulus](TBenchState& State) {
        const TOperands O = MakeOperands(OddModulus);
        const TBigInteger Base(O.Base), Exp(O.Exp), Mod(O.Mod);
        for (auto _ : State)
          benchmark::DoNotOptimize(Base.ModPow(Exp, Mod));
        State.SetItemsProcessed(State.Iterations());
      },
      [OddModulus](TBenchState& State) {
        const TOperands O = MakeOperands(OddModulus);
        BIGNUM* Base = BN_bin2bn(O.Base.data(), Bytes, nullptr);
        BIGNUM* Exp = BN_bin2bn(O.Exp.data(), Bytes, nullptr);
        BIGNUM* Mod = BN_bin2bn(O.Mod.data(), Bytes, nullptr);
        BIGNUM* R = BN_new();
        BN_CTX* Ctx = BN_CTX_new();
        for (auto _ : State) {
          BN_mod_exp(R, Base, Exp, Mod, Ctx);
          benchmark::DoNotOptimize(R);
        }
        BN_CTX_free(Ctx);
        BN_free(R);
        BN_free(Mod);
        BN_free(Exp);
        BN_free(Base);
        State.SetItemsProcessed(State.Iterations());
      });
}

const bool Registered = [] {
  RegisterModPow("ModPow 2048 odd modulus", /*OddModulus=*/true, 0.5);
  RegisterModPow("ModPow 2048 even modulus", /*OddModulus=*/false, 0);
  return true;
}();

} // namespace
} // namespace renovo
