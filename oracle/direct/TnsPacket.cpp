// oracle/direct/TnsPacket.cpp - TNS packets and the client transport.
//
// Header: u16be length, u16be checksum (0) in the short form, or u32be length
// in the long form; u8 type, u8 flags, u16be header checksum (0). Packets up
// to and including the ACCEPT use the short form; after an ACCEPT of version
// 315 or later both sides use the long form for every packet.
#include "oracle/direct/TnsPacket.h"

#include "access/CRCallWatch.h"
#include "net/CRVio.h"
#include "oracle/direct/DirectConsts.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace renovo {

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

std::string BuildTnsConnect(std::string_view Descriptor, uint32_t Sdu) {
  constexpr uint16_t DataOffset = 74;
  const bool Inline = Descriptor.size() <= TnsMaxConnectData;
  std::string B;
  PutU16BE(B, TnsVersion);
  PutU16BE(B, 300);    // lowest version accepted
  PutU16BE(B, 0x0001); // service options: no urgent-data breaks
  PutU16BE(B, static_cast<uint16_t>(std::min<uint32_t>(Sdu, 65535)));
  PutU16BE(B, static_cast<uint16_t>(std::min<uint32_t>(Sdu, 65535))); // TDU
  PutU16BE(B, 0x4F98);                                                // NT protocol characteristics
  PutU16BE(B, 0);                                                     // line turnaround
  PutU16BE(B, 1);                                                     // byte-order probe
  PutU16BE(B, static_cast<uint16_t>(Descriptor.size()));
  PutU16BE(B, DataOffset);
  PutU32BE(B, 0);    // max receivable connect data
  B.push_back(0x08); // NA flags: no network services
  B.push_back(0x08);
  B.append(24, '\0');
  PutU32BE(B, Sdu); // large SDU and TDU
  PutU32BE(B, Sdu);
  PutU32BE(B, 0); // connect flags 1 and 2
  PutU32BE(B, 0);
  if (Inline)
    B.append(Descriptor);
  std::string Out = BuildTnsPacket(tpConnect, 0, B, /*LongLength=*/false);
  if (!Inline) {
    std::string D;
    PutU16BE(D, 0);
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
  A.Version = GetU16BE(Body, 0);
  A.Options = GetU16BE(Body, 2);
  A.Sdu = GetU16BE(Body, 4);
  A.Tdu = GetU16BE(Body, 6);
  if (A.Version < TnsMinVersion)
    RaiseProtocol(SDirectVersion, {static_cast<int>(A.Version), static_cast<int>(TnsMinVersion)});
  if (Body.size() < 32)
    RaiseProtocol(SDirectShortBody, {"ACCEPT", static_cast<unsigned>(Body.size())});
  A.Sdu = GetU32BE(Body, 24);
  A.Tdu = GetU32BE(Body, 28);
  if (A.Version >= 318 && Body.size() >= 37)
    A.Flags2 = GetU32BE(Body, 33);
  if (A.Sdu < 512 || A.Sdu > TnsMaxPacket)
    RaiseProtocol(SDirectBadSdu, {A.Sdu, 512u, static_cast<unsigned>(TnsMaxPacket)});
  return A;
}

std::string ParseTnsRefuse(std::string_view Body) {
  if (Body.size() < 4)
    RaiseProtocol(SDirectShortBody, {"REFUSE", static_cast<unsigned>(Body.size())});
  const size_t N = GetU16BE(Body, 2);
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

RENOVO_CLASS_IMPL(ETnsTimeout, EDirectError)

TTnsTransport::TTnsTransport(std::unique_ptr<TCRVio> Vio) : FVio(std::move(Vio)) {}

// Releases the socket (~TCRVio) without the EOF packet: owners close.
TTnsTransport::~TTnsTransport() = default;

void TTnsTransport::SetDeadline(uint64_t DeadlineTick, String Reason) {
  FDeadline = DeadlineTick;
  FDeadlineReason = std::move(Reason);
}

void TTnsTransport::RaiseClosed(const String& Cause) {
  FClosed = true;
  String Why;
  {
    std::lock_guard<std::mutex> Guard(FAbortLock);
    Why = FAbortReason;
  }
  if (Why.empty())
    Why = Cause.empty() ? String(u"the server closed the connection") : Cause;
  RaiseDirect(SDirectEndOfFile, {Why});
}

void TTnsTransport::RaiseTimeout(const String& Reason) {
  throw ETnsTimeout(12170, FormatRes(SDirectConnectTimeout, {Reason}));
}

// Milliseconds from now to Deadline, at least 1 and at most what a wait takes.
static int MsLeft(uint64_t Deadline, uint64_t Now) {
  const uint64_t Left = Deadline > Now ? Deadline - Now : 0;
  return static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(Left, 1), 0x7FFFFFFF));
}

