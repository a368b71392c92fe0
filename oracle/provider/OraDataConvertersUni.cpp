// oracle/provider/OraDataConvertersUni.cpp - the Oracle on-demand converters.
//
// NUMBER is read and written exactly through its base-100 digits: integer
// kinds take the value cut toward zero as 64 bits and then their own range
// (a value beyond any kind is out of range, never wrapped), dtBCD is the
// value times 10 000 by moving the exponent two base-100 places, and the way
// back moves it again; no double stands between. No converter raises for a
// bad number: it reports by status. Text into XMLTYPE and INTERVAL values
// goes through the values' setters, whose errors propagate.
#include "oracle/provider/OraDataConvertersUni.h"

#include "core/MemUtils.h"
#include "oracle/client/OraNumberUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "typemap/CRDataConverters.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace renovo {

namespace {

// The value object whose handle a record cell holds.
template <class T>
T& ValueAt(void* Cell) {
  void* Handle;
  std::memcpy(&Handle, Cell, sizeof Handle);
  return *static_cast<T*>(GetGCHandleTarget(Handle));
}

// A NUMBER's bytes without the length byte; a null value reads as zero.
struct TNumberBytes {
  explicit TNumberBytes(const TOraNumber& N) {
    if (N.IsNull())
      return;
    const auto* Native = reinterpret_cast<const uint8_t*>(N.OCINumberPtr());
    Bytes = Native + 1;
    Length = Native[0];
  }
  const uint8_t* Bytes = &ZeroNumber;
  int Length = 1;
  static constexpr uint8_t ZeroNumber = 0x80;
};

TNumberBytes SourceNumber(const TConvertInfo& Info) {
  return TNumberBytes(ValueAt<TOraNumber>(Info.Source));
}

// Stores Length bytes of a NUMBER into the destination's value.
void StoreNumber(TConvertInfo& Info, const uint8_t* Bytes, int Length) {
  OCINumber N{};
  N.OCINumberPart[0] = static_cast<ub1>(Length);
  std::memcpy(N.OCINumberPart + 1, Bytes, static_cast<size_t>(Length));
  ValueAt<TOraNumber>(Info.Dest).SetOCINumber(N);
}

void StoreWhole(TConvertInfo& Info, int64_t Value) {
  uint8_t Bytes[TOCINumber::MaxLength];
  StoreNumber(Info, Bytes, TOCINumber::FromInt(Value, 8, OCI_NUMBER_SIGNED, Bytes));
}

// The number cut toward zero into a kind of T through Fit, the framework's
// 64-bit narrowing; a value beyond 64 bits is out of range on its side.
template <class T, TConvertStatus (*Fit)(T&, bool, int64_t)>
TConvertStatus NumberToWhole(TConvertInfo& Info) {
  const TNumberBytes N = SourceNumber(Info);
  int64_t Value;
  bool Fraction;
  const bool InRange = TOCINumber::ToScaledInt64(N.Bytes, N.Length, 0, Value, Fraction);
  // A value of the kind's range is stored as it stands.
  if (InRange && Value >= std::numeric_limits<T>::min() &&
      Value <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
    const auto Fitting = static_cast<T>(Value);
    std::memcpy(Info.Dest, &Fitting, sizeof Fitting);
    return csSuccess;
  }
  T Dest;
  std::memcpy(&Dest, Info.Dest, sizeof Dest);
  TConvertStatus Status = Fit(Dest, Info.IgnoreConvertErrors, Value);
  if (!InRange)
    Status = csValueOutOfRange; // Fit saw the bound and stored it when told to
  std::memcpy(Info.Dest, &Dest, sizeof Dest);
  return Status;
}

// A value beyond 64 bits: the bound on its side, stored only when told.
TConvertStatus NumberToInt64Value(TConvertInfo& Info) {
  const TNumberBytes N = SourceNumber(Info);
  int64_t Value;
  bool Fraction;
  if (!TOCINumber::ToScaledInt64(N.Bytes, N.Length, 0, Value, Fraction)) {
    if (Info.IgnoreConvertErrors)
      std::memcpy(Info.Dest, &Value, sizeof Value);
    return csValueOutOfRange;
  }
  std::memcpy(Info.Dest, &Value, sizeof Value);
  return csSuccess;
}

double NumberAsDouble(const TConvertInfo& Info) {
  const TNumberBytes N = SourceNumber(Info);
  return TOCINumber::ToReal(N.Bytes, N.Length, 8);
}

// Text's units as bytes into Out (no terminator); false when one is not
// ASCII (Out then holds no usable text).
bool NarrowAscii(StringView Text, char* Out) {
  bool IsAscii = true;
  for (size_t I = 0; I < Text.size(); ++I) {
    IsAscii &= Text[I] < 0x80;
    Out[I] = static_cast<char>(Text[I]);
  }
  return IsAscii;
}

// The text of the number; the cut text's status wins over the writer's. A
// value whose text the codec makes (locally, or in Direct mode: a record's
// values there) writes it on the stack, not in a string.
TConvertStatus NumberToText(TConvertInfo& Info, uint16_t Type) {
  const TOraNumber& N = ValueAt<TOraNumber>(Info.Source);
  Char Local[TOraNumber::LocalTextLength];
  const int LocalCount = N.LocalText(Local);
  String Made;
  if (LocalCount < 0)
    Made = N.AsString();
  const StringView Text =
      LocalCount >= 0 ? StringView(Local, static_cast<size_t>(LocalCount)) : StringView(Made);
  const TConvertStatus Number = TDataConverters::NumberTruncationStatus(Text, Info.DestLen);
  // ASCII text (digits, sign, an ASCII separator) is the same bytes in every
  // ANSI code page: it goes into 8-bit text without a conversion, straight
  // into the destination when it fits (a text that is not ASCII after all is
  // written again below).
  const auto Count = static_cast<int32_t>(Text.size());
  if (Type == dtAStr && Count <= Info.DestLen) {
    char* Dest = static_cast<char*>(Info.Dest);
    if (NarrowAscii(Text, Dest)) {
      Dest[Count] = 0;
      Info.SourceLen = Count;
      Info.DestLen = Count;
      return Number;
    }
  }
  char Ascii[TOraNumber::LocalTextLength + 1];
  if (Type == dtAStr && Text.size() < sizeof Ascii) {
    if (NarrowAscii(Text, Ascii)) {
      Ascii[Text.size()] = 0;
      Info.SourceLen = -1;
      const TConvertStatus Written =
          TDataConverters::PutAStrPart(Ascii, 0, Info.SourceLen, static_cast<char*>(Info.Dest), 0,
                                       Info.DestLen, Info.IgnoreConvertErrors);
      return Number != csSuccess ? Number : Written;
    }
  }
  const TConvertStatus Written =
      WriteText(Info, Type, LocalCount >= 0 ? String(Text) : std::move(Made));
  return Number != csSuccess ? Number : Written;
}

// The zero-terminated source text of a text kind: in the record, or in the
// buffer its cell holds.
String SourceText(const TConvertInfo& Info, uint16_t Type) {
  const void* Data = Info.Source;
  if (Type == dtExtAStr || Type == dtExtWStr)
    std::memcpy(&Data, Info.Source, sizeof Data);
  if (Type == dtWStr || Type == dtExtWStr)
    return Data ? String(static_cast<const Char*>(Data)) : String();
  return Data ? AnsiToString(static_cast<const char*>(Data)) : String();
}

// Text set as the number; text that is no number is csInvalidNumericValue,
// and zero with the error switch.
TConvertStatus TextToNumber(TConvertInfo& Info, uint16_t Type) {
  TOraNumber& N = ValueAt<TOraNumber>(Info.Dest);
  try {
    N.SetAsString(SourceText(Info, Type));
    return csSuccess;
  } catch (const Exception&) {
    if (Info.IgnoreConvertErrors)
      N.SetAsInteger(0);
    return csInvalidNumericValue;
  }
}

template <class T>
T SourceAs(const TConvertInfo& Info) {
  T Value;
  std::memcpy(&Value, Info.Source, sizeof Value);
  return Value;
}

TConvertStatus RealToNumber(TConvertInfo& Info, double Value) {
  uint8_t Bytes[TOCINumber::MaxLength];
  try {
    StoreNumber(Info, Bytes, TOCINumber::FromReal(Value, 8, Bytes));
    return csSuccess;
  } catch (const Exception&) {
    // NaN, or a magnitude no NUMBER holds.
    if (Info.IgnoreConvertErrors)
      StoreWhole(Info, 0);
    return csInvalidNumericValue;
  }
}

} // namespace

