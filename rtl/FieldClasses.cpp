// rtl/FieldClasses.cpp - the scalar field classes.
#include "rtl/FieldClasses.h"

#include "platform/CodePages.h"
#include "rtl/DateText.h"
#include "rtl/FieldDefs.h"
#include "rtl/FloatText.h"
#include "rtl/ObjectFields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace renovo {

RENOVO_COMPONENT_IMPL(TStringField, TField)
RENOVO_COMPONENT_IMPL(TWideStringField, TStringField)
RENOVO_COMPONENT_IMPL(TGuidField, TStringField)
RENOVO_COMPONENT_IMPL(TNumericField, TField)
RENOVO_CLASS_IMPL(TIntegralField, TNumericField)
RENOVO_COMPONENT_IMPL(TIntegerField, TIntegralField)
RENOVO_COMPONENT_IMPL(TSmallintField, TIntegerField)
RENOVO_COMPONENT_IMPL(TShortintField, TIntegerField)
RENOVO_COMPONENT_IMPL(TByteField, TIntegerField)
RENOVO_COMPONENT_IMPL(TWordField, TIntegerField)
RENOVO_COMPONENT_IMPL(TAutoIncField, TIntegerField)
RENOVO_COMPONENT_IMPL(TLongWordField, TIntegralField)
RENOVO_COMPONENT_IMPL(TLargeintField, TIntegralField)
RENOVO_COMPONENT_IMPL(TFloatField, TNumericField)
RENOVO_COMPONENT_IMPL(TCurrencyField, TFloatField)
RENOVO_COMPONENT_IMPL(TSingleField, TFloatField)
RENOVO_COMPONENT_IMPL(TExtendedField, TFloatField)
RENOVO_COMPONENT_IMPL(TBCDField, TNumericField)
RENOVO_COMPONENT_IMPL(TFMTBCDField, TNumericField)
RENOVO_COMPONENT_IMPL(TBooleanField, TField)
RENOVO_COMPONENT_IMPL(TDateTimeField, TField)
RENOVO_COMPONENT_IMPL(TDateField, TDateTimeField)
RENOVO_COMPONENT_IMPL(TTimeField, TDateTimeField)
RENOVO_COMPONENT_IMPL(TSQLTimeStampField, TField)
RENOVO_COMPONENT_IMPL(TSQLTimeStampOffsetField, TField)
RENOVO_COMPONENT_IMPL(TBinaryField, TField)
RENOVO_COMPONENT_IMPL(TBytesField, TBinaryField)
RENOVO_COMPONENT_IMPL(TVarBytesField, TBinaryField)
RENOVO_COMPONENT_IMPL(TBlobField, TField)
RENOVO_COMPONENT_IMPL(TMemoField, TBlobField)
RENOVO_COMPONENT_IMPL(TWideMemoField, TBlobField)
RENOVO_COMPONENT_IMPL(TGraphicField, TBlobField)
RENOVO_COMPONENT_IMPL(TVariantField, TField)

[[noreturn]] static void InvalidValue(TMessageId Id, StringView Text, const TField* Field) {
  DatabaseErrorFmt(LoadResString(Id), {Text, Field->DisplayName()});
}

// Reads a native value of Size bytes; false when null.
static bool ReadNative(TField* Field, void* Value) {
  return Field->GetData(Value);
}

