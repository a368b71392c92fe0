// core/CLRClasses.h - text encodings (ANSI, UTF-16 little- and big-endian,
// UTF-8, any other code page), native memory access, byte conversions and
// the wide string builder: the text and memory helpers every layer uses.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <span>
#include <vector>

namespace renovo {

// ---------------------------------------------------------------------------
// Encodings

// Turns text into bytes and back. Text is 8-bit (AnsiString, in the process
// ANSI code page unless said otherwise) or UTF-16. CharIndex is 1-based (a
// position in the text); ByteIndex and Index are 0-based offsets into the
// byte array; Count counts bytes. A text or byte range reaching past its
// string or array is cut at the end, as Copy cuts. The range forms of
// GetBytes write at ByteIndex and raise EArgumentException SInvalidBufferLength,
// writing nothing, when the bytes do not fit in the array from there.
// The operations of Encoding itself raise EAbstractError: use a kind.
// The shared instances have no state; any thread may use them.
class Encoding : public TObject {
  RENOVO_CLASS(Encoding)
public:
  ~Encoding() override;

  virtual TBytes GetBytes(std::string_view Chars) const;
  // Returns the bytes written.
  virtual int GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
                       int ByteIndex) const;
  virtual TBytes GetBytes(StringView Chars) const;
  virtual int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
                       int ByteIndex) const;
  virtual AnsiString GetAnsiString(const TBytes& Bytes) const;
  virtual AnsiString GetAnsiString(const TBytes& Bytes, int Index, int Count) const;
  virtual String GetWideString(const TBytes& Bytes) const;
  virtual String GetWideString(const TBytes& Bytes, int Index, int Count) const;
  // The most bytes CharCount UTF-16 units take, and the most units ByteCount
  // bytes give.
  virtual int GetMaxByteCount(int CharCount) const;
  virtual int GetMaxCharCount(int ByteCount) const;

  String GetString(const TBytes& Bytes) const { return GetWideString(Bytes); }
  String GetString(const TBytes& Bytes, int Index, int Count) const {
    return GetWideString(Bytes, Index, Count);
  }

  // The shared instances, alive between the core library's Initialize and
  // Finalize. Callers compare encodings by identity. Default, ASCII and ANSI
  // are one object (there is no 7-bit encoding of its own).
  static Encoding* Default();
  static Encoding* ASCII() { return Default(); }
  static Encoding* ANSI() { return Default(); }
  static Encoding* Unicode();
  static Encoding* BigEndianUnicode();
  static Encoding* UTF8();
  // 1200 Unicode, 1201 BigEndianUnicode, 65001 UTF8, the process ANSI page
  // ANSI; any other page its own CodePageEncoding, made on the first request
  // and the same object afterwards.
  static Encoding* GetEncoding(uint32_t CodePage);

  // Bytes of SrcEncoding re-encoded in DstEncoding; a copy of the bytes when
  // both are the same object.
  static TBytes Convert(const Encoding* SrcEncoding, const Encoding* DstEncoding,
                        const TBytes& Bytes);
  static TBytes Convert(const Encoding* SrcEncoding, const Encoding* DstEncoding,
                        const TBytes& Bytes, int Index, int Count);
};

// The process ANSI code page. The range forms with CharCount <= 0 write
// nothing and return CharCount.
class ANSIEncoding : public Encoding {
  RENOVO_CLASS(ANSIEncoding)
public:
  ~ANSIEncoding() override;
  using Encoding::GetAnsiString;
  using Encoding::GetBytes;
  using Encoding::GetWideString;

  TBytes GetBytes(std::string_view Chars) const override;
  int GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  // The text in the ANSI page, then as the 8-bit forms (the range applies to
  // the converted bytes).
  TBytes GetBytes(StringView Chars) const override;
  int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  AnsiString GetAnsiString(const TBytes& Bytes, int Index, int Count) const override;
  String GetWideString(const TBytes& Bytes, int Index, int Count) const override;
  // CharCount times the most bytes one UTF-16 unit takes in the ANSI page.
  int GetMaxByteCount(int CharCount) const override;
};

