// core/MemUtils.cpp - the record engine's toolbox and the zlib hooks.
//
// A zlib call here is one stream over whole buffers: init, one call with
// Z_FINISH, end. The outcome of that call decides the error:
//   Z_STREAM_END                       done; DestLen := the bytes produced
//   no room left in Dest               EZLibError "target buffer may be too small"
//   input used up before the end       EDecompressionError "Error" (truncated)
//   any other status                   ECompressionError / EDecompressionError "Error"
// The stream is ended before any exception leaves.
#include "core/MemUtils.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "platform/Locale.h"
#include "rtl/VariantKinds.h"
#include "rtl/Variants.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(EZLibError, Exception)
RENOVO_CLASS_IMPL(ECompressionError, EZLibError)
RENOVO_CLASS_IMPL(EDecompressionError, EZLibError)

// ---------------------------------------------------------------------------
// Values

static size_t ByteArrayCount(const Variant& V) {
  return static_cast<size_t>(VarArrayHighBound(V, 1) - VarArrayLowBound(V, 1) + 1);
}

// Locking changes only the array's lock count, never the value.
static bool SameBytes(const Variant& V1, const Variant& V2) {
  const size_t Count = ByteArrayCount(V1);
  if (Count != ByteArrayCount(V2))
    return false;
  if (Count == 0)
    return true;
  Variant& A = const_cast<Variant&>(V1);
  Variant& B = const_cast<Variant&>(V2);
  const bool Same = std::memcmp(VarArrayLock(A), VarArrayLock(B), Count) == 0;
  VarArrayUnlock(B);
  VarArrayUnlock(A);
  return Same;
}

static bool IsEmptyText(const Variant& V) {
  if (const String* S = V.StringValue())
    return S->empty();
  if (const AnsiString* S = V.AnsiStringValue())
    return S->empty();
  return false;
}

bool VariantsEqual(const Variant& V1, const Variant& V2) {
  if (VarIsStr(V1) && VarIsStr(V2)) {
    // Two 8-bit texts by their bytes: decoded, bytes that form no character
    // of the ANSI page all read alike, and a changed value would pass as equal.
    const AnsiString* A1 = V1.AnsiStringValue();
    const AnsiString* A2 = V2.AnsiStringValue();
    if (A1 && A2)
      return *A1 == *A2;
    return V1.AsString() == V2.AsString();
  }
  if (V1.IsNull() || V2.IsNull())
    return V1.IsNull() && V2.IsNull();
  // At most one is text from here; an empty text equals nothing else.
  if (IsEmptyText(V1) || IsEmptyText(V2))
    return false;
  const bool Bytes1 = VarIsByteArray(V1);
  if (Bytes1 != VarIsByteArray(V2))
    return false;
  return Bytes1 ? SameBytes(V1, V2) : V1 == V2;
}

// ---------------------------------------------------------------------------
// Bytes

void MoveBytes(const void* Source, void* Dest, int Count) {
  if (Count > 0)
    std::memmove(Dest, Source, static_cast<size_t>(Count));
}

void MoveAnsiStrBytes(const AnsiString& S, void* Dest, int Count) {
  MoveBytes(S.c_str(), Dest, std::min<int64_t>(Count, static_cast<int64_t>(S.size()) + 1));
}

void MoveWideStrBytes(const String& S, void* Dest, int Count) {
  MoveBytes(S.c_str(), Dest,
            std::min<int64_t>(Count, (static_cast<int64_t>(S.size()) + 1) * sizeof(Char)));
}

void FillBytes(void* Dest, int Count, uint8_t Value) {
  if (Count > 0)
    std::memset(Dest, Value, static_cast<size_t>(Count));
}

void CopyToByteArray(const void* Source, int Count, TBytes& Dest) {
  const auto* P = static_cast<const uint8_t*>(Source);
  Dest.assign(P, P + std::max(Count, 0) + 1);
}

void CopyByteArrayRange(const TBytes& Source, int SourceOffset, TBytes& Dest, int DestOffset,
                        int Count) {
  Buffer::BlockCopy(Source, SourceOffset, Dest, DestOffset, Count);
}

void AllocValueBuffer(int Size, TBytes& Buffer) {
  Buffer.assign(static_cast<size_t>(std::max(Size, 0)), 0);
}

// ---------------------------------------------------------------------------
// Hexadecimal text

