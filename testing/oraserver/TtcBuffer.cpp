// testing/oraserver/TtcBuffer.cpp - TTC integers and byte strings, read
// from a request and written into a reply (their layouts, which the writer
// shares with the Direct client: oracle/direct/WireEncoding.h).
#include "testing/oraserver/TtcBuffer.h"

#include "oracle/direct/WireEncoding.h"

#include <cstring>

namespace renovo::oraserver {

RENOVO_CLASS_IMPL(ETtcNeedMore, Exception)
RENOVO_CLASS_IMPL(ETnsProtocolError, Exception)
RENOVO_CLASS_IMPL(EOraReply, Exception)

EOraReply::EOraReply(int Number, std::string_view Text)
    : Exception(Utf8ToString(Text)), FNumber(Number) {}

EOraReply::EOraReply(int Number, std::string_view Text, std::string_view Source, size_t Position)
    : Exception(Utf8ToString(Text)), FNumber(Number) {
  Place(Source, Position);
}

void EOraReply::Place(std::string_view Source, size_t Position) {
  FPosition = Position;
  FSource = Position == Nowhere ? std::string() : std::string(Source);
}

void ThrowProtocolError(const std::string& Text) {
  throw ETnsProtocolError(Utf8ToString(Text));
}

void ThrowOra(int Number, std::string_view Detail) {
  ThrowOra(Number, Detail, {}, EOraReply::Nowhere);
}

void ThrowOra(int Number, std::string_view Detail, std::string_view Source, size_t Position) {
  char Prefix[16];
  snprintf(Prefix, sizeof Prefix, "ORA-%05d: ", Number);
  throw EOraReply(Number, std::string(Prefix) + std::string(Detail), Source, Position);
}

void TTtcReader::Need(size_t Count) const {
  if (FSize - FPos < Count)
    throw ETtcNeedMore(FPos + Count);
}

uint8_t TTtcReader::ReadU8() {
  Need(1);
  return FData[FPos++];
}

uint16_t TTtcReader::ReadU16BE() {
  Need(2);
  uint16_t V = static_cast<uint16_t>(FData[FPos] << 8 | FData[FPos + 1]);
  FPos += 2;
  return V;
}

uint16_t TTtcReader::ReadU16LE() {
  Need(2);
  uint16_t V = static_cast<uint16_t>(FData[FPos + 1] << 8 | FData[FPos]);
  FPos += 2;
  return V;
}

uint32_t TTtcReader::ReadU32BE() {
  Need(4);
  uint32_t V = 0;
  for (int I = 0; I < 4; ++I)
    V = V << 8 | FData[FPos + I];
  FPos += 4;
  return V;
}

uint64_t TTtcReader::ReadVarInt(int MaxWidth, bool* Negative) {
  Need(1);
  const uint8_t Width = FData[FPos];
  const int Count = Width & 0x7F;
  *Negative = (Width & 0x80) != 0;
  if (Count > MaxWidth)
    ThrowProtocolError("integer width " + std::to_string(Count) + " exceeds " +
                       std::to_string(MaxWidth) + " at offset " + std::to_string(FPos));
  Need(1 + static_cast<size_t>(Count));
  uint64_t V = 0;
  for (int I = 1; I <= Count; ++I)
    V = V << 8 | FData[FPos + I];
  FPos += 1 + Count;
  return V;
}

uint16_t TTtcReader::ReadUB2() {
  bool Negative;
  const uint64_t V = ReadVarInt(2, &Negative);
  return static_cast<uint16_t>(Negative ? 0 : V);
}

uint32_t TTtcReader::ReadUB4() {
  bool Negative;
  const uint64_t V = ReadVarInt(4, &Negative);
  return static_cast<uint32_t>(Negative ? 0 : V);
}

uint64_t TTtcReader::ReadUB8() {
  bool Negative;
  const uint64_t V = ReadVarInt(8, &Negative);
  return Negative ? 0 : V;
}

int32_t TTtcReader::ReadSB4() {
  bool Negative;
  const uint64_t V = ReadVarInt(4, &Negative);
  return Negative ? -static_cast<int32_t>(V) : static_cast<int32_t>(V);
}

int64_t TTtcReader::ReadSB8() {
  bool Negative;
  const uint64_t V = ReadVarInt(8, &Negative);
  return Negative ? -static_cast<int64_t>(V) : static_cast<int64_t>(V);
}

std::string TTtcReader::ReadRaw(size_t Count) {
  Need(Count);
  std::string S(reinterpret_cast<const char*>(FData + FPos), Count);
  FPos += Count;
  return S;
}

void TTtcReader::Skip(size_t Count) {
  Need(Count);
  FPos += Count;
}

std::string TTtcReader::ReadBytesWithLength(size_t MaxSize, bool* IsNull) {
  const uint8_t Len = ReadU8();
  if (IsNull)
    *IsNull = Len == 0 || Len == TtcNullLength;
  if (Len == 0 || Len == TtcNullLength)
    return {};
  if (Len != TtcLongLength) {
    if (Len > MaxSize)
      ThrowProtocolError("byte string of " + std::to_string(Len) + " bytes exceeds the limit " +
                         std::to_string(MaxSize));
    return ReadRaw(Len);
  }
  // The chunk lengths are walked first: a value still arriving costs no
  // copying each time the request is parsed again.
  const size_t Start = FPos;
  size_t Total = 0;
  for (;;) {
    const uint32_t Chunk = ReadUB4();
    if (Chunk == 0)
      break;
    if (Chunk > MaxSize - Total)
      ThrowProtocolError("chunked byte string exceeds the limit " + std::to_string(MaxSize));
    Skip(Chunk);
    Total += Chunk;
  }
  FPos = Start;
  std::string S;
  S.reserve(Total);
  for (;;) {
    const uint32_t Chunk = ReadUB4();
    if (Chunk == 0)
      return S;
    S.append(reinterpret_cast<const char*>(FData + FPos), Chunk);
    FPos += Chunk;
  }
}

std::string TTtcReader::ReadBytesWithTwoLengths(size_t MaxSize) {
  const uint32_t Count = ReadUB4();
  if (Count == 0)
    return {};
  if (Count > MaxSize)
    ThrowProtocolError("byte string of " + std::to_string(Count) + " bytes exceeds the limit " +
                       std::to_string(MaxSize));
  return ReadBytesWithLength(MaxSize);
}

std::string TTtcReader::ReadNulTerminated(size_t MaxSize) {
  const size_t Start = FPos;
  for (size_t I = FPos; I < FSize; ++I) {
    if (FData[I] == 0) {
      std::string S(reinterpret_cast<const char*>(FData + Start), I - Start);
      FPos = I + 1;
      return S;
    }
    if (I - Start >= MaxSize)
      ThrowProtocolError("text without terminator longer than " + std::to_string(MaxSize));
  }
  throw ETtcNeedMore(FSize + 1);
}

void TTtcWriter::WriteU16BE(uint16_t V) {
  PutU16BE(FBuf, V);
}

void TTtcWriter::WriteU16LE(uint16_t V) {
  WriteU8(static_cast<uint8_t>(V));
  WriteU8(static_cast<uint8_t>(V >> 8));
}

void TTtcWriter::WriteU32BE(uint32_t V) {
  PutU32BE(FBuf, V);
}

void TTtcWriter::WriteUB8(uint64_t V) {
  AppendTtcUB8(FBuf, V);
}

void TTtcWriter::WriteSB8(int64_t V) {
  AppendTtcSB8(FBuf, V);
}

void TTtcWriter::LongBytesParts(std::string_view Bytes, std::string& Framing,
                                std::vector<std::string_view>& Parts) {
  TTtcWriter W;
  W.WriteU8(TtcLongLength);
  std::vector<size_t> Ends; // where the framing before each chunk ends
  for (size_t Off = 0; Off < Bytes.size(); Off += TtcMaxChunk) {
    W.WriteUB4(static_cast<uint32_t>(std::min(TtcMaxChunk, Bytes.size() - Off)));
    Ends.push_back(Framing.size() + W.Size());
  }
  W.WriteUB4(0);
  Framing += W.Bytes(); // complete before any part points into it
  size_t Start = 0;
  for (size_t K = 0; K < Ends.size(); ++K) {
    Parts.emplace_back(Framing.data() + Start, Ends[K] - Start);
    Parts.push_back(Bytes.substr(K * TtcMaxChunk, TtcMaxChunk));
    Start = Ends[K];
  }
  Parts.emplace_back(Framing.data() + Start, Framing.size() - Start);
}

void TTtcWriter::WriteBytesWithTwoLengths(std::string_view Bytes) {
  WriteUB4(static_cast<uint32_t>(Bytes.size()));
  if (!Bytes.empty())
    WriteBytesWithLength(Bytes);
}

} // namespace renovo::oraserver
