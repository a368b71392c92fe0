// core/CRFunctions.cpp - the shared free routines.
#include "core/CRFunctions.h"

#include "core/CRConsts.h"
#include "platform/Clock.h"
#include "platform/CodePages.h"
#include "platform/PEImage.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace renovo {

// ---------------------------------------------------------------------------
// Events

std::unique_ptr<TEvent> CreateEventChecked(bool InitialState) {
  return std::make_unique<TEvent>(/*ManualReset=*/true, InitialState);
}

// ---------------------------------------------------------------------------
// CRBitConverter

float CRBitConverter::Int32BitsToSingle(int32_t Value) {
  float F;
  std::memcpy(&F, &Value, sizeof F);
  return F;
}

int32_t CRBitConverter::SingleToInt32Bits(float Value) {
  int32_t I;
  std::memcpy(&I, &Value, sizeof I);
  return I;
}

// long double is the x87 format here (checked in platform/Types.h); its first
// ten bytes in memory are the value, the rest padding.
static_assert(sizeof(Extended) >= SizeOfExtended80);

Extended CRBitConverter::BytesToExtended(const TBytes& Value) {
  RENOVO_ASSERT(Value.size() >= SizeOfExtended80);
  Extended E = 0;
  std::memcpy(&E, Value.data(), SizeOfExtended80);
  return E;
}

TBytes CRBitConverter::ExtendedToBytes(Extended Value) {
  TBytes Bytes(SizeOfExtended80);
  std::memcpy(Bytes.data(), &Value, SizeOfExtended80);
  return Bytes;
}

// ---------------------------------------------------------------------------
// Numbers