namespace {

// A field's native value: on the stack when it is small, as most text
// fields are (a VARCHAR2(255) in UTF-8 included), so that reading a value
// costs no heap block of its own. The read fills it: it starts unset.
class TNativeValue {
public:
  explicit TNativeValue(size_t Size) {
    if (Size > sizeof FSmall) {
      FLarge.reset(new uint8_t[Size]);
      FData = FLarge.get();
    }
  }
  TNativeValue(const TNativeValue&) = delete;
  TNativeValue& operator=(const TNativeValue&) = delete;
  uint8_t* Data() { return FData; }

private:
  uint8_t FSmall[1024];
  std::unique_ptr<uint8_t[]> FLarge;
  uint8_t* FData = FSmall;
};

// The 8-bit text of a string field, up to its zero byte; false when null.
bool ReadAnsiText(TStringField* Field, TNativeValue& Value, std::string_view& Text) {
  if (!ReadNative(Field, Value.Data()))
    return false;
  const auto* Chars = reinterpret_cast<const char*>(Value.Data());
  Text = std::string_view(Chars, strnlen(Chars, static_cast<size_t>(Field->Size())));
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSizeUnchecked(20);
}

TStringField::~TStringField() = default;

void TStringField::SetFixedChar(bool Value) {
  FFixedChar = Value;
  const bool Wide = DataType() == ftWideString || DataType() == ftFixedWideChar;
  if (DataType() != ftGuid)
    SetDataType(Wide ? (Value ? ftFixedWideChar : ftWideString) : (Value ? ftFixedChar : ftString));
}

void TStringField::CheckTypeSize(int Value) const {
  if (Value < 0)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

bool TStringField::ReadDirectText(std::string_view& Text) const {
  const uint8_t* Direct = DirectValue();
  if (!Direct || !DirectIsText())
    return false;
  const auto* Chars = reinterpret_cast<const char*>(Direct);
  Text = std::string_view(Chars, strnlen(Chars, std::min(static_cast<size_t>(DirectSize()),
                                                         static_cast<size_t>(Size()))));
  return true;
}

AnsiString TStringField::GetAsAnsiString() {
  std::string_view Text;
  if (ReadDirectText(Text))
    return AnsiString(Text);
  TNativeValue Value(static_cast<size_t>(DataSize()));
  return ReadAnsiText(this, Value, Text) ? AnsiString(Text) : AnsiString();
}

String TStringField::GetAsString() {
  // Text in the record's own slot is converted as its end is looked for,
  // without a copy of the value first.
  if (DirectInRecord() && DirectIsText())
    if (const uint8_t* Slot = DirectSlot())
      return AnsiSlotToString(
          reinterpret_cast<const char*>(Slot),
          std::min(static_cast<size_t>(DirectSize()), static_cast<size_t>(Size())));
  return GetAsStringOtherwise();
}

// Out of line: the frame of the buffer a value is copied to is not the slot
// read's.
[[gnu::noinline]] String TStringField::GetAsStringOtherwise() {
  std::string_view Text;
  if (ReadDirectText(Text))
    return AnsiToString(Text);
  TNativeValue Value(static_cast<size_t>(DataSize()));
  return ReadAnsiText(this, Value, Text) ? AnsiToString(Text) : String();
}

void TStringField::SetAsAnsiString(const AnsiString& V) {
  TBytes Buffer(static_cast<size_t>(DataSize()), 0);
  std::memcpy(Buffer.data(), V.data(), std::min(V.size(), static_cast<size_t>(Size())));
  SetData(Buffer.data());
}

void TStringField::SetAsString(const String& V) {
  SetAsAnsiString(StringToAnsi(V));
}

int32_t TStringField::GetAsInteger() {
  return StrToInt(GetAsString());
}
int64_t TStringField::GetAsLargeInt() {
  return StrToInt64(GetAsString());
}
double TStringField::GetAsFloat() {
  return static_cast<double>(StrToFloat(GetAsString()));
}
Currency TStringField::GetAsCurrency() {
  return StrToCurr(GetAsString());
}
TBcd TStringField::GetAsBCD() {
  return StrToBcd(GetAsString());
}
TDateTime TStringField::GetAsDateTime() {
  return StrToDateTime(GetAsString());
}
TSQLTimeStamp TStringField::GetAsSQLTimeStamp() {
  return StrToSQLTimeStamp(GetAsString());
}

bool TStringField::GetAsBoolean() {
  const String S = GetAsString();
  return !S.empty() && (S[0] == u'T' || S[0] == u't' || S[0] == u'Y' || S[0] == u'y');
}

Variant TStringField::GetAsVariant() {
  if (IsNull())
    return Null();
  return Variant(GetAsAnsiString());
}

void TStringField::SetVarValue(const Variant& V) {
  SetAsString(V.AsString());
}

void TStringField::SetAsInteger(int32_t V) {
  SetAsString(IntToStr(V));
}
void TStringField::SetAsLargeInt(int64_t V) {
  SetAsString(IntToStr(V));
}
void TStringField::SetAsFloat(double V) {
  SetAsString(FloatToStr(V));
}
void TStringField::SetAsCurrency(Currency V) {
  SetAsString(CurrToStr(V));
}
void TStringField::SetAsBCD(const TBcd& V) {
  SetAsString(BcdToStr(V));
}
void TStringField::SetAsDateTime(TDateTime V) {
  SetAsString(DateTimeToStr(V));
}
void TStringField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  SetAsString(SQLTimeStampToStr(u"", V));
}
void TStringField::SetAsBoolean(bool V) {
  SetAsString(V ? u"T" : u"F");
}

// ---------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftWideString);
}

TWideStringField::~TWideStringField() = default;

String TWideStringField::GetAsString() {
  std::vector<Char> Buffer(static_cast<size_t>(Size()) + 1, 0);
  if (!ReadNative(this, Buffer.data()))
    return String();
  size_t Length = 0;
  while (Length < static_cast<size_t>(Size()) && Buffer[Length] != 0)
    ++Length;
  return String(Buffer.data(), Length);
}

AnsiString TWideStringField::GetAsAnsiString() {
  return StringToAnsi(GetAsString());
}

void TWideStringField::SetAsString(const String& V) {
  std::vector<Char> Buffer(static_cast<size_t>(Size()) + 1, 0);
  std::memcpy(Buffer.data(), V.data(),
              std::min(V.size(), static_cast<size_t>(Size())) * sizeof(Char));
  SetData(Buffer.data());
}

void TWideStringField::SetAsAnsiString(const AnsiString& V) {
  SetAsString(AnsiToString(V));
}

Variant TWideStringField::GetAsVariant() {
  if (IsNull())
    return Null();
  return Variant(GetAsString());
}

// ---------------------------------------------------------------------------
// TGuidField

constexpr int GuidTextLength = 38;

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  SetSizeUnchecked(GuidTextLength);
}

TGuidField::~TGuidField() = default;

// ---------------------------------------------------------------------------
// Integers

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {}
TNumericField::~TNumericField() = default;

TIntegralField::TIntegralField(TComponent* AOwner) : TNumericField(AOwner) {}
TIntegralField::~TIntegralField() = default;

