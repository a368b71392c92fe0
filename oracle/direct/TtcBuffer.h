// oracle/direct/TtcBuffer.h - the two-task (TTC) encoding of the Direct
// client: a writer that builds a request, and a reader that takes a reply
// from a source of DATA payloads, so that any value may span packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace renovo {

// Hands the reader the payloads of a reply, one DATA packet at a time.
class TTtcSource {
public:
  virtual ~TTtcSource();
  // Appends the next payload to Buffer. Raises when there is none (the
  // transport's ORA-03113, or ORA-03106 for a reply held in memory).
  virtual void NextPayload(std::string& Buffer) = 0;
  // The next payload's first bytes, up to Room, to Dest, and the rest
  // appended to Rest; returns the bytes written to Dest. A source that can
  // receive straight into Dest spares a long value a copy.
  virtual size_t NextPayloadTo(uint8_t* Dest, size_t Room, std::string& Rest);
};

// A reply held in memory (tests and fuzzing): one payload; asking for more
// raises ORA-03106 "the reply ends after n bytes".
class TTtcMemorySource : public TTtcSource {
public:
  explicit TTtcMemorySource(std::string_view Bytes) : FBytes(Bytes) {}
  void NextPayload(std::string& Buffer) override;

private:
  std::string_view FBytes;
  bool FGiven = false;
};

// Reads TTC values. Every read first makes sure the bytes are there, asking
// the source for more; impossible values raise ORA-03106. Lengths are capped
// by the caller's limit before anything is allocated.
class TTtcReader {
public:
  // Source is not owned and must outlive the reader.
  explicit TTtcReader(TTtcSource* Source) : FSource(Source) {}

  // Drops what is buffered (the start of a new reply).
  void Reset();
  // Bytes read since the last Reset.
  uint64_t Consumed() const { return FConsumed; }
  // Whether the bytes received so far are used up.
  bool Drained() const { return FPos == FBuf.size(); }

  uint8_t ReadU8() {
    Need(1);
    ++FConsumed;
    return static_cast<uint8_t>(FBuf[FPos++]);
  }
  uint16_t ReadU16BE();
  uint16_t ReadU16LE();
  uint32_t ReadU32BE();
  uint16_t ReadUB2();
  uint32_t ReadUB4();
  uint64_t ReadUB8();
  int16_t ReadSB2();
  int32_t ReadSB4();
  int64_t ReadSB8();
  // A byte string with a one-byte length or the chunked long form, at most
  // MaxSize bytes in all. NULL (0 or 255) gives an empty string and IsNull.
  std::string ReadBytes(size_t MaxSize, bool* IsNull = nullptr);
  // The same, appended to Out (large LOB pieces without a copy). The short
  // form already buffered, most values of a row, is read inline.
  void ReadBytesInto(std::string& Out, size_t MaxSize, bool* IsNull = nullptr) {
    if (FPos < FBuf.size()) {
      const auto First = static_cast<uint8_t>(FBuf[FPos]);
      if (First > 0 && First < 254 && First <= MaxSize && FBuf.size() - FPos > First) {
        Out.append(FBuf.data() + FPos + 1, First);
        FPos += 1 + size_t(First);
        FConsumed += 1 + uint64_t(First);
        if (IsNull)
          *IsNull = false;
        return;
      }
    }
    ReadAnyBytesInto(Out, MaxSize, IsNull);
  }
  // The same into the caller's memory of Room bytes, through the reader's own
  // buffer (no large string of its own); returns the bytes written. A longer
  // string raises ORA-03106. NULL writes nothing.
  size_t ReadBytesTo(uint8_t* Dest, size_t Room);
  // UB4 length, then (when non-zero) the same bytes as ReadBytes.
  std::string ReadBytesWithLength(size_t MaxSize);
  std::string ReadRaw(size_t Count);
  void Skip(size_t Count);

private:
  // Makes Count bytes readable at FPos; the check is inline, as most reads
  // find their bytes buffered.
  void Need(size_t Count) {
    if (FBuf.size() - FPos < Count)
      Fill(Count);
  }
  void Fill(size_t Count);
  void ReadAnyBytesInto(std::string& Out, size_t MaxSize, bool* IsNull);
  uint64_t ReadVarInt(int MaxWidth, bool* Negative);

  TTtcSource* FSource;
  std::string FBuf;
  size_t FPos = 0;
  uint64_t FConsumed = 0;
  // The room a long value's next packet is given in the caller's string:
  // the largest payload seen so far (growing the string writes zeros over
  // all of the room, so room far past a packet costs for nothing).
  size_t FPayloadRoom = 8192;
};

// Builds a request; integers take the smallest width of 1, 2, 4 (or 8).
class TTtcWriter {
public:
  const std::string& Bytes() const { return FBuf; }
  void Clear() { FBuf.clear(); }
  // Room for N more bytes, so that a large message grows in one step.
  void Reserve(size_t N) { FBuf.reserve(FBuf.size() + N); }

  void WriteU8(uint8_t V) { FBuf.push_back(static_cast<char>(V)); }
  void WritePtr(bool Present) { WriteU8(Present ? 1 : 0); }
  void WriteU16BE(uint16_t V);
  void WriteU16LE(uint16_t V);
  void WriteUB4(uint32_t V) { WriteUB8(V); }
  void WriteUB8(uint64_t V);
  void WriteSB8(int64_t V);
  void WriteRaw(std::string_view Bytes) { FBuf.append(Bytes); }
  // One-byte length up to 252 bytes, else chunks of at most 32767 bytes.
  void WriteBytes(std::string_view Bytes);
  // UB4 length, then (when not empty) WriteBytes.
  void WriteBytesWithLength(std::string_view Bytes);

private:
  std::string FBuf;
};

} // namespace renovo
