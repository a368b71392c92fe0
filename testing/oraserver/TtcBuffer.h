// testing/oraserver/TtcBuffer.h - the two-task (TTC) encoding primitives the
// test server reads and writes: variable-width integers, byte strings with
// one or chunked lengths, and the errors of the wire readers.
#pragma once

#include "oracle/direct/WireEncoding.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace renovo::oraserver {

// The request is not complete yet: parsing restarts when more bytes have
// arrived. Not an error.
class ETtcNeedMore : public Exception {
  RENOVO_EXCEPTION(ETtcNeedMore, Exception)
public:
  explicit ETtcNeedMore(size_t Needed = 0) : FNeeded(Needed) {}
  // The input size the failed read needed: parsing the same input again
  // fails at the same point until it holds at least this many bytes, and a
  // complete request is never shorter.
  size_t Needed() const { return FNeeded; }

private:
  size_t FNeeded = 0;
};

// The peer sent bytes that cannot be a valid packet or message: the connection
// is dropped, since framing is lost.
class ETnsProtocolError : public Exception {
  RENOVO_EXCEPTION(ETnsProtocolError, Exception)
};

// An Oracle error answered to the client as an ERROR message; Number is the
// ORA- number and the message is the full text ("ORA-00942: ...").
// An error a parse found stands at a place of the text it read (Source, a
// byte offset in it), which the client learns; errors found while running
// stand nowhere.
class EOraReply : public Exception {
  RENOVO_EXCEPTION(EOraReply, Exception)
public:
  static constexpr size_t Nowhere = std::string::npos;

  EOraReply(int Number, std::string_view Text);
  EOraReply(int Number, std::string_view Text, std::string_view Source, size_t Position);
  int Number() const { return FNumber; }
  std::string Text() const { return StringToUtf8(Message()); }
  const std::string& Source() const { return FSource; }
  size_t Position() const { return FPosition; }
  // Places the error at Position of Source (Nowhere: takes its place away).
  void Place(std::string_view Source, size_t Position);

private:
  int FNumber = 0;
  std::string FSource;
  size_t FPosition = Nowhere;
};

[[noreturn]] void ThrowProtocolError(const std::string& Text);
[[noreturn]] void ThrowOra(int Number, std::string_view Detail);
// The same for an error a parse found at byte Position of Source.
[[noreturn]] void ThrowOra(int Number, std::string_view Detail, std::string_view Source,
                           size_t Position);

// Reads TTC values from a byte range. Every read checks the bytes left first:
// running out throws ETtcNeedMore (the rest may come in a later packet),
// impossible values throw ETnsProtocolError.
class TTtcReader {
public:
  TTtcReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  explicit TTtcReader(std::string_view Bytes)
      : FData(reinterpret_cast<const uint8_t*>(Bytes.data())), FSize(Bytes.size()) {}

  size_t Pos() const { return FPos; }
  size_t Left() const { return FSize - FPos; }
  bool AtEnd() const { return FPos == FSize; }

  uint8_t ReadU8();
  uint16_t ReadU16BE();
  uint16_t ReadU16LE();
  uint32_t ReadU32BE();
  // Variable-width integers; a width above the type's size is malformed.
  uint16_t ReadUB2();
  uint32_t ReadUB4();
  uint64_t ReadUB8();
  int32_t ReadSB4();
  int64_t ReadSB8();
  // A byte string with a one-byte length or the chunked long form. Null reads
  // as an empty string with IsNull set. MaxSize caps the total length.
  std::string ReadBytesWithLength(size_t MaxSize, bool* IsNull = nullptr);
  // UB4 byte count, then (when non-zero) the same bytes as ReadBytesWithLength.
  std::string ReadBytesWithTwoLengths(size_t MaxSize);
  std::string ReadRaw(size_t Count);
  // Bytes up to a NUL (consumed, not returned), at most MaxSize before it.
  std::string ReadNulTerminated(size_t MaxSize);
  void Skip(size_t Count);

private:
  void Need(size_t Count) const;
  uint64_t ReadVarInt(int MaxWidth, bool* Negative);

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// Builds TTC bytes; writers use the smallest width of 1, 2 or 4 bytes.
class TTtcWriter {
public:
  const std::string& Bytes() const { return FBuf; }
  std::string& Bytes() { return FBuf; }
  size_t Size() const { return FBuf.size(); }

  void WriteU8(uint8_t V) { FBuf.push_back(static_cast<char>(V)); }
  void WriteU16BE(uint16_t V);
  void WriteU16LE(uint16_t V);
  void WriteU32BE(uint32_t V);
  void WriteUB2(uint16_t V) { WriteUB8(V); }
  void WriteUB4(uint32_t V) { WriteUB8(V); }
  void WriteUB8(uint64_t V);
  void WriteSB2(int16_t V) { WriteSB8(V); }
  void WriteSB4(int32_t V) { WriteSB8(V); }
  void WriteSB8(int64_t V);
  void WriteRaw(std::string_view Bytes) { FBuf.append(Bytes); }
  // One-byte length up to 252 bytes, else the chunked long form.
  void WriteBytesWithLength(std::string_view Bytes) { AppendTtcBytes(FBuf, Bytes); }
  // The chunked long form of Bytes (more than 252) as parts to send in
  // order, so that a long value is never copied: the form's own bytes (the
  // indicator, each chunk's length, the closing zero) are appended to
  // Framing, whose bytes so far lead the first part, and the chunks are
  // parts of Bytes. The parts point into Framing: it must not change while
  // they are used.
  static void LongBytesParts(std::string_view Bytes, std::string& Framing,
                             std::vector<std::string_view>& Parts);
  void WriteNull() { WriteU8(0); }
  // UB4 length, then (when not empty) WriteBytesWithLength.
  void WriteBytesWithTwoLengths(std::string_view Bytes);

private:
  std::string FBuf;
};

} // namespace renovo::oraserver
