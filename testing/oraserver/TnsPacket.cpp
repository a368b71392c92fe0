// testing/oraserver/TnsPacket.cpp - TNS packet framing.
//
// Header: length (2 bytes + 2 zero bytes, or 4 bytes in the long form), type,
// flags, 2 zero bytes; all integers big-endian. The ACCEPT is always sent in
// the short form; both sides use the long form for everything after it.
#include "testing/oraserver/TnsPacket.h"

#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <cctype>

namespace renovo::oraserver {

static uint32_t Get16(std::string_view S, size_t Off) {
  return static_cast<uint32_t>(static_cast<uint8_t>(S[Off]) << 8 |
                               static_cast<uint8_t>(S[Off + 1]));
}

static uint32_t Get32(std::string_view S, size_t Off) {
  return Get16(S, Off) << 16 | Get16(S, Off + 2);
}

static void Put16(std::string& S, uint32_t V) {
  S.push_back(static_cast<char>(V >> 8));
  S.push_back(static_cast<char>(V));
}

static void Put32(std::string& S, uint32_t V) {
  Put16(S, V >> 16);
  Put16(S, V & 0xFFFF);
}

bool TTnsPacketParser::Next(TTnsPacket& Packet) {
  if (FBuf.size() - FPos < TnsHeaderSize)
    return false;
  const std::string_view Head(FBuf.data() + FPos, TnsHeaderSize);
  const uint32_t Length = FLong ? Get32(Head, 0) : Get16(Head, 0);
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
  auto At16 = [&](size_t Off) { return Get16(Body, Off - TnsHeaderSize); };
  TTnsConnect C;
  C.Version = static_cast<uint16_t>(At16(8));
  C.MinVersion = static_cast<uint16_t>(At16(10));
  C.Sdu = At16(14);
  C.Tdu = At16(16);
  C.DescriptorLength = At16(24);
  const size_t Offset = At16(26);
  if (C.Version >= 315 && PacketSize >= 66) {
    C.Sdu = Get32(Body, 58 - TnsHeaderSize);
    C.Tdu = Get32(Body, 62 - TnsHeaderSize);
  }
  if (C.DescriptorLength > 0 && Offset + C.DescriptorLength <= PacketSize) {
    if (Offset < MinConnect)
      ThrowProtocolError("connect data offset " + std::to_string(Offset) +
                         " lies inside the fixed fields");
    C.Descriptor.assign(Body.substr(Offset - TnsHeaderSize, C.DescriptorLength));
  }
  return C;
}

// The 8-byte header of a packet with BodySize bytes after it.
static void PutHeader(std::string& P, uint8_t Type, uint8_t Flags, size_t BodySize,
                      bool LongLength) {
  const uint32_t Length = static_cast<uint32_t>(TnsHeaderSize + BodySize);
  if (LongLength) {
    Put32(P, Length);
  } else {
    Put16(P, Length);
    Put16(P, 0);
  }
  P.push_back(static_cast<char>(Type));
  P.push_back(static_cast<char>(Flags));
  Put16(P, 0);
}

std::string BuildPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength) {
  std::string P;
  P.reserve(TnsHeaderSize + Body.size());
  PutHeader(P, Type, Flags, Body.size(), LongLength);
  P.append(Body);
  return P;
}

std::string BuildConnect(std::string_view Descriptor, uint32_t Sdu) {
  constexpr size_t MaxInline = 230;
  std::string B;
  Put16(B, 319);    // version wanted
  Put16(B, 300);    // lowest version accepted
  Put16(B, 0x0001); // service options
  Put16(B, std::min<uint32_t>(Sdu, 0xFFFF));
  Put16(B, 0xFFFF); // TDU
  Put16(B, 0);      // NT protocol characteristics
  Put16(B, 0);      // line turnaround
  Put16(B, 1);      // byte-order probe
  Put16(B, static_cast<uint32_t>(Descriptor.size()));
  Put16(B, 74);      // connect data offset
  Put32(B, 0);       // max receivable connect data
  B.push_back(0x08); // NA flags: no network services
  B.push_back(0x08);
  B.append(24, '\0');
  Put32(B, Sdu);
  Put32(B, 2 * 1024 * 1024);
  Put32(B, 0); // connect flags
  Put32(B, 0);
  if (Descriptor.size() <= MaxInline)
    return BuildPacket(ptConnect, 0, B + std::string(Descriptor), /*LongLength=*/false);
  return BuildPacket(ptConnect, 0, B, /*LongLength=*/false) +
         BuildData(0, Descriptor, /*LongLength=*/false);
}

std::string BuildAccept(uint16_t Version, uint32_t Sdu, uint32_t Tdu) {
  std::string B;
  Put16(B, Version);
  Put16(B, 0x0001); // service options: no OOB breaks
  Put16(B, std::min<uint32_t>(Sdu, 0xFFFF));
  Put16(B, std::min<uint32_t>(Tdu, 0xFFFF));
  Put16(B, 1);       // byte-order probe
  Put16(B, 0);       // accept data length
  Put16(B, 45);      // accept data offset = packet length
  B.push_back(0x04); // NA flags: network services disabled
  B.push_back(0x08);
  B.append(8, '\0');
  Put32(B, Sdu);
  Put32(B, Tdu);
  B.push_back(0); // no compression
  Put32(B, 0);    // flags 2: no OOB check, no fast auth
  return BuildPacket(ptAccept, 0, B, /*LongLength=*/false);
}

std::string BuildRefuse(std::string_view Text) {
  std::string B;
  B.push_back(0x22); // user reason
  B.push_back(0);    // system reason
  Put16(B, static_cast<uint32_t>(Text.size()));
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
  PutHeader(Out, ptData, 0, 2 + PayloadSize, LongLength);
  Put16(Out, DataFlags);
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
