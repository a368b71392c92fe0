// tests/net/CryptoReference.cpp - OpenSSL reference results for the crypto suites.
#include "CryptoReference.h"

#include "net/CRDECUtilPrivate.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace renovo {

TBytes Hex(std::string_view Text) {
  TBytes Out;
  int High = -1;
  for (char C : Text) {
    int V;
    if (C >= '0' && C <= '9')
      V = C - '0';
    else if (C >= 'a' && C <= 'f')
      V = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F')
      V = C - 'A' + 10;
    else
      continue; // blanks group the digits
    if (High < 0) {
      High = V;
    } else {
      Out.push_back(static_cast<uint8_t>(High * 16 + V));
      High = -1;
    }
  }
  return Out;
}

std::string ToHex(const TBytes& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  for (uint8_t B : Bytes) {
    S += Digits[B >> 4];
    S += Digits[B & 15];
  }
  return S;
}

TBytes Ascii(std::string_view Text) {
  return TBytes(Text.begin(), Text.end());
}

TBytes TTestRandom::Bytes(size_t Count) {
  TBytes B(Count);
  for (auto& X : B)
    X = static_cast<uint8_t>(FEngine());
  return B;
}

void ExpectError(const std::function<void()>& Body, StringView Message) {
  try {
    Body();
    ADD_FAILURE() << "expected an exception with message \"" << StringToUtf8(Message) << "\"";
  } catch (const Exception& Ex) {
    EXPECT_EQ(StringToUtf8(Ex.ClassName()), "Exception");
    EXPECT_EQ(StringToUtf8(Ex.Message()), StringToUtf8(Message));
  }
}

void ForEachCodePath(const std::function<void()>& Body) {
  struct TRestore {
    TCpuExtensions Old;
    ~TRestore() { SetEnabledCpuExtensions(Old); }
  };
  const bool Aes = CpuHasExtension(ceAes), Sha = CpuHasExtension(ceSha),
             Bmi2 = CpuHasExtension(ceBmi2), Avx = CpuHasExtension(ceAvx);
  struct TPath {
    const char* Name;
    TCpuExtensions Enabled;
    bool Distinct; // runs code the other paths do not
  };
  const TPath Paths[] = {
      {"processor instructions", AllCpuExtensions, Aes || Sha || Bmi2},
      // With the SHA instructions present, SHA-256 takes its BMI2 build only
      // when they are switched off.
      {"processor instructions without SHA", AllCpuExtensions & ~CpuExtensionBit(ceSha),
       Sha && Bmi2},
      // SHA-512 has an AVX build and an SSE2 build beside it.
      {"processor instructions without AVX", AllCpuExtensions & ~CpuExtensionBit(ceAvx),
       Avx && Bmi2},
      {"portable code", 0, true},
  };
  for (const TPath& Path : Paths) {
    if (!Path.Distinct)
      continue;
    SCOPED_TRACE(Path.Name);
    TRestore Restore{SetEnabledCpuExtensions(Path.Enabled)};
    Body();
  }
}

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
