// bench/CRCipherBench.cpp - AES against OpenSSL's on the same 16 KiB buffer.
// Goal: at least 0.5 of OpenSSL's throughput for AES-128 and AES-256 in CBC
// decryption and in CTR; CBC encryption and GCM are shown without a goal.
#include "BenchRatio.h"

#include "net/CRCipher.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr size_t BufferSize = 16 * 1024;

void RegisterAes(int KeyBits, TCipherMode Mode, bool Decrypt, double Goal) {
  const char* ModeName = Mode == cmCBC ? "CBC" : Mode == cmCTR ? "CTR" : "GCM";
  const std::string Name = "AES-" + std::to_string(KeyBits) + "-" + ModeName +
                           (Mode == cmCBC ? (Decrypt ? " decrypt" : " encrypt") : "");
  const std::string OpenSslName = "AES-" + std::to_string(KeyBits) + "-" + ModeName;
  const TBytes Key(static_cast<size_t>(KeyBits / 8), 0x3C);
  const TBytes IV(Mode == cmGCM ? 12 : 16, 0xA5);
  RegisterPair(
      Name, Goal, "openssl",
      [=](TBenchState& State) {
        TCipher_Rijndael Aes;
        Aes.SetMode(Mode);
        Aes.SetKey(Key);
        std::vector<uint8_t> Data(BufferSize, 0x5A);
        for (auto _ : State) {
          Aes.SetIV(IV);
          if (Decrypt)
            Aes.DecodeBuffer(Data.data(), Data.data(), int(Data.size()));
          else
            Aes.EncodeBuffer(Data.data(), Data.data(), int(Data.size()));
          benchmark::DoNotOptimize(Data.data());
        }
        State.SetBytesProcessed(int64_t(State.Iterations()) * int64_t(BufferSize));
      },
      [=](TBenchState& State) {
        EVP_CIPHER* Cipher = EVP_CIPHER_fetch(nullptr, OpenSslName.c_str(), nullptr);
        EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
        const int Enc = Decrypt ? 0 : 1;
        EVP_CipherInit_ex2(Ctx, Cipher, Key.data(), IV.data(), Enc, nullptr);
        EVP_CIPHER_CTX_set_padding(Ctx, 0);
        std::vector<uint8_t> Data(BufferSize, 0x5A);
        int N = 0;
        unsigned char Tag[16];
        for (auto _ : State) {
          EVP_CipherInit_ex2(Ctx, nullptr, nullptr, IV.data(), Enc, nullptr);
          EVP_CipherUpdate(Ctx, Data.data(), &N, Data.data(), int(Data.size()));
          if (Mode == cmGCM) {
            EVP_CipherFinal_ex(Ctx, Data.data() + N, &N);
            EVP_CIPHER_CTX_ctrl(Ctx, EVP_CTRL_GCM_GET_TAG, 16, Tag);
          }
          benchmark::DoNotOptimize(Data.data());
        }
        EVP_CIPHER_CTX_free(Ctx);
        EVP_CIPHER_free(Cipher);
        State.SetBytesProcessed(int64_t(State.Iterations()) * int64_t(BufferSize));
      });
}

const bool Registered = [] {
  for (int Bits : {128, 256}) {
    RegisterAes(Bits, cmCBC, true, 0.5);
    RegisterAes(Bits, cmCTR, false, 0.5);
  }
  RegisterAes(128, cmCBC, false, 0);
  RegisterAes(128, cmGCM, false, 0);
  return true;
}();

} // namespace
} // namespace renovo