void TTnsTransport::WriteLocked(const std::string& Bytes, uint64_t DeadlineTick,
                                const String& Reason) {
  if (FClosed)
    RaiseDirect(SDirectNotConnected, {});
  if (FTrace)
    FTrace(/*Sent=*/true, Bytes);
  int SendSeconds = 0;
  if (DeadlineTick) {
    const uint64_t Now = Clock().TickCount64();
    if (Now >= DeadlineTick)
      RaiseTimeout(Reason);
    SendSeconds = (MsLeft(DeadlineTick, Now) + 999) / 1000;
  }
  int N = 0;
  try {
    FVio->SetSendTimeout(SendSeconds);
    N = FVio->Write(reinterpret_cast<const uint8_t*>(Bytes.data()), 0,
                    static_cast<int>(Bytes.size()));
  } catch (const Exception& E) {
    RaiseClosed(E.Message()); // the socket was aborted meanwhile
  }
  if (N != static_cast<int>(Bytes.size())) {
    const int Code = FVio->LastErrorCode();
    if (DeadlineTick && (Code == SockErrTimedOut || Code == SockErrWouldBlock)) {
      // Part of a packet may have gone: the server cannot read on.
      FDesynchronized = true;
      RaiseTimeout(Reason);
    }
    RaiseClosed(FVio->LastError().empty() ? String(u"send failed") : FVio->LastError());
  }
}

bool TTnsTransport::TakeWriteTurn(int WaitMs) {
  std::unique_lock<std::mutex> Guard(FWriteLock);
  const auto Free = [&] { return !FWriting; };
  if (WaitMs < 0)
    FWriteFree.wait(Guard, Free);
  else if (!FWriteFree.wait_for(Guard, std::chrono::milliseconds(WaitMs), Free))
    return false;
  FWriting = true;
  return true;
}

void TTnsTransport::GiveWriteTurn() {
  {
    std::lock_guard<std::mutex> Guard(FWriteLock);
    FWriting = false;
  }
  FWriteFree.notify_all();
}

void TTnsTransport::Write(const std::string& Bytes) {
  TakeWriteTurn(-1);
  auto Give = ScopeExit([&] { GiveWriteTurn(); });
  WriteLocked(Bytes, FDeadline, FDeadlineReason);
}

int TTnsTransport::ReadSome(uint8_t* Buffer, size_t Count, bool& TimedOut) {
  TimedOut = false;
  const int Want = static_cast<int>(std::min<size_t>(Count, 0x7FFFFFFF));
  int Received = 0;
  try {
    // What the read-ahead buffer holds comes without a receive (Read would
    // receive for the rest, and wait for all of it).
    if (const int Held = FVio->Buffered(); Held > 0)
      return FVio->Read(Buffer, 0, std::min(Want, Held));
    if (FDeadline) {
      const uint64_t Now = Clock().TickCount64();
      if (Now >= FDeadline || !FVio->WaitForData(MsLeft(FDeadline, Now))) {
        std::lock_guard<std::mutex> Guard(FAbortLock);
        TimedOut = FAbortReason.empty();
        return 0;
      }
    }
    // One receive: into the read-ahead buffer, or straight into Buffer for a
    // large read.
    Received = Want >= TCRVio::ReadDirectThreshold ? FVio->ReadNoWait(Buffer, 0, Want)
                                                   : FVio->Read(Buffer, 0, Want);
  } catch (const Exception& E) {
    RaiseClosed(E.Message()); // the socket was aborted meanwhile
  }
  // Whoever watches the call learns that its reply is still coming, however
  // far the packet is from whole.
  if (Received > 0)
    NoteCallProgress();
  return Received;
}

void TTnsTransport::ReadExact(uint8_t* Buffer, size_t Count, bool AtPacketStart) {
  size_t Done = 0;
  while (Done < Count) {
    bool TimedOut = false;
    const int N = ReadSome(Buffer + Done, Count - Done, TimedOut);
    if (TimedOut) {
      if (Done > 0 || !AtPacketStart)
        FDesynchronized = true;
      RaiseTimeout(FDeadlineReason);
    }
    if (N <= 0) {
      FDesynchronized = true;
      RaiseClosed(FVio->LastError());
    }
    Done += static_cast<size_t>(N);
  }
}

void TTnsTransport::ReadHeader(uint32_t& Length, uint8_t& Type, uint8_t& Flags, uint8_t* Header) {
  if (FClosed)
    RaiseDirect(SDirectNotConnected, {});
  if (FDesynchronized)
    RaiseClosed(String());
  ReadExact(Header, TnsHeaderSize, /*AtPacketStart=*/true);
  ParseTnsHeader(Header, FLong, Length, Type, Flags);
}

TTnsPacket TTnsTransport::Receive() {
  uint8_t Header[TnsHeaderSize];
  uint32_t Length = 0;
  TTnsPacket P;
  ReadHeader(Length, P.Type, P.Flags, Header);
  P.Body.resize(Length - TnsHeaderSize);
  if (!P.Body.empty())
    ReadExact(reinterpret_cast<uint8_t*>(P.Body.data()), P.Body.size(), false);
  if (FTrace)
    FTrace(/*Sent=*/false,
           std::string(reinterpret_cast<const char*>(Header), TnsHeaderSize) + P.Body);
  return P;
}

