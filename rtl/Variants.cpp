// rtl/Variants.cpp - Variant storage, conversions, comparison and arrays.
//
// Storage: scalar kinds live in the 8-byte value field; text, FMTBcd, time
// stamps and arrays live on the heap behind FValue.Ptr and are copied with the
// Variant; a by-reference Variant keeps a pointer it does not own.
// Conversions go through a few widest forms (a 128-bit integer, a floating
// value, a Currency, a date-time, text) and check the target's range last.
#include "rtl/Variants.h"

#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/Dates.h"
#include "rtl/FloatText.h"
#include "rtl/Int128.h"
#include "rtl/RtlConsts.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(EVariantError, Exception)
RENOVO_CLASS_IMPL(EVariantTypeCastError, EVariantError)
RENOVO_CLASS_IMPL(EVariantOverflowError, EVariantError)
RENOVO_CLASS_IMPL(EVariantInvalidOpError, EVariantError)
RENOVO_CLASS_IMPL(EVariantNotAnArrayError, EVariantError)
RENOVO_CLASS_IMPL(EVariantBadIndexError, EVariantError)
RENOVO_CLASS_IMPL(EVariantArrayLockedError, EVariantError)
RENOVO_CLASS_IMPL(EVariantBadVarTypeError, EVariantError)

using Int128 = TInt128;

struct Variant::TArray {
  TVarType ElementType = varVariant;
  int Low = 0;
  int Count = 0;
  int LockCount = 0;
  std::vector<uint8_t> Bytes; // elements of a fixed-size kind
  std::vector<Variant> Items; // elements of varVariant arrays
};

// Reaches the private parts for the free functions of this unit.
struct TVariantAccess {
  using TArray = Variant::TArray;
  static Variant::TArray* Array(const Variant& V) {
    return V.FType & varArray ? static_cast<Variant::TArray*>(V.FValue.Ptr) : nullptr;
  }
  static Variant Make(TVarType Type, void* Heap) {
    Variant V;
    V.FType = Type;
    V.FValue.Ptr = Heap;
    return V;
  }
  static const String& Str(const Variant& V) { return *static_cast<const String*>(V.FValue.Ptr); }
  static const AnsiString& Ansi(const Variant& V) {
    return *static_cast<const AnsiString*>(V.FValue.Ptr);
  }
  static const TBcd& Bcd(const Variant& V) { return *static_cast<const TBcd*>(V.FValue.Ptr); }
  static const TSQLTimeStamp& Ts(const Variant& V) {
    return *static_cast<const TSQLTimeStamp*>(V.FValue.Ptr);
  }
  static const TSQLTimeStampOffset& Tso(const Variant& V) {
    return *static_cast<const TSQLTimeStampOffset*>(V.FValue.Ptr);
  }
  static const decltype(Variant::FValue)& Value(const Variant& V) { return V.FValue; }
  static decltype(Variant::FValue)& Value(Variant& V) { return V.FValue; }
};

using A = TVariantAccess;

