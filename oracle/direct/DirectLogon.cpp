// oracle/direct/DirectLogon.cpp - O5LOGON key derivation.
//
// Both verifiers: AES-CBC with a zero IV; "encrypt" pads with PKCS#7 (a full
// block when aligned), and the session keys travel without that padding block.
// 11g: key = SHA1(password || salt) || 4 zero bytes (AES-192); the combined
// key is MD5(X[0..15]) || MD5(X[16..23]) cut to 24 bytes, X = the XOR of the
// two session keys from byte 16 on.
// 12c: K = PBKDF2-SHA512(password, salt || "AUTH_PBKDF2_SPEEDY_KEY", vgen,
// 64); key = SHA512(K || salt)[0..31] (AES-256); the combined key is
// PBKDF2-SHA512(hex(client key || server key), csk salt, sder, 32).
#include "oracle/direct/DirectLogon.h"

#include "net/CRCipher.h"
#include "net/CRHMAC.h"
#include "net/CRHash.h"
#include "oracle/direct/DirectConsts.h"

#include <memory>

namespace renovo {

static TBytes ToBytes(const std::string& S) {
  return TBytes(S.begin(), S.end());
}

static std::string FromBytes(const TBytes& B) {
  return std::string(B.begin(), B.end());
}

std::string HexEncode(const std::string& Bytes) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string H;
  H.reserve(Bytes.size() * 2);
  for (char C : Bytes) {
    H.push_back(Digits[static_cast<uint8_t>(C) >> 4]);
    H.push_back(Digits[static_cast<uint8_t>(C) & 15]);
  }
  return H;
}

static int HexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

bool HexDecode(const std::string& Hex, std::string& Bytes) {
  if (Hex.size() % 2 != 0)
    return false;
  Bytes.clear();
  Bytes.reserve(Hex.size() / 2);
  for (size_t I = 0; I < Hex.size(); I += 2) {
    const int Hi = HexValue(Hex[I]);
    const int Lo = HexValue(Hex[I + 1]);
    if (Hi < 0 || Lo < 0)
      return false;
    Bytes.push_back(static_cast<char>(Hi << 4 | Lo));
  }
  return true;
}

static std::string Digest(std::unique_ptr<THashAlgorithm> Hash, const std::string& Data) {
  return FromBytes(Hash->ComputeHash(ToBytes(Data)));
}

// AES-CBC with a zero IV over Data (a whole number of blocks).
static std::string AesCbc(const std::string& Key, std::string Data, bool Encrypt) {
  TCipher_Rijndael Aes;
  Aes.SetKey(ToBytes(Key));
  Aes.SetMode(cmCBC);
  auto* P = reinterpret_cast<uint8_t*>(Data.data());
  if (Encrypt)
    Aes.EncodeBuffer(P, P, static_cast<int>(Data.size()));
  else
    Aes.DecodeBuffer(P, P, static_cast<int>(Data.size()));
  return Data;
}

static std::string Pkcs7(std::string Data) {
  const size_t Pad = 16 - Data.size() % 16;
  Data.append(Pad, static_cast<char>(Pad));
  return Data;
}

static std::string DecodeHexField(const std::string& Hex, const char* Name) {
  std::string B;
  if (!HexDecode(Hex, B))
    RaiseProtocol(SDirectBadNumber, {Name, Hex.substr(0, 64)});
  return B;
}

// The key derivation runs as many rounds as the server asks, in one piece
// that neither the connect time-out nor a break can cut: the counts are held
// to what real servers send (4096 and 3), with room for a server that raises
// them.
static void CheckRounds(const char* Name, uint32_t Count) {
  if (Count < 1 || Count > MaxPbkdf2Rounds)
    RaiseProtocol(SDirectValueRange, {Name, Count, 1u, MaxPbkdf2Rounds});
}

