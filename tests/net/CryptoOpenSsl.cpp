// tests/net/CryptoOpenSsl.cpp - OpenSSL's results for the differential crypto
// tests (Linux only).
#include "CryptoOpenSsl.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace renovo {

// The default and legacy providers, loaded on first use and unloaded at exit so
// that the leak checker sees nothing of them.
static void LoadProviders() {
  struct TProviders {
    OSSL_PROVIDER* Default = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* Legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ~TProviders() {
      if (Legacy)
        OSSL_PROVIDER_unload(Legacy);
      if (Default)
        OSSL_PROVIDER_unload(Default);
    }
  };
  static const TProviders Providers;
  if (!Providers.Default || !Providers.Legacy)
    throw std::runtime_error("OpenSSL providers default and legacy are needed");
}

static void Check(int Ok, const char* What) {
  if (Ok <= 0)
    throw std::runtime_error(std::string("OpenSSL call failed: ") + What);
}

TBytes OsslDigest(const char* Name, const TBytes& Data) {
  LoadProviders();
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> Md(EVP_MD_fetch(nullptr, Name, nullptr),
                                                     EVP_MD_free);
  Check(Md != nullptr, Name);
  TBytes Out(static_cast<size_t>(EVP_MD_get_size(Md.get())));
  unsigned Len = 0;
  Check(EVP_Digest(Data.data(), Data.size(), Out.data(), &Len, Md.get(), nullptr), "EVP_Digest");
  return Out;
}

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using TCipherPtr = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

TBytes OsslCrypt(const std::string& Name, bool Encrypt, const TBytes& Key, const TBytes& IV,
                 const TBytes& Data) {
  LoadProviders();
  TCipherPtr Cipher(EVP_CIPHER_fetch(nullptr, Name.c_str(), nullptr), EVP_CIPHER_free);
  Check(Cipher != nullptr, Name.c_str());
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const int Enc = Encrypt ? 1 : 0;
  Check(EVP_CipherInit_ex2(Ctx.get(), Cipher.get(), nullptr, nullptr, Enc, nullptr), "init");
  Check(EVP_CIPHER_CTX_set_key_length(Ctx.get(), static_cast<int>(Key.size())), "key length");
  Check(EVP_CipherInit_ex2(Ctx.get(), nullptr, Key.data(), IV.empty() ? nullptr : IV.data(), Enc,
                           nullptr),
        "key");
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  TBytes Out(Data.size() + 64);
  int N = 0, Final = 0;
  Check(EVP_CipherUpdate(Ctx.get(), Out.data(), &N, Data.data(), static_cast<int>(Data.size())),
        "update");
  Check(EVP_CipherFinal_ex(Ctx.get(), Out.data() + N, &Final), "final");
  Out.resize(static_cast<size_t>(N + Final));
  return Out;
}

TOsslGcm OsslGcmEncrypt(const TBytes& Key, const TBytes& IV, const TBytes& AAD,
                        const TBytes& Data) {
  LoadProviders();
  const std::string Name = "AES-" + std::to_string(Key.size() * 8) + "-GCM";
  TCipherPtr Cipher(EVP_CIPHER_fetch(nullptr, Name.c_str(), nullptr), EVP_CIPHER_free);
  Check(Cipher != nullptr, Name.c_str());
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Check(EVP_EncryptInit_ex2(Ctx.get(), Cipher.get(), nullptr, nullptr, nullptr), "init");
  Check(
      EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(IV.size()), nullptr),
      "iv length");
  Check(EVP_EncryptInit_ex2(Ctx.get(), nullptr, Key.data(), IV.data(), nullptr), "key");
  int N = 0;
  if (!AAD.empty())
    Check(EVP_EncryptUpdate(Ctx.get(), nullptr, &N, AAD.data(), static_cast<int>(AAD.size())),
          "aad");
  TOsslGcm R;
  R.Data.resize(Data.size() + 16);
  N = 0;
  if (!Data.empty())
    Check(
        EVP_EncryptUpdate(Ctx.get(), R.Data.data(), &N, Data.data(), static_cast<int>(Data.size())),
        "update");
  int Final = 0;
  Check(EVP_EncryptFinal_ex(Ctx.get(), R.Data.data() + N, &Final), "final");
  R.Data.resize(static_cast<size_t>(N + Final));
  R.Tag.resize(16);
  Check(EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, R.Tag.data()), "tag");
  return R;
}

TBytes OsslHmac(const char* Digest, const TBytes& Key, const TBytes& Data) {
  LoadProviders();
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> Md(EVP_MD_fetch(nullptr, Digest, nullptr),
                                                     EVP_MD_free);
  Check(Md != nullptr, Digest);
  TBytes Out(EVP_MAX_MD_SIZE);
  unsigned Len = 0;
  static const uint8_t Empty = 0;
  Check(HMAC(Md.get(), Key.empty() ? &Empty : Key.data(), static_cast<int>(Key.size()), Data.data(),
             Data.size(), Out.data(), &Len) != nullptr,
        "HMAC");
  Out.resize(Len);
  return Out;
}

TBytes OsslPbkdf2(const char* Digest, const TBytes& Password, const TBytes& Salt, int Iterations,
                  int Length) {
  LoadProviders();
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> Md(EVP_MD_fetch(nullptr, Digest, nullptr),
                                                     EVP_MD_free);
  Check(Md != nullptr, Digest);
  TBytes Out(static_cast<size_t>(Length));
  Check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(Password.data()),
                          static_cast<int>(Password.size()), Salt.data(),
                          static_cast<int>(Salt.size()), Iterations, Md.get(), Length, Out.data()),
        "PBKDF2");
  return Out;
}

} // namespace renovo