namespace TDataConverters {

// --- NUMBER into the shared kinds ---------------------------------------

TConvertStatus NumberToInt8(TConvertInfo& Info) {
  return NumberToWhole<int8_t, Int64ToInt8Value>(Info);
}
TConvertStatus NumberToUInt8(TConvertInfo& Info) {
  return NumberToWhole<uint8_t, Int64ToUInt8Value>(Info);
}
TConvertStatus NumberToInt16(TConvertInfo& Info) {
  return NumberToWhole<int16_t, Int64ToInt16Value>(Info);
}
TConvertStatus NumberToUInt16(TConvertInfo& Info) {
  return NumberToWhole<uint16_t, Int64ToUInt16Value>(Info);
}
TConvertStatus NumberToInt32(TConvertInfo& Info) {
  return NumberToWhole<int32_t, Int64ToInt32Value>(Info);
}
TConvertStatus NumberToUInt32(TConvertInfo& Info) {
  return NumberToWhole<uint32_t, Int64ToUInt32Value>(Info);
}
TConvertStatus NumberToInt64(TConvertInfo& Info) {
  return NumberToInt64Value(Info);
}

TConvertStatus NumberToFloat(TConvertInfo& Info) {
  const double Value = NumberAsDouble(Info);
  std::memcpy(Info.Dest, &Value, sizeof Value);
  return csSuccess;
}

TConvertStatus NumberToSingle(TConvertInfo& Info) {
  const auto Value = static_cast<float>(NumberAsDouble(Info));
  std::memcpy(Info.Dest, &Value, sizeof Value);
  return csSuccess;
}

TConvertStatus NumberToBCD(TConvertInfo& Info) {
  const TNumberBytes N = SourceNumber(Info);
  int64_t Value;
  bool Fraction;
  const bool InRange = TOCINumber::ToScaledInt64(N.Bytes, N.Length, 2, Value, Fraction);
  // A cut fifth decimal is reported before a value beyond 64 bits; either
  // goes on (cut, or as the bound) only when told to.
  const TConvertStatus Status = Fraction  ? csFractionTruncated
                                : InRange ? csSuccess
                                          : csValueOutOfRange;
  if (Status != csSuccess && !Info.IgnoreConvertErrors)
    return Status;
  int64_t Dest;
  const TConvertStatus Scale =
      CheckInt64Scale(Dest, Info.DestLen, Value, Info.DestScale, Info.IgnoreConvertErrors);
  if (Scale != csSuccess && !Info.IgnoreConvertErrors)
    return Scale; // the scale check stored nothing
  std::memcpy(Info.Dest, &Dest, sizeof Dest);
  return Status != csSuccess ? Status : Scale;
}

TConvertStatus NumberToFMTBCD(TConvertInfo& Info) {
  const TNumberBytes N = SourceNumber(Info);
  TBcd Value;
  try {
    NumberBytesToBCD(N.Bytes, N.Length, Value);
  } catch (const Exception&) {
    // An infinity, or more digits than a decimal holds.
    return csValueOutOfRange;
  }
  TBcd Dest;
  std::memcpy(&Dest, Info.Dest, sizeof Dest);
  const TConvertStatus Status =
      AdjustBcdPrecision(Value, Dest, Info.DestLen, Info.DestScale, Info.IgnoreConvertErrors);
  std::memcpy(Info.Dest, &Dest, sizeof Dest);
  return Status;
}

TConvertStatus NumberToAStr(TConvertInfo& Info) {
  return NumberToText(Info, dtAStr);
}
TConvertStatus NumberToExtAStr(TConvertInfo& Info) {
  return NumberToText(Info, dtExtAStr);
}
TConvertStatus NumberToWStr(TConvertInfo& Info) {
  return NumberToText(Info, dtWStr);
}
TConvertStatus NumberToExtWStr(TConvertInfo& Info) {
  return NumberToText(Info, dtExtWStr);
}

// --- the shared kinds into NUMBER ---------------------------------------

TConvertStatus Int8ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<int8_t>(Info));
  return csSuccess;
}
TConvertStatus UInt8ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<uint8_t>(Info));
  return csSuccess;
}
TConvertStatus Int16ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<int16_t>(Info));
  return csSuccess;
}
TConvertStatus UInt16ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<uint16_t>(Info));
  return csSuccess;
}
TConvertStatus Int32ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<int32_t>(Info));
  return csSuccess;
}
TConvertStatus UInt32ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<uint32_t>(Info));
  return csSuccess;
}
TConvertStatus Int64ToNumber(TConvertInfo& Info) {
  StoreWhole(Info, SourceAs<int64_t>(Info));
  return csSuccess;
}