static const char HexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit, -1 for any other character.
static int HexValue(uint32_t C) {
  if (C >= '0' && C <= '9')
    return static_cast<int>(C - '0');
  C |= 0x20; // ASCII letters to lower case
  if (C >= 'a' && C <= 'f')
    return static_cast<int>(C - 'a' + 10);
  return -1;
}

template <typename TChar>
static void EncodeHex(const void* Source, TChar* Dest, int Count) {
  const auto* P = static_cast<const uint8_t*>(Source);
  for (int I = 0; I < Count; ++I) {
    *Dest++ = static_cast<TChar>(HexDigits[P[I] >> 4]);
    *Dest++ = static_cast<TChar>(HexDigits[P[I] & 15]);
  }
}

template <typename TChar>
static int DecodeHex(const TChar* Source, void* Dest, int Count) {
  auto* Out = static_cast<uint8_t*>(Dest);
  int Written = 0;
  for (; Written < Count; ++Written, Source += 2) {
    const int High = HexValue(static_cast<std::make_unsigned_t<TChar>>(Source[0]));
    if (High < 0)
      break;
    const int Low = HexValue(static_cast<std::make_unsigned_t<TChar>>(Source[1]));
    if (Low < 0)
      break;
    Out[Written] = static_cast<uint8_t>(High * 16 + Low);
  }
  return Written;
}

void EncodeHexAnsi(const void* Source, char* Dest, int Count) {
  EncodeHex(Source, Dest, Count);
}

void EncodeHexWide(const void* Source, Char* Dest, int Count) {
  EncodeHex(Source, Dest, Count);
}

int DecodeHexAnsi(const char* Source, void* Dest, int Count) {
  return DecodeHex(Source, Dest, Count);
}

int DecodeHexWide(const Char* Source, void* Dest, int Count) {
  return DecodeHex(Source, Dest, Count);
}

// ---------------------------------------------------------------------------
// Text buffers

void CopyWideStrL(Char* Dest, const Char* Source, int MaxLen) {
  int I = 0;
  for (; I < MaxLen && Source[I]; ++I)
    Dest[I] = Source[I];
  Dest[I] = 0;
}

int WideStrLength(const Char* S) {
  return S ? static_cast<int>(std::char_traits<Char>::length(S)) : 0;
}

// The units of a buffer: Len, or with Len -1 those before its first zero unit.
template <typename TChar>
static int BufferLength(const TChar* Buffer, int Len) {
  return Len < 0 ? static_cast<int>(std::char_traits<TChar>::length(Buffer)) : Len;
}

// The units of a buffer of Len units without its trailing blanks and zero units.
template <typename TChar>
static int TrimmedLength(const TChar* Buffer, int Len) {
  while (Len > 0 && (Buffer[Len - 1] == 0 || Buffer[Len - 1] == ' '))
    --Len;
  return Len;
}

// TrimmedLength, with the trailing blanks overwritten by zero units.
template <typename TChar>
static int TrimBuffer(TChar* Buffer, int Len) {
  Len = BufferLength(Buffer, Len);
  const int Trimmed = TrimmedLength(Buffer, Len);
  for (int I = Trimmed; I < Len; ++I)
    Buffer[I] = 0;
  return Trimmed;
}

void TrimAnsiBufRight(char* Buffer, int Len) {
  TrimBuffer(Buffer, Len);
}

void TrimWideBufRight(Char* Buffer, int Len) {
  TrimBuffer(Buffer, Len);
}

void AnsiBufToTrimmedString(const char* Buffer, int Len, AnsiString& S) {
  S.assign(Buffer, static_cast<size_t>(TrimmedLength(Buffer, BufferLength(Buffer, Len))));
}

void WideBufToTrimmedString(Char* Buffer, int Len, String& S) {
  S.assign(Buffer, static_cast<size_t>(TrimBuffer(Buffer, Len)));
}

// ---------------------------------------------------------------------------
// Locale comparison

bool IsWin9xPlatform = false;

static StringView Prefix(const Char* S, int Count) {
  if (!S || Count <= 0)
    return {};
  return StringView(S, static_cast<size_t>(std::find(S, S + Count, Char(0)) - S));
}

static int CompareWide(StringView S1, StringView S2, bool IgnoreCase) {
  RENOVO_ASSERT_MSG(!IsWin9xPlatform, "Unicode support on Win9x");
  return LocaleCompare(S1, S2, IgnoreCase);
}

