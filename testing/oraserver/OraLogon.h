// testing/oraserver/OraLogon.h - the server side of O5LOGON: the challenge of
// the first authentication call and the password check of the second, for the
// 11g (SHA-1) and 12c (PBKDF2/SHA-512) verifiers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace renovo::oraserver {

enum TOraVerifier : uint8_t { ov11g, ov12c };

// Verifier-type flags sent with AUTH_VFR_DATA.
constexpr uint32_t VerifierFlags11g = 0xB152;
constexpr uint32_t VerifierFlags12c = 0x4815;

struct TAuthParam {
  std::string Key;
  std::string Value;
  uint32_t Flags = 0;
};

// One logon attempt of one session. The server keeps clear passwords (it is
// a test server) and derives the verifier key from them at each logon.
class TO5LogonServer {
public:
  TO5LogonServer(TOraVerifier Verifier, std::string Password, uint32_t VgenCount = 4096,
                 uint32_t SderCount = 3);

  // The phase-one reply pairs: AUTH_SESSKEY, AUTH_VFR_DATA and, for 12c, the
  // PBKDF2 salt and counts.
  std::vector<TAuthParam> Challenge();
  // Checks the phase-two AUTH_SESSKEY and AUTH_PASSWORD (hex texts). True when
  // the password matches; then ServerResponse holds AUTH_SVR_RESPONSE. Bad hex
  // or lengths count as a wrong password.
  bool Verify(const std::string& ClientKeyHex, const std::string& PasswordHex,
              std::string& ServerResponse);

private:
  TOraVerifier FVerifier;
  std::string FPassword;
  uint32_t FVgenCount;
  uint32_t FSderCount;
  std::string FSalt;
  std::string FCskSalt;
  std::string FKey;       // AES key derived from the password
  std::string FServerKey; // the random server half of the session key
};

std::string HexUpper(const std::string& Bytes);
// Hex to bytes; false for odd lengths or non-hex characters.
bool HexDecode(const std::string& Hex, std::string& Bytes);

} // namespace renovo::oraserver
