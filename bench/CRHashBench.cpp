// bench/CRHashBench.cpp - the digests against OpenSSL's on the same 16 KiB
// buffer. Goal: at least 0.7 of OpenSSL's throughput for MD5, SHA-1, SHA-256
// and SHA-512.
#include "BenchRatio.h"

#include "net/CRHash.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace renovo {
namespace {

constexpr size_t BufferSize = 16 * 1024;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> Data = [] {
    std::vector<uint8_t> D(BufferSize);
    for (size_t I = 0; I < D.size(); ++I)
      D[I] = static_cast<uint8_t>(I * 131 + 7);
    return D;
  }();
  return Data;
}

void RegisterDigest(const char* Name, const char* OpenSslName, TClass Class) {
  RegisterPair(
      Name, 0.7, "openssl",
      [Class](TBenchState& State) {
        std::unique_ptr<THashAlgorithm> Hash(static_cast<THashAlgorithm*>(Class->Create()));
        const auto& Data = Buffer();
        for (auto _ : State)
          benchmark::DoNotOptimize(Hash->ComputeHash(Data.data(), 0, int(Data.size())).data());
        State.SetBytesProcessed(int64_t(State.Iterations()) * int64_t(BufferSize));
      },
      [OpenSslName](TBenchState& State) {
        EVP_MD* Md = EVP_MD_fetch(nullptr, OpenSslName, nullptr);
        EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
        const auto& Data = Buffer();
        unsigned char Out[EVP_MAX_MD_SIZE];
        unsigned Len = 0;
        for (auto _ : State) {
          EVP_DigestInit_ex2(Ctx, Md, nullptr);
          EVP_DigestUpdate(Ctx, Data.data(), Data.size());
          EVP_DigestFinal_ex(Ctx, Out, &Len);
          benchmark::DoNotOptimize(Out);
        }
        EVP_MD_CTX_free(Ctx);
        EVP_MD_free(Md);
        State.SetBytesProcessed(int64_t(State.Iterations()) * int64_t(BufferSize));
      });
}

const bool Registered = [] {
  RegisterDigest("MD5", "MD5", THash_MD5::StaticClass());
  RegisterDigest("SHA-1", "SHA1", THash_SHA1::StaticClass());
  RegisterDigest("SHA-256", "SHA256", THash_SHA2_256::StaticClass());
  RegisterDigest("SHA-512", "SHA512", THash_SHA2_512::StaticClass());
  return true;
}();

} // namespace
} // namespace renovo
