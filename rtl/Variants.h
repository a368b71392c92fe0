// rtl/Variants.h - Variant: one value of a kind chosen at run time, with the
// runtime's kind numbers, conversions, equality and ordering, one-dimensional
// arrays of bytes and of Variants, and the kinds FMTBcd and SQL time stamp.
#pragma once

#include "rtl/Currency.h"
#include "rtl/FMTBcd.h"
#include "rtl/SqlTimSt.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <initializer_list>

namespace renovo {

using TVarType = uint16_t;

// The kind numbers that VarType reports.
constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;  // 8-bit text in the process ANSI code page
constexpr TVarType varUString = 0x0102; // UTF-16 text
// The custom kinds.
constexpr TVarType varFMTBcd = 0x010F;
constexpr TVarType varSQLTimeStamp = 0x0110;
constexpr TVarType varSQLTimeStampOffset = 0x0111;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

RENOVO_DECLARE_EXCEPTION(EVariantError, Exception)
RENOVO_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantNotAnArrayError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantArrayLockedError, EVariantError)
RENOVO_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError)

// A value with its kind. Copies are deep (an array is copied with its
// elements); a by-reference Variant holds a raw pointer it does not own. The
// conversion rules, equality and ordering are tabled in docs/RuntimeValues.md.
// A conversion the rules refuse raises EVariantTypeCastError "Could not
// convert variant of type (%s) into type (%s)"; a value outside the target's
// range raises EVariantOverflowError "Overflow while converting variant of
// type (%s) into type (%s)".
class Variant {
public:
  Variant() noexcept { FValue.I64 = 0; }
  Variant(const Variant& V);
  Variant(Variant&& V) noexcept;
  Variant& operator=(const Variant& V);
  Variant& operator=(Variant&& V);
  ~Variant();

  Variant(bool V) : FType(varBoolean) {
    FValue.I64 = 0;
    FValue.I16 = V ? -1 : 0;
  }
  Variant(int8_t V) : FType(varShortInt) { FValue.I64 = V; }
  Variant(uint8_t V) : FType(varByte) { FValue.U64 = V; }
  Variant(int16_t V) : FType(varSmallint) { FValue.I64 = V; }
  Variant(uint16_t V) : FType(varWord) { FValue.U64 = V; }
  Variant(int32_t V) : FType(varInteger) { FValue.I64 = V; }
  Variant(uint32_t V) : FType(varLongWord) { FValue.U64 = V; }
  Variant(long V) : FType(varInt64) { FValue.I64 = V; }
  Variant(unsigned long V) : FType(varUInt64) { FValue.U64 = V; }
  Variant(long long V) : FType(varInt64) { FValue.I64 = V; }
  Variant(unsigned long long V) : FType(varUInt64) { FValue.U64 = V; }
  Variant(float V) : FType(varSingle) {
    FValue.I64 = 0;
    FValue.Sgl = V;
  }
  Variant(double V) : FType(varDouble) { FValue.Dbl = V; }
  Variant(Extended V) : FType(varDouble) { FValue.Dbl = static_cast<double>(V); }
  Variant(Currency V) : FType(varCurrency) { FValue.I64 = V.Scaled(); }
  Variant(const String& V);
  Variant(String&& V);
  Variant(StringView V);
  Variant(const char16_t* V);
  Variant(const AnsiString& V);
  Variant(const TBcd& V);
  Variant(const TSQLTimeStamp& V);
  Variant(const TSQLTimeStampOffset& V);
  // Pointers would silently become Booleans.
  Variant(const char*) = delete;
  Variant(const void*) = delete;

  static Variant FromDate(TDateTime V);
  static Variant FromOleStr(StringView V);
  // A by-reference Variant of kind varByRef | BaseType pointing at Pointer.
  // Conversions read through it for the scalar and text kinds and for
  // varVariant; BaseType 0 carries a bare pointer that converts to nothing.
  static Variant ByRef(TVarType BaseType, void* Pointer);

  TVarType VType() const { return FType; }
  bool IsNull() const { return FType == varNull; }
  bool IsEmpty() const { return FType == varEmpty; }
  // Back to Empty; raises EVariantArrayLockedError for a locked array.
  void Clear();

  bool AsBoolean() const;
  int8_t AsShortInt() const;
  uint8_t AsByte() const;
  int16_t AsSmallInt() const;
  uint16_t AsWord() const;
  int32_t AsInteger() const;
  uint32_t AsLongWord() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  float AsSingle() const;
  double AsDouble() const;
  Extended AsExtended() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  // Null and Empty give the empty text.
  String AsString() const;
  AnsiString AsAnsiString() const;
  TBcd AsBcd() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  TSQLTimeStampOffset AsSQLTimeStampOffset() const;

