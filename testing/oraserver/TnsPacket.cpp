// testing/oraserver/TnsPacket.cpp - TNS packet framing.
//
// Header: length (2 bytes + 2 zero bytes, or 4 bytes in the long form), type,
// flags, 2 zero bytes; all integers big-endian. The ACCEPT is always sent in
// the short form; both sides use the long form for everything after it.
#include "testing/oraserver/TnsPacket.h"

#include "oracle/direct/WireEncoding.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>

namespace renovo::oraserver {

bool TTnsPacketParser::Next(TTnsPacket& Packet) {
  if (FBuf.size() - FPos < TnsHeaderSize)
    return false;
  const std::string_view Head(FBuf.data() + FPos, TnsHeaderSize);
  const uint32_t Length = FLong ? GetU32BE(Head, 0) : GetU16BE(Head, 0);
  const uint8_t Type = static_cast<uint8_t>(Head[4]);
  if (Length < TnsHeaderSize)
    ThrowProtocolError("packet length " + std::to_string(Length) + " is below header size 8");
  if (Length > TnsMaxPacket)
    ThrowProtocolError("packet length " + std::to_string(Length) + " exceeds the limit " +
                       std::to_string(TnsMaxPacket));
  if (Type == 0 || Type > 15)
    ThrowProtocolError("unknown packet type " + std::to_string(Type));
  if (FBuf.size() - FPos < Length)
    return false;
  Packet.Type = Type;
  Packet.Flags = static_cast<uint8_t>(Head[5]);
  Packet.Body.assign(FBuf, FPos + TnsHeaderSize, Length - TnsHeaderSize);
  FPos += Length;
  if (FPos == FBuf.size()) {
    FBuf.clear();
    FPos = 0;
  } else if (FPos > 65536) {
    FBuf.erase(0, FPos);
    FPos = 0;
  }
  return true;
}

TTnsConnect ParseConnect(std::string_view Body) {
  // Offsets below are from the start of the packet; Body starts at 8.
  constexpr size_t MinConnect = 34;
  const size_t PacketSize = Body.size() + TnsHeaderSize;
  if (PacketSize < MinConnect)
    ThrowProtocolError("CONNECT packet of " + std::to_string(PacketSize) +
                       " bytes is below the minimum 34");
  auto At16 = [&](size_t Off) { return GetU16BE(Body, Off - TnsHeaderSize); };
  TTnsConnect C;
  C.Version = static_cast<uint16_t>(At16(8));
  C.MinVersion = static_cast<uint16_t>(At16(10));
  C.Sdu = At16(14);
  C.Tdu = At16(16);
  C.DescriptorLength = At16(24);
  const size_t Offset = At16(26);
  if (C.Version >= 315 && PacketSize >= 66) {
    C.Sdu = GetU32BE(Body, 58 - TnsHeaderSize);
    C.Tdu = GetU32BE(Body, 62 - TnsHeaderSize);
  }
  if (C.DescriptorLength > 0 && Offset + C.DescriptorLength <= PacketSize) {
    if (Offset < MinConnect)
      ThrowProtocolError("connect data offset " + std::to_string(Offset) +
                         " lies inside the fixed fields");
    C.Descriptor.assign(Body.substr(Offset - TnsHeaderSize, C.DescriptorLength));
  }
  return C;
}

std::string BuildPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength) {
  return BuildTnsPacket(Type, Flags, Body, LongLength);
}

