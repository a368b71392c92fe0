// core/CRFunctions.h - free routines the library shares: events, decimal
// scaling and packed-decimal digits, 80-bit extended bytes, unsigned 64-bit
// parsing, UTF-8 into fixed buffers, pointer arithmetic, main-thread calls,
// tick arithmetic, the process-wide class test, the machine kind of an
// executable, and the lookup3 hash.
#pragma once

#include "rtl/FMTBcd.h"
#include "rtl/SyncObjs.h"
#include "rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace renovo {

// ---------------------------------------------------------------------------
// Events

// An unnamed manual-reset event in the given state. Events of this platform
// are made in process memory and cannot fail to be created.
std::unique_ptr<TEvent> CreateEventChecked(bool InitialState);

// ---------------------------------------------------------------------------
// Bits of floating-point values

// The bytes of an 80-bit x87 extended value: 64-bit significand with its
// explicit integer bit, then 15-bit exponent and sign, little-endian.
constexpr int SizeOfExtended80 = 10;

class CRBitConverter {
public:
  CRBitConverter() = delete;

  static float Int32BitsToSingle(int32_t Value);
  static int32_t SingleToInt32Bits(float Value);
  // Reads the first SizeOfExtended80 bytes of Value (fewer bytes raise
  // EAssertionFailed in checked builds).
  static Extended BytesToExtended(const TBytes& Value);
  static TBytes ExtendedToBytes(Extended Value);
};

// ---------------------------------------------------------------------------
// Numbers

// 10^N as a Double: exact up to 10^18, beyond that the products of 1e18 and
// a last power in the order they are taken (10^37 is (1e18 * 1e18) * 10).
double PowerOfTen(uint32_t N);

// The digit positions from the first through the last nonzero digit; 0 when
// every digit is zero.
int BcdSignificantDigits(const TBcd& Bcd);
// The fraction digits up to and including the last nonzero one; 0 when the
// fraction is zero.
int BcdActualScale(const TBcd& Bcd);
bool IsBcdFractionZero(const TBcd& Bcd);
// Dest gets Source with Precision digits and Places fraction digits, cut (not
// rounded). False when a nonzero digit was cut off at either end; false with
// Dest untouched when the shape is impossible (Precision above 64, Places
// negative or above Precision).
bool RescaleBcd(const TBcd& Source, TBcd& Dest, int Precision, int Places);

// The unsigned 64-bit parse of StrToUInt64; bad text raises EConvertError
// "''<S>'' is not a valid integer value".
uint64_t ParseUInt64(StringView S);
bool TryParseUInt64(StringView S, uint64_t& Value);

// ---------------------------------------------------------------------------
// UTF-8 in fixed buffers. Ill-formed UTF-8 decodes to U+FFFD and a lone
// surrogate encodes as U+FFFD, as everywhere in the library.

// UTF-16 Source (SourceLen units) as UTF-8 into Dest (DestSize bytes) with a
// zero terminator. 0 for a nullptr or empty Source, or when the bytes do not
// fit. When they fill Dest exactly, the terminator takes the place of the
// last whole character, so no character is ever cut. Returns the bytes
// stored, terminator included. With a nullptr Dest: the bytes Source needs,
// without terminator.
int EncodeUTF8Chars(char* Dest, int DestSize, const Char* Source, int SourceLen);
// UTF-8 Source (SourceLen bytes) into Dest (DestChars units), in the same
// way; when the units fill Dest exactly, the terminator replaces the last
// unit, or the whole surrogate pair that ends the text. With a nullptr Dest
// or DestChars 0: the units Source needs.
int DecodeUTF8Chars(Char* Dest, int DestChars, const char* Source, int SourceLen);

// UTF-8 bytes of S (in an AnsiString, whatever the ANSI page) and back.
AnsiString WideToUTF8String(StringView S);
String UTF8StringToWide(std::string_view S);
// Between text in the ANSI page and UTF-8 bytes.
AnsiString AnsiToUTF8String(std::string_view S);
AnsiString UTF8StringToAnsi(std::string_view S);