  // The 8-byte value field of a scalar kind (little-endian: a Boolean is the
  // 16-bit -1 or 0, a Single the first 4 bytes).
  const void* ValueData() const { return &FValue; }
  // The text of a varOleStr or varUString Variant, else nullptr.
  const String* StringValue() const;
  // The bytes of a varString Variant, else nullptr.
  const AnsiString* AnsiStringValue() const;
  // The pointer of a by-reference Variant, else nullptr.
  void* RefPointer() const { return FType & varByRef ? FValue.Ptr : nullptr; }

private:
  struct TArray;
  friend struct TVariantAccess;

  void Release() noexcept;
  void CopyFrom(const Variant& V);

  TVarType FType = varEmpty;
  union {
    int64_t I64;
    uint64_t U64;
    int32_t I32;
    uint32_t U32;
    int16_t I16;
    uint16_t U16;
    int8_t I8;
    uint8_t U8;
    float Sgl;
    double Dbl;
    void* Ptr;
  } FValue;
};

Variant Null();
Variant Unassigned();

TVarType VarType(const Variant& V);
bool VarIsNull(const Variant& V);
bool VarIsEmpty(const Variant& V);
// varOleStr, varString, varUString.
bool VarIsStr(const Variant& V);
// Kinds 2 to 6 and 14 to 20.
bool VarIsNumeric(const Variant& V);
bool VarIsArray(const Variant& V);
bool VarIsByRef(const Variant& V);
bool VarIsFMTBcd(const Variant& V);
bool VarIsSQLTimeStamp(const Variant& V);
bool VarIsSQLTimeStampOffset(const Variant& V);

// The kind's name as conversion errors show it ("Integer", "UnicodeString",
// "Array Byte").
String VarTypeAsText(TVarType Type);
// The text of V; Null gives the empty text.
String VarToStr(const Variant& V);
// V converted to the kind Type (a scalar, text or custom kind).
Variant VarAsType(const Variant& V, TVarType Type);

Variant VarFMTBcdCreate(const TBcd& Bcd);
TBcd VarToBcd(const Variant& V);
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& TimeStamp);
TSQLTimeStamp VarToSQLTimeStamp(const Variant& V);
Variant VarSQLTimeStampOffsetCreate(const TSQLTimeStampOffset& TimeStamp);
TSQLTimeStampOffset VarToSQLTimeStampOffset(const Variant& V);

// Arrays have one dimension, bounds Low..High, and elements of a fixed-size
// scalar kind (varByte and the other integer, float, currency, date and
// Boolean kinds) or varVariant. Array operations on another Variant raise
// EVariantNotAnArrayError SVarNotArray; an index outside the
// bounds EVariantBadIndexError SVarArrayBounds;
// resizing or clearing a locked array EVariantArrayLockedError "Variant or
// safe array is locked".
Variant VarArrayCreate(int Low, int High, TVarType ElementType);
// An array of Variants with bounds 0..N-1.
Variant VarArrayOf(std::initializer_list<Variant> Values);
Variant VarArrayOf(const Variant* Values, size_t Count);
int VarArrayDimCount(const Variant& V);
int VarArrayLowBound(const Variant& V, int Dim);
int VarArrayHighBound(const Variant& V, int Dim);
// The element block (bytes, or Variants for varVariant arrays); stays valid
// until the matching VarArrayUnlock. Locks nest.
void* VarArrayLock(Variant& V);
void VarArrayUnlock(Variant& V);
Variant VarArrayGet(const Variant& V, int Index);
// Converts Value to the element kind.
void VarArrayPut(Variant& V, const Variant& Value, int Index);
// New high bound; new elements are zero (Empty for Variants).
void VarArrayRedim(Variant& V, int High);

// Ordering and equality by the rules in docs/RuntimeValues.md: Null equals
// only Null and is neither below nor above anything; arrays raise
// EVariantInvalidOpError SInvalidVarOp.
enum TVariantRelationship : uint8_t { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
bool operator==(const Variant& A, const Variant& B);
bool operator<(const Variant& A, const Variant& B);
bool operator<=(const Variant& A, const Variant& B);
bool operator>(const Variant& A, const Variant& B);
bool operator>=(const Variant& A, const Variant& B);

} // namespace renovo