TO5LogonAnswer O5LogonAnswer(const TO5LogonChallenge& Ch, const std::string& Password,
                             const TRandomBytes& Random) {
  const bool Is11g = Ch.VerifierType == VerifierType11g || Ch.VerifierType == VerifierType11gAlt;
  const bool Is12c = Ch.VerifierType == VerifierType12c;
  if (!Is11g && !Is12c)
    RaiseDirect(SDirectVerifier, {static_cast<int>(Ch.VerifierType)});
  const std::string Salt = DecodeHexField(Ch.Salt, "AUTH_VFR_DATA");
  const std::string ServerKeyEnc = DecodeHexField(Ch.SessionKey, "AUTH_SESSKEY");
  const size_t KeyLength = Is11g ? 48 : 32;
  if (ServerKeyEnc.size() != KeyLength)
    RaiseProtocol(SDirectLengthLimit, {"AUTH_SESSKEY", static_cast<unsigned>(ServerKeyEnc.size()),
                                       static_cast<unsigned>(KeyLength)});
  auto RandomString = [&](size_t N) {
    std::string S(N, '\0');
    Random(reinterpret_cast<uint8_t*>(S.data()), N);
    return S;
  };

  TO5LogonAnswer A;
  std::string Key; // the password-derived AES key
  std::string SpeedyBase;
  if (Is11g) {
    Key = Digest(std::make_unique<THash_SHA1>(), Password + Salt) + std::string(4, '\0');
  } else {
    CheckRounds("AUTH_PBKDF2_VGEN_COUNT", Ch.VgenCount);
    CheckRounds("AUTH_PBKDF2_SDER_COUNT", Ch.SderCount);
    SpeedyBase = FromBytes(PBKDF2(std::make_unique<THash_SHA2_512>(), ToBytes(Password),
                                  ToBytes(Salt + "AUTH_PBKDF2_SPEEDY_KEY"),
                                  static_cast<int>(Ch.VgenCount), 64));
    Key = Digest(std::make_unique<THash_SHA2_512>(), SpeedyBase + Salt).substr(0, 32);
  }
  const std::string ServerKey = AesCbc(Key, ServerKeyEnc, /*Encrypt=*/false);
  const std::string ClientKey = RandomString(KeyLength);
  A.SessionKey = HexEncode(AesCbc(Key, Pkcs7(ClientKey), true).substr(0, KeyLength));

  if (Is11g) {
    std::string X(24, '\0');
    for (size_t I = 0; I < 24; ++I)
      X[I] = static_cast<char>(ServerKey[16 + I] ^ ClientKey[16 + I]);
    A.ComboKey = (Digest(std::make_unique<THash_MD5>(), X.substr(0, 16)) +
                  Digest(std::make_unique<THash_MD5>(), X.substr(16, 8)))
                     .substr(0, 24);
  } else {
    const std::string CskSalt = DecodeHexField(Ch.CskSalt, "AUTH_PBKDF2_CSK_SALT");
    A.ComboKey = FromBytes(PBKDF2(std::make_unique<THash_SHA2_512>(),
                                  ToBytes(HexEncode(ClientKey + ServerKey)), ToBytes(CskSalt),
                                  static_cast<int>(Ch.SderCount), 32));
    A.SpeedyKey =
        HexEncode(AesCbc(A.ComboKey, Pkcs7(RandomString(16) + SpeedyBase), true).substr(0, 80));
  }
  A.Password = HexEncode(AesCbc(A.ComboKey, Pkcs7(RandomString(16) + Password), true));
  return A;
}

bool O5LogonServerProofValid(const std::string& ComboKey, const std::string& ResponseHex) {
  std::string Enc;
  if (!HexDecode(ResponseHex, Enc) || Enc.size() < 32 || Enc.size() % 16 != 0)
    return false;
  const std::string Plain = AesCbc(ComboKey, Enc, /*Encrypt=*/false);
  return Plain.compare(16, 16, "SERVER_TO_CLIENT") == 0;
}

} // namespace renovo