// UTF-16 little-endian. The range forms with CharCount <= 0 write nothing and
// return 2 * CharCount; an odd last byte of a range is ignored.
class UnicodeEncoding : public Encoding {
  RENOVO_CLASS(UnicodeEncoding)
public:
  ~UnicodeEncoding() override;
  using Encoding::GetAnsiString;
  using Encoding::GetBytes;
  using Encoding::GetWideString;

  // The 8-bit text converted from the ANSI page, then as the UTF-16 forms
  // (the range applies to the converted text).
  TBytes GetBytes(std::string_view Chars) const override;
  int GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  TBytes GetBytes(StringView Chars) const override;
  int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  // The UTF-16 text converted to the ANSI page.
  AnsiString GetAnsiString(const TBytes& Bytes, int Index, int Count) const override;
  String GetWideString(const TBytes& Bytes, int Index, int Count) const override;
  int GetMaxByteCount(int CharCount) const override;
  int GetMaxCharCount(int ByteCount) const override;
};

// UTF-16 big-endian: every pair of bytes swapped, zero pairs included.
class BigEndianUnicodeEncoding : public UnicodeEncoding {
  RENOVO_CLASS(BigEndianUnicodeEncoding)
public:
  ~BigEndianUnicodeEncoding() override;
  using UnicodeEncoding::GetBytes;
  using UnicodeEncoding::GetWideString;

  int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  String GetWideString(const TBytes& Bytes, int Index, int Count) const override;
};

// UTF-8. Ill-formed bytes decode to U+FFFD; a lone surrogate encodes as
// U+FFFD. The range forms with CharCount <= 0 write nothing and return 0.
class UTF8Encoding : public Encoding {
  RENOVO_CLASS(UTF8Encoding)
public:
  ~UTF8Encoding() override;
  using Encoding::GetAnsiString;
  using Encoding::GetBytes;
  using Encoding::GetWideString;

  // The 8-bit text converted from the ANSI page to UTF-8 (the range applies
  // to the text converted to UTF-16).
  TBytes GetBytes(std::string_view Chars) const override;
  int GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  TBytes GetBytes(StringView Chars) const override;
  int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  // The bytes as UTF-8 converted to the ANSI page.
  AnsiString GetAnsiString(const TBytes& Bytes, int Index, int Count) const override;
  String GetWideString(const TBytes& Bytes, int Index, int Count) const override;
  int GetMaxByteCount(int CharCount) const override;
};

// Any other code page. A page the platform cannot convert raises EOSError
// (EINVAL) on every conversion. Characters the page lacks become its
// default character, and bytes that form no character the page's Unicode
// default, as the platform converts them.
class CodePageEncoding : public Encoding {
  RENOVO_CLASS(CodePageEncoding)
public:
  explicit CodePageEncoding(uint32_t CodePage) : FCodePage(CodePage) {}
  ~CodePageEncoding() override;
  using Encoding::GetAnsiString;
  using Encoding::GetBytes;
  using Encoding::GetWideString;

  uint32_t CodePage() const { return FCodePage; }

  // The 8-bit text converted from the ANSI page, then as the UTF-16 forms.
  TBytes GetBytes(std::string_view Chars) const override;
  int GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  TBytes GetBytes(StringView Chars) const override;
  int GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
               int ByteIndex) const override;
  AnsiString GetAnsiString(const TBytes& Bytes, int Index, int Count) const override;
  String GetWideString(const TBytes& Bytes, int Index, int Count) const override;
  int GetMaxByteCount(int CharCount) const override;

private:
  uint32_t FCodePage;
};

// The most bytes one UTF-16 unit takes in CodePage: 1 for a single-byte page.
int MaxBytesPerUnit(uint32_t CodePage);

// Unit start and stop: the shared encodings are made, and freed with every
// cached code-page encoding.
void CreateSharedEncodings();
void FreeSharedEncodings();

// ---------------------------------------------------------------------------
// Native memory

// The width of a native integer or pointer in memory, in bytes.
constexpr int SizeOfNativeInt = static_cast<int>(sizeof(NativeInt));
constexpr int SizeOfIntPtr = static_cast<int>(sizeof(void*));
#if RENOVO_WIN32_I686
static_assert(SizeOfNativeInt == 4 && SizeOfIntPtr == 4);
#endif

