// oracle/direct/TnsPacket.cpp - TNS packets and the client transport.
//
// Header: u16be length, u16be checksum (0) in the short form, or u32be length
// in the long form; u8 type, u8 flags, u16be header checksum (0). Packets up
// to and including the ACCEPT use the short form; after an ACCEPT of version
// 315 or later both sides use the long form for every packet.
#include "oracle/direct/TnsPacket.h"

#include "net/CRVio.h"
#include "oracle/direct/DirectConsts.h"
#include "platform/Sockets.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstring>

namespace renovo {

static uint16_t GetU16(std::string_view B, size_t Pos) {
  return static_cast<uint16_t>(static_cast<uint8_t>(B[Pos]) << 8 |
                               static_cast<uint8_t>(B[Pos + 1]));
}

static uint32_t GetU32(std::string_view B, size_t Pos) {
  return static_cast<uint32_t>(GetU16(B, Pos)) << 16 | GetU16(B, Pos + 2);
}

static void PutU16(std::string& B, uint16_t V) {
  B.push_back(static_cast<char>(V >> 8));
  B.push_back(static_cast<char>(V & 0xFF));
}

static void PutU32(std::string& B, uint32_t V) {
  PutU16(B, static_cast<uint16_t>(V >> 16));
  PutU16(B, static_cast<uint16_t>(V & 0xFFFF));
}

void ParseTnsHeader(const uint8_t* Header, bool LongLength, uint32_t& Length, uint8_t& Type,
                    uint8_t& Flags) {
  Length = LongLength ? (uint32_t(Header[0]) << 24 | uint32_t(Header[1]) << 16 |
                         uint32_t(Header[2]) << 8 | Header[3])
                      : (uint32_t(Header[0]) << 8 | Header[1]);
  if (Length < TnsHeaderSize || Length > TnsMaxPacket)
    RaiseProtocol(SDirectPacketLength, {Length, static_cast<unsigned>(TnsHeaderSize),
                                        static_cast<unsigned>(TnsMaxPacket)});
  Type = Header[4];
  Flags = Header[5];
  switch (Type) {
  case tpConnect:
  case tpAccept:
  case tpRefuse:
  case tpRedirect:
  case tpData:
  case tpResend:
  case tpMarker:
  case tpControl:
    break;
  default:
    RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(Type), "a TNS packet"});
  }
}

std::string BuildTnsPacket(uint8_t Type, uint8_t Flags, std::string_view Body, bool LongLength) {
  std::string P;
  P.reserve(TnsHeaderSize + Body.size());
  const uint32_t Length = static_cast<uint32_t>(TnsHeaderSize + Body.size());
  if (LongLength) {
    PutU32(P, Length);
  } else {
    PutU16(P, static_cast<uint16_t>(Length));
    PutU16(P, 0);
  }
  P.push_back(static_cast<char>(Type));
  P.push_back(static_cast<char>(Flags));
  PutU16(P, 0);
  P.append(Body);
  return P;
}

std::string BuildTnsConnect(std::string_view Descriptor, uint32_t Sdu) {
  constexpr uint16_t DataOffset = 74;
  const bool Inline = Descriptor.size() <= TnsMaxConnectData;
  std::string B;
  PutU16(B, TnsVersion);
  PutU16(B, 300);    // lowest version accepted
  PutU16(B, 0x0001); // service options: no urgent-data breaks
  PutU16(B, static_cast<uint16_t>(std::min<uint32_t>(Sdu, 65535)));
  PutU16(B, static_cast<uint16_t>(std::min<uint32_t>(Sdu, 65535))); // TDU
  PutU16(B, 0x4F98);                                                // NT protocol characteristics
  PutU16(B, 0);                                                     // line turnaround
  PutU16(B, 1);                                                     // byte-order probe
  PutU16(B, static_cast<uint16_t>(Descriptor.size()));
  PutU16(B, DataOffset);
  PutU32(B, 0);      // max receivable connect data
  B.push_back(0x08); // NA flags: no network services
  B.push_back(0x08);
  B.append(24, '\0');
  PutU32(B, Sdu); // large SDU and TDU
  PutU32(B, Sdu);
  PutU32(B, 0); // connect flags 1 and 2
  PutU32(B, 0);
  if (Inline)
    B.append(Descriptor);
  std::string Out = BuildTnsPacket(tpConnect, 0, B, /*LongLength=*/false);
  if (!Inline) {
    std::string D;
    PutU16(D, 0);
    D.append(Descriptor);
    Out += BuildTnsPacket(tpData, 0, D, /*LongLength=*/false);
  }
  return Out;
}

