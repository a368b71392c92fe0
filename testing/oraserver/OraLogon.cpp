// testing/oraserver/OraLogon.cpp - O5LOGON with OpenSSL.
//
// Key of the verifier: 11g = SHA1(password || salt) || 4 zero bytes (AES-192);
// 12c = SHA512(PBKDF2-SHA512(password, salt || "AUTH_PBKDF2_SPEEDY_KEY") ||
// salt)[0..32] (AES-256). The server sends its random half A encrypted under
// that key (CBC, zero IV, no padding block), the client answers with its half
// B; both derive the combo key from A and B and the client sends the password
// encrypted under it behind 16 random bytes.
#include "testing/oraserver/OraLogon.h"

#include "rtl/SysUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace renovo::oraserver {

[[noreturn]] static void CryptoFailed(const char* Call) {
  throw Exception(Utf8ToString(std::string(Call) + " failed in the logon crypto"));
}

static std::string RandomBytes(size_t N) {
  std::string S(N, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(S.data()), static_cast<int>(N)) != 1)
    CryptoFailed("RAND_bytes");
  return S;
}

static std::string Digest(const EVP_MD* Md, const std::string& Data) {
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned Len = 0;
  if (EVP_Digest(Data.data(), Data.size(), Out, &Len, Md, nullptr) != 1)
    CryptoFailed("EVP_Digest");
  return std::string(reinterpret_cast<char*>(Out), Len);
}

static std::string Pbkdf2(const std::string& Password, const std::string& Salt, uint32_t Count,
                          size_t Len) {
  std::string Out(Len, '\0');
  if (PKCS5_PBKDF2_HMAC(Password.data(), static_cast<int>(Password.size()),
                        reinterpret_cast<const unsigned char*>(Salt.data()),
                        static_cast<int>(Salt.size()), static_cast<int>(Count), EVP_sha512(),
                        static_cast<int>(Len), reinterpret_cast<unsigned char*>(Out.data())) != 1)
    CryptoFailed("PKCS5_PBKDF2_HMAC");
  return Out;
}

// AES-CBC with a zero IV and no padding of its own; Data must be a multiple
// of 16 bytes.
static std::string AesCbc(const std::string& Key, const std::string& Data, bool Encrypt) {
  const EVP_CIPHER* Cipher = Key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> Ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  const unsigned char Iv[16] = {};
  if (!Ctx || EVP_CipherInit_ex(Ctx.get(), Cipher, nullptr,
                                reinterpret_cast<const unsigned char*>(Key.data()), Iv,
                                Encrypt ? 1 : 0) != 1)
    CryptoFailed("EVP_CipherInit_ex");
  EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
  std::string Out(Data.size() + 16, '\0');
  int Len1 = 0, Len2 = 0;
  if (EVP_CipherUpdate(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()), &Len1,
                       reinterpret_cast<const unsigned char*>(Data.data()),
                       static_cast<int>(Data.size())) != 1 ||
      EVP_CipherFinal_ex(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()) + Len1, &Len2) !=
          1)
    CryptoFailed("AES-CBC");
  Out.resize(static_cast<size_t>(Len1 + Len2));
  return Out;
}

static std::string Pad(std::string Data) {
  const size_t N = 16 - Data.size() % 16;
  Data.append(N, static_cast<char>(N));
  return Data;
}

std::string HexUpper(const std::string& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string S;
  S.reserve(Bytes.size() * 2);
  for (unsigned char C : Bytes) {
    S.push_back(Digits[C >> 4]);
    S.push_back(Digits[C & 15]);
  }
  return S;
}