// The integer in the native data of Field's type; false when null.
static bool ReadInteger(TField* Field, int64_t& Value) {
  uint8_t Buffer[8] = {};
  if (!Field->GetData(Buffer))
    return false;
  switch (Field->DataType()) {
  case ftShortint:
    Value = static_cast<int8_t>(Buffer[0]);
    break;
  case ftByte:
    Value = Buffer[0];
    break;
  case ftSmallint: {
    int16_t V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  case ftWord: {
    uint16_t V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  case ftLongWord: {
    uint32_t V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  case ftLargeint:
    std::memcpy(&Value, Buffer, sizeof(Value));
    break;
  default: {
    int32_t V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  }
  return true;
}

void TIntegralField::GetLimits(int64_t& Min, int64_t& Max) const {
  Min = std::numeric_limits<int64_t>::min();
  Max = std::numeric_limits<int64_t>::max();
}

void TIntegralField::SetAsLargeInt(int64_t V) {
  int64_t Min;
  int64_t Max;
  GetLimits(Min, Max);
  if (V < Min || V > Max)
    RangeError(static_cast<Extended>(V), static_cast<Extended>(Min), static_cast<Extended>(Max));
  uint8_t Buffer[8] = {};
  // Little-endian: the low bytes are the value at the type's width.
  std::memcpy(Buffer, &V, static_cast<size_t>(FieldDataSize(DataType(), 0)));
  SetData(Buffer);
}

void TIntegralField::SetAsInteger(int32_t V) {
  SetAsLargeInt(V);
}

void TIntegralField::SetAsFloat(double V) {
  int64_t Min;
  int64_t Max;
  GetLimits(Min, Max);
  const double R = std::nearbyint(V);
  if (!(R >= static_cast<double>(Min) && R <= static_cast<double>(Max)))
    RangeError(V, static_cast<Extended>(Min), static_cast<Extended>(Max));
  SetAsLargeInt(static_cast<int64_t>(R));
}

void TIntegralField::SetAsCurrency(Currency V) {
  SetAsLargeInt(Variant(V).AsInt64());
}

void TIntegralField::SetAsBCD(const TBcd& V) {
  SetAsLargeInt(BcdToInt64(V));
}

void TIntegralField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  int64_t I;
  if (!TryStrToInt64(V, I))
    InvalidValue(SInvalidIntegerValue, V, this);
  SetAsLargeInt(I);
}

void TIntegralField::SetVarValue(const Variant& V) {
  SetAsLargeInt(V.AsInt64());
}

int64_t TIntegralField::GetAsLargeInt() {
  int64_t V = 0;
  ReadInteger(this, V);
  return V;
}
// GetAsInteger of a value not read where it is stored; out of line, so that
// the read in place takes no frame.
[[gnu::noinline]] static int32_t NarrowedInteger(TIntegralField* Field) {
  const int64_t V = Field->AsLargeInt();
  if (V >= INT32_MIN && V <= INT32_MAX)
    return static_cast<int32_t>(V);
  return Variant(static_cast<long long>(V)).AsInteger(); // raises the overflow
}
int32_t TIntegralField::GetAsInteger() {
  // The usual kinds, read where they are stored: nothing to widen or check.
  int32_t Direct;
  if ((DataType() == ftInteger || DataType() == ftAutoInc) && ReadPlainDirect(Direct))
    return Direct;
  return NarrowedInteger(this);
}
double TIntegralField::GetAsFloat() {
  return static_cast<double>(GetAsLargeInt());
}
Currency TIntegralField::GetAsCurrency() {
  return Variant(static_cast<long long>(GetAsLargeInt())).AsCurrency();
}
TBcd TIntegralField::GetAsBCD() {
  return IntegerToBcd(GetAsLargeInt());
}

String TIntegralField::GetAsString() {
  int64_t V;
  return ReadInteger(this, V) ? IntToStr(V) : String();
}

Variant TIntegralField::GetAsVariant() {
  int64_t V;
  if (!ReadInteger(this, V))
    return Null();
  switch (DataType()) {
  case ftShortint:
    return Variant(static_cast<int8_t>(V));
  case ftByte:
    return Variant(static_cast<uint8_t>(V));
  case ftSmallint:
    return Variant(static_cast<int16_t>(V));
  case ftWord:
    return Variant(static_cast<uint16_t>(V));
  case ftLongWord:
    return Variant(static_cast<uint32_t>(V));
  case ftLargeint:
    return Variant(static_cast<long long>(V));
  default:
    return Variant(static_cast<int32_t>(V));
  }
}

TIntegerField::TIntegerField(TComponent* AOwner)
    : TIntegralField(AOwner), FMinRange(std::numeric_limits<int32_t>::min()),
      FMaxRange(std::numeric_limits<int32_t>::max()) {
  SetDataType(ftInteger);
}

TIntegerField::~TIntegerField() = default;

void TIntegerField::GetLimits(int64_t& Min, int64_t& Max) const {
  Min = FMinRange;
  Max = FMaxRange;
  if (FMinValue != 0 || FMaxValue != 0) {
    Min = std::max<int64_t>(Min, FMinValue);
    Max = std::min<int64_t>(Max, FMaxValue);
  }
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
  SetRange(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
}
TSmallintField::~TSmallintField() = default;

TShortintField::TShortintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftShortint);
  SetRange(std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max());
}
TShortintField::~TShortintField() = default;

TByteField::TByteField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftByte);
  SetRange(0, std::numeric_limits<uint8_t>::max());
}
TByteField::~TByteField() = default;

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftWord);
  SetRange(0, std::numeric_limits<uint16_t>::max());
}
TWordField::~TWordField() = default;

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftAutoInc);
}
TAutoIncField::~TAutoIncField() = default;

TLongWordField::TLongWordField(TComponent* AOwner) : TIntegralField(AOwner) {
  SetDataType(ftLongWord);
}
TLongWordField::~TLongWordField() = default;

void TLongWordField::GetLimits(int64_t& Min, int64_t& Max) const {
  Min = 0;
  Max = std::numeric_limits<uint32_t>::max();
  if (FMinValue != 0 || FMaxValue != 0) {
    Min = FMinValue;
    Max = FMaxValue;
  }
}

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegralField(AOwner) {
  SetDataType(ftLargeint);
}
TLargeintField::~TLargeintField() = default;

void TLargeintField::GetLimits(int64_t& Min, int64_t& Max) const {
  TIntegralField::GetLimits(Min, Max);
  if (FMinValue != 0 || FMaxValue != 0) {
    Min = FMinValue;
    Max = FMaxValue;
  }
}

// ---------------------------------------------------------------------------
// Floating point

constexpr int ExtendedDataSize = 10;

// The value at the width of Field's type; false when null.
static bool ReadFloat(TField* Field, Extended& Value) {
  uint8_t Buffer[16] = {};
  if (!Field->GetData(Buffer))
    return false;
  switch (Field->DataType()) {
  case ftSingle: {
    float V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  case ftExtended: {
    long double V = 0;
    std::memcpy(&V, Buffer, ExtendedDataSize);
    Value = V;
    break;
  }
  default: {
    double V;
    std::memcpy(&V, Buffer, sizeof(V));
    Value = V;
    break;
  }
  }
  return true;
}

static void WriteFloat(TField* Field, Extended Value) {
  uint8_t Buffer[16] = {};
  switch (Field->DataType()) {
  case ftSingle: {
    const float V = static_cast<float>(Value);
    std::memcpy(Buffer, &V, sizeof(V));
    break;
  }
  case ftExtended:
    std::memcpy(Buffer, &Value, ExtendedDataSize);
    break;
  default: {
    const double V = static_cast<double>(Value);
    std::memcpy(Buffer, &V, sizeof(V));
    break;
  }
  }
  Field->SetData(Buffer);
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFloat);
}
TFloatField::~TFloatField() = default;