int VarElementSize(TVarType T) {
  switch (T) {
  case varShortInt:
  case varByte:
    return 1;
  case varSmallint:
  case varWord:
  case varBoolean:
    return 2;
  case varInteger:
  case varLongWord:
  case varSingle:
    return 4;
  case varDouble:
  case varCurrency:
  case varDate:
  case varInt64:
  case varUInt64:
    return 8;
  default:
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Storage

Variant::Variant(const String& V) : FType(varUString) {
  FValue.Ptr = new String(V);
}

Variant::Variant(String&& V) : FType(varUString) {
  FValue.Ptr = new String(std::move(V));
}

Variant::Variant(StringView V) : FType(varUString) {
  FValue.Ptr = new String(V);
}

Variant::Variant(const char16_t* V) : Variant(V ? StringView(V) : StringView()) {}

Variant::Variant(const AnsiString& V) : FType(varString) {
  FValue.Ptr = new AnsiString(V);
}

Variant::Variant(const TBcd& V) : FType(varFMTBcd) {
  FValue.Ptr = new TBcd(V);
}

Variant::Variant(const TSQLTimeStamp& V) : FType(varSQLTimeStamp) {
  FValue.Ptr = new TSQLTimeStamp(V);
}

Variant::Variant(const TSQLTimeStampOffset& V) : FType(varSQLTimeStampOffset) {
  FValue.Ptr = new TSQLTimeStampOffset(V);
}

Variant Variant::FromDate(TDateTime V) {
  Variant R(V);
  R.FType = varDate;
  return R;
}

Variant Variant::FromOleStr(StringView V) {
  Variant R(V);
  R.FType = varOleStr;
  return R;
}

Variant Variant::ByRef(TVarType BaseType, void* Pointer) {
  return A::Make(static_cast<TVarType>(varByRef | (BaseType & varTypeMask)), Pointer);
}

void Variant::Release() noexcept {
  if (FType & varByRef) {
    // not owned
  } else if (FType & varArray) {
    delete static_cast<TArray*>(FValue.Ptr);
  } else {
    switch (FType) {
    case varOleStr:
    case varUString:
      delete static_cast<String*>(FValue.Ptr);
      break;
    case varString:
      delete static_cast<AnsiString*>(FValue.Ptr);
      break;
    case varFMTBcd:
      delete static_cast<TBcd*>(FValue.Ptr);
      break;
    case varSQLTimeStamp:
      delete static_cast<TSQLTimeStamp*>(FValue.Ptr);
      break;
    case varSQLTimeStampOffset:
      delete static_cast<TSQLTimeStampOffset*>(FValue.Ptr);
      break;
    default:
      break;
    }
  }
  FType = varEmpty;
  FValue.I64 = 0;
}

void Variant::CopyFrom(const Variant& V) {
  void* Heap = nullptr;
  if (V.FType & varByRef) {
    Heap = V.FValue.Ptr;
  } else if (V.FType & varArray) {
    auto* Copy = new TArray(*static_cast<const TArray*>(V.FValue.Ptr));
    Copy->LockCount = 0;
    Heap = Copy;
  } else {
    switch (V.FType) {
    case varOleStr:
    case varUString:
      Heap = new String(A::Str(V));
      break;
    case varString:
      Heap = new AnsiString(A::Ansi(V));
      break;
    case varFMTBcd:
      Heap = new TBcd(A::Bcd(V));
      break;
    case varSQLTimeStamp:
      Heap = new TSQLTimeStamp(A::Ts(V));
      break;
    case varSQLTimeStampOffset:
      Heap = new TSQLTimeStampOffset(A::Tso(V));
      break;
    default:
      FType = V.FType;
      FValue = V.FValue;
      return;
    }
  }
  FType = V.FType;
  FValue.Ptr = Heap;
}

Variant::Variant(const Variant& V) {
  FValue.I64 = 0;
  CopyFrom(V);
}

Variant::Variant(Variant&& V) noexcept : FType(V.FType), FValue(V.FValue) {
  V.FType = varEmpty;
  V.FValue.I64 = 0;
}

Variant& Variant::operator=(const Variant& V) {
  if (this != &V) {
    Variant Copy(V);
    *this = std::move(Copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& V) {
  if (this != &V) {
    Clear();
    FType = V.FType;
    FValue = V.FValue;
    V.FType = varEmpty;
    V.FValue.I64 = 0;
  }
  return *this;
}

Variant::~Variant() {
  Release();
}

void Variant::Clear() {
  if (const TArray* Arr = A::Array(*this); Arr && !(FType & varByRef) && Arr->LockCount > 0)
    throw EVariantArrayLockedError(LoadResString(SVarArrayLocked));
  Release();
}

const String* Variant::StringValue() const {
  return FType == varOleStr || FType == varUString ? &A::Str(*this) : nullptr;
}

const AnsiString* Variant::AnsiStringValue() const {
  return FType == varString ? &A::Ansi(*this) : nullptr;
}

Variant Null() {
  return A::Make(varNull, nullptr);
}

Variant Unassigned() {
  return Variant();
}

// ---------------------------------------------------------------------------
// Kinds

TVarType VarType(const Variant& V) {
  return V.VType();
}

bool VarIsNull(const Variant& V) {
  return V.VType() == varNull;
}

bool VarIsEmpty(const Variant& V) {
  return V.VType() == varEmpty;
}

bool VarIsStr(const Variant& V) {
  const TVarType T = V.VType();
  return T == varOleStr || T == varString || T == varUString;
}

bool VarIsNumeric(const Variant& V) {
  const TVarType T = V.VType();
  return (T >= varSmallint && T <= varCurrency) || (T >= 14 && T <= varInt64);
}

bool VarIsArray(const Variant& V) {
  return (V.VType() & varArray) != 0;
}

bool VarIsByRef(const Variant& V) {
  return (V.VType() & varByRef) != 0;
}

bool VarIsFMTBcd(const Variant& V) {
  return V.VType() == varFMTBcd;
}

bool VarIsSQLTimeStamp(const Variant& V) {
  return V.VType() == varSQLTimeStamp;
}

bool VarIsSQLTimeStampOffset(const Variant& V) {
  return V.VType() == varSQLTimeStampOffset;
}

String VarTypeAsText(TVarType Type) {
  static const char16_t* const Names[] = {
      u"Empty",    u"Null",     u"Smallint", u"Integer",  u"Single",   u"Double",
      u"Currency", u"Date",     u"OleStr",   u"Dispatch", u"Error",    u"Boolean",
      u"Variant",  u"Unknown",  u"Decimal",  u"$000F",    u"ShortInt", u"Byte",
      u"Word",     u"LongWord", u"Int64",    u"UInt64"};
  const TVarType Base = Type & varTypeMask;
  String Name;
  if (Base < sizeof(Names) / sizeof(Names[0]))
    Name = Names[Base];
  else if (Base == varString)
    Name = u"String";
  else if (Base == varUString)
    Name = u"UnicodeString";
  else if (Base == varFMTBcd)
    Name = u"FMTBcd";
  else if (Base == varSQLTimeStamp)
    Name = u"SQLTimeStamp";
  else if (Base == varSQLTimeStampOffset)
    Name = u"SQLTimeStampOffset";
  else
    Name = u"$" + IntToHex(Base, 4);
  if (Type & varArray)
    Name = u"Array " + Name;
  if (Type & varByRef)
    Name = u"ByRef " + Name;
  return Name;
}

// ---------------------------------------------------------------------------
// Conversions

[[noreturn]] static void CastError(TVarType From, TVarType To) {
  throw EVariantTypeCastError(
      FormatRes(SVarTypeCouldNotConvert, {VarTypeAsText(From), VarTypeAsText(To)}));
}

[[noreturn]] static void OverflowError(TVarType From, TVarType To) {
  throw EVariantOverflowError(
      FormatRes(SVarTypeConvertOverflow, {VarTypeAsText(From), VarTypeAsText(To)}));
}

// The Variant a by-reference Variant points at; V itself otherwise.
static const Variant& Resolve(const Variant& V, Variant& Holder) {
  if (!(V.VType() & varByRef))
    return V;
  void* P = V.RefPointer();
  const TVarType Base = V.VType() & varTypeMask;
  if (!P)
    return V; // nothing to read: converts to nothing, like a bare pointer
  if (Base == varVariant)
    return Resolve(*static_cast<const Variant*>(P), Holder);
  if (const int Size = VarElementSize(Base)) {
    Variant Typed = A::Make(Base, nullptr);
    A::Value(Typed).I64 = 0;
    std::memcpy(&A::Value(Typed), P, static_cast<size_t>(Size));
    Holder = std::move(Typed);
    return Holder;
  }
  switch (Base) {
  case varOleStr:
    Holder = Variant::FromOleStr(*static_cast<const String*>(P));
    return Holder;
  case varUString:
    Holder = Variant(*static_cast<const String*>(P));
    return Holder;
  case varString:
    Holder = Variant(*static_cast<const AnsiString*>(P));
    return Holder;
  default:
    return V;
  }
}

namespace {

// The families the conversion and comparison rules speak of.
enum TKindClass : uint8_t {
  kcEmpty,
  kcNull,
  kcInteger,
  kcFloat,
  kcCurrency,
  kcDate,
  kcBoolean,
  kcString,
  kcBcd,
  kcTimeStamp,
  kcTimeStampOffset,
  kcOther, // arrays, bare pointers, kinds without values here
};

} // namespace

static TKindClass ClassOf(TVarType T) {
  switch (T) {
  case varEmpty:
    return kcEmpty;
  case varNull:
    return kcNull;
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
  case varUInt64:
    return kcInteger;
  case varSingle:
  case varDouble:
    return kcFloat;
  case varCurrency:
    return kcCurrency;
  case varDate:
    return kcDate;
  case varBoolean:
    return kcBoolean;
  case varOleStr:
  case varString:
  case varUString:
    return kcString;
  case varFMTBcd:
    return kcBcd;
  case varSQLTimeStamp:
    return kcTimeStamp;
  case varSQLTimeStampOffset:
    return kcTimeStampOffset;
  default:
    return kcOther;
  }
}

// An integer kind's value.
static Int128 IntegerValue(const Variant& V) {
  const auto& F = A::Value(V);
  switch (V.VType()) {
  case varSmallint:
    return F.I16;
  case varInteger:
    return F.I32;
  case varShortInt:
    return F.I8;
  case varByte:
    return F.U8;
  case varWord:
    return F.U16;
  case varLongWord:
    return F.U32;
  case varInt64:
    return F.I64;
  default:
    return F.U64;
  }
}

static String TextOf(const Variant& V) {
  return V.VType() == varString ? AnsiToString(A::Ansi(V)) : A::Str(V);
}

static double FloatValue(const Variant& V) {
  return V.VType() == varSingle ? static_cast<double>(A::Value(V).Sgl) : A::Value(V).Dbl;
}

// Rounds to the nearest integer, a tie to the even one; false outside the
// 128-bit range or for NaN.
static bool RoundToInteger(Extended X, Int128& R) {
  if (!(std::fabs(X) < 1e30L))
    return false;
  return TInt128::FromExtended(X, R);
}

static Int128 ToInteger(const Variant& V, TVarType Target) {
  switch (ClassOf(V.VType())) {
  case kcEmpty:
    return 0;
  case kcInteger:
    return IntegerValue(V);
  case kcBoolean:
    return A::Value(V).I16 ? -1 : 0;
  case kcFloat:
  case kcDate: {
    Int128 R;
    if (!RoundToInteger(FloatValue(V), R))
      OverflowError(V.VType(), Target);
    return R;
  }
  case kcCurrency: {
    const int64_t S = A::Value(V).I64;
    int64_t Q = S / 10000, Rem = S % 10000;
    const int64_t Twice = (Rem < 0 ? -Rem : Rem) * 2;
    if (Twice > 10000 || (Twice == 10000 && (Q & 1)))
      Q += S < 0 ? -1 : 1;
    return Q;
  }
  case kcBcd:
    try {
      return BcdToInt64(A::Bcd(V));
    } catch (const EBcdException&) {
      OverflowError(V.VType(), Target);
    }
  case kcString: {
    const String S = TextOf(V);
    int64_t I;
    uint64_t U;
    double X;
    bool B;
    if (TryStrToInt64(S, I))
      return I;
    if (TryStrToUInt64(S, U))
      return U;
    if (TryStrToFloat(S, X)) {
      Int128 R;
      if (!RoundToInteger(X, R))
        OverflowError(V.VType(), Target);
      return R;
    }
    if (TryStrToBool(S, B))
      return B ? -1 : 0;
    CastError(V.VType(), Target);
  }
  case kcTimeStamp:
  case kcTimeStampOffset: {
    Int128 R;
    if (!RoundToInteger(V.AsDateTime(), R))
      OverflowError(V.VType(), Target);
    return R;
  }
  default:
    CastError(V.VType(), Target);
  }
}

static Int128 ToIntegerIn(const Variant& Src, TVarType Target, Int128 Lo, Int128 Hi) {
  Variant Holder;
  const Variant& V = Resolve(Src, Holder);
  const Int128 R = ToInteger(V, Target);
  if (R < Lo || R > Hi)
    OverflowError(V.VType(), Target);
  return R;
}

int8_t Variant::AsShortInt() const {
  return static_cast<int8_t>(ToIntegerIn(*this, varShortInt, INT8_MIN, INT8_MAX));
}

uint8_t Variant::AsByte() const {
  return static_cast<uint8_t>(ToIntegerIn(*this, varByte, 0, UINT8_MAX));
}

int16_t Variant::AsSmallInt() const {
  return static_cast<int16_t>(ToIntegerIn(*this, varSmallint, INT16_MIN, INT16_MAX));
}

uint16_t Variant::AsWord() const {
  return static_cast<uint16_t>(ToIntegerIn(*this, varWord, 0, UINT16_MAX));
}

int32_t Variant::AsInteger() const {
  return static_cast<int32_t>(ToIntegerIn(*this, varInteger, INT32_MIN, INT32_MAX));
}

uint32_t Variant::AsLongWord() const {
  return static_cast<uint32_t>(ToIntegerIn(*this, varLongWord, 0, UINT32_MAX));
}

int64_t Variant::AsInt64() const {
  return static_cast<int64_t>(ToIntegerIn(*this, varInt64, INT64_MIN, INT64_MAX));
}

uint64_t Variant::AsUInt64() const {
  return static_cast<uint64_t>(ToIntegerIn(*this, varUInt64, 0, UINT64_MAX));
}

// The value as floating point of type T (double or Extended).
template <typename T>
static T ToFloat(const Variant& V, TVarType Target) {
  switch (ClassOf(V.VType())) {
  case kcEmpty:
    return 0;
  case kcInteger:
    return static_cast<T>(IntegerValue(V));
  case kcBoolean:
    return A::Value(V).I16 ? -1 : 0;
  case kcFloat:
  case kcDate:
    return static_cast<T>(FloatValue(V));
  case kcCurrency: {
    const Currency C = Currency::FromScaled(A::Value(V).I64);
    return sizeof(T) == sizeof(double) ? static_cast<T>(C.ToDouble())
                                       : static_cast<T>(C.ToExtended());
  }
  case kcBcd:
    return static_cast<T>(BcdToDouble(A::Bcd(V)));
  case kcString: {
    const String S = TextOf(V);
    T X;
    bool B;
    if (TryStrToFloat(S, X))
      return X;
    if (TryStrToBool(S, B))
      return B ? -1 : 0;
    CastError(V.VType(), Target);
  }
  case kcTimeStamp:
    return static_cast<T>(SQLTimeStampToDateTime(A::Ts(V)));
  case kcTimeStampOffset:
    return static_cast<T>(SQLTimeStampOffsetToDateTime(A::Tso(V)));
  default:
    CastError(V.VType(), Target);
  }
}

double Variant::AsDouble() const {
  Variant Holder;
  return ToFloat<double>(Resolve(*this, Holder), varDouble);
}

Extended Variant::AsExtended() const {
  Variant Holder;
  return ToFloat<Extended>(Resolve(*this, Holder), varDouble);
}

float Variant::AsSingle() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  const double D = ToFloat<double>(V, varSingle);
  if (std::isfinite(D) && std::fabs(D) > FLT_MAX)
    OverflowError(V.VType(), varSingle);
  return static_cast<float>(D);
}

TDateTime Variant::AsDateTime() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  if (ClassOf(V.VType()) == kcString) {
    const String S = TextOf(V);
    TDateTime D;
    if (TryStrToDateTime(S, D) || TryStrToFloat(S, D))
      return D;
    CastError(V.VType(), varDate);
  }
  return ToFloat<double>(V, varDate);
}

Currency Variant::AsCurrency() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  constexpr int64_t MaxWhole = INT64_MAX / 10000;
  switch (ClassOf(V.VType())) {
  case kcCurrency:
    return Currency::FromScaled(A::Value(V).I64);
  case kcEmpty:
  case kcInteger:
  case kcBoolean: {
    const Int128 I = ToInteger(V, varCurrency);
    if (I < -MaxWhole || I > MaxWhole)
      OverflowError(V.VType(), varCurrency);
    return Currency::FromScaled(static_cast<int64_t>(I) * 10000);
  }
  case kcBcd: {
    Currency C;
    if (!BCDToCurr(A::Bcd(V), C))
      OverflowError(V.VType(), varCurrency);
    return C;
  }
  case kcString: {
    const String S = TextOf(V);
    Currency C;
    Extended X;
    bool B;
    if (TryStrToCurr(S, C))
      return C;
    if (TryStrToFloat(S, X))
      OverflowError(V.VType(), varCurrency);
    if (TryStrToBool(S, B))
      return B ? Currency(-1) : Currency(0);
    CastError(V.VType(), varCurrency);
  }
  default:
    break;
  }
  const Extended X = ToFloat<Extended>(V, varCurrency);
  try {
    return Currency(X);
  } catch (const EInvalidOp&) {
    OverflowError(V.VType(), varCurrency);
  }
}

bool Variant::AsBoolean() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  switch (ClassOf(V.VType())) {
  case kcEmpty:
    return false;
  case kcBoolean:
    return A::Value(V).I16 != 0;
  case kcInteger:
    return IntegerValue(V) != 0;
  case kcFloat:
  case kcDate:
    return FloatValue(V) != 0;
  case kcCurrency:
    return A::Value(V).I64 != 0;
  case kcBcd:
    return BcdCompare(A::Bcd(V), NullBcd) != 0;
  case kcString: {
    bool B;
    if (TryStrToBool(TextOf(V), B))
      return B;
    CastError(V.VType(), varBoolean);
  }
  default:
    CastError(V.VType(), varBoolean);
  }
}

