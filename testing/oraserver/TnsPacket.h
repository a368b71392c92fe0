// testing/oraserver/TnsPacket.h - TNS packet framing for the test server:
// splitting the byte stream into packets, and building the packets the server
// sends (ACCEPT, REFUSE, RESEND, DATA, MARKER).
#pragma once

#include "oracle/direct/WireEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace renovo::oraserver {

enum TTnsPacketType : uint8_t {
  ptConnect = 1,
  ptAccept = 2,
  ptRefuse = 4,
  ptRedirect = 5,
  ptData = 6,
  ptResend = 11,
  ptMarker = 12,
  ptControl = 14,
};

enum TTnsMarkerKind : uint8_t { mkBreak = 1, mkReset = 2, mkInterrupt = 3 };

// Data flags of DATA packets.
constexpr uint16_t DataFlagEof = 0x0040;

using renovo::TnsHeaderSize;
// The largest packet either side may send (the large SDU limit).
constexpr size_t TnsMaxPacket = 2 * 1024 * 1024;

struct TTnsPacket {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  std::string Body; // the bytes after the 8-byte header
};

// Cuts a received byte stream into packets. Lengths are 2 bytes until the
// session switches to the long form after an ACCEPT of version 315 or later.
class TTnsPacketParser {
public:
  void SetLongLengths(bool Long) { FLong = Long; }
  bool LongLengths() const { return FLong; }
  void Feed(const char* Data, size_t Size) { FBuf.append(Data, Size); }
  // Takes the next complete packet into Packet; false when more bytes are
  // needed. A header that cannot start a packet throws ETnsProtocolError.
  bool Next(TTnsPacket& Packet);
  size_t Buffered() const { return FBuf.size() - FPos; }

private:
  std::string FBuf;
  size_t FPos = 0;
  bool FLong = false;
};

// The fields of a CONNECT packet the server uses.
struct TTnsConnect {
  uint16_t Version = 0;
  uint16_t MinVersion = 0;
  uint32_t Sdu = 0;
  uint32_t Tdu = 0;
  size_t DescriptorLength = 0;
  // The connect descriptor when it lies inside the packet; empty when it
  // follows in a DATA packet (DescriptorLength says how long it is).
  std::string Descriptor;
};

// Parses the body of a CONNECT packet; throws ETnsProtocolError when it is
// too short or its fields contradict each other.
TTnsConnect ParseConnect(std::string_view Body);

std::string BuildPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength);
// A CONNECT for version 319 as thin clients send it, followed by a DATA packet
// with the descriptor when it is longer than 230 bytes (for tests and tools).
std::string BuildConnect(std::string_view Descriptor, uint32_t Sdu = 8192);
// An ACCEPT for Version (>= 315) with the given SDU/TDU, no OOB, no network
// encryption, no fast authentication; always in the short length form.
std::string BuildAccept(uint16_t Version, uint32_t Sdu, uint32_t Tdu);
std::string BuildRefuse(std::string_view Text);
std::string BuildResend();
std::string BuildMarker(TTnsMarkerKind Kind, bool LongLength);
std::string BuildData(uint16_t DataFlags, std::string_view Payload, bool LongLength);
// The same DATA packet appended to Out, without a copy of its own.
void AppendData(std::string& Out, uint16_t DataFlags, std::string_view Payload, bool LongLength);
// The header and data flags of a DATA packet of PayloadSize bytes, whose
// payload the caller sends from where it is.
void AppendDataHeader(std::string& Out, uint16_t DataFlags, size_t PayloadSize, bool LongLength);

// The value of KEY=value (case-insensitive key) in a connect descriptor, or
// empty; the first occurrence wins.
std::string DescriptorValue(std::string_view Descriptor, std::string_view Key);

} // namespace renovo::oraserver
