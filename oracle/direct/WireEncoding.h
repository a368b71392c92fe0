// oracle/direct/WireEncoding.h - the byte layouts both ends of Oracle's wire
// protocol write: big-endian integers, the TNS packet header, and the TTC
// variable-width integers and byte strings. The Direct client writes its
// packets and messages with them, and so does the test server
// (testing/oraserver).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace renovo {

// Big-endian integers, appended or read at Pos (the caller checks the
// length).
void PutU16BE(std::string& Out, uint16_t V);
void PutU32BE(std::string& Out, uint32_t V);
uint16_t GetU16BE(std::string_view Bytes, size_t Pos);
uint32_t GetU32BE(std::string_view Bytes, size_t Pos);

constexpr size_t TnsHeaderSize = 8;

// The 8-byte header of a TNS packet whose body has BodySize bytes: the
// packet length in the short form (2 bytes and a zero checksum) or the long
// one (4 bytes), the type, the flags and a zero header checksum.
void AppendTnsHeader(std::string& Out, uint8_t Type, uint8_t Flags, size_t BodySize,
                     bool LongLength);
// A whole packet: the header, then Body.
std::string BuildTnsPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength);

// A TTC integer: a width byte whose high bit marks a negative value, then
// the magnitude big-endian in the smallest of 1, 2, 4 or 8 bytes; zero is
// the width byte 0 alone.
void AppendTtcUB8(std::string& Out, uint64_t V);
void AppendTtcSB8(std::string& Out, int64_t V);

// TTC byte strings: a length byte of 1 to TtcMaxShortLength and the bytes;
// 0 or TtcNullLength for NULL; or TtcLongLength and then chunks of at most
// TtcMaxChunk bytes, each after its UB4 length, ended by a zero length.
constexpr uint8_t TtcLongLength = 254;
constexpr uint8_t TtcNullLength = 255;
constexpr size_t TtcMaxShortLength = 252;
constexpr size_t TtcMaxChunk = 32767;
// Bytes in the short form when they fit it, else in the chunked one; empty
// bytes are written as NULL (0). Inline: a fetch writes every short cell so.
void AppendTtcLongBytes(std::string& Out, std::string_view Bytes);
inline void AppendTtcBytes(std::string& Out, std::string_view Bytes) {
  if (Bytes.empty()) {
    Out.push_back(0);
  } else if (Bytes.size() <= TtcMaxShortLength) {
    Out.push_back(static_cast<char>(Bytes.size()));
    Out.append(Bytes);
  } else {
    AppendTtcLongBytes(Out, Bytes);
  }
}

} // namespace renovo
