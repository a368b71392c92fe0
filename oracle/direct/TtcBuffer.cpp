// oracle/direct/TtcBuffer.cpp - TTC integers and byte strings, read from a
// reply and written into a request (their layouts: WireEncoding.h).
#include "oracle/direct/TtcBuffer.h"

#include "oracle/direct/DirectConsts.h"
#include "oracle/direct/WireEncoding.h"

#include <algorithm>
#include <cstring>

namespace renovo {

// The most room a packet of a long value is given at once.
constexpr size_t MaxPayloadRoom = size_t(1) << 20;

TTtcSource::~TTtcSource() = default;

size_t TTtcSource::NextPayloadTo(uint8_t* Dest, size_t Room, std::string& Rest) {
  const size_t Before = Rest.size();
  NextPayload(Rest);
  const size_t N = std::min(Room, Rest.size() - Before);
  if (N > 0)
    std::memcpy(Dest, Rest.data() + Before, N);
  Rest.erase(Before, N);
  return N;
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

void TTtcReader::ReadAnyBytesInto(std::string& Out, size_t MaxSize, bool* IsNull) {
  const uint8_t First = ReadU8();
  if (IsNull)
    *IsNull = First == 0 || First == TtcNullLength;
  if (First == 0 || First == TtcNullLength)
    return;
  if (First != TtcLongLength) {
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
    // is copied once) into room made for the rest of the chunk, and what it
    // holds past the chunk goes to the buffer: Out never holds more than
    // its bytes, so a caller that made room for a LOB's bytes sees them land
    // without the string growing. The room is made a step at a time, so
    // that a length a server claims does not allocate ahead of its bytes,
    // and no larger than a packet: the string writes zeros over the room it
    // grows by before the packet lands there.
    size_t Left = Chunk;
    while (Left > 0) {
      if (FPos == FBuf.size()) {
        FBuf.clear();
        FPos = 0;
        const size_t Before = Out.size();
        Out.resize(Before + std::min(Left, FPayloadRoom));
        const size_t N = FSource->NextPayloadTo(reinterpret_cast<uint8_t*>(Out.data()) + Before,
                                                Out.size() - Before, FBuf);
        Out.resize(Before + N);
        // A packet larger than the room left its rest in the buffer: the
        // next ones get room for all of it.
        FPayloadRoom = std::max(FPayloadRoom, std::min(N + FBuf.size(), MaxPayloadRoom));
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
  if (First == 0 || First == TtcNullLength)
    return 0;
  const auto Limit = [&](size_t Total) {
    RaiseProtocol(SDirectLengthLimit, {"byte string", static_cast<unsigned long long>(Total),
                                       static_cast<unsigned long long>(Room)});
  };
  size_t Total = 0;
  for (bool Long = First == TtcLongLength;;) {
    const uint32_t Chunk = Long ? ReadUB4() : First;
    if (Chunk == 0)
      break;
    if (Chunk > Room - Total)
      Limit(Total + Chunk);
    // Once the reader's buffer is used up, a packet of a long chunk goes
    // straight to Dest; what it holds past the chunk stays in the buffer.
    for (size_t Left = Chunk; Left > 0;) {
      if (FPos == FBuf.size()) {
        FBuf.clear();
        FPos = 0;
        const size_t N = FSource->NextPayloadTo(Dest + Total, Left, FBuf);
        FConsumed += N;
        Total += N;
        Left -= N;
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
  PutU16BE(FBuf, V);
}

void TTtcWriter::WriteU16LE(uint16_t V) {
  WriteU8(static_cast<uint8_t>(V & 0xFF));
  WriteU8(static_cast<uint8_t>(V >> 8));
}

void TTtcWriter::WriteUB8(uint64_t V) {
  AppendTtcUB8(FBuf, V);
}

void TTtcWriter::WriteSB8(int64_t V) {
  AppendTtcSB8(FBuf, V);
}

void TTtcWriter::WriteBytes(std::string_view Bytes) {
  AppendTtcBytes(FBuf, Bytes);
}

void TTtcWriter::WriteBytesWithLength(std::string_view Bytes) {
  WriteUB4(static_cast<uint32_t>(Bytes.size()));
  if (!Bytes.empty())
    WriteBytes(Bytes);
}

} // namespace renovo
