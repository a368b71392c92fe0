// net/CRBase64.h - Base64 (RFC 4648, standard alphabet, padded) for byte
// arrays and streams; the decoder is lenient.
#pragma once

#include "platform/Types.h"

namespace renovo {

class TStream;

// Encoding never breaks lines. Decoding skips every byte outside the alphabet
// (line breaks, blanks, bytes of 128 and above), ends at the first "=", and
// accepts missing final padding; malformed text decodes to the whole bytes it
// carries. Nothing fails but the stream forms' argument check.
class TBase64 {
public:
  static TBytes Encode(const TBytes& Data);
  static TBytes Encode(const TBytes& Data, int Offset, int Count);
  // Writes the Base64 of InStream, from its position to its end, to
  // OutStream. The streams must be two different objects, else "Invalid input
  // arguments" (EArgumentException).
  static void Encode(TStream* InStream, TStream* OutStream);

  static TBytes Decode(const TBytes& Data);
  static TBytes Decode(const TBytes& Data, int Offset, int Count);
  // Writes the bytes decoded from InStream, from its position to its end, to
  // OutStream and ends OutStream there.
  static void Decode(TStream* InStream, TStream* OutStream);

  // Encodes Count bytes into OutBuf + OutOffset, which must hold
  // 4 * ceil(Count / 3) bytes; OutCount receives that number.
  static void InternalEncode(const uint8_t* Data, int Offset, int Count, uint8_t* OutBuf,
                             int OutOffset, int& OutCount);
  // Decodes InCount bytes into OutBuf + OutOffset (room for InCount * 3 / 4
  // bytes). OutCount receives the bytes of complete four-character groups, or
  // all decoded bytes when IsFinised is set on entry or an "=" is met (which
  // sets it). UnReadCount receives the input bytes after the last complete
  // group.
  static void InternalDecode(const uint8_t* InBuf, int InOffset, int InCount, uint8_t* OutBuf,
                             int OutOffset, int& OutCount, int& UnReadCount, bool& IsFinised);
};

} // namespace renovo