String Variant::AsString() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  switch (ClassOf(V.VType())) {
  case kcEmpty:
  case kcNull:
    return String();
  case kcBoolean:
    return A::Value(V).I16 ? u"True" : u"False";
  case kcInteger: {
    const Int128 I = IntegerValue(V);
    return V.VType() == varUInt64 ? UIntToStr(static_cast<uint64_t>(I))
                                  : IntToStr(static_cast<int64_t>(I));
  }
  case kcFloat:
    return FloatToStr(FloatValue(V));
  case kcCurrency:
    return CurrToStr(Currency::FromScaled(A::Value(V).I64));
  case kcDate:
    return DateTimeToStr(A::Value(V).Dbl);
  case kcString:
    return TextOf(V);
  case kcBcd:
    return BcdToStr(A::Bcd(V));
  case kcTimeStamp:
    return SQLTimeStampToStr(u"", A::Ts(V));
  case kcTimeStampOffset:
    return SQLTimeStampOffsetToStr(u"", A::Tso(V));
  default:
    CastError(V.VType(), varUString);
  }
}

AnsiString Variant::AsAnsiString() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  if (V.VType() == varString)
    return A::Ansi(V);
  return StringToAnsi(V.AsString());
}

TBcd Variant::AsBcd() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  switch (ClassOf(V.VType())) {
  case kcBcd:
    return A::Bcd(V);
  case kcEmpty:
  case kcBoolean:
    return IntegerToBcd(static_cast<int64_t>(ToInteger(V, varFMTBcd)));
  case kcInteger:
    if (V.VType() == varUInt64 && A::Value(V).U64 > uint64_t(INT64_MAX))
      return StrToBcd(UIntToStr(A::Value(V).U64));
    return IntegerToBcd(static_cast<int64_t>(IntegerValue(V)));
  case kcCurrency: {
    static const TFormatSettings Plain; // "." as the decimal separator
    return StrToBcd(CurrToStr(Currency::FromScaled(A::Value(V).I64), Plain), Plain);
  }
  case kcFloat:
  case kcDate:
  case kcTimeStamp:
  case kcTimeStampOffset:
    try {
      return DoubleToBcd(ClassOf(V.VType()) == kcFloat ? FloatValue(V) : V.AsDateTime());
    } catch (const EBcdException&) {
      OverflowError(V.VType(), varFMTBcd);
    }
  case kcString: {
    TBcd B;
    if (TryStrToBcd(TextOf(V), B))
      return B;
    CastError(V.VType(), varFMTBcd);
  }
  default:
    CastError(V.VType(), varFMTBcd);
  }
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  switch (ClassOf(V.VType())) {
  case kcTimeStamp:
    return A::Ts(V);
  case kcTimeStampOffset:
    return SQLTimeStampOffsetToSQLTimeStamp(A::Tso(V));
  case kcEmpty:
    return NullSQLTimeStamp;
  case kcNull:
  case kcOther:
  case kcBoolean:
    CastError(V.VType(), varSQLTimeStamp);
  default:
    return DateTimeToSQLTimeStamp(V.AsDateTime());
  }
}