TTnsAccept ParseTnsAccept(std::string_view Body) {
  // Offsets below are of the packet; the body starts at 8.
  if (Body.size() < 24)
    RaiseProtocol(SDirectShortBody, {"ACCEPT", static_cast<unsigned>(Body.size())});
  TTnsAccept A;
  A.Version = GetU16(Body, 0);
  A.Options = GetU16(Body, 2);
  A.Sdu = GetU16(Body, 4);
  A.Tdu = GetU16(Body, 6);
  if (A.Version < TnsMinVersion)
    RaiseProtocol(SDirectVersion, {static_cast<int>(A.Version), static_cast<int>(TnsMinVersion)});
  if (Body.size() < 32)
    RaiseProtocol(SDirectShortBody, {"ACCEPT", static_cast<unsigned>(Body.size())});
  A.Sdu = GetU32(Body, 24);
  A.Tdu = GetU32(Body, 28);
  if (A.Version >= 318 && Body.size() >= 37)
    A.Flags2 = GetU32(Body, 33);
  if (A.Sdu < 512 || A.Sdu > TnsMaxPacket)
    RaiseProtocol(SDirectBadSdu, {A.Sdu, 512u, static_cast<unsigned>(TnsMaxPacket)});
  return A;
}

std::string ParseTnsRefuse(std::string_view Body) {
  if (Body.size() < 4)
    RaiseProtocol(SDirectShortBody, {"REFUSE", static_cast<unsigned>(Body.size())});
  const size_t N = GetU16(Body, 2);
  return std::string(Body.substr(4, N)); // a shorter text is taken as it is
}

int TnsRefuseError(std::string_view Text) {
  size_t P = 0;
  for (;;) {
    P = Text.find("(ERR=", P);
    if (P == std::string_view::npos)
      return 0;
    P += 5;
    int N = 0;
    size_t Digits = 0;
    while (P < Text.size() && Text[P] >= '0' && Text[P] <= '9' && Digits < 9) {
      N = N * 10 + (Text[P++] - '0');
      ++Digits;
    }
    if (Digits > 0)
      return N;
  }
}

// ---------------------------------------------------------------------------
// Transport

TTnsTransport::TTnsTransport(std::unique_ptr<TCRVio> Vio) : FVio(std::move(Vio)) {}

// Releases the socket (~TCRVio) without the EOF packet: owners close.
TTnsTransport::~TTnsTransport() = default;

void TTnsTransport::Write(const std::string& Bytes) {
  std::lock_guard<std::mutex> Guard(FWriteLock);
  if (FClosed)
    RaiseDirect(SDirectNotConnected, {});
  if (FTrace)
    FTrace(/*Sent=*/true, Bytes);
  const int N = FVio->Write(reinterpret_cast<const uint8_t*>(Bytes.data()), 0,
                            static_cast<int>(Bytes.size()));
  if (N != static_cast<int>(Bytes.size())) {
    const String Cause = FVio->LastError();
    RaiseDirect(SDirectEndOfFile, {Cause.empty() ? String(u"send failed") : Cause});
  }
}

void TTnsTransport::ReadExact(uint8_t* Buffer, size_t Count) {
  size_t Done = 0;
  while (Done < Count) {
    const int N = FVio->Read(Buffer, static_cast<int>(Done), static_cast<int>(Count - Done));
    if (N <= 0) {
      const int Code = FVio->LastErrorCode();
      if (FTimed && (Code == SockErrTimedOut || Code == SockErrWouldBlock))
        RaiseDirect(SDirectConnectTimeout, {u"no answer from the listener"});
      const String Cause = FVio->LastError();
      FClosed = true;
      RaiseDirect(SDirectEndOfFile,
                  {Cause.empty() ? String(u"the server closed the connection") : Cause});
    }
    Done += static_cast<size_t>(N);
  }
}

void TTnsTransport::ReadHeader(uint32_t& Length, uint8_t& Type, uint8_t& Flags, uint8_t* Header) {
  if (FClosed)
    RaiseDirect(SDirectNotConnected, {});
  ReadExact(Header, TnsHeaderSize);
  ParseTnsHeader(Header, FLong, Length, Type, Flags);
}

TTnsPacket TTnsTransport::Receive() {
  uint8_t Header[TnsHeaderSize];
  uint32_t Length = 0;
  TTnsPacket P;
  ReadHeader(Length, P.Type, P.Flags, Header);
  P.Body.resize(Length - TnsHeaderSize);
  if (!P.Body.empty())
    ReadExact(reinterpret_cast<uint8_t*>(P.Body.data()), P.Body.size());
  if (FTrace)
    FTrace(/*Sent=*/false,
           std::string(reinterpret_cast<const char*>(Header), TnsHeaderSize) + P.Body);
  return P;
}