void TFloatField::SetPrecision(int Value) {
  FPrecision = std::clamp(Value, 2, 18);
}

Extended TFloatField::AsExtended() {
  Extended V = 0;
  ReadFloat(this, V);
  return V;
}

void TFloatField::SetAsExtended(Extended V) {
  if ((FMinValue != 0 || FMaxValue != 0) && (V < FMinValue || V > FMaxValue))
    RangeError(V, FMinValue, FMaxValue);
  if (DataType() == ftSingle && std::isfinite(V) && std::fabs(V) > FLT_MAX)
    RangeError(V, -FLT_MAX, FLT_MAX);
  if (DataType() != ftExtended && std::isfinite(V) && std::fabs(V) > DBL_MAX)
    RangeError(V, -DBL_MAX, DBL_MAX);
  WriteFloat(this, V);
}

// GetAsFloat of a value not read where it is stored; out of line, so that
// the read in place takes no frame.
[[gnu::noinline]] static double FloatOf(TFloatField* Field) {
  return static_cast<double>(Field->AsExtended());
}
double TFloatField::GetAsFloat() {
  // The kinds stored as a double, read where they are stored.
  double Direct;
  if ((DataType() == ftFloat || DataType() == ftCurrency) && ReadPlainDirect(Direct))
    return Direct;
  return FloatOf(this);
}
int32_t TFloatField::GetAsInteger() {
  return Variant(GetAsFloat()).AsInteger();
}
int64_t TFloatField::GetAsLargeInt() {
  return Variant(GetAsFloat()).AsInt64();
}
renovo::Currency TFloatField::GetAsCurrency() {
  return Variant(GetAsFloat()).AsCurrency();
}
TBcd TFloatField::GetAsBCD() {
  return DoubleToBcd(GetAsFloat());
}
String TFloatField::GetAsString() {
  Extended V;
  if (!ReadFloat(this, V))
    return String();
  return FloatToStrF(V, ffGeneral, FPrecision, 0);
}
Variant TFloatField::GetAsVariant() {
  Extended V;
  if (!ReadFloat(this, V))
    return Null();
  return Variant(static_cast<double>(V));
}

void TFloatField::SetAsFloat(double V) {
  SetAsExtended(V);
}
void TFloatField::SetAsInteger(int32_t V) {
  SetAsExtended(V);
}
void TFloatField::SetAsLargeInt(int64_t V) {
  SetAsExtended(static_cast<Extended>(V));
}
void TFloatField::SetAsCurrency(renovo::Currency V) {
  SetAsExtended(V.ToExtended());
}
void TFloatField::SetAsBCD(const TBcd& V) {
  SetAsExtended(BcdToDouble(V));
}
void TFloatField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  Extended F;
  if (!TryStrToFloat(V, F))
    InvalidValue(SInvalidFloatValue, V, this);
  SetAsExtended(F);
}
void TFloatField::SetVarValue(const Variant& V) {
  SetAsExtended(V.AsExtended());
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}
TCurrencyField::~TCurrencyField() = default;

TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftSingle);
  SetPrecision(7);
}
TSingleField::~TSingleField() = default;

TExtendedField::TExtendedField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftExtended);
  SetPrecision(18);
}
TExtendedField::~TExtendedField() = default;

// ---------------------------------------------------------------------------
// TBCDField

constexpr int DefaultBCDFieldScale = 4;
constexpr int MaxBCDFieldScale = 32;

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  SetSizeUnchecked(DefaultBCDFieldScale);
}
TBCDField::~TBCDField() = default;

void TBCDField::CheckTypeSize(int Value) const {
  if (Value < 0 || Value > MaxBCDFieldScale)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

renovo::Currency TBCDField::GetAsCurrency() {
  renovo::Currency V;
  GetData(&V, /*NativeFormat=*/false);
  return V;
}
double TBCDField::GetAsFloat() {
  return GetAsCurrency().ToDouble();
}
int32_t TBCDField::GetAsInteger() {
  return Variant(GetAsCurrency()).AsInteger();
}
int64_t TBCDField::GetAsLargeInt() {
  return Variant(GetAsCurrency()).AsInt64();
}
// Read through the field's own format: a data set may keep ftBCD values in
// another native form than a TBcd, but every one converts to Currency.
TBcd TBCDField::GetAsBCD() {
  renovo::Currency V;
  if (!GetData(&V, /*NativeFormat=*/false))
    return NullBcd;
  TBcd Bcd;
  DataSet()->DataConvert(this, &V, &Bcd, /*ToNative=*/true);
  return Bcd;
}
String TBCDField::GetAsString() {
  renovo::Currency V;
  return GetData(&V, /*NativeFormat=*/false) ? CurrToStr(V) : String();
}
Variant TBCDField::GetAsVariant() {
  renovo::Currency V;
  return GetData(&V, /*NativeFormat=*/false) ? Variant(V) : Null();
}

void TBCDField::SetAsCurrency(renovo::Currency V) {
  if ((FMinValue != renovo::Currency() || FMaxValue != renovo::Currency()) &&
      (V < FMinValue || V > FMaxValue))
    RangeError(V.ToExtended(), FMinValue.ToExtended(), FMaxValue.ToExtended());
  TBcd Check;
  if (FPrecision > 0 && !CurrToBCD(V, Check, FPrecision, std::min(Size(), FPrecision)))
    throw EBcdOverflowException(LoadResString(SBcdOverflow));
  SetData(&V, /*NativeFormat=*/false);
}
void TBCDField::SetAsFloat(double V) {
  SetAsCurrency(Variant(V).AsCurrency());
}
void TBCDField::SetAsInteger(int32_t V) {
  SetAsCurrency(renovo::Currency(V));
}
void TBCDField::SetAsLargeInt(int64_t V) {
  SetAsCurrency(Variant(static_cast<long long>(V)).AsCurrency());
}
void TBCDField::SetAsBCD(const TBcd& V) {
  renovo::Currency C;
  if (!BCDToCurr(V, C))
    throw EBcdOverflowException(LoadResString(SBcdOverflow));
  SetAsCurrency(C);
}
void TBCDField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  renovo::Currency C;
  if (!TryStrToCurr(V, C))
    InvalidValue(SInvalidFloatValue, V, this);
  SetAsCurrency(C);
}
void TBCDField::SetVarValue(const Variant& V) {
  SetAsCurrency(V.AsCurrency());
}