TConvertStatus FloatToNumber(TConvertInfo& Info) {
  return RealToNumber(Info, SourceAs<double>(Info));
}
TConvertStatus SingleToNumber(TConvertInfo& Info) {
  return RealToNumber(Info, SourceAs<float>(Info));
}

TConvertStatus BCDToNumber(TConvertInfo& Info) {
  uint8_t Bytes[TOCINumber::MaxLength];
  StoreNumber(Info, Bytes, TOCINumber::FromScaledInt64(SourceAs<int64_t>(Info), 2, Bytes));
  return csSuccess;
}

TConvertStatus FMTBCDToNumber(TConvertInfo& Info) {
  uint8_t Bytes[TOCINumber::MaxLength];
  StoreNumber(Info, Bytes, TOCINumber::FromBCD(SourceAs<TBcd>(Info), Bytes));
  return csSuccess;
}

TConvertStatus AStrToNumber(TConvertInfo& Info) {
  return TextToNumber(Info, dtAStr);
}
TConvertStatus ExtAStrToNumber(TConvertInfo& Info) {
  return TextToNumber(Info, dtExtAStr);
}
TConvertStatus WStrToNumber(TConvertInfo& Info) {
  return TextToNumber(Info, dtWStr);
}
TConvertStatus ExtWStrToNumber(TConvertInfo& Info) {
  return TextToNumber(Info, dtExtWStr);
}