int CompareWideStrLen(const Char* S1, const Char* S2, int Count) {
  return CompareWide(Prefix(S1, Count), Prefix(S2, Count), /*IgnoreCase=*/false);
}

int CompareWideTextLen(const Char* S1, const Char* S2, int Count) {
  return CompareWide(Prefix(S1, Count), Prefix(S2, Count), /*IgnoreCase=*/true);
}

int CompareWideStr(const Char* S1, const Char* S2) {
  return CompareWide(S1 ? StringView(S1) : StringView(), S2 ? StringView(S2) : StringView(),
                     /*IgnoreCase=*/false);
}

int CompareWideText(const Char* S1, const Char* S2) {
  return CompareWide(S1 ? StringView(S1) : StringView(), S2 ? StringView(S2) : StringView(),
                     /*IgnoreCase=*/true);
}

// ---------------------------------------------------------------------------
// Compression

TCompressProc CompressorHook = nullptr;
TCompressProc UncompressorHook = nullptr;

void CheckCompressorLinked() {
  if (!CompressorHook)
    throw ECompressionError(LoadResString(SCompressorNotLinked));
  if (!UncompressorHook)
    throw EDecompressionError(LoadResString(SUncompressorNotLinked));
}

[[noreturn]] static void HookNotLinked(TMessageId Id, int Line) {
  throw EAssertionFailed(LoadResString(Id), u"MemUtils.cpp", Line);
}

void CompressBlock(void* Dest, int& DestLen, const void* Source, int SourceLen) {
  if (!CompressorHook)
    HookNotLinked(SCompressorNotLinked, __LINE__);
  CompressorHook(Dest, DestLen, Source, SourceLen);
}

void UncompressBlock(void* Dest, int& DestLen, const void* Source, int SourceLen) {
  if (!UncompressorHook)
    HookNotLinked(SUncompressorNotLinked, __LINE__);
  UncompressorHook(Dest, DestLen, Source, SourceLen);
}

// Zero-filled blocks from the process heap.
static voidpf ZAlloc(voidpf, uInt Items, uInt Size) {
  return std::calloc(Items, Size);
}

static void ZFree(voidpf, voidpf Block) {
  std::free(Block);
}

[[noreturn]] static void RaiseZLibError(bool Compress) {
  if (Compress)
    throw ECompressionError(LoadResString(SZLibError));
  throw EDecompressionError(LoadResString(SZLibError));
}

static void RunZLib(bool Compress, void* Dest, int& DestLen, const void* Source, int SourceLen) {
  if (DestLen < 0 || SourceLen < 0)
    RaiseZLibError(Compress);
  z_stream Z = {};
  Z.next_in = static_cast<const Bytef*>(Source);
  Z.avail_in = static_cast<uInt>(SourceLen);
  Z.next_out = static_cast<Bytef*>(Dest);
  Z.avail_out = static_cast<uInt>(DestLen);
  Z.zalloc = ZAlloc;
  Z.zfree = ZFree;
  int Status = Compress ? deflateInit(&Z, Z_DEFAULT_COMPRESSION) : inflateInit(&Z);
  if (Status == Z_OK)
    Status = Compress ? deflate(&Z, Z_FINISH) : inflate(&Z, Z_FINISH);
  // Ending a stream whose start failed does nothing.
  Compress ? deflateEnd(&Z) : inflateEnd(&Z);
  if (Status == Z_STREAM_END) {
    DestLen = static_cast<int>(Z.total_out);
    return;
  }
  // Z_OK or Z_BUF_ERROR: the single call stopped short of the end.
  if ((Status == Z_OK || Status == Z_BUF_ERROR) && Z.avail_out == 0)
    throw EZLibError(LoadResString(SZLibTargetBufferTooSmall));
  RaiseZLibError(Compress);
}

void ZLibCompressBuffer(void* Dest, int& DestLen, const void* Source, int SourceLen) {
  RunZLib(/*Compress=*/true, Dest, DestLen, Source, SourceLen);
}

void ZLibUncompressBuffer(void* Dest, int& DestLen, const void* Source, int SourceLen) {
  RunZLib(/*Compress=*/false, Dest, DestLen, Source, SourceLen);
}

void InitializeMemUtils() {
  CompressorHook = ZLibCompressBuffer;
  UncompressorHook = ZLibUncompressBuffer;
  IsWin9xPlatform = false;
}

} // namespace renovo