// ---------------------------------------------------------------------------
// TFMTBCDField

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftFMTBcd);
  SetSizeUnchecked(DefaultBCDFieldScale);
}
TFMTBCDField::~TFMTBCDField() = default;

void TFMTBCDField::CheckTypeSize(int Value) const {
  if (Value < 0 || Value > MaxFMTBcdFractionSize)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

TBcd TFMTBCDField::GetAsBCD() {
  TBcd Bcd;
  return GetData(&Bcd) ? Bcd : NullBcd;
}
String TFMTBCDField::GetAsString() {
  TBcd Bcd;
  return GetData(&Bcd) ? BcdToStr(Bcd) : String();
}
double TFMTBCDField::GetAsFloat() {
  return BcdToDouble(GetAsBCD());
}
Currency TFMTBCDField::GetAsCurrency() {
  Currency C;
  if (!BCDToCurr(GetAsBCD(), C))
    throw EBcdOverflowException(LoadResString(SBcdOverflow));
  return C;
}
int64_t TFMTBCDField::GetAsLargeInt() {
  return BcdToInt64(GetAsBCD());
}
int32_t TFMTBCDField::GetAsInteger() {
  return Variant(static_cast<long long>(GetAsLargeInt())).AsInteger();
}
Variant TFMTBCDField::GetAsVariant() {
  TBcd Bcd;
  return GetData(&Bcd) ? VarFMTBcdCreate(Bcd) : Null();
}

void TFMTBCDField::SetAsBCD(const TBcd& V) {
  TBcd Value = V;
  if (FPrecision > 0 && !NormalizeBcd(V, Value, FPrecision, std::min(Size(), FPrecision)))
    throw EBcdOverflowException(LoadResString(SBcdOverflow));
  SetData(&Value);
}
void TFMTBCDField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  SetAsBCD(StrToBcd(V));
}
void TFMTBCDField::SetAsFloat(double V) {
  SetAsBCD(DoubleToBcd(V));
}
void TFMTBCDField::SetAsInteger(int32_t V) {
  SetAsBCD(IntegerToBcd(V));
}
void TFMTBCDField::SetAsLargeInt(int64_t V) {
  SetAsBCD(IntegerToBcd(V));
}
void TFMTBCDField::SetAsCurrency(Currency V) {
  TBcd Bcd;
  CurrToBCD(V, Bcd, 32, 4);
  SetAsBCD(Bcd);
}
void TFMTBCDField::SetVarValue(const Variant& V) {
  SetAsBCD(V.AsBcd());
}

// ---------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBoolean);
  SetDisplayValues(u"True;False");
}
TBooleanField::~TBooleanField() = default;

void TBooleanField::SetDisplayValues(const String& Value) {
  FDisplayValues = Value;
  const size_t Sep = Value.find(u';');
  if (Sep == String::npos) {
    FTextValues[1] = Value;
    FTextValues[0].clear();
  } else {
    FTextValues[1] = Value.substr(0, Sep);
    FTextValues[0] = Value.substr(Sep + 1);
  }
}

bool TBooleanField::GetAsBoolean() {
  int16_t V = 0;
  return GetData(&V) && V != 0;
}

String TBooleanField::GetAsString() {
  int16_t V = 0;
  if (!GetData(&V))
    return String();
  return FTextValues[V != 0 ? 1 : 0];
}

Variant TBooleanField::GetAsVariant() {
  int16_t V = 0;
  return GetData(&V) ? Variant(V != 0) : Null();
}

void TBooleanField::SetAsBoolean(bool V) {
  const int16_t Data = V ? -1 : 0;
  SetData(&Data);
}

void TBooleanField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  // The text, or a leading part of one of the texts.
  for (int I = 1; I >= 0; --I) {
    const String& Text = FTextValues[I];
    if (!Text.empty() && V.size() <= Text.size() &&
        AnsiSameText(StringView(Text).substr(0, V.size()), V)) {
      SetAsBoolean(I == 1);
      return;
    }
  }
  InvalidValue(SInvalidBoolValue, V, this);
}

void TBooleanField::SetVarValue(const Variant& V) {
  SetAsBoolean(V.AsBoolean());
}

// ---------------------------------------------------------------------------
// Dates and times

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftDateTime);
}
TDateTimeField::~TDateTimeField() = default;

TDateTime TDateTimeField::GetAsDateTime() {
  TDateTime V = 0;
  return GetData(&V, /*NativeFormat=*/false) ? V : 0;
}
double TDateTimeField::GetAsFloat() {
  return GetAsDateTime();
}
TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() {
  TDateTime V = 0;
  return GetData(&V, /*NativeFormat=*/false) ? DateTimeToSQLTimeStamp(V) : NullSQLTimeStamp;
}

String TDateTimeField::GetAsString() {
  TDateTime V = 0;
  if (!GetData(&V, /*NativeFormat=*/false))
    return String();
  switch (DataType()) {
  case ftDate:
    return DateToStr(V);
  case ftTime:
    return TimeToStr(V);
  default:
    return DateTimeToStr(V);
  }
}

