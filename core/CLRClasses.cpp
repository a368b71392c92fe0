// core/CLRClasses.cpp - encodings, native memory, byte conversions and the
// wide string builder.
#include "core/CLRClasses.h"

#include "core/CRConsts.h"
#include "core/LargeBlockPool.h"
#include "platform/CodePages.h"
#include "platform/Memory.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace renovo {

RENOVO_CLASS_IMPL(Encoding, TObject)
RENOVO_CLASS_IMPL_CREATABLE(ANSIEncoding, Encoding)
RENOVO_CLASS_IMPL_CREATABLE(UnicodeEncoding, Encoding)
RENOVO_CLASS_IMPL_CREATABLE(BigEndianUnicodeEncoding, UnicodeEncoding)
RENOVO_CLASS_IMPL_CREATABLE(UTF8Encoding, Encoding)
RENOVO_CLASS_IMPL(CodePageEncoding, Encoding)
RENOVO_CLASS_IMPL_CREATABLE(WideStringBuilder, TObject)

// ---------------------------------------------------------------------------
// Ranges, room and the code pages

// The part of a string or array of Size elements from Index (0-based) for
// Count elements, cut to what exists.
struct TRange {
  size_t Begin = 0;
  size_t Length = 0;
};

static TRange ClipRange(size_t Size, int Index, int Count) {
  if (Count <= 0 || Index < 0 || static_cast<size_t>(Index) >= Size)
    return {};
  const size_t Begin = static_cast<size_t>(Index);
  return {Begin, std::min(static_cast<size_t>(Count), Size - Begin)};
}

// CharCount characters of Chars from the 1-based CharIndex.
template <typename TView>
static TView CharRange(TView Chars, int CharIndex, int CharCount) {
  const TRange R = ClipRange(Chars.size(), CharIndex - 1, CharCount);
  return Chars.substr(R.Begin, R.Length);
}

static const uint8_t* RangeStart(const TBytes& Bytes, const TRange& R) {
  return Bytes.data() + R.Begin;
}

static std::string_view ByteRange(const TBytes& Bytes, int Index, int Count) {
  const TRange R = ClipRange(Bytes.size(), Index, Count);
  return {reinterpret_cast<const char*>(RangeStart(Bytes, R)), R.Length};
}

// Where Size bytes go at ByteIndex; raises SInvalidBufferLength when they
// do not fit in the array from there.
static uint8_t* Room(TBytes& Bytes, int ByteIndex, size_t Size) {
  if (ByteIndex < 0 || static_cast<size_t>(ByteIndex) > Bytes.size() ||
      Bytes.size() - static_cast<size_t>(ByteIndex) < Size)
    throw EArgumentException(LoadResString(SInvalidBufferLength));
  return Bytes.data() + ByteIndex;
}

static int WriteAt(TBytes& Bytes, int ByteIndex, std::string_view Data) {
  uint8_t* Dest = Room(Bytes, ByteIndex, Data.size());
  if (!Data.empty())
    std::memcpy(Dest, Data.data(), Data.size());
  return static_cast<int>(Data.size());
}

static TBytes ToBytes(std::string_view Data) {
  return TBytes(Data.begin(), Data.end());
}

// A page with lead bytes (and GB18030, whose four-byte forms cover the whole
// of Unicode) may need up to four.
int MaxBytesPerUnit(uint32_t CodePage) {
  if (CodePage == CP_UTF8)
    return 3;
  if (CodePage == 1200 || CodePage == 1201)
    return 2;
  if (CodePage == 54936)
    return 4;
  thread_local uint32_t LastPage = 0;
  thread_local int LastMax = 0;
  if (CodePage != LastPage) {
    LastMax = 1;
    for (int B = 0x80; B <= 0xFF && LastMax == 1; ++B)
      if (IsLeadByte(static_cast<uint8_t>(B), CodePage))
        LastMax = 4;
    LastPage = CodePage;
  }
  return LastMax;
}

