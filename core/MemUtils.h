// core/MemUtils.h - the record engine's toolbox: checked time-stamp
// conversion, Variant equality, byte moves and hexadecimal text, trimming of
// fixed-width text buffers, locale comparison of UTF-16 text, and the two
// process-wide hooks through which blobs are compressed and expanded.
#pragma once

#include "rtl/Dates.h"
#include "rtl/SysUtils.h"

#include <cstdint>

namespace renovo {

class Variant;

// ---------------------------------------------------------------------------
// Time and values

// TimeStampToDateTime (rtl/Dates.h): a Date not above 0, or a Time outside
// 0 to 86 399 999 ms, raises EConvertError "'<Date>.<Time>' is not a valid
// timestamp"; the fraction moves away from zero before 1899-12-30.
inline TDateTime TimeStampToDateTimeChecked(const TTimeStamp& TimeStamp) {
  return TimeStampToDateTime(TimeStamp);
}

// Equality as the record engine needs it for key and changed-value checks:
// two texts (of any of the three text kinds) are equal when their UTF-16
// forms are identical, two 8-bit texts when their bytes are; an empty text
// equals only an empty text (not Unassigned); Null equals only Null; two
// byte arrays are equal when they hold the same bytes, and a byte array
// equals nothing else. Anything else goes by the runtime's Variant equality
// (arrays of other kinds raise its EVariantInvalidOpError).
bool VariantsEqual(const Variant& V1, const Variant& V2);

// ---------------------------------------------------------------------------
// Bytes. Counts are in bytes; a Count of 0 or below moves nothing.

// Source and Dest may overlap.
void MoveBytes(const void* Source, void* Dest, int Count);
// Count bytes of the characters of S, at most its bytes and the terminator
// after them.
void MoveAnsiStrBytes(const AnsiString& S, void* Dest, int Count);
void MoveWideStrBytes(const String& S, void* Dest, int Count);
void FillBytes(void* Dest, int Count, uint8_t Value);
// Dest := Count + 1 bytes from Source: the byte after the data (normally a
// terminator) comes along.
void CopyToByteArray(const void* Source, int Count, TBytes& Dest);
// Buffer::BlockCopy (core/CLRClasses.h) between byte arrays.
void CopyByteArrayRange(const TBytes& Source, int SourceOffset, TBytes& Dest, int DestOffset,
                        int Count);

inline uint16_t SwapBytes16(uint16_t V) {
  return __builtin_bswap16(V);
}
inline uint32_t SwapBytes32(uint32_t V) {
  return __builtin_bswap32(V);
}

// Each of Count bytes becomes two upper-case hexadecimal characters, the high
// half first. No terminator is written.
void EncodeHexAnsi(const void* Source, char* Dest, int Count);
void EncodeHexWide(const void* Source, Char* Dest, int Count);
// Reads Count pairs of hexadecimal digits (either case) into bytes, the high
// half first. Stops at the first pair holding any other character; returns
// the bytes written.
int DecodeHexAnsi(const char* Source, void* Dest, int Count);
int DecodeHexWide(const Char* Source, void* Dest, int Count);

// Object handles: the record engine keeps object references in record
// buffers through these; a handle is the reference itself.
inline void* AllocGCHandle(void* Obj, bool /*Pinned*/ = false) {
  return Obj;
}
inline void* GetGCHandleTarget(void* Handle) {
  return Handle;
}
inline void* GetAddrOfPinnedObject(void* Handle) {
  return Handle;
}
inline void FreeGCHandle(void*) {}

// Buffer := Size zero bytes. Value buffers and the strings' own characters
// (Marshal::StringToHGlobalAnsi/Uni) need no release.
void AllocValueBuffer(int Size, TBytes& Buffer);
inline void FreeValueBuffer(TBytes&) {}
inline void FreeStringPtr(void*) {}

// ---------------------------------------------------------------------------
// Text buffers. A Len of -1 takes the length up to the first zero unit.

// Copies units of Source until a zero unit or MaxLen units, then writes a
// zero unit (Dest holds MaxLen + 1 units).
void CopyWideStrL(Char* Dest, const Char* Source, int MaxLen);
// The units before the first zero unit; 0 for nullptr.
int WideStrLength(const Char* S);

// Walking back from the end, zero units are passed over and blanks
// overwritten with zero units, up to the first other character.
void TrimAnsiBufRight(char* Buffer, int Len);
void TrimWideBufRight(Char* Buffer, int Len);
// S := the text up to the last character that is neither blank nor zero
// (empty when there is none). The wide form also trims the buffer as
// TrimWideBufRight does; the 8-bit form leaves it alone.
void AnsiBufToTrimmedString(const char* Buffer, int Len, AnsiString& S);
void WideBufToTrimmedString(Char* Buffer, int Len, String& S);

// ---------------------------------------------------------------------------
// Locale comparison of UTF-16 text in the user's locale with string-sort
// rules (platform/Locale.h): -1, 0 or 1. The Len forms compare the first
// Count units of each, or fewer where a zero unit comes first; the others
// whole zero-terminated strings (nullptr is empty). The Text forms ignore
// case. Each fails an assertion "Unicode support on Win9x" when
// IsWin9xPlatform is set.

int CompareWideStrLen(const Char* S1, const Char* S2, int Count);
int CompareWideTextLen(const Char* S1, const Char* S2, int Count);
int CompareWideStr(const Char* S1, const Char* S2);
int CompareWideText(const Char* S1, const Char* S2);

// Whether the system is of the Windows 9x family, whose UTF-16 comparisons
// cannot be trusted. Set at start-up (never on this platform), read after.
extern bool IsWin9xPlatform;

// ---------------------------------------------------------------------------
// Compression

// The zlib hooks raise EZLibError "ZLib error: target buffer may be too
// small" when the result does not fit; ECompressionError and
// EDecompressionError "Error" for anything zlib refuses, a corrupt or
// truncated stream included.
RENOVO_DECLARE_EXCEPTION(EZLibError, Exception)
RENOVO_DECLARE_EXCEPTION(ECompressionError, EZLibError)
RENOVO_DECLARE_EXCEPTION(EDecompressionError, EZLibError)

// Compresses or expands SourceLen bytes at Source into Dest. On entry DestLen
// is the room at Dest; on return the bytes produced. Nothing is written
// beyond DestLen bytes; on an error DestLen stays as it was.
using TCompressProc = void (*)(void* Dest, int& DestLen, const void* Source, int SourceLen);

// Every compression and expansion goes through these; start-up sets them to
// the zlib routines below, and an application may replace them after it.
extern TCompressProc CompressorHook;
extern TCompressProc UncompressorHook;

// zlib's deflate format expands one compressed byte into 1032 at the most: a
// stated uncompressed size above that many times the compressed bytes cannot
// be right and must not size a buffer.
constexpr int ZLibMaxExpansion = 1032;

// Raises ECompressionError SCompressorNotLinked or EDecompressionError
// SUncompressorNotLinked when a hook is not set.
void CheckCompressorLinked();
// Call the hook; an unset hook fails an assertion with the same message.
void CompressBlock(void* Dest, int& DestLen, const void* Source, int SourceLen);
void UncompressBlock(void* Dest, int& DestLen, const void* Source, int SourceLen);

// The default hooks: one zlib stream (default level) over the whole buffer,
// ended on every path.
void ZLibCompressBuffer(void* Dest, int& DestLen, const void* Source, int SourceLen);
void ZLibUncompressBuffer(void* Dest, int& DestLen, const void* Source, int SourceLen);

// Unit start: the zlib hooks in place, the platform flag cleared.
void InitializeMemUtils();

} // namespace renovo