Variant TDateTimeField::GetAsVariant() {
  TDateTime V = 0;
  return GetData(&V, /*NativeFormat=*/false) ? Variant::FromDate(V) : Null();
}

void TDateTimeField::SetAsDateTime(TDateTime V) {
  SetData(&V, /*NativeFormat=*/false);
}
void TDateTimeField::SetAsFloat(double V) {
  SetAsDateTime(V);
}
void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  SetAsDateTime(SQLTimeStampToDateTime(V));
}

void TDateTimeField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  switch (DataType()) {
  case ftDate:
    SetAsDateTime(StrToDate(V));
    break;
  case ftTime:
    SetAsDateTime(StrToTime(V));
    break;
  default:
    SetAsDateTime(StrToDateTime(V));
    break;
  }
}

void TDateTimeField::SetVarValue(const Variant& V) {
  SetAsDateTime(V.AsDateTime());
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
  SetDataType(ftDate);
}
TDateField::~TDateField() = default;

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
  SetDataType(ftTime);
}
TTimeField::~TTimeField() = default;

// TSQLTimeStampField

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftTimeStamp);
}
TSQLTimeStampField::~TSQLTimeStampField() = default;

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() {
  TSQLTimeStamp V;
  return GetData(&V) ? V : NullSQLTimeStamp;
}
TDateTime TSQLTimeStampField::GetAsDateTime() {
  return SQLTimeStampToDateTime(GetAsSQLTimeStamp());
}
String TSQLTimeStampField::GetAsString() {
  TSQLTimeStamp V;
  return GetData(&V) ? SQLTimeStampToStr(u"", V) : String();
}
Variant TSQLTimeStampField::GetAsVariant() {
  TSQLTimeStamp V;
  return GetData(&V) ? VarSQLTimeStampCreate(V) : Null();
}
void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  SetData(&V);
}
void TSQLTimeStampField::SetAsDateTime(TDateTime V) {
  SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(V));
}
void TSQLTimeStampField::SetAsString(const String& V) {
  if (V.empty()) {
    Clear();
    return;
  }
  SetAsSQLTimeStamp(StrToSQLTimeStamp(V));
}
void TSQLTimeStampField::SetVarValue(const Variant& V) {
  SetAsSQLTimeStamp(V.AsSQLTimeStamp());
}

// TSQLTimeStampOffsetField

TSQLTimeStampOffsetField::TSQLTimeStampOffsetField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftTimeStampOffset);
}
TSQLTimeStampOffsetField::~TSQLTimeStampOffsetField() = default;

TSQLTimeStampOffset TSQLTimeStampOffsetField::GetAsSQLTimeStampOffset() {
  TSQLTimeStampOffset V;
  return GetData(&V) ? V : NullSQLTimeStampOffset;
}
TSQLTimeStamp TSQLTimeStampOffsetField::GetAsSQLTimeStamp() {
  return SQLTimeStampOffsetToSQLTimeStamp(GetAsSQLTimeStampOffset());
}
TDateTime TSQLTimeStampOffsetField::GetAsDateTime() {
  return SQLTimeStampOffsetToDateTime(GetAsSQLTimeStampOffset());
}
String TSQLTimeStampOffsetField::GetAsString() {
  TSQLTimeStampOffset V;
  return GetData(&V) ? SQLTimeStampOffsetToStr(u"", V) : String();
}
Variant TSQLTimeStampOffsetField::GetAsVariant() {
  TSQLTimeStampOffset V;
  return GetData(&V) ? VarSQLTimeStampOffsetCreate(V) : Null();
}
void TSQLTimeStampOffsetField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& V) {
  SetData(&V);
}
void TSQLTimeStampOffsetField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  SetAsSQLTimeStampOffset(SQLTimeStampToSQLTimeStampOffset(V));
}
void TSQLTimeStampOffsetField::SetAsDateTime(TDateTime V) {
  SetAsSQLTimeStampOffset(DateTimeToSQLTimeStampOffset(V));
}
void TSQLTimeStampOffsetField::SetVarValue(const Variant& V) {
  SetAsSQLTimeStampOffset(V.AsSQLTimeStampOffset());
}

// ---------------------------------------------------------------------------
// Binary fields

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}
TBinaryField::~TBinaryField() = default;

void TBinaryField::CheckTypeSize(int Value) const {
  if (Value < 0)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

AnsiString TBinaryField::GetAsAnsiString() {
  const TBytes Bytes = GetAsBytes();
  return AnsiString(Bytes.begin(), Bytes.end());
}
String TBinaryField::GetAsString() {
  return AnsiToString(GetAsAnsiString());
}
void TBinaryField::SetAsAnsiString(const AnsiString& V) {
  SetAsBytes(TBytes(V.begin(), V.end()));
}
void TBinaryField::SetAsString(const String& V) {
  SetAsAnsiString(StringToAnsi(V));
}
Variant TBinaryField::GetAsVariant() {
  if (IsNull())
    return Null();
  return BytesToVarArray(GetAsBytes());
}
void TBinaryField::SetVarValue(const Variant& V) {
  SetAsBytes(VarArrayToBytes(V));
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftBytes);
  SetSizeUnchecked(16);
}
TBytesField::~TBytesField() = default;

TBytes TBytesField::GetAsBytes() {
  TBytes Bytes(static_cast<size_t>(DataSize()));
  if (!GetData(Bytes.data()))
    return TBytes();
  return Bytes;
}

void TBytesField::SetAsBytes(const TBytes& V) {
  TBytes Bytes(static_cast<size_t>(DataSize()), 0);
  std::memcpy(Bytes.data(), V.data(), std::min(V.size(), Bytes.size()));
  SetData(Bytes.data());
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
  SetDataType(ftVarBytes);
  SetSizeUnchecked(16);
}
TVarBytesField::~TVarBytesField() = default;