bool HexDecode(const std::string& Hex, std::string& Bytes) {
  auto Nibble = [](char C) {
    if (C >= '0' && C <= '9')
      return C - '0';
    if (C >= 'A' && C <= 'F')
      return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
      return C - 'a' + 10;
    return -1;
  };
  if (Hex.size() % 2 != 0)
    return false;
  Bytes.clear();
  for (size_t I = 0; I < Hex.size(); I += 2) {
    const int Hi = Nibble(Hex[I]), Lo = Nibble(Hex[I + 1]);
    if (Hi < 0 || Lo < 0)
      return false;
    Bytes.push_back(static_cast<char>(Hi << 4 | Lo));
  }
  return true;
}

TO5LogonServer::TO5LogonServer(TOraVerifier Verifier, std::string Password, uint32_t VgenCount,
                               uint32_t SderCount)
    : FVerifier(Verifier), FPassword(std::move(Password)), FVgenCount(VgenCount),
      FSderCount(SderCount) {}

std::vector<TAuthParam> TO5LogonServer::Challenge() {
  std::vector<TAuthParam> Params;
  if (FVerifier == ov11g) {
    FSalt = RandomBytes(10);
    FKey = Digest(EVP_sha1(), FPassword + FSalt) + std::string(4, '\0');
    FServerKey = RandomBytes(48);
  } else {
    FSalt = RandomBytes(16);
    FCskSalt = RandomBytes(16);
    const std::string K = Pbkdf2(FPassword, FSalt + "AUTH_PBKDF2_SPEEDY_KEY", FVgenCount, 64);
    FKey = Digest(EVP_sha512(), K + FSalt).substr(0, 32);
    FServerKey = RandomBytes(32);
  }
  Params.push_back({"AUTH_SESSKEY", HexUpper(AesCbc(FKey, FServerKey, /*Encrypt=*/true)), 0});
  Params.push_back(
      {"AUTH_VFR_DATA", HexUpper(FSalt), FVerifier == ov11g ? VerifierFlags11g : VerifierFlags12c});
  if (FVerifier == ov12c) {
    Params.push_back({"AUTH_PBKDF2_CSK_SALT", HexUpper(FCskSalt), 0});
    Params.push_back({"AUTH_PBKDF2_VGEN_COUNT", std::to_string(FVgenCount), 0});
    Params.push_back({"AUTH_PBKDF2_SDER_COUNT", std::to_string(FSderCount), 0});
  }
  return Params;
}

bool TO5LogonServer::Verify(const std::string& ClientKeyHex, const std::string& PasswordHex,
                            std::string& ServerResponse) {
  std::string ClientKeyEnc, PasswordEnc;
  if (FKey.empty() || !HexDecode(ClientKeyHex, ClientKeyEnc) ||
      !HexDecode(PasswordHex, PasswordEnc) || ClientKeyEnc.size() != FServerKey.size() ||
      PasswordEnc.empty() || PasswordEnc.size() % 16 != 0)
    return false;
  const std::string ClientKey = AesCbc(FKey, ClientKeyEnc, /*Encrypt=*/false);
  std::string Combo;
  if (FVerifier == ov11g) {
    std::string X(24, '\0');
    for (size_t I = 0; I < 24; ++I)
      X[I] = static_cast<char>(FServerKey[16 + I] ^ ClientKey[16 + I]);
    Combo = (Digest(EVP_md5(), X.substr(0, 16)) + Digest(EVP_md5(), X.substr(16))).substr(0, 24);
  } else {
    Combo = Pbkdf2(HexUpper(ClientKey + FServerKey), FCskSalt, FSderCount, 32);
  }
  std::string Plain = AesCbc(Combo, PasswordEnc, /*Encrypt=*/false);
  const size_t PadLen = static_cast<unsigned char>(Plain.back());
  if (PadLen < 1 || PadLen > 16 || Plain.size() < 16 + PadLen)
    return false;
  Plain.resize(Plain.size() - PadLen);
  if (Plain.substr(16) != FPassword)
    return false;
  ServerResponse =
      HexUpper(AesCbc(Combo, Pad(RandomBytes(16) + "SERVER_TO_CLIENT"), /*Encrypt=*/true));
  return true;
}

} // namespace renovo::oraserver