int64_t TTnsTransport::ReceiveDataHeader(uint8_t* Header, uint16_t& DataFlags, TTnsPacket& Other) {
  uint32_t Length = 0;
  uint8_t Type = 0, Flags = 0;
  ReadHeader(Length, Type, Flags, Header);
  if (Type != tpData || Length < TnsHeaderSize + 2) {
    Other.Type = Type;
    Other.Flags = Flags;
    Other.Body.resize(Length - TnsHeaderSize);
    if (!Other.Body.empty())
      ReadExact(reinterpret_cast<uint8_t*>(Other.Body.data()), Other.Body.size(), false);
    if (FTrace)
      FTrace(/*Sent=*/false,
             std::string(reinterpret_cast<const char*>(Header), TnsHeaderSize) + Other.Body);
    return -1;
  }
  ReadExact(Header + TnsHeaderSize, 2, false);
  DataFlags = static_cast<uint16_t>(Header[TnsHeaderSize] << 8 | Header[TnsHeaderSize + 1]);
  return Length - TnsHeaderSize - 2;
}

bool TTnsTransport::ReceiveData(std::string& Payload, uint16_t& DataFlags, TTnsPacket& Other) {
  size_t Written = 0;
  return ReceiveDataTo(nullptr, 0, Written, Payload, DataFlags, Other);
}

bool TTnsTransport::ReceiveDataTo(uint8_t* Dest, size_t Room, size_t& Written, std::string& Payload,
                                  uint16_t& DataFlags, TTnsPacket& Other) {
  uint8_t Header[TnsHeaderSize + 2];
  Written = 0;
  const int64_t Size = ReceiveDataHeader(Header, DataFlags, Other);
  if (Size < 0)
    return false;
  const size_t N = static_cast<size_t>(Size);
  Written = std::min(N, Room);
  if (Written > 0)
    ReadExact(Dest, Written, false);
  const size_t Before = Payload.size();
  Payload.resize(Before + N - Written);
  if (N > Written)
    ReadExact(reinterpret_cast<uint8_t*>(Payload.data() + Before), N - Written, false);
  if (FTrace) {
    std::string Packet(reinterpret_cast<const char*>(Header), TnsHeaderSize + 2);
    if (Written > 0)
      Packet.append(reinterpret_cast<const char*>(Dest), Written);
    FTrace(/*Sent=*/false, Packet.append(Payload, Before));
  }
  return true;
}

bool TTnsTransport::Open(const std::string& Descriptor, uint32_t Sdu, std::string& Refusal,
                         std::string& Redirect) {
  const std::string Connect = BuildTnsConnect(Descriptor, Sdu);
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
      const size_t N = GetU16BE(P.Body, 0);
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
  // The packets are built in the buffer the last send used, under the turn
  // to write: a batch's message of many packets costs no new memory. A
  // buffer grown beyond the usual size is not kept.
  constexpr size_t KeptBuffer = size_t(1) << 20;
  TakeWriteTurn(-1);
  auto Give = ScopeExit([&] {
    if (FSendBuffer.capacity() > KeptBuffer)
      std::string().swap(FSendBuffer);
    GiveWriteTurn();
  });
  std::string& Out = FSendBuffer;
  Out.clear();
  const size_t Packets = Payload.empty() ? 1 : (Payload.size() + Room - 1) / Room;
  Out.reserve(Payload.size() + Packets * (TnsHeaderSize + 2));
  size_t Pos = 0;
  do {
    const size_t N = std::min(Room, Payload.size() - Pos);
    AppendTnsHeader(Out, tpData, 0, N + 2, FLong);
    PutU16BE(Out, DataFlags);
    Out.append(Payload.substr(Pos, N));
    Pos += N;
  } while (Pos < Payload.size());
  WriteLocked(Out, FDeadline, FDeadlineReason);
}

static std::string MarkerPacket(TTnsMarker Kind, bool LongLength) {
  const char Body[3] = {1, 0, static_cast<char>(Kind)};
  return BuildTnsPacket(tpMarker, 0, std::string_view(Body, 3), LongLength);
}

void TTnsTransport::SendMarker(TTnsMarker Kind) {
  Write(MarkerPacket(Kind, FLong));
}

bool TTnsTransport::TrySendMarker(TTnsMarker Kind, int WaitMs) {
  if (!TakeWriteTurn(WaitMs))
    return false;
  auto Give = ScopeExit([&] { GiveWriteTurn(); });
  try {
    WriteLocked(MarkerPacket(Kind, FLong), Clock().TickCount64() + static_cast<uint64_t>(WaitMs),
                String());
    return true;
  } catch (const EDirectError&) {
    return false; // the waiting call sees the broken connection itself
  }
}

void TTnsTransport::Abort(const String& Reason) {
  {
    std::lock_guard<std::mutex> Guard(FAbortLock);
    if (FAbortReason.empty())
      FAbortReason = Reason.empty() ? LoadResString(SDirectWaitAbort) : Reason;
  }
  FVio->Close();
}

void TTnsTransport::Close() {
  if (!FClosed) {
    try {
      std::string Body;
      PutU16BE(Body, TnsDataFlagEof);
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