TBytes TVarBytesField::GetAsBytes() {
  TBytes Data(static_cast<size_t>(DataSize()));
  if (!GetData(Data.data()))
    return TBytes();
  uint16_t Length;
  std::memcpy(&Length, Data.data(), sizeof(Length));
  Length = static_cast<uint16_t>(std::min<int>(Length, Size()));
  return TBytes(Data.begin() + 2, Data.begin() + 2 + Length);
}

void TVarBytesField::SetAsBytes(const TBytes& V) {
  TBytes Data(static_cast<size_t>(DataSize()), 0);
  const auto Length = static_cast<uint16_t>(std::min(V.size(), static_cast<size_t>(Size())));
  std::memcpy(Data.data(), &Length, sizeof(Length));
  std::memcpy(Data.data() + 2, V.data(), Length);
  SetData(Data.data());
}

// ---------------------------------------------------------------------------
// Blobs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBlob);
}
TBlobField::~TBlobField() = default;

bool TBlobField::IsBlobType(TFieldType Type) {
  switch (Type) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftOraClob:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

void TBlobField::SetBlobType(TBlobType Value) {
  if (!IsBlobType(Value))
    DatabaseError(LoadResString(SInvalidFieldSize));
  SetDataType(Value);
}

bool TBlobField::GetIsBlob() const {
  return true;
}

void TBlobField::CheckTypeSize(int Value) const {
  if (Value < 0)
    DatabaseError(LoadResString(SInvalidFieldSize));
}

std::unique_ptr<TStream> TBlobField::OpenBlob(TBlobStreamMode Mode) {
  if (!DataSet())
    DatabaseErrorFmt(LoadResString(SDataSetMissing), {DisplayName()});
  return DataSet()->CreateBlobStream(this, Mode);
}

int64_t TBlobField::BlobSize() {
  return OpenBlob(bmRead)->Size();
}

void TBlobField::SaveToStream(TStream& Stream) {
  std::unique_ptr<TStream> Blob = OpenBlob(bmRead);
  Stream.CopyFrom(*Blob, 0);
}

void TBlobField::LoadFromStream(TStream& Stream) {
  std::unique_ptr<TStream> Blob = OpenBlob(bmWrite);
  Blob->CopyFrom(Stream, 0);
}

TBytes TBlobField::GetAsBytes() {
  std::unique_ptr<TStream> Blob = OpenBlob(bmRead);
  TBytes Bytes(static_cast<size_t>(Blob->Size()));
  if (!Bytes.empty())
    Blob->ReadBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  return Bytes;
}

void TBlobField::SetAsBytes(const TBytes& V) {
  std::unique_ptr<TStream> Blob = OpenBlob(bmWrite);
  if (!V.empty())
    Blob->WriteBuffer(V.data(), static_cast<int32_t>(V.size()));
}

void TBlobField::Clear() {
  SetAsBytes(TBytes());
}

AnsiString TBlobField::GetAsAnsiString() {
  const TBytes Bytes = GetAsBytes();
  return AnsiString(Bytes.begin(), Bytes.end());
}
String TBlobField::GetAsString() {
  return AnsiToString(GetAsAnsiString());
}
void TBlobField::SetAsAnsiString(const AnsiString& V) {
  SetAsBytes(TBytes(V.begin(), V.end()));
}
void TBlobField::SetAsString(const String& V) {
  SetAsAnsiString(StringToAnsi(V));
}
Variant TBlobField::GetAsVariant() {
  if (IsNull())
    return Null();
  return BytesToVarArray(GetAsBytes());
}
void TBlobField::SetVarValue(const Variant& V) {
  if (VarIsArray(V))
    SetAsBytes(VarArrayToBytes(V));
  else
    SetAsString(V.AsString());
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
  SetDataType(ftMemo);
}
TMemoField::~TMemoField() = default;

Variant TMemoField::GetAsVariant() {
  if (IsNull())
    return Null();
  return Variant(GetAsAnsiString());
}

TWideMemoField::TWideMemoField(TComponent* AOwner) : TBlobField(AOwner) {
  SetDataType(ftWideMemo);
}
TWideMemoField::~TWideMemoField() = default;

String TWideMemoField::GetAsString() {
  const TBytes Bytes = GetAsBytes();
  String S(Bytes.size() / sizeof(Char), u'\0');
  if (!S.empty()) // an empty value has no bytes to copy from
    std::memcpy(S.data(), Bytes.data(), S.size() * sizeof(Char));
  return S;
}
AnsiString TWideMemoField::GetAsAnsiString() {
  return StringToAnsi(GetAsString());
}
void TWideMemoField::SetAsString(const String& V) {
  TBytes Bytes(V.size() * sizeof(Char));
  std::memcpy(Bytes.data(), V.data(), Bytes.size());
  SetAsBytes(Bytes);
}
void TWideMemoField::SetAsAnsiString(const AnsiString& V) {
  SetAsString(AnsiToString(V));
}
Variant TWideMemoField::GetAsVariant() {
  if (IsNull())
    return Null();
  return Variant(GetAsString());
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) {
  SetDataType(ftGraphic);
}
TGraphicField::~TGraphicField() = default;

// ---------------------------------------------------------------------------
// TVariantField

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftVariant);
}
TVariantField::~TVariantField() = default;