// --- XMLTYPE and INTERVAL text ------------------------------------------

TConvertStatus XmlToAStr(TConvertInfo& Info) {
  return WriteText(Info, dtAStr, ValueAt<TOraXML>(Info.Source).AsString());
}
TConvertStatus XmlToWStr(TConvertInfo& Info) {
  return WriteText(Info, dtWStr, ValueAt<TOraXML>(Info.Source).AsString());
}
TConvertStatus AStrToXml(TConvertInfo& Info) {
  ValueAt<TOraXML>(Info.Dest).SetAsString(SourceText(Info, dtAStr));
  return csSuccess;
}
TConvertStatus WStrToXml(TConvertInfo& Info) {
  ValueAt<TOraXML>(Info.Dest).SetAsString(SourceText(Info, dtWStr));
  return csSuccess;
}

TConvertStatus IntervalToAStr(TConvertInfo& Info) {
  return WriteText(Info, dtAStr, ValueAt<TOraInterval>(Info.Source).AsString());
}
TConvertStatus IntervalToWStr(TConvertInfo& Info) {
  return WriteText(Info, dtWStr, ValueAt<TOraInterval>(Info.Source).AsString());
}
TConvertStatus AStrToInterval(TConvertInfo& Info) {
  ValueAt<TOraInterval>(Info.Dest).SetAsString(SourceText(Info, dtAStr));
  return csSuccess;
}
TConvertStatus WStrToInterval(TConvertInfo& Info) {
  ValueAt<TOraInterval>(Info.Dest).SetAsString(SourceText(Info, dtWStr));
  return csSuccess;
}

} // namespace TDataConverters

void RegisterOraOnDemandConverters(TConverterManager& Manager) {
  using namespace TDataConverters;
  // The LOB values are blobs of the record engine: they convert as the
  // shared kinds do, and into those by handing the same object on.
  const struct {
    uint16_t Shared, Oracle;
  } Lobs[] = {{dtBlob, odtBlob}, {dtMemo, odtClob}, {dtWideMemo, odtClobWide}, {dtMemo, odtNClob}};
  for (const auto& L : Lobs) {
    Manager.CloneOnDemandConverters(L.Shared, L.Oracle);
    Manager.AddOnDemandConverter(L.Oracle, L.Shared, CopyPtr, CopyPtr);
    Manager.AddOnDemandConverter(L.Shared, L.Oracle, CopyPtr, CopyPtr);
  }
#define RENOVO_ADD_ORA_NUMBER_CONVERTER(Get, Put, Type)                                            \
  Manager.AddOnDemandConverter(odtNumber, Type, Get, Put);
  RENOVO_ORA_NUMBER_CONVERTERS(RENOVO_ADD_ORA_NUMBER_CONVERTER)
#undef RENOVO_ADD_ORA_NUMBER_CONVERTER
  Manager.AddOnDemandConverter(odtXML, dtAStr, XmlToAStr, AStrToXml);
  Manager.AddOnDemandConverter(odtXML, dtWStr, XmlToWStr, WStrToXml);
  for (uint16_t Interval : {odtIntervalYM, odtIntervalDS}) {
    Manager.AddOnDemandConverter(Interval, dtAStr, IntervalToAStr, AStrToInterval);
    Manager.AddOnDemandConverter(Interval, dtWStr, IntervalToWStr, WStrToInterval);
  }
}

} // namespace renovo
