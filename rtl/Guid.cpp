// rtl/Guid.cpp - GUID text and random GUIDs.
#include "rtl/Guid.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <random>

namespace renovo {

static void AppendHex(String& Out, uint64_t V, int Digits) {
  static const char16_t Hex[] = u"0123456789ABCDEF";
  for (int I = Digits - 1; I >= 0; --I)
    Out.push_back(Hex[(V >> (I * 4)) & 15]);
}

String GUIDToString(const TGUID& Guid) {
  String S;
  S.reserve(38);
  S.push_back(u'{');
  AppendHex(S, Guid.D1, 8);
  S.push_back(u'-');
  AppendHex(S, Guid.D2, 4);
  S.push_back(u'-');
  AppendHex(S, Guid.D3, 4);
  S.push_back(u'-');
  AppendHex(S, Guid.D4[0], 2);
  AppendHex(S, Guid.D4[1], 2);
  S.push_back(u'-');
  for (int I = 2; I < 8; ++I)
    AppendHex(S, Guid.D4[I], 2);
  S.push_back(u'}');
  return S;
}

// Reads Digits hexadecimal digits at I.
static bool ReadHex(StringView S, size_t I, int Digits, uint64_t& V) {
  V = 0;
  for (int K = 0; K < Digits; ++K) {
    const Char C = S[I + K];
    unsigned D;
    if (C >= u'0' && C <= u'9')
      D = C - u'0';
    else if (C >= u'a' && C <= u'f')
      D = C - u'a' + 10;
    else if (C >= u'A' && C <= u'F')
      D = C - u'A' + 10;
    else
      return false;
    V = V << 4 | D;
  }
  return true;
}

bool TryStringToGUID(StringView S, TGUID& Guid) {
  if (S.size() != 38 || S[0] != u'{' || S[9] != u'-' || S[14] != u'-' || S[19] != u'-' ||
      S[24] != u'-' || S[37] != u'}')
    return false;
  TGUID G;
  uint64_t V;
  if (!ReadHex(S, 1, 8, V))
    return false;
  G.D1 = static_cast<uint32_t>(V);
  if (!ReadHex(S, 10, 4, V))
    return false;
  G.D2 = static_cast<uint16_t>(V);
  if (!ReadHex(S, 15, 4, V))
    return false;
  G.D3 = static_cast<uint16_t>(V);
  static const size_t BytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int I = 0; I < 8; ++I) {
    if (!ReadHex(S, BytePos[I], 2, V))
      return false;
    G.D4[I] = static_cast<uint8_t>(V);
  }
  Guid = G;
  return true;
}

TGUID StringToGUID(StringView S) {
  TGUID G;
  if (!TryStringToGUID(S, G))
    throw EConvertError(FormatRes(SInvalidGUID, {S}));
  return G;
}

TGUID CreateGUID() {
  std::random_device Source;
  uint8_t B[16];
  for (int I = 0; I < 16; I += 4) {
    const uint32_t R = Source();
    for (int K = 0; K < 4; ++K)
      B[I + K] = static_cast<uint8_t>(R >> (8 * K));
  }
  B[6] = static_cast<uint8_t>((B[6] & 0x0F) | 0x40); // version 4
  B[8] = static_cast<uint8_t>((B[8] & 0x3F) | 0x80); // RFC 4122 variant
  TGUID G;
  G.D1 = static_cast<uint32_t>(B[0]) << 24 | static_cast<uint32_t>(B[1]) << 16 |
         static_cast<uint32_t>(B[2]) << 8 | B[3];
  G.D2 = static_cast<uint16_t>(B[4] << 8 | B[5]);
  G.D3 = static_cast<uint16_t>(B[6] << 8 | B[7]);
  for (int I = 0; I < 8; ++I)
    G.D4[I] = B[8 + I];
  return G;
}

} // namespace renovo