Variant TVariantField::GetAsVariant() {
  Variant V;
  return GetData(&V) ? V : Null();
}
void TVariantField::SetVarValue(const Variant& V) {
  SetData(&V);
}
String TVariantField::GetAsString() {
  return VarToStr(GetAsVariant());
}
int32_t TVariantField::GetAsInteger() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? 0 : V.AsInteger();
}
int64_t TVariantField::GetAsLargeInt() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? 0 : V.AsInt64();
}
double TVariantField::GetAsFloat() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? 0 : V.AsDouble();
}
Currency TVariantField::GetAsCurrency() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? Currency() : V.AsCurrency();
}
TBcd TVariantField::GetAsBCD() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? NullBcd : V.AsBcd();
}
bool TVariantField::GetAsBoolean() {
  const Variant V = GetAsVariant();
  return !V.IsNull() && V.AsBoolean();
}
TDateTime TVariantField::GetAsDateTime() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? 0 : V.AsDateTime();
}
TSQLTimeStamp TVariantField::GetAsSQLTimeStamp() {
  const Variant V = GetAsVariant();
  return V.IsNull() ? NullSQLTimeStamp : V.AsSQLTimeStamp();
}
void TVariantField::SetAsString(const String& V) {
  SetAsVariant(Variant(V));
}
void TVariantField::SetAsInteger(int32_t V) {
  SetAsVariant(Variant(V));
}
void TVariantField::SetAsLargeInt(int64_t V) {
  SetAsVariant(Variant(static_cast<long long>(V)));
}
void TVariantField::SetAsFloat(double V) {
  SetAsVariant(Variant(V));
}
void TVariantField::SetAsCurrency(Currency V) {
  SetAsVariant(Variant(V));
}
void TVariantField::SetAsBCD(const TBcd& V) {
  SetAsVariant(VarFMTBcdCreate(V));
}
void TVariantField::SetAsBoolean(bool V) {
  SetAsVariant(Variant(V));
}
void TVariantField::SetAsDateTime(TDateTime V) {
  SetAsVariant(Variant::FromDate(V));
}
void TVariantField::SetAsSQLTimeStamp(const TSQLTimeStamp& V) {
  SetAsVariant(VarSQLTimeStampCreate(V));
}

// ---------------------------------------------------------------------------
// The field classes of the types, and fields made from definitions: they name
// the field classes, so they stand here, above the data set and its field
// definitions.

TClass DefaultFieldClass(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftFixedChar:
    return TStringField::StaticClass();
  case ftWideString:
  case ftFixedWideChar:
    return TWideStringField::StaticClass();
  case ftGuid:
    return TGuidField::StaticClass();
  case ftSmallint:
    return TSmallintField::StaticClass();
  case ftInteger:
    return TIntegerField::StaticClass();
  case ftWord:
    return TWordField::StaticClass();
  case ftAutoInc:
    return TAutoIncField::StaticClass();
  case ftShortint:
    return TShortintField::StaticClass();
  case ftByte:
    return TByteField::StaticClass();
  case ftLongWord:
    return TLongWordField::StaticClass();
  case ftLargeint:
    return TLargeintField::StaticClass();
  case ftBoolean:
    return TBooleanField::StaticClass();
  case ftFloat:
    return TFloatField::StaticClass();
  case ftCurrency:
    return TCurrencyField::StaticClass();
  case ftSingle:
    return TSingleField::StaticClass();
  case ftExtended:
    return TExtendedField::StaticClass();
  case ftBCD:
    return TBCDField::StaticClass();
  case ftFMTBcd:
    return TFMTBCDField::StaticClass();
  case ftDate:
    return TDateField::StaticClass();
  case ftTime:
    return TTimeField::StaticClass();
  case ftDateTime:
    return TDateTimeField::StaticClass();
  case ftTimeStamp:
  case ftOraTimeStamp:
    return TSQLTimeStampField::StaticClass();
  case ftTimeStampOffset:
    return TSQLTimeStampOffsetField::StaticClass();
  case ftBytes:
    return TBytesField::StaticClass();
  case ftVarBytes:
    return TVarBytesField::StaticClass();
  case ftBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
    return TBlobField::StaticClass();
  case ftMemo:
  case ftFmtMemo:
  case ftOraClob:
    return TMemoField::StaticClass();
  case ftWideMemo:
    return TWideMemoField::StaticClass();
  case ftGraphic:
    return TGraphicField::StaticClass();
  case ftVariant:
    return TVariantField::StaticClass();
  case ftADT:
    return TADTField::StaticClass();
  case ftArray:
    return TArrayField::StaticClass();
  case ftDataSet:
    return TDataSetField::StaticClass();
  case ftReference:
    return TReferenceField::StaticClass();
  default:
    return nullptr;
  }
}

TField* TFieldDef::CreateField(TComponent* Owner, TObjectField* ParentField,
                               const String& FieldName, bool CreateChildren) {
  TDataSet* DS = Defs() ? Defs()->DataSet() : nullptr;
  const TClass Class = FieldClass();
  if (!Class)
    DatabaseErrorFmt(LoadResString(SUnknownFieldType), {Name()}, DS);
  auto* Field = static_cast<TField*>(Class->CreateComponent(Owner));
  auto Failed = ScopeFinally([Field] { Field->Free(); });
  Field->SetFieldName(FieldName.empty() ? Name() : FieldName);
  if (Field->Size() != FSize)
    Field->SetSize(FSize);
  Field->SetRequired(Required());
  if (FAttributes.Contains(faReadonly))
    Field->SetReadOnly(true);
  if (FAttributes.Contains(faHiddenCol))
    Field->SetVisible(false);
  if (FAttributes.Contains(faFixed))
    if (auto* Text = dynamic_cast<TStringField*>(Field))
      Text->SetFixedChar(true);
  if (FPrecision > 0) {
    if (auto* Bcd = dynamic_cast<TBCDField*>(Field))
      Bcd->SetPrecision(FPrecision);
    else if (auto* FmtBcd = dynamic_cast<TFMTBCDField*>(Field))
      FmtBcd->SetPrecision(FPrecision);
    else if (auto* Float = dynamic_cast<TFloatField*>(Field))
      Float->SetPrecision(FPrecision);
  }
  if (FInternalCalcField)
    Field->SetFieldKind(fkInternalCalc);
  if (ParentField)
    Field->SetParentField(ParentField);
  else
    Field->SetDataSet(DS);
  auto* Object = dynamic_cast<TObjectField*>(Field);
  if (CreateChildren && Object && HasChildDefs())
    for (int I = 0; I < FChildDefs->Count(); ++I)
      FChildDefs->Items(I)->CreateField(Owner, Object);
  Failed.Release();
  return Field;
}

} // namespace renovo