// The bytes at the end of Buffer that begin a UTF-8 sequence without
// finishing it; 0 when it ends on a whole character. Looks at the last six
// bytes only.
int UTF8IncompleteTailLength(const void* Buffer, int Count);
// The same for bytes of CodePage: a UTF-8 sequence, or a lead byte of a
// double-byte page whose trail byte is missing; 0 for single-byte pages.
int IncompleteTailLength(const void* Buffer, int Count, uint32_t CodePage);

// ---------------------------------------------------------------------------
// Memory and strings

inline void* OffsetPointer(void* P, NativeInt Offset) {
  return static_cast<uint8_t*>(P) + Offset;
}
inline const void* OffsetPointer(const void* P, NativeInt Offset) {
  return static_cast<const uint8_t*>(P) + Offset;
}
inline void* AdvancePointer(void* P, NativeInt Offset) {
  return OffsetPointer(P, Offset);
}
inline const void* AdvancePointer(const void* P, NativeInt Offset) {
  return OffsetPointer(P, Offset);
}
// P - Q in bytes.
inline NativeInt PointerDifference(const void* P, const void* Q) {
  return static_cast<NativeInt>(reinterpret_cast<NativeUInt>(P) - reinterpret_cast<NativeUInt>(Q));
}
// 1, 0 or -1 as P lies above, at or below Q.
int ComparePointers(const void* P, const void* Q);

inline int AnsiStrLength(const AnsiString& S) {
  return static_cast<int>(S.size());
}
inline void SetAnsiStrLength(AnsiString& S, int Count) {
  S.resize(Count > 0 ? static_cast<size_t>(Count) : 0);
}

// ---------------------------------------------------------------------------
// Threads and time

// Runs Proc on the main thread and waits until it has run (at once on the
// main thread itself), which must serve its queue (CheckSynchronize or the
// message queue). An exception of Proc is raised again in the caller.
// IsMainThread is the platform's (platform/MessageQueue.h).
void SynchronizeProc(const std::function<void()>& Proc);

// Milliseconds from StartTick to FinishTick of the 32-bit tick count, right
// across one wrap of the counter.
uint32_t ElapsedTicks(uint32_t StartTick, uint32_t FinishTick);

// ---------------------------------------------------------------------------
// Classes

// The class test that type checks and assertions use across the library: is
// Obj of class AClass or one derived from it? Set once at start-up.
using TClassTestHook = bool (*)(const TObject* Obj, TClass AClass);
extern TClassTestHook ClassTestHook;

// Whether the class of Obj or one of its ancestors is named exactly
// ClassName; false for nullptr.
bool HasClassNameInHierarchy(const TObject* Obj, StringView ClassName);
// The inheritance test of the class descriptors; false for nullptr.
bool IsClassViaType(const TObject* Obj, TClass AClass);
// The test by name: for classes compiled into both a host and a library,
// whose descriptors differ.
bool IsClassViaClassName(const TObject* Obj, TClass AClass);

// ---------------------------------------------------------------------------
// Executable files

// The machine an executable file is built for, as a kind in the alphabetical
// order of the machine names: 1 AM33, 2 AMD64, 3 ARM, 4 EBC, 5 I386, 6 IA64,
// 7 M32R, 8 MIPS16, 9 MIPSFPU, 10 MIPSFPU16, 11 POWERPC, 12 POWERPCFP,
// 13 R4000, 14 SH3, 15 SH3DSP, 16 SH4, 17 SH5, 18 THUMB, 19 WCEMIPSV2.
// 0 for another machine and when the file is missing, unreadable or no PE
// image; never raises.
int ReadPEMachineKind(const String& FileName);

// ---------------------------------------------------------------------------
// Hashing

// The lookup3 byte hash (little-endian form) of Length bytes, except that the
// state starts at 0xDEADBEEF + 4 * Length + InitVal. Empty data gives that
// start value.
uint32_t HashLookup3(const void* Data, size_t Length, uint32_t InitVal);
inline uint32_t HashBuffer(const void* Data, size_t Length, uint32_t InitVal) {
  return HashLookup3(Data, Length, InitVal);
}

// Unit start: the class test becomes IsClassViaType unless one was set.
void InitializeCRFunctions();

} // namespace renovo