// Reads and writes of typed values at an address plus an optional byte
// offset, and native buffers. Nothing is checked: callers guarantee the
// addresses. Values may be unaligned.
class Marshal {
public:
  Marshal() = delete;

  // cb bytes, contents undefined; raises EOutOfMemory when the heap is exhausted.
  static void* AllocHGlobal(NativeInt cb);
  // Resizes a block of AllocHGlobal keeping its contents up to the smaller
  // size; may move it. Raises EOutOfMemory (the old block stays valid).
  static void* ReallocHGlobal(void* pv, NativeInt cb);
  static void FreeHGlobal(void* hglobal);
  // Nothing to free: memory of this kind is never handed out here.
  static void FreeCoTaskMem(void*) {}

  static uint8_t ReadByte(const void* Ptr, NativeInt Ofs = 0);
  static int16_t ReadInt16(const void* Ptr, NativeInt Ofs = 0);
  static int32_t ReadInt32(const void* Ptr, NativeInt Ofs = 0);
  static int64_t ReadInt64(const void* Ptr, NativeInt Ofs = 0);
  static NativeInt ReadNativeInt(const void* Ptr, NativeInt Ofs = 0);
  static void* ReadIntPtr(const void* Ptr, NativeInt Ofs = 0);

  static void WriteByte(void* Ptr, uint8_t Val) { WriteByte(Ptr, 0, Val); }
  static void WriteByte(void* Ptr, NativeInt Ofs, uint8_t Val);
  static void WriteInt16(void* Ptr, int16_t Val) { WriteInt16(Ptr, 0, Val); }
  static void WriteInt16(void* Ptr, NativeInt Ofs, int16_t Val);
  static void WriteInt32(void* Ptr, int32_t Val) { WriteInt32(Ptr, 0, Val); }
  static void WriteInt32(void* Ptr, NativeInt Ofs, int32_t Val);
  static void WriteInt64(void* Ptr, int64_t Val) { WriteInt64(Ptr, 0, Val); }
  static void WriteInt64(void* Ptr, NativeInt Ofs, int64_t Val);
  // Stores the 8 bytes of the Double.
  static void WriteInt64(void* Ptr, double Val) { WriteInt64(Ptr, 0, Val); }
  static void WriteInt64(void* Ptr, NativeInt Ofs, double Val);
  static void WriteNativeInt(void* Ptr, NativeInt Val) { WriteNativeInt(Ptr, 0, Val); }
  static void WriteNativeInt(void* Ptr, NativeInt Ofs, NativeInt Val);
  static void WriteIntPtr(void* Ptr, void* Val) { WriteIntPtr(Ptr, 0, Val); }
  static void WriteIntPtr(void* Ptr, NativeInt Ofs, void* Val);

  // Len < 0: up to the first zero byte (unit), empty for nullptr; otherwise
  // exactly Len bytes (UTF-16 units).
  static AnsiString PtrToStringAnsi(const void* Ptr, int Len = -1);
  static String PtrToStringUni(const void* Ptr, int Len = -1);
  // The address of the string's own characters, not a copy: valid while the
  // string lives unmodified, zero-terminated, and never freed.
  static void* StringToHGlobalAnsi(AnsiString& S) { return S.data(); }
  static void* StringToHGlobalUni(String& S) { return S.data(); }

  // Copies Length bytes (nothing when Length <= 0) between an array at
  // StartIndex and native memory.
  static void Copy(const TBytes& Source, int StartIndex, void* Destination, int Length);
  static void Copy(const void* Source, TBytes& Destination, int StartIndex, int Length);
};

// Numbers to little-endian bytes and back. StartIndex is a byte offset; the
// array must hold the value's bytes there (checked in checked builds).
class BitConverter {
public:
  BitConverter() = delete;

  static TBytes GetBytes(uint16_t Value);
  static TBytes GetBytes(uint32_t Value);
  static TBytes GetBytes(int64_t Value);
  static TBytes GetBytes(double Value);
  static TBytes GetBytes(float Value);