TSQLTimeStampOffset Variant::AsSQLTimeStampOffset() const {
  Variant Holder;
  const Variant& V = Resolve(*this, Holder);
  switch (ClassOf(V.VType())) {
  case kcTimeStampOffset:
    return A::Tso(V);
  case kcTimeStamp:
    return SQLTimeStampToSQLTimeStampOffset(A::Ts(V));
  case kcEmpty:
    return NullSQLTimeStampOffset;
  case kcNull:
  case kcOther:
  case kcBoolean:
    CastError(V.VType(), varSQLTimeStampOffset);
  default:
    return DateTimeToSQLTimeStampOffset(V.AsDateTime());
  }
}

String VarToStr(const Variant& V) {
  return V.AsString();
}

Variant VarAsType(const Variant& V, TVarType Type) {
  switch (Type) {
  case varEmpty:
    return Variant();
  case varNull:
    return Null();
  case varSmallint:
    return V.AsSmallInt();
  case varInteger:
    return V.AsInteger();
  case varSingle:
    return V.AsSingle();
  case varDouble:
    return V.AsDouble();
  case varCurrency:
    return V.AsCurrency();
  case varDate:
    return Variant::FromDate(V.AsDateTime());
  case varOleStr:
    return Variant::FromOleStr(V.AsString());
  case varBoolean:
    return V.AsBoolean();
  case varVariant:
    return V;
  case varShortInt:
    return V.AsShortInt();
  case varByte:
    return V.AsByte();
  case varWord:
    return V.AsWord();
  case varLongWord:
    return V.AsLongWord();
  case varInt64:
    return V.AsInt64();
  case varUInt64:
    return V.AsUInt64();
  case varString:
    return V.AsAnsiString();
  case varUString:
    return V.AsString();
  case varFMTBcd:
    return V.AsBcd();
  case varSQLTimeStamp:
    return V.AsSQLTimeStamp();
  case varSQLTimeStampOffset:
    return V.AsSQLTimeStampOffset();
  default:
    CastError(V.VType(), Type);
  }
}

