// access/DAStreaming.h - values in the binary form of a component stream,
// as the streamed values of the access layer's components ("ParamData",
// "MacroData", "ExtDataType") carry them: each value is a tag byte and its
// bytes, little-endian; a collection is a list of items, each a list of
// named properties.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace renovo {

class TStream;

// The tags of the values.
enum TStreamValueType : uint8_t {
  vaNull = 0, // end of a list, or the Null value
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6, // 1-byte length, 8-bit text
  vaIdent = 7,  // 1-byte length, 8-bit name
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,  // 4-byte length, bytes
  vaLString = 12, // 4-byte length, 8-bit text
  vaNil = 13,     // the Empty value
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18, // 4-byte count, UTF-16 characters
  vaInt64 = 19,
  vaUTF8String = 20, // 4-byte length, UTF-8 text
  vaDouble = 21,
};

// Writes values to a stream it does not own.
class TStreamValueWriter {
public:
  explicit TStreamValueWriter(TStream& Stream) : FStream(Stream) {}

  void WriteValueType(TStreamValueType Value);
  // The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds it.
  void WriteInteger(int64_t Value);
  void WriteBoolean(bool Value);
  // vaWString.
  void WriteString(StringView Value);
  void WriteIdent(StringView Value);
  // A property name: 1-byte length and 8-bit text, untagged.
  void WritePropName(StringView Value);
  // Empty as vaNil, Null as vaNull, integers, Boolean, Single, Double,
  // Currency, dates, text (8-bit as vaLString, UTF-16 as vaWString) and byte
  // arrays (vaBinary). Other kinds raise EWriteError.
  void WriteVariant(const Variant& Value);
  void WriteListEnd() { WriteValueType(vaNull); }

private:
  void Write(const void* Data, int Count);
  TStream& FStream;
};

// Reads values from a stream it does not own. A stream that ends inside a
// value, a tag of another kind than expected and a name longer than its
// stream raise EReadError.
class TStreamValueReader {
public:
  explicit TStreamValueReader(TStream& Stream) : FStream(Stream) {}

  // The next tag, left in the stream.
  TStreamValueType NextValue();
  TStreamValueType ReadValueType();
  // Reads the tag and checks it.
  void ReadValue(TStreamValueType Expected);
  int64_t ReadInteger();
  bool ReadBoolean();
  String ReadString();
  String ReadIdent();
  String ReadPropName();
  Variant ReadVariant();
  // True at a list end (vaNull), which it then reads.
  bool EndOfList();

private:
  void Read(void* Data, int Count);
  AnsiString ReadBytes(int64_t Count);
  Variant ReadValueOf(TStreamValueType Type);
  TStream& FStream;
};

} // namespace renovo
