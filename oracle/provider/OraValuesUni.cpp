// oracle/provider/OraValuesUni.cpp - the shared NUMBER, TIMESTAMP and
// INTERVAL values.
//
// Two modes, chosen by the environment the value stands on:
//   local (no environment)  the bytes live in the value (NUMBER) or in a
//                           local byte object of oracle/client (TOCIDateTime,
//                           TOCIInterval), and every operation is the codec's;
//   on an environment       the 22 NUMBER bytes still live in the value, but
//                           every conversion is a call of the environment's
//                           call table; a time stamp or interval lives in a
//                           call-interface descriptor made on first need.
// A value moves between the modes with SetEnvironment and keeps what it
// holds: NUMBER bytes stay put, a descriptor value is carried over through
// its parts. Writes build the new bytes aside first, so a refused write
// leaves the value as it was.
#include "oracle/provider/OraValuesUni.h"

#include "core/CRConsts.h"
#include "core/CRDataTypes.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraDateTimeUni.h"
#include "oracle/client/OraIntervalUni.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"

#include <algorithm>
#include <climits>

namespace renovo {

RENOVO_CLASS_IMPL(TOraValue, TSharedObject)
RENOVO_CLASS_IMPL(TOraNumber, TOraValue)
RENOVO_CLASS_IMPL(TOraDescriptorValue, TOraValue)
RENOVO_CLASS_IMPL(TOraTimeStamp, TOraDescriptorValue)
RENOVO_CLASS_IMPL(TOraInterval, TOraDescriptorValue)

// Characters of the buffers that text conversions on an environment write
// into. A NUMBER's canonical text runs to 171 characters (a sign, the
// separator, 128 zeros and 40 digits below 1E-126), so the buffer holds 255
// like the datetime and interval ones.
constexpr int ValueTextChars = 255;
// The bytes of the zone-name buffer.
constexpr ub4 ZoneNameBytes = 255;

// Text handed to the call table: UTF-16 in a Unicode environment, else a
// terminated ANSI copy that the holder frees.
namespace {
class TValueText {
public:
  TValueText(String Text, bool UnicodeEnv) : FText(std::move(Text)), FUnicodeEnv(UnicodeEnv) {
    FData = static_cast<OraText*>(StringToOCIBuffer(FText, FSize, FUnicodeEnv));
  }
  ~TValueText() { FreeOCIBuffer(FData, FUnicodeEnv); }
  TValueText(const TValueText&) = delete;
  TValueText& operator=(const TValueText&) = delete;