  static double Int64BitsToDouble(int64_t Value);
  static int64_t DoubleToInt64Bits(double Value);

  static double ToDouble(const TBytes& Value, int StartIndex);
  static float ToSingle(const TBytes& Value, int StartIndex);
  static int16_t ToInt16(const TBytes& Value, int StartIndex);
  static uint16_t ToUInt16(const TBytes& Value, int StartIndex);
  static int32_t ToInt32(const TBytes& Value, int StartIndex);
  static uint32_t ToUInt32(const TBytes& Value, int StartIndex);
  static int64_t ToInt64(const TBytes& Value, int StartIndex);
  // The same over raw memory (not checked).
  static double ToDouble(const void* Value, int StartIndex);
  static uint16_t ToUInt16(const void* Value, int StartIndex);
  static int32_t ToInt32(const void* Value, int StartIndex);
  static int64_t ToInt64(const void* Value, int StartIndex);

  static constexpr bool IsLittleEndian() { return true; }
};

using TCardinalArray = std::vector<uint32_t>;

// Byte copies between byte arrays and arrays of 32-bit words (plain arrays
// and TCardinalArray both pass as spans). Offsets and Count are in bytes
// whatever the element type; overlapping ranges are copied as if through a
// temporary buffer. The ranges must lie in the arrays (checked in checked
// builds).
class Buffer {
public:
  Buffer() = delete;

  static void BlockCopy(std::span<const uint32_t> Src, int SrcOffset, std::span<uint32_t> Dst,
                        int DstOffset, int Count);
  static void BlockCopy(std::span<const uint32_t> Src, int SrcOffset, TBytes& Dst, int DstOffset,
                        int Count);
  static void BlockCopy(const TBytes& Src, int SrcOffset, std::span<uint32_t> Dst, int DstOffset,
                        int Count);
  static void BlockCopy(const TBytes& Src, int SrcOffset, TBytes& Dst, int DstOffset, int Count);

  static uint8_t GetByte(const void* Src, int Index) {
    return static_cast<const uint8_t*>(Src)[Index];
  }
  static void SetByte(void* Src, int Index, uint8_t Value) {
    static_cast<uint8_t*>(Src)[Index] = Value;
  }
};

// ---------------------------------------------------------------------------
// WideStringBuilder

// UTF-16 text built in a growing buffer. Growth sets the capacity to the
// units needed beyond the used part, plus the used part, plus half the old
// capacity, so appends take amortised constant time; new capacity is
// zero-filled. Indexes are 0-based code units. Belongs to one thread at a time.
class WideStringBuilder : public TObject {
  RENOVO_CLASS(WideStringBuilder)
public:
  explicit WideStringBuilder(int Capacity = 0);
  WideStringBuilder(StringView Value, int Capacity);
  ~WideStringBuilder() override;

  int Length() const { return FActualLength; }
  // Shortening keeps the capacity; lengthening exposes the units stored
  // beyond the old length (zero where never written).
  void SetLength(int Value);
  int Capacity() const { return static_cast<int>(FString.size()); }
  // #0 for an index below 0 or at or beyond the capacity; between Length and
  // the capacity, whatever was last stored there.
  Char GetChar(int Index) const;
  Char Chars(int Index) const { return GetChar(Index); }

  void Append(StringView Value);
  // Count units of Value from the 0-based StartIndex.
  void Append(StringView Value, int StartIndex, int Count);
  void Append(Char Value);
  void Append(Char Value, int RepeatCount);
  // The other builder's used units; nothing for nullptr.
  void Append(const WideStringBuilder* Value);
  // Inserts Value before the unit at Index (0 to Length).
  void Insert(int Index, StringView Value);
  // Replaces every occurrence of OldValue, scanning from the start and
  // continuing after each inserted NewValue, so replacement text is never
  // matched again. An empty OldValue changes nothing.
  void Replace(StringView OldValue, StringView NewValue);
  String ToString() const;

private:
  // Makes room for Extra more units beyond the used part.
  void Reserve(int Extra);

  std::vector<Char> FString; // its size is the capacity
  int FActualLength = 0;
};

} // namespace renovo