Variant VarFMTBcdCreate(const TBcd& Bcd) {
  return Variant(Bcd);
}

TBcd VarToBcd(const Variant& V) {
  return V.AsBcd();
}

Variant VarSQLTimeStampCreate(const TSQLTimeStamp& TimeStamp) {
  return Variant(TimeStamp);
}

TSQLTimeStamp VarToSQLTimeStamp(const Variant& V) {
  return V.AsSQLTimeStamp();
}

Variant VarSQLTimeStampOffsetCreate(const TSQLTimeStampOffset& TimeStamp) {
  return Variant(TimeStamp);
}

TSQLTimeStampOffset VarToSQLTimeStampOffset(const Variant& V) {
  return V.AsSQLTimeStampOffset();
}

// ---------------------------------------------------------------------------
// Arrays

[[noreturn]] static void NotAnArray() {
  throw EVariantNotAnArrayError(LoadResString(SVarNotArray));
}

[[noreturn]] static void BadIndex() {
  throw EVariantBadIndexError(LoadResString(SVarArrayBounds));
}

static A::TArray& ArrayOf(const Variant& V) {
  A::TArray* Arr = V.VType() & varByRef ? nullptr : A::Array(V);
  if (!Arr)
    NotAnArray();
  return *Arr;
}

static void Resize(A::TArray& Arr, int Count) {
  Arr.Count = Count;
  if (Arr.ElementType == varVariant)
    Arr.Items.resize(static_cast<size_t>(Count));
  else
    Arr.Bytes.resize(static_cast<size_t>(Count) * VarElementSize(Arr.ElementType));
}