std::string BuildConnect(std::string_view Descriptor, uint32_t Sdu) {
  constexpr size_t MaxInline = 230;
  std::string B;
  PutU16BE(B, 319);    // version wanted
  PutU16BE(B, 300);    // lowest version accepted
  PutU16BE(B, 0x0001); // service options
  PutU16BE(B, std::min<uint32_t>(Sdu, 0xFFFF));
  PutU16BE(B, 0xFFFF); // TDU
  PutU16BE(B, 0);      // NT protocol characteristics
  PutU16BE(B, 0);      // line turnaround
  PutU16BE(B, 1);      // byte-order probe
  PutU16BE(B, static_cast<uint32_t>(Descriptor.size()));
  PutU16BE(B, 74);   // connect data offset
  PutU32BE(B, 0);    // max receivable connect data
  B.push_back(0x08); // NA flags: no network services
  B.push_back(0x08);
  B.append(24, '\0');
  PutU32BE(B, Sdu);
  PutU32BE(B, 2 * 1024 * 1024);
  PutU32BE(B, 0); // connect flags
  PutU32BE(B, 0);
  if (Descriptor.size() <= MaxInline)
    return BuildPacket(ptConnect, 0, B + std::string(Descriptor), /*LongLength=*/false);
  return BuildPacket(ptConnect, 0, B, /*LongLength=*/false) +
         BuildData(0, Descriptor, /*LongLength=*/false);
}

std::string BuildAccept(uint16_t Version, uint32_t Sdu, uint32_t Tdu) {
  std::string B;
  PutU16BE(B, Version);
  PutU16BE(B, 0x0001); // service options: no OOB breaks
  PutU16BE(B, std::min<uint32_t>(Sdu, 0xFFFF));
  PutU16BE(B, std::min<uint32_t>(Tdu, 0xFFFF));
  PutU16BE(B, 1);    // byte-order probe
  PutU16BE(B, 0);    // accept data length
  PutU16BE(B, 45);   // accept data offset = packet length
  B.push_back(0x04); // NA flags: network services disabled
  B.push_back(0x08);
  B.append(8, '\0');
  PutU32BE(B, Sdu);
  PutU32BE(B, Tdu);
  B.push_back(0); // no compression
  PutU32BE(B, 0); // flags 2: no OOB check, no fast auth
  return BuildPacket(ptAccept, 0, B, /*LongLength=*/false);
}

std::string BuildRefuse(std::string_view Text) {
  std::string B;
  B.push_back(0x22); // user reason
  B.push_back(0);    // system reason
  PutU16BE(B, static_cast<uint32_t>(Text.size()));
  B.append(Text);
  return BuildPacket(ptRefuse, 0, B, /*LongLength=*/false);
}

std::string BuildResend() {
  return BuildPacket(ptResend, 0, {}, /*LongLength=*/false);
}

std::string BuildMarker(TTnsMarkerKind Kind, bool LongLength) {
  const char Body[3] = {1, 0, static_cast<char>(Kind)};
  return BuildPacket(ptMarker, 0, std::string_view(Body, 3), LongLength);
}

std::string BuildData(uint16_t DataFlags, std::string_view Payload, bool LongLength) {
  std::string P;
  AppendData(P, DataFlags, Payload, LongLength);
  return P;
}

void AppendDataHeader(std::string& Out, uint16_t DataFlags, size_t PayloadSize, bool LongLength) {
  AppendTnsHeader(Out, ptData, 0, 2 + PayloadSize, LongLength);
  PutU16BE(Out, DataFlags);
}

void AppendData(std::string& Out, uint16_t DataFlags, std::string_view Payload, bool LongLength) {
  AppendDataHeader(Out, DataFlags, Payload.size(), LongLength);
  Out.append(Payload);
}

std::string DescriptorValue(std::string_view Descriptor, std::string_view Key) {
  std::string Upper(Descriptor);
  for (char& C : Upper)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  std::string Needle = "(";
  for (char C : Key)
    Needle.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(C))));
  size_t Pos = 0;
  for (;;) {
    Pos = Upper.find(Needle, Pos);
    if (Pos == std::string::npos)
      return {};
    size_t P = Pos + Needle.size();
    while (P < Upper.size() && Upper[P] == ' ')
      ++P;
    if (P < Upper.size() && Upper[P] == '=') {
      ++P;
      while (P < Upper.size() && Upper[P] == ' ')
        ++P;
      const size_t End = Descriptor.find(')', P);
      if (End == std::string::npos)
        return {};
      std::string V(Descriptor.substr(P, End - P));
      while (!V.empty() && V.back() == ' ')
        V.pop_back();
      return V;
    }
    Pos = P;
  }
}

} // namespace renovo::oraserver
