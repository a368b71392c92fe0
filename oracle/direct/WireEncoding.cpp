// oracle/direct/WireEncoding.cpp - the byte layouts of Oracle's wire
// protocol that both ends write.
#include "oracle/direct/WireEncoding.h"

#include <algorithm>

namespace renovo {

void PutU16BE(std::string& Out, uint16_t V) {
  Out.push_back(static_cast<char>(V >> 8));
  Out.push_back(static_cast<char>(V & 0xFF));
}

void PutU32BE(std::string& Out, uint32_t V) {
  PutU16BE(Out, static_cast<uint16_t>(V >> 16));
  PutU16BE(Out, static_cast<uint16_t>(V & 0xFFFF));
}

uint16_t GetU16BE(std::string_view Bytes, size_t Pos) {
  return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[Pos]) << 8 |
                               static_cast<uint8_t>(Bytes[Pos + 1]));
}

uint32_t GetU32BE(std::string_view Bytes, size_t Pos) {
  return static_cast<uint32_t>(GetU16BE(Bytes, Pos)) << 16 | GetU16BE(Bytes, Pos + 2);
}

void AppendTnsHeader(std::string& Out, uint8_t Type, uint8_t Flags, size_t BodySize,
                     bool LongLength) {
  const uint32_t Length = static_cast<uint32_t>(TnsHeaderSize + BodySize);
  if (LongLength) {
    PutU32BE(Out, Length);
  } else {
    PutU16BE(Out, static_cast<uint16_t>(Length));
    PutU16BE(Out, 0);
  }
  Out.push_back(static_cast<char>(Type));
  Out.push_back(static_cast<char>(Flags));
  PutU16BE(Out, 0);
}

std::string BuildTnsPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength) {
  std::string P;
  P.reserve(TnsHeaderSize + Body.size());
  AppendTnsHeader(P, Type, Flags, Body.size(), LongLength);
  P.append(Body);
  return P;
}

static void AppendMagnitude(std::string& Out, uint64_t V, uint8_t Sign) {
  if (V == 0) {
    Out.push_back(0);
    return;
  }
  const int Width = V <= 0xFF ? 1 : V <= 0xFFFF ? 2 : V <= 0xFFFFFFFFull ? 4 : 8;
  Out.push_back(static_cast<char>(Width | Sign));
  for (int I = Width - 1; I >= 0; --I)
    Out.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
}

void AppendTtcUB8(std::string& Out, uint64_t V) {
  AppendMagnitude(Out, V, 0);
}

void AppendTtcSB8(std::string& Out, int64_t V) {
  if (V < 0)
    AppendMagnitude(Out, static_cast<uint64_t>(-(V + 1)) + 1, 0x80);
  else
    AppendMagnitude(Out, static_cast<uint64_t>(V), 0);
}

void AppendTtcLongBytes(std::string& Out, std::string_view Bytes) {
  Out.push_back(static_cast<char>(TtcLongLength));
  for (size_t Pos = 0; Pos < Bytes.size(); Pos += TtcMaxChunk) {
    const size_t N = std::min(TtcMaxChunk, Bytes.size() - Pos);
    AppendTtcUB8(Out, N);
    Out.append(Bytes.substr(Pos, N));
  }
  AppendTtcUB8(Out, 0);
}

} // namespace renovo
