// oracle/direct/DirectLogon.h - the client side of O5LOGON: from the
// server's challenge and the password, the session key, the encrypted
// password and (12c) the speedy key; and the check of the server's proof.
// The 11g verifier uses SHA-1 and AES-192, the 12c one PBKDF2 over SHA-512
// and AES-256; all from net/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace renovo {

constexpr uint32_t VerifierType11g = 0xB152;
constexpr uint32_t VerifierType11gAlt = 0x1B25;
constexpr uint32_t VerifierType12c = 0x4815;
// The most PBKDF2 rounds a 12c challenge may ask for (AUTH_PBKDF2_VGEN_COUNT
// and AUTH_PBKDF2_SDER_COUNT each).
constexpr uint32_t MaxPbkdf2Rounds = 100000;

// The values of the first logon reply (hex texts as the server sent them).
struct TO5LogonChallenge {
  std::string SessionKey; // AUTH_SESSKEY
  std::string Salt;       // AUTH_VFR_DATA
  uint32_t VerifierType = 0;
  std::string CskSalt; // AUTH_PBKDF2_CSK_SALT (12c)
  uint32_t VgenCount = 0;
  uint32_t SderCount = 0;
};

// What the second logon request carries (hex texts), and the combined key
// that checks the server's proof.
struct TO5LogonAnswer {
  std::string SessionKey;
  std::string Password;
  std::string SpeedyKey; // 12c only
  std::string ComboKey;  // raw bytes
};

// Fills Count random bytes at Buffer.
using TRandomBytes = std::function<void(uint8_t* Buffer, size_t Count)>;

// Raises EDirectError: ORA-28040 for a verifier type other than 11g and 12c,
// ORA-03106 for hex or lengths that cannot be a challenge and for round
// counts outside 1 to MaxPbkdf2Rounds.
TO5LogonAnswer O5LogonAnswer(const TO5LogonChallenge& Challenge, const std::string& Password,
                             const TRandomBytes& Random);
// Whether AUTH_SVR_RESPONSE proves the server knew the password.
bool O5LogonServerProofValid(const std::string& ComboKey, const std::string& ResponseHex);

std::string HexEncode(const std::string& Bytes);
// False for odd lengths and non-hex characters.
bool HexDecode(const std::string& Hex, std::string& Bytes);

} // namespace renovo