Variant VarArrayCreate(int Low, int High, TVarType ElementType) {
  if (ElementType != varVariant && VarElementSize(ElementType) == 0)
    throw EVariantBadVarTypeError(LoadResString(SVarBadType));
  const int64_t Count = int64_t(High) - Low + 1;
  if (Count < 0 || Count > INT32_MAX)
    BadIndex();
  auto* Arr = new A::TArray;
  Arr->ElementType = ElementType;
  Arr->Low = Low;
  Variant R = A::Make(static_cast<TVarType>(varArray | ElementType), Arr);
  Resize(*Arr, static_cast<int>(Count));
  return R;
}

Variant VarArrayOf(const Variant* Values, size_t Count) {
  Variant R = VarArrayCreate(0, static_cast<int>(Count) - 1, varVariant);
  A::TArray& Arr = ArrayOf(R);
  for (size_t I = 0; I < Count; ++I)
    Arr.Items[I] = Values[I];
  return R;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
  return VarArrayOf(Values.begin(), Values.size());
}

int VarArrayDimCount(const Variant& V) {
  return VarIsArray(V) && !VarIsByRef(V) ? 1 : 0;
}

static const A::TArray& CheckedDim(const Variant& V, int Dim) {
  const A::TArray& Arr = ArrayOf(V);
  if (Dim != 1)
    BadIndex();
  return Arr;
}