bool TTnsTransport::ReceiveData(std::string& Payload, uint16_t& DataFlags, TTnsPacket& Other) {
  uint8_t Header[TnsHeaderSize + 2];
  uint32_t Length = 0;
  uint8_t Type = 0, Flags = 0;
  ReadHeader(Length, Type, Flags, Header);
  if (Type != tpData || Length < TnsHeaderSize + 2) {
    Other.Type = Type;
    Other.Flags = Flags;
    Other.Body.resize(Length - TnsHeaderSize);
    if (!Other.Body.empty())
      ReadExact(reinterpret_cast<uint8_t*>(Other.Body.data()), Other.Body.size());
    if (FTrace)
      FTrace(/*Sent=*/false,
             std::string(reinterpret_cast<const char*>(Header), TnsHeaderSize) + Other.Body);
    return false;
  }
  ReadExact(Header + TnsHeaderSize, 2);
  DataFlags = static_cast<uint16_t>(Header[TnsHeaderSize] << 8 | Header[TnsHeaderSize + 1]);
  const size_t Before = Payload.size();
  const size_t N = Length - TnsHeaderSize - 2;
  Payload.resize(Before + N);
  if (N > 0)
    ReadExact(reinterpret_cast<uint8_t*>(Payload.data() + Before), N);
  if (FTrace)
    FTrace(/*Sent=*/false, std::string(reinterpret_cast<const char*>(Header), TnsHeaderSize + 2) +
                               Payload.substr(Before));
  return true;
}

bool TTnsTransport::Open(const std::string& Descriptor, uint32_t Sdu, int TimeoutSeconds,
                         std::string& Refusal, std::string& Redirect) {
  const std::string Connect = BuildTnsConnect(Descriptor, Sdu);
  FTimed = TimeoutSeconds > 0;
  if (FTimed)
    FVio->SetReceiveTimeout(TimeoutSeconds);
  auto Untimed = ScopeExit([&] {
    if (FTimed) {
      FTimed = false;
      try {
        FVio->SetReceiveTimeout(0);
      } catch (const Exception&) {
        // A socket that fails here fails the next read as well.
      }
    }
  });
  Write(Connect);
  for (int Resends = 0;;) {
    TTnsPacket P = Receive();
    switch (P.Type) {
    case tpAccept:
      FAccept = ParseTnsAccept(P.Body);
      FSdu = std::min(FAccept.Sdu, std::max<uint32_t>(Sdu, 512));
      FLong = true;
      return true;
    case tpResend:
      if (++Resends > 3)
        RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(P.Type), "ACCEPT"});
      Write(Connect);
      continue;
    case tpRefuse:
      Refusal = ParseTnsRefuse(P.Body);
      return false;
    case tpRedirect: {
      if (P.Body.size() < 2)
        RaiseProtocol(SDirectShortBody, {"REDIRECT", static_cast<unsigned>(P.Body.size())});
      const size_t N = GetU16(P.Body, 0);
      std::string Data = P.Body.substr(2);
      if (Data.size() < N) {
        TTnsPacket D = Receive();
        if (D.Type != tpData || D.Body.size() < 2)
          RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(D.Type), "DATA"});
        Data = D.Body.substr(2);
      }
      Data.resize(std::min(Data.size(), N));
      Redirect = Data.substr(0, Data.find('\0'));
      return false;
    }
    case tpControl:
      continue;
    default:
      RaiseProtocol(SDirectUnexpectedPacket, {static_cast<int>(P.Type), "ACCEPT"});
    }
  }
}

void TTnsTransport::SendData(std::string_view Payload, uint16_t DataFlags) {
  const size_t Room = FSdu - TnsHeaderSize - 2;
  size_t Pos = 0;
  std::string Out;
  do {
    const size_t N = std::min(Room, Payload.size() - Pos);
    std::string Body;
    Body.reserve(N + 2);
    PutU16(Body, DataFlags);
    Body.append(Payload.substr(Pos, N));
    Out += BuildTnsPacket(tpData, 0, Body, FLong);
    Pos += N;
  } while (Pos < Payload.size());
  Write(Out);
}

void TTnsTransport::SendMarker(TTnsMarker Kind) {
  const char Body[3] = {1, 0, static_cast<char>(Kind)};
  Write(BuildTnsPacket(tpMarker, 0, std::string_view(Body, 3), FLong));
}

void TTnsTransport::Abort() {
  FVio->Close();
}

void TTnsTransport::Close() {
  if (!FClosed) {
    try {
      std::string Body;
      PutU16(Body, TnsDataFlagEof);
      Write(BuildTnsPacket(tpData, 0, Body, FLong));
    } catch (const Exception&) {
      // The connection is going away either way.
    }
    FClosed = true;
  }
  try {
    FVio->Close();
  } catch (const std::exception&) {
    // Closed as far as it goes; the socket is released with FVio.
  }
}

} // namespace renovo