  OraText* Data() const { return FData; }
  ub4 Size() const { return FSize; }

private:
  String FText;
  bool FUnicodeEnv;
  OraText* FData;
  ub4 FSize = 0;
};
} // namespace

// ---------------------------------------------------------------------------
// TOraValue

TOraValue::TOraValue(TOCIEnvironment* AEnvironment) : FEnvironment(AEnvironment) {
  if (FEnvironment) {
    FEnvironment->AddRef();
    FHandleType = htNative;
  }
}

TOraValue::~TOraValue() {
  if (FEnvironment)
    FEnvironment->ReleaseRef();
}

void TOraValue::ShareHandle() {
  if (FHandleType == htNative)
    FHandleType = htShared;
}

TOCI8API& TOraValue::API() const {
  TOCI8API* Table = FEnvironment && FEnvironment->Home() ? FEnvironment->Home()->OCI8() : nullptr;
  RENOVO_ASSERT(Table);
  return *Table;
}

void TOraValue::Check(sword Status) const {
  if (Status != OCI_SUCCESS)
    API().Check(Status, UnicodeEnv(), hErr());
}

void TOraValue::SwapEnvironment(TOCIEnvironment* AEnvironment) {
  if (AEnvironment)
    AEnvironment->AddRef();
  if (FEnvironment)
    FEnvironment->ReleaseRef();
  FEnvironment = AEnvironment;
  FHandleType = AEnvironment ? htNative : htLocal;
}

// ---------------------------------------------------------------------------
// TOraNumber

// Bytes 0.. of the special values.
static const uint8_t MinusInfinity[] = {1, 0x00};
static const uint8_t PlusInfinity[] = {2, 0xFF, 0x65};

static bool HasBytes(const OCINumber& N, const uint8_t (&Special)[2]) {
  return N.OCINumberPart[0] == Special[0] && N.OCINumberPart[1] == Special[1];
}

static bool HasBytes(const OCINumber& N, const uint8_t (&Special)[3]) {
  return std::equal(Special, Special + 3, N.OCINumberPart);
}

// "NLS_NUMERIC_CHARACTERS='<decimal><thousands>'" of the process settings.
static String NumericCharacters() {
  String S = u"NLS_NUMERIC_CHARACTERS='";
  S += FormatSettings.DecimalSeparator;
  S += FormatSettings.ThousandSeparator;
  S += u'\'';
  return S;
}

TOraNumber::TOraNumber() : TOraNumber(static_cast<TOCIEnvironment*>(nullptr)) {}

TOraNumber::TOraNumber(TOCIEnvironment* AOCIEnvironment)
    : TOraValue(AOCIEnvironment), FOCINumberPtr(FOwnNumber.OCINumberPart) {}

TOraNumber::TOraNumber(TOCISvcCtx* AOCISvcCtx)
    : TOraNumber(AOCISvcCtx ? AOCISvcCtx->Environment() : nullptr) {}

TOraNumber::~TOraNumber() = default;

int TOraNumber::Length() const {
  const int Count = FOCINumberPtr[0];
  if (Count <= TOCINumber::MaxLength)
    return Count;
  static const char16_t Hex[] = u"0123456789ABCDEF";
  String Text;
  for (int I = 0; I < TOCINumber::NativeSize; ++I) {
    if (I > 0)
      Text += u' ';
    Text += Hex[FOCINumberPtr[I] >> 4];
    Text += Hex[FOCINumberPtr[I] & 15];
  }
  throw EOraValueError(FormatRes(SInvalidNumberBytes, {Text}));
}

OCINumber TOraNumber::GetOCINumber() const {
  return *OCINumberPtr();
}

void TOraNumber::SetOCINumber(const OCINumber& Value) {
  Store(Value);
}

void TOraNumber::Store(const OCINumber& Value) {
  *OCINumberPtr() = Value;
  SetIsNull(false);
}

void TOraNumber::SetOCINumberPtr(OCINumber* Value) {
  RENOVO_ASSERT(Value);
  if (Value->OCINumberPart == FOCINumberPtr)
    return;
  FOCINumberPtr = Value->OCINumberPart;
  FHandleType = htShared;
}

void TOraNumber::SetEnvironment(TOCIEnvironment* AEnvironment) {
  if (AEnvironment == FEnvironment)
    return;
  if (FOCINumberPtr != FOwnNumber.OCINumberPart) {
    FOwnNumber = *OCINumberPtr();
    FOCINumberPtr = FOwnNumber.OCINumberPart;
  }
  SwapEnvironment(AEnvironment);
}

void TOraNumber::Disconnect() {
  SetEnvironment(nullptr);
}

// A value below 1 as the conversions write it, from its separator on (.5,
// -.5), gains its zero (0.5, -0.5).
template <class TText>
static void PutLeadingZero(TText& Text, size_t& Count) {
  const Char Separator = FormatSettings.DecimalSeparator;
  size_t At = 0;
  if (Count > 1 && Text[0] == u'-')
    At = 1;
  if (Count <= At || Text[At] != Separator)
    return;
  for (size_t I = Count; I > At; --I)
    Text[I] = Text[I - 1];
  Text[At] = u'0';
  ++Count;
}

int TOraNumber::LocalText(Char* Out) const {
  if (IsNull())
    return 0;
  if (!Local() && !(FEnvironment->Home() && FEnvironment->Home()->Direct()))
    return -1;
  size_t Count = static_cast<size_t>(TOCINumber::ToText(Bytes(), Length(), Out));
  PutLeadingZero(Out, Count);
  return static_cast<int>(Count);
}

String TOraNumber::AsString() const {
  if (IsNull())
    return {};
  if (Local()) {
    Char Text[LocalTextLength];
    return String(Text, static_cast<size_t>(LocalText(Text)));
  }
  // Clients before 8.1 have no text conversion of their own worth the name.
  if (FEnvironment->Home() && FEnvironment->Home()->OCIVersion() < 8100)
    return FormatFloat(u"0.#", AsFloat());
  const OCINumber& N = *OCINumberPtr();
  if (HasBytes(N, MinusInfinity))
    return u"-~";
  if (HasBytes(N, PlusInfinity))
    return u"~";
  const bool Unicode = UnicodeEnv();
  const TValueText Fmt(u"TM9", Unicode);
  const TValueText Params(NumericCharacters(), Unicode);
  uint8_t Buffer[ValueTextChars * sizeof(Char)];
  ub4 Size = static_cast<ub4>(ValueTextChars * OCICharSize(Unicode));
  Check(API().OCINumberToText(hErr(), OCINumberPtr(), Fmt.Data(), Fmt.Size(), Params.Data(),
                              Params.Size(), &Size, Buffer));
  String S = OCIBufferToStringLen(Buffer, std::min<size_t>(Size, sizeof Buffer), Unicode);
  size_t Count = S.size();
  S.push_back(0); // the room PutLeadingZero may take
  PutLeadingZero(S, Count);
  S.resize(Count);
  return S;
}

void TOraNumber::SetAsString(const String& Value) {
  if (Value.empty()) {
    SetIsNull(true);
    return;
  }
  OCINumber N{};
  if (Value == u"-~") {
    std::copy(std::begin(MinusInfinity), std::end(MinusInfinity), N.OCINumberPart);
  } else if (Value == u"~") {
    std::copy(std::begin(PlusInfinity), std::end(PlusInfinity), N.OCINumberPart);
  } else if (Local()) {
    N.OCINumberPart[0] =
        static_cast<ub1>(TOCINumber::Parse(Value, OraNumberFormatMask(Value), N.OCINumberPart + 1));
  } else {
    const bool Unicode = UnicodeEnv();
    const TValueText Text(Value, Unicode);
    const TValueText Mask(OraNumberFormatMask(Value), Unicode);
    const TValueText Params(NumericCharacters(), Unicode);
    Check(API().OCINumberFromText(hErr(), Text.Data(), Text.Size(), Mask.Data(), Mask.Size(),
                                  Params.Data(), Params.Size(), &N));
  }
  Store(N);
}

int32_t TOraNumber::AsInteger() const {
  const int64_t V = AsLargeInt();
  if (V < INT32_MIN || V > INT32_MAX)
    throw EIntOverflow(LoadResString(SIntOverflow));
  return static_cast<int32_t>(V);
}

void TOraNumber::SetAsInteger(int32_t Value) {
  SetAsLargeInt(Value);
}

int64_t TOraNumber::AsLargeInt() const {
  if (IsNull())
    return 0;
  if (Local())
    return TOCINumber::ToInt(Bytes(), Length(), 8, OCI_NUMBER_SIGNED);
  int64_t Result = 0;
  Check(API().OCINumberToInt(hErr(), OCINumberPtr(), 8, OCI_NUMBER_SIGNED, &Result));
  return Result;
}

void TOraNumber::SetAsLargeInt(int64_t Value) {
  OCINumber N{};
  if (Local())
    N.OCINumberPart[0] =
        static_cast<ub1>(TOCINumber::FromInt(Value, 8, OCI_NUMBER_SIGNED, N.OCINumberPart + 1));
  else
    Check(API().OCINumberFromInt(hErr(), &Value, 8, OCI_NUMBER_SIGNED, &N));
  Store(N);
}

double TOraNumber::AsFloat() const {
  if (IsNull())
    return 0;
  if (Local())
    return TOCINumber::ToReal(Bytes(), Length(), 8);
  double Result = 0;
  Check(API().OCINumberToReal(hErr(), OCINumberPtr(), 8, &Result));
  return Result;
}

void TOraNumber::SetAsFloat(double Value) {
  OCINumber N{};
  if (Local())
    N.OCINumberPart[0] = static_cast<ub1>(TOCINumber::FromReal(Value, 8, N.OCINumberPart + 1));
  else
    Check(API().OCINumberFromReal(hErr(), &Value, 8, &N));
  Store(N);
}

TBcd TOraNumber::AsBCD() const {
  if (IsNull())
    return NullBcd;
  TBcd Result;
  NumberBytesToBCD(Bytes(), Length(), Result);
  return Result;
}

void TOraNumber::SetAsBCD(const TBcd& Value) {
  SetAsString(BcdToStr(Value));
}

void TOraNumber::Assign(const TOraNumber& Source) {
  Source.AssignTo(*this);
}

void TOraNumber::AssignTo(TOraNumber& Dest) const {
  if (!IsNull()) {
    if (SameEnvironment(Dest))
      Check(API().OCINumberAssign(hErr(), OCINumberPtr(), Dest.OCINumberPtr()));
    else
      *Dest.OCINumberPtr() = *OCINumberPtr();
  }
  Dest.SetIsNull(IsNull());
}

int TOraNumber::Compare(const TOraNumber& Dest) const {
  if (SameEnvironment(Dest)) {
    sword Result = 0;
    Check(API().OCINumberCmp(hErr(), OCINumberPtr(), Dest.OCINumberPtr(), &Result));
    return Result;
  }
  return TOCINumber::Compare(Bytes(), Length(), Dest.Bytes(), Dest.Length());
}

String OraNumberFormatMask(StringView Text) {
  const Char Decimal = FormatSettings.DecimalSeparator;
  const Char Thousands = FormatSettings.ThousandSeparator;
  String Mask;
  Mask.reserve(Text.size());
  size_t P = 0;
  const bool Signed = !Text.empty() && (Text[0] == u'+' || Text[0] == u'-');
  if (Signed) {
    Mask += u'S';
    P = 1;
  }
  bool SeenDecimal = false, SeenDigit = false;
  for (; P < Text.size(); ++P) {
    const Char C = Text[P];
    if (C == Decimal && !SeenDecimal) {
      Mask += u'D';
      SeenDecimal = true;
    } else if (C == Thousands && SeenDigit && !SeenDecimal) {
      Mask += u'G';
    } else if (C == u'e' || C == u'E') {
      String Exponent = Signed ? u"S9D" : u"9D";
      Exponent.append(41, u'9');
      Exponent += u"EEEE";
      return Exponent;
    } else {
      Mask += u'9';
      SeenDigit = true;
    }
  }
  if (Mask.size() >= 64)
    Mask.resize(Signed ? 64 : 63);
  return Mask;
}

// ---------------------------------------------------------------------------
// TOraDescriptorValue

TOraDescriptorValue::TOraDescriptorValue(TOCIEnvironment* AEnvironment, uint32_t ADescriptorType)
    : TOraValue(AEnvironment), FDescriptorType(ADescriptorType) {}

TOraDescriptorValue::~TOraDescriptorValue() {
  try {
    FreeDescriptor(/*Checked=*/false);
  } catch (const Exception&) {
    // A table that cannot be reached any more: the descriptor goes with it.
  }
}

void TOraDescriptorValue::MakeDescriptor() {
  RENOVO_ASSERT(FEnvironment);
  if (FDescriptor)
    return;
  void* Descriptor = nullptr;
  Check(API().OCIDescriptorAlloc(hEnv(), &Descriptor, FDescriptorType, 0, nullptr));
  FDescriptor = Descriptor;
  FHandleType = htNative;
}

void TOraDescriptorValue::FreeDescriptor(bool Checked) {
  if (!FDescriptor)
    return;
  sword Status = OCI_SUCCESS;
  if (FHandleType == htNative)
    Status = API().OCIDescriptorFree(FDescriptor, FDescriptorType);
  FDescriptor = nullptr;
  SetIsNull(true);
  FHandleType = htNative;
  if (Checked)
    Check(Status);
}

void TOraDescriptorValue::ReleaseStorage() {
  if (Local()) {
    FreeLocal();
    SetIsNull(true);
  } else {
    FreeDescriptor(/*Checked=*/true);
  }
}

void TOraDescriptorValue::SetEnvironment(TOCIEnvironment* AEnvironment) {
  if (AEnvironment == FEnvironment)
    return;
  const bool WasNull = IsNull();
  std::unique_ptr<TObject> Saved;
  if (!WasNull)
    Saved = SaveLocal();
  ReleaseStorage();
  SwapEnvironment(AEnvironment);
  if (Saved)
    RestoreLocal(*Saved);
  SetIsNull(WasNull);
}

void TOraDescriptorValue::Disconnect() {
  SetEnvironment(nullptr);
}

void TOraDescriptorValue::TakeDescriptor(void* Descriptor) {
  ReleaseStorage();
  if (!Descriptor)
    return;
  RENOVO_ASSERT(FEnvironment);
  FDescriptor = Descriptor;
  FHandleType = htShared;
  SetIsNull(false);
}

template <class TValue, class TCall>
int TOraDescriptorValue::CompareValues(TValue& Left, TValue& Right, TCall TOCI8API::*Compare) {
  if (Left.SameEnvironment(Right)) {
    Left.MakeStorage();
    Right.MakeStorage();
    sword Result = 0;
    Left.Check((Left.API().*Compare)(Left.hEnv(), Left.hErr(), Left.FDescriptor, Right.FDescriptor,
                                     &Result));
    return Result;
  }
  if (Left.IsNull() || Right.IsNull())
    RaiseOra(SOraNotComparable);
  if (Left.Local() && Right.Local())
    return Left.LocalValue().Compare(Right.LocalValue());
  return Left.LocalCopy()->Compare(*Right.LocalCopy());
}

// Bytes of one type are copied as they stand; a destination that keeps a
// type of its own is rebuilt from the value's parts, so its bytes are of its
// type.
template <class TValue, class TCall>
void TOraDescriptorValue::AssignValue(TValue& Source, TValue& Dest, TCall TOCI8API::*Assign) {
  if (Source.IsNull()) {
    Dest.SetIsNull(true);
    return;
  }
  const bool SameType = Dest.FDescriptorType == Source.FDescriptorType;
  if (SameType && Source.Local() && Dest.Local()) {
    Dest.LocalValue().Assign(Source.LocalValue());
  } else if (SameType && Source.SameEnvironment(Dest)) {
    Source.MakeStorage();
    Source.Check(
        (Source.API().*Assign)(Source.hEnv(), Source.hErr(), Source.FDescriptor, Dest.FDescriptor));
  } else {
    Dest.RestoreLocal(*Source.LocalCopy());
  }
  Dest.SetIsNull(false);
}

// ---------------------------------------------------------------------------
// TOraTimeStamp

static uint32_t TimeStampDescriptorType(uint16_t DataType) {
  switch (DataType) {
  case dtSQLTimeStamp:
  case odtTimeStamp:
  case odtTimeStampWithLTZ: // a holder that needs type 70 sets it
    return OCI_DTYPE_TIMESTAMP;
  case odtTimeStampWithTZ:
    return OCI_DTYPE_TIMESTAMP_TZ;
  default:
    RENOVO_ASSERT_MSG(false, "not a time stamp's data type");
    return OCI_DTYPE_TIMESTAMP;
  }
}

// The call interface passes parts in bytes and a 16-bit year: a part beyond
// them is refused with its range message rather than cut.
static void CheckPartWidths(int Year, int Month, int Day, int Hour, int Min, int Sec) {
  auto Byte = [](int V) { return V >= 0 && V <= UINT8_MAX; };
  if (Year < INT16_MIN || Year > INT16_MAX)
    RaiseOra(SOraYearRange);
  if (!Byte(Month))
    RaiseOra(SOraInvalidMonth);
  if (!Byte(Day))
    RaiseOra(SOraDayOfMonthRange);
  if (!Byte(Hour))
    RaiseOra(SOraHour24Range);
  if (!Byte(Min))
    RaiseOra(SOraMinuteRange);
  if (!Byte(Sec))
    RaiseOra(SOraSecondRange);
}

TOraTimeStamp::TOraTimeStamp(uint16_t ADataType)
    : TOraTimeStamp(static_cast<TOCIEnvironment*>(nullptr), ADataType) {}

TOraTimeStamp::TOraTimeStamp(TOCIEnvironment* AOCIEnvironment, uint16_t ADataType)
    : TOraDescriptorValue(AOCIEnvironment, TimeStampDescriptorType(ADataType)) {}

TOraTimeStamp::TOraTimeStamp(TOCISvcCtx* AOCISvcCtx, uint16_t ADataType)
    : TOraTimeStamp(AOCISvcCtx ? AOCISvcCtx->Environment() : nullptr, ADataType) {}

TOraTimeStamp::~TOraTimeStamp() = default;

void TOraTimeStamp::FreeLocal() {
  FLocalDateTime.reset();
}

void TOraTimeStamp::MakeStorage() {
  if (!Local())
    MakeDescriptor();
  else if (!FLocalDateTime)
    FLocalDateTime = std::make_unique<TOCIDateTime>(FDescriptorType);
}

TOCIDateTime& TOraTimeStamp::LocalValue() {
  MakeStorage();
  return *FLocalDateTime;
}

void TOraTimeStamp::SetDescriptorType(uint32_t Value) {
  RENOVO_ASSERT(Value == OCI_DTYPE_TIMESTAMP || Value == OCI_DTYPE_TIMESTAMP_TZ ||
                Value == OCI_DTYPE_TIMESTAMP_LTZ);
  if (Value == FDescriptorType)
    return;
  ReleaseStorage();
  FDescriptorType = Value;
}

OCIDateTime* TOraTimeStamp::GetOCIDateTime() {
  MakeStorage();
  return FDescriptor;
}

void TOraTimeStamp::SetOCIDateTime(OCIDateTime* Value) {
  TakeDescriptor(Value);
}

OCIDateTime** TOraTimeStamp::OCIDateTimePtr() {
  MakeStorage();
  return &FDescriptor;
}

void TOraTimeStamp::SetFormat(const String& Value) {
  if (!Value.empty())
    FFormat = Value;
  else if (FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ)
    FFormat = GetOraTimeStampTZFormat(FPrecision);
  else
    FFormat = GetOraTimeStampFormat(FPrecision);
}

String TOraTimeStamp::TimeZone() {
  if (Local())
    return LocalValue().GetTimeZoneName();
  MakeStorage();
  uint8_t Buffer[ZoneNameBytes];
  ub4 Size = ZoneNameBytes;
  Check(API().OCIDateTimeGetTimeZoneName(hEnv(), hErr(), FDescriptor, Buffer, &Size));
  // The name comes in the environment's text form: UTF-16 in a Unicode one.
  return OCIBufferToStringLen(Buffer, std::min(Size, ZoneNameBytes), UnicodeEnv());
}

String TOraTimeStamp::AsString() {
  if (IsNull())
    return {};
  if (FFormat.empty())
    SetFormat({});
  if (Local())
    return LocalValue().ToString(FFormat, FPrecision);
  MakeStorage();
  const bool Unicode = UnicodeEnv();
  const TValueText Fmt(FFormat, Unicode);
  if (Fmt.Size() > UINT8_MAX)
    RaiseOra(SOraFormatTooLong);
  uint8_t Buffer[ValueTextChars * sizeof(Char)];
  ub4 Size = static_cast<ub4>(ValueTextChars * OCICharSize(Unicode));
  try {
    Check(API().OCIDateTimeToText(hEnv(), hErr(), FDescriptor, Fmt.Data(),
                                  static_cast<ub1>(Fmt.Size()), FPrecision, nullptr, 0, &Size,
                                  Buffer));
  } catch (const EOraError& E) {
    if (E.ErrorCode() == 1877) // the text does not fit
      return {};
    throw;
  } catch (const EConvertError&) {
    return {};
  }
  return OCIBufferToStringLen(Buffer, std::min<size_t>(Size, sizeof Buffer), Unicode);
}

void TOraTimeStamp::SetAsString(const String& Value) {
  if (Value.empty()) {
    SetIsNull(true);
    return;
  }
  if (FFormat.empty())
    SetFormat({});
  if (Local()) {
    LocalValue().Parse(Value, FFormat);
    SetIsNull(false);
    return;
  }
  const bool Unicode = UnicodeEnv();
  const TValueText Text(Value, Unicode);
  const TValueText Fmt(FFormat, Unicode);
  if (Fmt.Size() > UINT8_MAX)
    RaiseOra(SOraFormatTooLong);
  // The text goes into a fresh descriptor, so that a refused text leaves
  // the value as it was: the fresh one then goes and the old one comes back.
  TOCI8API& Table = API();
  void* const Aside = FDescriptor;
  const THandleType AsideType = FHandleType;
  FDescriptor = nullptr;
  auto Restore = ScopeExit([&] {
    if (FDescriptor)
      Table.OCIDescriptorFree(FDescriptor, FDescriptorType);
    FDescriptor = Aside;
    FHandleType = AsideType;
  });
  MakeDescriptor();
  Check(Table.OCIDateTimeFromText(hEnv(), hErr(), Text.Data(), Text.Size(), Fmt.Data(),
                                  static_cast<ub1>(Fmt.Size()), nullptr, 0, FDescriptor));
  if (Aside && AsideType == htShared) {
    // The owner reads its own descriptor: the value goes there, and the
    // fresh one is let go by Restore.
    Check(Table.OCIDateTimeAssign(hEnv(), hErr(), FDescriptor, Aside));
  } else {
    Restore.Release();
    if (Aside)
      Table.OCIDescriptorFree(Aside, FDescriptorType);
  }
  SetIsNull(false);
}

TDateTime TOraTimeStamp::AsDateTime() {
  if (IsNull())
    return 0;
  int Year, Month, Day, Hour, Min, Sec;
  uint32_t FSec;
  GetDate(Year, Month, Day);
  GetTime(Hour, Min, Sec, FSec);
  return ComposeDateTime(EncodeDate(Year, Month, Day),
                         EncodeTime(Hour, Min, Sec, static_cast<int>(FSec / 1000000)));
}

void TOraTimeStamp::SetAsDateTime(TDateTime Value) {
  Word Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
  Construct(Year, Month, Day, Hour, Min, Sec, MSec * 1000000u, {});
}

TSQLTimeStamp TOraTimeStamp::AsTimeStamp() {
  if (IsNull())
    return NullSQLTimeStamp;
  int Year, Month, Day, Hour, Min, Sec;
  uint32_t FSec;
  GetDate(Year, Month, Day);
  GetTime(Hour, Min, Sec, FSec);
  TSQLTimeStamp Result;
  Result.Year = static_cast<uint16_t>(Year);
  Result.Month = static_cast<uint16_t>(Month);
  Result.Day = static_cast<uint16_t>(Day);
  Result.Hour = static_cast<uint16_t>(Hour);
  Result.Minute = static_cast<uint16_t>(Min);
  Result.Second = static_cast<uint16_t>(Sec);
  Result.Fractions = FSec / 1000000;
  return Result;
}

void TOraTimeStamp::SetAsTimeStamp(const TSQLTimeStamp& Value) {
  // Milliseconds: above 999 the nanoseconds leave the second (and 32 bits).
  if (Value.Fractions > 999)
    RaiseOra(SOraFractionRange);
  Construct(Value.Year, Value.Month, Value.Day, Value.Hour, Value.Minute, Value.Second,
            Value.Fractions * 1000000u, {});
}

std::unique_ptr<TOCIDateTime> TOraTimeStamp::LocalCopy() {
  auto Copy = std::make_unique<TOCIDateTime>(FDescriptorType);
  if (Local()) {
    Copy->Assign(LocalValue());
    return Copy;
  }
  int Year, Month, Day, Hour, Min, Sec;
  uint32_t FSec;
  GetDate(Year, Month, Day);
  GetTime(Hour, Min, Sec, FSec);
  const String Zone = FDescriptorType == OCI_DTYPE_TIMESTAMP_TZ ? TimeZone() : String();
  Copy->Construct(Year, Month, Day, Hour, Min, Sec, FSec, Zone);
  return Copy;
}

void TOraTimeStamp::ConstructFrom(const TOCIDateTime& Value) {
  int Year, Month, Day, Hour, Min, Sec;
  uint32_t FSec;
  Value.GetDate(Year, Month, Day);
  Value.GetTime(Hour, Min, Sec, FSec);
  const String Zone =
      Value.DescriptorType() == OCI_DTYPE_TIMESTAMP_TZ ? Value.GetTimeZoneName() : String();
  Construct(Year, Month, Day, Hour, Min, Sec, FSec, Zone);
}

std::unique_ptr<TObject> TOraTimeStamp::SaveLocal() {
  return LocalCopy();
}

void TOraTimeStamp::RestoreLocal(TObject& Saved) {
  ConstructFrom(static_cast<TOCIDateTime&>(Saved));
}

void TOraTimeStamp::Assign(TOraTimeStamp& Source) {
  Source.AssignTo(*this);
}

void TOraTimeStamp::AssignTo(TOraTimeStamp& Dest) {
  if (&Dest == this)
    return;
  if (Dest.FDescriptorType != OCI_DTYPE_TIMESTAMP_LTZ && FDescriptorType != OCI_DTYPE_TIMESTAMP)
    Dest.SetDescriptorType(FDescriptorType);
  Dest.MakeStorage();
  Dest.FPrecision = FPrecision;
  Dest.SetFormat(FFormat);
  AssignValue(*this, Dest, &TOCI8API::OCIDateTimeAssign);
}

int TOraTimeStamp::Compare(TOraTimeStamp& Dest) {
  return CompareValues(*this, Dest, &TOCI8API::OCIDateTimeCompare);
}

void TOraTimeStamp::Construct(int Year, int Month, int Day, int Hour, int Min, int Sec,
                              uint32_t FSec, const String& TimeZone) {
  if (Local()) {
    LocalValue().Construct(Year, Month, Day, Hour, Min, Sec, FSec, TimeZone);
  } else {
    CheckPartWidths(Year, Month, Day, Hour, Min, Sec);
    MakeStorage();
    const TValueText Zone(TimeZone, UnicodeEnv());
    Check(API().OCIDateTimeConstruct(
        hEnv(), hErr(), FDescriptor, static_cast<sb2>(Year), static_cast<ub1>(Month),
        static_cast<ub1>(Day), static_cast<ub1>(Hour), static_cast<ub1>(Min), static_cast<ub1>(Sec),
        FSec, TimeZone.empty() ? nullptr : Zone.Data(), TimeZone.empty() ? 0 : Zone.Size()));
  }
  SetIsNull(false);
}

void TOraTimeStamp::GetDate(int& Year, int& Month, int& Day) {
  if (Local()) {
    LocalValue().GetDate(Year, Month, Day);
    return;
  }
  MakeStorage();
  sb2 Y = 0;
  ub1 M = 0, D = 0;
  Check(API().OCIDateTimeGetDate(hEnv(), hErr(), FDescriptor, &Y, &M, &D));
  Year = Y;
  Month = M;
  Day = D;
}

void TOraTimeStamp::GetTime(int& Hour, int& Min, int& Sec, uint32_t& FSec) {
  if (Local()) {
    LocalValue().GetTime(Hour, Min, Sec, FSec);
    return;
  }
  MakeStorage();
  ub1 H = 0, M = 0, S = 0;
  ub4 F = 0;
  Check(API().OCIDateTimeGetTime(hEnv(), hErr(), FDescriptor, &H, &M, &S, &F));
  Hour = H;
  Min = M;
  Sec = S;
  FSec = F;
}

void TOraTimeStamp::SetDate(int Year, int Month, int Day) {
  int Hour, Min, Sec;
  uint32_t FSec;
  GetTime(Hour, Min, Sec, FSec);
  String Zone;
  if (FDescriptorType != OCI_DTYPE_TIMESTAMP) {
    try {
      Zone = TimeZone();
    } catch (const EOraError&) {
      // A zone the call interface cannot read: the date is set without one.
    } catch (const EOraValueError&) {
      // The same from the local value.
    }
  }
  Construct(Year, Month, Day, Hour, Min, Sec, FSec, Zone);
}

void TOraTimeStamp::SetTime(int Hour, int Min, int Sec, uint32_t FSec) {
  int Year, Month, Day;
  GetDate(Year, Month, Day);
  const String Zone = FDescriptorType != OCI_DTYPE_TIMESTAMP ? TimeZone() : String();
  Construct(Year, Month, Day, Hour, Min, Sec, FSec, Zone);
}

void TOraTimeStamp::GetTimeZoneOffset(int& TZHour, int& TZMin) {
  if (Local()) {
    LocalValue().GetTimeZoneOffset(TZHour, TZMin);
    return;
  }
  MakeStorage();
  sb1 H = 0, M = 0;
  Check(API().OCIDateTimeGetTimeZoneOffset(hEnv(), hErr(), FDescriptor, &H, &M));
  TZHour = H;
  TZMin = M;
}

void TOraTimeStamp::SetTimeZoneOffset(int TZHour, int TZMin) {
  int Year, Month, Day, Hour, Min, Sec;
  uint32_t FSec;
  GetDate(Year, Month, Day);
  GetTime(Hour, Min, Sec, FSec);
  // Each part with its own sign: 5, 30 gives +5:+30 and -3, -30 gives -3:-30.
  String Zone = TZHour >= 0 ? u"+" : u"";
  Zone += IntToStr(TZHour);
  Zone += TZMin >= 0 ? u":+" : u":";
  Zone += IntToStr(TZMin);
  Construct(Year, Month, Day, Hour, Min, Sec, FSec, Zone);
  Validate();
}

void TOraTimeStamp::Validate() {
  ub4 Bits = 0;
  if (Local()) {
    Bits = LocalValue().Check();
  } else {
    RENOVO_ASSERT(FDescriptor);
    Check(API().OCIDateTimeCheck(hEnv(), hErr(), FDescriptor, &Bits));
  }
  if (Bits != 0)
    throw EOraValueError(LoadResString(SInvalidOraTimeStamp));
}

// ---------------------------------------------------------------------------
// TOraInterval

static uint32_t IntervalDescriptorType(uint16_t DataType) {
  switch (DataType) {
  case odtIntervalYM:
    return OCI_DTYPE_INTERVAL_YM;
  case odtIntervalDS:
    return OCI_DTYPE_INTERVAL_DS;
  default:
    RENOVO_ASSERT_MSG(false, "not an interval's data type");
    return OCI_DTYPE_INTERVAL_DS;
  }
}

TOraInterval::TOraInterval(uint16_t ADataType)
    : TOraInterval(static_cast<TOCIEnvironment*>(nullptr), ADataType) {}

TOraInterval::TOraInterval(TOCIEnvironment* AOCIEnvironment, uint16_t ADataType)
    : TOraDescriptorValue(AOCIEnvironment, IntervalDescriptorType(ADataType)) {}

TOraInterval::TOraInterval(TOCISvcCtx* AOCISvcCtx, uint16_t ADataType)
    : TOraInterval(AOCISvcCtx ? AOCISvcCtx->Environment() : nullptr, ADataType) {}

TOraInterval::~TOraInterval() = default;

void TOraInterval::FreeLocal() {
  FLocalInterval.reset();
}

// A local value of the kind of descriptor type Type with the precisions given.
static std::unique_ptr<TOCIInterval> NewLocalInterval(uint32_t Type, int Lead, int Frac) {
  std::unique_ptr<TOCIInterval> V;
  if (Type == OCI_DTYPE_INTERVAL_YM)
    V = std::make_unique<TOCIIntervalYM>();
  else
    V = std::make_unique<TOCIIntervalDS>();
  V->SetLeadPrecision(Lead);
  V->SetFracPrecision(Frac);
  return V;
}

void TOraInterval::MakeStorage() {
  if (!Local())
    MakeDescriptor();
  else if (!FLocalInterval)
    FLocalInterval = NewLocalInterval(FDescriptorType, FLeadPrecision, FFracPrecision);
}

TOCIInterval& TOraInterval::LocalValue() {
  MakeStorage();
  return *FLocalInterval;
}

void TOraInterval::SetDescriptorType(uint32_t Value) {
  RENOVO_ASSERT(Value == OCI_DTYPE_INTERVAL_YM || Value == OCI_DTYPE_INTERVAL_DS);
  if (Value == FDescriptorType)
    return;
  ReleaseStorage();
  FDescriptorType = Value;
}

OCIInterval* TOraInterval::GetOCIInterval() {
  MakeStorage();
  return FDescriptor;
}

void TOraInterval::SetOCIInterval(OCIInterval* Value) {
  TakeDescriptor(Value);
}

OCIInterval** TOraInterval::OCIIntervalPtr() {
  MakeStorage();
  return &FDescriptor;
}

// A field has at most 9 digits: larger precisions count as 9.
void TOraInterval::SetLeadPrecision(uint8_t Value) {
  FLeadPrecision = std::min<uint8_t>(Value, 9);
  if (FLocalInterval)
    FLocalInterval->SetLeadPrecision(FLeadPrecision);
}

void TOraInterval::SetFracPrecision(uint8_t Value) {
  FFracPrecision = std::min<uint8_t>(Value, 9);
  if (FLocalInterval)
    FLocalInterval->SetFracPrecision(FFracPrecision);
}

String TOraInterval::AsString() {
  if (IsNull())
    return {};
  if (Local())
    return LocalValue().ToString(FLeadPrecision, FFracPrecision);
  MakeStorage();
  const bool Unicode = UnicodeEnv();
  uint8_t Buffer[ValueTextChars * sizeof(Char)];
  size_t Size = 0;
  Check(API().OCIIntervalToText(hEnv(), hErr(), FDescriptor, FLeadPrecision, FFracPrecision, Buffer,
                                ValueTextChars * OCICharSize(Unicode), &Size));
  return OCIBufferToStringLen(Buffer, std::min(Size, sizeof Buffer), Unicode);
}

void TOraInterval::SetAsString(const String& Value) {
  if (Value.empty()) {
    SetIsNull(true);
    return;
  }
  ub4 Bits = 0;
  if (Local()) {
    LocalValue().Parse(Value);
    Bits = LocalValue().Check();
  } else {
    MakeStorage();
    const TValueText Text(Value, UnicodeEnv());
    Check(API().OCIIntervalFromText(hEnv(), hErr(), Text.Data(), Text.Size(), FDescriptor));
    Check(API().OCIIntervalCheck(hEnv(), hErr(), FDescriptor, &Bits));
  }
  if (Bits != 0)
    throw EOraValueError(LoadResString(SInvalidInterval));
  SetIsNull(false);
}

void TOraInterval::ClearDescriptor() {
  OCINumber Zero{};
  const int64_t Value = 0;
  Check(API().OCINumberFromInt(hErr(), &Value, 8, OCI_NUMBER_UNSIGNED, &Zero));
  Check(API().OCIIntervalFromNumber(hEnv(), hErr(), FDescriptor, &Zero));
}

static TOCIIntervalYM& YearMonthOf(TOCIInterval& V) {
  auto* YM = dynamic_cast<TOCIIntervalYM*>(&V);
  if (!YM)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  return *YM;
}

static TOCIIntervalDS& DaySecondOf(TOCIInterval& V) {
  auto* DS = dynamic_cast<TOCIIntervalDS*>(&V);
  if (!DS)
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  return *DS;
}

void TOraInterval::GetYearMonth(int& Year, int& Month) {
  if (Local()) {
    YearMonthOf(LocalValue()).GetYearMonth(Year, Month);
    return;
  }
  MakeStorage();
  sb4 Y = 0, M = 0;
  Check(API().OCIIntervalGetYearMonth(hEnv(), hErr(), &Y, &M, FDescriptor));
  Year = Y;
  Month = M;
}

void TOraInterval::SetYearMonth(int Year, int Month) {
  if (Local()) {
    YearMonthOf(LocalValue()).SetYearMonth(Year, Month);
  } else {
    MakeStorage();
    ClearDescriptor();
    Check(API().OCIIntervalSetYearMonth(hEnv(), hErr(), Year, Month, FDescriptor));
  }
  SetIsNull(false);
}

void TOraInterval::GetDaySecond(int& Day, int& Hour, int& Min, int& Sec, int& FSec) {
  if (Local()) {
    DaySecondOf(LocalValue()).GetDaySecond(Day, Hour, Min, Sec, FSec);
    return;
  }
  MakeStorage();
  sb4 D = 0, H = 0, M = 0, S = 0, F = 0;
  Check(API().OCIIntervalGetDaySecond(hEnv(), hErr(), &D, &H, &M, &S, &F, FDescriptor));
  Day = D;
  Hour = H;
  Min = M;
  Sec = S;
  FSec = F;
}

void TOraInterval::SetDaySecond(int Day, int Hour, int Min, int Sec, int FSec) {
  if (Local()) {
    DaySecondOf(LocalValue()).SetDaySecond(Day, Hour, Min, Sec, FSec);
  } else {
    MakeStorage();
    ClearDescriptor();
    Check(API().OCIIntervalSetDaySecond(hEnv(), hErr(), Day, Hour, Min, Sec, FSec, FDescriptor));
  }
  SetIsNull(false);
}

std::unique_ptr<TOCIInterval> TOraInterval::LocalCopy() {
  auto Copy = NewLocalInterval(FDescriptorType, FLeadPrecision, FFracPrecision);
  if (Local()) {
    Copy->Assign(LocalValue());
  } else if (FDescriptorType == OCI_DTYPE_INTERVAL_YM) {
    int Year, Month;
    GetYearMonth(Year, Month);
    YearMonthOf(*Copy).SetYearMonth(Year, Month);
  } else {
    int Day, Hour, Min, Sec, FSec;
    GetDaySecond(Day, Hour, Min, Sec, FSec);
    DaySecondOf(*Copy).SetDaySecond(Day, Hour, Min, Sec, FSec);
  }
  return Copy;
}

void TOraInterval::SetFieldsFrom(TOCIInterval& Value) {
  if (FDescriptorType == OCI_DTYPE_INTERVAL_YM) {
    int Year, Month;
    YearMonthOf(Value).GetYearMonth(Year, Month);
    SetYearMonth(Year, Month);
  } else {
    int Day, Hour, Min, Sec, FSec;
    DaySecondOf(Value).GetDaySecond(Day, Hour, Min, Sec, FSec);
    SetDaySecond(Day, Hour, Min, Sec, FSec);
  }
}

std::unique_ptr<TObject> TOraInterval::SaveLocal() {
  return LocalCopy();
}

void TOraInterval::RestoreLocal(TObject& Saved) {
  SetFieldsFrom(static_cast<TOCIInterval&>(Saved));
}

void TOraInterval::Assign(TOraInterval& Source) {
  Source.AssignTo(*this);
}

void TOraInterval::AssignTo(TOraInterval& Dest) {
  if (&Dest == this)
    return;
  Dest.SetDescriptorType(FDescriptorType);
  Dest.MakeStorage();
  Dest.SetLeadPrecision(FLeadPrecision);
  Dest.SetFracPrecision(FFracPrecision);
  AssignValue(*this, Dest, &TOCI8API::OCIIntervalAssign);
}

int TOraInterval::Compare(TOraInterval& Dest) {
  return CompareValues(*this, Dest, &TOCI8API::OCIIntervalCompare);
}

} // namespace renovo