static int Scale(int Count, int Factor) {
  const int64_t N = static_cast<int64_t>(Count) * Factor;
  return static_cast<int>(std::clamp<int64_t>(N, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// Encoding

Encoding::~Encoding() = default;

[[noreturn]] static void Abstract() {
  throw EAbstractError(LoadResString(SAbstractError));
}

TBytes Encoding::GetBytes(std::string_view) const {
  Abstract();
}

int Encoding::GetBytes(std::string_view, int, int, TBytes&, int) const {
  Abstract();
}

TBytes Encoding::GetBytes(StringView) const {
  Abstract();
}

int Encoding::GetBytes(StringView, int, int, TBytes&, int) const {
  Abstract();
}

AnsiString Encoding::GetAnsiString(const TBytes& Bytes) const {
  return GetAnsiString(Bytes, 0, static_cast<int>(Bytes.size()));
}

AnsiString Encoding::GetAnsiString(const TBytes&, int, int) const {
  Abstract();
}

String Encoding::GetWideString(const TBytes& Bytes) const {
  return GetWideString(Bytes, 0, static_cast<int>(Bytes.size()));
}

String Encoding::GetWideString(const TBytes&, int, int) const {
  Abstract();
}

int Encoding::GetMaxByteCount(int CharCount) const {
  return CharCount;
}

int Encoding::GetMaxCharCount(int ByteCount) const {
  return ByteCount;
}

TBytes Encoding::Convert(const Encoding* SrcEncoding, const Encoding* DstEncoding,
                         const TBytes& Bytes) {
  return Convert(SrcEncoding, DstEncoding, Bytes, 0, static_cast<int>(Bytes.size()));
}

TBytes Encoding::Convert(const Encoding* SrcEncoding, const Encoding* DstEncoding,
                         const TBytes& Bytes, int Index, int Count) {
  if (SrcEncoding == DstEncoding)
    return ToBytes(ByteRange(Bytes, Index, Count));
  return DstEncoding->GetBytes(StringView(SrcEncoding->GetWideString(Bytes, Index, Count)));
}

// The shared instances and the cache of other code pages. The cache only
// grows, and its objects live until the unit stops, so the pointers handed
// out stay valid; a lock keeps threads that ask at once from racing.
static std::unique_ptr<Encoding> SharedAnsi, SharedUnicode, SharedBigEndian, SharedUtf8;
static std::mutex CacheLock;
static std::vector<std::unique_ptr<CodePageEncoding>> CodePageCache;

void CreateSharedEncodings() {
  SharedAnsi = std::make_unique<ANSIEncoding>();
  SharedUnicode = std::make_unique<UnicodeEncoding>();
  SharedBigEndian = std::make_unique<BigEndianUnicodeEncoding>();
  SharedUtf8 = std::make_unique<UTF8Encoding>();
  std::lock_guard<std::mutex> Guard(CacheLock);
  CodePageCache.clear();
}

void FreeSharedEncodings() {
  {
    std::lock_guard<std::mutex> Guard(CacheLock);
    CodePageCache.clear();
  }
  SharedUtf8.reset();
  SharedBigEndian.reset();
  SharedUnicode.reset();
  SharedAnsi.reset();
}

Encoding* Encoding::Default() {
  return SharedAnsi.get();
}

Encoding* Encoding::Unicode() {
  return SharedUnicode.get();
}

Encoding* Encoding::BigEndianUnicode() {
  return SharedBigEndian.get();
}

Encoding* Encoding::UTF8() {
  return SharedUtf8.get();
}

Encoding* Encoding::GetEncoding(uint32_t CodePage) {
  if (CodePage == 1200)
    return Unicode();
  if (CodePage == 1201)
    return BigEndianUnicode();
  if (CodePage == CP_UTF8)
    return UTF8();
  if (CodePage == AnsiCodePage())
    return ANSI();
  std::lock_guard<std::mutex> Guard(CacheLock);
  for (const auto& E : CodePageCache)
    if (E->CodePage() == CodePage)
      return E.get();
  CodePageCache.push_back(std::make_unique<CodePageEncoding>(CodePage));
  return CodePageCache.back().get();
}

// ---------------------------------------------------------------------------
// ANSIEncoding

ANSIEncoding::~ANSIEncoding() = default;

TBytes ANSIEncoding::GetBytes(std::string_view Chars) const {
  return ToBytes(Chars);
}

int ANSIEncoding::GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
                           int ByteIndex) const {
  if (CharCount <= 0)
    return CharCount;
  return WriteAt(Bytes, ByteIndex, CharRange(Chars, CharIndex, CharCount));
}

TBytes ANSIEncoding::GetBytes(StringView Chars) const {
  return GetBytes(std::string_view(StringToAnsi(Chars)));
}

int ANSIEncoding::GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
                           int ByteIndex) const {
  return GetBytes(std::string_view(StringToAnsi(Chars)), CharIndex, CharCount, Bytes, ByteIndex);
}

AnsiString ANSIEncoding::GetAnsiString(const TBytes& Bytes, int Index, int Count) const {
  return AnsiString(ByteRange(Bytes, Index, Count));
}

String ANSIEncoding::GetWideString(const TBytes& Bytes, int Index, int Count) const {
  return AnsiToString(ByteRange(Bytes, Index, Count));
}

int ANSIEncoding::GetMaxByteCount(int CharCount) const {
  return Scale(CharCount, MaxBytesPerUnit(AnsiCodePage()));
}

// ---------------------------------------------------------------------------
// UnicodeEncoding

UnicodeEncoding::~UnicodeEncoding() = default;

TBytes UnicodeEncoding::GetBytes(std::string_view Chars) const {
  return GetBytes(StringView(AnsiToString(Chars)));
}

int UnicodeEncoding::GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
                              int ByteIndex) const {
  return GetBytes(StringView(AnsiToString(Chars)), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes UnicodeEncoding::GetBytes(StringView Chars) const {
  TBytes Bytes(2 * Chars.size());
  GetBytes(Chars, 1, static_cast<int>(Chars.size()), Bytes, 0);
  return Bytes;
}

static void StoreUnits(StringView Units, uint8_t* Dest, bool BigEndian) {
  for (Char U : Units) {
    *Dest++ = static_cast<uint8_t>(BigEndian ? U >> 8 : U & 0xFF);
    *Dest++ = static_cast<uint8_t>(BigEndian ? U & 0xFF : U >> 8);
  }
}

static String LoadUnits(const TBytes& Bytes, int Index, int Count, bool BigEndian) {
  const TRange R = ClipRange(Bytes.size(), Index, Count);
  const uint8_t* P = RangeStart(Bytes, R);
  String Out(R.Length / 2, u'\0');
  for (Char& U : Out) {
    U = static_cast<Char>(BigEndian ? P[0] << 8 | P[1] : P[1] << 8 | P[0]);
    P += 2;
  }
  return Out;
}

int UnicodeEncoding::GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
                              int ByteIndex) const {
  if (CharCount <= 0)
    return 2 * CharCount;
  const StringView Units = CharRange(Chars, CharIndex, CharCount);
  StoreUnits(Units, Room(Bytes, ByteIndex, 2 * Units.size()), /*BigEndian=*/false);
  return static_cast<int>(2 * Units.size());
}

AnsiString UnicodeEncoding::GetAnsiString(const TBytes& Bytes, int Index, int Count) const {
  return StringToAnsi(GetWideString(Bytes, Index, Count));
}

String UnicodeEncoding::GetWideString(const TBytes& Bytes, int Index, int Count) const {
  return LoadUnits(Bytes, Index, Count, /*BigEndian=*/false);
}

int UnicodeEncoding::GetMaxByteCount(int CharCount) const {
  return Scale(CharCount, 2);
}

int UnicodeEncoding::GetMaxCharCount(int ByteCount) const {
  return ByteCount / 2;
}

// ---------------------------------------------------------------------------
// BigEndianUnicodeEncoding

BigEndianUnicodeEncoding::~BigEndianUnicodeEncoding() = default;

int BigEndianUnicodeEncoding::GetBytes(StringView Chars, int CharIndex, int CharCount,
                                       TBytes& Bytes, int ByteIndex) const {
  if (CharCount <= 0)
    return 2 * CharCount;
  const StringView Units = CharRange(Chars, CharIndex, CharCount);
  StoreUnits(Units, Room(Bytes, ByteIndex, 2 * Units.size()), /*BigEndian=*/true);
  return static_cast<int>(2 * Units.size());
}

// Every pair is decoded, 00 00 included: a zero unit is text like any other.
String BigEndianUnicodeEncoding::GetWideString(const TBytes& Bytes, int Index, int Count) const {
  return LoadUnits(Bytes, Index, Count, /*BigEndian=*/true);
}

// ---------------------------------------------------------------------------
// UTF8Encoding

UTF8Encoding::~UTF8Encoding() = default;

TBytes UTF8Encoding::GetBytes(std::string_view Chars) const {
  return GetBytes(StringView(AnsiToString(Chars)));
}

int UTF8Encoding::GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
                           int ByteIndex) const {
  return GetBytes(StringView(AnsiToString(Chars)), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes UTF8Encoding::GetBytes(StringView Chars) const {
  TBytes Bytes(Utf16ToUtf8Length(Chars));
  Utf16ToUtf8(Chars, reinterpret_cast<char*>(Bytes.data()), Bytes.size());
  return Bytes;
}

int UTF8Encoding::GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
                           int ByteIndex) const {
  if (CharCount <= 0)
    return 0;
  const StringView Units = CharRange(Chars, CharIndex, CharCount);
  const size_t Size = Utf16ToUtf8Length(Units);
  return static_cast<int>(
      Utf16ToUtf8(Units, reinterpret_cast<char*>(Room(Bytes, ByteIndex, Size)), Size));
}

AnsiString UTF8Encoding::GetAnsiString(const TBytes& Bytes, int Index, int Count) const {
  return StringToAnsi(GetWideString(Bytes, Index, Count));
}

String UTF8Encoding::GetWideString(const TBytes& Bytes, int Index, int Count) const {
  return Utf8ToString(ByteRange(Bytes, Index, Count));
}

int UTF8Encoding::GetMaxByteCount(int CharCount) const {
  return Scale(CharCount, 3);
}

// ---------------------------------------------------------------------------
// CodePageEncoding

CodePageEncoding::~CodePageEncoding() = default;

// The platform refuses only pages it does not know, as the system refuses an
// invalid page.
[[noreturn]] static void UnsupportedPage() {
  RaiseLastOSError(EINVAL);
}

TBytes CodePageEncoding::GetBytes(std::string_view Chars) const {
  return GetBytes(StringView(AnsiToString(Chars)));
}

int CodePageEncoding::GetBytes(std::string_view Chars, int CharIndex, int CharCount, TBytes& Bytes,
                               int ByteIndex) const {
  return GetBytes(StringView(AnsiToString(Chars)), CharIndex, CharCount, Bytes, ByteIndex);
}

TBytes CodePageEncoding::GetBytes(StringView Chars) const {
  std::string Out;
  if (!TryStringToCodePage(Chars, FCodePage, Out))
    UnsupportedPage();
  return ToBytes(Out);
}

int CodePageEncoding::GetBytes(StringView Chars, int CharIndex, int CharCount, TBytes& Bytes,
                               int ByteIndex) const {
  if (CharCount <= 0)
    return 0;
  std::string Out;
  if (!TryStringToCodePage(CharRange(Chars, CharIndex, CharCount), FCodePage, Out))
    UnsupportedPage();
  return WriteAt(Bytes, ByteIndex, Out);
}

AnsiString CodePageEncoding::GetAnsiString(const TBytes& Bytes, int Index, int Count) const {
  return StringToAnsi(GetWideString(Bytes, Index, Count));
}

String CodePageEncoding::GetWideString(const TBytes& Bytes, int Index, int Count) const {
  String Out;
  if (!TryCodePageToString(ByteRange(Bytes, Index, Count), FCodePage, Out))
    UnsupportedPage();
  return Out;
}

int CodePageEncoding::GetMaxByteCount(int CharCount) const {
  return Scale(CharCount, MaxBytesPerUnit(FCodePage));
}

// ---------------------------------------------------------------------------
// Marshal

[[noreturn]] static void OutOfMemory() {
  throw EOutOfMemory(LoadResString(SCoreOutOfMemory));
}

// Large blocks (LOB pieces, fetch blocks) are filled at once: the system is
// told so, which spares thousands of page faults per large LOB.
void* Marshal::AllocHGlobal(NativeInt cb) {
  const size_t Size = cb > 0 ? static_cast<size_t>(cb) : 1;
  if (Size >= LargeBlockBytes)
    if (void* Kept = NativeBlockPool().Take(Size))
      return Kept; // faulted in already, and advised when it was made
  void* P = std::malloc(Size);
  if (!P)
    OutOfMemory();
  AdviseLargeBlock(P, Size);
  return P;
}

void* Marshal::ReallocHGlobal(void* pv, NativeInt cb) {
  const size_t Size = cb > 0 ? static_cast<size_t>(cb) : 1;
  void* P = std::realloc(pv, Size);
  if (!P)
    OutOfMemory();
  AdviseLargeBlock(P, Size);
  return P;
}

void Marshal::FreeHGlobal(void* hglobal) {
  if (hglobal) {
    const size_t Size = HeapBlockSize(hglobal);
    if (Size >= LargeBlockBytes && NativeBlockPool().Give(hglobal, Size))
      return;
  }
  std::free(hglobal);
}

template <typename T>
static T Load(const void* Ptr, NativeInt Ofs) {
  T Value;
  std::memcpy(&Value, static_cast<const uint8_t*>(Ptr) + Ofs, sizeof Value);
  return Value;
}

template <typename T>
static void Store(void* Ptr, NativeInt Ofs, T Value) {
  std::memcpy(static_cast<uint8_t*>(Ptr) + Ofs, &Value, sizeof Value);
}

uint8_t Marshal::ReadByte(const void* Ptr, NativeInt Ofs) {
  return Load<uint8_t>(Ptr, Ofs);
}

int16_t Marshal::ReadInt16(const void* Ptr, NativeInt Ofs) {
  return Load<int16_t>(Ptr, Ofs);
}

int32_t Marshal::ReadInt32(const void* Ptr, NativeInt Ofs) {
  return Load<int32_t>(Ptr, Ofs);
}

int64_t Marshal::ReadInt64(const void* Ptr, NativeInt Ofs) {
  return Load<int64_t>(Ptr, Ofs);
}

NativeInt Marshal::ReadNativeInt(const void* Ptr, NativeInt Ofs) {
  return Load<NativeInt>(Ptr, Ofs);
}

void* Marshal::ReadIntPtr(const void* Ptr, NativeInt Ofs) {
  return Load<void*>(Ptr, Ofs);
}

void Marshal::WriteByte(void* Ptr, NativeInt Ofs, uint8_t Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteInt16(void* Ptr, NativeInt Ofs, int16_t Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteInt32(void* Ptr, NativeInt Ofs, int32_t Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteInt64(void* Ptr, NativeInt Ofs, int64_t Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteInt64(void* Ptr, NativeInt Ofs, double Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteNativeInt(void* Ptr, NativeInt Ofs, NativeInt Val) {
  Store(Ptr, Ofs, Val);
}

void Marshal::WriteIntPtr(void* Ptr, NativeInt Ofs, void* Val) {
  Store(Ptr, Ofs, Val);
}

AnsiString Marshal::PtrToStringAnsi(const void* Ptr, int Len) {
  const auto* P = static_cast<const char*>(Ptr);
  if (Len < 0)
    return P ? AnsiString(P) : AnsiString();
  return AnsiString(P, static_cast<size_t>(Len));
}

String Marshal::PtrToStringUni(const void* Ptr, int Len) {
  const auto* P = static_cast<const Char*>(Ptr);
  if (Len < 0)
    return P ? String(P) : String();
  return String(P, static_cast<size_t>(Len));
}

void Marshal::Copy(const TBytes& Source, int StartIndex, void* Destination, int Length) {
  if (Length <= 0)
    return;
  RENOVO_ASSERT(StartIndex >= 0 &&
                static_cast<size_t>(StartIndex) + static_cast<size_t>(Length) <= Source.size());
  std::memcpy(Destination, Source.data() + StartIndex, static_cast<size_t>(Length));
}

void Marshal::Copy(const void* Source, TBytes& Destination, int StartIndex, int Length) {
  if (Length <= 0)
    return;
  RENOVO_ASSERT(StartIndex >= 0 && static_cast<size_t>(StartIndex) + static_cast<size_t>(Length) <=
                                       Destination.size());
  std::memcpy(Destination.data() + StartIndex, Source, static_cast<size_t>(Length));
}

// ---------------------------------------------------------------------------
// BitConverter

template <typename T>
static TBytes BytesOf(T Value) {
  TBytes Bytes(sizeof Value);
  std::memcpy(Bytes.data(), &Value, sizeof Value);
  return Bytes;
}

template <typename T>
static T FromBytes(const TBytes& Value, int StartIndex) {
  RENOVO_ASSERT(StartIndex >= 0 && static_cast<size_t>(StartIndex) + sizeof(T) <= Value.size());
  return Load<T>(Value.data(), StartIndex);
}

TBytes BitConverter::GetBytes(uint16_t Value) {
  return BytesOf(Value);
}

TBytes BitConverter::GetBytes(uint32_t Value) {
  return BytesOf(Value);
}

TBytes BitConverter::GetBytes(int64_t Value) {
  return BytesOf(Value);
}

TBytes BitConverter::GetBytes(double Value) {
  return BytesOf(Value);
}

TBytes BitConverter::GetBytes(float Value) {
  return BytesOf(Value);
}

double BitConverter::Int64BitsToDouble(int64_t Value) {
  return Load<double>(&Value, 0);
}

int64_t BitConverter::DoubleToInt64Bits(double Value) {
  return Load<int64_t>(&Value, 0);
}

double BitConverter::ToDouble(const TBytes& Value, int StartIndex) {
  return FromBytes<double>(Value, StartIndex);
}

float BitConverter::ToSingle(const TBytes& Value, int StartIndex) {
  return FromBytes<float>(Value, StartIndex);
}

int16_t BitConverter::ToInt16(const TBytes& Value, int StartIndex) {
  return FromBytes<int16_t>(Value, StartIndex);
}

uint16_t BitConverter::ToUInt16(const TBytes& Value, int StartIndex) {
  return FromBytes<uint16_t>(Value, StartIndex);
}

int32_t BitConverter::ToInt32(const TBytes& Value, int StartIndex) {
  return FromBytes<int32_t>(Value, StartIndex);
}

uint32_t BitConverter::ToUInt32(const TBytes& Value, int StartIndex) {
  return FromBytes<uint32_t>(Value, StartIndex);
}

int64_t BitConverter::ToInt64(const TBytes& Value, int StartIndex) {
  return FromBytes<int64_t>(Value, StartIndex);
}

double BitConverter::ToDouble(const void* Value, int StartIndex) {
  return Load<double>(Value, StartIndex);
}

uint16_t BitConverter::ToUInt16(const void* Value, int StartIndex) {
  return Load<uint16_t>(Value, StartIndex);
}

int32_t BitConverter::ToInt32(const void* Value, int StartIndex) {
  return Load<int32_t>(Value, StartIndex);
}

int64_t BitConverter::ToInt64(const void* Value, int StartIndex) {
  return Load<int64_t>(Value, StartIndex);
}

// ---------------------------------------------------------------------------
// Buffer

static void CopyBlock(const void* Src, [[maybe_unused]] size_t SrcSize, int SrcOffset, void* Dst,
                      [[maybe_unused]] size_t DstSize, int DstOffset, int Count) {
  if (Count <= 0)
    return;
  RENOVO_ASSERT(SrcOffset >= 0 &&
                static_cast<size_t>(SrcOffset) + static_cast<size_t>(Count) <= SrcSize);
  RENOVO_ASSERT(DstOffset >= 0 &&
                static_cast<size_t>(DstOffset) + static_cast<size_t>(Count) <= DstSize);
  std::memmove(static_cast<uint8_t*>(Dst) + DstOffset, static_cast<const uint8_t*>(Src) + SrcOffset,
               static_cast<size_t>(Count));
}

void Buffer::BlockCopy(std::span<const uint32_t> Src, int SrcOffset, std::span<uint32_t> Dst,
                       int DstOffset, int Count) {
  CopyBlock(Src.data(), Src.size_bytes(), SrcOffset, Dst.data(), Dst.size_bytes(), DstOffset,
            Count);
}

void Buffer::BlockCopy(std::span<const uint32_t> Src, int SrcOffset, TBytes& Dst, int DstOffset,
                       int Count) {
  CopyBlock(Src.data(), Src.size_bytes(), SrcOffset, Dst.data(), Dst.size(), DstOffset, Count);
}

void Buffer::BlockCopy(const TBytes& Src, int SrcOffset, std::span<uint32_t> Dst, int DstOffset,
                       int Count) {
  CopyBlock(Src.data(), Src.size(), SrcOffset, Dst.data(), Dst.size_bytes(), DstOffset, Count);
}

void Buffer::BlockCopy(const TBytes& Src, int SrcOffset, TBytes& Dst, int DstOffset, int Count) {
  CopyBlock(Src.data(), Src.size(), SrcOffset, Dst.data(), Dst.size(), DstOffset, Count);
}

// ---------------------------------------------------------------------------
// WideStringBuilder

WideStringBuilder::WideStringBuilder(int Capacity) {
  if (Capacity > 0)
    Reserve(Capacity);
}

WideStringBuilder::WideStringBuilder(StringView Value, int Capacity) : WideStringBuilder(Capacity) {
  Append(Value);
}

WideStringBuilder::~WideStringBuilder() = default;

void WideStringBuilder::Reserve(int Extra) {
  const int Free = Capacity() - FActualLength;
  if (Free >= Extra)
    return;
  try {
    FString.resize(static_cast<size_t>(Extra) + static_cast<size_t>(FActualLength) +
                   FString.size() / 2);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void WideStringBuilder::SetLength(int Value) {
  RENOVO_ASSERT(Value >= 0);
  Reserve(Value);
  FActualLength = Value;
}

Char WideStringBuilder::GetChar(int Index) const {
  return Index >= 0 && Index < Capacity() ? FString[static_cast<size_t>(Index)] : Char(0);
}

void WideStringBuilder::Append(StringView Value) {
  Insert(FActualLength, Value);
}

void WideStringBuilder::Append(StringView Value, int StartIndex, int Count) {
  RENOVO_ASSERT(StartIndex >= 0 && Count >= 0 &&
                static_cast<size_t>(StartIndex) + Count <= Value.size());
  Append(Value.substr(static_cast<size_t>(StartIndex), static_cast<size_t>(Count)));
}

void WideStringBuilder::Append(Char Value) {
  Reserve(1);
  FString[static_cast<size_t>(FActualLength++)] = Value;
}

void WideStringBuilder::Append(Char Value, int RepeatCount) {
  for (int I = 0; I < RepeatCount; ++I)
    Append(Value);
}

void WideStringBuilder::Append(const WideStringBuilder* Value) {
  if (Value)
    Append(StringView(Value->FString.data(), static_cast<size_t>(Value->FActualLength)));
}

void WideStringBuilder::Insert(int Index, StringView Value) {
  RENOVO_ASSERT(Index >= 0 && Index <= FActualLength);
  if (Value.empty())
    return;
  const int N = static_cast<int>(Value.size());
  // Value may lie in this builder's own buffer, which growth moves.
  const String Copy =
      Value.data() >= FString.data() && Value.data() < FString.data() + FString.size()
          ? String(Value)
          : String();
  if (!Copy.empty())
    Value = Copy;
  Reserve(N);
  Char* Base = FString.data();
  std::memmove(Base + Index + N, Base + Index,
               static_cast<size_t>(FActualLength - Index) * sizeof(Char));
  std::memcpy(Base + Index, Value.data(), Value.size() * sizeof(Char));
  FActualLength += N;
}

void WideStringBuilder::Replace(StringView OldValue, StringView NewValue) {
  if (OldValue.empty())
    return;
  const String Old(OldValue), New(NewValue); // either may lie in this buffer
  const int OldLen = static_cast<int>(Old.size()), NewLen = static_cast<int>(New.size());
  size_t Scan = 0;
  for (;;) {
    const StringView Used(FString.data(), static_cast<size_t>(FActualLength));
    const size_t Found = Used.find(Old, Scan);
    if (Found == StringView::npos)
      return;
    const int At = static_cast<int>(Found);
    if (NewLen > OldLen)
      Reserve(NewLen - OldLen);
    Char* Base = FString.data();
    std::memmove(Base + At + NewLen, Base + At + OldLen,
                 static_cast<size_t>(FActualLength - At - OldLen) * sizeof(Char));
    if (NewLen > 0)
      std::memcpy(Base + At, New.data(), New.size() * sizeof(Char));
    FActualLength += NewLen - OldLen;
    Scan = Found + New.size();
  }
}

String WideStringBuilder::ToString() const {
  return String(FString.data(), static_cast<size_t>(FActualLength));
}

} // namespace renovo