static const double PowersOfTen[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

double PowerOfTen(uint32_t N) {
  if (N <= 18)
    return PowersOfTen[N];
  double Result = 1e18;
  N -= 18;
  // Once the product overflows it stays infinite: stop multiplying then.
  while (N > 18 && std::isfinite(Result)) {
    Result *= 1e18;
    N -= 18;
  }
  return Result * PowersOfTen[std::min<uint32_t>(N, 18)];
}

// The digits actually held: a precision beyond the 64 nibbles is cut there.
static int HeldDigits(const TBcd& Bcd) {
  return std::min<int>(Bcd.Precision, MaxFMTBcdFractionSize);
}

static int HeldPlaces(const TBcd& Bcd) {
  return std::min(BcdScale(Bcd), HeldDigits(Bcd));
}

int BcdSignificantDigits(const TBcd& Bcd) {
  const int Digits = HeldDigits(Bcd);
  int First = 0;
  while (First < Digits && BcdDigit(Bcd, First) == 0)
    ++First;
  if (First == Digits)
    return 0;
  int Last = Digits - 1;
  while (BcdDigit(Bcd, Last) == 0)
    --Last;
  return Last - First + 1;
}

int BcdActualScale(const TBcd& Bcd) {
  const int Digits = HeldDigits(Bcd);
  const int FractionStart = Digits - HeldPlaces(Bcd);
  for (int I = Digits - 1; I >= FractionStart; --I)
    if (BcdDigit(Bcd, I) != 0)
      return I - FractionStart + 1;
  return 0;
}

bool IsBcdFractionZero(const TBcd& Bcd) {
  return BcdActualScale(Bcd) == 0;
}

bool RescaleBcd(const TBcd& Source, TBcd& Dest, int Precision, int Places) {
  if (Precision > MaxFMTBcdFractionSize || Precision < 0 || Places < 0 || Places > Precision)
    return false;
  const TBcd Src = Source; // Dest may be Source
  Dest = Src;
  const int SrcDigits = HeldDigits(Src), SrcPlaces = HeldPlaces(Src);
  if (Precision == Src.Precision && Places == BcdScale(Src))
    return true;
  // Digit J of the result is digit J + Shift of the source.
  const int Shift = (SrcDigits - SrcPlaces) - (Precision - Places);
  bool Exact = true;
  for (int I = 0; I < SrcDigits; ++I) {
    const int J = I - Shift;
    if ((J < 0 || J >= Precision) && BcdDigit(Src, I) != 0)
      Exact = false;
  }
  std::memset(Dest.Fraction, 0, sizeof Dest.Fraction);
  for (int J = 0; J < Precision; ++J) {
    const int I = J + Shift;
    const int Digit = I >= 0 && I < SrcDigits ? BcdDigit(Src, I) : 0;
    Dest.Fraction[J / 2] |= static_cast<uint8_t>(J % 2 ? Digit : Digit << 4);
  }
  Dest.Precision = static_cast<uint8_t>(Precision);
  Dest.SignSpecialPlaces = static_cast<uint8_t>((Src.SignSpecialPlaces & 0x80) | Places);
  return Exact;
}

uint64_t ParseUInt64(StringView S) {
  uint64_t Value;
  if (!TryStrToUInt64(S, Value))
    throw EConvertError(FormatRes(SInvalidUInt64, {S}));
  return Value;
}

bool TryParseUInt64(StringView S, uint64_t& Value) {
  return TryStrToUInt64(S, Value);
}

// ---------------------------------------------------------------------------
// UTF-8 in fixed buffers

int EncodeUTF8Chars(char* Dest, int DestSize, const Char* Source, int SourceLen) {
  if (!Source || SourceLen <= 0)
    return 0;
  const StringView Text(Source, static_cast<size_t>(SourceLen));
  const size_t Needed = Utf16ToUtf8Length(Text);
  if (!Dest)
    return static_cast<int>(Needed);
  if (DestSize <= 0 || Needed > static_cast<size_t>(DestSize))
    return 0;
  const int Written = static_cast<int>(Utf16ToUtf8(Text, Dest, Needed));
  if (Written < DestSize) {
    Dest[Written] = 0;
    return Written + 1;
  }
  // Full: the last whole character gives way to the terminator.
  int Last = Written - 1;
  while (Last > 0 && (static_cast<uint8_t>(Dest[Last]) & 0xC0) == 0x80)
    --Last;
  Dest[Last] = 0;
  return Last + 1;
}

int DecodeUTF8Chars(Char* Dest, int DestChars, const char* Source, int SourceLen) {
  if (!Source || SourceLen <= 0)
    return 0;
  const std::string_view Bytes(Source, static_cast<size_t>(SourceLen));
  const size_t Needed = Utf8ToUtf16Length(Bytes);
  if (!Dest || DestChars == 0)
    return static_cast<int>(Needed);
  if (DestChars < 0 || Needed > static_cast<size_t>(DestChars))
    return 0;
  const int Written = static_cast<int>(Utf8ToUtf16(Bytes, Dest, Needed));
  if (Written < DestChars) {
    Dest[Written] = 0;
    return Written + 1;
  }
  // Full: the last unit, or the surrogate pair that ends the text, gives way.
  if (Written > 1 && Dest[Written - 1] >= 0xDC00 && Dest[Written - 1] <= 0xDFFF) {
    Dest[Written - 2] = 0;
    return Written - 1;
  }
  Dest[Written - 1] = 0;
  return Written;
}

AnsiString WideToUTF8String(StringView S) {
  return StringToUtf8(S);
}

String UTF8StringToWide(std::string_view S) {
  return Utf8ToString(S);
}

AnsiString AnsiToUTF8String(std::string_view S) {
  return StringToUtf8(AnsiToString(S));
}

AnsiString UTF8StringToAnsi(std::string_view S) {
  return StringToAnsi(Utf8ToString(S));
}

int UTF8IncompleteTailLength(const void* Buffer, int Count) {
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  const int Stop = std::max(0, Count - 6);
  for (int I = Count - 1; I >= Stop; --I) {
    const uint8_t B = Bytes[I];
    if (B < 0x80)
      return 0;
    if ((B & 0xC0) == 0x80)
      continue;
    // A lead byte: its ones before the first zero give the sequence length.
    const int Length = std::countl_one(B);
    if (Length > 6)
      return 0;
    const int Have = Count - I;
    return Have < Length ? Have : 0;
  }
  return 0;
}

int IncompleteTailLength(const void* Buffer, int Count, uint32_t CodePage) {
  if (CodePage == CP_UTF8)
    return UTF8IncompleteTailLength(Buffer, Count);
  // A byte that cannot lead ends a character (a single byte or a trail
  // byte); the run of bytes after it that can lead pairs up from its start.
  const auto* Bytes = static_cast<const uint8_t*>(Buffer);
  int Run = 0;
  while (Run < Count && IsLeadByte(Bytes[Count - 1 - Run], CodePage))
    ++Run;
  return Run % 2;
}

// ---------------------------------------------------------------------------
// Memory

int ComparePointers(const void* P, const void* Q) {
  const auto A = reinterpret_cast<NativeUInt>(P), B = reinterpret_cast<NativeUInt>(Q);
  return A > B ? 1 : A < B ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Threads and time

void SynchronizeProc(const std::function<void()>& Proc) {
  TThread::Synchronize(nullptr, Proc);
}

uint32_t ElapsedTicks(uint32_t StartTick, uint32_t FinishTick) {
  return TickElapsed(StartTick, FinishTick);
}

// ---------------------------------------------------------------------------
// Classes

TClassTestHook ClassTestHook = nullptr;

bool HasClassNameInHierarchy(const TObject* Obj, StringView ClassName) {
  if (!Obj)
    return false;
  for (TClass C = Obj->ClassType(); C; C = C->ClassParent())
    if (StringView(C->Name) == ClassName)
      return true;
  return false;
}

bool IsClassViaType(const TObject* Obj, TClass AClass) {
  return Obj && Obj->InheritsFrom(AClass);
}

bool IsClassViaClassName(const TObject* Obj, TClass AClass) {
  return AClass && HasClassNameInHierarchy(Obj, AClass->Name);
}

void InitializeCRFunctions() {
  // The library is linked statically into executables only, so the class
  // descriptors are unique and the test by descriptor serves.
  if (!ClassTestHook)
    ClassTestHook = IsClassViaType;
}

// ---------------------------------------------------------------------------
// Executable files

struct TMachineKind {
  uint16_t Machine;
  int Kind;
};

static const TMachineKind MachineKinds[] = {
    {0x01D3, 1},  {0x8664, 2},  {0x01C0, 3},  {0x0EBC, 4},  {0x014C, 5},
    {0x0200, 6},  {0x9041, 7},  {0x0266, 8},  {0x0366, 9},  {0x0466, 10},
    {0x01F0, 11}, {0x01F1, 12}, {0x0166, 13}, {0x01A2, 14}, {0x01A3, 15},
    {0x01A6, 16}, {0x01A8, 17}, {0x01C2, 18}, {0x0169, 19},
};

int ReadPEMachineKind(const String& FileName) {
  const uint16_t Machine = ReadPEMachine(FileName);
  for (const TMachineKind& M : MachineKinds)
    if (M.Machine == Machine)
      return M.Kind;
  return 0;
}

// ---------------------------------------------------------------------------
// lookup3

static uint32_t Rot(uint32_t X, int K) {
  return (X << K) | (X >> (32 - K));
}

static uint32_t Load32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

uint32_t HashLookup3(const void* Data, size_t Length, uint32_t InitVal) {
  uint32_t A, B, C;
  A = B = C = 0xDEADBEEFu + static_cast<uint32_t>(4 * Length) + InitVal;
  if (Length == 0)
    return C;
  const auto* K = static_cast<const uint8_t*>(Data);
  while (Length > 12) {
    A += Load32(K);
    B += Load32(K + 4);
    C += Load32(K + 8);
    A -= C, A ^= Rot(C, 4), C += B;
    B -= A, B ^= Rot(A, 6), A += C;
    C -= B, C ^= Rot(B, 8), B += A;
    A -= C, A ^= Rot(C, 16), C += B;
    B -= A, B ^= Rot(A, 19), A += C;
    C -= B, C ^= Rot(B, 4), B += A;
    Length -= 12;
    K += 12;
  }
  // The last 1 to 12 bytes, zero-padded: adding the zeros changes nothing,
  // which is what the masked word reads of the published form amount to.
  uint8_t Tail[12] = {};
  std::memcpy(Tail, K, Length);
  A += Load32(Tail);
  B += Load32(Tail + 4);
  C += Load32(Tail + 8);
  C ^= B, C -= Rot(B, 14);
  A ^= C, A -= Rot(C, 11);
  B ^= A, B -= Rot(A, 25);
  C ^= B, C -= Rot(B, 16);
  A ^= C, A -= Rot(C, 4);
  B ^= A, B -= Rot(A, 14);
  C ^= B, C -= Rot(B, 24);
  return C;
}

} // namespace renovo