int VarArrayLowBound(const Variant& V, int Dim) {
  return CheckedDim(V, Dim).Low;
}

int VarArrayHighBound(const Variant& V, int Dim) {
  const A::TArray& Arr = CheckedDim(V, Dim);
  return Arr.Low + Arr.Count - 1;
}

void* VarArrayLock(Variant& V) {
  A::TArray& Arr = ArrayOf(V);
  ++Arr.LockCount;
  return Arr.ElementType == varVariant ? static_cast<void*>(Arr.Items.data())
                                       : static_cast<void*>(Arr.Bytes.data());
}

void VarArrayUnlock(Variant& V) {
  A::TArray& Arr = ArrayOf(V);
  if (Arr.LockCount == 0)
    throw EVariantInvalidOpError(LoadResString(SInvalidVarOp));
  --Arr.LockCount;
}

static size_t Slot(const A::TArray& Arr, int Index) {
  const int64_t Offset = int64_t(Index) - Arr.Low;
  if (Offset < 0 || Offset >= Arr.Count)
    BadIndex();
  return static_cast<size_t>(Offset);
}

Variant VarArrayGet(const Variant& V, int Index) {
  const A::TArray& Arr = ArrayOf(V);
  const size_t I = Slot(Arr, Index);
  if (Arr.ElementType == varVariant)
    return Arr.Items[I];
  const int Size = VarElementSize(Arr.ElementType);
  Variant R = A::Make(Arr.ElementType, nullptr);
  A::Value(R).I64 = 0;
  std::memcpy(&A::Value(R), Arr.Bytes.data() + I * Size, static_cast<size_t>(Size));
  return R;
}

void VarArrayPut(Variant& V, const Variant& Value, int Index) {
  A::TArray& Arr = ArrayOf(V);
  const size_t I = Slot(Arr, Index);
  if (Arr.ElementType == varVariant) {
    Arr.Items[I] = Value;
    return;
  }
  const Variant Converted = VarAsType(Value, Arr.ElementType);
  const int Size = VarElementSize(Arr.ElementType);
  std::memcpy(Arr.Bytes.data() + I * Size, Converted.ValueData(), static_cast<size_t>(Size));
}

void VarArrayRedim(Variant& V, int High) {
  A::TArray& Arr = ArrayOf(V);
  if (Arr.LockCount > 0)
    throw EVariantArrayLockedError(LoadResString(SVarArrayLocked));
  const int64_t Count = int64_t(High) - Arr.Low + 1;
  if (Count < 0 || Count > INT32_MAX)
    BadIndex();
  Resize(Arr, static_cast<int>(Count));
}

// ---------------------------------------------------------------------------
// Comparison

template <typename T>
static TVariantRelationship Relate(const T& X, const T& Y) {
  if (X < Y)
    return vrLessThan;
  if (Y < X)
    return vrGreaterThan;
  return X == Y ? vrEqual : vrNotEqual;
}

