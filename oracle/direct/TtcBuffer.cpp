// oracle/direct/TtcBuffer.cpp - TTC integers and byte strings.
//
// UB2/UB4/UB8: a width byte (its high bit the sign), then that many
// big-endian magnitude bytes. Byte strings: a length byte 1..252, 0 or 255
// for NULL, or 254 and then UB4-length chunks ended by a zero length.
#include "oracle/direct/TtcBuffer.h"

#include "oracle/direct/DirectConsts.h"

#include <algorithm>
#include <cstring>

namespace renovo {

TTtcSource::~TTtcSource() = default;

size_t TTtcSource::NextPayloadTo(uint8_t*, size_t, std::string& Buffer) {
  NextPayload(Buffer);
  return 0;
}

void TTtcMemorySource::NextPayload(std::string& Buffer) {
  if (FGiven)
    RaiseProtocol(SDirectEndsEarly, {static_cast<unsigned long long>(FBytes.size())});
  FGiven = true;
  Buffer.append(FBytes);
}

void TTtcReader::Reset() {
  FBuf.clear();
  FPos = 0;
  FConsumed = 0;
}

void TTtcReader::Fill(size_t Count) {
  while (FBuf.size() - FPos < Count) {
    // Drop what is read before appending, so the buffer never holds more
    // than one value and a packet.
    if (FPos > 0) {
      FBuf.erase(0, FPos);
      FPos = 0;
    }
    const size_t Before = FBuf.size();
    FSource->NextPayload(FBuf);
    if (FBuf.size() == Before && Count > 0)
      continue; // an empty packet; the source raises when the reply is over
  }
}

uint16_t TTtcReader::ReadU16BE() {
  const uint16_t Hi = ReadU8();
  return static_cast<uint16_t>(Hi << 8 | ReadU8());
}

uint16_t TTtcReader::ReadU16LE() {
  const uint16_t Lo = ReadU8();
  return static_cast<uint16_t>(ReadU8() << 8 | Lo);
}

uint32_t TTtcReader::ReadU32BE() {
  const uint32_t Hi = ReadU16BE();
  return Hi << 16 | ReadU16BE();
}

uint64_t TTtcReader::ReadVarInt(int MaxWidth, bool* Negative) {
  uint8_t Width = ReadU8();
  *Negative = (Width & 0x80) != 0;
  Width &= 0x7F;
  if (Width > MaxWidth)
    RaiseProtocol(SDirectIntWidth, {static_cast<int>(Width), MaxWidth});
  uint64_t V = 0;
  for (int I = 0; I < Width; ++I)
    V = V << 8 | ReadU8();
  return V;
}

// Unsigned readers take the magnitude; a negative sign on an unsigned field is
// read as its magnitude, as the peers write none.
uint16_t TTtcReader::ReadUB2() {
  bool Neg = false;
  const uint64_t V = ReadVarInt(2, &Neg);
  return static_cast<uint16_t>(V);
}

uint32_t TTtcReader::ReadUB4() {
  bool Neg = false;
  return static_cast<uint32_t>(ReadVarInt(4, &Neg));
}

uint64_t TTtcReader::ReadUB8() {
  bool Neg = false;
  return ReadVarInt(8, &Neg);
}

int16_t TTtcReader::ReadSB2() {
  bool Neg = false;
  const uint64_t V = ReadVarInt(2, &Neg);
  return static_cast<int16_t>(Neg ? -static_cast<int32_t>(V) : static_cast<int32_t>(V));
}

int32_t TTtcReader::ReadSB4() {
  bool Neg = false;
  const uint64_t V = ReadVarInt(4, &Neg);
  return static_cast<int32_t>(Neg ? -static_cast<int64_t>(V) : static_cast<int64_t>(V));
}

int64_t TTtcReader::ReadSB8() {
  bool Neg = false;
  const uint64_t V = ReadVarInt(8, &Neg);
  // The magnitude fits 63 bits in any value a peer sends; the cast keeps
  // an out-of-range one defined.
  const int64_t M = static_cast<int64_t>(V & 0x7FFFFFFFFFFFFFFFull);
  return Neg ? -M : M;
}

void TTtcReader::ReadBytesInto(std::string& Out, size_t MaxSize, bool* IsNull) {
  const uint8_t First = ReadU8();
  if (IsNull)
    *IsNull = First == 0 || First == 255;
  if (First == 0 || First == 255)
    return;
  if (First != 254) {
    if (First > MaxSize)
      RaiseProtocol(SDirectLengthLimit, {"byte string", static_cast<unsigned>(First),
                                         static_cast<unsigned long long>(MaxSize)});
    Need(First);
    Out.append(FBuf, FPos, First);
    FPos += First;
    FConsumed += First;
    return;
  }
  size_t Total = 0;
  for (;;) {
    const uint32_t Chunk = ReadUB4();
    if (Chunk == 0)
      break;
    if (Chunk > MaxSize - Total)
      RaiseProtocol(SDirectLengthLimit,
                    {"byte string", static_cast<unsigned long long>(Total + Chunk),
                     static_cast<unsigned long long>(MaxSize)});
    // A chunk may span many packets: take it piece by piece. Once the
    // buffer is used up, a packet goes straight to Out (a large LOB piece
    // is copied once); what it holds past the chunk goes back to the buffer.
    size_t Left = Chunk;
    while (Left > 0) {
      if (FPos == FBuf.size()) {
        FBuf.clear();
        FPos = 0;
        const size_t Before = Out.size();
        FSource->NextPayload(Out);
        const size_t Got = Out.size() - Before;
        if (Got > Left) {
          FBuf.assign(Out, Before + Left, Got - Left);
          Out.resize(Before + Left);
        }
        const size_t N = std::min(Got, Left);
        FConsumed += N;
        Left -= N;
        continue;
      }
      const size_t N = std::min(Left, FBuf.size() - FPos);
      Out.append(FBuf, FPos, N);
      FPos += N;
      FConsumed += N;
      Left -= N;
    }
    Total += Chunk;
  }
}

size_t TTtcReader::ReadBytesTo(uint8_t* Dest, size_t Room) {
  const uint8_t First = ReadU8();
  if (First == 0 || First == 255)
    return 0;
  const auto Limit = [&](size_t Total) {
    RaiseProtocol(SDirectLengthLimit, {"byte string", static_cast<unsigned long long>(Total),
                                       static_cast<unsigned long long>(Room)});
  };
  size_t Total = 0;
  for (bool Long = First == 254;;) {
    const uint32_t Chunk = Long ? ReadUB4() : First;
    if (Chunk == 0)
      break;
    if (Chunk > Room - Total)
      Limit(Total + Chunk);
    // Once the buffer is used up, a packet's bytes within the chunk land
    // straight at Dest; those past it go to the buffer, which keeps its
    // memory from packet to packet.
    for (size_t Left = Chunk; Left > 0;) {
      if (FPos == FBuf.size()) {
        FBuf.clear();
        FPos = 0;
        const size_t Written = FSource->NextPayloadTo(Dest + Total, Left, FBuf);
        FConsumed += Written;
        Total += Written;
        Left -= Written;
        continue;
      }
      const size_t N = std::min(Left, FBuf.size() - FPos);
      std::memcpy(Dest + Total, FBuf.data() + FPos, N);
      FPos += N;
      FConsumed += N;
      Total += N;
      Left -= N;
    }
    if (!Long)
      break;
  }
  return Total;
}

std::string TTtcReader::ReadBytes(size_t MaxSize, bool* IsNull) {
  std::string S;
  ReadBytesInto(S, MaxSize, IsNull);
  return S;
}

std::string TTtcReader::ReadBytesWithLength(size_t MaxSize) {
  const uint32_t N = ReadUB4();
  if (N == 0)
    return {};
  if (N > MaxSize)
    RaiseProtocol(SDirectLengthLimit, {"byte string", static_cast<unsigned>(N),
                                       static_cast<unsigned long long>(MaxSize)});
  return ReadBytes(MaxSize);
}

std::string TTtcReader::ReadRaw(size_t Count) {
  std::string S;
  S.reserve(Count);
  size_t Left = Count;
  while (Left > 0) {
    if (FPos == FBuf.size())
      Need(1);
    const size_t N = std::min(Left, FBuf.size() - FPos);
    S.append(FBuf, FPos, N);
    FPos += N;
    FConsumed += N;
    Left -= N;
  }
  return S;
}

void TTtcReader::Skip(size_t Count) {
  size_t Left = Count;
  while (Left > 0) {
    if (FPos == FBuf.size())
      Need(1);
    const size_t N = std::min(Left, FBuf.size() - FPos);
    FPos += N;
    FConsumed += N;
    Left -= N;
  }
}

// ---------------------------------------------------------------------------

void TTtcWriter::WriteU16BE(uint16_t V) {
  WriteU8(static_cast<uint8_t>(V >> 8));
  WriteU8(static_cast<uint8_t>(V & 0xFF));
}

void TTtcWriter::WriteU16LE(uint16_t V) {
  WriteU8(static_cast<uint8_t>(V & 0xFF));
  WriteU8(static_cast<uint8_t>(V >> 8));
}

static void WriteMagnitude(std::string& Buf, uint64_t V, uint8_t Sign) {
  if (V == 0) {
    Buf.push_back(0);
    return;
  }
  const int Width = V <= 0xFF ? 1 : V <= 0xFFFF ? 2 : V <= 0xFFFFFFFFull ? 4 : 8;
  Buf.push_back(static_cast<char>(Width | Sign));
  for (int I = Width - 1; I >= 0; --I)
    Buf.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
}

void TTtcWriter::WriteUB8(uint64_t V) {
  WriteMagnitude(FBuf, V, 0);
}

void TTtcWriter::WriteSB8(int64_t V) {
  if (V < 0)
    WriteMagnitude(FBuf, static_cast<uint64_t>(-(V + 1)) + 1, 0x80);
  else
    WriteMagnitude(FBuf, static_cast<uint64_t>(V), 0);
}

void TTtcWriter::WriteBytes(std::string_view Bytes) {
  if (Bytes.empty()) {
    WriteU8(0);
    return;
  }
  if (Bytes.size() <= 252) {
    WriteU8(static_cast<uint8_t>(Bytes.size()));
    WriteRaw(Bytes);
    return;
  }
  WriteU8(254);
  for (size_t Pos = 0; Pos < Bytes.size(); Pos += 32767) {
    const size_t N = std::min<size_t>(32767, Bytes.size() - Pos);
    WriteUB4(static_cast<uint32_t>(N));
    WriteRaw(Bytes.substr(Pos, N));
  }
  WriteUB4(0);
}

void TTtcWriter::WriteBytesWithLength(std::string_view Bytes) {
  WriteUB4(static_cast<uint32_t>(Bytes.size()));
  if (!Bytes.empty())
    WriteBytes(Bytes);
}

} // namespace renovo