static TVariantRelationship FromSign(int C) {
  return C < 0 ? vrLessThan : (C > 0 ? vrGreaterThan : vrEqual);
}

static TVariantRelationship CompareStrings(const String& X, const String& Y) {
  if (X == Y)
    return vrEqual;
  const int C = AnsiCompareStr(X, Y);
  return FromSign(C ? C : CompareStr(X, Y));
}

// Both in UTC, then field by field.
static TVariantRelationship CompareOffsets(const TSQLTimeStampOffset& X,
                                           const TSQLTimeStampOffset& Y) {
  return FromSign(CompareSQLTimeStampFields(
      SQLTimeStampOffsetToSQLTimeStamp(SQLTimeStampOffsetToUTCOffset(X)),
      SQLTimeStampOffsetToSQLTimeStamp(SQLTimeStampOffsetToUTCOffset(Y))));
}

// A number family's value as Currency-scaled 128-bit integer (integers,
// Booleans, Currency): exact comparison without floating point.
static Int128 ScaledValue(const Variant& V) {
  if (V.VType() == varCurrency)
    return A::Value(V).I64;
  return ToInteger(V, varCurrency) * 10000;
}

TVariantRelationship VarCompareValue(const Variant& First, const Variant& Second) {
  Variant HX, HY;
  const Variant& X = Resolve(First, HX);
  const Variant& Y = Resolve(Second, HY);
  const TKindClass CX = ClassOf(X.VType()), CY = ClassOf(Y.VType());
  if (CX == kcOther || CY == kcOther)
    throw EVariantInvalidOpError(LoadResString(SInvalidVarOp));
  if (CX == kcNull || CY == kcNull)
    return CX == CY ? vrEqual : vrNotEqual;
  if (CX == kcEmpty || CY == kcEmpty) {
    if (CX == CY)
      return vrEqual;
    // Empty stands for the empty text beside text, for zero beside the rest.
    const Variant Zero = (CX == kcString || CY == kcString) ? Variant(String()) : Variant(0);
    return CX == kcEmpty ? VarCompareValue(Zero, Y) : VarCompareValue(X, Zero);
  }
  if (CX == kcString && CY == kcString)
    return CompareStrings(TextOf(X), TextOf(Y));
  if (CX == kcTimeStampOffset || CY == kcTimeStampOffset)
    return CompareOffsets(X.AsSQLTimeStampOffset(), Y.AsSQLTimeStampOffset());
  if (CX == kcTimeStamp && CY == kcTimeStamp)
    return FromSign(CompareSQLTimeStampFields(A::Ts(X), A::Ts(Y)));
  if (CX == kcTimeStamp || CY == kcTimeStamp || CX == kcDate || CY == kcDate)
    return Relate(X.AsDateTime(), Y.AsDateTime());
  if (CX == kcBoolean && CY == kcBoolean)
    return Relate(X.AsBoolean(), Y.AsBoolean());
  const auto Exact = [](TKindClass C) {
    return C == kcInteger || C == kcBoolean || C == kcCurrency;
  };
  if (CX == kcBcd || CY == kcBcd) {
    if (CX == kcFloat || CY == kcFloat)
      return Relate(X.AsDouble(), Y.AsDouble());
    return FromSign(BcdCompare(X.AsBcd(), Y.AsBcd()));
  }
  if (Exact(CX) && Exact(CY)) {
    if (CX != kcCurrency && CY != kcCurrency)
      return Relate(ToInteger(X, varInt64), ToInteger(Y, varInt64));
    return Relate(ScaledValue(X), ScaledValue(Y));
  }
  // Floating point on one side (or text beside a number): compare as
  // Extended, a Currency taken to its nearest double first.
  const auto AsFloat = [](const Variant& V) {
    return V.VType() == varCurrency ? static_cast<Extended>(V.AsDouble()) : V.AsExtended();
  };
  return Relate(AsFloat(X), AsFloat(Y));
}

bool operator==(const Variant& X, const Variant& Y) {
  return VarCompareValue(X, Y) == vrEqual;
}

bool operator<(const Variant& X, const Variant& Y) {
  return VarCompareValue(X, Y) == vrLessThan;
}

bool operator<=(const Variant& X, const Variant& Y) {
  const TVariantRelationship R = VarCompareValue(X, Y);
  return R == vrLessThan || R == vrEqual;
}

bool operator>(const Variant& X, const Variant& Y) {
  return VarCompareValue(X, Y) == vrGreaterThan;
}

bool operator>=(const Variant& X, const Variant& Y) {
  const TVariantRelationship R = VarCompareValue(X, Y);
  return R == vrGreaterThan || R == vrEqual;
}

} // namespace renovo
